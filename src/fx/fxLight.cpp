// fxLightData and fxLight: fields, life cycle, key-string animation, registration with the light
// manager and the ghost update (fxLight.h). The drawing side is fxLightFlare.cpp.
#include "fx/fxLight.h"

#include "console/consoleTypes.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "fx/fxFlare_local.h"
#include "game/objects/shapeBase.h"
#include "lighting/lightManager.h"
#include "math/mathTypes.h"
#include "platform/consoleLink.h"

// Gives a mission light its settings, its animation and its network updates. The datablock carries
// the shared settings to clients through packData and unpackData, while each light sends only its
// transform, enable state and icon size. ResetAnimation validates the datablock and caches key
// counts and key rates. AnimateLight then turns real elapsed time into the current colour,
// brightness, radius, rotation and position. registerLights drives that step and copies the
// results into mLight for the light manager. A change to a key string or cycle time needs
// ResetAnimation before AnimateLight can follow it correctly, because the counts and rates are
// cached.
IMPLEMENT_CO_DATABLOCK_V1(fxLightData);
IMPLEMENT_CO_NETOBJECT_V1(fxLight);

namespace {

const char* const kIconName = "common/lighting/fxlighticon.png";
// Shortest cycle in seconds. CheckAnimationKeys and AnimateLight must use the same floor, so that
// elapsed x rate reaches the last key exactly at the end of a cycle: three keys over 0.1 s give a
// rate of 20, and 0.1 x 20 = 2, the last index.
constexpr F32 kMinCycleTime = 0.1f;

}  // namespace

// ---- datablock ---------------------------------------------------------------------------------

fxLightData::fxLightData() {
  mFlareBitmap = FxFlare::intern("");
  // Three keys at steps 0, 25 and 0: by default a channel runs from its minimum to its maximum and
  // back within one cycle, so the loop joins without a jump.
  mRedKeys = mGreenKeys = mBlueKeys = mBrightnessKeys = mRadiusKeys = mOffsetKeys =
      mRotationKeys = FxFlare::intern("AZA");
}

fxLightData::~fxLightData() {}

