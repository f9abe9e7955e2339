// Registration records, namespaces (class links, packages, lookups) and Con::execute.
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "consoleTestEnv.h"
#include "platform/platform.h"

namespace {

StringTableEntry ste(const char* s) { return StringTable->insert(s); }

// Records of every callback kind, entered by Con::init.
ConsoleFunction(nsTestInt, S32, 2, 3, "int usage") { return argc * 10; }
ConsoleFunction(nsTestFloat, F32, 1, 1, "") { return 0.5f; }
ConsoleFunction(nsTestBool, bool, 1, 0, "") { return true; }
ConsoleFunction(nsTestNullText, const char*, 1, 1, "") { return nullptr; }
ConsoleFunction(nsTestEcho, const char*, 2, 2, "") { return argv[1]; }
int gVoidCalls = 0;
ConsoleFunction(nsTestVoid, void, 1, 0, "") { gVoidCalls += argc; }

// Calls the int function again while holding the first result.
ConsoleFunction(nsTestNested, const char*, 1, 1, "") {
  const char* first = Con::executef(2, "nsTestInt", "a");
  const char* second = Con::executef(3, "nsTestInt", "a", "b");
  char* ret = Con::getReturnBuffer(64);
  snprintf(ret, 64, "%s/%s", first, second);
  return ret;
}

// A method record (class "NsTestClass"): reports the object and argv[1], and for the object
// named "outer" calls the same method on "inner" first.
std::string gMethodLog;
const char* nsTestMethod(SimObject* obj, S32 argc, const char** argv) {
  FakeObject* self = reinterpret_cast<FakeObject*>(obj);
  if (self->name && std::string(self->name) == "outer") {
    SimObject* inner = Con::findObject("inner");
    Con::executef(inner, 1, "report");
  }
  gMethodLog += std::string(argv[1]) + ":" + std::to_string(argc) + ";";
  return argv[argc - 1];
}
ConsoleConstructor gNsTestMethodRecord("NsTestClass", "report", nsTestMethod, "", 2, 0);

// Two records of one name: the one constructed first wins.
S32 firstRecord(SimObject*, S32, const char**) { return 1; }
S32 secondRecord(SimObject*, S32, const char**) { return 2; }
ConsoleConstructor gDupFirst(nullptr, "nsTestDup", firstRecord, "", 1, 1);
ConsoleConstructor gDupSecond(nullptr, "nsTestDup", secondRecord, "", 1, 1);

const char* exec(std::vector<const char*> argv) {
  return Con::execute(S32(argv.size()), argv.data());
}

TEST(Registration, RecordsAreEnteredWithResultFormatting) {
  EXPECT_STREQ(exec({"nsTestInt", "a"}), "20");
  EXPECT_STREQ(exec({"nsTestInt", "a", "b"}), "30");
  EXPECT_STREQ(exec({"nsTestFloat"}), "0.5");
  EXPECT_STREQ(exec({"nsTestBool"}), "1");
  EXPECT_STREQ(exec({"nsTestNullText"}), "");  // a null text becomes ""
  EXPECT_STREQ(exec({"nsTestEcho", "hello"}), "hello");
  EXPECT_STREQ(exec({"NSTESTDUP"}), "1");
  EXPECT_STREQ(Con::executef(1, "nsTestDup"), "1");
  // The console's own functions are registered too.
  for (const char* fn : {"backtrace", "isPackage", "activatePackage", "deactivatePackage", "cls",
                         "getClipboard", "setClipboard"})
    EXPECT_TRUE(Con::isFunction(fn)) << fn;
  EXPECT_STREQ(exec({"getClipboard"}), "");
  EXPECT_STREQ(exec({"setClipboard", "x"}), "0");
  EXPECT_FALSE(Con::isFunction("nsTestNeverDefinedAnywhere"));
}

TEST(Registration, ArgumentCountsAreChecked) {
  struct Case {
    std::vector<const char*> argv;
    const char* expected;
    bool warns;
  } cases[] = {
      {{"nsTestInt"}, "", true},
      {{"nsTestInt", "1", "2", "3"}, "", true},
      {{"nsTestInt", "1"}, "20", false},
      {{"nsTestVoid", "1", "2", "3", "4", "5", "6"}, "", false},  // maximum 0: no limit
      {{"nsTestFloat", "extra"}, "", true},
  };
  for (const Case& c : cases) {
    PrintCapture cap;
    EXPECT_STREQ(exec(c.argv), c.expected) << c.argv[0] << " with " << c.argv.size();
    if (c.warns) {
      ASSERT_EQ(cap.lines.size(), 2u);
      EXPECT_EQ(cap.lines[0], std::string("::") + c.argv[0] + " - wrong number of arguments.");
    } else {
      EXPECT_TRUE(cap.lines.empty());
    }
  }
  PrintCapture cap;
  exec({"nsTestInt"});
  EXPECT_EQ(cap.lines[1], "usage: int usage");
  EXPECT_EQ(gVoidCalls, 7);
}

TEST(Registration, UnknownFunctions) {
  PrintCapture cap;
  EXPECT_STREQ(exec({"noSuchFunctionAtAll"}), "");
  ASSERT_EQ(cap.lines.size(), 1u);
  EXPECT_EQ(cap.lines[0], "noSuchFunctionAtAll: Unknown command.");
  EXPECT_STREQ(Con::execute(0, nullptr), "");
}

TEST(Registration, NumberResultsSurviveFurtherCalls) {
  EXPECT_STREQ(exec({"nsTestNested"}), "20/30");
  const char* a = Con::executef(2, "nsTestInt", "x");
  const char* b = Con::executef(1, "nsTestFloat");
  EXPECT_STREQ(a, "20");
  EXPECT_STREQ(b, "0.5");
}

TEST(Registration, MethodsGetTheirObjectAndPerCallIds) {
  Namespace* ns = Con::lookupNamespace("NsTestClass");
  FakeObject outer, inner, bare;
  outer.id = 5001;
  outer.name = StringTable->insert("outer");
  outer.ns = ns;
  inner.id = 5002;
  inner.name = StringTable->insert("inner");
  inner.ns = ns;
  bare.id = 5003;
  fakeObjects() = {&outer, &inner, &bare};

  gMethodLog.clear();
  // Count 1 and a method name: the method gets the id as its only argument.
  EXPECT_STREQ(Con::executef(inner.sim(), 1, "report"), "5002");
  EXPECT_EQ(gMethodLog, "5002:2;");

  // The nested call on "inner" does not change the id the outer call sees.
  gMethodLog.clear();
  EXPECT_STREQ(Con::executef(outer.sim(), 2, "report", "arg"), "arg");
  EXPECT_EQ(gMethodLog, "5002:2;5001:3;");
  EXPECT_EQ(gEvalState.selfObject, nullptr);

  const char* argv[] = {"report", "caller"};
  EXPECT_STREQ(Con::execute(inner.sim(), 2, argv), "5002");
  EXPECT_STREQ(argv[1], "caller");  // given back after the call

  {
    PrintCapture cap;
    EXPECT_STREQ(Con::executef(bare.sim(), 1, "report"), "");
    ASSERT_EQ(cap.lines.size(), 1u);
    EXPECT_EQ(cap.lines[0], "Con::execute - 5003 has no namespace: report");
  }
  {
    PrintCapture cap;  // unknown method: "" and no message
    EXPECT_STREQ(Con::executef(inner.sim(), 1, "noSuchMethod"), "");
    EXPECT_TRUE(cap.lines.empty());
  }
  const char* one[] = {"report"};
  EXPECT_STREQ(Con::execute(inner.sim(), 1, one), "");
  fakeObjects().clear();
}

// Native stand-ins for script definitions: each returns its own tag.
const char* tagA(SimObject*, S32, const char**) { return "A"; }
const char* tagB(SimObject*, S32, const char**) { return "B"; }
const char* tagC(SimObject*, S32, const char**) { return "C"; }

const char* callIn(Namespace* ns, const char* fn) {
  Namespace::Entry* e = ns->lookup(ste(fn));
  if (!e)
    return nullptr;
  const char* argv[] = {fn};
  return e->execute(1, argv, &gEvalState);
}

TEST(Namespaces, ClassLinksShadowingAndCounts) {
  Namespace* parent = Con::lookupNamespace("NsParent");
  Namespace* child = Con::lookupNamespace("NsChild");
  Namespace* other = Con::lookupNamespace("NsOther");
  parent->addCommand(ste("speak"), tagA, "", 1, 0);
  parent->addCommand(ste("walk"), tagA, "", 1, 0);
  ASSERT_TRUE(Con::linkNamespaces("NsParent", "NsChild"));
  // A namespace without own functions finds its parent's.
  EXPECT_STREQ(callIn(child, "speak"), "A");
  child->addCommand(ste("speak"), tagB, "", 1, 0);
  EXPECT_STREQ(callIn(child, "speak"), "B");
  EXPECT_STREQ(callIn(child, "walk"), "A");
  Vector<Namespace::Entry*> list;
  child->getEntryList(&list);
  ASSERT_EQ(list.size(), 2u);  // the shadowed parent version is not counted
  EXPECT_STREQ(list[0]->functionName, "speak");
  EXPECT_EQ(list[0]->nameSpace, child);
  EXPECT_STREQ(list[1]->functionName, "walk");

  // Two links to the same parent; one unlink keeps it; another parent is refused meanwhile.
  ASSERT_TRUE(Con::linkNamespaces("NsParent", "NsChild"));
  EXPECT_TRUE(Con::unlinkNamespaces("NsParent", "NsChild"));
  EXPECT_STREQ(callIn(child, "walk"), "A");
  {
    PrintCapture cap;
    EXPECT_FALSE(Con::linkNamespaces("NsOther", "NsChild"));
    ASSERT_EQ(cap.lines.size(), 1u);
    EXPECT_EQ(cap.lines[0],
              "Error: cannot change namespace parent linkage for NsChild from NsParent to "
              "NsOther.");
    EXPECT_FALSE(Con::unlinkNamespaces("NsOther", "NsChild"));
  }
  EXPECT_TRUE(Con::unlinkNamespaces("NsParent", "NsChild"));
  EXPECT_EQ(callIn(child, "walk"), nullptr);
  EXPECT_TRUE(Con::classLinkNamespaces(other, child));
  EXPECT_FALSE(Con::classLinkNamespaces(nullptr, child));
}

// A link drops the lookup tables only when some table's chain may pass through the linked
// namespace; every lookup must still see each link, through tables built before and after it.
TEST(Namespaces, LinksReachEveryTableThatPassesThrough) {
  Namespace* base = Con::lookupNamespace("NsReachBase");
  Namespace* other = Con::lookupNamespace("NsReachOther");
  base->addCommand(ste("hello"), tagA, "", 1, 0);
  other->addCommand(ste("hello"), tagB, "", 1, 0);
  EXPECT_STREQ(callIn(base, "hello"), "A");  // the base's table is built
  // A fresh namespace under a built one, and one under that (which shares the tables).
  Namespace* mid = Con::lookupNamespace("NsReachMid");
  ASSERT_TRUE(Con::linkNamespaces("NsReachBase", "NsReachMid"));
  EXPECT_STREQ(callIn(mid, "hello"), "A");
  Namespace* leaf = Con::lookupNamespace("NsReachLeaf");
  ASSERT_TRUE(Con::linkNamespaces("NsReachMid", "NsReachLeaf"));
  EXPECT_STREQ(callIn(leaf, "hello"), "A");
  ASSERT_TRUE(Con::unlinkNamespaces("NsReachBase", "NsReachMid"));
  ASSERT_TRUE(Con::linkNamespaces("NsReachOther", "NsReachMid"));
  EXPECT_STREQ(callIn(leaf, "hello"), "B");
  // A parent never looked up itself: a child with functions of its own built its table through
  // it, so linking the parent later must reach that table.
  Namespace* upper = Con::lookupNamespace("NsReachUpper");
  Namespace* lower = Con::lookupNamespace("NsReachLower");
  ASSERT_TRUE(Con::linkNamespaces("NsReachUpper", "NsReachLower"));
  lower->addCommand(ste("own"), tagC, "", 1, 0);
  EXPECT_STREQ(callIn(lower, "own"), "C");
  EXPECT_EQ(callIn(lower, "hello"), nullptr);
  ASSERT_EQ(upper->hashTable, nullptr);
  ASSERT_TRUE(Con::linkNamespaces("NsReachBase", "NsReachUpper"));
  EXPECT_STREQ(callIn(lower, "hello"), "A");
  EXPECT_STREQ(callIn(upper, "hello"), "A");
}

TEST(Namespaces, PackagesLayerAndParentResolution) {
  Namespace* global = Namespace::global();
  global->addCommand(ste("pkgFoo"), tagA, "", 1, 0);
  StringTableEntry p = ste("NsPkgP");
  StringTableEntry q = ste("NsPkgQ");
  Namespace::find(nullptr, p)->addCommand(ste("pkgFoo"), tagB, "", 1, 0);
  Namespace::find(nullptr, q)->addCommand(ste("pkgFoo"), tagC, "", 1, 0);
  EXPECT_STREQ(exec({"isPackage", "nspkgp"}), "1");
  EXPECT_STREQ(exec({"isPackage", "NsPkgNone"}), "0");

  EXPECT_STREQ(exec({"pkgFoo"}), "A");
  exec({"activatePackage", "NsPkgP"});
  EXPECT_STREQ(exec({"pkgFoo"}), "B");
  // "Parent::" from the package's function: the parent of the entry's namespace.
  Namespace::Entry* e = global->lookup(ste("pkgFoo"));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->nameSpace, global);
  EXPECT_STREQ(callIn(e->nameSpace->parent, "pkgFoo"), "A");

