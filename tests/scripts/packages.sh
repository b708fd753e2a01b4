#!/bin/sh
# scripts/packages.sh's install_packages and install_multiarch_libc, with
# stand-ins for dpkg, apt and id on a PATH of their own: off Debian (no
# dpkg-query) they name what to install and go on, running no apt, as root
# too; on Debian they stop a user who is not root, and as root install
# what dpkg lacks.
#   packages.sh SOURCE_DIR
set -eu
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work" || true' EXIT
failures=0
fail() { echo "FAILED: $1"; failures=$((failures + 1)); }

# A PATH with the tools the functions use, a cmake that is "installed",
# an apt-get and apt-cache that note each call, and an id that says
# $FAKE_UID.
bin=$work/bin
mkdir "$bin"
for tool in grep sed cat; do ln -s "$(command -v $tool)" "$bin/$tool"; done
printf '#!/bin/sh\necho "$0 $*" >> "%s/calls"\n' "$work" > "$bin/apt-get"
cp "$bin/apt-get" "$bin/apt-cache"
cp "$bin/apt-get" "$bin/dpkg"
printf '#!/bin/sh\nexit 0\n' > "$bin/cmake"
printf '#!/bin/sh\necho "$FAKE_UID"\n' > "$bin/id"
chmod +x "$bin"/*

# attempt UID FUNCTION ARGUMENT...: runs the function as UID would, on that
# PATH; leaves its status, standard error and the apt calls in $work.
attempt() {
  rm -f "$work/calls"
  : > "$work/calls"
  status=0
  FAKE_UID=$1 PATH=$bin /bin/sh -c '. "$0/scripts/packages.sh"; shift; "$@"' "$source" "$@" 2> "$work/err" ||
    status=$?
}

# Off Debian.
for uid in 0 1000; do
  attempt $uid install_packages cmake libgtest-dev python3-numpy
  [ $status -eq 0 ] || fail "no dpkg-query, uid $uid: install_packages exit status $status: $(cat "$work/err")"
  grep -q 'install.* libgtest-dev python3-numpy$' "$work/err" ||
    fail "no dpkg-query, uid $uid: the packages to install are not named: $(cat "$work/err")"
  ! grep -q cmake "$work/err" || fail "no dpkg-query, uid $uid: cmake, on PATH, is named: $(cat "$work/err")"
  [ ! -s "$work/calls" ] || fail "no dpkg-query, uid $uid: ran $(cat "$work/calls")"
  attempt $uid install_multiarch_libc arm64 s390x
  [ $status -eq 0 ] || fail "no dpkg-query, uid $uid: install_multiarch_libc exit status $status: $(cat "$work/err")"
  grep -q 'arm64 s390x' "$work/err" || fail "no dpkg-query, uid $uid: the architectures are not named: $(cat "$work/err")"
  [ ! -s "$work/calls" ] || fail "no dpkg-query, uid $uid: ran $(cat "$work/calls")"
done

# Debian, where dpkg has none of the packages.
printf '#!/bin/sh\nexit 1\n' > "$bin/dpkg-query"
chmod +x "$bin/dpkg-query"
attempt 1000 install_packages cmake libgtest-dev
[ $status -eq 1 ] || fail "dpkg, not root: exit status $status, not 1"
grep -qx 'missing packages: libgtest-dev (run as root, or install them)' "$work/err" ||
  fail "dpkg, not root: said $(cat "$work/err")"
[ ! -s "$work/calls" ] || fail "dpkg, not root: ran $(cat "$work/calls")"
attempt 0 install_packages cmake libgtest-dev
[ $status -eq 0 ] || fail "dpkg, root: exit status $status: $(cat "$work/err")"
grep -q 'apt-get install -y --no-install-recommends libgtest-dev$' "$work/calls" ||
  fail "dpkg, root: apt-get was not told to install libgtest-dev: $(cat "$work/calls")"

[ $failures -eq 0 ] || exit 1
echo "off Debian the packages are named and the script goes on; on Debian they are installed, or a user is stopped"
