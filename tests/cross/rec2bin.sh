# Sourced by run.sh for its parts "rec2bin" and "rec2bin-big": rec2bin built
# for another host, checked with run.sh's helpers (run, expect, fail,
# finish, listing) in its scratch folder and wine prefix. run runs bin2rec
# until use_rec2bin puts rec2bin in its place.
. "$here/../damage_messages.sh"
rec2bin_exe=rec2bin${exe#bin2rec}
[ -f "$build/$rec2bin_exe" ] || skip "$build/$rec2bin_exe was not built"
use_rec2bin() {
  command=$work/$rec2bin_exe
  cp "$build/$rec2bin_exe" "$command"
}

if [ "$part" = rec2bin-big ]; then
  use_rec2bin
  . "$here/../big/big_input.sh"
  . "$here/../big/big_records.sh"
  # What names the shared record file past 4 GiB follows the wine state file.
  big_rec2bin_cases "${6:-}"
  finish "rec2bin past 4 GiB"
fi

# padded INPUT OUTPUT: INPUT with zeros up to a whole number of records,
# what rec2bin gives back from any record file of INPUT.
padded() {
  size=$(stat -c %s "$1")
  { cat "$1"; head -c $(((10240 - size % 10240) % 10240)) /dev/zero; } > "$2"
}

# Round trips: inputs at record and batch edges, and bytes that text mode
# would change (CR LF, 0x1A), as bin2rec here and the reference builder
# write them.
inputs=
for size in 0 1 10240 25000 1310721; do
  head -c $size /dev/urandom > "$work/in-$size"
  inputs="$inputs $work/in-$size"
done
printf 'line\r\nend of file\032\r\n\032\032\rrest\n' > "$work/in-text"
for input in $inputs "$work/in-text"; do
  run "$input" "$input.bin2rec" || fail "bin2rec $(basename "$input"): exit status $?"
  "$reference" "$input" "$input.reference"
done
use_rec2bin
for input in $inputs "$work/in-text"; do
  padded "$input" "$work/expected"
  for records in "$input.bin2rec" "$input.reference"; do
    expect "$(basename "$records")" 0 "" run "$records" "$work/out"
    cmp -s "$work/out" "$work/expected" || fail "$(basename "$records"): the output is not the padded input"
    rm -f "$work/out"
  done
done

# damage FILE patch OFFSET BYTES | cut SIZE | append BYTES, BYTES as for
# printf | big-endian K: record K's markers in big-endian order | 8-byte K:
# the file cut where record K starts, then record K with 8-byte markers.
damage() {
  case $2 in
  patch) printf "$4" | dd of="$1" bs=1 seek="$3" conv=notrunc 2>/dev/null ;;
  cut) truncate -s "$3" "$1" ;;
  append) printf "$3" >> "$1" ;;
  big-endian)
    damage "$1" patch $(($3 * 10248)) '\000\000\050\000'
    damage "$1" patch $(($3 * 10248 + 10244)) '\000\000\050\000' ;;
  8-byte)
    truncate -s $(($3 * 10248)) "$1"
    { printf '\000\050\000\000\000\000\000\000'; tail -c +$(($3 * 10240 + 1)) "$work/long.data" | head -c 10240
      printf '\000\050\000\000\000\000\000\000'; } >> "$1" ;;
  esac
}
# Damage to the record file of a 1500000-byte input: 147 records, more than
# a batch of 128, and the end record at byte 1506456. Each row: the damage
# | the exit status | the records whose data comes out | what rec2bin says
# after the path. A cut where the end record starts leaves sound records
# with no end record, as a Fortran close does: status 3, not damage. Read
# as 4-byte markers, an 8-byte marker's record ends 4 bytes early, where its
# closing marker is the last 4 bytes of its data.
head -c 1500000 /dev/urandom > "$work/long"
"$reference" "$work/long" "$work/long.rec"
padded "$work/long" "$work/long.data"
while IFS='|' read -r change want_status kept message; do
  cp "$work/long.rec" "$work/damaged.rec"
  damage "$work/damaged.rec" $change
  expect "$message" "$want_status" "$work/damaged.rec: $message" run "$work/damaged.rec" "$work/out"
  head -c $((kept * 10240)) "$work/long.data" > "$work/out.want"
  cmp -s "$work/out" "$work/out.want" || fail "$message: the output is not the data of the $kept records before it"
  rm -f "$work/out"
