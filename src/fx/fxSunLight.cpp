// The sun flare (fxSunLight.h): fields, console methods, animation, placement, drawing, line of
// sight and the ghost update.
#include "fx/fxSunLight.h"

#include <cmath>
#include <initializer_list>

#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "fx/fxFlare_local.h"
#include "game/gameConnection.h"
#include "game/objects/shapeBase.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "lighting/lightManager.h"
#include "math/mathUtils.h"
#include "platform/consoleLink.h"
#include "scene/sceneGraph.h"
#include "scene/sceneState.h"

// Draws a sun flare as a textured quad along the sun's direction, animated by key strings and
// faded by line of sight. prepRenderImage queues two images per scene state: the BeginSort one
// steps the animation and draws the remote bitmap, the EndSort one draws the local bitmap with the
// values the first left behind, so their order matters. Settings travel from server to client as
// one block. Key counts and rates are derived from the key strings and times, which is why
// ResetAnimation follows a received update or an inspector change.
IMPLEMENT_CO_NETOBJECT_V1(fxSunLight);

namespace {

constexpr F32 kDegToRad = F32(M_PI) / 180.0f;
// The object types that TestLOS lets block the flare. The casts bring bits from different enums
// into one unsigned mask.
constexpr U32 kSunLosMask = U32(StaticObjectType) | FxFlare::kTerrainObjectType | U32(InteriorObjectType) |
                            U32(ShapeBaseObjectType) | U32(PlayerObjectType) |
                            U32(ItemObjectType) | U32(StaticTSObjectType);

}  // namespace

fxSunLight::fxSunLight() {
  mTypeMask |= StaticObjectType | StaticTSObjectType | StaticRenderedObjectType;
  // Ghosted to each client whatever its view, because the sun has no place from which scoping
  // could judge it.
  mNetworkFlags |= GhostableFlag | ScopeAlwaysFlag;
  // The defaults for the fields, key strings and times are all set there, not in this constructor.
  InitialiseAnimation();
}

fxSunLight::~fxSunLight() {}

