// TerrainBlock (terrainBlock.h): fields, adding and removing, height and normal queries, materials,
// empty squares, grid maintenance, the ghost update, the scene's terrain hooks and the script
// interface. Collision is in terrainCollision.cpp.
#include "terrain/terrainBlock.h"

#include <math.h>
#include <string.h>

#include "console/console.h"
#include "platform/platform.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "graphics/gBitmap.h"
#include "graphics/materialPropertyMap.h"
#include "graphics/textureManager.h"
#include "net/netConnection.h"
#include "platform/fileStream.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "scene/sceneGraph.h"
#include "scene/sceneHooks.h"
#include "scene/sceneState.h"
#include "terrain/blender.h"
#include "terrain/terrainRender.h"

using namespace Terrain;

// Keeps a square height field that repeats in both directions, answers height, normal and material
// queries on it, and carries it from server to client. The height, material and grid arrays belong
// to the loaded terrain file; setFile points the block at them, so edits through the block change
// the file that saveTerrain writes. Bounds and grid flags are derived data: after heights, alphas
// or empty squares change, updateGrid, updateGridMaterials or rebuildEmptyFlags must bring them up
// to date, finer levels before coarser ones. On a ghost, unpackUpdate delivers the file name,
// checksum and square size first, and onAdd then loads the file and checks it against them.
// Drawing goes through two render images, one that builds textures and one that draws the block.
IMPLEMENT_CO_NETOBJECT_V1(TerrainBlock);

namespace {

// Type-mask bits (the values scripts see as $TypeMasks::...).
constexpr U32 kStaticObjectType = 0x1;
constexpr U32 kTerrainObjectType = 0x4;
constexpr U32 kStaticRenderedObjectType = 0x4000000;

constexpr U32 kMaxEmptySquareCount = 65536;
constexpr U32 kMaterialTextureSide = 256;

// "name" with ".ter" appended unless its last "." already starts ".ter" (any case).
void terrainFileName(const char* name, char* out, U32 size) {
  const char* dot = strrchr(name, '.');
  if (dot && !dStricmp(dot, ".ter"))
    dSprintf(out, size, "%s", name);
  else
    dSprintf(out, size, "%s.ter", name);
}

// Material-bitmap seams: per mip level i while i + 4 < the level count, the column pairs
// (w - 1, 0) and (w/2 - 1, w/2), then the same row pairs, get the average of their two pixels,
// channel by channel, at the bitmap's own bytes per pixel.
void tweakTerrainBmp(GBitmap* bmp) {
  const U32 bpp = bmp->getBytesPerPixel();
  const U32 levels = bmp->getNumMipLevels();
  // A square 256-pixel bitmap with a full chain has 9 levels, so levels 0 to 4 are treated, 256
  // down to 16 pixels. Adding 4 to i, not taking 4 from the unsigned count, keeps short chains
  // from wrapping round to a huge limit.
  for (U32 i = 0; i + 4 < levels; i++) {
    const U32 w = bmp->getWidth(i);
    const U32 h = bmp->getHeight(i);
    U8* bits = bmp->getWritableBits(i);
    const U32 pitch = w * bpp;
    auto average = [bpp](U8* a, U8* b) {
      for (U32 c = 0; c < bpp; c++) {
        // The sum is formed in 32 bits and halved downwards: 200 and 101 give 301 / 2 = 150.
        const U8 v = U8((U32(a[c]) + U32(b[c])) / 2);
        a[c] = b[c] = v;
      }
    };
    const U32 columns[2][2] = {{w - 1, 0}, {w / 2 - 1, w / 2}};
    for (const auto& pair : columns)
      for (U32 y = 0; y < h; y++)
        average(bits + y * pitch + pair[0] * bpp, bits + y * pitch + pair[1] * bpp);
    const U32 rows[2][2] = {{h - 1, 0}, {h / 2 - 1, h / 2}};
    // Rows come after columns, so the corner pixels end up equal on all four sides: each column
    // pair already matches, and averaging two such rows keeps the match.
    for (const auto& pair : rows)
      for (U32 x = 0; x < w; x++)
        average(bits + pair[0] * pitch + x * bpp, bits + pair[1] * pitch + x * bpp);
  }
}

}  // namespace

TerrainBlock::TerrainBlock() {
  mTypeMask |= kStaticObjectType | kTerrainObjectType | kStaticRenderedObjectType |
               StaticOccluderBit;
  mNetworkFlags |= GhostableFlag | ScopeAlwaysFlag;
  // -1 means no entry in the material property map; getTerrainMapIndex passes it on as its answer.
  for (S32& index : mMPMIndex)
    index = -1;
}

TerrainBlock::~TerrainBlock() {
  clearBlenderSources();
  delete lightMap;
  lightMap = nullptr;
  delete mLightMapBitmap;
  mLightMapBitmap = nullptr;
}

void TerrainBlock::initPersistFields() {
  Parent::initPersistFields();
  // The position is not editable because onAdd derives it from squareSize.
  removeField("position");
  addGroup("Media");
  addField("detailTexture", TypeFilename, Offset(mDetailTextureName, TerrainBlock));
  addField("terrainFile", TypeFilename, Offset(mTerrFileName, TerrainBlock));
  addField("bumpTexture", TypeFilename, Offset(mBumpTextureName, TerrainBlock));
  endGroup("Media");
  addGroup("Misc");
  addField("squareSize", TypeS32, Offset(mSquareSize, TerrainBlock));
  addField("emptySquares", TypeS32Vector, Offset(mEmptySquareRuns, TerrainBlock));
  addField("bumpScale", TypeF32, Offset(mBumpScale, TerrainBlock));
  addField("bumpOffset", TypeF32, Offset(mBumpOffset, TerrainBlock));
  addField("zeroBumpScale", TypeS32, Offset(mZeroBumpScale, TerrainBlock));
  addField("tile", TypeBool, Offset(mTile, TerrainBlock));
  endGroup("Misc");
}

// ---- Adding and removing -----------------------------------------------------------------------

