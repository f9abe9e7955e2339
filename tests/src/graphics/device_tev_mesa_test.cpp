// The texture environment through pixels: one textured quad drawn by the device into the GPU's
// frame buffer, against Mesa's fixed-function texture environment (GL_COMBINE included) on
// llvmpipe with the same texels and colours, and the device's own combine values against their
// formulas. Alpha reaches the colour through a blend over a known background (the frame buffer
// keeps no alpha).
#include <math.h>

#include "../../sdk/gx/mesaPixel.h"
#include "../../sdk/gx/mesaRef.h"
#include "deviceTestUtil.h"
#include "../../oracle.h"

namespace {

// Runs a table of texture environment programs twice, opaque and blended, and compares the GPU's
// frame with a reference around the sixteen texel centres. The fixture makes an RGBA and an
// alpha-only texture from kTex; a program sets up the device's units with them, deviceQuad draws,
// and mesaQuad draws the same rectangle from matching MesaTexUnit values. A program without Mesa
// units is judged by its formula, computed in worstDifference. Both sides take texels, colours and
// corners from the same constants, so a change there reaches both. Both frames are cleared before
// the draws, and the GPU has to finish before its pixels are read.
constexpr int kClampToEdge = 0x812F;  // OpenGL's, for Mesa
const U8 kPrimary[4] = {200, 120, 60, 180}, kSecondary[4] = {30, 220, 90, 250};
const U8 kBackground[3] = {16, 32, 48};
const F32 kConst[4] = {0.25f, 0.5f, 0.75f, 0.4f}, kConst2[4] = {0.1f, 0.3f, 0.05f, 0.8f};

// 4 x 4 texels, rows from t = 0; alpha steps of 17 so that an alpha-only (4-bit) texture keeps it.
struct Texels {
  // Indexed by row * 4 + column, the order of the upload, so texel (i, j) of the comparison is
  // rgba[j * 4 + i].
  U8 rgba[16][4];
  Texels() {
    for (int i = 0; i < 16; ++i) {
      rgba[i][0] = (U8)(17 * i);
      rgba[i][1] = (U8)(255 - 16 * i);
      rgba[i][2] = (U8)((i * 67) & 255);
      // 7 and 16 share no factor, so the sixteen texels get sixteen different alphas in an order
      // unlike red's: texel 3 has 21 % 16 = 5, alpha 85. That is 0x55, two equal nibbles, which is
      // why four bits are enough to restore it.
      rgba[i][3] = (U8)(17 * ((i * 7) % 16));
    }
  }
};
const Texels kTex;

// Screen rectangle of the quad in OpenGL window coordinates (y up), 80 pixels a texel.
constexpr int kX0 = 100, kY0 = 60, kSide = 320;

// Builds the Mesa counterpart of deviceUnit: same texels, mode and constant colour. Texels are
// packed as alpha, red, green, blue from the top byte down, so texel 1 (17, 239, 67, alpha 119)
// becomes 0x7711EF43. Alpha is widened to unsigned before its shift because values from 128 up
// would otherwise reach the sign bit of an int.
MesaTexUnit mesaUnit(bool alphaOnly, int mode) {
  MesaTexUnit u = {};
  std::vector<uint32_t> lv(16);
  for (int i = 0; i < 16; ++i)
    lv[i] = (uint32_t)kTex.rgba[i][3] << 24 | kTex.rgba[i][0] << 16 | kTex.rgba[i][1] << 8 | kTex.rgba[i][2];
  u.levels.push_back(lv);
  u.w = u.h = 4;
  u.minFilter = u.magFilter = GL_NEAREST;
  u.wrapS = u.wrapT = kClampToEdge;
  u.envMode = mode;
  u.alphaOnly = alphaOnly;
  u.rgbScale = 1;
  memcpy(u.envColor, kConst, sizeof kConst);
  return u;
}
// Pairs are (source, operand) in argument order and replace the start-up arguments from the first
// one on; those not listed keep their defaults. With empty lists GL_MODULATE is therefore texture
// times previous, and GL_INTERPOLATE weighs the two by the constant's alpha.
MesaTexUnit mesaCombine(int rgbFn, int alphaFn, std::initializer_list<std::pair<int, int>> rgb,
                        std::initializer_list<std::pair<int, int>> alpha) {
  MesaTexUnit u = mesaUnit(false, GL_COMBINE);
  u.combineRGB = rgbFn;
  u.combineAlpha = alphaFn;
  // OpenGL's start-up arguments, as the device's.
  const int src[3] = {GL_TEXTURE, GL_PREVIOUS, GL_CONSTANT};
  for (int i = 0; i < 3; ++i) {
    u.srcRGB[i] = u.srcAlpha[i] = src[i];
    u.opRGB[i] = i < 2 ? GL_SRC_COLOR : GL_SRC_ALPHA;
    u.opAlpha[i] = GL_SRC_ALPHA;
  }
  int i = 0;
  // The comma operator orders the two assignments, so source and operand go to the same index
  // before i moves on.
  for (auto [s, o] : rgb) u.srcRGB[i] = s, u.opRGB[i++] = o;
  i = 0;
  for (auto [s, o] : alpha) u.srcAlpha[i] = s, u.opAlpha[i++] = o;
  return u;
}

// A Mesa unit with another constant colour.
MesaTexUnit withConstant(MesaTexUnit u, const F32* color) {
  // The unit came in by value, so the caller's unit keeps its own constant. The array size decides
  // how much is read: color has to point at four floats.
  memcpy(u.envColor, color, sizeof u.envColor);
  return u;
}

// The device's unit u with the test texture (RGBA or alpha-only) and mode.
void deviceUnit(U32 u, GLuint tex, GLenum mode) {
  // Unit u stays the active one on return. The programs rely on this: the scale, constant colour
  // and coordinate mapping calls that follow deviceUnit or deviceCombine apply to the unit set up
  // last.
  wiiglActiveTextureARB(GL_TEXTURE0_ARB + u);
  wiiglEnable(GL_TEXTURE_2D);
  wiiglBindTexture(GL_TEXTURE_2D, tex);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, (GLint)mode);
  wiiglTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, kConst);
}
void env(GLenum pname, GLenum v) { wiiglTexEnvi(GL_TEXTURE_ENV, pname, (GLint)v); }
// Works as mesaCombine does, but on live state: arguments not listed keep what the unit already
// holds, which matches Mesa's defaults because the test resets the device before each program.
// Sources and operands have consecutive enum values, so adding i selects the argument. The colour
// list may hold four pairs, as the interpolate-then-modulate programs need.
void deviceCombine(U32 u, GLuint tex, GLenum rgbFn, GLenum alphaFn,
                   std::initializer_list<std::pair<GLenum, GLenum>> rgb,
                   std::initializer_list<std::pair<GLenum, GLenum>> alpha) {
  deviceUnit(u, tex, GL_COMBINE);
  env(GL_COMBINE_RGB, rgbFn);
  env(GL_COMBINE_ALPHA, alphaFn);
  U32 i = 0;
  for (auto [s, o] : rgb) env(GL_SOURCE0_RGB + i, s), env(GL_OPERAND0_RGB + i++, o);
  i = 0;
  for (auto [s, o] : alpha) env(GL_SOURCE0_ALPHA + i, s), env(GL_OPERAND0_ALPHA + i++, o);
}

