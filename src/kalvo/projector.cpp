// Projector: fields, ghost update, ticks and the operations on the paint (projector.h).
#include "kalvo/projector.h"

#include <limits>

#include "console/console.h"
#include "core/bitStream.h"
#include "game/clientObject.h"
#include "math/mathTypes.h"
#include "net/netConnection.h"

// Carries a paint setup from the server object to its client copy and passes paint operations on
// to the Projection held there. Setters and resets raise mask bits; packUpdate writes the blocks
// those bits select, and unpackUpdate reads them back in the same order. The asset block comes
// first because it creates the projection that the parameter block then configures. Ticks counted
// here are used up by the paint step, which also relies on the tool position and pencil state kept
// in sync by these methods.
IMPLEMENT_CO_NETOBJECT_V1(Projector);

namespace {

const EnumTable::Enums projectorModesEnum[] = {
    {Additive, "Additive"},
    {Substractive, "Substractive"},
    {Fixed, "Fixed"},
};
const EnumTable::Enums toolTypesEnum[] = {
    {Projector::Brush, "Brush"},
    {Projector::Pencil, "Pencil"},
};

constexpr U32 kMaxAssetString = 255;

}  // namespace

// The 3 and the 2 are the row counts of the arrays above; adding a row means raising the count
// with it.
EnumTable gProjectorModesTable(3, projectorModesEnum);
EnumTable gToolTypesTable(2, toolTypesEnum);

// With infinity as the upper limit no finite speed is too fast, so the default range lets the tool
// paint at whatever speed it moves. The three asset names share one interned empty entry, so they
// are valid strings before a script sets them.
Projector::Projector() : toolSpeedRange(0.0f, std::numeric_limits<F32>::infinity()) {
  projTexture = StringTable->insert("");
  projMask = projTexture;
  projPattern = projTexture;
}

// The projector owns its projection; it is freed here and when an asset block replaces it.
Projector::~Projector() {
  delete mProjection;
  mProjection = nullptr;
}

// The offsets bind script fields straight to the members. Registration raises no mask bit; Reset()
// and FullReset() are the calls that send changed fields to the client.
void Projector::initPersistFields() {
  Parent::initPersistFields();
  addGroup("Projector");
  addField("enabled", TypeBool, Offset(enabled, Projector));
  addField("toolId", TypeS32, Offset(toolId, Projector));
  addField("toolType", TypeEnum, Offset(toolType, Projector), 1, &gToolTypesTable);
  addField("toolSpeedRange", TypePoint2F, Offset(toolSpeedRange, Projector));
  addField("surfaceId", TypeS32, Offset(surfaceId, Projector));
  addField("lightColor", TypePoint4F, Offset(lightColor, Projector));
  addField("lightPos", TypePoint3F, Offset(lightPos, Projector));
  addField("lightDir", TypePoint3F, Offset(lightDir, Projector));
  addField("pencilWidth", TypeF32, Offset(pencilWidth, Projector));
  addField("projMode", TypeEnum, Offset(projMode, Projector), 1, &gProjectorModesTable);
  addField("projBitValue", TypeF32, Offset(projBitValue, Projector));
  addField("projRadius", TypeF32, Offset(projRadius, Projector));
  addField("projDist", TypeF32, Offset(projDist, Projector));
  addField("projMask", TypeFilename, Offset(projMask, Projector));
  addField("projPattern", TypeFilename, Offset(projPattern, Projector));
  addField("projTexture", TypeFilename, Offset(projTexture, Projector));
  addField("projTextureTiling", TypePoint2F, Offset(projTextureTiling, Projector));
  addField("projTextureOffset", TypePoint2F, Offset(projTextureOffset, Projector));
  endGroup("Projector");
}

// ---- ghost update ------------------------------------------------------------------------------

