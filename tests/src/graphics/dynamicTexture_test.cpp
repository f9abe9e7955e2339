// Dynamic textures and vector fields through the real device and the GPU stand-in: captures of
// a drawn frame compared with the frame, the texture's life through resizes and device losses,
// the end-of-frame pass, and a capture drawn back through a vector field.
#include "graphics/dynamicTexture.h"

#include <functional>

#include "graphics/vectorField.h"
#include "sdk/gx/gx.h"
#include "textureFixture.h"

namespace {

using namespace ttest;

using DynamicTextures = Textures;

// Clears the frame to a known colour and runs draw, then waits for the GPU.
void drawFrame(const std::function<void()>& draw) {
  deviceClearFrame(GXColor{16, 32, 48, 255});
  draw();
  GXFlush();
  GXDrawDone();
}

u32 framePixel(u32 x, u32 y) {
  u32 c = 0;
  GXPeekARGB(u16(x), u16(y), &c);
  return c;
}

// Texel (x, y) of an RGBA8 tile image w wide: 4 x 4 tiles of 64 bytes, alpha-red pairs in the
// first 32 bytes and green-blue pairs in the second, as 0xAARRGGBB.
u32 rgba8Texel(const U8* data, u32 w, u32 x, u32 y) {
  const U8* tile = data + ((y / 4) * ((w + 3) / 4) + x / 4) * 64;
  const u32 i = (y % 4) * 4 + x % 4;
  return u32(tile[2 * i]) << 24 | u32(tile[2 * i + 1]) << 16 | u32(tile[32 + 2 * i]) << 8 |
         tile[33 + 2 * i];
}

// Pixel-space drawing: top-down 640 x 480, no texturing.
void pixelSpace() {
  wiiglViewport(0, 0, 640, 480);
  wiiglMatrixMode(GL_PROJECTION);
  wiiglLoadIdentity();
  wiiglOrtho(0, 640, 480, 0, -1, 1);
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglLoadIdentity();
  wiiglDisable(GL_TEXTURE_2D);
}

// Blocks of 4 x 4 pixels, each its own colour, over (x, y, w, h) top-down.
void drawBlocks(S32 x, S32 y, S32 w, S32 h) {
  for (S32 by = 0; by < h; by += 4)
    for (S32 bx = 0; bx < w; bx += 4) {
      wiiglColor4ub(GLubyte(40 + bx * 5), GLubyte(200 - by * 6), GLubyte((bx * 3 + by * 7) & 255),
                    255);
      wiiglRecti(x + bx, y + by, x + bx + 4, y + by + 4);
    }
}

TEST_F(DynamicTextures, CaptureRectangleAndTextureSize) {
  DynamicTexture dt;
  EXPECT_FALSE(dt.getTextureHandle().isValid()) << "no texture before a rectangle";
  dt.update();  // nothing to capture into: no effect, no crash
  dt.setUpdateRect(RectI(10, 100, 320, 50));
  EXPECT_EQ(dt.getUpdateRect().point.y, 330) << "480 - 100 - 50, rows from the bottom";
  EXPECT_EQ(dt.getUpdateRect().point.x, 10);
  TextureHandle first = dt.getTextureHandle();
  ASSERT_TRUE(first.isValid());
  EXPECT_EQ(first.getWidth(), 320u);
  EXPECT_EQ(first.getHeight(), 50u);
  EXPECT_EQ(dev(first.getGLName())->gxFormat, U32(GX_TF_RGBA8));
  EXPECT_EQ(dev(first.getGLName())->wrapS, U32(GX_CLAMP));

  // Moving keeps the texture; another size, smaller or larger, makes one of exactly that size.
  dt.setUpdateRect(RectI(30, 0, 320, 50));
  EXPECT_EQ(dt.getTextureHandle().getObject(), first.getObject());
  EXPECT_EQ(dt.getUpdateRect().point.y, 430);
  struct Case {
    S32 w, h;
  } sizes[] = {{100, 100}, {400, 300}, {7, 3}};
  for (const Case& k : sizes) {
    TextureHandle before = dt.getTextureHandle();
    dt.setUpdateRect(RectI(0, 0, k.w, k.h));
    TextureHandle now = dt.getTextureHandle();
    EXPECT_NE(now.getObject(), before.getObject()) << k.w << " x " << k.h;
    EXPECT_EQ(now.getWidth(), U32(k.w));
    EXPECT_EQ(now.getHeight(), U32(k.h));
    EXPECT_EQ(dev(now.getGLName())->width, U32(k.w));
  }
  dt.setUpdateRect(RectI(0, 0, 0, 10));
  EXPECT_EQ(dt.getTextureHandle().getWidth(), 7u) << "an empty rectangle is refused";
}

TEST_F(DynamicTextures, CaptureMatchesTheFramePixelForPixel) {
  const S32 x = 40, y = 100, w = 36, h = 20;
  DynamicTexture dt(RectI(x, y, w, h));
  drawFrame([&] {
    pixelSpace();
    drawBlocks(x, y, w, h);
  });
  dt.update();
  GXDrawDone();
  const TWiiglTexture* t = dev(dt.getTextureHandle().getGLName());
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(framePixel(x + 5, y + 1) & 0xFFFFFF, 0x3CC80Cu) << "the second block was drawn";
  int wrong = 0;
  for (S32 j = 0; j < h; ++j)
    for (S32 i = 0; i < w; ++i) {
      const u32 want = framePixel(u32(x + i), u32(y + j)) | 0xFF000000u;
      const u32 got = rgba8Texel(t->data, t->width, u32(i), u32(j)) | 0xFF000000u;
      if (want != got && ++wrong < 4)
        ADD_FAILURE() << "texel (" << i << ", " << j << "): expected " << std::hex << want
                      << ", got " << got;
    }
  EXPECT_EQ(wrong, 0);

  // Moved by one block: the texture keeps its pixels until the next capture, then holds the new
  // place.
  const u32 before = rgba8Texel(t->data, t->width, 0, 0);
  dt.setUpdateRect(RectI(x + 4, y, w, h));
  EXPECT_EQ(rgba8Texel(t->data, t->width, 0, 0), before);
  dt.update();
  GXDrawDone();
  EXPECT_EQ(rgba8Texel(t->data, t->width, 0, 0) | 0xFF000000u,
            framePixel(u32(x + 4), u32(y)) | 0xFF000000u);
}

TEST_F(DynamicTextures, EndOfFrameRequestsAreServedOnceAndScreenUpdatersEveryPass) {
  DynamicTexture a(RectI(0, 0, 16, 16)), b(RectI(16, 0, 16, 16));
  a.updateAtEndOfFrame();
  a.updateAtEndOfFrame();
  auto trace = traceOf([] { DynamicTexture::updateEndOfFrameTextures(); });
  EXPECT_EQ(countOf(trace, "COPY_EXECUTE"), 2) << "two requests, two captures";
  trace = traceOf([] { DynamicTexture::updateEndOfFrameTextures(); });
  EXPECT_EQ(countOf(trace, "COPY_EXECUTE"), 0) << "the next frame starts with an empty list";

  a.registerForScreenUpdates();
  b.registerForScreenUpdates();
  a.registerForScreenUpdates();  // moved to the end, not doubled
  trace = traceOf([] { DynamicTexture::updateScreenTextures(); });
  EXPECT_EQ(countOf(trace, "COPY_EXECUTE"), 2);
  EXPECT_TRUE(a.unregisterForScreenUpdates());
  EXPECT_FALSE(a.unregisterForScreenUpdates());
  {
    DynamicTexture gone(RectI(0, 0, 8, 8));
    gone.registerForScreenUpdates();
    gone.updateAtEndOfFrame();
  }  // its destructor leaves no dangling entry behind
  trace = traceOf([] {
    DynamicTexture::updateScreenTextures();
    DynamicTexture::updateEndOfFrameTextures();
  });
  EXPECT_EQ(countOf(trace, "COPY_EXECUTE"), 1) << "only b is left";
  EXPECT_TRUE(b.unregisterForScreenUpdates());
}

TEST_F(DynamicTextures, DeviceLossDropsAndRecreatesTheTextureAtItsSize) {
  DynamicTexture dt(RectI(0, 0, 48, 24));
  TextureManager::makeZombie();
  EXPECT_FALSE(dt.getTextureHandle().isValid()) << "event 0 releases the texture";
  auto trace = traceOf([&] { dt.update(); });
  EXPECT_EQ(countOf(trace, "COPY_EXECUTE"), 0) << "no capture while the texture is gone";
  TextureManager::resurrect();
  TextureHandle back = dt.getTextureHandle();
  ASSERT_TRUE(back.isValid()) << "event 1 recreates it";
  EXPECT_EQ(back.getWidth(), 48u);
  EXPECT_EQ(back.getHeight(), 24u);
  trace = traceOf([&] { dt.update(); });
  EXPECT_EQ(countOf(trace, "COPY_EXECUTE"), 1);
  TextureManager::flush();
  EXPECT_EQ(dt.getTextureHandle().getWidth(), 48u);
}

// A capture drawn back through a vector field with flip 1 over another place on the screen:
// the picture mirrored left to right (and, as the copy keeps rows top-down while the field's
// coordinates run bottom-up, upside down).
TEST_F(DynamicTextures, CaptureDrawnBackThroughAMirroringField) {
  const S32 w = 64, h = 32;
  DynamicTexture dt(RectI(0, 0, w, h));
  auto quadrants = [&] {
    const GLubyte colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int q = 0; q < 4; ++q) {
      wiiglColor4ub(colours[q][0], colours[q][1], colours[q][2], 255);
      const S32 qx = (q % 2) * w / 2, qy = (q / 2) * h / 2;
      wiiglRecti(qx, qy, qx + w / 2, qy + h / 2);
    }
  };
  VectorField field(Point2I(8, 8), 1, 1, VectorField::FlipX);
  drawFrame([&] {
    pixelSpace();
    quadrants();
    dt.update();
    // Drawn into (200, 300, 64, 32) top-down: the viewport counts rows from the bottom.
    wiiglViewport(200, 480 - 300 - h, w, h);
    wiiglEnable(GL_TEXTURE_2D);
    wiiglBindTexture(GL_TEXTURE_2D, dt.getTextureHandle().getGLName());
    field.renderField(true);
    wiiglDisable(GL_TEXTURE_2D);
  });
  const u32 kWant[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  for (int q = 0; q < 4; ++q) {
    const u32 sx = u32((q % 2) * w / 2 + w / 4), sy = u32((q / 2) * h / 2 + h / 4);
    const u32 want = framePixel(sx, sy) | 0xFF000000u;
    EXPECT_EQ(want, kWant[q]) << "quadrant " << q << " drawn";
    const u32 got = framePixel(200 + u32(w) - 1 - sx, 300 + u32(h) - 1 - sy) | 0xFF000000u;
    EXPECT_EQ(got, want) << "quadrant " << q << ": expected " << std::hex << want << ", got "
                         << got;
  }
}

}  // namespace

