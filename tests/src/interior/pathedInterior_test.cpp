// Pathed interiors on the tool's two-rooms building (its door is sub-object 0), with real paths
// of markers in the server path table: the path time of the server tick, the setters' clamps,
// the ghost update bit for bit into a client copy, the datablock's sound references and the
// file block.
#include <gtest/gtest.h>

#include <vector>

#include "console/console.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "graphics/textureManager.h"
#include "interior/interiorLMManager.h"
#include "interior/interiorInstance.h"
#include "interior/pathedInterior.h"
#include "instanceWorld.h"
#include "interiorFixtures.h"
#include "scene/pathManager.h"
#include "scene/sceneGraph.h"
#include "scene/simPath.h"
#include "sound/audioDataBlock.h"
#include "../graphics/deviceStart.h"

namespace itest {
namespace {

class GhostPathed : public PathedInterior {
public:
  GhostPathed() { mNetworkFlags |= GhostFlag; }
};

class Pathed : public InteriorTest {
protected:
  static void SetUpTestSuite() {
    static bool started = false;
    if (!started) {
      startInstanceSuite();
    }
    started = true;
  }
  void SetUp() override {
    InteriorTest::SetUp();
    startInstanceWorld(PathManager::init);
    Con::evaluate("datablock PathedInteriorData(TestDoorData) { category = \"doors\"; };");
    data = dynamic_cast<PathedInteriorData*>(Sim::findObject("TestDoorData"));
    ASSERT_NE(data, nullptr);
  }
  void TearDown() override {
    stopInstanceWorld(PathManager::destroy);
    InteriorTest::TearDown();
  }

  // A group with a path of markers `ms` apart (one marker per entry), registered in the root.
  SimGroup* pathGroup(const std::vector<S32>& ms) {
    SimGroup* group = new SimGroup;
    EXPECT_TRUE(group->registerObject());
    Sim::getRootGroup()->addObject(group);
    if (ms.empty())
      return group;
    Path* path = new Path;
    EXPECT_TRUE(path->registerObject());
    group->addObject(path);
    for (size_t i = 0; i < ms.size(); i++) {
      Marker* m = new Marker;
      MatrixF mat(true);
      mat.setPosition(Point3F(0, 0, F32(i)));
      m->setTransform(mat);
      m->mMSToNext = ms[i];
      m->mSmoothingType = Marker::SmoothingTypeLinear;
      EXPECT_TRUE(m->registerObject());
      path->addObject(m);
    }
    path->updatePath();
    return group;
  }

  // A server door in `group` at (5, -0.25, 0).
  PathedInterior* door(SimGroup* group, S32 index = 0) {
    PathedInterior* pi = new PathedInterior;
    pi->mInteriorResName = StringTable->insert("two-rooms.dif");
    pi->mInteriorResIndex = index;
    pi->mBaseTransform.setPosition(Point3F(5, -0.25f, 0));
    pi->setDataBlock(data);
    if (!pi->registerObject()) {
      delete pi;
      return nullptr;
    }
    group->addObject(pi);
    return pi;
  }

