// The terrain renderer's state, start-up, the per-frame traversal with its level of detail, and
// the chunk geometry: crack-free edges, far clipping and dynamic-light triangles
// (terrainRender.h). The drawing passes are terrainRenderPasses.cpp, the cache
// terrainTextureCache.cpp.
#include "terrain/terrainRender.h"

#include <math.h>
#include <string.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/frameAllocator.h"
#include "graphics/dgl.h"
#include "graphics/gBitmap.h"
#include "scene/qvUtil.h"
#include "scene/sceneGraph.h"
#include "scene/sceneState.h"
#include "terrain/terrainBlock.h"

// Builds one frame's terrain geometry. buildTextures sets up camera, clip planes and lights, then
// walks each visible block as a quadtree from level 8 down to 4 x 4 chunks, culling, assigning
// textures and linking chunks to the edges they share. renderChunkOutline then turns a chunk into
// indexed triangles, and may run only once the walk is finished, because fixEdge reads the detail
// level of the chunks on both sides of an edge. Points, edges, chunks and the batch buffers live
// in frame memory. The state is static, so one frame is in progress at a time.
TerrainBlock* TerrainRender::mCurrentBlock = nullptr;
SceneState* TerrainRender::mSceneState = nullptr;
MatrixF TerrainRender::mCameraToObject(true);
Point3F TerrainRender::mCamPos(0, 0, 0);
ColorF TerrainRender::mFogColor;
S32 TerrainRender::mSquareSize = 8;
F32 TerrainRender::mFarDistance = 500.0f;
F32 TerrainRender::mScreenError = 8.0f;
F32 TerrainRender::mPixelError = 0.0f;
F32 TerrainRender::mScreenSize = 45.0f;
S32 TerrainRender::mTextureMinSquareSize = 0;
bool TerrainRender::mEnableTerrainDetails = true;
bool TerrainRender::mEnableTerrainEmbossBumps = true;
bool TerrainRender::mEnableTerrainDynLights = true;
S32 TerrainRender::mFrameIndex = 0;
PlaneF TerrainRender::mClipPlane[8];
S32 TerrainRender::mNumClipPlanes = 4;
Point2F TerrainRender::mBlockPos(0, 0);
Point2I TerrainRender::mBlockOffset(0, 0);
Point2I TerrainRender::mTerrainOffset(0, 0);
TerrLightInfo TerrainRender::mTerrainLights[MaxTerrainLights];
S32 TerrainRender::mDynamicLightCount = 0;
LightTriangle* TerrainRender::qvCurrLightTris = nullptr;
TerrainCacheVertex* TerrainRender::mXFVertices = nullptr;
U32 TerrainRender::mXFPointCount = 0;
U16* TerrainRender::mXFIndexBuffer = nullptr;
U32 TerrainRender::mXFIndexCount = 0;
U32 TerrainRender::mXFIndex = 0;
U32 TerrainRender::mWaterMark = 0;
bool TerrainRender::mFramePrepared = false;
bool TerrainRender::mFrameOutOfMemory = false;
U32 TerrainRender::mChunkCount = 0;
U32 TerrainRender::mVertexCount = 0;

namespace {
// Both flags travel in the same clip mask as the side planes, which use bits 0 to 3, so a square's
// mask carries the pending fog, far and plane tests together. A cleared bit means the whole
// subtree can skip that test.
constexpr U32 kFogBit = 1u << 30;
constexpr U32 kFarBit = 1u << 31;
constexpr F32 kMaxThreshold = 1000000.0f;
// An edge fixed this frame but in no batch yet (batch stamps start at 1).
constexpr U32 kEdgeFixed = 0xFFFFFFFFu;
// The explicit traversal stack: a split replaces one node by four, nine levels deep.
constexpr U32 kStackSize = 64;
// Block corners: a row of them is kept while the rows of blocks are made.
constexpr U32 kMaxBlocksPerRow = 64;

// Takes grid coordinates of the whole tiled plane, negative ones included: the cast to U32 keeps
// the low eight bits, so x = -1 becomes column 255. The result is in world units, a sample of 64
// giving 2.0.
F32 sampleHeight(TerrainBlock* block, S32 x, S32 y) {
  return F32(*block->getHeightAddress(U32(x), U32(y))) / 32.0f;
}

}  // namespace

// One bit per dynamic light, so 3 lights give 7. Counts of 32 and more are answered separately
// because shifting a 32-bit value by 32 is undefined in C++.
U32 TerrainRender::allLightsMask(S32 count) {
  if (count <= 0)
    return 0;
  if (count >= 32)
    return 0xFFFFFFFFu;
  return (1u << count) - 1u;
}

namespace {
// The smallest number of bits that holds n: 0 gives 0, 75 gives 7, 128 gives 8. Put differently,
// the first power of two above n is 2 to the result.
U32 significantBits(U32 n) {
  U32 bits = 0;
  while (n) {
    bits++;
    n >>= 1;
  }
  return bits;
}
}  // namespace

// ---- Start-up ----------------------------------------------------------------------------------

void TerrainRender::init() {
  // The settings go back to their defaults before they are bound to the console below. Each
  // texture list is an empty chain whose head and tail point at each other, so linking and
  // unlinking need no special case at the ends.
  mCurrentBlock = nullptr;
  mSceneState = nullptr;
  mFarDistance = 500.0f;
  mScreenError = 8.0f;
  mScreenSize = 45.0f;
  mTextureMinSquareSize = 0;
  mEnableTerrainDetails = true;
  mEnableTerrainEmbossBumps = true;
  mEnableTerrainDynLights = true;
  mFrameIndex = 0;
  mNumClipPlanes = 4;
  mDynamicLightCount = 0;
  mDynamicTextureCount = 0;
  mStaticTextureCount = 0;
  qvTextureFreeListPrimed = false;
  mFramePrepared = false;
  mTextureFrameListHead.next = &mTextureFrameListTail;
  mTextureFrameListTail.previous = &mTextureFrameListHead;
  mTextureFreeListHead.next = &mTextureFreeListTail;
  mTextureFreeListTail.previous = &mTextureFreeListHead;
  mTextureFreeBigListHead.next = &mTextureFreeBigListTail;
  mTextureFreeBigListTail.previous = &mTextureFreeBigListHead;
  memset(mTextureGrid, 0, sizeof(mTextureGrid));
  // The grid holds one slot per square of levels 2 to 6, all in one array with level 2 first: 4096
  // + 1024 + 256 + 64 + 16 = 5456 slots. mTextureGridPtr[level - 2] marks where each level starts.
  AllocatedTexture** slot = mTextureGrid;
  for (U32 level = 2; level <= 6; level++) {
    mTextureGridPtr[level - 2] = slot;
    slot += (256u >> level) * (256u >> level);
  }
  // Deleting first lets init run again without leaking the previous image.
  delete mBlendBitmap;
  mBlendBitmap = new GBitmap(128, 128, true, GBitmap::RGB5551);
  // The blender writes mips 0-4 (128 .. 8 pixels): the image has no others, so no draw samples
  // a level that was never written.
  mBlendBitmap->numMipLevels = 5;

  // The console is given the addresses of the statics, so a script's write takes effect directly.
  // $farDistance is overwritten by setupFrame with the scene's visible distance, so a value set
  // there lasts only until the next frame is set up.
  Con::addVariable("$Vemro::dynamicTextureCount", TypeS32, &mDynamicTextureCount);
  Con::addVariable("$Vemro::staticTextureCount", TypeS32, &mStaticTextureCount);
  Con::addVariable("$screenSize", TypeF32, &mScreenSize);
  Con::addVariable("$farDistance", TypeF32, &mFarDistance);
  Con::addVariable("$pref::Terrain::texDetail", TypeS32, &mTextureMinSquareSize);
  Con::addVariable("$pref::Terrain::enableDetails", TypeBool, &mEnableTerrainDetails);
  Con::addVariable("$pref::Terrain::enableEmbossBumps", TypeBool, &mEnableTerrainEmbossBumps);
  Con::addVariable("$pref::Terrain::dynamicLights", TypeBool, &mEnableTerrainDynLights);
}

