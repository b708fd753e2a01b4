# Sourced by the scripts: installs the Debian packages given that are not
# installed yet, refreshing the package lists once a run. Off Debian (no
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

# apt_get ARGUMENT...: apt-get without questions, waiting up to ten
# minutes for another apt or dpkg that holds the lock. Its output goes to
# the file BIN2REC_APT_LOG names, where set, and else to standard error.
apt_get() {
  if [ -n "${BIN2REC_APT_LOG:-}" ]; then
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@" >> "$BIN2REC_APT_LOG" 2>&1
  else
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@" >&2
  fi
}

# apt_failed WHAT STATUS: says that apt failed, and where its output is;
# returns apt's exit status.
apt_failed() {
  if [ -n "${BIN2REC_APT_LOG:-}" ]; then
    echo "$1 failed; apt's output is in $BIN2REC_APT_LOG, which ends:" >&2
    tail -n 15 "$BIN2REC_APT_LOG" >&2
  else
    echo "$1 failed (apt's output above)" >&2
  fi
  return "$2"
}

# apt_update: the package lists, refreshed once a run (the scripts that a
# run starts included), and again only after add_architectures has added
# one that they lack.
apt_update() {
  [ "${BIN2REC_APT_UPDATED:-}" != yes ] || return 0
  echo "updating apt's package lists${BIN2REC_APT_LOG:+ (apt's output in $BIN2REC_APT_LOG)}" >&2
  apt_get update || apt_failed "apt-get update" $? || return
  BIN2REC_APT_UPDATED=yes
  export BIN2REC_APT_UPDATED
}

# add_architectures ARCH...: dpkg's foreign architectures, added where
# missing (as root), and the lists refreshed then, for apt to know their
# packages.
add_architectures() {
  command -v dpkg >/dev/null 2>&1 && [ "$(id -u)" -eq 0 ] || return 0
  added_architectures=
  for arch in "$@"; do
    [ "$arch" != "$(dpkg --print-architecture)" ] || continue
    dpkg --print-foreign-architectures | grep -qx "$arch" && continue
    dpkg --add-architecture "$arch" || return
    added_architectures="$added_architectures $arch"
  done
  [ -n "$added_architectures" ] || return 0
  BIN2REC_APT_UPDATED=
  apt_update
}

# available PACKAGE: apt has a version of the package to install.
available() {
  case $(apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: //p') in
  '' | '(none)') return 1 ;;
  esac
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
  apt_update || return
  unavailable=
  for package in $missing; do
    available "$package" || unavailable="$unavailable $package"
  done
  if [ -n "$unavailable" ]; then
    echo "not to be had from apt's sources (see apt-cache policy, and /etc/apt/sources.list.d):$unavailable" >&2
    return 1
  fi
  echo "installing$missing${BIN2REC_APT_LOG:+ (apt's output in $BIN2REC_APT_LOG)}" >&2
  apt_get install -y --no-install-recommends $missing || apt_failed "apt-get install" $?
}

# unpacked_libc ARCH FOLDER: Debian's C library of ARCH (libc6:ARCH, the
# archive's version), unpacked with its control files into FOLDER, where
# dpkg-shlibdeps reads its symbols for a cross-built package's Depends;
# prints the folder of the library in it, which the architecture's
# multiarch tuple names (i386's is i386-linux-gnu, where the compilers'
# triplet is i686-linux-gnu). Nothing is installed: a libc6:ARCH beside
# the host's must be at the host's version, and would hold back the
# host's own updates. The package comes from apt's cache where it is
# there, and else is downloaded, and kept there as root.
unpacked_libc() {
  multiarch=$(dpkg-architecture -a"$1" -qDEB_HOST_MULTIARCH 2>/dev/null) || {
    echo "dpkg-architecture knows no architecture $1 (apt-get install dpkg-dev)" >&2
    return 1
  }
  version=$(apt-cache policy "libc6:$1" 2>/dev/null | sed -n 's/^ *Candidate: //p')
  case $version in
  '' | '(none)')
    echo "libc6:$1 is not to be had: apt knows no $1 packages (as root: dpkg --add-architecture $1 && apt-get update)" >&2
    return 1
    ;;
  esac
  deb=libc6_$(echo "$version" | sed 's/:/%3a/')_$1.deb
  if [ ! -f "$2/DEBIAN/symbols" ] || [ "$(cat "$2/version" 2>/dev/null)" != "$version" ]; then
    rm -rf "$2"
    mkdir -p "$2"
    cache=/var/cache/apt/archives
    if [ ! -f "$cache/$deb" ]; then
      (cd "$2" && apt_get -qq -o APT::Sandbox::User=root download "libc6:$1") || apt_failed "apt-get download libc6:$1" $? || return
      [ "$(id -u)" -ne 0 ] || cp "$2/$deb" "$cache/" 2>/dev/null || true
    else
      cp "$cache/$deb" "$2/"
    fi
    dpkg-deb -x "$2/$deb" "$2" && dpkg-deb -e "$2/$deb" "$2/DEBIAN" && echo "$version" > "$2/version" || return
  fi
  for folder in "$2/lib/$multiarch" "$2/usr/lib/$multiarch"; do
    [ ! -f "$folder/libc.so.6" ] || { echo "$folder"; return 0; }
  done
  echo "libc6:$1 $version holds no lib/$multiarch/libc.so.6" >&2
  return 1
}

# Runs a command with its output held back, and shows that output on
# standard error only when the command fails, with its exit status.
# It runs in this shell, not a subshell, so that what the command notes
# (apt_update's, for one) holds after it.
quietly() {
  quietly_output=$(mktemp)
  if "$@" > "$quietly_output" 2>&1; then
    rm -f "$quietly_output"
  else
    quietly_status=$?
    cat "$quietly_output" >&2
    rm -f "$quietly_output"
    return $quietly_status
  fi
}
