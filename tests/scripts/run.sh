#!/bin/sh
# scripts/run, in a copy of the checkout: the first run says on standard
# error that it builds, and a run that installs says what, a line each;
# otherwise standard error holds bin2rec's messages alone, on a run with
# nothing to rebuild too; what apt or the build printed shows only when
# they fail. Tools on PATH need no apt.
#   run.sh SOURCE_DIR
set -eu
# scripts/run's apt output and lists are its own, whatever the run
# around the test noted.
unset BIN2REC_APT_LOG BIN2REC_APT_UPDATED
source=$1
for tool in cmake make g++; do
  command -v $tool >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work" || true' EXIT
# The checkout without its builds and its history.
copy=$work/copy
mkdir "$copy"
tar -C "$source" --exclude=./build --exclude=./.git -cf - . | tar -xf - -C "$copy"
head -c 25000 /dev/urandom > "$work/in"
failures=0
fail() { echo "FAILED: $1"; failures=$((failures + 1)); }

# Stand-ins for apt, as root: dpkg has no package, and apt-get is chatty,
# fails when told to (APT_FAILS=1), and otherwise "installs" the build
# tools into a PATH that lacked them.
bare=$work/bare
mkdir "$work/fake" "$bare"
echo "$PATH" | tr : '\n' | while read -r dir; do
  [ ! -d "$dir" ] || ln -s "$dir"/* "$bare"/ 2>/dev/null || true
done
tools="cmake make g++"
installs=
for tool in $tools; do
  rm -f "$bare/$tool"
  installs="$installs ln -sf '$(command -v $tool)' '$bare/$tool';"
done
printf '#!/bin/sh\necho "deinstall ok config-files"\n' > "$work/fake/dpkg-query"
printf '#!/bin/sh\necho 0\n' > "$work/fake/id"
printf '#!/bin/sh\necho "apt says $*"\necho "apt warns" >&2\n[ "$APT_FAILS" -eq 0 ] || exit 100\n%s\n' \
  "$installs" > "$work/fake/apt-get"
chmod +x "$work/fake/"*

# expect NAME STATUS STDERR COMMAND...: runs a case; STDERR is what
# standard error must be exactly, or with a * a pattern that it must match.
expect() {
  name=$1 want_status=$2 want_err=$3
  shift 3
  set +e
  "$@" > "$work/stdout" 2> "$work/stderr"
  status=$?
  set -e
  [ "$status" -eq "$want_status" ] || fail "$name: exit status $status, not $want_status: $(cat "$work/stderr")"
  [ ! -s "$work/stdout" ] || fail "$name: wrote to standard output: $(cat "$work/stdout")"
  err=$(cat "$work/stderr")
  case $want_err in
  *\**) case $err in $want_err) ;; *) fail "$name: standard error does not match '$want_err': $err" ;; esac ;;
  *) [ "$err" = "$want_err" ] || fail "$name: standard error is '$err', not '$want_err'" ;;
  esac
}
run() { "$copy/scripts/run" "$@"; }
# with_apt APT_FAILS PATH INPUT OUTPUT
with_apt() { env PATH="$work/fake:$2" APT_FAILS="$1" "$copy/scripts/run" "$3" "$4"; }

expect "first run, which builds" 0 "scripts/run: building bin2rec in $copy/build/release" \
  run "$work/in" "$work/out"
[ "$(wc -c < "$work/out" 2>/dev/null)" = 30752 ] || fail "first run: the output is not the record file"
expect "nothing to rebuild" 0 "" run "$work/in" "$work/out"
expect "a message of bin2rec's" 1 "$work/missing: No such file or directory" run "$work/missing" "$work/out"
# Tools on PATH are there, whatever dpkg says: apt, which would fail, is
# not asked.
expect "the tools on PATH" 0 "" with_apt 1 "$PATH" "$work/in" "$work/out"
expect "apt installs" 0 "scripts/run: installing cmake make g++" with_apt 0 "$bare" "$work/in" "$work/out"
[ -e "$bare/cmake" ] || fail "apt installs: apt was not asked"
for tool in $tools; do rm -f "$bare/$tool"; done
expect "apt fails" 100 "scripts/run: installing cmake make g++
*apt warns*" with_apt 1 "$bare" "$work/in" "$work/out"
printf '#error broken on purpose\n' >> "$copy/src/main_posix.cpp"
rm -f "$work/out"
expect "the build fails" 2 "*broken on purpose*" run "$work/in" "$work/out"
[ ! -e "$work/out" ] || fail "the build fails: bin2rec ran anyway"
# A build that failed is built again and said so, the next run too.
rm -f "$copy/build/release/bin2rec"
expect "after a failed build" 2 "scripts/run: building bin2rec in $copy/build/release
*broken on purpose*" run "$work/in" "$work/out"
[ $failures -eq 0 ] || exit 1
echo "scripts/run: a line for the install and the first build, then bin2rec's messages alone, and apt's or the build's on failure"
