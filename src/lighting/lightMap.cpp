// Light maps of planar surfaces and of the terrain (lightMap.h).
#include "lighting/lightMap.h"

#include <math.h>
#include <string.h>

#include "core/crc.h"
#include "graphics/gBitmap.h"
#include "interior/interior.h"
#include "interior/strukonSimpleMesh.h"
#include "lighting/lightManager.h"
#include "lighting/lightingCaches.h"
#include "lighting/shadowObjects.h"
#include "math/mathUtils.h"
#include "platform/consoleLink.h"
#include "platform/platform.h"
#include "scene/lightingModel.h"
#include "scene/sceneContainer.h"
#include "scene/sceneObject.h"
#include "terrain/terrainBlock.h"

// Computes coloured lighting per lexel for interior surfaces, static meshes and the terrain, and
// adds the result to existing pixels or colours. A planar map needs its origin and S and T steps
// before set-up, which turns the vertex strip into lexels with a world position and a normal. Each
// lighting call then adds one light to the lexel map, testing shadows by rays, and the merge comes
// last because it blurs that map in place. The terrain map has no set-up step: it looks up height
// and normal while lighting. Quality settings, statistics counters and the interior ray flag are
// global state shared by all maps.
U32 qvPlanarLightMap::qvCurrentOccluderMaskId = 0;
bool qvPlanarLightMap::badtexgen = false;
// While this hook is null no object counts as an interior, so qvGetIntersectingObjects collects no
// static meshes from other objects.
qvLightMap::InteriorOfFn qvLightMap::qvInteriorOf = nullptr;
qvColorMap::DumpWriterFn qvColorMap::qvDumpWriter = nullptr;

namespace {

// A channel above this adds at least one 8-bit step.
constexpr F32 kLexelOneStep = 0.0039215f;
// Margin of the containing-triangle test: a point this close to an edge is outside.
constexpr F32 kLexelEdgeMargin = 0.001f;
// Vector lights are aimed at a point this far back along their direction.
constexpr F32 kLexelVectorReach = 100.0f;

inline bool lexelAnyAbove(const ColorF& c, F32 v) { return c.red > v || c.green > v || c.blue > v; }

inline void lexelAdd(ColorF& to, const ColorF& c) {
  to.red += c.red;
  to.green += c.green;
  to.blue += c.blue;
  to.alpha += c.alpha;
}

inline Point3F lexelPoint3F(const Point3D& p) { return Point3F(F32(p.x), F32(p.y), F32(p.z)); }
inline F64 lexelComponent(const Point3D& p, S32 k) { return k == 0 ? p.x : (k == 1 ? p.y : p.z); }

// Truncates toward zero into lo..hi; NaN gives 0 (then clamped).
S64 lexelTruncClamp(F64 v, S64 lo, S64 hi) {
  S64 r = 0;
  // Very large values are replaced before the cast, because converting a double outside the S64
  // range is undefined in C++.
  if (v == v)
    r = v >= 9.0e18 ? S64(9000000000000000000LL) : (v <= -9.0e18 ? -S64(9000000000000000000LL)
                                                                 : S64(v));
  return r < lo ? lo : (r > hi ? hi : r);
}

// The reduced-quality step: 2 for quality 1, 4 for 2, else 1 (nothing skipped at 0).
U32 lexelQualityStep() {
  // Callers use step - 1 as a bit mask, so each value returned here must stay a power of two.
  const S32 q = LightManager::qvLightingProfileQuality;
  if (q == 0)
    return 1;
  return q == 1 ? 2 : (q == 2 ? 4 : 1);
}

// The axis of the largest |v[k]|; strictly greater than the best so far (from 0), so ties keep
// the lower axis; -1 for a zero vector. `skip` is never chosen.
S32 lexelDominantAxis(const Point3D& v, S32 skip = -1) {
  S32 axis = -1;
  F64 best = 0.0;
  for (S32 k = 0; k < 3; k++) {
    const F64 a = fabs(lexelComponent(v, k));
    if (k != skip && a > best) {
      best = a;
      axis = k;
    }
  }
  return axis;
}

// How clearly axis a dominates v: the smaller gap between |v[a]| and the other two.
F64 lexelAxisMargin(const Point3D& v, S32 a) {
  const F64 m = fabs(lexelComponent(v, a));
  return fmin(fabs(m - fabs(lexelComponent(v, (a + 1) % 3))), fabs(m - fabs(lexelComponent(v, (a + 2) % 3))));
}

// Transforms a world point into the object's unscaled object space.
Point3F lexelObjectSpace(const SceneObject* object, const Point3F& p) {
  Point3F r;
  // The transform is undone first and the scale second, the reverse of the order that places an
  // object in the world.
  object->getWorldTransform().mulP(p, &r);
  r.convolveInverse(object->getScale());
  return r;
}

}  // namespace

// ---- helpers -------------------------------------------------------------------------------------

F32 qvGetDistanceSquared(const Point3F& start, const Point3F& end, const Point3F& point) {
  const Point3F d = end - start;
  const F32 len2 = d.lenSquared();
  // A segment of no length has no direction to project on, so a large fixed value stands in for
  // the distance. Otherwise u is the position along the segment: from (0,0,0) to (10,0,0), the
  // point (5,3,0) gives u = 0.5 and a squared distance of 9.
  if (len2 <= 0.0f)
    return 100000.0f;
  const F32 u = mDot(point - start, d) / len2;
  if (u >= 1.0f)
    return (end - point).lenSquared();
  if (u <= 0.0f)
    return (start - point).lenSquared();
  return (start + d * u - point).lenSquared();
}