done <<ROWS
patch $((140 * 10248 + 10247)) \001|2|140|record 140 at byte 1434720: $(closing_marker "00 28 00 01")
patch $((128 * 10248)) \220\001|2|128|record 128 at byte 1311744: $(leading_marker "90 01 00 00" 400)
cut $((2 * 10248 + 5000))|2|2|record 2 at byte 20496: $(ends_inside_record 5000)
cut $((147 * 10248))|3|147|record 147 at byte 1506456: $no_end_record
patch $((147 * 10248 + 7)) \001|2|147|record 147 at byte 1506456: $(end_closing_marker "00 00 00 01")
append x|2|147|record 148 at byte 1506464: $bytes_after_end_record
big-endian 130|2|130|record 130 at byte 1332240: $(leading_marker "00 00 28 00" 2621440)
8-byte 146|2|146|record 146 at byte 1496208: $(closing_marker "$(od -An -tx1 -j $((146 * 10240 + 10236)) -N 4 "$work/long.data" | sed 's/^ //')")
ROWS

# Other layouts, as Fortran programs and scipy write them: every record's
# data and status 4, the layout named; damage after the first two records
# in the layout's terms. layout_file FILE MARKER COUNT: COUNT records of 800
# bytes of the 1500000-byte input, MARKER (as for printf) around each.
layout_file() {
  : > "$1"
  k=0
  while [ $k -lt "$3" ]; do
    { printf "$2"; tail -c +$((k * 800 + 1)) "$work/long" | head -c 800; printf "$2"; } >> "$1"
    k=$((k + 1))
  done
}
while IFS='|' read -r marker width want_status kept cut message; do
  layout_file "$work/layout.rec" "$marker" 3
  [ -z "$cut" ] || truncate -s "$cut" "$work/layout.rec"
  expect "$message" "$want_status" "$work/layout.rec: $message" run "$work/layout.rec" "$work/out"
  head -c $((kept * 800)) "$work/long" > "$work/out.want"
  cmp -s "$work/out" "$work/out.want" || fail "$message: the output is not the data of the $kept records"
  rm -f "$work/out"
done <<ROWS
\000\000\003\040|4|4|3||$(other_layout "3 records of 800 bytes" "big-endian 4-byte")
\040\003\000\000\000\000\000\000|8|4|3||$(other_layout "3 records of 800 bytes" "little-endian 8-byte")
\000\000\000\000\000\000\003\040|8|4|3||$(other_layout "3 records of 800 bytes" "big-endian 8-byte")
\000\000\003\040|4|2|2|$((2 * 808 + 100))|record 2 at byte 1616: the file ends inside the record, after 100 of its 808 bytes$(in_layout "big-endian 4-byte")
ROWS

# Through a FIFO the end record can end a read: a byte that comes later is
# found by the read that must then meet the end of the file. This shell
# holds the FIFO open for reading too (rec2bin does not inherit it), so
# that a run that fails before its open leaves no writer waiting.
# fifo_case NAME STATUS MESSAGE WRITER: WRITER, a sh script, writes the
# record file of the 1500000-byte input, "$1", into the FIFO, "$2".
fifo_case() {
  timeout 300 sh -c "$4" sh "$work/long.rec" "$work/records.fifo" &
  writer=$!
  exec 4< "$work/records.fifo"
  expect "$1" "$2" "$3" run "$work/records.fifo" "$work/out" 4<&-
  exec 4<&-
  wait $writer || fail "$1: the writer failed"
  cmp -s "$work/out" "$work/long.data" || fail "$1: the output is not the data of the 147 records"
  rm -f "$work/out"
}
mkfifo "$work/records.fifo"
fifo_case "a record file through a FIFO" 0 "" 'cat "$1" > "$2"'
fifo_case "a byte after the end record, a second later" 2 \
  "$work/records.fifo: record 148 at byte 1506464: $bytes_after_end_record" '{ cat "$1"; sleep 1; printf x; } > "$2"'
# A record longer than the buffer streams from a FIFO into a FIFO OUTPUT,
# which cannot be cut back, and turns out damaged at its closing marker:
# status 2 and the damage told, the sound record before it out first.
# Records of 800, 3000000 and 800 bytes with little-endian 4-byte markers.
{ printf '\040\003\000\000'; head -c 800 "$work/long"; printf '\040\003\000\000\300\306\055\000'
  head -c 3000000 /dev/zero; printf '\300\307\055\000\040\003\000\000'; head -c 800 "$work/long"
  printf '\040\003\000\000'; } > "$work/long_bad.rec"
mkfifo "$work/long_bad.fifo" "$work/out.fifo"
timeout 300 sh -c 'cat "$1" > "$2"' sh "$work/long_bad.rec" "$work/long_bad.fifo" &
writer=$!
timeout 300 sh -c 'cat "$1" > "$2"' sh "$work/out.fifo" "$work/out.got" &
reader=$!
expect "a damaged long record into a FIFO" 2 \
  "$work/long_bad.fifo: record 1 at byte 808: $(closing_marker "c0 c7 2d 00" "c0 c6 2d 00")$(in_layout "little-endian 4-byte")" \
  run "$work/long_bad.fifo" "$work/out.fifo"