// A stand-in control: a sim object with its bounds and a render that fills them with one colour.
class GuiControl : public SimObject {
public:
  RectI bounds;
  GLubyte r, g, b;
  int renders = 0;
  static int sRenders;  // renders of every stand-in, alive or not
};
int GuiControl::sRenders = 0;

namespace {

void installControlHooks() {
  static const DynamicTextureHooks::Table kControls = {
      [](GuiControl* c) -> SimObject* { return c; }, [](GuiControl* c) { return c->bounds; },
      [](GuiControl* c, const Point2I& at, const RectI&) {
        ++c->renders;
        ++GuiControl::sRenders;
        wiiglDisable(GL_TEXTURE_2D);
        wiiglColor4ub(c->r, c->g, c->b, 255);
        wiiglRecti(at.x, at.y, at.x + c->bounds.extent.x, at.y + c->bounds.extent.y);
      }};
  DynamicTextureHooks::install(&kControls);
}

// The control rendered on its own lands in the texture; with render-to-texture the frame under
// it is put back exactly as it was.
TEST_F(DynamicTextures, GuiControlCaptureRestoresThePixelsUnderIt) {
  installControlHooks();
  GuiControl ctrl;
  ctrl.bounds = RectI(100, 60, 24, 16);
  ctrl.r = 250;
  ctrl.g = 10;
  ctrl.b = 20;
  DynamicTexture dt(&ctrl);
  std::vector<u32> before;
  drawFrame([&] {
    pixelSpace();
    drawBlocks(96, 56, 32, 24);
    GXDrawDone();
    for (S32 j = 0; j < 16; ++j)
      for (S32 i = 0; i < 24; ++i) before.push_back(framePixel(u32(100 + i), u32(60 + j)));
    dt.renderGuiControl(nullptr, true);  // the remembered control
  });
  EXPECT_EQ(ctrl.renders, 1);
  EXPECT_TRUE(dt.isRTTEnabled());
  const TWiiglTexture* t = dev(dt.getTextureHandle().getGLName());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(rgba8Texel(t->data, t->width, 5, 5) & 0xFFFFFF, 0xFA0A14u) << "the control's colour";
  int wrong = 0;
  for (S32 j = 0; j < 16; ++j)
    for (S32 i = 0; i < 24; ++i)
      wrong += (framePixel(u32(100 + i), u32(60 + j)) | 0xFF000000u) !=
               (before[size_t(j * 24 + i)] | 0xFF000000u);
  EXPECT_EQ(wrong, 0) << "pixels under the control differ after the restore";

  // The GUI pass renders every registered control, without render-to-texture.
  DynamicTexture::updateGuiTextures();
  EXPECT_EQ(ctrl.renders, 2);
  EXPECT_TRUE(dt.unregisterForGuiUpdates());
  DynamicTexture::updateGuiTextures();
  EXPECT_EQ(ctrl.renders, 2);
  DynamicTexture none;
  none.renderGuiControl();  // no control remembered: nothing
  DynamicTextureHooks::install(nullptr);
}

// A control deleted while a texture remembers it: the texture forgets it, and neither the GUI
// pass nor a render of the remembered control touches the dead object (the sanitizer build sees
// any read of it).
TEST_F(DynamicTextures, DeletedControlIsForgottenByTheTexture) {
  installControlHooks();
  GuiControl* ctrl = new GuiControl;
  ctrl->bounds = RectI(10, 10, 8, 8);
  ctrl->r = ctrl->g = ctrl->b = 200;
  DynamicTexture dt(ctrl);
  DynamicTexture other;
  other.renderGuiControl(ctrl);  // remembered through a render as well
  EXPECT_EQ(dt.getControl(), ctrl);
  EXPECT_EQ(other.getControl(), ctrl);
  delete ctrl;
  EXPECT_EQ(dt.getControl(), nullptr);
  EXPECT_EQ(other.getControl(), nullptr);
  const int before = GuiControl::sRenders;
  drawFrame([&] {
    DynamicTexture::updateGuiTextures();
    dt.renderGuiControl(nullptr, true);
    other.renderGuiControl();
  });
  EXPECT_EQ(GuiControl::sRenders, before) << "a deleted control was rendered";
  // A new control is remembered again.
  GuiControl next;
  next.bounds = RectI(20, 20, 8, 8);
  next.r = next.g = next.b = 100;
  dt.registerForGuiUpdates(&next);
  drawFrame([&] { DynamicTexture::updateGuiTextures(); });
  EXPECT_EQ(next.renders, 1);
  EXPECT_TRUE(dt.unregisterForGuiUpdates());
  DynamicTextureHooks::install(nullptr);
}

}  // namespace
