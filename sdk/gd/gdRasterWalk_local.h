// The per-pixel walks of a triangle behind gdRaster.cpp's set-up: the reference walk (every
// pixel of the box), the fast tile walk (8x8 tiles, quads, the paired shader) and the rectangle
// walks. Their instances are compiled in several files (gdRasterWalk*.cpp), each returning the
// ones it holds through its pick function; every walk is bit-identical to the reference.
#pragma once
#include <math.h>
#include <string.h>

#include "sdk/gd/gdPixel_local.h"
#include "sdk/gd/gdShade_local.h"
#ifdef __SSE2__
#include <immintrin.h>
#endif

namespace gd::raster {


typedef f32 v4f __attribute__((vector_size(16)));
typedef s32 v4i __attribute__((vector_size(16)));

struct Tri {
  s64 A[3], B[3], C[3];
  s64 bias[3];
  s32 x0, y0, x1, y1;  // inclusive pixel box (screen coordinates)
  // Attribute planes over (px - x0, py - y0): depth linear in screen space; colour as
  // numerator planes over the 1/w plane (perspective-correct), or linear when every vertex has
  // the same w (the divide is skipped).
  f64 zA, zX, zY;
  v4f cA, cX, cY;  // r g b a
  f32 wA, wX, wY;
  bool perspective;
  ShadePlanes sp;  // the shading stages' planes (draws that are not a plain pass-through)
};

// Depth of a pixel from the depth plane, as the pixel engine stores it.
__attribute__((always_inline)) inline u32 depthAt(const DrawState& s, const Tri& t, s32 px, s32 py) {
  f64 dx = (f64)(px - t.x0), dy = (f64)(py - t.y0);
  return pixelDepth(s, t.zA + t.zX * dx + t.zY * dy);
}

// One pixel: depth test and writes, attributes from the planes. Returns whether it was written;
// shaded counts it when it passed the depth test.
template <u32 ZF, bool ZU>
__attribute__((always_inline)) inline bool shade(Gpu& g, const Tri& t, s32 px, s32 py, u64& shaded) {
  const DrawState& s = g.ds;
  u32 z = depthAt(s, t, px, py);
  u32 idx = pixelIndex(s, px, py);
  if (!pixelDepthTest<ZF, ZU>(g, idx, z)) return false;
  ++shaded;
  f32 fx = (f32)(px - t.x0), fy = (f32)(py - t.y0);
  f32 r = 1.0f;
  if (t.perspective) {
    f32 w = t.wA + t.wX * fx + t.wY * fy;
    r = w != 0.0f ? 1.0f / w : 0.0f;
  }
  v4f v = (t.cA + t.cX * fx + t.cY * fy) * r + 0.5f;
  v = v < 0.0f ? 0.0f : v;  // NaN-free: the planes are finite
  v = v > 255.0f ? 255.0f : v;
  v4i b = __builtin_convertvector(v, v4i);
  return pixelWrite(g, idx, px, py, z, ((u32)b[3] << 24) | ((u32)b[0] << 16) | ((u32)b[1] << 8) | (u32)b[2]);
}

// Four neighbouring pixels of a row, all covered: the colours of the four at once (each lane
// does exactly the scalar shade's operations, so the results are the same bits), then each
// pixel's depth test and writes.
template <u32 ZF, bool ZU>
__attribute__((always_inline)) inline u32 shade4(Gpu& g, const Tri& t, s32 px, s32 py, u64& shaded) {
  const DrawState& s = g.ds;
  f32 f0 = (f32)(px - t.x0);
  v4f fx = {f0, (f32)(px + 1 - t.x0), (f32)(px + 2 - t.x0), (f32)(px + 3 - t.x0)};
  f32 fy = (f32)(py - t.y0);
  v4f r = {1.0f, 1.0f, 1.0f, 1.0f};
  if (t.perspective) {
    v4f w = t.wA + t.wX * fx + t.wY * fy;
    for (int i = 0; i < 4; ++i) r[i] = w[i] != 0.0f ? 1.0f / w[i] : 0.0f;
  }
  v4i ch[4];
  for (int k = 0; k < 4; ++k) {
    v4f v = (t.cA[k] + t.cX[k] * fx + t.cY[k] * fy) * r + 0.5f;
    v = v < 0.0f ? 0.0f : v;
    v = v > 255.0f ? 255.0f : v;
    ch[k] = __builtin_convertvector(v, v4i);
  }
  v4i packed = (ch[3] << 24) | (ch[0] << 16) | (ch[1] << 8) | ch[2];
  u32 z[4], rgba[4];
  for (int i = 0; i < 4; ++i) {
    z[i] = depthAt(s, t, px + i, py);
    rgba[i] = (u32)packed[i];
  }
  return pixelWrite4<ZF, ZU>(g, pixelIndex(s, px, py), px, py, z, rgba, shaded);
}

// The early depth test of a pixel before it is shaded; its EFB index and depth for the write.
template <u32 ZF, bool ZU>
__attribute__((always_inline)) inline bool earlyDepth(Gpu& g, const Tri& t, s32 px, s32 py, u32& idx, u32& z) {
  z = depthAt(g.ds, t, px, py);
  idx = pixelIndex(g.ds, px, py);
  return pixelDepthTest<ZF, ZU>(g, idx, z);
}

inline s64 edgeAt(const Tri& t, int i, s32 px, s32 py) {
  return t.A[i] * ((s64)px * 16 + 8) + t.B[i] * ((s64)py * 16 + 8) + t.C[i];
}

inline bool inside(const Tri& t, s32 px, s32 py) {
  return edgeAt(t, 0, px, py) + t.bias[0] >= 0 && edgeAt(t, 1, px, py) + t.bias[1] >= 0 &&
         edgeAt(t, 2, px, py) + t.bias[2] >= 0;
}

// The shading counts (GdFrameStats) of `shaded` pixels of a walk through the texture stages;
// fast: a specialised kernel shaded them.
inline void countShading(Gpu& g, u64 shaded, bool fast) {
#ifdef GD_FRAME_STATS
  g.frame.tevStages += shaded * g.ds.tev.stages;
  g.frame.texSamples += shaded * g.ds.tev.samplesPerPixel;
  if (fast) g.frame.fastShaded += shaded;
#endif
  (void)g, (void)shaded, (void)fast;
}

// TEX: the draw runs the texture stages (shadeQuad), else the plain pass-through colour. The
// reference shades every pixel on its own (as the one covered pixel of its quad).
template <u32 ZF, bool ZU, bool TEX>
void rasterRef(Gpu& g, const Tri& t) {
  u64 n = 0, shaded = 0;
  for (s32 py = t.y0; py <= t.y1; ++py)
    for (s32 px = t.x0; px <= t.x1; ++px) {
      if (!inside(t, px, py)) continue;
      if (TEX) {
        u32 idx, z;
        if (!earlyDepth<ZF, ZU>(g, t, px, py, idx, z)) continue;
        ++shaded;
        u32 out[4], k = (u32)(px & 1) | (u32)(py & 1) << 1;
        shadeQuad(g, t.sp, px & ~1, py & ~1, 1u << k, out);
        n += pixelWrite(g, idx, px, py, z, out[k]);
      } else {
        n += shade<ZF, ZU>(g, t, px, py, shaded);
      }
    }
  g.counters.pixels += n;
  GD_FRAME_STAT(g, pixelsWritten, n);
  GD_FRAME_STAT(g, pixelsShaded, shaded);
  if (TEX) countShading(g, shaded, false);
  (void)shaded;
}

// The shaded walk of one tile's part [x0, x1] x [y0, y1]: 2x2 quads aligned to even screen
// coordinates (the tile origin is a multiple of 8), each shaded once for its covered pixels that
// pass the early depth test. e: the edge values (with their fill-rule bias) at (x0, y0); sx, sy
// their steps per pixel in x and y, so a pixel's edge values are exact integer sums.
// Without an early depth test the depth is only read by fog and a late depth test: needZ.
template <u32 ZF, bool ZU>
u64 shadeTile(Gpu& g, const Tri& t, s32 x0, s32 y0, s32 x1, s32 y1, bool full, const s64* e, const s64* sx,
              const s64* sy, bool needZ, u64& shaded) {
  const DrawState& s = g.ds;
  constexpr bool kNoEarlyZ = ZF == 7 && !ZU;
  u64 n = 0;
  s32 qx0 = x0 & ~1, qy0 = y0 & ~1;
  // Edge values at the first quad's top-left pixel, and the largest step within a quad.
  s64 row[3], qmax[3], off[4][3];
  for (int i = 0; i < 3; ++i) {
    row[i] = e[i] + sx[i] * (qx0 - x0) + sy[i] * (qy0 - y0);
    qmax[i] = (sx[i] > 0 ? sx[i] : 0) + (sy[i] > 0 ? sy[i] : 0);
    for (int k = 0; k < 4; ++k) off[k][i] = sx[i] * (k & 1) + sy[i] * (k >> 1);
  }
  for (s32 qy = qy0; qy <= y1; qy += 2) {
    s64 q[3] = {row[0], row[1], row[2]};
    for (s32 qx = qx0; qx <= x1; qx += 2, q[0] += 2 * sx[0], q[1] += 2 * sx[1], q[2] += 2 * sx[2]) {
      u32 mask = 0, idx[4], z[4] = {0, 0, 0, 0};
      bool whole = qx >= x0 && qx + 1 <= x1 && qy >= y0 && qy + 1 <= y1;
      // The quad's pixels inside the tile part and every edge (bit k: pixel (qx + (k & 1),
      // qy + (k >> 1))); a quad outside one edge is skipped whole.
      u32 cover = 15;
      if (!(full && whole)) {
        if (!full && (q[0] + qmax[0] < 0 || q[1] + qmax[1] < 0 || q[2] + qmax[2] < 0)) continue;
        // Without branches per pixel: the columns and rows inside the tile part, and the pixels
        // whose three edge values are all >= 0 (the sign of their bitwise or is clear).
        if (!whole) {
          u32 cols = (u32)(qx >= x0) | (u32)(qx + 1 <= x1) << 1;
          cover = (qy >= y0 ? cols : 0u) | (qy + 1 <= y1 ? cols << 2 : 0u);
        }
        if (!full) {
          u32 edges = 0;
          for (u32 k = 0; k < 4; ++k)
            edges |= (u32)(~(u64)((q[0] + off[k][0]) | (q[1] + off[k][1]) | (q[2] + off[k][2])) >> 63) << k;
          cover &= edges;
        }
        if (!cover) continue;
      }
      u32 i0 = pixelIndex(s, qx, qy);
      for (u32 k = 0; k < 4; ++k) idx[k] = i0 + (k >> 1) * GD_EFB_MAX_WIDTH + (k & 1);
      if (kNoEarlyZ && !needZ) {
        z[0] = z[1] = z[2] = z[3] = 0;
        mask = cover;
      } else {
        // The depths of the quad's two rows two lanes at a time (each lane depthAt's
        // expression), then the tests of the covered pixels.
        typedef f64 v2d __attribute__((vector_size(16)));
        v2d dx = {(f64)(qx - t.x0), (f64)(qx + 1 - t.x0)};
        f64 dy0 = (f64)(qy - t.y0), dy1 = (f64)(qy + 1 - t.y0);
        v2d za = t.zA + t.zX * dx + t.zY * dy0, zb = t.zA + t.zX * dx + t.zY * dy1;
        const f64 zf[4] = {za[0], za[1], zb[0], zb[1]};
        for (u32 k = 0; k < 4; ++k) {
          if (!(cover & (1u << k))) continue;
          z[k] = pixelDepth(s, zf[k]);
          if (pixelDepthTest<ZF, ZU>(g, idx[k], z[k])) mask |= 1u << k;
        }
      }
      if (!mask) continue;
      shaded += (0x4332322132212110ull >> (mask * 4)) & 15;  // bits set in mask
      u32 out[4];
      shadeQuad(g, t.sp, qx, qy, mask, out);
      n += pixelWriteQuad(g, idx, qx, qy, z, out, mask);
    }
    for (int i = 0; i < 3; ++i) row[i] += 2 * sy[i];
  }
  return n;
}

#ifdef __SSE2__
// Quads waiting to be shaded two at a time (DrawState::shadePair), with what their writes need.
// The pixels of one triangle are distinct, so shading and writing a quad after the depth tests
// of the next ones gives the same EFB.
struct QuadQueue {
  u32 count = 0;
  s32 qx[2], qy[2];
  u32 mask[2];
  u32 idx[2];   // EFB index of the quad's top-left pixel
  u32 z[2][4];  // the pixels' depths
};

// The pair shading of quads (qx0, qy0) and (qx1, qy1) (lanes 0-3 and 4-7). SH 0: through
// DrawState::shadePair; 1 + (wrap kind s << 1 | t): the product shader inline with trilinear
// sampling, 5 + the same with bilinear sampling (DrawState::shadePairWraps).
template <int SH>
__attribute__((target("avx2"), always_inline)) inline __m256i shadePairAt(Gpu& g, const ShadePlanes& p, s32 qx0, s32 qy0,
                                                                         s32 qx1, s32 qy1) {
  if constexpr (SH == 0) {
    const s32 qx[2] = {qx0, qx1}, qy[2] = {qy0, qy1};
    alignas(32) u32 out[8];
    g.ds.shadePair(g, p, qx, qy, out);
    return _mm256_load_si256((const __m256i*)out);
  } else {
    constexpr int k = (SH - 1) & 3;
    return modulatePair8<(k >> 1), (k & 1), (SH >= 5)>(g, p, qx0, qy0, qx1, qy1);
  }
}

// Shades the queued quads in one pass (a lone quad with a copy of itself in the other lanes,
// whose results are dropped) and writes them; returns the pixels written. Two quads wholly in
// the EFB under the vector writer go through it together: their four rows of two as one
// eight-lane vector (lanes as the shader's: quad i's pixels k = 0..3 in lanes 4 i + k).
// inEfb: every quad of the walk lies in the EFB and the draw has the vector writer. Under
// PixelState::fogVector the queued quads' depths are always kept (the lanes' fog reads them).
template <int SH>
__attribute__((target("avx2"), always_inline)) inline u64 flushQuads(Gpu& g, const Tri& t, QuadQueue& q, bool inEfb) {
  if (!q.count) return 0;
  if (q.count == 1) {
    q.qx[1] = q.qx[0];
    q.qy[1] = q.qy[0];
  }
  alignas(32) u32 out[8];
  const DrawState& s = g.ds;
  _mm256_store_si256((__m256i*)out, shadePairAt<SH>(g, t.sp, q.qx[0], q.qy[0], q.qx[1], q.qy[1]));
  if (q.count == 2 && (inEfb || ((s.pe.quadVector || s.pe.fogVector) && (u32)(q.qx[0] - s.offX) <= (u32)GD_EFB_MAX_WIDTH - 2 &&
                                 (u32)(q.qy[0] - s.offY) <= (u32)GD_EFB_MAX_HEIGHT - 2 &&
                                 (u32)(q.qx[1] - s.offX) <= (u32)GD_EFB_MAX_WIDTH - 2 &&
                                 (u32)(q.qy[1] - s.offY) <= (u32)GD_EFB_MAX_HEIGHT - 2))) {
    u32* a0 = &g.efbColor[q.idx[0]];
    u32* a1 = a0 + GD_EFB_MAX_WIDTH;
    u32* b0 = &g.efbColor[q.idx[1]];
    u32* b1 = b0 + GD_EFB_MAX_WIDTH;
    const __m128i da = _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i*)a0), _mm_loadl_epi64((const __m128i*)a1));
    const __m128i db = _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i*)b0), _mm_loadl_epi64((const __m128i*)b1));
    const u32 m = q.mask[0] | q.mask[1] << 4;
    const __m256i bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    const GdU8 lanes = (GdU8)_mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32((s32)m), bit), bit);
    GdU8 c = (GdU8)_mm256_load_si256((const __m256i*)out);
    if (s.pe.fogVector)
      c = (GdU8)pixelFogLanes(s.pe, (__m256i)c, _mm256_setr_m128i(_mm_loadu_si128((const __m128i*)q.z[0]),
                                                                  _mm_loadu_si128((const __m128i*)q.z[1])));
    pixelVectorLanes<GdU8, GdH8>(s, c, (GdU8)_mm256_setr_m128i(da, db), lanes);
    const __m128i ca = _mm256_castsi256_si128((__m256i)c), cb = _mm256_extracti128_si256((__m256i)c, 1);
    _mm_storel_epi64((__m128i*)a0, ca);
    _mm_storel_epi64((__m128i*)a1, _mm_unpackhi_epi64(ca, ca));
    _mm_storel_epi64((__m128i*)b0, cb);
    _mm_storel_epi64((__m128i*)b1, _mm_unpackhi_epi64(cb, cb));
    q.count = 0;
    return (u32)__builtin_popcount(m);
  }
  u64 n = 0;
  for (u32 i = 0; i < q.count; ++i) {
    const u32 ix = q.idx[i], idx[4] = {ix, ix + 1, ix + GD_EFB_MAX_WIDTH, ix + GD_EFB_MAX_WIDTH + 1};
    n += pixelWriteQuad(g, idx, q.qx[i], q.qy[i], q.z[i], out + 4 * i, q.mask[i]);
  }
  q.count = 0;
  return n;
}

