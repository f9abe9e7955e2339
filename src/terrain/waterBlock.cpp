// WaterBlock (waterBlock.h): fields, adding and removing, finding the terrain and snapping to its
// grid, the depth maps, the queries, drawing, the ghost update, the hooks the shape objects and
// the ambient sound manager call, and the script interface.
#include "terrain/waterBlock.h"

#include <math.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "game/objects/effectData.h"
#include "game/objects/shapeBase.h"
#include "graphics/dgl.h"
#include "graphics/gBitmap.h"
#include "graphics/wiigl.h"
#include "net/netConnection.h"
#include "platform/fileStream.h"
#include "platform/platform.h"
#include "scene/qvUtil.h"
#include "scene/sceneContainer.h"
#include "scene/sceneGraph.h"
#include "scene/sceneState.h"
#include "sound/audioDataBlock.h"

// Places a rectangle of liquid over the terrain, draws it through the fluid object mFluid and
// answers whether points or rays meet it. The fluid works in coordinates shifted by mGridHalf in x
// and y, so callers add that offset before they ask it anything. UpdateFluidRegion hands the
// current fields to the fluid and has to run after position, scale or grid size change. Joining
// the scene looks for a terrain, which sets the grid size and, on clients, leads to the baking of
// two depth maps. The server sends its whole state in each update, and the client unpacks it in
// the same order, reloads textures and refreshes the region.
IMPLEMENT_CO_NETOBJECT_V1(WaterBlock);

bool WaterBlock::mCameraSubmerged = false;
U32 WaterBlock::mSubmergedType = 0;
TextureHandle WaterBlock::mSubmergeTexture[2];

namespace {

// Type mask for the container search in findTerrain.
constexpr U32 kWaterTerrainType = 0x4;
constexpr U32 kTextureKind = 4;
// Ten bits carry 1024 values, so with the offset below, audio environment ids 3 to 1026 can be
// sent.
constexpr U32 kAudioIdBits = 10;
constexpr U32 kFirstDataBlockId = 3;

// Scripts and missions use these strings for liquidType. The count given to gLiquidTypeTable must
// match the number of rows.
const EnumTable::Enums kLiquidEnums[] = {
    {WaterBlock::eWater, "Water"},           {WaterBlock::eOceanWater, "OceanWater"},
    {WaterBlock::eRiverWater, "RiverWater"}, {WaterBlock::eStagnantWater, "StagnantWater"},
    {WaterBlock::eLava, "Lava"},             {WaterBlock::eHotLava, "HotLava"},
    {WaterBlock::eCrustyLava, "CrustyLava"}, {WaterBlock::eQuicksand, "Quicksand"},
};

// The scene state being drawn, for the fluid's fog callback.
SceneState* sFogState = nullptr;

F32 waterFog(F32 distance, F32 deltaZ) {
  // The fluid's callback has no scene argument, so the state comes from sFogState, which is set
  // only while renderObject draws. Outside that time the answer is no fog.
  return sFogState ? sFogState->getHazeAndFog(distance, deltaZ) : 0.0f;
}

// A texture name that came from a mission or a server: only names inside the disc are loaded.
TextureHandle loadTexture(StringTableEntry name) {
  if (!name || !name[0] || !Platform::isRelativeDiscPath(name))
    return TextureHandle();
  return TextureHandle(name, kTextureKind);
}

// Numbers the depth map names so that no two blocks in a process share a texture by name.
U32 sDepthMapSerial = 0;

}  // namespace

const EnumTable gLiquidTypeTable(8, kLiquidEnums);

// The object box is a unit cube that mObjScale stretches, so the surface lies at z = 1 in object
// space; castRay and prepRenderImage both build on that.
WaterBlock::WaterBlock() {
  mTypeMask |= WaterObjectTypeBit;
  mNetworkFlags |= GhostableFlag | ScopeAlwaysFlag;
  mObjBox = Box3F(Point3F(0, 0, 0), Point3F(1, 1, 1), true);
  mFluid.SetFogFn(waterFog);
}

WaterBlock::~WaterBlock() {}

