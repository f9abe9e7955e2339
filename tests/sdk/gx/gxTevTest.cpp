// Stage programs through the GX calls, checked against their equations: the movie player's
// four-stage YUV to RGB conversion on 8-bit intensity planes, and the interpolate-then-modulate
// pair of the graphics layer's texture environment.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <vector>

#include "gxTestUtil.h"
#include "sdk/gd/gpu.h"

namespace {

// An I8 image of w x h (multiples of 8 and 4) in its 8 x 4 tiles.
u8* i8Tiles(const std::vector<u8>& plane, u32 w, u32 h) {
  u8* img = (u8*)gxTestAlloc(w * h);
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x) img[((y / 4) * (w / 8) + x / 8) * 32 + (y % 4) * 8 + x % 8] = plane[y * w + x];
  return img;
}

void loadI8(const std::vector<u8>& plane, u32 w, u32 h, GXTexMapID map) {
  GXTexObj t;
  GXInitTexObj(&t, i8Tiles(plane, w, h), (u16)w, (u16)h, GX_TF_I8, GX_CLAMP, GX_CLAMP, GX_FALSE);
  GXInitTexObjLOD(&t, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXLoadTexObj(&t, map);
}

// Vertex format 7: position s16 x y z, texture coordinate u16 s t; no colour channels; both
// coordinates the vertex's coordinate 0 through the identity.
void movieState(u32 w, u32 h) {
  MesaScene o = gxTestOrtho();
  gxTestState(o);
  GXSetZMode(GX_TRUE, GX_ALWAYS, GX_FALSE);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT7, GX_VA_POS, GX_POS_XYZ, GX_S16, 0);
  GXSetVtxAttrFmt(GX_VTXFMT7, GX_VA_TEX0, GX_TEX_ST, GX_U16, 0);
  GXSetNumChans(0);
  GXSetNumTexGens(2);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  GXSetTexCoordGen(GX_TEXCOORD1, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  GXInvalidateTexAll();
  (void)w;
  (void)h;
}

void quad7(s16 x, s16 y, s16 w, s16 h) {
  GXBegin(GX_QUADS, GX_VTXFMT7, 4);
  GXPosition3s16(x, y, 0); GXTexCoord2u16(0, 0);
  GXPosition3s16((s16)(x + w), y, 0); GXTexCoord2u16(1, 0);
  GXPosition3s16((s16)(x + w), (s16)(y + h), 0); GXTexCoord2u16(1, 1);
  GXPosition3s16(x, (s16)(y + h), 0); GXTexCoord2u16(0, 1);
  GXEnd();
}

void restore() {
  GXSetNumTexGens(0);
  GXSetNumChans(1);
  GXSetNumTevStages(1);
  for (int st = 0; st < 4; ++st) {
    GXSetTevOrder((GXTevStageID)st, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevOp((GXTevStageID)st, GX_PASSCLR);
    GXSetTevKColorSel((GXTevStageID)st, GX_TEV_KCSEL_1);
    GXSetTevKAlphaSel((GXTevStageID)st, GX_TEV_KASEL_1);
  }
  GXSetTevColorS10(GX_TEVREG0, GXColorS10{0, 0, 0, 0});
  GXSetTevColor(GX_TEVREG1, GXColor{0, 0, 0, 0});
  GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
}

// One stage's colour and alpha inputs and operations (no bias).
struct Calc {
  GXTevColorArg a, b, c, d;
  GXTevAlphaArg aa, ab, ac, ad;
  GXTevOp cop, aop;
  GXTevScale scale;
  GXBool clamp;
  GXTevRegID out;
};
void setStage(GXTevStageID st, const Calc& k) {
  GXSetTevColorIn(st, k.a, k.b, k.c, k.d);
  GXSetTevColorOp(st, k.cop, GX_TB_ZERO, k.scale, k.clamp, k.out);
  GXSetTevAlphaIn(st, k.aa, k.ab, k.ac, k.ad);
  GXSetTevAlphaOp(st, k.aop, GX_TB_ZERO, GX_CS_SCALE_1, k.clamp, k.out);
}

// The movie player's four stages: Y on map 0 and coordinate 0, U and V (half size) on maps 1, 2
// and coordinate 1.
void yuvProgram() {
  GXSetNumTevStages(4);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD1, GX_TEXMAP1, GX_COLOR_NULL);
  GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD1, GX_TEXMAP2, GX_COLOR_NULL);
  GXSetTevOrder(GX_TEVSTAGE2, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
  GXSetTevOrder(GX_TEVSTAGE3, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
  for (int st = 0; st < 4; ++st) GXSetTevSwapMode((GXTevStageID)st, GX_TEV_SWAP0, GX_TEV_SWAP0);
  // Stage 0: colour C0 + K0 * U, alpha A0 - K0a * U (no clamping: the values are signed).
  // Stage 1: colour 2 (previous + K1 * V), alpha previous - K1a * V. Stage 2: previous + Y,
  // clamped. Stage 3: K2 picks the previous colour (red, blue) or the previous alpha (green).
  setStage(GX_TEVSTAGE0, {GX_CC_ZERO, GX_CC_KONST, GX_CC_TEXC, GX_CC_C0, GX_CA_ZERO, GX_CA_KONST, GX_CA_TEXA, GX_CA_A0,
                          GX_TEV_ADD, GX_TEV_SUB, GX_CS_SCALE_1, GX_FALSE, GX_TEVPREV});
  setStage(GX_TEVSTAGE1, {GX_CC_ZERO, GX_CC_KONST, GX_CC_TEXC, GX_CC_CPREV, GX_CA_ZERO, GX_CA_KONST, GX_CA_TEXA,
                          GX_CA_APREV, GX_TEV_ADD, GX_TEV_SUB, GX_CS_SCALE_2, GX_FALSE, GX_TEVPREV});
  setStage(GX_TEVSTAGE2, {GX_CC_TEXC, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV, GX_CA_TEXA, GX_CA_ZERO, GX_CA_ZERO,
                          GX_CA_APREV, GX_TEV_ADD, GX_TEV_ADD, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV});
  setStage(GX_TEVSTAGE3, {GX_CC_APREV, GX_CC_CPREV, GX_CC_KONST, GX_CC_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO,
                          GX_CA_ZERO, GX_TEV_ADD, GX_TEV_ADD, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV});
  GXSetTevKColorSel(GX_TEVSTAGE0, GX_TEV_KCSEL_K0);
  GXSetTevKAlphaSel(GX_TEVSTAGE0, GX_TEV_KASEL_K0_A);
  GXSetTevKColorSel(GX_TEVSTAGE1, GX_TEV_KCSEL_K1);
  GXSetTevKAlphaSel(GX_TEVSTAGE1, GX_TEV_KASEL_K1_A);
  GXSetTevKColorSel(GX_TEVSTAGE3, GX_TEV_KCSEL_K2);
  GXSetTevColorS10(GX_TEVREG0, GXColorS10{-90, 0, -114, 135});
  GXSetTevKColor(GX_KCOLOR0, GXColor{0, 0, 226, 88});
  GXSetTevKColor(GX_KCOLOR1, GXColor{179, 0, 0, 182});
  GXSetTevKColor(GX_KCOLOR2, GXColor{255, 0, 255, 128});
}

int clamp255(double v) { return v < 0 ? 0 : (v > 255 ? 255 : (int)lround(v)); }

TEST(GxTev, FourStageYuvProgramGivesTheJfifEquations) {
  gxTestStart();
  gxTestClear(GXColor{0, 0, 0, 255}, 0xFFFFFF);
  const u32 W = 64, H = 32;
  std::vector<u8> Y(W * H), U(W * H / 4), V(W * H / 4);
  srand(12);
  for (auto& v : Y) v = (u8)rand();
  for (auto& v : U) v = (u8)rand();
  for (auto& v : V) v = (u8)rand();
  // The extremes too.
  Y[0] = 0; U[0] = 0; V[0] = 0;
  Y[2] = 255; U[1] = 255; V[1] = 255;
  Y[4] = 255; U[2] = 0; V[2] = 255;
  movieState(W, H);
  loadI8(Y, W, H, GX_TEXMAP0);
  loadI8(U, W / 2, H / 2, GX_TEXMAP1);
  loadI8(V, W / 2, H / 2, GX_TEXMAP2);

  yuvProgram();
  quad7(0, 0, (s16)W, (s16)H);
  GXDrawDone();

  int worst = 0;
  for (u32 y = 0; y < H; ++y)
    for (u32 x = 0; x < W; ++x) {
      double yy = Y[y * W + x], cb = U[(y / 2) * (W / 2) + x / 2] - 128.0, cr = V[(y / 2) * (W / 2) + x / 2] - 128.0;
      int want[3] = {clamp255(yy + 1.402 * cr), clamp255(yy - 0.344 * cb - 0.714 * cr), clamp255(yy + 1.772 * cb)};
      u32 c;
      GXPeekARGB((u16)x, (u16)y, &c);
      int got[3] = {(int)((c >> 16) & 255), (int)((c >> 8) & 255), (int)(c & 255)};
      for (int k = 0; k < 3; ++k) {
        int d = abs(got[k] - want[k]);
        worst = d > worst ? d : worst;
        EXPECT_LE(d, 2) << "pixel (" << x << ", " << y << ") channel " << k << " (Y " << yy << ", Cb " << cb << ", Cr " << cr
                        << "): expected " << want[k] << ", got " << got[k];
      }
    }
  EXPECT_LE(worst, 2);
  u32 outside;
  GXPeekARGB((u16)W, 0, &outside);
  EXPECT_EQ(outside & 0xFFFFFF, 0u) << "expected nothing drawn beside the quad";
  restore();
}

// The same program on the fast path (with and without AVX2) and the reference path gives the
// same pixels bit for bit, over rectangles that read the planes one texel to a pixel, magnified
// (the half-size planes' texels repeat along a row), minified (texels skipped) and off the
// origin with widths that leave part of a group of eight.
TEST(GxTev, FourStageYuvProgramFastAndReferencePathsAgree) {
  const u32 W = 64, H = 32;
  std::vector<u8> Y(W * H), U(W * H / 4), V(W * H / 4);
  srand(5);
  for (auto& v : Y) v = (u8)rand();
  for (auto& v : U) v = (u8)rand();
  for (auto& v : V) v = (u8)rand();
  struct Rect {
    s16 x, y, w, h;
  };
  const Rect rects[] = {{0, 0, 64, 32}, {9, 2, 128, 64}, {3, 5, 61, 27}, {200, 100, 40, 20}, {301, 7, 257, 131}};
  gxTestStart();
  GdGpu* g = hostGxGpu();
  std::vector<u32> want;
  for (int mode = 0; mode < 3; ++mode) {  // reference, fast with AVX2 (where the CPU has it), fast SSE2
    gxTestStart();
    gdSetReferencePaths(g, mode == 0 ? TRUE : FALSE);
    gdSetWideVectors(g, mode == 1 ? TRUE : FALSE);
    gxTestClear(GXColor{0, 0, 0, 255}, 0xFFFFFF);
    movieState(W, H);
    loadI8(Y, W, H, GX_TEXMAP0);
    loadI8(U, W / 2, H / 2, GX_TEXMAP1);
    loadI8(V, W / 2, H / 2, GX_TEXMAP2);
    yuvProgram();
    for (const Rect& r : rects) quad7(r.x, r.y, r.w, r.h);
    GXDrawDone();
    std::vector<u32> got;
    for (u32 y = 0; y < 240; ++y)
      for (u32 x = 0; x < 640; ++x) {
        u32 c;
        GXPeekARGB((u16)x, (u16)y, &c);
        got.push_back(c);
      }
    if (mode == 0) {
      want = got;
      continue;
    }
    u32 diffs = 0, drawn = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      diffs += got[i] != want[i];
      drawn += (want[i] & 0xFFFFFF) != 0;
    }
    EXPECT_EQ(diffs, 0u) << "mode " << mode << ": expected the reference path's pixels";
    EXPECT_GT(drawn, 40000u) << "expected the rectangles drawn";
    restore();
  }
#ifdef KALVO_REFERENCE_PATHS  // the build's default path for the tests after this one
  gdSetReferencePaths(g, TRUE);
#else
  gdSetReferencePaths(g, FALSE);
#endif
  gdSetWideVectors(g, TRUE);
}

// (C0 x C2 + C1 x (1 - C2)) x C3 in two stages, the first into REG1; the previous alpha ends 0.
TEST(GxTev, InterpolateThenModulatePair) {
  gxTestStart();
  gxTestClear(GXColor{0, 0, 0, 255}, 0xFFFFFF);
  GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
  movieState(8, 4);
  GXSetNumChans(1);
  GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
  GXSetChanMatColor(GX_COLOR0A0, GXColor{40, 200, 100, 255});
  std::vector<u8> flat(8 * 4, 180);
  loadI8(flat, 8, 4, GX_TEXMAP0);
  GXSetNumTevStages(2);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  GXSetTevKColor(GX_KCOLOR0, GXColor{64, 128, 192, 0});
  GXSetTevKColor(GX_KCOLOR1, GXColor{255, 128, 64, 0});
  GXSetTevKColorSel(GX_TEVSTAGE0, GX_TEV_KCSEL_K0);
  GXSetTevKColorSel(GX_TEVSTAGE1, GX_TEV_KCSEL_K1);
  setStage(GX_TEVSTAGE0, {GX_CC_RASC, GX_CC_TEXC, GX_CC_KONST, GX_CC_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA,
                          GX_TEV_ADD, GX_TEV_ADD, GX_CS_SCALE_1, GX_TRUE, GX_TEVREG1});
  setStage(GX_TEVSTAGE1, {GX_CC_ZERO, GX_CC_KONST, GX_CC_C1, GX_CC_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO,
                          GX_TEV_ADD, GX_TEV_ADD, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV});
  quad7(10, 10, 40, 30);
  GXDrawDone();
  const double c0 = 180, c1[3] = {40, 200, 100}, c2[3] = {64, 128, 192}, c3[3] = {255, 128, 64};
  u32 c;
  GXPeekARGB(20, 20, &c);
  for (int k = 0; k < 3; ++k) {
    double want = (c0 * c2[k] + c1[k] * (255 - c2[k])) / 255 * c3[k] / 255;
    int got = (int)((c >> (16 - 8 * k)) & 255);
    EXPECT_LE(fabs(got - want), 4.0) << "channel " << k << ": expected " << want << ", got " << got;
  }
  EXPECT_EQ(c >> 24, 0u) << "expected the previous alpha 0 after the pair";
  restore();
}

}  // namespace

