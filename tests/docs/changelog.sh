#!/bin/sh
# cmake/debian/changelog.sh fails on a heading whose date is missing or
# not a date, and writes no changelog, rather than one with empty dates;
# it dates each entry without a date command.
#   changelog.sh SOURCE_DIR
set -eu
maker=$1/cmake/debian/changelog.sh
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
  printf '## 1.0.0 (%s)\n\n- A change.\n' "$day" > "$work/good.md"
  PATH="$work/bin:$PATH" sh "$maker" "$work/good.md" "Someone <someone@example.org>" "$work/good.gz" ||
    fail "$day: exit status $?"
  [ "$(gzip -dc "$work/good.gz" 2>/dev/null | tail -n 1)" = " -- Someone <someone@example.org>  $written" ] ||
    fail "$day: $(gzip -dc "$work/good.gz" 2>&1)"
done <<DAYS
2024-02-29 Thu, 29 Feb 2024 00:00:00 +0000
2000-02-29 Tue, 29 Feb 2000 00:00:00 +0000
1999-12-31 Fri, 31 Dec 1999 00:00:00 +0000
2023-01-01 Sun, 01 Jan 2023 00:00:00 +0000
2026-03-01 Sun, 01 Mar 2026 00:00:00 +0000
2026-10-05 Mon, 05 Oct 2026 00:00:00 +0000
DAYS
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
echo "changelog.sh dates every entry, and fails on a heading without a date"
