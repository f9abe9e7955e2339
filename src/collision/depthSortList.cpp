// The depth-sort list (depthSortList.h).
#include "collision/depthSortList.h"

#include <algorithm>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"

// Orders clipped polygons by depth along y, nearest first, and cuts a region into the pieces of
// them that show. set lays out the clip box, end closes each polygon and records its extents and
// index, and sort or depthPartition then settles positions one by one through sortNext, splitting
// polygons where reordering is not enough. mPolyList and mPolyExtentsList run in parallel while
// mPolyIndexList alone holds the order, so a split has to extend all three. mBase is the position
// being settled.
bool DepthSortList::renderWithDepth = false;

namespace {

// Shared scratch: the corner lists of a split and the partition's work lists, reused from call
// to call so that a partition normally allocates nothing.
struct Scratch {
  Vector<U32> frontVerts, backVerts;
  Vector<ClippedPolyList::Poly> workA, workB, junk;
  Scratch() {
    frontVerts.reserve(256);
    backVerts.reserve(256);
    workA.reserve(256);
    workB.reserve(256);
    junk.reserve(256);
  }
};
Scratch& scratch() {
  static Scratch s;
  return s;
}

// Split mode: strict while sorting, "always return front and back" while cutting the partition.
bool gAlwaysReturnFrontAndBack = false;
U32 gBadSpots = 0;
DepthSortList* gCurrentSort = nullptr;

// Debug drawing: the sort position to draw alone ($only; negative draws all).
S32 gOnly = -1;
struct RegisterOnly {
  RegisterOnly() { Con::addVariable("only", TypeS32, &gOnly); }
} gRegisterOnly;

// Corner c has x = +1 if c & 4, y = +1 if c & 2, z = +1 if c & 1.
const Point3F cubePoints[8] = {
    Point3F(-1, -1, -1), Point3F(-1, -1, 1), Point3F(-1, 1, -1), Point3F(-1, 1, 1),
    Point3F(1, -1, -1),  Point3F(1, -1, 1),  Point3F(1, 1, -1),  Point3F(1, 1, 1)};
const F32 cubeColors[8][4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1},
                              {1, 1, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}};
const U32 cubeFaces[6][4] = {{0, 2, 6, 4}, {0, 2, 3, 1}, {0, 1, 5, 4},
                             {3, 2, 6, 7}, {7, 6, 4, 5}, {3, 7, 5, 1}};

// Edge line in x and z of the edge from a to b: value e . q - k is negative inside.
struct EdgeLine {
  // (ex, ez) is not normalised, so only the sign of value is used. The edge from (0, 0) to (1, 0)
  // in x and z gives ex = 0, ez = 1, k = 0: points with z < 0 are inside, so corners run clockwise
  // with x to the right and z up.
  F32 ex, ez, k;
  EdgeLine(const Point3F& a, const Point3F& b) : ex(a.z - b.z), ez(b.x - a.x) {
    k = ex * a.x + ez * a.z;
  }
  F32 value(const Point3F& q) const { return ex * q.x + ez * q.z - k; }
};

}  // namespace

DepthSortList::DepthSortList() : mExtent(0.0f, 0.0f, 0.0f), mBaseNormal(0.0f, 0.0f, 0.0f) {}

DepthSortList::~DepthSortList() = default;

void DepthSortList::clear() {
  ClippedPolyList::clear();
  mPolyExtentsList.clear();
  mPolyIndexList.clear();
  mBase = -1;
  mMaxTouched = 0;
}

// The planes point out of a box centred on 0 in x and z but starting at y = 0: extent (4, 6, 2)
// gives x in [-2, 2], y in [0, 6] and z in [-1, 1].
void DepthSortList::set(const MatrixF& toList, const Point3F& extent) {
  setBaseTransform(toList);
  mNormal.set(0.0f, 1.0f, 0.0f);
  mExtent = extent * 0.5f;
  const F32 hx = mExtent.x, hy = mExtent.y, hz = mExtent.z;
  mPlaneList.setSize(6);
  mPlaneList[0] = PlaneF(-1, 0, 0, -hx);
  mPlaneList[1] = PlaneF(1, 0, 0, -hx);
  mPlaneList[2] = PlaneF(0, -1, 0, 0);
  mPlaneList[3] = PlaneF(0, 1, 0, -2.0f * hy);
  mPlaneList[4] = PlaneF(0, 0, -1, -hz);
  mPlaneList[5] = PlaneF(0, 0, 1, -hz);
}

