// Scene graphs: the start-up order, zone numbers and holes, findZone through nested managers,
// re-zoning, the special objects and the water list, and objects that outlive their place.
#include "scene/sceneHooks.h"
#include "sceneTestEnv.h"

namespace {

// Writes an object's zone membership as one string: the stored count first, then the zone numbers
// in chain order. "2 2 4" means two memberships, in zones 2 and 4. The count and the chain are
// read separately, so a count that disagrees with the chain fails the comparison too.
std::string zonesOf(const SceneObject* o) {
  std::string s = std::to_string(o->getNumCurrZones());
  for (const SceneObjectRef* r = o->getZoneRefHead(); r; r = r->nextInObj)
    s += " " + std::to_string(r->zone);
  return s;
}

// The pool checks in the loop must run before the first placeBox, since that call allocates the
// server's first block of references.
TEST_F(SceneTest, StartUpGivesEachRootZoneZero) {
  for (SceneGraph* g : {gClientSceneGraph, gServerSceneGraph}) {
    ASSERT_NE(g, nullptr);
    // Zone 0 belongs to the root, so with nothing else registered the end, one past the highest
    // number given out, is 1.
    EXPECT_EQ(g->getZoneEnd(), 1u);
    EXPECT_EQ(g->getNumActiveZones(), 1u);
    EXPECT_EQ(g->getRefPoolBlockCount(), 0u) << "the pool starts with the first member";
  }
  placeBox(Box3F(-1, -1, -1, 1, 1, 1), Point3F(0, 0, 0));
  EXPECT_EQ(gServerSceneGraph->getRefPoolBlockCount(), 1u);
  EXPECT_EQ(gClientSceneGraph->getZoneOwner(0), gClientSceneRoot);
  EXPECT_EQ(gServerSceneGraph->getZoneOwner(0), gServerSceneRoot);
  EXPECT_TRUE(gClientSceneGraph->isClient());
  EXPECT_FALSE(gServerSceneGraph->isClient());
  // A number past the zone end has no owner; the lookup gives null.
  EXPECT_EQ(gServerSceneGraph->getZoneOwner(7), nullptr);
}

// Zone numbers follow the order of placement: the root has 0, the outer manager takes 1 to 3, the
// inner one 4 and 5. Placing the managers the other way round would change every number expected
// below.
TEST_F(SceneTest, FindZoneWalksIntoNestedManagers) {
  // Outer: three slabs of 30 units along x; inner: two slabs inside the outer's middle slab.
  TestZoneManager* outer = placeManager(Box3F(0, 0, 0, 90, 10, 10), 3);
  TestZoneManager* inner = placeManager(Box3F(32, 2, 2, 58, 8, 8), 2);
  EXPECT_EQ(outer->getZoneRangeStart(), 1u);
  EXPECT_EQ(inner->getZoneRangeStart(), 4u);
  EXPECT_EQ(zonesOf(inner), "1 2");  // it sits in the outer's middle slab
  // The outer slabs meet at x = 30 and 60. The inner box runs from 32 to 58, so its two slabs are
  // 13 units each and meet at 45: x = 35 falls in zone 4 and x = 50 in zone 5, while x = 31 is
  // still in front of the inner box and stays in zone 2.
  struct Case {
    Point3F p;
    SceneObject* owner;
    U32 zone;
    const char* what;
  } cases[] = {
      {{-5, 5, 5}, gServerSceneRoot, 0, "outdoors"},
      {{10, 5, 5}, outer, 1, "outer slab 0"},
      {{31, 5, 5}, outer, 2, "outer middle slab, beside the inner"},
      {{35, 5, 5}, inner, 4, "inner slab 0"},
      {{50, 5, 5}, inner, 5, "inner slab 1"},
      {{80, 5, 5}, outer, 3, "outer slab 2"},
  };
  for (const Case& c : cases) {
    // Start values that match no case, so findZone has to write both outputs, also for the root's
    // zone 0.
    SceneObject* owner = nullptr;
    U32 zone = 99;
    gServerSceneGraph->findZone(c.p, owner, zone);
    EXPECT_EQ(owner, c.owner) << c.what;
    EXPECT_EQ(zone, c.zone) << c.what;
  }
  // An object inside the inner manager stops at it; one across the inner wall reaches the outer.
  TestSceneBox* deep = placeBox(Box3F(-1, -1, -1, 1, 1, 1), Point3F(50, 5, 5));
  // The box spans x 49 to 51, wholly inside the inner slab from 45 to 58.
  EXPECT_EQ(zonesOf(deep), "1 5");
  TestSceneBox* wall = placeBox(Box3F(-1, -1, -1, 1, 1, 1), Point3F(32, 5, 5));
  // This one spans x 31 to 33 across the inner wall at 32, so it is a member of outer zone 2 and
  // inner zone 4 at once.
  EXPECT_EQ(zonesOf(wall), "2 2 4");
  // The inner manager goes: its members fall back to the outer's slab, its numbers stay unused.
  inner->deleteObject();
  EXPECT_EQ(zonesOf(deep), "1 2");
  EXPECT_EQ(gServerSceneGraph->getZoneOwner(4), nullptr);
  // The end stays at 6 because numbers 4 and 5 are left as holes, while the active count drops to
  // the root plus the three outer slabs.
  EXPECT_EQ(gServerSceneGraph->getZoneEnd(), 6u);
  EXPECT_EQ(gServerSceneGraph->getNumActiveZones(), 4u);
  SceneObject* owner = nullptr;
  U32 zone = 0;
  // The same point gave the inner manager's zone 5 before the deletion.
  gServerSceneGraph->findZone(Point3F(50, 5, 5), owner, zone);
  EXPECT_EQ(owner, outer);
  EXPECT_EQ(zone, 2u);
}

// The centres run from x = -10 to 29 over a manager covering 0 to 20, so there are boxes outdoors,
// boxes inside one slab and boxes across a border. The one centred on 0, for instance, belongs to
// the root's zone and to the first slab.
TEST_F(SceneTest, ZoneListsHoldExactlyTheMembers) {
  TestZoneManager* m = placeManager(Box3F(0, 0, 0, 20, 10, 10), 2);
  std::vector<TestSceneBox*> boxes;
  for (U32 i = 0; i < 40; i++)
    boxes.push_back(placeBox(Box3F(-1, -1, -1, 1, 1, 1), Point3F(F32(i) - 10, 5, 5)));
  // Every object's chain and every zone's list agree.
  for (U32 zone = 0; zone < gServerSceneGraph->getZoneEnd(); zone++) {
    const SceneObjectRef* head = gServerSceneGraph->getZoneHead(zone);
    ASSERT_NE(head, nullptr);
    // The head is a list anchor and not a member, so the walk starts at the reference after it.
    for (const SceneObjectRef* r = head->nextInBin; r; r = r->nextInBin) {
      EXPECT_EQ(r->zone, zone);
      // The next reference must point back to this one; the last has no successor and is compared
      // with itself.
      EXPECT_EQ(r->nextInBin ? r->nextInBin->prevInBin : r, r);
      bool inChain = false;
      // One reference node sits in both lists, so the comparison is by address and not by zone
      // number.
      for (const SceneObjectRef* c = r->object->getZoneRefHead(); c; c = c->nextInObj)
        inChain |= c == r;
      EXPECT_TRUE(inChain);
    }
  }
  for (TestSceneBox* b : boxes) {
    U32 n = 0;
    for (const SceneObjectRef* c = b->getZoneRefHead(); c; c = c->nextInObj)
      n++;
    EXPECT_EQ(n, b->getNumCurrZones());
  }
  m->deleteObject();
  // Boxes that were in several zones must end with a single reference to zone 0, without
  // duplicates.
  for (TestSceneBox* b : boxes)
    EXPECT_EQ(zonesOf(b), "1 0");
}

TEST_F(SceneTest, SpecialObjectsAndTheWaterList) {
  // The hook is a lambda without captures, so the object it compares with has to be a static
  // variable.
  static SceneObject* sky = nullptr;
  static const SkyHooks::Table hooks = {[](SceneObject* o) { return o == sky; }, nullptr};
  SkyHooks::install(&hooks);
  TestSceneBox* terrain = placeBox(Box3F(-1, -1, -1, 1, 1, 1), Point3F(0, 0, 0), 0x4);
  TestSceneBox* skyBox = new TestSceneBox;
  skyBox->mBoxType = 0x2;
  // Set before adopt, so that the hook already recognises the object when it enters the scene.
  // placeBox would return the pointer too late for that.
  sky = skyBox;
  adopt(skyBox);
  TestSceneBox* otherEnv = placeBox(Box3F(-1, -1, -1, 1, 1, 1), Point3F(0, 0, 0), 0x2);
  TestSceneBox* water1 = placeBox(Box3F(-1, -1, -1, 1, 1, 1), Point3F(0, 0, 0), 0x10);
  TestSceneBox* water2 = placeBox(Box3F(-1, -1, -1, 1, 1, 1), Point3F(0, 0, 0), 0x10);
  EXPECT_EQ(gServerSceneGraph->getCurrentTerrain(), terrain);
  EXPECT_EQ(gServerSceneGraph->getCurrentSky(), skyBox);
  otherEnv->deleteObject();
  EXPECT_EQ(gServerSceneGraph->getCurrentSky(), skyBox) << "another environment object leaves";
  SimpleQueryList water;
  gServerSceneGraph->getWaterObjectList(water);
  ASSERT_EQ(water.mList.size(), 2u);
  EXPECT_EQ(water.mList[0], water1);
  EXPECT_EQ(water.mList[1], water2);
  water1->deleteObject();
  // The list still holds two entries from the first call; a size of 1 shows that the call replaces
  // the contents and does not append.
  gServerSceneGraph->getWaterObjectList(water);
  ASSERT_EQ(water.mList.size(), 1u);
  EXPECT_EQ(water.mList[0], water2);
  skyBox->deleteObject();
  EXPECT_EQ(gServerSceneGraph->getCurrentSky(), nullptr);
  // Takes the table out again so that later tests do not run with this sky hook.
  SkyHooks::install(nullptr);

  SceneObject loose;
  gServerSceneGraph->removeObjectFromScene(&loose);  // in no graph: nothing happens
  EXPECT_EQ(loose.getSceneGraph(), nullptr);
}

TEST_F(SceneTest, ManagerDeletedWithoutRemovalUnregisters) {
  // Registered by hand with no onRemove that takes it out: its destructor must.
  TestZoneManager* m = placeManager(Box3F(0, 0, 0, 20, 10, 10), 2);
  TestSceneBox* in = placeBox(Box3F(-1, -1, -1, 1, 1, 1), Point3F(5, 5, 5));
  EXPECT_EQ(zonesOf(in), "1 1");
  SceneObject* bare = new SceneObject;
  bare->registerObject();
  // The root holds zone 0 and m holds 1 and 2, so these three zones begin at 3.
  gServerSceneGraph->registerZones(bare, 3);
  EXPECT_TRUE(gServerSceneGraph->alreadyManagingZones(bare));
  bare->deleteObject();
  EXPECT_FALSE(gServerSceneGraph->alreadyManagingZones(bare));
  EXPECT_EQ(gServerSceneGraph->getZoneOwner(3), nullptr);
  // Unregistering the bare object must leave the other manager's members as they were.
  EXPECT_EQ(zonesOf(in), "1 1");
  (void)m;
}

}  // namespace
