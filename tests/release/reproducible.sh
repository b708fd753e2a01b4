#!/bin/sh
# scripts/release, run twice on one commit from copies in different folders
# (one with a space in its path, and owned by another user when run as
# root), a few seconds apart, in other time zones and with other umasks,
# gives the same bytes: every .deb, the RPM, the static tarballs, both
# zips, the source archive, the source RPM and SHA256SUMS, which
# sha256sum -c accepts. The source archive holds the commit's files and
# time, and a third run, from it unpacked, with no git to call, gives the
# same bytes again. The amd64 .deb's command passes the hardening checks,
# and packages.sh checks what each Linux package holds and runs its
# commands.
#   reproducible.sh SOURCE_DIR
set -eu
source=$1
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
. "$top/scripts/linux_hosts.sh"
skip() { echo "SKIPPED: $1"; exit 77; }
fail() { echo "FAILED: $1"; exit 1; }
# What scripts/release would otherwise install, and what runs each Linux
# host's commands.
for tool in git cmake make g++ dpkg-shlibdeps file mandoc i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix \
  $(linux_hosts cross | awk '{ print $1 "-g++" }') $(linux_hosts | awk '$4 != "-" { print $4 }') \
  rpmbuild dpkg-deb lintian hardening-check rpm rpmlint readelf qemu-aarch64-static; do
  command -v $tool >/dev/null || skip "$tool is not installed"
done
# A folder inside another checkout is not one of its own.
[ "$(git -C "$source" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$source" && pwd -P)" ] ||
  skip "$source is not a git checkout"
version=${BIN2REC_VERSION:?the version comes from the ctest environment}
# As SHA256SUMS lists them: the .debs by architecture, then the others.
packages="$(linux_hosts | awk -v version="$version" '{ print "bin2rec_" version "_" $2 ".deb" }' | LC_ALL=C sort)
bin2rec-$version-1.x86_64.rpm bin2rec-$version-linux-aarch64.tar.gz bin2rec-$version-linux-x86_64.tar.gz
bin2rec-$version-win32.zip bin2rec-$version-win64.zip bin2rec-$version.tar.gz bin2rec-$version-1.src.rpm"
packages=$(echo $packages)
work=$(mktemp -d)
trap 'rm -rf "$work" || true' EXIT
# The release's time must come from the commit, not from this test.
unset SOURCE_DATE_EPOCH

# The checkout as it is, new files too, committed with the source's last
# commit time.
when=$(git -C "$source" log -1 --format=%ct)
for copy in one "copy two"; do
  mkdir "$work/$copy"
  (cd "$source" && git ls-files -z -co --exclude-standard | tar --null -T - --ignore-failed-read -cf - 2>/dev/null) |
    tar -xf - -C "$work/$copy"
  (cd "$work/$copy" && git init -q && git add -A &&
    GIT_AUTHOR_DATE=@$when GIT_COMMITTER_DATE=@$when git -c user.name=test -c user.email=test@example.org \
      commit -q -m release) || fail "could not commit the copy in $work/$copy"
  # As on two machines: another time zone and another umask; and, run as
  # root, a clone that another user owns, which git is wary of.
  case $copy in one) zone=UTC0 mask=022 ;; *) zone=JST-9 mask=077 ;; esac
  [ "$copy" = one ] || [ "$(id -u)" -ne 0 ] || chown -R 65534:65534 "$work/$copy"
  # And files dated before the commit, as where they were edited before it
  # (the first copy's are dated after it, as in a fresh clone).
  [ "$copy" = one ] || find "$work/$copy" -exec touch -h -d "@$((when - 3600))" {} +
  (umask $mask && TZ=$zone "$work/$copy/scripts/release") > "$work/$copy.log" 2>&1 ||
    fail "scripts/release in $copy: $(cat "$work/$copy.log")"
  # Time stamps taken from the clock would differ, in zips too (2 s steps).
  sleep 2
done

for copy in one "copy two"; do
  dist=$work/$copy/build/dist
  [ "$(ls "$dist" | LC_ALL=C sort | tr '\n' ' ')" = "$(printf '%s\n' SHA256SUMS $packages | LC_ALL=C sort | tr '\n' ' ')" ] ||
    fail "$copy: build/dist holds $(ls "$dist" | tr '\n' ' ')"
  [ "$(cut -d ' ' -f 3 "$dist/SHA256SUMS" | tr '\n' ' ')" = "$packages " ] || fail "$copy: SHA256SUMS: $(cat "$dist/SHA256SUMS")"
  (cd "$dist" && sha256sum -c --strict SHA256SUMS >/dev/null) || fail "$copy: sha256sum -c SHA256SUMS fails"
done
differ=
for file in $packages SHA256SUMS; do
  cmp "$work/one/build/dist/$file" "$work/copy two/build/dist/$file" || differ="$differ $file"
done
[ -z "$differ" ] || fail "these differ between the two builds:$differ"

# The source archive: one folder, the commit's files and its time.
archive=$work/one/build/dist/bin2rec-$version.tar.gz
tar -tzf "$archive" | grep -v "^bin2rec-$version/" | grep . && fail "the source archive has files outside bin2rec-$version/"
[ "$(tar -tzf "$archive" | grep -v '/$' | sed "s|^bin2rec-$version/||" | LC_ALL=C sort)" = \
  "$( (git -C "$work/one" ls-files && echo SOURCE_DATE_EPOCH) | LC_ALL=C sort)" ] ||
  fail "the source archive holds $(tar -tzf "$archive" | tr '\n' ' ')"
[ "$(tar -xzOf "$archive" "bin2rec-$version/SOURCE_DATE_EPOCH")" = "$when" ] ||
  fail "the source archive's SOURCE_DATE_EPOCH is $(tar -xzOf "$archive" "bin2rec-$version/SOURCE_DATE_EPOCH")"
# Unpacked where no git is to be found, it releases the same bytes.
mkdir "$work/unpacked source" "$work/no git"
tar -xzf "$archive" -C "$work/unpacked source"
printf '#!/bin/sh\necho "git is not to be called" >&2\nexit 1\n' > "$work/no git/git"
chmod +x "$work/no git/git"
(PATH="$work/no git:$PATH" TZ=JST-9 "$work/unpacked source/bin2rec-$version/scripts/release") \
  > "$work/unpacked.log" 2>&1 || fail "scripts/release in the unpacked source archive: $(cat "$work/unpacked.log")"
for file in $packages SHA256SUMS; do
  cmp "$work/one/build/dist/$file" "$work/unpacked source/bin2rec-$version/build/dist/$file" || differ="$differ $file"
done
[ -z "$differ" ] || fail "these differ between the checkout's release and the source archive's:$differ"

deb=$work/one/build/dist/bin2rec_${version}_amd64.deb
dpkg-deb -x "$deb" "$work/unpacked"
lintian -I "$deb" > "$work/lintian" 2>&1 || fail "lintian: $(cat "$work/lintian")"
sh "$here/hardening.sh" "$work/unpacked/usr/bin/bin2rec" "$work/lintian" \
  "$work/one/build/package/deb/compile_commands.json"
sh "$here/packages.sh" "$work/one/build/dist" "$version" "$source" "$when"
echo "two release builds, and one from the source archive, gave the same bytes: $packages SHA256SUMS"
