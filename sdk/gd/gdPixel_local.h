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

#ifdef __SSE2__
#include <immintrin.h>
#endif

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

#ifdef __SSE2__
// Pixels under PixelState::quadVector (P: GdU4, or GdU8 inside AVX2 kernels, with H its 16-bit
// view): the scalar kernel's steps (blend, constant alpha, quantisation, write mask) on colours
// c over the destination d at once, into c. Lanes whose mask lane is zero give d as it was.
template <typename P, typename H>
__attribute__((always_inline)) inline void pixelVectorLanes(const DrawState& s, P& c, const P& d, const P& mask) {
  const P zero = {};
  if (s.pe.blend) {
    if (s.pe.additive) blendSrcAlphaAdd<P, H>(c, d);
    else blendSrcAlpha<P, H>(c, d);
  }
  if (s.pe.dstAlpha) c = (c & 0x00FFFFFFu) | (s.pe.dstAlphaValue << 24);
  if (s.pe.fmtRefill)
    c = (c & s.fmtKeep) | ((c >> 5) & s.fmtFill5) | ((c >> 6) & s.fmtFill6) | (zero + s.fmtForce);
  else  // the same with both fills zero (8-bit colour formats)
    c = (c & s.fmtKeep) | (zero + s.fmtForce);
  P m = mask & s.writeMask;
  c = (d & ~m) | (c & m);
}

// Linear fog (PixelState::fogVector) on eight pixels' colours c at their stored depths z (AVX2):
// each lane fogApply's single-precision and integer operations (the depths are below 2^24, so
// the signed conversion is the unsigned one).
__attribute__((target("avx2"), always_inline)) inline __m256i pixelFogLanes(const PixelState& pe, __m256i c, __m256i z) {
  const __m256 zn = _mm256_mul_ps(_mm256_cvtepi32_ps(z), _mm256_set1_ps(1.0f / 16777215.0f));
  __m256 t = pe.fogOrtho ? _mm256_sub_ps(_mm256_mul_ps(_mm256_set1_ps(pe.fogA), zn), _mm256_set1_ps(pe.fogC))
                         : _mm256_sub_ps(_mm256_div_ps(_mm256_set1_ps(pe.fogA), _mm256_sub_ps(_mm256_set1_ps(pe.fogB), zn)),
                                         _mm256_set1_ps(pe.fogC));
  const __m256 one = _mm256_set1_ps(1.0f);
  // t > 1 ? 1 : (t > 0 ? t : 0); NaN gives 0.
  __m256 f = _mm256_and_ps(_mm256_cmp_ps(t, _mm256_setzero_ps(), _CMP_GT_OQ), t);
  f = _mm256_blendv_ps(f, one, _mm256_cmp_ps(t, one, _CMP_GT_OQ));
  const __m256i fi = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(f, _mm256_set1_ps(256.0f)), _mm256_set1_ps(0.5f)));
  const __m256i ci = _mm256_sub_epi32(_mm256_set1_epi32(256), fi), low = _mm256_set1_epi32(255);
  __m256i out = _mm256_and_si256(c, _mm256_set1_epi32((s32)0xFF000000u));
  for (int sh = 0; sh < 24; sh += 8) {
    const __m256i ch = _mm256_and_si256(_mm256_srli_epi32(c, sh), low);
    const __m256i v = _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(ch, ci),
                                                        _mm256_mullo_epi32(_mm256_set1_epi32((s32)((pe.fogColor >> sh) & 255)), fi)),
                                       _mm256_set1_epi32(128));
    out = _mm256_or_si256(out, _mm256_slli_epi32(_mm256_srli_epi32(v, 8), sh));
  }
  return out;
}

// Four pixels under PixelState::quadVector; bit k of mask: lane k is written.
__attribute__((always_inline)) inline __m128i pixelVector4(const DrawState& s, __m128i c, __m128i d, u32 mask) {
  const GdU4 lanes = {mask & 1 ? ~0u : 0u, mask & 2 ? ~0u : 0u, mask & 4 ? ~0u : 0u, mask & 8 ? ~0u : 0u};
  GdU4 v = (GdU4)c;
  pixelVectorLanes<GdU4, GdH4>(s, v, (GdU4)d, lanes);
  return (__m128i)v;
}

// A quad under PixelState::quadVector: rows i0, i0 + 1 and the two below, all inside the EFB.
__attribute__((always_inline)) inline void pixelWriteQuadVector(Gpu& g, u32 i0, const u32* rgba, u32 mask) {
  u32* row0 = &g.efbColor[i0];
  u32* row1 = row0 + GD_EFB_MAX_WIDTH;
  __m128i d = _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i*)row0), _mm_loadl_epi64((const __m128i*)row1));
  __m128i c = pixelVector4(g.ds, _mm_loadu_si128((const __m128i*)rgba), d, mask);
  _mm_storel_epi64((__m128i*)row0, c);
  _mm_storel_epi64((__m128i*)row1, _mm_unpackhi_epi64(c, c));
}
#endif