bool qvDegenerateTriangle(const Point3F& a, const Point3F& b, const Point3F& c) {
  // The cross product of two edges is zero when the corners lie on one line or coincide. The test
  // is exact, so very thin triangles still pass as usable.
  return mCross(a - b, c - b).lenSquared() == 0.0f;
}

elapsedTimeAggregate::elapsedTimeAggregate(U32& counter)
    : mStart(Platform::getRealMilliseconds()), mCounter(counter) {}

// Adding the time in the destructor counts every return path of the timed method, early ones
// included. The counter is held by reference and must outlive this object.
elapsedTimeAggregate::~elapsedTimeAggregate() {
  mCounter += Platform::getRealMilliseconds() - mStart;
}

// ---- qvColorMap ----------------------------------------------------------------------------------

qvColorMap::qvColorMap(U32 width, U32 height) : qvWidth(width), qvHeight(height) {
  const U32 count = width * height;
  // A map with no lexels keeps a null pointer. Otherwise all four channels start at zero, alpha
  // included, since lighting is added to what is there.
  qvData = count ? new ColorF[count] : nullptr;
  if (qvData)
    memset(static_cast<void*>(qvData), 0, sizeof(ColorF) * count);
}

qvColorMap::~qvColorMap() { delete[] qvData; }

// Copies each computed lexel over the block to its right and below, filling those that
// qvBuildLexels skipped. With step 4, lexel (5,3) takes the colour of (4,0). The step is read
// again here, so the quality must not change between set-up and merge.
void qvColorMap::qvFillInLighting() {
  const U32 step = lexelQualityStep();
  if (step == 1)
    return;
  U32 srcRow = 0;
  for (U32 y = 0; y < qvHeight; y++) {
    if ((y & (step - 1)) == 0)
      srcRow = y;
    U32 srcCol = 0;
    for (U32 x = 0; x < qvWidth; x++) {
      if ((x & (step - 1)) == 0)
        srcCol = x;
      if (y != srcRow || x != srcCol)
        at(x, y) = at(srcCol, srcRow);
    }
  }
}

// Smooths with a 3x3 kernel whose weights sum to 1 (five of 0.1 and four of 0.125), so an even
// area keeps its brightness. Border lexels lack neighbours and keep their values.
void qvColorMap::qvBlur() {
  if (qvWidth < 3 || qvHeight < 3)
    return;  // every lexel is a border lexel
  static const F32 kWeights[3][3] = {
      {0.1f, 0.125f, 0.1f}, {0.125f, 0.1f, 0.125f}, {0.1f, 0.125f, 0.1f}};
  const U32 count = qvWidth * qvHeight;
  // Reads come from a copy, since blurring in place would mix already blurred neighbours into
  // later lexels.
  ColorF* old = new ColorF[count];
  memcpy(static_cast<void*>(old), static_cast<const void*>(qvData), sizeof(ColorF) * count);
  for (U32 y = 1; y + 1 < qvHeight; y++)
    for (U32 x = 1; x + 1 < qvWidth; x++) {
      ColorF sum = {0, 0, 0, 0};
      for (U32 j = 0; j < 3; j++)
        for (U32 i = 0; i < 3; i++) {
          const ColorF& c = old[(y + j - 1) * qvWidth + (x + i - 1)];
          const F32 w = kWeights[j][i];
          sum.red += c.red * w;
          sum.green += c.green * w;
          sum.blue += c.blue * w;
          sum.alpha += c.alpha * w;
        }
      sum.alpha += 1.0f;
      qvData[y * qvWidth + x] = sum;
    }
  delete[] old;
}

void qvColorMap::qvTestDump() {
  // The counter is shared by all maps, so successive dumps get different names during one run.
  static U32 counter = 0;
  if (!qvDumpWriter || !qvData)
    return;
  GBitmap picture(qvWidth, qvHeight, false, GBitmap::RGB);
  for (U32 y = 0; y < qvHeight; y++)
    for (U32 x = 0; x < qvWidth; x++) {
      const ColorF& c = at(x, y);
      // Channels are rounded and only the low byte is kept: 1.5 becomes 383 and is written as 127.
      const F32 channels[3] = {c.red, c.green, c.blue};
      U8* pixel = picture.getAddress(x, y);
      for (U32 k = 0; k < 3; k++)
        pixel[k] = U8(lexelTruncClamp(255.0f * channels[k] + 0.5f, -0x80000000LL, 0x7FFFFFFF) & 0xFF);
    }
  char name[64];
  dSprintf(name, sizeof(name), "lightmaps/lightmap_%u.png", counter++);
  qvDumpWriter(name, picture);
}

// ---- qvLightMap ----------------------------------------------------------------------------------

qvLightMap::qvLightMap(U32 width, U32 height)
    : qvWidth(width), qvHeight(height), qvLexels(new qvColorMap(width, height)),
      qvOrigin(0, 0, 0), qvStepS(0, 0, 0), qvStepT(0, 0, 0) {}

qvLightMap::~qvLightMap() { delete qvLexels; }

