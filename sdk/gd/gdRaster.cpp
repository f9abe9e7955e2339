// Primitive assembly, culling, clipping and the rasterizer; pixel writes go to the pixel engine
// (gdPixel_local.h).
//
// Clip volume: -w <= z <= 0 (z = -w is the near plane, inclusive), plus a guard band in x and y
// (see compileState); vertices exactly on a plane stay. A primitive with a NaN or infinite clip
// coordinate is dropped whole. Screen: x = x/w * sx + ox, y = y/w * sy + oy (EFB pixels, y
// down, pixel centres at +0.5), depth = z/w * sz + oz clamped to 0..0xFFFFFF.
// Rasterizer: positions in 1/16 pixel (4 subpixel bits), integer edge functions sampled at pixel
// centres with the top-left fill rule; front faces are clockwise on screen. The fast path walks
// 8x8 tiles (rejected, fully covered or split into 2x2 quads); the reference path
// (gdSetReferencePaths) tests every pixel of the bounding box. Both take each pixel's attributes
// from the same per-triangle planes with the same expression, so their EFBs are bit-identical:
// colour perspective-correct (planes of c/w over the plane of 1/w, linear when every w is the
// same), depth linear in screen space. A draw whose stage program is more than one stage passing
// a channel through is shaded a 2x2 quad at a time (shadeQuad, gdTev.cpp): the fast path walks
// quads aligned to even coordinates, the reference shades each pixel as the one covered pixel of
// its quad, and both give the same bits because a quad's LOD comes from all four of its pixels.
#include <math.h>
#include <string.h>

#include "sdk/gd/gdPixel_local.h"
#include "sdk/gd/gdShade_local.h"
#ifdef __SSE2__
#include <immintrin.h>
#endif

