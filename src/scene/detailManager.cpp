// The detail manager (detailManager.h).
#include "scene/detailManager.h"

#include "platform/platform.h"

// Records the level of detail chosen for shape and part instances while a scene is prepared, so
// that drawing can re-apply it. begin opens a pass with a new tag, selectPotential stamps that tag
// on the record behind the instance's slot, and end moves records with an older tag to a free
// list. selectCurrent tests only the instance pointer, not the tag, so drawing belongs after end.
// The bump and priority functions work on the reduction table that selectPotential fills.
DetailManager* DetailManager::smDetailManager = nullptr;
F32 DetailManager::smDetailScale = 1.0f;
S32 DetailManager::smMaxPolyLimit = 20000;
S32 DetailManager::smMinPolyLimit = 2000;
S32 DetailManager::smPolysTriedToRender = 0;
S32 DetailManager::smPolysDidRender = 0;
const DetailManager::DetailProfile DetailManager::smDefaultProfile = {0, 0, 2};

namespace {
const DetailShapeHooks* gShapes = nullptr;
}  // namespace

void SceneSeam::installDetailShapeHooks(const DetailShapeHooks* hooks) { gShapes = hooks; }

// A record sits in exactly one of the two lists, so deleting both frees each record once.
DetailManager::~DetailManager() {
  for (DetailData* dd : mDetailData)
    delete dd;
  for (DetailData* dd : mFreeDetailData)
    delete dd;
}

// Must run before beginPrepRender or endPrepRender, which use the manager without a null test. A
// second call keeps the existing manager and its records.
void DetailManager::init() {
  if (!smDetailManager)
    smDetailManager = new DetailManager;
}

void DetailManager::shutdown() {
  delete smDetailManager;
  smDetailManager = nullptr;
}

void DetailManager::begin() {
  mInPrepRender = true;
  // The new tag makes every existing record stale at once; only those selected again in this pass
  // survive end.
  mTag++;
  mPolyCount = 0;
  for (S32& t : mBumpPolyCount)
    t = 0;
  // Linear between the two limits: with 2000 and 20000, a scale of 0.5 gives 2000 + 0.5 * 18000 =
  // 11000.
  mPolyLimit = S32(F32(smMinPolyLimit) + smDetailScale * F32(smMaxPolyLimit - smMinPolyLimit));
}

void DetailManager::end() {
  mInPrepRender = false;
  smPolysTriedToRender = mPolyCount;
  smPolysDidRender = mPolyCount;
  // Walks backwards so that erasing an entry cannot make the loop skip one it has not yet tested.
  for (S32 i = S32(mDetailData.size()) - 1; i >= 0; i--) {
    DetailData* dd = mDetailData[U32(i)];
    if (dd->tag == mTag)
      continue;
    // Instance slots are not cleared here and may still hold this address. Nulling both pointers
    // is what makes the ownership test fail for them.
    dd->shapeInstance = nullptr;
    dd->partInstance = nullptr;
    mFreeDetailData.push_back(dd);
    mDetailData.erase(U32(i));
  }
}

// Reused records keep their old field values, so the caller has to set every field it relies on.
DetailManager::DetailData* DetailManager::getNewDetailData() {
  DetailData* dd;
  if (!mFreeDetailData.empty()) {
    dd = mFreeDetailData.last();
    mFreeDetailData.pop_back();
  } else {
    dd = new DetailData;
  }
  mDetailData.push_back(dd);
  return dd;
}

