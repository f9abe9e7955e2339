// Shape objects: the datablock's preload and packet, the object's damage, energy, flash, fade and
// container modifiers, mounting and the camera, script threads and sound slots. The shapes are
// the demo disc's crate (disc/world/crate.dts) and fixtures written by tools/shapeWriter.py at
// test time, on a temporary disc read through the resource manager.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/bitStream.h"
#include "core/frameAllocator.h"
#include "fx/explosion.h"
#include "fx/particleEmitter.h"
#include "game/objects/shapeBase.h"
#include "game/objects/staticShape.h"
#include "gameTestEnv.h"
#include "shapeDiscFolder.h"
#include "../net/netTestSupport.h"
#include "collision/concretePolyList.h"
#include "gui/guiTSControl.h"
#include "scene/sceneContainer.h"
#include "scene/sceneGraph.h"
#include "scene/sceneState.h"
#include "sdk/dvd/dvd.h"
#include "sdk/host/host.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"
#include "sound/audio.h"
#include "sound/audioDataBlock.h"

namespace {

std::string gLog;  // script callbacks and test doubles append here

// Set by ShapeDiscEnv::SetUp and deleted in its TearDown, so the temporary disc folder outlives
// each single test and the shapes can be loaded at any point in between.
ShapeDiscFolder* gDisc = nullptr;

// A googletest global environment runs once around the whole test program, not once per test, so
// the disc folder and its fixture shapes are written a single time and then shared. The tests read
// them through paths under "base/world".
class ShapeDiscEnv : public ::testing::Environment {
public:
  void SetUp() override {
    // A high-water mark of zero means nobody has used the frame allocator yet. The check keeps a
    // program whose other setup code already started it from starting it a second time.
    if (FrameAllocator::getHighWaterMark() == 0)  // the shape reader's scratch space
      FrameAllocator::startUp(3 * 1024 * 1024);
    // The crate and the fixtures, searched under "base".
    gDisc = new ShapeDiscFolder({"crate.dts", "lamp.dts"});
    // Details 3 and 4 are collision details, "LOS-12" belongs to detail 3, "LOS-20" is another
    // line-of-sight detail; nodes "mount31" and "AIRepairNode".
    const char* details = R"("details": [{"name": "d64", "size": 64}, {"name": "d32", "size": 32},
        {"name": "d8", "objectDetail": 1, "size": 8},
        {"name": "Collision-1", "objectDetail": 1, "size": -1},
        {"name": "Collision-2", "objectDetail": 1, "size": -1},
        {"name": "LOS-12", "objectDetail": 1, "size": -1},
        {"name": "LOS-20", "objectDetail": 1, "size": -1}],
      "objects": [{"name": "Col", "node": "root", "meshes": ["box", "box"]}],
      "meshes": {"box": {"generator": "box", "size": [1, 1, 1], "material": 0}},
      "materials": [{"name": "", "flags": 3}])";
    // The detail list is shared with "norepair" below. Its indices are d64 0, d32 1, d8 2,
    // Collision-1 3, Collision-2 4, LOS-12 5 and LOS-20 6, and the preload test compares against
    // these numbers, so inserting or reordering an entry changes its expected lists.
    ASSERT_TRUE(gDisc->writeShape("details", std::string("{\"nodes\": [{\"name\": \"root\", \"parent\": null},"
                                  "{\"name\": \"mount31\", \"parent\": \"root\"},"
                                  "{\"name\": \"AIRepairNode\", \"parent\": \"root\"}],") +
                                      details + "}"));
    // The same shape without "AIRepairNode" but still with "mount31", so a test can tell which of
    // the two names fills mount slot 31.
    ASSERT_TRUE(gDisc->writeShape("norepair", std::string("{\"nodes\": [{\"name\": \"root\", \"parent\": null},"
                                  "{\"name\": \"mount31\", \"parent\": \"root\"}],") +
                                      details + "}"));
    // Two line-of-sight details: "LOS-10" a box over y 2..4 (listed first), "LOS-11" one over
    // y -1..1; both 2 x 2 x 2 standing on z = 0.
    ASSERT_TRUE(gDisc->writeShape("twoLos", R"({"nodes": [{"name": "root", "parent": null}],
      "objects": [{"name": "body", "node": "root", "meshes": ["near", null, null]},
                  {"name": "farCol", "node": "root", "meshes": [null, "far", null]},
                  {"name": "nearCol", "node": "root", "meshes": [null, null, "near"]}],
      "details": [{"name": "d64", "size": 64},
                  {"name": "LOS-10", "objectDetail": 1, "size": -1},
                  {"name": "LOS-11", "objectDetail": 2, "size": -1}],
      "meshes": {"far": {"generator": "box", "size": [2, 2, 2], "center": [0, 3, 1], "material": 0},
                 "near": {"generator": "box", "size": [2, 2, 2], "center": [0, 0, 1], "material": 0}},
      "materials": [{"name": "", "flags": 3}]})"));
    // Runs after the last writeShape, so that the rescan covers every fixture. A shape written
    // after this line would need another rescan.
    hostDvdRescan();
  }
  void TearDown() override {
    delete gDisc;
    gDisc = nullptr;
  }
};

// Registration happens while the program's statics are initialised, before the tests run.
// Googletest takes ownership of the environment, so nothing here deletes it; the constant exists
// only to have an initialiser.
const ::testing::Environment* const kShapeDiscEnv =
    ::testing::AddGlobalTestEnvironment(new ShapeDiscEnv);

// A scene object of a given type in the server container, whose ray cast (in its own space)
// reports a hit at a fixed fraction and normal.
class WorldDouble : public SceneObject {
public:
  // Adds the type to the mask instead of replacing it, so the bits SceneObject sets stay. The box
  // must be set before registration, because onAdd works out the world box from it.
  WorldDouble(U32 type, const Box3F& box) {
    mTypeMask |= type;
    mObjBox = box;
  }
  bool onAdd() override {
    // The base class goes first and a refusal ends the call, so a failed object never enters the
    // scene. The world box is then brought up to date before addToScene uses the object.
    if (!SceneObject::onAdd())
      return false;
    resetWorldBox();
    addToScene();
    return true;
  }
  void onRemove() override {
    // The reverse order of onAdd: out of the scene first, then the base class.
    removeFromScene();
    SceneObject::onRemove();
  }
  // Ignores the segment and always reports a hit, so whether a test ray meets this object depends
  // only on the caller picking it by type mask and box. The fraction is along the caller's
  // segment, not a distance.
  bool castRay(const Point3F&, const Point3F&, RayInfo* info) override {
    info->t = hitT;
    info->normal = hitNormal;
    info->object = this;
    return true;
  }
  F32 hitT = 0.05f;
  Point3F hitNormal = Point3F(0, 1, 0);
};

// The water height for the next query. A test sets it before updateContainer, which reaches
// waterDouble through the installed hook table.
F32 gSurfaceZ = 0;
// Answers the same density and viscosity for every object and ignores the water object passed in.
// The expected drag and buoyancy of the coverage test are worked out from the 1 and 15 given here.
bool waterDouble(SceneObject*, const ShapeBase*, ShapeWaterBlockInfo* info) {
  info->surfaceZ = gSurfaceZ;
  info->density = 1;
  info->viscosity = 15;
  return true;
}

