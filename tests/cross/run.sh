#!/bin/sh
# Runs bin2rec built for another host through an emulator:
#   run.sh TARGET BUILD_DIR REFERENCE_TOOL cases|big|rec2bin [WINE_STATE_FILE]
#   run.sh TARGET BUILD_DIR REFERENCE_TOOL rec2bin-big WINE_STATE_FILE RECORD_FILE_STATE
# TARGET is i686-w64-mingw32 or x86_64-w64-mingw32 (run under wine, in the
# shared prefixes that wine_prefix.sh made), or a Linux triplet of
# cmake/linux_hosts.txt, run as scripts/linux_hosts.sh says (s390x,
# big-endian, and the others under qemu-user; i686 natively). Output bytes are compared with the reference
# builder's. "big" reads an input past 4 GiB. "rec2bin" and "rec2bin-big"
# read record files back with rec2bin built for the same host (rec2bin.sh),
# the latter the shared record file past 4 GiB that big_record_file.sh made.
# A missing tool or build skips the test with exit status 77 and says so.
set -eu
target=$1 build=$2 reference=$3 part=$4 wine_state=${5:-}

here=$(cd "$(dirname "$0")" && pwd)
skip() { echo "SKIPPED: $1"; exit 77; }
case $target in
*-w64-mingw32) emulator=wine exe=bin2rec.exe ;;
*-linux-*)
  top=$(cd "$here/../.." && pwd)
  . "$top/scripts/linux_hosts.sh"
  emulator=$(linux_emulator "$target") exe=bin2rec
  ;;
*) echo "unknown target $target" >&2; exit 2 ;;
esac
[ -z "$emulator" ] || command -v "$emulator" >/dev/null || skip "$emulator is not installed"
[ -f "$build/$exe" ] || skip "$build/$exe was not built"

work=$(mktemp -d)
# What cleanup leaves behind decides nothing.
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work" 2>/dev/null || true' EXIT
chmod 755 "$work"
# Copies that the unprivileged runs can reach, wherever the build is.
command=$work/$exe
cp "$build/$exe" "$command"
# Wine warns on standard error about a working directory it cannot enter.
cd "$work"
failures=0 skipped=
fail() { printf 'FAILED: %s\n' "$1"; failures=$((failures + 1)); }
# A part that cannot run here is told, and the test ends as skipped (77)
# once the rest has passed, never as passed.
skip_part() { echo "SKIPPED: $1"; skipped="$skipped; $1"; }
finish() {
  [ $failures -eq 0 ] || exit 1
  [ -z "$skipped" ] || { echo "$target: every other case passed ($1), but not run${skipped#;}"; exit 77; }
  echo "$target: every case passed ($1)"
  exit 0
}
# expect NAME STATUS STDERR COMMAND...: runs a case and checks its status and
# standard error, whose lines end in CR LF on Windows, as console text does,
# in the code page that as_shown gives.
if [ "$emulator" = wine ]; then line_end='\r\n'; else line_end='\n'; fi
as_shown() { cat; }
expect() {
  name=$1 want_status=$2 want_err=$3
  shift 3
  set +e
  "$@" 2> "$work/err.crlf"
  status=$?
  set -e
  [ "$status" -eq "$want_status" ] || fail "$name: exit status $status, not $want_status"
  if [ -n "$want_err" ]; then printf "%s$line_end" "$want_err"; fi | as_shown > "$work/err.want"
  cmp -s "$work/err.crlf" "$work/err.want" || fail "$name: said '$(cat "$work/err.crlf")', not '$want_err'"
}
# listing DIR: its names, one a line, to see exactly what a case created.
listing() { (cd "$1" && ls -A); }

if [ "$emulator" = wine ]; then
  [ -f "$wine_state" ] || skip "no wine prefix was made"
  prefixes=$(cat "$wine_state")
  # Wine reads Unix names in the locale's encoding: UTF-8 throughout.
  export WINEDEBUG=-all WINEPREFIX="$prefixes/root" LC_ALL=C.UTF-8
  run() { wine "$command" "$@"; }
  . "$here/windows_cases.sh"
  holder=$work/file_holder.exe
  cp "$build/tests/cross/file_holder.exe" "$holder"
  system_texts
  cp "$build/tests/cross/pipe_server.exe" "$work/"
  version=${BIN2REC_VERSION:?the version comes from the ctest environment}
  copyright=$(grep -m 1 '^Copyright ' "$here/../../LICENSE")
