// Test support: a datablock's packet through the wire and back, for the effect datablock tests.
#ifndef TESTS_SRC_FX_PACKETROUNDTRIP_H
#define TESTS_SRC_FX_PACKETROUNDTRIP_H

#include <string.h>

#include "core/bitStream.h"

namespace fxtest {

// One packet of `block`, read into `copy`; true when the reader consumed exactly the packet and
// the copy's packet reads back (into a third block) into the very same packet: received values
// are fixed points of the wire, while a value the reader snaps (a tiny gravity to 0) may change
// the first packet. `bits` (when given) takes the first packet's length in bits.
template <class T> bool roundTrip(T* block, T* copy, S32* bits = nullptr) {
  U8 a[2048] = {}, b[2048] = {}, c[2048] = {};
  BitStream out(a, sizeof(a));
  block->packData(&out);
  BitStream in(a, sizeof(a));
  copy->unpackData(&in);
  BitStream again(b, sizeof(b));
  copy->packData(&again);
  T second;
  BitStream in2(b, sizeof(b));
  second.unpackData(&in2);
  BitStream third(c, sizeof(c));
  second.packData(&third);
  if (bits)
    *bits = out.getBitPosition();
  return in.getBitPosition() == out.getBitPosition() &&
         again.getBitPosition() == third.getBitPosition() && memcmp(b, c, sizeof(b)) == 0;
}

}  // namespace fxtest

#endif  // TESTS_SRC_FX_PACKETROUNDTRIP_H