bool DepthSortList::getMapping(MatrixF* mat, Box3F* box) {
  *mat = mMatrix;
  mat->inverse();
  *box = Box3F(-mExtent.x, 0.0f, -mExtent.z, mExtent.x, 2.0f * mExtent.y, mExtent.z);
  return true;
}

void DepthSortList::end() {
  if (mPolyList.empty())
    return;
  // Drops polygons that face towards +y or stand nearly edge-on. The rest have plane.y below
  // -0.05, which depthPartition relies on when it divides by it.
  if (mPolyList.last().plane.y >= -0.05f) {
    dropLast();
    return;
  }
  // The base class may remove the polygon while closing it. The size shows this, and then no
  // extents or index may be added, or the lists would fall out of step.
  const U32 count = mPolyList.size();
  ClippedPolyList::end();
  if (mPolyList.size() != count)
    return;
  // A polygon accepted unclipped with fewer than three corners covers nothing and has no
  // extents to sort by.
  if (mPolyList.last().vertexCount < 3) {
    dropLast();
    return;
  }
  mPolyExtentsList.increment();
  setExtents(mPolyList.last(), mPolyExtentsList.last());
  mPolyIndexList.push_back(count - 1);
}

void DepthSortList::setExtents(const Poly& poly, PolyExtents& ext) const {
  const Point3F& p0 = mVertexList[mIndexList[poly.vertexStart]].point;
  ext.xMin = ext.xMax = p0.x;
  ext.yMin = ext.yMax = p0.y;
  ext.zMin = ext.zMax = p0.z;
  for (U32 k = 1; k < poly.vertexCount; k++) {
    const Point3F& p = mVertexList[mIndexList[poly.vertexStart + k]].point;
    if (p.x < ext.xMin)
      ext.xMin = p.x;
    else if (p.x > ext.xMax)
      ext.xMax = p.x;
    if (p.y < ext.yMin)
      ext.yMin = p.y;
    else if (p.y > ext.yMax)
      ext.yMax = p.y;
    if (p.z < ext.zMin)
      ext.zMin = p.z;
    else if (p.z > ext.zMax)
      ext.zMax = p.z;
  }
}

void DepthSortList::sortByYExtents() {
  gCurrentSort = this;
  const PolyExtents* ext = mPolyExtentsList.address();
  std::sort(mPolyIndexList.begin(), mPolyIndexList.end(),
            [ext](U32 a, U32 b) { return ext[a].yMin < ext[b].yMin; });
}

// Takes copies, so it must run again whenever the polygon at mBase is replaced, split or moved.
// mBaseDot is -d: a point is in front of the base when its dot product with mBaseNormal exceeds
// mBaseDot.
void DepthSortList::setBase(S32 position) {
  mBase = position;
  mBasePoly = mPolyIndexList[position];
  const Poly& p = mPolyList[mBasePoly];
  mBaseNormal.set(p.plane.x, p.plane.y, p.plane.z);
  mBaseDot = -p.plane.d;
  mBaseExtents = mPolyExtentsList[mBasePoly];
  mBaseYMax = mBaseExtents.yMax;
}

void DepthSortList::sort() {
  gCurrentSort = this;
  sortByYExtents();
  mBase = -1;
  while (sortNext()) {
  }
}

