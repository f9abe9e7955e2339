// FrustrumCuller on the real device's matrices: a 90 degree view from the origin along +y (the
// device frustum -1..1 x -0.75..0.75 at 1), the far distance without a sky, straddled planes,
// mirrored views and a locked frustum.
#include "console/console.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "scene/sceneGraph.h"
#include "scene/sceneState.h"
#include "terrain/quadTree.h"
#include "terrainTestEnv.h"

using namespace ttest;

namespace {
class FrustrumCullerTest : public TerrainDeviceTest {
protected:
  void TearDown() override {
    Con::setBoolVariable("$lockFrustrum", false);
    TerrainDeviceTest::TearDown();
  }
};

void view(const Point3F& camera) {
  wiiglMatrixMode(GL_PROJECTION);
  wiiglLoadIdentity();
  dglSetFrustum(-1, 1, -0.75, 0.75, 1, 2000);
  wiiglMatrixMode(GL_MODELVIEW);
  MatrixF m(true);
  m.setPosition(-camera);
  dglLoadMatrix(&m);
}

Box3F box(F32 x0, F32 y0, F32 z0, F32 x1, F32 y1, F32 z1) {
  return Box3F(Point3F(x0, y0, z0), Point3F(x1, y1, z1), true);
}
}  // namespace

TEST_F(FrustrumCullerTest, PlanesAndFarDistance) {
  view(Point3F(0, 0, 0));
  FrustrumCuller::init(nullptr);
  EXPECT_EQ(FrustrumCuller::mFarDistance, 500.0f);  // no sky
  EXPECT_EQ(FrustrumCuller::mNumClipPlanes, 4);
  const S32 sides = 0xF, all = 0xF | FrustrumCuller::FarMask;
  struct Case {
    Box3F b;
    S32 mask;
    F32 expand;
    S32 result;
  } cases[] = {
      {box(-5, 95, -5, 5, 105, 5), all, 0, 0},          // well inside
      {box(-5, 95, -5, 5, 105, 5), 0, 0, 0},            // mask 0: nothing tested
      {box(-5, -105, -5, 5, -95, 5), 0, 0, 0},          // even behind the camera
      {box(-5, -105, -5, 5, -95, 5), sides, 0, -1},     // behind
      {box(-130, 95, -5, -110, 105, 5), sides, 0, -1},  // left of the view
      {box(-130, 95, -5, -110, 105, 5), sides, 50, 1},  // within the expansion: straddling
      {box(-110, 95, -5, -90, 105, 5), sides, 0, 1},    // straddles the left plane only
      {box(90, 95, -5, 110, 105, 5), sides, 0, 2},      // the right plane
      {box(-5, 95, 70, 5, 105, 80), sides, 0, 4},       // the top plane
      {box(-5, 95, -80, 5, 105, -70), sides, 0, 8},     // the bottom plane
      {box(-200, 95, -200, 200, 105, 200), sides, 0, 15},
      {box(-5, 500, -5, 5, 510, 5), all, 0, -1},        // touching the far distance
      {box(-5, 500, -5, 5, 510, 5), sides, 0, 0},       // far not tested
      {box(-5, 485, -5, 5, 495, 5), all, 0, FrustrumCuller::FarMask},  // 485 + 10 + 10 > 500
      {box(-5, 470, -5, 5, 480, 5), all, 0, 0},         // 470 + 10 + 10 = 490
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.b.min.x << " " << c.b.min.y << " " << c.b.min.z
                                    << " mask " << c.mask);
    EXPECT_EQ(FrustrumCuller::testBoxVisibility(c.b, c.mask, c.expand), c.result);
  }
  EXPECT_FLOAT_EQ(FrustrumCuller::getBoxDistance(box(3, 4, -1, 10, 10, 1)), 5.0f);
  EXPECT_FLOAT_EQ(FrustrumCuller::getBoxDistance(box(-1, -1, -1, 1, 1, 1)), 0.0f);
}

TEST_F(FrustrumCullerTest, MirroredViewsNegateAndLockKeepsThePlanes) {
  static FogVolume none[1] = {};
  MatrixF identity(true);
  SceneState state(nullptr, 1, -1, 1, -0.75, 0.75, 1, 2000, RectI(0, 0, 640, 480),
                   Point3F(0, 0, 0), identity, 400, 500, ColorF{0, 0, 0, 1}, 0, none,
                   TextureHandle(), 1.0f);
  view(Point3F(0, 0, 0));
  FrustrumCuller::init(&state);
  const PlaneF left = FrustrumCuller::mClipPlane[0];
  state.setFlipCull(true);
  FrustrumCuller::init(&state);
  EXPECT_FLOAT_EQ(FrustrumCuller::mClipPlane[0].x, -left.x);
  EXPECT_FLOAT_EQ(FrustrumCuller::mClipPlane[0].y, -left.y);
  EXPECT_FLOAT_EQ(FrustrumCuller::mClipPlane[0].d, -left.d);
  // A box in the middle of the unflipped view is outside every negated plane.
  EXPECT_EQ(FrustrumCuller::testBoxVisibility(box(-5, 95, -5, 5, 105, 5), 0xF, 0), -1);

  state.setFlipCull(false);
  FrustrumCuller::init(&state);
  Con::setBoolVariable("$lockFrustrum", true);
  view(Point3F(1000, 0, 0));
  FrustrumCuller::init(&state);
  EXPECT_EQ(FrustrumCuller::mCamPos, Point3F(0, 0, 0));
  EXPECT_EQ(FrustrumCuller::testBoxVisibility(box(-5, 95, -5, 5, 105, 5), 0xF, 0), 0);
  Con::setBoolVariable("$lockFrustrum", false);
  FrustrumCuller::init(&state);
  EXPECT_EQ(FrustrumCuller::mCamPos, Point3F(1000, 0, 0));
  EXPECT_EQ(FrustrumCuller::testBoxVisibility(box(-5, 95, -5, 5, 105, 5), 0xF, 0), -1);
}