void fxSunLight::initPersistFields() {
  Parent::initPersistFields();
  typedef fxSunLight S;
  addGroup("Debugging");
  addField("Enable", TypeBool, Offset(mEnable, S));
  endGroup("Debugging");
  addGroup("Media");
  addField("LocalFlareBitmap", TypeFilename, Offset(mLocalFlareBitmap, S));
  addField("RemoteFlareBitmap", TypeFilename, Offset(mRemoteFlareBitmap, S));
  endGroup("Media");
  addGroup("Sun Orbit");
  // Both angles are in degrees. While LockToRealSun is on and the scene has a sun light,
  // prepRenderImage overwrites them.
  addField("SunAzimuth", TypeF32, Offset(mSunAzimuth, S));
  addField("SunElevation", TypeF32, Offset(mSunElevation, S));
  addField("LockToRealSun", TypeBool, Offset(mLockToRealSun, S));
  endGroup("Sun Orbit");
  addGroup("Lens Flare");
  addField("FlareTP", TypeBool, Offset(mFlareTP, S));
  addField("Colour", TypeColorF, Offset(mColour, S));
  addField("Brightness", TypeF32, Offset(mBrightness, S));
  addField("FlareSize", TypeF32, Offset(mFlareSize, S));
  addField("FadeTime", TypeF32, Offset(mFadeTime, S));
  addField("BlendMode", TypeS32, Offset(mBlendMode, S));
  endGroup("Lens Flare");
  addGroup("Animation Options");
  // The Anim fields map to the mUse members, and the console methods follow the member names:
  // AnimColour here is setUseColour there.
  addField("AnimColour", TypeBool, Offset(mUseColour, S));
  addField("AnimBrightness", TypeBool, Offset(mUseBrightness, S));
  addField("AnimRotation", TypeBool, Offset(mUseRotation, S));
  addField("AnimSize", TypeBool, Offset(mUseSize, S));
  addField("AnimAzimuth", TypeBool, Offset(mUseAzimuth, S));
  addField("AnimElevation", TypeBool, Offset(mUseElevation, S));
  addField("LerpColour", TypeBool, Offset(mLerpColour, S));
  addField("LerpBrightness", TypeBool, Offset(mLerpBrightness, S));
  addField("LerpRotation", TypeBool, Offset(mLerpRotation, S));
  addField("LerpSize", TypeBool, Offset(mLerpSize, S));
  addField("LerpAzimuth", TypeBool, Offset(mLerpAzimuth, S));
  addField("LerpElevation", TypeBool, Offset(mLerpElevation, S));
  addField("LinkFlareSize", TypeBool, Offset(mLinkFlareSize, S));
  addField("SingleColourKeys", TypeBool, Offset(mSingleColourKeys, S));
  endGroup("Animation Options");
  addGroup("Animation Extents");
  // Each Min and Max pair bounds what a channel's keys can produce. For rotation, size, azimuth
  // and elevation, Min is also the value of an enabled channel that has no keys.
  addField("MinColour", TypeColorF, Offset(mMinColour, S));
  addField("MaxColour", TypeColorF, Offset(mMaxColour, S));
  addField("MinBrightness", TypeF32, Offset(mMinBrightness, S));
  addField("MaxBrightness", TypeF32, Offset(mMaxBrightness, S));
  addField("MinRotation", TypeF32, Offset(mMinRotation, S));
  addField("MaxRotation", TypeF32, Offset(mMaxRotation, S));
  addField("MinSize", TypeF32, Offset(mMinSize, S));
  addField("MaxSize", TypeF32, Offset(mMaxSize, S));
  addField("MinAzimuth", TypeF32, Offset(mMinAzimuth, S));
  addField("MaxAzimuth", TypeF32, Offset(mMaxAzimuth, S));
  addField("MinElevation", TypeF32, Offset(mMinElevation, S));
  addField("MaxElevation", TypeF32, Offset(mMaxElevation, S));
  endGroup("Animation Extents");
  addGroup("Animation Keys");
  addField("RedKeys", TypeString, Offset(mRedKeys, S));
  addField("GreenKeys", TypeString, Offset(mGreenKeys, S));
  addField("BlueKeys", TypeString, Offset(mBlueKeys, S));
  addField("BrightnessKeys", TypeString, Offset(mBrightnessKeys, S));
  addField("RotationKeys", TypeString, Offset(mRotationKeys, S));
  addField("SizeKeys", TypeString, Offset(mSizeKeys, S));
  addField("AzimuthKeys", TypeString, Offset(mAzimuthKeys, S));
  addField("ElevationKeys", TypeString, Offset(mElevationKeys, S));
  endGroup("Animation Keys");
  addGroup("Animation Times");
  // Seconds for one run through a channel's keys. Unlike the console methods, a direct field write
  // does not pass through setTime and its test for positive values.
  addField("ColourTime", TypeF32, Offset(mColourTime, S));
  addField("BrightnessTime", TypeF32, Offset(mBrightnessTime, S));
  addField("RotationTime", TypeF32, Offset(mRotationTime, S));
  addField("SizeTime", TypeF32, Offset(mSizeTime, S));
  addField("AzimuthTime", TypeF32, Offset(mAzimuthTime, S));
  addField("ElevationTime", TypeF32, Offset(mElevationTime, S));
  endGroup("Animation Times");
}

// ---- life cycle --------------------------------------------------------------------------------

bool fxSunLight::onAdd() {
  if (!Parent::onAdd())
    return false;
  // The flare moves with the camera, so the box is made large enough that the object is not culled
  // by where the camera stands.
  mObjBox = Box3F(Point3F(-100000, -100000, -100000), Point3F(100000, 100000, 100000), true);
  resetWorldBox();
  setRenderTransform(mObjToWorld);
  addToScene();
  mAddedToScene = true;
  // Textures are needed only where drawing happens; the server keeps just the names.
  if (isClientObject())
    setFlareBitmaps(mLocalFlareBitmap, mRemoteFlareBitmap);
  return true;
}

void fxSunLight::onRemove() {
  // The flag pairs removeFromScene with an addToScene that really took place.
  if (mAddedToScene) {
    removeFromScene();
    mAddedToScene = false;
  }
  if (isClientObject()) {
    // Dropping the handles releases this object's hold on the textures.
    mLocalTexture = TextureHandle();
    mRemoteTexture = TextureHandle();
  }
  Parent::onRemove();
}

void fxSunLight::inspectPostApply() {
  // The inspector writes the fields directly, so counts, rates and the blend mode are brought into
  // line before the update is marked for sending.
  ResetAnimation();
  Parent::inspectPostApply();
  setMaskBits(fxSunLightConfigChangeMask);
}

// ---- setters -----------------------------------------------------------------------------------

void fxSunLight::setKeys(StringTableEntry& field, const char* keys) {
  // The text from script lasts only for the call, so the field is given the interned string
  // instead.
  setField(field, StringTableEntry(FxFlare::intern(keys)));
}

void fxSunLight::setTime(F32& field, F32 seconds) {
  // Zero, negative and NaN times are dropped and the old time stays, because the time is later a
  // divisor: after setSizeTime(0) the default 5 seconds still hold.
  if (seconds > 0.0f)
    setField(field, seconds);
}

