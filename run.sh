#!/usr/bin/env bash
# Builds kalvo (installing what is missing first) and runs it on the demo disc.
# Host settings (KALVO_DISC, KALVO_VIDEO, KALVO_FRAMES, ...) pass through the environment.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
build=${KALVO_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${KALVO_BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$build" --target kalvo
exec "$build/kalvo" "$@"
