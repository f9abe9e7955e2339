// The texture stages: the compiler that turns the stage registers into a TevProgram once per
// draw, and the per-quad shading (attribute planes -> texture samples -> stages -> one RGBA).
// With AVX2 the fast path shades triangles two quads at a time: the texel x colour program
// inline in the raster walk, any other through shadeStagesPair8 (eight lanes, the draw's
// constants and sampling forms decided here, per draw).
// The reference path (gdSetReferencePaths) runs plainStages instead of the compiled program: the
// same arithmetic decoded from the register words for every pixel, so the compare test checks
// the compiler.
//
// A stage computes, per colour component and for alpha,
//   out = clamp(round(((d + bias) * 256 +- lerp) * scale / 256)),   lerp = a * (256 - c') + b * c'
// in integers at the hardware's widths: a, b and c are the low 8 bits of their inputs, c' =
// c + (c >> 7) (so 255 means 1), d is the whole signed 11-bit register; bias is 0, +128 or -128;
// scale x1, x2, x4 or /2 as shifts of the value in 1/256, rounded once after scaling, a fraction
// upwards (unverified: chosen because the movie player's YUV constants are rounded down, and
// rounding to nearest, or before scaling, leaves its chroma up to 3 off the JFIF equations where
// this stays within 2; exact values, such as pass-through, replace and x 255, stay exact);
// clamp to 0..255, or without clamping to the
// 11-bit register range -1024..1023. Registers PREV, REG0-2 start every pixel at the values the
// register writes set (GXSetTevColor / S10) and each stage writes its colour and alpha result to
// the register its op names. The pixel's colour is the registers the last stage wrote (colour
// and alpha destinations), clamped to 0..255.
//
// Inputs: colour C/A of PREV, REG0-2 (A replicated), the texel and its alpha, the rasterised
// colour and its alpha, one, one half, the stage's constant, zero; alpha the alphas of the same
// and zero. The texel and the rasterised colour pass through the stage's swap tables (4 tables of
// source components, in the constant-selector registers: table n's red and green in word 2n,
// blue and alpha in word 2n + 1). Constant selectors: 0-7 the fractions 8/8 .. 1/8 of 255
// (rounded; unverified), 12-15 K0-K3 (colour selectors only), 16-31 a component (R, G, B, A in
// groups of four) of K0-K3; reserved values read zero. A comparison mode (bias 3) is not executed:
// the stage passes d, and the draw is reported once (unverified: no engine program uses them).
// A stage without a texture reads a zero texel (unverified). Channel selections other than
// colour 0 and 1 (the bump alphas) read zero.
//
// Texture coordinates: the numerators s/w, t/w (q/w) over 1/w per pixel, or for (s, t, q)
// coordinates s/q and t/q (the w cancels), times the coordinate's scale registers (+1) to give
// level-0 texels of the map's size. LOD per 2x2 quad: rho = the larger length of the texel
// coordinate's differences along the quad's edges (edge LOD) or along its diagonals / sqrt 2
// (unverified: the hardware's formula); lod = log2 rho, then the sampler's bias and clamp.
#include <math.h>
#include <string.h>
#ifdef __SSE2__
#include <immintrin.h>
#endif

#include "sdk/gd/gdShade_local.h"

