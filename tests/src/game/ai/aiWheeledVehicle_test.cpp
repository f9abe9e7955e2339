// The AI wheeled vehicle on the demo buggy over the demo ground: its move of a tick (throttle
// with and without slowdown, the square arrival test ignoring height, the stuck test, a
// disabled move, the triggers of the image slots), the steering evaluation (a turn limited to maxSteeringAngle on the
// destination's side, the re-centre once after a turn, no angle for a destination at the
// centre) and the script methods.
#include <math.h>

#include <string>

#include "console/console.h"
#include "game/ai/aiWheeledVehicle.h"
#include "game/objects/shapeImage.h"
#include "math/mConstants.h"
#include "../../net/netTestSupport.h"
#include "aiTestWorld.h"

namespace {

// Asks the AI vehicle for its move directly, without running ticks, so a test controls what
// changes between two calls. The fixture defines the tire, spring and vehicle datablocks in
// script, and the datablock's callbacks append their names to $log, which the tests read back to
// see what was reported. The subclass lets a test set the current steering angle and find the box
// centre, from which the steering cases place their destinations.
class TestAIWheeled : public AIWheeledVehicle {
public:
  void setSteeringAngle(F32 s) { mSteering.x = s; }
  Point3F centre() const {
    Point3F c;
    getWorldBox().getCenter(&c);
    return c;
  }
};

class AIWheeledTest : public AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    ground();
    // The steering cases rest on maxSteeringAngle = 0.6; a change here changes their expected
    // values too.
    Con::evaluate(
        "datablock WheeledVehicleTire(CarTire) { shapeFile = \"base/world/tire.dts\";"
        " staticFriction = 1; kineticFriction = 0.8; lateralForce = 6000; lateralDamping = 800;"
        " longitudinalForce = 6000; longitudinalDamping = 800; };"
        "datablock WheeledVehicleSpring(CarSpring) { length = 0.5; force = 3000; damping = 500;"
        " antiSwayForce = 100; };"
        "datablock WheeledVehicleData(CarData) { shapeFile = \"base/world/buggy.dts\";"
        " mass = 200; maxSteeringAngle = 0.6; engineTorque = 300; engineBrake = 100;"
        " brakeTorque = 2000; maxWheelSpeed = 30; };");
    Sim::findObject("CarTire", tire);
    Sim::findObject("CarSpring", spring);
    Sim::findObject("CarData", db);
    ASSERT_NE(db, nullptr);
    Con::setVariable("$log", "");
    // evaluatef formats first, so %%db reaches the script as %db. Each callback adds its name and
    // a space, so the expected logs end in a blank.
    for (const char* cb : {"onReachDestination", "onMoveStuck"})
      Con::evaluatef("function CarData::%s(%%db, %%obj) { $log = $log @ \"%s \"; }", cb, cb);
  }
  // A registered car at pos facing +y (turned about z by heading), every wheel fitted.
  TestAIWheeled* car(const Point3F& pos, F32 heading = 0) {
    TestAIWheeled* v = new TestAIWheeled;
    v->setDataBlock(db);
    MatrixF mat(Point3F(0, 0, heading));
    mat.setColumn(3, pos);
    v->setTransform(mat);
    adopt(v);
    EXPECT_TRUE(v->isProperlyAdded());
    for (S32 i = 0; i < v->getWheelCount(); i++) {
      v->setWheelTire(i, tire);
      v->setWheelSpring(i, spring);
    }
    return v;
  }
  static std::string log() { return Con::getVariable("$log"); }
  static std::string eval(const char* format, const std::string& id) {
    return Con::evaluatef(format, id.c_str());
  }

  WheeledVehicleData* db = nullptr;
  WheeledVehicleTire* tire = nullptr;
  WheeledVehicleSpring* spring = nullptr;
};