void TerrainRender::shutdown() {
  destroy();
  flushCache();
  delete mBlendBitmap;
  mBlendBitmap = nullptr;
}

// ---- Frame set-up ------------------------------------------------------------------------------

void* TerrainRender::frameAlloc(U32 size) {
  // The failure is sticky: after one request does not fit, even smaller ones return null until
  // buildTextures clears the flag. This keeps the frame from continuing with holes in its data,
  // and the warning appears once per frame.
  if (mFrameOutOfMemory)
    return nullptr;
  // Records hold pointers: 8-byte aligned on any host. The allocator's own size check is made
  // before it would assert: the frame stops emitting instead.
  const U32 mark = (FrameAllocator::getWaterMark() + 7u) & ~7u;
  // The sum is made in 64 bits so that a huge size cannot wrap round and appear to fit.
  if (U64(mark) + size > FrameAllocator::getHighWaterMark()) {
    mFrameOutOfMemory = true;
    Con::warnf("TerrainRender: the frame allocator is full; the rest of this frame's terrain "
               "is not drawn");
    return nullptr;
  }
  // Moves the allocator up to the aligned mark, 21 becoming 24 for instance, before taking the
  // block.
  FrameAllocator::setWaterMark(mark);
  void* p = FrameAllocator::alloc(size);
  // Callers depend on the zeroes: a null mid means an edge is not split, a null c1 or c2 means no
  // chunk on that side, and xfIndex 0 means neither fixed nor written to a batch.
  memset(p, 0, size);
  return p;
}

// The order matters. The block and the camera position must be set before the clip planes and the
// light array are built, since both work in the block's object space.
void TerrainRender::setupFrame(TerrainBlock* block, SceneState* state) {
  mCurrentBlock = block;
  mSceneState = state;
  mFarDistance = state->getVisibleDistance();
  dglGetModelview(&mCameraToObject);
  mCameraToObject.inverse();
  mCamPos = mCameraToObject.getPosition();
  mFogColor = state->getFogColor();
  mSquareSize = block->getSquareSize();
  // World height allowed per unit of distance. Multiplied by a distance it gives the height error
  // accepted there; a height error divided by it gives the distance from which that error is
  // acceptable, which is how chooseChunkLevel uses it.
  mPixelError = 1.0f / dglProjectRadius(mScreenError, 1.0f);

  buildClippingPlanes(state->isFlipCull());
  buildLightArray();
}

void TerrainRender::buildClippingPlanes(bool flipped) {
  F64 frustum[6];
  dglGetFrustum(&frustum[0], &frustum[1], &frustum[2], &frustum[3], &frustum[4], &frustum[5]);
  PlaneF farPlane;
  qvComputeOSFrustumPlanes(frustum, mCameraToObject, mCamPos, farPlane, mClipPlane[0],
                           mClipPlane[1], mClipPlane[2], mClipPlane[3]);
  // The far plane is stored fifth but mNumClipPlanes stays 4, so TestSquareVisibility never tests
  // it. Distance is handled by kFarBit in cullSquare and by clip, which cut at a radius round the
  // camera and not at a plane.
  mClipPlane[4] = farPlane;
  mNumClipPlanes = 4;
  // Negating all four plane components swaps the kept side with the rejected side.
  if (flipped)
    for (S32 i = 0; i < mNumClipPlanes; i++)
      mClipPlane[i] = PlaneF(-mClipPlane[i].x, -mClipPlane[i].y, -mClipPlane[i].z, -mClipPlane[i].d);
}

// Finds the blocks that the far distance can reach. With 8-unit squares a block is 2048 units
// wide; a camera at x = 100 seeing 500 units spans -400 to 600, so the columns run from
// floor(-0.2) = -1 to ceil(0.29) - 1 = 0, two in all. A block that does not tile gives the single
// block (0, 0). False means more than 64 blocks on a side, more than the caller's corner arrays
// hold.
bool TerrainRender::tileRange(TerrainBlock* block, S32* x0, S32* y0, S32* columns, S32* rows) {
  const F32 blockSize = F32(mSquareSize * 256);
  S32 x1 = 0, y1 = 0;
  *x0 = *y0 = 0;
  if (block->isTiling()) {
    *x0 = S32(floorf((mCamPos.x - mFarDistance) / blockSize));
    x1 = S32(ceilf((mCamPos.x + mFarDistance) / blockSize)) - 1;
    *y0 = S32(floorf((mCamPos.y - mFarDistance) / blockSize));
    y1 = S32(ceilf((mCamPos.y + mFarDistance) / blockSize)) - 1;
    // A zero far distance with the camera exactly on a block border would give an end before the
    // start, for example floor(1) = 1 and ceil(1) - 1 = 0. The clamp keeps at least one block.
    if (x1 < *x0)
      x1 = *x0;
    if (y1 < *y0)
      y1 = *y0;
  }
  *columns = x1 - *x0 + 1;
  *rows = y1 - *y0 + 1;
  return *columns <= S32(kMaxBlocksPerRow) && *rows <= S32(kMaxBlocksPerRow);
}

// Fills in all but the position, which must be set first. t holds the distance to the camera, and
// clip later compares that value with the far distance. The fog lookup takes a world height, so
// the block's render height is added to the object-space z.
void TerrainRender::setPointFog(ChunkScanPoint* point) {
  const F32 dist = (point->pos - mCamPos).len();
  point->t = dist;
  point->s = 0.0f;
  point->color = 0;
  const F32 z = point->pos.z + mCurrentBlock->getRenderPosition().z;
  if (gClientSceneGraph)
    gClientSceneGraph->getFogCoordPair(dist, z, point->fogU, point->fogV);
  else
    point->fogU = point->fogV = 0.0f;
}

ChunkCornerPoint* TerrainRender::allocInitialPoint(const Point3F& pos) {
  ChunkCornerPoint* p = static_cast<ChunkCornerPoint*>(frameAlloc(sizeof(ChunkCornerPoint)));
  if (!p)
    return nullptr;
  p->pos = pos;
  setPointFog(p);
  return p;
}

// The position is in grid units of the whole tiled plane, not of the current block, so
// neighbouring blocks get identical points along their common border.
ChunkCornerPoint* TerrainRender::allocPoint(Point2I pos) {
  return allocInitialPoint(Point3F(F32(pos.x * mSquareSize), F32(pos.y * mSquareSize),
                                   sampleHeight(mCurrentBlock, pos.x, pos.y)));
}

// Reserves count edges in one piece and hands out pointers to them. Edges that will border a chunk
// need the larger ChunkEdge record, because emitTerrChunk casts them to that type; passing false
// for such an edge would make that cast read past its memory.
bool TerrainRender::allocRenderEdges(U32 count, EdgeParent** out, bool chunkEdges) {
  const U32 size = chunkEdges ? sizeof(ChunkEdge) : sizeof(EdgeParent);
  U8* memory = static_cast<U8*>(frameAlloc(size * count));
  if (!memory)
    return false;
  for (U32 i = 0; i < count; i++)
    out[i] = reinterpret_cast<EdgeParent*>(memory + i * size);
  return true;
}

// ---- Traversal ---------------------------------------------------------------------------------

