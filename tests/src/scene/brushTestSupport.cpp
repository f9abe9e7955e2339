// Script functions over convex brushes for the script tests. Plane sets are written
// "nx ny nz d; nx ny nz d; ..." (a point p is in front of a plane when n . p + d > 0).
//
//   testBrush(planes)                  "status corners faces edges" after processBrush
//   testBrushRay(planes, start, end)   "t nx ny nz" of castRay on the processed brush, or "0"
//   testBrushSplit(planes, plane)      "ok frontStatus backStatus frontCorners backCorners"
#include "collision/convexBrush.h"
#include "console/console.h"
#include "platform/platform.h"
#include "scene/sceneContainer.h"

namespace {

// Adds every "nx ny nz d" group of the text as a plane of the brush.
void addPlanes(ConvexBrush& brush, const char* text) {
  const char* at = text;
  while (*at) {
    PlaneF plane(0, 0, 0, 0);
    if (dSscanf(at, "%g %g %g %g", &plane.x, &plane.y, &plane.z, &plane.d) == 4)
      brush.addPlane(plane);
    const char* semi = dStrchr(at, ';');
    if (!semi)
      break;
    at = semi + 1;
  }
}

}  // namespace

ConsoleFunction(testBrush, const char*, 2, 2, "(planes)") {
  ConvexBrush brush;
  addPlanes(brush, argv[1]);
  brush.processBrush();
  char* ret = Con::getReturnBuffer(64);
  dSprintf(ret, 64, "%d %d %d %d", S32(brush.mStatus), S32(brush.mFaces.mPoints.size()),
           S32(brush.mFaces.mPolyList.size()), S32(brush.mFaces.mEdgeList.size()));
  return ret;
}

ConsoleFunction(testBrushRay, const char*, 4, 4, "(planes, start, end)") {
  ConvexBrush brush;
  addPlanes(brush, argv[1]);
  brush.processBrush();
  Point3F start(0, 0, 0), end(0, 0, 0);
  dSscanf(argv[2], "%g %g %g", &start.x, &start.y, &start.z);
  dSscanf(argv[3], "%g %g %g", &end.x, &end.y, &end.z);
  RayInfo info;
  char* ret = Con::getReturnBuffer(128);
  if (brush.castRay(start, end, &info))
    dSprintf(ret, 128, "%g %g %g %g", info.t, info.normal.x, info.normal.y, info.normal.z);
  else
    dSprintf(ret, 128, "0");
  return ret;
}

ConsoleFunction(testBrushSplit, const char*, 3, 3, "(planes, plane)") {
  ConvexBrush brush, front, back;
  addPlanes(brush, argv[1]);
  brush.processBrush();
  PlaneF cut(0, 0, 0, 0);
  dSscanf(argv[2], "%g %g %g %g", &cut.x, &cut.y, &cut.z, &cut.d);
  const bool ok = brush.splitBrush(cut, &front, &back);
  char* ret = Con::getReturnBuffer(64);
  dSprintf(ret, 64, "%d %d %d %d %d", ok ? 1 : 0, S32(front.mStatus), S32(back.mStatus),
           S32(front.mFaces.mPoints.size()), S32(back.mFaces.mPoints.size()));
  return ret;
}
