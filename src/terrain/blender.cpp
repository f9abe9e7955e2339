// The material blender (blender.h): one additive quad per present material per square, drawn in
// the frame buffer's work area and copied into the target's mip levels.
#include "terrain/blender.h"

#include "graphics/dgl.h"
#include "graphics/gBitmap.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl.h"
#include "math/mRect.h"
#include "terrain/terrainFile.h"

namespace {
// Texture kind of the source textures: every level of the caller's bitmap, which stays the
// caller's (forgotten by the manager after the upload).
constexpr TextureHandleType kSourceKind = 5;
// The temporary copy of the work area: level 0 only, freed after the upload.
constexpr TextureHandleType kSaveKind = 0;

// Spreads the whole bound texture once over the rectangle. Colour, blending and texturing are
// whatever the caller has set, so the same quad serves to clear, shrink and restore.
void drawQuad(F32 x0, F32 y0, F32 x1, F32 y1) {
  wiiglBegin(GL_QUADS);
  wiiglTexCoord2f(0.0f, 1.0f);
  wiiglVertex2f(x0, y1);
  wiiglTexCoord2f(1.0f, 1.0f);
  wiiglVertex2f(x1, y1);
  wiiglTexCoord2f(1.0f, 0.0f);
  wiiglVertex2f(x1, y0);
  wiiglTexCoord2f(0.0f, 0.0f);
  wiiglVertex2f(x0, y0);
  wiiglEnd();
}
}  // namespace

// The count is clamped to 0..8 (12 gives 8, -3 gives 0), and `addSourceTexture` and `blendGL`
// bound their index by the clamped value.
Blender::Blender(S32 count, S32 unused, U8** alphaMaps, const GridSquare* flags)
    : mCount(count < 0 ? 0 : (count > MaxMaterials ? MaxMaterials : count)), mUnused(unused),
      mFlags(flags) {
  // Only the pointers are copied: the maps must outlive the blender, the array that lists them
  // need not.
  for (S32 i = 0; i < MaxMaterials; i++)
    mAlphaMaps[i] = i < mCount ? alphaMaps[i] : nullptr;
}

Blender::~Blender() {}

void Blender::addSourceTexture(S32 index, GBitmap* bitmap) {
  // A bad index or a null bitmap leaves the slots as they were; a second bitmap for the same index
  // replaces the first texture.
  if (index < 0 || index >= mCount || !bitmap)
    return;
  mSources[index] =
      TextureHandle(TextureManager::registerTexture(nullptr, bitmap, kSourceKind, false));
}

void Blender::blend(TextureHandle target, S32 x, S32 y, S32 level, const U16* lightMap) {
  // `target` is a copy: the reference is held for the call.
  blendGL(target, x, y, level, lightMap);
}

