// The string, memory and format wrappers.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace {

TEST(PlatformString, Atob) {
  struct Case {
    const char* text;
    bool want;
  };
  // A text is true if it is the whole word "true" in any case, or if it reads as a non-zero
  // number. "0.5" shows that the fraction counts, and "truex" that a longer word does not pass.
  const Case cases[] = {
      {"TRUE", true}, {"true", true}, {"tRuE", true}, {"1", true},     {"0.5", true},
      {"-2", true},   {"0", false},   {"yes", false}, {"", false},     {"0.0", false},
      {"truex", false}, {"false", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dAtob(c.text), c.want) << "dAtob(\"" << c.text << "\")";
}

TEST(PlatformString, CharacterClassesAreAsciiOnly) {
  struct Case {
    char c;
    bool space, alpha, digit, alnum;
  };
  // Vertical tab and form feed are not spaces here, unlike in C's isspace. The last two bytes are
  // negative where char is signed, so a classifier using the char directly as a table index would
  // read outside its table.
  const Case cases[] = {
      {' ', true, false, false, false},   {'\t', true, false, false, false},
      {'\n', true, false, false, false},  {'\r', true, false, false, false},
      {'\v', false, false, false, false}, {'\f', false, false, false, false},
      {'a', false, true, false, true},    {'Z', false, true, false, true},
      {'7', false, false, true, true},    {'_', false, false, false, false},
      {char(200), false, false, false, false}, {char(0xE9), false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dIsspace(c.c), c.space) << "byte " << int(U8(c.c));
    EXPECT_EQ(dIsalpha(c.c), c.alpha) << "byte " << int(U8(c.c));
    EXPECT_EQ(dIsdigit(c.c), c.digit) << "byte " << int(U8(c.c));
    EXPECT_EQ(dIsalnum(c.c), c.alnum) << "byte " << int(U8(c.c));
  }
}

TEST(PlatformString, StrcpylCutsAndTerminates) {
  struct Case {
    U32 size;
    const char* want;
  };
  // The size includes the terminator. With 6, five characters fit, "abc" and then "de" from the
  // second part; 4 holds just the first part, and 1 leaves room for the terminator alone.
  const Case cases[] = {{6, "abcde"}, {1, ""}, {8, "abcdefg"}, {100, "abcdefg"}, {4, "abc"}};
  for (const Case& c : cases) {
    // One byte more than the largest size, so that buf[c.size] still exists when the size is 100.
    char buf[101];
    memset(buf, 'Z', sizeof(buf));
    EXPECT_EQ(dStrcpyl(buf, c.size, "abc", "defg", nullptr), buf);
    EXPECT_STREQ(buf, c.want) << "size " << c.size;
    EXPECT_EQ(buf[c.size], 'Z') << "nothing written past size " << c.size;
  }
  char one[4];
  // The null pointer ends the list of parts. With no part before it, the buffer must still become
  // an empty string.
  dStrcpyl(one, sizeof(one), nullptr);
  EXPECT_STREQ(one, "");
}

TEST(PlatformString, Compares) {
  // U16 arrays select the 16-bit overload of dStrcmp. Read as signed, 0xFFFF would be -1 and sort
  // before 'A'.
  const U16 ab[] = {'A', 'B', 0}, ac[] = {'A', 'C', 0}, a[] = {'A', 0}, hi[] = {0xFFFF, 0};
  EXPECT_LT(dStrcmp(ab, ac), 0);
  EXPECT_GT(dStrcmp(ac, ab), 0);
  EXPECT_EQ(dStrcmp(ab, ab), 0);
  EXPECT_GT(dStrcmp(ab, a), 0);
  EXPECT_GT(dStrcmp(hi, a), 0) << "code units compare unsigned";

  EXPECT_EQ(dStricmp("Hello", "hELLO"), 0);
  EXPECT_LT(dStricmp("abc", "ABD"), 0);
  EXPECT_GT(dStricmp("abcd", "ABC"), 0);
  EXPECT_EQ(dStrnicmp("HelloX", "helloY", 5), 0);
  EXPECT_NE(dStrnicmp("HelloX", "helloY", 6), 0);
  // The limit of 10 lies past both terminators, so the comparison has to end at the terminator.
  EXPECT_EQ(dStrnicmp("ab", "AB", 10), 0);
  // These two bytes differ by 0x20, just as ASCII upper and lower case do, so folding without a
  // range check would make them equal.
  EXPECT_NE(dStricmp("\xC9", "\xE9"), 0) << "only ASCII letters fold";
  // 0xC8 is 200 and 'a' is 97; as signed chars the first would be -56 and the order would flip.
  EXPECT_GT(dStrcmp("\xC8", "a"), 0) << "byte order compares are unsigned";
}

TEST(PlatformString, CaseAndDuplicates) {
  // The conversions change the text in place, so it has to be an array and not a pointer to a
  // literal.
  char s[] = "MiXeD 123 \xC9";
  EXPECT_STREQ(dStrupr(s), "MIXED 123 \xC9");
  EXPECT_STREQ(dStrlwr(s), "mixed 123 \xC9");

  char* copy = dStrdup_r("copy me", __FILE__, __LINE__);
  EXPECT_STREQ(copy, "copy me");
  // The duplicate belongs to the caller, who releases it with dFree.
  dFree(copy);
}

TEST(PlatformString, FormattingIsBounded) {
  char buf[8];
  memset(buf, 'Z', sizeof(buf));
  // With a size of 5, four characters and the terminator are stored. The result, 8, is not below
  // the size, which is how a caller can tell that the text was cut.
  EXPECT_EQ(dSprintf(buf, 5, "%s", "abcdefgh"), 8) << "returns the whole text's length";
  EXPECT_STREQ(buf, "abcd");
  EXPECT_EQ(buf[5], 'Z');
  EXPECT_EQ(dSprintf(buf, sizeof(buf), "%d-%s", 42, "x"), 4);
  EXPECT_STREQ(buf, "42-x");

  S32 a = 0, b = 0;
  EXPECT_EQ(dSscanf("3 4", "%d %d", &a, &b), 2);
  EXPECT_EQ(a + b, 7);

  const char* first = avar("%s %d", "line", 1);
  EXPECT_STREQ(first, "line 1");
  std::string longText(5000, 'q');
  // This call overwrites the text that first points to, so that text had to be checked before. The
  // buffer holds 4096 bytes: 4095 characters and the terminator.
  const char* cut = avar("%s", longText.c_str());
  EXPECT_EQ(cut, first) << "one static buffer";
  EXPECT_EQ(strlen(cut), 4095u);

  EXPECT_FLOAT_EQ(dAtof("2.5"), 2.5f);
  EXPECT_EQ(dAtoi("-17"), -17);
}

TEST(PlatformString, Sort) {
  S32 v[] = {5, 1, 4, 2, 3};
  dQsort(v, 5, sizeof(S32), [](const void* a, const void* b) -> S32 {
    return *static_cast<const S32*>(a) - *static_cast<const S32*>(b);
  });
  for (S32 i = 0; i < 5; i++)
    EXPECT_EQ(v[i], i + 1);
}

}  // namespace

