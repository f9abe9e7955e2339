// The persistence text: exact layout, escapes, file-name roots, selected-only writing, long
// values, and the round trip (evaluating the text rebuilds objects that write the same text).
#include <gtest/gtest.h>

#include <string>

#include "console/consoleTypes.h"
#include "console/scriptObject.h"
#include "objectsTestEnv.h"

// Gives the writer one field of each kind these tests need. file and label are both plain text
// pointers and differ only in their console type, which decides whether a save root is shortened.
class PersistHost : public SimObject {
  typedef SimObject Parent;

public:
  const char* file = nullptr;
  const char* label = nullptr;
  // An array field is written one line per element, zeros included: setting only pair[1] = 7 still
  // gives pair[0] = "0".
  S32 pair[2] = {0, 0};
  DECLARE_CONOBJECT(PersistHost);
  static void initPersistFields() {
    Parent::initPersistFields();
    addGroup("Host");
    addField("file", TypeFilename, Offset(file, PersistHost));
    addField("label", TypeString, Offset(label, PersistHost));
    addField("pair", TypeS32, Offset(pair, PersistHost), 2, nullptr);
    endGroup("Host");
    // A deprecated name stays declared but holds no value, so no expected text below has a line
    // for it.
    addDepricatedField("gone");
  }
};
IMPLEMENT_CONOBJECT(PersistHost);

