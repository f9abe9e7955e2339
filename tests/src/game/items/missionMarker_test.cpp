// Mission markers: what each change marks for the next update and what that update carries into
// a client copy, the team type's text, the scene presence with and without the editing flag,
// and the spawn sphere's defaults. The marker shape is the demo crate.
#include <string>

#include "console/console.h"
#include "core/bitStream.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "game/mission/missionMarker.h"
#include "scene/sceneContainer.h"
#include "scene/simPath.h"
#include "shapes/tsShape.h"
#include "../../net/netTestSupport.h"
#include "../gameTestEnv.h"
#include "../shapeDiscFolder.h"

namespace {

// A T that carries the ghost flag from construction on, so it acts as the client's end of an
// update without a connection. The tests never register one, which is why they free it with delete
// and not with deleteObject().
template <class T>
class Client : public T {
public:
  // The this-> is required: the member sits in a base that depends on T, where a bare name would
  // not be looked up. The assignment replaces the whole flag word.
  Client() { this->mNetworkFlags = NetObject::GhostFlag; }
};

class MarkerTest : public GameTest {
protected:
  static void SetUpTestSuite() {
    // The allocator outlives a suite, so it is started only if nothing in this process has used it
    // yet.
    if (FrameAllocator::getHighWaterMark() == 0)
      FrameAllocator::startUp(3 * 1024 * 1024);
    sDisc = new ShapeDiscFolder({"crate.dts", "crate_wood.png"});
    hostDvdRescan();
  }
  static void TearDownTestSuite() {
    delete sDisc;
    sDisc = nullptr;
  }
  void SetUp() override {
    GameTest::SetUp();
    ResManager::create();
    registerShapeResourceConstructor();
    ResourceManager->searchPath("base");
    // The datablock names a shape under base, so the resource manager, the shape reader and the
    // search path have to be in place first.
    Con::evaluate("datablock MissionMarkerData(MarkData) { shapeFile = \"base/world/crate.dts\"; };");
    Sim::findObject("MarkData", markData);
    ASSERT_NE(markData, nullptr);
  }
  void TearDown() override {
    // A test that stops at a failed ASSERT never reaches its own reset, and the flag is global:
    // left set, it would put the next test's markers into the scene.
    gEditingMission = false;
    GameTest::TearDown();
    ResManager::destroy();
  }
  // cls and T must name the same class. obj starts as null, so a creation that fails reaches the
  // caller as null, which the tests assert against.
  template <class T>
  T* make(const char* cls, const char* name, const char* fields = "") {
    Con::evaluatef("new %s(%s) { dataBlock = MarkData; %s };", cls, name, fields);
    T* obj = nullptr;
    Sim::findObject(name, obj);
    return obj;
  }
  // One update with the object's dirty bits, read by `to`; the bits are cleared.
  void send(NetObject* from, NetObject* to) {
    U8 buf[1024] = {};
    BitStream out(buf, sizeof(buf));
    from->packUpdate(nullptr, from->getDirtyBits(), &out);
    // Cleared only after packing, so the next send carries just what changed since this one.
    from->clearMaskBits(0xFFFFFFFFu);
    BitStream in(buf, sizeof(buf));
    to->unpackUpdate(nullptr, &in);
  }
  MissionMarkerData* markData = nullptr;
  static ShapeDiscFolder* sDisc;
};

ShapeDiscFolder* MarkerTest::sDisc = nullptr;

// The four blocks the marker classes add. Masking with them keeps bits set by the base classes out
// of the exact comparisons below.
constexpr U32 kMarkerBits = U32(WayPoint::MarkerTransformMask) | WayPoint::WayPointNameMask |
                            WayPoint::WayPointTeamMask | WayPoint::WayPointHiddenMask;

TEST_F(MarkerTest, WayPointChangesMarkOnlyTheirBlocks) {
  WayPoint* wp = make<WayPoint>("WayPoint", "Way", "name = \"North\"; team = 1;");
  ASSERT_NE(wp, nullptr);
  EXPECT_EQ(wp->getDirtyBits() & kMarkerBits, WayPoint::WayPointNameMask | WayPoint::WayPointTeamMask)
      << "onAdd on the server";
  EXPECT_EQ(wp->getType() & (StaticShapeObjectType | StaticObjectType),
            StaticShapeObjectType | StaticObjectType);
  EXPECT_EQ(wp->getType() & Marker::MarkerObjectType, 0u);
  // Nothing registers the copy or sends it a datablock, so it gets the server's by hand before its
  // first update.
  Client<WayPoint>* copy = new Client<WayPoint>;
  copy->setDataBlock(markData);
  send(wp, copy);
  EXPECT_STREQ(copy->getWayPointName(), "North");
  EXPECT_EQ(copy->getTeamId(), 1);

  struct Case {
    const char* script;
    U32 bits;
  } cases[] = {
      {"Way.team = \"3\";", WayPoint::WayPointTeamMask},
      {nullptr,  // the editor's apply
       U32(WayPoint::MarkerTransformMask) | WayPoint::WayPointNameMask | WayPoint::WayPointTeamMask},
      {"Way.setHidden(true);", WayPoint::WayPointHiddenMask},
      {"Way.setTransform(\"4 5 6 1 0 0 0\");", WayPoint::MarkerTransformMask},
  };
  // Each row starts from clear bits and ends with a send, so the copy gathers the changes of all
  // rows: team 3, hidden and position (4, 5, 6) are checked together after the loop.
  for (const Case& c : cases) {
    wp->clearMaskBits(0xFFFFFFFFu);
    if (c.script)
      Con::evaluate(c.script);
    else
      wp->inspectPostApply();
    EXPECT_EQ(wp->getDirtyBits() & kMarkerBits, c.bits) << (c.script ? c.script : "apply");
    send(wp, copy);
  }
  EXPECT_EQ(wp->getTeamId(), 3);
  EXPECT_EQ(copy->getTeamId(), 3);
  EXPECT_TRUE(copy->isHidden());
  EXPECT_EQ(copy->getPosition(), Point3F(4, 5, 6));
  EXPECT_STREQ(wp->getDataField(StringTable->insert("team"), nullptr), "3");

  // On a client copy the team text changes the value and marks nothing.
  copy->clearMaskBits(0xFFFFFFFFu);
  copy->setDataField(StringTable->insert("team"), nullptr, "7");
  EXPECT_EQ(copy->getTeamId(), 7);
  EXPECT_EQ(copy->getDirtyBits() & kMarkerBits, 0u);
  delete copy;
}

TEST_F(MarkerTest, AMissingNameBecomesTheEmptyString) {
  // "Nameless" is the object's name in the console; the way point's own name field is left unset.
  WayPoint* wp = make<WayPoint>("WayPoint", "Nameless");
  ASSERT_NE(wp, nullptr);
  ASSERT_NE(wp->getWayPointName(), nullptr);
  EXPECT_STREQ(wp->getWayPointName(), "");
}

TEST_F(MarkerTest, SpawnSphereDefaultsAndItsBlock) {
  SpawnSphere* s = make<SpawnSphere>("SpawnSphere", "Spawn");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->mRadius, 100.0f);
  EXPECT_EQ(s->mSphereWeight, 100.0f);
  EXPECT_EQ(s->mIndoorWeight, 100.0f);
  EXPECT_EQ(s->mOutdoorWeight, 100.0f);
  EXPECT_NE(s->getDirtyBits() & SpawnSphere::SpawnSphereMask, 0u);
  Con::evaluate("Spawn.radius = 12; Spawn.outdoorWeight = 3;");
  s->inspectPostApply();
  Client<SpawnSphere>* copy = new Client<SpawnSphere>;
  copy->setDataBlock(markData);
  // Zero differs from both the default of 100 and the values 12 and 3 set above, so a block that
  // was not read would show.
  copy->mRadius = copy->mOutdoorWeight = 0;
  send(s, copy);
  EXPECT_EQ(copy->mRadius, 12.0f);
  EXPECT_EQ(copy->mOutdoorWeight, 3.0f);
  EXPECT_EQ(copy->mSphereWeight, 100.0f);
  EXPECT_EQ(SpawnSphere::sphere().getMesh(0)->numPoly, 8u);
  delete copy;
}