bool TerrainBlock::setFile(const Resource<TerrainFile>& file) {
  // The resource must be held in mFile before the pointers below are taken, since they point into
  // the file and depend on it staying loaded.
  mFile = file;
  if (!mFile)
    return false;
  TerrainFile* f = mFile;
  mHeightMap = f->mHeightMap;
  mMaterialMap = f->mMaterialMap;
  mBaseMaterialMap = f->mBaseMaterialMap;
  mMaterialFileName = f->mMaterialFileName;
  mGridMap = f->mGridMap;
  mChunkMap = f->mChunkMap;
  return true;
}

// Reduces each material name to its last part and looks that up: "terrain.grass" and
// "some/folder/grass" both become "grass". The prefix test ignores case. A slot without a name, or
// a mission without the map object, keeps -1.
void TerrainBlock::findMaterialPropertyIndices() {
  MaterialPropertyMap* map = dynamic_cast<MaterialPropertyMap*>(Sim::findObject("MaterialPropertyMap"));
  for (U32 i = 0; i < MaterialGroups; i++) {
    mMPMIndex[i] = -1;
    const char* name = mMaterialFileName[i];
    if (!name || !name[0] || !map)
      continue;
    if (!dStrnicmp(name, "terrain.", 8))
      name += 8;
    if (const char* slash = strrchr(name, '/'))
      name = slash + 1;
    mMPMIndex[i] = map->getIndexFromName(StringTable->insert(name));
  }
}

// The order matters: square size, position and file come first because the bounds depend on them,
// and the empty squares come last because they are written into the loaded material map. Ghosts
// report a failure through the connection's last error, servers through the console.
bool TerrainBlock::onAdd() {
  if (!Parent::onAdd())
    return false;
  if (mSquareSize < 1) {
    if (isGhost())
      NetConnection::setLastError("TerrainBlock: invalid squareSize %d", mSquareSize);
    else
      Con::errorf("TerrainBlock::onAdd: squareSize must be at least 1, not %d", mSquareSize);
    return false;
  }
  // Centres the block on the world origin: with squareSize 8 the corner lies at (-1024, -1024) and
  // the 256 squares span 2048 units each way.
  setPosition(Point3F(-128.0f * F32(mSquareSize), -128.0f * F32(mSquareSize), 0.0f));

  // The name may come from a server: only paths inside the disc are looked up.
  Resource<TerrainFile> file;
  if (ResourceManager && mTerrFileName && mTerrFileName[0] &&
      Platform::isRelativeDiscPath(mTerrFileName))
    file = ResourceManager->load(mTerrFileName, true);
  if (!setFile(file)) {
    if (isGhost())
      NetConnection::setLastError("You are missing a file needed to play this mission: %s",
                                  mTerrFileName ? mTerrFileName : "");
    else
      Con::errorf("TerrainBlock::onAdd: unable to load terrain file: %s",
                  mTerrFileName ? mTerrFileName : "");
    mFile.unlock();
    return false;
  }
  findMaterialPropertyIndices();

  setGlobalBounds();
  resetWorldBox();
  setRenderTransform(mObjToWorld);

  if (isGhost()) {
    // mCRC came with the server's update, while the resource gives the checksum of the local file.
    // A difference would leave client and server with different ground, so the ghost refuses to be
    // added.
    if (mCRC != mFile.getCRC()) {
      NetConnection::setLastError(
          "Your terrain file doesn't match the version that is running on the server.");
      mFile.unlock();
      return false;
    }
    if (mDetailTextureName && mDetailTextureName[0])
      mDetailTextureHandle = TextureHandle(mDetailTextureName, 10);
    if (mBumpTextureName && mBumpTextureName[0]) {
      mBumpTextureHandle = TextureHandle(mBumpTextureName, 8);
      if (!mBumpTextureHandle.getBitmap())
        Con::errorf("Error: missing bump map texture\n%s", mBumpTextureName);
      else
        mInvertedBumpTextureHandle = TextureHandle(mBumpTextureName, 9);
    }
    // A new light map replaces one left from an earlier add, which would otherwise leak.
    delete lightMap;
    lightMap = new GBitmap(LightMapSize, LightMapSize, false, GBitmap::RGB5551);
    flushCache();
    if (!initMMXBlender()) {
      mFile.unlock();
      return false;
    }
    // The callback receives this block as a raw pointer, so it has to be unregistered before the
    // block goes away; mHasTexCallback tells onRemove whether there is one.
    mTexCallbackKey = TextureManager::registerEventCallback(textureEvent, this);
    mHasTexCallback = true;
    mLightFalloff = TextureHandle("common/lighting/lightFalloffMono", 0, true);
    // No vertex buffers on this console's graphics device.
    mVertexBuffer = -1;
  } else {
    // The server takes the checksum from its own file here; packUpdate sends it for the ghost's
    // comparison.
    mCRC = mFile.getCRC();
  }
  addToScene();
  // A run outside the block makes the add fail, and the scene entry made just above is taken back.
  if (!unpackEmptySquares()) {
    removeFromScene();
    mFile.unlock();
    return false;
  }
  return true;
}

// Drops what depends on the scene and the texture manager before the parent class finishes the
// removal. The light map bitmaps are left to the destructor, and a later onAdd on a ghost replaces
// lightMap.
void TerrainBlock::onRemove() {
  releaseConvexes();
  mLightMapTex = TextureHandle();
  clearBlenderSources();
  removeFromScene();
  mVertexBuffer = -1;
  flushCache();
  if (mHasTexCallback) {
    TextureManager::unregisterEventCallback(mTexCallbackKey);
    mHasTexCallback = false;
  }
  Parent::onRemove();
}

void TerrainBlock::textureEvent(U32 eventCode, void* userData) {
  TerrainBlock* block = static_cast<TerrainBlock*>(userData);
  // Cached terrain textures are given up when the texture manager loses its textures; they have to
  // be built again afterwards.
  if (eventCode == TextureEventZombify) {
    block->flushCache();
    block->mVertexBuffer = -1;
  }
  // TextureEventResurrect: a vertex buffer would be made again here; the device has none.
}

void TerrainBlock::flushCache() { TerrainRender::flushCache(); }

