// Geometric queries on one interior detail level, in interior space: the ray cast against the
// solid cells of the BSP, the hull searches, the poly list of the hulls near a box and the zones
// an oriented box reaches. Every walk of the file's BSP is iterative over an explicit stack; an
// accepted block's BSP is a tree of at most kMaxBSPDepth levels, so the stacks stay bounded.
#include <math.h>
#include <string.h>

#include "collision/abstractPolyList.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "graphics/materialList.h"
#include "graphics/materialPropertyMap.h"
#include "interior/interior.h"
#include "interior/interiorZones.h"
#include "math/mMatrix.h"
#include "platform/platform.h"
#include "scene/sceneContainer.h"

bool Interior::smLightingCastRays = false;
bool Interior::smLightingBuildPolyList = false;

namespace {

constexpr U16 kRayNoPlane = 0xFFFF;

// n . p + d written out: the walks classify two points per node.
inline F32 planeDist(const PlaneF& n, const Point3F& p) {
  return n.x * p.x + n.y * p.y + n.z * p.z + n.d;
}

// One pending piece of the ray walk: the segment a -> b continues at a child reference, with the
// last plane crossed on the way there.
struct RaySegment {
  U32 node;
  U16 lastPlane;
  Point3F a, b;
};

}  // namespace

void Interior::fullWindingFromSurface(const Surface& surface, U32* out, U32* count) const {
  collisionFan(windings.address() + surface.windingStart, surface.windingCount, 0xFFFFFFFFu, out,
               count);
}

// The map entry of a surface material: its own name, else the first entry whose last path
// component is that name (the list keeps bare names; maps may name the texture's file path).
static S32 materialIndex(const MaterialPropertyMap& map, const char* name) {
  const S32 exact = map.getIndexFromName(StringTable->insert(name));
  if (exact >= 0)
    return exact;
  for (U32 i = 0; i < map.getCount(); i++) {
    const char* entry = map.getMapEntryFromIndex(S32(i))->name;
    const char* slash = entry ? strrchr(entry, '/') : nullptr;
    if (slash && dStricmp(slash + 1, name) == 0)
      return S32(i);
  }
  return -1;
}

// The hit of a segment entering a solid leaf at a (b its far end): the normal faces the side the
// ray came from; the face is the first surface on the crossed plane whose collision fan holds a.
static bool solidLeafHit(const Interior& it, U32 leafRef, U16 lastPlane, const Point3F& a,
                         const Point3F& b, RayInfo* info) {
  info->point = a;
  if (lastPlane == kRayNoPlane) {
    if (a == b) {
      info->normal.set(0, 0, 1);
    } else {
      info->normal = a - b;
      info->normal.normalize();
    }
  } else {
    const PlaneF p = it.getFlippedPlane(lastPlane);
    info->normal = p;
    if (p.distToPlane(b) >= kItrPlaneEpsilon)
      info->normal = -info->normal;
  }
  info->face = -1;

  const Interior::IBSPLeafSolid& leaf = it.bspSolidLeaves[it.getBSPSolidLeafIndex(leafRef)];
  U32 flaggedNulls = 0;
  for (U32 k = 0; k < leaf.surfaceCount; k++) {
    const U32 ref = it.solidLeafSurfaces[leaf.surfaceStart + k];
    if (Interior::isNullSurfaceIndex(ref)) {
      if (it.nullSurfaces[Interior::getNullSurfaceIndex(ref)].surfaceFlags & 0x20)
        flaggedNulls++;
      continue;
    }
    const Interior::Surface& s = it.surfaces[ref];
    if (info->face != -1 || lastPlane == kRayNoPlane ||
        !Interior::areEqualPlanes(s.planeIndex, lastPlane))
      continue;
    U32 fan[Interior::kMaxWindingPoints], n = 0;
    it.collisionFanFromSurface(s, fan, &n);
    if (n < 3)
      continue;
    const Point3F normal = it.getFlippedPlane(s.planeIndex);
    bool inside = true;
    for (U32 i = 0; i < n && inside; i++) {
      const Point3F& p0 = it.getPoint(fan[i]);
      const Point3F& p1 = it.getPoint(fan[i + 1 == n ? 0 : i + 1]);
      inside = mDot(normal, mCross(a - p0, p1 - p0)) >= 0;
    }
    if (!inside)
      continue;
    info->face = S32(ref);
    info->material = 0;
    MaterialPropertyMap* map =
        dynamic_cast<MaterialPropertyMap*>(Sim::findObject("MaterialPropertyMap"));
    const char* name =
        it.getMaterialList() ? it.getMaterialList()->getMaterialName(s.textureIndex) : nullptr;
    if (map && name) {
      const S32 index = materialIndex(*map, name);
      info->material = index < 0 ? 0 : U32(index);
    }
  }
  return !(Interior::smLightingCastRays && leaf.surfaceCount != 0 &&
           flaggedNulls == leaf.surfaceCount);
}

