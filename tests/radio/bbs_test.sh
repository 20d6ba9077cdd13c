#!/usr/bin/env bash
# A three-part transfer read back from a real F6FBB mailbox with its paging on
# (bbs_transfer.sh): the session saved as it appeared, one file per message, must restore the
# file without a request. Fails also when the session showed no pager prompt (then it tested
# nothing of the pager) and on a decode that ends 0 with wrong bytes.
# Usage: bbs_test.sh KORVEX; exits 77 when the mailbox or python3 is missing.
set -euo pipefail

korvex=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/korvex-bbs-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

status=0
result=$(bash "$here/bbs_transfer.sh" "$korvex" "$work/transfer") || status=$?
[ "$status" -ne 77 ] || { echo "$result"; exit 77; }
[ "$status" -eq 0 ] || { echo "FAIL: the transfer through the mailbox did not run (status $status)"; exit 1; }
echo "$result"
pager=$(echo "$result" | sed 's/.*pager=\([0-9]*\).*/\1/')
failed=0
case $result in *" wrong=1 "*) echo "FAIL: the decode ended with status 0 and wrong bytes"; failed=1 ;; esac
[ "$pager" -gt 0 ] || { echo "FAIL: the reading session showed no pager prompt"; failed=1; }
case $result in
  "first=0 restored=1 "*) echo "PASS: restored from the messages as they appeared, without a request" ;;
  *)
    echo "FAIL: not restored without a request; the decode said:"
    cat "$work/transfer/decode.log"
    failed=1
    ;;
esac
exit "$failed"
