// The interpreter's fast paths (variable-selection cache, long-text mirror, frames emptied by
// generation) against the plain paths: every program gives the same result with both. The
// programs aim at what could make a fast path wrong: a variable changed or removed behind a
// cached selection, a local left over from an earlier call, a long text changed while it is
// being appended to, self- and front-concatenation, texts shortened in place.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "console/codeBlock.h"
#include "console/compiler.h"
#include "console/console.h"
#include "console/consoleConstructor.h"
#include "console/consoleInternal.h"
#include "console/stringStack.h"
#include "interpTestEnv.h"

namespace {

// Gives $fpS, from outside the interpreter, another text of the given length.
ConsoleFunction(fpNativeSet, const char*, 2, 2, "(length)") {
  std::string text(size_t(atoi(argv[1])), 'n');
  Con::setVariable("$fpS", text.c_str());
  return "!";
}

// The text of the caller's local named by argv[1], read by name from outside the interpreter.
ConsoleFunction(fpLocalText, const char*, 2, 2, "(name)") {
  return Con::getLocalVariable(argv[1]);
}

struct Program {
  const char* name;
  const char* script;
  const char* expected;  // null: only the two paths must agree
};

// fpLong: a long text of n copies of "abc"; fpSet: gives $fpS another text of the same length.
const char* kHelpers =
    "function fpLong(%n) { %t = \"\"; for (%k = 0; %k < %n; %k++) %t = %t @ \"abc\"; return %t; }"
    "function fpSet() { %t = \"\"; for (%k = 0; %k < 120; %k++) %t = %t @ \"xyz\";"
    "  $fpS = %t; return \"!\"; }"
    "function fpLeft(%x) { if (%x) %y = 5; return %y; }"
    "function fpDepth(%n) { %v = %n; if (%n > 0) fpDepth(%n - 1); return %v; }"
    "function fpParams(%a, $fpP, %b) { %a = %a + 1; return %a @ \",\" @ $fpP @ \",\" @ %b; }"
    "function fpSame(%a, %a) { return %a; }"
    "function fpNum(%a, %b) { return %a * %b + %a; }"
    "function fpText(%a, %b, %c) { return %a @ \":\" @ %b @ \":\" @ strlen(%c) @ %c; }"
    "function fpGlobalParam($fpQ, %b) { return $fpQ @ %b; }"
    "function fpRes(%a) { return %a * 2; }"
    "function fpId(%a) { return %a; }"
    "function fpLeftover() { %x = fpRes(3) + 1; }"
    "function fpLeftover2() { fpRes(5); }"
    "function fpResObj::twice(%this, %a) { return %a + %a; }"
    "function fpWords(%a) { return getWord(%a, 0) @ (%a $= \"12\") @ (%a + 0.5); }"
    "function fpConst(%a) { if (%a < 2) return %a; return fpConst(%a - 1) + %a * 0.5; }"
    // Locals reached by name: evaluated text reading, changing and making locals the function
    // names (its slots) and ones it never names; indexed names that are also plain names;
    // recursion with evaluation at each depth.
    "function fpEval(%a) { %b = 2; eval(\"%a = %a + 10; %c = %b * 3; %d = %a @ %b;\");"
    "  eval(\"%e = 7;\"); %r = %a @ \",\" @ %b @ \",\" @ %c @ \",\" @ %d @ \",\";"
    "  return %r @ eval(\"return %e + %c;\") @ \",\" @ %f; }"
    "function fpEvalOnly() { eval(\"%zz = 5; %yy = %zz * 2;\"); return eval(\"return %zz @ %yy;\"); }"
    "function fpIndexed(%i) { %a1 = \"x\"; %a[2] = \"y\"; %a[%i] = %a[%i] @ \"z\";"
    "  return %a[1] @ %a2 @ %a1 @ %a[3]; }"
    "function fpEvalDepth(%n) { %v = %n * 2; if (%n > 0) %w = fpEvalDepth(%n - 1);"
    "  eval(\"%v = %v + 1;\"); return %v @ \"/\" @ %w; }"
    "function fpUnset(%a) { %r = %x @ \"|\" @ (%y + 1) @ \"|\"; %x = %a; %y++; return %r @ %x @ %y; }"
    "function fpConstOps() { %r = \"\"; %t = \"abc\"; %h = \"1.5\"; $fpC = 4; %z = 0 / 0;"
    "  for (%i = 0; %i < 3; %i++) { %r = %r @ (%t + 1) @ (%h * 2) @ ($fpC - 1) @ (%u / 2)"
    "  @ (%i / 0) @ (%z != 1) @ (%z == 1) @ (%z < 1) @ \";\"; if (%h >= 1.5) %r = %r @ \"g\";"
    "  if ($fpC == 4) %r = %r @ \"e\"; if (%u < 1) %r = %r @ \"u\"; if (%h > 0) %r = %r @ \">\";"
    "  if (%t <= 1) %r = %r @ \"l\"; $fpC += 0.25; %h -= 1; %t++; %i--; %i += 1.5; %i = %i - 0.5; }"
    "  deleteVariables(\"$fpC\"); %r = %r @ ($fpC + 2); %k = fpLong(90); %k++; %k *= 3;"
    "  %m = 16777216; %m++; %n = 0.1; %n *= 3; $fpC = $fpC * 2 + 1; %n = %n - 1; %n = %m + 1;"
    "  %q = 5; %r = %r @ (%m % 7) @ (%n % 0) @ (%t % -1) @ (%h & 6) @ (%q | 3) @ (%q ^ 6)"
    "  @ (%q & 6) @ (%q % 3) @ (%k ^ 5) @ (%u % 3) @ (%q - %h) @ (%q / %t) @ (%h * fpConst(3));"
    "  %q += fpConst(4); %q = %q - %h; %n = %q * %m; %h -= %q; $fpC = $fpC / %q;"
    "  return %r @ \"|\" @ fpConst(5) @ fpConst(\"x\") @ fpConst(2.5) @ %k @ %t @ %h @ %m @ %n @ %q"
    "  @ $fpC;"
    "}"
    // Numeric work on locals holding texts that look like numbers (or not), read back as text,
    // by name (evaluated text, a native) and as numbers after every kind of numeric store.
    "function fpSlotNums(%p) { %r = \"\"; %n[0] = \"007\"; %n[1] = \"1e3\"; %n[2] = \" 5\";"
    "  %n[3] = \"0x10\"; %n[4] = \"-0\"; %n[5] = %p; %n[6] = \"abc\"; %n[7] = 2.5;"
    "  for (%k = 0; %k < 8; %k++) { %x = %n[%k]; %y = %x * 2; %z = %x + %y; %w = %x % 7;"
    "  %v = (%x + 1) & 6; %u = %x; %u++; %t = %x; %t += %y; %s = %x; %s -= 0.5;"
    "  %q = %x | 0; %q ^= 3; %m = %x; %m *= %x; %l = %y - %x * 0.5; %l2 = %x + %undef / 2; if (%x < 1) %r = %r @ \"<\"; if (%x >= 5) %r = %r @ \">\";"
    "  %r = %r @ %x @ \",\" @ %y @ \",\" @ %z @ \",\" @ %w @ \",\" @ %v @ \",\" @ %u @ \",\" @ %t"
    "  @ \",\" @ %s @ \",\" @ %q @ \",\" @ %m @ \",\" @ %l @ %l2 @ \",\" @ (%x == 0) @ (%x != 7) @ fpLocalText(\"%u\")"
    "  @ eval(\"return %t @ \\\"/\\\" @ %y;\") @ strlen(%z) @ \";\"; }"
    "  for (%f = 0.5; %f <= 2; %f += 0.75) %r = %r @ %f; for (%g = 3; %g > 0; %g--) %r = %r @ %g;"
    "  %h = 16777216; %h++; %h += 1; %c = 0; while (%c < 3) %c = %c + 1;"
    "  eval(\"%c = \\\"9x\\\";\"); %c++; %e = 1 / 0; %e++; %d = -0; %d = %d * 1; %d -= 0;"
    "  %b = 4294967295; %b++; %a = -1; %a = %a % 3; %a2 = 2147483648 | 1;"
    "  deleteVariables(\"%u\"); %u += 2;"
    "  return %r @ %h @ \"|\" @ %c @ \"|\" @ %e @ \"|\" @ %d @ \"|\" @ %b @ \"|\" @ %a @ \"|\" @ %a2"
    "  @ \"|\" @ %u @ \"|\" @ (%never * 3) @ (%never < 1) @ (%never % 2); }"
    // Float results of slot operations ending in an integer operation stored into a slot: into
    // the operand's own slot (also while it is missing), another slot, over texts, beyond the
    // integer range, with divisors 0 and -1.
    "function fpIntSave(%p) { %r = \"\"; %v[0] = 7; %v[1] = \"007\"; %v[2] = \"abc\";"
    "  %v[3] = \"-0\"; %v[4] = 3000000000; %v[5] = -2.5; %v[6] = %p; %v[7] = 1e10; %v[8] = -1e20;"
    "  for (%k = 0; %k < 9; %k++) { %x = %v[%k]; %s = %x; %s = (%s + %k * 3) % 1000003;"
    "  %a = (%x * 2.5) % 7; %b = (%x - %k * 2) & 6; %c = (%c + %x * 2) | 1; %d = (%x / 1.5) ^ 5;"
    "  %e = (%x + %k * 1) % 0; %f = (%x - 1) % -1; %g = (%x * 4) << 2; %h = (%x + %k * 0.5) >> 1;"
    "  %n = (%undef + %k * 2) % 5; %x = (%x - %x * 0.5) % 3;"
    "  %r = %r @ %s @ \",\" @ %a @ \",\" @ %b @ \",\" @ %c @ \",\" @ %d @ \",\" @ %e @ \",\" @ %f"
    "  @ \",\" @ %g @ \",\" @ %h @ \",\" @ %n @ \",\" @ %x @ \",\" @ strlen(%s) @ (%s $= \"3\")"
    "  @ \";\"; }"
    "  %t = 0; for (%i = 0; %i < 50; %i++) %t = (%t + %i * 3) % 101; return %r @ %t; }";

const Program kPrograms[] = {
    {"append loop", "%s = \"\"; for (%i = 0; %i < 400; %i++) %s = %s @ \"xy\"; return \"<\" @ %s;",
     nullptr},
    {"self concatenation", "%s = \"ab\"; for (%i = 0; %i < 10; %i++) %s = %s @ %s; return %s;",
     nullptr},
    {"front concatenation",
     "%s = fpLong(100); for (%i = 0; %i < 5; %i++) %s = %i @ %s; return %s;", nullptr},
    {"changed during its own append", "$fpS = fpLong(120); $fpS = $fpS @ fpSet(); return \"<\" @ $fpS;",
     nullptr},
    {"changed by a native during its own append",
     "$fpS = fpLong(120); $fpS = $fpS @ fpNativeSet(360); return \"<\" @ $fpS;", nullptr},
    {"copy then append", "%s = fpLong(100); %t = %s; %s = %s @ \"y\"; return %t @ \"|\" @ %s;",
     nullptr},
    {"replaced then appended",
     "%s = fpLong(100); %s = %s @ \"a\"; %s = \"b\"; %s = %s @ \"c\"; return %s;", "bc"},
    {"compared between reads",
     "%s = fpLong(100); if (%s $= %s) %r = \"same\"; %s = %s @ \"z\"; return %r @ %s;", nullptr},
    {"two long texts", "%a = fpLong(90); %b = fpLong(95); %a = %a @ %b; %b = %b @ %a;"
                       "return %a @ \"/\" @ %b;",
     nullptr},
    {"removed global", "$fpG = fpLong(100); $fpG = $fpG @ \"1\"; deleteVariables(\"$fpG\");"
                       "$fpG = $fpG @ \"2\"; return $fpG;",
     "2"},
    {"leftover local", "return fpLeft(1) @ \"-\" @ fpLeft(0) @ \"-\" @ fpLeft(1);", "5--5"},
    {"parameters of every kind", "%r = fpParams(1, \"g\", \"x\") @ \"|\" @ fpParams(5)"
                                 " @ \"|\" @ fpParams(2, \"h\") @ \"|\" @ $fpP @ \"|\" @ fpSame(1, 2);"
                                 // Computed numbers into parameters around a "$" one.
                                 "for (%i = 0; %i < 2; %i++) %r = %r @ \"|\" @ fpParams(%i * 2, %i + 7,"
                                 " %i - 3) @ $fpP @ fpGlobalParam(%i * 3, %i + 1) @ $fpQ;"
                                 "return %r;",
     "2,g,x|6,g,|3,h,|h|2|1,7,-37010|3,8,-28323"},
    {"numbers through calls",
     "%r = \"\"; for (%i = -3; %i < 4; %i++) %r = %r @ fpNum(%i % 3, %i * 0.5) @ \"/\""
     " @ fpNum(%i + 1000000, %i - 0.25) @ \"/\" @ fpNum(fpNum(%i, 2), %i) @ \";\";"
     "return %r @ fpNum(2147483647 + 0, 1) @ \",\" @ fpNum(-0 * 1, 2) @ \",\" @ (fpNum(3, 4) + 1)"
     " @ \",\" @ fpNum(\"007\", \"-0\") @ \",\" @ fpNum(-5, \"12\") @ \",\" @ (\"-0\" * 1);",
     nullptr},
    // Numbers passed to script functions, natives and methods, read as text and as numbers.
    {"number arguments",
     "%o = new ScriptObject(fpArgObj); %r = \"\";"
     "for (%i = -2; %i < 3; %i++) %r = %r @ fpText(%i * 7, %i - 0.5, %i + 100) @ \",\""
     " @ fpText(-0, \"-0\", 007) @ fpText(\"007\", -5, 0) @ fpText(2147483647 + 1, 1e3, 999999)"
     " @ \",\" @ fpGlobalParam(12, 3) @ $fpQ @ \",\" @ fpWords(12) @ strlen(-123) @ getWord(4 + 5, 0)"
     " @ fpArgObj.getId() - %o.getId() @ fpText(1, 2, 3, 4, 5) @ fpNum(1 << 40, 1);"
     "%o.delete(); return %r;",
     nullptr},
    // Literal texts and bare words as arguments (handed over in place) among number and
    // computed arguments; a callee changing its parameter; natives re-entering script; a
    // native growing the string stack while its arguments are literals.
    {"literal arguments",
     "%o = new ScriptObject(fpLitObj); %r = \"\";"
     "for (%i = 0; %i < 3; %i++) %r = %r @ fpText(\"ab\", %i, \"xyz\") @ strlen(\"hello\")"
     " @ getWord(\"a b c\", %i) @ getSubStr(\"abcdef\", %i, 2) @ fpParams(\"4x\", \"g\")"
     " @ strupr(\"Lit\") @ fpText(abc, def, \"\") @ call(\"fpText\", \"c\", 1.5, \"q\")"
     " @ \"fpLitObj\".getId() - %o.getId() @ fpLitObj.getId() - %o.getId()"
     " @ eval(\"return strlen(\\\"abcd\\\");\") @ strreplace(\"a-b-c\", \"-\", \"+\")"
     " @ fpNativeSet(3000) @ fpText(\"1.5\", \"-\", \"0x10\") @ fpNum(\"2.5\", \"3\") @ \";\";"
     "%o.delete(); return %r @ strlen($fpS);",
     nullptr},
    // Number texts saved into variables and read back every way.
    {"saved numbers",
     "%a = 7; %b = \"007\"; %c = fpNum(3, 4); $fpN = %c; %d = -0; %e = 2147483647 | 0;"
     "%r = %a @ %b @ %c @ $fpN @ %d @ %e @ (%a + %b) @ (%c $= \"15\") @ strlen(%c) @ (%e + 1);"
     "%c = %c @ fpLong(90); %a++; %f = %e; %f = %f @ \"x\";"
     "return %r @ \"|\" @ strlen(%c) @ %a @ %f @ getSubStr($fpN, 1, 1) @ (-%c);",
     nullptr},
    // Results of script functions read as numbers, as text, or left as a function's result.
    {"number results",
     "%o = new ScriptObject(fpResObj); %o.f = fpRes(1);"
     "%r = fpRes(2) @ fpRes(3) @ \",\" @ (fpRes(3) + fpRes(4)) @ fpLeftover() @ fpLeftover2()"
     " @ strlen(fpRes(50)) @ (fpRes(3) $= \"6\") @ fpId(5) @ fpId(-0) @ fpId(\"007\") @ fpId(fpId(8))"
     " @ %o.twice(fpRes(4)) @ %o.f @ eval(\"return fpRes(7);\") @ fpRes(0.25) @ fpRes(-1000000)"
     " @ fpRes(1073741824) @ getWord(fpRes(6) SPC 1, 0);"
     "%a = fpRes(9); %b = %a; %a++; %o.delete(); return %r @ %a @ %b @ -fpRes(2) @ !fpRes(0);",
     nullptr},
    // Comparisons that take the jump after them, assignments that drop their value.
    {"comparisons and their jumps",
     "%r = \"\"; for (%i = -2; %i <= 2; %i++) { if (%i == 0) %r = %r @ \"z\";"
     " if (%i != 1) %r = %r @ \"n\"; if (%i >= 1) %r = %r @ \"g\"; if (%i <= -1) %r = %r @ \"l\";"
     " if (%i > \"0.5\") %r = %r @ \">\"; if (%i < \"abc\") %r = %r @ \"<\";"
     " %r = %r @ (%i < 1) @ (%i == -0) @ \";\"; }"
     "%k = 10; while (%k > 3) %k = %k - 2.5; %a = %b = %k; %c = %d = 7 % 4; %e = (%f = 2) + 1;"
     "return %r @ \"|\" @ %k @ %a @ %b @ %c @ %d @ %e @ %f;",
     "nl<10;nl<10;zn11;g>00;ng>00;|2.52.52.53332"},
    // A variable with a constant operand: arithmetic, comparisons with their jumps, results
    // stored back, on texts, undefined, removed and long variables, globals and parameters
    // (twice, so the second run finds its selections cached).
    {"constant operands", "return fpConstOps() @ \"|\" @ fpConstOps();", nullptr},
    {"locals at every depth", "return fpDepth(6) @ fpDepth(3);", "63"},
    {"locals reached by name",
     "return fpEval(1) @ \"|\" @ fpEval(\"x\") @ \"|\" @ fpEvalOnly() @ fpEvalOnly() @ \"|\""
     " @ fpIndexed(1) @ fpIndexed(2) @ fpIndexed(3) @ \"|\" @ fpEvalDepth(3) @ \"|\" @ fpUnset(4)"
     " @ fpUnset(\"q\");",
     "11,2,6,112,13,|10,2,6,102,13,|510510|xzyxzxyzxxyxz|7/5/3/1/||1|41|1|q1"},
    // Text of 256 bytes or more reads as 0: the number must follow the appended text.
    {"number then text", "%s = 1; %s++; %s = %s @ fpLong(90); %s += 1; return %s;", "1"},
    {"number of a short text", "%s = 1; %s++; %s = %s @ fpLong(5); %s += 1; return %s;", "3"},
    // Natives whose arguments are all literals (called without an argument frame): nested in
    // other calls and concatenations, re-entering script that grows the string stack, with a
    // long result, refusing their argument count, a script function of literal arguments.
    {"literal native calls",
     "%r = \"\"; for (%i = 0; %i < 3; %i++) %r = %r @ strlen(\"hello\") @ strupr(strlwr(\"AbC\"))"
     " @ \"<\" @ strreplace(\"a-b\", \"-\", \"+\") @ strlen(eval(\"return fpLong(1200);\"))"
     " @ getSubStr(eval(\"return fpLong(400);\"), 3, 4) @ strlen(\"a\", \"b\") @ fpText(\"p\", \"q\", \"r\")"
     " @ (strlen(\"abc\") + 1) @ (strlen(\"abcd\") $= \"4\") @ getWord(\"x y z\", \"1\") @ \";\";"
     "%n = 0; for (%i = 0; %i < 5; %i++) %n += strlen(\"four\"); return %r @ %n;",
     "5ABC<a+b3600abcap:q:1r41y;5ABC<a+b3600abcap:q:1r41y;5ABC<a+b3600abcap:q:1r41y;20"},
    // Float results that print as integers pass as numbers: at the range's ends, beyond it,
    // fractions ("%g" texts), -0 (whose text stays "-0"), into parameters, results and argv.
    {"float results as arguments and results",
     "function fpF(%x) { return %x; } function fpFt(%x) { return %x @ \"\"; }"
     "function fpFs(%x) { return %x - 0.5; }"
     "%h = 0.5; %z = 0; %r = \"\"; for (%i = 0; %i < 2; %i++) %r = %r @ fpF(999998.5 + %h) @ \",\""
     " @ fpF(-999998.5 - %h) @ \",\" @ fpF(999999.5 + %h) @ \",\" @ fpF(-999999.5 - %h) @ \",\""
     " @ fpF(999999 + %h) @ \",\" @ fpF(%z * -1) @ \",\" @ fpFt(%z * -1.5) @ \",\""
     " @ strlen(%z * -1) @ strlen(%h + %h) @ \",\" @ (fpF(2.5 + %h) + 1) @ \",\" @ fpFs(%h + %h)"
     " @ \",\" @ (fpFs(3.5 + %h) $= \"3.5\") @ \";\"; return %r;",
     "999999,-999999,1e+06,-1e+06,1e+06,-0,-0,21,4,0.5,1;"
     "999999,-999999,1e+06,-1e+06,1e+06,-0,-0,21,4,0.5,1;"},
    {"integer results of float operations stored in slots",
     "return fpIntSave(5) @ \"|\" @ fpIntSave(\"x\") @ \"|\" @ fpIntSave(-7.5);", nullptr},
    {"numbers in local slots",
     "return fpSlotNums(3) @ \"|\" @ fpSlotNums(\"-7.5\") @ \"|\" @ fpSlotNums(\"\");", nullptr},
    // Argument frames of numbers only (integer and float results, integer literals), which a
    // script function takes without texts: read back as text, by name, by evaluated text and by
    // natives in the callee; a float argument needing its text in any position; "$" and
    // missing or extra parameters; a native, an undefined function and a function redefined
    // between two calls called so; 20 and 21 arguments; texts that look like numbers beside them.
    {"number argument frames",
     "function fpN3(%a, %b, %c) { return %a @ \",\" @ %b @ \",\" @ %c @ \",\" @ (%a $= \"1\")"
     "  @ strlen(%b) @ fpLocalText(\"%c\") @ eval(\"return %a + %b;\") @ \";\"; }"
     "function fpN20(%a1, %a2, %a3, %a4, %a5, %a6, %a7, %a8, %a9, %a10, %a11, %a12, %a13,"
     "  %a14, %a15, %a16, %a17, %a18, %a19, %a20, %a21) { return %a1 @ %a20 @ \"<\" @ %a21 @ \">\"; }"
     "function fpNRec(%n, %k) { if (%n <= 0) return %k; return fpNRec(%n - 1, %k * 2 % 1000) + 1; }"
     "function fpLater(%x) { return \"-\"; }"
     "%h = 0.5; %r = \"\"; for (%i = 0; %i < 3; %i++) {"
     "  %r = %r @ fpN3(%i % 2, %i * 3, 7) @ fpN3(%i + %h, 2, -5) @ fpN3(1, %i - %h, 0)"
     "  @ fpN3(-1, 2, %i / 4) @ fpN3(%i * -1, 2147483647, -2147483648) @ fpN3(%i) @ fpN3()"
     "  @ fpN3(1, 2, 3, %i) @ fpGlobalParam(%i + 40, 9) @ $fpQ @ fpGlobalParam(%i + %h, 1)"
     "  @ fpNum(%i, 3) @ fpNum(%i * 0.5, 2) @ strlen(%i * 1000) @ getWord(\"a b c\", %i % 3)"
     "  @ fpNoSuch(%i, 2) @ fpLater(%i + 1) @ fpNRec(30, %i + 1) @ \"|\""
     "  @ fpN20(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, %i)"
     "  @ fpN20(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, %i)"
     "  @ fpN3(\"007\", \"1e3\", \" 5\") @ fpN3(\"-0\", %i, 0) @ fpN3(0 - 0 * -1, 1e3, 10) @ \"/\";"
     "  if (%i == 0) eval(\"function fpLater(%x) { return %x * 10; }\"); }"
     "return %r;",
     nullptr},
    // Parameters taking numbers after a long text (its note on the string stack), a "$"
    // parameter between locals, and functions of one block calling each other while the inner
    // one replaces both (the block lives on for the outer run).
    {"parameters after long texts, mixed parameters, replaced functions",
     "function fpLong(%a, %b) { if (strlen(%a) > 200) %a = %a @ \"x\";"
     "  return strlen(%a) @ \":\" @ getSubStr(%a, 0, 3) @ %b @ \",\"; }"
     "function fpMixed(%a, $fpMixG, %c) { return %a @ $fpMixG @ %c @ (%a + %c); }"
     "$fpRedefNew = \"function fpRedefHost(%x) { return -1; } function fpRedefInner(%x) { return -2; }\";"
     "$fpRedefOld = \"function fpRedefHost(%x) { %y = fpRedefInner(%x) + 1; return %y @ %x; }"
     "  function fpRedefInner(%x) { eval($fpRedefNew); return fpRedefInner(%x) + %x * 2; }\";"
     "%l = \"\"; for (%i = 0; %i < 300; %i++) %l = %l @ \"y\";"
     "%r = \"\"; for (%i = 0; %i < 3; %i++) {"
     "  %r = %r @ fpLong(%l, %i) @ fpLong(%i, 1) @ fpLong(%i + 5, %i * 2) @ fpLong(%l @ %i, %l)"
     "  @ fpLong(-%i, 0.5) @ fpMixed(%i, %i + 1, 2) @ $fpMixG @ fpMixed(%i * 0.5, -0, 1e6) @ \";\";"
     "  eval($fpRedefOld); %r = %r @ fpRedefHost(%i + 4) @ fpRedefHost(%i) @ fpRedefInner(1); }"
     "return %r;",
     nullptr},
    // Frames reused by the next call at the same depth: locals an earlier call made by name
    // (evaluated text, indexed names) or left unset, seen by name from a native, in a recursion.
    {"frames reused at the same depth",
     "function fpFrA(%x) { if (%x) eval(\"%made = 7; %y = 3;\");"
     "  return %made @ \",\" @ %y @ \",\" @ fpLocalText(\"%made\") @ fpLocalText(\"%y\") @ \";\"; }"
     "function fpFrB(%x) { if (%x) %z = %x;"
     "  return %z @ fpLocalText(\"%z\") @ fpLocalText(\"%made\") @ \";\"; }"
     "function fpFrR(%n) { if (%n <= 0) return fpFrA(%n) @ fpFrB(0);"
     "  if (%n % 2) eval(\"%q\" @ %n @ \" = %n;\"); return fpFrR(%n - 1) @ %q1 @ %q3 @ \".\"; }"
     "%r = \"\"; for (%i = 0; %i < 4; %i++) %r = %r @ fpFrA(%i % 2) @ fpFrB(%i % 3 == 1)"
     "  @ fpFrR(%i + 1) @ fpFrB(0) @ fpFrA(0) @ \"|\"; return %r;",
     nullptr},
};

// The plain run compiles the helpers without the slot instructions, so it also checks that
// they do what the sequences they stand for do.
std::string runBoth(const Program& p, bool fast) {
  Compiler::setSlotNumberOps(fast);
  runScript(kHelpers);
  Compiler::setSlotNumberOps(true);
  Interp::setFastPaths(fast);
  return runScript(p.script);
}

TEST(FastPaths, SameResultsAsThePlainPaths) {
  const bool saved = Interp::fastPaths();
  for (const Program& p : kPrograms) {
    const std::string plain = runBoth(p, false);
    const std::string fast = runBoth(p, true);
    // Twice more with the fast paths, now with warm caches and pooled frames.
    const std::string warm = runBoth(p, true);
    EXPECT_EQ(fast, plain) << p.name;
    EXPECT_EQ(warm, plain) << p.name << " (second run)";
    if (p.expected) {
      EXPECT_EQ(plain, p.expected) << p.name;
    }
  }
  Interp::setFastPaths(saved);
}

// Calls at depth, above all of a function calling itself (which the fast paths run in the
// caller's loop): errors and aborts deep down, the nesting limit, the run budget, evaluation and
// natives calling back into script inside the callee, objects being built around a call, package
// layers changing during a recursion, and the trace. Each case gives the same result, the same
// printed lines and the same later state with both paths, and leaves the stacks where they were.
const char* kDepthHelpers =
    "function fpDeep(%n) { if (%n <= 0) return 0; return fpDeep(%n - 1) + 1; }"
    "function fpCount(%n) { $fpN++; if (%n <= 0) return \"end\"; return fpCount(%n - 1) @ \".\"; }"
    "function fpCat(%n) { if (%n <= 0) return \"x\"; return \"a\" @ (\"b\" @ fpCat(%n - 1)); }"
    "function fpCb(%n) { if (%n <= 0) return \".\";"
    "  return %n @ call(\"fpCb\", %n - 1) @ eval(\"return fpCb(\" @ (%n - 1) @ \");\") @ fpCb(%n - 1); }"
    "function fpObjRec(%n) { if (%n <= 0) return \"\";"
    "  %o = new ScriptObject() { a = fpObjRec(%n - 1) @ \"a\"; b = %n; };"
    "  %o.f[fpObjRec(%n - 1)] = %n; %r = %o.a @ %o.b @ %o.f[fpObjRec(%n - 1)]; %o.delete(); return %r; }"
    "function fpNs::down(%n) { if (%n <= 0) return \"n\"; return fpNs::down(%n - 1) @ %n; }"
    "function fpMo::rec(%this, %n) { if (%n <= 0) return %this.getName();"
    "  return %this.rec(%n - 1) @ %n @ fpDeep(%n); }"
    "function fpLayer(%n) { if (%n == 2) activatePackage(fpLayerPk);"
    "  if (%n <= 0) return \"base\"; return fpLayer(%n - 1) @ \"b\" @ %n; }"
    "package fpLayerPk { function fpLayer(%n) { if (%n <= 0) return \"pk\";"
    "  return fpLayer(%n - 1) @ \"p\" @ %n @ Parent::fpLayer(0); } };"
    "function fpSpin(%n) { if (%n > 0) return fpSpin(%n - 1) @ %n;"
    "  for (%i = 0; %i < 100000; %i++) %t = \"ab\" @ %i; return %t; }"
    "function fpAbortMid(%n) { if (%n == 0) return fpCat(2000); return fpAbortMid(%n - 1) @ %n; }"
    "function fpFresh(%n) { if (%n > 0) { %v = %n; eval(\"%e = 1;\"); } return %v @ %e @ \",\"; }";

struct DepthCase {
  const char* name;
  const char* script;
  const char* after;  // run next, its result compared too
  U64 budget;         // 0: unbounded
  bool trace;
};

const DepthCase kDepthCases[] = {
    {"deep recursion", "return fpDeep(950) @ \",\" @ fpDeep(3);", nullptr, 0, false},
    {"the nesting limit", "$fpN = 0; return fpCount(2000);", "return $fpN @ fpDeep(5);", 0, false},
    {"the run budget at depth", "$fpN = 0; return fpCount(900);", "return $fpN;", 700, false},
    {"a string stack error at depth", "return fpAbortMid(50);", "return fpDeep(40);", 0, true},
    {"natives and evaluation calling back", "return fpCb(4);", nullptr, 0, false},
    {"objects built around calls", "return fpObjRec(3);", nullptr, 0, false},
    {"namespaces and methods", "%o = new ScriptObject(fpMoObj) { class = fpMo; };"
     "%r = fpNs::down(4) @ %o.rec(3); %o.delete(); return %r;", nullptr, 0, false},
    {"a package activated during a recursion",
     "deactivatePackage(fpLayerPk); %r = fpLayer(4); deactivatePackage(fpLayerPk);"
     "return %r @ \"|\" @ fpLayer(1);",
     "%r = fpLayer(3); deactivatePackage(fpLayerPk); return %r;", 0, false},
    {"the trace", "deactivatePackage(fpLayerPk); return fpDeep(3) @ fpNs::down(2) @ fpLayer(3);",
     "deactivatePackage(fpLayerPk);", 0, true},
    {"the trace of a run budget spent in a loop at depth", "return fpSpin(5);", "return 1;",
     3000, true},
    {"frames reused after an abort", "return fpFresh(1) @ fpAbortMid(30);",
     "return fpFresh(0) @ fpFresh(2) @ fpFresh(0);", 0, false},
    {"frames reused after the nesting limit", "$fpN = 0; return fpFresh(3) @ fpCount(2000);",
     "return fpFresh(0) @ fpDeep(30) @ fpFresh(0);", 0, false},
    {"the trace of an abort at depth", "$fpN = 0; return fpCount(1200);", "return $fpN;", 0, true},
};

struct DepthRun {
  std::string result, after;
  std::vector<std::string> lines;
};

DepthRun runDepthCase(const DepthCase& c, bool fast) {
  Interp::setFastPaths(fast);
  DepthRun out;
  PrintCapture cap;
  Interp::setRunBudget(c.budget);
  gEvalState.tracing = c.trace;
  out.result = runScript(c.script);
  gEvalState.tracing = false;
  Interp::setRunBudget(0);
  EXPECT_EQ(STR.frameCount(), 0u) << c.name;
  EXPECT_EQ(gEvalState.getFrameCount(), 0) << c.name;
  EXPECT_EQ(Interp::runDepth(), 0u) << c.name;
  if (c.after)
    out.after = runScript(c.after);
  out.lines = cap.lines;
  return out;
}

TEST(FastPaths, CallsAtDepthGiveThePlainPathsResults) {
  runScript(kDepthHelpers);
  const bool saved = Interp::fastPaths();
  for (const DepthCase& c : kDepthCases) {
    const DepthRun plain = runDepthCase(c, false);
    for (int pass = 0; pass < 2; pass++) {
      const DepthRun fast = runDepthCase(c, true);
      EXPECT_EQ(fast.result, plain.result) << c.name << " pass " << pass;
      EXPECT_EQ(fast.after, plain.after) << c.name << " pass " << pass;
      EXPECT_EQ(fast.lines, plain.lines) << c.name << " pass " << pass;
    }
  }
  Interp::setFastPaths(saved);
  // What the cases above must have met, so the comparison is not of two empty runs.
  EXPECT_EQ(runScript("return fpDeep(950);"), "950");
  PrintCapture cap;
  EXPECT_EQ(runScript("return fpCount(2000);"), "");
  EXPECT_TRUE(cap.contains("Script calls nested too deeply: the run ends here."));
  EXPECT_EQ(runScript("return fpAbortMid(50);"), "");
  EXPECT_TRUE(cap.contains("Script string stack overflow: the run ends here."));
}

}  // namespace
