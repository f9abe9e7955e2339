// The mission lighting filter and its datablock (missionLightingFilter.h).
#include "lighting/missionLightingFilter.h"

#include "console/consoleTypes.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "game/objects/shapeBase.h"
#include "math/mMathFn.h"
#include "net/netConnection.h"
#include "platform/consoleLink.h"

IMPLEMENT_CO_DATABLOCK_V1(qvMissionLightingFilterData);
IMPLEMENT_CO_NETOBJECT_V1(qvMissionLightingFilter);

namespace {

// Clamps each channel into 0..1; true when one was outside (NaN counts as outside and becomes
// 0).
bool clampColour(ColorF& c) {
  bool changed = false;
  F32* const channels[4] = {&c.red, &c.green, &c.blue, &c.alpha};
  for (F32* v : channels) {
    // 2.5 becomes 1 and -0.2 becomes 0, and both report a change; exactly 0 or 1 passes untouched.
    const F32 clamped = !(*v > 0.0f) ? 0.0f : (*v > 1.0f ? 1.0f : *v);
    if (clamped != *v || *v != *v) {
      *v = clamped;
      changed = true;
    }
  }
  return changed;
}

}  // namespace

// ---- datablock -----------------------------------------------------------------------------------

qvMissionLightingFilterData::qvMissionLightingFilterData() = default;

void qvMissionLightingFilterData::initPersistFields() {
  Parent::initPersistFields();
  typedef qvMissionLightingFilterData D;
  addField("CinematicFilter", TypeBool, Offset(CinematicFilter, D));
  addField("LightingIntensity", TypeF32, Offset(LightingIntensity, D));
  addField("LightingFilter", TypeColorF, Offset(LightingFilter, D));
  addField("CinematicFilterAmount", TypeF32, Offset(CinematicFilterAmount, D));
  addField("CinematicFilterReferenceIntensity", TypeF32,
           Offset(CinematicFilterReferenceIntensity, D));
  addField("CinematicFilterReferenceColor", TypeColorF, Offset(CinematicFilterReferenceColor, D));
}

bool qvMissionLightingFilterData::onAdd() {
  if (!Parent::onAdd())
    return false;
  // Only the two colours are checked. The F32 fields travel whole and keep whatever value the
  // script gave them.
  if (clampColour(LightingFilter))
    Con::warnf("qvMissionLightingFilterData(%s): LightingFilter outside 0..1, clamped",
               getName() ? getName() : "");
  if (clampColour(CinematicFilterReferenceColor))
    Con::warnf("qvMissionLightingFilterData(%s): CinematicFilterReferenceColor outside 0..1, "
               "clamped",
               getName() ? getName() : "");
  return true;
}

// The stream has no field tags, so unpackData must read the same fields in the same order and
// widths. A change on one side alone would shift everything after it.
void qvMissionLightingFilterData::packData(BitStream* stream) {
  Parent::packData(stream);
  stream->writeInt(CinematicFilter ? 1 : 0, 8);
  stream->write(LightingIntensity);
  stream->write(LightingFilter);
  stream->write(CinematicFilterAmount);
  stream->write(CinematicFilterReferenceIntensity);
  stream->write(CinematicFilterReferenceColor);
}

void qvMissionLightingFilterData::unpackData(BitStream* stream) {
  Parent::unpackData(stream);
  CinematicFilter = stream->readInt(8) != 0;
  stream->read(&LightingIntensity);
  stream->read(&LightingFilter);
  stream->read(&CinematicFilterAmount);
  stream->read(&CinematicFilterReferenceIntensity);
  stream->read(&CinematicFilterReferenceColor);
}

// ---- object --------------------------------------------------------------------------------------

qvMissionLightingFilter::qvMissionLightingFilter() {
  mTypeMask |= StaticObjectType | StaticTSObjectType | StaticRenderedObjectType;
  // Scope-always keeps the ghost on the clients wherever they are, not only near the object.
  mNetworkFlags |= GhostableFlag | ScopeAlwaysFlag;
}

void qvMissionLightingFilter::initPersistFields() { Parent::initPersistFields(); }

bool qvMissionLightingFilter::onAdd() {
  if (!Parent::onAdd())
    return false;
  // There is no shape to take a box from, so a unit cube around the origin stands in. It has to be
  // set before resetWorldBox, which builds the world box from it, and before addToScene, which
  // places the object by that box.
  mObjBox = Box3F(Point3F(-0.5f, -0.5f, -0.5f), Point3F(0.5f, 0.5f, 0.5f), true);
  resetWorldBox();
  setRenderTransform(mObjToWorld);
  // The set may not exist, so it is tested here and again on removal.
  if (Sim::gqvMissionLightingFilterSet && isClientObject())
    Sim::gqvMissionLightingFilterSet->addObject(this);
  addToScene();
  return true;
}

void qvMissionLightingFilter::onRemove() {
  if (Sim::gqvMissionLightingFilterSet && isGhost())
    Sim::gqvMissionLightingFilterSet->removeObject(this);
  // The object leaves the set and the scene before the parent's own removal runs.
  removeFromScene();
  Parent::onRemove();
}

bool qvMissionLightingFilter::onNewDataBlock(GameBaseData* data) {
  // Null data gives null here too, so users of getFilterData have to test the result.
  filterData = dynamic_cast<qvMissionLightingFilterData*>(data);
  return Parent::onNewDataBlock(data);
}

void qvMissionLightingFilter::inspectPostApply() {
  Parent::inspectPostApply();
  // Marks every state bit as changed, so an edit in the inspector is sent on to the clients.
  setMaskBits(0xFFFFFFFFu);
}

U32 qvMissionLightingFilter::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  // No flag goes ahead of the transform, so unpackUpdate reads it without asking. The mask the
  // parent still has to send is passed on as it is.
  stream->writeAffineTransform(mObjToWorld);
  return retMask;
}

void qvMissionLightingFilter::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  if (NetConnection::getLastError()[0])
    return;  // a refused update: nothing more of it is read
  MatrixF mat;
  stream->readAffineTransform(&mat);
  // Goes through setTransform rather than writing mObjToWorld, so that what depends on the
  // transform follows it.
  setTransform(mat);
}
