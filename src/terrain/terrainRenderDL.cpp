// The display-list terrain renderer (terrainRender.h has the outline).
//
// Grid: mTerrainVertex holds the block's 257 x 257 points (x + 257 y; the last row and column
// repeat the first ones' heights, the field wraps). A chunk of 16 x 16 squares at level L is
// drawn over the points of every 2^L-th row and column, each step cell split from its (x, y)
// corner to its (x + s, y + s) corner, the cells along the chunk's border fanned through every
// point of the border, so that the two chunks at an edge draw it through the same 17 points at
// any levels (no T-junction). One display list per level (and per fog use) holds those
// triangles as indices into the chunk's 17 x 17 points, which the per-attribute index tables map
// onto the grid (positions, material alphas) and onto the chunk's fog coordinates.
//
// Heights: a chunk's inner points of its own step are the samples, morphed by its grow factor
// towards the triangles of the next coarser step. Its edge points are written from the samples
// at the coarser step of the two chunks sharing the edge: the edge's points of that step keep
// their samples, the others lie on the straight line between them. Both chunks draw the edge
// through points of that line, so no crack opens whatever their levels.
#include <math.h>
#include <string.h>

#include <utility>

#include "console/console.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "platform/memory.h"
#include "scene/sceneGraph.h"
#include "scene/sceneHooks.h"
#include "scene/sceneState.h"
#include "sdk/os/os.h"
#include "terrain/blender.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainRender.h"

TerrainVertex* TerrainRender::mTerrainVertex = nullptr;
TerrainBlock* TerrainRender::mVertexBlock = nullptr;
S8 TerrainRender::mSubDivideGrid[64 * 64];
F32 TerrainRender::mChunkGrow[256];
TerrainRenderHeader TerrainRender::mRenderHeader[MaxRenderHeaders];
S32 TerrainRender::mRenderHeaderCount = 0;
TerrainLODHeader TerrainRender::mLODHeader[MaxLODHeaders];
S32 TerrainRender::mLODHeaderCount = 0;
U32 TerrainRender::mGlListCache[2 * DLLevels];
ColorI TerrainRender::mDetailColorCache[VertexCacheEntries];
S32 TerrainRender::mDetailColorCacheIndex = 0;
Point2F* TerrainRender::mFogCoordCache = nullptr;
S32 TerrainRender::mFogCoordCacheIndex = 0;
ColorF TerrainRender::mZeroColor[256];
U32 TerrainRender::mFogTE = 0;
U32 TerrainRender::mDetailTE = 0;
U32 TerrainRender::mLightingTE = 0;
S32 TerrainRender::mLastMaterialFlags = -1;
S32 TerrainRender::mTranslateX = 0;
S32 TerrainRender::mTranslateY = 0;
bool TerrainRender::mMatrixPushed = false;
U32 TerrainRender::mListsBuilt = 0;
U32 TerrainRender::mListCalls = 0;

namespace {
constexpr U32 kFarClip = 1u << 31;  // the traversal's far bit (terrainRender.cpp)
constexpr U32 kFogClip = 1u << 30;
constexpr S32 kChunk = TerrainRender::DLChunkSquares;
constexpr S32 kPoints = kChunk + 1;
constexpr S32 kChunkVertices = kPoints * kPoints;  // 289
constexpr S32 kSide = TerrainRender::GridPoints;
constexpr S32 kChunksPerSide = 256 / kChunk;
constexpr S32 kMaxIndices = 8 * kChunk * kChunk;  // level 0: 6 a square, border fans fewer

// Point k = i + 17 j of a chunk: its grid vertex, and itself (the chunk's cache entries).
U32 gGridIndex[kChunkVertices];
U32 gOwnIndex[kChunkVertices];

F32 sampleAt(S32 x, S32 y) {
  return F32(*TerrainRender::mVertexBlock->getHeightAddress(U32(x), U32(y))) / 32.0f;
}

// Writes a height at grid point (x, y) and at its wrapped twin on the last or first row/column.
void setHeight(S32 x, S32 y, F32 z) {
  TerrainVertex* v = TerrainRender::mTerrainVertex;
  const S32 xs[2] = {x, x == 0 ? 256 : (x == 256 ? 0 : -1)};
  const S32 ys[2] = {y, y == 0 ? 256 : (y == 256 ? 0 : -1)};
  for (S32 a = 0; a < 2; a++)
    for (S32 b = 0; b < 2; b++)
      if (xs[a] >= 0 && ys[b] >= 0)
        v[xs[a] + kSide * ys[b]].z = z;
}

// The height at (u, v) of a step cell (fractions 0..1) on its two triangles, split from (0, 0)
// to (1, 1).
F32 cellHeight(F32 h00, F32 h10, F32 h01, F32 h11, F32 u, F32 v) {
  return u >= v ? h00 + u * (h10 - h00) + v * (h11 - h10) : h00 + v * (h01 - h00) + u * (h11 - h01);
}

void bindUnit(U32 unit) {
  wiiglActiveTextureARB(GL_TEXTURE0_ARB + unit);
  wiiglClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
}
}  // namespace

