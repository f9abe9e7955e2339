// Paths and markers (simPath.h): the mission's waypoint groups, their ids in the server path
// table and the markers' editor drawing.
#include "scene/simPath.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "math/mQuat.h"
#include "scene/pathManager.h"
#include "scene/sceneState.h"

// Turns groups of markers into entries of the server path table, and gives markers a wire drawing
// for mission editing. Joining, leaving and inspector edits all lead to Path::updatePath, which
// sorts the members, copies the markers into parallel arrays and hands these to the table. Joining
// and leaving do so only once the path holds an id, normally given by pathOnMissionLoadDone.
// gEditingMission is read when a marker is registered and again when it is removed, and decides
// whether the marker enters or leaves the scene there.
bool gEditingMission = false;

IMPLEMENT_CONOBJECT(Path);
IMPLEMENT_CO_NETOBJECT_V1(Marker);

namespace {

const EnumTable::Enums kSmoothingEnums[] = {{Marker::SmoothingTypeSpline, "Spline"},
                                            {Marker::SmoothingTypeLinear, "Linear"}};
// The count must match the rows above. Each row carries its own value, so the rows need not follow
// the enum's order: Spline (1) stands before Linear (0).
const EnumTable gSmoothingTable(2, kSmoothingEnums);

const EnumTable::Enums kKnotEnums[] = {{Marker::KnotTypeNormal, "Normal"},
                                       {Marker::KnotTypePositionOnly, "Position Only"},
                                       {Marker::KnotTypeKink, "Kink"}};
const EnumTable gKnotTable(3, kKnotEnums);

// The marker's wedge: four triangles over a flat triangle and a raised point.
const Point3F kWedgePoints[4] = {Point3F(-1, -1, 0), Point3F(0, 1, 0), Point3F(1, -1, 0),
                                 Point3F(0, -0.75f, 0.5f)};
const U32 kWedgeFaces[4][3] = {{0, 3, 1}, {3, 1, 2}, {0, 3, 2}, {0, 2, 1}};

void wireWedge(F32 size, const Point3F& position) {
  wiiglDisable(GL_CULL_FACE);
  wiiglColor3f(0, 1, 0);
  for (const U32* face : kWedgeFaces) {
    wiiglBegin(GL_LINE_LOOP);
    for (U32 k = 0; k < 3; k++) {
      const Point3F p = position + kWedgePoints[face[k]] * size;
      wiiglVertex3f(p.x, p.y, p.z);
    }
    wiiglEnd();
  }
}

// The sort passes the addresses of list slots, so each argument is a pointer to a SimObject
// pointer and is dereferenced once before the cast.
S32 compareMembers(const void* a, const void* b) {
  const Marker* ma = dynamic_cast<const Marker*>(*static_cast<SimObject* const*>(a));
  const Marker* mb = dynamic_cast<const Marker*>(*static_cast<SimObject* const*>(b));
  // A plain object against a marker gives 0 - 1 = -1 and sorts first; two plain objects give 0 and
  // count as equal.
  if (!ma || !mb)
    return (ma ? 1 : 0) - (mb ? 1 : 0);
  // Compared instead of subtracted, because the difference of two S32 values far apart can
  // overflow.
  return ma->mSeqNum < mb->mSeqNum ? -1 : (ma->mSeqNum > mb->mSeqNum ? 1 : 0);
}

}  // namespace

// ---- Path --------------------------------------------------------------------------------------

Path::Path() = default;

Path::~Path() = default;

void Path::initPersistFields() {
  Parent::initPersistFields();
  addField("isLooping", TypeBool, Offset(mIsLooping, Path));
}

bool Path::onAdd() { return SimObject::onAdd(); }

void Path::onRemove() { Parent::onRemove(); }

void Path::addObject(SimObject* obj) {
  // The parent goes first, so that updatePath finds the new marker among the members.
  Parent::addObject(obj);
  if (mPathIndex != NoPathIndex && dynamic_cast<Marker*>(obj))
    updatePath();
}

void Path::removeObject(SimObject* obj) {
  // The type is asked while the object is still a member; the update waits until it has left, so
  // the table receives the remaining markers only.
  const bool wasMarker = dynamic_cast<Marker*>(obj) != nullptr;
  Parent::removeObject(obj);
  // A path that is going away drops its members one by one; its entry stays as it was.
  if (mPathIndex != NoPathIndex && wasMarker && !isRemoved())
    updatePath();
}

void Path::sortMarkers() { objectList.sort(compareMembers); }

void Path::updatePath() {
  PathManager* table = gServerPathManager;
  if (!table)
    return;
  // An id the table no longer knows is replaced like a missing one. A valid id is kept, so
  // repeated updates rewrite the same entry.
  if (mPathIndex == NoPathIndex || !table->isValidPath(mPathIndex))
    mPathIndex = table->allocatePathId();
  sortMarkers();

  // The four arrays run in parallel: index i in each describes the same marker, so every marker
  // must push to all four. Members that are not markers push to none, and a path without markers
  // hands over empty arrays.
  Vector<Point3F> positions;
  Vector<QuatF> rotations;
  Vector<U32> msToNext;
  Vector<U32> smoothingTypes;
  for (SimObject* member : *this) {
    Marker* marker = dynamic_cast<Marker*>(member);
    if (!marker)
      continue;
    positions.push_back(marker->getTransform().getPosition());
    rotations.push_back(QuatF(marker->getTransform()));
    msToNext.push_back(U32(marker->mMSToNext));
    smoothingTypes.push_back(U32(marker->mSmoothingType));
  }
  table->updatePath(mPathIndex, positions, rotations, msToNext, smoothingTypes);
}

