// The installed tables of the scene layer's providers (sceneHooks.h), and the wrappers whose
// neutral answer needs more than a constant.
#include "scene/sceneHooks.h"

#include "core/stream.h"
#include "graphics/wiigl.h"
#include "graphics/wiiglDevice.h"
#include "scene/lightInfo.h"

namespace SkyHooks {
// Holds one table pointer per provider, null until installed, and the lighting wrappers that test
// pointer and entry on every call, so a table may lack entries.
const Table* gTable = nullptr;
}
namespace TerrainHooks {
const Table* gTable = nullptr;
}
namespace InteriorHooks {
const Table* gTable = nullptr;
}
namespace ShapeHooks {
const Table* gTable = nullptr;
}

namespace LightingHooks {
const Table* gTable = nullptr;

bool getSpecialLight(LightManager* manager, U32 type, LightInfo* out) {
  // Occupancy is asked first, since the getter's default for an empty slot would pass for a real
  // light; on false, *out stays untouched.
  if (!gTable || !gTable->hasSpecialLight || !gTable->getSpecialLight ||
      !gTable->hasSpecialLight(manager, type))
    return false;
  *out = *gTable->getSpecialLight(manager, type);
  return true;
}

void resetExposureRendering() {
  if (gTable && gTable->resetExposureRendering) {
    gTable->resetExposureRendering();
    return;
  }
  if (dglDoesSupportARBMultitexture() && dglDoesSupportTextureEnvCombine()) {
    wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // The scale stays in the unit's state even while replace ignores it, so a later switch to
    // combine would inherit a leftover value.
    wiiglTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
  }
}

ColorF getSelfIlluminationColor(const ColorF& color) {
  if (gTable && gTable->getSelfIlluminationColor)
    return gTable->getSelfIlluminationColor(color);
  return color;
}
}  // namespace LightingHooks
