// Part instances on a seven-node tree (breaking with and without tables, per-depth tables, an
// invisible object, a fixed R250 sequence), their bounds, size tables and polygon counts; and the
// text dump of the tool's dump fixture against its golden text.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/memStream.h"
#include "graphics/dgl.h"
#include "shapeDisc.h"
#include "shapes/detailManager.h"
#include "shapes/tsPartInstance.h"
#include "shapes/tsShapeInstance.h"

namespace stest {
namespace {

// ---- the dump --------------------------------------------------------------------------------------

std::string dumpText(TSShapeInstance& si) {
  std::vector<char> buf(1 << 16);
  MemStream s(U32(buf.size()), buf.data(), false, true);
  si.dump(s);
  return std::string(buf.data(), s.getPosition());
}

// The fixture has a detail of size 32.7, two objects on the root node (one with a decal), a node
// without objects, an object with more meshes than its sub-shape has details, an unnamed
// sequence, no skins and one material of each flag sentence.
TEST_F(Shapes, DumpOfTheDumpFixtureEqualsItsGolden) {
  TSShape* shape = readBytes(readFile(discPath("shapes/dump.dts")));
  ASSERT_NE(shape, nullptr);
  {
    TSShapeInstance si(shape, false, nullptr);
    EXPECT_EQ(dumpText(si), readFile("tests/src/shapes/golden/dump.txt"));
  }
  delete shape;
}

// Skins (objects on no node) get their heading, sizes of the details by mesh index and one
// closing blank line; a shape without a material list ends after its sequences.
TEST_F(Shapes, DumpListsSkinsAndEndsWithoutMaterials) {
  TSShape* shape = fromJson(R"({"nodes": [{"name": "root", "parent": null}],
    "objects": [{"name": "body", "node": "root", "meshes": ["m", "m"]},
                {"name": "wrap", "node": null, "meshes": [null, "m"]}],
    "meshes": {"m": {"generator": "box", "size": [1, 1, 1], "material": 0}},
    "details": [{"name": "a", "subShape": 0, "objectDetail": 0, "size": 16.9},
                {"name": "b", "subShape": 0, "objectDetail": 1, "size": 4}],
    "materials": [{"name": "plain", "flags": 3}]})");
  ASSERT_NE(shape, nullptr);
  {
    TSShapeInstance si(shape, false, nullptr);
    std::string text = dumpText(si);
    const std::string skins =
        "\r\n   Skins:\r\n      Skin wrap with following details:  4\r\n\r\n\r\n   Sequences:\r\n";
    EXPECT_NE(text.find(skins), std::string::npos) << text;
    delete shape->materialList;
    shape->materialList = nullptr;
    text = dumpText(si);
    const std::string tail = "\r\n   Sequences:\r\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  }
  delete shape;
}

// ---- part instances ------------------------------------------------------------------------------

// root -> a -> {a1, a2}; root -> b -> b1; root -> c. Objects (index: node): 0 root, 1 a, 2 a1,
// 3 a2, 4 b, 5 b (a second object on b), 6 b1, 7 c; each a unit box at its own place.
const char* kTree = R"({"nodes": [
    {"name": "root", "parent": null},
    {"name": "a", "parent": "root", "translation": [2, 0, 0]},
    {"name": "a1", "parent": "a", "translation": [0, 2, 0]},
    {"name": "a2", "parent": "a", "translation": [0, -2, 0]},
    {"name": "b", "parent": "root", "translation": [-2, 0, 0]},
    {"name": "b1", "parent": "b", "translation": [0, 0, 2]},
    {"name": "c", "parent": "root", "translation": [0, 0, -3]}],
  "objects": [{"name": "oRoot", "node": "root", "meshes": ["box"]},
              {"name": "oA", "node": "a", "meshes": ["box"]},
              {"name": "oA1", "node": "a1", "meshes": ["box"]},
              {"name": "oA2", "node": "a2", "meshes": ["box"]},
              {"name": "oB", "node": "b", "meshes": ["box"]},
              {"name": "oB2", "node": "b", "meshes": ["small"]},
              {"name": "oB1", "node": "b1", "meshes": ["box"]},
              {"name": "oC", "node": "c", "meshes": ["box"]}],
  "meshes": {"box": {"generator": "box", "size": [1, 1, 1], "material": 0},
             "small": {"generator": "box", "size": [0.5, 0.5, 0.5], "material": 0}},
  "details": [{"name": "main", "subShape": 0, "size": 16}],
  "materials": [{"name": "plain", "flags": 3}]})";

// The tree as the test knows it: the objects and child nodes of each node, by index.
struct TreeNode {
  std::vector<int> objects, children;
};
const TreeNode kNodes[] = {{{0}, {1, 4, 6}}, {{1}, {2, 3}}, {{2}, {}}, {{3}, {}},
                           {{4, 5}, {5}},    {{6}, {}},     {{7}, {}}};

using Parts = std::vector<std::vector<int>>;