namespace gd {

namespace {

// Flat offset of a slot's component in the pixel register file.
constexpr u8 off(u32 slot, u32 comp) { return (u8)(slot * 4 + comp); }

// Colour input selector -> slot, and whether its alpha is replicated.
const u8 kColorSlot[16] = {TS_PREV, TS_PREV, TS_REG0, TS_REG0, TS_REG1, TS_REG1, TS_REG2, TS_REG2,
                           TS_TEX,  TS_TEX,  TS_RAS,  TS_RAS,  TS_ONE,  TS_HALF, TS_KONST, TS_ZERO};
const bool kColorAlpha[16] = {false, true, false, true, false, true, false, true,
                              false, true, false, true, false, false, false, false};
const u8 kAlphaSlot[8] = {TS_PREV, TS_REG0, TS_REG1, TS_REG2, TS_TEX, TS_RAS, TS_KONST, TS_ZERO};

inline s32 sext11(u32 v) { return (s32)(v << 21) >> 21; }

// One constant by selector (colour: the r g b it gives; alpha: one value).
void konstColor(const Gpu& g, u32 sel, s32 out[3]) {
  if (sel < 8) {
    s32 v = (s32)((8 - sel) * 255 + 4) / 8;
    out[0] = out[1] = out[2] = v;
  } else if (sel < 12) {
    out[0] = out[1] = out[2] = 0;
  } else if (sel < 16) {
    for (int k = 0; k < 3; ++k) out[k] = g.tevKonst[sel - 12][k] & 255;
  } else {
    s32 v = g.tevKonst[sel & 3][(sel - 16) >> 2] & 255;
    out[0] = out[1] = out[2] = v;
  }
}
s32 konstAlpha(const Gpu& g, u32 sel) {
  if (sel < 8) return (s32)((8 - sel) * 255 + 4) / 8;
  if (sel < 16) return 0;
  return g.tevKonst[sel & 3][(sel - 16) >> 2] & 255;
}

void compileOp(TevOp& op, u32 env, bool& compare) {
  u32 bias = bits(env, 16, 2);
  compare = bias == 3;
  op.bias = bias == 1 ? 128 : (bias == 2 ? -128 : 0);
  op.sub = compare ? 0 : (u8)bits(env, 18, 1);
  bool clamp = bits(env, 19, 1) != 0;
  op.lo = clamp ? 0 : -1024;
  op.hi = clamp ? 255 : 1023;
  u32 scale = bits(env, 20, 2);
  op.shl = scale == 1 ? 1 : (scale == 2 ? 2 : 0);
  op.shr = scale == 3 ? 1 : 0;
  if (compare) op.shl = op.shr = 0;
  op.dest = (u8)bits(env, 22, 2);
}

void swapTable(const Gpu& g, u32 table, u8 out[4]) {
  u32 lo = g.bp[TEV_KSEL + 2 * table], hi = g.bp[TEV_KSEL + 2 * table + 1];
  out[0] = (u8)bits(lo, 0, 2);
  out[1] = (u8)bits(lo, 2, 2);
  out[2] = (u8)bits(hi, 0, 2);
  out[3] = (u8)bits(hi, 2, 2);
}

#ifdef __SSE2__
template <int WS, int WT, bool BILINEAR>
__attribute__((target("avx2"))) void shadeModulatePair8(const Gpu& g, const ShadePlanes& p, const s32* qx,
                                                        const s32* qy, u32* out);

__attribute__((target("avx2"))) void shadeStagesPair8(const Gpu& g, const ShadePlanes& p, const s32* qx, const s32* qy,
                                                      u32* out);

// shadeModulatePair8 for the wraps of map m (clamped or power-of-two repeated axes) and its
// sampling: trilinear (the map's quad-pair sampler) or bilinear on level 0 without LOD.
template <bool BILINEAR>
QuadPairShadeFn modulatePairOf(int ws, int wt) {
  return ws == W_CLAMP ? (wt == W_CLAMP ? shadeModulatePair8<W_CLAMP, W_CLAMP, BILINEAR> : shadeModulatePair8<W_CLAMP, W_POW2, BILINEAR>)
                       : (wt == W_CLAMP ? shadeModulatePair8<W_POW2, W_CLAMP, BILINEAR> : shadeModulatePair8<W_POW2, W_POW2, BILINEAR>);
}
QuadPairShadeFn modulatePairFor(const DrawState& s, u32 m, bool bilinear) {
  const int ws = wrapKind(s.samp[m].wrapS, s.tex[m].level[0].w), wt = wrapKind(s.samp[m].wrapT, s.tex[m].level[0].h);
  return bilinear ? modulatePairOf<true>(ws, wt) : modulatePairOf<false>(ws, wt);
}
#endif

// A sampler that can only ever read level 0 with its magnification filter samples as that
// filter without mips, so nothing reads the LOD: under a LOD clamp of at most 0 every LOD is
// at most 0, and on a one-level texture whose minification filter is the magnification one
// within the level the two choices read the same texels alike (sampleWith's steps). Fast path
// only: the compare test checks the rewritten sampler against the full one.
void dropUnreachableMips(const Texture& tex, Sampler& sp) {
  if (sp.min < 2) return;
  const bool withinLinear = sp.min == 3 || sp.min == 5;
  if (sp.maxLod <= 0.0f || (tex.valid && tex.levels == 1 && withinLinear == sp.magLinear)) sp.min = sp.magLinear ? 1 : 0;
}

// The pair shader's sampling of a map (TevPairSample).
u8 pairKindOf(const Texture& tex, const Sampler& sp) {
  if (!tex.valid || tex.fromTiles) return TP_QUADS;
  const int ws = wrapKind(sp.wrapS, tex.level[0].w), wt = wrapKind(sp.wrapT, tex.level[0].h);
  if (ws == W_ANY || wt == W_ANY) return TP_QUADS;
  if (sp.min == 5 && sp.magLinear) return (u8)(TP_TRILINEAR + (ws << 1 | wt));
  if (sp.min == 1 && sp.magLinear) return (u8)(TP_BILINEAR + (ws << 1 | wt));  // no LOD to read
  return TP_QUADS;
}

}  // namespace

void tevRegisterWrite(Gpu& g, u32 reg, u32 value) {
  s32(*dst)[4] = bits(value, 23, 1) ? g.tevKonst : g.tevReg;
  u32 r = reg >> 1;
  if (reg & 1) {  // blue (low), green (high)
    dst[r][2] = sext11(bits(value, 0, 11));
    dst[r][1] = sext11(bits(value, 12, 11));
  } else {        // red (low), alpha (high)
    dst[r][0] = sext11(bits(value, 0, 11));
    dst[r][3] = sext11(bits(value, 12, 11));
  }
}

void compileTev(Gpu& g) {
  DrawState& s = g.ds;
  TevProgram& p = s.tev;
  const u32* bp = g.bp;
  p.stages = bits(bp[GENMODE], 10, 4) + 1;
  memcpy(p.regs, g.tevReg, sizeof p.regs);
  p.coords = 0;
  p.chans = 0;
  u32 maps = 0;
  bool compare = false;
  for (u32 i = 0; i < p.stages; ++i) {
    TevStage& st = p.st[i];
    u32 cenv = bp[TEV_COLOR_ENV + i], aenv = bp[TEV_ALPHA_ENV + i];
    u32 order = bits(bp[TREF + i / 2], (i & 1) * 12, 12);
    st.map = (u8)bits(order, 0, 3);
    st.coord = (u8)bits(order, 3, 3);
    st.texOn = bits(order, 6, 1) != 0;
    u32 chan = bits(order, 7, 3);
    st.chan = chan < 2 ? (u8)chan : 2;
    bool cc, ac;
    compileOp(st.op[0], cenv, cc);
    compileOp(st.op[1], aenv, ac);
    compare |= cc || ac;
    // Inputs a b c d: colour selectors at bits 12, 8, 4, 0; alpha at 13, 10, 7, 4.
    const u32 cshift[4] = {12, 8, 4, 0}, ashift[4] = {13, 10, 7, 4};
    bool usesTex = false, usesRas = false;
    for (u32 n = 0; n < 4; ++n) {
      u32 csel = bits(cenv, cshift[n], 4), asel = bits(aenv, ashift[n], 3);
      if (cc && n < 2) csel = 15;  // a comparison stage passes d
      if (ac && n < 2) asel = 7;
      for (u32 k = 0; k < 3; ++k) st.cin[n][k] = off(kColorSlot[csel], kColorAlpha[csel] ? 3 : k);
      st.ain[n] = off(kAlphaSlot[asel], 3);
      usesTex |= kColorSlot[csel] == TS_TEX || kAlphaSlot[asel] == TS_TEX;
      usesRas |= kColorSlot[csel] == TS_RAS || kAlphaSlot[asel] == TS_RAS;
    }
    if (!usesTex) st.texOn = false;  // nothing reads the sample
    if (st.texOn) {
      p.coords |= 1u << st.coord;
      maps |= 1u << st.map;
    }
    if (usesRas && st.chan < 2) p.chans |= 1u << st.chan;
    u32 ksel = bp[TEV_KSEL + i / 2];
    s32 kc[3];
    konstColor(g, bits(ksel, (i & 1) ? 14 : 4, 5), kc);
    st.konst[0] = kc[0];
    st.konst[1] = kc[1];
    st.konst[2] = kc[2];
    st.konst[3] = konstAlpha(g, bits(ksel, (i & 1) ? 19 : 9, 5));
    swapTable(g, bits(aenv, 0, 2), st.rasSwap);
    swapTable(g, bits(aenv, 2, 2), st.texSwap);
  }
  if (compare) fault(g, F_STAGE, "texture stage comparison mode", 0);
  p.slotsRead = 0;
  for (u32 i = 0; i < p.stages; ++i) {
    TevStage& st = p.st[i];
    for (u32 n = 0; n < 4; ++n) {
      for (u32 k = 0; k < 3; ++k) p.slotsRead |= 1u << (st.cin[n][k] / 4);
      p.slotsRead |= 1u << (st.ain[n] / 4);
    }
    st.sameSample = -1;
    for (u32 j = 0; j < i && st.texOn && st.sameSample < 0; ++j)
      if (p.st[j].texOn && p.st[j].map == st.map && p.st[j].coord == st.coord) st.sameSample = (s8)j;
    st.konstRead = st.rasRead = false;
    for (u32 n = 0; n < 4; ++n) {
      for (u32 k = 0; k < 3; ++k) {
        st.konstRead |= st.cin[n][k] / 4 == TS_KONST;
        st.rasRead |= st.cin[n][k] / 4 == TS_RAS;
      }
      st.konstRead |= st.ain[n] / 4 == TS_KONST;
      st.rasRead |= st.ain[n] / 4 == TS_RAS;
    }
  }
  // The constant slots read, set at the start of every pixel: PREV, REG0-2 as written, one, half, zero.
  p.constCount = 0;
  for (u32 slot = 0; slot < TS_COUNT; ++slot) {
    if (!(p.slotsRead & (1u << slot))) continue;
    if (slot > TS_REG2 && slot != TS_ONE && slot != TS_HALF && slot != TS_ZERO) continue;
    for (u32 c = 0; c < 4; ++c) {
      p.constOff[p.constCount] = off(slot, c);
      p.constVal[p.constCount++] = slot <= TS_REG2 ? p.regs[slot][c] : (slot == TS_ONE ? 255 : (slot == TS_HALF ? 128 : 0));
    }
  }

  // One stage passing a channel through draws on the plain raster.
  const TevStage& s0 = p.st[0];
  u32 c0 = bp[TEV_COLOR_ENV], a0 = bp[TEV_ALPHA_ENV];
  p.trivial = p.stages == 1 && (c0 & 0x37FFFF) == 0x00FFFA && (a0 & 0x37FFF0) == 0x00FFD0 &&
              s0.rasSwap[0] == 0 && s0.rasSwap[1] == 1 && s0.rasSwap[2] == 2 && s0.rasSwap[3] == 3;
  p.trivialChan = bits(bp[TREF], 7, 3);
  // One stage multiplying the texel by the rasterised colour, or taking either alone, in each
  // of colour and alpha (a component r g b is one of the colour inputs' three, so the colour's
  // form holds for all three or none).
  p.modulate = p.stages == 1 && s0.texOn && s0.chan < 2 && s0.rasRead;
  p.texOnly = p.rasOnly = 0;
  for (u32 k = 0; k < 4 && p.modulate; ++k) {
    const u8 z = off(TS_ZERO, k), t = off(TS_TEX, k), r = off(TS_RAS, k);
    const u8 in[4] = {k < 3 ? s0.cin[0][k] : s0.ain[0], k < 3 ? s0.cin[1][k] : s0.ain[1],
                      k < 3 ? s0.cin[2][k] : s0.ain[2], k < 3 ? s0.cin[3][k] : s0.ain[3]};
    const u32 bytes = 0xFFu << (k == 3 ? 24 : 8 * (2 - k));  // 0xAARRGGBB
    if (in[0] == z && in[1] == t && in[2] == r && in[3] == z) {
    } else if (in[0] == t && in[1] == z && in[2] == z && in[3] == z) {
      p.texOnly |= bytes;
    } else if (in[0] == r && in[1] == z && in[2] == z && in[3] == z) {
      p.rasOnly |= bytes;
    } else {
      p.modulate = false;
    }
    p.modulate &= s0.texSwap[k] == k && s0.rasSwap[k] == k;
  }
  for (const TevOp& op : s0.op) p.modulate &= op.bias == 0 && !op.sub && !op.shl && !op.shr;

  // Coordinates: scale registers, and whether they carry q.
  for (u32 c = 0; c < 8; ++c) {
    s.coordScale[c][0] = (f32)(bits(bp[SU_SIZE + 2 * c], 0, 16) + 1);
    s.coordScale[c][1] = (f32)(bits(bp[SU_SIZE + 2 * c + 1], 0, 16) + 1);
    s.coordProj[c] = bits(g.xf[XF_TEXGEN + c], 1, 1) != 0;
  }
  // The maps, decoded through the cache; entries used here are kept while the others load.
  g.texPin = g.texClock + 1;
  for (u32 m = 0; m < 8; ++m) {
    if (!(maps & (1u << m))) continue;
    s.tex[m] = *textureFor(g, m);
    samplerFor(g, m, s.samp[m]);
    if (!g.reference) dropUnreachableMips(s.tex[m], s.samp[m]);
    s.sampleQuad[m] = quadSampler(s.tex[m], s.samp[m], g.wide);
    s.sampleRow[m] = rowSampler(s.tex[m], s.samp[m], g.wide);
    s.samplePair[m] = quadPairSampler(s.tex[m], s.samp[m], g.wide);
    u32 img0 = bp[(m >= 4 ? TX_IMAGE0_4 : TX_IMAGE0) + (m & 3)];
    s.texInvW[m] = 1.0f / (f32)(bits(img0, 0, 10) + 1);
    s.texInvH[m] = 1.0f / (f32)(bits(img0, 10, 10) + 1);
  }
  g.texPin = ~0ull;
  p.samplesPerPixel = 0;
  for (u32 i = 0; i < p.stages; ++i) {
    TevStage& st = p.st[i];
    st.readsLod = st.texOn && samplerReadsLod(s.samp[st.map]);
    st.pairKind = st.texOn ? pairKindOf(s.tex[st.map], s.samp[st.map]) : (u8)TP_QUADS;
    p.samplesPerPixel += st.texOn && st.sameSample < 0;
  }
  // A program whose samplers never read the LOD may shade pixels in any grouping.
  p.lodFree = true;
  for (u32 i = 0; i < p.stages; ++i)
    if (p.st[i].texOn) p.lodFree &= !samplerReadsLod(s.samp[p.st[i].map]);
  // Two quads per pass: the product program with coordinates without q, on a map with a pair
  // sampler or sampled bilinearly on level 0 (the stages' pair shader's TP_BILINEAR kinds).
  s.shadePair = nullptr;
  s.shadePairWraps = 0;
#ifdef __SSE2__
  const u8 kind0 = p.st[0].pairKind;
  const bool bilinear0 = kind0 >= TP_BILINEAR && kind0 < TP_BILINEAR + 4;
  if (p.modulate && !s.coordProj[p.st[0].coord] && g.wide && (s.samplePair[p.st[0].map] || bilinear0)) {
    const u32 m = p.st[0].map;
    const bool bilinear = !s.samplePair[m];
    s.shadePair = modulatePairFor(s, m, bilinear);
    s.shadePairWraps = (u8)((bilinear ? 5 : 1) + (wrapKind(s.samp[m].wrapS, s.tex[m].level[0].w) << 1 |
                                                  wrapKind(s.samp[m].wrapT, s.tex[m].level[0].h)));
  }
  // Any other program (several stages, constants, fog-lit shapes) two quads at a time through the
  // stages' pair shader.
  if (!s.shadePair && !p.trivial && g.wide) s.shadePair = shadeStagesPair8;
#endif
}

namespace {

// LOD of one quad from its four texel coordinates (pixels 0 1 / 2 3).
inline f32 quadLod(bool edge, const f32* u, const f32* v) {
  f32 ax, ay, bx, by;
  if (edge) {
    ax = u[1] - u[0]; ay = v[1] - v[0];
    bx = u[2] - u[0]; by = v[2] - v[0];
  } else {
    ax = u[3] - u[0]; ay = v[3] - v[0];
    bx = u[2] - u[1]; by = v[2] - v[1];
  }
  return quadLodOf(edge, ax * ax + ay * ay, bx * bx + by * by);
}

inline s32 channel8(f32 v) {
  v += 0.5f;
  v = v < 0.0f ? 0.0f : v;
  v = v > 255.0f ? 255.0f : v;
  return (s32)v;
}

inline s32 clampTo(s32 v, s32 lo, s32 hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The plain stages of the reference path: every stage decoded from its register words per
// pixel (a switch per input), the same arithmetic as the compiled program. texel[i] is stage i's
// sample (0xAARRGGBB, 0 without a texture), ras[c] the pixel's colour of channel c (2: zero).
s32 plainInput(const s32 (*R)[4], const s32* tex, const s32* ras, const s32* k, u32 sel, u32 comp, bool alpha) {
  if (alpha) {
    switch (sel) {
      case 0: return R[0][3];
      case 1: return R[1][3];
      case 2: return R[2][3];
      case 3: return R[3][3];
      case 4: return tex[3];
      case 5: return ras[3];
      case 6: return k[3];
      default: return 0;
    }
  }
  switch (sel) {
    case 0: case 2: case 4: case 6: return R[sel / 2][comp];
    case 1: case 3: case 5: case 7: return R[sel / 2][3];
    case 8: return tex[comp];
    case 9: return tex[3];
    case 10: return ras[comp];
    case 11: return ras[3];
    case 12: return 255;
    case 13: return 128;
    case 14: return k[comp];
    default: return 0;
  }
}

u32 plainStages(Gpu& g, const u32 (*texel)[4], u32 pixel, const s32 (*ras)[4]) {
  const u32* bp = g.bp;
  u32 n = bits(bp[GENMODE], 10, 4) + 1;
  s32 R[4][4];
  memcpy(R, g.tevReg, sizeof R);
  u32 cdest = 0, adest = 0;
  for (u32 i = 0; i < n; ++i) {
    u32 cenv = bp[TEV_COLOR_ENV + i], aenv = bp[TEV_ALPHA_ENV + i];
    u32 order = bits(bp[TREF + i / 2], (i & 1) * 12, 12);
    u32 chan = bits(order, 7, 3);
    const s32* rc = ras[chan < 2 ? chan : 2];
    u32 x = bits(order, 6, 1) ? texel[i][pixel] : 0;
    s32 t[4] = {(s32)((x >> 16) & 255), (s32)((x >> 8) & 255), (s32)(x & 255), (s32)(x >> 24)};
    u8 rs[4], ts[4];
    swapTable(g, bits(aenv, 0, 2), rs);
    swapTable(g, bits(aenv, 2, 2), ts);
    s32 tex[4], rasc[4], k[4];
    for (u32 c = 0; c < 4; ++c) {
      tex[c] = t[ts[c]];
      rasc[c] = rc[rs[c]];
    }
    u32 ksel = bp[TEV_KSEL + i / 2];
    konstColor(g, bits(ksel, (i & 1) ? 14 : 4, 5), k);
    k[3] = konstAlpha(g, bits(ksel, (i & 1) ? 19 : 9, 5));
    s32 res[4];
    for (u32 c = 0; c < 4; ++c) {
      bool alpha = c == 3;
      u32 env = alpha ? aenv : cenv;
      u32 sa = alpha ? bits(env, 13, 3) : bits(env, 12, 4), sb = alpha ? bits(env, 10, 3) : bits(env, 8, 4);
      u32 sc = alpha ? bits(env, 7, 3) : bits(env, 4, 4), sd = alpha ? bits(env, 4, 3) : bits(env, 0, 4);
      s32 a = plainInput(R, tex, rasc, k, sa, c, alpha) & 255, b = plainInput(R, tex, rasc, k, sb, c, alpha) & 255;
      s32 cc = plainInput(R, tex, rasc, k, sc, c, alpha) & 255, d = plainInput(R, tex, rasc, k, sd, c, alpha);
      u32 bias = bits(env, 16, 2);
      cc += cc >> 7;
      s32 lerp = a * (256 - cc) + b * cc, v;
      if (bias == 3) {
        v = d * 256;  // a comparison mode passes d
      } else {
        v = (d + (bias == 1 ? 128 : bias == 2 ? -128 : 0)) * 256 + (bits(env, 18, 1) ? -lerp : lerp);
        switch (bits(env, 20, 2)) {
          case 1: v *= 2; break;
          case 2: v *= 4; break;
          case 3: v >>= 1; break;
          default: break;
        }
      }
      v = (v + 255) >> 8;
      res[c] = bits(env, 19, 1) ? clampTo(v, 0, 255) : clampTo(v, -1024, 1023);
    }
    cdest = bits(cenv, 22, 2);
    adest = bits(aenv, 22, 2);
    for (u32 c = 0; c < 3; ++c) R[cdest][c] = res[c];
    R[adest][3] = res[3];
  }
  u32 cr = (u32)clampTo(R[cdest][0], 0, 255), cg = (u32)clampTo(R[cdest][1], 0, 255);
  u32 cb = (u32)clampTo(R[cdest][2], 0, 255), ca = (u32)clampTo(R[adest][3], 0, 255);
  return ca << 24 | cr << 16 | cg << 8 | cb;
}

// The fast path's shading of a quad: all four pixels at once, one lane each (covered or not:
// the caller keeps the covered ones). Every lane does the scalar operations of the reference's
// pixel in the same order (IEEE single, integers at the same widths), so the bits are the same.
typedef f32 f4 __attribute__((vector_size(16)));
typedef s32 i4 __attribute__((vector_size(16)));
typedef u32 u4 __attribute__((vector_size(16)));
typedef u16 h8 __attribute__((vector_size(16)));

inline i4 splat(s32 v) { return (i4){v, v, v, v}; }
inline f4 splatf(f32 v) { return (f4){v, v, v, v}; }

// a * b per lane for 0 <= a, b and a * b < 2^16: one 16-bit multiply (the high halves are zero).
inline i4 mul16(i4 a, i4 b) { return (i4)((h8)a * (h8)b); }

#ifndef __SSE2__
inline i4 clamp4(i4 v, s32 lo, s32 hi) {
  v = v < lo ? splat(lo) : v;
  return v > hi ? splat(hi) : v;
}
#endif

// channel8 per lane. The clamps are the SSE maximum and minimum with the bound as the first
// operand: max(0, v) is 0 > v ? 0 : v and min(255, v) is 255 < v ? 255 : v, the scalar
// comparisons exactly (NaN and -0 included).
inline i4 channel8x4(f4 v) {
  v += 0.5f;
#ifdef __SSE__
  v = _mm_min_ps(splatf(255.0f), _mm_max_ps(splatf(0.0f), v));
#else
  v = v < 0.0f ? splatf(0.0f) : v;
  v = v > 255.0f ? splatf(255.0f) : v;
#endif
  return __builtin_convertvector(v, i4);
}

// One component of a stage for the four lanes, in 1/256 until the one rounding at the end (a
// fraction rounds up); a, b, c <= 255 after the mask and c' <= 256, so each product fits 16 bits.
inline i4 stageValue4(const i4* R, u8 a, u8 b, u8 c, u8 d, const TevOp& op) {
  i4 va = R[a] & 255, vb = R[b] & 255, vc = R[c] & 255;
  vc += vc >> 7;
  i4 lerp = mul16(va, 256 - vc) + mul16(vb, vc);
  i4 v = (R[d] + op.bias) * 256 + (op.sub ? -lerp : lerp);
  v = (v << op.shl) >> op.shr;
  v = (v + 255) >> 8;
#ifdef __SSE2__
  // |v| < 2^13 here (d + bias within 11 bits and a sign, the lerp below 2^16, a scale of at most
  // 4), so the signed 16-bit pack is exact and the clamp can use the 16-bit minimum and maximum.
  __m128i w = _mm_packs_epi32((__m128i)v, (__m128i)v);
  w = _mm_min_epi16(_mm_max_epi16(w, _mm_set1_epi16((s16)op.lo)), _mm_set1_epi16((s16)op.hi));
  return (i4)_mm_srai_epi32(_mm_unpacklo_epi16(w, w), 16);
#else
  return clamp4(v, op.lo, op.hi);
#endif
}

// The pixels' 0xAARRGGBB from the four channel registers, each clamped to 0..255: the registers
// hold 11-bit signed values, so the signed 16-bit pack is exact and the unsigned 8-bit pack is the
// clamp; two unpacks then interleave b g r a per pixel.
inline u4 packColor(i4 r, i4 g, i4 b, i4 a) {
#ifdef __SSE2__
  __m128i p = _mm_packus_epi16(_mm_packs_epi32((__m128i)b, (__m128i)r), _mm_packs_epi32((__m128i)g, (__m128i)a));
  __m128i x = _mm_unpacklo_epi8(p, _mm_srli_si128(p, 8));  // b0 g0 b1 g1 .. b3 g3 r0 a0 .. r3 a3
  return (u4)_mm_unpacklo_epi16(x, _mm_srli_si128(x, 8));
#else
  return (u4)clamp4(a, 0, 255) << 24 | (u4)clamp4(r, 0, 255) << 16 | (u4)clamp4(g, 0, 255) << 8 |
         (u4)clamp4(b, 0, 255);
#endif
}

// Four pixels' offsets from the planes' origin and 1/w (1 for linear planes): a 2x2 quad, or
// four neighbours of a row (only for programs whose samples do not read the LOD).
struct QuadAt {
  f4 fx, fy, r;
};
inline QuadAt withW(const ShadePlanes& p, QuadAt q) {
  if (p.perspective) {
    f4 w = p.wA + p.wX * q.fx + p.wY * q.fy;
    q.r = w != 0.0f ? 1.0f / w : splatf(0.0f);
  }
  return q;
}
inline QuadAt quadAt(const ShadePlanes& p, s32 qx, s32 qy) {
  f32 x0 = (f32)(qx - p.x0), x1 = (f32)(qx + 1 - p.x0), y0 = (f32)(qy - p.y0), y1 = (f32)(qy + 1 - p.y0);
  return withW(p, QuadAt{{x0, x1, x0, x1}, {y0, y0, y1, y1}, splatf(1.0f)});
}
inline QuadAt rowAt(const ShadePlanes& p, s32 px, s32 py) {
  f32 y = (f32)(py - p.y0);
  return withW(p, QuadAt{{(f32)(px - p.x0), (f32)(px + 1 - p.x0), (f32)(px + 2 - p.x0), (f32)(px + 3 - p.x0)},
                   {y, y, y, y}, splatf(1.0f)});
}

// Coordinate c of the quad's pixels in level-0 texels of its scale.
inline void quadCoord(const DrawState& s, const ShadePlanes& p, const QuadAt& q, u32 c, f4& u, f4& v) {
  f4 ns = p.tA[c][0] + p.tX[c][0] * q.fx + p.tY[c][0] * q.fy;
  f4 nt = p.tA[c][1] + p.tX[c][1] * q.fx + p.tY[c][1] * q.fy;
  f4 ss, tt;
  if (s.coordProj[c]) {
    f4 nq = p.tA[c][2] + p.tX[c][2] * q.fx + p.tY[c][2] * q.fy;
    f4 iq = nq != 0.0f ? 1.0f / nq : splatf(0.0f);
    ss = ns * iq;
    tt = nt * iq;
  } else {
    ss = ns * q.r;
    tt = nt * q.r;
  }
  u = ss * s.coordScale[c][0];
  v = tt * s.coordScale[c][1];
}

// Rasterised colour channel ch (0, 1) of the quad's pixels: r g b a, a lane per pixel.
inline void quadRas(const ShadePlanes& p, const QuadAt& q, u32 ch, i4 out[4]) {
  if (p.cFlat[ch]) {
    for (u32 i = 0; i < 4; ++i) out[i] = splat(p.cFlatV[ch][i]);
    return;
  }
  for (u32 i = 0; i < 4; ++i) out[i] = channel8x4((p.cA[ch][i] + p.cX[ch][i] * q.fx + p.cY[ch][i] * q.fy) * q.r);
}

// The stage's sample of map st.map at the texel coordinates (u, v) of the quad's pixels.
inline u4 quadSample(const DrawState& s, const TevStage& st, f4 u, f4 v) {
  const Sampler& sp = s.samp[st.map];
  f32 lod = 0.0f;
  if (samplerReadsLod(sp)) {
    f32 uc[4], vc[4];
    memcpy(uc, &u, sizeof uc);
    memcpy(vc, &v, sizeof vc);
    lod = quadLod(sp.edgeLod, uc, vc);
  }
  return s.sampleQuad[st.map](s.tex[st.map], sp, u * s.texInvW[st.map], v * s.texInvH[st.map], lod);
}

#ifdef __SSE2__
// The one-stage program texel x rasterised colour (TevProgram::modulate) on four pixels: per
// component (t c' + 255) >> 8 with c' = c + (c >> 7), which is the stage formula with a = d = 0
// and no bias or scale (the value stays within 0..255, so neither clamp acts). Eight 16-bit
// lanes hold two pixels; t c' + 255 <= 255 * 256 + 255 fits them unsigned.
// The components that take the texel or the colour alone come from t or c (productChannels).
inline __m128i modulate4(__m128i t, __m128i c, const TevProgram& pr) {
  GdU4 v = (GdU4)t;
  productChannels<GdU4, GdH4>(v, (GdU4)c, pr.texOnly, pr.rasOnly);
  return (__m128i)v;
}

// The rasterised colour channel ch of four pixels, packed 0xAARRGGBB.
inline __m128i rasColor4(const ShadePlanes& p, const QuadAt& q, u32 ch) {
  if (p.cFlat[ch]) return _mm_set1_epi32((s32)p.cFlatArgb[ch]);
  i4 ras[4];
  quadRas(p, q, ch, ras);
  return (__m128i)packColor(ras[0], ras[1], ras[2], ras[3]);
}

void shadeModulate(const Gpu& g, const ShadePlanes& p, const QuadAt& q, u32 out[4]) {
  const DrawState& s = g.ds;
  const TevStage& st = s.tev.st[0];
  f4 u, v;
  quadCoord(s, p, q, st.coord, u, v);
  __m128i c = rasColor4(p, q, st.chan);
  _mm_storeu_si128((__m128i*)out, modulate4((__m128i)quadSample(s, st, u, v), c, s.tev));
}

// shadeSpan for TevProgram::modulate: the coordinates of the span, one call of the map's row
// sampler for all of them, then the products.
// shadeSpanModulate eight pixels at a time (AVX2) for coordinates without q: each lane the
// operations of quadCoord, the sampler and modulate4 on its pixel.
__attribute__((target("avx2"))) void shadeSpanModulate8(const Gpu& g, const ShadePlanes& p, s32 px, s32 py, u32 n,
                                                        u32* out) {
  const DrawState& s = g.ds;
  const TevStage& st = s.tev.st[0];
  const u32 c = st.coord;
  alignas(32) f32 ss[kSpanMax], tt[kSpanMax];
  alignas(32) u32 tex[kSpanMax];
  const __m256 fy = _mm256_set1_ps((f32)(py - p.y0)), one = _mm256_set1_ps(1.0f);
  const __m256 sA = _mm256_set1_ps(p.tA[c][0]), sX = _mm256_set1_ps(p.tX[c][0]), sY = _mm256_set1_ps(p.tY[c][0]);
  const __m256 tA = _mm256_set1_ps(p.tA[c][1]), tX = _mm256_set1_ps(p.tX[c][1]), tY = _mm256_set1_ps(p.tY[c][1]);
  const __m256 wA = _mm256_set1_ps(p.wA), wX = _mm256_set1_ps(p.wX), wY = _mm256_set1_ps(p.wY);
  const __m256 su = _mm256_set1_ps(s.coordScale[c][0]), sv = _mm256_set1_ps(s.coordScale[c][1]);
  const __m256 iw = _mm256_set1_ps(s.texInvW[st.map]), ih = _mm256_set1_ps(s.texInvH[st.map]);
  const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const u32 n8 = (n + 7) & ~7u;
  for (u32 i = 0; i < n8; i += 8) {
    __m256 fx = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(px + (s32)i - p.x0), step));
    __m256 r = one;
    if (p.perspective) {
      __m256 w = _mm256_add_ps(_mm256_add_ps(wA, _mm256_mul_ps(wX, fx)), _mm256_mul_ps(wY, fy));
      r = _mm256_andnot_ps(_mm256_cmp_ps(w, _mm256_setzero_ps(), _CMP_EQ_OQ), _mm256_div_ps(one, w));
    }
    __m256 ns = _mm256_add_ps(_mm256_add_ps(sA, _mm256_mul_ps(sX, fx)), _mm256_mul_ps(sY, fy));
    __m256 nt = _mm256_add_ps(_mm256_add_ps(tA, _mm256_mul_ps(tX, fx)), _mm256_mul_ps(tY, fy));
    _mm256_store_ps(ss + i, _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(ns, r), su), iw));
    _mm256_store_ps(tt + i, _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(nt, r), sv), ih));
  }
  s.sampleRow[st.map](s.tex[st.map], s.samp[st.map], ss, tt, n8, tex);
  const bool flat = p.cFlat[st.chan];
  __m256i col = _mm256_set1_epi32((s32)p.cFlatArgb[st.chan]);
  for (u32 i = 0; i < n; i += 8) {
    if (!flat)
      col = _mm256_setr_m128i(rasColor4(p, rowAt(p, px + (s32)i, py), st.chan),
                              rasColor4(p, rowAt(p, px + (s32)i + 4, py), st.chan));
    GdU8 t;
    const GdU8 c8 = (GdU8)col;
    memcpy(&t, tex + i, sizeof t);
    productChannels<GdU8, GdH8>(t, c8, s.tev.texOnly, s.tev.rasOnly);
    memcpy(out + i, &t, sizeof t);
  }
}