else
  run() { run_linux "$target" "$command" "$@"; }
fi

# rec2bin's parts, "rec2bin" and "rec2bin-big", with the helpers above.
case $part in rec2bin*) . "$here/rec2bin.sh" ;; esac

if [ "$part" = big ]; then
  # Sizes and offsets past 32 bits, on the 32-bit build too. Under wine a
  # Unix device path names the wineserver's file, not this shell's, so the
  # output goes to a FIFO, read here for its size and its last record. The
  # readers give up after a while, should the command never open the FIFO.
  . "$here/../big/big_input.sh"
  make_big_input "$work/big"
  mkfifo "$work/big.rec" "$work/big.tail"
  timeout 500 sh -c 'tail -c 10256 < "$1"' sh "$work/big.tail" > "$work/tail" &
  tail_reader=$!
  timeout 500 sh -c 'tee "$1" < "$2" | wc -c' sh "$work/big.tail" "$work/big.rec" > "$work/size" &
  size_reader=$!
  run "$work/big" "$work/big.rec" 2> "$work/err" || fail "input past 4 GiB: exit status $?"
  [ ! -s "$work/err" ] || fail "input past 4 GiB: said $(cat "$work/err")"
  wait $size_reader || fail "input past 4 GiB: the output was not read to its end"
  wait $tail_reader || fail "input past 4 GiB: the last record was not read"
  records=$(((big_size + 10239) / 10240))
  [ "$(cat "$work/size")" -eq $((records * 10248 + 8)) ] ||
    fail "input past 4 GiB: $(cat "$work/size") bytes, not $((records * 10248 + 8))"
  big_expected_tail "$work/expected-tail"
  cmp -s "$work/tail" "$work/expected-tail" || fail "input past 4 GiB: the last record or the end record differs"
  finish "input past 4 GiB"
fi

# The layout: sizes at record and batch edges, and bytes that text mode
# would change (CR LF, 0x1A).
for size in 0 1 10239 10240 10241 25000 30720 1310721; do
  head -c "$size" /dev/urandom > "$work/in-$size"
done
printf 'line\r\nend of file\032\r\n\032\032\rrest\n' > "$work/in-text"
head -c 3000000 /dev/urandom > "$work/long-input"
for input in "$work"/in-*; do
  "$reference" "$input" "$work/expected"
  run "$input" "$work/out" || fail "$(basename "$input"): exit status $?"
  cmp -s "$work/out" "$work/expected" || fail "$(basename "$input"): output differs from the reference"
  rm -f "$work/out"
done
# Each layout of the options, on a record edge, short records, and one
# record longer than the batch that streams: the same bytes on every host.
while read -r width order length end options; do
  input=$work/in-25000
  [ "$length" -gt 1000000 ] && input=$work/long-input
  "$reference" --layout "$width" "$order" "$length" "$end" "$input" "$work/expected"
  # shellcheck disable=SC2086
  run $options "$input" "$work/out" || fail "$options: exit status $?"
  cmp -s "$work/out" "$work/expected" || fail "$options: output differs from the reference"
  rm -f "$work/out"
done <<'ROWS'
4 little 10240 1 --record-length=10240 --record-marker=4
4 little 10240 0 --no-end-record --
4 big 800 0 --big-endian --record-length=800
8 little 1 0 --record-marker=8 --record-length=1
8 big 10241 0 --record-length=10241 --big-endian --record-marker=8
4 big 1311737 0 --big-endian --record-length=1311737
ROWS
[ "$emulator" = wine ] || finish "layout matches the reference"

in=$work/in-25000
"$reference" "$in" "$work/expected"
usage="usage: bin2rec [OPTION]... INPUT OUTPUT"

