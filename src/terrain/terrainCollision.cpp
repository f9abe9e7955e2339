// Terrain collision (terrainBlock.h): convex pieces, poly lists, the BSP of the solid over a box,
// and the ray cast down the grid map's min/max quad tree.
//
// Every operation honours holes and "tile" the same way: a square is a hole only inside the home
// block (square coordinates 0..255 before wrapping); outside it, with "tile" set, the field repeats
// without holes; with "tile" clear only squares 0..255 exist.
#include <math.h>
#include <string.h>

#include "collision/abstractPolyList.h"
#include "graphics/wiigl.h"
#include "terrain/quadTree.h"
#include "terrain/terrainBlock.h"

using namespace Terrain;

namespace {

// Every terrain piece of every block, garbage-collected at the start of each buildConvex.
Convex sTerrainConvexList;

// ---- Corner, face and edge tables --------------------------------------------------------------

struct VertexEntry {
  // Entries past count are padding and must not be read; the loops over a piece stop at count.
  U32 count;
  U32 corner[4];
};
// Corner lists of a piece: 0..3 the four triangles, 4 the whole square.
const VertexEntry sVertexList[5] = {
    {3, {1, 2, 3, 0}}, {3, {0, 1, 3, 0}}, {3, {0, 2, 3, 0}}, {3, {0, 1, 2, 0}}, {4, {0, 1, 2, 3}}};

// The normal is an index into the piece's two-element normal array. The vertices are positions in
// the piece's corner list, not square corners: position 1 of the list {0, 2, 3} is corner 2.
struct Face {
  U32 normal;
  U32 vertex[3];  // into the piece's own corner list
};
struct FaceEntry {
  U32 count;
  Face face[2];
};
// Vertex pairs are positions in the piece's corner list, as in Face, so the same pair can mean
// different square corners under different masks.
struct EdgeEntry {
  U32 count;
  U32 vertex[3][2];
};

// Indexed by the piece's vertex mask (bit i: square corner i).
FaceEntry faceList45(U32 mask) {
  // With Split set the diagonal joins corners 0 and 2. Mask 7 is corners 0, 1, 2 (first half), 13
  // is corners 0, 2, 3 (second half), 15 the whole square with both faces.
  switch (mask) {
  case 7: return {1, {{0, {0, 1, 2}}}};
  case 13: return {1, {{1, {0, 1, 2}}}};
  case 15: return {2, {{0, {0, 1, 2}}, {1, {0, 2, 3}}}};
  default: return {0, {}};
  }
}
FaceEntry faceList135(U32 mask) {
  switch (mask) {
  // Without Split the diagonal joins corners 1 and 3. Mask 11 is corners 0, 1, 3 (first half) and
  // 14 is corners 1, 2, 3 (second half). Both tables wind their faces clockwise seen from above.
  case 11: return {1, {{0, {0, 1, 2}}}};
  case 14: return {1, {{1, {0, 1, 2}}}};
  case 15: return {2, {{0, {0, 1, 3}}, {1, {1, 2, 3}}}};
  default: return {0, {}};
  }
}
// A whole square gives only edges 0-1 and 1-2 and the diagonal 0-2. Its other two sides are the
// 1-2 edge of the square at y - 1 and the 0-1 edge of the square at x + 1, so neighbours don't
// report a side twice. The second half (mask 13) gives just the diagonal, as position pair {0, 1}
// is corners 0 and 2 there.
EdgeEntry edgeList45(U32 mask) {
  switch (mask) {
  case 3: case 5: case 6: case 11: case 13: case 14: return {1, {{0, 1}}};
  case 7: return {3, {{0, 1}, {1, 2}, {2, 0}}};
  case 15: return {3, {{0, 1}, {1, 2}, {0, 2}}};
  default: return {0, {}};
  }
}
// The second half (mask 14) gives positions {0, 1} and {2, 0}, which are side 1-2 and the diagonal
// 3-1. Together with side 0-1 from the first half this makes the same three edges as the whole
// square's entry for mask 15.
EdgeEntry edgeList135(U32 mask) {
  switch (mask) {
  case 3: case 6: case 10: return {1, {{0, 1}}};
  case 7: case 11: return {2, {{0, 1}, {1, 2}}};
  case 14: return {2, {{0, 1}, {2, 0}}};
  case 15: return {3, {{0, 1}, {1, 2}, {1, 3}}};
  default: return {0, {}};
  }
}
// The edges of a whole square's half-A piece: the same list for either split.
EdgeEntry edgeListHalfA(U32 mask) {
  // A first half leaves the diagonal to its partner. Mask 7 gives sides 0-1 and 1-2, mask 11 only
  // side 0-1, since side 1-2 belongs to the partner when the diagonal runs from 1 to 3.
  switch (mask) {
  case 3: case 6: case 11: case 14: return {1, {{0, 1}}};
  case 7: return {2, {{0, 1}, {1, 2}}};
  case 15: return {3, {{0, 1}, {1, 2}, {0, 0}}};
  default: return {0, {}};
  }
}

// Turns a corner list into the key of the face and edge tables: corners {0, 1, 3} give 1 + 2 + 8 =
// 11.
U32 vertexMask(const VertexEntry& entry) {
  U32 mask = 0;
  for (U32 i = 0; i < entry.count; i++)
    mask |= 1u << entry.corner[i];
  return mask;
}

Point3F unit(F32 x, F32 y, F32 z) {
  Point3F p(x, y, z);
  p.normalize();
  return p;
}

// Keeps NaN and infinity away from the later float to integer conversions, whose result would be
// undefined.
bool finiteBox(const Box3F& box) {
  return isfinite(box.min.x) && isfinite(box.min.y) && isfinite(box.min.z) &&
         isfinite(box.max.x) && isfinite(box.max.y) && isfinite(box.max.z);
}

// Sample units of a height, clamped to the U16 range.
U16 toSamples(F32 z) {
  // Stored heights are in 1/32 unit, so z = 10.5 becomes 336; fractions are cut off.
  const F32 s = z * 32.0f;
  // Written as a negated comparison so that NaN also ends up at 0 instead of reaching the cast.
  if (!(s > 0.0f))
    return 0;
  if (s >= 65535.0f)
    return 0xFFFF;
  return U16(S32(s));
}

// The last ray cast, for drawLineTest.
Point3F sLastStart(0, 0, 0), sLastEnd(0, 0, 0);
// Its lowest bit alternates the colours of successive lines in drawLineTest.
U32 sLineCount = 0;

// One entry of the ray cast's explicit stack; the descent needs at most 17.
struct RayStackEntry {
  // The part of the ray inside this node, as fractions of the whole segment from start (0) to end
  // (1).
  F32 t0, t1;
  S32 x, y;  // square coordinates within the repeat
  // Level 0 is a single square; each level up doubles the side, up to GridLevels - 1 for the whole
  // block.
  U32 level;
};
// Each step down pops one entry and pushes at most three, a net gain of two. Eight steps from the
// 256-square root to a single square therefore need 1 + 8 * 2 = 17 entries.
constexpr U32 kRayStackSize = 25;
RayStackEntry sRayStack[kRayStackSize];

// Stands for a plane or boundary the ray doesn't meet. It lies far outside 0..1, so getMin passes
// over it and the interval tests reject it.
constexpr F32 kNoCrossing = 1e20f;

}  // namespace

