#!/bin/sh
# The shared libraries the command needs at start-up: the C library alone.
#   libraries.sh COMMAND
set -eu
needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
[ "$needed" = "libc.so.6 " ] || { echo "FAILED: $1 needs $needed"; exit 1; }
echo "$1 needs libc.so.6 alone"
