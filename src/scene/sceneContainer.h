// The spatial container: the database of the scene objects of one side of the world.
//
// The ground plane (x, y) is covered by a grid of 16 x 16 bins of 64 units that repeats every 1024
// units in both directions (coordinates wrap), plus one overflow bin for objects that span the
// whole grid. An object sits, by one pooled `SceneObjectRef` per bin, in every bin its world box
// covers; the references of a bin form a doubly linked list (newest first), those of an object a
// singly linked chain from the object's bin list head (in row order).
//
// A query walks the bins under its box and reports each object once: every query raises the one
// sequence key `smCurrSeqKey` that both containers share and marks each object whose box (the
// reference's copy of it) passes the query's box test with it, whether or not the object passes
// the mask and collision tests; an object whose box fails is not touched at all, as it fails in
// every bin of the query. Queries are therefore not re-entrant: a callback must not start
// another query.
//
// Bin numbers are kept unreduced (a wrapping range runs past 15, a range of 1024 or more is 16
// long) and reduced modulo 16 where a bin is looked up. Non-finite coordinates never reach a
// float-to-integer conversion: such a range is the whole row, such an object goes to the overflow
// bin and such a query walks every bin once.
//
// References come from blocks of 4,096 records that are only given back when the container goes.
// Main thread only.
#ifndef KALVO_SCENE_SCENECONTAINER_H
#define KALVO_SCENE_SCENECONTAINER_H

#include "console/simBase.h"
#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mPoint.h"
#include "math/mSphere.h"
#include "platform/types.h"

#include <stddef.h>

class SceneObject;
class Polyhedron;
class AbstractPolyList;
struct CollisionList;

// One reference record, shared by the container's bins and the scene graph's zones: there
// `nextInBin`/`prevInBin` link the zone's member list and `zone` holds the zone number.
//
// In a container bin `box` is a copy of the object's world box (the whole space for an object
// with global bounds), kept equal to it by SceneObject::resetWorldBox, so a query rejects most
// candidates without touching the object itself. The box and the link a walk follows come first:
// records are 64 bytes in blocks aligned to 32, so those two share one cache line.
struct SceneObjectRef {
  Box3F box;
  SceneObjectRef* nextInBin;
  SceneObject* object;
  SceneObjectRef* prevInBin;  // the list head, or the record before this one
  SceneObjectRef* nextInObj;  // the object's own chain; in the free list, the next free record
  U32 zone;

  // A cleared record: no object, no links, the given zone number and an empty box.
  static SceneObjectRef cleared(SceneObjectRef* nextInObj, U32 zone) {
    SceneObjectRef ref;
    ref.box = Box3F(0, 0, 0, 0, 0, 0);
    ref.nextInBin = ref.prevInBin = nullptr;
    ref.object = nullptr;
    ref.nextInObj = nextInObj;
    ref.zone = zone;
    return ref;
  }
};
static_assert(sizeof(SceneObjectRef) == 64, "one cache line a record");
static_assert(offsetof(SceneObjectRef, nextInBin) + sizeof(SceneObjectRef*) <= 32,
              "the walk's fields in the first 32 bytes");

// The reference records of one container or scene graph: taken from the heap in blocks of 4,096,
// never returned to it before the pool dies; free records are chained through `nextInObj`. A free
// record has no object, so a walk over the blocks finds the records in use by their object.
//
// Besides the pool's own free chain a caller may keep chains of its own (the container: one per
// bin), filled csmRun records at a time from the pool's chain, which then hands out a block's
// records in address order. So the records of one bin lie together, csmRun to a run, instead of
// wherever the pool's chain stood at each insertion, and a walk over a bin's list reads a few
// runs of neighbouring lines rather than lines all over the pool.
class SceneRefPool {
 public:
  static constexpr U32 csmBlockSize = 4096;
  static constexpr U32 csmRun = 64;

  SceneRefPool() = default;
  SceneRefPool(const SceneRefPool&) = delete;
  SceneRefPool& operator=(const SceneRefPool&) = delete;
  ~SceneRefPool() {
    for (SceneObjectRef* block : mBlocks)
      delete[] block;
  }

