#!/bin/sh
# A sparse input of 4 GiB + 3 bytes that ends in "end": the last record and
# the end record come out right. usage: over_4gib.sh BIN2REC
#
# The conversion keeps no running totals, so a 64-bit build has nothing here
# to overflow: there this guards only against a count or size narrowed to 32
# bits creeping in. Its real catch is the 32-bit build (the test
# over_4gib.i686-linux-gnu): built without 64-bit file offsets, its open of
# this input fails with EOVERFLOW.
set -eu
command=$1
work=$(mktemp -d)
trap 'rm -rf "$work" || true' EXIT
. "$(dirname "$0")/big_input.sh"
make_big_input "$work/in"

"$command" "$work/in" /dev/null

big_expected_tail "$work/expected-tail"
# The pipeline's status is cmp's: bin2rec's is kept apart.
{
  status=0
  "$command" "$work/in" /dev/stdout || status=$?
  echo "$status" >"$work/status"
} | tail -c 10256 | cmp - "$work/expected-tail"
status=$(cat "$work/status")
[ "$status" -eq 0 ] || { echo "bin2rec exited with status $status" >&2; exit 1; }
echo "a $big_size-byte input ends in the last record and end record it should"
