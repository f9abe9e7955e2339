// TerrainRender: draws a TerrainBlock each frame. Static functions over static state, one block
// at a time, main thread only.
//
// A frame is buildTextures then renderBlock for the same block and scene state, both inside the
// block's object transform (terrain space: the block's own space, a square `squareSize` units,
// heights sample / 32). buildTextures walks the grid map of every repeated block in range as a
// quad tree (frustum, fog and far culling on whole grid squares), gives every visible area of
// 2^2..2^6 squares a square texture of the cache and emits chunks of 4 x 4 squares with a level
// of detail: -1 (all 25 grid points) .. 2 (corners and centre), the points a level adds morphed
// by a grow factor toward the next coarser level in the last quarter before its threshold. Every
// chunk edge is shared by the two chunks beside it and carries 0, 1 or 3 extra points chosen for
// the finer chunk but lying on the coarser chunk's line, so neighbours meet without cracks.
// renderBlock draws the chunks texture by texture in batches (terrainRenderPasses.cpp).
//
// Everything of one frame (points, edges, stack nodes, chunks, light triangles, batch buffers)
// comes from the frame allocator from the start of buildTextures to the end of renderBlock, which
// restores the water mark. A frame that would exhaust the allocator stops emitting chunks (one
// warning) and draws what it has; renderBlock without a prepared frame draws nothing.
//
// Square-texture cache (terrainTextureCache.cpp): 5,456 slots over levels 2-6 (64 x 64 .. 4 x 4),
// slot ((x & 255) >> level) + (((y & 255) >> level) << (8 - level)) of the block-local square;
// textures of a frame go to a free list while drawing and are found again by their slot next
// frame without rebuilding; repeated blocks share the image of a block-local slot through
// textures linked to it for one frame. Images are 128 x 128 RGB5551 with mips 0-4, rendered by
// the block's Blender.
#ifndef KALVO_TERRAIN_TERRAINRENDER_H
#define KALVO_TERRAIN_TERRAINRENDER_H

#include <vector>

#include "core/tVector.h"
#include "graphics/textureHandle.h"
#include "math/mMatrix.h"
#include "math/mPlane.h"
#include "math/mPoint.h"
#include "math/mRect.h"
#include "core/stream.h"
#include "platform/types.h"
#include "scene/lightInfo.h"

class GBitmap;
class SceneState;
struct GridSquare;
class TerrainBlock;
struct EmitChunk;

// One point of the frame: position, colour, s and t (t holds the distance to the camera until
// texture coordinates are made), the fog pair, and its copy in the current batch.
struct ChunkScanPoint {
  Point3F pos;
  U32 color;
  F32 s, t;
  F32 fogU, fogV;
};
struct ChunkCornerPoint : ChunkScanPoint {
  U32 pointIndex;  // its vertex in the batch stamped xfIndex
  U32 xfIndex;
};
typedef ChunkScanPoint EdgePoint;

// Horizontal edges run towards +x, vertical ones towards -y.
struct EdgeParent {
  ChunkCornerPoint* p1;
  ChunkCornerPoint* p2;
  ChunkCornerPoint* mid;  // null until split
  EdgeParent* e1;         // the half from p1
  EdgeParent* e2;
};
struct ChunkEdge : EdgeParent {
  U32 xfIndex;     // batch holding its extra points; 0: not fixed this frame
  U32 pointIndex;  // first extra point's vertex in that batch
  U32 pointCount;  // 0, 1 or 3
  EdgePoint pt[3];  // from p1 towards p2
  EmitChunk* c1;    // horizontal: the chunk above; vertical: the chunk left of it
  EmitChunk* c2;    // horizontal: below; vertical: right
};

struct AllocatedTexture;

struct EmitChunk {
  ChunkEdge* edge[4];  // top, right, bottom, left
  S32 subDivLevel;     // -1..2
  F32 growFactor;      // 0..1
  S32 x, y;            // global square coordinates
  S32 bx, by;          // block-local
  U16 emptyFlags;      // home block only
  bool farClip;
  bool details;
  bool bumps;
  U32 lightMask;
  EmitChunk* next;  // of the same texture
  AllocatedTexture* texture;
};