// The quoted names are the script interface and differ from some members: the Anim... fields set
// the mUse... switches. Renaming a member is free, but renaming a string breaks scripts and
// missions that set it.
void fxLightData::initPersistFields() {
  Parent::initPersistFields();
  typedef fxLightData D;
  addField("LightOn", TypeBool, Offset(mLightOn, D));
  addField("Radius", TypeF32, Offset(mRadius, D));
  addField("Brightness", TypeF32, Offset(mBrightness, D));
  addField("Colour", TypeColorF, Offset(mColour, D));
  addField("FlareOn", TypeBool, Offset(mFlareOn, D));
  addField("FlareTP", TypeBool, Offset(mFlareTP, D));
  addField("FlareBitmap", TypeFilename, Offset(mFlareBitmap, D));
  addField("FlareColour", TypeColorF, Offset(mFlareColour, D));
  addField("ConstantSizeOn", TypeBool, Offset(mConstantSizeOn, D));
  addField("ConstantSize", TypeF32, Offset(mConstantSize, D));
  addField("NearSize", TypeF32, Offset(mNearSize, D));
  addField("FarSize", TypeF32, Offset(mFarSize, D));
  addField("NearDistance", TypeF32, Offset(mNearDistance, D));
  addField("FarDistance", TypeF32, Offset(mFarDistance, D));
  addField("FadeTime", TypeF32, Offset(mFadeTime, D));
  addField("BlendMode", TypeS32, Offset(mBlendMode, D));
  addField("AnimColour", TypeBool, Offset(mUseColour, D));
  addField("AnimBrightness", TypeBool, Offset(mUseBrightness, D));
  addField("AnimRadius", TypeBool, Offset(mUseRadius, D));
  addField("AnimOffsets", TypeBool, Offset(mUseOffsets, D));
  addField("AnimRotation", TypeBool, Offset(mUseRotation, D));
  addField("LinkFlare", TypeBool, Offset(mLinkFlare, D));
  addField("LinkFlareSize", TypeBool, Offset(mLinkFlareSize, D));
  addField("MinColour", TypeColorF, Offset(mMinColour, D));
  addField("MaxColour", TypeColorF, Offset(mMaxColour, D));
  addField("MinBrightness", TypeF32, Offset(mMinBrightness, D));
  addField("MaxBrightness", TypeF32, Offset(mMaxBrightness, D));
  addField("MinRadius", TypeF32, Offset(mMinRadius, D));
  addField("MaxRadius", TypeF32, Offset(mMaxRadius, D));
  addField("StartOffset", TypePoint3F, Offset(mStartOffset, D));
  addField("EndOffset", TypePoint3F, Offset(mEndOffset, D));
  addField("MinRotation", TypeF32, Offset(mMinRotation, D));
  addField("MaxRotation", TypeF32, Offset(mMaxRotation, D));
  addField("SingleColourKeys", TypeBool, Offset(mSingleColourKeys, D));
  addField("RedKeys", TypeString, Offset(mRedKeys, D));
  addField("GreenKeys", TypeString, Offset(mGreenKeys, D));
  addField("BlueKeys", TypeString, Offset(mBlueKeys, D));
  addField("BrightnessKeys", TypeString, Offset(mBrightnessKeys, D));
  addField("RadiusKeys", TypeString, Offset(mRadiusKeys, D));
  addField("OffsetKeys", TypeString, Offset(mOffsetKeys, D));
  addField("RotationKeys", TypeString, Offset(mRotationKeys, D));
  addField("ColourTime", TypeF32, Offset(mColourTime, D));
  addField("BrightnessTime", TypeF32, Offset(mBrightnessTime, D));
  addField("RadiusTime", TypeF32, Offset(mRadiusTime, D));
  addField("OffsetTime", TypeF32, Offset(mOffsetTime, D));
  addField("RotationTime", TypeF32, Offset(mRotationTime, D));
  addField("LerpColour", TypeBool, Offset(mLerpColour, D));
  addField("LerpBrightness", TypeBool, Offset(mLerpBrightness, D));
  addField("LerpRadius", TypeBool, Offset(mLerpRadius, D));
  addField("LerpOffset", TypeBool, Offset(mLerpOffset, D));
  addField("LerpRotation", TypeBool, Offset(mLerpRotation, D));
}

bool fxLightData::onAdd() { return Parent::onAdd(); }

// The stream carries no field names, so order and width are the whole format. Some booleans go
// through writeByte and others as single-bit flags; changing one kind for the other, or moving a
// line, shifts everything read after it unless unpackData changes too.
void fxLightData::packData(BitStream* stream) {
  Parent::packData(stream);
  FxFlare::writeByte(stream, mLightOn);
  stream->write(mRadius);
  stream->write(mBrightness);
  stream->write(mColour);
  stream->writeString(mFlareBitmap);
  // FlareColour is sent before FlareOn and FlareTP, unlike the order in initPersistFields;
  // unpackData follows this order, not that of the field list.
  stream->write(mFlareColour);
  FxFlare::writeByte(stream, mFlareOn);
  FxFlare::writeByte(stream, mFlareTP);
  FxFlare::writeByte(stream, mConstantSizeOn);
  stream->write(mConstantSize);
  stream->write(mNearSize);
  stream->write(mFarSize);
  stream->write(mNearDistance);
  stream->write(mFarDistance);
  stream->write(mFadeTime);
  stream->write(mBlendMode);
  stream->writeFlag(mUseColour);
  stream->writeFlag(mUseBrightness);
  stream->writeFlag(mUseRadius);
  stream->writeFlag(mUseOffsets);
  stream->writeFlag(mUseRotation);
  stream->writeFlag(mLinkFlare);
  stream->writeFlag(mLinkFlareSize);
  stream->write(mMinColour);
  stream->write(mMaxColour);
  stream->write(mMinBrightness);
  stream->write(mMaxBrightness);
  stream->write(mMinRadius);
  stream->write(mMaxRadius);
  stream->write(mStartOffset.x);
  stream->write(mStartOffset.y);
  stream->write(mStartOffset.z);
  stream->write(mEndOffset.x);
  stream->write(mEndOffset.y);
  stream->write(mEndOffset.z);
  stream->write(mMinRotation);
  stream->write(mMaxRotation);
  stream->writeFlag(mSingleColourKeys);
  stream->writeString(mRedKeys);
  stream->writeString(mGreenKeys);
  stream->writeString(mBlueKeys);
  stream->writeString(mBrightnessKeys);
  stream->writeString(mRadiusKeys);
  stream->writeString(mOffsetKeys);
  stream->writeString(mRotationKeys);
  stream->write(mColourTime);
  stream->write(mBrightnessTime);
  stream->write(mRadiusTime);
  stream->write(mOffsetTime);
  stream->write(mRotationTime);
  stream->writeFlag(mLerpColour);
  stream->writeFlag(mLerpBrightness);
  stream->writeFlag(mLerpRadius);
  stream->writeFlag(mLerpOffset);
  stream->writeFlag(mLerpRotation);
}

