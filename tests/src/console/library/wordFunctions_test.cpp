// The word, field and record functions with the cases of their contract (a blank is " ", a tab
// "\t"), the padding cap, NextToken's two variable scopes, and the native StringUnit copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/stringUnit.h"
#include "libraryTestEnv.h"

using libtest::call;
using libtest::Case;
using libtest::run;
using libtest::runCases;

namespace {

// Each separator closes a unit, so two in a row enclose an empty one: "a  b" has three words, and
// word 1 is empty. A separator at the very end opens no further unit: "a b " has two. Words split
// at blanks, tabs and newlines; fields do not split at blanks, nor records at blanks or tabs.
TEST(WordFunctions, CountsAndGets) {
  // Ranges include both ends. Without an end they run to the last unit, and an end before the
  // start gives empty text.
  runCases({
      {{"getWordCount", ""}, "0"},
      {{"getWordCount", "a"}, "1"},
      {{"getWordCount", "a b"}, "2"},
      {{"getWordCount", "a b "}, "2"},
      {{"getWordCount", "a  b"}, "3"},
      {{"getWordCount", " "}, "1"},
      {{"getWordCount", "a\tb\nc"}, "3"},
      {{"getFieldCount", "a b\tc"}, "2"},
      {{"getRecordCount", "line one\nline two"}, "2"},
      {{"getWord", "a  b", "0"}, "a"},
      {{"getWord", "a  b", "1"}, ""},
      {{"getWord", "a  b", "2"}, "b"},
      {{"getWord", "a  b", "3"}, ""},
      {{"getWord", "a  b", "-1"}, ""},
      {{"getWord", " a", "0"}, ""},
      {{"getField", "a b\tc", "0"}, "a b"},
      {{"getField", "a b\tc", "1"}, "c"},
      {{"getRecord", "r0\nr1 x\tz", "1"}, "r1 x\tz"},
      {{"getWords", "a b c", "1"}, "b c"},
      {{"getWords", "a b c", "0", "1"}, "a b"},
      {{"getWords", "a b c", "3"}, ""},
      {{"getWords", "a b c", "2", "1"}, ""},
      {{"getWords", "a b ", "0", "5"}, "a b "},
      {{"getFields", "a\tb c\td", "1", "2"}, "b c\td"},
      {{"getRecords", "1\n2\n3", "0", "1"}, "1\n2"},
  });
}

// Setting past the end adds the missing separators: word 2 of "a" needs two blanks, giving "a  x".
// Removing a unit takes one separator along, the one before it if the unit is last. Removing an
// index that does not exist leaves the text as it was.
TEST(WordFunctions, SetAndRemove) {
  runCases({
      {{"setWord", "a b c", "1", "x"}, "a x c"},
      {{"setWord", "a", "2", "x"}, "a  x"},
      {{"setWord", "", "0", "x"}, "x"},
      {{"setWord", "a b c", "2", "x"}, "a b x"},
      {{"setWord", "a b", "0", "x y"}, "x y b"},
      {{"setField", "a", "2", "x"}, "a\t\tx"},
      {{"setRecord", "a", "1", "x"}, "a\nx"},
      {{"removeWord", "a b c", "0"}, "b c"},
      {{"removeWord", "a b c", "1"}, "a c"},
      {{"removeWord", "a b c", "2"}, "a b"},
      {{"removeWord", "a b c", "3"}, "a b c"},
      {{"removeWord", "a b c", "-1"}, "a b c"},
      {{"removeWord", "a", "0"}, ""},
      {{"removeField", "a b\tc", "0"}, "c"},
      {{"removeRecord", "1\n2\n3", "2"}, "1\n2"},
  });
}

// Padding stops at 65,536 characters: a negative or larger index leaves the text unchanged.
TEST(WordFunctions, SetPaddingIsCapped) {
  runCases({
      {{"setWord", "a b", "-1", "x"}, "a b"},
      {{"setField", "a", "-5", "x"}, "a"},
      {{"setRecord", "a", "2147483647", "x"}, "a"},
      {{"setWord", "", "65537", "x"}, ""},
  });
  // The largest index allowed: 65,536 blanks and then the x, 65,537 characters in all.
  const std::string padded = call({"setWord", "", "65536", "x"});
  EXPECT_EQ(padded.size(), 65537u);
  EXPECT_EQ(padded.back(), 'x');
}

TEST(WordFunctions, FirstRestAndNextToken) {
  // firstWord splits at blanks but not at tabs, unlike getWord, so "a\tb" comes back whole.
  // restWords drops a single blank, which leaves the second one of "a  b" in front.
  runCases({
      {{"firstWord", "a\tb"}, "a\tb"},
      {{"firstWord", "ab cd ef"}, "ab"},
      {{"restWords", "a  b"}, " b"},
      {{"restWords", "ab"}, ""},
  });
  // Top level: the token goes to a global; inside a function, to a local.
  EXPECT_EQ(run("$tok = \"-\"; %rest = NextToken(\",,a,b\", \"tok\", \",\"); return $tok @ \"|\" @ %rest;"),
            "a|b");
  // Text made only of separators holds no token. The "-" stored first shows that the variable is
  // then emptied and not left alone.
  EXPECT_EQ(run("$only = \"-\"; %r = NextToken(\",,,\", only, \",\"); return \"[\" @ $only @ %r @ \"]\";"),
            "[]");
  // Leading blanks are skipped, and the rest keeps its double blank. The global $t has the same
  // name as the local and must stay untouched.
  EXPECT_EQ(run("function lib_nt(%s) { %t = \"\"; %s = NextToken(%s, \"t\", \" \"); return %t @ \"/\" @ %s; }"
                "$t = \"global\"; return lib_nt(\"  one two  three\") @ \"/\" @ $t;"),
            "one/two  three/global");
}

TEST(WordFunctions, NativeCopiesShareOneCutBuffer) {
  EXPECT_STREQ(StringUnit::getUnit("a b c", 1, " \t\n"), "b");
  EXPECT_STREQ(StringUnit::getUnits("a b c", 1, 2, " \t\n"), "b c");
  // The native ranges also give empty text when the end lies before the start.
  EXPECT_STREQ(StringUnit::getUnits("a b c", 2, 1, " \t\n"), "");
  EXPECT_EQ(StringUnit::getUnitCount("a\tb", "\t\n"), 2u);
  EXPECT_STREQ(StringUnit::setUnit("a", 2, "x", "\t\n"), "a\t\tx");
  const char* first = StringUnit::removeUnit("a b c", 1, " ");
  // The result is the static buffer itself, so the caller does not free it and must read it before
  // another call writes there.
  EXPECT_EQ(first, StringUnit::_returnBuffer);
  EXPECT_STREQ(first, "a c");
  // Index 3000 asks for 3000 blanks and the x, 3001 characters. The result is cut to the buffer,
  // with one byte kept for the closing zero.
  EXPECT_EQ(strlen(StringUnit::setUnit("", 3000, "x", " ")), StringUnit::ReturnBufferSize - 1);
}

}  // namespace
