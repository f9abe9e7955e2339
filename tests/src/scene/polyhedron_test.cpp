// Polyhedron boxes: sizes after a rebuild, planes through their corners with the centre inside,
// and edges on both their planes, under random rotations.
#include <gtest/gtest.h>

#include "collision/polyhedron.h"
#include "math/mRandom.h"

namespace {

F32 side(const PlaneF& p, const Point3F& x) { return mDot(p, x) + p.d; }

TEST(Polyhedron, RebuildLeavesEightSixTwelve) {
  Polyhedron p;
  p.pointList.setSize(20);
  p.planeList.setSize(9);
  p.edgeList.setSize(30);
  p.buildBox(MatrixF(true), Box3F(0, 0, 0, 1, 2, 3));
  EXPECT_EQ(p.pointList.size(), 8u);
  EXPECT_EQ(p.planeList.size(), 6u);
  EXPECT_EQ(p.edgeList.size(), 12u);
  // Corner numbering and plane order on the axis-aligned box.
  EXPECT_EQ(p.pointList[0], Point3F(0, 0, 0));
  EXPECT_EQ(p.pointList[1], Point3F(0, 2, 0));
  EXPECT_EQ(p.pointList[2], Point3F(1, 2, 0));
  EXPECT_EQ(p.pointList[3], Point3F(1, 0, 0));
  EXPECT_EQ(p.pointList[6], Point3F(1, 2, 3));
  const Point3F normals[6] = {{-1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}};
  const F32 ds[6] = {0, -2, -1, 0, 0, -3};
  for (U32 i = 0; i < 6; i++) {
    EXPECT_EQ(Point3F(p.planeList[i].x, p.planeList[i].y, p.planeList[i].z), normals[i]) << i;
    EXPECT_FLOAT_EQ(p.planeList[i].d, ds[i]) << i;
  }
}

TEST(Polyhedron, RotatedBoxesKeepTheirFaces) {
  MRandomLCG r(3);
  for (U32 n = 0; n < 200; n++) {
    MatrixF m(Point3F(r.randF() * 6 - 3, r.randF() * 6 - 3, r.randF() * 6 - 3),
              Point3F(r.randF() * 100, r.randF() * 100, r.randF() * 100));
    const Box3F box(-r.randF() * 5 - 0.1f, -r.randF() * 5 - 0.1f, -r.randF() * 5 - 0.1f,
                    r.randF() * 5 + 0.1f, r.randF() * 5 + 0.1f, r.randF() * 5 + 0.1f);
    Polyhedron p;
    p.buildBox(m, box);
    Point3F centre;
    box.getCenter(&centre);
    m.mulP(centre);
    // Side face i holds i, i+1 and the same plus 4; bottom 0..3, top 4..7.
    for (U32 i = 0; i < 4; i++) {
      const U32 j = (i + 1) % 4;
      for (U32 corner : {i, j, i + 4, j + 4})
        EXPECT_NEAR(side(p.planeList[i], p.pointList[corner]), 0.0f, 1e-3f) << "side " << i;
      EXPECT_NEAR(side(p.planeList[4], p.pointList[i]), 0.0f, 1e-3f);
      EXPECT_NEAR(side(p.planeList[5], p.pointList[i + 4]), 0.0f, 1e-3f);
    }
    for (const PlaneF& plane : p.planeList)
      EXPECT_LT(side(plane, centre), 0.0f);
    for (const Polyhedron::Edge& e : p.edgeList)
      for (U32 f : e.face)
        for (U32 v : e.vertex)
          EXPECT_NEAR(side(p.planeList[f], p.pointList[v]), 0.0f, 1e-3f);
  }
}

}  // namespace
