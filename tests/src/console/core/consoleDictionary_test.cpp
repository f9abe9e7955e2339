// Variable dictionaries, entries, frames and the Con variable functions over them.
#include <gtest/gtest.h>

#include <string>

#include "consoleTestEnv.h"

namespace {

// Checks script variable storage at three levels: a standalone Dictionary and its entries, the
// frame stack of gEvalState, and the Con functions that find variables by name. The Dictionary
// tests each build a local dictionary and pass it names interned through the string table. The
// EvalState and ConVariables tests change state shared by the whole program, so they pop the
// frames they push and put back settings that other tests rely on. Expected console messages are
// collected by a PrintCapture that lives only for the block around the call.
StringTableEntry ste(const char* s) { return StringTable->insert(s); }

TEST(Dictionary, ValueConversions) {
  Dictionary d(&gEvalState);
  Dictionary::Entry* e = d.add(ste("$conv"));
  EXPECT_STREQ(e->getStringValue(), "");  // a new entry reads as empty

  e->setStringValue("12abc");
  EXPECT_STREQ(e->getStringValue(), "12abc");
  // Numeric reads take the leading number and ignore the rest, so "12abc" gives 12.
  EXPECT_EQ(e->getIntValue(), 12u);
  EXPECT_EQ(e->getFloatValue(), 12.0f);

  e->setStringValue("3.7");
  EXPECT_EQ(e->getIntValue(), 3u);
  EXPECT_FLOAT_EQ(e->getFloatValue(), 3.7f);

  // The integer is held unsigned but printed signed. 4294967295 therefore reads as "-1", while its
  // float value is the unsigned number rounded to the nearest float, 4294967296.
  e->setIntValue(U32(-1));
  EXPECT_STREQ(e->getStringValue(), "-1");
  EXPECT_EQ(e->getFloatValue(), 4294967296.0f);

  e->setFloatValue(-2.5f);
  EXPECT_STREQ(e->getStringValue(), "-2.5");
  // Float to integer saturates at both ends of the unsigned range: -2.5 gives 0, and 1e20 below
  // gives 0xFFFFFFFF.
  EXPECT_EQ(e->getIntValue(), 0u);
  e->setFloatValue(1e20f);
  EXPECT_EQ(e->getIntValue(), 0xFFFFFFFFu);

  // Texts of 256 characters or more are stored whole but read as 0 numerically.
  std::string longText(300, '7');
  e->setStringValue(longText.c_str());
  EXPECT_EQ(std::string(e->getStringValue()), longText);
  EXPECT_EQ(e->getIntValue(), 0u);
  // 300 characters plus the terminator need 301 bytes, which the entry rounds up to 304.
  EXPECT_EQ(e->bufferLen, 304u);
  e->setStringValue("short");  // the larger buffer is reused
  EXPECT_EQ(e->bufferLen, 304u);
  e->setStringValue(nullptr);
  EXPECT_STREQ(e->getStringValue(), "");
}

TEST(Dictionary, GrowsFifteenFiftyNineTwoThirtyFive) {
  Dictionary d(&gEvalState);
  EXPECT_EQ(d.getBucketCount(), 15);
  std::vector<Dictionary::Entry*> entries;
  char name[32];
  for (int i = 0; i < 121; i++) {
    snprintf(name, sizeof(name), "%%grow%d", i);
    entries.push_back(d.add(ste(name)));
    entries.back()->setIntValue(U32(i));
    // The table grows when the count passes twice the bucket number: the 31st variable (i = 30)
    // takes it from 15 to 59, and the 119th (i = 118) from 59 to 235.
    const S32 expected = i < 30 ? 15 : i < 118 ? 59 : 235;
    EXPECT_EQ(d.getBucketCount(), expected) << "after " << i + 1 << " variables";
  }
  EXPECT_EQ(d.getCount(), 121);
  for (int i = 0; i < 121; i++) {
    snprintf(name, sizeof(name), "%%grow%d", i);
    // Growth must relink the entries rather than recreate them, because pointers returned by add
    // before a resize are still expected to be valid.
    ASSERT_EQ(d.lookup(ste(name)), entries[i]) << name;
    EXPECT_EQ(d.lookup(ste(name))->getIntValue(), U32(i));
  }
  EXPECT_TRUE(d.removeVariable(ste("%grow5")));
  EXPECT_FALSE(d.removeVariable(ste("%grow5")));
  EXPECT_EQ(d.getCount(), 120);
  d.reset();
  EXPECT_EQ(d.getCount(), 0);
  // Reset also gives up the grown table and returns to the starting 15 buckets.
  EXPECT_EQ(d.getBucketCount(), 15);
  EXPECT_EQ(d.lookup(ste("%grow6")), nullptr);
}

TEST(Dictionary, BoundVariablesGoThroughTheirType) {
  Dictionary d(&gEvalState);
  S32 native = 7;
  d.addVariable("bound", TypeS32, &native);  // "$" added
  Dictionary::Entry* e = d.lookup(ste("$bound"));
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->getStringValue(), "7");
  d.setVariable(ste("$bound"), "42");
  EXPECT_EQ(native, 42);
  e->setFloatValue(3.9f);  // formatted "%g", then parsed by the type
  EXPECT_EQ(native, 3);
  e->setIntValue(U32(-8));
  EXPECT_EQ(native, -8);
  // The signed type keeps the sign here, unlike the unbound entry in ValueConversions, where
  // U32(-1) reads back as a large positive float.
  EXPECT_EQ(e->getFloatValue(), -8.0f);
  EXPECT_EQ(e->type, TypeS32);  // setting never replaces the binding
}

