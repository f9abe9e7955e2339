// Textured drawing against Mesa's llvmpipe: the writer's textures (tools/texWriter.py) drawn
// through GX and through fixed-function OpenGL fed the writer's own texels, compared pixel by
// pixel: every format near and linear, clamp and repeat, trilinear mips on a tilted plane, and the
// stage programs that OpenGL's texture environment can express.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "../gd/texWriterCases.h"
#include "gxTestUtil.h"

#ifndef GL_COMBINE
// For GL headers that stop at version 1.1: the values are those of the OpenGL standard.
#define GL_COMBINE 0x8570
#define GL_COMBINE_RGB 0x8571
#define GL_COMBINE_ALPHA 0x8572
#define GL_INTERPOLATE 0x8575
#define GL_CONSTANT 0x8576
#define GL_PRIMARY_COLOR 0x8577
#define GL_PREVIOUS 0x8578
#endif
#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace {

// The cases are loaded on first use and then kept unchanged, so the pointers findCase hands out
// stay valid for the run.
const std::vector<TexCase>& cases() {
  static std::vector<TexCase> c = writerCases();
  return c;
}

// Gives the first case of that format, palette format and width, whatever its height, or null.
// Callers assert the result before using it.
const TexCase* findCase(u32 fmt, u32 pf, u32 w) {
  for (const TexCase& c : cases())
    if (c.fmt == fmt && c.pf == pf && c.w == w) return &c;
  return nullptr;
}

// Any mode but repeat becomes clamp to edge, so a mirrored wrap has no equivalent here. The tests
// use clamp and repeat.
int glWrap(GXTexWrapMode m) { return m == GX_REPEAT ? GL_REPEAT : GL_CLAMP_TO_EDGE; }
int glFilter(GXTexFilter f) {
  // Indexed by the GXTexFilter value, so the entries must stay in that enum's order: near, linear,
  // then the four mip filters.
  static const int k[6] = {GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST,
                           GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR};
  return k[f];
}

struct Sampling {
  GXTexWrapMode wrap;
  GXTexFilter min, mag;
};

// Loads a writer case into map `map` (palette into `slot`) and describes it for OpenGL.
MesaTexUnit loadCase(const TexCase& c, GXTexMapID map, GXTlut slot, const Sampling& sm) {
  // The image stays in arena memory kept for the run, because the texture is read from there when
  // it is drawn, after this function has returned.
  u8* img = (u8*)gxTestAlloc((u32)c.data.size() + 32);
  memcpy(img, c.data.data(), c.data.size());
  // Relies on the enum order: the filters from GX_NEAR_MIP_NEAR on are the ones that use mip
  // levels.
  bool mips = sm.min >= GX_NEAR_MIP_NEAR;
  GXTexObj obj;
  // Formats 8 to 10 hold palette indices. For them c.pf is the palette's format, its entries are 2
  // bytes each, and the texture object must name the same slot the palette was loaded into.
  if (c.fmt >= 8 && c.fmt <= 10) {
    u8* pal = (u8*)gxTestAlloc((u32)c.palette.size() + 32);
    memcpy(pal, c.palette.data(), c.palette.size());
    GXTlutObj tl;
    GXInitTlutObj(&tl, pal, (GXTlutFmt)c.pf, (u16)(c.palette.size() / 2));
    GXLoadTlut(&tl, slot);
    GXInitTexObjCI(&obj, img, (u16)c.w, (u16)c.h, (GXCITexFmt)c.fmt, sm.wrap, sm.wrap, mips, slot);
  } else {
    GXInitTexObj(&obj, img, (u16)c.w, (u16)c.h, (GXTexFmt)c.fmt, sm.wrap, sm.wrap, mips);
  }
  // The top LOD is the last level's number: 7 levels give 6. Without mips the range is 0 to 0.
  GXInitTexObjLOD(&obj, sm.min, sm.mag, 0.0f, mips ? (f32)(c.levels - 1) : 0.0f, 0.0f, GX_FALSE, GX_TRUE, GX_ANISO_1);
  GXLoadTexObj(&obj, map);
  MesaTexUnit u = {};
  u.w = (int)c.w;
  u.h = (int)c.h;
  // The expected texels lie level after level, largest first, and `at` walks over them. Each side
  // halves but stops at 1: 64 x 8 goes 32 x 4, 16 x 2, 8 x 1, 4 x 1, 2 x 1, 1 x 1, which is 687
  // texels in all.
  size_t at = 0;
  for (u32 l = 0, w = c.w, h = c.h; l < (mips ? c.levels : 1); ++l, w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) {
    u.levels.emplace_back(c.expect.begin() + at, c.expect.begin() + at + w * h);
    at += w * h;
  }
  u.minFilter = glFilter(sm.min);
  u.magFilter = glFilter(sm.mag);
  u.wrapS = u.wrapT = glWrap(sm.wrap);
  // A default: callers that test another environment overwrite it after this function returns.
  u.envMode = GL_MODULATE;
  return u;
}

