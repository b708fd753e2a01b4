#!/bin/sh
# rec2bin on a record file just over 4 GiB: it reads back whole, and damage
# past 4 GiB is named at its offset (big_records.sh).
# usage: over_4gib_rec2bin.sh REC2BIN RECORD_FILE_STATE
#
# Offsets come from record numbers, which a 32-bit size_t would cut; and a
# 32-bit build without 64-bit file offsets fails to open the file at all.
set -eu
command=$1 records_state=$2
work=$(mktemp -d)
trap 'rm -rf "$work" || true' EXIT
failures=0
fail() { printf 'FAILED: %s\n' "$1"; failures=$((failures + 1)); }
run() { "$command" "$@"; }
line_end='\n'
. "$(dirname "$0")/../damage_messages.sh"
. "$(dirname "$0")/big_input.sh"
. "$(dirname "$0")/big_records.sh"
big_rec2bin_cases "$records_state"
[ $failures -eq 0 ] || exit 1
echo "rec2bin reads a record file past 4 GiB and names its faults there"