// Colour (r, g, b) and alpha out of the environment for texel T, in 0..1.
using Formula = void (*)(const F32* T, const F32* P, const F32* S, F32* out);
F32 clamp1(F32 v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// One table entry. The units in mesa, unit 0 first, must describe the same environment that device
// sets up; if the list is empty, formula must be set, since worstDifference then calls it.
struct Program {
  const char* name;
  // The texture names are passed at the call, not captured, because the table is built once while
  // SetUp makes new textures for every pass.
  std::function<void(GLuint rgba, GLuint alpha)> device;
  std::vector<MesaTexUnit> mesa;  // empty: the formula
  Formula formula;
};

// The test body also calls SetUp and TearDown itself, around each program and blend setting, so
// both have to work repeatedly within one test.
class DeviceTevMesa : public Device {
protected:
  GLuint rgba = 0, alpha = 0;
  void SetUp() override {
    Device::SetUp();
    GLuint* names[2] = {&rgba, &alpha};
    const GLint formats[2] = {GL_RGBA, GL_ALPHA};
    // Both textures are uploaded from the same RGBA texels and differ in internal format alone.
    // Nearest filtering keeps each texel a flat 80-pixel square, so a patch around its centre has
    // a single expected colour.
    for (int i = 0; i < 2; ++i) {
      wiiglGenTextures(1, names[i]);
      wiiglBindTexture(GL_TEXTURE_2D, *names[i]);
      wiiglTexImage2D(GL_TEXTURE_2D, 0, formats[i], 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTex.rgba);
      wiiglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      wiiglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      wiiglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
      wiiglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    }
    wiiglBindTexture(GL_TEXTURE_2D, 0);
    wiiglMatrixMode(GL_PROJECTION);
    wiiglLoadIdentity();
    // One unit is one pixel, with y up, so kX0, kY0 and kSide can be used directly as vertex
    // positions.
    wiiglOrtho(0, 640, 0, 480, -1, 1);
    wiiglMatrixMode(GL_MODELVIEW);
    wiiglLoadIdentity();
    // Everything goes out again at the first draw: the reset drops the bits of units that were
    // off (their texture matrices among them).
    wiiglDirtyAll();
  }
  void TearDown() override {
    for (U32 u = 0; u < 8; ++u) {
      wiiglActiveTextureARB(GL_TEXTURE0_ARB + u);
      wiiglDisable(GL_TEXTURE_2D);
    }
    wiiglActiveTextureARB(GL_TEXTURE0_ARB);
    wiiglDisable(GL_BLEND);
    GLuint names[2] = {rgba, alpha};
    wiiglDeleteTextures(2, names);
    wiiglPurgeTextures();
    drawTriangle();
  }
};

// The quad's corners: window position (y up) and coordinates.
const float kCorner[4][4] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 1}, {0, 1, 0, 1}};

