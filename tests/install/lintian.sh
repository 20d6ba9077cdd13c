#!/bin/sh
# Runs the Debian checker on the package that the package test built into PACKAGE_DIR: it must
# report no error and no warning (its notes of the info level are shown, not counted).
# Usage: lintian.sh PACKAGE_DIR
set -eu

package_dir=$1

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if ! command -v lintian >/dev/null 2>&1; then
  echo "SKIP: lintian not found"
  exit 77
fi

set -- "$package_dir"/*.deb
{ [ $# -eq 1 ] && [ -f "$1" ]; } || fail "no single .deb in $package_dir: $*"
package=$1

work=$(mktemp -d "${TMPDIR:-/tmp}/korvex-lintian.XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0
lintian --display-info --fail-on error,warning "$package" >"$work/lintian.log" 2>&1 || status=$?
cat "$work/lintian.log"
! grep -Eq '^[EW]: ' "$work/lintian.log" || fail "lintian reports errors or warnings"
[ "$status" -eq 0 ] || fail "lintian exited $status"

echo "lintian: $(basename "$package") has no error and no warning"