struct SquareStackNode {
  U32 clipMask;  // planes still crossed, bit 30 fog, bit 31 far
  U32 lightMask;
  S32 x, y;      // block-local squares
  S32 level;
  bool textured;
  EdgeParent* edge[4];  // top, right, bottom, left
};

struct AllocatedTexture {
  U32 level;
  S32 x, y;  // global square of its lower-left square
  F32 distance;
  EmitChunk* list;
  TextureHandle handle;
  AllocatedTexture* next;
  AllocatedTexture* previous;
  AllocatedTexture* nextLink;  // textures of repeated blocks sharing the slot this frame
  U32 sizeExponent;

  AllocatedTexture() : level(0), x(0), y(0), distance(0), list(nullptr), next(nullptr),
                       previous(nullptr), nextLink(nullptr), sizeExponent(0) {}
  void unlink() {
    if (next) {
      next->previous = previous;
      previous->next = next;
    }
    next = previous = nullptr;
  }
  void linkAfter(AllocatedTexture* t) {
    next = t->next;
    previous = t;
    t->next->previous = this;
    t->next = this;
  }
};

struct TerrLightInfo {
  Point3F pos;  // terrain space
  F32 radius;
  F32 radiusSquared;
  ColorF color;
};

struct LightTriangle {
  ColorF color;
  F32 s[3], t[3];
  Point3F point[3];
  LightTriangle* next;
  U32 flags;  // 1: drawn
  AllocatedTexture* texture;
};

// The device's vertex array: 32 bytes.
struct TerrainCacheVertex {
  Point3F pos;
  U8 color[4];
  F32 s, t;
  F32 fogU, fogV;
};

// The display-list renderer's records (terrainRenderDL.cpp).
struct TerrainVertex {  // 16 bytes: block-local position, material alphas 0-3
  F32 x, y, z;
  U8 alpha[4];
};
struct TerrainRenderHeader {  // a chunk of 16 x 16 squares to draw this frame
  S32 x, y;   // global squares
  S32 level;  // 0..3: step 2^level squares
  F32 distance;
  U32 lightMask;
  U8 farClip, details, bumps;
};
struct TerrainLODHeader {  // a home-block chunk whose heights are morphed again this frame
  S32 x, y;  // block-local squares
  S32 level;
  F32 grow;
};

class TerrainRender {
public:
  enum : S32 {
    MaxBatchVertices = 5225,
    MaxBatchIndices = 16384,
    BatchCloseVertices = 100,
    TextureSlots = 5456,
    MaxTerrainLights = 64,
  };

  static void init();
  static void shutdown();
  static void buildTextures(TerrainBlock* block, SceneState* state);
  static void renderBlock(TerrainBlock* block, SceneState* state);

  // Cache (terrainTextureCache.cpp).
  static void allocTerrTexture(Point2I pos, U32 level, U32 sizeExponent, bool vis, F32 distance);
  static void buildBlendMap(AllocatedTexture* texture);
  static void freeTerrTexture(AllocatedTexture* texture);
  static void flushCache();
  static void flushCacheRect(RectI rect);
  // A texture object for a square image: registered from mBlendBitmap.
  static TextureHandle newBlendTexture();
  // Keeps the first mTextureSlopSize entries of the free list; deletes the others.
  static void trimFreeList();

  // The light mask of `count` lights: 32 bits wide, so 32 or more set every bit.
  static U32 allLightsMask(S32 count);

  // Dynamic lights (terrainLighting.cpp). buildLightArray fills mTerrainLights from the point
  // lights registered with the client scene's light manager that may light zone 0 (through the
  // scene's LightingHooks; none without the lighting system), in the current block's space, at
  // most MaxTerrainLights. TestSquareLights keeps the bits of `mask` whose light is nearer than
  // its radius (strictly) to the box of the grid square at `level` whose lower-left square is
  // `pos` (block-local squares) in the block at mBlockPos.
  static void buildLightArray();
  static U32 TestSquareLights(const GridSquare* square, S32 level, const Point2I& pos, U32 mask);
  // The chunk level of detail for a distance and the chunk's three deviances (samples).
  static void chooseChunkLevel(F32 distance, const U16 deviance[3], F32 pixelError, S32* level,
                               F32* grow);

