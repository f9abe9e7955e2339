// The telnet debugger byte for byte through the loopback double, against scripts compiled and run
// by the real interpreter: password, commands, breakpoints placed in loaded and later files, hit
// counts and conditions, stepping, the stack, evaluation in a frame, the lists, the connection's
// limits and the held start.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/telnetDebugger.h"
#include "platform/platform.h"
#include "platform/wiiPlatform.h"
#include "netLoopback.h"
#include "../../shell/shellTestGame.h"

namespace {

const U16 kPort = 28040;

// Two functions, one in a namespace; line numbers matter to the tests.
const char kSteps[] =
    "function Dbg::inner(%x)\n"  // 1
    "{\n"                        // 2
    "   %y = %x + 1;\n"          // 3
    "   return %y;\n"            // 4
    "}\n"                        // 5
    "function outer(%a)\n"       // 6
    "{\n"                        // 7
    "   %b = Dbg::inner(%a);\n"  // 8
    "   %c = %b * 2;\n"          // 9
    "   return %c;\n"            // 10
    "}\n";                       // 11

const char kLoop[] =
    "function loop()\n"                    // 1
    "{\n"                                  // 2
    "   for (%i = 0; %i < 7; %i++)\n"      // 3
    "      $hits = $hits + 1;\n"           // 4
    "}\n";                                 // 5

class Debugger : public ::testing::Test {
protected:
  // The double is installed before the new debugger exists, so the sockets that debugger opens are
  // loopback ones. The new instance also starts without the breakpoints and connection of the test
  // before.
  void SetUp() override {
    startShellOnce();
    NetLoopback::install();
    TelnetDebugger::destroy();
    TelnetDebugger::create();
  }
  void TearDown() override {
    TelnetDebugger::destroy();
    TelnetDebugger::create();
    NetLoopback::remove();
    // The loaded files stay listed while their functions hold them; redefining the functions
    // from unnamed text frees the blocks, so the next test's file list is its own.
    Con::evaluate("function Dbg::inner() {} function outer() {} function loop() {}");
  }
  // Compiles the text under a file name, which is what breakpoints and the file list refer to, and
  // runs its top level at once.
  static void load(const char* file, const char* text) { Con::evaluate(text, false, file); }
  // The password is queued before the first process call, so that one call accepts the connection
  // and also authenticates it. The last parameter is false, so setting the port does not wait for
  // a debugger.
  static LoopPeer attach() {
    TelDebugger->setDebugParameters(kPort, "secret", false);
    LoopPeer peer(kPort);
    EXPECT_TRUE(peer.connected());
    peer.send("secret\n");
    TelDebugger->process();
    EXPECT_EQ(peer.take(), "PASS Connected.\r\n");
    return peer;
  }
  // The returned text is everything sent since the last take, so it can begin with lines caused by
  // earlier steps, such as the LOAD of a file.
  static std::string command(LoopPeer& peer, const std::string& line) {
    peer.send(line);
    TelDebugger->process();
    return peer.take();
  }
  // Queues one packet for each stop (the pause loop reads one packet per poll).
  static void queue(LoopPeer& peer, std::initializer_list<const char*> lines) {
    for (const char* line : lines)
      peer.send(line, true);
  }
  static int breakpointCount() {
    int n = 0;
    for (auto* bp = TelDebugger->getBreakpoints(); bp; bp = bp->next)
      n++;
    return n;
  }
};

TEST_F(Debugger, Password) {
  TelDebugger->setDebugParameters(kPort, "secret", false);
  LoopPeer wrong(kPort);
  // One wrong password ends the connection, unlike the three tries of the telnet console. The
  // listener stays, so the next peer can connect without setting the parameters again.
  EXPECT_EQ(command(wrong, "secre\n"), "PASS WrongPassword.\r\n");
  EXPECT_TRUE(wrong.closedByEngine());
  EXPECT_EQ(TelDebugger->getLinkState(), TelnetDebugger::Disconnected);

  LoopPeer right(kPort);
  // This pass accepts the connection before any password has arrived, which gives the state in
  // which console output must be held back.
  TelDebugger->process();
  debuggerConsumer(ConsoleLogEntry::Normal, "before");
  EXPECT_EQ(right.take(), "") << "no COUT before the password";
  EXPECT_EQ(command(right, "\r\n\nsecret\r\n"), "PASS Connected.\r\n") << "empty lines skipped";
  EXPECT_TRUE(TelDebugger->isConnected());
  EXPECT_STREQ(Con::getVariable("$dbgVersion"), "2");
  EXPECT_EQ(Con::evaluate("return dbgIsConnected();"), std::string("1"));
  debuggerConsumer(ConsoleLogEntry::Error, "after");
  EXPECT_EQ(right.take(), "COUT after\r\n");

  // The extra connection is accepted and closed at once, so its peer sees a close instead of
  // waiting in the pending queue.
  LoopPeer second(kPort);
  TelDebugger->process();
  EXPECT_TRUE(second.closedByEngine()) << "one debugger at a time";
  EXPECT_EQ(command(right, "FILELIST\n").rfind("FILELISTOUT ", 0), 0u) << "the first goes on";
  Con::evaluate("dbgDisconnect();");
  EXPECT_TRUE(right.closedByEngine());
  EXPECT_EQ(Con::evaluate("return dbgIsConnected();"), std::string("0"));
}

TEST_F(Debugger, CommandReplies) {
  LoopPeer peer = attach();
  load("dbg/steps.cs", kSteps);
  EXPECT_EQ(peer.take(), "LOAD dbg/steps.cs\r\n");
  struct Case {
    std::string line;
    const char* reply;
  } cases[] = {
      {"FILELIST\n", "FILELISTOUT dbg/steps.cs main.cs\r\n"},
      {"BREAKLIST dbg/steps.cs\n", "BREAKLISTOUT dbg/steps.cs 2 2 3 2 4\r\n"},
      {"BREAKLIST dbg/none.cs\n", "DBGERR No such file!\r\n"},
      {"HELLO\n", "DBGERR Invalid command!\r\n"},
      {"BRKCLRALL now\n", "DBGERR Invalid command!\r\n"},
      {"BRKVARSET $a 1 1\n", "addVariableBreakpoint\r\n"},
      {"BRKVARCLR $a\n", "removeVariableBreakpoint\r\n"},
      {std::string("EVAL t 0 \"a\0b\"\n", 15), "EVALOUT t a_b\r\n"},  // a zero byte reads as "_"
      {"EVAL t 0 \"\"\n", "EVALOUT t \"\"\r\n"},
      {"BRKSET dbg/steps.cs 2 false 1 1\n", "BRKMOV dbg/steps.cs 2 3\r\n"},
      {"BRKSET dbg/steps.cs 1 false 1 1\n", "BRKCLR dbg/steps.cs 1\r\n"},  // moves onto line 3's
      {"BRKSET dbg/steps.cs 10 false 1 1\n", ""},
      {"BRKSET dbg/steps.cs 40 false 1 1\n", "BRKCLR dbg/steps.cs 40\r\n"},
      {"CONTINUE\n", "RUNNING\r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(command(peer, c.line), c.reply) << c.line;
  EXPECT_EQ(breakpointCount(), 2);
  EXPECT_EQ(command(peer, "BRKCLR dbg/steps.cs 3\n"), "");
  EXPECT_EQ(breakpointCount(), 1);
  command(peer, "BRKCLRALL\n");
  EXPECT_EQ(breakpointCount(), 0);
}

TEST_F(Debugger, BreakpointsWaitForTheirFile) {
  LoopPeer peer = attach();
  // For a file that is not loaded the line cannot be checked yet, so both requests are stored
  // without an answer.
  EXPECT_EQ(command(peer, "BRKSET dbg/later.cs 2 false 1 1\n"), "");
  EXPECT_EQ(command(peer, "BRKSET dbg/later.cs 50 false 1 1\n"), "");
  EXPECT_EQ(breakpointCount(), 2);
  load("dbg/later.cs", kSteps);
  // Loading reports the file first and then settles the stored breakpoints: 50 is past the end and
  // is cleared, 2 moves to 3. The one set last is answered first.
  EXPECT_EQ(peer.take(),
            "LOAD dbg/later.cs\r\nBRKCLR dbg/later.cs 50\r\nBRKMOV dbg/later.cs 2 3\r\n");
  ASSERT_EQ(breakpointCount(), 1);
  EXPECT_EQ(TelDebugger->getBreakpoints()->line, 3u);
}

TEST_F(Debugger, SteppingInOverAndOut) {
  LoopPeer peer = attach();
  load("dbg/steps.cs", kSteps);
  // The discarded reply takes the LOAD line with it, so the text read after the run starts at the
  // first BREAK.
  command(peer, "BRKSET dbg/steps.cs 8 false 1 1\n");
  peer.take();
  // The commands must be queued before the script starts, because evaluate does not return while
  // the program is paused. There are five stops and each takes one packet; with one too few the
  // pause loop would go on waiting.
  queue(peer, {"STEPIN\n", "STEPOVER\n", "STEPOUT\n", "STEPOVER\n", "CONTINUE\n"});
  Con::evaluate("$stepResult = outer(3);");
  // A BREAK line lists the frames from the innermost outwards. With %a = 3 the inner function
  // returns 4 and outer returns 8, so the result also shows that stepping did not disturb the run.
  EXPECT_EQ(peer.take(),
            "BREAK dbg/steps.cs 8 outer <none> 0 <none>\r\nRUNNING\r\n"                        // BRKSET
            "BREAK dbg/steps.cs 3 Dbg::inner dbg/steps.cs 8 outer <none> 0 <none>\r\nRUNNING\r\n"  // in
            "BREAK dbg/steps.cs 4 Dbg::inner dbg/steps.cs 8 outer <none> 0 <none>\r\nRUNNING\r\n"  // over
            "BREAK dbg/steps.cs 9 outer <none> 0 <none>\r\nRUNNING\r\n"                         // out
            "BREAK dbg/steps.cs 10 outer <none> 0 <none>\r\nRUNNING\r\n");                      // over
  EXPECT_STREQ(Con::getVariable("$stepResult"), "8");
  EXPECT_FALSE(TelDebugger->isPaused());
}

TEST_F(Debugger, StepOverSkipsTheCallee) {
  LoopPeer peer = attach();
  load("dbg/steps.cs", kSteps);
  command(peer, "BRKSET dbg/steps.cs 8 false 1 1\n");
  queue(peer, {"STEPOVER\n", "CONTINUE\n"});
  Con::evaluate("outer(3);");
  EXPECT_EQ(peer.take(),
            "BREAK dbg/steps.cs 8 outer <none> 0 <none>\r\nRUNNING\r\n"
            "BREAK dbg/steps.cs 9 outer <none> 0 <none>\r\nRUNNING\r\n");
}

TEST_F(Debugger, EvaluationInAFrame) {
  LoopPeer peer = attach();
  load("dbg/steps.cs", kSteps);
  command(peer, "BRKSET dbg/steps.cs 4 false 1 1\n");
  // Frame 0 is the innermost and 1 its caller, where %a = 3 gives 13. Numbers out of range are
  // clamped: 99 reaches the outermost frame with %top, and -5 the innermost with %x = 3. An unset
  // variable answers with a pair of quotes. EVAL does not resume the program, so only the last
  // packet ends the stop.
  queue(peer, {"EVAL a 0 %y\n", "EVAL b 1 %a + 10\n", "EVAL c 99 %top\n",
               "EVAL d -5 %x\n", "EVAL e 0 %nothing\n", "CONTINUE\n"});
  Con::evaluate("%top = \"top\"; outer(3);");  // %top: a local of the outermost frame
  EXPECT_EQ(peer.take(),
            "BREAK dbg/steps.cs 4 Dbg::inner dbg/steps.cs 8 outer <none> 0 <none>\r\n"
            "EVALOUT a 4\r\nEVALOUT b 13\r\nEVALOUT c top\r\nEVALOUT d 3\r\nEVALOUT e \"\"\r\n"
            "RUNNING\r\n");
}

TEST_F(Debugger, HitsNeededAndRemoveOnHit) {
  LoopPeer peer = attach();
  load("dbg/loop.cs", kLoop);
  peer.take();
  // The condition sees the frame's locals: true at %i = 0, 2, 4, 6; the third stops.
  command(peer, "BRKSET dbg/loop.cs 4 false 3 %i % 2 == 0\n");
  queue(peer, {"EVAL i 0 %i\n", "CONTINUE\n"});
  Con::setVariable("$hits", "0");
  Con::evaluate("loop();");
  // The condition holds again at %i = 6, yet only one BREAK is expected, so one more hit after the
  // stop is not enough for another.
  EXPECT_EQ(peer.take(), "BREAK dbg/loop.cs 4 loop <none> 0 <none>\r\nEVALOUT i 4\r\nRUNNING\r\n");
  EXPECT_STREQ(Con::getVariable("$hits"), "7");
  EXPECT_EQ(breakpointCount(), 1);

  // Replacing drops the old condition and the count of three, so this run stops at the first pass
  // with %i = 0. The breakpoint is then gone and the other six passes run through, taking $hits
  // from 7 to 14.
  command(peer, "BRKSET dbg/loop.cs 4 true 1 1\n");  // the same place: replaced
  queue(peer, {"EVAL i 0 %i\n", "CONTINUE\n"});
  Con::evaluate("loop();");
  EXPECT_EQ(peer.take(), "BREAK dbg/loop.cs 4 loop <none> 0 <none>\r\nEVALOUT i 0\r\nRUNNING\r\n");
  EXPECT_EQ(breakpointCount(), 0) << "removed when it stopped";
  EXPECT_STREQ(Con::getVariable("$hits"), "14");
}

TEST_F(Debugger, APeerThatLeavesAPausedProgramLetsItRun) {
  LoopPeer peer = attach();
  load("dbg/loop.cs", kLoop);
  command(peer, "BRKSET dbg/loop.cs 4 false 1 1\n");
  // The close comes before the run, but no process call follows it, so the debugger first notices
  // it inside the pause loop. There it has to disconnect, remove the breakpoints and resume;
  // otherwise evaluate would never return.
  peer.close();
  Con::setVariable("$hits", "0");
  Con::evaluate("loop();");
  EXPECT_STREQ(Con::getVariable("$hits"), "7");
  EXPECT_EQ(breakpointCount(), 0);
  EXPECT_EQ(TelDebugger->getLinkState(), TelnetDebugger::Disconnected);
}

TEST_F(Debugger, ABreakpointForgetsADestroyedBlock) {
  LoopPeer peer = attach();
  command(peer, "BRKSET dbg/once.cs 1 false 1 1\n");
  queue(peer, {"CONTINUE\n"});
  // No functions: the block is freed when its top-level run ends.
  load("dbg/once.cs", "$once = 1;\n$once = 2;\n");
  // The breakpoint was stored before the file was loaded, and it already stops the top-level run
  // of that same load.
  EXPECT_EQ(peer.take(), "LOAD dbg/once.cs\r\nBREAK dbg/once.cs 1 <none>\r\nRUNNING\r\n");
  ASSERT_EQ(breakpointCount(), 1);
  // The breakpoint outlives its code block, so its pointer has to be null by now or it would refer
  // to freed memory. Clearing it afterwards works by file name and line.
  EXPECT_EQ(TelDebugger->getBreakpoints()->codeBlock, nullptr);
  EXPECT_EQ(command(peer, "BRKCLR dbg/once.cs 1\n"), "");
  EXPECT_EQ(breakpointCount(), 0);
}

TEST_F(Debugger, LongLines) {
  LoopPeer peer = attach();
  // 2047 characters and the line end make exactly 2048 bytes, which still count as a line and get
  // an ordinary reply. With 2048 characters and no line end there is no room left to complete the
  // line, so the connection is closed.
  std::string longest(2047, 'x');
  longest.push_back('\n');  // the line end fills the buffer
  EXPECT_EQ(command(peer, longest), "DBGERR Invalid command!\r\n");
  peer.send(std::string(2048, 'x'));
  TelDebugger->process();
  EXPECT_TRUE(peer.closedByEngine()) << "a full buffer without a line end";
}

TEST_F(Debugger, HeldStart) {
  TelDebugger->setDebugParameters(kPort, "secret", false);
  LoopPeer peer(kPort);
  TelDebugger->process();
  // The password and CONTINUE are separate packets with a gap after each, so the held call
  // attaches on one poll and is released on a later one.
  queue(peer, {"secret\n", "CONTINUE\n"});
  // The connection is open already; the held call attaches it and returns at CONTINUE.
  Con::evaluatef("dbgSetParameters(%d, \"secret\", true); $afterHold = 1;", kPort);
  EXPECT_EQ(peer.take(), "PASS Connected.\r\n") << "CONTINUE in the held start replies nothing";
  EXPECT_TRUE(TelDebugger->isConnected());
  // The assignment follows the held call in the same script, so it shows that the call returned
  // and the script went on.
  EXPECT_STREQ(Con::getVariable("$afterHold"), "1");
}

TEST_F(Debugger, HeldStartWithoutADebuggerGivesUp) {
  const U32 start = Platform::getRealMilliseconds();
  Con::evaluatef("dbgSetParameters(%d, \"secret\", true);", kPort);
  const U32 waited = Platform::getRealMilliseconds() - start;
  // No peer connects, so the call waits out its limit of ten seconds in real time, which this test
  // takes as well. The upper bound allows 100 ms for the last poll.
  EXPECT_GE(waited, 10000u);
  EXPECT_LT(waited, 10100u);
  EXPECT_FALSE(TelDebugger->isConnected());
}

TEST_F(Debugger, CevalRunsInTheGameLoop) {
  LoopPeer peer = attach();
  Con::setVariable("$fromDebugger", "");
  // The process call only hands the command over and sends no reply, unlike EVAL, which answers at
  // once. The game loop evaluates it on a later pass.
  EXPECT_EQ(command(peer, "CEVAL $fromDebugger = 6 * 7;\n"), "");
  for (int i = 0; i < 6 && std::string(Con::getVariable("$fromDebugger")).empty(); i++)
    gGame.runPass();
  EXPECT_STREQ(Con::getVariable("$fromDebugger"), "42");
}

TEST_F(Debugger, StepOutOfTheOutermostFrameRunsOn) {
  LoopPeer peer = attach();
  load("dbg/loop.cs", kLoop);
  // The breakpoint is removed at its first hit, so a further stop could only come from a step
  // request left active by STEPOUT.
  command(peer, "BRKSET dbg/loop.cs 4 true 1 1\n");
  peer.take();
  queue(peer, {"STEPOUT\n"});
  Con::setVariable("$hits", "0");
  // Calling the function directly leaves no top-level script frame beneath it, so STEPOUT has no
  // caller to stop in. The second call checks that the request does not carry over into later
  // code, and both runs together bring $hits to 14.
  Con::executef(1, "loop");  // the function's frame is the only one
  Con::executef(1, "loop");
  EXPECT_EQ(peer.take(), "BREAK dbg/loop.cs 4 loop\r\nRUNNING\r\n") << "like CONTINUE";
  EXPECT_STREQ(Con::getVariable("$hits"), "14");
}

// A power press while the program stands at a breakpoint powers off from the pause loop.
TEST_F(Debugger, PowerWhilePaused) {
  // The block runs in a child process, so its exit does not end the test binary. No CONTINUE is
  // queued and the peer stays open, which leaves the shutdown state as the way out of the pause.
  // If the loop returned instead, exit code 9 would fail the expected 0.
  EXPECT_EXIT(
      {
        LoopPeer peer = attach();
        load("dbg/loop.cs", kLoop);
        command(peer, "BRKSET dbg/loop.cs 4 false 1 1\n");
        g_shutdownState = WII_SHUTDOWN_POWER;
        Con::evaluate("loop();");
        fprintf(stderr, "still running\n");
        exit(9);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
