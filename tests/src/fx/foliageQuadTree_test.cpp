// The foliage quad tree and its culling: depths, quarters, nodes only where billboards are,
// straddling billboards in both leaves, and on 1,000 random views a visible set that holds every
// billboard a brute-force frustum test of its own box keeps, from leaves none of which lies
// wholly behind a plane.
#include <math.h>

#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "fx/fxFoliageQuadTree.h"
#include "math/mRandom.h"

namespace {

// Owns what a build makes.
struct Tree {
  std::vector<fxFoliageItem> storage;
  Vector<fxFoliageItem*> items;
  Vector<fxFoliageQuadrantNode*> nodes;
  fxFoliageTree::Build build;
  Tree() { build.nodes = &nodes; }
  ~Tree() {
    for (fxFoliageQuadrantNode* n : nodes)
      delete n;
  }
  void add(const Point3F& base, F32 w, F32 h) {
    fxFoliageItem item;
    item.transform.setPosition(base);
    item.width = w;
    item.height = h;
    item.setBox(0.0f, 0.0f);
    storage.push_back(item);
  }
  void make(const Box3F& box, U32 depth) {
    for (fxFoliageItem& item : storage)
      items.push_back(&item);
    fxFoliageTree::buildTree(build, box, depth, items);
  }
};

TEST(FoliageQuadTree, DepthsAndPotentialNodes) {
  const struct {
    U32 radius, resolution, depth, potential;
  } rows[] = {{128, 8, 5, 1365}, {128, 128, 1, 5}, {128, 64, 2, 21}, {100, 8, 5, 1365},
              {16, 8, 2, 21}, {4096, 8, 10, 1398101}};
  for (const auto& r : rows) {
    EXPECT_EQ(fxFoliageTree::depthFor(r.radius, r.resolution), r.depth)
        << "R " << r.radius << ", resolution " << r.resolution;
    EXPECT_EQ(fxFoliageTree::potentialNodes(r.depth), r.potential) << "depth " << r.depth;
  }
}

TEST(FoliageQuadTree, QuartersSplitXAndYAndKeepZ) {
  const Box3F box(0, 0, -1, 8, 4, 3);
  const Box3F expect[5] = {Box3F(0, 2, -1, 4, 4, 3), Box3F(4, 2, -1, 8, 4, 3),
                           Box3F(0, 0, -1, 4, 2, 3), Box3F(4, 0, -1, 8, 2, 3), box};
  for (U32 q = 0; q < 5; q++) {
    const Box3F got = fxFoliageTree::FetchQuadrant(box, q);
    EXPECT_TRUE(got.min == expect[q].min && got.max == expect[q].max) << "quadrant " << q;
  }
}

TEST(FoliageQuadTree, NodesOnlyWhereBillboardsAreAndStraddlersInBothLeaves) {
  Tree tree;
  // One billboard in the lower-left corner, one across the x = 0 boundary near the top.
  tree.add(Point3F(-7, -7, 0), 0.5f, 1.0f);
  tree.add(Point3F(0, 7, 0), 1.0f, 1.0f);
  tree.make(Box3F(-8, -8, 0, 8, 8, 2), 2);
  EXPECT_EQ(tree.nodes[0]->level, 2u);
  EXPECT_LT(tree.build.usedNodes, fxFoliageTree::potentialNodes(2));
  // The root; quadrant 2 with one leaf; quadrants 0 and 1 with one leaf each for the straddler.
  EXPECT_EQ(tree.build.usedNodes, 1u + 3 + 3);
  EXPECT_EQ(tree.nodes[0]->children[3], nullptr);
  EXPECT_EQ(tree.build.leafEntries, 3u);
  U32 straddlerLeaves = 0;
  for (const fxFoliageQuadrantNode* n : tree.nodes)
    if (n->level == 0)
      for (const fxFoliageItem* item : n->renderList)
        straddlerLeaves += item == tree.items[1];
  EXPECT_EQ(straddlerLeaves, 2u);

  // No billboards: only the root.
  Tree empty;
  empty.make(Box3F(-8, -8, 0, 8, 8, 2), 3);
  EXPECT_EQ(empty.build.usedNodes, 1u);
  EXPECT_EQ(empty.nodes.size(), 1u);
}

// Whether the box lies wholly behind one of the planes or outside the frustum's bounds.
bool bruteCulled(const fxFoliageRenderList& list, const Point3F& min, const Point3F& max) {
  if (min.x > list.frustumBox.max.x || min.y > list.frustumBox.max.y ||
      min.z > list.frustumBox.max.z || max.x < list.frustumBox.min.x ||
      max.y < list.frustumBox.min.y || max.z < list.frustumBox.min.z)
    return true;
  for (const PlaneF& plane : list.planes) {
    bool allBehind = true;
    for (U32 i = 0; i < 8 && allBehind; i++) {
      const Point3F c((i & 4) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 1) ? max.z : min.z);
      allBehind = mDot(plane, c) + plane.d < 0.0f;
    }
    if (allBehind)
      return true;
  }
  return false;
}

