// The player's view and sounds on the demo player shape: who draws the body in first person,
// landing sounds by surface, the splash angle, the underwater loops and the camera distances of
// a player driving the vehicle it sits on.
#include <string>
#include <vector>

#include "../../net/netTestSupport.h"
#include "console/console.h"
#include "game/gameConnection.h"
#include "game/objects/shapeImage.h"
#include "game/objects/staticShape.h"
#include "net/netConnection.h"
#include "playerTestWorld.h"
#include "sound/audio.h"

namespace {

using PlayerRenderTest = PlayerTest;

// Tests here build a datablock from script text, put a player on it, call one view or sound method
// directly and compare the returned values or the sound names the tap recorded. Several depend on
// program-wide state, namely the connection to the server, Player::sRenderMyPlayer and the audio
// call tap, and put it back at the end so that later tests start from the defaults. Tables of
// cases share one world within a test, so the player of one row is deleted before the next row
// makes its own.
TEST_F(PlayerRenderTest, TheBodyIsDrawnInFirstPersonOnlyWhenAskedFor) {
  GameConnection* connection = new GameConnection;
  ASSERT_TRUE(connection->registerObject());
  NetConnection::setConnectionToServer(connection);
  const struct {
    bool controlled, renderFirstPerson, renderMyPlayer, drawn;
  } cases[] = {
      {true, false, true, false}, {true, true, true, true}, {true, true, false, false},
      {false, false, false, true},
  };
  for (const auto& c : cases) {
    // Two datablock names keep the settings apart: rows one and four use UnseenData, rows two and
    // three SeenData.
    PlayerData* db = playerData(c.renderFirstPerson ? "SeenData" : "UnseenData", "player",
                                c.renderFirstPerson ? "" : "renderFirstPerson = false;");
    ASSERT_NE(db, nullptr);
    TestPlayer* p = player(db, Point3F(0, 0, 50), true);
    connection->setControlObject(c.controlled ? p : nullptr);
    Player::sRenderMyPlayer = c.renderMyPlayer;
    EXPECT_EQ(p->viewedInFirstPerson(), c.controlled);
    // The last row has renderFirstPerson off as well, yet the body is drawn: the setting matters
    // only for the player the connection controls.
    EXPECT_EQ(p->drawsBody(), c.drawn)
        << c.controlled << c.renderFirstPerson << c.renderMyPlayer;
    // Let go of the player before deleting it, so the connection does not keep it as its control
    // object.
    connection->setControlObject(nullptr);
    p->deleteObject();
  }
  Player::sRenderMyPlayer = true;
  NetConnection::setConnectionToServer(nullptr);
  connection->deleteObject();
}

TEST_F(PlayerRenderTest, LandingSoundsFollowTheSurface) {
  // Three impact slots are filled, each with its own profile, so a wrong choice of surface shows
  // up as a different name in the record.
  PlayerData* db = soundData("LandData", {"impactSoftSound", "impactHardSound",
                                          "impactMetalSound"});
  ASSERT_NE(db, nullptr);
  ClientVehicle::onTheGround();
  alxSetCallTap(recordPlays);
  const struct {
    F32 z, coverage;
    std::vector<std::string> sounds;
  } cases[] = {
      {0.5f, 0, {"impactMetalSoundP"}},  // on the vehicle
      {10, 0, {}},                       // nothing within 2 units below
      {0.5f, 0.5f, {}},                  // in water
  };
  for (const auto& c : cases) {
    TestPlayer* p = player(db, Point3F(0, 0, c.z), true);
    // A coverage above zero also sets the liquid flag, so the third row stands at the same height
    // as the first and differs only by the water.
    p->setWater(c.coverage, c.coverage > 0);
    playedSounds().clear();
    p->playImpactSound();
    EXPECT_EQ(playedSounds(), c.sounds) << c.z << " " << c.coverage;
    // The pending count must be zero even in the rows that played nothing, or the landing would
    // still be waiting for its sound.
    EXPECT_EQ(p->getImpactSoundPending(), 0);
    p->deleteObject();
  }
  alxSetCallTap(nullptr);
}

TEST_F(PlayerRenderTest, EnteringWaterSplashesOnlyWhenHeadingDownEnough) {
  // splashAngle 45: 45 / 360 = 0.125 against the downward share of the direction.
  const struct {
    Point3F direction;
    bool splash;
  } cases[] = {
      {{0.7071068f, 0, -0.7071068f}, true},
      {{1, 0, 0}, false},
      {{0, 0.99f, -0.1411f}, true},
      {{0, 0.995f, -0.0999f}, false},
      {{0, 0, 1}, false},
  };
  // The limit is compared with -z directly, not with a true 45 degree slope: a direction only
  // about 8 degrees below level (0.1411) still passes 0.125, while 0.0999 does not.
  for (const auto& c : cases)
    EXPECT_EQ(Player::splashesAt(c.direction, 45), c.splash) << c.direction.z;
}

TEST_F(PlayerRenderTest, UnderwaterLoopsRunWhileSubmergedAndAlive) {
  PlayerData* db = soundData("LoopData", {"movingBubblesSound", "waterBreathSound"});
  ASSERT_NE(db, nullptr);
  alxSetCallTap(recordPlays);
  TestPlayer* p = player(db, Point3F(0, 0, 50), true);
  p->setWater(1.0f, true);
  // Speed 2 is enough for the moving bubbles; the 0.5 set further down is not.
  p->setVelocity(Point3F(2, 0, 0));
  playedSounds().clear();
  p->updateWaterSounds(0.016f);
  EXPECT_EQ(playedSounds(), (std::vector<std::string>{"movingBubblesSoundP", "waterBreathSoundP"}));
  // The tap records the request even if no handle comes back, so the checks that need a running
  // loop depend on this flag.
  const bool started = p->getMovingBubblesHandle() != 0 && p->getWaterBreathHandle() != 0;
  if (started) {
    playedSounds().clear();
    p->updateWaterSounds(0.016f);
    EXPECT_TRUE(playedSounds().empty()) << "a loop that runs is only moved";
  }
  p->setVelocity(Point3F(0.5f, 0, 0));
  p->updateWaterSounds(0.016f);
  EXPECT_EQ(p->getMovingBubblesHandle(), 0u) << "slow: no moving bubbles";
  // Slowing down must not touch the breath loop: it keeps a handle exactly when it had one.
  EXPECT_EQ(p->getWaterBreathHandle() != 0, started);
  // The liquid flag stays true here, so it is the drop in coverage to one half that ends the
  // breath loop.
  p->setWater(0.5f, true);
  p->updateWaterSounds(0.016f);
  EXPECT_EQ(p->getWaterBreathHandle(), 0u) << "out of the water";
  p->deleteObject();
  alxSetCallTap(nullptr);
}

TEST_F(PlayerRenderTest, ADriverAsksItsVehicleForTheCameraDistances) {
  PlayerData* db = playerData("CamData", "player", "cameraMinDist = 1; cameraMaxDist = 3;");
  ASSERT_NE(db, nullptr);
  // The car's 2 and 7 differ from the player's 1 and 3, so the results show which datablock was
  // asked.
  Con::evaluate("datablock ShapeBaseData(CamCar) { shapeFile = \"base/world/crate.dts\";"
                "  cameraMinDist = 2; cameraMaxDist = 7; };");
  ShapeBaseData* carData = nullptr;
  Sim::findObject("CamCar", carData);
  ShapeBase* car = new ShapeBase;
  car->setDataBlock(carData);
  adopt(car);
  TestPlayer* p = player(db, Point3F(0, 0, 0));
  F32 min = 0, max = 0;
  Point3F offset;
  MatrixF rot;
  p->getCameraParameters(&min, &max, &offset, &rot);
  EXPECT_EQ(min, 1.0f);
  EXPECT_EQ(max, 3.0f);
  car->mountObject(p, 0);
  p->getCameraParameters(&min, &max, &offset, &rot);
  EXPECT_EQ(max, 3.0f) << "mounted but not driving";
  // Control, not the mount, switches the source of the distances.
  p->setControlObject(car);
  p->getCameraParameters(&min, &max, &offset, &rot);
  EXPECT_EQ(min, 2.0f);
  EXPECT_EQ(max, 7.0f);
  // Undo the control and the mount in reverse order while both objects still exist.
  p->setControlObject(nullptr);
  car->unmountObject(p);
  p->deleteObject();
}

TEST_F(PlayerRenderTest, AWeaponBlockedAQuarterAlongIsPushedBackThreeQuarters) {
  // The lamp on the player's mount0 (0, 0.35, 1.4): its muzzle 0.3 ahead and 0.7 up. A crate
  // whose near face stands at y = 0.425 crosses that segment a quarter along.
  PlayerData* db = playerData("PushData", "player");
  ASSERT_NE(db, nullptr);
  Con::evaluate("datablock ShapeBaseImageData(PushLamp) { shapeFile = \"base/world/lamp.dts\"; };"
                "datablock StaticShapeData(PushCrate) { shapeFile = \"base/world/crate.dts\"; };");
  ShapeBaseImageData* lamp = nullptr;
  StaticShapeData* crateData = nullptr;
  ASSERT_TRUE(Sim::findObject("PushLamp", lamp) && Sim::findObject("PushCrate", crateData));
  TestPlayer* p = player(db, Point3F(0, 0, 0));
  ASSERT_TRUE(p->mountImage(lamp, 0, true, StringHandle()));
  // A first pass with a clear path gives the baseline, which shows that the later value comes from
  // the crate and not from the mounted lamp itself.
  p->calcClassRenderData();
  EXPECT_EQ(p->getImagePushBack(), 0.0f) << "nothing in the way";
  StaticShape* crate = new StaticShape;
  crate->setDataBlock(crateData);
  MatrixF at(true);
  // The crate reaches 1 unit each way from its origin, so its near face is at 1.425 - 1 = 0.425.
  // The segment runs from y = 0.35 to 0.65, so the hit is at (0.425 - 0.35) / 0.3 = 0.25 and the
  // push back is 1 - 0.25 = 0.75. The height there is 1.4 + 0.25 * 0.7 = 1.575, below the crate's
  // top at 2.
  at.setColumn(3, Point3F(0, 1.425f, 0));
  crate->setTransform(at);
  adopt(crate);
  // The push back is worked out in this call, so it has to run again once the crate is in place.
  p->calcClassRenderData();
  EXPECT_NEAR(p->getImagePushBack(), 0.75f, 1e-3f);
  p->deleteObject();
}

}  // namespace

