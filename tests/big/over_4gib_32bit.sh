#!/bin/sh
# over_4gib.sh and over_4gib_rec2bin.sh on bin2rec and rec2bin built for a
# 32-bit Linux (i686, natively; armhf, under qemu-arm) in the build that the
# cross tests share; skips (exit status 77) where that build or its
# emulator is missing.
# usage: over_4gib_32bit.sh TARGET BUILD_DIR RECORD_FILE_STATE
set -eu
target=$1 build=$2 records_state=$3
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
. "$top/scripts/linux_hosts.sh"
skip() { echo "SKIPPED: $1"; exit 77; }
emulator=$(linux_emulator "$target")
[ -z "$emulator" ] || command -v "$emulator" >/dev/null || skip "$emulator is not installed"
work=$(mktemp -d)
trap 'rm -rf "$work" || true' EXIT
for command in bin2rec rec2bin; do
  [ -f "$build/$command" ] || skip "no $target build of $command (cross.$target.build makes it)"
  file "$build/$command" | grep -q '32-bit' || { echo "FAILED: $build/$command is not a 32-bit build"; exit 1; }
  # What the tests run as the command, through the emulator where needed.
  {
    echo '#!/bin/sh'
    echo "top='$top'"
    echo ". '$top/scripts/linux_hosts.sh'"
    echo "run_linux $target '$build/$command' \"\$@\""
  } > "$work/$command"
  chmod +x "$work/$command"
done
sh "$here/over_4gib.sh" "$work/bin2rec"
exec sh "$here/over_4gib_rec2bin.sh" "$work/rec2bin" "$records_state"