// Rebuilds the two occluder sets for one box: whole objects in a list, and the static meshes of
// interiors in a spatial tree. Both are emptied first, so the sets of an earlier light do not
// carry over.
void qvLightMap::qvGetIntersectingObjects(const Box3F& box, const SceneObject* exclude) {
  qvOccluderObjects.clear();
  qvOccluderMeshes.clear();
  Box3F bounds(Point3F(1.17549e-38f, 1.17549e-38f, 1.17549e-38f),
               Point3F(3.40282e+38f, 3.40282e+38f, 3.40282e+38f), true);
  Vector<qvStaticMeshInfo> meshes;
  for (SceneObject* object : qvShadowObjects::qvObjects) {
    if (object == exclude || !object->getWorldBox().isOverlapped(box))
      continue;
    qvOccluderObjects.push_back(object);
    Interior* interior = qvInteriorOf ? qvInteriorOf(object) : nullptr;
    if (!interior)
      continue;
    for (U32 i = 0; i < interior->getStaticMeshCount(); i++) {
      StrukonSimpleMesh* mesh = interior->getStaticMesh(i);
      // Mesh bounds go through two transforms, from mesh to interior space and then to the world,
      // because the overlap test compares world boxes.
      Box3F inInterior, world;
      MathUtils::transformBoundingBox(mesh->bounds, mesh->transform, mesh->scale, inInterior);
      MathUtils::transformBoundingBox(inInterior, object->getTransform(), object->getScale(),
                                      world);
      if (!world.isOverlapped(box))
        continue;
      // The first mesh replaces the starting box instead of growing it, so the bounds fit the kept
      // meshes. If no mesh is kept, the starting box itself goes to the tree.
      if (meshes.empty()) {
        bounds = world;
      } else {
        bounds.min.setMin(world.min);
        bounds.max.setMax(world.max);
      }
      meshes.push_back({world, mesh, object});
    }
  }
  // The tree needs its full bounds before anything is stored, which is why the meshes are gathered
  // in a vector first.
  qvOccluderMeshes.init(bounds);
  for (const qvStaticMeshInfo& info : meshes)
    qvOccluderMeshes.storeObject(info.qvBox, info);
}

// ---- qvPlanarLightMap: set-up --------------------------------------------------------------------

qvPlanarLightMap::qvPlanarLightMap(U32 width, U32 height, SceneObject* instance,
                                   Interior* interior, S32 surfaceIndex, StrukonSimpleMesh* mesh,
                                   const PlaneF& plane, const Vector<qvSmoothingVert>& vertices)
    : qvLightMap(width, height), qvSurfacePlane(plane), qvVertices(vertices),
      qvInteriorInstance(instance), qvInterior(interior), qvSurfaceIndex(surfaceIndex),
      qvStaticMesh(mesh) {
  // The box starts inside out, so the first vertex sets both corners. It stays that way if set-up
  // returns before reaching a usable triangle.
  qvSurfaceBox.min.set(3.40282e+38f, 3.40282e+38f, 3.40282e+38f);
  qvSurfaceBox.max.set(-3.40282e+38f, -3.40282e+38f, -3.40282e+38f);
}

