// The AI player on the demo ground: its move of a tick (turns the short way, pitch to the aim,
// the walk in the body frame with and without slowdown, the square arrival test), a whole walk
// to a destination, destinations set inside the callbacks, the stuck test, aiming and line of
// sight, and the script methods.
#include <math.h>

#include <string>

#include "console/console.h"
#include "game/ai/aiPlayer.h"
#include "game/objects/tsStatic.h"
#include "math/mConstants.h"
#include "../../net/netTestSupport.h"
#include "aiTestWorld.h"

namespace {

// Opens up what the tests need of an AIPlayer: a body heading set directly and the position of the
// eye, from which destinations and aims are measured. A test places a bot, then either asks
// getAIMove for a single move, which nothing applies to the player, or lets gameStep run real
// ticks. Callbacks land in $log in both cases.
class TestAIPlayer : public AIPlayer {
public:
  void setBodyHeading(F32 heading) { mBodyRot.set(0, 0, heading); }
  Point3F eye() {
    MatrixF mat;
    getEyeTransform(&mat);
    return mat.getPosition();
  }
};

// Callbacks are looked up on the datablock, so they are defined in the GuideData namespace and
// take the datablock before the player. Each appends its name to $log, which the tests compare as
// a whole.
class AIPlayerTest : public AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    ground();
    db = playerData("GuideData");
    ASSERT_NE(db, nullptr);
    Con::setVariable("$log", "");
    for (const char* cb :
         {"onReachDestination", "onMoveStuck", "onTargetEnterLOS", "onTargetExitLOS"})
      Con::evaluatef("function GuideData::%s(%%db, %%obj) { $log = $log @ \"%s \"; }", cb, cb);
  }
  TestAIPlayer* bot(const Point3F& pos) {
    TestAIPlayer* p = new TestAIPlayer;
    p->setDataBlock(db);
    MatrixF mat(true);
    // Column 3 of the matrix is the translation. Datablock and transform are set before adopt, so
    // the bot is added complete and in its place.
    mat.setColumn(3, pos);
    p->setTransform(mat);
    adopt(p);
    EXPECT_TRUE(p->isProperlyAdded());
    EXPECT_TRUE(p->getTypeMask() & AIPlayer::AIPlayerObjectType);
    return p;
  }
  static std::string log() { return Con::getVariable("$log"); }
  // The format must hold exactly one %s, for the id; calls that need two ids use Con::evaluatef
  // directly. The result is copied into a string, so a later evaluation cannot change it.
  static std::string eval(const char* format, const std::string& id) {
    return Con::evaluatef(format, id.c_str());
  }

  PlayerData* db = nullptr;
};

TEST_F(AIPlayerTest, OneTicksMove) {
  // Yaw is the turn from the body heading to the goal, brought into one half turn either way. A
  // heading of 5 pi equals pi, and a goal on the right lies at pi / 2, so the turn is -pi / 2.
  // With slowdown, 2.5 units ahead gives half speed. The (0.2, 0.2) goal is about 0.283 away yet
  // counts as reached, because each axis is within 0.25.
  struct Case {
    const char* name;
    F32 heading;
    Point3F dest;  // relative to the eye, at its height
    bool slowdown;
    F32 x, y, yaw;
    bool reached;
  } cases[] = {
      {"ten ahead", 0, Point3F(0, 10, 0), true, 0, 1, 0, false},
      {"2.5 ahead with slowdown", 0, Point3F(0, 2.5f, 0), true, 0, 0.5f, 0, false},
      {"2.5 ahead without", 0, Point3F(0, 2.5f, 0), false, 0, 1, 0, false},
      {"0.2 and 0.2: the square", 0, Point3F(0.2f, 0.2f, 0), true, 0, 0, M_PI_F / 4, true},
      {"behind: half a turn", M_PI_F, Point3F(0, 10, 0), true, 0, 1, M_PI_F, false},
      {"left: the short way", 0, Point3F(-10, 0, 0), true, 0, 1, -M_PI_F / 2, false},
      {"right of a wrapped heading", 5 * M_PI_F, Point3F(10, 0, 0), true, 0, 1, -M_PI_F / 2, false},
  };
  for (const Case& c : cases) {
    TestAIPlayer* p = bot(Point3F(0, 0, 0));
    p->setBodyHeading(c.heading);
    // Arrival is judged at the eye, so the offsets are added to it and not to the player's
    // position.
    const Point3F eye = p->eye();
    p->setMoveDestination(eye + c.dest, c.slowdown);
    Move move;
    ASSERT_TRUE(p->getAIMove(&move));
    EXPECT_NEAR(move.x, c.x, 1e-5) << c.name;
    EXPECT_NEAR(move.y, c.y, 1e-5) << c.name;
    EXPECT_NEAR(move.yaw, c.yaw, 1e-5) << c.name;
    EXPECT_EQ(p->getMoveState() == AIPlayer::Stopped, c.reached) << c.name;
    EXPECT_EQ(log(), c.reached ? "onReachDestination " : "") << c.name;
    // Without this the callback of a row that arrived would show up in the next row's comparison.
    Con::setVariable("$log", "");
    p->deleteObject();
  }
}

