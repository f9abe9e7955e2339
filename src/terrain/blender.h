// Blender: renders the image of one square texture of the terrain renderer's cache from the
// block's material textures and alpha maps.
//
// For the squares [x, x + 2^level - 1] x [y, y + 2^level - 1] (coordinates wrap at 256; level
// 0..7, so a square covers 2^(7 - level) pixels) the device accumulates, material by material,
// the material texture (repeating every 8 squares) times that material's alpha (grey vertex
// colours, one per grid point, interpolated over the square) in the frame buffer's work area
// (64, 64)-(192, 192), window coordinates. Only squares whose level-0 grid square flags the
// material present are drawn, so a square without any material stays black. The sum is copied
// into mip 0 of the target, then half-size redraws give mips 1-4 (64, 32, 16, 8 pixels). The work
// area is saved before and restored after, so a blend may run in the middle of a frame.
// Main thread only.
#ifndef KALVO_TERRAIN_BLENDER_H
#define KALVO_TERRAIN_BLENDER_H

#include "graphics/textureHandle.h"
#include "platform/types.h"

class GBitmap;
struct GridSquare;

class Blender {
public:
  enum : S32 { MaxMaterials = 8, WorkOrigin = 64, WorkSize = 128 };

  // `alphaMaps` holds `count` maps of 256 x 256 bytes (index x + 256 y) that stay the caller's;
  // `flags` is the level-0 grid map (the material-present bits). The second argument is kept
  // and read by nothing.
  Blender(S32 count, S32 unused, U8** alphaMaps, const GridSquare* flags);
  ~Blender();
  Blender(const Blender&) = delete;
  Blender& operator=(const Blender&) = delete;

  // Material `index`'s texture, from a bitmap that stays the caller's.
  void addSourceTexture(S32 index, GBitmap* bitmap);
  // The light map is accepted and not used.
  void blend(TextureHandle target, S32 x, S32 y, S32 level, const U16* lightMap);
  void blendGL(const TextureHandle& target, S32 x, S32 y, S32 level, const U16* lightMap);

  S32 getCount() const { return mCount; }
  // Material `index`'s texture (empty when it has none).
  const TextureHandle& getSourceTexture(S32 index) const { return mSources[index]; }

private:
  U8* mAlphaMaps[MaxMaterials];
  S32 mCount;
  S32 mUnused;
  const GridSquare* mFlags;
  TextureHandle mSources[MaxMaterials];
};

#endif
