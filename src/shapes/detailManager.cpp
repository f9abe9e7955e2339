// The detail manager (detailManager.h).
#include "shapes/detailManager.h"

#include "platform/platform.h"
#include "shapes/tsPartInstance.h"
#include "shapes/tsShapeInstance.h"

// Keeps one record for each shape or part instance it budgets, with the polygons that lower detail
// levels would save. begin() opens a frame with a new tag, a zero count and a polygon limit; end()
// publishes the count and moves records without the current tag to a free list, from which
// getNewDetailData() takes them again. Two access structs offer the same calls for both kinds of
// instance, so the selection templates serve both. The static selection calls go through the
// single manager and do nothing while there is none.
DetailManager* DetailManager::smDetailManager = nullptr;
F32 DetailManager::smDetailScale = 1.0f;
S32 DetailManager::smMaxPolyLimit = 20000;
S32 DetailManager::smMinPolyLimit = 2000;
S32 DetailManager::smPolysTriedToRender = 0;
S32 DetailManager::smPolysDidRender = 0;
const DetailManager::DetailProfile DetailManager::smDefaultProfile = {0, 0, 2};

// ---- The instances' reads --------------------------------------------------------------------

S32 ShapeDetailAccess::select(TSShapeInstance* si, F32 adjustedDistance) {
  return si->selectCurrentDetail2(adjustedDistance);
}
F32 ShapeDetailAccess::intra(TSShapeInstance* si) { return si->getCurrentIntraDetail(); }
void ShapeDetailAccess::setDetail(TSShapeInstance* si, S32 level, F32 intra) {
  si->setCurrentDetail(level, intra);
}
S32 ShapeDetailAccess::smallest(TSShapeInstance* si) {
  return si->getShape()->smallestVisibleDetail;
}
S32 ShapeDetailAccess::polyCount(TSShapeInstance* si, S32 level) {
  const TSShape* shape = si->getShape();
  // A level outside the list, such as -1, costs 0 polygons.
  return level >= 0 && U32(level) < shape->details.size() ? shape->details[U32(level)].polyCount
                                                          : 0;
}
// Gives the address of the pointer kept in the instance, so that the caller can replace the record
// as well as read it.
DetailManager::DetailData** ShapeDetailAccess::slot(TSShapeInstance* si) {
  return &si->mDetailBudgetRecord;
}

S32 PartDetailAccess::select(TSPartInstance* p, F32 adjustedDistance) {
  // The level is read back from the instance in a second call, where a shape instance returns it
  // directly.
  p->selectCurrentDetail2(adjustedDistance);
  return p->getCurrentObjectDetail();
}
F32 PartDetailAccess::intra(TSPartInstance* p) { return p->getCurrentIntraDetail(); }
void PartDetailAccess::setDetail(TSPartInstance* p, S32 level, F32 intra) {
  p->setCurrentObjectDetail(level);
  p->setCurrentIntraDetail(intra);
}
// Levels count from 0, so the last one is the smallest: 3 for four levels, and -1 for an instance
// without any.
S32 PartDetailAccess::smallest(TSPartInstance* p) { return p->getNumDetails() - 1; }
S32 PartDetailAccess::polyCount(TSPartInstance* p, S32 level) { return p->getPolyCount(level); }
DetailManager::DetailData** PartDetailAccess::slot(TSPartInstance* p) {
  return &p->mDetailBudgetRecord;
}

namespace {
// A level's size for the priority of a reduction step (0 without an instance).
F32 levelSize(const DetailManager::DetailData* record, S32 level) {
  if (record->shapeInstance) {
    const TSShape* shape = record->shapeInstance->getShape();
    // A level of -1 has size 0, so in computePriority a step down to it counts as losing the whole
    // size.
    return level >= 0 && U32(level) < shape->details.size() ? shape->details[U32(level)].size
                                                            : 0.0f;
  }
  if (record->partInstance)
    return record->partInstance->getDetailSize(level);
  return 0.0f;
}
}  // namespace

DetailManager::~DetailManager() {
  // The manager owns its records, and each sits in exactly one of the two lists, so none is
  // deleted twice.
  for (DetailData* dd : mDetailData)
    delete dd;
  for (DetailData* dd : mFreeDetailData)
    delete dd;
}

