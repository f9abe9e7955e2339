// Detail maps: per material of an interior, a fine detail texture (the material property map's
// "detail:" name) that texture units 2 and 3 lay over the surfaces at 4 and 8 times the base
// texture's tiling, modulated and doubled (the light manager's exposure stage).
//
// The texture's mip levels are faded toward mid-grey (127) when built: with n levels, level k
// keeps (v - 127) x f + 127 of each colour byte, f = 1 - 2k / n clamped to 0 .. 1, so the detail
// vanishes in the distance without any per-pixel work. Materials without a detail texture use a
// 2 x 2 mid-grey default, which leaves the surface as it is.
//
// Nothing is built, bound or switched on unless detail maps are allowed
// (LightManager::qvAllowDetailMaps: the preference and at least 4 usable texture units). A build
// that found them off is repeated by the next bind once they are on again. The interiors reach
// this through their table (interior/interiorLightingHooks.h), whose detail-map entries are
// DetailMapEntries (installed by lightingInstallInteriorHooks, lightingInstall.h). Main thread only.
#ifndef KALVO_LIGHTING_DETAILMAPPING_H
#define KALVO_LIGHTING_DETAILMAPPING_H

#include "core/tVector.h"
#include "platform/types.h"

class GBitmap;
class MaterialList;
class TextureHandle;

class qvDetailMapping {
public:
  qvDetailMapping() = default;
  ~qvDetailMapping() { qvClearDetailMapping(); }
  qvDetailMapping(const qvDetailMapping&) = delete;
  qvDetailMapping& operator=(const qvDetailMapping&) = delete;

  // Builds the detail textures of the list's materials (remembered for a deferred build).
  void qvInitDetailMapping(MaterialList* list);
  // Binds the material's detail texture (the default for none) on units 2 and 3.
  void qvBindDetailMap(U32 material);
  // Releases every texture; the enabled flag stays.
  void qvClearDetailMapping();
  // Switches units 2 and 3 on for the vertex array of two-float coordinates at texCoords.
  void qvEnableDetailMapping(void* texCoords, U32 stride);
  void qvDisableDetailMapping();
  bool qvIsEnabled() const { return mEnabled; }

  // Tests: the default texture and the material's detail texture (null for none).
  TextureHandle* getDefaultTexture() const { return mDefaultTexture; }
  TextureHandle* getDetailTexture(U32 material) const {
    return material < mDetailTextures.size() ? mDetailTextures[material] : nullptr;
  }
  U32 getDetailTextureCount() const { return mDetailTextures.size(); }

  // Fades every level of the bitmap (mip levels built) toward 127 as described above.
  static void fadeMipLevels(GBitmap* bitmap);

private:
  void release();

  TextureHandle* mDefaultTexture = nullptr;
  MaterialList* mPendingList = nullptr;
  Vector<TextureHandle*> mDetailTextures;
  bool mEnabled = false;
};

// The interiors' detail-map entries, on the opaque mapping that create makes (a qvDetailMapping).
namespace DetailMapEntries {
void* create();
void destroy(void* mapping);
void init(void* mapping, MaterialList* list);
void enable(void* mapping, void* texCoords, U32 stride);
void bind(void* mapping, U32 material);
void disable(void* mapping);
}  // namespace DetailMapEntries

#endif