namespace gd {

namespace {

constexpr s32 kEfbW = GD_EFB_MAX_WIDTH, kEfbH = GD_EFB_MAX_HEIGHT;

struct CV {  // clip-space vertex with its colours (0..255) and texture coordinates
  f32 c[4];
  f32 col[2][4];
  f32 tex[8][3];
};

struct SV {  // screen vertex
  f32 fx, fy;   // pixels
  s64 x, y;     // 1/16 pixel
  f64 z;        // 24-bit depth units
  f32 invw;
  // The vertex's colours and clip-space (s, t, q) coordinates (not divided by w), where the
  // vertex it was projected from keeps them: that vertex outlives the screen vertex.
  const f32 (*col)[4];
  const f32 (*tex)[3];
  bool ok;      // position finite and within 2^20 pixels (a degenerate viewport can exceed the
                // guard band); a triangle with a vertex that is not ok is dropped
};

// Snaps a pixel position to 1/16 pixel; false when it is outside the fixed-point range.
inline bool snap(f32 f, s64& out) {
  if (!(f > -1048576.0f && f < 1048576.0f)) {
    out = 0;
    return false;
  }
#ifdef __SSE2__
  out = (s64)_mm_cvtss_si64(_mm_set_ss(f * 16.0f));  // llrintf inline: the current rounding (to nearest)
#else
  out = (s64)llrintf(f * 16.0f);
#endif
  return true;
}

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
// DrawState::shadePair; 1 + (wrap kind s << 1 | t): the texel x colour shader inline.
template <int SH>
__attribute__((target("avx2"), always_inline)) inline __m256i shadePairAt(Gpu& g, const ShadePlanes& p, s32 qx0, s32 qy0,
                                                                         s32 qx1, s32 qy1) {
  if constexpr (SH == 0) {
    const s32 qx[2] = {qx0, qx1}, qy[2] = {qy0, qy1};
    alignas(32) u32 out[8];
    g.ds.shadePair(g, p, qx, qy, out);
    return _mm256_load_si256((const __m256i*)out);
  } else {
    return modulatePair8<((SH - 1) >> 1), ((SH - 1) & 1)>(g, p, qx0, qy0, qx1, qy1);
  }
}

// Shades the queued quads in one pass (a lone quad with a copy of itself in the other lanes,
// whose results are dropped) and writes them; returns the pixels written. Two quads wholly in
// the EFB under the vector writer go through it together: their four rows of two as one
// eight-lane vector (lanes as the shader's: quad i's pixels k = 0..3 in lanes 4 i + k).
// inEfb: every quad of the walk lies in the EFB and the draw has the vector writer.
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
  if (q.count == 2 && (inEfb || (s.pe.quadVector && (u32)(q.qx[0] - s.offX) <= (u32)GD_EFB_MAX_WIDTH - 2 &&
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

// The fast path's shaded walk of a triangle for draws with a quad-pair shader (AVX2), in place
// of shadeTile over the tiles: each 8x8 tile (rejected or fully covered as rasterFast decides),
// its coverage as one 64-bit mask (tileCoverage, cut to the box), then only the blocks of 4 x 2
// pixels (two quads side by side) with a covered pixel, lowest bit first: a block's depths
// (depthAt's expression, pixelDepth's rounding and clamp) and early depth tests four lanes at a
// time. A block with pixels in both quads is shaded in one pass and written as two rows of four;
// a block with one such quad queues it for a pass with the next (the pixels of a triangle are
// distinct, so the order of blocks does not change the EFB). Returns the pixels written.
template <u32 ZF, bool ZU, int SH>
__attribute__((target("avx2"))) u64 rasterPairs(Gpu& g, const Tri& t, const s64* sx, const s64* sy, bool needZ,
                                                u64& shaded) {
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
  const bool inEfb = s.pe.quadVector && tx0 - s.offX >= 0 && (t.x1 | 7) - s.offX < GD_EFB_MAX_WIDTH &&
                     ty0 - s.offY >= 0 && (t.y1 | 7) - s.offY < GD_EFB_MAX_HEIGHT;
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
        if (!inEfb) memset(z, 0, sizeof z);
        u32 pass[2] = {cov0, cov1};
        const ptrdiff_t i0 = (ptrdiff_t)(py - s.offY) * GD_EFB_MAX_WIDTH + (px - s.offX);
        if (depth) {
          const __m256d zx = zCol[b];
          for (u32 r = 0; r < 2; ++r) {
            if (!pass[r]) continue;
            __m256d zf = _mm256_add_pd(zx, _mm256_broadcast_sd(&zRow[by + r]));
            zf = _mm256_add_pd(_mm256_min_pd(_mm256_max_pd(zf, zero), zMax), half);
            __m128i zi = _mm_and_si128(_mm256_cvttpd_epi32(zf), zKeep);
            if (!inEfb) _mm_store_si128((__m128i*)z[r], zi);
            if (kNoEarlyZ) continue;
            const __m128i lanes = _mm_load_si128((const __m128i*)kLaneMask[pass[r]]);
            int* zrow = (int*)g.efbZ + i0 + (ptrdiff_t)r * GD_EFB_MAX_WIDTH;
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
          if (inEfb || (s.pe.quadVector && (u32)(px - s.offX) <= (u32)GD_EFB_MAX_WIDTH - 4 &&
                        (u32)(py - s.offY) <= (u32)GD_EFB_MAX_HEIGHT - 2)) {
            // Both rows at once through the vector writer (every pixel of a row's mask is written).
            u32* c0 = &g.efbColor[i0];
            u32* c1 = c0 + GD_EFB_MAX_WIDTH;
            const u32 m = pass[0] | pass[1] << 4;
            const __m256i bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
            const GdU8 lanes = (GdU8)_mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32((s32)m), bit), bit);
            GdU8 c = (GdU8)rows;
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
        if (!inEfb) {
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
u64 fillRect(Gpu& g, const Tri& t, u64& shaded) {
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
    // The texel x colour shader inline under the default depth mode (less-equal with update).
    if constexpr (ZF == 3 && ZU) {
      switch (g.ds.shadePairWraps) {
        case 1: n = rasterPairs<ZF, ZU, 1>(g, t, sx, sy, needZ, shaded); break;
        case 2: n = rasterPairs<ZF, ZU, 2>(g, t, sx, sy, needZ, shaded); break;
        case 3: n = rasterPairs<ZF, ZU, 3>(g, t, sx, sy, needZ, shaded); break;
        case 4: n = rasterPairs<ZF, ZU, 4>(g, t, sx, sy, needZ, shaded); break;
        default: n = rasterPairs<ZF, ZU, 0>(g, t, sx, sy, needZ, shaded); break;
      }
    } else {
      n = rasterPairs<ZF, ZU, 0>(g, t, sx, sy, needZ, shaded);
    }
    g.counters.pixels += n;
    GD_FRAME_STAT(g, pixelsWritten, n);
    GD_FRAME_STAT(g, pixelsShaded, shaded);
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
  (void)shaded;
}

using RasterFn = void (*)(Gpu&, const Tri&);

template <bool ZU, bool REF, bool TEX, bool RECT = false>
RasterFn pickRaster(u32 zf) {
#define GD_RASTER(zf, zu) (REF ? rasterRef<zf, zu, TEX> : rasterFast<zf, zu, TEX, RECT>)
  switch (zf) {
    case 0: return GD_RASTER(0, ZU);
    case 1: return GD_RASTER(1, ZU);
    case 2: return GD_RASTER(2, ZU);
    case 3: return GD_RASTER(3, ZU);
    case 4: return GD_RASTER(4, ZU);
    case 5: return GD_RASTER(5, ZU);
    case 6: return GD_RASTER(6, ZU);
    default: return GD_RASTER(7, ZU);
  }
#undef GD_RASTER
}

template <bool TEX>
RasterFn rasterFor(const DrawState& s, bool ref) {
  if (ref) {
    if (!s.zEnable) return pickRaster<false, true, TEX>(7);
    return s.zUpdate ? pickRaster<true, true, TEX>(s.zFunc) : pickRaster<false, true, TEX>(s.zFunc);
  }
  if (!s.zEnable) return pickRaster<false, false, TEX>(7);
  return s.zUpdate ? pickRaster<true, false, TEX>(s.zFunc) : pickRaster<false, false, TEX>(s.zFunc);
}

// The inner loop of a draw: the plain pass-through raster, or the shaded one with the stages.
RasterFn rasterFor(const DrawState& s, bool ref) {
  return s.tev.trivial ? rasterFor<false>(s, ref) : rasterFor<true>(s, ref);
}

template <bool TEX>
RasterFn rectFor(const DrawState& s) {
  if (!s.zEnable) return pickRaster<false, false, TEX, true>(7);
  return s.zUpdate ? pickRaster<true, false, TEX, true>(s.zFunc) : pickRaster<false, false, TEX, true>(s.zFunc);
}

// The fast path's walk of a whole rectangle (both triangles of a screen-aligned quad at once).
RasterFn rectFor(const DrawState& s) { return s.tev.trivial ? rectFor<false>(s) : rectFor<true>(s); }

struct Rasters {
  RasterFn tri, rect;  // rect: null on the reference path
};

// The screen position of clip coordinates c (fx, fy, x, y, ok); returns 1 / w.
inline f32 projectXY(const DrawState& s, const f32* c, SV& o) {
  f32 iw = 1.0f / c[3];
  o.fx = c[0] * iw * s.vpScale[0] + s.vpOffset[0];
  o.fy = c[1] * iw * s.vpScale[1] + s.vpOffset[1];
  o.ok = snap(o.fx, o.x) & snap(o.fy, o.y);
  return iw;
}

// The screen vertex of clip coordinates c with its colours and texture coordinates.
SV project(const DrawState& s, const f32* c, const f32 (*col)[4], const f32 (*tex)[3]) {
  SV o;
  f32 iw = projectXY(s, c, o);
  f64 z = (f64)(c[2] * iw) * s.vpScale[2] + s.vpOffset[2];
  o.z = z < 0.0 ? 0.0 : (z > 16777215.0 ? 16777215.0 : z);
  if (z != z) o.z = 0.0;
  o.invw = iw;
  o.col = col;
  o.tex = tex;
  return o;
}
SV project(const DrawState& s, const CV& v) { return project(s, v.c, v.col, v.tex); }

inline s64 ceilDiv(s64 n, s64 d) { return n >= 0 ? (n + d - 1) / d : -((-n) / d); }

enum class Setup { Culled, Empty, Ready };

// Sets up one screen triangle's edges, box and planes in t (and shows it to the tap). cullable:
// false for the triangles of lines and points. Culled: by the cull mode, or for a zero area;
// Empty: nothing of it is on screen.
// setupTriangle's first steps, on the positions only: Empty or Culled, else Ready with the
// doubled signed area in 1/256 pixel.
Setup cullTest(const DrawState& s, const SV& a, const SV& b0, const SV& c0, bool cullable, s64& area) {
  if (!(a.ok && b0.ok && c0.ok)) return Setup::Empty;
  area = (b0.x - a.x) * (c0.y - a.y) - (c0.x - a.x) * (b0.y - a.y);
  if (area == 0) return Setup::Culled;
  if (cullable) {
    if (s.cull == 3) return Setup::Culled;
    if (s.cull == 1 && area > 0) return Setup::Culled;
    if (s.cull == 2 && area < 0) return Setup::Culled;
  }
  return Setup::Ready;
}

Setup setupTriangle(Gpu& g, const SV& a, const SV& b0, const SV& c0, bool cullable, Tri& t) {
  const DrawState& s = g.ds;
  s64 area = 0;
  Setup early = cullTest(s, a, b0, c0, cullable, area);
  if (early != Setup::Ready) return early;
  const SV* v[3] = {&a, &b0, &c0};
  if (area < 0) {
    v[1] = &c0;
    v[2] = &b0;
    area = -area;
  }
  if (g.tap) {
    GdTapVertex tv[3];
    for (int i = 0; i < 3; ++i) {
      tv[i].x = v[i]->fx;
      tv[i].y = v[i]->fy;
      tv[i].z = (f32)v[i]->z;
      // The colour stage 0's order names (zero for no channel).
      if (s.rasChan < 2) memcpy(tv[i].color, v[i]->col[s.rasChan], sizeof tv[i].color);
      else memset(tv[i].color, 0, sizeof tv[i].color);
      memcpy(tv[i].tex, v[i]->tex, sizeof tv[i].tex);
    }
    g.tap(tv, g.tapUser);
  }
  s64 minx = v[0]->x, maxx = v[0]->x, miny = v[0]->y, maxy = v[0]->y;
  for (int i = 1; i < 3; ++i) {
    minx = v[i]->x < minx ? v[i]->x : minx;
    maxx = v[i]->x > maxx ? v[i]->x : maxx;
    miny = v[i]->y < miny ? v[i]->y : miny;
    maxy = v[i]->y > maxy ? v[i]->y : maxy;
  }
  // Pixels whose centre (16 p + 8) lies in the box.
  auto floorDiv = [](s64 n, s64 d) { return n >= 0 ? n / d : -((-n + d - 1) / d); };
  s64 x0 = ceilDiv(minx - 8, 16), x1 = floorDiv(maxx - 8, 16);
  s64 y0 = ceilDiv(miny - 8, 16), y1 = floorDiv(maxy - 8, 16);
  s64 lx = s.scL > s.offX ? s.scL : s.offX, ly = s.scT > s.offY ? s.scT : s.offY;
  s64 hx = s.scR < s.offX + kEfbW - 1 ? s.scR : s.offX + kEfbW - 1;
  s64 hy = s.scB < s.offY + kEfbH - 1 ? s.scB : s.offY + kEfbH - 1;
  x0 = x0 < lx ? lx : x0;
  y0 = y0 < ly ? ly : y0;
  x1 = x1 > hx ? hx : x1;
  y1 = y1 > hy ? hy : y1;
  if (x0 > x1 || y0 > y1) return Setup::Empty;
  t.x0 = (s32)x0; t.y0 = (s32)y0; t.x1 = (s32)x1; t.y1 = (s32)y1;
  for (int i = 0; i < 3; ++i) {
    const SV& p = *v[(i + 1) % 3];
    const SV& q = *v[(i + 2) % 3];
    s64 dx = q.x - p.x, dy = q.y - p.y;
    t.A[i] = -dy;
    t.B[i] = dx;
    t.C[i] = dy * p.x - dx * p.y;
    bool topLeft = (dy == 0 && dx > 0) || dy < 0;
    t.bias[i] = topLeft ? 0 : -1;
  }
  // Planes: an attribute sum_i e_i(p) a_i, with e_i stepping 16 A_i per pixel in x, 16 B_i in
  // y, and taken at the box origin's pixel centre.
  f64 e0[3], ex[3], ey[3];
  for (int i = 0; i < 3; ++i) {
    e0[i] = (f64)edgeAt(t, i, t.x0, t.y0);
    ex[i] = (f64)(t.A[i] * 16);
    ey[i] = (f64)(t.B[i] * 16);
  }
  auto plane = [&](const f64* a, f64 scale, f64& pa, f64& px, f64& py) {
    pa = (e0[0] * a[0] + e0[1] * a[1] + e0[2] * a[2]) * scale;
    px = (ex[0] * a[0] + ex[1] * a[1] + ex[2] * a[2]) * scale;
    py = (ey[0] * a[0] + ey[1] * a[1] + ey[2] * a[2]) * scale;
  };
  // plane() of four attributes at once (a[i][k]: vertex i's value of attribute k), rounded to
  // single: the same operations on each attribute, two lanes of doubles at a time.
  auto planes4 = [&](const f64 (*a)[4], f64 scale, f32* pa, f32* px, f32* py) {
#ifdef __SSE2__
    const __m128d sc = _mm_set1_pd(scale);
    const f64* rows[3] = {e0, ex, ey};
    f32* outs[3] = {pa, px, py};
    for (int r = 0; r < 3; ++r) {
      const __m128d c0 = _mm_set1_pd(rows[r][0]), c1 = _mm_set1_pd(rows[r][1]), c2 = _mm_set1_pd(rows[r][2]);
      for (int h = 0; h < 4; h += 2) {
        __m128d v = _mm_add_pd(_mm_add_pd(_mm_mul_pd(c0, _mm_loadu_pd(a[0] + h)), _mm_mul_pd(c1, _mm_loadu_pd(a[1] + h))),
                               _mm_mul_pd(c2, _mm_loadu_pd(a[2] + h)));
        _mm_storel_pi((__m64*)(outs[r] + h), _mm_cvtpd_ps(_mm_mul_pd(v, sc)));
      }
    }
#else
    for (int k = 0; k < 4; ++k) {
      const f64 t[3] = {a[0][k], a[1][k], a[2][k]};
      f64 x, y, z;
      plane(t, scale, x, y, z);
      pa[k] = (f32)x; px[k] = (f32)y; py[k] = (f32)z;
    }
#endif
  };
  f64 inv = 1.0 / (f64)area;
  f64 za[3] = {v[0]->z, v[1]->z, v[2]->z};
  plane(za, inv, t.zA, t.zX, t.zY);
  // Colour planes in single precision, normalised so that 1/w is about 1 at the box origin
  // (the scale cancels in the divide).
  t.perspective = !(v[0]->invw == v[1]->invw && v[1]->invw == v[2]->invw);
  f64 iw[3];
  for (int i = 0; i < 3; ++i) iw[i] = t.perspective ? (f64)v[i]->invw : 1.0;
  f64 wa, wx, wy;
  plane(iw, 1.0, wa, wx, wy);
  f64 norm = t.perspective ? (wa != 0.0 ? 1.0 / wa : 1.0) : inv;
  t.wA = (f32)(wa * norm); t.wX = (f32)(wx * norm); t.wY = (f32)(wy * norm);
  const TevProgram& tev = s.tev;
  if (tev.trivial) {
    u32 ch = s.rasChan;
    f64 ca[3][4] = {};
    if (ch < 2)
      for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k) ca[i][k] = v[i]->col[ch][k] * iw[i];
    alignas(16) f32 pa[4], px[4], py[4];
    planes4(ca, norm, pa, px, py);
    memcpy(&t.cA, pa, sizeof pa);
    memcpy(&t.cX, px, sizeof px);
    memcpy(&t.cY, py, sizeof py);
  } else {
    ShadePlanes& sp = t.sp;
    sp.x0 = t.x0;
    sp.y0 = t.y0;
    sp.perspective = t.perspective;
    sp.wA = t.wA; sp.wX = t.wX; sp.wY = t.wY;
    for (u32 ch = 0; ch < 2; ++ch) {
      if (!(tev.chans & (1u << ch))) continue;
      f64 ca[3][4];
      for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k) ca[i][k] = v[i]->col[ch][k] * iw[i];
      planes4(ca, norm, sp.cA[ch], sp.cX[ch], sp.cY[ch]);
      // Linear planes without slopes give every pixel cA (x 1, plus zeros) as it stands.
      bool flat = !t.perspective;
      for (int k = 0; k < 4; ++k)
        flat &= sp.cX[ch][k] == 0.0f && sp.cY[ch][k] == 0.0f && isfinite(sp.cA[ch][k]);
      sp.cFlat[ch] = flat;
      for (int k = 0; k < 4 && flat; ++k) {
        f32 c = sp.cA[ch][k] + 0.5f;
        c = c < 0.0f ? 0.0f : (c > 255.0f ? 255.0f : c);
        sp.cFlatV[ch][k] = (s32)c;
      }
      if (flat)
        sp.cFlatArgb[ch] = (u32)sp.cFlatV[ch][3] << 24 | (u32)sp.cFlatV[ch][0] << 16 | (u32)sp.cFlatV[ch][1] << 8 |
                           (u32)sp.cFlatV[ch][2];
    }
    for (u32 m = tev.coords, c = 0; m; m >>= 1, ++c) {
      if (!(m & 1)) continue;
      f64 ta[3][4];
      for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) ta[i][k] = v[i]->tex[c][k] * iw[i];
        ta[i][3] = 0.0;
      }
      f32 pa[4], px[4], py[4];
      planes4(ta, norm, pa, px, py);
      memcpy(sp.tA[c], pa, sizeof sp.tA[c]);
      memcpy(sp.tX[c], px, sizeof sp.tX[c]);
      memcpy(sp.tY[c], py, sizeof sp.tY[c]);
    }
    if (s.shadePair) {
      const TevStage& st = tev.st[0];
      const u32 c = st.coord, ch = st.chan;  // the pair shader's stage reads a channel (< 2)
      const f32 a[7] = {sp.wA, sp.tA[c][0], sp.tA[c][1], sp.cA[ch][0], sp.cA[ch][1], sp.cA[ch][2], sp.cA[ch][3]};
      const f32 x[7] = {sp.wX, sp.tX[c][0], sp.tX[c][1], sp.cX[ch][0], sp.cX[ch][1], sp.cX[ch][2], sp.cX[ch][3]};
      const f32 y[7] = {sp.wY, sp.tY[c][0], sp.tY[c][1], sp.cY[ch][0], sp.cY[ch][1], sp.cY[ch][2], sp.cY[ch][3]};
      const u32 n = sp.cFlat[ch] ? 3 : 7;
      for (u32 i = 0; i < n; ++i) {
        const f32 v[3] = {a[i], x[i], y[i]};
        for (u32 j = 0; j < 3; ++j) {
#ifdef __SSE2__
          const __m128 b = _mm_set1_ps(v[j]);
          _mm_store_ps(sp.pair[i][j], b);
          _mm_store_ps(sp.pair[i][j] + 4, b);
#else
          for (u32 k = 0; k < 8; ++k) sp.pair[i][j][k] = v[j];
#endif
        }
      }
    }
  }
  return Setup::Ready;
}

// Sets up and rasterizes one screen triangle; true when it was culled.
bool rasterTriangle(Gpu& g, RasterFn fn, const SV& a, const SV& b0, const SV& c0, bool cullable) {
  Tri t;
  Setup r = setupTriangle(g, a, b0, c0, cullable, t);
  if (r == Setup::Ready) {
    ++g.counters.triangles;
    fn(g, t);
  }
  return r == Setup::Culled;
}

// Whether two set-up triangles give every pixel the same bits (the planes the draw reads hold the
// same words), so that one walk may shade the pixels of both.
bool samePlanes(const DrawState& s, const Tri& a, const Tri& b) {
  auto same = [](const void* p, const void* q, size_t n) { return memcmp(p, q, n) == 0; };
  if (a.x0 != b.x0 || a.y0 != b.y0 || a.perspective != b.perspective) return false;
  // Depth is read by the depth test and update, a late depth test and fog only.
  bool depthRead = (s.zEnable && (s.zFunc != 7 || s.zUpdate)) || s.pe.lateZ || s.pe.fog;
  if (depthRead && !(same(&a.zA, &b.zA, sizeof a.zA) && same(&a.zX, &b.zX, sizeof a.zX) && same(&a.zY, &b.zY, sizeof a.zY)))
    return false;
  if (a.perspective && !(same(&a.wA, &b.wA, sizeof a.wA) && same(&a.wX, &b.wX, sizeof a.wX) && same(&a.wY, &b.wY, sizeof a.wY)))
    return false;
  const TevProgram& tev = s.tev;
  if (tev.trivial) return same(&a.cA, &b.cA, sizeof a.cA) && same(&a.cX, &b.cX, sizeof a.cX) && same(&a.cY, &b.cY, sizeof a.cY);
  const ShadePlanes &p = a.sp, &q = b.sp;
  for (u32 ch = 0; ch < 2; ++ch)
    if ((tev.chans & (1u << ch)) && !(same(p.cA[ch], q.cA[ch], sizeof p.cA[ch]) && same(p.cX[ch], q.cX[ch], sizeof p.cX[ch]) &&
                                      same(p.cY[ch], q.cY[ch], sizeof p.cY[ch])))
      return false;
  for (u32 m = tev.coords, c = 0; m; m >>= 1, ++c)
    if ((m & 1) && !(same(p.tA[c], q.tA[c], sizeof p.tA[c]) && same(p.tX[c], q.tX[c], sizeof p.tX[c]) &&
                     same(p.tY[c], q.tY[c], sizeof p.tY[c])))
      return false;
  return true;
}

// Whether the quad a b c d (triangles a b c and a c d) is an axis-aligned rectangle in 1/16
// pixel with a and c opposite corners.
bool isRectangle(const SV& a, const SV& b, const SV& c, const SV& d) {
  if (a.x == c.x || a.y == c.y) return false;
  return (b.x == a.x && b.y == c.y && d.x == c.x && d.y == a.y) || (b.x == c.x && b.y == a.y && d.x == a.x && d.y == c.y);
}

// Clip planes as dot products with (x, y, z, w): near z + w, far -z, guard bands.
inline f32 planeDist(const DrawState& s, int p, const f32* c) {
  switch (p) {
    case 0: return c[2] + c[3];
    case 1: return -c[2];
    case 2: return s.guardX * c[3] - c[0];
    case 3: return s.guardX * c[3] + c[0];
    case 4: return s.guardY * c[3] - c[1];
    default: return s.guardY * c[3] + c[1];
  }
}

u32 outcode(const DrawState& s, const f32* c) {
#ifdef __SSE2__
  // planeDist of the six planes four lanes at a time (the same operations per lane): near, far,
  // guard x, guard x; guard y, guard y.
  const __m128 x = _mm_set1_ps(c[0]), y = _mm_set1_ps(c[1]), z = _mm_set1_ps(c[2]), w = _mm_set1_ps(c[3]);
  const __m128 gx = _mm_mul_ps(_mm_set1_ps(s.guardX), w), gy = _mm_mul_ps(_mm_set1_ps(s.guardY), w);
  const __m128 sign = _mm_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f);
  // Lanes: z + w, -z (the sign flipped), gx - x, gx + x (a - b is a + -b exactly).
  const __m128 a = _mm_unpacklo_ps(_mm_add_ps(z, w), _mm_xor_ps(z, _mm_set1_ps(-0.0f)));
  const __m128 b = _mm_add_ps(gx, _mm_xor_ps(x, sign));
  const __m128 d0 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 2, 1, 0));
  const __m128 d1 = _mm_add_ps(gy, _mm_xor_ps(y, sign));
  const __m128 zero = _mm_setzero_ps();
  return (u32)_mm_movemask_ps(_mm_cmplt_ps(d0, zero)) | ((u32)_mm_movemask_ps(_mm_cmplt_ps(d1, zero)) & 3u) << 4;
#else
  u32 m = 0;
  for (int p = 0; p < 6; ++p)
    if (planeDist(s, p, c) < 0.0f) m |= 1u << p;
  return m;
#endif
}
u32 outcode(const DrawState& s, const CV& v) { return outcode(s, v.c); }

CV lerp(const CV& a, const CV& b, f32 t) {
  CV o;
  for (int i = 0; i < 4; ++i) {
    o.c[i] = a.c[i] + (b.c[i] - a.c[i]) * t;
    for (int ch = 0; ch < 2; ++ch) o.col[ch][i] = a.col[ch][i] + (b.col[ch][i] - a.col[ch][i]) * t;
  }
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 3; ++k) o.tex[i][k] = a.tex[i][k] + (b.tex[i][k] - a.tex[i][k]) * t;
  return o;
}

