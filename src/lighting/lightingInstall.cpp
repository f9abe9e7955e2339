// The lighting system's entries in the tables of the layers below it (lightingInstall.h). The
// interiors' table is made here, once, from the relight and the detail maps (detailMapping.h).
#include "lighting/lightingInstall.h"

#include "game/sceneLightingHooks.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLMManager.h"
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

const char* interiorFileName(SceneObject* obj) {
  InteriorInstance* instance = dynamic_cast<InteriorInstance*>(obj);
  return instance ? instance->getInteriorFileName() : nullptr;
}

bool interiorVertexLighting() { return Interior::smUseVertexLighting; }

void clearInstanceLightmaps(SceneObject* obj) {
  InteriorInstance* instance = dynamic_cast<InteriorInstance*>(obj);
  if (!instance)
    return;
  for (U32 d = 0; d < instance->getNumDetailLevels(); d++)
    gInteriorLMManager.clearLightmaps(instance->getDetailLevel(d)->getLMHandle(),
                                      instance->getLMHandle());
}

// The interior and terrain proxies. The instance keeps its effective GL-lighting flag (it has
// no setter for it), so that entry stays empty.
const RelightHooks::Table kRelightTable = {
    SceneLighting::createProxy, nullptr, interiorFileName, interiorVertexLighting,
    clearInstanceLightmaps,
};

}  // namespace

void lightingInstallRelightHooks() {
  SceneLightingHooks::install(&kSceneLightingTable);
  RelightHooks::install(&kRelightTable);
}

void lightingInstallInteriorHooks() { InteriorLightingHooks::install(&kInteriorLightingTable); }