// The quad-pair shader (QuadPairShadeFn) of the product program: modulatePair8.
template <int WS, int WT, bool BILINEAR>
__attribute__((target("avx2"))) void shadeModulatePair8(const Gpu& g, const ShadePlanes& p, const s32* qx,
                                                        const s32* qy, u32* out) {
  _mm256_storeu_si256((__m256i*)out, modulatePair8<WS, WT, BILINEAR>(g, p, qx[0], qy[0], qx[1], qy[1]));
}

void shadeSpanModulate(const Gpu& g, const ShadePlanes& p, s32 px, s32 py, u32 n, u32* out) {
  const DrawState& s = g.ds;
  const TevStage& st = s.tev.st[0];
  if (g.wide && !s.coordProj[st.coord]) {
    shadeSpanModulate8(g, p, px, py, n, out);
    return;
  }
  alignas(16) f32 ss[kSpanMax], tt[kSpanMax];
  alignas(16) u32 tex[kSpanMax];
  const f4 iw = splatf(s.texInvW[st.map]), ih = splatf(s.texInvH[st.map]);
  const u32 n4 = (n + 3) & ~3u;
  for (u32 i = 0; i < n4; i += 4) {
    f4 u, v;
    quadCoord(s, p, rowAt(p, px + (s32)i, py), st.coord, u, v);
    u *= iw;
    v *= ih;
    memcpy(ss + i, &u, sizeof u);
    memcpy(tt + i, &v, sizeof v);
  }
  s.sampleRow[st.map](s.tex[st.map], s.samp[st.map], ss, tt, n4, tex);
  const bool flat = p.cFlat[st.chan];
  __m128i c = _mm_set1_epi32((s32)p.cFlatArgb[st.chan]);
  for (u32 i = 0; i < n; i += 4) {
    if (!flat) c = rasColor4(p, rowAt(p, px + (s32)i, py), st.chan);
    _mm_storeu_si128((__m128i*)(out + i), modulate4(_mm_load_si128((const __m128i*)(tex + i)), c, s.tev));
  }
}
#endif

