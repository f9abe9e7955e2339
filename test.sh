#!/usr/bin/env bash
# Builds everything (installing what is missing first) and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
build=${KALVO_BUILD_DIR:-build}
# KALVO_CMAKE_ARGS: extra CMake options for this build folder (e.g. "-DKALVO_ASAN=ON").
# shellcheck disable=SC2086
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${KALVO_BUILD_TYPE:-RelWithDebInfo} \
  ${KALVO_CMAKE_ARGS:-} >/dev/null
# ./test.sh --scripts DIR: only the script test runner, on the .cs/.bas files of DIR.
if [ "${1:-}" = "--scripts" ]; then
  dir=$(cd "${2:?usage: ./test.sh --scripts DIR}" && pwd)
  cmake --build "$build" --target script_runner
  exec "$build/tests/scriptRunner/script_runner" "$dir"
fi
cmake --build "$build"
jobs=$(nproc 2>/dev/null || echo 2)
cd "$build"
# A selection that matches no test is an error, not an empty pass.
ctest --output-on-failure --no-tests=error -j "$jobs" "$@"
