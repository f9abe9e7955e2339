// The sim manager: the root group and the named sets and groups made by Sim::init, lookup by
// name path and id, object creation through the interpreter's hooks, the object dump, and
// shutdown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/simHooks.h"
#include "simTestEnv.h"

namespace {

class SimManagerTest : public SimTest {};

TEST_F(SimManagerTest, InitMakesTheNamedSetsAndGroupsInOrder) {
  struct Named {
    const char* name;
    SimSet* global;
    bool isGroup;
  };
  const Named named[] = {
      {"ActiveActionMapSet", Sim::gActiveActionMapSet, false},
      {"GhostAlwaysSet", Sim::gGhostAlwaysSet, false},
      {"LightSet", Sim::gLightSet, false},
      {"WayPointSet", Sim::gWayPointSet, false},
      {"fxReplicatorSet", Sim::gfxReplicatorSet, false},
      {"fxFoliageSet", Sim::gfxFoliageSet, false},
      {"ActionMapGroup", Sim::gActionMapGroup, true},
      {"ClientGroup", Sim::gClientGroup, true},
      {"GuiGroup", Sim::gGuiGroup, true},
      {"ScriptClassGroup", Sim::gScriptClassGroup, true},
      {"GuiDataGroup", Sim::gGuiDataGroup, true},
      {"TCPGroup", Sim::gTCPGroup, true},
      {"ClientConnectionGroup", Sim::gClientConnectionGroup, true},
      {"ChunkFileGroup", Sim::gChunkFileGroup, true},
      {"DataBlockGroup", Sim::gDataBlockGroup, true},
      {"qvMissionLightingFilterSet", Sim::gqvMissionLightingFilterSet, false},
  };
  SimGroup* root = Sim::getRootGroup();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->getId(), U32(RootGroupObjectId));
  EXPECT_EQ(Sim::findObject("RootGroup"), root);
  ASSERT_EQ(root->size(), 16u);
  U32 id = 1027;
  for (U32 i = 0; i < 16; i++, id++) {
    const Named& n = named[i];
    SCOPED_TRACE(n.name);
    ASSERT_NE(n.global, nullptr);
    EXPECT_EQ(n.global->getId(), id);
    EXPECT_STREQ(n.global->getName(), n.name);
    EXPECT_EQ((*root)[i], n.global);
    EXPECT_EQ(n.global->getGroup(), root);
    EXPECT_EQ(dynamic_cast<SimGroup*>(n.global) != nullptr, n.isGroup);
  }
  EXPECT_EQ(Sim::getDataBlockGroup(), Sim::gDataBlockGroup);
  EXPECT_EQ(Sim::getScriptClassGroup(), Sim::gScriptClassGroup);
  EXPECT_EQ(makeObject()->getId(), 1043u);
}

TEST_F(SimManagerTest, FindObjectByNameIdAndPath) {
  SimObject* inGui = new SimObject;
  ASSERT_TRUE(inGui->registerObject("MainMenu"));
  Sim::gGuiGroup->addObject(inGui);
  const std::string dataBlockGroupId = Sim::gDataBlockGroup->getIdString();
  const std::string guiPath = std::string(Sim::gGuiGroup->getIdString()) + "/MainMenu";
  struct Case {
    std::string text;
    SimObject* expected;
  };
  const Case cases[] = {
      {"RootGroup", Sim::getRootGroup()},
      {"rootgroup", Sim::getRootGroup()},
      {"/GuiGroup", Sim::gGuiGroup},
      {"/GuiGroup/MainMenu", inGui},
      {"GuiGroup/MainMenu", inGui},
      {dataBlockGroupId, Sim::gDataBlockGroup},
      {guiPath, inGui},
      {"1035/nothing", nullptr},
      {"99999", nullptr},
      {"99999/MainMenu", nullptr},
      {"/", nullptr},
      {"NoSuchObjectAnywhere", nullptr},
      {"NoSuchObjectAnywhere/MainMenu", nullptr},
      {"MainMenu/child", nullptr},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Sim::findObject(c.text.c_str()), c.expected) << c.text;
  EXPECT_EQ(Sim::findObject(static_cast<const char*>(nullptr)), nullptr);

  SimGroup* typed = nullptr;
  EXPECT_TRUE(Sim::findObject("GuiGroup", typed));
  EXPECT_EQ(typed, Sim::gGuiGroup);
  EXPECT_FALSE(Sim::findObject("LightSet", typed));  // a set, not a group
  EXPECT_EQ(typed, nullptr);
}