// Sutherland-Hodgman against the planes in `mask`; returns the vertex count (<= 9 + 3).
int clipPolygon(const DrawState& s, CV* poly, int n, u32 mask) {
  CV tmp[16];
  for (int p = 0; p < 6 && n > 0; ++p) {
    if (!(mask & (1u << p))) continue;
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const CV& a = poly[i];
      const CV& b = poly[(i + 1) % n];
      f32 da = planeDist(s, p, a.c), db = planeDist(s, p, b.c);
      if (da >= 0.0f) tmp[m++] = a;
      if ((da >= 0.0f) != (db >= 0.0f) && m < 16) tmp[m++] = lerp(a, b, da / (da - db));
    }
    n = m > 12 ? 12 : m;
    memcpy(poly, tmp, sizeof(CV) * n);
  }
  return n;
}

CV toCV(const XVertex& x) {
  CV c;
  memcpy(c.c, x.clip, sizeof c.c);
  memcpy(c.col, x.clr, sizeof c.col);
  memcpy(c.tex, x.tex, sizeof c.tex);
  return c;
}

// A triangle whose vertices' outcodes are o0, o1, o2.
void triangle(Gpu& g, RasterFn fn, const XVertex& a, const XVertex& b, const XVertex& c, u32 o0, u32 o1, u32 o2) {
  const DrawState& s = g.ds;
  GD_FRAME_STAT(g, trianglesIn, 1);
  if (o0 & o1 & o2) {
    GD_FRAME_STAT(g, trianglesClipped, 1);
    return;
  }
  int n = 3;
  SV sv[12];
  CV poly[12];  // the clipper's room (the screen vertices point into it)
  if (o0 | o1 | o2) {
    GD_FRAME_STAT(g, trianglesClipped, 1);
    poly[0] = toCV(a);
    poly[1] = toCV(b);
    poly[2] = toCV(c);
    n = clipPolygon(s, poly, 3, o0 | o1 | o2);
    if (n < 3) return;
    for (int i = 0; i < n; ++i) {
      if (!(poly[i].c[3] > 0.0f)) return;
      sv[i] = project(s, poly[i]);
    }
  } else {
    // Wholly inside: projected straight from the transformed vertices.
    const XVertex* v[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
      if (!(v[i]->clip[3] > 0.0f)) return;
      sv[i] = project(s, v[i]->clip, v[i]->clr, v[i]->tex);
    }
  }
  bool culled = true;
  for (int i = 1; i + 1 < n; ++i) culled &= rasterTriangle(g, fn, sv[0], sv[i], sv[i + 1], true);
  if (culled) GD_FRAME_STAT(g, trianglesCulled, 1);
}