folder_cases "$in"
help_cases bin2rec "$usage" \
  "Writes the bytes of INPUT to OUTPUT as a record file: records of 10240 bytes" \
  "(the last padded with zeros), each between two 4-byte little-endian length" \
  "markers, then an empty end record, the layout in which a Fortran program" \
  "reads a sequential unformatted file. The options write the layout of a" \
  "program built otherwise (gfortran's -fconvert=big-endian, -frecord-marker=8," \
  "another record length); only bin2rec's own layout has the end record." \
  "" \
  "Options, in a call of more than two arguments, before INPUT and OUTPUT:" \
  "  --big-endian          big-endian markers (gfortran's -fconvert=big-endian)" \
  "  --record-marker=4|8   markers of 4 bytes (the default) or 8 (-frecord-marker=8)" \
  "  --record-length=N     records of N bytes, 1 to 2^63-1 (10240 by default)" \
  "  --no-end-record       no end record after the records of bin2rec's own layout" \
  "  --                    ends the options, before operands that begin with a dash" \
  "" \
  "Exit status:" \
  "  0    OUTPUT holds all of INPUT as records" \
  "  1    a wrong argument count, or a file that cannot be used, read or written" \
  " 255   only the close of OUTPUT failed"
refusal_cases "$(printf '%s\r\n%s' "$usage" "bin2rec /? for help")" "bin2rec takes one INPUT and one OUTPUT" "$in" \
  "$work/expected"
escape_cases "bin2rec takes one INPUT and one OUTPUT"
# The options are read as typed, before the start-up's patterns: an
# operand's pattern still names its one file, a pattern in an option is no
# pattern, and the refusals are POSIX's, each line in CR LF.
options=$work/options
mkdir "$options"
cp "$in" "$options/only.in"
"$reference" --layout 4 big 800 0 "$in" "$work/expected-800"
expect "options, then a pattern that matches one file" 0 "" \
  run --big-endian --record-length=800 "$options/*.in" "$options/800.rec"
cmp -s "$options/800.rec" "$work/expected-800" || fail "options, then a pattern: output differs"
refused() { printf '%s\r\n%s\r\n%s' "bin2rec: $1" "usage: bin2rec [OPTION]... INPUT OUTPUT" "bin2rec /? for help"; }
expect "a pattern in an option" 1 "$(refused '--record-length=8*: not a record length from 1 to 9223372036854775807')" \
  run '--record-length=8*' "$options/only.in" "$options/refused.rec"
expect "an unknown option" 1 "$(refused '--little-endian: unknown option')" \
  run --little-endian "$options/only.in" "$options/refused.rec"
expect "an option after the operands" 1 "$(refused '--big-endian: an option after INPUT and OUTPUT')" \
  run "$options/only.in" "$options/refused.rec" --big-endian
[ "$(listing "$options" | tr '\n' ' ')" = "800.rec only.in " ] || fail "refused options: a file was created"
cd "$options"
cp only.in ./-in
expect "two arguments: a path that begins with a dash" 0 "" run -in -out
cmp -s -- -out "$work/expected" || fail "a path that begins with a dash: output differs"
expect "paths after --" 0 "" run -- -in --out
cmp -s -- --out "$work/expected" || fail "paths after --: output differs"
cd "$work"
# A named pipe whose server disconnects after its client has read all:
# the whole input, to its last partial record and the end record.
"$reference" "$work/in-1310721" "$work/pipe.expected"
expect "an input from a named pipe" 0 "" served "$work/in-1310721" "$work/pipe.rec"
cmp -s "$work/pipe.rec" "$work/pipe.expected" || fail "an input from a named pipe: output differs from the reference"
# The start-up splits the command line itself: a space inside an argument
# must not make two.
cp "$in" "$work/my in"
expect "spaces in paths" 0 "" run "$work/my in" "$work/my out"
cmp -s "$work/my out" "$work/expected" || fail "spaces in paths: output differs"
# A new output can be written again: it is created without the read-only
# attribute, which wine shows as a file that its owner cannot write.
mode=$(stat -c %a "$work/my out")
[ $((0$mode & 0200)) -ne 0 ] || fail "a new output is created read-only (mode $mode)"

