// The texture environment: programs of one textured quad read back from the command trace as
// the GPU decoded them (stages, orders, constant selectors and registers, generation mode), and
// what must make a unit's stages be built again.
#include <math.h>

#include <map>

#include "deviceTestUtil.h"

namespace {

const char* kNone = "- - 0";  // an order entry of no stage (the unused half of a pair)

// The fields of one trace line, by name ("TEV_COLOR_ENV[0] d=15 c=10 ..." -> d: 15, ...).
std::map<std::string, unsigned> fieldsOf(const std::string& line) {
  std::map<std::string, unsigned> f;
  size_t at = line.find(' ');
  while (at != std::string::npos) {
    size_t eq = line.find('=', at), next = line.find(' ', at + 1);
    if (eq == std::string::npos) break;
    f[line.substr(at + 1, eq - at - 1)] = (unsigned)strtoul(line.c_str() + eq + 1, nullptr, 0);
    at = next;
  }
  return f;
}

// The texture-environment lines of a trace, each cut to the fields a program decides:
//   C<s> a b c d scale dest      colour calculation of stage s
//   A<s> a b c d rswap dest      alpha calculation of stage s
//   K<n> rrggbbaa                constant register n
//   O<p> coord map chan | coord map chan   orders of stages 2p and 2p + 1 (- for none)
//   S<p> kcsel kasel | kcsel kasel         constant selectors of stages 2p and 2p + 1
// The half of the last pair past the stage count keeps whatever it held: it reads as none.
//   G texgens colors stages
std::vector<std::string> programOf(const std::vector<std::string>& trace) {
  std::vector<std::string> out;
  char b[96];
  unsigned stages = 16;
  for (const std::string& l : trace) {
    auto f = fieldsOf(l);
    const size_t open = l.find('[');  // lines without an index read as 0
    unsigned i = open == std::string::npos ? 0 : (unsigned)atoi(l.c_str() + open + 1);
    if (l.rfind("TEV_COLOR_ENV[", 0) == 0) {
      snprintf(b, sizeof b, "C%u %u %u %u %u s%u >%u", i, f["a"], f["b"], f["c"], f["d"],
               f["scale"], f["dest"]);
    } else if (l.rfind("TEV_ALPHA_ENV[", 0) == 0) {
      snprintf(b, sizeof b, "A%u %u %u %u %u w%u >%u", i, f["a"], f["b"], f["c"], f["d"],
               f["rswap"], f["dest"]);
    } else if (l.rfind("TEV_REGISTER[", 0) == 0 && f["konst"]) {
      continue;  // constant registers are checked through their colour (kColorsOf)
    } else if (l.rfind("TREF[", 0) == 0) {
      auto one = [&](int n, char* o, size_t size) {
        std::string k = std::to_string(n);
        if (!f["enable" + k] && f["map" + k] == 7 && f["coord" + k] == 7)
          snprintf(o, size, "- - %u", f["chan" + k]);
        else
          snprintf(o, size, "%u %u %u", f["coord" + k], f["map" + k], f["chan" + k]);
      };
      char o0[24], o1[24];
      one(0, o0, sizeof o0);
      one(1, o1, sizeof o1);
      if (2 * i + 1 >= stages) snprintf(o1, sizeof o1, "%s", kNone);
      snprintf(b, sizeof b, "O%u %s | %s", i, o0, o1);
    } else if (l.rfind("TEV_KSEL[", 0) == 0) {
      if (2 * i + 1 >= stages)
        snprintf(b, sizeof b, "S%u %u %u | -", i, f["kcsel0"], f["kasel0"]);
      else
        snprintf(b, sizeof b, "S%u %u %u | %u %u", i, f["kcsel0"], f["kasel0"], f["kcsel1"],
                 f["kasel1"]);
    } else if (l.rfind("GENMODE", 0) == 0) {
      stages = f["tevstages"] + 1;
      snprintf(b, sizeof b, "G %u %u %u", f["texgens"], f["colors"], stages);
    } else {
      continue;
    }
    out.push_back(b);
  }
  return out;
}

// Expected lines in programOf's form, from GX's own names.
std::string C(int s, int a, int b, int c, int d, int scale = GX_CS_SCALE_1, int dest = GX_TEVPREV) {
  char o[64];
  snprintf(o, sizeof o, "C%d %d %d %d %d s%d >%d", s, a, b, c, d, scale, dest);
  return o;
}
std::string A(int s, int a, int b, int c, int d, int swap = 0, int dest = GX_TEVPREV) {
  char o[64];
  snprintf(o, sizeof o, "A%d %d %d %d %d w%d >%d", s, a, b, c, d, swap, dest);
  return o;
}
std::string G(int texgens, int colors, int stages) {
  return "G " + std::to_string(texgens) + " " + std::to_string(colors) + " " +
         std::to_string(stages);
}
const int Z = GX_CC_ZERO, ZA = GX_CA_ZERO;

class DeviceTev : public Device {
public:
  GLuint rgba = 0, rgb = 0, alpha = 0;
  void SetUp() override {
    Device::SetUp();
    U8 px[8 * 8 * 4];
    for (int i = 0; i < 64; ++i) {
      px[i * 4] = (U8)(i * 4);
      px[i * 4 + 1] = (U8)(255 - i * 3);
      px[i * 4 + 2] = (U8)(i * 17);
      px[i * 4 + 3] = (U8)(i * 4 + 3);
    }
    GLuint* names[3] = {&rgba, &rgb, &alpha};
    const GLint formats[3] = {GL_RGBA, GL_RGB, GL_ALPHA};
    for (int i = 0; i < 3; ++i) {
      wiiglGenTextures(1, names[i]);
      wiiglBindTexture(GL_TEXTURE_2D, *names[i]);
      wiiglTexImage2D(GL_TEXTURE_2D, 0, formats[i], 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    }
    wiiglBindTexture(GL_TEXTURE_2D, 0);
    // Send everything now (the reset drops the bits of units that were off), so that traces
    // hold only what a case changes.
    wiiglDirtyAll();
    drawQuad();
  }
  void TearDown() override {
    for (U32 u = 0; u < 8; ++u) {
      wiiglActiveTextureARB(GL_TEXTURE0_ARB + u);
      wiiglDisable(GL_TEXTURE_2D);
    }
    wiiglActiveTextureARB(GL_TEXTURE0_ARB);
    GLuint names[3] = {rgba, rgb, alpha};
    wiiglDeleteTextures(3, names);
    wiiglPurgeTextures();
    drawQuad();
  }
  static void drawQuad() {
    wiiglBegin(GL_QUADS);
    const float xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& p : xy) {
      wiiglColor4ub(200, 100, 50, 150);
      wiiglTexCoord2f(p[0], p[1]);
      wiiglVertex3f(p[0], p[1], 0);
    }
    wiiglEnd();
  }
};

// Unit u on with texture `name` and environment mode `mode`.
void unit(U32 u, GLuint name, GLenum mode) {
  wiiglActiveTextureARB(GL_TEXTURE0_ARB + u);
  wiiglEnable(GL_TEXTURE_2D);
  wiiglBindTexture(GL_TEXTURE_2D, name);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, (GLint)mode);
}
void env(GLenum pname, GLenum value) { wiiglTexEnvi(GL_TEXTURE_ENV, pname, (GLint)value); }
// A combine on unit u: colour function, alpha function, then (source, operand) pairs of colour.
void combine(U32 u, GLuint name, GLenum rgbFn, GLenum alphaFn,
             std::initializer_list<std::pair<GLenum, GLenum>> rgbArgs) {
  unit(u, name, GL_COMBINE);
  env(GL_COMBINE_RGB, rgbFn);
  env(GL_COMBINE_ALPHA, alphaFn);
  U32 i = 0;
  for (auto [src, op] : rgbArgs) {
    env(GL_SOURCE0_RGB + i, src);
    env(GL_OPERAND0_RGB + i, op);
    ++i;
  }
}

