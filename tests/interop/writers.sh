#!/bin/sh
# Record files that Fortran runtimes or scipy wrote, read back by rec2bin:
# records of 10240 bytes and an empty end record come back as their data,
# and so do they without the end record, as a Fortran close leaves them,
# with a status of their own (3). A record of another length and a second
# file joined on are damage, named where they start; so are the layouts
# that gfortran's -fconvert=big-endian and -frecord-marker=8 give (and
# scipy's markers of those types), with the layout the bytes fit.
# usage: writers.sh REC2BIN gfortran|flang|python
#        writers.sh REC2BIN i686-w64-mingw32|x86_64-w64-mingw32 WINE_STATE_FILE
# The mingw-w64 gfortran's programs run under wine, in the shared prefix that
# tests/cross/wine_prefix.sh made.
set -eu
command=$1 writer=$2 wine_state=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/tools.sh"
. "$here/../damage_messages.sh"
# Wine reaches the files by relative names, from the scratch folder.
cd "$work"

# Each writer program is compiled once; write_records LAYOUT RAW RECORD_FILE
# LENGTH... runs the one for LAYOUT, and layouts lists those it writes.
case $writer in
gfortran)
  layouts="little-endian big-endian 8-byte 8-byte-big-endian"
  fortran_program "$here/write_records.f90" write_records.little-endian
  fortran_program "$here/write_records.f90" write_records.big-endian -fconvert=big-endian
  fortran_program "$here/write_records.f90" write_records.8-byte -frecord-marker=8
  fortran_program "$here/write_records.f90" write_records.8-byte-big-endian -fconvert=big-endian -frecord-marker=8
  write_records() {
    program=./write_records.$1
    shift
    "$program" "$@"
  } ;;
flang)
  layouts=little-endian
  flang_program "$here/write_records.f90" write_records
  write_records() { shift; ./write_records "$@"; } ;;
python)
  layouts="little-endian big-endian 8-byte 8-byte-big-endian"
  scipy_python
  write_records() {
    case $1 in
    little-endian) marker='<u4' ;;
    big-endian) marker='>u4' ;;
    8-byte) marker='<u8' ;;
    8-byte-big-endian) marker='>u8' ;;
    esac
    shift
    "$python" "$here/write_records.py" "$marker" "$@"
  } ;;
*-w64-mingw32)
  layouts=little-endian
  command -v wine >/dev/null || { echo "SKIPPED: wine is not installed"; exit 77; }
  [ -f "$wine_state" ] || { echo "SKIPPED: no wine prefix was made"; exit 77; }
  mingw_fortran_program "$writer" "$here/write_records.f90" write_records.exe
  export WINEDEBUG=-all WINEPREFIX="$(cat "$wine_state")/root"
  write_records() { shift; wine write_records.exe "$@"; } ;;
*) echo "unknown writer $writer" >&2; exit 2 ;;
esac

head -c 2000000 /dev/urandom > raw
# hex OFFSET COUNT: COUNT bytes of the raw input from OFFSET, as rec2bin
# quotes them.
hex() { od -An -tx1 -j "$1" -N "$2" raw | sed 's/^ //'; }
# 150 records of 10240 bytes: more than one batch of rec2bin's reads.
many=$(i=0; while [ $i -lt 150 ]; do printf '10240 '; i=$((i + 1)); done)
failures=0
# Each row: the layout | the lengths written (0 is the end record) | exit
# status | records whose data rec2bin writes | what it says after the path.
# Read as 4-byte little-endian markers, an 8-byte marker's record ends 4
# bytes early, where its closing marker is the last 4 bytes of its data.
while IFS='|' read -r layout lengths want_status kept message; do
  case " $layouts " in *" $layout "*) ;; *) continue ;; esac
  write_records "$layout" raw written.rec $lengths
  set +e
  "$command" written.rec out 2> err
  status=$?
  set -e
  if [ -n "$message" ]; then printf '%s\n' "written.rec: $message"; fi > err.want
  head -c $((kept * 10240)) raw > out.want
  if [ $status -ne "$want_status" ] || ! cmp -s err err.want || ! cmp -s out out.want; then
    echo "FAILED: $writer wrote $layout records of $(echo $lengths | head -c 60): exit status $status," \
      "said '$(cat err)', wrote $(wc -c < out) bytes; wanted $want_status, '$message', $((kept * 10240)) bytes"
    failures=$((failures + 1))
  fi
  rm -f out
done <<ROWS
little-endian|10240 10240 10240 0|0|3|
little-endian|0|0|0|
little-endian|$many 0|0|150|
little-endian|10240 10240|3|2|record 2 at byte 20496: $no_end_record
little-endian||3|0|record 0 at byte 0: $no_end_record
little-endian|10240 10240 400 0|2|2|record 2 at byte 20496: $(leading_marker "90 01 00 00" 400)
little-endian|10240 20480 0|2|1|record 1 at byte 10248: $(leading_marker "00 50 00 00" 20480)
little-endian|10239 0|2|0|record 0 at byte 0: $(leading_marker "ff 27 00 00" 10239)
little-endian|10240 0 10240 0|2|1|record 2 at byte 10256: $bytes_after_end_record
big-endian|10240 10240 10240|2|0|record 0 at byte 0: $(leading_marker "00 00 28 00" 2621440)$fits_big_endian
8-byte|10240 10240 10240|2|0|record 0 at byte 0: $(closing_marker "$(hex 10236 4)")$fits_8_byte
8-byte-big-endian|10240 10240 10240|2|0|record 0 at byte 0: $(end_closing_marker "00 00 28 00")$fits_8_byte_big_endian
ROWS
[ $failures -eq 0 ] || exit 1
echo "rec2bin reads back what $writer writes, and names each fault"