// A block's two quads' pixel masks (bits 0-3, 4-7) from its rows' (index: row 0 | row 1 << 4).
struct QuadMasks {
  u8 m[256];
  constexpr QuadMasks() : m() {
    for (u32 i = 0; i < 256; ++i) {
      const u32 r0 = i & 15u, r1 = i >> 4;
      m[i] = (u8)((r0 & 3u) | (r1 & 3u) << 2 | ((r0 >> 2) | (r1 >> 2) << 2) << 4);
    }
  }
};
constexpr QuadMasks kQuadMasks;

// Lane masks of the four-bit pixel masks (bit k set: lane k all ones).
alignas(16) const s32 kLaneMask[16][4] = {
    {0, 0, 0, 0},   {-1, 0, 0, 0},   {0, -1, 0, 0},   {-1, -1, 0, 0},   {0, 0, -1, 0},   {-1, 0, -1, 0},
    {0, -1, -1, 0}, {-1, -1, -1, 0}, {0, 0, 0, -1},   {-1, 0, 0, -1},   {0, -1, 0, -1},  {-1, -1, 0, -1},
    {0, 0, -1, -1}, {-1, 0, -1, -1}, {0, -1, -1, -1}, {-1, -1, -1, -1}};

// The depth comparison ZF of four pixels' depths z against the stored d. Both are below 2^24
// (pixelDepth's clamp; clears store 24-bit depths), so the signed comparisons order them as the
// scalar test's unsigned ones do.
template <u32 ZF>
__attribute__((target("avx2"), always_inline)) inline __m128i depthPass4(__m128i z, __m128i d) {
  const __m128i ones = _mm_set1_epi32(-1);
  switch (ZF) {
    case 0: return _mm_setzero_si128();
    case 1: return _mm_cmpgt_epi32(d, z);
    case 2: return _mm_cmpeq_epi32(z, d);
    case 3: return _mm_xor_si128(_mm_cmpgt_epi32(z, d), ones);
    case 4: return _mm_cmpgt_epi32(z, d);
    case 5: return _mm_xor_si128(_mm_cmpeq_epi32(z, d), ones);
    case 6: return _mm_xor_si128(_mm_cmpgt_epi32(d, z), ones);
    default: return ones;
  }
}

