// Shapes through the resource manager, from a folder and a zip volume: the canonical text of
// each fixture equals the tool's dump; the writer gives the tool's rewritten bytes; init's derived
// data, the skip test, version branches and the frame lists.
#include <gtest/gtest.h>

#include "core/frameAllocator.h"
#include "shapeDisc.h"

namespace stest {
namespace {

[[maybe_unused]] ::testing::Environment* const gEnv =
    ::testing::AddGlobalTestEnvironment(new ShapeDisc);

TEST_F(Shapes, FixturesLoadFromAFolderAndAZipVolumeAsTheToolDumpsThem) {
  for (const char* f : kFixtures) {
    const std::string want = dumpOf(f);
    ASSERT_FALSE(want.empty()) << f;
    for (const std::string dir : {"shapes/", "shapes/packed/"}) {
      Resource<TSShape> shape = ResourceManager->load((dir + f + ".dts").c_str());
      ASSERT_TRUE(bool(shape)) << dir << f;
      EXPECT_EQ(canonicalText(*shape), want) << dir << f;
    }
  }
}

TEST_F(Shapes, WriteGivesTheToolsRewrittenBytes) {
  for (const char* f : kFixtures) {
    const std::string own = readFile(discPath(std::string("shapes/") + f + ".dts"));
    TSShape* shape = readBytes(own);
    ASSERT_NE(shape, nullptr) << f;
    const std::string written = writeBytes(*shape);
    EXPECT_EQ(written, rewrittenOf(f)) << f;
    // What was written reads back as the tool reads it.
    TSShape* again = readBytes(written);
    ASSERT_NE(again, nullptr) << f;
    EXPECT_EQ(canonicalText(*again), readFile(discPath(std::string("shapes/") + f +
                                                   ".rewritten.txt")))
        << f;
    delete again;
    delete shape;
  }
  // Without keyframe rotations or short strips a shape writes back its own bytes.
  for (const char* f : {"cube", "twoDetails"}) {
    const std::string own = readFile(discPath(std::string("shapes/") + f + ".dts"));
    TSShape* shape = readBytes(own);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(writeBytes(*shape), own) << f;
    delete shape;
  }
}

TEST_F(Shapes, TheByteSwappingBranchSwapsTheAreasOnly) {
  const std::string own = readFile(discPath("shapes/sequence.dts"));
  TSShape* shape = readBytes(own);
  ASSERT_NE(shape, nullptr);
  const std::string plain = writeBytes(*shape);
  TSShape::smTestSwapBytes = true;
  const std::string swapped = writeBytes(*shape);
  ASSERT_EQ(swapped.size(), plain.size());
  U32 n, a16, a8;
  memcpy(&n, plain.data() + 4, 4);
  memcpy(&a16, plain.data() + 8, 4);
  memcpy(&a8, plain.data() + 12, 4);
  EXPECT_EQ(swapped.substr(0, 16), plain.substr(0, 16));
  for (U32 w = 0; w < a16; w++)
    for (int b = 0; b < 4; b++)
      ASSERT_EQ(swapped[16 + 4 * w + b], plain[16 + 4 * w + 3 - b]) << "word " << w;
  for (U32 h = 0; h < 2 * (a8 - a16); h++)
    for (int b = 0; b < 2; b++)
      ASSERT_EQ(swapped[16 + 4 * a16 + 2 * h + b], plain[16 + 4 * a16 + 2 * h + 1 - b]);
  EXPECT_EQ(swapped.substr(16 + 4 * a8), plain.substr(16 + 4 * a8)) << "bytes and the rest stay";
  // The same branch on reading gives the written shape back.
  TSShape* back = readBytes(swapped);
  TSShape::smTestSwapBytes = false;
  TSShape* unswapped = readBytes(plain);
  ASSERT_TRUE(back && unswapped);
  EXPECT_EQ(canonicalText(*back), canonicalText(*unswapped));
  delete unswapped;
  delete back;
  delete shape;
}

TEST_F(Shapes, InitLinksObjectsFadesAndTranslucency) {
  // Objects 1, 4 and 7 on one node: its first object is 1 and the chain 1 -> 4 -> 7.
  std::string objects;
  for (int i = 0; i < 8; i++)
    objects += std::string(i ? "," : "") + "{\"name\": \"o" + std::to_string(i) +
               "\", \"node\": \"" + ((i == 1 || i == 4 || i == 7) ? "b" : "a") +
               "\", \"meshes\": [null]}";
  TSShape* s = fromJson(R"({"nodes": [{"name": "a", "parent": null}, {"name": "b", "parent": "a"}],
      "objects": [)" + objects + R"(],
      "details": [{"name": "d0", "size": 10}, {"name": "bb", "subShape": -1, "size": 5}]})");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->nodes[1].firstObject, 1);
  EXPECT_EQ(s->objects[1].nextSibling, 4);
  EXPECT_EQ(s->objects[4].nextSibling, 7);
  EXPECT_EQ(s->objects[7].nextSibling, -1);
  EXPECT_EQ(s->nodes[0].firstChild, 1);
  // A detail followed by a billboard: 0.15 and 0.1; the last detail 0 and -1.
  EXPECT_EQ(s->alphaIn[0], 0.15f);
  EXPECT_EQ(s->alphaOut[0], 0.1f);
  EXPECT_EQ(s->alphaIn[1], 0.0f);
  EXPECT_EQ(s->alphaOut[1], -1.0f);
  EXPECT_EQ(s->shapeFlags, 0u) << "no sequences, no translucency";
  EXPECT_EQ(s->findName("O4"), s->objects[4].nameIndex) << "names found in any letter case";
  EXPECT_EQ(s->findName("nothing"), -1);
  EXPECT_EQ(s->findNode("B"), 1);
  EXPECT_EQ(s->findDetail("BB"), 1);
  EXPECT_EQ(s->findSequence("d0"), -1);
  // A detail whose objects have no mesh in its slot leaves the inverted box.
  Box3F box;
  s->computeBounds(0, box);
  EXPECT_EQ(box.min.x, 1e31f);
  EXPECT_EQ(box.max.z, -1e31f);
  delete s;

