// The telnet console (telnetConsole.h): listener, password states, line assembly and echo.
#include "console/telnetConsole.h"

#include <string.h>

#include "console/telnet_local.h"
#include "platform/gameInterface.h"
#include "platform/platform.h"

// Serves remote consoles from a linked list of clients that process() drives: it accepts at most
// one connection, reads each open client once and then deletes the closed ones. Received bytes
// gather in lineText until a line feed, when handleLine() takes the line as a password try or
// posts it to Game as a console event. Log output goes the other way, from telnetCallback()
// through processConsoleLine() to the logged-in clients. InvalidSocket marks a client as closed,
// and sending and reading skip it until process() frees it.
TelnetConsole* TelConsole = nullptr;

namespace {

const char kGreeting[] = "Pelzor Telnet Remote Console\r\n\r\nEnter Password:";
const char kWrongPassword[] = "Nope... try agian.\r\nEnter Password:";
const char kTooManyTries[] = "Too many tries... cya.";
const char kConnected[] = "Connected.\r\n";

}  // namespace

void telnetCallback(ConsoleLogEntry::Level, const char* consoleLine) {
  if (TelConsole && TelConsole->getClients())
    TelConsole->processConsoleLine(consoleLine);
}

TelnetConsole::TelnetConsole() = default;

TelnetConsole::~TelnetConsole() {
  telnetCloseSocket(&listenSocket);
  while (clients) {
    RemoteConsoleClient* next = clients->next;
    telnetCloseSocket(&clients->clientSocket);
    delete clients;
    clients = next;
  }
}

void TelnetConsole::create() {
  if (TelConsole)
    return;
  TelConsole = new TelnetConsole;
  Con::addConsumer(telnetCallback);
}

void TelnetConsole::destroy() {
  if (!TelConsole)
    return;
  // The consumer goes first, so that no console line can reach the object while its clients are
  // being deleted.
  Con::removeConsumer(telnetCallback);
  delete TelConsole;
  TelConsole = nullptr;
}

void TelnetConsole::sendText(NetSocket socket, const char* text) {
  Net::send(socket, reinterpret_cast<const U8*>(text), S32(strlen(text)));
}

void TelnetConsole::setTelnetParameters(S32 port, const char* telnetPassword,
                                        const char* listenPassword, bool remoteEcho) {
  if (port == listenPort)
    return;
  echoTyping = remoteEcho;
  telnetCloseSocket(&listenSocket);
  listenPort = port;
  listenSocket = telnetOpenListener(port);
  // Fixed 32-byte fields: a 32-byte password fills its field without a terminator.
  strncpy(fullAccessPassword, telnetPassword ? telnetPassword : "", PasswordMaxLength);
  // strncpy fills the rest of the field with zeros, so nothing of a longer earlier password stays
  // behind a shorter one.
  strncpy(readOnlyPassword, listenPassword ? listenPassword : "", PasswordMaxLength);
}

void TelnetConsole::processConsoleLine(const char* line) {
  // The text with its zero byte, then the line end.
  const S32 length = S32(strlen(line)) + 1;
  for (RemoteConsoleClient* c = clients; c; c = c->next) {
    if (c->clientSocket == InvalidSocket)
      continue;
    if (c->accessState == FullAccess || c->accessState == ReadOnly) {
      Net::send(c->clientSocket, reinterpret_cast<const U8*>(line), length);
      sendText(c->clientSocket, "\r\n");
    }
  }
}

// The bound keeps strncmp inside a field that has no terminator. A shorter password is compared
// with its zero byte, so "abc" does not match a typed "abcd".
bool TelnetConsole::passwordMatches(const char* line, const char* password) const {
  // An empty password would let an empty line in: it grants nothing.
  return password[0] != 0 && strncmp(line, password, PasswordMaxLength) == 0;
}

