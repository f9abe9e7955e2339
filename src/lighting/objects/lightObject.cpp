// qvLightObjectData, qvLightObject and the universal static light (lightObject.h): fields, the
// datablock stream, registration with the light manager, the mount, the ghost update, the spot
// cone's guide lines and the light-object hooks of the lighting system.
#include "lighting/objects/lightObject.h"

#include <cmath>

#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "fx/particle.h"
#include "fx/particleEmitter.h"
#include "fx/particleEmitterNode.h"
#include "game/objects/shapeBase.h"
#include "graphics/wiigl.h"
#include "lighting/lightManager.h"
#include "lighting/lightingModels.h"
#include "math/mathTypes.h"
#include "net/netConnection.h"
#include "platform/consoleLink.h"
#include "scene/sceneGraph.h"
#include "scene/simPath.h"

// Turns a placed light and its datablock into the light record that the light manager draws from.
// The server sends the attached object and the particle emitter as ghost indices, and the client
// turns each index back into a pointer when it first needs the object. `registerLights` ties the
// steps together: it animates the light, fills the object's own `mLightRecord`, lets particles
// replace the colour, filters that colour by zone and hands over the record's address. Moving the
// light sets `mZone` to -1, which makes the next client registration look the zone up again. The
// datablock is shared between lights, so any change made to it during registration is undone
// before the method goes on.
IMPLEMENT_CO_DATABLOCK_V1(qvLightObjectData);
IMPLEMENT_CO_NETOBJECT_V1(qvLightObject);
IMPLEMENT_CO_DATABLOCK_V1(qvUniversalStaticLightData);
IMPLEMENT_CO_NETOBJECT_V1(qvUniversalStaticLight);

