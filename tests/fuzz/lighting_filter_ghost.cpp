// The mission lighting filter's two readers from the input's bits: the datablock packet
// (qvMissionLightingFilterData::unpackData) and the ghost update
// (qvMissionLightingFilter::unpackUpdate) into a fresh client copy, each from the start of the
// input. Oracles: the packet's reader stops at the stream's end (no read beyond it, a reader that
// ran out of bits reports it, and 168 bits always read whole); every colour channel it reads
// lies in 0..1 (bytes / 255). The ghost update must end without a fault whatever it holds.
#include <math.h>
#include <string.h>

#include <vector>

#include "core/bitStream.h"
#include "fuzzHarness.h"
#include "lighting/missionLightingFilter.h"
#include "scene/sceneGraph.h"

namespace {

class FuzzGhost : public qvMissionLightingFilter {
public:
  FuzzGhost() { mNetworkFlags |= GhostFlag; }
};

void fail(const char* what) {
  fprintf(stderr, "fuzz: lighting_filter_ghost: %s\n", what);
  abort();
}

void checkColour(const ColorF& c, const char* what) {
  for (F32 v : {c.red, c.green, c.blue, c.alpha})
    if (!(v >= 0.0f && v <= 1.0f))
      fail(what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  Sim::init();
  SceneGraph::createGraphs();
  std::vector<U8> bytes(data, data + size);
  bytes.resize(size + 1, 0);  // never empty; the stream's end stays at `size`

  {
    qvMissionLightingFilterData block;
    BitStream in(bytes.data(), S32(size));
    block.unpackData(&in);
    checkColour(block.LightingFilter, "LightingFilter outside 0..1 after a read");
    checkColour(block.CinematicFilterReferenceColor,
                "CinematicFilterReferenceColor outside 0..1 after a read");
    if (size * 8 >= 168 && in.getError())
      fail("a packet of 168 bits or more failed to read");
  }
  {
    FuzzGhost* ghost = new FuzzGhost;
    BitStream in(bytes.data(), S32(size));
    ghost->unpackUpdate(nullptr, &in);
    delete ghost;
  }
  Sim::shutdown();
  SceneGraph::destroyGraphs();
  return 0;
}
