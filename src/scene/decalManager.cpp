// The decal datablock, its console type, and the decal manager's queue, ageing and drawing
// (decalManager.h).
#include "scene/decalManager.h"

#include <algorithm>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/dataBlockPtrType.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "math/mRect.h"
#include "platform/platform.h"
#include "scene/sceneContainer.h"
#include "scene/sceneGraph.h"
#include "scene/sceneState.h"

// Keeps flat textured quads on surfaces for a limited time and draws them in batches. An add call
// takes an instance from a pool, computes its four corners and queues it. Once per scene state,
// prepRenderImage drops expired decals, sets the fade of the others, sorts the queue by datablock
// if it changed and submits one render image, from which renderObject draws the whole queue. Queue
// entries hold plain pointers to their datablock, so a datablock must have its decals removed
// before it goes away. The vertex and index arrays are shared statics, refilled for each batch.
DecalManager* gDecalManager = nullptr;

bool DecalManager::smDecalsOn = true;
// Zero turns adding off in beginDecal; decals already queued still live out their time.
S32 DecalManager::smMaxNumDecals = 256;
// Milliseconds. The DecalData constructor copies it into lifeSpan, so a later change reaches only
// datablocks constructed afterwards.
S32 DecalManager::smDecalTimeout = 5000;
Vector<DecalVert> DecalManager::smVerts;
Vector<U16> DecalManager::smIndices;
DecalManager::BatchTap DecalManager::smBatchTap = nullptr;

IMPLEMENT_CO_DATABLOCK_V1(DecalData);
IMPLEMENT_CONOBJECT(DecalManager);

namespace {

// How far a decal floats off its surface, against depth fighting.
constexpr F64 kSurfaceOffset = 0.008;
// Texture kind of decal textures (a held, mip-mapped kind).
constexpr TextureHandleType kDecalTextureKind = 4;
// An oriented decal whose direction is this close to the normal (either way) has no plane.
constexpr F32 kParallelLimit = 0.98f;

}  // namespace

S32 TypeDecalDataPtr = -1;
static DataBlockPtrType<DecalData> sTypeDecalDataPtr(&TypeDecalDataPtr, "TypeDecalDataPtr",
                                                    "DecalData");

// ---- DecalData -----------------------------------------------------------------------------------

DecalData::DecalData() : lifeSpan(DecalManager::smDecalTimeout) {}

// Removes every queued decal of this datablock, since ageing, sorting and drawing all go through
// decalData. The manager pointer is null before start-up and after shut-down, when there is no
// queue to purge.
DecalData::~DecalData() {
  if (gDecalManager)
    gDecalManager->dataDeleted(this);
}

void DecalData::initPersistFields() {
  Parent::initPersistFields();
  addField("sizeX", TypeF32, Offset(sizeX, DecalData));
  addField("sizeY", TypeF32, Offset(sizeY, DecalData));
  addField("textureName", TypeFilename, Offset(textureName, DecalData));
  addField("SelfIlluminated", TypeBool, Offset(selfIlluminated, DecalData));
  addField("LifeSpan", TypeS32, Offset(lifeSpan, DecalData));
}

// Negative sizes are raised to zero with a warning, while a missing texture name fails on both
// server and client. Only the client loads the texture, because only it draws.
bool DecalData::preload(bool server, char* errorBuffer, U32 errorSize) {
  if (!Parent::preload(server, errorBuffer, errorSize))
    return false;
  if (sizeX < 0.0f) {
    Con::warnf("DecalData::preload: sizeX < 0");
    sizeX = 0.0f;
  }
  if (sizeY < 0.0f) {
    Con::warnf("DecalData::preload: sizeY < 0");
    sizeY = 0.0f;
  }
  if (!textureName || !textureName[0]) {
    Con::errorf("No texture name for decal!");
    dSprintf(errorBuffer, errorSize, "No texture name for decal!");
    return false;
  }
  if (!server) {
    textureHandle = TextureHandle(textureName, kDecalTextureKind, false);
    if (!textureHandle.isValid()) {
      Con::errorf("Unable to load texture: %s for decal!", textureName);
      dSprintf(errorBuffer, errorSize, "Unable to load texture: %s for decal!", textureName);
      return false;
    }
  }
  return true;
}

