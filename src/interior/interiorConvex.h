// InteriorConvex: one collision hull of an interior detail level as a convex of the collision
// toolkit (type InteriorConvexType). It answers from the hull tables of its interior: ordinary
// hulls for hullId >= 0, vehicle hull -(hullId + 1) otherwise. Geometry is in interior space; the
// owning object (mObject, the interior instance) places it in the world. Without an owning object
// the convex stands in interior space (identity transform, unit scale).
#ifndef KALVO_INTERIOR_INTERIORCONVEX_H
#define KALVO_INTERIOR_INTERIORCONVEX_H

#include "collision/convex.h"
#include "math/mBox.h"

class Interior;

class InteriorConvex : public Convex {
public:
  Interior* pInterior = nullptr;
  S32 hullId = 0;
  Box3F box;  // the hull's box in interior space

  InteriorConvex() { mType = InteriorConvexType; }
  ~InteriorConvex() override = default;

  Box3F getBoundingBox() const override;
  Box3F getBoundingBox(const MatrixF& mat, const Point3F& scale) const override;
  // The hull point farthest along v; the first of equal ones.
  Point3F support(const Point3F& v) const override;
  // The vertices, edges and faces of the support point's emit string, carried by mat.
  void getFeatures(const MatrixF& mat, const Point3F& n, ConvexFeature* cf) override;
  // The hull's prepared polygons that the list is interested in (its plane masks).
  void getPolyList(AbstractPolyList* list) override;

private:
  U32 supportIndex(const Point3F& v) const;  // hull point number, 0 for an empty hull
};

#endif
