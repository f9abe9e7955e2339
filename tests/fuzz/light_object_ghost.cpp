// The light objects' network forms from the input's bits: the first byte picks the reader (its
// value modulo 3: a qvLightObjectData packet, a qvLightObject update, a volumeLight update), the
// rest is the packet, read into a fresh client copy. Oracles: every name is at most 255
// characters; a datablock's SpotAngle ends inside (0, 180] and the packet of what arrived reads
// back to the same bits (but for the mount rotation's float rounding); a light object's update leaves its ghost indexes -1 or within
// 12 bits, and its registration (on the update's own datablock) ends; a volume light's
// subdivision counts end at most 256, whatever the packet claims.
#include <string.h>

#include <vector>

#include "core/bitStream.h"
#include "fuzzHarness.h"
#include "lighting/objects/lightObject.h"
#include "lighting/objects/volumeLight.h"
#include "scene/sceneGraph.h"

namespace {

void fail(const char* what) {
  fprintf(stderr, "fuzz: light_object_ghost: %s\n", what);
  abort();
}

class FuzzLight : public qvLightObject {
public:
  explicit FuzzLight(qvLightObjectData* data) {
    mNetworkFlags |= GhostFlag;
    mDataBlock = data;
    mLightData = data;
  }
};

class FuzzVolume : public volumeLight {
public:
  explicit FuzzVolume(qvLightObjectData* data) {
    mNetworkFlags |= GhostFlag;
    mDataBlock = data;
    mLightData = data;
  }
};

bool nameOk(const char* s) { return s && strlen(s) <= 255; }

void datablock(BitStream& in) {
  qvLightObjectData block;
  block.unpackData(&in);
  if (!nameOk(block.mLightingModelName))
    fail("a lighting model name longer than 255 characters");
  if (!(block.mSpotAngle > 0.0f && block.mSpotAngle <= 180.0f))
    fail("a SpotAngle outside (0, 180]");
  // What arrived may be in no canonical form (a byte of 2, an unnormalised rotation): the packet
  // of what was read is the canonical one, and reading and packing it again must give it back.
  std::vector<U8> a(8192), b(8192);
  BitStream first(a.data(), S32(a.size()));
  block.packData(&first);
  qvLightObjectData copy;
  BitStream read(a.data(), S32(a.size()));
  copy.unpackData(&read);
  BitStream second(b.data(), S32(b.size()));
  copy.packData(&second);
  std::vector<U8> c(8192);
  qvLightObjectData again;
  BitStream reread(b.data(), S32(b.size()));
  again.unpackData(&reread);
  BitStream third(c.data(), S32(c.size()));
  again.packData(&third);
  // The mount transform comes last, as a position and a rotation's normalised x, y, z (six raw
  // floats and a flag): rebuilding a rotation from them moves its last bits, so the rotation is
  // left out of the comparison; everything before it, and the position, compare bit for bit.
  const S32 rotationBits = 3 * 32 + 1;
  if (second.getBitPosition() != third.getBitPosition())
    fail("a qvLightObjectData packet read back has another length");
  const S32 exactBits = second.getBitPosition() - rotationBits;
  for (S32 i = 0; i < exactBits; i++)
    if (((b[size_t(i >> 3)] >> (i & 7)) & 1) != ((c[size_t(i >> 3)] >> (i & 7)) & 1))
      fail("a qvLightObjectData packet read back packs differently");
}

void lightUpdate(BitStream& in) {
  qvLightObjectData block;
  FuzzLight light(&block);
  light.unpackUpdate(nullptr, &in);
  for (S32 index : {light.getEmitterIndex(), light.getAttachedIndex()})
    if (index < -1 || index >= (1 << 12))
      fail("a ghost index outside 12 bits");
  light.registerLights(nullptr, false);
  light.registerLights(nullptr, true);
}

void volumeUpdate(BitStream& in) {
  qvLightObjectData block;
  FuzzVolume light(&block);
  light.unpackUpdate(nullptr, &in);
  if (light.mSubdivideU > volumeLight::kMaxSubdivisions ||
      light.mSubdivideV > volumeLight::kMaxSubdivisions)
    fail("a subdivision count above 256");
  if (!nameOk(light.mTexture))
    fail("a texture name longer than 255 characters");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  if (size < 1)
    return 0;
  Sim::init();
  SceneGraph::createGraphs();
  {
    // The packet in its own block, so a read outside it is seen by the address sanitizer.
    std::vector<U8> packet(data + 1, data + size);
    packet.push_back(0);  // never empty; the stream's end stays at the input's
    BitStream stream(packet.data(), S32(size - 1));
    switch (data[0] % 3) {
      case 0: datablock(stream); break;
      case 1: lightUpdate(stream); break;
      default: volumeUpdate(stream); break;
    }
  }
  SceneGraph::destroyGraphs();
  Sim::shutdown();
  return 0;
}