  // Each sub-shape gets its own first translucent object.
  Resource<TSShape> two = ResourceManager->load("shapes/twoDetails.dts");
  ASSERT_TRUE(bool(two));
  EXPECT_EQ(two->firstTranslucentObject[0], 2) << "solid: the end of its range";
  EXPECT_EQ(two->firstTranslucentObject[1], 2) << "the glass object";
  EXPECT_TRUE(two->shapeFlags & TSShape::ShapeHasTranslucency);
  EXPECT_EQ(two->details[0].polyCount, 12 + 12) << "the cylinder and the box";
  two->computeBounds(1, box);
  EXPECT_EQ(box.min.x, -1.0f);
  EXPECT_EQ(box.max.z, 2.0f);
}

TEST_F(Shapes, SkippedDetailsAndParentSharing) {
  // Default load: the low mesh shares the high mesh's vertices and coordinates.
  {
    Resource<TSShape> s = ResourceManager->load("shapes/sharing.dts");
    ASSERT_TRUE(bool(s));
    const TSMesh* high = s->meshes[0];
    const TSMesh* low = s->meshes[1];
    ASSERT_TRUE(high && low);
    EXPECT_EQ(low->vertexArray.address(), high->vertexArray.address());
    ToolVector<Point2F> a, b;
    high->getUVs(1, a);
    low->getUVs(1, b);
    EXPECT_EQ(a.address(), b.address());
    EXPECT_EQ(s->totalVertexCount, 2) << "one object, its longest merge list";
    EXPECT_EQ(low->mergeSaveStart, 0u);
  }
  ResourceManager->purge();
  // One detail skipped: detail 0 draws detail 1's meshes, and the low mesh owns a copy of the
  // skipped parent's data.
  TSShape::smNumSkipLoadDetails = 1;
  const std::string bytes = readFile(discPath("shapes/sharing.dts"));
  TSShape* s = readBytes(bytes);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->meshes[0], nullptr);
  ASSERT_NE(s->meshes[1], nullptr);
  EXPECT_EQ(s->details[0].subShape, s->details[1].subShape);
  EXPECT_EQ(s->details[0].objectDetail, 1);
  const TSMesh* low = s->meshes[1];
  ASSERT_EQ(low->vertexArray.size(), 5u);
  EXPECT_GE(reinterpret_cast<const S8*>(low->vertexArray.address()), s->memoryBlock);
  EXPECT_EQ(low->vertexArray[4].vertPoint.z, 1.0f);
  EXPECT_EQ(low->vertexArray[4].vertNormal.z, 1.0f);
  ToolVector<Point2F> uv;
  ASSERT_TRUE(low->getUVs(1, uv));
  ASSERT_EQ(uv.size(), 5u);
  EXPECT_EQ(uv[4].x, 0.5f);
  delete s;
}

