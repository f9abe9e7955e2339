// Lights, material and fog through the command trace: the folded ambient register, what each
// light sends, channel control, and fog by mode and projection.
#include <math.h>
#include <string.h>

#include "deviceTestUtil.h"

namespace {

void litTriangle() {
  wiiglBegin(GL_TRIANGLES);
  wiiglNormal3f(0, 0, 1);
  wiiglVertex3f(0, 0, 0);
  wiiglVertex3f(1, 0, 0);
  wiiglVertex3f(0, 1, 0);
  wiiglEnd();
}

std::string hexLine(const char* prefix, const char* field, U32 v) {
  char b[96];
  snprintf(b, sizeof b, "%s %s=0x%x", prefix, field, v);
  return b;
}

std::string floatWord(const char* reg, F32 f) {
  U32 w;
  memcpy(&w, &f, 4);
  return hexLine(reg, "v", w);
}

class DeviceLights : public Device {
protected:
  void SetUp() override {
    Device::SetUp();
    wiiglInit4();
    for (U32 n = 0; n < 8; ++n) wiiglDisable(GL_LIGHT0 + n);
    wiiglEnable(GL_LIGHTING);
  }
  void TearDown() override {
    wiiglDisable(GL_LIGHTING);
    wiiglDisable(GL_FOG);
  }
};

TEST_F(DeviceLights, AmbientFoldsMaterialModelAndLights) {
  auto t = traceOf(litTriangle);
  EXPECT_EQ(lineOf(t, "XF_AMBIENT[0]"), "XF_AMBIENT[0] rgba=0xa0a0aff")
      << "0.2 x 0.2 = 0.04 (byte 10); alpha 1 x 1 + 1 clamped";
  EXPECT_EQ(lineOf(t, "XF_MATERIAL[0]"), "XF_MATERIAL[0] rgba=0xccccccff");
  EXPECT_EQ(lineOf(t, "XF_COLORCTRL[0]"),
            "XF_COLORCTRL[0] matsrc=0 enable=1 lights0=0x0 ambsrc=0 diffuse=2 attn=1 lights4=0x0");
  EXPECT_EQ(lineOf(t, "XF_ALPHACTRL[0]"),
            "XF_ALPHACTRL[0] matsrc=0 enable=0 lights0=0x0 ambsrc=0 diffuse=2 attn=2 lights4=0x0");

  // A light at (0, 0, 5) with ambient 0.4 and constant attenuation 2: 0.2 of it enters, times the
  // material's 0.2: (0.2 + 0.2) x 0.2 = 0.08 -> byte 20.
  const F32 pos[4] = {0, 0, 5, 1}, amb[4] = {0.4f, 0.4f, 0.4f, 1};
  wiiglLightfv(GL_LIGHT0 + 1, GL_POSITION, pos);
  wiiglLightfv(GL_LIGHT0 + 1, GL_AMBIENT, amb);
  wiiglLightf(GL_LIGHT0 + 1, GL_CONSTANT_ATTENUATION, 2.0f);
  wiiglEnable(GL_LIGHT0 + 1);
  EXPECT_EQ(wiiglGetAmbientColor(), 0x141414FFu);
  t = traceOf(litTriangle);
  EXPECT_EQ(lineOf(t, "XF_AMBIENT[0]"), "XF_AMBIENT[0] rgba=0x141414ff");
  EXPECT_NE(lineOf(t, "XF_COLORCTRL[0]").find("lights0=0x2"), std::string::npos);
  // Only the light's ambient changes: the register follows at the next draw.
  const F32 amb2[4] = {0.8f, 0.8f, 0.8f, 1};
  wiiglLightfv(GL_LIGHT0 + 1, GL_AMBIENT, amb2);
  t = traceOf(litTriangle);
  EXPECT_EQ(lineOf(t, "XF_AMBIENT[0]"), "XF_AMBIENT[0] rgba=0x1e1e1eff") << "(0.4 + 0.2) x 0.2";
  // The back material changes nothing; the front one does.
  const F32 red[4] = {1, 0, 0, 1};
  wiiglMaterialfv(GL_BACK, GL_DIFFUSE, red);
  EXPECT_EQ(countOf(traceOf(litTriangle), "XF_MATERIAL"), 0);
  wiiglMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, red);
  t = traceOf(litTriangle);
  EXPECT_EQ(lineOf(t, "XF_MATERIAL[0]"), "XF_MATERIAL[0] rgba=0xff0000ff");
  // Light numbers past 7 are ignored, never indices.
  const F32 big[4] = {9, 9, 9, 9};
  TWiiglState before = g_state;
  wiiglLightfv(GL_LIGHT0 + 8, GL_AMBIENT, big);
  wiiglLightfv(GL_LIGHT0 + 1000, GL_POSITION, big);
  EXPECT_EQ(memcmp(&before, &g_state, sizeof before), 0);
}

