// Standard meshes: the three regrouping modes on strips of 0 to 5 indices, normal codes by
// version, texture-coordinate sets, the material set and the encoded normals.
#include <gtest/gtest.h>

#include "shapeDisc.h"

namespace stest {
namespace {

// One file primitive of each index count 0..5 as strips of one material, then a triangle list;
// the output of a mode as "first:count:word[indices]" records.
std::string regroup(bool (*mode)(const S16*, const S32*, const S16*, S32, S32&, S32&,
                                 TSDrawPrimitive*, S16*),
                    S32 stripLength, U32 word = 0x40000001) {
  const S16 indices[] = {0, 1, 2, 3, 4, 5, 1, 1, 2, 6, 7, 8};
  std::vector<S16> prims;
  std::vector<S32> mats;
  prims.insert(prims.end(), {0, S16(stripLength)});
  mats.push_back(S32(word));
  prims.insert(prims.end(), {9, 3});
  mats.push_back(1);
  S32 numPrims = 0, numIndices = 0;
  EXPECT_TRUE(mode(prims.data(), mats.data(), indices, 2, numPrims, numIndices, nullptr, nullptr));
  std::vector<TSDrawPrimitive> out(size_t(numPrims) + 1);
  std::vector<S16> outIndices(size_t(numIndices) + 1);
  S32 p2 = 0, i2 = 0;
  mode(prims.data(), mats.data(), indices, 2, p2, i2, out.data(), outIndices.data());
  EXPECT_EQ(p2, numPrims);
  EXPECT_EQ(i2, numIndices);
  std::string text;
  for (S32 p = 0; p < numPrims; p++) {
    text += fmt("%d:%d:%x[", out[p].firstIndex, out[p].indexCount, out[p].materialWord);
    for (S32 i = 0; i < out[p].indexCount; i++)
      text += fmt(i ? " %d" : "%d", outIndices[out[p].firstIndex + i]);
    text += "] ";
  }
  return text;
}

TEST(ShapeMesh, RegroupingModesOnShortAndLongStrips) {
  struct Case {
    S32 length;
    const char* multiple;
    const char* tris;
  } cases[] = {
      // Triangles: the strip's word and the list's word differ only in the type bits, so both
      // land in one triangle list.
      {0, "0:3:1[6 7 8] ", "0:3:1[6 7 8] "},
      {1, "0:3:1[6 7 8] ", "0:3:1[6 7 8] "},
      {2, "0:3:1[6 7 8] ", "0:3:1[6 7 8] "},
      {3, "0:3:40000001[0 1 2] 3:3:1[6 7 8] ", "0:6:1[0 1 2 6 7 8] "},
      {4, "0:4:40000001[0 1 2 3] 4:3:1[6 7 8] ", "0:9:1[0 1 2 2 1 3 6 7 8] "},
      {5, "0:5:40000001[0 1 2 3 4] 5:3:1[6 7 8] ", "0:12:1[0 1 2 2 1 3 2 3 4 6 7 8] "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(regroup(TSMesh::leaveAsMultipleStrips, c.length), c.multiple) << c.length;
    EXPECT_EQ(regroup(TSMesh::convertToTris, c.length), c.tris) << c.length;
  }
  // Single strips: one primitive per material; short strips become a pending triangle list.
  EXPECT_EQ(regroup(TSMesh::convertToSingleStrip, 2), "0:0:40000001[] 0:3:1[6 7 8] ");
  EXPECT_EQ(regroup(TSMesh::convertToSingleStrip, 5), "0:5:40000001[0 1 2 3 4] 5:3:1[6 7 8] ");
  // Degenerate triangles are dropped when unwound; copied when a strip is kept.
  Vector<S16> out;
  const S16 strip[] = {1, 1, 2, 3};
  unwindStrip(strip, 4, out);
  ASSERT_EQ(out.size(), 3u) << "(1, 1, 2) dropped, (2, 1, 3) kept";
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[1], 1);
  EXPECT_EQ(out[2], 3);
}

TEST(ShapeMesh, JoinedStripsKeepTheirWinding) {
  // Two strips of one material joined: after an even length 2 extra indices, after odd 3.
  const S16 indices[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  const S16 evenPrims[] = {0, 4, 4, 3};
  const S32 mats[] = {0x40000000, 0x40000000};
  S32 p = 0, n = 0;
  TSDrawPrimitive prim[2];
  S16 out[16];
  TSMesh::convertToSingleStrip(evenPrims, mats, indices, 2, p, n, prim, out);
  EXPECT_EQ(p, 1);
  EXPECT_EQ(n, 4 + 2 + 3);
  EXPECT_EQ(out[4], 3);
  EXPECT_EQ(out[5], 4);
  const S16 oddPrims[] = {0, 3, 4, 3};
  TSMesh::convertToSingleStrip(oddPrims, mats, indices, 2, p, n, prim, out);
  EXPECT_EQ(n, 3 + 3 + 3);
  EXPECT_EQ(out[3], 2);
  EXPECT_EQ(out[4], 2);
  EXPECT_EQ(out[5], 4);
}

TEST_F(Shapes, NormalCodesFromVersion22AndTheTrianglesPreference) {
  const std::string desc = readFile(fixture("sharing"));
  struct Case {
    int version;
    U32 codes;
  } cases[] = {{21, 0}, {22, 5}};
  for (const Case& c : cases) {
    TSShape* s = fromJson(desc, c.version);
    ASSERT_NE(s, nullptr) << c.version;
    for (int m = 0; m < 2; m++) {
      EXPECT_EQ(s->meshes[m]->normalCodes.size(), c.codes) << c.version;
      EXPECT_EQ(s->meshes[m]->getFlags(TSMesh::NormalCodes) != 0, c.codes != 0) << c.version;
    }
    delete s;
  }
  TSShape* empty = fromJson(R"({"nodes": [{"name": "n", "parent": null}],
      "objects": [{"name": "o", "node": "n", "meshes": ["e"]}],
      "meshes": {"e": {"kind": "standard"}}})", 22);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->meshes[0]->getFlags(TSMesh::NormalCodes), 0u) << "a mesh without vertices";
  EXPECT_EQ(empty->meshes[0]->usedMaterials.getSize(), 1u);
  EXPECT_FALSE(empty->meshes[0]->hasMaterial(0));
  delete empty;

  // With triangles preferred every run of one material is one triangle list.
  TSMesh::smUseTriangles = true;
  TSShape* s = readBytes(readFile(discPath("shapes/sharing.dts")));
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->meshes[0]->drawPrims.size(), 1u);
  EXPECT_EQ(s->meshes[0]->drawPrims[0].indexCount, 9 + 3);
  EXPECT_EQ(s->meshes[0]->drawPrims[0].materialWord, 0u);
  delete s;
}

TEST(ShapeMesh, CoordinateSetsMaterialsAndNormals) {
  TSMesh mesh;
  Point2F a[2] = {{0, 0}, {1, 1}}, b[1] = {{5, 5}};
  ToolVector<Point2F> first, second;
  first.set(a, 2);
  second.set(b, 1);
  EXPECT_TRUE(mesh.setUVs(1, first));
  EXPECT_FALSE(mesh.setUVs(1, second)) << "a set is never replaced";
  ToolVector<Point2F> got;
  EXPECT_FALSE(mesh.getUVs(2, got));
  ASSERT_TRUE(mesh.getUVs(1, got));
  EXPECT_EQ(got.size(), 2u);

  TSDrawPrimitive prims[2] = {{0, 3, TSDrawPrimitive::NoMaterial | 7},
                              {0, 3, TSDrawPrimitive::NoMaterial}};
  mesh.drawPrims.set(prims, 2);
  EXPECT_TRUE(mesh.init());
  EXPECT_EQ(mesh.usedMaterials.getSize(), 1u);
  EXPECT_FALSE(mesh.hasMaterial(0));
  prims[1].materialWord = 9;
  mesh.init();
  EXPECT_EQ(mesh.usedMaterials.getSize(), 10u);
  EXPECT_TRUE(mesh.hasMaterial(9));
  EXPECT_FALSE(mesh.hasMaterial(7));
  EXPECT_EQ(mesh.getNumPolys(), 2);
  mesh.drawPrims.set(nullptr, 0);

  EXPECT_EQ(TSMesh::encodeNormal(Point3F(0, 0, 0)), 0);
  for (int code : {0, 1, 2, 10, 255})
    EXPECT_EQ(TSMesh::encodeNormal(TSMesh::smU8ToNormalTable[code]), code);
  EXPECT_EQ(TSMesh::smU8ToNormalTable[10].x, -0.940195f);
}

}  // namespace
}  // namespace stest
