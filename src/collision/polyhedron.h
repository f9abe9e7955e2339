// Polyhedron: a convex volume described by its corner points, its bounding planes (normals
// pointing out: a point X is outside a plane when normal . X + d > 0) and its edges, each naming
// the two faces that meet at it and its two end points. A plain value type whose arrays callers
// read directly.
//
// Box corner numbering (buildBox): with O the box minimum and X, Y, Z its edge vectors, points
// 0 = O, 1 = O + Y, 2 = O + X + Y, 3 = O + X, and 4..7 = points 0..3 + Z. Planes: 0 at the minimum
// of X, 1 at the maximum of Y, 2 at the maximum of X, 3 at the minimum of Y, 4 at the minimum of
// Z, 5 at the maximum of Z; side face i (0..3) holds points i, (i + 1) mod 4 and the same plus 4.
#ifndef KALVO_COLLISION_POLYHEDRON_H
#define KALVO_COLLISION_POLYHEDRON_H

#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mPlane.h"
#include "math/mPoint.h"

// The corners and face planes of a box (object space) carried into world space by a transform,
// numbered as above: what Polyhedron::buildBox and Polytope::buildBox start from.
struct TransformedBox {
  Point3F point[8];
  PlaneF plane[6];
};
TransformedBox transformBox(const MatrixF& transform, const Box3F& box);

class Polyhedron {
public:
  struct Edge {
    U32 face[2];    // the two planes that meet at the edge
    U32 vertex[2];  // start and end point
  };

  Vector<Point3F> pointList;
  Vector<PlaneF> planeList;
  Vector<Edge> edgeList;

  // The box (object space) carried into world space by the transform: 8 points, 6 planes and 12
  // edges, replacing what the polyhedron held. The planes are exact face planes for transforms
  // without shear.
  void buildBox(const MatrixF& transform, const Box3F& box);
  // A polyhedron that buildBox made axis-aligned (an identity transform) moved onto another
  // axis-aligned box: only the corners and the plane distances change, so the swept queries
  // reuse one polyhedron without allocating.
  void moveBox(const Box3F& box);

  // Debug drawing through the graphics device: the edges in magenta and each plane's normal as
  // a short white line from the middle of its edges.
  void render();
  // Debug drawing of the volume swept along v, the fraction t of the sweep marked (t <= 1).
  void render(const Point3F& v, F32 t);
};

#endif
