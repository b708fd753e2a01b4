# Sourced by run.sh: the cases under wine that both commands share, run
# with run.sh's helpers (run, expect, fail, listing) on the command that run
# runs now, in run.sh's scratch folder, which is the current folder.

# system_texts: the system's own texts for the Windows errors that the
# cases meet, in the current locale's language, as FormatMessageW gives
# them to the holder ($holder), in one start of wine, lines ending in CR LF. Wine has none for a
# folder (ERROR_DIRECTORY_NOT_SUPPORTED), where ERROR_DIRECTORY's stands in,
# in the system's words too, never the runtime's English.
system_texts() {
  wine "$holder" text 2 3 5 32 33 123 > "$work/texts" || fail "the system lacks one of the texts: $(cat "$work/texts")"
  { read -r file_not_found; read -r path_not_found; read -r access_denied; read -r in_use; read -r locked
    read -r invalid_name; } <<TEXTS
$(tr -d '\r' < "$work/texts")
TEXTS
  is_folder=$(wine "$holder" text 336) || is_folder=$(wine "$holder" text 267) ||
    fail "the system has no text for a folder"
  is_folder=$(printf '%s' "$is_folder" | tr -d '\r')
}

# as_shown [CODE_PAGE]: standard input, UTF-8, in the code page that a
# redirected message is written in: by default the OEM code page, as no
# console is attached, which is 932 in the Japanese locale and 437 in the
# others. A character outside it is <U+XXXX>, its code point in hex.
as_shown() {
  case ${1:-$LC_ALL} in cp*) code_page=$1 ;; ja_JP*) code_page=cp932 ;; *) code_page=cp437 ;; esac
  python3 -c '
import codecs, sys
codecs.register_error("code_point", lambda e: ("".join("<U+%04X>" % ord(c) for c in e.object[e.start:e.end]), e.end))
sys.stdout.buffer.write(sys.stdin.buffer.read().decode("utf-8").encode(sys.argv[1], "code_point"))' $code_page
}

# A Unix path in $work as Windows names it: wine's drive Z: is the root.
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

