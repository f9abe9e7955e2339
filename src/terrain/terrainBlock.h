// TerrainBlock: the terrain placed in a mission, a scene object over one TerrainFile.
//
// The block sits at (-128 squareSize, -128 squareSize, 0), so the untiled field spans -128 to +128
// squares around the origin, and its bounds are global (the container returns it for every query).
// Every query takes points in the block's own space (world point minus the block position; the
// block never rotates or scales). Holes come from "emptySquares", a list of run pairs: low 16 bits
// the first square index (x + 256 y), high 16 bits the run length. With "tile" set the field
// repeats endlessly in x and y (rendering, collision); holes exist only in the home block.
//
// Ghost update (bit stream; U32, S32 and F32 raw, 4 bytes):
//   flag full (mask & FullUpdateMask):
//     1: U32 CRC | flag tile | terrainFile, detailTexture, bumpTexture (strings, at most 255)
//        | F32 bumpScale | F32 bumpOffset | S32 zeroBumpScale | S32 squareSize
//        | U32 empty-square count n | n S32 run pairs
//     0: flag (mask & EmptySquaresMask) [U32 n | n S32 run pairs]
// A count above 65,536 or above what the packet still holds sets the connection error and reads
// nothing more.
//
// Collision (terrainCollision.cpp) works on the same views of the file: convex pieces of one
// square or one triangle (TerrainConvex, type 2), poly lists, a BSP of the solid over a box, and
// the ray cast down the grid map's min/max quad tree. The ray cast's stack and last-ray record
// are shared static state: one query at a time, main thread only.
#ifndef KALVO_TERRAIN_TERRAINBLOCK_H
#define KALVO_TERRAIN_TERRAINBLOCK_H

#include "collision/bspNode.h"
#include "collision/convex.h"
#include "graphics/textureHandle.h"
#include "scene/sceneObject.h"
#include "terrain/terrainFile.h"

class Blender;
class GBitmap;
class TerrainBlock;

class TerrainConvex : public Convex {
  friend class TerrainBlock;

public:
  TerrainConvex();
  // Copies every field but the partner and the first-half mark.
  TerrainConvex(const TerrainConvex& other);
  ~TerrainConvex() override {}

  Box3F getBoundingBox() const override { return box; }
  Box3F getBoundingBox(const MatrixF&, const Point3F&) const override { return box; }
  Point3F support(const Point3F& v) const override;
  void getFeatures(const MatrixF& mat, const Point3F& n, ConvexFeature* cf) override;
  void getPolyList(AbstractPolyList* list) override;

  TerrainConvex* square = nullptr;  // the partner triangle, null for a whole square
  bool halfA = true;                // first triangle of two, or a whole square
  U8 split45 = 0;                   // the square's Split bit
  U32 squareId = 0;                 // (x << 16) + (y & 0xFFFF), unwrapped square coordinates
  U32 material = 0;
  Point3F point[4];   // corners in block space: (x, y), (x, y + 1), (x + 1, y + 1), (x + 1, y)
  Point3F normal[2];  // unit normals of the square's two triangles
  Box3F box;          // world box

private:
  // The entry of the corner table: 4 for a whole square, else 2 split + (halfA ? 1 : 0).
  U32 vertexListIndex() const { return square ? 2u * split45 + (halfA ? 1u : 0u) : 4u; }
};

class TerrainBlock : public SceneObject {
  typedef SceneObject Parent;

public:
  enum UpdateMaskBits : U32 {
    FullUpdateMask = 0x1,
    EmptySquaresMask = 0x4,
  };
  enum : U32 {
    MaxEmptyRunPairs = 100,
    LightMapSize = 512,
    // The type-mask bit without a script name: lighting treats its bearers as static occluders.
    StaticOccluderBit = 0x10000000,
  };

