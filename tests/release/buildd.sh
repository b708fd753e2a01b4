#!/bin/sh
# The Debian package as a distribution's build daemon builds it: from the
# source archive alone, in a fresh root of debootstrap's buildd variant
# (build-essential and little else) with only debian/control's
# Build-Depends added, as a user who is not root, its tests run by the
# build; then autopkgtest runs debian/tests on the .deb it made, in that
# root (-- chroot). Needs root (debootstrap, chroot, mounts), debootstrap,
# autopkgtest and the archive of this host's sources; the root and what it
# downloads go to the test's own folder, removed at the end.
#   buildd.sh SOURCE_DIR
set -eu
source=$1
skip() { echo "SKIPPED: $1"; exit 77; }
fail() { echo "FAILED: $1"; exit 1; }
[ "$(id -u)" -eq 0 ] || skip "not root: debootstrap, chroot and the mounts of the build root need root"
for tool in debootstrap autopkgtest dpkg-source; do
  command -v $tool >/dev/null || skip "$tool is not installed"
done
version=${BIN2REC_VERSION:?the version comes from the ctest environment}
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$suite" ] || skip "/etc/os-release names no release (VERSION_CODENAME) for debootstrap"
# The first Debian archive of this host's sources, as apt has it.
mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p; s/^deb \(\[[^]]*\] \)*\([^ ]*\) .*/\2/p' \
  /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null | grep -v security | head -n 1)
mirror=${mirror:-http://deb.debian.org/debian}

work=$(mktemp -d)
root=$work/root
# unmount_all: the root's mounts, innermost first; the root is removed only
# where none is left, so that a mount that holds on keeps its files.
unmount_all() {
  [ -d "$root" ] || return 0
  for point in dev/pts dev/shm proc; do
    ! mountpoint -q "$root/$point" || umount "$root/$point" || umount -l "$root/$point" || true
  done
  if grep -q " $root/" /proc/mounts; then
    echo "note: $root still has mounts; it is left in place" >&2
  else
    rm -rf "$work" || true
  fi
}
trap unmount_all EXIT

# The source archive, as scripts/release makes it: the checkout's tracked
# files (or, in an unpacked source archive, all but its builds) in one
# folder bin2rec-VERSION.
tree=$work/bin2rec-$version
mkdir -p "$tree"
if [ "$(git -C "$source" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$source" && pwd -P)" ]; then
  (cd "$source" && git ls-files -z | tar --null -T - -cf -) | tar -xf - -C "$tree"
elif [ -f "$source/SOURCE_DATE_EPOCH" ]; then
  (cd "$source" && find . -path ./build -prune -o ! -type d -print0 | tar --null -T - -cf -) | tar -xf - -C "$tree"
else
  skip "$source is neither a git checkout nor an unpacked source archive"
fi
tar -C "$work" -czf "$work/bin2rec-$version.tar.gz" "bin2rec-$version"
rm -rf "$tree"

# The root, its packages kept in apt's cache on this host for the next run.
debootstrap --variant=buildd --cache-dir=/var/cache/apt/archives "$suite" "$root" "$mirror" > "$work/debootstrap.log" 2>&1 || {
  reason=$(grep -m 1 -iE "couldn't download|failed getting release|resolv|connect|unable to fetch" "$work/debootstrap.log" || true)
  [ -z "$reason" ] || skip "debootstrap cannot reach the archive at $mirror: $reason"
  fail "debootstrap $suite: $(tail -n 20 "$work/debootstrap.log")"
}
mount -t proc proc "$root/proc"
mount -t tmpfs tmpfs "$root/dev/shm"
mkdir -p "$root/dev/pts"
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 "$@"; }

# The builder, not root, unpacks the source archive and builds; root adds
# only what debian/control's Build-Depends name.
in_root useradd --create-home builder
mkdir "$root/build"
cp "$work/bin2rec-$version.tar.gz" "$root/build/"
chown -R "$(in_root id -u builder):$(in_root id -g builder)" "$root/build"
as_builder() { chroot --userspec=builder:builder "$root" env -i PATH=/usr/bin:/bin HOME=/home/builder LC_ALL=C.UTF-8 "$@"; }
as_builder tar -xzf "/build/bin2rec-$version.tar.gz" -C /build
in_root sh -c "apt-get update && DEBIAN_FRONTEND=noninteractive apt-get build-dep -y --no-install-recommends /build/bin2rec-$version" \
  > "$work/build-dep.log" 2>&1 || fail "apt-get build-dep: $(tail -n 20 "$work/build-dep.log")"
as_builder sh -c "cd /build/bin2rec-$version && DEB_BUILD_OPTIONS=parallel=$(nproc) dpkg-buildpackage -us -uc" \
  > "$work/build.log" 2>&1 || fail "dpkg-buildpackage as builder: $(tail -n 60 "$work/build.log")"
grep -q '^100% tests passed' "$work/build.log" || fail "the build ran no tests, or not all passed: $(grep -A 20 'tests passed' "$work/build.log")"
deb=$root/build/bin2rec_${version}_amd64.deb
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$root/build")"

# autopkgtest installs the .deb in the root and runs debian/tests there.
# Its commands in the root make their folders in the root's /tmp, not in
# this host's TMPDIR.
env -u TMPDIR autopkgtest "$deb" "$root/build/bin2rec-$version/" -- chroot "$root" > "$work/autopkgtest.log" 2>&1 ||
  fail "autopkgtest, exit status $?: $(tail -n 40 "$work/autopkgtest.log")"
# Its summary: a line for each test, its name and PASS.
cases=$(awk '/@@@@ summary$/ { summary = 1 } summary && $2 == "PASS" { passed++ } END { print passed + 0 }' \
  "$work/autopkgtest.log")
total=$(grep -c '^Test-Command:' "$root/build/bin2rec-$version/debian/tests/control")
[ "$cases" -eq "$total" ] || fail "autopkgtest passed $cases of $total: $(tail -n 20 "$work/autopkgtest.log")"
echo "in a fresh $suite buildd root with the Build-Depends alone ($(sed -n 's/^Need to get \([^ ]* [^ ]*\) .*/\1 to get/p' "$work/build-dep.log"))," \
  "builder built bin2rec $version from its source archive, its tests passing; autopkgtest passed $cases of $total"
