// PhysicalZone, its script methods and the shape objects' zone hook (physicalZone.h).
#include "game/mission/physicalZone.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "game/objects/effectData.h"
#include "game/objects/shapeBase.h"

// Holds the settings of a physics volume and answers whether an object is inside it, while
// applying the effect is left to the callers. onAdd clamps the settings and calls setPolyhedron,
// which brings object box, tester planes and base transform in step; setTransform refreshes the
// base transform on later moves. On the server, changes set mask bits for packUpdate, and
// unpackUpdate rebuilds the ghost through the same setters.
IMPLEMENT_CO_NETOBJECT_V1(PhysicalZone);

namespace {

constexpr F32 kModRange = 40.0f;
constexpr F32 kForceRange = 40000.0f;

// Clamps v to [-range, range]; true when it had to.
bool clampTo(F32* v, F32 range) {
  if (*v < -range) {
    *v = -range;
    return true;
  }
  if (*v > range) {
    *v = range;
    return true;
  }
  return false;
}

// The cheap tests come before the polygon query. On false, gravity and force are left untouched.
bool zoneHook(SceneObject* found, const ShapeBase* obj, F32* gravity, Point3F* force) {
  PhysicalZone* zone = dynamic_cast<PhysicalZone*>(found);
  // The shape's polygon query does not change the shape.
  if (!zone || !zone->isActive() || !zone->testObject(const_cast<ShapeBase*>(obj)))
    return false;
  *gravity = zone->getGravityMod();
  *force = zone->getForce();
  return true;
}

const PhysicalZoneHooks::Table kZoneHooks = {zoneHook};

}  // namespace

void PhysicalZone::installHooks() { PhysicalZoneHooks::install(&kZoneHooks); }

PhysicalZone::PhysicalZone() {
  mTypeMask |= PhysicalZoneObjectType;  // 0x800000 (game/objects/shapeBase.h)
  mNetworkFlags |= GhostableFlag | ScopeAlwaysFlag;
  mConvexList = new Convex;
}

PhysicalZone::~PhysicalZone() { delete mConvexList; }

void PhysicalZone::initPersistFields() {
  Parent::initPersistFields();
  addGroup("Misc");
  addField("velocityMod", TypeF32, Offset(mVelocityMod, PhysicalZone));
  addField("gravityMod", TypeF32, Offset(mGravityMod, PhysicalZone));
  addField("appliedForce", TypePoint3F, Offset(mAppliedForce, PhysicalZone));
  addField("polyhedron", TypeTriggerPolyhedron, Offset(mPolyhedron, PhysicalZone));
  endGroup("Misc");
}

bool PhysicalZone::onAdd() {
  if (!Parent::onAdd())
    return false;
  if (clampTo(&mVelocityMod, kModRange))
    Con::errorf("PhysicalZone: velocity mod out of range.  [-40, 40]");
  if (clampTo(&mGravityMod, kModRange))
    Con::errorf("PhysicalZone: GravityMod out of range.  [-40, 40]");
  const char* const axes[3] = {"x", "y", "z"};
  for (S32 i = 0; i < 3; i++)
    if (clampTo(&mAppliedForce[i], kForceRange))
      Con::errorf("PhysicalZone: applied force: %s out of range.  [-40000, 40000]", axes[i]);
  // The field is written straight into mPolyhedron, so the object box and tester do not match it
  // until this call. The copy keeps setPolyhedron from assigning the member to itself.
  const Polyhedron poly = mPolyhedron;
  setPolyhedron(poly);
  addToScene();
  return true;
}

void PhysicalZone::onRemove() {
  mConvexList->nukeList();
  removeFromScene();
  Parent::onRemove();
}

void PhysicalZone::setTransform(const MatrixF& mat) {
  Parent::setTransform(mat);
  // Reads mWorldToObj, so the parent must have set it first; otherwise testObject would test
  // against the place the zone has left.
  mClippedList.setBaseTransform(MissionVolume::baseTransform(mWorldToObj, mObjScale));
  if (isServerObject())
    setMaskBits(SettingsMask);
}

void PhysicalZone::buildConvex(const Box3F& box, Convex* convex) {
  MissionVolume::buildBoxConvex(this, mConvexList, box, convex);
}

bool PhysicalZone::testObject(SceneObject* obj) {
  return MissionVolume::contains(&mClippedList, mPolyhedron, this, obj);
}

void PhysicalZone::activate() {
  if (!mActive)
    setMaskBits(ActiveMask);
  mActive = true;
}

void PhysicalZone::deactivate() {
  if (mActive)
    setMaskBits(ActiveMask);
  mActive = false;
}

void PhysicalZone::setPolyhedron(const Polyhedron& poly) {
  mPolyhedron = poly;
  mObjBox = MissionVolume::objectBox(mPolyhedron);
  // Setting the same matrix again is not idle: it reruns the transform step with the new object
  // box and, on the server, marks the settings for sending.
  setTransform(mObjToWorld);
  MissionVolume::loadTester(&mClippedList, mPolyhedron, this);
}

U32 PhysicalZone::packUpdate(NetConnection*, U32 mask, BitStream* stream) {
  if (stream->writeFlag(mask & SettingsMask)) {
    for (F32 element : mObjToWorld.m)
      stream->write(element);
    MissionVolume::write(stream, mObjScale, mPolyhedron);
    stream->write(mVelocityMod);
    stream->write(mGravityMod);
    stream->write(mAppliedForce.x);
    stream->write(mAppliedForce.y);
    stream->write(mAppliedForce.z);
  }
  // Written whatever the mask, so ActiveMask only serves to cause an update. A change of state
  // alone costs two bits: the clear settings flag and this one.
  stream->writeFlag(mActive);
  return 0;
}

void PhysicalZone::unpackUpdate(NetConnection*, BitStream* stream) {
  if (stream->readFlag()) {
    MatrixF transform(true);
    for (F32& element : transform.m)
      stream->read(&element);
    Point3F scale(1, 1, 1);
    Polyhedron poly;
    // On a refused volume the zone keeps its old settings and active state, because the position
    // in the stream no longer matches the fields that follow.
    if (!MissionVolume::read(stream, &scale, &poly))
      return;
    stream->read(&mVelocityMod);
    stream->read(&mGravityMod);
    stream->read(&mAppliedForce.x);
    stream->read(&mAppliedForce.y);
    stream->read(&mAppliedForce.z);
    setPolyhedron(poly);
    setScale(scale);
    // Comes last because setPolyhedron ran with the old scale and matrix; this call builds the
    // base transform from the new ones.
    setTransform(transform);
  }
  mActive = stream->readFlag();
}

// ---- script methods ----------------------------------------------------------------------------

ConsoleMethod(PhysicalZone, activate, void, 2, 2, "()") {
  // A ghost is left alone, as its active state is replaced by each update from the server.
  if (object->isServerObject())
    object->activate();
}

ConsoleMethod(PhysicalZone, deactivate, void, 2, 2, "()") {
  if (object->isServerObject())
    object->deactivate();
}