  TerrainBlock();
  ~TerrainBlock() override;
  DECLARE_CONOBJECT(TerrainBlock);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  void onEditorEnable() override {}
  void onEditorDisable() override {}
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  void setTransform(const MatrixF& mat) override;
  // Two images a state: sort type 2 (the drawing) and sort type 0 (the traversal and texture
  // building), which the state's ascending order draws first.
  bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone,
                       bool modifyBaseZoneState) override;
  void renderObject(SceneState* state, SceneRenderImage* image) override;

  // Collision (terrainCollision.cpp).
  void buildConvex(const Box3F& box, Convex* convex) override;
  bool buildPolyList(AbstractPolyList* polyList, const Box3F& box, const SphereF& sphere) override;
  // The tree's root is the chunker's first record (the convention of the BSP's readers).
  bool buildCollisionBSP(Chunker<BSPNode>* chunker, const Box3F& box,
                         const SphereF& sphere) override;
  BSPNode* buildCollisionBSPTree(Chunker<BSPNode>* chunker, const Box3F& box);
  bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override;
  bool collideBox(const Point3F& start, const Point3F& end, RayInfo* info) override {
    return castRay(start, end, info);
  }
  bool castRayI(const Point3F& start, const Point3F& end, RayInfo* info, bool collideEmpty);
  // Drawing the last ray (debugging; nothing calls it).
  void drawLineTest(F32 t0, F32 t1, bool hit);

  // Queries in block space; false over a hole (nothing written) or without a file.
  bool getHeight(const Point2F& pos, F32* height) const;
  bool getNormal(const Point2F& pos, Point3F* normal, bool normalize = true) const;
  bool getNormalAndHeight(const Point2F& pos, Point3F* normal, F32* height,
                          bool normalize = true) const;
  // Material property index of the dominant material at the grid point nearest a world point.
  S32 getTerrainMapIndex(const Point3F& worldPos) const;

  // Materials.
  void buildMaterialMap();
  bool initMMXBlender();
  void getMaterialAlpha(Point2I& pos, U8 alphas[Terrain::MaterialGroups]) const;
  void setMaterialAlpha(Point2I& pos, const U8 alphas[Terrain::MaterialGroups]);
  U8* getMaterialAlphaMap(U32 slot);
  S32 getMaterialAlphaIndex(const char* name);
  void setBaseMaterials(S32 count, const char** names);
  void setBaseMaterial(U32, U32, U8) {}
  void refreshMaterialLists() {}
  // The seamed material bitmaps, in slot order, until the blender takes them.
  const Vector<GBitmap*>& getBlenderSources() const { return mBlenderSources; }

  // Grid maintenance (nothing in the system calls these).
  void setHeight(const Point2I& pos, F32 height);
  void updateGrid(const Point2I& min, const Point2I& max);
  void updateGridMaterials(const Point2I& min, const Point2I& max);
  void buildChunkDeviance(S32 cx, S32 cy) { mFile->buildChunkDeviance(cx, cy); }
  void buildGridMap() { mFile->buildGridMap(); }

  // Empty squares.
  void packEmptySquares();
  bool unpackEmptySquares();
  void rebuildEmptyFlags();
  const Vector<S32>& getEmptySquareRuns() const { return mEmptySquareRuns; }

  // Accessors.
  Resource<TerrainFile> getFile() const { return mFile; }
  TerrainFile* getFilePtr() const { return mFile; }
  U16* getHeightAddress(U32 x, U32 y) {
    return &mHeightMap[(x & Terrain::BlockMask) + ((y & Terrain::BlockMask) << Terrain::BlockShift)];
  }
  SquareMaterial* getMaterial(U32 x, U32 y) { return &mMaterialMap[x + (y << Terrain::BlockShift)]; }
  GridSquare* findSquare(U32 level, S32 x, S32 y) const {
    return mFile->findSquare(level, Point2I(x & Terrain::BlockMask, y & Terrain::BlockMask));
  }
  S32 getSquareSize() const { return mSquareSize; }
  U32 getCRC() const { return mCRC; }
  bool isTiling() const { return mTile; }
  const GBitmap* getLightMap() const { return lightMap; }
  // Drops every cached square texture of the renderer.
  void flushCache();
  // Writes the block's file, ".ter" appended unless the name ends so (the script method "save";
  // named apart from SimObject::save, the object dump, which it would hide).
  bool saveTerrain(const char* fileName);
  S32 getMaterialPropertyIndex(U32 slot) const { return mMPMIndex[slot]; }

  // Drawing state the renderer reads.
  Blender* getBlender() const { return mBlender; }
  const TextureHandle& getDetailTexture() const { return mDetailTextureHandle; }
  const TextureHandle& getBumpTexture() const { return mBumpTextureHandle; }
  const TextureHandle& getInvertedBumpTexture() const { return mInvertedBumpTextureHandle; }
  const TextureHandle& getLightFalloff() const { return mLightFalloff; }
  F32 getBumpScale() const { return mBumpScale; }
  F32 getBumpOffset() const { return mBumpOffset; }
  S32 getZeroBumpScale() const { return mZeroBumpScale; }
  // Blended dynamic lighting: the mid-grey light map source and the light map texture made from
  // the light map with its pixels rearranged (made once), and their removal.
  void makeLightMapSource();
  void dropLightMapSource();

  // The light map of one directional light with self-shadowing (terrainLighting.cpp): `color`
  // and `ambient` 0..1 per channel, `direction` the way the light travels (any length; one
  // without a horizontal part or not finite leaves the map as it is). The field is sampled by
  // (512 << L) lexels a side, L = "$pref::sceneLighting::terrainGenerateLevel" clamped to 0..4,
  // and the 4^L lexels of a pixel are summed, then clamped to 1 per channel. `litOut`, when
  // given, receives (512 << L)^2 bytes, lexel x + (512 << L) y: 1 lit, 0 in shadow.
  void relight(const ColorF& color, const ColorF& ambient, const Point3F& direction,
               U8* litOut = nullptr);
  // A light-map pixel: 1 in bit 0, red in bits 1-5, green 6-10, blue 11-15 (channels clamped
  // to 0..1, scaled by 31 and truncated).
  static U16 convertColor(const ColorF& color);
  // The lighting system's name for dropping the light-map source and texture after a relight
  // (they are made again from the new map on the next blended draw).
  void triggerLightmapReload() { dropLightMapSource(); }

  // The scene's terrain hooks (height, ray cast, height range, light map); installed once at
  // start-up.
  static void installHooks();

  // Lighting fields, set by the lighting system.
  GBitmap* lightMap = nullptr;  // 512 x 512 RGB5551, client only
  GBitmap* mLightMapBitmap = nullptr;
  TextureHandle mLightMapTex;