# A FIFO as OUTPUT, read by another process, is written as it comes and
# never emptied. The reader gives up after a while, should the command
# never open the FIFO.
mkfifo "$work/out.fifo"
timeout 120 cat "$work/out.fifo" > "$work/from-fifo" &
fifo_reader=$!
expect "a FIFO output" 0 "" run "$in" "$work/out.fifo"
wait $fifo_reader || fail "a FIFO output: not read to its end"
cmp -s "$work/from-fifo" "$work/expected" || fail "a FIFO output: output differs"

# A \\?\ prefix holds a ? that is no pattern, in either place.
mkdir "$work/outputs"
windows_work=Z:$(printf '%s' "$work" | tr / '\\')
expect "a \\\\?\\ input and output" 0 "" run "\\\\?\\$windows_work\\in-25000" "\\\\?\\$windows_work\\outputs\\new.rec"
cmp -s "$work/outputs/new.rec" "$work/expected" || fail "a \\\\?\\ input and output: output differs"

# Names beyond any one code page, in an English (1252) and a Japanese (932)
# locale: the exact bytes under the exact name, and nothing else created.
# café.bin beside cafe.bin, and résumé.rec, catch a best-fit to e.
for locale in en_US.UTF-8 ja_JP.UTF-8; do
  locale -a | grep -qix "$(echo "$locale" | sed 's/UTF-8/utf8/')" || { fail "the locale $locale is not generated"; continue; }
  names=$work/names-$locale
  mkdir "$names"
  cp "$in" "$names/données-日本-😀.bin"
  cp "$in" "$names/café.bin"
  cp "$in" "$names/日本語データ.bin"
  head -c 5000 /dev/urandom > "$names/cafe.bin"
  export LC_ALL=$locale
  system_texts
  expect "$locale: Latin-1, CJK and emoji names" 0 "" run "$names/données-日本-😀.bin" "$names/résumé-日本-😀.rec"
  cmp -s "$names/résumé-日本-😀.rec" "$work/expected" || fail "$locale: non-ASCII names: output differs"
  # Names of 3-byte characters, without a folder of ASCII before them: their
  # UTF-8 forms take 3 bytes for nearly every unit.
  cd "$names"
  expect "$locale: names mostly of CJK" 0 "" run 日本語データ.bin 日本語データ.rec
  expect "$locale: missing file with a name mostly of CJK" 1 "存在しないデータ.bin: $file_not_found" \
    run 存在しないデータ.bin out.rec
  cd "$work"
  cmp -s "$names/日本語データ.rec" "$work/expected" || fail "$locale: names mostly of CJK: output differs"
  expect "$locale: café.bin beside cafe.bin" 0 "" run "$names/café.bin" "$names/résumé.rec"
  cmp -s "$names/résumé.rec" "$work/expected" || fail "$locale: café.bin: the wrong file was converted"
  want="cafe.bin café.bin données-日本-😀.bin résumé-日本-😀.rec résumé.rec 日本語データ.bin 日本語データ.rec "
  [ "$(listing "$names" | LC_ALL=C sort | tr '\n' ' ')" = "$(printf '%s\n' $want | LC_ALL=C sort | tr '\n' ' ')" ] ||
    fail "$locale: names: found $(listing "$names" | tr '\n' ' ')"
  expect "$locale: missing file with such a name" 1 "$names/manquant-日本-😀.bin: $file_not_found" \
    run "$names/manquant-日本-😀.bin" "$names/out.rec"
  # A folder in the system's words of this locale, as every other failure.
  expect "$locale: a folder as the input" 1 "$names: $is_folder" run "$names" "$names/out.rec"
  # Windows would write ā, ł and (on 437) the full-width Ａ as a, l and A,
  # their best fit, which could pass for another name.
  expect "$locale: characters with a look-alike in the code page" 1 "best-āłＡ.bin: $file_not_found" run best-āłＡ.bin out.rec
  export LC_ALL=C.UTF-8
  system_texts
done

