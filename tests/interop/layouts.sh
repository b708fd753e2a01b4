#!/bin/sh
# bin2rec writes each layout of its options, and each is read back as a
# program built for it reads it: gfortran with the matching -fconvert and
# -frecord-marker, scipy with the matching header_dtype, or the mingw-w64
# gfortran runtime under wine. Every record holds the input's bytes, the
# last padded, and there are as many records as the reader should find;
# bin2rec's own layout alone ends with the end record. rec2bin reads every
# one back with its status: 0 for bin2rec's layout, 3 for it without the
# end record, 4 for any other, 3 for an empty file. With scipy, rec2bin
# --list gives that status and a line for each record but the end record,
# at the lengths and offsets that scipy reads.
# usage: layouts.sh BIN2REC REC2BIN gfortran|python
#        layouts.sh BIN2REC REC2BIN i686-w64-mingw32|x86_64-w64-mingw32 WINE_STATE_FILE
set -eu
bin2rec=$1 rec2bin=$2 reader=$3 wine_state=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/tools.sh"
# Wine reaches the files by relative names, from the scratch folder.
cd "$work"

# flags_of WIDTH ORDER: the compiler's flags for the layout.
flags_of() {
  flags=
  [ "$2" = big ] && flags="-fconvert=big-endian"
  [ "$1" = 8 ] && flags="$flags -frecord-marker=8"
  echo $flags
}
case $reader in
gfortran)
  for width in 4 8; do
    for order in little big; do
      # shellcheck disable=SC2046
      fortran_program "$here/read_layout.f90" "read_layout.$width.$order" $(flags_of $width $order)
    done
  done
  read_back() { "./read_layout.$1.$2" "$3" raw "$4" "$5"; } ;;
python)
  scipy_python
  read_back() {
    dtype="<u$1"
    [ "$2" = big ] && dtype=">u$1"
    "$python" "$here/read_layout.py" "$3" raw "$4" "$dtype" "$5"
  } ;;
*-w64-mingw32)
  command -v wine >/dev/null || { echo "SKIPPED: wine is not installed"; exit 77; }
  [ -f "$wine_state" ] || { echo "SKIPPED: no wine prefix was made"; exit 77; }
  for width in 4 8; do
    for order in little big; do
      # shellcheck disable=SC2046
      mingw_fortran_program "$reader" "$here/read_layout.f90" "read_layout.$width.$order.exe" $(flags_of $width $order)
    done
  done
  export WINEDEBUG=-all WINEPREFIX="$(cat "$wine_state")/root"
  # The count, without the line end of the Windows runtime.
  read_back() { wine "read_layout.$1.$2.exe" "$3" raw "$4" "$5" > count && tr -d '\r' < count; } ;;
*) echo "unknown reader $reader" >&2; exit 2 ;;
esac

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
# Each row: bin2rec's options | markers' width | byte order | record length |
# end record (1) or none (0) | rec2bin's status.
rows=$(cat <<ROWS
|4|little|10240|1|0
--no-end-record --|4|little|10240|0|3
--record-length=10240 --record-marker=4 --|4|little|10240|1|0
ROWS
)
for width in 4 8; do
  for order in little big; do
    for length in 1 800 10240 10241; do
      options="--record-marker=$width --record-length=$length"
      [ $order = big ] && options="--big-endian $options"
      [ "$width.$order.$length" = 4.little.10240 ] && continue
      rows="$rows
$options|$width|$order|$length|0|4"
    done
  done
done
for size in 25000 0; do
  head -c "$size" /dev/urandom > raw
  while IFS='|' read -r options width order length end_record status; do
    # An empty file is all that another layout makes of an empty input.
    [ "$size" -eq 0 ] && [ "$status" -eq 4 ] && status=3
    # shellcheck disable=SC2086
    "$bin2rec" $options raw out.rec
    records=$(((size + length - 1) / length + end_record))
    if ! got=$(read_back "$width" "$order" out.rec "$length" "$end_record" 2> err); then
      fail "$reader rejects bin2rec $options on $size bytes: $(cat err)"
    elif [ "$got" != "$records" ]; then
      fail "$reader reads $got records of bin2rec $options on $size bytes, not $records"
    fi
    set +e
    "$rec2bin" out.rec back 2> /dev/null
    got=$?
    set -e
    # rec2bin gives the data of every record: the input padded to them.
    padded=$(((size + length - 1) / length * length))
    { cat raw; head -c $((padded - size)) /dev/zero; } > back.want
    [ "$got" -eq "$status" ] || fail "rec2bin ends bin2rec $options on $size bytes with $got, not $status"
    cmp -s back back.want || fail "rec2bin's data of bin2rec $options on $size bytes differ"
    if [ "$reader" = python ]; then
      header="<u$width"
      [ "$order" = big ] && header=">u$width"
      "$python" "$here/list_records.py" "$header" out.rec $((records - end_record)) > list.want
      set +e
      "$rec2bin" --list out.rec list 2> /dev/null
      got=$?
      set -e
      [ "$got" -eq "$status" ] || fail "rec2bin --list ends bin2rec $options on $size bytes with $got, not $status"
      cmp -s list list.want || fail "rec2bin --list of bin2rec $options on $size bytes differs from scipy's records"
    fi
  done <<ROWS
$rows
ROWS
done
[ $failures -eq 0 ] || exit 1
echo "$reader reads every layout that bin2rec writes, and rec2bin gives each its status"