namespace {

constexpr F32 kMinSpotAngle = 0.001f;  // degrees; the cone must keep some width
constexpr F32 kMaxSpotAngle = 180.0f;
constexpr U32 kGhostIndexBits = NetConnection::GhostIdBitSize;

// A bool takes a whole byte in the datablock stream, not a single bit. `readByte` must consume the
// same size, or the fields after it are read from the wrong place.
void writeByte(BitStream* stream, bool value) { stream->write(U8(value ? 1 : 0)); }

bool readByte(BitStream* stream) {
  U8 b = 0;
  stream->read(&b);
  return b != 0;
}

F32 unitClamp(F32 v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

// ---- datablock ---------------------------------------------------------------------------------

qvLightObjectData::qvLightObjectData() { mLightingModelName = StringTable->insert(""); }

qvLightObjectData::~qvLightObjectData() {}

void qvLightObjectData::initPersistFields() {
  Parent::initPersistFields();
  typedef qvLightObjectData D;
  addField("StaticLight", TypeBool, Offset(mStaticLight, D));
  addField("SpotLight", TypeBool, Offset(mSpotLight, D));
  addField("SpotAngle", TypeF32, Offset(mSpotAngle, D));
  addField("AdvancedLightingModel", TypeBool, Offset(mAdvancedLightingModel, D));
  addField("EffectsDTSObjects", TypeBool, Offset(mEffectsDTSObjects, D));
  addField("CastsShadows", TypeBool, Offset(mCastsShadows, D));
  addField("ShadowRangeMin", TypeF32, Offset(mShadowRangeMin, D));
  addField("ShadowRangeMax", TypeF32, Offset(mShadowRangeMax, D));
  addField("ShadowFadeScale", TypeF32, Offset(mShadowFadeScale, D));
  addField("DiffuseRestrictZone", TypeBool, Offset(mDiffuseRestrictZone, D));
  addField("AmbientRestrictZone", TypeBool, Offset(mAmbientRestrictZone, D));
  addField("LocalAmbientAmount", TypeF32, Offset(mLocalAmbientAmount, D));
  addField("SmoothSpotLight", TypeBool, Offset(mSmoothSpotLight, D));
  addField("DoubleSidedAmbient", TypeBool, Offset(mDoubleSidedAmbient, D));
  addField("LightingModelName", TypeString, Offset(mLightingModelName, D));
  addField("UseNormals", TypeBool, Offset(mUseNormals, D));
  addField("MountPoint", TypeS32, Offset(mMountPoint, D));
  // Position and rotation are two script views of the same matrix, `mMountTransform`; the stream
  // sends that matrix once.
  addField("MountPosition", TypeMatrixPosition, Offset(mMountTransform, D));
  addField("MountRotation", TypeMatrixRotation, Offset(mMountTransform, D));
}

void qvLightObjectData::clampSpotAngle(bool warn) {
  F32 a = mSpotAngle;
  // NaN is tested first because it fails both range comparisons below and would pass through
  // unchanged. Results: NaN gives 1, 0 gives 0.001, 270 gives 180, and 90 stays 90.
  if (std::isnan(a))
    a = 1.0f;
  else if (a < kMinSpotAngle)
    a = kMinSpotAngle;
  else if (a > kMaxSpotAngle)
    a = kMaxSpotAngle;
  // NaN never equals itself, so a NaN angle does not return here and is replaced; an angle already
  // in range leaves without a warning.
  if (a == mSpotAngle)
    return;
  if (warn)
    Con::warnf("qvLightObjectData(%s): SpotAngle %g is outside (0, 180]; using %g",
               getName() ? getName() : "", double(mSpotAngle), double(a));
  mSpotAngle = a;
}

bool qvLightObjectData::onAdd() {
  if (!Parent::onAdd())
    return false;
  clampSpotAngle(true);
  return true;
}

// The order of the writes is the format: nothing in the stream names a field, so `unpackData` must
// read in exactly this order. Note that the fade scale goes before the two shadow ranges, unlike
// in the field list.
void qvLightObjectData::packData(BitStream* stream) {
  Parent::packData(stream);
  writeByte(stream, mStaticLight);
  writeByte(stream, mSpotLight);
  stream->write(mSpotAngle);
  writeByte(stream, mAdvancedLightingModel);
  writeByte(stream, mEffectsDTSObjects);
  writeByte(stream, mCastsShadows);
  stream->write(mShadowFadeScale);
  stream->write(mShadowRangeMin);
  stream->write(mShadowRangeMax);
  writeByte(stream, mDiffuseRestrictZone);
  writeByte(stream, mAmbientRestrictZone);
  stream->write(mLocalAmbientAmount);
  writeByte(stream, mSmoothSpotLight);
  writeByte(stream, mDoubleSidedAmbient);
  stream->writeString(mLightingModelName);
  writeByte(stream, mUseNormals);
  stream->write(mMountPoint);
  stream->writeAffineTransform(mMountTransform);
}

void qvLightObjectData::unpackData(BitStream* stream) {
  Parent::unpackData(stream);
  mStaticLight = readByte(stream);
  mSpotLight = readByte(stream);
  stream->read(&mSpotAngle);
  mAdvancedLightingModel = readByte(stream);
  mEffectsDTSObjects = readByte(stream);
  mCastsShadows = readByte(stream);
  stream->read(&mShadowFadeScale);
  stream->read(&mShadowRangeMin);
  stream->read(&mShadowRangeMax);
  mDiffuseRestrictZone = readByte(stream);
  mAmbientRestrictZone = readByte(stream);
  stream->read(&mLocalAmbientAmount);
  mSmoothSpotLight = readByte(stream);
  mDoubleSidedAmbient = readByte(stream);
  char name[BitStream::StringBufferSize];  // readString stops at 255 characters
  stream->readString(name);
  // `name` is a stack buffer that dies with this call, so the member keeps the string table's
  // pointer instead.
  mLightingModelName = StringTable->insert(name);
  mUseNormals = readByte(stream);
  stream->read(&mMountPoint);
  stream->readAffineTransform(&mMountTransform);
  // The server warned when the block was added; a value from the wire is only kept usable.
  clampSpotAngle(false);
}

qvUniversalStaticLightData::~qvUniversalStaticLightData() {}

// ---- animation switches ------------------------------------------------------------------------

void qvLightObject::qvAnimateState::qvCopyState(const qvLightObjectData* data) {
  // First step of a save, disable, restore sequence used by `registerLights`. The five switches
  // live in the datablock, which other lights may share, so the copy is what allows them to be put
  // back.
  colour = data->mUseColour;
  brightness = data->mUseBrightness;
  radius = data->mUseRadius;
  offsets = data->mUseOffsets;
  rotation = data->mUseRotation;
}

// Saves nothing itself: call `qvCopyState` first, or the datablock's own settings are lost.
void qvLightObject::qvAnimateState::qvDisableState(qvLightObjectData* data) {
  data->mUseColour = data->mUseBrightness = data->mUseRadius = data->mUseOffsets =
      data->mUseRotation = false;
}

void qvLightObject::qvAnimateState::qvRestoreState(qvLightObjectData* data) const {
  data->mUseColour = colour;
  data->mUseBrightness = brightness;
  data->mUseRadius = radius;
  data->mUseOffsets = offsets;
  data->mUseRotation = rotation;
}

// ---- object ------------------------------------------------------------------------------------

qvLightObject::qvLightObject() { mParticleEmitterName = StringTable->insert(""); }

qvLightObject::~qvLightObject() {
  mEmitter = nullptr;
  mAttachedObject = nullptr;
}

qvUniversalStaticLight::~qvUniversalStaticLight() {}

void qvLightObject::initPersistFields() {
  Parent::initPersistFields();
  addField("ParticleColorAttenuation", TypeF32, Offset(mParticleColorAttenuation, qvLightObject));
  addField("ParticleEmitterName", TypeString, Offset(mParticleEmitterName, qvLightObject));
}

bool qvLightObject::onAdd() {
  if (!Parent::onAdd())
    return false;
  if (isServerObject())
    setMaskBits(0xFFFFFFFFu);
  return true;
}

void qvLightObject::inspectPostApply() {
  Parent::inspectPostApply();
  // An edit may have touched any field, so every section is marked for sending; this also makes
  // `packUpdate` work out the emitter and attachment indices again.
  setMaskBits(0xFFFFFFFFu);
}

bool qvLightObject::onNewDataBlock(GameBaseData* data) {
  // A datablock of another type leaves `mDataBlock` null and is refused. `registerLights`,
  // `groupLight` and `renderObject` therefore test the pointer before they use it.
  mDataBlock = dynamic_cast<qvLightObjectData*>(data);
  if (!mDataBlock)
    return false;
  return Parent::onNewDataBlock(data);
}

void qvLightObject::setTransform(const MatrixF& mat) {
  Parent::setTransform(mat);
  // -1 means the zone is unknown. A light mounted on a shape passes through here each time its
  // position is calculated, so its zone is looked up again at each client registration.
  mZone = -1;
}

void qvLightObject::attachToObject(GameBase* obj) {
  if (!isServerObject())
    return;
  // Makes the light tick after the object it follows. The ghost index is not worked out here
  // because it depends on the connection; `packUpdate` does that.
  processAfter(obj);
  mAttachedObject = obj;
  setMaskBits(qvAttachmentMask);
}

void qvLightObject::detachFromObject() {
  if (!isServerObject())
    return;
  clearProcessAfter();
  mAttachedObject = nullptr;
  // The next update finds no attached object, so it writes the section with its inner flag false,
  // and the client drops its own attachment.
  setMaskBits(qvAttachmentMask);
}

ParticleEmitterNode* qvLightObject::findEmitterNode() const {
  if (!mParticleEmitterName || !mParticleEmitterName[0])
    return nullptr;
  ParticleEmitterNode* node = nullptr;
  Sim::findObject(mParticleEmitterName, node);
  return node;
}

// Ghost indices belong to one connection but are stored in the object, so `packUpdate` calls this
// just before it writes them. An emitter node that exists but has no ghost on this connection is
// put in scope for always, so that its index can be sent by a later update.
void qvLightObject::qvCalculateParticleSystemInfo(NetConnection* connection) {
  mEmitterFound = false;
  if (ParticleEmitterNode* node = findEmitterNode()) {
    mEmitterFound = true;
    const S32 index = connection ? connection->getGhostIndex(node) : -1;
    if (index > -1)
      mEmitterIndex = index;
    else
      node->setScopeAlways();
  } else if (!mParticleEmitterName || !mParticleEmitterName[0]) {
    mEmitterIndex = -1;
  }
  // Reset first, so a detached object, or one without a ghost on this connection, is sent as "not
  // attached".
  mAttachedIndex = -1;
  if (GameBase* obj = mAttachedObject) {
    const S32 index = connection ? connection->getGhostIndex(obj) : -1;
    if (index > -1)
      mAttachedIndex = index;
  }
}

void qvLightObject::processTick(const Move* move) {
  Parent::processTick(move);
  if (!isServerObject())
    return;
  // Retries until the node has a ghost index: the mask bit asks for another update, which runs the
  // lookup again. `mEmitterFound` is set by that lookup, so a light whose name matched nothing
  // does not search by name on each tick.
  if (mEmitterFound && mEmitterIndex == -1 && findEmitterNode())
    setMaskBits(qvParticleMask);
  // The same retry for the attached object, whose ghost may reach the client later than the
  // light's own.
  if (mAttachedObject && mAttachedIndex == -1)
    setMaskBits(qvAttachmentMask);
}

U32 qvLightObject::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  // Must come before the flags below, which depend on the fresh indices.
  if (mask & (qvParticleMask | qvAttachmentMask))
    qvCalculateParticleSystemInfo(connection);
  if (stream->writeFlag(mask & qvConfigChangeMask))
    stream->write(mParticleColorAttenuation);
  // The second flag is written only if the first is true. A clear mask bit writes 0; a set bit
  // with index -1 writes 1, 0; a set bit with index 5 writes 1, 1 and then 5 in `kGhostIndexBits`
  // bits. `unpackUpdate` reads the same nesting.
  if (stream->writeFlag(mask & qvParticleMask) && stream->writeFlag(mEmitterIndex > -1))
    stream->writeInt(mEmitterIndex, kGhostIndexBits);
  if (stream->writeFlag(mask & qvAttachmentMask) && stream->writeFlag(mAttachedIndex > -1))
    stream->writeInt(mAttachedIndex, kGhostIndexBits);
  return retMask;
}

void qvLightObject::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag())
    stream->read(&mParticleColorAttenuation);
  if (stream->readFlag()) {
    const S32 index = stream->readFlag() ? S32(stream->readInt(kGhostIndexBits)) : -1;
    if (index != mEmitterIndex)
      mEmitter = nullptr;  // resolved again at the next registration
    mEmitterIndex = index;
  }
  if (stream->readFlag()) {
    if (stream->readFlag()) {
      const S32 index = S32(stream->readInt(kGhostIndexBits));
      // Only a changed index drops the resolved pointer; the same index sent again keeps it.
      // `calculateLightPosition` resolves the new one.
      if (index != mAttachedIndex)
        mAttachedObject = nullptr;
      mAttachedIndex = index;
      mAttached = true;
    } else {
      mAttachedIndex = -1;
      mAttachedObject = nullptr;
      mAttached = false;
    }
  }
}