// Mirror of packData, line for line. Values are stored as they arrive; the limits on distances and
// blend mode are applied later by ResetAnimation, and the floor on cycle times by AnimateLight.
void fxLightData::unpackData(BitStream* stream) {
  Parent::unpackData(stream);
  mLightOn = FxFlare::readByte(stream);
  stream->read(&mRadius);
  stream->read(&mBrightness);
  stream->read(&mColour);
  mFlareBitmap = FxFlare::readInterned(stream);
  stream->read(&mFlareColour);
  mFlareOn = FxFlare::readByte(stream);
  mFlareTP = FxFlare::readByte(stream);
  mConstantSizeOn = FxFlare::readByte(stream);
  stream->read(&mConstantSize);
  stream->read(&mNearSize);
  stream->read(&mFarSize);
  stream->read(&mNearDistance);
  stream->read(&mFarDistance);
  stream->read(&mFadeTime);
  stream->read(&mBlendMode);
  mUseColour = stream->readFlag();
  mUseBrightness = stream->readFlag();
  mUseRadius = stream->readFlag();
  mUseOffsets = stream->readFlag();
  mUseRotation = stream->readFlag();
  mLinkFlare = stream->readFlag();
  mLinkFlareSize = stream->readFlag();
  stream->read(&mMinColour);
  stream->read(&mMaxColour);
  stream->read(&mMinBrightness);
  stream->read(&mMaxBrightness);
  stream->read(&mMinRadius);
  stream->read(&mMaxRadius);
  stream->read(&mStartOffset.x);
  stream->read(&mStartOffset.y);
  stream->read(&mStartOffset.z);
  stream->read(&mEndOffset.x);
  stream->read(&mEndOffset.y);
  stream->read(&mEndOffset.z);
  stream->read(&mMinRotation);
  stream->read(&mMaxRotation);
  mSingleColourKeys = stream->readFlag();
  // The datablock keeps only the pointer to each key string, so the text has to be interned rather
  // than left in a temporary read buffer.
  mRedKeys = FxFlare::readInterned(stream);
  mGreenKeys = FxFlare::readInterned(stream);
  mBlueKeys = FxFlare::readInterned(stream);
  mBrightnessKeys = FxFlare::readInterned(stream);
  mRadiusKeys = FxFlare::readInterned(stream);
  mOffsetKeys = FxFlare::readInterned(stream);
  mRotationKeys = FxFlare::readInterned(stream);
  stream->read(&mColourTime);
  stream->read(&mBrightnessTime);
  stream->read(&mRadiusTime);
  stream->read(&mOffsetTime);
  stream->read(&mRotationTime);
  mLerpColour = stream->readFlag();
  mLerpBrightness = stream->readFlag();
  mLerpRadius = stream->readFlag();
  mLerpOffset = stream->readFlag();
  mLerpRotation = stream->readFlag();
}

// ---- object ------------------------------------------------------------------------------------