// ---- TerrainConvex -----------------------------------------------------------------------------

TerrainConvex::TerrainConvex() { mType = TerrainConvexType; }

// The base is default-constructed, so the source's list links are not taken over; the caller has
// to register the copy itself. The partner and first-half mark keep their defaults (null, true)
// until the caller sets them.
TerrainConvex::TerrainConvex(const TerrainConvex& other) : Convex() {
  mType = TerrainConvexType;
  mObject = other.mObject;
  split45 = other.split45;
  squareId = other.squareId;
  material = other.material;
  for (U32 i = 0; i < 4; i++)
    point[i] = other.point[i];
  normal[0] = other.normal[0];
  normal[1] = other.normal[1];
  box = other.box;
}

// Takes the corner with the largest dot product along v, among the corners this piece owns only.
// On a tie the corner listed first wins, and the result is in block space like the points
// themselves.
Point3F TerrainConvex::support(const Point3F& v) const {
  const VertexEntry& entry = sVertexList[vertexListIndex()];
  U32 best = entry.corner[0];
  F32 bestDot = mDot(point[best], v);
  for (U32 i = 1; i < entry.count; i++) {
    const F32 d = mDot(point[entry.corner[i]], v);
    if (d > bestDot) {
      bestDot = d;
      best = entry.corner[i];
    }
  }
  return point[best];
}

// Appends the piece's corners, edges and faces to cf. The tables are looked up through the corner
// mask, so one path serves whole squares and both kinds of halves.
void TerrainConvex::getFeatures(const MatrixF& mat, const Point3F&, ConvexFeature* cf) {
  cf->material = 0;
  cf->object = mObject;
  const VertexEntry& entry = sVertexList[vertexListIndex()];
  // The feature may already hold vertices of other pieces, so table positions are shifted by this
  // count: with 5 vertices present, edge {0, 1} is stored as 5 and 6.
  const S32 base = S32(cf->mVertexList.size());
  for (U32 i = 0; i < entry.count; i++) {
    Point3F p;
    mat.mulP(point[entry.corner[i]], &p);
    cf->mVertexList.push_back(p);
  }
  const U32 mask = vertexMask(entry);
  // Only a first half that has a partner uses the half-A list. A whole square also has halfA set,
  // but its null partner sends it to the list of its split, which includes the diagonal.
  const EdgeEntry edges = square && halfA ? edgeListHalfA(mask)
                          : split45        ? edgeList45(mask)
                                           : edgeList135(mask);
  for (U32 i = 0; i < edges.count; i++) {
    ConvexFeature::Edge edge;
    edge.vertex[0] = base + S32(edges.vertex[i][0]);
    edge.vertex[1] = base + S32(edges.vertex[i][1]);
    cf->mEdgeList.push_back(edge);
  }
  const FaceEntry faces = split45 ? faceList45(mask) : faceList135(mask);
  for (U32 i = 0; i < faces.count; i++) {
    ConvexFeature::Face face;
    face.normal = normal[faces.face[i].normal];
    for (U32 k = 0; k < 3; k++)
      face.vertex[k] = base + S32(faces.face[i].vertex[k]);
    cf->mFaceList.push_back(face);
  }
}

