#!/bin/sh
# Writes NEWS.md as a gzipped Debian changelog:
#   changelog.sh NEWS.md MAINTAINER OUTPUT.gz
# Each "## VERSION (YYYY-MM-DD)" section becomes one entry and its "- "
# items become "  * " items; gzip -n keeps the file the same from build to build.
set -eu
news=$1 maintainer=$2 output=$3
# The changelog goes to gzip only once awk has succeeded.
changelog=$(awk -v maintainer="$maintainer" '
  # rfc2822("YYYY-MM-DD"): that day at midnight UTC as Debian writes it,
  # "Thu, 29 Feb 2024 00:00:00 +0000", or "" for no such day. Computed
  # here, as no date command reads a given date the same way everywhere.
  function rfc2822(day,   y, m, d, length_of, z, weekday) {
    y = substr(day, 1, 4) + 0; m = substr(day, 6, 2) + 0; d = substr(day, 9, 2) + 0
    split("31 28 31 30 31 30 31 31 30 31 30 31", length_of, " ")
    if (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) length_of[2] = 29
    if (m < 1 || m > 12 || d < 1 || d > length_of[m]) return ""
    # The weekday, by the method of Sakamoto, counting from Sunday.
    split("0 3 2 5 0 3 5 1 4 6 2 4", z, " ")
    if (m < 3) y--
    weekday = (y + int(y / 4) - int(y / 100) + int(y / 400) + z[m] + d) % 7
    if (m < 3) y++
    return sprintf("%s, %02d %s %04d 00:00:00 +0000", substr("SunMonTueWedThuFriSat", weekday * 3 + 1, 3), d,
                   substr("JanFebMarAprMayJunJulAugSepOctNovDec", m * 3 - 2, 3), y)
  }
  function close_entry() { if (version != "") printf "\n -- %s  %s\n", maintainer, date }
  function fail(message) { print "changelog.sh: " FILENAME ":" FNR ": " message > "/dev/stderr"; failed = 1; exit 1 }
  /^## / {
    close_entry()
    if (entries++) print ""
    version = $2
    day = $3; gsub(/[()]/, "", day)
    if (day !~ /^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$/) fail("no date as (YYYY-MM-DD): " $0)
    date = rfc2822(day)
    if (date == "") fail("not a date: " day)
    printf "bin2rec (%s) unstable; urgency=medium\n\n", version
    next
  }
  version == "" { next }
  /^- / { sub(/^- /, "  * "); print; next }
  /^  [^ ]/ { sub(/^  /, "    "); print; next }
  END { if (!failed) close_entry() }
' "$news")
printf '%s\n' "$changelog" | gzip -9n > "$output"
