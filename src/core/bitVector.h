// BitVector: a bit array. Bit i is bit (i % 8) of byte i / 8. The storage (array new) holds
// ceil(bits / 8) bytes rounded up to a multiple of 4 and is reallocated only to grow; setSize
// keeps the new bit count either way. test, set and clear do no bounds check: callers stay below
// getSize().
#ifndef KALVO_CORE_BITVECTOR_H
#define KALVO_CORE_BITVECTOR_H

#include <string.h>

#include "platform/types.h"

class BitVector {
public:
  BitVector() = default;
  explicit BitVector(U32 bits) { setSize(bits); }
  ~BitVector() { delete[] mBits; }
  BitVector(const BitVector&) = delete;
  BitVector& operator=(const BitVector&) = delete;

  void setSize(U32 bits) {
    const U32 bytes = ((bits + 7) / 8 + 3) & ~3u;
    if (bytes > mByteSize) {
      delete[] mBits;
      mBits = new U8[bytes];
      mByteSize = bytes;
    }
    mSize = bits;
  }
  U32 getSize() const { return mSize; }
  U32 getByteSize() const { return mByteSize; }
  void clear() {
    if (mBits)
      memset(mBits, 0, mByteSize);
  }
  void set() {
    if (mBits)
      memset(mBits, 0xFF, mByteSize);
  }
  void set(U32 i) { mBits[i >> 3] |= U8(1u << (i & 7)); }
  void clear(U32 i) { mBits[i >> 3] &= U8(~(1u << (i & 7))); }
  bool test(U32 i) const { return (mBits[i >> 3] & (1u << (i & 7))) != 0; }
  // Frees the storage; size 0.
  void release() {
    delete[] mBits;
    mBits = nullptr;
    mByteSize = mSize = 0;
  }

private:
  U8* mBits = nullptr;
  U32 mByteSize = 0;
  U32 mSize = 0;
};

#endif
