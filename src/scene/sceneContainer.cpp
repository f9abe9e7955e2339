// The container's bins, reference pool, box queries and radius search (sceneContainer.h).
#include "scene/sceneContainer.h"
#include "scene/sceneContainer_local.h"

#include <math.h>
#include <stdint.h>

#include "collision/polyhedron.h"
#include "console/console.h"
#include "math/mMathFn.h"
#include "platform/platform.h"
#include "scene/sceneObject.h"

// Keeps scene objects findable by place: a linked list holds the members, and a wrapping x/y grid
// of bins holds references to them, with an overflow bin for those that fit no part of it.
// addObject and removeObject keep both in step, and checkBins moves an object once its bin range
// changes. findObjects walks the bins under a box and uses a sequence key, shared by the
// containers, to report an object once though it sits in several bins. The radius search filters
// and sorts such a result, then steps through it with a cursor that the script functions drive on
// the server container.
U32 Container::smCurrSeqKey = 1;

Container gServerContainer;
Container gClientContainer;

namespace {

// The point the radius-search sort measures from (the C library sort takes no context).
Point3F qvSortReferencePoint(0, 0, 0);

// Looks at x and y alone, since the bins divide just these two axes.
inline bool finiteBox(const Box3F& b) {
  return isfinite(b.min.x) && isfinite(b.max.x) && isfinite(b.min.y) && isfinite(b.max.y);
}

// The world-box centre distance from the sort reference; 0 for a deleted object. A box with a
// NaN coordinate sorts last (as infinitely far), so the comparison stays a total order: the C
// library sort may misbehave on an inconsistent one.
F32 sortKey(const SimObjectPtr<SceneObject>* p) {
  const SceneObject* obj = p->getObject();
  if (!obj)
    return 0.0f;
  const F32 d = (obj->getBoxCenter() - qvSortReferencePoint).len();
  return isnan(d) ? INFINITY : d;
}

// The arguments point at array elements that are pointers themselves, hence the extra level.
// Nearest comes first.
S32 cmpSearchPointers(const void* a, const void* b) {
  const F32 ka = sortKey(*static_cast<SimObjectPtr<SceneObject>* const*>(a));
  const F32 kb = sortKey(*static_cast<SimObjectPtr<SceneObject>* const*>(b));
  return ka > kb ? 1 : (ka < kb ? -1 : 0);
}

}  // namespace

// ---- Links and the query list ------------------------------------------------------------------

void Container::Link::unlink() {
  next->prev = prev;
  prev->next = next;
  // Linking the node to itself makes a second unlink harmless.
  next = prev = this;
}

void Container::Link::linkAfter(Link* other) {
  // Reads other's old neighbour before the last line overwrites it. The node must not be in a list
  // already, because its former neighbours are not patched.
  next = other->next;
  prev = other;
  other->next->prev = this;
  other->next = this;
}

void SimpleQueryList::insertionCallback(SceneObject* obj, void* key) {
  static_cast<SimpleQueryList*>(key)->insertObject(obj);
}

// ---- Bin range ---------------------------------------------------------------------------------

namespace {

// fmod into [0, 1024); a value that lands exactly on 1024 after the shift is pulled just inside.
inline F32 wrapCoord(F32 v) {
  F32 c = mFmod(v, Container::csmTotalBinSize);
  if (c < 0.0f) {
    c += Container::csmTotalBinSize;
    // A tiny negative such as -1e-6 rounds to exactly 1024 when shifted, which would fall in a bin
    // past the end of the row.
    if (c == Container::csmTotalBinSize)
      c = Container::csmTotalBinSize - 0.01f;
  }
  return c;
}

}  // namespace

// The range may run past the last bin, so callers reduce each index modulo csmNumBins.
void getBinRange(F32 min, F32 max, U32& minBin, U32& maxBin) {
  if (!isfinite(min) || !isfinite(max)) {
    // No conversion of a non-finite value: the whole row.
    minBin = 0;
    maxBin = Container::csmNumBins - 1;
    return;
  }
  // At least one full turn of the grid: start at min's bin and take each bin once.
  if (max - min >= Container::csmTotalBinSize) {
    minBin = U32(wrapCoord(min) / Container::csmBinSize);
    maxBin = minBin + Container::csmNumBins - 1;
    return;
  }
  const F32 minC = wrapCoord(min);
  const F32 maxC = wrapCoord(max);
  minBin = U32(minC / Container::csmBinSize);
  maxBin = U32(maxC / Container::csmBinSize);
  // The range crosses the seam: 1000 to 1050 wraps to 1000 and 26, so maxBin is moved one turn on
  // to stay above minBin. A range just short of a full turn can thereby name its first bin twice.
  // With min equal to max the single bin is right as it is.
  if (min != max && minC >= maxC)
    maxBin += Container::csmNumBins;
}

