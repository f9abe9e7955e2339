// TSPartInstance: a group of mesh objects (with their decals) of one shape instance treated as
// one piece, as debris: its own bounds, its own detail selection (from its own table of pixel
// sizes, or the shape's details) and its own polygon counts for the detail manager.
// breakShape splits an instance's sub-shape into parts by per-depth shatter and break
// probabilities. Parts point into the source instance's object records: the source must outlive
// its parts. Main thread only (smRandom is shared).
#ifndef KALVO_SHAPES_TSPARTINSTANCE_H
#define KALVO_SHAPES_TSPARTINSTANCE_H

#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mPoint.h"
#include "math/mRandom.h"
#include "shapes/detailManager.h"
#include "shapes/tsShapeInstance.h"

class TSPartInstance {
public:
  explicit TSPartInstance(TSShapeInstance* source);
  TSPartInstance(TSShapeInstance* source, S32 objectIndex);
  ~TSPartInstance();
  TSPartInstance(const TSPartInstance&) = delete;
  TSPartInstance& operator=(const TSPartInstance&) = delete;

  void init(TSShapeInstance* source);
  // Adds the source's mesh object (visibility at least 0.01) and its decals whose frame is not
  // negative; an index outside the shape adds nothing.
  void addObject(S32 objectIndex);

  // Breaks the sub-shape into parts appended to partList (empty parts are destroyed). Tables
  // hold one probability per tree depth from the root; the last entry serves deeper levels.
  static void breakShape(TSShapeInstance* shape, S32 subShape, Vector<TSPartInstance*>& partList,
                         F32* probShatter, F32* probBreak, S32 probDepth);
  static void breakShape(TSShapeInstance* shape, TSPartInstance* currentPart, S32 node,
                         Vector<TSPartInstance*>& partList, F32* probShatter, F32* probBreak,
                         S32 probDepth);

  void updateBounds();
  // Draws the part's objects at object detail od, as the shape's detail walk draws them.
  void render(S32 od, const Point3F* objectScale = nullptr);
  void render(const Point3F* objectScale = nullptr) { render(mCurrentObjectDetail, objectScale); }

  // sizeCutoffs: the caller's pixel sizes, one per detail, largest first (not copied).
  void setDetailData(F32* sizeCutoffs, S32 numDetails);
  S32 selectCurrentDetail(bool ignoreScale = false);
  S32 selectCurrentDetail(F32 pixelSize);
  S32 selectCurrentDetail2(F32 adjustedDistance);
  S32 selectCurrentDetail(F32* sizes, S32 numSizes, bool ignoreScale);
  S32 selectCurrentDetail(F32 pixelSize, F32* sizes, S32 numSizes);

  F32 getDetailSize(S32 dl) const;
  S32 getPolyCount(S32 od);
  void computePolyCount();

  S32 getNumDetails();
  S32 getCurrentObjectDetail() const { return mCurrentObjectDetail; }
  void setCurrentObjectDetail(S32 od) { mCurrentObjectDetail = od; }
  F32 getCurrentIntraDetail() const { return mCurrentIntraDetail; }
  void setCurrentIntraDetail(F32 intra) { mCurrentIntraDetail = intra; }
  TSShapeInstance* getSourceShapeInstance() const { return mSourceShape; }
  const Box3F& getBounds() const { return mBounds; }
  const Point3F& getCenter() const { return mCenter; }
  F32 getRadius() const { return mRadius; }
  const Vector<TSShapeInstance::MeshObjectInstance*>& getMeshObjects() const {
    return mMeshObjects;
  }
  const Vector<TSShapeInstance::DecalObjectInstance*>& getDecalObjects() const {
    return mDecalObjects;
  }

  // The detail manager keeps its record of the part here.
  DetailManager::DetailData* mDetailBudgetRecord = nullptr;

  static MRandomR250 smRandom;

private:
  // The first detail whose pixel size is below pixelSize in the table; -1 when none is.
  static S32 detailFromTable(F32 pixelSize, const F32* sizes, S32 numSizes);
  F32 modelviewPixelSize(bool ignoreScale) const;

  TSShapeInstance* mSourceShape = nullptr;
  Box3F mBounds;
  Point3F mCenter = Point3F(0, 0, 0);
  F32 mRadius = 0;
  F32* mSizeCutoffs = nullptr;
  S32* mPolyCounts = nullptr;
  S32 mNumDetails = 0;
  S32 mCurrentObjectDetail = 0;
  F32 mCurrentIntraDetail = 1.0f;
  Vector<TSShapeInstance::MeshObjectInstance*> mMeshObjects;
  Vector<TSShapeInstance::DecalObjectInstance*> mDecalObjects;
};

#endif
