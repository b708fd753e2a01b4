#!/bin/sh
# Installs to a scratch prefix and runs the installed command; builds the
# .deb, checks it with lintian and runs the command it carries. A hardened
# build (HARDENED 1) must show the hardening that Debian's checks look for.
# usage: install.sh BUILD_DIR HARDENED
set -eu
build=$1 hardened=$2
work=$(mktemp -d)
trap 'rm -rf "$work" || true' EXIT
fail() { echo "FAILED: $1"; exit 1; }
cmake --install "$build" --prefix "$work/prefix" >/dev/null
for file in share/man/man1/bin2rec.1.gz share/doc/bin2rec/copyright share/doc/bin2rec/changelog.gz \
  share/doc/bin2rec/README.md; do
  [ -f "$work/prefix/$file" ] || fail "$file was not installed"
done
head -c 25000 /dev/urandom > "$work/in"
"$work/prefix/bin/bin2rec" "$work/in" "$work/out"
[ "$(wc -c < "$work/out")" -eq 30752 ] || fail "the installed command wrote the wrong size"

tools="dpkg-deb lintian"
[ "$hardened" -eq 0 ] || tools="$tools hardening-check"
for tool in $tools; do
  command -v $tool >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
(cd "$build" && cpack -G DEB -B "$work/package" >/dev/null)
deb=$(ls "$work"/package/*.deb)
for file in usr/bin/bin2rec usr/share/man/man1/bin2rec.1.gz usr/share/doc/bin2rec/copyright \
  usr/share/doc/bin2rec/changelog.gz usr/share/doc/bin2rec/README.md; do
  dpkg-deb -c "$deb" | grep -q "\./$file\$" || fail "the package lacks $file"
done
# Debian's own checks: no error and no warning.
lintian -I --fail-on error,warning "$deb" > "$work/lintian" 2>&1 ||
  fail "lintian finds errors or warnings in the .deb: $(grep -v 'running with root privileges' "$work/lintian")"
dpkg-deb -x "$deb" "$work/unpacked"
if [ "$hardened" -eq 1 ]; then
  # Control-flow protection is left out: Debian 12's start files lack its note.
  report=$(hardening-check --nocfprotection -v "$work/unpacked/usr/bin/bin2rec" || true)
  for feature in 'Position Independent Executable' 'Stack protected' 'Read-only relocations' 'Immediate binding'; do
    echo "$report" | grep -q "^ $feature: yes" || fail "hardening-check: $report"
  done
  # Fortify can only find unprotected calls when no call has a size known at
  # compile time; then every compile must at least have had the define.
  fortify=$(echo "$report" | sed -n 's/^ Fortify Source functions: //p')
  case $fortify in
  yes*) allowed= ;;
  'no, only unprotected functions found!')
    allowed=hardening-no-fortify-functions
    compiles=$(grep -c '"command"' "$build/compile_commands.json")
    fortified=$(grep -c '"command": ".* -D_FORTIFY_SOURCE=2 ' "$build/compile_commands.json")
    [ "$compiles" -gt 0 ] && [ "$fortified" -eq "$compiles" ] ||
      fail "-D_FORTIFY_SOURCE=2 reached $fortified of $compiles compiles"
    echo "fortify: no call with a size known at compile time:" $(echo "$report" | sed -n 's/^\tunprotected: //p')
    ;;
  *) fail "hardening-check: Fortify Source functions: $fortify" ;;
  esac
  tags=$(grep -o 'hardening-[a-z-]*' "$work/lintian" | sort -u | grep -vx "${allowed:-none}" || true)
  [ -z "$tags" ] || fail "lintian: $(grep hardening- "$work/lintian")"
  echo "hardened: PIE, stack protector, relro, bindnow; fortify: $fortify"
fi
"$work/unpacked/usr/bin/bin2rec" "$work/in" "$work/out2"
cmp "$work/out" "$work/out2"
echo "installed and packaged commands work; lintian passes the .deb"