#ifdef __SSE2__
// The stages' pair shader (DrawState::shadePair of programs other than texel x colour): two
// quads, lanes 0-3 quad 0 and 4-7 quad 1, each lane the operations shadeFast's lane does on its
// pixel (quadAt, quadCoord, quadRas, the samples at each quad's LOD, stageValue4, packColor), so
// the bits are shadeQuad's. Everything that varies by draw was decided by compileTev: the
// constant slots to set, the inputs as offsets, each stage's form of sampling (TevPairSample:
// the common filters inline, chosen by a switch per stage and pair; the map's quad sampler only
// for the rest).

// channel8x4 on eight lanes: the same bound-first maximum and minimum, then the truncation.
__attribute__((target("avx2"), always_inline)) inline __m256i channel8x8Clamped(__m256 v) {
  v = _mm256_add_ps(v, _mm256_set1_ps(0.5f));
  v = _mm256_min_ps(_mm256_set1_ps(255.0f), _mm256_max_ps(_mm256_setzero_ps(), v));
  return _mm256_cvttps_epi32(v);
}

// stageValue4 on eight lanes (|v| < 2^13 before the clamp, as there).
__attribute__((target("avx2"), always_inline)) inline __m256i stageValue8(const __m256i* R, u8 a, u8 b, u8 c, u8 d,
                                                                         const TevOp& op) {
  const __m256i m = _mm256_set1_epi32(255);
  const __m256i va = _mm256_and_si256(R[a], m), vb = _mm256_and_si256(R[b], m);
  __m256i vc = _mm256_and_si256(R[c], m);
  vc = _mm256_add_epi32(vc, _mm256_srli_epi32(vc, 7));
  // Each product below 2^16 with zero high halves: the 16-bit multiply is the 32-bit one.
  const __m256i lerp = _mm256_add_epi32(_mm256_mullo_epi16(va, _mm256_sub_epi32(_mm256_set1_epi32(256), vc)),
                                        _mm256_mullo_epi16(vb, vc));
  __m256i v = _mm256_slli_epi32(_mm256_add_epi32(R[d], _mm256_set1_epi32(op.bias)), 8);
  v = op.sub ? _mm256_sub_epi32(v, lerp) : _mm256_add_epi32(v, lerp);
  v = _mm256_sra_epi32(_mm256_sll_epi32(v, _mm_cvtsi32_si128(op.shl)), _mm_cvtsi32_si128(op.shr));
  v = _mm256_srai_epi32(_mm256_add_epi32(v, m), 8);
  return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_set1_epi32(op.lo)), _mm256_set1_epi32(op.hi));
}

