#!/bin/sh
# scripts/packages.sh's install_packages, with stand-ins for dpkg, apt and
# id on a PATH of their own: off Debian (no dpkg-query) it names what to
# install and goes on, running no apt, as root too; on Debian it stops a
# user who is not root, and as root installs what dpkg lacks, with one
# apt-get update for all its calls, every apt-get call waiting for the
# lock, and a line that names the packages apt cannot have (and installs
# nothing then); apt's output goes to BIN2REC_APT_LOG where it is set.
#   packages.sh SOURCE_DIR
set -eu
source=$1
# The calls here note their own apt log and lists.
unset BIN2REC_APT_LOG BIN2REC_APT_UPDATED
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
printf '#!/bin/sh\necho "$0 $*" >> "%s/calls"\necho "apt says $*"\n' "$work" > "$bin/apt-get"
cp "$bin/apt-get" "$bin/dpkg"
# apt-cache policy: a candidate for every package but those in $FAKE_GONE.
cat > "$bin/apt-cache" << EOF
#!/bin/sh
echo "\$0 \$*" >> "$work/calls"
for gone in \$FAKE_GONE; do
  [ "\$2" != "\$gone" ] || { echo "\$2:"; echo "  Candidate: (none)"; exit 0; }
done
echo "\$2:"; echo "  Candidate: 1.0-1"
EOF
printf '#!/bin/sh\nexit 0\n' > "$bin/cmake"
printf '#!/bin/sh\necho "$FAKE_UID"\n' > "$bin/id"
chmod +x "$bin"/*

# attempt UID FUNCTION ARGUMENT...: runs the function as UID would, on that
# PATH; leaves its status, standard error and the apt calls in $work.
attempt() {
  rm -f "$work/calls"
  : > "$work/calls"
  status=0
  FAKE_UID=$1 PATH=$bin /bin/sh -c '. "$0/scripts/packages.sh"; twice() { install_packages $1 && install_packages $2; }
    shift; "$@"' "$source" "$@" 2> "$work/err" || status=$?
}
# With FUNCTION twice: install_packages called twice in one run, on the
# packages of each argument.

# Off Debian.
for uid in 0 1000; do
  attempt $uid install_packages cmake libgtest-dev python3-numpy
  [ $status -eq 0 ] || fail "no dpkg-query, uid $uid: install_packages exit status $status: $(cat "$work/err")"
  grep -q 'install.* libgtest-dev python3-numpy$' "$work/err" ||
    fail "no dpkg-query, uid $uid: the packages to install are not named: $(cat "$work/err")"
  ! grep -q cmake "$work/err" || fail "no dpkg-query, uid $uid: cmake, on PATH, is named: $(cat "$work/err")"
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
attempt 0 twice "cmake libgtest-dev" "python3-numpy"
[ $status -eq 0 ] || fail "dpkg, root: exit status $status: $(cat "$work/err")"
grep -q 'apt-get .*install -y --no-install-recommends libgtest-dev$' "$work/calls" ||
  fail "dpkg, root: apt-get was not told to install libgtest-dev: $(cat "$work/calls")"
grep -q 'apt-get .*install -y --no-install-recommends python3-numpy$' "$work/calls" ||
  fail "dpkg, root: the second call did not install python3-numpy: $(cat "$work/calls")"
[ "$(grep -c 'apt-get .*update' "$work/calls")" -eq 1 ] ||
  fail "dpkg, root: two install calls did not update once: $(cat "$work/calls")"
[ -z "$(grep 'apt-get ' "$work/calls" | grep -v -e '-o DPkg::Lock::Timeout=[1-9]')" ] ||
  fail "dpkg, root: an apt-get call without a lock timeout: $(cat "$work/calls")"
grep -q 'apt says' "$work/err" || fail "dpkg, root: apt's output is not on standard error: $(cat "$work/err")"
# A package that apt cannot have: said so in a line that names it, and
# nothing installed.
FAKE_GONE=no-such-package attempt 0 install_packages libgtest-dev no-such-package
[ $status -ne 0 ] || fail "dpkg, root, a package apt lacks: exit status 0"
grep -q "^not to be had from apt's sources.*: no-such-package\$" "$work/err" ||
  fail "dpkg, root, a package apt lacks: said $(cat "$work/err")"
! grep -q 'apt-get .*install' "$work/calls" || fail "dpkg, root, a package apt lacks: ran $(grep install "$work/calls")"
# With a log named, apt's output goes there, and the terminal has a line
# for each step.
BIN2REC_APT_LOG=$work/apt.log attempt 0 install_packages libgtest-dev
[ $status -eq 0 ] || fail "dpkg, root, a log: exit status $status: $(cat "$work/err")"
grep -q 'apt says .*install' "$work/apt.log" || fail "dpkg, root, a log: apt's output is not in the log"
[ "$(cat "$work/err")" = "updating apt's package lists (apt's output in $work/apt.log)
installing libgtest-dev (apt's output in $work/apt.log)" ] ||
  fail "dpkg, root, a log: said $(cat "$work/err")"

[ $failures -eq 0 ] || exit 1
echo "off Debian the packages are named and the script goes on; on Debian they are installed (one update, a lock timeout, apt's output where asked), or a user is stopped, or the packages apt lacks named"