// Emits the piece's one or two triangles. The points are in block space, so the object's transform
// and scale must be set on the list before the first addPoint.
void TerrainConvex::getPolyList(AbstractPolyList* list) {
  list->setTransform(&mObject->getTransform(), mObject->getScale());
  list->setObject(mObject);
  const VertexEntry& entry = sVertexList[vertexListIndex()];
  U32 base = 0;
  for (U32 i = 0; i < entry.count; i++) {
    // Only the first index is kept. The faces below reach the other corners as base + position,
    // which relies on the list handing out consecutive indices within this loop.
    const U32 index = list->addPoint(point[entry.corner[i]]);
    if (i == 0)
      base = index;
  }
  const FaceEntry faces = split45 ? faceList45(vertexMask(entry)) : faceList135(vertexMask(entry));
  for (U32 i = 0; i < faces.count; i++) {
    const Face& face = faces.face[i];
    list->begin(0, face.normal);
    for (U32 k = 0; k < 3; k++)
      list->vertex(base + face.vertex[k]);
    list->plane(base + face.vertex[0], base + face.vertex[1], base + face.vertex[2]);
    list->end();
  }
}

// ---- Square ranges -----------------------------------------------------------------------------

bool TerrainBlock::squareRange(const Box3F& box, bool clampToBlock, S32* x0, S32* y0, S32* x1,
                               S32* y1) {
  // Finds the half-open range of squares under the box and, as a side effect, stores the box's
  // height range in mZMin and mZMax, which skipSquare and buildSquareTree read. It therefore has
  // to run before either of them, with the same box.
  if (!mFile || !finiteBox(box))
    return false;
  const F32 s = F32(mSquareSize);
  // Boxes past the S32 range of squares hold nothing that can be walked.
  const F32 limit = 1.0e9f;
  // The low side rounds down and the high side up, so partly covered squares count. With square
  // size 8, x from 10 to 25 gives floor(1.25) = 1 and ceil(3.125) = 4, that is squares 1, 2 and 3.
  const F32 fx0 = floorf(box.min.x / s), fx1 = ceilf(box.max.x / s);
  const F32 fy0 = floorf(box.min.y / s), fy1 = ceilf(box.max.y / s);
  if (fabsf(fx0) > limit || fabsf(fx1) > limit || fabsf(fy0) > limit || fabsf(fy1) > limit)
    return false;
  *x0 = S32(fx0);
  *x1 = S32(fx1);
  *y0 = S32(fy0);
  *y1 = S32(fy1);
  // A range of -2 to 3 becomes 0 to 3. One lying wholly beyond the block, such as 300 to 302,
  // becomes 300 to 256 and fails the final test as empty.
  if (clampToBlock && !mTile) {
    *x0 = getMax(*x0, 0);
    *y0 = getMax(*y0, 0);
    *x1 = getMin(*x1, S32(BlockSize));
    *y1 = getMin(*y1, S32(BlockSize));
  }
  // Kept in sample units so that skipSquare can compare them directly with the stored U16 heights:
  // a box from z = 3 to 10 gives 96 to 320.
  mZMax = toSamples(box.max.z);
  mZMin = box.min.z < 0.0f ? 0 : toSamples(box.min.z);
  // A box of no width lying exactly on a grid line gives equal ends, and so counts as empty.
  return *x0 < *x1 && *y0 < *y1;
}

// Tells whether a square is a hole or lies wholly above or below the box last given to
// squareRange. x and y must be unwrapped, because the hole test depends on knowing the home block
// from its repeats.
bool TerrainBlock::skipSquare(S32 x, S32 y) const {
  const U32 index = wrapIndex(x, y);
  if (x >= 0 && y >= 0 && x < S32(BlockSize) && y < S32(BlockSize) &&
      (mMaterialMap[index].flags & SquareMaterial::Empty))
    return true;
  const GridSquare& sq = mGridMap[0][index];
  // Touching counts as overlap: with a box range of 96 to 320, a square whose lowest sample is 320
  // is kept and one starting at 321 is skipped.
  return sq.minHeight > mZMax || sq.maxHeight < mZMin;
}

// ---- Convex pieces -----------------------------------------------------------------------------

