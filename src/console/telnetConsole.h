// The telnet console: the script console offered over TCP through the platform's Net functions.
//
// A client connects, gets the greeting and has three tries at a password. The full-access
// password lets it type console commands (each line is posted to the game object as a console
// event and evaluated when the game empties its queue); the read-only password lets it only
// receive console lines. One instance (`TelConsole`) exists from TelnetConsole::create() to
// destroy(); the main loop calls process() once per pass. Nothing listens until a script calls
// telnetSetParameters.
//
// Bytes on the wire: the greeting ends in a zero byte; the password replies and the prompt do
// not; a console line is its text, a zero byte, then "\r\n". A typed line holds at most 511
// bytes (further bytes are dropped). An empty password never matches: an empty line logs in to
// neither access. Main thread only.
#ifndef KALVO_CONSOLE_TELNETCONSOLE_H
#define KALVO_CONSOLE_TELNETCONSOLE_H

#include "console/console.h"
#include "platform/event.h"
#include "platform/platformNet.h"
#include "platform/types.h"

class TelnetConsole {
public:
  enum { PasswordMaxLength = 32, LineMaxLength = 512, ReceiveChunk = 256 };

  // Client states, as stored.
  enum State {
    AwaitPassword1 = 0,
    AwaitPassword2 = 1,
    AwaitPassword3 = 2,
    Refused = 3,
    FullAccess = 4,
    ReadOnly = 5,
  };

  struct RemoteConsoleClient {
    NetSocket clientSocket = InvalidSocket;  // -1 once closed
    char lineText[LineMaxLength];            // the line being typed (at most 511 bytes)
    S32 lineLength = 0;
    S32 accessState = AwaitPassword1;
    RemoteConsoleClient* next = nullptr;
  };

  static void create();
  static void destroy();

  // A port equal to the current one changes nothing (passwords and echo included). Otherwise the
  // listener closes, and a port other than 0 and -1 gets a new non-blocking listener (backlog
  // 4); the passwords are copied (at most 32 bytes each). Connected clients stay.
  void setTelnetParameters(S32 port, const char* telnetPassword, const char* listenPassword,
                           bool remoteEcho);
  // Sends line as a console line to every full-access and read-only client.
  void processConsoleLine(const char* line);
  // Accepts one pending connection, then reads and handles what every client sent.
  void process();

  // For tests: the listening state and the client list, newest first.
  NetSocket getListenSocket() const { return listenSocket; }
  S32 getListenPort() const { return listenPort; }
  const RemoteConsoleClient* getClients() const { return clients; }

private:
  TelnetConsole();
  ~TelnetConsole();
  bool passwordMatches(const char* line, const char* password) const;
  void handleLine(RemoteConsoleClient* client, char* reply, U32* replyLength);
  static void sendText(NetSocket socket, const char* text);

  NetSocket listenSocket = InvalidSocket;
  S32 listenPort = -1;
  bool echoTyping = false;
  char fullAccessPassword[PasswordMaxLength] = {};
  char readOnlyPassword[PasswordMaxLength] = {};
  ConsoleEvent commandEvent;
  RemoteConsoleClient* clients = nullptr;
};

extern TelnetConsole* TelConsole;

// The console consumer: every line, of any level, to the clients past the password.
void telnetCallback(ConsoleLogEntry::Level level, const char* consoleLine);

#endif