TEST(Dictionary, ExportAndDeleteByPattern) {
  Dictionary d(&gEvalState);
  d.add(ste("$exp::b"))->setIntValue(5);
  d.add(ste("$exp::A"))->setFloatValue(0.5f);
  d.setVariable(ste("$exp::c"), "say \"hi\"\n");
  d.setVariable(ste("$other"), "x");
  {
    PrintCapture cap;
    // Without a file name the lines go to the console. They come out sorted by name, not in the
    // order added (b, A, c); numbers are written bare, while text is quoted and escaped.
    d.exportVariables("$exp::*", nullptr, false);
    ASSERT_EQ(cap.lines.size(), 3u);
    EXPECT_EQ(cap.lines[0], "$exp::A = 0.5;");
    EXPECT_EQ(cap.lines[1], "$exp::b = 5;");
    EXPECT_EQ(cap.lines[2], "$exp::c = \"say \\\"hi\\\"\\n\";");
  }
  {
    // No file can be opened for writing: the export reports it and writes nothing.
    PrintCapture cap;
    d.exportVariables("$exp::*", "exported.cs", false);
    ASSERT_EQ(cap.lines.size(), 1u);
    EXPECT_EQ(cap.lines[0], "Unable to open file 'exported.cs for writing.");
  }
  FILE* f = fopen("exported.cs", "r");
  EXPECT_EQ(f, nullptr);
  if (f)
    fclose(f);

  // The pattern ignores case, so it removes all three "$exp::" variables and leaves "$other".
  d.deleteVariables("$EXP::*");
  EXPECT_EQ(d.getCount(), 1);
  EXPECT_NE(d.lookup(ste("$other")), nullptr);
}

TEST(Dictionary, TabCompletion) {
  Dictionary d(&gEvalState);
  for (const char* n : {"$tc::alpha", "$tc::beta", "$tc::gamma", "$other"})
    d.add(ste(n));
  // The second argument is the length of the typed prefix; any text after it is the candidate
  // currently shown. "$tc::alpha" with 5 thus steps on to the next name starting with "$tc::".
  EXPECT_STREQ(d.tabComplete("$tc::", 5, true), "$tc::alpha");
  EXPECT_STREQ(d.tabComplete("$tc::alpha", 5, true), "$tc::beta");
  // Stepping past the last match gives null instead of wrapping round to the first.
  EXPECT_STREQ(d.tabComplete("$tc::gamma", 5, true), nullptr);
  EXPECT_STREQ(d.tabComplete("$tc::", 5, false), "$tc::gamma");
  EXPECT_STREQ(d.tabComplete("$tc::beta", 5, false), "$tc::alpha");
  // Matching ignores case, but the result has the variable's own spelling.
  EXPECT_STREQ(d.tabComplete("$TC::B", 6, true), "$tc::beta");
}

