// The second syntax's scanner: its keywords, comments, floats and token numbers, and the main
// syntax's operator codes as the operator tokens' values.
#include <gtest/gtest.h>

#include "basgram.h"
#include "console/compiler.h"
#include "console/consoleParser.h"
#include "tokenDump_local.h"

int BASlex();

namespace {

// Scans the text to its end and writes every token as one word, separated by single blanks, so a
// case can be compared as one string. Compiler memory is emptied first, then the buffer is set and
// the scanner restarted, so nothing carries over from the previous case.
std::string lexAll(const char* text) {
  Compiler::consoleAllocReset();
  BASSetScanBuffer(text, "scan.bas");
  BASrestart(nullptr);
  std::string out;
  // The bound keeps a scanner that makes no progress from hanging the test; a text of more than
  // 1000 tokens would be cut off here.
  for (int guard = 0; guard < 1000; guard++) {
    int tok = BASlex();
    if (tok <= 0)
      break;
    std::string word;
    switch (tok) {
      case VAR: word = dumpText("var:", BASlval.s); break;
      case IDENT: word = dumpText("id:", BASlval.s); break;
      case INTCONST: word = dumpInt("int:", BASlval.i); break;
      case FLTCONST: word = dumpNumber("flt:", BASlval.f); break;
      case STRATOM: word = dumpText("str:", BASlval.str); break;
      case ILLEGAL_TOKEN: word = "illegal"; break;
      case '@': word = dumpInt("@", BASlval.i); break;
      default:
        // Codes below 256 are the character itself. Others are written as number and value, so
        // "==" gives t305=308.
        word = tok < 256 ? std::string("'") + char(tok) + "'"
                         : dumpInt("t", tok) + dumpInt("=", BASlval.i);
    }
    out += out.empty() ? word : " " + word;
  }
  return out;
}

struct LexCase {
  const char* text;
  const char* tokens;
};

TEST(BasScanner, LexicalRules) {
  // A number cannot start with a dot, so ".5" is a dot and the integer 5, while "1e5" is a float
  // without one. rem starts a comment only as a whole word: "remark" stays a name. do and begin
  // share token 320, sub and function share 258.
  const LexCase cases[] = {
      {"x rem y = 1", "id:x"},
      {"rem comment\nremark rem\tz\nq", "id:remark id:q"},
      {".5 1.5 1e5 1.5e3 e+5", "'.' int:5 flt:1.5 flt:100000 flt:1500 id:e '+' int:5"},
      {"/* x */", "'/' '*' id:x '*' '/'"},
      {"namespace cfor to step", "id:namespace t321=1 t322=1 t323=1"},
      {"then end do begin sub function", "t318=1 t319=1 t320=1 t320=1 t258=1 t258=1"},
      {"new break else continue if return while default for datablock switch case switch$ or "
       "package",
       "t260=1 t261=1 t262=1 t263=1 t265=1 t267=1 t268=1 t272=1 t273=1 t274=1 t275=1 t276=1 "
       "t277=1 t278=1 t279=1"},
      {"true false $a:b \"q\\n\"", "int:1 int:0 var:$a:b str:q\\n"},
      // Token numbers of the second syntax, values of the main one.
      {"== != >= <= && || $= :: !$= << >>",
       "t305=308 t306=309 t307=310 t308=311 t309=312 t310=313 t311=314 t312=315 t316=319 "
       "t292=295 t293=296"},
      {"-- ++ += -= *= /= %= &= ^= |= <<= >>=",
       "t289=292 t290=293 t294=297 t295=298 t296=299 t297=300 t298=301 t299=302 t300=303 "
       "t301=304 t302=305 t303=306"},
      {"$0a SPC", "illegal @32"},
  };
  for (const LexCase& c : cases)
    EXPECT_EQ(lexAll(c.text), c.tokens) << "input: " << c.text;
}

}  // namespace