fxLight::fxLight() {
  mTypeMask |= StaticObjectType | StaticTSObjectType | StaticRenderedObjectType;
  // ScopeAlwaysFlag ghosts the light to every client wherever its camera is, so a distant light
  // does not drop out of scope.
  mNetworkFlags |= GhostableFlag | ScopeAlwaysFlag;
  mLight.mType = LightInfo::Point;
  // Both clocks start at the present time; from 0, the first elapsed step would cover the whole
  // time the clock had been running.
  mLastAnimateTime = mLastRenderTime = FxKeys::realMilliseconds();
}

fxLight::~fxLight() {}

void fxLight::initPersistFields() {
  Parent::initPersistFields();
  addField("Enable", TypeBool, Offset(mEnable, fxLight));
  addField("IconSize", TypeF32, Offset(mIconSize, fxLight));
}

// Both sides intern the name, but only a client copy goes on to load a texture, as the server
// draws nothing. Without a datablock it does nothing, so callers need not check first.
void fxLight::loadFlareTexture() {
  if (!mLightData)
    return;
  mLightData->mFlareBitmap = FxFlare::intern(mLightData->mFlareBitmap);
  if (!isClientObject())
    return;
  // The old handle is let go before the new load, so this light does not hold both textures at
  // once.
  mFlareTextureHandle = TextureHandle();
  mFlareTextureHandle = FxFlare::loadTexture(mLightData->mFlareBitmap);
}

bool fxLight::onAdd() {
  if (!Parent::onAdd())
    return false;
  // The box and the render transform must be set before addToScene, which places the object by its
  // bounds.
  buildObjectBox();
  setRenderTransform(mObjToWorld);
  addToScene();
  mAddedToScene = true;
  if (isClientObject())
    mIconTextureHandle = TextureHandle(kIconName, 0, true);
  loadFlareTexture();
  if (isServerObject())
    setMaskBits(fxLightConfigChangeMask);
  if (Sim::gLightSet)
    Sim::gLightSet->addObject(this);
  return true;
}

void fxLight::onRemove() {
  // Only a light that got as far as addToScene is taken out again, and the flag is cleared so a
  // second call cannot remove it twice. This happens before the parent's own removal.
  if (mAddedToScene) {
    removeFromScene();
    mAddedToScene = false;
  }
  if (isClientObject()) {
    mIconTextureHandle = TextureHandle();
    mFlareTextureHandle = TextureHandle();
    if (Sim::gLightSet)
      Sim::gLightSet->removeObject(this);
  }
  Parent::onRemove();
}

void fxLight::inspectPostApply() {
  // The edited fields may include key strings, cycle times or distances, so counts, rates and
  // limits are worked out afresh before the change is sent.
  ResetAnimation();
  Parent::inspectPostApply();
  setMaskBits(fxLightConfigChangeMask);
}

bool fxLight::onNewDataBlock(GameBaseData* data) {
  // A datablock of another class makes the cast give null and the call fail. mLightData is then
  // null, a state the animation and registration methods test for.
  mLightData = dynamic_cast<fxLightData*>(data);
  if (!mLightData || !Parent::onNewDataBlock(data))
    return false;
  // Runs after the parent has accepted the datablock and before the script callback, so script
  // sees a light whose counts, rates and limits already fit the new settings.
  ResetAnimation();
  loadFlareTexture();
  if (isServerObject())
    setMaskBits(fxLightConfigChangeMask);
  scriptOnNewDataBlock();
  return true;
}

// Ticks do not advance the animation; AnimateLight measures real time itself, so playback speed
// does not depend on the tick rate.
void fxLight::processTick(const Move* move) { Parent::processTick(move); }

// On the server the mask bit carries the new state to the ghosts, where unpackUpdate also restarts
// the animation. On a client copy the change stays local.
void fxLight::setEnable(bool enable) {
  mEnable = enable;
  if (isServerObject())
    setMaskBits(fxLightConfigChangeMask);
}

// The server sets the mask bit although no setting has changed: receiving the update makes each
// ghost call ResetAnimation, which is how the restart reaches clients.
void fxLight::reset() {
  ResetAnimation();
  if (isServerObject())
    setMaskBits(fxLightConfigChangeMask);
}

