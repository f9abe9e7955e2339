// Static meshes: the block reader and writer (one layout for both), the ray and plane tests.
#include "interior/strukonSimpleMesh.h"

#include <initializer_list>

#include "collision/collision.h"
#include "graphics/gBitmap.h"
#include "graphics/textureHandle.h"
#include "interior/interior_local.h"
#include "platform/consoleLink.h"
#include "scene/sceneContainer.h"
#include "shapes/tsMaterialList.h"
#include "shapes/tsShape.h"

namespace {

using namespace itrio;

// Doubles as the seed of the inverted box in calculateBounds and as the "no hit yet" mark in
// castRay.
constexpr F32 kBig = 3.4028235e38f;
constexpr F32 kPlaneEpsilon = 0.005f;

template <class IO> void point2(IO& io, Point2F& p) {
  io.f32(p.x);
  io.f32(p.y);
}

// The signed pair travels as unsigned words through locals. Reading relies on the copy back at the
// end; writing stores the same values again. A coordinate of -1 travels as 0xFFFFFFFF and comes
// back as -1.
template <class IO> void point2i(IO& io, Point2I& p) {
  U32 x = U32(p.x), y = U32(p.y);
  io.u32(x);
  io.u32(y);
  p.x = S32(x);
  p.y = S32(y);
}

// Rows 1 to 6: the primitives and the five arrays.
template <class IO> void arrays(IO& io, StrukonSimpleMesh& m) {
  // 73 is the size of one record: 1 byte for the flag, 24 for six words, 32 for two planes and 16
  // for two integer points. A field added to the lambda must change it too.
  table(io, m.primitives, 73, "primitives", [&](StrukonSimpleMesh::primitive& p) {
    io.boolean(p.alpha);
    io.u32(p.texS);
    io.u32(p.texT);
    io.u32(p.diffuseIndex);
    io.u32(p.lightMapIndex);
    io.u32(p.start);
    io.u32(p.count);
    plane(io, p.lmTexGenX);
    plane(io, p.lmTexGenY);
    point2i(io, p.lightMapOffset);
    point2i(io, p.lightMapSize);
  });
  halves(io, m.indices, "indices");
  table(io, m.verts, 12, "vertices", [&](Point3F& p) { point(io, p); });
  table(io, m.norms, 12, "normals", [&](Point3F& p) { point(io, p); });
  table(io, m.diffuseUVs, 8, "texture coordinates", [&](Point2F& p) { point2(io, p); });
  table(io, m.lightmapUVs, 8, "light-map coordinates", [&](Point2F& p) { point2(io, p); });
}

// Rows 9 to 12.
template <class IO> void placement(IO& io, StrukonSimpleMesh& m) {
  io.boolean(m.meshFlag1);
  io.boolean(m.meshFlag2);
  // Reading needs these corners only to stay in step with the layout, since read() recomputes the
  // box afterwards; writing stores the current box.
  point(io, m.bounds.min);
  point(io, m.bounds.max);
  for (U32 i = 0; i < 16; i++)
    io.f32(m.transform.m[i]);
  point(io, m.scale);
}

bool refuse(const char* why) {
  Con::errorf("StrukonSimpleMesh::read: %s", why);
  return false;
}

}  // namespace

StrukonSimpleMesh::StrukonSimpleMesh() { clear(false); }

StrukonSimpleMesh::~StrukonSimpleMesh() { delete materialList; }

// Resets to an empty mesh with a box from -1 to 1, not the inverted one. Without wipeMaterials the
// material list stays attached and owned.
void StrukonSimpleMesh::clear(bool wipeMaterials) {
  meshFlag1 = meshFlag2 = false;
  bounds = Box3F(Point3F(-1, -1, -1), Point3F(1, 1, 1), true);
  transform = MatrixF(true);
  scale = Point3F(1, 1, 1);
  primitives.clear();
  indices.clear();
  verts.clear();
  norms.clear();
  diffuseUVs.clear();
  lightmapUVs.clear();
  if (wipeMaterials) {
    delete materialList;
    materialList = nullptr;
  }
}

