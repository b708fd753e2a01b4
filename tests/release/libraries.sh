#!/bin/sh
# The shared libraries each command needs at start-up: the C library alone,
# and on the hosts whose stack protector reads its guard from the loader
# (arm64 and armhf: __stack_chk_guard lives in ld-linux), the loader too.
# No C++ runtime, and no libgcc_s for unwinding.
#   libraries.sh COMMAND...
set -eu
for command in "$@"; do
  [ -f "$command" ] || { echo "SKIPPED: $command was not built"; exit 77; }
  needed=$(readelf -d "$command" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | LC_ALL=C sort | tr '\n' ' ')
  allowed="libc.so.6 "
  if readelf --dyn-syms -W "$command" | grep -q ' UND __stack_chk_guard@'; then
    loader=$(echo "$needed" | tr ' ' '\n' | grep '^ld-linux-.*\.so\.[0-9]*$' || true)
    [ -z "$loader" ] || allowed=$(printf '%s\n' libc.so.6 $loader | LC_ALL=C sort | tr '\n' ' ')
  fi
  [ "$needed" = "$allowed" ] || { echo "FAILED: $command needs $needed"; exit 1; }
  echo "$command needs ${needed% } alone"
done
