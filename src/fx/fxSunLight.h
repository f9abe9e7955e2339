// fxSunLight: the sun's lens flare, two camera-facing quads placed just inside the visible
// distance in the direction of an azimuth and an elevation, or of the light manager's sun light
// (`LockToRealSun`, read every frame from slot 0; without a sun there the fields' direction is
// kept). Colour, brightness, rotation, size, azimuth and elevation can each follow a key string
// (fxKeyString.h) that loops over its channel's time.
//
// The server object only holds and sends the settings. The client copy animates once each time
// its remote-flare image (sort type 7, drawn right after the opaque images, depth-tested, never
// faded) is drawn, on the virtual clock, and draws the local flare (sort type 6, over
// everything) faded over `FadeTime` seconds by a line of sight from the control camera. Without
// a control camera the previous sun position is kept and that frame draws nothing.
//
// Directions: azimuth 0 looks along +y, 90 along +x; elevation in degrees above the horizontal.
// An elevation beyond +-90 folds back over the top (el = +-180 - el) and turns the azimuth half
// a turn; then the azimuth is limited to 0..359 and the elevation to -360..360.
//
// Ghost update after NetObject's (empty) part, everything under mask bit 0:
//    1 flag (nothing follows when clear)   2 affine transform     3 Enable, 8 bits
//    4 LocalFlareBitmap, 5 RemoteFlareBitmap, strings of at most 255 characters
//    6 SunAzimuth, 7 SunElevation, raw F32  8 FlareTP, 8 bits      9 Colour, four bytes
//   10 Brightness, FlareSize, FadeTime F32 11 BlendMode, 32 bits
//   12 AnimColour .. AnimElevation, LerpColour .. LerpElevation, LinkFlareSize,
//      SingleColourKeys: one flag each     13 MinColour, MaxColour, four bytes each
//   14 Min/MaxBrightness, Min/MaxRotation, Min/MaxSize, Min/MaxAzimuth, Min/MaxElevation F32
//   15 Red, Green, Blue, Brightness, Rotation, Size, Azimuth, ElevationKeys, strings
//   16 ColourTime, BrightnessTime, RotationTime, SizeTime, AzimuthTime, ElevationTime F32
//   17 LockToRealSun, 8 bits
// The copy reloads both textures right after the names, applies the transform at the end and
// restarts the animation; a BlendMode above 2 (taken unsigned) becomes 0 there, silently.
// Main thread only.
#ifndef KALVO_FX_FXSUNLIGHT_H
#define KALVO_FX_FXSUNLIGHT_H

#include "fx/fxKeyString.h"
#include "graphics/textureHandle.h"
#include "scene/sceneObject.h"

class fxSunLight : public SceneObject {
  typedef SceneObject Parent;

public:
  enum : U32 { fxSunLightConfigChangeMask = 0x1 };
  enum Channel : U32 { ColourChannel, BrightnessChannel, RotationChannel, SizeChannel,
                       AzimuthChannel, ElevationChannel, ChannelCount };
  enum Keys : U32 { RedKeys, GreenKeys, BlueKeys, BrightnessKeys, RotationKeys, SizeKeys,
                    AzimuthKeys, ElevationKeys, KeyStringCount };

