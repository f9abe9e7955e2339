// Convex brushes from arbitrary plane sets. The input is a 48-byte head of raw floats (so NaN,
// infinities and huge values come up) followed by planes of 16 bytes each (nx ny nz d, at most
// 64: the corner search is cubic in the planes). Head: unit scale, ray start (3), ray end (3),
// a classification and split plane (4), and 4 bytes unused. The brush is processed, classified,
// ray cast, split and scaled; a status or side value outside the documented ones, or a hit
// fraction outside the clipping range, aborts.
#include <string.h>

#include "collision/convexBrush.h"
#include "collision/optimizedPolyList.h"
#include "fuzzHarness.h"
#include "scene/sceneContainer.h"

namespace {

const size_t kHead = 48;
const size_t kMaxPlanes = 64;

void checkStatus(const ConvexBrush& brush) {
  const U32 s = brush.mStatus;
  if (s > 6 || s == 5)
    abort();
}

void checkSide(U32 side) {
  if (side > 4)
    abort();
}

void checkRay(ConvexBrush& brush, const Point3F& start, const Point3F& end) {
  RayInfo info;
  if (brush.castRay(start, end, &info) && !(info.t >= 0.0f && info.t <= 1.01f))
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  F32 head[12] = {};
  memcpy(head, data, size < kHead ? size : kHead);
  const F32 scale = head[0];
  const Point3F start(head[1], head[2], head[3]), end(head[4], head[5], head[6]);
  const PlaneF cut(head[7], head[8], head[9], head[10]);

  ConvexBrush brush;
  for (size_t at = kHead, n = 0; at + 16 <= size && n < kMaxPlanes; at += 16, n++) {
    PlaneF plane;
    memcpy(&plane.x, data + at, 12);
    memcpy(&plane.d, data + at + 12, 4);
    brush.addPlane(plane);
  }
  brush.processBrush();
  checkStatus(brush);

  checkRay(brush, start, end);
  checkSide(brush.whichSide(cut));
  for (U32 f = 0; f <= brush.mFaces.mPolyList.size(); f++)
    checkSide(brush.whichSide(cut, f));
  brush.isInsideBox(cut, cut, cut, cut);

  ConvexBrush front, back;
  if (brush.splitBrush(cut, &front, &back)) {
    checkStatus(front);
    checkStatus(back);
    checkRay(front, start, end);
  }

  if (scale != 0.0f)
    brush.setScale(scale);
  checkRay(brush, start, end);
  OptimizedPolyList list;
  brush.getPolyList(&list);
  return 0;
}
