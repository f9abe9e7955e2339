// The texture samplers' shared eight-lane pieces (AVX2), for the quad samplers of gdTexture.cpp
// and the shaders of gdTev.cpp that take a sample inline: coordinates to 24.8 fixed point,
// wraps, the 8-bit lerp in 16-bit lanes, bilinear samples by gathers from a texture's levels,
// and the mip-linear choice of levels. Every lane does the scalar sampler's integer and IEEE
// single operations on its pixel, so the bits are the scalar sampler's.
#ifndef SDK_GD_SAMPLE_LOCAL_H
#define SDK_GD_SAMPLE_LOCAL_H

#include <stddef.h>

#include "sdk/gd/gd_local.h"
#ifdef __SSE2__
#include <immintrin.h>
#endif

namespace gd {

// How an axis wraps, for the samplers chosen per draw: clamp (modes 0 and 3), a power-of-two
// repeat (a mask; every level of a power-of-two texture is one), or any other.
enum WrapKind { W_CLAMP, W_POW2, W_ANY };

inline int wrapKind(u32 mode, u32 n) {
  if (mode == 0 || mode == 3) return W_CLAMP;
  return mode == 1 && (n & (n - 1)) == 0 ? W_POW2 : W_ANY;
}

// lerp8 per lane, in 16-bit lanes: each product and sum is below 2^16, as in lerp8. P holds
// pixels (GdU4, or GdU8 inside AVX2 code) and H the same bits as 16-bit lanes; a = lerp(a, b, f).
template <typename P, typename H>
__attribute__((always_inline)) inline void lerpChannels(P& a, const P& b, const P& f) {
  const P m = (P){} + 0x00FF00FFu;
  P g = 256 - f;
  H g16 = (H)(g | g << 16), f16 = (H)(f | f << 16);
  H lo = ((H)(a & m) * g16 + (H)(b & m) * f16 + 0x80) >> 8;
  H hi = ((H)((a >> 8) & m) * g16 + (H)((b >> 8) & m) * f16 + 0x80) >> 8;
  a = (P)lo | ((P)hi << 8);
}

#ifdef __SSE2__
// fixCoord (gdTexture.cpp) on eight lanes: the same comparisons, products and conversions.
__attribute__((target("avx2"))) inline __m256i fixCoord8(__m256 v) {
  __m256 low = _mm256_cmp_ps(v, _mm256_set1_ps(-8388608.0f), _CMP_NGT_UQ);  // not above, NaN too
  __m256 high = _mm256_cmp_ps(v, _mm256_set1_ps(8388608.0f), _CMP_GE_OQ);
  __m256 nan = _mm256_cmp_ps(v, v, _CMP_UNORD_Q);
  __m256 x = _mm256_mul_ps(_mm256_andnot_ps(_mm256_or_ps(low, high), v), _mm256_set1_ps(256.0f));
  __m256i i = _mm256_cvttps_epi32(x);
  i = _mm256_add_epi32(i, _mm256_castps_si256(_mm256_cmp_ps(x, _mm256_cvtepi32_ps(i), _CMP_LT_OQ)));
  i = _mm256_blendv_epi8(i, _mm256_set1_epi32(1 << 30), _mm256_castps_si256(high));
  __m256i lowValue = _mm256_andnot_si256(_mm256_castps_si256(nan), _mm256_set1_epi32(-(1 << 30)));
  return _mm256_blendv_epi8(i, lowValue, _mm256_castps_si256(low));
}

// wrap4 on eight lanes for clamped and power-of-two repeated axes, with n - 1 per lane in m.
template <int W>
__attribute__((target("avx2"))) inline __m256i wrapTo8(__m256i i, __m256i m) {
  if (W == W_CLAMP) return _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()), m);
  return _mm256_and_si256(i, m);  // W_POW2
}
template <int W>
__attribute__((target("avx2"))) inline __m256i wrap8(__m256i i, u32 n) {
  return wrapTo8<W>(i, _mm256_set1_epi32((s32)n - 1));
}

// weights() on eight lanes: lo for the unpacked low pixels of each half, else the high ones.
template <bool LO>
__attribute__((target("avx2"))) inline __m256i weights8(__m256i f) {
  __m256i v = _mm256_or_si256(f, _mm256_slli_epi32(f, 16));
  return LO ? _mm256_unpacklo_epi32(v, v) : _mm256_unpackhi_epi32(v, v);
}

