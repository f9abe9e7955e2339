#!/usr/bin/env bash
# Runs a program twice and passes when both runs end with the same status and print the same
# output (a headless run on the virtual clock must repeat exactly).
#   sameTwice.sh PROGRAM [ARGS...]
set -u
first=$(mktemp) second=$(mktemp)
trap 'rm -f "$first" "$second"' EXIT
timeout -k 5 60 "$@" >"$first" 2>&1
s1=$?
timeout -k 5 60 "$@" >"$second" 2>&1
s2=$?
if [ "$s1" != "$s2" ] || ! cmp -s "$first" "$second"; then
  echo "expected two identical runs, got status $s1 and $s2; differences:"
  diff "$first" "$second"
  exit 1
fi
echo "two identical runs, status $s1"
