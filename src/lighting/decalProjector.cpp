// The decal projector and the decal script functions (decalProjector.h).
#include "lighting/decalProjector.h"

#include <math.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "game/objects/shapeBase.h"  // the object type bits
#include "graphics/wiigl.h"
#include "net/netConnection.h"
#include "platform/platform.h"
#include "scene/decalManager.h"
#include "scene/sceneContainer.h"
#include "scene/sceneState.h"
#include "scene/simPath.h"

// Projects a decal from a placed scene object onto the surface its local z axis points at. The
// server casts the ray and keeps the hit point and normal; packUpdate sends them with the
// transform, and the ghost stores them in unpackUpdate and places the decal through the decal
// manager under its own id. Moving or editing the object repeats the cast and marks everything for
// sending. In the mission editor the object also draws its axis as a line. Two script functions
// place decals directly from their arguments, without a projector.
IMPLEMENT_CO_NETOBJECT_V1(qvDecalProjector);

namespace {

constexpr const char* kNoDropObject = "Error in _qvDropDecal: no drop object found.";

// Rejects infinities and NaN in any component.
bool finite3(const Point3F& p) { return isfinite(p.x) && isfinite(p.y) && isfinite(p.z); }

void writePoint(BitStream* stream, const Point3F& p) {
  stream->write(p.x);
  stream->write(p.y);
  stream->write(p.z);
}

// Reads in the order writePoint writes; the two must change together.
Point3F readPoint(BitStream* stream) {
  Point3F p(0, 0, 0);
  stream->read(&p.x);
  stream->read(&p.y);
  stream->read(&p.z);
  return p;
}

}  // namespace

qvDecalProjector::qvDecalProjector() {
  mTypeMask |= StaticObjectType | StaticTSObjectType | StaticRenderedObjectType;
  mNetworkFlags |= GhostableFlag | ScopeAlwaysFlag;
}

void qvDecalProjector::initPersistFields() {
  Parent::initPersistFields();
  // The datablock is a DecalData (not a GameBaseData): the field keeps its name, with the decal
  // datablock's type.
  removeField("dataBlock");
  addField("dataBlock", TypeDecalDataPtr, Offset(decalData, qvDecalProjector));
}

bool qvDecalProjector::onAdd() {
  // GameBase's own step needs a GameBaseData and a process list; the projector has neither.
  if (!SceneObject::onAdd())
    return false;
  // A unit cube around the origin, set before resetWorldBox because the world box is derived from
  // it.
  mObjBox = Box3F(Point3F(-0.5f, -0.5f, -0.5f), Point3F(0.5f, 0.5f, 0.5f), true);
  resetWorldBox();
  setRenderTransform(mObjToWorld);
  addToScene();
  // A ghost reads its first update before it has an id: its decal waits for one.
  qvProject();
  return true;
}

// The decal was added under this object's id, so the same id retires it here; a server object has
// placed none.
void qvDecalProjector::onRemove() {
  if (isGhost() && gDecalManager)
    gDecalManager->ageDecal(getId());
  removeFromScene();
  Parent::onRemove();
}

// Runs on both sides. On the server it casts the ray again at the new place; on a ghost it only
// drops the stored hit, which the rest of the update then supplies.
void qvDecalProjector::setTransform(const MatrixF& mat) {
  SceneObject::setTransform(mat);
  qvResetProjection();
  setMaskBits(0xFFFFFFFFu);
}

void qvDecalProjector::inspectPostApply() {
  Parent::inspectPostApply();
  qvResetProjection();
  setMaskBits(0xFFFFFFFFu);
}

// Negative scales pass; a zero or non-finite one on any axis does not.
bool qvDecalProjector::hasUsableTransform() const {
  for (U32 i = 0; i < 16; i++)
    if (!isfinite(mObjToWorld[i]))
      return false;
  return finite3(mObjScale) && mObjScale.x != 0.0f && mObjScale.y != 0.0f && mObjScale.z != 0.0f;
}

// The old hit is cleared first, so every early return and a miss leave the object unprojected.
void qvDecalProjector::qvResetProjection() {
  projected = false;
  projectionPoint.set(0, 0, 0);
  projectionNormal.set(0, 0, 0);
  // Ghosts only forget; a server object not added yet projects at its first update.
  if (isGhost() || !isProperlyAdded() || !hasUsableTransform())
    return;
  const Point3F start = getPosition();
  Point3F reach(0, 0, ProjectionReach);
  // mulV rotates without translating, so the ray runs along the object's own +z: unrotated at (0,
  // 0, 10), it ends at z = 10 + ProjectionReach.
  mObjToWorld.mulV(reach);
  RayInfo hit;
  // A hit with a non-finite point or normal counts as a miss.
  if (!gServerContainer.castRay(start, start + reach, ProjectionMask, &hit) ||
      !finite3(hit.point) || !finite3(hit.normal)) {
    Con::errorf("%s", kNoDropObject);
    return;
  }
  projected = true;
  projectionPoint = hit.point;
  projectionNormal = hit.normal;
  setMaskBits(0xFFFFFFFFu);
}

void qvDecalProjector::qvProject() {
  if (!isGhost() || !isProperlyAdded() || !decalData || !gDecalManager)
    return;
  // The previous decal is aged before the checks below, so a projection that has become invalid
  // also gives up its old decal instead of leaving it at the former place.
  gDecalManager->ageDecal(getId());
  if (!projected || !hasUsableTransform())
    return;
  // Column 0 is the object's x axis in world space; it gives the decal its direction, so turning
  // the object about z turns the decal.
  Point3F xAxis;
  mObjToWorld.getColumn(0, &xAxis);
  gDecalManager->addDecal(projectionPoint, xAxis, projectionNormal, mObjScale, decalData, getId());
}