void TerrainRender::abandonFrame() {
  // A traversal whose drawing never came: its chunks lived in frame memory that is gone.
  while (mTextureFrameListHead.next && mTextureFrameListHead.next != &mTextureFrameListTail) {
    // The texture goes back to a free list: its chunk list is dropped, its extra links are
    // deleted, and level 6 textures go to the big list while smaller squares share the other.
    // Unlinking first is what lets the loop advance.
    AllocatedTexture* tex = mTextureFrameListHead.next;
    tex->unlink();
    tex->list = nullptr;
    while (AllocatedTexture* link = tex->nextLink) {
      tex->nextLink = link->nextLink;
      delete link;
    }
    tex->linkAfter(tex->level == 6 ? &mTextureFreeBigListHead : &mTextureFreeListHead);
  }
  mFramePrepared = false;
}

// Runs the traversal for a frame and leaves chunks linked to their textures, ready for drawing.
// The blocks are walked row by row from the lowest, each passing its top edge to the block above
// and its right edge to the next one, so neighbours share the same edge records and split them at
// the same points.
void TerrainRender::buildTextures(TerrainBlock* block, SceneState* state) {
  abandonFrame();
  mFrameOutOfMemory = false;
  mChunkCount = 0;
  mVertexCount = 0;
  if (!block || !state || !block->getFilePtr() || block->getSquareSize() < 1)
    return;
  setupFrame(block, state);
  // Taken before the frame's first allocation, so it marks the level below everything the
  // traversal reserves.
  mWaterMark = FrameAllocator::getWaterMark();
  mFramePrepared = true;
  qvCurrLightTris = nullptr;
  mCurrentTexture = nullptr;

  // The batch buffers first, so that a frame cut short still draws what it emitted.
  mXFVertices = static_cast<TerrainCacheVertex*>(
      frameAlloc(sizeof(TerrainCacheVertex) * MaxBatchVertices));
  mXFIndexBuffer = static_cast<U16*>(frameAlloc(sizeof(U16) * MaxBatchIndices));
  if (!mXFVertices || !mXFIndexBuffer)
    return;

  const F32 blockSize = F32(mSquareSize * 256);
  S32 x0, y0, columns, rows;
  if (!tileRange(block, &x0, &y0, &columns, &rows))
    return;
  mTerrainOffset.set(x0 * 256, y0 * 256);
  // Every block corner is grid point (0, 0) of the wrapping height map.
  const F32 cornerZ = sampleHeight(block, 0, 0);
  auto corner = [&](S32 col, S32 row) {
    return allocInitialPoint(
        Point3F(F32(x0 + col) * blockSize, F32(y0 + row) * blockSize, cornerZ));
  };
  EdgeParent* bottoms[kMaxBlocksPerRow];
  ChunkCornerPoint* lower[kMaxBlocksPerRow + 1];
  ChunkCornerPoint* upper[kMaxBlocksPerRow + 1];
  // Block borders belong to level 8 squares; the larger chunk records are not needed until a level
  // 3 square is split.
  const bool chunkEdges = false;
  for (S32 col = 0; col <= columns; col++)
    if (!(lower[col] = corner(col, 0)))
      return;
  if (!allocRenderEdges(U32(columns), bottoms, chunkEdges))
    return;
  for (S32 col = 0; col < columns; col++) {
    bottoms[col]->p1 = lower[col];
    bottoms[col]->p2 = lower[col + 1];
  }
  for (S32 row = 0; row < rows; row++) {
    for (S32 col = 0; col <= columns; col++)
      if (!(upper[col] = corner(col, row + 1)))
        return;
    EdgeParent* left;
    if (!allocRenderEdges(1, &left, chunkEdges))
      return;
    // Vertical edges run downwards, p1 above p2, and horizontal ones run from left to right. The
    // splitting code, the pairing of c1 and c2 and the ring walks all depend on these directions.
    left->p1 = upper[0];
    left->p2 = lower[0];
    for (S32 col = 0; col < columns; col++) {
      EdgeParent* edges[2];
      if (!allocRenderEdges(2, edges, chunkEdges))
        return;
      EdgeParent* right = edges[0];
      EdgeParent* top = edges[1];
      right->p1 = upper[col + 1];
      right->p2 = lower[col + 1];
      top->p1 = upper[col];
      top->p2 = upper[col + 1];
      mBlockOffset.set(col * 256, row * 256);
      mBlockPos.set(F32(mTerrainOffset.x + mBlockOffset.x) * mSquareSize,
                    F32(mTerrainOffset.y + mBlockOffset.y) * mSquareSize);
      processCurrentBlock(state, top, right, bottoms[col], left);
      if (mFrameOutOfMemory)
        return;
      // The top edge just used becomes the bottom edge of the same column in the next row, with
      // any splits made in it so far.
      bottoms[col] = top;
      left = right;
    }
    for (S32 col = 0; col <= columns; col++)
      lower[col] = upper[col];
  }
}

// Distance from the camera to the nearest point of the box, zero when the camera is inside. An
// axis contributes only while the camera lies outside the box's range on that axis.
F32 TerrainRender::getSquareDistance(const Point3F& min, const Point3F& max, F32* zDiff) {
  Point3F gap(0, 0, 0);
  if (mCamPos.x < min.x)
    gap.x = min.x - mCamPos.x;
  else if (mCamPos.x > max.x)
    gap.x = mCamPos.x - max.x;
  if (mCamPos.y < min.y)
    gap.y = min.y - mCamPos.y;
  else if (mCamPos.y > max.y)
    gap.y = mCamPos.y - max.y;
  if (mCamPos.z < min.z)
    gap.z = min.z - mCamPos.z;
  else if (mCamPos.z > max.z)
    gap.z = mCamPos.z - max.z;
  if (zDiff)
    *zDiff = gap.z;
  return gap.len();
}

// Tests the box against the side planes named in mask. Returns -1 when it lies wholly outside one
// of them, otherwise the bits of the planes it still crosses, so 0 means fully inside and the
// children need no more plane tests. expand loosens only the rejection, keeping boxes that lie
// just outside.
S32 TerrainRender::TestSquareVisibility(Point3F& min, Point3F& max, S32 mask, F32 expand) {
  S32 result = 0;
  for (S32 i = 0; i < mNumClipPlanes; i++) {
    if (!(mask & (1 << i)))
      continue;
    const PlaneF& pl = mClipPlane[i];
    // The corner furthest along the plane's normal. If even this one is on the wrong side, the
    // whole box is; the opposite corner below decides whether the box crosses the plane.
    const Point3F far(pl.x >= 0 ? max.x : min.x, pl.y >= 0 ? max.y : min.y,
                      pl.z >= 0 ? max.z : min.z);
    const Point3F near(pl.x >= 0 ? min.x : max.x, pl.y >= 0 ? min.y : max.y,
                       pl.z >= 0 ? min.z : max.z);
    if (mDot(far, pl) + pl.d + expand <= 0.0f)
      return -1;
    if (mDot(near, pl) + pl.d <= 0.0f)
      result |= 1 << i;
  }
  return result;
}

namespace {
// Whether a box still needs the fog test below it (the bit is informational for the drawing).
bool keepFogBit(const SceneState* state, const Point3F& min, const Point3F& max,
                const Point3F& cam) {
  const Vector<SceneState::FogBand>& up = state->getUpwardBands();
  const Vector<SceneState::FogBand>& down = state->getDownwardBands();
  if (up.size()) {
    if (up[0].isFog)
      return true;
    if (max.z - cam.z > up[0].cap)
      return true;
  }
  if (down.size() && !down[0].isFog && cam.z - min.z > down[0].cap)
    return true;
  return false;
}
}  // namespace