// Filled by audioTap, one entry for each sound call made while the tap is installed. It is
// process-wide, so SetUp empties it before each test.
std::vector<std::string> gTap;
void audioTap(const AudioProfile* profile, U32, bool play) {
  gTap.push_back(play ? "play" : "create");
}

class ShapeBaseTest : public GameTest {
protected:
  // The resource manager, its shape reader and the search path have to be in place before a test
  // declares a datablock, because declaring one with a shapeFile loads the shape at once. The two
  // logs are global and would otherwise carry entries over from the previous test.
  void SetUp() override {
    GameTest::SetUp();
    ResManager::create();
    registerShapeResourceConstructor();
    ResourceManager->searchPath("base");
    gLog.clear();
    gTap.clear();
    // Each callback logs its name and its last argument, and the mount pair logs the carrier's
    // name too. appendLog closes each record with a semicolon, so a damage of 0.5 reads "onDamage
    // 0.5;". The functions hang on the ShapeBaseData namespace, where every shape datablock of
    // these tests finds them.
    Con::evaluate(
        "function ShapeBaseData::onDamage(%d, %o, %v) { appendLog(\"onDamage \" @ %v); }"
        "function ShapeBaseData::onEnabled(%d, %o, %s) { appendLog(\"onEnabled \" @ %s); }"
        "function ShapeBaseData::onDisabled(%d, %o, %s) { appendLog(\"onDisabled \" @ %s); }"
        "function ShapeBaseData::onDestroyed(%d, %o, %s) { appendLog(\"onDestroyed \" @ %s); }"
        "function ShapeBaseData::onMount(%d, %o, %c, %n) { appendLog(\"onMount \" @ %c.getName() @ \" \" @ %n); }"
        "function ShapeBaseData::onUnmount(%d, %o, %c, %n) { appendLog(\"onUnmount \" @ %c.getName() @ \" \" @ %n); }"
        "function ShapeBaseData::onEndSequence(%d, %o, %s) { appendLog(\"onEndSequence \" @ %s); }");
  }
  // The hooks are process-wide, so they are cleared even for tests that never set them. The base
  // teardown runs while the resource manager still exists, mirroring the order in SetUp.
  void TearDown() override {
    WaterHooks::install(nullptr);
    alxSetCallTap(nullptr);
    GameTest::TearDown();
    ResManager::destroy();
  }
  // Returns null when no datablock of that name is found afterwards, which is how a failed preload
  // shows itself. The fields must be complete script assignments, each with its semicolon.
  static ShapeBaseData* shapeData(const char* name, const char* fields) {
    Con::evaluatef("datablock ShapeBaseData(%s) { %s };", name, fields);
    ShapeBaseData* db = nullptr;
    Sim::findObject(name, db);
    return db;
  }
  // The extra fields are appended after shapeFile. Tests that need different fields pass their own
  // name, so that their datablock stands beside the plain one instead of sharing its name.
  static ShapeBaseData* crateData(const char* name = "CrateData", const char* extra = "") {
    std::string fields = std::string("shapeFile = \"base/world/crate.dts\"; ") + extra;
    return shapeData(name, fields.c_str());
  }
  // Name and datablock are set before the object is registered, so onAdd already sees both. The
  // script callbacks identify objects by this name, which is what the expected log strings
  // contain.
  static ShapeBase* shape(const char* name, ShapeBaseData* data) {
    ShapeBase* obj = new ShapeBase;
    obj->assignName(name);
    obj->setDataBlock(data);
    adopt(obj);
    return obj;
  }
  // A tick is 8 ms, so this runs n server ticks: ticks(10) is 80 ms of game time. Client objects
  // would be advanced by the same call.
  static void ticks(U32 n) { gameStep(8 * n); }
};

// Both limits are 2 because argv[0] holds the function's own name, leaving one real argument in
// argv[1].
ConsoleFunction(appendLog, void, 2, 2, "(text)") {
  gLog += argv[1];
  gLog += ";";
}

// ---- datablock -----------------------------------------------------------------------------------

TEST_F(ShapeBaseTest, CratePreloadFindsNodesDetailsAndSequences) {
  ShapeBaseData* db = crateData();
  ASSERT_NE(db, nullptr);
  TSShape* s = db->shape;
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(db->collisionDetails.size(), 1u);
  EXPECT_EQ(db->collisionDetails[0], s->findDetail("collision-1"));
  // A line-of-sight detail is paired with a collision detail by number: the collision detail's
  // index plus 9. The crate's collision detail has index 1, hence "los-10"; in the fixture of the
  // next test, index 3 gives "LOS-12".
  ASSERT_EQ(db->LOSDetails.size(), 1u);
  EXPECT_EQ(db->LOSDetails[0], s->findDetail("los-10"));
  EXPECT_STREQ(s->getName(s->details[1].nameIndex), "collision-1");  // lower-cased in place
  EXPECT_EQ(db->eyeNode, s->findNode("eye"));
  EXPECT_EQ(db->cameraNode, s->findNode("cam"));
  EXPECT_EQ(db->mountPointNode[0], s->findNode("mount0"));
  // The last slot is filled from "AIRepairNode", not from a "mount31" node, while an ordinary slot
  // without its node, such as slot 1, holds -1.
  EXPECT_EQ(db->mountPointNode[31], s->findNode("AIRepairNode"));
  EXPECT_EQ(db->mountPointNode[1], -1);
  EXPECT_EQ(db->damageSequence, s->findSequence("Damage"));
  EXPECT_EQ(db->hulkSequence, -1);
  EXPECT_EQ(db->debrisDetail, -1);
  EXPECT_FLOAT_EQ(db->cameraMaxDist, 1.0f);  // half the 2-unit y extent
  const Box3F& b = db->collisionBounds[0];
  EXPECT_FLOAT_EQ(b.min.z, 0);
  EXPECT_FLOAT_EQ(b.max.z, 2);
}

TEST_F(ShapeBaseTest, PreloadListsAndRepairSlotOnFixtures) {
  ShapeBaseData* db = shapeData("Details", "shapeFile = \"base/world/details.dts\";");
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(std::vector<S32>(db->collisionDetails.begin(), db->collisionDetails.end()),
            (std::vector<S32>{3, 4}));
  // Detail 3's "LOS-12", detail 4 itself (no "LOS-13"), then the other "los-" detail.
  EXPECT_EQ(std::vector<S32>(db->LOSDetails.begin(), db->LOSDetails.end()),
            (std::vector<S32>{5, 4, 6}));
  EXPECT_EQ(db->mountPointNode[31], db->shape->findNode("AIRepairNode"));
  EXPECT_EQ(db->cameraNode, -1);

  ShapeBaseData* noRepair = shapeData("NoRepair", "shapeFile = \"base/world/norepair.dts\";");
  ASSERT_NE(noRepair, nullptr);
  // The shape does have a "mount31" node, yet the slot stays -1. This rules out a fallback from
  // the missing repair node to the numbered one.
  EXPECT_NE(noRepair->shape->findNode("mount31"), -1);
  EXPECT_EQ(noRepair->mountPointNode[31], -1);

  // A datablock without a shape file still preloads. Its lists stay empty and its node and
  // sequence indices stay -1, so code that uses them has to cope with a missing shape.
  ShapeBaseData* none = shapeData("NoShape", "mass = 3;");
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->collisionDetails.empty());
  EXPECT_TRUE(none->LOSDetails.empty());
  EXPECT_EQ(none->eyeNode, -1);
  EXPECT_EQ(none->damageSequence, -1);
  EXPECT_FALSE(none->checkDeployPos(MatrixF(true)));

  // A file that is named but cannot be loaded is different from no file: the preload fails and no
  // datablock of that name is left to find.
  EXPECT_EQ(shapeData("Missing", "shapeFile = \"base/world/nosuch.dts\";"), nullptr);
}

