#!/bin/sh
# The wheeled vehicle disc run: `check.sh PROGRAM DISC WORLD WORK`. Lays out a disc in WORK from
# DISC's main.cs and the demo buggy, tire and ground of WORLD (disc/world), runs PROGRAM headless
# on it with the console on standard error into WORK/log, then checks its RESULT line and the
# script methods' two warnings once each.
set -u
program=$1 disc=$2 world=$3 work=$4
rm -rf "$work"
mkdir -p "$work/disc/world"
cp "$disc/main.cs" "$work/disc/"
for f in buggy.dts buggy_paint.png tire.dts tire_rubber.png ground.dts ground_grass.png; do
  cp "$world/$f" "$work/disc/world/"
done
log=$work/log
env KALVO_VIDEO=headless KALVO_CLOCK=virtual KALVO_CONSOLE=stderr KALVO_FRAMES=3000 \
    KALVO_DISC="$work/disc" timeout -k 5 150 "$program" >"$log" 2>&1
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
expect 1 "RESULT wheeled vehicles: ok"
expect 1 "setWheelTire: wheel index out of bounds, vehicle has 4 hubs"
expect 1 "setWheelTire: NoSuchTire datablock does not exist (or is not a tire)"
if [ $fail != 0 ]; then
  echo "---- output ----"
  cat "$log"
  exit 1
fi
