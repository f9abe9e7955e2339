// Empty steps of the subsystems that are not built yet (see shell_local.h). Each is replaced by
// the real call when its subsystem lands; until then the loop and the tables run without it.
#include "shell/shell_local.h"

namespace ShellSeam {
void registerResourceLoaders() {}
void midiSystemInit() {}
void interiorsInit() {}
void shapesInit() {}
void shapesDestroy() {}
void interiorsDestroy() {}
void terrainRenderInit() {}
void gameInit() {}
void moveManagerInit() {}
void sceneGraphsCreate() {}
void decalManagerCreate() {}
void managersCreate() {}
void managersDestroy() {}
void sceneGraphsDestroy() {}
void terrainRenderShutdown() {}
void serverProcess(U32) {}
void clientProcess(U32) {}
void shadowCleanupUnused() {}
void shapeBaseNextRenderFrame() {}
}  // namespace ShellSeam
