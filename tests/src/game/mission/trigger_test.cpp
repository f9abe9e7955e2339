// Triggers: the interiors' construction order, entering, the scan's period and order, leaving by
// deletion and from callbacks that delete, the inside test against the volume rather than its
// box, the polyhedron text, and the editor's ghost update through a real bit stream. Moving
// objects are MissionTestBox (a box of polygons that enters triggers as movers do); callbacks
// are script methods of the datablock's class that log what they see.
#include <string>
#include <vector>

#include "console/console.h"
#include "collision/boxConvex.h"
#include "core/bitStream.h"
#include "game/mission/trigger.h"
#include "missionTestBox.h"
#include "net/netConnection.h"
#include "scene/sceneContainer.h"
#include "../../net/netTestSupport.h"
#include "../gameTestEnv.h"
#include "platform/platform.h"

namespace {

std::vector<std::string> gLog;

class TriggerTest : public GameTest {
protected:
  void SetUp() override {
    GameTest::SetUp();
    gLog.clear();
    NetConnection::setLastError("%s", "");
    Con::evaluate(
        "function LogTrigger::onEnterTrigger(%d, %t, %o) { missionLog(\"enter \" @ %o.getName()); }"
        "function LogTrigger::onLeaveTrigger(%d, %t, %o) { missionLog(\"leave \" @ %o.getName());"
        "  if (isObject($deleteOnLeave[%o.getName()])) $deleteOnLeave[%o.getName()].delete(); }"
        "function LogTrigger::onTickTrigger(%d, %t) { missionLog(\"tick\"); }");
  }
  void TearDown() override {
    Con::evaluate("deleteVariables(\"$deleteOnLeave*\");");
    GameTest::TearDown();
  }

  static TriggerData* triggerData(const char* name, S32 period) {
    Con::evaluatef("datablock TriggerData(%s) { className = \"LogTrigger\"; tickPeriodMS = %d; };",
                   name, period);
    TriggerData* db = nullptr;
    Sim::findObject(name, db);
    return db;
  }

  // A trigger made in the order the interiors use: constructor, datablock through the field
  // table, dynamic fields, volume, scale, transform, registration, group, name.
  static Trigger* trigger(const char* name, const char* dataName, const char* volume,
                          const Point3F& position = Point3F(0, 0, 0),
                          const Point3F& scale = Point3F(1, 1, 1)) {
    Trigger* t = new Trigger;
    t->setDataField(StringTable->insert("dataBlock"), nullptr, dataName);
    t->setDataField(StringTable->insert("note"), nullptr, "from the interior");
    Polyhedron poly;
    EXPECT_TRUE(MissionVolume::parse(volume, &poly)) << volume;
    t->setTriggerPolyhedron(poly);
    t->setScale(scale);
    MatrixF m(true);
    m.setPosition(position);
    t->setTransform(m);
    if (!t->registerObject()) {
      delete t;
      return nullptr;
    }
    Sim::getRootGroup()->addObject(t);
    t->assignName(name);
    return t;
  }

  MissionTestBox* box(const char* name, const Point3F& position,
                      const Box3F& extent = Box3F(-0.1f, -0.1f, -0.1f, 0.1f, 0.1f, 0.1f)) {
    MissionTestBox* b = new MissionTestBox(extent);
    b->setDataBlock(data);
    b->moveTo(position);
    adopt(b);
    b->assignName(name);
    return b;
  }

  // The ticks (1-based) within `count` after which the log had gained a "tick".
  static std::vector<U32> tickCallbacks(U32 count) {
    std::vector<U32> at;
    for (U32 i = 1; i <= count; i++) {
      const size_t before = gLog.size();
      gameStep(8);
      for (size_t k = before; k < gLog.size(); k++)
        if (gLog[k] == "tick")
          at.push_back(i);
    }
    return at;
  }