U32 qvDecalProjector::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  // GameBase's part, with the decal datablock in its datablock's place.
  const U32 retMask = SceneObject::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & ScaleMask))
    writePoint(stream, mObjScale);
  // The id is sent relative to FirstDataBlockId to fit in DataBlockIdBits: FirstDataBlockId + 5
  // travels as 5. Without a datablock the flag is false and the ghost keeps what it has.
  if (stream->writeFlag((mask & DataBlockMask) && decalData))
    stream->writeInt(S32(decalData->getId() - FirstDataBlockId), DataBlockIdBits);

  // The first cast is put off until here and must precede the writes below, so that this same
  // update carries its result. The flag is cleared beforehand, so a miss is not retried on later
  // updates.
  if (isServerObject() && needsProjection) {
    needsProjection = false;
    qvResetProjection();
  }
  // From here on the data does not depend on the mask: each update carries the transform and the
  // projection state.
  stream->writeAffineTransform(mObjToWorld);
  if (stream->writeFlag(projected)) {
    writePoint(stream, projectionPoint);
    writePoint(stream, projectionNormal);
  }
  return retMask;
}

// Reads mirror the order of packUpdate exactly; a field added to one needs its counterpart at the
// same position in the other.
void qvDecalProjector::unpackUpdate(NetConnection* connection, BitStream* stream) {
  SceneObject::unpackUpdate(connection, stream);
  if (stream->readFlag())
    setScale(readPoint(stream));
  if (stream->readFlag()) {
    const U32 id = U32(stream->readInt(DataBlockIdBits)) + FirstDataBlockId;
    DecalData* data = nullptr;
    if (!Sim::findObject(id, data)) {
      NetConnection::setLastError("Invalid packet qvDecalProjector::unpackUpdate()");
      return;
    }
    decalData = data;
  }
  MatrixF mat;
  stream->readAffineTransform(&mat);
  setTransform(mat);  // forgets the projection
  // Stored only after setTransform, which would otherwise erase the flag and both points.
  projected = stream->readFlag();
  if (projected) {
    projectionPoint = readPoint(stream);
    projectionNormal = readPoint(stream);
    // A damaged point or normal places no decal.
    projected = finite3(projectionPoint) && finite3(projectionNormal);
  }
  qvProject();
}

bool qvDecalProjector::prepRenderImage(SceneState* state, U32 stateKey, U32, bool) {
  // The last-state check keeps the object from being queued twice for the same state and key.
  if (!gEditingMission || isLastState(state, stateKey))
    return false;
  setLastState(state, stateKey);
  if (!state->isObjectRendered(this))
    return false;
  SceneRenderImage* image = new SceneRenderImage;
  image->obj = this;
  image->isTranslucent = true;
  image->sortType = SceneRenderImage::EndSort;
  state->insertRenderImage(image);
  return false;
}

void qvDecalProjector::renderObject(SceneState*, SceneRenderImage*) {
  if (!gEditingMission)
    return;
  // One and zero write the line's colour unblended.
  wiiglBlendFunc(GL_ONE, GL_ZERO);
  wiiglEnable(GL_DEPTH_TEST);
  wiiglDisable(GL_TEXTURE_2D);
  // Both ends go through the object's transform, so the line shows the direction the server's ray
  // takes.
  Point3F from(0, 0, 0), to(0, 0, EditorLineLength);
  mObjToWorld.mulP(from);
  mObjToWorld.mulP(to);
  wiiglBegin(GL_LINES);
  wiiglColor3f(0, 1, 0);
  wiiglVertex3fv(&from.x);
  wiiglVertex3fv(&to.x);
  wiiglEnd();
}

// ---- script functions --------------------------------------------------------------------------

namespace {

// "%f %f %f"; a component that does not parse keeps its default.
Point3F parseVector(const char* text, const Point3F& fallback) {
  Point3F v = fallback;
  // Parsing stops at the first bad component: "5 x 7" with a fallback of (1, 1, 1) gives (5, 1,
  // 1).
  dSscanf(text, "%f %f %f", &v.x, &v.y, &v.z);
  return v;
}

struct DecalArgs {
  Point3F position, direction, normal, scale;
  DecalData* data = nullptr;
};

// False when the datablock does not resolve to a DecalData (silently: nothing happens).
bool parseDecalArgs(const char** argv, DecalArgs* out) {
  out->position = parseVector(argv[1], Point3F(0, 0, 0));
  out->direction = parseVector(argv[2], Point3F(1, 0, 0));
  out->normal = parseVector(argv[3], Point3F(0, 0, 1));
  out->scale = parseVector(argv[4], Point3F(1, 1, 1));
  return Sim::findObject(argv[5], out->data) && out->data;
}

}  // namespace

ConsoleFunction(_qvCreateDecal, void, 6, 6, "") {
  DecalArgs a;
  if (!parseDecalArgs(argv, &a) || !gDecalManager)
    return;
  gDecalManager->addDecal(a.position, a.direction, a.normal, a.scale, a.data);
}

// Casts 100 units straight down in the client container, so a start at z = 50 reaches z = -50. The
// surface's normal is used in place of the normal argument, and a miss is logged even when there
// is no decal manager.
ConsoleFunction(_qvDropDecal, void, 6, 6, "") {
  DecalArgs a;
  if (!parseDecalArgs(argv, &a))
    return;
  RayInfo hit;
  if (!gClientContainer.castRay(a.position, a.position + Point3F(0, 0, -100), 0xC, &hit)) {
    Con::errorf("%s", kNoDropObject);
    return;
  }
  if (gDecalManager)
    gDecalManager->addDecal(hit.point, a.direction, hit.normal, a.scale, a.data);
}