// The expected parts for tables over a generator seeded like the shape's: a depth-first walk
// drawing a shatter number when there is a shatter table, then a break number when it did not
// shatter and there is a break table.
Parts expectedParts(S32 seed, const F32* shatter, const F32* brk, S32 depth,
                    const std::vector<bool>& visible) {
  MRandomR250 rng(seed);
  Parts parts;
  std::function<void(int, int, const F32*, const F32*, S32)> walk =
      [&](int node, int current, const F32* ps, const F32* pb, S32 d) {
        const F32 s = ps ? *ps : 1.0f, b = pb ? *pb : 1.0f;
        if (d > 1 && ps && pb) {
          ps++;
          pb++;
          d--;
        }
        if (!ps || rng.randF() < s) {
          for (int o : kNodes[node].objects) {
            parts.push_back({});
            if (visible[size_t(o)])
              parts.back().push_back(o);
          }
          for (int c : kNodes[node].children)
            walk(c, -1, ps, pb, d);
          return;
        }
        if (!pb || rng.randF() < b)
          current = -1;
        if (current < 0) {
          parts.push_back({});
          current = int(parts.size()) - 1;
        }
        for (int o : kNodes[node].objects)
          if (visible[size_t(o)])
            parts[size_t(current)].push_back(o);
        for (int c : kNodes[node].children)
          walk(c, current, ps, pb, d);
      };
  walk(0, -1, shatter, brk, depth);
  Parts kept;
  for (const auto& p : parts)
    if (!p.empty())
      kept.push_back(p);
  return kept;
}

class PartInstances : public Shapes {
protected:
  void SetUp() override {
    Shapes::SetUp();
    shape = fromJson(kTree);
    ASSERT_NE(shape, nullptr);
    si = new TSShapeInstance(shape, false, nullptr);
  }
  void TearDown() override {
    clear();
    delete si;
    delete shape;
    Shapes::TearDown();
  }
  void clear() {
    for (TSPartInstance* p : list)
      delete p;
    list.clear();
  }
  Parts broken(F32* shatter, F32* brk, S32 depth) {
    clear();
    TSPartInstance::breakShape(si, 0, list, shatter, brk, depth);
    Parts out;
    for (TSPartInstance* p : list) {
      std::vector<int> objects;
      for (TSShapeInstance::MeshObjectInstance* mo : p->getMeshObjects())
        objects.push_back(int(mo - si->mMeshObjects.address()));
      out.push_back(objects);
    }
    return out;
  }
  TSShape* shape = nullptr;
  TSShapeInstance* si = nullptr;
  Vector<TSPartInstance*> list;
};

TEST_F(PartInstances, BreakingFollowsTheTablesDepthByDepth) {
  ASSERT_EQ(shape->nodes[5].parentIndex, 4);
  F32 zero[] = {0.0f}, zero2[] = {0.0f};
  F32 rootKeeps[] = {0.0f, 1.0f}, noBreak[] = {0.0f, 0.0f};
  F32 rootShatters[] = {1.0f, 0.0f};
  struct Case {
    F32 *shatter, *brk;
    S32 depth;
    Parts want;
    const char* what;
  };
  const Case cases[] = {
      {nullptr, nullptr, 1, {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}}, "no tables: a part an object"},
      {zero, zero2, 1, {{0, 1, 2, 3, 4, 5, 6, 7}}, "never shatter, never break: one part"},
      {rootKeeps, noBreak, 2, {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}},
       "the root reads entry 0 (kept), deeper levels entry 1 (shatter)"},
      {rootShatters, noBreak, 2, {{0}, {1, 2, 3}, {4, 5, 6}, {7}},
       "the root shatters, deeper levels keep their subtrees together"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(broken(c.shatter, c.brk, c.depth), c.want) << c.what;

  // An invisible object leaves no part (its empty part is destroyed).
  si->mMeshObjects[2].visible = 0.005f;
  EXPECT_EQ(broken(nullptr, nullptr, 1), (Parts{{0}, {1}, {3}, {4}, {5}, {6}, {7}}));
}

TEST_F(PartInstances, RandomBreaksFollowTheR250Sequence) {
  const std::vector<bool> visible(8, true);
  for (S32 seed : {1, 2525, 77}) {
    for (S32 depth : {1, 2, 3}) {
      F32 shatter[] = {0.3f, 0.2f, 0.5f}, brk[] = {0.5f, 0.6f, 0.4f};
      TSPartInstance::smRandom.setSeed(seed);
      const Parts got = broken(shatter, brk, depth);
      EXPECT_EQ(got, expectedParts(seed, shatter, brk, depth, visible))
          << "seed " << seed << " depth " << depth;
    }
  }
  // Only a break table: no shatter numbers are drawn.
  F32 brk[] = {0.5f};
  TSPartInstance::smRandom.setSeed(9);
  EXPECT_EQ(broken(brk, nullptr, 1), expectedParts(9, brk, nullptr, 1, visible));
  TSPartInstance::smRandom.setSeed(9);
  F32 never[] = {0.0f};
  EXPECT_EQ(broken(never, brk, 1), expectedParts(9, never, brk, 1, visible));
}