void TerrainBlock::buildConvex(const Box3F& worldBox, Convex* convex) {
  // Adds a piece for each square under the box that the caller's working list lacks: one for a
  // whole square, or a pair of triangles where the surface folds inward.
  sTerrainConvexList.collectGarbage();
  if (!mFile)
    return;
  Box3F box = worldBox;
  mWorldToObj.mul(box);
  // Samples are unsigned, so no height is below 0; the margin leaves half a unit beneath that. The
  // top grid level holds the highest sample of the block, which rejects boxes above all terrain in
  // one test.
  if (box.max.z < -0.5f || box.min.z > mGridMap[GridLevels - 1]->maxHeight / 32.0f)
    return;
  S32 x0, y0, x1, y1;
  if (!squareRange(box, true, &x0, &y0, &x1, &y1))
    return;
  const F32 s = F32(mSquareSize);
  for (S32 y = y0; y < y1; y++)
    for (S32 x = x0; x < x1; x++) {
      if (skipSquare(x, y))
        continue;
      // Square (3, 5) gives 0x00030005. The mask keeps a negative y from spilling into the x half:
      // y = -1 contributes 0xFFFF. Unwrapped coordinates keep a square and its repeats apart.
      const U32 id = (U32(x) << 16) + (U32(y) & 0xFFFF);
      bool known = false;
      CollisionWorkingList& head = convex->getWorkingList();
      // The working list is circular and ends at its head. Both halves of a pair carry the same
      // id, so finding either one shows the square is already present; without this search
      // repeated calls would pile up duplicates.
      for (CollisionWorkingList* itr = head.wLink.mNext; itr != &head && !known;
           itr = itr->wLink.mNext)
        known = itr->mConvex->getType() == TerrainConvexType &&
                itr->mConvex->getObject() == this &&
                static_cast<TerrainConvex*>(itr->mConvex)->squareId == id;
      if (known)
        continue;

      const U32 index = wrapIndex(x, y);
      TerrainConvex* cp = new TerrainConvex;
      // The shared list is how the piece is found again, both by the garbage collection above and
      // by releaseConvexes.
      sTerrainConvexList.registerObject(cp);
      convex->addToWorkingList(cp);
      cp->mObject = this;
      cp->halfA = true;
      cp->square = nullptr;
      cp->squareId = id;
      cp->material = mMaterialMap[index].index;
      const GridSquare& sq = mGridMap[0][index];
      cp->split45 = (sq.flags & GridSquare::Split) ? 1 : 0;
      cp->box = Box3F(Point3F(x * s, y * s, sq.minHeight / 32.0f),
                      Point3F((x + 1) * s, (y + 1) * s, sq.maxHeight / 32.0f), true);
      // The box was built in block space, but getBoundingBox returns it as a world box.
      mObjToWorld.mul(cp->box);
      // This corner order is the one the vertex, face and edge tables are written for; changing it
      // here means changing them all. The far corners of square 255 read column or row 0 through
      // wrapIndex, so the field closes on itself.
      const S32 dx[4] = {0, 0, 1, 1}, dy[4] = {0, 1, 1, 0};
      for (U32 c = 0; c < 4; c++)
        cp->point[c].set((x + dx[c]) * s, (y + dy[c]) * s,
                         mHeightMap[wrapIndex(x + dx[c], y + dy[c])] / 32.0f);
      const Point3F* p = cp->point;
      bool concave;
      if (cp->split45) {
        cp->normal[0] = mCross(p[0] - p[1], p[2] - p[1]);
        cp->normal[1] = mCross(p[2] - p[3], p[0] - p[3]);
        cp->normal[0].normalize();
        cp->normal[1].normalize();
        // Corner 3 above the plane of triangle 0, 1, 2 means the square folds into a valley, which
        // one convex piece can't represent. With corner 3 at height 1 and the rest at 0, the
        // normal is (0, 0, 1) and the dot product 1, so a second piece is made.
        concave = mDot(p[3] - p[1], cp->normal[0]) > 0.0f;
      } else {
        cp->normal[0] = mCross(p[1] - p[0], p[3] - p[0]);
        cp->normal[1] = mCross(p[3] - p[2], p[1] - p[2]);
        cp->normal[0].normalize();
        cp->normal[1].normalize();
        concave = mDot(p[2] - p[0], cp->normal[0]) > 0.0f;
      }
      if (concave) {
        TerrainConvex* second = new TerrainConvex(*cp);
        sTerrainConvexList.registerObject(second);
        convex->addToWorkingList(second);
        second->halfA = false;
        // The halves point at each other. A non-null partner is also what makes vertexListIndex
        // choose a three-corner list, so linking cp here turns it from a whole square into the
        // first triangle.
        second->square = cp;
        cp->square = second;
      }
    }
}

// ---- Poly lists --------------------------------------------------------------------------------

bool TerrainBlock::buildPolyList(AbstractPolyList* polyList, const Box3F& worldBox,
                                 const SphereF&) {
  // Adds two triangles for each square under the box that passes skipSquare, sharing corner points
  // between neighbours. The result tells whether at least one square was added.
  if (!mFile)
    return false;
  Box3F box = worldBox;
  mWorldToObj.mul(box);
  if (box.max.z < -0.5f || box.min.z > mGridMap[GridLevels - 1]->maxHeight / 32.0f)
    return false;
  S32 x0, y0, x1, y1;
  if (!squareRange(box, true, &x0, &y0, &x1, &y1))
    return false;
  polyList->setTransform(&mObjToWorld, mObjScale);
  polyList->setObject(this);

  // Two rows of point indices (-1: not added yet), sized by the box's width: row y and row y + 1.
  static Vector<S32> sRows;
  // Corners per row, one more than the squares: x0 = 1 and x1 = 4 give three squares and four
  // corners.
  const U32 width = U32(x1 - x0 + 1);
  sRows.setSize(2 * width);
  S32* row = sRows.address();
  S32* nextRow = row + width;
  for (U32 i = 0; i < 2 * width; i++)
    row[i] = -1;

  const F32 s = F32(mSquareSize);
  // Adds a corner point on first use and returns the remembered index afterwards. Two adjacent
  // squares thus add six points rather than eight, and corners touched only by skipped squares are
  // never added.
  auto corner = [&](S32 x, S32 y, S32* cache) -> U32 {
    S32& slot = cache[x - x0];
    if (slot < 0)
      slot = S32(polyList->addPoint(
          Point3F(x * s, y * s, mHeightMap[wrapIndex(x, y)] / 32.0f)));
    return U32(slot);
  };
  bool any = false;
  for (S32 y = y0; y < y1; y++) {
    for (S32 x = x0; x < x1; x++) {
      if (skipSquare(x, y))
        continue;
      any = true;
      const U32 c0 = corner(x, y, row);
      const U32 c1 = corner(x, y + 1, nextRow);
      const U32 c2 = corner(x + 1, y + 1, nextRow);
      const U32 c3 = corner(x + 1, y, row);
      const U32 index = wrapIndex(x, y);
      const U32 material = mMaterialMap[index].index;
      // Identifies the triangle by wrapped square and number: square (3, 5) gives 0x30005 * 2 =
      // 0x6000A, and its second triangle 0x6000B. Doubling leaves the lowest bit free for t.
      const U32 key = ((U32(x & BlockMask) << 16) | U32(y & BlockMask)) * 2;
      U32 tri[2][3];
      if (mGridMap[0][index].flags & GridSquare::Split) {
        // The two orders differ only in the diagonal, c0-c2 here and c1-c3 below. All four
        // triangles wind the same way, clockwise from above, so their planes face the same side.
        const U32 a[2][3] = {{c0, c1, c2}, {c0, c2, c3}};
        memcpy(tri, a, sizeof(tri));
      } else {
        const U32 a[2][3] = {{c1, c2, c3}, {c1, c3, c0}};
        memcpy(tri, a, sizeof(tri));
      }
      for (U32 t = 0; t < 2; t++) {
        polyList->begin(material, key + t);
        polyList->vertex(tri[t][0]);
        polyList->vertex(tri[t][1]);
        polyList->vertex(tri[t][2]);
        polyList->plane(tri[t][0], tri[t][1], tri[t][2]);
        polyList->end();
      }
    }
    // The upper corners of this row are the lower corners of the next, so the caches swap. The old
    // one must be cleared, or the next row would pick up point indices from two rows back.
    S32* done = row;
    row = nextRow;
    nextRow = done;
    for (U32 i = 0; i < width; i++)
      nextRow[i] = -1;
  }
  return any;
}

