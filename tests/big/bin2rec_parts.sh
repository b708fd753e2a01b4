#!/bin/sh
# bin2rec writes a record longer than 4-byte markers count in parts, as
# gfortran writes it: parts of 2147483639 bytes, each leading marker but the
# last negative (more follow), each closing marker but the first negative
# (not the first part). The input ends inside the first part, so the
# padding crosses into the second. gfortran reads the record back whole.
# usage: bin2rec_parts.sh BIN2REC
set -eu
bin2rec=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../interop/tools.sh"
# 4.3 GB of files.
work=$(big_scratch 5000000)
trap 'rm -rf "$work"' EXIT
cd "$work"
fortran_program "$here/long_record.f90" long_record
# Two parts: 2147483639 bytes, the most one 4-byte marker counts, then 10249.
length=2147493888 size=2147483000
./long_record write data "$size"
"$bin2rec" --record-length=$length data records.rec
[ "$(wc -c < records.rec)" -eq $((length + 16)) ] || { echo "FAILED: $(wc -c < records.rec) bytes written"; exit 1; }
markers=$(od -An -tx1 -N4 records.rec; od -An -tx1 -j $((4 + 2147483639)) -N8 records.rec
  od -An -tx1 -j $((length + 12)) -N4 records.rec)
[ "$(echo $markers)" = "09 00 00 80 f7 ff ff 7f 09 28 00 00 f7 d7 ff ff" ] || {
  echo "FAILED: the parts are framed otherwise than gfortran frames them: $markers"
  exit 1
}
./long_record read records.rec "$length" "$size" || { echo "FAILED: gfortran does not read the record back"; exit 1; }
echo "gfortran reads bin2rec's record of $length bytes in two parts"
