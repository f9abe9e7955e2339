// The free-list allocator of the small records that packets keep (event notes, ghost update
// notes), one per record type, shared by all connections: 16,376-byte blocks from the engine
// heap, freed records reused (through their own link field `Link`), every block released once no
// record is in use. Main thread only.
#ifndef KALVO_NET_NOTEPOOL_LOCAL_H
#define KALVO_NET_NOTEPOOL_LOCAL_H

#include "platform/memory.h"
#include "platform/types.h"

template <class T, T* T::*Link> class NotePool {
public:
  T* alloc() {
    mInUse++;
    if (mFree) {
      T* n = mFree;
      mFree = n->*Link;
      return n;
    }
    if (!mBlock || mBlockUsed == kPerBlock) {
      Block* b = static_cast<Block*>(dMalloc(sizeof(Block)));
      b->next = mBlock;
      mBlock = b;
      mBlockUsed = 0;
    }
    return &mBlock->notes[mBlockUsed++];
  }
  void free(T* n) {
    n->*Link = mFree;
    mFree = n;
    if (--mInUse == 0) {
      while (mBlock) {
        Block* next = mBlock->next;
        dFree(mBlock);
        mBlock = next;
      }
      mFree = nullptr;
      mBlockUsed = 0;
    }
  }
  U32 inUse() const { return mInUse; }

private:
  static constexpr U32 kBlockBytes = 16376;
  static constexpr U32 kPerBlock = (kBlockBytes - sizeof(void*)) / sizeof(T);
  struct Block {
    Block* next;
    T notes[kPerBlock];
  };
  Block* mBlock = nullptr;
  U32 mBlockUsed = 0;
  T* mFree = nullptr;
  U32 mInUse = 0;
};

#endif
