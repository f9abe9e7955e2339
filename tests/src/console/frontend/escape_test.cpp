// Script escapes: collapsing literal text into bytes and expanding it back.
#include <gtest/gtest.h>

#include <string>

#include "console/compiler.h"

namespace {

struct CollapseCase {
  const char* in;
  bool ok;
  const char* out;  // bytes after a successful collapse
};

TEST(Escapes, Collapse) {
  const CollapseCase cases[] = {
      {"a\\nb\\rc\\td", true, "a\nb\rc\td"},
      {"\\x41\\x6a\\x6A", true, "Ajj"},
      {"\\x4", false, nullptr},
      {"\\xg1", false, nullptr},
      {"\\c0abc", true, "\x02\x01" "abc"},
      {"x\\c0", true, "x\x01"},
      {"\\c1\\c6\\c7\\c8\\c9", true, "\x02\x07\x0b\x0c\x0e"},
      {"\\cr\\cp\\co", true, "\x0f\x10\x11"},
      {"\\cq", false, nullptr},
      {"\\q\\\\\\\"\\'", true, "q\\\"'"},
      {"end\\", true, "end\\"},  // a lone trailing backslash stays (nothing to escape)
  };
  for (const CollapseCase& c : cases) {
    std::string buf = c.in;
    bool ok = collapseEscape(buf.data());
    EXPECT_EQ(ok, c.ok) << "collapsing " << c.in;
    if (ok && c.ok) {
      EXPECT_STREQ(buf.c_str(), c.out) << "collapsing " << c.in;
    }
  }
}

TEST(Escapes, ExpandWritesTheInverseForm) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"\x01\x10", "\\c0\\x10"},
      {"\"\\\r\n\t'", "\\\"\\\\\\r\\n\\t\\'"},
      {"\x02\x03\x04\x05\x06\x07\x0b\x0c\x0e\x0f", "\\c1\\c2\\c3\\c4\\c5\\c6\\c7\\c8\\c9\\cr"},
      {"\x08\x11\x1f", "\\x08\\x11\\x1F"},
      {"plain \xe9 text", "plain \xe9 text"},
  };
  for (auto& c : cases) {
    char buf[128];
    expandEscape(buf, c.in);
    EXPECT_STREQ(buf, c.out) << "expanding " << c.in;
  }
}

// Every byte 2..255 survives expand then collapse; byte 1 does too where it is not the first byte
// (a leading 1 would be the tagged-string marker).
TEST(Escapes, RoundTrip) {
  std::string all = "x";
  for (int b = 1; b < 256; b++)
    all += char(b);
  std::string expanded(all.size() * 4 + 1, '\0');
  expandEscape(expanded.data(), all.c_str());
  std::string back = expanded.c_str();
  ASSERT_TRUE(collapseEscape(back.data()));
  EXPECT_EQ(std::string(back.c_str()), all);
}

}  // namespace
