// Mesh collision geometry on shapes written by the shape tool: the triangle ray cast against
// Embree's rtcIntersect1 on the same triangles (a test-only peer), the hull ray cast's plane
// rules and edge cases, the lazy hull with its per-frame equalising, poly lists through the
// collision layer's concrete list, features, support and polygon counts.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>

#include "collideFixtures.h"
#include "collision/concretePolyList.h"
#include "collision/convex.h"
#include "core/frameAllocator.h"
#include "scene/sceneContainer.h"
#include "tests/embreeTriangles.h"

namespace stest {
namespace {

[[maybe_unused]] ::testing::Environment* const gEnv =
    ::testing::AddGlobalTestEnvironment(new ShapeDisc);

// A fixture the tool wrote onto the disc, read from its bytes (the caller owns the shape).
TSShape* loadFixture(const char* name) {
  return readBytes(readFile(ShapeDisc::disc->path(std::string("shapes/") + name + ".dts")));
}

// ---- the triangle cast against Embree ------------------------------------------------------

// Every triangle of every frame of the mesh (strips unwound, degenerate ones kept), as the
// triangle cast walks them.
std::vector<std::array<Point3F, 3>> meshTriangles(const TSMesh& m) {
  std::vector<std::array<Point3F, 3>> out;
  for (S32 f = 0; f < m.vertexFrames; f++) {
    const TSVert* v = m.vertexArray.address() + f * m.vertsInFrame;
    for (U32 p = 0; p < m.drawPrims.size(); p++) {
      const TSDrawPrimitive& prim = m.drawPrims[p];
      const U16* idx = m.indexArray.address() + prim.firstIndex;
      if ((prim.materialWord & TSDrawPrimitive::TypeMask) == 0) {
        for (S32 k = 0; k + 2 < prim.indexCount; k += 3)
          out.push_back({v[idx[k]].vertPoint, v[idx[k + 1]].vertPoint, v[idx[k + 2]].vertPoint});
      } else {
        for (S32 k = 2; k < prim.indexCount; k++) {
          const U16 a = (k & 1) ? idx[k - 1] : idx[k - 2], b = (k & 1) ? idx[k - 2] : idx[k - 1];
          out.push_back({v[a].vertPoint, v[b].vertPoint, v[idx[k]].vertPoint});
        }
      }
    }
  }
  return out;
}

// The triangles as an unindexed Embree soup.
EmbreeTriangles* embreeOf(const std::vector<std::array<Point3F, 3>>& tris) {
  std::vector<float> points;
  std::vector<unsigned> triangles;
  for (size_t t = 0; t < tris.size(); t++)
    for (int k = 0; k < 3; k++) {
      points.insert(points.end(), {tris[t][k].x, tris[t][k].y, tris[t][k].z});
      triangles.push_back(unsigned(3 * t + k));
    }
  return new EmbreeTriangles(points, triangles);
}

// The segment meets a triangle's plane (nearly) edge-on: the one place where the two tests may
// differ (ours refuses |determinant| <= 1e-5, the peer's watertight test has no threshold).
bool nearParallel(const std::vector<std::array<Point3F, 3>>& tris, const Point3F& s,
                  const Point3F& e) {
  const Point3F d = e - s;
  for (const auto& t : tris) {
    const Point3F e1 = t[1] - t[0], e2 = t[2] - t[0];
    if (fabsf(mDot(e1, mCross(d, e2))) <= 1e-5f)
      return true;
  }
  return false;
}

// The segment passes within eps (barycentric) of a triangle's edge or corner at its crossing.
bool nearEdge(const std::vector<std::array<Point3F, 3>>& tris, const Point3F& s,
              const Point3F& e) {
  const Point3F d = e - s;
  for (const auto& t : tris) {
    const Point3F e1 = t[1] - t[0], e2 = t[2] - t[0];
    const Point3F p = mCross(d, e2);
    const double det = mDot(e1, p);
    if (fabs(det) <= 1e-5)
      continue;
    const Point3F tv = s - t[0];
    const double u = mDot(tv, p) / det;
    const Point3F q = mCross(tv, e1);
    const double v = mDot(d, q) / det;
    const double tt = mDot(e2, q) / det;
    const double eps = 1e-4;
    if (tt > -eps && tt < 1 + eps && u > -eps && v > -eps && u + v < 1 + eps &&
        (u < eps || v < eps || u + v > 1 - eps || tt < eps || tt > 1 - eps))
      return true;
  }
  return false;
}

TEST_F(Shapes, TriangleCastAgreesWithEmbreeOverRandomSegments) {
  TSShape* shape = loadFixture("collide");
  ASSERT_TRUE(shape);
  Shaped s(shape);
  const struct {
    S32 object;
    const char* what;
  } cases[] = {{0, "closed cube"}, {1, "open grid"}, {2, "two-frame mesh"}};
  std::mt19937 rng(73);
  std::uniform_real_distribution<float> coord(-2.0f, 2.0f);
  for (const auto& c : cases) {
    TSMesh* mesh = s.mesh(c.object, c.object);
    ASSERT_TRUE(mesh) << c.what;
    const auto tris = meshTriangles(*mesh);
    const std::unique_ptr<EmbreeTriangles> peer(embreeOf(tris));
    int hits = 0, skipped = 0;
    for (int i = 0; i < 10000; i++) {
      const Point3F a(coord(rng), coord(rng), coord(rng)), b(coord(rng), coord(rng), coord(rng));
      RayInfo info;
      info.flag = true;
      const bool ours = mesh->castRayAgainstTriangles(0, a, b, &info);
      F32 t;
      Point3F n;
      const bool theirs = peer->cast(a, b, &t, &n);
      if (ours != theirs || (ours && fabsf(info.t - t) > 1e-5f)) {
        if (nearParallel(tris, a, b) || nearEdge(tris, a, b)) {
          skipped++;
          continue;
        }
      }
      ASSERT_EQ(ours, theirs) << c.what << " segment " << i << ": " << g3(a) << " -> " << g3(b);
      if (!ours) {
        EXPECT_EQ(info.t, 1000.0f) << c.what << ": a miss leaves the initial fraction";
        continue;
      }
      hits++;
      EXPECT_NEAR(info.t, t, 1e-5f) << c.what << " segment " << i;
      const Point3F cr = mCross(info.normal, n);
      EXPECT_LE(cr.len(), 1e-4f * info.normal.len() * n.len())
          << c.what << " segment " << i << ": normals not parallel: " << g3(info.normal)
          << " and " << g3(n);
    }
    EXPECT_GT(hits, 1000) << c.what;
    EXPECT_LT(skipped, 20) << c.what;
  }
}

// ---- the hull cast ------------------------------------------------------------------------

// The cube of side 2 around the origin, material 1, wound clockwise seen from outside.
MeshDesc outwardCube() {
  MeshDesc cube;
  cube.vertices = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                   {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  cube.prims.push_back({"triangles", 1, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                         2, 3, 7, 2, 7, 6, 1, 2, 6, 1, 6, 5, 3, 0, 4, 3, 4, 7}});
  windOutward(cube);
  return cube;
}

TEST_F(Shapes, HullCastPlaneRules) {
  // A cube of side 2 around the origin: six planes |x|, |y|, |z| = 1.
  Shaped s(fromJson(singleMeshJson(outwardCube())));
  TSMesh* m = s.mesh(0);
  ASSERT_TRUE(m);
  struct Case {
    Point3F a, b;
    bool hit;
    F32 t;
    Point3F normal;
    const char* what;
  } cases[] = {
      {{-3, 0, 0}, {3, 0, 0}, true, 1.0f / 3.0f, {-1, 0, 0}, "through the middle"},
      {{0, 0, 5}, {0, 0, 1}, true, 1.0f, {0, 0, 1}, "ends on a face: fraction 1 accepted"},
      {{0, 1, 0.5f}, {0, 4, 0.5f}, false, 0, {}, "starts on a face going out"},
      {{0, 3, 0}, {0, 1, 0}, true, 1.0f, {0, 1, 0}, "ends exactly on the face"},
      {{0, 0, 0}, {0, 0, 5}, false, 0, {}, "starts inside: no hit"},
      {{0.2f, 0.1f, -0.3f}, {0.5f, 0.5f, 0.5f}, false, 0, {}, "wholly inside"},
      {{5, 5, 5}, {6, 6, 6}, false, 0, {}, "outside one plane"},
      {{-3, 2, 0}, {3, 2, 0}, false, 0, {}, "parallel, outside"},
      {{-3, 0, 0}, {0, 3, 0}, false, 0, {}, "passes beside an edge: exits before it enters"},
      {{1, 0, 0}, {-3, 0, 0}, false, 0, {},
       "starts on a face going in: the first crossed plane with d1 = 0 exits, no entry"},
  };
  for (const Case& c : cases) {
    RayInfo info;
    info.material = 77;
    const bool hit = m->castRayAgainstConvexHull(0, c.a, c.b, &info);
    EXPECT_EQ(hit, c.hit) << c.what;
    EXPECT_EQ(m->castRayAgainstConvexHull(0, c.a, c.b, nullptr), c.hit) << c.what << " (no info)";
    if (hit && c.hit) {
      EXPECT_NEAR(info.t, c.t, 1e-6f) << c.what;
      EXPECT_NEAR((info.normal - c.normal).len(), 0.0f, 1e-6f) << c.what << ": " << g3(info.normal);
      EXPECT_EQ(info.material, 0u) << c.what;
    }
  }
  EXPECT_EQ(m->hullPlanesPerFrame, 6);
  EXPECT_EQ(m->hullMaterials.size(), 6u);
  // A frame beyond the hull's frames answers nothing.
  EXPECT_FALSE(m->castRayAgainstConvexHull(1, Point3F(-3, 0, 0), Point3F(3, 0, 0), nullptr));
}

TEST_F(Shapes, BothRayPathsGiveTheOutwardNormalOfTheFaceHit) {
  // On the cube wound as the render path's front faces, the hull's plane normal and the
  // triangle's normal (unnormalised) both face the ray's side.
  Shaped s(fromJson(singleMeshJson(outwardCube())));
  TSMesh* m = s.mesh(0);
  ASSERT_TRUE(m);
  const Point3F faces[] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
  for (const Point3F& n : faces) {
    // Off the face's centre, so the other planes and triangles are not met on their edges.
    const Point3F start = n * 3.0f + Point3F(0.1f, 0.2f, 0.3f), end = start - n * 6.0f;
    RayInfo hull, tri;
    ASSERT_TRUE(m->castRayAgainstConvexHull(0, start, end, &hull)) << g3(n);
    ASSERT_TRUE(m->castRayAgainstTriangles(0, start, end, &tri)) << g3(n);
    EXPECT_NEAR(hull.t, tri.t, 1e-5f) << g3(n);
    EXPECT_NEAR((hull.normal - n).len(), 0.0f, 1e-6f) << g3(n) << ": " << g3(hull.normal);
    Point3F unit = tri.normal;
    unit.normalize();
    EXPECT_NEAR((unit - n).len(), 0.0f, 1e-6f) << g3(n) << ": " << g3(tri.normal);
  }
}

TEST_F(Shapes, SegmentOutsideOnePlaneIsRefusedAtThatPlane) {
  // The square's plane z = 0 (facing +z) and, after it, a plane z >= 1.5 (normal -z) that the
  // segment (0, 0, 1) -> (0, 0, 2) enters at 0.5: only the refusal at the first plane (the
  // segment lies wholly outside it) makes the answer a miss.
  Shaped s(fromJson(singleMeshJson(squareAt(0.0))));
  TSMesh* m = s.mesh(0);
  ASSERT_TRUE(m);
  ASSERT_TRUE(m->buildConvexHull());
  ASSERT_EQ(m->hullPlanesPerFrame, 1);
  m->hullNormals.push_back(Point3F(0, 0, -1));
  m->hullConstants.push_back(-1.5f);
  m->hullPlanesPerFrame = 2;
  const Point3F a(0, 0, 1), b(0, 0, 2);
  EXPECT_FALSE(m->castRayAgainstConvexHull(0, a, b, nullptr));
  // The second plane alone (as frame 1 of one plane a frame) is entered.
  m->hullPlanesPerFrame = 1;
  RayInfo info;
  ASSERT_TRUE(m->castRayAgainstConvexHull(1, a, b, &info));
  EXPECT_FLOAT_EQ(info.t, 0.5f);
}

TEST_F(Shapes, OnPlaneStartTakesTheOppositeRoleOfThePreviousCrossing) {
  // Slab 0 <= z <= 1 as two planes (top first, then bottom), and a segment starting on the
  // bottom plane going up through the top: top is crossed first (d1 < 0: exiting), then the
  // bottom with d1 = 0 takes the opposite role, entering at fraction 0.
  MeshDesc slab;
  slab.vertices = {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1},
                   {-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  // Top faces +z, bottom faces -z (clockwise seen from outside).
  slab.prims.push_back({"triangles", 0, {0, 3, 2, 4, 5, 6}});
  Shaped s(fromJson(singleMeshJson(slab)));
  TSMesh* m = s.mesh(0);
  ASSERT_TRUE(m);
  RayInfo info;
  EXPECT_TRUE(m->castRayAgainstConvexHull(0, Point3F(0, 0, 0), Point3F(0, 0, 2), &info));
  EXPECT_EQ(info.t, 0.0f);
  EXPECT_EQ(info.normal, Point3F(0, 0, -1));
  // The first crossed plane with d1 = 0 exits: starting on the top going down has no entry.
  EXPECT_FALSE(m->castRayAgainstConvexHull(0, Point3F(0, 0, 1), Point3F(0, 0, 0.5f), &info));
}

TEST_F(Shapes, HullMergesCoplanarTrianglesAndKeepsEveryFramesOwnPlanes) {
  // A pyramid over a square base split into two coplanar triangles (one plane): 5 planes. Frame
  // 1 is frame 0 moved by 0.5 in x, so its base plane z = 0 equals frame 0's: it is kept as
  // frame 1's own (compared only with the planes of its own frame), and a segment through
  // frame 1's base from below still enters there.
  MeshDesc m;
  m.frames = 2;
  m.vertices = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 1}};
  m.prims.push_back({"triangles", 1, {0, 1, 2, 0, 2, 3}});
  m.prims.push_back({"triangles", 0, {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4}});
  for (int i = 0; i < 5; i++) {
    V3 v = m.vertices[size_t(i)];
    m.vertices.push_back({v.x + 0.5, v.y, v.z});
  }
  windOutward(m);
  Shaped s(fromJson(singleMeshJson(m)));
  TSMesh* mesh = s.mesh(0);
  ASSERT_TRUE(mesh);
  ASSERT_TRUE(mesh->buildConvexHull());
  EXPECT_EQ(mesh->hullPlanesPerFrame, 5);
  EXPECT_EQ(mesh->hullNormals.size(), 10u);
  ASSERT_EQ(mesh->hullMaterials.size(), 5u);
  EXPECT_EQ(mesh->hullMaterials[0], 1u);
  EXPECT_EQ(mesh->hullMaterials[1], 0u);
  for (S32 f = 0; f < 2; f++) {
    RayInfo info;
    ASSERT_TRUE(mesh->castRayAgainstConvexHull(f, Point3F(1.5f, 1, -1), Point3F(1.5f, 1, 0.5f),
                                               &info))
        << "frame " << f;
    EXPECT_NEAR(info.t, 1.0f / 1.5f, 1e-6f) << "frame " << f;
    EXPECT_EQ(info.normal, Point3F(0, 0, -1)) << "frame " << f;
  }
  // Built once: a second request keeps the planes.
  mesh->hullConstants[0] += 0.5f;
  mesh->buildConvexHull();
  EXPECT_EQ(mesh->hullNormals.size(), 10u);
  EXPECT_EQ(mesh->hullConstants[0], 0.5f);
}

TEST_F(Shapes, FramesWithDifferentPlaneCountsAreEqualisedWithCopies) {
  // One square and one triangle on the frame's sides: frame 0 has them in two planes, frame 1
  // folds the triangle into the square's plane (one plane), frame 2 tilts both apart again and
  // splits the square's two triangles (three planes).
  MeshDesc m;
  m.frames = 3;
  m.vertices = {// frame 0
                {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 1},
                // frame 1: vertex 4 in z = 0
                {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0},
                // frame 2: vertex 3 lifted (the square bends), vertex 4 up
                {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1}, {2, 0, 1}};
  m.prims.push_back({"triangles", 1, {0, 3, 2, 0, 2, 1}});
  m.prims.push_back({"triangles", 0, {1, 2, 4}});
  Shaped s(fromJson(singleMeshJson(m)));
  TSMesh* mesh = s.mesh(0);
  ASSERT_TRUE(mesh);
  ASSERT_TRUE(mesh->buildConvexHull());
  // Frame 0: 2, frame 1: 1 (padded to 2), frame 2: 3 (frames 0 and 1 get one more each).
  ASSERT_EQ(mesh->hullPlanesPerFrame, 3);
  ASSERT_EQ(mesh->hullNormals.size(), 9u);
  ASSERT_EQ(mesh->hullConstants.size(), 9u);
  ASSERT_EQ(mesh->hullMaterials.size(), 3u);
  auto same = [&](U32 a, U32 b) {
    return mesh->hullNormals[a] == mesh->hullNormals[b] &&
           mesh->hullConstants[a] == mesh->hullConstants[b];
  };
  EXPECT_TRUE(same(1, 2)) << "frame 0's last plane repeated";
  EXPECT_FALSE(same(0, 1));
  EXPECT_TRUE(same(3, 4) && same(4, 5)) << "frame 1's single plane repeated twice";
  EXPECT_FALSE(same(6, 7) || same(7, 8) || same(6, 8)) << "frame 2 keeps its three planes";
  EXPECT_EQ(mesh->hullMaterials[0], 1u);
  EXPECT_EQ(mesh->hullMaterials[1], 0u);
  EXPECT_EQ(mesh->hullMaterials[2], 0u) << "lengthened with a copy of the last material";
}

// ---- poly lists, features, support, counts -------------------------------------------------

TEST_F(Shapes, PolyListGetsTheFramesPointsAndTrianglesWithARunningKey) {
  TSShape* shape = loadFixture("collide");
  ASSERT_TRUE(shape);
  Shaped s(shape);
  TSMesh* mesh = s.mesh(2, 2);  // two frames: 2 + 2 strip + 2 triangles
  ASSERT_TRUE(mesh);
  ConcretePolyList list;
  list.addPoint(Point3F(9, 9, 9));  // the mesh's base is the index addPoint returns
  U32 key = 5;
  ASSERT_TRUE(mesh->buildPolyList(nullptr, 1, &list, key));
  EXPECT_EQ(key, 11u);
  ASSERT_EQ(list.mVertexList.size(), 6u);
  for (U32 i = 0; i < 5; i++)
    EXPECT_EQ(list.mVertexList[i + 1], mesh->vertexArray[5 + i].vertPoint) << i;
  ASSERT_EQ(list.mPolyList.size(), 6u);
  const U32 want[6][3] = {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {4, 3, 0}, {0, 2, 1}, {0, 3, 2}};
  const U32 material[6] = {0, 0, 0, 0, 1, 1};
  for (U32 p = 0; p < 6; p++) {
    const ConcretePolyList::Poly& poly = list.mPolyList[p];
    EXPECT_EQ(poly.surfaceKey, 5 + p);
    EXPECT_EQ(poly.material, material[p]) << p;
    ASSERT_EQ(poly.vertexCount, 3u);
    for (U32 k = 0; k < 3; k++)
      EXPECT_EQ(list.mIndexList[poly.vertexStart + k], 1 + want[p][k]) << p;
  }
  // A frame outside the mesh adds nothing.
  ConcretePolyList none;
  EXPECT_TRUE(mesh->buildPolyList(nullptr, 2, &none, key));
  EXPECT_TRUE(none.isEmpty());
}

TEST_F(Shapes, StripsSkipDegenerateTrianglesInPolyListsAndFeatures) {
  // Strip 0 1 2 2 3 4 unwinds to (0 1 2), (2 1 2), (2 2 3), (3 2 4): two degenerate.
  MeshDesc m;
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 2, 0}};
  m.prims.push_back({"strip", 0, {0, 1, 2, 2, 3, 4}});
  Shaped s(fromJson(singleMeshJson(m)));
  TSMesh* mesh = s.mesh(0);
  ASSERT_TRUE(mesh);
  ConcretePolyList list;
  U32 key = 0;
  mesh->buildPolyList(nullptr, 0, &list, key);
  EXPECT_EQ(list.mPolyList.size(), 2u);
  EXPECT_EQ(key, 2u);

  ConvexFeature cf;
  cf.mVertexList.push_back(Point3F(7, 7, 7));
  MatrixF shift(true);
  shift.setPosition(Point3F(0, 0, 3));
  mesh->getFeatures(0, shift, Point3F(0, 0, 1), &cf, key);
  ASSERT_EQ(cf.mVertexList.size(), 6u);
  EXPECT_EQ(cf.mVertexList[5], Point3F(0, 2, 3)) << "vertices through the transform";
  ASSERT_EQ(cf.mFaceList.size(), 2u);
  // The last triangle unwinds as (s4, s3, s5) = (3 2 4), offset by the one vertex before.
  EXPECT_EQ(cf.mFaceList[1].vertex[0], 4);
  EXPECT_EQ(cf.mFaceList[1].vertex[1], 3);
  EXPECT_EQ(cf.mFaceList[1].vertex[2], 5);
  EXPECT_NEAR(cf.mFaceList[0].normal.len(), 1.0f, 1e-6f);
  // Edges (1 2) (2 3) (1 3) and (3 4) (3 5) (4 5), smaller index first.
  EXPECT_EQ(cf.mEdgeList.size(), 6u);
  for (const ConvexFeature::Edge& e : cf.mEdgeList)
    EXPECT_LT(e.vertex[0], e.vertex[1]);
}