TEST_F(MarkerTest, MarkersEnterTheSceneOnlyWhileTheMissionIsEdited) {
  MissionMarker* off = make<MissionMarker>("MissionMarker", "Off", "position = \"0 0 0\";");
  ASSERT_NE(off, nullptr);
  EXPECT_FALSE(off->isAddedToScene());
  EXPECT_EQ(off->getContainer(), nullptr);
  RayInfo ray;
  EXPECT_FALSE(gServerContainer.castRay(Point3F(0, 0, 5), Point3F(0, 0, -5),
                                        StaticShapeObjectType, &ray));

  // Set before the marker is made, because its creation decides whether it enters the scene. At x
  // = 10 its crate spans 9 to 11, clear of the rays cast at x = 0.
  gEditingMission = true;
  MissionMarker* on = make<MissionMarker>("MissionMarker", "On", "position = \"10 0 0\";");
  EXPECT_TRUE(on->isAddedToScene());
  EXPECT_TRUE(gServerContainer.castRay(Point3F(10, 0, 5), Point3F(10, 0, -5),
                                       StaticShapeObjectType, &ray));
  gEditingMission = false;

  // The editor's switch adds and removes a marker whatever the flag.
  off->onEditorEnable();
  EXPECT_TRUE(off->isAddedToScene());
  // Enabling a marker that is already in the scene must not count twice: the single disable after
  // it has to take it out.
  off->onEditorEnable();
  off->onEditorDisable();
  EXPECT_FALSE(off->isAddedToScene());
  EXPECT_EQ(off->getContainer(), nullptr);

  // One the editor put into the scene leaves it when it is deleted, flag or no flag.
  off->onEditorEnable();
  // The ray runs through the spot where the crate stood; a hit would mean that the container still
  // refers to the deleted marker.
  off->deleteObject();
  EXPECT_FALSE(gServerContainer.castRay(Point3F(0, 0, 5), Point3F(0, 0, -5),
                                        StaticShapeObjectType, &ray));

  // Without a datablock the marker must fail to register, so its name finds nothing.
  Con::evaluate("new MissionMarker(NoData) {};");
  EXPECT_EQ(Sim::findObject("NoData"), nullptr);
}

}  // namespace