void triangle(Gpu& g, RasterFn fn, const XVertex& a, const XVertex& b, const XVertex& c) {
  const DrawState& s = g.ds;
  triangle(g, fn, a, b, c, outcode(s, a.clip), outcode(s, b.clip), outcode(s, c.clip));
}

// A quad as its two triangles. On the fast path a screen-aligned rectangle whose two triangles
// have the same planes is walked once as a whole: the fill rule gives each pixel of the shared
// diagonal to exactly one of them, so the pixels and their bits are those of the two triangles,
// without the diagonal's 2x2 quads shaded twice or any edge tested.
void quad(Gpu& g, const Rasters& rs, const XVertex& a, const XVertex& b, const XVertex& c, const XVertex& d) {
  const DrawState& s = g.ds;
  if (rs.rect) {
    CV cv[4] = {toCV(a), toCV(b), toCV(c), toCV(d)};
    bool inside = true;
    for (int i = 0; i < 4; ++i) inside &= outcode(s, cv[i]) == 0 && cv[i].c[3] > 0.0f;
    SV sv[4];
    if (inside)
      for (int i = 0; i < 4; ++i) sv[i] = project(s, cv[i]);
    if (inside && isRectangle(sv[0], sv[1], sv[2], sv[3])) {
      GD_FRAME_STAT(g, trianglesIn, 2);
      Tri t[2];
      Setup r[2] = {setupTriangle(g, sv[0], sv[1], sv[2], true, t[0]), setupTriangle(g, sv[0], sv[2], sv[3], true, t[1])};
      GD_FRAME_STAT(g, trianglesCulled, (u32)(r[0] == Setup::Culled) + (u32)(r[1] == Setup::Culled));
      if (r[0] == Setup::Ready && r[1] == Setup::Ready && samePlanes(s, t[0], t[1])) {
        g.counters.triangles += 2;
        // The rectangle's pixels: centres in [min, max) on both axes, within the box.
        s64 maxx = sv[0].x > sv[2].x ? sv[0].x : sv[2].x, maxy = sv[0].y > sv[2].y ? sv[0].y : sv[2].y;
        s64 x1 = ceilDiv(maxx - 8, 16) - 1, y1 = ceilDiv(maxy - 8, 16) - 1;
        t[0].x1 = x1 < t[0].x1 ? (s32)x1 : t[0].x1;
        t[0].y1 = y1 < t[0].y1 ? (s32)y1 : t[0].y1;
        if (t[0].x0 <= t[0].x1 && t[0].y0 <= t[0].y1) rs.rect(g, t[0]);
        return;
      }
      for (int i = 0; i < 2; ++i)
        if (r[i] == Setup::Ready) {
          ++g.counters.triangles;
          rs.tri(g, t[i]);
        }
      return;
    }
  }
  triangle(g, rs.tri, a, b, c);
  triangle(g, rs.tri, a, c, d);
}