void TerrainBlock::makeLightMapSource() {
  // An existing source bitmap means the work is done, so repeated calls cost nothing. To pick up a
  // changed light map, call dropLightMapSource first.
  if (mLightMapBitmap || !lightMap)
    return;
  mLightMapBitmap = new GBitmap(LightMapSize, LightMapSize, false, GBitmap::RGB5551);
  U16* source = reinterpret_cast<U16*>(mLightMapBitmap->getWritableBits(0));
  for (U32 i = 0; i < LightMapSize * LightMapSize; i++)
    source[i] = 0x7bdf;  // mid grey, opaque
  // The texture: the light map as the console's device shows it. The lighting stores a lexel as
  // blue in bits 15-11, green 10-6, red 5-1 and 1 in bit 0; the console moves bits 15-11 to
  // 4-0, 10-6 to 9-5, 5-1 to 14-10 and bit 0 to 15, the alpha 15, red 14-10, green 9-5, blue 4-0
  // in which its device reads every 16-bit texel. This device reads an RGB5551 bitmap in the
  // bitmap's own layout (red 15-11, green 10-6, blue 5-1, alpha 0), so the copy exchanges bits
  // 15-11 and 5-1 and keeps green and alpha: the device's texels are the console's.
  GBitmap* copy = new GBitmap(*lightMap);
  U16* pixels = reinterpret_cast<U16*>(copy->getWritableBits(0));
  for (U32 i = 0; i < LightMapSize * LightMapSize; i++) {
    const U16 p = pixels[i];
    // Example: 0xF801 has 31 in bits 15-11 and alpha 1. The 31 moves to bits 5-1 as 0x3E, and with
    // the alpha the result is 0x003F. The mask 0x07C0 keeps bits 10-6 in place.
    pixels[i] = U16((((p >> 11) & 0x1F) << 1) | (p & 0x07C0) | (((p >> 1) & 0x1F) << 11) | (p & 1));
  }
  mLightMapTex = TextureHandle(nullptr, copy, false);
}

// Clearing mLightMapBitmap is what allows makeLightMapSource to run again with the current
// contents of lightMap.
void TerrainBlock::dropLightMapSource() {
  delete mLightMapBitmap;
  mLightMapBitmap = nullptr;
  mLightMapTex = TextureHandle();
}

bool TerrainBlock::prepRenderImage(SceneState* state, U32 stateKey, U32, bool) {
  // The same state and key mean the images for this pass are already inserted; a second pair would
  // build and draw the terrain twice. The return value is false on every path, so the result
  // reaches the scene only through insertRenderImage.
  if (mLastRenderState == state && mLastRenderKey == stateKey)
    return false;
  mLastRenderState = state;
  mLastRenderKey = stateKey;
  if (!state->isTerrainOverridden() && !state->isObjectRendered(this))
    return false;
  SceneRenderImage* draw = new SceneRenderImage;
  draw->obj = this;
  draw->sortType = SceneRenderImage::Terrain;
  state->insertRenderImage(draw);
  // The second image, with sortType 0, asks renderObject to build textures; the first asks it to
  // draw.
  SceneRenderImage* build = new SceneRenderImage;
  build->obj = this;
  build->sortType = 0;
  state->insertRenderImage(build);
  return false;
}

// Serves both images from prepRenderImage. The viewport and both matrix stacks are saved first and
// restored at the end, because the projection setup and the texture building may change them for
// whatever is drawn next.
void TerrainBlock::renderObject(SceneState* state, SceneRenderImage* image) {
  RectI viewport;
  dglGetViewport(&viewport);
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPushMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPushMatrix();
  if (state->isTerrainOverridden())
    state->setupBaseProjection();
  else
    state->setupObjectProjection(this);
  wiiglMatrixMode(GL_MODELVIEW);
  // The object's transform and scale go on top of the camera's modelview matrix, so the block is
  // drawn in its own coordinates, with its corner at the origin.
  dglMultMatrix(&getRenderTransform());
  wiiglScalef(mObjScale.x, mObjScale.y, mObjScale.z);
  if (image->sortType == 0) {
    TerrainRender::buildTextures(this, state);
  } else {
    // Without a client scene graph the manager is null, and the lighting hooks are given that
    // null.
    LightManager* manager = gClientSceneGraph ? gClientSceneGraph->getLightManager() : nullptr;
    LightingHooks::setupLightsNear(manager, this, Point3F(0, 0, 0),
                                   state->getCameraPosition(), state->getVisibleDistance(), 31);
    TerrainRender::renderBlock(this, state);
    // Lights set up for this block must not stay on for the objects drawn after it.
    LightingHooks::resetLights(manager);
  }
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPopMatrix();
  dglSetViewport(viewport);
  dglSetCanonicalState();
}

void TerrainBlock::inspectPostApply() {
  Parent::inspectPostApply();
  if (isServerObject())
    setMaskBits(FullUpdateMask);
}

void TerrainBlock::setTransform(const MatrixF& mat) {
  Parent::setTransform(mat);
  // Rendering follows the new transform at once, with no interpolation from the old one.
  setRenderTransform(mat);
}

// ---- Queries -----------------------------------------------------------------------------------