// Compares the next base with the polygons after it, cheapest tests first, and reorders or splits
// where one of them should come earlier. Returns false once mBase has passed the end.
bool DepthSortList::sortNext() {
  const S32 size = S32(mPolyIndexList.size());
  if (mBase >= size)
    return false;
  mBase++;
  if (mBase >= size)
    return false;
  setBase(mBase);
  gBadSpots = 0;
  gAlwaysReturnFrontAndBack = false;
  bool swapped = false;
  S32 i = 0;
  while (mBase + i + 1 < S32(mPolyIndexList.size())) {
    i++;
    const S32 j = mBase + i;
    const U32 qIndex = mPolyIndexList[j];
    const PolyExtents& e = mPolyExtentsList[qIndex];
    // Positions beyond mMaxTouched are taken to be still in yMin order, so the first of them that
    // starts past the base ends the search: with a base yMax of 5, a yMin of 6 means the later
    // ones start at 6 or more. Touched positions may be out of order and are all looked at.
    if (j > mMaxTouched && mBaseYMax <= e.yMin + DEPTH_TOL)
      return true;
    if (e.xMax - XZ_TOL <= mBaseExtents.xMin || e.xMin + XZ_TOL >= mBaseExtents.xMax ||
        e.zMax - XZ_TOL <= mBaseExtents.zMin || e.zMin + XZ_TOL >= mBaseExtents.zMax)
      continue;
    const Poly& q = mPolyList[qIndex];
    const Poly& base = mPolyList[mBasePoly];
    bool behind = true;
    for (U32 k = 0; k < q.vertexCount && behind; k++)
      behind = mDot(mBaseNormal, mVertexList[mIndexList[q.vertexStart + k]].point) <=
               mBaseDot + DEPTH_TOL;
    if (behind)
      continue;
    // Copied out because handleOverlap can grow mPolyList, which may move the polygons that q and
    // base refer to.
    const Point3F qn(q.plane.x, q.plane.y, q.plane.z);
    const F32 qd = -q.plane.d;
    bool inFront = true;
    for (U32 k = 0; k < base.vertexCount && inFront; k++)
      inFront = mDot(qn, mVertexList[mIndexList[base.vertexStart + k]].point) >= qd - DEPTH_TOL;
    if (inFront)
      continue;
    if (overlap(base, q))
      handleOverlap(qIndex, qn, qd, i, swapped);
  }
  return true;
}

// Tries the mildest remedy first: move Q before the base, split the base by Q's plane, split Q by
// the base's plane, and last move Q regardless. i is set so that the loop in sortNext, which adds
// 1 first, resumes at the right polygon.
void DepthSortList::handleOverlap(U32 qIndex, const Point3F& n, F32 qd, S32& i, bool& swapped) {
  bool move = false;
  // After a move these plane tests are skipped until a split succeeds, since polygons that overlap
  // in a cycle could otherwise take turns in front for ever.
  if (!swapped) {
    const Poly& base = mPolyList[mBasePoly];
    const Poly& q = mPolyList[qIndex];
    bool baseBehind = true;
    for (U32 k = 0; k < base.vertexCount && baseBehind; k++)
      baseBehind = mDot(n, mVertexList[mIndexList[base.vertexStart + k]].point) <= qd + DEPTH_TOL;
    if (baseBehind) {
      move = true;
    } else {
      bool qInFront = true;
      for (U32 k = 0; k < q.vertexCount && qInFront; k++)
        qInFront = mDot(mBaseNormal, mVertexList[mIndexList[q.vertexStart + k]].point) >=
                   mBaseDot - DEPTH_TOL;
      move = qInFront;
    }
  }
  if (!move) {
    Poly front, back;
    const Poly basePoly = mPolyList[mBasePoly];
    if (splitPoly(basePoly, n, qd, front, back)) {
      // The base keeps the part in front of Q's plane; the part behind follows it in the order.
      mPolyList[mBasePoly] = front;
      setExtents(mPolyList[mBasePoly], mPolyExtentsList[mBasePoly]);
      mPolyList.push_back(back);
      mPolyExtentsList.increment();
      setExtents(mPolyList.last(), mPolyExtentsList.last());
      mPolyIndexList.insert(U32(mBase + 1));
      mPolyIndexList[U32(mBase + 1)] = mPolyList.size() - 1;
      setBase(mBase);
      // The insertion pushed Q back one place; i follows it, and the loop resumes behind it.
      i += 1;
      mMaxTouched += 1;
      swapped = false;
      return;
    }
    const Poly qPoly = mPolyList[qIndex];
    if (splitPoly(qPoly, mBaseNormal, mBaseDot, front, back)) {
      // Q's part in front of the base becomes the base; the rest stays where Q was.
      mPolyList.push_back(front);
      mPolyExtentsList.increment();
      setExtents(mPolyList.last(), mPolyExtentsList.last());
      mPolyIndexList.insert(U32(mBase));
      mPolyIndexList[U32(mBase)] = mPolyList.size() - 1;
      mPolyList[qIndex] = back;
      setExtents(mPolyList[qIndex], mPolyExtentsList[qIndex]);
      setBase(mBase);
      mMaxTouched += 1;
      // The old base now sits at mBase + 1 and is the first to be compared with the new one.
      i = 0;
      swapped = false;
      return;
    }
    // Neither plane gives a usable split, so Q is moved regardless, up to a limit that ends
    // cycles. With 10 positions and mBase = 7 the limit is 6: bad values 0 to 6 move Q, and 7
    // leaves the order alone.
    const U32 bad = gBadSpots++;
    if (S64(bad) > 2 * (S64(mPolyIndexList.size()) - mBase))
      return;
  }
  // Q goes in front of the base.
  const U32 q = mPolyIndexList[U32(mBase + i)];
  // Shifting keeps the order of the polygons between: [A, B, C, Q] becomes [Q, A, B, C]. With i =
  // 1 the loop then resumes at B, past the old base A, which has just been judged against Q.
  for (S32 k = mBase + i; k > mBase; k--)
    mPolyIndexList[U32(k)] = mPolyIndexList[U32(k - 1)];
  mPolyIndexList[U32(mBase)] = q;
  setBase(mBase);
  mMaxTouched = getMax(mMaxTouched, mBase + i);
  i = 1;
  swapped = true;
}

