#!/usr/bin/env bash
# A run of the program that bad game data must stop: it ends with status 1, every PATTERN (an
# extended regular expression) matches a line of its output, and no line matches FORBIDDEN (what
# the disc's main.cs would print after the stop, and messages of other failures).
#   expectFatal.sh FORBIDDEN [PATTERN...] -- PROGRAM [ARGS...]
set -u
forbidden=$1
shift
patterns=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  patterns+=("$1")
  shift
done
shift  # the --
out=$(timeout -k 5 60 "$@" 2>&1)
status=$?
ok=1
if [ "$status" != 1 ]; then
  echo "expected exit status 1, got $status: $*"
  ok=0
fi
for p in "${patterns[@]}"; do
  if ! printf '%s\n' "$out" | grep -Eq -- "$p"; then
    echo "expected a line matching \"$p\", got none"
    ok=0
  fi
done
if printf '%s\n' "$out" | grep -Eq -- "$forbidden"; then
  echo "expected no line matching \"$forbidden\", got: $(printf '%s\n' "$out" | grep -E -- "$forbidden" | head -n 1)"
  ok=0
fi
if [ $ok = 0 ]; then
  echo "---- output ----"
  printf '%s\n' "$out"
  exit 1
fi
exit 0
