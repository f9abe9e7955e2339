// The light maps' static-mesh shadow rays: qvShadowObjects::qvCastRayStaticMesh (the mesh's
// partition tree built once, front faces only) against Embree's rtcOccluded1 (Debian's
// libembree-dev; scene built once, one thread, no packets) on the same triangles.
//
// The mesh: 1,667 random boxes (12 outward-facing triangles each, 20,004 triangles) in a field
// of 200 x 200 x 20 units. The segments: 200,000, from random points outside every box to
// random points 25 to 45 units up. The boxes are closed, so a segment that meets one enters
// through a face seen from the front, and the front-face rule and Embree's two-sided test must
// give the same verdict for every segment (else the program exits 1). Best of three passes.
// Prints `occlusion N=20004: ours <a> ms, embree <b> ms, ratio <r>, agree <k>/<k>` (target
// ratio <= 100: the tree keeps every straddling triangle at its node, so Embree's SIMD BVH
// stays far ahead; the figure guards against a slower walk).
//
// Then a light-map pass over the two-room interior of tools/difWriter.py (Debian's Python with
// numpy): one planar map per surface (a lexel every 0.25 units across the surface's plane), set
// up and lit by a static point light in the building with shadow rays through the interior's
// own BSP. Prints `lightmap two-rooms: <s> surfaces (<l> lit), <n> lexels, <r> lexels/s` (no limit: a
// reference for the relight).
#include <embree3/rtcore.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../benchClock.h"
#include "../../tests/src/lighting/surfaceLightMaps.h"
#include "console/console.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "interior/interior.h"
#include "interior/strukonSimpleMesh.h"
#include "lighting/lightManager.h"
#include "lighting/lightMap.h"
#include "lighting/shadowObjects.h"
#include "scene/sceneObject.h"

namespace {

U32 gSeed = 20240917;
F32 next01() {
  gSeed = gSeed * 1664525u + 1013904223u;
  return F32(gSeed >> 8) / F32(1u << 24);
}

struct Boxes {
  std::vector<Box3F> boxes;
  std::vector<F32> points;      // x, y, z per vertex, three vertices per triangle
  StrukonSimpleMesh mesh;

  // One triangle a, b, c with (a - b) x (c - b) pointing out of the box.
  void add(const Point3F& a, const Point3F& b, const Point3F& c) {
    StrukonSimpleMesh::primitive prim = {};
    prim.start = mesh.verts.size();
    prim.count = 3;
    mesh.primitives.push_back(prim);
    Point3F n = mCross(a - b, c - b);
    n.normalize();
    for (const Point3F* p : {&a, &b, &c}) {
      mesh.verts.push_back(*p);
      mesh.norms.push_back(n);
      mesh.indices.push_back(U16(mesh.indices.size() & 0xFFFF));
      points.insert(points.end(), {p->x, p->y, p->z});
    }
  }
  // A face with corners in counter-clockwise order seen from outside: two triangles.
  void face(const Point3F& p0, const Point3F& p1, const Point3F& p2, const Point3F& p3) {
    add(p1, p0, p2);  // (p1 - p0) x (p2 - p0) order gives the outward normal
    add(p2, p0, p3);
  }
  void addBox(const Box3F& b) {
    boxes.push_back(b);
    const Point3F& l = b.min;
    const Point3F& h = b.max;
    const Point3F c[8] = {Point3F(l.x, l.y, l.z), Point3F(h.x, l.y, l.z), Point3F(h.x, h.y, l.z),
                          Point3F(l.x, h.y, l.z), Point3F(l.x, l.y, h.z), Point3F(h.x, l.y, h.z),
                          Point3F(h.x, h.y, h.z), Point3F(l.x, h.y, h.z)};
    face(c[0], c[3], c[2], c[1]);  // bottom (-z)
    face(c[4], c[5], c[6], c[7]);  // top (+z)
    face(c[0], c[1], c[5], c[4]);  // -y
    face(c[2], c[3], c[7], c[6]);  // +y
    face(c[1], c[2], c[6], c[5]);  // +x
    face(c[3], c[0], c[4], c[7]);  // -x
  }
  bool outside(const Point3F& p) const {
    for (const Box3F& b : boxes)
      if (p.x >= b.min.x && p.x <= b.max.x && p.y >= b.min.y && p.y <= b.max.y &&
          p.z >= b.min.z && p.z <= b.max.z)
        return false;
    return true;
  }
};

// The interior's owner in the world: unregistered, at the origin, in no zone.
class BenchInstance : public SceneObject {
public:
  BenchInstance() { setTransform(MatrixF(true)); }
};

// One pass over every surface; returns the seconds and counts the lexels.
double lightMapPass(Interior& it, const LightInfo& lightIn, U32* lexels, U32* lit) {
  BenchInstance instance;
  LightInfo light = lightIn;
  const double t0 = benchNow();
  *lexels = *lit = 0;
  for (U32 i = 0; i < it.getSurfaceCount(); i++) {
    qvPlanarLightMap* map = lmtest::makeSurfaceLightMap(it, i, &instance, 0.25f);
    map->qvCalculateLighting(&light);
    *lexels += map->qvInnerLexels.size() + map->qvOuterLexels.size();
    *lit += map->qvIsDirty();
    delete map;
  }
  return benchNow() - t0;
}

}  // namespace