// Simulates four successive reductions from the record's level and stores the level and saving
// after each one. The starting level must not be beyond smallest, because the drop is found by
// equality. With the default profile {0, 0, 2}, level 0 and smallest 2 the levels are 1, 2, 2, 2;
// starting at level 2 they are 2, 2, -1, -1.
template <class PolyCount>
void DetailManager::fillReductionTable(DetailData* dd, S32 smallest, const DetailProfile& profile,
                                       PolyCount polyCount) {
  const S32 n = polyCount(dd->detail);
  S32 level = dd->detail;
  S32 topHeld = 0, smallestHeld = 0, anyHeld = 0;
  for (U32 j = 0; j < 4; j++) {
    bool holds = false;
    if (level == 0 && topHeld < profile.skipFirst) {
      topHeld++;
      holds = true;
    }
    if (level == smallest && smallestHeld < profile.skipLast) {
      smallestHeld++;
      holds = true;
    }
    // Spent holds reset the counter, so each new level is held afresh. With skipMiddle 1 and the
    // other holds 0, level 0 and smallest 3 give 0, 1, 1, 2.
    if (anyHeld < profile.skipMiddle) {
      anyHeld++;
      holds = true;
    } else {
      anyHeld = 0;
    }
    if (!holds)
      level = level == smallest ? -1 : level + 1;
    dd->reduction[j] = S16(level);
    dd->saved[j] = S16(n - (level == -1 ? 0 : polyCount(level)));
    mBumpPolyCount[j] += dd->saved[j];
    // A dropped instance saves all its polygons in the remaining steps too. Without the break, the
    // next round would step from -1 back to level 0.
    if (level == -1) {
      for (U32 k = j + 1; k < 4; k++) {
        dd->reduction[k] = -1;
        dd->saved[k] = S16(n);
        mBumpPolyCount[k] += dd->saved[k];
      }
      break;
    }
  }
}

// Call once per instance and pass: each call adds the polygons to the totals again and overwrites
// prevDetail.
void DetailManager::selectPotential(TSShapeInstance* instance, F32 distance, F32 inverseScale,
                                    const DetailProfile& profile) {
  if (!gShapes)
    return;
  const F32 adjusted = distance * inverseScale;
  // A negative level leaves any earlier record untouched; its old tag then lets end recycle it.
  const S32 level = gShapes->shapeSelectDetail(instance, adjusted);
  if (level < 0)
    return;
  DetailData** slot = gShapes->shapeSlot(instance);
  DetailData* dd = *slot;
  // The slot may point at a record that now serves another instance, so the record is reused only
  // if its pointer matches. prevDetail has to be taken before detail is overwritten below.
  if (dd && dd->shapeInstance == instance) {
    dd->prevDetail = dd->detail;
  } else {
    dd = getNewDetailData();
    *slot = dd;
    dd->prevDetail = -2;
  }
  dd->shapeInstance = instance;
  dd->partInstance = nullptr;
  dd->tag = mTag;
  dd->detail = level;
  // Negated so that a nearer instance has the larger size.
  dd->size = -adjusted;
  dd->intraDetail = gShapes->shapeIntraDetail(instance);
  mPolyCount += gShapes->shapePolyCount(instance, level);
  fillReductionTable(dd, gShapes->shapeSmallestVisible(instance), profile,
                     [instance](S32 l) { return gShapes->shapePolyCount(instance, l); });
}

void DetailManager::selectPotential(TSPartInstance* instance, F32 distance, F32 inverseScale,
                                    const DetailProfile& profile) {
  if (!gShapes)
    return;
  const F32 adjusted = distance * inverseScale;
  // Unlike the shape hook, this one returns nothing; the chosen level is read back from the part.
  gShapes->partSelectDetail(instance, adjusted);
  const S32 level = gShapes->partCurrentDetail(instance);
  if (level < 0)
    return;
  DetailData** slot = gShapes->partSlot(instance);
  DetailData* dd = *slot;
  if (dd && dd->partInstance == instance) {
    dd->prevDetail = dd->detail;
  } else {
    dd = getNewDetailData();
    *slot = dd;
    dd->prevDetail = -2;
  }
  dd->shapeInstance = nullptr;
  dd->partInstance = instance;
  dd->tag = mTag;
  dd->detail = level;
  dd->size = -adjusted;
  dd->intraDetail = gShapes->partIntraDetail(instance);
  mPolyCount += gShapes->partPolyCount(instance, level);
  // Parts have no smallest visible level of their own, so the last detail index stands in for it.
  fillReductionTable(dd, gShapes->partNumDetails(instance) - 1, profile,
                     [instance](S32 l) { return gShapes->partPolyCount(instance, l); });
}