// unpackData must read the same fields in the same order and widths. A null texture name travels
// as an empty string, which preload rejects just as it does null.
void DecalData::packData(BitStream* stream) {
  Parent::packData(stream);
  stream->write(sizeX);
  stream->write(sizeY);
  stream->writeString(textureName ? textureName : "", 255);
  stream->write(U8(selfIlluminated ? 1 : 0));
  stream->write(lifeSpan);
}

void DecalData::unpackData(BitStream* stream) {
  Parent::unpackData(stream);
  stream->read(&sizeX);
  stream->read(&sizeY);
  textureName = stream->readSTString();
  U8 flag = 0;
  stream->read(&flag);
  selfIlluminated = flag != 0;
  stream->read(&lifeSpan);
}

// ---- The manager ---------------------------------------------------------------------------------

DecalManager::DecalManager() {
  mTypeMask |= DecalManagerObjectType;
  // The box is this large because one scene object stands for all decals, wherever they lie; a
  // tighter one could get the manager culled while decals are in view.
  mObjBox = Box3F(-10000000.0f, -10000000.0f, -10000000.0f, 10000000.0f, 10000000.0f,
                  10000000.0f);
  resetWorldBox();
  setRenderTransform(mObjToWorld);
}

DecalManager::~DecalManager() {
  // The queue points into the pool blocks, so it is emptied before they are deleted. Instances are
  // never deleted singly, as they are elements of block arrays.
  mDecalQueue.clear();
  mDecalQueue.compact();
  for (DecalInstance* block : mPoolBlocks)
    delete[] block;
  mPoolBlocks.clear();
  mPoolBlocks.compact();
  mFreePool = nullptr;
  smVerts.clear();
  smVerts.compact();
  smIndices.clear();
  smIndices.compact();
}

void DecalManager::consoleInit() {
  Con::addVariable("$pref::decalsOn", TypeBool, &smDecalsOn);
  Con::addVariable("$pref::Decal::maxNumDecals", TypeS32, &smMaxNumDecals);
  Con::addVariable("$pref::Decal::decalTimeout", TypeS32, &smDecalTimeout);
}

// Takes the head of the free list, first threading a new block onto it when it is empty. Blocks go
// back to the heap only in the destructor, so the pool stays at its peak size.
DecalInstance* DecalManager::allocateDecalInstance() {
  if (!mFreePool) {
    DecalInstance* block = new DecalInstance[csmFreePoolBlockSize];
    mPoolBlocks.push_back(block);
    for (U32 i = 0; i < csmFreePoolBlockSize; i++) {
      block[i].next = mFreePool;
      mFreePool = &block[i];
    }
  }
  DecalInstance* decal = mFreePool;
  mFreePool = decal->next;
  decal->next = nullptr;
  return decal;
}

void DecalManager::freeDecalInstance(DecalInstance* decal) {
  decal->next = mFreePool;
  mFreePool = decal;
}

// Returns an instance that is not yet in the queue, or null when decals are disabled or there is
// no datablock. A caller that gets one must pass it to finishDecal, or it is neither drawn nor
// returned to the free list. At the limit, findSpace evicts one decal first, and its instance is
// the one handed out here.
DecalInstance* DecalManager::beginDecal(DecalData* data) {
  if (smMaxNumDecals == 0 || !data)
    return nullptr;
  if (mDecalQueue.size() >= U32(smMaxNumDecals))
    findSpace();
  DecalInstance* decal = allocateDecalInstance();
  decal->decalData = data;
  decal->allocTime = Platform::getVirtualMilliseconds();
  decal->ownerId = 0;
  decal->hasOwner = false;
  decal->fade = 1.0f;
  return decal;
}