wait $writer || fail "a damaged long record into a FIFO: the writer failed"
wait $reader || fail "a damaged long record into a FIFO: the reader failed"
head -c 800 "$work/long" > "$work/out.want"
[ "$(head -c 800 "$work/out.got" | cmp - "$work/out.want" 2>&1)" = "" ] ||
  fail "a damaged long record into a FIFO: the output does not begin with the first record's data"
rm -f "$work/long_bad.fifo" "$work/out.fifo" "$work/out.got" "$work/long_bad.rec"
[ "$emulator" = wine ] || finish "rec2bin: round trips and damage"

# The README's cmd recipe that closes a file with no end record (bin2rec of
# NUL, then copy /b), run by wine's cmd in a folder that holds both
# commands, on the records of the long file: it must give the whole file,
# and its last line, rec2bin of the result, must pass it.
mkdir "$work/recipe"
awk '/^```cmd$/ { block = ""; inside = 1; next }
  inside && /^```$/ { inside = 0; if (block ~ /copy \/b/) printf "%s", block; next }
  inside { block = block $0 "\r\n" }' "$here/../../README.md" > "$work/recipe/recipe.cmd"
if [ -s "$work/recipe/recipe.cmd" ]; then
  cp "$command" "$build/$exe" "$work/recipe/"
  head -c $((147 * 10248)) "$work/long.rec" > "$work/recipe/model.rec"
  (cd "$work/recipe" && wine cmd /c recipe.cmd > "$work/recipe.out" 2>&1) ||
    fail "the README's copy /b recipe: exit status $?: $(tr -d '\r' < "$work/recipe.out")"
  cmp -s "$work/recipe/whole.rec" "$work/long.rec" || fail "the README's copy /b recipe: whole.rec is not the record file"
else
  fail "the README has no cmd block with copy /b"
fi

# The command line and the files that cannot be used.
usage="usage: rec2bin RECORDS OUTPUT"
help_cases rec2bin "$usage" \
  "Checks the record file RECORDS, a sequential unformatted file of records" \
  "each between two 4-byte little-endian length markers and closed by an" \
  "empty end record, and writes the data of its records to OUTPUT." \
  "" \
  "Exit status:" \
  "  0    RECORDS is sound, and all of its data is in OUTPUT" \
  "  1    a wrong argument count, or a file that cannot be used, read or written" \
  "  2    RECORDS is damaged" \
  "  3    RECORDS holds sound records, all written, but no end record" \
  "  4    RECORDS is a sound file of another layout, all of its data written" \
  " 255   only the close of OUTPUT failed"
refusal_cases "$(printf '%s\r\n%s' "$usage" "rec2bin /? for help")" "rec2bin takes one RECORDS and one OUTPUT" \
  "$work/long.rec" "$work/long.data"
folder_cases "$work/long.rec"
escape_cases "rec2bin takes one RECORDS and one OUTPUT"

# A named pipe whose server disconnects after its client has read all: the
# last read, after the end record, meets the end of the input.
expect "a record file from a named pipe" 0 "" served "$work/long.rec" "$work/out"
cmp -s "$work/out" "$work/long.data" || fail "a record file from a named pipe: the output is not the padded input"
rm -f "$work/out"

# RECORDS is opened denying writers: a program that has it open for writing
# keeps rec2bin out, a reader that shares it with writers does not, and
# while rec2bin reads it bin2rec cannot open it to rewrite it.
hold "$work/long.rec" w rw
expect "RECORDS that another program writes" 1 "$work/long.rec: $in_use" run "$work/long.rec" "$work/held.out"
release
[ ! -e "$work/held.out" ] || fail "RECORDS that another program writes: the output was created"
hold "$work/long.rec" r rw
expect "RECORDS that a reader shares with writers" 0 "" run "$work/long.rec" "$work/held.out"
release
cmp -s "$work/held.out" "$work/long.data" || fail "RECORDS that a reader shares with writers: output differs"
# rec2bin waits on a FIFO whose reader reads only once released.
mkfifo "$work/reading.fifo"
rm -f "$work/release"
timeout 300 sh -c 'exec 3< "$1"; while [ ! -e "$2" ]; do sleep 0.1; done; cat <&3 > "$3"' sh \
  "$work/reading.fifo" "$work/release" "$work/reading.out" &
reader=$!
run "$work/long.rec" "$work/reading.fifo" 2> "$work/reading.err" &
reading=$!
waited=0
while wine "$holder" try "$work/long.rec" w rw > /dev/null && [ $waited -lt 600 ]; do
  sleep 0.1
  waited=$((waited + 1))
done
cp "$work/long.rec" "$work/long.before"
head -c 30000 /dev/urandom > "$work/other.bin"
expect "bin2rec over RECORDS that rec2bin reads" 1 "$work/long.rec: $in_use" wine "$build/$exe" "$work/other.bin" "$work/long.rec"
cmp -s "$work/long.rec" "$work/long.before" || fail "bin2rec over RECORDS that rec2bin reads: changed them"
: > "$work/release"
wait $reading || fail "rec2bin while bin2rec was refused: exit status $?, said $(cat "$work/reading.err")"
wait $reader || fail "the reader of rec2bin's FIFO: exit status $?"
cmp -s "$work/reading.out" "$work/long.data" || fail "rec2bin while bin2rec was refused: output differs"

# The check alone: into the null device, by either of its names, a sound
# and a damaged file, and one with no end record, give the status and the
# message that a file gets.
damaged_message="record 140 at byte 1434720: $(closing_marker "00 28 00 01")"
cp "$work/long.rec" "$work/damaged.rec"
damage "$work/damaged.rec" patch $((140 * 10248 + 10247)) '\001'
head -c $((147 * 10248)) "$work/long.rec" > "$work/unclosed.rec"
unclosed_message="record 147 at byte 1506456: $no_end_record"
for output in NUL nul.txt checked.bin; do
  expect "a file with no end record checked into $output" 3 "$work/unclosed.rec: $unclosed_message" \
    run "$work/unclosed.rec" $output
  expect "a sound file checked into $output" 0 "" run "$work/long.rec" $output
  expect "a damaged file checked into $output" 2 "$work/damaged.rec: $damaged_message" run "$work/damaged.rec" $output
done
head -c $((140 * 10240)) "$work/long.data" | cmp -s - checked.bin || fail "a damaged file checked into a file: output differs"
rm checked.bin
[ ! -e NUL ] && [ ! -e nul.txt ] || fail "checked into the null device: a file was created"
# Into the null device the data is neither moved nor written: wine's trace
# of its file calls shows no write at all for a sound file from the
# command's own thread, the one that opens RECORDS (each line starts with
# its process and thread). A program of the test's own kept running
# meanwhile, a reader that shares RECORDS, keeps the wineserver and wine's
# start-up programs up, and out of the trace.
hold "$work/long.rec" r rw
WINEDEBUG=+pid,trace+file wine "$command" "$work/long.rec" NUL 2> "$work/trace" ||
  fail "a traced check into NUL: exit status $?"
release
own=$(grep -m 1 ':trace:file:CreateFileW L".*long\.rec"' "$work/trace" | cut -d: -f1,2)
[ -n "$own" ] || fail "a traced check into NUL: no CreateFileW of RECORDS in the trace"
! grep -q "^$own:.*WriteFile" "$work/trace" || fail "a check into NUL wrote: $(grep -m 3 "^$own:.*WriteFile" "$work/trace")"
# A damage message names a file whose name holds characters that Windows
# allows and a terminal acts on (DEL, a C1 control, a direction override)
# in their escaped form.
cp "$work/damaged.rec" "$(printf 'odd-\177\302\233\342\200\256.rec')"
expect "a damaged file with controls in its name" 2 "odd-\\x7f\\xc2\\x9b\\xe2\\x80\\xae.rec: $damaged_message" \
  run "$(printf 'odd-\177\302\233\342\200\256.rec')" NUL

# CJK names in and out, and in a message, in an English locale, whose code
# page (1252) has none of their characters.
locale -a | grep -qix en_us.utf8 || fail "the locale en_US.UTF-8 is not generated"
export LC_ALL=en_US.UTF-8
mkdir "$work/names"
cp "$work/long.rec" "$work/names/日本語.rec"
cp "$work/damaged.rec" "$work/names/壊れた記録.rec"
cd "$work/names"
expect "rec2bin: CJK names" 0 "" run 日本語.rec 日本語.bin
expect "rec2bin: a damaged file with a CJK name" 2 "壊れた記録.rec: $damaged_message" run 壊れた記録.rec 出力.bin
cd "$work"
export LC_ALL=C.UTF-8
cmp -s "$work/names/日本語.bin" "$work/long.data" || fail "rec2bin: CJK names: output differs"
head -c $((140 * 10240)) "$work/long.data" | cmp -s - "$work/names/出力.bin" ||
  fail "rec2bin: a damaged file with a CJK name: the output is not the data of the 140 records before it"
want="壊れた記録.rec 出力.bin 日本語.bin 日本語.rec "
[ "$(listing "$work/names" | LC_ALL=C sort | tr '\n' ' ')" = "$(printf '%s\n' $want | LC_ALL=C sort | tr '\n' ' ')" ] ||
  fail "rec2bin: CJK names: found $(listing "$work/names" | tr '\n' ' ')"

finish "rec2bin under wine"