// ---- mount -------------------------------------------------------------------------------------

void qvLightObject::calculateLightPosition() {
  if (mAttachedIndex == -1)
    return;
  // The index can arrive before the object's ghost does, so the lookup is repeated on each call
  // until it succeeds.
  if (!mAttachedObject) {
    NetConnection* server = NetConnection::getConnectionToServer();
    if (server)
      mAttachedObject = dynamic_cast<GameBase*>(server->resolveGhost(mAttachedIndex));
  }
  GameBase* obj = mAttachedObject;
  if (!obj) {
    // Not (or no longer) there: the light stays at its own transform.
    mAnimationPosition = getRenderTransform().getPosition();
    return;
  }
  if (ShapeBase* shape = dynamic_cast<ShapeBase*>(obj)) {
    MatrixF mount;
    shape->getRenderMountTransform(U32(mMountPoint), &mount);
    MatrixF m;
    // The datablock's offset is applied in the space of the mount node. With an unrotated mount at
    // (10, 0, 2) and an offset of (0, 1, 0), the light stands at (10, 1, 2).
    m.mul(mount, mMountTransform);
    mAnimationPosition = m.getPosition();
    setTransform(m);
  } else {
    // An object that is not a shape has no mount nodes, so only its position is followed; the
    // mount offset and the object's rotation are not applied.
    mAnimationPosition = obj->getPosition();
    setPosition(mAnimationPosition);
  }
}

