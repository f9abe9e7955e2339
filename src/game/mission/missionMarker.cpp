// MissionMarkerData, MissionMarker, WayPoint with its team type, and SpawnSphere
// (missionMarker.h).
#include "game/mission/missionMarker.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "net/netConnection.h"
#include "scene/simPath.h"

// Implements mission markers that are ghosted to clients but enter the scene only for editing,
// with way points adding a name, team and hidden flag, and spawn spheres a radius and weights.
// Each packUpdate calls its parent's first and then writes its own flagged groups; unpackUpdate
// reads them in exactly that order, so the two must change together. Changes are marked for
// sending by mask bits, which the setters, inspectPostApply and the derived classes' onAdd set.
IMPLEMENT_CO_DATABLOCK_V1(MissionMarkerData);
IMPLEMENT_CO_NETOBJECT_V1(MissionMarker);
IMPLEMENT_CO_NETOBJECT_V1(WayPoint);
IMPLEMENT_CO_NETOBJECT_V1(SpawnSphere);

// Constant-initialised, so the -1 is in place before the constructor of gConsoleWayPointTeam hands
// this variable's address to its base, and cannot overwrite an id stored later.
// WayPoint::initPersistFields passes the value on to addField.
S32 TypeWayPointTeam = -1;

namespace {

class ConsoleWayPointTeam final : public ConsoleBaseType {
public:
  ConsoleWayPointTeam()
      : ConsoleBaseType(S32(sizeof(WayPointTeam)), &TypeWayPointTeam, "TypeWayPointTeam") {}
  void setData(void* data, S32 argc, const char** argv, const EnumTable*, BitSet32) override {
    if (argc != 1) {
      Con::printf("(TypeWayPointTeam) Cannot set multiple args to a single S32.");
      return;
    }
    WayPointTeam* team = static_cast<WayPointTeam*>(data);
    team->mTeamId = dAtoi(argv[0]);
    // WayPoint::onAdd sets mWayPoint, on the server only. A team given before that is just stored,
    // and onAdd marks it for sending; later changes are reported through teamChanged.
    if (team->mWayPoint && team->mWayPoint->isServerObject())
      team->mWayPoint->teamChanged();
  }
  const char* getData(void* data, const EnumTable*, BitSet32) override {
    char* ret = Con::getReturnBuffer(16);
    dSprintf(ret, 16, "%d", static_cast<WayPointTeam*>(data)->mTeamId);
    return ret;
  }
  const char* getTypeClassName() override { return "WayPointTeam"; }
};

ConsoleWayPointTeam gConsoleWayPointTeam;

void writeScale(BitStream* stream, const Point3F& scale) {
  stream->write(scale.x);
  stream->write(scale.y);
  stream->write(scale.z);
}

}  // namespace

// ---- MissionMarker -----------------------------------------------------------------------------

MissionMarker::MissionMarker() {
  mTypeMask |= StaticShapeObjectType | StaticObjectType;
  mNetworkFlags |= GhostableFlag | ScopeAlwaysFlag;
}

bool MissionMarker::onNewDataBlock(GameBaseData* data) {
  return newDataBlockStep(data, mDataBlock, [&] { return Parent::onNewDataBlock(data); });
}

bool MissionMarker::onAdd() {
  if (!Parent::onAdd() || !mDataBlock)
    return false;
  // mAddedToScene records the scene entry so that the editor switches and onRemove neither add nor
  // remove twice: onEditorEnable does nothing for a marker already added here.
  if (gEditingMission) {
    addToScene();
    mAddedToScene = true;
  }
  return true;
}

void MissionMarker::onRemove() {
  // Whatever put it there (the editing flag or the editor's switch): a marker never leaves the
  // sim still binned in a container.
  if (mAddedToScene) {
    removeFromScene();
    mAddedToScene = false;
  }
  Parent::onRemove();
}

void MissionMarker::inspectPostApply() {
  GameBase::inspectPostApply();
  setMaskBits(MarkerTransformMask);
}

void MissionMarker::onEditorEnable() {
  if (!mAddedToScene) {
    addToScene();
    mAddedToScene = true;
  }
}

void MissionMarker::onEditorDisable() {
  if (mAddedToScene) {
    removeFromScene();
    mAddedToScene = false;
  }
}

void MissionMarker::setTransform(const MatrixF& mat) {
  Parent::setTransform(mat);
  setMaskBits(MarkerTransformMask);
}

U32 MissionMarker::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & MarkerTransformMask)) {
    stream->writeAffineTransform(mObjToWorld);
    writeScale(stream, mObjScale);
  }
  // Only the parent's leftover bits are returned, since the transform and scale, when asked for,
  // have been written in full.
  return retMask;
}