// The coverage of one 8 x 8 tile (bit 8 r + c: pixel (tx + c, ty + r) inside all three edges),
// from the edge values e at its top-left pixel (with their fill-rule bias) and their steps per
// pixel. Narrow: every edge value of the triangle's tile-aligned box fits 32 bits (checked once
// per triangle), so a row of eight pixels is one vector per edge; else 64-bit lanes, four pixels
// at a time. Either way a pixel is inside where all three values are >= 0: the sign of their or
// is clear.
struct TileEdges {
  __m256i col32[3];           // c * step x, c = 0..7 (32-bit lanes)
  __m256i row32[3];           // the step y
  __m256i col64[3];           // c * step x in 64-bit lanes, c = 0..3
  s64 sx[3], sy[3];
  bool narrow;
};

__attribute__((target("avx2"), always_inline)) inline u64 tileCoverage(const TileEdges& te, const s64* e) {
  if (te.narrow) {
    __m256i v0 = _mm256_add_epi32(_mm256_set1_epi32((s32)e[0]), te.col32[0]);
    __m256i v1 = _mm256_add_epi32(_mm256_set1_epi32((s32)e[1]), te.col32[1]);
    __m256i v2 = _mm256_add_epi32(_mm256_set1_epi32((s32)e[2]), te.col32[2]);
    __m256i rows[8];
    for (int r = 0; r < 8; ++r) {
      rows[r] = _mm256_or_si256(_mm256_or_si256(v0, v1), v2);
      v0 = _mm256_add_epi32(v0, te.row32[0]);
      v1 = _mm256_add_epi32(v1, te.row32[1]);
      v2 = _mm256_add_epi32(v2, te.row32[2]);
    }
    // Signed saturating packs keep each sign: rows 0-3 (4-7) as bytes, then in row order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    __m256i a = _mm256_packs_epi16(_mm256_packs_epi32(rows[0], rows[1]), _mm256_packs_epi32(rows[2], rows[3]));
    __m256i b = _mm256_packs_epi16(_mm256_packs_epi32(rows[4], rows[5]), _mm256_packs_epi32(rows[6], rows[7]));
    a = _mm256_permutevar8x32_epi32(a, order);
    b = _mm256_permutevar8x32_epi32(b, order);
    return ~((u64)(u32)_mm256_movemask_epi8(a) | (u64)(u32)_mm256_movemask_epi8(b) << 32);
  }
  u64 m = 0;
  for (int r = 0; r < 8; ++r)
    for (int h = 0; h < 2; ++h) {
      __m256i o = _mm256_setzero_si256();
      for (int i = 0; i < 3; ++i)
        o = _mm256_or_si256(o, _mm256_add_epi64(_mm256_set1_epi64x(e[i] + te.sy[i] * r + te.sx[i] * 4 * h), te.col64[i]));
      m |= (u64)(~(u32)_mm256_movemask_pd(_mm256_castsi256_pd(o)) & 15u) << (8 * r + 4 * h);
    }
  return m;
}

