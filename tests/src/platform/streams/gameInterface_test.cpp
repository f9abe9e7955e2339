// The game object's event queue, dispatch by type and journal playback, against journals written
// by an independent writer (tools/make_stream_fixtures.py) on the demo disc.
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/stringTable.h"
#include "platform/gameInterface.h"
#include "platform/platform.h"
#include "sdk/dvd/dvd.h"
#include "shellDouble.h"

namespace {

// Records what reached each handler: "time 16", "console echo(hi);", "input 1/7/1", "quit" ...
class RecordingGame : public GameInterface {
public:
  // Handlers append in the order they are called, so comparing this list checks the choice of
  // handler, the payload and the order together.
  std::vector<std::string> seen;
  bool postFromHandler = false;

  void processTimeEvent(TimeEvent* e) override {
    seen.push_back("time " + std::to_string(e->elapsedTime));
    if (postFromHandler) {
      // Cleared before posting, so the handler posts just once; otherwise the event with 99 would
      // post another on the next pass, and so on.
      postFromHandler = false;
      TimeEvent next;
      next.elapsedTime = 99;
      postEvent(next);
    }
  }
  void processConsoleEvent(ConsoleEvent* e) override {
    seen.push_back(std::string("console ") + e->data);
  }
  void processInputEvent(InputEvent* e) override {
    seen.push_back("input " + std::to_string(e->deviceInst) + "/" + std::to_string(e->objInst) +
                   "/" + std::to_string(e->action) + "/" + std::to_string(e->fValue));
  }
  void processMouseMoveEvent(MouseMoveEvent* e) override {
    seen.push_back("move " + std::to_string(e->xPos) + "," + std::to_string(e->yPos));
  }
  void processQuitEvent() override { seen.push_back("quit"); }
  void processPacketReceiveEvent(PacketReceiveEvent*) override { seen.push_back("packet"); }
  void processConnectedReceiveEvent(ConnectedReceiveEvent*) override { seen.push_back("recv"); }
  void processConnectedAcceptEvent(ConnectedAcceptEvent*) override { seen.push_back("accept"); }
  void processConnectedNotifyEvent(ConnectedNotifyEvent* e) override {
    seen.push_back("notify " + std::to_string(e->state));
  }
};

class GameInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _StringTable::create();
    hostDvdReset();
    gShell = ShellLog();
  }
  // The journal stream is a global shared by every game object, so a journal left open by one test
  // would still be open in the next.
  void TearDown() override { gJournalStream.close(); }
};

TEST_F(GameInterfaceTest, DispatchesByTypeInPostingOrder) {
  RecordingGame game;
  // Constructing the object is enough to make it the global Game.
  EXPECT_EQ(&game, Game);
  EXPECT_TRUE(game.isRunning());
  EXPECT_EQ(GameInterface::JournalOff, game.getJournalMode());

  TimeEvent t;
  t.elapsedTime = 16;
  ConsoleEvent c;
  strcpy(c.data, "quit();");
  // The size covers the header, the text and its terminator, not the whole data array: for
  // "quit();" that is the header plus 8 bytes. It must be set after the text is filled in.
  c.size = U16(sizeof(Event) + strlen(c.data) + 1);
  InputEvent in;
  in.deviceInst = 2;
  in.objInst = 5;
  in.action = SI_MAKE;
  in.fValue = 1.0f;
  MouseMoveEvent m;
  m.xPos = 320;
  m.yPos = 240;
  QuitEvent q;
  PacketReceiveEvent p;
  ConnectedReceiveEvent r;
  ConnectedAcceptEvent a;
  ConnectedNotifyEvent n;
  n.state = ConnectedNotifyEvent::Disconnected;
  Event unknown;
  // A bare header with a type that has no handler. It is queued like the others, which gives ten
  // queued events but nine entries in the log.
  unknown.type = 9;
  Event* all[] = {&t, &c, &in, &m, &q, &unknown, &p, &r, &a, &n};
  for (Event* e : all)
    game.postEvent(*e);
  t.elapsedTime = 17;  // the queue holds copies
  EXPECT_EQ(10u, game.getQueuedEventCount());
  game.processEvents();
  std::vector<std::string> want = {"time 16", "console quit();", "input 2/5/1/1.000000",
                                   "move 320,240", "quit", "packet", "recv", "accept", "notify 4"};
  EXPECT_EQ(want, game.seen) << "type 9 reaches no handler";
  EXPECT_EQ(0u, game.getQueuedEventCount());
}

