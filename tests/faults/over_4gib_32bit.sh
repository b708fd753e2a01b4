#!/bin/sh
# Builds bin2rec and rec2bin for 32-bit x86 Linux and runs over_4gib.sh and
# over_4gib_rec2bin.sh on them; skips (exit status 77) where the cross
# compiler is missing.
# usage: over_4gib_32bit.sh SOURCE_DIR BUILD_DIR RECORD_FILE_STATE
set -eu
source=$1 build=$2 records_state=$3
command -v i686-linux-gnu-g++ >/dev/null || { echo "SKIPPED: i686-linux-gnu-g++ is not installed"; exit 77; }
cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$source/cmake/toolchains/i686-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bin2rec rec2bin >/dev/null
for command in bin2rec rec2bin; do
  file "$build/$command" | grep -q '32-bit' || { echo "$build/$command is not a 32-bit build"; exit 1; }
done
sh "$(dirname "$0")/over_4gib.sh" "$build/bin2rec"
exec sh "$(dirname "$0")/over_4gib_rec2bin.sh" "$build/rec2bin" "$records_state"
