// The player's animation on the demo player shape: the movement action picked from the velocity
// and its tie order, the playback speed cap, held and waited actions, a corpse laid on a sloped
// ground, and footstep sounds by surface and water coverage.
#include <string>
#include <vector>

#include "../../net/netTestSupport.h"
#include "console/console.h"
#include "game/objects/tsStatic.h"
#include "playerTestWorld.h"
#include "shapes/tsShapeInstance.h"
#include "sound/audio.h"

namespace {

// Steps a player, or a bare Player::Death, through one piece of animation logic at a time and
// compares the outcome with values worked out by hand. Players read their action list from the
// fixture's datablock, so motion() has to change it before pickActionAnimation() chooses an
// action; updateActionThread() then turns that choice into a playback rate. The corpse test needs
// no player, only a registered ground to fall on. The footstep test swaps in a datablock with
// sounds and collects what is played through a call tap.
constexpr F32 kTick = 0.008f;

// The ground as a client copy, where client rays look.
struct ClientGround : TSStatic {
  // Set in the constructor so that the object already counts as a ghost when registerObject() adds
  // it.
  ClientGround() { mNetworkFlags = GhostFlag; }
};
class PlayerAnimTest : public PlayerTest {
protected:
  void SetUp() override {
    PlayerTest::SetUp();
    data = playerData("AnimData", "player");
    // A fatal failure in SetUp keeps the test body from running, so the tests can use data without
    // a check.
    ASSERT_NE(data, nullptr);
  }
  // Sets the measured ground motion of a table action.
  void motion(U32 action, const Point3F& dir, F32 speed, bool scales = false) {
    // This changes the datablock, not one player: every player using it sees the new motion until
    // the next call.
    data->actionList[action].direction = dir;
    data->actionList[action].groundSpeed = speed;
    data->actionList[action].scalesWithVelocity = scales;
  }
  // Compares without case, because shape names are interned without case and may keep another
  // spelling. An absent name gives NullAnimation, which is no index into the list.
  U32 actionNamed(const char* name) {
    for (U32 i = 0; i < data->actionCount; i++)
      if (dStricmp(data->actionList[i].name, name) == 0)
        return i;
    return PlayerData::NullAnimation;
  }
  static ClientGround* clientGround(const MatrixF& mat) {
    ClientGround* g = new ClientGround;
    g->setDataField(StringTable->insert("shapeName"), nullptr, "base/world/ground.dts");
    g->setTransform(mat);
    // EXPECT rather than ASSERT: a fatal assertion can only stand in a function that returns void.
    EXPECT_TRUE(g->registerObject());
    Sim::getRootGroup()->addObject(g);
    return g;
  }
  PlayerData* data = nullptr;
};

// The ground speed is 4 for all three actions, so only their directions decide. In the side case
// the velocity (0.3, 0, 0) runs against the direction (-1, 0, 0), so the action is picked with
// forward false. The last two cases give two actions the same direction to force a tie. The first
// case moves at about 0.071, which still counts as standing.
TEST_F(PlayerAnimTest, PicksTheMovementActionFromTheVelocityInObjectSpace) {
  const struct {
    const char* what;
    Point3F run, back, side;  // directions of the table actions
    Point3F velocity;
    U32 action;
    bool forward;
  } cases[] = {
      {"below the threshold", {0, 1, 0}, {0, -1, 0}, {-1, 0, 0}, {0.05f, 0.05f, 0},
       PlayerData::RootAnim, true},
      {"forward", {0, 1, 0}, {0, -1, 0}, {-1, 0, 0}, {0, 0.2f, 0}, PlayerData::RunForwardAnim,
       true},
      {"side played backward", {0, 1, 0}, {0, -1, 0}, {-1, 0, 0}, {0.3f, 0, 0},
       PlayerData::SideLeftAnim, false},
      {"run before back", {0, 1, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 2, 0},
       PlayerData::RunForwardAnim, true},
      {"back before side", {0, 1, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0},
       PlayerData::BackBackwardAnim, true},
  };
  for (const auto& c : cases) {
    motion(PlayerData::RunForwardAnim, c.run, 4);
    motion(PlayerData::BackBackwardAnim, c.back, 4);
    motion(PlayerData::SideLeftAnim, c.side, 4);
    TestPlayer* p = player(data, Point3F(0, 0, 50));
    p->setVelocity(c.velocity);
    p->pickActionAnimation();
    EXPECT_EQ(p->getActionAnim().action, c.action) << c.what;
    EXPECT_EQ(p->getActionAnim().forward, c.forward) << c.what;
    p->deleteObject();
  }
}

TEST_F(PlayerAnimTest, PlaybackFollowsTheGroundSpeedUpToMaxTimeScale) {
  // Measured at 4 units per second; maxTimeScale 1.5.
  motion(PlayerData::RunForwardAnim, Point3F(0, 1, 0), 4, true);
  // The rate is velocity over ground speed: 2 / 4 = 0.5 is used as it is, while 8 / 4 = 2 is cut
  // to 1.5.
  for (const auto& c : {std::pair<F32, F32>{2, 0.5f}, {8, 1.5f}}) {
    TestPlayer* p = player(data, Point3F(0, 0, 50));
    p->setVelocity(Point3F(0, c.first, 0));
    p->pickActionAnimation();
    ASSERT_EQ(p->getActionAnim().action, PlayerData::RunForwardAnim);
    p->updateActionThread();
    EXPECT_FLOAT_EQ(p->getShapeInstance()->getTimeScale(p->getActionAnim().thread), c.second)
        << c.first;
    p->deleteObject();
  }
}

TEST_F(PlayerAnimTest, AHeldActionNeverEndsAWaitedOneEndsAfterItsDelay) {
  const U32 look = actionNamed("look");  // one second long
  ASSERT_GE(look, U32(PlayerData::NumTableActionAnims));
  // Counts the callbacks per object. The script element $done[%obj] is the global "$done" followed
  // by the id, which is the name built below to read it.
  Con::evaluate("function AnimData::animationDone(%db, %obj) { $done[%obj]++; }");
  for (bool hold : {true, false}) {
    TestPlayer* p = player(data, Point3F(0, 0, 50));
    // First person: the server advances the thread.
    p->setActionThread(look, true, hold, true, true, false);
    const std::string done = std::string("$done") + p->getIdString();
    Con::setIntVariable(done.c_str(), 0);
    U32 ended = 0;
    // 300 ticks of 0.008 s are 2.4 s, more than twice the action's length, so a held action has
    // ample time to end wrongly. Ticks count from 1 so that 0 can mean "never ended".
    for (U32 tick = 1; tick <= 300 && !ended; tick++) {
      p->processTick(nullptr);
      if (p->getActionAnim().action != look)
        ended = tick;
    }
    if (hold) {
      EXPECT_EQ(ended, 0u);
      EXPECT_TRUE(p->getActionAnim().atEnd);
      EXPECT_EQ(Con::getIntVariable(done.c_str()), 0);
    } else {
      // About 125 ticks to the last frame, then 4 ticks of delay.
      EXPECT_GE(ended, 124u + 4u);
      EXPECT_LE(ended, 126u + 4u);
      EXPECT_EQ(Con::getIntVariable(done.c_str()), 1);
    }
    p->deleteObject();
  }
}

TEST_F(PlayerAnimTest, RefusesActionsPastTheList) {
  TestPlayer* p = player(data, Point3F(0, 0, 50));
  p->setActionThread("run", false, false, false);
  const U32 before = p->getActionAnim().action;
  // The first value is the lowest index past the list, since valid indices stop at actionCount -
  // 1. A refused call must leave the running action as it was.
  for (U32 action : {data->actionCount, U32(PlayerData::NullAnimation), 519u, 520u}) {
    p->setActionThread(action, true, false, false, false, true);
    EXPECT_EQ(p->getActionAnim().action, before) << action;
  }
  EXPECT_EQ(printed("Player::setActionThread(520): Player action out of range"), 1u);
  // Root is entry 0 of the table, and asking for it by name is expected to fail even though the
  // shape has the sequence.
  EXPECT_FALSE(p->setActionThread("root", false, false, false));
  EXPECT_TRUE(p->setActionThread("RUN", false, false, false) || before == actionNamed("run"));
  p->deleteObject();
}

TEST_F(PlayerAnimTest, ACorpseConformsToASlopeAndSinksSlowly) {
  // The ground tilted 0.3 rad about x through the origin: its normal is the z column.
  MatrixF tilt(Point3F(0.3f, 0, 0));
  ClientGround* g = clientGround(tilt);
  Point3F target;
  tilt.getColumn(2, &target);
  // Only the size of y is checked, as its sign depends on the matrix's turning direction; the
  // later checks take the sign from target.
  ASSERT_NEAR(mFabs(target.y), mSin(0.3f), 1e-6f);
  const F32 step = kTick;
  Player::Death death;
  ASSERT_NE(death.fallToGround(-1, Point3F(0, 0, 0), 0, 0.5f), nullptr);
  // The normal starts upright at (0, 0, 1) and y and z each move by 0.25 * 0.008 = 0.002, giving y
  // = ±0.002 and z = 0.998.
  EXPECT_NEAR(death.groundNormal.y, target.y > 0 ? 0.25f * step : -0.25f * step, 1e-6f) << "one component step per tick";
  EXPECT_NEAR(death.groundNormal.z, 1 - 0.25f * step, 1e-6f);
  EXPECT_NEAR(death.sinkDepth, 0.15f * step, 1e-6f) << "the sink's step per tick";
  // An in-between frame stores nothing.
  death.fallToGround(0.5f, Point3F(0, 0, 0), 0, 0.5f);
  EXPECT_NEAR(death.sinkDepth, 0.15f * step, 1e-6f);
  // Enough ticks to settle: y needs 0.2955 / 0.002, about 148, and the sink 0.1547 / 0.0012, about
  // 129.
  for (U32 i = 0; i < 300; i++)
    death.fallToGround(-1, Point3F(0, 0, 0), 0, 0.5f);
  EXPECT_NEAR(death.groundNormal.y, target.y, 1e-5f);
  EXPECT_NEAR(death.groundNormal.z, target.z, 1e-5f);
  // The final depth is 0.5 times the slope's tangent: 0.5 * 0.2955 / 0.9553 is about 0.155.
  EXPECT_NEAR(death.sinkDepth, 0.5f * mFabs(target.y) / target.z, 1e-5f);
  // Drawn plainly from 2.2 units above the ground up.
  for (const auto& c : {std::pair<F32, bool>{2.1f, true}, {2.2f, false}, {2.5f, false}}) {
    // A fresh state for each height, so nothing settled earlier counts. The ground passes through
    // the origin, so at x = y = 0 the z given is the height above it. A null result means the
    // corpse is not laid on the ground.
    Player::Death d;
    EXPECT_EQ(d.fallToGround(-1, Point3F(0, 0, c.first), 0, 0.5f) != nullptr, c.second)
        << c.first;
  }
  g->deleteObject();
}

TEST_F(PlayerAnimTest, FootstepSoundsFollowTheSurfaceAndTheWater) {
  data = soundData("StepData", {"FootSoftSound", "FootHardSound", "FootMetalSound",
                                "FootShallowSound", "FootWadingSound", "FootUnderwaterSound",
                                "FootBubblesSound"});
  ASSERT_NE(data, nullptr);
  alxSetCallTap(recordPlays);

  const struct {
    F32 coverage;
    bool left;
    std::vector<std::string> sounds;
  } water[] = {
      {0.05f, true, {"FootShallowSoundP"}},  // footstepSplashHeight 0.1
      {0.5f, true, {"FootWadingSoundP"}},
      {1.0f, true, {"FootUnderwaterSoundP", "FootBubblesSoundP"}},
      {1.0f, false, {}},
  };
  // The surface kind passed is 0, which would be the soft sound on dry ground, so these rows also
  // show that water takes precedence. Fully covered, only the left foot sounds.
  for (const auto& c : water) {
    TestPlayer* p = player(data, Point3F(0, 0, 50), true);
    p->setWater(c.coverage, c.coverage > 0);
    // Cleared just before the step, so sounds from creating the player or entering the water are
    // not counted.
    playedSounds().clear();
    p->playFootstepSound(c.left, 0);
    EXPECT_EQ(playedSounds(), c.sounds) << c.coverage << " " << c.left;
    p->deleteObject();
  }

  // On a vehicle: kind 2, metal; over nothing: kind 0, soft.
  ClientVehicle::onTheGround();
  for (const auto& c : {std::pair<F32, const char*>{0.5f, "FootMetalSoundP"},
                        {10.0f, "FootSoftSoundP"}}) {
    TestPlayer* p = player(data, Point3F(0, 0, c.first), true);
    playedSounds().clear();
    // Unlike playFootstepSound(), which is handed the surface kind, footstep() finds it from the
    // player's position: the vehicle from 0.5 up, nothing from 10.
    p->footstep(true);
    EXPECT_EQ(playedSounds(), std::vector<std::string>{c.second}) << c.first;
    p->deleteObject();
  }
  // The tap is not tied to a player or to the fixture, so it must be removed here or it would go
  // on recording after this test.
  alxSetCallTap(nullptr);
}

}  // namespace
