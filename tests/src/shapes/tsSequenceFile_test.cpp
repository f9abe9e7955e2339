// Sequence files: the tool's files of every layout imported into the shape of the same description
// (keyframes against the engine's reading of the same sequences stored in a shape file, and the
// tool's pose after the import), the node map, the bases, refused and damaged files (the shape
// stays as it was), and the export against the tool's --rewritten bytes.
#include <gtest/gtest.h>

#include <sstream>

#include "core/memStream.h"
#include "shapeDisc.h"
#include "shapes/tsShapeInstance.h"

namespace stest {
namespace {

const char* kWalker = "tests/src/shapes/sequences/walker.json";
const char* kScaled = "tests/src/shapes/sequences/scaled.json";

// The tool's sequence file of a description (extra: further options).
std::string seqBytes(const std::string& desc, int version, const std::string& extra = "") {
  const std::string out = ShapeDisc::disc->path("tool.seq");
  std::remove(out.c_str());
  if (run(tool() + " sequences " + desc + " " + out + " --version " + std::to_string(version) +
          extra) != 0)
    return "";
  return readFile(out);
}

bool importBytes(TSShape& shape, const std::string& bytes) {
  MemStream s(U32(bytes.size()), const_cast<char*>(bytes.data()), true, false);
  return shape.importSequences(&s);
}

std::string exportBytes(TSShape& shape) {
  std::vector<char> buf(1 << 16);
  MemStream s(U32(buf.size()), buf.data(), false, true);
  shape.exportSequences(&s);
  return std::string(buf.data(), s.getPosition());
}

// A description whose file sequences are the shape's own (the base ones dropped): the engine
// reads them from a shape file, and the tool poses them.
std::string storedInShape(const std::string& descFile) {
  std::string text = readFile(descFile);
  auto swap = [&text](const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos)
      text.replace(at, from.size(), to);
  };
  swap("\"sequences\"", "\"baseSequences\"");
  swap("\"fileSequences\"", "\"sequences\"");
  return text;
}

void write32(std::string& b, U32 v) { b.append(reinterpret_cast<const char*>(&v), 4); }
void patch32(std::string& b, size_t at, U32 v) { memcpy(&b[at], &v, 4); }

// A small version-25 file by hand: nodes by name, one identity rotation per set member of each
// sequence, each sequence one keyframe on the file nodes it names.
std::string handFile(const std::vector<std::string>& nodes,
                     const std::vector<std::vector<int>>& sequences) {
  std::string b;
  write32(b, 25);
  write32(b, U32(nodes.size()));
  for (const std::string& n : nodes) {
    write32(b, U32(n.size()));
    b += n;
  }
  write32(b, 0);
  write32(b, 0);
  U32 rotations = 0;
  for (const auto& s : sequences)
    rotations += U32(s.size());
  write32(b, rotations);
  for (U32 i = 0; i < rotations; i++) {
    const S16 q[4] = {0, 0, 0, 32767};
    b.append(reinterpret_cast<const char*>(q), 8);
  }
  for (int i = 0; i < 5; i++)
    write32(b, 0);  // translations, uniform, aligned, arbitrary scales, ground frames
  write32(b, 0);
  write32(b, U32(sequences.size()));
  std::vector<char> buf(4096);
  S32 base = 0;
  for (size_t i = 0; i < sequences.size(); i++) {
    const std::string name = "s" + std::to_string(i);
    write32(b, U32(name.size()));
    b += name;
    TSShape::Sequence seq;
    seq.numKeyframes = 1;
    seq.duration = 1;
    seq.baseRotation = base;
    for (int n : sequences[i])
      seq.rotationSet.set(n);
    base += S32(sequences[i].size());
    MemStream s(U32(buf.size()), buf.data(), false, true);
    seq.write(&s, false);
    b.append(buf.data(), s.getPosition());
  }
  write32(b, 0);
  return b;
}

// Everything a refused import must leave as it was.
std::string snapshot(const TSShape& shape) {
  std::string t = canonicalText(shape);
  t += fmt("sizes %u %u %u %u %u %u %u %u\n", shape.sequences.size(), shape.nodeRotations.size(),
           shape.nodeTranslations.size(), shape.nodeUniformScales.size(),
           shape.nodeAlignedScales.size(), shape.nodeArbitraryScaleFactors.size(),
           shape.groundTranslations.size(), shape.triggers.size());
  return t;
}

// The members of a set as " 1 2".
std::string ids(const TSIntegerSet& set) {
  std::string t;
  for (int i = 0; i < TSIntegerSet::MaxMembers; i++)
    if (set.test(i))
      t += " " + std::to_string(i);
  return t;
}

S32 seqIndex(const TSShape& shape, const char* name) { return shape.findSequence(name); }

// The imported sequences of `got` against the same sequences in `want` (read from a shape file).
void expectSameSequences(const TSShape& want, const TSShape& got, const std::string& what,
                         bool startOffsets = true) {
  for (U32 w = 0; w < want.sequences.size(); w++) {
    const TSShape::Sequence& a = want.sequences[w];
    const S32 gi = seqIndex(got, want.getName(a.nameIndex));
    ASSERT_GE(gi, 0) << what << ": " << want.getName(a.nameIndex);
    const TSShape::Sequence& b = got.sequences[U32(gi)];
    const std::string at = what + ": " + want.getName(a.nameIndex);
    EXPECT_EQ(b.numKeyframes, a.numKeyframes) << at;
    EXPECT_EQ(b.duration, a.duration) << at;
    EXPECT_EQ(b.flags, a.flags) << at;
    EXPECT_EQ(b.priority, a.priority) << at;
    if (startOffsets) {
      EXPECT_EQ(b.startOffset, a.startOffset) << at;
    }
    EXPECT_EQ(ids(b.rotationSet), ids(a.rotationSet)) << at;
    EXPECT_EQ(ids(b.translationSet), ids(a.translationSet)) << at;
    EXPECT_EQ(b.numGroundFrames, a.numGroundFrames) << at;
    for (S32 k = 0; k < a.rotationSet.count(); k++)
      for (S32 kf = 0; kf < a.numKeyframes; kf++) {
        const Quat8 &qa = want.getRotation(a, k, kf), &qb = got.getRotation(b, k, kf);
        EXPECT_NEAR(qb.getX(), qa.getX(), 1) << at << " rotation " << k << "/" << kf;
        EXPECT_NEAR(qb.getY(), qa.getY(), 1) << at << " rotation " << k << "/" << kf;
        EXPECT_NEAR(qb.getZ(), qa.getZ(), 1) << at << " rotation " << k << "/" << kf;
        EXPECT_NEAR(qb.getW(), qa.getW(), 1) << at << " rotation " << k << "/" << kf;
      }
    for (S32 k = 0; k < a.translationSet.count(); k++)
      for (S32 kf = 0; kf < a.numKeyframes; kf++)
        EXPECT_EQ(g3(got.getTranslation(b, k, kf)), g3(want.getTranslation(a, k, kf)))
            << at << " translation " << k << "/" << kf;
    for (S32 f = 0; f < a.numGroundFrames; f++) {
      EXPECT_EQ(g3(got.groundTranslations[U32(b.firstGroundFrame + f)]),
                g3(want.groundTranslations[U32(a.firstGroundFrame + f)]))
          << at << " ground " << f;
      EXPECT_TRUE(got.groundRotations[U32(b.firstGroundFrame + f)] ==
                  want.groundRotations[U32(a.firstGroundFrame + f)])
          << at << " ground rotation " << f;
    }
  }
}

// Node transforms of `shape` with walk at 0.3 and Wave at 0.6 against the tool's pose of desc.
void expectToolsPose(TSShape* shape, const std::string& descFile, const std::string& what) {
  TSShapeInstance si(shape, false, nullptr);
  TSThread* a = si.addThread();
  si.setSequence(a, shape->findSequence("walk"), 0.3f);
  TSThread* b = si.addThread();
  si.setSequence(b, shape->findSequence("Wave"), 0.6f);
  si.animate();
  std::istringstream want(
      capture(tool() + " pose " + descFile + " --thread walk:0.3 --thread Wave:0.6"));
  std::string word;
  U32 nodes = 0;
  while (want >> word) {
    ASSERT_EQ(word, "node") << what;
    U32 i;
    want >> i;
    ASSERT_LT(i, si.mNodeTransforms.size()) << what;
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 4; c++) {
        double v;
        want >> v;
        EXPECT_NEAR(si.mNodeTransforms[i](r, c), v, 1e-5) << what << ": node " << i;
      }
    nodes++;
  }
  EXPECT_EQ(nodes, shape->nodes.size()) << what;
}