bool DetailManager::selectCurrent(TSShapeInstance* instance) {
  if (!gShapes)
    return false;
  DetailData* dd = *gShapes->shapeSlot(instance);
  if (!dd || dd->shapeInstance != instance)
    return false;
  gShapes->shapeSetDetail(instance, dd->detail, dd->intraDetail);
  return true;
}

bool DetailManager::selectCurrent(TSPartInstance* instance) {
  if (!gShapes)
    return false;
  DetailData* dd = *gShapes->partSlot(instance);
  if (!dd || dd->partInstance != instance)
    return false;
  gShapes->partSetCurrent(instance, dd->detail, dd->intraDetail);
  return true;
}

void DetailManager::selectPotentialDetails(TSShapeInstance* instance, F32 distance,
                                           F32 inverseScale) {
  if (smDetailManager)
    smDetailManager->selectPotential(instance, distance, inverseScale, smDefaultProfile);
}

void DetailManager::selectPotentialDetails(TSPartInstance* instance, F32 distance,
                                           F32 inverseScale) {
  if (smDetailManager)
    smDetailManager->selectPotential(instance, distance, inverseScale, smDefaultProfile);
}

bool DetailManager::selectCurrentDetail(TSShapeInstance* instance) {
  return smDetailManager && smDetailManager->selectCurrent(instance);
}

bool DetailManager::selectCurrentDetail(TSPartInstance* instance) {
  return smDetailManager && smDetailManager->selectCurrent(instance);
}

// ---- Reduction operations ----------------------------------------------------------------------

void DetailManager::bumpOne(DetailData* record, S32 step) {
  if (step < 0 || step > 3)
    return;
  record->detail = record->reduction[step];
  record->intraDetail = 1.0f;
  mPolyCount -= record->saved[step];
  // Copied first because the loop also overwrites saved[step].
  const S16 base = record->saved[step];
  for (S16& s : record->saved)
    s = S16(s - base);
}

void DetailManager::bumpAll(S32 step) {
  for (DetailData* dd : mDetailData)
    bumpOne(dd, step);
}

// The priority is the size lost by taking the step, plus half the fraction cut off when size is
// truncated for step 0. It reads detail as it stands, so it must be computed before bumpOne
// applies the step.
void DetailManager::computePriority(DetailData* record, S32 step) {
  if (step < 0 || step > 3 || !gShapes)
    return;
  auto detailSize = [record](S32 level) -> F32 {
    if (record->shapeInstance)
      return level < 0 ? 0.0f : gShapes->shapeDetailSize(record->shapeInstance, level);
    if (record->partInstance)
      return gShapes->partDetailSize(record->partInstance, level);
    return 0.0f;
  };
  const S32 start = S32(step == 0 ? record->size : detailSize(record->detail));
  const S32 target = S32(detailSize(record->reduction[step]));
  F32 priority = 0.5f * (record->size - F32(start)) + F32(start - target);
  // A one percent nudge based on the previous pass; a new record, with prevDetail -2, gets none.
  if (record->prevDetail == -1) {
    if (record->reduction[step] == -1)
      priority *= 0.99f;
    else if (record->detail != -1)
      priority *= 1.01f;
  } else if (record->prevDetail >= 0) {
    priority *= record->detail > record->prevDetail ? 0.99f : 1.01f;
  }
  record->priority = priority;
}

// For sorting an array of record pointers, lowest priority first; each argument points at a
// pointer, hence the double indirection.
S32 DetailManager::compareDetailData(const void* a, const void* b) {
  const F32 pa = (*static_cast<DetailData* const*>(a))->priority;
  const F32 pb = (*static_cast<DetailData* const*>(b))->priority;
  return pa < pb ? -1 : (pa > pb ? 1 : 0);
}
