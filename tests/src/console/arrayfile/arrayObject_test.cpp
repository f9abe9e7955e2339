// Array: the registered method records, the sort and echo messages, and the sorts against
// Python's sorted() on random data full of ties (case variants, equal numbers in other texts),
// where only the order of the compared texts is fixed. The behaviour of each method is covered by
// tests/scripts/library/array.cs through the script runner.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "arrayfileTestEnv.h"
#include "console/arrayObject.h"
#include "console/consoleConstructor.h"
#include "core/stringTable.h"
#include "platform/platform.h"

namespace {

using aftest::PrintCapture;
using aftest::SimTest;

enum Kind { S, I, V, B };

struct Method {
  const char* className;
  const char* name;
  S32 minArgs, maxArgs;  // the name and the object count as the first two arguments
  Kind kind;
};

Kind kindOf(const ConsoleConstructor* c) {
  return c->stringCallback ? S : c->intCallback ? I : c->voidCallback ? V : B;
}

TEST(ArrayFileRegistry, MethodsAreRegisteredWithTheirCounts) {
  const Method methods[] = {
      {"Array", "getIndexFromValue", 3, 3, I}, {"Array", "getIndexFromKey", 3, 3, I},
      {"Array", "getValue", 3, 3, S},          {"Array", "getKey", 3, 3, S},
      {"Array", "setKey", 4, 4, V},            {"Array", "setValue", 4, 4, V},
      {"Array", "count", 2, 2, I},             {"Array", "countValue", 3, 3, I},
      {"Array", "countKey", 3, 3, I},          {"Array", "add", 4, 4, V},
      {"Array", "push_back", 4, 4, V},         {"Array", "push_front", 4, 4, V},
      {"Array", "insert", 5, 5, V},            {"Array", "pop_back", 2, 2, V},
      {"Array", "pop_front", 2, 2, V},         {"Array", "erase", 3, 3, V},
      {"Array", "empty", 2, 2, V},             {"Array", "uniqueValue", 2, 2, V},
      {"Array", "uniqueKey", 2, 2, V},         {"Array", "duplicate", 3, 3, B},
      {"Array", "crop", 3, 3, B},              {"Array", "append", 3, 3, B},
      {"Array", "sort", 2, 3, V},              {"Array", "sorta", 2, 2, V},
      {"Array", "sortd", 2, 2, V},             {"Array", "sortk", 2, 3, V},
      {"Array", "sortka", 2, 2, V},            {"Array", "sortkd", 2, 2, V},
      {"Array", "sortn", 2, 3, V},             {"Array", "sortna", 2, 2, V},
      {"Array", "sortnd", 2, 2, V},            {"Array", "sortnk", 2, 3, V},
      {"Array", "sortnka", 2, 2, V},           {"Array", "sortnkd", 2, 2, V},
      {"Array", "moveFirst", 2, 2, I},         {"Array", "moveLast", 2, 2, I},
      {"Array", "moveNext", 2, 2, I},          {"Array", "movePrev", 2, 2, I},
      {"Array", "getCurrent", 2, 2, I},        {"Array", "echo", 2, 2, V},
      {"FileObject", "openForRead", 3, 3, B},  {"FileObject", "openForWrite", 3, 3, B},
      {"FileObject", "openForAppend", 3, 3, B}, {"FileObject", "isEOF", 2, 2, B},
      {"FileObject", "readLine", 2, 2, S},     {"FileObject", "writeLine", 3, 3, V},
      {"FileObject", "close", 2, 2, V},        {"FileObject", "writeObject", 3, 4, V},
  };
  for (const Method& m : methods) {
    const ConsoleConstructor* c = ConsoleConstructor::findEntered(m.className, m.name);
    ASSERT_NE(c, nullptr) << m.className << "::" << m.name << " is not registered";
    EXPECT_EQ(c->minArgs, m.minArgs) << m.name;
    EXPECT_EQ(c->maxArgs, m.maxArgs) << m.name;
    EXPECT_EQ(kindOf(c), m.kind) << m.name;
    EXPECT_STREQ(c->usage, "") << m.name;
  }
  U32 arrayRecords = 0;
  for (ConsoleConstructor* c = ConsoleConstructor::first; c; c = c->next)
    arrayRecords += c->className && dStricmp(c->className, "Array") == 0;
  EXPECT_EQ(arrayRecords, 40u);
}

class ArrayTest : public SimTest {};

TEST_F(ArrayTest, SortAndEchoMessages) {
  struct Case {
    const char* call;
    const char* message;
  };
  const Case cases[] = {
      {"sort()", "sort is numeric=0, ascending=1, value=1"},
      {"sort(1)", "sort is numeric=0, ascending=0, value=1"},
      {"sortkd()", "sort is numeric=0, ascending=0, value=0"},
      {"sortnk()", "sort is numeric=1, ascending=1, value=0"},
      {"sortnd()", "sort is numeric=1, ascending=0, value=1"},
  };
  run("$t::a = new Array();");
  for (const Case& c : cases) {
    PrintCapture capture;
    run(std::string("$t::a.") + c.call + ";");
    ASSERT_EQ(capture.lines.size(), 1u) << c.call;
    EXPECT_EQ(capture.lines[0], c.message) << c.call;
  }
  {
    PrintCapture capture;
    run("$t::a.echo();");
    EXPECT_EQ(capture.lines, (std::vector<std::string>{"Array Listing:", "Index   Key       Value"}))
        << "an empty array prints the two heading lines only";
  }
  run("$t::a.add(\"k1\", \"v1\"); $t::a.add(\"k2\", \"v2\");");
  PrintCapture capture;
  run("$t::a.echo();");
  ASSERT_EQ(capture.lines.size(), 4u);
  EXPECT_EQ(capture.lines[2], "0    [k1]    =>    v1");
  EXPECT_EQ(capture.lines[3], "1    [k2]    =>    v2");
}

// ---- Sorts against Python ------------------------------------------------------------------

// The texts of the random pairs: case variants of the same words, punctuation between the two
// letter cases, and numbers that are equal in different texts (10, 10.0, 1e1; 0, -0, a word).
const char* const kPool[] = {"apple", "APPLE", "Apple", "banana", "Banana", "_under", "[bracket",
                             "^caret", "`tick", "zeta", "ZETA", "a", "A", "ab", "AB", "10",
                             "10.0", "1e1", "9", "-3", "-3.0", "0", "-0", "x", "2.5", "1e-3",
                             "0.001", "inf", "-inf", "123456789", "123456788", "7", "07"};

struct Pair {
  std::string key, value;
};

std::vector<Pair> randomPairs(U32 seed, U32 count) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<size_t> pick(0, sizeof(kPool) / sizeof(kPool[0]) - 1);
  std::vector<Pair> out;
  for (U32 i = 0; i < count; i++)
    out.push_back({kPool[pick(rng)], kPool[pick(rng)]});
  return out;
}