// ---- registration ------------------------------------------------------------------------------

ColorF qvLightObject::collectiveColor(const ParticleEmitter* emitter) {
  ColorF sum = {0, 0, 0, 1};
  U32 count = 0;
  // Red, green and blue are averaged over the emitter's particles: reds of 0.2 and 0.6 give 0.4. A
  // null emitter or an empty list skips the division and leaves black.
  for (const Particle* p = emitter ? emitter->getParticles() : nullptr; p; p = p->next) {
    sum.red += p->color.red;
    sum.green += p->color.green;
    sum.blue += p->color.blue;
    sum.alpha += p->color.alpha;
    count++;
  }
  if (count > 0) {
    const F32 inv = 1.0f / F32(count);
    sum.red *= inv;
    sum.green *= inv;
    sum.blue *= inv;
    sum.alpha *= inv;
  }
  return sum;
}

// Replaces the animated colour in the record with the particles' mean colour times the
// attenuation. Without an emitter index or a resolved emitter it returns early, and the animated
// colour stands.
void qvLightObject::applyParticleColour() {
  if (mEmitterIndex <= -1)
    return;
  bool firstResolution = false;
  if (!mEmitter && isClientObject()) {
    NetConnection* server = NetConnection::getConnectionToServer();
    ParticleEmitterNode* node =
        server ? dynamic_cast<ParticleEmitterNode*>(server->resolveGhost(mEmitterIndex)) : nullptr;
    if (node) {
      // The node can be present before its emitter is. `mEmitter` then stays null and the next
      // registration tries again.
      mEmitter = node->getEmitter();
      firstResolution = !mEmitter.isNull();
    }
  }
  if (!mEmitter)
    return;
  const ColorF c = collectiveColor(mEmitter);
  const F32 k = mParticleColorAttenuation;
  ColorF& out = mLightRecord.mColor;
  out = {c.red * k, c.green * k, c.blue * k, c.alpha * k};
  // The call that resolves the emitter keeps the raw product, while later calls limit it: 0.8 with
  // an attenuation of 2 is 1.6 at first and 1 afterwards.
  if (!firstResolution)
    out = {unitClamp(out.red), unitClamp(out.green), unitClamp(out.blue), unitClamp(out.alpha)};
  mLightRecord.mParticleDriven = true;
}

