// Reads a bit stream's bits as the format defines them, independently of BitStream: bit i of the
// stream is bit (i & 7) of byte i >> 3; an n-bit integer has its lowest bit first.
#ifndef KALVO_TESTS_GAME_BITREADER_H
#define KALVO_TESTS_GAME_BITREADER_H

#include <string.h>

#include "core/bitStream.h"
#include "platform/types.h"

struct BitReader {
  const U8* data;
  U32 pos = 0;
  U32 bit() {
    const U32 b = (data[pos >> 3] >> (pos & 7)) & 1u;
    pos++;
    return b;
  }
  void skip(U32 n) { pos += n; }
  // n <= 32.
  U32 bits(U32 n) {
    U32 v = 0;
    for (U32 i = 0; i < n; i++)
      v |= bit() << i;
    return v;
  }
  F32 f32() {
    const U32 v = bits(32);
    F32 f;
    memcpy(&f, &v, 4);
    return f;
  }
};

// The bits a class adds to its parent's in one packet: `parent` writes the parent's part alone
// into buf, then `whole` writes the whole packet over it (buf cleared before each). The reader
// stands where the parent's part ends; *end is the bit where the whole packet ends.
template <class Parent, class Whole>
BitReader readPastParent(U8* buf, U32 size, Parent&& parent, Whole&& whole, U32* end) {
  memset(buf, 0, size);
  BitStream base(buf, size);
  parent(&base);
  const U32 start = U32(base.getBitPosition());
  memset(buf, 0, size);
  BitStream out(buf, size);
  whole(&out);
  *end = U32(out.getBitPosition());
  BitReader r{buf};
  r.skip(start);
  return r;
}

// A datablock's packet past the part of its base class Base.
template <class Base, class Data>
BitReader readDataPastBase(Data* db, U8* buf, U32 size, U32* end) {
  return readPastParent(
      buf, size, [&](BitStream* s) { db->Base::packData(s); }, [&](BitStream* s) { db->packData(s); },
      end);
}

#endif
