#!/bin/sh
# The record file past 4 GiB that the rec2bin tests share (big_records.sh):
# that of big_input.sh's input, built sparse by the reference builder. It
# costs the disk 1.7 GiB, the blocks that hold its markers, so it is made
# once per test run.
#   big_record_file.sh setup FILE REFERENCE_TOOL
#   big_record_file.sh cleanup FILE
set -eu
action=$1 file=$2
case $action in
setup)
  . "$(dirname "$0")/big_input.sh"
  mkdir -p "$(dirname "$file")"
  rm -f "$file" "$file.input"
  make_big_input "$file.input"
  "$3" --sparse "$file.input" "$file"
  rm "$file.input"
  chmod a-w "$file"
  echo "a record file of $(stat -c %s "$file") bytes at $file"
  ;;
cleanup)
  rm -f "$file" || true
  ;;
esac