// lerp16 on sixteen 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i lerp16x16(__m256i p, __m256i q, __m256i f) {
  __m256i g = _mm256_sub_epi16(_mm256_set1_epi16(256), f);
  return _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(p, g), _mm256_mullo_epi16(q, f)), _mm256_set1_epi16(128)), 8);
}

// Bilinear samples at eight points (AVX2), lane k in the level whose texels start at base +
// off[k], of size w[k] x (hm[k] + 1) (lw, lh: the same sizes as floats), each lane level4's
// integers: every texel is a gather from base (the levels of a texture live in one buffer).
// Clamped and power-of-two repeated axes only. NEAR: every lane of vs and vt is known to lie
// within +-kNearCoord, so every level's texel coordinate lies strictly within +-2^23, where
// v * 256 is exact and fixCoord is its floor.
constexpr f32 kNearCoord = 8191.0f;  // (2^23 - 1024) / 1024: levels are at most 1024 texels
template <int WS, int WT, bool NEAR = false>
__attribute__((target("avx2"), always_inline)) inline __m256i bilinear8(const u32* base, __m256 vs, __m256 vt, __m256 lw,
                                                                       __m256 lh, __m256i w, __m256i hm, __m256i off) {
  const __m256i wm = _mm256_sub_epi32(w, _mm256_set1_epi32(1));
  const __m256 half = _mm256_set1_ps(0.5f);
  const __m256 su = _mm256_sub_ps(_mm256_mul_ps(vs, lw), half), sv = _mm256_sub_ps(_mm256_mul_ps(vt, lh), half);
  __m256i fu, fv;
  if (NEAR) {
    const __m256 k = _mm256_set1_ps(256.0f);
    fu = _mm256_cvttps_epi32(_mm256_floor_ps(_mm256_mul_ps(su, k)));
    fv = _mm256_cvttps_epi32(_mm256_floor_ps(_mm256_mul_ps(sv, k)));
  } else {
    fu = fixCoord8(su);
    fv = fixCoord8(sv);
  }
  __m256i u0 = _mm256_srai_epi32(fu, 8), v0 = _mm256_srai_epi32(fv, 8), one = _mm256_set1_epi32(1);
  __m256i x0 = wrapTo8<WS>(u0, wm), x1 = wrapTo8<WS>(_mm256_add_epi32(u0, one), wm);
  __m256i y0 = wrapTo8<WT>(v0, hm), y1 = wrapTo8<WT>(_mm256_add_epi32(v0, one), hm);
  __m256i o0 = _mm256_add_epi32(_mm256_mullo_epi32(y0, w), off), o1 = _mm256_add_epi32(_mm256_mullo_epi32(y1, w), off);
  const int* tx = (const int*)base;
  __m256i ta = _mm256_i32gather_epi32(tx, _mm256_add_epi32(o0, x0), 4);
  __m256i tb = _mm256_i32gather_epi32(tx, _mm256_add_epi32(o0, x1), 4);
  __m256i tc = _mm256_i32gather_epi32(tx, _mm256_add_epi32(o1, x0), 4);
  __m256i td = _mm256_i32gather_epi32(tx, _mm256_add_epi32(o1, x1), 4);
  // bilerp4: across by fx, then down by fy, in 16-bit lanes of the channels.
  const __m256i z = _mm256_setzero_si256();
  __m256i fx = _mm256_and_si256(fu, _mm256_set1_epi32(255)), fy = _mm256_and_si256(fv, _mm256_set1_epi32(255));
  __m256i wxl = weights8<true>(fx), wxh = weights8<false>(fx), wyl = weights8<true>(fy), wyh = weights8<false>(fy);
  __m256i lo = lerp16x16(lerp16x16(_mm256_unpacklo_epi8(ta, z), _mm256_unpacklo_epi8(tb, z), wxl),
                         lerp16x16(_mm256_unpacklo_epi8(tc, z), _mm256_unpacklo_epi8(td, z), wxl), wyl);
  __m256i hi = lerp16x16(lerp16x16(_mm256_unpackhi_epi8(ta, z), _mm256_unpackhi_epi8(tb, z), wxh),
                         lerp16x16(_mm256_unpackhi_epi8(tc, z), _mm256_unpackhi_epi8(td, z), wxh), wyh);
  return _mm256_packus_epi16(lo, hi);
}

