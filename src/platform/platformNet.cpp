// The console's network stubs: no sockets, fixed results (see platformNet.h).
#include "platform/platformNet.h"

namespace Net {

bool init() { return true; }
void shutdown() {}
void process() {}

bool openPort(S32) { return false; }
void closePort() {}
Error sendto(const NetAddress*, const U8*, S32) { return NoError; }

NetSocket openListenPort(U16) { return 0; }
NetSocket openConnectTo(const char*) { return 0; }
void closeConnectTo(NetSocket) {}
Error sendtoSocket(NetSocket, const U8*, S32) { return UnknownError; }

NetSocket openSocket() { return 0; }
Error closeSocket(NetSocket) { return NoError; }
Error connect(NetSocket, const NetAddress*) { return NoError; }
Error listen(NetSocket, S32) { return NoError; }
NetSocket accept(NetSocket, NetAddress*) { return 0; }
Error bind(NetSocket, U16) { return NoError; }
Error setBufferSize(NetSocket, S32) { return NoError; }
Error setBroadcast(NetSocket, bool) { return NoError; }
Error setBlocking(NetSocket, bool) { return NoError; }
Error send(NetSocket, const U8*, S32) { return NoError; }
Error recv(NetSocket, U8*, S32, S32*) { return NoError; }
Error getLastError() { return NoError; }

bool compareAddresses(const NetAddress*, const NetAddress*) { return false; }
bool stringToAddress(const char*, NetAddress*) { return false; }
void addressToString(const NetAddress*, char*) {}

}  // namespace Net
