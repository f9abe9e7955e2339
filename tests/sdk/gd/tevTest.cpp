// The texture stages on raw streams: LOD per quad with bias and clamps, the projective divide,
// constant selectors and swap tables, refused comparison modes; and the texture-coordinate
// sources that need vertex data beyond the basics (per-vertex matrix indices, binormal, tangent).
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "arenaAlloc.h"
#include "gdStream.h"
#include "sdk/gd/gpu.h"
#include "sdk/os/os.h"

namespace {

// Stage 0 replaces the pixel with its texel (map 0, coordinate 0) or, with konst, its constant.
void replaceStage(GdStream& s, bool konst) {
  u32 cd = konst ? 14 : 8, ad = konst ? 6 : 4;
  s.bp(0xC0, cd | (15u << 4) | (15u << 8) | (15u << 12) | (1u << 19));
  s.bp(0xD0, (ad << 4) | (7u << 7) | (7u << 10) | (7u << 13) | (1u << 19));
  s.bp(0x28, 0u | (0u << 3) | (1u << 6));
}

// Position XYZ f32 + TEX0 ST f32 in format 1; one generated coordinate.
void texVertexFormat(GdStream& s, bool projective) {
  s.cp(0x50, 1u << 9);
  s.cp(0x60, 1);
  s.cp(0x71, 1u | (4u << 1) | (1u << 21) | (4u << 22));
  u32 one = 1, gen = projective ? (1u << 1) | (5u << 7) : (5u << 7), post = 61, mi = 30u << 6;
  s.xf(0x103F, &one, 1);
  s.xf(0x1040, &gen, 1);
  s.xf(0x1050, &post, 1);
  s.xf(0x1018, &mi, 1);
}

void texQuad(GdStream& s, f32 x0, f32 y0, f32 x1, f32 y1, f32 smax) {
  s.prim(0x80 | 1, 4);
  const f32 v[4][4] = {{x0, y0, 0, 0}, {x1, y0, smax, 0}, {x1, y1, smax, smax}, {x0, y1, 0, smax}};
  for (auto& p : v) {
    s.f32v(p[0]); s.f32v(p[1]); s.f32v(-0.5f);
    s.f32v(p[2]); s.f32v(p[3]);
  }
}

// An 8 x 8 RGB565 texture with its three mips, each level one colour: red, green, blue, white.
u32 levelsTexture() {
  static u8* img = nullptr;
  if (!img) {
    img = (u8*)testArenaAlloc(128 + 3 * 32);
    const u16 c[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    u32 at = 0;
    for (u32 l = 0; l < 4; ++l)
      for (u32 i = 0; i < (l == 0 ? 64u : 16u); ++i, at += 2) {
        img[at] = (u8)(c[l] >> 8);
        img[at + 1] = (u8)c[l];
      }
  }
  return OSCachedToPhysical(img);
}

u32 run(GdStream& s, u32 x, u32 y, const GdCounters** counters = nullptr) {
  GdGpu* g = gdCreate();
  gdRun(g, s.b.data(), (u32)s.b.size(), FALSE);
  u32 c = gdPeekColor(g, x, y);
  static GdCounters last;
  last = *gdGetCounters(g);
  if (counters) *counters = &last;
  gdDestroy(g);
  return c;
}

TEST(GdShade, LodPerQuadWithBiasClampsAndTheProjectiveDivide) {
  const u32 R = 0xFFFF0000u, G = 0xFF00FF00u, B = 0xFF0000FFu;
  const struct { const char* name; f32 smax; s32 bias32; u32 minLod16, maxLod16; f32 q; u32 want; } cases[] = {
      {"magnified: level 0", 2, 0, 0, 48, 1, R},
      {"minified by 2: level 1", 8, 0, 0, 48, 1, G},
      {"minified by 4: level 2", 16, 0, 0, 48, 1, B},
      {"bias -1 back to level 0", 8, -32, 0, 48, 1, R},
      {"bias +1 on to level 2", 8, 32, 0, 48, 1, B},
      {"minimum LOD 2", 2, 0, 32, 48, 1, B},
      {"maximum LOD 0", 16, 0, 0, 0, 1, R},
      {"q = 2 halves the coordinates", 16, 0, 0, 48, 2, G},
  };
  for (const auto& c : cases) {
    GdStream s;
    s.basicState();
    texVertexFormat(s, c.q != 1);
    // Row 30: s, t through, q constant (a 3x4 matrix when projective).
    const f32 m[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, c.q};
    s.xff(30 * 4, m, 12);
    s.bp(0x30, 7); s.bp(0x31, 7);  // coordinate 0 in texels of an 8 x 8 map
    s.bp(0x80, (2u << 5) | (1u << 8) | (((u32)c.bias32 & 0xFF) << 9));  // near-mip-near, edge LOD
    s.bp(0x84, c.minLod16 | (c.maxLod16 << 8));
    s.bp(0x88, 7u | (7u << 10) | (4u << 20));
    s.bp(0x94, levelsTexture() >> 5);
    replaceStage(s, false);
    texQuad(s, 0, 0, 32, 32, c.smax);
    EXPECT_EQ(run(s, 13, 17), c.want) << c.name;
  }
}

TEST(GdShade, ConstantSelectorsAndSwapTables) {
  auto q6 = [](u32 v) { return (v & 0xFC) | (v >> 6); };  // RGBA6 keeps six bits
  const struct { const char* name; u32 kc, ka; u32 want[4]; } konst[] = {
      {"fraction 8/8", 0, 0, {255, 255, 255, 255}},
      {"fraction 5/8, alpha 1/8", 3, 7, {159, 159, 159, 32}},
      {"K3 whole, alpha K2 green", 0x0F, 0x16, {12, 34, 56, 200}},
      {"K1 red replicated, alpha K3 alpha", 0x11, 0x1F, {90, 90, 90, 78}},
      {"K0 blue replicated, alpha K1 blue", 0x18, 0x19, {3, 3, 3, 150}},
  };
  for (const auto& c : konst) {
    GdStream s;
    s.basicState();
    s.bp(0x43, 1);  // RGBA6_Z24: alpha kept
    s.bp(0xE0, 1u | (2u << 12) | (1u << 23)); s.bp(0xE1, 3u | (4u << 12) | (1u << 23));        // K0 1 4 3 2
    s.bp(0xE2, 90u | (60u << 12) | (1u << 23)); s.bp(0xE3, 150u | (70u << 12) | (1u << 23));   // K1
    s.bp(0xE4, 5u | (6u << 12) | (1u << 23)); s.bp(0xE5, 7u | (200u << 12) | (1u << 23));     // K2
    s.bp(0xE6, 12u | (78u << 12) | (1u << 23)); s.bp(0xE7, 56u | (34u << 12) | (1u << 23));   // K3
    s.bp(0xF6, 0u | (1u << 2) | (c.kc << 4) | (c.ka << 9));  // swap table 0's red and green as they were
    replaceStage(s, true);
    s.triangle(0, 0, 64, 0, 0, 64, -0.5f, 0xFFFFFFFFu);
    u32 got = run(s, 5, 5);
    u32 want = q6(c.want[3]) << 24 | q6(c.want[0]) << 16 | q6(c.want[1]) << 8 | q6(c.want[2]);
    EXPECT_EQ(got, want) << c.name;
  }
  // The rasterised colour through swap table 2 (as set here: blue, red, green, alpha) and the
  // texel through table 3 (alpha everywhere): colour = ras swapped, alpha = texel alpha swapped.
  GdStream s;
  s.basicState();
  s.bp(0x43, 1);
  s.bp(0xFA, 2u | (0u << 2));
  s.bp(0xFB, 1u | (3u << 2));
  s.bp(0xFC, 3u | (3u << 2));
  s.bp(0xFD, 3u | (0u << 2));  // table 3: a a a r
  s.bp(0xC0, 10u | (15u << 4) | (15u << 8) | (15u << 12) | (1u << 19));
  s.bp(0xD0, 2u | (3u << 2) | (4u << 4) | (7u << 7) | (7u << 10) | (7u << 13) | (1u << 19));
  s.bp(0x28, 1u << 6);
  s.bp(0x30, 7); s.bp(0x31, 7);
  s.bp(0x88, 7u | (7u << 10) | (4u << 20));
  s.bp(0x94, levelsTexture() >> 5);  // red texel: alpha 255, red 255
  s.triangle(0, 0, 64, 0, 0, 64, -0.5f, 0x104080C0u);  // r 0x10 g 0x40 b 0x80 a 0xC0
  // Texture coordinates: none generated, so the texel is the one at (0, 0): red, alpha 255; the
  // swapped alpha takes its red.
  EXPECT_EQ(run(s, 5, 5), 0xFF000000u | q6(0x80) << 16 | q6(0x10) << 8 | q6(0x40)) << "swap tables";
}

TEST(GdShade, ComparisonModesAreRefusedAndPassD) {
  GdStream s;
  s.basicState();
  // d = RASC, a = b = ONE, bias 3 (a comparison mode): the stage passes d.
  s.bp(0xC0, 10u | (15u << 4) | (12u << 8) | (12u << 12) | (3u << 16) | (1u << 19));
  s.bp(0xD0, (5u << 4) | (7u << 7) | (7u << 10) | (7u << 13) | (1u << 19));
  s.triangle(0, 0, 64, 0, 0, 64, -0.5f, 0x204060FFu);
  s.triangle(0, 0, 64, 0, 0, 64, -0.4f, 0x204060FFu);
  const GdCounters* c;
  EXPECT_EQ(run(s, 5, 5, &c), 0xFF204060u);
  EXPECT_EQ(c->badStage, 1u) << "expected the refusal counted once per compiled state";
}

TEST(GdTexGen, VertexMatrixIndicesBinormalAndTangent) {
  struct Tap {
    std::vector<GdTapVertex> v;
    static void fn(const GdTapVertex* t, void* u) { for (int i = 0; i < 3; ++i) ((Tap*)u)->v.push_back(t[i]); }
  };
  GdGpu* g = gdCreate();
  Tap tap;
  gdSetTriangleTap(g, Tap::fn, &tap);
  GdStream s;
  s.basicState();
  // Coordinate 0's matrix index from the vertex; position; normal with binormal and tangent.
  s.cp(0x50, (1u << 1) | (1u << 9) | (1u << 11));
  s.cp(0x70, 1u | (4u << 1) | (1u << 9) | (4u << 10));
  const f32 m30[12] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0};
  const f32 m33[12] = {0, 1, 0, 5, 1, 0, 0, 6, 0, 0, 1, 7};
  const f32 id[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  s.xff(30 * 4, m30, 12);
  s.xff(33 * 4, m33, 12);
  s.xff(36 * 4, id, 12);
  u32 gen[3] = {(1u << 1) | (1u << 2), (1u << 1) | (1u << 2) | (3u << 7), (1u << 1) | (1u << 2) | (4u << 7)};
  u32 post[3] = {61, 61, 61};
  u32 n = 3, mi = (30u << 6) | (36u << 12) | (36u << 18);
  s.xf(0x1040, gen, 3);
  s.xf(0x1050, post, 3);
  s.xf(0x103F, &n, 1);
  s.xf(0x1018, &mi, 1);
  const f32 P[3][3] = {{10, 10, -0.5f}, {100, 10, -0.5f}, {10, 100, -0.5f}};
  const u8 idx[3] = {30, 33, 33};
  s.prim(0x90, 3);
  for (int i = 0; i < 3; ++i) {
    s.u8v(idx[i]);
    s.f32v(P[i][0]); s.f32v(P[i][1]); s.f32v(P[i][2]);
    const f32 nbt[9] = {0, 0, 1, 1.0f + i, 2, 3, 4, 5.0f + i, 6};
    for (f32 x : nbt) s.f32v(x);
  }
  gdRun(g, s.b.data(), (u32)s.b.size(), FALSE);
  ASSERT_EQ(tap.v.size(), 3u);
  for (const GdTapVertex& v : tap.v) {
    int i = v.x < 50 ? (v.y < 50 ? 0 : 2) : 1;
    f32 want[3];
    if (idx[i] == 30) for (int k = 0; k < 3; ++k) want[k] = 2 * P[i][k];
    else { want[0] = P[i][1] + 5; want[1] = P[i][0] + 6; want[2] = P[i][2] + 7; }
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(v.tex[0][k], want[k]) << "vertex " << i << " matrix " << (int)idx[i];
    const f32 bin[3] = {1.0f + i, 2, 3}, tan[3] = {4, 5.0f + i, 6};
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(v.tex[1][k], bin[k]) << "binormal of vertex " << i;
      EXPECT_FLOAT_EQ(v.tex[2][k], tan[k]) << "tangent of vertex " << i;
    }
  }
  gdDestroy(g);
}

}  // namespace
