# Sourced by the interop scripts: the Fortran and Python tools they run,
# or a skip (exit status 77) where one is missing.

# fortran_program SOURCE PROGRAM: compiles SOURCE with gfortran.
fortran_program() {
  if ! command -v gfortran >/dev/null; then echo "SKIPPED: gfortran is not installed"; exit 77; fi
  gfortran -O1 -o "$2" "$1"
}

# scipy_python: sets python to a python3 that has scipy.
scipy_python() {
  for python in /usr/bin/python3 python3; do
    if "$python" -c 'import scipy.io' 2>/dev/null; then return 0; fi
  done
  echo "SKIPPED: no python3 with scipy"
  exit 77
}
