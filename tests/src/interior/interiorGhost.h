// Test support: the client copy of an interior instance, made as the network layer makes it.
#ifndef KALVO_TESTS_INTERIOR_INTERIORGHOST_H
#define KALVO_TESTS_INTERIOR_INTERIORGHOST_H

#include <vector>

#include "core/bitStream.h"
#include "interior/interiorInstance.h"

namespace itest {

// A client copy: the ghost flag as the network layer sets it.
class GhostInstance : public InteriorInstance {
public:
  GhostInstance() { mNetworkFlags |= GhostFlag; }
};

// The server instance's initial update unpacked into a new client copy, then added; null (the
// copy deleted) when it does not register.
inline GhostInstance* ghostOf(InteriorInstance* source) {
  std::vector<U8> buffer(4096);
  BitStream out(buffer.data(), S32(buffer.size()));
  source->packUpdate(nullptr, InteriorInstance::InitMask, &out);
  BitStream in(buffer.data(), S32(buffer.size()));
  GhostInstance* ghost = new GhostInstance;
  ghost->unpackUpdate(nullptr, &in);
  if (!ghost->registerObject()) {
    delete ghost;
    return nullptr;
  }
  return ghost;
}

}  // namespace itest

#endif  // KALVO_TESTS_INTERIOR_INTERIORGHOST_H