// Clips a segment in clip space; false when nothing is left.
bool clipSegment(const DrawState& s, CV& a, CV& b) {
  f32 t0 = 0.0f, t1 = 1.0f;
  for (int p = 0; p < 6; ++p) {
    f32 da = planeDist(s, p, a.c), db = planeDist(s, p, b.c);
    if (da < 0.0f && db < 0.0f) return false;
    if (da < 0.0f) t0 = fmaxf(t0, da / (da - db));
    else if (db < 0.0f) t1 = fminf(t1, da / (da - db));
  }
  if (t0 > t1) return false;
  CV na = t0 > 0.0f ? lerp(a, b, t0) : a;
  CV nb = t1 < 1.0f ? lerp(a, b, t1) : b;
  a = na;
  b = nb;
  return a.c[3] > 0.0f && b.c[3] > 0.0f;
}

SV offset(const SV& v, f32 dx, f32 dy) {
  SV o = v;
  o.fx += dx;
  o.fy += dy;
  o.ok = v.ok & snap(o.fx, o.x) & snap(o.fy, o.y);
  return o;
}

void line(Gpu& g, RasterFn fn, const XVertex& xa, const XVertex& xb) {
  const DrawState& s = g.ds;
  CV a = toCV(xa), b = toCV(xb);
  GD_FRAME_STAT(g, trianglesIn, 2);
  if (!clipSegment(s, a, b)) {
    GD_FRAME_STAT(g, trianglesClipped, 2);
    return;
  }
  SV p = project(s, a), q = project(s, b);
  f32 h = s.lineWidth * 0.5f;
  // Widened across the minor axis, as the hardware draws lines.
  bool xMajor = fabsf(q.fx - p.fx) >= fabsf(q.fy - p.fy);
  f32 dx = xMajor ? 0.0f : h, dy = xMajor ? h : 0.0f;
  SV p0 = offset(p, -dx, -dy), p1 = offset(p, dx, dy), q0 = offset(q, -dx, -dy), q1 = offset(q, dx, dy);
  u32 culled = (u32)rasterTriangle(g, fn, p0, q0, q1, false);
  culled += (u32)rasterTriangle(g, fn, p0, q1, p1, false);
  GD_FRAME_STAT(g, trianglesCulled, culled);
  (void)culled;
}

