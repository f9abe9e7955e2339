// Portal and winding geometry (qvUtil.h).
#include "scene/qvUtil.h"

#include <math.h>

#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "platform/platformAssert.h"

namespace {

// Works out how much of a view is seen through portal windings, and builds the planes used to cull
// boxes against a view. qvComputeNewFrustum fills the file-level matrix and planes, then runs each
// winding through projectClipAndBoundWinding, which clips a copy, projects it and widens shared
// bounds. Those bounds become the new frustum, which qvFixupViewport spreads to whole pixels. The
// remaining functions hold no state: they build planes from a frustum or from corners, and test an
// oriented box against five of them.
constexpr U32 MaxWindingPoints = 128;
constexpr F32 kOnPlane = 0.005f;

// Working data of one qvComputeNewFrustum call.
MatrixF sFullTransform;
// sYMin runs through the top corners of the frustum and sYMax through the bottom ones.
PlaneF sFar, sXMin, sXMax, sYMin, sYMax;
// A convex winding gains at most one point per plane, so 32 points cut by five planes give at most
// 37.
Point3F sClipBuffer[MaxWindingPoints];

// plane(p, q, r) of the header comment.
PlaneF planeOf(const Point3F& p, const Point3F& q, const Point3F& r) { return PlaneF(p, q, r); }

// The normal points from the far point back to the camera, which puts the camera on the positive
// side. Camera at the origin and far point (0, 100, 0) give normal (0, -1, 0) and d 100, so a
// point at y 40 lies 60 inside.
PlaneF farPlaneOf(const Point3F& camera, const Point3F& farPoint) {
  Point3F n = camera - farPoint;
  n.normalize();
  return PlaneF(n.x, n.y, n.z, -mDot(n, farPoint));
}

void negate(PlaneF& p) {
  p.x = -p.x;
  p.y = -p.y;
  p.z = -p.z;
  p.d = -p.d;
}

enum Side { Back, On, Front };

Side sideOf(const PlaneF& plane, const Point3F& p) {
  const F32 d = mDot(plane, p) + plane.d;
  return d >= kOnPlane ? Front : (d <= -kOnPlane ? Back : On);
}

// Solves for the fraction of a to b at which the signed distance is 0: distances 3 and -1 give t
// 0.75. The clipper passes a back point and one that is not, so the two distances differ.
Point3F intersect(const PlaneF& plane, const Point3F& a, const Point3F& b) {
  const Point3F ab = b - a;
  const F32 t = -(mDot(plane, a) + plane.d) / mDot(plane, ab);
  return a + ab * t;
}

// The one polygon clipper of both callers.
void clipToPlane(Point3F* points, U32& count, const PlaneF& plane) {
  AssertFatal(count <= MaxWindingPoints, "MaxWindingPoints exceeded in scenegraph.  Fatal error.");
  if (count > MaxWindingPoints)
    count = MaxWindingPoints;
  Side sides[MaxWindingPoints];
  // The count itself stands for "no front point found". The walk must begin at a front point, so
  // that it never begins inside a run of back points.
  U32 start = count;
  for (U32 i = 0; i < count; i++) {
    sides[i] = sideOf(plane, points[i]);
    if (sides[i] == Front && start == count)
      start = i;
  }
  // A polygon that merely touches the plane, with no point in front, counts as cut away.
  if (start == count) {
    count = 0;
    return;
  }
  // Collected apart from the input: a crossing can be emitted before the back point in the next
  // slot has been used for the second crossing.
  Point3F out[MaxWindingPoints];
  U32 numOut = 0;
  auto emit = [&](const Point3F& p) {
    AssertFatal(numOut < MaxWindingPoints, "MaxWindingPoints exceeded in scenegraph.  Fatal error.");
    if (numOut < MaxWindingPoints)
      out[numOut++] = p;
  };
  // Example: a square A, B, C, D with B behind gives A, the crossing on AB, the crossing on BC, C
  // and D.
  U32 cur = start;
  for (;;) {
    const U32 next = (cur + 1) % count;
    if (next == start) {
      emit(points[cur]);
      break;
    }
    const Side sc = sides[cur], sn = sides[next];
    AssertFatal(sc != Back, "QVUtil::clipToPlane: error in polygon clipper");
    if (sn != Back) {
      emit(points[cur]);
      cur = next;
      continue;
    }
    emit(points[cur]);
    // A point already on the plane is itself the crossing, so a second one would be a duplicate.
    if (sc == Front)
      emit(intersect(plane, points[cur], points[next]));
    // Skip the run of back points; its last one becomes the crossing back to the front side.
    U32 last = next;
    U32 after = (next + 1) % count;
    // Ends at the latest at the start point, which is in front.
    while (sides[after] == Back) {
      last = after;
      after = (after + 1) % count;
    }
    // The crossing takes the slot of the last back point and is marked On, so the loop carries on
    // from it as from an ordinary kept point and emits it in its next round.
    points[last] = intersect(plane, points[last], points[after]);
    sides[last] = On;
    cur = last;
    if (cur == start)
      break;  // cannot happen: the start point is in front
  }
  for (U32 i = 0; i < numOut; i++)
    points[i] = out[i];
  count = numOut;
}

bool projectClipAndBoundWinding(const QVWinding& winding, F64* bounds) {
  if (winding.numPoints > QVWinding::MaxPoints)
    return false;  // a count past the points it holds: never read beyond them
  // Clipping is done on a copy, which leaves the caller's winding unchanged.
  U32 count = winding.numPoints;
  for (U32 i = 0; i < count; i++)
    sClipBuffer[i] = winding.points[i];
  const PlaneF* planes[5] = {&sFar, &sXMin, &sXMax, &sYMin, &sYMax};
  for (const PlaneF* plane : planes) {
    if (count == 0)
      break;
    clipToPlane(sClipBuffer, count, *plane);
  }
  if (count == 0)
    return false;
  for (U32 i = 0; i < count; i++) {
    Point4F p(sClipBuffer[i].x, sClipBuffer[i].y, sClipBuffer[i].z, 1.0f);
    sFullTransform.mul(p);
    // The perspective divide gives device coordinates, in which the old frustum spans -1 to 1 both
    // ways.
    const F64 x = F64(p.x) / F64(p.w), y = F64(p.y) / F64(p.w);
    if (x < bounds[0])
      bounds[0] = x;
    if (x > bounds[1])
      bounds[1] = x;
    if (y < bounds[2])
      bounds[2] = y;
    if (y > bounds[3])
      bounds[3] = y;
  }
  // Points slightly outside a side plane count as on it and are kept, so the bounds can pass the
  // edge by a little.
  if (bounds[0] < -1.0)
    bounds[0] = -1.0;
  if (bounds[1] > 1.0)
    bounds[1] = 1.0;
  if (bounds[2] < -1.0)
    bounds[2] = -1.0;
  if (bounds[3] > 1.0)
    bounds[3] = 1.0;
  return true;
}

}  // namespace