// ---- Construction and the reference pool -------------------------------------------------------

Container::Container() {
  // Two fixed end nodes, so linking and unlinking a member meet no null neighbour.
  mStart.next = mStart.prev = &mEnd;
  mEnd.next = mEnd.prev = &mStart;
  for (SceneObjectRef& bin : mBins)
    bin = SceneObjectRef::cleared(nullptr, 0);
  mOverflowBin = SceneObjectRef::cleared(nullptr, 0);
}

Container::~Container() {
  // Goes through the slots of the pool's blocks; one that still names an object belongs to
  // something that was not removed.
  for (SceneObjectRef* block : mRefPool.getBlocks()) {
    for (U32 i = 0; i < SceneRefPool::csmBlockSize; i++) {
      SceneObject* obj = block[i].object;
      if (!obj)
        continue;
      Con::warnf("Error, a %s (%x) isn't properly out of the bins!", obj->getClassName(),
                 U32(uintptr_t(obj)));
    }
  }
  // Detach what is still here, so its destructor does not reach this container.
  for (Link* walk = mStart.next; walk != &mEnd;) {
    // Read before the node is linked to itself, which would end the walk here.
    Link* next = walk->next;
    SceneObject* obj = static_cast<SceneObject*>(walk);
    obj->mBinRefHead = nullptr;
    obj->mContainer = nullptr;
    walk->next = walk->prev = walk;
    walk = next;
  }
  cleanupSearchVectors();
}

// ---- Membership --------------------------------------------------------------------------------

bool Container::addObject(SceneObject* obj) {
  // The object must not be in a container already: linkAfter does not take it out of an old list,
  // and insertIntoBins starts a new reference chain.
  obj->mContainer = this;
  obj->linkAfter(&mStart);
  insertIntoBins(obj);
  return true;
}

bool Container::removeObject(SceneObject* obj) {
  removeFromBins(obj);
  obj->mContainer = nullptr;
  obj->unlink();
  return true;
}

Box3F Container::binBox(const SceneObject* obj) {
  if (obj->mGlobalBounds)
    return Box3F(-INFINITY, -INFINITY, -INFINITY, INFINITY, INFINITY, INFINITY);
  return obj->mWorldBox;
}

// References carry a copy of the box, and checkBins leaves them alone while the bin range is
// unchanged. A box that moves within its bins therefore needs this call, or findObjects tests the
// old one.
void Container::refreshBinBoxes(SceneObject* obj) {
  SceneObjectRef* ref = obj->mBinRefHead;
  if (!ref)
    return;
  const Box3F box = binBox(obj);
  for (; ref; ref = ref->nextInObj)
    ref->box = box;
  obj->mContainer->mEditCount++;
}

void Container::linkInBin(SceneObjectRef* head, SceneObject* obj, SceneObjectRef*** chainTail) {
  // A bin head belongs to no object, so its nextInObj is free for the pool's use; removeFromBins
  // hands the same head's field back on release.
  SceneObjectRef* ref = mRefPool.allocate(head->nextInObj);
  // Records the bin as row times csmNumBins plus column, with the first number past the grid for
  // the overflow bin. removeFromBins finds the head again from it.
  ref->zone = head == &mOverflowBin ? csmNumBins * csmNumBins : U32(head - mBins);
  ref->object = obj;
  ref->box = binBox(obj);
  mEditCount++;
  ref->prevInBin = head;
  ref->nextInBin = head->nextInBin;
  if (head->nextInBin)
    head->nextInBin->prevInBin = ref;
  head->nextInBin = ref;
  **chainTail = ref;
  *chainTail = &ref->nextInObj;
}

void Container::insertIntoBins(SceneObject* obj) {
  const Box3F& box = obj->mWorldBox;
  if (!finiteBox(box)) {
    // A box with a non-finite coordinate has no place in the grid.
    obj->mBinMinMax[0] = obj->mBinMinMax[2] = 0;
    // Stored as the full range, the same values checkBins uses for such a box, so an object that
    // stays non-finite is not binned again each time.
    obj->mBinMinMax[1] = obj->mBinMinMax[3] = csmNumBins - 1;
    SceneObjectRef** tail = &obj->mBinRefHead;
    linkInBin(&mOverflowBin, obj, &tail);
    return;
  }
  U32 minX, maxX, minY, maxY;
  getBinRange(box.min.x, box.max.x, minX, maxX);
  getBinRange(box.min.y, box.max.y, minY, maxY);
  insertIntoBins(obj, minX, maxX, minY, maxY);
}