// Walks the corners once and fills both sides; a corner on the plane goes to both. The results get
// new runs at the end of mIndexList, so the run of src stays unchanged.
bool DepthSortList::splitPoly(const Poly& src, const Point3F& n, F32 k, Poly& front,
                              Poly& back) {
  // front or back may be src itself (the cookie cutter cuts a piece in place).
  const Poly p = src;
  Scratch& s = scratch();
  s.frontVerts.clear();
  s.backVerts.clear();
  const U32 vertexCount = mVertexList.size();
  // Scaled by n . n so that the tolerance remains a distance when n is not of unit length, as with
  // the raw edge normals from cookieCutter.
  const F32 tol2 = SPLIT_TOL * SPLIT_TOL * mDot(n, n);
  auto side = [&](const Point3F& q) {
    const F32 d = mDot(n, q) - k;
    return d * d <= tol2 ? 0 : (d > 0.0f ? 1 : -1);
  };
  bool anyFront = false, anyBack = false;
  if (p.vertexCount) {
    U32 prevIndex = mIndexList[p.vertexStart + p.vertexCount - 1];
    S32 prevSide = side(mVertexList[prevIndex].point);
    for (U32 c = 0; c < p.vertexCount; c++) {
      const U32 currIndex = mIndexList[p.vertexStart + c];
      // A copy, because the push_back below may move the vertices.
      const Point3F curr = mVertexList[currIndex].point;
      const S32 currSide = side(curr);
      if (prevSide * currSide < 0) {
        const Point3F prev = mVertexList[prevIndex].point;
        const F32 nc = mDot(n, curr);
        Vertex x;
        // Goes from curr towards prev: with n . curr = -1, n . prev = 3 and k = 0 the factor is 1
        // / 4. The two lie strictly on opposite sides, so the divisor is not zero.
        x.point = curr + (prev - curr) * ((k - nc) / (mDot(n, prev) - nc));
        x.mask = 0;
        mVertexList.push_back(x);
        s.frontVerts.push_back(mVertexList.size() - 1);
        s.backVerts.push_back(mVertexList.size() - 1);
      }
      if (currSide >= 0)
        s.frontVerts.push_back(currIndex);
      if (currSide <= 0)
        s.backVerts.push_back(currIndex);
      anyFront |= currSide > 0;
      anyBack |= currSide < 0;
      prevIndex = currIndex;
      prevSide = currSide;
    }
  }
  if (!gAlwaysReturnFrontAndBack) {
    // Touching the plane is not enough for a split. On refusal the new vertices are removed again.
    if (!(s.frontVerts.size() >= 3 && s.backVerts.size() >= 3 && anyFront && anyBack)) {
      mVertexList.setSize(vertexCount);
      front.vertexCount = 0;
      back.vertexCount = 0;
      return false;
    }
  } else {
    // A side holding only corners on the plane has no area; it is emptied so that cookieCutter can
    // test vertexCount.
    if (!anyFront)
      s.frontVerts.clear();
    if (!anyBack)
      s.backVerts.clear();
  }
  front = p;
  back = p;
  front.vertexStart = mIndexList.size();
  front.vertexCount = s.frontVerts.size();
  back.vertexStart = front.vertexStart + front.vertexCount;
  back.vertexCount = s.backVerts.size();
  for (U32 v : s.frontVerts)
    mIndexList.push_back(v);
  for (U32 v : s.backVerts)
    mIndexList.push_back(v);
  return true;
}

