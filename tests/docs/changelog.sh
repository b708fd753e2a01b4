#!/bin/sh
# cmake/debian/changelog.sh fails on a heading whose date is missing or
# not a date, and writes no changelog, rather than one with empty dates;
# it dates each entry without a date command, as Debian and as rpm write
# dates. The Debian source package's changelog is the one it makes of
# NEWS.md, and its copyright file the one that the build installs.
#   changelog.sh SOURCE_DIR
set -eu
source=$1
maker=$source/cmake/debian/changelog.sh
work=$(mktemp -d)
trap 'rm -rf "$work" || true' EXIT
failures=0
fail() { echo "FAILED: $1"; failures=$((failures + 1)); }

# The date is computed with no date command: one first on PATH that knows
# no -d and no -R, as on macOS and the BSDs, must not matter.
mkdir "$work/bin"
printf '#!/bin/sh\necho "date: illegal option" >&2\nexit 1\n' > "$work/bin/date"
chmod +x "$work/bin/date"
# Each heading's date as Debian writes it, weekdays from a calendar.
while read -r day written; do
  printf '## 1.0.0 (%s)\n\n- A change, 100%% of it.\n' "$day" > "$work/good.md"
  PATH="$work/bin:$PATH" sh "$maker" "$work/good.md" "Someone <someone@example.org>" "$work/good.gz" ||
    fail "$day: exit status $?"
  [ "$(gzip -dc "$work/good.gz" 2>/dev/null | tail -n 1)" = " -- Someone <someone@example.org>  $written" ] ||
    fail "$day: $(gzip -dc "$work/good.gz" 2>&1)"
  # rpm's entry: its day without the time, the release -1, and a % that
  # rpmbuild's macros leave as one.
  rpm_day=$(echo "$written" | awk '{ sub(/,/, "", $1); print $1, $3, $2, $4 }')
  PATH="$work/bin:$PATH" sh "$maker" -r "$work/good.md" "Someone <someone@example.org>" "$work/good.rpm" ||
    fail "$day, for rpm: exit status $?"
  [ "$(cat "$work/good.rpm")" = "* $rpm_day Someone <someone@example.org> - 1.0.0-1
- A change, 100%% of it." ] || fail "$day, for rpm: $(cat "$work/good.rpm")"
done <<DAYS
2024-02-29 Thu, 29 Feb 2024 00:00:00 +0000
2000-02-29 Tue, 29 Feb 2000 00:00:00 +0000
1999-12-31 Fri, 31 Dec 1999 00:00:00 +0000
2023-01-01 Sun, 01 Jan 2023 00:00:00 +0000
2026-03-01 Sun, 01 Mar 2026 00:00:00 +0000
2026-10-05 Mon, 05 Oct 2026 00:00:00 +0000
DAYS

# debian/ holds what the build makes and installs, so that the source
# package's .deb says what the others say.
maintainer=$(sed -n 's/^Maintainer: //p' "$source/debian/control")
sh "$maker" "$source/NEWS.md" "$maintainer" "$work/changelog" || fail "NEWS.md: exit status $?"
cmp -s "$work/changelog" "$source/debian/changelog" ||
  fail "debian/changelog is not NEWS.md's; make it with: sh cmake/debian/changelog.sh NEWS.md '$maintainer' debian/changelog"
cmp -s "$source/debian/copyright" "$source/cmake/debian/copyright" ||
  fail "debian/copyright differs from cmake/debian/copyright"
while read -r heading; do
  printf '%s\n\n- A change.\n' "$heading" > "$work/bad.md"
  rm -f "$work/bad.gz"
  if sh "$maker" "$work/bad.md" "Someone <someone@example.org>" "$work/bad.gz" 2>/dev/null; then
    fail "'$heading' gave a changelog: $(gzip -dc "$work/bad.gz" 2>&1)"
  fi
  [ ! -e "$work/bad.gz" ] || fail "'$heading': a changelog was written"
done <<HEADINGS
## 1.0.0 (2024-13-45)
## 1.0.0 (2023-02-29)
## 1.0.0 (2100-02-29)
## 1.0.0 (2024-04-31)
## 1.0.0 (2024-00-10)
## 1.0.0
## 1.0.0 (yesterday)
HEADINGS
[ $failures -eq 0 ] || exit 1
echo "changelog.sh dates every entry for Debian and rpm, and fails on a heading without a date; debian/ has NEWS.md's changelog"
