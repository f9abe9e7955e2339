// The wave records, the colour fade on the control's frame time, the fader on the platform's real
// clock held by the stand-in's virtual clock, the quad and tile geometry of the extended control
// and the drawer, and the texture matrix, over the real console, sim, texture manager and device.
#include <gtest/gtest.h>

#include <string>

#include "../canvasFixture.h"
#include "console/console.h"
#include "console/simBase.h"
#include "graphics/wiigl.h"
#include "gui/guiBitmapExCtrl.h"
#include "gui/guiBitmapFxCtrl.h"
#include "gui/guiCanvas.h"
#include "gui/guiDrawer2DCtrl.h"
#include "gui/guiScreenFaderCtrl.h"
#include "platform/platform.h"
#include "sdk/host/host.h"

namespace {

// Checks the animated bitmap controls, from their plain arithmetic up to rendered frames. The
// plain tests call the wave records and the static geometry helpers with literal inputs and need
// no canvas. The fixture tests create controls from script, move time on, run a pre-render or
// render pass and read the state back through getters. Two clocks matter: frame() moves the
// platform time for the colour fade, which advances in preRender, while the fader follows the host
// clock and is brought up to date in onRender. In both cases time has to move before the pass that
// should see it.
typedef GuiBitmapFxCtrl Fx;

// Python that setUpDisc runs to put one picture on the test disc. The tests below rely on its 64 x
// 64 size: the drawer adds half of it, 32, to its offsets and takes 64 x 64 as its extent.
const char* kFxFixtures = R"PY(
import os
from PIL import Image
os.makedirs("tm/fx", exist_ok=True)
Image.new("RGB", (64, 64), (200, 200, 200)).save("tm/fx/grey.png")
)PY";

TEST(GuiBitmapFxWave, Table) {
  // The amplitude is the value at the peak, not a swing added to the base: with base 1 and
  // amplitude 2 the triangle runs from 1 - (2 - 1) = 0 up to 2. Rows with frequency 0 take time
  // out of the sum, so the phase alone picks the point in the cycle.
  const struct {
    S32 function;
    F32 base, amplitude, frequency, phase, t, want;
    const char* what;
  } cases[] = {
      {Fx::WaveSin, 0, 1, 1, 0, 0.25f, 1.0f, "Sin at 0.25 s"},
      {Fx::WaveSin, 0, 1, 1, 0, 0.5f, 0.0f, "Sin at 0.5 s"},
      {Fx::WaveSin, 0, 1, 1, 0, 0.75f, 1.0f, "Sin at 0.75 s (the absolute sine)"},
      {Fx::WaveTriangle, 1, 2, 0, 0, 0, 0.0f, "Triangle at phase 0: 2 x base - amplitude"},
      {Fx::WaveTriangle, 1, 2, 0, 0.25f, 0, 1.0f, "Triangle at phase 0.25: the base"},
      {Fx::WaveTriangle, 1, 2, 0, 0.5f, 0, 2.0f, "Triangle at phase 0.5: the amplitude"},
      {Fx::WaveSquare, 0.5f, 1, 0, 0, 0, 1.0f, "Square, first half"},
      {Fx::WaveSquare, 0.5f, 1, 0, 0.5f, 0, 0.0f, "Square, second half"},
      {Fx::WaveSawtooth, 0, 1, 2, 0, 0.3f, 0.6f, "Sawtooth: the fraction of 0.6"},
      {Fx::WaveSawtooth, 0, 1, 1, 0, 1.25f, 0.25f, "Sawtooth: a whole cycle dropped"},
      {Fx::WaveSawtooth, 0, 1, 1, 0, -0.25f, 0.75f, "Sawtooth: negative time"},
      {Fx::WaveInverseSawtooth, 0, 1, 0, 0.25f, 0, 0.75f, "Inversesawtooth"},
      {9, 0, 1, 0, 0.25f, 0, 0.25f, "an unknown function: sawtooth"},
      {Fx::WaveNone, 3, 4, 1, 0.5f, 0, 0.0f, "None"},
  };
  for (const auto& c : cases) {
    Fx::WaveForm w;
    w.set(c.function, c.base, c.amplitude, c.frequency, c.phase);
    EXPECT_NEAR(w.evaluate(c.t), c.want, 1e-5f) << c.what;
  }
}

