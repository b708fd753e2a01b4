#!/bin/sh
# A Linux binary has the hardening Debian's checks look for: PIE, stack
# protector, read-only relocations and immediate binding, and fortified
# calls where any call can be; lintian's output names no hardening tag but
# the one for fortify, and that only when there was nothing to fortify.
# Control-flow protection is left out: Debian 12's start files lack its note.
#   hardening.sh BINARY LINTIAN_OUTPUT COMPILE_COMMANDS_JSON
set -eu
binary=$1 lintian=$2 commands=$3
fail() { echo "FAILED: $1"; exit 1; }
command -v hardening-check >/dev/null || { echo "SKIPPED: hardening-check is not installed"; exit 77; }
report=$(hardening-check --nocfprotection -v "$binary" || true)
for feature in 'Position Independent Executable' 'Stack protected' 'Read-only relocations' 'Immediate binding'; do
  echo "$report" | grep -q "^ $feature: yes" || fail "hardening-check: $report"
done
# Fortify finds only unprotected calls when no call has a size known at
# compile time; then every compile must at least have had the define.
fortify=$(echo "$report" | sed -n 's/^ Fortify Source functions: //p')
case $fortify in
yes*) allowed= ;;
'no, only unprotected functions found!')
  allowed=hardening-no-fortify-functions
  compiles=$(grep -c '"command"' "$commands" || true)
  fortified=$(grep -c '"command": ".* -D_FORTIFY_SOURCE=2 ' "$commands" || true)
  [ "$compiles" -gt 0 ] && [ "$fortified" -eq "$compiles" ] ||
    fail "-D_FORTIFY_SOURCE=2 reached $fortified of $compiles compiles"
  echo "fortify: every compile had -D_FORTIFY_SOURCE=2; no call with a size known at compile time:" \
    $(echo "$report" | sed -n 's/^\tunprotected: //p')
  ;;
*) fail "hardening-check: Fortify Source functions: $fortify" ;;
esac
tags=$(grep -o 'hardening-[a-z-]*' "$lintian" | sort -u | grep -vx "${allowed:-none}" || true)
[ -z "$tags" ] || fail "lintian: $(grep hardening- "$lintian")"
echo "hardened: PIE, stack protector, read-only relocations, immediate binding; fortify: $fortify"
