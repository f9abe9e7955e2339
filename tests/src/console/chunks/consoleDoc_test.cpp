// The documentation dump, seen through the print tap: the line printers' forms, the usage split,
// overload and group markers, stub classes, script methods, and the dump of the whole program.
#include <algorithm>
#include <string>
#include <vector>

#include "chunksTestEnv.h"
#include "console/consoleDoc.h"
#include "console/consoleInternal.h"
#include "core/stringTable.h"

namespace {

StringTableEntry st(const char* s) { return StringTable->insert(s); }

// Stands in for a command's callback where only the printed entry matters. Its S32 return type is
// what makes the dump print "virtual int".
S32 noop(SimObject*, S32, const char**) { return 0; }

// The index of the first line equal to `line` at or after `from`; -1 when none.
int find(const std::vector<std::string>& lines, const std::string& line, size_t from = 0) {
  for (size_t i = from; i < lines.size(); i++)
    if (lines[i] == line)
      return int(i);
  return -1;
}

// True when `expected` appears in `lines` as consecutive lines.
bool containsRun(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
  // The match must be unbroken: one extra line between two expected ones makes it fail.
  return std::search(lines.begin(), lines.end(), expected.begin(), expected.end()) != lines.end();
}

// The brackets make empty lines and trailing spaces visible in a failure message.
std::string join(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines)
    s += "[" + l + "]\n";
  return s;
}

TEST(ConsoleDoc, UsageTextsSplitIntoArgumentsAndDocumentation) {
  Namespace* ns = Namespace::find(st("DocUsage"));
  struct Case {
    const char* name;
    const char* usage;
    std::vector<std::string> lines;
  };
  // Text before the opening parenthesis is dropped, the parenthesized part becomes the argument
  // list, and the rest is documentation. "(int a, int b) Adds." keeps the space after the
  // parenthesis, hence two spaces before "Adds."; "just words" has no parentheses and is
  // documentation as a whole. An unclosed parenthesis or a leading semicolon yields neither
  // arguments nor a documentation line.
  const std::vector<Case> cases = {
      {"fnParen", "(int a, int b) Adds.",
       {"   /*!  Adds. */", "   virtual int fnParen(int a, int b) {}"}},
      {"fnDot", "obj.fnDot(x) Does.", {"   /*!  Does. */", "   virtual int fnDot(x) {}"}},
      {"fnNamed", "fnNamed(y, z) - named",
       {"   /*!  - named */", "   virtual int fnNamed(y, z) {}"}},
      {"fnWords", "just words", {"   /*! just words */", "   virtual int fnWords() {}"}},
      {"fnUnclosed", "(unclosed", {"   virtual int fnUnclosed() {}"}},
      {"fnHidden", "; hidden", {"   virtual int fnHidden() {}"}},
      {"fnEmpty", "", {"   virtual int fnEmpty() {}"}},
      {"fnNoDoc", "(a)", {"   virtual int fnNoDoc(a) {}"}},
  };
  for (const Case& c : cases) {
    ns->addCommand(st(c.name), noop, c.usage, 1, 1);
    PrintCapture capture;
    // The newest entry is first in the list: print just that one through a scratch namespace.
    Namespace* one = Namespace::find(st((std::string("DocOne_") + c.name).c_str()));
    // The usage texts are string literals, so the pointer the command keeps stays valid after the
    // case table is gone.
    one->addCommand(st(c.name), noop, c.usage, 1, 1);
    Namespace::printNamespaceEntries(one);
    EXPECT_EQ(capture.lines, c.lines) << "usage \"" << c.usage << "\"\n" << join(capture.lines);
  }
}

TEST(ConsoleDoc, LongUsageTextsAreCutToALine) {
  // Commands keep their usage pointer (usage texts are static in the engine), and the namespace
  // outlives this test: the text must too.
  static const std::string usage = "(" + std::string(10000, 'a') + ") " + std::string(10000, 'd');
  // Arguments and documentation are each 10000 characters, so either one alone would overrun the
  // 4096 limit checked below. Only the start of each line is compared, which leaves the exact cut
  // position open.
  Namespace* ns = Namespace::find(st("DocLong"));
  ns->addCommand(st("longFn"), noop, usage.c_str(), 1, 1);
  PrintCapture capture;
  Namespace::printNamespaceEntries(ns);
  ASSERT_EQ(capture.lines.size(), 2u);
  EXPECT_EQ(capture.lines[0].rfind("   /*!  ddd", 0), 0u);
  EXPECT_EQ(capture.lines[1].rfind("   virtual int longFn(aaa", 0), 0u);
  for (const std::string& l : capture.lines)
    EXPECT_LT(l.size(), 4096u);
}