TEST_F(Shapes, FeatureFaceOfAZeroAreaTriangleGetsTheUpNormal) {
  MeshDesc m;
  m.vertices = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 1, 0}};
  m.prims.push_back({"triangles", 0, {0, 1, 2, 0, 3, 1}});
  Shaped s(fromJson(singleMeshJson(m)));
  TSMesh* mesh = s.mesh(0);
  ASSERT_TRUE(mesh);
  ConvexFeature cf;
  U32 key = 0;
  mesh->getFeatures(0, MatrixF(true), Point3F(0, 0, 1), &cf, key);
  ASSERT_EQ(cf.mFaceList.size(), 2u);
  EXPECT_EQ(cf.mFaceList[0].normal, Point3F(0, 0, 1));
  EXPECT_NEAR(cf.mFaceList[1].normal.len(), 1.0f, 1e-6f);
  EXPECT_EQ(cf.mEdgeList.size(), 5u) << "(0 1) is shared by both faces";
}

TEST_F(Shapes, SupportKeepsTheFirstStrictlyGreaterVertex) {
  MeshDesc m;
  m.vertices = {{1, 0, 0}, {3, 0, 0}, {3, 1, 0}, {-5, 0, 0}};
  m.prims.push_back({"triangles", 0, {0, 1, 2}});
  Shaped s(fromJson(singleMeshJson(m)));
  TSMesh* mesh = s.mesh(0);
  ASSERT_TRUE(mesh);
  const U32 mark = FrameAllocator::getWaterMark();
  F32 best = -1e9f;
  Point3F p(9, 9, 9);
  mesh->support(0, Point3F(1, 0, 0), &best, &p);
  EXPECT_EQ(best, 3.0f);
  EXPECT_EQ(p, Point3F(3, 0, 0)) << "of the tie, the first";
  best = 10.0f;
  p.set(9, 9, 9);
  mesh->support(0, Point3F(1, 0, 0), &best, &p);
  EXPECT_EQ(best, 10.0f);
  EXPECT_EQ(p, Point3F(9, 9, 9)) << "nothing beats the caller's best";
  mesh->support(3, Point3F(1, 0, 0), &best, &p);
  EXPECT_EQ(p, Point3F(9, 9, 9)) << "a frame outside the mesh";
  EXPECT_EQ(FrameAllocator::getWaterMark(), mark) << "the scratch is given back";
}

