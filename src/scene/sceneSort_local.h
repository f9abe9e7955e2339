// The sorts of a state's render image lists (sceneSort.cpp; the rules are in sceneState.h).
//
// Two forms that give the same order:
// - the plain form: a stable merge sort over a copy of each image's sort fields (SortEntry) with
//   the rule's comparison;
// - the fast form: each image's sort fields packed into one 64-bit key whose ascending order is
//   the rule's order, sorted by a stable radix sort over only the bytes in which the keys differ
//   (short lists by insertion). Its cost per image does not grow with the list.
// A stable sort's result is fixed by the order alone, so the two agree wherever the packed key is
// exact for the list. The fast form checks that while it packs and takes the plain form
// otherwise: sort keys compare by their signed difference, which orders them as plain numbers
// only when all of a list's keys lie within 2^31 - 1 of one another; a NaN distance or area
// compares equal to everything, which no key can express. -0 and +0 compare equal and pack
// alike. Builds with KALVO_REFERENCE_PATHS take the plain form always.
#ifndef KALVO_SCENE_SCENESORT_LOCAL_H
#define KALVO_SCENE_SCENESORT_LOCAL_H

#include "core/tVector.h"
#include "scene/sceneState.h"

namespace sceneSort {

enum Rule : U32 {
  ByOpaque,     // sort type ascending, then sort key
  ByPoint,      // sort key
  ByPlane,      // area, largest first
  ByLeafPoint,  // squared distance, farthest first; at equal distances the tie breaker first
};

// Sorts `list` by `rule`: the fast form where its keys are exact, else the plain one. The two
// scratch vectors keep their storage for the next sort.
void sortImages(Vector<SceneRenderImage*>& list, Rule rule,
                Vector<SceneState::SortEntry>& entries, Vector<SceneState::SortKeyEntry>& keys);
// The plain form only (the reference, and what the fast form falls back to).
void sortImagesPlain(Vector<SceneRenderImage*>& list, Rule rule,
                     Vector<SceneState::SortEntry>& entries);

}  // namespace sceneSort

#endif