// The strings are the names missions and scripts use, and some differ from the member they fill,
// such as specularMaskTex for mSpecMaskName. Renaming one breaks files that set it.
void WaterBlock::initPersistFields() {
  Parent::initPersistFields();
  addGroup("Debugging");
  addField("UseDepthMask", TypeBool, Offset(mUseDepthMask, WaterBlock));
  endGroup("Debugging");
  addGroup("Media");
  addField("surfaceTexture", TypeFilename, Offset(mSurfaceName, WaterBlock));
  addField("ShoreTexture", TypeFilename, Offset(mShoreName, WaterBlock));
  addField("envMapOverTexture", TypeFilename, Offset(mEnvMapOverName, WaterBlock));
  addField("envMapUnderTexture", TypeFilename, Offset(mEnvMapUnderName, WaterBlock));
  // Two elements, matching the pair that loadSubmergeTextures walks.
  addField("submergeTexture", TypeFilename, Offset(mSubmergeName, WaterBlock), 2, nullptr);
  addField("specularMaskTex", TypeFilename, Offset(mSpecMaskName, WaterBlock));
  endGroup("Media");
  addGroup("Fluid");
  addField("liquidType", TypeEnum, Offset(mLiquidType, WaterBlock), 1, &gLiquidTypeTable);
  addField("density", TypeF32, Offset(mDensity, WaterBlock));
  addField("viscosity", TypeF32, Offset(mViscosity, WaterBlock));
  endGroup("Fluid");
  addGroup("Surface");
  addField("waveMagnitude", TypeF32, Offset(mWaveMagnitude, WaterBlock));
  addField("surfaceOpacity", TypeF32, Offset(mSurfaceOpacity, WaterBlock));
  addField("envMapIntensity", TypeF32, Offset(mEnvMapIntensity, WaterBlock));
  addField("TessSurface", TypeF32, Offset(mTessSurface, WaterBlock));
  addField("TessShore", TypeF32, Offset(mTessShore, WaterBlock));
  addField("SurfaceParallax", TypeF32, Offset(mSurfaceParallax, WaterBlock));
  endGroup("Surface");
  addGroup("Movement");
  addField("FlowAngle", TypeF32, Offset(mFlowAngle, WaterBlock));
  addField("FlowRate", TypeF32, Offset(mFlowRate, WaterBlock));
  addField("DistortGridScale", TypeF32, Offset(mDistortGridScale, WaterBlock));
  addField("DistortMag", TypeF32, Offset(mDistortMag, WaterBlock));
  addField("DistortTime", TypeF32, Offset(mDistortTime, WaterBlock));
  endGroup("Movement");
  addGroup("Depth Fx");
  addField("ShoreDepth", TypeF32, Offset(mShoreDepth, WaterBlock));
  addField("DepthGradient", TypeF32, Offset(mDepthGradient, WaterBlock));
  addField("MinAlpha", TypeF32, Offset(mMinAlpha, WaterBlock));
  addField("MaxAlpha", TypeF32, Offset(mMaxAlpha, WaterBlock));
  endGroup("Depth Fx");
  addGroup("Misc");
  addField("tile", TypeBool, Offset(mTile, WaterBlock));
  addField("audioEnvironment", TypeAudioEnvironmentPtr, Offset(mAudioEnvironment, WaterBlock));
  addField("removeWetEdges", TypeBool, Offset(mRemoveWetEdges, WaterBlock));
  addField("specularColor", TypeColorF, Offset(mSpecularColor, WaterBlock));
  addField("specularPower", TypeF32, Offset(mSpecularPower, WaterBlock));
  endGroup("Misc");
}

// ---- Adding and removing -----------------------------------------------------------------------

bool WaterBlock::validScale(const Point3F& s) const {
  // isfinite also turns away NaN. Zero is accepted, negative sizes are not.
  return isfinite(s.x) && isfinite(s.y) && isfinite(s.z) && s.x >= 0 && s.y >= 0 && s.z >= 0;
}