ConsoleMethod(Path, getPathId, S32, 2, 2, "()") { return S32(object->getPathIndex()); }

// Rebuilds the server table from the paths of "MissionGroup", collected level by level: the
// mission group, then the groups among its members, then theirs, and so on.
ConsoleFunction(pathOnMissionLoadDone, void, 1, 1, "()") {
  SimGroup* mission = nullptr;
  if (!Sim::findObject("MissionGroup", mission) || !mission || !gServerPathManager)
    return;
  gServerPathManager->clearPaths();

  Vector<SimGroup*> groups;
  groups.push_back(mission);
  // Each round scans the groups found by the round before and appends their subgroups; a round
  // that appends nothing ends the loop. With path A and group G in the mission and path B in G,
  // the list becomes mission, A, G, B.
  for (U32 levelStart = 0; levelStart < groups.size();) {
    const U32 levelEnd = groups.size();
    // The inner loop binds to the group itself, not to its slot in the vector, so push_back may
    // move the vector's storage meanwhile.
    for (U32 g = levelStart; g < levelEnd; g++)
      for (SimObject* member : *groups[g])
        if (SimGroup* group = dynamic_cast<SimGroup*>(member))
          groups.push_back(group);
    levelStart = levelEnd;
  }
  // The ids are handed out afresh in list order, also when the paths still hold the ids of an
  // earlier call.
  for (SimGroup* group : groups)
    if (Path* path = dynamic_cast<Path*>(group))
      path->clearPathIndex();
  // With its id cleared, each path allocates a new one here. A leftover id could pass isValidPath
  // again once the table has refilled, and two paths would then share an entry.
  for (SimGroup* group : groups)
    if (Path* path = dynamic_cast<Path*>(group))
      path->updatePath();
}

// ---- Marker ------------------------------------------------------------------------------------

Marker::Marker() {
  mNetworkFlags &= ~GhostableFlag;
  mTypeMask |= MarkerObjectType;
}

Marker::~Marker() = default;

void Marker::initPersistFields() {
  Parent::initPersistFields();
  addGroup("Misc");
  addField("seqNum", TypeS32, Offset(mSeqNum, Marker));
  addField("type", TypeEnum, Offset(mKnotType, Marker), 1, &gKnotTable);
  addField("msToNext", TypeS32, Offset(mMSToNext, Marker));
  addField("smoothingType", TypeEnum, Offset(mSmoothingType, Marker), 1, &gSmoothingTable);
  endGroup("Misc");
}

bool Marker::onAdd() {
  if (!Parent::onAdd())
    return false;
  // Encloses the wedge, whose points are scaled by 0.25 in renderObject: x and y reach 0.25 and z
  // reaches 0.5 * 0.25 = 0.125.
  mObjBox = Box3F(-0.25f, -0.25f, -0.25f, 0.25f, 0.25f, 0.25f);
  resetWorldBox();
  if (gEditingMission)
    onEditorEnable();
  return true;
}

void Marker::onRemove() {
  if (gEditingMission)
    onEditorDisable();
  Parent::onRemove();
}

// Numbers are not closed up when a marker leaves: if 2 leaves 1, 2, 3, the next marker to join
// gets 3 as well, and compareMembers treats the two as equal.
void Marker::onGroupAdd() { mSeqNum = S32(getGroup()->size()); }

void Marker::inspectPostApply() {
  Parent::inspectPostApply();
  // Unlike Path::addObject, this does not wait for an id, so an edit can give the path its first
  // one.
  if (Path* path = dynamic_cast<Path*>(getGroup()))
    path->updatePath();
}

void Marker::onEditorEnable() {
  mNetworkFlags |= GhostableFlag;
  setScopeAlways();
  addToScene();
}

void Marker::onEditorDisable() {
  removeFromScene();
  mNetworkFlags &= ~GhostableFlag;
  clearScopeAlways();
}

U32 Marker::packUpdate(NetConnection*, U32, BitStream* stream) {
  stream->writeAffineTransform(mObjToWorld);
  return 0;
}

void Marker::unpackUpdate(NetConnection*, BitStream* stream) {
  MatrixF transform(true);
  stream->readAffineTransform(&transform);
  setTransform(transform);
}

bool Marker::prepRenderImage(SceneState* state, U32 stateKey, U32, bool) {
  prepSingleRenderImage(state, stateKey, SceneRenderImage::Normal, false);
  // False ends the outward walk in SceneGraph::buildSceneTree, which goes on only from objects
  // that return true.
  return false;
}

void Marker::renderObject(SceneState* state, SceneRenderImage*) {
  ObjectSpaceDraw draw(state, this);
  wireWedge(0.25f, Point3F(0, 0, 0));
}