// Works in the caller's array, which needs room for one more point than it holds, since a cut
// through a convex polygon can add one.
void qvUtil_clipToPlane(Point3F* points, U32& count, const PlaneF& plane) {
  clipToPlane(points, count, plane);
}

void qvFixupViewport(const F64* oldFrustum, const RectI& oldViewport, F64* newFrustum,
                     RectI& newViewport) {
  const F64 vx = oldViewport.point.x, vy = oldViewport.point.y;
  const F64 vw = oldViewport.extent.x, vh = oldViewport.extent.y;
  const F64 w = oldFrustum[1] - oldFrustum[0];
  // Places the new edges in the old viewport: for an old frustum of -1 to 1 over 100 pixels from
  // 0, a left edge of -0.505 falls at 24.75 and a right edge of 0.5 at 75.
  const F64 x0 = vx + ((newFrustum[0] - oldFrustum[0]) / w) * vw;
  const F64 x1 = (vx + vw) - ((oldFrustum[1] - newFrustum[1]) / w) * vw;
  const F64 xStep = (newFrustum[1] - newFrustum[0]) / vw;
  newFrustum[0] -= (x0 - floor(x0)) * xStep;
  newFrustum[1] += (ceil(x1) - x1) * xStep;
  // Rounds the left edge down and the right edge up, so 24.75 to 75 becomes point 24 and extent
  // 51.
  newViewport.point.x = S32(floor(x0));
  newViewport.extent.x = S32(ceil(x1)) - S32(floor(x0));

  const F64 h = oldFrustum[3] - oldFrustum[2];
  // Measured from the frustum's top, which lies at the viewport's smallest y.
  const F64 y0 = vy + ((oldFrustum[3] - newFrustum[3]) / h) * vh;
  const F64 y1 = (vy + vh) - ((newFrustum[2] - oldFrustum[2]) / h) * vh;
  const F64 yStep = (newFrustum[3] - newFrustum[2]) / vh;
  newFrustum[3] += (y0 - floor(y0)) * yStep;
  newFrustum[2] -= (ceil(y1) - y1) * yStep;
  newViewport.point.y = S32(floor(y0));
  newViewport.extent.y = S32(ceil(y1)) - S32(floor(y0));
}

