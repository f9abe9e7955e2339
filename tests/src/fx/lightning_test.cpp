// The lightning storms over a real local connection pair (the game tests' fixture): the strike
// intervals, the server's choice of target and its "applyDamage" call, the strike events' bits
// on a ghosted and an unghosted connection, the client strikes with their bolts, ground and
// thunder, the procedural bolts themselves, and the weather storm's bolts, envelopes and thunder
// point. Targets are test boxes with the player type bit and a "Player" double (a class of that
// name, as the class test looks for); sounds are observed through the sound layer's call tap.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../game/connectionTestWorld.h"
#include "../game/fuzzSeeds.h"
#include "../game/gameTestEnv.h"
#include "../game/gameTestSupport.h"
#include "../net/netTestSupport.h"
#include "../scene/sceneTestSupport.h"
#include "console/console.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "fx/lightning.h"
#include "fx/weatherLightning.h"
#include "game/camera.h"
#include "game/clientObject.h"
#include "game/gameConnection.h"
#include "scene/sceneContainer.h"
#include "scene/sceneGraph.h"
#include "scene/sceneState.h"
#include "sound/audio.h"
#include "sound/audioDataBlock.h"
#include "sound/device/wiial.h"

namespace lightningTest {

// A player double: a box with the player type bit, found by the storm's class test by its name.
class Player : public GameBase {
  typedef GameBase Parent;

public:
  // The bit is set in the constructor so that it is already in the mask when onAdd puts the object
  // into the scene.
  Player() { mTypeMask |= LightningShared::kPlayerObjectType; }
  DECLARE_CONOBJECT(Player);
  // Gives the double a 2 x 2 x 2 box standing on its origin, so its centre lies one unit above the
  // position it is given. The world box has to be recomputed from mObjBox before addToScene, or
  // the scene would file the object under its old bounds.
  bool onAdd() override {
    if (!Parent::onAdd())
      return false;
    mObjBox = Box3F(Point3F(-1, -1, 0), Point3F(1, 1, 2), true);
    resetWorldBox();
    addToScene();
    return true;
  }
  // Undoes onAdd in reverse: out of the scene first, while the parent's part of the object is
  // still registered.
  void onRemove() override {
    removeFromScene();
    Parent::onRemove();
  }
  // Tests the segment against mObjBox, so both points are taken in the object's own space. The hit
  // is reported as the fraction t along the segment, and info is left untouched on a miss.
  bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override {
    F32 t;
    Point3F n;
    if (!mObjBox.collideLine(start, end, &t, &n))
      return false;
    info->t = t;
    info->normal = n;
    info->object = this;
    return true;
  }
};

IMPLEMENT_CO_NETOBJECT_V1(Player);

}  // namespace lightningTest

namespace {

// Console lines in the order printed. It lives at file scope because the print tap is a lambda
// without captures and can reach only globals; SetUp empties it for each test.
std::vector<std::string> gLines;
// Counted sound calls by profile name. Reading a name that was never counted through operator[]
// inserts it with 0, so tests can compare without a lookup first.
std::map<std::string, int> gPlayed;

// Compares whole lines, not substrings, so an expected message must match the printed one to the
// last character.
size_t count(const std::string& line) {
  size_t n = 0;
  for (const std::string& l : gLines)
    n += l == line;
  return n;
}

// Builds the world, the console taps and the datablocks that the tests share. A typical test
// creates a storm on the server, calls connect, fetches the client's copy with GetClientObject,
// and then strikes or processes an event by hand.
class LightningTest : public GameTest {
protected:
  void SetUp() override {
    GameTest::SetUp();
    startConnectionTestWorld();
    GameConnection::setChaseQueueSize(0);
    gLines.clear();
    gPlayed.clear();
    Con::setPrintTap([](ConsoleLogEntry::Level, const char* line) { gLines.push_back(line); });
    // Counts just the calls whose play flag is clear and whose profile has a name. A null or
    // unnamed profile leaves gPlayed as it was.
    alxSetCallTap([](const AudioProfile* p, U32, bool play) {
      if (!play && p && p->getName())
        gPlayed[p->getName()]++;
    });
    // Storm's one thunder sound sits in slot 2 on purpose, so that tests can see it moved to slot
    // 0. Storm::applyDamage records each hit: $hits counts them, and $hit holds "storm target",
    // position and normal, separated by tabs. Quiet has no such function, so its strikes leave
    // both globals alone.
    Con::evaluate(
        "datablock AudioDescription(BoltDesc) { volume = 1; };"
        "datablock AudioProfile(Thunder1) { filename = \"thunder.wav\"; description = BoltDesc; };"
        "datablock AudioProfile(StrikeSnd) { filename = \"strike.wav\"; description = BoltDesc; };"
        "datablock LightningData(Storm) { thunderSounds[2] = Thunder1; strikeSound = StrikeSnd; };"
        "datablock LightningData(Quiet) { category = \"\"; };"
        "datablock WeatherLightningData(Weather) { thunderSounds[1] = Thunder1; };"
        "datablock CameraData(CamData) { mass = 1; };"
        "function Storm::applyDamage(%db, %storm, %target, %pos, %normal) {"
        "  $hits++; $hit = %storm SPC %target TAB %pos TAB %normal; }");
    Con::setIntVariable("$hits", 0);
    Con::setVariable("$hit", "");
  }
  // The taps come off before the base class tears the world down, so output from the teardown is
  // not recorded. The resource manager goes last, after the objects of the base fixture.
  void TearDown() override {
    alxSetCallTap(nullptr);
    Con::setPrintTap(nullptr);
    GameTest::TearDown();
    ResManager::destroy();
  }