void fxLight::setFlareBitmap(const char* name) {
  if (!mLightData)
    return;
  // The name is stored in the datablock, not in this light, so other lights using the same
  // datablock share it.
  mLightData->mFlareBitmap = FxFlare::intern(name);
  loadFlareTexture();
  if (isServerObject())
    setMaskBits(fxLightConfigChangeMask);
}

// ---- animation ---------------------------------------------------------------------------------

void fxLight::InitialiseAnimation() {
  // Goes further than ResetAnimation: it also restores the enable state, icon size and fade, and
  // drops both textures. Nothing here loads them again; the flare needs a later loadFlareTexture.
  mEnable = true;
  mIconSize = 1.0f;
  mFlareTextureHandle = TextureHandle();
  mIconTextureHandle = TextureHandle();
  mFlareFade = 0.0f;
  ResetAnimation();
}

// Returns every channel to the start of its cycle. The limits below are written into the datablock
// itself, so they also hold for other lights that use it.
void fxLight::ResetAnimation() {
  mAnimationOffset.set(0, 0, 0);
  CheckAnimationKeys();
  for (F32& e : mElapsed)
    e = 0.0f;
  // Restarting the clocks keeps the time before the reset out of the next elapsed step, which
  // would otherwise start the channels part-way through.
  mLastAnimateTime = mLastRenderTime = FxKeys::realMilliseconds();
  if (!mLightData)
    return;
  fxLightData& d = *mLightData;
  // The far distance is settled first because the near one is limited against it: far -5 and near
  // 10 become far 0.001 and then near 0.
  if (d.mFarDistance < 0.0f)
    d.mFarDistance = 0.001f;
  if (d.mNearDistance >= d.mFarDistance)
    d.mNearDistance = d.mFarDistance - 0.001f;
  // The unsigned cast catches negative modes in the same test: -1 turns into a huge number, fails
  // the limit and becomes 0.
  if (U32(d.mBlendMode) > 2)
    d.mBlendMode = 0;
}

void fxLight::CheckAnimationKeys() {
  if (!mLightData)
    return;
  const fxLightData& d = *mLightData;
  // The order here must match the key-string enumerators that index mKeyLength, and the two
  // channel arrays below must likewise match the Channel enumerators.
  const char* const keys[KeyStringCount] = {d.mRedKeys,    d.mGreenKeys,  d.mBlueKeys,
                                            d.mBrightnessKeys, d.mRadiusKeys, d.mOffsetKeys,
                                            d.mRotationKeys};
  for (U32 i = 0; i < KeyStringCount; i++)
    mKeyLength[i] = CheckKeySyntax(keys[i]);
  // The red string alone sets the length of the colour channel; AnimateLight checks green and blue
  // against it.
  const U32 lengths[ChannelCount] = {mKeyLength[RedKeys], mKeyLength[BrightnessKeys],
                                     mKeyLength[RadiusKeys], mKeyLength[OffsetKeys],
                                     mKeyLength[RotationKeys]};
  const F32 times[ChannelCount] = {d.mColourTime, d.mBrightnessTime, d.mRadiusTime,
                                   d.mOffsetTime, d.mRotationTime};
  for (U32 c = 0; c < ChannelCount; c++) {
    const F32 t = times[c] > kMinCycleTime ? times[c] : kMinCycleTime;
    // Key positions per second. There is one interval fewer than there are keys, so "AZA" over 5 s
    // gives 2 / 5 = 0.4; at 1.25 s the position is 0.5, halfway from A to Z. A single letter gives
    // rate 0 and stays on its only key, and a count of 0 avoids the subtraction, which would wrap.
    mTimeScale[c] = lengths[c] > 0 ? F32(lengths[c] - 1) / t : 0.0f;
  }
}

