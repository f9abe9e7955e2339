#!/bin/sh
# The hover and flying vehicle disc run: `check.sh PROGRAM DISC WORLD TOOLS WORK`. Lays out a disc
# in WORK from DISC's main.cs, the hovercraft of WORLD (disc/world) and a flat terrain written by
# TOOLS/terWriter.py, runs PROGRAM headless on it with the console on standard error into
# WORK/log, then checks its RESULT line, the hover datablock's warning once, and no "nan".
set -u
. "$(dirname "$0")/../discRun.sh"
program=$1 disc=$2 world=$3 tools=$4 work=$5
disc_layout "$work" "$disc" "$world" hovercraft.dts hovercraft_hull.png
/usr/bin/python3 "$tools/terWriter.py" flat "$work/disc/world/flat.ter" || exit 1
log=$work/log
disc_run "$program" "$work/disc" "$log" 300 90
expect 1 "RESULT hover and flying vehicles: ok"
expect 1 "HoverVehicleData::preload: dragForce must be at least 0.01"
expect 0 "nan"
disc_done
