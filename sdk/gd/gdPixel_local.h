// The pixel engine's face to the rasterizer: what happens to a pixel once it has its depth and
// its shaded colour (0xAARRGGBB, 8 bits a channel).
//
// The rasterizer calls, per pixel or per row of four:
//   pixelDepth      the depth plane's value at the pixel -> the stored depth (24 or 16 bits)
//   pixelIndex      EFB index of a screen pixel (after the scissor box offset)
//   pixelDepthTest  the depth test and update the raster loop is instantiated for
//   pixelWrite(4)   the colour: format quantisation and write masks
// Everything here is inline: it runs once per pixel. The pixel engine reads only DrawState.
#ifndef SDK_GD_PIXEL_LOCAL_H
#define SDK_GD_PIXEL_LOCAL_H

#include "sdk/gd/gd_local.h"

namespace gd {

// Depth of a pixel from the depth plane (24-bit units), rounded and clamped to 24 bits (16 in
// Z16 formats: the low byte is dropped).
__attribute__((always_inline)) inline u32 pixelDepth(const DrawState& s, f64 zf) {
  u32 z = zf <= 0.0 ? 0u : (zf >= 16777215.0 ? 0xFFFFFFu : (u32)(zf + 0.5));
  return s.z16 ? z & 0xFFFF00u : z;
}

__attribute__((always_inline)) inline u32 pixelIndex(const DrawState& s, s32 px, s32 py) {
  return (u32)(py - s.offY) * GD_EFB_MAX_WIDTH + (u32)(px - s.offX);
}

// Depth compare as GX numbers it: 0 never, 1 less, 2 equal, 3 lequal, 4 greater, 5 nequal,
// 6 gequal, 7 always.
template <u32 ZF>
__attribute__((always_inline)) inline bool depthPasses(u32 z, u32 old) {
  switch (ZF) {
    case 0: return false;
    case 1: return z < old;
    case 2: return z == old;
    case 3: return z <= old;
    case 4: return z > old;
    case 5: return z != old;
    case 6: return z >= old;
    default: return true;
  }
}

template <u32 ZF, bool ZU>
__attribute__((always_inline)) inline bool pixelDepthTest(Gpu& g, u32 idx, u32 z) {
  if (!depthPasses<ZF>(z, g.efbZ[idx])) return false;
  if (ZU) g.efbZ[idx] = z;
  return true;
}

// A colour in the pixel format's precision (the dropped low bits refilled by replication, alpha
// forced opaque where the format has none).
__attribute__((always_inline)) inline u32 pixelQuantize(const DrawState& s, u32 c) {
  return (c & s.fmtKeep) | ((c >> 5) & s.fmtFill5) | ((c >> 6) & s.fmtFill6) | s.fmtForce;
}

// The colour write of a pixel whose depth passed. Returns whether it was written.
__attribute__((always_inline)) inline bool pixelWrite(Gpu& g, u32 idx, s32 px, s32 py, u32 z, u32 rgba) {
  (void)px; (void)py; (void)z;
  const DrawState& s = g.ds;
  u32 c = pixelQuantize(s, rgba);
  u32* dst = &g.efbColor[idx];
  *dst = (*dst & ~s.writeMask) | (c & s.writeMask);
  return true;
}

// Four neighbouring pixels of a row (EFB indices idx..idx + 3, screen px..px + 3): each one's
// depth test and writes. Returns how many were written.
template <u32 ZF, bool ZU>
__attribute__((always_inline)) inline u32 pixelWrite4(Gpu& g, u32 idx, s32 px, s32 py, const u32* z,
                                                      const u32* rgba) {
  u32 n = 0;
  for (int i = 0; i < 4; ++i) {
    if (!pixelDepthTest<ZF, ZU>(g, idx + i, z[i])) continue;
    n += pixelWrite(g, idx + i, px + i, py, z[i], rgba[i]);
  }
  return n;
}

}  // namespace gd

#endif