// The stages on eight lanes from their samples (texel[i]: stage i's, read where it has a
// texture) and the rasterised colours (ras[ch][component]; channel 2 zero): the pixels'
// 0xAARRGGBB, each lane the operations of shadeFast's lane.
__attribute__((target("avx2"), always_inline)) inline __m256i stages8(const TevProgram& pr, const __m256i* texel,
                                                                     const __m256i (*ras)[4]) {
  // The output slots zero before the start values (the compilers cannot see that the last stage
  // writes them).
  __m256i R[TS_COUNT * 4];
  const TevStage& last = pr.st[pr.stages - 1];
  for (u32 c = 0; c < 3; ++c) R[off(last.op[0].dest, c)] = _mm256_setzero_si256();
  R[off(last.op[1].dest, 3)] = _mm256_setzero_si256();
  for (u32 k = 0; k < pr.constCount; ++k) R[pr.constOff[k]] = _mm256_set1_epi32(pr.constVal[k]);
  const __m256i low = _mm256_set1_epi32(255);
  u32 cdest = TS_PREV, adest = TS_PREV;
  for (u32 i = 0; i < pr.stages; ++i) {
    const TevStage& st = pr.st[i];
    __m256i t[4];
    if (st.texOn) {
      const __m256i x = texel[i];
      t[0] = _mm256_and_si256(_mm256_srli_epi32(x, 16), low);
      t[1] = _mm256_and_si256(_mm256_srli_epi32(x, 8), low);
      t[2] = _mm256_and_si256(x, low);
      t[3] = _mm256_srli_epi32(x, 24);
    } else {
      t[0] = t[1] = t[2] = t[3] = _mm256_setzero_si256();
    }
    for (u32 c = 0; c < 4; ++c) R[off(TS_TEX, c)] = t[st.texSwap[c]];
    if (st.rasRead)
      for (u32 c = 0; c < 4; ++c) R[off(TS_RAS, c)] = ras[st.chan][st.rasSwap[c]];
    if (st.konstRead)
      for (u32 c = 0; c < 4; ++c) R[off(TS_KONST, c)] = _mm256_set1_epi32(st.konst[c]);
    __m256i res[4];
    for (u32 c = 0; c < 3; ++c)
      res[c] = stageValue8(R, st.cin[0][c], st.cin[1][c], st.cin[2][c], st.cin[3][c], st.op[0]);
    res[3] = stageValue8(R, st.ain[0], st.ain[1], st.ain[2], st.ain[3], st.op[1]);
    cdest = st.op[0].dest;
    adest = st.op[1].dest;
    for (u32 c = 0; c < 3; ++c) R[off(cdest, c)] = res[c];
    R[off(adest, 3)] = res[3];
  }
  return packColor8(R[off(cdest, 0)], R[off(cdest, 1)], R[off(cdest, 2)], R[off(adest, 3)]);
}