// The box sizes the row walk takes: at most kRowChunks spans of eight pixels a row, and
// kRowsMax rows (the small triangles of a distant mesh; larger ones keep the tile walk).
constexpr s32 kRowChunks = 2, kRowsMax = 64;

// The lanes of each 8-bit mask in order, four bits a lane (lane k of the result: the k-th set
// bit), for packing the passing pixels of a span.
struct LanePacks {
  u32 v[256];
  constexpr LanePacks() : v() {
    for (u32 m = 0; m < 256; ++m) {
      u32 k = 0, p = 0;
      for (u32 l = 0; l < 8; ++l)
        if (m & (1u << l)) p |= l << (4 * k++);
      v[m] = p;
    }
  }
};
constexpr LanePacks kLanePacks;

// The row walk of a small triangle for the product shader without a LOD (SH >= 5: each lane's
// colour depends on its own pixel alone, so the lanes need not be quads): each row of the box
// in spans of eight pixels from x0, each span's coverage (the edge values on 32-bit lanes), its
// depths (depthAt's expression, pixelDepth's rounding and clamp) and early depth test with
// update; the passing pixels are packed in a list, then shaded eight at a time and written
// through the vector writer over their stored colours. The pixels of a triangle are distinct, so
// the order does not change the EFB, and each lane's bits are the tile walk's; a triangle
// covering a few pixels of each block is shaded in a third of the passes. False when the
// triangle does not fit (the box, the EFB or 32-bit edge values), before anything is written.
// CH: the spans a row (the box's width in 8 (CH - 1) + 1 .. 8 CH), a constant so that a row's
// spans unroll.
template <u32 ZF, int SH, s32 CH>
__attribute__((target("avx2"), always_inline)) inline bool rasterRowsOf(Gpu& g, const Tri& t, const s64* sx, const s64* sy,
                                                                       u64& written, u64& shaded) {
  const DrawState& s = g.ds;
  constexpr s32 chunks = CH;
  const s32 w = t.x1 - t.x0 + 1, h = t.y1 - t.y0 + 1;
  if (w > 8 * CH || h > kRowsMax || !(s.pe.quadVector || s.pe.fogVector)) return false;
  // Every span's eight pixels lie in the EFB (the lanes past x1 are read and left alone).
  if (t.x0 - s.offX < 0 || t.x0 - s.offX + 8 * chunks > GD_EFB_MAX_WIDTH || t.y0 - s.offY < 0 ||
      t.y1 - s.offY >= GD_EFB_MAX_HEIGHT)
    return false;
  s64 e[3];
  for (int i = 0; i < 3; ++i) {
    e[i] = edgeAt(t, i, t.x0, t.y0) + t.bias[i];
    const s64 ax = sx[i] < 0 ? -sx[i] : sx[i], ay = sy[i] < 0 ? -sy[i] : sy[i];
    if ((e[i] < 0 ? -e[i] : e[i]) + ax * (8 * chunks - 1) + ay * (h - 1) >= ((s64)1 << 30)) return false;
  }
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i col[3], rowStep[3];
  for (int i = 0; i < 3; ++i) {
    col[i] = _mm256_add_epi32(_mm256_set1_epi32((s32)e[i]), _mm256_mullo_epi32(_mm256_set1_epi32((s32)sx[i]), lane));
    rowStep[i] = _mm256_set1_epi32((s32)sy[i]);
  }
  const s32 chunkStep[3] = {(s32)(8 * sx[0]), (s32)(8 * sx[1]), (s32)(8 * sx[2])};
  // The depth plane's zA + zX dx of each span's lanes (two halves of four), as the tile walk's.
  const __m256d zA = _mm256_set1_pd(t.zA), zX = _mm256_set1_pd(t.zX), zY = _mm256_set1_pd(t.zY);
  const __m256d zMax = _mm256_set1_pd(16777215.0), half = _mm256_set1_pd(0.5), zero = _mm256_setzero_pd();
  const __m128i zKeep = _mm_set1_epi32(s.z16 ? 0xFFFF00 : 0xFFFFFF);
  __m256d zCol[CH][2];
  for (s32 c = 0; c < chunks; ++c)
    for (int k = 0; k < 2; ++k)
      zCol[c][k] = _mm256_add_pd(zA, _mm256_mul_pd(zX, _mm256_cvtepi32_pd(_mm_add_epi32(
                                                           _mm_set1_epi32(8 * c + 4 * k), _mm_setr_epi32(0, 1, 2, 3)))));
  // The lanes inside the box's columns, per span.
  u32 colsIn[CH];
  for (s32 c = 0; c < chunks; ++c) colsIn[c] = w - 8 * c >= 8 ? 0xFFu : (1u << (w - 8 * c)) - 1;
  const __m256i bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128), nibble = _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28);
  const bool fogLanes = s.pe.fogVector;
  // The passing pixels: EFB index, offsets from the planes' origin, depth (for fog); room for a
  // whole box and a last span's eight.
  constexpr u32 kRoom = 8 * CH * kRowsMax + 8;
  alignas(32) s32 idx[kRoom], xo[kRoom], yo[kRoom], zs[kRoom];
  u32 count = 0;
  for (s32 r = 0; r < h; ++r) {
    const s32 py = t.y0 + r;
    __m256i v[3] = {col[0], col[1], col[2]};
    for (int i = 0; i < 3; ++i) col[i] = _mm256_add_epi32(col[i], rowStep[i]);
    const __m256d zRow = _mm256_mul_pd(zY, _mm256_set1_pd((f64)r));
    for (s32 c = 0; c < chunks; ++c) {
      if (c)
        for (int i = 0; i < 3; ++i) v[i] = _mm256_add_epi32(v[i], _mm256_set1_epi32(chunkStep[i]));
      const u32 inside = ~(u32)_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_or_si256(_mm256_or_si256(v[0], v[1]), v[2]))) &
                         colsIn[c];
      if (!inside) continue;
      const s32 i0 = (py - s.offY) * GD_EFB_MAX_WIDTH + (t.x0 + 8 * c - s.offX);
      __m128i zi[2];
      for (int k = 0; k < 2; ++k) {
        __m256d zf = _mm256_add_pd(zCol[c][k], zRow);
        zf = _mm256_add_pd(_mm256_min_pd(_mm256_max_pd(zf, zero), zMax), half);
        zi[k] = _mm_and_si128(_mm256_cvttpd_epi32(zf), zKeep);
      }
      const __m256i z = _mm256_setr_m128i(zi[0], zi[1]);
      int* zrow = (int*)g.efbZ + i0;
      const __m256i d = _mm256_loadu_si256((const __m256i*)zrow);
      const __m256i in = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32((s32)inside), bit), bit);
      const __m256i ok = _mm256_and_si256(
          _mm256_setr_m128i(depthPass4<ZF>(zi[0], _mm256_castsi256_si128(d)), depthPass4<ZF>(zi[1], _mm256_extracti128_si256(d, 1))),
          in);
      const u32 pass = (u32)_mm256_movemask_ps(_mm256_castsi256_ps(ok));
      if (!pass) continue;
      // The passing lanes' depths into the stored row (the others write back what they read).
      _mm256_storeu_si256((__m256i*)zrow, _mm256_or_si256(_mm256_and_si256(ok, z), _mm256_andnot_si256(ok, d)));
      // The passing lanes packed to the front, appended to the list.
      const __m256i perm = _mm256_and_si256(_mm256_srlv_epi32(_mm256_set1_epi32((s32)kLanePacks.v[pass]), nibble),
                                            _mm256_set1_epi32(15));
      _mm256_storeu_si256((__m256i*)(idx + count), _mm256_permutevar8x32_epi32(_mm256_add_epi32(_mm256_set1_epi32(i0), lane), perm));
      _mm256_storeu_si256((__m256i*)(xo + count),
                          _mm256_permutevar8x32_epi32(_mm256_add_epi32(_mm256_set1_epi32(t.x0 + 8 * c - t.sp.x0), lane), perm));
      _mm256_storeu_si256((__m256i*)(yo + count), _mm256_set1_epi32(py - t.sp.y0));
      if (fogLanes) _mm256_storeu_si256((__m256i*)(zs + count), _mm256_permutevar8x32_epi32(z, perm));
      count += (u32)__builtin_popcount(pass);
    }
  }
  written = count;
