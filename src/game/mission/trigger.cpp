// TriggerData, Trigger and their script methods (trigger.h).
#include "game/mission/trigger.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "net/netConnection.h"
#include "scene/sceneState.h"

// Tracks which objects are inside a volume and tells scripts when they enter, stay and leave.
// potentialEnterObject tests an object and lists it in mObjects; on the server processTick
// periodically tests the listed ones again and drops those that have left, and onDeleteNotify
// drops deleted ones. Events go through callback to the datablock, whose handlers here pass them
// on to the trigger's group. Scripts may delete objects or the trigger during enter and leave
// events, so the list is changed before each of them.
IMPLEMENT_CO_DATABLOCK_V1(TriggerData);
IMPLEMENT_CO_NETOBJECT_V1(Trigger);

namespace {

constexpr U32 kTickMS = 8;

// The group members' own callbacks that the default handlers call. Members are looked up by id
// one at a time, so a callback that deletes other members never leaves a dangling pointer.
void notifyGroup(Trigger* trigger, const char* method, const char* arg) {
  SimGroup* group = trigger->getGroup();
  if (!group)
    return;
  Vector<U32> ids;
  ids.reserve(group->size());
  for (U32 i = 0; i < group->size(); i++)
    ids.push_back((*group)[i]->getId());
  // Formatted before the first call, since a callback may delete the trigger; the loop below needs
  // only ids. A member added meanwhile is not notified.
  char triggerId[16];
  dSprintf(triggerId, sizeof(triggerId), "%d", S32(trigger->getId()));
  for (U32 id : ids) {
    if (SimObject* member = Sim::findObject(id)) {
      if (arg)
        Con::executef(member, 3, method, triggerId, arg);
      else
        Con::executef(member, 2, method, triggerId);
    }
  }
}

}  // namespace

// ---- datablock ---------------------------------------------------------------------------------

void TriggerData::initPersistFields() {
  Parent::initPersistFields();
  addField("tickPeriodMS", TypeS32, Offset(tickPeriodMS, TriggerData));
}

bool TriggerData::onAdd() { return Parent::onAdd(); }

void TriggerData::packData(BitStream* stream) {
  Parent::packData(stream);
  stream->write(tickPeriodMS);
}

void TriggerData::unpackData(BitStream* stream) {
  Parent::unpackData(stream);
  stream->read(&tickPeriodMS);
}

// ---- object ------------------------------------------------------------------------------------

Trigger::Trigger() {
  mTypeMask |= TriggerObjectType;
  // Never sent to clients outside the editor.
  mNetworkFlags &= ~U32(GhostableFlag);
  mObjScale.set(1, 1, 1);
  mObjToWorld.identity();
  mWorldToObj.identity();
  mConvexList = new Convex;
}

Trigger::~Trigger() { delete mConvexList; }

void Trigger::initPersistFields() {
  Parent::initPersistFields();
  addField("polyhedron", TypeTriggerPolyhedron, Offset(mPolyhedron, Trigger));
}

bool Trigger::onAdd() {
  if (!Parent::onAdd())
    return false;
  // Runs before the volume is copied below, so a polyhedron that the script sets in its onAdd is
  // still picked up.
  Con::executef(this, 2, "onAdd", scriptThis());
  // A polyhedron given through the field takes effect here.
  const Polyhedron poly = mPolyhedron;
  setTriggerPolyhedron(poly);
  addToScene();
  return true;
}

void Trigger::onRemove() {
  Con::executef(this, 2, "onRemove", scriptThis());
  mConvexList->nukeList();
  removeFromScene();
  Parent::onRemove();
}

bool Trigger::onNewDataBlock(GameBaseData* data) {
  return newDataBlockStep(data, mTriggerData, [&] { return Parent::onNewDataBlock(data); });
}

void Trigger::onDeleteNotify(SimObject* object) {
  GameBase* obj = dynamic_cast<GameBase*>(object);
  if (obj) {
    for (U32 i = 0; i < mObjects.size(); i++) {
      if (mObjects[i] != obj)
        continue;
      // Removed before the callback, so scripts no longer count it. If a scan of five entries is
      // at entry 3, mScanNext is 3; deleting entry 1 lowers it to 2, and the entries still to
      // visit are now 0 and 1.
      mObjects.erase(i);
      // A scan under way has one entry fewer still to visit when it was one of those.
      if (i < mScanNext)
        mScanNext--;
      // The id is saved because this may be a deleted trigger after the callback. Comparing the
      // pointer with what findObject returns does not read through it.
      const U32 self = getId();
      callback("onLeaveTrigger", obj);
      if (Sim::findObject(self) != this)
        return;  // the callback deleted the trigger
      // One match is enough, as potentialEnterObject does not list an object twice.
      break;
    }
  }
  Parent::onDeleteNotify(object);
}

void Trigger::onEditorEnable() {
  mNetworkFlags |= GhostableFlag;
  setScopeAlways();
}

void Trigger::onEditorDisable() {
  mNetworkFlags &= ~U32(GhostableFlag);
  clearScopeAlways();
}

void Trigger::setTransform(const MatrixF& mat) {
  Parent::setTransform(mat);
  if (isServerObject()) {
    mClippedList.setBaseTransform(MissionVolume::baseTransform(mWorldToObj, mObjScale));
    setMaskBits(InitialUpdateMask);
  }
}

void Trigger::setTriggerPolyhedron(const Polyhedron& poly) {
  mPolyhedron = poly;
  mObjBox = MissionVolume::objectBox(mPolyhedron);
  // Must follow the new object box, so that the transform step runs with it; loadTester then reads
  // the transform this leaves.
  setTransform(mObjToWorld);
  MissionVolume::loadTester(&mClippedList, mPolyhedron, this);
}

