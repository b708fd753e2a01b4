#!/bin/sh
# Record files that gfortran's runtime or scipy wrote, read back by rec2bin:
# records of 10240 bytes and an empty end record come back as their data;
# a record of another length, a missing end record and a second file
# joined on are damage, named where they start.
# usage: writers.sh REC2BIN fortran|python
set -eu
command=$1 writer=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/tools.sh"

case $writer in
fortran)
  fortran_program "$here/write_records.f90" "$work/write_records"
  write_records() { "$work/write_records" "$@"; } ;;
python)
  scipy_python
  write_records() { "$python" "$here/write_records.py" "$@"; } ;;
*) echo "unknown writer $writer" >&2; exit 2 ;;
esac

head -c 2000000 /dev/urandom > "$work/raw"
# 150 records of 10240 bytes: more than one batch of rec2bin's reads.
many=$(i=0; while [ $i -lt 150 ]; do printf '10240 '; i=$((i + 1)); done)
failures=0
# Each row: the lengths written (0 is the end record) | exit status |
# records whose data rec2bin writes | what it says after the path.
while IFS='|' read -r lengths want_status kept message; do
  write_records "$work/raw" "$work/written.rec" $lengths
  set +e
  "$command" "$work/written.rec" "$work/out" 2> "$work/err"
  status=$?
  set -e
  if [ -n "$message" ]; then printf '%s\n' "$work/written.rec: $message"; fi > "$work/err.want"
  head -c $((kept * 10240)) "$work/raw" > "$work/out.want"
  if [ $status -ne "$want_status" ] || ! cmp -s "$work/err" "$work/err.want" ||
    ! cmp -s "$work/out" "$work/out.want"; then
    echo "FAILED: $writer wrote records of $(echo $lengths | head -c 60): exit status $status, said '$(cat "$work/err")'," \
      "wrote $(wc -c < "$work/out") bytes; wanted $want_status, '$message', $((kept * 10240)) bytes"
    failures=$((failures + 1))
  fi
  rm -f "$work/out"
done <<ROWS
10240 10240 10240 0|0|3|
0|0|0|
$many 0|0|150|
10240 10240 400 0|2|2|record 2 at byte 20496: the leading marker is 90 01 00 00, a record of 400 bytes, not 10240
10240 20480 0|2|1|record 1 at byte 10248: the leading marker is 00 50 00 00, a record of 20480 bytes, not 10240
10239 0|2|0|record 0 at byte 0: the leading marker is ff 27 00 00, a record of 10239 bytes, not 10240
10240 10240|2|2|record 2 at byte 20496: the file ends with no end record
10240 0 10240 0|2|1|record 2 at byte 10256: bytes after the end record
ROWS
[ $failures -eq 0 ] || exit 1
echo "rec2bin reads back what $writer writes, and names each fault"