TEST(GuiBitmapFxWave, OneShotHoldsFromTheWrapUntilThePhasePassesIt) {
  Fx::WaveForm w;
  w.set(Fx::WaveSawtooth, 0, 1, 1, 0);
  w.loop = false;
  // The rows share one wave record and must run in this order, because the last result is
  // remembered. At 1.1 s the phase has wrapped to 0.1, below the 0.9 already reached, so 0.9 is
  // held; at 1.95 s the phase of 0.95 passes it and the wave moves on.
  const struct {
    F32 t, want;
  } steps[] = {{0.2f, 0.2f}, {0.9f, 0.9f}, {1.1f, 0.9f}, {1.5f, 0.9f}, {1.95f, 0.95f}};
  for (const auto& s : steps)
    EXPECT_NEAR(w.evaluate(s.t), s.want, 1e-5f) << "at " << s.t << " s";
  w.reset();
  EXPECT_NEAR(w.evaluate(2.1f), 0.1f, 1e-5f) << "reset clears the memory";
  Fx::WaveForm none;
  // The 5 is planted so that a write to lastValue would show: evaluate returns 0 here without
  // storing it.
  none.lastValue = 5.0f;
  EXPECT_EQ(none.evaluate(1.0f), 0.0f);
  EXPECT_EQ(none.lastValue, 5.0f) << "None keeps the last value";
}

TEST(GuiBitmapFxWave, Names) {
  // Letter case is ignored but the whole word has to match, so "sine" falls back to None. In the
  // other direction, an index on either side of the name table gives "None".
  EXPECT_EQ(Fx::StringToWaveFunction("sIn"), Fx::WaveSin);
  EXPECT_EQ(Fx::StringToWaveFunction("INVERSESAWTOOTH"), Fx::WaveInverseSawtooth);
  EXPECT_EQ(Fx::StringToWaveFunction("None"), Fx::WaveNone);
  EXPECT_EQ(Fx::StringToWaveFunction("sine"), Fx::WaveNone);
  EXPECT_STREQ(Fx::WaveFunctionToString(Fx::WaveSquare), "Square");
  EXPECT_STREQ(Fx::WaveFunctionToString(6), "None");
  EXPECT_STREQ(Fx::WaveFunctionToString(-1), "None");
}

TEST(GuiBitmapExQuad, CornersTruncatedAboutTheAnchor) {
  // The anchor is the picture's integer centre less the pivot, and the corners are scaled about
  // it. In the second row the centre is 10 + 32 = 42 and the anchor 42 - 32 = 10, so the 64 x 2
  // pixels run from 10 to 138. The first row loses a pixel because 101 / 2 is 50 on either side.
  const struct {
    Point2I extent, pivot;
    Point2F scale;
    RectI want;
    const char* what;
  } cases[] = {
      {Point2I(101, 20), Point2I(0, 0), Point2F(1, 1), RectI(10, 5, 100, 20),
       "101 pixels wide: a 100-pixel quad from the left edge"},
      {Point2I(64, 64), Point2I(32, 0), Point2F(2, 1), RectI(10, 5, 128, 64),
       "pivot (32, 0), scale (2, 1): 128 pixels from the left edge"},
      {Point2I(64, 64), Point2I(0, 0), Point2F(0.5f, 0.5f), RectI(26, 21, 32, 32),
       "half scale about the centre"},
      {Point2I(64, 64), Point2I(0, 32), Point2F(1, 1.5f), RectI(10, 5, 64, 96),
       "pivot at the top edge: grows downward"},
      {Point2I(3, 3), Point2I(0, 0), Point2F(0.3f, 0.3f), RectI(10, 5, 1, 1),
       "corners truncated: 10.7 .. 11.3 is 10 .. 11"},
  };
  for (const auto& c : cases) {
    const RectI r = GuiBitmapExCtrl::quadRect(Point2I(10, 5), c.extent, c.pivot, c.scale);
    EXPECT_EQ(r.point, c.want.point) << c.what;
    EXPECT_EQ(r.extent, c.want.extent) << c.what;
  }
  // A negative origin tells truncation from rounding down: the anchor is -10 + 1 = -9, and
  // rounding the corners down would give -10 .. -9. The width is 1 either way, so the position
  // decides.
  EXPECT_EQ(GuiBitmapExCtrl::quadRect(Point2I(-10, -5), Point2I(3, 3), Point2I(0, 0),
                                      Point2F(0.3f, 0.3f)),
            RectI(-9, -4, 1, 1))
      << "toward zero, not down: -9.3 .. -8.7 is -9 .. -8";
}

