// The shadow volume BSP of one directional light (shadowVolumeBSP.h).
#include "lighting/shadowVolumeBSP.h"

#include <string.h>

#include "platform/consoleLink.h"
#include "scene/lightInfo.h"

namespace {

// Records the space that a directional light's occluders shadow and measures how much of a polygon
// stays lit. buildPolyVolume turns an occluder into a chain of planes, insertPoly then filters the
// occluder down the tree and hangs copies of the chain where its pieces arrive, and
// getClippedSurfaceArea cuts a receiver by the tree and sums its lit pieces. The front of every
// plane in a chain is the shadowed side, so a piece in front of the last one is in shadow.
// Polygons are used up by sorting and clipping, and spent ones go to a free list.
constexpr F32 kSVSideEpsilon = 0.005f;
// Sets only where the third point of an edge plane lies; the planes are infinite, so a shadow
// doesn't end after this length.
constexpr F32 kSVSweepLength = 10.0f;
constexpr F32 kSVParallel = 1e20f;

bool gSVPointCountWarned = false;

// +1 in front, -1 behind, 0 on the plane.
inline S32 svClassify(const PlaneF& plane, const Point3F& p) {
  const F32 dist = plane.distToPlane(p);
  if (dist >= kSVSideEpsilon)
    return 1;
  if (dist <= -kSVSideEpsilon)
    return -1;
  return 0;
}

// Appends a point unless the polygon is full (a split adds at most one point to a convex
// piece, so only a polygon already at the limit can lose one).
inline void svAppendPoint(ShadowVolumeBSP::SVPoly* poly, const Point3F& p) {
  if (poly->mWindingCount < ShadowVolumeBSP::MaxPolyPoints)
    poly->mWinding[poly->mWindingCount++] = p;
  else
    ShadowVolumeBSP::acceptPointCount(ShadowVolumeBSP::MaxPolyPoints + 1);
}

}  // namespace

ShadowVolumeBSP::ShadowVolumeBSP()
    : mNodeChunker(DataChunker::ChunkSize, __FILE__, __LINE__),
      mPolyChunker(DataChunker::ChunkSize, __FILE__, __LINE__) {}

// The chunkers release every node and polygon at once.
ShadowVolumeBSP::~ShadowVolumeBSP() = default;

bool ShadowVolumeBSP::acceptPointCount(U32 count) {
  if (count <= MaxPolyPoints)
    return true;
  if (!gSVPointCountWarned) {
    gSVPointCountWarned = true;
    Con::warnf("ShadowVolumeBSP: a polygon of %u points (more than %u) is skipped", count,
               U32(MaxPolyPoints));
  }
  return false;
}

void ShadowVolumeBSP::resetPointCountWarning() { gSVPointCountWarned = false; }

ShadowVolumeBSP::SVNode* ShadowVolumeBSP::createNode() {
  SVNode* node = static_cast<SVNode*>(mNodeChunker.alloc(sizeof(SVNode)));
  // The chunker hands out raw memory and no constructor runs, so each field needs its value here.
  node->mFront = node->mBack = nullptr;
  node->mPlaneIndex = 0;
  node->mShadowVolume = kNoVolume;
  node->mSurfaceInfo = nullptr;
  return node;
}

ShadowVolumeBSP::SVPoly* ShadowVolumeBSP::createPoly() {
  SVPoly* poly;
  if (mFreePolys) {
    poly = mFreePolys;
    mFreePolys = poly->mNext;
  } else {
    poly = static_cast<SVPoly*>(mPolyChunker.alloc(sizeof(SVPoly)));
  }
  // A reused polygon still holds old data; its points may stay, as a count of 0 hides them.
  poly->mWindingCount = 0;
  poly->mPlane = PlaneF(0, 0, 0, 0);
  poly->mTarget = nullptr;
  poly->mShadowVolume = kNoVolume;
  poly->mNext = nullptr;
  poly->mSurfaceInfo = nullptr;
  return poly;
}

ShadowVolumeBSP::SVPoly* ShadowVolumeBSP::copyPoly(SVPoly* src) {
  SVPoly* poly = createPoly();
  memcpy(static_cast<void*>(poly), static_cast<const void*>(src), sizeof(SVPoly));
  poly->mTarget = nullptr;
  // Otherwise recycling the copy would also recycle the polygons that follow src in its list.
  poly->mNext = nullptr;
  return poly;
}

