// The class registry and persistent fields: creation by name and by network id, the id numbering
// and its bit widths on the wire, field declaration (groups, removal, validators), and static
// field access through SimObject::getDataField / setDataField.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/consoleInternal.h"
#include "core/bitStream.h"
#include "simTestEnv.h"

namespace {

IRangeValidator gRange0to10(0, 10);

}  // namespace

// A class with one field of each kind that matters to field access.
class FieldHost : public SimObject {
  typedef SimObject Parent;

public:
  S32 count = 0;
  S32 list[3] = {0, 0, 0};
  const char* label = nullptr;
  SimObjectPtr<SimObject> target;
  S32 clamped = 0;
  S32 guarded = 0;
  std::vector<std::string>* modified = nullptr;
  static std::string lastGuardText;

  DECLARE_CONOBJECT(FieldHost);
  static void initPersistFields();

  void onStaticModified(const char* slotName) override {
    if (modified)
      modified->push_back(slotName);
  }
  // Only texts that do not start with "-" pass.
  static bool guardSet(void*, const char* data) {
    lastGuardText = data;
    return data[0] != '-';
  }
};
std::string FieldHost::lastGuardText;

IMPLEMENT_CONOBJECT(FieldHost);

void FieldHost::initPersistFields() {
  Parent::initPersistFields();
  addGroup("Host Things", "docs");
  addField("count", TypeS32, Offset(count, FieldHost));
  addField("list", TypeS32, Offset(list, FieldHost), 3, nullptr);
  addField("label", TypeString, Offset(label, FieldHost));
  addField("target", TypeSimObjectPtr, Offset(target, FieldHost));
  addFieldV("clamped", TypeS32, Offset(clamped, FieldHost), &gRange0to10);
  addProtectedField("guarded", TypeS32, Offset(guarded, FieldHost), guardSet,
                    defaultProtectedGetFn);
  endGroup("Host Things");
  addDepricatedField("oldThing");
}

// Removes a field its parent declared.
class FieldHostChild : public FieldHost {
  typedef FieldHost Parent;

public:
  DECLARE_CONOBJECT(FieldHostChild);
  static void initPersistFields() {
    Parent::initPersistFields();
    removeField("COUNT");
  }
};
IMPLEMENT_CONOBJECT(FieldHostChild);

// Three network event classes of group 3 named "B", "a" and "C" (no other class uses group 3).
class NetProbe : public ConsoleObject {};
static ConcreteClassRep<NetProbe> gProbeB("B", NetClassGroup4Mask, NetClassTypeEvent, 0, nullptr);
static ConcreteClassRep<NetProbe> gProbeLowerA("a", NetClassGroup4Mask, NetClassTypeEvent, 0,
                                               nullptr);
static ConcreteClassRep<NetProbe> gProbeC("C", NetClassGroup4Mask, NetClassTypeEvent, 0, nullptr);

