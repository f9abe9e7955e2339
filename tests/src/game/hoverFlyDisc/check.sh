#!/bin/sh
# The hover and flying vehicle disc run: `check.sh PROGRAM DISC WORLD TOOLS WORK`. Lays out a disc
# in WORK from DISC's main.cs, the hovercraft of WORLD (disc/world) and a flat terrain written by
# TOOLS/terWriter.py, runs PROGRAM headless on it with the console on standard error into
# WORK/log, then checks its RESULT line, the hover datablock's warning once, and no "nan".
set -u
program=$1 disc=$2 world=$3 tools=$4 work=$5
rm -rf "$work"
mkdir -p "$work/disc/world"
cp "$disc/main.cs" "$work/disc/"
for f in hovercraft.dts hovercraft_hull.png; do
  cp "$world/$f" "$work/disc/world/"
done
/usr/bin/python3 "$tools/terWriter.py" flat "$work/disc/world/flat.ter" || exit 1
log=$work/log
env KALVO_VIDEO=headless KALVO_CLOCK=virtual KALVO_CONSOLE=stderr KALVO_FRAMES=300 \
    KALVO_DISC="$work/disc" timeout -k 5 90 "$program" >"$log" 2>&1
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
expect 1 "RESULT hover and flying vehicles: ok"
expect 1 "HoverVehicleData::preload: dragForce must be at least 0.01"
expect 0 "nan"
if [ $fail != 0 ]; then
  echo "---- output ----"
  cat "$log"
  exit 1
fi