TEST(ConsoleDoc, OverloadsTakeTheKindOfTheirTarget) {
  Namespace* ns = Namespace::find(st("DocOverload"));
  // The command is added without usage text, so it prints with empty parentheses next to its
  // overload. The overload of "present" takes over the type int from it; "missingFn" has no
  // command to take a type from and prints as unknown_overload.
  ns->addCommand(st("present"), noop, "", 1, 1);
  ns->addOverload("present", "(a, b) two");
  ns->addOverload("missingFn", "(c)");
  PrintCapture capture;
  Namespace::printNamespaceEntries(ns);
  EXPECT_NE(find(capture.lines, "   virtual unknown_overload missingFn(c) {}"), -1)
      << join(capture.lines);
  EXPECT_NE(find(capture.lines, "   virtual int present(a, b) {}"), -1) << join(capture.lines);
  EXPECT_NE(find(capture.lines, "   virtual int present() {}"), -1) << join(capture.lines);
}

TEST(ConsoleDoc, GroupMarkersToggleOneStateAcrossNamespaces) {
  // The open flag is shared by all namespaces and outlives a test. Starting from closed makes the
  // first marker below an opening one, whatever ran before.
  ConsoleDoc::setGroupOpen(false);
  Namespace* a = Namespace::find(st("DocGroupA"));
  a->markGroup("Tools", "Group docs");
  Namespace* b = Namespace::find(st("DocGroupB"));
  // This marker finds the group open and so closes it. Its name "Other" never appears in the
  // output, and it needs no documentation.
  b->markGroup("Other", nullptr);
  PrintCapture capture;
  Namespace::printNamespaceEntries(a);
  EXPECT_TRUE(ConsoleDoc::groupOpen()) << "an odd number of markers leaves the group open";
  Namespace::printNamespaceEntries(b);
  EXPECT_FALSE(ConsoleDoc::groupOpen());
  const std::vector<std::string> expected = {"",          "   /*! @name Tools", "   ",
                                             "   Group docs", "   @{ */",        "   /// @}",
                                             ""};
  EXPECT_EQ(capture.lines, expected) << join(capture.lines);
}

TEST(ConsoleDoc, MemberLines) {
  PrintCapture capture;
  // The first member has documentation, which is printed in front of the declaration. The second
  // has none and is deprecated: the fixed notice takes the place of documentation, and the word
  // "deprecated" replaces the type int that was passed in.
  ConsoleDoc::printClassMember(false, "int", "count", "How many.");
  ConsoleDoc::printClassMember(true, "int", "old", nullptr);
  const std::vector<std::string> expected = {
      "   /*!", "   How many.", "   ", "    */", "   int count;", "   /*!",
      "   @deprecated This member is deprecated, which means that its value is always undefined.",
      "    */", "   deprecated old;"};
  EXPECT_EQ(capture.lines, expected) << join(capture.lines);
}

class ConsoleDocDump : public ChunkSimTest {};

