// OptimizedPolyList: a poly list that shares points and planes. A point (or plane) equal to one
// already stored within 0.01 per coordinate (the distance included for planes) is not stored
// again: the search runs from the start and the first match wins, so the stored value is the
// one added first. Polygons refer to their plane and corners by index. The owner fills the edge
// list and the triangle-lighting records directly; `clear` keeps the lighting records.
//
// The searches are linear: the list holds one solid's faces (a brush), a few dozen at most.
#ifndef KALVO_COLLISION_OPTIMIZEDPOLYLIST_H
#define KALVO_COLLISION_OPTIMIZEDPOLYLIST_H

#include "collision/abstractPolyList.h"
#include "core/tVector.h"

class OptimizedPolyList : public AbstractPolyList {
public:
  struct TriangleLighting {
    U32 texture;    // a texture name of the graphics device
    F32 sPlane[4];  // texture-generation planes
    F32 tPlane[4];
  };

  struct Poly {
    U32 plane = 0;  // index into the planes
    SceneObject* object = nullptr;
    U32 material = 0;
    U32 vertexStart = 0;  // first index into the index list
    U32 vertexCount = 0;
    U32 surfaceKey = 0;
    U32 triangleLightingStartIndex = 0;  // set by the owner
  };

  struct Edge {
    U32 type = 0;  // the owner's word (the brush: 0 unset, 1 concave, 2 convex)
    S32 vertexes[2] = {-1, -1};  // point indices, the smaller first
    S32 faces[2] = {-1, -1};     // -1 while not known
  };

  // A polygon owning its corners.
  struct FullPoly {
    PlaneF plane;
    SceneObject* object = nullptr;
    U32 material = 0;
    U32 surfaceKey = 0;
    Vector<U32> indexes;  // into points
    Vector<Point3F> points;
  };

  Vector<TriangleLighting> mTriangleLightingList;
  Vector<Poly> mPolyList;
  Vector<Point3F> mPoints;
  Vector<U32> mIndexList;
  Vector<PlaneF> mPlaneList;
  Vector<Edge> mEdgeList;

  OptimizedPolyList();
  ~OptimizedPolyList() override;

  bool isEmpty() const override { return mPolyList.empty(); }
  U32 addPoint(const Point3F& p) override;
  U32 addPlane(const PlaneF& plane) override;
  void begin(U32 material, U32 surfaceKey) override;
  void plane(U32 v1, U32 v2, U32 v3) override;
  void plane(const PlaneF& p) override;
  void plane(U32 planeIndex) override;
  void vertex(U32 pointIndex) override { mIndexList.push_back(pointIndex); }
  void end() override;
  const PlaneF& getIndexedPlane(U32 planeIndex) override { return mPlaneList[planeIndex]; }

  // Empties polygons, points, indices, planes and edges; the lighting records stay.
  void clear();
  // Appends polygon polyIndex to dest through dest's addPoint and addPlane (so it lands in dest's
  // space). The copy's lighting start is left 0.
  void copyPolyToList(OptimizedPolyList* dest, U32 polyIndex) const;
  void copyPolyToList(OptimizedPolyList* dest, const FullPoly& poly) const;
  // The polygon with its own corners; repeated corners (exactly equal) are stored once.
  FullPoly getFullPoly(U32 polyIndex) const;

  static bool isEqual(const Point3F& a, const Point3F& b);
  // Debug drawing: each polygon of three corners or more as a fan in a random colour.
  void render();
  // Null when i is past the last record.
  TriangleLighting* getTriangleLighting(U32 i) {
    return i < mTriangleLightingList.size() ? &mTriangleLightingList[i] : nullptr;
  }

private:
  // Index of the plane within the tolerance, appended when new.
  U32 sharePlane(const PlaneF& plane);
  U32 sharePoint(const Point3F& p);
};

#endif
