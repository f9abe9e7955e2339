// The console's network stubs: no sockets, fixed results (see platformNet.h). A test double, when
// installed, answers in their place.
#include "platform/platformNet.h"

namespace Net {

namespace {
// Routes each network call through one macro that picks between two answers: the matching entry of
// an installed table, or a constant that stands for having no network. The table and its flag are
// the only state kept here, so without a table no call affects a later one. Arguments reach a
// table entry unchanged, and the constants ignore them. An entry left null falls back to its
// constant on its own, so a test can replace just the calls it needs.
TestDouble sDouble = {};
bool sHasDouble = false;
}  // namespace

// The table is copied, so the caller's own may go out of scope afterwards. Null also clears the
// copy, leaving no old entry behind.
void setTestDouble(const TestDouble* table) {
  sDouble = table ? *table : TestDouble{};
  sHasDouble = table != nullptr;
}

// Calls the double's entry when one is installed, else evaluates the stub's result.
#define NET_DOUBLE(entry, stub, ...)                                                               \
  do {                                                                                             \
    if (sHasDouble && sDouble.entry)                                                               \
      return sDouble.entry(__VA_ARGS__);                                                           \
    return stub;                                                                                   \
  } while (0)

bool init() { NET_DOUBLE(init, true); }
// The macro always returns an expression; void() supplies one for functions that have no result.
void shutdown() { NET_DOUBLE(shutdown, void()); }
void process() { NET_DOUBLE(process, void()); }

bool openPort(S32 port) { NET_DOUBLE(openPort, false, port); }
void closePort() { NET_DOUBLE(closePort, void()); }
Error sendto(const NetAddress* a, const U8* b, S32 n) { NET_DOUBLE(sendto, NoError, a, b, n); }

// The stub's 0 differs from InvalidSocket (-1), so a caller that compares with InvalidSocket takes
// it for an opened socket.
NetSocket openListenPort(U16 port) { NET_DOUBLE(openListenPort, 0, port); }
NetSocket openConnectTo(const char* a) { NET_DOUBLE(openConnectTo, 0, a); }
void closeConnectTo(NetSocket s) { NET_DOUBLE(closeConnectTo, void(), s); }
Error sendtoSocket(NetSocket s, const U8* b, S32 n) {
  NET_DOUBLE(sendtoSocket, UnknownError, s, b, n);
}

NetSocket openSocket() { NET_DOUBLE(openSocket, 0); }
Error closeSocket(NetSocket s) { NET_DOUBLE(closeSocket, NoError, s); }
Error connect(NetSocket s, const NetAddress* a) { NET_DOUBLE(connect, NoError, s, a); }
Error listen(NetSocket s, S32 n) { NET_DOUBLE(listen, NoError, s, n); }
NetSocket accept(NetSocket s, NetAddress* a) { NET_DOUBLE(accept, 0, s, a); }
Error bind(NetSocket s, U16 port) { NET_DOUBLE(bind, NoError, s, port); }
Error setBufferSize(NetSocket s, S32 n) { NET_DOUBLE(setBufferSize, NoError, s, n); }
Error setBroadcast(NetSocket s, bool on) { NET_DOUBLE(setBroadcast, NoError, s, on); }
Error setBlocking(NetSocket s, bool on) { NET_DOUBLE(setBlocking, NoError, s, on); }
Error send(NetSocket s, const U8* b, S32 n) { NET_DOUBLE(send, NoError, s, b, n); }
Error recv(NetSocket s, U8* b, S32 n, S32* got) { NET_DOUBLE(recv, NoError, s, b, n, got); }
// No stub records an error: this stays NoError even straight after sendtoSocket has returned
// UnknownError.
Error getLastError() { NET_DOUBLE(getLastError, NoError); }

bool compareAddresses(const NetAddress* a, const NetAddress* b) {
  NET_DOUBLE(compareAddresses, false, a, b);
}
bool stringToAddress(const char* s, NetAddress* a) { NET_DOUBLE(stringToAddress, false, s, a); }
void addressToString(const NetAddress* a, char* s) { NET_DOUBLE(addressToString, void(), a, s); }

#undef NET_DOUBLE

}  // namespace Net
