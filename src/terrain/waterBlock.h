// WaterBlock: a box of water, lava or quicksand placed in a mission, sitting on the terrain.
//
// The block is its object box (0,0,0)-(1,1,1) under its scale and transform: its world extent is
// position to position + scale and its surface lies at position.z + scale.z. It aligns itself to
// the square grid of the terrain under it (gridHalf = 128 squares, 1024 units and squares of 8
// without a terrain): water coordinates are world x and y plus gridHalf. Its fluid surface
// (fluid.h) holds the wet map that answers the submersion queries and draws the animated surface.
// Clients with a terrain bake two 512 x 512 depth maps (white texels, alpha from the depth of the
// water above the terrain).
//
// Ghost update: every update writes the whole block (no mask bits), after NetObject's own bits;
// F32 and U32 raw (4 bytes), U8 one byte, strings at most 255 characters:
//   flag tile | affine transform | F32 x3 scale | strings surfaceTexture, specularMaskTex,
//   envMapOverTexture, envMapUnderTexture, ShoreTexture, submergeTexture[0], submergeTexture[1]
//   | U32 liquidType | F32 density, viscosity, waveMagnitude, surfaceOpacity, envMapIntensity
//   | U8 removeWetEdges | flag audio environment [10 bits datablock id - 3] | U8 UseDepthMask
//   | F32 ShoreDepth, MinAlpha, MaxAlpha, DepthGradient, TessSurface, TessShore,
//   SurfaceParallax, FlowAngle, FlowRate, DistortGridScale, DistortMag, DistortTime
//   | colour specularColor | F32 specularPower | flag texturesChanged
// A received scale with a non-finite or negative component sets the connection error.
#ifndef KALVO_TERRAIN_WATERBLOCK_H
#define KALVO_TERRAIN_WATERBLOCK_H

#include "graphics/textureHandle.h"
#include "core/stream.h"
#include "console/simBase.h"
#include "scene/sceneObject.h"
#include "terrain/fluid.h"
#include "terrain/terrainBlock.h"

class AudioEnvironment;
class GBitmap;
class SceneState;

class WaterBlock : public SceneObject {
  typedef SceneObject Parent;

public:
  enum EWaterType : U32 {
    eWater = 0,
    eOceanWater = 1,
    eRiverWater = 2,
    eStagnantWater = 3,
    eLava = 4,
    eHotLava = 5,
    eCrustyLava = 6,
    eQuicksand = 7,
  };
  enum : U32 {
    DepthMapSize = 512,
    WaterObjectTypeBit = 0x10,
  };

  WaterBlock();
  ~WaterBlock() override;
  DECLARE_CONOBJECT(WaterBlock);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  bool onSceneAdd(SceneGraph* graph) override;
  void setTransform(const MatrixF& mat) override;
  void setScale(const Point3F& scale) override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseState) override;
  void renderObject(SceneState* state, SceneRenderImage* image) override;
  // In object space (the unit box): the crossing of the top face where the fluid has liquid.
  bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override;

  // False above the surface height; else whether the fluid has liquid at the point (world
  // coordinates when worldSpace, else water coordinates).
  bool isPointSubmerged(const Point3F& p, bool worldSpace = true) const;
  bool isPointSubmergedSimple(const Point3F& p, bool worldSpace = true) const {
    return isPointSubmerged(p, worldSpace);
  }

  static bool isWater(U32 type) { return type <= eStagnantWater; }
  static bool isLava(U32 type) { return type >= eLava && type <= eCrustyLava; }
  static bool isQuicksand(U32 type) { return type == eQuicksand; }

  U32 getLiquidType() const { return U32(mLiquidType); }
  const TextureHandle& getSubmergeTexture(U32 index) const { return mSubmergeTex[index & 1]; }
  AudioEnvironment* getAudioEnvironment() const { return mAudioEnvironment; }
  F32 getSurfaceHeight() const { return getPosition().z + mObjScale.z; }
  F32 getDensity() const { return mDensity; }
  F32 getViscosity() const { return mViscosity; }
  U32 getGridHalf() const { return mGridHalf; }
  U32 getSquareSize() const { return mSquareSize; }
  TerrainBlock* getTerrain() const { return mTerrain; }
  const fluid& getFluid() const { return mFluid; }
  fluid& getFluid() { return mFluid; }
  const GBitmap* getDepthBitmap(bool deep) const { return mDepthBitmap[deep ? 1 : 0]; }
  void toggleWireFrame() { mFluid.ToggleWireFrame(); }

  // Snaps the block to the square grid through the fluid and rebuilds its masks.
  void UpdateFluidRegion();
  // Bakes one depth map from the terrain (clients with a terrain only).
  void GenerateDepthTextures(GBitmap* bitmap, TextureHandle& texture, bool deep);
  void CalculateDepthMaps();
  // The depth-map alpha (0..255) over terrain at `terrainHeight`; hole: no terrain there.
  U8 depthAlpha(bool hole, F32 terrainHeight, bool deep) const;

  // Set when a drawn block finds the camera under its surface (the render filters clear them).
  static bool mCameraSubmerged;
  static U32 mSubmergedType;
  // The submerge textures of the last block that loaded them.
  static TextureHandle mSubmergeTexture[2];

  // The shape objects' water table (game/objects/effectData.h).
  static void installShapeHooks();
  // The ambient sound manager's water answers (the shell puts them in its world table).
  static bool isWaterBlockObject(SceneObject* object);
  static bool objectPointSubmerged(SceneObject* water, const Point3F& worldPoint);
  static AudioEnvironment* objectEnvironment(SceneObject* water);

