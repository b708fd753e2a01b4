#!/bin/sh
# gfortran writes a record longer than 2 GiB in parts, each framed by
# markers whose sign says how the parts join. rec2bin reads such a file
# back whole, from the file (its closing markers read at their offset
# first) and from a pipe (where the first record's layout shows only at its
# end): all the data, status 4, and the record counted as one.
# usage: record_in_parts.sh REC2BIN
set -eu
rec2bin=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../interop/tools.sh"
. "$here/../damage_messages.sh"
# 6.5 GB of files.
work=$(big_scratch 7000000)
trap 'rm -rf "$work"' EXIT
cd "$work"
fortran_program "$here/record_in_parts.f90" record_in_parts
# Two parts: 2147483639 bytes, the most one 4-byte marker counts, then 10249.
length=2147493888
./record_in_parts records.rec data "$length"
# What gfortran's own file says of its parts: the first leading marker is
# negative (more follow), the second part's closing marker negative (not
# the first part).
markers=$(od -An -tx1 -N4 records.rec; od -An -tx1 -j $((4 + 2147483639)) -N8 records.rec)
[ "$(echo $markers)" = "09 00 00 80 f7 ff ff 7f 09 28 00 00" ] || {
  echo "FAILED: gfortran's parts are framed otherwise than rec2bin reads them: $markers"
  exit 1
}
want="$(other_layout "2 records of several lengths" "little-endian 4-byte")"
failures=0
for from in file pipe; do
  set +e
  if [ $from = file ]; then
    "$rec2bin" records.rec out 2> err
  else
    cat records.rec | "$rec2bin" /dev/stdin out 2> err
  fi
  status=$?
  set -e
  name=records.rec
  [ $from = file ] || name=/dev/stdin
  if [ $status -ne 4 ] || [ "$(cat err)" != "$name: $want" ] || ! cmp -s out data; then
    echo "FAILED: from a $from: exit status $status, said '$(cat err)', wrote $(wc -c < out) bytes"
    failures=$((failures + 1))
  fi
  rm -f out
done
[ $failures -eq 0 ] || exit 1
echo "rec2bin reads gfortran's record of $length bytes in two parts, from a file and from a pipe"
