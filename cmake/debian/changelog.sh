#!/bin/sh
# Writes NEWS.md as a gzipped Debian changelog:
#   changelog.sh NEWS.md MAINTAINER OUTPUT.gz
# Each "## VERSION (YYYY-MM-DD)" section becomes one entry and its "- "
# items become "  * " items; gzip -n keeps the file the same from build to build.
set -eu
news=$1 maintainer=$2 output=$3
# The changelog goes to gzip only once awk has succeeded.
changelog=$(awk -v maintainer="$maintainer" '
  function close_entry() { if (version != "") printf "\n -- %s  %s\n", maintainer, date }
  function fail(message) { print "changelog.sh: " FILENAME ":" FNR ": " message > "/dev/stderr"; failed = 1; exit 1 }
  /^## / {
    close_entry()
    if (entries++) print ""
    version = $2
    day = $3; gsub(/[()]/, "", day)
    if (day !~ /^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$/) fail("no date as (YYYY-MM-DD): " $0)
    command = "date -u -R -d " day
    if ((command | getline date) <= 0) fail("not a date: " day)
    close(command)
    printf "bin2rec (%s) unstable; urgency=medium\n\n", version
    next
  }
  version == "" { next }
  /^- / { sub(/^- /, "  * "); print; next }
  /^  [^ ]/ { sub(/^  /, "    "); print; next }
  END { if (!failed) close_entry() }
' "$news")
printf '%s\n' "$changelog" | gzip -9n > "$output"