// Recomputes each output from the datablock on every call, keyed channels replacing the plain
// values. Only the cycle positions carry over from call to call, so the time between calls may
// vary.
void fxLight::AnimateLight() {
  const U32 now = FxKeys::realMilliseconds();
  // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFFF0 to 0x10
  // is 32 ms, or 0.032 s.
  const F32 dt = F32(now - mLastAnimateTime) / 1000.0f;
  mLastAnimateTime = now;
  if (!mLightData)
    return;
  fxLightData& d = *mLightData;

  F32* const times[ChannelCount] = {&d.mColourTime, &d.mBrightnessTime, &d.mRadiusTime,
                                    &d.mOffsetTime, &d.mRotationTime};
  for (F32* t : times)
    if (!(*t > kMinCycleTime))  // NaN too
      *t = kMinCycleTime;

  // One channel's step: the cycle position advanced by dt and its key positions.
  auto step = [&](Channel c, bool lerp, U32 count) {
    // Each channel has its own cycle position, so channels with different times drift apart. The
    // position advances even when the channel has no keys, and a long pause is folded back into
    // one cycle.
    mElapsed[c] = FxKeys::foldElapsed(mElapsed[c], dt, *times[c]);
    return FxKeys::keyStep(mElapsed[c], mTimeScale[c], lerp, count);
  };

  // Colour: a green or blue string shorter than the red one has no keys at the red one's
  // positions, so the colour falls back whole.
  bool keyed = false;
  if (d.mUseColour) {
    const U32 red = mKeyLength[RedKeys];
    const FxKeys::Step s = step(ColourChannel, d.mLerpColour, red);
    if (red != 0) {
      // Works on a copy so that a red value is not kept when green or blue turns out to be too
      // short. Alpha is not keyed and keeps its previous value.
      ColorF c = mAnimationColour;
      c.red = GetLerpKey(d.mRedKeys, s.from, s.to, d.mMinColour.red, d.mMaxColour.red, s.t);
      // Single-key mode plays the red string for all three components, each over its own minimum
      // and maximum; the green and blue strings are not consulted.
      if (d.mSingleColourKeys) {
        c.green = GetLerpKey(d.mRedKeys, s.from, s.to, d.mMinColour.green, d.mMaxColour.green, s.t);
        c.blue = GetLerpKey(d.mRedKeys, s.from, s.to, d.mMinColour.blue, d.mMaxColour.blue, s.t);
        keyed = true;
      } else if (mKeyLength[GreenKeys] >= red && mKeyLength[BlueKeys] >= red) {
        c.green =
            GetLerpKey(d.mGreenKeys, s.from, s.to, d.mMinColour.green, d.mMaxColour.green, s.t);
        c.blue = GetLerpKey(d.mBlueKeys, s.from, s.to, d.mMinColour.blue, d.mMaxColour.blue, s.t);
        keyed = true;
      }
      if (keyed)
        mAnimationColour = c;
    }
  }
  // Covers animation switched off, a red string without keys, and the length mismatch: with red
  // "AZA" and green "AZ", 2 is less than 3 and the plain colour is used.
  if (!keyed)
    mAnimationColour = d.mColour;

  mAnimationBrightness = d.mBrightness;
  if (d.mUseBrightness) {
    const FxKeys::Step s = step(BrightnessChannel, d.mLerpBrightness, mKeyLength[BrightnessKeys]);
    if (mKeyLength[BrightnessKeys] != 0)
      mAnimationBrightness =
          GetLerpKey(d.mBrightnessKeys, s.from, s.to, d.mMinBrightness, d.mMaxBrightness, s.t);
  }
  // Brightness scales the colour after either source has been chosen. Red, green and blue were set
  // afresh above, so the factor does not build up from frame to frame.
  mAnimationColour.red *= mAnimationBrightness;
  mAnimationColour.green *= mAnimationBrightness;
  mAnimationColour.blue *= mAnimationBrightness;

  mAnimationRadius = d.mRadius;
  if (d.mUseRadius) {
    const FxKeys::Step s = step(RadiusChannel, d.mLerpRadius, mKeyLength[RadiusKeys]);
    if (mKeyLength[RadiusKeys] != 0)
      mAnimationRadius = GetLerpKey(d.mRadiusKeys, s.from, s.to, d.mMinRadius, d.mMaxRadius, s.t);
  }

  // Rotation has no plain setting to fall back on: it is 0 when not animated, and the minimum when
  // animated without keys.
  mAnimationRotation = 0.0f;
  if (d.mUseRotation) {
    const FxKeys::Step s = step(RotationChannel, d.mLerpRotation, mKeyLength[RotationKeys]);
    mAnimationRotation =
        mKeyLength[RotationKeys] != 0
            ? GetLerpKey(d.mRotationKeys, s.from, s.to, d.mMinRotation, d.mMaxRotation, s.t)
            : d.mMinRotation;
  }

  if (mAttached)
    calculateLightPosition();

  mAnimationOffset.set(0, 0, 0);
  // An unattached light starts again from its render transform each time; otherwise the offset
  // added below would pile up and the light would wander off.
  if (!mAttached)
    mAnimationPosition = getRenderTransform().getPosition();
  if (d.mUseOffsets) {
    const FxKeys::Step s = step(OffsetChannel, d.mLerpOffset, mKeyLength[OffsetKeys]);
    if (mKeyLength[OffsetKeys] != 0) {
      const char* k = d.mOffsetKeys;
      mAnimationOffset.set(GetLerpKey(k, s.from, s.to, d.mStartOffset.x, d.mEndOffset.x, s.t),
                           GetLerpKey(k, s.from, s.to, d.mStartOffset.y, d.mEndOffset.y, s.t),
                           GetLerpKey(k, s.from, s.to, d.mStartOffset.z, d.mEndOffset.z, s.t));
      mAnimationPosition += mAnimationOffset;
    }
  }

  // Must follow the offset step, since the box is built from the offset just computed.
  buildObjectBox();
}

