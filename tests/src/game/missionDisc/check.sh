#!/bin/sh
# The mission objects' disc run: `check.sh PROGRAM DISC LOG`. Runs PROGRAM headless on DISC with
# the console on standard error into LOG, then checks its RESULT line, each refusal's line (the
# two force components' lines once each) and that a value at its bound was taken without one.
set -u
. "$(dirname "$0")/../discRun.sh"
program=$1 disc=$2 log=$3
disc_run "$program" "$disc" "$log" 200 60
expect 1 "RESULT mission: ok"
expect 1 "Bad polyhedron!"
expect 1 "PhysicalZone: GravityMod out of range.  [-40, 40]"
expect 1 "PhysicalZone: applied force: y out of range.  [-40000, 40000]"
expect 1 "PhysicalZone: applied force: z out of range.  [-40000, 40000]"
expect 0 "PhysicalZone: applied force: x out of range"
expect 0 "PhysicalZone: velocity mod out of range"
expect 1 "MissionArea::onAdd - MissionArea already instantiated!"
expect 1 "MissionArea::cSetArea - cannot alter client object!"
disc_done