TEST_F(ShapeBaseTest, PacketClampsFovSendsDefaultsAsOneBitAndClientPreloads) {
  struct Case {
    // The limits are 5 and 120 degrees, so 150 is sent as 120 and 2 as 5, while 90 passes
    // unchanged. packData writes the clamped value back into the datablock, so both sides agree.
    F32 fov, sent;
  } cases[] = {{150, 120}, {2, 5}, {90, 90}};
  for (const Case& c : cases) {
    ShapeBaseData db;
    db.cameraDefaultFov = c.fov;
    U8 buffer[1024];
    BitStream out(buffer, sizeof(buffer));
    db.packData(&out);
    EXPECT_FLOAT_EQ(db.cameraDefaultFov, c.sent) << c.fov;  // kept clamped
    BitStream in(buffer, sizeof(buffer));
    ShapeBaseData client;
    client.unpackData(&in);
    EXPECT_FLOAT_EQ(client.cameraDefaultFov, c.sent) << c.fov;
  }

  // A default datablock: after the CRC flag, three flags and two strings, the nine compared
  // values are one clear bit each.
  {
    ShapeBaseData db;
    U8 buffer[1024];
    BitStream out(buffer, sizeof(buffer));
    db.packData(&out);
    BitStream in(buffer, sizeof(buffer));
    char text[BitStream::StringBufferSize];
    // The reads must follow the order in which packData writes. Adding a field ahead of the nine
    // compared values shifts this test, and the count of 9 changes when a value joins or leaves
    // that group.
    EXPECT_FALSE(in.readFlag());
    for (int i = 0; i < 3; i++)
      in.readFlag();
    in.readString(text);
    in.readString(text);
    const S32 before = in.getBitPosition();
    for (int i = 0; i < 9; i++)
      EXPECT_FALSE(in.readFlag()) << i;
    EXPECT_EQ(in.getBitPosition() - before, 9);
  }

  // The server's crate datablock reaches a client datablock that keeps its unsent fields at
  // their defaults and resolves its explosion only in preload (through the effects' table).
  particleEmittersInstallHooks();
  // The explosion is declared first so that its name resolves when the crate datablock below is
  // declared.
  Con::evaluate("datablock ExplosionData(Boom) { category = \"\"; };");
  ShapeBaseData* server = crateData("ServerCrate", "maxDamage = 5; mass = 7; explosion = Boom;");
  ASSERT_NE(server, nullptr);
  ASSERT_NE(server->explosion, nullptr);
  U8 buffer[1024];
  BitStream out(buffer, sizeof(buffer));
  server->packData(&out);
  BitStream in(buffer, sizeof(buffer));
  // This one stands in for the client's copy. It is never registered with the simulation, so plain
  // delete frees it at the end.
  ShapeBaseData* client = new ShapeBaseData;
  client->unpackData(&in);
  EXPECT_TRUE(client->packed);
  EXPECT_FLOAT_EQ(client->mass, 7);
  // The server holds 5, but the field is not in the packet, so the copy keeps its default of 1.
  // Client code cannot rely on this value.
  EXPECT_FLOAT_EQ(client->maxDamage, 1);  // not sent
  EXPECT_EQ(client->explosion, nullptr);
  // Only the object id travels. The pointer stays null until preload looks the id up, because on a
  // client the explosion datablock may arrive after the one that refers to it. Here both sides
  // share one process, so the lookup ends at the server's own explosion.
  EXPECT_EQ(client->explosionId, server->explosion->getId());
  char error[256] = "";
  EXPECT_TRUE(client->preload(false, error, sizeof(error))) << error;
  EXPECT_EQ(client->explosion, server->explosion);
  EXPECT_FALSE(client->packed);
  EXPECT_EQ(client->eyeNode, server->eyeNode);
  EXPECT_EQ(client->LOSDetails.size(), 1u);
  delete client;
  // The hook tables are process-wide; removing them keeps later tests from running with the
  // effects installed.
  EffectHooks::install(nullptr);
  WindHooks::install(nullptr);
}

TEST_F(ShapeBaseTest, DeployTransformAxes) {
  // The surface normal becomes the z axis and is normalised, so a length of 5 makes no difference.
  // On a wall the y axis points up: with normal (1, 0, 0) the columns are x (0, 1, 0), y (0, 0, 1)
  // and z (1, 0, 0), still a right-handed frame.
  MatrixF floor = ShapeBaseData::getDeployTransform(Point3F(1, 2, 3), Point3F(0, 0, 5));
  Point3F x, y, z;
  floor.getColumn(0, &x);
  floor.getColumn(2, &z);
  EXPECT_EQ(x, Point3F(1, 0, 0));
  EXPECT_EQ(z, Point3F(0, 0, 1));
  EXPECT_EQ(floor.getPosition(), Point3F(1, 2, 3));
  MatrixF wall = ShapeBaseData::getDeployTransform(Point3F(0, 0, 0), Point3F(1, 0, 0));
  wall.getColumn(0, &x);
  wall.getColumn(1, &y);
  EXPECT_EQ(x, Point3F(0, 1, 0));
  EXPECT_EQ(y, Point3F(0, 0, 1));

  // A static shape's polygons inside the crate's box make the place unusable.
  ShapeBaseData* db = crateData();
  EXPECT_TRUE(db->checkDeployPos(MatrixF(true)));
}

// ---- core ----------------------------------------------------------------------------------------

TEST_F(ShapeBaseTest, EnergyRechargesToMaxAndNotWhileDisabled) {
  // At 0.5 a tick the 31 ticks would add 15.5, so reaching exactly 10 shows the cap. Disabling
  // then empties the energy at once and the recharge rate, though still set, adds nothing.
  ShapeBase* obj = shape("E", crateData("EnergyCrate", "maxEnergy = 10;"));
  obj->setRechargeRate(0.5f);
  ticks(1);
  EXPECT_FLOAT_EQ(obj->getEnergyLevel(), 0.5f);
  ticks(30);
  EXPECT_FLOAT_EQ(obj->getEnergyLevel(), 10.0f);
  EXPECT_FLOAT_EQ(obj->getEnergyValue(), 1.0f);
  obj->setDamageState(ShapeBase::Disabled);
  EXPECT_FLOAT_EQ(obj->getEnergyLevel(), 0.0f);
  ticks(5);
  EXPECT_FLOAT_EQ(obj->getEnergyLevel(), 0.0f);
}

