// fxLight: a placed dynamic point light whose colour, brightness, radius, position offset and
// flare rotation are animated by key strings (fxKeyString.h), with an optional camera-facing
// flare faded by a line of sight from the viewer's camera (fxLightFlare.cpp), or an editor icon
// while the mission is edited.
//
// Everything but the transform, `Enable` and `IconSize` lives in the datablock fxLightData. The
// server object is ghosted to a client copy; both join Sim::gLightSet, and every registration of
// the light manager (registerLights) advances the animation on the real-time clock and, outside
// a static relight, hands the light to the manager. The light objects of lighting/objects derive
// from fxLight and reuse its fields, animation, flare and the two hooks it adds
// (buildObjectBox, calculateLightPosition).
//
// Datablock stream (packData / unpackData), nothing before it; "byte" is 8 bits holding 0 or 1
// (true when not 0), "float" the 4 little-endian bytes, "colour" four bytes of c x 255 + 0.5,
// "string" BitStream::writeString of at most 255 characters read back interned:
//    1 LightOn byte                    2 Radius, Brightness float
//    3 Colour colour                   4 FlareBitmap string
//    5 FlareColour colour              6 FlareOn, FlareTP, ConstantSizeOn byte
//    7 ConstantSize, NearSize, FarSize, NearDistance, FarDistance, FadeTime float
//    8 BlendMode 32 bits signed
//    9 AnimColour, AnimBrightness, AnimRadius, AnimOffsets, AnimRotation, LinkFlare,
//      LinkFlareSize flag
//   10 MinColour, MaxColour colour     11 MinBrightness, MaxBrightness, MinRadius, MaxRadius float
//   12 StartOffset x y z, EndOffset x y z float
//   13 MinRotation, MaxRotation float  14 SingleColourKeys flag
//   15 RedKeys, GreenKeys, BlueKeys, BrightnessKeys, RadiusKeys, OffsetKeys, RotationKeys string
//   16 ColourTime, BrightnessTime, RadiusTime, OffsetTime, RotationTime float
//   17 LerpColour, LerpBrightness, LerpRadius, LerpOffset, LerpRotation flag
//
// Ghost update after GameBase's: a flag for the configuration bit (mask value 1, the bit with
// which GameBase sends the scale), then the affine transform, `Enable` (byte) and `IconSize`
// (float). The copy applies the transform and restarts the animation.
//
// Corrections: cycle times not above 0.1 s are stored as 0.1 at the next animation step;
// `FarDistance` below 0 becomes 0.001, then a `NearDistance` not below it becomes
// `FarDistance` - 0.001, and a `BlendMode` outside 0..2 becomes 0, at every reset.
// Main thread only.
#ifndef KALVO_FX_FXLIGHT_H
#define KALVO_FX_FXLIGHT_H

#include "fx/fxKeyString.h"
#include "game/gameBase.h"
#include "graphics/textureHandle.h"
#include "scene/lightInfo.h"

class fxLightData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  fxLightData();
  ~fxLightData() override;
  DECLARE_CONOBJECT(fxLightData);
  static void initPersistFields();
  bool onAdd() override;
  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;

  bool mLightOn = true;
  F32 mRadius = 10.0f;
  F32 mBrightness = 1.0f;
  ColorF mColour = {1, 1, 1, 1};
  bool mFlareOn = false;
  bool mFlareTP = true;
  StringTableEntry mFlareBitmap = nullptr;  // interned; "" by default
  ColorF mFlareColour = {1, 1, 1, 1};
  bool mConstantSizeOn = false;
  F32 mConstantSize = 1.0f;
  F32 mNearSize = 3.0f;
  F32 mFarSize = 0.5f;
  F32 mNearDistance = 10.0f;
  F32 mFarDistance = 30.0f;
  F32 mFadeTime = 0.1f;
  S32 mBlendMode = 0;
  bool mUseColour = false;      // AnimColour
  bool mUseBrightness = false;  // AnimBrightness
  bool mUseRadius = false;      // AnimRadius
  bool mUseOffsets = false;     // AnimOffsets
  bool mUseRotation = false;    // AnimRotation
  bool mLinkFlare = true;
  bool mLinkFlareSize = false;
  ColorF mMinColour = {0, 0, 0, 1};
  ColorF mMaxColour = {1, 1, 1, 1};
  F32 mMinBrightness = 0.0f;
  F32 mMaxBrightness = 1.0f;
  F32 mMinRadius = 0.1f;
  F32 mMaxRadius = 20.0f;
  Point3F mStartOffset = Point3F(-5, 0, 0);
  Point3F mEndOffset = Point3F(5, 0, 0);
  F32 mMinRotation = 0.0f;
  F32 mMaxRotation = 359.0f;
  bool mSingleColourKeys = true;
  StringTableEntry mRedKeys = nullptr;  // all seven interned, "AZA" by default
  StringTableEntry mGreenKeys = nullptr;
  StringTableEntry mBlueKeys = nullptr;
  StringTableEntry mBrightnessKeys = nullptr;
  StringTableEntry mRadiusKeys = nullptr;
  StringTableEntry mOffsetKeys = nullptr;
  StringTableEntry mRotationKeys = nullptr;
  F32 mColourTime = 5.0f;
  F32 mBrightnessTime = 5.0f;
  F32 mRadiusTime = 5.0f;
  F32 mOffsetTime = 5.0f;
  F32 mRotationTime = 5.0f;
  bool mLerpColour = true;
  bool mLerpBrightness = true;
  bool mLerpRadius = true;
  bool mLerpOffset = true;
  bool mLerpRotation = true;
};

