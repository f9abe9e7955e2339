// The partition tree (bvpt.h) and the static-mesh occluder cache (shadowObjects.h): the tree's
// split and storage rules, its visiting order, its bounded descent, and the mesh ray test
// against a brute force over every triangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "collision/collision.h"
#include "interior/strukonSimpleMesh.h"
#include "lighting/bvpt.h"
#include "lighting/lightingCaches.h"
#include "lighting/shadowObjects.h"

namespace {

typedef BVPT<U32> Tree;

Box3F box(F32 x0, F32 y0, F32 z0, F32 x1, F32 y1, F32 z1) {
  return Box3F(x0, y0, z0, x1, y1, z1);
}

std::vector<U32> collect(const Tree& tree, const Point3F& a, const Point3F& b) {
  Vector<U32> out;
  tree.collectObjectsClipped(a, b, out);
  return std::vector<U32>(out.begin(), out.end());
}

TEST(BVPT, PartitionTakesTheLongestAllowedAxisLowerOnTiesAndNoneWithoutExtent) {
  struct Case {
    const char* name;
    Box3F region;
    axisType excluded;
    S32 axis;
    F32 d;
  } cases[] = {
      {"longest z", box(0, 0, 0, 1, 2, 4), AxisNone, AxisZ, -2.0f},
      {"x and y tie", box(0, 0, 0, 3, 3, 1), AxisNone, AxisX, -1.5f},
      {"x excluded", box(-2, 0, 0, 2, 1, 1), AxisX, AxisY, -0.5f},
      {"no extent", box(1, 1, 1, 1, 1, 1), AxisNone, AxisNone, 0.0f},
      {"only the excluded axis", box(0, 5, 5, 4, 5, 5), AxisX, AxisNone, 0.0f},
      {"empty box", Box3F(Point3F(1, 1, 1), Point3F(-1, -1, -1), true), AxisNone, AxisNone, 0.0f},
  };
  for (const Case& c : cases) {
    Tree tree(c.region, c.excluded);
    EXPECT_EQ(tree.splitAxis, c.axis) << c.name;
    EXPECT_EQ(tree.plane.d, c.d) << c.name;
    for (S32 k = 0; k < 3; k++)
      EXPECT_EQ(tree.plane[k], k == c.axis ? 1.0f : 0.0f) << c.name << " normal " << k;
  }
}

TEST(BVPT, StraddlersStayInPlanesGoNegativeAndCrossingVisitsPositiveFirst) {
  Tree tree(box(0, 0, 0, 8, 1, 1), AxisNone);  // splits x at 4, then 2 and 6, ...
  tree.storeObject(box(3, 0, 0, 5, 1, 1), 1);  // straddles x = 4
  tree.storeObject(box(4, 0, 0, 4, 1, 1), 2);  // in the plane x = 4: not positive, so negative
  tree.storeObject(box(6.5f, 0, 0, 7, 1, 1), 3);
  tree.storeObject(box(1, 0, 0, 3, 1, 1), 4);  // straddles x = 2 in the negative child
  tree.storeObject(box(3.5f, 0, 0, 4.5f, 1, 1), 5);  // a second straddler of the root
  ASSERT_EQ(tree.objects.size(), 2u);
  EXPECT_EQ(tree.objects[0], 1u);
  EXPECT_EQ(tree.objects[1], 5u) << "insertion order";
  ASSERT_NE(tree.negative, nullptr);
  EXPECT_EQ(tree.negative->box.max.x, 4.0f);
  // Entry 2 went down the negative side (x = 4 is the upper edge of every region there).
  U32 nodes = 0, deepest = 0;
  tree.negative->measure(&nodes, &deepest);
  EXPECT_GT(nodes, 1u);

  // A segment from x = 7 to x = 1 crosses the root's plane: root entries, then the positive
  // side's, then the negative side's.
  const std::vector<U32> seen = collect(tree, Point3F(7, 0.5f, 0.5f), Point3F(1, 0.5f, 0.5f));
  const std::vector<U32> want = {1, 5, 3, 4, 2};
  EXPECT_EQ(seen, want);
  // The same segment the other way round visits in the same order.
  EXPECT_EQ(collect(tree, Point3F(1, 0.5f, 0.5f), Point3F(7, 0.5f, 0.5f)), want);
  // A segment only on the positive side never sees the negative entries.
  EXPECT_EQ(collect(tree, Point3F(6.6f, 0.5f, 0.5f), Point3F(7.5f, 0.5f, 0.5f)),
            (std::vector<U32>{1, 5, 3}));
}

TEST(BVPT, SegmentsAreClippedToTheRegion) {
  Tree tree(box(0, 0, 0, 8, 8, 8), AxisNone);
  tree.storeObject(box(1, 1, 1, 1.5f, 1.5f, 1.5f), 7);  // low corner
  tree.storeObject(box(6.5f, 6.5f, 6.5f, 7, 7, 7), 8);   // high corner
  EXPECT_TRUE(collect(tree, Point3F(-5, 20, 4), Point3F(-5, 21, 4)).empty()) << "a miss";
  // Inside the whole way: both ends' entries are found.
  EXPECT_EQ(collect(tree, Point3F(1.2f, 1.2f, 1.2f), Point3F(6.8f, 6.8f, 6.8f)),
            (std::vector<U32>{8, 7}));
  // From far outside through the region: clipped at both faces, the same entries.
  EXPECT_EQ(collect(tree, Point3F(-10, -10, -10), Point3F(20, 20, 20)),
            (std::vector<U32>{8, 7}));
  // Ending before the region: nothing.
  EXPECT_TRUE(collect(tree, Point3F(-10, -10, -10), Point3F(-1, -1, -1)).empty());
}

TEST(BVPT, ZeroSizeAndRepeatedBoxesTerminateWithinTheDepthLimit) {
  Tree tree(box(0, 0, 0, 1, 1, 1), AxisNone);
  for (U32 i = 0; i < 100; i++)
    tree.storeObject(box(0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f), i);  // a point box
  tree.storeObject(box(0, 0, 0, 0, 0, 0), 100);  // on the region's corner
  U32 nodes = 0, deepest = 0;
  tree.measure(&nodes, &deepest);
  EXPECT_LE(deepest, U32(Tree::MaxDepth));
  EXPECT_LE(nodes, 2u * Tree::MaxDepth + 2);
  EXPECT_EQ(collect(tree, Point3F(0.25f, 0.25f, 0), Point3F(0.25f, 0.25f, 0.9f)).size(), 100u);

  // A flat region (no extent on y) cannot split on y, and a thin one stops where halving no
  // longer shrinks it.
  Tree flat(box(0, 2, 0, 1e-38f, 2, 1e-38f), AxisNone);
  flat.storeObject(box(0, 2, 0, 0, 2, 0), 1);
  nodes = deepest = 0;
  flat.measure(&nodes, &deepest);
  EXPECT_LE(deepest, U32(Tree::MaxDepth));
}

// ---- the static-mesh cache ---------------------------------------------------------------------

// A mesh of separate triangles, each its own strip of three entries whose normals agree with its
// geometric normal (a, b, c gives (a - b) x (c - b)).
struct SoupMesh {
  StrukonSimpleMesh mesh;
  std::vector<Point3F> corners;  // three per triangle

