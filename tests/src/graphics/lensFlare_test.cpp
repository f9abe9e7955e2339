// Lens flares: the flare line and which flares reach the GPU.
#include "graphics/lensFlare.h"

#include "deviceTestUtil.h"

namespace {

// Eye at the origin looking down -z, 640 x 480 viewport.
void camera() {
  wiiglViewport(0, 0, 640, 480);
  wiiglMatrixMode(GL_PROJECTION);
  wiiglLoadIdentity();
  wiiglFrustum(-1, 1, -0.75, 0.75, 1, 100);
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglLoadIdentity();
}

TEST_F(Device, LensFlarePositionsAlongTheLine) {
  LensFlare lf;
  for (F32 t : {0.0f, 0.5f, 1.0f}) {
    LFlare f;
    f.offset = t;
    lf.addFlare(f);
  }
  // Camera at (1, 2, 3), row 1 (0, 0, -1): centre (1, 2, 2); light straight ahead.
  MatrixF cam(true);
  cam.m[3] = 1;
  cam.m[7] = 2;
  cam.m[11] = 3;
  cam.m[4] = 0;
  cam.m[5] = 0;
  cam.m[6] = -1;
  const Point3F light(1, 2, -8);
  const F32 wantZ[3] = {3, 2, 1};  // start = centre - dir; offset 0.5 the centre; 1 towards the light
  for (U32 i = 0; i < 3; ++i) {
    const Point3F p = lf.flarePosition(i, cam, light);
    EXPECT_FLOAT_EQ(p.x, 1) << "flare " << i;
    EXPECT_FLOAT_EQ(p.y, 2) << "flare " << i;
    EXPECT_FLOAT_EQ(p.z, wantZ[i]) << "flare " << i;
  }
}

TEST_F(Device, LensFlareDrawsOnlyVisiblePoints) {
  camera();
  struct Case {
    Point3F point;
    bool visible;
    const char* what;
  } cases[] = {
      {Point3F(0, 0, -5), true, "ahead, in the middle"},
      {Point3F(0, 0, 5), false, "behind the camera"},
      {Point3F(50, 0, -5), false, "right of the view"},
      {Point3F(0, -40, -5), false, "below the view"},
  };
  for (const Case& c : cases) {
    Point2F s(-1, -1);
    EXPECT_EQ(lensFlarePointToScreen(c.point, &s), c.visible) << c.what;
    if (c.visible) {
      EXPECT_NEAR(s.x, 320, 0.01) << c.what;
      EXPECT_NEAR(s.y, 240, 0.01) << c.what;
    }
    // A camera whose centre is the point and a light along +x: the offset-0.5 flare sits there.
    LensFlare lf;
    LFlare f;
    f.size = 16;
    f.offset = 0.5f;
    lf.addFlare(f);
    MatrixF cam(true);
    cam.m[3] = c.point.x;
    cam.m[7] = c.point.y;
    cam.m[11] = c.point.z;
    cam.m[4] = cam.m[5] = cam.m[6] = 0;
    auto trace = traceOf([&] { lf.render(cam, Point3F(c.point.x + 10, c.point.y, c.point.z)); });
    EXPECT_EQ(countOf(trace, "DRAW TRIANGLEFAN"), c.visible ? 1 : 0) << c.what;
  }
  EXPECT_FALSE(wiiglIsEnabled(GL_BLEND)) << "the draw leaves blending as it found it";
  GLfloat m[16];
  wiiglGetFloatv(GL_PROJECTION_MATRIX, m);
  EXPECT_NE(m[11], 0.0f) << "the perspective projection is back after the draw";
}

// A visible flare lands as a square of its size centred on its screen point, in its colour.
TEST_F(Device, LensFlareSquareOnTheFrame) {
  camera();
  LensFlare lf;
  LFlare f;
  f.size = 16;
  f.offset = 0.5f;
  f.color = {0.2f, 0.8f, 0.4f, 1.0f};
  lf.addFlare(f);
  MatrixF cam(true);
  cam.m[3] = 0.5f;  // 0.5 right at depth 5: 0.1 of the half-width, 32 pixels right of the middle
  cam.m[7] = 0;
  cam.m[11] = -5;
  cam.m[4] = cam.m[5] = cam.m[6] = 0;
  lf.render(cam, Point3F(10, 0, -5));
  GXFlush();
  GXDrawDone();
  auto at = [](u32 x, u32 y) {
    u32 c = 0;
    GXPeekARGB(u16(x), u16(y), &c);
    return c & 0xFFFFFF;
  };
  // 0.2, 0.8, 0.4 as bytes, within the modulation's rounding.
  auto near = [](u32 c) {
    const int r = int(c >> 16), g = int((c >> 8) & 255), b = int(c & 255);
    return abs(r - 0x33) <= 2 && abs(g - 0xCC) <= 2 && abs(b - 0x66) <= 2;
  };
  EXPECT_TRUE(near(at(352, 240))) << "the centre: " << std::hex << at(352, 240);
  EXPECT_TRUE(near(at(345, 233))) << "inside the square: " << std::hex << at(345, 233);
  EXPECT_FALSE(near(at(362, 240))) << "outside the 16-pixel square";
  EXPECT_FALSE(near(at(352, 250))) << "below the square";
}

}  // namespace