TEST(FoliageQuadTree, RandomViewsKeepEveryBillboardABruteForceTestSees) {
  MRandomLCG rng(4242);
  Tree tree;
  for (U32 i = 0; i < 2000; i++)
    tree.add(Point3F(rng.randF(-60, 60), rng.randF(-60, 60), rng.randF(-2, 2)),
             rng.randF(0.5f, 3), rng.randF(0.5f, 4));
  const Box3F world(-62, -62, -3, 62, 62, 7);
  tree.make(world, fxFoliageTree::depthFor(60, 8));
  const MatrixF identity(true);
  U32 culledSome = 0;
  for (U32 view = 0; view < 1000; view++) {
    const Point3F camera(rng.randF(-80, 80), rng.randF(-80, 80), rng.randF(-5, 20));
    MatrixF cameraToWorld(Point3F(rng.randF(-0.6f, 0.6f), 0.0f, rng.randF(0.0f, 6.2831f)));
    cameraToWorld.setPosition(camera);
    fxFoliageRenderList list;
    list.setupClipPlanes(camera, cameraToWorld, -1, 1, -0.75f, 0.75f, 1, rng.randF(10, 150));
    list.CompileVisibleSet(tree.nodes[0], identity, false);
    const std::set<const fxFoliageItem*> seen(list.visibleSet.begin(), list.visibleSet.end());
    U32 missing = 0;
    for (const fxFoliageItem* item : tree.items)
      missing += !bruteCulled(list, item->minCorner, item->maxCorner) && !seen.count(item);
    EXPECT_EQ(missing, 0u) << "view " << view;
    culledSome += seen.size() < tree.items.size();
    // Every leaf the walk took is seen by the brute test of its box.
    for (const fxFoliageQuadrantNode* n : tree.nodes) {
      if (n->level == 0 && list.IsQuadrantVisible(n->box, identity)) {
        EXPECT_FALSE(bruteCulled(list, n->box.min, n->box.max)) << "view " << view;
      }
    }
  }
  EXPECT_GT(culledSome, 900u) << "the tree culls";
}

TEST(FoliageQuadTree, ChildrenOfACulledNodeAreNotVisited) {
  Tree tree;
  for (S32 x = -7; x <= 7; x += 2)
    for (S32 y = -7; y <= 7; y += 2)
      tree.add(Point3F(F32(x), F32(y), 0), 0.5f, 1.0f);
  tree.make(Box3F(-8, -8, 0, 8, 8, 2), 2);
  // A camera just in front of the centre, looking along an axis: the half behind it is culled
  // at the first level, with everything below it.
  fxFoliageRenderList list;
  MatrixF cameraToWorld(Point3F(0, 0, -1.5707964f));
  Point3F forward(0, 1, 0);
  cameraToWorld.mulV(forward);
  const Point3F camera = Point3F(0, 0, 1) + forward;
  cameraToWorld.setPosition(camera);
  list.setupClipPlanes(camera, cameraToWorld, -1, 1, -0.75f, 0.75f, 1, 100);
  // With debug on every visited node is outlined (the program's device is up) and counted.
  list.CompileVisibleSet(tree.nodes[0], MatrixF(true), true);
  for (const fxFoliageItem* item : list.visibleSet)
    EXPECT_GT(getMax(mDot(item->maxCorner - camera, forward),
                     mDot(item->minCorner - camera, forward)),
              0.0f)
        << "wholly behind the camera";
  EXPECT_GT(list.debugCulled, 0u);
  EXPECT_GT(list.debugVisible, 0u);
  EXPECT_LT(list.debugVisible + list.debugCulled, tree.build.usedNodes)
      << "children of culled nodes are not visited";
}

}  // namespace
