// A triangle soup in Embree (Debian's libembree-dev), the ray-cast peer of tests and benchmarks:
// the scene built once from indexed vertices, then nearest-hit queries of segments. Test-side
// only: the program never links Embree.
#ifndef KALVO_TESTS_EMBREETRIANGLES_H
#define KALVO_TESTS_EMBREETRIANGLES_H

#include <embree3/rtcore.h>
#include <string.h>

#include <vector>

#include "math/mPoint.h"

class EmbreeTriangles {
 public:
  // points: x, y, z per vertex; triangles: three vertex indices each.
  EmbreeTriangles(const std::vector<float>& points, const std::vector<unsigned>& triangles) {
    mScene = rtcNewScene(mDevice);
    RTCGeometry geom = rtcNewGeometry(mDevice, RTC_GEOMETRY_TYPE_TRIANGLE);
    float* v = static_cast<float*>(rtcSetNewGeometryBuffer(
        geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), points.size() / 3));
    unsigned* ix = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
        geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), triangles.size() / 3));
    memcpy(v, points.data(), points.size() * sizeof(float));
    memcpy(ix, triangles.data(), triangles.size() * sizeof(unsigned));
    rtcCommitGeometry(geom);
    rtcAttachGeometry(mScene, geom);
    rtcReleaseGeometry(geom);
    rtcCommitScene(mScene);
  }
  ~EmbreeTriangles() {
    rtcReleaseScene(mScene);
    rtcReleaseDevice(mDevice);
  }
  EmbreeTriangles(const EmbreeTriangles&) = delete;
  EmbreeTriangles& operator=(const EmbreeTriangles&) = delete;

  // The nearest hit of the segment s..e (t in 0..1 along it) with the geometric normal of the
  // triangle hit (not normalised), or false.
  bool cast(const Point3F& s, const Point3F& e, float* t, Point3F* normal = nullptr) const {
    RTCIntersectContext ctx;
    rtcInitIntersectContext(&ctx);
    RTCRayHit rh;
    rh.ray.org_x = s.x, rh.ray.org_y = s.y, rh.ray.org_z = s.z;
    rh.ray.dir_x = e.x - s.x, rh.ray.dir_y = e.y - s.y, rh.ray.dir_z = e.z - s.z;
    rh.ray.tnear = 0.0f;
    rh.ray.tfar = 1.0f;
    rh.ray.mask = 0xFFFFFFFFu;
    rh.ray.flags = 0;
    rh.ray.time = 0;
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(mScene, &ctx, &rh);
    if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID)
      return false;
    *t = rh.ray.tfar;
    if (normal)
      normal->set(rh.hit.Ng_x, rh.hit.Ng_y, rh.hit.Ng_z);
    return true;
  }

  // Whether anything lies on the segment s..e (an occlusion ray, no nearest hit).
  bool occluded(const Point3F& s, const Point3F& e) const {
    RTCIntersectContext ctx;
    rtcInitIntersectContext(&ctx);
    RTCRay ray;
    ray.org_x = s.x, ray.org_y = s.y, ray.org_z = s.z;
    ray.dir_x = e.x - s.x, ray.dir_y = e.y - s.y, ray.dir_z = e.z - s.z;
    ray.tnear = 0.0f;
    ray.tfar = 1.0f;
    ray.mask = 0xFFFFFFFFu;
    ray.flags = 0;
    ray.time = 0;
    rtcOccluded1(mScene, &ctx, &ray);
    return ray.tfar < 0.0f;  // set to -inf when occluded
  }

 private:
  RTCDevice mDevice = rtcNewDevice(nullptr);
  RTCScene mScene = nullptr;
};

#endif
