// InteriorPolytope: a convex volume (a box to start with) as linked edge lists, split down an
// interior's BSP by the light poly list and the polytope zone scan; SurfaceHash: a fixed set of
// surface references that keeps the order of discovery.
#ifndef KALVO_INTERIOR_INTERIORPOLYTOPE_H
#define KALVO_INTERIOR_INTERIORPOLYTOPE_H

#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mPlane.h"
#include "math/mPoint.h"

class MatrixF;

class InteriorPolytope {
public:
  struct Edge {
    U32 vertex[2];
    U32 face[2];  // the two faces it borders
    S32 next;     // next edge of its list, -1 at the end
  };
  struct Face {
    U32 boxFace;      // 1 for the six box faces, 0 for faces made by splits
    U32 splitVertex;  // the vertex the current split made on this face
  };
  struct Vertex {
    Point3F point;
    // Side code: at the split with generation g, 2g in front of or on the plane, 2g + 1 behind;
    // anything below 2g is not yet classified there.
    S32 side;
  };
  struct Volume {
    S32 edgeList;
  };
  struct StackElement {
    S32 edgeList;   // first edge of a piece
    U32 popCount;   // plane-stack entries to remove when the piece is finished
    U32 nodeIndex;  // the BSP child reference where the piece continues
  };

  U32 generation = 0;
  Vector<Edge> edges;
  Vector<Face> faces;
  Vector<Vertex> vertices;
  Vector<Volume> volumes;

  InteriorPolytope();
  // The box's eight corners under the matrix (scale is not used), six faces, twelve edges in one
  // list, one volume; generation 0.
  void buildBox(const Box3F& box, const MatrixF& mat, const Point3F& scale);
  // Appends the crossing vertex of start -> end with the plane; false when they are parallel.
  bool intersect(const PlaneF& plane, const Point3F& start, const Point3F& end);
  void clear();
};

class SurfaceHash {
public:
  enum { kSize = 4096, kEmpty = 0xFFFFFFFFu };
  U32 entries[kSize];  // in insertion order
  U32 count = 0;
  U32 table[kSize];

  SurfaceHash() { clear(); }
  void clear();
  // Nothing when full or already present.
  void insert(U32 value);
  static U32 hash(U32 value) { return value & 0xFFF; }
};

#endif
