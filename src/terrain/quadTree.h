// General quad-tree helpers for height-field work.
//
// BVQuadTree: a pyramid of bit vectors over a square grid. Level k is a 2^k x 2^k grid of bits
// (level 0 one bit), the last level the finest; a bit is set when any bit under it is. It is built
// from a square of n x n point bits: the finest level has (n - 1) x (n - 1) cells, a cell set when
// any of its four corner points is.
//
// QuadTreeTracer: a ray caster over a min/max height quad tree of depth D (levels 0..D - 1, level
// D - 1 the root, level 0 the leaves), side 2^(D - 1) leaves mapped to 0..1 in x and y. A subclass
// gives the height range of a node and the ray test inside one leaf; the descent visits the
// children a segment passes in ray order and prunes nodes the segment passes wholly above or below,
// so the first hit found is the nearest.
//
// FrustrumCuller (frustrumCuller.cpp): a box-against-view test in the space of the model-view
// current at init. init takes the device frustum and model-view, the four side planes (and a
// fifth, the far plane, kept but not tested) and the far distance from the client scene's sky
// (500 without one); while "$lockFrustrum" is true it keeps what it had, so a frozen view can be
// inspected from elsewhere. Static state, main thread only; nothing in the system calls it.
#ifndef KALVO_TERRAIN_QUADTREE_H
#define KALVO_TERRAIN_QUADTREE_H

#include "core/bitVector.h"
#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mPlane.h"
#include "math/mPoint.h"
#include "platform/types.h"

struct RayInfo;
class SceneState;

// One step of a min/max quad-tree ray descent (the terrain's ray cast and QuadTreeTracer): the
// children of the node with first cell (x, y) and children of side `half` cells that the segment
// part t0..t1 passes, handed to push(x, y, t0, t1) in reverse ray order, so that a stack pops the
// child holding t0 first and the first hit found is the nearest. `a` and `d` are the segment's
// start and direction in cells; invX and invY its inverse x and y extents (0: none on that axis).
// Per axis, the start child lies before a midline crossing taken in t0..t1 on the side the ray
// comes from (by its direction, so side and crossing always agree), and without a crossing on the
// side the middle of t0..t1 lies on.
template <class Push>
inline void quadTreeChildrenInRayOrder(S32 x, S32 y, S32 half, F32 t0, F32 t1, const Point3F& a,
                                       const Point3F& d, F32 invX, F32 invY, Push&& push) {
  constexpr F32 kNone = 3.4028235e38f;
  F32 tx = kNone, ty = kNone;
  if (invX != 0.0f) {
    tx = (F32(x + half) - a.x) * invX;
    if (tx <= t0)
      tx = kNone;
  }
  if (invY != 0.0f) {
    ty = (F32(y + half) - a.y) * invY;
    if (ty <= t0)
      ty = kNone;
  }
  const F32 tm = 0.5f * (t0 + t1);
  const S32 cx = x + (tx <= t1 ? (d.x > 0.0f ? 0 : half)
                               : ((a.x + d.x * tm) >= F32(x + half) ? half : 0));
  const S32 cy = y + (ty <= t1 ? (d.y > 0.0f ? 0 : half)
                               : ((a.y + d.y * tm) >= F32(y + half) ? half : 0));
  const S32 fx = cx == x ? x + half : x;  // the other child in x
  const S32 fy = cy == y ? y + half : y;
  if (tx > t1 && ty > t1) {
    push(cx, cy, t0, t1);
  } else if (tx < ty) {
    if (ty <= t1)
      push(fx, fy, ty, t1);
    push(fx, cy, tx, ty < t1 ? ty : t1);
    push(cx, cy, t0, tx);
  } else if (ty < tx) {
    if (tx <= t1)
      push(fx, fy, tx, t1);
    push(cx, fy, ty, tx < t1 ? tx : t1);
    push(cx, cy, t0, ty);
  } else {
    push(fx, fy, tx, t1);
    push(cx, cy, t0, tx);
  }
}

class BVQuadTree {
public:
  // From the given point bits; without any, from a 32-bit vector with every bit set.
  explicit BVQuadTree(const BitVector* source = nullptr);
  ~BVQuadTree();
  BVQuadTree(const BVQuadTree&) = delete;
  BVQuadTree& operator=(const BVQuadTree&) = delete;

  void init(const BitVector& source);
  // The point's coordinates are fractions 0..1 of the grid; the level is clamped to the tree.
  bool isSet(const Point2F& point, S32 level) const;
  bool isClear(const Point2F& point, S32 level) const { return !isSet(point, level); }

  U32 getNumLevels() const { return mQTHierarchy.size(); }
  U32 getResolution() const { return mResolution; }
  // Side of level `level` (2^level, the finest the resolution).
  U32 getLevelSide(U32 level) const { return mSides[level]; }

private:
  void clear();
  Vector<BitVector*> mQTHierarchy;  // level 0 first
  Vector<U32> mSides;
  U32 mResolution = 0;
};

class QuadTreeTracer {
public:
  explicit QuadTreeTracer(U32 treeDepth) : mTreeDepth(treeDepth) {}
  virtual ~QuadTreeTracer() {}

  virtual F32 minHeightAt(S32 level, const Point2I& pos) = 0;
  virtual F32 maxHeightAt(S32 level, const Point2I& pos) = 0;
  // The test inside leaf `pos` for the segment part t0..t1 (in and out); on a hit it fills info.
  virtual bool castRayInSquare(const Point2I& pos, const Point3F& start, const Point3F& end,
                               F32* t0, F32* t1, RayInfo* info) = 0;

  // start and end with x, y in 0..1 over the tree; needs the frame allocator.
  bool castRay(const Point3F& start, const Point3F& end, RayInfo* info);

protected:
  U32 mTreeDepth;
};

class FrustrumCuller {
public:
  enum : S32 {
    MaxClipPlanes = 5,
    FarMask = 0x40,  // the mask bit of the far-distance test
  };

  static void init(SceneState* state);
  // The distance from the camera to the box (per-axis gaps, 0 inside).
  static F32 getBoxDistance(const Box3F& box);
  // -1 when the box is outside a tested plane (by more than `expand`) or at or beyond the far
  // distance; else the bits of the planes it straddles, and FarMask when it may reach past the
  // far distance. Plane i is tested when bit i of the mask is set, the far distance with FarMask.
  static S32 testBoxVisibility(const Box3F& box, S32 mask, F32 expand);

  static SceneState* mSceneState;
  static Point3F mCamPos;
  static PlaneF mClipPlane[MaxClipPlanes];
  static S32 mNumClipPlanes;
  static F32 mFarDistance;
};

#endif