// The box spans both the object's origin and the offset light, with a margin of 0.5 on each side,
// so a zero offset still gives a unit cube. An offset of (2, -1, 0) gives min (-0.5, -1.5, -0.5)
// and max (2.5, 0.5, 0.5). resetWorldBox then carries the change into world space.
void fxLight::buildObjectBox() {
  const Point3F& o = mAnimationOffset;
  mObjBox.min.set(getMin(o.x, 0.0f) - 0.5f, getMin(o.y, 0.0f) - 0.5f,
                         getMin(o.z, 0.0f) - 0.5f);
  mObjBox.max.set(getMax(o.x, 0.0f) + 0.5f, getMax(o.y, 0.0f) + 0.5f,
                         getMax(o.z, 0.0f) + 0.5f);
  resetWorldBox();
}

void fxLight::registerLights(LightManager* manager, bool staticLighting) {
  if (!mEnable)
    return;
  // Animation runs before the remaining checks, so colour, position and box stay current during a
  // static lighting pass or with LightOn off. A disabled light skips it altogether.
  AnimateLight();
  if (staticLighting || !mLightData || !mLightData->mLightOn || !manager)
    return;
  mLight.mPos = mAnimationPosition;
  mLight.mColor = mAnimationColour;
  mLight.mRadius = mAnimationRadius;
  // The manager is given the address of the member, not of a local copy, so the data outlives this
  // call.
  manager->qvRegisterGlobalLight(&mLight);
}

// ---- network -----------------------------------------------------------------------------------

U32 fxLight::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  // The parent's part comes first on both sides. Its return value is passed on unchanged, so this
  // class asks for no resend of its own.
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & fxLightConfigChangeMask)) {
    stream->writeAffineTransform(mObjToWorld);
    FxFlare::writeByte(stream, mEnable);
    stream->write(mIconSize);
  }
  return retMask;
}

void fxLight::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag()) {
    MatrixF mat;
    stream->readAffineTransform(&mat);
    mEnable = FxFlare::readByte(stream);
    stream->read(&mIconSize);
    // Applied only once all fields of the block have been read. ResetAnimation follows, so every
    // settings update restarts the ghost's animation from key 0.
    setTransform(mat);
    ResetAnimation();
  }
}

// ---- script ------------------------------------------------------------------------------------

ConsoleMethod(fxLight, setEnable, void, 3, 3, "") {
  (void)argc;
  // Script arguments start at argv[2], after the method name and the object, hence the count of
  // exactly 3.
  object->setEnable(dAtob(argv[2]));
}

ConsoleMethod(fxLight, reset, void, 2, 2, "") {
  (void)argc;
  (void)argv;
  object->reset();
}
