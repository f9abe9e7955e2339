// BSPNode: a node of an object's collision BSP tree, as its builder (an object's
// buildCollisionBSP) makes them and a Polytope reads them. A node with neither child is a leaf;
// its material word means what the builder says. A point's plane value is n . p + d; zero or more
// is the positive side. Chunker<T> is the typed front of DataChunker the builders allocate from;
// a builder allocates its root first, so `first()` is the tree's root after a build.
#ifndef KALVO_COLLISION_BSPNODE_H
#define KALVO_COLLISION_BSPNODE_H

#include <new>

#include "core/dataChunker.h"
#include "math/mPlane.h"

struct BSPNode {
  U32 material = 0;
  PlaneF plane;
  BSPNode* front = nullptr;  // positive side
  BSPNode* back = nullptr;   // negative side

  bool isLeaf() const { return !front && !back; }
};

// Records of one type carved from a DataChunker and released together (never one by one, and
// without destructors: T is plain data).
template <class T> class Chunker {
public:
  explicit Chunker(S32 size = DataChunker::ChunkSize) : mChunker(size) {}
  // A value-initialised record.
  T* alloc() {
    T* record = new (mChunker.alloc(S32(sizeof(T)))) T();
    if (!mFirst)
      mFirst = record;
    return record;
  }
  void clear() {
    mChunker.freeBlocks();
    mFirst = nullptr;
  }
  // The first record allocated since the last clear (null: none).
  T* first() const { return mFirst; }

private:
  DataChunker mChunker;
  T* mFirst = nullptr;
};

#endif