bool Interior::castRay(const Point3F& start, const Point3F& end, RayInfo* info) const {
  if (bspNodes.size() == 0)
    return false;
  // At most one pending piece per level of the tree.
  static Vector<RaySegment> stack;
  stack.clear();
  stack.push_back({0, kRayNoPlane, start, end});
  bool hit = false;
  while (stack.size() != 0 && !hit) {
    RaySegment w = stack.last();
    stack.pop_back();
    // Down one path; the other half of every split waits on the stack.
    while (true) {
      if (isBSPLeafIndex(w.node)) {
        if (isBSPSolidLeaf(w.node))
          hit = solidLeafHit(*this, w.node, w.lastPlane, w.a, w.b, info);
        break;
      }
      const IBSPNode& node = bspNodes[w.node];
      const PlaneF plane = getFlippedPlane(node.planeIndex);
      const F32 da = planeDist(plane, w.a);
      const S32 sa = itrPlaneSide(da), sb = itrPlaneSide(planeDist(plane, w.b));
      if (sa == 0 && sb == 0) {
        // On the plane: the back child, then the front child, nodes only.
        const bool front = !isBSPLeafIndex(node.frontIndex), back = !isBSPLeafIndex(node.backIndex);
        if (front && back)
          stack.push_back({node.frontIndex, w.lastPlane, w.a, w.b});
        if (!front && !back)
          break;
        w.node = back ? node.backIndex : node.frontIndex;
      } else if (sa >= 0 && sb >= 0) {
        w.node = node.frontIndex;
      } else if (sa <= 0 && sb <= 0) {
        w.node = node.backIndex;
      } else {
        // Crossing: the half on a's side first, the rest behind the crossed plane.
        const F32 denom = mDot(Point3F(plane), w.b - w.a);
        const F32 t = denom == 0 ? 1e20f : -da / denom;
        const Point3F m = w.a * (1 - t) + w.b * t;
        stack.push_back({sa > 0 ? node.backIndex : node.frontIndex, node.planeIndex, m, w.b});
        w.node = sa > 0 ? node.frontIndex : node.backIndex;
        w.b = m;
      }
    }
  }
  if (!hit)
    return false;
  info->t = itrRayFraction(start, end, info->point);
  return true;
}

// ---- Hull searches ------------------------------------------------------------------------------

static bool hullOverlaps(const Interior::ConvexHull& h, const Box3F& b) {
  return !(h.minX > b.max.x || h.minY > b.max.y || h.minZ > b.max.z || h.maxX < b.min.x ||
           h.maxY < b.min.y || h.maxZ < b.min.z);
}

bool Interior::getIntersectingHulls(const Box3F& box, U16* hulls, U32* count) {
  if (searchTag == 0 || U16(searchTag + 1) == 0) {
    for (ConvexHull& h : convexHulls)
      h.searchTag = 0;
    searchTag = 1;
  } else {
    searchTag++;
  }
  const F32 cx = (boundingBox.max.x - boundingBox.min.x) * 0.0625f;
  const F32 cy = (boundingBox.max.y - boundingBox.min.y) * 0.0625f;
  const F32 qx0 = box.min.x < boundingBox.min.x ? boundingBox.min.x : box.min.x;
  const F32 qx1 = box.max.x > boundingBox.max.x ? boundingBox.max.x : box.max.x;
  const F32 qy0 = box.min.y < boundingBox.min.y ? boundingBox.min.y : box.min.y;
  const F32 qy1 = box.max.y > boundingBox.max.y ? boundingBox.max.y : box.max.y;
  // Bin numbers as doubles first: a flat or inverted interior box gives inf or NaN, which the
  // clamps (written to reject NaN) turn into an empty range.
  auto bin = [](F32 v, bool up) {
    const F64 b = up ? ceil(F64(v)) : floor(F64(v));
    return !(b > 0) ? 0 : !(b < 16) ? 16 : S32(b);
  };
  const S32 x0 = bin((qx0 - boundingBox.min.x) / cx, false);
  const S32 x1 = bin((qx1 - boundingBox.min.x) / cx, true);
  const S32 y0 = bin((qy0 - boundingBox.min.y) / cy, false);
  const S32 y1 = bin((qy1 - boundingBox.min.y) / cy, true);
  for (S32 x = x0; x < x1; x++)
    for (S32 y = y0; y < y1; y++) {
      const CoordBin& b = coordBins[x * 16 + y];
      for (U32 k = 0; k < b.binCount; k++) {
        const U16 index = coordBinIndices[b.binStart + k];
        ConvexHull& h = convexHulls[index];
        if (h.searchTag == searchTag)
          continue;
        h.searchTag = searchTag;
        if (hullOverlaps(h, box))
          hulls[(*count)++] = index;
      }
    }
  return *count != 0;
}

bool Interior::getIntersectingVehicleHulls(const Box3F& box, U16* hulls, U32* count) const {
  for (U32 i = 0; i < vehicleConvexHulls.size(); i++)
    if (hullOverlaps(vehicleConvexHulls[i], box))
      hulls[(*count)++] = U16(i);
  return *count != 0;
}

