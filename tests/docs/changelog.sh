#!/bin/sh
# cmake/debian/changelog.sh fails on a heading whose date is missing or
# not a date, and writes no changelog, rather than one with empty dates.
#   changelog.sh SOURCE_DIR
set -eu
maker=$1/cmake/debian/changelog.sh
work=$(mktemp -d)
trap 'rm -rf "$work" || true' EXIT
failures=0
fail() { echo "FAILED: $1"; failures=$((failures + 1)); }

printf '## 1.0.0 (2024-02-29)\n\n- A change.\n' > "$work/good.md"
sh "$maker" "$work/good.md" "Someone <someone@example.org>" "$work/good.gz" || fail "a good date: exit status $?"
[ "$(gzip -dc "$work/good.gz" 2>/dev/null | tail -n 1)" = " -- Someone <someone@example.org>  Thu, 29 Feb 2024 00:00:00 +0000" ] ||
  fail "a good date: $(gzip -dc "$work/good.gz" 2>&1)"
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
## 1.0.0
## 1.0.0 (yesterday)
HEADINGS
[ $failures -eq 0 ] || exit 1
echo "changelog.sh dates every entry, and fails on a heading without a date"
