#!/bin/sh
# The shared libraries each command needs at start-up: the C library alone.
#   libraries.sh COMMAND...
set -eu
for command in "$@"; do
  needed=$(readelf -d "$command" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  [ "$needed" = "libc.so.6 " ] || { echo "FAILED: $command needs $needed"; exit 1; }
  echo "$command needs libc.so.6 alone"
done
