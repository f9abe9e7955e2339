// mixWord(x): a 64-bit word (an address, an id, an offset) mixed so that every input bit reaches
// both the high and the low bits of the result (xor-shift, odd multiply, xor-shift). Tables keyed
// by addresses need it: allocations sit at near-even strides, which a plain multiplicative hash
// maps to clustered slots. Values are the same on every host; nothing stores them.
#ifndef KALVO_CORE_MIXWORD_H
#define KALVO_CORE_MIXWORD_H

#include "platform/types.h"

inline U64 mixWord(U64 x) {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  return x;
}

#endif
