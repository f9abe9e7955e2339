// The pixel engine through the GX calls: alpha test, early and late depth, fog, logic ops and
// subtract, masks, constant alpha, dither and the EFB formats, read back with the peeks.
#include <gtest/gtest.h>
#include <math.h>

#include "gxTestUtil.h"
#include "sdk/gd/gpu.h"

namespace {

// A pixel-space rectangle [x0, x1) x [y0, y1) of one colour (bytes R G B A) at GX depth z.
void rect(f32 x0, f32 y0, f32 x1, f32 y1, f32 z, u32 rgba) {
  MesaVertex v[4];
  const f32 xy[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  for (int i = 0; i < 4; ++i) {
    v[i] = {{xy[i][0], xy[i][1], z}, {(u8)(rgba >> 24), (u8)(rgba >> 16), (u8)(rgba >> 8), (u8)rgba}};
  }
  gxTestDraw(0x80, v, 4);
}

// Peeks come back as ARGB while rect() takes RGBA: 0x00FF00FF drawn reads as 0xFF00FF00.
u32 peek(u16 x, u16 y) {
  u32 c;
  GXPeekARGB(x, y, &c);
  return c;
}
u32 peekZ(u16 x, u16 y) {
  u32 z;
  GXPeekZ(x, y, &z);
  return z;
}

// The pixel engine's stages off: early depth, no alpha test, blend, fog, dither or constant alpha.
void stagesOff() {
  // Depth mode, pixel format and the colour and alpha update masks are not touched here, so a test
  // that changes them has to see to them separately.
  GXSetZCompLoc(GX_TRUE);
  GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
  GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
  GXSetFog(GX_FOG_NONE, 0, 1, 0, 1, GXColor{0, 0, 0, 0});
  GXSetDither(GX_FALSE);
  GXSetDstAlpha(GX_FALSE, 0);
}

// Ortho camera, depth test always with update, the pixel engine's stages off.
void start() {
  gxTestStart();
  gxTestState(gxTestOrtho());
  // Has to follow gxTestState, which applies the scene's own depth function.
  GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
  stagesOff();
  gxTestClear(GXColor{0, 0, 0, 255}, 0xFFFFFF);
}

// Puts the pixel engine's stages back as start() sets them when a test ends, so the tests of
// other files that run after it in the same process draw with them off.
struct StagesOffAfterwards {
  ~StagesOffAfterwards() {
    stagesOff();
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    GXFlush();
  }
};

TEST(GxPixel, AlphaCompareCombinesTwoComparators) {
  struct Case {
    GXCompare c0;
    u8 r0;
    GXAlphaOp op;
    GXCompare c1;
    u8 r1;
    const char* passes;  // one letter per alpha of kAlphas: 'y' kept
  } cases[] = {
      {GX_GREATER, 64, GX_AOP_AND, GX_LESS, 200, "nnyyynn"},
      {GX_LESS, 64, GX_AOP_OR, GX_GEQUAL, 200, "yynnnyy"},
      {GX_GEQUAL, 64, GX_AOP_XOR, GX_GEQUAL, 128, "nnyynnn"},
      {GX_GEQUAL, 64, GX_AOP_XNOR, GX_GEQUAL, 128, "yynnyyy"},
      {GX_EQUAL, 127, GX_AOP_OR, GX_NEVER, 0, "nnnynnn"},
      {GX_NEQUAL, 0, GX_AOP_AND, GX_ALWAYS, 0, "nyyyyyy"},
  };
  // The values sit on or beside the references. For XOR of >= 64 and >= 128, alphas 65 and 127
  // pass one comparator and are kept, while 128 passes both and is dropped.
  const u8 kAlphas[7] = {0, 63, 64 + 1, 127, 128, 200, 255};
  for (const Case& c : cases) {
    start();
    GXSetAlphaCompare(c.c0, c.r0, c.op, c.c1, c.r1);
    for (int i = 0; i < 7; ++i) rect(10.0f + 20 * i, 10, 30.0f + 20 * i, 30, -0.5f, 0xFFFFFF00u | kAlphas[i]);
    for (int i = 0; i < 7; ++i) {
      // The whole word can be compared although the drawn alpha varies, because an RGB8 buffer
      // stores no alpha and reads 255.
      bool kept = peek((u16)(20 + 20 * i), 20) == 0xFFFFFFFFu;
      EXPECT_EQ(kept, c.passes[i] == 'y') << "compare " << c.c0 << "/" << (int)c.r0 << " op " << c.op << " " << c.c1 << "/"
                                          << (int)c.r1 << ", alpha " << (int)kAlphas[i];
    }
  }
}

TEST(GxPixel, EarlyDepthWritesForPixelsTheAlphaTestDrops) {
  StagesOffAfterwards restore;
  for (int early = 0; early < 2; ++early) {
    start();
    GXSetZCompLoc(early ? GX_TRUE : GX_FALSE);
    GXSetAlphaCompare(GX_GREATER, 128, GX_AOP_AND, GX_ALWAYS, 0);
    rect(0, 0, 64, 64, -0.5f, 0xFF000010u);  // dropped by the alpha test
    rect(64, 0, 128, 64, -0.5f, 0x00FF00FFu);  // kept
    EXPECT_EQ(peek(30, 30), 0xFF000000u) << "early " << early << ": expected the dropped pixel unwritten";
    EXPECT_EQ(peek(90, 30), 0xFF00FF00u);
    // Shows that the kept pixel did write depth; otherwise the early case could pass by comparing
    // two cleared values.
    EXPECT_NE(peekZ(90, 30), 0xFFFFFFu);
    if (early) EXPECT_EQ(peekZ(30, 30), peekZ(90, 30)) << "expected depth written before the alpha test";
    else EXPECT_EQ(peekZ(30, 30), 0xFFFFFFu) << "expected depth left as cleared behind a dropped pixel";
  }
}

// Fog amount of each function at t (0..1), as the GPU's notes define it.
f32 fogAmount(int fn, f32 t) {
  // At t = 0.5 cases 4 to 7 give 1 - 2^-4 = 0.9375, 1 - 2^-2 = 0.75, 2^-4 = 0.0625 and 2^-2 =
  // 0.25. Other values fall through to linear.
  switch (fn) {
    case 4: return 1 - exp2f(-8 * t);
    case 5: return 1 - exp2f(-8 * t * t);
    case 6: return exp2f(-8 * (1 - t));
    case 7: return exp2f(-8 * (1 - t) * (1 - t));
    default: return t;
  }
}

TEST(GxPixel, FogByDepthForEveryFunction) {
  StagesOffAfterwards restore;
  const GXFogType kOrtho[5] = {GX_FOG_ORTHO_LIN, GX_FOG_ORTHO_EXP, GX_FOG_ORTHO_EXP2, GX_FOG_ORTHO_REVEXP, GX_FOG_ORTHO_REVEXP2};
  for (GXFogType type : kOrtho) {
    for (f32 z : {-0.1f, -0.3f, -0.6f, -0.9f}) {
      start();
      // Near 0, far 1, fogged from 0.2 to 0.8 of the depth range.
      GXSetFog(type, 0.2f, 0.8f, 0.0f, 1.0f, GXColor{200, 100, 50, 0});
      rect(0, 0, 32, 32, z, 0x204060FFu);
      // The depth is read back and scaled by 2^24 - 1, so the expected fog follows what the GPU
      // stored. A depth of 0.3 gives t = 0.1 / 0.6 = 0.17, while 0.1 and 0.9 clamp to 0 and 1.
      f32 depth = (f32)peekZ(16, 16) / 16777215.0f;
      f32 t = fminf(fmaxf((depth - 0.2f) / 0.6f, 0.0f), 1.0f);
      // The low three bits select the curve: ortho types 10, 12, 13, 14 and 15 become 2, 4, 5, 6
      // and 7, and 2 takes the linear default.
      f32 f = fogAmount(type & 7, t);
      u32 c = peek(16, 16);
      const u32 src[3] = {0x20, 0x40, 0x60}, fog[3] = {200, 100, 50};
      for (int k = 0; k < 3; ++k) {
        f32 want = src[k] * (1 - f) + fog[k] * f;
        f32 got = (f32)((c >> (16 - 8 * k)) & 255);
        EXPECT_NEAR(got, want, 1.5f) << "fog type " << type << " depth " << depth << " channel " << k;
      }
    }
  }
  // Perspective: a surface 10 units away under near 1, far 100, fogged linearly from 0 to 20.
  start();
  gxTestState(gxTestPerspective());
  GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
  GXSetFog(GX_FOG_PERSP_LIN, 0.0f, 20.0f, 1.0f, 100.0f, GXColor{255, 255, 255, 0});
  MesaVertex v[4] = {{{-1, -1, -10}, {0, 0, 0, 255}}, {{1, -1, -10}, {0, 0, 0, 255}}, {{1, 1, -10}, {0, 0, 0, 255}},
                     {{-1, 1, -10}, {0, 0, 0, 255}}};
  gxTestDraw(0x80, v, 4);
  // White fog over black makes the blue byte the fog amount itself: 10 / 20 = 0.5, or 127.5. Pixel
  // (320, 264) is the centre of the 640x528 buffer.
  EXPECT_NEAR((f32)(peek(320, 264) & 255), 0.5f * 255, 1.5f) << "expected half fog at distance 10 of 0..20";
}

// Each row makes a fog input or range zero, infinite or NaN. White fog over 0x204060 would
// brighten all three channels, so an unchanged pixel proves that none was mixed in.
TEST(GxPixel, FogRangesThatCannotBeDividedGiveNoFog) {
  const f32 inf = INFINITY, nan = NAN;
  struct Case {
    const char* name;
    GXFogType type;
    f32 s, e, n, f;
  } cases[] = {
      {"end = start", GX_FOG_PERSP_LIN, 5, 5, 1, 100},
      {"far = near", GX_FOG_PERSP_EXP, 0, 10, 1, 1},
      {"8 / density at density 0", GX_FOG_PERSP_EXP, 0, 8.0f / 0.0f, 1, 100},
      {"NaN start", GX_FOG_ORTHO_LIN, nan, 1, 0, 1},
      {"infinite far", GX_FOG_ORTHO_EXP2, 0, 1, 0, inf},
  };
  for (const Case& c : cases) {
    start();
    GXSetFog(c.type, c.s, c.e, c.n, c.f, GXColor{255, 255, 255, 0});
    rect(0, 0, 32, 32, -0.5f, 0x204060FFu);
    EXPECT_EQ(peek(16, 16), 0xFF204060u) << c.name << ": expected the colour without fog";
  }
}

TEST(GxPixel, LogicOpsAndSubtractMeetTheEfb) {
  StagesOffAfterwards restore;
  struct Case {
    GXBlendMode mode;
    GXLogicOp op;
    u32 want;  // 0x00RRGGBB over 0x55AA33 with source 0x0F0FF0
  } cases[] = {
      {GX_BM_LOGIC, GX_LO_CLEAR, 0x000000}, {GX_BM_LOGIC, GX_LO_AND, 0x050A30},
      {GX_BM_LOGIC, GX_LO_XOR, 0x5AA5C3},   {GX_BM_LOGIC, GX_LO_OR, 0x5FAFF3},
      {GX_BM_LOGIC, GX_LO_NOOP, 0x55AA33},  {GX_BM_LOGIC, GX_LO_INVCOPY, 0xF0F00F},
      {GX_BM_LOGIC, GX_LO_NOR, 0xA0500C},   {GX_BM_LOGIC, GX_LO_REVAND, 0x0A05C0},
      {GX_BM_SUBTRACT, GX_LO_CLEAR, 0x469B00},
  };
  for (const Case& c : cases) {
    start();
    // Replaces the black from start() with the destination colour. In red, REVAND is source &
    // ~destination, 0x0F & 0xAA = 0x0A, and subtract is destination - source, 0x55 - 0x0F = 0x46;
    // in blue, 0x33 - 0xF0 stops at 0.
    gxTestClear(GXColor{0x55, 0xAA, 0x33, 255}, 0xFFFFFF);
    GXSetBlendMode(c.mode, GX_BL_ONE, GX_BL_ZERO, c.op);
    rect(0, 0, 16, 16, -0.5f, 0x0F0FF0FFu);
    EXPECT_EQ(peek(8, 8) & 0xFFFFFF, c.want) << "mode " << c.mode << " op " << c.op;
  }
}

TEST(GxPixel, FormatsMasksAndConstantAlpha) {
  StagesOffAfterwards restore;
  start();
  GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
  // Cleared again because start() cleared before the format changed. The draws that follow build
  // on one another at the same pixel, so their order matters.
  gxTestClear(GXColor{0, 0, 0, 0}, 0xFFFFFF);
  rect(0, 0, 16, 16, -0.5f, 0x81C0FF80u);
  // Six bits are widened by repeating the top ones: 0x81 keeps 32, read as 32 << 2 | 32 >> 4 =
  // 0x82, and 0xC0 reads 0xC3.
  EXPECT_EQ(peek(8, 8), 0x8282C3FFu) << "RGBA6 keeps 6 bits of every channel, alpha too";
  GXSetAlphaUpdate(GX_FALSE);
  // Colour turns black but alpha stays 0x82 from the draw before. The next draw does the reverse:
  // its alpha 0x40 is stored as 16 and reads 0x41.
  rect(0, 0, 16, 16, -0.5f, 0x000000FFu);
  EXPECT_EQ(peek(8, 8), 0x82000000u) << "alpha update off keeps the EFB alpha";
  GXSetAlphaUpdate(GX_TRUE);
  GXSetColorUpdate(GX_FALSE);
  rect(0, 0, 16, 16, -0.5f, 0xFFFFFF40u);
  EXPECT_EQ(peek(8, 8), 0x41000000u) << "colour update off keeps the EFB colour";
  GXSetColorUpdate(GX_TRUE);
  GXSetDstAlpha(GX_TRUE, 0x30);
  GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
  // Source alpha 255 makes the blend fully white. Had the constant 0x30 replaced alpha before
  // blending, the colour would come out dark grey.
  rect(0, 0, 16, 16, -0.5f, 0xFFFFFFFFu);
  EXPECT_EQ(peek(8, 8), 0x30FFFFFFu) << "constant alpha replaces the written alpha after blending";
  GXSetDstAlpha(GX_FALSE, 0);
  GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);

  GXSetPixelFmt(GX_PF_RGB565_Z16, GX_ZC_LINEAR);
  rect(0, 0, 16, 16, -0.5f, 0x81C0FF00u);
  // Red keeps five bits: 0x81 becomes 16, read as 16 << 3 | 16 >> 2 = 0x84.
  EXPECT_EQ(peek(8, 8), 0xFF84C3FFu) << "RGB565 keeps 5/6/5 bits and no alpha";
  GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
  GXSetBlendMode(GX_BM_BLEND, GX_BL_DSTALPHA, GX_BL_ZERO, GX_LO_CLEAR);
  // The result is source times destination alpha, so the colour stays intact only if that alpha
  // counts as 255.
  rect(0, 0, 16, 16, -0.5f, 0x81C0FF00u);
  EXPECT_EQ(peek(8, 8), 0xFF81C0FFu) << "RGB8 has no alpha: the destination alpha reads 255";
}

TEST(GxPixel, DitherSpreadsTheCutBitsOverA4x4Pattern) {
  for (GXPixelFmt fmt : {GX_PF_RGB565_Z16, GX_PF_RGBA6_Z24}) {
    start();
    GXSetPixelFmt(fmt, GX_ZC_LINEAR);
    GXSetDither(GX_TRUE);
    // Around this level six-bit channels can read 0x79 or 0x7D and five-bit ones 0x73 or 0x7B, so
    // neither format can hold it exactly.
    const u32 level = 0x7A;  // between two steps of both formats
    rect(0, 0, 64, 64, -0.5f, (level << 24) | (level << 16) | (level << 8) | 0xFF);
    u32 sum = 0, distinct = 0, first = peek(0, 0) & 255;
    for (u16 y = 0; y < 4; ++y)
      for (u16 x = 0; x < 4; ++x) {
        u32 b = peek(x, y) & 255;
        sum += b;
        distinct += b != first;
        EXPECT_EQ(peek(x, y), peek((u16)(x + 4), (u16)(y + 8))) << "expected a pattern repeating every 4 pixels";
      }
    EXPECT_GT(distinct, 0u) << "format " << fmt << ": expected dithered values to differ";
    // The 16 pixels are one full tile of the pattern, so their mean stands for the whole area.
    EXPECT_NEAR(sum / 16.0, (double)level, 2.0) << "format " << fmt << ": expected the mean near the true level";
    GXSetDither(GX_FALSE);
    rect(0, 0, 64, 64, -0.5f, (level << 24) | (level << 16) | (level << 8) | 0xFF);
    EXPECT_EQ(peek(0, 0), peek(1, 1)) << "format " << fmt << ": expected flat colour without dither";
  }
  // stagesOff() leaves the pixel format alone, so it is put back here.
  GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
}

}  // namespace