private:
  void findTerrain();
  void SnagTerrain(SceneObject* found);
  void loadTextures();
  void loadSubmergeTextures(bool failIfMissing, bool* failed);
  bool validScale(const Point3F& scale) const;

  // Persistent fields.
  bool mUseDepthMask = true;
  StringTableEntry mSurfaceName = nullptr;
  StringTableEntry mShoreName = nullptr;
  StringTableEntry mEnvMapOverName = nullptr;
  StringTableEntry mEnvMapUnderName = nullptr;
  StringTableEntry mSubmergeName[2] = {nullptr, nullptr};
  StringTableEntry mSpecMaskName = nullptr;
  S32 mLiquidType = eOceanWater;
  F32 mDensity = 1.0f;
  F32 mViscosity = 15.0f;
  F32 mWaveMagnitude = 1.0f;
  F32 mSurfaceOpacity = 0.75f;
  F32 mEnvMapIntensity = 0.4f;
  F32 mTessSurface = 50.0f;
  F32 mTessShore = 60.0f;
  F32 mSurfaceParallax = 0.5f;
  F32 mFlowAngle = 0.0f;
  F32 mFlowRate = 0.0f;
  F32 mDistortGridScale = 0.1f;
  F32 mDistortMag = 0.05f;
  F32 mDistortTime = 0.5f;
  F32 mShoreDepth = 20.0f;
  F32 mDepthGradient = 1.0f;
  F32 mMinAlpha = 0.03f;
  F32 mMaxAlpha = 1.0f;
  bool mTile = true;
  AudioEnvironment* mAudioEnvironment = nullptr;
  bool mRemoveWetEdges = false;
  ColorF mSpecularColor = {1, 1, 1, 1};
  F32 mSpecularPower = 6.0f;

  SimObjectPtr<TerrainBlock> mTerrain;  // null until found, and again if it is deleted
  bool mHasTerrainData = false;          // the fluid holds the terrain's heights
  U32 mGridHalf = 1024;
  U32 mSquareSize = 8;

  TextureHandle mSurfaceTex;
  TextureHandle mSpecMaskTex;
  TextureHandle mEnvMapOverTex;
  TextureHandle mEnvMapUnderTex;
  TextureHandle mShoreTex;
  TextureHandle mSubmergeTex[2];
  GBitmap* mDepthBitmap[2] = {nullptr, nullptr};  // shore, deep; the textures' bitmaps
  TextureHandle mDepthTex[2];

  bool mTexturesChanged = false;
  bool mRegionSet = false;
  fluid mFluid;
};

#endif