  // ---- Display-list renderer (terrainRenderDL.cpp) ----
  // A second way to draw a block: one persistent grid of the block's 257 x 257 points whose
  // heights are morphed in place per chunk of 16 x 16 squares, and one display list per chunk
  // level (with and without fog coordinates) replayed for every chunk. init(block) makes the
  // grid and the per-chunk deviances (the file's chunk display records); destroy frees both
  // and the lists. A chunk's level comes from its deviances, at most one above its four
  // neighbours'; the edge it shares with a neighbour is drawn straight at the coarser of the
  // two steps (its heights written so for both), so chunks of any levels meet without cracks,
  // across repeated blocks too. Nothing in the program draws with it; tests and the bench do.
  enum : S32 {
    GridPoints = 257,
    DLChunkSquares = 16,
    DLLevels = 4,
    MaxRenderHeaders = 256,
    MaxLODHeaders = 256,
    VertexCacheEntries = 10000,
  };
  static void init(TerrainBlock* block);
  static void destroy();
  static void renderBlockWii(TerrainBlock* block, SceneState* state);
  static void buildClippingPlanes(bool flipped);
  static void buildLightmap();
  static void initMaterials();
  static void renderOneBlock(SceneState* state);
  static void processTerrChunk(S32 x, S32 y, F32 distance, U32 lightMask, bool farClip,
                               bool details, bool bumps);
  static void renderTerrChunk(const TerrainRenderHeader* header);
  static void buildList(U32 list, U32 fog, S32 size, S32 step);
  // Heights of a chunk's points of its own step (morphed by `grow` towards the next coarser
  // step); interpolateEdgeX/Y the points of one chunk edge at `step` (the coarser of the two).
  static void interpolateSquare(S32 x, S32 y, S32 size, S32 step, F32 grow);
  static void interpolateEdgeX(S32 x, S32 y, S32 size, S32 step);
  static void interpolateEdgeY(S32 x, S32 y, S32 size, S32 step);
  // Object-linear s and t from the two planes on the active unit, switched on.
  static void objectLinearTexGen(const F32 s[4], const F32 t[4]);
  static S32 getSubDivideLevel(S32 x, S32 y);
  static S32 getStepSize(S32 x, S32 y);
  // Reserves `count` entries of a vertex cache ring, restarting at 0 when they would pass its end.
  static S32 takeCacheEntries(S32* index, S32 count);

  static TerrainVertex* mTerrainVertex;
  static TerrainBlock* mVertexBlock;  // the block the grid was made from
  static S8 mSubDivideGrid[64 * 64];
  static F32 mChunkGrow[256];  // the morph each home chunk's heights hold
  static TerrainRenderHeader mRenderHeader[MaxRenderHeaders];
  static S32 mRenderHeaderCount;
  static TerrainLODHeader mLODHeader[MaxLODHeaders];
  static S32 mLODHeaderCount;
  static U32 mGlListCache[2 * DLLevels];
  static ColorI mDetailColorCache[VertexCacheEntries];
  static S32 mDetailColorCacheIndex;
  // VertexCacheEntries pairs in device memory: the recorded lists read it where it lies.
  static Point2F* mFogCoordCache;
  static S32 mFogCoordCacheIndex;
  static ColorF mZeroColor[256];
  static U32 mFogTE, mDetailTE, mLightingTE;
  static S32 mLastMaterialFlags;
  static S32 mTranslateX, mTranslateY;
  static bool mMatrixPushed;
  // Statistics (tests and the bench read them): lists recorded and calls made since init.
  static U32 mListsBuilt;
  static U32 mListCalls;

