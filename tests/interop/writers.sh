#!/bin/sh
# Record files that Fortran runtimes or scipy wrote, read back by rec2bin:
# records of 10240 bytes and an empty end record come back as their data,
# and so do they without the end record, as a Fortran close leaves them,
# with a status of their own (3). After two such records, a record of
# another length and a second file joined on are damage, named where they
# start. Every other layout that the writer offers (big-endian markers,
# 8-byte ones, records of any length) gives all its data and status 4,
# with the layout named. rec2bin --list gives the same status and line,
# and a line for each record whose data the conversion writes, whose
# length and offset are scipy's.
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
# scipy reads each file for rec2bin --list's lines.
scipy_python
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
  # flang writes 4-byte markers only; the open's convert= gives big-endian.
  layouts="little-endian big-endian"
  flang_program "$here/write_records.f90" write_records
  write_records() {
    case $1 in big-endian) convert=big_endian ;; *) convert=little_endian ;; esac
    shift
    RECORD_CONVERT=$convert ./write_records "$@"
  } ;;
python)
  layouts="little-endian big-endian 8-byte 8-byte-big-endian"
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
  layouts="little-endian big-endian 8-byte 8-byte-big-endian"
  command -v wine >/dev/null || { echo "SKIPPED: wine is not installed"; exit 77; }
  [ -f "$wine_state" ] || { echo "SKIPPED: no wine prefix was made"; exit 77; }
  mingw_fortran_program "$writer" "$here/write_records.f90" write_records.exe
  mingw_fortran_program "$writer" "$here/write_records.f90" write_records8.exe -frecord-marker=8
  export WINEDEBUG=-all WINEPREFIX="$(cat "$wine_state")/root"
  # The runtime's convert= sets the byte order, as a Windows user's program
  # would; WINEDEBUG and the like reach it through wine's environment.
  write_records() {
    case $1 in
    little-endian) program=write_records.exe convert=little_endian ;;
    big-endian) program=write_records.exe convert=big_endian ;;
    8-byte) program=write_records8.exe convert=little_endian ;;
    8-byte-big-endian) program=write_records8.exe convert=big_endian ;;
    esac
    shift
    RECORD_CONVERT=$convert wine "$program" "$@"
  } ;;
*) echo "unknown writer $writer" >&2; exit 2 ;;
esac

head -c 2000000 /dev/urandom > raw
# 150 records of 10240 bytes: more than one batch of rec2bin's reads.
many=$(i=0; while [ $i -lt 150 ]; do printf '10240 '; i=$((i + 1)); done)
# first_bytes COUNT LENGTH...: the data of the first COUNT records.
first_bytes() {
  count=$1 sum=0
  shift
  while [ "$count" -gt 0 ] && [ $# -gt 0 ]; do
    sum=$((sum + $1))
    count=$((count - 1))
    shift
  done
  echo $sum
}
failures=0
# Each row: the layout | the lengths written (0 is an empty record, the end
# record of bin2rec's layout) | exit status | records whose data rec2bin
# writes | what it says after the path.
while IFS='|' read -r layout lengths want_status kept message; do
  case " $layouts " in *" $layout "*) ;; *) continue ;; esac
  write_records "$layout" raw written.rec $lengths
  set +e
  "$command" written.rec out 2> err
  status=$?
  set -e
  if [ -n "$message" ]; then printf '%s\n' "written.rec: $message"; fi > err.want
  # shellcheck disable=SC2086
  size=$(first_bytes "$kept" $lengths)
  head -c "$size" raw > out.want
  if [ $status -ne "$want_status" ] || ! cmp -s err err.want || ! cmp -s out out.want; then
    echo "FAILED: $writer wrote $layout records of $(echo $lengths | head -c 60): exit status $status," \
      "said '$(cat err)', wrote $(wc -c < out) bytes; wanted $want_status, '$message', $size bytes"
    failures=$((failures + 1))
  fi
  # The list: the conversion's status and line, and scipy's lengths of the
  # records whose data the conversion wrote.
  case $layout in
  little-endian) header='<u4' ;;
  big-endian) header='>u4' ;;
  8-byte) header='<u8' ;;
  8-byte-big-endian) header='>u8' ;;
  esac
  "$python" "$here/list_records.py" "$header" written.rec "$kept" > list.want
  set +e
  "$command" --list written.rec list 2> list.err
  list_status=$?
  set -e
  if [ $list_status -ne "$want_status" ] || ! cmp -s list.err err.want || ! cmp -s list list.want; then
    echo "FAILED: --list on $writer's $layout records of $(echo $lengths | head -c 60): exit status $list_status," \
      "said '$(cat list.err)', listed $(wc -l < list) records; wanted $want_status, '$message'," \
      "$(wc -l < list.want) records as scipy reads them"
    failures=$((failures + 1))
  fi
  rm -f out list
done <<ROWS
little-endian|10240 10240 10240 0|0|3|
little-endian|0|0|0|
little-endian|$many 0|0|150|
little-endian|10240 10240|3|2|record 2 at byte 20496: $no_end_record
little-endian||3|0|record 0 at byte 0: $no_end_record
little-endian|10240 10240 400 0|2|2|record 2 at byte 20496: $(leading_marker "90 01 00 00" 400)
little-endian|10240 0 10240 0|2|1|record 2 at byte 10256: $bytes_after_end_record
little-endian|10240 20480 0|4|3|$(other_layout "2 records of several lengths and 1 empty record" "little-endian 4-byte")
little-endian|10239 0|4|2|$(other_layout "1 record of 10239 bytes and 1 empty record" "little-endian 4-byte")
little-endian|800 800 800|4|3|$(other_layout "3 records of 800 bytes" "little-endian 4-byte")
little-endian|800|4|1|$(other_layout "1 record of 800 bytes" "little-endian 4-byte")
little-endian|10240 800 0 5 16|4|5|$(other_layout "4 records of several lengths and 1 empty record" "little-endian 4-byte")
big-endian|10240 10240 10240|4|3|$(other_layout "3 records of 10240 bytes" "big-endian 4-byte")
big-endian|800 800 0 800|4|4|$(other_layout "3 records of 800 bytes and 1 empty record" "big-endian 4-byte")
big-endian|800|4|1|$(other_layout "1 record of 800 bytes" "big-endian 4-byte")
8-byte|10240 10240 10240|4|3|$(other_layout "3 records of 10240 bytes" "little-endian 8-byte")
8-byte|10240 0|4|2|$(other_layout "1 record of 10240 bytes and 1 empty record" "little-endian 8-byte")
8-byte|800 800 16|4|3|$(other_layout "3 records of several lengths" "little-endian 8-byte")
8-byte|800|4|1|$(other_layout "1 record of 800 bytes" "little-endian 8-byte")
8-byte-big-endian|10240 10240 10240|4|3|$(other_layout "3 records of 10240 bytes" "big-endian 8-byte")
8-byte-big-endian|800 0 800|4|3|$(other_layout "2 records of 800 bytes and 1 empty record" "big-endian 8-byte")
8-byte-big-endian|800|4|1|$(other_layout "1 record of 800 bytes" "big-endian 8-byte")
ROWS
[ $failures -eq 0 ] || exit 1
echo "rec2bin reads back what $writer writes in each layout, and names each fault"