U32 Projector::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  // The parent's data goes first because unpackUpdate lets the parent read first.
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  // writeFlag returns the flag it wrote, so the block is present exactly when its flag is set.
  if (stream->writeFlag(mask & InitialUpdateMask)) {
    stream->writeString(projMask, kMaxAssetString);
    stream->writeString(projPattern, kMaxAssetString);
    stream->writeString(projTexture, kMaxAssetString);
    // The mask keeps the value inside the two bits written: a mode of 5 would go out as 1.
    stream->writeInt(projMode & 3, ModeBits);
  }
  // The initial bit opens this block too, so a new client copy gets assets and parameters in one
  // update.
  if (stream->writeFlag(mask & (U32(InitialUpdateMask) | ProjectorParamMask))) {
    // A whole byte rather than a flag: 1 byte plus 23 values of 4 bytes gives the 93 of
    // ParameterBlockBytes. A field added here changes that sum and needs its matching read in
    // readParameters.
    stream->write(U8(enabled ? 1 : 0));
    stream->write(toolId);
    stream->write(toolType);
    stream->write(toolSpeedRange.x);
    stream->write(toolSpeedRange.y);
    stream->write(surfaceId);
    stream->write(projTextureTiling.x);
    stream->write(projTextureTiling.y);
    stream->write(projTextureOffset.x);
    stream->write(projTextureOffset.y);
    stream->write(lightColor.x);
    stream->write(lightColor.y);
    stream->write(lightColor.z);
    stream->write(lightColor.w);
    stream->write(lightPos.x);
    stream->write(lightPos.y);
    stream->write(lightPos.z);
    stream->write(lightDir.x);
    stream->write(lightDir.y);
    stream->write(lightDir.z);
    stream->write(projBitValue);
    stream->write(projRadius);
    stream->write(projDist);
    stream->write(pencilWidth);
  }
  return retMask;
}

// Reads in the exact order and widths of packUpdate; one read out of step would shift the values
// after it.
void Projector::readParameters(BitStream* stream) {
  U8 on = 0;
  const bool before = stream->getError();
  // The old enabled state stays when this read fails or raises the stream's error state. Any
  // non-zero byte counts as on.
  if (stream->read(&on) && stream->getError() == before)
    enabled = on != 0;
  stream->read(&toolId);
  stream->read(&toolType);
  stream->read(&toolSpeedRange.x);
  stream->read(&toolSpeedRange.y);
  stream->read(&surfaceId);
  stream->read(&projTextureTiling.x);
  stream->read(&projTextureTiling.y);
  stream->read(&projTextureOffset.x);
  stream->read(&projTextureOffset.y);
  stream->read(&lightColor.x);
  stream->read(&lightColor.y);
  stream->read(&lightColor.z);
  stream->read(&lightColor.w);
  stream->read(&lightPos.x);
  stream->read(&lightPos.y);
  stream->read(&lightPos.z);
  stream->read(&lightDir.x);
  stream->read(&lightDir.y);
  stream->read(&lightDir.z);
  stream->read(&projBitValue);
  stream->read(&projRadius);
  stream->read(&projDist);
  stream->read(&pencilWidth);
}

void Projector::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  // After an error in the parent's part the stream position means nothing here, so neither flag is
  // read.
  if (NetConnection::getLastError()[0])
    return;
  if (stream->readFlag()) {
    projMask = stream->readSTString(false);
    projPattern = stream->readSTString(false);
    projTexture = stream->readSTString(false);
    projMode = stream->readInt(ModeBits);
    // The old projection goes before its successor is made, and paint held only in it goes too. On
    // the first update the pointer is null, which delete accepts.
    delete mProjection;
    mProjection = new Projection(projMask, projTexture, projPattern, U32(projMode));
    mProjection->setMoving(false);
  }
  if (stream->readFlag()) {
    readParameters(stream);
    if (mProjection) {
      mProjection->setTiling(projTextureTiling, projTextureOffset);
      // The radius also follows here, not only in the paint step, so that the texel mapping
      // never divides by the initial 0 before the first step.
      mProjection->setRadius(projRadius);
    }
    // With projDist 10 and projRadius 1 the reach is 100, giving a box 200 units wide on each
    // axis.
    const F32 reach = 10.0f * getMax(projDist, projRadius);
    mObjBox = Box3F(Point3F(-reach, -reach, -reach), Point3F(reach, reach, reach), true);
    // Through setTransform: the world box, the zones and the container bins follow the new box.
    SceneObject::setTransform(mObjToWorld);
    resetRenderWorldBox();
    // Starting from the current position keeps the next step from measuring a jump from the old
    // place as speed.
    mLastToolPosition = GetToolPosition();
    mToolVelocity.set(0, 0, 0);
    mToolAcceleration.set(0, 0, 0);
    // Emptying the partition makes the next prepare() rebuild it with the new light, radius and
    // tiling.
    if (mProjection)
      mProjection->Reset();
  }
}

void Projector::processTick(const Move* move) {
  Parent::processTick(move);
  mTickCount++;
}

// ---- operations --------------------------------------------------------------------------------

ShapeBase* Projector::findClientShape(S32 id) {
  ShapeBase* server = dynamic_cast<ShapeBase*>(Sim::findObject(SimObjectId(id)));
  return server ? GetClientObject<ShapeBase>(server) : nullptr;
}

