// Hull searches, poly lists and convexes of the tool's interiors against brute forces over every
// hull of the interior.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "collision/concretePolyList.h"
#include "interior/interiorConvex.h"
#include "interiorFixtures.h"
#include "math/mMatrix.h"

namespace itest {
namespace {

Box3F hullBox(const Interior::ConvexHull& h) {
  return Box3F(Point3F(h.minX, h.minY, h.minZ), Point3F(h.maxX, h.maxY, h.maxZ));
}
bool touches(const Box3F& a, const Box3F& b) {
  return a.min.x <= b.max.x && a.min.y <= b.max.y && a.min.z <= b.max.z && b.min.x <= a.max.x &&
         b.min.y <= a.max.y && b.min.z <= a.max.z;
}

class HullQueries : public InteriorTest {
protected:
  Interior it;
  void SetUp() override {
    InteriorTest::SetUp();
    ASSERT_TRUE(readBlock(it, toolBlock("two-rooms")));
    ASSERT_GT(it.convexHulls.size(), 8u);
  }
  std::vector<U32> search(const Box3F& box) {
    std::vector<U16> out(it.convexHulls.size());
    U32 count = 0;
    const bool any = it.getIntersectingHulls(box, out.data(), &count);
    EXPECT_EQ(any, count != 0);
    std::vector<U32> found(out.begin(), out.begin() + count);
    std::sort(found.begin(), found.end());
    return found;
  }
  std::vector<U32> brute(const Box3F& box) {
    std::vector<U32> found;
    for (U32 i = 0; i < it.convexHulls.size(); i++)
      if (touches(hullBox(it.convexHulls[i]), box))
        found.push_back(i);
    return found;
  }
};

TEST_F(HullQueries, SearchFindsEveryOverlappingHullOnce) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<F32> x(-3, 23), y(-3, 13), z(-2, 6), size(0, 4);
  for (U32 k = 0; k < 500; k++) {
    const Point3F lo(x(rng), y(rng), z(rng));
    const Box3F box(lo, lo + Point3F(size(rng), size(rng), size(rng)));
    EXPECT_EQ(search(box), brute(box)) << k;
  }
  // Touching boxes overlap; a box beside the interior in x or y finds nothing.
  const Box3F onWall(Point3F(1, 1, 0), Point3F(2, 2, 0));  // on room 1's floor
  EXPECT_FALSE(search(onWall).empty());
  EXPECT_EQ(search(onWall), brute(onWall));
  EXPECT_TRUE(search(Box3F(Point3F(25, 1, 1), Point3F(26, 2, 2))).empty());
  EXPECT_TRUE(search(Box3F(Point3F(1, -9, 1), Point3F(2, -8, 2))).empty());

