# Sourced, after big_input.sh, by the tests that read a record file past
# 4 GiB with rec2bin: over_4gib_rec2bin.sh, and tests/cross/rec2bin.sh under
# wine. They share one record file, made by big_record_file.sh. The caller
# defines run (rec2bin RECORDS OUTPUT), fail MESSAGE, work (a scratch
# folder) and line_end (how its messages end, for printf), and has sourced
# damage_messages.sh.

# big_rec2bin_cases STATE_FILE: the record file of big_input.sh's input
# reads back whole, and with damage past 4 GiB, fed to rec2bin through a
# FIFO, the message names the offset: a closing marker of the last data
# record, and a byte after the end record.
big_rec2bin_cases() {
  [ -f "$1" ] || { fail "no record file past 4 GiB was made ($1 is missing)"; return; }
  set -- "$(cat "$1")"
  records=$(((big_size + 10239) / 10240))
  # What rec2bin writes, as sparse files: the input padded to whole
  # records, and the data of the records before the last one.
  make_big_input "$work/big"
  truncate -s $((records * 10240)) "$work/big"
  truncate -s $(((records - 1) * 10240)) "$work/before-last"

  big_rec2bin "a record file past 4 GiB" 0 "$1" "" "$work/big"

  # The last data record, number 419430, starts at 419430 * 10248 bytes.
  closing=$(((records - 1) * 10248 + 10244))
  mkfifo "$work/big.rec"
  timeout 500 sh -c '{
    dd if="$1" bs=1M count=$2 iflag=count_bytes
    printf "\000\050\000\001"
    dd if="$1" bs=1M skip=$(($2 + 4)) iflag=skip_bytes
  } 2>/dev/null > "$3"' sh "$1" $closing "$work/big.rec" &
  big_rec2bin "a closing marker past 4 GiB" 2 "$work/big.rec" \
    "$work/big.rec: record 419430 at byte 4298318640: $(closing_marker "00 28 00 01")" \
    "$work/before-last"

  timeout 500 sh -c '{ cat "$1"; printf x; } > "$2"' sh "$1" "$work/big.rec" &
  big_rec2bin "a byte after an end record past 4 GiB" 2 "$work/big.rec" \
    "$work/big.rec: record 419432 at byte 4298328896: $bytes_after_end_record" "$work/big"
}

# big_rec2bin NAME STATUS RECORDS MESSAGE EXPECTED: runs rec2bin on RECORDS
# and checks its exit status, what it said, and its output against the file
# EXPECTED. Under wine a Unix device path names the wineserver's file, not
# this shell's, so the output goes to a FIFO, which cmp reads here. After a
# difference the rest is read and thrown away: wine blocks a write that no
# one reads rather than fail it, and rec2bin would wait for ever. A writer
# of RECORDS, when it is a FIFO, is the last job started before.
big_rec2bin() {
  writer=
  [ ! -p "$3" ] || writer=$!
  rm -f "$work/out"
  mkfifo "$work/out"
  timeout 500 sh -c 'exec < "$1"; cmp - "$2"; same=$?; cat > /dev/null; exit $same' sh "$work/out" "$5" \
    > "$work/cmp" 2>&1 &
  reader=$!
  # This shell holds the other end of each FIFO while rec2bin runs (which
  # does not inherit it), so that a run that fails before its open leaves
  # no program waiting at its own; and it holds the end that lets that
  # program see the run's end, or stop when it stopped reading.
  exec 3> "$work/out"
  [ -z "$writer" ] || exec 4< "$3"
  set +e
  run "$3" "$work/out" 2> "$work/err" 3>&- 4<&-
  status=$?
  set -e
  exec 3>&- 4<&-
  [ -z "$writer" ] || wait $writer || true
  wait $reader || fail "$1: the output differs: $(cat "$work/cmp")"
  [ $status -eq "$2" ] || fail "$1: exit status $status, not $2"
  if [ -n "$4" ]; then printf "%s$line_end" "$4"; fi > "$work/err.want"
  cmp -s "$work/err" "$work/err.want" || fail "$1: said '$(cat "$work/err")', not '$4'"
}
