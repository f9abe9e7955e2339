// The scene test program: the real program (the game object, start-up, host settings and main
// loop of src/kalvo/entry/main.cpp) plus the scene and network test support (TestSceneBox,
// TestZoneManager, TestSceneView, sceneSetFog, TestConnection), with the console's print output
// on standard output so a test sees the disc's RESULT lines.
#include <stdio.h>

#include "console/console.h"
#include "kalvo/entry/kalvoEntry.h"
#include "shell/demoGame.h"

static DemoGame sGame;

int main() {
  Con::setPrintTap([](ConsoleLogEntry::Level, const char* line) {
    printf("%s\n", line);
    fflush(stdout);
  });
  return wiiConsoleMain();
}