// The pixels of mask (bit k: EFB index idx[k]; screen (x + (k & 1), y + (k >> 1)) of a quad, or
// (x + k, y) of a ROW) without the vector writer: inline stores, or one kernel call for the four.
template <bool ROW>
__attribute__((always_inline)) inline u32 pixelWriteEach(Gpu& g, const u32* idx, s32 x, s32 y, const u32* z,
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
    b.x[i] = x + (s32)(ROW ? k : k & 1);
    b.y[i] = y + (s32)(ROW ? 0 : k >> 1);
    b.z[i] = z[k];
    b.rgba[i] = rgba[k];
  }
  return s.pe.fn(g, b);
}

// The pixels of mask (bit k: EFB index idx[k], screen (qx + (k & 1), qy + (k >> 1))) of one 2x2
// quad, past the early depth test: one kernel call for the quad. Returns how many were written.
__attribute__((always_inline)) inline u32 pixelWriteQuad(Gpu& g, const u32* idx, s32 qx, s32 qy, const u32* z,
                                                         const u32* rgba, u32 mask) {
  const DrawState& s = g.ds;
#ifdef __SSE2__
  // A partly covered quad too, when all four of its pixels lie in the EFB (the box offset can
  // put a quad across its edge).
  if (s.pe.quadVector && (mask == 15 || ((u32)(qx - s.offX) <= (u32)GD_EFB_MAX_WIDTH - 2 &&
                                         (u32)(qy - s.offY) <= (u32)GD_EFB_MAX_HEIGHT - 2))) {
    pixelWriteQuadVector(g, pixelIndex(s, qx, qy), rgba, mask);
    return (0x4332322132212110ull >> (mask * 4)) & 15;  // bits set in mask
  }
#endif
  return pixelWriteEach<false>(g, idx, qx, qy, z, rgba, mask);
}

// The pixels of mask (bit k: EFB index i0 + k, screen (px + k, py)) of four neighbours of a
// row, past the early depth test (z their depths). Returns how many were written.
__attribute__((always_inline)) inline u32 pixelWriteRow(Gpu& g, u32 i0, s32 px, s32 py, const u32* z, const u32* rgba,
                                                        u32 mask) {
  const DrawState& s = g.ds;
#ifdef __SSE2__
  // A partial row too, when all four of its pixels lie in the EFB's row.
  if (s.pe.quadVector && (mask == 15 || (u32)(px - s.offX) <= (u32)GD_EFB_MAX_WIDTH - 4)) {
    u32* row = &g.efbColor[i0];
    __m128i c = pixelVector4(s, _mm_loadu_si128((const __m128i*)rgba), _mm_loadu_si128((const __m128i*)row), mask);
    _mm_storeu_si128((__m128i*)row, c);
    return (0x4332322132212110ull >> (mask * 4)) & 15;  // bits set in mask
  }
#endif
  const u32 idx[4] = {i0, i0 + 1, i0 + 2, i0 + 3};
  return pixelWriteEach<true>(g, idx, px, py, z, rgba, mask);
}

// n neighbouring pixels of a row (EFB indices i0.., screen px.., py) under
// PixelState::quadVector, every one written (no depth test reads or writes): the vector writer
// eight (Gpu::wide) or four at a time. Returns n.
u32 pixelWriteSpan(Gpu& g, u32 i0, s32 px, s32 py, const u32* rgba, u32 n);

// Four neighbouring pixels of a row (EFB indices idx..idx + 3, screen px..px + 3): each one's
// early depth test, then the colour of those that passed (counted in passed). Returns how many
// were written.
template <u32 ZF, bool ZU>
__attribute__((always_inline)) inline u32 pixelWrite4(Gpu& g, u32 idx, s32 px, s32 py, const u32* z,
                                                      const u32* rgba, u64& passed) {
  const DrawState& s = g.ds;
  if (s.pe.simple) {
    u32 n = 0;
    for (int i = 0; i < 4; ++i) {
      if (!pixelDepthTest<ZF, ZU>(g, idx + i, z[i])) continue;
      pixelStore(s, &g.efbColor[idx + i], pixelQuantize(s, rgba[i]));
      ++n;
    }
    passed += n;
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
  passed += b.n;
  return b.n ? s.pe.fn(g, b) : 0;
}

}  // namespace gd

#endif