void fxSunLight::setFlareBitmaps(const char* local, const char* remote) {
  mLocalFlareBitmap = FxFlare::intern(local);
  mRemoteFlareBitmap = FxFlare::intern(remote);
  if (isClientObject()) {
    // Both old handles are released before either new bitmap is loaded, so old and new textures
    // need not be held together.
    mLocalTexture = TextureHandle();
    mRemoteTexture = TextureHandle();
    mLocalTexture = FxFlare::loadTexture(mLocalFlareBitmap);
    mRemoteTexture = FxFlare::loadTexture(mRemoteFlareBitmap);
  } else {
    // The server loads nothing and passes the new names on in the next update.
    setMaskBits(fxSunLightConfigChangeMask);
  }
}

void fxSunLight::reset() {
  // On a client this restarts only the local animation. On the server the marked update also
  // restarts the clients', since unpackUpdate ends in ResetAnimation.
  ResetAnimation();
  if (isServerObject())
    setMaskBits(fxSunLightConfigChangeMask);
}

// ---- animation ---------------------------------------------------------------------------------

void fxSunLight::InitialiseAnimation() {
  // The values below must be set before the ResetAnimation at the end, which counts the keys and
  // divides by the times.
  mEnable = true;
  mLocalFlareBitmap = mRemoteFlareBitmap = FxFlare::intern("common/lighting/corona");
  mSunAzimuth = 0.0f;
  mSunElevation = 30.0f;
  mLockToRealSun = true;
  mFlareTP = true;
  mColour = {1, 1, 1, 1};
  mBrightness = 1.0f;
  mFlareSize = 1.0f;
  mFadeTime = 0.1f;
  mBlendMode = 0;
  // With each channel off, the flare rests at mColour, mBrightness, mFlareSize and the two sun
  // angles.
  mUseColour = mUseBrightness = mUseRotation = mUseSize = mUseAzimuth = mUseElevation = false;
  mLerpColour = mLerpBrightness = mLerpRotation = mLerpSize = mLerpAzimuth = mLerpElevation =
      true;
  mLinkFlareSize = false;
  // One string, the red one, then drives all three colour components.
  mSingleColourKeys = true;
  mMinColour = {0, 0, 0, 1};
  mMaxColour = {1, 1, 1, 1};
  mMinBrightness = 0.0f;
  mMaxBrightness = 1.0f;
  mMinRotation = 0.0f;
  mMaxRotation = 359.0f;
  mMinSize = 0.5f;
  mMaxSize = 1.0f;
  mMinAzimuth = 0.0f;
  mMaxAzimuth = 359.0f;
  // The range runs past the zenith on purpose of the fold in sunDirection: at azimuth 0, elevation
  // 210 becomes -30 at azimuth 180, so a sweep from -30 to 210 rises on one side and sets on the
  // other.
  mMinElevation = -30.0f;
  mMaxElevation = 210.0f;
  mRedKeys = mGreenKeys = mBlueKeys = mBrightnessKeys = mRotationKeys = mSizeKeys =
      FxFlare::intern("AZA");
  mAzimuthKeys = mElevationKeys = FxFlare::intern("AZ");
  mColourTime = mBrightnessTime = mRotationTime = mSizeTime = mAzimuthTime = mElevationTime =
      5.0f;
  mLocalTexture = TextureHandle();
  mRemoteTexture = TextureHandle();
  mFade = 0.0f;
  ResetAnimation();
}

void fxSunLight::ResetAnimation() {
  // Counts and rates come first, since the animation that restarts here steps by them.
  CheckAnimationKeys();
  for (F32& e : mElapsed)
    e = 0.0f;
  // Starting the clock now keeps the time before the reset out of the next frame's step.
  mLastAnimateTime = FxKeys::virtualMilliseconds();
  // The unsigned cast catches negative modes with the same test: -1 becomes 4294967295, exceeds 2
  // and is set to 0. Modes 0, 1 and 2 pass.
  if (U32(mBlendMode) > 2)
    mBlendMode = 0;
}