// What `new SimObject(A : B) { x = 1; y[2] = 3; };` does, through the calls the interpreter's
// object instructions make.
TEST_F(SimManagerTest, ScriptObjectCreationCopiesRegistersAndPlaces) {
  SimObject* b = makeObject("B");
  b->setDataField(st("inherited"), nullptr, "from B");
  b->setDataField(st("x"), nullptr, "0");

  SimGroup* instant = new SimGroup;
  ASSERT_TRUE(instant->registerObject("InstantTarget"));
  Sim::getRootGroup()->addObject(instant);
  Con::setVariable("$instantGroup", "InstantTarget");

  const char* argv[] = {"SimObject", "A"};
  SimObject* a = Sim::newScriptObject(2, argv, "B", false, "test.cs (1)");
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(a->isProperlyAdded());
  a->setDataField(st("x"), "", "1");
  a->setDataField(st("y"), "2", "3");
  ASSERT_TRUE(Sim::registerScriptObject(a, true, 0, "test.cs (1)"));

  EXPECT_EQ(Sim::findObject("A"), a);
  EXPECT_EQ(a->getId(), 1045u);  // after B (1043) and the group (1044)
  EXPECT_EQ(a->getGroup(), instant);
  EXPECT_STREQ(a->getDataField(st("x"), nullptr), "1");
  EXPECT_STREQ(a->getDataField(st("y2"), nullptr), "3");
  EXPECT_STREQ(a->getDataField(st("inherited"), nullptr), "from B");
  Con::setVariable("$instantGroup", "");

  // Without an instant group the root group takes it; a nested declaration goes to its parent
  // set and also to the root group.
  const char* argv2[] = {"SimObject", ""};
  SimObject* loose = Sim::newScriptObject(2, argv2, "", false, "");
  ASSERT_TRUE(Sim::registerScriptObject(loose, true, 0, ""));
  EXPECT_EQ(loose->getGroup(), Sim::getRootGroup());
  SimSet* parentSet = new SimSet;
  ASSERT_TRUE(parentSet->registerObject());
  SimObject* nested = Sim::newScriptObject(2, argv2, "", false, "");
  ASSERT_TRUE(Sim::registerScriptObject(nested, false, parentSet->getId(), ""));
  EXPECT_EQ(nested->getGroup(), Sim::getRootGroup());
  EXPECT_EQ(parentSet->size(), 1u);
  parentSet->deleteObject();

  // Failures leave nothing behind.
  const char* unknown[] = {"NoSuchClass", "X"};
  EXPECT_EQ(Sim::newScriptObject(2, unknown, "", false, ""), nullptr);
  const char* withArgs[] = {"SimObject", "Refused", "extra"};  // SimObject takes no arguments
  EXPECT_EQ(Sim::newScriptObject(3, withArgs, "", false, ""), nullptr);
  EXPECT_EQ(Sim::findObject("Refused"), nullptr);
  const char* datablock[] = {"SimObject", "NotAData"};
  EXPECT_EQ(Sim::newScriptObject(2, datablock, "", true, ""), nullptr);
  const char* groupArgs[] = {"SimGroup", "WithArgs", "ignored"};  // groups take any arguments
  SimObject* group = Sim::newScriptObject(3, groupArgs, "", false, "");
  ASSERT_NE(group, nullptr);
  ASSERT_TRUE(Sim::registerScriptObject(group, true, 0, ""));
}

TEST_F(SimManagerTest, ObjectDumpListsEveryObject) {
  SimObject* named = makeObject("Dumped");
  PrintCapture capture;
  SimObject::dumpObjects();
  ASSERT_GE(capture.lines.size(), 3u + 18u);
  EXPECT_EQ(capture.lines[1], "  Object Dump List");
  auto has = [&](const std::string& line) {
    for (const std::string& l : capture.lines)
      if (l == line)
        return true;
    return false;
  };
  EXPECT_TRUE(has("Id: -1    Name: RootGroup    Class: SimGroup"));
  EXPECT_TRUE(has(std::string("Id: ") + named->getIdString() + "    Name: Dumped    Class: SimObject"));
}

// Past 8,192 registered objects the id table grows; every object stays findable by its id,
// removal and a changed id still work, and the dump lists each object once.
TEST_F(SimManagerTest, IdLookupSurvivesTableGrowth) {
  auto dumpedObjects = [] {
    PrintCapture capture;
    SimObject::dumpObjects();
    size_t listed = 0;
    for (const std::string& line : capture.lines)
      listed += line.rfind("Id: ", 0) == 0;
    return listed;
  };
  const size_t atStart = dumpedObjects();
  const U32 before = Sim::gIdDictionary->getTableSize();
  std::vector<SimObject*> objects;
  for (int i = 0; i < 20000; i++)
    objects.push_back(makeObject());
  EXPECT_GT(Sim::gIdDictionary->getTableSize(), before);
  for (size_t i = 0; i < objects.size(); i += 3) {
    objects[i]->deleteObject();
    objects[i] = nullptr;
  }
  objects[1]->setId(4000000);
  for (size_t i = 0; i < objects.size(); i++) {
    if (!objects[i])
      continue;
    ASSERT_EQ(Sim::findObject(objects[i]->getId()), objects[i]) << "object " << i;
  }
  EXPECT_EQ(Sim::findObject(4000000u), objects[1]);
  size_t live = 0;
  for (SimObject* obj : objects)
    live += obj != nullptr;
  EXPECT_EQ(dumpedObjects(), atStart + live) << "each object once";
}