TEST_F(Shapes, TheSkipTestFollowsTheSkipDetail) {
  const std::string desc = R"({"nodes": [{"name": "r0", "parent": null},
      {"name": "r1", "parent": null}, {"name": "r2", "parent": null}],
    "objects": [{"name": "o0", "node": "r0", "meshes": ["m", "m"]},
                {"name": "o1", "node": "r1", "meshes": ["m", "m", "m"]},
                {"name": "o2", "node": "r2", "meshes": ["m"]}],
    "details": [{"name": "d0", "subShape": 1, "objectDetail": 0, "size": 30},
                {"name": "d1", "subShape": 1, "objectDetail": 1, "size": 20},
                {"name": "d2", "subShape": 1, "objectDetail": 2, "size": 10},
                {"name": "d3", "subShape": 2, "objectDetail": 0, "size": 5}],
    "meshes": {"m": {"generator": "box", "material": 0}},
    "materials": [{"name": "m", "flags": 3}]})";
  struct Case {
    S32 skip;
    const char* kept;  // one letter a slot: 1 built, 0 null
  } cases[] = {{0, "111111"}, {1, "000111"}, {2, "000011"}, {5, "000001"}};
  const std::string bytes = bytesOf(desc);
  for (const Case& c : cases) {
    TSShape::smNumSkipLoadDetails = c.skip;
    TSShape* s = readBytes(bytes);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->smallestVisibleDetail, 3);
    std::string kept;
    for (U32 i = 0; i < s->meshes.size(); i++)
      kept += s->meshes[i] ? '1' : '0';
    EXPECT_EQ(kept, c.kept) << "skip " << c.skip;
    delete s;
  }
  // With the smallest visible detail 0 nothing is skipped.
  TSShape::smNumSkipLoadDetails = 2;
  TSShape* s = fromJson(R"({"nodes": [{"name": "r", "parent": null}],
      "objects": [{"name": "o", "node": "r", "meshes": ["m", "m"]}],
      "details": [{"name": "d0", "size": 5}, {"name": "d1", "objectDetail": 1, "size": -1}],
      "meshes": {"m": {"generator": "box", "material": 0}},
      "materials": [{"name": "m", "flags": 3}]})");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->smallestVisibleDetail, 0);
  EXPECT_TRUE(s->meshes[0] && s->meshes[1]);
  delete s;
}

TEST_F(Shapes, VersionWordsAndTheVersionBranches) {
  tapOn();
  // Version 24 with exporter 117; bits 8 to 15 do not matter.
  std::string bytes =
      bytesOf(R"({"exporter": 117, "nodes": [{"name": "n", "parent": null}]})", 24);
  ASSERT_FALSE(bytes.empty());
  bytes[1] = char(0xA5);
  TSShape* s = readBytes(bytes);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->readVersion, 24);
  EXPECT_EQ(s->exporterVersion, 117);
  delete s;
  // 26 is refused with its message; 18 goes to the old-version reader, and is not its layout.
  bytes[0] = 26;
  EXPECT_EQ(readBytes(bytes), nullptr);
  EXPECT_TRUE(printedLine("Error: attempt to load a version 26 dts-shape, can currently only "
                          "load version 25 and before."));
  EXPECT_EQ(TSShape::smReadVersion, 26);
  bytes[0] = 18;
  delete readBytes(bytes);
  EXPECT_TRUE(printedLine("... Shape with old version."));
  // A file cut inside the three header words.
  bytes[0] = 25;
  for (size_t cut = 4; cut < 16; cut++) {
    printed().clear();
    EXPECT_EQ(readBytes(bytes.substr(0, cut)), nullptr);
    EXPECT_TRUE(printedLine("Error: bad shape file.")) << cut;
  }
}