# Files that another program holds open, for both commands. The refusals
# read as the system says it, in the prefix's language: wine's own text,
# asked of the system by the holder, not Windows' wording.
holder=$work/file_holder.exe
cp "$build/tests/cross/file_holder.exe" "$holder"
in_use=$(wine "$holder" text 32) || fail "the system has no text for a sharing violation"
# hold PATH ACCESS SHARING: the holder opens PATH (r or w) letting others
# share it as SHARING says (none, r or rw), and keeps it open until release.
hold() {
  rm -f "$work/held" "$work/release"
  wine "$holder" hold "$1" "$2" "$3" "$work/held" "$work/release" > "$work/holder.out" &
  holder_pid=$!
  waited=0
  while [ ! -e "$work/held" ] && kill -0 $holder_pid 2>/dev/null && [ $waited -lt 1200 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  [ -e "$work/held" ] || fail "the holder could not open $1: error $(cat "$work/holder.out")"
}
release() {
  : > "$work/release"
  wait $holder_pid || fail "the holder failed: error $(cat "$work/holder.out")"
}
# served FILE OUTPUT: the command reads FILE from a named pipe whose server
# ends as Microsoft's sample does: it flushes, disconnects and closes. One
# wine start: the server starts the command, and exits with its status.
pipes_served=0
served() {
  pipes_served=$((pipes_served + 1))
  # The two Windows targets share a prefix, and so its pipe names.
  pipe="\\\\.\\pipe\\bin2rec-tests-$$-$pipes_served"
  wine "$work/pipe_server.exe" "$pipe" "$1" "\"$(windows_path "$command")\" $pipe \"$(windows_path "$2")\""
}

# prints FILE ARGUMENTS...: the command succeeds, quietly on standard
# error, and its standard output is kept in FILE.
prints() {
  out=$1
  shift
  set +e
  run "$@" > "$out" 2> "$work/prints.err"
  status=$?
  set -e
  [ "$status" -eq 0 ] && [ ! -s "$work/prints.err" ] ||
    fail "$(basename "$command") $*: exit status $status, said '$(cat "$work/prints.err")'"
}

# help_cases NAME LINE...: --help and /? alone print the LINEs (the usage
# line, the paragraph and the exit statuses) and the full path of the
# manual in the program's folder, found at run time, on standard output; --version the name and version, the copyright and the
# licence. With a second argument --help and /? are paths. Lines end in
# CR LF, as console text does.
help_cases() {
  helped=$1
  shift
  printf '%s\r\n' "$@" "" "Its manual: $(windows_path "$(dirname "$command")")\\$helped.html" > "$work/help.want"
  for option in --help '/?'; do
    prints "$work/help.out" "$option"
    cmp -s "$work/help.out" "$work/help.want" || fail "$helped $option: printed '$(cat "$work/help.out")'"
  done
  prints "$work/version.out" --version
  printf '%s\r\n' "$helped $version" "$copyright" "MIT License" > "$work/version.want"
  cmp -s "$work/version.out" "$work/version.want" || fail "$helped --version: printed '$(cat "$work/version.out")'"
  expect "$helped --help x" 1 "--help: $file_not_found" run --help x
  expect "$helped /? x" 1 "/?: $file_not_found" run '/?' x
  [ ! -e x ] || fail "$helped --help x: x was created"
}

# folder_cases INPUT: a folder as either path, in each way of naming one,
# is told as a folder, and nothing is created or changed.
folder_cases() {
  mkdir -p "$work/folder"
  for folder in folder 'folder\' 'C:\' .; do
    expect "a folder $folder as the input" 1 "$folder: $is_folder" run "$folder" new.out
    [ ! -e new.out ] || fail "a folder $folder as the input: the output was created"
    expect "a folder $folder as the output" 1 "$folder: $is_folder" run "$1" "$folder"
  done
  [ -z "$(listing "$work/folder")" ] || fail "a folder as a path: found $(listing "$work/folder" | tr '\n' ' ')"
}

# escape_cases TAKES: each byte of a control, text-direction or invisible
# character in a path is shown as \x and two hex digits in the message; the
# rest of the name, backslashes, joiners and variation selectors included,
# stands as it is, and an empty name shows as "", as cmd quotes it. Each
# row: a name that Windows takes on a command line | the path in the
# message, both as printf's format | the system's text, as system_texts
# names it. Windows refuses a name with a C0 character as invalid. The
# characters just outside each range (U+00A0, U+202F, U+205F, U+2070) stand
# as they are. TAKES ends the message of a pattern that matches several
# files.
escape_cases() {
  while IFS='|' read -r name shown reason; do
    name=$(printf "$name.") && name=${name%.}
    shown=$(printf "$shown")
    eval "reason=\$$reason"
    expect "the name $shown" 1 "$shown: $reason" run "$name" out.escaped
  done <<'ROWS'
a\nb.rec|a\\x0ab.rec|invalid_name
a\tb\rc.rec|a\\x09b\\x0dc.rec|invalid_name
\033]0;title\007.rec|\\x1b]0;title\\x07.rec|invalid_name
z\033[1A\033[2K\r\033[8m.rec|z\\x1b[1A\\x1b[2K\\x0d\\x1b[8m.rec|invalid_name
\001\037.rec|\\x01\\x1f.rec|invalid_name
a\177b.rec|a\\x7fb.rec|file_not_found
c1-\302\200\302\233\302\237\302\240.rec|c1-\\xc2\\x80\\xc2\\x9b\\xc2\\x9f\302\240.rec|file_not_found
bidi-\342\200\252\342\200\256\342\200\257.rec|bidi-\\xe2\\x80\\xaa\\xe2\\x80\\xae\342\200\257.rec|file_not_found
isolates-\342\201\237\342\201\246\342\201\251\342\201\257\342\201\260.rec|isolates-\342\201\237\\xe2\\x81\\xa6\\xe2\\x81\\xa9\\xe2\\x81\\xaf\342\201\260.rec|file_not_found
da\302\255t\343\205\244a.rec|da\\xc2\\xadt\\xe3\\x85\\xa4a.rec|file_not_found
joiners-\331\205\333\214\342\200\214\330\256-\360\237\221\251\342\200\215\360\237\222\273-\342\235\244\357\270\217.rec|joiners-\331\205\333\214\342\200\214\330\256-\360\237\221\251\342\200\215\360\237\222\273-\342\235\244\357\270\217.rec|file_not_found
|""|path_not_found
C:\\no\\such\\file.rec|C:\\no\\such\\file.rec|path_not_found
日本語-é-😀.rec|日本語-é-😀.rec|file_not_found
ROWS
  [ ! -e out.escaped ] || fail "escaped names: the output was created"
  # The pattern messages: Windows takes .. before it looks the folders up,
  # so a folder name that exists nowhere can stand in a pattern that matches.
  mkdir -p "$work/matches"
  : > "$work/matches/a.x"
  : > "$work/matches/b.x"
  expect "a pattern with an ESC, matching two files" 1 "matches\\x1b/../matches/*.x: matches 2 files; $1" \
    run "$(printf 'matches\033/../matches/*.x')" out.escaped
  expect "a pattern with an ESC as the output" 1 "out\\x1b*.rec: a pattern cannot be the output" \
    run in "$(printf 'out\033*.rec')"
}

# refusal_cases USAGE TAKES INPUT CONVERTED: what both commands refuse on
# the command line, and the patterns that the start-up expands. INPUT is a
# file that the command turns into the bytes of CONVERTED; TAKES ends the
# message of a pattern that matches several files. Nothing refused creates
# or changes a file.
refusal_cases() {
  usage=$1 takes=$2 in=$3 converted=$4
  refusals=$work/refusals
  mkdir "$refusals"
  cp "$in" "$refusals/in.before"
  expect "no arguments" 1 "$usage" run
  expect "one argument" 1 "$usage" run "$in"
  expect "three arguments" 1 "$usage" run "$in" "$refusals/out" "$refusals/third"
  expect "a missing input" 1 "$refusals/missing: $file_not_found" run "$refusals/missing" "$refusals/out"
  expect "the same file" 1 "$in: same file as $in" run "$in" "$in"
  # "C:\data\ex\" reaches the command as C:\data\ex": the backslash keeps
  # the closing quote in the name, and no Windows name holds one.
  for quoted in "$in|$refusals/ex\"" "$refusals/ex\"|$refusals/out"; do
    expect "a backslash before a closing quote: $quoted" 1 \
      "$refusals/ex\": the name ends in \\\", which cmd reads as a quote: leave out the last \\" run "${quoted%%|*}" "${quoted#*|}"
  done
  ln "$in" "$refusals/link"
  expect "the same file through a hard link" 1 "$refusals/link: same file as $in" run "$in" "$refusals/link"
  rm "$refusals/link"
  cmp -s "$in" "$refusals/in.before" || fail "the same file: the input changed"
  [ "$(listing "$refusals")" = in.before ] || fail "refused: found $(listing "$refusals" | tr '\n' ' ')"

  # One typed pattern that matches two files is refused as such, whether
  # the matches would fill both places or one and the next argument; a
  # pattern that matches one file is that file, and one that matches
  # nothing a missing file. A folder's * matches its one file alone, not .
  # and ..
  glob=$refusals/glob
  mkdir "$glob"
  cp "$in" "$glob/a.in"
  cp "$in" "$glob/b.in"
  several="$glob/*.in: matches 2 files; $takes"
  expect "a pattern matching two files, alone" 1 "$several" run "$glob/*.in"
  expect "a pattern matching two files, and an output" 1 "$several" run "$glob/*.in" "$glob/out"
  expect "a pattern matching two files, after an input" 1 "$several" run "$in" "$glob/*.in" "$glob/third"
  cmp -s "$glob/a.in" "$in" && cmp -s "$glob/b.in" "$in" || fail "a pattern: a match was overwritten"
  [ "$(listing "$glob" | tr '\n' ' ')" = "a.in b.in " ] || fail "a pattern: a file was created"
  rm "$glob/b.in"
  expect "a pattern matching one file" 0 "" run "$glob/*.in" "$glob/a.out"
  cmp -s "$glob/a.out" "$converted" || fail "a pattern matching one file: output differs"
  expect "an input pattern matching nothing" 1 "$glob/*.none: $file_not_found" run "$glob/*.none" "$glob/none.out"
  [ ! -e "$glob/none.out" ] || fail "an input pattern matching nothing: the output was created"
  mkdir "$refusals/one"
  cp "$in" "$refusals/one/only.in"
  expect "a pattern over a folder of one file" 0 "" run "$refusals/one/*" "$refusals/one.out"
  cmp -s "$refusals/one.out" "$converted" || fail "a pattern over a folder of one file: output differs"

  # A pattern never names the output, whatever it matches: no Windows name
  # holds * or ?, and the file it matched would be overwritten. It is
  # refused as the output before it is counted as a pattern of several.
  outputs=$refusals/outputs
  mkdir "$outputs"
  head -c 100 /dev/urandom > "$outputs/old.out"
  cp "$outputs/old.out" "$refusals/old.before"
  refused="a pattern cannot be the output"
  expect "an output pattern matching one file" 1 "$outputs/*.out: $refused" run "$in" "$outputs/*.out"
  expect "an output pattern with ?" 1 "$outputs/ol?.out: $refused" run "$in" "$outputs/ol?.out"
  expect "an output pattern matching nothing" 1 "$outputs/*.none: $refused" run "$in" "$outputs/*.none"
  cp "$outputs/old.out" "$outputs/old2.out"
  expect "an output pattern matching two files" 1 "$outputs/*.out: $refused" run "$in" "$outputs/*.out"
  cmp -s "$outputs/old.out" "$refusals/old.before" && cmp -s "$outputs/old2.out" "$refusals/old.before" ||
    fail "an output pattern: a match was overwritten"
  [ "$(listing "$outputs" | tr '\n' ' ')" = "old.out old2.out " ] || fail "an output pattern: found $(listing "$outputs" | tr '\n' ' ')"
}