void fxSunLight::CheckAnimationKeys() {
  // The order must match the Keys enum, because mKeyCount is read back by those names.
  const StringTableEntry keys[KeyStringCount] = {mRedKeys,        mGreenKeys, mBlueKeys,
                                                 mBrightnessKeys, mRotationKeys, mSizeKeys,
                                                 mAzimuthKeys,    mElevationKeys};
  for (U32 i = 0; i < KeyStringCount; i++)
    mKeyCount[i] = FxKeys::checkKeySyntax(keys[i]);
  // The colour channel takes its count from the red string alone, so red sets the timing for green
  // and blue as well.
  const U32 counts[ChannelCount] = {mKeyCount[RedKeys],      mKeyCount[BrightnessKeys],
                                    mKeyCount[RotationKeys], mKeyCount[SizeKeys],
                                    mKeyCount[AzimuthKeys],  mKeyCount[ElevationKeys]};
  const F32 times[ChannelCount] = {mColourTime, mBrightnessTime, mRotationTime,
                                   mSizeTime,   mAzimuthTime,    mElevationTime};
  // A rate is key intervals per second: 3 keys over 5 seconds give (3 - 1) / 5 = 0.4. A time of 0
  // leaves the former rate in place instead of dividing by it.
  for (U32 c = 0; c < ChannelCount; c++)
    if (times[c] != 0.0f)
      mKeyRate[c] = F32(U32(counts[c] - 1)) / times[c];  // a count of 0 gives 2^32 - 1
}

Point3F fxSunLight::sunDirection(F32 az, F32 el, F32* foldedAzimuth, F32* foldedElevation) {
  // An elevation past the vertical is mirrored back and the azimuth turned by half a circle:
  // azimuth 30, elevation 120 becomes azimuth 210, elevation 60. One fold covers elevations from
  // -270 to 270.
  if (el < -90.0f || el > 90.0f) {
    el = (el < -90.0f ? -180.0f : 180.0f) - el;
    az += az >= 180.0f ? -180.0f : 180.0f;
  }
  // Azimuth is clamped, not wrapped, so 359.5 becomes 359. It must come after the fold, which
  // changes both angles.
  az = mClampF(az, 0.0f, 359.0f);
  el = mClampF(el, -360.0f, 360.0f);
  // Either output may be null when the caller wants only the direction, as AnimateSun does.
  if (foldedAzimuth)
    *foldedAzimuth = az;
  if (foldedElevation)
    *foldedElevation = el;
  F32 yaw = az * kDegToRad;
  F32 pitch = el * kDegToRad;
  Point3F dir;
  // The angles are converted to radians first; the fields and the folded outputs stay in degrees.
  MathUtils::getVectorFromAngles(dir, yaw, pitch);
  return dir;
}