void WaterBlock::loadTextures() {
  mSurfaceTex = loadTexture(mSurfaceName);
  mSpecMaskTex = loadTexture(mSpecMaskName);
  mEnvMapOverTex = loadTexture(mEnvMapOverName);
  mEnvMapUnderTex = loadTexture(mEnvMapUnderName);
  mShoreTex = loadTexture(mShoreName);
  // The fluid receives the depth textures together with the named ones, so onAdd creates those
  // before it calls this.
  mFluid.SetTextures(mSurfaceTex, mEnvMapOverTex, mEnvMapUnderTex, mShoreTex, mDepthTex[0],
                     mDepthTex[1], mSpecMaskTex);
}

// An empty name is skipped and never counts as a failure. Loaded textures also go into the static
// pair shared by all water blocks, where the last block to load wins.
void WaterBlock::loadSubmergeTextures(bool failIfMissing, bool* failed) {
  for (U32 i = 0; i < 2; i++) {
    if (!mSubmergeName[i] || !mSubmergeName[i][0])
      continue;
    mSubmergeTex[i] = loadTexture(mSubmergeName[i]);
    mSubmergeTexture[i] = mSubmergeTex[i];
    // Only a name that was given but did not load is reported, and only when the caller asked for
    // it.
    if (!mSubmergeTex[i].isValid() && failIfMissing && failed)
      *failed = true;
  }
}

bool WaterBlock::onAdd() {
  if (!Parent::onAdd())
    return false;
  if (!validScale(mObjScale)) {
    Con::errorf("WaterBlock::onAdd: invalid scale %g %g %g", mObjScale.x, mObjScale.y,
                mObjScale.z);
    return false;
  }
  if (isClientObject()) {
    bool failed = false;
    // A missing file is an error only when there is no server object in the same process, as for a
    // client that joined a remote game.
    loadSubmergeTextures(getServerObject() == nullptr, &failed);
    if (failed) {
      NetConnection::setLastError("You are missing a file needed to play this mission: %s",
                                  mSubmergeName[0] ? mSubmergeName[0] : "");
      return false;
    }
    for (U32 i = 0; i < 2; i++) {
      char name[64];
      dSprintf(name, sizeof(name), "water/depthMap%u", ++sDepthMapSerial);
      GBitmap* bitmap = new GBitmap(DepthMapSize, DepthMapSize, false, GBitmap::RGBA);
      // The record takes the bitmap; it is rewritten and refreshed by every bake.
      mDepthTex[i] = TextureHandle(name, static_cast<const GBitmap*>(bitmap), true);
      // The bitmap belongs to the texture record; this pointer is borrowed for rewriting the
      // pixels and is good only as long as mDepthTex holds the record.
      mDepthBitmap[i] = mDepthTex[i].getBitmap();
      if (!mDepthBitmap[i]) {
        Con::errorf("WaterBlock::onAdd: the depth map could not be made");
        return false;
      }
    }
    loadTextures();
  }
  // The world box has to be right before the scene is joined, because onSceneAdd searches for
  // terrain inside it.
  resetWorldBox();
  addToScene();
  // Finding a terrain already updated the region and set mRegionSet; this covers a server block
  // that found none.
  if (isServerObject() && !mRegionSet)
    UpdateFluidRegion();
  return true;
}

void WaterBlock::onRemove() {
  mSubmergeTexture[0] = TextureHandle();
  mSubmergeTexture[1] = TextureHandle();
  removeFromScene();
  Parent::onRemove();
}

void WaterBlock::inspectPostApply() {
  Parent::inspectPostApply();
  // The flag travels with the next update and makes the receiving client bake its depth maps
  // again.
  mTexturesChanged = true;
  resetWorldBox();
  setMaskBits(1);
}

// ---- The terrain and the grid ------------------------------------------------------------------

namespace {

struct SnagQuery {
  Vector<SceneObject*> found;
};

// Only gathers. SnagTerrain changes this object's transform and world box, which is kept out of
// the container's own walk over its objects.
void collectTerrain(SceneObject* found, void* key) {
  static_cast<SnagQuery*>(key)->found.push_back(found);
}

}  // namespace

void WaterBlock::SnagTerrain(SceneObject* found) {
  TerrainBlock* terrain = dynamic_cast<TerrainBlock*>(found);
  // A square size under 1 would become 0 in the integer cast below and leave a grid without
  // extent.
  if (terrain && terrain->getSquareSize() >= 1) {
    mTerrain = terrain;
    mSquareSize = U32(terrain->getSquareSize());
    // Half the width of a 256-square terrain: squares of 8 units give 1024, the same as the
    // defaults below.
    mGridHalf = 128 * mSquareSize;
    UpdateFluidRegion();
  } else {
    mGridHalf = 1024;
    mSquareSize = 8;
  }
}