#ifdef GD_FRAME_STATS
  shaded += count;
#endif
  (void)shaded;
  if (!count) return true;
  // The lanes past the list's end repeat its first pixel (shaded, never written).
  const __m256i first = _mm256_set1_epi32(idx[0]), firstX = _mm256_set1_epi32(xo[0]), firstY = _mm256_set1_epi32(yo[0]);
  _mm256_storeu_si256((__m256i*)(idx + count), first);
  _mm256_storeu_si256((__m256i*)(xo + count), firstX);
  _mm256_storeu_si256((__m256i*)(yo + count), firstY);
  if (fogLanes) _mm256_storeu_si256((__m256i*)(zs + count), _mm256_set1_epi32(zs[0]));
  constexpr int k = (SH - 1) & 3;
  for (u32 at = 0; at < count; at += 8) {
    const u32 valid = count - at < 8 ? count - at : 8;
    const __m256i ix = _mm256_load_si256((const __m256i*)(idx + at));
    // The lanes' offsets from the planes' origin, converted as modulatePair8 converts them.
    const __m256 fx = _mm256_cvtepi32_ps(_mm256_load_si256((const __m256i*)(xo + at)));
    const __m256 fy = _mm256_cvtepi32_ps(_mm256_load_si256((const __m256i*)(yo + at)));
    GdU8 px = (GdU8)modulateLanes8<(k >> 1), (k & 1), true>(g, t.sp, fx, fy);
    if (fogLanes) px = (GdU8)pixelFogLanes(s.pe, (__m256i)px, _mm256_load_si256((const __m256i*)(zs + at)));
    const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32((s32)valid), lane);
    pixelVectorLanes<GdU8, GdH8>(s, px, (GdU8)_mm256_i32gather_epi32((const int*)g.efbColor, ix, 4), (GdU8)lanes);
    alignas(32) u32 out[8];
    _mm256_store_si256((__m256i*)out, (__m256i)px);
    for (u32 l = 0; l < valid; ++l) g.efbColor[idx[at + l]] = out[l];
  }
  return true;
}
template <u32 ZF, int SH>
__attribute__((target("avx2"), always_inline)) inline bool rasterRows(Gpu& g, const Tri& t, const s64* sx, const s64* sy,
                                                                     u64& written, u64& shaded) {
  if (t.x1 - t.x0 < 8) return rasterRowsOf<ZF, SH, 1>(g, t, sx, sy, written, shaded);
  return rasterRowsOf<ZF, SH, kRowChunks>(g, t, sx, sy, written, shaded);
}

