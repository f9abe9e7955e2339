// The tagged-string tables: ids and growth of the global table, reference counts, expansion, and
// a connection's use-ordered table of announced texts.
#include <gtest/gtest.h>

#include "net/netStringTable.h"
#include "netTestEnv.h"

namespace {

// These tests drive the tagged-string tables through their public calls and compare ids, capacity,
// counts and expanded text with exact values. Those values hold only because each test starts on a
// new global table, which the fixture puts in place once the base set-up is done. The last test
// goes further: it announces texts over a connected pair, steps the network and reads the result
// back on the receiving side.
class Strings : public NetTest {
protected:
  void SetUp() override {
    NetTest::SetUp();
    // A fresh global table for each test, so ids start at 1.
    NetStringTable::destroy();
    NetStringTable::create();
  }
};

}  // namespace

// Ids start at 1, so a table of 16 entries has room for ids 1 to 15. Fourteen texts leave the
// capacity at 16, and the one that takes id 15 doubles it to 32. Texts added earlier must keep
// their ids across that growth.
TEST_F(Strings, IdsAndGrowth) {
  NetStringTable* t = gNetStringTable;
  EXPECT_EQ(t->addString("first"), 1u);
  for (U32 i = 2; i <= 14; i++)
    EXPECT_EQ(t->addString(("text " + std::to_string(i)).c_str()), i);
  EXPECT_EQ(t->getCapacity(), 16u);
  EXPECT_EQ(t->addString("fifteenth"), 15u);
  EXPECT_EQ(t->getCapacity(), 32u) << "the last initial entry makes the table grow";
  EXPECT_EQ(t->addString("sixteenth"), 16u);
  EXPECT_STREQ(t->lookupString(1), "first");
  EXPECT_STREQ(t->lookupString(15), "fifteenth");
  // A freed id is the next one handed out.
  t->removeString(7);
  EXPECT_EQ(t->lookupString(7), nullptr);
  EXPECT_EQ(t->addString("reuse"), 7u);
}

TEST_F(Strings, RepackKeepsLiveTexts) {
  NetStringTable* t = gNetStringTable;
  std::vector<U32> ids;
  for (U32 i = 0; i < 100; i++)
    ids.push_back(t->addString(("pooled " + std::to_string(i)).c_str()));
  for (U32 i = 0; i < 100; i += 2)
    t->removeString(ids[i]);
  t->repack();
  for (U32 i = 1; i < 100; i += 2)
    EXPECT_EQ(std::string(t->lookupString(ids[i])), "pooled " + std::to_string(i));
  // Adding a text that is already held returns its existing id, so this shows that lookup by text
  // still works after the repack, not just lookup by id.
  EXPECT_EQ(t->addString("pooled 51"), ids[51]) << "still found by its text";
}

TEST_F(Strings, CaseAndReferenceCounts) {
  NetStringTable* t = gNetStringTable;
  const U32 a = t->addString("Hello"), b = t->addString("hello");
  EXPECT_NE(a, b) << "texts compare case-sensitively";
  EXPECT_EQ(t->addString("Hello"), a);
  EXPECT_EQ(t->getRefCount(a), 2u);
  // Native and script references are counted apart. Here the native count falls from 2 to 1, the
  // script count rises to 1, and the next native release leaves only the script reference holding
  // the text.
  t->removeString(a);
  t->incStringRefScript(a);
  t->removeString(a);
  EXPECT_STREQ(t->lookupString(a), "Hello") << "the script reference keeps it";
  t->removeString(a, true);
  EXPECT_EQ(t->lookupString(a), nullptr);
  // Releasing what is not held changes nothing; a script release of a native-only text logs.
  t->removeString(a, true);
  t->removeString(a, false);
  EXPECT_STREQ(t->lookupString(b), "hello");
  PrintCapture cap;
  t->removeString(b, true);
  EXPECT_TRUE(cap.contains("removeTaggedString failed!  Ref count is already 0 for string: hello"));
  EXPECT_STREQ(t->lookupString(b), "hello");
  // Id 0 is never handed out and the others lie past this table's 16 entries, so every call must
  // leave the table alone.
  for (U32 id : {0u, 32u, 1000000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(t->lookupString(id), nullptr) << id;
    t->removeString(id, true);
    t->incStringRef(id);
  }
}

TEST_F(Strings, Expansion) {
  NetStringTable* t = gNetStringTable;
  const U32 f = t->addString("%1 and %2");
  const U32 y = t->addString("y");
  // A tag is the byte 1, the id in decimal, a space and the text. Expansion copies what follows
  // the space, so a tag without one adds nothing.
  const std::string yTag = "\x01" + std::to_string(y) + " y";
  const std::string prefix = "\x01" + std::to_string(f) + " ";
  char out[64];
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string want;
  } cases[] = {
      {"plain and expanded tag", {"x", yTag}, prefix + "x and y"},
      {"missing second", {"x"}, prefix + "x and "},
      {"bare tag contributes nothing", {"x", "\x01" "5"}, prefix + "x and "},
  };
  for (const Case& k : cases) {
    std::vector<const char*> argv;
    // Taken by reference because argv keeps pointers into these strings; a copy would be gone
    // before the expansion reads them.
    for (const std::string& a : k.args)
      argv.push_back(a.c_str());
    t->expandString(f, out, sizeof(out), U32(argv.size()), argv.data());
    EXPECT_EQ(std::string(out), k.want) << k.name;
  }
  t->expandString(9999, out, sizeof(out), 0, nullptr);
  EXPECT_EQ(std::string(out), "\x01" "9999 <NULL>");
  char small[8];
  const char* argv[] = {"a long argument"};
  t->expandString(f, small, sizeof(small), 1, argv);
  // Seven characters and the terminator fill the 8 bytes: the byte 1, "1", a space and "a lo".
  EXPECT_EQ(strlen(small), 7u) << "cut to the buffer";
}

TEST_F(Strings, ConnectionTableReusesTheLeastRecent) {
  ProbeConnection* c = makePair();
  // Two more texts than the 32 indices, 0 to 31, so the last two must each replace an older one.
  std::vector<StringHandle> texts;
  for (U32 i = 0; i < 34; i++)
    texts.push_back(StringHandle(("announced " + std::to_string(i)).c_str()));
  EXPECT_EQ(c->getNetSendId(texts[0]), 0u) << "never passed";
  bool has = true;
  EXPECT_EQ(c->checkString(texts[0], &has), 0u);
  EXPECT_FALSE(has);
  for (U32 i = 1; i < 32; i++)
    EXPECT_EQ(c->checkString(texts[i]), i);
  EXPECT_EQ(c->checkString(texts[0]), 0u) << "used again: most recent now";
  EXPECT_EQ(c->checkString(texts[32]), 1u) << "index 1 is the least recent";
  EXPECT_EQ(c->checkString(texts[33]), 2u);
  EXPECT_EQ(c->getNetSendId(texts[1]), 0u) << "replaced";
  netStep(64);
  // Preset to the opposite of the expected result, so the check passes only if checkString writes
  // the flag.
  has = false;
  c->checkString(texts[32], &has);
  EXPECT_TRUE(has) << "acknowledged announcement";
  StringHandle onPeer = serverOf(c)->translateRemoteStringId(1);
  EXPECT_STREQ(onPeer.getString(), "announced 32");
  // The indices end at 31, so 32 must give an invalid handle.
  EXPECT_FALSE(serverOf(c)->translateRemoteStringId(32).isValidString());
}
