#!/bin/sh
# The Debian source package: dpkg-buildpackage -us -uc, with the
# distribution's own flags, builds it from the tracked files of the
# checkout and runs the host's tests as it builds; lintian finds nothing
# to say of the source, the .deb and its dbgsym; the .deb is hardened and
# Multi-Arch: foreign and holds the commands, their pages and its own
# changelog and copyright; the autopkgtest cases run on its commands; and
# a build for Windows works under the flags that the package build exports.
#   debian.sh SOURCE_DIR
set -eu
source=$1
for tool in git dpkg-buildpackage dh cmake g++ lintian hardening-check; do
  command -v $tool >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
# All that dpkg-buildpackage checks: debian/control's fields and
# build-essential.
unmet=$(cd "$source" && dpkg-checkbuilddeps 2>&1) ||
  { echo "SKIPPED: the build dependencies are not all installed: $unmet"; exit 77; }
# A folder inside another checkout is not one of its own.
[ "$(git -C "$source" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$source" && pwd -P)" ] ||
  { echo "SKIPPED: $source is not a git checkout"; exit 77; }
version=${BIN2REC_VERSION:?the version comes from the ctest environment}
work=$(mktemp -d)
trap 'rm -rf "$work" || true' EXIT
failures=0
fail() { echo "FAILED: $1"; failures=$((failures + 1)); }

tree=$work/bin2rec-$version
mkdir "$tree"
(cd "$source" && git ls-files -z | tar --null -T - -cf -) | tar -xf - -C "$tree"
# Its own SOURCE_DATE_EPOCH comes from debian/changelog, and its tests
# run as many at once as the build's jobs.
(cd "$tree" && env -u SOURCE_DATE_EPOCH DEB_BUILD_OPTIONS="parallel=$(nproc)" dpkg-buildpackage -us -uc) \
  > "$work/build.log" 2>&1 || { tail -n 60 "$work/build.log"; echo "FAILED: dpkg-buildpackage"; exit 1; }
grep -q '^100% tests passed' "$work/build.log" || fail "the build ran no tests, or not all passed"

for file in bin2rec_$version.dsc bin2rec_$version.tar.xz bin2rec_${version}_amd64.deb \
  bin2rec-dbgsym_${version}_amd64.deb; do
  [ -f "$work/$file" ] || fail "no $file: $(ls "$work")"
done
lintian -I --fail-on error,warning "$work/bin2rec_${version}_amd64.changes" > "$work/lintian" 2>&1 ||
  fail "lintian: $(cat "$work/lintian")"
if grep -q '^[EW]: ' "$work/lintian"; then fail "lintian: $(grep '^[EW]: ' "$work/lintian")"; fi

deb=$work/bin2rec_${version}_amd64.deb
[ "$(dpkg-deb -f "$deb" Multi-Arch)" = foreign ] || fail "Multi-Arch: $(dpkg-deb -f "$deb" Multi-Arch)"
want="usr/bin/bin2rec usr/bin/rec2bin usr/share/doc/bin2rec/README.md.gz usr/share/doc/bin2rec/changelog.gz
usr/share/doc/bin2rec/copyright usr/share/man/man1/bin2rec.1.gz usr/share/man/man1/rec2bin.1.gz"
[ "$(dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -v '/$' | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')" = \
  "$(echo $want) " ] || fail "the .deb holds $(dpkg-deb -c "$deb" | awk '{ print $6 }' | tr '\n' ' ')"
dpkg-deb -x "$deb" "$work/unpacked"
cmp -s "$work/unpacked/usr/share/doc/bin2rec/copyright" "$source/debian/copyright" || fail "the .deb's copyright differs"
gzip -dc "$work/unpacked/usr/share/doc/bin2rec/changelog.gz" | cmp -s - "$source/debian/changelog" ||
  fail "the .deb's changelog is not debian/changelog"
hardening-check --nocfprotection --nofortify "$work/unpacked/usr/bin/bin2rec" "$work/unpacked/usr/bin/rec2bin" \
  > "$work/hardening" 2>&1 || fail "hardening-check: $(cat "$work/hardening")"

# The autopkgtest cases, on the commands of the .deb: each status that
# the package's rec2bin gives, 4 for another layout included.
for case in round-trip damage no-end-record other-layout; do
  grep -qx "Test-Command: sh debian/tests/commands $case" "$source/debian/tests/control" ||
    fail "debian/tests/control has no $case"
  mkdir "$work/$case"
  (cd "$source" && PATH="$work/unpacked/usr/bin:$PATH" AUTOPKGTEST_TMP="$work/$case" sh debian/tests/commands "$case") \
    > "$work/$case.log" 2>&1 || fail "autopkgtest $case: $(cat "$work/$case.log")"
done
# A package build exports the distribution's flags, which the builds for
# other hosts (the cross tests) must leave out: mingw-w64's ld knows no
# -z relro.
if command -v i686-w64-mingw32-g++-posix >/dev/null; then
  (
    eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
    sh "$source/tests/cross/build.sh" i686-w64-mingw32 "$source" "$work/win32"
  ) > "$work/cross.log" 2>&1 || fail "the Windows build under the package build's flags: $(tail -n 20 "$work/cross.log")"
else
  echo "note: no i686-w64-mingw32-g++-posix: the cross build under the package build's flags is left out"
fi
[ $failures -eq 0 ] || exit 1
echo "dpkg-buildpackage built the source, the .deb and its dbgsym, lintian-clean, its tests passed; the autopkgtest cases pass"