void point(Gpu& g, RasterFn fn, const XVertex& xa) {
  const DrawState& s = g.ds;
  CV a = toCV(xa);
  GD_FRAME_STAT(g, trianglesIn, 2);
  if (outcode(s, a) || !(a.c[3] > 0.0f)) {
    GD_FRAME_STAT(g, trianglesClipped, 2);
    return;
  }
  SV p = project(s, a);
  f32 h = s.pointSize * 0.5f;
  SV p00 = offset(p, -h, -h), p10 = offset(p, h, -h), p11 = offset(p, h, h), p01 = offset(p, -h, h);
  u32 culled = (u32)rasterTriangle(g, fn, p00, p10, p11, false);
  culled += (u32)rasterTriangle(g, fn, p00, p11, p01, false);
  GD_FRAME_STAT(g, trianglesCulled, culled);
  (void)culled;
}

}  // namespace

void outcodes(const DrawState& s, const XVertex* v, u32 n, u8* out) {
  u32 i = 0;
#ifdef __SSE2__
  // outcode()'s plane distances (the same operations per lane) for four vertices at a time.
  const __m128 zero = _mm_setzero_ps(), gx = _mm_set1_ps(s.guardX), gy = _mm_set1_ps(s.guardY);
  for (; i + 4 <= n; i += 4) {
    __m128 x = _mm_loadu_ps(v[i].clip), y = _mm_loadu_ps(v[i + 1].clip), z = _mm_loadu_ps(v[i + 2].clip),
           w = _mm_loadu_ps(v[i + 3].clip);
    _MM_TRANSPOSE4_PS(x, y, z, w);
    const __m128 wx = _mm_mul_ps(gx, w), wy = _mm_mul_ps(gy, w);
    const __m128 d[6] = {_mm_add_ps(z, w), _mm_xor_ps(z, _mm_set1_ps(-0.0f)), _mm_sub_ps(wx, x),
                         _mm_add_ps(wx, x),  _mm_sub_ps(wy, y),                 _mm_add_ps(wy, y)};
    // Each lane's bits: plane p's all-ones compare masked to bit p, or-ed; then one byte a lane.
    __m128i m = _mm_setzero_si128();
    for (u32 p = 0; p < 6; ++p)
      m = _mm_or_si128(m, _mm_and_si128(_mm_castps_si128(_mm_cmplt_ps(d[p], zero)), _mm_set1_epi32(1 << p)));
    m = _mm_packs_epi32(m, m);
    const u32 bytes = (u32)_mm_cvtsi128_si32(_mm_packus_epi16(m, m));
    memcpy(out + i, &bytes, 4);
  }
#endif
  for (; i < n; ++i) out[i] = (u8)outcode(s, v[i].clip);
}

