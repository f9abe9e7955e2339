// One shape file read from a memory stream by the ".dts" loader (both assembly passes, the
// consistency checks and init), once more with the highest detail skipped, then written and
// destroyed. Oracles: the frame allocator's mark
// is given back; a refused file leaves no block behind; a shape that reads writes a version-25
// file that reads back with the same counts.
#include <string.h>

#include <vector>

#include "core/memStream.h"
#include "fuzzHarness.h"
#include "shapes/tsShape.h"

namespace {

void fail(const char* what) {
  fprintf(stderr, "shape_file: %s\n", what);
  abort();
}

TSShape* readShape(std::vector<uint8_t>& bytes) {
  MemStream stream(U32(bytes.size()), bytes.data(), true, false);
  return static_cast<TSShape*>(constructTSShape(stream));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  std::vector<uint8_t> bytes(data, data + size);
  const U32 mark = FrameAllocator::getWaterMark();
  TSShape::smNumSkipLoadDetails = 1;
  delete readShape(bytes);
  TSShape::smNumSkipLoadDetails = 0;
  TSShape* shape = readShape(bytes);
  if (FrameAllocator::getWaterMark() != mark)
    fail("the frame allocator's mark moved");
  fuzz::verdict(shape != nullptr);
  if (!shape)
    return 0;
  std::vector<uint8_t> out(size * 4 + 65536);
  {
    MemStream stream(U32(out.size()), out.data(), false, true);
    shape->write(&stream);
    if (stream.getStatus() != Stream::Ok)
      fail("the written shape does not fit four times the file");
    out.resize(stream.getPosition());
  }
  TSShape* again = readShape(out);
  if (!again)
    fail("a written shape does not read back");
  if (again->nodes.size() != shape->nodes.size() || again->meshes.size() != shape->meshes.size() ||
      again->sequences.size() != shape->sequences.size() ||
      again->names.size() != shape->names.size())
    fail("the written shape reads back with other counts");
  delete again;
  delete shape;
  return 0;
}
