// Sorted and decal meshes on the tool's fixtures: the cluster walk's choices (the eye's side of
// each plane, the plane itself, a cluster whose two links agree, a chain that comes back), the
// draws and depth writes a sorted mesh leaves on the device, its polygon count and collision
// answers (the draws are in tsRender_test.cpp); decal records across the versions that change their layout, and their slots.
#include <gtest/gtest.h>

#include "scene/sceneContainer.h"
#include "shapeDisc.h"
#include "shapes/tsDecalMesh.h"
#include "shapes/tsShapeInstance.h"
#include "shapes/tsSortedMesh.h"

namespace stest {
namespace {

std::string sortedDesc() { return readFile(fixture("sorted")); }

TSSortedMesh* sortedOf(TSShape* shape) {
  return shape && shape->meshes.size() ? static_cast<TSSortedMesh*>(shape->meshes[0]) : nullptr;
}

std::vector<S32> walked(const TSSortedMesh& m, const Point3F& eye, bool frontOnly = false) {
  std::vector<S32> order;
  m.walk(0, eye, frontOnly, [&](const TSSortedMesh::Cluster& c) {
    order.push_back(S32(&c - m.clusterArray.address()));
  });
  return order;
}

TEST_F(Shapes, SortedWalkTakesTheEyesSideAndEndsAtAClusterAlreadyDrawn) {
  TSShape* shape = fromJson(sortedDesc());
  TSSortedMesh* m = sortedOf(shape);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->getMeshType(), U32(TSMesh::SortedMeshType));
  // Cluster 0's plane: normal (0, -1, 0), offset -0.5 (the plane y = 0.5).
  struct Case {
    Point3F eye;
    std::vector<S32> want;
    const char* what;
  };
  const Case cases[] = {
      {Point3F(0, -6, 1), {0, 1, 2}, "in front: the far pane (cluster 1) first"},
      {Point3F(0, 6, 1), {0, 3, 4}, "behind: the other order"},
      {Point3F(3, 0.5f, -2), {0, 3, 4}, "on the plane: backNext"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(walked(*m, c.eye), c.want) << c.what;
  // Clusters 1 and 3 name one next cluster for both sides: no plane test (their planes are the
  // default (0, 0, 1) at 0, which an eye below would send elsewhere).
  EXPECT_EQ(walked(*m, Point3F(0, -6, -5)), (std::vector<S32>{0, 1, 2}));

  // A chain that comes back ends at the first cluster already drawn.
  m->clusterArray[2].frontNext = m->clusterArray[2].backNext = 0;
  EXPECT_EQ(walked(*m, Point3F(0, -6, 1)), (std::vector<S32>{0, 1, 2}));
  m->clusterArray[2].frontNext = m->clusterArray[2].backNext = -1;

  // The polygon count follows the front chain from cluster 0 (four strips of 4 indices: two triangles each),
  // which is also what the detail's count holds.
  EXPECT_EQ(m->getNumPolys(), 8);
  EXPECT_EQ(shape->details[0].polyCount, 8);
  delete shape;
}

TEST_F(Shapes, SortedMeshesRefuseRaysAndHulls) {
  TSShape* shape = fromJson(sortedDesc());
  TSSortedMesh* m = sortedOf(shape);
  ASSERT_NE(m, nullptr);
  RayInfo info;
  EXPECT_FALSE(m->castRay(0, Point3F(0, -5, 0), Point3F(0, 5, 0), &info));
  EXPECT_FALSE(m->buildConvexHull());
  EXPECT_TRUE(m->hullNormals.empty());
  delete shape;
}

// ---- decals ---------------------------------------------------------------------------------------

TEST_F(Shapes, DecalRecordsAcrossTheVersionsThatChangeTheirLayout) {
  const std::string desc = readFile(fixture("decal"));
  // 19 and 20 differ in the leading 15 and middle 3 words, 19 carries the planes: every version
  // reads to the same decal.
  for (int v : {19, 20, 21, 24, 25}) {
    TSShape* shape = fromJson(desc, v);
    ASSERT_NE(shape, nullptr) << v;
    ASSERT_TRUE(shape->meshInDecal(2));
    const TSDecalMesh* d = asDecalMesh(shape->meshes[2]);
    ASSERT_NE(d, nullptr) << v;
    EXPECT_EQ(d->primitives.size(), 1u) << v;
    EXPECT_EQ(d->indices.size(), 6u) << v;
    ASSERT_EQ(d->startPrimitive.size(), 1u) << v;
    ASSERT_EQ(d->texgenS.size(), 1u) << v;
    EXPECT_EQ(d->texgenS[0].w, 0.5f) << v;
    EXPECT_EQ(d->texgenT[0].y, 0.5f) << v;
    EXPECT_EQ(d->materialIndex, 1) << v;
    // The instance's decal object finds its mesh, which lies on the object's mesh of that detail;
    // the second detail has no decal mesh.
    {
      TSShapeInstance si(shape, true, nullptr);
      EXPECT_EQ(si.mDecalObjects[0].getDecalMesh(0), d) << v;
      EXPECT_EQ(d->targetMesh, shape->meshes[0]) << v;
      EXPECT_EQ(si.mDecalObjects[0].getDecalMesh(1), nullptr) << v;
      si.render();  // the decal pass draws nothing
    }
    delete shape;
  }
}

TEST_F(Shapes, ASlotOfAnObjectAndADecalIsRefused) {
  tapOn();
  TSShape* shape = fromJson(readFile(fixture("decal")));
  ASSERT_NE(shape, nullptr);
  // The decal made to claim the object's standard mesh, written, read again: the slot would be
  // used as a decal mesh and as a mesh.
  TSMesh* decalSlot = shape->meshes[2];
  shape->meshes[2] = nullptr;
  shape->decals[0].startMeshIndex = 0;
  const std::string written = writeBytes(*shape);
  shape->decals[0].startMeshIndex = 2;
  shape->meshes[2] = decalSlot;
  printed().clear();
  TSShape* bad = readBytes(written);
  EXPECT_EQ(bad, nullptr);
  EXPECT_TRUE(printedLine("Error: bad shape file."));
  delete bad;
  delete shape;
}

}  // namespace
}  // namespace stest
