#!/usr/bin/env bash
# Runs a program and checks how it ended, for CTest tests that must see both the exit status and
# the output (PASS_REGULAR_EXPRESSION alone ignores the status).
#
#   expectRun.sh [--interrupt SIGNAL SECONDS] STATUS [PATTERN...] -- PROGRAM [ARGS...]
#
# Passes when PROGRAM ends with STATUS and every PATTERN (an extended regular expression) matches
# a line of its standard output or standard error. With --interrupt, SIGNAL is sent to PROGRAM
# SECONDS after it started. A program still running after 60 s is killed and fails the test.
set -u
signal="" after=0
if [ "${1:-}" = "--interrupt" ]; then
  signal=$2 after=$3
  shift 3
fi
expected=$1
shift
patterns=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  patterns+=("$1")
  shift
done
shift  # the --
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# timeout passes a signal it receives on to the program and ends with the program's status.
timeout -k 5 60 "$@" >"$out" 2>&1 &
pid=$!
if [ -n "$signal" ]; then
  sleep "$after"
  kill -s "$signal" "$pid" 2>/dev/null || true
fi
wait "$pid"
status=$?
ok=1
if [ "$status" != "$expected" ]; then
  echo "expected exit status $expected, got $status: $*"
  ok=0
fi
for p in "${patterns[@]}"; do
  if ! grep -Eq -- "$p" "$out"; then
    echo "expected a line matching \"$p\", got none"
    ok=0
  fi
done
if [ $ok = 0 ]; then
  echo "---- output ----"
  cat "$out"
  exit 1
fi
exit 0
