// Ghosting throughput over the in-process pair, against Protocol Buffers on the same records.
//
// N objects (64, 256, 1024, 4000), each with a position, a rotation quaternion, two integers and
// a short text (an 8-bit length and raw bytes, as the peer carries it; the engine's coded string
// form costs about a quarter more), are all changed every tick; a tick then sends packets until every change has
// reached the client: the scoping pass (a scope object that puts every object in scope), the
// priorities and their sort, packing into the bit stream, reading on the client and the
// acknowledgements coming back. An update is one ghost record read by the client.
// The peer encodes the same N records into one message and parses it back, per tick.
//
// Each figure is the best of three runs. Prints `ghost N=<n>: <u> updates/s` per N, `protobuf N=<n>: <u> records/s`, then
// `ratio ghost/protobuf at N=1024: <r>` (target at least 0.5) and
// `scaling ns/update N=4000/N=64: <s>` (target at most 2.0). Exit status 1 when a ghost ends
// unequal to its object.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>
#include <vector>

#include "../benchArenas.h"
#include "../benchGhostPair.h"
#include "console/console.h"
#include "core/stringTable.h"
#include "ghostRecord.pb.h"
#include "net/netConnection.h"
#include "net/netInterface.h"
#include "net/netObject.h"
#include "net/netStringTable.h"
#include "platform/platform.h"

namespace {

using benchGhost::flush;
using benchGhost::now;

}  // namespace

class BenchObject : public NetObject {
  typedef NetObject Parent;

public:
  enum { PositionBit = 1, RotationBit = 2, NumberBit = 4, TextBit = 8 };
  BenchObject() { mNetworkFlags |= GhostableFlag; }
  DECLARE_CONOBJECT(BenchObject);

  U32 packUpdate(NetConnection*, U32 mask, BitStream* s) override {
    if (s->writeFlag(mask & PositionBit))
      mathWrite(*s, pos);
    if (s->writeFlag(mask & RotationBit))
      for (F32 q : rot)
        s->writeSignedFloat(q, 16);
    if (s->writeFlag(mask & NumberBit)) {
      s->write(a);
      s->write(b);
    }
    if (s->writeFlag(mask & TextBit)) {
      const U32 len = U32(strlen(text));
      s->writeInt(S32(len), 8);  // below TextSize
      s->writeBits(S32(len * 8), text);
    }
    return 0;
  }
  void unpackUpdate(NetConnection*, BitStream* s) override {
    if (s->readFlag())
      mathRead(*s, &pos);
    if (s->readFlag())
      for (F32& q : rot)
        q = s->readSignedFloat(16);
    if (s->readFlag()) {
      s->read(&a);
      s->read(&b);
    }
    if (s->readFlag()) {
      U32 len = U32(s->readInt(8));
      len = len < TextSize ? len : TextSize - 1;
      s->readBits(S32(len * 8), text);
      text[len] = 0;
    }
  }

  Point3F pos = Point3F(0, 0, 0);
  F32 rot[4] = {0, 0, 0, 1};
  S32 a = 0, b = 0;
  enum { TextSize = 32 };
  char text[TextSize] = "";  // a short text: at most 31 characters
};

// Puts every bench object in scope, as a camera that sees them all.
class BenchScope : public NetObject {
  typedef NetObject Parent;

public:
  DECLARE_CONOBJECT(BenchScope);
  void onCameraScopeQuery(NetConnection* conn, CameraScopeQuery*) override {
    for (BenchObject* o : *objects)
      conn->objectInScope(o);
  }
  std::vector<BenchObject*>* objects = nullptr;
};

IMPLEMENT_CONOBJECT(BenchConnection);
IMPLEMENT_CO_NETOBJECT_V1(BenchObject);
IMPLEMENT_CONOBJECT(BenchScope);