namespace {

class ClassRegistryTest : public SimTest {};

TEST_F(ClassRegistryTest, CreatesByExactClassName) {
  ConsoleObject* obj = ConsoleObject::create("SimObject");
  ASSERT_NE(obj, nullptr);
  EXPECT_STREQ(obj->getClassName(), "SimObject");
  delete obj;
  EXPECT_EQ(ConsoleObject::create("simobject"), nullptr);
  EXPECT_EQ(ConsoleObject::create("NoSuchClass"), nullptr);
  EXPECT_EQ(ConsoleObject::create(nullptr), nullptr);
}

TEST_F(ClassRegistryTest, NetworkIdsSortedByByteOrderWithBitWidth) {
  EXPECT_EQ(gProbeB.getClassId(NetClassGroup4), 0);
  EXPECT_EQ(gProbeC.getClassId(NetClassGroup4), 1);
  EXPECT_EQ(gProbeLowerA.getClassId(NetClassGroup4), 2);
  EXPECT_EQ(gProbeB.getClassId(NetClassGroupGame), -1);
  EXPECT_EQ(AbstractClassRep::getNetClassCount(NetClassGroup4, NetClassTypeEvent), 3u);
  EXPECT_EQ(AbstractClassRep::getNetClassBitSize(NetClassGroup4, NetClassTypeEvent), 2u);
  EXPECT_EQ(AbstractClassRep::getNetClassCount(NetClassGroup4, NetClassTypeObject), 0u);

  // The widths reach the bit stream: three ids take six bits and read back.
  U8 buffer[16] = {};
  BitStream stream(buffer, sizeof(buffer));
  stream.writeClassId(2, NetClassTypeEvent, NetClassGroup4);
  stream.writeClassId(0, NetClassTypeEvent, NetClassGroup4);
  stream.writeClassId(1, NetClassTypeEvent, NetClassGroup4);
  EXPECT_EQ(stream.getBitPosition(), 6);
  stream.setBitPosition(0);
  EXPECT_EQ(stream.readClassId(NetClassTypeEvent, NetClassGroup4), 2);
  EXPECT_EQ(stream.readClassId(NetClassTypeEvent, NetClassGroup4), 0);

  // Creation by id; ids beyond the table (as read from a bad packet) give null.
  ConsoleObject* made = ConsoleObject::create(NetClassGroup4, NetClassTypeEvent, 1);
  EXPECT_NE(made, nullptr);
  delete made;
  EXPECT_EQ(ConsoleObject::create(NetClassGroup4, NetClassTypeEvent, 3), nullptr);
  EXPECT_EQ(ConsoleObject::create(NetClassGroup4, NetClassTypeObject, 0), nullptr);
  EXPECT_EQ(ConsoleObject::create(7, 9, 0), nullptr);
}

TEST_F(ClassRegistryTest, ClassesGetNamespacesLinkedToTheirParents) {
  AbstractClassRep* rep = FieldHostChild::getStaticClassRep();
  ASSERT_NE(rep->getNameSpace(), nullptr);
  EXPECT_EQ(rep->getNameSpace()->classRep, rep);
  EXPECT_EQ(rep->getNameSpace()->parent, FieldHost::getStaticClassRep()->getNameSpace());
  EXPECT_TRUE(rep->isClass(SimObject::getStaticClassRep()));
  EXPECT_FALSE(SimObject::getStaticClassRep()->isClass(rep));
  EXPECT_EQ(SimObject::getStaticClassRep()->getParentClass(), nullptr);
}

TEST_F(ClassRegistryTest, FieldListsHoldGroupMarkersAndOwnDeclarations) {
  const AbstractClassRep::FieldList& fields = FieldHost::getStaticClassRep()->getFieldList();
  std::vector<std::string> names;
  for (U32 i = 0; i < fields.size(); i++)
    names.push_back(fields[i].fieldName);
  const std::vector<std::string> expected = {
      "SimBase_begingroup", "canSaveDynamicFields", "internalName", "SimBase_endgroup",
      "Host_Things_begingroup", "count", "list", "label", "target", "clamped", "guarded",
      "Host_Things_endgroup", "oldThing"};
  EXPECT_EQ(names, expected);

  const AbstractClassRep::Field* start = FieldHost::getStaticClassRep()->findField(
      StringTable->insert("Host_Things_begingroup"));
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->type, AbstractClassRep::FieldKindGroupStart);
  EXPECT_STREQ(start->groupName, "Host Things");
  EXPECT_STREQ(start->pFieldDocs, "docs");
  EXPECT_EQ(start->elementCount, 0);
  EXPECT_EQ(gRange0to10.fieldIndex, 9);

  // The child removed "count" from its own list only.
  EXPECT_EQ(FieldHostChild::getStaticClassRep()->findField(StringTable->insert("count")),
            nullptr);
  EXPECT_NE(FieldHost::getStaticClassRep()->findField(StringTable->insert("count")), nullptr);
  EXPECT_EQ(FieldHostChild::getStaticClassRep()->getFieldList().size(), fields.size() - 1);
}

