// Shared oracle of the datablock-packet fuzz targets: a block read from the input and preloaded
// as a client, then sent on twice more, must read its own packet back in the same bits and reach
// a fixed point after one transmission.
#ifndef KALVO_TESTS_FUZZ_DATABLOCKFUZZ_H
#define KALVO_TESTS_FUZZ_DATABLOCKFUZZ_H

#include <stddef.h>
#include <string.h>

#include <vector>

#include "core/bitStream.h"
#include "net/netConnection.h"

namespace fuzz {

// Unpacks `in` into a fresh T and preloads it as a client; `check` judges it and the copy read
// from its packet, `same` (when given) that the copy kept its values; the copy's packet, read
// into a third block and packed again, must come out byte for byte the same. Packets are built
// in buffers of `bufferBytes`. `fail` reports a broken oracle and does not return.
template <class T>
void datablockRoundTrip(BitStream& in, size_t bufferBytes, void (*fail)(const char*),
                        void (*check)(const T&), bool (*same)(const T&, const T&) = nullptr) {
  T* block = new T;
  NetConnection::setLastError("%s", "");
  block->unpackData(&in);
  char error[256] = "";
  block->preload(false, error, sizeof(error));
  if (strlen(error) > 255)
    fail("an error text over 255 characters");
  check(*block);
  std::vector<U8> first(bufferBytes), second(bufferBytes), last(bufferBytes);
  BitStream out(first.data(), S32(first.size()));
  block->packData(&out);
  T* copy = new T;
  BitStream back(first.data(), S32(first.size()));
  copy->unpackData(&back);
  if (back.getBitPosition() != out.getBitPosition())
    fail("a packet read back took a different number of bits");
  check(*copy);
  if (same && !same(*block, *copy))
    fail("a second packet changed the values");
  BitStream again(second.data(), S32(second.size()));
  copy->packData(&again);
  T* third = new T;
  BitStream back2(second.data(), S32(second.size()));
  third->unpackData(&back2);
  BitStream final(last.data(), S32(last.size()));
  third->packData(&final);
  if (again.getBitPosition() != final.getBitPosition() || second != last)
    fail("the packet is no fixed point after one transmission");
  delete third;
  delete copy;
  delete block;
  NetConnection::setLastError("%s", "");
}

}  // namespace fuzz

#endif  // KALVO_TESTS_FUZZ_DATABLOCKFUZZ_H
