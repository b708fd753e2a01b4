#!/bin/sh
# Builds bin2rec for 32-bit x86 Linux and runs over_4gib.sh on it; skips
# (exit status 77) where the cross compiler is missing.
# usage: over_4gib_32bit.sh SOURCE_DIR BUILD_DIR
set -eu
source=$1 build=$2
command -v i686-linux-gnu-g++ >/dev/null || { echo "SKIPPED: i686-linux-gnu-g++ is not installed"; exit 77; }
cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$source/cmake/toolchains/i686-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bin2rec >/dev/null
file "$build/bin2rec" | grep -q '32-bit' || { echo "$build/bin2rec is not a 32-bit build"; exit 1; }
exec sh "$(dirname "$0")/over_4gib.sh" "$build/bin2rec"