// ---- Poly list ----------------------------------------------------------------------------------

bool Interior::buildPolyList(AbstractPolyList* list, const Box3F& inBox,
                             const MatrixF& inTransform, const Point3F& scale) {
  MatrixF transform = inTransform;
  Box3F box = inBox;
  MatrixF mapped;
  Box3F mappedBox;
  if (list->getMapping(&mapped, &mappedBox)) {
    transform = mapped;
    box = mappedBox;
  }
  const F32* m = transform.m;
  Point3F centre = (box.min + box.max) * 0.5f;
  transform.mulP(centre);
  centre.x /= scale.x;
  centre.y /= scale.y;
  centre.z /= scale.z;
  const Point3F size = box.max - box.min;
  Point3F r;
  for (U32 i = 0; i < 3; i++)
    r[i] = (fabsf(m[4 * i]) * size.x + fabsf(m[4 * i + 1]) * size.y +
            fabsf(m[4 * i + 2]) * size.z) / scale[i];
  const Box3F query(centre - r, centre + r);

  if (convexHulls.size() == 0)
    return false;
  FrameTemp<U16> hulls(convexHulls.size());
  U32 count = 0;
  if (!getIntersectingHulls(query, hulls, &count))
    return false;

  // The fine test's oriented box: the transform's rotation, centred at c, in the hull's frame.
  const Point3F half(size.x * 0.5f / scale.x, size.y * 0.5f / scale.y, size.z * 0.5f / scale.z);
  MatrixF oriented = transform;
  oriented.setPosition(centre);
  for (U32 k = 0; k < count; k++) {
    const ConvexHull& h = convexHulls[hulls[k]];
    const Box3F hullBox(Point3F(h.minX, h.minY, h.minZ), Point3F(h.maxX, h.maxY, h.maxZ));
    if (!hullBox.collideOrientedBox(half, oriented) || (h.staticMesh && smLightingBuildPolyList))
      continue;
    for (U32 j = 0; j < h.surfaceCount; j++) {
      const U32 ref = hullSurfaceIndices[h.surfaceStart + j];
      if (isNullSurfaceIndex(ref)) {
        const NullSurface& n = nullSurfaces[getNullSurfaceIndex(ref)];
        list->begin(0, n.planeIndex);
        for (U32 w = 0; w < n.windingCount; w++)
          list->vertex(list->addPoint(points[windings[n.windingStart + w]].point));
        list->plane(getFlippedPlane(n.planeIndex));
        list->end();
      } else {
        const Surface& s = surfaces[ref];
        U32 fan[kMaxWindingPoints], n = 0;
        collisionFanFromSurface(s, fan, &n);
        list->begin(0, s.planeIndex);
        for (U32 w = 0; w < n; w++)
          list->vertex(list->addPoint(points[fan[w]].point));
        list->plane(getFlippedPlane(s.planeIndex));
        list->end();
      }
    }
  }
  return !list->isEmpty();
}

// ---- Zone scan ----------------------------------------------------------------------------------

bool Interior::scanZones(const Box3F& box, const MatrixF& transform, U16* zones,
                         U32* count) const {
  const U32 first = *count;
  if (bspNodes.size() != 0) {
    Point3F c = (box.min + box.max) * 0.5f;
    transform.mulP(c);
    const Point3F h = (box.max - box.min) * 0.5f;
    Point3F axes[3] = {Point3F(h.x, 0, 0), Point3F(0, h.y, 0), Point3F(0, 0, h.z)};
    for (Point3F& a : axes)
      transform.mulV(a);
    static Vector<U32> stack;
    stack.clear();
    stack.push_back(0);
    while (stack.size() != 0) {
      const U32 ref = stack.last();
      stack.pop_back();
      if (isBSPLeafIndex(ref)) {
        if (isBSPSolidLeaf(ref))
          continue;
        const U32 zone = getBSPEmptyLeafZone(ref);
        bool listed = zone == U32(kNoZone);
        for (U32 i = first; i < *count && !listed; i++)
          listed = zones[i] == zone;
        if (!listed)
          zones[(*count)++] = U16(zone);
        continue;
      }
      const IBSPNode& node = bspNodes[ref];
      const PlaneF& p = getPlane(node.planeIndex);
      const F32 dist = p.distToPlane(c);
      const F32 radius =
          fabsf(mDot(axes[0], p)) + fabsf(mDot(axes[1], p)) + fabsf(mDot(axes[2], p));
      S32 side = dist >= radius ? 1 : dist <= -radius ? -1 : 0;
      if (planeIsFlipped(node.planeIndex))
        side = -side;
      // The front child is visited first: it goes on the stack last.
      if (side <= 0)
        stack.push_back(node.backIndex);
      if (side >= 0)
        stack.push_back(node.frontIndex);
    }
  }
  if (*count == first)
    return true;
  bool outside = false;
  for (U32 i = first; i < *count;) {
    if (zones[i] == 0) {
      zones[i] = zones[--*count];
      outside = true;
    } else {
      i++;
    }
  }
  return outside;
}