TEST(GuiDrawer2DGeometry, TilesAndSpin) {
  S32 columns = 0, rows = 0;
  GuiDrawer2DCtrl::tileCounts(Point2I(200, 64), 64, 64, &columns, &rows);
  EXPECT_EQ(columns, 5) << "200 / 64 + 1 = 4.125: columns 0 to 4";
  EXPECT_EQ(rows, 2) << "64 / 64 + 1 = 2: rows 0 and 1";
  // The outputs still hold 5 and 2 from the call above, so this call has to write a zero into at
  // least one of them.
  GuiDrawer2DCtrl::tileCounts(Point2I(200, 64), 0, 64, &columns, &rows);
  EXPECT_EQ(columns * rows, 0) << "a picture 0 wide tiles nothing";
  // The right and bottom edges stay put while the size grows to the left and upward: x = 100 - 2 x
  // 100 = -100 and y = 50 - 2 x 50 = -50.
  const RectI r = GuiDrawer2DCtrl::spinRect(Point2I(0, 0), 100, 50, Point2F(2, 2));
  EXPECT_EQ(r, RectI(-100, -50, 200, 100)) << "scale 2: the bottom-right corner stays";
  EXPECT_EQ(GuiDrawer2DCtrl::spinRect(Point2I(7, 3), 100, 50, Point2F(1, 1)), RectI(7, 3, 100, 50));
}

class GuiBitmapFx : public guitest::CanvasOnTextures {
protected:
  static void SetUpTestSuite() { setUpDisc(kFxFixtures); }
  // One frame's pre-render pass `ms` virtual milliseconds after the last.
  static void frame(GuiControl* c, U32 ms) {
    // Time moves first so that this pass sees the `ms`; the other way round, a fade step would lag
    // one frame behind.
    Platform::advanceTime(ms);
    c->preRender();
  }
};

TEST_F(GuiBitmapFx, ColourFadeReachesItsTargetExactly) {
  GuiBitmapExCtrl* b = content<GuiBitmapExCtrl>("new GuiBitmapExCtrl(Ex);", "Ex");
  ASSERT_NE(b, nullptr);
  frame(b, 1);
  b->setFadetoColor(ColorF{0.2f, 0.4f, 0.6f, 0.3f}, 2.0f);
  EXPECT_TRUE(b->isFadingtoColor());
  frame(b, 250);
  // A step is frame time times speed: 0.25 s x 2 = 0.5, half way from a starting red of 1 to 0.2.
  EXPECT_EQ(b->getColor().red, 0.6f) << "blended by t = 0.5";
  U32 frames = 1;
  // The limit of 20 stops the loop if the fade never ends. The count starts at 1 for the frame
  // already run above.
  while (b->isFadingtoColor() && frames < 20) {
    frame(b, 250);
    frames++;
  }
  EXPECT_EQ(frames, 2u) << "the progress reaches 1 after half a second of frames";
  const ColorF c = b->getColor();
  // The channels are compared without a tolerance, so the last step has to land on the target
  // itself and not on a blend that is off by rounding.
  EXPECT_EQ(c.red, 0.2f);
  EXPECT_EQ(c.green, 0.4f);
  EXPECT_EQ(c.blue, 0.6f);
  EXPECT_EQ(c.alpha, 0.3f);
  EXPECT_EQ(std::string(Con::evaluate("return Ex.isFadingtoColor();")), "0");

  b->setFadetoColor(ColorF{0, 0, 0, 0}, -1.0f);
  EXPECT_FALSE(b->isFadingtoColor());
  frame(b, 100);
  EXPECT_EQ(b->getColor().red, 0.2f) << "a negative speed changes nothing";

  // Waking cancels a running fade.
  b->setFadetoColor(ColorF{1, 1, 1, 1}, 1.0f);
  b->sleep();
  b->awaken();
  EXPECT_FALSE(b->isFadingtoColor());
}

