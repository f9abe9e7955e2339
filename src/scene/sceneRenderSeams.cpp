// The frame's tables for the subsystems above the scene layer (sceneRenderSeams.h).
#include "scene/sceneRenderSeams.h"

namespace {
// Forwards the frame's questions about shapes, terrain, sky and lights to the tables last
// installed, held in four file-wide pointers. The pointers are read afresh on each call, so
// installing or removing a table takes effect from the next call. Only the table's address is
// kept, and its entries are called without a null test, so an installed table must fill them all.
const SceneShapeRenderHooks* gShapes = nullptr;
const SceneTerrainHooks* gTerrain = nullptr;
const SceneSkyHooks* gSky = nullptr;
const SceneLightHooks* gLights = nullptr;
}  // namespace

namespace SceneRenderSeam {

void installShapeRenderHooks(const SceneShapeRenderHooks* hooks) { gShapes = hooks; }
void installTerrainHooks(const SceneTerrainHooks* hooks) { gTerrain = hooks; }
void installSkyHooks(const SceneSkyHooks* hooks) { gSky = hooks; }
void installLightHooks(const SceneLightHooks* hooks) { gLights = hooks; }

bool isShapeObject(SceneObject* obj) { return gShapes && gShapes->isShapeObject(obj); }

void resetShapeRenderState() {
  if (gShapes)
    gShapes->resetRenderState();
}

bool hasTerrain() { return gTerrain != nullptr; }

bool terrainHeight(SceneObject* terrain, const Point2F& point, F32* height) {
  *height = 0.0f;
  // With no table the caller gets false and the 0 stored above, so the output is set either way.
  return gTerrain && gTerrain->getHeight(terrain, point, height);
}

bool terrainCastRay(SceneObject* terrain, const Point3F& start, const Point3F& end,
                    RayInfo* info) {
  return gTerrain && gTerrain->castRay(terrain, start, end, info);
}

void terrainHeightRange(SceneObject* terrain, U16* lowest, U16* highest) {
  *lowest = *highest = 0;
  if (gTerrain)
    gTerrain->getHeightRange(terrain, lowest, highest);
}

TextureHandle skyEnvironmentMap(SceneObject* sky) {
  // A null sky also yields the empty handle, without reaching the hook.
  return gSky && sky ? gSky->getEnvironmentMap(sky) : TextureHandle();
}

void registerGlobalLights(LightManager* manager, bool staticLighting) {
  if (gLights)
    gLights->registerGlobalLights(manager, staticLighting);
}

}  // namespace SceneRenderSeam
