// BVPT: a bounding-volume partition tree that stores entries by box and returns the ones a
// segment may touch (the light maps' static-mesh occluders and the triangles of one mesh).
//
// Each node splits its region at the centre of its longest axis (never the tree's excluded
// axis; ties keep the lower axis; a region with no extent on an allowed axis has split axis 3,
// none). An entry descends while its box lies wholly on one side of the split plane (a box that
// touches the plane from below counts as the negative side) and stays at the first node it
// straddles. Descent is bounded: an entry also stays at a node of depth MaxDepth, at a node that
// cannot split, and at a node whose child region would not be smaller, so boxes of zero size
// terminate.
//
// Queries append to the caller's list (never cleared) in this order: the node's entries in
// insertion order, then its children, the positive child first when the segment crosses the
// plane. collectObjectsClipped first clips the segment to the root's region (inside: min <= p <
// max on every axis). T is plain data (entries are copied by value). Main thread only.
#ifndef KALVO_LIGHTING_BVPT_H
#define KALVO_LIGHTING_BVPT_H

#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mPlane.h"

enum axisType : S32 { AxisX = 0, AxisY = 1, AxisZ = 2, AxisNone = 3 };

template <typename T>
class BVPT {
public:
  enum : U32 { MaxDepth = 24 };

  BVPT() { reset(); }
  BVPT(const Box3F& region, axisType excluded, U32 nodeDepth = 0) {
    reset();
    init(region, excluded);
    depth = nodeDepth;
  }
  ~BVPT() { clear(); }
  BVPT(const BVPT&) = delete;
  BVPT& operator=(const BVPT&) = delete;

  void init(const Box3F& region, axisType excluded = AxisNone) {
    clear();
    box = region;
    excludedAxis = excluded;
    calculatePartition();
  }

  void calculatePartition() {
    F32 best = 0.0f;
    splitAxis = AxisNone;
    for (S32 axis = 0; axis < 3; axis++) {
      const F32 extent = box.max[axis] - box.min[axis];
      if (axis != excludedAxis && extent > best) {
        best = extent;
        splitAxis = axis;
      }
    }
    plane = PlaneF(0, 0, 0, 0);
    if (splitAxis != AxisNone) {
      plane[splitAxis] = 1.0f;
      plane.d = -(box.min[splitAxis] + 0.5f * (box.max[splitAxis] - box.min[splitAxis]));
    }
  }

  void storeObject(const Box3F& entryBox, const T& entry) {
    BVPT* node = this;
    for (;;) {
      const bool a = node->plane.distToPlane(entryBox.min) > 0.0f;
      const bool b = node->plane.distToPlane(entryBox.max) > 0.0f;
      if (a != b || node->splitAxis == AxisNone || node->depth >= MaxDepth) {
        node->objects.push_back(entry);
        return;
      }
      Box3F childRegion = node->box;
      const F32 centre = -node->plane.d;
      if (a)
        childRegion.min[node->splitAxis] = centre;
      else
        childRegion.max[node->splitAxis] = centre;
      if (childRegion == node->box) {  // the region stops shrinking
        node->objects.push_back(entry);
        return;
      }
      BVPT*& child = a ? node->positive : node->negative;
      if (!child)
        child = new BVPT(childRegion, axisType(node->excludedAxis), node->depth + 1);
      node = child;
    }
  }

  // False when the segment misses the root's region.
  bool collectObjectsClipped(Point3F start, Point3F end, Vector<T>& out) const {
    if (!box.isContained(start) && !clipEnd(start, end))
      return false;
    if (!box.isContained(end) && !clipEnd(end, start))
      return false;
    collectObjectsUnclipped(start, end, out);
    return true;
  }

  void collectObjectsUnclipped(const Point3F& start, const Point3F& end, Vector<T>& out) const {
    for (const T& entry : objects)
      out.push_back(entry);
    if (!positive && !negative)
      return;
    const F32 ds = plane.distToPlane(start);
    const F32 de = plane.distToPlane(end);
    const bool sa = ds > 0.0f;
    const bool sb = de > 0.0f;
    if (sa == sb) {
      if (const BVPT* child = sa ? positive : negative)
        child->collectObjectsUnclipped(start, end, out);
      return;
    }
    const Point3F dir = end - start;
    const F32 den = mDot(plane, dir);
    if (den == 0.0f)
      return;
    const F32 t = -ds / den;
    const Point3F mid = t > 0.0f ? start + dir * t : start;
    const Point3F& posEnd = sa ? start : end;
    const Point3F& negEnd = sa ? end : start;
    if (positive)
      positive->collectObjectsUnclipped(posEnd, mid, out);
    if (negative)
      negative->collectObjectsUnclipped(mid, negEnd, out);
  }

  void clear() {
    delete positive;
    delete negative;
    positive = negative = nullptr;
    objects.clear();
    objects.compact();
    resetFields();
  }

  // The number of nodes and the deepest depth below (and including) this node (tests).
  void measure(U32* nodes, U32* deepest) const {
    *nodes += 1;
    if (depth > *deepest)
      *deepest = depth;
    if (positive)
      positive->measure(nodes, deepest);
    if (negative)
      negative->measure(nodes, deepest);
  }

  PlaneF plane;
  Vector<T> objects;
  BVPT* positive;
  BVPT* negative;
  S32 splitAxis;
  S32 excludedAxis;
  Box3F box;
  U32 depth;  // 0 at the root

private:
  void reset() {
    positive = negative = nullptr;
    resetFields();
  }
  void resetFields() {
    plane = PlaneF(0, 0, 0, 0);
    splitAxis = AxisNone;
    excludedAxis = AxisNone;
    box.min.set(3.40282e+38f, 3.40282e+38f, 3.40282e+38f);
    box.max.set(-3.40282e+38f, -3.40282e+38f, -3.40282e+38f);
    depth = 0;
  }
  // Moves `from` (outside the region) to where from -> to enters it; false when it does not.
  bool clipEnd(Point3F& from, const Point3F& to) const {
    F32 t;
    Point3F normal;
    if (!box.collideLine(from, to, &t, &normal) || t < 0.0f || t > 1.0f)
      return false;
    from = from + (to - from) * t;
    return true;
  }
};

#endif
