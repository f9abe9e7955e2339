// The texture stages' pieces that the rasterizer takes inline: the LOD's log2 (both paths'
// one expression) and the eight-lane shading of two 2x2 quads by the texel x colour program,
// for the quad-pair walk of gdRaster.cpp and the stages of gdTev.cpp. Each lane does the
// reference pixel's IEEE single and integer operations in the same order, so the bits are the
// reference's.
#ifndef SDK_GD_SHADE_LOCAL_H
#define SDK_GD_SHADE_LOCAL_H

#include <math.h>
#include <string.h>

#include "sdk/gd/gdSample_local.h"

namespace gd {

// log2 (1 + i / 256), i = 0..256, rounded to single, for lodLog2 (written out: the compilers
// the build supports do not all evaluate log2 in constant expressions).
inline const f32 kLog2[257] = {
    0.0f, 0x1.709c46p-8f, 0x1.6fe50cp-7f, 0x1.136312p-6f, 0x1.6e7968p-6f, 0x1.c9363cp-6f,
    0x1.11cd1ep-5f, 0x1.3ed30ap-5f, 0x1.6bad38p-5f, 0x1.985bfcp-5f, 0x1.c4dfacp-5f, 0x1.f13898p-5f,
    0x1.0eb38ap-4f, 0x1.24b5b8p-4f, 0x1.3aa2fep-4f, 0x1.507b84p-4f, 0x1.663f7p-4f, 0x1.7beeeap-4f,
    0x1.918a16p-4f, 0x1.a7111ep-4f, 0x1.bc8424p-4f, 0x1.d1e34ep-4f, 0x1.e72ec2p-4f, 0x1.fc66ap-4f,
    0x1.08c588p-3f, 0x1.134e1cp-3f, 0x1.1dcd1ap-3f, 0x1.284294p-3f, 0x1.32ae9ep-3f, 0x1.3d1146p-3f,
    0x1.476aap-3f, 0x1.51babap-3f, 0x1.5c01a4p-3f, 0x1.663f7p-3f, 0x1.70742ep-3f, 0x1.7a9fecp-3f,
    0x1.84c2bep-3f, 0x1.8edcaep-3f, 0x1.98eddp-3f, 0x1.a2f632p-3f, 0x1.acf5e2p-3f, 0x1.b6ecf2p-3f,
    0x1.c0db6cp-3f, 0x1.cac164p-3f, 0x1.d49ee4p-3f, 0x1.de73fep-3f, 0x1.e840bep-3f, 0x1.f20534p-3f,
    0x1.fbc16cp-3f, 0x1.02babap-2f, 0x1.0790aep-2f, 0x1.0c6298p-2f, 0x1.11307ep-2f, 0x1.15fa68p-2f,
    0x1.1ac05cp-2f, 0x1.1f826p-2f, 0x1.24407ap-2f, 0x1.28fab4p-2f, 0x1.2db11p-2f, 0x1.326396p-2f,
    0x1.37124cp-2f, 0x1.3bbd3ap-2f, 0x1.406464p-2f, 0x1.4507dp-2f, 0x1.49a784p-2f, 0x1.4e4388p-2f,
    0x1.52dbep-2f, 0x1.577092p-2f, 0x1.5c01a4p-2f, 0x1.608f1cp-2f, 0x1.6518fep-2f, 0x1.699f52p-2f,
    0x1.6e221cp-2f, 0x1.72a164p-2f, 0x1.771d2cp-2f, 0x1.7b957ap-2f, 0x1.800a56p-2f, 0x1.847bc4p-2f,
    0x1.88e9c8p-2f, 0x1.8d5468p-2f, 0x1.91bba8p-2f, 0x1.961f9p-2f, 0x1.9a8024p-2f, 0x1.9edd68p-2f,
    0x1.a3376p-2f, 0x1.a78e14p-2f, 0x1.abe188p-2f, 0x1.b031bep-2f, 0x1.b47ecp-2f, 0x1.b8c88ep-2f,
    0x1.bd0f2ep-2f, 0x1.c152a6p-2f, 0x1.c592fap-2f, 0x1.c9d03p-2f, 0x1.ce0a4ap-2f, 0x1.d2414cp-2f,
    0x1.d6753ep-2f, 0x1.daa622p-2f, 0x1.ded3fep-2f, 0x1.e2fed4p-2f, 0x1.e726aap-2f, 0x1.eb4b84p-2f,
    0x1.ef6d68p-2f, 0x1.f38c56p-2f, 0x1.f7a856p-2f, 0x1.fbc16cp-2f, 0x1.ffd79ap-2f, 0x1.01f572p-1f,
    0x1.03fda8p-1f, 0x1.060472p-1f, 0x1.0809dp-1f, 0x1.0a0dc4p-1f, 0x1.0c105p-1f, 0x1.0e1178p-1f,
    0x1.10113cp-1f, 0x1.120f9ep-1f, 0x1.140cap-1f, 0x1.160844p-1f, 0x1.18028cp-1f, 0x1.19fb7cp-1f,
    0x1.1bf312p-1f, 0x1.1de952p-1f, 0x1.1fde3ep-1f, 0x1.21d1d6p-1f, 0x1.23c41ep-1f, 0x1.25b516p-1f,
    0x1.27a4cp-1f, 0x1.29932p-1f, 0x1.2b8034p-1f, 0x1.2d6c02p-1f, 0x1.2f5688p-1f, 0x1.313fc8p-1f,
    0x1.3327c6p-1f, 0x1.350e84p-1f, 0x1.36f4p-1f, 0x1.38d83ep-1f, 0x1.3abb4p-1f, 0x1.3c9d06p-1f,
    0x1.3e7d94p-1f, 0x1.405ce8p-1f, 0x1.423b08p-1f, 0x1.4417f2p-1f, 0x1.45f3aap-1f, 0x1.47ce3p-1f,
    0x1.49a784p-1f, 0x1.4b7facp-1f, 0x1.4d56a6p-1f, 0x1.4f2c74p-1f, 0x1.510118p-1f, 0x1.52d494p-1f,
    0x1.54a6e8p-1f, 0x1.567818p-1f, 0x1.584822p-1f, 0x1.5a170ap-1f, 0x1.5be4dp-1f, 0x1.5db178p-1f,
    0x1.5f7dp-1f, 0x1.61476ap-1f, 0x1.6310b8p-1f, 0x1.64d8eep-1f, 0x1.66a008p-1f, 0x1.68660cp-1f,
    0x1.6a2afap-1f, 0x1.6beed2p-1f, 0x1.6db196p-1f, 0x1.6f7348p-1f, 0x1.7133eap-1f, 0x1.72f37ap-1f,
    0x1.74b1fep-1f, 0x1.766f72p-1f, 0x1.782bdcp-1f, 0x1.79e73ap-1f, 0x1.7ba19p-1f, 0x1.7d5adcp-1f,
    0x1.7f1322p-1f, 0x1.80ca62p-1f, 0x1.82809ep-1f, 0x1.8435d6p-1f, 0x1.85ea0cp-1f, 0x1.879d4p-1f,
    0x1.894f74p-1f, 0x1.8b00aap-1f, 0x1.8cb0e4p-1f, 0x1.8e602p-1f, 0x1.900e62p-1f, 0x1.91bba8p-1f,
    0x1.9367f6p-1f, 0x1.95134ep-1f, 0x1.96bdaep-1f, 0x1.986718p-1f, 0x1.9a0f8ep-1f, 0x1.9bb71p-1f,
    0x1.9d5dap-1f, 0x1.9f033ep-1f, 0x1.a0a7eep-1f, 0x1.a24baep-1f, 0x1.a3ee8p-1f, 0x1.a59064p-1f,
    0x1.a7315ep-1f, 0x1.a8d16cp-1f, 0x1.aa709p-1f, 0x1.ac0ecap-1f, 0x1.adac1ep-1f, 0x1.af488cp-1f,
    0x1.b0e412p-1f, 0x1.b27eb4p-1f, 0x1.b41874p-1f, 0x1.b5b15p-1f, 0x1.b74948p-1f, 0x1.b8e062p-1f,
    0x1.ba769cp-1f, 0x1.bc0bf6p-1f, 0x1.bda072p-1f, 0x1.bf3412p-1f, 0x1.c0c6d4p-1f, 0x1.c258bcp-1f,
    0x1.c3e9cap-1f, 0x1.c579fep-1f, 0x1.c7095ap-1f, 0x1.c897ep-1f, 0x1.ca258ep-1f, 0x1.cbb266p-1f,
    0x1.cd3e6ap-1f, 0x1.cec99ap-1f, 0x1.d053f6p-1f, 0x1.d1dd82p-1f, 0x1.d3663cp-1f, 0x1.d4ee24p-1f,
    0x1.d6753ep-1f, 0x1.d7fb8ap-1f, 0x1.d98106p-1f, 0x1.db05b6p-1f, 0x1.dc899ap-1f, 0x1.de0cb4p-1f,
    0x1.df8f02p-1f, 0x1.e11086p-1f, 0x1.e29142p-1f, 0x1.e41136p-1f, 0x1.e59064p-1f, 0x1.e70ecap-1f,
    0x1.e88c6cp-1f, 0x1.ea0948p-1f, 0x1.eb856p-1f, 0x1.ed00b4p-1f, 0x1.ee7b48p-1f, 0x1.eff518p-1f,
    0x1.f16e28p-1f, 0x1.f2e678p-1f, 0x1.f45e08p-1f, 0x1.f5d4dap-1f, 0x1.f74afp-1f, 0x1.f8c046p-1f,
    0x1.fa34e2p-1f, 0x1.fba8cp-1f, 0x1.fd1be4p-1f, 0x1.fe8e5p-1f, 0x1p+0f,
};

// log2 x for the LOD, both paths' one expression: for a normal positive x its exponent plus the
// table's log2 of the mantissa's top 8 bits, interpolated linearly by the next 15 (within
// 4e-6 of log2, exact at powers of two); zero, denormals, infinities and NaN through log2f.
inline f32 lodLog2(f32 x) {
  u32 b;
  memcpy(&b, &x, sizeof b);
  if (b - 0x00800000u >= 0x7F000000u) return log2f(x);
  const u32 m = b & 0x7FFFFFu, i = m >> 15;
  const f32 fr = (f32)(m & 0x7FFFu) * (1.0f / 32768.0f);
  return (f32)((s32)(b >> 23) - 127) + (kLog2[i] + (kLog2[i + 1] - kLog2[i]) * fr);
}

// LOD of one quad from the squared lengths of its two differences (quadLod).
inline f32 quadLodOf(bool edge, f32 ra, f32 rb) {
  f32 r2 = ra > rb ? ra : rb;
  if (!edge) r2 *= 0.5f;
  return 0.5f * lodLog2(r2);  // -inf for a constant coordinate: the magnification filter
}

#ifdef __SSE2__
// channel8x4 on eight lanes (AVX2) for packColor8 only: the lower clamp is left to its packs
// (a negative value, and NaN's conversion, the most negative integer, saturate to 0 as the
// clamp's 0 does; NaN reads 0 on the reference path too, its conversion's low byte).
__attribute__((target("avx2"))) inline __m256i channel8x8(__m256 v) {
  v = _mm256_add_ps(v, _mm256_set1_ps(0.5f));
  return _mm256_cvttps_epi32(_mm256_min_ps(_mm256_set1_ps(255.0f), v));
}
// packColor on eight lanes: the packs give bytes b0-3 r0-3 g0-3 a0-3 in each 128-bit half (the
// unsigned pack is the clamp to 0..255), one byte shuffle puts each pixel's b g r a together.
__attribute__((target("avx2"))) inline __m256i packColor8(__m256i r, __m256i g, __m256i b, __m256i a) {
  const __m256i p = _mm256_packus_epi16(_mm256_packs_epi32(b, r), _mm256_packs_epi32(g, a));
  const __m128i order = _mm_setr_epi8(0, 8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15);
  return _mm256_shuffle_epi8(p, _mm256_broadcastsi128_si256(order));
}

// A plane a + x fx + y fy at eight pixels (quadCoord's and quadRas's expression).
__attribute__((target("avx2"), always_inline)) inline __m256 plane8s(f32 a, f32 x, f32 y, __m256 fx, __m256 fy) {
  return _mm256_add_ps(_mm256_add_ps(_mm256_set1_ps(a), _mm256_mul_ps(_mm256_set1_ps(x), fx)),
                       _mm256_mul_ps(_mm256_set1_ps(y), fy));
}

// quadLodOf of two quads in lanes 0 and 1 of lod, from the squares of their differences (ax, ay,
// bx, by of quad i in lanes 4 i..4 i + 3 of dd): the same sums, larger sum (maxps is the scalar
// a > b ? a : b), halving and lodLog2, lane by lane; lodLog2's special inputs take it as it is.
__attribute__((target("avx2"), always_inline)) inline void quadLodPair(bool edge, __m256 dd, f32* lod) {
  const __m256 h = _mm256_hadd_ps(dd, dd);  // ra rb ra rb of each quad
  const __m256 r = _mm256_max_ps(h, _mm256_permute_ps(h, _MM_SHUFFLE(2, 3, 0, 1)));
  __m128 r2 = _mm_unpacklo_ps(_mm256_castps256_ps128(r), _mm256_extractf128_ps(r, 1));  // quad 0, quad 1, ..
  if (!edge) r2 = _mm_mul_ps(r2, _mm_set1_ps(0.5f));
  const __m128i b = _mm_castps_si128(r2);
  // Normal positive values: 0x00800000 <= b < 0x7F800000 as signed words (a set sign fails the first).
  const __m128i normal = _mm_and_si128(_mm_cmpgt_epi32(b, _mm_set1_epi32(0x007FFFFF)),
                                       _mm_cmplt_epi32(b, _mm_set1_epi32(0x7F800000)));
  if ((_mm_movemask_ps(_mm_castsi128_ps(normal)) & 3) != 3) {
    f32 v[4];
    _mm_storeu_ps(v, r2);
    lod[0] = 0.5f * lodLog2(v[0]);
    lod[1] = 0.5f * lodLog2(v[1]);
    return;
  }
  const __m128i m = _mm_and_si128(b, _mm_set1_epi32(0x7FFFFF)), i = _mm_srli_epi32(m, 15);
  const __m128 fr = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(m, _mm_set1_epi32(0x7FFF))), _mm_set1_ps(1.0f / 32768.0f));
  const __m128 e = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_srli_epi32(b, 23), _mm_set1_epi32(127)));
  const __m128 t0 = _mm_i32gather_ps(kLog2, i, 4), t1 = _mm_i32gather_ps(kLog2 + 1, i, 4);
  const __m128 l = _mm_add_ps(e, _mm_add_ps(t0, _mm_mul_ps(_mm_sub_ps(t1, t0), fr)));
  _mm_store_ps(lod, _mm_mul_ps(_mm_set1_ps(0.5f), l));
}

