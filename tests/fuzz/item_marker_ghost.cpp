// The items' and mission markers' readers: the first byte picks one, the rest is its input. 0: an
// item ghost's update, 1: a way point's, 2: a spawn sphere's, each read by unpackUpdate into a
// fresh client copy through a receiving connection whose ghost table holds a plain network
// object at index 1 and a shape (an item) at index 2; the copy is then added, ticked and
// interpolated when it has a datablock (the datablocks are made in the order of the test that
// wrote the seeds, tests/src/game/items: "FuzzItemData" is the second, "FuzzMarkerData" the
// fourth). 3: the item datablock's packet into a fresh ItemData. Oracles: an item's timeout object is null or the
// shape of index 2, never another index's object; the datablock's friction and elasticity are
// in [0, 1] and its gravityMod in [-1, 1].
#include <string.h>

#include <vector>

#include "core/bitStream.h"
#include "fuzzHarness.h"
#include "ghostFuzz.h"
#include "game/items/item.h"
#include "game/mission/missionMarker.h"
#include "net/netConnection.h"
#include "scene/sceneGraph.h"

namespace {

struct FuzzItem : Item {
  FuzzItem() { mNetworkFlags = GhostFlag; }
};
struct FuzzWayPoint : WayPoint {
  FuzzWayPoint() { mNetworkFlags = GhostFlag; }
};
struct FuzzSpawnSphere : SpawnSphere {
  FuzzSpawnSphere() { mNetworkFlags = GhostFlag; }
};

void fail(const char* what) {
  fprintf(stderr, "fuzz: item_marker_ghost: %s\n", what);
  abort();
}

void datablockPacket(const uint8_t* data, size_t size) {
  std::vector<U8> bytes(data, data + size);
  bytes.resize(size + 1, 0);
  BitStream in(bytes.data(), S32(size));
  ItemData db;
  db.unpackData(&in);
  if (!(db.friction >= 0 && db.friction <= 1) || !(db.elasticity >= 0 && db.elasticity <= 1))
    fail("a received unit outside [0, 1]");
  if (!(db.gravityMod >= -1 && db.gravityMod <= 1))
    fail("a received gravityMod outside [-1, 1]");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  if (size == 0)
    return 0;
  const U8 kind = data[0] % 4;
  ++data;
  --size;
  if (kind == 3) {
    datablockPacket(data, size);
    return 0;
  }
  Sim::init();
  SceneGraph::createGraphs();
  Con::evaluate("datablock GameBaseData(FuzzFirst) {};"
                "datablock ItemData(FuzzItemData) {};"
                "datablock ItemData(FuzzThird) {};"
                "datablock MissionMarkerData(FuzzMarkerData) {};", false, nullptr);
  ItemData* itemData = nullptr;
  Sim::findObject("FuzzItemData", itemData);
  NetObject* plain = new NetObject;
  FuzzItem* shape = new FuzzItem;
  shape->setDataBlock(itemData);
  shape->registerObject();
  fuzz::GhostTableConnection* connection = new fuzz::GhostTableConnection(plain, shape);
  if (kind == 0) {
    FuzzItem* ghost = new FuzzItem;
    fuzz::readGhostUpdate(ghost, connection, data, size);
    fuzz::verdict(NetConnection::getLastError()[0] == 0);
    if (ghost->getCollisionObject() && ghost->getCollisionObject() != shape)
      fail("a timeout object that is not the shape ghost");
    fuzz::runGhostAndDelete(ghost, false);
  } else if (kind == 1) {
    FuzzWayPoint* ghost = new FuzzWayPoint;
    fuzz::readGhostUpdate(ghost, connection, data, size);
    fuzz::verdict(NetConnection::getLastError()[0] == 0);
    fuzz::runGhostAndDelete(ghost, false);
  } else {
    FuzzSpawnSphere* ghost = new FuzzSpawnSphere;
    fuzz::readGhostUpdate(ghost, connection, data, size);
    fuzz::verdict(NetConnection::getLastError()[0] == 0);
    fuzz::runGhostAndDelete(ghost, false);
  }
  delete connection;
  shape->deleteObject();
  delete plain;
  NetConnection::setLastError("%s", "");
  SimDataBlock::deleteAll();
  Sim::shutdown();
  SceneGraph::destroyGraphs();
  return 0;
}
