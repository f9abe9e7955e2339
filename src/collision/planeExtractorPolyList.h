// PlaneExtractorPolyList: keeps nothing but the distinct planes of the polygons handed to it,
// appending them to the caller's `mPlaneList` (not owned). begin appends an unset plane; end
// removes it again when an earlier plane of that vector (planes that were there before the
// extraction included) lies within kDistanceEpsilon units with normals closer than
// kNormalEpsilon (cosine of about 20 degrees). With no output vector set every polygon is
// ignored. isEmpty is always true.
#ifndef KALVO_COLLISION_PLANEEXTRACTORPOLYLIST_H
#define KALVO_COLLISION_PLANEEXTRACTORPOLYLIST_H

#include "collision/abstractPolyList.h"
#include "core/tVector.h"

class PlaneExtractorPolyList : public AbstractPolyList {
public:
  static constexpr F32 kDistanceEpsilon = 100.0f;
  static constexpr F32 kNormalEpsilon = 0.93969f;

  PlaneExtractorPolyList();
  ~PlaneExtractorPolyList() override;

  void clear();

  bool isEmpty() const override { return true; }
  U32 addPoint(const Point3F& p) override;
  U32 addPlane(const PlaneF& plane) override;
  void begin(U32 material, U32 surfaceKey) override;
  void plane(U32 v1, U32 v2, U32 v3) override;
  void plane(const PlaneF& p) override;
  void plane(U32 planeIndex) override;
  void vertex(U32) override {}
  void end() override;
  const PlaneF& getIndexedPlane(U32 planeIndex) override { return mPolyPlaneList[planeIndex]; }

  void render() {}

  Vector<Point3F> mVertexList;
  Vector<PlaneF> mPolyPlaneList;
  Vector<PlaneF>* mPlaneList = nullptr;  // the output
};

#endif