  // ---- State (console variables among them) ----
  static TerrainBlock* mCurrentBlock;
  static SceneState* mSceneState;
  static MatrixF mCameraToObject;
  static Point3F mCamPos;
  static ColorF mFogColor;
  static S32 mSquareSize;
  static F32 mFarDistance;
  static F32 mScreenError;
  static F32 mPixelError;
  static F32 mScreenSize;
  static S32 mTextureMinSquareSize;
  static bool mEnableTerrainDetails;
  static bool mEnableTerrainEmbossBumps;
  static bool mEnableTerrainDynLights;
  static S32 mFrameIndex;
  static PlaneF mClipPlane[8];
  static S32 mNumClipPlanes;
  static Point2F mBlockPos;
  static Point2I mBlockOffset;
  static Point2I mTerrainOffset;
  static TerrLightInfo mTerrainLights[MaxTerrainLights];
  static S32 mDynamicLightCount;
  static LightTriangle* qvCurrLightTris;
  static TerrainCacheVertex* mXFVertices;
  static U32 mXFPointCount;
  static U16* mXFIndexBuffer;
  static U32 mXFIndexCount;
  static U32 mXFIndex;
  static U32 mWaterMark;
  static bool mFramePrepared;  // buildTextures ran and renderBlock has not yet
  static bool mFrameOutOfMemory;

  // Cache state.
  static GBitmap* mBlendBitmap;
  static AllocatedTexture* mTextureGrid[TextureSlots];
  static AllocatedTexture** mTextureGridPtr[5];
  static AllocatedTexture mTextureFrameListHead, mTextureFrameListTail;
  static AllocatedTexture mTextureFreeListHead, mTextureFreeListTail;
  static AllocatedTexture mTextureFreeBigListHead, mTextureFreeBigListTail;
  // std::vector: its handles are counted references, which Vector would not construct or destroy.
  static std::vector<TextureHandle> mTextureFreeList;
  static S32 mTextureSlopSize;
  static S32 qvFreeListPrimeCount;
  static bool qvTextureFreeListPrimed;
  static AllocatedTexture* mCurrentTexture;
  static S32 mDynamicTextureCount;
  static S32 mStaticTextureCount;
  static bool mLastBlendedMode;

  // Statistics of the last frame (the bench reads them).
  static U32 mChunkCount;
  static U32 mVertexCount;

  // ---- Internal steps ----
  static void setupFrame(TerrainBlock* block, SceneState* state);
  // The repeated blocks in range of the camera (block (0, 0) alone without tile): the first
  // block's index and the counts; false when there are more than a row of corners can hold.
  static bool tileRange(TerrainBlock* block, S32* x0, S32* y0, S32* columns, S32* rows);
  // Puts back the textures of a traversal that was never drawn.
  static void abandonFrame();
  static void processCurrentBlock(SceneState* state, EdgeParent* top, EdgeParent* right,
                                  EdgeParent* bottom, EdgeParent* left);
  static S32 TestSquareVisibility(Point3F& min, Point3F& max, S32 mask, F32 expand);
  // The fog, far and frustum culling of a traversal node (grid square `gs` at `level`, lower-left
  // square x, y of the block at mBlockPos): false when culled; else its distance and the mask
  // its children test (planes still crossed, kFogBit, kFarBit).
  static bool cullSquare(SceneState* state, const GridSquare* gs, S32 x, S32 y, S32 level,
                         U32 clipMask, F32* distance, U32* childMask);
  static F32 getSquareDistance(const Point3F& min, const Point3F& max, F32* zDiff);
  static bool allocRenderEdges(U32 count, EdgeParent** out, bool chunkEdges);
  static ChunkCornerPoint* allocInitialPoint(const Point3F& pos);
  static ChunkCornerPoint* allocPoint(Point2I pos);
  static void emitTerrChunk(SquareStackNode* node, F32 distance, U32 lightMask, bool farClip,
                            bool details, bool bumps);
  static void renderChunkOutline(EmitChunk* chunk);
  static void fixEdge(ChunkEdge* edge, S32 x, S32 y, S32 dx, S32 dy);
  static U32 constructPoint(S32 x, S32 y);
  static U32 interpPoint(S32 x, S32 y, F32 targetHeight, F32 grow);
  static void addEdge(ChunkEdge* edge);
  static void emitCornerPoint(ChunkCornerPoint* point);
  static void clip(U32 start);
  static void buildLightTri(LightTriangle* tri, const TerrLightInfo* light);
  static void* frameAlloc(U32 size);
  static void setPointFog(ChunkScanPoint* point);
  static U32 appendVertex(const ChunkScanPoint& point);
  static void beginBatch();
};

#endif
