// The AI client steering a player on the demo ground: the mode machine and its callbacks, the
// square arrival test, the walking move in the body frame, aiming, line of sight to the
// destination, the stuck test, moveForward and the client methods on a plain AI connection.
#include <string>

#include "console/console.h"
#include "game/ai/aiClient.h"
#include "game/objects/tsStatic.h"
#include "../../net/netTestSupport.h"
#include "aiTestWorld.h"

namespace {

// The fixture lays the ground, makes a player datablock and gives each AIClient callback a script
// body that only appends its name and a space to a global. Tests compare the whole string, so it
// proves order and count as well as the call itself. Some tests run the process list with
// gameStep; others call getMoveList directly, which steers once without moving the player.
class AIClientTest : public AITest {
protected:
  void SetUp() override {
    AITest::SetUp();
    ground();
    db = playerData("ClientData");
    ASSERT_NE(db, nullptr);
    Con::setVariable("$log", "");
    // The text passes through a printf-style format, so %%c comes out as the script's own %c. The
    // two line-of-sight entries made here are replaced just below, which keeps them out of $log.
    for (const char* cb : {"onConnect", "onAdd", "onMove", "onStop", "onStuck", "onUnStuck",
                           "onReachDestination", "onTargetEnterLOS", "onTargetExitLOS"})
      Con::evaluatef("function AIClient::%s(%%c) { $log = $log @ \"%s \"; }", cb, cb);
    // The line-of-sight calls alone (the ground under a walking player's ray may hide the goal).
    Con::evaluate("function AIClient::onTargetEnterLOS(%c) { $los = $los @ \"enter \"; }"
                  "function AIClient::onTargetExitLOS(%c) { $los = $los @ \"exit \"; }");
  }
  // An AI client made by aiAddPlayer driving a player standing at pos.
  AIClient* drive(const Point3F& pos) {
    TestPlayer* p = player(db, pos);
    AIClient* client = AIClient::addPlayer("Bot", nullptr);
    EXPECT_NE(client, nullptr);
    client->setControlObject(p);
    driven = p;
    // Adding the client has already logged its connect and add calls. Clearing both globals here,
    // after that, lets each test start from an empty log.
    Con::setVariable("$log", "");
    Con::setVariable("$los", "");
    return client;
  }
  static std::string log() { return Con::getVariable("$log"); }
  static std::string los() { return Con::getVariable("$los"); }

