# Sourced by the tests that run Linux builds for other hosts: how this
# x86-64 host runs each. i686 runs natively, with Debian's libc6:i386; the
# others run under qemu-user in the target's sysroot, /usr/TRIPLET, which
# the cross compiler's libc6-ARCH-cross fills. There the loader must read
# the sysroot's libc, which is its own, and not the multiarch libc6:ARCH
# that the host's /etc/ld.so.cache lists: their versions differ, and a
# loader with another version's libc stops at start-up (stack smashing).

# linux_emulator TARGET: the qemu-user command for TARGET, or nothing.
linux_emulator() {
  case $1 in
  i686-linux-gnu) ;;
  s390x-linux-gnu) echo qemu-s390x ;;
  aarch64-linux-gnu) echo qemu-aarch64 ;;
  arm-linux-gnueabihf) echo qemu-arm ;;
  powerpc64le-linux-gnu) echo qemu-ppc64le ;;
  *) echo "unknown Linux target $1" >&2; return 2 ;;
  esac
}

# run_linux TARGET COMMAND [ARGUMENT...]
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
