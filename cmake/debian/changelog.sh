#!/bin/sh
# Writes NEWS.md as a Debian changelog, or with -r as the %changelog of
# an RPM spec file:
#   changelog.sh [-r] NEWS.md MAINTAINER OUTPUT
# Each "## VERSION (YYYY-MM-DD)" section becomes one entry, and its "- "
# items become the entry's items ("  * " for Debian, "- " for rpm). An
# OUTPUT named *.gz is gzipped, with gzip -n to keep it the same from
# build to build.
set -eu
format=debian
if [ "$1" = -r ]; then
  format=rpm
  shift
fi
news=$1 maintainer=$2 output=$3
# The changelog is written only once awk has succeeded.
changelog=$(awk -v maintainer="$maintainer" -v format="$format" '
  # written("YYYY-MM-DD"): that day as the format writes it, Debian at
  # midnight UTC, "Thu, 29 Feb 2024 00:00:00 +0000", rpm "Thu Feb 29 2024";
  # or "" for no such day. Computed here, as no date command reads a given
  # date the same way everywhere.
  function written(day,   y, m, d, length_of, z, weekday, weekday_name, month_name) {
    y = substr(day, 1, 4) + 0; m = substr(day, 6, 2) + 0; d = substr(day, 9, 2) + 0
    split("31 28 31 30 31 30 31 31 30 31 30 31", length_of, " ")
    if (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) length_of[2] = 29
    if (m < 1 || m > 12 || d < 1 || d > length_of[m]) return ""
    # The weekday, by the method of Sakamoto, counting from Sunday.
    split("0 3 2 5 0 3 5 1 4 6 2 4", z, " ")
    if (m < 3) y--
    weekday = (y + int(y / 4) - int(y / 100) + int(y / 400) + z[m] + d) % 7
    if (m < 3) y++
    weekday_name = substr("SunMonTueWedThuFriSat", weekday * 3 + 1, 3)
    month_name = substr("JanFebMarAprMayJunJulAugSepOctNovDec", m * 3 - 2, 3)
    if (format == "rpm") return sprintf("%s %s %02d %04d", weekday_name, month_name, d, y)
    return sprintf("%s, %02d %s %04d 00:00:00 +0000", weekday_name, d, month_name, y)
  }
  function close_entry() { if (version != "" && format == "debian") printf "\n -- %s  %s\n", maintainer, date }
  function fail(message) { print "changelog.sh: " FILENAME ":" FNR ": " message > "/dev/stderr"; failed = 1; exit 1 }
  /^## / {
    close_entry()
    if (entries++) print ""
    version = $2
    day = $3; gsub(/[()]/, "", day)
    if (day !~ /^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$/) fail("no date as (YYYY-MM-DD): " $0)
    date = written(day)
    if (date == "") fail("not a date: " day)
    # Each version was released as the first build of its RPM.
    if (format == "rpm") printf "* %s %s - %s-1\n", date, maintainer, version
    else printf "bin2rec (%s) unstable; urgency=medium\n\n", version
    next
  }
  version == "" { next }
  # rpmbuild expands macros in its changelog: a % stays one as %%.
  format == "rpm" && (/^- / || /^  [^ ]/) { gsub(/%/, "%%"); print; next }
  /^- / { sub(/^- /, "  * "); print; next }
  /^  [^ ]/ { sub(/^  /, "    "); print; next }
  END { if (!failed) close_entry() }
' "$news")
case $output in
*.gz) printf '%s\n' "$changelog" | gzip -9n > "$output" ;;
*) printf '%s\n' "$changelog" > "$output" ;;
esac
