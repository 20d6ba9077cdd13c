#!/bin/sh
# Checks the manual page as the build writes it for installing (compressed, with the version put
# into it): it formats without a single groff warning, it names the program's version, and its
# EXIT STATUS section lists exactly the exit codes that the program has.
# Usage: manual_page.sh BUILT_MANUAL_PAGE.gz EXIT_CODE_HEADER VERSION
set -eu

built_page=$1
exit_codes=$2
version=$3

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if ! command -v groff >/dev/null 2>&1; then
  echo "SKIP: groff not found"
  exit 77
fi

[ -f "$built_page" ] || fail "$built_page not built: build the tree before running the tests"
work=$(mktemp -d "${TMPDIR:-/tmp}/korvex-man.XXXXXX")
trap 'rm -rf "$work"' EXIT
page="$work/korvex.1"
gzip -dc "$built_page" >"$page" || fail "$built_page does not decompress"

# All warnings on; any diagnostic is a fault of the page.
groff -man -Tutf8 -ww -z "$page" 2>"$work/warnings" || fail "groff failed"
[ ! -s "$work/warnings" ] || {
  cat "$work/warnings" >&2
  fail "groff warns about $page"
}

grep -Eq "^\.TH KORVEX 1 .*\"KORVEX $version\"" "$page" || fail ".TH does not name version $version"

# Codes of the program: the values of the ExitCode enumeration.
sed -nE 's/^ *[A-Z_]+ = ([0-9]+),.*/\1/p' "$exit_codes" | sort -n >"$work/program"
[ -s "$work/program" ] || fail "no exit code found in $exit_codes"
# Codes of the page: the tags ".B n" of the EXIT STATUS section.
sed -n '/^\.SH "EXIT STATUS"/,/^\.SH /p' "$page" | sed -nE 's/^\.B ([0-9]+)$/\1/p' |
  sort -n >"$work/page"
diff -u "$work/program" "$work/page" >&2 || fail "EXIT STATUS and the program's exit codes differ"

echo "manual page: no warnings, $(wc -l <"$work/page") exit codes, version $version"