  exec({"activatePackage", "NsPkgP"});  // twice: nothing changes
  EXPECT_EQ(Namespace::getActivePackagesCount(), 1u);
  exec({"activatePackage", "NsPkgQ"});
  EXPECT_STREQ(exec({"pkgFoo"}), "C");
  EXPECT_STREQ(callIn(global->parent, "pkgFoo"), "B");
  EXPECT_STREQ(callIn(global->parent->parent, "pkgFoo"), "A");

  // Packages activated after P go with it.
  exec({"deactivatePackage", "NsPkgP"});
  EXPECT_EQ(Namespace::getActivePackagesCount(), 0u);
  EXPECT_STREQ(exec({"pkgFoo"}), "A");
  EXPECT_EQ(global->parent, nullptr);

  // Definitions made while packages are unlinked land in the base layer.
  exec({"activatePackage", "NsPkgP"});
  Namespace::unlinkPackages();
  EXPECT_STREQ(exec({"pkgFoo"}), "A");
  Namespace::relinkPackages();
  EXPECT_STREQ(exec({"pkgFoo"}), "B");
  exec({"deactivatePackage", "NsPkgP"});
}

TEST(Namespaces, FindKeepsOneNamespacePerNameAndPackageThroughGrowth) {
  // Enough names and packages to double the find index several times; the same pair always
  // answers the same namespace, and pairs differing in either pointer never share one.
  StringTableEntry pkg = ste("nsFindPkg");
  std::vector<Namespace*> plain, packaged;
  char name[32];
  for (int i = 0; i < 3000; i++) {
    snprintf(name, sizeof(name), "nsFind%d", i);
    plain.push_back(Namespace::find(ste(name)));
    packaged.push_back(Namespace::find(ste(name), pkg));
    ASSERT_NE(plain.back(), packaged.back());
    EXPECT_EQ(plain.back()->name, ste(name));
    EXPECT_EQ(packaged.back()->package, pkg);
  }
  for (int i = 0; i < 3000; i++) {
    snprintf(name, sizeof(name), "NSFIND%d", i);  // the interned spelling is shared
    ASSERT_EQ(Namespace::find(ste(name)), plain[i]) << name;
    ASSERT_EQ(Namespace::find(ste(name), pkg), packaged[i]) << name;
  }
  EXPECT_EQ(Namespace::find(nullptr, nullptr), Namespace::global());
}

