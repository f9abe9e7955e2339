// Convex proxies, their pooled list nodes and the working and state lists (convex.h).
#include "collision/convex.h"

#include <new>

#include "collision/collision.h"
#include "collision/gjk.h"
#include "core/dataChunker.h"
#include "scene/sceneContainer.h"
#include "scene/sceneObject.h"

U32 Convex::sTag = 0;

CollisionStateList CollisionStateList::sFreeList;
U32 CollisionStateList::sCarved = 0;
CollisionWorkingList CollisionWorkingList::sFreeList;
U32 CollisionWorkingList::sCarved = 0;

namespace {

// The one block allocator of both node kinds, made on first use and never freed: nodes are
// never given back, they only move between lists and the free lists.
DataChunker& nodeChunker() {
  static DataChunker* chunker = new DataChunker(__FILE__, __LINE__);
  return *chunker;
}

}  // namespace

// ---- Pools -------------------------------------------------------------------------------------

CollisionStateList* CollisionStateList::alloc() {
  if (!sFreeList.isEmpty()) {
    CollisionStateList* node = sFreeList.mNext;
    node->unlink();
    node->mState = nullptr;
    return node;
  }
  sCarved++;
  return new (nodeChunker().alloc(S32(sizeof(CollisionStateList)))) CollisionStateList;
}

void CollisionStateList::free() {
  unlink();
  mState = nullptr;
  linkAfter(&sFreeList);
}

CollisionWorkingList* CollisionWorkingList::alloc() {
  if (sFreeList.wLink.mNext != &sFreeList) {
    CollisionWorkingList* node = sFreeList.wLink.mNext;
    node->unlink();
    node->mConvex = nullptr;
    return node;
  }
  sCarved++;
  return new (nodeChunker().alloc(S32(sizeof(CollisionWorkingList)))) CollisionWorkingList;
}

void CollisionWorkingList::free() {
  unlink();
  mConvex = nullptr;
  wLinkAfter(&sFreeList);
}

// ---- CollisionState ----------------------------------------------------------------------------

CollisionState::~CollisionState() {
  if (mLista)
    mLista->free();
  if (mListb)
    mListb->free();
}

// ---- Convex: geometry defaults -----------------------------------------------------------------

Convex::~Convex() {
  unlink();
  // Each state's destructor frees both its nodes, so the head's next moves on every time.
  while (!mList.isEmpty())
    delete mList.mNext->mState;
  while (mWorking.wLink.mNext != &mWorking)
    mWorking.wLink.mNext->free();
  while (mReference.rLink.mNext != &mReference)
    mReference.rLink.mNext->free();
}

const MatrixF& Convex::getTransform() const { return mObject->getTransform(); }

Point3F Convex::getScale() const { return mObject->getScale(); }

Box3F Convex::getBoundingBox() const { return mObject->getWorldBox(); }

Box3F Convex::getBoundingBox(const MatrixF& mat, const Point3F& scale) const {
  Box3F box = mObject->getObjBox();
  box.min.convolve(scale);
  box.max.convolve(scale);
  mat.mul(box);
  return box;
}

Point3F Convex::support(const Point3F&) const { return Point3F(0, 0, 0); }

void Convex::getFeatures(const MatrixF&, const Point3F&, ConvexFeature* cf) {
  cf->object = nullptr;
}

void Convex::getPolyList(AbstractPolyList*) {}

// ---- Convex: lists -----------------------------------------------------------------------------

void Convex::collectGarbage() {
  for (Convex* itr = mNext; itr != this;) {
    Convex* next = itr->mNext;
    if (itr->mReference.rLink.mNext == &itr->mReference)
      delete itr;
    itr = next;
  }
}

void Convex::nukeList() {
  while (mNext != this)
    delete mNext;
}

void Convex::addToWorkingList(Convex* ptr) {
  CollisionWorkingList* cl = CollisionWorkingList::alloc();
  cl->wLinkAfter(&mWorking);
  cl->rLinkAfter(&ptr->mReference);
  cl->mConvex = ptr;
}

void Convex::updateWorkingList(const Box3F& box, U32 colMask) {
  sTag++;

  for (CollisionWorkingList* itr = mWorking.wLink.mNext; itr != &mWorking;
       itr = itr->wLink.mNext) {
    Convex* c = itr->mConvex;
    c->mTag = sTag;
    if (!box.isOverlapped(c->getBoundingBox()) || !c->getObject()->isCollisionEnabled()) {
      CollisionWorkingList* gone = itr;
      itr = itr->wLink.mPrev;
      gone->free();
    }
  }

  Container* container = mObject ? mObject->getContainer() : nullptr;
  if (!container)
    return;
  SimpleQueryList sql;
  container->findObjects(box, colMask, SimpleQueryList::insertionCallback, &sql);
  for (U32 i = 0; i < sql.mList.size(); i++)
    sql.mList[i]->buildConvex(box, this);
}

