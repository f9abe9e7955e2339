// The ban list: adding, expiring and removing bans, the address rules, and the export, whose text
// the interpreter runs back into the same list.
#include <string>

#include "console/console.h"
#include "game/tools/banList.h"
#include "gameTestEnv.h"
#include "platform/platform.h"
#include "sdk/host/host.h"

namespace {

// Exercises the one global ban list, both directly and through its script functions. Since the
// list outlives a test, the fixture empties it before and after each one. It also installs a tap
// that catches the exported text in static strings, and moves time on by advancing the host's
// clock, so that bans expire without waiting.
class BanListTest : public GameTest {
protected:
  void SetUp() override {
    GameTest::SetUp();
    gBanList.clear();
    exported.clear();
    BanList::setExportTap(tap);
  }
  void TearDown() override {
    BanList::setExportTap(nullptr);
    gBanList.clear();
    GameTest::TearDown();
  }
  static void tap(const char* path, const char* text, U32 size) {
    exportedPath = path;
    exported.assign(text, size);
  }
  static S32 now() { return S32(Platform::getTime()); }
  static void seconds(U32 s) { hostAdvanceMilliseconds(s * 1000); }
  // Null when no entry has the id, which is how a test sees that a ban was dropped.
  static const BanList::BanInfo* entry(S32 id) {
    for (const BanList::BanInfo& b : gBanList.getList())
      if (b.uniqueId == id)
        return &b;
    return nullptr;
  }

