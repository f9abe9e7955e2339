// The lighting system's entries in the tables of the layers below it that reach the relight.
// The interiors' table is made here, once: its detail-map entries belong to the detail maps and
// stay null until they are built.
#include "game/sceneLightingHooks.h"
#include "interior/interiorLightingHooks.h"
#include "lighting/sceneLighting.h"

namespace {

// The light-map manager relights once its textures are back (flag 4: cache only).
void relightAfterTextures() { SceneLighting::lightScene(nullptr, SceneLighting::CacheOnly); }

const SceneLightingHooks::Table kSceneLightingTable = {
    SceneLighting::lightScene,
    SceneLighting::isLighting,
};

const InteriorLightingHooks::Table kInteriorLightingTable = {
    relightAfterTextures,
    nullptr,  // createDetailMapping
    nullptr,  // destroyDetailMapping
    nullptr,  // initDetailMapping
    nullptr,  // enableDetailMapping
    nullptr,  // bindDetailMap
    nullptr,  // disableDetailMapping
};

}  // namespace

void lightingInstallRelightHooks() {
  SceneLightingHooks::install(&kSceneLightingTable);
  InteriorLightingHooks::install(&kInteriorLightingTable);
}
