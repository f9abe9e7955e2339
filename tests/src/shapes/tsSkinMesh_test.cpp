// Skinned meshes on the tool's files: every update equals a naive linear blend (sum of w M p and
// w R n per vertex, with the weights kept and spread as the file's entries say) through both
// kernels and the per-vertex paths; the runs init builds from the weights; the halves of the
// instance's buffer; the direct update against the console's streamed flow, bit for bit, and the
// latter's locked-cache traffic; poly lists of the skinned pose; no
// ray casts or hulls.
#include <gtest/gtest.h>

#include <string.h>

#include <cmath>
#include <map>
#include <sstream>

#include "collision/concretePolyList.h"
#include "scene/sceneContainer.h"
#include "sdk/os/os.h"
#include "shapeDisc.h"
#include "shapes/tsShapeInstance.h"
#include "shapes/tsSkinMesh.h"

namespace stest {
namespace {

// A skinned strip of `count` vertices along x on nodes root, a (parent root) and b (parent a),
// the entries given as [vertex, bone, weight] text; bones 0..2 are root, a, b.
std::string skinDesc(int count, const std::string& weights) {
  std::ostringstream v, n, uv, idx;
  for (int i = 0; i < count; i++) {
    v << (i ? ", " : "") << "[" << i * 0.25 << ", 0, " << (i % 2) << "]";
    n << (i ? ", " : "") << "[0, -1, 0]";
    uv << (i ? ", " : "") << "[" << i * 0.1 << ", 0]";
  }
  for (int i = 0; i + 2 < count; i++)
    idx << (i ? ", " : "") << i << ", " << i + 1 << ", " << i + 2;
  return R"({"nodes": [{"name": "root", "parent": null},
    {"name": "a", "parent": "root", "translation": [0, 0, 1]},
    {"name": "b", "parent": "a", "translation": [1, 0, 0]}],
    "objects": [{"name": "o", "node": null, "meshes": ["m"]}],
    "details": [{"name": "d", "size": 8}],
    "meshes": {"m": {"kind": "skin", "vertices": [)" +
         v.str() + R"(], "normals": [)" + n.str() + R"(], "uvs": [)" + uv.str() +
         R"(], "primitives": [{"type": "triangles", "material": 0, "indices": [)" + idx.str() +
         R"(]}], "bones": [{"node": "root"},
        {"node": "a", "transform": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -1, 0, 0, 0, 1]},
        {"node": "b", "transform": [1, 0, 0, -1, 0, 1, 0, 0, 0, 0, 1, -1, 0, 0, 0, 1]}],
      "weights": [)" +
         weights + R"(]}},
    "materials": [{"name": "m", "flags": 3}]})";
}

TSSkinMesh* skinOf(TSShape* shape) {
  return shape ? static_cast<TSSkinMesh*>(shape->meshes[0]) : nullptr;
}

// Three node transforms that move every bone differently (rotation, scale, translation).
std::vector<MatrixF> posedNodes() {
  std::vector<MatrixF> nodes(3, MatrixF(true));
  nodes[1] = MatrixF(Point3F(0.3f, -0.2f, 0.9f));
  nodes[1].setPosition(Point3F(0.5f, 0.25f, 1.0f));
  nodes[2] = MatrixF(Point3F(-0.7f, 0.4f, 0.1f));
  nodes[2].scale(Point3F(1.5f, 0.5f, 2.0f));
  nodes[2].setPosition(Point3F(1.2f, -0.3f, 0.8f));
  return nodes;
}

