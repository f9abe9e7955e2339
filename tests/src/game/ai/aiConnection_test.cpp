// The AI connection: the script-set move's field rules, the sticky triggers, aiConnect's
// arguments, and one processTick a tick with the same move through the server's process list.
#include <string>

#include "console/console.h"
#include "console/simBase.h"
#include "game/ai/aiConnection.h"
#include "game/processList.h"
#include "../../net/netTestSupport.h"
#include "aiTestWorld.h"

namespace {

// Adds nothing to AITest beyond a suite name of its own. The tests set fields of the move that the
// connection stores, then read it back through script, through getMoveList as a sender would, or
// from the control object that receives it in its ticks.
class AIConnectionTest : public AITest {};

// A shape that records the moves its ticks get.
class MoveRecorder : public ShapeBase {
public:
  // Does not call the base class, so the shape has no behaviour besides recording. A tick with a
  // null move raises ticks but not moves, and comparing the two shows whether a tick came without
  // a move.
  void processTick(const Move* move) override {
    ticks++;
    if (move)
      moves.push_back(*move);
  }
  U32 ticks = 0;
  std::vector<Move> moves;
};

TEST_F(AIConnectionTest, SetMoveClampsAndWrapsByName) {
  // Angles are clamped to -pi..pi first, and a negative result is then stored plus 2 pi. So
  // -1.5707963 reads as 4.71239, and a pitch of -10 becomes -pi and then pi. The axes are clamped
  // to -1..1, and field names match in any case.
  struct Case {
    const char* field;
    const char* value;
    const char* read;
    const char* expected;  // getMove's "%g" text
  } cases[] = {
      {"YAW", "-1.5707963", "yaw", "4.71239"},  // negative angles stored plus 2 pi
      {"yaw", "10", "Yaw", "3.14159"},          // clamped, not wrapped
      {"pitch", "-10", "pitch", "3.14159"},     // -pi + 2 pi
      {"x", "2", "x", "1"},
      {"Y", "-7", "y", "-1"},
      {"z", "0.25", "z", "0.25"},
      {"speed", "1", "speed", "0"},  // unknown names ignored and read 0
      {"roll", "0", "roll", "0"},
  };
  for (const Case& c : cases) {
    Con::evaluatef("$c = new AIConnection(); $c.setMove(\"%s\", \"%s\"); $r = $c.getMove(\"%s\");"
                   "$c.delete();",
                   c.field, c.value, c.read);
    EXPECT_STREQ(Con::getVariable("$r"), c.expected) << c.field << " = " << c.value;
  }
}

TEST_F(AIConnectionTest, TriggersStickUntilClearedAndOnlyZeroToFive) {
  AIConnection* conn = new AIConnection;
  adopt(conn);
  const std::string id = std::to_string(conn->getId());
  // 6 and -1 lie just outside the valid indexes and must be ignored, not written beside the
  // trigger array.
  Con::evaluatef("%s.setTrigger(0, 1); %s.setTrigger(6, 1); %s.setTrigger(-1, 1);"
                 "%s.setFreeLook(true);",
                 id.c_str(), id.c_str(), id.c_str(), id.c_str());
  for (int i = 0; i < 3; i++) {
    Move* moves = nullptr;
    U32 count = 0;
    conn->getMoveList(&moves, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_TRUE(moves[0].trigger[0]) << "tick " << i;
    EXPECT_TRUE(moves[0].freeLook);
    // Hands the move back as used. The next round must still see trigger 0 pressed, since only a
    // script clears it.
    conn->clearMoves(count);
  }
  // 6 and -1 read as 0 because they are out of range, 5 because it is valid but was never set.
  for (const char* index : {"6", "-1", "5"})
    EXPECT_STREQ(Con::evaluatef("return %s.getTrigger(%s);", id.c_str(), index), "0") << index;
  Con::evaluatef("%s.setTrigger(0, 0);", id.c_str());
  EXPECT_FALSE(conn->getMove().trigger[0]);
  EXPECT_EQ(conn->getMove().px, 16) << "packed fields keep NullMove's";
  EXPECT_STREQ(Con::evaluatef("return %s.getAddress();", id.c_str()), "ai:local");
  EXPECT_STREQ(Con::evaluatef("return %s.isAIControlled();", id.c_str()), "1");
}

TEST_F(AIConnectionTest, AiConnectPassesNineteenValuesToOnConnect) {
  Con::evaluate("function AIConnection::onConnect(%c, %a1, %a2, %a3, %a4, %a5, %a6, %a7, %a8,"
                "  %a9, %a10, %a11, %a12, %a13, %a14, %a15, %a16, %a17, %a18, %a19) {"
                "  $got = %c SPC %a1 SPC %a2 SPC %a10 SPC %a19; }");
  const char* id = Con::evaluate("return aiConnect(a, b, c, d, e, f, g, h, i, j, k, l, m, n, o,"
                                 " p, q, r, s);");
  ASSERT_STRNE(id, "0");
  // The letters stand for their positions: a is 1, b is 2, j is 10 and s is 19. Checking both ends
  // and a two-digit parameter shows that nothing is shifted or cut off.
  EXPECT_EQ(std::string(Con::getVariable("$got")), std::string(id) + " a b j s");
  SimObject* conn = Sim::findObject(id);
  ASSERT_NE(conn, nullptr);
  EXPECT_EQ(conn->getGroup(), Sim::gClientGroup);
  conn->deleteObject();
}

TEST_F(AIConnectionTest, ControlObjectGetsOneTickATickWithTheSameMove) {
  MoveRecorder* shape = new MoveRecorder;
  PlayerData* db = playerData("RecorderData");
  ASSERT_NE(db, nullptr);
  shape->setDataBlock(db);
  adopt(shape);
  ASSERT_TRUE(shape->isProperlyAdded());
  AIConnection* conn = new AIConnection;
  adopt(conn);
  conn->setMoveField("y", 0.5f);
  conn->setControlObject(shape);
  gameStep(80);
  // 80 ms at 8 ms a tick is 10 ticks. A shape ticked both by its connection and by the process
  // list would count 20.
  EXPECT_EQ(shape->ticks, 10u);
  // As many moves as ticks means that no tick came with a null move.
  ASSERT_EQ(shape->moves.size(), 10u);
  for (const Move& m : shape->moves)
    EXPECT_EQ(m.y, 0.5f);
}

}  // namespace
