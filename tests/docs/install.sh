#!/bin/sh
# Installs to a scratch prefix and runs the installed command; builds the
# .deb and runs the command it carries. usage: install.sh BUILD_DIR
set -eu
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
[ -f "$work/prefix/share/man/man1/bin2rec.1" ] || { echo "no manual page installed"; exit 1; }
head -c 25000 /dev/urandom > "$work/in"
"$work/prefix/bin/bin2rec" "$work/in" "$work/out"
[ "$(wc -c < "$work/out")" -eq 30752 ] || { echo "the installed command wrote the wrong size"; exit 1; }

command -v dpkg-deb >/dev/null || { echo "SKIPPED: dpkg-deb is not installed"; exit 77; }
(cd "$build" && cpack -G DEB -B "$work/package" >/dev/null)
deb=$(ls "$work"/package/*.deb)
dpkg-deb -c "$deb" | grep -q './usr/bin/bin2rec$' || { echo "the package lacks usr/bin/bin2rec"; exit 1; }
dpkg-deb -c "$deb" | grep -q './usr/share/man/man1/bin2rec.1' || { echo "the package lacks the manual page"; exit 1; }
dpkg-deb -x "$deb" "$work/unpacked"
"$work/unpacked/usr/bin/bin2rec" "$work/in" "$work/out2"
cmp "$work/out" "$work/out2"
echo "installed and packaged commands work"