  // The tag wraps: the 65,536th search resets every tag and searches with 1, not 0.
  const Box3F all(Point3F(-1, -1, -1), Point3F(21, 11, 5));
  it.searchTag = 0xFFFF;
  for (Interior::ConvexHull& h : it.convexHulls)
    h.searchTag = 1;
  EXPECT_EQ(search(all), brute(all));
  EXPECT_EQ(it.searchTag, 1);
  EXPECT_EQ(search(all), brute(all));
}

TEST_F(HullQueries, VehicleHullSearch) {
  const std::string bytes = vehicleBlockOf("box");
  MemStream in(U32(bytes.size()), const_cast<char*>(bytes.data()), true, false);
  Interior box;
  ASSERT_TRUE(box.readVehicleCollision(in));
  const Box3F query(Point3F(1, 1, -0.2f), Point3F(2, 2, 0.1f));
  std::vector<U16> out(box.vehicleConvexHulls.size());
  U32 count = 0;
  ASSERT_TRUE(box.getIntersectingVehicleHulls(query, out.data(), &count));
  std::vector<U32> expected;
  for (U32 i = 0; i < box.vehicleConvexHulls.size(); i++)
    if (touches(hullBox(box.vehicleConvexHulls[i]), query))
      expected.push_back(i);
  EXPECT_EQ(std::vector<U32>(out.begin(), out.begin() + count), expected);
}

// The surfaces the poly list should hold: every hull whose box meets the oriented box, each of
// its surfaces once per hull.
U32 brutePolygons(const Interior& it, const Box3F& box, const MatrixF& mat, bool skipMeshes) {
  Point3F c = (box.min + box.max) * 0.5f;
  mat.mulP(c);
  MatrixF oriented = mat;
  oriented.setPosition(c);
  U32 n = 0;
  for (const Interior::ConvexHull& h : it.convexHulls)
    if (hullBox(h).collideOrientedBox((box.max - box.min) * 0.5f, oriented) &&
        !(skipMeshes && h.staticMesh))
      n += h.surfaceCount;
  return n;
}

TEST_F(HullQueries, PolyListsMatchTheBruteForce) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<F32> x(-2, 22), y(-2, 12), z(-1, 5), angle(0, 3.14159f);
  for (U32 k = 0; k < 300; k++) {
    MatrixF mat;
    mat.set(Point3F(angle(rng), angle(rng), angle(rng)));
    mat.setPosition(Point3F(x(rng), y(rng), z(rng)));
    const Box3F box(Point3F(-1, -1, -1), Point3F(1, 1, 1));
    ConcretePolyList list;
    const bool any = it.buildPolyList(&list, box, mat, Point3F(1, 1, 1));
    const U32 expected = brutePolygons(it, box, mat, false);
    EXPECT_EQ(list.mPolyList.size(), expected) << k;
    EXPECT_EQ(any, expected != 0) << k;
  }
  // A surface in two selected hulls is listed twice: the long south wall spans several cells.
  const Box3F wide(Point3F(-1, -1, -1), Point3F(21, 0.2f, 5));
  ConcretePolyList list;
  ASSERT_TRUE(it.buildPolyList(&list, wide, MatrixF(true), Point3F(1, 1, 1)));
  std::multiset<std::vector<F32>> polygons;
  for (const PolyListPoly& p : list.mPolyList) {
    std::vector<F32> key;
    for (U32 v = 0; v < p.vertexCount; v++) {
      const Point3F& q = list.mVertexList[list.mIndexList[p.vertexStart + v]];
      key.insert(key.end(), {q.x, q.y, q.z});
    }
    polygons.insert(key);
  }
  bool twice = false;
  for (const auto& key : polygons)
    twice |= polygons.count(key) > 1;
  EXPECT_TRUE(twice);

  // The paint projector's switch leaves out static-mesh hulls.
  const U32 all = list.mPolyList.size();
  it.convexHulls[0].staticMesh = true;
  Interior::smLightingBuildPolyList = true;
  ConcretePolyList painted;
  it.buildPolyList(&painted, wide, MatrixF(true), Point3F(1, 1, 1));
  Interior::smLightingBuildPolyList = false;
  EXPECT_EQ(painted.mPolyList.size(), brutePolygons(it, wide, MatrixF(true), true));
  EXPECT_LT(painted.mPolyList.size(), all);
}

// A list interested only in one of the planes it was given.
class OnePlaneList : public ConcretePolyList {
public:
  U32 wanted = 0;
  bool isInterestedInPlane(U32 planeIndex) override { return planeIndex == wanted; }
};