// The colour and coordinate calls set current values that wiiglVertex3f then takes, so they have
// to come before it. Channel 1 is written first and channel 0 selected again afterwards, which
// leaves later colour calls on the primary colour. Units 0 and 1 get equal coordinates, so
// programs with two units read the same texel in both.
void deviceQuad() {
  wiiglBegin(GL_QUADS);
  for (const auto& c : kCorner) {
    wiiglActiveColorKESTRO(GL_COLOR_CHANNEL0_KESTRO + 1);
    wiiglColor4ub(kSecondary[0], kSecondary[1], kSecondary[2], kSecondary[3]);
    wiiglActiveColorKESTRO(GL_COLOR_CHANNEL0_KESTRO);
    wiiglColor4ub(kPrimary[0], kPrimary[1], kPrimary[2], kPrimary[3]);
    wiiglMultiTexCoord2fARB(GL_TEXTURE0_ARB, c[2], c[3]);
    wiiglMultiTexCoord2fARB(GL_TEXTURE0_ARB + 1, c[2], c[3]);
    wiiglVertex3f(kX0 + kSide * c[0], kY0 + kSide * c[1], 0);
  }
  wiiglEnd();
}

// Draws kCorner's rectangle with y counted downwards, as the frame's rows are: the lower edge is
// at 480 - 60 = 420, the upper one at 480 - 380 = 100. The height of 528 stands in both projection
// and viewport and cancels out, so a vertex at y 420 lands on row 420. The vertices carry the
// primary colour but no secondary one, so a program that reads channel 1 needs a formula.
void mesaQuad(const std::vector<MesaTexUnit>& units) {
  MesaScene s = {};
  s.ortho = true;
  s.proj[0] = 2.0f / 640; s.proj[1] = -1; s.proj[2] = -2.0f / 528; s.proj[3] = 1;
  s.proj[4] = 1; s.proj[5] = 0;
  s.mtx[0][0] = s.mtx[1][1] = s.mtx[2][2] = 1;
  float vp[6] = {0, 0, 640, 528, 0, 1};
  memcpy(s.viewport, vp, sizeof vp);
  s.zFunc = GX_ALWAYS;
  MesaTexVertex v[4];
  for (int i = 0; i < 4; ++i) {
    const float* c = kCorner[i];
    v[i] = MesaTexVertex{{kX0 + kSide * c[0], 480 - (kY0 + kSide * c[1]), -0.5f},
                         {kPrimary[0], kPrimary[1], kPrimary[2], kPrimary[3]},
                         {{c[2], c[3]}, {c[2], c[3]}}};
  }
  mesaDrawTextured(s, 0x80, v, 4, units.data(), (int)units.size());
}

