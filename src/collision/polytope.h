// Polytope: a convex volume as an edge graph (vertices, faces given by planes with normals
// pointing out, edges that know their two faces) whose volumes are chains of edges. buildBox
// makes the first volume a transformed box; intersect pushes that box down a collision BSP tree,
// cutting it at every node's plane, and appends one volume per leaf reached (the leaf's material
// word and the object). Cut edges stay in the arrays: every cut appends the edges of its pieces.
//
// Vertex marks: a cut at visit counter c classes a vertex base = 2c (plane value >= 0) or
// base + 1 (negative); marks below base belong to earlier passes.
#ifndef KALVO_COLLISION_POLYTOPE_H
#define KALVO_COLLISION_POLYTOPE_H

#include "collision/bspNode.h"
#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mPlane.h"
#include "math/mPoint.h"

class SimObject;

class Polytope {
public:
  struct Vertex {
    Point3F point;
    S32 sideMark;
  };
  struct Edge {
    S32 vertex[2];  // start, end
    S32 face[2];
    S32 next;  // the next edge of the same volume's chain, -1 at the end
  };
  struct Face {
    PlaneF plane;
    S32 original;  // 1 for the starting box's faces, 0 for faces made by a cut
    S32 vertex;    // where the current cut first crossed an edge of this face
  };
  struct Volume {
    S32 edgeList;  // head of the edge chain
    S32 material;  // -1 for the starting box
    SimObject* object;
  };
  struct StackElement {
    S32 edgeList;
    const BSPNode* node;
  };
  struct Collision {
    SimObject* object = nullptr;
    S32 material = 0;
    PlaneF plane;
    Point3F point;
    F32 distance = 0.0f;
  };

  S32 sideCount = 0;  // the visit counter
  Vector<Edge> mEdgeList;
  Vector<Face> mFaceList;
  Vector<Vertex> mVertexList;
  Vector<Volume> mVolumeList;

  Polytope();

  // The transformed box (object space box, object-to-world transform) as the only volume.
  void buildBox(const MatrixF& transform, const Box3F& box);
  // Cuts the first volume by the tree under root; a polytope without a volume is left as it is.
  void intersect(SimObject* object, const BSPNode* root);
  bool didIntersect() const { return mVolumeList.size() > 1; }
  // Appends the crossing of the segment a-b with the plane as a vertex; false when the segment
  // is exactly parallel to the plane.
  bool intersect(const PlaneF& plane, const Point3F& a, const Point3F& b);
  // The prism swept by face f of the first volume along w, built in out.
  void extrudeFace(S32 face, const Point3F& w, Polytope* out);
  // The deepest cut-face vertex of the leaf volumes along dir, beating the record's distance
  // when it already names an object. False, with the record untouched, when nothing is deeper.
  bool findCollision(const Point3F& dir, Collision* record);
  // Debug drawing: volume 0's edges in grey, every later volume's in white.
  void render();
};

#endif
