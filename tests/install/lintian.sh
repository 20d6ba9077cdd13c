#!/bin/sh
# Builds the Debian package from the built tree and runs the Debian checker on it: it must report
# no error and no warning (its notes of the info level are shown, not counted).
# Usage: lintian.sh CPACK BUILD_DIR CONFIG
set -eu

cpack_command=$1
build_dir=$2
config=$3

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if ! command -v lintian >/dev/null 2>&1; then
  echo "SKIP: lintian not found"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/korvex-lintian.XXXXXX")
trap 'rm -rf "$work"' EXIT

set -- "$cpack_command" -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/out"
[ -n "$config" ] && set -- "$@" -C "$config"
"$@" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  fail "cpack failed"
}
set -- "$work"/out/*.deb
{ [ $# -eq 1 ] && [ -f "$1" ]; } || fail "cpack made no single .deb: $*"
package=$1

status=0
lintian --display-info --fail-on error,warning "$package" >"$work/lintian.log" 2>&1 ||
  status=$?
cat "$work/lintian.log"
! grep -Eq '^[EW]: ' "$work/lintian.log" || fail "lintian reports errors or warnings"
[ "$status" -eq 0 ] || fail "lintian exited $status"

echo "lintian: $(basename "$package") has no error and no warning"