TEST_F(DeviceLights, DirectionalPositionalAndSpotLights) {
  // Under identity transforms: a directional light sent 1e16 along its normalised direction,
  // without attenuation; a spot of 45 degrees flat, its exponent playing no part.
  const F32 dir[4] = {0, 3, 4, 0};
  wiiglLightfv(GL_LIGHT0 + 2, GL_POSITION, dir);
  wiiglEnable(GL_LIGHT0 + 2);
  auto t = traceOf(litTriangle);
  // Light 2's block: colour at 0x0620 + 3, K at +7, position at +10, direction at +13.
  EXPECT_EQ(lineOf(t, "XF_LIGHT[42]"), floatWord("XF_LIGHT[42]", 0.0f));
  EXPECT_EQ(lineOf(t, "XF_LIGHT[43]"), floatWord("XF_LIGHT[43]", 0.6f * 1.0e16f));
  EXPECT_EQ(lineOf(t, "XF_LIGHT[44]"), floatWord("XF_LIGHT[44]", 0.8f * 1.0e16f));
  EXPECT_EQ(lineOf(t, "XF_LIGHT[39]"), floatWord("XF_LIGHT[39]", 1.0f));
  EXPECT_EQ(lineOf(t, "XF_LIGHT[40]"), floatWord("XF_LIGHT[40]", 0.0f));
  EXPECT_EQ(lineOf(t, "XF_LIGHT[35]"), "XF_LIGHT[35] v=0xffffffff") << "diffuse white";
  F32 a0 = 0;
  {
    std::string l = lineOf(t, "XF_LIGHT[36]");
    U32 w = (U32)strtoul(l.substr(l.find("v=") + 2).c_str(), nullptr, 16);
    memcpy(&a0, &w, 4);
  }
  EXPECT_EQ(a0, 1.0f) << "spot off: angle attenuation 1";

  wiiglLightf(GL_LIGHT0 + 2, GL_SPOT_CUTOFF, 45.0f);
  wiiglLightf(GL_LIGHT0 + 2, GL_SPOT_EXPONENT, 10.0f);
  const F32 sd[3] = {0, 0, -2};
  wiiglLightfv(GL_LIGHT0 + 2, GL_SPOT_DIRECTION, sd);
  t = traceOf(litTriangle);
  EXPECT_EQ(lineOf(t, "XF_LIGHT[47]"), floatWord("XF_LIGHT[47]", -1.0f)) << "normalised";
  auto flat = traceOf([] {
    GDSetLightSpot(GX_LIGHT2, 45.0f, GX_SP_FLAT);
    GXFlush();
  });
  for (const char* reg : {"XF_LIGHT[36]", "XF_LIGHT[37]", "XF_LIGHT[38]"})
    EXPECT_EQ(lineOf(t, reg), lineOf(flat, reg)) << reg << ": a flat 45-degree spot";

  // A positional light through a translated model-view: frozen in view space when set.
  wiiglPushMatrix();
  wiiglTranslatef(1, 2, 3);
  const F32 p[4] = {2, 2, 2, 2};
  wiiglLightfv(GL_LIGHT0 + 3, GL_POSITION, p);
  wiiglPopMatrix();
  wiiglLightf(GL_LIGHT0 + 3, GL_QUADRATIC_ATTENUATION, 0.5f);
  wiiglEnable(GL_LIGHT0 + 3);
  t = traceOf(litTriangle);
  EXPECT_EQ(lineOf(t, "XF_LIGHT[58]"), floatWord("XF_LIGHT[58]", 2.0f));
  EXPECT_EQ(lineOf(t, "XF_LIGHT[59]"), floatWord("XF_LIGHT[59]", 3.0f));
  EXPECT_EQ(lineOf(t, "XF_LIGHT[60]"), floatWord("XF_LIGHT[60]", 4.0f));
  EXPECT_EQ(lineOf(t, "XF_LIGHT[57]"), floatWord("XF_LIGHT[57]", 0.5f));
}