bool Trigger::testObject(GameBase* obj) {
  return MissionVolume::contains(&mClippedList, mPolyhedron, this, obj);
}

void Trigger::potentialEnterObject(GameBase* obj) {
  for (GameBase* listed : mObjects)
    if (listed == obj)
      return;
  if (!testObject(obj))
    return;
  // Listed and watched before the callback, so the script already finds the object in the trigger,
  // and its deletion in there reaches onDeleteNotify.
  mObjects.push_back(obj);
  deleteNotify(obj);
  callback("onEnterTrigger", obj);
}

void Trigger::callback(const char* name, const GameBase* obj) {
  if (!mDataBlock)
    return;
  char self[16];
  dSprintf(self, sizeof(self), "%d", S32(getId()));
  if (obj) {
    char other[16];
    dSprintf(other, sizeof(other), "%d", S32(obj->getId()));
    // The method is called on the datablock, which several triggers can share, so the trigger's id
    // goes along as the first argument.
    Con::executef(mDataBlock, 3, name, self, other);
  } else {
    Con::executef(mDataBlock, 2, name, self);
  }
}

void Trigger::processTick(const Move* move) {
  Parent::processTick(move);
  if (isClientObject() || mObjects.empty())
    return;
  const U32 period = mTriggerData ? U32(mTriggerData->tickPeriodMS) : 100u;
  // With a period of 100, thirteen ticks raise the clock from 0 to 104 and the fourteenth scans.
  // The clock stands still while the trigger is empty.
  if (period >= mScanClockMS) {
    mScanClockMS += kTickMS;
    return;
  }
  mScanClockMS = 0;
  // From the last entry to the first. mScanNext counts the entries still to visit; deletions
  // during a callback lower it (onDeleteNotify), so nothing is skipped or read past the end.
  mScanNext = mObjects.size();
  while (mScanNext > 0) {
    const U32 i = --mScanNext;
    GameBase* obj = mObjects[i];
    if (testObject(obj))
      continue;
    mObjects.erase(i);
    // Ends the watch set in potentialEnterObject, since an object no longer listed needs no
    // removal when it is deleted.
    clearNotify(obj);
    const U32 self = getId();
    callback("onLeaveTrigger", obj);
    if (Sim::findObject(self) != this)
      return;  // the callback deleted the trigger
  }
  // Tested after the leavers are gone, so a scan that empties the trigger sends no tick event.
  if (!mObjects.empty())
    callback("onTickTrigger", nullptr);
}

void Trigger::buildConvex(const Box3F& box, Convex* convex) {
  MissionVolume::buildBoxConvex(this, mConvexList, box, convex);
}

bool Trigger::castRay(const Point3F& start, const Point3F& end, RayInfo* info) {
  return MissionVolume::castRayBox(this, start, end, info);
}

bool Trigger::prepRenderImage(SceneState* state, U32 stateKey, U32, bool) {
  prepSingleRenderImage(state, stateKey, SceneRenderImage::Point, true);
  return false;
}

void Trigger::renderObject(SceneState* state, SceneRenderImage*) {
  ObjectSpaceDraw draw(state, this);
  mPolyhedron.render();
}

U32 Trigger::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  // Neither flag nor mask test guards these: an update carries the transform and the whole volume,
  // and unpackUpdate reads them unconditionally.
  stream->writeAffineTransform(mObjToWorld);
  MissionVolume::write(stream, mObjScale, mPolyhedron);
  return retMask;
}

void Trigger::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  MatrixF transform(true);
  stream->readAffineTransform(&transform);
  Point3F scale(1, 1, 1);
  Polyhedron poly;
  if (!MissionVolume::read(stream, &scale, &poly))
    return;
  setTriggerPolyhedron(poly);
  setScale(scale);
  // Comes last, so the received matrix is applied with the new object box and scale already set.
  setTransform(transform);
}

// ---- script methods ----------------------------------------------------------------------------

ConsoleMethod(TriggerData, onEnterTrigger, void, 4, 4, "(trigger, object)") {
  if (Trigger* trigger = dynamic_cast<Trigger*>(Sim::findObject(argv[2])))
    notifyGroup(trigger, "onTrigger", "1");
}

ConsoleMethod(TriggerData, onLeaveTrigger, void, 4, 4, "(trigger, object)") {
  Trigger* trigger = dynamic_cast<Trigger*>(Sim::findObject(argv[2]));
  // The leaver is already off the list, so 0 means it was the last. With two objects inside, the
  // first to go sends nothing and the second sends "0", while each entry sends "1".
  if (trigger && trigger->getNumTriggeringObjects() == 0)
    notifyGroup(trigger, "onTrigger", "0");
}

ConsoleMethod(TriggerData, onTickTrigger, void, 3, 3, "(trigger)") {
  if (Trigger* trigger = dynamic_cast<Trigger*>(Sim::findObject(argv[2])))
    notifyGroup(trigger, "onTriggerTick", nullptr);
}

ConsoleMethod(Trigger, getNumObjects, S32, 2, 2, "()") {
  return S32(object->getNumTriggeringObjects());
}

ConsoleMethod(Trigger, getObject, S32, 3, 3, "(index)") {
  const S32 index = dAtoi(argv[2]);
  // With two objects listed, 0 and 1 are valid, while 2 and -1 give -1. Indexes shift when an
  // earlier entry leaves, so they hold only until the list next changes.
  if (index < 0 || U32(index) >= object->getNumTriggeringObjects())
    return -1;
  return S32(object->getObject(U32(index))->getId());
}