__attribute__((target("avx2"))) void shadeStagesPair8(const Gpu& g, const ShadePlanes& p, const s32* qx, const s32* qy,
                                                      u32* out) {
  const DrawState& s = g.ds;
  const TevProgram& pr = s.tev;
  const __m256i qxy = _mm256_add_epi32(_mm256_setr_m128i(_mm_set1_epi32(qx[0] - p.x0), _mm_set1_epi32(qx[1] - p.x0)),
                                       _mm256_setr_epi32(0, 1, 0, 1, 0, 1, 0, 1));
  const __m256i qyy = _mm256_add_epi32(_mm256_setr_m128i(_mm_set1_epi32(qy[0] - p.y0), _mm_set1_epi32(qy[1] - p.y0)),
                                       _mm256_setr_epi32(0, 0, 1, 1, 0, 0, 1, 1));
  const __m256 fx = _mm256_cvtepi32_ps(qxy), fy = _mm256_cvtepi32_ps(qyy), one = _mm256_set1_ps(1.0f);
  __m256 r = one;
  if (p.perspective) {
    const __m256 w = plane8s(p.wA, p.wX, p.wY, fx, fy);
    r = _mm256_andnot_ps(_mm256_cmp_ps(w, _mm256_setzero_ps(), _CMP_EQ_OQ), _mm256_div_ps(one, w));
  }
  // Texel coordinates of every coordinate read.
  __m256 uu[8], vv[8];
  for (u32 m = pr.coords, c = 0; m; m >>= 1, ++c) {
    if (!(m & 1)) continue;
    const __m256 ns = plane8s(p.tA[c][0], p.tX[c][0], p.tY[c][0], fx, fy);
    const __m256 nt = plane8s(p.tA[c][1], p.tX[c][1], p.tY[c][1], fx, fy);
    __m256 k = r;
    if (s.coordProj[c]) {
      const __m256 nq = plane8s(p.tA[c][2], p.tX[c][2], p.tY[c][2], fx, fy);
      k = _mm256_andnot_ps(_mm256_cmp_ps(nq, _mm256_setzero_ps(), _CMP_EQ_OQ), _mm256_div_ps(one, nq));
    }
    uu[c] = _mm256_mul_ps(_mm256_mul_ps(ns, k), _mm256_set1_ps(s.coordScale[c][0]));
    vv[c] = _mm256_mul_ps(_mm256_mul_ps(nt, k), _mm256_set1_ps(s.coordScale[c][1]));
  }
  // Rasterised colours of the channels read (channel 2: zero).
  __m256i ras[3][4];
  for (u32 i = 0; i < 4; ++i) ras[2][i] = _mm256_setzero_si256();
  for (u32 ch = 0; ch < 2; ++ch) {
    if (!(pr.chans & (1u << ch))) continue;
    for (u32 i = 0; i < 4; ++i)
      ras[ch][i] = p.cFlat[ch] ? _mm256_set1_epi32(p.cFlatV[ch][i])
                               : channel8x8Clamped(_mm256_mul_ps(plane8s(p.cA[ch][i], p.cX[ch][i], p.cY[ch][i], fx, fy), r));
  }
  // Samples.
  __m256i texel[16];
  for (u32 i = 0; i < pr.stages; ++i) {
    const TevStage& st = pr.st[i];
    if (!st.texOn) continue;
    if (st.sameSample >= 0) {
      texel[i] = texel[st.sameSample];
      continue;
    }
    const u32 m = st.map, c = st.coord;
    const Texture& tex = s.tex[m];
    const Sampler& sp = s.samp[m];
    const __m256 ns = _mm256_mul_ps(uu[c], _mm256_set1_ps(s.texInvW[m]));
    const __m256 nt = _mm256_mul_ps(vv[c], _mm256_set1_ps(s.texInvH[m]));
    alignas(16) f32 lod[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (st.readsLod) {
      const __m256 uv = _mm256_unpacklo_ps(uu[c], vv[c]), uv2 = _mm256_unpackhi_ps(uu[c], vv[c]);
      __m256 d;
      if (sp.edgeLod)
        d = _mm256_sub_ps(_mm256_shuffle_ps(uv, uv2, _MM_SHUFFLE(1, 0, 3, 2)), _mm256_shuffle_ps(uv, uv, _MM_SHUFFLE(1, 0, 1, 0)));
      else
        d = _mm256_sub_ps(_mm256_shuffle_ps(uv2, uv2, _MM_SHUFFLE(1, 0, 3, 2)), _mm256_shuffle_ps(uv, uv, _MM_SHUFFLE(3, 2, 1, 0)));
      quadLodPair(sp.edgeLod, _mm256_mul_ps(d, d), lod);
    }
    switch (st.pairKind) {
      case TP_TRILINEAR + 0: texel[i] = trilinearPair8<W_CLAMP, W_CLAMP>(tex, sp, ns, nt, lod[0], lod[1]); break;
      case TP_TRILINEAR + 1: texel[i] = trilinearPair8<W_CLAMP, W_POW2>(tex, sp, ns, nt, lod[0], lod[1]); break;
      case TP_TRILINEAR + 2: texel[i] = trilinearPair8<W_POW2, W_CLAMP>(tex, sp, ns, nt, lod[0], lod[1]); break;
      case TP_TRILINEAR + 3: texel[i] = trilinearPair8<W_POW2, W_POW2>(tex, sp, ns, nt, lod[0], lod[1]); break;
      case TP_BILINEAR + 0: texel[i] = bilinearPair8<W_CLAMP, W_CLAMP>(tex, ns, nt); break;
      case TP_BILINEAR + 1: texel[i] = bilinearPair8<W_CLAMP, W_POW2>(tex, ns, nt); break;
      case TP_BILINEAR + 2: texel[i] = bilinearPair8<W_POW2, W_CLAMP>(tex, ns, nt); break;
      case TP_BILINEAR + 3: texel[i] = bilinearPair8<W_POW2, W_POW2>(tex, ns, nt); break;
      default: {
        const u4 a = (u4)s.sampleQuad[m](tex, sp, (GdF4)_mm256_castps256_ps128(ns), (GdF4)_mm256_castps256_ps128(nt), lod[0]);
        const u4 b = (u4)s.sampleQuad[m](tex, sp, (GdF4)_mm256_extractf128_ps(ns, 1), (GdF4)_mm256_extractf128_ps(nt, 1), lod[1]);
        texel[i] = _mm256_setr_m128i((__m128i)a, (__m128i)b);
        break;
      }
    }
  }
  _mm256_storeu_si256((__m256i*)out, stages8(pr, texel, ras));
}
#endif

#ifdef __SSE2__
// The x offsets from the planes' origin of the eight pixels from px, and 1/w at them (1 for
// linear planes; 0 where w is 0), as rowAt gives them.
__attribute__((target("avx2"), always_inline)) inline __m256 spanColumn8(const ShadePlanes& p, s32 px, __m256i step) {
  return _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(px - p.x0), step));
}
__attribute__((target("avx2"), always_inline)) inline __m256 recipW8(const ShadePlanes& p, __m256 fx, __m256 fy) {
  const __m256 one = _mm256_set1_ps(1.0f);
  if (!p.perspective) return one;
  const __m256 w = plane8s(p.wA, p.wX, p.wY, fx, fy);
  return _mm256_andnot_ps(_mm256_cmp_ps(w, _mm256_setzero_ps(), _CMP_EQ_OQ), _mm256_div_ps(one, w));
}