// Vertex format 2: position XYZ f32, colour RGBA8, two texture coordinates s t f32.
void texFormat(int units) {
  // Must run after begin(), whose gxTestStart clears the descriptors and sets them for position
  // and colour alone.
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  if (units > 1) GXSetVtxDesc(GX_VA_TEX1, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_TEX1, GX_TEX_ST, GX_F32, 0);
  // Coordinate u is made from the vertex's own pair u through the identity, so GX samples at the
  // same s and t that Mesa is given.
  GXSetNumTexGens((u8)units);
  for (int u = 0; u < units; ++u)
    GXSetTexCoordGen((GXTexCoordID)u, GX_TG_MTX2x4, (GXTexGenSrc)(GX_TG_TEX0 + u), GX_IDENTITY);
}

// `units` must be the number given to texFormat: a vertex is 24 bytes with one pair of coordinates
// and 32 with two, and a mismatch would put the command stream out of step.
void drawTex(int prim, const MesaTexVertex* v, int n, int units) {
  GXBegin((GXPrimitive)prim, GX_VTXFMT2, (u16)n);
  for (int i = 0; i < n; ++i) {
    GXPosition3f32(v[i].pos[0], v[i].pos[1], v[i].pos[2]);
    GXColor4u8(v[i].color[0], v[i].color[1], v[i].color[2], v[i].color[3]);
    for (int u = 0; u < units; ++u) GXTexCoord2f32(v[i].tex[u][0], v[i].tex[u][1]);
  }
  GXEnd();
}

// Pixels differing from Mesa by more than tol in any compared channel (alpha too when asked),
// over the EFB; the share is checked against `need` (parts per thousand).
void compare(const char* name, int tol, int need, bool alpha, size_t minDrawn = 2000) {
  // The background must be the colour begin() clears to, (16, 32, 48) = 0x102030; pixels of any
  // other colour count as drawn.
  GxMesaMatch m = gxTestMatchMesa(tol, alpha, 0x102030u);
  if (getenv("GX_TEST_VERBOSE")) printf("%-40s good %.3f%% worst %d drawn %zu\n", name, m.share * 100, m.worst, m.drawn);
  // A need of 995 asks for 99.5% of the 337,920 pixels, so at most 1689 may be out of tolerance.
  EXPECT_GE(m.share * 1000, need) << name << ": expected >= " << need / 10.0 << "% of pixels within " << tol << ", got "
                                  << m.share * 100 << "%";
  // Two empty frames would match perfectly, so the picture must also cover more than minDrawn
  // pixels.
  EXPECT_GT(m.drawn, minDrawn) << name << ": expected a textured picture";
}

MesaTexVertex TV(float x, float y, float z, u32 rgba, float s, float t, float s1 = 0, float t1 = 0) {
  return {{x, y, z}, {(u8)(rgba >> 24), (u8)(rgba >> 16), (u8)(rgba >> 8), (u8)rgba}, {{s, t}, {s1, t1}}};
}

// A screen quad (pixel coordinates) with coordinates [s0, s1] x [t0, t1], Gouraud-coloured.
std::vector<MesaTexVertex> screenQuad(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1) {
  // The corners run top left, top right, bottom right, bottom left. The second pair of coordinates
  // is the first scaled by 0.7 and 1.3, so that a two-unit program reads its textures at different
  // places.
  return {TV(x0, y0, -0.5f, 0xFFFFFFFFu, s0, t0, s0 * 0.7f, t0 * 1.3f),
          TV(x1, y0, -0.5f, 0xFFC080FFu, s1, t0, s1 * 0.7f, t0 * 1.3f),
          TV(x1, y1, -0.5f, 0x80FFC0FFu, s1, t1, s1 * 0.7f, t1 * 1.3f),
          TV(x0, y1, -0.5f, 0xC080FFFFu, s0, t1, s0 * 0.7f, t1 * 1.3f)};
}