  // A cleared record (no object, no links), from a new block when none is free.
  SceneObjectRef* allocate() {
    if (!mFree)
      addBlock();
    SceneObjectRef* ref = mFree;
    mFree = ref->nextInObj;
    ref->nextInObj = nullptr;
    return ref;
  }
  // Clears the record's object and list links and puts it first in the free chain.
  void release(SceneObjectRef* ref) { release(ref, mFree); }

  // The same from and to a chain of the caller's (taken from the pool, csmRun records at a time,
  // when empty).
  SceneObjectRef* allocate(SceneObjectRef*& chain) {
    if (!chain) {
      SceneObjectRef** tail = &chain;
      for (U32 i = 0; i < csmRun; i++) {
        SceneObjectRef* ref = allocate();
        *tail = ref;
        tail = &ref->nextInObj;
      }
    }
    SceneObjectRef* ref = chain;
    chain = ref->nextInObj;
    ref->nextInObj = nullptr;
    return ref;
  }
  void release(SceneObjectRef* ref, SceneObjectRef*& chain) {
    ref->object = nullptr;
    ref->nextInBin = ref->prevInBin = nullptr;
    ref->nextInObj = chain;
    chain = ref;
  }

  const Vector<SceneObjectRef*>& getBlocks() const { return mBlocks; }
  U32 getBlockCount() const { return mBlocks.size(); }

 private:
  void addBlock() {
    SceneObjectRef* block = new SceneObjectRef[csmBlockSize];
    mBlocks.push_back(block);
    for (U32 i = 0; i < csmBlockSize; i++)
      block[i] = SceneObjectRef::cleared(i + 1 < csmBlockSize ? &block[i + 1] : mFree, 0xFFFFFFFFu);
    mFree = block;
  }

  SceneObjectRef* mFree = nullptr;
  Vector<SceneObjectRef*> mBlocks;
};

// The result of one ray cast, filled by every object's castRay; a record is made with material 0.
struct RayInfo {
  SceneObject* object = nullptr;
  Point3F point = Point3F(0, 0, 0);
  Point3F normal = Point3F(0, 0, 0);
  U32 material = 0;
  S32 face = 0;  // detail fields: filled by the objects that report more about the face hit
  F32 faceDot = 0;
  F32 distance = 0;
  F32 t = 0;
  bool flag = false;
};

// What the poly-list queries hand their callback as its key: the list, the query box, its sphere
// (centre of the box, radius to the box maximum) and the caller's own key.
struct PolyQueryInfo {
  AbstractPolyList* polyList;
  Box3F boxQuery;
  SphereF sphereQuery;
  void* key;
};

// The builders' default callback: the object's buildPolyList with the PolyQueryInfo's list, box
// and sphere (`info` is a PolyQueryInfo).
void buildCallback(SceneObject* obj, void* info);

// The usual result collector of findObjects.
class SimpleQueryList {
public:
  Vector<SceneObject*> mList;
  void insertObject(SceneObject* obj) { mList.push_back(obj); }
  // key is a SimpleQueryList.
  static void insertionCallback(SceneObject* obj, void* key);
};

class Container {
public:
  // The two-pointer record by which an object sits in its container's object list; it links to
  // itself when in no list.
  struct Link {
    Link* next;
    Link* prev;
    Link() : next(this), prev(this) {}
    void unlink();
    void linkAfter(Link* other);
  };

  typedef void (*FindCallback)(SceneObject*, void* key);

  static constexpr U32 csmNumBins = 16;
  static constexpr F32 csmBinSize = 64.0f;
  static constexpr F32 csmTotalBinSize = csmNumBins * csmBinSize;
  // The current query number, shared by both containers; starts at 1.
  static U32 smCurrSeqKey;

  // Allocates nothing: the first reference block is taken at the first insertion, so the two
  // global containers can be static objects.
  Container();
  // Warns "Error, a %s (%x) isn't properly out of the bins!" once per reference still held; such
  // an object is then detached (container pointer cleared, references dropped, unlinked), so that
  // its own destructor never reaches the freed container.
  ~Container();
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;

  bool addObject(SceneObject* obj);
  bool removeObject(SceneObject* obj);

  void insertIntoBins(SceneObject* obj);
  void insertIntoBins(SceneObject* obj, U32 minX, U32 maxX, U32 minY, U32 maxY);
  void removeFromBins(SceneObject* obj);
  // Re-bins only when the bin range changed; an object with no references is inserted.
  void checkBins(SceneObject* obj);