bool fxSunLight::AnimateSun(F32 seconds) {
  const bool on[ChannelCount] = {mUseColour, mUseBrightness, mUseRotation,
                                 mUseSize,   mUseAzimuth,    mUseElevation};
  const bool lerp[ChannelCount] = {mLerpColour, mLerpBrightness, mLerpRotation,
                                   mLerpSize,   mLerpAzimuth,    mLerpElevation};
  const F32 times[ChannelCount] = {mColourTime, mBrightnessTime, mRotationTime,
                                   mSizeTime,   mAzimuthTime,    mElevationTime};
  const U32 counts[ChannelCount] = {mKeyCount[RedKeys],      mKeyCount[BrightnessKeys],
                                    mKeyCount[RotationKeys], mKeyCount[SizeKeys],
                                    mKeyCount[AzimuthKeys],  mKeyCount[ElevationKeys]};
  FxKeys::Step step[ChannelCount];
  // A channel that is off keeps its elapsed time and goes on from there when enabled again. Its
  // step entry gets no key position, so `key` below may be called only for enabled channels.
  for (U32 c = 0; c < ChannelCount; c++) {
    if (!on[c])
      continue;
    mElapsed[c] = FxKeys::foldElapsed(mElapsed[c], seconds, times[c]);
    step[c] = FxKeys::keyStep(mElapsed[c], mKeyRate[c], lerp[c], counts[c]);
  }
  auto key = [&](Channel c, const char* keys, F32 min, F32 max) {
    return FxKeys::lerpKey(keys, step[c].from, step[c].to, min, max, step[c].t);
  };

  // Colour: every component needs keys at the red string's positions.
  bool keyed = false;
  if (mUseColour) {
    const U32 red = mKeyCount[RedKeys];
    // A single string still gives a change of hue, because each component runs between its own
    // minimum and maximum.
    const bool single = mSingleColourKeys && red != 0;
    // Longer green or blue strings are accepted and their extra keys go unused; shorter ones are
    // not. With 3 red and 2 green keys the colour falls back to mColour.
    const bool separate = !mSingleColourKeys && red != 0 && mKeyCount[GreenKeys] >= red &&
                          mKeyCount[BlueKeys] >= red;
    if (single || separate) {
      mAnimationColour.red = key(ColourChannel, mRedKeys, mMinColour.red, mMaxColour.red);
      mAnimationColour.green = key(ColourChannel, single ? mRedKeys : mGreenKeys,
                                   mMinColour.green, mMaxColour.green);
      mAnimationColour.blue = key(ColourChannel, single ? mRedKeys : mBlueKeys, mMinColour.blue,
                                  mMaxColour.blue);
      keyed = true;
    }
  }
  // Covers both a channel that is off and one whose keys do not fit.
  if (!keyed)
    mAnimationColour = mColour;

  // Unlike the channels below, brightness without keys falls back to its rest value, not to its
  // minimum.
  mAnimationBrightness =
      mUseBrightness && mKeyCount[BrightnessKeys]
          ? key(BrightnessChannel, mBrightnessKeys, mMinBrightness, mMaxBrightness)
          : mBrightness;
  // The components were set afresh above, so the brightness does not build up from frame to frame.
  mAnimationColour.red *= mAnimationBrightness;
  mAnimationColour.green *= mAnimationBrightness;
  mAnimationColour.blue *= mAnimationBrightness;

  // On without keys: the minimum; off: the channel's rest value.
  auto channel = [&](Channel c, Keys k, const char* keys, F32 min, F32 max, F32 off) {
    // This test also guards `key`, since a disabled channel has no step to read.
    if (!on[c])
      return off;
    return mKeyCount[k] ? key(c, keys, min, max) : min;
  };
  mAnimationRotation =
      channel(RotationChannel, RotationKeys, mRotationKeys, mMinRotation, mMaxRotation, 0.0f);
  mAnimationSize = channel(SizeChannel, SizeKeys, mSizeKeys, mMinSize, mMaxSize, mFlareSize);
  mAnimationAzimuth =
      channel(AzimuthChannel, AzimuthKeys, mAzimuthKeys, mMinAzimuth, mMaxAzimuth, 0.0f);
  mAnimationElevation = channel(ElevationChannel, ElevationKeys, mElevationKeys, mMinElevation,
                                mMaxElevation, 0.0f);

  // The 0 that azimuth and elevation take when off is not used here; the fixed sun angles stand in
  // for them.
  mSunDirection = sunDirection(mUseAzimuth ? mAnimationAzimuth : mSunAzimuth,
                               mUseElevation ? mAnimationElevation : mSunElevation);

  GameConnection* connection = GameConnection::getConnectionToServer();
  MatrixF camera(true);
  // Without a server connection or a camera there is nowhere to place the sun. False then stops
  // both images from drawing, although the channels have already advanced.
  if (!connection || !connection->getControlCameraTransform(0.0f, &camera))
    return false;
  const F32 far = gClientSceneGraph ? gClientSceneGraph->getVisibleDistance() : 0.0f;
  // The factor keeps the quad just inside the far distance: with a visible distance of 1000 it
  // sits 999 units from the camera. Being relative to the camera, it does not shift as the player
  // moves.
  mSunPosition = camera.getPosition() + mSunDirection * (0.999f * far);
  return true;
}

// Asked only for the local image. The answer drives the fade, so a blocked view does not switch
// the flare off by itself.
bool fxSunLight::TestLOS(const Point3F& sun) {
  return FxFlare::sightOpen(this, mObjBox, sun, mFlareTP, kSunLosMask, nullptr);
}

// ---- drawing -----------------------------------------------------------------------------------

bool fxSunLight::prepRenderImage(SceneState* state, U32 stateKey, U32, bool) {
  // While disabled, no image is queued, and the animation stands still too, because renderObject
  // is what steps it.
  if (!mEnable)
    return false;
  // The object can be visited more than once for the same state; only the first visit may queue
  // the pair, or the flare would be drawn twice.
  if (isLastState(state, stateKey))
    return false;
  setLastState(state, stateKey);
  if (state->isObjectRendered(this)) {
    // The sort type is the only difference between the two images, and renderObject tells the
    // local and remote flare apart by it.
    for (U32 sort : {U32(SceneRenderImage::BeginSort), U32(SceneRenderImage::EndSort)}) {
      SceneRenderImage* image = new SceneRenderImage;
      image->obj = this;
      image->isTranslucent = true;
      image->sortType = sort;
      state->setImageRefPoint(this, image);
      state->insertRenderImage(image);
    }
  }
  LightManager* lights = gClientSceneGraph ? gClientSceneGraph->getLightManager() : nullptr;
  if (mLockToRealSun && lights && lights->qvHasSpecialLight(LightManager::slSunLightType)) {
    // The light's direction points away from the sun, so it is negated to look towards it.
    Point3F toSun = -lights->qvGetSpecialLight(LightManager::slSunLightType)->mDirection;
    F32 yaw, pitch;
    MathUtils::getAnglesFromVector(toSun, yaw, pitch);
    // Radians become degrees, the unit of the fields, so a yaw of pi / 2 is stored as 90. Angles
    // set by hand are replaced at the next prepared frame, while an enabled azimuth or elevation
    // animation still takes precedence in AnimateSun.
    setField(mSunElevation, F32(pitch * 180.0f / F32(M_PI)));
    setField(mSunAzimuth, F32(yaw * 180.0f / F32(M_PI)));
  }
  return false;
}

