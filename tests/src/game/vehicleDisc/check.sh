#!/bin/sh
# The vehicle disc run: `check.sh PROGRAM DISC LOG`. Runs PROGRAM headless on DISC with the
# console on standard error into LOG, then checks its RESULT line and each refusal's line once.
set -u
program=$1 disc=$2 log=$3
env KALVO_VIDEO=headless KALVO_CLOCK=virtual KALVO_CONSOLE=stderr KALVO_FRAMES=200 \
    KALVO_DISC="$disc" timeout -k 5 60 "$program" >"$log" 2>&1
status=$?
fail=0
if [ "$status" != 0 ]; then
  echo "expected exit status 0, got $status"
  fail=1
fi
expect() {  # count, fixed text
  got=$(grep -cF -- "$2" "$log")
  if [ "$got" != "$1" ]; then
    echo "expected $1 line(s) with \"$2\", got $got"
    fail=1
  fi
}
expect 1 "RESULT vehicles: ok"
expect 1 "VehicleData(NegativeSteps)::preload: integration -3 out of range 0..32, set to 0"
expect 1 "preload failed for NoMass: VehicleData(NoMass)::preload: mass must be a positive number, got 0"
expect 2 "preload"
if [ $fail != 0 ]; then
  echo "---- output ----"
  cat "$log"
  exit 1
fi