// False when the square cannot be seen. Otherwise gives its distance and the tests its children
// still need; once the mask is 0 the whole subtree is accepted without testing.
bool TerrainRender::cullSquare(SceneState* state, const GridSquare* gs, S32 x, S32 y, S32 level,
                               U32 clipMask, F32* distanceOut, U32* childMaskOut) {
  const S32 sq = mSquareSize;
  Point3F min(mBlockPos.x + F32(x * sq), mBlockPos.y + F32(y * sq), F32(gs->minHeight) / 32.0f);
  Point3F max(min.x + F32(sq << level), min.y + F32(sq << level), F32(gs->maxHeight) / 32.0f);
  F32 zDiff;
  const F32 distance = getSquareDistance(min, max, &zDiff);
  U32 childMask = 0;
  if (clipMask) {
    if ((clipMask & kFogBit) && keepFogBit(state, min, max, mCamPos))
      childMask |= kFogBit;
    if (clipMask & kFarBit) {
      if (distance >= mFarDistance)
        return false;
      // No point of the box is further than its nearest distance plus its diagonal, and height + 2
      // * side is more than that diagonal. With side 32, height range 10 and far distance 500, the
      // far test is dropped at distances up to 426, and such chunks are never far clipped.
      if (distance + (max.z - min.z) + 2.0f * F32(sq << level) > mFarDistance)
        childMask |= kFarBit;
    }
    // Raises and lowers the box by the height error accepted at this distance. It happens after
    // the far test, so only the plane test sees the larger box.
    min.z -= distance * mPixelError;
    max.z += distance * mPixelError;
    const S32 planes = TestSquareVisibility(min, max, S32(clipMask), F32(sq));
    if (planes == -1)
      return false;
    childMask |= U32(planes);
  }
  *distanceOut = distance;
  *childMaskOut = childMask;
  return true;
}

// Walks one block's quadtree with an explicit stack. Each node is culled, given a texture when its
// size on screen allows, and either emitted as a chunk at level 2 or split into four. The four
// edges arrive from buildTextures and may already have been split by a neighbouring block.
void TerrainRender::processCurrentBlock(SceneState* state, EdgeParent* top, EdgeParent* right,
                                        EdgeParent* bottom, EdgeParent* left) {
  TerrainBlock* block = mCurrentBlock;
  // Holes apply only to the block at the origin. Its repeats are drawn whole, which is why
  // emitTerrChunk also passes on the empty flags for this block alone.
  const bool home = mTerrainOffset.x + mBlockOffset.x == 0 && mTerrainOffset.y + mBlockOffset.y == 0;
  const S32 sq = mSquareSize;
  const F32 P = dglProjectRadius(1.0f, 1.0f);
  // The distance at which one square projects to 64 pixels, less half a square. With 8-unit
  // squares and P = 640 that is 8 * 640 / 64 - 4 = 76 units.
  const F32 detailDistance = F32(sq) * P / 64.0f - F32(sq / 2);
  const F32 bumpDistance =
      F32(sq) * P / F32(1 << block->getZeroBumpScale()) - F32(sq / 2);
  const bool anyFog = state->getUpwardBands().size() || state->getDownwardBands().size();

  // Nodes are split at levels 8 to 3, and each split adds three entries net, so at most 1 + 6 * 3
  // = 19 are in use.
  SquareStackNode stack[kStackSize];
  U32 depth = 1;
  SquareStackNode& root = stack[0];
  root.clipMask = U32((1 << mNumClipPlanes) - 1) | kFarBit | (anyFog ? kFogBit : 0u);
  root.lightMask = allLightsMask(mDynamicLightCount);
  root.x = root.y = 0;
  root.level = 8;
  root.textured = false;
  root.edge[0] = top;
  root.edge[1] = right;
  root.edge[2] = bottom;
  root.edge[3] = left;

  while (depth) {
    SquareStackNode* node = &stack[depth - 1];
    const S32 level = node->level;
    const S32 size = 1 << level;
    const GridSquare* gs = block->findSquare(U32(level), node->x, node->y);
    if (home && (gs->flags & GridSquare::Empty)) {
      depth--;
      continue;
    }
    F32 distance;
    U32 childMask;
    if (!cullSquare(state, gs, node->x, node->y, level, node->clipMask, &distance, &childMask)) {
      depth--;
      continue;
    }

    // Picks the largest square of level 6 or below whose projected size fits. 100 pixels give 75
    // wanted, which needs 7 bits and is accepted; 200 give 150, which needs 8, so the choice is
    // left to the children. Small squares, level 2 with the default setting, take exponent 7
    // whatever their distance, which ends the search.
    if (!node->textured && level <= 6) {
      S32 exponent = -1;
      if (level <= mTextureMinSquareSize + 2) {
        exponent = 7;
      } else if (distance > 0.001f) {
        const F32 side = F32(sq << level);
        const S32 pixels = S32(dglProjectRadius(distance + side / 2.0f, side));
        const S32 wanted = S32(0.75f * F32(pixels));
        exponent = S32(significantBits(wanted > 0 ? U32(wanted) : 0u));
        if (exponent > 7)
          exponent = -1;
      }
      if (exponent >= 0) {
        allocTerrTexture(Point2I(node->x, node->y), U32(level), U32(exponent), true, distance);
        // The children inherit this flag and take no texture of their own. As the stack is depth
        // first, all of them are handled before any sibling of this square, so the current texture
        // stays theirs until then.
        node->textured = true;
      }
    }

    // Only the parent's lights are tested again, so the mask can only shrink on the way down.
    if (node->lightMask)
      node->lightMask = TestSquareLights(gs, level, Point2I(node->x, node->y), node->lightMask);

    if (level == 2) {
      emitTerrChunk(node, distance, node->lightMask, (childMask & kFarBit) != 0,
                    mEnableTerrainDetails && distance < detailDistance,
                    mEnableTerrainEmbossBumps && distance < bumpDistance);
      depth--;
      if (mFrameOutOfMemory)
        return;
      continue;
    }

    // Split into four children; the lower left is processed first.
    const S32 half = size >> 1;
    // Points are placed in grid units of the whole tiled plane, while node->x and node->y stay
    // within the block.
    const S32 gx = mTerrainOffset.x + mBlockOffset.x + node->x;
    const S32 gy = mTerrainOffset.y + mBlockOffset.y + node->y;
    ChunkCornerPoint* centre = allocPoint(Point2I(gx + half, gy + half));
    if (!centre)
      return;
    const Point2I mids[4] = {Point2I(gx + half, gy + size), Point2I(gx + size, gy + half),
                             Point2I(gx + half, gy), Point2I(gx, gy + half)};
    // The children of a level 3 square are chunks, so the edges made here must be full ChunkEdge
    // records.
    const bool chunkEdges = level == 3;
    for (U32 i = 0; i < 4; i++) {
      EdgeParent* e = node->edge[i];
      // A neighbour of the same size may already have split this edge. Using its midpoint and
      // halves gives both sides the same points, without which the borders could not be matched
      // later.
      if (e->mid)
        continue;
      EdgeParent* halves[2];
      if (!(e->mid = allocPoint(mids[i])) || !allocRenderEdges(2, halves, chunkEdges))
        return;
      halves[0]->p1 = e->p1;
      halves[0]->p2 = e->mid;
      halves[1]->p1 = e->mid;
      halves[1]->p2 = e->p2;
      e->e1 = halves[0];
      e->e2 = halves[1];
    }
    EdgeParent* inner[4];
    if (!allocRenderEdges(4, inner, chunkEdges))
      return;
    EdgeParent* topE = node->edge[0];
    EdgeParent* rightE = node->edge[1];
    EdgeParent* bottomE = node->edge[2];
    EdgeParent* leftE = node->edge[3];
    inner[0]->p1 = topE->mid;  // top mid to centre (runs -y)
    inner[0]->p2 = centre;
    inner[1]->p1 = centre;  // centre to right mid (+x)
    inner[1]->p2 = rightE->mid;
    inner[2]->p1 = centre;  // centre to bottom mid (-y)
    inner[2]->p2 = bottomE->mid;
    inner[3]->p1 = leftE->mid;  // left mid to centre (+x)
    inner[3]->p2 = centre;

    // The node is copied because its stack slot is released next and the first child pushed
    // overwrites it.
    const SquareStackNode parent = *node;
    depth--;
    if (depth + 4 > kStackSize)
      return;
    auto push = [&](S32 x, S32 y, EdgeParent* t, EdgeParent* r, EdgeParent* b, EdgeParent* l) {
      SquareStackNode& child = stack[depth++];
      child.clipMask = childMask;
      child.lightMask = parent.lightMask;
      child.x = x;
      child.y = y;
      child.level = level - 1;
      child.textured = parent.textured;
      child.edge[0] = t;
      child.edge[1] = r;
      child.edge[2] = b;
      child.edge[3] = l;
    };
    // In each split edge e1 is the half at p1: the left half of a horizontal edge and the upper
    // half of a vertical one. The inner edges follow the same directions, so a child can treat its
    // four edges like its parent's.
    const S32 px = parent.x, py = parent.y;
    push(px + half, py + half, topE->e2, rightE->e1, inner[1], inner[0]);     // upper right
    push(px, py + half, topE->e1, inner[0], inner[3], leftE->e1);             // upper left
    push(px + half, py, inner[1], rightE->e2, bottomE->e2, inner[2]);         // lower right
    push(px, py, inner[3], inner[2], bottomE->e1, leftE->e2);                 // lower left
  }
}