// Prepares the surface for lighting: orients the plane, decides on smoothing, picks the two
// projection axes, builds triangles from the strip and then the lexels. qvStepS and qvStepT must
// be set beforehand; the constructor leaves them zero, and a zero step ends set-up with a warning
// and no lexels.
void qvPlanarLightMap::qvSetupLighting() {
  elapsedTimeAggregate timer(qvStatistics::qvInteriorSurfaceSetupTime);
  qvStatistics::qvInteriorSurfaceSetupCount++;
  const U32 n = qvVertices.size();
  if (n < 3)
    return;

  // Only the sign of dot products with this average is used, so its length does not matter.
  const Point3F average =
      (qvVertices[0].qvNormal + qvVertices[1].qvNormal + qvVertices[2].qvNormal) * 0.3333f;
  Point3F stripNormal(0, 0, 0);
  bool found = false;
  for (U32 i = 2; i < n && !found; i++) {
    const Point3F& v2 = qvVertices[i - 1].qvPosition;
    const Point3F cross = mCross(qvVertices[i - 2].qvPosition - v2, qvVertices[i].qvPosition - v2);
    const F32 len2 = cross.lenSquared();
    if (len2 != 0.0f) {
      stripNormal = cross / mSqrt(len2);
      found = true;
    }
  }
  if (!found)
    return;  // only degenerate triples: no lexels

  qvFlipped = mDot(stripNormal, average) < 0.0f;
  // The plane is turned to the side the vertex normals face, because its normal lights flat
  // surfaces and sets the sign in the containment test.
  if (mDot(qvSurfacePlane, average) < 0.0f)
    qvSurfacePlane.neg();
  // One normal that differs enough from the first turns smoothing on. For unit normals 0.999 is an
  // angle of about 2.6 degrees.
  for (U32 i = 1; i < n && !qvUseSmoothing; i++)
    qvUseSmoothing = mDot(qvVertices[i].qvNormal, qvVertices[0].qvNormal) < 0.999f;

  const S32 sAxis = lexelDominantAxis(qvStepS);
  const S32 tAxis = lexelDominantAxis(qvStepT);
  if (sAxis < 0 || tAxis < 0) {
    Con::warnf("qvPlanarLightMap: surface %d has a zero lexel step; it gets no light map",
               qvSurfaceIndex);
    return;
  }
  qvSAxis = sAxis;
  qvTAxis = tAxis;
  badtexgen = false;
  // Normals are interpolated over two world axes, which must differ. The step with the less clear
  // dominant axis gives way: for S = (4,3,0) and T = (5,0,1) both choose axis 0 with margins 1 and
  // 4, so S moves to axis 1.
  if (qvSAxis == qvTAxis) {
    if (lexelAxisMargin(qvStepS, qvSAxis) < lexelAxisMargin(qvStepT, qvTAxis))
      qvSAxis = lexelDominantAxis(qvStepS, qvSAxis);
    else
      qvTAxis = lexelDominantAxis(qvStepT, qvTAxis);
    // A step along one axis only has nothing left on the others; keep a distinct axis.
    if (qvSAxis < 0)
      qvSAxis = (qvTAxis + 1) % 3;
    if (qvTAxis < 0)
      qvTAxis = (qvSAxis + 1) % 3;
    badtexgen = true;
  }

  Vector<qvSmoothingTri> tris;
  for (U32 t = 0; t + 2 < n; t++) {
    const Point3F& p0 = qvVertices[t].qvPosition;
    const Point3F& p1 = qvVertices[t + 1].qvPosition;
    const Point3F& p2 = qvVertices[t + 2].qvPosition;
    // Triangles without area are dropped here, so they neither contain lexels nor extend the
    // surface box.
    if (qvDegenerateTriangle(p0, p1, p2))
      continue;
    qvSmoothingTri tri;
    tri.qvNormalDS.set(0, 0, 0);
    tri.qvNormalDT.set(0, 0, 0);
    for (U32 k = 0; k < 3; k++) {
      const qvSmoothingVert& v = qvVertices[t + k];
      // Odd triangles of a strip run the other way round: step backwards so all share a winding.
      const U32 next = t + ((t & 1) ? (k + 2) % 3 : (k + 1) % 3);
      tri.corners[k].position = v.qvPosition;
      tri.corners[k].edge = qvVertices[next].qvPosition - v.qvPosition;
      tri.corners[k].normal = v.qvNormal;
      qvSurfaceBox.min.setMin(v.qvPosition);
      qvSurfaceBox.max.setMax(v.qvPosition);
    }
    if (qvUseSmoothing)
      qvBuildDerivatives(tri);
    tris.push_back(tri);
  }

  qvBuildLexels(tris);
  qvStatistics::qvInteriorSurfaceIncludedCount++;
  if (qvUseSmoothing) {
    qvStatistics::qvInteriorSurfaceSmoothedCount++;
    qvStatistics::qvInteriorSurfaceSmoothedLexelCount += qvInnerLexels.size() + qvOuterLexels.size();
  }
}

// Finds how much the normal changes per unit along the S and T axes, taking it as linear across
// the triangle. qvBuildLexels adds these rates, times the offset from corner 0, to corner 0's
// normal.
void qvPlanarLightMap::qvBuildDerivatives(qvSmoothingTri& tri) {
  const S32 s = qvSAxis, t = qvTAxis;
  const Point3F& p0 = tri.corners[0].position;
  const Point3F& p1 = tri.corners[1].position;
  const Point3F& p2 = tri.corners[2].position;
  // This is twice the signed area of the triangle projected on the S and T axes. With corners
  // (0,0), (2,0), (0,2) it is -4; a normal component of 0, 1, 0 at them then gives a rate of 0.5
  // along S and 0 along T.
  const F32 d = (p1[s] - p2[s]) * (p0[t] - p2[t]) - (p0[s] - p2[s]) * (p1[t] - p2[t]);
  if (d == 0.0f) {
    // No area across the S and T axes: the triangle takes corner 0's normal throughout.
    tri.qvNormalDS.set(0, 0, 0);
    tri.qvNormalDT.set(0, 0, 0);
    return;
  }
  const Point3F& n0 = tri.corners[0].normal;
  const Point3F& n1 = tri.corners[1].normal;
  const Point3F& n2 = tri.corners[2].normal;
  for (S32 c = 0; c < 3; c++) {
    tri.qvNormalDS[c] = ((n1[c] - n2[c]) * (p0[t] - p2[t]) - (n0[c] - n2[c]) * (p1[t] - p2[t])) / d;
    tri.qvNormalDT[c] =
        ((n1[c] - n2[c]) * (p0[s] - p2[s]) - (n0[c] - n2[c]) * (p1[s] - p2[s])) / (-d);
  }
}