int main() {
  _StringTable::create();
  FrameAllocator::startUp(3 * 1024 * 1024);  // the PNG reader of the interior's light maps
  Con::init();

  Boxes field;
  for (U32 i = 0; i < 1667; i++) {
    const Point3F size(1 + next01() * 5, 1 + next01() * 5, 1 + next01() * 8);
    const Point3F at(next01() * (200 - size.x), next01() * (200 - size.y),
                     next01() * (20 - size.z));
    field.addBox(Box3F(at, at + size, true));
  }
  field.mesh.calculateBounds();
  const U32 triangles = field.mesh.primitives.size();

  std::vector<Point3F> starts, ends;
  while (starts.size() < 200000) {
    const Point3F s(next01() * 200, next01() * 200, next01() * 20);
    if (!field.outside(s))
      continue;
    starts.push_back(s);
    ends.push_back(Point3F(next01() * 200, next01() * 200, 25 + next01() * 20));
  }

  RTCDevice device = rtcNewDevice("threads=1");
  RTCScene scene = rtcNewScene(device);
  RTCGeometry geom = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
  const U32 vertexCount = U32(field.points.size() / 3);
  F32* v = static_cast<F32*>(rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_VERTEX, 0,
                                                     RTC_FORMAT_FLOAT3, 3 * sizeof(F32),
                                                     vertexCount));
  U32* ix = static_cast<U32*>(rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_INDEX, 0,
                                                      RTC_FORMAT_UINT3, 3 * sizeof(U32),
                                                      triangles));
  std::copy(field.points.begin(), field.points.end(), v);
  for (U32 i = 0; i < vertexCount; i++)
    ix[i] = i;
  rtcCommitGeometry(geom);
  rtcAttachGeometry(scene, geom);
  rtcReleaseGeometry(geom);
  rtcCommitScene(scene);

  std::vector<U8> ours(starts.size()), theirs(starts.size());
  // The first call builds the mesh's record: outside the timing.
  qvShadowObjects::qvCastRayStaticMesh(starts[0], ends[0], &field.mesh);
  double bestOurs = 1e30, bestEmbree = 1e30;
  for (int pass = 0; pass < 3; pass++) {
    double t0 = benchNow();
    for (size_t i = 0; i < starts.size(); i++)
      ours[i] = qvShadowObjects::qvCastRayStaticMesh(starts[i], ends[i], &field.mesh);
    bestOurs = std::min(bestOurs, benchNow() - t0);

    t0 = benchNow();
    RTCIntersectContext ctx;
    rtcInitIntersectContext(&ctx);
    for (size_t i = 0; i < starts.size(); i++) {
      RTCRay ray;
      ray.org_x = starts[i].x, ray.org_y = starts[i].y, ray.org_z = starts[i].z;
      ray.dir_x = ends[i].x - starts[i].x;
      ray.dir_y = ends[i].y - starts[i].y;
      ray.dir_z = ends[i].z - starts[i].z;
      ray.tnear = 0.0f;
      ray.tfar = 1.0f;
      ray.mask = 0xFFFFFFFFu;
      ray.flags = 0;
      ray.time = 0;
      rtcOccluded1(scene, &ctx, &ray);
      theirs[i] = ray.tfar < 0.0f;
    }
    bestEmbree = std::min(bestEmbree, benchNow() - t0);
  }
  U32 agree = 0;
  for (size_t i = 0; i < starts.size(); i++)
    agree += ours[i] == theirs[i];
  printf("occlusion N=%u: ours %.1f ms, embree %.1f ms, ratio %.1f, agree %u/%u\n", triangles,
         bestOurs * 1e3, bestEmbree * 1e3, bestOurs / bestEmbree, agree, U32(starts.size()));

  rtcReleaseScene(scene);
  rtcReleaseDevice(device);
  qvShadowObjects::qvClearStaticMeshBVPTData();
  if (agree != starts.size())
    return 1;

  const std::string path = "/tmp/kalvo_bench_two_rooms.block";
  const std::string make = "/usr/bin/python3 '" KALVO_SOURCE_DIR "/tools/difWriter.py' two-rooms '" +
                           path + "' --block";
  Interior interior;
  if (system(make.c_str()) != 0 || !lmtest::readInteriorBlock(path, interior)) {
    fprintf(stderr, "bench_lightmap_rays: the two-room interior could not be made or read\n");
    return 1;
  }
  LightManager::qvLightingProfileQuality = 0;
  LightManager::qvLightingProfileAllowShadows = true;
  Point3F centre;
  interior.getBoundingBox().getCenter(&centre);
  LightInfo light;
  light.mType = LightInfo::SGStaticPoint;
  light.mPos = centre;
  light.mRadius = 20;
  light.mColor = ColorF{1, 0.9f, 0.8f, 1};
  U32 lexels = 0, lit = 0;
  double bestPass = 1e30;
  for (int pass = 0; pass < 3; pass++)
    bestPass = std::min(bestPass, lightMapPass(interior, light, &lexels, &lit));
  printf("lightmap two-rooms: %u surfaces (%u lit), %u lexels, %.0f lexels/s\n",
         interior.getSurfaceCount(), lit, lexels, double(lexels) / bestPass);
  return 0;
}
