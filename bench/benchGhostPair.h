// The local connection pair of the ghosting benches: the client half ghosts from the server half,
// with the steady clock and the packet pump they share. Each bench program includes this once and
// writes IMPLEMENT_CONOBJECT(BenchConnection) in its own source.
#ifndef KALVO_BENCH_BENCHGHOSTPAIR_H
#define KALVO_BENCH_BENCHGHOSTPAIR_H

#include <chrono>
#include <string>

#include "net/netConnection.h"
#include "net/netObject.h"

// The pair's ends: the server half sends ghosts, the client half receives them.
class BenchConnection : public NetConnection {
  typedef NetConnection Parent;

public:
  DECLARE_CONOBJECT(BenchConnection);
  bool canRemoteCreate() override { return true; }
  void onConnectionEstablished(bool isInitiator) override {
    if (isInitiator) {
      setIsConnectionToServer();
      setGhostTo(true);
    } else {
      setGhostFrom(true);
    }
    setSendingEvents(true);
  }
  void connectionError(const char* error) override { failed = error; }
  std::string failed;
};

namespace benchGhost {

inline double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Sends packets both ways until every pending change of the server half has been delivered.
inline void flush(NetConnection* server, NetConnection* client) {
  NetObject::collapseDirtyList();
  for (U32 guard = 0; guard < 100000; guard++) {
    server->checkPacketSend(true);
    client->checkPacketSend(true);
    if (server->getPendingCount() == 0 && guard > 0)
      return;
  }
}

// The timed flush, kept out of line so that a profiler can collect this part alone
// (valgrind --tool=callgrind --toggle-collect='benchGhost::timedFlush*').
[[gnu::noinline]] inline void timedFlush(NetConnection* server, NetConnection* client) {
  flush(server, client);
}

// Runs ticks until at least `seconds` of ghosting have passed: each tick calls change(tick) on
// the server's objects, then flushes the pair. Only the flushes are timed, so the figure is the
// ghosting's alone, whatever the objects' own setters cost (a Protocol Buffers peer has no
// objects to change). Answers the ghost records the client read per second of flushing.
template <typename Change>
inline double ghostUpdatesPerSecond(NetConnection* server, NetConnection* client, double seconds,
                                    Change change) {
  const S32 before = gNetGhostUpdates;
  U32 tick = 1;
  double t = 0;
  do {
    change(tick);
    const double t0 = now();
    timedFlush(server, client);
    t += now() - t0;
    tick++;
  } while (t < seconds);
  return double(gNetGhostUpdates - before) / t;
}

}  // namespace benchGhost

#endif
