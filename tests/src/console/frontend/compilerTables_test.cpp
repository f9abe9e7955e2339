// Compiler tables and compiler memory.
#include <gtest/gtest.h>

#include <string.h>
#include <cmath>
#include <strings.h>

#include <limits>
#include <string>
#include <vector>

#include "console/compiler.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "frontendTestEnv.h"
#include "platform/memory.h"

namespace {

// Every test starts with emptied compiler memory and reset tables, so offsets and indexes can be
// stated as fixed numbers. A test that uses these tables without the fixture would see what the
// previous one left.
class CompilerTables : public ::testing::Test {
protected:
  void SetUp() override {
    Compiler::consoleAllocReset();
    Compiler::resetTables();
  }
  void TearDown() override { Compiler::consoleAllocReset(); }
};

TEST_F(CompilerTables, StringTableSharesEqualTexts) {
  Compiler::CompilerStringTable& t = Compiler::getGlobalStringTable();
  U32 abc = t.add("abc");
  EXPECT_EQ(t.add("abc"), abc);
  // The second argument asks for an exact match of case, so "ABC" does not share the entry of
  // "abc" and gets its own offset.
  U32 upper = t.add("ABC", true);
  EXPECT_NE(upper, abc);
  EXPECT_EQ(t.add("aBc", false), abc);  // the first entry that matches ignoring case
  U32 tagged = t.add("a", true, true);
  U32 plain = t.add("a", true, false);
  EXPECT_NE(tagged, plain);
  // The tagged "a" takes 7 bytes although its text needs 2, and a tagged text does not share its
  // entry with an equal untagged one.
  EXPECT_EQ(plain, tagged + 7);  // the tagged entry reserves 7 bytes
  U32 seven = t.addIntString(7);
  EXPECT_EQ(t.add("7"), seven);
  EXPECT_EQ(t.addFloatString(0.25), t.add("0.25"));
  // In order of entry, terminators included: "abc" 4, "ABC" 4, tagged "a" 7, plain "a" 2, "7" 2
  // and "0.25" 5, which makes 24. The repeated texts add nothing.
  EXPECT_EQ(t.totalLen, 4u + 4u + 7u + 2u + 2u + 5u);

  // Lays all texts out in one block in which the numbers returned by add are byte offsets. The
  // caller owns the block and releases it with dFree.
  char* built = t.build();
  ASSERT_NE(built, nullptr);
  EXPECT_STREQ(built + abc, "abc");
  EXPECT_STREQ(built + upper, "ABC");
  EXPECT_STREQ(built + tagged, "a");
  // The bytes reserved behind a tagged text have to be zero, not left over.
  EXPECT_EQ(memcmp(built + tagged, "a\0\0\0\0\0\0", 7), 0);
  EXPECT_STREQ(built + seven, "7");
  dFree(built);
}

TEST_F(CompilerTables, FloatTableAndCurrentTables) {
  Compiler::CompilerFloatTable& f = Compiler::getFunctionFloatTable();
  // add returns a ticket for this use, not the position in the table; indexOf turns it into one.
  // The second 0.5 therefore resolves to index 0 like the first.
  const U32 half = f.add(0.5);
  const U32 two = f.add(2.0);
  const U32 again = f.add(0.5);
  EXPECT_EQ(f.indexOf(half), 0u);
  EXPECT_EQ(f.indexOf(two), 1u);
  EXPECT_EQ(f.indexOf(again), 0u);
  EXPECT_EQ(Compiler::floatConstIndex(two), 1u);  // a function ticket names its table
  F64* built = f.build();
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built[0], 0.5);
  EXPECT_EQ(built[1], 2.0);
  dFree(built);

  // Points the current tables at the function tables first, so that the reset has something to
  // undo: it must bring back the global ones and empty both kinds.
  Compiler::setCurrentFloatTable(&f);
  Compiler::setCurrentStringTable(&Compiler::getFunctionStringTable());
  Compiler::resetTables();
  EXPECT_EQ(Compiler::getCurrentFloatTable(), &Compiler::getGlobalFloatTable());
  EXPECT_EQ(Compiler::getCurrentStringTable(), &Compiler::getGlobalStringTable());
  EXPECT_EQ(f.size(), 0u);
  // An empty table builds no block at all, so a caller has to expect null.
  EXPECT_EQ(f.build(), nullptr);
  EXPECT_EQ(Compiler::getGlobalStringTable().build(), nullptr);
}