// Nothing is rolled back on failure: a false return leaves in the mesh whatever was read up to
// that point.
bool StrukonSimpleMesh::read(Stream& stream) {
  BlockIn io(stream, 0);
  io.who = "StrukonSimpleMesh::read";
  arrays(io, *this);
  if (!io.ok)
    return false;
  for (const primitive& p : primitives) {
    // The sum is taken in 64 bits because a start of 0xFFFFFFFF with a count of 2 would wrap to 1
    // and pass. Once this holds, the 32-bit sums in the loops over the strip cannot wrap.
    if (U64(p.start) + p.count > indices.size())
      return refuse("a primitive leaves the index array");
    // Indices are 16 bits wide, so a strip that reaches entry 65536 can never match and is refused
    // here.
    for (U32 e = p.start; e < p.start + p.count; e++)
      if (indices[e] != e)
        return refuse("the index array is not the identity over the strip entries");
    // castRay and castPlanes index these arrays by strip entry without a check of their own, so
    // they depend on this one.
    if (U64(p.start) + p.count > verts.size() || U64(p.start) + p.count > norms.size())
      return refuse("a primitive leaves the vertex arrays");
  }

  bool hasMaterialList = false;
  io.boolean(hasMaterialList);
  // The old list goes even when the block has none, so a mesh that is read again neither leaks it
  // nor keeps stale materials.
  delete materialList;
  materialList = nullptr;
  if (io.ok && hasMaterialList) {
    // This is static state that an earlier shape may have left at another value, so it is set
    // before the list is read.
    TSShape::smReadVersion = TSShape::smVersion;
    materialList = new TSMaterialList;
    if (!materialList->read(stream))
      return refuse("the material list cannot be read");
  }
  U32 textures = 0;
  if (!io.count(textures, 1, "textures"))
    return false;
  // Without a material list the limit is 0, so the loop below never reaches a null materialList.
  if (textures > (materialList ? materialList->size() : 0))
    return refuse("more textures than materials");
  for (U32 i = 0; i < textures && io.ok; i++) {
    bool present = false;
    io.boolean(present);
    if (!io.ok || !present)
      continue;
    GBitmap* bitmap = new GBitmap;
    // Until set() takes it, the bitmap belongs to this loop, hence the delete on failure.
    if (!bitmap->readPNG(stream)) {
      delete bitmap;
      return refuse("a texture is not a readable PNG");
    }
    // The texture record takes the bitmap.
    materialList->getMaterial(i).set(materialList->getMaterialName(i), bitmap, false);
  }
  placement(io, *this);
  // Must follow placement(), which overwrites bounds with the stored corners.
  calculateBounds();
  return io.ok && streamGood(stream);
}

bool StrukonSimpleMesh::write(Stream& stream) const {
  // The layout functions are shared with reading and so take mutable references; the cast lets a
  // const mesh go through them.
  StrukonSimpleMesh& m = const_cast<StrukonSimpleMesh&>(*this);
  BlockOut io(stream, 14);
  arrays(io, m);
  bool hasMaterialList = materialList != nullptr;
  io.boolean(hasMaterialList);
  if (io.ok && materialList)
    io.ok = materialList->write(stream);
  // One entry is written per material, with a false flag where there is no bitmap, so that texture
  // i still belongs to material i on reading.
  U32 textures = materialList ? materialList->size() : 0;
  io.u32(textures);
  for (U32 i = 0; i < textures && io.ok; i++) {
    const GBitmap* bitmap = materialList->getMaterial(i).getBitmap();
    bool present = bitmap != nullptr;
    io.boolean(present);
    if (io.ok && bitmap)
      io.ok = bitmap->writePNG(stream);
  }
  placement(io, m);
  return io.ok;
}

void StrukonSimpleMesh::calculateBounds() {
  bounds.min.set(kBig, kBig, kBig);
  bounds.max.set(-kBig, -kBig, -kBig);
  for (const Point3F& v : verts) {
    bounds.min.setMin(v);
    bounds.max.setMax(v);
  }
}

bool StrukonSimpleMesh::containsPrimitiveType(bool translucent) const {
  for (const primitive& p : primitives)
    if (p.alpha == translucent)
      return true;
  return false;
}

// Each entry from the third on closes a triangle with the two before it: start 4 and count 5 test
// the triangles ending at 6, 7 and 8. A strip of fewer than three entries tests none. Since dir is
// not normalised, t is a fraction of the segment, and on equal t the first triangle found wins.
bool StrukonSimpleMesh::castRay(const Point3F& start, const Point3F& end, RayInfo* info) {
  const Point3F dir = end - start;
  F32 best = kBig;
  U32 bestEntry = 0;
  for (const primitive& p : primitives)
    for (U32 e = p.start + 2; e < p.start + p.count; e++) {
      F32 t = 0;
      Point2F bary;
      if (castRayTriangle(start, dir, verts[e - 2], verts[e - 1], verts[e], t, bary) &&
          t < best) {
        best = t;
        bestEntry = e;
      }
    }
  if (best == kBig)
    return false;
  // A null info asks only whether something is hit. On a miss info is left untouched, and on a hit
  // only these three fields are filled.
  if (info) {
    info->t = best;
    info->normal = norms[bestEntry];
    info->material = 0;
  }
  return true;
}

// Distances of 0.2, 0.004 and 0 give 1, because points within the epsilon do not vote; 0.2, 0 and
// -0.2 give 2.
S32 StrukonSimpleMesh::whichSide(const PlaneF& plane, const Point3F& a, const Point3F& b,
                                 const Point3F& c) {
  bool front = false, back = false;
  for (const Point3F* p : {&a, &b, &c}) {
    const F32 d = plane.distToPlane(*p);
    front |= d >= kPlaneEpsilon;
    back |= d <= -kPlaneEpsilon;
  }
  return front && back ? 2 : front ? 1 : back ? -1 : 0;
}

// The front of each plane counts as outside. A triangle is rejected only when a single plane has
// it wholly in front, so one that lies outside the region but straddles the planes still counts as
// inside.
bool StrukonSimpleMesh::castPlanes(PlaneF left, PlaneF right, PlaneF top, PlaneF bottom) {
  const PlaneF* planes[4] = {&left, &right, &top, &bottom};
  for (const primitive& p : primitives)
    for (U32 e = p.start + 2; e < p.start + p.count; e++) {
      bool inFront = false;
      for (const PlaneF* pl : planes)
        if (whichSide(*pl, verts[e - 2], verts[e - 1], verts[e]) == 1) {
          inFront = true;
          break;
        }
      if (!inFront)
        return true;
    }
  return false;
}