void DecalManager::finishDecal(DecalInstance* decal, const Point3F& center, const Point3F& x,
                               const Point3F& y) {
  // x and y are half extents, so a sizeX of 2 gives a decal 4 units wide. The corners run round
  // the edge: with x = (1,0,0) and y = (0,1,0) they lie at (1,1), (1,-1), (-1,-1) and (-1,1) about
  // the centre.
  decal->point[0] = center + x + y;
  decal->point[1] = center + x - y;
  decal->point[2] = center - x - y;
  decal->point[3] = center - x + y;
  mDecalQueue.push_back(decal);
  mQueueDirty = true;
}

namespace {

// Works in F64 and rounds once at the end. A unit normal (0,0,1) at height 10 gives a centre at
// 10.008.
Point3F offsetCenter(const Point3F& position, const Point3F& normal) {
  const F64 x = F64(position.x) + F64(normal.x) * kSurfaceOffset;
  const F64 y = F64(position.y) + F64(normal.y) * kSurfaceOffset;
  const F64 z = F64(position.z) + F64(normal.z) * kSurfaceOffset;
  return Point3F(F32(x), F32(y), F32(z));
}

}  // namespace

void DecalManager::addDecal(const Point3F& position, Point3F normal, DecalData* data) {
  DecalInstance* decal = beginDecal(data);
  if (!decal)
    return;
  // The helper axis must not be parallel to the normal, or the cross product vanishes. A nearly
  // vertical normal therefore uses the Y axis: (0,0,1) gives x = (-1,0,0) and y = (0,1,0). The
  // test reads z before normalizing, so the normal should arrive at about unit length.
  Point3F x = fabsf(normal.z) > 0.9f ? mCross(normal, Point3F(0, 1, 0))
                                     : mCross(normal, Point3F(0, 0, 1));
  Point3F y = mCross(x, normal);
  normal.normalizeSafe();
  x.normalizeSafe();
  y.normalizeSafe();
  const Point3F center = offsetCenter(position, normal);
  x *= data->sizeX;
  y *= data->sizeY;
  finishDecal(decal, center, x, y);
}

void DecalManager::addDecal(const Point3F& position, const Point3F& direction, Point3F normal,
                            DecalData* data) {
  addDecal(position, direction, normal, Point3F(1, 1, 1), data);
}

void DecalManager::addDecal(const Point3F& position, const Point3F& direction, Point3F normal,
                            const Point3F& scale, DecalData* data) {
  addOrientedDecal(position, direction, normal, scale, data, false, 0);
}

void DecalManager::addDecal(const Point3F& position, const Point3F& direction, Point3F normal,
                            const Point3F& scale, DecalData* data, U32 ownerId) {
  addOrientedDecal(position, direction, normal, scale, data, true, ownerId);
}

// Builds a decal whose y axis follows direction as projected onto the surface: direction (1,0,0)
// on normal (0,0,1) gives x = (0,-1,0) and y = (1,0,0). Both rejections come before beginDecal, so
// a refused decal neither evicts another nor takes an instance.
void DecalManager::addOrientedDecal(const Point3F& position, const Point3F& direction,
                                    Point3F normal, const Point3F& scale, DecalData* data,
                                    bool owned, U32 ownerId) {
  // The dot product is a cosine only for unit vectors; the limit of 0.98 then rejects directions
  // within about 11.5 degrees of the normal.
  const F32 dot = mDot(direction, normal);
  if (dot >= kParallelLimit || dot <= -kParallelLimit)
    return;
  Point3F x = mCross(direction, normal);
  // A direction too short to give the decal an axis would make its corners NaN.
  if (x.len() <= 0.0001f)
    return;
  DecalInstance* decal = beginDecal(data);
  if (!decal)
    return;
  // Ownership has its own flag, so 0 is a usable owner id and ageDecal(0) leaves unowned decals
  // alone.
  decal->hasOwner = owned;
  decal->ownerId = owned ? ownerId : 0;
  Point3F y = mCross(normal, x);
  normal.normalize();
  x.normalize();
  const Point3F center = offsetCenter(position, normal);
  // convolve multiplies component by component, so scale acts along the world axes, not the
  // decal's own: (2,1,1) stretches only the world x part of each axis.
  x.convolve(scale);
  y.normalize();
  y.convolve(scale);
  x *= data->sizeX;
  y *= data->sizeY;
  finishDecal(decal, center, x, y);
}