void MissionMarker::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag()) {
    MatrixF mat;
    stream->readAffineTransform(&mat);
    // Calling the parent's version sidesteps this class's setTransform, which would set
    // MarkerTransformMask on the receiving copy.
    Parent::setTransform(mat);
    Point3F scale;
    stream->read(&scale.x);
    stream->read(&scale.y);
    stream->read(&scale.z);
    setScale(scale);
  }
}

// ---- WayPoint ----------------------------------------------------------------------------------

void WayPoint::initPersistFields() {
  Parent::initPersistFields();
  addGroup("Misc");
  addField("name", TypeCaseString, Offset(mName, WayPoint));
  addField("team", TypeWayPointTeam, Offset(mTeam, WayPoint));
  endGroup("Misc");
}

bool WayPoint::onAdd() {
  if (!Parent::onAdd())
    return false;
  // Client copies join gWayPointSet, if it exists, whereas the server object gets the back pointer
  // through which the team field's type reports changes.
  if (isClientObject()) {
    if (Sim::gWayPointSet)
      Sim::gWayPointSet->addObject(this);
  } else {
    mTeam.mWayPoint = this;
    setMaskBits(WayPointNameMask | WayPointTeamMask);
  }
  if (!mName)
    mName = StringTable->insert("", true);
  return true;
}

void WayPoint::inspectPostApply() {
  Parent::inspectPostApply();
  if (!mName)
    mName = StringTable->insert("", true);
  setMaskBits(WayPointNameMask | WayPointTeamMask);
}

void WayPoint::setHidden(bool hidden) {
  // Only the flag: a way point hidden from its team's view stays in the sim as it was.
  if (isServerObject())
    setMaskBits(WayPointHiddenMask);
  mHidden = hidden;
}

U32 WayPoint::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & WayPointNameMask))
    stream->writeString(mName ? mName : "", 255);
  if (stream->writeFlag(mask & WayPointTeamMask))
    stream->write(mTeam.mTeamId);
  // Two bits with different meanings: the first says whether the state follows, the second is the
  // state. Unhiding sends 1 then 0, while an unmarked state sends a single 0.
  if (stream->writeFlag(mask & WayPointHiddenMask))
    stream->writeFlag(mHidden);
  return retMask;
}

void WayPoint::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag())
    mName = stream->readSTString(true);
  if (stream->readFlag())
    stream->read(&mTeam.mTeamId);
  if (stream->readFlag())
    mHidden = stream->readFlag();
}

// ---- SpawnSphere -------------------------------------------------------------------------------

Sphere& SpawnSphere::sphere() {
  // Built on first use and kept for the program's life, like the base solids it refines.
  static Sphere* sSphere = new Sphere(Sphere::Octahedron);
  // Every spawn sphere gets this one object, so a level that getMesh has refined for one is
  // already there for the next.
  return *sSphere;
}

void SpawnSphere::initPersistFields() {
  Parent::initPersistFields();
  addGroup("Dimensions");
  addField("radius", TypeF32, Offset(mRadius, SpawnSphere));
  endGroup("Dimensions");
  addGroup("Weight");
  addField("sphereWeight", TypeF32, Offset(mSphereWeight, SpawnSphere));
  addField("indoorWeight", TypeF32, Offset(mIndoorWeight, SpawnSphere));
  addField("outdoorWeight", TypeF32, Offset(mOutdoorWeight, SpawnSphere));
  endGroup("Weight");
}

bool SpawnSphere::onAdd() {
  if (!Parent::onAdd())
    return false;
  if (isServerObject())
    setMaskBits(SpawnSphereMask);
  return true;
}

void SpawnSphere::inspectPostApply() {
  Parent::inspectPostApply();
  setMaskBits(SpawnSphereMask);
}

U32 SpawnSphere::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  // One flag covers all four values, so a change to any of them resends the whole group, 4 x 32 =
  // 128 bits after the flag.
  if (stream->writeFlag(mask & SpawnSphereMask)) {
    stream->write(mRadius);
    stream->write(mSphereWeight);
    stream->write(mIndoorWeight);
    stream->write(mOutdoorWeight);
  }
  return retMask;
}

void SpawnSphere::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  // A clear flag leaves the current values as they were. The four reads must keep the order of the
  // writes: as all are F32, a swapped pair would still read without error but land in the wrong
  // fields.
  if (stream->readFlag()) {
    stream->read(&mRadius);
    stream->read(&mSphereWeight);
    stream->read(&mIndoorWeight);
    stream->read(&mOutdoorWeight);
  }
}