bool TerrainBlock::sampleSquare(const Point2F& pos, Point3F* normal, F32* height,
                                bool normalize, bool throughHoles) const {
  // The position is relative to the block's corner, in world units. On a false return neither
  // output has been written.
  if (!mHeightMap || mSquareSize < 1)
    return false;
  const F32 inv = 1.0f / F32(mSquareSize);
  const F32 px = pos.x * inv, py = pos.y * inv;
  // Infinity and NaN have to be caught here, since converting them to an integer below is
  // undefined.
  if (!isfinite(px) || !isfinite(py))
    return false;
  const F32 flx = floorf(px), fly = floorf(py);
  const F32 fx = px - flx, fy = py - fly;
  // Floor and mask make the block repeat, also for negative positions: with squareSize 8, x = -1
  // gives -0.125, floor -1, square 255 and fraction 0.875. A plain cast would round towards zero
  // and pick square 0.
  const S32 x = S32(S64(flx) & BlockMask), y = S32(S64(fly) & BlockMask);
  const U32 index = U32(x) + (U32(y) << BlockShift);
  // A hole counts as no ground unless the caller asks to look through it.
  if (!throughHoles && (mMaterialMap[index].flags & SquareMaterial::Empty))
    return false;
  // Stored heights are whole numbers of 1/32 unit, so 320 means 10. The neighbours wrap, which
  // makes the last square join the first.
  const F32 z00 = mHeightMap[index] / 32.0f;
  const F32 z10 = mHeightMap[wrapIndex(x + 1, y)] / 32.0f;
  const F32 z01 = mHeightMap[wrapIndex(x, y + 1)] / 32.0f;
  const F32 z11 = mHeightMap[wrapIndex(x + 1, y + 1)] / 32.0f;
  const F32 s = F32(mSquareSize);
  F32 h;
  Point3F n;
  // Split squares are cut from corner (0,0) to (1,1), and fx > fy selects the triangle with corner
  // (1,0). With z00 = 0, z10 = 4, z11 = 8, fx = 0.75 and fy = 0.25 the height is 0 + 3 + 1 = 4.
  if (mGridMap[0][index].flags & GridSquare::Split) {
    if (fx > fy) {
      h = z00 + fx * (z10 - z00) + fy * (z11 - z10);
      // The normal is the plane's two slopes negated, multiplied through by the square size. It is
      // therefore not of unit length unless the caller asks for that.
      n.set(z00 - z10, z10 - z11, s);
    } else {
      h = z00 + fx * (z11 - z01) + fy * (z01 - z00);
      n.set(z01 - z11, z00 - z01, s);
    }
  } else {
    // The other cut runs from (1,0) to (0,1), and gx measures from the right-hand edge. With z00 =
    // 0, z10 = 4, z01 = 8 and fx = fy = 0.25, gx is 0.75 and the height is 4 - 3 + 2 = 3.
    const F32 gx = 1.0f - fx;
    if (gx > fy) {
      h = z10 + gx * (z00 - z10) + fy * (z01 - z00);
      n.set(z00 - z10, z00 - z01, s);
    } else {
      h = z10 + gx * (z01 - z11) + fy * (z11 - z10);
      n.set(z01 - z11, z10 - z11, s);
    }
  }
  if (height)
    *height = h;
  if (normal) {
    if (normalize)
      n.normalize();
    *normal = n;
  }
  return true;
}

bool TerrainBlock::getHeight(const Point2F& pos, F32* height) const {
  return sampleSquare(pos, nullptr, height, false);
}

bool TerrainBlock::getNormal(const Point2F& pos, Point3F* normal, bool normalize) const {
  return sampleSquare(pos, normal, nullptr, normalize);
}

bool TerrainBlock::getNormalAndHeight(const Point2F& pos, Point3F* normal, F32* height,
                                      bool normalize) const {
  return sampleSquare(pos, normal, height, normalize);
}

// Unlike the height queries, this takes a world position. It finds the strongest material at one
// grid point and returns that material's property index, or -1 when there is no file or no
// property map.
S32 TerrainBlock::getTerrainMapIndex(const Point3F& worldPos) const {
  if (!mFile || !Sim::findObject("MaterialPropertyMap"))
    return -1;
  const Point3F block = getPosition();
  const F32 s = F32(mSquareSize);
  // Half a square is added so that the cast picks the nearest grid point: with s = 8, an offset of
  // 11 gives 1.875 and point 1, an offset of 13 gives 2.125 and point 2.
  const F32 fx = (worldPos.x - block.x + s / 2) / s;
  const F32 fy = (worldPos.y - block.y + s / 2) / s;
  if (!isfinite(fx) || !isfinite(fy))
    return -1;
  const U32 index = wrapIndex(S32(S64(fx)), S32(S64(fy)));
  U32 best = 0;
  U32 bestAlpha = 0;
  for (U32 i = 0; i < MaterialGroups; i++) {
    const U8* map = mFile->mMaterialAlphaMap[i];
    const U32 alpha = map ? map[index] : 0;
    // The strict comparison lets the lower slot win a tie, and slot 0 answers when no material has
    // any alpha.
    if (alpha > bestAlpha) {
      bestAlpha = alpha;
      best = i;
    }
  }
  return mMPMIndex[best];
}

// ---- Materials ---------------------------------------------------------------------------------

void TerrainBlock::clearBlenderSources() {
  // The blender was given these bitmaps as sources, so it goes before they are deleted.
  delete mBlender;
  mBlender = nullptr;
  for (GBitmap* bmp : mBlenderSources)
    delete bmp;
  mBlenderSources.clear();
}

// Call after the set of materials changes: cached textures show the old set, and the blender is
// built for a fixed number of sources.
void TerrainBlock::buildMaterialMap() {
  flushCache();
  initMMXBlender();
}

// Loads one bitmap for each named material and builds the blender from them. Any earlier blender
// and sources are dropped first, so it can be called repeatedly.
bool TerrainBlock::initMMXBlender() {
  clearBlenderSources();
  TerrainFile* file = mFile;
  if (!file)
    return false;
  U32 count = 0;
  // The list ends at the first slot without a name; names after a gap are not loaded.
  while (count < MaterialGroups && mMaterialFileName[count] && mMaterialFileName[count][0])
    count++;
  // Makes sure each counted material has an alpha map before the table of maps goes to the
  // blender.
  for (U32 i = 0; i < count; i++)
    getMaterialAlphaMap(i);

  const char* directory = mFile.getFilePath();
  bool missing = false;
  for (U32 i = 0; i < count; i++) {
    // The name is tried as it stands, then inside the terrain file's directory, then that
    // directory's "default", and last a blank bitmap takes its place. Each slot thus gets a
    // source, and the indices of sources and alpha maps stay in step.
    GBitmap* bmp = TextureManager::loadBitmapInstance(mMaterialFileName[i], false);
    char path[1024];
    if (!bmp) {
      dSprintf(path, sizeof(path), "%s/%s", directory ? directory : "", mMaterialFileName[i]);
      bmp = TextureManager::loadBitmapInstance(path, false);
      if (bmp) {
        // The path that worked replaces the stored name, so the next load finds the bitmap at the
        // first try.
        mMaterialFileName[i] = StringTable->insert(path, true);
      } else {
        Con::errorf("Missing terrain texture: %s", path);
        missing = true;
        dSprintf(path, sizeof(path), "%s/default", directory ? directory : "");
        bmp = TextureManager::loadBitmapInstance(path, false);
        if (!bmp)
          bmp = new GBitmap(kMaterialTextureSide, kMaterialTextureSide);
      }
    }
    bmp->extrudeMipLevels();
    // The seams are averaged on each mip level by itself, so the levels have to exist before this
    // call.
    tweakTerrainBmp(bmp);
    mBlenderSources.push_back(bmp);
  }
  // The blender registers the sources as textures: only where textures exist.
  if (TextureManager::smTextureManagerActive) {
    mBlender = new Blender(S32(count), 5, mFile->mMaterialAlphaMap, mFile->mGridMap[0]);
    for (U32 i = 0; i < count; i++)
      mBlender->addSourceTexture(S32(i), mBlenderSources[i]);
  }
  // A texture that had to be replaced is fatal just for a ghost with no server object in the same
  // process. A server, or a client running beside it, goes on with the substitute.
  return !(missing && isGhost() && !getServerObject());
}