void Container::insertIntoBins(SceneObject* obj, U32 minX, U32 maxX, U32 minY, U32 maxY) {
  obj->mBinMinMax[0] = minX;
  obj->mBinMinMax[1] = maxX;
  obj->mBinMinMax[2] = minY;
  obj->mBinMinMax[3] = maxY;
  // The chain is written from its head, so an earlier chain must have been taken out by
  // removeFromBins.
  SceneObjectRef** tail = &obj->mBinRefHead;
  // An object that covers the grid in both directions gets one overflow reference instead of
  // csmNumBins squared. With global bounds, covering x is enough.
  if ((maxX - minX + 1) >= csmNumBins &&
      ((maxY - minY + 1) >= csmNumBins || obj->isGlobalBounds())) {
    linkInBin(&mOverflowBin, obj, &tail);
    return;
  }
  for (U32 y = minY; y <= maxY; y++) {
    // The modulo brings a range that crossed the seam back to the first rows and columns.
    SceneObjectRef* row = &mBins[(y % csmNumBins) * csmNumBins];
    for (U32 x = minX; x <= maxX; x++)
      linkInBin(&row[x % csmNumBins], obj, &tail);
  }
}

void Container::removeFromBins(SceneObject* obj) {
  mEditCount++;
  SceneObjectRef* walk = obj->mBinRefHead;
  obj->mBinRefHead = nullptr;
  while (walk) {
    // Saved first, since the reference is given back to the pool before the loop moves on.
    SceneObjectRef* next = walk->nextInObj;
    // Needs no null test: the first reference in a bin has the bin head as its predecessor.
    walk->prevInBin->nextInBin = walk->nextInBin;
    if (walk->nextInBin)
      walk->nextInBin->prevInBin = walk->prevInBin;
    SceneObjectRef* head = walk->zone < csmNumBins * csmNumBins ? &mBins[walk->zone] : &mOverflowBin;
    mRefPool.release(walk, head->nextInObj);
    walk = next;
  }
}

void Container::checkBins(SceneObject* obj) {
  if (!obj->mBinRefHead) {
    insertIntoBins(obj);
    return;
  }
  const Box3F& box = obj->mWorldBox;
  U32 minX, maxX, minY, maxY;
  if (finiteBox(box)) {
    getBinRange(box.min.x, box.max.x, minX, maxX);
    getBinRange(box.min.y, box.max.y, minY, maxY);
  } else {
    minX = minY = 0;
    maxX = maxY = csmNumBins - 1;
  }
  // The usual cheap way out for a small move: the same bins are covered, so nothing is relinked.
  if (minX == obj->mBinMinMax[0] && maxX == obj->mBinMinMax[1] && minY == obj->mBinMinMax[2] &&
      maxY == obj->mBinMinMax[3])
    return;
  removeFromBins(obj);
  // Passes on the range already computed; a non-finite box takes the other overload, which goes
  // straight to the overflow bin.
  if (finiteBox(box))
    insertIntoBins(obj, minX, maxX, minY, maxY);
  else
    insertIntoBins(obj);
}

// ---- Box queries -------------------------------------------------------------------------------

void Container::findObjects(const Box3F& box, U32 mask, FindCallback callback, void* key) {
  U32 minX, maxX, minY, maxY;
  getBinRange(box.min.x, box.max.x, minX, maxX);
  getBinRange(box.min.y, box.max.y, minY, maxY);
  // Read once: a callback is an opaque call, after which the key would be read again.
  const U32 seqKey = ++smCurrSeqKey;
  // The box copy first: a candidate whose box misses is never touched (nor marked, which
  // changes nothing: it would miss again in every other bin of this query). The copy of an
  // object with global bounds is the whole space, so such an object always passes it.
  auto walk = sceneContainerWalk::makeBatchedWalk(
      mEditCount, [&box](const SceneObjectRef& ref) { return ref.box.isOverlapped(box); },
      [=](SceneObject* obj) {
        if (obj->mContainerSeqKey == seqKey)
          return;
        // Marked before the mask test, so an object of the wrong type is dismissed at once in its
        // other bins too.
        obj->mContainerSeqKey = seqKey;
        if ((mask & obj->mTypeMask) && obj->mCollisionCount == 0)
          callback(obj, key);
      });
  for (U32 y = minY; y <= maxY; y++) {
    const SceneObjectRef* row = &mBins[(y % csmNumBins) * csmNumBins];
    for (U32 x = minX; x <= maxX; x++)
      walk.add(&row[x % csmNumBins]);
  }
  // Objects here are in no grid bin, so a query must visit it whatever its range.
  walk.add(&mOverflowBin);
  walk.flush();
}

void Container::polyhedronFindObjects(const Polyhedron& polyhedron, U32 mask,
                                      FindCallback callback, void* key) {
  // Inverted start values, so the points set both corners. The query uses this enclosing box, so
  // the callback can get objects that miss the polyhedron itself.
  Box3F box(1e9f, 1e9f, 1e9f, -1e9f, -1e9f, -1e9f);
  for (const Point3F& p : polyhedron.pointList) {
    box.min.setMin(p);
    box.max.setMax(p);
  }
  findObjects(box, mask, callback, key);
}

