// Both grammars through the real scanners and parsers, seen through the tree printer: precedence,
// associativity, the statement forms, the switch rewriting, and the same trees from both syntaxes.
#include <gtest/gtest.h>

#include "frontendTestEnv.h"

namespace {

// One expected tree serves both syntaxes, so a row also checks that they agree. Trees are written
// operator first, and a trailing f marks a float constant, as in 1.5f.
struct TreeCase {
  const char* cs;   // main syntax
  const char* bas;  // the same in the second syntax (null: main syntax only)
  const char* tree;
};

// The extensions of the two made-up file names select the parser. A text that fails to parse is
// reported by treeOf and again here, since its tree comes back empty; the remaining rows still
// run.
void checkCases(const TreeCase* cases, size_t count) {
  for (size_t i = 0; i < count; i++) {
    const TreeCase& c = cases[i];
    EXPECT_EQ(treeOf(c.cs, "t.cs"), c.tree) << "cs input: " << c.cs;
    if (c.bas) {
      EXPECT_EQ(treeOf(c.bas, "t.bas"), c.tree) << "bas input: " << c.bas;
    }
  }
}

// Arithmetic binds tighter than `@`, so `1 @ 2 + 3` joins 1 with the sum. Binary operators group
// from the left, `1 - 2 - 3` being (1 - 2) - 3, while assignment groups from the right. Unlike in
// C, `?:` groups from the left too: the first conditional becomes the test of the second. NL, TAB,
// SPC, `$=` and `!$=` nest here purely in the order written.
TEST(Grammar, PrecedenceAndAssociativity) {
  const TreeCase cases[] = {
      {"%r = a ? b : c ? d : e;", "%r = a ? b : c ? d : e", "(= %r (? (? a b c) d e))"},
      {"%r = 1 + 2 @ 3;", "%r = 1 + 2 @ 3", "(= %r (@ (+ 1 2) 3))"},
      {"%r = 1 @ 2 + 3;", "%r = 1 @ 2 + 3", "(= %r (@ 1 (+ 2 3)))"},
      {"%r = 1 - 2 - 3;", "%r = 1 - 2 - 3", "(= %r (- (- 1 2) 3))"},
      {"%r = 8 / 4 * 2 % 3;", nullptr, "(= %r (% (* (/ 8 4) 2) 3))"},
      {"%a = %b = 5;", "%a = %b = 5", "(= %a (= %b 5))"},
      {"%r = 1 + %a = 2;", "%r = 1 + %a = 2", "(= %r (+ 1 (= %a 2)))"},
      {"%r = -%a.b;", "%r = -%a.b", "(= %r (neg (. %a b)))"},
      {"%r = !%a == ~%b;", nullptr, "(= %r (== (! %a) (~ %b)))"},
      // One operator of every binary level, loosest first.
      {"%r = a || b && c | d ^ e & f == g < h @ i << j + k * l;", nullptr,
       "(= %r (|| a (&& b (| c (^ d (& e (== f (< g (@ h (<< i (+ j (* k l))))))))))))"},
      {"%r = a * b + c << d @ e < f == g & h ^ i | j && k || l;", nullptr,
       "(= %r (|| (&& (| (^ (& (== (< (@ (<< (+ (* a b) c) d) e) f) g) h) i) j) k) l))"},
      {"%r = a NL b TAB c SPC d $= e !$= f;", "%r = a NL b TAB c SPC d $= e !$= f",
       "(= %r (!$= ($= (SPC (TAB (NL a b) c) d) e) f))"},
      {"%r = a != b >= c <= d > e >> f;", nullptr, "(= %r (!= a (> (<= (>= b c) d) (>> e f))))"},
      {"%r = *%t;", nullptr, "(= %r (deref %t))"},
  };
  checkCases(cases, sizeof(cases) / sizeof(cases[0]));
}

// Several forms are reduced while parsing. `%a++` becomes `+=` with the float constant 1, and `{1,
// 2}` assigned to a field keeps just its first value. Both spellings, `Parent::` and `parent::`,
// give a parent call, and `break` inside an expression is a plain word. In object bodies `_`
// stands where a field assignment names no object; fields print in the first braces, nested
// objects in the second.
TEST(Grammar, ExpressionsAndAssignments) {
  const TreeCase cases[] = {
      {"%a[1, 2] = 7;", "%a[1, 2] = 7", "(= (index %a (, 1 2)) 7)"},
      {"%o.f[1, 2] = 7;", "%o.f[1, 2] = 7", "(.= %o f (, 1 2) 7)"},
      {"%o.f = {1, 2};", "%o.f = {1, 2}", "(.= %o f 1)"},
      {"%a++; %b--; %c += 2; %d <<= 1; %e >>= %f; %g %= 3;",
       "%a++ %b-- %c += 2 %d <<= 1 %e >>= %f %g %= 3",
       "(+= %a 1f)\n(-= %b 1f)\n(+= %c 2)\n(<<= %d 1)\n(>>= %e %f)\n(%= %g 3)"},
      {"%o.n *= 2; %o.m[%i] |= 1;", nullptr, "(.*= %o n 2)\n(.|= %o m %i 1)"},
      {"%v[%i]++;", nullptr, "(+= (index %v %i) 1f)"},
      {"%x = $g + 1.5 + \"s\" @ 'tg' @ Ident @ break;", nullptr,
       "(= %x (@ (@ (@ (+ (+ $g 1.5f) \"s\") 'tg') Ident) break))"},
      {"foo(1, %a); Widget::count(); Parent::count(2); parent::count(); %o.act(3);",
       "foo(1, %a) Widget::count() Parent::count(2) parent::count() %o.act(3)",
       "(call foo 1 %a)\n(call Widget::count)\n(parent Parent::count 2)\n"
       "(parent Parent::count)\n(method act %o 3)"},
      {"%o.getA().getB(%x).f = 1;", nullptr, "(.= (method getB (method getA %o) %x) f 1)"},
      {"%x = new SimObject();", "%x = new SimObject() end", "(= %x (new SimObject \"\" () {} {}))"},
      {"new SimObject(Widget : Gadget, 1, 2) { a = 1; b[2] = 3; datablock = d; "
       "new Thing(Sub) { }; };",
       "new SimObject(Widget : Gadget, 1, 2) a = 1 b[2] = 3; datablock = d new Thing(Sub) end "
       "end",
       "(new SimObject Widget (1 2) :Gadget {(.= _ a 1) (.= _ b 2 3) (.= _ datablock d)} "
       "{(new Thing Sub () {} {})})"},
      {"new (%cls)(%name @ \"x\");", "new (%cls)(%name @ \"x\") end",
       "(new %cls (@ %name \"x\") () {} {})"},
      {"datablock Kind(Name : Base) { a = 1; };", "datablock Kind(Name : Base) a = 1 end",
       "(datablock Kind Name () :Base {(.= _ a 1)} {})"},
  };
  checkCases(cases, sizeof(cases) / sizeof(cases[0]));
}

// An `else` belongs to the nearest `if`. A `for` with neither start nor step turns into a `while`,
// and a missing condition becomes 1, so `for (;;)` prints as (while 1 {}). If just one of start
// and step is missing, `_` holds its place. A package adds no node of its own: its functions join
// the list, each marked with pkg=P.
TEST(Grammar, Statements) {
  const TreeCase cases[] = {
      {"if (%a) b(); else { c(); d(); }", "if %a then b() else c() d() end",
       "(if %a {(call b)} {(call c) (call d)})"},
      {"if (%a) if (%b) x(); else y();", nullptr, "(if %a {(if %b {(call x)} {(call y)})})"},
      {"while (%i < 3) %i++;", "while %i < 3 do %i++ end", "(while (< %i 3) {(+= %i 1f)})"},
      {"while (1) { break; continue; }", "while 1 begin break continue end",
       "(while 1 {(break) (continue)})"},
      {"do { %i++; } while (%i < 3)", nullptr, "(do (< %i 3) {(+= %i 1f)})"},
      {"for (%i = 0; %i < 3; %i++) f(%i);", "for %i = 0, %i < 3, %i++ do f(%i) end",
       "(for (= %i 0) (< %i 3) (+= %i 1f) {(call f %i)})"},
      {"for (;;) {}", nullptr, "(while 1 {})"},
      {"for (; %i;) {} for (%i = 1;;) {} for (;; %i++) {}", nullptr,
       "(while %i {})\n(for (= %i 1) 1 _ {})\n(for _ 1 (+= %i 1f) {})"},
      {"function f(%a, %b) { return %a; } function NsOne::g() { return; }",
       "function f(%a, %b) return %a end sub NsOne::g() return end",
       "(function f (%a %b) {(return %a)})\n(function NsOne::g () {(return)})"},
      {"package P { function f() {} function Quux::g() {} };",
       "package P function f() end function Quux::g() end end",
       "(function f () {} pkg=P)\n(function Quux::g () {} pkg=P)"},
      {"if (%a == 1) echo(\"x\");", "if %a == 1 then echo(\"x\"); end",
       "(if (== %a 1) {(call echo \"x\")})"},
  };
  checkCases(cases, sizeof(cases) / sizeof(cases[0]));
}

// A switch becomes a chain of `if` nodes, each later case sitting in the `else` of the one before.
// There is no fall-through: `case 4:` directly before `case 5:` gets an empty body. Values joined
// by `or` nest to the right, and the switched expression is repeated in each comparison, so `1 or
// 2 or 3` holds %x three times. An empty `default:` leaves no else block.
TEST(Grammar, SwitchRewriting) {
  const TreeCase cases[] = {
      {"switch (%x) { case 1 or 2: a(); default: b(); }",
       "switch %x case 1 or 2: a() default: b() end",
       "(if (|| (== %x 1) (== %x 2)) {(call a)} {(call b)})"},
      {"switch (%x) { case 1 or 2 or 3: a(); case 4: case 5: c(); }",
       "switch %x case 1 or 2 or 3: a() case 4: case 5: c() end",
       "(if (|| (== %x 1) (|| (== %x 2) (== %x 3))) {(call a)} {(if (== %x 4) {} {(if (== %x 5) "
       "{(call c)})})})"},
      {"switch$ (%s) { case \"ABC\": a(); }", "switch$ %s case \"ABC\": a() end",
       "(if ($= %s \"ABC\") {(call a)})"},
      {"switch (f()) { case 1: a(); default: }", nullptr,
       "(if (== (call f) 1) {(call a)})"},
  };
  checkCases(cases, sizeof(cases) / sizeof(cases[0]));
}

// One program in both syntaxes builds one tree.
TEST(Grammar, SameProgramSameTree) {
  const char* cs =
      "function Game::start(%this, %n) {\n"
      "  %this.count = 0;\n"
      "  for (%i = 0; %i < %n; %i++) {\n"
      "    if (%i % 2 == 0) %this.count += %i; else continue;\n"
      "  }\n"
      "  switch$ (%this.mode) { case \"a\" or \"b\": echo(\"ab\" SPC %n); default: echo(\"-\"); }\n"
      "  %o = new ScriptObject(Thing) { level = %n * 2; };\n"
      "  while (%o.level > 0) %o.level--;\n"
      "  return %this.count @ \"/\" @ %o.level;\n"
      "}\n"
      "datablock ItemData(Box : Crate) { mass = 1.5; };\n"
      "Game::start($game, 10);\n";
  // Semicolons are optional between these statements, and the doubled one after the datablock is
  // accepted as well.
  const char* bas =
      "sub Game::start(%this, %n)\n"
      "  %this.count = 0\n"
      "  for %i = 0, %i < %n, %i++ do\n"
      "    if %i % 2 == 0 then %this.count += %i else continue end\n"
      "  end\n"
      "  switch$ %this.mode case \"a\" or \"b\": echo(\"ab\" SPC %n) default: echo(\"-\") end\n"
      "  %o = new ScriptObject(Thing) level = %n * 2 end\n"
      "  while %o.level > 0 do %o.level-- end\n"
      "  return %this.count @ \"/\" @ %o.level\n"
      "end\n"
      "datablock ItemData(Box : Crate) mass = 1.5; end;;\n"
      "Game::start($game, 10);\n";
  std::string a = treeOf(cs, "same.cs");
  std::string b = treeOf(bas, "same.bas");
  // treeOf gives an empty string for a rejected text, so without this check two failures would
  // compare as equal.
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, b);
}

TEST(Grammar, NodesCarryFileAndLine) {
  ParseResult r = parseScript("\n\nfoo();\nif (1)\n{\n}\n", "lines.cs");
  ASSERT_EQ(r.result, 0);
  ASSERT_NE(r.list, nullptr);
  EXPECT_STREQ(r.list->fileName, "lines.cs");
  EXPECT_EQ(r.list->lineNumber, 3);
  ASSERT_NE(r.list->next, nullptr);
  EXPECT_EQ(r.list->next->lineNumber, 4);  // the line of `if`, not where the statement ended
  // This parse ends the life of r.list, so the checks on it must come before. A null name selects
  // the main syntax and leaves the nodes without a file name.
  ParseResult e = parseScript("foo();", nullptr);
  ASSERT_NE(e.list, nullptr);
  EXPECT_EQ(e.list->fileName, nullptr);
}

}  // namespace