// Ten or more digits are not plain integer text; reading them must not overflow (a constant
// evaluation refuses one, so these fail to compile if the scan multiplies past nine digits).
constexpr bool plainInt(const char* s) {
  S32 v = 0;
  return dParsePlainInt(s, &v);
}
// Nine digits is the longest run accepted, and the minus sign is not counted. 999999999 is below
// the S32 maximum of 2147483647, so no step of the scan can overflow.
static_assert(plainInt("999999999") && plainInt("-999999999"));
// 4294967296 is 2 to the 32nd, which would wrap to 0 in 32 bits and pass for a plain number if
// only the final value were looked at.
static_assert(!plainInt("9999999999") && !plainInt("-9999999999") && !plainInt("4294967296"));

// The fast paths of dAtof, dAtoi, dFormatInt and dFormatFloatG give exactly what atof, strtol,
// "%d" and "%g" give.
TEST(PlatformNumberText, FastPathsAgreeWithTheCLibrary) {
  // The list mixes plain integers with texts that stray from that form: spaces, a plus sign,
  // trailing letters, an exponent, nothing at all. 16777217 has no exact F32 form, so it checks
  // the rounding as well.
  const char* texts[] = {"0", "-0", "7", "-7", "123456789", "-123456789", "1234567890", "16777217",
                         "007", "1.5", " 3", "+3", "3x", "", "-", "1e3", "999999999",
                         "2147483647", "2147483648", "-2147483649", "9999999999",
                         "-9999999999", "99999999999999999999"};
  for (const char* t : texts) {
    F32 expected = static_cast<F32>(atof(t));
    F32 got = dAtof(t);
    // Comparing bytes separates -0 from 0, which == would treat as equal.
    EXPECT_EQ(memcmp(&expected, &got, sizeof(F32)), 0) << "dAtof(\"" << t << "\")";
  }
  for (const char* t : texts) {
    long l = strtol(t, nullptr, 10);
    // Where long has 64 bits, strtol returns 2147483648 unchanged and the clamp brings it to
    // S32_MAX. Where it has 32 bits, strtol has already stopped at the limit, so the expected
    // value is the same.
    S32 expected = l > S32_MAX ? S32_MAX : l < S32_MIN ? S32_MIN : S32(l);
    EXPECT_EQ(dAtoi(t), expected) << "dAtoi(\"" << t << "\")";
  }
  // The values sit on both sides of a change in digit count, and S32_MIN is included because its
  // negation does not fit in an S32.
  const S32 ints[] = {0, 1, -1, 9, 10, -10, 99, 100, 101, 999, 1000, 65535, 123456789,
                      999999999, 1000000000, -1000000000, S32_MAX, S32_MIN, S32_MIN + 1};
  for (S32 v : ints) {
    char expected[16], got[16];
    snprintf(expected, sizeof(expected), "%d", v);
    EXPECT_EQ(dFormatInt(got, v), S32(strlen(expected))) << v;
    EXPECT_STREQ(got, expected) << v;
  }
  // "%g" keeps six significant digits, so 999999 prints in full while 1000000 and 1000001 both
  // become "1e+06". Negative zero must keep its sign and print "-0".
  const F64 values[] = {0.0, -0.0, 1.0, -1.0, 42.0, 999999.0, -999999.0, 1000000.0, 1e6 + 1,
                        0.5, -2.25, 1e-7, 123456.5, 16777216.0, 3.0e9, -3.0e9};
  for (F64 v : values) {
    char expected[32], got[32];
    snprintf(expected, sizeof(expected), "%g", v);
    S32 n = dFormatFloatG(got, sizeof(got), v);
    EXPECT_STREQ(got, expected) << v;
    EXPECT_EQ(n, S32(strlen(expected))) << v;
  }
}