void fxSunLight::renderObject(SceneState* state, SceneRenderImage* image) {
  const bool local = image->sortType == SceneRenderImage::EndSort;
  // Only the first image steps the clock. The local one reuses mFrameTime, mSunPlaced and the
  // animated values, so both images agree on place and colour.
  if (!local) {
    const U32 now = FxKeys::virtualMilliseconds();
    mFrameTime = F32(now - mLastAnimateTime) / 1000.0f;
    mLastAnimateTime = now;
    mSunPlaced = AnimateSun(mFrameTime);
  }
  // Cleared before the early return, so the slot (0 remote, 1 local) reads 0 when the image is not
  // drawn.
  mLastSize[local ? 1 : 0] = 0.0f;
  const TextureHandle& texture = local ? mLocalTexture : mRemoteTexture;
  // The animation has already been stepped, so a missing remote bitmap does not hold up the local
  // flare.
  if (!texture.isValid() || !mSunPlaced)
    return;

  FxFlare::Scope scope(state, getTransform(), mSunPosition, !local, true);
  FxFlare::setBlend(mBlendMode, "fxSunLight: Invalid Blend Mode Selected!");
  // Modulate multiplies the texture by the current colour, which is how the animated colour
  // reaches the bitmap.
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

  // Stays 0 without a control object or with the sun behind the viewer; nothing is drawn then, but
  // the local fade still steps.
  F32 size = 0.0f;
  GameConnection* connection = GameConnection::getConnectionToServer();
  ShapeBase* control = connection ? connection->getControlObject() : nullptr;
  if (control && scope.inFront()) {
    MatrixF eye(true);
    control->getEyeTransform(&eye);
    const F32 pixelScale = dglGetPixelScale();
    // The size grows with distance, so the flare looks equally large at different visible
    // distances. At distance 1000, pixel scale 500 and animated size 1 it is 1000 / 500 * 0.5 = 1;
    // at distance 2000 it is 2.
    if (pixelScale > 0.0f)
      size = (mSunPosition - eye.getPosition()).len() / pixelScale * 0.5f * mAnimationSize;
  }
  if (local) {
    // The fade scales the size, so a flare losing its sight line shrinks instead of turning
    // transparent. The remote image makes no sight test and keeps its full size.
    mFade = FxFlare::stepFade(mFade, TestLOS(mSunPosition), mFrameTime, mFadeTime);
    size *= mFade;
  }
  // Linked size follows the animated colour, brightness included, so a darker flare is also a
  // smaller one.
  if (mLinkFlareSize)
    size *= FxFlare::luminance(mAnimationColour);
  if (size > 0.0f) {
    wiiglBindTexture(GL_TEXTURE_2D, texture.getGLName());
    wiiglColor4f(mAnimationColour.red, mAnimationColour.green, mAnimationColour.blue, 1.0f);
    FxFlare::drawQuad(size, mAnimationRotation);
    mLastSize[local ? 1 : 0] = size;
  }
}

// ---- network -----------------------------------------------------------------------------------

U32 fxSunLight::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  Parent::packUpdate(connection, mask, stream);
  // One bit covers the whole configuration: changing a single field sends all of them.
  if (!stream->writeFlag(mask & fxSunLightConfigChangeMask))
    return 0;
  stream->writeAffineTransform(mObjToWorld);
  // This flag, mFlareTP and mLockToRealSun go through writeByte, the other switches as single
  // bits. The reader has to make the same distinction.
  FxFlare::writeByte(stream, mEnable);
  stream->writeString(mLocalFlareBitmap);
  stream->writeString(mRemoteFlareBitmap);
  stream->write(mSunAzimuth);
  stream->write(mSunElevation);
  FxFlare::writeByte(stream, mFlareTP);
  stream->write(mColour);
  stream->write(mBrightness);
  stream->write(mFlareSize);
  stream->write(mFadeTime);
  stream->write(mBlendMode);
  // The list order is the wire order and must equal the pointer list in unpackUpdate. The same
  // holds for the floats, strings and times below.
  for (bool b : {mUseColour, mUseBrightness, mUseRotation, mUseSize, mUseAzimuth, mUseElevation,
                 mLerpColour, mLerpBrightness, mLerpRotation, mLerpSize, mLerpAzimuth,
                 mLerpElevation, mLinkFlareSize, mSingleColourKeys})
    stream->writeFlag(b);
  stream->write(mMinColour);
  stream->write(mMaxColour);
  for (F32 f : {mMinBrightness, mMaxBrightness, mMinRotation, mMaxRotation, mMinSize, mMaxSize,
                mMinAzimuth, mMaxAzimuth, mMinElevation, mMaxElevation})
    stream->write(f);
  for (StringTableEntry s : {mRedKeys, mGreenKeys, mBlueKeys, mBrightnessKeys, mRotationKeys,
                             mSizeKeys, mAzimuthKeys, mElevationKeys})
    stream->writeString(s);
  for (F32 f : {mColourTime, mBrightnessTime, mRotationTime, mSizeTime, mAzimuthTime,
                mElevationTime})
    stream->write(f);
  // Written last, away from the other sun fields, so it must also be read last.
  FxFlare::writeByte(stream, mLockToRealSun);
  return 0;
}

