// EarlyOutPolyList: does any geometry handed to it reach inside a convex volume?
//
// The volume is `mPlaneList`, clip planes with outward normals (a point is outside plane i when
// normal . p + d > 0; on the plane is inside), filled by the user before any point is added;
// bit i of a vertex mask marks "outside plane i". Only the first 32 planes get a bit; later ones
// are not tested. Polygons are clipped like the clipped poly list's until the first point or the
// first polygon found inside; then the early-out flag is set and everything but addPlane,
// getIndexedPlane, isEmpty and clear is ignored. isEmpty is true while the flag is clear.
// A polygon whose plane normal has a positive dot with `mNormal` (the filter normal, (0, 0, 0)
// by default) is dropped at end. clear keeps the clip planes and the filter normal.
#ifndef KALVO_COLLISION_EARLYOUTPOLYLIST_H
#define KALVO_COLLISION_EARLYOUTPOLYLIST_H

#include "collision/abstractPolyList.h"
#include "collision/polyClip.h"
#include "core/tVector.h"

class EarlyOutPolyList : public AbstractPolyList {
public:
  typedef PolyListPoly Poly;
  typedef PolyClipVertex Vertex;

  EarlyOutPolyList();
  ~EarlyOutPolyList() override;

  void clear();

  bool isEmpty() const override { return !mEarlyOut; }
  U32 addPoint(const Point3F& p) override;
  U32 addPlane(const PlaneF& plane) override;
  void begin(U32 material, U32 surfaceKey) override;
  void plane(U32 v1, U32 v2, U32 v3) override;
  void plane(const PlaneF& p) override;
  void plane(U32 planeIndex) override;
  void vertex(U32 pointIndex) override;
  void end() override;
  const PlaneF& getIndexedPlane(U32 planeIndex) override { return mPolyPlaneList[planeIndex]; }

  // Copies count words from src to dst (the runs never overlap the wrong way: dst <= src).
  static void memcpy(U32* dst, const U32* src, U32 count);

  Vector<Poly> mPolyList;
  Vector<Vertex> mVertexList;
  Vector<U32> mIndexList;
  bool mEarlyOut = false;
  Vector<PlaneF> mPolyPlaneList;
  Vector<PlaneF> mPlaneList;  // the clip planes
  Point3F mNormal;            // the filter normal

private:
  void dropLast(const Poly& poly);
};

#endif
