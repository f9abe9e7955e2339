// Script functions of the scene test support that drive the projection lists as their consumers
// do (tests only; never in the program):
//   testDepthPartition(side, position, radius, depth [, allowClipping])
//     a projection straight down from `position` over the objects of the "server" or "client"
//     container whose world boxes overlap its box, as shadows and the paint projector run it;
//     returns "n area height area height ...": each piece's area in x and z and its world height.
//     allowClipping (default 1) is what every object adds its geometry with (occluders or not).
//   testExtractPlanes(obj [, obj ...])
//     the number of planes a plane extractor keeps from the objects' buildPolyList.
#include <math.h>
#include <stdlib.h>

#include "collision/depthSortList.h"
#include "collision/planeExtractorPolyList.h"
#include "console/console.h"
#include "console/simBase.h"
#include "platform/platform.h"
#include "scene/sceneContainer.h"
#include "scene/sceneObject.h"

ConsoleFunction(testDepthPartition, const char*, 5, 6,
                "(side, position, radius, depth [, allowClipping])") {
  Container* container = nullptr;
  if (!dStricmp(argv[1], "server"))
    container = &gServerContainer;
  else if (!dStricmp(argv[1], "client"))
    container = &gClientContainer;
  if (!container) {
    Con::errorf("testDepthPartition: side must be \"server\" or \"client\"");
    return "";
  }
  Point3F pos(0.0f, 0.0f, 0.0f);
  dSscanf(argv[2], "%g %g %g", &pos.x, &pos.y, &pos.z);
  const F32 r = F32(atof(argv[3]));
  const F32 depth = F32(atof(argv[4]));
  const bool allow = argc < 6 || atoi(argv[5]) != 0;

  // World into list space: x across, y down (depth), z along world y; origin at `position`.
  MatrixF toList(true);
  // Rows (1 0 0), (0 0 -1), (0 1 0), written as columns.
  toList.setColumn(0, Point3F(1.0f, 0.0f, 0.0f));
  toList.setColumn(1, Point3F(0.0f, 0.0f, 1.0f));
  toList.setColumn(2, Point3F(0.0f, -1.0f, 0.0f));
  Point3F offset;
  toList.mulV(-pos, &offset);
  toList.setColumn(3, offset);

  static DepthSortList list;
  list.clear();
  Point3F extent(2.0f * r, depth, 2.0f * r);
  list.set(toList, extent);
  list.setInterestNormal(Point3F(0.0f, 0.0f, -1.0f));

  const Box3F box(pos.x - r, pos.y - r, pos.z - depth, pos.x + r, pos.y + r, pos.z);
  SimpleQueryList found;
  container->findObjects(box, 0xFFFFFFFFu, SimpleQueryList::insertionCallback, &found);
  const bool saved = ClippedPolyList::allowClipping;
  ClippedPolyList::allowClipping = allow;
  SphereF sphere;
  sphere.center = (box.min + box.max) * 0.5f;
  sphere.radius = (box.max - sphere.center).len();
  for (SceneObject* obj : found.mList)
    obj->buildPolyList(&list, box, sphere);
  ClippedPolyList::allowClipping = saved;

  const Point3F square[4] = {Point3F(-r, 0.0f, -r), Point3F(-r, 0.0f, r), Point3F(r, 0.0f, r),
                             Point3F(r, 0.0f, -r)};
  Vector<ClippedPolyList::Poly> partition;
  Vector<Point3F> points;
  list.depthPartition(square, 4, partition, points);

  const U32 size = 16 + partition.size() * 32;
  char* ret = Con::getReturnBuffer(size);
  U32 at = dSprintf(ret, size, "%u", partition.size());
  for (const ClippedPolyList::Poly& piece : partition) {
    F32 area = 0.0f, height = 0.0f;
    for (U32 c = 0; c < piece.vertexCount; c++) {
      const Point3F& a = points[piece.vertexStart + c];
      const Point3F& b = points[piece.vertexStart + (c + 1) % piece.vertexCount];
      area += a.x * b.z - b.x * a.z;
      height += a.y;
    }
    area = fabsf(area) * 0.5f;
    height = piece.vertexCount ? pos.z - height / F32(piece.vertexCount) : pos.z;
    at += dSprintf(ret + at, size - at, " %g %g", area, fabsf(height) < 1e-4f ? 0.0f : height);
  }
  return ret;
}

ConsoleFunction(testExtractPlanes, S32, 2, 20, "(obj [, obj ...])") {
  Vector<PlaneF> planes;
  PlaneExtractorPolyList list;
  list.mPlaneList = &planes;
  for (S32 i = 1; i < argc; i++) {
    SceneObject* obj = dynamic_cast<SceneObject*>(Sim::findObject(argv[i]));
    if (!obj) {
      Con::errorf("testExtractPlanes: no scene object \"%s\"", argv[i]);
      return -1;
    }
    obj->buildPolyList(&list, obj->getWorldBox(), obj->getWorldSphere());
  }
  return S32(planes.size());
}