  // A storm box centred at (0, 0, 50), 100 units each way; no strikes of its own unless asked.
  static Lightning* storm(const char* extra = "", const char* db = "Storm") {
    // The extra text is pasted after the defaults, so a field set there overrides them. With
    // strikesPerMinute at 0 the interval is 2147483647 ms, which keeps processTick from striking
    // during a test. Position and scale give a world box from (-50, -50, 0) to (50, 50, 100).
    Con::evaluatef("new Lightning(TheStorm) { dataBlock = %s; position = \"0 0 50\";"
                   " scale = \"100 100 100\"; strikesPerMinute = 0; strikeRadius = 200; %s };",
                   db, extra);
    Lightning* s = nullptr;
    Sim::findObject("TheStorm", s);
    return s;
  }
  // Uses the same box as storm(), so a start fraction means the same place for both kinds: x =
  // (fraction - 0.5) * 100.
  static WeatherLightning* weather() {
    Con::evaluate("new WeatherLightning(TheWeather) { dataBlock = Weather; position = \"0 0 50\";"
                  " scale = \"100 100 100\"; strikesPerMinute = 0; };");
    WeatherLightning* w = nullptr;
    Sim::findObject("TheWeather", w);
    return w;
  }
  // A server box with the given type bits, from `min` to `max`.
  static TestSceneBox* box(const char* name, const char* bounds, U32 type) {
    // The bounds text holds six numbers, the minimum corner and then the maximum, as in "-1 -1 0 1
    // 1 2".
    Con::evaluatef("new TestSceneBox(%s) { box = \"%s\"; typeMask = %u; };", name, bounds, type);
    TestSceneBox* b = nullptr;
    Sim::findObject(name, b);
    return b;
  }
  // A client-side ground box (as the bolt's downward ray sees it).
  static TestSceneBox* clientGround(const Box3F& bounds, U32 type) {
    // Built in C++ and not by script because the box must be marked as a client copy before it is
    // registered.
    TestSceneBox* copy = new TestSceneBox;
    copy->mBox = bounds;
    copy->mBoxType = S32(type);
    copy->markAsClientCopy();
    EXPECT_TRUE(copy->registerObject());
    return copy;
  }
  // The datablock and adopt come from the base fixture. The resulting box is centred one unit
  // above the given point.
  lightningTest::Player* player(const Point3F& at) {
    lightningTest::Player* p = new lightningTest::Player;
    p->setDataBlock(data);
    MatrixF m(true);
    m.setPosition(at);
    p->setTransform(m);
    adopt(p);
    return p;
  }
  // The local pair with a camera at `cameraAt` as the control object, ghosting on.
  void connect(const Point3F& cameraAt = Point3F(0, 0, 10)) {
    // A fatal failure in here ends only this helper, not the test that called it. Tests therefore
    // still check their client copies for null after connecting.
    ASSERT_NO_FATAL_FAILURE(connectCameraPair(cameraAt, &client, &server));
  }

