// The pixel engine: its state compiler, its per-draw kernels and EFB clears.
//
// Order of work on a pixel that passed the early depth test (gdPixel_local.h):
//   alpha test -> late depth test and update -> fog -> blend, logic op or subtract
//   -> constant destination alpha -> dither and format quantisation -> write masks
// All integer at 8 bits a channel except the fog distance. Blend factors f (0..255) are widened
// to f + (f >> 7) (0..256) and a channel is (s fs + d fd + 128) >> 8, clamped to 255; colour
// factors on the alpha channel take the alphas. Subtract is d - s clamped to 0, factors unused.
// Logic ops work on the whole 0xAARRGGBB words. Fog: t = A / (B - z) - C (perspective) or
// A z - C (orthographic) with z the depth in 0..1, clamped to 0..1; then the fog amount
// f = t (linear), 1 - 2^(-8t) (exp), 1 - 2^(-8t^2) (exp2), 2^(-8(1-t)) (revexp),
// 2^(-8(1-t)^2) (revexp2), in 1/256 steps; rgb = (c (256 - f) + fog f + 128) >> 8 (unverified:
// the console's fog curves and their precision).
// Dither (formats that drop bits only): a 4x4 ordered pattern adds 0..2^k - 1 to a channel that
// loses k bits, after scaling c to c - (c >> (8 - k)) so that 255 stays 255 (unverified: the
// console's pattern). The fast kernels are instantiated per blend kind, fog, dither and alpha
// test; the reference path runs one plain kernel with the same arithmetic, so EFBs are
// bit-identical.
#include <math.h>
#include <string.h>
#ifdef __SSE2__
#include <immintrin.h>
#endif

#include "sdk/gd/gdPixel_local.h"

