// An interior instance's ghost update from the input's bits, read by unpackUpdate into a fresh
// client copy (first as it comes, then once more as a later update). Oracles: the scale it takes
// is finite and has no zero component whatever the input; an initial update the copy took packs
// and reads back to the same bits; and the point queries on the copy (no resource) answer without
// a fault.
#include <math.h>

#include <vector>

#include "core/bitStream.h"
#include "fuzzHarness.h"
#include "interior/interiorInstance.h"
#include "net/netConnection.h"

namespace {

class FuzzGhost : public InteriorInstance {
public:
  FuzzGhost() { mNetworkFlags |= GhostFlag; }
};

void fail(const char* what) {
  fprintf(stderr, "fuzz: interior_ghost: %s\n", what);
  abort();
}

void checkScale(const InteriorInstance& copy) {
  const Point3F s = copy.getScale();
  for (F32 v : {s.x, s.y, s.z})
    if (!isfinite(v) || v == 0.0f)
      fail("a zero or non-finite scale taken");
}

std::vector<U8> packInitial(InteriorInstance* copy) {
  std::vector<U8> out(4096, 0);
  BitStream packed(out.data(), S32(out.size()));
  copy->packUpdate(nullptr, InteriorInstance::InitMask, &packed);
  out.resize(size_t((packed.getBitPosition() + 7) >> 3));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  std::vector<U8> bytes(data, data + size);
  bytes.resize(size + 1, 0);  // never empty; the stream's end stays at `size`
  FuzzGhost copy;
  {
    BitStream in(bytes.data(), S32(size));
    copy.unpackUpdate(nullptr, &in);
  }
  checkScale(copy);
  const bool initial = size > 0 && (data[0] & 1) != 0;
  if (initial) {
    const std::vector<U8> first = packInitial(&copy);
    FuzzGhost again;
    BitStream in(const_cast<U8*>(first.data()), S32(first.size()));
    again.unpackUpdate(nullptr, &in);
    if (packInitial(&again) != first)
      fail("an initial update changed in a round trip");
  }
  {
    BitStream in(bytes.data(), S32(size));
    copy.unpackUpdate(nullptr, &in);
  }
  checkScale(copy);
  F32 scale = 0;
  copy.getPointInsideScale(Point3F(1, 2, 3), &scale);
  copy.getPointZone(Point3F(1, 2, 3));
  RayInfo info;
  copy.castRay(Point3F(0, 0, 1), Point3F(0, 0, -1), &info);
  NetConnection::setLastError("%s", "");
  return 0;
}