// The default tolerance of 0.25 holds for x and y separately. A point 0.2 and 0.2 away is 0.28 off
// in a straight line, yet both parts are under 0.25, so the car has arrived; 0.3 ahead is over it
// on y and the drive goes on.
TEST_F(AIWheeledTest, OneTicksMove) {
  struct Case {
    const char* name;
    Point3F dest;  // relative to the position
    bool slowdown;
    F32 x, y;
    bool reached;
  } cases[] = {
      {"ten ahead", Point3F(0, 10, 0), true, 0, 1, false},
      {"2.5 ahead with slowdown: half speed", Point3F(0, 2.5f, 0), true, 0, 0.5f, false},
      {"2.5 ahead without: full speed", Point3F(0, 2.5f, 0), false, 0, 1, false},
      {"0.2 and 0.2, 5 higher: inside the square", Point3F(0.2f, 0.2f, 5), true, 0, 0, true},
      {"0.3 ahead: outside the square", Point3F(0, 0.3f, 0), false, 0, 1, false},
  };
  for (const Case& c : cases) {
    TestAIWheeled* v = car(Point3F(0, 0, 1));
    v->setMoveDestination(v->getPosition() + c.dest, c.slowdown);
    Move move;
    ASSERT_TRUE(v->getAIMove(&move));
    EXPECT_NEAR(move.x, c.x, 1e-5) << c.name;
    EXPECT_NEAR(move.y, c.y, 1e-5) << c.name;
    if (!c.reached) {
      EXPECT_EQ(move.yaw, 0.0f) << c.name << ": the destination is on the nose";
    }
    EXPECT_EQ(v->getMoveState() == AIWheeledVehicle::Stopped, c.reached) << c.name;
    EXPECT_EQ(log(), c.reached ? "onReachDestination " : "") << c.name;
    for (U32 i = 0; i < Move::MaxTriggerKeys; i++)
      EXPECT_FALSE(move.trigger[i]) << c.name << ": no image, no trigger " << i;
    // $log lives in the interpreter, not in the car, so without this the next case would see the
    // callback of this one.
    Con::setVariable("$log", "");
    v->deleteObject();
  }
}

// The stuck test compares the position with the one an earlier call stored. Nothing moves the car
// here, so the second call finds it unmoved and ends the drive.
TEST_F(AIWheeledTest, StuckOnlyWhenUnmovedAndNothingWhileDisabled) {
  TestAIWheeled* v = car(Point3F(0, 0, 1));
  v->setMoveDestination(Point3F(0, 10, 0), true);
  Move move;
  v->getAIMove(&move);
  EXPECT_EQ(log(), "") << "the first test of a drive has nothing to compare with";
  v->getAIMove(&move);  // no tick between: the same position
  EXPECT_EQ(log(), "onMoveStuck ");
  EXPECT_EQ(v->getMoveState(), AIWheeledVehicle::Stopped);
  // A new drive starts without a stored location again.
  Con::setVariable("$log", "");
  v->setMoveDestination(Point3F(0, 10, 0), true);
  v->getAIMove(&move);
  EXPECT_EQ(log(), "");

  // The drive is still on and the car has not moved, so one more stuck test would have logged a
  // callback.
  v->setDataField(StringTable->insert("disableMove"), nullptr, "1");
  v->getAIMove(&move);
  EXPECT_EQ(move.y, 0.0f);
  EXPECT_TRUE(v->getRigid().atRest);
  EXPECT_EQ(log(), "") << "a disabled move runs no test";
}

// Slots 0 and 3 hold an image with its trigger down, slot 1 one with its trigger up, and slot 2 is
// empty, so both ways to get no trigger are covered. Triggers 4 and 5 stay false.
TEST_F(AIWheeledTest, TriggersFromTheFourImageSlotsAndFourAndFiveUp) {
  Con::evaluate("datablock ShapeBaseImageData(CarGun) { shapeFile = \"base/world/crate.dts\"; };");
  ShapeBaseImageData* gun = nullptr;
  ASSERT_TRUE(Sim::findObject("CarGun", gun));
  TestAIWheeled* v = car(Point3F(0, 0, 1));
  for (U32 slot : {0u, 3u}) {
    ASSERT_TRUE(v->mountImage(gun, slot, true, StringHandle()));
    v->setImageTriggerState(slot, true);
  }
  ASSERT_TRUE(v->mountImage(gun, 1, true, StringHandle()));  // mounted, trigger up
  Move move;
  v->getAIMove(&move);  // stopped: the triggers still come through
  const bool want[Move::MaxTriggerKeys] = {true, false, false, true, false, false};
  for (U32 i = 0; i < Move::MaxTriggerKeys; i++)
    EXPECT_EQ(move.trigger[i], want[i]) << "trigger " << i;
}

