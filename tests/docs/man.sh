#!/bin/sh
# The manual page passes mandoc's lint, renders with man without a warning,
# and its rendered text holds each example message and fixed text whole
# (a word that mdoc takes for a macro would vanish from it).
# usage: man.sh PAGE
set -eu
page=$1
for tool in mandoc man; do
  command -v $tool >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
mandoc -Tlint -Wwarning "$page"
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "man warns: $warnings"; exit 1; }
# One line of text, so that a phrase broken across lines still matches.
text=$(MANWIDTH=200 mandoc -Tutf8 -O width=200 "$page" | col -b | tr -s ' \n' '  ')
failed=0
for phrase in 'bin2rec input output' 'data.bin: No such file or directory' '/dev/full: No space left on device' \
  'usage: bin2rec INPUT OUTPUT' 'output: same file as input' 'output: locked by another process' \
  'bin2rec in.dat out.rec.tmp && mv out.rec.tmp out.rec' '/usr/share/doc/bin2rec/README.md from the Debian package' \
  '/usr/local/share/doc/bin2rec/README.md from a build installed with the default prefix'; do
  case $text in
  *"$phrase"*) ;;
  *) echo "FAILED: the rendered page lacks '$phrase'"; failed=1 ;;
  esac
done
[ $failed -eq 0 ] || exit 1
echo "the manual page is clean and says what it should"