// Sorts lexels into inner ones, which lie in a triangle, and outer ones, which do not but may
// still be read by filtering or blur. The split decides the order of lighting, since inner lexels
// record occluders that outer ones check against.
void qvPlanarLightMap::qvBuildLexels(const Vector<qvSmoothingTri>& tris) {
  qvInnerLexels.clear();
  qvOuterLexels.clear();
  qvInnerLexels.reserve(qvWidth * qvHeight);
  qvOuterLexels.reserve(qvWidth * qvHeight);
  if (tris.empty())
    return;
  const U32 skipMask = lexelQualityStep() - 1;
  const Point3F normal = qvSurfacePlane;

  Point3D pos = qvOrigin;
  for (U32 y = 0; y < qvHeight; y++) {
    // The position advances in the loop header so that lexels skipped by the quality mask still
    // move it. It is kept in doubles because steps accumulate across the whole map.
    for (U32 x = 0; x < qvWidth; x++, pos = pos + qvStepS) {
      if ((y & skipMask) || (x & skipMask))
        continue;
      qvStatistics::qvInteriorLexelCount++;
      const Point3F p = lexelPoint3F(pos);

      const qvSmoothingTri* containing = nullptr;
      for (const qvSmoothingTri& tri : tris) {
        bool inside = true;
        for (U32 k = 0; k < 3 && inside; k++) {
          // The value is the distance to the edge's line times the edge length, signed by side.
          // One sign fits all three edges because set-up gave odd strip triangles the same winding
          // as even ones.
          const F32 side = mDot(normal, mCross(p - tri.corners[k].position, tri.corners[k].edge));
          inside = qvFlipped ? side <= -kLexelEdgeMargin : side >= kLexelEdgeMargin;
        }
        if (inside) {
          containing = &tri;
          break;
        }
      }

      qvLexel lexel;
      lexel.qvSampleOnly = false;
      lexel.qvLexelPos[0] = F64(x);
      lexel.qvLexelPos[1] = F64(y);
      lexel.qvWorldPos = p;
      lexel.qvNormal = normal;
      if (qvUseSmoothing) {
        const qvSmoothingTri* tri = containing;
        if (!tri) {
          // An outer lexel takes its normal from the triangle with the nearest edge, extended
          // beyond its border, so shading runs on without a step.
          tri = &tris[0];
          F32 best = 1e6f;
          for (const qvSmoothingTri& candidate : tris)
            for (U32 k = 0; k < 3; k++) {
              const F32 d = qvGetDistanceSquared(candidate.corners[k].position,
                                                 candidate.corners[(k + 1) % 3].position, p);
              if (d < best) {
                best = d;
                tri = &candidate;
              }
            }
        }
        const Point3F o = p - tri->corners[0].position;
        Point3F n = tri->corners[0].normal + tri->qvNormalDS * o[qvSAxis] +
                    tri->qvNormalDT * o[qvTAxis];
        // Interpolated normals are shorter or longer than the corner normals, so they are brought
        // back to unit length before lighting.
        n.normalize();
        lexel.qvNormal = n;
      }
      (containing ? qvInnerLexels : qvOuterLexels).push_back(lexel);
    }
    // Steps back over the whole row and forward by one T step, reaching the first lexel of the
    // next row.
    pos = pos - qvStepS * F64(qvWidth) + qvStepT;
  }

  // Every strip vertex, and the centres of the first triangles of a small surface, are sampled
  // too, so that occluders touching the surface get recorded.
  for (U32 i = 0; i < tris.size(); i++) {
    const qvSmoothingTri& tri = tris[i];
    qvLexel sample;
    sample.qvSampleOnly = true;
    sample.qvLexelPos[0] = sample.qvLexelPos[1] = 0.0;
    // The samples themselves count towards the size. A surface without inner lexels and with many
    // triangles gets centres for the first three: the size is 0, 2 and 4 before them, then 6.
    if (qvInnerLexels.size() < 5) {
      sample.qvWorldPos = (tri.corners[0].position + tri.corners[1].position +
                           tri.corners[2].position) * 0.333333f;
      Point3F n = tri.corners[0].normal + tri.corners[1].normal + tri.corners[2].normal;
      n.normalize();
      sample.qvNormal = n;
      qvInnerLexels.push_back(sample);
    }
    // Each triangle adds its first corner and the last adds all three. A strip of four vertices
    // has two triangles, giving vertex 0 and then 1, 2 and 3, so none repeats.
    const U32 last = i + 1 == tris.size() ? 3 : 1;
    for (U32 k = 0; k < last; k++) {
      sample.qvWorldPos = tri.corners[k].position;
      sample.qvNormal = tri.corners[k].normal;
      qvInnerLexels.push_back(sample);
    }
  }
}

// ---- qvPlanarLightMap: lighting ------------------------------------------------------------------

S32 qvPlanarLightMap::surfaceZone() const {
  // Interior surfaces store zones relative to their interior, so the start of the instance's zone
  // range is added. Without a usable surface zone, the instance's first current zone is taken, or
  // 0 if it has none.
  if (qvInterior && qvSurfaceIndex >= 0 && U32(qvSurfaceIndex) < qvInterior->surfaceZone.size() &&
      qvInterior->surfaceZone[qvSurfaceIndex] > -1 && qvInteriorInstance->isManagingZones())
    return S32(qvInterior->surfaceZone[qvSurfaceIndex] + qvInteriorInstance->getZoneRangeStart());
  return qvInteriorInstance->getNumCurrZones() ? S32(qvInteriorInstance->getCurrZone(0)) : 0;
}

bool qvPlanarLightMap::qvCastRay(const Point3F& start, const Point3F& end, SceneObject* object,
                                 Interior* interior, StrukonSimpleMesh* mesh, qvOccluder& occ) {
  // The ray is moved into the object's space, because the tests below work on untransformed
  // geometry. On a hit, occ receives the occluder's identity; on a miss it is left as it was.
  const Point3F s = lexelObjectSpace(object, start);
  const Point3F e = lexelObjectSpace(object, end);
  if (mesh) {
    if (!qvShadowObjects::qvCastRayStaticMesh(s, e, mesh))
      return false;
    occ.qvObject = mesh;
    occ.qvSurface = -2;
    return true;
  }
  RayInfo info;
  info.object = nullptr;
  info.face = -1;
  const bool hit = interior ? interior->castRay(s, e, &info) : object->castRay(s, e, &info);
  if (hit) {
    occ.qvObject = object;
    occ.qvSurface = info.face;
  }
  return hit;
}

