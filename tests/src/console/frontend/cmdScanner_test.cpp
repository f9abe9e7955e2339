// The main syntax's scanner: token numbers and values of its lexical rules, line counting.
#include <gtest/gtest.h>

#include "cmdgram.h"
#include "console/compiler.h"
#include "console/consoleParser.h"
#include "frontendTestEnv.h"
#include "tokenDump_local.h"

int CMDlex();

namespace {

// Turns a text into one line of token words, as in the other scanner's test, but a negative token
// is written as <bad> before scanning stops. That keeps a scan ended by an error apart from one
// that reached the end of the text. lastLine, if given, receives the line the scanner stopped on.
std::string lexAll(const char* text, S32* lastLine = nullptr) {
  Compiler::consoleAllocReset();
  CMDSetScanBuffer(text, "scan.cs");
  CMDrestart(nullptr);
  std::string out;
  for (int guard = 0; guard < 100000; guard++) {
    int tok = CMDlex();
    if (tok <= 0) {
      if (tok < 0)
        out += out.empty() ? "<bad>" : " <bad>";
      break;
    }
    std::string word;
    switch (tok) {
      case VAR: word = dumpText("var:", CMDlval.s); break;
      case IDENT: word = dumpText("id:", CMDlval.s); break;
      case INTCONST: word = dumpInt("int:", CMDlval.i); break;
      case FLTCONST: word = dumpNumber("flt:", CMDlval.f); break;
      case STRATOM: word = dumpText("str:", CMDlval.str); break;
      case TAGATOM: word = dumpText("tag:", CMDlval.str); break;
      case ILLEGAL_TOKEN: word = "illegal"; break;
      case '@': word = dumpInt("@", CMDlval.i); break;
      default:
        if (tok < 256) {
          word = std::string("'") + char(tok) + "'";
          // A single-character token must also carry its own code as its value, which the word
          // alone would not show.
          EXPECT_EQ(CMDlval.i, tok) << "value of a single-character token in " << text;
        } else {
          word = dumpInt("t", tok) + dumpInt("=", CMDlval.i);
        }
    }
    out += out.empty() ? word : " " + word;
  }
  // Read after the loop, because the scanner keeps counting lines until the text ends.
  if (lastLine)
    *lastLine = CMDGetCurrentLine();
  return out;
}

struct LexCase {
  const char* text;
  const char* tokens;
};

TEST(CmdScanner, LexicalQuirks) {
  // A colon belongs to a variable name only when more of the name follows, so "$a: ;" gives $a and
  // a separate colon. A leading zero does not mean octal: 08 is 8. 0xFFFFFFFF fills all 32 bits
  // and reads as -1. Unlike the second syntax, ".5" is one float here and "e+5" is a float of
  // value 0. A quote with a line break before its partner is illegal by itself, and scanning goes
  // on with the text after it. An incomplete \x or unknown \c escape ends the scan, so the 1 after
  // "\x4" is not reached.
  const LexCase cases[] = {
      {"$a:b %x::y $a:1", "var:$a:b var:%x::y var:$a:1"},
      {"$a: ;", "var:$a ':' ';'"},
      {"$0a", "illegal"},
      {"$0", "illegal int:0"},
      // Interned case-insensitively: the first spelling is kept.
      {"IF If if", "id:IF id:IF t265=1"},
      {"08 0x1F 0XfF 0xFFFFFFFF", "int:8 int:31 int:255 int:-1"},
      {"e5 e+5 1. 1.5 .5 1e5 2.5E-3", "id:e5 flt:0 int:1 '.' flt:1.5 flt:0.5 flt:100000 flt:0.0025"},
      {"true false", "int:1 int:0"},
      {"NL TAB SPC @ NLx", "@10 @9 @32 @0 id:NLx"},
      {"== != >= <= && || :: -- ++ $= !$= << >>",
       "t308=308 t309=309 t310=310 t311=311 t312=312 t313=313 t315=315 t292=292 t293=293 "
       "t314=314 t319=319 t295=295 t296=296"},
      {"+= -= *= /= %= &= ^= |= <<= >>=",
       "t297=297 t298=298 t299=299 t300=300 t301=301 t302=302 t303=303 t304=304 t305=305 "
       "t306=306"},
      {"? [ ] ( ) + - * / < > | . ! : ; { } , & % ^ ~ =",
       "'?' '[' ']' '(' ')' '+' '-' '*' '/' '<' '>' '|' '.' '!' ':' ';' '{' '}' ',' '&' '%' "
       "'^' '~' '='"},
      {"function new break else continue if return while do default for datablock switch "
       "case switch$ or package namespace",
       "t258=1 t260=1 t261=1 t262=1 t263=1 t265=1 t267=1 t268=1 t269=1 t273=1 t274=1 t275=1 "
       "t276=1 t277=1 t278=1 t279=1 t280=1 t281=1"},
      {"\"a\\tb\\x41\\q\" 'tg'", "str:a\\tbAq tag:tg"},
      {"\"\\c0abc\" \"x\\c0\" \"\\cr\\cp\\co\\c9\"",
       "str:\\c1\\c0abc str:x\\c0 str:\\cr\\x10\\x11\\c9"},
      {"\"ab\ncd\"", "illegal id:ab id:cd illegal"},
      {"\"\\x4\" 1", "<bad>"},
      {"\"\\cz\"", "<bad>"},
      {"a // rest ; 1\r\nb", "id:a id:b"},
      {"a /* x * / ** */ b", "id:a id:b"},
      {"# `", "illegal illegal"},
  };
  for (const LexCase& c : cases)
    EXPECT_EQ(lexAll(c.text), c.tokens) << "input: " << c.text;
}

TEST(CmdScanner, CountsLinesAndStampsKeywords) {
  S32 line = 0;
  EXPECT_EQ(lexAll("a\n/* one\ntwo\n*/\r\nif", &line), "id:a t265=5");
  EXPECT_EQ(line, 5);
}

TEST(CmdScanner, UnterminatedCommentIsReportedAndEndsTheText) {
  // The flag is global, so it is cleared first; otherwise an error from an earlier scan could make
  // the check below pass.
  Compiler::gSyntaxError = false;
  startMessageTap();
  // The b is swallowed by the open comment, so only the first name comes out.
  EXPECT_EQ(lexAll("a /* never closed\n b"), "id:a");
  // Stopping the tap returns the collected messages, so it has to happen before they are searched.
  std::string log = stopMessageTap();
  EXPECT_TRUE(Compiler::gSyntaxError);
  EXPECT_NE(log.find("unexpected end of file found in comment"), std::string::npos) << log;
}

// Literals and lines longer than a compiler-memory block and than the default scan buffer scan
// whole, and the buffer, sized for each text's longest line, follows texts that grow and shrink.
TEST(CmdScanner, LongLinesAndLiterals) {
  const std::string x40k(40000, 'x');
  const std::string y70k(70000, 'y');
  std::string manyTokens;  // one line of 5,000 names (about 30 KB)
  std::string manyWant;
  for (int i = 0; i < 5000; i++) {
    // Every name is preceded by a blank in the input, while the expected words have blanks only
    // between them.
    manyTokens += " n" + std::to_string(i);
    manyWant += (i ? " id:n" : "id:n") + std::to_string(i);
  }
  struct Case {
    std::string text;
    std::string tokens;
    S32 lastLine;
  };
  const Case cases[] = {
      {"\"" + x40k + "\"", "str:" + x40k, 1},
      {"a b\nc", "id:a id:b id:c", 2},
      {"a\r\n\"" + y70k + "\" b\n\nc\n", "id:a str:" + y70k + " id:b id:c", 5},
      {manyTokens + "\n\"" + x40k + "\"", manyWant + " str:" + x40k, 2},
      {"\"short\"", "str:short", 1},
  };
  for (const Case& c : cases) {
    S32 line = 0;
    // Only the first 40 characters go into the failure message, since the texts run to tens of
    // thousands.
    EXPECT_EQ(lexAll(c.text.c_str(), &line), c.tokens) << c.text.substr(0, 40);
    EXPECT_EQ(line, c.lastLine) << c.text.substr(0, 40);
  }
}

}  // namespace
