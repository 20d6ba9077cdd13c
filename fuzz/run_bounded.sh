#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for a bounded time on a copy of its seed
# corpus; fails when any target finds a crash, a leak, a timeout or an out-of-memory condition.
# Usage: fuzz/run_bounded.sh [SECONDS-PER-TARGET (60)] [PARALLEL-JOBS-PER-TARGET (1)]
# Needs clang 14 with libFuzzer (Debian: clang-14, libclang-rt-14-dev). Never reads input.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
jobs=${2:-1}
targets=(line_fuzz header_fuzz decode_fuzz request_fuzz)
declare -A max_len=([line_fuzz]=200 [header_fuzz]=4096 [decode_fuzz]=8192 [request_fuzz]=2048)

if ! command -v clang++-14 >/dev/null; then
  echo "fuzz: clang++-14 (with libFuzzer) is needed for the fuzz preset" >&2
  exit 2
fi

cmake --preset fuzz </dev/null >/dev/null
cmake --build --preset fuzz --target "${targets[@]}" </dev/null

# Corpus copies, artifacts and the targets' scratch directories (TMPDIR) live in one place,
# in memory when the machine has it, and go when the script ends.
scratch_root=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch_root=/dev/shm
work=$(mktemp -d "$scratch_root/korvex_fuzz_run.XXXXXX")
trap 'rm -rf "$work"' EXIT

failed=0
for target in "${targets[@]}"; do
  corpus=$work/corpus/$target
  artifacts=$work/artifacts/$target
  mkdir -p "$corpus" "$artifacts" "$work/tmp"
  cp fuzz/corpus/"$target"/* "$corpus/"
  log=$work/$target.log
  parallel=()
  [ "$jobs" -gt 1 ] && parallel=(-fork="$jobs")
  echo "== $target: $seconds s"
  status=0
  TMPDIR=$work/tmp build/fuzz/fuzz/"$target" "${parallel[@]}" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -max_len="${max_len[$target]}" -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$corpus" </dev/null >"$log" 2>&1 || status=$?
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)' "$log" || true
  grep -E '(DONE|INITED) +cov:' "$log" | tail -n 1 || true
  findings=$(find "$artifacts" -type f | wc -l)
  if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
    failed=1
    echo "fuzz: $target failed (exit status $status); its log ends:" >&2
    tail -n 60 "$log" >&2
    for artifact in "$artifacts"/*; do
      [ -f "$artifact" ] || continue
      mkdir -p build/fuzz/findings
      cp "$artifact" "build/fuzz/findings/$target-$(basename "$artifact")"
      echo "fuzz: kept build/fuzz/findings/$target-$(basename "$artifact")" >&2
    done
  fi
done
exit $failed
