#!/bin/sh
# The record file past 4 GiB that the rec2bin tests share (big_records.sh):
# that of big_input.sh's input, built sparse by the reference builder. Its
# markers take 1.7 GiB of blocks, and on disk writing them back and freeing
# them take longer than every read of the tests, so it is made once per
# test run, in memory (/dev/shm) where that has room to spare.
#   big_record_file.sh setup STATE_FILE REFERENCE_TOOL   makes it; STATE_FILE names it
#   big_record_file.sh cleanup STATE_FILE                removes it
# Cleanup never fails: what it leaves behind is no test's result.
set -eu
action=$1 state=$2
case $action in
setup)
  . "$(dirname "$0")/big_input.sh"
  mkdir -p "$(dirname "$state")"
  rm -f "$state"
  folder=${TMPDIR:-/tmp}
  if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ] &&
    [ "$(df -k --output=avail /dev/shm | tail -1)" -ge $((4 * 1024 * 1024)) ]; then
    folder=/dev/shm
  fi
  base=$(mktemp -d "$folder/bin2rec-records-XXXXXX")
  chmod 755 "$base"
  echo "$base/big.rec" > "$state"
  make_big_input "$base/input"
  "$3" --sparse "$base/input" "$base/big.rec"
  rm "$base/input"
  chmod a-w "$base/big.rec"
  echo "a record file of $(stat -c %s "$base/big.rec") bytes at $base/big.rec"
  ;;
cleanup)
  [ -f "$state" ] || exit 0
  file=$(cat "$state")
  rm -rf "$(dirname "$file")" "$state" 2>/dev/null || echo "could not remove all of $(dirname "$file")"
  exit 0
  ;;
esac
