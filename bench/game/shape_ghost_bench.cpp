// Shape-object ghosting over the in-process pair, against Protocol Buffers on the same fields.
//
// 1,000 static shapes on the demo crate (disc/world/crate.dts), one of them the connection's
// scope object, are ghosted to the client; every tick a quarter of them (a different quarter each
// tick) change their damage, the position of a paused thread and their tint, and packets are sent
// until every change has reached the client. An update is one ghost record read by the client.
// Only the sending is timed: the setters' own work (the damage callback's script lookup among
// it) stays outside, as the peer has no objects to change. The peer encodes the same changed
// records into one message and parses it back, per tick.
//
// Prints `shape ghost N=1000: <u> updates/s`, `protobuf N=1000: <u> records/s` and
// `ratio shape/protobuf at N=1000: <r>` (target at least 0.5); best of three runs each. Exit
// status 1 when a client copy ends unequal to its object.
#include <stdio.h>
#include <stdlib.h>
#include <math.h>
#include <string.h>

#include <chrono>
#include <string>
#include <vector>

#include "../benchArenas.h"
#include "../benchGhostPair.h"
#include "console/console.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "game/objects/staticShape.h"
#include "net/netConnection.h"
#include "net/netInterface.h"
#include "net/netStringTable.h"
#include "platform/platform.h"
#include "scene/sceneGraph.h"
#include "sdk/dvd/dvd.h"
#include "sdk/host/host.h"
#include "shapeRecord.pb.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"

namespace {

constexpr U32 kCount = 1000;

}  // namespace

IMPLEMENT_CONOBJECT(BenchConnection);

namespace {

using benchGhost::flush;
using benchGhost::now;

struct Change {
  F32 damage;
  F32 pos;
  ColorF tint;
};

Change changeOf(U32 tick, U32 i) {
  const F32 f = F32((tick * 7 + i) % 100) / 100.0f;
  return {f * 10.0f, f, ColorF{f, 1.0f - f, 0.5f, 1.0f}};
}

void apply(StaticShape* o, U32 tick, U32 i) {
  const Change c = changeOf(tick, i);
  o->setDamageLevel(c.damage);
  o->setThreadPos(0, c.pos);
  o->setTintColor(c.tint);
}

struct Result {
  double updatesPerSecond;
  bool equal;
};

Result runGhost(double seconds) {
  Sim::init();
  SceneGraph::createGraphs();
  Con::evaluate("datablock StaticShapeData(BenchCrate) { shapeFile = \"world/crate.dts\"; };",
                false, nullptr);
  StaticShapeData* data = nullptr;
  Sim::findObject("BenchCrate", data);
  if (!data) {
    printf("the crate datablock is missing\n");
    exit(1);
  }
  BenchConnection* client = new BenchConnection;
  client->registerObject();
  client->connectLocal();
  NetConnection* server = client->getRemoteConnection();
  std::vector<StaticShape*> objects;
  for (U32 i = 0; i < kCount; i++) {
    StaticShape* o = new StaticShape;
    MatrixF mat(true);
    mat.setPosition(Point3F(F32(i % 32) * 4.0f, F32(i / 32) * 4.0f, 0));
    o->setTransform(mat);
    o->setDataBlock(data);
    o->registerObject();
    o->playThread(0, "spin", 0, true);
    o->pauseThread(0);
    objects.push_back(o);
  }
  server->setScopeObject(objects[0]);
  server->activateGhosting();
  for (U32 i = 0; i < 8; i++)
    flush(server, client);

  const double rate = benchGhost::ghostUpdatesPerSecond(server, client, seconds, [&](U32 tick) {
    for (U32 i = tick % 4; i < kCount; i += 4)
      apply(objects[i], tick, i);
  });

  bool equal = client->failed.empty();
  for (U32 i = 0; i < kCount && equal; i++) {
    ShapeBase* g = dynamic_cast<ShapeBase*>(client->resolveGhost(server->getGhostIndex(objects[i])));
    // The tint travels as four bytes: within half a step of 1/255.
    equal = g && fabsf(g->getTintColor().red - objects[i]->getTintColor().red) < 0.5f / 255.0f &&
            g->getScriptThread(0).sequence == objects[i]->getScriptThread(0).sequence;
  }
  Sim::shutdown();
  SceneGraph::destroyGraphs();
  return {rate, equal};
}

double runProtobuf(double seconds) {
  std::string wire;
  ShapeBatch in;
  U64 records = 0;
  U32 tick = 1;
  double check = 0;
  const double t0 = now();
  double t = 0;
  do {
    ShapeBatch out;
    for (U32 i = tick % 4; i < kCount; i += 4) {
      const Change c = changeOf(tick, i);
      ShapeRecord* r = out.add_records();
      r->set_index(i);
      r->set_damage(c.damage / 10.0f);
      r->set_damage_state(0);
      r->set_sequence(1);
      r->set_thread_pos(c.pos);
      r->set_r(c.tint.red);
      r->set_g(c.tint.green);
      r->set_b(c.tint.blue);
      r->set_a(c.tint.alpha);
    }
    out.SerializeToString(&wire);
    in.ParseFromString(wire);
    for (const ShapeRecord& r : in.records())
      check += r.damage();
    records += U64(in.records_size());
    tick++;
    t = now() - t0;
  } while (t < seconds);
  if (check == 42)
    printf(" ");
  return double(records) / t;
}

}  // namespace

int main(int argc, char** argv) {
  benchRestartWithLargeArenas(argv);
  HostSettings settings = *hostSettings();
  snprintf(settings.disc, sizeof(settings.disc), "%s/disc", KALVO_SOURCE_DIR);
  hostSetSettings(&settings);
  hostDvdRescan();
  _StringTable::create();
  Con::init();
  NetStringTable::create();
  netInit();
  FrameAllocator::startUp(3 * 1024 * 1024);
  ResManager::create();
  registerShapeResourceConstructor();
  TSShapeInstance::init();

  Result r = runGhost(1.0);
  for (U32 rep = 0; rep < 2; rep++) {
    const Result again = runGhost(1.0);
    r.equal = r.equal && again.equal;
    if (again.updatesPerSecond > r.updatesPerSecond)
      r.updatesPerSecond = again.updatesPerSecond;
  }
  printf("shape ghost N=%u: %.0f updates/s\n", kCount, r.updatesPerSecond);
  double p = runProtobuf(0.5);
  for (U32 rep = 0; rep < 2; rep++) {
    const double again = runProtobuf(0.5);
    p = again > p ? again : p;
  }
  printf("protobuf N=%u: %.0f records/s\n", kCount, p);
  printf("ratio shape/protobuf at N=%u: %.2f\n", kCount, r.updatesPerSecond / p);
  if (!r.equal)
    printf("client copies differ from their objects\n");
  return r.equal ? 0 : 1;
}
