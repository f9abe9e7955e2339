// Zone queries of one interior detail level: the zone of a point, network scoping through portal
// lines of sight, and the polygon clipper they share with the visibility pass.
#include "interior/interior.h"
#include "interior/interiorZones.h"

#include "platform/consoleLink.h"


// Answers zone questions by geometry alone. getZoneForPoint walks the BSP down to a leaf, and
// scopeZones marks the zones that a point can see through chains of portals. Scoper does the
// marking by recursion: it clips each portal polygon with itrClipToPlane against the planes of the
// portals passed so far, and builds from what is left the planes for the next zone. The planes and
// ranges vectors act as stacks that are unwound after each step.
S32 Interior::getZoneForPoint(const Point3F& p) const {
  if (bspNodes.size() == 0)
    return -1;
  U32 ref = 0;
  while (!isBSPLeafIndex(ref)) {
    const IBSPNode& node = bspNodes[ref];
    // There is no tolerance here: a point exactly on the plane goes to the front child.
    ref = getFlippedPlane(node.planeIndex).distToPlane(p) >= 0 ? node.frontIndex : node.backIndex;
  }
  if (isBSPSolidLeaf(ref))
    return -1;
  const U32 zone = getBSPEmptyLeafZone(ref);
  // Solid leaves and leaves without a zone both end as -1, which scopeZones takes to mean every
  // zone.
  return zone == U32(kNoZone) ? -1 : S32(zone);
}

void itrClipToPlane(Point3F* points, U32& count, const PlaneF& plane) {
  // Larger input is outside what the callers' buffers hold: it vanishes.
  if (count > kItrMaxClipPoints) {
    count = 0;
    return;
  }
  // The walk must begin at a point clearly in front, so that it starts on an output point and can
  // end on returning there. Without such a point nothing is kept.
  U32 start = 0;
  while (start < count && plane.distToPlane(points[start]) < kItrPlaneEpsilon)
    start++;
  if (start == count) {
    count = 0;
    return;
  }
  // A convex polygon cut by a plane gains at most one point.
  Point3F out[kItrMaxClipPoints + 1];
  U32 n = 0;
  auto crossing = [&](const Point3F& c, const Point3F& d) {
    // With c at distance 3 and d at -1 the divisor is -4, so t is 0.75, three quarters of the way
    // to d.
    const F32 t = -plane.distToPlane(c) / mDot(Point3F(plane), d - c);
    return c + (d - c) * t;
  };
  // A square with distances 1, 1, -1, -1 gives its first two points, the middle of the second edge
  // and the middle of the last edge.
  U32 c = start;
  U32 next = (c + 1) % count;
  Point3F current = points[c];
  while (true) {
    if (n == kItrMaxClipPoints)
      break;
    const S32 sc = itrPlaneSide(plane.distToPlane(current));
    const S32 sn = itrPlaneSide(plane.distToPlane(points[next]));
    if (sc < 0) {
      Con::errorf("CSGPlane::clipWindingToPlaneFront: error in polygon clipper");
      break;
    }
    out[n++] = current;
    if (next == start)
      break;
    if (sn >= 0) {
      current = points[next];
      next = (next + 1) % count;
      continue;
    }
    // A current point on the plane is itself the crossing and is already in the output, so only
    // one in front adds another.
    if (sc > 0 && n < kItrMaxClipPoints)
      out[n++] = crossing(current, points[next]);
    // Skip the points behind; the last one is replaced by where the polygon comes back.
    U32 back = next;
    U32 after = (back + 1) % count;
    while (after != start && itrPlaneSide(plane.distToPlane(points[after])) < 0) {
      back = after;
      after = (after + 1) % count;
    }
    current = crossing(points[back], points[after]);
    next = after;
    // The polygon came back on its last edge, so the return point is added here; the start point
    // is already the first output.
    if (after == start) {
      if (n < kItrMaxClipPoints)
        out[n++] = current;
      break;
    }
  }
  for (U32 i = 0; i < n; i++)
    points[i] = out[i];
  count = n;
}

namespace {

struct PlaneRange {
  U32 start, count;
};

// The state of one scoping run. scoped belongs to the caller and needs an entry for every zone.
struct Scoper {
  const Interior& it;
  const Point3F& point;
  bool* scoped;
  Vector<U32> zoneStack;
  Vector<PlaneF> planes;
  // Slices of planes, one per portal passed. The last slice ends at the top of planes and holds
  // the limits in force now.
  Vector<PlaneRange> ranges;

