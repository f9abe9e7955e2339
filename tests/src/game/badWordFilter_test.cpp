// The bad-word filter: the letter classes against a table made from Python's cp1252 codec with
// canonical decompositions, matching and replacement cases, and what adding a word does.
#include <stdio.h>

#include <string>

#include "console/console.h"
#include "game/tools/badWordFilter.h"
#include "gameTestEnv.h"

namespace {

const char kJunk[] = "knqwrtlzs";

bool isJunk(char c) { return c && std::string(kJunk).find(c) != std::string::npos; }

std::string filtered(BadWordFilter& f, const char* text, const char* replacement = nullptr) {
  std::string s = text;
  f.filterString(s.data(), replacement);
  return s;
}

TEST(BadWordFilter, RemapTableMatchesTheCodePage) {
  FILE* p = popen("/usr/bin/python3 tests/src/game/remapTable.py", "r");
  ASSERT_NE(p, nullptr);
  char line[300] = {};
  ASSERT_NE(fgets(line, sizeof(line), p), nullptr);
  pclose(p);
  ASSERT_GE(strlen(line), 256u);
  for (U32 b = 0; b < 256; b++)
    EXPECT_EQ(char(BadWordFilter::remapTable[b]), line[b]) << "byte 0x" << std::hex << b;
}

TEST(BadWordFilter, FindsWordsAcrossCaseAccentsAndPunctuation) {
  BadWordFilter f;
  ASSERT_TRUE(f.addBadWord("darn"));
  // Each case: the text, and a mask of the same length: 'j' where junk must appear, '=' where
  // the text must stay as it is.
  struct Case {
    const char* text;
    const char* mask;
  };
  const Case cases[] = {
      {"DaRn", "jjjj"},
      {"d.a.r.n", "j=j=j=j"},
      {"6arn", "===="},
      {"bad arnica", "==j=jjj==="},
      {"Darn!", "jjjj="},
      {"da rn", "jj=jj"},
      {"dart", "===="},
      {"\xD0\xC0R\xD1", "jjjj"},  // D, A, R, N through their look-alikes
      {"darndarn", "jjjjjjjj"},
      {"", ""},
  };
  for (const Case& c : cases) {
    const std::string out = filtered(f, c.text);
    ASSERT_EQ(out.size(), strlen(c.text)) << c.text;
    bool any = false;
    for (size_t i = 0; i < out.size(); i++) {
      if (c.mask[i] == 'j') {
        EXPECT_TRUE(isJunk(out[i])) << c.text << " -> " << out << " at " << i;
        any = true;
      } else {
        EXPECT_EQ(out[i], c.text[i]) << c.text << " -> " << out << " at " << i;
      }
    }
    EXPECT_EQ(f.containsBadWords(c.text), any) << c.text;
  }
}

TEST(BadWordFilter, JunkStartsAtTheFirstLetterAndRunsOn) {
  BadWordFilter f;
  f.addBadWord("darn");
  const std::string first = filtered(f, "darn");
  EXPECT_EQ(first[0], 'k') << "junk index 0 after construction";
  // The index moves by the step table and is never reset.
  U32 index = 0;
  std::string want;
  for (int i = 0; i < 4; i++) {
    want += kJunk[index % 9];
    index += BadWordFilter::randomJunk[index % 32];
  }
  EXPECT_EQ(first, want);
  EXPECT_EQ(f.getJunkIndex(), index);
  const std::string second = filtered(f, "darn");
  EXPECT_NE(second, first);
  // A replacement of one's own, and an empty one that falls back to the default.
  EXPECT_EQ(filtered(f, "darn", "#"), "####");
  for (char c : filtered(f, "darn", ""))
    EXPECT_TRUE(isJunk(c));
}

TEST(BadWordFilter, AddingWords) {
  BadWordFilter f;
  const std::string l32(32, 'q'), l33(33, 'x');
  struct Case {
    const char* word;
    bool accepted;
  };
  const Case cases[] = {
      {"darn", true},    {"darned", false},    {"d4rn", false}, {"", true},
      {l32.c_str(), true}, {l33.c_str(), false}, {"da rn", false}, {"DARN", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(f.addBadWord(c.word), c.accepted) << "\"" << c.word << "\"";
  const U32 tables = f.getTableCount();
  EXPECT_FALSE(f.addBadWord("darning"));
  EXPECT_TRUE(f.addBadWord(""));
  EXPECT_EQ(f.getTableCount(), tables) << "refused and empty words add no tables";
}

// A proper prefix of a listed word becomes a word of its own and covers the longer word.
TEST(BadWordFilter, PrefixOfAListedWordIsMarked) {
  BadWordFilter f;
  ASSERT_TRUE(f.addBadWord("carpet"));
  EXPECT_FALSE(f.containsBadWords("car"));
  EXPECT_TRUE(f.addBadWord("car"));
  EXPECT_TRUE(f.containsBadWords("my car"));
  EXPECT_FALSE(f.addBadWord("car")) << "now listed";
  EXPECT_FALSE(f.addBadWord("carpets")) << "covered by car";
  const std::string out = filtered(f, "carpet");
  EXPECT_TRUE(isJunk(out[0]) && isJunk(out[1]) && isJunk(out[2]));
  EXPECT_EQ(out.substr(3), "pet") << "the shortest word at a start wins";
}

TEST(BadWordFilter, DefaultReplacementLength) {
  BadWordFilter f;
  EXPECT_FALSE(f.setDefaultReplaceStr("a"));
  EXPECT_FALSE(f.setDefaultReplaceStr(std::string(32, 'a').c_str()));
  EXPECT_TRUE(f.setDefaultReplaceStr(std::string(31, 'a').c_str()));
  f.addBadWord("darn");
  EXPECT_EQ(filtered(f, "darn"), "aaaa");
}

// The global filter as the game's set-up makes it, through the console functions.
class BadWordConsole : public GameTest {
protected:
  void SetUp() override {
    GameTest::SetUp();
    BadWordFilter::create();
  }
  void TearDown() override {
    BadWordFilter::destroy();
    EXPECT_EQ(gBadWordFilter, nullptr);
    GameTest::TearDown();
  }
};

TEST_F(BadWordConsole, BuiltInWordsAndConsoleFunctions) {
  EXPECT_STREQ(Con::evaluate("return containsBadWords(\"oh DAMN it\");", false, nullptr), "1");
  EXPECT_STREQ(Con::evaluate("return addBadWord(\"damned\");", false, nullptr), "0");
  EXPECT_STREQ(Con::evaluate("$t = \"a bugger\"; $f = filterString($t); return $t;", false,
                             nullptr),
               "a bugger")
      << "the argument is not changed";
  const std::string f = Con::evaluate("return $f;", false, nullptr);
  EXPECT_EQ(f.substr(0, 2), "a ");
  EXPECT_EQ(f[2], 'k');
  EXPECT_STREQ(Con::evaluate("return filterString(\"a bugger\", \"*\");", false, nullptr),
               "a ******");
  EXPECT_STREQ(Con::getVariable("pref::enableBadWordFilter"), "1");
}

}  // namespace