// Does nothing once a terrain is held, so prepRenderImage can call it on each pass until one turns
// up.
void WaterBlock::findTerrain() {
  if (!mTerrain.isNull() || !mContainer)
    return;
  SnagQuery q;
  mContainer->findObjects(getWorldBox(), kWaterTerrainType, collectTerrain, &q);
  for (SceneObject* obj : q.found)
    SnagTerrain(obj);
  if (mTerrain.isNull())
    return;
  TerrainFile* file = mTerrain->getFilePtr();
  // The fluid gets a bare pointer to the terrain's heights. mHasTerrainData records this, so that
  // prepRenderImage can withdraw the pointer when the terrain goes away.
  mFluid.SetTerrainData(file ? file->mHeightMap : nullptr);
  mHasTerrainData = file != nullptr;
  if (isClientObject())
    CalculateDepthMaps();
}

bool WaterBlock::onSceneAdd(SceneGraph* graph) {
  if (!Parent::onSceneAdd(graph))
    return false;
  findTerrain();
  return true;
}

void WaterBlock::UpdateFluidRegion() {
  const Point3F pos = getPosition();
  // Adding half the grid moves a terrain centred on the world origin to start at 0: with mGridHalf
  // 1024, world x -1024 becomes 0 and 0 becomes 1024.
  F32 x = pos.x + F32(mGridHalf), y = pos.y + F32(mGridHalf);
  F32 width = mObjScale.x, height = mObjScale.y;
  F32 opacity = mSurfaceOpacity, envMap = mEnvMapIntensity;
  mFluid.SetInfo(x, y, width, height, getSurfaceHeight(), mWaveMagnitude, opacity, envMap,
                 mRemoveWetEdges, mUseDepthMask, mTessSurface, mTessShore, mSurfaceParallax,
                 mFlowAngle, mFlowRate, mDistortGridScale, mDistortMag, mDistortTime,
                 mSpecularColor, mSpecularPower, mTile, 2 * mGridHalf, mSquareSize);
  // Starts from the identity, so any rotation is dropped and the water stays aligned with the
  // axes. Other code relies on this when it only scales and offsets points.
  MatrixF mat(true);
  mat.setColumn(3, Point3F(x - F32(mGridHalf), y - F32(mGridHalf), pos.z));
  // The parent's version is called on purpose: this class's own setTransform calls
  // UpdateFluidRegion and would recurse without end.
  Parent::setTransform(mat);
  resetWorldBox();
  if (isServerObject())
    setMaskBits(1);
  mRegionSet = true;
}

void WaterBlock::setTransform(const MatrixF& mat) {
  Parent::setTransform(mat);
  UpdateFluidRegion();
}

void WaterBlock::setScale(const Point3F& scale) {
  // A bad scale leaves the old one and the fluid's region untouched.
  if (!validScale(scale)) {
    Con::errorf("WaterBlock::setScale: invalid scale %g %g %g", scale.x, scale.y, scale.z);
    return;
  }
  Parent::setScale(scale);
  UpdateFluidRegion();
}

// ---- Depth maps --------------------------------------------------------------------------------

U8 WaterBlock::depthAlpha(bool hole, F32 terrainHeight, bool deep) const {
  if (hole)
    return 0;
  const F64 minA = mMinAlpha, maxA = mMaxAlpha, shore = mShoreDepth;
  const F64 d = F64(getSurfaceHeight()) - F64(terrainHeight);
  auto ramp = [&](F64 t) {
    t = t > 0.0 ? (t < 1.0 ? t : 1.0) : 0.0;  // NaN becomes 0
    return minA + (maxA - minA) * pow(t, 1.0 / F64(mDepthGradient));
  };
  F64 a;
  // Ground at or above the surface gets the plain minimum. With a shore depth of 0 the next test
  // cannot pass either, so its division by zero never happens.
  if (d <= 0.0)
    a = 255.0 * minA;
  else if (d < shore)
    a = 255.0 * ramp(d / shore);
  else if (!deep)
    a = 255.0 * maxA;
  else
    a = 255.0 * (maxA - ramp((d - shore) / shore));
  // Written as a negation so that NaN also ends up as 0 instead of reaching the cast to U8, which
  // is undefined for values out of range.
  if (!(a > 0.0))
    return 0;
  return a >= 255.0 ? 255 : U8(a);
}

