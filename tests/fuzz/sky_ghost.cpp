// The sky's and the sun's ghost updates from the input's bits: the first input byte picks the
// order (bit 0: the sun first), the rest is read by unpackUpdate into a fresh client copy of
// each, then once more into the same sky (a later update of a live ghost), followed by a storm
// fog step, a real fog step and the fog line's heights. Oracles: no more than three fog volumes
// are stored; the reader's position stays within one read of the packet's end (the sanitizers
// catch a read past the buffer itself); no crash.
#include <vector>

#include "core/bitStream.h"
#include "fuzzHarness.h"
#include "net/netConnection.h"
#include "scene/sceneGraph.h"
#include "terrain/sky.h"
#include "terrain/sun.h"

namespace {

void fail(const char* what) {
  fprintf(stderr, "fuzz: sky_ghost: %s\n", what);
  abort();
}

class GhostSky : public Sky {
public:
  GhostSky() { mNetworkFlags |= GhostFlag; }
};
class GhostSun : public Sun {
public:
  GhostSun() { mNetworkFlags |= GhostFlag; }
};

template <class T>
void unpack(T* object, const std::vector<U8>& bytes) {
  std::vector<U8> copy(bytes);
  BitStream in(copy.data(), S32(copy.size()));
  NetConnection::setLastError("%s", "");
  object->unpackUpdate(nullptr, &in);
  // One whole-value read (32 bits) may start before the end; none starts after it.
  if (in.getBitPosition() > S32(copy.size()) * 8 + 32 + 8 * BitStream::StringBufferSize)
    fail("read far past the packet");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  if (size == 0)
    return 0;
  const bool sunFirst = data[0] & 1;
  const std::vector<U8> bytes(data + 1, data + size);
  Sim::init();
  SceneGraph::createGraphs();
  GhostSun sun;
  if (sunFirst)
    unpack(&sun, bytes);
  {
    GhostSky sky;
    unpack(&sky, bytes);
    if (sky.getNumFogVolumes() > Sky::MaxFogVolumes)
      fail("more than three fog volumes stored");
    unpack(&sky, bytes);
    if (sky.getNumFogVolumes() > Sky::MaxFogVolumes)
      fail("more than three fog volumes stored after a second update");
    sky.updateFog();
    sky.updateRealFog();
    F32 heights[2], alphas[2];
    sky.calcPoints();
    sky.calcAlphas_Heights(1.0f, heights, alphas, 2.0f);
  }
  if (!sunFirst)
    unpack(&sun, bytes);
  NetConnection::setLastError("%s", "");
  Sim::shutdown();
  SceneGraph::destroyGraphs();
  return 0;
}
