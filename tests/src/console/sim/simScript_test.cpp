// Objects made and read by scripts through the real compiler and interpreter: creation with a
// parent to copy from, field blocks, "instantGroup" placement, nested declarations, and field
// reads and writes on named objects.
#include <gtest/gtest.h>

#include <string>

#include "simTestEnv.h"

namespace {

class SimScriptTest : public SimTest {
protected:
  static std::string run(const char* text) { return Con::evaluate(text, false, "simScript.cs"); }
};

TEST_F(SimScriptTest, NewObjectCopiesFieldsRegistersAndUsesTheInstantGroup) {
  run("new SimObject(B) { x = 7; z = \"from B\"; };");
  run("new SimGroup(Holder);");
  run("$instantGroup = Holder;");
  const std::string id = run("return new SimObject(A : B) { x = 1; y[2] = 3; };");
  run("$instantGroup = \"\";");

  SimObject* a = Sim::findObject("A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(id, a->getIdString());
  EXPECT_EQ(a->getId(), 1045u);  // after B (1043) and Holder (1044)
  EXPECT_EQ(a->getGroup(), Sim::findObject("Holder"));
  EXPECT_STREQ(a->getDataField(st("x"), nullptr), "1");
  EXPECT_STREQ(a->getDataField(st("y2"), nullptr), "3");
  EXPECT_STREQ(a->getDataField(st("z"), nullptr), "from B");
  EXPECT_EQ(Sim::findObject("B")->getGroup(), Sim::getRootGroup());

  // Reads through the object name, indexed fields included.
  EXPECT_EQ(run("return A.x + A.y[2];"), "4");
  EXPECT_EQ(run("A.w = \"set\"; return A.w;"), "set");
  EXPECT_EQ(run("return $A::nothing @ A.missing @ \"|\";"), "|");
}

TEST_F(SimScriptTest, NestedDeclarationsGoIntoTheirParentGroup) {
  run("new SimGroup(Outer) { new SimObject(Inner1); new SimGroup(Inner2) { "
      "new SimObject(Deep) { internalName = \"deepOne\"; }; }; };");
  SimGroup* outer = nullptr;
  ASSERT_TRUE(Sim::findObject("Outer", outer));
  ASSERT_EQ(outer->size(), 2u);
  EXPECT_EQ(Sim::findObject("Outer/Inner2/Deep"), Sim::findObject("Deep"));
  EXPECT_EQ(outer->findObjectByInternalName(st("deepOne"), true), Sim::findObject("Deep"));
  EXPECT_EQ(outer->getGroup(), Sim::getRootGroup());

  // Failures leave no object behind and give 0.
  EXPECT_EQ(run("return new NoSuchClass(Nope);"), "0");
  EXPECT_EQ(Sim::findObject("Nope"), nullptr);
}

}  // namespace