void WaterBlock::GenerateDepthTextures(GBitmap* bitmap, TextureHandle& texture, bool deep) {
  if (!bitmap || mTerrain.isNull())
    return;
  U8* bits = bitmap->getWritableBits(0);
  const Point3F pos = getPosition();
  // The terrain is sampled in the same shifted coordinates the fluid uses, starting at the corner
  // of the water rectangle.
  const F32 x0 = pos.x + F32(mGridHalf), y0 = pos.y + F32(mGridHalf);
  // The step is the extent divided by the map size, so samples lie at the low corner of each texel
  // and the far edge itself is not sampled.
  const F32 dx = mObjScale.x / F32(DepthMapSize), dy = mObjScale.y / F32(DepthMapSize);
  for (U32 j = 0; j < DepthMapSize; j++)
    for (U32 i = 0; i < DepthMapSize; i++) {
      F32 h = 0;
      const bool hole = !mTerrain->getHeight(Point2F(x0 + F32(i) * dx, y0 + F32(j) * dy), &h);
      U8* texel = bits + (j * DepthMapSize + i) * 4;
      // Colour stays white; the depth is carried by alpha alone.
      texel[0] = texel[1] = texel[2] = 255;
      texel[3] = depthAlpha(hole, h, deep);
    }
  // The loop changed only the bitmap in memory; refreshing brings the texture in line with it.
  texture.refresh();
}

// Map 0 holds full alpha in deep water and map 1 fades out there. Without a bitmap or a terrain
// both calls return at once, so this may be called early.
void WaterBlock::CalculateDepthMaps() {
  GenerateDepthTextures(mDepthBitmap[0], mDepthTex[0], false);
  GenerateDepthTextures(mDepthBitmap[1], mDepthTex[1], true);
}

// ---- Queries -----------------------------------------------------------------------------------

bool WaterBlock::isPointSubmerged(const Point3F& p, bool worldSpace) const {
  // A point exactly level with the surface counts as submerged. There is no lower limit: anything
  // beneath the surface inside the rectangle is in the water.
  if (p.z > getSurfaceHeight())
    return false;
  // Pass worldSpace as false only for points whose x and y already carry the mGridHalf offset; z
  // is the same in both systems.
  const F32 offset = worldSpace ? F32(mGridHalf) : 0.0f;
  return mFluid.IsFluidAtXY(p.x + offset, p.y + offset);
}

// The ray is in object space, where the surface is the plane z = 1, and it may cross from above or
// below. From z = 3 to z = -1, dz is 4 and t is (3 - 1) / 4 = 0.5. Nothing is written to info on a
// miss.
bool WaterBlock::castRay(const Point3F& start, const Point3F& end, RayInfo* info) {
  if ((start.z > 1.0f && end.z > 1.0f) || (start.z < 1.0f && end.z < 1.0f))
    return false;
  const F32 dz = start.z - end.z;
  // Catches a ray lying in the surface plane, which passes the test above and would divide by
  // zero.
  if (dz == 0.0f)
    return false;
  const F32 t = (start.z - 1.0f) / dz;
  const F32 x = start.x + t * (end.x - start.x);
  const F32 y = start.y + t * (end.y - start.y);
  const Point3F pos = getPosition();
  // Back to world units by scale and position, then into the fluid's shifted coordinates. No
  // rotation is needed, since UpdateFluidRegion removes it.
  if (!mFluid.IsFluidAtXY(pos.x + x * mObjScale.x + F32(mGridHalf),
                          pos.y + y * mObjScale.y + F32(mGridHalf)))
    return false;
  info->object = this;
  info->t = t;
  info->point.set(x, y, 1.0f);
  info->normal.set(0.0f, 0.0f, 1.0f);
  info->material = 0;
  return true;
}