// Python's order of the compared texts: case-folded text, or the 32-bit float atof gives (a word
// is 0), one line per pair ("%.9g" for numbers).
std::vector<std::string> pythonOrder(const std::vector<Pair>& pairs, bool value, bool numeric,
                                     bool ascending) {
  ztest::TempDisc& d = aftest::disc();
  std::string data;
  for (const Pair& p : pairs)
    data += p.key + "\t" + p.value + "\n";
  d.write("pairs.tsv", data);
  std::ostringstream prog;
  prog << "import struct\n"
          "def f32(t):\n"
          "    try: v = float(t)\n"
          "    except ValueError: return 0.0\n"
          "    return struct.unpack('<f', struct.pack('<f', v))[0]\n"
          "pairs = [l.rstrip('\\n').split('\\t') for l in open('pairs.tsv')]\n"
       << "i = " << (value ? 1 : 0) << "\n"
       << "numeric = " << (numeric ? "True" : "False") << "\n"
       << "keyf = (lambda p: f32(p[i])) if numeric else (lambda p: p[i].casefold())\n"
       << "for p in sorted(pairs, key=keyf, reverse=" << (ascending ? "False" : "True") << "):\n"
       << "    print('%.9g' % keyf(p) if numeric else keyf(p))\n";
  d.write("order.py", prog.str());
  std::istringstream out(d.capture("/usr/bin/python3 order.py"));
  std::vector<std::string> lines;
  for (std::string l; std::getline(out, l);)
    lines.push_back(l);
  return lines;
}

std::string folded(const char* s) {
  std::string out(s);
  for (char& c : out)
    c = char(tolower(static_cast<unsigned char>(c)));
  return out;
}