TEST_F(GuiBitmapFx, SleepReleasesThePictureOnlyWhenThePreferenceAsks) {
  GuiBitmapFxCtrl* f = content<GuiBitmapFxCtrl>(
      "new GuiBitmapFxCtrl(Fx) { bitmap = \"tm/fx/grey.png\"; };", "Fx");
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->currentTexture(), nullptr);
  // Each turn ends awake with the picture loaded, so both settings start from the same state.
  for (const bool unload : {false, true}) {
    Con::setBoolVariable("$pref::GUI::unloadResourcesOnSleep", unload);
    f->sleep();
    EXPECT_EQ(f->currentTexture() == nullptr, unload) << "unload " << unload;
    f->awaken();
    EXPECT_NE(f->currentTexture(), nullptr) << "waking loads the picture again";
  }
  // A console variable outlives the control, so the preference is put back for whatever runs next.
  Con::setBoolVariable("$pref::GUI::unloadResourcesOnSleep", false);
}

TEST_F(GuiBitmapFx, TextureMatrixIsTheIdentityWithDefaultUVFields) {
  GuiBitmapExCtrl* b = content<GuiBitmapExCtrl>(
      "new GuiBitmapExCtrl(Ex) { bitmap = \"tm/fx/grey.png\"; };", "Ex");
  ASSERT_NE(b, nullptr);
  auto textureMatrix = [](GLfloat* m) {
    wiiglMatrixMode(GL_TEXTURE);
    wiiglGetFloatv(GL_TEXTURE_MATRIX, m);
    wiiglMatrixMode(GL_MODELVIEW);
  };
  const GLfloat identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  GLfloat m[16];
  // A stale transform from an earlier draw is replaced.
  wiiglMatrixMode(GL_TEXTURE);
  // The 3 would still show in the result if loadTextureMatrix multiplied onto the current matrix
  // instead of replacing it. The modelview mode is selected again before the call, so the method
  // has to select the texture matrix itself.
  wiiglScalef(3, 3, 1);
  wiiglMatrixMode(GL_MODELVIEW);
  b->loadTextureMatrix();
  textureMatrix(m);
  for (int i = 0; i < 16; i++)
    EXPECT_EQ(m[i], identity[i]) << "element " << i;

  // UV scale 2 about the centre (0.5, 0.5): translate(-c) scale translate(c), columns in GL order.
  Con::evaluate("Ex.UVScale = \"2 2\";");
  b->loadTextureMatrix();
  textureMatrix(m);
  EXPECT_EQ(m[0], 2.0f);
  EXPECT_EQ(m[5], 2.0f);
  // The translation is -0.5 + 2 x 0.5 = 0.5; with the two translations swapped it would be 0.5 - 2
  // x 0.5 = -0.5, so this also pins the order of the product.
  EXPECT_EQ(m[12], 0.5f);
  EXPECT_EQ(m[13], 0.5f);

  // UVScale is still 2 during this draw. The identity afterwards shows that onRender puts the
  // texture matrix back, so the scale does not leak into later draws.
  b->onRender(Point2I(0, 0), RectI(0, 0, 64, 64));
  textureMatrix(m);
  for (int i = 0; i < 16; i++)
    EXPECT_EQ(m[i], identity[i]) << "after the draw, element " << i;
}

TEST_F(GuiBitmapFx, ScaleWavesGiveChildrenTheirTextScale) {
  // Both axes run from 1 to 3, and phase 0.5 is half way: 1 + (3 - 1) x 0.5 = 2. The render pass
  // turns the waves into the scale and hands the mean of the two axes to the children.
  Fx* f = content<Fx>(
      "new GuiBitmapFxCtrl(Fx) { ScaleXFunction = \"Sawtooth\"; ScaleXBase = 1; ScaleXAmplitude = 3;"
      "  ScaleXPhase = 0.5; ScaleYFunction = \"Sawtooth\"; ScaleYBase = 1; ScaleYAmplitude = 3;"
      "  ScaleYPhase = 0.5; new GuiControl(FxChild); };",
      "Fx");
  ASSERT_NE(f, nullptr);
  GuiControl* child = nullptr;
  ASSERT_TRUE(Sim::findObject("FxChild", child));
  EXPECT_EQ(child->getTextScale(), 1.0f) << "1 from construction";
  f->onRender(Point2I(0, 0), RectI(0, 0, 64, 64));
  EXPECT_EQ(f->getScale().x, 2.0f);
  EXPECT_EQ(child->getTextScale(), 2.0f) << "0.5 x (2 + 2)";
  f->resetFX();
  EXPECT_EQ(child->getTextScale(), 1.0f);
  EXPECT_EQ(f->getScale().y, 1.0f);
  EXPECT_FALSE(f->isFX()) << "resetFX disables the effect";
  // The waves stay between 1 and 3, so a scale of 5 can only survive the render if they were not
  // applied.
  f->setScale(Point2F(5, 5));
  f->onRender(Point2I(0, 0), RectI(0, 0, 64, 64));
  EXPECT_EQ(f->getScale().x, 5.0f) << "a disabled effect moves nothing";

  // Reverse takes 1 from every value; sleep clears it.
  f->loopFX(true);
  f->reverseFX(true);
  f->onRender(Point2I(0, 0), RectI(0, 0, 64, 64));
  EXPECT_EQ(f->getScale().x, 1.0f) << "2 - 1";
  f->sleep();
  EXPECT_FALSE(f->isReversed());
}

