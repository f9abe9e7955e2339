#!/bin/sh
# The mission objects' disc run: `check.sh PROGRAM DISC LOG`. Runs PROGRAM headless on DISC with
# the console on standard error into LOG, then checks its RESULT line, each refusal's line (the
# two force components' lines once each) and that a value at its bound was taken without one.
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
expect 1 "RESULT mission: ok"
expect 1 "Bad polyhedron!"
expect 1 "PhysicalZone: GravityMod out of range.  [-40, 40]"
expect 1 "PhysicalZone: applied force: y out of range.  [-40000, 40000]"
expect 1 "PhysicalZone: applied force: z out of range.  [-40000, 40000]"
expect 0 "PhysicalZone: applied force: x out of range"
expect 0 "PhysicalZone: velocity mod out of range"
expect 1 "MissionArea::onAdd - MissionArea already instantiated!"
expect 1 "MissionArea::cSetArea - cannot alter client object!"
if [ $fail != 0 ]; then
  echo "---- output ----"
  cat "$log"
  exit 1
fi