void TerrainRender::objectLinearTexGen(const F32 s[4], const F32 t[4]) {
  wiiglTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  wiiglTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  wiiglTexGenfv(GL_S, GL_OBJECT_PLANE, s);
  wiiglTexGenfv(GL_T, GL_OBJECT_PLANE, t);
  wiiglEnable(GL_TEXTURE_GEN_S);
  wiiglEnable(GL_TEXTURE_GEN_T);
}

// ---- Start-up and clean-up ---------------------------------------------------------------------

void TerrainRender::init(TerrainBlock* block) {
  destroy();
  if (!block || !block->getFilePtr() || block->getSquareSize() < 1)
    return;
  mVertexBlock = block;
  mSquareSize = block->getSquareSize();
  // Device memory for what the lists index: a list records the draw's indices, not the data, of
  // arena arrays, so one list per level serves every chunk (other memory would be copied into
  // the list at its first chunk).
  mTerrainVertex =
      static_cast<TerrainVertex*>(wiiAllocDeviceMem2(U32(sizeof(TerrainVertex) * kSide * kSide)));
  mFogCoordCache =
      static_cast<Point2F*>(wiiAllocDeviceMem2(U32(sizeof(Point2F) * VertexCacheEntries)));
  for (S32 y = 0; y < kSide; y++)
    for (S32 x = 0; x < kSide; x++) {
      TerrainVertex& v = mTerrainVertex[x + kSide * y];
      v.x = F32(x * mSquareSize);
      v.y = F32(y * mSquareSize);
      v.z = sampleAt(x & 255, y & 255);
      Point2I p(x & 255, y & 255);
      U8 alphas[Terrain::MaterialGroups];
      block->getMaterialAlpha(p, alphas);
      memcpy(v.alpha, alphas, 4);
    }
  DCFlushRange(mTerrainVertex, U32(sizeof(TerrainVertex) * kSide * kSide));
  memset(mSubDivideGrid, 0, sizeof(mSubDivideGrid));
  memset(mChunkGrow, 0, sizeof(mChunkGrow));
  memset(mZeroColor, 0, sizeof(mZeroColor));

  // The chunk display records: two words per chunk of 16 x 16 squares (cx + 16 cy), the largest
  // deviances of its 4 x 4 grid chunks: deviance 0 | deviance 1 << 16, then deviance 2.
  TerrainFile* file = block->getFilePtr();
  Vector<U32>& records = file->mChunkDisplayRecords;
  records.clear();
  for (S32 cy = 0; cy < kChunksPerSide; cy++)
    for (S32 cx = 0; cx < kChunksPerSide; cx++) {
      U32 dev[3] = {0, 0, 0};
      for (S32 j = 0; j < 4; j++)
        for (S32 i = 0; i < 4; i++) {
          const GridChunk& g = file->mChunkMap[(cx * 4 + i) + Terrain::ChunkDown * (cy * 4 + j)];
          for (S32 k = 0; k < 3; k++)
            dev[k] = g.deviance[k] > dev[k] ? g.deviance[k] : dev[k];
        }
      records.push_back(dev[0] | (dev[1] << 16));
      records.push_back(dev[2]);
    }
  for (S32 j = 0; j < kPoints; j++)
    for (S32 i = 0; i < kPoints; i++) {
      gGridIndex[i + kPoints * j] = U32(i + kSide * j);
      gOwnIndex[i + kPoints * j] = U32(i + kPoints * j);
    }
  mListsBuilt = mListCalls = 0;
  mFogCoordCacheIndex = mDetailColorCacheIndex = 0;
}

