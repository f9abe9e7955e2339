// Wildcard matching: the rules of "*" and "?", letter case, several expressions, FindMatch lists.
#include <gtest/gtest.h>

#include <string>

#include "core/findMatch.h"

namespace {

struct MatchCase {
  const char* expression;
  const char* text;
  bool caseSensitive;
  bool expected;
};

TEST(FindMatchTest, IsMatchFollowsTheWildcardRules) {
  const MatchCase cases[] = {
      {"*.PNG", "art/x.png", false, true},       // capitals match small letters
      {"*.PNG", "art/x.png", true, false},
      {"*A", "xa", false, false},                // the character after "*" keeps its case
      {"*a", "xa", false, true},
      {"ab*", "ab", false, false},               // "*" never matches an empty rest
      {"ab*", "abc", false, true},
      {"*", "", false, false},
      {"*", "anything", false, true},
      {"", "", false, true},
      {"a?c", "abc", false, true},
      {"a?c", "ac", false, false},               // "?" is exactly one character
      {"a?c", "abbc", false, false},
      {"data/*/x.dts", "data/shapes/x.dts", false, true},
      {"*b*d", "abcbd", false, true},            // backtracks over the first "b"
      {"*.dts", "x.dts.bak", false, false},
      {"abc", "ab", false, false},
      {"ab", "abc", false, false},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(FindMatch::isMatch(c.expression, c.text, c.caseSensitive), c.expected)
        << "expression '" << c.expression << "' text '" << c.text << "' caseSensitive "
        << c.caseSensitive;
  }
}

TEST(FindMatchTest, MultipleExpressionsSplitAtSpacesAndTabs) {
  EXPECT_TRUE(FindMatch::isMatchMultipleExprs("*.png\t*.jpg", "a.jpg", false));
  EXPECT_TRUE(FindMatch::isMatchMultipleExprs("*.png  *.jpg", "a.png", false));
  EXPECT_FALSE(FindMatch::isMatchMultipleExprs("*.png\t*.jpg", "a.gif", false));
  EXPECT_FALSE(FindMatch::isMatchMultipleExprs("", "a.gif", false));
}

TEST(FindMatchTest, ListStopsAtItsMaximumAndKeepsTheCallersPointers) {
  FindMatch fm("*.dts", 2);
  const char* a = "one.DTS";
  const char* b = "two.dts";
  const char* c = "three.dts";
  EXPECT_FALSE(fm.findMatch("x.png"));
  EXPECT_TRUE(fm.findMatch(a));
  EXPECT_TRUE(fm.findMatch(b));
  EXPECT_FALSE(fm.findMatch(c)) << "a full list refuses even a matching text";
  ASSERT_EQ(fm.numMatches(), 2u);
  EXPECT_EQ(fm.matchList[0], a);
  EXPECT_EQ(fm.matchList[1], b);
}

TEST(FindMatchTest, LongTextsAreCutNotOverflowed) {
  // 2,000 characters: the scratch copy keeps the first 511, so the ending is not seen.
  std::string longText(2000, 'a');
  longText += ".dts";
  FindMatch ends("*.dts", 4);
  EXPECT_FALSE(ends.findMatch(longText.c_str()));
  FindMatch starts("aaa*", 4);
  EXPECT_TRUE(starts.findMatch(longText.c_str()));
}

}  // namespace
