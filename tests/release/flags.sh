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
# no_compile NAME TEXT: no compile command in build NAME holds TEXT.
no_compile() {
  ! grep -F -- "$2" "$work/$1/compile_commands.json" | grep -q '"command": ' || fail "$1: a compile holds $2"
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
# The build's folders are mapped out of the objects, unless the flags given
# map them already, or a folder that holds them, as a distribution's build
# maps its source folder for its debug sources.
for language in c cpp; do
  every_compile default $language "-ffile-prefix-map=$source=. "
  every_compile default $language "-ffile-prefix-map=$work/default=. "
done
build mapped "CPPFLAGS=-ffile-prefix-map=$source=/usr/src/debug/bin2rec -fdebug-prefix-map=$work/=/work"
no_compile mapped "=. "
every_compile mapped cpp "-ffile-prefix-map=$source=/usr/src/debug/bin2rec "

# The tests are built or not as BUILD_TESTING says, or BIN2REC_TESTS, its
# synonym; where both are given and disagree, configuring stops and says so.
# A line: a name, the arguments (joined by commas), and what comes of them.
while read -r name arguments expected; do
  dir=$work/switch-$name
  status=0
  cmake -S "$source" -B "$dir" $(echo "$arguments" | tr , ' ') > "$work/$name.log" 2>&1 || status=$?
  case $expected in
  tests) [ $status -eq 0 ] && [ -f "$dir/tests/CTestTestfile.cmake" ] || fail "$arguments: no tests: $(tail -n 5 "$work/$name.log")" ;;
  none) [ $status -eq 0 ] && [ ! -e "$dir/tests" ] || fail "$arguments: status $status, tests $(ls -d "$dir/tests" 2>&1)" ;;
  stop)
    [ $status -ne 0 ] && grep -q 'BUILD_TESTING=OFF and BIN2REC_TESTS=ON disagree' "$work/$name.log" ||
      fail "$arguments: status $status: $(grep -A 2 'Error' "$work/$name.log")"
    ;;
  esac
  ! grep -q 'not used by the project' "$work/$name.log" || fail "$arguments: $(grep -A 3 'not used' "$work/$name.log")"
done << EOF
off -DBUILD_TESTING=OFF none
on -DBUILD_TESTING=ON tests
synonym -DBIN2REC_TESTS=OFF none
agree -DBUILD_TESTING=OFF,-DBIN2REC_TESTS=OFF none
disagree -DBUILD_TESTING=OFF,-DBIN2REC_TESTS=ON stop
EOF
[ $failures -eq 0 ] || exit 1
echo "Release is hardened; CFLAGS, CXXFLAGS, CPPFLAGS and LDFLAGS take effect after its flags; the build's folders are mapped unless they are already; BUILD_TESTING and BIN2REC_TESTS choose the tests"
