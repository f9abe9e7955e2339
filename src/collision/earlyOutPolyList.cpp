// The early-out poly list (earlyOutPolyList.h).
#include "collision/earlyOutPolyList.h"

namespace {
// Clip planes past this many have no mask bit (a shift by 32 or more is undefined).
constexpr U32 kMaskPlanes = 32;
}  // namespace

EarlyOutPolyList::EarlyOutPolyList() : mNormal(0.0f, 0.0f, 0.0f) { mIndexList.reserve(100); }

EarlyOutPolyList::~EarlyOutPolyList() = default;

void EarlyOutPolyList::clear() {
  mPolyList.clear();
  mVertexList.clear();
  mIndexList.clear();
  mPolyPlaneList.clear();
  mEarlyOut = false;
}

U32 EarlyOutPolyList::outsideMask(const Point3F& p) const {
  U32 mask = 0;
  const U32 n = getMin(U32(mPlaneList.size()), kMaskPlanes);
  for (U32 i = 0; i < n; i++)
    if (mPlaneList[i].distToPlane(p) > 0.0f)
      mask |= 1u << i;
  return mask;
}

U32 EarlyOutPolyList::addPoint(const Point3F& p) {
  if (mEarlyOut)
    return 0;
  Vertex v;
  toListSpace(p, &v.point);
  v.mask = outsideMask(v.point);
  mVertexList.push_back(v);
  if (v.mask == 0)
    mEarlyOut = true;
  return mVertexList.size() - 1;
}

U32 EarlyOutPolyList::addPlane(const PlaneF& plane) {
  PlaneF out;
  mPlaneTransformer.transform(plane, out);
  mPolyPlaneList.push_back(out);
  return mPolyPlaneList.size() - 1;
}

void EarlyOutPolyList::begin(U32 material, U32 surfaceKey) {
  if (mEarlyOut)
    return;
  Poly poly;
  poly.plane = PlaneF(0.0f, 0.0f, 1.0f, 0.0f);
  poly.object = mCurrObject;
  poly.material = material;
  poly.vertexStart = mIndexList.size();
  poly.vertexCount = 0;
  poly.surfaceKey = surfaceKey;
  mPolyList.push_back(poly);
}

void EarlyOutPolyList::plane(U32 v1, U32 v2, U32 v3) {
  if (mEarlyOut)
    return;
  planeThrough(mVertexList[v1].point, mVertexList[v2].point, mVertexList[v3].point,
               &mPolyList.last().plane);
}

void EarlyOutPolyList::plane(const PlaneF& p) {
  if (mEarlyOut)
    return;
  mPlaneTransformer.transform(p, mPolyList.last().plane);
}

void EarlyOutPolyList::plane(U32 planeIndex) {
  if (mEarlyOut)
    return;
  mPolyList.last().plane = mPolyPlaneList[planeIndex];
}

void EarlyOutPolyList::vertex(U32 pointIndex) {
  if (mEarlyOut)
    return;
  mIndexList.push_back(pointIndex);
}

void EarlyOutPolyList::memcpy(U32* dst, const U32* src, U32 count) {
  for (U32 i = 0; i < count; i++)
    dst[i] = src[i];
}

void EarlyOutPolyList::dropLast(const Poly& poly) {
  mIndexList.setSize(poly.vertexStart);
  mPolyList.decrement();
}

void EarlyOutPolyList::end() {
  if (mEarlyOut || mPolyList.empty())
    return;
  Poly& poly = mPolyList.last();
  if (mDot(poly.plane, mNormal) > 0.0f) {
    dropLast(poly);
    return;
  }
  U32 any = 0, all = 0xFFFFFFFFu;
  for (U32 i = poly.vertexStart; i < mIndexList.size(); i++) {
    const U32 m = mVertexList[mIndexList[i]].mask;
    any |= m;
    all &= m;
  }
  if (mIndexList.size() == poly.vertexStart)
    all = 0;
  if (any == 0) {
    poly.vertexCount = mIndexList.size() - poly.vertexStart;
    mEarlyOut = true;
    return;
  }
  if (all != 0) {
    dropLast(poly);
    return;
  }

  // Clip against each plane the polygon crosses; each pass appends its run after the last one.
  U32 runStart = poly.vertexStart;
  U32 runEnd = mIndexList.size();
  const U32 cross = any & ~all;
  const U32 planes = getMin(U32(mPlaneList.size()), kMaskPlanes);
  for (U32 i = 0; i < planes; i++) {
    const U32 bit = 1u << i;
    if (!(cross & bit))
      continue;
    const PlaneF& cp = mPlaneList[i];
    const U32 newStart = mIndexList.size();
    U32 prevIndex = mIndexList[runEnd - 1];
    for (U32 k = runStart; k < runEnd; k++) {
      const U32 currIndex = mIndexList[k];
      const Vertex prev = mVertexList[prevIndex];
      const Vertex curr = mVertexList[currIndex];
      if ((prev.mask ^ curr.mask) & bit) {
        const Point3F dir = curr.point - prev.point;
        const F32 t = -cp.distToPlane(prev.point) / mDot(cp, dir);
        Vertex nv;
        nv.point = prev.point + dir * t;
        nv.mask = 0;
        for (U32 j = i + 1; j < planes; j++) {
          if (mPlaneList[j].distToPlane(nv.point) > 0.0f) {
            nv.mask = 1u << j;
            break;
          }
        }
        mVertexList.push_back(nv);
        mIndexList.push_back(mVertexList.size() - 1);
      }
      if (!(curr.mask & bit))
        mIndexList.push_back(currIndex);
      prevIndex = currIndex;
    }
    runStart = newStart;
    runEnd = mIndexList.size();
    if (runEnd - runStart < 3) {
      dropLast(mPolyList.last());
      return;
    }
  }
  Poly& kept = mPolyList.last();
  mEarlyOut = true;
  kept.vertexCount = runEnd - runStart;
  memcpy(&mIndexList[kept.vertexStart], &mIndexList[runStart], kept.vertexCount);
  mIndexList.setSize(kept.vertexStart + kept.vertexCount);
}