TEST_F(Shapes, PolygonCountsAndBounds) {
  MeshDesc m;
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 3}};
  m.prims.push_back({"triangles", 0, {0, 1, 2, 1, 3, 2}});
  m.prims.push_back({"strip", 1, {0, 1}});
  TSMesh::smMinStripSize = 0;  // keep the 2-index strip as a strip primitive
  Shaped s(fromJson(singleMeshJson(m)));
  TSMesh::smMinStripSize = 1;
  TSMesh* mesh = s.mesh(0);
  ASSERT_TRUE(mesh);
  ASSERT_EQ(mesh->drawPrims.size(), 2u);
  EXPECT_EQ(mesh->getNumPolys(), 2) << "a list of 6 gives 2, a strip of 2 gives 0";

  mesh->boundsBox = Box3F(0, 0, 0, 0, 0, 0);
  mesh->computeBounds();
  EXPECT_EQ(mesh->boundsBox.min, Point3F(0, 0, 0));
  EXPECT_EQ(mesh->boundsBox.max, Point3F(1, 1, 3));
  EXPECT_EQ(mesh->boundsCenter, Point3F(0.5f, 0.5f, 1.5f));
  EXPECT_NEAR(mesh->boundsRadius, sqrtf(0.25f + 0.25f + 2.25f), 1e-6f);
  Box3F box;
  Point3F c(7, 7, 7);
  F32 r = 7;
  mesh->computeBounds(nullptr, 0, MatrixF(true), box, &c, &r);
  EXPECT_EQ(box.min, Point3F(0, 0, 0));
  EXPECT_EQ(box.max, Point3F(0, 0, 0));
  EXPECT_EQ(c, Point3F(0, 0, 0));
  EXPECT_EQ(r, 0.0f);
}

}  // namespace
}  // namespace stest
