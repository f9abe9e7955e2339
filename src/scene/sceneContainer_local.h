// The bin walk the container's box queries and ray casts share (sceneContainer.h).
//
// Nearly every reference a query meets fails its box test, and in a plain walk each reference is
// a cache miss that waits for the previous one's link. So the lists of up to csmWalkBins bins are
// walked side by side first (their misses overlap), keeping for each bin the references that pass
// the box test, up to csmWalkKept of them; the query then visits those bin by bin in the walk's
// order, each bin's in list order. That is the same visits in the same order as one list after
// the other, because the box test (on the reference's copy of the world box) reads nothing that
// a visit may change except through the container, which counts its edits:
//
// - when a visit edits the container (an object inserted, removed, re-binned or moved: its box
//   copies), the rest of the batch is walked plainly from the reference just visited, following
//   the links as they are now, exactly as a plain walk would go on;
// - a bin with more passing references than are kept goes on plainly after the last kept one.
//
// Everything lives on the stack, so a visit that starts another query (which the queries forbid,
// as the shared sequence key would report objects twice) cannot corrupt the walk.
#ifndef KALVO_SCENE_SCENECONTAINER_LOCAL_H
#define KALVO_SCENE_SCENECONTAINER_LOCAL_H

#include "scene/sceneContainer.h"
#include "scene/sceneObject.h"

namespace sceneContainerWalk {

constexpr U32 csmWalkBins = 8;
constexpr U32 csmWalkKept = 32;

// Collects bin heads and walks them csmWalkBins at a time. `Test(const SceneObjectRef&)` is the
// box test on the reference (no side effects); `Visit(SceneObject*)` does the rest for a passing
// reference.
template <class Test, class Visit>
class BatchedWalk {
 public:
  BatchedWalk(const U32& editCount, Test test, Visit visit)
      : mEditCount(editCount), mTest(test), mVisit(visit) {}

  void add(const SceneObjectRef* head) {
    mHeads[mCount++] = head;
    if (mCount == csmWalkBins)
      flush();
  }

  void flush() {
    if (mCount == 0)
      return;
    if (mCount == 1) {
      walkPlain(mHeads[0]->nextInBin);
      mCount = 0;
      return;
    }
    const SceneObjectRef* kept[csmWalkBins][csmWalkKept];
    U32 keptCount[csmWalkBins];
    const SceneObjectRef* cursor[csmWalkBins];
    for (U32 i = 0; i < mCount; i++) {
      cursor[i] = mHeads[i]->nextInBin;
      keptCount[i] = 0;
    }
    for (bool live = true; live;) {
      live = false;
      for (U32 i = 0; i < mCount; i++) {
        const SceneObjectRef* ref = cursor[i];
        if (!ref)
          continue;
        if (mTest(*ref)) {
          kept[i][keptCount[i]++] = ref;
          // Full: this bin goes on plainly after its last kept reference.
          if (keptCount[i] == csmWalkKept) {
            cursor[i] = nullptr;
            continue;
          }
        }
        cursor[i] = ref->nextInBin;
        live = true;
      }
    }
    const U32 edits = mEditCount;
    for (U32 i = 0; i < mCount; i++) {
      const SceneObjectRef* last = nullptr;
      for (U32 k = 0; k < keptCount[i] && mEditCount == edits; k++) {
        last = kept[i][k];
        mVisit(last->object);
      }
      // A full bin goes on plainly after its last kept reference; after an edit the lists may
      // have changed under the kept references, so the walk goes on plainly from the reference
      // just visited, as the links are now (a plain walk reads the same link).
      if (keptCount[i] == csmWalkKept || mEditCount != edits)
        walkPlain(last->nextInBin);
      if (mEditCount != edits) {
        for (U32 j = i + 1; j < mCount; j++)
          walkPlain(mHeads[j]->nextInBin);
        break;
      }
    }
    mCount = 0;
  }

 private:
  // The rest of one list from `ref` on, as a plain walk would go (each link read after the
  // visit before it). When the visits leave the container as it was, the passing references are
  // gathered csmWalkKept at a time first, so that each visit can fetch the objects a few visits
  // ahead (and the first few before the visits start).
  void walkPlain(const SceneObjectRef* ref) {
    // How many visits ahead an object is fetched; the first ones of a gathering before its
    // visits start.
    constexpr U32 kAhead = 4;
    const SceneObjectRef* kept[csmWalkKept];
    while (ref) {
      U32 count = 0;
      for (; ref && count < csmWalkKept; ref = ref->nextInBin)
        if (mTest(*ref))
          kept[count++] = ref;
      const U32 edits = mEditCount;
      for (U32 k = 0; k < count && k < kAhead; k++)
        kept[k]->object->prefetchTraversal();
      for (U32 k = 0; k < count; k++) {
        if (k + kAhead < count)
          kept[k + kAhead]->object->prefetchTraversal();
        mVisit(kept[k]->object);
        if (mEditCount != edits) {
          // On as the links are now, one reference at a time.
          for (ref = kept[k]->nextInBin; ref; ref = ref->nextInBin)
            if (mTest(*ref))
              mVisit(ref->object);
          return;
        }
      }
    }
  }

  const U32& mEditCount;
  Test mTest;
  Visit mVisit;
  const SceneObjectRef* mHeads[csmWalkBins];
  U32 mCount = 0;
};

template <class Test, class Visit>
BatchedWalk<Test, Visit> makeBatchedWalk(const U32& editCount, Test test, Visit visit) {
  return BatchedWalk<Test, Visit>(editCount, test, visit);
}

}  // namespace sceneContainerWalk

#endif
