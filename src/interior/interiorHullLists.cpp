// Hull poly lists: for each convex hull, its distinct planes and points and a byte string that
// lists its polygons by position in those lists, each plane, point and polygon with a group mask
// (planes in at most eight groups, most nearly opposed planes merged first).
//
// Poly-list string of one hull (P planes, N points, S polygons), bytes in order:
//   P (1 byte); P plane masks; N (2 bytes, high byte first); N point masks; S (1 byte); then per
//   polygon: point count n, group mask, plane position, and n point positions (2 bytes each, high
//   byte first). Length P + N + 4 + sum(3 + 2n).
// A hull beyond the limits of that encoding (256 planes or polygons, 65,536 points, 32 points in a
// polygon, 32 planes in a group) is reported and gets the empty string (0, 0 0, 0).
#include "interior/interior.h"

#include <initializer_list>

#include "platform/consoleLink.h"

namespace {

constexpr U32 kMaxGroups = 8;
constexpr U32 kMaxGroupPlanes = 32;

struct TempProcSurface {
  U32 numPoints;
  U32 pointIndices[Interior::kMaxWindingPoints];
  U16 planeIndex;
  U8 mask;
};

struct PlaneGrouping {
  U32 numPlanes;
  U16 planeIndices[kMaxGroupPlanes];
  U8 mask;
};

// Where a hull's polygons come from: the ordinary or the vehicle tables.
struct HullSource {
  const Vector<Interior::ConvexHull>* hulls;
  const Vector<U32>* surfaceIndices;
  Vector<U16>* planesOut;
  Vector<U32>* pointsOut;
  Vector<U8>* stringsOut;
  // Fills one polygon from a hull surface entry; false when it has more than 32 points.
  bool (*polygon)(const Interior&, U32 entry, TempProcSurface* out);
  // The normal a plane index stands for.
  Point3F (*normal)(const Interior&, U16 planeIndex);
};

// A null surface's polygon: its plane and its winding as stored.
bool nullSurfacePolygon(const Interior::NullSurface& n, const Vector<U32>& windings,
                        TempProcSurface* out) {
  if (n.windingCount > Interior::kMaxWindingPoints)
    return false;
  out->planeIndex = n.planeIndex;
  out->numPoints = n.windingCount;
  for (U32 k = 0; k < n.windingCount; k++)
    out->pointIndices[k] = windings[n.windingStart + k];
  return true;
}

bool ordinaryPolygon(const Interior& it, U32 entry, TempProcSurface* out) {
  if (Interior::isNullSurfaceIndex(entry))
    return nullSurfacePolygon(it.nullSurfaces[Interior::getNullSurfaceIndex(entry)], it.windings,
                              out);
  const Interior::Surface& s = it.surfaces[entry];
  out->planeIndex = s.planeIndex;
  it.collisionFanFromSurface(s, out->pointIndices, &out->numPoints);
  return true;
}

bool vehiclePolygon(const Interior& it, U32 entry, TempProcSurface* out) {
  return nullSurfacePolygon(it.vehicleNullSurfaces[Interior::getVehicleNullSurfaceIndex(entry)],
                            it.vehicleWindings, out);
}

Point3F ordinaryNormal(const Interior& it, U16 planeIndex) {
  const PlaneF& p = it.getPlane(planeIndex);
  return Interior::planeIsFlipped(planeIndex) ? Point3F(-p.x, -p.y, -p.z) : Point3F(p.x, p.y, p.z);
}

Point3F vehicleNormal(const Interior& it, U16 planeIndex) {
  const PlaneF& p = it.vehiclePlanes[planeIndex];
  return Point3F(p.x, p.y, p.z);
}

F32 dot(const Point3F& a, const Point3F& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

constexpr U32 kUnlisted = 0xFFFFFFFFu;

// One hull's lists appended to the outputs; false (nothing but the empty string appended) when the
// hull breaks a limit of the encoding. position[p] is kUnlisted for every point p on entry and on
// return (it maps the hull's points to their place in its point list meanwhile).
bool processHull(const Interior& it, const HullSource& src, Interior::ConvexHull& hull,
                 Vector<U32>& position) {
  hull.polyListPlaneStart = src.planesOut->size();
  hull.polyListPointStart = src.pointsOut->size();
  hull.polyListStringStart = src.stringsOut->size();
  auto refuse = [&](const char* message) {
    Con::errorf("%s", message);
    for (U8 b : {0, 0, 0, 0})
      src.stringsOut->push_back(b);
    return false;
  };
  if (hull.surfaceCount >= 256)
    return refuse("Error, > 256 surfaces on an interior hull");

  Vector<TempProcSurface> polys;
  polys.setSize(hull.surfaceCount);
  for (U32 k = 0; k < hull.surfaceCount; k++) {
    polys[k].mask = 0;
    if (!src.polygon(it, (*src.surfaceIndices)[hull.surfaceStart + k], &polys[k]))
      return refuse("Error, > 32 points on an interior hull surface");
  }

  Vector<U16> planeList;
  Vector<U32> pointList;
  for (const TempProcSurface& p : polys) {
    U32 i = 0;
    while (i < planeList.size() && planeList[i] != p.planeIndex)
      i++;
    if (i == planeList.size())
      planeList.push_back(p.planeIndex);
    for (U32 k = 0; k < p.numPoints; k++)
      if (position[p.pointIndices[k]] == kUnlisted) {
        position[p.pointIndices[k]] = pointList.size();
        pointList.push_back(p.pointIndices[k]);
      }
  }
  for (TempProcSurface& p : polys)
    for (U32 k = 0; k < p.numPoints; k++)
      p.pointIndices[k] = position[p.pointIndices[k]];
  for (U32 p : pointList)
    position[p] = kUnlisted;
  if (planeList.size() >= 256)
    return refuse("Error, > 256 planes on an interior hull");
  if (pointList.size() >= 65536)
    return refuse("Error, > 65536 points on an interior hull");

  // Groups: one per plane, merged while there are more than eight, the most nearly opposed pair
  // first (the first pair found wins a tie); the later group's planes join last plane first.
  Vector<PlaneGrouping> groups;
  groups.setSize(planeList.size());
  for (U32 i = 0; i < planeList.size(); i++) {
    groups[i].numPlanes = 1;
    groups[i].planeIndices[0] = planeList[i];
    groups[i].mask = 0;
  }
  while (groups.size() > kMaxGroups) {
    F32 best = 2.0f;
    U32 bestI = 0, bestJ = 1;
    for (U32 i = 0; i < groups.size(); i++)
      for (U32 j = i + 1; j < groups.size(); j++) {
        F32 value = -2.0f;
        for (U32 a = 0; a < groups[i].numPlanes; a++)
          for (U32 b = 0; b < groups[j].numPlanes; b++) {
            const F32 d = dot(src.normal(it, groups[i].planeIndices[a]),
                              src.normal(it, groups[j].planeIndices[b]));
            if (d > value)
              value = d;
          }
        if (value < best) {
          best = value;
          bestI = i;
          bestJ = j;
        }
      }
    PlaneGrouping& into = groups[bestI];
    const PlaneGrouping& from = groups[bestJ];
    if (into.numPlanes + from.numPlanes > kMaxGroupPlanes)
      return refuse("Error, > 32 planes in a plane group of an interior hull");
    for (U32 b = from.numPlanes; b-- > 0;)
      into.planeIndices[into.numPlanes++] = from.planeIndices[b];
    groups.erase(bestJ);
  }
  auto groupMask = [&](U16 planeIndex) -> U8 {
    for (U32 t = 0; t < groups.size(); t++)
      for (U32 b = 0; b < groups[t].numPlanes; b++)
        if (groups[t].planeIndices[b] == planeIndex)
          return U8(1u << t);
    return 0;
  };
  Vector<U8> pointMasks;
  pointMasks.setSize(pointList.size());
  for (U8& m : pointMasks)
    m = 0;
  for (TempProcSurface& p : polys) {
    p.mask = groupMask(p.planeIndex);
    for (U32 k = 0; k < p.numPoints; k++)
      pointMasks[p.pointIndices[k]] |= p.mask;
  }

  for (U16 p : planeList)
    src.planesOut->push_back(p);
  for (U32 p : pointList)
    src.pointsOut->push_back(p);
  Vector<U8>& out = *src.stringsOut;
  out.push_back(U8(planeList.size()));
  for (U16 p : planeList)
    out.push_back(groupMask(p));
  out.push_back(U8(pointList.size() >> 8));
  out.push_back(U8(pointList.size() & 0xFF));
  for (U8 m : pointMasks)
    out.push_back(m);
  out.push_back(U8(polys.size()));
  for (const TempProcSurface& p : polys) {
    out.push_back(U8(p.numPoints));
    out.push_back(p.mask);
    U32 planePosition = 0;
    while (planeList[planePosition] != p.planeIndex)
      planePosition++;
    out.push_back(U8(planePosition));
    for (U32 k = 0; k < p.numPoints; k++) {
      out.push_back(U8(p.pointIndices[k] >> 8));
      out.push_back(U8(p.pointIndices[k] & 0xFF));
    }
  }
  return true;
}

bool processHulls(Interior& it, Vector<Interior::ConvexHull>& hulls, const HullSource& src,
                  U32 pointCount) {
  Vector<U32> position;
  position.setSize(pointCount);
  for (U32& p : position)
    p = kUnlisted;
  src.planesOut->clear();
  src.pointsOut->clear();
  src.stringsOut->clear();
  src.planesOut->reserve(16384);
  src.pointsOut->reserve(32768);
  src.stringsOut->reserve(131072);
  bool ok = true;
  for (Interior::ConvexHull& hull : hulls)
    ok = processHull(it, src, hull, position) && ok;
  src.planesOut->compact();
  src.pointsOut->compact();
  src.stringsOut->compact();
  return ok;
}

}  // namespace

void Interior::collisionFan(const U32* winding, U32 n, U32 fanMask, U32* out, U32* count) {
  U32 taken = 0, order = 0;
  auto visit = [&](U32 position) {
    if (order < 32 && (fanMask & (1u << order)))
      out[taken++] = winding[position];
    order++;
  };
  if (n > 0)
    visit(0);
  for (U32 k = 1; k < n; k += 2)
    visit(k);
  if (n > 2)
    for (U32 k = (n - 1) & ~1u; k >= 2; k -= 2)
      visit(k);
  *count = taken;
}

void Interior::collisionFanFromSurface(const Surface& surface, U32* out, U32* count) const {
  collisionFan(windings.address() + surface.windingStart, surface.windingCount, surface.fanMask,
               out, count);
}

bool Interior::processHullPolyLists() {
  const HullSource src{&convexHulls,    &hullSurfaceIndices, &polyListPlanes, &polyListPoints,
                       &polyListStrings, ordinaryPolygon,     ordinaryNormal};
  return processHulls(*this, convexHulls, src, points.size());
}

bool Interior::processVehicleHullPolyLists() {
  const HullSource src{&vehicleConvexHulls,    &vehicleHullSurfaceIndices, &vehiclePolyListPlanes,
                       &vehiclePolyListPoints, &vehiclePolyListStrings,    vehiclePolygon,
                       vehicleNormal};
  return processHulls(*this, vehicleConvexHulls, src, vehiclePoints.size());
}
