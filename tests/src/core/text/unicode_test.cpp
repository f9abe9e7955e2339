// UTF-8 / UTF-16 conversion: decoding one sequence, replacement rules, bounded outputs.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "core/frameAllocator.h"
#include "core/unicode.h"

namespace {

struct Utf8Case {
  const char* bytes;
  U32 expected;
  U32 length;
};

TEST(UnicodeTest, OneUtf8SequenceDecodes) {
  const Utf8Case cases[] = {
      {"A", 'A', 1},
      {"", 0, 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xC3\x41", 0xFFFD, 1},            // lead byte without its continuation
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0xFFFD, 4},    // above U+FFFF
      {"\xED\xA0\x80", 0xFFFD, 3},        // U+D800, a surrogate
      {"\x80", 0xFFFD, 1},                // stray continuation byte
      {"\xFE", 0xFFFD, 1},
      {"\xC3\xFE", 0xFFFD, 1},            // 0xFE does not continue a sequence
      {"\xE2\x82", 0xFFFD, 1},            // cut by the terminator: nothing read past it
  };
  for (const Utf8Case& c : cases) {
    U32 len = 99;
    EXPECT_EQ(oneUTF8toUTF32(c.bytes, &len), c.expected) << "bytes of '" << c.bytes << "'";
    EXPECT_EQ(len, c.length) << "bytes of '" << c.bytes << "'";
  }
}

TEST(UnicodeTest, Utf16PairsAndLoneSurrogatesBecomeReplacement) {
  const U16 pair[] = {0xD83D, 0xDE00, 0};
  const U16 lone[] = {0xDC00, 'a', 0};
  const U16 highThenText[] = {0xD800, 'a', 0};
  const U16 plain[] = {0x00E9, 0};
  U32 len = 0;
  EXPECT_EQ(oneUTF16toUTF32(pair, &len), 0xFFFDu);
  EXPECT_EQ(len, 2u);
  EXPECT_EQ(oneUTF16toUTF32(lone, &len), 0xFFFDu);
  EXPECT_EQ(len, 1u);
  EXPECT_EQ(oneUTF16toUTF32(highThenText, &len), 0xFFFDu);
  EXPECT_EQ(len, 1u);
  EXPECT_EQ(oneUTF16toUTF32(plain, &len), 0xE9u);
  EXPECT_EQ(len, 1u);
}

TEST(UnicodeTest, EncodesOneToThreeBytes) {
  struct Case {
    U32 cp;
    const char* bytes;
  } cases[] = {{'a', "a"}, {0xE9, "\xC3\xA9"}, {0x20AC, "\xE2\x82\xAC"},
               {0x1F600, "\xEF\xBF\xBD"}, {0xD800, "\xEF\xBF\xBD"}};
  for (const Case& c : cases) {
    char out[4] = {};
    const U32 n = oneUTF32toUTF8(c.cp, out);
    EXPECT_EQ(std::string(out, n), std::string(c.bytes)) << "code point " << c.cp;
  }
}

TEST(UnicodeTest, ConversionsRoundTripAndStayInsideTheirBuffers) {
  const char* text = "h\xC3\xA9llo \xE2\x82\xAC\xF0\x9F\x98\x80";
  U16 wide[32];
  const U32 units = convertUTF8toUTF16(text, wide, 31);
  ASSERT_EQ(units, 8u);
  EXPECT_EQ(wide[1], 0xE9);
  EXPECT_EQ(wide[6], 0x20AC);
  EXPECT_EQ(wide[7], 0xFFFD);
  EXPECT_EQ(wide[8], 0);
  EXPECT_EQ(dStrlen(wide), 8u);

  // Limited to 3 characters: terminator at index 3.
  U16 few[4];
  EXPECT_EQ(convertUTF8toUTF16(text, few, 3), 3u);
  EXPECT_EQ(few[3], 0);

  char back[64];
  const U32 bytes = convertUTF16toUTF8(wide, back, sizeof(back));
  EXPECT_STREQ(back, "h\xC3\xA9llo \xE2\x82\xAC\xEF\xBF\xBD");
  EXPECT_EQ(bytes, 13u);

  // A 4-byte output converts one character at most and terminates.
  char small[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(convertUTF16toUTF8(wide, small, 4), 1u);
  EXPECT_STREQ(small, "h");
  char tiny[3] = {'x', 'x', 'x'};
  EXPECT_EQ(convertUTF16toUTF8(wide, tiny, 3), 0u);
  EXPECT_EQ(tiny[0], '\0');
  char none = 'x';
  EXPECT_EQ(convertUTF16toUTF8(wide, &none, 0), 0u);
  EXPECT_EQ(none, 'x') << "a zero-length output is not written";
}

TEST(UnicodeTest, AllocatingFormsGiveExactCopiesAndReleaseTheirScratch) {
  const U32 mark = FrameAllocator::getWaterMark();
  U16* wide = convertUTF8toUTF16("\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(dStrlen(wide), 3u);
  char* narrow = convertUTF16toUTF8(wide);
  EXPECT_STREQ(narrow, "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(FrameAllocator::getWaterMark(), mark);
  delete[] wide;
  delete[] narrow;
}

TEST(UnicodeTest, NthCodepointSkipsContinuationBytes) {
  const char* text = "a\xC3\xA9" "b\xE2\x82\xAC";
  EXPECT_EQ(getNthCodepoint(text, 0), text);
  EXPECT_EQ(getNthCodepoint(text, 1), text + 1);
  EXPECT_EQ(getNthCodepoint(text, 2), text + 3);
  EXPECT_EQ(getNthCodepoint(text, 3), text + 4);
  EXPECT_EQ(getNthCodepoint(text, 4), text + 7) << "past the end: the terminator";
  EXPECT_EQ(getNthCodepoint(text, 100), text + 7);
}

TEST(UnicodeTest, CutsNeverSplitACharacter) {
  struct Case {
    const char* text;
    U32 max;
    U32 expected;
  } cases[] = {
      {"abcdef", 10, 6},                        // fits
      {"abcdef", 4, 4},                         // ASCII cuts anywhere
      {"ab\xC3\xA9" "cd", 3, 2},                // inside a 2-byte character
      {"ab\xC3\xA9" "cd", 4, 4},                // right after it
      {"a\xE2\x82\xAC" "b", 2, 1},              // after the lead of a 3-byte character
      {"a\xE2\x82\xAC" "b", 3, 1},              // after its second byte
      {"\xF0\x9F\x98\x80" "x", 3, 0},           // inside a 4-byte character
      {"ab\x80\x80\x80\x80\x80" "c", 5, 5},     // stray continuation bytes: cut where asked
      {"a\xC3" "b\x80", 3, 3},                  // a broken sequence before the cut is not grown
  };
  for (const Case& c : cases) {
    const U32 length = U32(strlen(c.text));
    EXPECT_EQ(utf8CutLength(c.text, length, c.max), c.expected)
        << "cut of \"" << c.text << "\" at " << c.max;
  }
}

}  // namespace