private:
  friend class TerrainConvex;
  bool setFile(const Resource<TerrainFile>& file);
  void findMaterialPropertyIndices();
  static void textureEvent(U32 eventCode, void* userData);
  void clearBlenderSources();
  // `throughHoles`: an empty square answers its triangles too (the light map covers holes).
  bool sampleSquare(const Point2F& pos, Point3F* normal, F32* height, bool normalize,
                    bool throughHoles = false) const;
  // The square range of a block-space box; false when nothing can be under it.
  bool squareRange(const Box3F& box, bool clampToBlock, S32* x0, S32* y0, S32* x1, S32* y1);
  bool skipSquare(S32 x, S32 y) const;
  BSPNode* buildSquareTree(S32 y, S32 x);
  BSPNode* buildXTree(S32 y, S32 x0, S32 x1);
  // `start` and `end` in repeats (x, y) and units (z) steer the descent; the leaf test uses the
  // block-space segment itself.
  bool castRayBlock(const Point3F& start, const Point3F& end, const Point2I& repeat,
                    const Point3F& invLength, F32 t0, F32 t1, RayInfo* info, bool collideEmpty,
                    const Point3F& blockStart, const Point3F& blockEnd);
  bool castRayVertical(const Point3F& start, const Point3F& end, RayInfo* info);
  // Deletes this block's pieces from the shared piece list.
  void releaseConvexes();

  // Persistent fields.
  StringTableEntry mDetailTextureName = nullptr;
  StringTableEntry mTerrFileName = nullptr;
  StringTableEntry mBumpTextureName = nullptr;
  S32 mSquareSize = 8;
  Vector<S32> mEmptySquareRuns;
  F32 mBumpScale = 1.0f;
  F32 mBumpOffset = 0.01f;
  S32 mZeroBumpScale = 8;
  bool mTile = true;

  Resource<TerrainFile> mFile;
  // Views of the file, set by setFile.
  U16* mHeightMap = nullptr;
  SquareMaterial* mMaterialMap = nullptr;
  U8* mBaseMaterialMap = nullptr;
  StringTableEntry* mMaterialFileName = nullptr;
  GridSquare** mGridMap = nullptr;
  GridChunk* mChunkMap = nullptr;

  U32 mCRC = 0;
  S32 mMPMIndex[Terrain::MaterialGroups];
  Vector<GBitmap*> mBlenderSources;
  Blender* mBlender = nullptr;
  U32 mLastRenderKey = 0;
  SceneState* mLastRenderState = nullptr;
  TextureHandle mLightFalloff;
  TextureHandle mDetailTextureHandle;
  TextureHandle mBumpTextureHandle;
  TextureHandle mInvertedBumpTextureHandle;
  U32 mTexCallbackKey = 0;
  bool mHasTexCallback = false;
  S32 mVertexBuffer = -1;

  // Collision work data.
  Chunker<BSPNode>* mBSPChunker = nullptr;
  U16 mZMin = 0;
  U16 mZMax = 0;
  bool mCollideEmpty = false;  // the ray cast under way ignores holes
};

#endif