// ---- Drawing -----------------------------------------------------------------------------------

bool WaterBlock::prepRenderImage(SceneState* state, U32 stateKey, U32, bool) {
  // The block may be reached more than once in a traversal, but must add only one image to it.
  if (isLastState(state, stateKey))
    return false;
  setLastState(state, stateKey);
  if (mTerrain.isNull() && mHasTerrainData) {
    // The terrain was deleted: its heights are gone with it.
    mFluid.SetTerrainData(nullptr);
    mHasTerrainData = false;
  }
  // Picks up a terrain that was added after the water, or that replaces a deleted one.
  findTerrain();
  if (!state->isObjectRendered(this))
    return false;

  SceneRenderImage* image = new SceneRenderImage;
  image->obj = this;
  image->isTranslucent = true;
  image->sortType = SceneRenderImage::Plane;
  const F32 surface = getSurfaceHeight();
  // The horizontal plane z = surface, written as z - surface = 0.
  image->plane = PlaneF(0.0f, 0.0f, 1.0f, -surface);
  const Point3F corners[4] = {Point3F(0, 0, 1), Point3F(0, 1, 1), Point3F(1, 1, 1),
                              Point3F(1, 0, 1)};
  for (U32 i = 0; i < 4; i++) {
    // Scale is applied by hand because mObjToWorld holds only position here.
    Point3F p(corners[i].x * mObjScale.x, corners[i].y * mObjScale.y, corners[i].z * mObjScale.z);
    mObjToWorld.mulP(p, &image->poly[i]);
  }
  // Half the cross product of the diagonals is the area of the quad. For 10 by 20 units the
  // diagonals (10, 20) and (10, -20) give 400, so 200.
  const Point3F cross = mCross(image->poly[2] - image->poly[0], image->poly[3] - image->poly[1]);
  image->polyArea = cross.len() * 0.5f;
  state->insertRenderImage(image);
  return false;
}

void WaterBlock::renderObject(SceneState* state, SceneRenderImage*) {
  RectI viewport;
  dglGetViewport(&viewport);
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPushMatrix();
  state->setupObjectProjection(this);

  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPushMatrix();
  const F32 half = F32(mGridHalf);
  // The fluid draws in shifted coordinates; this moves its output back to the world. The eye
  // position gets the opposite shift, so that both agree.
  wiiglTranslatef(-half, -half, 0.0f);
  const Point3F camera = state->getCameraPosition();
  mFluid.SetEyePosition(camera.x + half, camera.y + half, camera.z);

  // The view frustum in water coordinates.
  MatrixF modelview;
  // Read after the translation, so its inverse leads from view space into water coordinates, the
  // space the planes must be in.
  dglGetModelview(&modelview);
  modelview.inverse();
  F64 frustum[6];
  dglGetFrustum(&frustum[0], &frustum[1], &frustum[2], &frustum[3], &frustum[4], &frustum[5]);
  PlaneF planes[6];
  const Point3F eye(camera.x + half, camera.y + half, camera.z);
  qvComputeOSFrustumPlanes(frustum, modelview, eye, planes[0], planes[1], planes[2], planes[3],
                           planes[4]);
  // The call above fills five planes; the sixth is the near plane. The view looks along y, so its
  // point lies at the near distance on that axis and its normal points forward.
  Point3F nearPoint(0.0f, F32(frustum[4]), 0.0f), nearNormal(0.0f, 1.0f, 0.0f);
  modelview.mulP(nearPoint);
  modelview.mulV(nearNormal);
  planes[5] = PlaneF(nearPoint, nearNormal);
  // Four floats per plane in the order x, y, z, d, the flat layout handed to the fluid.
  F32 packed[24];
  for (U32 i = 0; i < 6; i++) {
    packed[i * 4 + 0] = planes[i].x;
    packed[i * 4 + 1] = planes[i].y;
    packed[i * 4 + 2] = planes[i].z;
    packed[i * 4 + 3] = planes[i].d;
  }
  mFluid.SetFrustrumPlanes(packed);

  // Needed by waterFog during Render only, and cleared right after it so that no pointer to a
  // finished scene state stays behind.
  sFogState = state;
  const ColorF& fog = state->getFogColor();
  mFluid.SetFogParameters(fog.red, fog.green, fog.blue, state->getVisibleDistance());
  bool submerged = false;
  mFluid.Render(submerged);
  sFogState = nullptr;

  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPopMatrix();
  // Later drawing expects the modelview matrix to be current, so the mode is set again after the
  // projection is popped.
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  dglSetViewport(viewport);

  // The flag is only raised here, so a block drawn later with the camera outside it does not undo
  // what an earlier one found.
  if (submerged) {
    mCameraSubmerged = true;
    mSubmergedType = U32(mLiquidType);
  }
}

