#!/bin/sh
# Builds the Debian package from the built tree into PACKAGE_DIR (emptied first) and checks its
# control fields and its file list: the program finds its table file by itself, nothing is set up
# in /etc. The package stays there for the checker's test.
# Usage: debian_package.sh CPACK BUILD_DIR CONFIG VERSION PACKAGE_DIR
set -eu

cpack_command=$1
build_dir=$2
config=$3
version=$4
package_dir=$5

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Reading the package needs the Debian archive tool; without it the check cannot be made.
if ! command -v dpkg-deb >/dev/null 2>&1; then
  echo "SKIP: dpkg-deb not found"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/korvex-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

rm -rf "$package_dir"
set -- "$cpack_command" -G DEB --config "$build_dir/CPackConfig.cmake" -B "$package_dir"
[ -n "$config" ] && set -- "$@" -C "$config"
"$@" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  fail "cpack failed"
}
set -- "$package_dir"/*.deb
{ [ $# -eq 1 ] && [ -f "$1" ]; } || fail "cpack made no single .deb: $*"
package=$1

# Control fields.
field() { dpkg-deb -f "$package" "$1"; }
[ "$(field Package)" = korvex ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Section)" = hamradio ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
field Description | grep -q 'packet-radio' || fail "Description lacks the summary"
field Depends | grep -q 'libc6' || fail "Depends lacks libc6: '$(field Depends)'"
! dpkg-deb -I "$package" conffiles >/dev/null 2>&1 || fail "the package has configuration files"

# File list: mode, size and path of every regular file, as "mode size path".
dpkg-deb -c "$package" | awk '$1 !~ /^d/ { print $1, $3, $6 }' | sort -k3 >"$work/files"
has() { grep -Eq "$1" "$work/files" || fail "package lacks $2"; }
has '^-rwxr-xr-x [0-9]+ \./usr/bin/korvex$' "an executable usr/bin/korvex"
has '^-rw-r--r-- 96900 \./usr/share/korvex/KORVEX\.OVL$' "usr/share/korvex/KORVEX.OVL of 96900 bytes"
has '^-rw-r--r-- [0-9]+ \./usr/share/man/man1/korvex\.1\.gz$' "usr/share/man/man1/korvex.1.gz"
has '^-rw-r--r-- [0-9]+ \./usr/share/doc/korvex/changelog\.gz$' "usr/share/doc/korvex/changelog.gz"
has '^-rw-r--r-- [0-9]+ \./usr/share/doc/korvex/copyright$' "usr/share/doc/korvex/copyright"
files=$(wc -l <"$work/files")
[ "$files" -eq 5 ] || {
  cat "$work/files" >&2
  fail "package holds $files files, not 5"
}

echo "debian package: $(basename "$package"), $files files"