// The fast path's shaded walk of a triangle for draws with a quad-pair shader (AVX2), in place
// of shadeTile over the tiles: each 8x8 tile (rejected or fully covered as rasterFast decides),
// its coverage as one 64-bit mask (tileCoverage, cut to the box), then only the blocks of 4 x 2
// pixels (two quads side by side) with a covered pixel, lowest bit first: a block's depths
// (depthAt's expression, pixelDepth's rounding and clamp) and early depth tests four lanes at a
// time. A block with pixels in both quads is shaded in one pass and written as two rows of four;
// a block with one such quad queues it for a pass with the next (the pixels of a triangle are
// distinct, so the order of blocks does not change the EFB). Returns the pixels written.
template <u32 ZF, bool ZU, int SH>
__attribute__((target("avx2"), noinline)) u64 rasterPairs(Gpu& g, const Tri& t, const s64* sx, const s64* sy, bool needZ,
                                                u64& shaded) {
  if constexpr (SH >= 5 && ZU && (ZF == 3 || ZF == 6)) {
    u64 rows = 0;
    if (rasterRows<ZF, SH>(g, t, sx, sy, rows, shaded)) return rows;
  }
  const DrawState& s = g.ds;
  constexpr bool kNoEarlyZ = ZF == 7 && !ZU;
  const bool depth = !kNoEarlyZ || needZ;
  u64 n = 0;
  QuadQueue q;
  const __m256d zA = _mm256_set1_pd(t.zA), zX = _mm256_set1_pd(t.zX), zY = _mm256_set1_pd(t.zY);
  const __m256d zMax = _mm256_set1_pd(16777215.0), half = _mm256_set1_pd(0.5), zero = _mm256_setzero_pd();
  const __m128i zKeep = _mm_set1_epi32(s.z16 ? 0xFFFF00 : 0xFFFFFF);
  // Edge values at each tile's top-left pixel, stepped by exact integer sums; a tile is
  // rejected or fully covered by the extremes of its whole 8 x 8 (conservative for the part of
  // it inside the box: the coverage of each pixel decides in the end).
  const s32 tx0 = t.x0 & ~7, ty0 = t.y0 & ~7;
  s64 tileRow[3], lo[3], hi[3];
  TileEdges te;
  te.narrow = true;
  for (int i = 0; i < 3; ++i) {
    tileRow[i] = edgeAt(t, i, tx0, ty0) + t.bias[i];
    hi[i] = (sx[i] > 0 ? 7 * sx[i] : 0) + (sy[i] > 0 ? 7 * sy[i] : 0);
    lo[i] = (sx[i] < 0 ? 7 * sx[i] : 0) + (sy[i] < 0 ? 7 * sy[i] : 0);
    te.sx[i] = sx[i];
    te.sy[i] = sy[i];
    // Linear, so the largest value over the tile-aligned box is at a corner: bounded by the
    // first corner's and the steps across the box.
    const s64 ax = sx[i] < 0 ? -sx[i] : sx[i], ay = sy[i] < 0 ? -sy[i] : sy[i];
    const s64 e0 = tileRow[i] < 0 ? -tileRow[i] : tileRow[i];
    te.narrow &= e0 + ax * ((t.x1 | 7) - tx0) + ay * ((t.y1 | 7) - ty0) < ((s64)1 << 30);
  }
  // The tile-aligned box inside the EFB: every block's and quad's pixels are.
  // The vector writer, with linear fog on its lanes first under fogVector (whose depths are kept).
  const bool vectorWrite = s.pe.quadVector || s.pe.fogVector, fogLanes = s.pe.fogVector;
  const bool boxInEfb = tx0 - s.offX >= 0 && (t.x1 | 7) - s.offX < GD_EFB_MAX_WIDTH && ty0 - s.offY >= 0 &&
                        (t.y1 | 7) - s.offY < GD_EFB_MAX_HEIGHT;
  const bool inEfb = vectorWrite && boxInEfb;
  for (int i = 0; i < 3; ++i) {
    if (te.narrow) {
      te.col32[i] = _mm256_mullo_epi32(_mm256_set1_epi32((s32)sx[i]), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
      te.row32[i] = _mm256_set1_epi32((s32)sy[i]);
    } else {
      te.col64[i] = _mm256_setr_epi64x(0, sx[i], 2 * sx[i], 3 * sx[i]);
    }
  }
  for (s32 ty = ty0; ty <= t.y1; ty += 8) {
    const s32 y0 = ty < t.y0 ? t.y0 : ty, y1 = ty + 7 > t.y1 ? t.y1 : ty + 7;
    // The tile rows inside the box (byte r: row ty + r).
    const u64 rowsIn = (~0ull << 8 * (y0 - ty)) & (~0ull >> 8 * (ty + 7 - y1));
    s64 tileE[3] = {tileRow[0], tileRow[1], tileRow[2]};
    for (int i = 0; i < 3; ++i) tileRow[i] += 8 * sy[i];
    // The depth plane's y terms of the tile row's eight rows (depthAt's zY dy).
    alignas(32) f64 zRow[8];
    if (depth) {
      const __m128i dy = _mm_add_epi32(_mm_set1_epi32(ty - t.y0), _mm_setr_epi32(0, 1, 2, 3));
      _mm256_store_pd(zRow, _mm256_mul_pd(zY, _mm256_cvtepi32_pd(dy)));
      _mm256_store_pd(zRow + 4, _mm256_mul_pd(zY, _mm256_cvtepi32_pd(_mm_add_epi32(dy, _mm_set1_epi32(4)))));
    }
    for (s32 tx = tx0; tx <= t.x1; tx += 8) {
      const s32 x0 = tx < t.x0 ? t.x0 : tx, x1 = tx + 7 > t.x1 ? t.x1 : tx + 7;
      bool full = true, reject = false;
      s64 e[3];
      for (int i = 0; i < 3; ++i) {
        e[i] = tileE[i];
        tileE[i] += 8 * sx[i];
        reject |= e[i] + hi[i] < 0;
        full &= e[i] + lo[i] >= 0;
      }
      if (reject) continue;
      // The tile's pixels inside the box, and of those the covered ones.
      const u64 cols = (u64)((((1u << (x1 - x0 + 1)) - 1) << (x0 - tx)) & 0xFFu);
      u64 cover = cols * 0x0101010101010101ull & rowsIn;
      if (!full) cover &= tileCoverage(te, e);
      // The depth plane's zA + zX dx at the tile's two block columns.
      __m256d zCol[2] = {zA, zA};
      if (depth && cover) {
        const __m128i dx = _mm_add_epi32(_mm_set1_epi32(tx - t.x0), _mm_setr_epi32(0, 1, 2, 3));
        zCol[0] = _mm256_add_pd(zA, _mm256_mul_pd(zX, _mm256_cvtepi32_pd(dx)));
        zCol[1] = _mm256_add_pd(zA, _mm256_mul_pd(zX, _mm256_cvtepi32_pd(_mm_add_epi32(dx, _mm_set1_epi32(4)))));
      }
      while (cover) {
        // The block of the lowest covered pixel: rows by, by + 1 (by even), columns 4 b .. 4 b + 3.
        const u32 low = (u32)__builtin_ctzll(cover), by = (low >> 3) & ~1u, b = (low & 7) >> 2, at = 8 * by + 4 * b;
        const u32 cov0 = (u32)(cover >> at) & 15u, cov1 = (u32)(cover >> (at + 8)) & 15u;
        cover &= ~(0xF0Full << at);
        const s32 px = tx + 4 * (s32)b, py = ty + (s32)by;
        // The depths for the writers; with inEfb only the vector writer runs, which reads none.
        alignas(16) u32 z[2][4];
        if (!inEfb || fogLanes) memset(z, 0, sizeof z);
        u32 pass[2] = {cov0, cov1};
        const ptrdiff_t i0 = (ptrdiff_t)(py - s.offY) * GD_EFB_MAX_WIDTH + (px - s.offX);
        if (depth) {
          const __m256d zx = zCol[b];
          for (u32 r = 0; r < 2; ++r) {
            if (!pass[r]) continue;
            __m256d zf = _mm256_add_pd(zx, _mm256_broadcast_sd(&zRow[by + r]));
            zf = _mm256_add_pd(_mm256_min_pd(_mm256_max_pd(zf, zero), zMax), half);
            __m128i zi = _mm_and_si128(_mm256_cvttpd_epi32(zf), zKeep);
            if (!inEfb || fogLanes) _mm_store_si128((__m128i*)z[r], zi);
            if (kNoEarlyZ) continue;
            const __m128i lanes = _mm_load_si128((const __m128i*)kLaneMask[pass[r]]);
            int* zrow = (int*)g.efbZ + i0 + (ptrdiff_t)r * GD_EFB_MAX_WIDTH;
            if (boxInEfb) {
              // The block's four depths lie in the EFB: a whole load, and the passing lanes
              // blended into a whole store (a masked store costs several times as much on
              // some processors; the other lanes write back what they read).
              const __m128i d = _mm_loadu_si128((const __m128i*)zrow);
              const __m128i ok = _mm_and_si128(depthPass4<ZF>(zi, d), lanes);
              pass[r] = (u32)_mm_movemask_ps(_mm_castsi128_ps(ok));
              if (ZU && pass[r])
                _mm_storeu_si128((__m128i*)zrow, _mm_or_si128(_mm_and_si128(ok, zi), _mm_andnot_si128(ok, d)));
              continue;
            }
            __m128i ok = _mm_and_si128(depthPass4<ZF>(zi, _mm_maskload_epi32(zrow, lanes)), lanes);
            pass[r] = (u32)_mm_movemask_ps(_mm_castsi128_ps(ok));
            if (ZU) _mm_maskstore_epi32(zrow, ok, zi);
          }
        }
        const u32 quads = kQuadMasks.m[pass[0] | pass[1] << 4], m0 = quads & 15u, m1 = quads >> 4;
        if (!(m0 | m1)) continue;
#ifdef GD_FRAME_STATS
        shaded += (0x4332322132212110ull >> (m0 * 4) & 15) + (0x4332322132212110ull >> (m1 * 4) & 15);
#endif
        if (m0 && m1) {
          // Both quads: one pass, then the block's two rows (lanes 0 1 4 5 and 2 3 6 7).
          const __m256i rows = _mm256_permutevar8x32_epi32(shadePairAt<SH>(g, t.sp, px, py, px + 2, py),
                                                           _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
          if (inEfb || (vectorWrite && (u32)(px - s.offX) <= (u32)GD_EFB_MAX_WIDTH - 4 &&
                        (u32)(py - s.offY) <= (u32)GD_EFB_MAX_HEIGHT - 2)) {
            // Both rows at once through the vector writer (every pixel of a row's mask is written).
            u32* c0 = &g.efbColor[i0];
            u32* c1 = c0 + GD_EFB_MAX_WIDTH;
            const u32 m = pass[0] | pass[1] << 4;
            const __m256i bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
            const GdU8 lanes = (GdU8)_mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32((s32)m), bit), bit);
            GdU8 c = (GdU8)rows;
            if (fogLanes)
              c = (GdU8)pixelFogLanes(s.pe, rows, _mm256_setr_m128i(_mm_load_si128((const __m128i*)z[0]),
                                                                    _mm_load_si128((const __m128i*)z[1])));
            pixelVectorLanes<GdU8, GdH8>(s, c, (GdU8)_mm256_setr_m128i(_mm_loadu_si128((const __m128i*)c0),
                                                                      _mm_loadu_si128((const __m128i*)c1)),
                                         lanes);
            _mm_storeu_si128((__m128i*)c0, _mm256_castsi256_si128((__m256i)c));
            _mm_storeu_si128((__m128i*)c1, _mm256_extracti128_si256((__m256i)c, 1));
            n += (u32)__builtin_popcount(m);
            continue;
          }
          alignas(32) u32 r[8];
          _mm256_store_si256((__m256i*)r, rows);
          if (pass[0]) n += pixelWriteRow(g, (u32)i0, px, py, z[0], r, pass[0]);
          if (pass[1]) n += pixelWriteRow(g, (u32)i0 + GD_EFB_MAX_WIDTH, px, py + 1, z[1], r + 4, pass[1]);
          continue;
        }
        const u32 k = m0 ? 0 : 1, c = q.count++;
        q.qx[c] = px + 2 * (s32)k;
        q.qy[c] = py;
        q.mask[c] = m0 | m1;
        q.idx[c] = (u32)(i0 + 2 * k);
        if (!inEfb || fogLanes) {
          q.z[c][0] = z[0][2 * k];
          q.z[c][1] = z[0][2 * k + 1];
          q.z[c][2] = z[1][2 * k];
          q.z[c][3] = z[1][2 * k + 1];
        }
        if (c == 1) n += flushQuads<SH>(g, t, q, inEfb);
      }
    }
  }
  return n + flushQuads<SH>(g, t, q, inEfb);
}