void TerrainRender::destroy() {
  wiiFreeDeviceMem2(mTerrainVertex);
  mTerrainVertex = nullptr;
  wiiFreeDeviceMem2(mFogCoordCache);
  mFogCoordCache = nullptr;
  mVertexBlock = nullptr;
  for (U32& list : mGlListCache) {
    if (list)
      wiiglDeleteLists(list, 1);
    list = 0;
  }
}

// ---- Levels ------------------------------------------------------------------------------------

S32 TerrainRender::getSubDivideLevel(S32 x, S32 y) {
  return mSubDivideGrid[((x & 255) >> 2) + 64 * ((y & 255) >> 2)];
}

S32 TerrainRender::getStepSize(S32 x, S32 y) {
  const S32 level = getSubDivideLevel(x, y);
  return level >= 32 ? 0 : 1 << level;
}

S32 TerrainRender::takeCacheEntries(S32* index, S32 count) {
  if (*index + count > VertexCacheEntries)
    *index = 0;
  const S32 first = *index;
  *index += count;
  return first;
}

// ---- Frame -------------------------------------------------------------------------------------

void TerrainRender::buildLightmap() {
  TerrainBlock* block = mCurrentBlock;
  if (LightingHooks::allowBlendedTerrainDynamicLighting())
    block->makeLightMapSource();
  else
    block->dropLightMapSource();
}

void TerrainRender::initMaterials() {
  TerrainBlock* block = mCurrentBlock;
  U32 unit = 0;
  // The first material's texture, repeating every four squares.
  const Blender* blender = block->getBlender();
  const GLuint material =
      blender && blender->getCount() > 0 ? blender->getSourceTexture(0).getGLName() : 0;
  bindUnit(unit);
  wiiglBindTexture(GL_TEXTURE_2D, material);
  wiiglEnable(GL_TEXTURE_2D);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  const F32 tile = 1.0f / F32(4 * mSquareSize);
  const F32 ms[4] = {tile, 0, 0, 0}, mt[4] = {0, tile, 0, 0};
  objectLinearTexGen(ms, mt);
  unit++;
  // The light map over the whole block.
  mLightingTE = 0;
  if (block->mLightMapTex.getGLName()) {
    mLightingTE = unit++;
    bindUnit(mLightingTE);
    wiiglBindTexture(GL_TEXTURE_2D, block->mLightMapTex.getGLName());
    wiiglEnable(GL_TEXTURE_2D);
    const F32 span = 1.0f / F32(256 * mSquareSize);
    const F32 ls[4] = {span, 0, 0, 0}, lt[4] = {0, span, 0, 0};
    objectLinearTexGen(ls, lt);
    LightingHooks::setupExposureRendering();
  }
  // Fog from each chunk's coordinates; enabled per chunk.
  mFogTE = unit++;
  bindUnit(mFogTE);
  const TextureHandle fog = gClientSceneGraph ? gClientSceneGraph->getFogTexture() : TextureHandle();
  wiiglBindTexture(GL_TEXTURE_2D, fog.getGLName());
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  wiiglDisable(GL_TEXTURE_2D);
  mDetailTE = 0;  // no detail stage (see the report of the chunk loop)
  bindUnit(0);
}