TEST_F(GameInterfaceTest, EventsPostedFromAHandlerArriveOnTheNextPass) {
  RecordingGame game;
  game.postFromHandler = true;
  TimeEvent t;
  t.elapsedTime = 1;
  game.postEvent(t);
  // The pass handles only what was queued when it began. The event posted by the handler waits for
  // the next one, so a handler that keeps posting cannot trap the loop.
  game.processEvents();
  EXPECT_EQ(std::vector<std::string>{"time 1"}, game.seen);
  game.processEvents();
  EXPECT_EQ((std::vector<std::string>{"time 1", "time 99"}), game.seen);
}

TEST_F(GameInterfaceTest, FiltersBeforeDispatch) {
  RecordingGame game;
  TimeEvent t;
  // The shell double's guiProcessEvent returns this flag; true means that the message box has used
  // up the event before the game sees it.
  gShell.boxTakesEvents = true;
  game.postEvent(t);
  game.processEvents();
  EXPECT_TRUE(game.seen.empty()) << "a system message box takes every event";
  gShell.boxTakesEvents = false;
  game.setRunning(false);
  game.postEvent(t);
  game.processEvents();
  EXPECT_TRUE(game.seen.empty()) << "nothing is dispatched while the game is not running";
  Event tooShort;
  tooShort.size = 2;
  // Running again before the short record is posted. The queue count of 0 below thus also shows
  // that the event posted while stopped was not kept for later.
  game.setRunning(true);
  game.postEvent(tooShort);
  EXPECT_EQ(0u, game.getQueuedEventCount()) << "a record shorter than its header is refused";
}

TEST_F(GameInterfaceTest, PlaysAJournalOneEventPerPass) {
  RecordingGame game;
  game.playJournal("tests/journal/basic.jnl");
  ASSERT_TRUE(game.isJournalReading());
  TimeEvent live;
  game.postEvent(live);
  EXPECT_EQ(0u, game.getQueuedEventCount()) << "live events are dropped during playback";
  QuitEvent q;
  // Quit goes into the queue, but journalProcess() does not dispatch queued events, so no "quit"
  // appears among the replayed ones.
  game.postEvent(q);
  EXPECT_EQ(1u, game.getQueuedEventCount()) << "quit is still accepted";

  std::vector<std::string> want = {"time 16", "console echo(hi);", "input 1/7/1/1.000000",
                                   "time 33"};
  // Each pass consumes one record whether or not a handler wants it: the fourth pass reads type 9
  // and the count stays at 3.
  size_t counts[] = {1, 2, 3, 3, 4};  // the fourth record is of type 9
  for (size_t pass = 0; pass < 5; pass++) {
    game.journalProcess();
    EXPECT_EQ(counts[pass], game.seen.size()) << "pass " << pass;
  }
  EXPECT_EQ(want, game.seen);
  EXPECT_TRUE(game.isJournalReading());
  // Having read the last record does not end playback; it takes a further pass, which finds no
  // more data, to switch the mode off.
  game.journalProcess();
  EXPECT_EQ(GameInterface::JournalOff, game.getJournalMode()) << "the end turns the journal off";
  EXPECT_TRUE(game.isRunning());
}

