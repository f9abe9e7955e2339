// The GPU against Mesa's software rasterizer: the same geometry through GX and through OpenGL,
// compared pixel by pixel (colour within 2 per channel, depth within 1/4096 of the range).
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "gxTestUtil.h"

namespace {

// prim is a GX primitive code, handed unchanged to gxTestDraw and mesaDraw: 0x80 quads, 0x90
// triangles, 0x98 a strip, 0xA0 a fan.
struct Draw {
  int prim;
  std::vector<MesaVertex> v;
};

struct Case {
  const char* name;
  MesaScene scene;
  std::vector<Draw> draws;
};

MesaVertex V(float x, float y, float z, uint8_t r, uint8_t g, uint8_t b) { return {{x, y, z}, {r, g, b, 255}}; }

// Both triangles' z depends on y alone, and their planes meet at y = 0.6, z = -6.8. Below that
// line the first is nearer, above it the second, so LESS and GREATER keep opposite parts of the
// overlap.
std::vector<Draw> overlapping() {
  // Two triangles crossing in depth: which wins where depends on the compare function.
  return {{0x90, {V(-2, -1.5f, -5, 255, 0, 0), V(0, 2, -8, 255, 128, 0), V(2, -1.5f, -5, 255, 0, 128)}},
          {0x90, {V(-2.5f, 1, -7, 0, 255, 0), V(2.5f, 1, -7, 0, 0, 255), V(0, -2, -5.5f, 0, 255, 255)}}};
}

std::vector<Case> cases() {
  std::vector<Case> out;
  MesaScene o = gxTestOrtho();
  out.push_back({"flat ortho triangle", o, {{0x90, {V(100, 80, -0.5f, 200, 40, 90), V(500, 120, -0.5f, 200, 40, 90), V(260, 400, -0.5f, 200, 40, 90)}}}});
  out.push_back({"gouraud ortho quad", o, {{0x80, {V(50, 50, -0.2f, 255, 0, 0), V(590, 60, -0.4f, 0, 255, 0), V(600, 470, -0.6f, 0, 0, 255), V(40, 460, -0.8f, 255, 255, 255)}}}});
  MesaScene p = gxTestPerspective();
  out.push_back({"perspective gouraud triangle", p, {{0x90, {V(-3, -2, -4, 255, 0, 0), V(0, 3, -20, 0, 255, 0), V(3, -2, -6, 0, 0, 255)}}}});
  out.push_back({"perspective strip", p, {{0x98, {V(-3, -1, -5, 255, 0, 0), V(-3, 1, -5, 0, 255, 0), V(0, -1, -9, 0, 0, 255), V(0, 1, -9, 255, 255, 0), V(3, -1, -14, 0, 255, 255), V(3, 1, -14, 255, 0, 255)}}}});
  out.push_back({"perspective fan", p, {{0xA0, {V(0, 0, -6, 255, 255, 255), V(-2, -2, -6, 255, 0, 0), V(2, -2, -7, 0, 255, 0), V(2.5f, 1, -8, 0, 0, 255), V(0, 2.5f, -9, 255, 255, 0), V(-2.5f, 1, -7, 0, 255, 255)}}}});
  // The first corner has z = 2, behind the eye, so the triangle must be cut at the near plane
  // before the perspective divide.
  out.push_back({"near-clipped triangle", p, {{0x90, {V(-1, -1, 2, 255, 0, 0), V(0, 1.5f, -10, 0, 255, 0), V(1.5f, -1, -3, 0, 0, 255)}}}});
  // f is both the compare function and the index of its name, so kNames must stay in the order of
  // the GX compare values.
  for (int f = 0; f < 8; ++f) {
    static const char* const kNames[8] = {"z NEVER", "z LESS", "z EQUAL", "z LEQUAL", "z GREATER", "z NEQUAL", "z GEQUAL", "z ALWAYS"};
    MesaScene s = p;
    s.zFunc = f;
    out.push_back({kNames[f], s, overlapping()});
  }
  for (int c = 1; c <= 2; ++c) {
    MesaScene s = p;
    s.cull = c;
    // One clockwise and one counter-clockwise triangle on screen.
    out.push_back({c == 1 ? "cull front" : "cull back", s,
                   {{0x90, {V(-3, 0, -6, 255, 0, 0), V(-1, 2, -6, 255, 0, 0), V(-1, -2, -6, 255, 0, 0)}},
                    {0x90, {V(1, 0, -6, 0, 0, 255), V(3, -2, -6, 0, 0, 255), V(3, 2, -6, 0, 0, 255)}}}});
  }
  return out;
}

TEST(GxMesa, EfbMatchesMesa) {
  ASSERT_TRUE(mesaInit()) << "no software OpenGL context";
  gxTestStart();
  std::vector<uint32_t> mc, mz;
  for (const Case& c : cases()) {
    gxTestClear(GXColor{16, 32, 48, 255}, 0xFFFFFF);
    mesaClear(0xFF102030u, 0xFFFFFF);
    // The z-function cases lay down the first triangle with LEQUAL, then test the second.
    for (size_t i = 0; i < c.draws.size(); ++i) {
      MesaScene s = c.scene;
      // Two draws with cull 0 picks out the z-function cases; the cull cases also have two draws
      // but set cull to 1 or 2. Without the LEQUAL base layer, GREATER or EQUAL would reject the
      // first triangle against the cleared depth, leaving the second nothing to be tested against.
      if (c.draws.size() == 2 && i == 0 && c.scene.cull == 0) s.zFunc = GX_LEQUAL;
      gxTestState(s);
      gxTestDraw(c.draws[i].prim, c.draws[i].v.data(), (int)c.draws[i].v.size());
      mesaDraw(s, c.draws[i].prim, c.draws[i].v.data(), (int)c.draws[i].v.size());
    }
    mesaRead(mc, mz);
    size_t good = 0, total = 640 * 528, zbad = 0, drawn = 0;
    for (u32 y = 0; y < 528; ++y)
      for (u32 x = 0; x < 640; ++x) {
        u32 gc, gz;
        GXPeekARGB((u16)x, (u16)y, &gc);
        GXPeekZ((u16)x, (u16)y, &gz);
        u32 m = mc[y * 640 + x];
        bool ok = true;
        // Shifts 0, 8 and 16 take blue, green and red; alpha is left out. A pair 200 and 198
        // passes, 200 and 197 does not.
        for (int sh = 0; sh < 24; sh += 8) {
          int d = (int)((gc >> sh) & 255) - (int)((m >> sh) & 255);
          ok &= d >= -2 && d <= 2;
        }
        good += ok;
        if (gc != 0xFF102030u) ++drawn;
        int dz = (int)gz - (int)mz[y * 640 + x];
        // 1/4096 of a 24-bit depth range is 2^24 / 4096 = 4096 steps. A pixel that already failed
        // on colour is not counted again for depth.
        if (ok && (dz > 4096 || dz < -4096)) ++zbad;
      }
    if (getenv("GX_TEST_VERBOSE")) printf("%-30s good %.3f%% drawn %zu zbad %zu\n", c.name, good * 100.0 / total, drawn, zbad);
    // The integer form avoids rounding at the limit: of 337920 pixels at most 1689 may differ.
    EXPECT_GE(good * 1000, total * 995) << c.name << ": expected >= 99.5% matching pixels, got " << good * 100.0 / total << "%";
    EXPECT_LE(zbad * 1000, total * 5) << c.name << ": depth differs at " << zbad << " pixels";
    if (c.scene.zFunc != GX_NEVER) {
      // Two empty pictures would match perfectly, so the case must also have changed more than
      // 1000 GPU pixels from the clear colour.
      EXPECT_GT(drawn, 1000u) << c.name << ": nothing drawn";
    }
  }
}

}  // namespace