bool qvComputeNewFrustum(const F64* oldFrustum, F64 nearPlane, F64 farPlane,
                         const RectI& oldViewport, const QVWinding* windings, U32 numWindings,
                         const MatrixF& modelview, F64* newFrustum, RectI& newViewport,
                         bool flippedMatrix) {
  // The projection of the old frustum, read back from the device; its stack and stored frustum
  // are left as they were.
  F64 saved[6];
  dglGetFrustum(&saved[0], &saved[1], &saved[2], &saved[3], &saved[4], &saved[5]);
  const bool savedOrtho = dglIsOrtho();
  MatrixF projection;
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPushMatrix();
  wiiglLoadIdentity();
  dglSetFrustum(oldFrustum[0], oldFrustum[1], oldFrustum[2], oldFrustum[3], nearPlane, farPlane);
  dglGetProjection(&projection);
  wiiglLoadIdentity();
  // Put back before the pop, so both dglSetFrustum calls act on the pushed copy of the projection
  // and the caller's matrix returns with the pop.
  dglSetFrustum(saved[0], saved[1], saved[2], saved[3], saved[4], saved[5], savedOrtho);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  // Takes world points straight to clip space for projectClipAndBoundWinding.
  sFullTransform.mul(projection, modelview);

  MatrixF worldFromCamera = modelview;
  worldFromCamera.inverse();
  Point3F camera(0, 0, 0);
  worldFromCamera.mulP(camera);

  const F32 l = F32(oldFrustum[0]), r = F32(oldFrustum[1]);
  const F32 b = F32(oldFrustum[2]), t = F32(oldFrustum[3]);
  const F32 n = F32(nearPlane);
  Point3F tl(l, n, t), tr(r, n, t), bl(l, n, b), br(r, n, b), farPoint(0, F32(farPlane), 0);
  worldFromCamera.mulP(tl);
  worldFromCamera.mulP(tr);
  worldFromCamera.mulP(bl);
  worldFromCamera.mulP(br);
  worldFromCamera.mulP(farPoint);

  // The side planes pass through the camera and two near corners. Their corner order decides which
  // side is positive.
  sFar = farPlaneOf(camera, farPoint);
  sXMin = planeOf(camera, tl, bl);
  sXMax = planeOf(camera, br, tr);
  sYMin = planeOf(camera, tr, tl);
  sYMax = planeOf(camera, bl, br);
  // A mirrored model-view reverses the corner order, so the side normals would point outward. The
  // far plane is built from the camera's direction and needs no change.
  if (flippedMatrix) {
    negate(sXMin);
    negate(sXMax);
    negate(sYMin);
    negate(sYMax);
  }

  // Inverted start values, so the first projected point sets all four.
  F64 bounds[4] = {1e10, -1e10, 1e10, -1e10};
  bool visible = false;
  // Runs through all windings without stopping at the first visible one, because the bounds must
  // enclose them all.
  for (U32 i = 0; i < numWindings; i++)
    if (projectClipAndBoundWinding(windings[i], bounds))
      visible = true;
  if (!visible)
    return false;

  const F64 w = oldFrustum[1] - oldFrustum[0];
  const F64 h = oldFrustum[3] - oldFrustum[2];
  // Maps -1 to 1 onto the old frustum: with an old range of -2 to 2, a bound of -0.5 gives -1.
  newFrustum[0] = oldFrustum[0] + 0.5 * (bounds[0] + 1) * w;
  newFrustum[1] = oldFrustum[0] + 0.5 * (bounds[1] + 1) * w;
  newFrustum[2] = oldFrustum[2] + 0.5 * (bounds[2] + 1) * h;
  newFrustum[3] = oldFrustum[2] + 0.5 * (bounds[3] + 1) * h;
  qvFixupViewport(oldFrustum, oldViewport, newFrustum, newViewport);
  return true;
}

