# Sourced by the scripts: installs the Debian packages given that are not
# installed yet, refreshing the package lists once first.
install_packages() {
  missing=
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing="$missing $package"
  done
  [ -n "$missing" ] || return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages:$missing (run as root, or install them)" >&2
    return 1
  fi
  echo "installing$missing" >&2
  apt-get update >&2 && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing >&2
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
