#!/bin/sh
# Installs the built tree into a fresh prefix and checks what lands there, and that nothing lands
# anywhere else: the program, the table file, the manual page, in the layout of the build tree.
# Usage: install_tree.sh CMAKE BUILD_DIR CONFIG KORVEX_EXE MANUAL_PAGE VERSION
set -eu

cmake_command=$1
build_dir=$2
config=$3
korvex_exe=$4
manual_page=$5
version=$6

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Installing copies what the build made; without it there is nothing to check.
[ -x "$korvex_exe" ] || fail "$korvex_exe not built: build the tree before running the tests"
built_table="$(dirname "$korvex_exe")/../share/korvex/KORVEX.OVL"
[ -f "$built_table" ] || fail "$built_table not built: build the tree before running the tests"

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
(cd "$prefix" && find . ! -type d | sort) >"$work/found"
printf '%s\n' ./bin/korvex ./share/korvex/KORVEX.OVL ./share/man/man1/korvex.1 >"$work/expected"
diff -u "$work/expected" "$work/found" >&2 || fail "unexpected file list under the prefix"

[ -x "$prefix/bin/korvex" ] || fail "bin/korvex is not executable"
table_size=$(wc -c <"$prefix/share/korvex/KORVEX.OVL")
[ "$table_size" -eq 96900 ] || fail "KORVEX.OVL has $table_size bytes, not 96900"
cmp -s "$built_table" "$prefix/share/korvex/KORVEX.OVL" || fail "installed KORVEX.OVL differs"
cmp -s "$manual_page" "$prefix/share/man/man1/korvex.1" || fail "installed manual page differs"

# The installed program runs on its own, away from the build tree.
mkdir "$work/run"
printed=$(cd "$work/run" && "$prefix/bin/korvex" --version </dev/null 2>&1) ||
  fail "installed korvex --version exited $?: $printed"
[ "$printed" = "korvex $version" ] || fail "installed korvex --version printed: $printed"
[ -z "$(ls -A "$work/run")" ] || fail "korvex --version left files behind"

echo "install tree: $(wc -l <"$work/found") files under the prefix, none outside"
