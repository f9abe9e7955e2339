// The interned string table: identity, letter case, growth, lookupn and the hash.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include <stdint.h>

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

// The nominal bucket count the growth rule gives for a count of distinct texts.
U32 bucketsFor(U32 texts) {
  U32 n = 29;
  for (U32 i = 1; i <= texts; i++)
    if (i > 2 * n)
      n = 4 * n - 1;
  return n;
}

// A random mix of inserts and lookups, both comparisons, over texts with many case variants and
// of lengths from 0 to past a block, against a plain list in interning order: a case-insensitive
// request answers the first stored text equal to it after folding, a case-sensitive one the equal
// text; the counts follow the growth rule through many growths. Value cells made between the
// texts (every third new text is bound) keep their values.
TEST_F(StringTableTest, RandomMixMatchesAPlainModel) {
  auto fold = [](std::string t) {
    for (char& c : t)
      if (c >= 'A' && c <= 'Z')
        c = char(c + 32);
    return t;
  };
  std::vector<std::string> stored;  // in interning order
  std::vector<const char*> entries;
  std::unordered_map<std::string, std::vector<size_t>> spellings;  // folded text -> stored indices
  auto modelFind = [&](const std::string& t, bool caseSensitive) -> const char* {
    auto it = spellings.find(fold(t));
    if (it == spellings.end())
      return nullptr;
    for (size_t i : it->second)
      if (!caseSensitive || stored[i] == t)
        return entries[i];
    return nullptr;
  };
  uint64_t seed = 88172645463325252ull;
  auto next = [&] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  auto makeText = [&]() {
    const U64 r = next();
    std::string t;
    if (r % 97 == 0)
      t = std::string(16376 + r % 300, 'l');  // past a block
    else if (r % 5 == 0)
      t = "Aa";  // short texts with case variants
    else
      t = "name" + std::to_string((r >> 8) % 6000);
    for (size_t i = 0; i < t.size() && i < 8; i++)
      if ((r >> (20 + i)) & 1 && t[i] >= 'a' && t[i] <= 'z')
        t[i] = char(t[i] - 32);
    if (r % 7 == 0)
      t += char('a' + (r >> 40) % 26);
    return t;
  };
  for (int op = 0; op < 24000; op++) {
    const std::string t = makeText();
    const bool caseSensitive = next() % 3 == 0;
    const char* want = modelFind(t, caseSensitive);
    if (next() % 2) {
      const char* got = StringTable->insert(t.c_str(), caseSensitive);
      if (want) {
        ASSERT_EQ(got, want) << op << " " << t.substr(0, 12);
      } else {
        ASSERT_EQ(std::string(got), t);
        ASSERT_EQ(modelFind(t, false) == nullptr, StringTable->lookup(t.c_str()) == got) << op;
        spellings[fold(t)].push_back(stored.size());
        if (stored.size() % 3 == 0)
          StringTable->setCell(got, _StringTable::NamespaceCell, &stored);
        stored.push_back(t);
        entries.push_back(got);
      }
      ASSERT_EQ(StringTable->getItemCount(), U32(stored.size()));
      ASSERT_EQ(StringTable->getBucketCount(), bucketsFor(U32(stored.size()))) << op;
    } else {
      ASSERT_EQ(StringTable->lookup(t.c_str(), caseSensitive), want) << op << " " << t.substr(0, 12);
      const std::string longer = t + "tail";
      ASSERT_EQ(StringTable->lookupn(longer.c_str(), S32(t.size()), caseSensitive), want) << op;
    }
  }
  EXPECT_GT(stored.size(), 5000u);
  for (size_t i = 0; i < stored.size(); i++) {
    ASSERT_EQ(StringTable->lookup(stored[i].c_str(), true), entries[i]) << i;
    ASSERT_EQ(StringTable->lookup(fold(stored[i]).c_str()), modelFind(stored[i], false)) << i;
    ASSERT_EQ(_StringTable::getCell(entries[i], _StringTable::NamespaceCell),
              i % 3 == 0 ? &stored : nullptr) << i;
  }
}

// All 64 letter-case spellings of one text, interned case-sensitively into a fresh table: one
// run of equal hashes, long enough to reach past the last home and the overflow slots behind it
// for the texts whose home lies in the upper part (several of the twelve tried). Every spelling
// stays its own entry and the first wins case-insensitively, before and after growth.
TEST_F(StringTableTest, AllCaseSpellingsOfOneTextKeepTheirOrder) {
  for (int base = 0; base < 12; base++) {
    _StringTable::destroy();
    _StringTable::create();
    const std::string text = "casebs" + std::to_string(10 + base);  // six letters, two digits
    std::vector<std::string> spellings;
    std::vector<const char*> entries;
    for (int mask = 0; mask < 256; mask++) {
      std::string t = text;
      for (int i = 0; i < 8; i++)
        if ((mask >> i) & 1 && t[i] >= 'a' && t[i] <= 'z')
          t[i] = char(t[i] - 32);
      if (std::find(spellings.begin(), spellings.end(), t) != spellings.end())
        continue;  // digits have no case
      spellings.push_back(t);
      entries.push_back(StringTable->insert(t.c_str(), true));
    }
    for (int round = 0; round < 2; round++) {
      for (size_t i = 0; i < spellings.size(); i++) {
        ASSERT_EQ(StringTable->lookup(spellings[i].c_str(), true), entries[i]) << spellings[i];
        ASSERT_STREQ(entries[i], spellings[i].c_str());
        ASSERT_EQ(StringTable->lookup(spellings[i].c_str()), entries[0]) << spellings[i];
      }
      ASSERT_EQ(StringTable->insert("CASEBS"), StringTable->insert("casebs"));
      for (int i = 0; i < 3000; i++)  // several growths with the run in place
        StringTable->insert(("other" + std::to_string(i)).c_str());
    }
  }
}

// lookupn at every prefix of a text whose prefixes of even length are stored: a prefix is found
// exactly when its length is one of them, in either letter case, and a length past the end stops
// at the terminator.
TEST_F(StringTableTest, LookupnAtEveryPrefix) {
  const std::string text = "Prefixes_of_a_text_longer_than_two_words_0123456789";
  std::vector<const char*> stored(text.size() + 1, nullptr);
  for (size_t k = 0; k <= text.size(); k += 2)
    stored[k] = StringTable->insert(text.substr(0, k).c_str());
  std::string upper = text;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z')
      c = char(c - 32);
  for (size_t k = 0; k <= text.size() + 3; k++) {
    const char* want = stored[std::min(k, text.size())];
    ASSERT_EQ(StringTable->lookupn(text.c_str(), S32(k)), want) << k;
    ASSERT_EQ(StringTable->lookupn(upper.c_str(), S32(k)), want) << k;
    ASSERT_EQ(StringTable->lookupn(upper.c_str(), S32(k), true), k < 1 ? want : nullptr) << k;
  }
}

}  // namespace