  static std::string joined() {
    std::string s;
    for (const std::string& e : gLog)
      s += (s.empty() ? "" : "; ") + e;
    return s;
  }
};

// The unit cube from (0, -1, 0) to (1, 0, 1) with outward planes.
const char* const kCube = "0 0 0 1 0 0 0 -1 0 0 0 1";

ConsoleFunction(missionLog, void, 2, 2, "(text)") { gLog.push_back(argv[1]); }

TEST_F(TriggerTest, InteriorConstructionOrderGivesAnAddedTriggerInItsPlace) {
  triggerData("Door", 100);
  Trigger* t = trigger("DoorTrigger", "Door", kCube, Point3F(10, 0, 0), Point3F(2, 2, 2));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Sim::findObject("DoorTrigger"), t);
  EXPECT_EQ(t->getGroup(), Sim::getRootGroup());
  EXPECT_STREQ(t->getDataField(StringTable->insert("note"), nullptr), "from the interior");
  EXPECT_EQ(t->getTriggerData(), Sim::findObject("Door"));
  const Box3F& w = t->getWorldBox();
  EXPECT_EQ(w.min, Point3F(10, -2, 0));
  EXPECT_EQ(w.max, Point3F(12, 0, 2));
  // The volume reaches the world: a box at the scaled cube's middle is inside.
  MissionTestBox* inside = box("Inside", Point3F(11, -1, 1));
  EXPECT_TRUE(t->testObject(inside));
  // No ghosting outside the editor; the editor makes it ghostable and scope-always.
  EXPECT_FALSE(t->isGhostable());
  t->onEditorEnable();
  EXPECT_TRUE(t->isGhostAlways());
  t->onEditorDisable();
  EXPECT_FALSE(t->isGhostable());
}

TEST_F(TriggerTest, EntersOnceAndScansEveryPeriod) {
  struct Case {
    S32 period;
    std::vector<U32> ticks;
  } cases[] = {{100, {14, 28}}, {0, {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30}},
               {-1, {}}};
  for (const Case& c : cases) {
    gLog.clear();
    const std::string name = "Period" + std::to_string(c.period + 1);
    triggerData(name.c_str(), c.period);
    Trigger* t = trigger((name + "T").c_str(), name.c_str(), kCube);
    MissionTestBox* b = box((name + "B").c_str(), Point3F(0.5f, -0.5f, 0.5f));
    b->touchTriggers();
    b->touchTriggers();
    ASSERT_EQ(gLog, std::vector<std::string>{"enter " + name + "B"}) << c.period;
    EXPECT_EQ(t->getNumTriggeringObjects(), 1u);
    EXPECT_EQ(tickCallbacks(30), c.ticks) << "period " << c.period;
    // A box that leaves is reported only by a scan: never with a period of -1.
    gLog.clear();
    b->moveTo(Point3F(50, 50, 50));
    tickCallbacks(30);
    EXPECT_EQ(t->getNumTriggeringObjects(), c.period < 0 ? 1u : 0u) << c.period;
    t->deleteObject();
    b->deleteObject();
  }
}

TEST_F(TriggerTest, LeaversAtTheNextScanFromTheEndThenTheTick) {
  triggerData("Scan", 100);
  Trigger* t = trigger("ScanT", "Scan", kCube);
  MissionTestBox* a = box("BoxA", Point3F(0.5f, -0.5f, 0.5f));
  MissionTestBox* b = box("BoxB", Point3F(0.5f, -0.5f, 0.5f));
  MissionTestBox* c = box("BoxC", Point3F(0.5f, -0.5f, 0.5f));
  a->touchTriggers();
  b->touchTriggers();
  c->touchTriggers();
  EXPECT_EQ(tickCallbacks(14), std::vector<U32>{14});
  gLog.clear();
  // A and C leave on the tick after a scan: nothing until the next one, then C before A (from
  // the end of the list), then the tick for B, who stays.
  a->moveTo(Point3F(5, 5, 5));
  c->moveTo(Point3F(5, 5, 5));
  EXPECT_EQ(tickCallbacks(13), std::vector<U32>{});
  EXPECT_TRUE(gLog.empty()) << joined();
  EXPECT_EQ(tickCallbacks(1), std::vector<U32>{1});
  EXPECT_EQ(joined(), "leave BoxC; leave BoxA; tick");
  ASSERT_EQ(t->getNumTriggeringObjects(), 1u);
  EXPECT_EQ(t->getObject(0), b);
}

TEST_F(TriggerTest, DeletingAListedObjectLeavesAtOnceWithTheClockKept) {
  triggerData("Del", 100);
  Trigger* t = trigger("DelT", "Del", kCube);
  MissionTestBox* a = box("BoxA", Point3F(0.5f, -0.5f, 0.5f));
  a->touchTriggers();
  tickCallbacks(5);
  const U32 clock = t->getScanClock();
  EXPECT_EQ(clock, 40u);
  gLog.clear();
  a->deleteObject();
  EXPECT_EQ(joined(), "leave BoxA");
  EXPECT_EQ(t->getNumTriggeringObjects(), 0u);
  tickCallbacks(5);
  EXPECT_EQ(t->getScanClock(), clock) << "the clock stands while the trigger is empty";
}

