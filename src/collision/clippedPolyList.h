// ClippedPolyList: keeps every polygon handed to it, cut to the convex volume of its clip planes,
// and drops polygons that face along the filter normal.
//
// Clip planes keep the inside on their negative side: a point is outside plane i when
// normal . p + d > 0 (on the plane is inside). Bit i of a vertex's clip mask marks "outside plane
// i"; the mask is computed once, in addPoint, against the planes set then. Only the first 32
// planes get a bit; planes past those are not clipped against. A polygon whose plane normal has a
// positive dot with `mNormal` ((0, 0, 0) by default, which drops nothing) is dropped at end.
// Clip planes and filter normal are written directly and survive clear.
//
// A kept polygon's corners are mIndexList[vertexStart .. vertexStart + vertexCount), contiguous.
// A dropped polygon leaves no indices; vertices made while clipping it stay, unreferenced.
// `allowClipping` is one global switch copied into each polygon's flags (bit 0) at begin.
#ifndef KALVO_COLLISION_CLIPPEDPOLYLIST_H
#define KALVO_COLLISION_CLIPPEDPOLYLIST_H

#include "collision/abstractPolyList.h"
#include "collision/polyClip.h"
#include "core/tVector.h"

class ClippedPolyList : public AbstractPolyList {
public:
  struct Poly : PolyListPoly {
    U32 polyFlags;
  };
  typedef PolyClipVertex Vertex;

  static bool allowClipping;

  ClippedPolyList();
  ~ClippedPolyList() override;

  void clear();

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

  // Debug drawing through the graphics device: translucent red fill, grey outlines.
  void render();
  // Draws `polys` as polygons over the arrays already pointed at (`vertexCount` vertices,
  // locked while drawing where the device allows), pulled 2 units toward the eye so a decal-like
  // layer (shadow, projection) wins the depth test against the surface it was clipped from.
  // Leaves polygon offset enabled.
  static void drawOffsetPolygons(const Vector<Poly>& polys, U32 vertexCount);

  Vector<Poly> mPolyList;
  Vector<Vertex> mVertexList;
  Vector<U32> mIndexList;
  Vector<PlaneF> mPolyPlaneList;
  Vector<PlaneF> mPlaneList;  // the clip planes, list space
  Point3F mNormal;            // the filter normal

protected:
  void dropLast();
};

#endif