TEST_F(ShapeBaseTest, RepairReserveIsCappedAndWorkedOffPerTick) {
  ShapeBase* obj = shape("R", crateData());
  obj->setDamageLevel(0.5f);
  EXPECT_EQ(gLog, "onDamage 0.5;");
  // The request of 1 is cut to the damage present, 0.5, so a reserve can never repair more than
  // there is to repair. The reserve is then used up by 0.0033 a tick, leaving 0.4901 damage after
  // three ticks.
  obj->applyRepair(1);
  EXPECT_FLOAT_EQ(obj->getRepairReserve(), 0.5f);
  gLog.clear();
  ticks(3);
  // Each tick's change, negative (the float step prints as -0.0033 or a hair beyond).
  size_t at = 0;
  for (int i = 0; i < 3; i++) {
    // Each search starts one character past the previous match, so three rounds need three
    // separate records. The search after the loop shows that there is no fourth.
    at = gLog.find("onDamage -0.0033", at);
    ASSERT_NE(at, std::string::npos) << gLog;
    at++;
  }
  EXPECT_EQ(gLog.find("onDamage", at + 1), std::string::npos) << gLog;
  EXPECT_NEAR(obj->getDamageLevel(), 0.5f - 3 * 0.0033f, 1e-6);

  // Negative damage and damage to an invincible object change nothing and call nothing.
  gLog.clear();
  const F32 before = obj->getDamageLevel();
  obj->applyDamage(-1);
  EXPECT_EQ(obj->getDamageLevel(), before);
  ShapeBase* tough = shape("T", crateData("Tough", "isInvincible = true;"));
  tough->applyDamage(0.3f);
  EXPECT_EQ(tough->getDamageLevel(), 0.0f);
  EXPECT_EQ(gLog, "");
}

TEST_F(ShapeBaseTest, DamageStateCallbacksGetTheStateTheCallBeganIn) {
  ShapeBase* obj = shape("D", crateData("StateCrate", "maxEnergy = 10;"));
  obj->setEnergyLevel(5);
  obj->setDamageLevel(0.5f);
  obj->applyRepair(0.2f);
  gLog.clear();
  // Going straight from Enabled to Destroyed passes through both steps, so both callbacks run, and
  // both get the state held before the call rather than the one in between. The name is matched
  // without regard to case. Energy and repair reserve are dropped along the way.
  EXPECT_TRUE(obj->setDamageState("destroyed"));
  EXPECT_EQ(gLog, "onDisabled Enabled;onDestroyed Enabled;");
  EXPECT_STREQ(obj->getDamageStateName(), "Destroyed");
  EXPECT_EQ(obj->getEnergyLevel(), 0.0f);
  EXPECT_EQ(obj->getRepairReserve(), 0.0f);
  gLog.clear();
  EXPECT_TRUE(obj->setDamageState("Destroyed"));
  EXPECT_EQ(gLog, "");
  obj->setDamageState(ShapeBase::Disabled);
  EXPECT_EQ(gLog, "");  // Destroyed -> Disabled calls nothing
  obj->setDamageState(ShapeBase::Enabled);
  EXPECT_EQ(gLog, "onEnabled Disabled;");
  // An unknown state name is refused with false and leaves the current state alone.
  EXPECT_FALSE(obj->setDamageState("broken"));
  EXPECT_STREQ(obj->getDamageStateName(), "Enabled");
}

TEST_F(ShapeBaseTest, FlashWhiteOutAndFade) {
  ShapeBase* obj = shape("F", crateData());
  obj->setDamageFlash(0.5f);
  // The two checks pin the fade rate: 0.5 has to last 71 ticks and be gone after 72, which puts
  // the loss per tick between 0.5/72 and 0.5/71, about 0.007. The value stops at zero and does not
  // go negative.
  ticks(71);
  EXPECT_GT(obj->getDamageFlash(), 0.0f);
  ticks(1);
  EXPECT_EQ(obj->getDamageFlash(), 0.0f);
  obj->setWhiteOut(2);
  EXPECT_FLOAT_EQ(obj->getWhiteOut(), 1.5f);
  obj->setDamageFlash(-1);
  EXPECT_EQ(obj->getDamageFlash(), 0.0f);

  // The server marks the fade for the clients only once its delay has passed.
  obj->startFade(1, 2, true);
  // Registration and startFade may have marked bits already. Clearing them all means that a
  // CloakMask seen later can only come from the ticks that follow.
  obj->clearMaskBits(~0u);
  ticks(249);  // 1.992 s
  EXPECT_EQ(obj->getDirtyBits() & ShapeBase::CloakMask, 0u);
  ticks(1);
  EXPECT_NE(obj->getDirtyBits() & ShapeBase::CloakMask, 0u);
  // 130 ticks are 1.04 s, just past the fade time of one second that began when the delay ended.
  ticks(130);
  EXPECT_FALSE(obj->isFading());
  EXPECT_EQ(obj->getFadeVal(), 0.0f);

  // The frame's fade: 1 to 0 over the fade time.
  obj->startFade(1, 0, true);
  obj->advanceTime(0.25f);
  EXPECT_FLOAT_EQ(obj->getFadeVal(), 0.75f);
  // 0.25 s and 0.8 s add up to 1.05 s, more than the fade's one second, so the value is held at 0
  // and the fade ends.
  obj->advanceTime(0.8f);
  EXPECT_EQ(obj->getFadeVal(), 0.0f);
  EXPECT_FALSE(obj->isFading());
}

TEST_F(ShapeBaseTest, WaterCoverageThroughTheWaterHook) {
  static const WaterHooks::Table kWater = {waterDouble, nullptr};
  WaterHooks::install(&kWater);
  ShapeBase* obj = shape("W", crateData("WetCrate", "drag = 2; density = 2;"));
  // The box surrounds the crate completely, so updateContainer finds the water whatever the
  // surface height is. The height itself comes only from gSurfaceZ.
  WorldDouble* water = new WorldDouble(WaterObjectType, Box3F(-10, -10, -10, 10, 10, 10));
  adopt(water);
  // The crate stands from z 0 to 2. A surface at 3 covers it all: drag is 2 times viscosity 15,
  // and buoyancy is water density 1 over the crate's 2. A surface at 0.1 covers 0.1/2 = 0.05,
  // which is too little to count, so drag stays at the datablock's 2 and buoyancy at 0.
  struct Case {
    F32 surface, coverage, drag, buoyancy;
  } cases[] = {{3, 1, 2 * 15, 0.5f}, {0.1f, 0.05f, 2, 0}};
  for (const Case& c : cases) {
    gSurfaceZ = c.surface;
    obj->updateContainer();
    EXPECT_FLOAT_EQ(obj->getWaterCoverage(), c.coverage) << c.surface;
    EXPECT_FLOAT_EQ(obj->getDrag(), c.drag) << c.surface;
    EXPECT_FLOAT_EQ(obj->getBuoyancy(), c.buoyancy) << c.surface;
  }
  // The water object is still in the scene; without the hook it can no longer be asked, and the
  // coverage must fall back to 0 instead of keeping its last value.
  WaterHooks::install(nullptr);
  obj->updateContainer();
  EXPECT_EQ(obj->getWaterCoverage(), 0.0f);
}