namespace {

void change(BenchObject* o, U32 tick, U32 i) {
  const F32 t = F32(tick) * 0.01f + F32(i);
  o->pos.set(t, t * 0.5f, -t);
  const F32 c = F32(((tick + i) % 100)) / 200.0f;
  o->rot[0] = c;
  o->rot[1] = -c;
  o->rot[2] = 0.5f;
  o->rot[3] = 0.7f;
  o->a = S32(tick * 7 + i);
  o->b = -S32(i);
  snprintf(o->text, sizeof(o->text), "obj%u t%u", i, tick % 1000);
  o->setMaskBits(BenchObject::PositionBit | BenchObject::RotationBit | BenchObject::NumberBit |
                 BenchObject::TextBit);
}

struct Result {
  double updatesPerSecond;
  bool equal;
};

Result runGhost(U32 n, double seconds) {
  Sim::init();
  BenchConnection* client = new BenchConnection;
  client->registerObject();
  client->connectLocal();
  NetConnection* server = client->getRemoteConnection();
  std::vector<BenchObject*> objects;
  for (U32 i = 0; i < n; i++) {
    BenchObject* o = new BenchObject;
    o->registerObject();
    objects.push_back(o);
  }
  BenchScope* scope = new BenchScope;
  scope->objects = &objects;
  scope->registerObject();
  server->setScopeObject(scope);
  server->activateGhosting();
  for (U32 i = 0; i < 4; i++)
    flush(server, client);
  for (U32 i = 0; i < n; i++)
    change(objects[i], 0, i);
  flush(server, client);

  const double rate = benchGhost::ghostUpdatesPerSecond(server, client, seconds, [&](U32 tick) {
    for (U32 i = 0; i < n; i++)
      change(objects[i], tick, i);
  });

  bool equal = client->failed.empty();
  for (U32 i = 0; i < n && equal; i++) {
    BenchObject* g = dynamic_cast<BenchObject*>(client->resolveGhost(server->getGhostIndex(objects[i])));
    equal = g && g->a == objects[i]->a && g->b == objects[i]->b && g->pos == objects[i]->pos &&
            strcmp(g->text, objects[i]->text) == 0;
  }
  Sim::shutdown();
  return {rate, equal};
}

double runProtobuf(U32 n, double seconds) {
  std::vector<BenchObject*> objects;
  for (U32 i = 0; i < n; i++)
    objects.push_back(new BenchObject);
  std::string wire;
  GhostBatch in;
  U64 records = 0;
  U32 tick = 1;
  const double t0 = now();
  double t = 0;
  S64 check = 0;
  do {
    GhostBatch out;
    for (U32 i = 0; i < n; i++) {
      BenchObject* o = objects[i];
      change(o, tick, i);
      GhostRecord* r = out.add_records();
      r->set_index(i);
      r->set_px(o->pos.x);
      r->set_py(o->pos.y);
      r->set_pz(o->pos.z);
      r->set_qx(o->rot[0]);
      r->set_qy(o->rot[1]);
      r->set_qz(o->rot[2]);
      r->set_qw(o->rot[3]);
      r->set_a(o->a);
      r->set_b(o->b);
      r->set_text(o->text);
    }
    out.SerializeToString(&wire);
    in.ParseFromString(wire);
    for (const GhostRecord& r : in.records())
      check += r.a();
    records += U64(in.records_size());
    tick++;
    t = now() - t0;
  } while (t < seconds);
  NetObject::collapseDirtyList();  // the changes were only for the records
  for (BenchObject* o : objects)
    delete o;
  if (check == 42)
    printf(" ");
  return double(records) / t;
}

}  // namespace

int main(int argc, char** argv) {
  // `bench_ghost N` runs that size alone (profiling).
  const U32 only = argc > 1 ? U32(atoi(argv[1])) : 0;
  benchRestartWithLargeArenas(argv);
  _StringTable::create();
  Con::init();
  NetStringTable::create();
  netInit();
  const U32 sizes[] = {64, 256, 1024, 4000};
  double perUpdate[4] = {};
  double ghost1024 = 0, proto1024 = 0;
  bool ok = true;
  for (U32 k = 0; k < 4; k++) {
    if (only && sizes[k] != only)
      continue;
    // Best of three runs: the machine is shared, and the fastest run is the least disturbed.
    Result r = runGhost(sizes[k], 1.0);
    for (U32 rep = 0; rep < 2; rep++) {
      const Result again = runGhost(sizes[k], 1.0);
      r.equal = r.equal && again.equal;
      if (again.updatesPerSecond > r.updatesPerSecond)
        r.updatesPerSecond = again.updatesPerSecond;
    }
    printf("ghost N=%u: %.0f updates/s\n", sizes[k], r.updatesPerSecond);
    fflush(stdout);
    if (!r.equal) {
      printf("  ghosts differ from their objects at N=%u\n", sizes[k]);
      ok = false;
    }
    perUpdate[k] = 1e9 / r.updatesPerSecond;
    double p = runProtobuf(sizes[k], 0.5);
    for (U32 rep = 0; rep < 2; rep++) {
      const double again = runProtobuf(sizes[k], 0.5);
      p = again > p ? again : p;
    }
    printf("protobuf N=%u: %.0f records/s\n", sizes[k], p);
    fflush(stdout);
    if (sizes[k] == 1024) {
      ghost1024 = r.updatesPerSecond;
      proto1024 = p;
    }
  }
  printf("ratio ghost/protobuf at N=1024: %.2f\n", ghost1024 / proto1024);
  printf("scaling ns/update N=4000/N=64: %.2f\n", perUpdate[3] / perUpdate[0]);
  return ok ? 0 : 1;
}