// The hashed lookups give what a scan of the entries in insertion order gives, across several
// growths of the bucket arrays: texts that differ only in case or tag, 0 and -0, NaN.
TEST_F(CompilerTables, HashedLookupsMatchAnInsertionOrderScan) {
  // One entry of the plain model the table is compared with: its text, its tag and the byte offset
  // it should have.
  struct Ref {
    std::string text;
    bool tag;
    U32 start;
  };
  std::vector<Ref> ref;
  U32 total = 0;
  Compiler::CompilerStringTable& t = Compiler::getGlobalStringTable();
  for (U32 i = 0; i < 3000; i++) {
    // 1000 different numbers come round three times. Every third text has a capital K, every
    // seventh is tagged and every second look-up is case-sensitive, so texts meet again with other
    // combinations of the three.
    std::string text = "k" + std::to_string(i % 1000);
    if (i % 3 == 1)
      text[0] = 'K';
    const bool tag = i % 7 == 0;
    const bool caseSens = i % 2 == 0;
    U32 want = U32_MAX;
    // The first entry in order of insertion wins. This matters for look-ups that ignore case,
    // where both "k5" and "K5" could match.
    for (const Ref& r : ref) {
      const bool same = caseSens ? r.text == text : !strcasecmp(r.text.c_str(), text.c_str());
      if (r.tag == tag && same) {
        want = r.start;
        break;
      }
    }
    if (want == U32_MAX) {
      want = total;
      ref.push_back({text, tag, total});
      const U32 len = U32(text.size()) + 1;
      // Tagged entries take at least 7 bytes: a tagged "k5" needs 3 with its terminator but moves
      // the next offset by 7.
      total += tag && len < 7 ? 7 : len;
    }
    ASSERT_EQ(t.add(text.c_str(), caseSens, tag), want) << text << " tag " << tag;
  }
  EXPECT_EQ(t.totalLen, total);

  // Floats: entries in first-use order, as a scan would number them. The values include both
  // zeros (-0 first, so the entry keeps -0), NaNs, repeats far apart, and values whose bits differ
  // in one byte only, at each byte position.
  std::vector<F64> uses = {-0.0, 0.0, std::numeric_limits<F64>::quiet_NaN(), 1.5,
                           std::numeric_limits<F64>::quiet_NaN(), 0.0};
  for (U32 i = 0; i < 2000; i++)
    uses.push_back(F64(i % 700) + 0.5);
  for (U32 byte = 0; byte < 8; byte++) {
    for (U32 k = 0; k < 3; k++) {
      // Starts from the bits of 1.5 and flips low bits of one byte by 1, 2 or 3. Values that
      // differ in a single byte would be confused by a hash that overlooks that byte.
      U64 bits = 0x3ff8000000000000ull ^ (U64(k + 1) << (8 * byte));
      F64 v;
      memcpy(&v, &bits, sizeof(v));
      uses.push_back(v);
    }
  }
  // Repeats earlier values in steps of 37. The list grows by one with each pass, so the modulus
  // grows as well.
  for (U32 i = 0; i < 300; i++)
    uses.push_back(uses[(i * 37) % uses.size()]);
  std::vector<F64> entries;
  std::vector<U32> want;
  for (F64 v : uses) {
    U32 at = U32(entries.size());
    // v == v is false for NaN, so each NaN skips the search and becomes an entry of its own. 0.0
    // == -0.0 is true, so both zeros share the entry made by the first.
    for (U32 j = 0; v == v && j < entries.size(); j++)
      if (entries[j] == v) {
        at = j;
        break;
      }
    if (at == entries.size())
      entries.push_back(v);
    want.push_back(at);
  }
  Compiler::CompilerFloatTable& f = Compiler::getGlobalFloatTable();
  // All uses are entered before the first index is asked for, so the whole set is resolved
  // together.
  std::vector<U32> tickets;
  for (F64 v : uses)
    tickets.push_back(f.add(v));
  for (size_t i = 0; i < uses.size(); i++)
    ASSERT_EQ(f.indexOf(tickets[i]), want[i]) << "use " << i << " of " << uses[i];
  ASSERT_EQ(f.size(), U32(entries.size()));
  F64* built = f.build();
  ASSERT_NE(built, nullptr);
  // Compares bytes instead of values, because == would accept 0 for -0 and would reject a correct
  // NaN.
  EXPECT_EQ(memcmp(built, entries.data(), entries.size() * sizeof(F64)), 0);
  EXPECT_TRUE(std::signbit(built[0]));
  dFree(built);
  // A use entered after resolution is resolved with the rest on the next query.
  const U32 late = f.add(1.5);
  // The entries begin -0, NaN, 1.5, so 1.5 is at index 2. tickets[3] is its first use and must
  // still give the same index after the late one.
  EXPECT_EQ(f.indexOf(late), 2u);
  EXPECT_EQ(f.indexOf(tickets[3]), 2u);
}