void TerrainRender::renderBlockWii(TerrainBlock* block, SceneState* state) {
  if (!block || !state || block != mVertexBlock || !mTerrainVertex ||
      block->getFilePtr()->mChunkDisplayRecords.size() != U32(2 * kChunksPerSide * kChunksPerSide))
    return;
  setupFrame(block, state);
  buildLightmap();

  S32 x0, y0, columns, rows;
  if (!tileRange(block, &x0, &y0, &columns, &rows))
    return;
  mLastMaterialFlags = -1;
  initMaterials();
  mRenderHeaderCount = mLODHeaderCount = 0;
  mTranslateX = mTranslateY = 0;
  mMatrixPushed = false;
  mTerrainOffset.set(x0 * 256, y0 * 256);
  for (S32 row = 0; row < rows; row++)
    for (S32 col = 0; col < columns; col++) {
      mBlockOffset.set(col * 256, row * 256);
      mBlockPos.set(F32(mTerrainOffset.x + mBlockOffset.x) * mSquareSize,
                    F32(mTerrainOffset.y + mBlockOffset.y) * mSquareSize);
      renderOneBlock(state);
    }

  // Heights of the chunks whose level or morph changed: inner points first, then every edge at
  // the coarser step of its two chunks (the neighbours' levels are this frame's by now).
  for (S32 i = 0; i < mLODHeaderCount; i++) {
    const TerrainLODHeader& h = mLODHeader[i];
    interpolateSquare(h.x, h.y, kChunk, 1 << h.level, h.grow);
  }
  for (S32 i = 0; i < mLODHeaderCount; i++) {
    const TerrainLODHeader& h = mLODHeader[i];
    auto coarser = [&](S32 nx, S32 ny) {
      const S32 n = getSubDivideLevel(nx, ny);
      return 1 << (n > h.level ? n : h.level);
    };
    interpolateEdgeX(h.x, h.y, kChunk, coarser(h.x, h.y - kChunk));
    interpolateEdgeX(h.x, h.y + kChunk, kChunk, coarser(h.x, h.y + kChunk));
    interpolateEdgeY(h.x, h.y, kChunk, coarser(h.x - kChunk, h.y));
    interpolateEdgeY(h.x + kChunk, h.y, kChunk, coarser(h.x + kChunk, h.y));
  }
  if (mLODHeaderCount)
    DCFlushRange(mTerrainVertex, U32(sizeof(TerrainVertex) * kSide * kSide));

  wiiglFrontFace(GL_CW);
  wiiglEnable(GL_CULL_FACE);
  wiiglEnableClientState(GL_VERTEX_ARRAY);
  wiiglEnableClientState(GL_COLOR_ARRAY);
  wiiglEnableClientState(WIIGL_INDEXED_ARRAYS_KESTRO);
  wiiglVertexIndexPointerKESTRO(gGridIndex);
  wiiglColorIndexPointerKESTRO(gGridIndex);
  for (S32 i = 0; i < mRenderHeaderCount; i++)
    renderTerrChunk(&mRenderHeader[i]);

  // Clean-up.
  if (mMatrixPushed)
    wiiglPopMatrix();
  mMatrixPushed = false;
  wiiglDisableClientState(GL_VERTEX_ARRAY);
  wiiglDisableClientState(GL_COLOR_ARRAY);
  wiiglDisableClientState(WIIGL_INDEXED_ARRAYS_KESTRO);
  wiiglVertexIndexPointerKESTRO(nullptr);
  wiiglColorIndexPointerKESTRO(nullptr);
  if (mLightingTE)
    LightingHooks::resetExposureRendering();
  for (U32 unit = 0; unit < 8; unit++) {
    bindUnit(unit);
    wiiglTextureIndexPointerKESTRO(nullptr);
    wiiglDisableClientState(GL_TEXTURE_COORD_ARRAY);
    wiiglDisable(GL_TEXTURE_2D);
    wiiglDisable(GL_TEXTURE_GEN_S);
    wiiglDisable(GL_TEXTURE_GEN_T);
    wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    wiiglMapTextureCoordKESTRO(GL_TEXTURE0_ARB + unit);
  }
  bindUnit(0);
  wiiglBindTexture(GL_TEXTURE_2D, 0);
  wiiglDisable(GL_CULL_FACE);
}