// The position is wrapped in the caller's variable too, so (256, -1) comes back as (0, 255). A
// slot without a map reads as 0.
void TerrainBlock::getMaterialAlpha(Point2I& pos, U8 alphas[MaterialGroups]) const {
  pos.x &= BlockMask;
  pos.y &= BlockMask;
  const U32 index = U32(pos.x) + (U32(pos.y) << BlockShift);
  for (U32 i = 0; i < MaterialGroups; i++) {
    const U8* map = mFile ? mFile->mMaterialAlphaMap[i] : nullptr;
    alphas[i] = map ? map[index] : 0;
  }
}

// Values for a slot without an alpha map are dropped; call getMaterialAlphaMap first to create
// one. The grid's material flags are not touched, which is the work of updateGridMaterials.
void TerrainBlock::setMaterialAlpha(Point2I& pos, const U8 alphas[MaterialGroups]) {
  pos.x &= BlockMask;
  pos.y &= BlockMask;
  const U32 index = U32(pos.x) + (U32(pos.y) << BlockShift);
  for (U32 i = 0; i < MaterialGroups; i++)
    if (U8* map = mFile ? mFile->mMaterialAlphaMap[i] : nullptr)
      map[index] = alphas[i];
}

// Creates the map on first use, filled with 0, so a new material is invisible until painted. The
// file holds the array; callers must not delete it.
U8* TerrainBlock::getMaterialAlphaMap(U32 slot) {
  if (!mFile || slot >= MaterialGroups)
    return nullptr;
  U8*& map = mFile->mMaterialAlphaMap[slot];
  if (!map) {
    map = new U8[BlockSquares];
    memset(map, 0, BlockSquares);
  }
  return map;
}

// Finds a material by name, ignoring case, or else gives it the first free slot. Returns -1 when
// the name is new and every slot is taken, or when there is no file.
S32 TerrainBlock::getMaterialAlphaIndex(const char* name) {
  if (!mFile || !name)
    return -1;
  for (U32 i = 0; i < MaterialGroups; i++)
    if (mMaterialFileName[i] && !dStricmp(mMaterialFileName[i], name))
      return S32(i);
  for (U32 i = 0; i < MaterialGroups; i++)
    if (!mMaterialFileName[i] || !mMaterialFileName[i][0]) {
      mMaterialFileName[i] = StringTable->insert(name, true);
      // Alphas left from a former user of this slot would show up as the new material, so the map
      // is replaced by an empty one.
      delete[] mFile->mMaterialAlphaMap[i];
      mFile->mMaterialAlphaMap[i] = nullptr;
      getMaterialAlphaMap(i);
      buildMaterialMap();
      return S32(i);
    }
  return -1;
}

void TerrainBlock::setBaseMaterials(S32 count, const char** names) {
  if (!mFile)
    return;
  // A negative count clears all the names, and a count above MaterialGroups is cut to it. Just the
  // names change here; buildMaterialMap has to follow before the blender uses them.
  const U32 n = count < 0 ? 0 : getMin(U32(count), U32(MaterialGroups));
  for (U32 i = 0; i < MaterialGroups; i++)
    mMaterialFileName[i] = i < n ? StringTable->insert(names[i], true) : nullptr;
}

bool TerrainBlock::saveTerrain(const char* fileName) {
  if (!mFile)
    return false;
  char name[1024];
  terrainFileName(fileName, name, sizeof(name));
  return mFile->save(name);
}

// ---- Grid maintenance --------------------------------------------------------------------------

void TerrainBlock::setHeight(const Point2I& pos, F32 height) {
  *getHeightAddress(U32(pos.x), U32(pos.y)) = U16(S32(height * 32.0f));
}