void begin(const MesaScene& s, GXPixelFmt pf = GX_PF_RGB8_Z24) {
  gxTestStart();
  // Comes after gxTestStart, which sets RGB8, and before the clear, so that the clear already runs
  // in the format of the draw.
  GXSetPixelFmt(pf, GX_ZC_LINEAR);
  gxTestClear(GXColor{16, 32, 48, 255}, 0xFFFFFF);
  // The same colour and depth as the GX clear, so that the pixels outside the drawn shape agree
  // too.
  mesaClear(0xFF102030u, 0xFFFFFF);
  gxTestState(s);
  // No alpha test or blend on either side, and Mesa writing alpha: the pixel tests leave its
  // alpha mask off (their EFB keeps no alpha), and the RGBA6 programs compare alpha.
  GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
  GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_BLEND);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// Back to GXInit's single pass-through stage without textures for the other tests.
void end() {
  // gxTestStart does not touch stages or texture coordinates, so a test that draws plain colours
  // relies on this. Two stages are reset, the most a program here uses.
  GXSetNumTexGens(0);
  GXSetNumTevStages(1);
  for (int st = 0; st < 2; ++st) {
    GXSetTevOrder((GXTevStageID)st, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevOp((GXTevStageID)st, GX_PASSCLR);
  }
  GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
}

TEST(GxTevMesa, EveryFormatNearAndLinearClampAndRepeat) {
  ASSERT_TRUE(mesaInit());
  ASSERT_FALSE(cases().empty()) << "expected tools/texWriter.py to write its cases";
  // Pairs of texture format and palette format. The three palette formats are each used by one of
  // the indexed textures.
  const struct { u32 fmt, pf; } formats[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0},
                                            {14, 0}, {8, 1}, {9, 2}, {10, 0}};
  // The ranges leave 0 to 1 on both sides, so that the wrap mode shows: -0.25 to 1.25 reaches a
  // quarter past each edge, and -1.1 to 1.9 covers three repeats. Filtered texels get the wider
  // tolerance.
  const struct { const char* name; Sampling sm; float s0, s1; int tol, need; } modes[] = {
      {"near clamp", {GX_CLAMP, GX_NEAR, GX_NEAR}, -0.25f, 1.25f, 2, 995},
      {"linear repeat", {GX_REPEAT, GX_LINEAR, GX_LINEAR}, -1.1f, 1.9f, 4, 990},
  };
  MesaScene sc = gxTestOrtho();
  for (const auto& f : formats) {
    // 33 is not a multiple of any tile width, so the last tile of a row is only partly used.
    const TexCase* c = findCase(f.fmt, f.pf, 33);
    ASSERT_NE(c, nullptr);
    for (const auto& m : modes) {
      begin(sc);
      texFormat(1);
      GXSetNumTevStages(1);
      GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
      GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
      MesaTexUnit u = loadCase(*c, GX_TEXMAP0, GX_TLUT0, m.sm);
      // Coordinates off the texel grid, so that nearest sampling is not decided by rounding.
      std::vector<MesaTexVertex> q = screenQuad(40.3f, 30.7f, 600.6f, 500.2f, m.s0 + 0.0013f, m.s0 * 0.8f + 0.0021f, m.s1, m.s1 * 0.8f);
      // Both renderers get the same vertex array; 0x80 in the Mesa call is the GX code for quads.
      drawTex(GX_QUADS, q.data(), 4, 1);
      mesaDrawTextured(sc, 0x80, q.data(), 4, &u, 1);
      char name[64];
      snprintf(name, sizeof name, "format %u/%u %s", f.fmt, f.pf, m.name);
      // Alpha is left out, as the RGB8 EFB keeps none.
      compare(name, m.tol, m.need, false);
    }
  }
  end();
}

TEST(GxTevMesa, TrilinearMipsOnATiltedPlane) {
  ASSERT_TRUE(mesaInit());
  const TexCase* c = findCase(6, 0, 64);  // RGBA8 64 x 8 with its 7 levels
  ASSERT_NE(c, nullptr);
  // Only the minifying filter changes: one mode blends two levels, the other takes the nearest
  // one. Both filter linearly inside a level.
  const struct { const char* name; GXTexFilter min; int tol, need; } modes[] = {
      {"trilinear", GX_LIN_MIP_LIN, 4, 990},
      {"linear, nearest level", GX_LIN_MIP_NEAR, 4, 990},
  };
  MesaScene sc = gxTestPerspective();
  sc.zFunc = GX_ALWAYS;
  for (const auto& m : modes) {
    begin(sc);
    texFormat(1);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
    MesaTexUnit u = loadCase(*c, GX_TEXMAP0, GX_TLUT0, {GX_REPEAT, m.min, GX_LINEAR});
    // loadCase sets modulate; this has to match GX_REPLACE above.
    u.envMode = GL_REPLACE;
    // A floor running from near the camera far into the distance: the LOD rises with depth.
    const MesaTexVertex q[4] = {TV(-4, -1.5f, -2, 0xFFFFFFFFu, 0, 0), TV(4, -1.5f, -2, 0xFFFFFFFFu, 2, 0),
                                TV(4, -1.5f, -60, 0xFFFFFFFFu, 2, 30), TV(-4, -1.5f, -60, 0xFFFFFFFFu, 0, 30)};
    drawTex(GX_QUADS, q, 4, 1);
    mesaDrawTextured(sc, 0x80, q, 4, &u, 1);
    compare(m.name, m.tol, m.need, false);
  }
  end();
}

}  // namespace

