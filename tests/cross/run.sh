#!/bin/sh
# Builds bin2rec for another host and runs it there through an emulator:
#   run.sh TARGET SOURCE_DIR BUILD_DIR REFERENCE_TOOL
# TARGET is i686-w64-mingw32 or x86_64-w64-mingw32 (run under wine), or
# s390x-linux-gnu (big-endian, run under qemu-s390x). Output bytes are
# compared with the reference builder's; a missing tool skips the test
# with exit status 77 and says so.
set -eu
target=$1 source=$2 build=$3 reference=$4

skip() { echo "SKIPPED: $1"; exit 77; }
case $target in
*-w64-mingw32) compiler=$target-g++-posix emulator=wine exe=bin2rec.exe ;;
s390x-linux-gnu) compiler=$target-g++ emulator=qemu-s390x exe=bin2rec ;;
*) echo "unknown target $target" >&2; exit 2 ;;
esac
command -v "$compiler" >/dev/null || skip "$compiler is not installed"
command -v "$emulator" >/dev/null || skip "$emulator is not installed"

cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$source/cmake/toolchains/$target.cmake" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" >/dev/null

work=$(mktemp -d)
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
chmod 755 "$work"
# A copy that the unprivileged runs can reach, wherever the build is.
command=$work/$exe
cp "$build/$exe" "$command"
# Wine warns on standard error about a working directory it cannot enter.
cd "$work"
failures=0
fail() { echo "FAILED: $1"; failures=$((failures + 1)); }

if [ "$emulator" = wine ]; then
  command -v wineboot >/dev/null || skip "wineboot is not installed"
  export WINEDEBUG=-all WINEPREFIX="$work/prefix"
  wineboot --init >/dev/null 2>&1 || skip "wine cannot start a $target prefix (is wine32 installed?)"
  wineserver -w
  run() { wine "$command" "$@"; }
else
  run() { qemu-s390x "$command" "$@"; }
fi

# The layout: sizes at record and batch edges, and bytes that text mode
# would change (CR LF, 0x1A).
for size in 0 1 10239 10240 10241 25000 30720 1310721; do
  head -c "$size" /dev/urandom > "$work/in-$size"
done
printf 'line\r\nend of file\032\r\n\032\032\rrest\n' > "$work/in-text"
for input in "$work"/in-*; do
  "$reference" "$input" "$work/expected"
  run "$input" "$work/out" || fail "$(basename "$input"): exit status $?"
  cmp -s "$work/out" "$work/expected" || fail "$(basename "$input"): output differs from the reference"
  rm -f "$work/out"
done

[ "$emulator" = wine ] || { [ $failures -eq 0 ] && echo "$target: layout matches the reference"; exit $((failures > 0)); }

# expect NAME STATUS STDERR COMMAND...: runs a case and checks its status and
# standard error (a text stream on Windows, so its lines end in CR LF).
expect() {
  name=$1 want_status=$2 want_err=$3
  shift 3
  set +e
  "$@" 2> "$work/err.crlf"
  status=$?
  tr -d '\r' < "$work/err.crlf" > "$work/err"
  set -e
  [ "$status" -eq "$want_status" ] || fail "$name: exit status $status, not $want_status"
  [ "$(cat "$work/err")" = "$want_err" ] || fail "$name: said '$(cat "$work/err")', not '$want_err'"
}
in=$work/in-25000
"$reference" "$in" "$work/expected"
cp "$in" "$work/in.before"
usage="usage: bin2rec INPUT OUTPUT"

expect "missing input" 1 "$work/missing: No such file or directory" run "$work/missing" "$work/out"
[ ! -e "$work/out" ] || fail "missing input: the output was created"
mkdir "$work/dir"
expect "directory input" 1 "$work/dir: Permission denied" run "$work/dir" "$work/out"
expect "same file" 1 "$in: same file as $in" run "$in" "$in"
ln "$in" "$work/link"
expect "same file through a hard link" 1 "$work/link: same file as $in" run "$in" "$work/link"
cmp -s "$in" "$work/in.before" || fail "same file: the input changed"
expect "no arguments" 1 "$usage" run
expect "one argument" 1 "$usage" run "$in"
expect "three arguments" 1 "$usage" run "$in" "$work/out" "$work/third"
[ ! -e "$work/out" ] && [ ! -e "$work/third" ] || fail "three arguments: a file was created"

# The start-up expands wildcards: two matches and an output are three
# arguments, and the second match stays as it was.
mkdir "$work/glob"
cp "$in" "$work/glob/a.dat"
cp "$in" "$work/glob/b.dat"
expect "a wildcard matching two inputs" 1 "$usage" run "$work/glob/*.dat" "$work/glob/out.rec"
cmp -s "$work/glob/b.dat" "$in" || fail "wildcard: the second match was overwritten"

# A longer old output is cut, also from past 4 GiB (64-bit sizes on the
# 32-bit build), and an input past 4 GiB is read to its end.
head -c 100000 /dev/urandom > "$work/out"
expect "longer old output" 0 "" run "$in" "$work/out"
cmp -s "$work/out" "$work/expected" || fail "longer old output: not cut to the record file"
truncate -s 5G "$work/out"
expect "old output of 5 GiB" 0 "" run "$in" "$work/out"
cmp -s "$work/out" "$work/expected" || fail "old output of 5 GiB: not cut to the record file"
rm -f "$work/out"
truncate -s 4G "$work/big"
printf end >> "$work/big"
expect "input past 4 GiB" 0 "" run "$work/big" NUL

# Permissions, as an unprivileged user with a wine prefix of its own.
if [ "$(id -u)" -eq 0 ]; then
  mkdir "$work/nobody"
  chown 65534:65534 "$work/nobody"
  nobody() {
    setpriv --reuid=65534 --regid=65534 --clear-groups \
      env HOME="$work/nobody" WINEPREFIX="$work/nobody/prefix" WINEDEBUG=-all "$@"
  }
  nobody wineboot --init >/dev/null 2>&1
  as_nobody() { nobody wine "$command" "$@"; }
else
  as_nobody() { run "$@"; }
fi
head -c 100 /dev/urandom > "$work/read-only"
chmod 444 "$work/read-only"
cp "$work/read-only" "$work/read-only.before"
expect "read-only output" 1 "$work/read-only: Permission denied" as_nobody "$in" "$work/read-only"
cmp -s "$work/read-only" "$work/read-only.before" || fail "read-only output: changed"
cp "$in" "$work/unreadable"
chmod 000 "$work/unreadable"
expect "unreadable input" 1 "$work/unreadable: Permission denied" as_nobody "$work/unreadable" "$work/new"
[ ! -e "$work/new" ] || fail "unreadable input: the output was created"

# The package for Windows users: a .zip with the .exe and the manual page.
(cd "$build" && cpack -G ZIP -B "$work/zip" >/dev/null)
for member in bin/bin2rec.exe share/man/man1/bin2rec.1; do
  python3 -m zipfile -l "$work"/zip/*.zip | grep -q "/$member " || fail "the .zip lacks $member"
done

[ $failures -eq 0 ] || exit 1
echo "$target: every case passed under wine"