// ---- The ghost update --------------------------------------------------------------------------

U32 WaterBlock::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  stream->writeFlag(mTile);
  stream->writeAffineTransform(mObjToWorld);
  stream->write(mObjScale.x);
  stream->write(mObjScale.y);
  stream->write(mObjScale.z);
  const StringTableEntry names[7] = {mSurfaceName,    mSpecMaskName,     mEnvMapOverName,
                                     mEnvMapUnderName, mShoreName,        mSubmergeName[0],
                                     mSubmergeName[1]};
  for (StringTableEntry name : names)
    stream->writeString(name ? name : "");
  stream->write(U32(mLiquidType));
  stream->write(mDensity);
  stream->write(mViscosity);
  stream->write(mWaveMagnitude);
  stream->write(mSurfaceOpacity);
  stream->write(mEnvMapIntensity);
  stream->write(U8(mRemoveWetEdges));
  if (stream->writeFlag(mAudioEnvironment != nullptr))
    stream->writeInt(S32(mAudioEnvironment->getId() - kFirstDataBlockId), kAudioIdBits);
  stream->write(U8(mUseDepthMask));
  const F32 values[12] = {mShoreDepth,      mMinAlpha,        mMaxAlpha,  mDepthGradient,
                          mTessSurface,     mTessShore,       mSurfaceParallax, mFlowAngle,
                          mFlowRate,        mDistortGridScale, mDistortMag, mDistortTime};
  for (F32 v : values)
    stream->write(v);
  stream->write(mSpecularColor);
  stream->write(mSpecularPower);
  stream->writeFlag(mTexturesChanged);
  if (isServerObject())
    mTexturesChanged = false;
  return retMask;
}

void WaterBlock::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  mTile = stream->readFlag();
  MatrixF mat(true);
  stream->readAffineTransform(&mat);
  // Scale and transform wait in locals until the scale has been checked, so a bad update does not
  // move or resize the object.
  Point3F scale(0, 0, 0);
  stream->read(&scale.x);
  stream->read(&scale.y);
  stream->read(&scale.z);
  if (!validScale(scale)) {
    NetConnection::setLastError("WaterBlock::unpackUpdate: invalid scale %g %g %g", scale.x,
                                scale.y, scale.z);
    // The rest of this object's data stays unread, hence the connection error rather than a quiet
    // skip.
    return;
  }
  char buffer[BitStream::StringBufferSize];
  StringTableEntry* names[7] = {&mSurfaceName,    &mSpecMaskName,    &mEnvMapOverName,
                                &mEnvMapUnderName, &mShoreName,       &mSubmergeName[0],
                                &mSubmergeName[1]};
  for (StringTableEntry* name : names) {
    stream->readString(buffer);
    *name = StringTable->insert(buffer);
  }
  U32 liquid = 0;
  stream->read(&liquid);
  mLiquidType = S32(liquid);
  stream->read(&mDensity);
  stream->read(&mViscosity);
  stream->read(&mWaveMagnitude);
  stream->read(&mSurfaceOpacity);
  stream->read(&mEnvMapIntensity);
  U8 flag = 0;
  stream->read(&flag);
  mRemoveWetEdges = flag != 0;
  mAudioEnvironment = nullptr;
  if (stream->readFlag()) {
    const U32 id = U32(stream->readInt(kAudioIdBits)) + kFirstDataBlockId;
    // An id that names another kind of object gives null, which means no audio environment.
    mAudioEnvironment = dynamic_cast<AudioEnvironment*>(Sim::findObject(id));
  }
  stream->read(&flag);
  mUseDepthMask = flag != 0;
  F32* values[12] = {&mShoreDepth,  &mMinAlpha,  &mMaxAlpha,         &mDepthGradient,
                     &mTessSurface, &mTessShore, &mSurfaceParallax,  &mFlowAngle,
                     &mFlowRate,    &mDistortGridScale, &mDistortMag, &mDistortTime};
  for (F32* v : values)
    stream->read(v);
  stream->read(&mSpecularColor);
  stream->read(&mSpecularPower);
  const bool texturesChanged = stream->readFlag();

  mObjScale = scale;
  Parent::setTransform(mat);
  // The bitmaps exist only after onAdd has made them. For an update that comes earlier, the names
  // are just stored and onAdd does the loading.
  if (mDepthBitmap[0]) {
    loadTextures();
    // A missing submerge texture is not treated as an error once the game is running.
    loadSubmergeTextures(false, nullptr);
  }
  if (texturesChanged)
    CalculateDepthMaps();
  UpdateFluidRegion();
  if (isProperlyAdded())
    resetWorldBox();
}

