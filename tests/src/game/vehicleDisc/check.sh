#!/bin/sh
# The vehicle disc run: `check.sh PROGRAM DISC LOG`. Runs PROGRAM headless on DISC with the
# console on standard error into LOG, then checks its RESULT line and each refusal's line once.
set -u
. "$(dirname "$0")/../discRun.sh"
program=$1 disc=$2 log=$3
disc_run "$program" "$disc" "$log" 200 60
expect 1 "RESULT vehicles: ok"
expect 1 "VehicleData(NegativeSteps)::preload: integration -3 out of range 0..32, set to 0"
expect 1 "preload failed for NoMass: VehicleData(NoMass)::preload: mass must be a positive number, got 0"
expect 2 "preload"
disc_done
