// The box polytope split down an interior's BSP: the light poly list (the surfaces on the planes
// that cut the box on its way into solid leaves) and the polytope zone scan. The split works on a
// stack of pieces, finishing the back piece of every node first.
#include "interior/interiorPolytope.h"

#include "interior/interior.h"
#include "math/mMatrix.h"

// Finds what a box touches inside an interior by cutting it along the tree's planes, piece by
// piece, until each piece ends in a leaf. A box is built first as one edge list; a shared routine
// then walks the nodes, and each cut appends new edges, faces and vertices instead of changing the
// old edges. Depending on the caller, the leaves reached yield surface references, gathered
// without duplicates in a hash, or zone numbers. The box must be rebuilt or cleared to shrink the
// arrays again, since a walk only grows them.
InteriorPolytope::InteriorPolytope() {
  vertices.reserve(256);
  faces.reserve(200);
  edges.reserve(100);
  volumes.reserve(20);
}

void InteriorPolytope::clear() {
  edges.clear();
  faces.clear();
  vertices.clear();
  volumes.clear();
  // Vertex side codes are measured against the generation, so it may restart only together with an
  // empty vertex list.
  generation = 0;
}

void InteriorPolytope::buildBox(const Box3F& box, const MatrixF& mat, const Point3F&) {
  clear();
  const Point3F& lo = box.min;
  const Point3F& hi = box.max;
  const Point3F corners[8] = {{lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z},
                              {hi.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z},
                              {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}};
  for (const Point3F& c : corners) {
    Vertex v;
    mat.mulP(c, &v.point);
    // Side 0 lies below 2, the lowest code of generation 1, so the first split classifies every
    // corner.
    v.side = 0;
    vertices.push_back(v);
  }
  // Faces: x = min.x, y = max.y, x = max.x, y = min.y, z = min.z, z = max.z.
  for (U32 i = 0; i < 6; i++)
    faces.push_back({1, 0});
  // Each row is two corner numbers, then the two faces that meet in that edge; the face numbers
  // follow the order above.
  static const U32 table[12][4] = {{0, 1, 0, 4}, {4, 5, 0, 5}, {0, 4, 0, 3}, {1, 2, 1, 4},
                                   {5, 6, 1, 5}, {1, 5, 1, 0}, {2, 3, 2, 4}, {6, 7, 2, 5},
                                   {2, 6, 2, 1}, {3, 0, 3, 4}, {7, 4, 3, 5}, {3, 7, 3, 2}};
  for (U32 i = 0; i < 12; i++)
    edges.push_back({{table[i][0], table[i][1]},
                     {table[i][2], table[i][3]},
                     i + 1 < 12 ? S32(i + 1) : -1});
  volumes.push_back({0});
  generation = 0;
}

bool InteriorPolytope::intersect(const PlaneF& plane, const Point3F& start, const Point3F& end) {
  const F32 denom = mDot(Point3F(plane), end - start);
  if (denom == 0)
    return false;
  // The parameter is not limited to 0..1, so the crossing may lie on the line beyond either end
  // point.
  const F32 t = -plane.distToPlane(start) / denom;
  vertices.push_back({start + (end - start) * t, 0});
  return true;
}

void SurfaceHash::clear() {
  for (U32& slot : table)
    slot = kEmpty;
  count = 0;
}

void SurfaceHash::insert(U32 value) {
  // Leaving when full guarantees a free slot below, without which probing for a missing value
  // would never end.
  if (count == kSize)
    return;
  U32 slot = hash(value);
  while (table[slot] != kEmpty) {
    if (table[slot] == value)
      return;
    // Values with equal low 12 bits collide and take the next slot, wrapping at the end: 5 and
    // 4101 both hash to 5, so the second lands in 6.
    slot = (slot + 1) & (kSize - 1);
  }
  table[slot] = value;
  entries[count++] = value;
}