void qvLightObject::registerLights(LightManager* manager, bool staticLighting) {
  if (!mEnable || !mDataBlock)
    return;
  qvLightObjectData& d = *mDataBlock;

  qvAnimateState saved;
  // For static lighting the animation switches are turned off around `AnimateLight`, then restored
  // before any of the returns below, so the shared datablock never stays altered.
  if (staticLighting) {
    saved.qvCopyState(&d);
    qvAnimateState::qvDisableState(&d);
  }
  // `calculateLightPosition` reads the object's own copies, so they are refreshed from the
  // datablock before the animation step.
  mMountPoint = d.mMountPoint;
  mMountTransform = d.mMountTransform;
  AnimateLight();
  if (staticLighting)
    saved.qvRestoreState(&d);

  if (!d.mLightOn)
    return;
  // A light that is not static registers only in the dynamic pass. A static light registers in the
  // static pass, and in the dynamic pass too if it affects DTS objects.
  const bool wanted = d.mStaticLight ? (staticLighting || d.mEffectsDTSObjects) : !staticLighting;
  if (!wanted)
    return;

  LightInfo& l = mLightRecord;
  // The record is reused between registrations, so values from last time must be overwritten.
  // `mParticleDriven` is cleared here and set again by `applyParticleColour` if particles supply
  // the colour.
  l.mPos = mAnimationPosition;
  l.mColor = mAnimationColour;
  l.mAmbient = {0, 0, 0, 1};
  l.mRadius = mAnimationRadius;
  l.mCastsShadows = d.mCastsShadows;
  l.mShadowFadeScale = d.mShadowFadeScale;
  l.mShadowRangeMin = d.mShadowRangeMin;
  l.mShadowRangeMax = d.mShadowRangeMax;
  l.mDiffuseRestrictZone = d.mDiffuseRestrictZone;
  l.mAmbientRestrictZone = d.mAmbientRestrictZone;
  l.mLocalAmbientAmount = d.mLocalAmbientAmount;
  l.mSmoothSpotLight = d.mSmoothSpotLight;
  l.mDoubleSidedAmbient = d.mDoubleSidedAmbient;
  l.mUseNormals = d.mUseNormals;
  l.mParticleDriven = false;
  // A model named in the datablock wins; the advanced flag only chooses between the two built-in
  // names when no name is given.
  if (d.mLightingModelName && d.mLightingModelName[0])
    l.mLightingModel = d.mLightingModelName;
  else
    l.mLightingModel = d.mAdvancedLightingModel ? qvLightingModels::qvGetAdvancedLightingModelName()
                                                : qvLightingModels::qvGetStockLightingModelName();
  l.mLightingTransform = getTransform();
  // Leaves the rotation alone in the lighting transform; the position is carried by `mPos`.
  l.mLightingTransform.setPosition(Point3F(0, 0, 0));
  l.mCacheable = true;

  // The zone search runs only on the client and only after a move or before the first lookup. The
  // change count rises with it.
  if (mZone == -1 && isClientObject() && gClientSceneGraph) {
    SceneObject* owner = nullptr;
    U32 zone = 0;
    gClientSceneGraph->findZone(getPosition(), owner, zone);
    mZone = S32(zone);
    l.mChangeCount++;
  }
  l.mZones[0] = mZone;
  l.mZones[1] = -1;
  // The second slot takes the first current zone that differs from the main one: main zone 3 with
  // current zones 3, 5, 7 gives 3 and 5. If none differs, it stays -1.
  for (U32 i = 0; i < getNumCurrZones(); i++) {
    const S32 z = S32(getCurrZone(i));
    if (z != mZone) {
      l.mZones[1] = z;
      break;
    }
  }

  // Must run before the filter, so that particle colours are filtered by zone like any others, and
  // before the black test, which drops a light that would add nothing.
  applyParticleColour();
  LightManager::qvGetFilteredLightColor(l.mColor, l.mAmbient, mZone);
  if (l.mColor.red == 0.0f && l.mColor.green == 0.0f && l.mColor.blue == 0.0f)
    return;

  if (d.mSpotLight) {
    l.mType = d.mStaticLight ? LightInfo::SGStaticSpot : LightInfo::Spot;
    const MatrixF& t = getTransform();
    Point3F tip(0, 0, 1), origin(0, 0, 0);
    t.mulP(tip);
    t.mulP(origin);
    // Subtracting the transformed origin cancels the translation and leaves the object's z axis in
    // world space.
    l.mDirection = tip - origin;
    l.mSpotAngle = d.mSpotAngle;
    Point3F n = -l.mDirection;
    n.normalizeSafe();
    // The plane passes through the light and faces backwards, so points in front of the light lie
    // on its negative side. For a light at (0, 0, 10) pointing down, n is (0, 0, 1) and d is -10;
    // a point at height 4 gives 4 - 10 = -6.
    l.mSpotPlane = PlaneF(n.x, n.y, n.z, -mDot(n, l.mPos));
  } else {
    l.mType = d.mStaticLight ? LightInfo::SGStaticPoint : LightInfo::Point;
  }
  if (manager)
    manager->qvRegisterGlobalLight(&l);
}