  PathedInteriorData* data = nullptr;
};

// A fixed target is reached in steps of at most 32; loops run on and wrap with > T, then < 0.
TEST_F(Pathed, TickStepsThirtyTwoPathMsAndWraps) {
  struct Case {
    const char* what;
    S32 start;
    S32 target;
    std::vector<F64> times;
  };
  const Case cases[] = {
      {"fixed 100 ms", 0, 100, {32, 64, 96, 100, 100}},
      {"fixed 10 ms", 50, 60, {60, 60}},
      {"fixed backward", 2000, 1950, {1968, 1950}},
      {"loop forward", 1950, PathedInterior::LoopForward, {1982, 14, 46}},
      {"loop backward", 40, PathedInterior::LoopBackward, {8, 1976, 1944}},
  };
  SimGroup* group = pathGroup({1000, 1000});
  PathedInterior* pi = door(group);
  ASSERT_NE(pi, nullptr);
  ASSERT_EQ(gServerPathManager->getPathTotalTime(pi->getPathKey()), 2000u);
  for (const Case& c : cases) {
    pi->setPathPosition(c.start);
    pi->setTargetPosition(c.target);
    for (size_t i = 0; i < c.times.size(); i++) {
      pi->processTick(nullptr);
      EXPECT_EQ(pi->getPathTime(), c.times[i]) << c.what << ", tick " << i + 1;
    }
  }
  // The tick tells the clients nothing.
  pi->clearMaskBits(~0u);
  pi->processTick(nullptr);
  EXPECT_EQ(pi->getDirtyBits(), 0u);
}

TEST_F(Pathed, SettersClampAndMarkOnlyChanges) {
  SimGroup* group = pathGroup({1000, 1000});
  PathedInterior* pi = door(group);
  ASSERT_NE(pi, nullptr);
  EXPECT_EQ(pi->getTypeMask(), 8u);
  struct Case {
    S32 position, time;
  } positions[] = {{-5, 0}, {700, 700}, {2500, 2000}};
  for (const Case& c : positions) {
    pi->clearMaskBits(~0u);
    pi->setPathPosition(c.position);
    EXPECT_EQ(pi->getPathTime(), c.time) << c.position;
    EXPECT_EQ(pi->getTargetTime(), c.time) << c.position;
    EXPECT_EQ(pi->getDirtyBits(), 0x60u) << c.position;
  }
  const Case targets[] = {{-3, 0}, {-1, -1}, {-2, -2}, {5000, 2000}, {300, 300}};
  for (const Case& c : targets) {
    pi->setTargetPosition(c.position);
    EXPECT_EQ(pi->getTargetTime(), c.time) << c.position;
  }
  pi->clearMaskBits(~0u);
  pi->setTargetPosition(300);
  EXPECT_EQ(pi->getDirtyBits(), 0u) << "an unchanged target marks nothing";
}

// Without a path, or on a path of total time 0, nothing moves and nothing is sent.
TEST_F(Pathed, NoPathOrEmptyPathKeepsTheTime) {
  SimGroup* bare = pathGroup({});
  SimGroup* empty = pathGroup({0, 0});
  for (SimGroup* group : {bare, empty}) {
    PathedInterior* pi = door(group);
    ASSERT_NE(pi, nullptr);
    pi->clearMaskBits(~0u);
    pi->setTargetPosition(-1);
    pi->setPathPosition(100);
    pi->processTick(nullptr);
    EXPECT_EQ(pi->getPathTime(), 0.0);
    EXPECT_EQ(pi->getTargetTime(), 0);
  }
  PathedInterior* pi = door(bare);
  EXPECT_EQ(pi->getPathKey(), PathedInterior::NoPathKey);
}

// The initial update, then path times and targets, unpacked into a client copy.
TEST_F(Pathed, UpdateRoundTripIntoAClientCopy) {
  SimGroup* group = pathGroup({1000, 1000});
  PathedInterior* pi = door(group);
  ASSERT_NE(pi, nullptr);
  pi->mBaseScale.set(1, 2, 1);
  pi->setPathPosition(1234);
  std::vector<U8> buffer(4096);
  auto send = [&](PathedInterior* to, U32 mask) {
    BitStream out(buffer.data(), S32(buffer.size()));
    pi->packUpdate(nullptr, mask, &out);
    BitStream in(buffer.data(), S32(buffer.size()));
    to->unpackUpdate(nullptr, &in);
    return out.getBitPosition() == in.getBitPosition();
  };
  // A client whose table lacks the path (not sent yet) still reads the update in step.
  GhostPathed* early = new GhostPathed;
  ASSERT_TRUE(send(early, 0xFFFFFFFFu));
  EXPECT_EQ(early->getPathTime(), 1234.0);
  delete early;

  // The client table holds the server's paths.
  const PathManager::PathEntry* entry = gServerPathManager->getPath(pi->getPathKey());
  ASSERT_NE(entry, nullptr);
  gClientPathManager->allocatePathId();
  gClientPathManager->updatePath(0, entry->positions, entry->rotations, entry->msToNext,
                                 entry->smoothingTypes);

  GhostPathed* ghost = new GhostPathed;
  ASSERT_TRUE(send(ghost, 0xFFFFFFFFu));
  ASSERT_TRUE(ghost->registerObject());
  EXPECT_STREQ(ghost->mInteriorResName, "two-rooms.dif");
  EXPECT_EQ(ghost->mInteriorResIndex, 0);
  EXPECT_EQ(ghost->mBaseScale, Point3F(1, 2, 1));
  EXPECT_EQ(ghost->getPathKeyValue(), pi->getPathKeyValue());
  EXPECT_EQ(ghost->getPathTime(), 1234.0);
  EXPECT_EQ(ghost->getTargetTime(), 1234);
  EXPECT_EQ(ghost->getTransform().getPosition(), Point3F(5, -0.25f, 0));
  EXPECT_EQ(PathedInterior::getClientPathedInteriors(), ghost);
  for (S32 target : {-1, -2, 1999}) {
    pi->setTargetPosition(target);
    ASSERT_TRUE(send(ghost, PathedInterior::TargetMask));
    EXPECT_EQ(ghost->getTargetTime(), target);
  }
  pi->setPathPosition(2000);
  ASSERT_TRUE(send(ghost, PathedInterior::PositionMask));
  EXPECT_EQ(ghost->getPathTime(), 2000.0);
  ghost->deleteObject();
  EXPECT_EQ(PathedInterior::getClientPathedInteriors(), nullptr);

  // An interior index from the network that names no sub-object refuses the copy.
  pi->mInteriorResIndex = 3;
  GhostPathed* bad = new GhostPathed;
  ASSERT_TRUE(send(bad, 0xFFFFFFFFu));
  EXPECT_FALSE(bad->registerObject());
  delete bad;
  EXPECT_NE(printedText().find("PathedInterior: bad interior index 3"), std::string::npos);
}

// Each sound travels as a datablock reference; a client's preload resolves the ids.
TEST_F(Pathed, DatablockCarriesThreeSoundReferences) {
  Con::evaluate("datablock AudioProfile(DoorStart) { filename = \"a.wav\"; };"
                "datablock AudioProfile(DoorStop) { filename = \"b.wav\"; };");
  AudioProfile* start = dynamic_cast<AudioProfile*>(Sim::findObject("DoorStart"));
  AudioProfile* stop = dynamic_cast<AudioProfile*>(Sim::findObject("DoorStop"));
  ASSERT_TRUE(start && stop);
  data->sound[PathedInteriorData::StartSound] = start;
  data->sound[PathedInteriorData::StopSound] = stop;
  std::vector<U8> buffer(1024);
  BitStream out(buffer.data(), S32(buffer.size()));
  data->packData(&out);
  BitStream in(buffer.data(), S32(buffer.size()));
  PathedInteriorData copy;
  copy.unpackData(&in);
  EXPECT_EQ(out.getBitPosition(), in.getBitPosition());
  EXPECT_EQ(copy.soundIds[0], start->getId());
  EXPECT_EQ(copy.soundIds[1], 0u);
  EXPECT_EQ(copy.soundIds[2], stop->getId());
  // Sent on again before the preload: the held ids.
  BitStream again(buffer.data(), S32(buffer.size()));
  copy.packData(&again);
  EXPECT_EQ(again.getBitPosition(), out.getBitPosition());
  char error[256] = "";
  ASSERT_TRUE(copy.preload(false, error, sizeof error));
  EXPECT_EQ(copy.sound[0], start);
  EXPECT_EQ(copy.sound[1], nullptr);
  EXPECT_EQ(copy.sound[2], stop);
}

TEST_F(Pathed, FileBlockRoundTrip) {
  PathedInterior source;
  source.mName = StringTable->insert("door1");
  source.mInteriorResName = StringTable->insert("world/interiors/building.dif");
  source.mInteriorResIndex = 2;
  source.mPathIndex = 7;
  source.mOffset.set(1.5f, -2, 3);
  source.mNameList.push_back(StringTable->insert("a"));
  source.mNameList.push_back(StringTable->insert("bb"));
  std::vector<U8> bytes(256);
  MemStream out(U32(bytes.size()), bytes.data());
  ASSERT_TRUE(source.writePI(out));
  const U32 size = out.getPosition();
  EXPECT_EQ(size, 6u + 29 + 4 + 4 + 12 + 4 + 2 + 3);
  MemStream in(size, bytes.data());
  PathedInterior copy;
  ASSERT_TRUE(copy.readPI(in));
  EXPECT_STREQ(copy.mName, "door1");
  EXPECT_STREQ(copy.mInteriorResName, "world/interiors/building.dif");
  EXPECT_EQ(copy.mInteriorResIndex, 2);
  EXPECT_EQ(copy.mPathIndex, 7u);
  EXPECT_EQ(copy.mOffset, Point3F(1.5f, -2, 3));
  ASSERT_EQ(copy.mNameList.size(), 2u);
  EXPECT_STREQ(copy.mNameList[1], "bb");
  // Cut short: a failure, not a crash.
  MemStream cut(size - 3, bytes.data());
  PathedInterior broken;
  EXPECT_FALSE(broken.readPI(cut));
}

// "magicButton" on a building without the trigger table: the door still comes, on its path.
TEST_F(Pathed, MagicButtonDoorMovesAlongItsPath) {
  Con::evaluate("datablock PathedInteriorData(PathedDefault) { category = \"doors\"; };");
  InteriorInstance* inst = new InteriorInstance;
  inst->setDataField(StringTable->insert("interiorFile"), nullptr, "two-rooms.dif");
  ASSERT_TRUE(inst->registerObject());
  SimGroup* home = pathGroup({});
  home->addObject(inst);
  tapOn();
  Con::executef(inst, 1, "magicButton");
  EXPECT_NE(printedText().find("magicButton: no trigger class, trigger door1Trigger skipped"),
            std::string::npos);
  PathedInterior* pi = dynamic_cast<PathedInterior*>(Sim::findObject("door1"));
  ASSERT_NE(pi, nullptr);
  EXPECT_EQ(pi->getGroup(), dynamic_cast<SimGroup*>(Sim::findObject("door1_g")));
  EXPECT_EQ(pi->getGroup()->getGroup(), home);
  EXPECT_EQ(pi->getTypeMask(), 8u);
  // translate(-p) x object-to-world, p = the placed offset (5, -0.25, 0).
  EXPECT_EQ(pi->mBaseTransform.getPosition(), Point3F(-5, 0.25f, 0));
  Con::executef(pi, 2, "setTargetPosition", "100");
  std::vector<F64> times;
  for (int i = 0; i < 4; i++) {
    pi->processTick(nullptr);
    times.push_back(pi->getPathTime());
  }
  EXPECT_EQ(times, (std::vector<F64>{32, 64, 96, 100}));
  Con::executef(pi, 2, "setPathPosition", "-5");
  EXPECT_EQ(pi->getPathTime(), 0.0);
}

}  // namespace
}  // namespace itest
