# Sourced, with top set to the source folder: the Linux hosts of
# cmake/linux_hosts.txt, and how this x86-64 machine runs each. i686 runs
# natively, with Debian's libc6:i386; the others run under qemu-user in the
# target's sysroot, /usr/TRIPLET, which the cross compiler's
# libc6-ARCH-cross fills. There the loader must read the sysroot's libc,
# which is its own, and not the multiarch libc6:ARCH that the host's
# /etc/ld.so.cache lists: their versions differ, and a loader with another
# version's libc stops at start-up (stack smashing).

# linux_hosts [cross]: the table's rows, "TRIPLET DEBIAN PROCESSOR EMULATOR
# MACHINE" a line, the machine last as it holds spaces; with cross, all
# but the first, the build machine's own.
linux_hosts() {
  awk -v skip="$([ "${1:-}" = cross ] && echo 1 || echo 0)" '/^[^#]/ && ++row > skip' "$top/cmake/linux_hosts.txt"
}

# linux_emulator TRIPLET: the qemu-user command for TRIPLET, or nothing
# where it runs natively.
linux_emulator() {
  linux_emulator_found=$(linux_hosts | awk -v triplet="$1" '$1 == triplet { print $4 }')
  [ -n "$linux_emulator_found" ] || { echo "unknown Linux target $1" >&2; return 2; }
  [ "$linux_emulator_found" = - ] || echo "$linux_emulator_found"
}

# run_linux TRIPLET COMMAND [ARGUMENT...]
run_linux() {
  run_linux_target=$1
  run_linux_emulator=$(linux_emulator "$1")
  shift
  if [ -n "$run_linux_emulator" ]; then
    "$run_linux_emulator" -L "/usr/$run_linux_target" -E LD_LIBRARY_PATH=/lib "$@"
  else
    "$@"
  fi
}
