#!/bin/sh
# Installs to a scratch prefix and runs the installed command; the README's
# uninstall command removes every installed file. Builds the .deb, checks it
# with lintian and runs the command it carries. Both outputs are compared
# with the reference builder's. HARDENED is 1 for an optimised build without
# the sanitizers: its command must also hold no path of the build, and show
# the hardening that Debian's checks look for. Without dpkg-deb, lintian or
# hardening-check, the package part is left out and said so.
# usage: install.sh BUILD_DIR HARDENED REFERENCE_TOOL
set -eu
build=$1 hardened=$2 reference=$3
work=$(mktemp -d)
trap 'rm -rf "$work" || true' EXIT
fail() { echo "FAILED: $1"; exit 1; }
source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
# The build's own folders are mapped out of what it compiled (the debug
# information too), so that a build elsewhere gives the same bytes. The
# sanitizers' names of the objects keep them, so their builds are left out.
if [ "$hardened" -eq 1 ]; then
  for folder in "$source" "$(cd "$build" && pwd)"; do
    ! grep -qaF "$folder" "$build/bin2rec" || fail "$build/bin2rec holds the path $folder"
  done
fi
# Each command that the build made comes with its manual page.
commands=
for command in bin2rec rec2bin; do
  [ ! -f "$build/$command" ] || commands="$commands $command"
done
installed_commands=$(for command in $commands; do printf '%s\n' bin/$command share/man/man1/$command.1.gz; done)
cmake --install "$build" --prefix "$work/prefix" >/dev/null
# The README and LICENSE beside it, as any system lays them out; Debian's
# copyright file and changelog go into its package alone.
for file in $installed_commands share/doc/bin2rec/README.md share/doc/bin2rec/LICENSE; do
  [ -f "$work/prefix/$file" ] || fail "$file was not installed"
done
for file in copyright changelog.gz; do
  [ ! -e "$work/prefix/share/doc/bin2rec/$file" ] || fail "the install holds Debian's $file"
done
head -c 25000 /dev/urandom > "$work/in"
"$reference" "$work/in" "$work/expected"
"$work/prefix/bin/bin2rec" "$work/in" "$work/out"
cmp -s "$work/out" "$work/expected" || fail "the installed command wrote the wrong bytes"
# The README's uninstall command, run on the scratch prefix, leaves no file.
uninstall=$(sed -n 's|^    cd /usr/local && \(rm .*\)|\1|p' "$source/README.md")
[ -n "$uninstall" ] || fail "the README gives no uninstall command"
cp -R "$work/prefix" "$work/uninstalled"
(cd "$work/uninstalled" && eval "$uninstall")
left=$(cd "$work/uninstalled" && find . ! -type d)
[ -z "$left" ] || fail "the README's uninstall command leaves $left"

# The install part has passed: without the package tools the test passes
# on it, and says what it left out.
tools="dpkg-deb lintian"
[ "$hardened" -eq 0 ] || tools="$tools hardening-check"
for tool in $tools; do
  command -v $tool >/dev/null || {
    echo "the installed command works"
    echo "SKIPPED: the package part: $tool is not installed"
    exit 0
  }
done
(cd "$build" && cpack -G DEB -B "$work/package" >/dev/null)
deb=$(ls "$work"/package/*.deb)
for file in $(echo "$installed_commands" | sed 's|^|usr/|') usr/share/doc/bin2rec/copyright \
  usr/share/doc/bin2rec/changelog.gz usr/share/doc/bin2rec/README.md; do
  dpkg-deb -c "$deb" | grep -q "\./$file\$" || fail "the package lacks $file"
done
! dpkg-deb -c "$deb" | grep -q '/LICENSE$' || fail "the package holds LICENSE beside its copyright file"
# Debian's own checks: no error and no warning.
lintian -I --fail-on error,warning "$deb" > "$work/lintian" 2>&1 ||
  fail "lintian finds errors or warnings in the .deb: $(grep -v 'running with root privileges' "$work/lintian")"
dpkg-deb -x "$deb" "$work/unpacked"
[ "$hardened" -eq 0 ] ||
  sh "$(dirname "$0")/hardening.sh" "$work/unpacked/usr/bin/bin2rec" "$work/lintian" "$build/compile_commands.json"
"$work/unpacked/usr/bin/bin2rec" "$work/in" "$work/out2"
cmp -s "$work/out2" "$work/expected" || fail "the packaged command wrote the wrong bytes"
echo "installed and packaged commands work; lintian passes the .deb"
