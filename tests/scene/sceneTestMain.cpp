// The scene test program: the real program (the game object, start-up, host settings and main
// loop of src/kalvo/entry/main.cpp) plus the scene and network test support (TestSceneBox,
// TestZoneManager, TestSceneView, sceneSetFog, TestConnection) and the switch of the objects' debug
// bounding boxes (sceneShowBoundingBoxes), with the console's print output on standard output so
// a test sees the disc's RESULT lines.
#include <stdio.h>

#include "console/console.h"
#include "game/gameBase.h"
#include "platform/platform.h"
#include "kalvo/entry/kalvoEntry.h"
#include "shell/demoGame.h"

static DemoGame sGame;

ConsoleFunction(sceneShowBoundingBoxes, void, 2, 2, "(bool)") {
  GameBase::gShowBoundingBox = dAtob(argv[1]);
}

int main() {
  Con::setPrintTap([](ConsoleLogEntry::Level, const char* line) {
    printf("%s\n", line);
    fflush(stdout);
  });
  return wiiConsoleMain();
}
