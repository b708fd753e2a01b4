#!/bin/sh
# The hardening of a Release build, its sources each compiled once without
# exceptions, and the flags given at the first configure: CFLAGS, CXXFLAGS,
# CPPFLAGS and LDFLAGS reach every compile and link, after the hardening
# flags, so that they can override them; CPPFLAGS stays on reconfiguring, as
# the others do.
#   flags.sh SOURCE_DIR
set -eu
source=$1
for tool in cmake make g++ readelf nm; do
  command -v $tool >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work" || true' EXIT
failures=0
fail() { echo "FAILED: $1"; failures=$((failures + 1)); }
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS

# build NAME [VARIABLE=VALUE...]: configures (with those in the environment)
# and builds bin2rec in $work/NAME; then configures once more without them.
# The tests' sources, C among them, are in its compile commands where
# GoogleTest is found, as it is wherever this test runs.
build() {
  dir=$work/$1
  shift
  env "$@" cmake -S "$source" -B "$dir" -DCMAKE_BUILD_TYPE=Release > "$work/log" 2>&1 &&
    cmake --build "$dir" --target bin2rec >> "$work/log" 2>&1 &&
    cmake -S "$source" -B "$dir" >> "$work/log" 2>&1 || { cat "$work/log"; exit 1; }
}
# every_compile NAME SUFFIX TEXT: every compile command of a source ending
# in .SUFFIX (c or cpp) in build NAME holds TEXT, and there is one at least.
every_compile() {
  grep "\"command\": .* -c [^\"]*\.$2\"," "$work/$1/compile_commands.json" > "$work/commands" || true
  all=$(wc -l < "$work/commands")
  with=$(grep -cF -- "$3" "$work/commands" || true)
  [ "$all" -gt 0 ] && [ "$with" -eq "$all" ] || fail "$1: $3 is in $with of $all $2 compiles"
}
# protected NAME yes|no: whether build NAME's command has a stack protector
# and immediate binding.
protected() {
  binary=$work/$1/bin2rec
  if nm -D "$binary" | grep -q ' U __stack_chk_fail'; then stack=yes; else stack=no; fi
  if readelf -d "$binary" | grep -q 'FLAGS.*\bNOW\b'; then now=yes; else now=no; fi
  [ "$stack $now" = "$2 $2" ] || fail "$1: stack protector $stack, immediate binding $now; expected $2"
}

build default
protected default yes
# The commands' sources are each compiled once, without exceptions, so that
# the tests link the very objects that ship.
# The tests' copy of the conversion with a small read buffer is not shipped.
sources=$(sed -n -e '/"command": .*-DBIN2REC_READ_BUFFER=/{n;d;}' \
  -e 's|^ *"file": "'"$source"'/\(src/[^"]*\)",*$|\1|p' "$work/default/compile_commands.json" | LC_ALL=C sort)
[ -n "$sources" ] || fail "default: no compile of a source in src/"
twice=$(echo "$sources" | uniq -d | tr '\n' ' ')
[ -z "$twice" ] || fail "default: compiled more than once: $twice"
grep '"command": .* -c '"$source"'/src/' "$work/default/compile_commands.json" | grep -v -e '-fno-exceptions ' |
  sed 's|.* -c \([^"]*\)".*|\1|' > "$work/throwing" || true
[ ! -s "$work/throwing" ] || fail "default: compiled with exceptions: $(tr '\n' ' ' < "$work/throwing")"
for language in c cpp; do
  every_compile default $language '-D_FORTIFY_SOURCE=2 '
  every_compile default $language '-fstack-protector-strong -fstack-clash-protection'
done

build given CFLAGS=-DGIVEN_CFLAGS "CXXFLAGS=-DGIVEN_CXXFLAGS -fno-stack-protector" CPPFLAGS=-DGIVEN_CPPFLAGS \
  LDFLAGS=-Wl,-z,lazy
protected given no
every_compile given c -DGIVEN_CFLAGS
every_compile given cpp -DGIVEN_CXXFLAGS
for language in c cpp; do every_compile given $language -DGIVEN_CPPFLAGS; done
[ $failures -eq 0 ] || exit 1
echo "Release is hardened; CFLAGS, CXXFLAGS, CPPFLAGS and LDFLAGS take effect after its flags"
