// The debug views of the tool's two-room building drawn straight into headless frames (level 0
// under the camera's model-view, the instance at the origin): the zone colours and the blended
// portal, the collision fans of the active surfaces, the hull colours, the detail-level colour
// (wrapping round the 14-entry table), the vertex-normal colours, and a selector that draws
// nothing; getPointNormal from the tangent frames and from the plane.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "interiorFrames.h"
#include "scene/sceneContainer.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "interior/interior.h"

namespace itest {
namespace {

constexpr GXColor kClear = {0, 0, 64, 255};

class DebugViews : public InteriorFrames {
protected:
  void SetUp() override {
    InteriorFrames::SetUp();
    GhostInstance* b = building();
    ASSERT_NE(b, nullptr);
    instance = b;
    level = b->getDetailLevel(0);
  }
  void TearDown() override {
    Interior::smRenderMode = 0;
    Interior::smFocusedDebug = false;
    qvActivePolyList.clear();
    InteriorFrames::TearDown();
  }
  // One frame of the view `mode` from the eye.
  golden::Picture view(U32 mode, const Point3F& eye, const Point3F& forward) {
    beginViewFrame(eye, forward, kClear);
    Interior::smRenderMode = mode;
    level->debugRender(instance->getMaterialMaps()[0], instance->getLMHandle());
    dglSetCanonicalState();
    return endFrame();
  }
  void activateAll() {
    qvActivePolyList.clear();
    for (U32 s = 0; s < level->getSurfaceCount(); s++)
      qvActivePolyList.push_back(U16(s));
  }
  // The surface seen along the ray from the eye.
  S32 surfaceAt(const Point3F& eye, const Point3F& through) {
    RayInfo info;
    if (!level->castRay(eye, eye + (through - eye) * 10.0f, &info))
      return -1;
    return info.face;
  }

  InteriorInstance* instance = nullptr;
  Interior* level = nullptr;
};

// Room 1's west wall x = 0 seen from 3 in front: it fills the middle of the frame; the pixel
// (320, 300) looks at (0, 5, ~0.94).
const Point3F kEye(3, 5, 1.5f), kWest(-1, 0, 0);
const Point3F kWallPoint(0, 5, 1.5f - 60.0f / 240.0f * 0.75f * 3.0f);

TEST_F(DebugViews, ZonesAndPortals) {
  // From room 1 towards the doorway: room 1's wall in zone 1's colour (table entry 2), room 2
  // behind the doorway in zone 2's (entry 3) under the portal's translucent fill.
  golden::Picture z = view(7, kEye, Point3F(1, 0, 0));
  EXPECT_TRUE(near(z.at(100, 240), {0, 255, 0})) << str(z.at(100, 240));
  const F64 a = 114 / 255.0;  // the portal's alpha 0.45 as a byte
  const Rgb blended = {int(191 * a + 255 * (1 - a)), int(127 * a), int(191 * a)};
  EXPECT_TRUE(near(z.at(320, 240), blended, 5)) << str(z.at(320, 240));
}

TEST_F(DebugViews, CollisionFansOfTheActiveSurfaces) {
  // Nothing active: the view draws nothing.
  golden::Picture none = view(9, kEye, kWest);
  EXPECT_TRUE(near(none.at(320, 300), {0, 0, 64})) << str(none.at(320, 300));
  activateAll();
  golden::Picture fans = view(9, kEye, kWest);
  EXPECT_TRUE(near(fans.at(320, 300), {255, 255, 255})) << str(fans.at(320, 300));
}

TEST_F(DebugViews, HullColours) {
  const S32 face = surfaceAt(kEye, kWallPoint);
  ASSERT_GE(face, 0);
  // The colour of the last hull drawn that holds the wall: entry (h mod 13) + 1.
  S32 hull = -1;
  for (U32 h = 0; h < level->convexHulls.size(); h++) {
    const Interior::ConvexHull& c = level->convexHulls[h];
    for (U32 k = c.surfaceStart; k < c.surfaceStart + c.surfaceCount; k++)
      if (level->hullSurfaceIndices[k] == U32(face))
        hull = S32(h);
  }
  ASSERT_GE(hull, 0);
  static const Rgb table[14] = {{255, 255, 255}, {0, 0, 255},     {0, 255, 0},
                                {255, 0, 0},     {255, 255, 0},   {255, 0, 255},
                                {0, 255, 255},   {128, 128, 128}, {255, 128, 128},
                                {128, 255, 128}, {128, 128, 255}, {128, 255, 255},
                                {255, 128, 255}, {255, 128, 128}};
  golden::Picture h = view(13, kEye, kWest);
  EXPECT_TRUE(near(h.at(320, 300), table[(hull % 13) + 1])) << "hull " << hull << " "
                                                             << str(h.at(320, 300));
}

TEST_F(DebugViews, DetailLevelNormalsAndTheEmptySelector) {
  activateAll();
  golden::Picture level0 = view(16, kEye, kWest);
  EXPECT_TRUE(near(level0.at(320, 300), {255, 255, 255})) << str(level0.at(320, 300));
  // Level 16 wraps to table entry 2.
  level->detailLevel = 16;
  golden::Picture level16 = view(16, kEye, kWest);
  level->detailLevel = 0;
  EXPECT_TRUE(near(level16.at(320, 300), {0, 255, 0})) << str(level16.at(320, 300));

  // The wall's vertex normals (1, 0, 0) from the tool's tangent frames, as n x 0.5 + 0.5.
  golden::Picture normals = view(17, kEye, kWest);
  EXPECT_TRUE(near(normals.at(320, 300), {255, 127, 127}, 2)) << str(normals.at(320, 300));

  golden::Picture nothing = view(15, kEye, kWest);
  for (U32 y = 0; y < 480; y++)
    for (U32 x = 0; x < 640; x++)
      ASSERT_TRUE(near(nothing.at(x, y), {0, 0, 64}, 0)) << x << ", " << y;
}

TEST(InteriorPointNormal, TangentFramesOrThePlane) {
  Interior it;
  it.planes.push_back(PlaneF(0, 0, 1, -2));
  Interior::Surface s = {};
  s.windingStart = 0;
  s.windingCount = 3;
  s.planeIndex = 0x8000;  // flipped
  it.surfaces.push_back(s);
  it.normals.push_back(Point3F(0, 1, 0));
  it.texMatrices.push_back(Interior::TexMatrix{0, -1, 0});
  it.texMatrices.push_back(Interior::TexMatrix{0, 0, 0});
  it.texMatIndices.push_back(0);
  it.texMatIndices.push_back(1);

  it.fileVersion = 11;
  EXPECT_EQ(it.getPointNormal(0, 0), Point3F(0, 0, 0)) << "no normal";
  EXPECT_EQ(it.getPointNormal(0, 1), Point3F(0, 1, 0));
  EXPECT_EQ(it.getPointNormal(0, 2), Point3F(0, 0, 0)) << "past the index table";
  it.fileVersion = 10;
  EXPECT_EQ(it.getPointNormal(0, 1), Point3F(0, 0, -1)) << "the plane, flipped";
}

}  // namespace
}  // namespace itest
