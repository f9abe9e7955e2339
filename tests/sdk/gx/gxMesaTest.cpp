// The GPU against Mesa's software rasterizer: the same geometry through GX and through OpenGL,
// compared pixel by pixel (colour within 2 per channel, depth within 1/4096 of the range).
#include <gtest/gtest.h>

#include <vector>

#include "gxTestUtil.h"

namespace {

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
  out.push_back({"near-clipped triangle", p, {{0x90, {V(-1, -1, 2, 255, 0, 0), V(0, 1.5f, -10, 0, 255, 0), V(1.5f, -1, -3, 0, 0, 255)}}}});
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
        for (int sh = 0; sh < 24; sh += 8) {
          int d = (int)((gc >> sh) & 255) - (int)((m >> sh) & 255);
          ok &= d >= -2 && d <= 2;
        }
        good += ok;
        if (gc != 0xFF102030u) ++drawn;
        int dz = (int)gz - (int)mz[y * 640 + x];
        if (ok && (dz > 4096 || dz < -4096)) ++zbad;
      }
    if (getenv("GX_TEST_VERBOSE")) printf("%-30s good %.3f%% drawn %zu zbad %zu\n", c.name, good * 100.0 / total, drawn, zbad);
    EXPECT_GE(good * 1000, total * 995) << c.name << ": expected >= 99.5% matching pixels, got " << good * 100.0 / total << "%";
    EXPECT_LE(zbad * 1000, total * 5) << c.name << ": depth differs at " << zbad << " pixels";
    if (c.scene.zFunc != GX_NEVER) EXPECT_GT(drawn, 1000u) << c.name << ": nothing drawn";
  }
}

}  // namespace