// The dump lists objects in the order of a chained id table: 4,096 buckets (id modulo the count)
// doubling past two objects per bucket, each chain newest first and split in order. The model
// below is that table; the dictionary must list the same objects in the same order through
// growth, ids set far beyond the others, ids shared by two objects (the newest is found, and
// the older again once the newest goes) and removals.
TEST_F(SimManagerTest, DumpKeepsTheChainedTableOrder) {
  struct Model {
    std::vector<std::vector<std::string>> buckets = std::vector<std::vector<std::string>>(4096);
    std::vector<std::vector<U32>> ids = std::vector<std::vector<U32>>(4096);
    size_t count = 0;
    void insert(U32 id, const std::string& line) {
      const size_t b = id & (buckets.size() - 1);
      buckets[b].insert(buckets[b].begin(), line);
      ids[b].insert(ids[b].begin(), id);
      if (++count <= 2 * buckets.size())
        return;
      const size_t half = buckets.size();
      buckets.resize(2 * half);
      ids.resize(2 * half);
      for (size_t i = 0; i < half; i++) {
        std::vector<std::string> keep, move;
        std::vector<U32> keepIds, moveIds;
        for (size_t k = 0; k < ids[i].size(); k++) {
          const bool high = ids[i][k] & half;
          (high ? move : keep).push_back(buckets[i][k]);
          (high ? moveIds : keepIds).push_back(ids[i][k]);
        }
        buckets[i] = keep, ids[i] = keepIds;
        buckets[i + half] = move, ids[i + half] = moveIds;
      }
    }
    void remove(U32 id, const std::string& line) {
      const size_t b = id & (buckets.size() - 1);
      for (size_t k = 0; k < buckets[b].size(); k++)
        if (buckets[b][k] == line) {
          buckets[b].erase(buckets[b].begin() + k);
          ids[b].erase(ids[b].begin() + k);
          count--;
          return;
        }
    }
    std::vector<std::string> lines() const {
      std::vector<std::string> all;
      for (const auto& chain : buckets)
        all.insert(all.end(), chain.begin(), chain.end());
      return all;
    }
  };
  auto dump = [] {
    PrintCapture capture;
    SimObject::dumpObjects();
    std::vector<std::string> lines;
    for (const std::string& line : capture.lines)
      if (line.rfind("Id: ", 0) == 0)
        lines.push_back(line);
    return lines;
  };
  auto lineOf = [](SimObject* obj) {
    return std::string("Id: ") + std::to_string(S32(obj->getId())) + "    Name: " +
           (obj->getName() ? obj->getName() : "") + "    Class: " + obj->getClassName();
  };
  Model model;
  // Below 8,192 objects each of the sim's own objects has a bucket of its own.
  for (const std::string& line : dump())
    model.insert(U32(std::stoul(line.substr(4))), line);
  std::vector<SimObject*> objects;
  auto make = [&] {
    SimObject* obj = makeObject(("d" + std::to_string(objects.size())).c_str());
    objects.push_back(obj);
    model.insert(obj->getId(), lineOf(obj));
  };
  auto setId = [&](size_t i, U32 id) {
    model.remove(objects[i]->getId(), lineOf(objects[i]));
    objects[i]->setId(id);
    model.insert(id, lineOf(objects[i]));
  };
  auto drop = [&](size_t i) {
    model.remove(objects[i]->getId(), lineOf(objects[i]));
    objects[i]->deleteObject();
    objects[i] = nullptr;
  };
  for (int i = 0; i < 6000; i++)
    make();
  const U32 shared = objects[10]->getId();
  setId(20, shared);  // two objects of one id: the newer is found
  EXPECT_EQ(Sim::findObject(shared), objects[20]);
  for (U32 k = 0; k < 40; k++)
    setId(100 + k, 0x40000000u + k * 4096u);  // far ids, many in one bucket of the id modulo 4,096
  setId(150, 30000);  // beside the array at first, inside once the array has grown
  setId(200, 0x40000000u);  // and one of them shared
  EXPECT_EQ(Sim::findObject(0x40000000u), objects[200]);
  for (size_t i = 300; i < 6000; i += 7)
    drop(i);
  drop(200);
  EXPECT_EQ(Sim::findObject(0x40000000u), objects[100]);
  for (int i = 0; i < 14000; i++)
    make();  // the array grows past the far ids' neighbours and the nominal table doubles
  setId(6500, 9000);  // an id inside the array that another object holds
  drop(20);
  EXPECT_EQ(Sim::findObject(shared), objects[10]);
  for (U32 k = 0; k < 40; k += 3)
    drop(100 + k);
  for (U32 k = 0; k < 40; k++)
    EXPECT_EQ(Sim::findObject(0x40000000u + k * 4096u), k % 3 ? objects[100 + k] : nullptr);
  EXPECT_EQ(Sim::findObject(30000u), objects[150]);
  EXPECT_EQ(Sim::findObject(objects[150]->getId() + 1), nullptr);
  EXPECT_EQ(dump(), model.lines());
  EXPECT_EQ(Sim::gIdDictionary->getTableSize(), model.buckets.size());
  drop(150);
  EXPECT_EQ(Sim::findObject(30000u), nullptr);
}

