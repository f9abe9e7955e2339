// ConcretePolyList: records every polygon handed to it, moved into list space, with no clipping
// and no filtering (polygons of fewer than three corners stay). The consumer reads the polygons,
// vertices and indices directly; a polygon's corners are
// mIndexList[vertexStart .. vertexStart + vertexCount).
#ifndef KALVO_COLLISION_CONCRETEPOLYLIST_H
#define KALVO_COLLISION_CONCRETEPOLYLIST_H

#include "collision/abstractPolyList.h"
#include "collision/polyClip.h"
#include "core/tVector.h"

class ConcretePolyList : public AbstractPolyList {
public:
  typedef PolyListPoly Poly;

  ConcretePolyList();
  ~ConcretePolyList() override;

  void clear();

  // No user asks; true while no polygon was begun.
  bool isEmpty() const override { return mPolyList.empty(); }
  U32 addPoint(const Point3F& p) override;
  U32 addPlane(const PlaneF& plane) override;
  void begin(U32 material, U32 surfaceKey) override;
  void plane(U32 v1, U32 v2, U32 v3) override;
  void plane(const PlaneF& p) override;
  void plane(U32 planeIndex) override;
  void vertex(U32 pointIndex) override;
  void end() override;
  const PlaneF& getIndexedPlane(U32 planeIndex) override { return mPolyPlaneList[planeIndex]; }

  // Debug drawing: translucent red fill (not for material 0xFFFFFFFF), grey outlines of all.
  void render();

  Vector<Poly> mPolyList;
  Vector<Point3F> mVertexList;
  Vector<U32> mIndexList;
  Vector<PlaneF> mPolyPlaneList;
};

#endif
