#!/bin/sh
# Each command's Linux and Windows manual pages, made from its one source
# doc/COMMAND.1.in by cmake/manual.cmake: they pass mandoc's lint and
# render with man without a warning; the rendered text holds each example
# message and fixed text whole (a word that mdoc takes for a macro would
# vanish from it) and speaks of its own platform alone; the Linux page reads
# right in the C locale, with the package and its version in the footer and
# "General Commands Manual" in the header, as the Windows page's too. The build's Linux pages are the ones made here.
# usage: man.sh CMAKE SOURCE_DIR BUILD_DIR
set -eu
cmake=$1 source=$2 build=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../damage_messages.sh"
for tool in mandoc man col; do
  command -v $tool >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
version=${BIN2REC_VERSION:?the version comes from the ctest environment}
work=$(mktemp -d)
trap 'rm -rf "$work" || true' EXIT
failed=0
fail() { echo "FAILED: $1"; failed=1; }

# The phrases of each page, one a line; those of .all hold on each platform.
phrases() {
  case $1 in
  bin2rec.all)
    printf '%s\n' 'bin2rec [--big-endian] [--record-marker=4|8] [--record-length=N] [--no-end-record] [--] input output' \
      'usage: bin2rec [OPTION]... INPUT OUTPUT' 'output: same file as input' \
      'bin2rec: --record-length=0: not a record length from 1 to 9223372036854775807' \
      'bin2rec --big-endian --record-length=800 forcing.bin forcing.rec' ;;
  bin2rec.posix)
    printf '%s\n' 'data.bin: No such file or directory' 'bin2rec --help for help' '/dev/full: No space left on device' 'output: locked by another process' \
      'bin2rec in.dat out.rec.tmp && mv out.rec.tmp out.rec' 'pv big.dat | bin2rec /dev/stdin big.rec' \
      '/usr/share/doc/bin2rec/README.md from the Debian package' \
      '/usr/local/share/doc/bin2rec/README.md from a build installed with the default prefix' ;;
  bin2rec.windows)
    printf '%s\n' 'data.bin: The system cannot find the file specified.' 'bin2rec /? for help' \
      'out.rec: Access is denied.' 'out.rec: There is not enough space on the disk.' \
      'nothing is framed or written: the input is still read to its end' 'if not errorlevel 1 move /y out.rec.tmp out.rec' \
      '*.bin: matches 2 files; bin2rec takes one INPUT and one OUTPUT' 'output: a pattern cannot be the output' \
      'for %f in (*.bin) do bin2rec "%f" "%~nf.rec"' 'Get-ChildItem *.bin | ForEach-Object {' ;;
  rec2bin.all)
    printf '%s\n' 'rec2bin [--list] [--] records output' 'usage: rec2bin [OPTION]... RECORDS OUTPUT' 'rec2bin samples.rec samples.back' \
      'rec2bin: --list=yes: takes no value' \
      'output: same file as records' \
      "data.rec: record 3 at byte 30744: $(leading_marker "90 01 00 00" 400)" \
      "data.rec: record 3 at byte 30744: $(closing_marker "00 28 00 01")" \
      "data.rec: record 3 at byte 30744: $(ends_inside_leading_marker 2)" \
      "data.rec: record 3 at byte 30744: $(ends_inside_record 5000)" \
      "data.rec: record 3 at byte 30744: $(ends_inside_end_record 6)" \
      "data.rec: record 3 at byte 30744: $no_end_record" \
      "data.rec: record 3 at byte 30744: $(end_closing_marker "00 00 00 01")" \
      "data.rec: record 4 at byte 30752: $bytes_after_end_record" \
      "data.rec: $(other_layout "3 records of 800 bytes and 1 empty record" "big-endian 4-byte")" \
      "data.rec: $(other_layout "1 record of 2147493888 bytes" "little-endian 4-byte")" \
      "data.rec: record 2 at byte 1616: $(closing_marker "00 00 03 21" "00 00 03 20")$(in_layout "big-endian 4-byte")" \
      "data.rec: record 1 at byte 808: the file ends after part 2, whose leading marker says that more parts follow$(in_layout "little-endian 4-byte")" ;;
  rec2bin.posix)
    printf '%s\n' 'data.rec: No such file or directory' 'rec2bin --help for help' 'rec2bin samples.rec /dev/null' 'output: locked by another process' \
      'rec2bin data.rec data.bin.tmp && mv data.bin.tmp data.bin' '3) echo "data.rec has no end record" ;;' \
      'cat model.rec end.rec > whole.rec' 'rec2bin --list model.rec /dev/stdout' ;;
  rec2bin.windows)
    printf '%s\n' 'data.rec: The system cannot find the file specified.' 'rec2bin /? for help' \
      'out.bin: Access is denied.' 'rec2bin samples.rec NUL' '*.rec: matches 2 files; rec2bin takes one RECORDS and one OUTPUT' \
      'if not errorlevel 1 move /y data.bin.tmp data.bin' 'if %errorlevel% equ 3 echo data.rec has no end record' \
      'copy /b model.rec + end.rec whole.rec' 'rec2bin --list model.rec CON' ;;
  esac
}