TEST_F(ArrayTest, SortsAgreeWithPython) {
  struct Case {
    bool value, numeric, ascending;
  };
  const Case cases[] = {{true, false, true},  {true, false, false}, {false, false, true},
                        {false, false, false}, {true, true, true},   {true, true, false},
                        {false, true, true},   {false, true, false}};
  U32 seed = 7;
  for (const Case& c : cases) {
    const std::vector<Pair> pairs = randomPairs(seed++, 300);
    Array* a = new Array;
    ASSERT_TRUE(a->registerObject());
    std::vector<std::pair<StringTableEntry, StringTableEntry>> before;
    for (const Pair& p : pairs) {
      a->push_back(StringTable->insert(p.key.c_str()), StringTable->insert(p.value.c_str()));
      before.push_back({a->getKey(S32(a->count()) - 1), a->getValue(S32(a->count()) - 1)});
    }
    a->sort(c.value, c.numeric, c.ascending);

    const std::string label = std::string(c.value ? "value" : "key") +
                              (c.numeric ? " numeric" : " text") +
                              (c.ascending ? " ascending" : " descending");
    const std::vector<std::string> expected = pythonOrder(pairs, c.value, c.numeric, c.ascending);
    ASSERT_EQ(expected.size(), pairs.size()) << label << ": python3 gave no order";
    std::vector<std::pair<StringTableEntry, StringTableEntry>> after;
    for (U32 i = 0; i < a->count(); i++) {
      const char* compared = c.value ? a->getValue(S32(i)) : a->getKey(S32(i));
      if (c.numeric)
        EXPECT_EQ(dAtof(compared), strtof(expected[i].c_str(), nullptr))
            << label << " at " << i << ": expected " << expected[i] << ", got " << compared;
      else
        EXPECT_EQ(folded(compared), expected[i]) << label << " at " << i;
      after.push_back({a->getKey(S32(i)), a->getValue(S32(i))});
    }
    // The pairs stay together: the same pairs before and after.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before) << label;
    a->deleteObject();
  }
}

// The de-duplications against a plain first-occurrence filter, for each {pairs, distinct texts}
// case (0 distinct means n / 3 + 1; null texts, which only C++ can store, among them): the same
// pairs survive, in the same order.
void expectFirstPairsLikeAPlainFilter(const std::vector<std::pair<U32, U32>>& cases) {
  std::mt19937 rng(19);
  for (const auto& [n, distinctOrZero] : cases) {
    for (const bool byKey : {true, false}) {
      Array array;
      std::vector<Array::Element> plain;
      std::set<StringTableEntry> seen;
      const U32 distinct = distinctOrZero ? distinctOrZero : n / 3 + 1;
      for (U32 i = 0; i < n; i++) {
        const U32 pick = U32(rng() % distinct);
        const StringTableEntry text =
            pick % 97 == 5 ? nullptr
                           : StringTable->insert(("u" + std::to_string(pick)).c_str(), false);
        const StringTableEntry other = StringTable->insert(std::to_string(i).c_str(), false);
        const Array::Element e = byKey ? Array::Element{text, other} : Array::Element{other, text};
        array.push_back(e.key, e.value);
        plain.push_back(e);
      }
      // The reference: a pair stays when no earlier pair had its text.
      std::vector<Array::Element> kept;
      for (const Array::Element& e : plain)
        if (seen.insert(byKey ? e.key : e.value).second)
          kept.push_back(e);
      if (byKey)
        array.uniqueKey();
      else
        array.uniqueValue();
      ASSERT_EQ(array.count(), kept.size()) << n << " " << byKey;
      for (U32 i = 0; i < kept.size(); i++) {
        ASSERT_EQ(array.getKey(S32(i)), kept[i].key) << n << " " << byKey << " at " << i;
        ASSERT_EQ(array.getValue(S32(i)), kept[i].value) << n << " " << byKey << " at " << i;
      }
    }
  }
}

}  // namespace

// Arrays small enough for one set of seen texts and large enough to be split into partitions.
// One text puts every pair into one partition; all texts distinct keeps everything.
TEST_F(ArrayTest, UniqueKeepsFirstPairsLikeAPlainFilter) {
  expectFirstPairsLikeAPlainFilter({{2, 0}, {1000, 0}, {32768, 0}, {32769, 0}, {150000, 0},
                                    {70000, 1}, {70000, 70000}});
}

// Past 131,072 pairs the texts are recorded by partition in blocks of 16 records: just past the
// bound, one partition holding everything, and nothing repeated.
TEST_F(ArrayTest, UniqueKeepsFirstPairsLikeAPlainFilterWhenPartitioned) {
  expectFirstPairsLikeAPlainFilter({{131073, 0}, {200000, 1}, {200000, 200000}});
}