// ---- mounting and camera -------------------------------------------------------------------------

TEST_F(ShapeBaseTest, MountOrderNodesAndCallbacks) {
  ShapeBaseData* db = crateData();
  ShapeBase* carrier = shape("Carrier", db);
  ShapeBase* other = shape("Other", db);
  ShapeBase* a = shape("A", db);
  ShapeBase* b = shape("B", db);
  ShapeBase* c = shape("C", db);
  // 40 is no valid mount node, so the object is put on node 0, while the script callback still
  // receives the number that was asked for.
  carrier->mountObject(a, 40);
  EXPECT_EQ(a->getMountNode(), 0u);
  EXPECT_EQ(gLog, "onMount Carrier 40;");
  carrier->mountObject(b, 1);
  carrier->mountObject(c, 2);
  // Newly mounted objects go to the front of the list, so after mounting a, b and c the order is
  // c, b, a. An index past the end gives -1 for the node.
  EXPECT_EQ(carrier->getMountedObject(0), c);
  EXPECT_EQ(carrier->getMountedObject(2), a);
  EXPECT_EQ(carrier->getMountedObjectNode(3), -1);
  EXPECT_EQ(carrier->getMountNodeObject(1), b);
  // Mounting also sets the processing order: the carrier ticks before what it carries, so the
  // mounted object follows a position that is already up to date.
  EXPECT_EQ(a->getProcessAfter(), carrier);

  gLog.clear();
  // Mounting an object that rides elsewhere unmounts it first, which is why the old carrier's
  // callback comes before the new one's. The old carrier's list closes up to c, a.
  other->mountObject(b, 3);
  EXPECT_EQ(gLog, "onUnmount Carrier 1;onMount Other 3;");
  EXPECT_EQ(carrier->getMountedObjectCount(), 2);
  EXPECT_EQ(carrier->getMountedObject(1), a);

  // Deleting the carrier unmounts what it carries.
  other->deleteObject();
  EXPECT_EQ(b->getObjectMount(), nullptr);
}

TEST_F(ShapeBaseTest, CameraFovRepairPointAndWallPullIn) {
  ShapeBaseData* db = crateData();
  ShapeBase* obj = shape("Cam", db);
  obj->setCameraFov(200);
  EXPECT_FLOAT_EQ(obj->getCameraFov(), 120);
  EXPECT_FALSE(obj->isValidCameraFov(4));
  // The crate's repair node lies at (1, 0, 1) and the object stands at the origin, so the point is
  // the node's own position. A shape without the node answers (0, 0, 0).
  EXPECT_EQ(obj->getAIRepairPoint(), Point3F(1, 0, 1));
  ShapeBase* plain = shape("Plain", shapeData("NoRepairNode", "shapeFile = \"base/world/norepair.dts\";"));
  EXPECT_EQ(plain->getAIRepairPoint(), Point3F(0, 0, 0));

  // From the "cam" node (0, -3, 2) back 0.8 (max 1 - min 0.2) along -y; nothing in the way.
  F32 pos = 1;
  MatrixF mat;
  obj->getCameraTransform(&pos, &mat);
  EXPECT_NEAR(mat.getPosition().y, -3.8f, 1e-5);
  // A wall hit head-on at 0.05 pulls the camera back to the eye (0, -1, 1).
  WorldDouble* wall = new WorldDouble(InteriorObjectType, Box3F(-1, -3.5f, 1, 1, -3.3f, 3));
  // The wall spans y -3.5 to -3.3, across the camera's path from -3 to -3.8, so the scene query
  // picks it. WorldDouble then supplies the hit at 0.05 with normal (0, 1, 0), facing the object.
  adopt(wall);
  obj->getCameraTransform(&pos, &mat);
  EXPECT_EQ(mat.getPosition(), Point3F(0, -1, 1));
  // The camera's cast must not hit the object it belongs to. This check makes sure that the object
  // can be collided with again once the transform has been worked out.
  EXPECT_TRUE(obj->isCollisionEnabled());
}

// ---- threads and sounds --------------------------------------------------------------------------

TEST_F(ShapeBaseTest, PlaySetStopAndReverseThreads) {
  ShapeBase* obj = shape("Th", crateData());
  TSShape* s = obj->getShape();
  ASSERT_NE(s, nullptr);
  TSShapeInstance* si = obj->getShapeInstance();
  // A reference to the slot, not a copy, so the checks below read the slot's state after each
  // call.
  const ShapeBase::Thread& st = obj->getScriptThread(0);

  EXPECT_TRUE(obj->playThread(0, "spin", -1, true));
  EXPECT_EQ(si->getPos(st.thread), 0.0f);
  EXPECT_TRUE(st.forward);
  EXPECT_EQ(st.speed, 1.0f);
  ticks(10);
  const F32 pos = si->getPos(st.thread);
  // Ten ticks are 0.08 s of a sequence lasting 2 s, which is position 0.04. Positions are
  // fractions of the sequence, not seconds.
  EXPECT_NEAR(pos, 10 * 0.008f / 2, 1e-5);
  EXPECT_TRUE(obj->playThread(0, "spin", -1, true));  // plays already: not restarted
  EXPECT_EQ(si->getPos(st.thread), pos);

  // Paused on another sequence at 0.5 by setThread's steps.
  EXPECT_TRUE(obj->pauseThread(0));
  EXPECT_TRUE(obj->playThread(0, "open", -1, false));
  EXPECT_TRUE(obj->setThreadPos(0, 0.5f));
  EXPECT_EQ(st.state, U32(ShapeBase::Thread::Pause));
  EXPECT_EQ(st.sequence, s->findSequence("open"));
  EXPECT_FLOAT_EQ(si->getPos(st.thread), 0.5f);
  ticks(5);
  EXPECT_FLOAT_EQ(si->getPos(st.thread), 0.5f);

  // Stop position 0.5 ends a forward thread there; stopThread holds it there.
  EXPECT_TRUE(obj->replayThread(0, 0));
  // "open" lasts 1 s, so 70 ticks from 0 would reach 0.56. The thread is held at its stop position
  // 0.5 instead and reports the end once, with the slot number as the argument.
  EXPECT_TRUE(obj->setThreadStopPos(0, 0.5f));
  gLog.clear();
  ticks(70);
  EXPECT_TRUE(st.state == ShapeBase::Thread::Stop);
  EXPECT_EQ(gLog, "onEndSequence 0;");
  EXPECT_FLOAT_EQ(si->getPos(st.thread), 0.5f);
  EXPECT_FALSE(obj->stopThread(0));  // already stopped

  // A negative speed runs it backwards; the forward flag stays.
  EXPECT_TRUE(obj->setThreadStopPos(0, 1));
  // 25 ticks backwards over a 1 s sequence take 0.2 off the 0.8. Direction comes from the sign of
  // the speed combined with the forward flag, so a reader of the flag alone would get this case
  // wrong.
  EXPECT_TRUE(obj->replayThread(0, 0.8f));
  EXPECT_TRUE(obj->setThreadSpeed(0, -1));
  EXPECT_EQ(st.speed, -1.0f);
  ticks(25);
  EXPECT_NEAR(si->getPos(st.thread), 0.8f - 25 * 0.008f, 1e-4);
  EXPECT_TRUE(st.forward);

  // Sequence indices past the wire's 6 bits or the shape's sequences are refused.
  EXPECT_FALSE(obj->setThreadSequence(1, 63));
  EXPECT_FALSE(obj->setThreadSequence(1, S32(s->sequences.size())));
  EXPECT_EQ(obj->getScriptThread(1).sequence, -1);
}

