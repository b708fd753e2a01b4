#!/bin/sh
# Writes NEWS.md as a gzipped Debian changelog:
#   changelog.sh NEWS.md MAINTAINER OUTPUT.gz
# Each "## VERSION (YYYY-MM-DD)" section becomes one entry and its "- "
# items become "  * " items; gzip -n keeps the file the same from build to build.
set -eu
news=$1 maintainer=$2 output=$3
awk -v maintainer="$maintainer" '
  function close_entry() { if (version != "") printf "\n -- %s  %s\n", maintainer, date }
  /^## / {
    close_entry()
    if (entries++) print ""
    version = $2
    day = $3; gsub(/[()]/, "", day)
    command = "date -u -R -d " day; command | getline date; close(command)
    printf "bin2rec (%s) unstable; urgency=medium\n\n", version
    next
  }
  version == "" { next }
  /^- / { sub(/^- /, "  * "); print; next }
  /^  [^ ]/ { sub(/^  /, "    "); print; next }
  END { close_entry() }
' "$news" | gzip -9n > "$output"