  static std::string exported;
  static std::string exportedPath;
};
std::string BanListTest::exported;
std::string BanListTest::exportedPath;

TEST_F(BanListTest, BanLengthsAndExpiry) {
  // The end times are compared exactly with a later now(), which only works if the clock stands
  // still between calls.
  ASSERT_TRUE(hostClockIsVirtual());
  Con::evaluate("BanList::add(1, \"ip:10.0.0.1:5\", -1);"
                "BanList::add(2, \"ip:10.0.0.2:5\", 0);"
                "BanList::add(3, \"ip:10.0.0.3:5\", 5);",
                false, nullptr);
  // In a relative length -1 means for good, stored as 0, while 0 means ending at this very second.
  // In an absolute end time, as addBan takes it, 0 itself means for good.
  EXPECT_EQ(entry(1)->bannedUntil, 0);
  EXPECT_EQ(entry(2)->bannedUntil, now());
  EXPECT_EQ(entry(3)->bannedUntil, now() + 5);
  // A ban still holds in the second in which it ends.
  EXPECT_STREQ(Con::evaluate("return BanList::isBanned(2);", false, nullptr), "1");
  seconds(2);
  // 2 expired: dropped on the way to 3; 1 and 3 still banned.
  EXPECT_TRUE(gBanList.isBanned(3, nullptr));
  EXPECT_EQ(entry(2), nullptr);
  EXPECT_TRUE(gBanList.isBanned(1, nullptr));
  // Twelve seconds have now passed, beyond the five of ban 3; ban 1 has no end and is the one
  // entry left.
  seconds(10);
  EXPECT_FALSE(gBanList.isBanned(3, nullptr));
  EXPECT_TRUE(gBanList.isBanned(1, nullptr));
  EXPECT_EQ(gBanList.getList().size(), 1u);
  Con::evaluate("BanList::removeBan(1); BanList::removeBan(99);", false, nullptr);
  EXPECT_FALSE(gBanList.isBanned(1, nullptr));
  // The id with or without the (unused) address.
  gBanList.addBan(4, "ip:10.0.0.4:5", 0);
  EXPECT_STREQ(Con::evaluate("return BanList::isBanned(4, \"x\");", false, nullptr), "1");
  Con::evaluate("BanList::removeBan(4, \"x\");", false, nullptr);
  EXPECT_STREQ(Con::evaluate("return BanList::isBanned(4);", false, nullptr), "0");
}

TEST_F(BanListTest, AddingRules) {
  gBanList.addBan(5, "ip:1.2.3.4:1", now() - 1);
  EXPECT_EQ(gBanList.getList().size(), 0u) << "a ban that has ended adds nothing";
  gBanList.addBanRelative(5, "ip:1.2.3.4:1", 100);
  gBanList.addBanRelative(5, "ip:9.9.9.9:2", -1);
  ASSERT_EQ(gBanList.getList().size(), 1u) << "one entry per client id";
  EXPECT_STREQ(entry(5)->transportAddress, "ip:1.2.3.4:*") << "the first address stays";
  EXPECT_EQ(entry(5)->bannedUntil, 0) << "the second end time";

  struct Case {
    std::string address;
    std::string stored;
  };
  const std::string longHost(200, 'h');
  const Case cases[] = {
      {"IP:10.0.0.7:28000", "IP:10.0.0.7:*"},
      {"ip:host", "ip:host"},
      {"local:7", "local:7"},
      {"ip:" + longHost + ":80", "ip:" + longHost.substr(0, 122) + ":*"},
      {"local:" + longHost, "local:" + longHost.substr(0, 121)},
  };
  S32 id = 100;
  // Only the ip address with a port gets the wildcard. Long addresses are cut to 127 characters: 3
  // + 122 + 2 for the ip one, where the wildcard keeps its place after the cut host, and 6 + 121
  // for the local one. Each case needs a new id, because a known id keeps its first address.
  for (const Case& c : cases) {
    gBanList.addBan(id, c.address.c_str(), 0);
    EXPECT_EQ(std::string(entry(id)->transportAddress), c.stored) << c.address;
    EXPECT_LT(strlen(entry(id)->transportAddress), size_t(BanList::MaxAddressSize));
    id++;
  }
}

TEST_F(BanListTest, AddressComparison) {
  struct Case {
    const char* banned;
    const char* address;
    bool equal;
  };
  const Case cases[] = {
      {"ip:10.0.0.7:*", "IP:10.0.0.7:1234", true},
      {"ip:10.0.0.7", "ip:10.0.0.7:1234", true},
      {"ip:10.0.0.7", "ip:10.0.0.70", false},
      {"ip:10.0.0.7", "IP:10.0.0.7", true},
      {"ip:10.0.0.7:1", "ip:10.0.0.7:2", false},
      {"*", "anything", true},
      {"ip:10.0.0.7:1", "ip:10.0.0.7", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gBanList.isTAEq(c.banned, c.address), c.equal) << c.banned << " / " << c.address;
}

TEST_F(BanListTest, ExportRunsBackIntoTheSameList) {
  const S32 until = now() + 100;
  gBanList.addBan(7, "ip:10.0.0.7:5", 0);
  // The quote in this address would end the script string early and let quit() run if the export
  // did not escape it.
  gBanList.addBan(8, "local:a\"b\\c\");quit();//", until);
  Con::evaluate("BanList::export(\"bans.cs\");", false, nullptr);
  const std::string want =
      "BanList::addAbsolute(7, \"ip:10.0.0.7:*\", 0);\r\n"
      "BanList::addAbsolute(8, \"local:a\\\"b\\\\c\\\");quit();//\", " +
      std::to_string(until) + ");\r\n";
  EXPECT_EQ(exported, want);
  EXPECT_NE(exportedPath.find("bans.cs"), std::string::npos);
  // Run back: exactly the stored bans, nothing else.
  const auto before = gBanList.getList();
  // Without this the old entries would still be there, and the comparison below would pass even if
  // the script added nothing.
  gBanList.clear();
  Con::evaluate(exported.c_str(), false, nullptr);
  ASSERT_EQ(gBanList.getList().size(), before.size());
  for (U32 i = 0; i < before.size(); i++) {
    EXPECT_EQ(gBanList.getList()[i].uniqueId, before[i].uniqueId);
    EXPECT_STREQ(gBanList.getList()[i].transportAddress, before[i].transportAddress);
    EXPECT_EQ(gBanList.getList()[i].bannedUntil, before[i].bannedUntil);
  }
}

TEST_F(BanListTest, ExportWithoutTheTapWritesNothing) {
  BanList::setExportTap(nullptr);
  gBanList.addBan(7, "ip:10.0.0.7:5", 0);
  gBanList.exportToFile("bans.cs");
  EXPECT_EQ(gBanList.getList().size(), 1u);
  EXPECT_TRUE(exported.empty());
}

}  // namespace
