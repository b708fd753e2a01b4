#!/bin/sh
# The wine prefixes that the Windows tests share, made once per test run:
# one for root and, when run as root, one for the unprivileged user.
#   wine_prefix.sh setup STATE_FILE     makes them; STATE_FILE names their folder
#   wine_prefix.sh cleanup STATE_FILE   waits for their wineservers, removes them
#   wine_prefix.sh as-nobody STATE_FILE COMMAND...
#                                       runs COMMAND as the unprivileged user, in its prefix
# Cleanup never fails: what it leaves behind is no test's result.
set -eu
action=$1 state=$2
export WINEDEBUG=-all

as_nobody() {
  setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$base/nobody" WINEPREFIX="$base/nobody/prefix" "$@"
}

case $action in
setup)
  mkdir -p "$(dirname "$state")"
  rm -f "$state"
  command -v wineboot >/dev/null || { echo "SKIPPED: wine is not installed"; exit 77; }
  base=$(mktemp -d "${TMPDIR:-/tmp}/bin2rec-wine-XXXXXX")
  chmod 755 "$base"
  echo "$base" > "$state"
  WINEPREFIX="$base/root" wineboot --init >/dev/null 2>&1 ||
    { echo "SKIPPED: wine cannot start a prefix (is wine32 installed?)"; exit 77; }
  WINEPREFIX="$base/root" wineserver -w
  if [ "$(id -u)" -eq 0 ]; then
    mkdir "$base/nobody"
    chown 65534:65534 "$base/nobody"
    as_nobody wineboot --init >/dev/null 2>&1
    as_nobody wineserver -w
  fi
  echo "wine prefixes in $base"
  ;;
as-nobody)
  base=$(cat "$state")
  shift 2
  as_nobody "$@"
  ;;
cleanup)
  [ -f "$state" ] || exit 0
  base=$(cat "$state")
  WINEPREFIX="$base/root" wineserver -w 2>/dev/null || true
  [ ! -d "$base/nobody/prefix" ] || as_nobody wineserver -w 2>/dev/null || true
  rm -rf "$base" "$state" 2>/dev/null || echo "could not remove all of $base"
  exit 0
  ;;
esac
