#!/bin/sh
# Installs to a scratch prefix and runs the installed command; builds the
# .deb, checks it with lintian and runs the command it carries. Both
# outputs are compared with the reference builder's.
# usage: install.sh BUILD_DIR REFERENCE_TOOL
set -eu
build=$1 reference=$2
work=$(mktemp -d)
trap 'rm -rf "$work" || true' EXIT
fail() { echo "FAILED: $1"; exit 1; }
cmake --install "$build" --prefix "$work/prefix" >/dev/null
for file in share/man/man1/bin2rec.1.gz share/doc/bin2rec/copyright share/doc/bin2rec/changelog.gz \
  share/doc/bin2rec/README.md; do
  [ -f "$work/prefix/$file" ] || fail "$file was not installed"
done
head -c 25000 /dev/urandom > "$work/in"
"$reference" "$work/in" "$work/expected"
"$work/prefix/bin/bin2rec" "$work/in" "$work/out"
cmp -s "$work/out" "$work/expected" || fail "the installed command wrote the wrong bytes"

for tool in dpkg-deb lintian; do
  command -v $tool >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
(cd "$build" && cpack -G DEB -B "$work/package" >/dev/null)
deb=$(ls "$work"/package/*.deb)
for file in usr/bin/bin2rec usr/share/man/man1/bin2rec.1.gz usr/share/doc/bin2rec/copyright \
  usr/share/doc/bin2rec/changelog.gz usr/share/doc/bin2rec/README.md; do
  dpkg-deb -c "$deb" | grep -q "\./$file\$" || fail "the package lacks $file"
done
# Debian's own checks: no error and no warning.
lintian --fail-on error,warning "$deb" > "$work/lintian" 2>&1 ||
  fail "lintian finds errors or warnings in the .deb: $(grep -v 'running with root privileges' "$work/lintian")"
dpkg-deb -x "$deb" "$work/unpacked"
"$work/unpacked/usr/bin/bin2rec" "$work/in" "$work/out2"
cmp -s "$work/out2" "$work/expected" || fail "the packaged command wrote the wrong bytes"
echo "installed and packaged commands work; lintian passes the .deb"