void TerrainRender::renderOneBlock(SceneState* state) {
  TerrainBlock* block = mCurrentBlock;
  const bool home = mTerrainOffset.x + mBlockOffset.x == 0 && mTerrainOffset.y + mBlockOffset.y == 0;
  const S32 sq = mSquareSize;
  const F32 P = dglProjectRadius(1.0f, 1.0f);
  const F32 detailDistance = F32(sq) * P / 64.0f - F32(sq / 2);
  const F32 bumpDistance = F32(sq) * P / F32(1 << block->getZeroBumpScale()) - F32(sq / 2);
  const bool anyFog = state->getUpwardBands().size() || state->getDownwardBands().size();
  struct Node {
    U32 clipMask, lightMask;
    S32 x, y, level;
  };
  Node stack[64];
  U32 depth = 1;
  stack[0] = {U32((1 << mNumClipPlanes) - 1) | kFarClip | (anyFog ? kFogClip : 0u),
              allLightsMask(mDynamicLightCount), 0, 0, 8};
  while (depth) {
    Node node = stack[--depth];
    const GridSquare* gs = block->findSquare(U32(node.level), node.x, node.y);
    if (home && (gs->flags & GridSquare::Empty))
      continue;
    F32 distance;
    U32 childMask;
    if (!cullSquare(state, gs, node.x, node.y, node.level, node.clipMask, &distance, &childMask))
      continue;
    if (node.lightMask)
      node.lightMask = TestSquareLights(gs, node.level, Point2I(node.x, node.y), node.lightMask);
    if (node.level == 4) {
      processTerrChunk(mTerrainOffset.x + mBlockOffset.x + node.x,
                       mTerrainOffset.y + mBlockOffset.y + node.y, distance, node.lightMask,
                       (childMask & kFarClip) != 0, mEnableTerrainDetails && distance < detailDistance,
                       mEnableTerrainEmbossBumps && distance < bumpDistance);
      continue;
    }
    // The lower left child is processed first.
    const S32 half = 1 << (node.level - 1);
    const Point2I order[4] = {Point2I(half, half), Point2I(0, half), Point2I(half, 0),
                              Point2I(0, 0)};
    for (const Point2I& o : order)
      stack[depth++] = {childMask, node.lightMask, node.x + o.x, node.y + o.y, node.level - 1};
  }
}

void TerrainRender::processTerrChunk(S32 x, S32 y, F32 distance, U32 lightMask, bool farClip,
                                     bool details, bool bumps) {
  if (mRenderHeaderCount >= MaxRenderHeaders)
    return;
  const S32 lx = x & 255, ly = y & 255;
  const bool home = mTerrainOffset.x + mBlockOffset.x == 0 && mTerrainOffset.y + mBlockOffset.y == 0;
  if (home) {
    const S32 chunk = (lx >> 4) + kChunksPerSide * (ly >> 4);
    const U32* record = &mCurrentBlock->getFilePtr()->mChunkDisplayRecords[U32(2 * chunk)];
    const U16 deviance[3] = {U16(record[0] & 0xFFFF), U16(record[0] >> 16), U16(record[1])};
    S32 level;
    F32 grow;
    chooseChunkLevel(distance, deviance, mPixelError, &level, &grow);
    level += 1;  // -1..2: steps 1..8
    S32 limit = DLLevels - 1;
    for (const Point2I& n : {Point2I(lx - kChunk, ly), Point2I(lx + kChunk, ly),
                             Point2I(lx, ly - kChunk), Point2I(lx, ly + kChunk)}) {
      const S32 l = getSubDivideLevel(n.x, n.y) + 1;
      limit = l < limit ? l : limit;
    }
    if (level > limit) {
      level = limit;
      grow = 0.0f;
    }
    // A morph held from the last frame is undone as well as a new one made.
    if ((level != getSubDivideLevel(lx, ly) || grow != 0.0f || mChunkGrow[chunk] != 0.0f) &&
        mLODHeaderCount < MaxLODHeaders) {
      mLODHeader[mLODHeaderCount++] = {lx, ly, level, grow};
      mChunkGrow[chunk] = grow;
      for (S32 j = 0; j < 4; j++)
        for (S32 i = 0; i < 4; i++)
          mSubDivideGrid[(lx >> 2) + i + 64 * ((ly >> 2) + j)] = S8(level);
    }
  }
  TerrainRenderHeader& h = mRenderHeader[mRenderHeaderCount++];
  h.x = x;
  h.y = y;
  h.level = getSubDivideLevel(lx, ly);
  h.distance = distance;
  h.lightMask = lightMask;
  h.farClip = farClip;
  h.details = details;
  h.bumps = bumps;
}