// ---- Chunks ------------------------------------------------------------------------------------

void TerrainRender::chooseChunkLevel(F32 distance, const U16 deviance[3], F32 pixelError,
                                     S32* level, F32* grow) {
  *grow = 0.0f;
  // Right next to the camera the chunk takes full detail with no blending, whatever its deviance.
  if (distance < 1.0f) {
    *level = -1;
    return;
  }
  // The distance from which the height error of dropping to a coarser level is acceptable. The
  // comparison is written so that an infinite or undefined quotient, from a zero pixelError, also
  // ends up at the cap.
  auto threshold = [&](U32 i) {
    const F32 d = F32(deviance[i]) / 32.0f / pixelError;
    return d < kMaxThreshold ? d : kMaxThreshold;
  };
  const F32 d2 = threshold(2);
  if (distance >= d2) {
    *level = 2;
    return;
  }
  // In the last quarter before a threshold the finer level is used but blended towards the coarser
  // one, so the switch causes no jump. With deviance[2] = 64 samples and pixelError 0.02 the
  // threshold is 2 / 0.02 = 100: at distance 90 the level is 1 and grow is (90 - 75) / 25 = 0.6,
  // reaching 1 just as level 2 takes over.
  if (distance > 0.75f * d2) {
    *level = 1;
    *grow = (distance - 0.75f * d2) / (0.25f * d2);
    return;
  }
  const F32 d1 = threshold(1);
  if (distance >= d1) {
    *level = 1;
    return;
  }
  if (distance > 0.75f * d1) {
    *level = 0;
    *grow = (distance - 0.75f * d1) / (0.25f * d1);
    return;
  }
  const F32 d0 = threshold(0);
  if (distance >= d0) {
    *level = 0;
    return;
  }
  *level = -1;
  if (distance > 0.75f * d0)
    *grow = (distance - 0.75f * d0) / (0.25f * d0);
}

// Records a chunk for drawing and registers it with its four edges. No vertices are made yet,
// because the levels of the neighbours may still be unknown. Without a current texture nothing is
// recorded.
void TerrainRender::emitTerrChunk(SquareStackNode* node, F32 distance, U32 lightMask,
                                  bool farClip, bool details, bool bumps) {
  if (!mCurrentTexture)
    return;
  EmitChunk* chunk = static_cast<EmitChunk*>(frameAlloc(sizeof(EmitChunk)));
  if (!chunk)
    return;
  const bool home = mTerrainOffset.x + mBlockOffset.x == 0 && mTerrainOffset.y + mBlockOffset.y == 0;
  // Chunk index within the block: square (20, 8) is chunk (5, 2), index 5 + 2 * 64 = 133.
  const GridChunk& grid =
      mCurrentBlock->getFilePtr()
          ->mChunkMap[((node->x & 255) >> 2) + (((node->y & 255) >> 2) << 6)];
  for (U32 i = 0; i < 4; i++)
    chunk->edge[i] = static_cast<ChunkEdge*>(node->edge[i]);
  chunk->bx = node->x;
  chunk->by = node->y;
  chunk->x = mTerrainOffset.x + mBlockOffset.x + node->x;
  chunk->y = mTerrainOffset.y + mBlockOffset.y + node->y;
  chunk->lightMask = lightMask;
  chunk->farClip = farClip;
  chunk->details = details;
  chunk->bumps = bumps;
  chunk->emptyFlags = home ? grid.emptyFlags : 0;
  chooseChunkLevel(distance, grid.deviance, mPixelError, &chunk->subDivLevel, &chunk->growFactor);
  chunk->texture = mCurrentTexture;
  // Chunks are put at the front of the texture's list, so they come out in reverse order of the
  // traversal.
  chunk->next = mCurrentTexture->list;
  mCurrentTexture->list = chunk;
  // On a horizontal edge c1 is the chunk above and c2 the one below; on a vertical edge c1 is to
  // the left and c2 to the right. Two neighbours therefore fill different fields, and a side left
  // null had no chunk recorded.
  chunk->edge[0]->c2 = chunk;
  chunk->edge[1]->c1 = chunk;
  chunk->edge[2]->c1 = chunk;
  chunk->edge[3]->c2 = chunk;
  mChunkCount++;
}

namespace {
// The midpoint of two points with averaged fog, matching what a straight edge between them would
// interpolate. Only the camera distance is worked out afresh from the new position.
void lerpPoint(ChunkScanPoint* out, const ChunkScanPoint& a, const ChunkScanPoint& b) {
  out->pos = (a.pos + b.pos) * 0.5f;
  out->fogU = (a.fogU + b.fogU) * 0.5f;
  out->fogV = (a.fogV + b.fogV) * 0.5f;
  out->color = 0;
  out->s = 0.0f;
  out->t = (out->pos - TerrainRender::mCamPos).len();
}
}  // namespace