  fxSunLight();
  ~fxSunLight() override;
  DECLARE_CONOBJECT(fxSunLight);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  void renderObject(SceneState* state, SceneRenderImage* image) override;
  bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone,
                       bool modifyBaseState) override;

  // Stores one field; on the server object also marks the update. The time setters keep the
  // previous time for a new one that is not above 0.
  template <class T> void setField(T& field, const T& value) {
    field = value;
    if (isServerObject())
      setMaskBits(fxSunLightConfigChangeMask);
  }
  void setKeys(StringTableEntry& field, const char* keys);
  void setTime(F32& field, F32 seconds);
  void setFlareBitmaps(const char* local, const char* remote);
  void reset();

  void InitialiseAnimation();
  void ResetAnimation();
  void CheckAnimationKeys();
  // Advances every channel by `seconds` and places the sun; false (the sun left where it was)
  // without a control camera.
  bool AnimateSun(F32 seconds);
  bool TestLOS(const Point3F& sun);

  // The drawn direction of (azimuth, elevation) in degrees after folding and limiting; the
  // folded angles are returned through the pointers when given.
  static Point3F sunDirection(F32 azimuth, F32 elevation, F32* foldedAzimuth = nullptr,
                              F32* foldedElevation = nullptr);

  const ColorF& getAnimationColour() const { return mAnimationColour; }
  F32 getAnimationBrightness() const { return mAnimationBrightness; }
  F32 getAnimationRotation() const { return mAnimationRotation; }
  F32 getAnimationSize() const { return mAnimationSize; }
  F32 getAnimationAzimuth() const { return mAnimationAzimuth; }
  F32 getAnimationElevation() const { return mAnimationElevation; }
  const Point3F& getSunDirection() const { return mSunDirection; }
  const Point3F& getSunPosition() const { return mSunPosition; }
  F32 getFade() const { return mFade; }
  F32 getElapsed(Channel c) const { return mElapsed[c]; }
  F32 getKeyRate(Channel c) const { return mKeyRate[c]; }
  U32 getKeyCount(Keys k) const { return mKeyCount[k]; }
  const TextureHandle& getLocalTexture() const { return mLocalTexture; }
  const TextureHandle& getRemoteTexture() const { return mRemoteTexture; }
  // The half-size of the last local and remote draws (0 when not drawn), for tests.
  F32 getLastSize(bool local) const { return mLastSize[local ? 1 : 0]; }

  // ---- persistent fields -----------------------------------------------------------------------
  bool mEnable;
  StringTableEntry mLocalFlareBitmap;
  StringTableEntry mRemoteFlareBitmap;
  F32 mSunAzimuth;
  F32 mSunElevation;
  bool mLockToRealSun;
  bool mFlareTP;
  ColorF mColour;
  F32 mBrightness;
  F32 mFlareSize;
  F32 mFadeTime;
  S32 mBlendMode;
  bool mUseColour, mUseBrightness, mUseRotation, mUseSize, mUseAzimuth, mUseElevation;
  bool mLerpColour, mLerpBrightness, mLerpRotation, mLerpSize, mLerpAzimuth, mLerpElevation;
  bool mLinkFlareSize;
  bool mSingleColourKeys;
  ColorF mMinColour, mMaxColour;
  F32 mMinBrightness, mMaxBrightness, mMinRotation, mMaxRotation, mMinSize, mMaxSize;
  F32 mMinAzimuth, mMaxAzimuth, mMinElevation, mMaxElevation;
  StringTableEntry mRedKeys, mGreenKeys, mBlueKeys, mBrightnessKeys, mRotationKeys, mSizeKeys;
  StringTableEntry mAzimuthKeys, mElevationKeys;
  F32 mColourTime, mBrightnessTime, mRotationTime, mSizeTime, mAzimuthTime, mElevationTime;

private:
  bool mAddedToScene = false;
  TextureHandle mLocalTexture;
  TextureHandle mRemoteTexture;
  ColorF mAnimationColour = {0, 0, 0, 1};  // alpha 1 until a step copies `Colour` whole
  F32 mAnimationBrightness = 0, mAnimationRotation = 0, mAnimationSize = 0;
  F32 mAnimationAzimuth = 0, mAnimationElevation = 0;
  F32 mElapsed[ChannelCount] = {};
  F32 mKeyRate[ChannelCount] = {};
  U32 mKeyCount[KeyStringCount] = {};
  U32 mLastAnimateTime = 0;
  F32 mFrameTime = 0;
  F32 mFade = 0;
  bool mSunPlaced = false;  // the last animation step found a control camera
  Point3F mSunDirection = Point3F(0, 1, 0);
  Point3F mSunPosition = Point3F(0, 0, 0);
  F32 mLastSize[2] = {0, 0};
};

#endif