// shadeSpan for any other lodFree program (AVX2): per stage with a sample of its own, the span's
// coordinates (quadCoord's operations on rowAt's pixels, then the map's 1/size) and one call of
// the map's row sampler; then eight pixels at a time, the rasterised colours and stages8. The
// row sampler gives each point the quad sampler's bits at LOD 0, which is every LOD of a lodFree
// program, so the pixels are shadeFast's.
__attribute__((target("avx2"))) void shadeSpanStages8(const Gpu& g, const ShadePlanes& p, s32 px, s32 py, u32 n,
                                                      u32* out) {
  const DrawState& s = g.ds;
  const TevProgram& pr = s.tev;
  const u32 n8 = (n + 7) & ~7u;
  alignas(32) u32 tex[16][kSpanMax];
  alignas(32) f32 ss[kSpanMax], tt[kSpanMax];
  const __m256 fy = _mm256_set1_ps((f32)(py - p.y0)), one = _mm256_set1_ps(1.0f);
  const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (u32 k = 0; k < pr.stages; ++k) {
    const TevStage& st = pr.st[k];
    if (!st.texOn || st.sameSample >= 0) continue;
    const u32 c = st.coord, m = st.map;
    const __m256 su = _mm256_set1_ps(s.coordScale[c][0]), sv = _mm256_set1_ps(s.coordScale[c][1]);
    const __m256 iw = _mm256_set1_ps(s.texInvW[m]), ih = _mm256_set1_ps(s.texInvH[m]);
    for (u32 i = 0; i < n8; i += 8) {
      const __m256 fx = spanColumn8(p, px + (s32)i, step);
      __m256 q;
      if (s.coordProj[c]) {
        const __m256 nq = plane8s(p.tA[c][2], p.tX[c][2], p.tY[c][2], fx, fy);
        q = _mm256_andnot_ps(_mm256_cmp_ps(nq, _mm256_setzero_ps(), _CMP_EQ_OQ), _mm256_div_ps(one, nq));
      } else {
        q = recipW8(p, fx, fy);
      }
      const __m256 ns = plane8s(p.tA[c][0], p.tX[c][0], p.tY[c][0], fx, fy);
      const __m256 nt = plane8s(p.tA[c][1], p.tX[c][1], p.tY[c][1], fx, fy);
      _mm256_store_ps(ss + i, _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(ns, q), su), iw));
      _mm256_store_ps(tt + i, _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(nt, q), sv), ih));
    }
    s.sampleRow[m](s.tex[m], s.samp[m], ss, tt, n8, tex[k]);
  }
  __m256i ras[3][4];
  for (u32 c = 0; c < 4; ++c) ras[2][c] = _mm256_setzero_si256();
  for (u32 ch = 0; ch < 2; ++ch)
    if ((pr.chans & (1u << ch)) && p.cFlat[ch])
      for (u32 c = 0; c < 4; ++c) ras[ch][c] = _mm256_set1_epi32(p.cFlatV[ch][c]);
  const bool rasVaries = (pr.chans & 1 && !p.cFlat[0]) || (pr.chans & 2 && !p.cFlat[1]);
  __m256i texel[16];
  for (u32 i = 0; i < n; i += 8) {
    if (rasVaries) {
      const __m256 fx = spanColumn8(p, px + (s32)i, step), r = recipW8(p, fx, fy);
      for (u32 ch = 0; ch < 2; ++ch) {
        if (!(pr.chans & (1u << ch)) || p.cFlat[ch]) continue;
        for (u32 c = 0; c < 4; ++c)
          ras[ch][c] = channel8x8Clamped(_mm256_mul_ps(plane8s(p.cA[ch][c], p.cX[ch][c], p.cY[ch][c], fx, fy), r));
      }
    }
    for (u32 k = 0; k < pr.stages; ++k) {
      const TevStage& st = pr.st[k];
      if (st.texOn) texel[k] = _mm256_load_si256((const __m256i*)(tex[st.sameSample >= 0 ? st.sameSample : k] + i));
    }
    _mm256_storeu_si256((__m256i*)(out + i), stages8(pr, texel, ras));
  }
}
#endif