TEST_F(HullQueries, ConvexSupportFeaturesAndPolyList) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<F32> d(-1, 1);
  // The box with its vehicle hulls, for the vehicle convexes.
  Interior box;
  ASSERT_TRUE(readBlock(box, toolBlock("box")));
  const std::string bytes = vehicleBlockOf("box");
  MemStream in(U32(bytes.size()), const_cast<char*>(bytes.data()), true, false);
  ASSERT_TRUE(box.readVehicleCollision(in));
  for (S32 hullId : {0, 5, -1, -3}) {
    Interior& it = hullId < 0 ? box : this->it;
    InteriorConvex convex;
    convex.pInterior = &it;
    convex.hullId = hullId;
    const bool vehicle = hullId < 0;
    const Interior::ConvexHull& h =
        vehicle ? it.vehicleConvexHulls[U32(-(hullId + 1))] : it.convexHulls[U32(hullId)];
    auto hullPoint = [&](U32 i) {
      return vehicle ? it.vehiclePoints[it.vehicleHullIndices[h.hullStart + i]].point
                     : it.points[it.hullIndices[h.hullStart + i]].point;
    };
    convex.box = hullBox(h);
    for (U32 k = 0; k < 50; k++) {
      const Point3F v(d(rng), d(rng), d(rng));
      U32 best = 0;
      for (U32 i = 1; i < h.hullCount; i++)
        if (mDot(hullPoint(i), v) > mDot(hullPoint(best), v))
          best = i;
      EXPECT_EQ(convex.support(v), hullPoint(best));
      MatrixF mat(true);
      mat.setPosition(Point3F(100, 0, 0));
      ConvexFeature cf;
      convex.getFeatures(mat, v, &cf);
      ASSERT_EQ(cf.mVertexList.size(), 7u);  // the corner, its neighbours and face corners
      EXPECT_EQ(cf.mVertexList[0], hullPoint(best) + Point3F(100, 0, 0));
      EXPECT_EQ(cf.mEdgeList.size(), 3u);
      ASSERT_EQ(cf.mFaceList.size(), 6u);  // three quads, two triangles each
      for (const ConvexFeature::Face& f : cf.mFaceList) {
        EXPECT_NEAR(f.normal.len(), 1, 1e-6);
        // Each face lies on the box's surface through the support corner.
        const Point3F& p = cf.mVertexList[f.vertex[0]];
        EXPECT_NEAR(mDot(f.normal, cf.mVertexList[0] - p), 0, 1e-4);
      }
    }
    // Equal dot products: the first point listed wins.
    EXPECT_EQ(convex.support(Point3F(0, 0, 0)), hullPoint(0));

    // The whole poly list, then a list interested only in the hull's first plane.
    ConcretePolyList whole;
    convex.getPolyList(&whole);
    EXPECT_EQ(whole.mPolyList.size(), U32(h.surfaceCount));
    OnePlaneList one;
    one.wanted = 0;
    convex.getPolyList(&one);
    ASSERT_GE(one.mPolyList.size(), 1u);
    std::set<U32> used;
    for (const PolyListPoly& p : one.mPolyList) {
      EXPECT_EQ(p.plane, one.mPolyPlaneList[0]);
      for (U32 v = 0; v < p.vertexCount; v++)
        used.insert(one.mIndexList[p.vertexStart + v]);
    }
    EXPECT_EQ(used.size(), one.mVertexList.size());  // no point beyond that plane's polygons
    EXPECT_LT(one.mPolyList.size(), whole.mPolyList.size());
    OnePlaneList none;
    none.wanted = 999;
    convex.getPolyList(&none);
    EXPECT_TRUE(none.mPolyList.empty());
    EXPECT_TRUE(none.mVertexList.empty());
    EXPECT_FALSE(none.mPolyPlaneList.empty());
  }
}

TEST_F(HullQueries, DegenerateFaceAndHostileEmitStrings) {
  InteriorConvex convex;
  convex.pInterior = &it;
  convex.hullId = 0;
  const Interior::ConvexHull& h = it.convexHulls[0];
  convex.box = hullBox(h);
  // Every hull point's emit string: three points, one face of three points on a line (the same
  // point three times), then a face naming a point beyond the string.
  const U32 start = it.convexHullEmitStrings.size();
  for (U8 b : {3, 0, 0, 0, 0, 2, 3, 0, 0, 1, 2, 3, 0, 9, 9, 9})
    it.convexHullEmitStrings.push_back(b);
  for (U32 i = 0; i < h.hullCount; i++)
    it.hullEmitStringIndices[h.hullStart + i] = start;
  ConvexFeature cf;
  convex.getFeatures(MatrixF(true), Point3F(1, 0, 0), &cf);
  EXPECT_EQ(cf.mVertexList.size(), 3u);
  ASSERT_EQ(cf.mFaceList.size(), 1u);
  EXPECT_EQ(cf.mFaceList[0].normal, Point3F(0, 0, 1));
  // A string cut short ends the features where it ends.
  it.convexHullEmitStrings.setSize(start + 2);
  ConvexFeature cut;
  convex.getFeatures(MatrixF(true), Point3F(1, 0, 0), &cut);
  EXPECT_TRUE(cut.mFaceList.empty());
}

}  // namespace
}  // namespace itest