// ---- The BSP of the solid ----------------------------------------------------------------------

BSPNode* TerrainBlock::buildSquareTree(S32 y, S32 x) {
  // A null subtree stands for open space: a hole or a square outside the box's height range
  // contributes no solid.
  if (skipSquare(x, y))
    return nullptr;
  const U32 index = wrapIndex(x, y);
  const F32 z00 = mHeightMap[index] / 32.0f;
  const F32 z10 = mHeightMap[wrapIndex(x + 1, y)] / 32.0f;
  const F32 z01 = mHeightMap[wrapIndex(x, y + 1)] / 32.0f;
  const F32 z11 = mHeightMap[wrapIndex(x + 1, y + 1)] / 32.0f;
  const F32 s = F32(mSquareSize);
  Point3F a, b, n1, n2, nd;
  if (mGridMap[0][index].flags & GridSquare::Split) {
    // Point a lies on the diagonal, so it belongs to both triangles and serves all three planes.
    // Point b is the corner off the first triangle, used below to see whether the square is flat.
    a.set(x * s, y * s, z00);
    n1 = unit(z00 - z10, z10 - z11, s);
    n2 = unit(z01 - z11, z00 - z01, s);
    nd = unit(-s, s, 0);
    b.set(x * s, (y + 1) * s, z01);
  } else {
    a.set((x + 1) * s, y * s, z10);
    // An upward normal is minus the rise along x, minus the rise along y, and the square size.
    // With size 8, z01 = 0, z11 = 2 and z10 = 2 this gives (-2, 0, 8) before normalizing.
    n1 = unit(z01 - z11, z10 - z11, s);
    n2 = unit(z00 - z10, z00 - z01, s);
    nd = unit(-s, -s, 0);
    b.set(x * s, y * s, z00);
  }
  const U32 material = mMaterialMap[index].index;
  BSPNode* leaf = mBSPChunker->alloc();
  leaf->material = material;
  BSPNode* node1 = mBSPChunker->alloc();
  node1->plane = PlaneF(a, n1);
  node1->back = leaf;
  BSPNode* root = node1;
  // When b lies on the first plane, both triangles share it and one node is enough. Otherwise the
  // vertical diagonal plane chooses: its front holds b's triangle (n2), its back the other one
  // (n1). Both surface nodes share the same leaf.
  if (node1->plane.distToPlane(b) != 0.0f) {
    BSPNode* node2 = mBSPChunker->alloc();
    node2->plane = PlaneF(a, n2);
    node2->back = leaf;
    root = mBSPChunker->alloc();
    root->plane = PlaneF(a, nd);
    root->front = node2;
    root->back = node1;
  }
  // Closes the solid from below, half a unit under the square's lowest sample: a minimum of 320
  // (10 units) puts the plane at z = 9.5. It is left out when the square reaches below the box
  // bottom.
  if (mGridMap[0][index].minHeight >= F32(mZMin) - 0.5f) {
    BSPNode* bottom = mBSPChunker->alloc();
    bottom->plane = PlaneF(0, 0, -1, mGridMap[0][index].minHeight / 32.0f - 0.5f);
    bottom->back = root;
    root = bottom;
  }
  return root;
}