// ---- Hooks -------------------------------------------------------------------------------------

namespace {

// Tests the shape's position point, not its box. The info is filled only on a hit, so the caller's
// values survive a miss.
bool shapeWaterBlock(SceneObject* found, const ShapeBase* obj, ShapeWaterBlockInfo* info) {
  WaterBlock* water = dynamic_cast<WaterBlock*>(found);
  if (!water || !water->isPointSubmerged(obj->getPosition(), true))
    return false;
  info->liquidType = S32(water->getLiquidType());
  info->liquidHeight = water->getSurfaceHeight();
  info->density = water->getDensity();
  info->viscosity = water->getViscosity();
  info->surfaceZ = water->getSurfaceHeight();
  return true;
}

struct PointQuery {
  Point3F point;
  bool inWater;
};

// Runs for each candidate the search returns and only ever sets the flag, so one block containing
// the point is enough whatever the order.
void pointCallback(SceneObject* found, void* key) {
  PointQuery* q = static_cast<PointQuery*>(key);
  WaterBlock* water = dynamic_cast<WaterBlock*>(found);
  if (water && water->isPointSubmerged(q->point, true))
    q->inWater = true;
}

bool shapePointInWater(const ShapeBase* obj, const Point3F& point) {
  Container* container = obj->getContainer();
  // An object outside a container still gets an answer, from the global container of its own side,
  // so server and client water are not mixed.
  if (!container)
    container = obj->isServerObject() ? &gServerContainer : &gClientContainer;
  PointQuery q{point, false};
  // A box of zero size finds the candidates; the callback then makes the exact test against
  // surface and rectangle.
  container->findObjects(Box3F(point, point, true), WaterBlock::WaterObjectTypeBit, pointCallback,
                         &q);
  return q.inWater;
}

// Has static lifetime because installShapeHooks passes its address on.
const WaterHooks::Table kShapeWater = {shapeWaterBlock, shapePointInWater};

}  // namespace

void WaterBlock::installShapeHooks() { WaterHooks::install(&kShapeWater); }

bool WaterBlock::isWaterBlockObject(SceneObject* object) {
  return dynamic_cast<WaterBlock*>(object) != nullptr;
}

// A null object or one of another class gives false, so callers need not check the type first.
bool WaterBlock::objectPointSubmerged(SceneObject* water, const Point3F& worldPoint) {
  WaterBlock* block = dynamic_cast<WaterBlock*>(water);
  return block && block->isPointSubmerged(worldPoint, true);
}

AudioEnvironment* WaterBlock::objectEnvironment(SceneObject* water) {
  WaterBlock* block = dynamic_cast<WaterBlock*>(water);
  return block ? block->getAudioEnvironment() : nullptr;
}

// ---- Script interface --------------------------------------------------------------------------

ConsoleMethod(WaterBlock, toggleWireFrame, void, 2, 2, "()") {
  // Toggled first, so the message reports the new state.
  object->toggleWireFrame();
  Con::printf("WaterBlock wire frame %s", object->getFluid().IsWireFrame() ? "ENABLED"
                                                                            : "DISABLED");
}
