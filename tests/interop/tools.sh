# Sourced by the interop scripts: the Fortran and Python tools they run,
# or a skip (exit status 77) where one is missing.

# big_scratch KB: a new scratch folder for files of KB kilobytes in all, on
# /dev/shm where it has room for them, as on a disk they are slow.
big_scratch() {
  if [ -d /dev/shm ] && [ "$(df -Pk /dev/shm | awk 'NR == 2 { print $4 }')" -gt "$1" ]; then
    mktemp -d /dev/shm/bin2rec-parts-XXXXXX
  else
    mktemp -d
  fi
}

# fortran_program SOURCE PROGRAM [FLAGS...]: compiles SOURCE with gfortran.
fortran_program() {
  if ! command -v gfortran >/dev/null; then echo "SKIPPED: gfortran is not installed"; exit 77; fi
  source=$1 program=$2
  shift 2
  gfortran -O1 "$@" -o "$program" "$source"
}

# flang_program SOURCE PROGRAM: compiles SOURCE with LLVM's flang, where one
# is installed. Debian 12 has it as flang-16 (flang-new-16), some 70 MB to
# fetch and 760 MB installed: scripts/test installs it, scripts/test native
# leaves it out. Its version 16 links a program only when told that this is
# experimental.
flang_program() {
  for flang in flang-new flang-new-16 none; do
    command -v $flang >/dev/null && break
  done
  if [ $flang = none ]; then
    echo "SKIPPED: flang is not installed (Debian 12: apt-get install flang-16; scripts/test installs it, scripts/test native does not)"
    exit 77
  fi
  case $flang in
  flang-new-16) $flang -flang-experimental-exec -O1 -o "$2" "$1" ;;
  *) $flang -O1 -o "$2" "$1" ;;
  esac
}

# mingw_fortran_program TARGET SOURCE PROGRAM [FLAGS...]: compiles SOURCE
# with the mingw-w64 gfortran for TARGET, linked statically so that wine
# needs no runtime DLLs beside it.
mingw_fortran_program() {
  compiler=$1-gfortran-posix
  if ! command -v $compiler >/dev/null; then echo "SKIPPED: $compiler is not installed"; exit 77; fi
  source=$2 program=$3
  shift 3
  $compiler -O1 -static "$@" -o "$program" "$source"
}

# scipy_python: sets python to a python3 that has scipy.
scipy_python() {
  for python in /usr/bin/python3 python3; do
    if "$python" -c 'import scipy.io' 2>/dev/null; then return 0; fi
  done
  echo "SKIPPED: no python3 with scipy"
  exit 77
}