TEST_F(TriggerTest, LeaveCallbacksThatDeleteListedObjectsOrTheTrigger) {
  triggerData("Chain", 0);
  Trigger* t = trigger("ChainT", "Chain", kCube);
  MissionTestBox* a = box("BoxA", Point3F(0.5f, -0.5f, 0.5f));
  MissionTestBox* b = box("BoxB", Point3F(0.5f, -0.5f, 0.5f));
  MissionTestBox* c = box("BoxC", Point3F(0.5f, -0.5f, 0.5f));
  MissionTestBox* d = box("BoxD", Point3F(0.5f, -0.5f, 0.5f));
  for (MissionTestBox* m : {a, b, c, d})
    m->touchTriggers();
  // D's leave deletes C, the next to visit (listed and inside): the scan goes on with B, who
  // left too, and never reads C's entry again.
  Con::evaluate("$deleteOnLeave[\"BoxD\"] = \"BoxC\";");
  b->moveTo(Point3F(5, 5, 5));
  d->moveTo(Point3F(5, 5, 5));
  gLog.clear();
  tickCallbacks(2);
  EXPECT_EQ(joined(), "leave BoxD; leave BoxC; leave BoxB; tick");
  ASSERT_EQ(t->getNumTriggeringObjects(), 1u);
  EXPECT_EQ(t->getObject(0), a);

  // A's leave deletes the trigger itself: the scan stops there.
  const U32 id = t->getId();
  Con::evaluate("$deleteOnLeave[\"BoxA\"] = \"ChainT\";");
  a->moveTo(Point3F(5, 5, 5));
  gLog.clear();
  tickCallbacks(2);
  EXPECT_EQ(joined(), "leave BoxA");
  EXPECT_EQ(Sim::findObject(id), nullptr);
}

TEST_F(TriggerTest, InsideMeansPolygonsInTheVolumeNotInItsBox) {
  triggerData("Vol", 100);
  // A volume sheared along x: at the bottom it spans x 0..1, at the top x 1..2; its box is
  // x 0..2, y -1..0, z 0..1.
  Trigger* sheared = trigger("Sheared", "Vol", "0 0 0 1 0 0 0 -1 0 1 0 1");
  // A right-handed triple: inward planes, so nothing is ever inside.
  Trigger* inward = trigger("Inward", "Vol", "0 0 0 1 0 0 0 1 0 0 0 1", Point3F(20, 0, 0));
  struct Case {
    Trigger* t;
    Point3F at;
    bool inside;
  } cases[] = {
      {sheared, Point3F(0.5f, -0.5f, 0.15f), true},    // bottom left, in the volume
      {sheared, Point3F(1.75f, -0.5f, 0.15f), false},  // bottom right: in the box only
      {sheared, Point3F(1.5f, -0.5f, 0.85f), true},    // top right
      {inward, Point3F(20.5f, 0.5f, 0.5f), false},     // the middle of the right-handed cube
  };
  for (const Case& c : cases) {
    MissionTestBox* b = box("", c.at);
    EXPECT_EQ(c.t->testObject(b), c.inside) << c.t->getName() << " " << c.at.x;
    b->touchTriggers();
    EXPECT_EQ(c.t->getNumTriggeringObjects(), c.inside ? 1u : 0u) << c.at.x;
    b->deleteObject();
  }
  // The ray cast tests the box: a ray through the box's corner outside the volume hits.
  RayInfo info;
  ASSERT_TRUE(gServerContainer.castRay(Point3F(1.75f, -5, 0.15f), Point3F(1.75f, 5, 0.15f),
                                      TriggerObjectType, &info));
  EXPECT_EQ(info.object, sheared);
  EXPECT_FLOAT_EQ(info.t, 0.4f);
  EXPECT_NEAR(info.normal.y, -1.0f, 1e-6f);

  // Movers find the trigger by its object box: one box convex per working list, none for a
  // query box beside it.
  Convex asker, far;
  for (U32 i = 0; i < 2; i++) {
    sheared->buildConvex(Box3F(1.5f, -0.5f, 0, 3, 0.5f, 0.5f), &asker);
    sheared->buildConvex(Box3F(5, 5, 5, 6, 6, 6), &far);
  }
  std::vector<const BoxConvex*> found;
  CollisionWorkingList& wl = asker.getWorkingList();
  for (CollisionWorkingList* itr = wl.wLink.mNext; itr != &wl; itr = itr->wLink.mNext)
    found.push_back(dynamic_cast<const BoxConvex*>(itr->mConvex));
  ASSERT_EQ(found.size(), 1u);
  ASSERT_NE(found[0], nullptr);
  EXPECT_EQ(found[0]->getObject(), sheared);
  EXPECT_EQ(found[0]->mCenter, Point3F(1, -0.5f, 0.5f));
  EXPECT_EQ(found[0]->mSize, Point3F(1, 0.5f, 0.5f));
  EXPECT_EQ(far.getWorkingList().wLink.mNext, &far.getWorkingList());
}