namespace {

// Writes the named object at indent 0. An unknown name records a test failure and gives an empty
// text, so the caller's comparison still runs.
std::string writeOf(const char* name, U32 flags = 0) {
  StringStream out;
  SimObject* obj = Sim::findObject(name);
  EXPECT_NE(obj, nullptr) << name;
  if (obj)
    obj->write(out, 0, flags);
  return out.text;
}

TEST_F(ObjectsTest, AnEmptyUnnamedObjectIsTwoLines) {
  ScriptObject* obj = new ScriptObject;
  ASSERT_TRUE(obj->registerObject());
  StringStream out;
  // Indent 1 puts three spaces before both the opening and the closing line.
  obj->write(out, 1);
  EXPECT_EQ(out.text, "   new ScriptObject() {\r\n   };\r\n");
  obj->deleteObject();
}

TEST_F(ObjectsTest, LayoutOfGroupsFieldsAndDatablocks) {
  // hidden and note are both dynamic fields, but only note may appear: Top turns
  // canSaveDynamicFields off, while Host keeps it on.
  run("new SimGroup(Top) { canSaveDynamicFields = 0; hidden = \"no\";"
      "  new PersistHost(Host) { label = \"say \\\"hi\\\"\\\\\\n\\tend\"; pair[1] = 7; note = \"x\"; };"
      "  new SimSet() { internalName = \"inner\"; }; };");
  // The blank line parts a group's own fields from its members. Inside Host static fields stand at
  // six spaces and the dynamic note at nine. The unset file gives no line.
  EXPECT_EQ(writeOf("Top"),
            "new SimGroup(Top) {\r\n"
            "   canSaveDynamicFields = \"0\";\r\n"
            "\r\n"
            "   new PersistHost(Host) {\r\n"
            "      canSaveDynamicFields = \"1\";\r\n"
            "      label = \"say \\\"hi\\\"\\\\\\n\\tend\";\r\n"
            "      pair[0] = \"0\";\r\n"
            "      pair[1] = \"7\";\r\n"
            "         note = \"x\";\r\n"
            "   };\r\n"
            "   new SimSet() {\r\n"
            "      canSaveDynamicFields = \"1\";\r\n"
            "      internalName = \"inner\";\r\n"
            "   };\r\n"
            "};\r\n");

  run("datablock SimDataBlock(Data) { canSaveDynamicFields = 0; note = \"d\"; };");
  EXPECT_EQ(writeOf("Data"),
            "datablock SimDataBlock(Data) {\r\n   canSaveDynamicFields = \"0\";\r\n};\r\n");
}

// "Nested", not "Nested": names keep the case of their first use in the process, and the
// internal-name tests write "inner".
TEST_F(ObjectsTest, EvaluatingTheTextRebuildsEqualObjects) {
  // Escapes pass two decoders: C++ turns \\x01 into the script text \x01, and the script compiler
  // turns that into the single byte 1.
  run("new SimGroup(Outer) { new PersistHost(Nested) { label = \"q\\\" \\\\ \\x01\\r\\n 'a'\";"
      "  pair[0] = -3; file = \"data/a.dif\"; tag = \"t\\\"\"; };"
      "  new ScriptObject(Scripted) { class = Kind; extra = 1; }; };");
  const std::string first = writeOf("Outer");
  // Copied into a std::string because the object that holds the value is deleted before the last
  // comparison.
  const std::string label = Sim::findObject("Nested")->getDataField(StringTable->insert("label"), nullptr);
  EXPECT_EQ(label, "q\" \\ \x01\r\n 'a'");
  // Outer has to be gone first, or the lookups after the evaluation could find the original
  // instead of the rebuilt one.
  run("Outer.delete();");
  ASSERT_EQ(Sim::findObject("Outer"), nullptr);

  // The appended return gives a non-empty result only if the written text compiles and runs to its
  // end.
  EXPECT_NE(run((first + "return 1;").c_str()), "");
  EXPECT_STREQ(Con::getVariable("$ScriptError"), "");
  ASSERT_NE(Sim::findObject("Outer/Nested"), nullptr);
  EXPECT_EQ(writeOf("Outer"), first);
  EXPECT_EQ(std::string(Sim::findObject("Nested")->getDataField(StringTable->insert("label"), nullptr)),
            label);
}

TEST_F(ObjectsTest, FileNamesUnderTheSaveRootsAreWrittenRelative) {
  run("new PersistHost(A) { file = \"data/missions/a.dif\"; canSaveDynamicFields = 0; };"
      "new PersistHost(B) { file = \"DATA/shapes/b.dts\"; canSaveDynamicFields = 0; };"
      "new PersistHost(C) { label = \"data/missions/c\"; canSaveDynamicFields = 0; };");
  // The two roots overlap, so a.dif lies under both. Expecting "./a.dif" and not
  // "~/missions/a.dif" shows that $DocRoot takes precedence.
  Con::setVariable("$DocRoot", "data/missions/");
  Con::setVariable("$ModRoot", "data/");
  const std::string a = writeOf("A"), b = writeOf("B"), c = writeOf("C");
  // Console variables outlive the per-test sim, so the roots are cleared before the checks and
  // cannot shorten file names in later tests.
  Con::setVariable("$DocRoot", "");
  Con::setVariable("$ModRoot", "");
  EXPECT_NE(a.find("   file = \"./a.dif\";\r\n"), std::string::npos) << a;
  EXPECT_NE(b.find("   file = \"~/shapes/b.dts\";\r\n"), std::string::npos) << b;  // case ignored
  EXPECT_NE(c.find("   label = \"data/missions/c\";\r\n"), std::string::npos) << c;  // not a file
}

TEST_F(ObjectsTest, SelectedOnlyWritesTheSelectedMembersInPlaceOfTheSet) {
  run("new SimSet(Sel) { new SimObject(S1) { canSaveDynamicFields = 0; };"
      "  new SimObject(S2); new SimObject(S3) { canSaveDynamicFields = 0; }; };");
  Sim::findObject("S1")->setSelected(true);
  Sim::findObject("S3")->setSelected(true);
  // S2 is unselected and must be missing, and S1 and S3 start at indent 0 because no line of Sel
  // encloses them.
  EXPECT_EQ(writeOf("Sel", SimObject::WriteSelectedOnly),
            "new SimObject(S1) {\r\n   canSaveDynamicFields = \"0\";\r\n};\r\n"
            "new SimObject(S3) {\r\n   canSaveDynamicFields = \"0\";\r\n};\r\n");
}

TEST_F(ObjectsTest, ValuesWhoseEscapesQuadrupleAreWrittenWhole) {
  // 2,000 control bytes: each is written as a four-byte hexadecimal escape.
  run("new PersistHost(Long) { canSaveDynamicFields = 0; };");
  SimObject* obj = Sim::findObject("Long");
  const std::string value(2000, '\x1f');
  obj->setDataField(StringTable->insert("label"), nullptr, value.c_str());
  const std::string text = writeOf("Long");
  // The 2,000 bytes become 8,000 characters. Searching for them together with the closing quote
  // and line end makes a cut at any point fail.
  std::string expected = "   label = \"";
  for (int i = 0; i < 2000; i++)
    expected += "\\x1F";
  expected += "\";\r\n";
  EXPECT_NE(text.find(expected), std::string::npos) << "length " << text.size();
}

TEST_F(ObjectsTest, SaveFailsAsWritingDoesOnTheConsole) {
  run("new SimObject(Saved);");
  EXPECT_EQ(run("return Saved.save(\"saved.cs\");"), "0");
  EXPECT_EQ(run("return Saved.save(\"saved.cs\", true);"), "0");
  // A failed save must leave $DocRoot empty, or later writes would shorten file names against it.
  EXPECT_STREQ(Con::getVariable("$DocRoot"), "");
}

}  // namespace