  PlayerData* db = nullptr;
  // Holds the player of the latest drive() call only. A test that calls drive() in a loop deletes
  // this player before the next round.
  TestPlayer* driven = nullptr;
};

TEST_F(AIClientTest, AddPlayerConnectsAddsAndLinksTheScriptClass) {
  Con::evaluate("function BotClass::onAdd(%c) { $log = $log @ \"BotClass.onAdd \"; }");
  const char* id = Con::evaluate("return aiAddPlayer(\"Bot\", \"BotClass\");");
  AIClient* client = dynamic_cast<AIClient*>(Sim::findObject(id));
  ASSERT_NE(client, nullptr);
  // The whole string matters: onConnect comes first, and the add call goes to BotClass alone. Had
  // AIClient::onAdd run too, "onAdd " would stand in the log as well.
  EXPECT_EQ(log(), "onConnect BotClass.onAdd ");
  EXPECT_EQ(client->getGroup(), Sim::gClientGroup);
  EXPECT_TRUE(client->isEstablished());
  EXPECT_TRUE(client->isAIControlled());
  client->deleteObject();
}

TEST_F(AIClientTest, ADestinationAloneDoesNotWalkAndArrivalCallsOnceThenStops) {
  AIClient* client = drive(Point3F(0, 0, 0));
  const std::string id = idOf(client);
  Con::evaluatef("%s.setMoveDestination(\"0 3 7\");", id.c_str());
  EXPECT_EQ(std::string(Con::evaluatef("return %s.getMoveDestination();", id.c_str())),
            "0.000000 3.000000 0.000000") << "z is never read";
  gameStep(80);
  EXPECT_EQ(driven->getPosition(), Point3F(0, 0, 0)) << "setMoveDestination alone walks";
  EXPECT_EQ(log(), "");
  Con::evaluatef("%s.move();", id.c_str());
  EXPECT_EQ(log(), "onMove ");
  // The loop is bounded at 500 steps of 8 ms, 4 seconds of game time, so a client that never
  // arrives fails the next check instead of hanging the run.
  for (int i = 0; i < 500 && client->getMoveMode() != AIClient::Stopped; i++)
    gameStep(8);
  EXPECT_EQ(client->getMoveMode(), AIClient::Stopped);
  // Arriving ends in Stopped but does not call onStop; that callback belongs to an explicit
  // stop().
  EXPECT_EQ(log(), "onMove onReachDestination ");
  EXPECT_LE(fabsf(client->getLocation().y - 3), 0.25f);
  gameStep(80);
  EXPECT_EQ(log(), "onMove onReachDestination ") << "once";
  // The second stop() finds the client already stopped and must add nothing, so the log gains one
  // onMove and one onStop.
  Con::evaluatef("%s.move(); %s.stop(); %s.stop();", id.c_str(), id.c_str(), id.c_str());
  EXPECT_EQ(log(), "onMove onReachDestination onMove onStop ");
}

TEST_F(AIClientTest, ArrivalIsASquareInclusiveAndZeroSpeedArrivesOnTheNextTick) {
  // The tolerance holds per axis. The corner (0.25, 0.25) is about 0.354 away in a straight line,
  // which a circle of radius 0.25 would reject, while (0.26, 0) is nearer but misses on x.
  struct Case {
    Point3F dest;
    F32 speed;
    bool arrives;
  } cases[] = {
      {Point3F(0.25f, 0.25f, 0), 1, true},   // on the square's corner: at most the tolerance
      {Point3F(0.25f, -0.25f, 0), 1, true},
      {Point3F(0.26f, 0, 0), 1, false},
      {Point3F(0, 10, 0), 0, true},  // no speed: arrival
  };
  for (const Case& c : cases) {
    AIClient* client = drive(Point3F(0, 0, 0));
    client->setMoveDestination(c.dest);
    client->setMoveSpeed(c.speed);
    client->setMoveMode(AIClient::Moving);
    Move* moves = nullptr;
    U32 count = 0;
    // One direct call is one steering tick with no movement, so the outcome depends only on the
    // row's destination and speed.
    client->getMoveList(&moves, &count);
    EXPECT_EQ(client->getMoveMode() == AIClient::Stopped, c.arrives)
        << c.dest.x << " " << c.dest.y << " speed " << c.speed;
    EXPECT_EQ(log().find("onReachDestination") != std::string::npos, c.arrives);
    client->deleteObject();
    driven->deleteObject();
  }
}

TEST_F(AIClientTest, WalkMoveIsTheSpeedAlongTheBodyFrameWithoutSlowdown) {
  // The larger axis difference is scaled to the speed and the other keeps its proportion, so a
  // diagonal walk is longer than the speed. For (10, 5) at speed 1 this gives (1, 0.5), of length
  // 1.118034. The yaw is atan2(10, 5) = 1.107149, and since the move is expressed in the frame
  // after that turn, all of it lies on y.
  struct Case {
    F32 heading;
    Point3F dest;
    F32 speed;
    F32 x, y, yaw;
  } cases[] = {
      {0, Point3F(0, 10, 0), 1, 0, 1, 0},
      {0, Point3F(0, 1, 0), 0.5f, 0, 0.5f, 0},  // no slowdown near the goal
      {0, Point3F(10, 5, 0), 1, 0, 1.118034f, 1.107149f},  // (1, 0.5) turned to the new heading
      {0, Point3F(-10, 0, 0), 1, 0, 1, -M_PI_F / 2},       // the short way
      {M_PI_F / 2, Point3F(0, -10, 0), 1, 0, 1, M_PI_F / 2},
  };
  for (const Case& c : cases) {
    AIClient* client = drive(Point3F(0, 0, 0));
    // The yaw in a move is a difference from the current heading. In the last row the goal lies at
    // heading pi and the body starts at pi / 2, which leaves pi / 2 to turn.
    driven->setBodyHeading(c.heading);
    client->setMoveDestination(c.dest);
    client->setMoveSpeed(c.speed);
    client->setMoveMode(AIClient::Moving);
    Move* moves = nullptr;
    U32 count = 0;
    client->getMoveList(&moves, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_NEAR(moves[0].x, c.x, 1e-5) << c.dest.x << " " << c.dest.y;
    EXPECT_NEAR(moves[0].y, c.y, 1e-5) << c.dest.x << " " << c.dest.y;
    EXPECT_NEAR(moves[0].yaw, c.yaw, 1e-5) << c.dest.x << " " << c.dest.y;
    EXPECT_NEAR(moves[0].pitch, 0, 1e-6) << "an aim at z 0 levels the head";
    client->deleteObject();
    driven->deleteObject();
  }
}

TEST_F(AIClientTest, AnAimLocationStaysUntilClearAim) {
  AIClient* client = drive(Point3F(0, 0, 0));
  client->setMoveDestination(Point3F(1, 2, 3));
  // With no aim of its own the client looks where it is going, so the destination becomes the aim,
  // with z dropped to 0.
  EXPECT_EQ(client->getAimLocation(), Point3F(1, 2, 0));
  client->setAimLocation(Point3F(4, 5, 6));
  client->setMoveDestination(Point3F(7, 8, 0));
  EXPECT_EQ(client->getAimLocation(), Point3F(4, 5, 6));
  // Clearing gives the zero point, not the current destination. The aim follows again only from
  // the next setMoveDestination.
  client->clearAim();
  EXPECT_EQ(client->getAimLocation(), Point3F(0, 0, 0));
  client->setMoveDestination(Point3F(7, 8, 0));
  EXPECT_EQ(client->getAimLocation(), Point3F(7, 8, 0));
}

TEST_F(AIClientTest, LineOfSightCallsOncePerChangeAndAgainForAnotherTarget) {
  AIClient* client = drive(Point3F(0, 0, 0.5f));
  TSStatic* wall = crate(Point3F(0, 5, 0));
  client->setMoveDestination(Point3F(0, 10, 0));
  client->setMoveMode(AIClient::Moving);
  Move* moves = nullptr;
  U32 count = 0;
  client->getMoveList(&moves, &count);
  // The flag starts as not visible, so a goal that is hidden from the beginning causes no exit
  // call.
  EXPECT_EQ(los(), "") << "the crate hides the destination";
  client->setMoveDestination(Point3F(0, -10, 0.5f));
  client->getMoveList(&moves, &count);
  // The second call sees the same clear line as the first, and must not log another enter.
  client->getMoveList(&moves, &count);
  EXPECT_EQ(los(), "enter ");
  client->setMoveDestination(Point3F(0, 10, 0.5f));
  client->getMoveList(&moves, &count);
  EXPECT_EQ(los(), "enter exit ");
  // The flag is shared with the stored target: another target lets "enter" fire again.
  client->setMoveDestination(Point3F(0, -10, 0.5f));
  client->getMoveList(&moves, &count);
  const std::string wallId = idOf(wall), id = idOf(client);
  Con::evaluatef("%s.setTargetObject(%s);", id.c_str(), idOf(driven).c_str());
  // Counting the calls: the open goal gave the third word, and the new target gives the fourth
  // although the view never closed in between.
  client->getMoveList(&moves, &count);
  Con::evaluatef("%s.setTargetObject(%s);", id.c_str(), idOf(driven).c_str());  // the same one
  client->getMoveList(&moves, &count);
  // Setting the same target again does not reset the flag, otherwise a fifth word would follow.
  EXPECT_EQ(los(), "enter exit enter enter ");
  EXPECT_EQ(client->getTargetObject(), S32(driven->getId()));
  Con::evaluatef("%s.setTargetObject(%s);", id.c_str(), wallId.c_str());  // not a shape object
  // The crate is refused, and the target set before it is dropped rather than kept.
  EXPECT_EQ(client->getTargetObject(), -1);
}

TEST_F(AIClientTest, AWalkingPlayerIsNeverStuckAndABlockedOneIsThenFreeAgain) {
  AIClient* client = drive(Point3F(0, 0, 0));
  client->setMoveDestination(Point3F(0, 20, 0));
  client->setMoveMode(AIClient::Moving);
  // 400 ms of real ticks: every steering tick finds the player moved since the one before, so the
  // stuck test has to stay quiet, even while the player gets up to speed.
  gameStep(400);
  EXPECT_EQ(log().find("onStuck"), std::string::npos) << log();
  EXPECT_GT(driven->getPosition().y, 1.0f);
  // Held in place for a tick (a player that has not moved since the last steering tick).
  Move* moves = nullptr;
  U32 count = 0;
  // The first call takes note of where the walk has brought the player. The second finds the same
  // position, as no tick ran in between, and that is what counts as stuck.
  client->getMoveList(&moves, &count);
  client->getMoveList(&moves, &count);
  EXPECT_EQ(client->getMoveMode(), AIClient::Stuck);
  client->getMoveList(&moves, &count);
  // Real ticks move the player again, and the next steering tick to see a changed position brings
  // the mode back to Moving.
  gameStep(16);
  EXPECT_EQ(client->getMoveMode(), AIClient::Moving);
  EXPECT_NE(log().find("onStuck onUnStuck "), std::string::npos) << log();
}

TEST_F(AIClientTest, MoveForwardIsAHundredAlongWorldY) {
  AIClient* client = drive(Point3F(5, 5, 2));
  Con::evaluatef("%s.moveForward();", idOf(client).c_str());
  // Only y changes, 5 + 100 = 105; x and z are those of the player. The mode stays Stopped, so a
  // move() is still needed to walk there.
  EXPECT_EQ(client->getMoveDestination(), Point3F(5, 105, 2));
  EXPECT_EQ(client->getMoveMode(), AIClient::Stopped);
}

TEST_F(AIClientTest, ClientMethodsOnAPlainConnectionWarnAndAnswerNeutrally) {
  // A bare AIConnection is enough to call the client methods by name, but it has no steering
  // state. Each must warn and return a harmless value instead of treating it as an AIClient.
  AIConnection* conn = new AIConnection;
  adopt(conn);
  const std::string id = idOf(conn);
  struct Case {
    const char* call;
    const char* result;
  } cases[] = {
      {"getMoveDestination()", ""}, {"getAimLocation()", ""},   {"getLocation()", ""},
      {"getTargetObject()", "0"},   {"setMoveSpeed(1)", ""},    {"move()", ""},
      {"stop()", ""},               {"moveForward()", ""},      {"setMoveDestination(\"1 2\")", ""},
      {"setAimLocation(\"1 2 3\")", ""}, {"setTargetObject(0)", ""}, {"missionCycleCleanup()", ""},
  };
  for (const Case& c : cases) {
    // Emptied for each call, so the count below is the warnings of this one method: exactly one.
    sLines.clear();
    EXPECT_STREQ(Con::evaluatef("return %s.%s;", id.c_str(), c.call), c.result) << c.call;
    EXPECT_EQ(printed("is not an AI client"), 1u) << c.call;
  }
  // The refused calls, move() and moveForward() among them, have left the connection's own move at
  // rest.
  EXPECT_EQ(conn->getMove().x, 0.0f);
}

}  // namespace