TEST_F(AIPlayerTest, AimsByPitchAndNotStraightUp) {
  TestAIPlayer* p = bot(Point3F(0, 0, 0));
  const Point3F eye = p->eye();
  Move move;
  p->setAimLocation(eye + Point3F(0, 0, 5));  // straight above: no turn at all
  // The computed move is never applied, so the head stays level and each of the following aims is
  // measured from pitch 0.
  p->getAIMove(&move);
  EXPECT_EQ(move.yaw, 0.0f);
  EXPECT_EQ(move.pitch, 0.0f);
  p->setAimLocation(eye + Point3F(0, 1, 1));  // 45 degrees up: the head pitches up (negative)
  p->getAIMove(&move);
  EXPECT_NEAR(move.pitch, -M_PI_F / 4, 1e-5);
  // The angle is about 0.05 / 10 = 0.005 rad, below the limit, so small height differences do not
  // make the head tremble.
  p->setAimLocation(eye + Point3F(0, 10, 0.05f));  // within 0.01 rad: no pitch
  p->getAIMove(&move);
  EXPECT_EQ(move.pitch, 0.0f);
  p->setHeadRotation(Point3F(0.3f, 0, 0));
  p->clearAim();
  p->getAIMove(&move);  // stopped without aim: level the head
  // The move carries a change, not a target: -0.3 cancels the 0.3 the head was given.
  EXPECT_FLOAT_EQ(move.pitch, -0.3f);
}

TEST_F(AIPlayerTest, WalksTenUnitsAndReachesOnceWithin3s) {
  TestAIPlayer* p = bot(Point3F(0, 0, 0));
  const std::string id = idOf(p);
  eval("%s.setMoveDestination(\"0 10 0\");", id);
  U32 ms = 0;
  // Any callback ends the loop, a stuck one too; the comparison of the log below tells them apart.
  // The time limit keeps a bot that never arrives from looping forever.
  while (ms < 3000 && log().empty()) {
    gameStep(8);
    ms += 8;
  }
  EXPECT_LT(ms, 3000u);
  // Another 400 ms after the arrival, in which a second callback would show.
  gameStep(400);
  EXPECT_EQ(log(), "onReachDestination ");
  EXPECT_EQ(p->getMoveState(), AIPlayer::Stopped);
  const Point3F eye = p->eye();
  EXPECT_LT(fabsf(eye.x), 0.25f);
  EXPECT_LT(fabsf(eye.y - 10), 0.25f);
  EXPECT_EQ(eval("return %s.getMoveDestination();", id), "0 10 0");
}

TEST_F(AIPlayerTest, DestinationsSetInsideCallbacks) {
  // Inside onReachDestination: the new walk starts on the next tick.
  Con::evaluate("function GuideData::onReachDestination(%db, %obj) {"
                "  $log = $log @ \"reach \"; %obj.setMoveDestination(\"0 5 0\"); }"
                "function GuideData::onMoveStuck(%db, %obj) {"
                "  $log = $log @ \"stuck \"; %obj.setMoveDestination(\"0 7 0\"); }");
  TestAIPlayer* p = bot(Point3F(0, 0, 0));
  // The eye's own position as destination is reached at once, so the callback runs within the
  // first evaluation.
  p->setMoveDestination(p->eye(), true);
  Move move;
  p->getAIMove(&move);
  EXPECT_EQ(log(), "reach ");
  EXPECT_EQ(move.y, 0.0f) << "no walk in the tick that reached";
  // The state is Stopped before onReachDestination runs, so the destination set inside it takes
  // effect and leaves the bot Moving.
  EXPECT_EQ(p->getMoveState(), AIPlayer::Moving);
  EXPECT_EQ(p->getMoveDestination(), Point3F(0, 5, 0));
  // Two evaluations without a tick between: the second is stuck.
  p->getAIMove(&move);
  // The first evaluation notes the position and the second finds it unchanged.
  p->getAIMove(&move);
  EXPECT_EQ(log(), "reach stuck ");
  // Here the order is the reverse: Stopped is set after onMoveStuck, so the callback's new
  // destination is stored but does not start a walk.
  EXPECT_EQ(p->getMoveState(), AIPlayer::Stopped) << "stuck ends Stopped";
  EXPECT_EQ(p->getMoveDestination(), Point3F(0, 7, 0));
}

