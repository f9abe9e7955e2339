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
// Shapes sit above this layer: the manager reaches shape and part instances only through the
// table `DetailShapeHooks`, which the shape subsystem installs (tests install doubles). Each
// instance holds one record slot; a slot may point at a record since recycled or handed to another
// instance, and a record belongs to an instance only while its instance pointer equals it (the
// pointer is compared, never followed). Main thread only.
#ifndef KALVO_SCENE_DETAILMANAGER_H
#define KALVO_SCENE_DETAILMANAGER_H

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

// What the manager needs of shape and part instances (installed by the shape subsystem).
struct DetailShapeHooks {
  // Selects and makes current the level for a distance already divided by the scale; negative
  // when the shape is too small to draw.
  S32 (*shapeSelectDetail)(TSShapeInstance* instance, F32 adjustedDistance);
  F32 (*shapeIntraDetail)(TSShapeInstance* instance);
  void (*shapeSetDetail)(TSShapeInstance* instance, S32 level, F32 intraDetail);
  S32 (*shapeSmallestVisible)(TSShapeInstance* instance);
  S32 (*shapePolyCount)(TSShapeInstance* instance, S32 level);
  F32 (*shapeDetailSize)(TSShapeInstance* instance, S32 level);
  DetailManager::DetailData** (*shapeSlot)(TSShapeInstance* instance);

  // The part leaves its selection in its current object detail and intra-detail.
  void (*partSelectDetail)(TSPartInstance* instance, F32 adjustedDistance);
  S32 (*partCurrentDetail)(TSPartInstance* instance);
  F32 (*partIntraDetail)(TSPartInstance* instance);
  void (*partSetCurrent)(TSPartInstance* instance, S32 level, F32 intraDetail);
  S32 (*partNumDetails)(TSPartInstance* instance);
  S32 (*partPolyCount)(TSPartInstance* instance, S32 level);
  F32 (*partDetailSize)(TSPartInstance* instance, S32 level);
  DetailManager::DetailData** (*partSlot)(TSPartInstance* instance);
};

namespace SceneSeam {
// A table that lives for the rest of the run, or null. Without one, nothing is ever prepared.
void installDetailShapeHooks(const DetailShapeHooks* hooks);
}  // namespace SceneSeam

#endif
