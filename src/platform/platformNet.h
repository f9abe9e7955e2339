// The network functions. This console build has no sockets: every function returns at once with
// the fixed result below and no engine code opens a host socket. What "no connection" means to the
// callers (telnet console and debugger, script TCP objects, connections, server queries) is theirs
// to handle; protocol code is tested through a test double of these functions.
//
//   init                                  true
//   shutdown, process, closePort, closeConnectTo    nothing
//   openPort                              false
//   openListenPort, openConnectTo, openSocket       0 (socket 0)
//   sendto, closeSocket, connect, listen, accept, bind, setBufferSize, setBroadcast,
//   setBlocking, send, recv, getLastError           0 (NoError); recv leaves bytesRead unwritten
//   sendtoSocket                          5 (UnknownError)
//   compareAddresses, stringToAddress     false (stringToAddress leaves the address unwritten)
//   addressToString                       writes nothing
//
// Test double: `Net::setTestDouble` installs one table over all of these functions (tests only;
// the program never installs one, so the stubs above are what ships). A null entry keeps the
// stub's result. Callers must not rely on addressToString or stringToAddress writing anything:
// they zero the buffer or the address first.
#ifndef KALVO_PLATFORM_PLATFORMNET_H
#define KALVO_PLATFORM_PLATFORMNET_H

#include "platform/types.h"

typedef S32 NetSocket;
static constexpr NetSocket InvalidSocket = -1;

struct NetAddress {
  enum Type { IPAddress = 0, IPXAddress = 1, BroadcastAddress = 2, IPXBroadcastAddress = 3 };
  S32 type;
  U8 netNum[4];   // IP address, or the IPX network number
  U8 nodeNum[6];  // IPX node
  U16 port;
};

namespace Net {

enum Error {
  NoError = 0,
  WrongProtocolType = 1,
  InvalidPacketProtocol = 2,
  WouldBlock = 3,
  NotASocket = 4,
  UnknownError = 5,
};

bool init();
void shutdown();
void process();

bool openPort(S32 connectPort);
void closePort();
Error sendto(const NetAddress* address, const U8* buffer, S32 bufferSize);

NetSocket openListenPort(U16 port);
NetSocket openConnectTo(const char* stringAddress);
void closeConnectTo(NetSocket socket);
Error sendtoSocket(NetSocket socket, const U8* buffer, S32 bufferSize);

NetSocket openSocket();
Error closeSocket(NetSocket socket);
Error connect(NetSocket socket, const NetAddress* address);
Error listen(NetSocket socket, S32 maxConcurrentListens);
NetSocket accept(NetSocket acceptSocket, NetAddress* remoteAddress);
Error bind(NetSocket socket, U16 port);
Error setBufferSize(NetSocket socket, S32 bufferSize);
Error setBroadcast(NetSocket socket, bool broadcastEnable);
Error setBlocking(NetSocket socket, bool blockingIO);
Error send(NetSocket socket, const U8* buffer, S32 bufferSize);
Error recv(NetSocket socket, U8* buffer, S32 bufferSize, S32* bytesRead);
Error getLastError();

bool compareAddresses(const NetAddress* a1, const NetAddress* a2);
bool stringToAddress(const char* addressString, NetAddress* address);
// addressString holds at least 256 characters.
void addressToString(const NetAddress* address, char* addressString);

// One entry per function above, same parameters and results.
struct TestDouble {
  bool (*init)();
  void (*shutdown)();
  void (*process)();
  bool (*openPort)(S32 connectPort);
  void (*closePort)();
  Error (*sendto)(const NetAddress* address, const U8* buffer, S32 bufferSize);
  NetSocket (*openListenPort)(U16 port);
  NetSocket (*openConnectTo)(const char* stringAddress);
  void (*closeConnectTo)(NetSocket socket);
  Error (*sendtoSocket)(NetSocket socket, const U8* buffer, S32 bufferSize);
  NetSocket (*openSocket)();
  Error (*closeSocket)(NetSocket socket);
  Error (*connect)(NetSocket socket, const NetAddress* address);
  Error (*listen)(NetSocket socket, S32 maxConcurrentListens);
  NetSocket (*accept)(NetSocket acceptSocket, NetAddress* remoteAddress);
  Error (*bind)(NetSocket socket, U16 port);
  Error (*setBufferSize)(NetSocket socket, S32 bufferSize);
  Error (*setBroadcast)(NetSocket socket, bool broadcastEnable);
  Error (*setBlocking)(NetSocket socket, bool blockingIO);
  Error (*send)(NetSocket socket, const U8* buffer, S32 bufferSize);
  Error (*recv)(NetSocket socket, U8* buffer, S32 bufferSize, S32* bytesRead);
  Error (*getLastError)();
  bool (*compareAddresses)(const NetAddress* a1, const NetAddress* a2);
  bool (*stringToAddress)(const char* addressString, NetAddress* address);
  void (*addressToString)(const NetAddress* address, char* addressString);
};
// Copies the table; null removes it (the stubs answer again). Main thread only.
void setTestDouble(const TestDouble* table);

}  // namespace Net

#endif
