// BVQuadTree and QuadTreeTracer (quadTree.h).
#include "terrain/quadTree.h"

#include <math.h>

#include "core/frameAllocator.h"
#include "scene/sceneContainer.h"

// ---- BVQuadTree --------------------------------------------------------------------------------

BVQuadTree::BVQuadTree(const BitVector* source) {
  if (source) {
    init(*source);
    return;
  }
  // The 32 bits give n = 5, so the default tree has 4 x 4 cells, all set, and three levels of side
  // 1, 2 and 4.
  BitVector all(32);
  all.set();
  init(all);
}

BVQuadTree::~BVQuadTree() { clear(); }

// The tree owns its bit vectors through raw pointers, so they are deleted before the list is
// emptied; init relies on this when it is called again.
void BVQuadTree::clear() {
  for (BitVector* level : mQTHierarchy)
    delete level;
  mQTHierarchy.clear();
  mSides.clear();
  mResolution = 0;
}

void BVQuadTree::init(const BitVector& source) {
  clear();
  // The rounded square root is only a first guess: the two loops settle n as the largest whole
  // number with n * n <= size. Bits past n * n are ignored.
  U32 n = U32(sqrt(F64(source.getSize())));
  while ((n + 1) * (n + 1) <= source.getSize())
    n++;
  while (n * n > source.getSize())
    n--;
  // Fewer than 2 x 2 points make no cell; the tree stays empty and isSet answers false for it.
  if (n < 2)
    return;
  const U32 cells = n - 1;
  BitVector* finest = new BitVector(cells * cells);
  finest->clear();
  for (U32 y = 0; y < cells; y++)
    for (U32 x = 0; x < cells; x++)
      if (source.test(y * n + x) || source.test(y * n + x + 1) || source.test((y + 1) * n + x) ||
          source.test((y + 1) * n + x + 1))
        finest->set(y * cells + x);
  mResolution = cells;
  mQTHierarchy.push_back(finest);
  mSides.push_back(cells);

  U32 depth = 0;
  // Ends as the whole part of log2(cells): 4 cells a side give depth 2, so the loop below adds the
  // levels of side 2 and 1.
  while ((2u << depth) <= cells)
    depth++;
  for (S32 k = S32(depth) - 1; k >= 0; k--) {
    const U32 side = 1u << k;
    // Each new level is pushed to the front, so index 0 is the level made just before, the next
    // finer one.
    const BitVector* finer = mQTHierarchy[0];
    const U32 finerSide = mSides[0];
    BitVector* level = new BitVector(side * side);
    level->clear();
    for (U32 y = 0; y < side; y++)
      for (U32 x = 0; x < side; x++) {
        bool any = false;
        for (U32 c = 0; c < 4 && !any; c++) {
          // Bit 0 of c picks the column and bit 1 the row of the four cells below.
          const U32 fx = 2 * x + (c & 1), fy = 2 * y + (c >> 1);
          any = fx < finerSide && fy < finerSide && finer->test(fy * finerSide + fx);
        }
        if (any)
          level->set(y * side + x);
      }
    mQTHierarchy.push_front(level);
    mSides.push_front(side);
  }
}

bool BVQuadTree::isSet(const Point2F& point, S32 level) const {
  if (mQTHierarchy.empty())
    return false;
  const S32 last = S32(mQTHierarchy.size()) - 1;
  level = level < 0 ? 0 : (level > last ? last : level);
  const U32 side = 1u << level;
  // Written as a negated test so that a NaN coordinate is refused too, before the conversion to
  // unsigned.
  if (!(point.x >= 0.0f && point.y >= 0.0f))
    return false;
  // At level 2 of a 4 x 4 tree the point (0.6, 0.3) falls in column 2, row 1, bit 6. A coordinate
  // of exactly 1 gives column or row 4 and is refused below.
  const U32 row = U32(point.y * F32(side));
  const U32 column = U32(point.x * F32(side));
  const U32 stored = mSides[U32(level)];
  if (row >= stored || column >= stored)
    return false;
  return mQTHierarchy[U32(level)]->test(row * stored + column);
}

// ---- QuadTreeTracer ----------------------------------------------------------------------------

namespace {

// A node still to visit: its first leaf cell, its level, and the part of the segment inside it.
struct TraceEntry {
  S32 x, y;
  S32 level;
  F32 t0, t1;
};

}  // namespace

bool QuadTreeTracer::castRay(const Point3F& start, const Point3F& end, RayInfo* info) {
  if (mTreeDepth == 0)
    return false;
  const F32 side = F32(1u << (mTreeDepth - 1));
  // In leaf units.
  const Point3F a(start.x * side, start.y * side, start.z);
  const Point3F d(end.x * side - a.x, end.y * side - a.y, end.z - start.z);
  // Zero marks an axis along which the segment does not move; it avoids a division by zero and
  // tells the child search to skip that midline.
  const F32 invX = a.x != end.x * side ? 1.0f / d.x : 0.0f;
  const F32 invY = a.y != end.y * side ? 1.0f / d.y : 0.0f;

  FrameAllocatorMarker marker;
  // A visit pops one entry and pushes at most three, so the stack grows by two a level at most; a
  // depth of 4 needs 7 of its 13 entries.
  const U32 capacity = 3 * mTreeDepth + 1;
  TraceEntry* stack = static_cast<TraceEntry*>(marker.alloc(capacity * sizeof(TraceEntry)));
  U32 top = 0;
  stack[top++] = {0, 0, S32(mTreeDepth) - 1, 0.0f, 1.0f};
  while (top) {
    const TraceEntry e = stack[--top];
    // The entry holds leaf cells, the height queries want node positions: first cell 4 at level 2
    // is node 1.
    const Point2I pos(e.x >> e.level, e.y >> e.level);
    const F32 za = a.z + d.z * e.t0, zb = a.z + d.z * e.t1;
    const F32 lo = minHeightAt(e.level, pos), hi = maxHeightAt(e.level, pos);
    if ((za < lo && zb < lo) || (za > hi && zb > hi))
      continue;
    if (e.level == 0) {
      // Copies, because the leaf test may change both values.
      F32 t0 = e.t0, t1 = e.t1;
      if (castRayInSquare(pos, start, end, &t0, &t1, info))
        return true;
      continue;
    }
    const S32 level = e.level - 1;
    if (top + 3 > capacity)
      return false;
    quadTreeChildrenInRayOrder(e.x, e.y, 1 << level, e.t0, e.t1, a, d, invX, invY,
                               [&](S32 x, S32 y, F32 t0, F32 t1) {
                                 stack[top++] = {x, y, level, t0, t1};
                               });
  }
  return false;
}