// The update paths step the threads through the handles the object holds, without asking the
// instance: a datablock change that replaces the instance must leave no handle to the old one.
// (Under the sanitizer build a stale handle is a use after free in the steps below.)
TEST_F(ShapeBaseTest, ThreadHandlesFollowAReplacedInstance) {
  ShapeBase* obj = shape("Swap", crateData());
  EXPECT_TRUE(obj->playThread(0, "spin", -1, true));
  EXPECT_TRUE(obj->playThread(2, "open", 0, false));
  EXPECT_TRUE(obj->setThreadPos(2, 0.25f));
  ticks(3);

  // The instance is remade (the allocator may hand back the same address).
  ASSERT_TRUE(obj->setDataBlock(crateData("OtherCrate")));
  TSShapeInstance* si = obj->getShapeInstance();
  ASSERT_NE(si, nullptr);
  for (U32 slot = 0; slot < ShapeBase::MaxScriptThreads; slot++) {
    const ShapeBase::Thread& st = obj->getScriptThread(slot);
    EXPECT_TRUE(st.thread == nullptr || si->ownsThread(st.thread)) << "slot " << slot;
    // Slots 0 and 2 were in use and must have a thread in the new instance; the others must not
    // gain one.
    EXPECT_EQ(st.thread != nullptr, slot == 0 || slot == 2) << "slot " << slot;
  }

  // Every direct step: positions, state changes, the damage thread, ticks.
  EXPECT_TRUE(obj->setThreadPos(0, 0.5f));
  EXPECT_FLOAT_EQ(si->getPos(obj->getScriptThread(0).thread), 0.5f);
  EXPECT_TRUE(obj->playThread(0));
  // The crate has a "Damage" sequence, so a new damage level moves the damage thread, another
  // handle that has to belong to the new instance.
  obj->setDamageLevel(0.3f);
  ticks(3);
  EXPECT_NEAR(si->getPos(obj->getScriptThread(0).thread), 0.5f + 3 * 0.008f / 2, 1e-5);
}

TEST_F(ShapeBaseTest, LoopedSequenceRestartsWithoutCallback) {
  ShapeBase* obj = shape("Loop", crateData());
  const ShapeBase::Thread& st = obj->getScriptThread(2);
  EXPECT_TRUE(obj->playThread(2, "open", 0, true));
  gLog.clear();
  // 130 ticks are 1.04 s, so the thread has wrapped to about 0.04. A thread that had stopped at
  // its end would fail the position check as well as the state check.
  ticks(130);  // past the 1 s end once
  EXPECT_EQ(gLog, "");
  EXPECT_EQ(st.state, U32(ShapeBase::Thread::Play));
  EXPECT_LT(obj->getShapeInstance()->getPos(st.thread), 0.1f);
}

TEST_F(ShapeBaseTest, OneShotSoundExpiresSilentlyAfter500ms) {
  Con::evaluate("datablock AudioDescription(OneShot) { volume = 1; isLooping = false; };"
                "datablock AudioProfile(Beep) { description = OneShot; };"
                "datablock AudioDescription(Loop) { volume = 1; isLooping = true; };"
                "datablock AudioProfile(Hum) { description = Loop; };");
  AudioProfile* beep = nullptr;
  AudioProfile* hum = nullptr;
  ASSERT_TRUE(Sim::findObject("Beep", beep));
  ASSERT_TRUE(Sim::findObject("Hum", hum));
  alxSetCallTap(audioTap);
  ShapeBase* obj = shape("S", crateData());
  obj->playAudio(0, beep);
  obj->playAudio(1, hum);
  EXPECT_TRUE(obj->getSoundSlot(0).play);
  EXPECT_NE(obj->getDirtyBits() & (ShapeBase::SoundMaskN << 0), 0u);
  // A timeout of 0 marks a sound that does not expire. The one-shot gets a time limit instead, and
  // its slot frees itself after 500 ms.
  EXPECT_EQ(obj->getSoundSlot(1).timeout, 0u);
  ticks(70);  // 560 ms
  EXPECT_FALSE(obj->getSoundSlot(0).play);
  // The expired slot's dirty bit goes away too, so a sound that is already over is not sent to
  // clients afterwards.
  EXPECT_EQ(obj->getDirtyBits() & (ShapeBase::SoundMaskN << 0), 0u);
  EXPECT_TRUE(obj->getSoundSlot(1).play);
  EXPECT_TRUE(gTap.empty());  // the server object plays nothing itself
}

}  // namespace

// ---- collision ---------------------------------------------------------------------------------

TEST_F(ShapeBaseTest, CollisionsAtFirstContactThenOnlyAfter250ms) {
  Con::evaluate("function ShapeBaseData::onCollision(%d, %o, %other, %vec, %len) "
                "{ appendLog(\"onCollision \" @ %o.getName() @ \" \" @ %other.getName() @ \" \" @ %len); }");
  ShapeBaseData* db = crateData();
  ShapeBase* a = shape("A", db);
  ShapeBase* b = shape("B", db);
  std::vector<U32> times;
  for (U32 t = 0; t < 300; t += 8) {
    // The vector (0, 3, 4) has length 5, the number logged as %len. The contact is queued again on
    // each round, as two shapes that keep touching would do, and notifyCollision decides whether
    // it is reported.
    a->queueCollision(b, Point3F(0, 3, 4));
    const size_t before = gLog.size();
    a->notifyCollision();
    if (gLog.size() != before)
      times.push_back(t);
    ticks(1);
  }
  EXPECT_STRCASEEQ(gLog.c_str(),
                   "onCollision A B 5;onCollision B A 5;onCollision A B 5;onCollision B A 5;");
  // The clock moves in steps of 8 ms, so the first time more than 250 ms after the report at 0 is
  // 256. The loop ends at 296, before a third report could be due. Each report calls both objects,
  // which makes four records.
  ASSERT_EQ(times.size(), 2u);
  EXPECT_GT(times[1] - times[0], 250u);
  EXPECT_LE(times[1] - times[0], 258u);
}

TEST_F(ShapeBaseTest, CollisionCallbackDeletingTheObjectStopsDelivery) {
  Con::evaluate("function ShapeBaseData::onCollision(%d, %o, %other, %vec, %len) "
                "{ appendLog(\"hit \" @ %other.getName()); %o.delete(); }");
  ShapeBaseData* db = crateData();
  ShapeBase* a = shape("A", db);
  ShapeBase* b = shape("B", db);
  ShapeBase* c = shape("C", db);
  a->queueCollision(b, Point3F(1, 0, 0));
  a->queueCollision(c, Point3F(1, 0, 0));
  // The first callback deletes A while its queue still holds the record for B. Neither that record
  // nor the answering callback on C may run, since both would use the deleted object.
  a->notifyCollision();
  EXPECT_STRCASEEQ(gLog.c_str(), "hit C;") << "the newest record first; nothing after the deletion";
  EXPECT_EQ(Sim::findObject("A"), nullptr);
  // Script functions outlive the test: later tests of this program collide shapes too.
  Con::evaluate("function ShapeBaseData::onCollision(%d, %o, %other, %vec, %len) {}");
}

