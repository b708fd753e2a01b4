#!/bin/sh
# A rendered manual page speaks of its own platform: the Windows page has
# Windows' facts and none of the words that hold on Linux alone, and the
# Linux page none of Windows'. The SEE ALSO of each names the other command
# and where the README is.
#   manual_words.sh posix|windows COMMAND TEXT_FILE
# TEXT_FILE holds the page as plain text. Prints each fault, exits 1 on any.
set -eu
platform=$1 command=$2 text=$3
case $command in bin2rec) other=rec2bin ;; *) other=bin2rec ;; esac
# One line, so that a phrase broken across lines still matches.
flat=$(tr -s ' \n\t' '   ' < "$text")
failed=0
need() {
  for phrase in "$@"; do
    case $flat in
    *"$phrase"*) ;;
    *) echo "FAILED: the $platform page of $command lacks '$phrase'"; failed=1 ;;
    esac
  done
}
# Whole words: "pv" must not match inside another word.
refuse() {
  for word in "$@"; do
    ! printf '%s\n' "$flat" | grep -qwiF -- "$word" ||
      { echo "FAILED: the $platform page of $command says '$word'"; failed=1; }
  done
}
# SEE ALSO is the last section: what follows its heading is in it. The
# Windows help page calls it "See also".
see_also() {
  case $flat in
  *"SEE ALSO"*"$1"* | *"See also"*"$1"*) ;;
  *) echo "FAILED: the SEE ALSO of the $platform page of $command lacks '$1'"; failed=1 ;;
  esac
}
# Help, version, and the escaped form of a name in a message, on both;
# a message that cannot be written; what --help prints.
need --help --version "$command --help x" 'an empty path shows as' 'No program name comes before the path' \
  'is dropped, and the run ends with its status' 'its exit statuses'
# The size of a record file and a sparse input; records in parts and
# offsets past 4 GiB.
[ $command = rec2bin ] || need '10248 * N + 8 bytes' 'fully allocated output'
[ $command = bin2rec ] || need 'a negative leading marker says that the record goes on' 'right past 4 GiB on 32-bit builds'
# What rec2bin leaves when stopped, and its data read back to a new name.
[ $command = bin2rec ] || need 'may end inside a record' samples.back
case $platform in
windows)
  need '/?' "$command /? for help" "this page, by its full path in the program's folder" 255 'sees it, as it sees every failure' 'if %errorlevel% neq 0' '$LASTEXITCODE -ne 0' \
    'denying write sharing' 'being used by another process.' 'has locked a portion of the file.' \
    'a pattern cannot be the output' "matches 2 files; $command takes one" ' NUL' 'move /y' \
    'a\x0ab.rec: The filename, directory name, or volume label syntax is incorrect.' "the console's code page" \
    'the OEM code page' '<U+6E2C>' 'code page 65001' 'in the language of Windows' \
    'read and written in binary mode' 'pipes and devices are never the same file' 'an empty path shows as ‘""’'
  see_also "$other"
  see_also "$other.html"
  see_also README.txt
  refuse /dev/stdin /dev/null /dev/full pv SIGPIPE umask 'file-creation mask' /usr/share /usr/local flock \
    'locked by another process' FIFO mv 'wc -c' wine 'No such file or directory' 'Permission denied' \
    'Invalid argument' WriteFile WriteConsoleW U+200B U+2028 C0 C1 surrogate
  ;;
posix)
  need 'with how mandoc(1) reads it on a system without man(1)' 'the page beside the program' 255 'an flock(2) lock' 'locked by another process' 'file-creation mask' "$command --help for help" \
    'a\x0ab.rec: No such file or directory' 'caf\xc3\xa9.rec' 'the texts stay in English' \
    "an empty path shows as ‘''’" 'U+200C and U+200D and the variation selectors stand' 'every message is valid UTF-8' \
    'A backslash shows as ‘\\’, so that a name' \
    'a standard error that another program left non-blocking is waited for' \
    'takes descriptor 0, 1 or 2' 'NFS client' 'flock -s' F_SETPIPE_SZ /proc/sys/fs/pipe-user-pages-soft \
    'Regular files use none of it' '/dev/stdout is opened anew'
  see_also "$other(1)"
  see_also /usr/share/doc/bin2rec/README.md
  refuse ERRORLEVEL 'write sharing' pattern .exe README.txt 'move /y' NUL PowerShell
  ;;
*) echo "usage: manual_words.sh posix|windows COMMAND TEXT_FILE" >&2; exit 2 ;;
esac
exit $failed
