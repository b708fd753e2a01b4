#!/bin/sh
# Builds bin2rec and rec2bin for another host, and for Windows the unit tests
# of its path handling and its reads and writes, and the programs that its
# tests run beside them:
#   build.sh TARGET SOURCE_DIR BUILD_DIR
# A missing cross compiler skips (exit status 77).
set -eu
target=$1 source=$2 build=$3
case $target in
*-w64-mingw32) compiler=$target-g++-posix targets="all windows_paths_test platform_test file_holder pipe_server" ;;
*) compiler=$target-g++ targets="bin2rec rec2bin" ;;
esac
command -v "$compiler" >/dev/null || { echo "SKIPPED: $compiler is not installed"; exit 77; }
# The flags of this host's build (a Debian package build exports them) are
# not for another host's compiler or linker: mingw-w64's ld knows no -z.
(
  unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
  cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$source/cmake/toolchains/$target.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
)
cmake --build "$build" --target $targets >/dev/null
echo "built $targets for $target"
