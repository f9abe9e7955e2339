// The shape constructor datablock: preload through the resource manager on the shapes disc (the
// tool's shape and sequence files written at test time), its renames, its missing and refused
// files, the shape's memory of imported files, and the entries on the wire.
#include <gtest/gtest.h>

#include "core/bitStream.h"
#include "core/stringTable.h"
#include "sdk/dvd/dvd.h"
#include "shapeDisc.h"
#include "shapes/tsShapeConstructor.h"

namespace stest {
namespace {

const char* kWalker = "tests/src/shapes/sequences/walker.json";

// A version-25 sequence file with no nodes and no sequences.
std::string emptySequenceFile() {
  std::string b;
  auto w = [&b](U32 v) { b.append(reinterpret_cast<const char*>(&v), 4); };
  w(25);
  w(0);     // nodes
  w(0);     // unused
  w(0);     // objects
  for (int i = 0; i < 6; i++)
    w(0);   // rotations .. ground frames
  w(0);     // unused
  w(0);     // sequences
  w(0);     // triggers
  return b;
}

class Constructor : public Shapes {
protected:
  // The files come before the resource manager's scan of the folder.
  static void SetUpTestSuite() {
    ShapeDisc::disc->write("shapes/ctor/walker.dts", bytesOf(readFile(kWalker)));
    ShapeDisc::disc->write("shapes/ctor/walker2.dts", bytesOf(readFile(kWalker)));
    const std::string out = discPath("shapes/ctor/walk.seq");
    ASSERT_EQ(run(tool() + " sequences " + kWalker + " " + out), 0);
    ShapeDisc::disc->write("shapes/ctor/empty.seq", emptySequenceFile());
    ShapeDisc::disc->write("shapes/ctor/bad.seq", std::string("\x19\0\0\0\x05\0\0\0", 8));
    hostDvdRescan();
  }
  // A constructor of base and entries (slot, text); not registered.
  static TSShapeConstructor* make(const char* base,
                                  std::initializer_list<std::pair<int, std::string>> entries) {
    TSShapeConstructor* c = new TSShapeConstructor;
    c->baseShape = StringTable->insert(base);
    for (const auto& [slot, text] : entries)
      c->sequence[slot] = StringTable->insert(text.c_str());
    return c;
  }
  static std::vector<std::string> sequenceNames(const TSShape* shape) {
    std::vector<std::string> out;
    for (U32 i = 0; i < shape->sequences.size(); i++) {
      const char* n = shape->getName(shape->sequences[i].nameIndex);
      out.push_back(n ? n : "-");
    }
    return out;
  }
};

typedef std::vector<std::string> Names;

TEST_F(Constructor, ImportsRenamesAndASecondConstructorImportsNothing) {
  TSShapeConstructor* first = make("shapes/ctor/walker.dts", {{0, "shapes/ctor/walk.seq   Run"}});
  char error[256] = "";
  ASSERT_TRUE(first->preload(true, error, sizeof(error))) << error;
  TSShape* shape = first->shape;
  ASSERT_TRUE(shape);
  EXPECT_EQ(sequenceNames(shape), (Names{"idle", "walk", "Run"})) << "the last one renamed";
  EXPECT_TRUE(shape->getSequencesConstructed());
  TSShapeConstructor* second = make("shapes/ctor/walker.dts", {{0, "shapes/ctor/walk.seq"},
                                                               {1, "shapes/ctor/missing.seq"}});
  EXPECT_TRUE(second->preload(true, error, sizeof(error)));
  EXPECT_EQ(shape->sequences.size(), 3u) << "the shape's flag: nothing imported";
  delete second;
  delete first;
}

TEST_F(Constructor, MissingAndRefusedFiles) {
  char error[256] = "";
  // Entry 1 empty: entry 2 is still imported; the missing entry 0 fails the preload.
  TSShapeConstructor* a = make("shapes/ctor/walker.dts", {{0, "shapes/ctor/none.seq"},
                                                          {2, "shapes/ctor/walk.seq"}});
  EXPECT_FALSE(a->preload(true, error, sizeof(error)));
  EXPECT_STREQ(error, "Missing sequence shapes/ctor/none.seq for shapes/ctor/walker.dts");
  TSShape* shape = a->shape;
  ASSERT_TRUE(shape);
  EXPECT_EQ(sequenceNames(shape), (Names{"idle", "walk", "Wave"}));
  EXPECT_FALSE(shape->getSequencesConstructed());
  // The next preload for that shape does not import entry 2 a second time.
  TSShapeConstructor* b = make("shapes/ctor/walker.dts", {{0, "shapes/ctor/none.seq"},
                                                          {2, "shapes/ctor/walk.seq"}});
  EXPECT_FALSE(b->preload(true, error, sizeof(error)));
  EXPECT_EQ(shape->sequences.size(), 3u);
  // An entry over 255 characters names no file; a refused file stops at once.
  TSShapeConstructor* c = make("shapes/ctor/walker2.dts",
                               {{0, std::string(300, 'x')}, {1, "shapes/ctor/bad.seq Slide"},
                                {2, "shapes/ctor/walk.seq"}});
  tapOn();
  EXPECT_FALSE(c->preload(true, error, sizeof(error)));
  tapOff();
  EXPECT_STREQ(error, "Load sequence shapes/ctor/bad.seq Slide failed for shapes/ctor/walker2.dts");
  EXPECT_TRUE(printedLine("Sequence import failed:  bad sequence file."));
  EXPECT_EQ(sequenceNames(c->shape), (Names{"idle"})) << "entry 2 never reached";
  // A base shape that cannot be loaded leaves the buffer alone.
  TSShapeConstructor* d = make("shapes/ctor/nothing.dts", {});
  strcpy(error, "kept");
  EXPECT_FALSE(d->preload(true, error, sizeof(error)));
  EXPECT_STREQ(error, "kept");
  delete d;
  delete c;
  delete b;
  delete a;
}

TEST_F(Constructor, RenameWithoutANewSequence) {
  char error[256] = "";
  // A file that adds nothing renames the shape's last sequence; a shape without sequences has
  // none to rename (and gains no name).
  TSShapeConstructor* a = make("shapes/ctor/walker.dts", {{0, "shapes/ctor/empty.seq\tRest"}});
  ASSERT_TRUE(a->preload(true, error, sizeof(error))) << error;
  EXPECT_EQ(sequenceNames(a->shape), (Names{"Rest"}));
  TSShapeConstructor* b = make("shapes/cube.dts", {{0, "shapes/ctor/empty.seq Rest"}});
  ASSERT_TRUE(b->preload(true, error, sizeof(error))) << error;
  EXPECT_EQ(b->shape->sequences.size(), 0u);
  EXPECT_EQ(b->shape->findName("Rest"), -1);
  delete b;
  delete a;
}

TEST_F(Constructor, EntriesTravelClosedUp) {
  TSShapeConstructor* server = make("shapes/ctor/walker.dts",
                                    {{0, "shapes/ctor/walk.seq"}, {2, "shapes/ctor/empty.seq"}});
  U8 buffer[1024] = {};
  BitStream out(buffer, sizeof(buffer));
  server->packData(&out);
  BitStream in(buffer, S32(out.getPosition()));
  TSShapeConstructor client;
  client.sequence[5] = StringTable->insert("stale");
  client.unpackData(&in);
  EXPECT_STREQ(client.baseShape, "shapes/ctor/walker.dts");
  EXPECT_STREQ(client.sequence[0], "shapes/ctor/walk.seq");
  EXPECT_STREQ(client.sequence[1], "shapes/ctor/empty.seq");
  for (int i = 2; i < TSShapeConstructor::MaxSequences; i++)
    EXPECT_EQ(client.sequence[i], nullptr) << "slot " << i << " cleared";
  // Both sides import the same files.
  char error[256] = "";
  ASSERT_TRUE(client.preload(false, error, sizeof(error))) << error;
  EXPECT_EQ(sequenceNames(client.shape), (Names{"idle", "walk", "Wave"}));
  delete server;
}

}  // namespace
}  // namespace stest
