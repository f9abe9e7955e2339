// The player's moves and swept position update on the demo ground and crates: angle wraps and
// head decay, standing, running up to speed, jumps, the water exit sound, impacts and recovery,
// steps, walls, the crease of two faces, zones, triggers, the mission area, placement, a move
// with no free path, a non-finite velocity and callbacks that delete the player inside its tick.
// Ticks are called directly.
#include <math.h>
#include <string.h>

#include <string>

#include "console/console.h"
#include "fx/cameraFXMgr.h"
#include "game/gameConnection.h"
#include "game/mission/physicalZone.h"
#include "game/objects/staticShape.h"
#include "game/objects/tsStatic.h"
#include "sound/audio.h"
#include "../../net/netTestSupport.h"
#include "playerTestWorld.h"

namespace {

constexpr F32 kTick = 0.008f;

class PlayerMoveTest : public PlayerTest {
protected:
  void SetUp() override {
    PlayerTest::SetUp();
    data = playerData("MoveData", "player", "mass = 9;");
    ASSERT_NE(data, nullptr);
    Con::evaluate("function MoveData::onEnterMissionArea(%db, %obj) { $entered++; }"
                  "function MoveData::onLeaveMissionArea(%db, %obj) { $left++; }");
    Con::setIntVariable("$entered", 0);
    Con::setIntVariable("$left", 0);
  }
  static TSStatic* ground() {
    TSStatic* obj = new TSStatic;
    obj->setDataField(StringTable->insert("shapeName"), nullptr, "base/world/ground.dts");
    EXPECT_TRUE(obj->registerObject());
    Sim::getRootGroup()->addObject(obj);
    return obj;
  }
  // The demo crate standing at pos, its height scaled by zScale.
  static StaticShape* crate(const Point3F& pos, F32 zScale = 1.0f) {
    Con::evaluate("datablock StaticShapeData(MoveCrate) { shapeFile = \"base/world/crate.dts\"; };");
    StaticShapeData* db = nullptr;
    Sim::findObject("MoveCrate", db);
    StaticShape* s = new StaticShape;
    s->setDataBlock(db);
    MatrixF mat(true);
    mat.setColumn(3, pos);
    s->setTransform(mat);
    s->setScale(Point3F(1, 1, zScale));
    adopt(s);
    return s;
  }
  static Move forward(F32 y = 1.0f) {
    Move m = NullMove;
    m.y = y;
    return m;
  }
  static void ticks(Player* p, const Move& move, U32 n) {
    for (U32 i = 0; i < n; i++)
      p->processTick(&move);
  }
  // One swept update at the velocity, against a fresh working list.
  static bool sweep(TestPlayer* p, const Point3F& velocity, F32 time = kTick) {
    p->setVelocity(velocity);
    p->updateWorkingCollisionSet();
    return p->updatePos(time);
  }
  PlayerData* data = nullptr;
};

TEST_F(PlayerMoveTest, AnglesWrapAndTheHeadSwingsBack) {
  TestPlayer* p = player(data, Point3F(0, 0, 50));
  // Pitch above pi lowers the head: 6.0 is 6.0 - 2 pi.
  Move look = NullMove;
  look.pitch = 6.0f;
  p->updateMove(&look);
  EXPECT_NEAR(p->getHeadRotation().x, 6.0f - 2 * M_PI, 1e-5);

  // Across 2 pi the heading wraps and the interpolation turns back the short way.
  const struct {
    F32 heading, yaw, newHeading, rotVec;
  } turns[] = {
      {6.25f, 0.1f, F32(6.35 - 2 * M_PI), -0.1f},
      {0.05f, F32(2 * M_PI - 0.1), F32(2 * M_PI - 0.05), 0.1f},  // yaw -0.1
      {1.0f, 0.5f, 1.5f, -0.5f},
  };
  for (const auto& t : turns) {
    p->setBodyHeading(t.heading);
    Move turn = NullMove;
    turn.yaw = t.yaw;
    p->updateMove(&turn);
    EXPECT_NEAR(p->getInterp().rot.z, t.newHeading, 1e-5) << t.heading << " + " << t.yaw;
    EXPECT_NEAR(p->getInterp().rotVec.z, t.rotVec, 1e-5) << t.heading << " + " << t.yaw;
  }

  // Without free look a turned head comes back by half each tick.
  p->setHeadRotation(Point3F(0, 0, 1.0f));
  for (F32 expected : {0.5f, 0.25f, 0.125f}) {
    p->updateMove(&NullMove);
    EXPECT_FLOAT_EQ(p->getHeadRotation().z, expected);
  }
}

TEST_F(PlayerMoveTest, StandsStillOnTheGroundAndRunsUpToSpeedIn32Ticks) {
  ground();
  TestPlayer* p = player(data, Point3F(0, 0, 0));
  ticks(p, NullMove, 10);
  EXPECT_EQ(p->getVelocity(), Point3F(0, 0, 0)) << "gravity is taken by the ground";
  EXPECT_NEAR(p->getPosition().z, 0, 0.01f);
  EXPECT_TRUE(p->getContactCache().runSurface);

  // runForce 360 / mass 9 x 8 ms: 0.32 u/s more per tick, so 10 u/s on the 32nd tick.
  const Move run = forward();
  U32 n = 0;
  while (p->getVelocity().len() < 10.0f - 1e-4f && n < 100) {
    p->processTick(&run);
    n++;
  }
  EXPECT_EQ(n, 32u);
  ticks(p, forward(), 20);
  EXPECT_NEAR(p->getVelocity().y, 10.0f, 1e-3f);
  EXPECT_NEAR(p->getPosition().z, 0, 0.01f);
  EXPECT_GT(p->getPosition().y, 2.5f);
}

TEST_F(PlayerMoveTest, TopSpeedTakesTheLargerProductOfStickAndSpeeds) {
  data = playerData("SpeedData", "player",
                    "mass = 9; maxForwardSpeed = 8; maxBackwardSpeed = 4; maxSideSpeed = 6;");
  ground();
  const struct {
    F32 x, y, speed;
  } cases[] = {{0, 1, 8}, {0, -1, 4}, {1, 0, 6}, {1, 1, 8}, {1, -1, 6}, {0.5f, -1, 4}};
  for (const auto& c : cases) {
    TestPlayer* p = player(data, Point3F(0, 0, 0));
    Move m = NullMove;
    m.x = c.x;
    m.y = c.y;
    ticks(p, m, 60);
    EXPECT_NEAR(p->getVelocity().len(), c.speed, 1e-3f) << c.x << " " << c.y;
    p->deleteObject();
  }
}

TEST_F(PlayerMoveTest, JumpsStandingOrRunningAndNotTwiceInARow) {
  ground();
  const struct {
    F32 stick;
    U32 action;
  } cases[] = {{0, PlayerData::StandJumpAnim}, {1, PlayerData::JumpAnim}};
  for (const auto& c : cases) {
    TestPlayer* p = player(data, Point3F(0, 0, 0));
    ticks(p, forward(c.stick), 40);  // on the ground long enough for the jump delay
    Move jump = forward(c.stick);
    jump.trigger[2] = true;
    p->processTick(&jump);
    // The full impulse: jumpForce 75 / mass 9 x the normal's z x (0.25 x scale + 0.75).
    const F32 up = p->getVelocity().z;
    EXPECT_NEAR(up, 75.0f / 9.0f, 0.02f) << c.stick;
    EXPECT_EQ(p->getActionAnim().action, c.action) << c.stick;
    EXPECT_EQ(p->getTicksSinceJumpContact(), 8u);
    // Held for two more ticks: no second impulse, only gravity.
    ticks(p, jump, 2);
    EXPECT_NEAR(p->getVelocity().z, up - 2 * 0.16f, 1e-3f) << c.stick;
    EXPECT_EQ(p->getJumpDelay(), data->jumpDelay) << "counts down only on a jump surface";
    p->deleteObject();
  }
}

U32 gPlays = 0;
// Each alxPlay of a profile first makes its source.
void countPlays(const AudioProfile* profile, U32, bool) { gPlays += profile != nullptr; }

TEST_F(PlayerMoveTest, LeavingWaterFastPlaysTheExitSoundOnTheClient) {
  Con::evaluate("new AudioDescription(MoveExitDesc) { volume = 1; is3D = true; };"
                "new AudioProfile(MoveExitSound) { filename = \"base/none.wav\"; "
                "description = MoveExitDesc; };");
  data = playerData("WetData", "player", "mass = 9; exitingWater = MoveExitSound;");
  ASSERT_NE(data->sound[PlayerData::ExitWater], nullptr);
  alxSetCallTap(countPlays);
  for (const auto& c : {std::pair<F32, U32>{2.5f, 1}, {1.5f, 0}}) {
    TestPlayer* p = player(data, Point3F(0, 0, 50), true);
    p->setVelocity(Point3F(c.first, 0, 0));
    p->setWater(0.5f, true);
    gPlays = 0;
    p->updateMove(&NullMove);
    EXPECT_FALSE(p->inLiquid());
    EXPECT_EQ(gPlays, c.second) << c.first;
    p->deleteObject();
  }
  alxSetCallTap(nullptr);
}

TEST_F(PlayerMoveTest, HardImpactsStartRecoveryAndRaiseTheImpactSound) {
  ground();
  // minImpactSpeed 25, recoverDelay 30: bd 30 gives 1 + floor(30 x 5 / 22.5) = 7 ticks.
  const struct {
    F32 bd;
    S32 mountWait;
    S32 recover;  // -1: no recovery
    bool sound;
  } cases[] = {
      {30, 0, 7, true}, {50, 0, 30, true}, {10, 0, -1, true},
      {8, 0, -1, false}, {30, 5, -1, true},
  };
  for (const auto& c : cases) {
    TestPlayer* p = player(data, Point3F(0, 0, 0.05f));
    p->setMountWait(c.mountWait);
    sweep(p, Point3F(0, 0, -c.bd));
    EXPECT_NEAR(p->getPosition().z, 0, 0.03f) << c.bd;
    EXPECT_EQ(p->getState(), c.recover < 0 ? Player::StateMove : Player::StateRecover) << c.bd;
    if (c.recover >= 0) {
      EXPECT_EQ(p->getRecoverTicks(), c.recover) << c.bd;
    }
    EXPECT_EQ(p->getImpactSoundPending() != 0, c.sound) << c.bd;
    EXPECT_NEAR(p->getVelocity().z, 0.01f, 1e-4f) << "the bounce leaves the elasticity push";
    p->deleteObject();
  }
}

// The demo ground as a client copy, where client copies of players sweep.
struct ClientGround : TSStatic {
  ClientGround() { mNetworkFlags = GhostFlag; }
};

TEST_F(PlayerMoveTest, AGroundImpactShakesOnlyTheViewOfTheProgramsOwnPlayer) {
  ClientGround* clientGround = new ClientGround;
  clientGround->setDataField(StringTable->insert("shapeName"), nullptr, "base/world/ground.dts");
  ASSERT_TRUE(clientGround->registerObject());
  ground();
  GameConnection* connection = new GameConnection;
  ASSERT_TRUE(connection->registerObject());
  NetConnection::setConnectionToServer(connection);
  // groundImpactMinSpeed 10, minImpactSpeed 25, groundImpactShakeAmp 20 each way.
  const struct {
    F32 bd;
    bool ghost, controlled;
    F32 amplitude;  // 0: no shake
  } cases[] = {
      {30, true, true, 20 * 20 / 25.0f}, {12, true, true, 20 * 2 / 25.0f}, {8, true, true, 0},
      {30, true, false, 0}, {30, false, true, 0},
  };
  for (const auto& c : cases) {
    gCamFXMgr.clear();
    TestPlayer* p = player(data, Point3F(0, 0, 0.05f), c.ghost);
    connection->setControlObject(c.controlled ? p : nullptr);
    sweep(p, Point3F(0, 0, -c.bd));
    EXPECT_NEAR(p->getPosition().z, 0, 0.03f) << c.bd << " landed";
    ASSERT_EQ(gCamFXMgr.getCount(), c.amplitude > 0 ? 1u : 0u) << c.bd << c.ghost << c.controlled;
    if (c.amplitude > 0) {
      const CameraShake* shake = static_cast<const CameraShake*>(gCamFXMgr.getFX(0));
      EXPECT_NEAR(shake->getStartAmplitude().z, c.amplitude, 1e-4f);
      EXPECT_EQ(shake->getFrequency(), Point3F(10, 10, 10));
      EXPECT_EQ(shake->getDuration(), 1.0f);
      EXPECT_EQ(shake->getFalloff(), 10.0f);
    }
    connection->setControlObject(nullptr);
    p->deleteObject();
  }
  gCamFXMgr.clear();
  NetConnection::setConnectionToServer(nullptr);
  connection->deleteObject();
  clientGround->deleteObject();
}

TEST_F(PlayerMoveTest, ClimbsALowStepAndStopsAtAWall) {
  // A crate scaled to 0.5 high: the player steps onto it at unchanged speed.
  crate(Point3F(0, 2, 0), 0.25f);
  TestPlayer* p = player(data, Point3F(0, 0, 0));
  for (U32 i = 0; i < 10; i++)
    sweep(p, Point3F(0, 10, 0));
  EXPECT_NEAR(p->getPosition().z, 0.51f, 1e-3f);
  EXPECT_EQ(p->getVelocity(), Point3F(0, 10, 0));
  EXPECT_GT(p->getPosition().y, 0.7f);

  // A full crate is a wall: the box stops against its face (y = -1) backed off by 0.01.
  crate(Point3F(0, 12, 0));
  TestPlayer* q = player(data, Point3F(0, 9, 0));
  for (U32 i = 0; i < 40; i++)
    sweep(q, Point3F(0, 10, 0));
  EXPECT_NEAR(q->getPosition().y, 12 - 1 - 0.5f - 0.01f, 0.02f);
  EXPECT_NEAR(q->getPosition().z, 0, 1e-4f);
}

TEST_F(PlayerMoveTest, ASillUnderALintelIsClimbedWhenTheHeadStillClears) {
  // A doorway: a 0.05 sill (a crate flattened to 0.05, front face at y = 1) under a lintel (a
  // whole crate whose underside is at the given height). The step search reaches a whole step
  // height above the head (2.3 + 1.0), so it sees the lintel; the player still climbs the sill
  // at full speed when its head, lifted onto it, stays below the lintel, and stops when not.
  struct Case {
    F32 lintel;
    bool climbs;
  };
  const Case cases[] = {{3.05f, true}, {2.33f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lintel);
    StaticShape* sill = crate(Point3F(0, 2, 0), 0.025f);
    StaticShape* lintel = crate(Point3F(0, 2, c.lintel));
    TestPlayer* p = player(data, Point3F(0, 0, 0));
    for (U32 i = 0; i < 10; i++)
      sweep(p, Point3F(0, 10, 0));
    if (c.climbs) {
      EXPECT_NEAR(p->getPosition().z, 0.06f, 1e-3f);
      EXPECT_EQ(p->getVelocity(), Point3F(0, 10, 0));
      EXPECT_GT(p->getPosition().y, 0.7f);
    } else {
      EXPECT_NEAR(p->getPosition().z, 0, 1e-4f);
      EXPECT_NEAR(p->getPosition().y, 1 - 0.5f - 0.01f, 0.02f);
    }
    p->deleteObject();
    sill->deleteObject();
    lintel->deleteObject();
  }
}

TEST_F(PlayerMoveTest, TwoFacesMeetingInAVeeTurnTheVelocityAlongTheirCrease) {
  // Two crates tipped 64 degrees about y: their lids slope down to x = 0, normals
  // (-+0.9, 0, 0.44), more than 90 degrees apart. Falling in, the player bounces off one lid
  // into the other and then runs along the crease (the y axis) at its speed.
  const F32 a = F32(64 * M_PI / 180);
  for (F32 side : {1.0f, -1.0f}) {
    StaticShape* lid = crate(Point3F(0, 0, 0));
    MatrixF mat(true);
    mat.setColumn(0, Point3F(mCos(a), 0, side * mSin(a)));
    mat.setColumn(2, Point3F(-side * mSin(a), 0, mCos(a)));
    // The lid's lower edge (its centre less half its slope) on x = 0, z = 0.
    mat.setColumn(3, Point3F(side * (2 * mSin(a) + mCos(a)), 0, -2 * mCos(a) + mSin(a)));
    lid->setTransform(mat);
  }
  TestPlayer* p = player(data, Point3F(0.05f, 0, 1.2f));
  sweep(p, Point3F(0, 5, -20), 0.05f);  // long enough to meet both lids
  const Point3F v = p->getVelocity();
  EXPECT_NEAR(v.x, 0, 1e-3f);
  EXPECT_NEAR(v.z, 0, 1e-3f);
  EXPECT_GT(v.y, 5.0f);
}

TEST_F(PlayerMoveTest, TriggersMeetThePlayerThroughItsContactSearch) {
  ground();
  Con::evaluate("datablock TriggerData(MoveTrigger) { tickPeriodMS = 100; };"
                "function MoveTrigger::onEnterTrigger(%db, %trigger, %obj) { $inside = %obj; }"
                "new Trigger(Gate) { dataBlock = MoveTrigger; "
                "polyhedron = \"-2 2 0 4 0 0 0 -4 0 0 0 4\"; position = \"0 5 0\"; };");
  Con::setIntVariable("$inside", 0);
  TestPlayer* p = player(data, Point3F(0, 0, 0));
  ticks(p, forward(), 60);
  EXPECT_EQ(Con::getIntVariable("$inside"), S32(p->getId()));
}

TEST_F(PlayerMoveTest, ZonesScaleTheVelocityOncePerZone) {
  // Player box x -0.5 .. 0.5 at the origin; both zones begin 0.05 ahead of its +x face.
  const char* box = "polyhedron = \"0.55 2 -1 4 0 0 0 -4 0 0 0 4\"; velocityMod = 0.5;";
  Con::evaluatef("new PhysicalZone(ZoneA) { %s }; new PhysicalZone(ZoneB) { %s };", box, box);
  TestPlayer* p = player(data, Point3F(0, 0, 0));
  sweep(p, Point3F(10, 0, 0));
  EXPECT_NEAR(p->getVelocity().x, 2.5f, 1e-4f) << "two zones of 0.5";
  Con::evaluate("ZoneA.delete(); ZoneB.delete();");
  p->deleteObject();

  // Into one zone's corner: two of its faces at once, still one factor.
  Con::evaluate("new PhysicalZone(ZoneC) { polyhedron = \"0.55 -0.55 -1 4 0 0 0 -4 0 0 0 4\"; "
                "velocityMod = 0.5; };");
  TestPlayer* q = player(data, Point3F(0, 0, 0));
  sweep(q, Point3F(10, -10, 0));
  EXPECT_NEAR(q->getVelocity().x, 5.0f, 1e-4f);
  EXPECT_NEAR(q->getVelocity().y, -5.0f, 1e-4f);
}

TEST_F(PlayerMoveTest, MissionAreaCallbacksOncePerCrossingEdgesInside) {
  Con::evaluate("new MissionArea(MissionArea) { area = \"0 0 10 10\"; };");
  TestPlayer* p = player(data, Point3F(5, 5, 10));
  const struct {
    F32 x;
    S32 entered, left;
  } path[] = {{5, 0, 0}, {10, 0, 0}, {10.01f, 0, 1}, {12, 0, 1}, {10, 1, 1}, {0, 1, 1},
              {-0.01f, 1, 2}};
  for (const auto& s : path) {
    MatrixF mat(true);
    mat.setColumn(3, Point3F(s.x, 5, 10));
    p->setTransform(mat);
    p->checkMissionArea();
    EXPECT_EQ(Con::getIntVariable("$entered"), s.entered) << s.x;
    EXPECT_EQ(Con::getIntVariable("$left"), s.left) << s.x;
  }
}

TEST_F(PlayerMoveTest, SetTransformKeepsOnlyTheHeading) {
  TestPlayer* p = player(data, Point3F(0, 0, 0));
  MatrixF tilt(Point3F(0.5f, 0.3f, 1.0f));
  tilt.setColumn(3, Point3F(1, 2, 3));
  p->setTransform(tilt);
  Point3F up, fwd;
  p->getTransform().getColumn(2, &up);
  p->getTransform().getColumn(1, &fwd);
  EXPECT_NEAR(up.z, 1.0f, 1e-6f);
  EXPECT_NEAR(fwd.z, 0.0f, 1e-6f);
  Point3F tiltFwd;
  tilt.getColumn(1, &tiltFwd);
  EXPECT_NEAR(mAtan(-fwd.x, fwd.y), mAtan(-tiltFwd.x, tiltFwd.y), 1e-5f);
  EXPECT_EQ(p->getPosition(), Point3F(1, 2, 3));
}

TEST_F(PlayerMoveTest, APusherMovesThePlayerAlongItsVelocityByTheDisplacementsLength) {
  TestPlayer* p = player(data, Point3F(0, 0, 10));
  EXPECT_TRUE(p->isDisplacable());
  EXPECT_FALSE(p->displaceObject(Point3F(1, 0, 0))) << "at rest";
  p->setMomentum(Point3F(90, 0, 0));  // mass 9
  EXPECT_EQ(p->getVelocity(), Point3F(10, 0, 0));
  EXPECT_EQ(p->getMomentum(), Point3F(90, 0, 0));
  p->updateWorkingCollisionSet();
  // Its own direction, the displacement's length: 0.5 along +x although pushed along +y.
  EXPECT_TRUE(p->displaceObject(Point3F(0, 0.5f, 0)));
  EXPECT_NEAR(p->getPosition().x, 0.5f, 1e-5f);
  EXPECT_EQ(p->getPosition().y, 0.0f);
  EXPECT_EQ(p->getInterp().posVec, Point3F(0, 0, 0));
  // Beyond 16 displacements in progress a push is refused and stops the player.
  Player::sBalance = 17;
  EXPECT_FALSE(p->displaceObject(Point3F(0.5f, 0, 0)));
  Player::sBalance = 0;
  EXPECT_EQ(p->getVelocity(), Point3F(0, 0, 0));

  // A callback of the pushed move that deletes the player takes effect once the move is over.
  Con::evaluate("new MissionArea(MissionArea) { area = \"-1 -1 2 2\"; };"
                "function PushData::onLeaveMissionArea(%db, %obj) { %obj.delete(); }");
  TestPlayer* q = player(playerData("PushData", "player", "mass = 9;"), Point3F(0.5f, 0, 10));
  SimObjectPtr<TestPlayer> alive = q;
  q->setVelocity(Point3F(10, 0, 0));
  q->updateWorkingCollisionSet();
  EXPECT_FALSE(q->displaceObject(Point3F(1, 0, 0)));
  EXPECT_TRUE(alive.isNull());
}

TEST_F(PlayerMoveTest, AMountedPlayerRidesAndAsksToDismountWithTriggerTwo) {
  ground();
  Con::evaluate("function MoveData::doDismount(%db, %obj) { $dismount = %obj; }");
  Con::setIntVariable("$dismount", 0);
  StaticShape* seat = crate(Point3F(5, 5, 0));
  TestPlayer* p = player(data, Point3F(0, 0, 0));
  seat->mountObject(p, 0);
  ASSERT_EQ(p->getObjectMount(), seat);
  p->setVelocity(Point3F(3, 0, 0));
  p->updateWorkingCollisionSet();
  EXPECT_TRUE(p->updatePos(kTick));
  EXPECT_EQ(p->getVelocity(), Point3F(0, 0, 0)) << "the mount's velocity";
  MatrixF node;
  seat->getMountTransform(0, &node);
  EXPECT_EQ(p->getPosition(), node.getPosition());
  Move jump = NullMove;
  jump.trigger[2] = true;
  p->updateMove(&jump);
  EXPECT_EQ(Con::getIntVariable("$dismount"), S32(p->getId()));
  EXPECT_FALSE(p->getContactCache().contacted) << "no ground search while mounted";
}

TEST_F(PlayerMoveTest, TheGhostOfAServerDrivenPlayerTakesTheServersGround) {
  ground();
  TestPlayer* server = player(data, Point3F(0, 0, 0));
  server->processTick(&NullMove);
  ASSERT_TRUE(server->getContactCache().runSurface);
  // A copy high above the ground: its own search would find nothing.
  TestPlayer* ghost = player(data, Point3F(20, 20, 50), true);
  ghost->setServerObject(server);
  ghost->updateWorkingCollisionSet();
  bool run = false, jump = false;
  Point3F normal(0, 0, 0);
  ghost->findContact(&run, &jump, &normal);
  EXPECT_TRUE(run);
  EXPECT_TRUE(jump);
  EXPECT_NEAR(normal.z, 1.0f, 1e-5f);
  EXPECT_FALSE(ghost->getContactCache().contacted) << "the copy's own cache stays";
}

TEST_F(PlayerMoveTest, NoFreePathInFiveSweepsPutsThePlayerBackAtRest) {
  // A closed cell of crates 0.0001 round the box (x, y -0.5 .. 0.5, z 0.5 .. 2.8): over a whole
  // second each sweep bounces off one wall into the next.
  const F32 g = 0.0001f;
  for (const Point3F& at : {Point3F(1.5f + g, 0, 0.5f), Point3F(-1.5f - g, 0, 0.5f),
                            Point3F(0, 1.5f + g, 0.5f), Point3F(0, -1.5f - g, 0.5f),
                            Point3F(0, 0, 0.5f - g - 2), Point3F(0, 0, 2.8f + g)})
    crate(at);
  TestPlayer* p = player(data, Point3F(0, 0, 0.5f));
  EXPECT_FALSE(sweep(p, Point3F(1000, 1000, 1000), 1.0f));
  EXPECT_EQ(p->getPosition(), Point3F(0, 0, 0.5f));
  EXPECT_EQ(p->getVelocity(), Point3F(0, 0, 0));

  // At rest the update is a success.
  EXPECT_TRUE(sweep(p, Point3F(0, 0, 0)));
}

TEST_F(PlayerMoveTest, ANonFiniteVelocityIsZeroedWithOneWarning) {
  TestPlayer* p = player(data, Point3F(0, 0, 10));
  p->setAppliedForce(Point3F(NAN, 0, 0));
  p->updateMove(&NullMove);
  p->updateMove(&NullMove);
  EXPECT_EQ(p->getVelocity(), Point3F(0, 0, 0));
  EXPECT_EQ(printed("the velocity is not finite"), 1u);
}

TEST_F(PlayerMoveTest, ACallbackThatDeletesThePlayerEndsItsTick) {
  ground();
  Con::evaluate("new MissionArea(MissionArea) { area = \"0 0 10 10\"; };");
  const struct {
    const char* callback;
    Point3F pos;
    F32 water;
    bool inLiquid;
  } cases[] = {
      {"onLeaveMissionArea", Point3F(-5, 5, 0), 0, false},
      {"onEnterLiquid", Point3F(5, 5, 0), 0.5f, false},
      {"onLeaveLiquid", Point3F(5, 5, 0), 0, true},
      {"onCollision", Point3F(5, 5, 0), 0, false},
      {"onEnterTrigger", Point3F(5, 5, 0), 0, false},
      {"doDismount", Point3F(5, 5, 0), 0, false},
  };
  Con::evaluate("datablock TriggerData(DelTrigger) { tickPeriodMS = 100; };"
                "function DelTrigger::onEnterTrigger(%db, %trigger, %obj) {"
                "  if ($deleteInTrigger) { %obj.delete(); $deleted++; } }");
  for (const auto& c : cases) {
    Con::evaluate("function DelData::onLeaveMissionArea(%db, %obj) {}"
                  "function DelData::onEnterLiquid(%db, %obj, %c, %t) {}"
                  "function DelData::onLeaveLiquid(%db, %obj, %t) {}"
                  "function DelData::onCollision(%db, %obj, %other, %v) {}"
                  "function DelData::doDismount(%db, %obj) {}");
    Con::evaluatef("function DelData::%s(%%db, %%obj, %%a, %%b) { %%obj.delete(); $deleted++; }",
                   c.callback);
    PlayerData* db = playerData("DelData", "player", "mass = 9;");
    Con::setIntVariable("$deleted", 0);
    TestPlayer* p = player(db, c.pos);
    if (!strcmp(c.callback, "onCollision"))
      crate(c.pos + Point3F(0, 1.55f, 0));
    p->setWater(c.water, c.inLiquid);
    Move m = forward();
    if (!strcmp(c.callback, "doDismount")) {
      crate(c.pos + Point3F(5, 0, 0))->mountObject(p, 0);
      m.trigger[2] = true;
    }
    const bool inTrigger = !strcmp(c.callback, "onEnterTrigger");
    Con::setBoolVariable("$deleteInTrigger", inTrigger);
    if (inTrigger)
      Con::evaluatef("new Trigger() { dataBlock = DelTrigger; position = \"%g %g 0\"; "
                     "polyhedron = \"-2 2 0 4 0 0 0 -4 0 0 0 4\"; };", c.pos.x, c.pos.y + 2.2f);
    SimObjectPtr<TestPlayer> alive = p;
    bool gone = false;
    for (U32 i = 0; i < 20 && !gone; i++) {
      if (!strcmp(c.callback, "onCollision"))
        p->setVelocity(Point3F(0, 10, 0));
      gone = !p->runTick(&m);
    }
    EXPECT_TRUE(gone) << c.callback;
    EXPECT_TRUE(alive.isNull()) << c.callback;
    EXPECT_EQ(Con::getIntVariable("$deleted"), 1) << c.callback;
  }
}

}  // namespace