TEST_F(GuiBitmapFx, FaderAtHalfTimeBothWaysAndFadeTimeZero) {
  GuiScreenFaderCtrl* f = content<GuiScreenFaderCtrl>("new GuiScreenFaderCtrl(Fader);", "Fader");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->isActive()) << "active from construction";
  const RectI rect(0, 0, 64, 64);
  // Alpha is 255 x elapsed / fade time cut to an integer, counted down from 255 when fading in;
  // 500 ms gives 127.5, so 127 both ways. A fade-in ends as soon as alpha is 0, slightly early:
  // 996 ms leaves 1.02, so 1, and 997 ms leaves 0.765, so 0. A fade time of 0 is finished at the
  // first render.
  const struct {
    bool out;
    S32 fadeTime;
    U32 ms;
    S32 alpha;
    bool fading;
  } cases[] = {
      {true, 1000, 500, 127, true},  {true, 1000, 999, 254, true}, {true, 1000, 1000, 255, false},
      {false, 1000, 500, 127, true}, {false, 1000, 996, 1, true},  {false, 1000, 997, 0, false},
      {true, 0, 0, 255, false},      {false, 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    f->setFadeTime(U32(c.fadeTime));
    if (c.out)
      f->fadeOut();
    else
      f->fadeIn();
    hostAdvanceMilliseconds(c.ms);
    f->onRender(Point2I(0, 0), rect);
    EXPECT_EQ(f->getAlpha(), c.alpha) << (c.out ? "out" : "in") << ", " << c.fadeTime << " ms at "
                                      << c.ms;
    EXPECT_EQ(f->isFading(), c.fading) << (c.out ? "out" : "in") << " at " << c.ms;
  }
  // A fader that is not rendered keeps fading; waking cancels the fade and keeps the alpha.
  f->setFadeTime(1000);
  f->fadeOut();
  hostAdvanceMilliseconds(5000);
  // Five times the fade time has passed, but no render has looked at the clock since fadeOut. The
  // fade is therefore still on, and the alpha kept below is 0, not 255.
  EXPECT_TRUE(f->isFading());
  f->sleep();
  f->awaken();
  EXPECT_FALSE(f->isFading());
  EXPECT_EQ(f->getAlpha(), 0);
}

TEST_F(GuiBitmapFx, DrawerOffsetsAndPictureSize) {
  GuiDrawer2DCtrl* d = content<GuiDrawer2DCtrl>(
      "new GuiDrawer2DCtrl(Drawer) { bitmap = \"tm/fx/grey.png\"; };", "Drawer");
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->getTexture().isValid());
  // Values are brought into 0 .. 255, negative ones from below: -40 gives 216, 300 gives 44 and
  // -600 gives 168. Half the picture, 32, is added to each.
  const struct {
    S32 x, y;
    Point2I want;
  } cases[] = {{0, 0, Point2I(32, 32)}, {-40, 300, Point2I(248, 76)}, {-600, 0, Point2I(200, 32)}};
  for (const auto& c : cases) {
    d->setValue(c.x, c.y);
    EXPECT_EQ(d->getWrapOffset(), c.want) << c.x << ", " << c.y;
  }
  Con::evaluate("Drawer.extent = \"0 0\";");
  d->inspectPostApply();
  EXPECT_EQ(d->getExtent(), Point2I(64, 64)) << "an empty extent takes the picture's size";
  Con::evaluate("Drawer.setBitmap(\"\");");
  EXPECT_FALSE(d->getTexture().isValid());
  d->setValue(-40, 300);
  EXPECT_EQ(d->getWrapOffset(), Point2I(216, 44)) << "without a picture, no half added";
  d->onRender(Point2I(0, 0), RectI(0, 0, 64, 64));  // the outline only
}

}  // namespace