void TerrainRender::interpolateSquare(S32 x, S32 y, S32 size, S32 step, F32 grow) {
  const S32 coarse = 2 * step;
  for (S32 j = step; j < size; j += step)
    for (S32 i = step; i < size; i += step) {
      const F32 exact = sampleAt(x + i, y + j);
      F32 z = exact;
      if (grow > 0.0f && coarse <= size && ((i % coarse) || (j % coarse))) {
        const S32 ci = i / coarse * coarse, cj = j / coarse * coarse;
        const F32 target = cellHeight(sampleAt(x + ci, y + cj), sampleAt(x + ci + coarse, y + cj),
                                      sampleAt(x + ci, y + cj + coarse),
                                      sampleAt(x + ci + coarse, y + cj + coarse),
                                      F32(i - ci) / F32(coarse), F32(j - cj) / F32(coarse));
        z = exact + grow * (target - exact);
      }
      setHeight(x + i, y + j, z);
    }
}

void TerrainRender::interpolateEdgeX(S32 x, S32 y, S32 size, S32 step) {
  for (S32 i = 0; i <= size; i++) {
    const S32 k = i / step * step;
    const F32 f = F32(i - k) / F32(step);
    const F32 a = sampleAt(x + k, y);
    setHeight(x + i, y, f == 0.0f ? a : a + f * (sampleAt(x + k + step, y) - a));
  }
}

void TerrainRender::interpolateEdgeY(S32 x, S32 y, S32 size, S32 step) {
  for (S32 j = 0; j <= size; j++) {
    const S32 k = j / step * step;
    const F32 f = F32(j - k) / F32(step);
    const F32 a = sampleAt(x, y + k);
    setHeight(x, y + j, f == 0.0f ? a : a + f * (sampleAt(x, y + k + step) - a));
  }
}

void TerrainRender::buildList(U32 list, U32 fog, S32 size, S32 step) {
  static U16 indices[kMaxIndices];
  U32 n = 0;
  // One triangle, turned clockwise seen from above; degenerate ones are left out.
  auto emit = [&](Point2I a, Point2I b, Point2I c) {
    const S32 cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (cross == 0 || n + 3 > U32(kMaxIndices))
      return;
    if (cross > 0)
      std::swap(b, c);
    for (const Point2I& p : {a, b, c})
      indices[n++] = U16(p.x + kPoints * p.y);
  };
  auto along = [&](Point2I from, Point2I to, S32 k) {
    return Point2I(from.x + (to.x - from.x) * k / step, from.y + (to.y - from.y) * k / step);
  };
  // Half a cell: the right angle at c, the diagonal p-q. A side on the chunk's border takes
  // every point of the edge, so that both chunks at an edge draw it through the same points.
  auto half = [&](Point2I p, Point2I q, Point2I c, bool pcBorder, bool cqBorder) {
    if (step == 1 || (!pcBorder && !cqBorder)) {
      emit(p, c, q);
    } else if (!cqBorder) {
      for (S32 k = 0; k < step; k++)
        emit(q, along(p, c, k), along(p, c, k + 1));
    } else if (!pcBorder) {
      for (S32 k = 0; k < step; k++)
        emit(p, along(c, q, k), along(c, q, k + 1));
    } else {
      for (S32 k = 0; k < step; k++) {
        emit(along(c, p, k), along(c, p, k + 1), along(c, q, k + 1));
        emit(along(c, p, k), along(c, q, k + 1), along(c, q, k));
      }
    }
  };
  for (S32 j = 0; j < size; j += step)
    for (S32 i = 0; i < size; i += step) {
      const Point2I a(i, j), r(i + step, j), b(i + step, j + step), l(i, j + step);
      half(a, b, r, j == 0, i + step == size);
      half(a, b, l, i == 0, j + step == size);
    }
  (void)fog;  // the fog coordinates' array state is the caller's, recorded with the draw
  wiiglNewList(list, WIIGL_LIST_FLUSH_ONCE);
  wiiglDrawElements(GL_TRIANGLES, GLsizei(n), GL_UNSIGNED_SHORT, indices);
  wiiglEndList();
  mListsBuilt++;
}