TEST_F(TriggerTest, PolyhedronTextPlanesAndTheWriter) {
  Polyhedron poly;
  ASSERT_TRUE(MissionVolume::parse(kCube, &poly));
  ASSERT_EQ(poly.pointList.size(), 8u);
  ASSERT_EQ(poly.planeList.size(), 6u);
  ASSERT_EQ(poly.edgeList.size(), 12u);
  // Left-handed: every corner on or inside every plane, the centre strictly inside.
  const Point3F centre(0.5f, -0.5f, 0.5f);
  for (const PlaneF& p : poly.planeList) {
    EXPECT_LT(p.distToPlane(centre), 0) << p.x << " " << p.y << " " << p.z;
    for (const Point3F& q : poly.pointList)
      EXPECT_LE(p.distToPlane(q), 1e-6f);
  }
  Polyhedron right;
  ASSERT_TRUE(MissionVolume::parse("0 0 0 1 0 0 0 1 0 0 0 1", &right));
  for (const PlaneF& p : right.planeList)
    EXPECT_GT(p.distToPlane(Point3F(0.5f, 0.5f, 0.5f)), 0) << "right-handed faces inwards";

  char text[MissionVolume::MaxTextLength + 1];
  MissionVolume::format(poly, text, sizeof(text));
  EXPECT_STREQ(text, "0.0000000 0.0000000 0.0000000 1.0000000 0.0000000 0.0000000 "
                     "0.0000000 -1.0000000 0.0000000 0.0000000 0.0000000 1.0000000");
  // Nothing meets point 0 in an empty volume, one edge in a cut one: zeros for what is missing,
  // and an edge to a point that is not there counts as none.
  const char* zeros = "0.0000000 0.0000000 0.0000000 0.0000000 0.0000000 0.0000000 "
                      "0.0000000 0.0000000 0.0000000 0.0000000 0.0000000 0.0000000";
  MissionVolume::format(Polyhedron(), text, sizeof(text));
  EXPECT_STREQ(text, zeros);
  Polyhedron cut = poly;
  cut.edgeList.setSize(1);
  cut.edgeList[0].vertex[1] = 99;
  MissionVolume::format(cut, text, sizeof(text));
  EXPECT_STREQ(text, zeros);
  cut.edgeList[0].vertex[1] = 1;
  MissionVolume::format(cut, text, sizeof(text));
  EXPECT_STREQ(text, "0.0000000 0.0000000 0.0000000 1.0000000 0.0000000 0.0000000 "
                     "0.0000000 0.0000000 0.0000000 0.0000000 0.0000000 0.0000000");

  // Through the field: eleven numbers or two values leave the volume as it was.
  triggerData("Text", 100);
  Trigger* t = trigger("TextT", "Text", kCube);
  const StringTableEntry field = StringTable->insert("polyhedron");
  const std::string before = t->getDataField(field, nullptr);
  t->setDataField(field, nullptr, "0 0 0 1 0 0 0 -1 0 0 0");
  EXPECT_EQ(before, t->getDataField(field, nullptr));
  Con::evaluate("TextT.polyhedron = \"1 1 1 2 0 0 0 -2 0 0 0 2\";");
  EXPECT_EQ(t->getTriggerPolyhedron().pointList[7], Point3F(3, -1, 3));
}