// Recomputes height bounds after the grid points min to max, both included, have changed. Chunk
// deviance is rebuilt too. Ranges start one square earlier because a point is also a corner of the
// squares to its left and below.
void TerrainBlock::updateGrid(const Point2I& min, const Point2I& max) {
  if (!mFile)
    return;
  // Chunks are 4 squares wide. With min.x = 0 the first chunk is -1 >> 2 = -1, which becomes 63,
  // the last one of the row, because the block repeats.
  for (S32 cy = (min.y - 1) >> 2; cy <= (max.y >> 2); cy++)
    for (S32 cx = (min.x - 1) >> 2; cx <= (max.x >> 2); cx++)
      mFile->buildChunkDeviance(cx < 0 ? cx + 64 : cx & 63, cy < 0 ? cy + 64 : cy & 63);
  for (S32 y = min.y - 1; y <= max.y; y++)
    for (S32 x = min.x - 1; x <= max.x; x++) {
      GridSquare& sq = mGridMap[0][wrapIndex(x, y)];
      const U16 h[4] = {mHeightMap[wrapIndex(x, y)], mHeightMap[wrapIndex(x + 1, y)],
                        mHeightMap[wrapIndex(x, y + 1)], mHeightMap[wrapIndex(x + 1, y + 1)]};
      sq.minHeight = getMin(getMin(h[0], h[1]), getMin(h[2], h[3]));
      sq.maxHeight = getMax(getMax(h[0], h[1]), getMax(h[2], h[3]));
    }
  // Each level reads the bounds of the level below it, so the levels must run upwards from 1.
  for (U32 L = 1; L < GridLevels; L++) {
    const S32 side = S32(BlockSize >> L);
    const S32 mask = side - 1;
    for (S32 y = (min.y - 1) >> L; y <= (max.y >> L); y++)
      for (S32 x = (min.x - 1) >> L; x <= (max.x >> L); x++) {
        const S32 wx = x & mask, wy = y & mask;
        GridSquare& sq = mGridMap[L][wx + (wy << (BlockShift - L))];
        const S32 childSide = side * 2;
        // These extremes make the first child replace both values.
        U16 lo = 0xFFFF, hi = 0;
        for (U32 c = 0; c < 4; c++) {
          const S32 cx = 2 * wx + S32(c & 1), cy = 2 * wy + S32(c >> 1);
          const GridSquare& child = mGridMap[L - 1][cx + cy * childSide];
          lo = getMin(lo, child.minHeight);
          hi = getMax(hi, child.maxHeight);
        }
        sq.minHeight = lo;
        sq.maxHeight = hi;
      }
  }
}

// Rebuilds the material flags of the squares touching the changed points, then those of level 1
// above them. It also enforces the limit of four materials per square, and so can change the alpha
// maps themselves.
void TerrainBlock::updateGridMaterials(const Point2I& min, const Point2I& max) {
  if (!mFile)
    return;
  U8** maps = mFile->mMaterialAlphaMap;
  for (S32 y = min.y - 1; y <= max.y; y++)
    for (S32 x = min.x - 1; x <= max.x; x++) {
      GridSquare& sq = mGridMap[0][wrapIndex(x, y)];
      sq.flags &= U16(~GridSquare::MaterialMask);
      const U32 corners[4] = {wrapIndex(x, y), wrapIndex(x + 1, y), wrapIndex(x, y + 1),
                              wrapIndex(x + 1, y + 1)};
      U32 sums[MaterialGroups] = {};
      U32 present = 0;
      for (U32 m = 0; m < MaterialGroups; m++) {
        if (!maps[m])
          continue;
        // A material is present in a square if any of its four corners has alpha, hence one sum
        // over the corners decides.
        for (U32 c : corners)
          sums[m] += maps[m][c];
        if (sums[m]) {
          sq.flags |= U16(1u << (GridSquare::MaterialShift + m));
          present++;
        }
      }
      // Takes out the material with the smallest sum until four remain: sums of 40, 900, 30, 500
      // and 700 lose the 30. Its alpha is cleared at the corners along with the flag, so maps and
      // flags agree for this square. On a tie the lower slot goes.
      while (present > 4) {
        U32 weakest = MaterialGroups;
        for (U32 m = 0; m < MaterialGroups; m++)
          if (sums[m] && (weakest == MaterialGroups || sums[m] < sums[weakest]))
            weakest = m;
        for (U32 c : corners)
          maps[weakest][c] = 0;
        sums[weakest] = 0;
        sq.flags &= U16(~(1u << (GridSquare::MaterialShift + weakest)));
        present--;
      }
    }
  // The steps of 2 visit each parent once, and the extra margin takes in parents that are just
  // touched: for min.x = max.x = 5 x is 3 and 5, which gives parents 1 and 2.
  for (S32 y = min.y - 2; y <= max.y + 1; y += 2)
    for (S32 x = min.x - 2; x <= max.x + 1; x += 2) {
      const S32 px = (x & BlockMask) >> 1, py = (y & BlockMask) >> 1;
      GridSquare& parent = mGridMap[1][px + (py << (BlockShift - 1))];
      parent.flags &= U16(~GridSquare::MaterialMask);
      for (U32 c = 0; c < 4; c++) {
        const S32 cx = 2 * px + S32(c & 1), cy = 2 * py + S32(c >> 1);
        // The level 0 flags must be finished by now, as the parent's are the union of its four
        // children's.
        parent.flags |= mGridMap[0][U32(cx) + (U32(cy) << BlockShift)].flags & GridSquare::MaterialMask;
      }
    }
  flushCache();
}

// ---- Empty squares -----------------------------------------------------------------------------

bool TerrainBlock::unpackEmptySquares() {
  if (!mMaterialMap)
    return false;
  // The runs describe the whole set of holes, so flags from an earlier set are cleared first;
  // otherwise a filled hole would stay open.
  for (U32 i = 0; i < BlockSquares; i++)
    mMaterialMap[i].flags &= U8(~SquareMaterial::Empty);
  bool ok = true;
  for (U32 r = 0; r < mEmptySquareRuns.size() && ok; r++) {
    // The low 16 bits hold the first square and the high 16 the length: 0x00030010 starts at 16
    // and covers 16, 17 and 18.
    const U32 run = U32(mEmptySquareRuns[r]);
    const U32 start = run & 0xFFFF;
    const U32 length = run >> 16;
    // A run past the last square would write outside the material map. Runs may cross the end of a
    // row, since squares are numbered through the whole block.
    if (start + length > BlockSquares) {
      Con::errorf("TerrainBlock::unpackEmpties: invalid entry.");
      ok = false;
      break;
    }
    for (U32 i = start; i < start + length; i++)
      mMaterialMap[i].flags |= SquareMaterial::Empty;
  }
  if (!ok)
    return false;
  rebuildEmptyFlags();
  return true;
}