// Takes the whole list linked through mNext, so a polygon still in use must not be linked behind
// poly.
void ShadowVolumeBSP::recyclePoly(SVPoly* poly) {
  if (!poly)
    return;
  SVPoly* tail = poly;
  while (tail->mNext)
    tail = tail->mNext;
  tail->mNext = mFreePolys;
  mFreePolys = poly;
}

U32 ShadowVolumeBSP::addPlane(const PlaneF& plane) {
  planes.push_back(plane);
  return planes.size() - 1;
}

// Points on the plane don't count: distances 0, 0.003 and 2 give Front.
ShadowVolumeBSP::PolySide ShadowVolumeBSP::whichSide(const SVPoly* poly,
                                                      const PlaneF& plane) const {
  bool front = false, back = false;
  for (U32 i = 0; i < poly->mWindingCount; i++) {
    const S32 side = svClassify(plane, poly->mWinding[i]);
    front |= side > 0;
    back |= side < 0;
  }
  if (front && back)
    return Split;
  if (front)
    return Front;
  if (back)
    return Back;
  return On;
}

void ShadowVolumeBSP::splitPoly(const SVPoly* poly, const PlaneF& plane, SVPoly** frontOut,
                                SVPoly** backOut) {
  S32 sides[MaxPolyPoints];
  const U32 count = poly->mWindingCount;
  for (U32 i = 0; i < count; i++)
    sides[i] = svClassify(plane, poly->mWinding[i]);

  SVPoly* front = createPoly();
  SVPoly* back = createPoly();
  SVPoly* const pieces[2] = {front, back};
  for (SVPoly* piece : pieces) {
    piece->mPlane = poly->mPlane;
    piece->mTarget = poly->mTarget;
    piece->mShadowVolume = poly->mShadowVolume;
    piece->mSurfaceInfo = poly->mSurfaceInfo;
  }

  for (U32 i = 0; i < count; i++) {
    const U32 j = (i + 1) % count;
    const Point3F& p = poly->mWinding[i];
    if (sides[i] == 0) {
      svAppendPoint(front, p);
      svAppendPoint(back, p);
      continue;
    }
    svAppendPoint(sides[i] > 0 ? front : back, p);
    // A crossing is needed only between strictly opposite sides, as a point on the plane is
    // already in both pieces. A square with distances 1, 1, -1, -1 gets two crossings and splits
    // into two pieces of 4 points.
    if (sides[j] != -sides[i])
      continue;
    const Point3F edge = poly->mWinding[j] - p;
    const F32 den = mDot(plane, edge);
    // den is the difference of the two distances: from 3 to -1 it is -4, so t = 0.75.
    const F32 t = den == 0.0f ? kSVParallel : -(mDot(plane, p) + plane.d) / den;
    const Point3F crossing = p + edge * t;
    svAppendPoint(back, crossing);
    svAppendPoint(front, crossing);
  }
  *frontOut = front;
  *backOut = back;
}

void ShadowVolumeBSP::buildPolyVolume(SVPoly* poly, const LightInfo* light) {
  if (!light || light->mType != LightInfo::Vector || poly->mWindingCount == 0)
    return;
  const Point3F sweep = light->mDirection * kSVSweepLength;
  const U32 volume = shadowVolumes.size();
  shadowVolumes.push_back(nullptr);

  SVNode* last = nullptr;
  const U32 count = poly->mWindingCount;
  for (U32 i = 0; i < count; i++) {
    const Point3F& a = poly->mWinding[i];
    const Point3F& b = poly->mWinding[(i + 1) % count];
    if (a == b)
      continue;
    // Through a, b and b + sweep: normal (a - b) x sweep, (0, 0, 1) when that is zero.
    SVNode* node = createNode();
    node->mPlaneIndex = addPlane(PlaneF(a, b, b + sweep));
    node->mShadowVolume = volume;
    if (last)
      last->mFront = node;
    else
      shadowVolumes[volume] = node;
    last = node;
  }
  // The polygon's own plane closes the chain, so a square gives 4 edge nodes and this cap. The
  // cap's missing front child is how insertPoly and clipPoly recognise the inside of a volume.
  SVNode* cap = createNode();
  cap->mPlaneIndex = addPlane(poly->mPlane);
  cap->mShadowVolume = volume;
  if (last)
    last->mFront = cap;
  else
    shadowVolumes[volume] = cap;
  poly->mShadowVolume = volume;
}