# Paths past MAX_PATH (260), relative and absolute, through folders with
# non-ASCII names, as input and as output. Wine does not hold paths to
# MAX_PATH, so these pass with or without the \\?\ form: they show that
# long names arrive and convert whole. The unit test below is the check of
# the form itself.
deep=$(printf 'répertoire-日本-%02d/' 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18)
mkdir -p "$work/$deep"
cp "$in" "$work/${deep}in.bin"
expect "a long relative path" 0 "" run "${deep}in.bin" "${deep}out.rec"
cmp -s "$work/${deep}out.rec" "$work/expected" || fail "a long relative path: output differs"
expect "a long absolute path" 0 "" run "$work/${deep}in.bin" "$work/${deep}out2.rec"
cmp -s "$work/${deep}out2.rec" "$work/expected" || fail "a long absolute path: output differs"

# The long-path form, the conversions and patterns on their own; and the
# reads and writes, which must keep to their span.
cp "$build/tests/cross/windows_paths_test.exe" "$work/"
wine "$work/windows_paths_test.exe" > "$work/paths.log" 2>&1 || fail "windows_paths_test: $(tr -d '\r' < "$work/paths.log")"
cp "$build/tests/cross/platform_test.exe" "$work/"
wine "$work/platform_test.exe" > "$work/platform.log" 2>&1 || fail "platform_test: $(tr -d '\r' < "$work/platform.log")"

# A longer old output is replaced, also from past 4 GiB (64-bit sizes on
# the 32-bit build), and from exactly 4 GiB, whose low 32 bits are zero.
head -c 100000 /dev/urandom > "$work/out"
expect "longer old output" 0 "" run "$in" "$work/out"
cmp -s "$work/out" "$work/expected" || fail "longer old output: not replaced by the record file"
truncate -s 5G "$work/out"
expect "old output of 5 GiB" 0 "" run "$in" "$work/out"
cmp -s "$work/out" "$work/expected" || fail "old output of 5 GiB: not replaced by the record file"
rm "$work/out"
truncate -s 4G "$work/out"
expect "old output of 4 GiB" 0 "" run "$in" "$work/out"
cmp -s "$work/out" "$work/expected" || fail "old output of 4 GiB: not replaced by the record file"
rm -f "$work/out"

# Permissions, as an unprivileged user with the prefix of its own.
if [ "$(id -u)" -eq 0 ]; then
  as_nobody() { sh "$here/wine_prefix.sh" as-nobody "$wine_state" wine "$command" "$@"; }
else
  as_nobody() { run "$@"; }
fi
head -c 100 /dev/urandom > "$work/read-only"
chmod 444 "$work/read-only"
cp "$work/read-only" "$work/read-only.before"
expect "read-only output" 1 "$work/read-only: $access_denied" as_nobody "$in" "$work/read-only"
cmp -s "$work/read-only" "$work/read-only.before" || fail "read-only output: changed"
cp "$in" "$work/unreadable"
chmod 000 "$work/unreadable"
expect "unreadable input" 1 "$work/unreadable: $access_denied" as_nobody "$work/unreadable" "$work/new"
[ ! -e "$work/new" ] || fail "unreadable input: the output was created"

# Files that another program holds open (hold and release are in
# windows_cases.sh).
# Each case: which file is held, how, and whether the conversion goes on.
while read -r held access sharing converts what; do
  head -c 100 /dev/urandom > "$work/busy.rec"
  cp "$work/busy.rec" "$work/busy.before"
  cp "$in" "$work/busy.in"
  hold "$work/busy.$held" $access $sharing
  if [ $converts = yes ]; then
    expect "$what" 0 "" run "$work/busy.in" "$work/busy.rec"
    cmp -s "$work/busy.rec" "$work/expected" || fail "$what: output differs"
  else
    expect "$what" 1 "$work/busy.$held: $in_use" run "$work/busy.in" "$work/busy.rec"
    cmp -s "$work/busy.rec" "$work/busy.before" || fail "$what: the output changed"
  fi
  release
done <<CASES
rec w r    no  an output that another program writes
rec r rw   yes an output that a reader shares with writers
rec r r    no  an output that a reader denies to writers
in  w rw   yes an input that another program is still writing
in  r none no  an input held without sharing
CASES

