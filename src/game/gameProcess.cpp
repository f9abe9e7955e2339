// Frame processing of the game framework (gameProcess.h) and its console variables.
#include "game/gameProcess.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/iTickable.h"
#include "game/gameConnection.h"
#include "game/moveManager.h"
#include "game/processList.h"
#include "scene/detailManager.h"
#include "scene/sceneGraph.h"
#include "sound/audio.h"

F32 gMovementSpeed = 1.0f;

namespace {

// Graphics and GUI preferences that their readers look up by name; bound here so that they exist
// with their defaults from start-up.
bool sUnloadResourcesOnSleep = false;
bool sDisableEXTPalettedTexture = false;
bool sDisableEXTCompiledVertexArray = false;
bool sDisableARBMultitexture = false;
bool sDisableEXTTexEnvCombine = false;
bool sDisableARBTextureCompression = false;
bool sNoEnvColor = false;
F32 sGammaCorrection = 0.5f;
bool sNoDrawArraysAlpha = false;
bool sDisableEXTFogCoord = false;

// The console mirror of the current field of view (degrees).
F32 sCameraFovMirror = 90.0f;

}  // namespace

void GameInit() {
  Con::addVariable("movementSpeed", TypeF32, &gMovementSpeed);
  Con::addVariable("$pref::GUI::unloadResourcesOnSleep", TypeBool, &sUnloadResourcesOnSleep);
  Con::addVariable("$pref::OpenGL::disableEXTPalettedTexture", TypeBool,
                   &sDisableEXTPalettedTexture);
  Con::addVariable("$pref::OpenGL::disableEXTCompiledVertexArray", TypeBool,
                   &sDisableEXTCompiledVertexArray);
  Con::addVariable("$pref::OpenGL::disableARBMultitexture", TypeBool, &sDisableARBMultitexture);
  Con::addVariable("$pref::OpenGL::disableEXTTexEnvCombine", TypeBool, &sDisableEXTTexEnvCombine);
  Con::addVariable("$pref::OpenGL::disableARBTextureCompression", TypeBool,
                   &sDisableARBTextureCompression);
  Con::addVariable("$pref::OpenGL::noEnvColor", TypeBool, &sNoEnvColor);
  Con::addVariable("$pref::OpenGL::gammaCorrection", TypeF32, &sGammaCorrection);
  Con::addVariable("$pref::OpenGL::noDrawArraysAlpha", TypeBool, &sNoDrawArraysAlpha);
  Con::addVariable("$pref::OpenGL::disableEXTFogCoord", TypeBool, &sDisableEXTFogCoord);
  Con::addVariable("$pref::TS::autoDetail", TypeF32, &DetailManager::smDetailScale);
  Con::addVariable("$pref::visibleDistanceMod", TypeF32, &SceneGraph::smVisibleDistanceMod);
  Con::addVariable("cameraFov", TypeF32, &sCameraFovMirror);
}

bool serverProcess(U32 elapsedMs) { return gServerProcessList.advanceServerTime(elapsedMs); }

F32 GameGetCameraFov() { return sCameraFovMirror; }

void GameSetCameraFov(F32 fov) { sCameraFovMirror = fov; }

bool clientProcess(U32 elapsedMs) {
  ITickable::advanceTime(elapsedMs);
  const bool ticked = gClientProcessList.advanceClientTime(elapsedMs);
  if (GameConnection* connection = GameConnection::getConnectionToServer())
    connection->detectLag();
  alxCadenceUpdate();
  return ticked;
}
