#!/bin/sh
# The manual page passes mandoc's lint and renders with man, without a
# warning. usage: man.sh PAGE
set -eu
page=$1
for tool in mandoc man; do
  command -v $tool >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
mandoc -Tlint -Wwarning "$page"
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "man warns: $warnings"; exit 1; }
MANWIDTH=80 man -l "$page" | grep -q 'bin2rec input output'
echo "the manual page is clean"
