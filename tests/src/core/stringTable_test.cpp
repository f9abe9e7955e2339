// The interned string table: identity, letter case, growth, lookupn and the hash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/stringTable.h"

namespace {

class StringTableTest : public ::testing::Test {
protected:
  void SetUp() override { _StringTable::create(); }
  void TearDown() override { _StringTable::destroy(); }
};

TEST_F(StringTableTest, InternsCaseInsensitivelyKeepingTheFirstSpelling) {
  const char* a = StringTable->insert("PlayerName");
  EXPECT_STREQ(a, "PlayerName");
  EXPECT_EQ(StringTable->insert("playername"), a);
  EXPECT_EQ(StringTable->insert("PLAYERNAME", false), a);
  EXPECT_EQ(StringTable->lookup("pLaYeRnAmE"), a);
  EXPECT_EQ(StringTable->lookup("playername", true), nullptr);
  EXPECT_EQ(StringTable->getItemCount(), 1u);

  // A case-sensitive insert of another spelling stores a second entry; case-insensitive searches
  // still find the first, which is ahead of it in the shared chain.
  const char* b = StringTable->insert("playername", true);
  EXPECT_NE(b, a);
  EXPECT_STREQ(b, "playername");
  EXPECT_EQ(StringTable->lookup("playername", true), b);
  EXPECT_EQ(StringTable->lookup("playername"), a);
  EXPECT_EQ(StringTable->insert("PLAYERNAME"), a);
  EXPECT_EQ(StringTable->getItemCount(), 2u);

  // The copy is the table's own.
  char buf[] = "temp";
  const char* t = StringTable->insert(buf);
  buf[0] = 'X';
  EXPECT_STREQ(t, "temp");
}

TEST_F(StringTableTest, GrowsAt59thTextAndKeepsPointersAndChainOrder) {
  const char* first = StringTable->insert("Mixed");
  const char* second = StringTable->insert("mixed", true);
  std::vector<const char*> ptrs;
  std::vector<std::string> texts;
  for (int i = 0; i < 56; i++) {
    texts.push_back("name" + std::to_string(i));
    ptrs.push_back(StringTable->insert(texts.back().c_str()));
  }
  EXPECT_EQ(StringTable->getItemCount(), 58u);
  EXPECT_EQ(StringTable->getBucketCount(), 29u);
  StringTable->insert("the59th");
  EXPECT_EQ(StringTable->getBucketCount(), 115u);
  for (size_t i = 0; i < ptrs.size(); i++)
    EXPECT_EQ(StringTable->lookup(texts[i].c_str()), ptrs[i]) << texts[i];
  EXPECT_EQ(StringTable->lookup("MIXED"), first) << "chain order survives the resize";
  EXPECT_EQ(StringTable->lookup("mixed", true), second);

  // Further growth steps: 4n - 1.
  const U32 steps[] = {459, 1835, 7339};
  const U32 growAt[] = {231, 919, 3671};
  for (int s = 0; s < 3; s++) {
    while (StringTable->getItemCount() < growAt[s] - 1)
      StringTable->insert(("g" + std::to_string(StringTable->getItemCount())).c_str());
    EXPECT_EQ(StringTable->getBucketCount(), s == 0 ? 115u : steps[s - 1]);
    StringTable->insert(("g" + std::to_string(StringTable->getItemCount())).c_str());
    EXPECT_EQ(StringTable->getBucketCount(), steps[s]) << "growth at text " << growAt[s];
  }
  EXPECT_EQ(StringTable->lookup("MIXED"), first);
}

// Case variants interned at different times, among many other texts and across several growth
// steps: a case-insensitive search always returns the spelling interned first, and the later
// spelling stays reachable case-sensitively; texts never interned are not found.
TEST_F(StringTableTest, FirstSpellingWinsAmongManyTextsAndGrowth) {
  // The second size passes 100,000 buckets, where new texts always go to the front of a chain.
  struct Case {
    int texts;
    U32 buckets;
  };
  for (const Case& c : {Case{3000, 7339}, Case{40000, 117419}}) {
    _StringTable::destroy();
    _StringTable::create();
    std::vector<const char*> first, second;
    for (int i = 0; i < c.texts; i++) {
      first.push_back(StringTable->insert(("Item_" + std::to_string(i)).c_str()));
      if (i >= 2)  // the lower-case spelling of a text interned two steps back
        second.push_back(StringTable->insert(("item_" + std::to_string(i - 2)).c_str(), true));
    }
    EXPECT_EQ(StringTable->getBucketCount(), c.buckets);
    for (int i = 0; i + 2 < c.texts; i++) {
      const std::string upper = "ITEM_" + std::to_string(i), lower = "item_" + std::to_string(i);
      ASSERT_EQ(StringTable->lookup(upper.c_str()), first[i]) << upper;
      ASSERT_EQ(StringTable->insert(lower.c_str()), first[i]) << lower;
      ASSERT_EQ(StringTable->lookup(lower.c_str(), true), second[i]) << lower;
      ASSERT_STREQ(second[i], lower.c_str());
    }
    EXPECT_EQ(StringTable->lookup(("Item_" + std::to_string(c.texts)).c_str()), nullptr);
    EXPECT_EQ(StringTable->lookup("Item_1", true), first[1]);
    EXPECT_EQ(StringTable->lookup("ITEM_1", true), nullptr);
    EXPECT_EQ(StringTable->getItemCount(), U32(2 * c.texts - 2));
  }
}

// A full 29-bucket table has chains of many lengths, so new texts go behind lone heads and in
// front of longer chains, and case variants go to the ends: every text is found (the first
// spelling case-insensitively), none is stored twice, and texts never interned are absent,
// before and after the table grows.
TEST_F(StringTableTest, ChainsOfEveryLengthFindEveryTextAndNoOther) {
  std::vector<std::string> texts;
  std::vector<const char*> first, variant;
  for (int i = 0; i < 28; i++) {
    texts.push_back("Chain" + std::to_string(i * 7919));
    first.push_back(StringTable->insert(texts.back().c_str()));
  }
  for (int i = 0; i < 28; i++) {
    std::string lower = texts[i];
    lower[0] = 'c';
    variant.push_back(StringTable->insert(lower.c_str(), true));
  }
  ASSERT_EQ(StringTable->getBucketCount(), 29u);
  for (int round = 0; round < 2; round++) {
    for (int i = 0; i < 28; i++) {
      std::string lower = texts[i];
      lower[0] = 'c';
      ASSERT_EQ(StringTable->insert(texts[i].c_str()), first[i]) << texts[i];
      ASSERT_EQ(StringTable->lookup(lower.c_str()), first[i]) << lower;
      ASSERT_EQ(StringTable->lookup(lower.c_str(), true), variant[i]) << lower;
      ASSERT_STREQ(variant[i], lower.c_str());
    }
    for (int i = 0; i < 2000; i++) {
      const std::string absent = "Chain" + std::to_string(i * 7919 + 1);
      ASSERT_EQ(StringTable->lookup(absent.c_str()), nullptr) << absent;
    }
    EXPECT_EQ(StringTable->getItemCount(), round == 0 ? 56u : 59u);
    // Three more texts: the table grows, and the second round checks the re-threaded chains.
    for (const char* t : {"grow1", "grow2", "grow3"})
      StringTable->insert(t);
    ASSERT_EQ(StringTable->getBucketCount(), 115u);
  }
}

TEST_F(StringTableTest, LookupnMatchesWholeStoredTextOfThatLength) {
  const char* eight = StringTable->insert("abcdefgh");
  StringTable->insert("abcdefghi");
  struct Case {
    const char* str;
    S32 len;
    bool caseSensitive;
    const char* want;
  };
  const Case cases[] = {
      {"abcdefghXYZ", 8, false, eight},
      {"ABCDEFGHxyz", 8, false, eight},
      {"ABCDEFGHxyz", 8, true, nullptr},
      {"abcdefg", 8, false, nullptr},       // shorter string: only 7 characters count
      {"abcdefgh", 100, false, eight},      // len past the terminator stops at it
      {"abcdefghi", 9, false, nullptr},     // filled in below
      {"abc", 0, false, nullptr},           // the empty text is not stored yet
  };
  const char* nine = StringTable->lookup("abcdefghi");
  for (const Case& c : cases) {
    const char* want = (c.len == 9) ? nine : c.want;
    EXPECT_EQ(StringTable->lookupn(c.str, c.len, c.caseSensitive), want)
        << "lookupn(\"" << c.str << "\", " << c.len << ")";
  }
  const char* empty = StringTable->insert("");
  EXPECT_STREQ(empty, "");
  EXPECT_EQ(StringTable->lookupn("abc", 0), empty);
  EXPECT_EQ(StringTable->lookup(""), empty);
}

// Every byte against every other, at places that each way of reading a text reaches (single
// bytes, half words, words, whole 16-byte steps and the overlapping last step): two texts are one
// entry exactly when their bytes are equal after lowering 'A'..'Z'; bytes 0x80..0xFF and the
// punctuation beside the letters ('@', '[', '`', '{') fold to nothing else.
TEST_F(StringTableTest, BytesFoldOnlyAsciiLettersInWordsAndTails) {
  auto fold = [](int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  struct Where {
    size_t length;
    size_t at;
  };
  const Where places[] = {{13, 2}, {13, 10}, {16, 15}, {1, 0}, {3, 1}, {6, 5},
                          {9, 4}, {17, 16}, {33, 3}, {35, 20}};
  for (const Where& w : places) {
    std::vector<std::string> texts(256);
    std::vector<const char*> entries(256);
    for (int c = 1; c < 256; c++) {
      texts[c] = std::string(w.length, 'k');
      texts[c][w.at] = char(c);
      entries[c] = StringTable->insert(texts[c].c_str());
    }
    for (int c = 1; c < 256; c++) {
      ASSERT_EQ(StringTable->lookup(texts[c].c_str()), entries[c]) << c;
      const bool exact = texts[c] == entries[c];
      EXPECT_EQ(StringTable->lookup(texts[c].c_str(), true), exact ? entries[c] : nullptr) << c;
      EXPECT_EQ(StringTable->lookupn(texts[c].c_str(), S32(w.length)), entries[c]) << c;
      for (int d = 1; d < 256; d++)
        if ((entries[c] == entries[d]) != (fold(c) == fold(d)))
          ADD_FAILURE() << "bytes " << c << " and " << d << " at " << w.at << " of " << w.length;
    }
  }
}

TEST(StringTableHash, WeightsAndHashValues) {
  struct Case {
    const char* str;
    U32 want;
  };
  // h = (h << 1) ^ w[c], w[c] = L(c)^2 mod 256.
  const Case cases[] = {
      {"", 0},
      {"a", (97 * 97) % 256},
      {"A", (97 * 97) % 256},
      {"ab", ((((97 * 97) % 256) << 1) ^ ((98 * 98) % 256))},
      {"\xC8", 64},  // byte 200 hashes by its unsigned value
  };
  for (const Case& c : cases)
    EXPECT_EQ(_StringTable::hashString(c.str), c.want) << "\"" << c.str << "\"";
  EXPECT_EQ(qvHashTable[200], 64);
  EXPECT_EQ(qvHashTable[U8('Z')], qvHashTable[U8('z')]);
  EXPECT_EQ(_StringTable::hashString("Hello World"), _StringTable::hashString("hELLO wORLD"));
  // Bits that leave the word are discarded: a long text still hashes deterministically.
  std::string longText(100, 'q');
  EXPECT_EQ(_StringTable::hashString(longText.c_str()),
            _StringTable::hashString(std::string(100, 'Q').c_str()));
}

// A text longer than a block is stored whole, in a block of its own beside the others; through
// growth every text stays found, and case variants (long or short) keep the first spelling first.
TEST_F(StringTableTest, TextLongerThanABlockIsStoredWhole) {
  std::string big(40000, 'x');
  big[39999] = 'y';
  const char* p = StringTable->insert(big.c_str());
  EXPECT_EQ(std::string(p), big);
  EXPECT_EQ(StringTable->lookup(big.c_str()), p);
  std::string bigUpper = big;
  bigUpper[0] = 'X';
  const char* pUpper = StringTable->insert(bigUpper.c_str(), true);
  EXPECT_NE(pUpper, p);
  const char* after = StringTable->insert("small");
  const char* afterUpper = StringTable->insert("SMALL", true);
  EXPECT_STREQ(after, "small");
  EXPECT_EQ(std::string(p), big);
  std::vector<std::string> texts;
  std::vector<const char*> stored;
  for (int i = 0; i < 3000; i++) {
    texts.push_back("grow" + std::to_string(i));
    if (i % 500 == 0)
      texts.back() += std::string(20000, 'z');
    stored.push_back(StringTable->insert(texts.back().c_str()));
  }
  EXPECT_GE(StringTable->getBucketCount(), 1835u);
  EXPECT_EQ(StringTable->lookup(bigUpper.c_str()), p);
  EXPECT_EQ(StringTable->lookup(bigUpper.c_str(), true), pUpper);
  EXPECT_EQ(StringTable->lookup("SMALL"), after);
  EXPECT_EQ(StringTable->lookup("SMALL", true), afterUpper);
  for (size_t i = 0; i < texts.size(); i++)
    ASSERT_EQ(StringTable->lookup(texts[i].c_str()), stored[i]) << texts[i].substr(0, 8);
}

TEST_F(StringTableTest, CreateTwiceKeepsTheTable) {
  const char* a = StringTable->insert("kept");
  _StringTable* t = StringTable;
  _StringTable::create();
  EXPECT_EQ(StringTable, t);
  EXPECT_EQ(StringTable->lookup("kept"), a);
}

// The value cells: null for a new text, one pair per stored text (so shared by every spelling
// found case-insensitively, apart for a case-sensitive variant), kept across growth; clearCells
// empties one kind in every text and leaves the other.
TEST_F(StringTableTest, ValueCellsBelongToTheStoredTextAndSurviveGrowth) {
  const char* a = StringTable->insert("Bound");
  const char* variant = StringTable->insert("BOUND", true);
  EXPECT_EQ(_StringTable::getCell(a, _StringTable::ObjectCell), nullptr);
  EXPECT_EQ(_StringTable::getCell(a, _StringTable::NamespaceCell), nullptr);
  int objectValue = 0, namespaceValue = 0;
  StringTable->setCell(a, _StringTable::ObjectCell, &objectValue);
  StringTable->setCell(StringTable->insert("bound"), _StringTable::NamespaceCell, &namespaceValue);
  EXPECT_EQ(_StringTable::getCell(variant, _StringTable::ObjectCell), nullptr);
  std::vector<const char*> many;
  for (int i = 0; i < 2000; i++) {
    many.push_back(StringTable->insert(("cell" + std::to_string(i)).c_str()));
    if (i % 2)
      StringTable->setCell(many.back(), _StringTable::ObjectCell, &many);
  }
  EXPECT_GT(StringTable->getBucketCount(), 459u);
  EXPECT_EQ(_StringTable::getCell(StringTable->lookup("BOUND"), _StringTable::ObjectCell),
            &objectValue);
  EXPECT_EQ(_StringTable::getCell(a, _StringTable::NamespaceCell), &namespaceValue);
  EXPECT_STREQ(a, "Bound");
  EXPECT_STREQ(variant, "BOUND");
  for (size_t i = 0; i < many.size(); i++)
    ASSERT_EQ(_StringTable::getCell(many[i], _StringTable::ObjectCell), i % 2 ? &many : nullptr) << i;

  StringTable->clearCells(_StringTable::ObjectCell);
  EXPECT_EQ(_StringTable::getCell(a, _StringTable::ObjectCell), nullptr);
  for (const char* m : many)
    ASSERT_EQ(_StringTable::getCell(m, _StringTable::ObjectCell), nullptr) << m;
  EXPECT_EQ(_StringTable::getCell(a, _StringTable::NamespaceCell), &namespaceValue);
}

}  // namespace