// bilinear8 with lanes 0-3 in level a and 4-7 in level b, the texels of the texture's level 0
// (base) the base of both.
template <int WS, int WT, bool NEAR = false>
__attribute__((target("avx2"), always_inline)) inline __m256i levels8(const u32* base, const TexLevel& a,
                                                                     const TexLevel& b, __m256 vs, __m256 vt) {
  // Each level's fw fh hm off in one load, then each term across its half (w is fw exactly).
  static_assert(offsetof(TexLevel, fh) == offsetof(TexLevel, fw) + 4 && offsetof(TexLevel, hm) == offsetof(TexLevel, fw) + 8 &&
                    offsetof(TexLevel, off) == offsetof(TexLevel, fw) + 12,
                "the vector samplers' per-level terms follow each other");
  const __m256 terms = _mm256_setr_m128(_mm_loadu_ps(&a.fw), _mm_loadu_ps(&b.fw));
  const __m256 lw = _mm256_permute_ps(terms, 0x00), lh = _mm256_permute_ps(terms, 0x55);
  const __m256i hm = _mm256_castps_si256(_mm256_permute_ps(terms, 0xAA));
  const __m256i off = _mm256_castps_si256(_mm256_permute_ps(terms, 0xFF));
  return bilinear8<WS, WT, NEAR>(base, vs, vt, lw, lh, _mm256_cvttps_epi32(lw), hm, off);
}

// The levels and the 8-bit weight of one quad's sample under a mip-linear filter that is linear
// within a level, with linear magnification: sampleQuadDecoded's choices, with the one level
// sampled alone as a blend of weight 0 (lerp8 with f = 0 gives its first texel's bits exactly).
inline void mipLinearLevels(const Texture& tex, const Sampler& sp, f32 lod, const TexLevel*& a, const TexLevel*& b,
                            u32& f) {
  f32 l = lod + sp.bias;
  if (!(l >= sp.minLod)) l = sp.minLod;  // NaN too
  if (l > sp.maxLod) l = sp.maxLod;
  a = b = &tex.level[0];
  f = 0;
  if (l <= 0.0f) return;
  f32 last = (f32)(tex.levels - 1);
  if (l > last) l = last;
  u32 n = (u32)l;
  a = b = &tex.level[n];
  if (n + 1 >= tex.levels) return;
  f = (u32)((l - (f32)n) * 256.0f + 0.5f);
  b = &tex.level[n + 1];
}

// The trilinear samples of two quads (lanes 0-3 quad 0 at LOD lod0, 4-7 quad 1 at lod1; s, t
// normalised): both quads' first levels in one pass of bilinear8, their second levels in
// another (skipped when both weights are 0), then the blend by each quad's weight.
template <int WS, int WT, bool NEAR>
__attribute__((target("avx2"), always_inline)) inline __m256i trilinearPairAt(const Texture& tex, const TexLevel* a0,
                                                                             const TexLevel* b0, u32 f0, const TexLevel* a1,
                                                                             const TexLevel* b1, u32 f1, __m256 vs,
                                                                             __m256 vt) {
  const u32* base = tex.level[0].texels;
  GdU8 r = (GdU8)levels8<WS, WT, NEAR>(base, *a0, *a1, vs, vt);
  if (f0 | f1) {
    GdU8 q = (GdU8)levels8<WS, WT, NEAR>(base, *b0, *b1, vs, vt);
    const GdU8 f = (GdU8)_mm256_setr_m128i(_mm_set1_epi32((s32)f0), _mm_set1_epi32((s32)f1));
    lerpChannels<GdU8, GdH8>(r, q, f);
  }
  return (__m256i)r;
}
template <int WS, int WT>
__attribute__((target("avx2"), always_inline)) inline __m256i trilinearPair8(const Texture& tex, const Sampler& sp,
                                                                            __m256 vs, __m256 vt, f32 lod0, f32 lod1) {
  const TexLevel *a0, *b0, *a1, *b1;
  u32 f0, f1;
  mipLinearLevels(tex, sp, lod0, a0, b0, f0);
  mipLinearLevels(tex, sp, lod1, a1, b1, f1);
  // Coordinates near the map (the usual case) take the short form of fixCoord.
  const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)), limit = _mm256_set1_ps(kNearCoord);
  const __m256 nearMap = _mm256_and_ps(_mm256_cmp_ps(_mm256_and_ps(vs, absMask), limit, _CMP_LT_OQ),
                                    _mm256_cmp_ps(_mm256_and_ps(vt, absMask), limit, _CMP_LT_OQ));
  if (_mm256_movemask_ps(nearMap) == 0xFF) return trilinearPairAt<WS, WT, true>(tex, a0, b0, f0, a1, b1, f1, vs, vt);
  return trilinearPairAt<WS, WT, false>(tex, a0, b0, f0, a1, b1, f1, vs, vt);
}
#endif

}  // namespace gd

#endif