// Compares the outlines in x and z only. The averages at the end catch cases the edge tests miss,
// such as b lying wholly inside a, or two equal outlines, whose edge midpoints lie on the other's
// edges and do not count as inside.
bool DepthSortList::overlap(const Poly& a, const Poly& b) const {
  auto corner = [&](const Poly& p, U32 c) -> const Point3F& {
    return mVertexList[mIndexList[p.vertexStart + c]].point;
  };
  for (U32 ca = 0; ca < a.vertexCount; ca++) {
    const Point3F& aPrev = corner(a, ca == 0 ? a.vertexCount - 1 : ca - 1);
    const Point3F& aCurr = corner(a, ca);
    const EdgeLine aLine(aPrev, aCurr);
    const Point3F mid = (aPrev + aCurr) * 0.5f;
    bool midInside = true;
    for (U32 cb = 0; cb < b.vertexCount; cb++) {
      const Point3F& bPrev = corner(b, cb == 0 ? b.vertexCount - 1 : cb - 1);
      const Point3F& bCurr = corner(b, cb);
      const EdgeLine bLine(bPrev, bCurr);
      if (bLine.value(mid) >= 0.0f)
        midInside = false;
      if (bLine.value(aPrev) * bLine.value(aCurr) < 0.0f &&
          aLine.value(bPrev) * aLine.value(bCurr) < 0.0f)
        return true;
    }
    if (midInside)
      return true;
  }
  auto averageInside = [&](const Poly& inner, const Poly& outer) {
    if (!inner.vertexCount || !outer.vertexCount)
      return false;
    Point3F avg(0.0f, 0.0f, 0.0f);
    for (U32 c = 0; c < inner.vertexCount; c++)
      avg += corner(inner, c);
    avg /= F32(inner.vertexCount);
    for (U32 c = 0; c < outer.vertexCount; c++) {
      const EdgeLine line(corner(outer, c == 0 ? outer.vertexCount - 1 : c - 1), corner(outer, c));
      if (line.value(avg) > 0.0f)
        return false;
    }
    return true;
  };
  return averageInside(b, a) || averageInside(a, b);
}