TEST_F(SimManagerTest, ShutdownDestroysEverythingAndInitStartsAfresh) {
  SimObject* obj = makeObject("Survivor");
  SimObjectPtr<SimObject> ref(obj);
  Sim::postEvent(obj, new SimConsoleEvent(0, nullptr, false), 10);
  Sim::shutdown();
  EXPECT_TRUE(ref.isNull());
  EXPECT_EQ(Sim::getRootGroup(), nullptr);
  EXPECT_EQ(Sim::findObject("Survivor"), nullptr);
  SimObject* early = new SimObject;
  EXPECT_FALSE(early->registerObject());  // nothing registers without the sim
  delete early;
  Sim::init();
  EXPECT_EQ(Sim::getCurrentTime(), 0u);
  EXPECT_EQ(makeObject()->getId(), 1043u);
}

// The global name binding: the newest registered object of a name is found, in any letter case;
// removing or renaming it uncovers the older one. An object still registered when the sim shuts
// down (in no group) is deleted by it and does not stay bound into the next sim.
TEST_F(SimManagerTest, GlobalNamesFindTheNewestAndAFreshSimForgetsThem) {
  SimObject* older = makeObject("Twin");
  SimObject* newer = makeObject("twin");
  EXPECT_EQ(Sim::findObject("TWIN"), newer);
  newer->assignName("Renamed");
  EXPECT_EQ(Sim::findObject("Twin"), older);
  EXPECT_EQ(Sim::findObject("renamed"), newer);
  newer->assignName("Twin");
  EXPECT_EQ(Sim::findObject("Twin"), newer);
  newer->deleteObject();
  EXPECT_EQ(Sim::findObject("Twin"), older);
  older->deleteObject();
  EXPECT_EQ(Sim::findObject("Twin"), nullptr);

  SimObject* orphan = makeObject("Orphan");
  Sim::getRootGroup()->removeObject(orphan);
  SimObjectPtr<SimObject> ref(orphan);
  Sim::shutdown();
  EXPECT_TRUE(ref.isNull());
  Sim::init();
  EXPECT_EQ(Sim::findObject("Orphan"), nullptr);
  SimObject* again = makeObject("Orphan");
  EXPECT_EQ(Sim::findObject("Orphan"), again);
}

// Objects taken out of every group stay the sim's: shutdown deletes them after the root group,
// whether emptied out of their group (as the script method clear does), removed by hand, an
// orphaned group with its own member, or an orphaned set whose member the root group deletes
// first.
TEST_F(SimManagerTest, ShutdownDeletesObjectsOutsideEveryGroup) {
  SimGroup* emptied = new SimGroup;
  ASSERT_TRUE(emptied->registerObject());
  Sim::getRootGroup()->addObject(emptied);
  SimGroup* orphanGroup = new SimGroup;
  ASSERT_TRUE(orphanGroup->registerObject());
  SimSet* orphanSet = new SimSet;
  ASSERT_TRUE(orphanSet->registerObject());
  std::vector<SimObjectPtr<SimObject>> refs = {emptied, orphanGroup, orphanSet};
  for (U32 i = 0; i < 3; i++) {
    SimObject* obj = makeObject();
    emptied->addObject(obj);
    refs.emplace_back(obj);
  }
  SimObject* kept = makeObject();
  orphanGroup->addObject(kept);
  SimObject* listed = makeObject();
  orphanSet->addObject(listed);
  refs.emplace_back(kept);
  refs.emplace_back(listed);
  while (emptied->size() > 0)
    emptied->removeObject((*emptied)[0]);
  Sim::getRootGroup()->removeObject(makeObject());  // the highest id, deleted first
  refs.emplace_back(Sim::findObject(listed->getId() + 1));
  for (const SimObjectPtr<SimObject>& ref : refs)
    ASSERT_FALSE(ref.isNull());
  Sim::shutdown();
  for (U32 i = 0; i < refs.size(); i++)
    EXPECT_TRUE(refs[i].isNull()) << i;
  Sim::init();
}

}  // namespace
