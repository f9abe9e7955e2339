// StringBuffer: editing in UTF-16 units, clamped indexes, the cached UTF-8 copy, bounded gets.
#include <gtest/gtest.h>

#include <string>

#include "core/stringBuffer.h"

namespace {

// Builds StringBuffers mostly from UTF-8, edits them and reads them back through this helper,
// which copies the getPtr8 result so comparisons do not depend on the buffer's cached text.
// Indexes and lengths count UTF-16 units, not bytes. The terminator is stored in the buffer vector
// itself, so its size stays one above length().
std::string utf8(StringBuffer& sb) { return sb.getPtr8(); }

TEST(StringBufferTest, ConstructionAndSet) {
  StringBuffer empty;
  EXPECT_EQ(empty.length(), 0u);
  EXPECT_EQ(empty.buffer.size(), 1u) << "the terminator is always there";
  StringBuffer fromNull(static_cast<const char*>(nullptr));
  EXPECT_EQ(fromNull.length(), 0u);
  StringBuffer text("h\xC3\xA9llo");
  // Six UTF-8 bytes become five units, because the two-byte character takes one.
  EXPECT_EQ(text.length(), 5u);
  EXPECT_EQ(text.getChar(1), 0xE9);
  StringBuffer copy(text);
  EXPECT_EQ(utf8(copy), "h\xC3\xA9llo");
  const U16 wide[] = {'a', 'b', 0};
  copy.set(wide);
  EXPECT_EQ(utf8(copy), "ab");
  copy.set(&copy);
  EXPECT_EQ(utf8(copy), "ab") << "setting a buffer to itself keeps it";
}

TEST(StringBufferTest, EditsFollowTheirIndexRules) {
  struct Case {
    const char* start;
    const char* op;
    // Only insert and cut read index, and only cut reads count; the other rows leave them 0.
    U32 index;
    U32 count;
    const char* arg;
    const char* expected;
  } cases[] = {
      {"hello", "insert", 0, 0, "X", "Xhello"},
      {"hello", "insert", 2, 0, "XY", "heXYllo"},
      {"hello", "insert", 5, 0, "!", "hello!"},
      {"hello", "insert", 99, 0, "!", "hello!"},   // beyond the end appends
      {"hello", "append", 0, 0, " w\xC3\xB6rld", "hello w\xC3\xB6rld"},
      {"hello", "cut", 2, 100, "", "he"},          // never past the end
      {"hello", "cut", 1, 2, "", "hlo"},
      {"hello", "cut", 5, 1, "", "hello"},
      {"hello", "cut", 0, 0, "", "hello"},
      {"", "append", 0, 0, "", ""},
  };
  for (const auto& c : cases) {
    StringBuffer sb(c.start);
    // A std::string makes the comparisons below test the characters rather than pointer values.
    const std::string op = c.op;
    if (op == "insert")
      sb.insert(c.index, c.arg);
    else if (op == "append")
      sb.append(c.arg);
    else
      sb.cut(c.index, c.count);
    EXPECT_EQ(utf8(sb), c.expected) << c.op << " on '" << c.start << "' at " << c.index;
    EXPECT_EQ(sb.buffer.size(), sb.length() + 1);
    EXPECT_EQ(sb.getPtr()[sb.length()], 0);
  }
}

TEST(StringBufferTest, InsertingABufferIntoItself) {
  StringBuffer sb("abc");
  // The inserted text must be the contents from before the edit: "a" + "abc" + "bc".
  sb.insert(1, sb);
  EXPECT_EQ(utf8(sb), "aabcbc");
  sb.append(sb);
  EXPECT_EQ(utf8(sb), "aabcbcaabcbc");
}

TEST(StringBufferTest, SubstringsAreClampedToTheText) {
  StringBuffer sb("h\xC3\xA9llo");
  // The std::string copies the characters before the temporary StringBuffer is destroyed at the
  // end of the statement.
  EXPECT_EQ(std::string(StringBuffer(sb.substring(1, 3)).getPtr8()), "\xC3\xA9ll");
  StringBuffer tail = sb.substring(3, 50);
  EXPECT_EQ(utf8(tail), "lo");
  StringBuffer none = sb.substring(5, 2);
  EXPECT_EQ(none.length(), 0u);
  EXPECT_EQ(sb.substring(0, 0).length(), 0u);
  char* s8 = sb.createSubstring8(1, 2);
  EXPECT_STREQ(s8, "\xC3\xA9l");
  // The caller owns the returned array, even when the start lies past the end and the result is
  // empty.
  delete[] s8;
  char* e8 = sb.createSubstring8(9, 2);
  EXPECT_STREQ(e8, "");
  delete[] e8;
}

TEST(StringBufferTest, Utf8CopyIsCachedUntilTheNextEdit) {
  StringBuffer sb("abc");
  const char* p1 = sb.getPtr8();
  EXPECT_EQ(sb.getPtr8(), p1) << "no edit: the same copy";
  // p1 is not used after this edit; the text is fetched again instead.
  sb.append("d");
  EXPECT_STREQ(sb.getPtr8(), "abcd");
}

TEST(StringBufferTest, GetsAreBoundedAndLengthZeroWritesNothing) {
  StringBuffer sb("h\xC3\xA9llo");
  char narrow[4];
  sb.get(narrow, sizeof(narrow));
  EXPECT_STREQ(narrow, "h");
  char untouched = 'x';
  sb.get(&untouched, 0);
  EXPECT_EQ(untouched, 'x');

  // Filling with ones proves that get writes the terminator: three units hold two characters and a
  // 0.
  U16 wide[3] = {1, 1, 1};
  sb.get(wide, 3);
  EXPECT_EQ(wide[0], 'h');
  EXPECT_EQ(wide[1], 0xE9);
  EXPECT_EQ(wide[2], 0);
  U16 guard[2] = {7, 7};
  // Passing the middle of the array lets guard[0] reveal a terminator written at length - 1.
  sb.get(guard + 1, 0);
  EXPECT_EQ(guard[0], 7) << "length 0 must not write before the buffer";
  EXPECT_EQ(guard[1], 7);
  U16 roomy[10];
  sb.get(roomy, 10);
  EXPECT_EQ(roomy[5], 0);
  // The array starts uninitialised, so the last unit must also have been set to 0, not just the
  // one after the text.
  EXPECT_EQ(roomy[9], 0);
}

}  // namespace