namespace {

// The split of the polytope's volume 0 down the BSP from node 0. With a hash it collects the
// surfaces of the solid leaves reached that lie on a plane of the path; with a zone list it
// collects the zones reached instead (and stops at subtrees of one zone).
void splitDown(const Interior& it, InteriorPolytope& poly, SurfaceHash* hash, U16* zones,
               U32* zoneCount) {
  // Both stacks are static to keep their storage between calls and are emptied on entry, so two
  // walks must never overlap.
  static Vector<InteriorPolytope::StackElement> stack;
  static Vector<U16> planeStack;
  stack.reserve(256);
  planeStack.reserve(64);
  stack.clear();
  planeStack.clear();
  if (it.bspNodes.size() == 0 || poly.volumes.size() == 0)
    return;
  auto popPlanes = [&](U32 n) {
    planeStack.setSize(n > planeStack.size() ? 0 : planeStack.size() - n);
  };
  auto addZone = [&](U32 zone) {
    if (zone == U32(Interior::kNoZone) || zone == 0x7FFF)
      return;
    // Entries already counted by the caller take part in the duplicate test, so the count must be
    // set before the walk.
    for (U32 i = 0; i < *zoneCount; i++)
      if (zones[i] == zone)
        return;
    zones[(*zoneCount)++] = U16(zone);
  };
  stack.push_back({poly.volumes[0].edgeList, 0, 0});
  while (stack.size() != 0) {
    const InteriorPolytope::StackElement piece = stack.last();
    stack.pop_back();
    const U32 ref = piece.nodeIndex;
    if (it.isBSPLeafIndex(ref)) {
      if (it.isBSPSolidLeaf(ref) && hash) {
        const Interior::IBSPLeafSolid& leaf = it.bspSolidLeaves[it.getBSPSolidLeafIndex(ref)];
        for (U32 k = 0; k < leaf.surfaceCount; k++) {
          const U32 v = it.solidLeafSurfaces[leaf.surfaceStart + k];
          const U16 plane = Interior::isNullSurfaceIndex(v)
                                ? it.nullSurfaces[Interior::getNullSurfaceIndex(v)].planeIndex
                                : it.surfaces[v].planeIndex;
          // A surface counts only if its plane cut the piece on the way here; planes the piece
          // passed wholly on one side were never stacked.
          for (U16 p : planeStack)
            if (Interior::areEqualPlanes(p, plane)) {
              hash->insert(v);
              break;
            }
        }
      } else if (!it.isBSPSolidLeaf(ref) && zones) {
        addZone(it.getBSPEmptyLeafZone(ref));
      }
      popPlanes(piece.popCount);
      continue;
    }
    const Interior::IBSPNode& node = it.bspNodes[ref];
    // The high bit marks a subtree lying in one zone, held in the low 15 bits, so no further
    // splitting is needed.
    if (zones && (node.terminalZone & 0x8000)) {
      addZone(node.terminalZone & 0x7FFF);
      popPlanes(piece.popCount);
      continue;
    }
    poly.faces.push_back({0, 0});
    poly.faces.push_back({0, 0});
    const U32 frontFace = poly.faces.size() - 2, backFace = poly.faces.size() - 1;
    const PlaneF plane = it.getFlippedPlane(node.planeIndex);
    const U32 firstNew = poly.vertices.size();
    const S32 g = S32(++poly.generation);
    auto classify = [&](U32 v) {
      InteriorPolytope::Vertex& x = poly.vertices[v];
      // Codes from earlier splits are at most 2g - 1, so a vertex shared by several edges is
      // measured once per node. At generation 3, 6 means front, 7 behind, and anything up to 5 is
      // stale.
      if (x.side < 2 * g)
        x.side = plane.distToPlane(x.point) >= 0 ? 2 * g : 2 * g + 1;
      return x.side == 2 * g;
    };
    S32 front = -1, back = -1;
    auto link = [&](S32& list, U32 a, U32 b, U32 f0, U32 f1) {
      poly.edges.push_back({{a, b}, {f0, f1}, list});
      list = S32(poly.edges.size() - 1);
    };
    for (S32 e = piece.edgeList; e >= 0;) {
      // Copied, because link appends to the same array and may move its storage.
      const InteriorPolytope::Edge edge = poly.edges[e];
      e = edge.next;
      const bool f0 = classify(edge.vertex[0]), f1 = classify(edge.vertex[1]);
      if (f0 == f1) {
        link(f0 ? front : back, edge.vertex[0], edge.vertex[1], edge.face[0], edge.face[1]);
        continue;
      }
      const Point3F a = poly.vertices[edge.vertex[0]].point;
      const Point3F b = poly.vertices[edge.vertex[1]].point;
      // The ends lie on different sides, so the divisor is not zero. With a at distance 3 and b at
      // -1, t is -3 / -4 = 0.75.
      const F32 t = -plane.distToPlane(a) / mDot(Point3F(plane), b - a);
      poly.vertices.push_back({a + (b - a) * t, 0});
      const U32 x = poly.vertices.size() - 1;
      link(front, f0 ? edge.vertex[0] : edge.vertex[1], x, edge.face[0], edge.face[1]);
      link(back, f0 ? edge.vertex[1] : edge.vertex[0], x, edge.face[0], edge.face[1]);
      for (U32 f : edge.face) {
        InteriorPolytope::Face& face = poly.faces[f];
        // A convex face is normally crossed at two of its edges. The first crossing is remembered;
        // the second joins both points with an edge that closes the face in each half and borders
        // that half's new cap face. Comparing with firstNew makes marks from earlier nodes stale
        // without a reset.
        if (face.splitVertex < firstNew) {
          face.splitVertex = x;
        } else {
          const U32 s = face.splitVertex;
          link(front, s, x, f, frontFace);
          link(back, s, x, f, backFace);
        }
      }
    }
    // A piece behind the plane that only touches it also comes here, since points on the plane
    // count as front and give it zero-length front edges.
    if (front >= 0 && back >= 0) {
      planeStack.push_back(node.planeIndex);
      // The front piece is pushed first and so finished last; it removes this plane along with
      // those its parent owed. The back piece removes none, because the front still needs the
      // plane. If A cuts, then B cuts the back piece, the stack runs A B, then A after B's front,
      // then empty after A's front.
      stack.push_back({front, piece.popCount + 1, node.frontIndex});
      stack.push_back({back, 0, node.backIndex});
    } else if (front >= 0) {
      stack.push_back({front, piece.popCount, node.frontIndex});
    } else if (back >= 0) {
      stack.push_back({back, piece.popCount, node.backIndex});
    } else {
      popPlanes(piece.popCount);
    }
  }
}

}  // namespace

bool Interior::buildLightPolyList(U32* out, U32* count, const Box3F& box, const MatrixF&,
                                  const Point3F&) const {
  static InteriorPolytope polytope;
  static SurfaceHash hash;
  // The matrix and scale passed in are ignored, so the box must already be in the interior's own
  // space.
  polytope.buildBox(box, MatrixF(true), Point3F(1, 1, 1));
  hash.clear();
  splitDown(*this, polytope, &hash, nullptr, nullptr);
  // Null surfaces are dropped only here. Results are appended after the entries already counted,
  // and those alone are enough to return true.
  for (U32 i = 0; i < hash.count; i++)
    if (!isNullSurfaceIndex(hash.entries[i]))
      out[(*count)++] = hash.entries[i];
  return *count != 0;
}

// The polytope must hold a built box. Its original edge list survives the walk, so the same box
// can be scanned again, though its arrays keep growing.
void Interior::scanZoneNew(InteriorPolytope& polytope, U16* zones, U32* count) const {
  splitDown(*this, polytope, nullptr, zones, count);
}
