# Sourced by the scripts: installs the Debian packages given that are not
# installed yet, refreshing the package lists once first. Off Debian (no
# dpkg-query) it names the packages it cannot tell are there and goes on:
# configuring and the tests' skips then say what is missing.

# A command that the package provides, or nothing for a package without
# one (libraries, Python modules), which dpkg alone can tell.
package_command() {
  case $1 in
  cmake | make | g++ | gfortran | mandoc | pv | wine | file | lintian | git | python3 | strace | clang) echo "$1" ;;
  g++-mingw-w64-i686-posix) echo i686-w64-mingw32-g++-posix ;;
  g++-mingw-w64-x86-64-posix) echo x86_64-w64-mingw32-g++-posix ;;
  gfortran-mingw-w64-i686-posix) echo i686-w64-mingw32-gfortran-posix ;;
  gfortran-mingw-w64-x86-64-posix) echo x86_64-w64-mingw32-gfortran-posix ;;
  g++-*-linux-gnu*) echo "${1#g++-}-g++" ;;
  qemu-user) echo qemu-s390x ;;
  qemu-user-static) echo qemu-aarch64-static ;;
  rpm) echo rpmbuild ;;
  rpmlint) echo rpmlint ;;
  util-linux) echo script ;;
  man-db) echo man ;;
  dpkg-dev) echo dpkg-shlibdeps ;;
  locales) echo locale-gen ;;
  devscripts) echo hardening-check ;;
  debhelper) echo dh ;;
  time) echo /usr/bin/time ;;
  esac
}

# dpkg_has PACKAGE: dpkg has the package installed.
dpkg_has() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# missing_packages PACKAGE...: those of the packages given that are not
# there, each after a space. A package counts as there when its command is
# on PATH (a machine without dpkg, or tools installed by other means), or
# else when dpkg has it.
missing_packages() {
  for package in "$@"; do
    tool=$(package_command "$package")
    [ -z "$tool" ] || ! command -v "$tool" >/dev/null 2>&1 || continue
    dpkg_has "$package" || printf ' %s' "$package"
  done
}

install_packages() {
  missing=$(missing_packages "$@")
  [ -n "$missing" ] || return 0
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "no dpkg-query, so not Debian: install what these Debian packages hold, where it is missing:$missing" >&2
    return 0
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages:$missing (run as root, or install them)" >&2
    return 1
  fi
  echo "installing$missing" >&2
  apt-get update >&2 && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing >&2
}

# install_multiarch_libc ARCH...: Debian's C library for each architecture
# (libc6:ARCH, beside the host's), which dpkg-shlibdeps reads to give a
# cross-built package its Depends. dpkg installs it only at the version of
# the host's libc6: an architecture whose archive lacks that version (the
# mirror or security archive behind) is left out, and said so, as are all
# where it cannot install (not root); the caller then needs another way to
# its symbols.
install_multiarch_libc() {
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "no dpkg-query, so not Debian: Debian's libc6 of $* is not installed" >&2
    return 0
  fi
  host_version=$(dpkg-query -W -f='${Version}' "libc6:$(dpkg --print-architecture)")
  wanted= added=
  for arch in "$@"; do
    dpkg_has "libc6:$arch" && continue
    if [ "$(id -u)" -ne 0 ]; then
      echo "libc6:$arch is not installed (run as root, or install it)" >&2
      continue
    fi
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
      dpkg --add-architecture "$arch"
      added=yes
    fi
    wanted="$wanted $arch"
  done
  [ -n "$wanted" ] || return 0
  [ -z "$added" ] || apt-get update >&2
  missing=
  for arch in $wanted; do
    if [ "$(apt-cache policy "libc6:$arch" | sed -n 's/^ *Candidate: //p')" = "$host_version" ]; then
      missing="$missing libc6:$arch"
    else
      echo "libc6:$arch $host_version is not in the archive: it is not installed" >&2
    fi
  done
  [ -n "$missing" ] || return 0
  echo "installing$missing" >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing >&2
}

# Runs a command with its output held back, and shows that output on
# standard error only when the command fails, with its exit status.
quietly() {
  if output=$("$@" 2>&1); then
    return 0
  else
    status=$?
    printf '%s\n' "$output" >&2
    return $status
  fi
}