TEST_F(Shapes, SequenceFilesOfEveryLayoutImportTheToolsKeyframes) {
  ShapeDisc::disc->write("full.json", storedInShape(kWalker));
  const std::string fullDesc = discPath("full.json");
  TSShape* stored = fromJson(readFile(fullDesc));
  ASSERT_TRUE(stored);
  // 8: no trigger block (the import would fail reading one); 16: keyframe records and states
  // keyframe by keyframe; 17 and 21: node states; 22 and 25: the arrays of their own.
  for (int v : {8, 16, 17, 21, 22, 25}) {
    const std::string what = "version " + std::to_string(v);
    TSShape* shape = fromJson(readFile(kWalker));
    ASSERT_TRUE(shape) << what;
    ASSERT_EQ(shape->nodeRotations.size(), 10u) << "the base shape's idle";
    const std::string bytes = seqBytes(kWalker, v);
    ASSERT_FALSE(bytes.empty()) << what;
    tapOn();
    ASSERT_TRUE(importBytes(*shape, bytes)) << what;
    tapOff();
    EXPECT_EQ(TSShape::smReadVersion, v);
    ASSERT_EQ(shape->sequences.size(), 3u) << what;
    expectSameSequences(*stored, *shape, what);
    // The file's first rotation goes behind the shape's 10: at 22 its base 0 is raised by 10,
    // at 21 (four nodes' rest states counted first) its base 4 by 6.
    EXPECT_EQ(shape->sequences[1].baseRotation, 10) << what;
    if (v >= 22) {
      EXPECT_EQ(shape->nodeRotations.size(), 20u) << what << ": exactly the file's 10 appended";
    }
    EXPECT_EQ(shape->sequences[0].baseRotation, 0) << what << ": the shape's own untouched";
    expectToolsPose(shape, fullDesc, what);
    delete shape;
  }
  delete stored;
}

