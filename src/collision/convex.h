// Convex collision proxies: the second collision method beside the poly lists.
//
// A `Convex` stands for one world object or one convex piece of it and is known to the distance
// code only through its support function and its transforms. A moving object keeps one convex of
// its own and, around it, two lists brought up to date every tick:
//   - the working list: the convexes of other objects whose boxes overlap the region the mover
//     may reach (updateWorkingList, which asks the container and each found object's
//     buildConvex);
//   - the state list: one CollisionState per nearby pair, tracking the pair's distance with GJK
//     (updateStateList, findClosestState), from which contacts come (getCollisionInfo).
//
// Lists: every list here is intrusive, circular and doubly linked, and its head links to itself
// when empty. A plain Convex whose object is never set serves as an owner's list head. A
// CollisionWorkingList node sits in two lists at once: through its working link in the working
// list of the convex that asked for it, through its reference link in the reference list of the
// convex it names; so a convex knows both whom it is near and who keeps it. Every CollisionState
// owns two CollisionStateList nodes, one in each of its convexes' state lists.
//
// Pools: nodes of both kinds are carved from one shared block allocator and never given back;
// a freed node goes to the front of its kind's free list and is reused first, so keeping the
// lists current allocates nothing once the pools have grown. All of this (the pools, sTag) is
// process-wide, main thread only, shared by the client and server sides.
//
// Building protocol of SceneObject::buildConvex(box, asker): collectGarbage() on the own list;
// return if the world box does not overlap `box`; return if the asker's working list already
// names a convex of this object of the wanted type; otherwise make the convex, set its object and
// geometry, registerObject it into the own list and asker->addToWorkingList(it). Objects leaving
// the world call nukeList() on their list.
#ifndef KALVO_COLLISION_CONVEX_H
#define KALVO_COLLISION_CONVEX_H

#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "platform/types.h"

class AbstractPolyList;
class CollisionState;
class Convex;
class SceneObject;
struct CollisionList;

// ---- Pooled list nodes -------------------------------------------------------------------------

// A node of the state lists: a head (state null) or one of the two nodes a state owns.
struct CollisionStateList {
  static CollisionStateList sFreeList;
  // Nodes ever carved from the block allocator (never falls; tests watch it stay flat).
  static U32 sCarved;

  CollisionStateList* mNext;
  CollisionStateList* mPrev;
  CollisionState* mState = nullptr;

  CollisionStateList() { mNext = mPrev = this; }
  CollisionStateList(const CollisionStateList&) = delete;
  CollisionStateList& operator=(const CollisionStateList&) = delete;

  // Inserts this node right after `head`.
  void linkAfter(CollisionStateList* head) {
    mPrev = head;
    mNext = head->mNext;
    head->mNext->mPrev = this;
    head->mNext = this;
  }
  // Takes the node out of its list, leaving it self-linked.
  void unlink() {
    mPrev->mNext = mNext;
    mNext->mPrev = mPrev;
    mNext = mPrev = this;
  }
  bool isEmpty() const { return mNext == this; }

  // A self-linked node with a null state: the newest freed one, else a fresh one.
  static CollisionStateList* alloc();
  // Unlinks the node and puts it at the front of the free list.
  void free();
};

// A node of a working list and, at the same time, of the named convex's reference list.
struct CollisionWorkingList {
  struct Link {
    CollisionWorkingList* mNext;
    CollisionWorkingList* mPrev;
  };

  static CollisionWorkingList sFreeList;
  static U32 sCarved;

  Link wLink;
  Link rLink;
  Convex* mConvex = nullptr;

  CollisionWorkingList() {
    wLink.mNext = wLink.mPrev = this;
    rLink.mNext = rLink.mPrev = this;
  }
  CollisionWorkingList(const CollisionWorkingList&) = delete;
  CollisionWorkingList& operator=(const CollisionWorkingList&) = delete;