  bool onStack(U32 zone) const {
    for (U32 z : zoneStack)
      if (z == zone)
        return true;
    return false;
  }

  // Recursion over zones: a zone is never twice on the path, so the depth is at most the zone
  // count (kMaxZones).
  void scope(U32 zone) {
    scoped[zone] = true;
    const Interior::Zone& z = it.zones[zone];
    for (U32 k = 0; k < z.portalCount; k++) {
      const Interior::Portal& portal = it.portals[it.zonePortalList[z.portalStart + k]];
      S32 side = itrPlaneSide(it.getPlane(portal.planeIndex).distToPlane(point));
      if (Interior::planeIsFlipped(portal.planeIndex))
        side = -side;
      const bool front = portal.zoneFront == zone;
      const S32 expected = front ? 1 : -1;
      const U32 other = front ? portal.zoneBack : portal.zoneFront;
      if (other == zone || onStack(other))
        continue;
      if (side == expected) {
        zoneStack.push_back(zone);
        for (U32 f = 0; f < portal.triFanCount; f++) {
          const Interior::TriFan& fan = it.windingIndices[portal.triFanStart + f];
          Point3F poly[kItrMaxClipPoints];
          // A winding larger than the buffer counts as empty, so nothing is seen through that fan.
          U32 n = fan.windingCount > kItrMaxClipPoints ? 0 : fan.windingCount;
          for (U32 i = 0; i < n; i++)
            poly[i] = it.getPoint(it.windings[fan.windingStart + i]);
          const PlaneRange last = ranges.last();
          for (U32 p = 0; p < last.count && n != 0; p++)
            itrClipToPlane(poly, n, planes[last.start + p]);
          if (n == 0)
            continue;
          // Pushed before its planes, while planes.size() is still the index of the first one.
          ranges.push_back({planes.size(), n});
          for (U32 i = 0; i < n; i++) {
            const Point3F& a = poly[(i + 1) % n];
            const Point3F& b = poly[i];
            // The plane through the eye and one edge of the clipped portal; together these planes
            // enclose what can be seen through it.
            Point3F normal = mCross(point - a, b - a);
            // The cross product is zero when the eye is in line with the edge or the edge has no
            // length, and a zero vector cannot be normalized.
            if (normal.x == 0 && normal.y == 0 && normal.z == 0)
              normal.set(0, 0, 1);
            else
              normal.normalize();
            PlaneF plane(normal.x, normal.y, normal.z, -mDot(normal, a));
            // Seen from the back the winding runs the other way round, so the planes are turned to
            // keep the visible side in front.
            if (expected < 0)
              plane = PlaneF(-plane.x, -plane.y, -plane.z, -plane.d);
            planes.push_back(plane);
          }
          scope(other);
          planes.setSize(planes.size() - n);
          ranges.pop_back();
        }
        zoneStack.pop_back();
      } else if (side == 0) {
        const PlaneRange last = ranges.last();
        // On the portal's plane there is no usable outline, so the current limits are repeated as
        // the next slice.
        ranges.push_back({last.start + last.count, last.count});
        for (U32 p = 0; p < last.count; p++) {
          // Copied out first, because push_back may move the storage that a reference would point
          // into.
          const PlaneF copy = planes[last.start + p];
          planes.push_back(copy);
        }
        zoneStack.push_back(zone);
        scope(other);
        zoneStack.pop_back();
        planes.setSize(planes.size() - last.count);
        ranges.pop_back();
      }
    }
  }
};

}  // namespace

// Entries are only ever set to true, so the caller clears scoped beforehand. The result tells
// whether zone 0 was reached.
bool Interior::scopeZones(S32 baseZone, const Point3F& point, bool* scoped) const {
  if (baseZone == -1) {
    for (U32 i = 0; i < zones.size(); i++)
      scoped[i] = true;
    return true;
  }
  if (baseZone < 0 || U32(baseZone) >= zones.size())
    return false;
  Scoper s{*this, point, scoped, {}, {}, {}};
  s.zoneStack.reserve(64);
  s.planes.reserve(1024);
  s.ranges.reserve(64);
  // An empty slice: the first zone has no limits, and scope needs a last range to read.
  s.ranges.push_back({0, 0});
  s.scope(U32(baseZone));
  return scoped[0];
}