TEST(EvalState, FramesByReferenceAndGuards) {
  ExprEvalState& s = gEvalState;
  const S32 base = s.getFrameCount();
  s.pushFrame(ste("outer"), nullptr);
  s.setCurVarNameCreate(ste("%x"));
  s.setIntVariable(5);
  // The frame pushed above has index base, so this new frame shares the variables of "outer"
  // instead of getting its own.
  s.pushFrameRef(base);
  s.setCurVarName(ste("%x"));
  EXPECT_EQ(s.getIntVariable(), 5);
  s.setStringVariable("changed");
  s.popFrame();
  s.setCurVarName(ste("%x"));
  // The write made through the reference frame outlives its pop, because the variables belong to
  // "outer".
  EXPECT_STREQ(s.getStringVariable(), "changed");
  s.popFrame();
  EXPECT_EQ(s.getFrameCount(), base);

  // No frame: locals cannot be created or read; an empty stack pops nothing.
  while (s.getFrameCount())
    s.popFrame();
  s.popFrame();
  EXPECT_EQ(s.getFrameCount(), 0);
  {
    PrintCapture cap;
    s.setCurVarNameCreate(ste("%nowhere"));
    ASSERT_EQ(cap.lines.size(), 1u);
    EXPECT_EQ(cap.lines[0], "Accessing local variable in global scope... failed: %nowhere");
  }
  s.setIntVariable(3);  // no current variable: nothing stored
  EXPECT_EQ(s.getIntVariable(), 0);
  EXPECT_STREQ(s.getStringVariable(), "");
  Con::setLocalVariable("nowhere", "x");
  EXPECT_STREQ(Con::getLocalVariable("nowhere"), "");
  {
    PrintCapture cap;  // warnings off: no message for an undefined local
    s.pushFrame(nullptr, nullptr);
    s.setCurVarName(ste("%undefined"));
    EXPECT_STREQ(s.getStringVariable(), "");
    EXPECT_TRUE(cap.lines.empty());
    // The "%" is added when missing, so "loc" and "%loc" name the same local.
    Con::setLocalVariable("loc", "here");
    EXPECT_STREQ(Con::getLocalVariable("%loc"), "here");
    s.popFrame();
  }
  s.pushFrameRef(7);  // no such frame: nothing pushed
  EXPECT_EQ(s.getFrameCount(), 0);
}

TEST(EvalState, Backtrace) {
  Namespace* ns = Namespace::find(ste("BtClass"));
  gEvalState.pushFrame(ste("first"), nullptr);
  gEvalState.pushFrame(ste("second"), ns);
  PrintCapture cap;
  const char* argv[] = {"backtrace"};
  Con::execute(1, argv);
  // Popped before the assertions, since a failing ASSERT leaves the test at once and would leave
  // these frames on the shared stack.
  gEvalState.popFrame();
  gEvalState.popFrame();
  ASSERT_EQ(cap.lines.size(), 1u);
  EXPECT_EQ(cap.lines[0], "BackTrace: ->first->BtClass::second");
}

