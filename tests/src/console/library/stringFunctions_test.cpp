// The text functions, called by name with the cases of their contract, and through script text
// in both syntaxes.
#include <gtest/gtest.h>

#include <vector>

#include "libraryTestEnv.h"

using libtest::call;
using libtest::Case;
using libtest::run;
using libtest::runCases;

namespace {

// strpos accepts a start equal to the length, where only empty text is found: "abc" from 3 gives
// 3, from 4 gives -1. A negative start gives -1. Results count from the beginning of the text, not
// from the start position: "bc" in "abcabc" from 2 is at 4.
TEST(StringFunctions, SearchAndCompare) {
  runCases({
      {{"strpos", "abc", "", "3"}, "3"},
      {{"strpos", "abc", "c", "3"}, "-1"},
      {{"strpos", "abc", "a", "-1"}, "-1"},
      {{"strpos", "abcabc", "bc"}, "1"},
      {{"strpos", "abcabc", "bc", "2"}, "4"},
      {{"strpos", "abc", "", "4"}, "-1"},
      {{"strstr", "abc", ""}, "0"},
      {{"strstr", "abcabc", "ca"}, "2"},
      {{"strstr", "abc", "x"}, "-1"},
      {{"strlen", "hello"}, "5"},
      {{"strlen", ""}, "0"},
      {{"strchr", "abcabc", "b"}, "bcabc"},
      {{"strchr", "abc", ""}, ""},
      {{"strchr", "abc", "z"}, ""},
  });
  // Only the sign is checked. By character code "a" (97) comes after "B" (66), but without regard
  // to case it comes before.
  EXPECT_GT(std::stoi(call({"strcmp", "a", "B"})), 0);
  EXPECT_LT(std::stoi(call({"stricmp", "a", "B"})), 0);
  EXPECT_EQ(call({"stricmp", "ABC", "abc"}), "0");
}

// The trimmed characters are blank, tab and newline; a carriage return stays and also shields the
// blank behind it. stripChars takes a set of characters, not a word, so "banana" without "an" is
// "b". stripTrailingSpaces counts underscores as spaces.
TEST(StringFunctions, TrimStripAndCase) {
  runCases({
      {{"ltrim", "\r x"}, "\r x"},
      {{"ltrim", " \t\nx "}, "x "},
      {{"trim", " \t\n"}, ""},
      {{"trim", "  a b \t"}, "a b"},
      {{"rtrim", "a b  "}, "a b"},
      {{"rtrim", ""}, ""},
      {{"rtrim", "a\r"}, "a\r"},
      {{"stripChars", "banana", "an"}, "b"},
      {{"stripChars", "banana", ""}, "banana"},
      {{"stripColorCodes", "a\x01" "b\x0f" "c\td"}, "abc\td"},
      {{"strlwr", "AbC1"}, "abc1"},
      {{"strupr", "AbC1"}, "ABC1"},
      {{"stripTrailingSpaces", "name_ _"}, "name"},
      {{"stripTrailingSpaces", "__"}, ""},
      {{"stripTrailingSpaces", ""}, ""},
      {{"stripTrailingSpaces", "a b"}, "a b"},
  });
}

// Replacement goes from left to right without overlap: in "aaa" the first two letters become "b"
// and the last stays, giving "ba". An empty search text changes nothing. getSubStr shortens a
// length that runs past the end, so "hello" from 3 for 10 gives "lo".
TEST(StringFunctions, ReplaceAndSubstrings) {
  runCases({
      {{"strreplace", "aaa", "aa", "b"}, "ba"},
      {{"strreplace", "abc", "", "x"}, "abc"},
      {{"strreplace", "abab", "ab", ""}, ""},
      {{"strreplace", "a.b.c", ".", "::"}, "a::b::c"},
      {{"getSubStr", "hello", "1", "3"}, "ell"},
      {{"getSubStr", "hello", "3", "10"}, "lo"},
      {{"getSubStr", "hello", "5", "1"}, ""},
      {{"getSubStr", "hello", "9", "1"}, ""},
      {{"getSubStr", "hello", "-1", "2"}, ""},
  });
  libtest::PrintCapture cap;
  call({"getSubStr", "hello", "-1", "2"});
  EXPECT_TRUE(cap.contains("must be >= 0: (-1, 2)"));
  // Drops the message of the negative start, which would otherwise fail the check for silence
  // below.
  cap.lines.clear();
  call({"getSubStr", "hello", "9", "1"});
  EXPECT_TRUE(cap.lines.empty()) << "a start past the end is not an error";
}

TEST(StringFunctions, EscapesRoundTrip) {
  // A tab becomes the two characters backslash and t; quotes and backslashes gain a backslash in
  // front.
  EXPECT_EQ(call({"expandEscape", "a\tb\n\"c\\"}), "a\\tb\\n\\\"c\\\\");
  EXPECT_EQ(call({"collapseEscape", "a\\tb\\n\\\"c\\\\"}), "a\tb\n\"c\\");
  // Checks only that control bytes survive the round trip, not how they look in between.
  EXPECT_EQ(call({"collapseEscape", call({"expandEscape", "x\x01\x7f"}).c_str()}), "x\x01\x7f");
}

// Only a format with exactly one conversion of the value's kind reaches the formatter.
TEST(StringFunctions, FormatsTakeExactlyOneMatchingConversion) {
  // The number is read up to the first character that does not fit, so "12abc" counts as 12. A
  // doubled percent sign is no conversion. 0.1 prints as 0.1000000015 because the value has single
  // precision.
  runCases({
      {{"formatInt", "%04d", "12abc"}, "0012"},
      {{"formatInt", "[%-5x]", "255"}, "[ff   ]"},
      {{"formatInt", "100%% %d", "3"}, "100% 3"},
      {{"formatInt", "%d %d", "1"}, ""},
      {{"formatInt", "%n", "1"}, ""},
      {{"formatInt", "%*d", "1"}, ""},
      {{"formatInt", "%s", "1"}, ""},
      {{"formatInt", "%ld", "1"}, ""},
      {{"formatInt", "none", "1"}, ""},
      {{"formatInt", "%", "1"}, ""},
      {{"formatInt", "%1$d", "1"}, ""},
      {{"formatFloat", "%.2f", "1.005"}, "1.00"},
      {{"formatFloat", "%.10f", "0.1"}, "0.1000000015"},
      {{"formatFloat", "%d", "1"}, ""},
      {{"formatFloat", "%.*f", "1"}, ""},
      // Widths and precisions above 65,536 are refused (a huge precision made the C library
      // allocate gigabytes); below, they format and are cut to the result buffer.
      {{"formatFloat", "%.777777777E", "4"}, ""},
      {{"formatFloat", "%65537f", "4"}, ""},
      {{"formatString", "%.65537s", "x"}, ""},
      {{"formatString", "%.65536s", "x"}, "x"},
      {{"formatString", "<%s>", "x"}, "<x>"},
      {{"formatString", "%-3s|", "x"}, "x  |"},
      {{"formatString", "%s%s", "x"}, ""},
      {{"formatString", "%d", "x"}, ""},
      {{"formatString", "%n%s", "x"}, ""},
  });
  // The two integer formatters cut at 63 characters.
  EXPECT_EQ(call({"formatInt", "%080d", "1"}).size(), 63u);
  // A width of 5000 is accepted, but the result is cut to 4095 characters.
  EXPECT_EQ(call({"formatString", "%5000s", "x"}).size(), 4095u);
}

TEST(StringFunctions, ThroughScriptTextInBothSyntaxes) {
  EXPECT_EQ(run("return strreplace(\"a-b-c\", \"-\", \"+\") @ strlen(\"abc\");"), "a+b+c3");
  EXPECT_EQ(run("return getSubStr(trim(\"  hello  \"), 1, 3);"), "ell");
  // The .bas name selects the syntax in which line ends close statements. "ABC" joined with the
  // position 2 gives "ABC2".
  EXPECT_EQ(std::string(Con::evaluate("%r = strupr(\"abc\") @ strpos(\"abc\", \"c\")\n"
                                       "return %r\n",
                                       false, "t.bas")),
            "ABC2");
}

}  // namespace
