// The chunk file loader over the input's bytes. A file that loads is saved again, the saved bytes
// are loaded and saved once more, and the two saves must be equal (the writer's output is a
// fixed point of load and save). Every chunk an input made is deleted before the next input.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "console/chunkFile.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "../src/console/stringStream.h"
#include "fuzzHarness.h"

namespace {

// The engine as every target starts it, then the chunk classes and one sim for the whole run.
void start() {
  static bool started = false;
  if (started)
    return;
  started = true;
  fuzz::start();
  SimChunk::initChunkMappings();
  Sim::init();
}

// Loads bytes; the root, or null.
SimChunk* load(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size, so a read past its end is seen by the sanitizer.
  std::vector<uint8_t> copy(data, data + size);
  MemStream in(U32(copy.size()), copy.empty() ? nullptr : copy.data(), true, false);
  ChunkFile file;
  return file.load(in) ? file.getRoot() : nullptr;
}

std::string save(SimChunk* root) {
  ChunkFile file;
  file.setRoot(root);
  StringStream out;
  if (!file.save(out)) {
    fprintf(stderr, "chunk: saving a loaded tree failed\n");
    abort();
  }
  return out.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  start();
  SimChunk* root = load(data, size);
  fuzz::verdict(root != nullptr);
  if (!root)
    return 0;
  const std::string first = save(root);
  root->deleteObject();
  SimChunk* again = load(reinterpret_cast<const uint8_t*>(first.data()), first.size());
  if (!again) {
    fprintf(stderr, "chunk: a saved tree does not load\n");
    abort();
  }
  const std::string second = save(again);
  again->deleteObject();
  if (first != second) {
    fprintf(stderr, "chunk: saving a reloaded tree gives other bytes\n");
    abort();
  }
  return 0;
}
