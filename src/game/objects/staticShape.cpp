// StaticShape, StaticShapeData, ScopeAlwaysShape and their script methods (staticShape.h).
#include "game/objects/staticShape.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "game/moveManager.h"
#include "net/netConnection.h"
#include "shapes/tsShape.h"

// Implements a placed shape object and its datablock, from setup through ticking to shadows and
// network updates. The datablock's settings cross in packData and unpackData, and onAdd folds its
// type bits into the object before it enters the scene. From then on, setTransform, onUnmount and
// inspectPostApply mark what changed, packUpdate writes the marked parts and unpackUpdate applies
// them on the ghost. While the object is mounted, its transform comes from the mount at each tick
// and interpolation step instead.
IMPLEMENT_CO_DATABLOCK_V1(StaticShapeData);
IMPLEMENT_CO_NETOBJECT_V1(StaticShape);
IMPLEMENT_CO_DATABLOCK_V1(ScopeAlwaysShapeData);
IMPLEMENT_CO_NETOBJECT_V1(ScopeAlwaysShape);

namespace {
// Keeps the datablock away from bits 24 to 31: a dynamicType of -1 contributes 0x00FFFFFF, so it
// can't switch on bit 28, which ScopeAlwaysShape sets for itself.
constexpr U32 kDynamicTypeBits = 0x00FFFFFFu;
}

// ---- datablock ---------------------------------------------------------------------------------

StaticShapeData::StaticShapeData() {
  shadowEnable = true;
  // While this is false, shadowIsMoving gives false whatever isMovable says.
  shadowCanMove = false;
  shadowCanAnimate = true;
  genericShadowLevel = 0.7f;
  noShadowLevel = 0.2f;
}

void StaticShapeData::initPersistFields() {
  Parent::initPersistFields();
  addField("isMovable", TypeBool, Offset(isMovable, StaticShapeData));
  addField("noIndividualDamage", TypeBool, Offset(noIndividualDamage, StaticShapeData));
  addField("dynamicType", TypeS32, Offset(dynamicType, StaticShapeData));
}

void StaticShapeData::packData(BitStream* stream) {
  Parent::packData(stream);
  stream->writeFlag(isMovable);
  stream->writeFlag(noIndividualDamage);
  // The cast keeps the bit pattern, so -1 travels as 0xFFFFFFFF and unpackData casts it back to
  // -1.
  stream->write(U32(dynamicType));
}

void StaticShapeData::unpackData(BitStream* stream) {
  Parent::unpackData(stream);
  isMovable = stream->readFlag();
  noIndividualDamage = stream->readFlag();
  U32 type = 0;
  stream->read(&type);
  dynamicType = S32(type);
}

// ---- object ------------------------------------------------------------------------------------

StaticShape::StaticShape() { mTypeMask |= StaticObjectType | StaticShapeObjectType; }

void StaticShape::initPersistFields() {
  Parent::initPersistFields();
  addLightingFields();
}

bool StaticShape::onAdd() {
  // Without a datablock the add fails here, before the object reaches the scene or any script.
  if (!Parent::onAdd() || !mStaticData)
    return false;
  mTypeMask |= U32(mStaticData->dynamicType) & kDynamicTypeBits;
  addToScene();
  if (isServerObject())
    scriptOnAdd();
  return true;
}

void StaticShape::onRemove() {
  // Mirrors onAdd in reverse, so the script still finds the object in the scene.
  if (isServerObject())
    scriptOnRemove();
  removeFromScene();
  Parent::onRemove();
}

bool StaticShape::onNewDataBlock(GameBaseData* data) {
  return newDataBlockStep(data, mStaticData, [&] { return Parent::onNewDataBlock(data); });
}

void StaticShape::inspectPostApply() {
  Parent::inspectPostApply();
  // An edit may have touched any field, so every part is marked for sending, lighting included.
  if (isServerObject())
    setMaskBits(0xFFFFFFFFu);
}

