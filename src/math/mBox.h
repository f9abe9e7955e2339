// Box3F: an axis-aligned box from min to max.
//
// Containment of a point includes the lower faces and excludes the upper ones (min <= p < max),
// so boxes that share a face do not both contain a point on it; box-box overlap counts touching
// faces as overlapping. The line test works on the segment parameter [0, 1].
#ifndef KALVO_MATH_MBOX_H
#define KALVO_MATH_MBOX_H

#include "math/mPoint.h"

class MatrixF;

class Box3F {
public:
  Point3F min;
  Point3F max;

  Box3F() = default;
  // With alreadyOrdered false, min and max are the component-wise minimum and maximum of a and b;
  // with it true, a and b are stored as they are.
  Box3F(const Point3F& a, const Point3F& b, bool alreadyOrdered = false) {
    if (alreadyOrdered) {
      min = a;
      max = b;
    } else {
      min.set(getMin(a.x, b.x), getMin(a.y, b.y), getMin(a.z, b.z));
      max.set(getMax(a.x, b.x), getMax(a.y, b.y), getMax(a.z, b.z));
    }
  }
  Box3F(F32 minX, F32 minY, F32 minZ, F32 maxX, F32 maxY, F32 maxZ)
      : min(minX, minY, minZ), max(maxX, maxY, maxZ) {}

  bool operator==(const Box3F& b) const { return min == b.min && max == b.max; }

  // False when the boxes are apart on some axis; touching boxes overlap.
  bool isOverlapped(const Box3F& b) const {
    return !(b.min.x > max.x || b.min.y > max.y || b.min.z > max.z || b.max.x < min.x ||
             b.max.y < min.y || b.max.z < min.z);
  }
  // True when b lies inside this box, faces included.
  bool isContained(const Box3F& b) const {
    return b.min.x >= min.x && b.min.y >= min.y && b.min.z >= min.z && b.max.x <= max.x &&
           b.max.y <= max.y && b.max.z <= max.z;
  }
  // min <= p < max on every axis.
  bool isContained(const Point3F& p) const {
    return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y && p.z >= min.z &&
           p.z < max.z;
  }
  void getCenter(Point3F* center) const {
    center->set((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f);
  }
  Point3F getClosestPoint(const Point3F& p) const {
    Point3F r;
    for (S32 i = 0; i < 3; ++i)
      r[i] = p[i] <= min[i] ? min[i] : (p[i] > max[i] ? max[i] : p[i]);
    return r;
  }
  F32 len_x() const { return max.x - min.x; }
  F32 len_y() const { return max.y - min.y; }
  F32 len_z() const { return max.z - min.z; }

  // Slab test of the segment start..end. On a hit, *t is the entry parameter in [0, 1] and
  // *normal the outward normal of the face entered; a segment that starts inside the box enters
  // no face: t is 0 and the normal (0, 0, 0). On a miss the outputs are not written.
  bool collideLine(const Point3F& start, const Point3F& end, F32* t, Point3F* normal) const;
  bool collideLine(const Point3F& start, const Point3F& end) const;
  // Separating-axis test against an oriented box with half extents `halfExtents` whose transform
  // into this box's frame is `xform`. True when they overlap (touching counts).
  bool collideOrientedBox(const Point3F& halfExtents, const MatrixF& xform) const;
};

#endif
