// What the scene layer needs of subsystems that sit above it: one table each, installed at
// start-up by the subsystem that provides it. Until then each answer is the neutral one.
//
//   - the outdoor environment: whether an object is its `Sky` (the graph's current sky);
//   - the lighting system: the light manager a scene graph embeds (created with the graph,
//     destroyed with it; none until lighting lands).
#ifndef KALVO_SCENE_SCENESEAMS_H
#define KALVO_SCENE_SCENESEAMS_H

#include "math/mBox.h"

class SceneObject;
class LightManager;

struct SceneEnvironmentHooks {
  bool (*isSky)(SceneObject* obj);
};

struct SceneLightingHooks {
  LightManager* (*createLightManager)();
  void (*destroyLightManager)(LightManager* manager);
};

namespace SceneSeam {
// Each install takes a table that lives for the rest of the run, or null to remove it.
void installEnvironmentHooks(const SceneEnvironmentHooks* hooks);
void installLightingHooks(const SceneLightingHooks* hooks);

bool isSky(SceneObject* obj);
LightManager* createLightManager();
void destroyLightManager(LightManager* manager);
}  // namespace SceneSeam

#endif
