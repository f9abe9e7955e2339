// DataChunker: a block allocator for many small records that are released together.
//
// Pieces are carved from fixed blocks of `chunkSize` bytes (16,376 unless given) by moving the
// block's index forward; they are never freed one by one, only all at once (freeBlocks or the
// destructor). A request that does not fit in what is left of the current block starts a new
// block; the old blocks stay linked behind it. Each piece starts at an offset that is a multiple of
// the pointer size (4 on the console, 8 on a 64-bit host), so records holding pointers are aligned.
//
// A request larger than chunkSize gets a dedicated block of exactly its size, linked behind the
// current block so that the current block keeps serving small requests.
//
// Not thread-safe: each chunker belongs to one owner on one thread.
#ifndef KALVO_CORE_DATACHUNKER_H
#define KALVO_CORE_DATACHUNKER_H

#include "platform/types.h"

class DataChunker {
public:
  enum { ChunkSize = 16376 };

  struct DataBlock {
    DataBlock* next;  // the previously newest block
    U8* data;         // chunkSize bytes (or the size of a dedicated block)
    S32 curIndex;     // bytes of data already handed out
  };

  // file/line tag the block data (null file: "dataChunker").
  explicit DataChunker(const char* file = nullptr, U32 line = 0);
  DataChunker(S32 size, const char* file = nullptr, U32 line = 0);
  ~DataChunker();
  DataChunker(const DataChunker&) = delete;
  DataChunker& operator=(const DataChunker&) = delete;

  // size bytes; never null (exhaustion is fatal in the memory layer). size 0 gives a valid
  // pointer at the current index.
  void* alloc(S32 size);
  // Frees every block; the next alloc starts a new one.
  void freeBlocks();
  // Releases every piece as freeBlocks does, but keeps the newest block when it is a standard
  // one and serves the next requests from its start: an owner that empties its chunker often
  // (a cache dropped on every change) does not free and take a block from the heap each time.
  void reset();

  S32 getChunkSize() const { return chunkSize; }
  // The newest block (tests and reports).
  const DataBlock* getCurrentBlock() const { return curBlock; }

private:
  DataBlock* newBlock(S32 dataSize);

  DataBlock* curBlock = nullptr;
  S32 chunkSize;
  const char* tagFile;
  U32 tagLine;
};

#endif
