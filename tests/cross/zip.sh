#!/bin/sh
# The package for Windows users: bin2rec-VERSION-win32.zip (or -win64)
# holds the .exe, the README, the licence and the rendered manual page,
# and the .exe asks Windows for ASLR and DEP (high-entropy ASLR on 64 bits).
#   zip.sh TARGET BUILD_DIR
set -eu
target=$1 build=$2
case $target in
i686-*) bits=32 protections="DYNAMIC_BASE NX_COMPAT" ;;
*) bits=64 protections="DYNAMIC_BASE NX_COMPAT HIGH_ENTROPY_VA" ;;
esac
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
command -v "$target-objdump" >/dev/null || { echo "SKIPPED: $target-objdump is not installed"; exit 77; }
python3 -m zipfile -e "$zip" "$work/unpacked"
# The names that objdump lists under DllCharacteristics.
"$target-objdump" -p "$work/unpacked/$(basename "$zip" .zip)/bin2rec.exe" |
  sed -n '/^DllCharacteristics/,/^[^\t]/s/^\t*\([A-Z_]*\)$/\1/p' > "$work/characteristics"
for protection in $protections; do
  grep -qx "$protection" "$work/characteristics" ||
    { echo "FAILED: bin2rec.exe lacks $protection; it has: $(tr '\n' ' ' < "$work/characteristics")"; failed=1; }
done
[ $failed -eq 0 ] || exit 1
echo "$(basename "$zip") holds the command, the README, the licence and the manual page; bin2rec.exe has $protections"