void DepthSortList::cookieCutter(const Poly& cutter, const PolyExtents& cutterExtents, Poly piece,
                                 Vector<Poly>& scraps,
                                 Vector<Poly>& cookies, Vector<Point3F>& cookiePoints) {
  // sortNext switches back to strict mode, and depthPartition alternates between the two, so this
  // is set on each call.
  gAlwaysReturnFrontAndBack = true;
  // A piece whose bounds lie clear of the cutter's across would only be split into nothing and
  // restored: it goes to the scraps whole, as the cuts would leave it.
  if (piece.vertexCount) {
    F32 xMin = 1e30f, xMax = -1e30f, zMin = 1e30f, zMax = -1e30f;
    for (U32 c = 0; c < piece.vertexCount; c++) {
      const Point3F& p = mVertexList[mIndexList[piece.vertexStart + c]].point;
      xMin = getMin(xMin, p.x);
      xMax = getMax(xMax, p.x);
      zMin = getMin(zMin, p.z);
      zMax = getMax(zMax, p.z);
    }
    if (xMin > cutterExtents.xMax || xMax < cutterExtents.xMin || zMin > cutterExtents.zMax ||
        zMax < cutterExtents.zMin) {
      scraps.push_back(piece);
      return;
    }
  }
  const Poly whole = piece;
  const U32 indexCount = mIndexList.size();
  const U32 vertexCount = mVertexList.size();
  const U32 scrapCount = scraps.size();
  for (U32 c = 0; c < cutter.vertexCount && piece.vertexCount; c++) {
    const Point3F& prev =
        mVertexList[mIndexList[cutter.vertexStart + (c == 0 ? cutter.vertexCount - 1 : c - 1)]]
            .point;
    const Point3F& curr = mVertexList[mIndexList[cutter.vertexStart + c]].point;
    // Normal of the upright plane through this edge, pointing out of the cutter; y plays no part
    // in the cut.
    const Point3F n(prev.z - curr.z, 0.0f, curr.x - prev.x);
    // A cutter edge of no length across (clipping can repeat a corner) bounds nothing: as a cut
    // it would put every corner on its line and empty the piece.
    if (n.x == 0.0f && n.z == 0.0f)
      continue;
    const F32 k = mDot(n, prev);
    Poly outside;
    // piece shrinks to what lies inside this edge. A cutter spanning [1, 3] within a piece
    // spanning [0, 4], in both x and z, leaves four scraps and one cookie.
    splitPoly(piece, n, k, outside, piece);
    if (outside.vertexCount)
      scraps.push_back(outside);
  }
  if (piece.vertexCount) {
    // From here on vertexStart counts into cookiePoints instead of mIndexList.
    const U32 first = piece.vertexStart;
    piece.vertexStart = cookiePoints.size();
    cookies.push_back(piece);
    for (U32 c = 0; c < piece.vertexCount; c++)
      cookiePoints.push_back(mVertexList[mIndexList[first + c]].point);
    return;
  }
  // Nothing lay inside the cutter, so the cuts are undone and the piece stays whole instead of in
  // needless fragments.
  mIndexList.setSize(indexCount);
  mVertexList.setSize(vertexCount);
  scraps.setSize(scrapCount);
  scraps.push_back(whole);
}

// Goes from near to far and stops as soon as the region is used up. The points must form a convex
// outline; their y has no effect, since each piece takes its depth from the polygon it lies on.
void DepthSortList::depthPartition(const Point3F* points, U32 count, Vector<Poly>& partition,
                                   Vector<Point3F>& partitionPoints) {
  if (mBase < 0)
    sortByYExtents();
  Scratch& s = scratch();
  Vector<Poly>* region = &s.workA;
  Vector<Poly>* other = &s.workB;
  region->clear();
  other->clear();
  s.junk.clear();

  Poly start{};
  start.plane = PlaneF(0.0f, 0.0f, 0.0f, 0.0f);
  start.vertexStart = mIndexList.size();
  start.vertexCount = count;
  for (U32 c = 0; c < count; c++) {
    Vertex v;
    v.point = points[c];
    v.mask = 0;
    mVertexList.push_back(v);
    mIndexList.push_back(mVertexList.size() - 1);
  }
  region->push_back(start);

  for (S32 i = 0; !region->empty(); i++) {
    // Positions before mBase are already settled; others are sorted only when reached, so no work
    // is spent behind a region that is fully covered.
    if (i >= mBase && !sortNext())
      break;
    if (i >= S32(mPolyIndexList.size()))
      break;
    const Poly p = mPolyList[mPolyIndexList[U32(i)]];
    const PolyExtents pe = mPolyExtentsList[mPolyIndexList[U32(i)]];
    const U32 m = partitionPoints.size();
    // An occluding polygon uses up what it covers, and only its scraps go on to farther ones. With
    // any other polygon the scraps are discarded and the whole region goes on.
    const bool occludes = (p.polyFlags & 1) != 0;
    Vector<Poly>& scraps = occludes ? *other : s.junk;
    for (U32 r = 0; r < region->size(); r++)
      cookieCutter(p, pe, (*region)[r], scraps, partition, partitionPoints);
    // Kept polygons have plane y < -0.05, so the division is safe.
    for (U32 v = m; v < partitionPoints.size(); v++) {
      Point3F& q = partitionPoints[v];
      // Solves the plane for y: (0.6, -0.8, 0, 4) at x = 2, z = 0 gives -(1.2 + 4) / -0.8 = 6.5.
      // Points before m belong to nearer polygons and keep their depth.
      q.y = -(p.plane.x * q.x + p.plane.z * q.z + p.plane.d) / p.plane.y;
    }
    if (occludes) {
      region->clear();
      std::swap(region, other);
    }
  }
}

