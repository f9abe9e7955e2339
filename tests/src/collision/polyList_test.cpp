// The poly-list interface (through a recording list), the early-out list and the extruded list
// with its collision list, on hand-made polygons whose answers are worked out in the comments.
#include <math.h>

#include <vector>

#include <gtest/gtest.h>

#include "collision/abstractPolyList.h"
#include "collision/earlyOutPolyList.h"
#include "collision/extrudedPolyList.h"
#include "collision/polyhedron.h"

namespace {

// Keeps what the protocol hands it: list-space points and each polygon's corners and plane.
class RecordingPolyList : public AbstractPolyList {
public:
  struct Poly {
    U32 material, surfaceKey;
    std::vector<U32> corners;
    PlaneF plane;
  };
  std::vector<Point3F> points;
  std::vector<PlaneF> planes;
  std::vector<Poly> polys;

  bool isEmpty() const override { return polys.empty(); }
  U32 addPoint(const Point3F& p) override {
    Point3F q;
    toListSpace(p, &q);
    points.push_back(q);
    return U32(points.size() - 1);
  }
  U32 addPlane(const PlaneF& p) override {
    PlaneF q;
    mPlaneTransformer.transform(p, q);
    planes.push_back(q);
    return U32(planes.size() - 1);
  }
  void begin(U32 material, U32 surfaceKey) override {
    polys.push_back(Poly{material, surfaceKey, {}, PlaneF(0, 0, 0, 0)});
  }
  void plane(U32 a, U32 b, U32 c) override {
    planeThrough(points[a], points[b], points[c], &polys.back().plane);
  }
  void plane(const PlaneF& p) override { mPlaneTransformer.transform(p, polys.back().plane); }
  void plane(U32 index) override { polys.back().plane = planes[index]; }
  void vertex(U32 index) override { polys.back().corners.push_back(index); }
  void end() override {}
  const PlaneF& getIndexedPlane(U32 index) override { return planes[index]; }
};

TEST(AbstractPolyList, AddBoxFacesPointOutward) {
  RecordingPolyList list;
  list.addBox(Box3F(1, 2, 3, 2, 4, 6));
  ASSERT_EQ(list.points.size(), 8u);
  ASSERT_EQ(list.polys.size(), 6u);
  const Point3F outward[6] = {Point3F(0, 0, -1), Point3F(0, 0, 1), Point3F(0, -1, 0),
                              Point3F(-1, 0, 0), Point3F(0, 1, 0), Point3F(1, 0, 0)};
  for (U32 f = 0; f < 6; f++) {
    const RecordingPolyList::Poly& p = list.polys[f];
    EXPECT_EQ(p.material, 0u);
    EXPECT_EQ(p.surfaceKey, f);
    ASSERT_EQ(p.corners.size(), 4u);
    EXPECT_NEAR(mDot(p.plane, outward[f]), 1.0f, 1e-6f) << "face " << f;
    for (U32 c : p.corners)  // every corner lies on its face's plane
      EXPECT_NEAR(p.plane.distToPlane(list.points[c]), 0.0f, 1e-5f) << "face " << f;
  }
  EXPECT_EQ(list.points[0], Point3F(1, 2, 3));
  EXPECT_EQ(list.points[7], Point3F(2, 4, 6));

  RecordingPolyList flat;
  flat.addBox(Box3F(5, 5, 5, 5, 5, 5));
  for (const Point3F& p : flat.points)
    EXPECT_EQ(p, Point3F(5, 5, 5));
  for (const RecordingPolyList::Poly& p : flat.polys)
    EXPECT_EQ(Point3F(p.plane.x, p.plane.y, p.plane.z), Point3F(0, 0, 1)) << "degenerate face";
}

TEST(AbstractPolyList, TransformsAndInterest) {
  RecordingPolyList list;
  MatrixF base(true), obj(true);
  base.setPosition(Point3F(100, 0, 0));
  obj.setPosition(Point3F(0, 10, 0));
  list.setBaseTransform(base);
  list.addPoint(Point3F(1, 1, 1));  // no setTransform yet: still the identity
  list.setTransform(&obj, Point3F(2, 3, 4));
  list.addPoint(Point3F(1, 1, 1));  // scaled (2, 3, 4), moved by obj then base
  base.setPosition(Point3F(-100, 0, 0));
  list.setBaseTransform(base);
  list.addPoint(Point3F(1, 1, 1));  // the combined transform waits for the next setTransform
  EXPECT_EQ(list.points[0], Point3F(1, 1, 1));
  EXPECT_EQ(list.points[1], Point3F(102, 13, 4));
  EXPECT_EQ(list.points[2], Point3F(102, 13, 4));
  MatrixF got;
  Point3F scale;
  list.getTransform(&got, &scale);
  EXPECT_EQ(scale, Point3F(2, 3, 4));

  RecordingPolyList ilist;
  EXPECT_TRUE(ilist.isInterestedInPlane(PlaneF(0, 0, -1, 0))) << "no interest normal: all";
  ilist.setInterestNormal(Point3F(0, 0, -1));
  EXPECT_TRUE(ilist.isInterestedInPlane(PlaneF(0, 0, 1, 0))) << "up-facing against a fall";
  EXPECT_FALSE(ilist.isInterestedInPlane(PlaneF(0, 0, -1, 0))) << "down-facing";
  EXPECT_FALSE(ilist.isInterestedInPlane(PlaneF(1, 0, 0, 0))) << "vertical: dot 0";
  EXPECT_TRUE(ilist.isInterestedInPlane(PlaneF(NAN, 0, 0, 0))) << "NaN is of interest";
  const U32 up = ilist.addPlane(PlaneF(0, 0, 1, 0));
  const U32 down = ilist.addPlane(PlaneF(0, 0, -1, 0));
  EXPECT_TRUE(ilist.isInterestedInPlane(up));
  EXPECT_FALSE(ilist.isInterestedInPlane(down));
  ilist.clearInterestNormal();
  EXPECT_TRUE(ilist.isInterestedInPlane(PlaneF(0, 0, -1, 0))) << "after clear: all";
  EXPECT_TRUE(ilist.isInterestedInPlane(down));
}

// The unit cube 0..1 as the early-out volume, planes in containerBoxEmpty's order.
void setUnitVolume(EarlyOutPolyList& list) {
  list.mPlaneList.clear();
  list.mPlaneList.push_back(PlaneF(-1, 0, 0, 0));
  list.mPlaneList.push_back(PlaneF(0, 1, 0, -1));
  list.mPlaneList.push_back(PlaneF(1, 0, 0, -1));
  list.mPlaneList.push_back(PlaneF(0, -1, 0, 0));
  list.mPlaneList.push_back(PlaneF(0, 0, -1, 0));
  list.mPlaneList.push_back(PlaneF(0, 0, 1, -1));
}

void addTriangle(AbstractPolyList& list, const Point3F& a, const Point3F& b, const Point3F& c) {
  const U32 i = list.addPoint(a), j = list.addPoint(b), k = list.addPoint(c);
  list.begin(0, 0);
  list.vertex(i);
  list.vertex(j);
  list.vertex(k);
  list.plane(i, j, k);
  list.end();
}

TEST(EarlyOutPolyList, Cases) {
  EarlyOutPolyList none;
  EXPECT_TRUE(none.isEmpty());
  none.addPoint(Point3F(1e6f, 0, 0));
  EXPECT_FALSE(none.isEmpty()) << "no clip planes: the first point is inside";

  EarlyOutPolyList list;
  setUnitVolume(list);
  addTriangle(list, Point3F(0.5f, 0.5f, 0.5f), Point3F(5, 0.5f, 0.5f), Point3F(5, 5, 0.5f));
  EXPECT_FALSE(list.isEmpty()) << "one corner inside";

  list.clear();
  EXPECT_TRUE(list.isEmpty());
  EXPECT_EQ(list.mPlaneList.size(), 6u) << "clear keeps the clip planes";
  // Across the corner at (1, 1): outside x and y planes, missing the volume.
  addTriangle(list, Point3F(1.5f, 0.9f, 0.5f), Point3F(0.9f, 1.5f, 0.5f), Point3F(2, 2, 0.5f));
  EXPECT_TRUE(list.isEmpty()) << "clipped to nothing across a corner";
  EXPECT_TRUE(list.mPolyList.empty());
  // Straddling: corners all outside, but the triangle cuts through the volume.
  addTriangle(list, Point3F(-1, 0.5f, 0.5f), Point3F(2, -1, 0.5f), Point3F(2, 2, 0.5f));
  EXPECT_FALSE(list.isEmpty()) << "a triangle through the volume";
  ASSERT_EQ(list.mPolyList.size(), 1u);
  const EarlyOutPolyList::Poly kept = list.mPolyList[0];
  EXPECT_GE(kept.vertexCount, 3u);
  for (U32 i = 0; i < kept.vertexCount; i++) {
    const Point3F& p = list.mVertexList[list.mIndexList[kept.vertexStart + i]].point;
    EXPECT_TRUE(p.x > -1e-5f && p.x < 1 + 1e-5f && p.y > -1e-5f && p.y < 1 + 1e-5f)
        << "clipped corner inside the volume";
  }
  // After the flag only addPlane and clear act.
  const U32 vertices = list.mVertexList.size(), indices = list.mIndexList.size();
  EXPECT_EQ(list.addPoint(Point3F(0.5f, 0.5f, 0.5f)), 0u);
  list.begin(3, 3);
  list.vertex(0);
  list.plane(0, 0, 0);
  list.end();
  EXPECT_EQ(list.mVertexList.size(), vertices);
  EXPECT_EQ(list.mIndexList.size(), indices);
  EXPECT_EQ(list.mPolyList.size(), 1u);
  EXPECT_EQ(list.addPlane(PlaneF(0, 0, 1, 0)), 0u);
  EXPECT_EQ(list.mPolyPlaneList.size(), 1u);

  // The filter normal drops a polygon before any mask is looked at.
  list.clear();
  list.mNormal.set(0, 0, 1);
  addTriangle(list, Point3F(-1, -1, 0.5f), Point3F(-1, 3, 0.5f), Point3F(3, -1, 0.5f));
  EXPECT_TRUE(list.isEmpty()) << "normal +z faces along the filter";
  addTriangle(list, Point3F(-1, -1, 0.5f), Point3F(3, -1, 0.5f), Point3F(-1, 3, 0.5f));
  EXPECT_FALSE(list.isEmpty()) << "the reversed winding (normal -z) passes";
}

TEST(EarlyOutPolyList, PlanesPastThirtyTwoAreNotTested) {
  EarlyOutPolyList list;
  setUnitVolume(list);
  while (list.mPlaneList.size() < 40)
    list.mPlaneList.push_back(PlaneF(0, 0, 1, 1e6f));  // every point outside these
  addTriangle(list, Point3F(0.2f, 0.2f, 0.5f), Point3F(0.8f, 0.2f, 0.5f), Point3F(0.2f, 0.8f, 0.5f));
  // Planes 6..31 reject everything; bits past 31 would wrap onto plane 0..7 if shifted.
  EXPECT_TRUE(list.isEmpty());
  for (const EarlyOutPolyList::Vertex& v : list.mVertexList)
    EXPECT_EQ(v.mask, 0xFFFFFFC0u) << "planes 6..31 only";
}

// ---- the extruded list ----

Polyhedron unitBox() {
  Polyhedron p;
  p.buildBox(MatrixF(true), Box3F(0, 0, 0, 1, 1, 1));
  return p;
}

// A square polygon at height z, from -5 to 5, its normal up (or down when flipped).
void addFloor(AbstractPolyList& list, F32 z, bool facingDown = false) {
  const U32 a = list.addPoint(Point3F(-5, -5, z)), b = list.addPoint(Point3F(5, -5, z));
  const U32 c = list.addPoint(Point3F(5, 5, z)), d = list.addPoint(Point3F(-5, 5, z));
  list.begin(7, 0);
  const U32 order[4] = {a, b, c, d};
  for (U32 i = 0; i < 4; i++)
    list.vertex(order[facingDown ? 3 - i : i]);
  // (p1 - p2) x (p3 - p2): a, b, c turns down, c, b, a up.
  if (facingDown)
    list.plane(a, b, c);
  else
    list.plane(c, b, a);
  list.end();
}

struct Sweep {
  ExtrudedPolyList list;
  CollisionList contacts;
  explicit Sweep(const Point3F& v, const Polyhedron& volume = unitBox()) {
    list.extrude(volume, v);
    list.setVelocity(v);
    list.setCollisionList(&contacts);
  }
};

TEST(ExtrudedPolyList, FallOntoFloors) {
  // The cube falls 2 units: its bottom face (normal -z) is the only active face, travel 2, and
  // the second pass backs off by min(0.2 x 2, 0.01) = 0.01, so a floor at gap g is hit at
  // (g - 0.01) / 2.
  Sweep s(Point3F(0, 0, -2));
  EXPECT_EQ(s.contacts.t, 2.0f);
  addFloor(s.list, -1.0f, true);
  EXPECT_EQ(s.contacts.count, 0) << "a floor facing along the motion";
  addFloor(s.list, -2.0f);
  EXPECT_EQ(s.contacts.count, 0) << "touched only at time 1";
  addFloor(s.list, -1.998f);
  ASSERT_EQ(s.contacts.count, 1) << "time 0.999 counts";
  EXPECT_NEAR(s.contacts.t, (1.998f - 0.01f) / 2, 1e-5f);
  addFloor(s.list, -1.01f);  // time 0.5 restarts the list
  addFloor(s.list, -1.0101f);  // 0.50005: the same time within 0.0001, kept beside it
  ASSERT_EQ(s.contacts.count, 2);
  EXPECT_NEAR(s.contacts.t, 0.5f, 1e-5f);
  EXPECT_FLOAT_EQ(s.contacts.maxHeight, -1.01f);
  const Collision& c = s.contacts.collision[0];
  EXPECT_EQ(c.material, 7u);
  EXPECT_EQ(c.normal, Point3F(0, 0, 1));
  EXPECT_EQ(c.face, 4u) << "the cube's minimum-z face";
  EXPECT_FLOAT_EQ(c.faceDot, 1.0f);
  EXPECT_NEAR(c.point.z, -1.01f, 1e-5f);
  addFloor(s.list, -0.61f);  // time 0.3 restarts with one entry
  ASSERT_EQ(s.contacts.count, 1);
  EXPECT_NEAR(s.contacts.t, 0.3f, 1e-5f);
  EXPECT_FLOAT_EQ(s.contacts.maxHeight, -0.61f);
  addFloor(s.list, -1.5f);
  EXPECT_EQ(s.contacts.count, 1) << "a later time adds nothing";
  EXPECT_EQ(s.list.mVertexList.size(), 7u * 4u) << "clipping leaves the lists as they were";
}

TEST(ExtrudedPolyList, SixtyFourEntriesAtOneTime) {
  Sweep s(Point3F(0, 0, -2));
  for (U32 i = 0; i < 65; i++)
    addFloor(s.list, -1.01f);
  EXPECT_EQ(s.contacts.count, 64) << "the 65th is ignored";
}

TEST(ExtrudedPolyList, ZeroAndTinySweeps) {
  Sweep zero(Point3F(0, 0, 0));
  for (const ExtrudedPolyList::ExtrudedFace& f : zero.list.mExtrudedList)
    EXPECT_FALSE(f.active);
  addFloor(zero.list, 0.0f);
  EXPECT_EQ(zero.contacts.count, 0) << "no face is active";

  // (0.005, 0, 0): zero for setVelocity (each component squared <= 0.0001), yet the +x face
  // travels 0.005 > 0.0001. A wall 0.002 away: m1 = 0.002, backed off by 0.001 to m2 = 0.001;
  // t1 - t2 = 0.2 > 0.1, so the time is t1 - 0.1 = 0.3.
  Sweep tiny(Point3F(0.005f, 0, 0));
  EXPECT_EQ(tiny.list.mNormalVelocity, Point3F(0, 0, 0));
  EXPECT_FALSE(tiny.list.hasInterestNormal());
  EXPECT_TRUE(tiny.list.mExtrudedList[2].active) << "the maximum-x face";
  const F32 x = 1.002f;
  const U32 a = tiny.list.addPoint(Point3F(x, -5, -5)), b = tiny.list.addPoint(Point3F(x, 5, -5));
  const U32 c = tiny.list.addPoint(Point3F(x, 5, 5)), d = tiny.list.addPoint(Point3F(x, -5, 5));
  tiny.list.begin(0, 0);
  tiny.list.vertex(a);
  tiny.list.vertex(d);
  tiny.list.vertex(c);
  tiny.list.vertex(b);
  tiny.list.plane(PlaneF(-1, 0, 0, x));
  tiny.list.end();
  ASSERT_EQ(tiny.contacts.count, 1);
  EXPECT_NEAR(tiny.contacts.t, 0.3f, 1e-3f);
}

TEST(ExtrudedPolyList, AdjustCollisionTime) {
  ExtrudedPolyList list;
  CollisionList contacts;
  list.setCollisionList(&contacts);
  list.adjustCollisionTime();
  EXPECT_EQ(contacts.t, 2.0f) << "an empty list keeps 2";
  contacts.count = 1;
  contacts.t = -0.2f;
  list.adjustCollisionTime();
  EXPECT_EQ(contacts.t, 0.0f);
}

TEST(ExtrudedPolyList, ExtrusionPlanesPastThirtyTwoHaveNoBit) {
  // 20 copies of the cube's bottom face, all active: 40 face planes, the faces from the 17th on
  // get no bit (no shift by 32 or more). The floor is still found through the faces that have one.
  Polyhedron many = unitBox();
  many.edgeList.clear();
  for (U32 i = 0; i < 20; i++)
    many.planeList.push_back(many.planeList[4]);
  Sweep s(Point3F(0, 0, -2), many);
  EXPECT_EQ(s.list.mPlaneList.size(), 42u);
  EXPECT_EQ(s.list.mExtrudedList[4].planeMask, 1u);
  EXPECT_EQ(s.list.mExtrudedList[22].planeMask, 0u);
  addFloor(s.list, -1.01f);
  EXPECT_EQ(s.contacts.count, 1);
  EXPECT_NEAR(s.contacts.t, 0.5f, 1e-5f);
}

}  // namespace