// Returns 0 when the surfaces share at least two winding points, as along an edge, 2 when they
// share exactly one, and 1 when they share none or cannot be compared. In shadowed, 0 never blocks
// light, 1 does and 2 needs the occluder check.
U32 qvPlanarLightMap::qvAreAdjacent(S32 a, S32 b) const {
  if (a < 0 || b < 0 || !qvInterior)
    return 1;
  const U32 count = qvInterior->getSurfaceCount();
  if (U32(a) >= count || U32(b) >= count)
    return 1;
  const Interior::Surface& sa = qvInterior->getSurface(a);
  const Interior::Surface& sb = qvInterior->getSurface(b);
  U32 shared = 0;
  for (U32 i = 0; i < sa.windingCount; i++)
    for (U32 j = 0; j < sb.windingCount; j++)
      if (qvInterior->getWinding(sa.windingStart + i) == qvInterior->getWinding(sb.windingStart + j))
        if (++shared > 1)
          return 0;
  return shared == 0 ? 1 : 2;
}

// While recording, stores the occluder and accepts it. Otherwise it accepts only occluders an
// inner lexel or sample recorded, which keeps outer lexels, lying beyond the surface, from being
// darkened by geometry that never shades the surface itself.
bool qvPlanarLightMap::qvIsValidOccluder(const qvOccluder& occ, OccluderStore& store,
                                         bool recording) {
  // The key covers every byte of the identity (the whole pointer and the surface), written out
  // so that padding never enters it.
  U8 bytes[sizeof(void*) + sizeof(S32)];
  const uintptr_t address = reinterpret_cast<uintptr_t>(occ.qvObject);
  for (U32 i = 0; i < sizeof(void*); i++)
    bytes[i] = U8(U64(address) >> (8 * i));
  for (U32 i = 0; i < sizeof(S32); i++)
    bytes[sizeof(void*) + i] = U8(U32(occ.qvSurface) >> (8 * i));
  OccluderStore* entry = store.find(calculateCRC(bytes, sizeof(bytes), 0xFFFFFFFF));
  if (recording) {
    entry->value = occ;
    return true;
  }
  // The identity is compared in full because two occluders can have the same CRC.
  return entry->value.qvObject == occ.qvObject && entry->value.qvSurface == occ.qvSurface;
}

// Answers whether anything blocks the lexel, stopping at the first accepted hit. Other objects are
// tried first, then the own interior's surfaces, then, at full quality, static meshes.
bool qvPlanarLightMap::shadowed(const qvLexel& lexel, const LightInfo* light, bool full,
                                OccluderStore& store, bool recording) {
  const Point3F& pos = lexel.qvWorldPos;
  const Point3F target =
      light->mType == LightInfo::Vector ? pos - light->mDirection * kLexelVectorReach : light->mPos;
  qvOccluder occ = {nullptr, -1};

  for (SceneObject* object : qvOccluderObjects)
    if (qvCastRay(pos, target, object, nullptr, nullptr, occ))
      return true;

  // A hit on the surface being lit is ignored, since the ray starts on it.
  if (qvInterior && qvCastRay(pos, target, qvInteriorInstance, qvInterior, nullptr, occ) &&
      occ.qvSurface != qvSurfaceIndex) {
    const U32 r = qvAreAdjacent(qvSurfaceIndex, occ.qvSurface);
    if (r == 1 || (r == 2 && qvIsValidOccluder(occ, store, recording)))
      return true;
  }
  if (!full)
    return false;

  // The surface's own mesh is left out here, because a ray starting on it could hit it at once;
  // the last test handles it from the light's side.
  if (qvInterior)
    for (U32 i = 0; i < qvInterior->getStaticMeshCount(); i++) {
      StrukonSimpleMesh* mesh = qvInterior->getStaticMesh(i);
      if (mesh != qvStaticMesh &&
          qvCastRay(pos, target, qvInteriorInstance, nullptr, mesh, occ) &&
          qvIsValidOccluder(occ, store, recording))
        return true;
    }

  // The vector is static to reuse its memory between lexels, so this method must not run on two
  // threads or call itself.
  static Vector<qvStaticMeshInfo> candidates;
  candidates.clear();
  qvOccluderMeshes.collectObjectsClipped(pos, target, candidates);
  for (const qvStaticMeshInfo& info : candidates)
    if (qvCastRay(pos, target, info.qvObject, nullptr, info.qvMesh, occ))
      return true;

  // The surface's own mesh, seen from the light: a strip that folds over itself.
  return qvStaticMesh && qvCastRay(target, pos, qvInteriorInstance, nullptr, qvStaticMesh, occ) &&
         qvIsValidOccluder(occ, store, recording);
}