// The naive blend over the mesh's own arrays (after init: vertices, entries and bones as
// stored), weights kept (above 0.01, six at most, in entry order) and the rest spread.
void expectReference(const TSSkinMesh& m, const std::vector<MatrixF>& nodes, const char* what) {
  const U32 n = m.initialVertCount;
  std::vector<std::vector<std::pair<S32, F32>>> kept(n);
  std::vector<F32> dropped(n, 0.0f);
  for (U32 k = 0; k < m.vertexIndex.size(); k++) {
    auto& v = kept[U32(m.vertexIndex[k])];
    if (m.weight[k] > 0.01f && v.size() < 6)
      v.push_back({m.boneIndex[k], m.weight[k]});
    else
      dropped[U32(m.vertexIndex[k])] += m.weight[k];
  }
  ASSERT_EQ(m.vertexArray.size(), n) << what;
  for (U32 i = 0; i < n; i++) {
    Point3F p(0, 0, 0), q(0, 0, 0);
    for (auto [bone, w] : kept[i]) {
      w += dropped[i] / F32(kept[i].size());
      MatrixF bm;
      bm.mul(nodes[U32(m.nodeIndex[U32(bone)])], m.initialTransforms[U32(bone)]);
      Point3F bp, bq;
      bm.mulP(m.initialVerts[i].point, &bp);
      bm.mulV(m.initialVerts[i].normal, &bq);
      p += bp * w;
      q += bq * w;
    }
    const TSVert& got = m.vertexArray[i];
    for (int c = 0; c < 3; c++) {
      EXPECT_NEAR(got.vertPoint[c], p[c], 1e-5f) << what << " vertex " << i;
      EXPECT_NEAR(got.vertNormal[c], q[c], 1e-5f) << what << " normal " << i;
    }
  }
}

// The skin fixture with an ordinary object before the ribbon (below version 23 a shape needs one
// for its skins to become objects).
std::string ribbonBesideAStand() {
  std::string desc = readFile(fixture("skin"));
  const std::string objects = R"("objects": [)";
  desc.replace(desc.find(objects), objects.size(),
               objects + R"({"name": "stand", "node": "root", "meshes": ["standBox"]}, )");
  const std::string meshes = R"("meshes": {)";
  desc.replace(desc.find(meshes), meshes.size(),
               meshes + R"("standBox": {"generator": "box", "size": [0.4, 0.4, 0.4]}, )");
  return desc;
}

class SkinMeshes : public Shapes {
protected:
  void TearDown() override {
    TSShapeInstance::ObjectInstance::smTransforms = nullptr;
    Shapes::TearDown();
  }
};

TEST_F(SkinMeshes, UpdatesEqualTheNaiveBlendAndAlternateTheHalves) {
  Resource<TSShape> shape = ResourceManager->load("shapes/skin.dts");
  ASSERT_TRUE(bool(shape));
  TSSkinMesh* m = skinOf(shape);
  ASSERT_EQ(m->getMeshType(), U32(TSMesh::SkinMeshType));
  TSShapeInstance si(shape, true, nullptr);
  TSMeshInstance& mi = si.mMeshObjects[0].meshList[0];
  const std::vector<MatrixF> nodes = posedNodes();
  TSShapeInstance::ObjectInstance::smTransforms = nodes.data();

  // The fixture: two one-bone vertices, a two-bone run of two, 0.6 / 0.395 / 0.005 kept as
  // two bones, and a three-bone vertex (the per-vertex paths and the extra weights).
  m->updateSkin(mi);
  const TSVert* first = m->vertexArray.address();
  expectReference(*m, nodes, "fixture");
  const U64 before = LCGetTransferCount();
  m->updateSkinStreamed(mi);
  expectReference(*m, nodes, "fixture, streamed");
#if !KALVO_RELEASE
  EXPECT_EQ(LCGetTransferCount() - before, 6u + 5u)
      << "the streamed update: every vertex loaded, the one- and two-bone ones stored";
#endif
  m->updateSkin(mi);
  EXPECT_EQ(m->vertexArray.address(), first);
  m->updateSkin(mi);
  EXPECT_NE(m->vertexArray.address(), first) << "the second update writes the other half";
  m->updateSkin(mi);
  EXPECT_EQ(m->vertexArray.address(), first) << "and the third the first again";
  EXPECT_EQ(mi.skinVertexCount, 6u);

  // No rays and no hulls; poly lists get the skinned pose.
  RayInfo info;
  EXPECT_FALSE(m->castRay(0, Point3F(0, -5, 1), Point3F(0, 5, 1), &info));
  EXPECT_FALSE(m->buildConvexHull());
  ConcretePolyList list;
  U32 key = 0;
  m->buildPolyList(&mi, 0, &list, key);
  ASSERT_EQ(list.mPolyList.size(), 4u);
  for (U32 i = 0; i < list.mIndexList.size(); i++) {
    const Point3F& p = list.mVertexList[list.mIndexList[i]];
    bool found = false;
    for (U32 v = 0; v < m->vertexArray.size() && !found; v++)
      found = (p - m->vertexArray[v].vertPoint).len() < 1e-6f;
    EXPECT_TRUE(found) << "poly-list point " << i << " is a skinned vertex";
  }
  // The bounds are the bind pose's.
  Box3F box;
  m->computeBounds(MatrixF(true), box, 0);
  EXPECT_EQ(box.max.z, 2.0f);
}

