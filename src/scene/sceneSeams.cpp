// The scene layer's tables for the subsystems above it (sceneSeams.h).
#include "scene/sceneSeams.h"

namespace {
const SceneEnvironmentHooks* gEnvironment = nullptr;
const SceneLightingHooks* gLighting = nullptr;
const SceneAmbientHooks* gAmbient = nullptr;
}  // namespace

namespace SceneSeam {

void installEnvironmentHooks(const SceneEnvironmentHooks* hooks) { gEnvironment = hooks; }
void installLightingHooks(const SceneLightingHooks* hooks) { gLighting = hooks; }
void installAmbientHooks(const SceneAmbientHooks* hooks) { gAmbient = hooks; }
const SceneAmbientHooks* ambientHooks() { return gAmbient; }

bool isSky(SceneObject* obj) { return gEnvironment && gEnvironment->isSky(obj); }

LightManager* createLightManager() {
  return gLighting ? gLighting->createLightManager() : nullptr;
}

void destroyLightManager(LightManager* manager) {
  if (gLighting && manager)
    gLighting->destroyLightManager(manager);
}

}  // namespace SceneSeam
