#!/bin/sh
# The package for Windows users: bin2rec-VERSION-win32.zip (or -win64)
# holds the .exe, the README, the licence and the rendered manual page.
#   zip.sh TARGET BUILD_DIR
set -eu
target=$1 build=$2
case $target in i686-*) bits=32 ;; *) bits=64 ;; esac
[ -f "$build/bin2rec.exe" ] || { echo "SKIPPED: $build/bin2rec.exe was not built"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work" || true' EXIT
(cd "$build" && cpack -G ZIP -B "$work" >/dev/null)
zip=$(ls "$work"/bin2rec-*-win$bits.zip 2>/dev/null) || { echo "FAILED: no bin2rec-VERSION-win$bits.zip"; exit 1; }
python3 -m zipfile -l "$zip" > "$work/members"
failed=0
for member in bin2rec.exe README.md LICENSE bin2rec.html; do
  grep -q "^$(basename "$zip" .zip)/$member " "$work/members" || { echo "FAILED: the zip lacks $member"; failed=1; }
done
[ $failed -eq 0 ] || { cat "$work/members"; exit 1; }
echo "$(basename "$zip") holds the command, the README, the licence and the manual page"