void Blender::blendGL(const TextureHandle& target, S32 x, S32 y, S32 level, const U16*) {
  if (level < 0 || level > 7 || !target.isValid())
    return;
  // Level 2 gives 4 x 4 squares of 32 pixels, level 7 gives 128 x 128 of one pixel. Level 8 would
  // shrink a square to 0 pixels, hence the limit above.
  const S32 n = 1 << level;
  const F32 p = F32(WorkSize >> level);  // pixels per square

  RectI savedViewport;
  dglGetViewport(&savedViewport);
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPushMatrix();
  wiiglLoadIdentity();
  // One unit is one pixel and y = 0 is the top of the work area, so the positions below are pixel
  // offsets inside it.
  wiiglOrtho(0, WorkSize, WorkSize, 0, 0, 1);
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPushMatrix();
  wiiglLoadIdentity();
  wiiglViewport(WorkOrigin, WorkOrigin, WorkSize, WorkSize);

  wiiglActiveTextureARB(GL_TEXTURE0_ARB);
  wiiglDisable(GL_CULL_FACE);
  wiiglDisable(GL_DEPTH_TEST);
  wiiglDisable(GL_BLEND);
  wiiglBlendFunc(GL_ONE, GL_ONE);
  wiiglDisable(GL_TEXTURE_2D);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

  // Save the work area.
  TextureHandle saved(TextureManager::registerTexture(
      nullptr, new GBitmap(WorkSize, WorkSize, false, GBitmap::RGB), kSaveKind, true));
  // This copy must come before the clear, which overwrites the same pixels.
  wiiglEnable(GL_TEXTURE_2D);
  wiiglBindTexture(GL_TEXTURE_2D, saved.getGLName());
  wiiglCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, WorkOrigin, WorkOrigin, WorkSize, WorkSize);
  wiiglDisable(GL_TEXTURE_2D);

  // Clear it.
  wiiglColor4f(0, 0, 0, 0);
  drawQuad(0, 0, F32(WorkSize), F32(WorkSize));

  // Sum the materials.
  wiiglEnable(GL_TEXTURE_2D);
  // With GL_ONE, GL_ONE set above, each material now adds to the pixels already there. The clear
  // needed blending off to replace them.
  wiiglEnable(GL_BLEND);
  for (S32 i = 0; i < mCount; i++) {
    const U8* alpha = mAlphaMaps[i];
    // Without a flags grid no material is drawn, yet the target is still written, all black.
    if (!alpha || !mFlags)
      continue;
    const U16 present = U16(1u << (GridSquare::MaterialShift + i));
    wiiglBindTexture(GL_TEXTURE_2D, mSources[i].getGLName());
    wiiglBegin(GL_QUADS);
    for (S32 j = 0; j < n; j++) {
      const S32 sy = (y + j) & 255;
      for (S32 k = 0; k < n; k++) {
        const S32 sx = (x + k) & 255;
        if (!(mFlags[Terrain::wrapIndex(sx, sy)].flags & present))
          continue;
        // Each square shows an eighth of the texture: square 13 runs from 0.625 to 0.75. As 256 is
        // a multiple of 8, the pattern joins up across the wrap.
        const F32 s0 = F32(sx & 7) * 0.125f, t0 = F32(sy & 7) * 0.125f;
        const F32 x0 = F32(k) * p, y0 = F32(j) * p;
        const U8 a00 = alpha[Terrain::wrapIndex(sx, sy)];
        const U8 a10 = alpha[Terrain::wrapIndex(sx + 1, sy)];
        const U8 a01 = alpha[Terrain::wrapIndex(sx, sy + 1)];
        const U8 a11 = alpha[Terrain::wrapIndex(sx + 1, sy + 1)];
        wiiglColor4ub(a01, a01, a01, a01);
        wiiglTexCoord2f(s0, t0 + 0.125f);
        wiiglVertex2f(x0, y0 + p);
        wiiglColor4ub(a11, a11, a11, a11);
        wiiglTexCoord2f(s0 + 0.125f, t0 + 0.125f);
        wiiglVertex2f(x0 + p, y0 + p);
        wiiglColor4ub(a10, a10, a10, a10);
        wiiglTexCoord2f(s0 + 0.125f, t0);
        wiiglVertex2f(x0 + p, y0);
        wiiglColor4ub(a00, a00, a00, a00);
        wiiglTexCoord2f(s0, t0);
        wiiglVertex2f(x0, y0);
      }
    }
    wiiglEnd();
  }

  // Mip 0 must be taken before the redraws below draw over the sum. The target stays bound through
  // the loop, as the source of each draw and the destination of each copy.
  wiiglBindTexture(GL_TEXTURE_2D, target.getGLName());
  wiiglCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, WorkOrigin, WorkOrigin, WorkSize, WorkSize);

  // Mip levels 1-4 by half-size redraws of the target.
  wiiglDisable(GL_BLEND);
  wiiglBlendFunc(GL_ONE, GL_ZERO);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  wiiglColor4f(1, 1, 1, 1);
  // Plain linear filtering makes each redraw sample mip 0 alone, so the levels not yet written are
  // never read.
  wiiglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  wiiglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  S32 mip = 1;
  for (S32 size = WorkSize / 2; size >= 8; size /= 2, mip++) {
    drawQuad(0, 0, F32(size), F32(size));
    // The small quad sits at the top of the work area while window y counts from the bottom: size
    // 32 starts at 64 + 128 - 32 = 160.
    wiiglCopyTexSubImage2D(GL_TEXTURE_2D, mip, 0, 0, WorkOrigin, WorkOrigin + WorkSize - size,
                           size, size);
  }
  wiiglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  wiiglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

  // Put the picture back.
  wiiglBindTexture(GL_TEXTURE_2D, saved.getGLName());
  drawQuad(0, 0, F32(WorkSize), F32(WorkSize));

  wiiglMatrixMode(GL_PROJECTION);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPopMatrix();
  dglSetViewport(savedViewport);
  wiiglEnable(GL_DEPTH_TEST);
  dglSetCanonicalState();
}