void StaticShape::setTransform(const MatrixF& mat) {
  Parent::setTransform(mat);
  setMaskBits(PositionMask);
}

void StaticShape::onUnmount(ShapeBase*, S32) {
  // No "onUnmount" script call for a static shape: only the new position is sent.
  setMaskBits(PositionMask);
}

void StaticShape::processTick(const Move* move) {
  Parent::processTick(move);
  // The move's triggers 0 and 1 press image slots 0 and 1 while Enabled.
  if (move && mDamageState == Enabled) {
    setImageTriggerState(0, move->trigger[0]);
    setImageTriggerState(1, move->trigger[1]);
  }
  if (mMount.object) {
    MatrixF mat;
    mMount.object->getMountTransform(mMount.node, &mat);
    // The base version is called directly because this class's setTransform would set PositionMask
    // on every mounted tick.
    SceneObject::setTransform(mat);
    setRenderTransform(mat);
  }
}

void StaticShape::interpolateTick(F32 delta) {
  Parent::interpolateTick(delta);
  if (mMount.object) {
    MatrixF mat;
    mMount.object->getMountTransform(mMount.node, &mat);
    // Only the render transform follows the mount between ticks; the object's own transform waits
    // for processTick.
    setRenderTransform(mat);
  }
}

bool StaticShape::shadowIsMoving() const {
  return mStaticData && mStaticData->shadowCanMove && mStaticData->isMovable;
}

bool StaticShape::shadowIsAnimating() const {
  if (!mStaticData || !mStaticData->shadowCanAnimate)
    return false;
  const TSShape* shape = getShape();
  // A missing shape counts as animating; a shape that is present does so only if it has at least
  // one sequence.
  return !shape || !shape->sequences.empty();
}

void StaticShape::renderShadow(F32 distance, F32 fogAmount) {
  if (!mStaticData || !mStaticData->shadowEnable)
    return;
  mShadows.qvRender(this, mShapeInstance, distance, fogAmount, mStaticData->genericShadowLevel,
                    mStaticData->noShadowLevel, ShadowWholeShape, shadowIsMoving(),
                    shadowIsAnimating());
}

U32 StaticShape::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & PositionMask)) {
    stream->writeAffineTransform(mObjToWorld);
    stream->write(mObjScale.x);
    stream->write(mObjScale.y);
    stream->write(mObjScale.z);
  }
  // Written without a mask bit, so the flag accompanies each update whatever caused it.
  stream->writeFlag(mPowered);
  if (stream->writeFlag(mask & LightingMask)) {
    packLightingBlock(connection, stream);
  }
  // Position and lighting are written whole when marked, so only the parent's leftover bits are
  // handed back.
  return retMask;
}

void StaticShape::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  // After a parent error the stream position can't be relied on, so nothing more is read.
  if (NetConnection::getLastError()[0])
    return;
  if (stream->readFlag()) {
    MatrixF mat;
    stream->readAffineTransform(&mat);
    // Applies the received position without marking PositionMask on the ghost.
    SceneObject::setTransform(mat);
    setRenderTransform(mat);
    Point3F scale;
    stream->read(&scale.x);
    stream->read(&scale.y);
    stream->read(&scale.z);
    setScale(scale);
  }
  mPowered = stream->readFlag();
  if (stream->readFlag()) {
    unpackLightingBlock(stream);
  }
}

ScopeAlwaysShape::ScopeAlwaysShape() {
  mNetworkFlags |= GhostableFlag | ScopeAlwaysFlag;
  mTypeMask |= StaticGeometryBit;
}

// ---- script methods ----------------------------------------------------------------------------

ConsoleMethod(StaticShape, setPoweredState, void, 3, 3, "(bool powered)") {
  if (object->isServerObject())
    object->setPowered(dAtob(argv[2]));
}

ConsoleMethod(StaticShape, getPoweredState, bool, 2, 2, "()") {
  // On a client object this is false even when the ghost's received flag is set.
  return object->isServerObject() && object->isPowered();
}
