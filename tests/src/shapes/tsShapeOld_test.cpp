// Shape files below version 19, written by the tool's old layout: each loads as its version-25
// file does; the converter's derived values (sub-shape counts, smallest visible detail, narrowed
// indices, old skins, the translucent flag of old exporters); damaged files refused.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "shapeDisc.h"
#include "shapes/tsMaterialList.h"

namespace stest {
namespace {

// The canonical text without its first line (the version read).
std::string textOf(const std::string& bytes) {
  TSShape* s = readBytes(bytes);
  if (!s)
    return "<refused>";
  std::string t = canonicalText(*s);
  delete s;
  return t.substr(t.find('\n') + 1);
}

std::string fileOf(const std::string& f, int version, const std::string& dir) {
  const std::string out = dir + "/old_" + f + "_" + std::to_string(version) + ".dts";
  if (run(tool() + " shape " + fixture(f) + " " + out + " --version " +
          std::to_string(version)) != 0)
    return "";
  return readFile(out);
}

// Without the material lines, whose translucent entries gain the no-environment-map flag below
// 16 (as in every reader of such files).
std::string withoutMaterials(const std::string& text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at + 1);
    if (line.rfind("material ", 0) != 0)
      out += line;
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return out;
}

// Below 17 a sequence's bases come from its first keyframe record, and a set without members
// has none (0): the base fields are blanked, their use is checked through the states.
std::string withoutBases(const std::string& text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at + 1);
    if (line.rfind("sequence ", 0) == 0) {
      std::vector<std::string> words;
      size_t p = 0;
      while (p < line.size()) {
        const size_t q = line.find_first_of(" \n", p);
        words.push_back(line.substr(p, q - p));
        p = q + 1;
      }
      line.clear();
      for (size_t i = 0; i < words.size(); i++)
        line += (i ? " " : "") + (i >= 4 && i <= 8 ? std::string("_") : words[i]);
      line += "\n";
    }
    out += line;
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return out;
}

// Compared with the version-21 file: normal codes (version 22 on) are the one stored difference
// from version 25.
TEST_F(Shapes, OldVersionsLoadAsTheirVersion21File) {
  const std::string dir = discPath("");
  for (const char* f : {"cube", "twoDetails", "ifl", "sorted"}) {
    const std::string want = textOf(fileOf(f, 21, dir));
    ASSERT_NE(want, "<refused>") << f;
    for (int v : {18, 17, 15, 13}) {
      const std::string bytes = fileOf(f, v, dir);
      ASSERT_FALSE(bytes.empty()) << f << " " << v;
      if (v >= 17)
        EXPECT_EQ(textOf(bytes), want) << f << " at version " << v;
      else if (v >= 16)
        EXPECT_EQ(withoutBases(textOf(bytes)), withoutBases(want)) << f << " at version " << v;
      else
        EXPECT_EQ(withoutBases(withoutMaterials(textOf(bytes))),
                  withoutBases(withoutMaterials(want)))
            << f << " at version " << v;
    }
  }
}

TEST_F(Shapes, OldKeyframesAreRearrangedItemByItem) {
  // Two animated nodes over three keyframes, an animated object: below 17 the states are
  // stored keyframe by keyframe and must come out item by item.
  const std::string desc = R"({"nodes": [{"name": "a", "parent": null}, {"name": "b", "parent": "a"},
      {"name": "c", "parent": "a"}],
    "objects": [{"name": "o", "node": "b", "meshes": ["m"]}],
    "details": [{"name": "d0", "size": 5}],
    "meshes": {"m": {"generator": "box", "material": 0}},
    "materials": [{"name": "m", "flags": 3}],
    "sequences": [
      {"name": "s0", "keyframes": 3, "duration": 1,
       "rotations": {"b": [[0, 0, 0, 1], [0, 0, 0.6, 0.8], [0, 0.6, 0, 0.8]],
                     "c": [[0.6, 0, 0, 0.8], [0, 0, 0, 1], [0, 0, 0.6, 0.8]]},
       "translations": {"b": [[1, 0, 0], [2, 0, 0], [3, 0, 0]],
                        "c": [[0, 1, 0], [0, 2, 0], [0, 3, 0]]},
       "visibility": {"o": [1, 0.5, 0]}},
      {"name": "s1", "keyframes": 2, "duration": 1,
       "rotations": {"c": [[0, 0, 0, 1], [0, 0.6, 0, 0.8]]},
       "translations": {"c": [[6, 0, 0], [7, 0, 0]]}}]})";
  const std::string want = textOf(bytesOf(desc, 21));
  ASSERT_NE(want, "<refused>");
  EXPECT_EQ(textOf(bytesOf(desc, 18)), want);
  TSShape* v21 = fromJson(desc, 21);
  ASSERT_NE(v21, nullptr);
  for (int v : {16, 13}) {
    EXPECT_EQ(withoutBases(textOf(bytesOf(desc, v))), withoutBases(want)) << v;
    TSShape* s = fromJson(desc, v);
    ASSERT_NE(s, nullptr) << v;
    // The bases of the sets with members.
    EXPECT_EQ(s->sequences[0].baseRotation, v21->sequences[0].baseRotation) << v;
    EXPECT_EQ(s->sequences[0].baseObjectState, v21->sequences[0].baseObjectState) << v;
    EXPECT_EQ(s->sequences[1].baseRotation, v21->sequences[1].baseRotation) << v;
    EXPECT_EQ(s->sequences[1].baseTranslation, v21->sequences[1].baseTranslation) << v;
    delete s;
  }
  delete v21;
}