# A byte-range lock over the whole input or output (LockFileEx), held by a
# reader that shares the file: where the system enforces it, as Windows
# does, the run stops at the first read or write in the lock's range, with
# the system's text for a lock violation and exit status 1; wine takes such
# locks without enforcing them, and the run completes.
for held in in rec; do
  head -c 100 /dev/urandom > "$work/busy.rec"
  cp "$in" "$work/busy.in"
  hold "$work/busy.$held" lock rw
  set +e
  run "$work/busy.in" "$work/busy.rec" 2> "$work/err.crlf"
  status=$?
  set -e
  printf '%s\r\n' "$work/busy.$held: $locked" | as_shown > "$work/err.want"
  if [ $status -eq 0 ]; then
    [ ! -s "$work/err.crlf" ] && cmp -s "$work/busy.rec" "$work/expected" ||
      fail "a locked $held: status 0, said '$(cat "$work/err.crlf")', or the output differs"
  elif [ $status -ne 1 ] || ! cmp -s "$work/err.crlf" "$work/err.want"; then
    fail "a locked $held: exit status $status, said '$(cat "$work/err.crlf")', not '$work/busy.$held: $locked'"
  fi
  release
done

# Two runs on one output: the first, fed through a FIFO that stays open,
# holds it; the second is refused at its open, and the first completes.
# Readers that let others write may still open it.
head -c 30000 /dev/urandom > "$work/first.in"
"$reference" "$work/first.in" "$work/first.expected"
mkfifo "$work/first.fifo"
rm -f "$work/release"
timeout 300 sh -c 'exec 3> "$1"; cat "$2" >&3; while [ ! -e "$3" ]; do sleep 0.1; done' sh \
  "$work/first.fifo" "$work/first.in" "$work/release" &
feeder=$!
run "$work/first.fifo" "$work/shared.rec" 2> "$work/first.err" &
first=$!
waited=0
while [ "$(stat -c %s "$work/shared.rec" 2>/dev/null)" != 20496 ] && [ $waited -lt 1200 ]; do
  sleep 0.1
  waited=$((waited + 1))
done
cp "$work/shared.rec" "$work/shared.during"
expect "a second run on an output in use" 1 "$work/shared.rec: $in_use" run "$in" "$work/shared.rec"
cmp -s "$work/shared.rec" "$work/shared.during" || fail "a second run on an output in use: changed it"
wine "$holder" try "$work/shared.rec" r rw > "$work/holder.out" ||
  fail "a reader that lets others write cannot open an output in use: error $(cat "$work/holder.out")"
: > "$work/release"
wait $first || fail "the first of two runs: exit status $?, said $(cat "$work/first.err")"
wait $feeder || true
cmp -s "$work/shared.rec" "$work/first.expected" || fail "the first of two runs: output differs"

# A line too long for a message, redirected: cut at the room for two of the
# longest paths and the words between, whole characters, then CR LF.
long_name=$(head -c 17000 /dev/zero | tr '\0' '\177')
longest_line=$((2 * 32768 + 64))
set +e
run "$long_name" out.rec 2> "$work/long.err"
status=$?
set -e
[ $status -eq 1 ] || fail "a line too long, into a file: exit status $status, not 1"
head -c 17000 /dev/zero | sed 's/\x00/\\x7f/g' | head -c $longest_line > "$work/long.want"
printf '\r\n' | cat "$work/long.want" - | cmp -s - "$work/long.err" ||
  fail "a line too long: $(wc -c < "$work/long.err") bytes, not the first $longest_line of the line and CR LF"

# Into the null device, by any of its names, nothing is framed or written,
# and the whole input is still read: a writer into a FIFO input finishes.
for output in NUL nul.txt '\\.\NUL'; do
  expect "a conversion into $output" 0 "" run "$in" "$output"
done
[ ! -e NUL ] && [ ! -e nul.txt ] || fail "a conversion into the null device: a file was created"
WINEDEBUG=trace+file wine "$command" "$work/in-1310721" NUL 2> "$work/trace" || fail "a traced conversion into NUL: exit status $?"
grep -q ':trace:file:' "$work/trace" || fail "a traced conversion into NUL: wine traced no file call"
! grep -q 'WriteFile' "$work/trace" || fail "a conversion into NUL wrote: $(grep -m 3 WriteFile "$work/trace")"
mkfifo "$work/null.fifo"
timeout 120 sh -c 'cat "$1" > "$2"' sh "$work/in-1310721" "$work/null.fifo" &
null_writer=$!
expect "a FIFO input into NUL" 0 "" run "$work/null.fifo" NUL
wait $null_writer || fail "a FIFO input into NUL: the input was not read to its end"