TEST_F(Shapes, Version21NodeStatesHoldTheGroundFrames) {
  // 4 nodes; the first sequence's 3 keyframes and 2 ground frames, the second's 1 keyframe:
  // node-state count 10, ground frames at 7.
  const std::string desc = R"({"nodes": [{"name": "a", "parent": null}, {"name": "b", "parent": "a"},
      {"name": "c", "parent": "a"}, {"name": "d", "parent": "a"}],
    "sequences": [
      {"name": "s0", "keyframes": 3, "duration": 1,
       "rotations": {"b": [[0, 0, 0, 1], [0, 0, 0.6, 0.8], [0, 0.6, 0, 0.8]]},
       "translations": {"b": [[1, 0, 0], [2, 0, 0], [3, 0, 0]]},
       "groundFrames": [{"translation": [0, 4, 0], "rotation": [0.6, 0, 0, 0.8]},
                        {"translation": [0, 5, 0]}]},
      {"name": "s1", "keyframes": 1, "duration": 1, "flags": ["cyclic", "blend"],
       "rotations": {"c": [[0, 0, 0, 1]]}, "translations": {"c": [[6, 0, 0]]}}]})";
  const std::string bytes = bytesOf(desc, 21);
  ASSERT_FALSE(bytes.empty());
  S32 nodeStates;
  memcpy(&nodeStates, bytes.data() + 16 + 5 * 4, 4);
  EXPECT_EQ(nodeStates, 10);
  TSShape* s = readBytes(bytes);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->nodeRotations.size(), 6u);
  EXPECT_EQ(s->nodeTranslations.size(), 6u);
  const TSShape::Sequence& q = s->sequences[0];
  EXPECT_EQ(q.firstGroundFrame, 0);
  EXPECT_EQ(q.numGroundFrames, 2);
  EXPECT_EQ(q.baseRotation, 0);
  EXPECT_EQ(q.baseTranslation, 0);
  EXPECT_EQ(q.baseScale, 0);
  ASSERT_EQ(s->groundTranslations.size(), 2u);
  EXPECT_EQ(s->groundTranslations[0].y, 4.0f);
  EXPECT_EQ(s->groundTranslations[1].y, 5.0f);
  EXPECT_TRUE(s->groundRotations[0] == s->nodeRotations[3]);
  EXPECT_EQ(s->sequences[1].baseRotation, 5);
  EXPECT_EQ(s->sequences[1].flags, U32(TSShape::ShapeCyclic | TSShape::ShapeBlend));
  EXPECT_TRUE(s->sequences[0].translationSet.test(1)) << "the rotation set, copied";
  EXPECT_EQ(canonicalText(*s), capture(tool() + " dump " + discPath("inline.dts")));
  delete s;
}

TEST_F(Shapes, FrameListsBecomeFrameMaterials) {
  Resource<TSShape> s = ResourceManager->load("shapes/ifl.dts");
  ASSERT_TRUE(bool(s));
  ASSERT_EQ(s->materialList->size(), 2u);
  EXPECT_EQ(s->materialList->getMaterialName(0), nullptr) << "the placeholder has no name";
  s->readIflMaterials(s.getFilePath());
  EXPECT_STREQ(s->getName(s->iflMaterials[0].nameIndex), "anims/fire.ifl");
  const TSShape::IflMaterial& ifl = s->iflMaterials[0];
  EXPECT_EQ(ifl.firstFrame, 2);
  EXPECT_EQ(ifl.firstFrameTimeIndex, 0);
  ASSERT_EQ(ifl.numFrames, 3);
  const char* names[] = {"a", "b", "c"};
  const F32 ends[] = {2.0f * 0.033333335f, 3.0f * 0.033333335f, 4.0f * 0.033333335f};
  for (int i = 0; i < 3; i++) {
    EXPECT_STREQ(s->materialList->getMaterialName(2 + i), names[i]);
    EXPECT_EQ(s->materialList->getFlags(2 + i), U32(TSMaterialList::MaterialIflFrame));
    EXPECT_EQ(s->iflFrameEndTimes[i], ends[i]);
  }
  EXPECT_TRUE(s->shapeFlags & TSShape::ShapeIflRead);
  s->readIflMaterials(s.getFilePath());
  EXPECT_EQ(s->materialList->size(), 5u) << "read once";

  // A frame list that cannot be opened keeps the placeholder slot as the first frame.
  TSShape* lost = readBytes(readFile(discPath("shapes/ifl.dts")));
  ASSERT_NE(lost, nullptr);
  lost->readIflMaterials("elsewhere");
  EXPECT_EQ(lost->iflMaterials[0].firstFrame, 0);
  EXPECT_EQ(lost->iflMaterials[0].numFrames, 0);
  delete lost;
}

TEST_F(Shapes, TheHeapReportCountsMeshVertices) {
  U32 vertices = 0, bytes = 0;
  tsMeshVertexCount(&vertices, &bytes);
  const S32 before = TSMesh::vertexCount;
  TSShape* s = readBytes(readFile(discPath("shapes/sharing.dts")));
  ASSERT_NE(s, nullptr);
  // Both passes count every record's vertices (5 + 5 each); destruction takes the meshes' 10.
  EXPECT_EQ(TSMesh::vertexCount, before + 20);
  delete s;
  EXPECT_EQ(TSMesh::vertexCount, before + 10);
  tsMeshVertexCount(&vertices, &bytes);
  EXPECT_EQ(vertices, U32(before + 10));
  EXPECT_EQ(bytes, vertices * 32);
}

}  // namespace
}  // namespace stest