TEST_F(Shapes, OldConverterDerivedValues) {
  // Sub-shapes starting at nodes 0 and 5 of 9.
  std::string nodes = R"({"nodes": [{"name": "n0", "parent": null})";
  for (int i = 1; i < 9; i++)
    nodes += ", {\"name\": \"n" + std::to_string(i) + "\", \"parent\": " +
             (i == 5 ? std::string("null") : "\"n" + std::to_string(i < 5 ? 0 : 5) + "\"") + "}";
  TSShape* s = fromJson(nodes + "]}", 18);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->subShapeNumNodes.size(), 2u);
  EXPECT_EQ(s->subShapeNumNodes[0], 5);
  EXPECT_EQ(s->subShapeNumNodes[1], 4);
  delete s;

  // Smallest visible size and detail: the last detail whose size is not negative.
  const std::string box = R"("nodes": [{"name": "r", "parent": null}],
      "objects": [{"name": "o", "node": "r", "meshes": ["m", "m", "m"]}],
      "meshes": {"m": {"generator": "box", "material": 0}},
      "materials": [{"name": "m", "flags": 4}])";
  struct Case {
    const char* details;
    S32 size, detail;
  } cases[] = {
      {R"([{"name": "a", "size": 40}, {"name": "b", "objectDetail": 1, "size": 10},
           {"name": "c", "objectDetail": 2, "size": -1}])", 10, 1},
      {R"([{"name": "a", "size": -1}])", 0, 0},
  };
  for (const Case& c : cases) {
    s = fromJson(std::string("{") + box + ", \"details\": " + c.details + "}", 17);
    ASSERT_NE(s, nullptr) << c.details;
    EXPECT_EQ(S32(s->smallestVisibleSize), c.size) << c.details;
    EXPECT_EQ(s->smallestVisibleDetail, c.detail) << c.details;
    delete s;
  }

  // Version 17 indices (32-bit in the file) arrive as they were; exporter 100 marks a
  // translucent material without tiling, exporter 116 does not.
  for (int exporter : {100, 116}) {
    s = fromJson(std::string("{\"exporter\": ") + std::to_string(exporter) + ", " + box +
                     ", \"details\": [{\"name\": \"a\", \"size\": 4}]}",
                 17);
    ASSERT_NE(s, nullptr);
    TSShape* v25 = fromJson(std::string("{\"exporter\": ") + std::to_string(exporter) + ", " +
                                box + ", \"details\": [{\"name\": \"a\", \"size\": 4}]}",
                            21);
    ASSERT_NE(v25, nullptr);
    if (exporter == 116) {
      const std::string a = canonicalText(*s), b = canonicalText(*v25);
      EXPECT_EQ(a.substr(a.find('\n')), b.substr(b.find('\n'))) << "indices, primitives";
    }
    EXPECT_EQ((s->materialList->getFlags(0) & TSMaterialList::MaterialLegacyTranslucent) != 0,
              exporter == 100);
    delete v25;
    delete s;
  }
}

TEST_F(Shapes, OldSkinsOverTwoDetailsBecomeTwoObjects) {
  // Detail 0 has two skins, detail 1 one: two objects, the first with a mesh for each detail.
  const std::string desc = R"({"nodes": [{"name": "r", "parent": null}],
    "objects": [{"name": "o", "node": "r", "meshes": ["m", "m"]},
                {"name": "s1", "node": null, "meshes": ["k", "k"]},
                {"name": "s2", "node": null, "meshes": ["k", null]}],
    "details": [{"name": "d0", "size": 8}, {"name": "d1", "objectDetail": 1, "size": 2}],
    "meshes": {"m": {"generator": "box", "material": 0},
               "k": {"kind": "skin", "generator": "box", "material": 0,
                     "bones": [{"node": "r", "transform": [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1]}],
                     "weights": [[0, 0, 1], [1, 0, 1], [2, 0, 1], [3, 0, 1]]}},
    "materials": [{"name": "m", "flags": 3}]})";
  for (int v : {21, 18}) {
    TSShape* s = fromJson(desc, v);
    ASSERT_NE(s, nullptr) << v;
    ASSERT_EQ(s->objects.size(), 3u) << v;
    EXPECT_EQ(s->objects[1].numMeshes, 2) << v;
    EXPECT_EQ(s->objects[2].numMeshes, 1) << v;
    delete s;
  }
}

