// The decal projector's ghost update (qvDecalProjector::unpackUpdate) from the input's bits into
// a fresh client copy. Oracle: whatever the bits hold, the update ends without a fault, and a
// projection it keeps has a finite point and normal (nothing else may reach the decal manager).
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "core/bitStream.h"
#include "fuzzHarness.h"
#include "lighting/decalProjector.h"
#include "scene/sceneGraph.h"

namespace {

class FuzzGhost : public qvDecalProjector {
public:
  FuzzGhost() { mNetworkFlags |= GhostFlag; }
};

bool finite3(const Point3F& p) { return isfinite(p.x) && isfinite(p.y) && isfinite(p.z); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  Sim::init();
  SceneGraph::createGraphs();
  std::vector<U8> bytes(data, data + size);
  bytes.resize(size + 1, 0);  // never empty; the stream's end stays at `size`
  {
    FuzzGhost* ghost = new FuzzGhost;
    BitStream in(bytes.data(), S32(size));
    ghost->unpackUpdate(nullptr, &in);
    if (ghost->isProjected() &&
        (!finite3(ghost->getProjectionPoint()) || !finite3(ghost->getProjectionNormal()))) {
      fprintf(stderr, "fuzz: decal_projector_ghost: a kept projection is not finite\n");
      abort();
    }
    delete ghost;
  }
  Sim::shutdown();
  SceneGraph::destroyGraphs();
  return 0;
}