// The fast path's shading of four pixels (a quad, or a row when the program is lodFree).
void shadeFast(const Gpu& g, const ShadePlanes& p, const QuadAt& q, u32 out[4]) {
  const DrawState& s = g.ds;
  const TevProgram& pr = s.tev;
#ifdef __SSE2__
  if (pr.modulate) {
    shadeModulate(g, p, q, out);
    return;
  }
#endif
  f4 u[8], v[8];
  for (u32 m = pr.coords, c = 0; m; m >>= 1, ++c)
    if (m & 1) quadCoord(s, p, q, c, u[c], v[c]);
  i4 ras[3][4] = {};
  for (u32 ch = 0; ch < 2; ++ch)
    if (pr.chans & (1u << ch)) quadRas(p, q, ch, ras[ch]);
  u4 texel[16];
  for (u32 i = 0; i < pr.stages; ++i) {
    const TevStage& st = pr.st[i];
    if (!st.texOn) continue;
    texel[i] = st.sameSample >= 0 ? texel[st.sameSample] : quadSample(s, st, u[st.coord], v[st.coord]);
  }
  // Only the slots some input reads are set (the output registers are written by the last stage).
  i4 R[TS_COUNT * 4];
  for (u32 k = 0; k < 16; ++k) R[k] = splat(0);  // as in shadeStagesPair8
  for (u32 k = 0; k < pr.constCount; ++k) R[pr.constOff[k]] = splat(pr.constVal[k]);
  u32 cdest = TS_PREV, adest = TS_PREV;
  for (u32 i = 0; i < pr.stages; ++i) {
    const TevStage& st = pr.st[i];
    i4 t[4] = {};
    if (st.texOn) {
      u4 x = texel[i];
      t[0] = (i4)((x >> 16) & 255u); t[1] = (i4)((x >> 8) & 255u); t[2] = (i4)(x & 255u); t[3] = (i4)(x >> 24);
    }
    const i4* rc = ras[st.chan];
    for (u32 c = 0; c < 4; ++c) {
      R[off(TS_TEX, c)] = t[st.texSwap[c]];
      R[off(TS_RAS, c)] = rc[st.rasSwap[c]];
    }
    if (st.konstRead)
      for (u32 c = 0; c < 4; ++c) R[off(TS_KONST, c)] = splat(st.konst[c]);
    i4 res[4];
    for (u32 c = 0; c < 3; ++c)
      res[c] = stageValue4(R, st.cin[0][c], st.cin[1][c], st.cin[2][c], st.cin[3][c], st.op[0]);
    res[3] = stageValue4(R, st.ain[0], st.ain[1], st.ain[2], st.ain[3], st.op[1]);
    cdest = st.op[0].dest;
    adest = st.op[1].dest;
    for (u32 c = 0; c < 3; ++c) R[off(cdest, c)] = res[c];
    R[off(adest, 3)] = res[3];
  }
  u4 px = packColor(R[off(cdest, 0)], R[off(cdest, 1)], R[off(cdest, 2)], R[off(adest, 3)]);
  memcpy(out, &px, sizeof px);
}

}  // namespace

void shadeSpan(const Gpu& g, const ShadePlanes& p, s32 px, s32 py, u32 n, u32* out) {
  // Callers: the rectangle walk of the fast path, for lodFree programs only.
#ifdef __SSE2__
  if (g.ds.tev.modulate) {
    shadeSpanModulate(g, p, px, py, n, out);
    return;
  }
  if (g.wide) {
    shadeSpanStages8(g, p, px, py, n, out);
    return;
  }
#endif
  for (u32 i = 0; i < n; i += 4) shadeFast(g, p, rowAt(p, px + (s32)i, py), out + i);
}

void shadeQuad(Gpu& g, const ShadePlanes& p, s32 qx, s32 qy, u32 mask, u32 out[4]) {
  if (!g.reference) {
    shadeFast(g, p, quadAt(p, qx, qy), out);
    return;
  }
  const DrawState& s = g.ds;
  const TevProgram& pr = s.tev;
  f32 fx[4], fy[4], r[4];
  for (u32 k = 0; k < 4; ++k) {
    fx[k] = (f32)(qx + (s32)(k & 1) - p.x0);
    fy[k] = (f32)(qy + (s32)(k >> 1) - p.y0);
    r[k] = 1.0f;
    if (p.perspective) {
      f32 w = p.wA + p.wX * fx[k] + p.wY * fy[k];
      r[k] = w != 0.0f ? 1.0f / w : 0.0f;
    }
  }
  // Texture coordinates of all four pixels in level-0 texels of their scale.
  f32 u[8][4], v[8][4];
  for (u32 m = pr.coords, c = 0; m; m >>= 1, ++c) {
    if (!(m & 1)) continue;
    for (u32 k = 0; k < 4; ++k) {
      f32 ns = p.tA[c][0] + p.tX[c][0] * fx[k] + p.tY[c][0] * fy[k];
      f32 nt = p.tA[c][1] + p.tX[c][1] * fx[k] + p.tY[c][1] * fy[k];
      f32 ss, tt;
      if (s.coordProj[c]) {
        f32 nq = p.tA[c][2] + p.tX[c][2] * fx[k] + p.tY[c][2] * fy[k];
        f32 iq = nq != 0.0f ? 1.0f / nq : 0.0f;
        ss = ns * iq;
        tt = nt * iq;
      } else {
        ss = ns * r[k];
        tt = nt * r[k];
      }
      u[c][k] = ss * s.coordScale[c][0];
      v[c][k] = tt * s.coordScale[c][1];
    }
  }
  // Rasterised colours of the covered pixels; channel 2 reads zero.
  s32 ras[3][4][4] = {};
  for (u32 ch = 0; ch < 2; ++ch) {
    if (!(pr.chans & (1u << ch))) continue;
    for (u32 k = 0; k < 4; ++k) {
      if (!(mask & (1u << k))) continue;
      for (u32 i = 0; i < 4; ++i)
        ras[ch][k][i] = channel8((p.cA[ch][i] + p.cX[ch][i] * fx[k] + p.cY[ch][i] * fy[k]) * r[k]);
    }
  }
  // Samples: one LOD per stage for the quad.
  u32 texel[16][4] = {};
  for (u32 i = 0; i < pr.stages; ++i) {
    const TevStage& st = pr.st[i];
    if (!st.texOn) continue;
    const Sampler& sp = s.samp[st.map];
    const f32* uc = u[st.coord];
    const f32* vc = v[st.coord];
    f32 lod = quadLod(sp.edgeLod, uc, vc);
    for (u32 k = 0; k < 4; ++k)
      if (mask & (1u << k))
        texel[i][k] = sampleTexture(s.tex[st.map], sp, uc[k] * s.texInvW[st.map], vc[k] * s.texInvH[st.map], lod);
  }
  // The plain stages, per covered pixel.
  for (u32 k = 0; k < 4; ++k) {
    if (!(mask & (1u << k))) continue;
    const s32 rk[3][4] = {{ras[0][k][0], ras[0][k][1], ras[0][k][2], ras[0][k][3]},
                          {ras[1][k][0], ras[1][k][1], ras[1][k][2], ras[1][k][3]},
                          {0, 0, 0, 0}};
    out[k] = plainStages(g, texel, k, rk);
  }
}

}  // namespace gd