  void add(const Point3F& a, const Point3F& b, const Point3F& c) {
    StrukonSimpleMesh::primitive prim = {};
    prim.alpha = false;
    prim.start = mesh.verts.size();
    prim.count = 3;
    mesh.primitives.push_back(prim);
    Point3F n = mCross(a - b, c - b);
    for (const Point3F& p : {a, b, c}) {
      mesh.verts.push_back(p);
      mesh.norms.push_back(n);
      mesh.indices.push_back(U16(mesh.indices.size()));
      corners.push_back(p);
    }
  }
};

class StaticMeshCast : public ::testing::Test {
protected:
  void TearDown() override { qvShadowObjects::qvClearStaticMeshBVPTData(); }
};

// The brute force: every triangle seen from the front, the same double-precision test. Tests
// build without optimisation, so the triangles are sorted by their lowest x and kept as plain
// arrays, and a segment scans only those whose x range can meet its own.
struct BruteForce {
  struct Tri {
    Point3D a, b, c;
    F32 nx, ny, nz;
  };
  std::vector<Tri> tris;
  std::vector<F32> lo[3], hi[3];  // box per axis, in the order of tris
  F32 widest = 0;                 // the largest x extent of a triangle

  explicit BruteForce(const SoupMesh& soup) {
    std::vector<size_t> order;
    for (size_t i = 0; i < soup.corners.size(); i += 3)
      order.push_back(i);
    auto minX = [&](size_t i) {
      return std::min({soup.corners[i].x, soup.corners[i + 1].x, soup.corners[i + 2].x});
    };
    std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return minX(x) < minX(y); });
    for (size_t i : order) {
      const Point3F& a = soup.corners[i];
      const Point3F& b = soup.corners[i + 1];
      const Point3F& c = soup.corners[i + 2];
      const PlaneF plane(a, b, c);
      tris.push_back({Point3D(a.x, a.y, a.z), Point3D(b.x, b.y, b.z), Point3D(c.x, c.y, c.z),
                      plane.x, plane.y, plane.z});
      for (S32 k = 0; k < 3; k++) {
        lo[k].push_back(std::min({a[k], b[k], c[k]}));
        hi[k].push_back(std::max({a[k], b[k], c[k]}));
      }
      widest = std::max(widest, hi[0].back() - lo[0].back());
    }
  }
  bool occluded(const Point3F& s, const Point3F& e) const {
    const Point3D o(s.x, s.y, s.z);
    const Point3D dir(e.x - s.x, e.y - s.y, e.z - s.z);
    const F32 sLo[3] = {std::min(s.x, e.x), std::min(s.y, e.y), std::min(s.z, e.z)};
    const F32 sHi[3] = {std::max(s.x, e.x), std::max(s.y, e.y), std::max(s.z, e.z)};
    const F32* lx = lo[0].data();
    const F32* hx = hi[0].data();
    const F32* ly = lo[1].data();
    const F32* hy = hi[1].data();
    const F32* lz = lo[2].data();
    const F32* hz = hi[2].data();
    const size_t n = tris.size();
    size_t i = std::lower_bound(lo[0].begin(), lo[0].end(), sLo[0] - widest) - lo[0].begin();
    for (; i < n && lx[i] <= sHi[0]; i++) {
      if (hx[i] < sLo[0] || ly[i] > sHi[1] || hy[i] < sLo[1] || lz[i] > sHi[2] || hz[i] < sLo[2])
        continue;
      const Tri& t = tris[i];
      if (t.nx * dir.x + t.ny * dir.y + t.nz * dir.z >= 0.0)
        continue;
      if (castRayTriangle(o, dir, t.a, t.b, t.c))
        return true;
    }
    return false;
  }
};

