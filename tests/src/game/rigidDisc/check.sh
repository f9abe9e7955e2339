#!/bin/sh
# The rigid shape disc run: `check.sh PROGRAM DISC WORLD WORK`. Lays out a disc in WORK from
# DISC's main.cs and the demo crate and ground of WORLD (disc/world), runs PROGRAM headless on it
# with the console on standard error into WORK/log, then checks its RESULT line and the
# datablock's two warnings once each.
set -u
. "$(dirname "$0")/../discRun.sh"
program=$1 disc=$2 world=$3 work=$4
disc_layout "$work" "$disc" "$world" crate.dts crate_wood.png ground.dts ground_grass.png
log=$work/log
disc_run "$program" "$work/disc" "$log" 300 90
expect 1 "RESULT rigid shapes: ok"
expect 1 "RigidShapeData::preload: dragForce must be at least 0.01"
expect 1 "RigidShapeData::preload: vert factor must be [0, 1]"
disc_done
