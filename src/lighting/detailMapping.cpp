// Detail maps (detailMapping.h).
#include "lighting/detailMapping.h"

#include "console/simBase.h"
#include "platform/platform.h"
#include "core/stringTable.h"
#include "graphics/gBitmap.h"
#include "graphics/materialList.h"
#include "graphics/materialPropertyMap.h"
#include "graphics/textureHandle.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl.h"
#include "graphics/wiiglDevice.h"
#include "lighting/lightManager.h"

namespace {

// Modulated and doubled, 127 gives 254 of 255, so grey leaves a surface practically unchanged. The
// default texture and the fade below must share this value.
constexpr U8 kGrey = 127;
constexpr U32 kFirstUnit = 2;  // the detail stages: units 2 (x4) and 3 (x8)
// The factors for units 2 and 3 in that order, indexed by unit - kFirstUnit.
constexpr F32 kScales[2] = {4.0f, 8.0f};

// Registers the bitmap (it becomes the texture's) and holds it with a new handle.
TextureHandle* holdTexture(GBitmap* bitmap) {
  return new TextureHandle(
      TextureManager::registerTexture(nullptr, static_cast<const GBitmap*>(bitmap), false, 0));
}

void multiplyTextureMatrix(F32 scale) {
  // diag(s, s, s, 1) is its own transpose: either entry point gives the same matrix.
  const F32 m[16] = {scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, 1};
  if (gGLState.hasTransposeMatrix)
    wiiglMultTransposeMatrixfARB(m);
  else
    wiiglMultMatrixf(m);
}

}  // namespace

void qvDetailMapping::fadeMipLevels(GBitmap* bitmap) {
  if (bitmap->getFormat() == GBitmap::WiiTexture)
    return;  // a console texture file, not pixels
  const U32 levels = bitmap->getNumMipLevels();
  // At most three bytes per pixel are faded, so the fourth byte of a 4-byte format keeps its
  // value.
  const U32 bpp = bitmap->getBytesPerPixel();
  // The colour bytes of one pixel; formats of fewer bytes fade what they have.
  const U32 colourBytes = bpp < 3 ? bpp : 3;
  if (levels == 0 || colourBytes == 0)
    return;
  const F32 step = 2.0f / F32(levels);
  // With 4 levels the step is 0.5 and f runs 1, 0.5, 0, 0: a byte of 200 becomes 200, 163, 127,
  // 127. A bitmap with a single level keeps its pixels, since f is still 1 there.
  F32 f = 1.0f;
  for (U32 level = 0; level < levels; level++) {
    U8* bits = bitmap->getAddress(0, 0, level);
    const U32 pixels = bitmap->getWidth(level) * bitmap->getHeight(level);
    // Each level is walked as one unbroken run of pixels. As f stays in 0 .. 1, the result lies
    // between the old byte and 127, so the cast to U8 cannot wrap.
    for (U32 p = 0; p < pixels; p++, bits += bpp)
      for (U32 c = 0; c < colourBytes; c++)
        bits[c] = U8(S32((F32(bits[c]) - kGrey) * f + kGrey));
    f -= step;
    // Without the lower bound the last of 4 levels would get f = -0.5 and show the detail inverted
    // instead of plain grey.
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
  }
}

// Leaves mPendingList and mEnabled alone; the callers set what they need after it.
void qvDetailMapping::release() {
  delete mDefaultTexture;
  mDefaultTexture = nullptr;
  for (TextureHandle* t : mDetailTextures)
    delete t;
  mDetailTextures.clear();
}

void qvDetailMapping::qvClearDetailMapping() {
  release();
  mPendingList = nullptr;
}

// The list is stored before the early return, so a call made while detail maps are off still
// leaves something to build from. The list is kept by pointer only and must outlive that use.
void qvDetailMapping::qvInitDetailMapping(MaterialList* list) {
  release();
  mPendingList = list;
  if (!LightManager::qvAllowDetailMaps() || !list)
    return;

  GBitmap* grey = new GBitmap(2, 2, false, GBitmap::RGB);
  // 2 x 2 pixels of 3 bytes, 12 bytes in all.
  dMemset(grey->getWritableBits(), kGrey, 2 * 2 * 3);
  mDefaultTexture = holdTexture(grey);

  MaterialPropertyMap* map = nullptr;
  Sim::findObject("MaterialPropertyMap", map);
  mDetailTextures.setSize(list->size());
  // Goes back to true only when at least one material gets a detail texture. With none, bind,
  // enable and disable return at once.
  mEnabled = false;
  for (U32 i = 0; i < list->size(); i++) {
    // The slot is nulled before the first continue: release() deletes every slot, and bind reads
    // null as "use the default". Slots stay parallel to the list's materials.
    mDetailTextures[i] = nullptr;
    const char* name = list->getMaterialName(i);
    const MaterialPropertyMap::MapEntry* entry =
        map && name ? map->getMapEntry(StringTable->insert(name)) : nullptr;
    if (!entry || !entry->detailName)
      continue;
    GBitmap* bitmap = TextureManager::loadBitmapInstance(entry->detailName, true);
    if (!bitmap)
      continue;
    // The levels must exist before the fade, which works level by level.
    bitmap->extrudeMipLevels(false);
    fadeMipLevels(bitmap);
    mDetailTextures[i] = holdTexture(bitmap);
    mEnabled = true;
  }
}

