#!/bin/sh
# Installs the built tree into a fresh prefix and checks what lands there, and that nothing lands
# anywhere else: the program, the table file, the manual page, the changelog and the copyright,
# each the file at the same place of the build tree, which has the installed layout.
# Usage: install_tree.sh CMAKE BUILD_DIR CONFIG KORVEX_EXE VERSION
set -eu

cmake_command=$1
build_dir=$2
config=$3
korvex_exe=$4
version=$5

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Installing copies what the build made; without it there is nothing to check.
[ -x "$korvex_exe" ] || fail "$korvex_exe not built: build the tree before running the tests"
built_tree=$(dirname "$korvex_exe")/..

work=$(mktemp -d "${TMPDIR:-/tmp}/korvex-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

set -- "$cmake_command" --install "$build_dir" --prefix "$prefix"
[ -n "$config" ] && set -- "$@" --config "$config"
env -u DESTDIR "$@" >"$work/install.log" 2>&1 || {
  cat "$work/install.log" >&2
  fail "cmake --install failed"
}

# Every file that the install reports must lie inside the prefix.
sed -nE 's/^-- (Installing|Up-to-date): //p' "$work/install.log" >"$work/reported"
[ -s "$work/reported" ] || fail "cmake --install reported no file"
while IFS= read -r path; do
  case $path in
    "$prefix"/*) ;;
    *) fail "installed outside the prefix: $path" ;;
  esac
done <"$work/reported"

# The prefix holds exactly these files, no more.
(cd "$prefix" && find . ! -type d | LC_ALL=C sort) >"$work/found"
printf '%s\n' ./bin/korvex ./share/doc/korvex/changelog.gz ./share/doc/korvex/copyright \
  ./share/korvex/KORVEX.OVL ./share/man/man1/korvex.1.gz >"$work/expected"
diff -u "$work/expected" "$work/found" >&2 || fail "unexpected file list under the prefix"
while IFS= read -r path; do
  [ -f "$built_tree/$path" ] || fail "the build tree has no $path"
  cmp -s "$built_tree/$path" "$prefix/$path" || fail "installed $path differs from the built one"
done <"$work/found"

[ -x "$prefix/bin/korvex" ] || fail "bin/korvex is not executable"
table_size=$(wc -c <"$prefix/share/korvex/KORVEX.OVL")
[ "$table_size" -eq 96900 ] || fail "KORVEX.OVL has $table_size bytes, not 96900"

# The installed program runs on its own, away from the build tree.
mkdir "$work/run"
printed=$(cd "$work/run" && "$prefix/bin/korvex" --version </dev/null 2>&1) ||
  fail "installed korvex --version exited $?: $printed"
[ "$printed" = "korvex $version" ] || fail "installed korvex --version printed: $printed"
[ -z "$(ls -A "$work/run")" ] || fail "korvex --version left files behind"

echo "install tree: $(wc -l <"$work/found") files under the prefix, none outside"