// Settles the points between the ends of a shared edge, once per frame, so that both chunks draw
// the same border without cracks. The finer chunk decides how many points there are (0, 1 or 3)
// and the coarser one decides their heights. (x, y) is the grid position of p1 and (dx, dy) one
// square's step towards p2.
void TerrainRender::fixEdge(ChunkEdge* edge, S32 x, S32 y, S32 dx, S32 dy) {
  EmitChunk* a = edge->c1;
  EmitChunk* b = edge->c2;
  S32 finer, coarser;
  F32 grow;
  if (a && b) {
    // At equal levels the larger blend wins, so both sides agree on one height; at different
    // levels the coarser chunk's blend counts, as its surface is the one to match. With a single
    // chunk, its own values are used.
    finer = getMin(a->subDivLevel, b->subDivLevel);
    coarser = getMax(a->subDivLevel, b->subDivLevel);
    if (a->subDivLevel == b->subDivLevel)
      grow = getMax(a->growFactor, b->growFactor);
    else
      grow = a->subDivLevel > b->subDivLevel ? a->growFactor : b->growFactor;
  } else {
    EmitChunk* c = a ? a : b;
    finer = coarser = c ? c->subDivLevel : 2;
    grow = c ? c->growFactor : 0.0f;
  }
  edge->xfIndex = kEdgeFixed;
  edge->pointCount = 0;
  if (finer == 2)
    return;
  const ChunkScanPoint& p1 = *edge->p1;
  const ChunkScanPoint& p2 = *edge->p2;
  const F32 sq = F32(mSquareSize);
  ChunkScanPoint mid;
  // A level 2 chunk has a straight border, so the point goes exactly on that line. Beside level 1
  // it moves from the sample towards the line: ends at 10 and 20, a sample of 12 and grow 0.5 give
  // 12 + 0.5 * (15 - 12) = 13.5. Beside finer levels it keeps the sample's height.
  if (coarser == 2) {
    lerpPoint(&mid, p1, p2);
  } else {
    F32 h = sampleHeight(mCurrentBlock, x + 2 * dx, y + 2 * dy);
    if (coarser == 1)
      h += grow * ((p1.pos.z + p2.pos.z) * 0.5f - h);
    mid.pos.set(F32(x + 2 * dx) * sq, F32(y + 2 * dy) * sq, h);
    setPointFog(&mid);
  }
  if (finer >= 0) {
    edge->pointCount = 1;
    edge->pt[0] = mid;
    return;
  }
  edge->pointCount = 3;
  edge->pt[1] = mid;
  // The neighbour has a point only in the middle, so the quarter points are laid on the two
  // straight halves of its border.
  if (coarser >= 0) {
    lerpPoint(&edge->pt[0], p1, mid);
    lerpPoint(&edge->pt[2], mid, p2);
    return;
  }
  // Both known sides are at full detail: the points one and three squares along use real samples,
  // blended towards the halves of the edge as the chunks near level 0.
  for (U32 i = 0; i < 2; i++) {
    const S32 k = i ? 3 : 1;
    const ChunkScanPoint& end = i ? p2 : p1;
    F32 h = sampleHeight(mCurrentBlock, x + k * dx, y + k * dy);
    if (grow != 0.0f)
      h += grow * ((end.pos.z + mid.pos.z) * 0.5f - h);
    ChunkScanPoint& q = edge->pt[i ? 2 : 0];
    q.pos.set(F32(x + k * dx) * sq, F32(y + k * dy) * sq, h);
    setPointFog(&q);
  }
}

// Copies a point into the batch and returns its index there. The caller must have room in
// mXFVertices, and the index is valid only for the current batch.
U32 TerrainRender::appendVertex(const ChunkScanPoint& point) {
  TerrainCacheVertex& v = mXFVertices[mXFPointCount];
  v.pos = point.pos;
  memcpy(v.color, &point.color, 4);
  v.s = point.s;
  v.t = point.t;
  v.fogU = point.fogU;
  v.fogV = point.fogV;
  mVertexCount++;
  return mXFPointCount++;
}

U32 TerrainRender::constructPoint(S32 x, S32 y) {
  ChunkScanPoint p;
  p.pos.set(F32(x * mSquareSize), F32(y * mSquareSize), sampleHeight(mCurrentBlock, x, y));
  setPointFog(&p);
  return appendVertex(p);
}

// Places a point between its sampled height (grow 0) and targetHeight (grow 1). The targets passed
// in lie on the next coarser surface, so at grow 1 the point no longer shows.
U32 TerrainRender::interpPoint(S32 x, S32 y, F32 targetHeight, F32 grow) {
  ChunkScanPoint p;
  const F32 h = sampleHeight(mCurrentBlock, x, y);
  p.pos.set(F32(x * mSquareSize), F32(y * mSquareSize), h + grow * (targetHeight - h));
  setPointFog(&p);
  return appendVertex(p);
}

// The stamp records the batch that already holds the edge's points. A second chunk in the same
// batch reuses them, while a new batch has a new stamp and writes them again.
void TerrainRender::addEdge(ChunkEdge* edge) {
  if (edge->xfIndex == mXFIndex)
    return;
  edge->pointIndex = mXFPointCount;
  for (U32 i = 0; i < edge->pointCount; i++)
    appendVertex(edge->pt[i]);
  edge->xfIndex = mXFIndex;
}

void TerrainRender::emitCornerPoint(ChunkCornerPoint* point) {
  if (point->xfIndex == mXFIndex)
    return;
  point->pointIndex = appendVertex(*point);
  point->xfIndex = mXFIndex;
}

namespace {
// One ring of a chunk or sub-square: vertex indices with the grid offsets (0..4) of each point
// inside the chunk, for telling which square a triangle covers.
struct Ring {
  U16 index[20];
  U8 gx[20], gy[20];
  U32 count = 0;
  void add(U32 i, S32 x, S32 y) {
    index[count] = U16(i);
    gx[count] = U8(x);
    gy[count] = U8(y);
    count++;
  }
};

// Reserves a primitive in the index buffer: its mode, its index count, then the indices, which the
// caller must fill through the returned pointer. A fan of n indices is n - 2 triangles, a list n /
// 3.
U16* appendPrimitive(U16 mode, U32 count) {
  U16* p = TerrainRender::mXFIndexBuffer + TerrainRender::mXFIndexCount;
  p[0] = mode;
  p[1] = U16(count);
  TerrainRender::mXFIndexCount += 2 + count;
  return p + 2;
}

constexpr U16 kModeList = 4;
constexpr U16 kModeFan = 6;
}  // namespace

