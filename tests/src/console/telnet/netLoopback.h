// An in-process loopback double of the platform's stream-socket functions (tests only; installed
// through Net::setTestDouble, never in the program). No host socket is opened.
//
// The engine side uses the Net calls as on a network: openSocket, bind, listen, setBlocking,
// accept (-1 when nothing is pending), send, recv (would-block is Net::WouldBlock with a byte
// count of -1; a peer that closed gives NoError and 0 bytes), closeSocket. The test side is a
// LoopPeer: it connects to a listening port, sends packets (a recv returns bytes of one packet at
// most; a gap after a packet makes the engine's next recv report would-block, so a reader that
// reads until would-block takes one packet per poll), reads what the engine sent, closes, and
// sees the engine's close.
#ifndef KALVO_TESTS_CONSOLE_TELNET_NETLOOPBACK_H
#define KALVO_TESTS_CONSOLE_TELNET_NETLOOPBACK_H

#include <string>

#include "platform/platformNet.h"

namespace NetLoopback {
// Installs the double with no sockets (a second install starts afresh); remove restores the stubs.
void install();
void remove();
// The engine's sockets still open (listeners and connections).
int openSockets();
}  // namespace NetLoopback

class LoopPeer {
public:
  // Connects to the listener on port from address a.b.c.d; connected() is false when none listens.
  explicit LoopPeer(U16 port, const U8 (&address)[4] = kLocal);
  bool connected() const { return mId >= 0; }
  // One packet to the engine, and a would-block after it when gap is set.
  void send(const std::string& bytes, bool gap = false);
  // Everything the engine sent since the last take.
  std::string take();
  void close();
  // The engine closed its end (or refused the connection).
  bool closedByEngine() const;

  static constexpr U8 kLocal[4] = {127, 0, 0, 1};

private:
  int mId = -1;
};

#endif