TEST_F(GameInterfaceTest, ValueAndRawRecordsReadInWriterOrder) {
  RecordingGame game;
  game.playJournal("tests/journal/values.jnl");
  // Consumes the event record first. The values behind it share the same stream and carry no
  // position of their own, so they must be read in the order written: a U32, then four raw bytes.
  game.journalProcess();
  EXPECT_EQ(std::vector<std::string>{"time 5"}, game.seen);
  U32 v = 0;
  game.journalRead(&v);
  // The lowest byte comes first: 2 + 1 * 256 = 258.
  EXPECT_EQ(258u, v) << "stored as 2, 1, 0, 0";
  // One byte more than is read and zeroed beforehand, so that the four raw characters end as a
  // string.
  char raw[5] = {};
  game.journalRead(4, raw);
  EXPECT_STREQ("RAW!", raw);
  // Set to something other than 0 so that the failed read can be seen to overwrite it.
  v = 7;
  game.journalRead(&v);
  EXPECT_EQ(0u, v) << "a failed read gives 0";
  EXPECT_EQ(&gJournalStream, game.getJournalStream());
}

TEST_F(GameInterfaceTest, BadRecordsEndPlaybackCleanly) {
  struct Case {
    const char* journal;
    bool journalBreak;
    bool runningAfter;
  } cases[] = {
      {"tests/journal/small_size.jnl", false, true}, {"tests/journal/big_size.jnl", false, true},
      {"tests/journal/truncated.jnl", false, true},  {"tests/journal/truncated.jnl", true, false},
      {"tests/journal/big_size.jnl", true, false},
  };
  for (const Case& c : cases) {
    RecordingGame game;
    game.playJournal(c.journal, c.journalBreak);
    // The first pass plays the sound record "time 1"; the second meets the damaged one. Without
    // the break flag playback just ends and the game runs on, with it the game stops running.
    game.journalProcess();
    game.journalProcess();
    EXPECT_EQ(std::vector<std::string>{"time 1"}, game.seen) << c.journal;
    EXPECT_EQ(c.runningAfter, game.isRunning()) << c.journal << " break " << c.journalBreak;
    if (!c.journalBreak) {
      EXPECT_EQ(GameInterface::JournalOff, game.getJournalMode()) << c.journal;
    }
    game.journalProcess();
    EXPECT_EQ(1u, game.seen.size()) << c.journal << ": nothing more is replayed";
    // Closes the shared stream before the next case opens its own journal on it.
    gJournalStream.close();
  }
}

TEST_F(GameInterfaceTest, LastEventWithoutBreakIsProcessed) {
  RecordingGame game;
  game.playJournal("tests/journal/one.jnl", false);
  // The journal holds a single record, so this first pass already handles the last event; the pass
  // after it turns the journal off.
  game.journalProcess();
  EXPECT_EQ(std::vector<std::string>{"time 7"}, game.seen);
  game.journalProcess();
  EXPECT_EQ(GameInterface::JournalOff, game.getJournalMode());
}

void playLastEventWithBreak() {
  RecordingGame game;
  game.playJournal("tests/journal/one.jnl", true);
  game.journalProcess();
  // Not reached: the program stops before the last event is processed.
  _exit(game.seen.empty() ? 2 : 3);
}

TEST_F(GameInterfaceTest, LastEventWithBreakStopsTheProgramFirst) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(playLastEventWithBreak(), "");
}

TEST_F(GameInterfaceTest, RecordingCannotWriteTheDisc) {
  RecordingGame game;
  game.saveJournal("tests/journal/recorded.jnl");
  // The mode is set to writing although the stream failed to open, so the mode alone does not tell
  // whether anything is recorded; the stream's status does.
  EXPECT_TRUE(game.isJournalWriting());
  EXPECT_EQ(Stream::IOError, gJournalStream.getStatus());
  TimeEvent t;
  t.elapsedTime = 3;
  game.postEvent(t);
  // Writing to the failed stream must not disturb the game: the event posted above is still
  // dispatched on the next pass.
  game.journalWrite(258u);
  game.processEvents();
  EXPECT_EQ(std::vector<std::string>{"time 3"}, game.seen) << "events still flow";
  EXPECT_FALSE(Platform::isFile("tests/journal/recorded.jnl"));
  EXPECT_NE(0, access("disc/tests/journal/recorded.jnl", F_OK)) << "no host file either";
}

}  // namespace