// Joins the squares x0 to x1 - 1 of row y into one tree. Each new node splits at the lower x edge
// of its square, with that square in front and all earlier ones behind; for squares 2 to 4 of size
// 8 the root splits at x = 32 and the next node at 24. The range must not be empty.
BSPNode* TerrainBlock::buildXTree(S32 y, S32 x0, S32 x1) {
  BSPNode* tree = buildSquareTree(y, x0);
  for (S32 x = x0 + 1; x < x1; x++) {
    BSPNode* front = buildSquareTree(y, x);
    // Every built square has nodes of its own, so the two are equal only when both are null; open
    // space on both sides needs no dividing node.
    if (front == tree)
      continue;
    BSPNode* node = mBSPChunker->alloc();
    node->plane = PlaneF(1, 0, 0, -F32(x) * F32(mSquareSize));
    node->front = front;
    node->back = tree;
    tree = node;
  }
  return tree;
}

// Builds row trees and joins them along y as buildXTree joins squares along x. The box is taken in
// block space, and null means no solid under it.
BSPNode* TerrainBlock::buildCollisionBSPTree(Chunker<BSPNode>* chunker, const Box3F& box) {
  if (!mFile || box.max.z < -0.5f ||
      box.min.z > mGridMap[GridLevels - 1]->maxHeight / 32.0f)
    return nullptr;
  S32 x0, y0, x1, y1;
  if (!squareRange(box, false, &x0, &y0, &x1, &y1))
    return nullptr;
  // The readers take the chunker's first record as the root: reserve it, fill it last.
  BSPNode* root = chunker->first() ? nullptr : chunker->alloc();
  // buildSquareTree and buildXTree allocate through this member, so it is set only while the tree
  // is being built.
  mBSPChunker = chunker;
  BSPNode* tree = buildXTree(y0, x0, x1);
  for (S32 y = y0 + 1; y < y1; y++) {
    BSPNode* row = buildXTree(y, x0, x1);
    if (row == tree)
      continue;
    BSPNode* node = chunker->alloc();
    node->plane = PlaneF(0, 1, 0, -F32(y) * F32(mSquareSize));
    node->front = row;
    node->back = tree;
    tree = node;
  }
  mBSPChunker = nullptr;
  if (!tree || !root)
    return tree;
  *root = *tree;
  return root;
}

bool TerrainBlock::buildCollisionBSP(Chunker<BSPNode>* chunker, const Box3F& box,
                                     const SphereF&) {
  return buildCollisionBSPTree(chunker, box) != nullptr;
}

// ---- Ray casts ---------------------------------------------------------------------------------

bool TerrainBlock::castRay(const Point3F& start, const Point3F& end, RayInfo* info) {
  return castRayI(start, end, info, false);
}

// Handles a ray with no horizontal part, which would never cross a square or repeat boundary: one
// height lookup decides it.
bool TerrainBlock::castRayVertical(const Point3F& start, const Point3F& end, RayInfo* info) {
  // Start and end coincide here, and the division for t below would have a zero divisor.
  if (start.z == end.z)
    return false;
  const F32 inv = 1.0f / F32(mSquareSize);
  const F32 fx = floorf(start.x * inv), fy = floorf(start.y * inv);
  if (fabsf(fx) > 1.0e9f || fabsf(fy) > 1.0e9f)
    return false;
  const S32 x = S32(fx), y = S32(fy);
  const bool home = x >= 0 && y >= 0 && x < S32(BlockSize) && y < S32(BlockSize);
  if (!mTile && !home)
    return false;
  // Holes only in the home block: the height query itself knows no repeats, so the hole test is
  // made here and the height taken as if the square were whole.
  SquareMaterial& material = mMaterialMap[wrapIndex(x, y)];
  if (home && (material.flags & SquareMaterial::Empty) && !mCollideEmpty)
    return false;
  // The flag is cleared only for the lookup and put back before the result is tested, so a failed
  // lookup restores it too. Other readers of the map must not run in between.
  const U8 saved = material.flags;
  material.flags &= U8(~SquareMaterial::Empty);
  Point3F normal;
  F32 height = 0.0f;
  const bool ok = getNormalAndHeight(Point2F(start.x, start.y), &normal, &height, true);
  material.flags = saved;
  if (!ok)
    return false;
  // Falling from z = 100 to 0 over ground at 40 gives (40 - 100) / (0 - 100) = 0.6.
  const F32 t = (height - start.z) / (end.z - start.z);
  if (!(t >= 0.0f && t <= 1.0f))
    return false;
  info->t = t;
  info->normal = normal;
  return true;
}