TEST_F(Shapes, SequenceFileVersionWords) {
  ShapeDisc::disc->write("full.json", storedInShape(kWalker));
  TSShape* stored = fromJson(readFile(discPath("full.json")));
  ASSERT_TRUE(stored);
  const std::string v25 = seqBytes(kWalker, 25), v5 = seqBytes(kWalker, 5);
  ASSERT_FALSE(v25.empty());
  ASSERT_FALSE(v5.empty());
  const struct {
    const std::string* file;
    U32 word;
    bool imports;
    const char* what;
  } cases[] = {
      {&v25, 26, false, "version 26"},
      {&v25, 0x00010019, false, "an exporter number in the upper half"},
      {&v5, 0x80000005, true, "the top bit set: a negative, old version (no triggers)"},
  };
  for (const auto& c : cases) {
    TSShape* shape = fromJson(readFile(kWalker));
    ASSERT_TRUE(shape);
    const std::string before = snapshot(*shape);
    std::string bytes = *c.file;
    patch32(bytes, 0, c.word);
    tapOn();
    EXPECT_EQ(importBytes(*shape, bytes), c.imports) << c.what;
    tapOff();
    if (c.imports) {
      EXPECT_EQ(TSShape::smReadVersion, S32(c.word)) << c.what;
      expectSameSequences(*stored, *shape, c.what, false);
    } else {
      EXPECT_TRUE(printedLine(
          "Sequence import failed:  shape exporter newer than running executable."))
          << c.what;
      EXPECT_EQ(snapshot(*shape), before) << c.what;
    }
    delete shape;
  }
  delete stored;
}