// A line feed: the line is complete in client->lineText (terminated). reply holds the echo so far.
void TelnetConsole::handleLine(RemoteConsoleClient* client, char* reply, U32* replyLength) {
  auto flushReply = [&] {
    Net::send(client->clientSocket, reinterpret_cast<const U8*>(reply), S32(*replyLength));
    *replyLength = 0;
  };
  switch (client->accessState) {
    case FullAccess: {
      flushReply();
      const U32 length = U32(strlen(client->lineText));
      memcpy(commandEvent.data, client->lineText, length + 1);
      // The size covers only the part in use: "echo(1);" has 8 bytes, so it becomes sizeof(Event)
      // + 9, zero byte included.
      commandEvent.size = U16(length + sizeof(Event) + 1);
      if (Game)
        Game->postEvent(commandEvent);
      sendText(client->clientSocket, Con::getVariable("Con::Prompt"));
      break;
    }
    case ReadOnly:
      flushReply();
      break;
    default:
      // Counts the try before it is judged; a match overwrites the count with its access state.
      // Wrong lines take it from 0 to 1 and 2, each answered with another prompt, and the third
      // reaches Refused (3), which closes the socket.
      client->accessState++;
      if (passwordMatches(client->lineText, fullAccessPassword)) {
        flushReply();
        sendText(client->clientSocket, Con::getVariable("Con::Prompt"));
        client->accessState = FullAccess;
      } else if (passwordMatches(client->lineText, readOnlyPassword)) {
        flushReply();
        sendText(client->clientSocket, kConnected);
        client->accessState = ReadOnly;
      } else if (client->accessState < Refused) {
        sendText(client->clientSocket, kWrongPassword);
      } else {
        sendText(client->clientSocket, kTooManyTries);
        telnetCloseSocket(&client->clientSocket);
      }
      break;
  }
}

void TelnetConsole::process() {
  if (listenSocket != InvalidSocket) {
    NetAddress address = {};
    const NetSocket socket = Net::accept(listenSocket, &address);
    if (socket != InvalidSocket) {
      Con::printf("Telnet connection from %i.%i.%i.%i", address.netNum[0], address.netNum[1],
                  address.netNum[2], address.netNum[3]);
      RemoteConsoleClient* client = new RemoteConsoleClient;
      client->clientSocket = socket;
      client->lineText[0] = 0;
      Net::setBlocking(socket, false);
      // The greeting goes with its zero byte.
      Net::send(socket, reinterpret_cast<const U8*>(kGreeting), S32(sizeof(kGreeting)));
      client->next = clients;
      clients = client;
    }
  }

  // A client linked above is already read in this pass. Closing leaves the node linked, so
  // client->next stays valid throughout the walk.
  for (RemoteConsoleClient* client = clients; client; client = client->next) {
    if (client->clientSocket == InvalidSocket)
      continue;
    U8 received[ReceiveChunk];
    S32 count = 0;
    const Net::Error error = Net::recv(client->clientSocket, received, sizeof(received), &count);
    if ((error != Net::NoError && error != Net::WouldBlock) || count == 0) {
      telnetCloseSocket(&client->clientSocket);
      continue;
    }
    if (error == Net::WouldBlock || count < 0)
      continue;
    if (count > S32(sizeof(received)))
      count = sizeof(received);

    // At most 3 reply bytes per received byte between flushes.
    char reply[3 * ReceiveChunk];
    U32 replyLength = 0;
    for (S32 i = 0; i < count && client->clientSocket != InvalidSocket; i++) {
      const U8 byte = received[i];
      // Dropping the carriage return makes "\r\n" and a bare "\n" end a line alike.
      if (byte == '\r')
        continue;
      if (byte == '\n') {
        reply[replyLength++] = '\r';
        reply[replyLength++] = '\n';
        client->lineText[client->lineLength] = 0;
        client->lineLength = 0;
        handleLine(client, reply, &replyLength);
      } else if (byte == 8) {
        if (client->lineLength > 0) {
          client->lineLength--;
          // Step back, blank, step back: the erased character disappears from the client's screen.
          // Before login the typed characters are not put in the reply, so a password is not
          // echoed.
          if (client->accessState == FullAccess) {
            reply[replyLength++] = 8;
            reply[replyLength++] = ' ';
            reply[replyLength++] = 8;
          }
        }
      } else {
        // Stops at 511 bytes so that the zero written at the line feed still fits at index 511.
        if (client->lineLength < LineMaxLength - 1)
          client->lineText[client->lineLength++] = char(byte);
        if (client->accessState == FullAccess)
          reply[replyLength++] = char(byte);
      }
    }
    if (replyLength && echoTyping && client->clientSocket != InvalidSocket)
      Net::send(client->clientSocket, reinterpret_cast<const U8*>(reply), S32(replyLength));
  }

  // Walks the links rather than the nodes, so the head is unlinked like any other. After a removal
  // walk stays put, because its link already leads to the next client.
  for (RemoteConsoleClient** walk = &clients; *walk;) {
    if ((*walk)->clientSocket == InvalidSocket) {
      RemoteConsoleClient* gone = *walk;
      *walk = gone->next;
      delete gone;
    } else {
      walk = &(*walk)->next;
    }
  }
}

// argc counts the function name too: 4 means that the echo argument was left out, and false is
// passed for it.
ConsoleFunction(telnetSetParameters, void, 4, 5, "") {
  if (TelConsole)
    TelConsole->setTelnetParameters(dAtoi(argv[1]), argv[2], argv[3],
                                    argc > 4 ? dAtob(argv[4]) : false);
}