void qvDetailMapping::qvBindDetailMap(U32 material) {
  if (!LightManager::qvAllowDetailMaps() || !mEnabled)
    return;
  if (mDetailTextures.empty() && mPendingList) {
    MaterialList* pending = mPendingList;
    qvInitDetailMapping(pending);
    // Cleared after the call, not before, because qvInitDetailMapping stores the list again
    // itself.
    mPendingList = nullptr;
  }
  // Also covers the state after qvClearDetailMapping, when the vector is empty but mEnabled may
  // still be true.
  if (material >= mDetailTextures.size())
    return;
  const TextureHandle* t = mDetailTextures[material] ? mDetailTextures[material] : mDefaultTexture;
  const U32 name = t ? t->getGLName() : 0;
  // Both units get the same texture; only their texture matrices differ. On return unit 3 is the
  // active one.
  for (U32 unit = kFirstUnit; unit < kFirstUnit + 2; unit++) {
    wiiglActiveTextureARB(GLenum(GL_TEXTURE0_ARB + unit));
    wiiglBindTexture(GL_TEXTURE_2D, name);
  }
}

// Must be paired with qvDisableDetailMapping, with mEnabled and the permission unchanged in
// between, since each call here pushes one texture matrix on both units.
void qvDetailMapping::qvEnableDetailMapping(void* texCoords, U32 stride) {
  if (!LightManager::qvAllowDetailMaps() || !mEnabled)
    return;
  for (U32 i = 0; i < 2; i++) {
    // The texture matrix stack belongs to the active unit, so the unit is selected before the
    // push. A coordinate (0.5, 0.25) becomes (2, 1) on unit 2 and (4, 2) on unit 3.
    wiiglActiveTextureARB(GLenum(GL_TEXTURE0_ARB + kFirstUnit + i));
    wiiglEnable(GL_TEXTURE_2D);
    LightManager::qvSetupExposureRendering();
    wiiglMatrixMode(GL_TEXTURE);
    wiiglPushMatrix();
    multiplyTextureMatrix(kScales[i]);
  }
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglActiveTextureARB(GL_TEXTURE0_ARB);
  for (U32 unit = kFirstUnit; unit < kFirstUnit + 2; unit++) {
    wiiglClientActiveTextureARB(GLenum(GL_TEXTURE0_ARB + unit));
    wiiglEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // OpenGL keeps the pointer, not the data: the array must stay valid until the surfaces are
    // drawn.
    wiiglTexCoordPointer(2, GL_FLOAT, GLsizei(stride), texCoords);
  }
  wiiglClientActiveTextureARB(GL_TEXTURE0_ARB);
}

void qvDetailMapping::qvDisableDetailMapping() {
  if (!LightManager::qvAllowDetailMaps() || !mEnabled)
    return;
  for (U32 unit = kFirstUnit + 2; unit-- > kFirstUnit;) {
    wiiglClientActiveTextureARB(GLenum(GL_TEXTURE0_ARB + unit));
    wiiglDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  wiiglClientActiveTextureARB(GL_TEXTURE0_ARB);
  // Undoes the enable in reverse unit order, popping the one matrix pushed on each unit, then
  // leaves modelview mode and unit 0 selected as enable does.
  for (U32 unit = kFirstUnit + 2; unit-- > kFirstUnit;) {
    wiiglActiveTextureARB(GLenum(GL_TEXTURE0_ARB + unit));
    wiiglMatrixMode(GL_TEXTURE);
    wiiglPopMatrix();
    LightManager::qvResetExposureRendering();
    wiiglDisable(GL_TEXTURE_2D);
  }
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglActiveTextureARB(GL_TEXTURE0_ARB);
}

// ---- the interiors' entries --------------------------------------------------------------------

namespace {
qvDetailMapping* asMapping(void* m) { return static_cast<qvDetailMapping*>(m); }
}  // namespace

namespace DetailMapEntries {
void* create() { return new qvDetailMapping; }
// The cast gives delete the real type; deleting through void* would not run the destructor that
// frees the textures.
void destroy(void* m) { delete asMapping(m); }
void init(void* m, MaterialList* list) { asMapping(m)->qvInitDetailMapping(list); }
void enable(void* m, void* texCoords, U32 stride) {
  asMapping(m)->qvEnableDetailMapping(texCoords, stride);
}
void bind(void* m, U32 material) { asMapping(m)->qvBindDetailMap(material); }
void disable(void* m) { asMapping(m)->qvDisableDetailMapping(); }
}  // namespace DetailMapEntries