void fxSunLight::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  if (!stream->readFlag())
    return;
  MatrixF mat;
  stream->readAffineTransform(&mat);
  mEnable = FxFlare::readByte(stream);
  // Two separate statements fix the reading order. As arguments of one call, the two reads could
  // be evaluated in either order and the names swapped.
  const char* local = FxFlare::readInterned(stream);
  const char* remote = FxFlare::readInterned(stream);
  // On a client this reloads both bitmaps with each configuration update, even when the names are
  // unchanged.
  setFlareBitmaps(local, remote);
  stream->read(&mSunAzimuth);
  stream->read(&mSunElevation);
  mFlareTP = FxFlare::readByte(stream);
  stream->read(&mColour);
  stream->read(&mBrightness);
  stream->read(&mFlareSize);
  stream->read(&mFadeTime);
  stream->read(&mBlendMode);
  for (bool* b : {&mUseColour, &mUseBrightness, &mUseRotation, &mUseSize, &mUseAzimuth,
                  &mUseElevation, &mLerpColour, &mLerpBrightness, &mLerpRotation, &mLerpSize,
                  &mLerpAzimuth, &mLerpElevation, &mLinkFlareSize, &mSingleColourKeys})
    *b = stream->readFlag();
  stream->read(&mMinColour);
  stream->read(&mMaxColour);
  for (F32* f : {&mMinBrightness, &mMaxBrightness, &mMinRotation, &mMaxRotation, &mMinSize,
                 &mMaxSize, &mMinAzimuth, &mMaxAzimuth, &mMinElevation, &mMaxElevation})
    stream->read(f);
  for (StringTableEntry* s : {&mRedKeys, &mGreenKeys, &mBlueKeys, &mBrightnessKeys,
                              &mRotationKeys, &mSizeKeys, &mAzimuthKeys, &mElevationKeys})
    *s = FxFlare::readInterned(stream);
  for (F32* f : {&mColourTime, &mBrightnessTime, &mRotationTime, &mSizeTime, &mAzimuthTime,
                 &mElevationTime})
    stream->read(f);
  mLockToRealSun = FxFlare::readByte(stream);
  setTransform(mat);
  // Must follow the reads, since it derives counts and rates from the new strings and times and
  // checks the received blend mode. It also means that a configuration change restarts the
  // animation.
  ResetAnimation();
}

// ---- script: 51 methods, each storing one field (or the bitmaps, or a reset) -------------------

#define FX_SUN_BOOL_METHODS(X)                                                                     \
  X(setEnable, mEnable) X(setFlareTP, mFlareTP) X(setLinkFlareSize, mLinkFlareSize)               \
  X(setSingleColourKeys, mSingleColourKeys) X(setUseColour, mUseColour)                           \
  X(setUseBrightness, mUseBrightness) X(setUseRotation, mUseRotation) X(setUseSize, mUseSize)     \
  X(setUseAzimuth, mUseAzimuth) X(setUseElevation, mUseElevation) X(setLerpColour, mLerpColour)   \
  X(setLerpBrightness, mLerpBrightness) X(setLerpRotation, mLerpRotation)                         \
  X(setLerpSize, mLerpSize) X(setLerpAzimuth, mLerpAzimuth) X(setLerpElevation, mLerpElevation)