namespace {

// Fills the unit's combiner arguments in list order, from argument 0. srcRGB and opRGB need the
// same length, since they are paired by position; alpha arguments take the source's alpha. The
// rest of the unit stays as loadCase left it.
void combine(MesaTexUnit& u, int rgb, int alpha, std::initializer_list<int> srcRGB, std::initializer_list<int> opRGB,
             std::initializer_list<int> srcA) {
  u.envMode = GL_COMBINE;
  u.combineRGB = rgb;
  u.combineAlpha = alpha;
  int i = 0;
  for (int x : srcRGB) u.srcRGB[i++] = x;
  i = 0;
  for (int x : opRGB) u.opRGB[i++] = x;
  i = 0;
  // The index moves on in the second assignment, so source and operand of one argument share a
  // slot.
  for (int x : srcA) { u.srcAlpha[i] = x; u.opAlpha[i++] = GL_SRC_ALPHA; }
}

// A stage computes d + (a * (1 - c) + b * c), or d minus that with GX_TEV_SUB, then scales, clamps
// and writes the previous register. `op` and `scale` reach the colour only; alpha is added at
// scale 1.
void stage(GXTevStageID s, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d, GXTevAlphaArg aa,
           GXTevAlphaArg ab, GXTevAlphaArg ac, GXTevAlphaArg ad, GXTevOp op = GX_TEV_ADD,
           GXTevScale scale = GX_CS_SCALE_1) {
  GXSetTevColorIn(s, a, b, c, d);
  GXSetTevAlphaIn(s, aa, ab, ac, ad);
  GXSetTevColorOp(s, op, GX_TB_ZERO, scale, GX_TRUE, GX_TEVPREV);
  GXSetTevAlphaOp(s, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
}

// The stage programs a texture environment can express, each as the graphics layer would set
// the stages for it, drawn into RGBA6 so that alpha is compared too.
TEST(GxTevMesa, StageProgramsMatchTheTextureEnvironment) {
  ASSERT_TRUE(mesaInit());
  const TexCase* rgba = findCase(6, 0, 33);
  const TexCase* a3 = findCase(5, 0, 33);
  const TexCase* i8 = findCase(1, 0, 33);
  const TexCase* ia4 = findCase(2, 0, 13);
  ASSERT_TRUE(rgba && a3 && i8 && ia4);
  const Sampling lin = {GX_REPEAT, GX_LINEAR, GX_LINEAR};
  // The lambdas capture nothing, so they fit in plain function pointers. A one-unit program leaves
  // tex[1] null, and the loop below stops at `units`.
  struct Program {
    const char* name;
    const TexCase* tex[2];
    int units;
    void (*gx)();
    void (*gl)(MesaTexUnit* u);
  };
  // Each entry states one equation twice. For "add", a = texture and d = raster give their sum,
  // while alpha uses b and c for a product, because GL_ADD multiplies alpha. For "subtract", d =
  // texture less a = raster matches argument 0 less argument 1.
  const Program programs[] = {
      {"modulate", {rgba}, 1, [] { GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE); }, [](MesaTexUnit* u) { u[0].envMode = GL_MODULATE; }},
      {"replace", {rgba}, 1, [] { GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE); }, [](MesaTexUnit* u) { u[0].envMode = GL_REPLACE; }},
      {"decal", {a3}, 1, [] { GXSetTevOp(GX_TEVSTAGE0, GX_DECAL); }, [](MesaTexUnit* u) { u[0].envMode = GL_DECAL; }},
      {"add", {rgba}, 1,
       [] { stage(GX_TEVSTAGE0, GX_CC_TEXC, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC, GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO); },
       [](MesaTexUnit* u) { u[0].envMode = GL_ADD; }},
      {"subtract", {rgba}, 1,
       [] { stage(GX_TEVSTAGE0, GX_CC_RASC, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC, GX_CA_TEXA, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_TEV_SUB); },
       [](MesaTexUnit* u) { combine(u[0], 0x84E7 /* GL_SUBTRACT */, GL_REPLACE, {GL_TEXTURE, GL_PRIMARY_COLOR}, {GL_SRC_COLOR, GL_SRC_COLOR}, {GL_TEXTURE}); }},
      {"modulate x2", {rgba}, 1,
       [] { stage(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO, GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO, GX_TEV_ADD, GX_CS_SCALE_2); },
       [](MesaTexUnit* u) {
         combine(u[0], GL_MODULATE, GL_MODULATE, {GL_TEXTURE, GL_PRIMARY_COLOR}, {GL_SRC_COLOR, GL_SRC_COLOR}, {GL_TEXTURE, GL_PRIMARY_COLOR});
         // Scales the colour alone, like the stage's GX_CS_SCALE_2; alpha stays at 1 on both
         // sides.
         u[0].rgbScale = 2.0f;
       }},
      {"interpolate by a constant", {rgba}, 1,
       [] {
         GXSetTevKColor(GX_KCOLOR0, GXColor{200, 90, 30, 255});
         GXSetTevKColorSel(GX_TEVSTAGE0, GX_TEV_KCSEL_K0);
         // Gives raster * (1 - K) + texture * K. With K = 200 in red, a texel of 100 over a raster
         // value of 50 comes to about 89.
         stage(GX_TEVSTAGE0, GX_CC_RASC, GX_CC_TEXC, GX_CC_KONST, GX_CC_ZERO, GX_CA_TEXA, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO);
       },
       [](MesaTexUnit* u) {
         // OpenGL weights argument 0 by argument 2, so the texture comes first here, where the
         // stage has it as b.
         combine(u[0], GL_INTERPOLATE, GL_REPLACE, {GL_TEXTURE, GL_PRIMARY_COLOR, GL_CONSTANT},
                 {GL_SRC_COLOR, GL_SRC_COLOR, GL_SRC_COLOR}, {GL_TEXTURE});
         // The same colour as GX_KCOLOR0 above, as fractions of 255; the two must change together.
         const float k[4] = {200 / 255.0f, 90 / 255.0f, 30 / 255.0f, 1};
         memcpy(u[0].envColor, k, sizeof k);
       }},
      {"alpha-only texture", {i8}, 1,
       [] { stage(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC, GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO); },
       [](MesaTexUnit* u) { u[0].envMode = GL_MODULATE; u[0].alphaOnly = true; }},
      {"two units: modulate, then add", {rgba, ia4}, 2,
       [] {
         GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
         // Adds the second texture to the first stage's colour and passes its alpha through, which
         // is what GL_REPLACE of GL_PREVIOUS does on the other side.
         stage(GX_TEVSTAGE1, GX_CC_TEXC, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
       },
       [](MesaTexUnit* u) {
         u[0].envMode = GL_MODULATE;
         combine(u[1], GL_ADD, GL_REPLACE, {GL_TEXTURE, GL_PREVIOUS}, {GL_SRC_COLOR, GL_SRC_COLOR}, {GL_PREVIOUS});
       }},
  };
  MesaScene sc = gxTestOrtho();
  for (const Program& pr : programs) {
    // RGBA6 is what gives the EFB an alpha to compare.
    begin(sc, GX_PF_RGBA6_Z24);
    texFormat(pr.units);
    // The programs set only stage inputs and operations, so the stage count, and below it the
    // coordinate and map of each stage, are set here.
    GXSetNumTevStages((u8)pr.units);
    MesaTexUnit u[2];
    for (int i = 0; i < pr.units; ++i) {
      GXSetTevOrder((GXTevStageID)i, (GXTexCoordID)i, (GXTexMapID)i, GX_COLOR0A0);
      u[i] = loadCase(*pr.tex[i], (GXTexMapID)i, (GXTlut)i, lin);
    }
    pr.gx();
    // Has to follow loadCase, which returns a whole new unit and would overwrite the environment
    // set here.
    pr.gl(u);
    // Vertex alpha varies too, so that alpha products show.
    std::vector<MesaTexVertex> q = screenQuad(40.3f, 30.7f, 600.6f, 500.2f, -0.3f, -0.2f, 1.7f, 1.4f);
    // Corners 1 and 3 get 160 and 60 while the others keep 255, so alpha runs across the quad.
    q[1].color[3] = 160;
    q[3].color[3] = 60;
    drawTex(GX_QUADS, q.data(), 4, pr.units);
    mesaDrawTextured(sc, 0x80, q.data(), 4, u, pr.units);
    // RGBA6 keeps 6 bits: 3 of quantisation on top of the filtering.
    compare(pr.name, 7, 990, true);
  }
  end();
}

}  // namespace
