// Box convexes: a box given by its centre and half extents in an object's space (BoxConvex), or
// the same box kept axis-aligned in the world, following only the object's position
// (OrthoBoxConvex).
//
// Corners are numbered 0 to 7 by bits: bit 0 set is the +x half extent, bit 1 +y, bit 2 +z (clear
// the minus side). Face rows (sFace) run clockwise seen from outside, the feature convention of
// ConvexFeature; the corner table (sCorner) gives each corner's neighbours along x, y and z and
// its three faces: face 0 through the corner and its first two neighbours, face 1 through its
// first and third, face 2 through its second and third.
#ifndef KALVO_COLLISION_BOXCONVEX_H
#define KALVO_COLLISION_BOXCONVEX_H

#include "collision/convex.h"
#include "math/mPlane.h"

class BoxConvex : public Convex {
public:
  struct Facet {
    S32 vertex[4];
    S32 axis;  // of the face normal: 0 x, 1 y, 2 z
    bool flip; // the minus side
  };
  struct Corner {
    S32 a, b, c;           // neighbours along x, y, z
    S32 ab, ac, bc;        // the faces through the corner: (a, b), (a, c), (b, c)
  };
  static const Facet sFace[6];
  static const Corner sCorner[8];

  Point3F mCenter = Point3F(0, 0, 0);
  Point3F mSize = Point3F(0, 0, 0);  // half extents

  BoxConvex() { mType = BoxConvexType; }
  void init(SceneObject* obj) { mObject = obj; }

  // Centre plus the signed half extents of corner v.
  Point3F getVertex(S32 v) const;
  void emitEdge(S32 v1, S32 v2, const MatrixF& mat, ConvexFeature* cf);
  void emitFace(S32 fi, const MatrixF& mat, ConvexFeature* cf);

  // The corner farthest along v; a zero component takes the plus side.
  Point3F support(const Point3F& v) const override;
  // The corner, edge or face nearest to n, by which neighbours of the support corner lie within
  // 0.1 (own units) of the support plane; nothing when all three do (a box under 0.1 a side).
  void getFeatures(const MatrixF& mat, const Point3F& n, ConvexFeature* cf) override;
  // Eight corners and six faces (material 0, surface keys 0 to 5) under the convex's transform.
  void getPolyList(AbstractPolyList* list) override;
};

class OrthoBoxConvex : public BoxConvex {
public:
  OrthoBoxConvex() : mOrthoMatrixCache(true) { mType = BoxConvexType; }
  // The identity rotation with the object's translation.
  const MatrixF& getTransform() const override;

private:
  mutable MatrixF mOrthoMatrixCache;
};

// The signed distance of p from the plane lies strictly between -0.1 and 0.1.
bool isOnPlane(const Point3F& p, const PlaneF& plane);

#endif