void DetailManager::init() {
  if (!smDetailManager)
    smDetailManager = new DetailManager;
}

void DetailManager::shutdown() {
  delete smDetailManager;
  // Cleared so that later selection calls find no manager and a new init() can create one.
  smDetailManager = nullptr;
}

void DetailManager::begin() {
  mInPrepRender = true;
  mTag++;
  mPolyCount = 0;
  for (S32& t : mBumpPolyCount)
    t = 0;
  // Interpolates between the two limits: with 2000 and 20000, a scale of 0.5 gives 2000 + 0.5 *
  // 18000 = 11000.
  mPolyLimit = S32(F32(smMinPolyLimit) + smDetailScale * F32(smMaxPolyLimit - smMinPolyLimit));
}

void DetailManager::end() {
  mInPrepRender = false;
  smPolysTriedToRender = mPolyCount;
  smPolysDidRender = mPolyCount;
  // Walks backward because erasing shifts later entries, which have been checked already; going
  // forward would skip the entry after each erased one.
  for (S32 i = S32(mDetailData.size()) - 1; i >= 0; i--) {
    DetailData* dd = mDetailData[U32(i)];
    if (dd->tag == mTag)
      continue;
    // Only the record's side of the link is cut; the instance's own slot is not touched here. With
    // both pointers null, levelSize gives 0 for the record.
    dd->shapeInstance = nullptr;
    dd->partInstance = nullptr;
    mFreeDetailData.push_back(dd);
    mDetailData.erase(U32(i));
  }
}

// A reused record keeps its old values apart from the two cleared instance pointers, so the caller
// must fill it in. It must also receive the current tag, or end() takes it back in the same frame.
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

void DetailManager::selectPotential(TSShapeInstance* instance, F32 distance, F32 inverseScale,
                                    const DetailProfile& profile) {
  selectPotentialWith<ShapeDetailAccess>(instance, distance, inverseScale, profile);
}

void DetailManager::selectPotential(TSPartInstance* instance, F32 distance, F32 inverseScale,
                                    const DetailProfile& profile) {
  selectPotentialWith<PartDetailAccess>(instance, distance, inverseScale, profile);
}

bool DetailManager::selectCurrent(TSShapeInstance* instance) {
  return selectCurrentWith<ShapeDetailAccess>(instance);
}

bool DetailManager::selectCurrent(TSPartInstance* instance) {
  return selectCurrentWith<PartDetailAccess>(instance);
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
  // Also false without a manager, in which case the instance is not consulted.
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
  // The savings are measured from the record's current level. With saved = {100, 250, 400, 500},
  // step 1 lowers the count by 250 and leaves {-150, 0, 150, 250}; repeating the step then saves
  // nothing.
  mPolyCount -= record->saved[step];
  // Copied first because the loop sets saved[step] itself to 0, after which the later entries
  // would subtract 0.
  const S16 base = record->saved[step];
  for (S16& s : record->saved)
    s = S16(s - base);
}

void DetailManager::bumpAll(S32 step) {
  for (DetailData* dd : mDetailData)
    bumpOne(dd, step);
}

void DetailManager::computePriority(DetailData* record, S32 step) {
  if (step < 0 || step > 3)
    return;
  // Sizes are cut to whole numbers. At step 0 the start is the record's own size, so the
  // half-weighted term below holds only the lost fraction.
  const S32 start = S32(step == 0 ? record->size : levelSize(record, record->detail));
  const S32 target = S32(levelSize(record, record->reduction[step]));
  // The drop from start to target counts in full, the gap between the wanted size and start by
  // half. With size 100, start 80 and target 50 this gives 0.5 * 20 + 30 = 40.
  F32 priority = 0.5f * (record->size - F32(start)) + F32(start - target);
  // One percent either way settles near ties using prevDetail: 40 becomes 39.6 or 40.4. After -1,
  // a step to -1 again sorts earlier and a step to a real level later. Values below -1 leave the
  // priority unchanged.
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

// Orders record pointers by ascending priority, so the step that loses the least size comes first.
S32 DetailManager::compareDetailData(const void* a, const void* b) {
  const F32 pa = (*static_cast<DetailData* const*>(a))->priority;
  const F32 pb = (*static_cast<DetailData* const*>(b))->priority;
  return pa < pb ? -1 : (pa > pb ? 1 : 0);
}