// Writes one chunk into the current batch: border points first, then the centre, the triangles for
// its level, and last the dynamic-light triangles. Inner points are blended using heights read
// back from the batch, so the border must be there before them.
void TerrainRender::renderChunkOutline(EmitChunk* chunk) {
  const S32 x = chunk->x, y = chunk->y;
  ChunkEdge* top = chunk->edge[0];
  ChunkEdge* right = chunk->edge[1];
  ChunkEdge* bottom = chunk->edge[2];
  ChunkEdge* left = chunk->edge[3];
  // Zero means no chunk has settled this edge yet in this frame. Each start position matches the
  // edge's p1 and each step its direction.
  if (top->xfIndex == 0)
    fixEdge(top, x, y + 4, 1, 0);
  if (right->xfIndex == 0)
    fixEdge(right, x + 4, y + 4, 0, -1);
  if (bottom->xfIndex == 0)
    fixEdge(bottom, x, y, 1, 0);
  if (left->xfIndex == 0)
    fixEdge(left, x, y + 4, 0, -1);
  for (U32 i = 0; i < 4; i++)
    addEdge(chunk->edge[i]);
  ChunkCornerPoint* tl = top->p1;
  ChunkCornerPoint* tr = top->p2;
  ChunkCornerPoint* br = right->p2;
  ChunkCornerPoint* bl = bottom->p1;
  emitCornerPoint(tl);
  emitCornerPoint(tr);
  emitCornerPoint(br);
  emitCornerPoint(bl);
  const U32 centre = constructPoint(x + 2, y + 2);
  const F32 centreZ = mXFVertices[centre].pos.z;

  // The edge points with their chunk offsets, in the edge's own direction.
  auto edgePoint = [&](ChunkEdge* e, U32 k, S32 sx, S32 sy, S32 dx, S32 dy, Ring& ring) {
    // k: 0..pointCount-1; the offset of point k is (k + 1) steps for 3 points, 2 for 1.
    const S32 step = e->pointCount == 3 ? S32(k) + 1 : 2;
    ring.add(e->pointIndex + k, sx + step * dx, sy + step * dy);
  };
  auto midIndex = [](const ChunkEdge* e) { return e->pointIndex + (e->pointCount == 3 ? 1 : 0); };

  const U32 primStart = mXFIndexCount;
  auto emitRing = [&](U32 centreIndex, S32 cx, S32 cy, const Ring& ring, U16 emptyBits,
                      bool cutEmpty) {
    // Fan through ring (closed by the caller repeating its first point), or the triangle list
    // of its non-empty squares.
    // The square a triangle (centre, ring i, ring i + 1) covers: the floor of its centroid.
    auto squareBit = [&](U32 i) {
      // Example: centre (1, 3) with ring points (0, 4) and (1, 4) gives (2 / 3, 11 / 3) = square
      // (0, 3), bit 12.
      const S32 fx = (cx + ring.gx[i] + ring.gx[i + 1]) / 3;
      const S32 fy = (cy + ring.gy[i] + ring.gy[i + 1]) / 3;
      return U16(1u << (4 * fy + fx));
    };
    const U32 start = mXFIndexCount;
    bool anyEmpty = false;
    if (cutEmpty)
      for (U32 i = 0; i + 1 < ring.count; i++)
        if (emptyBits & squareBit(i))
          anyEmpty = true;
    // Without holes the ring is a single fan. A fan cannot leave out a triangle, so a ring with
    // holes is written as separate triangles.
    if (!anyEmpty) {
      U16* p = appendPrimitive(kModeFan, ring.count + 1);
      p[0] = U16(centreIndex);
      for (U32 i = 0; i < ring.count; i++)
        p[i + 1] = ring.index[i];
    } else {
      U32 tris = 0;
      for (U32 i = 0; i + 1 < ring.count; i++)
        if (!(emptyBits & squareBit(i)))
          tris++;
      if (!tris)
        return;
      U16* p = appendPrimitive(kModeList, tris * 3);
      for (U32 i = 0; i + 1 < ring.count; i++) {
        if (emptyBits & squareBit(i))
          continue;
        *p++ = U16(centreIndex);
        *p++ = ring.index[i];
        *p++ = ring.index[i + 1];
      }
    }
    if (chunk->farClip)
      clip(start);
  };

  const S32 level = chunk->subDivLevel;
  const F32 grow = chunk->growFactor;
  // Levels 1 and 2 are one fan round the centre. The ring takes every point the borders hold, so a
  // coarse chunk beside a finer one gets the extra points too; four corners, up to twelve border
  // points and the repeated first corner make at most 17 entries.
  if (level >= 1) {
    Ring ring;
    ring.add(tl->pointIndex, 0, 4);
    for (U32 k = 0; k < top->pointCount; k++)
      edgePoint(top, k, 0, 4, 1, 0, ring);
    ring.add(tr->pointIndex, 4, 4);
    for (U32 k = 0; k < right->pointCount; k++)
      edgePoint(right, k, 4, 4, 0, -1, ring);
    ring.add(br->pointIndex, 4, 0);
    // The bottom and left edges run against the clockwise walk, so their points are taken from
    // last to first.
    for (U32 k = bottom->pointCount; k-- > 0;)
      edgePoint(bottom, k, 0, 0, 1, 0, ring);
    ring.add(bl->pointIndex, 0, 0);
    for (U32 k = left->pointCount; k-- > 0;)
      edgePoint(left, k, 0, 4, 0, -1, ring);
    ring.add(tl->pointIndex, 0, 4);
    emitRing(centre, 2, 2, ring, 0, false);
  } else {
    // Sub-squares: upper left, upper right, lower right, lower left, each from its outer corner.
    const U32 tm = midIndex(top), rm = midIndex(right), bm = midIndex(bottom), lm = midIndex(left);
    const bool full = level == -1;
    U32 ti = 0, ri = 0, bi = 0, li = 0;
    // The points halfway between the centre and the border midpoints exist only at full detail.
    // Each blends towards the middle of the straight line it lies on at level 0.
    if (full) {
      auto innerMid = [&](S32 ox, S32 oy, U32 edgeMid) {
        const F32 target = (mXFVertices[edgeMid].pos.z + centreZ) * 0.5f;
        return interpPoint(x + ox, y + oy, target, grow);
      };
      ti = innerMid(2, 3, tm);
      ri = innerMid(3, 2, rm);
      bi = innerMid(2, 1, bm);
      li = innerMid(1, 2, lm);
    }
    struct Sub {
      ChunkCornerPoint* corner;
      S32 cx, cy;   // outer corner offset
      S32 sx, sy;   // sub-square centre offset
    };
    const Sub subs[4] = {{tl, 0, 4, 1, 3}, {tr, 4, 4, 3, 3}, {br, 4, 0, 3, 1}, {bl, 0, 0, 1, 1}};
    for (U32 s = 0; s < 4; s++) {
      const Sub& sub = subs[s];
      // The sub-square's four squares in the empty flags.
      const S32 qx = sub.sx - 1, qy = sub.sy - 1;
      // For the upper left sub-square qx = 0 and qy = 2, giving bits 8, 9, 12 and 13. When all
      // four are holes the sub-square is skipped at either level; single holes are cut out only at
      // full detail.
      const U16 subBits = U16((1u << (4 * qy + qx)) | (1u << (4 * qy + qx + 1)) |
                              (1u << (4 * (qy + 1) + qx)) | (1u << (4 * (qy + 1) + qx + 1)));
      const U16 empty = chunk->emptyFlags & subBits;
      if (empty == subBits)
        continue;
      U32 subCentre;
      // At full detail the sub-square centre keeps its sample, as it does at level 0 with grow 0.
      // At level 0 it blends towards the line from the outer corner to the chunk centre, which is
      // an edge of the level 1 fan.
      if (full) {
        subCentre = constructPoint(x + sub.sx, y + sub.sy);
      } else {
        const F32 target = (sub.corner->pos.z + centreZ) * 0.5f;
        subCentre = interpPoint(x + sub.sx, y + sub.sy, target, grow);
      }
      Ring ring;
      ring.add(sub.corner->pointIndex, sub.cx, sub.cy);
      // Clockwise from the outer corner: along the first outer side to its edge's mid point,
      // the inner sides through the chunk centre, back along the second outer side.
      switch (s) {
        case 0:  // upper left: top (forward), inner, left (from its mid up)
          // A level 0 chunk meets three border points when its neighbour is at full detail. The
          // extra point must be part of this fan as well, or the border would not match.
          if (top->pointCount == 3) edgePoint(top, 0, 0, 4, 1, 0, ring);
          ring.add(tm, 2, 4);
          if (full) ring.add(ti, 2, 3);
          ring.add(centre, 2, 2);
          if (full) ring.add(li, 1, 2);
          ring.add(lm, 0, 2);
          if (left->pointCount == 3) edgePoint(left, 0, 0, 4, 0, -1, ring);
          break;
        case 1:  // upper right: right (forward), inner, top (back)
          if (right->pointCount == 3) edgePoint(right, 0, 4, 4, 0, -1, ring);
          ring.add(rm, 4, 2);
          if (full) ring.add(ri, 3, 2);
          ring.add(centre, 2, 2);
          if (full) ring.add(ti, 2, 3);
          ring.add(tm, 2, 4);
          if (top->pointCount == 3) edgePoint(top, 2, 0, 4, 1, 0, ring);
          break;
        case 2:  // lower right: bottom (back), inner, right (back)
          if (bottom->pointCount == 3) edgePoint(bottom, 2, 0, 0, 1, 0, ring);
          ring.add(bm, 2, 0);
          if (full) ring.add(bi, 2, 1);
          ring.add(centre, 2, 2);
          if (full) ring.add(ri, 3, 2);
          ring.add(rm, 4, 2);
          if (right->pointCount == 3) edgePoint(right, 2, 4, 4, 0, -1, ring);
          break;
        default:  // lower left: left (back), inner, bottom (forward)
          if (left->pointCount == 3) edgePoint(left, 2, 0, 4, 0, -1, ring);
          ring.add(lm, 0, 2);
          if (full) ring.add(li, 1, 2);
          ring.add(centre, 2, 2);
          if (full) ring.add(bi, 2, 1);
          ring.add(bm, 2, 0);
          if (bottom->pointCount == 3) edgePoint(bottom, 0, 0, 0, 1, 0, ring);
          break;
      }
      ring.add(sub.corner->pointIndex, sub.cx, sub.cy);
      emitRing(subCentre, sub.sx, sub.sy, ring, empty, full);
    }
  }

  // Dynamic-light triangles of every primitive this chunk added.
  if (mEnableTerrainDynLights && chunk->lightMask && mDynamicLightCount > 0) {
    // Reads back the primitives written since primStart, after clipping, so the light triangles
    // cover exactly what is drawn. When frame memory runs out, the ones already linked remain.
    U32 at = primStart;
    while (at < mXFIndexCount) {
      const U16 mode = mXFIndexBuffer[at];
      const U32 count = mXFIndexBuffer[at + 1];
      const U16* idx = mXFIndexBuffer + at + 2;
      const U32 tris = mode == kModeFan ? (count >= 3 ? count - 2 : 0) : count / 3;
      for (U32 t = 0; t < tris; t++) {
        const U16 a = mode == kModeFan ? idx[0] : idx[3 * t];
        const U16 b = mode == kModeFan ? idx[t + 1] : idx[3 * t + 1];
        const U16 c = mode == kModeFan ? idx[t + 2] : idx[3 * t + 2];
        for (S32 l = 0; l < mDynamicLightCount && l < 32; l++) {
          if (!(chunk->lightMask & (1u << l)))
            continue;
          LightTriangle* tri = static_cast<LightTriangle*>(frameAlloc(sizeof(LightTriangle)));
          if (!tri)
            return;
          // The positions are copied, so the light triangles do not depend on the batch's vertices
          // afterwards.
          tri->point[0] = mXFVertices[a].pos;
          tri->point[1] = mXFVertices[b].pos;
          tri->point[2] = mXFVertices[c].pos;
          tri->texture = chunk->texture;
          tri->next = qvCurrLightTris;
          qvCurrLightTris = tri;
          buildLightTri(tri, &mTerrainLights[l]);
        }
      }
      at += 2 + count;
    }
  }
}

