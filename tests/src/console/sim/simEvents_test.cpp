// The timed event queues: order by due time and posting order, events posted while an advance
// runs, the two clocks, cancellation, and script calls posted as console events.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "simTestEnv.h"

namespace {

std::vector<std::string> gRan;

// Records its label and the game clock when it runs; may post a follow-up.
class LabelEvent : public SimEvent {
public:
  LabelEvent(const char* label, bool gameTime = true) : mLabel(label) { isGameTime = gameTime; }
  void process(SimObject*) override {
    const U32 now = isGameTime ? Sim::getCurrentTime() : Sim::getCurrentRealTime();
    gRan.push_back(mLabel + "@" + std::to_string(now));
    if (followUpDelay >= 0) {
      LabelEvent* next = new LabelEvent("followUp");
      Sim::postEvent(destObject, next, Sim::getCurrentTime() + U32(followUpDelay));
    }
  }
  std::string mLabel;
  S32 followUpDelay = -1;
};

class SimEventsTest : public SimTest {
protected:
  void SetUp() override {
    SimTest::SetUp();
    gRan.clear();
    obj = makeObject();
  }
  U32 post(const char* label, U32 time, bool gameTime = true) {
    return Sim::postEvent(obj, new LabelEvent(label, gameTime), time);
  }
  SimObject* obj = nullptr;
};

TEST_F(SimEventsTest, RunInDueTimeThenPostingOrder) {
  post("late", 30);
  post("first-at-10", 10);
  post("second-at-10", 10);
  post("early", 5);
  Sim::advanceTime(20);
  EXPECT_EQ(gRan, (std::vector<std::string>{"early@5", "first-at-10@10", "second-at-10@10"}));
  EXPECT_EQ(Sim::getCurrentTime(), 20u);
  EXPECT_EQ(Sim::getTargetTime(), 20u);
  Sim::advanceToTime(30);
  EXPECT_EQ(gRan.back(), "late@30");
}

TEST_F(SimEventsTest, EventForTheCurrentTimeRunsAtTheNextAdvanceEvenWithZeroDelta) {
  Sim::advanceTime(100);
  post("now", Sim::getCurrentTime());
  EXPECT_TRUE(gRan.empty());
  Sim::advanceTime(0);
  EXPECT_EQ(gRan, (std::vector<std::string>{"now@100"}));
}

TEST_F(SimEventsTest, EventPostedDuringAnAdvanceRunsInItWhenDue) {
  LabelEvent* e = new LabelEvent("parent");
  e->followUpDelay = 5;
  Sim::postEvent(obj, e, 10);
  LabelEvent* tooLate = new LabelEvent("parent2");
  tooLate->followUpDelay = 50;
  Sim::postEvent(obj, tooLate, 12);
  Sim::advanceTime(20);
  EXPECT_EQ(gRan, (std::vector<std::string>{"parent@10", "parent2@12", "followUp@15"}));
  Sim::advanceTime(100);
  EXPECT_EQ(gRan.back(), "followUp@62");
}

TEST_F(SimEventsTest, TheTwoQueuesKeepTheirOwnClocks) {
  Sim::advanceTime(1000);
  const U32 game = post("game", Sim::getCurrentTime() + 40);
  const U32 real = post("real", Sim::getCurrentRealTime() + 40, false);
  EXPECT_EQ(Sim::getEventTimeLeft(game), 40u);
  EXPECT_EQ(Sim::getEventTimeLeft(real), 40u);  // measured against the real clock (at 0)
  EXPECT_EQ(Sim::getScheduleDuration(real), 40u);
  Sim::advanceRealTime(15);
  EXPECT_EQ(Sim::getEventTimeLeft(real), 25u);
  EXPECT_EQ(Sim::getTimeSinceStart(real), 15u);
  EXPECT_EQ(Sim::getEventTimeLeft(game), 40u);
  Sim::advanceRealTime(25);
  EXPECT_EQ(gRan, (std::vector<std::string>{"real@40"}));
  EXPECT_TRUE(Sim::isEventPending(game));
  EXPECT_FALSE(Sim::isEventPending(real));
  EXPECT_EQ(Sim::getEventTimeLeft(real), 0u);
}

TEST_F(SimEventsTest, RefusedCancelledAndOrphanedEvents) {
  EXPECT_EQ(Sim::postEvent(static_cast<SimObject*>(nullptr), new LabelEvent("nobody"), 1), 0u);
  EXPECT_FALSE(Sim::isEventPending(0));

  const U32 a = post("cancelled", 5);
  const U32 b = post("kept", 6);
  EXPECT_NE(a, b);
  Sim::cancelEvent(a);
  Sim::cancelEvent(a);      // no longer pending: nothing happens
  Sim::cancelEvent(99999);
  EXPECT_FALSE(Sim::isEventPending(a));

  // Events of a deleted object go with it, from both queues.
  SimObject* other = makeObject();
  const U32 c = Sim::postEvent(other, new LabelEvent("gone"), 7);
  const U32 d = Sim::postEvent(other, new LabelEvent("gone-real", false), 7);
  other->deleteObject();
  EXPECT_FALSE(Sim::isEventPending(c));
  EXPECT_FALSE(Sim::isEventPending(d));

  Sim::advanceTime(10);
  Sim::advanceRealTime(10);
  EXPECT_EQ(gRan, (std::vector<std::string>{"kept@6"}));
}

// Event classes of many sizes (small ones share blocks of the queue's pool, large ones do not),
// interleaved: each keeps its own fields through posting, cancelling and running, and freed
// blocks serve later events.
template <size_t N> class PaddedEvent : public LabelEvent {
public:
  explicit PaddedEvent(const char* label) : LabelEvent(label) { memset(pad, int(N & 0xFF), N); }
  void process(SimObject* o) override {
    for (size_t i = 0; i < N; i++)
      if (pad[i] != char(N & 0xFF))
        mLabel += "!corrupt";
    LabelEvent::process(o);
  }
  char pad[N];
};

TEST_F(SimEventsTest, EventsOfEverySizeKeepTheirFields) {
  std::vector<std::string> expected;
  for (U32 round = 0; round < 3; round++) {
    std::vector<U32> ids;
    std::vector<std::string> labels;
    for (U32 i = 0; i < 400; i++)
      labels.push_back("s" + std::to_string(round) + "-" + std::to_string(i));
    for (U32 i = 0; i < 400; i++) {
      SimEvent* e;
      switch (i % 4) {
        case 0: e = new LabelEvent(labels[i].c_str()); break;
        case 1: e = new PaddedEvent<40>(labels[i].c_str()); break;
        case 2: e = new PaddedEvent<170>(labels[i].c_str()); break;
        default: e = new PaddedEvent<300>(labels[i].c_str()); break;
      }
      ids.push_back(Sim::postEvent(obj, e, Sim::getCurrentTime() + 1 + i));
    }
    for (U32 i = 0; i < 400; i += 3)
      Sim::cancelEvent(ids[i]);
    const U32 start = Sim::getCurrentTime();
    for (U32 i = 0; i < 400; i++)
      if (i % 3)
        expected.push_back(labels[i] + "@" + std::to_string(start + 1 + i));
    Sim::advanceTime(500);
  }
  EXPECT_EQ(gRan, expected);
}

// Many events with repeated due times, cancelled from the middle and dropped with their objects:
// the rest run in due-time then posting order, as a sorted list of what is left says. The cases
// cancel a third (the cancelled stay behind until they reach the top or the object's events go)
// and two thirds (more than half: the queue sheds them at once, while cancelling). Of 40 objects
// with events, every other one is deleted: the survivors' events stay and run.
TEST_F(SimEventsTest, ManyEventsWithCancelsRunInOrder) {
  struct Posted {
    U32 time;
    U32 order;
    U32 id;
    bool gone;
  };
  struct Case {
    U32 cancelOf3;  // events cancelled of every three
    bool dropObject;
  };
  for (const Case& c : {Case{1, true}, Case{1, false}, Case{2, true}, Case{2, false}}) {
    gRan.clear();
    const U32 base = Sim::getCurrentTime();
    std::vector<Posted> posted;
    std::vector<std::string> labels(3000);
    std::vector<SimObject*> others;
    for (U32 k = 0; k < 40; k++)
      others.push_back(makeObject());
    U32 seed = 7;
    for (U32 i = 0; i < 3000; i++) {
      seed = seed * 1103515245u + 12345u;
      const U32 time = base + 1 + (seed >> 16) % 400;  // about 7 events per due time
      labels[i] = std::string("e") + std::to_string(i);
      const U32 k = (i / 10) % 40;
      SimObject* target = c.dropObject && i % 10 == 3 ? others[k] : obj;
      const U32 id = Sim::postEvent(target, new LabelEvent(labels[i].c_str()), time);
      posted.push_back({time, i, id, target != obj && k % 2 == 0});
    }
    for (U32 i = 0; i < 3000; i++)
      if (i % 3 < c.cancelOf3) {
        Sim::cancelEvent(posted[i].id);
        posted[i].gone = true;
      }
    for (U32 k = 0; k < 40; k += 2)
      others[k]->deleteObject();
    std::vector<Posted> left;
    for (const Posted& p : posted)
      if (!p.gone)
        left.push_back(p);
      else
        EXPECT_FALSE(Sim::isEventPending(p.id)) << "e" << p.order;
    std::stable_sort(left.begin(), left.end(),
                     [](const Posted& a, const Posted& b) { return a.time < b.time; });
    for (const Posted& p : left)
      EXPECT_TRUE(Sim::isEventPending(p.id)) << "e" << p.order;
    Sim::advanceTime(1000);
    ASSERT_EQ(gRan.size(), left.size()) << c.cancelOf3 << " " << c.dropObject;
    for (size_t i = 0; i < left.size(); i++)
      ASSERT_EQ(gRan[i], std::string("e") + std::to_string(left[i].order) + "@" +
                             std::to_string(left[i].time))
          << "position " << i << ", case " << c.cancelOf3 << " " << c.dropObject;
  }
}

// ---- Script calls as events ----------------------------------------------------------------------

std::vector<std::string> gCalls;

ConsoleFunction(simTestRecord, void, 2, 4, "") {
  std::string line = argv[0];
  for (S32 i = 1; i < argc; i++)
    line += std::string(" ") + argv[i];
  gCalls.push_back(line);
}

ConsoleMethod(SimObject, simTestTouch, const char*, 3, 3, "") {
  gCalls.push_back(std::string("touch ") + object->getIdString() + " " + argv[2]);
  return "touched";
}

TEST_F(SimEventsTest, ConsoleEventsCallFunctionsAndMethods) {
  gCalls.clear();
  const char* fnArgs[] = {"simTestRecord", "a", "b"};
  Sim::postEvent(obj, new SimConsoleEvent(3, fnArgs, false), 5);
  const char* methodArgs[] = {"simTestTouch", "", "x"};
  Sim::postEvent(obj, new SimConsoleEvent(3, methodArgs, true), 5);
  fnArgs[1] = "changed";  // the event holds its own copies
  Sim::advanceTime(5);
  EXPECT_EQ(gCalls, (std::vector<std::string>{
                        "simTestRecord a b", std::string("touch ") + obj->getIdString() + " x"}));
  EXPECT_TRUE(obj->isMethod("simTestTouch"));
  EXPECT_TRUE(obj->isMethod("SIMTESTTOUCH"));

  // The cross-thread form hands the call's result to its callback.
  SimConsoleThreadExecCallback callback;
  Sim::postEvent(obj, new SimConsoleThreadExecEvent(3, methodArgs, true, &callback),
                 Sim::getCurrentTime());
  Sim::advanceTime(0);
  EXPECT_STREQ(callback.waitForResult(), "touched");
}

}  // namespace
