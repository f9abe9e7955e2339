// One sequence file imported into a fixture shape (tests/src/shapes/seeds/sequenceShape/walker.dts,
// read once per process and parsed afresh for each input), then, when it imports, every sequence
// of the shape animated through an instance at a few positions and the shape's sequences exported.
// Oracles: no fault under the sanitizers; a refused file leaves the shape's sequences, keyframe
// arrays and names as they were; every node transform is finite.
#include <math.h>

#include <string>
#include <vector>

#include "core/memStream.h"
#include "fuzzHarness.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"

namespace {

void fail(const char* what) {
  fprintf(stderr, "shape_sequences: %s\n", what);
  abort();
}

const std::string& fixtureShape() {
  static const std::string bytes = [] {
    std::ifstream in(fuzz::sourcePath("tests/src/shapes/seeds/sequenceShape/walker.dts"),
                     std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  std::string shapeBytes = fixtureShape();
  if (shapeBytes.empty())
    fail("the fixture shape cannot be read");
  MemStream shapeStream(U32(shapeBytes.size()), shapeBytes.data(), true, false);
  TSShape* shape = static_cast<TSShape*>(constructTSShape(shapeStream));
  if (!shape)
    fail("the fixture shape does not read");
  const U32 sequences = shape->sequences.size(), rotations = shape->nodeRotations.size();
  const U32 translations = shape->nodeTranslations.size(), names = shape->names.size();
  const U32 ground = shape->groundTranslations.size(), triggers = shape->triggers.size();

  std::vector<uint8_t> bytes(data, data + size);
  MemStream stream(U32(bytes.size()), bytes.data(), true, false);
  const bool imported = shape->importSequences(&stream);
  fuzz::verdict(imported);
  if (!imported) {
    if (shape->sequences.size() != sequences || shape->nodeRotations.size() != rotations ||
        shape->nodeTranslations.size() != translations || shape->names.size() != names ||
        shape->groundTranslations.size() != ground || shape->triggers.size() != triggers)
      fail("a refused file changed the shape");
    delete shape;
    return 0;
  }
  {
    TSShapeInstance si(shape, false, nullptr);
    for (U32 s = 0; s < shape->sequences.size() && s < 16; s++) {
      TSThread* th = si.addThread();
      for (F32 pos : {0.0f, 0.37f, 1.0f}) {
        si.setSequence(th, S32(s), pos);
        si.animate();
        si.animateGround();
      }
      for (const MatrixF& m : si.mNodeTransforms)
        for (int i = 0; i < 16; i++)
          if (!isfinite(m[i]))
            fail("a node transform is not finite");
      si.destroyThread(th);
    }
  }
  std::vector<char> out(1 << 20);
  MemStream exported(U32(out.size()), out.data(), false, true);
  shape->exportSequences(&exported);
  delete shape;
  return 0;
}