struct TevCase {
  const char* name;
  std::function<void(const DeviceTev&)> setUp;
  std::vector<std::string> program;
};

TEST_F(DeviceTev, ProgramsOfOneQuadThroughTheTrace) {
  const int TC = GX_CC_TEXC, TA = GX_CC_TEXA, RC = GX_CC_RASC;
  const int KC = GX_CC_KONST, PC = GX_CC_CPREV, ATA = GX_CA_TEXA, ARA = GX_CA_RASA;
  const int AKA = GX_CA_KONST, APA = GX_CA_APREV;
  // Orders and constant selectors of the first pair: stage 0 on coordinate 0, map 0, channel 0.
  const std::string O0 = std::string("O0 0 0 0 | ") + kNone;
  const std::string S0 = "S0 12 28 | -";
  const std::vector<TevCase> cases = {
      {"no unit: the rasterised colour passes", [](const DeviceTev& t) {
         unit(0, t.rgba, GL_MODULATE);
         wiiglDisable(GL_TEXTURE_2D);
       },
       {C(0, Z, Z, Z, RC), A(0, ZA, ZA, ZA, ARA), G(0, 1, 1), std::string("O0 - - 0 | ") + kNone, S0}},
      {"modulate, RGBA texture", [](const DeviceTev& t) { unit(0, t.rgba, GL_MODULATE); },
       {C(0, Z, TC, RC, Z), A(0, ZA, ATA, ARA, ZA), G(1, 1, 1), O0, S0}},
      {"modulate, RGB texture keeps the rasterised alpha",
       [](const DeviceTev& t) { unit(0, t.rgb, GL_MODULATE); },
       {C(0, Z, TC, RC, Z), A(0, ARA, ZA, ZA, ZA), G(1, 1, 1), O0, S0}},
      {"replace, alpha-only texture", [](const DeviceTev& t) { unit(0, t.alpha, GL_REPLACE); },
       {C(0, RC, Z, Z, Z), A(0, ATA, ZA, ZA, ZA), G(1, 1, 1), O0, S0}},
      {"replace, RGBA texture", [](const DeviceTev& t) { unit(0, t.rgba, GL_REPLACE); },
       {C(0, TC, Z, Z, Z), A(0, ATA, ZA, ZA, ZA), G(1, 1, 1), O0, S0}},
      {"decal, RGBA texture", [](const DeviceTev& t) { unit(0, t.rgba, GL_DECAL); },
       {C(0, RC, TC, TA, Z), A(0, ARA, ZA, ZA, ZA), G(1, 1, 1), O0, S0}},
      {"decal, RGB texture", [](const DeviceTev& t) { unit(0, t.rgb, GL_DECAL); },
       {C(0, TC, Z, Z, Z), A(0, ARA, ZA, ZA, ZA), G(1, 1, 1), O0, S0}},
      {"combine replace", [](const DeviceTev& t) {
         combine(0, t.rgba, GL_REPLACE, GL_REPLACE, {{GL_TEXTURE, GL_SRC_ALPHA}});
       },
       {C(0, TA, Z, Z, Z), A(0, ATA, ZA, ZA, ZA), G(1, 1, 1), O0, S0}},
      {"combine modulate (the start-up arguments)", [](const DeviceTev& t) {
         unit(0, t.rgba, GL_COMBINE);
       },
       {C(0, Z, RC, TC, Z), A(0, ZA, ARA, ATA, ZA), G(1, 1, 1), O0, S0}},
      {"combine add: texture + previous", [](const DeviceTev& t) {
         combine(0, t.rgba, GL_ADD, GL_ADD, {{GL_TEXTURE, GL_SRC_COLOR}, {GL_PREVIOUS, GL_SRC_COLOR}});
       },
       {C(0, TC, Z, Z, RC), A(0, ATA, ZA, ZA, ARA), G(1, 1, 1), O0, S0}},
      {"combine interpolate by the constant's alpha", [](const DeviceTev& t) {
         combine(0, t.rgba, GL_INTERPOLATE, GL_INTERPOLATE, {});
       },
       {C(0, RC, TC, KC, Z), A(0, ARA, ATA, AKA, ZA), G(1, 1, 1), O0, "S0 28 28 | -"}},
      {"modulate-add: texture x primary + constant", [](const DeviceTev& t) {
         combine(0, t.rgba, WIIGL_MODULATE_ADD_KESTRO, GL_MODULATE,
                 {{GL_TEXTURE, GL_SRC_COLOR}, {GL_PRIMARY_COLOR, GL_SRC_COLOR}, {GL_CONSTANT, GL_SRC_COLOR}});
       },
       {C(0, Z, TC, RC, KC), A(0, ZA, ARA, ATA, ZA), G(1, 1, 1), O0, S0}},
      {"interpolate-then-modulate: two stages, register 1, alpha 0", [](const DeviceTev& t) {
         combine(0, t.rgba, WIIGL_INTERPOLATE_MODULATE_KESTRO, GL_MODULATE,
                 {{GL_TEXTURE, GL_SRC_COLOR}, {GL_PREVIOUS, GL_SRC_COLOR}, {GL_CONSTANT, GL_SRC_ALPHA},
                  {GL_PRIMARY_COLOR, GL_SRC_COLOR}});
       },
       {C(0, RC, TC, KC, Z, GX_CS_SCALE_1, GX_TEVREG1), A(0, ZA, ARA, ATA, ZA, 0, GX_TEVREG1),
        C(1, Z, RC, GX_CC_C1, Z), A(1, ZA, ZA, ZA, ZA), G(1, 1, 2), "O0 0 0 0 | 0 0 0",
        "S0 28 28 | 28 28"}},
      {"the constant's colour and alpha both: register 2 takes the constant first", [](const DeviceTev& t) {
         combine(0, t.rgba, GL_INTERPOLATE, GL_REPLACE,
                 {{GL_CONSTANT, GL_SRC_COLOR}, {GL_PREVIOUS, GL_SRC_COLOR}, {GL_CONSTANT, GL_SRC_ALPHA}});
         env(GL_SOURCE0_ALPHA, GL_PREVIOUS);
       },
       {C(0, Z, Z, Z, KC, GX_CS_SCALE_1, GX_TEVREG2), A(0, ZA, ZA, ZA, AKA, 0, GX_TEVREG2),
        C(1, RC, GX_CC_C2, GX_CC_A2, Z), A(1, ARA, ZA, ZA, ZA), G(1, 1, 2), "O0 0 0 0 | 0 0 0",
        "S0 12 28 | 12 28"}},
      {"channel 1 as a source: two colour channels", [](const DeviceTev& t) {
         combine(0, t.rgba, GL_MODULATE, GL_MODULATE,
                 {{GL_TEXTURE, GL_SRC_COLOR}, {WIIGL_SECONDARY_COLOR_KESTRO, GL_SRC_COLOR}});
       },
       {C(0, Z, RC, TC, Z), A(0, ZA, ARA, ATA, ZA), G(1, 2, 1), std::string("O0 0 0 1 | ") + kNone, S0}},
      {"constant one half", [](const DeviceTev& t) {
         combine(0, t.rgba, GL_MODULATE, GL_REPLACE,
                 {{GL_TEXTURE, GL_SRC_COLOR}, {WIIGL_HALF_KESTRO, GL_SRC_COLOR}});
       },
       {C(0, Z, GX_CC_HALF, TC, Z), A(0, ATA, ZA, ZA, ZA), G(1, 1, 1), O0, S0}},
      {"red replicated (swap table 1)", [](const DeviceTev& t) {
         combine(0, t.rgba, GL_REPLACE, GL_REPLACE, {{GL_PRIMARY_COLOR, WIIGL_SRC_RED_KESTRO}});
       },
       {C(0, RC, Z, Z, Z), A(0, ATA, ZA, ZA, ZA, 1), G(1, 1, 1), O0, S0}},
      {"green replicated (swap table 2)", [](const DeviceTev& t) {
         combine(0, t.rgba, GL_REPLACE, GL_REPLACE, {{GL_PRIMARY_COLOR, WIIGL_SRC_GREEN_KESTRO}});
       },
       {C(0, RC, Z, Z, Z), A(0, ATA, ZA, ZA, ZA, 2), G(1, 1, 1), O0, S0}},
      {"blue replicated into the alpha (swap table 3)", [](const DeviceTev& t) {
         combine(0, t.rgba, GL_REPLACE, GL_REPLACE, {{GL_TEXTURE, GL_SRC_COLOR}});
         env(GL_SOURCE0_ALPHA, GL_PRIMARY_COLOR);
         env(GL_OPERAND0_ALPHA, WIIGL_SRC_BLUE_KESTRO);
       },
       {C(0, TC, Z, Z, Z), A(0, ARA, ZA, ZA, ZA, 3), G(1, 1, 1), O0, S0}},
      {"unit 1 reads unit 0's coordinates: one coordinate, two maps", [](const DeviceTev& t) {
         unit(0, t.rgba, GL_MODULATE);
         unit(1, t.rgb, GL_MODULATE);
         wiiglMapTextureCoordKESTRO(GL_TEXTURE0_ARB);
       },
       {C(0, Z, TC, RC, Z), A(0, ZA, ATA, ARA, ZA), C(1, Z, TC, PC, Z), A(1, APA, ZA, ZA, ZA),
        G(1, 1, 2), "O0 0 0 0 | 0 1 0", "S0 12 28 | 12 28"}},
      {"two units on their own coordinates", [](const DeviceTev& t) {
         unit(0, t.rgba, GL_REPLACE);
         unit(1, t.alpha, GL_MODULATE);
       },
       {C(0, TC, Z, Z, Z), A(0, ATA, ZA, ZA, ZA), C(1, PC, Z, Z, Z), A(1, ZA, ATA, APA, ZA),
        G(2, 1, 2), "O0 0 0 0 | 1 1 0", "S0 12 28 | 12 28"}},
      {"rgbScale 3 sends scale 1", [](const DeviceTev& t) {
         unit(0, t.rgba, GL_COMBINE);
         wiiglTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 3.0f);
       },
       {C(0, Z, RC, TC, Z), A(0, ZA, ARA, ATA, ZA), G(1, 1, 1), O0, S0}},
      {"rgbScale 4 and 0.5", [](const DeviceTev& t) {
         unit(0, t.rgba, GL_COMBINE);
         wiiglTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 4.0f);
         unit(1, t.rgba, GL_COMBINE);
         wiiglTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 0.5f);
       },
       {C(0, Z, RC, TC, Z, GX_CS_SCALE_4), A(0, ZA, ARA, ATA, ZA),
        C(1, Z, PC, TC, Z, GX_CS_DIVIDE_2), A(1, ZA, APA, ATA, ZA), G(2, 1, 2), "O0 0 0 0 | 1 1 0", "S0 12 28 | 12 28"}},
  };
  for (const TevCase& c : cases) {
    deviceReset();
    SetUp();
    std::vector<std::string> got = programOf(traceOf([&] {
      c.setUp(*this);
      drawQuad();
    }));
    EXPECT_EQ(got, c.program) << c.name;
    TearDown();
  }
}