TEST_F(SkinMeshes, InitKeepsSixWeightsSpreadsTheRestAndBuildsRuns) {
  struct Case {
    const char* what;
    int vertices;
    std::string weights;
    std::vector<U32> runs;         // vertex counts
    std::vector<F32> firstWeights; // weight0 of the first vertices after init
  };
  std::ostringstream oneBone;
  for (int i = 0; i < 300; i++)
    oneBone << (i ? ", " : "") << "[" << i << ", 1, 1]";
  // Seven weights above 0.01 on vertex 0 (bones 0, 1, 2 repeated): the seventh (0.04) joins the
  // dropped weight, spread over the six kept.
  const std::string seven =
      "[0, 0, 0.3], [0, 1, 0.2], [0, 2, 0.1], [0, 0, 0.1], [0, 1, 0.1], [0, 2, 0.16], "
      "[0, 2, 0.04], [1, 0, 1], [2, 0, 1]";
  const Case cases[] = {
      {"300 one-bone vertices", 300, oneBone.str(), {127, 127, 46}, {1.0f}},
      {"a run of 2 and a run of 3", 5,
       "[0, 0, 1], [1, 0, 1], [2, 2, 1], [3, 2, 1], [4, 2, 1]", {2, 3}, {1.0f, 1.0f}},
      {"two-bone runs of 2 and 3", 5,
       "[0, 0, 0.5], [0, 1, 0.5], [1, 0, 0.25], [1, 1, 0.75], [2, 1, 0.5], [2, 2, 0.5], "
       "[3, 1, 0.5], [3, 2, 0.5], [4, 1, 0.1], [4, 2, 0.9]",
       {2, 3}, {0.5f, 0.25f}},
      {"seven weights", 3, seven, {2, 1}, {1.0f, 1.0f}},
  };
  const std::vector<MatrixF> nodes = posedNodes();
  for (const Case& c : cases) {
    TSShape* shape = fromJson(skinDesc(c.vertices, c.weights));
    ASSERT_NE(shape, nullptr) << c.what;
    TSSkinMesh* m = skinOf(shape);
    std::vector<U32> runs;
    for (const TSSkinMesh::BoneEntry& b : m->batches)
      runs.push_back(b.vertexCount);
    EXPECT_EQ(runs, c.runs) << c.what;
    for (size_t i = 0; i < c.firstWeights.size(); i++)
      EXPECT_FLOAT_EQ(m->initialVerts[i].weight0, c.firstWeights[i]) << c.what << " " << i;
    TSShapeInstance* si = new TSShapeInstance(shape, true, nullptr);
    TSShapeInstance::ObjectInstance::smTransforms = nodes.data();
    TSMeshInstance& mi = si->mMeshObjects[0].meshList[0];
    m->updateSkin(mi);
    expectReference(*m, nodes, c.what);
    // The console's streamed flow gives the same bits (into the other half).
    const std::vector<TSVert> direct(m->vertexArray.begin(), m->vertexArray.end());
    m->updateSkinStreamed(mi);
    ASSERT_EQ(m->vertexArray.size(), direct.size()) << c.what;
    EXPECT_EQ(memcmp(m->vertexArray.address(), direct.data(), sizeof(TSVert) * direct.size()), 0)
        << c.what << ": the direct and the streamed update differ";
    delete si;
    if (!strcmp(c.what, "seven weights")) {
      // The six-bone vertex sorts last; its weights sum to 1 after the spread.
      ASSERT_EQ(m->batches.last().boneCount, 6u) << "bones 0, 1 and 2, each twice";
      ASSERT_EQ(m->extraWeights.size(), 6u);
      F32 sum = 0;
      for (F32 w : m->extraWeights)
        sum += w;
      EXPECT_NEAR(sum, 1.0f, 1e-6f);
      EXPECT_NEAR(m->extraWeights[0], 0.3f + 0.04f / 6, 1e-6f) << "bone 0's first pair";
    }
    delete shape;
  }
}