// Removes all decals of the owner at once, whatever their age. The index stays put after an erase
// so that the entry moving into the slot is tested too.
void DecalManager::ageDecal(U32 ownerId) {
  for (U32 i = 0; i < mDecalQueue.size();) {
    DecalInstance* decal = mDecalQueue[i];
    if (decal->hasOwner && decal->ownerId == ownerId) {
      mDecalQueue.erase(i);
      freeDecalInstance(decal);
    } else {
      i++;
    }
  }
}

void DecalManager::dataDeleted(DecalData* data) {
  for (U32 i = 0; i < mDecalQueue.size();) {
    DecalInstance* decal = mDecalQueue[i];
    if (decal->decalData == data) {
      mDecalQueue.erase(i);
      freeDecalInstance(decal);
    } else {
      i++;
    }
  }
}

// Evicts the decal with the least time left, not the oldest: one with a 1000 ms life at age 900
// goes before one with a 5000 ms life at age 3000.
void DecalManager::findSpace() {
  if (mDecalQueue.empty())
    return;
  const U32 now = Platform::getVirtualMilliseconds();
  U32 chosen = 0;
  S32 least = 0;
  for (U32 i = 0; i < mDecalQueue.size(); i++) {
    const DecalInstance* decal = mDecalQueue[i];
    // The unsigned subtraction gives the right age even when the clock wraps. Read as signed, an
    // overdue decal counts as negative: life 5000 at age 6000 leaves -1000.
    const S32 remaining = S32(U32(decal->decalData->lifeSpan) - (now - decal->allocTime));
    if (i == 0 || remaining < least) {
      least = remaining;
      chosen = i;
    }
  }
  DecalInstance* decal = mDecalQueue[chosen];
  // Filling the gap with the last entry breaks the sorted order. That is harmless because
  // beginDecal is followed by finishDecal, which marks the queue dirty.
  mDecalQueue[chosen] = mDecalQueue.last();
  mDecalQueue.pop_back();
  freeDecalInstance(decal);
}

bool DecalManager::prepRenderImage(SceneState* state, U32 stateKey, U32, bool) {
  if (!smDecalsOn || isLastState(state, stateKey))
    return false;
  // Recorded before the empty test, so a repeated call for the same state and key does no further
  // work.
  setLastState(state, stateKey);
  if (mDecalQueue.empty())
    return false;

  // One image covers the whole queue and is inserted here directly, which is why the method
  // returns false on every path. If ageing then empties the queue, flushBatch finds no indices and
  // draws nothing.
  SceneRenderImage* image = new SceneRenderImage;
  image->obj = this;
  image->isTranslucent = true;
  image->sortType = SceneRenderImage::BeginSort;
  state->insertRenderImage(image);

  const U32 now = Platform::getVirtualMilliseconds();
  // Walks backwards so that an erase moves only entries already visited.
  for (U32 i = mDecalQueue.size(); i-- > 0;) {
    DecalInstance* decal = mDecalQueue[i];
    const U32 life = U32(decal->decalData->lifeSpan);
    const U32 age = now - decal->allocTime;
    if (age > life) {
      mDecalQueue.erase(i);
      freeDecalInstance(decal);
      continue;
    }
    // Full strength for three quarters of the life, then a linear fade. A life of 5000 starts
    // fading at 3750 over 1250 ms, so age 4375 gives 0.5.
    const U32 fadeStart = (3 * life) >> 2;
    const U32 quarter = life >> 2;
    if (age > fadeStart) {
      // Lifespans under 4 ms have no quarter to fade over.
      const F32 fade = quarter ? 1.0f - F32(age - fadeStart) / F32(quarter) : 0.0f;
      // Rounding can make the last stretch longer than quarter: life 7 gives a start of 5 and a
      // quarter of 1, so age 7 would yield -1 without the clamp.
      decal->fade = fade < 0.0f ? 0.0f : fade;
    } else {
      decal->fade = 1.0f;
    }
  }

  if (mQueueDirty) {
    // Sorting by address only serves to bring decals of one datablock together, which saves
    // texture binds and draw calls. The order within a datablock is not kept, as std::sort is not
    // stable.
    std::sort(mDecalQueue.begin(), mDecalQueue.end(),
              [](const DecalInstance* a, const DecalInstance* b) {
                return reinterpret_cast<uintptr_t>(a->decalData) <
                       reinterpret_cast<uintptr_t>(b->decalData);
              });
    mQueueDirty = false;
  }
  return false;
}