// The walks with the product shader inline, under the depth modes that draw most (less-equal
// with update, GX's default, and greater-equal with update, the graphics layer's reversed
// depth), are the largest instances: each shader's two compile in a file of their own
// (gdRasterWalkPairs*.cpp).
#define GD_RASTER_PAIRS_AT(ZF, SH) \
  template u64 rasterPairs<ZF, true, SH>(Gpu&, const Tri&, const s64*, const s64*, bool, u64&)
#define GD_RASTER_PAIRS(SH) \
  GD_RASTER_PAIRS_AT(3, SH);  \
  GD_RASTER_PAIRS_AT(6, SH)
#define GD_RASTER_PAIRS_EXTERN(SH) \
  extern GD_RASTER_PAIRS_AT(3, SH); \
  extern GD_RASTER_PAIRS_AT(6, SH)
GD_RASTER_PAIRS_EXTERN(1);
GD_RASTER_PAIRS_EXTERN(2);
GD_RASTER_PAIRS_EXTERN(3);
GD_RASTER_PAIRS_EXTERN(4);
GD_RASTER_PAIRS_EXTERN(5);
GD_RASTER_PAIRS_EXTERN(6);
GD_RASTER_PAIRS_EXTERN(7);
GD_RASTER_PAIRS_EXTERN(8);
#endif

// The shaded walk of a whole rectangle whose program is lodFree (no sample reads the LOD, so
// the pixels need not be grouped in quads): each row in spans of up to kSpanMax pixels
// (shadeSpan), then the early depth test and the writes four lanes at once.
template <u32 ZF, bool ZU>
u64 shadeRect(Gpu& g, const Tri& t, bool needZ, u64& shaded) {
  const DrawState& s = g.ds;
  constexpr bool kNoEarlyZ = ZF == 7 && !ZU;
  u64 n = 0;
  alignas(16) u32 out[kSpanMax];
  for (s32 py = t.y0; py <= t.y1; ++py) {
    for (s32 sx = t.x0; sx <= t.x1; sx += (s32)kSpanMax) {
      // One span of the row, shaded whole (a pixel that fails the depth test is shaded for
      // nothing, but shading has no side effects), then written four at a time.
      u32 len = (u32)(t.x1 - sx + 1) < kSpanMax ? (u32)(t.x1 - sx + 1) : kSpanMax;
      shadeSpan(g, t.sp, sx, py, len, out);
      u32 i0 = pixelIndex(s, sx, py);
      if (kNoEarlyZ && !needZ && s.pe.quadVector) {
        shaded += len;
        n += pixelWriteSpan(g, i0, sx, py, out, len);
        continue;
      }
      for (u32 i = 0; i < len; i += 4) {
        s32 px = sx + (s32)i;
        u32 cover = i + 3 < len ? 15u : (1u << (len - i)) - 1, mask = 0, z[4] = {0, 0, 0, 0};
        if (kNoEarlyZ && !needZ) {
          mask = cover;
        } else {
          for (u32 k = 0; k < 4; ++k) {
            if (!(cover & (1u << k))) continue;
            z[k] = depthAt(s, t, px + (s32)k, py);
            if (pixelDepthTest<ZF, ZU>(g, i0 + i + k, z[k])) mask |= 1u << k;
          }
          if (!mask) continue;
        }
        shaded += (0x4332322132212110ull >> (mask * 4)) & 15;  // bits set in mask
        n += pixelWriteRow(g, i0 + i, px, py, z, out + i, mask);
      }
    }
  }
  return n;
}

// Whether the pass-through colour is the same at every pixel of t: no colour slopes, and no
// 1/w slopes when it divides (shade's expression then adds zeros to the same values, so its
// result at any pixel is its result at the box's corner).
inline bool flatColour(const Tri& t) {
  for (int k = 0; k < 4; ++k)
    if (t.cX[k] != 0.0f || t.cY[k] != 0.0f) return false;
  return !t.perspective || (t.wX == 0.0f && t.wY == 0.0f);
}

// The walk of a whole rectangle of one colour whose depth is neither tested nor written nor read
// (no early test, no late test, no fog): the colour once, then every row filled as spans (the
// vector writer where the draw allows it, else the kernel four at a time). Returns the pixels
// written; every pixel counts as shaded.
inline u64 fillRect(Gpu& g, const Tri& t, u64& shaded) {
  const DrawState& s = g.ds;
  v4f r = {1.0f, 1.0f, 1.0f, 1.0f};
  if (t.perspective) r = t.wA != 0.0f ? 1.0f / (v4f){t.wA, t.wA, t.wA, t.wA} : (v4f){0, 0, 0, 0};
  v4f v = t.cA * r + 0.5f;
  v = v < 0.0f ? 0.0f : v;
  v = v > 255.0f ? 255.0f : v;
  v4i b = __builtin_convertvector(v, v4i);
  const u32 c = ((u32)b[3] << 24) | ((u32)b[0] << 16) | ((u32)b[1] << 8) | (u32)b[2];
  alignas(16) u32 row[kSpanMax];
  for (u32 i = 0; i < kSpanMax; ++i) row[i] = c;
  const u32 z[4] = {0, 0, 0, 0};
  u64 n = 0;
  for (s32 py = t.y0; py <= t.y1; ++py)
    for (s32 sx = t.x0; sx <= t.x1; sx += (s32)kSpanMax) {
      u32 len = (u32)(t.x1 - sx + 1) < kSpanMax ? (u32)(t.x1 - sx + 1) : kSpanMax;
      u32 i0 = pixelIndex(s, sx, py);
      shaded += len;
      if (s.pe.quadVector) {
        n += pixelWriteSpan(g, i0, sx, py, row, len);
        continue;
      }
      for (u32 i = 0; i < len; i += 4) {
        u32 mask = i + 3 < len ? 15u : (1u << (len - i)) - 1;
        n += pixelWriteRow(g, i0 + i, sx + (s32)i, py, z, row, mask);
      }
    }
  return n;
}