TEST_F(SkinMeshes, SkinsStoredApartBelowVersion23BecomeObjects) {
  // Below 23 the tool stores the ribbon as the detail's skin; reading makes it an object again
  // (on no node, name index 0, after the others).
  const std::string desc = ribbonBesideAStand();
  const std::vector<MatrixF> nodes = posedNodes();
  std::vector<Point3F> skinned[2];
  for (int pass = 0; pass < 2; pass++) {
    const int version = pass ? 21 : 25;
    const std::string bytes = bytesOf(desc, version);
    ASSERT_FALSE(bytes.empty()) << version;
    TSShape* shape = readBytes(bytes);
    ASSERT_NE(shape, nullptr) << version;
    EXPECT_EQ(canonicalText(*shape), capture(tool() + " dump " + discPath("inline.dts")))
        << version;
    ASSERT_EQ(shape->objects.size(), 2u) << version;
    const TSShape::Object& ribbon = shape->objects[1];
    EXPECT_EQ(ribbon.nodeIndex, -1);
    EXPECT_EQ(ribbon.numMeshes, 1);
    EXPECT_EQ(shape->subShapeNumObjects[0], 2);
    ASSERT_EQ(shape->objectStates.size(), 2u);
    EXPECT_EQ(shape->objectStates[1].visibility, 1.0f);
    TSSkinMesh* m = static_cast<TSSkinMesh*>(shape->meshes[U32(ribbon.startMeshIndex)]);
    ASSERT_EQ(m->getMeshType(), U32(TSMesh::SkinMeshType));
    TSShapeInstance* si = new TSShapeInstance(shape, true, nullptr);
    TSShapeInstance::ObjectInstance::smTransforms = nodes.data();
    m->updateSkin(si->mMeshObjects[1].meshList[0]);
    for (U32 i = 0; i < m->vertexArray.size(); i++)
      skinned[pass].push_back(m->vertexArray[i].vertPoint);
    delete si;
    delete shape;
  }
  EXPECT_EQ(skinned[0], skinned[1]) << "the same skin either way";
}

TEST_F(SkinMeshes, AnOldSkinCountBeyondTheStoredSkinsIsRefused) {
  tapOn();
  std::string bytes = bytesOf(ribbonBesideAStand(), 21);
  ASSERT_FALSE(bytes.empty());
  // The skin count is word 11 of the 32-bit area (below 22 one node-state count, no ground
  // frames): 1 here; a count beyond the skins stored is refused.
  const size_t at = 16 + 4 * 11;
  S32 count;
  memcpy(&count, bytes.data() + at, 4);
  ASSERT_EQ(count, 1);
  const S32 two = 2;
  memcpy(&bytes[at], &two, 4);
  printed().clear();
  TSShape* bad = readBytes(bytes);
  EXPECT_EQ(bad, nullptr);
  EXPECT_TRUE(printedLine("Error: bad shape file."));
  delete bad;
}

}  // namespace
}  // namespace stest