// Copies the holes from the material map into the chunk and grid flags. Call it after any change
// of SquareMaterial::Empty.
void TerrainBlock::rebuildEmptyFlags() {
  for (U32 cy = 0; cy < ChunkDown; cy++)
    for (U32 cx = 0; cx < ChunkDown; cx++) {
      U16 flags = 0;
      for (U32 dy = 0; dy < 4; dy++)
        for (U32 dx = 0; dx < 4; dx++)
          if (mMaterialMap[(4 * cx + dx) + ((4 * cy + dy) << BlockShift)].flags &
              SquareMaterial::Empty)
            flags |= U16(1u << (4 * dy + dx));
      mChunkMap[cx + cy * ChunkDown].emptyFlags = flags;
    }
  // A square is all holes when its four children are (level 0: its own material flag).
  for (U32 i = 0; i < BlockSquares; i++) {
    GridSquare& sq = mGridMap[0][i];
    if (mMaterialMap[i].flags & SquareMaterial::Empty)
      sq.flags |= GridSquare::Empty;
    else
      sq.flags &= U16(~GridSquare::Empty);
  }
  // Children first again: a level 2 square is right only when level 1 has been done.
  for (U32 L = 1; L < GridLevels; L++) {
    const U32 side = BlockSize >> L;
    for (U32 y = 0; y < side; y++)
      for (U32 x = 0; x < side; x++) {
        bool all = true;
        for (U32 c = 0; c < 4 && all; c++) {
          const U32 cx = 2 * x + (c & 1), cy = 2 * y + (c >> 1);
          all = (mGridMap[L - 1][cx + cy * side * 2].flags & GridSquare::Empty) != 0;
        }
        GridSquare& sq = mGridMap[L][x + y * side];
        if (all)
          sq.flags |= GridSquare::Empty;
        else
          sq.flags &= U16(~GridSquare::Empty);
      }
  }
}

// The reverse of unpackEmptySquares: it gathers neighbouring empty squares into runs and marks
// them for sending.
void TerrainBlock::packEmptySquares() {
  if (!mMaterialMap)
    return;
  mEmptySquareRuns.clear();
  S32 runStart = -1;
  bool full = false;
  for (U32 i = 0; i < BlockSquares && !full; i++) {
    const bool empty = (mMaterialMap[i].flags & SquareMaterial::Empty) != 0;
    if (empty && runStart < 0) {
      runStart = S32(i);
    } else if (!empty && runStart >= 0) {
      // The run ends just before i: with squares 10 to 12 empty it is stored at i = 13 as 10 | (3
      // << 16), or 0x0003000A.
      mEmptySquareRuns.push_back(S32(U32(runStart) | ((i - U32(runStart)) << 16)));
      runStart = -1;
      if (mEmptySquareRuns.size() >= MaxEmptyRunPairs) {
        Con::warnf("TerrainBlock::packEmptySquares: More than %d run pairs encountered.  "
                   "Extras will not persist.",
                   S32(MaxEmptyRunPairs));
        full = true;
      }
    }
  }
  // A run that reaches the last square has no filled square after it to close it in the loop, so
  // it is stored here.
  if (!full && runStart >= 0)
    mEmptySquareRuns.push_back(S32(U32(runStart) | ((BlockSquares - U32(runStart)) << 16)));
  setMaskBits(EmptySquaresMask);
}

// ---- The ghost update --------------------------------------------------------------------------

U32 TerrainBlock::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  // The value is corrected in the object itself before it is written, so the ghost receives a bump
  // scale above 0.
  if (mBumpScale <= 0.0f) {
    Con::errorf("Bump scale cannot be less than or equal to 0.  Setting to 0.0001.");
    mBumpScale = 0.0001f;
  }
  auto writeEmpties = [&]() {
    stream->write(U32(mEmptySquareRuns.size()));
    for (U32 i = 0; i < mEmptySquareRuns.size(); i++)
      stream->write(mEmptySquareRuns[i]);
  };
  // A full update already carries the runs, so the second flag is written only when the first is
  // 0. The stream thus starts with 1 and the full block, 0 1 and the runs, or 0 0, and
  // unpackUpdate reads the same three forms.
  if (stream->writeFlag(mask & FullUpdateMask)) {
    stream->write(mCRC);
    stream->writeFlag(mTile);
    stream->writeString(mTerrFileName ? mTerrFileName : "");
    stream->writeString(mDetailTextureName ? mDetailTextureName : "");
    stream->writeString(mBumpTextureName ? mBumpTextureName : "");
    stream->write(mBumpScale);
    stream->write(mBumpOffset);
    stream->write(mZeroBumpScale);
    stream->write(mSquareSize);
    writeEmpties();
  } else if (stream->writeFlag(mask & EmptySquaresMask)) {
    writeEmpties();
  }
  return retMask;
}

void TerrainBlock::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  // The run pairs: a count the packet cannot hold (32 bits a pair) or above the field's squares
  // is a broken update.
  auto readEmpties = [&]() -> bool {
    U32 count = 0;
    stream->read(&count);
    // The count is checked before the list is resized, so a broken packet cannot cause a large
    // allocation. With 100 from getReadByteSize the limit is 101 * 8 = 808 bits, which allows 25
    // runs. The 64-bit product cannot overflow.
    const U64 bitsLeft = (U64(getMax(stream->getReadByteSize(), 0)) + 1) * 8;
    if (count > kMaxEmptySquareCount || U64(count) * 32 > bitsLeft) {
      NetConnection::setLastError("TerrainBlock::unpackUpdate: invalid empty-square count %u",
                                  count);
      return false;
    }
    mEmptySquareRuns.setSize(count);
    for (U32 i = 0; i < count; i++)
      stream->read(&mEmptySquareRuns[i]);
    return true;
  };
  if (stream->readFlag()) {
    char buffer[BitStream::StringBufferSize];
    stream->read(&mCRC);
    mTile = stream->readFlag();
    stream->readString(buffer);
    mTerrFileName = StringTable->insert(buffer);
    stream->readString(buffer);
    mDetailTextureName = StringTable->insert(buffer);
    stream->readString(buffer);
    mBumpTextureName = StringTable->insert(buffer);
    stream->read(&mBumpScale);
    stream->read(&mBumpOffset);
    stream->read(&mZeroBumpScale);
    S32 squareSize = 0;
    stream->read(&squareSize);
    // Before the file is loaded a bad size is let through, and onAdd turns the block down. On a
    // live block the old size stays in use and the rest of the update is not read.
    if (mFile && squareSize < 1) {
      NetConnection::setLastError("TerrainBlock: invalid squareSize %d", squareSize);
      return;
    }
    mSquareSize = squareSize;
    if (!readEmpties())
      return;
    if (mDetailTextureName[0] || mBumpTextureName[0]) {
      mDetailTextureHandle = mDetailTextureName[0] ? TextureHandle(mDetailTextureName, 10)
                                                   : TextureHandle();
      mBumpTextureHandle = mBumpTextureName[0] ? TextureHandle(mBumpTextureName, 8)
                                               : TextureHandle();
      mInvertedBumpTextureHandle = mBumpTextureName[0] ? TextureHandle(mBumpTextureName, 9)
                                                       : TextureHandle();
    } else {
      mDetailTextureHandle = TextureHandle();
      mBumpTextureHandle = TextureHandle();
      mInvertedBumpTextureHandle = TextureHandle();
    }
    // Without a file there is no material map to mark yet; onAdd applies the stored runs once it
    // has loaded one.
    if (mFile)
      unpackEmptySquares();
  } else if (stream->readFlag()) {
    if (!readEmpties())
      return;
    if (mFile)
      unpackEmptySquares();
  }
}

