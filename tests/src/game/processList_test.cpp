// The process lists: the tick arithmetic of both sides, the processAfter order, and what objects
// that appear and vanish during a tick see.
#include <string>
#include <vector>

#include "game/gameProcess.h"
#include "gameTestEnv.h"

namespace {

using Log = std::vector<std::string>;

class ProcessListTest : public GameTest {};

// The client side's arithmetic through clientProcess (the frame step's call).
TEST_F(ProcessListTest, ClientTicksRoundUpAndInterpolateTheRest) {
  TestTicker* t = ticker(1, true);
  struct Step {
    U32 ms;
    bool ticked;
    U32 ticks;       // total so far
    F32 interp;      // the value of the last interpolateTick
    U32 lastDelta;
  };
  const Step steps[] = {
      {5, true, 1, 0.375f, 3},  // target tick 8
      {3, false, 1, 0.0f, 0},   // target time 8: on the tick, no new one
      {5, true, 2, 0.375f, 3},  // 13 -> 16
      {5, true, 3, 0.75f, 6},   // 18 -> 24
      {6, false, 3, 0.0f, 0},   // 24
      {3, true, 4, 0.625f, 5},  // 27 -> 32
      {3, false, 4, 0.25f, 2},  // 30, still before 32
  };
  for (const Step& s : steps) {
    const U32 advancesBefore = t->advances;
    EXPECT_EQ(clientProcess(s.ms), s.ticked) << "after +" << s.ms;
    EXPECT_EQ(t->ticks, s.ticks) << "after +" << s.ms;
    EXPECT_FLOAT_EQ(t->lastInterp, s.interp) << "after +" << s.ms;
    EXPECT_EQ(gClientProcessList.getLastDelta(), s.lastDelta) << "after +" << s.ms;
    EXPECT_EQ(t->advances, advancesBefore + 1) << "advanceTime runs every call";
    EXPECT_FLOAT_EQ(t->lastAdvance, F32(s.ms) / 1000.0f);
  }
}

TEST_F(ProcessListTest, ClientGoesBackToTheLastTickBeforeNewTicks) {
  ticker(1, true);
  clientProcess(5);  // interpolated 0.375
  TestTicker::log.clear();
  clientProcess(5);
  const Log want = {"i1:0", "t1", "i1:0.75", "a1:0.005"};
  EXPECT_EQ(TestTicker::log, want);
}

TEST_F(ProcessListTest, TickFlagStopsTicksAndInterpolationButNotFrameAdvance) {
  TestTicker* t = ticker(1, true);
  t->setProcessTick(false);
  clientProcess(20);
  EXPECT_EQ(t->ticks, 0u);
  EXPECT_EQ(t->interps, 0u);
  EXPECT_EQ(t->advances, 1u);
}

TEST_F(ProcessListTest, ServerTicksRoundDownAndKeepTheRest) {
  TestTicker* t = ticker(1);
  struct Step {
    U32 ms;
    bool ticked;
    U32 ticks;
  };
  // 7 ms from a whole tick run none and stay in the last time: 1 ms more runs one.
  const Step steps[] = {{5, false, 0}, {5, true, 1}, {6, true, 2}, {7, false, 2}, {1, true, 3},
                        {1024, true, 131}};
  for (const Step& s : steps) {
    EXPECT_EQ(serverProcess(s.ms), s.ticked) << "after +" << s.ms;
    EXPECT_EQ(t->ticks, s.ticks) << "after +" << s.ms;
  }
  EXPECT_EQ(gServerProcessList.getLastTime(), 1048u);
  EXPECT_EQ(gServerProcessList.getLastTick(), 1048u);
  EXPECT_EQ(t->interps + t->advances, 0u) << "the server never interpolates nor advances";
}

TEST_F(ProcessListTest, ServerRunsAllTicksOfALongFrame) {
  TestTicker* t = ticker(1);
  EXPECT_TRUE(serverProcess(1024));
  EXPECT_EQ(t->ticks, 128u);
}

// ---- Order -------------------------------------------------------------------------------------

Log tickOrder() {
  TestTicker::log.clear();
  gServerProcessList.advanceServerTime(8);
  return TestTicker::logOf('t');
}

TEST_F(ProcessListTest, ObjectsTickInTheOrderTheyWereAdded) {
  ticker(1);
  ticker(2);
  ticker(3);
  EXPECT_EQ(tickOrder(), (Log{"t1", "t2", "t3"}));
}

TEST_F(ProcessListTest, ProcessAfterPullsTheChainInFront) {
  TestTicker* a = ticker(1);
  TestTicker* b = ticker(2);
  TestTicker* c = ticker(3);
  TestTicker* d = ticker(4);
  a->processAfter(c);  // 1 after 3, 3 after 4: 4 3 1 2
  c->processAfter(d);
  EXPECT_TRUE(gServerProcessList.isDirty());
  EXPECT_EQ(tickOrder(), (Log{"t4", "t3", "t1", "t2"}));
  EXPECT_FALSE(gServerProcessList.isDirty());
  // Placed objects keep their places: clearing the constraints changes nothing.
  a->clearProcessAfter();
  c->clearProcessAfter();
  EXPECT_EQ(tickOrder(), (Log{"t4", "t3", "t1", "t2"}));
  (void)b;
}

TEST_F(ProcessListTest, ProcessAfterBothWaysKeepsTheLaterRequest) {
  TestTicker* a = ticker(1);
  TestTicker* b = ticker(2);
  a->processAfter(b);
  b->processAfter(a);
  EXPECT_EQ(a->getProcessAfter(), nullptr);
  EXPECT_EQ(b->getProcessAfter(), a);
  EXPECT_EQ(tickOrder(), (Log{"t1", "t2"}));
  a->processAfter(b);
  EXPECT_EQ(b->getProcessAfter(), nullptr);
  EXPECT_EQ(tickOrder(), (Log{"t2", "t1"}));
}

TEST_F(ProcessListTest, ThreeCycleEndsAtThePlacedObject) {
  TestTicker* a = ticker(1);
  TestTicker* b = ticker(2);
  TestTicker* c = ticker(3);
  a->processAfter(b);
  b->processAfter(c);
  c->processAfter(a);
  // 1 is taken first: its chain 2 <- 3 comes in front, and 3's after object (1) is placed.
  EXPECT_EQ(tickOrder(), (Log{"t3", "t2", "t1"}));
  EXPECT_EQ(gServerProcessList.count(), 3u);
}

TEST_F(ProcessListTest, DeletedAfterObjectLeavesNoConstraint) {
  TestTicker* a = ticker(1);
  TestTicker* b = ticker(2);
  ticker(3);
  a->processAfter(b);
  b->deleteObject();
  EXPECT_EQ(a->getProcessAfter(), nullptr);
  EXPECT_EQ(tickOrder(), (Log{"t1", "t3"}));
}

TEST_F(ProcessListTest, OrderingTagSkipsZero) {
  TestTicker* a = ticker(1);
  gServerProcessList.setCurrentTag(0xFFFFFFFFu);
  gServerProcessList.orderList();
  EXPECT_EQ(gServerProcessList.getCurrentTag(), 1u);
  EXPECT_EQ(a->getProcessTag(), 1u);
}

// ---- Objects that appear and vanish in a tick -------------------------------------------------

TEST_F(ProcessListTest, ObjectAddedInATickWaitsForTheNext) {
  TestTicker* a = ticker(1);
  TestTicker* added = nullptr;
  a->onTick = [&](TestTicker*) {
    if (!added)
      added = ticker(9);
  };
  EXPECT_EQ(tickOrder(), (Log{"t1"}));
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(tickOrder(), (Log{"t1", "t9"}));
}

TEST_F(ProcessListTest, ObjectDeletedInATickIsNotVisited) {
  TestTicker* a = ticker(1);
  TestTicker* b = ticker(2);
  ticker(3);
  a->onTick = [&](TestTicker*) {
    if (b) {
      b->deleteObject();
      b = nullptr;
    }
  };
  EXPECT_EQ(tickOrder(), (Log{"t1", "t3"}));
  // An object that deletes itself leaves the list too.
  a->onTick = [](TestTicker* self) { self->deleteObject(); };
  EXPECT_EQ(tickOrder(), (Log{"t1", "t3"}));
  EXPECT_EQ(tickOrder(), (Log{"t3"}));
}

TEST_F(ProcessListTest, SidesAndRemoval) {
  TestTicker* s = ticker(1);
  TestTicker* c = ticker(2, true);
  EXPECT_EQ(gServerProcessList.first(), s);
  EXPECT_EQ(gClientProcessList.first(), c);
  s->deleteObject();
  c->deleteObject();
  EXPECT_EQ(gServerProcessList.count() + gClientProcessList.count(), 0u);
}

// The frame step's order: the server ticks before the sim clock moves, the client after.
TEST_F(ProcessListTest, GameStepRunsBothSidesInEightMsFrames) {
  TestTicker* s = ticker(1);
  TestTicker* c = ticker(2, true);
  gameStep(40);
  EXPECT_EQ(s->ticks, 5u);
  EXPECT_EQ(c->ticks, 5u);
  EXPECT_EQ(c->advances, 5u);
  gameStep(3);
  EXPECT_EQ(s->ticks, 5u);
  EXPECT_EQ(c->ticks, 6u);
  EXPECT_FLOAT_EQ(c->lastInterp, 0.625f);
}

}  // namespace