// Units 0-4 each modulate by their own constant: the first four take registers 0-3 in unit
// order; the fifth ends the update, leaving the four stages sent and the rest (generation mode,
// orders, selectors) unsent until the environment can be expressed again.
TEST_F(DeviceTev, FourConstantRegistersAndAFifthEndsTheUpdate) {
  const F32 colors[5][4] = {{0.1f, 0.2f, 0.3f, 0.4f}, {1, 0, 0.5f, 1}, {2, -1, 0.25f, 0},
                            {0, 1, 0, 0.5f}, {1, 1, 1, 1}};
  auto withConstants = [&](U32 units) {
    for (U32 u = 0; u < units; ++u) {
      combine(u, rgba, GL_MODULATE, GL_MODULATE,
              {{GL_TEXTURE, GL_SRC_COLOR}, {GL_CONSTANT, GL_SRC_COLOR}});
      wiiglTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colors[u]);
    }
  };
  std::vector<std::string> trace = traceOf([&] {
    withConstants(5);
    drawQuad();
  });
  std::vector<std::string> p = programOf(trace);
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(p[2 * s], C(s, Z, GX_CC_KONST, GX_CC_TEXC, Z)) << "stage " << s;
  }
  EXPECT_EQ(p.size(), 8u) << "expected four stages and nothing after them";
  EXPECT_EQ(countOf(trace, "GENMODE"), 0);
  EXPECT_EQ(countOf(trace, "TREF"), 0);
  EXPECT_TRUE(g_dirty.word & WIIGL_DIRTY_TEXTURE_2D) << "the update stays pending";
  // The constants as bytes, clamped: register n's red/alpha and blue/green words.
  std::vector<std::string> k;
  for (const std::string& l : trace)
    if (l.rfind("TEV_REGISTER[", 0) == 0 && fieldsOf(l)["konst"]) k.push_back(l);
  ASSERT_EQ(k.size(), 8u);
  auto f = fieldsOf(k[4]);  // register 2: (2, -1, 0.25, 0) -> 255, 0, 63, 0
  EXPECT_EQ(f["lo"], 255u);
  EXPECT_EQ(f["hi"], 0u);
  f = fieldsOf(k[5]);
  EXPECT_EQ(f["lo"], 63u);
  EXPECT_EQ(f["hi"], 0u);

  // The fifth unit off: the walk completes with the four stages, colour selectors K0..K3 in
  // order (the alpha reads no constant and keeps register 0's).
  p = programOf(traceOf([] {
    wiiglActiveTextureARB(GL_TEXTURE0_ARB + 4);
    wiiglDisable(GL_TEXTURE_2D);
    drawQuad();
  }));
  const std::vector<std::string> tail = {G(4, 1, 4), "O0 0 0 0 | 1 1 0", "S0 12 28 | 13 28",
                                         "O1 2 2 0 | 3 3 0", "S1 14 28 | 15 28"};
  EXPECT_EQ(p, tail);
  EXPECT_FALSE(g_dirty.word & WIIGL_DIRTY_TEXTURE_2D);
}