void DepthSortList::render() {
  wiiglPushMatrix();
  wiiglPushAttrib(GL_DEPTH_BUFFER_BIT);
  MatrixF inv = mBaseMatrix;
  inv.inverse();
  dglMultMatrix(&inv);
  if (!mVertexList.empty()) {
    // The points sit inside Vertex records, hence the stride; each polygon's run in mIndexList
    // picks from this array directly.
    wiiglVertexPointer(3, GL_FLOAT, sizeof(Vertex), &mVertexList[0].point.x);
    wiiglEnableClientState(GL_VERTEX_ARRAY);
    wiiglColor4f(1.0f, 0.0f, 0.0f, 0.25f);
    wiiglEnable(GL_BLEND);
    wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    wiiglEnable(GL_DEPTH_TEST);
    wiiglDepthMask(renderWithDepth ? 1 : 0);
    wiiglDisable(GL_CULL_FACE);
    for (U32 pos = 0; pos < mPolyIndexList.size(); pos++) {
      if (gOnly >= 0 && S32(pos) != gOnly)
        continue;
      const Poly& p = mPolyList[mPolyIndexList[pos]];
      if (p.vertexCount)
        wiiglDrawElements(GL_POLYGON, p.vertexCount, GL_UNSIGNED_INT,
                          &mIndexList[p.vertexStart]);
    }
    wiiglDisableClientState(GL_VERTEX_ARRAY);
    wiiglDisable(GL_BLEND);
  }
  const Point3F centre(0.0f, 0.5f * mExtent.y, 0.0f);
  for (const U32* face : cubeFaces) {
    wiiglBegin(GL_LINE_LOOP);
    for (U32 c = 0; c < 4; c++) {
      const U32 corner = face[c];
      const Point3F q(cubePoints[corner].x * mExtent.x + centre.x,
                      cubePoints[corner].y * mExtent.y + centre.y,
                      cubePoints[corner].z * mExtent.z + centre.z);
      wiiglColor4f(cubeColors[corner][0], cubeColors[corner][1], cubeColors[corner][2],
                   cubeColors[corner][3]);
      wiiglVertex3fv(&q.x);
    }
    wiiglEnd();
  }
  wiiglPopAttrib();
  wiiglPopMatrix();
}

// Draws in the current transform, whereas render multiplies in its own. The corners are at -1 and
// 1, so halfSize.x = 3 about centre.x = 1 spans -2 to 4.
void DepthSortList::wireCube(const Point3F& halfSize, const Point3F& centre) {
  wiiglDisable(GL_CULL_FACE);
  for (const U32* face : cubeFaces) {
    wiiglBegin(GL_LINE_LOOP);
    for (U32 c = 0; c < 4; c++) {
      const U32 corner = face[c];
      const Point3F q(cubePoints[corner].x * halfSize.x + centre.x,
                      cubePoints[corner].y * halfSize.y + centre.y,
                      cubePoints[corner].z * halfSize.z + centre.z);
      wiiglColor4f(cubeColors[corner][0], cubeColors[corner][1], cubeColors[corner][2],
                   cubeColors[corner][3]);
      wiiglVertex3fv(&q.x);
    }
    wiiglEnd();
  }
}