void Convex::updateStateList(const MatrixF& mat, const Point3F& scale,
                             const Point3F* displacement) {
  Box3F box = getBoundingBox(mat, scale);
  box.min -= Point3F(1, 1, 1);
  box.max += Point3F(1, 1, 1);
  if (displacement) {
    const Point3F lo = box.min + *displacement;
    const Point3F hi = box.max + *displacement;
    box.min.setMin(lo);
    box.min.setMin(hi);
    box.max.setMax(lo);
    box.max.setMax(hi);
  }

  sTag++;

  for (CollisionStateList* itr = mList.mNext; itr != &mList; itr = itr->mNext) {
    CollisionState* state = itr->mState;
    Convex* other = state->b == this ? state->a : state->b;
    other->mTag = sTag;
    if (!box.isOverlapped(other->getBoundingBox())) {
      // The state frees both its nodes; go on from the node before this one.
      itr = itr->mPrev;
      delete state;
    }
  }

  for (CollisionWorkingList* itr = mWorking.wLink.mNext; itr != &mWorking;
       itr = itr->wLink.mNext) {
    Convex* other = itr->mConvex;
    if (other->mTag == sTag)
      continue;
    if (!box.isOverlapped(other->getBoundingBox()))
      continue;
    GjkCollisionState* state = new GjkCollisionState;
    state->set(this, other, mat, other->getTransform());
    state->mLista->linkAfter(&mList);
    state->mListb->linkAfter(&other->mList);
  }
}

namespace {

// The scaled transform (mat with scale applied) and its inverse, diag(1/scale) times the rigid
// inverse of mat.
void scaledPair(const MatrixF& mat, const Point3F& scale, MatrixF* scaled, MatrixF* inverse) {
  *scaled = mat;
  scaled->scale(scale);
  MatrixF rigid = mat;
  rigid.affineInverse();
  inverse->identity();
  inverse->scale(Point3F(1.0f / scale.x, 1.0f / scale.y, 1.0f / scale.z));
  inverse->mul(rigid);
}

}  // namespace

CollisionState* Convex::findClosestState(const MatrixF& mat, const Point3F& scale,
                                         F32 dontCareDist) {
  updateStateList(mat, scale, nullptr);

  MatrixF a, ia;
  scaledPair(mat, scale, &a, &ia);

  F32 best = 1.0e30f;
  CollisionState* closest = nullptr;
  for (CollisionStateList* itr = mList.mNext; itr != &mList; itr = itr->mNext) {
    CollisionState* state = itr->mState;
    if (state->mLista != itr)
      state->swap();
    MatrixF b, ib;
    scaledPair(state->b->getTransform(), state->b->getScale(), &b, &ib);
    const F32 dist = state->distance(a, b, dontCareDist, &ia, &ib);
    if (dist < best) {
      best = dist;
      closest = state;
    }
  }
  return best < dontCareDist ? closest : nullptr;
}

namespace {

// The rotation-and-scale part of the inverse of `mat` applied to v.
Point3F intoOwnSpace(const MatrixF& mat, const Point3F& v) {
  MatrixF inv = mat;
  inv.inverse();
  Point3F out;
  inv.mulV(v, &out);
  return out;
}

}  // namespace

bool Convex::getCollisionInfo(const MatrixF& mat, const Point3F& scale, CollisionList* cList,
                              F32 tol) {
  for (CollisionStateList* itr = mList.mNext; itr != &mList; itr = itr->mNext) {
    CollisionState* state = itr->mState;
    if (state->mLista != itr)
      state->swap();
    if (!(state->mDist <= tol))
      continue;

    // Overlapping pairs can leave a zero separating vector; the features are then taken along
    // world +z (A above B) rather than along a direction normalised from nothing.
    Point3F sep = state->mDistvec;
    if (sep.x == 0.0f && sep.y == 0.0f && sep.z == 0.0f)
      sep.set(0, 0, 1);

    // The feature sets are scratch kept between calls: their reserved arrays are not allocated
    // and freed again for every pair and every query.
    static ConvexFeature fa, fb;
    fa.clear();
    fb.clear();
    MatrixF oa = mat;
    oa.scale(scale);
    getFeatures(oa, intoOwnSpace(oa, -sep), &fa);

    Convex* other = state->b;
    MatrixF ob = other->getTransform();
    ob.scale(other->getScale());
    other->getFeatures(ob, intoOwnSpace(ob, sep), &fb);

    fa.collide(fb, cList, tol);
  }
  return cList->count != 0;
}

void Convex::render() {
  for (CollisionStateList* itr = mList.mNext; itr != &mList; itr = itr->mNext)
    if (itr->mState->mLista == itr)
      itr->mState->render();
}
