// Convex-hull accelerators on the tool's shapes: the cube's vertex features, welding by exact
// equality, near-coplanar faces, the byte limits of the feature strings (refused with one
// message), the slots' lifetime, and the shape's request to build every mesh's hull.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "collideFixtures.h"
#include "sdk/dvd/dvd.h"

namespace stest {
namespace {

// The parts of one feature string.
struct Feature {
  std::vector<U8> verts;
  std::vector<std::pair<U8, U8>> edges;
  std::vector<std::array<U8, 4>> faces;  // face index, three positions
  size_t bytes = 0;
};

Feature parse(const U8* s) {
  Feature f;
  size_t at = 0;
  const U8 V = s[at++];
  for (U8 i = 0; i < V; i++)
    f.verts.push_back(s[at++]);
  const U8 E = s[at++];
  for (U8 i = 0; i < E; i++) {
    f.edges.push_back({s[at], s[at + 1]});
    at += 2;
  }
  const U8 F = s[at++];
  for (U8 i = 0; i < F; i++) {
    f.faces.push_back({s[at], s[at + 1], s[at + 2], s[at + 3]});
    at += 4;
  }
  f.bytes = at;
  return f;
}

TEST_F(Shapes, CubeAcceleratorHoldsThreeSidesPerVertex) {
  Shaped s(readBytes(readFile(ShapeDisc::disc->path("shapes/collide.dts"))));
  ASSERT_TRUE(s.shape);
  TSShape::ConvexHullAccelerator* acc = s.shape->getAccelerator(0);  // the tool's 24-vertex box
  ASSERT_TRUE(acc);
  EXPECT_EQ(s.shape->getAccelerator(0), acc) << "built once";
  ASSERT_EQ(acc->vertexCount, 8);
  for (S32 i = 0; i < 8; i++) {
    const Point3F& p = acc->vertices[i];
    EXPECT_TRUE(fabsf(p.x) == 1 && fabsf(p.y) == 1 && fabsf(p.z) == 1) << g3(p);
    for (S32 j = 0; j < i; j++)
      EXPECT_FALSE(acc->vertices[j] == p) << "welded: " << g3(p);
  }
  for (S32 f = 0; f < 12; f++)
    EXPECT_NEAR(acc->faceNormals[f].len(), 1.0f, 1e-6f);
  for (S32 u = 0; u < 8; u++) {
    const Feature f = parse(acc->featureStrings[u]);
    EXPECT_EQ(f.verts.size(), 7u) << "vertex " << u;
    EXPECT_EQ(f.edges.size(), 12u) << "vertex " << u;
    EXPECT_EQ(f.faces.size(), 6u) << "vertex " << u;
    EXPECT_EQ(f.bytes, 7u + 2 * 12 + 4 * 6 + 3);
    EXPECT_EQ(std::count(f.verts.begin(), f.verts.end(), U8(u)), 1) << "its own vertex";
    // The faces lie on the three sides through the vertex; positions address the vertex part.
    for (const auto& face : f.faces) {
      ASSERT_LT(face[0], 12);
      const Point3F& n = acc->faceNormals[face[0]];
      EXPECT_NEAR(fabsf(mDot(n, acc->vertices[u])), 1.0f, 1e-6f) << "vertex " << u;
      for (int k = 1; k < 4; k++)
        ASSERT_LT(face[k], f.verts.size());
    }
    for (const auto& e : f.edges) {
      ASSERT_LT(e.first, f.verts.size());
      ASSERT_LT(e.second, f.verts.size());
      EXPECT_LT(f.verts[e.first], f.verts[e.second]) << "the smaller hull index first";
    }
  }
  EXPECT_EQ(s.shape->getAccelerator(-1), nullptr);

  // init drops them; the next request builds a new one.
  s.shape->init();
  EXPECT_EQ(s.shape->hullAccelerators[0], nullptr);
  ASSERT_TRUE(s.shape->getAccelerator(0));
  EXPECT_EQ(s.shape->getAccelerator(0)->vertexCount, 8);
}

TEST_F(Shapes, WeldingJoinsExactlyEqualPointsOnly) {
  struct Case {
    double corner;  // x of mesh b's corner; mesh a's is 1
    S32 vertices;
    const char* what;
  } cases[] = {{1.0, 5, "the shared corner is one vertex"},
               {1.0000001, 6, "a corner one bit away stays two"}};
  for (const Case& c : cases) {
    MeshDesc a, b;
    // Mesh a has a fourth vertex no face uses: it is not in the accelerator.
    a.vertices = {{1, 1, 1}, {2, 1, 1}, {1, 2, 1}, {9, 9, 9}};
    a.prims.push_back({"triangles", 0, {0, 2, 1}});
    b.vertices = {{c.corner, 1, 1}, {0, 1, 1}, {1, 0, 1}};
    b.prims.push_back({"triangles", 0, {0, 2, 1}});
    Shaped s(fromJson(shapeJson({{"root", ""}},
                                {{"Col-a", "root", {"a"}}, {"Col-b", "root", {"b"}}},
                                {{"a", a}, {"b", b}})));
    ASSERT_TRUE(s.shape) << c.what;
    TSShape::ConvexHullAccelerator* acc = s.shape->getAccelerator(0);
    ASSERT_TRUE(acc) << c.what;
    EXPECT_EQ(acc->vertexCount, c.vertices) << c.what;
    for (S32 i = 0; i < acc->vertexCount; i++)
      EXPECT_FALSE(acc->vertices[i] == Point3F(9, 9, 9)) << c.what;
    // Both faces are coplanar: every vertex's feature holds both.
    for (S32 u = 0; u < acc->vertexCount; u++)
      EXPECT_EQ(parse(acc->featureStrings[u]).faces.size(), 2u) << c.what;
  }
}

TEST_F(Shapes, NearlyCoplanarFacesJoinEachOthersFeatures) {
  // A flat triangle and, apart from it, triangles tilted by 2 and by -3 degrees: only the first
  // (dot 0.99939 > 0.999) joins the flat one's vertices' features; the second is 3 degrees from
  // the flat one and 5 from the first.
  auto tilted = [](double deg, double x0) {
    const double r = deg * M_PI / 180;
    return std::vector<V3>{{x0, 0, 0}, {x0, 1, 0}, {x0 + cos(r), 0, sin(r)}};
  };
  MeshDesc m;
  m.vertices = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
  for (const V3& v : tilted(2, 5))
    m.vertices.push_back(v);
  for (const V3& v : tilted(-3, 10))
    m.vertices.push_back(v);
  m.prims.push_back({"triangles", 0, {0, 1, 2, 3, 4, 5, 6, 7, 8}});
  Shaped s(fromJson(singleMeshJson(m)));
  ASSERT_TRUE(s.shape);
  TSShape::ConvexHullAccelerator* acc = s.shape->getAccelerator(0);
  ASSERT_TRUE(acc);
  ASSERT_EQ(acc->vertexCount, 9);
  const Feature flat = parse(acc->featureStrings[0]);
  ASSERT_EQ(flat.faces.size(), 2u);
  EXPECT_EQ(flat.faces[0][0], 0);
  EXPECT_EQ(flat.faces[1][0], 1);
  EXPECT_EQ(flat.verts.size(), 6u);
  EXPECT_EQ(flat.edges.size(), 6u);
}

TEST_F(Shapes, DetailsBeyondTheFeatureBytesGetNoAcceleratorAndOneMessage) {
  MeshDesc manyFaces;  // 288 triangles of a grid
  const int n = 12;
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++)
      manyFaces.vertices.push_back({double(i), double(j), 0});
  MeshDesc::Prim grid{"triangles", 0, {}};
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const int a = j * (n + 1) + i;
      grid.indices.insert(grid.indices.end(), {a, a + n + 1, a + n + 2, a, a + n + 2, a + 1});
    }
  manyFaces.prims.push_back(grid);
  MeshDesc manyVerts;  // 90 separate triangles: 270 vertices
  MeshDesc::Prim loose{"triangles", 0, {}};
  for (int t = 0; t < 90; t++) {
    const int b = int(manyVerts.vertices.size());
    manyVerts.vertices.insert(manyVerts.vertices.end(),
                              {{double(t), 0, 0}, {double(t), 1, 0}, {t + 0.5, 0, 1}});
    loose.indices.insert(loose.indices.end(), {b, b + 1, b + 2});
  }
  manyVerts.prims.push_back(loose);
  MeshDesc bigFeature;  // 256 copies of one triangle: every vertex's feature has 256 faces
  bigFeature.vertices = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
  MeshDesc::Prim copies{"triangles", 0, {}};
  for (int t = 0; t < 256; t++)
    copies.indices.insert(copies.indices.end(), {0, 1, 2});
  bigFeature.prims.push_back(copies);
  const struct {
    const MeshDesc* mesh;
    const char* file;
    const char* why;
  } cases[] = {{&manyFaces, "faces", "more than 256 faces"},
               {&manyVerts, "verts", "more than 256 hull vertices"},
               {&bigFeature, "feature",
                "a vertex feature of more than 255 vertices, edges or faces"}};
  for (const auto& c : cases) {
    const std::string bytes = bytesOf(singleMeshJson(*c.mesh));
    ASSERT_FALSE(bytes.empty()) << c.file;
    ShapeDisc::disc->write(std::string("shapes/big_") + c.file + ".dts", bytes);
  }
  // The new files on the disc, and a resource manager that sees them.
  hostDvdRescan();
  TearDown();
  SetUp();
  for (const auto& c : cases) {
    const std::string path = std::string("shapes/big_") + c.file + ".dts";
    Resource<TSShape> shape = ResourceManager->load(path.c_str());
    ASSERT_TRUE(bool(shape)) << c.file;
    tapOn();
    EXPECT_EQ(shape->getAccelerator(0), nullptr) << c.file;
    EXPECT_EQ(shape->getAccelerator(0), nullptr) << c.file;
    tapOff();
    ASSERT_EQ(printed().size(), 1u) << c.file << ": one message for both requests";
    EXPECT_EQ(printed()[0], std::string("TSShape::computeAccelerator: shapes/big_") + c.file +
                                ".dts detail 0: " + c.why + ", no convex hull accelerator");
  }
}

TEST_F(Shapes, BuildConvexHullBuildsEveryMeshOfTheDetail) {
  Shaped s(fromJson(shapeJson({{"root", ""}},
                              {{"Col-a", "root", {"a"}}, {"Col-b", "root", {"b"}}},
                              {{"a", globe(6, 4, 1.0)}, {"b", globe(6, 4, 1.0, {3, 0, 0})}})));
  ASSERT_TRUE(s.shape);
  EXPECT_TRUE(s.shape->buildConvexHull(0));
  for (S32 o = 0; o < 2; o++) {
    EXPECT_EQ(s.mesh(o)->hullPlanesPerFrame, 2 * 6 + 6 * 2) << o;
    EXPECT_EQ(s.mesh(o)->hullMaterials.size(), 24u) << o;
  }
  EXPECT_FALSE(s.shape->buildConvexHull(1));
}

}  // namespace
}  // namespace stest