  // Insert right after `head` through one link.
  void wLinkAfter(CollisionWorkingList* head) {
    wLink.mPrev = head;
    wLink.mNext = head->wLink.mNext;
    head->wLink.mNext->wLink.mPrev = this;
    head->wLink.mNext = this;
  }
  void rLinkAfter(CollisionWorkingList* head) {
    rLink.mPrev = head;
    rLink.mNext = head->rLink.mNext;
    head->rLink.mNext->rLink.mPrev = this;
    head->rLink.mNext = this;
  }
  // Out of both lists; both links self-linked.
  void unlink() {
    wLink.mPrev->wLink.mNext = wLink.mNext;
    wLink.mNext->wLink.mPrev = wLink.mPrev;
    wLink.mNext = wLink.mPrev = this;
    rLink.mPrev->rLink.mNext = rLink.mNext;
    rLink.mNext->rLink.mPrev = rLink.mPrev;
    rLink.mNext = rLink.mPrev = this;
  }

  // A self-linked node whose convex is not set yet.
  static CollisionWorkingList* alloc();
  // Unlinks the node from both lists and puts it at the front of the free list.
  void free();
};

// ---- Collision states --------------------------------------------------------------------------

// A tracked pair. The separating vector runs from B's closest point towards A's, in world space;
// the separation is its length as the last distance call left it.
class CollisionState {
public:
  CollisionStateList* mLista = nullptr;  // in convex A's state list
  CollisionStateList* mListb = nullptr;  // in convex B's state list
  Convex* a = nullptr;
  Convex* b = nullptr;
  F32 mDist = 0.0f;
  Point3F mDistvec = Point3F(0, 0, 0);

  CollisionState() = default;
  CollisionState(const CollisionState&) = delete;
  CollisionState& operator=(const CollisionState&) = delete;
  // Frees both nodes, which takes the pair out of both convexes' state lists.
  virtual ~CollisionState();
  virtual void swap() {}
  // Convex A and B with their object-to-world transforms.
  virtual void set(Convex*, Convex*, const MatrixF&, const MatrixF&) {}
  // A's and B's object-to-world transforms, the far limit, and optionally both inverses.
  virtual F32 distance(const MatrixF&, const MatrixF&, F32, const MatrixF* = nullptr,
                       const MatrixF* = nullptr) {
    return 0.0f;
  }
  virtual void render() {}
};

// ---- Features ----------------------------------------------------------------------------------

// The vertices, edges and faces a convex turns towards another, in world space, for contact
// generation. Faces follow the clockwise convention: seen from the side their normal points to,
// first -> second -> third runs clockwise, so a point p is over the face when, for each edge
// q0 -> q1, (normal x (q1 - q0)) . (p - q0) < 0. Normals are used as the producer gives them
// (not normalised). The arrays are reserved at construction (64, 128, 64) so that the sets built
// on the stack for every pair and step do not grow in the common case.
class ConvexFeature {
public:
  struct Edge {
    S32 vertex[2];  // start, end
  };
  struct Face {
    Point3F normal;
    S32 vertex[3];
  };

  Vector<Point3F> mVertexList;
  Vector<Edge> mEdgeList;
  Vector<Face> mFaceList;
  U32 material = 0;
  SceneObject* object = nullptr;

  ConvexFeature() {
    mVertexList.reserve(64);
    mEdgeList.reserve(128);
    mFaceList.reserve(64);
  }
  // Empty, as a new set, keeping the arrays' storage.
  void clear() {
    mVertexList.clear();
    mEdgeList.clear();
    mFaceList.clear();
    material = 0;
    object = nullptr;
  }

  // Appends the contacts between this set (A) and `cf` (B) within `tol`: A's vertices against
  // B's faces, B's vertices against A's faces (normals negated, B's object and material), A's
  // edges against B's edges. Every contact names B's object and material. Always true.
  bool collide(ConvexFeature& cf, CollisionList* cList, F32 tol);
  // The vertex against this set's faces: within +-tol (inclusive) of the face plane and strictly
  // over the face; `flip` negates the contact normal.
  void testVertex(const Point3F& v, CollisionList* cList, bool flip, F32 tol);
  // The segment s..e of `cf` against this set's edges.
  void testEdge(ConvexFeature* cf, const Point3F& s, const Point3F& e, CollisionList* cList,
                F32 tol);
  // No face has p on its positive side (a set without faces holds every point).
  bool inVolume(const Point3F& p);
};