void DecalManager::renderObject(SceneState* state, SceneRenderImage*) {
  if (!smDecalsOn)
    return;
  RectI viewport;
  dglGetViewport(&viewport);
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPushMatrix();
  state->setupBaseProjection();
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPushMatrix();
  renderDecal();
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  dglSetViewport(viewport);
}

// Draws what has gathered under the texture and blend state currently set, so it must run before
// either changes. With nothing gathered it returns before using data, which is null on the first
// call of a frame.
void DecalManager::flushBatch(const DecalData* data, bool selfIlluminated, U32 decals) {
  if (smIndices.empty())
    return;
  if (smBatchTap)
    smBatchTap(decals, data, selfIlluminated, smVerts.address(), smIndices.address(),
               smIndices.size());
  const GLsizei stride = sizeof(DecalVert);
  wiiglVertexPointer(3, GL_FLOAT, stride, &smVerts[0].point);
  wiiglTexCoordPointer(2, GL_FLOAT, stride, smVerts[0].texCoord);
  wiiglColorPointer(4, GL_UNSIGNED_BYTE, stride, smVerts[0].color);
  wiiglDrawElements(GL_TRIANGLES, GLsizei(smIndices.size()), GL_UNSIGNED_SHORT,
                    smIndices.address());
  smVerts.clear();
  smIndices.clear();
}