# In a console, which wine makes for a terminal, messages go out in UTF-16
# through WriteConsoleW; UTF-8 bytes written as they are would be read in
# the console's code page (437 here), and 日本 would come out garbled.
# Wine's console hides the cursor around the text (ESC [?25l, ESC [?25h),
# and the terminal adds a CR before each LF. The exit status comes out on
# the terminal too, where script's own failure cannot print it.
if ! command -v script >/dev/null; then
  fail "script (util-linux) is not installed, so the console is not tested"
elif ! pty=$(script -qec 'printf ready' /dev/null < /dev/null 2>&1) || [ "$pty" != ready ]; then
  # A devpts mount always holds ptmx.
  [ -e /dev/pts/ptmx ] || pty="no devpts is mounted at /dev/pts; $pty"
  skip_part "in a console: script cannot make a pseudo-terminal ($pty)"
else
  script -qec "wine '$command' 'missing-日本-é.bin' out.rec; echo \"exit status \$?\"" /dev/null < /dev/null \
    > "$work/console.raw" 2>&1 || fail "in a console: script failed with status $?: $(head -c 300 "$work/console.raw")"
  printf 'missing-日本-é.bin: %s\r\r\nexit status 1\r\n' "$file_not_found" > "$work/console.want"
  sed 's/\x1b\[?25[lh]//g' "$work/console.raw" > "$work/console.text"
  cmp -s "$work/console.text" "$work/console.want" || fail "in a console: said $(od -c "$work/console.raw")"
  # Redirected while a console is attached, a message is in the console's
  # output code page, which chcp sets: UTF-8 under 65001, and under 850 Ø
  # as 850 has it, which the OEM code page here (437) lacks.
  cp "$command" "$work/console-cp.exe"
  script -qec "wine cmd /c 'chcp 65001 >nul & console-cp.exe missing-日本-é-Ø.bin x 2> cp65001.err & chcp 850 >nul & console-cp.exe missing-日本-é-Ø.bin x 2> cp850.err'" \
    /dev/null < /dev/null > /dev/null 2>&1 || true
  printf 'missing-日本-é-Ø.bin: %s\r\n' "$file_not_found" > "$work/cp65001.want"
  as_shown cp850 < "$work/cp65001.want" > "$work/cp850.want"
  for code_page in 65001 850; do
    cmp -s "$work/cp$code_page.err" "$work/cp$code_page.want" ||
      fail "redirected with a console under code page $code_page: said $(od -c "$work/cp$code_page.err" 2>&1 | head -n 4)"
  done
  # A line longer than a message can hold is cut, never dropped, in a
  # console as in a file: a name of 17000 DEL characters is 68000 characters
  # escaped, past the room for two of the longest paths and the words
  # between (2 x 32768 + 64 characters), and the line is cut right there,
  # its line end after it. The console wraps the line at its width; without
  # those line ends, it shows the line that a file gets, then the status.
  script -qec "wine '$command' '$long_name' out.rec; echo \"exit status \$?\"" /dev/null < /dev/null \
    > "$work/console.raw" 2>&1 || fail "in a console, a line too long: script failed with status $?"
  sed 's/\x1b\[?25[lh]//g' "$work/console.raw" | tr -d '\r\n' > "$work/console.text"
  shown=$(($(wc -c < "$work/console.text") - 13))
  tail -c 13 "$work/console.text" > "$work/console.status"
  head -c $shown "$work/console.text" > "$work/console.line"
  [ $shown -eq $longest_line ] && [ "$(cat "$work/console.status")" = "exit status 1" ] &&
    cmp -s "$work/console.line" "$work/long.want" ||
    fail "in a console, a line too long: showed $shown characters: $(head -c 200 "$work/console.text")..."
fi

finish "under wine"
