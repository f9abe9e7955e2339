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
jobs=$(nproc 2>/dev/null || echo 2)
# KALVO_TEST_DIRS: build and run only the tests of these folders (paths below the checkout, e.g.
# "tests/src/console tests/sdk/gd"), each with everything it links; unset, everything is built
# and the whole suite runs.
if [ -n "${KALVO_TEST_DIRS:-}" ]; then
  # Only leaf folders are CMake folders (tests/CMakeLists.txt): take those below each one named.
  # shellcheck disable=SC2086
  mapfile -t leaves < <(find $KALVO_TEST_DIRS -name CMakeLists.txt -printf '%h\n' | sort)
  # The program, its traced build and the script runner are always built: many folders' tests
  # run them.
  targets=(kalvo kalvo_traced script_runner)
  for dir in "${leaves[@]}"; do targets+=("$dir/all"); done
  cmake --build "$build" --target "${targets[@]}"
  cd "$build"
  for dir in "${leaves[@]}"; do
    echo "--- tests of $dir"
    ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" "$@"
  done
  exit 0
fi
cmake --build "$build"
cd "$build"
# A selection that matches no test is an error, not an empty pass.
ctest --output-on-failure --no-tests=error -j "$jobs" "$@"