namespace {

// The debug boxes: the working list's query box as it is, and the collision box moved with the
// render transform and grown by the scale.
TEST_F(PlayerRenderTest, DebugBoxesAreTheQueryBoxAndTheScaledCollisionBox) {
  PlayerData* db = playerData("BoxData", "player");
  ASSERT_NE(db, nullptr);
  TestPlayer* p = player(db, Point3F(4, 5, 6));
  p->setScale(Point3F(2, 2, 2));
  MatrixF at(true);
  at.setColumn(3, Point3F(4, 5, 6));
  p->setRenderTransform(at);
  // This fills the query box that debugBoxes reports, so it has to come first.
  p->updateWorkingCollisionSet();
  Box3F query, body;
  p->debugBoxes(&query, &body);
  EXPECT_EQ(query.min, p->getWorkingQueryBox().min);
  EXPECT_EQ(query.max, p->getWorkingQueryBox().max);
  const Box3F& box = p->getObjBox();
  for (S32 i = 0; i < 3; i++) {
    EXPECT_NEAR(body.max[i] - body.min[i], 2 * (box.max[i] - box.min[i]), 1e-4f) << i;
    // Min plus max is twice the centre, so this checks the position without assuming a box centred
    // on the origin. With a box from 0 to 2 in z, scale 2 and height 6, the result spans 6 to 10,
    // and 16 = 2 * 6 + 2 * (0 + 2).
    EXPECT_NEAR(body.min[i] + body.max[i], 2 * at.getPosition()[i] + 2 * (box.min[i] + box.max[i]),
                1e-4f)
        << i;
  }
  p->deleteObject();
}

}  // namespace