void TerrainRender::renderTerrChunk(const TerrainRenderHeader* header) {
  const S32 bx = header->x >> 8, by = header->y >> 8;  // repeated block (floor)
  if (!mMatrixPushed || bx != mTranslateX || by != mTranslateY) {
    if (mMatrixPushed)
      wiiglPopMatrix();
    wiiglPushMatrix();
    wiiglTranslatef(F32(bx * 256 * mSquareSize), F32(by * 256 * mSquareSize), 0.0f);
    mMatrixPushed = true;
    mTranslateX = bx;
    mTranslateY = by;
  }
  const S32 lx = header->x & 255, ly = header->y & 255;
  TerrainVertex* origin = &mTerrainVertex[lx + kSide * ly];
  wiiglVertexPointer(3, GL_FLOAT, sizeof(TerrainVertex), &origin->x);
  wiiglColorPointer(4, GL_UNSIGNED_BYTE, sizeof(TerrainVertex), origin->alpha);

  // Fog coordinates when any corner of the chunk's box is hazed.
  const F32 sq = F32(mSquareSize);
  const Point2F corner(F32(header->x) * sq, F32(header->y) * sq);
  const GridSquare* gs = mCurrentBlock->findSquare(4, lx, ly);
  bool fog = false;
  for (S32 c = 0; c < 8 && !fog; c++) {
    const Point3F p(corner.x + ((c & 1) ? kChunk * sq : 0.0f), corner.y + ((c & 2) ? kChunk * sq : 0.0f),
                    F32((c & 4) ? gs->maxHeight : gs->minHeight) / 32.0f);
    fog = mSceneState->getHazeAndFog((p - mCamPos).len(), p.z - mCamPos.z) > 1.0f / 255.0f;
  }
  bindUnit(mFogTE);
  if (fog && gClientSceneGraph) {
    const S32 first = takeCacheEntries(&mFogCoordCacheIndex, kChunkVertices);
    const F32 baseZ = mCurrentBlock->getRenderPosition().z;
    for (S32 j = 0; j < kPoints; j++)
      for (S32 i = 0; i < kPoints; i++) {
        const TerrainVertex& v = origin[i + kSide * j];
        const Point3F p(corner.x + F32(i) * sq, corner.y + F32(j) * sq, v.z);
        Point2F& out = mFogCoordCache[first + i + kPoints * j];
        gClientSceneGraph->getFogCoordPair((p - mCamPos).len(), v.z + baseZ, out.x, out.y);
      }
    wiiglTexCoordPointer(2, GL_FLOAT, sizeof(Point2F), &mFogCoordCache[first]);
    wiiglTextureIndexPointerKESTRO(gOwnIndex);
    wiiglEnableClientState(GL_TEXTURE_COORD_ARRAY);
    wiiglEnable(GL_TEXTURE_2D);
  } else {
    fog = false;
    wiiglDisableClientState(GL_TEXTURE_COORD_ARRAY);
    wiiglDisable(GL_TEXTURE_2D);
  }
  bindUnit(0);

  U32& list = mGlListCache[2 * header->level + (fog ? 1 : 0)];
  if (!list) {
    list = wiiglGenLists(1);
    if (!list)
      return;
    buildList(list, fog ? 1 : 0, kChunk, 1 << header->level);
  }
  wiiglCallList(list);
  mListCalls++;
}
