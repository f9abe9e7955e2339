// The mission objects' readers: the first byte picks one, the rest is its input. 0: a trigger
// ghost's update (the editor's), 1: a physical zone's, 2: the mission area's, each read by
// unpackUpdate into a fresh client copy from the input's bits (datablock "FuzzTriggerData" is id
// 3), the copy then added when the update was accepted; 3: the polyhedron text type, the input as
// text. Oracles: a refused update leaves the copy's volume empty; an accepted volume's edges name
// points and planes that exist and its three lists together hold no more than the input's bits
// can carry (nothing is allocated from a count the packet cannot back); the text written back is
// at most 1,023 characters and reads again.
#include <string.h>

#include <string>
#include <vector>

#include "core/bitStream.h"
#include "fuzzHarness.h"
#include "game/mission/missionArea.h"
#include "game/mission/physicalZone.h"
#include "game/mission/trigger.h"
#include "net/netConnection.h"
#include "scene/sceneGraph.h"

namespace {

struct FuzzTrigger : Trigger {
  FuzzTrigger() { mNetworkFlags = GhostFlag; }
};
struct FuzzZone : PhysicalZone {
  FuzzZone() { mNetworkFlags = GhostFlag; }
};
struct FuzzArea : MissionArea {
  FuzzArea() { mNetworkFlags = GhostFlag; }
};

void fail(const char* what) {
  fprintf(stderr, "fuzz: mission_volumes_ghost: %s\n", what);
  abort();
}

void checkVolume(const Polyhedron& poly, size_t inputBytes) {
  const U32 points = poly.pointList.size(), planes = poly.planeList.size();
  for (const Polyhedron::Edge& e : poly.edgeList)
    if (e.vertex[0] >= points || e.vertex[1] >= points || e.face[0] >= planes ||
        e.face[1] >= planes)
      fail("an edge names a point or plane that is not there");
  const U64 bits = U64(points) * 96 + U64(planes) * 128 + U64(poly.edgeList.size()) * 128;
  if (bits > U64(inputBytes) * 8)
    fail("a volume larger than the packet could carry");
}

// Reads the update into a fresh copy; true when the connection's error stayed empty.
template <class Ghost> bool readUpdate(Ghost* ghost, const uint8_t* data, size_t size) {
  std::vector<U8> bytes(data, data + size);
  bytes.resize(size + 1, 0);  // never empty; the stream's end stays at `size`
  BitStream in(bytes.data(), S32(size));
  NetConnection::setLastError("%s", "");
  ghost->unpackUpdate(nullptr, &in);
  return NetConnection::getLastError()[0] == 0;
}

template <class Ghost> void addAndDelete(Ghost* ghost, bool accepted) {
  if (accepted && ghost->registerObject())
    ghost->deleteObject();
  else
    delete ghost;
}

void polyhedronText(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Polyhedron poly;
  const bool read = MissionVolume::parse(text.c_str(), &poly);
  fuzz::verdict(read);
  if (!read) {
    if (!poly.pointList.empty())
      fail("a refused text changed the volume");
    return;
  }
  char out[MissionVolume::MaxTextLength + 1];
  MissionVolume::format(poly, out, sizeof(out));
  if (strlen(out) > MissionVolume::MaxTextLength)
    fail("a written text over 1023 characters");
  Polyhedron again;
  if (!MissionVolume::parse(out, &again))
    fail("the written text does not read again");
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
    polyhedronText(data, size);
    return 0;
  }
  Sim::init();
  SceneGraph::createGraphs();
  Con::evaluate("datablock TriggerData(FuzzTriggerData) { tickPeriodMS = 100; };", false, nullptr);
  if (kind == 0) {
    FuzzTrigger* ghost = new FuzzTrigger;
    const bool ok = readUpdate(ghost, data, size);
    fuzz::verdict(ok);
    if (ok)
      checkVolume(ghost->getTriggerPolyhedron(), size);
    else if (!ghost->getTriggerPolyhedron().pointList.empty() &&
             !dStrcmp(NetConnection::getLastError(), "Invalid packet (polyhedron)."))
      fail("a refused volume was kept");
    addAndDelete(ghost, ok && ghost->getDataBlock());
  } else if (kind == 1) {
    FuzzZone* ghost = new FuzzZone;
    const bool ok = readUpdate(ghost, data, size);
    fuzz::verdict(ok);
    if (ok)
      checkVolume(ghost->getPolyhedron(), size);
    else if (!ghost->getPolyhedron().pointList.empty())
      fail("a refused volume was kept");
    addAndDelete(ghost, ok);
  } else {
    FuzzArea* ghost = new FuzzArea;
    fuzz::verdict(readUpdate(ghost, data, size));
    addAndDelete(ghost, true);
  }
  NetConnection::setLastError("%s", "");
  SimDataBlock::deleteAll();
  Sim::shutdown();
  SceneGraph::destroyGraphs();
  return 0;
}