// ---- Far clipping ------------------------------------------------------------------------------

void TerrainRender::clip(U32 start) {
  const U16 mode = mXFIndexBuffer[start];
  const U32 count = mXFIndexBuffer[start + 1];
  const U16* idx = mXFIndexBuffer + start + 2;
  bool anyFar = false;
  for (U32 i = 0; i < count; i++)
    if (mXFVertices[idx[i]].t > mFarDistance)
      anyFar = true;
  if (!anyFar)
    return;
  // The triangles of the primitive, copied out before the primitive is rewritten.
  U16 source[64 * 3];
  U32 tris = 0;
  const U32 total = mode == kModeFan ? (count >= 3 ? count - 2 : 0) : count / 3;
  for (U32 t = 0; t < total && tris < 64; t++, tris++) {
    source[3 * tris] = mode == kModeFan ? idx[0] : idx[3 * t];
    source[3 * tris + 1] = mode == kModeFan ? idx[t + 1] : idx[3 * t + 1];
    source[3 * tris + 2] = mode == kModeFan ? idx[t + 2] : idx[3 * t + 2];
  }
  mXFIndexCount = start;
  // A full outline fan has 16 triangles, and cutting one leaves at most two, so 16 * 2 * 3 = 96
  // indices are enough.
  U16 out[96];
  U32 outCount = 0;
  for (U32 t = 0; t < tris; t++) {
    U32 poly[4];
    U32 n = 0;
    // Walks the sides in order, keeping each corner in range and adding a point where a side
    // crosses the limit, which preserves the winding. One corner in range gives three points, two
    // give four.
    for (U32 k = 0; k < 3; k++) {
      const U32 ia = source[3 * t + k], ib = source[3 * t + (k + 1) % 3];
      const TerrainCacheVertex& a = mXFVertices[ia];
      const TerrainCacheVertex& b = mXFVertices[ib];
      const bool aIn = a.t <= mFarDistance, bIn = b.t <= mFarDistance;
      if (aIn)
        poly[n++] = ia;
      if (aIn != bIn && mXFPointCount < U32(MaxBatchVertices)) {
        // The divisor cannot be zero because the ends lie on different sides of the limit. With t
        // of 480 and 520 and a far distance of 500, f is 0.5.
        const F32 f = (mFarDistance - a.t) / (b.t - a.t);
        TerrainCacheVertex& v = mXFVertices[mXFPointCount];
        v.pos = a.pos + (b.pos - a.pos) * f;
        memset(v.color, 0, 4);
        v.s = 0.0f;
        v.t = mFarDistance;
        v.fogU = a.fogU + (b.fogU - a.fogU) * f;
        v.fogV = a.fogV + (b.fogV - a.fogV) * f;
        poly[n++] = mXFPointCount++;
      }
    }
    for (U32 k = 1; k + 1 < n && outCount + 3 <= 96; k++) {
      out[outCount++] = U16(poly[0]);
      out[outCount++] = U16(poly[k]);
      out[outCount++] = U16(poly[k + 1]);
    }
  }
  if (!outCount)
    return;
  U16* p = appendPrimitive(kModeList, outCount);
  memcpy(p, out, outCount * sizeof(U16));
}

// ---- Light triangles ---------------------------------------------------------------------------

void TerrainRender::buildLightTri(LightTriangle* tri, const TerrLightInfo* light) {
  tri->flags = 0;
  Point3F n = mCross(tri->point[0] - tri->point[1], tri->point[2] - tri->point[1]);
  const F32 lenSq = mDot(n, n);
  if (lenSq < 1.0e-7f)
    return;
  n *= 1.0f / sqrtf(lenSq);
  // Signed distance from the light to the plane. Stopping at the radius also keeps the square root
  // below above zero, and r is a divisor later.
  const F32 t = mDot(n, light->pos - tri->point[0]);
  if (fabsf(t) >= light->radius)
    return;
  // c is the light's foot on the plane and r the radius of the circle its sphere cuts there. A
  // radius of 5 at distance 3 gives r = 4 and an alpha of (5 - 3) / 5 = 0.4.
  const Point3F c = light->pos - n * t;
  const F32 r = sqrtf(light->radius * light->radius - t * t);
  // Two axes within the plane, built from the y axis. When the normal is parallel to y the cross
  // product vanishes, and the length test leaves the triangle unlit.
  Point3F a = mCross(n, Point3F(0, 1, 0));
  Point3F b = mCross(n, a);
  if (mDot(a, a) < 1.0e-12f || mDot(b, b) < 1.0e-12f)
    return;
  a.normalize();
  b.normalize();
  tri->color = light->color;
  tri->color.alpha = (light->radius - fabsf(t)) / light->radius;
  const F32 ac = mDot(a, c), bc = mDot(b, c);
  for (U32 i = 0; i < 3; i++) {
    // The foot of the light maps to 0.5 and a point r away along the axis to 1. Corners outside
    // the circle fall outside 0 to 1.
    tri->s[i] = 0.5f * (1.0f + (mDot(a, tri->point[i]) - ac) / r);
    tri->t[i] = 0.5f * (1.0f + (mDot(b, tri->point[i]) - bc) / r);
  }
  tri->flags = 1;
}