// (n x (q1 - q0)) . (p - q0) < 0: p on the inner side of the edge q0 -> q1 of a face with normal n.
bool isInside(const Point3F& p, const Point3F& q0, const Point3F& q1, const Point3F& n);
// The squared distance between segments a0..a1 and b0..b1 when their closest points lie within
// both (ends included), with those points in *p0 and *p1; else 1.0e10 with the outputs unwritten
// (parallel or degenerate segments included).
F32 sqrDistanceEdges(const Point3F& a0, const Point3F& a1, const Point3F& b0, const Point3F& b1,
                     Point3F* p0, Point3F* p1);

// ---- Convex ------------------------------------------------------------------------------------

enum ConvexType {
  BoxConvexType = 1,  // BoxConvex and OrthoBoxConvex
  TerrainConvexType = 2,
  InteriorConvexType = 3,
  ShapeBaseConvexType = 4,
  TSStaticConvexType = 5,
  InteriorMapConvexType = 6,
};

class Convex {
public:
  // Raised at the start of every updateWorkingList and updateStateList; a convex's tag equal to
  // it means "already seen in this call".
  static U32 sTag;

  Convex* mNext;
  Convex* mPrev;
  U32 mTag = 0;
  CollisionStateList mList;        // head of this convex's states
  CollisionWorkingList mWorking;   // head of the nodes naming the convexes near this one
  CollisionWorkingList mReference; // head of other working lists' nodes naming this one
  SceneObject* mObject = nullptr;  // set by whoever builds the convex
  S32 mType = 0;                   // ConvexType, set by the derived constructor

  Convex() { mNext = mPrev = this; }
  Convex(const Convex&) = delete;
  Convex& operator=(const Convex&) = delete;
  // Unlinks from the owner's list, deletes every state (both sides), frees every working node
  // (the named convexes forget this one as a keeper) and every reference node (this convex
  // leaves every working list that named it).
  virtual ~Convex();

  // The object's object-to-world transform, scale and world box.
  virtual const MatrixF& getTransform() const;
  virtual Point3F getScale() const;
  virtual Box3F getBoundingBox() const;
  // The object box scaled by `scale` per axis, then the axis-aligned box of it through `mat`.
  virtual Box3F getBoundingBox(const MatrixF& mat, const Point3F& scale) const;
  // The farthest point along v, in the convex's own space.
  virtual Point3F support(const Point3F& v) const;
  // The vertices, edges and faces nearest to n (own scaled space), carried by mat into cf; sets
  // cf's material and object.
  virtual void getFeatures(const MatrixF& mat, const Point3F& n, ConvexFeature* cf);
  virtual void getPolyList(AbstractPolyList* list);

  SceneObject* getObject() const { return mObject; }
  S32 getType() const { return mType; }
  CollisionWorkingList& getWorkingList() { return mWorking; }
  CollisionStateList& getStateList() { return mList; }

  // Called on an owner's list head: links `convex` right after it.
  void registerObject(Convex* convex) { convex->linkAfter(this); }
  void linkAfter(Convex* head) {
    mPrev = head;
    mNext = head->mNext;
    head->mNext->mPrev = this;
    head->mNext = this;
  }
  void unlink() {
    mPrev->mNext = mNext;
    mNext->mPrev = mPrev;
    mNext = mPrev = this;
  }
  // Called on an owner's list head: deletes the convexes no working list names any more.
  void collectGarbage();
  // Called on an owner's list head: deletes every convex of the list.
  void nukeList();

  void addToWorkingList(Convex* ptr);
  // Drops working nodes whose convex left `box` or whose object has collision disabled, then asks
  // the container of this convex's object for the objects in `box` matching `colMask` and lets
  // each add its convexes (buildConvex). The caller disables its own object's collision around
  // the call so that the query does not find it.
  void updateWorkingList(const Box3F& box, U32 colMask);
  // Keeps the state list to the working-list convexes near the box of (mat, scale) grown by 1
  // and by the displacement (may be null).
  void updateStateList(const MatrixF& mat, const Point3F& scale, const Point3F* displacement);
  // The state of the nearest convex with this convex as its A, or null when none is nearer than
  // `dontCareDist`.
  CollisionState* findClosestState(const MatrixF& mat, const Point3F& scale, F32 dontCareDist);
  // Appends the contacts of every state within `tol`; true when the list holds any contact
  // afterwards (including ones it held before).
  bool getCollisionInfo(const MatrixF& mat, const Point3F& scale, CollisionList* cList, F32 tol);
  // Debug drawing: every pair once, from its convex A.
  void render();
};

#endif