// Walks the repeats of the block in the order the ray crosses them and searches each in turn, so
// the first hit is the nearest. On success info holds the fraction t along the segment and a unit
// normal; info->object is set even on a miss.
bool TerrainBlock::castRayI(const Point3F& start, const Point3F& end, RayInfo* info,
                            bool collideEmpty) {
  sLastStart = start;
  sLastEnd = end;
  info->object = this;
  if (!mFile || mSquareSize < 1)
    return false;
  if (!isfinite(start.x) || !isfinite(start.y) || !isfinite(start.z) || !isfinite(end.x) ||
      !isfinite(end.y) || !isfinite(end.z))
    return false;
  // Must be set before the vertical branch, which reads this member; the slanted path receives the
  // value as an argument instead.
  mCollideEmpty = collideEmpty;
  if (start.x == end.x && start.y == end.y)
    return castRayVertical(start, end, info);

  // One unit = one repeat of the block in x and y; z stays.
  const F32 scale = 1.0f / (F32(BlockSize) * F32(mSquareSize));
  const Point3F s(start.x * scale, start.y * scale, start.z);
  const Point3F e(end.x * scale, end.y * scale, end.z);
  const F32 rfx = floorf(s.x), rfy = floorf(s.y);
  if (fabsf(rfx) > 1.0e9f || fabsf(rfy) > 1.0e9f || fabsf(e.x) > 1.0e9f || fabsf(e.y) > 1.0e9f)
    return false;
  Point2I repeat{S32(rfx), S32(rfy)};
  Point3F invLength(0, 0, 0);
  S32 stepX = 0, stepY = 0;
  // An axis along which the ray doesn't move keeps step 0, which stands for no crossing and avoids
  // dividing by zero.
  if (s.x != e.x) {
    invLength.x = 1.0f / (e.x - s.x);
    stepX = e.x >= s.x ? 1 : -1;
  }
  if (s.y != e.y) {
    invLength.y = 1.0f / (e.y - s.y);
    stepY = e.y >= s.y ? 1 : -1;
  }
  F32 t0 = 0.0f;
  for (;;) {
    // The fraction at which the ray leaves this repeat along x. From s.x = 0.25 to e.x = 2.25 the
    // factor is 0.5, so the boundaries at 1 and 2 are crossed at 0.375 and 0.875; the next would
    // be past 1, and the walk ends there.
    const F32 tx = stepX ? (F32(repeat.x + (stepX > 0 ? 1 : 0)) - s.x) * invLength.x : kNoCrossing;
    const F32 ty = stepY ? (F32(repeat.y + (stepY > 0 ? 1 : 0)) - s.y) * invLength.y : kNoCrossing;
    const F32 t1 = getMin(1.0f, getMin(tx, ty));
    if (castRayBlock(s, e, repeat, invLength, t0, t1, info, collideEmpty, start, end)) {
      // castRayBlock leaves z at 1. For size 8 and a rise of 2 across a square in x, (-2, 0, 1)
      // becomes (-2, 0, 8) and is then normalized.
      info->normal.z *= F32(mSquareSize);
      info->normal.normalize();
      return true;
    }
    if (t1 >= 1.0f)
      return false;
    if (tx < ty)
      repeat.x += stepX;
    else if (ty < tx)
      repeat.y += stepY;
    else {
      // The ray passes exactly through a corner of the repeat, so it goes straight to the diagonal
      // neighbour.
      repeat.x += stepX;
      repeat.y += stepY;
    }
    t0 = t1;
  }
}

