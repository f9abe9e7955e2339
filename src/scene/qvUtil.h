// Portal and winding geometry of the scene graph.
//
// Every plane here keeps the inside on its positive side (n . x + d > 0). Camera space: x right, y
// forward (the view direction), z up; a frustum is left, right, bottom and top at the near
// distance. plane(p, q, r) has the normal (p - q) x (r - q) normalised (0, 0, 1 when that is zero)
// and the distance -n . q.
//
//   - qvComputeNewFrustum: the frustum and whole-pixel viewport through which portal windings
//     (world space) are seen; false when no part of any is visible. It reads the projection of
//     the old frustum back from the graphics device under a pushed projection stack and leaves
//     the device's projection, stored frustum and the model-view matrix mode as it found them.
//   - qvComputeOSFrustumPlanes: the five planes of a frustum (left, right, bottom, top, near, far)
//     carried by a transform into another space.
//   - qvOrientClipPlanes: the five world-space clip planes of a view from the camera and the four
//     far corners, all negated together when the corner order is mirrored.
//   - qvOrientedBox / qvBoxOutsideClipPlanes: an object's scaled box carried by its render
//     transform (centre and three half-axes in world space), and whether it lies wholly behind
//     one of the five clip planes (distance of the centre at most minus the box's projected
//     radius |n . a0| + |n . a1| + |n . a2|).
//   - qvUtil_clipToPlane: cuts a convex polygon by a plane in place, keeping the positive side;
//     points within 0.005 of the plane count as on it. At most 128 points.
//
// The working data is file-level: main thread only, one call at a time.
#ifndef KALVO_SCENE_QVUTIL_H
#define KALVO_SCENE_QVUTIL_H

#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mPlane.h"
#include "math/mPoint.h"
#include "math/mRect.h"

struct QVWinding {
  static constexpr U32 MaxPoints = 32;
  Point3F points[MaxPoints];
  U32 numPoints;  // a winding of more than MaxPoints is treated as invisible
};

bool qvComputeNewFrustum(const F64* oldFrustum, F64 nearPlane, F64 farPlane,
                         const RectI& oldViewport, const QVWinding* windings, U32 numWindings,
                         const MatrixF& modelview, F64* newFrustum, RectI& newViewport,
                         bool flippedMatrix);
void qvComputeOSFrustumPlanes(const F64* frustum, const MatrixF& transform,
                              const Point3F& cameraPoint, PlaneF& farPlane, PlaneF& xMin,
                              PlaneF& xMax, PlaneF& yMin, PlaneF& yMax);
void qvOrientClipPlanes(PlaneF* planes, const Point3F& camera, const Point3F& leftTop,
                        const Point3F& leftBottom, const Point3F& rightTop,
                        const Point3F& rightBottom);
void qvUtil_clipToPlane(Point3F* points, U32& count, const PlaneF& plane);

struct QVOrientedBox {
  Point3F center;
  Point3F axes[3];  // half-extents along the box's own axes
};
QVOrientedBox qvOrientedBox(const Box3F& objBox, const Point3F& scale, const MatrixF& transform);
bool qvBoxOutsideClipPlanes(const QVOrientedBox& box, const PlaneF (&planes)[5]);

// The pixel widening of qvComputeNewFrustum (exposed for its tests): moves the new frustum's
// edges outward to whole pixels of the old viewport, screen y growing downward.
void qvFixupViewport(const F64* oldFrustum, const RectI& oldViewport, F64* newFrustum,
                     RectI& newViewport);

#endif