TEST_F(CompilerTables, IdentifiersAndWords) {
  StringTableEntry name = StringTable->insert("someIdent");
  EXPECT_EQ(Compiler::precompileIdent(name), Compiler::getGlobalStringTable().add("someIdent"));
  EXPECT_EQ(Compiler::precompileIdent(nullptr), 0u);
  // Packing the table entry into code words and reading it back must give the same pointer, not
  // just an equal text.
  EXPECT_EQ(Compiler::U32toSTE(Compiler::evalSTEtoU32(name, 4)), name);

  // Returns 0 and notes position 4 in the identifier table; the real offset is not known from the
  // return value.
  EXPECT_EQ(Compiler::compileSTEtoU32(name, 4), 0u);
  Compiler::compileSTEtoU32(StringTable->insert("other"), 6);
  Compiler::compileSTEtoU32(name, 9);
  Compiler::compileSTEtoU32(name, 12);
  // Newest identifier first; later positions follow the first one, newest first.
  Compiler::CompilerIdentTable::Entry* e = Compiler::getIdentTable().list;
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->label, StringTable->insert("other"));
  ASSERT_NE(e->next, nullptr);
  EXPECT_EQ(e->next->label, name);
  std::string ips;
  // Follows nextIdent, which links the positions of one identifier, while next links different
  // identifiers. The uses at 4, 9 and 12 therefore come out as 4, 12, 9.
  for (auto* p = e->next; p; p = p->nextIdent)
    ips += std::to_string(p->ip) + " ";
  EXPECT_EQ(ips, "4 12 9 ");
}

TEST_F(CompilerTables, TextNumbers) {
  startMessageTap();
  EXPECT_EQ(Compiler::consoleStringToNumber("5", nullptr, 0), 5.0);
  EXPECT_EQ(Compiler::consoleStringToNumber("TRUE", "f.cs", 1), 1.0);
  EXPECT_EQ(Compiler::consoleStringToNumber("false", "f.cs", 1), 0.0);
  EXPECT_EQ(Compiler::consoleStringToNumber("abc", nullptr, 2), 0.0);
  EXPECT_EQ(Compiler::consoleStringToNumber("abc", "f.cs", 3), 0.0);
  // Only the last call reports anything: the same text without a file name gives 0 silently, and
  // "false" is a proper 0 that needs no message.
  EXPECT_EQ(stopMessageTap(), "f.cs (3): string always evaluates to 0.\n");
}

TEST_F(CompilerTables, MemoryIsAlignedAndServesLargePieces) {
  // The odd sizes would leave the next piece unaligned if they were not rounded up, and 20000 is
  // far larger than its neighbours. The small request at the end checks that ordinary pieces still
  // work after it.
  for (U32 size : {1u, 3u, 8u, 13u, 20000u, 5u}) {
    void* p = Compiler::consoleAlloc(size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << size;
    // Writes the whole piece, so each byte asked for has to be usable.
    memset(p, 0xAB, size);
  }
}

}  // namespace

namespace {

TEST_F(CompilerTables, SerialisedForms) {
  Compiler::CompilerStringTable& t = Compiler::getGlobalStringTable();
  t.add("ab");
  t.add("x", true, true);
  Compiler::CompilerFloatTable& f = Compiler::getGlobalFloatTable();
  f.add(1.5);
  Compiler::compileSTEtoU32(StringTable->insert("ab"), 3);
  Compiler::compileSTEtoU32(StringTable->insert("ab"), 8);

  U8 buf[128] = {};
  // The stream writes straight into buf, which starts zeroed and is larger than the 46 bytes
  // expected.
  MemStream st(sizeof(buf), buf);
  t.write(st);
  f.write(st);
  Compiler::getIdentTable().write(st);
  // Numbers are written as 32-bit words, lowest byte first. The string total is 3 + 7 = 10. Each
  // identifier gives its string offset, the number of its positions and then the positions, so two
  // uses of "ab" make one record.
  const U8 expected[] = {
      10, 0, 0, 0, 'a', 'b', 0, 'x', 0, 0, 0, 0, 0, 0,       // strings: total, "ab", tagged "x"
      1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F,               // floats: count, 1.5
      1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 8, 0, 0, 0,  // idents: "ab" at 0, ips 3, 8
  };
  // Checked along with the bytes, since the comparison below would not notice extra output after
  // the expected part.
  EXPECT_EQ(st.getPosition(), sizeof(expected));
  EXPECT_EQ(memcmp(buf, expected, sizeof(expected)), 0);
}

}  // namespace