// The descent over one repeat. `start` and `end` are in repeats (x, y) and units (z); inside, the
// work is in squares of this repeat (0..256), so the planes' normals have z = 1 and the caller
// scales the hit normal's z by the square size.
bool TerrainBlock::castRayBlock(const Point3F& start, const Point3F& end, const Point2I& repeat,
                                const Point3F& invLength, F32 t0, F32 t1, RayInfo* info,
                                bool collideEmpty, const Point3F& blockStart,
                                const Point3F& blockEnd) {
  const bool home = repeat.x == 0 && repeat.y == 0;
  if (!mTile && !home)
    return false;
  const F32 side = F32(BlockSize);
  const Point3F a((start.x - F32(repeat.x)) * side, (start.y - F32(repeat.y)) * side, start.z);
  const Point3F b((end.x - F32(repeat.x)) * side, (end.y - F32(repeat.y)) * side, end.z);
  const Point3F d = b - a;
  // Divided by the side to match a and b, which are in squares rather than repeats.
  const F32 invX = invLength.x / side, invY = invLength.y / side;

  U32 top = 0;
  sRayStack[top++] = {t0, t1, 0, 0, GridLevels - 1};
  while (top) {
    const RayStackEntry entry = sRayStack[--top];
    // Level L has 256 >> L nodes a side. Square (130, 70) at level 4 is node (8, 4) in rows of 16,
    // so index 8 + 4 * 16 = 72.
    const GridSquare* sq = mGridMap[entry.level] + (entry.x >> entry.level) +
                           ((entry.y >> entry.level) << (BlockShift - entry.level));
    const F32 za = a.z + d.z * entry.t0;
    const F32 zb = a.z + d.z * entry.t1;
    const F32 lo = sq->minHeight / 32.0f, hi = sq->maxHeight / 32.0f;
    // Height changes linearly along the ray, so its two end values bound it within the node. With
    // ends at 12 and 9 over terrain between 2 and 8, the whole subtree is dropped.
    if ((za <= lo && zb <= lo) || (za >= hi && zb >= hi))
      continue;
    // This drops everything beneath the node, so above level 0 the flag may stand only where all
    // squares below are holes.
    if (!collideEmpty && home && (sq->flags & GridSquare::Empty))
      continue;

    if (entry.level == 0) {
      // The two triangle planes in block units relative to the square's corner, in doubles: the
      // segment may start far from the square, and steep triangles turn position error into t.
      const S32 x = entry.x, y = entry.y;
      const F64 ss = F64(mSquareSize);
      const F64 z00 = mHeightMap[wrapIndex(x, y)] / 32.0;
      const F64 z10 = mHeightMap[wrapIndex(x + 1, y)] / 32.0;
      const F64 z01 = mHeightMap[wrapIndex(x, y + 1)] / 32.0;
      const F64 z11 = mHeightMap[wrapIndex(x + 1, y + 1)] / 32.0;
      const F64 cornerX = (F64(repeat.x) * F64(BlockSize) + x) * ss;
      const F64 cornerY = (F64(repeat.y) * F64(BlockSize) + y) * ss;
      const F64 ax = F64(blockStart.x) - cornerX, ay = F64(blockStart.y) - cornerY;
      const F64 bx = F64(blockEnd.x) - cornerX, by = F64(blockEnd.y) - cornerY;
      const F64 dx = bx - ax, dy = by - ay, dz = F64(blockEnd.z) - F64(blockStart.z);
      // Plane value n . (p - o) with n = (nx, ny, squareSize): split through corner (0, 0, z00),
      // unsplit through (squareSize, 0, z10).
      F64 nA[2], nB[2], ox, oz, s0, s1;
      if (sq->flags & GridSquare::Split) {
        nA[0] = z00 - z10, nA[1] = z10 - z11;
        nB[0] = z01 - z11, nB[1] = z00 - z01;
        ox = 0, oz = z00;
        // The sign tells which side of the diagonal an end of the segment is on; zero or more
        // means triangle A. Here that is the side where x is at least y, and in the other split
        // the side away from corner (0, 0).
        s0 = ax - ay;
        s1 = bx - by;
      } else {
        nA[0] = z01 - z11, nA[1] = z10 - z11;
        nB[0] = z00 - z10, nB[1] = z00 - z01;
        ox = ss, oz = z10;
        s0 = (ax - ss) + ay;
        s1 = (bx - ss) + by;
      }
      // Solves for the fraction where the plane value reaches zero. A zero divisor means the ray
      // runs parallel to the plane.
      auto planeT = [&](const F64* n) {
        const F64 den = n[0] * dx + n[1] * dy + ss * dz;
        if (den == 0.0)
          return F64(kNoCrossing);
        return -(n[0] * (ax - ox) + n[1] * ay + ss * (F64(blockStart.z) - oz)) / den;
      };
      const F64 tA = planeT(nA), tB = planeT(nB);
      const bool startA = s0 >= 0.0;
      const F64 tStart = startA ? tA : tB, tOther = startA ? tB : tA;
      const F64* nStart = startA ? nA : nB;
      const F64* nOther = startA ? nB : nA;
      const F64 t0 = entry.t0, t1 = entry.t1;
      const F64* hit = nullptr;
      F64 tHit = 0;
      // The segment changes sides, so each plane counts only on its own side of the diagonal: the
      // starting triangle up to tc, the other from tc on. With s0 = 3 and s1 = -1, tc is 0.75. The
      // side values are for the whole segment, while t0 and t1 limit the hit to this square.
      if ((s0 >= 0.0 && s1 < 0.0) || (s0 < 0.0 && s1 >= 0.0)) {
        const F64 tc = s0 / (s0 - s1);
        if (t0 <= tStart && tStart <= tc && tStart <= t1 && tStart != 0.0)
          hit = nStart, tHit = tStart;
        else if (tc <= tOther && t0 <= tOther && tOther <= t1)
          hit = nOther, tHit = tOther;
      } else if (t0 <= tStart && tStart <= t1) {
        hit = nStart, tHit = tStart;
      }
      if (hit) {
        // In squares (x, y) and units (z), as the caller expects: z 1, scaled back by it.
        info->t = F32(tHit);
        info->normal.set(F32(hit[0]), F32(hit[1]), 1.0f);
        return true;
      }
      continue;
    }

    // Children in ray order: the one holding the ray's start is pushed last, so searched first.
    const U32 level = entry.level - 1;
    if (top + 3 > kRayStackSize)
      return false;  // unreachable: the descent needs at most 17 entries
    quadTreeChildrenInRayOrder(entry.x, entry.y, 1 << level, entry.t0, entry.t1, a, d, invX, invY,
                               [&](S32 x, S32 y, F32 t0, F32 t1) {
                                 sRayStack[top++] = {t0, t1, x, y, level};
                               });
  }
  return false;
}

// Draws the part t0 to t1 of the last ray passed to castRayI, in the coordinates it was given.
// Hits alternate between red and green, misses between white and black.
void TerrainBlock::drawLineTest(F32 t0, F32 t1, bool hit) {
  const Point3F a = sLastStart + (sLastEnd - sLastStart) * t0;
  const Point3F b = sLastStart + (sLastEnd - sLastStart) * t1;
  const bool odd = (sLineCount++ & 1) != 0;
  if (hit)
    wiiglColor3f(odd ? 1.0f : 0.0f, odd ? 0.0f : 1.0f, 0.0f);
  else
    wiiglColor3f(odd ? 1.0f : 0.0f, odd ? 1.0f : 0.0f, odd ? 1.0f : 0.0f);
  wiiglEnable(GL_DEPTH_TEST);
  wiiglBegin(GL_LINES);
  wiiglVertex3f(a.x, a.y, a.z);
  wiiglVertex3f(b.x, b.y, b.z);
  wiiglVertex3f(b.x, b.y, b.z);
  // A mark 4 units tall, so that the end of the line can be found.
  wiiglVertex3f(b.x, b.y, b.z + 4.0f);
  wiiglEnd();
}

void TerrainBlock::releaseConvexes() {
  for (Convex* c = sTerrainConvexList.mNext; c != &sTerrainConvexList;) {
    // Read before the delete, since c's own link is gone afterwards. The list is shared by all
    // blocks, so pieces of other blocks are passed over.
    Convex* next = c->mNext;
    if (c->getObject() == this)
      delete c;
    c = next;
  }
}