TEST(Namespaces, MarkersAndCompletion) {
  Con::beginCommandGroup("NsGroups", "Tools", "group usage");
  Con::endCommandGroup("NsGroups", "Tools");
  Con::addOverload("NsGroups", "doIt", "alt usage");
  Vector<Namespace::Entry*> list;
  Con::lookupNamespace("NsGroups")->getEntryList(&list);
  ASSERT_EQ(list.size(), 3u);
  int groups = 0;
  for (U32 i = 0; i < list.size(); i++) {
    if (list[i]->type == Namespace::Entry::EntryGroupMarker) {
      groups++;
      EXPECT_STREQ(list[i]->usage, "group usage");
      EXPECT_STREQ(list[i]->callback.groupName, "Tools");
    } else {
      EXPECT_EQ(list[i]->type, Namespace::Entry::EntryOverloadMarker);
      EXPECT_STREQ(list[i]->usage, "alt usage");
    }
    // Calling a marker fails the count check.
    const char* argv[] = {list[i]->functionName};
    EXPECT_STREQ(list[i]->execute(1, argv, &gEvalState), "");
  }
  EXPECT_EQ(groups, 2);

  char line[256] = "nsTestE";
  U32 cur = Con::tabComplete(line, 7, sizeof(line), true);
  EXPECT_STREQ(line, "nsTestEcho");
  EXPECT_EQ(cur, 10u);

  Con::setVariable("$tabc::one", "1");
  Con::setVariable("$tabc::two", "2");
  char var[256] = "echo($tabc::";
  cur = Con::tabComplete(var, 12, sizeof(var), true);
  EXPECT_STREQ(var, "echo($tabc::one");
  cur = Con::tabComplete(var, cur, sizeof(var), true);  // again: the next candidate
  EXPECT_STREQ(var, "echo($tabc::two");
  EXPECT_EQ(cur, 15u);

  FakeObject obj;
  obj.id = 6001;
  obj.name = StringTable->insert("tabObj");
  obj.fields["position"] = "0";
  obj.fields["power"] = "1";
  fakeObjects() = {&obj};
  char field[256] = "tabObj.po";
  Con::tabComplete(field, 9, sizeof(field), true);
  EXPECT_STREQ(field, "tabObj.position");
  char none[256] = "missing.po";
  EXPECT_EQ(Con::tabComplete(none, 10, sizeof(none), true), 10u);
  EXPECT_STREQ(none, "missing.po");
  char empty[8] = "";
  EXPECT_EQ(Con::tabComplete(empty, 0, sizeof(empty), true), 0u);
  // The result is cut to the maximum length.
  char shortBuf[256] = "nsTestE";
  Con::tabComplete(shortBuf, 7, 9, true);
  EXPECT_STREQ(shortBuf, "nsTestEc");
  fakeObjects().clear();
}