TriFate triangleFate(const Gpu& g, const XVertex& a, const XVertex& b, const XVertex& c, const u8* oc) {
  // triangle()'s steps up to the colours: the outcodes, then for a triangle wholly inside the
  // same w test, projection and setupTriangle's drop and cull.
  const DrawState& s = g.ds;
  const u32 o0 = oc[0], o1 = oc[1], o2 = oc[2];
  if (o0 & o1 & o2) return TF_OUTSIDE;
  if (o0 | o1 | o2) return TF_DRAW;  // clipped: the pieces decide
  SV sv[3];
#ifdef __SSE2__
  // projectXY and snap of the three vertices in lanes 0-2 at once (the same operations per
  // lane; lane 3 repeats vertex 0). Snapped values stay below 2^24, so the 32-bit conversion
  // is the 64-bit one.
  const __m128 x = _mm_setr_ps(a.clip[0], b.clip[0], c.clip[0], a.clip[0]);
  const __m128 y = _mm_setr_ps(a.clip[1], b.clip[1], c.clip[1], a.clip[1]);
  const __m128 w = _mm_setr_ps(a.clip[3], b.clip[3], c.clip[3], a.clip[3]);
  if (_mm_movemask_ps(_mm_cmpgt_ps(w, _mm_setzero_ps())) != 15) return TF_DROPPED;  // not above 0, or NaN
  const __m128 iw = _mm_div_ps(_mm_set1_ps(1.0f), w);
  const __m128 fx = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(x, iw), _mm_set1_ps(s.vpScale[0])), _mm_set1_ps(s.vpOffset[0]));
  const __m128 fy = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(y, iw), _mm_set1_ps(s.vpScale[1])), _mm_set1_ps(s.vpOffset[1]));
  const __m128 lo = _mm_set1_ps(-1048576.0f), hi = _mm_set1_ps(1048576.0f);
  const __m128 ok = _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(fx, lo), _mm_cmplt_ps(fx, hi)),
                               _mm_and_ps(_mm_cmpgt_ps(fy, lo), _mm_cmplt_ps(fy, hi)));
  if (_mm_movemask_ps(ok) != 15) return TF_DROPPED;  // beyond the fixed-point range (cullTest: Empty)
  alignas(16) s32 sx[4], sy[4];
  _mm_store_si128((__m128i*)sx, _mm_cvtps_epi32(_mm_mul_ps(fx, _mm_set1_ps(16.0f))));
  _mm_store_si128((__m128i*)sy, _mm_cvtps_epi32(_mm_mul_ps(fy, _mm_set1_ps(16.0f))));
  for (int i = 0; i < 3; ++i) {
    sv[i].x = sx[i];
    sv[i].y = sy[i];
    sv[i].ok = true;
  }