// RECT: the box is an axis-aligned rectangle's pixels (rasterQuadPair), every tile fully
// covered, so no edge is tested.
template <u32 ZF, bool ZU, bool TEX, bool RECT = false>
void rasterFast(Gpu& g, const Tri& t) {
  // Edge values carry their fill-rule bias: inside is >= 0.
  s64 sx[3], sy[3];
  for (int i = 0; i < 3; ++i) {
    sx[i] = t.A[i] * 16;
    sy[i] = t.B[i] * 16;
  }
  u64 n = 0, shaded = 0;
  const bool needZ = g.ds.pe.lateZ || g.ds.pe.fog;
  (void)needZ;
  if (TEX && RECT && g.ds.tev.lodFree) {
    n = shadeRect<ZF, ZU>(g, t, needZ, shaded);
    g.counters.pixels += n;
    GD_FRAME_STAT(g, pixelsWritten, n);
    GD_FRAME_STAT(g, pixelsShaded, shaded);
    countShading(g, shaded, g.ds.tev.modulate);
    return;
  }
  if (!TEX && RECT && ZF == 7 && !ZU && !needZ && flatColour(t)) {
    n = fillRect(g, t, shaded);
    g.counters.pixels += n;
    GD_FRAME_STAT(g, pixelsWritten, n);
    GD_FRAME_STAT(g, pixelsShaded, shaded);
    return;
  }
#ifdef __SSE2__
  if (TEX && !RECT && g.ds.shadePair) {
    // The product shader inline under less-equal or greater-equal with update.
    if constexpr ((ZF == 3 || ZF == 6) && ZU) {
      switch (g.ds.shadePairWraps) {
        case 1: n = rasterPairs<ZF, ZU, 1>(g, t, sx, sy, needZ, shaded); break;
        case 2: n = rasterPairs<ZF, ZU, 2>(g, t, sx, sy, needZ, shaded); break;
        case 3: n = rasterPairs<ZF, ZU, 3>(g, t, sx, sy, needZ, shaded); break;
        case 4: n = rasterPairs<ZF, ZU, 4>(g, t, sx, sy, needZ, shaded); break;
        case 5: n = rasterPairs<ZF, ZU, 5>(g, t, sx, sy, needZ, shaded); break;
        case 6: n = rasterPairs<ZF, ZU, 6>(g, t, sx, sy, needZ, shaded); break;
        case 7: n = rasterPairs<ZF, ZU, 7>(g, t, sx, sy, needZ, shaded); break;
        case 8: n = rasterPairs<ZF, ZU, 8>(g, t, sx, sy, needZ, shaded); break;
        default: n = rasterPairs<ZF, ZU, 0>(g, t, sx, sy, needZ, shaded); break;
      }
    } else {
      n = rasterPairs<ZF, ZU, 0>(g, t, sx, sy, needZ, shaded);
    }
    g.counters.pixels += n;
    GD_FRAME_STAT(g, pixelsWritten, n);
    GD_FRAME_STAT(g, pixelsShaded, shaded);
    countShading(g, shaded, true);
    return;
  }
#endif
  for (s32 ty = t.y0 & ~7; ty <= t.y1; ty += 8) {
    s32 y0 = ty < t.y0 ? t.y0 : ty, y1 = ty + 7 > t.y1 ? t.y1 : ty + 7;
    for (s32 tx = t.x0 & ~7; tx <= t.x1; tx += 8) {
      s32 x0 = tx < t.x0 ? t.x0 : tx, x1 = tx + 7 > t.x1 ? t.x1 : tx + 7;
      bool full = true, reject = false;
      s64 e[3];
      for (int i = 0; i < 3; ++i) {
        e[i] = edgeAt(t, i, x0, y0) + t.bias[i];
        s64 dx = sx[i] * (x1 - x0), dy = sy[i] * (y1 - y0);
        reject |= e[i] + (dx > 0 ? dx : 0) + (dy > 0 ? dy : 0) < 0;
        full &= e[i] + (dx < 0 ? dx : 0) + (dy < 0 ? dy : 0) >= 0;
      }
      if (RECT) full = true, reject = false;
      if (reject) continue;
      if (TEX) {
        n += shadeTile<ZF, ZU>(g, t, x0, y0, x1, y1, full, e, sx, sy, needZ, shaded);
        continue;
      }
      if (full) {
        for (s32 py = y0; py <= y1; ++py) {
          s32 px = x0;
          for (; px + 3 <= x1; px += 4) n += shade4<ZF, ZU>(g, t, px, py, shaded);
          for (; px <= x1; ++px) n += shade<ZF, ZU>(g, t, px, py, shaded);
        }
        continue;
      }
      // Partly covered: 2x2 quads stepped incrementally; a quad outside one edge is skipped.
      s64 qmax[3], off[4][3];
      for (int i = 0; i < 3; ++i) {
        qmax[i] = (sx[i] > 0 ? sx[i] : 0) + (sy[i] > 0 ? sy[i] : 0);
        for (int k = 0; k < 4; ++k) off[k][i] = sx[i] * (k & 1) + sy[i] * (k >> 1);
      }
      s64 row[3] = {e[0], e[1], e[2]};
      for (s32 qy = y0; qy <= y1; qy += 2) {
        s64 q[3] = {row[0], row[1], row[2]};
        for (s32 qx = x0; qx <= x1; qx += 2) {
          if (q[0] + qmax[0] >= 0 && q[1] + qmax[1] >= 0 && q[2] + qmax[2] >= 0) {
            for (int k = 0; k < 4; ++k) {
              s32 ox = k & 1, oy = k >> 1;
              s32 px = qx + ox, py = qy + oy;
              if (px > x1 || py > y1) continue;
              if (q[0] + off[k][0] >= 0 && q[1] + off[k][1] >= 0 && q[2] + off[k][2] >= 0)
                n += shade<ZF, ZU>(g, t, px, py, shaded);
            }
          }
          for (int i = 0; i < 3; ++i) q[i] += 2 * sx[i];
        }
        for (int i = 0; i < 3; ++i) row[i] += 2 * sy[i];
      }
    }
  }
  g.counters.pixels += n;
  GD_FRAME_STAT(g, pixelsWritten, n);
  GD_FRAME_STAT(g, pixelsShaded, shaded);
  if (TEX) countShading(g, shaded, g.ds.tev.modulate);
  (void)shaded;
}

using RasterFn = void (*)(Gpu&, const Tri&);

// The instance W<zf, ZU>::fn of a depth function zf (0-7; 7 also when depth is off).
template <bool ZU, template <u32, bool> class W>
RasterFn pickDepth(u32 zf) {
  switch (zf) {
    case 0: return W<0, ZU>::fn;
    case 1: return W<1, ZU>::fn;
    case 2: return W<2, ZU>::fn;
    case 3: return W<3, ZU>::fn;
    case 4: return W<4, ZU>::fn;
    case 5: return W<5, ZU>::fn;
    case 6: return W<6, ZU>::fn;
    default: return W<7, ZU>::fn;
  }
}

// The walks as templates of the depth mode alone, for pickDepth.
template <bool TEX>
struct RefWalk {
  template <u32 ZF, bool ZU>
  struct W {
    static constexpr RasterFn fn = rasterRef<ZF, ZU, TEX>;
  };
};
template <bool TEX, bool RECT>
struct FastWalk {
  template <u32 ZF, bool ZU>
  struct W {
    static constexpr RasterFn fn = rasterFast<ZF, ZU, TEX, RECT>;
  };
};

// Each defined in its own file, so the instances compile apart.
RasterFn pickRef(bool tex, bool zu, u32 zf);        // gdRasterWalkRef.cpp
RasterFn pickFlat(bool rect, bool zu, u32 zf);      // gdRasterWalkFlat.cpp: the pass-through colour
RasterFn pickTexRect(bool zu, u32 zf);              // gdRasterWalkRect.cpp: shaded rectangles
RasterFn pickTex(bool zu, u32 zf);                  // gdRasterWalkTex.cpp: shaded triangles
RasterFn pickTexUpdate(u32 zf);                     // gdRasterWalkTexUpdate.cpp: those with depth update

}  // namespace gd::raster