TEST_F(StaticMeshCast, TreeAndRayTestAgreeWithBruteForceOnRandomSoupWithDegenerates) {
  std::mt19937 rng(1234);
  std::uniform_real_distribution<F32> pos(0.0f, 100.0f);
  std::uniform_real_distribution<F32> off(-3.0f, 3.0f);
  SoupMesh soup;
  for (U32 i = 0; i < 10000; i++) {
    const Point3F a(pos(rng), pos(rng), pos(rng));
    Point3F b = a + Point3F(off(rng), off(rng), off(rng));
    Point3F c = a + Point3F(off(rng), off(rng), off(rng));
    switch (i % 30) {
      case 0: b = a; break;                          // repeated point
      case 1: b = c = a; break;                      // all three equal: a point box
      case 2: c = a + (b - a) * 0.5f; break;         // collinear: zero area
    }
    soup.add(a, b, c);
  }
  soup.mesh.calculateBounds();

  std::uniform_real_distribution<F32> ext(-20.0f, 120.0f);
  std::uniform_real_distribution<F32> len(-15.0f, 15.0f);
  const BruteForce brute(soup);
  U32 hits = 0;
  for (U32 i = 0; i < 100000; i++) {
    const Point3F s(ext(rng), ext(rng), ext(rng));
    // Mostly short segments (a light-map ray among nearby geometry), every 10th a long one.
    const Point3F e = i % 10 ? s + Point3F(len(rng), len(rng), len(rng))
                             : Point3F(ext(rng), ext(rng), ext(rng));
    const bool expected = brute.occluded(s, e);
    hits += expected;
    ASSERT_EQ(qvShadowObjects::qvCastRayStaticMesh(s, e, &soup.mesh), expected)
        << "segment " << i << " (" << s.x << ", " << s.y << ", " << s.z << ") -> (" << e.x
        << ", " << e.y << ", " << e.z << ")";
  }
  EXPECT_GT(hits, 1000u) << "the segments must hit often enough to mean something";
  EXPECT_LT(hits, 90000u);

  const qvShadowObjects::qvObjectInfo* info = qvShadowObjects::qvGetStaticMeshInfo(&soup.mesh);
  EXPECT_EQ(info->tris.size(), 10000u) << "degenerate triangles are stored too";
  U32 nodes = 0, deepest = 0;
  info->tree.measure(&nodes, &deepest);
  EXPECT_LE(deepest, U32(BVPT<U32>::MaxDepth));
  EXPECT_EQ(qvShadowObjects::qvObjectInfoStorage.size(), 1u) << "one record per mesh";
}