// A unit whose environment did not change is built again when its stage moves (an earlier unit
// off, or taking two stages), when its texture's channels change under it, and after a list that
// wrote stages; each draw's trace then holds the moved unit's stage at its new number.
TEST_F(DeviceTev, StagesAreRebuiltWhenTheyMoveOrTheirTextureChanges) {
  const int TC = GX_CC_TEXC, RC = GX_CC_RASC, PC = GX_CC_CPREV;
  auto colours = [](const std::vector<std::string>& p) {
    std::vector<std::string> c;
    for (const std::string& l : p)
      if (l[0] == 'C') c.push_back(l);
    return c;
  };
  auto draw = [&](const std::function<void()>& fn) {
    return colours(programOf(traceOf([&] {
      fn();
      drawQuad();
    })));
  };
  draw([&] {
    unit(0, rgba, GL_REPLACE);
    unit(1, rgba, GL_MODULATE);
  });
  using V = std::vector<std::string>;
  EXPECT_EQ(draw([] {
              wiiglActiveTextureARB(GL_TEXTURE0_ARB);
              wiiglDisable(GL_TEXTURE_2D);
            }),
            V{C(0, Z, TC, RC, Z)})
      << "unit 1 moves to stage 0 and reads the rasterised colour";
  EXPECT_EQ(draw([] { wiiglEnable(GL_TEXTURE_2D); }), (V{C(0, TC, Z, Z, Z), C(1, Z, TC, PC, Z)}));
  EXPECT_EQ(draw([] {
              combine(0, 0, WIIGL_INTERPOLATE_MODULATE_KESTRO, GL_MODULATE,
                      {{GL_TEXTURE, GL_SRC_COLOR}, {GL_PREVIOUS, GL_SRC_COLOR},
                       {GL_ONE, GL_SRC_COLOR}, {GL_ONE, GL_SRC_COLOR}});
            }),
            (V{C(0, RC, TC, GX_CC_ONE, Z, GX_CS_SCALE_1, GX_TEVREG1), C(1, Z, GX_CC_ONE, GX_CC_C1, Z),
               C(2, Z, TC, PC, Z)}))
      << "unit 1 moves behind the two stages";
  EXPECT_EQ(draw([] {}), V{}) << "nothing moved: nothing rebuilt";

  // Unit 1's texture becomes alpha-only by a new level 0 of the same size, while unit 0 is active.
  wiiglActiveTextureARB(GL_TEXTURE0_ARB + 1);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  wiiglActiveTextureARB(GL_TEXTURE0_ARB);
  wiiglBindTexture(GL_TEXTURE_2D, rgba);
  U8 px[8 * 8 * 4] = {};
  EXPECT_EQ(draw([&] {
              wiiglTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
            }),
            (V{C(0, RC, TC, GX_CC_ONE, Z, GX_CS_SCALE_1, GX_TEVREG1), C(1, Z, GX_CC_ONE, GX_CC_C1, Z),
               C(2, PC, Z, Z, Z)}))
      << "unit 0 (newly bound) and unit 1 (its texture lost its colour) are rebuilt";
  // A refused upload (a level of another format) changes nothing.
  EXPECT_EQ(draw([&] {
              wiiglTexImage2D(GL_TEXTURE_2D, 1, GL_RGB, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
            }),
            V{});

  // A list recorded while unit 0 is off writes stage 0 with unit 1's program; called when unit 0
  // is on again, it overwrites unit 0's stage: both units are built again after the call.
  wiiglActiveTextureARB(GL_TEXTURE0_ARB);
  draw([] { wiiglDisable(GL_TEXTURE_2D); });
  f32* pos = arena<f32>(9);
  const f32 tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  memcpy(pos, tri, sizeof tri);
  wiiglVertexPointer(3, GL_FLOAT, 0, pos);
  wiiglEnableClientState(GL_VERTEX_ARRAY);
  GLuint list = wiiglGenLists(1);
  wiiglNewList(list, WIIGL_LIST_FLUSH_ONCE);
  wiiglActiveTextureARB(GL_TEXTURE0_ARB + 1);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  wiiglDrawArrays(GL_TRIANGLES, 0, 3);
  wiiglEndList();
  wiiglDisableClientState(GL_VERTEX_ARRAY);
  wiiglActiveTextureARB(GL_TEXTURE0_ARB);
  EXPECT_EQ(draw([] { wiiglEnable(GL_TEXTURE_2D); }).size(), 3u);
  wiiglCallList(list);
  EXPECT_EQ(draw([] {}).size(), 3u) << "unit 0's two stages and unit 1's, all built again";
  wiiglDeleteLists(list, 1);
  wiiglPurgeLists();
}

// The stage that copies a constant into register 2 counts as the unit's: the unit behind it
// stays in place while neither changes, and moves back when the copy is no longer needed.
TEST_F(DeviceTev, ARegisterStageKeepsTheUnitsBehindItInPlace) {
  const int TC = GX_CC_TEXC, RC = GX_CC_RASC, PC = GX_CC_CPREV, KC = GX_CC_KONST;
  auto draw = [&](const std::function<void()>& fn) {
    std::vector<std::string> c;
    for (const std::string& l : programOf(traceOf([&] {
           fn();
           drawQuad();
         })))
      if (l[0] == 'C') c.push_back(l);
    return c;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(draw([&] {
              combine(0, rgba, GL_INTERPOLATE, GL_REPLACE,
                      {{GL_CONSTANT, GL_SRC_COLOR}, {GL_PREVIOUS, GL_SRC_COLOR}, {GL_CONSTANT, GL_SRC_ALPHA}});
              unit(1, rgba, GL_MODULATE);
            }),
            (V{C(0, Z, Z, Z, KC, GX_CS_SCALE_1, GX_TEVREG2), C(1, RC, GX_CC_C2, GX_CC_A2, Z),
               C(2, Z, TC, PC, Z)}));
  EXPECT_EQ(draw([] {}), V{}) << "nothing moved: nothing rebuilt";
  EXPECT_EQ(draw([] { env(GL_TEXTURE_ENV_MODE, GL_REPLACE); }), V{C(2, TC, Z, Z, Z)})
      << "only unit 1 is rebuilt, still behind unit 0's two stages";
  EXPECT_EQ(draw([] {
              wiiglActiveTextureARB(GL_TEXTURE0_ARB);
              env(GL_OPERAND0_RGB + 2, GL_SRC_COLOR);
            }),
            (V{C(0, RC, KC, KC, Z), C(1, TC, Z, Z, Z)}))
      << "one constant selector suffices again: one stage, unit 1 moves to stage 1";
}

// The pass-through after a program that replicated a rasterised channel uses the identity swap.
TEST_F(DeviceTev, PassThroughSetsTheSwapBack) {
  combine(0, rgba, GL_REPLACE, GL_REPLACE, {{GL_PRIMARY_COLOR, WIIGL_SRC_RED_KESTRO}});
  drawQuad();
  std::vector<std::string> p = programOf(traceOf([] {
    wiiglDisable(GL_TEXTURE_2D);
    drawQuad();
  }));
  ASSERT_GE(p.size(), 2u);
  EXPECT_EQ(p[1], A(0, ZA, ZA, ZA, GX_CA_RASA, 0));
}

// Coordinates: a unit reading a later unit's set takes a coordinate of its own, so the next
// unit's texture size scales the second coordinate (SU_SIZE 2 and 3), not the first.
TEST_F(DeviceTev, CoordinateScalesFollowTheOrders) {
  GLuint small = 0;
  wiiglGenTextures(1, &small);
  wiiglBindTexture(GL_TEXTURE_2D, small);
  U8 px[4 * 4 * 4] = {};
  wiiglTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  std::vector<std::string> trace = traceOf([&] {
    unit(0, rgba, GL_MODULATE);
    wiiglMapTextureCoordKESTRO(GL_TEXTURE0_ARB + 1);
    unit(1, small, GL_MODULATE);
    drawQuad();
  });
  EXPECT_EQ(programOf(trace)[4], G(2, 1, 2));
  EXPECT_EQ(fieldsOf(lineOf(trace, "SU_SIZE[0]"))["scale"], 7u) << "unit 0: 8 texels";
  EXPECT_EQ(fieldsOf(lineOf(trace, "SU_SIZE[2]"))["scale"], 3u) << "unit 1: 4 texels";
  wiiglDeleteTextures(1, &small);
}

// The setters: values outside the accepted tables change nothing and set no bit; accepted ones
// set the unit's bits; the queries read back what was stored.
TEST_F(DeviceTev, SettersRefuseOtherValuesAndReadBack) {
  const struct {
    GLenum pname, value;
  } refused[] = {
      {GL_TEXTURE_ENV_MODE, 0xBE2 /* GL_BLEND */}, {GL_TEXTURE_ENV_MODE, GL_ADD},
      {GL_COMBINE_ALPHA, WIIGL_MODULATE_ADD_KESTRO}, {GL_COMBINE_ALPHA, WIIGL_INTERPOLATE_MODULATE_KESTRO},
      {GL_COMBINE_RGB, 0x86AE /* GL_DOT3_RGB */}, {GL_SOURCE0_ALPHA, GL_ONE},
      {GL_SOURCE0_ALPHA + 1, WIIGL_HALF_KESTRO},  {GL_OPERAND0_ALPHA, GL_SRC_COLOR},
      {GL_OPERAND0_RGB + 3, 0x304},               {GL_SOURCE0_RGB + 2, 0x1700},
  };
  wiiglActiveTextureARB(GL_TEXTURE0_ARB + 3);
  TWiiglTextureUnit before = g_state.textureUnits[3];
  for (const auto& r : refused) {
    g_dirty.clear();
    g_touch.clear();
    wiiglTexEnvi(GL_TEXTURE_ENV, r.pname, (GLint)r.value);
    EXPECT_FALSE(g_dirty.any() || g_touch.any()) << std::hex << r.pname << " " << r.value;
  }
  EXPECT_EQ(memcmp(&before, &g_state.textureUnits[3], sizeof before), 0);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  EXPECT_EQ(g_dirty.unit[WIIGL_UNIT_TEV], 1u << 3);
  g_dirty.clear();
  wiiglTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, (GLfloat)GL_DECAL);
  EXPECT_EQ(g_dirty.unit[WIIGL_UNIT_TEV], 0u) << "the same value again";
  EXPECT_EQ(g_touch.unit[WIIGL_UNIT_TEV], 1u << 3);
  const F32 color[4] = {0.5f, 1.5f, -0.25f, 1};
  wiiglTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, color);
  GLint out[4] = {}, mode = 0;
  wiiglGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, out);
  wiiglGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
  EXPECT_EQ(std::vector<GLint>(out, out + 4), (std::vector<GLint>{16383, 49150, -8191, 32767}));
  EXPECT_EQ(mode, (GLint)GL_DECAL);
  // Floats that are no integer are no value; a huge colour saturates.
  g_dirty.clear();
  g_touch.clear();
  wiiglTexEnvf(GL_TEXTURE_ENV, GL_SOURCE0_RGB, NAN);
  wiiglTexEnvf(GL_TEXTURE_ENV, GL_SOURCE0_RGB, 1e20f);
  EXPECT_FALSE(g_dirty.any() || g_touch.any());
  const F32 huge[4] = {1e20f, -1e20f, NAN, 0};
  wiiglTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, huge);
  wiiglGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, out);
  EXPECT_EQ(std::vector<GLint>(out, out + 4), (std::vector<GLint>{0x7FFFFFFF, -0x7FFFFFFF - 1, 0, 0}));

  // Coordinate generation: S and T of the active unit only, three modes.
  g_dirty.clear();
  wiiglTexGeni(GL_R, GL_TEXTURE_GEN_MODE, 0x2401);
  wiiglTexGeni(GL_S, GL_TEXTURE_GEN_MODE, 0x2403);
  EXPECT_FALSE(g_dirty.any());
  wiiglTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  EXPECT_EQ(g_state.texGen[3].modeT, (U32)GL_SPHERE_MAP);
  EXPECT_EQ(g_dirty.unit[WIIGL_UNIT_TEXGEN], 1u << 3);
  EXPECT_EQ(g_dirty.unit[WIIGL_UNIT_TEXMATRIX], 1u << 3);
  const F32 plane[4] = {1, 2, 3, 4};
  g_dirty.clear();
  wiiglTexGenfv(GL_S, GL_OBJECT_PLANE, plane);
  wiiglTexGenfv(GL_S, GL_EYE_PLANE, plane);
  EXPECT_EQ(memcmp(g_state.texGen[3].objectPlaneS, plane, 16), 0);
  EXPECT_EQ(memcmp(g_state.texGen[3].eyePlaneS, plane, 16), 0);
  g_dirty.clear();
  wiiglTexGenfv(GL_S, GL_OBJECT_PLANE, plane);
  EXPECT_EQ(g_dirty.unit[WIIGL_UNIT_TEXGEN], 0u) << "the same plane again";
  wiiglTexGenfv(GL_S, GL_EYE_PLANE, plane);
  EXPECT_EQ(g_dirty.unit[WIIGL_UNIT_TEXMATRIX], 1u << 3) << "an eye plane always";
}

// useSecondColor follows the units: one source of channel 1 on any unit turns it on.
TEST_F(DeviceTev, SecondColourFollowsTheSources) {
  EXPECT_EQ(g_state.useSecondColor, 0);
  combine(2, rgba, GL_REPLACE, GL_REPLACE, {{WIIGL_SECONDARY_COLOR_KESTRO, GL_SRC_COLOR}});
  EXPECT_EQ(g_state.useSecondColor, 1);
  combine(5, rgba, GL_ADD, GL_REPLACE, {{GL_TEXTURE, GL_SRC_COLOR}, {WIIGL_SECONDARY_COLOR_KESTRO, GL_SRC_COLOR}});
  wiiglActiveTextureARB(GL_TEXTURE0_ARB + 2);
  env(GL_SOURCE0_RGB, GL_PRIMARY_COLOR);
  EXPECT_EQ(g_state.useSecondColor, 1) << "unit 5 still reads channel 1";
  wiiglActiveTextureARB(GL_TEXTURE0_ARB + 5);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  EXPECT_EQ(g_state.useSecondColor, 0) << "a unit out of combine reads no channel";
  EXPECT_EQ(g_state.textureUnits[2].colorChannel, 0);
}

}  // namespace