TEST_F(DeviceLights, UnlitChannelsTakeColoursFromVerticesOrTheRegister) {
  wiiglDisable(GL_LIGHTING);
  auto t = traceOf(drawTriangle);
  EXPECT_EQ(lineOf(t, "XF_COLORCTRL[0]"),
            "XF_COLORCTRL[0] matsrc=1 enable=0 lights0=0x0 ambsrc=0 diffuse=0 attn=2 lights4=0x0");
  // A vertex-array draw without colour arrays colours from the register: the current colour.
  static F32 pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  F32* p = arena<F32>(9);
  memcpy(p, pos, sizeof pos);
  wiiglColor4ub(10, 20, 30, 40);
  wiiglEnableClientState(GL_VERTEX_ARRAY);
  wiiglVertexPointer(3, GL_FLOAT, 0, p);
  t = traceOf([] { wiiglDrawArrays(GL_TRIANGLES, 0, 3); });
  EXPECT_EQ(lineOf(t, "XF_MATERIAL[0]"), "XF_MATERIAL[0] rgba=0xa141e28");
  EXPECT_NE(lineOf(t, "XF_COLORCTRL[0]").find("matsrc=0"), std::string::npos);
  // A lit draw in between puts the material there; the next register draw sends the colour again.
  wiiglEnable(GL_LIGHTING);
  traceOf([] { wiiglDrawArrays(GL_TRIANGLES, 0, 3); });
  wiiglDisable(GL_LIGHTING);
  t = traceOf([] { wiiglDrawArrays(GL_TRIANGLES, 0, 3); });
  EXPECT_EQ(lineOf(t, "XF_MATERIAL[0]"), "XF_MATERIAL[0] rgba=0xa141e28");
  wiiglDisableClientState(GL_VERTEX_ARRAY);
}

TEST_F(DeviceLights, FogByModeAndProjection) {
  wiiglDisable(GL_LIGHTING);
  wiiglMatrixMode(GL_PROJECTION);
  wiiglLoadIdentity();
  wiiglFrustum(-1, 1, -1, 1, 1, 100);
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglEnable(GL_FOG);
  wiiglFogi(GL_FOG_MODE, GL_EXP);
  wiiglFogf(GL_FOG_DENSITY, 0.5f);
  const F32 grey[4] = {0.5f, 0.5f, 0.5f, 1};
  wiiglFogfv(GL_FOG_COLOR, grey);
  auto want = [](GXFogType type, F32 start, F32 end, F32 n, F32 f, GXColor c) {
    return traceOf([=] {
      GDSetFog(type, start, end, n, f, c);
      GXFlush();
    });
  };
  auto same = [](const std::vector<std::string>& got, const std::vector<std::string>& ref,
                 const char* name) {
    for (const char* reg : {"FOG_PARAM[0]", "FOG_PARAM[1]", "FOG_PARAM[2]", "FOG_PARAM[3]",
                            "FOG_TYPE", "FOG_COLOR"})
      EXPECT_EQ(lineOf(got, reg), lineOf(ref, reg)) << name << ": " << reg;
  };
  const GXColor g = {127, 127, 127, 255};
  same(traceOf(drawTriangle), want(GX_FOG_PERSP_EXP, 0, 16, 1, 100, g), "exp, density 0.5");
  wiiglFogi(GL_FOG_MODE, GL_EXP2);
  same(traceOf(drawTriangle), want(GX_FOG_PERSP_EXP2, 0, 16, 1, 100, g), "exp2");
  wiiglFogi(GL_FOG_MODE, 0x1234);  // refused, still marks fog
  EXPECT_EQ(countOf(traceOf(drawTriangle), "FOG_TYPE"), 1);
  wiiglFogi(GL_FOG_MODE, GL_LINEAR);
  wiiglFogf(GL_FOG_START, 10);
  wiiglFogf(GL_FOG_END, 50);
  same(traceOf(drawTriangle), want(GX_FOG_PERSP_LIN, 10, 50, 1, 100, g), "linear");
  // An orthographic projection turns the same fog orthographic at the next draw.
  wiiglMatrixMode(GL_PROJECTION);
  wiiglLoadIdentity();
  wiiglOrtho(0, 640, 0, 480, -1, 1);
  wiiglMatrixMode(GL_MODELVIEW);
  same(traceOf(drawTriangle), want(GX_FOG_ORTHO_LIN, 10, 50, -1, 1, g), "linear after ortho");
  wiiglFogi(GL_FOG_MODE, GL_EXP);
  same(traceOf(drawTriangle), want(GX_FOG_ORTHO_EXP, 0, 16, -1, 1, g), "exp after ortho");
  // A density of 0 or less sends no fog rather than an end at infinity.
  for (F32 d : {0.0f, -1.0f}) {
    wiiglFogf(GL_FOG_DENSITY, d);
    same(traceOf(drawTriangle), want(GX_FOG_NONE, 0, 1, 0, 1, GXColor{0, 0, 0, 0}), "density 0");
  }
  wiiglDisable(GL_FOG);
  same(traceOf(drawTriangle), want(GX_FOG_NONE, 0, 1, 0, 1, GXColor{0, 0, 0, 0}), "fog off");
  wiiglMatrixMode(GL_PROJECTION);
  wiiglLoadIdentity();
  wiiglMatrixMode(GL_MODELVIEW);
}

}  // namespace

#include "device_lit_mesa.h"

