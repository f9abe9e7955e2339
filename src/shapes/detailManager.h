// DetailManager: the level-of-detail bookkeeping of one scene render's preparation pass.
//
// Between `begin` and `end` the shape objects call `selectPotentialDetails` for each shape or part
// instance they mean to draw: the instance selects its own level for the distance, and the manager
// records that level, its blend fraction and polygon count in the instance's record, plus a table
// of up to four coarser levels with the polygons each would save. When drawing, the object calls
// `selectCurrentDetail`, which re-applies the recorded detail and says whether the instance has a
// live record at all. `end` publishes the pass's polygon count and recycles the records of
// instances not prepared in the pass; no reduction step is applied (the polygon limit is computed
// but every instance keeps its own level). The reduction operations exist for tools and tests.
//
// The manager reads an instance through an access type (static functions: `select`, `intra`,
// `setDetail`, `smallest`, `polyCount`, `slot`, `owns`, `claim`; ShapeDetailAccess and
// PartDetailAccess below), so shape and part instances share one bookkeeping path with direct
// calls, and tests pass doubles. Each instance holds one record slot; a slot may point at a
// record since recycled or handed to another instance, and a record belongs to an instance only
// while its instance pointer equals it (the pointer is compared, never followed). Main thread
// only.
#ifndef KALVO_SHAPES_DETAILMANAGER_H
#define KALVO_SHAPES_DETAILMANAGER_H

#include "core/tVector.h"
#include "platform/types.h"

class TSShapeInstance;
class TSPartInstance;

class DetailManager {
public:
  struct DetailData {
    U32 tag = 0;
    TSShapeInstance* shapeInstance = nullptr;
    TSPartInstance* partInstance = nullptr;
    S16 saved[4] = {0, 0, 0, 0};       // polygons saved at each reduction step
    S16 reduction[4] = {0, 0, 0, 0};   // the level at each step; -1 not drawn
    S32 detail = 0;
    F32 intraDetail = 0;
    S32 prevDetail = -2;               // -2: newly given to its instance
    F32 size = 0;                      // minus the adjusted distance
    F32 priority = 0;
  };

  // Steps the highest level is held; steps any level is held (the counter restarts); steps the
  // smallest visible level is held before the instance is dropped.
  struct DetailProfile {
    S32 skipFirst;
    S32 skipMiddle;
    S32 skipLast;
  };

  DetailManager() = default;
  ~DetailManager();
  DetailManager(const DetailManager&) = delete;
  DetailManager& operator=(const DetailManager&) = delete;

  static void init();
  static void shutdown();
  static DetailManager* get() { return smDetailManager; }

  void begin();
  void end();
  static void beginPrepRender() { smDetailManager->begin(); }
  static void endPrepRender() { smDetailManager->end(); }

  static void selectPotentialDetails(TSShapeInstance* instance, F32 distance, F32 inverseScale);
  static void selectPotentialDetails(TSPartInstance* instance, F32 distance, F32 inverseScale);
  static bool selectCurrentDetail(TSShapeInstance* instance);
  static bool selectCurrentDetail(TSPartInstance* instance);

  void selectPotential(TSShapeInstance* instance, F32 distance, F32 inverseScale,
                       const DetailProfile& profile);
  void selectPotential(TSPartInstance* instance, F32 distance, F32 inverseScale,
                       const DetailProfile& profile);
  bool selectCurrent(TSShapeInstance* instance);
  bool selectCurrent(TSPartInstance* instance);

  // The same over any access type (see the top of this file).
  template <class Access, class Instance>
  void selectPotentialWith(Instance* instance, F32 distance, F32 inverseScale,
                           const DetailProfile& profile);
  template <class Access, class Instance>
  bool selectCurrentWith(Instance* instance);

  // Reduction operations: present, run by no pass.
  void bumpOne(DetailData* record, S32 step);
  void bumpAll(S32 step);
  void computePriority(DetailData* record, S32 step);
  static S32 compareDetailData(const void* a, const void* b);
  DetailData* getNewDetailData();