namespace gd {

namespace {

constexpr u32 kEfbW = GD_EFB_MAX_WIDTH, kEfbH = GD_EFB_MAX_HEIGHT;

inline bool alphaPasses(const PixelState& pe, u32 a) { return (pe.alphaPass[a >> 5] >> (a & 31)) & 1; }

inline u32 fogApply(const PixelState& pe, u32 c, u32 z) {
  f32 zn = (f32)z * (1.0f / 16777215.0f);
  f32 t = pe.fogOrtho ? pe.fogA * zn - pe.fogC : pe.fogA / (pe.fogB - zn) - pe.fogC;
  t = t > 1.0f ? 1.0f : (t > 0.0f ? t : 0.0f);  // NaN (0 / 0 at z = B) gives no fog
  f32 f;
  switch (pe.fog) {
    case 4: f = 1.0f - exp2f(-8.0f * t); break;
    case 5: f = 1.0f - exp2f(-8.0f * t * t); break;
    case 6: f = exp2f(-8.0f * (1.0f - t)); break;
    case 7: f = exp2f(-8.0f * (1.0f - t) * (1.0f - t)); break;
    default: f = t; break;
  }
  u32 fi = (u32)(f * 256.0f + 0.5f), ci = 256 - fi;
  u32 out = c & 0xFF000000u;
  for (u32 sh = 0; sh < 24; sh += 8) {
    u32 v = (((c >> sh) & 0xFF) * ci + ((pe.fogColor >> sh) & 0xFF) * fi + 128) >> 8;
    out |= v << sh;
  }
  return out;
}

// fogApply on the pixels of a batch at once (lanes past b.n are zero and their results unused):
// each lane the scalar's single-precision and integer operations, the curves other than linear
// through the same exp2f per lane.
inline void fogApply4(const PixelState& pe, const PixelBatch& b, u32 out[4]) {
  typedef f32 f4v __attribute__((vector_size(16)));
  typedef s32 i4v __attribute__((vector_size(16)));
  typedef u32 u4v __attribute__((vector_size(16)));
  i4v zi = {0, 0, 0, 0};
  u4v c = {0, 0, 0, 0};
  for (u32 i = 0; i < b.n; ++i) {
    zi[i] = (s32)b.z[i];  // 24-bit depths: the signed conversion is the unsigned one
    c[i] = b.rgba[i];
  }
  const f4v zn = __builtin_convertvector(zi, f4v) * (1.0f / 16777215.0f);
  f4v t = pe.fogOrtho ? pe.fogA * zn - pe.fogC : pe.fogA / (pe.fogB - zn) - pe.fogC;
  f4v f = t > 0.0f ? t : 0.0f;  // NaN (0 / 0 at z = B) gives no fog
  f = t > 1.0f ? 1.0f : f;
  t = f;
  if (pe.fog != 2)
    for (u32 i = 0; i < 4; ++i) {
      switch (pe.fog) {
        case 4: f[i] = 1.0f - exp2f(-8.0f * t[i]); break;
        case 5: f[i] = 1.0f - exp2f(-8.0f * t[i] * t[i]); break;
        case 6: f[i] = exp2f(-8.0f * (1.0f - t[i])); break;
        case 7: f[i] = exp2f(-8.0f * (1.0f - t[i]) * (1.0f - t[i])); break;
        default: break;
      }
    }
  const u4v fi = (u4v)__builtin_convertvector(f * 256.0f + 0.5f, i4v), ci = 256 - fi;
  u4v r = c & 0xFF000000u;
  for (u32 sh = 0; sh < 24; sh += 8) r |= ((((c >> sh) & 0xFF) * ci + ((pe.fogColor >> sh) & 0xFF) * fi + 128) >> 8) << sh;
  memcpy(out, &r, sizeof r);
}

// A blend factor for all four channels at once, as bytes 0xAARRGGBB: `other` is the colour the
// codes 2 and 3 name (the destination for the source factor, the source for the destination
// factor); its alpha byte makes those codes take the alphas on the alpha channel.
inline u32 blendFactors(u32 code, u32 other, u32 sa, u32 da) {
  switch (code & 7) {
    case 0: return 0;
    case 1: return 0xFFFFFFFFu;
    case 2: return other;
    case 3: return ~other;
    case 4: return sa * 0x01010101u;
    case 5: return (255 - sa) * 0x01010101u;
    case 6: return da * 0x01010101u;
    default: return (255 - da) * 0x01010101u;
  }
}

typedef u32 v4u __attribute__((vector_size(16)));

// The four bytes of 0xAARRGGBB as lanes b, g, r, a.
inline v4u lanes(u32 c) { return v4u{c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, c >> 24}; }

__attribute__((always_inline)) inline u32 blendApply(const PixelState& pe, u32 s, u32 d) {
  u32 sa = s >> 24, da = d >> 24;
  v4u fs = lanes(blendFactors(pe.src, d, sa, da)), fd = lanes(blendFactors(pe.dst, s, sa, da));
  fs += fs >> 7;
  fd += fd >> 7;
  v4u v = (lanes(s) * fs + lanes(d) * fd + 128) >> 8;
  v = v > 255 ? 255 : v;
  return v[0] | (v[1] << 8) | (v[2] << 16) | (v[3] << 24);
}

inline u32 subtractApply(u32 s, u32 d) {
  u32 out = 0;
  for (u32 sh = 0; sh < 32; sh += 8) {
    s32 v = (s32)((d >> sh) & 0xFF) - (s32)((s >> sh) & 0xFF);
    out |= (u32)(v < 0 ? 0 : v) << sh;
  }
  return out;
}

inline u32 logicApply(u32 op, u32 s, u32 d) {
  switch (op & 15) {
    case 0: return 0;
    case 1: return s & d;
    case 2: return s & ~d;
    case 3: return s;
    case 4: return ~s & d;
    case 5: return d;
    case 6: return s ^ d;
    case 7: return s | d;
    case 8: return ~(s | d);
    case 9: return ~(s ^ d);
    case 10: return ~d;
    case 11: return s | ~d;
    case 12: return ~s;
    case 13: return ~s | d;
    case 14: return ~(s & d);
    default: return 0xFFFFFFFFu;
  }
}

// Dither then quantise. The scaling subtracts, per colour channel, the bits the format drops
// (the same masks that refill them), so no channel carries into the next.
inline u32 ditherQuantize(const DrawState& s, u32 c, s32 x, s32 y) {
  c = c - ((c >> 5) & s.fmtFill5 & 0x00FFFFFFu) - ((c >> 6) & s.fmtFill6 & 0x00FFFFFFu) +
      s.pe.ditherAdd[((u32)(y & 3) << 2) | (u32)(x & 3)];
  return pixelQuantize(s, c);
}

// The late part of one pixel: alpha test and late depth. False when the pixel is dropped.
inline bool pixelTests(Gpu& g, const PixelState& pe, u32 idx, u32 z, u32 c) {
  if (!alphaPasses(pe, c >> 24)) return false;
  if (pe.lateZ) {
    if (!pixelCompare(pe.lateZFunc, z, g.efbZ[idx])) return false;
    if (pe.lateZUpdate) g.efbZ[idx] = z;
  }
  return true;
}

// The end of every pixel: constant alpha, dither or plain quantisation, masked store.
inline void pixelFinish(const DrawState& s, u32* dst, u32 c, bool dither, s32 x, s32 y) {
  if (s.pe.dstAlpha) c = (c & 0x00FFFFFFu) | (s.pe.dstAlphaValue << 24);
  pixelStore(s, dst, dither ? ditherQuantize(s, c, x, y) : pixelQuantize(s, c));
}

// Blend with source alpha and its inverse (GX_BL_SRCALPHA, GX_BL_INVSRCALPHA: blendApply with
// factors sa and 255 - sa on every channel): the widened factors sum to 256, so
// (s f + d (256 - f) + 128) >> 8 with f = sa + (sa >> 7) never needs the clamp.
__attribute__((always_inline)) inline u32 blendAlpha(u32 s, u32 d) {
  u32 sa = s >> 24, f = sa + (sa >> 7);
  v4u v = (lanes(s) * f + lanes(d) * (256 - f) + 128) >> 8;
  return v[0] | (v[1] << 8) | (v[2] << 16) | (v[3] << 24);
}

// Blend with source alpha onto the destination (GX_BL_SRCALPHA, GX_BL_ONE): blendApply with
// factors sa and 255, that is d + ((s f + 128) >> 8) with f = sa + (sa >> 7), clamped.
__attribute__((always_inline)) inline u32 blendAdditive(u32 s, u32 d) {
  u32 sa = s >> 24, f = sa + (sa >> 7);
  v4u v = ((lanes(s) * f + 128) >> 8) + lanes(d);
  v = v > 255 ? 255 : v;
  return v[0] | (v[1] << 8) | (v[2] << 16) | (v[3] << 24);
}

// BL: 0 none, 1 blend, 2 logic op, 3 subtract, 4 blend with source alpha and its inverse, 5 the
// additive blend by source alpha.
template <u32 BL, bool FOG, bool DITHER, bool ATEST>
u32 pixelKernel(Gpu& g, const PixelBatch& b) {
  const DrawState& s = g.ds;
  const PixelState& pe = s.pe;
  u32 n = 0;
#ifdef __SSE2__
  if (BL == 4 || BL == 5) {
    // The tests and fog of each pixel, then the survivors blended together (the pixels of a batch
    // are distinct, so the order between them does not matter).
    u32 c[4] = {}, d[4] = {}, k[4], fogged[4];
    if (FOG) fogApply4(pe, b, fogged);
    for (u32 i = 0; i < b.n; ++i) {
      u32 v = b.rgba[i];
      if (ATEST && !pixelTests(g, pe, b.idx[i], b.z[i], v)) continue;
      if (FOG) v = fogged[i];
      k[n] = i;
      c[n] = v;
      d[n++] = g.efbColor[b.idx[i]];
    }
    GdU4 vc, vd;
    memcpy(&vc, c, sizeof vc);
    memcpy(&vd, d, sizeof vd);
    if (BL == 5) blendSrcAlphaAdd<GdU4, GdH4>(vc, vd);
    else blendSrcAlpha<GdU4, GdH4>(vc, vd);
    memcpy(c, &vc, sizeof vc);
    for (u32 j = 0; j < n; ++j) pixelFinish(s, &g.efbColor[b.idx[k[j]]], c[j], DITHER, b.x[k[j]], b.y[k[j]]);
    return n;
  }
#endif
  u32 fogged[4];
  if (FOG) fogApply4(pe, b, fogged);
  for (u32 i = 0; i < b.n; ++i) {
    u32 c = b.rgba[i];
    if (ATEST && !pixelTests(g, pe, b.idx[i], b.z[i], c)) continue;
    if (FOG) c = fogged[i];
    u32* dst = &g.efbColor[b.idx[i]];
    if (BL == 1) c = blendApply(pe, c, *dst);
    if (BL == 4) c = blendAlpha(c, *dst);
    if (BL == 5) c = blendAdditive(c, *dst);
    if (BL == 2) c = logicApply(pe.logicOp, c, *dst);
    if (BL == 3) c = subtractApply(c, *dst);
    pixelFinish(s, dst, c, DITHER, b.x[i], b.y[i]);
    ++n;
  }
  return n;
}

// The reference path: every step decided per pixel from the compiled state.
u32 pixelPlain(Gpu& g, const PixelBatch& b) {
  const DrawState& s = g.ds;
  const PixelState& pe = s.pe;
  u32 n = 0;
  for (u32 i = 0; i < b.n; ++i) {
    u32 c = b.rgba[i];
    if (!pixelTests(g, pe, b.idx[i], b.z[i], c)) continue;
    if (pe.fog) c = fogApply(pe, c, b.z[i]);
    u32* dst = &g.efbColor[b.idx[i]];
    if (pe.blend == 1) c = blendApply(pe, c, *dst);
    else if (pe.blend == 2) c = logicApply(pe.logicOp, c, *dst);
    else if (pe.blend == 3) c = subtractApply(c, *dst);
    pixelFinish(s, dst, c, pe.dither, b.x[i], b.y[i]);
    ++n;
  }
  return n;
}

template <u32 BL>
PixelFn pickKernel(bool fog, bool dither, bool atest) {
  const PixelFn k[8] = {pixelKernel<BL, false, false, false>, pixelKernel<BL, false, false, true>,
                        pixelKernel<BL, false, true, false>,  pixelKernel<BL, false, true, true>,
                        pixelKernel<BL, true, false, false>,  pixelKernel<BL, true, false, true>,
                        pixelKernel<BL, true, true, false>,   pixelKernel<BL, true, true, true>};
  return k[(fog ? 4 : 0) | (dither ? 2 : 0) | (atest ? 1 : 0)];
}

// A fog parameter as the GX library stores it: an IEEE single cut to its top 24 bits.
inline f32 fogParam(u32 reg) { return asFloat((reg & 0xFFFFFFu) << 8); }

void compileFog(const u32* bp, PixelState& pe) {
  pe.fog = 0;
  u32 type = bits(bp[FOG_TYPE], 0, 4);
  u32 fn = type & 7;
  if (fn != 2 && fn < 4) return;
  f32 st = fogParam(bp[FOG_PARAM]), en = fogParam(bp[FOG_PARAM + 1]);
  f32 nz = fogParam(bp[FOG_PARAM + 2]), fz = fogParam(bp[FOG_PARAM + 3]);
  // A range that cannot be divided by (end = start, far = near, or anything non-finite, such as
  // 8 / density at density 0) gives no fog.
  if (!isfinite(st) || !isfinite(en) || !isfinite(nz) || !isfinite(fz) || en == st || fz == nz) return;
  pe.fogOrtho = type >= 8;
  f64 range = (f64)en - st, depth = (f64)fz - nz;
  f64 a, b = 0.0, c;
  if (pe.fogOrtho) {
    a = depth / range;
    c = ((f64)st - nz) / range;
  } else {
    a = (f64)nz * fz / (depth * range);
    b = (f64)fz / depth;
    c = (f64)st / range;
  }
  if (!isfinite(a) || !isfinite(b) || !isfinite(c)) return;
  pe.fogA = (f32)a;
  pe.fogB = (f32)b;
  pe.fogC = (f32)c;
  pe.fogColor = bp[FOG_COLOR] & 0xFFFFFFu;
  pe.fog = fn;
}

// n words of v from p (the rows of a clear), sixteen, then four at a time.
void fill32(u32* p, u32 v, size_t n) {
  size_t i = 0;
#ifdef __SSE2__
  __m128i w = _mm_set1_epi32((s32)v);
  for (; i + 16 <= n; i += 16) {
    _mm_storeu_si128((__m128i*)(p + i), w);
    _mm_storeu_si128((__m128i*)(p + i + 4), w);
    _mm_storeu_si128((__m128i*)(p + i + 8), w);
    _mm_storeu_si128((__m128i*)(p + i + 12), w);
  }
  for (; i + 4 <= n; i += 4) _mm_storeu_si128((__m128i*)(p + i), w);
#endif
  for (; i < n; ++i) p[i] = v;
}

}  // namespace

void compilePixelState(Gpu& g, DrawState& s) {
  const u32* bp = g.bp;
  PixelState& pe = s.pe;
  u32 fmt = bits(bp[PE_CONTROL], 0, 3);
  s.z16 = false;
  switch (fmt) {
    case 1:  // RGBA6_Z24
      s.fmtKeep = 0xFCFCFCFCu; s.fmtFill5 = 0; s.fmtFill6 = 0x03030303u; s.fmtForce = 0;
      break;
    case 2:  // RGB565_Z16
      s.fmtKeep = 0x00F8FCF8u; s.fmtFill5 = 0x00070007u; s.fmtFill6 = 0x00000300u; s.fmtForce = 0xFF000000u;
      s.z16 = true;
      break;
    default:  // RGB8_Z24 and the rest: 8-bit colour, no alpha
      s.fmtKeep = 0x00FFFFFFu; s.fmtFill5 = 0; s.fmtFill6 = 0; s.fmtForce = 0xFF000000u;
      break;
  }
  pe.fmtRefill = (s.fmtFill5 | s.fmtFill6) != 0;
  u32 blend = bp[BLENDMODE];
  s.writeMask = (bits(blend, 3, 1) ? 0x00FFFFFFu : 0) | (bits(blend, 4, 1) ? 0xFF000000u : 0);

  u32 ac = bp[ALPHACOMPARE];
  u32 r0 = bits(ac, 0, 8), r1 = bits(ac, 8, 8), c0 = bits(ac, 16, 3), c1 = bits(ac, 19, 3), op = bits(ac, 22, 2);
  pe.alphaTest = false;
  for (u32 w = 0; w < 8; ++w) pe.alphaPass[w] = 0;
  for (u32 a = 0; a < 256; ++a) {
    bool p0 = pixelCompare(c0, a, r0), p1 = pixelCompare(c1, a, r1);
    bool pass = op == 0 ? (p0 && p1) : op == 1 ? (p0 || p1) : op == 2 ? (p0 != p1) : (p0 == p1);
    if (pass) pe.alphaPass[a >> 5] |= 1u << (a & 31);
    else pe.alphaTest = true;
  }

  // Depth before texturing when asked, or when no pixel can fail the alpha test (the same
  // result, and the raster skips shading the pixels that fail).
  bool zEnable = bits(bp[ZMODE], 0, 1), zUpdate = bits(bp[ZMODE], 4, 1);
  u32 zFunc = bits(bp[ZMODE], 1, 3);
  bool early = bits(bp[PE_CONTROL], 6, 1) || !pe.alphaTest;
  s.zEnable = zEnable && early;
  s.zFunc = zFunc;
  s.zUpdate = zUpdate;
  pe.lateZ = zEnable && !early;
  pe.lateZFunc = zFunc;
  pe.lateZUpdate = zUpdate;

  // Blend wins over the logic op; subtract is a kind of blend.
  pe.src = bits(blend, 8, 3);
  pe.dst = bits(blend, 5, 3);
  pe.logicOp = bits(blend, 12, 4);
  if (bits(blend, 0, 1)) pe.blend = bits(blend, 11, 1) ? 3 : 1;
  else pe.blend = bits(blend, 1, 1) ? 2 : 0;
  if ((pe.blend == 1 && pe.src == 1 && pe.dst == 0) || (pe.blend == 2 && pe.logicOp == 3)) pe.blend = 0;

  pe.dither = bits(blend, 2, 1) && (fmt == 1 || fmt == 2);
  static const u8 kBayer[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
  for (u32 i = 0; i < 16; ++i) {
    u32 d6 = kBayer[i] >> 2, d5 = kBayer[i] >> 1;
    pe.ditherAdd[i] = fmt == 2 ? (d5 << 16) | (d6 << 8) | d5 : (d6 << 16) | (d6 << 8) | d6;
  }
  pe.dstAlpha = bits(bp[CONSTALPHA], 8, 1);
  pe.dstAlphaValue = bits(bp[CONSTALPHA], 0, 8);
  compileFog(bp, pe);

  pe.simple = !g.reference && !pe.alphaTest && !pe.lateZ && pe.blend == 0 && !pe.fog && !pe.dither && !pe.dstAlpha;
  pe.additive = pe.blend == 1 && pe.src == 4 && pe.dst == 1;
  const bool vectorBlend = pe.blend == 0 || (pe.blend == 1 && pe.src == 4 && pe.dst == 5) || pe.additive;
  pe.quadVector = !g.reference && !pe.alphaTest && !pe.lateZ && !pe.fog && !pe.dither && vectorBlend;
  pe.fogVector = !g.reference && !pe.alphaTest && !pe.lateZ && pe.fog == 2 && !pe.dither && vectorBlend;
  if (g.reference) {
    pe.fn = pixelPlain;
  } else {
    bool fog = pe.fog != 0;
    switch (pe.blend) {
      case 1:
        pe.fn = pe.src == 4 && pe.dst == 5 ? pickKernel<4>(fog, pe.dither, pe.alphaTest)
                : pe.additive                ? pickKernel<5>(fog, pe.dither, pe.alphaTest)
                                             : pickKernel<1>(fog, pe.dither, pe.alphaTest);
        break;
      case 2: pe.fn = pickKernel<2>(fog, pe.dither, pe.alphaTest); break;
      case 3: pe.fn = pickKernel<3>(fog, pe.dither, pe.alphaTest); break;
      default: pe.fn = pickKernel<0>(fog, pe.dither, pe.alphaTest); break;
    }
  }
}

void clearEfb(Gpu& g, u32 color, u32 z, u32 x, u32 y, u32 w, u32 h) {
  if (g.dirty) compileState(g);
  const DrawState& s = g.ds;
  color = pixelQuantize(s, color);
  if (s.z16) z &= 0xFFFF00u;
  if (x >= (u32)kEfbW || y >= (u32)kEfbH) return;
  u32 x1 = w < (u32)kEfbW - x ? x + w : (u32)kEfbW, y1 = h < (u32)kEfbH - y ? y + h : (u32)kEfbH;
  if (x == 0 && x1 == (u32)kEfbW) {  // whole rows: one run each
    fill32(g.efbColor + (size_t)y * kEfbW, color, (size_t)(y1 - y) * kEfbW);
    fill32(g.efbZ + (size_t)y * kEfbW, z, (size_t)(y1 - y) * kEfbW);
    return;
  }
  for (u32 py = y; py < y1; ++py) {
    fill32(g.efbColor + py * kEfbW + x, color, x1 - x);
    fill32(g.efbZ + py * kEfbW + x, z, x1 - x);
  }
}

#ifdef __SSE2__
namespace {

__attribute__((target("avx2"))) u32 writeSpan8(const DrawState& s, u32* row, const u32* rgba, u32 n) {
  u32 i = 0;
  for (; i + 8 <= n; i += 8) {
    GdU8 c, d;
    const GdU8 all = (GdU8){} + ~0u;
    memcpy(&c, rgba + i, sizeof c);
    memcpy(&d, row + i, sizeof d);
    pixelVectorLanes<GdU8, GdH8>(s, c, d, all);
    memcpy(row + i, &c, sizeof c);
  }
  return i;
}

}  // namespace
#endif

u32 pixelWriteSpan(Gpu& g, u32 i0, s32 px, s32 py, const u32* rgba, u32 n) {
  u32 i = 0;
#ifdef __SSE2__
  const DrawState& s = g.ds;
  u32* row = &g.efbColor[i0];
  if (g.wide) i = writeSpan8(s, row, rgba, n);
  for (; i + 4 <= n; i += 4) {
    __m128i d = _mm_loadu_si128((const __m128i*)(row + i));
    _mm_storeu_si128((__m128i*)(row + i), pixelVector4(s, _mm_loadu_si128((const __m128i*)(rgba + i)), d, 15));
  }
#endif
  if (i < n) {
    const u32 z[4] = {0, 0, 0, 0};
    pixelWriteRow(g, i0 + i, px + (s32)i, py, z, rgba + i, (1u << (n - i)) - 1);
  }
  return n;
}

}  // namespace gd
