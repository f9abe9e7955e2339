// The start-up steps the shell's tables take into other subsystems (see shell_local.h): the real
// calls of the subsystems that exist, and empty steps for those not built yet, which their
// subsystem fills when it lands; until then the loop and the tables run without them. Also the
// canvas's hook table (the default of `CanvasHooks`).
#include "shell/shell_local.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "fx/cameraFXMgr.h"
#include "fx/particleEmitter.h"
#include "fx/underLava.h"
#include "game/gameConnection.h"
#include "game/gameProcess.h"
#include "game/items/debris.h"
#include "game/mission/physicalZone.h"
#include "game/mission/trigger.h"
#include "game/objects/shapeBase.h"
#include "game/vehicles/wheeledVehicle.h"
#include "game/tools/badWordFilter.h"
#include "gui/guiCanvas.h"
#include "interior/floorPlanRes.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLMManager.h"
#include "interior/interiorMapRes.h"
#include "interior/interiorRes.h"
#include "lighting/lightManager.h"
#include "lighting/lightingInstall.h"
#include "lighting/objectShadows.h"
#include "lighting/objects/lightObject.h"
#include "net/netConnection.h"
#include "scene/decalManager.h"
#include "scene/pathManager.h"
#include "scene/sceneGraph.h"
#include "shapes/detailManager.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"
#include "shell/actionMap.h"
#include "shell/demoGame.h"
#include "shell/homeMenu.h"
#include "shell/wiiInput.h"
#include "sound/audio.h"
#include "sound/world/ambientAudioManager.h"
#include "terrain/sky.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainFile.h"
#include "terrain/terrainRender.h"
#include "terrain/waterBlock.h"

namespace ShellStartup {
void registerResourceLoaders() {
  registerShapeResourceConstructor();
  registerTerrainResourceConstructor();
  ResourceManager->registerExtension(".dif", constructInteriorDIF);
  ResourceManager->registerExtension(".flr", constructFloorPlanFLR);
  ResourceManager->registerExtension(".map", constructInteriorMAP);
}
void interiorsInit() {
  InteriorLMManager::init();
  InteriorInstance::init();
  InteriorInstance::installHooks();
}
void shapesInit() { TSShapeInstance::init(); }
void shapesDestroy() { TSShapeInstance::destroy(); }
void interiorsDestroy() {
  InteriorInstance::removeHooks();
  InteriorInstance::destroy();
  InteriorLMManager::destroy();
}
void terrainRenderInit() { TerrainRender::init(); }
void sceneGraphsCreate() {
  lightingInstallSceneHooks();  // before the graphs: each makes its light manager through it
  lightingInstallRelightHooks();
  lightObjectsInstallHooks();  // the light-group and light-object answers
  SceneGraph::createGraphs();
  TerrainBlock::installHooks();
  Sky::installHooks();
  containerInstallViewServices();
  shapeBaseInstallViewServices();
  lightingInstallObjectShadows();
  wheeledVehicleInstallShadowHooks();  // the tires in the object shadows
  lightingInstallInteriorHooks();  // the relight and the detail maps, one table
  GameConnection::installViewServices();
  GameInstallViewServices();
  PhysicalZone::installHooks();
  Trigger::installInteriorHooks();  // the interiors' door triggers
  WaterBlock::installShapeHooks();
  particleEmittersInstallHooks();
  debrisInstallHooks();
  fxInstallRenderFilterHooks();
}
void decalManagerCreate() { ::decalManagerCreate(); }
void managersCreate() {
  DetailManager::init();
  PathManager::init();
  BadWordFilter::create();
  ParticleEngine::init();
}
void managersDestroy() {
  gCamFXMgr.clear();  // before the engine heap goes
  ParticleEngine::destroy();
  BadWordFilter::destroy();
  PathManager::destroy();
  DetailManager::shutdown();
}
void sceneGraphsDestroy() {
  decalManagerDestroy();
  SceneGraph::destroyGraphs();
}
void terrainRenderShutdown() { TerrainRender::shutdown(); }
void soundHooksInstall() {
  const HomeMenuSoundHooks hooks = {alxPauseAll, alxUnpauseAll};
  homemenuSetSoundHooks(&hooks);
  Audio::setFilesDownloadedQuery(NetConnection::filesWereDownloaded);
  AmbientAudioManager::installUpdateHook();
  // The water blocks answer the ambient sound manager's water queries.
  static AmbientAudioWorld world;
  world = AmbientAudioManager::defaultWorld();
  world.isWaterBlock = WaterBlock::isWaterBlockObject;
  world.isPointSubmerged = WaterBlock::objectPointSubmerged;
  world.waterEnvironment = WaterBlock::objectEnvironment;
  // The interior instances answer its interior queries.
  world.isInterior = InteriorInstance::isInstance;
  world.interiorProfile = InteriorInstance::audioProfileOf;
  world.interiorInAlarm = InteriorInstance::inAlarmOf;
  world.interiorEnvironment = InteriorInstance::audioEnvironmentOf;
  world.interiorSurfaceFlags = InteriorInstance::surfaceFlagsOf;
  world.pointInsideScale = InteriorInstance::pointInsideScaleOf;
  AmbientAudioManager::setWorld(&world);
}
void shadowCleanupUnused() { qvObjectShadowMonitor::qvCleanupUnused(); }
}  // namespace ShellStartup

// ---- The canvas --------------------------------------------------------------------------------
// The GUI sits below the shell: the loop reaches the canvas through this table, and the canvas
// reaches the remotes' pointer sensors, the connected remotes' cursors and the action maps' key
// descriptions through the hooks installed at set-up.

namespace {

bool describeKey(const char* text, U32* keyCode, U32* modifiers) {
  EventDescriptor desc;
  if (!ActionMap::createEventDescriptor(text, &desc))
    return false;
  *keyCode = desc.objCode;
  *modifiers = desc.modifiers;
  return true;
}

const GuiShellHooks kGuiHooks = {wiiEnableDPD, wiiDisableDPD, Input::initCursors, describeKey,
                                 ActionMap::getDeviceName, ActionMap::buildActionString,
                                 ActionMap::getKeyString};

const CanvasHooks::Table kGuiCanvas = {guiCanvasExists,        guiCanvasProcessInputEvent,
                                       guiCanvasProcessMouseMoveEvent, guiCanvasAdvanceTime,
                                       guiCanvasRenderFrame,   guiCanvasResetUpdateRegions};

}  // namespace

namespace CanvasHooks {
const Table* gTable = &kGuiCanvas;
void install(const Table* table) { gTable = table ? table : &kGuiCanvas; }
}  // namespace CanvasHooks

namespace ShellStartup {
void guiHooksInstall() { GuiCanvas::setShellHooks(&kGuiHooks); }
}  // namespace ShellStartup