TEST_F(PartInstances, BoundsSizesAndPolygonCounts) {
  F32 zero[] = {0.0f}, zero2[] = {0.0f};
  broken(zero, zero2, 1);
  ASSERT_EQ(list.size(), 1u);
  TSPartInstance& whole = *list[0];
  EXPECT_EQ(whole.getPolyCount(0), shape->details[0].polyCount);
  EXPECT_GT(whole.getPolyCount(0), 0);
  EXPECT_EQ(whole.getPolyCount(1), 0);
  EXPECT_EQ(whole.getPolyCount(-1), 0);
  EXPECT_EQ(whole.getNumDetails(), 1);
  // Every box: the part's bounds run from c's box (z = -3.5) to a1's (y = 2.5) and b1's (z 2.5).
  EXPECT_FLOAT_EQ(whole.getBounds().min.z, -3.5f);
  EXPECT_FLOAT_EQ(whole.getBounds().max.y, 2.5f);
  EXPECT_FLOAT_EQ(whole.getBounds().max.z, 2.5f);
  EXPECT_FLOAT_EQ(whole.getBounds().min.x, -2.5f);

  TSPartInstance one(si, 7);
  one.updateBounds();
  EXPECT_FLOAT_EQ(one.getBounds().min.z, -3.5f);
  EXPECT_FLOAT_EQ(one.getBounds().max.z, -2.5f);
  EXPECT_NEAR(one.getRadius(), 0.8660254f, 1e-5f);
  EXPECT_EQ(one.getSourceShapeInstance(), si);

  // The size table {40, 20, 5}: 30 selects detail 1, 3 none.
  F32 sizes[] = {40.0f, 20.0f, 5.0f};
  one.setDetailData(sizes, 3);
  EXPECT_EQ(one.selectCurrentDetail(30.0f), 1);
  EXPECT_EQ(one.selectCurrentDetail(3.0f), -1);
  EXPECT_EQ(one.selectCurrentDetail(41.0f), 0);
  EXPECT_EQ(one.getDetailSize(1), 20.0f);
  EXPECT_EQ(one.getDetailSize(3), 0.0f);
  EXPECT_EQ(one.getDetailSize(-1), 0.0f);
  EXPECT_EQ(one.getNumDetails(), 3);
  EXPECT_EQ(one.getPolyCount(2), 0);  // the box has no mesh at object details 1 and 2
  // Without a table the shape's selection decides, and its detail is copied.
  one.setDetailData(nullptr, 0);
  EXPECT_EQ(one.selectCurrentDetail(30.0f), si->getCurrentDetail());
  EXPECT_EQ(one.getDetailSize(0), 16.0f);
  EXPECT_EQ(one.getDetailSize(1), 0.0f);
}

// The detail manager prepares parts: it
// selects the part's detail for the distance, keeps its record in the part and counts its
// polygons.
TEST_F(PartInstances, TheDetailBudgetPreparesParts) {
  // 640 pixels over a frustum 2 wide at distance 1: a radius r at distance d is 320 r / d pixels.
  dglSetViewport(RectI(0, 0, 640, 480));
  dglSetFrustum(-1, 1, -0.75, 0.75, 1, 100);
  TSShapeInstance::init();
  DetailManager::init();
  {
    TSPartInstance part(si, 7);
    part.updateBounds();
    F32 sizes[] = {40.0f, 20.0f, 5.0f};
    part.setDetailData(sizes, 3);
    DetailManager::beginPrepRender();
    DetailManager::selectPotentialDetails(&part, 10.0f, 1.0f);
    DetailManager::endPrepRender();
    ASSERT_NE(part.mDetailBudgetRecord, nullptr);
    EXPECT_EQ(part.mDetailBudgetRecord->partInstance, &part);
    EXPECT_EQ(part.mDetailBudgetRecord->detail, 0) << "close by: the largest size";
    EXPECT_EQ(DetailManager::get()->getPolyCount(), part.getPolyCount(0));
    EXPECT_TRUE(DetailManager::selectCurrentDetail(&part));
    EXPECT_EQ(part.getCurrentObjectDetail(), 0);
    // Far away nothing of the table is reached: no record is kept.
    TSPartInstance far(si, 6);
    far.updateBounds();
    far.setDetailData(sizes, 3);
    DetailManager::beginPrepRender();
    DetailManager::selectPotentialDetails(&far, 1e6f, 1.0f);
    DetailManager::endPrepRender();
    EXPECT_EQ(far.getCurrentObjectDetail(), -1);
    EXPECT_EQ(far.mDetailBudgetRecord, nullptr);
  }
  DetailManager::shutdown();
  TSShapeInstance::destroy();
}

}  // namespace
}  // namespace stest