// Returns the record as the last `registerLights` left it; nothing is recalculated here.
LightInfo* qvLightObject::groupLight() {
  if (!mEnable || !mDataBlock || !mDataBlock->mStaticLight || !mDataBlock->mLightOn)
    return nullptr;
  return &mLightRecord;
}

// ---- drawing -----------------------------------------------------------------------------------

void qvLightObject::renderObject(SceneState* state, SceneRenderImage* image) {
  // Reset first, so the count reads 0 whenever the method returns before the cone is drawn.
  mLastConeLines = 0;
  if (mDataBlock && (mDataBlock->mFlareOn || gEditingMission))
    Parent::renderObject(state, image);
  if (!mDataBlock || !mDataBlock->mSpotLight || !gEditingMission)
    return;
  const F32 r = mDataBlock->mRadius;
  // The spot angle is the full width of the cone, so each edge leans by half of it. With radius 10
  // and angle 60, s is 5 and c about 8.66, which keeps each edge 10 long.
  const F32 a = mDegToRad(mDataBlock->mSpotAngle * 0.5f);
  const F32 s = r * mSin(a), c = r * mCos(a);
  Point3F apex(0, 0, 0), axis(0, 0, r);
  Point3F edges[4] = {{s, 0, c}, {0, s, c}, {-s, 0, c}, {0, -s, c}};
  mObjToWorld.mulP(apex);
  mObjToWorld.mulP(axis);
  for (Point3F& e : edges)
    mObjToWorld.mulP(e);
  // One and zero make the lines overwrite what is behind them instead of blending with it.
  wiiglBlendFunc(GL_ONE, GL_ZERO);
  wiiglEnable(GL_DEPTH_TEST);
  wiiglDisable(GL_TEXTURE_2D);
  wiiglBegin(GL_LINES);
  wiiglColor3f(0, 1, 0);
  wiiglVertex3fv(&apex.x);
  wiiglVertex3fv(&axis.x);
  wiiglColor3f(1, 1, 0);
  for (const Point3F& e : edges) {
    wiiglVertex3fv(&apex.x);
    wiiglVertex3fv(&e.x);
  }
  wiiglEnd();
  // One line for the axis and four for the edges.
  mLastConeLines = 5;
}