// Bilinear samples of level 0 at eight points (a map without mips and one linear filter): the
// trilinear pair's magnified form, levels8 with both halves in level 0.
template <int WS, int WT>
__attribute__((target("avx2"), always_inline)) inline __m256i bilinearPair8(const Texture& tex, __m256 vs, __m256 vt) {
  const TexLevel& l = tex.level[0];
  const u32* base = l.texels - l.off;
  const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)), limit = _mm256_set1_ps(kNearCoord);
  const __m256 nearMap = _mm256_and_ps(_mm256_cmp_ps(_mm256_and_ps(vs, absMask), limit, _CMP_LT_OQ),
                                       _mm256_cmp_ps(_mm256_and_ps(vt, absMask), limit, _CMP_LT_OQ));
  if (_mm256_movemask_ps(nearMap) == 0xFF) return levels8<WS, WT, true>(base, l, l, vs, vt);
  return levels8<WS, WT, false>(base, l, l, vs, vt);
}

// The texel x colour program (TevProgram::modulate, gdTev.cpp) on eight pixels at once (AVX2),
// lane k at offsets (fx[k], fy[k]) from the planes' origin: each lane the operations of quadAt,
// quadCoord, quadRas and modulate4 on its pixel, and the map's trilinear sample (the quad-pair
// sampler's, inline) with each quad's LOD from its four lanes by quadLod, so the lanes must be
// two quads (modulatePair8); or BILINEAR: the map's level 0 sampled bilinearly, no LOD
// (TP_BILINEAR), where each lane depends on its own pixel alone and the lanes may be any eight.
template <int WS, int WT, bool BILINEAR>
__attribute__((target("avx2"), always_inline)) inline __m256i modulateLanes8(const Gpu& g, const ShadePlanes& p, __m256 fx,
                                                                            __m256 fy) {
  const DrawState& s = g.ds;
  const TevStage& st = s.tev.st[0];
  const u32 c = st.coord;
  __m256 r = _mm256_set1_ps(1.0f);
  if (p.perspective) {
    __m256 w = plane8s(p.wA, p.wX, p.wY, fx, fy);
    r = _mm256_andnot_ps(_mm256_cmp_ps(w, _mm256_setzero_ps(), _CMP_EQ_OQ), _mm256_div_ps(r, w));
  }
  // Texel coordinates (the LOD's) and their normalised form (the sampler's).
  __m256 uu = _mm256_mul_ps(_mm256_mul_ps(plane8s(p.tA[c][0], p.tX[c][0], p.tY[c][0], fx, fy), r), _mm256_set1_ps(s.coordScale[c][0]));
  __m256 vv = _mm256_mul_ps(_mm256_mul_ps(plane8s(p.tA[c][1], p.tX[c][1], p.tY[c][1], fx, fy), r), _mm256_set1_ps(s.coordScale[c][1]));
  const __m256 ns = _mm256_mul_ps(uu, _mm256_set1_ps(s.texInvW[st.map]));
  const __m256 nt = _mm256_mul_ps(vv, _mm256_set1_ps(s.texInvH[st.map]));
  const Sampler& sp = s.samp[st.map];
  GdU8 t;
  if (s.tex[st.map].uniform) {
    t = (GdU8)_mm256_set1_epi32((s32)s.tex[st.map].level[0].texels[0]);
  } else if constexpr (BILINEAR) {
    t = (GdU8)bilinearPair8<WS, WT>(s.tex[st.map], ns, nt);
  } else {
    // quadLod of both quads: the differences (ax, ay, bx, by) of quad i in lanes 4 i..4 i + 3,
    // then each one's squares, sums and larger sum as quadLod takes them.
    const __m256 uv = _mm256_unpacklo_ps(uu, vv);   // u0 v0 u1 v1 | u4 v4 u5 v5
    const __m256 uv2 = _mm256_unpackhi_ps(uu, vv);  // u2 v2 u3 v3 | u6 v6 u7 v7
    __m256 d;
    if (sp.edgeLod)  // (u1 - u0, v1 - v0, u2 - u0, v2 - v0)
      d = _mm256_sub_ps(_mm256_shuffle_ps(uv, uv2, _MM_SHUFFLE(1, 0, 3, 2)), _mm256_shuffle_ps(uv, uv, _MM_SHUFFLE(1, 0, 1, 0)));
    else  // (u3 - u0, v3 - v0, u2 - u1, v2 - v1)
      d = _mm256_sub_ps(_mm256_shuffle_ps(uv2, uv2, _MM_SHUFFLE(1, 0, 3, 2)), _mm256_shuffle_ps(uv, uv, _MM_SHUFFLE(3, 2, 1, 0)));
    alignas(16) f32 lod[4];
    quadLodPair(sp.edgeLod, _mm256_mul_ps(d, d), lod);
    t = (GdU8)trilinearPair8<WS, WT>(s.tex[st.map], sp, ns, nt, lod[0], lod[1]);
  }
  __m256i col;
  const u32 ch = st.chan;
  if (p.cFlat[ch]) {
    col = _mm256_set1_epi32((s32)p.cFlatArgb[ch]);
  } else {
    __m256i k[4];
    for (u32 i = 0; i < 4; ++i) k[i] = channel8x8(_mm256_mul_ps(plane8s(p.cA[ch][i], p.cX[ch][i], p.cY[ch][i], fx, fy), r));
    col = packColor8(k[0], k[1], k[2], k[3]);
  }
  productChannels<GdU8, GdH8>(t, (GdU8)col, s.tev.texOnly, s.tev.rasOnly);
  return (__m256i)t;
}