TEST_F(TriggerTest, DefaultHandlersNotifyTheGroupAndScriptReadsTheList) {
  Con::evaluate(
      "datablock TriggerData(Plain) { tickPeriodMS = 100; };"
      "new SimGroup(Room);"
      "new ScriptObject(Listener) { class = \"RoomListener\"; };"
      "Room.add(Listener);"
      "function RoomListener::onTrigger(%this, %t, %on) { missionLog(\"onTrigger \" @ %on); }"
      "function RoomListener::onTriggerTick(%this, %t) { missionLog(\"onTriggerTick\"); }");
  Trigger* t = trigger("RoomT", "Plain", kCube);
  ASSERT_NE(t, nullptr);
  SimGroup* room = dynamic_cast<SimGroup*>(Sim::findObject("Room"));
  ASSERT_NE(room, nullptr);
  room->addObject(t);
  MissionTestBox* a = box("BoxA", Point3F(0.5f, -0.5f, 0.5f));
  MissionTestBox* b = box("BoxB", Point3F(0.5f, -0.5f, 0.5f));
  a->touchTriggers();
  b->touchTriggers();
  EXPECT_EQ(joined(), "onTrigger 1; onTrigger 1");
  EXPECT_STREQ(Con::evaluate("return RoomT.getNumObjects();"), "2");
  EXPECT_EQ(dAtoi(Con::evaluate("return RoomT.getObject(1);")), S32(b->getId()));
  EXPECT_STREQ(Con::evaluate("return RoomT.getObject(2);"), "-1");
  gLog.clear();
  tickCallbacks(14);
  EXPECT_EQ(joined(), "onTriggerTick");
  // "0" only once the trigger is empty.
  gLog.clear();
  a->deleteObject();
  EXPECT_TRUE(gLog.empty()) << joined();
  b->deleteObject();
  EXPECT_EQ(joined(), "onTrigger 0");
}

TEST_F(TriggerTest, EditorGhostRoundTripsBitForBitAndBadVolumesAreRefused) {
  triggerData("Ghost", 100);
  Trigger* server = trigger("GhostT", "Ghost", "1 2 3 4 0 0 0 -5 0 0 0 6", Point3F(7, 8, 9),
                            Point3F(1, 2, 3));
  server->onEditorEnable();
  U8 first[2048] = {}, second[2048] = {};
  // The datablock's packet: the period as four bytes after the base's empty part.
  {
    BitStream packet(first, sizeof(first));
    server->getTriggerData()->tickPeriodMS = -7;
    server->getTriggerData()->packData(&packet);
    EXPECT_EQ(packet.getBitPosition(), 32);
    TriggerData copy;
    BitStream read(first, sizeof(first));
    copy.unpackData(&read);
    EXPECT_EQ(copy.tickPeriodMS, -7);
    server->getTriggerData()->tickPeriodMS = 100;
    memset(first, 0, sizeof(first));
  }
  BitStream out(first, sizeof(first));
  server->packUpdate(nullptr, 0xFFFFFFFFu, &out);
  const S32 bits = out.getBitPosition();

  struct ClientTrigger : Trigger {
    ClientTrigger() { mNetworkFlags = GhostFlag; }
  };
  ClientTrigger* client = new ClientTrigger;
  BitStream in(first, sizeof(first));
  client->unpackUpdate(nullptr, &in);
  EXPECT_STREQ(NetConnection::getLastError(), "");
  EXPECT_EQ(in.getBitPosition(), bits);
  EXPECT_EQ(client->getDataBlock(), server->getDataBlock());
  EXPECT_EQ(client->getWorldBox().min, server->getWorldBox().min);
  BitStream again(second, sizeof(second));
  client->packUpdate(nullptr, 0xFFFFFFFFu, &again);
  ASSERT_EQ(again.getBitPosition(), bits);
  EXPECT_EQ(memcmp(first, second, size_t(bits + 7) / 8), 0) << "the ghost writes what it read";

  // Damaged copies of the update: each refused with the connection's error, the volume kept.
  const S32 volumeBit = bits - S32(32 * (3 + 8 * 3 + 6 * 4 + 12 * 4));
  struct Damage {
    const char* what;
    S32 bit;  // where a 32-bit word is replaced
    U32 value;
  } damages[] = {
      {"a point count past the packet", volumeBit, 40},
      {"a point count over 1024", volumeBit, 2000},
      {"an edge count past the packet", bits - 32 * (1 + 12 * 4), 13},
      {"an edge to point 8", bits - 32 * 2, 8},
      {"an edge on plane 6", bits - 32 * 47, 6},
  };
  for (const Damage& d : damages) {
    U8 copy[2048];
    memcpy(copy, first, sizeof(copy));
    BitStream patch(copy, sizeof(copy));
    patch.setBitPosition(d.bit);
    patch.write(d.value);
    NetConnection::setLastError("%s", "");
    BitStream bad(copy, (bits + 7) / 8);
    client->unpackUpdate(nullptr, &bad);
    EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet (polyhedron).") << d.what;
    EXPECT_EQ(client->getTriggerPolyhedron().pointList.size(), 8u) << d.what;
    EXPECT_EQ(client->getTriggerPolyhedron().edgeList.size(), 12u) << d.what;
  }
  NetConnection::setLastError("%s", "");
  delete client;
}

}  // namespace
