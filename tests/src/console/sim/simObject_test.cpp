// Sim objects: ids and names, registration that fails in onAdd, deletion with its notifications
// and references, dynamic fields reached through the object, and the small queries.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "simTestEnv.h"

namespace {

std::vector<std::string> gLog;

}  // namespace

// Records what happens to it; onAdd fails when asked to.
class Probe : public SimObject {
  typedef SimObject Parent;

public:
  bool failAdd = false;
  std::string tag;

  DECLARE_CONOBJECT(Probe);
  bool onAdd() override { return failAdd ? false : Parent::onAdd(); }
  void onRemove() override {
    gLog.push_back("remove " + tag);
    Parent::onRemove();
  }
  void onDeleteNotify(SimObject* obj) override {
    gLog.push_back(tag + " told of " + std::string(obj->getIdString()));
  }
  ~Probe() override { gLog.push_back("destroy " + tag); }
};

namespace {

class NoopEvent : public SimEvent {
public:
  void process(SimObject*) override {}
};

class SimObjectTest : public SimTest {
protected:
  void SetUp() override {
    SimTest::SetUp();
    gLog.clear();
  }
};

}  // namespace

IMPLEMENT_CONOBJECT(Probe);

namespace {

TEST_F(SimObjectTest, IdsComeFromTheCounterUnlessGiven) {
  SimObject* a = makeObject();
  EXPECT_EQ(a->getId(), 1043u);
  SimObject* b = new SimObject;
  ASSERT_TRUE(b->registerObject(5000u));
  EXPECT_EQ(b->getId(), 5000u);
  EXPECT_EQ(Sim::findObject(5000u), b);
  EXPECT_EQ(makeObject()->getId(), 1044u);

  // setId(0): stored as is before registration, the next counter id after.
  SimObject* c = new SimObject;
  c->setId(0);
  EXPECT_EQ(c->getId(), 0u);
  ASSERT_TRUE(c->registerObject());
  EXPECT_EQ(c->getId(), 1045u);
  c->setId(0);
  EXPECT_EQ(c->getId(), 1046u);
  EXPECT_EQ(Sim::findObject(1046u), c);
  EXPECT_EQ(Sim::findObject(1045u), nullptr);

  EXPECT_STREQ(Sim::getRootGroup()->getIdString(), "-1");
  b->deleteObject();
  c->deleteObject();
}

TEST_F(SimObjectTest, NamesEnterAndLeaveBothDictionaries) {
  SimGroup* group = new SimGroup;
  ASSERT_TRUE(group->registerObject("Holder"));
  SimObject* obj = new SimObject;
  ASSERT_TRUE(obj->registerObject("First"));
  group->addObject(obj);
  EXPECT_EQ(Sim::findObject("first"), obj);
  EXPECT_EQ(Sim::findObject("Holder/First"), obj);

  obj->assignName("Second");
  EXPECT_EQ(Sim::findObject("First"), nullptr);
  EXPECT_EQ(Sim::findObject("Second"), obj);
  EXPECT_EQ(Sim::findObject("Holder/Second"), obj);

  obj->assignName("");
  EXPECT_EQ(obj->getName(), nullptr);
  EXPECT_EQ(Sim::findObject("Second"), nullptr);
  EXPECT_EQ(Sim::findObject("Holder/Second"), nullptr);
  group->deleteObject();
}

// Both name tables through growth: the newest object of a name is found until it leaves, then
// the one before it; every other name stays reachable as slots are emptied and refilled.
TEST_F(SimObjectTest, NewestOfANameIsFoundThroughGrowthAndRemovals) {
  SimGroup* group = new SimGroup;
  ASSERT_TRUE(group->registerObject("Holder"));
  auto named = [&](const char* name) {
    SimObject* obj = new SimObject;
    EXPECT_TRUE(obj->registerObject(name));
    group->addObject(obj);
    return obj;
  };
  SimObject* older = named("Twin");
  SimObject* middle = named("Twin");
  std::vector<SimObject*> others;
  for (int i = 0; i < 3000; i++) {  // several doublings of both tables
    char name[32];
    snprintf(name, sizeof(name), "n%d", i);
    others.push_back(named(name));
  }
  SimObject* newest = named("Twin");
  for (const char* path : {"Twin", "Holder/Twin"})
    EXPECT_EQ(Sim::findObject(path), newest) << path;
  newest->deleteObject();
  EXPECT_EQ(Sim::findObject("Twin"), middle) << "growth keeps same-name objects newest first";
  EXPECT_EQ(Sim::findObject("Holder/Twin"), middle);
  SimObject* last = named("Twin");
  older->assignName("");
  EXPECT_EQ(Sim::findObject("Twin"), last) << "an object behind the newest leaves";
  last->deleteObject();
  middle->deleteObject();
  EXPECT_EQ(Sim::findObject("Twin"), nullptr);
  older->assignName("Twin");
  EXPECT_EQ(Sim::findObject("Twin"), older);
  for (int i = 0; i < 3000; i += 2)
    others[i]->deleteObject();
  older->deleteObject();
  EXPECT_EQ(Sim::findObject("Twin"), nullptr);
  EXPECT_EQ(Sim::findObject("Holder/Twin"), nullptr);
  char name[32], path[40], gone[32];
  for (int i = 1; i < 3000; i += 2) {
    snprintf(name, sizeof(name), "n%d", i);
    snprintf(path, sizeof(path), "Holder/n%d", i);
    snprintf(gone, sizeof(gone), "n%d", i - 1);
    ASSERT_EQ(Sim::findObject(name), others[i]) << name;
    ASSERT_EQ(Sim::findObject(path), others[i]) << path;
    ASSERT_EQ(Sim::findObject(gone), nullptr) << gone;
  }
  group->deleteObject();
}

TEST_F(SimObjectTest, FailedOnAddLeavesTheObjectOutOfEverything) {
  SimGroup* group = new SimGroup;
  ASSERT_TRUE(group->registerObject());
  SimSet* set = new SimSet;
  ASSERT_TRUE(set->registerObject());

  Probe* p = new Probe;
  p->tag = "p";
  p->failAdd = true;
  p->assignName("Doomed");
  group->addObject(p);
  set->addObject(p);
  NoopEvent* event = new NoopEvent;
  const U32 eventId = Sim::postEvent(p, event, Sim::getCurrentTime() + 10);
  SimObjectPtr<Probe> ref(p);

  EXPECT_FALSE(p->registerObject());
  EXPECT_TRUE(p->getFlags() & SimObject::FlagRemoved);
  EXPECT_FALSE(p->isProperlyAdded());
  EXPECT_EQ(Sim::findObject("Doomed"), nullptr);
  EXPECT_EQ(Sim::findObject(p->getId()), nullptr);
  EXPECT_EQ(p->getGroup(), nullptr);
  EXPECT_EQ(group->size(), 0u);
  EXPECT_EQ(set->size(), 0u);  // the set was told and let it go
  EXPECT_FALSE(Sim::isEventPending(eventId));
  EXPECT_TRUE(ref.isNull());
  delete p;
  set->deleteObject();
  group->deleteObject();
}

TEST_F(SimObjectTest, DeletionTellsWatchersNewestFirstAndClearsReferences) {
  Probe* watched = new Probe;
  watched->tag = "watched";
  ASSERT_TRUE(watched->registerObject());
  Probe* older = new Probe;
  older->tag = "older";
  ASSERT_TRUE(older->registerObject());
  Probe* newer = new Probe;
  newer->tag = "newer";
  ASSERT_TRUE(newer->registerObject());

  older->deleteNotify(watched);
  newer->deleteNotify(watched);
  SimObjectPtr<SimObject> ref1(watched);
  SimObjectPtr<SimObject> ref2;
  ref2 = ref1;
  const U32 e1 = Sim::postEvent(watched, new NoopEvent, 50);
  NoopEvent* real = new NoopEvent;
  real->isGameTime = false;
  const U32 e2 = Sim::postEvent(watched, real, 50);
  const std::string id = watched->getIdString();

  watched->deleteObject();
  const std::vector<std::string> expected = {"remove watched", "newer told of " + id,
                                             "older told of " + id, "destroy watched"};
  EXPECT_EQ(gLog, expected);
  EXPECT_TRUE(ref1.isNull());
  EXPECT_TRUE(ref2.isNull());
  EXPECT_FALSE(Sim::isEventPending(e1));
  EXPECT_FALSE(Sim::isEventPending(e2));

  // A cleared watch is not told; a watcher deleted first takes its watch with it.
  gLog.clear();
  Probe* target = new Probe;
  target->tag = "target";
  ASSERT_TRUE(target->registerObject());
  older->deleteNotify(target);
  newer->deleteNotify(target);
  older->clearNotify(target);
  newer->deleteObject();
  target->deleteObject();
  const std::vector<std::string> expected2 = {"remove newer", "destroy newer", "remove target",
                                              "destroy target"};
  EXPECT_EQ(gLog, expected2);
  older->deleteObject();
}

TEST_F(SimObjectTest, DynamicFieldsThroughTheObject) {
  SimObject* obj = makeObject();
  struct Case {
    const char* slot;
    const char* index;
    const char* value;
    const char* readSlot;
    const char* readIndex;
    const char* expected;
  };
  const Case cases[] = {
      {"item", "2", "three", "item2", nullptr, "three"},
      {"item2", nullptr, "four", "item", "2", "four"},
      {"Color", nullptr, "red", "color", nullptr, "red"},
      {"color", nullptr, "", "color", nullptr, ""},
      {"missing", nullptr, nullptr, "missing", "7", ""},
  };
  for (const Case& c : cases) {
    if (c.value)
      obj->setDataField(st(c.slot), c.index, c.value);
    EXPECT_STREQ(obj->getDataField(st(c.readSlot), c.readIndex), c.expected) << c.readSlot;
  }
  EXPECT_EQ(obj->getFieldDictionary()->getFieldValue(st("color")), nullptr);

  // A name and index longer than the 256-byte slot buffer are refused, never cut into another
  // field's name.
  const std::string longName(250, 'n');
  obj->setDataField(st(longName.c_str()), "123456789", "x");
  EXPECT_STREQ(obj->getDataField(st(longName.c_str()), "123456789"), "");
  obj->setDataField(st(longName.c_str()), "12345", "fits");
  EXPECT_STREQ(obj->getDataField(st(longName.c_str()), "12345"), "fits");

  // Without the dynamic flag nothing is stored.
  obj->setModDynamicFields(false);
  obj->setDataField(st("later"), nullptr, "1");
  obj->setModDynamicFields(true);
  EXPECT_STREQ(obj->getDataField(st("later"), nullptr), "");

  EXPECT_FALSE(obj->isLocked());
  obj->setLocked(true);
  obj->setHidden(false);
  EXPECT_TRUE(obj->isLocked());
  EXPECT_FALSE(obj->isHidden());
  EXPECT_STREQ(obj->getDataField(st("locked"), nullptr), "true");
}

TEST_F(SimObjectTest, SetMembershipAndGroupQueries) {
  SimSet* set = new SimSet;
  ASSERT_TRUE(set->registerObject("SomeSet"));
  SimGroup* outer = new SimGroup;
  ASSERT_TRUE(outer->registerObject());
  SimGroup* inner = new SimGroup;
  ASSERT_TRUE(inner->registerObject());
  outer->addObject(inner);
  SimObject* obj = new SimObject;
  EXPECT_FALSE(obj->addToSet("SomeSet"));  // not registered yet
  ASSERT_TRUE(obj->registerObject());
  inner->addObject(obj);

  EXPECT_TRUE(obj->addToSet("SomeSet"));
  EXPECT_EQ(set->size(), 1u);
  EXPECT_FALSE(obj->addToSet(obj->getId()));  // not a set
  EXPECT_FALSE(obj->addToSet("NoSuchSet"));
  EXPECT_TRUE(obj->removeFromSet(set->getId()));
  EXPECT_EQ(set->size(), 0u);

  EXPECT_TRUE(obj->isChildOfGroup(inner));
  EXPECT_TRUE(obj->isChildOfGroup(outer));
  EXPECT_TRUE(inner->isChildOfGroup(inner));
  EXPECT_FALSE(outer->isChildOfGroup(inner));
  EXPECT_FALSE(obj->isChildOfGroup(nullptr));

  EXPECT_FALSE(obj->isMethod("noSuchMethodAnywhere"));
  EXPECT_FALSE(obj->isMethod(""));
  EXPECT_FALSE(obj->isMethod(nullptr));
  outer->deleteObject();
  set->deleteObject();
}

TEST_F(SimObjectTest, DestroyingARegisteredObjectDirectlyLeavesNothingDangling) {
  SimSet* set = new SimSet;
  ASSERT_TRUE(set->registerObject());
  SimObject* obj = makeObject("Direct");
  set->addObject(obj);
  const U32 id = obj->getId();
  const U32 eventId = Sim::postEvent(obj, new NoopEvent, 5);
  delete obj;  // a caller error: deleteObject is the way
  EXPECT_EQ(Sim::findObject("Direct"), nullptr);
  EXPECT_EQ(Sim::findObject(id), nullptr);
  EXPECT_EQ(set->size(), 0u);
  EXPECT_FALSE(Sim::isEventPending(eventId));
  set->deleteObject();
}

}  // namespace