// Changes nothing by itself: the reset happens in unpackUpdate when the resent block arrives.
void Projector::Reset() { setMaskBits(ProjectorParamMask); }

// Resends the assets as well, so the client copy builds a fresh projection.
void Projector::FullReset() { setMaskBits(U32(InitialUpdateMask) | ProjectorParamMask); }

void Projector::Clear() {
  if (mProjection)
    mProjection->Clear(U32(projMode));
}

void Projector::Fill() {
  if (mProjection)
    mProjection->Fill(U32(projMode));
}

void Projector::Fill(U8 value) {
  if (mProjection)
    mProjection->Fill(value);
}

void Projector::FillPattern(U8 channel) {
  if (mProjection)
    mProjection->FillPattern(channel);
}

void Projector::DisableBlend(bool disable) {
  if (mProjection && mProjection->isBlendDisabled() != disable) {
    mProjection->DisableBlend(disable);
    setMaskBits(ProjectorParamMask);
  }
}

// The two flags are opposites, so differing values mean the wanted state already holds. Saving the
// old state in mPaintingBefore makes a later switch-on restart the pencil at the tool instead of
// joining up with the old line.
void Projector::DisablePaint(bool disable) {
  if (enabled != disable)
    return;
  mPaintingBefore = enabled;
  enabled = !disable;
  setMaskBits(ProjectorParamMask);
}

void Projector::DrawLine(const Point3F& a, const Point3F& b, F32 halfWidth, U8 value) {
  if (mProjection)
    mProjection->DrawLine(a, b, halfWidth, value, U32(projMode));
}

// The mask name is also the paint file's name, so saving and loading use the same path.
bool Projector::SaveToFile() { return mProjection && mProjection->Save(projMask); }

bool Projector::LoadFromFile() { return mProjection && mProjection->Load(projMask, U32(projMode)); }

bool Projector::TakeSnapshot() { return mProjection && mProjection->TakeSnapshot(); }

bool Projector::RestoreSnapshot() { return mProjection && mProjection->RestoreSnapshot(); }

void Projector::SetProjectionTransform(const Point3F& pos, const Point3F& dir, F32 radius,
                                       F32 dist) {
  lightPos = pos;
  lightDir = dir;
  projRadius = radius;
  projDist = dist;
  setMaskBits(ProjectorParamMask);
}

Point3F Projector::GetProjectedPoint(const Point3F& world) const {
  return mProjection ? mProjection->GetProjectedPoint(world, lightPos, mObjScale)
                     : Point3F(0, 0, 0);
}

Point3F Projector::GetUnprojectedPoint(const Point3F& texel) const {
  return mProjection ? mProjection->GetUnprojectedPoint(texel, lightPos, mObjScale)
                     : Point3F(0, 0, 0);
}

bool Projector::SnapPointToPattern(U8 channel, const Point3F& in, Point3F& out, S32 range,
                                   F32 factor) {
  return mProjection && mProjection->SnapPointToPattern(channel, in, out, range, factor);
}

// Goes from world to texel, snaps there, and converts back. The object serves just as a gate: null
// returns false and leaves out untouched. Past that check out is written even when nothing was
// found, so callers must test the result.
bool Projector::SnapToPattern(S32 channel, const Point3F& world, Point3F& out, SimObject* obj,
                              S32 range, F32 factor) {
  if (!obj)
    return false;
  const Point3F texel = GetProjectedPoint(world);
  Point3F snapped(0, 0, 0);
  const bool found = SnapPointToPattern(U8(channel), texel, snapped, range, factor);
  out = GetUnprojectedPoint(snapped);
  return found;
}

// Without a tool the projector's own position is used, the same fallback as in paintStep.
Point3F Projector::GetToolPosition() {
  if (ShapeBase* tool = findClientShape(toolId))
    return tool->getTransform().getPosition();
  return getTransform().getPosition();
}

U32 Projector::GetFillPercentage(U8 threshold) const {
  const U32 filled = mProjection ? mProjection->GetFillPercentage(threshold) : 0;
  // Here progress means paint removed, so 30 percent still filled reads as 70.
  if (projMode == Substractive)
    return 100 - filled;
  if (projMode == Additive || projMode == Fixed)
    return filled;
  return 0;
}

U32 Projector::TestPattern(U8 channel, U8 checkCoverage, bool brush) const {
  return mProjection ? mProjection->TestPattern(channel, checkCoverage, brush) : 0;
}

U32 Projector::TestPattern(U8 channel, Point2I texel) const {
  return mProjection && mProjection->TestPattern(channel, texel) ? 1 : 0;
}
