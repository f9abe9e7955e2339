// Projectiles in flight over the demo ground and crates: the per-tick cost of processTick for
// all of them, on the server and on the client.
//
// 512 ballistic projectiles (never armed within the run, so they bounce) fly over the demo
// ground (40 x 40 at z = 0) among nine demo crates, 512 on the server side and 512 client
// copies; between ticks, outside the timing, one that left the ground is thrown again from a
// spot over it, so every timed tick moves them all. One ray each per tick. No peer: the
// projectile's tick is its own scheme.
//
// Prints `projectiles N=512: server <t> ms, client <t> ms per tick (limit 1 ms)`. Best of three
// runs. Exit status 1 when a projectile ends below the ground it flies over.
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "../benchClock.h"
#include "demoDiscBench.h"
#include "console/console.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "game/items/projectile.h"
#include "game/objects/tsStatic.h"
#include "math/mRandom.h"
#include "net/netStringTable.h"
#include "platform/platform.h"
#include "scene/sceneGraph.h"
#include "sdk/dvd/dvd.h"
#include "sdk/host/host.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"

namespace {

constexpr U32 kShots = 512;
constexpr U32 kWarmTicks = 50;
constexpr U32 kTimedTicks = 500;
constexpr double kLimitMs = 1.0;

// Client copies, as the network layer makes them.
class ClientShot : public Projectile {
public:
  ClientShot() { mNetworkFlags = GhostFlag; }
};
class ClientStatic : public TSStatic {
public:
  ClientStatic() { mNetworkFlags = GhostFlag; }
};

// A client copy of a scenery shape at (x, y, 0).
void addClientStatic(const char* shape, F32 x, F32 y) {
  ClientStatic* s = new ClientStatic;
  s->setDataField(StringTable->insert("shapeName"), nullptr, shape);
  MatrixF m(true);
  m.setPosition(Point3F(x, y, 0));
  s->setTransform(m);
  s->registerObject();
}

void throwShot(Projectile* p, MRandomLCG& rnd) {
  p->setInitialState(Point3F(rnd.randF(-16, 16), rnd.randF(-16, 16), rnd.randF(1, 6)),
                     Point3F(rnd.randF(-20, 20), rnd.randF(-20, 20), rnd.randF(-5, 15)));
}

struct Result {
  double serverMs;
  double clientMs;
  bool aboveGround;
};

Result run() {
  Sim::init();
  SceneGraph::createGraphs();
  addDemoArena("datablock ProjectileData(BenchShot) { isBallistic = true; armingDelay = 30000;"
               " lifetime = 30000; bounceElasticity = 0.8; };");
  // The client side's world: the same ground and crates as client copies.
  addClientStatic("world/ground.dts", 0, 0);
  for (S32 i = -1; i <= 1; i++)
    for (S32 j = -1; j <= 1; j++)
      addClientStatic("world/crate.dts", F32(i * 8), F32(j * 8));
  ProjectileData* data = nullptr;
  Sim::findObject("BenchShot", data);
  if (!data) {
    printf("the projectile datablock is missing\n");
    exit(1);
  }
  MRandomLCG rnd(1);
  std::vector<Projectile*> server, client;
  for (U32 i = 0; i < kShots; i++) {
    Projectile* s = new Projectile;
    s->setDataBlock(data);
    throwShot(s, rnd);
    s->registerObject();
    server.push_back(s);
    Projectile* c = new ClientShot;
    c->setDataBlock(data);
    throwShot(c, rnd);
    c->registerObject();
    client.push_back(c);
  }

  auto tickAll = [&](std::vector<Projectile*>& shots, bool timed, double* seconds) {
    for (Projectile* p : shots) {
      const Point3F pos = p->getCurrPosition();
      if (pos.x < -19 || pos.x > 19 || pos.y < -19 || pos.y > 19 || pos.z > 40)
        throwShot(p, rnd);
    }
    const double start = timed ? benchNow() : 0;
    for (Projectile* p : shots)
      p->processTick(nullptr);
    if (timed)
      *seconds += benchNow() - start;
  };
  double serverSec = 0, clientSec = 0;
  for (U32 t = 0; t < kWarmTicks; t++) {
    tickAll(server, false, &serverSec);
    tickAll(client, false, &clientSec);
  }
  for (U32 t = 0; t < kTimedTicks; t++) {
    tickAll(server, true, &serverSec);
    tickAll(client, true, &clientSec);
  }
  Result res;
  res.serverMs = serverSec * 1000.0 / kTimedTicks;
  res.clientMs = clientSec * 1000.0 / kTimedTicks;
  res.aboveGround = true;
  for (Projectile* p : server)
    res.aboveGround = res.aboveGround && p->getCurrPosition().z > -0.01f;
  for (Projectile* p : client)
    res.aboveGround = res.aboveGround && p->getCurrPosition().z > -0.01f;
  Sim::shutdown();
  SceneGraph::destroyGraphs();
  return res;
}

}  // namespace

int main(int, char** argv) {
  startDemoDiscBench(argv);

  const Result best = bestOfThreeRuns(run, [](const Result& a, const Result& b) {
    return a.serverMs + a.clientMs < b.serverMs + b.clientMs;
  });
  const bool over = best.serverMs > kLimitMs || best.clientMs > kLimitMs;
  printf("projectiles N=%u: server %.3f ms, client %.3f ms per tick (limit %.0f ms)%s\n", kShots,
         best.serverMs, best.clientMs, kLimitMs, over ? ": over the limit" : "");
  if (!best.aboveGround)
    printf("a projectile ended below the ground\n");
  return best.aboveGround ? 0 : 1;
}