for command in bin2rec rec2bin; do
  [ -f "$source/doc/$command.1.in" ] || { fail "there is no doc/$command.1.in"; continue; }
  for platform in posix windows; do
    page=$work/$command.$platform.1
    "$cmake" -DSOURCE="$source/doc/$command.1.in" -DPLATFORM=$platform -DVERSION="$version" -DOUTPUT="$page" \
      -P "$source/cmake/manual.cmake"
    mandoc -Tlint -Wwarning "$page" || fail "mandoc -Tlint warns about the $platform page of $command"
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man warns about the $platform page of $command: $warnings"
    MANWIDTH=200 mandoc -Tutf8 -O width=200 "$page" | LC_ALL=C.UTF-8 col -b > "$page.txt"
    flat=$(tr -s ' \n' '  ' < "$page.txt")
    { phrases $command.all; phrases $command.$platform; } > "$work/phrases"
    while IFS= read -r phrase; do
      case $flat in
      *"$phrase"*) ;;
      *) fail "the rendered $platform page of $command lacks '$phrase'" ;;
      esac
    done < "$work/phrases"
    sh "$here/manual_words.sh" $platform $command "$page.txt" || failed=1
  done

  # The C locale of a minimal system: every character has to read right in
  # ASCII, where mandoc and groff draw others from pieces ("x" for a
  # multiplication sign, "|~" for a ceiling). Only quotes and the dash of
  # the NAME line may differ from ASCII in UTF-8.
  page=$work/$command.posix.1
  odd=$(mandoc -Tutf8 "$page" | LC_ALL=C.UTF-8 col -bx | sed "s/‘/'/g; s/’/'/g; s/“/\"/g; s/”/\"/g; s/–/-/g" | LC_ALL=C grep -n '[^ -~]' | head -3) || true
  [ -z "$odd" ] || fail "the Linux page of $command has characters without an ASCII form: $odd"
  LC_ALL=C MANWIDTH=80 man -l "$page" 2>/dev/null | col -bx | grep . > "$work/c-locale"
  # Neither "BSD" nor "Local Manual" in the header: the volume of every system.
  title=$(echo $command | tr a-z A-Z)"(1)"
  [ "$(head -n 1 "$work/c-locale" | tr -s ' ')" = "$title General Commands Manual $title" ] ||
    fail "the header of $command's page reads: $(head -n 1 "$work/c-locale")"
  tail -n 1 "$work/c-locale" | grep -q "^bin2rec $version " ||
    fail "the footer of $command's page reads: $(tail -n 1 "$work/c-locale")"
  # The Windows page, shown as a help page, names no Unix system in its
  # header either.
  header=$(mandoc -Tutf8 "$work/$command.windows.1" | head -n 1 | tr -s ' ')
  [ "$header" = "$title General Commands Manual $title" ] || fail "the header of $command's Windows page reads: $header"
  # What the build installs is this page.
  if [ -f "$build/$command.1" ]; then
    cmp -s "$build/$command.1" "$page" || fail "$build/$command.1 is not the Linux page made from its source"
  fi
done
[ $failed -eq 0 ] || exit 1
echo "both commands' Linux and Windows pages are clean, say what they should and read right in the C locale"
