// One shape file read by the ".dts" loader and, when it reads, queried for collision on every
// detail (and on -1 and one past the last) through an instance at rest: a poly list into the
// concrete list, ray casts with the triangle and the hull test and without a record, features,
// support, bounds, every mesh's hull and the hull accelerator. Oracles: no fault under the
// sanitizers, the frame allocator's mark given back, every poly-list index and feature index
// inside its list, every accelerator feature string inside its vertices and faces.
#include <vector>

#include "collision/concretePolyList.h"
#include "collision/convex.h"
#include "core/frameAllocator.h"
#include "core/memStream.h"
#include "fuzzHarness.h"
#include "scene/sceneContainer.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"

namespace {

void fail(const char* what) {
  fprintf(stderr, "shape_collision: %s\n", what);
  abort();
}

void checkAccelerator(const TSShape::ConvexHullAccelerator* acc, U32 faces) {
  for (S32 u = 0; u < acc->vertexCount; u++) {
    const U8* s = acc->featureStrings[u];
    if (!s)
      fail("a vertex without its feature string");
    U32 at = 0;
    const U32 V = s[at++];
    for (U32 i = 0; i < V; i++)
      if (s[at++] >= U32(acc->vertexCount))
        fail("a feature vertex outside the hull's vertices");
    const U32 E = s[at++];
    for (U32 i = 0; i < 2 * E; i++)
      if (s[at++] >= V)
        fail("a feature edge outside the feature's vertices");
    const U32 F = s[at++];
    for (U32 i = 0; i < F; i++) {
      if (s[at++] >= faces)
        fail("a feature face outside the detail's faces");
      for (U32 k = 0; k < 3; k++)
        if (s[at++] >= V)
          fail("a feature face corner outside the feature's vertices");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  std::vector<uint8_t> bytes(data, data + size);
  MemStream stream(U32(bytes.size()), bytes.data(), true, false);
  TSShape* shape = static_cast<TSShape*>(constructTSShape(stream));
  fuzz::verdict(shape != nullptr);
  if (!shape)
    return 0;
  const U32 mark = FrameAllocator::getWaterMark();
  {
    TSShapeInstance si(shape, false, nullptr);
    const S32 details = si.getNumDetails();
    for (S32 dl = -1; dl <= details; dl++) {
      si.animate(dl);
      ConcretePolyList list;
      si.buildPolyList(&list, dl);
      for (U32 i = 0; i < list.mIndexList.size(); i++)
        if (list.mIndexList[i] >= list.mVertexList.size())
          fail("a poly-list index outside the list's points");
      for (bool triangles : {true, false}) {
        RayInfo info;
        info.flag = triangles;
        si.castRay(Point3F(-3, -2, -5), Point3F(2, 3, 5), &info, dl);
      }
      si.castRay(Point3F(5, 0, 0), Point3F(-5, 0.1f, 0.2f), nullptr, dl);
      ConvexFeature cf;
      si.getFeatures(MatrixF(true), Point3F(0, 0, 1), &cf, dl);
      for (const ConvexFeature::Face& f : cf.mFaceList)
        for (S32 v : f.vertex)
          if (v < 0 || U32(v) >= cf.mVertexList.size())
            fail("a feature face outside the feature's vertices");
      si.support(Point3F(0.3f, -0.5f, 0.8f), dl);
      Box3F box;
      si.computeBounds(dl, box);
      shape->buildConvexHull(dl);
      if (TSShape::ConvexHullAccelerator* acc = shape->getAccelerator(dl))
        checkAccelerator(acc, 256);
    }
  }
  if (FrameAllocator::getWaterMark() != mark)
    fail("the frame allocator's mark moved");
  delete shape;
  return 0;
}
