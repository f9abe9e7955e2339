#!/usr/bin/env bash
# Remakes every golden of the project from the current build after an intended change of output:
# the frames of the 2D drawing scene, the 3D view control and the shape drawing, the test card,
# the disc-error screens, the demo disc's first screen in its three TV heights, its 3D world and
# its playable order,
# the shape objects' scene frame, the game view's frame, and the interpreter's code-word listings. The tests compare with them exactly, so look at what changed (git diff, an image
# viewer) before committing.
#
#     tools/remakeGoldens.sh [BUILD]      (BUILD: the build folder, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [ ! -f "$build/build.ninja" ]; then
  echo "remakeGoldens: $build is no configured build folder (run ./test.sh first)" >&2
  exit 2
fi
cmake --build "$build" --target kalvo kalvo_testcard test_graphics_dgl test_gui_tsctrl \
  test_shapes_frames test_console_interpreter kalvo_scenetest kalvo_traced
# Pillow lives in Debian's Python (tools/install-deps.sh).
python=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

KALVO_VIDEO=headless KALVO_WRITE_GOLDEN=1 "$build/tests/src/graphics/test_graphics_dgl" \
  --gtest_filter='*Golden*'
KALVO_VIDEO=headless KALVO_WRITE_GOLDEN=1 "$build/tests/src/gui/core/test_gui_tsctrl" \
  --gtest_filter='*Golden*'
KALVO_VIDEO=headless KALVO_WRITE_GOLDEN=1 "$build/tests/src/shapes/test_shapes_frames" \
  --gtest_filter='*Golden*'
KALVO_UPDATE_GOLDEN=1 "$build/tests/src/console/interpreter/test_console_interpreter" \
  --gtest_filter='CodeBlock.GoldenListings'
"$python" tests/graphics/testcard/checkCard.py card "$build/tests/graphics/testcard/kalvo_testcard" \
  "$work/card" tests/graphics/testcard/golden.png --write-golden
"$python" tests/src/shell/errorScreen/checkErrorScreen.py "$build/kalvo" \
  tests/src/shell/errorScreen/disc "$work/errorScreen" tests/src/shell/errorScreen --write-golden
"$python" tests/demo/checkDemoScreen.py "$build/kalvo" disc "$work/demo" tests/demo/golden \
  --write-golden
"$python" tests/demo/checkDemoOrder.py "$build/kalvo" disc "$work/order" tests/demo/golden \
  --write-golden
"$python" tests/src/game/objects/checkShapeFrame.py "$build/tests/scene/kalvo_scenetest" \
  tests/src/game/objects/frameDisc disc/world "$work/shapeFrames" \
  tests/src/game/objects/golden/crate.png --write-golden
"$python" tests/src/game/checkGameView.py "$build/tests/src/platform/entry/kalvo_traced" \
  tests/src/game/viewDisc disc/world "$work/viewFrames" tests/src/game/golden/gameView.png \
  --write-golden
echo "remakeGoldens: done; look at the changes before committing:"
git status --short -- tests