  U32 getTag() const { return mTag; }
  S32 getPolyLimit() const { return mPolyLimit; }
  S32 getPolyCount() const { return mPolyCount; }
  S32 getReductionTotal(U32 step) const { return step < 4 ? mBumpPolyCount[step] : 0; }
  bool isPreparing() const { return mInPrepRender; }
  const Vector<DetailData*>& getLiveRecords() const { return mDetailData; }
  const Vector<DetailData*>& getFreeRecords() const { return mFreeDetailData; }

  static DetailManager* smDetailManager;
  static F32 smDetailScale;
  static S32 smMaxPolyLimit;
  static S32 smMinPolyLimit;
  static S32 smPolysTriedToRender;
  static S32 smPolysDidRender;
  static const DetailProfile smDefaultProfile;

private:
  // The reduction table of a record whose level and polygon count are set; polyCount(level).
  template <class PolyCount>
  void fillReductionTable(DetailData* dd, S32 smallest, const DetailProfile& profile,
                          PolyCount polyCount);

  U32 mTag = 0;
  S32 mPolyLimit = 0;
  bool mInPrepRender = false;
  S32 mPolyCount = 0;
  S32 mBumpPolyCount[4] = {0, 0, 0, 0};
  Vector<DetailData*> mDetailData;
  Vector<DetailData*> mFreeDetailData;
};

// The reads of a shape instance: it selects and makes current the level for a distance already
// divided by the scale (negative when too small to draw).
struct ShapeDetailAccess {
  static S32 select(TSShapeInstance* instance, F32 adjustedDistance);
  static F32 intra(TSShapeInstance* instance);
  static void setDetail(TSShapeInstance* instance, S32 level, F32 intraDetail);
  static S32 smallest(TSShapeInstance* instance);
  static S32 polyCount(TSShapeInstance* instance, S32 level);
  static DetailManager::DetailData** slot(TSShapeInstance* instance);
  static bool owns(const DetailManager::DetailData* dd, TSShapeInstance* instance) {
    return dd->shapeInstance == instance;
  }
  static void claim(DetailManager::DetailData* dd, TSShapeInstance* instance) {
    dd->shapeInstance = instance;
    dd->partInstance = nullptr;
  }
};

// The reads of a part instance: it leaves its selection in its current object detail.
struct PartDetailAccess {
  static S32 select(TSPartInstance* instance, F32 adjustedDistance);
  static F32 intra(TSPartInstance* instance);
  static void setDetail(TSPartInstance* instance, S32 level, F32 intraDetail);
  static S32 smallest(TSPartInstance* instance);
  static S32 polyCount(TSPartInstance* instance, S32 level);
  static DetailManager::DetailData** slot(TSPartInstance* instance);
  static bool owns(const DetailManager::DetailData* dd, TSPartInstance* instance) {
    return dd->partInstance == instance;
  }
  static void claim(DetailManager::DetailData* dd, TSPartInstance* instance) {
    dd->shapeInstance = nullptr;
    dd->partInstance = instance;
  }
};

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

template <class Access, class Instance>
void DetailManager::selectPotentialWith(Instance* instance, F32 distance, F32 inverseScale,
                                        const DetailProfile& profile) {
  const F32 adjusted = distance * inverseScale;
  const S32 level = Access::select(instance, adjusted);
  if (level < 0)
    return;
  DetailData** slot = Access::slot(instance);
  DetailData* dd = *slot;
  if (dd && Access::owns(dd, instance)) {
    dd->prevDetail = dd->detail;
  } else {
    dd = getNewDetailData();
    *slot = dd;
    dd->prevDetail = -2;
  }
  Access::claim(dd, instance);
  dd->tag = mTag;
  dd->detail = level;
  dd->size = -adjusted;
  dd->intraDetail = Access::intra(instance);
  mPolyCount += Access::polyCount(instance, level);
  fillReductionTable(dd, Access::smallest(instance), profile,
                     [instance](S32 l) { return Access::polyCount(instance, l); });
}

template <class Access, class Instance>
bool DetailManager::selectCurrentWith(Instance* instance) {
  DetailData* dd = *Access::slot(instance);
  if (!dd || !Access::owns(dd, instance))
    return false;
  Access::setDetail(instance, dd->detail, dd->intraDetail);
  return true;
}

#endif