// Gives both frames the same background, which the blended passes mix in. The GPU clears as part
// of a display copy, when GXCopyDisp's second argument is GX_TRUE; Mesa gets the same colour as
// 0xFF102030 and the same depth.
void clearBoth() {
  GXSetCopyClear(GXColor{kBackground[0], kBackground[1], kBackground[2], 255}, 0xFFFFFF);
  GXSetDispCopySrc(0, 0, 640, 480);
  // No picture, only the clear: the destination stride register is shared with the texture
  // copy, and a stride left by an earlier texture copy would refuse the copy and its clear.
  GXSetDispCopyDst(0, 0);
  // Static, so that the many passes share one block and do not allocate a new one each time.
  static void* dest = wiiglGpuAlloc(32);
  GXCopyDisp(dest, GX_TRUE);
  GXFlush();
  mesaClear(0xFF000000u | kBackground[0] << 16 | kBackground[1] << 8 | kBackground[2], 0xFFFFFF);
}

// The largest channel difference over an 11 x 11 patch at each texel's centre between the
// GPU's frame and the reference (Mesa's frame, or the formula blended as the pass draws).
int worstDifference(const Program& p, bool blended, std::string& where) {
  std::vector<uint32_t> mc, mz;
  // Mesa's frame is read once per call. For formula programs mc stays empty, so it must not be
  // indexed.
  if (p.mesa.size()) mesaRead(mc, mz);
  int worst = 0;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      // Row j counts from t = 0 at the bottom while the frame's rows count from the top. Texel (0,
      // 0) has its centre at column 140, row 480 - 100 = 380; texel (3, 3) at column 380, row 140.
      int cx = kX0 + 80 * i + 40, cy = 480 - (kY0 + 80 * j + 40);
      int want[3] = {0, 0, 0};
      if (!p.mesa.size()) {
        F32 T[4], P[4], S[4], out[4];
        for (int c = 0; c < 4; ++c) {
          T[c] = kTex.rgba[j * 4 + i][c] / 255.0f;
          P[c] = kPrimary[c] / 255.0f;
          S[c] = kSecondary[c] / 255.0f;
        }
        p.formula(T, P, S, out);
        for (int c = 0; c < 3; ++c) {
          // Formulas may leave 0..1 and are clamped before the blend, as the environment's output
          // is. Modulate-add on texel 15's red gives 1 x 0.784 + 0.25 = 1.034, which counts as 1.
          // With alpha 0 the blend yields the background: 16, 32, 48.
          F32 v = clamp1(out[c]);
          if (blended) v = v * clamp1(out[3]) + kBackground[c] / 255.0f * (1 - clamp1(out[3]));
          want[c] = (int)lroundf(v * 255.0f);
        }
      }
      // The patch ends 35 pixels short of the texel's edges, so differences in how the two
      // renderers place edges don't count.
      for (int y = cy - 5; y <= cy + 5; ++y)
        for (int x = cx - 5; x <= cx + 5; ++x) {
          u32 g;
          GXPeekARGB((u16)x, (u16)y, &g);
          for (int c = 0; c < 3; ++c) {
            int gc = (int)(g >> (16 - 8 * c)) & 255;
            int wc = p.mesa.size() ? (int)(mc[(size_t)y * 640 + x] >> (16 - 8 * c)) & 255 : want[c];
            // Strictly greater, so where names the first pixel that reached the worst difference
            // and stays empty if all agree.
            if (abs(gc - wc) > worst) {
              worst = abs(gc - wc);
              char b[96];
              snprintf(b, sizeof b, "texel (%d, %d) channel %d: expected %d, got %d", i, j, c, wc, gc);
              where = b;
            }
          }
        }
    }
  return worst;
}

