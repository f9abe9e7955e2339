// The telnet console byte for byte through the loopback double: greeting, password tries,
// access states, echo, line editing and its bound, the listener's parameters, console lines, and
// a command line evaluated by the game object's loop.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/telnetConsole.h"
#include "netLoopback.h"
#include "../../shell/shellTestGame.h"

namespace {

const U16 kPort = 2300;
const char kGreetingBytes[] = "Pelzor Telnet Remote Console\r\n\r\nEnter Password:";
// The explicit size keeps the terminating zero as part of the expected bytes; building the string
// from the pointer alone would stop before it.
const std::string kGreeting(kGreetingBytes, sizeof(kGreetingBytes));  // with its zero byte
const std::string kWrong = "Nope... try agian.\r\nEnter Password:";

class Telnet : public ::testing::Test {
protected:
  void SetUp() override {
    startShellOnce();
    NetLoopback::install();
    // A fresh console for each test (the port check would otherwise keep the last settings).
    TelnetConsole::destroy();
    TelnetConsole::create();
    Con::setVariable("$Con::Prompt", "% ");
  }
  // The console is replaced while the double is still installed, so whatever the old one does with
  // its sockets goes to the double and not to the restored stubs.
  void TearDown() override {
    TelnetConsole::destroy();
    TelnetConsole::create();
    NetLoopback::remove();
  }
  // The text is pasted into a script call, so string arguments must bring their own quotes.
  static void params(const char* args) {
    Con::evaluatef("telnetSetParameters(%s);", args);
  }
  static void pass() { TelConsole->process(); }
  // A connected client past the greeting.
  static LoopPeer connect() {
    // A LoopPeer holds just a link index and has no destructor, so returning it by value does not
    // end the connection.
    LoopPeer peer(kPort);
    EXPECT_TRUE(peer.connected());
    pass();
    EXPECT_EQ(peer.take(), kGreeting);
    return peer;
  }
  // Sends one packet, runs one pass and returns what that pass sent, so each expectation covers
  // the output of a single packet.
  static std::string line(LoopPeer& peer, const std::string& bytes) {
    peer.send(bytes);
    pass();
    return peer.take();
  }
  static int clientCount() {
    int n = 0;
    for (auto* c = TelConsole->getClients(); c; c = c->next)
      n++;
    return n;
  }
};

TEST_F(Telnet, ThreeWrongPasswordsAndTheClientIsGone) {
  params("2300, \"full\", \"watch\"");
  LoopPeer peer = connect();
  EXPECT_EQ(line(peer, "nope\n"), kWrong);
  EXPECT_EQ(line(peer, "\r\n"), kWrong) << "an empty line is a wrong try";
  // The third failure gets a different text and no new prompt, and the client is dropped within
  // the same pass. The extra letter in "fulll" also shows that a line merely beginning with the
  // password is refused.
  EXPECT_EQ(line(peer, "fulll\n"), "Too many tries... cya.");
  EXPECT_TRUE(peer.closedByEngine());
  EXPECT_EQ(clientCount(), 0);
}

TEST_F(Telnet, PasswordsGiveTheirAccess) {
  // The 32-byte case sets a password of 35 characters and types its first 32. Full access shows
  // that the trailing XYZ is not compared.
  struct Case {
    const char* name;
    const char* params;
    const char* typed;
    S32 state;
    const char* reply;
  } cases[] = {
      {"full access", "\"full\", \"watch\"", "full\r\n", TelnetConsole::FullAccess, "\r\n% "},
      {"read only", "\"full\", \"watch\"", "watch\n", TelnetConsole::ReadOnly, "\r\nConnected.\r\n"},
      {"a line equal to both", "\"same\", \"same\"", "same\n", TelnetConsole::FullAccess, "\r\n% "},
      {"empty passwords refuse an empty line", "\"\", \"\"", "\n", TelnetConsole::AwaitPassword2,
       "Nope... try agian.\r\nEnter Password:"},
      {"a 32-byte password counts its 32 bytes", "\"0123456789abcdef0123456789abcdefXYZ\", \"w\"",
       "0123456789abcdef0123456789abcdef\n", TelnetConsole::FullAccess, "\r\n% "},
  };
  for (const Case& c : cases) {
    // Each case needs a new console: all use the same port, and setting the same port again would
    // keep the passwords of the case before.
    TelnetConsole::destroy();
    TelnetConsole::create();
    params((std::to_string(kPort) + ", " + c.params).c_str());
    LoopPeer peer = connect();
    EXPECT_EQ(line(peer, c.typed), c.reply) << c.name;
    // Stops the test here when there is no client, because the next line dereferences the list
    // head.
    ASSERT_EQ(clientCount(), 1) << c.name;
    EXPECT_EQ(TelConsole->getClients()->accessState, c.state) << c.name;
  }
}

TEST_F(Telnet, EchoOffGivesTheLineBackAtItsEnd) {
  params("2300, \"full\", \"watch\", false");
  LoopPeer peer = connect();
  line(peer, "full\n");
  EXPECT_EQ(line(peer, "echo(1);\n"), "echo(1);\r\n% ") << "a whole line in one packet";
  // Neither character is answered, and the line end that follows gives back its own packet only,
  // so "ab" is not shown later either.
  for (char ch : std::string("ab"))
    EXPECT_EQ(line(peer, std::string(1, ch)), "") << "one character per packet";
  EXPECT_EQ(line(peer, "\n"), "\r\n% ") << "only the line end of the last packet";
  // A backspace on an empty line does nothing; on a typed byte it edits the line.
  EXPECT_EQ(line(peer, "\bxy\b\n"), "xy\b \b\r\n% ") << "backspace, space, backspace";
}

TEST_F(Telnet, EchoOnSendsEachPacketsEcho) {
  params("2300, \"full\", \"watch\", true");
  LoopPeer peer = connect();
  // The password arrives in two packets and is still recognised, so the partial line is kept
  // between passes.
  EXPECT_EQ(line(peer, "fu"), "") << "the password is never echoed";
  EXPECT_EQ(line(peer, "ll\n"), "\r\n% ");
  EXPECT_EQ(line(peer, "a"), "a");
  EXPECT_EQ(line(peer, "\b"), "\b \b");
  EXPECT_EQ(line(peer, "\b"), "") << "nothing left to erase";
}

TEST_F(Telnet, ReadOnlyEditsWithoutEchoAndDropsTheLine) {
  params("2300, \"full\", \"watch\", true");
  LoopPeer peer = connect();
  line(peer, "watch\n");
  Con::setVariable("$telnetDropped", "no");
  // The two backspaces would show as echo with full access. Here the whole packet is answered by a
  // bare line end, without a prompt.
  EXPECT_EQ(line(peer, "$telnetDropped = 1;\b\b\n"), "\r\n");
  // Gives the game loop several passes in which a posted command would have run, so the unchanged
  // variable really means that the line was dropped.
  for (int i = 0; i < 4; i++)
    gGame.runPass();
  EXPECT_STREQ(Con::getVariable("$telnetDropped"), "no");
}

TEST_F(Telnet, ALineIsCutAt511Bytes) {
  params("2300, \"full\", \"watch\", false");
  LoopPeer peer = connect();
  line(peer, "full\n");
  // 600 bytes in packets of at most 256 (the receive size) and the line end.
  const std::string typed = "$telnetLong = \"" + std::string(600 - 15, 'z');
  // The 600 bytes go out as packets of 256, 256 and 88. The line keeps the first 511 and the last
  // 89 are discarded without closing the client or ending the line.
  for (size_t at = 0; at < typed.size(); at += 256) {
    peer.send(typed.substr(at, 256));
    pass();
  }
  const TelnetConsole::RemoteConsoleClient* client = TelConsole->getClients();
  ASSERT_EQ(client->lineLength, 511);
  EXPECT_EQ(std::string(client->lineText, 511), typed.substr(0, 511));
  // The line end is still accepted on a full line, and it resets the length so that the next line
  // starts empty.
  EXPECT_EQ(line(peer, "\n"), "\r\n% ");
  EXPECT_EQ(client->lineLength, 0);
}

TEST_F(Telnet, AFullAccessLineRunsInTheGameLoop) {
  params("2300, \"full\", \"watch\"");
  // The peer is made without connect(), and nothing here calls process directly: the game loop's
  // own passes have to accept the client, check the password and evaluate the command.
  LoopPeer peer(kPort);
  Con::setVariable("$telnetRan", "");
  peer.send("full\n$telnetRan = 6 * 7;\n");
  // The loop ends as soon as the variable is set, and six passes bound the wait if it never is.
  for (int i = 0; i < 6 && std::string(Con::getVariable("$telnetRan")).empty(); i++)
    gGame.runPass();
  EXPECT_STREQ(Con::getVariable("$telnetRan"), "42");
}

TEST_F(Telnet, ParametersOfThePort) {
  params("2300, \"first\", \"watch\"");
  // The second call names the port already in use, so it changes nothing: "second" counts as a
  // wrong try and "first" is accepted.
  params("2300, \"second\", \"watch2\"");
  LoopPeer peer = connect();
  EXPECT_EQ(line(peer, "second\n"), kWrong) << "the same port keeps the first passwords";
  EXPECT_EQ(line(peer, "first\n"), "\r\n% ");
  for (const char* stop : {"0", "-1"}) {
    // Moving to another port opens a listener there first, so that each stop value has one to
    // close. The client accepted on port 2300 stays through both rounds and keeps its full access.
    params("2301, \"a\", \"b\"");
    params((std::string(stop) + ", \"a\", \"b\"").c_str());
    EXPECT_EQ(TelConsole->getListenSocket(), InvalidSocket) << stop;
    EXPECT_FALSE(LoopPeer(2301).connected()) << stop;
    EXPECT_EQ(clientCount(), 1) << "port " << stop << " keeps the clients";
    EXPECT_EQ(line(peer, "x\n"), "x\r\n% ");
  }
}

TEST_F(Telnet, ConsoleLinesReachClientsPastThePassword) {
  params("2300, \"full\", \"watch\"");
  // Three clients in different states: full access, read only, and one still at the password
  // prompt, which must receive nothing.
  LoopPeer full = connect(), watch = connect(), waiting = connect();
  line(full, "full\n");
  line(watch, "watch\n");
  const ConsoleLogEntry::Level levels[] = {ConsoleLogEntry::Normal, ConsoleLogEntry::Warning,
                                           ConsoleLogEntry::Error};
  for (auto level : levels) {
    telnetCallback(level, "hello");
    // Five letters, a zero byte and the line end make 8 bytes. The length is given because the
    // zero would otherwise end the string early.
    const std::string expected("hello\0\r\n", 8);
    EXPECT_EQ(full.take(), expected) << level;
    EXPECT_EQ(watch.take(), expected) << level;
    EXPECT_EQ(waiting.take(), "") << level;
  }
}

TEST_F(Telnet, APeerThatClosesIsDropped) {
  params("2300, \"full\", \"watch\"");
  LoopPeer peer = connect();
  peer.close();
  // One pass is enough: the receive reports 0 bytes, and the console then drops the client and
  // closes its socket.
  pass();
  EXPECT_EQ(clientCount(), 0);
  EXPECT_EQ(NetLoopback::openSockets(), 1) << "only the listener is left";
}

}  // namespace
