// The process lists over N minimal game objects (N = 1,000, 4,000 and 10,000):
//   server: one 8 ms tick of every object (processTick without a move);
//   client: the same tick with the client's interpolation back to the last tick, the new
//           interpolation and the frame advance of every object;
//   order:  a rebuild of the order with every object in an after-chain of 8.
// Each figure is the best of five runs. Prints `process server N=<n>: <x> ns/object/tick`,
// `process client N=<n>: <x> ns/object/tick`, `process order N=<n>: <x> ns/object`, then
// `scaling N=10000/N=1000: <s>` of the server figure. Targets: server at most 30, client at most
// 60, order at most 100 at N = 10,000; scaling at most 1.5. No peer exists; the figures are the
// budget.
#include <stdio.h>

#include <algorithm>
#include <vector>

#include "../benchArenas.h"
#include "../benchClock.h"
#include "console/console.h"
#include "core/stringTable.h"
#include "game/gameBase.h"

// A GameBase that can be made a client copy; nothing else of its own.
class BenchGameObject : public GameBase {
  typedef GameBase Parent;

public:
  DECLARE_CONOBJECT(BenchGameObject);
  void makeClientObject() { mNetworkFlags = GhostFlag; }
};
IMPLEMENT_CONOBJECT(BenchGameObject);

namespace {

struct Figures {
  double server, client, order;
};

Figures run(U32 n) {
  std::vector<BenchGameObject*> server, client;
  for (U32 i = 0; i < n; i++) {
    server.push_back(new BenchGameObject);
    gServerProcessList.addObject(server.back());
  }
  for (U32 i = 0; i < n; i++) {
    BenchGameObject* c = new BenchGameObject;
    c->makeClientObject();
    client.push_back(c);
    gClientProcessList.addObject(c);
  }
  const U32 ticks = std::max<U32>(20, 2000000 / n);
  Figures best = {1e30, 1e30, 1e30};
  for (int r = 0; r < 5; r++) {
    double t0 = benchNow();
    for (U32 i = 0; i < ticks; i++)
      gServerProcessList.advanceServerTime(TickMs);
    best.server = std::min(best.server, (benchNow() - t0) * 1e9 / (double(n) * ticks));

    gClientProcessList.advanceClientTime(3);  // off the tick: every later call interpolates
    t0 = benchNow();
    for (U32 i = 0; i < ticks; i++)
      gClientProcessList.advanceClientTime(TickMs);
    best.client = std::min(best.client, (benchNow() - t0) * 1e9 / (double(n) * ticks));
  }

  // Chains of 8, each object after the one before it, listed last first so every rebuild has to
  // pull the chain forward: object 8k+7 comes first in the ring and ticks after 8k+6 ... 8k.
  gServerProcessList.orderList();
  for (BenchGameObject* o : server)
    o->plUnlink();
  for (U32 i = n; i-- > 0;)
    gServerProcessList.addObject(server[i]);
  for (U32 i = 0; i < n; i++)
    if (i % 8 != 0)
      server[i]->processAfter(server[i - 1]);
  const U32 orders = std::max<U32>(10, 500000 / n);
  for (int r = 0; r < 5; r++) {
    double total = 0;
    for (U32 i = 0; i < orders; i++) {
      // Back to the reversed ring between passes (not timed), so each pass moves every chain.
      for (BenchGameObject* o : server)
        o->plUnlink();
      for (U32 k = n; k-- > 0;)
        gServerProcessList.addObject(server[k]);
      gServerProcessList.markDirty();
      const double t0 = benchNow();
      gServerProcessList.orderList();
      total += benchNow() - t0;
    }
    best.order = std::min(best.order, total * 1e9 / (double(n) * orders));
  }
  // The last chain is taken first, so it leads the ring, in dependency order.
  if (gServerProcessList.first() != server[n - 8])
    fprintf(stderr, "order: the first chain does not start with its first object\n");

  for (BenchGameObject* o : server) {
    o->clearProcessAfter();
    delete o;
  }
  for (BenchGameObject* o : client)
    delete o;
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  (void)argc;
  benchRestartWithLargeArenas(argv);
  _StringTable::create();
  Con::init();
  printf("object size: %zu bytes\n", sizeof(BenchGameObject));
  double server1000 = 0, server10000 = 0;
  for (U32 n : {1000u, 4000u, 10000u}) {
    const Figures f = run(n);
    printf("process server N=%u: %.1f ns/object/tick\n", n, f.server);
    printf("process client N=%u: %.1f ns/object/tick\n", n, f.client);
    printf("process order N=%u: %.1f ns/object\n", n, f.order);
    if (n == 1000)
      server1000 = f.server;
    if (n == 10000)
      server10000 = f.server;
  }
  printf("scaling N=10000/N=1000: %.2f\n", server10000 / server1000);
  return 0;
}
