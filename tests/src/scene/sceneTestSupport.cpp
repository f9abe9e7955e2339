// Test support of the scene layer (sceneTestSupport.h).
#include "sceneTestSupport.h"

#include <math.h>

#include "collision/abstractPolyList.h"
#include "collision/collision.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "math/mathTypes.h"
#include "platform/platform.h"
#include "scene/sceneGraph.h"

// ---- TestSceneBox ------------------------------------------------------------------------------

IMPLEMENT_CO_NETOBJECT_V1(TestSceneBox);

TestSceneBox::TestSceneBox() {
  mNetworkFlags |= GhostableFlag;
  mBox = Box3F(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
  mColor = ColorF{1, 1, 1, 1};
  mLabel = StringTable->insert("");
}

void TestSceneBox::initPersistFields() {
  Parent::initPersistFields();
  addField("box", TypeBox3F, Offset(mBox, TestSceneBox));
  addField("typeMask", TypeS32, Offset(mBoxType, TestSceneBox));
  addField("color", TypeColorF, Offset(mColor, TestSceneBox));
  addField("label", TypeString, Offset(mLabel, TestSceneBox));
  addField("globalBounds", TypeBool, Offset(mWantGlobalBounds, TestSceneBox));
  addField("scopeRange", TypeF32, Offset(mScopeRange, TestSceneBox));
  addField("sortType", TypeS32, Offset(mSortType, TestSceneBox));
  addField("translucent", TypeBool, Offset(mTranslucent, TestSceneBox));
  addField("sortKey", TypeS32, Offset(mSortKey, TestSceneBox));
  addField("tieBreaker", TypeBool, Offset(mTieBreaker, TestSceneBox));
  addField("material", TypeS32, Offset(mMaterial, TestSceneBox));
  addField("orthoConvex", TypeBool, Offset(mOrthoConvex, TestSceneBox));
}

void TestSceneBox::onCameraScopeQuery(NetConnection* connection, CameraScopeQuery* query) {
  query->viewer = this;
  query->position = getPosition();
  Point3F forward;
  getTransform().getColumn(1, &forward);
  query->direction = forward;
  query->visibleRange = mScopeRange;
  if (gServerSceneGraph)
    gServerSceneGraph->scopeScene(query->position, mScopeRange, connection);
}

bool TestSceneBox::onAdd() {
  if (!Parent::onAdd())
    return false;
  // The object box has to be in place before resetWorldBox, and the world box before addToScene,
  // because zone managers place an object by comparing world boxes.
  mObjBox = mBox;
  mTypeMask = U32(mBoxType);
  if (mWantGlobalBounds)
    setGlobalBounds();
  resetWorldBox();
  setRenderTransform(mObjToWorld);
  addToScene();
  return true;
}

// Repeats the call in onRemove for a box that is destroyed without having been registered and
// removed.
TestSceneBox::~TestSceneBox() { mConvexList.nukeList(); }

void TestSceneBox::onRemove() {
  mConvexList.nukeList();
  removeFromScene();
  Parent::onRemove();
}

void TestSceneBox::inspectPostApply() {
  // A field change: the box and type follow, and the ghost hears of it.
  if (!mGlobalBounds)
    mObjBox = mBox;
  mTypeMask = U32(mBoxType);
  Parent::inspectPostApply();
  setMaskBits(StateBit);
}

// Before registration there is nothing to refresh, since onAdd will copy the fields, and a ghost
// takes its values from unpackUpdate. Otherwise the box and type are copied over and the unchanged
// transform is set again, which refreshes what depends on it and marks StateBit.
void TestSceneBox::onStaticModified(const char*) {
  if (!isProperlyAdded() || isRemoved() || isGhost())
    return;
  if (!mGlobalBounds)
    mObjBox = mBox;
  mTypeMask = U32(mBoxType);
  // A copy, so that the matrix passed by reference is not the very member being overwritten.
  const MatrixF mat = mObjToWorld;
  setTransform(mat);
}

void TestSceneBox::setTransform(const MatrixF& mat) {
  Parent::setTransform(mat);
  // Only the server side marks the change; unpackUpdate also comes through here on a ghost, which
  // has nothing to send.
  if (isServerObject())
    setMaskBits(StateBit);
}

// All state travels under the single StateBit, in exactly the order unpackUpdate reads it, so a
// value added here must be added there at the same place. The material, orthoConvex and scopeRange
// fields are not sent. Returning 0 leaves no bits pending for a later update.
U32 TestSceneBox::packUpdate(NetConnection*, U32 mask, BitStream* stream) {
  if (stream->writeFlag(mask & StateBit)) {
    stream->write(sizeof(mObjToWorld.m), mObjToWorld.m);
    stream->write(sizeof(mObjScale), &mObjScale.x);
    stream->write(sizeof(mObjBox), &mObjBox.min.x);
    stream->write(sizeof(mTypeMask), &mTypeMask);
    stream->write(sizeof(mColor), &mColor);
    stream->writeFlag(mGlobalBounds);
    stream->writeString(mLabel);
    stream->write(sizeof(mSortType), &mSortType);
    stream->write(sizeof(mSortKey), &mSortKey);
    stream->writeFlag(mTranslucent);
    stream->writeFlag(mTieBreaker);
  }
  return 0;
}

void TestSceneBox::unpackUpdate(NetConnection*, BitStream* stream) {
  if (!stream->readFlag())
    return;
  MatrixF mat;
  Point3F scale;
  Box3F box;
  U32 type;
  stream->read(sizeof(mat.m), mat.m);
  stream->read(sizeof(scale), &scale.x);
  stream->read(sizeof(box), &box.min.x);
  stream->read(sizeof(type), &type);
  stream->read(sizeof(mColor), &mColor);
  const bool global = stream->readFlag();
  char text[BitStream::StringBufferSize];
  stream->readString(text);
  mLabel = StringTable->insert(text);
  stream->read(sizeof(mSortType), &mSortType);
  stream->read(sizeof(mSortKey), &mSortKey);
  mTranslucent = stream->readFlag();
  mTieBreaker = stream->readFlag();
  // The field copies are kept in step with the live values because onAdd derives the object box,
  // type and global bounds from them when the ghost is registered after this first update.
  mBox = box;
  mBoxType = S32(type);
  mTypeMask = type;
  mWantGlobalBounds = global;
  mObjBox = box;
  // An object not yet registered only stores its transform and scale; onAdd then computes the
  // world box and enters the scene.
  if (!isProperlyAdded()) {
    mObjToWorld = mat;
    mObjScale = scale;
    return;
  }
  // Scale and object box are both new by the time setTransform runs, so whatever it derives from
  // them matches this update.
  mObjScale = scale;
  if (mContainer && !mBinRefHead)
    mContainer->insertIntoBins(this);
  setTransform(mat);
  // Runs after the move so that the bins are checked against the new world box.
  if (mContainer)
    mContainer->checkBins(this);
}

// Start and end are in object space, as they are tested against mObjBox untransformed. Every face
// is tried and the nearest hit kept: for the default box, a ray from (0, -2, 0) to (0, 2, 0) meets
// the face at y = -0.5 at t = 1.5 / 4 = 0.375, giving the normal (0, -1, 0).
bool TestSceneBox::castRay(const Point3F& start, const Point3F& end, RayInfo* info) {
  // The box's corners as addBox numbers them, and each face's outward normal in the same order
  // as the poly-list face table.
  const Box3F& b = mObjBox;
  const Point3F c[8] = {Point3F(b.min.x, b.min.y, b.min.z), Point3F(b.min.x, b.max.y, b.min.z),
                        Point3F(b.max.x, b.max.y, b.min.z), Point3F(b.max.x, b.min.y, b.min.z),
                        Point3F(b.max.x, b.min.y, b.max.z), Point3F(b.min.x, b.min.y, b.max.z),
                        Point3F(b.min.x, b.max.y, b.max.z), Point3F(b.max.x, b.max.y, b.max.z)};
  static const Point3F kNormals[6] = {Point3F(0, 0, -1), Point3F(0, 0, 1), Point3F(0, -1, 0),
                                      Point3F(-1, 0, 0), Point3F(0, 1, 0), Point3F(1, 0, 0)};
  const Point3F dir = end - start;
  // Starts beyond 1, the fraction at the end of the segment, so a hit within the segment is always
  // nearer.
  F32 best = 2.0f;
  S32 bestFace = -1;
  for (U32 f = 0; f < 6; f++) {
    const U32* q = AbstractPolyList::PolyFace[f];
    for (U32 tri = 0; tri < 2; tri++) {
      F32 t;
      Point2F bary;
      // Each quad is split as a fan from its first corner: corners 0, 1, 2 and then 0, 2, 3.
      const Point3F& v1 = c[q[tri == 0 ? 1 : 2]];
      const Point3F& v2 = c[q[tri == 0 ? 2 : 3]];
      // The strict comparison lets the face earlier in the table win when a ray meets a shared
      // edge at equal t.
      if (castRayTriangle(start, dir, c[q[0]], v1, v2, t, bary) && t < best) {
        best = t;
        bestFace = S32(f);
      }
    }
  }
  // On a miss info is left untouched.
  if (bestFace < 0)
    return false;
  info->object = this;
  info->t = best;
  info->normal = kNormals[bestFace];
  info->material = U32(mMaterial);
  return true;
}

// The query box and sphere are ignored: the whole box is always handed over, in object space,
// after the list has been given the transform to apply.
bool TestSceneBox::buildPolyList(AbstractPolyList* list, const Box3F&, const SphereF&) {
  list->setObject(this);
  list->setTransform(&mObjToWorld, mObjScale);
  list->addBox(mObjBox);
  return true;
}

ConsoleMethod(TestSceneBox, getZones, const char*, 2, 2, "()") {
  char* ret = Con::getReturnBuffer(1024);
  S32 at = dSprintf(ret, 1024, "%u", object->getNumCurrZones());
  // Stopping at 1000 leaves at least 25 bytes, enough for a space, ten digits and the terminator.
  // A very long chain is cut short, while the leading count stays complete.
  for (const SceneObjectRef* r = object->getZoneRefHead(); r && at < 1000; r = r->nextInObj)
    at += dSprintf(ret + at, 1024 - at, " %u", r->zone);
  return ret;
}

ConsoleMethod(TestSceneBox, getBinRange, const char*, 2, 2, "()") {
  const U32* r = object->getBinRange();
  char* ret = Con::getReturnBuffer(64);
  dSprintf(ret, 64, "%u %u %u %u", r[0], r[1], r[2], r[3]);
  return ret;
}

ConsoleMethod(TestSceneBox, getSide, const char*, 2, 2, "()") {
  if (object->getContainer() == &gServerContainer)
    return "server";
  if (object->getContainer() == &gClientContainer)
    return "client";
  return "none";
}

// ---- TestZoneManager ---------------------------------------------------------------------------

IMPLEMENT_CONOBJECT(TestZoneManager);

TestZoneManager::TestZoneManager() {
  mBox = Box3F(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
  mTypeMask = 0x8;  // an interior's kind
}

void TestZoneManager::initPersistFields() {
  Parent::initPersistFields();
  addField("box", TypeBox3F, Offset(mBox, TestZoneManager));
  addField("zones", TypeS32, Offset(mZones, TestZoneManager));
  addField("portalOut", TypeBool, Offset(mPortalOut, TestZoneManager));
}

bool TestZoneManager::scopeObject(const Point3F&, F32, bool* zoneScopeState) {
  // The array is indexed by graph-wide zone number, so the manager's own zones begin at
  // mZoneRangeStart.
  for (S32 i = 0; i < mZones; i++)
    zoneScopeState[mZoneRangeStart + U32(i)] = true;
  return mPortalOut;
}

bool TestZoneManager::onAdd() {
  // Zone counts are cast to U32 later, where a negative one would become huge, and slabOf computes
  // n - 1, which would wrap for 0.
  if (mZones < 1)
    mZones = 1;
  if (!Parent::onAdd())
    return false;
  mObjBox = mBox;
  resetWorldBox();
  setRenderTransform(mObjToWorld);
  addToScene();
  return true;
}

void TestZoneManager::onRemove() {
  removeFromScene();
  Parent::onRemove();
}

bool TestZoneManager::onSceneAdd(SceneGraph* graph) {
  mSceneGraph = graph;
  // The manager's own zones are registered first; zoneInsert then places the manager itself in the
  // zones it sits in.
  graph->registerZones(this, U32(mZones));
  graph->zoneInsert(this);
  return true;
}

void TestZoneManager::onSceneRemove() {
  mSceneGraph->unregisterZones(this);
  mSceneGraph->zoneRemove(this);
  // Cleared last, since both calls above go through it.
  mSceneGraph = nullptr;
}

namespace {

// The slab of x inside the world box [min, max) cut into n along x, clamped to 0..n-1.
U32 slabOf(F32 x, const Box3F& box, U32 n) {
  // With a box from x = 0 to 60 and n = 2, x = 45 gives 1.5 and so slab 1. A point on the
  // boundary, x = 30, gives 1.0 and belongs to the upper slab; x = 60 gives 2.0 and is clamped to
  // 1.
  const F32 f = (x - box.min.x) / box.len_x() * F32(n);
  // Written as a negation so that NaN, as from 0 / 0 in a box of no length, also lands in slab 0
  // instead of reaching the integer cast.
  if (!(f >= 0.0f))
    return 0;
  return f >= F32(n) ? n - 1 : U32(f);
}

}  // namespace

U32 TestZoneManager::getPointZone(const Point3F& p) {
  if (!mWorldBox.isContained(p))
    return 0;
  return mZoneRangeStart + slabOf(p.x, mWorldBox, U32(mZones));
}

// The caller's array needs room for up to mZones entries. For a two-slab box from x = 0 to 60 and
// an object from -5 to 5, both ends fall in slab 0, so one zone is written, and the result is true
// because the object also reaches outside.
bool TestZoneManager::getOverlappingZones(SceneObject* obj, U32* zones, U32* numZones) {
  const Box3F& ob = obj->getWorldBox();
  *numZones = 0;
  if (!mWorldBox.isOverlapped(ob))
    return true;
  const U32 first = slabOf(ob.min.x, mWorldBox, U32(mZones));
  const U32 last = slabOf(ob.max.x, mWorldBox, U32(mZones));
  for (U32 s = first; s <= last; s++)
    zones[(*numZones)++] = mZoneRangeStart + s;
  return !mWorldBox.isContained(ob);
}

ConsoleMethod(TestZoneManager, getZoneRangeStart, S32, 2, 2, "()") {
  return S32(object->getZoneRangeStart());
}