  // Both ends stay null until connect is called. Events are packed for the server end and unpacked
  // or processed on the client end.
  GameConnection* client = nullptr;
  GameConnection* server = nullptr;
};

// ---- timing ------------------------------------------------------------------------------------

TEST(LightningInterval, RatesPerMinuteGiveSaturatedTruncatedIntervals) {
  // The interval is 60000 ms divided by the rate, cut to whole milliseconds: 9 per minute gives
  // 6666.67, so 6666, and INT_MAX gives less than 1, so 0. A rate of 0 ends at the largest signed
  // value and negative rates end at 0.
  struct Case {
    S32 perMinute;
    U32 ms;
  } cases[] = {{12, 5000},       {9, 6666},  {1, 60000},      {60000, 1},
               {0, 2147483647u}, {-1, 0},    {-12, 0},        {INT_MIN, 0},
               {INT_MAX, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(lightningStrikeInterval(c.perMinute), c.ms) << c.perMinute << " per minute";
}

TEST_F(LightningTest, TheServerStrikesOnceWhenItsClockPassesTheInterval) {
  // Every strike hits the one exposed target, so the script's count counts strikes.
  box("Target", "-1 -1 0 1 1 2", LightningShared::kPlayerObjectType);
  // The counts fit a clock that gains 8 ms per tick and must pass the interval, not just reach it.
  // At 12 per minute 625 ticks make exactly 5000 ms and no strike, and tick 626 strikes at 5008.
  // The 8 ms left over carry on, so the second strike comes at tick 1251, not 1252. With a
  // negative rate the interval is 0 and each tick strikes once.
  struct Case {
    S32 perMinute;
    U32 ticks;
    S32 strikes;
  } cases[] = {{12, 625, 0}, {12, 626, 1}, {12, 1250, 1}, {12, 1251, 2},
               {0, 2000, 0}, {-1, 10, 10}, {9, 833, 0}, {9, 834, 1}};
  for (const Case& c : cases) {
    Lightning* s = storm("chanceToHitTarget = 1;");
    ASSERT_NE(s, nullptr);
    s->strikesPerMinute = c.perMinute;
    Con::setIntVariable("$hits", 0);
    for (U32 i = 0; i < c.ticks; i++)
      s->processTick(nullptr);
    EXPECT_EQ(Con::getIntVariable("$hits"), c.strikes) << c.perMinute << "/min, " << c.ticks;
    // Each round creates a storm under the same name, so the old one has to go before the next
    // lookup by that name.
    s->deleteObject();
  }
}

// ---- targets -----------------------------------------------------------------------------------

TEST_F(LightningTest, TheHighestExposedCandidateIsHitAndReportedExactly) {
  // Low has its top at z 2 and High at z 10, and both lie inside the strike radius of 200. They
  // carry two different type bits, so this also shows that vehicles and damagable items are both
  // accepted as targets.
  TestSceneBox* low = box("Low", "9 -1 0 11 1 2", LightningShared::kVehicleObjectType);
  TestSceneBox* high = box("High", "-21 4 0 -19 6 10", LightningShared::kDamagableItemObjectType);
  Lightning* s = storm("chanceToHitTarget = 1;");
  ASSERT_TRUE(low && high && s);
  // Called directly, which leaves the interval clock out of the test.
  s->strikeRandomPoint();
  EXPECT_EQ(Con::getIntVariable("$hits"), 1);
  char want[128];
  // The reported position is the centre of the target's box, not its top: High runs from (-21, 4,
  // 0) to (-19, 6, 10), which gives (-20, 5, 5). The normal points straight up.
  dSprintf(want, sizeof(want), "%u %u\t-20 5 5\t0 0 1", s->getId(), high->getId());
  EXPECT_STREQ(Con::getVariable("$hit"), want);

  // Covered by a static roof, the high one is no candidate; the low one is hit.
  box("Roof", "-30 0 50 -10 10 51", LightningShared::kStaticObjectType);
  // The roof spans x -30 to -10 and y 0 to 10 at height 50, right over High, while Low at x 9 to
  // 11 stays open to the sky.
  s->strikeRandomPoint();
  dSprintf(want, sizeof(want), "%u %u\t10 0 1\t0 0 1", s->getId(), low->getId());
  EXPECT_STREQ(Con::getVariable("$hit"), want);

  // A failed chance roll strikes nobody.
  s->chanceToHitTarget = -1;
  // The two strikes above have left $hits at 2, so it is cleared to make a further hit visible.
  Con::setIntVariable("$hits", 0);
  s->strikeRandomPoint();
  EXPECT_EQ(Con::getIntVariable("$hits"), 0);
}

TEST_F(LightningTest, APlayerWithoutAControllingClientIsNeverStruck) {
  // This needs the Player double: a plain test box with the same type bit is struck without any
  // client, as the other tests show. The rule therefore hangs on the class and not on the bit.
  lightningTest::Player* p = player(Point3F(3, 3, 0));
  Lightning* s = storm("chanceToHitTarget = 1;");
  ASSERT_TRUE(p && s);
  // The target is chosen with a random part, so one quiet strike would prove little; twenty are
  // tried.
  for (int i = 0; i < 20; i++)
    s->strikeRandomPoint();
  EXPECT_EQ(Con::getIntVariable("$hits"), 0);

  GameConnection* owner = new GameConnection;
  owner->registerObject();
  p->setControllingClient(owner);
  s->strikeRandomPoint();
  EXPECT_EQ(Con::getIntVariable("$hits"), 1);
  char want[128];
  dSprintf(want, sizeof(want), "%u %u\t3 3 1\t0 0 1", s->getId(), p->getId());
  EXPECT_STREQ(Con::getVariable("$hit"), want);
  // The player outlives the connection here, so the link is cleared before the connection is
  // deleted.
  p->setControllingClient(nullptr);
  owner->deleteObject();
}

TEST_F(LightningTest, ADatablockWithoutApplyDamageStillStrikesItsTarget) {
  // Scoped always, and before connecting, so that the target is ghosted and the strike event can
  // name it to the client.
  box("Target", "-1 -1 0 1 1 2", LightningShared::kPlayerObjectType)->setScopeAlways();
  Lightning* s = storm("chanceToHitTarget = 1;", "Quiet");
  ASSERT_NE(s, nullptr);
  connect();
  Lightning* ghost = GetClientObject<Lightning>(s);
  ASSERT_NE(ghost, nullptr);
  s->strikeRandomPoint();
  // Gives the posted event time to travel to the client and be processed there.
  gameStep(100);
  EXPECT_EQ(Con::getIntVariable("$hits"), 0);
  ASSERT_NE(ghost->getStrikes(), nullptr);
  EXPECT_FLOAT_EQ(ghost->getStrikes()->hitX, 0.0f);
  EXPECT_FLOAT_EQ(ghost->getStrikes()->hitY, 0.0f);
  // The target's box runs from z 0 to 2, so the bolt ends at 1, inside the target and not on its
  // top.
  EXPECT_FLOAT_EQ(ghost->getStrikes()->bolts[0].endPoint.z, 1.0f) << "the target's centre";
}

// ---- events ------------------------------------------------------------------------------------

TEST_F(LightningTest, StrikeEventsCarryTheirBitsOnGhostedAndUnghostedConnections) {
  TestSceneBox* target = box("Target", "-1 -1 0 1 1 2", LightningShared::kPlayerObjectType);
  target->setScopeAlways();
  Lightning* s = storm();
  WeatherLightning* w = weather();
  ASSERT_TRUE(s && w);
  connect();
  Lightning* ghost = GetClientObject<Lightning>(s);
  WeatherLightning* weatherGhost = GetClientObject<WeatherLightning>(w);
  TestSceneBox* targetGhost = GetClientObject<TestSceneBox>(target);
  ASSERT_TRUE(ghost && weatherGhost && targetGhost);
  // It is registered but has no ghosts, so packing for it takes the path where the storm has no
  // ghost index.
  GameConnection* other = new GameConnection;  // a second client with nothing ghosted
  other->registerObject();

  // The sums follow the fields in the order written: a flag that the storm is ghosted, its 13-bit
  // index, two 10-bit start fractions, a flag for a target and the target's 13-bit index. That
  // makes 35 bits untargeted and 48 targeted. The weather event has no target flag, so it takes
  // 34. An unghosted storm costs the first flag alone.
  struct Case {
    const char* what;
    NetConnection* connection;
    SceneObject* target;
    bool weather;
    U32 bits;
  } cases[] = {{"untargeted", server, nullptr, false, 1 + 13 + 10 + 10 + 1},
               {"targeted", server, target, false, 1 + 13 + 10 + 10 + 1 + 13},
               {"not ghosted", other, target, false, 1},
               {"weather", server, nullptr, true, 1 + 13 + 10 + 10},
               {"weather not ghosted", other, nullptr, true, 1}};
  for (const Case& c : cases) {
    U8 buf[64] = {};
    BitStream out(buf, sizeof(buf));
    LightningStrikeEvent strike;
    WeatherLightningStrikeEvent flash;
    strike.lightning = s;
    strike.target = c.target;
    strike.startX = flash.startX = 0.75f;
    strike.startY = flash.startY = 0.2f;
    flash.lightning = w;
    if (c.weather)
      flash.pack(c.connection, &out);
    else
      strike.pack(c.connection, &out);
    EXPECT_EQ(U32(out.getBitPosition()), c.bits) << c.what;
    // For the other connection the stream holds one cleared flag, so there is nothing to read
    // back.
    if (c.connection != server)
      continue;
    BitStream in(buf, sizeof(buf));
    if (c.weather) {
      WeatherLightningStrikeEvent back;
      back.unpack(client, &in);
      EXPECT_EQ(back.lightning.getObject(), weatherGhost) << c.what;
      // The fraction travels as a whole number of 1/1023 steps, cut and not rounded: 0.75 * 1023 =
      // 767.25 becomes 767, and below 0.2 * 1023 = 204.6 becomes 204, not 205.
      EXPECT_FLOAT_EQ(back.startX, F32(U32(0.75f * 1023)) / 1023) << c.what;
    } else {
      LightningStrikeEvent back;
      back.unpack(client, &in);
      EXPECT_EQ(back.lightning.getObject(), ghost) << c.what;
      EXPECT_FLOAT_EQ(back.startY, F32(U32(0.2f * 1023)) / 1023) << c.what;
      EXPECT_EQ(back.target.getObject(), c.target ? targetGhost : nullptr) << c.what;
    }
    // Reading must consume exactly what was written, or whatever follows in the same packet would
    // be read from the wrong bit.
    EXPECT_EQ(in.getBitPosition(), out.getBitPosition()) << c.what;
  }

  // A target index the client cannot resolve: the message, and an untargeted strike.
  U8 buf[64] = {};
  // A targeted strike written by hand, field by field in the order that pack uses. The storm's
  // index is real, but 4000 fits in 13 bits and names no ghost on the client.
  BitStream out(buf, sizeof(buf));
  out.writeFlag(true);
  out.writeInt(server->getGhostIndex(s), 13);
  out.writeFloat(0.5f, 10);
  out.writeFloat(0.5f, 10);
  out.writeFlag(true);
  out.writeInt(4000, 13);
  BitStream in(buf, sizeof(buf));
  LightningStrikeEvent back;
  back.unpack(client, &in);
  EXPECT_EQ(count("LightningStrikeEvent::unpack: could not resolve target ghost properly"), 1u);
  EXPECT_EQ(back.target.getObject(), nullptr);
  back.process(client);
  ASSERT_NE(ghost->getStrikes(), nullptr);
  // The start fraction 0.5 arrives as 511/1023, about 0.4995, which puts the strike at x = -0.049
  // in the 100 unit wide box. The tolerance of 0.05 just covers this loss.
  EXPECT_NEAR(ghost->getStrikes()->hitX, 0.0f, 0.05f);

  // One event per client connection: the ghosted one draws it.
  ASSERT_TRUE(Sim::gClientGroup);
  // In the client group the second connection is served by the storm as well, though it has no
  // ghost of it.
  Sim::gClientGroup->addObject(other);
  // Counted in a lambda called on the spot, so that the result can be const.
  const U32 before = [&] {
    U32 n = 0;
    for (const Lightning::Strike* k = ghost->getStrikes(); k; k = k->next)
      n++;
    return n;
  }();
  s->warningFlashes();
  gameStep(100);
  U32 after = 0;
  for (const Lightning::Strike* k = ghost->getStrikes(); k; k = k->next)
    after++;
  // Exactly one more strike shows that the event sent to the unghosted connection added nothing to
  // this ghost.
  EXPECT_EQ(after, before + 1);
  other->deleteObject();
}

// ---- client strikes ----------------------------------------------------------------------------

TEST_F(LightningTest, ClientStrikesMakeThreeBoltsToTheGroundAndLive1Point6Seconds) {
  Lightning* s = storm("strikeWidth = 3; boltStartRadius = 5;");
  ASSERT_NE(s, nullptr);
  connect();
  Lightning* ghost = GetClientObject<Lightning>(s);
  ASSERT_NE(ghost, nullptr);
  // The copy's boxes follow the received scale, not the constructor's 512 x 512 x 300.
  EXPECT_EQ(ghost->getWorldBox().min, Point3F(-50, -50, 0));
  EXPECT_EQ(ghost->getWorldBox().max, Point3F(50, 50, 100));
  // A scale changed later reaches the copy through an inspector apply, boxes included.
  s->setScale(Point3F(60, 80, 100));
  // Setting the scale alone is a server-side change; the apply is what gets it sent, and gameStep
  // then lets it arrive. With the centre at (0, 0, 50), a scale of (60, 80, 100) gives a box from
  // (-30, -40, 0) to (30, 40, 100).
  s->inspectPostApply();
  gameStep(100);
  EXPECT_EQ(ghost->getWorldBox().min, Point3F(-30, -40, 0));
  EXPECT_EQ(ghost->getWorldBox().max, Point3F(30, 40, 100));
  // Back to 100 units each way, since the hit points in the table below are worked out for that
  // size.
  s->setScale(Point3F(100, 100, 100));
  s->inspectPostApply();
  gameStep(100);

  clientGround(Box3F(Point3F(20, -30, -1), Point3F(30, -20, 3), true),
               LightningShared::kStaticObjectType);
  // A fraction of 0.75 gives (0.75 - 0.5) * 100 = 25 and 0.25 gives -25, which is above the ground
  // box, whose top is at 3. The events are processed without being packed, so the fractions keep
  // their full precision.
  struct Case {
    F32 fx, fy;
    Point3F hit;
  } cases[] = {{0.75f, 0.25f, Point3F(25, -25, 3)},  // onto the ground box
               {0.1f, 0.9f, Point3F(-40, 40, 0)}};   // nothing below, no terrain: height 0
  for (const Case& c : cases) {
    LightningStrikeEvent event;
    event.lightning = ghost;
    event.startX = c.fx;
    event.startY = c.fy;
    event.process(client);
    // The newest strike is at the head of the list, so in the second round this is the second
    // strike, although the first is still alive.
    const Lightning::Strike* k = ghost->getStrikes();
    ASSERT_NE(k, nullptr);
    EXPECT_FLOAT_EQ(k->hitX, c.hit.x);
    EXPECT_FLOAT_EQ(k->hitY, c.hit.y);
    for (const LightningBolt& b : k->bolts) {
      EXPECT_NEAR((b.endPoint - c.hit).len(), 0.0f, 1e-4f);
      // Bolts start at the top of the storm's box, each up to 5 units from the hit point on either
      // axis, as boltStartRadius asks.
      EXPECT_FLOAT_EQ(b.startPoint.z, 100.0f);
      EXPECT_LE(mFabs(b.startPoint.x - c.hit.x), 5.0f);
      EXPECT_LE(mFabs(b.startPoint.y - c.hit.y), 5.0f);
      EXPECT_EQ(b.width, 3.0f);
      EXPECT_EQ(b.coarseNodes.count, 10u);
      // Ten coarse nodes bound nine segments, and each segment has its own fine path.
      EXPECT_EQ(b.minorNodes.size(), 9u);
      EXPECT_GE(b.showDelay, 0.0f);
      EXPECT_LE(b.showDelay, 0.25f);
    }
  }
  // One sound per strike, not one per bolt: two strikes with three bolts each give 2.
  EXPECT_EQ(gPlayed["StrikeSnd"], 2);
  ghost->advanceTime(1.0f);
  EXPECT_NE(ghost->getStrikes(), nullptr);
  // The total is now 1.7 s, past the 1.6 s a strike lives. Both strikes were made at the same
  // moment, so both are gone.
  ghost->advanceTime(0.7f);
  EXPECT_EQ(ghost->getStrikes(), nullptr);
}

TEST_F(LightningTest, ThunderPlaysAtOnceNearbyAndAfterTheSoundsTravelTimeFarther) {
  Lightning* s = storm();
  ASSERT_NE(s, nullptr);
  connect(Point3F(0, 0, 10));
  Lightning* ghost = GetClientObject<Lightning>(s);
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->getLightningData()->thunderCount, 1u);

  // 5 m away horizontally: 0.015 s, played at once.
  LightningStrikeEvent near;
  near.lightning = ghost;
  // In the 100 unit box 0.55 means x = 5, and at 330 m/s sound needs 5 / 330 = 0.015 s from there.
  near.startX = 0.55f;
  near.startY = 0.5f;
  near.process(client);
  EXPECT_EQ(gPlayed["Thunder1"], 1);
  EXPECT_EQ(ghost->getPendingThunders(), nullptr);

  // 33 m: 0.1 s of frame time later.
  LightningStrikeEvent far;
  far.lightning = ghost;
  // 0.83 means x = 33, and 33 / 330 = 0.1 s, long enough to be queued.
  far.startX = 0.83f;
  far.startY = 0.5f;
  far.process(client);
  ASSERT_NE(ghost->getPendingThunders(), nullptr);
  EXPECT_NEAR(ghost->getPendingThunders()->delay, 0.1f, 1e-4f);
  ghost->advanceTime(0.05f);
  EXPECT_EQ(gPlayed["Thunder1"], 1);
  // 0.05 + 0.06 = 0.11 s, just past the delay of 0.1 s, so the queued thunder plays now and leaves
  // the list.
  ghost->advanceTime(0.06f);
  EXPECT_EQ(gPlayed["Thunder1"], 2);
  EXPECT_EQ(ghost->getPendingThunders(), nullptr);
  EXPECT_FLOAT_EQ(Lightning::thunderDelay(Point3F(0, 0, 500), 0, 33), 0.1f) << "z is ignored";
}

// ---- bolts -------------------------------------------------------------------------------------

TEST(LightningBolt, PathsKeepTheirEndsAndCountsStayInRoom) {
  // The node count is held between 2 and 10: asking for 1 gives 2, and asking for 40 gives 10.
  struct Case {
    const char* what;
    Point3F from, to;
    U32 count, wantCount;
  } cases[] = {{"two nodes", {0, 0, 10}, {0, 0, 0}, 2, 2},
               {"one node asked", {0, 0, 10}, {3, 0, 0}, 1, 2},
               {"too many asked", {0, 0, 10}, {3, 0, 0}, 40, 10},
               {"coincident ends", {1, 2, 3}, {1, 2, 3}, 5, 5},
               {"ten", {0, 0, 100}, {5, 5, 0}, 10, 10}};
  for (const Case& c : cases) {
    LightningBolt::NodeManager path;
    path.fromPoint = c.from;
    path.toPoint = c.to;
    path.count = c.count;
    path.maxAngle = 30;
    path.generateNodes();
    ASSERT_EQ(path.count, c.wantCount) << c.what;
    EXPECT_EQ(path.nodes[0].point, c.from) << c.what;
    // Compared exactly, with no tolerance: the last node must be the given end itself and not the
    // sum of the random steps before it.
    EXPECT_EQ(path.nodes[path.count - 1].point, c.to) << c.what;
    // No segment starts at the last node, so it repeats the direction of the one before it.
    EXPECT_EQ(path.nodes[path.count - 1].dir, path.nodes[path.count - 2].dir) << c.what;
    const Point3F span = c.to - c.from;
    // Ends that coincide leave no direction to normalise. The nodes then all sit on that point
    // with a zero direction, where a division by the length would have given NaN.
    if (span.isZero()) {
      for (U32 i = 0; i < path.count; i++) {
        EXPECT_EQ(path.nodes[i].point, c.from) << c.what << " node " << i;
        EXPECT_EQ(path.nodes[i].dir, Point3F(0, 0, 0)) << c.what << " node " << i;
      }
    } else {
      // The first direction is the straight line to the end; the random bending begins after it.
      EXPECT_NEAR((path.nodes[0].dir - span / span.len()).len(), 0.0f, 1e-5f) << c.what;
    }
  }
}

// The depth of a branch: 1 when it starts at a coarse node, else one more than the branch whose
// end it starts from.
U32 depthOf(const LightningBolt& bolt, const LightningBolt* branch) {
  // Exact comparison works because a branch starts at the very coordinates of its node or of its
  // parent's end. Coarse nodes are tried first, and that is where the recursion stops.
  for (U32 i = 0; i < bolt.coarseNodes.count; i++)
    if (branch->startPoint == bolt.coarseNodes.nodes[i].point)
      return 1;
  for (U32 i = 0; i < bolt.getBranchCount(); i++)
    if (bolt.getBranch(i) != branch && bolt.getBranch(i)->endPoint == branch->startPoint)
      return 1 + depthOf(bolt, bolt.getBranch(i));
  // A branch attached to nothing gets a depth far above the allowed 4, so it fails the check in
  // the test.
  return 100;
}

TEST(LightningBolt, BranchesStayWideShallowAndAtMostFifteenPerSegment) {
  U32 most = 0;
  // Forking is random, so the bounds are checked over many bolts.
  for (int trial = 0; trial < 400; trial++) {
    LightningBolt bolt;
    bolt.startPoint = Point3F(0, 0, 100);
    bolt.endPoint = Point3F(0, 0, 0);
    bolt.width = 0.75f;
    // With a single segment the bolt's whole branch count is the count for one segment. Four
    // levels that double each time would give 1 + 2 + 4 + 8 = 15, the bound used below.
    bolt.coarseCount = 2;  // one segment
    bolt.coarseAngle = 30;
    bolt.minorCount = 4;
    bolt.minorAngle = 15;
    // The splits start from the path's nodes, so the path has to be generated first.
    bolt.generate();
    bolt.startSplits();
    const U32 n = bolt.getBranchCount();
    most = n > most ? n : most;
    EXPECT_LE(n, 15u);
    for (U32 i = 0; i < n; i++) {
      EXPECT_GE(bolt.getBranch(i)->width, 0.75f);
      EXPECT_LE(depthOf(bolt, bolt.getBranch(i)), 4u);
      EXPECT_EQ(bolt.getBranch(i)->getBranchCount(), 0u) << "forks sit in the bolt's own list";
    }
  }
  // Without this the bounds above would also pass if no bolt ever forked.
  EXPECT_GT(most, 1u) << "some segment forked more than once";
}

TEST(LightningBolt, ADelayedBoltClearsItsFadeWhenShownAndFreezesOnceFading) {
  LightningBolt bolt;
  bolt.showDelay = 0.5f;
  bolt.fadeStart = 0.2f;
  bolt.lifetime = 1.0f;
  // The clock also runs while the bolt is hidden: 0.3 s is past fadeStart at 0.2 but short of the
  // delay of 0.5.
  bolt.update(0.3f);
  EXPECT_TRUE(bolt.fading);
  EXPECT_FALSE(bolt.visible);
  // At 0.6 s the delay is over. The bolt is shown, its clock goes back to 0 and the fade is
  // cleared, so it does not appear half faded.
  bolt.update(0.3f);
  EXPECT_TRUE(bolt.visible);
  EXPECT_FALSE(bolt.fading);
  EXPECT_EQ(bolt.elapsed, 0.0f);
  bolt.update(0.25f);
  EXPECT_TRUE(bolt.fading);
  // 0.25 s after being shown, the amount is 0.25 + 0.2 = 0.45 for a lifetime of 1 s.
  EXPECT_FLOAT_EQ(bolt.fadeAmount, 0.45f);

  // Fine paths change at every draw until the bolt fades; then they, and the branches', stay.
  LightningBolt shown;
  shown.startPoint = Point3F(0, 0, 100);
  shown.width = 2;
  shown.coarseCount = 10;
  shown.coarseAngle = 30;
  shown.minorCount = 4;
  shown.minorAngle = 15;
  shown.generate();
  shown.visible = true;
  // A split is left to chance, so it is repeated until there is a branch; getBranch(0) below needs
  // one.
  while (shown.getBranchCount() == 0)
    shown.startSplits();
  const Point3F camera(0, -50, 50);
  // Node 1 is an inner node of a four-node path. The end nodes would not do, since they are fixed
  // to the coarse nodes.
  const Point3F before = shown.minorNodes[3].nodes[1].point;
  shown.render(camera);
  EXPECT_NE(shown.minorNodes[3].nodes[1].point, before);
  // Set by hand and on the main bolt only; the check on the branch below shows that render passes
  // it on.
  shown.fading = true;
  const Point3F frozen = shown.minorNodes[3].nodes[1].point;
  const Point3F branchFrozen = shown.getBranch(0)->minorNodes[0].nodes[1].point;
  shown.render(camera);
  shown.render(camera);
  EXPECT_EQ(shown.minorNodes[3].nodes[1].point, frozen);
  EXPECT_TRUE(shown.getBranch(0)->fading);
  EXPECT_EQ(shown.getBranch(0)->minorNodes[0].nodes[1].point, branchFrozen);
}

// ---- the weather storm -------------------------------------------------------------------------

TEST(WeatherLightningBolt, EnvelopesEndAt035SecondsAndThunderComesFromTheNearestPoint) {
  // The strike rises as a cube root over the first third of 0.35 s, holds 1 over the second and
  // falls in a line over the last. Half way up, at 0.35 / 6, it is the cube root of 0.5, or
  // 0.7937. The glow climbs in a line to 1 at 0.175 s and falls back to 0 within the next 0.35 /
  // 6, so at 0.2 s it is about 0.571.
  struct Case {
    F32 age, strike, glow;
  } cases[] = {{0.0f, 0.0f, 0.0f},
               {0.35f / 6, 0.7937005f, 0.35f / 6 / 0.175f},
               {0.2f, 1.0f, 1.0f - 0.025f / (0.35f / 6)},
               {0.3f, 1.0f - (0.3f - 0.35f * 2 / 3) / (0.35f / 3), 0.0f}};
  for (const Case& c : cases) {
    WeatherLightningBolt b;
    b.age = c.age;
    EXPECT_NEAR(b.strikeAlpha(), c.strike, 1e-4f) << c.age;
    EXPECT_NEAR(b.glowAlpha(), c.glow, 1e-4f) << c.age;
  }
  WeatherLightningBolt late;
  late.age = 0.351f;
  // After its end the strike's value runs on below zero, while the glow stops at 0. Code that
  // draws the strike has to allow for a negative alpha.
  EXPECT_LT(late.strikeAlpha(), 0.0f);
  EXPECT_EQ(late.glowAlpha(), 0.0f);

  const Point3F top(4, 4, 100), end(4, 4, 10);
  // The nearest point is kept within the bolt, so a listener below or above it gets one of the two
  // ends.
  EXPECT_EQ(WeatherLightning::nearestPoint(top, end, Point3F(4, 4, 0)), end) << "below the end";
  EXPECT_EQ(WeatherLightning::nearestPoint(top, end, Point3F(40, 4, 55)), Point3F(4, 4, 55))
      << "beside mid-height";
  EXPECT_EQ(WeatherLightning::nearestPoint(top, end, Point3F(0, 0, 500)), top) << "above";
}

TEST_F(LightningTest, WeatherBoltsReachTheGroundAndStayInvisibleUntilTheirDeathAge) {
  WeatherLightning* w = weather();
  ASSERT_NE(w, nullptr);
  connect();
  WeatherLightning* ghost = GetClientObject<WeatherLightning>(w);
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->getWorldBox().max, Point3F(50, 50, 100));
  // Water counts as ground for these bolts. The box reaches 10 units from the centre, so the
  // strike at 0.5 lands on its top at 7, and the one at 0.9, which is x = 40, misses it.
  clientGround(Box3F(Point3F(-10, -10, -1), Point3F(10, 10, 7), true),
               LightningShared::kWaterObjectType);
  struct Case {
    F32 fx, fy, ground;
  } cases[] = {{0.5f, 0.5f, 7.0f}, {0.9f, 0.9f, 0.0f}};  // the water, then the box bottom
  for (const Case& c : cases) {
    WeatherLightningStrikeEvent event;
    event.lightning = ghost;
    event.startX = c.fx;
    event.startY = c.fy;
    event.process(client);
    // New bolts are appended, so the latest is the last one, unlike the strikes of Lightning,
    // which are added at the head.
    const WeatherLightningBolt* b = ghost->getBolts().last();
    EXPECT_EQ(b->startPoint.z, 100.0f);
    EXPECT_NEAR(b->endPoint.z, c.ground, 1e-4f);
    EXPECT_EQ(b->deathAge, 1.0f) << "the default: boltDeathAge does not travel";
  }
  ASSERT_EQ(ghost->getSoundEvents().size(), 2u);
  // The first bolt's thunder comes from its point nearest the listener.
  Point3F listener(0, 0, 0);
  // The listener's place is read from the sound device and not assumed, so the expected point
  // holds wherever the fixture has put it.
  alGetListener3f(AL_POSITION, &listener.x, &listener.y, &listener.z);
  const Point3F want =
      WeatherLightning::nearestPoint(Point3F(0, 0, 100), Point3F(0, 0, 7), listener);
  EXPECT_NEAR((ghost->getSoundEvents()[0].transform.getPosition() - want).len(), 0.0f, 1e-4f);
  EXPECT_EQ(ghost->getSoundEvents()[0].soundIndex, 0) << "the one set slot, sorted first";
  // At 0.36 s both bolts are past their visible 0.35 s but still in the list; the next step takes
  // them to 1.06 s, past the death age of 1.
  ghost->advanceTime(0.36f);
  EXPECT_EQ(ghost->getBolts().size(), 2u);
  ghost->advanceTime(0.7f);
  EXPECT_EQ(ghost->getBolts().size(), 0u);
  EXPECT_EQ(gPlayed["Thunder1"], 2);
  EXPECT_TRUE(ghost->getSoundEvents().empty());
}

TEST_F(LightningTest, PreloadSortsNamesAndSoundsAndReceivedIdsResolveInOnAdd) {
  // The names are given out of order, with gaps and in mixed case. Ignoring case they sort as
  // alpha, Beta, Zeta, while a plain byte comparison would put the capitals first.
  Con::evaluate("datablock WeatherLightningData(Sorted) { strikeTextures[1] = \"wl_Zeta\";"
                " strikeTextures[2] = \"wl_alpha\"; strikeTextures[4] = \"wl_Beta\"; thunderSounds[3] = Thunder1;"
                " thunderSounds[1] = StrikeSnd; };");
  WeatherLightningData* d = nullptr;
  ASSERT_TRUE(Sim::findObject("Sorted", d));
  char error[256] = "";
  ASSERT_TRUE(d->preload(true, error, sizeof(error)));
  const char* const want[] = {"wl_alpha", "wl_Beta", "wl_Zeta"};
  for (U32 i = 0; i < 3; i++)
    EXPECT_STRCASEEQ(d->strikeTextures[i], want[i]);
  // An unused slot may be null or an empty string; both count as unset.
  for (U32 i = 3; i < WeatherLightningData::MaxStrikeTextures; i++)
    EXPECT_TRUE(!d->strikeTextures[i] || !d->strikeTextures[i][0]);
  EXPECT_EQ(d->thunderCount, 2u);
  EXPECT_TRUE(d->thunderSounds[0] && d->thunderSounds[1]);

  // The network form into a fresh block: ids + 3 back, resolved when it is added; an id that
  // names nothing is reported once and leaves its slot empty.
  LightningData* storm = nullptr;
  ASSERT_TRUE(Sim::findObject("Storm", storm));
  U8 buf[512] = {};
  BitStream out(buf, sizeof(buf));
  storm->packData(&out);
  BitStream in(buf, sizeof(buf));
  // Not registered yet: unpackData fills in the ids alone, and registerObject further down runs
  // onAdd, which turns them into sound pointers.
  LightningData* copy = new LightningData;
  copy->unpackData(&in);
  EXPECT_EQ(in.getBitPosition(), out.getBitPosition());
  AudioProfile* thunder = nullptr;
  ASSERT_TRUE(Sim::findObject("Thunder1", thunder));
  EXPECT_EQ(copy->thunderSoundDbIds[0], S32(thunder->getId())) << "sorted first by preload";
  EXPECT_EQ(copy->thunderSoundDbIds[1], -1);
  // Put in after unpacking to stand for a received id that names no object.
  copy->thunderSoundDbIds[5] = 1000;
  ASSERT_TRUE(copy->registerObject());
  EXPECT_EQ(copy->thunderSounds[0], thunder);
  EXPECT_EQ(copy->thunderSounds[5], nullptr);
  EXPECT_EQ(count("LightningData::onAdd: Invalid packet, bad datablockId(sound: 1000"), 1u);
  copy->deleteObject();
}

}  // namespace