namespace {

void tapLit(const GdTapVertex* v3, void* user) {
  auto* out = static_cast<std::vector<GdTapVertex>*>(user);
  out->insert(out->end(), v3, v3 + 3);
}

// Directional lights light the same normals as OpenGL does: the device's one lit channel
// multiplies the folded ambient by the material's diffuse colour, so the scenes keep that
// product equal to OpenGL's (a white material with ambient, or no ambient).
TEST_F(DeviceLights, LitVertexColoursMatchMesaWithDirectionalLights) {
  // Whole-byte colours, as the GPU holds them.
  auto q = [](float v) { return (float)(int)(v * 255.0f + 0.5f) / 255.0f; };
  MesaLitScene scenes[2] = {};
  {
    MesaLitScene& s = scenes[0];
    const float zero[4] = {0, 0, 0, 1}, mat[4] = {q(0.9f), q(0.6f), q(0.3f), 1};
    memcpy(s.modelAmbient, zero, 16);
    memcpy(s.matAmbient, zero, 16);
    memcpy(s.matDiffuse, mat, 16);
    s.lights = 3;
    const float d[3][4] = {{0, 0, 1, 0}, {1, 1, 0.5f, 0}, {-1, 0.2f, 0.3f, 0}};
    const float c[3][4] = {{q(0.5f), q(0.4f), q(0.3f), 1}, {q(0.3f), q(0.5f), q(0.2f), 1},
                           {q(0.6f), q(0.1f), q(0.7f), 1}};
    memcpy(s.dir, d, sizeof d);
    memcpy(s.diffuse, c, sizeof c);
    for (int i = 0; i < 3; ++i) memcpy(s.ambient[i], zero, 16);
  }
  {
    MesaLitScene& s = scenes[1];
    const float amb[4] = {q(0.2f), q(0.2f), q(0.2f), 1}, white[4] = {1, 1, 1, 1},
                mamb[4] = {q(0.6f), q(0.4f), q(0.5f), 1};
    memcpy(s.modelAmbient, amb, 16);
    memcpy(s.matAmbient, mamb, 16);
    memcpy(s.matDiffuse, white, 16);
    s.lights = 2;
    const float d[2][4] = {{0.3f, -0.4f, 1, 0}, {0, 1, 0, 0}};
    const float c[2][4] = {{q(0.4f), q(0.3f), q(0.2f), 1}, {q(0.2f), q(0.4f), q(0.1f), 1}};
    const float la[2][4] = {{q(0.1f), q(0.2f), q(0.3f), 1}, {q(0.2f), 0, q(0.1f), 1}};
    memcpy(s.dir, d, sizeof d);
    memcpy(s.diffuse, c, sizeof c);
    memcpy(s.ambient, la, sizeof la);
  }
  const float nrm[6][3] = {{0, 0, 1},     {0.6f, 0, 0.8f}, {0, 0.6f, 0.8f},
                           {-0.8f, 0.6f, 0}, {0, 0, -1},  {0.48f, 0.6f, 0.64f}};
  for (int sc = 0; sc < 2; ++sc) {
    const MesaLitScene& s = scenes[sc];
    float want[6][4];
    ASSERT_TRUE(mesaLitColors(s, nrm, 6, want)) << "no software OpenGL context";
    deviceReset();
    wiiglInit4();
    wiiglEnable(GL_LIGHTING);
    for (U32 n = 0; n < 8; ++n) wiiglDisable(GL_LIGHT0 + n);
    wiiglLightModelfv(GL_LIGHT_MODEL_AMBIENT, s.modelAmbient);
    wiiglMaterialfv(GL_FRONT, GL_AMBIENT, s.matAmbient);
    wiiglMaterialfv(GL_FRONT, GL_DIFFUSE, s.matDiffuse);
    for (int i = 0; i < s.lights; ++i) {
      wiiglLightfv(GL_LIGHT0 + i, GL_POSITION, s.dir[i]);
      wiiglLightfv(GL_LIGHT0 + i, GL_DIFFUSE, s.diffuse[i]);
      wiiglLightfv(GL_LIGHT0 + i, GL_AMBIENT, s.ambient[i]);
      wiiglEnable(GL_LIGHT0 + i);
    }
    std::vector<GdTapVertex> got;
    GXFlush();
    gdSetTriangleTap(hostGxGpu(), tapLit, &got);
    wiiglBegin(GL_TRIANGLES);
    for (int i = 0; i < 6; ++i) {
      wiiglNormal3fv(nrm[i]);
      wiiglVertex3f(0.1f * (i % 3), 0.1f * (i % 3 == 1), -0.5f);
    }
    wiiglEnd();
    GXFlush();
    gdSetTriangleTap(hostGxGpu(), nullptr, nullptr);
    ASSERT_EQ(got.size(), 6u);
    for (int i = 0; i < 6; ++i)
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(got[i].color[c], want[i][c], 2.0f)
            << "scene " << sc << " normal " << i << " channel " << c;
    wiiglDisable(GL_LIGHTING);
  }
}

}  // namespace