TEST_F(AIPlayerTest, LineOfSightToTheAimObjectOncePerChange) {
  TestAIPlayer* p = bot(Point3F(0, 0, 0));
  TestAIPlayer* target = bot(Point3F(0, 10, 0));
  const std::string id = idOf(p), targetId = idOf(target);
  Move move;
  Con::evaluatef("%s.setAimObject(%s, \"0 0 1\");", id.c_str(), targetId.c_str());
  p->getAIMove(&move);
  p->getAIMove(&move);
  EXPECT_EQ(log(), "onTargetEnterLOS ") << "once while it stays visible";
  // The aim is the target's position plus the offset given with it, here one unit up.
  EXPECT_EQ(p->getAimLocation(), target->getPosition() + Point3F(0, 0, 1));
  Con::evaluatef("%s.setAimObject(%s);", id.c_str(), targetId.c_str());
  p->getAIMove(&move);
  // Setting the same object again counts as a new aim, so enter fires a second time with the view
  // still open.
  EXPECT_EQ(log(), "onTargetEnterLOS onTargetEnterLOS ") << "re-aiming resets the flag";
  // The crate stands halfway between the two bots. The first evaluation after it logs the exit and
  // the second must not repeat it.
  crate(Point3F(0, 5, 0));
  p->getAIMove(&move);
  p->getAIMove(&move);
  EXPECT_EQ(log(), "onTargetEnterLOS onTargetEnterLOS onTargetExitLOS ");
}

TEST_F(AIPlayerTest, ScriptMethods) {
  TestAIPlayer* p = bot(Point3F(0, 0, 0));
  TestAIPlayer* target = bot(Point3F(0, 10, 0));
  const std::string id = idOf(p), targetId = idOf(target);
  eval("%s.setMoveSpeed(2);", id);
  // Speed is clamped to 0..1: 2 becomes 1, and -1 below becomes 0.
  EXPECT_EQ(p->getMoveSpeed(), 1.0f);
  eval("%s.setMoveSpeed(-1);", id);
  EXPECT_EQ(p->getMoveSpeed(), 0.0f);
  eval("%s.setMoveDestination(\"1 2\", false);", id);
  // Two numbers are enough, and the missing z reads as 0. Setting the destination also starts the
  // walk, with no separate call to move.
  EXPECT_EQ(eval("return %s.getMoveDestination();", id), "1 2 0");
  EXPECT_EQ(p->getMoveState(), AIPlayer::Moving);
  eval("%s.stop();", id);
  EXPECT_EQ(p->getMoveState(), AIPlayer::Stopped);
  Con::evaluatef("%s.setAimObject(%s);", id.c_str(), targetId.c_str());
  EXPECT_EQ(eval("return %s.getAimObject();", id), targetId);
  eval("%s.clearAim();", id);
  EXPECT_EQ(eval("return %s.getAimObject();", id), "-1");
  Con::evaluatef("%s.setAimObject(%s);", id.c_str(), targetId.c_str());
  eval("%s.setAimLocation(\"1 2 3\");", id);
  // A fixed location replaces the aim object; the two are never in force together.
  EXPECT_EQ(eval("return %s.getAimObject();", id), "-1");
  EXPECT_EQ(eval("return %s.getAimLocation();", id), "1 2 3");
  Con::evaluatef("%s.setAimObject(%s);", id.c_str(), targetId.c_str());
  target->deleteObject();
  // Once the target is deleted the bot reports no aim object, rather than the id of something
  // gone.
  EXPECT_EQ(eval("return %s.getAimObject();", id), "-1");
  Con::evaluatef("%s.setAimObject(NoSuchObject);", id.c_str());
  // A name that finds no object gives -1, the same answer as having no aim object.
  EXPECT_EQ(eval("return %s.getAimObject();", id), "-1");
}

}  // namespace