namespace {

// Writes the fuzz targets' seeds of the storms (tests/fuzz/corpus: fx_particle_datablocks,
// game_ghost, game_event). The ghost driver's datablocks take ids 15 and 16 for the storms, as
// the four fillers here make them. Run by hand from the checkout:
// test_fx_lightning --gtest_also_run_disabled_tests --gtest_filter=*Seeds*
TEST_F(LightningTest, DISABLED_WriteSeeds) {
  // The order of these statements matters, because datablocks take their ids in turn. The fillers
  // push SeedBolts to 15 and SeedWeather to the id after it.
  Con::evaluate(
      "datablock GameBaseData(Filler1) { category = \"\"; };"
      "datablock GameBaseData(Filler2) { category = \"\"; };"
      "datablock GameBaseData(Filler3) { category = \"\"; };"
      "datablock GameBaseData(Filler4) { category = \"\"; };"
      "datablock LightningData(SeedBolts) { thunderSounds[0] = Thunder1;"
      "  strikeTextures[0] = \"world/white\"; strikeSound = StrikeSnd; };"
      "datablock WeatherLightningData(SeedWeather) { strikeTextures[0] = \"b\";"
      "  strikeTextures[3] = \"a\"; flashTextures[1] = \"f\"; fuzzyTextures[0] = \"z\";"
      "  thunderSounds[2] = Thunder1; strikeSound = StrikeSnd; };"
      "new Lightning(SeedStorm) { dataBlock = SeedBolts; position = \"1 2 50\";"
      "  scale = \"100 100 100\"; strikesPerMinute = 7; };"
      "new WeatherLightning(SeedFlashes) { dataBlock = SeedWeather; position = \"1 2 50\";"
      "  scale = \"100 100 100\"; };");
  LightningData* bolts = nullptr;
  WeatherLightningData* flashes = nullptr;
  Lightning* s = nullptr;
  WeatherLightning* w = nullptr;
  ASSERT_TRUE(Sim::findObject("SeedBolts", bolts) && Sim::findObject("SeedWeather", flashes));
  ASSERT_TRUE(Sim::findObject("SeedStorm", s) && Sim::findObject("SeedFlashes", w));
  // If the fixture ever creates another datablock, the ids shift and the seeds would no longer
  // suit the ghost driver, so the test stops before it writes anything.
  ASSERT_EQ(bolts->getId(), 15u);
  TestSceneBox* target = box("Target", "-1 -1 0 1 1 2", LightningShared::kPlayerObjectType);
  target->setScopeAlways();
  connect();
  GameConnection* other = new GameConnection;  // nothing ghosted
  other->registerObject();
  LightningStrikeEvent strike;
  strike.lightning = s;
  strike.startX = 0.3f;
  strike.startY = 0.9f;
  WeatherLightningStrikeEvent flash;
  flash.lightning = w;
  flash.startX = 0.6f;
  flash.startY = 0.1f;

  // A relative path, which is why the test must be run from the root of the checkout.
  const std::string corpus = "tests/fuzz/corpus/";
  // Each entry gives a file under the corpus, a number for its driver and a function that writes
  // the payload. The ghost updates use a mask with all bits set, so that each part of the state is
  // written.
  const FuzzSeed seeds[] = {
      {"fx_particle_datablocks/lightning-data", 6, [&](BitStream* o) { bolts->packData(o); }},
      {"fx_particle_datablocks/weather-data", 7, [&](BitStream* o) { flashes->packData(o); }},
      {"game_ghost/lightning", 15, [&](BitStream* o) { s->packUpdate(server, ~0u, o); }},
      {"game_ghost/weather_lightning", 16, [&](BitStream* o) { w->packUpdate(server, ~0u, o); }},
      {"game_event/lightning_strike", 5, [&](BitStream* o) { strike.pack(server, o); }},
      {"game_event/lightning_strike_target", 5,
       [&](BitStream* o) {
         // The shared event keeps this target afterwards. The unghosted seed is the same either
         // way, since the pack for that connection ends after one cleared flag.
         strike.target = target;
         strike.pack(server, o);
       }},
      {"game_event/weather_strike", 6, [&](BitStream* o) { flash.pack(server, o); }},
      {"game_event/lightning_strike_unghosted", 5, [&](BitStream* o) { strike.pack(other, o); }},
  };
  writeFuzzSeeds(corpus, seeds, 512);
  other->deleteObject();
}

}  // namespace