TEST_F(ConsoleDocDump, StubsScriptMethodsAndNoGlobalNamespace) {
  Namespace* parent = Namespace::find(st("DocStubParent"));
  Namespace* stub = Namespace::find(st("DocStub"));
  // Neither namespace has entries. The link alone gives DocStub a parent, which is enough for it
  // to be printed as a stub, while DocStubParent has nothing to show and is left out.
  ASSERT_TRUE(stub->classLinkTo(parent));
  // Defining the function also creates its namespace. A script function has no declared return
  // type, so the dump prints "Script", and %this is not listed as an argument.
  Con::evaluate("function DocScripted::scriptMethod(%this) {}", false, "doc.cs");
  ConsoleDoc::setGroupOpen(false);

  PrintCapture capture;
  // The count includes the function name, so 1 means a call without arguments.
  Con::executef(1, "dumpConsoleClasses");
  const std::vector<std::string>& lines = capture.lines;
  EXPECT_TRUE(containsRun(lines, {"/// Stub class", "/// ",
                                  "/// @note This is a stub class to ensure a proper class "
                                  "hierarchy. No ",
                                  "///       information was available for this class.",
                                  "class  DocStub : public DocStubParent {", "  public:", "};",
                                  ""}))
      << "the stub's four lines before its class line";
  EXPECT_EQ(find(lines, "class  DocStubParent {"), -1)
      << "a namespace with nothing and no parent is not printed";
  EXPECT_TRUE(containsRun(lines, {"class  DocScripted {", "  public:",
                                  "   virtual Script scriptMethod() {}", "};"}));
  EXPECT_EQ(find(lines, "namespace Global {"), -1) << "the global namespace is never listed";

  // Every class block of the running program is closed before the next opens, and a printed
  // parent comes before its children.
  std::vector<std::string> classes;
  // The prefix "class  " has two spaces and is 7 characters long; the name runs from there to the
  // next space or brace. All names are collected first because the parent check in the loop below
  // must know whether a parent is printed anywhere.
  for (const std::string& l : lines)
    if (l.rfind("class  ", 0) == 0)
      classes.push_back(l.substr(7, l.find_first_of(" {", 7) - 7));
  // Holds the index of the line that opened the current class block, or -1 between blocks.
  int open = -1, blocks = 0;
  std::vector<std::string> printed;
  for (size_t i = 0; i < lines.size(); i++) {
    const std::string& l = lines[i];
    if (l.rfind("class  ", 0) == 0) {
      EXPECT_EQ(open, -1) << "line " << i << " opens a class inside another: " << l;
      open = int(i);
      const size_t colon = l.find(" : public ");
      if (colon != std::string::npos) {
        // " : public " is 10 characters and the closing " {" is 2, hence 12. For "class  DocStub :
        // public DocStubParent {" the length is 39 and the colon match is at 14, which leaves 39 -
        // 14 - 12 = 13 characters, "DocStubParent".
        const std::string super = l.substr(colon + 10, l.size() - colon - 12);
        const std::string name = l.substr(7, colon - 7);
        // A parent without a block of its own, such as DocStubParent, cannot come first and is
        // exempt from the order check.
        const bool superPrinted =
            std::find(classes.begin(), classes.end(), super) != classes.end();
        EXPECT_TRUE(!superPrinted ||
                    std::find(printed.begin(), printed.end(), super) != printed.end())
            << name << " is printed before its parent " << super;
        printed.push_back(name);
      } else {
        // Without a parent, the 7 characters of the prefix and the 2 of " {" are cut: "class
        // DocScripted {" has 20 characters and leaves 11.
        printed.push_back(l.substr(7, l.size() - 9));
      }
    } else if (l == "};") {
      EXPECT_NE(open, -1) << "line " << i << " closes nothing";
      open = -1;
      blocks++;
    }
  }
  EXPECT_EQ(open, -1) << "the last class block is closed";
  EXPECT_NE(find(lines, "class  TextChunk : public SimChunk {"), -1);
  EXPECT_NE(find(lines, "   string textData;"), -1) << "a field under its type's class word";
  // Guards against a nearly empty dump, for which the checks in the loop would pass without having
  // tested much.
  EXPECT_GT(blocks, 10);
}

TEST(ConsoleDoc, FunctionsDumpIsOneGlobalBlock) {
  PrintCapture capture;
  Con::executef(1, "dumpConsoleFunctions");
  const std::vector<std::string>& lines = capture.lines;
  // Stops the test before front() and the index size - 2 are used on too short a list. Three lines
  // are the least that hold the opening line, the closing line and the blank one after it.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), "namespace Global {");
  EXPECT_EQ(lines[lines.size() - 2], "};");
  EXPECT_EQ(lines.back(), "");
  // The three functions differ in return type, int, void and bool, so each must keep its own type
  // in the dump.
  EXPECT_NE(find(lines, "   virtual int loadChunkFile() {}"), -1);
  EXPECT_NE(find(lines, "   virtual void dumpConsoleFunctions() {}"), -1);
  EXPECT_NE(find(lines, "   virtual bool saveChunkFile() {}"), -1);
}

}  // namespace