TEST_F(Shapes, SequenceFileNodeMap) {
  const char* hands = R"({"nodes": [{"name": "root", "parent": null},
    {"name": "hand", "parent": "root"}, {"name": "hand", "parent": "root"},
    {"name": null, "parent": "root"}, {"name": null, "parent": "root"},
    {"name": "leg", "parent": "root"}]})";
  const struct {
    std::vector<std::string> nodes;
    std::vector<int> set;
    const char* shapeSet;  // the imported rotation set; null: refused with the message
    const char* message;
    const char* what;
  } cases[] = {
      {{"root", "hand", "hand"}, {1, 2}, " 1 2", nullptr, "hand and hand in order"},
      {{"hand", "hand", "hand"}, {0},
       nullptr,
       "Sequence import failed: sequence node \"hand\" duplicated more in sequence than in "
       "shape.",
       "three hands"},
      {{"", ""}, {0, 1}, " 3", nullptr, "two unnamed nodes: both the first unnamed one"},
      {{"HAND", "Leg"}, {0, 1}, " 1 5", nullptr, "names without case"},
      {{"root", "tail"}, {0},
       nullptr,
       "Sequence import failed:  sequence node \"tail\" not found in base shape.",
       "a node the shape lacks"},
  };
  for (const auto& c : cases) {
    TSShape* shape = fromJson(hands);
    ASSERT_TRUE(shape) << c.what;
    const std::string before = snapshot(*shape);
    tapOn();
    const bool ok = importBytes(*shape, handFile(c.nodes, {c.set}));
    tapOff();
    if (c.shapeSet) {
      ASSERT_TRUE(ok) << c.what;
      ASSERT_EQ(shape->sequences.size(), 1u);
      EXPECT_EQ(ids(shape->sequences[0].rotationSet), c.shapeSet) << c.what;
    } else {
      EXPECT_FALSE(ok) << c.what;
      EXPECT_TRUE(printedLine(c.message)) << c.what;
      EXPECT_EQ(snapshot(*shape), before) << c.what << ": no sequence, no name left";
      EXPECT_EQ(shape->findName("tail"), -1) << c.what;
    }
    delete shape;
  }
}

TEST_F(Shapes, SequenceFileNodesInAnotherOrderKeepTheirData) {
  ShapeDisc::disc->write("full.json", storedInShape(kWalker));
  TSShape* stored = fromJson(readFile(discPath("full.json")));
  TSShape* shape = fromJson(readFile(kWalker));
  ASSERT_TRUE(stored && shape);
  // The file lists hand before hip: its walk blocks are hand's, then hip's.
  ASSERT_TRUE(importBytes(*shape, seqBytes(kWalker, 25, " --node-order root,hand,hip,leg")));
  const TSShape::Sequence& walk = shape->sequences[U32(shape->findSequence("walk"))];
  const TSShape::Sequence& want = stored->sequences[U32(stored->findSequence("walk"))];
  EXPECT_EQ(ids(walk.rotationSet), " 1 2") << "the shape's hip and hand";
  for (S32 kf = 0; kf < 3; kf++) {
    EXPECT_TRUE(shape->getRotation(walk, 0, kf) == stored->getRotation(want, 1, kf))
        << "block 0 is the file's first (hand's), keyframe " << kf;
    EXPECT_EQ(g3(shape->getTranslation(walk, 1, kf)), g3(stored->getTranslation(want, 0, kf)));
  }
  delete shape;
  delete stored;
}