void DecalManager::renderDecal() {
  wiiglEnableClientState(GL_VERTEX_ARRAY);
  wiiglEnableClientState(GL_COLOR_ARRAY);
  wiiglEnableClientState(GL_TEXTURE_COORD_ARRAY);
  wiiglEnable(GL_TEXTURE_2D);
  wiiglEnable(GL_BLEND);
  wiiglEnable(GL_ALPHA_TEST);
  // Pixels whose texture alpha times fade is 0.1 or less are dropped, so a fading decal disappears
  // shortly before its life ends.
  wiiglAlphaFunc(GL_GREATER, 0.1f);
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  wiiglEnable(GL_POLYGON_OFFSET_FILL);
  // Pulls decals towards the viewer in depth, on top of the offset built into their corners. With
  // depth writes off, overlapping decals don't hide one another.
  wiiglPolygonOffset(-1.0f, -1.0f);
  wiiglDepthMask(false);

  // The arrays keep their size from frame to frame: after the first frames no draw allocates.
  smVerts.clear();
  smIndices.clear();
  const U32 batchMost = mDecalQueue.size() < csmMaxDecalsPerBatch ? mDecalQueue.size()
                                                                  : U32(csmMaxDecalsPerBatch);
  smVerts.reserve(4 * batchMost);
  smIndices.reserve(6 * batchMost);
  const DecalData* lastData = nullptr;
  bool lastSelfIllum = false;
  U32 inBatch = 0;
  for (const DecalInstance* decal : mDecalQueue) {
    const DecalData* data = decal->decalData;
    if (data != lastData) {
      flushBatch(lastData, lastSelfIllum, inBatch);
      inBatch = 0;
      wiiglBindTexture(GL_TEXTURE_2D, data->textureHandle.getGLName());
      lastData = data;
    }
    // lastSelfIllum starts false to match the blend function set above. Self-illuminated decals
    // add their colour to the picture instead of blending over it.
    if (data->selfIlluminated != lastSelfIllum) {
      flushBatch(lastData, lastSelfIllum, inBatch);
      inBatch = 0;
      lastSelfIllum = data->selfIlluminated;
      wiiglBlendFunc(GL_SRC_ALPHA, lastSelfIllum ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    }
    // Indices are 16-bit and a decal uses four vertices, so the batch limit must not exceed 16384:
    // the last index is then 4 * 16383 + 3 = 65535.
    if (inBatch == csmMaxDecalsPerBatch) {
      flushBatch(lastData, lastSelfIllum, inBatch);
      inBatch = 0;
    }
    // Corners 3, 2, 1, 0 with texture coordinates (0, 0), (0, 1), (1, 1), (1, 0); two
    // triangles b, b+1, b+2 and b+2, b+3, b.
    const U8 alpha = U8(255.0f * decal->fade);
    const U32 v = smVerts.size();
    smVerts.increment(4);
    // The address is taken after the array has grown, since growth may move the storage.
    DecalVert* out = &smVerts[v];
    static const U32 kCorner[4] = {3, 2, 1, 0};
    static const F32 kCoord[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (U32 k = 0; k < 4; k++) {
      // With these pairings the texture's first coordinate rises along the decal's x axis and its
      // second falls along y.
      out[k].point = decal->point[kCorner[k]];
      out[k].texCoord[0] = kCoord[k][0];
      out[k].texCoord[1] = kCoord[k][1];
      out[k].color[0] = out[k].color[1] = out[k].color[2] = 255;
      out[k].color[3] = alpha;
    }
    // Counts from the start of the batch, as flushBatch empties the vertex array. The third decal
    // has b = 8 and the triangles 8, 9, 10 and 10, 11, 8.
    const U16 b = U16(4 * inBatch);
    const U32 i = smIndices.size();
    smIndices.increment(6);
    U16* tri = &smIndices[i];
    tri[0] = b;
    tri[1] = U16(b + 1);
    tri[2] = U16(b + 2);
    tri[3] = U16(b + 2);
    tri[4] = U16(b + 3);
    tri[5] = b;
    inBatch++;
  }
  flushBatch(lastData, lastSelfIllum, inBatch);

  wiiglDisableClientState(GL_VERTEX_ARRAY);
  wiiglDisableClientState(GL_COLOR_ARRAY);
  wiiglDisableClientState(GL_TEXTURE_COORD_ARRAY);
  wiiglDisable(GL_POLYGON_OFFSET_FILL);
  wiiglDepthMask(true);
  wiiglDisable(GL_BLEND);
  wiiglDisable(GL_TEXTURE_2D);
  wiiglDisable(GL_ALPHA_TEST);
}

// ---- Start-up and shut-down ----------------------------------------------------------------------

void decalManagerCreate() {
  gDecalManager = new DecalManager;
  gClientContainer.addObject(gDecalManager);
  if (gClientSceneGraph)
    gClientSceneGraph->addObjectToScene(gDecalManager);
}

void decalManagerDestroy() {
  if (!gDecalManager)
    return;
  if (gClientSceneGraph)
    gClientSceneGraph->removeObjectFromScene(gDecalManager);
  gClientContainer.removeObject(gDecalManager);
  DecalManager* manager = gDecalManager;
  // Cleared before the delete, so a datablock destroyed from here on skips dataDeleted instead of
  // reaching a dying manager.
  gDecalManager = nullptr;
  delete manager;
}
