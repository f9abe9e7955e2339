// The shadow volume BSP: lit areas of ground polygons under square occluders and a directional
// light (analytic areas), the side rules on planes, degenerate edges and the point limit.
#include <gtest/gtest.h>

#include <math.h>

#include <vector>

#include "lighting/shadowVolumeBSP.h"
#include "lightingTestEnv.h"
#include "scene/lightInfo.h"

namespace {

typedef ShadowVolumeBSP BSP;

LightInfo sun(const Point3F& direction) {
  LightInfo l;
  l.mType = LightInfo::Vector;
  Point3F d = direction;
  d.normalize();
  l.mDirection = d;
  return l;
}

BSP::SVPoly* makePoly(BSP& bsp, const std::vector<Point3F>& points, const PlaneF& plane) {
  BSP::SVPoly* poly = bsp.createPoly();
  for (const Point3F& p : points)
    poly->mWinding[poly->mWindingCount++] = p;
  poly->mPlane = plane;
  return poly;
}

// A horizontal occluder at height z over [x0, x1] x [y0, y1], wound clockwise seen from above
// with the downward plane: the front of every volume plane is the inside of the shadow.
void addOccluder(BSP& bsp, const LightInfo& light, F32 x0, F32 y0, F32 x1, F32 y1, F32 z) {
  BSP::SVPoly* poly = makePoly(
      bsp, {Point3F(x0, y0, z), Point3F(x0, y1, z), Point3F(x1, y1, z), Point3F(x1, y0, z)},
      PlaneF(0, 0, -1, z));
  bsp.buildPolyVolume(poly, &light);
  bsp.insertPoly(&bsp.root, poly);
}

// The lit area of the ground square [x0, x1] x [y0, y1] at z = 0 (upward plane).
F32 groundLitArea(BSP& bsp, F32 x0, F32 y0, F32 x1, F32 y1) {
  BSP::SVPoly* ground = makePoly(
      bsp, {Point3F(x0, y0, 0), Point3F(x1, y0, 0), Point3F(x1, y1, 0), Point3F(x0, y1, 0)},
      PlaneF(0, 0, 1, 0));
  return bsp.getClippedSurfaceArea(bsp.root, ground);
}

U32 countNodes(const BSP::SVNode* node) {
  return node ? 1 + countNodes(node->mFront) + countNodes(node->mBack) : 0;
}

struct SunCase {
  const char* name;
  Point3F direction;
  F32 expected;
};

// A unit square 1 above the ground square [-0.5, 1.5]^2: straight down it shadows [0, 1]^2; at
// 45 degrees along +x its shadow moves to [1, 2] x [0, 1], half of it off the ground square; along
// the diagonal it moves to [1, 2]^2, a quarter on the ground.
TEST(ShadowVolumeBSP, LitAreaOfGroundUnderUnitSquareMatchesTheAnalyticShadow) {
  const SunCase cases[] = {
      {"vertical", Point3F(0, 0, -1), 3.0f},
      {"45 degrees along x", Point3F(1, 0, -1), 3.5f},
      {"diagonal", Point3F(1, 1, -1), 3.75f},
  };
  for (const SunCase& c : cases) {
    BSP bsp;
    const LightInfo light = sun(c.direction);
    addOccluder(bsp, light, 0, 0, 1, 1, 1);
    EXPECT_NEAR(groundLitArea(bsp, -0.5f, -0.5f, 1.5f, 1.5f), c.expected, 1e-5) << c.name;
  }
}

TEST(ShadowVolumeBSP, OverlappingOccludersShadowTheirUnionAndPolygonsAreRecycled) {
  BSP bsp;
  const LightInfo light = sun(Point3F(0, 0, -1));
  addOccluder(bsp, light, 0, 0, 1, 1, 1);
  addOccluder(bsp, light, 0.5f, 0.5f, 1.5f, 1.5f, 2);  // overlaps the first by a quarter
  EXPECT_NEAR(groundLitArea(bsp, -0.5f, -0.5f, 2.5f, 2.5f), 9.0f - 1.75f, 1e-5);
  // Every polygon went back to the free list: asking again reuses them and gives the same area.
  EXPECT_NEAR(groundLitArea(bsp, -0.5f, -0.5f, 2.5f, 2.5f), 9.0f - 1.75f, 1e-5);
}

TEST(ShadowVolumeBSP, EmptyTreeAndNonVectorLightGiveNoArea) {
  BSP bsp;
  EXPECT_EQ(groundLitArea(bsp, 0, 0, 2, 2), 0.0f) << "an empty tree";
  LightInfo point = sun(Point3F(0, 0, -1));
  point.mType = LightInfo::Point;
  addOccluder(bsp, point, 0, 0, 1, 1, 1);
  EXPECT_EQ(bsp.shadowVolumes.size(), 0u) << "a point light builds no volume";
  EXPECT_EQ(bsp.root, nullptr) << "and its polygon is not inserted";
}

TEST(ShadowVolumeBSP, PolygonInAPlaneIsFrontForInsertAndBackForClip) {
  BSP bsp;
  const LightInfo light = sun(Point3F(0, 0, -1));
  addOccluder(bsp, light, 0, 0, 1, 1, 1);
  const U32 nodes = countNodes(bsp.root);
  EXPECT_EQ(nodes, 5u) << "four edges and the cap";
  // The same square again lies on the cap plane: in front, so inside the first volume.
  addOccluder(bsp, light, 0, 0, 1, 1, 1);
  EXPECT_EQ(countNodes(bsp.root), nodes) << "a polygon on the cap adds no nodes";
  // A polygon on the cap plane itself is behind it when clipped: fully lit.
  BSP::SVPoly* onCap = makePoly(bsp,
                                {Point3F(0.25f, 0.25f, 1), Point3F(0.75f, 0.25f, 1),
                                 Point3F(0.75f, 0.75f, 1), Point3F(0.25f, 0.75f, 1)},
                                PlaneF(0, 0, 1, -1));
  EXPECT_NEAR(bsp.getClippedSurfaceArea(bsp.root, onCap), 0.25f, 1e-6);
  // A vertical square through the cap plane keeps the piece above it (towards the light).
  BSP::SVPoly* wall = makePoly(bsp,
                               {Point3F(0.25f, 0.5f, 0.5f), Point3F(0.75f, 0.5f, 0.5f),
                                Point3F(0.75f, 0.5f, 1.5f), Point3F(0.25f, 0.5f, 1.5f)},
                               PlaneF(0, 1, 0, -0.5f));
  EXPECT_NEAR(bsp.getClippedSurfaceArea(bsp.root, wall), 0.25f, 1e-6);
}

TEST(ShadowVolumeBSP, EqualPointsAddNoEdgePlane) {
  BSP bsp;
  const LightInfo light = sun(Point3F(0, 0, -1));
  BSP::SVPoly* poly =
      makePoly(bsp,
               {Point3F(0, 0, 1), Point3F(0, 1, 1), Point3F(0, 1, 1), Point3F(1, 1, 1),
                Point3F(1, 0, 1), Point3F(0, 0, 1)},
               PlaneF(0, 0, -1, 1));
  bsp.buildPolyVolume(poly, &light);
  EXPECT_EQ(bsp.planes.size(), 5u) << "two repeated points: four edge planes and the cap";
  EXPECT_EQ(poly->mShadowVolume, 0u);
  bsp.insertPoly(&bsp.root, poly);
  EXPECT_NEAR(groundLitArea(bsp, -0.5f, -0.5f, 1.5f, 1.5f), 3.0f, 1e-5);
}

class ShadowVolumeBSPTap : public LightingTest {};

TEST_F(ShadowVolumeBSPTap, PointLimitWarnsOnceAndSplitsStayWithin32Points) {
  tapOn();
  BSP::resetPointCountWarning();
  EXPECT_TRUE(BSP::acceptPointCount(32));
  EXPECT_FALSE(BSP::acceptPointCount(33));
  EXPECT_FALSE(BSP::acceptPointCount(40));
  ASSERT_EQ(tappedLines().size(), 1u) << "one warning per relight";
  EXPECT_NE(tappedLines()[0].find("33 points"), std::string::npos) << tappedLines()[0];

  // A 32-gon cut near one corner: the big piece would need 33 points.
  BSP bsp;
  std::vector<Point3F> ring;
  for (U32 i = 0; i < 32; i++) {
    const F32 a = F32(i) * 2.0f * F32(M_PI) / 32.0f;
    ring.push_back(Point3F(cosf(a), sinf(a), 0));
  }
  BSP::SVPoly* poly = makePoly(bsp, ring, PlaneF(0, 0, 1, 0));
  BSP::SVPoly *front = nullptr, *back = nullptr;
  bsp.splitPoly(poly, PlaneF(1, 0, 0, -0.99f), &front, &back);
  EXPECT_EQ(front->mWindingCount, 3u);
  EXPECT_EQ(back->mWindingCount, 32u) << "capped, nothing written past the record";
  BSP::resetPointCountWarning();
}

}  // namespace