#else
  const XVertex* v[3] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) {
    if (!(v[i]->clip[3] > 0.0f)) return TF_DROPPED;
    projectXY(s, v[i]->clip, sv[i]);
  }
#endif
  s64 area = 0;
  Setup r = cullTest(s, sv[0], sv[1], sv[2], true, area);
  return r == Setup::Ready ? TF_INSIDE : (r == Setup::Culled ? TF_CULLED : TF_DROPPED);
}

namespace {

// Whether every clip coordinate of v[0..n) is finite.
bool finitePositions(const XVertex* v, u32 n) {
#ifdef __SSE2__
  // x * 0 is 0 (or -0) for a finite x and NaN for an infinite or NaN one, and a NaN stays in
  // the sum: the sum is 0 exactly when all are finite.
  __m128 sum = _mm_setzero_ps();
  const __m128 zero = _mm_setzero_ps();
  for (u32 i = 0; i < n; ++i) sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(v[i].clip), zero));
  return _mm_movemask_ps(_mm_cmpeq_ps(sum, zero)) == 15;
#else
  for (u32 i = 0; i < n; ++i)
    for (int k = 0; k < 4; ++k)
      if (!isfinite(v[i].clip[k])) return false;
  return true;
#endif
}

}  // namespace

void drawPrimitive(Gpu& g, u32 prim, const XVertex* v, u32 n, const u8* fate) {
  if (!finitePositions(v, n)) {
    fault(g, F_VERTEX, "primitive with a NaN or infinite position", prim);
    return;
  }
  RasterFn fn = rasterFor(g.ds, g.reference);
  switch (prim) {
    case 0x80: case 0x88: {  // quads
      const Rasters rs = {fn, g.reference ? nullptr : rectFor(g.ds)};
      for (u32 i = 0; i + 3 < n; i += 4) quad(g, rs, v[i], v[i + 1], v[i + 2], v[i + 3]);
      break;
    }
    case 0x90:
      for (u32 i = 0; i + 2 < n; i += 3) {
        const u8 f = fate ? fate[i / 3] : (u8)TF_DRAW;
        if (f == TF_INSIDE) {  // no outcode set: straight to the projection
          triangle(g, fn, v[i], v[i + 1], v[i + 2], 0, 0, 0);
          continue;
        }
        if (f != TF_DRAW) {  // what triangle() would count for it
          GD_FRAME_STAT(g, trianglesIn, 1);
          GD_FRAME_STAT(g, trianglesClipped, (u32)(f == TF_OUTSIDE));
          GD_FRAME_STAT(g, trianglesCulled, (u32)(f == TF_CULLED));
          continue;
        }
        triangle(g, fn, v[i], v[i + 1], v[i + 2]);
      }
      break;
    case 0x98:
      for (u32 i = 0; i + 2 < n; ++i) {
        if (i & 1) triangle(g, fn, v[i + 1], v[i], v[i + 2]);
        else triangle(g, fn, v[i], v[i + 1], v[i + 2]);
      }
      break;
    case 0xA0:
      // A fan of four vertices splits as a quad does ((0, 1, 2), (0, 2, 3)): the 2D screens send
      // their rectangles so, and the fast path walks a screen-aligned one once as a whole.
      if (n == 4) {
        const Rasters rs = {fn, g.reference ? nullptr : rectFor(g.ds)};
        quad(g, rs, v[0], v[1], v[2], v[3]);
        break;
      }
      for (u32 i = 1; i + 1 < n; ++i) triangle(g, fn, v[0], v[i], v[i + 1]);
      break;
    case 0xA8:
      for (u32 i = 0; i + 1 < n; i += 2) line(g, fn, v[i], v[i + 1]);
      break;
    case 0xB0:
      for (u32 i = 0; i + 1 < n; ++i) line(g, fn, v[i], v[i + 1]);
      break;
    case 0xB8:
      for (u32 i = 0; i < n; ++i) point(g, fn, v[i]);
      break;
  }
}

}  // namespace gd
