// Tokenizer: words, quotes, comments, line counting, the end-of-text rule and the errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memStream.h"
#include "core/tokenizer.h"

namespace {

// Opens a tokenizer on a copy of `text` held by the fixture.
class TokenizerTest : public ::testing::Test {
protected:
  // The stream gets a pointer into this string, so it must stay unchanged while being read; each
  // open replaces it.
  std::string data;
  void open(Tokenizer& tok, const std::string& text) {
    data = text;
    MemStream stream(U32(data.size()), data.data(), true, false);
    // The stream is local, yet the tests read tokens after open returns, so the tokenizer must not
    // need it beyond openFile.
    ASSERT_TRUE(tok.openFile(&stream));
  }
  struct Token {
    std::string text;
    // currLine as it stands after the token was read, counted from 0.
    U32 line;
    bool more;
  };
  std::vector<Token> all(Tokenizer& tok) {
    std::vector<Token> out;
    // The cap ends the loop even if the tokenizer stops making progress.
    for (int i = 0; i < 100; i++) {
      const bool more = tok.advanceToken(true);
      // The text is checked before the result, since a final token can arrive together with false
      // and must still be collected.
      if (tok.getToken()[0] == '\0') break;
      out.push_back({tok.getToken(), tok.currLine, more});
      if (!more) break;
    }
    return out;
  }
};

TEST_F(TokenizerTest, WordsQuotesCommentsAndLines) {
  struct Case {
    const char* text;
    std::vector<std::string> tokens;
    // A run of line breaks raises the line once: the two before "first" give 1, and so do the four
    // before "next" in the second row.
    U32 lastLine;
  } cases[] = {
      {"word \"quoted text\" // comment\nnext\n", {"word", "quoted text", "next"}, 1},
      {"word \"quoted text\" // comment\n\n\r\n\nnext\n", {"word", "quoted text", "next"}, 1},
      {"a\tb  c\r\nd ", {"a", "b", "c", "d"}, 1},
      {"// only a comment\n  x //c\n", {"x"}, 1},
      {"a//b\nc\n", {"a", "c"}, 1},
      {"\n\nfirst", {"first"}, 1},
  };
  for (const Case& c : cases) {
    Tokenizer tok;
    open(tok, c.text);
    std::vector<Token> got = all(tok);
    // Stopping on a mismatch protects the indexing below and the call to back(), which needs at
    // least one token.
    ASSERT_EQ(got.size(), c.tokens.size()) << "text: " << c.text;
    for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i].text, c.tokens[i]) << c.text;
    EXPECT_EQ(got.back().line, c.lastLine) << "text: " << c.text;
  }
}

TEST_F(TokenizerTest, LastTokenWithoutTrailingBlankIsReportedFalse) {
  Tokenizer tok;
  // The blank after "one" ends that token, while "two" runs into the end of the text.
  open(tok, "one two");
  EXPECT_TRUE(tok.advanceToken(true));
  EXPECT_STREQ(tok.getToken(), "one");
  EXPECT_FALSE(tok.advanceToken(true));
  EXPECT_STREQ(tok.getToken(), "two") << "available, but reported as false";
  EXPECT_TRUE(tok.endOfFile());
}

TEST_F(TokenizerTest, NoCrossingStopsAtTheLineBreak) {
  Tokenizer tok;
  open(tok, "a\nb\n");
  EXPECT_TRUE(tok.advanceToken(false));
  EXPECT_STREQ(tok.getToken(), "a");
  EXPECT_FALSE(tok.advanceToken(false));
  EXPECT_STREQ(tok.getToken(), "");
  EXPECT_EQ(tok.currLine, 0u);
  EXPECT_EQ(tok.currPos, 1u) << "the line break is not consumed";
  // Crossing is now allowed, so the same position moves over the break and reaches "b".
  EXPECT_TRUE(tok.advanceToken(true));
  EXPECT_STREQ(tok.getToken(), "b");
  // tokenICmp returns true on a match, unlike the strcmp family, which returns 0.
  EXPECT_TRUE(tok.tokenICmp("B"));
}

TEST_F(TokenizerTest, RegressMakesThePreviousTokenCurrent) {
  Tokenizer tok;
  open(tok, "alpha beta gamma ");
  tok.advanceToken(true);
  tok.advanceToken(true);
  EXPECT_STREQ(tok.getToken(), "beta");
  // Stepping back from "beta" lands on "alpha", not on the start of "beta".
  EXPECT_TRUE(tok.regressToken(true));
  EXPECT_STREQ(tok.getToken(), "alpha");
  tok.reset();
  EXPECT_TRUE(tok.advanceToken(true));
  EXPECT_STREQ(tok.getToken(), "alpha");
}

TEST_F(TokenizerTest, BadQuotesEndTheTokenEmptyAndLongTokensAreCut) {
  {
    Tokenizer tok;
    // A quote has to close on its own line; the break ends it with an empty token.
    open(tok, "\"open quote\nnext ");
    EXPECT_FALSE(tok.advanceToken(true));
    EXPECT_STREQ(tok.getToken(), "");
  }
  {
    Tokenizer tok;
    open(tok, "\"never closed");
    EXPECT_FALSE(tok.advanceToken(true));
    EXPECT_STREQ(tok.getToken(), "");
  }
  {
    Tokenizer tok;
    std::string longToken(3000, 'x');
    longToken += " y\n";
    open(tok, longToken);
    EXPECT_TRUE(tok.advanceToken(true));
    // One place of MaxStringLength goes to the terminator.
    EXPECT_EQ(std::string(tok.getToken()), std::string(Tokenizer::MaxStringLength - 1, 'x'));
    // The surplus characters are skipped with the long token, so "y" follows rather than the
    // remaining x's.
    EXPECT_TRUE(tok.advanceToken(true));
    EXPECT_STREQ(tok.getToken(), "y");
  }
  {
    Tokenizer tok;
    open(tok, "");
    EXPECT_FALSE(tok.advanceToken(true, true));
    EXPECT_TRUE(tok.endOfFile());
  }
}

}  // namespace