// The tool's dump mirrors the engine's converter: whole canonical text, bases, material flags
// and the version line included. The decal fixture has an absent mesh slot (an entry of -1 in
// the mesh index list below 16); the skin case old skins and exporter 100 the translucent mark.
TEST_F(Shapes, ToolDumpReadsOldFilesAsTheEngineDoes) {
  const std::string dir = discPath("");
  struct Case {
    const char* fixture;
    std::vector<int> versions;
  } cases[] = {{"cube", {18, 17, 13}},
               {"twoDetails", {18, 15}},
               {"ifl", {16, 13}},
               {"sorted", {18, 15}},
               {"decal", {17, 15, 14}}};
  for (const Case& c : cases)
    for (int v : c.versions) {
      const std::string file = dir + "/old_" + c.fixture + "_" + std::to_string(v) + ".dts";
      ASSERT_FALSE(fileOf(c.fixture, v, dir).empty()) << c.fixture << " " << v;
      TSShape* s = readBytes(readFile(file));
      ASSERT_NE(s, nullptr) << c.fixture << " " << v;
      EXPECT_EQ(canonicalText(*s), capture(tool() + " dump " + file)) << c.fixture << " " << v;
      delete s;
    }
  const std::string skins = R"({"exporter": 100, "nodes": [{"name": "r", "parent": null},
      {"name": "a", "parent": "r"}],
    "objects": [{"name": "o", "node": "a", "meshes": ["m", "m"]},
                {"name": "s1", "node": null, "meshes": ["k", "k"]},
                {"name": "s2", "node": null, "meshes": ["k", null]}],
    "details": [{"name": "d0", "size": 8}, {"name": "d1", "objectDetail": 1, "size": 2}],
    "meshes": {"m": {"generator": "box", "material": 1},
               "k": {"kind": "skin", "generator": "box", "material": 0,
                     "bones": [{"node": "r"}, {"node": "a"}],
                     "weights": [[0, 0, 1], [1, 0, 0.5], [1, 1, 0.5], [2, 1, 1], [3, 0, 1]]}},
    "materials": [{"name": "m", "flags": 3}, {"name": "g", "flags": 4}],
    "sequences": [{"name": "s", "keyframes": 2, "duration": 1,
                   "rotations": {"a": [[0, 0, 0, 1], [0, 0, 0.6, 0.8]]},
                   "translations": {"a": [[1, 0, 0], [2, 0, 0]]},
                   "visibility": {"o": [1, 0.5]}}]})";
  for (int v : {18, 15, 13}) {
    const std::string bytes = bytesOf(skins, v);
    ASSERT_FALSE(bytes.empty()) << v;
    TSShape* s = readBytes(bytes);
    ASSERT_NE(s, nullptr) << v;
    EXPECT_EQ(canonicalText(*s), capture(tool() + " dump " + discPath("inline.dts"))) << v;
    delete s;
  }
}

TEST_F(Shapes, BelowVersion14TheDecalRestStatesComeFromTheReader) {
  // Version 14 stores the decal's rest state (-1), version 13 leaves it to the reader, whose
  // header must count it: both load alike, and the tool's dump agrees.
  std::string desc = readFile(fixture("decal"));
  const std::string mark = R"("object": "wall",)";
  ASSERT_NE(desc.find(mark), std::string::npos);
  desc.replace(desc.find(mark), mark.size(), mark + R"( "state": -1,)");
  const std::string at14 = textOf(bytesOf(desc, 14));
  ASSERT_NE(at14, "<refused>");
  EXPECT_NE(at14.find("\ndecalstate 0 -1\n"), std::string::npos);
  const std::string bytes = bytesOf(desc, 13);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(textOf(bytes), at14);
  TSShape* s = readBytes(bytes);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(canonicalText(*s), capture(tool() + " dump " + discPath("inline.dts")));
  delete s;
}

TEST_F(Shapes, DamagedOldFilesAreRefused) {
  tapOn();
  const std::string dir = discPath("");
  for (int v : {18, 13}) {
    const std::string good = fileOf("cube", v, dir);
    ASSERT_FALSE(good.empty());
    ASSERT_NE(textOf(good), "<refused>");
    for (size_t cut = 4; cut < good.size(); cut++) {
      printed().clear();
      EXPECT_EQ(textOf(good.substr(0, cut)), "<refused>") << v << " cut at " << cut;
      EXPECT_TRUE(printedLine("Error: bad shape file.")) << v << " cut at " << cut;
    }
    // A huge node count (the word after the 11 bounds words) fails before anything grows.
    std::string bad = good;
    const U32 huge = 0x7FFFFFFF;
    memcpy(&bad[4 + 44], &huge, 4);
    EXPECT_EQ(textOf(bad), "<refused>");
  }
}

}  // namespace
}  // namespace stest
