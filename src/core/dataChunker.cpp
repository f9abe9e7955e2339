#include "core/dataChunker.h"

#include "platform/platform.h"

namespace {
constexpr S32 kPieceAlign = S32(sizeof(void*));
}

DataChunker::DataChunker(const char* file, U32 line) : DataChunker(ChunkSize, file, line) {}

DataChunker::DataChunker(S32 size, const char* file, U32 line)
    : chunkSize(size > 0 ? size : S32(ChunkSize)),
      tagFile(file ? file : "dataChunker"),
      tagLine(file ? line : 1) {
  curBlock = newBlock(chunkSize);
}

DataChunker::~DataChunker() { freeBlocks(); }

DataChunker::DataBlock* DataChunker::newBlock(S32 dataSize) {
  DataBlock* b = static_cast<DataBlock*>(dMalloc_r(sizeof(DataBlock), tagFile, tagLine));
  b->next = nullptr;
  b->data = static_cast<U8*>(dMalloc_r(dsize_t(dataSize > 0 ? dataSize : 1), tagFile, tagLine));
  b->curIndex = 0;
  return b;
}

void* DataChunker::alloc(S32 size) {
  if (size < 0)
    size = 0;
  if (size > chunkSize) {
    // Dedicated block: full from the start, kept behind the current block.
    DataBlock* b = newBlock(size);
    b->curIndex = size;
    if (curBlock) {
      b->next = curBlock->next;
      curBlock->next = b;
    } else {
      curBlock = b;
    }
    return b->data;
  }
  if (!curBlock || S64(curBlock->curIndex) + size > chunkSize) {
    DataBlock* b = newBlock(chunkSize);
    b->next = curBlock;
    curBlock = b;
  }
  void* p = curBlock->data + curBlock->curIndex;
  curBlock->curIndex += (size + kPieceAlign - 1) & ~(kPieceAlign - 1);
  return p;
}

void DataChunker::freeBlocks() {
  while (curBlock) {
    DataBlock* next = curBlock->next;
    dFree(curBlock->data);
    dFree(curBlock);
    curBlock = next;
  }
}

void DataChunker::reset() {
  // Dedicated blocks sit behind the current one; the current block is itself dedicated only when
  // a large request came with no block at all, and then it is full past chunkSize.
  DataBlock* keep = curBlock && curBlock->curIndex <= chunkSize ? curBlock : nullptr;
  if (!keep) {
    freeBlocks();
    return;
  }
  curBlock = keep->next;
  keep->next = nullptr;
  freeBlocks();
  keep->curIndex = 0;
  curBlock = keep;
}