// Pieces of one polygon share a volume index and may land in several slots, so each slot needs its
// own nodes to grow back children; the planes stay shared by index.
ShadowVolumeBSP::SVNode* ShadowVolumeBSP::copyVolume(U32 volume) {
  SVNode* first = nullptr;
  SVNode* last = nullptr;
  for (const SVNode* src = shadowVolumes[volume]; src; src = src->mFront) {
    SVNode* node = createNode();
    node->mPlaneIndex = src->mPlaneIndex;
    node->mShadowVolume = src->mShadowVolume;
    node->mSurfaceInfo = src->mSurfaceInfo;
    if (last)
      last->mFront = node;
    else
      first = node;
    last = node;
  }
  return first;
}

// Takes over poly and sets only the outputs that receive a piece, so callers must start both at
// null.
void ShadowVolumeBSP::sortPoly(SVPoly* poly, const PlaneF& plane, bool onIsFront,
                               SVPoly** front, SVPoly** back) {
  switch (whichSide(poly, plane)) {
    case Front:
      *front = poly;
      break;
    case Back:
      *back = poly;
      break;
    case On:
      (onIsFront ? *front : *back) = poly;
      break;
    case Split:
      splitPoly(poly, plane, front, back);
      recyclePoly(poly);
      break;
  }
}

void ShadowVolumeBSP::insertPoly(SVNode** slot, SVPoly* poly) {
  // An index that names no volume has no planes to insert, so the polygon is dropped.
  if (poly->mShadowVolume >= shadowVolumes.size()) {
    recyclePoly(poly);
    return;
  }
  SVNode* node = *slot;
  // The piece only chooses the slot; what goes in is the volume of the whole polygon it was cut
  // from.
  if (!node) {
    *slot = copyVolume(poly->mShadowVolume);
    recyclePoly(poly);
    return;
  }

  SVPoly* front = nullptr;
  SVPoly* back = nullptr;
  sortPoly(poly, planes[node->mPlaneIndex], true, &front, &back);
  if (front) {
    // Without a front child the piece lies inside that volume already.
    if (node->mFront)
      insertPoly(&node->mFront, front);
    else
      recyclePoly(front);
  }
  if (back) {
    if (!node->mFront)
      back->mTarget = node;
    insertPoly(&node->mBack, back);
  }
}

void ShadowVolumeBSP::clipPoly(SVNode* node, SVPoly** lit, SVPoly* poly) {
  if (!node) {
    recyclePoly(poly);
    return;
  }
  SVPoly* front = nullptr;
  SVPoly* back = nullptr;
  // On counts as behind here, so a surface lying in the plane of a cap, such as its own, isn't
  // shadowed by that cap.
  sortPoly(poly, planes[node->mPlaneIndex], false, &front, &back);
  if (front) {
    if (node->mFront)
      clipPoly(node->mFront, lit, front);
    else
      recyclePoly(front);  // inside a volume
  }
  if (back) {
    if (node->mBack) {
      clipPoly(node->mBack, lit, back);
    } else {
      back->mNext = *lit;
      *lit = back;
    }
  }
}

F32 ShadowVolumeBSP::getPolySurfaceArea(const SVPoly* poly) const {
  F32 area = 0.0f;
  for (; poly; poly = poly->mNext) {
    Point3F sum(0, 0, 0);
    const U32 count = poly->mWindingCount;
    for (U32 i = 0; i < count; i++)
      sum += mCross(poly->mWinding[i], poly->mWinding[(i + 1) % count]);
    // The cross products add up to twice the area along the normal: a unit square gives 2, halved
    // to 1. Dropping the sign for each piece keeps opposite windings from cancelling.
    const F32 dot = mDot(poly->mPlane, sum);
    area += dot < 0.0f ? dot * -0.5f : dot * 0.5f;
  }
  return area;
}

// Uses up poly: lit pieces are recycled here and shadowed ones in clipPoly, so a caller that still
// needs the polygon must pass a copy. A null start gives 0.
F32 ShadowVolumeBSP::getClippedSurfaceArea(SVNode* start, SVPoly* poly) {
  SVPoly* lit = nullptr;
  clipPoly(start, &lit, poly);
  const F32 area = getPolySurfaceArea(lit);
  recyclePoly(lit);
  return area;
}