TEST_F(ShapeBaseTest, PolyListTakesEveryCollisionDetailWhateverTheBox) {
  ShapeBase* obj = shape("Crate", crateData());
  ConcretePolyList list;
  Box3F far(Point3F(1000, 1000, 1000), Point3F(1001, 1001, 1001));
  SphereF sphere(Point3F(1000.5f, 1000.5f, 1000.5f), 1);
  // The box and sphere are about a thousand units from the crate, yet its polygons are returned.
  // Callers must therefore not take a true result as proof that something lies inside their box.
  EXPECT_TRUE(obj->buildPolyList(&list, far, sphere));
  EXPECT_FALSE(list.isEmpty());
  EXPECT_EQ(list.mPolyList[0].object, obj);

  // Without a shape there is nothing to collect or hit, so both queries answer false instead of
  // reaching for a missing shape.
  ShapeBase* bare = shape("Bare", shapeData("Bare", "mass = 2;"));
  ConcretePolyList none;
  EXPECT_FALSE(bare->buildPolyList(&none, far, sphere));
  RayInfo info;
  EXPECT_FALSE(bare->castRay(Point3F(0, -10, 0), Point3F(0, 10, 0), &info));

  EXPECT_FALSE(obj->castRay(Point3F(50, -10, 0), Point3F(50, 10, 0), &info));
}

TEST_F(ShapeBaseTest, CastRayKeepsTheNearestHitOverTheLineOfSightDetails) {
  // The crate's one line-of-sight box through the hull test (the object's cast leaves the
  // triangle flag clear): entered at y = -1, its outward face normal.
  ShapeBase* crate = shape("Crate", crateData());
  RayInfo info;
  ASSERT_TRUE(crate->castRay(Point3F(0.1f, -10, 0.5f), Point3F(0.1f, 10, 0.5f), &info));
  // The ray covers 20 units from y -10 and meets the face at y = -1 after 9 of them: 9/20 = 0.45.
  EXPECT_NEAR(info.t, 0.45f, 1e-5f);
  EXPECT_EQ(info.normal, Point3F(0, -1, 0));
  EXPECT_EQ(info.object, crate);

  // Two details both hit: the nearer whichever detail comes first.
  ShapeBase* two = shape("Two", shapeData("TwoLos", "shapeFile = \"base/world/twoLos.dts\";"));
  ASSERT_EQ(two->getShapeData()->LOSDetails.size(), 2u);
  // From -y the near box is entered at y -1, 9/20 = 0.45, ahead of the far box at 12/20. From +y
  // the far box is entered at y 4, 6/20 = 0.3, ahead of the near one at 9/20. Taking the first or
  // the last detail hit would fail one of the two cases.
  const struct {
    Point3F start, end;
    F32 t;
    Point3F normal;
    const char* what;
  } cases[] = {
      {{0.1f, -10, 0.5f}, {0.1f, 10, 0.5f}, 0.45f, {0, -1, 0}, "from -y: the second detail's box"},
      {{0.1f, 10, 0.5f}, {0.1f, -10, 0.5f}, 0.3f, {0, 1, 0}, "from +y: the first detail's box"},
  };
  for (const auto& c : cases) {
    RayInfo hit;
    ASSERT_TRUE(two->castRay(c.start, c.end, &hit)) << c.what;
    EXPECT_NEAR(hit.t, c.t, 1e-5f) << c.what;
    EXPECT_EQ(hit.normal, c.normal) << c.what;
    EXPECT_EQ(hit.object, two) << c.what;
  }
}

// ---- drawing -----------------------------------------------------------------------------------

namespace {

// A state of the server graph's zones, every zone rendered, with the camera at (0, -10, 1)
// looking along +y (90 degrees across).
// What the object-shadow record was asked to draw.
struct ShadowRequest {
  SceneObject* object;
  TSShapeInstance* instance;
  F32 distance, fogAmount, genericShadowLevel, noShadowLevel;
  U32 shadowNode;
  bool moving, animating;
};
std::vector<ShadowRequest> gShadows;
// Takes the place of the real shadow drawing and only stores the arguments, so the test can check
// the requests without a renderer.
void shadowTap(qvObjectShadows*, SceneObject* obj, TSShapeInstance* si, F32 dist, F32 fog,
               F32 generic, F32 none, U32 node, bool moving, bool animating) {
  gShadows.push_back({obj, si, dist, fog, generic, none, node, moving, animating});
}
const qvObjectShadows::Hooks kShadowTap = {shadowTap, nullptr};

}  // namespace

