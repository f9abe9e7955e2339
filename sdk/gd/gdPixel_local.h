// The pixel engine's face to the rasterizer: what happens to a pixel once it has its depth and
// its shaded colour (0xAARRGGBB, 8 bits a channel).
//
// The rasterizer calls, per pixel or per row of four:
//   pixelDepth      the depth plane's value at the pixel -> the stored depth (24 or 16 bits)
//   pixelIndex      EFB index of a screen pixel (after the scissor box offset)
//   pixelDepthTest  the early depth test and update the raster loop is instantiated for
//   pixelWrite(4)   the rest: alpha test, late depth, fog, blend or logic op, dither, format
//                   quantisation, constant alpha, write masks
// A draw with nothing but quantisation and masks (PixelState::simple) writes inline; any other
// goes through the kernel the state compiler picked for it (PixelState::fn), four pixels per
// call where the raster has four. The pixel engine reads only DrawState.
#ifndef SDK_GD_PIXEL_LOCAL_H
#define SDK_GD_PIXEL_LOCAL_H

#include "sdk/gd/gd_local.h"

namespace gd {

// Up to four pixels that passed the early depth test, on their way to the kernel.
struct PixelBatch {
  u32 n;
  u32 idx[4];     // EFB indices
  s32 x[4], y[4]; // screen pixels (the dither pattern's phase)
  u32 z[4];       // stored depth
  u32 rgba[4];    // shaded colour
};

// Depth of a pixel from the depth plane (24-bit units), rounded and clamped to 24 bits (16 in
// Z16 formats: the low byte is dropped).
__attribute__((always_inline)) inline u32 pixelDepth(const DrawState& s, f64 zf) {
  u32 z = zf <= 0.0 ? 0u : (zf >= 16777215.0 ? 0xFFFFFFu : (u32)(zf + 0.5));
  return s.z16 ? z & 0xFFFF00u : z;
}

__attribute__((always_inline)) inline u32 pixelIndex(const DrawState& s, s32 px, s32 py) {
  return (u32)(py - s.offY) * GD_EFB_MAX_WIDTH + (u32)(px - s.offX);
}

// Compare functions as GX numbers them: 0 never, 1 less, 2 equal, 3 lequal, 4 greater,
// 5 nequal, 6 gequal, 7 always (depth and alpha tests).
__attribute__((always_inline)) inline bool pixelCompare(u32 func, u32 a, u32 b) {
  switch (func & 7) {
    case 0: return false;
    case 1: return a < b;
    case 2: return a == b;
    case 3: return a <= b;
    case 4: return a > b;
    case 5: return a != b;
    case 6: return a >= b;
    default: return true;
  }
}

template <u32 ZF, bool ZU>
__attribute__((always_inline)) inline bool pixelDepthTest(Gpu& g, u32 idx, u32 z) {
  if (!pixelCompare(ZF, z, g.efbZ[idx])) return false;
  if (ZU) g.efbZ[idx] = z;
  return true;
}

// A colour in the pixel format's precision (the dropped low bits refilled by replication, alpha
// forced opaque where the format has none).
__attribute__((always_inline)) inline u32 pixelQuantize(const DrawState& s, u32 c) {
  return (c & s.fmtKeep) | ((c >> 5) & s.fmtFill5) | ((c >> 6) & s.fmtFill6) | s.fmtForce;
}

__attribute__((always_inline)) inline void pixelStore(const DrawState& s, u32* dst, u32 c) {
  *dst = (*dst & ~s.writeMask) | (c & s.writeMask);
}

// The colour of one pixel whose early depth test passed. Returns whether it was written.
__attribute__((always_inline)) inline bool pixelWrite(Gpu& g, u32 idx, s32 px, s32 py, u32 z, u32 rgba) {
  const DrawState& s = g.ds;
  if (s.pe.simple) {
    pixelStore(s, &g.efbColor[idx], pixelQuantize(s, rgba));
    return true;
  }
  PixelBatch b;
  b.n = 1;
  b.idx[0] = idx;
  b.x[0] = px;
  b.y[0] = py;
  b.z[0] = z;
  b.rgba[0] = rgba;
  return s.pe.fn(g, b) != 0;
}

// The pixels of mask (bit k: EFB index idx[k], screen (qx + (k & 1), qy + (k >> 1))) of one 2x2
// quad, past the early depth test: one kernel call for the quad. Returns how many were written.
__attribute__((always_inline)) inline u32 pixelWriteQuad(Gpu& g, const u32* idx, s32 qx, s32 qy, const u32* z,
                                                         const u32* rgba, u32 mask) {
  const DrawState& s = g.ds;
  if (s.pe.simple) {
    u32 n = 0;
    for (u32 k = 0; k < 4; ++k)
      if (mask & (1u << k)) {
        pixelStore(s, &g.efbColor[idx[k]], pixelQuantize(s, rgba[k]));
        ++n;
      }
    return n;
  }
  PixelBatch b;
  b.n = 0;
  for (u32 k = 0; k < 4; ++k) {
    if (!(mask & (1u << k))) continue;
    u32 i = b.n++;
    b.idx[i] = idx[k];
    b.x[i] = qx + (s32)(k & 1);
    b.y[i] = qy + (s32)(k >> 1);
    b.z[i] = z[k];
    b.rgba[i] = rgba[k];
  }
  return s.pe.fn(g, b);
}

// Four neighbouring pixels of a row (EFB indices idx..idx + 3, screen px..px + 3): each one's
// early depth test, then the colour of those that passed. Returns how many were written.
template <u32 ZF, bool ZU>
__attribute__((always_inline)) inline u32 pixelWrite4(Gpu& g, u32 idx, s32 px, s32 py, const u32* z,
                                                      const u32* rgba) {
  const DrawState& s = g.ds;
  if (s.pe.simple) {
    u32 n = 0;
    for (int i = 0; i < 4; ++i) {
      if (!pixelDepthTest<ZF, ZU>(g, idx + i, z[i])) continue;
      pixelStore(s, &g.efbColor[idx + i], pixelQuantize(s, rgba[i]));
      ++n;
    }
    return n;
  }
  PixelBatch b;
  b.n = 0;
  for (int i = 0; i < 4; ++i) {
    if (!pixelDepthTest<ZF, ZU>(g, idx + i, z[i])) continue;
    u32 k = b.n++;
    b.idx[k] = idx + i;
    b.x[k] = px + i;
    b.y[k] = py;
    b.z[k] = z[i];
    b.rgba[k] = rgba[i];
  }
  return b.n ? s.pe.fn(g, b) : 0;
}

}  // namespace gd

#endif
