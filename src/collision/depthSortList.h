// DepthSortList: a clipped poly list for projections. The consumer sets it up with the
// projection's space and a box (set), lets the world's objects add their polygons, and asks for a
// depth partition: a convex region of the projection cut into pieces, each lying on the nearest
// polygon that covers it.
//
// List space: x across, y along the projection (depth, growing away from the viewer or light),
// z up. Kept polygons face the viewer (normal y < -0.05) and are clipped to
// -hx <= x <= hx, 0 <= y <= extent.y, -hz <= z <= hz.
//
// Sorting is lazy: polygons are ordered by their smallest depth (yMin), and each partition step
// settles one more sort position (sortNext), splitting polygons whose order cannot be decided.
// Polygons and extents only grow while sorting. Bit 0 of a polygon's flags (allowClipping at
// begin) marks an occluder: only occluders hide what lies behind them.
//
// The split scratch lists, the work lists, the current sort and the split mode are shared by all
// depth-sort lists: one sort or partition at a time, main thread only.
#ifndef KALVO_COLLISION_DEPTHSORTLIST_H
#define KALVO_COLLISION_DEPTHSORTLIST_H

#include "collision/clippedPolyList.h"

class DepthSortList : public ClippedPolyList {
public:
  struct PolyExtents {
    F32 xMin, xMax, yMin, yMax, zMin, zMax;
  };

  static constexpr F32 DEPTH_TOL = 0.01f;
  static constexpr F32 SPLIT_TOL = 0.0005f;
  static constexpr F32 XZ_TOL = 0.0f;
  static bool renderWithDepth;

  DepthSortList();
  ~DepthSortList() override;

  void clear();
  void clearSort() {
    mBase = -1;
    mMaxTouched = 0;
  }
  // toList: projection space into list space (becomes the base transform); extent (2r, depth, 2r).
  void set(const MatrixF& toList, const Point3F& extent);

  void end() override;
  bool getMapping(MatrixF* mat, Box3F* box) override;

  void sort();
  // Cuts the convex region with the given corners (list space; x and z matter) into pieces on the
  // visible polygons: one entry per piece in `partition` (first index and count into
  // `partitionPoints`), the pieces' corners in `partitionPoints`.
  void depthPartition(const Point3F* points, U32 count, Vector<Poly>& partition,
                      Vector<Point3F>& partitionPoints);

  const PolyExtents& getExtents(U32 polyIndex) const { return mPolyExtentsList[polyIndex]; }
  void getOrderedPoly(U32 position, Poly** poly, PolyExtents** extents) {
    *poly = &mPolyList[mPolyIndexList[position]];
    *extents = &mPolyExtentsList[mPolyIndexList[position]];
  }
  U32 getSortedCount() const { return mPolyIndexList.size(); }

  void render();
  static void wireCube(const Point3F& halfSize, const Point3F& centre);

  Vector<PolyExtents> mPolyExtentsList;
  Vector<U32> mPolyIndexList;  // sort order: polygon indices, front to back once sorted
  Point3F mExtent;             // half extent
  S32 mBase = -1;              // sort position being settled; -1 unsorted
  S32 mMaxTouched = 0;         // highest position reordered by swaps and splits

private:
  void setExtents(const Poly& poly, PolyExtents& ext) const;
  void sortByYExtents();
  void setBase(S32 position);
  bool sortNext();
  void handleOverlap(U32 qIndex, const Point3F& n, F32 qd, S32& i, bool& swapped);
  bool overlap(const Poly& a, const Poly& b) const;
  bool splitPoly(const Poly& src, const Point3F& n, F32 k, Poly& front, Poly& back);
  void cookieCutter(const Poly& cutter, const PolyExtents& cutterExtents, Poly piece,
                    Vector<Poly>& scraps, Vector<Poly>& cookies, Vector<Point3F>& cookiePoints);

  // Base cache, refreshed whenever the base changes.
  U32 mBasePoly = 0;     // polygon index
  Point3F mBaseNormal;
  F32 mBaseDot = 0.0f;   // normal . q for q on the base's plane
  F32 mBaseYMax = 0.0f;
  PolyExtents mBaseExtents{};
};

#endif
