// Box convexes' features and the contact tests between feature sets: the features a direction
// picks, the vertex-over-face and edge-edge rules, the tolerance bounds and the full list.
#include <math.h>

#include <gtest/gtest.h>

#include "collision/boxConvex.h"
#include "collision/collision.h"

namespace {

// A box convex of equal half extents about the origin (no object).
struct UnitBox : BoxConvex {
  explicit UnitBox(F32 half = 1.0f) { mSize.set(half, half, half); }
};

struct FeatureCase {
  Point3F direction;
  U32 vertices, edges, faces;
  Point3F firstVertex;
};

TEST(BoxConvexFeatures, DirectionPicksCornerEdgeOrFace) {
  const FeatureCase cases[] = {
      {Point3F(0, 0, 1), 4, 4, 2, Point3F(-1, -1, 1)},     // top face, its row from corner 4
      {Point3F(1, 1, 0), 2, 1, 0, Point3F(1, 1, 1)},       // the vertical edge at +x +y
      {Point3F(1, 1, 1), 1, 0, 0, Point3F(1, 1, 1)},       // the corner alone
      {Point3F(0, -1, 0), 4, 4, 2, Point3F(-1, -1, -1)},    // min-y face (zero x, z: plus side)
      {Point3F(-1, 0, 0.01f), 4, 4, 2, Point3F(-1, -1, -1)}, // nearly along -x: the min-x face
  };
  UnitBox box;
  MatrixF id(true);
  for (const FeatureCase& c : cases) {
    ConvexFeature cf;
    box.getFeatures(id, c.direction, &cf);
    ASSERT_EQ(cf.mVertexList.size(), c.vertices) << "direction " << c.direction.x << " "
                                                 << c.direction.y << " " << c.direction.z;
    EXPECT_EQ(cf.mEdgeList.size(), c.edges);
    EXPECT_EQ(cf.mFaceList.size(), c.faces);
    EXPECT_EQ(cf.mVertexList[0], c.firstVertex);
  }

  // The top face: normal = M's z column (scale in it, not normalised), two triangles of one row.
  MatrixF m(true);
  m.scale(Point3F(1, 1, 3));
  m.setPosition(Point3F(5, 0, 0));
  ConvexFeature cf;
  box.getFeatures(m, Point3F(0, 0, 1), &cf);
  ASSERT_EQ(cf.mFaceList.size(), 2u);
  EXPECT_EQ(cf.mFaceList[0].normal, Point3F(0, 0, 3));
  EXPECT_EQ(cf.mFaceList[1].vertex[1], 2);
  EXPECT_EQ(cf.mVertexList[0], Point3F(4, -1, 3));

  // Support and features agree on the plus side for zero components.
  EXPECT_EQ(box.support(Point3F(0, 0, 0)), Point3F(1, 1, 1));
  EXPECT_EQ(box.support(Point3F(-1, 0, -0.5f)), Point3F(-1, 1, -1));
}

TEST(BoxConvexFeatures, BoxUnderTenthGivesNothing) {
  UnitBox box(0.04f);
  MatrixF id(true);
  const Point3F dirs[] = {Point3F(0, 0, 1), Point3F(1, 1, 0), Point3F(1, 1, 1), Point3F(-1, 0.2f, 0)};
  for (const Point3F& d : dirs) {
    ConvexFeature cf;
    box.getFeatures(id, d, &cf);
    EXPECT_EQ(cf.mVertexList.size(), 0u);
    EXPECT_EQ(cf.object, nullptr);
  }
}

TEST(BoxConvexFeatures, ZeroDirectionIsPlusZ) {
  UnitBox box;
  MatrixF id(true);
  ConvexFeature cf;
  box.getFeatures(id, Point3F(0, 0, 0), &cf);
  ASSERT_EQ(cf.mFaceList.size(), 2u);
  EXPECT_EQ(cf.mFaceList[0].normal, Point3F(0, 0, 1));
}

// The top face of the unit box as set B (object tag 0x1, material 7).
ConvexFeature topFace() {
  UnitBox box;
  ConvexFeature cf;
  box.getFeatures(MatrixF(true), Point3F(0, 0, 1), &cf);
  cf.material = 7;
  cf.object = reinterpret_cast<SceneObject*>(0x10);
  return cf;
}

ConvexFeature vertices(std::initializer_list<Point3F> points) {
  ConvexFeature cf;
  for (const Point3F& p : points)
    cf.mVertexList.push_back(p);
  cf.material = 3;
  cf.object = reinterpret_cast<SceneObject*>(0x20);
  return cf;
}

TEST(ConvexContacts, VertexOverFace) {
  struct Case {
    Point3F vertex;
    F32 tol;
    S32 count;
    const char* what;
  };
  const F32 past = nextafterf(1.0625f, 2.0f);
  const Case cases[] = {
      {Point3F(0.3f, -0.2f, 1.05f), 0.1f, 1, "above the face"},
      {Point3F(0.3f, -0.2f, 0.95f), 0.1f, 1, "just under it"},
      {Point3F(0.5f, 0.5f, 1.05f), 0.1f, 0, "on the diagonal between the two triangles"},
      {Point3F(1.0f, 0.3f, 1.05f), 0.1f, 0, "on the face's edge"},
      {Point3F(1.5f, 0.3f, 1.05f), 0.1f, 0, "beside the face"},
      {Point3F(0.3f, -0.2f, 1.0625f), 0.0625f, 1, "tolerance exactly met"},
      {Point3F(0.3f, -0.2f, past), 0.0625f, 0, "just beyond the tolerance"},
  };
  ConvexFeature face = topFace();
  for (const Case& c : cases) {
    ConvexFeature a = vertices({c.vertex});
    CollisionList list;
    EXPECT_TRUE(a.collide(face, &list, c.tol));
    ASSERT_EQ(list.count, c.count) << c.what;
    if (c.count) {
      EXPECT_EQ(list.collision[0].normal, Point3F(0, 0, 1)) << c.what;
      EXPECT_FLOAT_EQ(list.collision[0].distance, c.vertex.z - 1.0f) << c.what;
      EXPECT_EQ(list.collision[0].point, c.vertex);
      EXPECT_EQ(list.collision[0].material, 7u) << "B's material";
      EXPECT_EQ(list.collision[0].object, face.object) << "B's object";
    }
  }
}

TEST(ConvexContacts, VertexOfBOverTwoFacesOfA) {
  // A holds the unit top face twice over (two rows of the same corners): one vertex of B over
  // both gives two contacts, normals negated, B's object and material.
  ConvexFeature a = topFace();
  const U32 faces = a.mFaceList.size();
  for (U32 i = 0; i < faces; i++)
    a.mFaceList.push_back(a.mFaceList[i]);
  a.mEdgeList.clear();
  ConvexFeature b = vertices({Point3F(0.6f, -0.3f, 1.02f)});
  CollisionList list;
  a.collide(b, &list, 0.1f);
  ASSERT_EQ(list.count, 2);
  for (S32 i = 0; i < 2; i++) {
    EXPECT_EQ(list.collision[i].normal, Point3F(0, 0, -1));
    EXPECT_EQ(list.collision[i].object, b.object);
    EXPECT_EQ(list.collision[i].material, 3u);
  }
}

TEST(ConvexContacts, FullListTakesNothing) {
  ConvexFeature face = topFace();
  ConvexFeature a = vertices({Point3F(0.3f, -0.2f, 1.05f)});
  a.mEdgeList.push_back({{0, 0}});
  CollisionList list;
  list.count = CollisionList::csmMaxCollisions;
  for (S32 i = 0; i < list.count; i++)
    list.collision[i].distance = F32(i);
  a.collide(face, &list, 0.1f);
  face.collide(a, &list, 0.1f);
  EXPECT_EQ(list.count, CollisionList::csmMaxCollisions);
  for (S32 i = 0; i < list.count; i++)
    EXPECT_EQ(list.collision[i].distance, F32(i));
}

ConvexFeature edge(const Point3F& s, const Point3F& e) {
  ConvexFeature cf = vertices({s, e});
  cf.mEdgeList.push_back({{0, 1}});
  return cf;
}

TEST(ConvexContacts, EdgeAgainstEdge) {
  Point3F p0, p1;
  // Skew perpendicular segments 0.5 apart, closest points inside both.
  EXPECT_FLOAT_EQ(sqrDistanceEdges(Point3F(0, -1, 0.5f), Point3F(0, 1, 0.5f), Point3F(-1, 0, 0),
                                   Point3F(1, 0, 0), &p0, &p1),
                  0.25f);
  EXPECT_EQ(p0, Point3F(0, 0, 0.5f));
  EXPECT_EQ(p1, Point3F(0, 0, 0));
  // Parallel, degenerate and beyond-the-end pairs: 1e10, outputs untouched.
  p0.set(9, 9, 9);
  EXPECT_EQ(sqrDistanceEdges(Point3F(0, 0, 0.05f), Point3F(1, 0, 0.05f), Point3F(0, 0, 0),
                             Point3F(1, 0, 0), &p0, &p1),
            1.0e10f);
  EXPECT_EQ(sqrDistanceEdges(Point3F(0, 0, 1), Point3F(0, 0, 1), Point3F(0, 0, 0),
                             Point3F(1, 0, 0), &p0, &p1),
            1.0e10f);
  EXPECT_EQ(sqrDistanceEdges(Point3F(2, -1, 0.05f), Point3F(2, 1, 0.05f), Point3F(-1, 0, 0),
                             Point3F(1, 0, 0), &p0, &p1),
            1.0e10f);
  EXPECT_EQ(p0, Point3F(9, 9, 9));

  // Contacts: crossing edges 0.05 apart; B without faces makes the distance negative.
  {
    ConvexFeature a = edge(Point3F(0, -1, 0.05f), Point3F(0, 1, 0.05f));
    ConvexFeature b = edge(Point3F(-1, 0, 0), Point3F(1, 0, 0));
    CollisionList list;
    a.collide(b, &list, 0.1f);
    ASSERT_EQ(list.count, 1);
    EXPECT_NEAR(list.collision[0].distance, -0.05f, 1e-6f);
    EXPECT_NEAR(list.collision[0].normal.z, -1.0f, 1e-4f) << "divided by a negative distance";
    EXPECT_EQ(list.collision[0].object, b.object);
  }
  // Edges that cross exactly: a zero normal.
  {
    ConvexFeature a = edge(Point3F(0, -1, 0), Point3F(0, 1, 0));
    ConvexFeature b = edge(Point3F(-1, 0, 0), Point3F(1, 0, 0));
    CollisionList list;
    a.collide(b, &list, 0.1f);
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.collision[0].normal, Point3F(0, 0, 0));
  }
  // Parallel edges within the tolerance: nothing.
  {
    ConvexFeature a = edge(Point3F(0, 0, 0.05f), Point3F(1, 0, 0.05f));
    ConvexFeature b = edge(Point3F(0, 0, 0), Point3F(1, 0, 0));
    CollisionList list;
    a.collide(b, &list, 0.1f);
    EXPECT_EQ(list.count, 0);
  }
  // Both with faces: the bottom face of a box turned 45 degrees about z, 0.05 above the unit
  // top face. Its edges cross the top face's edges at eight points outside both volumes:
  // positive distances, normals from B's edge towards A's.
  {
    UnitBox upper;
    MatrixF m(Point3F(0, 0, F32(M_PI / 4)));
    m.setPosition(Point3F(0, 0, 2.05f));
    ConvexFeature a;
    upper.getFeatures(m, Point3F(0, 0, -1), &a);
    ASSERT_EQ(a.mFaceList.size(), 2u);
    ConvexFeature b = topFace();
    CollisionList list;
    a.collide(b, &list, 0.1f);
    ASSERT_EQ(list.count, 8);
    for (S32 i = 0; i < list.count; i++) {
      EXPECT_NEAR(list.collision[i].distance, 0.05f, 1e-5f);
      EXPECT_NEAR(list.collision[i].normal.z, 1.0f, 1e-4f);
    }
  }
}

TEST(ConvexContacts, InsideAndVolume) {
  EXPECT_TRUE(isInside(Point3F(0.5f, 0.5f, 0), Point3F(0, 0, 0), Point3F(0, 1, 0), Point3F(0, 0, 1)));
  EXPECT_FALSE(isInside(Point3F(0, 0.5f, 0), Point3F(0, 0, 0), Point3F(0, 1, 0), Point3F(0, 0, 1)));
  ConvexFeature face = topFace();
  EXPECT_TRUE(face.inVolume(Point3F(0, 0, 0.5f)));
  EXPECT_TRUE(face.inVolume(Point3F(0, 0, 1)));
  EXPECT_FALSE(face.inVolume(Point3F(0, 0, 1.01f)));
  EXPECT_TRUE(ConvexFeature().inVolume(Point3F(100, 100, 100)));
}

}  // namespace