// Adds one light to the lexel map, so calls for several lights accumulate. Zone limits and the
// model's range test come first, to avoid per-lexel work for a light that cannot reach the
// surface.
void qvPlanarLightMap::qvCalculateLighting(LightInfo* light) {
  elapsedTimeAggregate timer(qvStatistics::qvInteriorLexelIlluminationTime);
  qvStatistics::qvInteriorSurfaceIlluminationCount++;

  // The light's zones are checked against the instance's current zones above 0 and then the
  // surface's own zone; surface index -2 skips the latter. Diffuse and ambient have separate
  // limits, so one may apply without the other.
  bool inZone = false;
  if (light->mDiffuseRestrictZone || light->mAmbientRestrictZone) {
    for (U32 i = 0; i < qvInteriorInstance->getNumCurrZones() && !inZone; i++) {
      const S32 zone = S32(qvInteriorInstance->getCurrZone(i));
      inZone = zone > 0 && light->qvIsInZone(zone);
    }
    if (!inZone && qvSurfaceIndex != -2)
      inZone = light->qvIsInZone(surfaceZone());
  }
  const bool diffuseOn = !light->mDiffuseRestrictZone || inZone;
  const bool ambientOn = !light->mAmbientRestrictZone || inZone;
  if (!diffuseOn && !ambientOn)
    return;

  qvLightingModel* model = qvLightingModelManager::qvGetLightingModel(light->mLightingModel);
  // The model holds state for this light from here on, so each return after this point must reset
  // it.
  model->qvSetState(light);
  if (!model->qvCanIlluminate(qvSurfaceBox)) {
    model->qvResetState();
    return;
  }
  model->qvInitStateLM();

  const bool shadows = light->mCastsShadows && LightManager::qvAllowShadows();
  if (shadows) {
    // The box is stretched from the surface to the light, or to the vector light's distant points,
    // so that it takes in whatever could stand between them. The own instance is excluded because
    // shadowed tests it separately.
    Box3F box = qvSurfaceBox;
    if (light->mType == LightInfo::Vector) {
      for (const qvSmoothingVert& v : qvVertices) {
        const Point3F p = v.qvPosition - light->mDirection * kLexelVectorReach;
        box.min.setMin(p);
        box.max.setMax(p);
      }
    } else {
      box.min.setMin(light->mPos);
      box.max.setMax(light->mPos);
    }
    qvGetIntersectingObjects(box, qvInteriorInstance);
  }

  qvStatistics::qvInteriorSurfaceIlluminatedCount++;
  qvStatistics::qvInteriorLexelIlluminationCount += qvInnerLexels.size() + qvOuterLexels.size();
  OccluderStore store;
  const bool full = LightManager::qvAllowFullLightMaps();
  // This flag is global to all interiors and is cleared after the passes, so no return may be
  // added in between.
  Interior::smLightingCastRays = full || qvStaticMesh;

  // The inner pass must run first, as it fills the store that the outer pass reads. The store is
  // local, so each light starts with no recorded occluders.
  for (U32 pass = 0; pass < 2; pass++) {
    const bool recording = pass == 0;
    for (const qvLexel& lexel : recording ? qvInnerLexels : qvOuterLexels) {
      const U32 column = U32(lexelTruncClamp(lexel.qvLexelPos[0], 0, S64(qvWidth) - 1));
      const U32 row = U32(lexelTruncClamp(lexel.qvLexelPos[1], 0, S64(qvHeight) - 1));
      ColorF& colour = qvLexels->at(column, row);
      // A lexel already full in all three channels cannot get brighter in the bitmap, so the model
      // and rays are skipped.
      if (colour.red >= 1.0f && colour.green >= 1.0f && colour.blue >= 1.0f)
        continue;
      ColorF diffuse = {0, 0, 0, 1};
      ColorF ambient = {0, 0, 0, 1};
      Point3F toLight(0, 0, 0);
      model->qvLightingLM(lexel.qvWorldPos, lexel.qvNormal, diffuse, ambient, toLight);
      // The id changes for each lexel and steps over 0 when the counter wraps.
      if (++qvCurrentOccluderMaskId == 0)
        ++qvCurrentOccluderMaskId;

      if (diffuseOn && lexelAnyAbove(diffuse, kLexelOneStep)) {
        qvStatistics::qvInteriorLexelDiffuseCount++;
        // Rays are cast for sample-only lexels too, because their purpose is to record occluders;
        // their colour is never added.
        const bool dark = shadows && shadowed(lexel, light, full, store, recording);
        if (!lexel.qvSampleOnly && !dark) {
          qvDirty = true;
          lexelAdd(colour, diffuse);
        }
      }
      if (!lexel.qvSampleOnly && ambientOn && lexelAnyAbove(ambient, kLexelOneStep)) {
        qvDirty = true;
        lexelAdd(colour, ambient);
      }
    }
  }
  Interior::smLightingCastRays = false;
  model->qvResetState();
}

// Fills skipped lexels before blurring, so that the blur does not mix in empty ones. Both steps
// change the lexel map, even if the bitmap is then refused, so merge once, after the last light.
void qvPlanarLightMap::qvMergeLighting(GBitmap* bitmap, U32 x, U32 y) {
  elapsedTimeAggregate timer(qvStatistics::qvInteriorSurfaceMergeTime);
  qvStatistics::qvInteriorSurfaceMergeCount++;
  qvLexels->qvFillInLighting();
  qvLexels->qvBlur();
  if (!bitmap || bitmap->getFormat() != GBitmap::RGB) {
    Con::warnf("qvPlanarLightMap: the light map of surface %d is not an RGB bitmap; not merged",
               qvSurfaceIndex);
    return;
  }
  const U32 width = bitmap->getWidth(), height = bitmap->getHeight();
  // The sums are made in 64 bits so a large offset cannot wrap, and lexels past the bitmap's edge
  // are dropped.
  for (U32 r = 0; r < qvHeight && U64(y) + r < height; r++)
    for (U32 c = 0; c < qvWidth && U64(x) + c < width; c++) {
      U8* pixel = bitmap->getAddress(x + c, y + r);
      const ColorF& lexel = qvLexels->at(c, r);
      // Light is added to the pixel and clamped: 100 with a channel of 0.25 gives 163, and 200
      // with 0.5 gives 255.
      const F32 channels[3] = {lexel.red, lexel.green, lexel.blue};
      for (U32 k = 0; k < 3; k++)
        pixel[k] = U8(lexelTruncClamp(F32(pixel[k]) + 255.0f * channels[k], 0, 255));
    }
}

