// The lighting system's entries in the tables of the layers below it (lightingInstall.h). The
// interiors' table is made here, once, from the relight and the detail maps (detailMapping.h).
#include "lighting/lightingInstall.h"

#include "game/sceneLightingHooks.h"
#include "interior/interiorLightingHooks.h"
#include "lighting/detailMapping.h"
#include "lighting/sceneLighting.h"

namespace {

// The light-map manager relights once its textures are back (flag 4: cache only).
void relightAfterTextures() { SceneLighting::lightScene(nullptr, SceneLighting::CacheOnly); }

const SceneLightingHooks::Table kSceneLightingTable = {
    SceneLighting::lightScene,
    SceneLighting::isLighting,
};

bool detailMappingEnabled(void* mapping) {
  return static_cast<const qvDetailMapping*>(mapping)->qvIsEnabled();
}

const InteriorLightingHooks::Table kInteriorLightingTable = {
    relightAfterTextures,       DetailMapEntries::create, DetailMapEntries::destroy,
    DetailMapEntries::init,     detailMappingEnabled,     DetailMapEntries::enable,
    DetailMapEntries::bind,     DetailMapEntries::disable,
};

}  // namespace

void lightingInstallRelightHooks() { SceneLightingHooks::install(&kSceneLightingTable); }

void lightingInstallInteriorHooks() { InteriorLightingHooks::install(&kInteriorLightingTable); }