class fxLight : public GameBase {
  typedef GameBase Parent;

public:
  // The configuration bit: GameBase's scale bit (value 1).
  enum : U32 { fxLightConfigChangeMask = 0x1 };
  // The channels, in the order of their elapsed times and rates.
  enum Channel : U32 { ColourChannel, BrightnessChannel, RadiusChannel, OffsetChannel,
                       RotationChannel, ChannelCount };
  // The key strings, in the order of their usable lengths.
  enum Keys : U32 { RedKeys, GreenKeys, BlueKeys, BrightnessKeys, RadiusKeys, OffsetKeys,
                    RotationKeys, KeyStringCount };

  fxLight();
  ~fxLight() override;
  DECLARE_CONOBJECT(fxLight);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  void registerLights(LightManager* manager, bool staticLighting) override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  void renderObject(SceneState* state, SceneRenderImage* image) override;
  bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone,
                       bool modifyBaseState) override;
  bool onNewDataBlock(GameBaseData* data) override;
  void processTick(const Move* move) override;

  // The object box round the current offset (+-0.5 beyond it on each axis), then the world box.
  virtual void buildObjectBox();
  // Derived lights mounted on an object set the light position from it; nothing here.
  virtual void calculateLightPosition() {}

  void setEnable(bool enable);
  void reset();
  void setFlareBitmap(const char* name);

  void InitialiseAnimation();
  void ResetAnimation();
  void CheckAnimationKeys();
  static U32 CheckKeySyntax(const char* keys) { return FxKeys::checkKeySyntax(keys); }
  static F32 GetLerpKey(const char* keys, U32 from, U32 to, F32 min, F32 max, F32 t) {
    return FxKeys::lerpKey(keys, from, to, min, max, t);
  }
  void AnimateLight();
  // True when nothing blocks the view from the control camera to `point`; `ignore` (may be
  // null) is left out of the ray (fxLightFlare.cpp).
  bool TestLOS(const Point3F& point, SceneObject* ignore);

  fxLightData* getLightData() const { return mLightData; }
  const LightInfo& getLight() const { return mLight; }
  const ColorF& getAnimationColour() const { return mAnimationColour; }
  F32 getAnimationBrightness() const { return mAnimationBrightness; }
  F32 getAnimationRadius() const { return mAnimationRadius; }
  const Point3F& getAnimationPosition() const { return mAnimationPosition; }
  const Point3F& getAnimationOffset() const { return mAnimationOffset; }
  F32 getAnimationRotation() const { return mAnimationRotation; }
  F32 getFlareFade() const { return mFlareFade; }
  F32 getElapsed(Channel c) const { return mElapsed[c]; }
  F32 getTimeScale(Channel c) const { return mTimeScale[c]; }
  U32 getKeyLength(Keys k) const { return mKeyLength[k]; }
  const TextureHandle& getFlareTexture() const { return mFlareTextureHandle; }
  const TextureHandle& getIconTexture() const { return mIconTextureHandle; }
  // The flare half-size of the last draw (0 when none was drawn), for tests.
  F32 getLastFlareSize() const { return mLastFlareSize; }

  // The flare half-size for a light at distance `d` before fading: ConstantSize, or the ramp
  // from NearSize at NearDistance to FarSize at FarDistance.
  static F32 flareRampSize(const fxLightData& data, F32 d);

  bool mEnable = true;
  F32 mIconSize = 1.0f;

protected:
  // Loads the flare texture on a client copy when the datablock names one (the old one dropped).
  void loadFlareTexture();

  fxLightData* mLightData = nullptr;
  bool mAddedToScene = false;
  TextureHandle mIconTextureHandle;
  TextureHandle mFlareTextureHandle;
  LightInfo mLight;
  U32 mLastAnimateTime = 0;
  U32 mLastRenderTime = 0;
  F32 mFlareFade = 0.0f;
  F32 mLastFlareSize = 0.0f;

  // Set by derived lights that are mounted on another object; fxLight only reads the flag.
  bool mAttached = false;
  S32 mMountPoint = 0;
  MatrixF mMountTransform = MatrixF(true);

  // Results of the last animation step. The alpha of the colour is 1 until a step takes the
  // whole colour from the datablock (the key path leaves it as it was).
  ColorF mAnimationColour = {0, 0, 0, 1};
  F32 mAnimationBrightness = 0.0f;
  F32 mAnimationRadius = 0.0f;
  Point3F mAnimationPosition = Point3F(0, 0, 0);
  Point3F mAnimationOffset = Point3F(0, 0, 0);
  F32 mAnimationRotation = 0.0f;

  F32 mElapsed[ChannelCount] = {};
  F32 mTimeScale[ChannelCount] = {};  // key steps per second
  U32 mKeyLength[KeyStringCount] = {};
};

#endif
