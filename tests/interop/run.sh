#!/bin/sh
# Converts inputs of several sizes and reads each record file back with
# gfortran's runtime or with scipy.
# usage: run.sh BIN2REC fortran|python
set -eu
command=$1 reader=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/tools.sh"

case $reader in
fortran)
  fortran_program "$here/read_records.f90" "$work/read_records"
  read_back() { "$work/read_records" "$1" "$2"; } ;;
python)
  scipy_python
  read_back() { "$python" "$here/read_records.py" "$1" "$2"; } ;;
*) echo "unknown reader $reader" >&2; exit 2 ;;
esac

for size in 0 1 10239 10240 10241 25000 1500000; do
  head -c "$size" /dev/urandom > "$work/in"
  "$command" "$work/in" "$work/out.rec"
  read_back "$work/out.rec" "$work/in" || { echo "$reader reader rejects the record file of a $size-byte input"; exit 1; }
done

# The end record replaced by a data record must not pass for one.
head -c 25000 /dev/urandom > "$work/in"
"$command" "$work/in" "$work/out.rec"
marker() { printf '\000\050\000\000'; }
{ head -c $((3 * 10248)) "$work/out.rec"; marker; head -c 10240 /dev/zero; marker; } > "$work/no-end.rec"
if read_back "$work/no-end.rec" "$work/in" 2>/dev/null; then
  echo "$reader reader takes a data record for the end record"
  exit 1
fi
echo "$reader reads back every record file"
