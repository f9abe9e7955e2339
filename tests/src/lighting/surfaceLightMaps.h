// Interiors for the light-map tests and bench_lightmap_rays: a bare detail-level block read from
// a file (tools/difWriter.py's --block), and planar light maps over its surfaces as a relight
// lays them: a lexel every `step` units along the two axes across the
// surface plane's dominant axis, lexel (0, 0) at the corner of the surface's bounds, one lexel
// of margin past the far edges, at most 256 a side; the surface's winding (already in strip
// order) with the flipped plane's normal at every vertex.
#ifndef KALVO_TESTS_LIGHTING_SURFACELIGHTMAPS_H
#define KALVO_TESTS_LIGHTING_SURFACELIGHTMAPS_H

#include <stdio.h>

#include <string>
#include <vector>

#include "core/memStream.h"
#include "interior/interior.h"
#include "lighting/lightMap.h"
#include "math/mMathFn.h"

namespace lmtest {

// The block in the file at `path` read into `it`; false when the file is missing or refused.
// (Its light maps are PNG pictures: the frame allocator must be running.)
inline bool readInteriorBlock(const std::string& path, Interior& it) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f)
    return false;
  std::vector<char> bytes;
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;)
    bytes.insert(bytes.end(), buf, buf + n);
  fclose(f);
  MemStream stream(U32(bytes.size()), bytes.data(), true, false);
  return it.read(stream);
}

// A new map of surface `index` of `it`, set up (qvSetupLighting done); the caller deletes it.
inline qvPlanarLightMap* makeSurfaceLightMap(Interior& it, U32 index, SceneObject* instance,
                                             F32 step) {
  const Interior::Surface& surface = it.getSurface(index);
  const PlaneF plane = it.getFlippedPlane(surface.planeIndex);
  Vector<qvPlanarLightMap::qvSmoothingVert> verts;
  Box3F box(Point3F(1e30f, 1e30f, 1e30f), Point3F(-1e30f, -1e30f, -1e30f), true);
  for (U32 k = 0; k < surface.windingCount; k++) {
    const Point3F& p = it.getPoint(it.getWinding(surface.windingStart + k));
    verts.push_back({p, p, plane});
    box.min.setMin(p);
    box.max.setMax(p);
  }
  S32 a = 0;
  for (S32 k = 1; k < 3; k++)
    if (mFabs(plane[k]) > mFabs(plane[a]))
      a = k;
  const S32 sAxis = (a + 1) % 3, tAxis = (a + 2) % 3;
  const U32 w = getMin(256u, U32((box.max[sAxis] - box.min[sAxis]) / step) + 2);
  const U32 h = getMin(256u, U32((box.max[tAxis] - box.min[tAxis]) / step) + 2);
  qvPlanarLightMap* map =
      new qvPlanarLightMap(w, h, instance, &it, S32(index), nullptr, plane, verts);
  map->qvOrigin = Point3D(box.min.x, box.min.y, box.min.z);
  F64 sStep[3] = {0, 0, 0}, tStep[3] = {0, 0, 0};
  sStep[sAxis] = step;
  tStep[tAxis] = step;
  map->qvStepS = Point3D(sStep[0], sStep[1], sStep[2]);
  map->qvStepT = Point3D(tStep[0], tStep[1], tStep[2]);
  map->qvSetupLighting();
  return map;
}

}  // namespace lmtest

#endif