namespace {

// Two stages read coordinate 0 from maps of different widths: the coordinate is scaled by the
// map of the first stage that reads it (64 texels), so the 16-texel map repeats four times
// across the quad instead of stretching once.
TEST(GxTev, AStageReadingAnotherStagesCoordinateSamplesWithItsScale) {
  gxTestStart();
  gxTestClear(GXColor{0, 0, 0, 255}, 0xFFFFFF);
  movieState(64, 4);
  GXSetNumTexGens(1);
  std::vector<u8> wide(64 * 4), narrow(16 * 4);
  for (u32 i = 0; i < wide.size(); ++i) wide[i] = (u8)(i % 64);
  for (u32 i = 0; i < narrow.size(); ++i) narrow[i] = (u8)((i % 16) * 16);
  GXTexObj a, b;
  GXInitTexObj(&a, i8Tiles(wide, 64, 4), 64, 4, GX_TF_I8, GX_CLAMP, GX_CLAMP, GX_FALSE);
  GXInitTexObjLOD(&a, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXInitTexObj(&b, i8Tiles(narrow, 16, 4), 16, 4, GX_TF_I8, GX_REPEAT, GX_CLAMP, GX_FALSE);
  GXInitTexObjLOD(&b, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXLoadTexObj(&a, GX_TEXMAP0);
  GXLoadTexObj(&b, GX_TEXMAP1);
  GXSetNumTevStages(2);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
  GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD0, GX_TEXMAP1, GX_COLOR_NULL);
  GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
  GXSetTevOp(GX_TEVSTAGE1, GX_REPLACE);
  quad7(0, 0, 64, 4);
  GXDrawDone();
  for (u32 x = 0; x < 64; x += 5) {
    u32 c;
    GXPeekARGB((u16)x, 1, &c);
    EXPECT_EQ(c & 255, (x % 16) * 16) << "pixel " << x << ": expected the narrow map repeated at the wide map's scale";
  }
  restore();
}

}  // namespace

namespace {

// The stages' alpha reaches the pixel engine: a texel alpha below the alpha test's reference
// leaves the pixel as it was.
TEST(GxTev, TexelAlphaReachesTheAlphaTest) {
  gxTestStart();
  gxTestClear(GXColor{0, 0, 255, 255}, 0xFFFFFF);
  movieState(8, 4);
  GXSetNumTexGens(1);
  std::vector<u8> stripes(8 * 4);
  for (u32 i = 0; i < stripes.size(); ++i) stripes[i] = (i % 8) & 1 ? 200 : 40;
  loadI8(stripes, 8, 4, GX_TEXMAP0);
  GXSetNumTevStages(1);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
  GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
  GXSetZCompLoc(GX_FALSE);
  GXSetAlphaCompare(GX_GREATER, 128, GX_AOP_AND, GX_ALWAYS, 0);
  quad7(0, 0, 64, 32);
  GXDrawDone();
  for (u32 x = 4; x < 64; x += 8) {
    u32 c;
    GXPeekARGB((u16)x, 10, &c);
    bool bright = (x / 8) & 1;
    EXPECT_EQ(c & 0xFFFFFF, bright ? 0xC8C8C8u : 0x0000FFu) << "pixel " << x;
  }
  GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
  GXSetZCompLoc(GX_TRUE);
  restore();
}

}  // namespace
