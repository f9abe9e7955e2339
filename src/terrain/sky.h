// Sky: the mission's background and distance fog, a scene object ghosted to every connection
// (type bit 2, the environment objects'), named "Sky" on the server; the scene graph keeps it as
// its current sky (SkyHooks, installed by installHooks).
//
// It sets the graph's fog colour, fog and visible distances and fog volumes; draws, first in
// every frame, a fog-coloured fill of the screen, a sky box of six textures from a material
// list (".dml": materials 0-5 the box, 6 unused, 7-9 cloud layers), up to three cloud layers
// and the horizon bans that blend the box into the fog; holds the wind velocity (copied into
// the particle engine's global wind through WindHooks); animates fog volumes for storm fog
// and real fog and starts storm cloud fronts on script command, with the server's timing
// replayed on clients.
//
// Fog volumes: three records; the leading ones in use end at the first with a visible distance
// of -1 or 0. Heights in the drawing code are in unit-sphere coordinates (the box's corners at
// k = 1/sqrt(3)); the sky is drawn round the camera with only its translation.
//
// Ghost update (F32/U32 4 bytes little-endian, bool/U8 one byte, strings up to 255 chars):
//   flag Initial: string materialList, F32x3 fogColor, U32 numFogVolumes, U8 useSkyTextures,
//     U8 renderBottomTexture, F32x3 SkySolidColor, U8 windEffectPrecipitation, flag
//     noRenderBans, per volume in use {F32 dist, min, max, F32x3 colour, U8 storm}, per layer
//     {string cloudText, F32 height, F32 speed}, F32x3 windVelocity, U32 stormFogOnlyVolume,
//     flag storm fog in progress {F32 start, F32 time, U32 direction, U32 elapsed ms, F32 target}
//   flag StormCloudsShow: U8
//   flag StormFogShow (not with Initial): U8
//   flag Visibility: F32 visibleDistance (capped at 2000 on the server), F32 fogDistance
//   flag StormClouds: U32 state, F32 time
//   flag StormFog (not with Initial): F32 target, F32 time, U32 only volume
//   flag RealFog: U32 on, F32 max, F32 min, F32 speed
//   flag Wind: F32x3 windVelocity
// A received volume count above 3 is clamped to 3 and the extra records are read and dropped.
// Main thread only.
#ifndef KALVO_TERRAIN_SKY_H
#define KALVO_TERRAIN_SKY_H

#include "graphics/materialList.h"
#include "graphics/textureHandle.h"
#include "scene/sceneGraph.h"
#include "scene/sceneObject.h"
#include "terrain/cloud.h"

class Sky : public SceneObject {
  typedef SceneObject Parent;

public:
  enum UpdateMaskBits : U32 {
    InitMask = 0x01,
    VisibilityMask = 0x02,
    StormCloudMask = 0x04,
    StormFogMask = 0x08,
    StormRealFogMask = 0x10,
    WindMask = 0x20,
    StormCloudsOnMask = 0x40,
    StormFogOnMask = 0x80,
    AllMasks = 0xFF,
  };
  enum : U32 { MaxFogVolumes = 3, NumCloudLayers = 3, NumBoxPoints = 10 };
  static constexpr F32 kMaxVisibleDistance = 2000.0f;

  // One fog volume's storm animation.
  struct StormVolume {
    bool active = false;  // the fogStormN field: hidden until a storm fog brings it
    S32 state = 0;        // 0 idle, 1 rising, 2 falling
    F32 speed = 0.0f;     // percentage a step
    F32 endPercentage = 1.0f;
    F32 bound = 0.0f;     // the other end of the real-fog swing
  };

  Sky();
  DECLARE_CONOBJECT(Sky);
  static void initPersistFields();
  static void consoleInit();
  static void installHooks();

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  bool processArguments(S32, const char**) override { return true; }
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseState)
      override;
  void renderObject(SceneState* state, SceneRenderImage* image) override;

  void setWindVelocity(const Point3F& velocity);
  const Point3F& getWindVelocity() const { return mWindVelocity; }
  F32 getVisibleDistance() const { return mVisibleDistance; }
  void stormFogOn(F32 percentage, F32 time);
  void stormCloudsOn(S32 show, F32 time);
  void stormRealFog(S32 on, F32 max, F32 min, F32 speed);
  void stormCloudsShow(bool show);
  void stormFogShow(bool show);
  void updateVisibility();

  bool loadDml();
  void calcPoints();
  void setVisibility();
  // Heights (lower, upper) and alphas (lower, upper) of the fog line for a camera at
  // `cameraHeight` with `depth` = top of the fog minus the camera's height.
  void calcAlphas_Heights(F32 cameraHeight, F32* heights, F32* alphas, F32 depth) const;
  // One step of the storm fog and of the real fog (once per drawn frame).
  void updateFog();
  void updateRealFog();

  U32 getNumFogVolumes() const { return mNumFogVolumes; }
  const FogVolume& getFogVolume(U32 i) const { return mFogVolumes[i]; }
  FogVolume& fogVolume(U32 i) { return mFogVolumes[i]; }
  const StormVolume& getStormVolume(U32 i) const { return mStormData[i]; }
  S32 getStormFogCurrent() const { return mStormFogCurrent; }
  F32 getStormFogStart() const { return mStormFogStart; }
  S32 getStormFogDirection() const { return mStormFogDirection; }
  F32 getStormCloudFadeSpeed() const { return mStormCloudFadeSpeed; }
  bool isStormFogShowing() const { return mStormFogShow; }
  U32 getNumCloudLayers() const { return mNumCloudLayers; }
  Cloud& getCloud(U32 i) { return mCloudLayer[i]; }
  const ColorI& getFogColorBytes() const { return mFogColorBytes; }
  // Cloud layers the last frame drew.
  U32 getCloudLayersDrawn() const { return mCloudLayersDrawn; }
  U32 getStormFogLastUpdate() const { return mStormFogLastUpdate; }
  void setStormFogLastUpdate(U32 time) { mStormFogLastUpdate = time; }

  static bool smCloudsOn;
  static S32 smNumCloudsOn;
  static bool smSkyOn;