void qvComputeOSFrustumPlanes(const F64* frustum, const MatrixF& transform,
                              const Point3F& cameraPoint, PlaneF& farPlane, PlaneF& xMin,
                              PlaneF& xMax, PlaneF& yMin, PlaneF& yMax) {
  const F32 l = F32(frustum[0]), r = F32(frustum[1]), b = F32(frustum[2]), t = F32(frustum[3]);
  const F32 n = F32(frustum[4]);
  // Scaling moves a corner along its ray from the origin, so the side planes stay the same as long
  // as cameraPoint is where the transform puts the origin.
  Point3F p1 = Point3F(l, n, t) * 1000.0f, p2 = Point3F(r, n, t) * 1000.0f;
  Point3F p3 = Point3F(l, n, b) * 1000.0f, p4 = Point3F(r, n, b) * 1000.0f;
  Point3F f(0, F32(frustum[5]), 0);
  transform.mulP(p1);
  transform.mulP(p2);
  transform.mulP(p3);
  transform.mulP(p4);
  transform.mulP(f);
  farPlane = farPlaneOf(cameraPoint, f);
  xMin = planeOf(cameraPoint, p1, p3);
  xMax = planeOf(cameraPoint, p4, p2);
  yMin = planeOf(cameraPoint, p2, p1);
  yMax = planeOf(cameraPoint, p3, p4);
}

void qvOrientClipPlanes(PlaneF* planes, const Point3F& camera, const Point3F& leftTop,
                        const Point3F& leftBottom, const Point3F& rightTop,
                        const Point3F& rightBottom) {
  // Order: left, top, right, bottom, far. The caller's array must hold five.
  planes[0] = planeOf(camera, leftTop, leftBottom);
  planes[1] = planeOf(camera, rightTop, leftTop);
  planes[2] = planeOf(camera, rightBottom, rightTop);
  planes[3] = planeOf(camera, leftBottom, rightBottom);
  planes[4] = planeOf(leftTop, rightTop, rightBottom);
  const PlaneF farPlane = planeOf(leftTop, rightTop, rightBottom);
  // The camera must lie in front of the far plane; if it is behind, the corners were given in
  // mirrored order and the five normals are turned together.
  if (mDot(farPlane, camera) + farPlane.d <= -kOnPlane)
    for (U32 i = 0; i < 5; i++)
      negate(planes[i]);
}

QVOrientedBox qvOrientedBox(const Box3F& objBox, const Point3F& scale, const MatrixF& transform) {
  Point3F c = (objBox.min + objBox.max) * 0.5f;
  Point3F h = (objBox.max - objBox.min) * 0.5f;
  c.set(c.x * scale.x, c.y * scale.y, c.z * scale.z);
  h.set(h.x * scale.x, h.y * scale.y, h.z * scale.z);
  QVOrientedBox box;
  // The centre is moved as a point, the half-axes as vectors without the translation. A box from 0
  // to 2 scaled by 3 has centre 3 and half-extent 3. A negative scale only turns an axis round,
  // which the absolute values in qvBoxOutsideClipPlanes cancel.
  transform.mulP(c, &box.center);
  transform.mulV(Point3F(h.x, 0, 0), &box.axes[0]);
  transform.mulV(Point3F(0, h.y, 0), &box.axes[1]);
  transform.mulV(Point3F(0, 0, h.z), &box.axes[2]);
  return box;
}

bool qvBoxOutsideClipPlanes(const QVOrientedBox& box, const PlaneF (&planes)[5]) {
  for (const PlaneF& plane : planes) {
    const F32 d = mDot(plane, box.center) + plane.d;
    const F32 r = mFabs(mDot(plane, box.axes[0])) + mFabs(mDot(plane, box.axes[1])) +
                  mFabs(mDot(plane, box.axes[2]));
    // A centre at -5 with radius 4 is outside, with radius 6 it is not. False does not prove the
    // box visible: near a corner it can miss the view without being wholly behind a single plane.
    if (d <= -r)
      return true;
  }
  return false;
}