namespace {

std::vector<GdTapVertex> gTapped;
void tapVertices(const GdTapVertex* v3, void*) { gTapped.insert(gTapped.end(), v3, v3 + 3); }

// Every vertex of `a` has a partner in `b`: x, y within 1/16 pixel, colour within 1.
size_t unmatched(const std::vector<MesaFeedbackVertex>& a, const std::vector<GdTapVertex>& b) {
  // Extra vertices in b go unnoticed, which is why the test calls this twice with the lists
  // swapped. One vertex of b may partner several of a, so repeated corners do no harm. Neither
  // depth nor alpha is compared.
  size_t bad = 0;
  for (const MesaFeedbackVertex& v : a) {
    bool found = false;
    for (const GdTapVertex& t : b) {
      if (fabsf(v.x - t.x) > 1.0f / 16 || fabsf(v.y - t.y) > 1.0f / 16) continue;
      bool col = true;
      for (int c = 0; c < 3; ++c) col &= fabsf(v.color[c] - t.color[c]) <= 1.0f;
      if (col) { found = true; break; }
    }
    bad += !found;
  }
  return bad;
}

TEST(GxMesa, FeedbackMatchesTransformedLitClippedVertices) {
  ASSERT_TRUE(mesaInit());
  gxTestStart();
  MesaScene s = gxTestPerspective();
  // A rotation about y and a push into the screen: normals turn with the positions.
  float c = 0.8f, sn = 0.6f;
  // 0.8 and 0.6 give 0.64 + 0.36 = 1, so the 3x3 part is a pure rotation. Its inverse is its
  // transpose, which the model positions below rely on, and it serves unchanged as the normal
  // matrix.
  float m[3][4] = {{c, 0, sn, 0.5f}, {0, 1, 0, -0.25f}, {-sn, 0, c, -6}};
  memcpy(s.mtx, m, sizeof m);
  // Colours as the GPU holds them: whole bytes.
  auto q = [](float v) { return (float)(int)(v * 255.0f + 0.5f) / 255.0f; };
  // q turns 0.15 into 38.25, keeps 38 and returns 38/255. Mesa gets that fraction and byte() below
  // turns it back into 38 for GX, so both light with the same number.
  const float ambient[4] = {q(0.1f), q(0.15f), q(0.2f), 1}, material[4] = {q(0.9f), q(0.8f), q(0.7f), 1};
  const MesaLight lights[2] = {{{-3, 2, -2}, {q(0.6f), q(0.5f), q(0.4f)}, {1, 0.05f, 0.01f}},
                               {{4, -1, -4}, {q(0.2f), q(0.3f), q(0.35f)}, {0.5f, 0.1f, 0}}};
  // Triangles given in eye space; the last two run from inside the view through the near plane.
  const float eye[9][3] = {{-2.5f, -1, -7}, {-2.5f, 1, -7}, {-0.8f, 1, -8},
                           {0.2f, -0.4f, -3}, {0.2f, 0.4f, -3}, {0.3f, 0.4f, -0.5f},
                           {0.9f, -0.4f, -2}, {0.8f, 0.4f, -2.5f}, {0.5f, -0.2f, -0.2f}};
  float pos[9][3];
  for (int i = 0; i < 9; ++i) {  // model = R^T (eye - t)
    float d[3] = {eye[i][0] - m[0][3], eye[i][1] - m[1][3], eye[i][2] - m[2][3]};
    // Sums down column r, which applies the transpose. Vertex 0 has d = (-3, -0.75, -1), so x =
    // -2.4 + 0.6 = -1.8, y = -0.75 and z = -1.8 - 0.8 = -2.6; the matrix takes that back to (-2.5,
    // -1, -7).
    for (int r = 0; r < 3; ++r) pos[i][r] = m[0][r] * d[0] + m[1][r] * d[1] + m[2][r] * d[2];
  }
  float nrm[9][3];
  for (int i = 0; i < 9; ++i) {
    // Both normals have unit length and the rotation keeps it, so lighting does not depend on
    // either side renormalising.
    float v[3] = {i < 3 ? 0.4472136f : -0.9701425f, 0, i < 3 ? 0.8944272f : 0.2425356f};
    memcpy(nrm[i], v, sizeof v);
  }
  std::vector<MesaFeedbackVertex> fb = mesaFeedbackLit(s, ambient, material, lights, 2, 0x90, pos, nrm, 9);

  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
  s.cull = 0;
  gxTestState(s);
  GXLoadNrmMtxImm(s.mtx, GX_PNMTX0);
  auto byte = [](float v) { return (u8)(v * 255.0f + 0.5f); };
  GXSetChanCtrl(GX_COLOR0, GX_TRUE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0 | GX_LIGHT1, GX_DF_CLAMP, GX_AF_SPOT);
  GXSetChanCtrl(GX_ALPHA0, GX_FALSE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
  GXSetChanAmbColor(GX_COLOR0A0, GXColor{byte(ambient[0]), byte(ambient[1]), byte(ambient[2]), 255});
  GXSetChanMatColor(GX_COLOR0A0, GXColor{byte(material[0]), byte(material[1]), byte(material[2]), 255});
  for (int i = 0; i < 2; ++i) {
    GXLightObj l;
    GXInitLightPos(&l, lights[i].pos[0], lights[i].pos[1], lights[i].pos[2]);
    GXInitLightDir(&l, 0, 0, -1);
    GXInitLightColor(&l, GXColor{byte(lights[i].color[0]), byte(lights[i].color[1]), byte(lights[i].color[2]), 255});
    GXInitLightSpot(&l, 0, GX_SP_OFF);
    // With the spot off, only the distance term 1 / (k0 + k1 d + k2 d^2) is left. Light 0 at
    // distance 5 gives 1 / (1 + 0.25 + 0.25), about 0.67.
    GXInitLightAttnK(&l, lights[i].k[0], lights[i].k[1], lights[i].k[2]);
    GXLoadLightObjImm(&l, i ? GX_LIGHT1 : GX_LIGHT0);
  }
  gTapped.clear();
  // Pushes out the state set so far before the tap goes in. The flush after GXEnd likewise has to
  // come before the tap is removed, or the triangles could be processed with nothing recording
  // them.
  GXFlush();
  gdSetTriangleTap(hostGxGpu(), tapVertices, nullptr);
  GXBegin(GX_TRIANGLES, GX_VTXFMT1, 9);
  for (int i = 0; i < 9; ++i) {
    GXPosition3f32(pos[i][0], pos[i][1], pos[i][2]);
    GXNormal3f32(nrm[i][0], nrm[i][1], nrm[i][2]);
  }
  GXEnd();
  GXFlush();
  gdSetTriangleTap(hostGxGpu(), nullptr, nullptr);
  // Three unclipped triangles give exactly 9 corners, so more than 9 shows that the near plane did
  // cut some.
  ASSERT_GT(fb.size(), 9u) << "expected the clipped triangles to gain corners";
  ASSERT_FALSE(gTapped.empty());
  std::vector<MesaFeedbackVertex> tappedAsFb;
  for (const GdTapVertex& t : gTapped) tappedAsFb.push_back({t.x, t.y, t.z, {t.color[0], t.color[1], t.color[2], t.color[3]}});
  std::vector<GdTapVertex> fbAsTap;
  for (const MesaFeedbackVertex& f : fb) fbAsTap.push_back({f.x, f.y, f.z, {f.color[0], f.color[1], f.color[2], f.color[3]}, {}});
  EXPECT_EQ(unmatched(fb, gTapped), 0u) << "expected every Mesa feedback vertex among the GPU's";
  EXPECT_EQ(unmatched(tappedAsFb, fbAsTap), 0u) << "expected every GPU vertex among Mesa's feedback";
  gxTestStart();
}

}  // namespace