// These values are stored without limits; sunDirection bounds the sun angles when it uses them.
// Animation times are kept out of this list because they need the test in setTime.
#define FX_SUN_FLOAT_METHODS(X)                                                                    \
  X(setSunAzimuth, mSunAzimuth) X(setSunElevation, mSunElevation)                                 \
  X(setFlareBrightness, mBrightness) X(setFlareSize, mFlareSize) X(setFadeTime, mFadeTime)        \
  X(setMinBrightness, mMinBrightness) X(setMaxBrightness, mMaxBrightness)                         \
  X(setMinRotation, mMinRotation) X(setMaxRotation, mMaxRotation) X(setMinSize, mMinSize)         \
  X(setMaxSize, mMaxSize) X(setMinAzimuth, mMinAzimuth) X(setMaxAzimuth, mMaxAzimuth)             \
  X(setMinElevation, mMinElevation) X(setMaxElevation, mMaxElevation)
#define FX_SUN_COLOUR_METHODS(X)                                                                   \
  X(setFlareColour, mColour) X(setMinColour, mMinColour) X(setMaxColour, mMaxColour)
// Kept apart from the other lists because the text must be interned by setKeys before it is
// stored.
#define FX_SUN_KEY_METHODS(X)                                                                      \
  X(setRedKeys, mRedKeys) X(setGreenKeys, mGreenKeys) X(setBlueKeys, mBlueKeys)                   \
  X(setBrightnessKeys, mBrightnessKeys) X(setRotationKeys, mRotationKeys)                         \
  X(setSizeKeys, mSizeKeys) X(setAzimuthKeys, mAzimuthKeys) X(setElevationKeys, mElevationKeys)
#define FX_SUN_TIME_METHODS(X)                                                                     \
  X(setColourTime, mColourTime) X(setBrightnessTime, mBrightnessTime)                             \
  X(setRotationTime, mRotationTime) X(setSizeTime, mSizeTime) X(setAzimuthTime, mAzimuthTime)     \
  X(setElevationTime, mElevationTime)

// argv[0] is the method name and argv[1] the object, so a count of 3 means one script argument,
// found in argv[2]. `field` is replaced by the member's name from the list.
#define FX_SUN_BOOL(name, field)                                                                   \
  ConsoleMethod(fxSunLight, name, void, 3, 3, "") {                                               \
    (void)argc;                                                                                    \
    object->setField(object->field, dAtob(argv[2]));                                              \
  }
#define FX_SUN_FLOAT(name, field)                                                                  \
  ConsoleMethod(fxSunLight, name, void, 3, 3, "") {                                               \
    (void)argc;                                                                                    \
    object->setField(object->field, dAtof(argv[2]));                                              \
  }
// Script passes red, green and blue only, and alpha is fixed at 1: setMinColour(0.2, 0.2, 0)
// stores {0.2, 0.2, 0, 1}.
#define FX_SUN_COLOUR(name, field)                                                                 \
  ConsoleMethod(fxSunLight, name, void, 5, 5, "") {                                               \
    (void)argc;                                                                                    \
    object->setField(object->field, ColorF{dAtof(argv[2]), dAtof(argv[3]), dAtof(argv[4]), 1.0f}); \
  }
#define FX_SUN_KEYS(name, field)                                                                   \
  ConsoleMethod(fxSunLight, name, void, 3, 3, "") {                                               \
    (void)argc;                                                                                    \
    object->setKeys(object->field, argv[2]);                                                      \
  }
// Text that is not a number converts to 0, which setTime ignores, so the old time survives.
#define FX_SUN_TIME(name, field)                                                                   \
  ConsoleMethod(fxSunLight, name, void, 3, 3, "") {                                               \
    (void)argc;                                                                                    \
    object->setTime(object->field, dAtof(argv[2]));                                               \
  }

// Each list is expanded with its matching generator; a new method of a known kind needs only one
// more entry in its list.
FX_SUN_BOOL_METHODS(FX_SUN_BOOL)
FX_SUN_FLOAT_METHODS(FX_SUN_FLOAT)
FX_SUN_COLOUR_METHODS(FX_SUN_COLOUR)
FX_SUN_KEY_METHODS(FX_SUN_KEYS)
FX_SUN_TIME_METHODS(FX_SUN_TIME)

ConsoleMethod(fxSunLight, setBlendMode, void, 3, 3, "") {
  (void)argc;
  // No range check here; ResetAnimation later turns a value outside 0 to 2 into 0.
  object->setField(object->mBlendMode, dAtoi(argv[2]));
}

ConsoleMethod(fxSunLight, setFlareBitmaps, void, 4, 4, "") {
  (void)argc;
  // Both names must be given together. Called on the server it reaches clients with the next
  // update; on a client it changes only that client's textures.
  object->setFlareBitmaps(argv[2], argv[3]);
}

ConsoleMethod(fxSunLight, reset, void, 2, 2, "") {
  (void)argc;
  (void)argv;
  object->reset();
}