// modulateLanes8 on two quads, quad 0 at (qx0, qy0) in lanes 0-3 and quad 1 in 4-7.
template <int WS, int WT, bool BILINEAR>
__attribute__((target("avx2"), always_inline)) inline __m256i modulatePair8(const Gpu& g, const ShadePlanes& p, s32 qx0,
                                                                           s32 qy0, s32 qx1, s32 qy1) {
  // Pixel offsets from the planes' origin: quad i's (qx + (k & 1), qy + (k >> 1)) in lane 4 i + k.
  const __m256i qxy = _mm256_add_epi32(_mm256_setr_m128i(_mm_set1_epi32(qx0 - p.x0), _mm_set1_epi32(qx1 - p.x0)),
                                       _mm256_setr_epi32(0, 1, 0, 1, 0, 1, 0, 1));
  const __m256i qyy = _mm256_add_epi32(_mm256_setr_m128i(_mm_set1_epi32(qy0 - p.y0), _mm_set1_epi32(qy1 - p.y0)),
                                       _mm256_setr_epi32(0, 0, 1, 1, 0, 0, 1, 1));
  return modulateLanes8<WS, WT, BILINEAR>(g, p, _mm256_cvtepi32_ps(qxy), _mm256_cvtepi32_ps(qyy));
}
#endif

}  // namespace gd

#endif
