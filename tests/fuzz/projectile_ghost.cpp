// The projectile's readers: the first byte picks one, the rest is its input. Even: a projectile
// ghost's update, read by unpackUpdate into a fresh client copy (datablock "FuzzShot", the
// second datablock made) through a receiving connection whose ghost table holds a plain network
// object at index 1 and a shape (a static shape) at index 2; the copy is then added, ticked and
// interpolated. Odd: the ProjectileData packet into a fresh datablock, packed and read again.
// Oracles: the source is null or the shape of index 2, never another index's object; the
// received ticks lie in [0, 4095]; the packet read back takes the same bits.
#include <string.h>

#include <vector>

#include "core/bitStream.h"
#include "fuzzHarness.h"
#include "ghostFuzz.h"
#include "game/items/projectile.h"
#include "game/objects/staticShape.h"
#include "net/netConnection.h"
#include "scene/sceneGraph.h"

namespace {

struct FuzzShot : Projectile {
  FuzzShot() { mNetworkFlags = GhostFlag; }
};

void fail(const char* what) {
  fprintf(stderr, "fuzz: projectile_ghost: %s\n", what);
  abort();
}

void datablockPacket(const uint8_t* data, size_t size) {
  std::vector<U8> bytes(data, data + size);
  bytes.resize(size + 1, 0);
  BitStream in(bytes.data(), S32(size));
  ProjectileData db;
  db.unpackData(&in);
  for (S32 ticks : {db.lifetime, db.armingDelay, db.fadeDelay})
    if (ticks < 0 || ticks > S32(ProjectileData::MaxTicks))
      fail("received ticks outside [0, 4095]");
  std::vector<U8> out(4096);
  BitStream packed(out.data(), S32(out.size()));
  db.packData(&packed);
  ProjectileData back;
  BitStream again(out.data(), S32(out.size()));
  back.unpackData(&again);
  if (again.getBitPosition() != packed.getBitPosition())
    fail("a packet read back took a different number of bits");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  if (size == 0)
    return 0;
  const U8 kind = data[0] % 2;
  ++data;
  --size;
  if (kind == 1) {
    datablockPacket(data, size);
    return 0;
  }
  Sim::init();
  SceneGraph::createGraphs();
  Con::evaluate("datablock GameBaseData(FuzzFirst) { category = \"\"; };"
                "datablock ProjectileData(FuzzShot) { isBallistic = true; };"
                "datablock StaticShapeData(FuzzShapeData) { category = \"\"; };",
                false, nullptr);
  ProjectileData* shotData = nullptr;
  Sim::findObject("FuzzShot", shotData);
  NetObject* plain = new NetObject;
  StaticShape* shape = new StaticShape;
  fuzz::GhostTableConnection* connection = new fuzz::GhostTableConnection(plain, shape);
  FuzzShot* ghost = new FuzzShot;
  ghost->setDataBlock(shotData);
  fuzz::readGhostUpdate(ghost, connection, data, size);
  fuzz::verdict(NetConnection::getLastError()[0] == 0);
  if (ghost->getSourceObject() && ghost->getSourceObject() != shape)
    fail("a source that is not the shape ghost");
  fuzz::runGhostAndDelete(ghost, true);
  delete connection;
  delete shape;
  delete plain;
  NetConnection::setLastError("%s", "");
  SimDataBlock::deleteAll();
  Sim::shutdown();
  SceneGraph::destroyGraphs();
  return 0;
}