// ---- script ------------------------------------------------------------------------------------

ConsoleMethod(qvLightObject, attachToObject, void, 3, 3, "") {
  (void)argc;
  GameBase* obj = nullptr;
  // A name or id that finds no object does nothing, so an existing attachment stays; only
  // `detachFromObject` removes it.
  if (Sim::findObject(argv[2], obj) && obj)
    object->attachToObject(obj);
}

ConsoleMethod(qvLightObject, detachFromObject, void, 2, 2, "") {
  (void)argc;
  (void)argv;
  object->detachFromObject();
}

// ---- hooks -------------------------------------------------------------------------------------

namespace {

// Gives null for a ghost of another class. A null ghost is also accepted, since `dynamic_cast` of
// null yields null.
LightInfo* groupLightOf(NetObject* ghost) {
  qvLightObject* light = dynamic_cast<qvLightObject*>(ghost);
  return light ? light->groupLight() : nullptr;
}

bool isLightObject(SimObject* obj) { return dynamic_cast<qvLightObject*>(obj) != nullptr; }

// The entries must follow the order of the table's members. Static storage keeps the installed
// pointer valid for the whole run.
const LightObjectHooks::Table kLightObjectTable = {groupLightOf, isLightObject};

}  // namespace

void lightObjectsInstallHooks() { LightObjectHooks::install(&kLightObjectTable); }
