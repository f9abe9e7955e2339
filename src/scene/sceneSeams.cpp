// The scene layer's tables for the subsystems above it (sceneSeams.h).
#include "scene/sceneSeams.h"

#include "core/stream.h"
#include "graphics/wiigl.h"
#include "graphics/wiiglDevice.h"

namespace {
// Passes the scene layer's calls on to the environment, lighting and ambient tables, each held as
// a bare pointer that its install replaces. Lighting entries are tested one by one, so a table may
// leave some null and those calls fall back to the neutral result. The sky test checks only for
// the table, and ambient callers receive the table itself, which may be null.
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
  return gLighting && gLighting->createLightManager ? gLighting->createLightManager() : nullptr;
}

// The lighting table must still be installed at this point: without it nothing is destroyed. A
// null manager is skipped.
void destroyLightManager(LightManager* manager) {
  if (gLighting && gLighting->destroyLightManager && manager)
    gLighting->destroyLightManager(manager);
}

void qvSetupExposureRendering() {
  if (gLighting && gLighting->setupExposureRendering)
    gLighting->setupExposureRendering();
}

void qvResetExposureRendering() {
  if (gLighting && gLighting->resetExposureRendering) {
    gLighting->resetExposureRendering();
    // The hook replaces the default below entirely; falling through would overwrite the texture
    // environment it has just set.
    return;
  }
  // Reached also when a table is installed without a reset entry. The calls change whichever
  // texture unit is active, so the caller selects it first.
  if (dglDoesSupportARBMultitexture() && dglDoesSupportTextureEnvCombine()) {
    wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    wiiglTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
  }
}

bool qvSelfIlluminationOn() {
  return gLighting && gLighting->selfIlluminationOn && gLighting->selfIlluminationOn();
}

ColorF qvGetSelfIlluminationColor(const ColorF& color) {
  if (gLighting && gLighting->getSelfIlluminationColor)
    return gLighting->getSelfIlluminationColor(color);
  return color;
}

void qvSetupLights(LightManager* manager, SceneObject* obj) {
  if (gLighting && gLighting->setupLights)
    gLighting->setupLights(manager, obj);
}

void qvResetLights(LightManager* manager) {
  if (gLighting && gLighting->resetLights)
    gLighting->resetLights(manager);
}

// Looks at the table alone, so it can be true while single entries are null.
bool qvLightingPresent() { return gLighting != nullptr; }

void qvGetLightsForObj(LightManager* manager, const SceneObject* obj,
                       Vector<LightInfo*>* selected) {
  // Emptied before the test, so a reused list keeps no lights from an earlier object when there is
  // no hook.
  selected->clear();
  if (gLighting && gLighting->getLightsForObj)
    gLighting->getLightsForObj(manager, obj, selected);
}

void qvRegisterGlobalLight(LightManager* manager, LightInfo* light) {
  if (gLighting && gLighting->registerGlobalLight)
    gLighting->registerGlobalLight(manager, light);
}

}  // namespace SceneSeam