TEST_F(DeviceTevMesa, ProgramsMatchMesaAndTheirFormulas) {
  KALVO_NEED_ORACLE(mesaInit(), "no software GL");
  const std::vector<Program> programs = {
      {"no unit", [](GLuint, GLuint) {}, {}, [](const F32*, const F32* P, const F32*, F32* o) {
         // 16 bytes are the four floats of the primary colour: with no unit on, it passes
         // unchanged.
         memcpy(o, P, 16);
       }},
      {"modulate", [](GLuint t, GLuint) { deviceUnit(0, t, GL_MODULATE); },
       {mesaUnit(false, GL_MODULATE)}, nullptr},
      {"replace, alpha-only texture", [](GLuint, GLuint a) { deviceUnit(0, a, GL_REPLACE); },
       {mesaUnit(true, GL_REPLACE)}, nullptr},
      {"decal", [](GLuint t, GLuint) { deviceUnit(0, t, GL_DECAL); },
       {mesaUnit(false, GL_DECAL)}, nullptr},
      {"combine replace", [](GLuint t, GLuint) {
         deviceCombine(0, t, GL_REPLACE, GL_REPLACE, {{GL_TEXTURE, GL_SRC_ALPHA}}, {{GL_PRIMARY_COLOR, GL_SRC_ALPHA}});
       },
       {mesaCombine(GL_REPLACE, GL_REPLACE, {{GL_TEXTURE, GL_SRC_ALPHA}}, {{GL_PRIMARY_COLOR, GL_SRC_ALPHA}})}, nullptr},
      {"combine modulate, scale 2", [](GLuint t, GLuint) {
         // Texel 0's green shows the scale: 255 x 120 / 255 = 120, doubled to 240. The alpha is
         // not scaled.
         deviceCombine(0, t, GL_MODULATE, GL_MODULATE, {}, {});
         wiiglTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 2.0f);
       },
       {[] {
         // A lambda called on the spot, because the field has to be changed inside an initialiser.
         MesaTexUnit u = mesaCombine(GL_MODULATE, GL_MODULATE, {}, {});
         u.rgbScale = 2;
         return u;
       }()}, nullptr},
      {"combine modulate, scale 3 reads as 1", [](GLuint t, GLuint) {
         deviceCombine(0, t, GL_MODULATE, GL_MODULATE, {}, {});
         wiiglTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 3.0f);
       },
       {mesaCombine(GL_MODULATE, GL_MODULATE, {}, {})}, nullptr},
      {"combine add", [](GLuint t, GLuint) { deviceCombine(0, t, GL_ADD, GL_ADD, {}, {}); },
       {mesaCombine(GL_ADD, GL_ADD, {}, {})}, nullptr},
      {"combine interpolate by the constant", [](GLuint t, GLuint) {
         // The weight is the constant's alpha, 0.4: texel 15's red becomes 255 x 0.4 + 200 x 0.6 =
         // 222.
         deviceCombine(0, t, GL_INTERPOLATE, GL_INTERPOLATE, {}, {});
       },
       {mesaCombine(GL_INTERPOLATE, GL_INTERPOLATE, {}, {})}, nullptr},
      {"combine with the constant's colour", [](GLuint t, GLuint) {
         // The alpha sum 0.4 + 180 / 255 exceeds 1 and has to be clamped, so the blended pass
         // should show no background.
         deviceCombine(0, t, GL_MODULATE, GL_ADD, {{GL_CONSTANT, GL_SRC_COLOR}, {GL_TEXTURE, GL_SRC_COLOR}},
                       {{GL_CONSTANT, GL_SRC_ALPHA}, {GL_PRIMARY_COLOR, GL_SRC_ALPHA}});
       },
       {mesaCombine(GL_MODULATE, GL_ADD, {{GL_CONSTANT, GL_SRC_COLOR}, {GL_TEXTURE, GL_SRC_COLOR}},
                    {{GL_CONSTANT, GL_SRC_ALPHA}, {GL_PRIMARY_COLOR, GL_SRC_ALPHA}})}, nullptr},
      {"constants in two units", [](GLuint t, GLuint) {
         deviceCombine(0, t, GL_MODULATE, GL_MODULATE, {{GL_TEXTURE, GL_SRC_COLOR}, {GL_CONSTANT, GL_SRC_COLOR}}, {});
         deviceCombine(1, t, GL_ADD, GL_MODULATE, {{GL_CONSTANT, GL_SRC_COLOR}, {GL_PREVIOUS, GL_SRC_COLOR}},
                       {{GL_CONSTANT, GL_SRC_ALPHA}, {GL_PREVIOUS, GL_SRC_ALPHA}});
         // Has to follow deviceCombine, which gives unit 1 kConst through deviceUnit. Two
         // different constants reveal a unit that reads the other's.
         wiiglTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, kConst2);
       },
       {mesaCombine(GL_MODULATE, GL_MODULATE, {{GL_TEXTURE, GL_SRC_COLOR}, {GL_CONSTANT, GL_SRC_COLOR}}, {}),
        withConstant(mesaCombine(GL_ADD, GL_MODULATE, {{GL_CONSTANT, GL_SRC_COLOR}, {GL_PREVIOUS, GL_SRC_COLOR}},
                                 {{GL_CONSTANT, GL_SRC_ALPHA}, {GL_PREVIOUS, GL_SRC_ALPHA}}),
                     kConst2)},
       nullptr},
      // The constant's colour and its alpha (which differs from every colour channel) in one
      // combine: a fog's interpolate(constant, previous, constant alpha), and the reverse
      // roles interpolated by the texture, each followed or preceded by another unit.
      {"fog: the constant by its alpha over the primary colour", [](GLuint t, GLuint) {
         // Green should come out as 127.5 x 0.4 + 120 x 0.6 = 123, whatever the texel.
         deviceCombine(0, t, GL_INTERPOLATE, GL_REPLACE,
                       {{GL_CONSTANT, GL_SRC_COLOR}, {GL_PREVIOUS, GL_SRC_COLOR}, {GL_CONSTANT, GL_SRC_ALPHA}},
                       {{GL_PREVIOUS, GL_SRC_ALPHA}});
       },
       {mesaCombine(GL_INTERPOLATE, GL_REPLACE,
                    {{GL_CONSTANT, GL_SRC_COLOR}, {GL_PREVIOUS, GL_SRC_COLOR}, {GL_CONSTANT, GL_SRC_ALPHA}},
                    {{GL_PREVIOUS, GL_SRC_ALPHA}})}, nullptr},
      {"fog in unit 1 over the modulated texture", [](GLuint t, GLuint) {
         deviceUnit(0, t, GL_MODULATE);
         deviceCombine(1, t, GL_INTERPOLATE, GL_REPLACE,
                       {{GL_CONSTANT, GL_SRC_COLOR}, {GL_PREVIOUS, GL_SRC_COLOR}, {GL_CONSTANT, GL_SRC_ALPHA}},
                       {{GL_PREVIOUS, GL_SRC_ALPHA}});
         wiiglTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, kConst2);
       },
       {mesaUnit(false, GL_MODULATE),
        withConstant(mesaCombine(GL_INTERPOLATE, GL_REPLACE,
                                 {{GL_CONSTANT, GL_SRC_COLOR}, {GL_PREVIOUS, GL_SRC_COLOR}, {GL_CONSTANT, GL_SRC_ALPHA}},
                                 {{GL_PREVIOUS, GL_SRC_ALPHA}}),
                     kConst2)},
       nullptr},
      {"constant alpha and colour by the texture, then a second constant", [](GLuint t, GLuint) {
         // The texture is the weight here: where a channel is 0 the constant's colour comes
         // through, where it is 255 the constant's alpha, 0.4. Unit 1 then adds its own constant.
         deviceCombine(0, t, GL_INTERPOLATE, GL_REPLACE,
                       {{GL_CONSTANT, GL_SRC_ALPHA}, {GL_CONSTANT, GL_SRC_COLOR}, {GL_TEXTURE, GL_SRC_COLOR}},
                       {{GL_CONSTANT, GL_SRC_ALPHA}});
         deviceCombine(1, t, GL_ADD, GL_MODULATE, {{GL_CONSTANT, GL_SRC_COLOR}, {GL_PREVIOUS, GL_SRC_COLOR}},
                       {{GL_TEXTURE, GL_SRC_ALPHA}, {GL_PREVIOUS, GL_SRC_ALPHA}});
         wiiglTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, kConst2);
       },
       {mesaCombine(GL_INTERPOLATE, GL_REPLACE,
                    {{GL_CONSTANT, GL_SRC_ALPHA}, {GL_CONSTANT, GL_SRC_COLOR}, {GL_TEXTURE, GL_SRC_COLOR}},
                    {{GL_CONSTANT, GL_SRC_ALPHA}}),
        withConstant(mesaCombine(GL_ADD, GL_MODULATE, {{GL_CONSTANT, GL_SRC_COLOR}, {GL_PREVIOUS, GL_SRC_COLOR}},
                                 {{GL_TEXTURE, GL_SRC_ALPHA}, {GL_PREVIOUS, GL_SRC_ALPHA}}),
                     kConst2)},
       nullptr},
      {"unit 1 on unit 0's coordinates", [](GLuint t, GLuint a) {
         deviceUnit(0, t, GL_MODULATE);
         deviceUnit(1, a, GL_MODULATE);
         // Maps unit 1, still active, to unit 0's coordinates. As deviceQuad sends both units the
         // same values, Mesa needs no counterpart.
         wiiglMapTextureCoordKESTRO(GL_TEXTURE0_ARB);
       },
       {mesaUnit(false, GL_MODULATE), mesaUnit(true, GL_MODULATE)}, nullptr},
      {"modulate-add", [](GLuint t, GLuint) {
         deviceCombine(0, t, WIIGL_MODULATE_ADD_KESTRO, GL_REPLACE,
                       {{GL_TEXTURE, GL_SRC_COLOR}, {GL_PRIMARY_COLOR, GL_SRC_COLOR}, {GL_CONSTANT, GL_SRC_COLOR}},
                       {{GL_TEXTURE, GL_SRC_ALPHA}});
       },
       {}, [](const F32* T, const F32* P, const F32*, F32* o) {
         for (int c = 0; c < 3; ++c) o[c] = T[c] * P[c] + kConst[c];
         o[3] = T[3];
       }},
      {"interpolate then modulate", [](GLuint t, GLuint) {
         // The fourth pair is the factor of the second step: texel 15's red is 222 after the
         // interpolation and 111 after the half. As alpha ends at 0, the blended pass must show
         // the plain background, and the colour itself is checked by the opaque pass alone.
         deviceCombine(0, t, WIIGL_INTERPOLATE_MODULATE_KESTRO, GL_REPLACE,
                       {{GL_TEXTURE, GL_SRC_COLOR}, {GL_PRIMARY_COLOR, GL_SRC_COLOR},
                        {GL_CONSTANT, GL_SRC_ALPHA}, {WIIGL_HALF_KESTRO, GL_SRC_COLOR}},
                       {{GL_TEXTURE, GL_SRC_ALPHA}});
       },
       {}, [](const F32* T, const F32* P, const F32*, F32* o) {
         for (int c = 0; c < 3; ++c) o[c] = (T[c] * kConst[3] + P[c] * (1 - kConst[3])) * 0.5f;
         o[3] = 0;  // the second stage leaves alpha 0
       }},
      {"interpolate by the constant's alpha, then times its colour", [](GLuint t, GLuint) {
         deviceCombine(0, t, WIIGL_INTERPOLATE_MODULATE_KESTRO, GL_REPLACE,
                       {{GL_TEXTURE, GL_SRC_COLOR}, {GL_PRIMARY_COLOR, GL_SRC_COLOR},
                        {GL_CONSTANT, GL_SRC_ALPHA}, {GL_CONSTANT, GL_SRC_COLOR}},
                       {{GL_TEXTURE, GL_SRC_ALPHA}});
       },
       {}, [](const F32* T, const F32* P, const F32*, F32* o) {
         for (int c = 0; c < 3; ++c) o[c] = (T[c] * kConst[3] + P[c] * (1 - kConst[3])) * kConst[c];
         o[3] = 0;
       }},
      {"channel 1 times the texture", [](GLuint t, GLuint) {
         deviceCombine(0, t, GL_MODULATE, GL_MODULATE,
                       {{GL_TEXTURE, GL_SRC_COLOR}, {WIIGL_SECONDARY_COLOR_KESTRO, GL_SRC_COLOR}},
                       {{GL_TEXTURE, GL_SRC_ALPHA}, {WIIGL_SECONDARY_COLOR_KESTRO, GL_SRC_ALPHA}});
       },
       {}, [](const F32* T, const F32*, const F32* S, F32* o) {
         for (int c = 0; c < 4; ++c) o[c] = T[c] * S[c];
       }},
      {"primary green replicated", [](GLuint t, GLuint) {
         // 120 in all four channels, alpha included, so the blended pass expects red 120 x 0.47 +
         // 16 x 0.53 = 65.
         deviceCombine(0, t, GL_REPLACE, GL_REPLACE, {{GL_PRIMARY_COLOR, WIIGL_SRC_GREEN_KESTRO}},
                       {{GL_PRIMARY_COLOR, WIIGL_SRC_GREEN_KESTRO}});
       },
       {}, [](const F32*, const F32* P, const F32*, F32* o) {
         for (int c = 0; c < 4; ++c) o[c] = P[1];
       }},
  };
  for (const Program& p : programs) {
    for (int blended = 0; blended < 2; ++blended) {
      // The reset comes first so that no unit, scale or mapping of the previous program carries
      // over; SetUp then makes the textures and matrices again, and the clear precedes both draws.
      deviceReset();
      SetUp();
      clearBoth();
      if (blended) {
        wiiglEnable(GL_BLEND);
        wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      }
      // The blend factors are the ones given to wiiglBlendFunc above. Both sides have to change
      // together.
      MesaPixelState ps = {7, 0, blended, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA};
      mesaSetPixelState(ps);
      p.device(rgba, alpha);
      deviceQuad();
      GXFlush();
      // Waits until the GPU has finished the quad; worstDifference reads the frame buffer directly
      // and could otherwise see the background.
      GXDrawDone();
      if (p.mesa.size()) mesaQuad(p.mesa);
      std::string where;
      int worst = worstDifference(p, blended, where);
      if (getenv("KALVO_TEST_VERBOSE"))
        printf("%-40s %s worst %d\n", p.name, blended ? "blended" : "opaque ", worst);
      // Allows two steps of 255 for different rounding in the two calculations. EXPECT rather than
      // ASSERT lets TearDown and the remaining programs run after a mismatch.
      EXPECT_LE(worst, 2) << p.name << (blended ? ", blended by its alpha" : "") << ": " << where;
      TearDown();
    }
  }
  // Mesa's pixel state outlives the loop, whose last pass left blending on, so it is set back to
  // opaque.
  mesaSetPixelState(MesaPixelState{7, 0, 0, GX_BL_ONE, GX_BL_ZERO});
}

}  // namespace