TEST_F(AIWheeledTest, SteeringTurnsLimitedRecentresOnceAndNeverNaN) {
  TestAIWheeled* v = car(Point3F(0, 0, 1));
  const Point3F c = v->centre();
  struct Case {
    const char* name;
    F32 angle;  // of the destination from the nose, radians, positive towards +x
    F32 current;
    F32 change;
    S32 state;
  } cases[] = {
      {"30 degrees right", M_PI_F / 6, 0, M_PI_F / 6, AIWheeledVehicle::TurnPositive},
      {"30 degrees left, steering 0.2", -M_PI_F / 6, 0.2f, -M_PI_F / 6 - 0.2f,
       AIWheeledVehicle::TurnNegative},
      {"90 degrees right: limited", M_PI_F / 2, 0, 0.6f, AIWheeledVehicle::TurnPositive},
      {"behind on the left: limited", -2.5f, 0.1f, -0.6f - 0.1f, AIWheeledVehicle::TurnNegative},
  };
  for (const Case& k : cases) {
    // Sine goes on x and cosine on y because the nose points along +y: 30 degrees right gives (5,
    // 8.66, 0).
    v->setMoveDestination(c + Point3F(sinf(k.angle), cosf(k.angle), 0) * 10, true);
    v->setSteeringAngle(k.current);
    EXPECT_NEAR(v->getSteeringAngle(), k.change, 1e-3) << k.name;
    EXPECT_EQ(v->getSteerState(), k.state) << k.name;
    EXPECT_NEAR(v->getLastSteering(), k.change, 1e-3) << k.name;
  }

  // After a turn, 3 degrees off the nose: one re-centring, then straight on.
  v->setSteeringAngle(0.4f);
  const F32 three = 3 * M_PI_F / 180;
  // The last case left the state at a turn, which this call needs in order to re-centre. The
  // change of -0.4 only undoes the steering; the 3 degrees, 0.052 radians, add nothing to it.
  v->setMoveDestination(c + Point3F(sinf(three), cosf(three), 0) * 10, true);
  EXPECT_FLOAT_EQ(v->getSteeringAngle(), -0.4f);
  EXPECT_EQ(v->getSteerState(), AIWheeledVehicle::Recentre);
  EXPECT_EQ(v->getLastSteering(), 0.0f);
  // The steering is still 0.4, as no tick has applied the change, yet this call gives 0: the state
  // decides here, not the angle.
  EXPECT_EQ(v->getSteeringAngle(), 0.0f);
  EXPECT_EQ(v->getSteerState(), AIWheeledVehicle::Straight);

  // The destination at the box centre: no angle, no NaN in the move.
  v->setMoveDestination(c, true);
  v->setMoveTolerance(0.1f);
  Move move;
  v->getAIMove(&move);
  EXPECT_EQ(move.yaw, 0.0f);
  EXPECT_FALSE(isnan(move.x) || isnan(move.y));
}

TEST_F(AIWheeledTest, ScriptMethods) {
  TestAIWheeled* v = car(Point3F(0, 0, 1));
  const std::string id = idOf(v);
  EXPECT_EQ(eval("return %s.getMoveDestination();", id), "0.000000 0.000000 0.000000");
  EXPECT_EQ(v->getMoveState(), AIWheeledVehicle::Stopped);
  eval("%s.setMoveDestination(\"10 20\");", id);
  EXPECT_EQ(eval("return %s.getMoveDestination();", id), "10.000000 20.000000 0.000000");
  EXPECT_EQ(v->getMoveState(), AIWheeledVehicle::Moving);
  eval("%s.stop();", id);
  EXPECT_EQ(v->getMoveState(), AIWheeledVehicle::Stopped);
  EXPECT_EQ(v->getMoveDestination(), Point3F(10, 20, 0)) << "stop keeps the destination";
  eval("%s.setMoveDestination(\"0 2.5 0\", false);", id);
  Move move;
  v->getAIMove(&move);
  EXPECT_NEAR(move.y, 1.0f, 1e-5) << "without slowdown";
  struct Case {
    const char* call;
    F32 speed, tolerance;
  } cases[] = {
      {"%s.setMoveSpeed(2);", 1.0f, 0.25f},
      {"%s.setMoveSpeed(-1);", 0.0f, 0.25f},
      {"%s.setMoveTolerance(0.05);", 0.0f, 0.1f},
      {"%s.setMoveTolerance(3);", 0.0f, 3.0f},
  };
  // The cases share one vehicle, so each row also shows what the earlier ones left: the speed
  // stays 0 after the -1, and the tolerance is 0.25 until a row sets it. Speeds are held between 0
  // and 1, and a tolerance of 0.05 is raised to 0.1.
  for (const Case& c : cases) {
    eval(c.call, id);
    EXPECT_EQ(v->getMoveSpeed(), c.speed) << c.call;
    EXPECT_EQ(v->getMoveTolerance(), c.tolerance) << c.call;
  }
  EXPECT_EQ(eval("return %s.getClassName();", id), "AIWheeledVehicle");
  EXPECT_EQ(eval("return %s.getWheelCount();", id), "4") << "the wheeled vehicle's methods";
}

}  // namespace