TEST_F(Shapes, SequenceFileImportedTwiceAddsTwiceAndNamesItsSequences) {
  TSShape* shape = fromJson(readFile(kWalker));
  ASSERT_TRUE(shape);
  EXPECT_EQ(shape->findName("walk"), -1);
  const std::string bytes = seqBytes(kWalker, 25);
  ASSERT_TRUE(importBytes(*shape, bytes));
  ASSERT_TRUE(importBytes(*shape, bytes));
  ASSERT_EQ(shape->sequences.size(), 5u);
  EXPECT_GE(shape->findName("walk"), 0) << "added to the name table";
  EXPECT_EQ(shape->sequences[1].nameIndex, shape->sequences[3].nameIndex);
  EXPECT_EQ(shape->sequences[3].baseRotation, shape->sequences[1].baseRotation + 10);
  delete shape;
}

TEST_F(Shapes, SequenceFileExportEqualsTheToolsRewritten) {
  TSShape* shape = fromJson(readFile(kScaled));
  ASSERT_TRUE(shape);
  ASSERT_TRUE(importBytes(*shape, seqBytes(kScaled, 25)));
  const std::string want = seqBytes(kScaled, 25, " --rewritten");
  ASSERT_FALSE(want.empty());
  EXPECT_TRUE(exportBytes(*shape) == want) << "exportSequences differs from the tool";
  // What the export wrote imports again into the bare shape as the same sequences.
  TSShape* again = fromJson(readFile(kScaled));
  ASSERT_TRUE(importBytes(*again, exportBytes(*shape)));
  EXPECT_EQ(again->sequences.size(), 1u + shape->sequences.size());
  delete again;
  delete shape;
}

TEST_F(Shapes, DamagedSequenceFilesLeaveTheShapeAsItWas) {
  const std::string v25 = seqBytes(kWalker, 25), v16 = seqBytes(kWalker, 16);
  ASSERT_FALSE(v25.empty());
  ASSERT_FALSE(v16.empty());
  TSShape* shape = fromJson(readFile(kWalker));
  ASSERT_TRUE(shape);
  const std::string before = snapshot(*shape);
  auto refused = [&](const std::string& bytes, const std::string& what) {
    tapOn();
    EXPECT_FALSE(importBytes(*shape, bytes)) << what;
    tapOff();
    EXPECT_TRUE(printedLine("Sequence import failed:  bad sequence file.")) << what;
    EXPECT_EQ(snapshot(*shape), before) << what;
  };
  // Every file cut short (counts are checked against the bytes left; v16 ends in its sequences).
  for (const std::string* file : {&v25, &v16})
    for (size_t n = 4; n < file->size(); n += 3)
      refused(file->substr(0, n), "cut at " + std::to_string(n));
  // Node names: root hip hand leg; the first count after them.
  const size_t afterNames = 8 + (4 + 4) + (4 + 3) + (4 + 4) + (4 + 3);
  std::string b = v25;
  patch32(b, 4, 193);
  refused(b, "193 nodes");
  b = v25;
  patch32(b, 8, 256);
  refused(b, "a name of 256 bytes");
  b = v25;
  patch32(b, afterNames + 8, 0x7fffffff);
  refused(b, "a rotation count beyond the file");
  // v16: the keyframe count, then the records; the first record's node state far outside.
  b = v16;
  patch32(b, afterNames + 12, 1000);
  refused(b, "a keyframe's node state outside the file's states");
  // A hand file whose sequence names rotations beyond the file's (a base past the array).
  std::string wide = handFile({"root", "hip"}, {{0, 1}});
  // The rotation count (right after the header) claims one rotation less than the set uses.
  const size_t rotCount = 8 + (4 + 4) + (4 + 3) + 8;
  patch32(wide, rotCount, 1);
  wide.erase(rotCount + 4 + 8, 8);
  refused(wide, "a sequence's rotations beyond the file's");
  // A set of seven words.
  std::string sets = handFile({"root"}, {{0}});
  const size_t setAt = sets.find(std::string("\0\0\0\0\1\0\0\0\1\0\0\0", 12));
  ASSERT_NE(setAt, std::string::npos);
  patch32(sets, setAt + 4, 7);
  refused(sets, "a set of seven words");
  delete shape;
}

}  // namespace
}  // namespace stest
