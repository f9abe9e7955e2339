// One shape file read by the ".dts" loader and, when it reads, animated through an instance: a
// thread per sequence (at most eight) at positions and speeds taken from the input's last bytes,
// advanced forwards and backwards, one transition, every detail animated, the ground, detail
// selection at a few sizes and errors, node states, then every thread destroyed. Oracles: no
// fault under the sanitizers, every node transform finite, trigger numbers outside 1..32 name
// nothing.
#include <math.h>

#include <vector>

#include "core/memStream.h"
#include "fuzzHarness.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"

namespace {

void fail(const char* what) {
  fprintf(stderr, "shape_anim: %s\n", what);
  abort();
}

// A value 0..1 from the input's tail (the file's own bytes, read from the end).
struct Knobs {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  F32 next() {
    if (!size)
      return 0.5f;
    const uint8_t b = data[size - 1 - (at++ % size)];
    return F32(b) / 255.0f;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  std::vector<uint8_t> bytes(data, data + size);
  MemStream stream(U32(bytes.size()), bytes.data(), true, false);
  TSShape* shape = static_cast<TSShape*>(constructTSShape(stream));
  fuzz::verdict(shape != nullptr);
  if (!shape)
    return 0;
  Knobs k{data, size};
  {
    TSShapeInstance si(shape, false, nullptr);
    std::vector<TSThread*> threads;
    const U32 seqs = shape->sequences.size() < 8 ? shape->sequences.size() : 8;
    for (U32 i = 0; i < seqs; i++) {
      TSThread* th = si.addThread();
      if (!th)
        fail("a shape with sequences gave no thread");
      si.setSequence(th, S32(i), k.next());
      si.setTimeScale(th, k.next() * 4.0f - 2.0f);
      threads.push_back(th);
    }
    if (!threads.empty()) {
      si.transitionToSequence(threads[0], S32(seqs - 1), k.next(), k.next() * 2.0f,
                              k.next() > 0.5f);
      si.setNodeAnimationState(0, TSShapeInstance::NodeLockPosZ);
    }
    for (int step = 0; step < 4; step++) {
      si.advanceTime(k.next() * 3.0f - 1.0f);
      for (S32 dl = -1; dl <= si.getNumDetails(); dl++)
        si.animate(dl);
      si.animateGround();
      if (!threads.empty()) {
        MatrixF m;
        si.deltaGround1(threads.back(), k.next(), k.next(), m);
      }
    }
    si.animateSubtrees(true);
    for (const MatrixF& m : si.mNodeTransforms)
      for (int i = 0; i < 16; i++)
        if (!isfinite(m[i]))
          fail("a node transform is not finite");
    for (F32 px : {0.0f, 1.0f, 20.0f, 1000.0f})
      si.selectCurrentDetail(px);
    for (F32 e : {0.01f, 1.0f, 100.0f})
      si.selectCurrentDetailEx(e);
    si.setTriggerState(0, true);
    si.setTriggerState(33, true);
    if (si.getTriggerState(0, false) || si.getTriggerState(33, false))
      fail("a trigger number outside 1..32 names a trigger");
    for (TSThread* th : threads)
      si.destroyThread(th);
  }
  delete shape;
  return 0;
}