TEST_F(ShapeBaseTest, RenderImagesFollowTheOpacityAndMountRules) {
  Con::evaluate("datablock StaticShapeData(DrawnCrate) { shapeFile = \"base/world/crate.dts\"; };");
  // The screen error is a static setting shared by all shape instances. Preparing an image may
  // change it for one object, so each case checks that it is back at this value.
  const F32 configured = TSShapeInstance::smScreenError;
  struct Case {
    const char* what;
    // The lambdas capture nothing, so they convert to plain function pointers. Each gets the
    // object under test and a spare carrier, and runs after both are registered.
    void (*setUp)(StaticShape* obj, StaticShape* carrier);
    U32 opaque, translucent;
  } cases[] = {
      {"unmounted and opaque: both", [](StaticShape*, StaticShape*) {}, 1, 1},
      {"opaque, mounted: the solid one", [](StaticShape* o, StaticShape* c) { c->mountObject(o, 0); },
       1, 0},
      {"cloaked: the translucent one",
       [](StaticShape* o, StaticShape*) {
         o->setCloakedState(true);
         // Cloaking is gradual and moves with frame time. One second lets it finish, so the object
         // is prepared for drawing as a cloaked one.
         o->advanceTime(1.0f);
       },
       0, 1},
      {"cloaked and mounted: the translucent one",
       [](StaticShape* o, StaticShape* c) {
         c->mountObject(o, 0);
         o->setCloakedState(true);
         o->advanceTime(1.0f);
       },
       0, 1},
      {"tint alpha 0.5: the translucent one",
       [](StaticShape* o, StaticShape*) { o->setTintColor(ColorF{1, 1, 1, 0.5f}); }, 0, 1},
      {"destroyed, drawn when destroyed: both",
       [](StaticShape* o, StaticShape*) { o->setDamageState(ShapeBase::Destroyed); }, 1, 1},
  };
  U32 key = 1000;
  for (const Case& c : cases) {
    StaticShape* carrier = new StaticShape;
    carrier->setDataBlock(dynamic_cast<StaticShapeData*>(Sim::findObject("DrawnCrate")));
    adopt(carrier);
    StaticShape* obj = new StaticShape;
    obj->setDataBlock(dynamic_cast<StaticShapeData*>(Sim::findObject("DrawnCrate")));
    adopt(obj);
    c.setUp(obj, carrier);
    SceneState* state = viewState(Point3F(0, -10, 1), gServerSceneGraph, 100, 500, 1000);
    // Starts a new frame count, so that didRenderLastRender below speaks of the preparation that
    // follows and not of an earlier case.
    ShapeBase::incRenderFrame();
    // The return value is false even though images are queued, so the result has to be read from
    // the state's counters. The increased key makes this a first visit for the object.
    EXPECT_FALSE(obj->prepRenderImage(state, ++key, 0xFFFFFFFFu, false)) << c.what;
    EXPECT_EQ(state->getNumOpaqueImages(), c.opaque) << c.what;
    EXPECT_EQ(state->getNumImages() - state->getNumOpaqueImages(), c.translucent) << c.what;
    EXPECT_TRUE(obj->didRenderLastRender()) << c.what;
    EXPECT_NEAR(obj->getRenderDistance(), (obj->getRenderPosition() - Point3F(0, -10, 1)).len(),
                1e-5f)
        << c.what;
    EXPECT_EQ(TSShapeInstance::smScreenError, configured) << c.what;
    // Once per state key and start zone.
    const U32 before = state->getNumImages();
    obj->prepRenderImage(state, key, 0xFFFFFFFFu, false);
    EXPECT_EQ(state->getNumImages(), before) << c.what << ": the same key and zone again";
    obj->prepRenderImage(state, key, 0, false);
    // The same key with another start zone counts as a new visit and queues the full set again: an
    // object with 2 images ends at 4.
    EXPECT_EQ(state->getNumImages(), 2 * before) << c.what << ": another start zone";
    delete state;
    obj->deleteObject();
    carrier->deleteObject();
  }

  // A destroyed object whose datablock does not draw it when destroyed queues nothing.
  Con::evaluate("datablock StaticShapeData(HiddenWreck) { shapeFile = \"base/world/crate.dts\"; "
                "renderWhenDestroyed = false; };");
  StaticShape* wreck = new StaticShape;
  wreck->setDataBlock(dynamic_cast<StaticShapeData*>(Sim::findObject("HiddenWreck")));
  adopt(wreck);
  wreck->setDamageState(ShapeBase::Destroyed);
  SceneState* state = viewState(Point3F(0, -10, 1), gServerSceneGraph, 100, 500, 1000);
  wreck->prepRenderImage(state, ++key, 0xFFFFFFFFu, false);
  EXPECT_EQ(state->getNumImages(), 0u);
  delete state;
}

TEST_F(ShapeBaseTest, ShadowsReachTheObjectShadowRecordWithTheDatablocksChoices) {
  qvObjectShadows::installHooks(&kShadowTap);
  gShadows.clear();
  ShapeBase* plain = shape("Plain", crateData("ShadowCrate", "shadowEnable = true; shadowCanMove = true;"));
  Con::evaluate("datablock StaticShapeData(StillShadow) { shapeFile = \"base/world/crate.dts\"; };"
                "datablock StaticShapeData(MovingShadow) { shapeFile = \"base/world/crate.dts\"; "
                "isMovable = true; shadowCanMove = true; shadowCanAnimate = false; };"
                "datablock StaticShapeData(NoShadow) { shapeFile = \"base/world/crate.dts\"; "
                "shadowEnable = false; };");
  StaticShape* objects[3];
  const char* blocks[3] = {"StillShadow", "MovingShadow", "NoShadow"};
  for (U32 i = 0; i < 3; i++) {
    objects[i] = new StaticShape;
    objects[i]->setDataBlock(dynamic_cast<StaticShapeData*>(Sim::findObject(blocks[i])));
    adopt(objects[i]);
  }
  plain->renderShadow(5, 0.25f);
  for (StaticShape* obj : objects)
    obj->renderShadow(7, 0.5f);
  // Removed before the first assertion, since a failing ASSERT leaves the function and would keep
  // the tap installed for later tests.
  qvObjectShadows::installHooks(nullptr);
  ASSERT_EQ(gShadows.size(), 3u) << "no request without shadowEnable";
  // A plain shape asks for levels 2.0 and 2.0, a static shape for 0.7 and 0.2, though no datablock
  // here sets them: the defaults differ by class. Static shapes also cast shadows and animate them
  // unless told otherwise, while the plain one had to switch its shadow on.
  const struct {
    ShapeBase* object;
    F32 distance, fog, generic, none;
    bool moving, animating;
  } want[] = {{plain, 5, 0.25f, 2.0f, 2.0f, true, false},
              {objects[0], 7, 0.5f, 0.7f, 0.2f, false, true},
              {objects[1], 7, 0.5f, 0.7f, 0.2f, true, false}};
  for (U32 i = 0; i < 3; i++) {
    const ShadowRequest& r = gShadows[i];
    EXPECT_EQ(r.object, want[i].object) << i;
    EXPECT_EQ(r.instance, want[i].object->getShapeInstance()) << i;
    EXPECT_EQ(r.distance, want[i].distance) << i;
    EXPECT_EQ(r.fogAmount, want[i].fog) << i;
    EXPECT_FLOAT_EQ(r.genericShadowLevel, want[i].generic) << i;
    EXPECT_FLOAT_EQ(r.noShadowLevel, want[i].none) << i;
    EXPECT_EQ(r.shadowNode, 0xFFFFFFFFu) << i;
    EXPECT_EQ(r.moving, want[i].moving) << i;
    EXPECT_EQ(r.animating, want[i].animating) << i;
  }
}

TEST_F(ShapeBaseTest, ViewServicesAnswerForShapeObjectsOnly) {
  shapeBaseInstallViewServices();
  const GuiTSWorldServices& world = GuiTSCtrl::worldServices();
  ASSERT_NE(world.getShape, nullptr);
  ShapeBase* obj = shape("Crate", crateData());
  obj->setScale(Point3F(2, 2, 2));
  Box3F box;
  MatrixF toObject;
  Point3F scale;
  EXPECT_TRUE(world.getShape(obj, &box, &toObject, &scale));
  EXPECT_EQ(scale, Point3F(2, 2, 2));
  EXPECT_EQ(box.min, obj->getWorldBox().min);
  // A TestTicker is a game object but no shape object, so the service has to refuse it instead of
  // treating it as one.
  EXPECT_FALSE(world.getShape(ticker(1), &box, &toObject, &scale));
  GuiTSRayHit hit;
  EXPECT_FALSE(world.castShapeRay(obj, Point3F(50, -10, 0), Point3F(50, 10, 0), &hit));
  // The view's pick of the crate, in the crate's own space.
  ASSERT_TRUE(world.castShapeRay(obj, Point3F(0.1f, -10, 0.5f), Point3F(0.1f, 10, 0.5f), &hit));
  EXPECT_EQ(hit.objectId, obj->getId());
  // The object is scaled by 2, but the ray and the hit are in its unscaled space: the face is met
  // at y -1, which is -10 + 0.45 * 20, and not at -2.
  EXPECT_NEAR((hit.point - Point3F(0.1f, -1, 0.5f)).len(), 0.0f, 1e-4f);
  EXPECT_EQ(hit.normal, Point3F(0, -1, 0));
}