TEST(ConVariables, PrefixesCaseAndDefaults) {
  EXPECT_STREQ(Con::getVariable("$Con::Prompt"), "% ");
  EXPECT_EQ(Con::getIntVariable("cv::never", 7), 7);
  Con::setVariable("cv::never", "");
  // An empty value counts as unset and yields the default 7, whereas "0" below is a real value and
  // yields 0.
  EXPECT_EQ(Con::getIntVariable("$cv::never", 7), 7);
  Con::setVariable("cv::never", "0");
  EXPECT_EQ(Con::getIntVariable("cv::NEVER", 7), 0);
  Con::setFloatVariable("cv::f", 0.25f);
  EXPECT_STREQ(Con::getVariable("$cv::f"), "0.25");
  EXPECT_FLOAT_EQ(Con::getFloatVariable("cv::f", 1.0f), 0.25f);
  Con::setBoolVariable("cv::b", true);
  EXPECT_TRUE(Con::getBoolVariable("cv::b"));
  Con::setVariable("cv::b", "TRUE");
  EXPECT_TRUE(Con::getBoolVariable("cv::b"));
  Con::setVariable("cv::null", nullptr);
  EXPECT_STREQ(Con::getVariable("cv::null"), "");
  EXPECT_TRUE(Con::removeVariable("cv::null"));
  EXPECT_FALSE(Con::removeVariable("cv::null"));
  EXPECT_FALSE(Con::removeVariable("cv::neverInterned12345"));

  // Requests made before the console started were entered by Con::init.
  EXPECT_STREQ(Con::getVariable("test::setEarly"), "early");
  EXPECT_STREQ(Con::getVariable("test::boundEarly"), "41");
  Con::setIntVariable("test::boundEarly", 43);
  EXPECT_EQ(Con::getIntVariable("test::boundEarly"), 43);

  // Names longer than the scratch buffer are cut, never overflow.
  std::string huge(10000, 'n');
  Con::setVariable(huge.c_str(), "v");
  EXPECT_STREQ(Con::getVariable(huge.c_str()), "v");
  // Two bytes of the scratch buffer go to the added "$" and the terminator, so kScratchSize - 2
  // characters of the name remain. Setting and getting cut alike, so the long name still finds its
  // value.
  std::string cut = "$" + huge.substr(0, Con::kScratchSize - 2);
  EXPECT_STREQ(Con::getVariable(cut.c_str()), "v");
}

TEST(ConVariables, ConsoleBindingsAndWarnings) {
  Con::setVariable("Con::printLevel", "3");
  EXPECT_EQ(Con::getIntVariable("$con::PrintLevel"), 3);
  // Put back for the tests that follow.
  Con::setVariable("Con::printLevel", "10");

  Con::setBoolVariable("Con::warnUndefinedVariables", true);
  EXPECT_TRUE(gWarnUndefinedScriptVariables);
  {
    PrintCapture cap;
    EXPECT_STREQ(Con::getVariable("cv::undefinedOne"), "");
    ASSERT_EQ(cap.lines.size(), 1u);
    // The message shows the full name, with the "$" that the caller left out.
    EXPECT_EQ(cap.lines[0], " *** Accessed undefined variable '$cv::undefinedOne'");
  }
  Con::setBoolVariable("Con::warnUndefinedVariables", false);
  EXPECT_FALSE(gWarnUndefinedScriptVariables);
}

TEST(ConVariables, ObjectFieldPaths) {
  FakeObject a, b;
  a.id = 4001;
  a.name = StringTable->insert("PathA");
  a.fields["next"] = "PathB";
  a.fields["size"] = "12";
  b.id = 4002;
  b.name = StringTable->insert("PathB");
  b.fields["color"] = "red";
  // The list holds pointers to these local objects, so it must be cleared before the test returns.
  fakeObjects() = {&a, &b};
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"PathA.size", "12"},      {"patha.next.color", "red"}, {"4001.size", "12"},
      {"PathA.", ""},            {"Nobody.size", ""},         {"PathA.missing", ""},
      {"PathA.size.color", ""},  {"PathA.next.missing", ""},
  };
  // Each step but the last must name an object: "patha.next.color" reads "PathB" from next, then
  // "red" from that object. "PathA.size.color" gives "" because no object is called "12".
  for (const Case& c : cases)
    EXPECT_STREQ(Con::getVariable(c.path), c.expected) << c.path;
  // "$" names are plain variables even with dots.
  Con::setVariable("$PathA.size", "plain");
  EXPECT_STREQ(Con::getVariable("$PathA.size"), "plain");
  fakeObjects().clear();
}

}  // namespace
