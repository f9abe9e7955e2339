#!/bin/sh
# The wheeled vehicle disc run: `check.sh PROGRAM DISC WORLD WORK`. Lays out a disc in WORK from
# DISC's main.cs and the demo buggy, tire and ground of WORLD (disc/world), runs PROGRAM headless
# on it with the console on standard error into WORK/log, then checks its RESULT line and the
# script methods' two warnings once each.
set -u
. "$(dirname "$0")/../discRun.sh"
program=$1 disc=$2 world=$3 work=$4
disc_layout "$work" "$disc" "$world" buggy.dts buggy_paint.png tire.dts tire_rubber.png \
    ground.dts ground_grass.png
log=$work/log
disc_run "$program" "$work/disc" "$log" 3000 150
expect 1 "RESULT wheeled vehicles: ok"
expect 1 "setWheelTire: wheel index out of bounds, vehicle has 4 hubs"
expect 1 "setWheelTire: NoSuchTire datablock does not exist (or is not a tire)"
disc_done