private:
  void countFogVolumes();
  void setupClouds();
  void startStormFog();
  void startStormClouds();
  void render(SceneState* state);
  void renderSkyBox(F32 height, F32 alpha);
  void calcBans(const F32* heights);
  void renderBans(const F32* alphas, const F32* heights);
  // The graph's effective visible distance (visibleDistance without a client graph).
  F32 effectiveVisibleDistance() const;
  void handToSceneGraph();

  // ---- Persistent fields
  StringTableEntry mMaterialListName;
  StringTableEntry mCloudText[NumCloudLayers];
  F32 mCloudHeight[NumCloudLayers] = {0.0f, 0.0f, 0.0f};
  F32 mCloudSpeed[NumCloudLayers] = {0.0001f, 0.0002f, 0.0003f};
  F32 mVisibleDistance = 250.0f;
  F32 mFogDistance = 250.0f;
  ColorF mFogColor = {128.0f, 128.0f, 128.0f, 1.0f};
  FogVolume mFogVolumes[MaxFogVolumes];
  Point3F mWindVelocity = Point3F(1.0f, 0.0f, 0.0f);
  bool mWindEffectPrecipitation = false;
  ColorF mSolidFillColor = {0.0f, 1.0f, 0.0f, 0.0f};
  bool mSkyTexturesOn = true;
  bool mRenderBoxBottom = false;
  bool mNoRenderBans = false;

  // ---- Storm clouds
  S32 mStormCloudState = 0;
  F32 mStormCloudSpeed = 0.0f;
  F32 mStormCloudTime = 0.0f;
  F32 mStormCloudFadeSpeed = 0.0f;
  // ---- Storm fog
  S32 mStormFogDirection = 1;
  U32 mStormFogStartTime = 0;
  F32 mStormFogTarget = -1.0f;
  F32 mStormFogTime = 0.0f;
  S32 mStormFogCurrent = 0;
  U32 mStormFogLastUpdate = 0;
  StormVolume mStormData[MaxFogVolumes];

  TextureHandle mSkyBoxTextures[6];
  Cloud mCloudLayer[NumCloudLayers];
  F32 mSphereRadius = 0.0f;
  Point3F mBoxPoints[NumBoxPoints];
  Point2F mBoxTexCoords[4];
  Point3F mCornerPoint;
  Point3F mTopCenterPoint;
  Point3F mSpherePoint;
  ColorI mFogColorBytes;
  U8 mSolidColorBytes[3] = {0, 0, 0};
  MaterialList mMaterialList;
  F32 mFogVolumeTop = 0.0f;
  F32 mStormFogStart = 0.0f;
  S32 mStormFogOnlyVolume = -1;
  S32 mRealFogOn = 0;
  F32 mRealFogMax = 0.0f;
  F32 mRealFogMin = 0.0f;
  F32 mRealFogSpeed = 0.0f;
  bool mLastForce16Bit = false;
  bool mLastForcePaletted = false;
  U32 mNumCloudLayers = 0;
  F32 mLastVisibleDistance = -1.0f;
  bool mStormCloudsShow = true;
  bool mStormFogShow = false;
  bool mFogVolumesDirty = true;
  Point2F mWindDirection = Point2F(1.0f, 0.0f);
  U32 mNumFogVolumes = 0;
  U32 mCloudLayersDrawn = 0;
  // "OFFSET" and "WRITE OFFSET" are logged once per storm fog start, not every frame or packet.
  bool mLogStormOffset = false;
  U32 mLoggedWriteOffset = ~0u;
  // Horizon bans: two rings of 18 points and the eight corner points.
  Point3F mBanPoints[2][18];
  bool mUpperBanReal = false;
  Point3F mCornerBanPoints[8];
};

#endif