  void findObjects(const Box3F& box, U32 mask, FindCallback callback, void* key);
  // The box of the polyhedron's points; its planes are not tested.
  void polyhedronFindObjects(const Polyhedron& polyhedron, U32 mask, FindCallback callback,
                             void* key);

  // Nearest hit of the qualifying objects' own castRay along start..end (world space); info gets
  // the world point and normal. A segment with a non-finite end hits nothing; an object with a
  // zero scale component is not cast against (its object-space segment would not be finite).
  bool castRay(const Point3F& start, const Point3F& end, U32 mask, RayInfo* info);
  // The same through every object's collideBox, over the object list (no bins).
  bool collideBox(const Point3F& start, const Point3F& end, U32 mask, RayInfo* info);

  // The poly-list queries (null callback: buildCallback; a caller's callback gets the
  // PolyQueryInfo as its key). buildPolyList is true when the list is not empty afterwards.
  bool buildPolyList(const Box3F& box, U32 mask, AbstractPolyList* list, FindCallback callback,
                     void* key);
  // The contacts of `box` (relative to the moving point) swept from start to end, through one
  // static extruded list; true when `list` holds a contact. A zero-length sweep is false at once.
  bool buildCollisionList(const Box3F& box, const Point3F& start, const Point3F& end,
                          const Point3F& velocity, U32 mask, CollisionList* list,
                          FindCallback callback, void* key, const Box3F* queryExpansion);
  // The same for a world-space polyhedron placed at start.
  bool buildCollisionList(const Polyhedron& polyhedron, const Point3F& start, const Point3F& end,
                          const Point3F& velocity, U32 mask, CollisionList* list,
                          FindCallback callback, void* key);

  // Radius search: its results stay for scripts to walk, nearest world-box centre first.
  void initRadiusSearch(const Point3F& center, F32 radius, U32 mask);
  U32 containerSearchNext();
  F32 containerSearchCurrDist();
  F32 containerSearchCurrRadiusDist();
  void cleanupSearchVectors();

  // The object list, newest first: from getStart()->next until getEnd().
  const Link* getStart() const { return &mStart; }
  const Link* getEnd() const { return &mEnd; }
  const SceneObjectRef* getBin(U32 x, U32 y) const { return &mBins[(y % 16) * 16 + (x % 16)]; }
  const SceneObjectRef* getOverflowBin() const { return &mOverflowBin; }
  U32 getRefPoolBlockCount() const { return mRefPool.getBlockCount(); }

  // Raised by every change to the bin lists or their box copies (see sceneContainer_local.h).
  const U32& getEditCount() const { return mEditCount; }

  // Brings the box copies of the object's bin references up to its world box (and global-bounds
  // flag); SceneObject::resetWorldBox calls it whenever the world box changes.
  static void refreshBinBoxes(SceneObject* obj);
  // What a bin reference keeps of the object: its world box, or the whole space with global
  // bounds.
  static Box3F binBox(const SceneObject* obj);

private:
  void linkInBin(SceneObjectRef* head, SceneObject* obj, SceneObjectRef*** chainTail);

  Link mStart;
  Link mEnd;
  U32 mEditCount = 0;
  SceneRefPool mRefPool;
  // Bin heads: only `nextInBin` links the list; `nextInObj` heads the bin's own chain of free
  // records (SceneRefPool). A bin's records hold the bin's number in `zone` (256: overflow).
  SceneObjectRef mBins[csmNumBins * csmNumBins];
  SceneObjectRef mOverflowBin;
  Vector<SimObjectPtr<SceneObject>*> mSearchList;
  S32 mCurrSearchPos = -1;
  Point3F mSearchReferencePoint = Point3F(0, 0, 0);
};

// The bin range of one axis (see the header comment): minBin in 0..15, maxBin up to 31.
void getBinRange(F32 min, F32 max, U32& minBin, U32& maxBin);

// Installs the server container's ray cast as the 3D view's picking service (GuiTSWorldServices),
// keeping the record's other entries.
void containerInstallViewServices();

extern Container gServerContainer;
extern Container gClientContainer;

#endif