// ---- Radius search -----------------------------------------------------------------------------

void Container::cleanupSearchVectors() {
  // The list owns these pointers. They are SimObjectPtr so that an object deleted between two
  // steps of a search reads as null.
  for (SimObjectPtr<SceneObject>* p : mSearchList)
    delete p;
  mSearchList.clear();
  // Stands before the first result, as containerSearchNext advances before it reads.
  mCurrSearchPos = -1;
}

void Container::initRadiusSearch(const Point3F& center, F32 radius, U32 mask) {
  cleanupSearchVectors();
  mSearchReferencePoint = center;
  const Point3F r(radius, radius, radius);
  const Box3F queryBox(center - r, center + r, true);
  SimpleQueryList list;
  findObjects(queryBox, mask, SimpleQueryList::insertionCallback, &list);
  const F32 radiusSq = radius * radius;
  for (SceneObject* obj : list.mList) {
    const Box3F& wb = obj->getWorldBox();
    // Squared distance from the centre to the nearest point of the world box; an axis on which the
    // centre lies within the box adds nothing. Gaps of 3 and 4 give 25.
    F32 sum = 0.0f;
    for (S32 i = 0; i < 3; i++) {
      const F32 c = center[i];
      if (c < wb.min[i])
        sum += (c - wb.min[i]) * (c - wb.min[i]);
      else if (c > wb.max[i])
        sum += (c - wb.max[i]) * (c - wb.max[i]);
    }
    // Strictly less: a sum of 25 is left out at radius 5 and kept at radius 6. Objects with global
    // bounds are kept at whatever distance.
    if (sum < radiusSq || obj->isGlobalBounds())
      mSearchList.push_back(new SimObjectPtr<SceneObject>(obj));
  }
  if (!mSearchList.empty()) {
    // Must be set before the sort, because the comparison reads it. The order goes by the box
    // centre, while the test above went by the nearest point.
    qvSortReferencePoint = mSearchReferencePoint;
    dQsort(mSearchList.address(), mSearchList.size(), sizeof(SimObjectPtr<SceneObject>*),
           cmpSearchPointers);
  }
}

U32 Container::containerSearchNext() {
  // Keeps the cursor from growing when a script goes on calling after the end. An id of 0 means no
  // more results.
  if (mCurrSearchPos >= S32(mSearchList.size()))
    return 0;
  while (++mCurrSearchPos < S32(mSearchList.size())) {
    if (SceneObject* obj = mSearchList[mCurrSearchPos]->getObject())
      return obj->getId();
  }
  return 0;
}

F32 Container::containerSearchCurrDist() {
  // The cursor is outside the list until containerSearchNext has been called, and again after the
  // last result.
  if (mCurrSearchPos < 0 || mCurrSearchPos >= S32(mSearchList.size()))
    return 0.0f;
  SceneObject* obj = mSearchList[mCurrSearchPos]->getObject();
  if (!obj)
    return 0.0f;
  return (obj->getBoxCenter() - mSearchReferencePoint).len();
}

F32 Container::containerSearchCurrRadiusDist() {
  if (mCurrSearchPos < 0 || mCurrSearchPos >= S32(mSearchList.size()))
    return 0.0f;
  SceneObject* obj = mSearchList[mCurrSearchPos]->getObject();
  if (!obj)
    return 0.0f;
  const Box3F& wb = obj->getWorldBox();
  // Subtracts the whole shortest side, not half of it: a 2 by 4 by 6 box whose centre is 10 away
  // gives 8. Close objects are held at 0.
  const F32 smallest = getMin(wb.len_x(), getMin(wb.len_y(), wb.len_z()));
  const F32 dist = (obj->getBoxCenter() - mSearchReferencePoint).len() - smallest;
  return dist < 0.0f ? 0.0f : dist;
}

// ---- Script functions --------------------------------------------------------------------------

ConsoleFunction(initContainerRadiusSearch, void, 4, 4, "(position, radius, mask)") {
  Point3F pos(0, 0, 0);
  dSscanf(argv[1], "%g %g %g", &pos.x, &pos.y, &pos.z);
  gServerContainer.initRadiusSearch(pos, dAtof(argv[2]), U32(dAtoi(argv[3])));
}

ConsoleFunction(containerSearchNext, S32, 1, 1, "()") {
  return S32(gServerContainer.containerSearchNext());
}

ConsoleFunction(containerSearchCurrDist, F32, 1, 1, "()") {
  return gServerContainer.containerSearchCurrDist();
}

ConsoleFunction(containerSearchCurrRadiusDist, F32, 1, 1, "()") {
  return gServerContainer.containerSearchCurrRadiusDist();
}