TEST_F(StaticMeshCast, StripFlipRuleAndFrontFacesOnly) {
  // One strip quad in z = 0; its normals say +z or -z.
  for (const F32 nz : {1.0f, -1.0f}) {
    StrukonSimpleMesh mesh;
    StrukonSimpleMesh::primitive prim = {};
    prim.start = 0;
    prim.count = 4;
    mesh.primitives.push_back(prim);
    const Point3F quad[4] = {Point3F(0, 0, 0), Point3F(0, 1, 0), Point3F(1, 0, 0),
                             Point3F(1, 1, 0)};
    for (const Point3F& p : quad) {
      mesh.verts.push_back(p);
      mesh.norms.push_back(Point3F(0, 0, nz));
      mesh.indices.push_back(U16(mesh.indices.size()));
    }
    mesh.calculateBounds();
    const Point3F above(0.3f, 0.6f, 1), below(0.3f, 0.6f, -1);
    EXPECT_EQ(qvShadowObjects::qvCastRayStaticMesh(above, below, &mesh), nz > 0)
        << "from above, normals " << nz;
    EXPECT_EQ(qvShadowObjects::qvCastRayStaticMesh(below, above, &mesh), nz < 0)
        << "from below, normals " << nz;
    const qvShadowObjects::qvObjectInfo* info = qvShadowObjects::qvGetStaticMeshInfo(&mesh);
    ASSERT_EQ(info->tris.size(), 2u);
    for (const qvShadowObjects::qvStaticMeshTri& tri : info->tris)
      EXPECT_EQ(tri.plane.z, nz) << "every stored plane faces the normals' way";
    qvShadowObjects::qvClearStaticMeshBVPTData();
  }
}

TEST_F(StaticMeshCast, MostlyStraddlingAxisIsExcludedAndMeshSpaceIsUsed) {
  // Long thin triangles across x = 0 (the centre of the mesh) and spread along y and z.
  SoupMesh soup;
  for (U32 i = 0; i < 40; i++) {
    const F32 y = F32(i % 8), z = F32(i / 8);
    soup.add(Point3F(-5, y, z), Point3F(5, y + 0.5f, z), Point3F(5, y, z + 0.5f));
  }
  soup.mesh.calculateBounds();
  // The mesh placed 100 along x and scaled 2: world rays are taken into mesh space.
  soup.mesh.transform.setPosition(Point3F(100, 0, 0));
  soup.mesh.scale = Point3F(2, 2, 2);
  const qvShadowObjects::qvObjectInfo* info = qvShadowObjects::qvGetStaticMeshInfo(&soup.mesh);
  EXPECT_EQ(info->tree.excludedAxis, AxisX);
  std::vector<const BVPT<qvShadowObjects::qvStaticMeshTri*>*> stack = {&info->tree};
  U32 nodes = 0;
  while (!stack.empty()) {
    const BVPT<qvShadowObjects::qvStaticMeshTri*>* node = stack.back();
    stack.pop_back();
    nodes++;
    EXPECT_NE(node->splitAxis, AxisX) << "no node splits along the excluded axis";
    EXPECT_EQ(node->excludedAxis, AxisX) << "children inherit it";
    if (node->positive)
      stack.push_back(node->positive);
    if (node->negative)
      stack.push_back(node->negative);
  }
  EXPECT_GT(nodes, 1u);
  // Triangle 0 spans x -5..5 and y, z 0..0.5 in mesh space (x 90..110, y and z 0..1 in the
  // world); its normal (a - b) x (c - b) = (-0.25, 5, 5) leans to -x. A ray along x at world
  // (y, z) = (0.2, 0.2) meets it at mesh x = -1: from the front going +x, from behind going -x.
  EXPECT_TRUE(qvShadowObjects::qvCastRayStaticMesh(Point3F(70, 0.2f, 0.2f),
                                                   Point3F(130, 0.2f, 0.2f), &soup.mesh));
  EXPECT_FALSE(qvShadowObjects::qvCastRayStaticMesh(Point3F(130, 0.2f, 0.2f),
                                                    Point3F(70, 0.2f, 0.2f), &soup.mesh));
  EXPECT_FALSE(qvShadowObjects::qvCastRayStaticMesh(Point3F(0, 0.2f, 0.2f), Point3F(0, 0.2f, 5),
                                                    &soup.mesh))
      << "the untransformed place is empty";
  qvShadowObjects::qvClearStaticMeshBVPTData();
  EXPECT_TRUE(qvShadowObjects::qvObjectInfoStorage.empty());
  EXPECT_EQ(qvShadowObjects::qvStaticMeshBVPTMap.next, nullptr);
}

}  // namespace
