// Reads a bit stream's bits as the format defines them, independently of BitStream: bit i of the
// stream is bit (i & 7) of byte i >> 3; an n-bit integer has its lowest bit first.
#ifndef KALVO_TESTS_GAME_BITREADER_H
#define KALVO_TESTS_GAME_BITREADER_H

#include <string.h>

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

#endif
