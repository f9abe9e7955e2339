#!/bin/sh
# The items' disc run: `check.sh PROGRAM DISC LOG`. Runs PROGRAM headless on DISC with the console
# on standard error into LOG, then checks its RESULT line and that no item datablock was
# refused or clamped.
set -u
program=$1 disc=$2 log=$3
env KALVO_VIDEO=headless KALVO_CLOCK=virtual KALVO_CONSOLE=stderr KALVO_FRAMES=400 \
    KALVO_DISC="$disc" timeout -k 5 60 "$program" >"$log" 2>&1
status=$?
fail=0
if [ "$status" != 0 ]; then
  echo "expected exit status 0, got $status"
  fail=1
fi
if [ "$(grep -cF "RESULT items: ok" "$log")" != 1 ]; then
  echo "expected one line \"RESULT items: ok\""
  fail=1
fi
if grep -qE "ItemData|preload failed" "$log"; then
  echo "expected no datablock message"
  fail=1
fi
if [ $fail != 0 ]; then
  echo "---- output ----"
  cat "$log"
  exit 1
fi