// Every way a namespace's functions change, mixed at random: definitions and redefinitions in
// class namespaces, in an object-like leaf and in package layers, class links made and undone,
// packages activated and deactivated. After each step every lookup must equal the plain walk
// of the chain, and from time to time the sorted entry lists and completions must equal ones
// collected by walking. The digest of every answer (the usage text of the entry found) was
// taken from the tables as they were built before the lookup tables kept themselves across
// definitions; any change to what a script would see changes it.
U64 mixDigest(U64 h, const char* text) {
  for (const char* c = text; *c; c++)
    h = (h ^ U8(*c)) * 0x100000001B3ull;
  return (h ^ 0xFF) * 0x100000001B3ull;
}

TEST(Namespaces, MixedChangesAnswerAsThePlainWalk) {
  constexpr U32 kNames = 200;
  constexpr U32 kSteps = 3000;
  std::vector<StringTableEntry> names;
  char text[32];
  for (U32 i = 0; i < kNames; i++) {
    snprintf(text, sizeof(text), i % 7 ? "nsMix%u" : "NSMIX%u", i);  // one interned spelling
    names.push_back(ste(text));
  }
  // Usage texts are the tags: one per definition, kept for the test's life.
  static std::vector<std::string> usages;
  usages.reserve(kSteps + 1);
  const char* bases[] = {nullptr, "NsMixA", "NsMixB", "NsMixC", "NsMixD", "NsMixLeaf"};
  constexpr U32 kBases = 6;
  std::vector<Namespace*> ns;
  for (const char* b : bases)
    ns.push_back(Con::lookupNamespace(b));
  StringTableEntry pkgs[] = {ste("NsMixP"), ste("NsMixQ")};
  // Definition targets: every base, and the layers of the global namespace and of A.
  std::vector<std::pair<U32, StringTableEntry>> targets;
  for (U32 b = 0; b < kBases; b++)
    targets.push_back({b, nullptr});
  for (StringTableEntry p : pkgs) {
    targets.push_back({0, p});
    targets.push_back({1, p});
  }
  ASSERT_TRUE(Con::linkNamespaces("NsMixD", "NsMixLeaf"));

  U32 seed = 12345;
  auto next = [&](U32 range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
  };
  U64 digest = 0xCBF29CE484222325ull;
  auto answer = [&](Namespace* space, StringTableEntry fn) {
    Namespace::Entry* e = space->lookup(fn);
    EXPECT_EQ(e, space->lookupRecursive(fn)) << fn << " in " << (space->name ? space->name : "");
    digest = mixDigest(digest, e ? e->usage : "-");
  };
  for (U32 step = 0; step < kSteps; step++) {
    const U32 op = next(100);
    if (op < 60) {
      const auto& t = targets[next(U32(targets.size()))];
      Namespace* into = t.second ? Namespace::find(ns[t.first]->name, t.second) : ns[t.first];
      usages.push_back("d" + std::to_string(step));
      into->addCommand(names[next(kNames)], tagA, usages.back().c_str(), 1, 0);
    } else if (op < 70) {
      Namespace::activatePackage(pkgs[next(2)]);
    } else if (op < 80) {
      Namespace::deactivatePackage(pkgs[next(2)]);
    } else if (op < 90) {
      // Parents come before children in the list, so links never make a cycle.
      const U32 child = 2 + next(3);
      Con::linkNamespaces(bases[1 + next(child - 1)], bases[child]);
    } else {
      const U32 child = 2 + next(3);
      Con::unlinkNamespaces(bases[1 + next(child - 1)], bases[child]);
    }
    for (U32 b = 0; b < kBases; b++)
      for (U32 k = 0; k < 4; k++)
        answer(ns[b], names[next(kNames)]);
    if (step % 250 != 249)
      continue;
    for (U32 b = 0; b < kBases; b++) {
      std::vector<Namespace::Entry*> walked;
      for (StringTableEntry fn : names)
        if (Namespace::Entry* e = ns[b]->lookupRecursive(fn))
          walked.push_back(e);
      for (Namespace* up = ns[b]; up; up = up->parent)
        for (Namespace::Entry* e = up->entryList; e; e = e->next)
          EXPECT_EQ(ns[b]->lookup(e->functionName), ns[b]->lookupRecursive(e->functionName));
      std::sort(walked.begin(), walked.end(), [](Namespace::Entry* x, Namespace::Entry* y) {
        return dStricmp(x->functionName, y->functionName) < 0;
      });
      Vector<Namespace::Entry*> list;
      ns[b]->getEntryList(&list);
      std::vector<Namespace::Entry*> mine;
      for (U32 i = 0; i < list.size(); i++)
        if (dStrnicmp(list[i]->functionName, "nsMix", 5) == 0)
          mine.push_back(list[i]);
      EXPECT_EQ(mine, walked) << "entry list of " << (bases[b] ? bases[b] : "global");
      for (Namespace::Entry* e : mine)
        digest = mixDigest(digest, e->usage);
      const char* forward = ns[b]->tabComplete("nsMix1", 6, true);
      const char* back = ns[b]->tabComplete("nsMix1", 6, false);
      const char* first = nullptr;
      const char* last = nullptr;
      for (Namespace::Entry* e : mine)
        if (dStrnicmp(e->functionName, "nsMix1", 6) == 0 && dStricmp(e->functionName, "nsMix1")) {
          if (!first)
            first = e->functionName;
          last = e->functionName;
        }
      EXPECT_EQ(forward, first);
      EXPECT_EQ(back, last);
      digest = mixDigest(digest, forward ? forward : "-");
    }
  }
  while (Namespace::getActivePackagesCount())
    Namespace::deactivatePackage(Namespace::getActivePackage(0));
  EXPECT_EQ(digest, 0x68a924739f38da46ull);
}

}  // namespace