// Static fields through the object: elements, ranges, hooks, validators and markers.
TEST_F(ClassRegistryTest, StaticFieldAccessByName) {
  FieldHost* obj = new FieldHost;
  std::vector<std::string> modified;
  obj->modified = &modified;
  ASSERT_TRUE(obj->registerObject());

  struct Case {
    const char* slot;
    const char* index;
    const char* value;
    const char* readIndex;
    const char* expected;
  };
  const Case cases[] = {
      {"count", nullptr, "42", nullptr, "42"},
      {"list", "2", "7", "2", "7"},
      {"list", "3", "9", "3", ""},     // out of range: nothing stored, nothing read
      {"list", "-1", "9", "0", "0"},
      {"list", nullptr, "5", nullptr, ""},  // an array field read without index is empty
      {"clamped", nullptr, "15", nullptr, "10"},
      {"clamped", nullptr, "-3", nullptr, "0"},
      {"guarded", nullptr, "12", nullptr, "12"},
      {"guarded", nullptr, "-5", nullptr, "12"},  // the set hook refused it
      {"label", nullptr, "Hello", nullptr, "Hello"},
      {"Host_Things_begingroup", nullptr, "1", nullptr, ""},
      {"oldThing", nullptr, "1", nullptr, ""},
  };
  for (const Case& c : cases) {
    obj->setDataField(st(c.slot), c.index, c.value);
    EXPECT_STREQ(obj->getDataField(st(c.slot), c.readIndex), c.expected)
        << c.slot << "[" << (c.index ? c.index : "") << "] = " << c.value;
  }
  // list[0] = 5 (no index writes element 0).
  EXPECT_STREQ(obj->getDataField(st("list"), "0"), "5");
  // Markers and deprecated fields neither store dynamically nor call onStaticModified.
  EXPECT_EQ(obj->getFieldDictionary(), nullptr);
  EXPECT_EQ(modified.size(), 10u);
  obj->deleteObject();
}

TEST_F(ClassRegistryTest, PreparedTextLongerThanItsBufferIsCutForTheHook) {
  FieldHost* obj = new FieldHost;
  ASSERT_TRUE(obj->registerObject());
  const std::string longText(5000, '7');
  obj->setDataField(st("guarded"), nullptr, longText.c_str());
  EXPECT_EQ(FieldHost::lastGuardText.size(), 2047u);
  // A string field stores the whole unprepared text.
  const std::string longLabel(3000, 'x');
  obj->setDataField(st("label"), nullptr, longLabel.c_str());
  EXPECT_EQ(std::string(obj->getDataField(st("label"), nullptr)), longLabel);
  obj->deleteObject();
}

// An object-reference field never reads an object after it was deleted.
TEST_F(ClassRegistryTest, ObjectReferenceFieldIsClearedWhenItsObjectGoes) {
  FieldHost* holder = new FieldHost;
  ASSERT_TRUE(holder->registerObject());
  SimObject* first = makeObject("FirstTarget");
  SimObject* second = makeObject();

  holder->setDataField(st("target"), nullptr, "FirstTarget");
  EXPECT_STREQ(holder->getDataField(st("target"), nullptr), "FirstTarget");
  holder->setDataField(st("target"), nullptr, second->getIdString());
  EXPECT_EQ(holder->target.getObject(), second);
  first->deleteObject();  // no longer referenced: nothing to clear
  second->deleteObject();
  EXPECT_TRUE(holder->target.isNull());
  EXPECT_STREQ(holder->getDataField(st("target"), nullptr), "");

  // The holder going first leaves no reference record behind in the target.
  SimObject* third = makeObject();
  holder->setDataField(st("target"), nullptr, third->getIdString());
  holder->deleteObject();
  third->deleteObject();
}

TEST_F(ClassRegistryTest, AssignFieldsFromCopiesStaticFieldsOfTheSameClassAndDynamicFields) {
  FieldHost* parent = new FieldHost;
  ASSERT_TRUE(parent->registerObject());
  parent->setDataField(st("count"), nullptr, "3");
  parent->setDataField(st("list"), "1", "8");
  parent->setDataField(st("extra"), nullptr, "yes");

  FieldHost* child = new FieldHost;
  child->assignFieldsFrom(parent);
  EXPECT_EQ(child->count, 3);
  EXPECT_EQ(child->list[1], 8);
  EXPECT_STREQ(child->getDataField(st("extra"), nullptr), "yes");

  // Another class takes the dynamic fields only.
  SimObject* plain = new SimObject;
  plain->assignFieldsFrom(parent);
  EXPECT_STREQ(plain->getDataField(st("extra"), nullptr), "yes");
  EXPECT_STREQ(plain->getDataField(st("count"), nullptr), "");
  delete plain;
  delete child;
  parent->deleteObject();
}

}  // namespace