// ---- qvTerrainLightMap ---------------------------------------------------------------------------

qvTerrainLightMap::qvTerrainLightMap(U32 width, U32 height, TerrainBlock* terrain)
    : qvLightMap(width, height), qvTerrain(terrain) {}

void qvTerrainLightMap::qvCalculateLighting(LightInfo* light) {
  elapsedTimeAggregate timer(qvStatistics::qvTerrainLexelTime);
  if (!qvTerrain || !qvWidth || !qvHeight)
    return;
  // Diffuse light is added only if the light is unrestricted or reaches zone 0.
  const bool inZone = light->qvIsInZone(0);  // the terrain is the outside zone
  const bool diffuseOn = !light->mDiffuseRestrictZone || inZone;
  const bool ambientOn = !light->mAmbientRestrictZone || inZone;
  if (!diffuseOn && !ambientOn)
    return;
  // Half the width of a terrain of 256 squares: square size 8 gives 1024. Adding it turns world
  // coordinates, centred on the origin, into the terrain's own, which start at a corner.
  const F32 half = 0.5f * F32(qvTerrain->getSquareSize() * 256);

  qvLightingModel* model = qvLightingModelManager::qvGetLightingModel(light->mLightingModel);
  model->qvSetState(light);
  model->qvInitStateLM();

  const bool vector = light->mType == LightInfo::Vector;
  S64 x0 = 0, y0 = 0, x1 = S64(qvWidth) - 1, y1 = S64(qvHeight) - 1;
  // A light with a position only visits lexels within its radius. With origin -1024, step 2, light
  // at 0 and radius 50, columns 487 to 537 are used. This needs positive steps, S along x and T
  // along y. For a light off the map the limits cross and the loops do nothing.
  if (!vector) {
    const F32 r = model->qvGetMaxRadius(false, false);
    const Point3F lo = light->mPos - Point3F(r, r, r);
    const Point3F hi = light->mPos + Point3F(r, r, r);
    const S64 big = S64(1) << 40;
    x0 = lexelTruncClamp((F64(lo.x) - qvOrigin.x) / qvStepS.x, 0, big);
    y0 = lexelTruncClamp((F64(lo.y) - qvOrigin.y) / qvStepT.y, 0, big);
    x1 = lexelTruncClamp((F64(hi.x) - qvOrigin.x) / qvStepS.x, -big, S64(qvWidth) - 1);
    y1 = lexelTruncClamp((F64(hi.y) - qvOrigin.y) / qvStepT.y, -big, S64(qvHeight) - 1);
  }

  const bool shadows = light->mCastsShadows && LightManager::qvAllowShadows();
  Container* container = qvTerrain->getContainer();
  for (S64 y = y0; y <= y1; y++)
    for (S64 x = x0; x <= x1; x++) {
      qvStatistics::qvTerrainLexelCount++;
      const Point2F q(F32(qvOrigin.x + half + F64(x) * qvStepS.x + F64(y) * qvStepT.x),
                      F32(qvOrigin.y + half + F64(x) * qvStepS.y + F64(y) * qvStepT.y));
      Point3F normal(0, 0, 1);
      F32 height = 0.0f;
      if (!qvTerrain->getNormalAndHeight(q, &normal, &height, false))
        continue;  // a hole: nothing to light
      const Point3F pos(q.x - half, q.y - half, height);
      ColorF diffuse = {0, 0, 0, 1};
      ColorF ambient = {0, 0, 0, 1};
      Point3F toLight(0, 0, 0);
      model->qvLightingLM(pos, normal, diffuse, ambient, toLight);
      // Testing the brightness first avoids casting a ray for light too weak to show.
      if (!diffuseOn || !lexelAnyAbove(diffuse, kLexelOneStep))
        continue;
      bool dark = false;
      if (shadows && container) {
        const Point3F target = vector ? pos - light->mDirection * kLexelVectorReach : light->mPos;
        // The ray runs from the light to a point moved off the ground by half of toLight, so that
        // the terrain at the lexel does not itself block it.
        const Point3F start = pos + toLight * 0.5f;
        RayInfo info;
        dark = container->castRay(target, start, LightManager::StaticGeometryMask, &info);
      }
      if (!dark)
        lexelAdd(qvLexels->at(U32(x), U32(y)), diffuse);
    }
  model->qvResetState();
}

// Blurs in place, so call it once, after the last light. No filling is needed because lighting
// visits lexels without a quality step. The destination must hold width times height colours in
// row order, and it is added to, not overwritten.
void qvTerrainLightMap::qvMergeLighting(ColorF* dest) {
  qvLexels->qvBlur();
  const U32 count = qvWidth * qvHeight;
  for (U32 i = 0; i < count; i++)
    lexelAdd(dest[i], qvLexels->qvData[i]);
}