// ---- The scene's terrain hooks -----------------------------------------------------------------

namespace {

// Gives null for a null object and for one that is not a terrain block, so each hook below can
// test both at once.
TerrainBlock* asTerrain(SceneObject* obj) { return dynamic_cast<TerrainBlock*>(obj); }

bool hookGetHeight(SceneObject* obj, const Point2F& point, F32* height) {
  TerrainBlock* block = asTerrain(obj);
  // The point goes through unchanged, so it must be relative to the block's corner.
  return block && block->getHeight(point, height);
}

bool hookCastRay(SceneObject* obj, const Point3F& start, const Point3F& end, RayInfo* info) {
  TerrainBlock* block = asTerrain(obj);
  return block && block->castRay(start, end, info);
}

void hookGetHeightRange(SceneObject* obj, U16* lowest, U16* highest) {
  TerrainBlock* block = asTerrain(obj);
  if (!block || !block->getFilePtr())
    return;
  // The top grid level is a single square, whose bounds cover the whole block. The values are raw
  // heights in 1/32 unit, and the outputs stay untouched when there is no terrain file.
  const GridSquare* root = block->findSquare(GridLevels - 1, 0, 0);
  *lowest = root->minHeight;
  *highest = root->maxHeight;
}

bool hookGetLightMap(SceneObject* obj, SceneTerrainLightMap* out) {
  TerrainBlock* block = asTerrain(obj);
  if (!block)
    return false;
  out->lightMap = block->getLightMap();
  out->squareSize = block->getSquareSize();
  out->position = block->getPosition();
  return true;
}

const TerrainHooks::Table kTerrainHooks = {hookGetHeight, hookCastRay, hookGetHeightRange,
                                           hookGetLightMap};

}  // namespace

void TerrainBlock::installHooks() { TerrainHooks::install(&kTerrainHooks); }

// ---- Script interface --------------------------------------------------------------------------

ConsoleFunction(makeTestTerrain, void, 2, 10, "(fileName, [material, ...])") {
  StringTableEntry names[MaterialGroups];
  U32 count = 0;
  if (argc > 2) {
    for (S32 i = 2; i < argc && count < MaterialGroups; i++) {
      char name[256];
      dSprintf(name, sizeof(name), "%s", argv[i]);
      // Cuts the extension, so "grass.png" is stored as "grass". The cut is at the last dot,
      // wherever it stands in the name.
      if (char* dot = strrchr(name, '.'))
        *dot = 0;
      names[count++] = StringTable->insert(name, true);
    }
  }
  // At least two materials are needed to use the names given; with one or none the list becomes
  // "Default" alone.
  if (count < 2) {
    names[0] = StringTable->insert("Default", true);
    count = 1;
  }
  TerrainFile* file = new TerrainFile;
  file->makeTestHills(count, names);
  char fileName[1024];
  terrainFileName(argv[1], fileName, sizeof(fileName));
  file->save(fileName);
  delete file;
}

ConsoleFunction(getTerrainHeight, F32, 2, 2, "(\"x y\")") {
  Point2F pos(0, 0);
  // Numbers that cannot be read leave their coordinate at 0.
  dSscanf(argv[1], "%g %g", &pos.x, &pos.y);
  TerrainBlock* block = dynamic_cast<TerrainBlock*>(Sim::findObject("Terrain"));
  if (!block || !block->isServerObject())
    return 0.0f;
  const Point3F origin = block->getPosition();
  F32 height = 0.0f;
  // The query wants a position relative to the corner: with the corner at -1024, world x = 0
  // becomes 1024. A hole gives 0, the same as ground at height 0.
  if (!block->getHeight(Point2F(pos.x - origin.x, pos.y - origin.y), &height))
    return 0.0f;
  return height;
}

ConsoleMethod(TerrainBlock, save, bool, 3, 3, "(fileName)") {
  // argv[0] and argv[1] hold the method name and the object, so the first real argument is
  // argv[2].
  return object->saveTerrain(argv[2]);
}

ConsoleMethod(TerrainBlock, getSquareSize, F32, 2, 2, "()") {
  return F32(object->getSquareSize());
}

ConsoleMethod(TerrainBlock, setTextureScript, void, 3, 3, "(script)") {
  if (TerrainFile* file = object->getFilePtr())
    file->setTextureScript(argv[2]);
}

ConsoleMethod(TerrainBlock, setHeightfieldScript, void, 3, 3, "(script)") {
  if (TerrainFile* file = object->getFilePtr())
    file->setHeightfieldScript(argv[2]);
}

ConsoleMethod(TerrainBlock, getTextureScript, const char*, 2, 2, "()") {
  TerrainFile* file = object->getFilePtr();
  // A block without a file gives an empty string, so scripts always get a valid one from this
  // branch.
  return file ? file->getTextureScript() : "";
}

ConsoleMethod(TerrainBlock, getHeightfieldScript, const char*, 2, 2, "()") {
  TerrainFile* file = object->getFilePtr();
  return file ? file->getHeightfieldScript() : "";
}
