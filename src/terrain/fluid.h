// fluid: the wet-area map and the animated surface of one water block.
//
// Water coordinates are world x and y plus half the terrain's width, so the terrain's corner is
// the origin; the water repeats with the terrain every terrain width. The block covers sizeX by
// sizeY squares from square (originX, originY), cut into blocks of four steps (a step is one
// square for high-resolution surfaces, two otherwise), at most 32 by 32 blocks.
//
// The wet map holds one byte per grid corner of the block: 1 where the terrain under the corner
// lies below the wet level (surface plus half the wave amplitude, in the terrain's 1/32-unit height
// steps). From it come the quad-tree masks: for levels 0 to 5 (level L has 2^L by 2^L nodes, a
// level-5 node is one block) a reject bit (no liquid anywhere under the node) and an accept bit
// (liquid everywhere under it); bit (x, y) of level L is x + y * 2^L.
//
// Each frame the surface is rebuilt: the quad tree is walked over the 3 x 3 terrain tiles around
// the eye, every visible block with liquid becomes a small mesh whose detail depends on the eye's
// distance to its four corners, and the whole mesh is drawn in a few textured passes. The vertex
// and index pools are shared by all surfaces (one mesh is built and drawn at a time, main thread
// only), grow by 100 entries and are freed with the last surface. Indices are 16 bits, so a frame
// holds at most 65,536 vertices: a block that would pass that is not added (one warning each).
#ifndef KALVO_TERRAIN_FLUID_H
#define KALVO_TERRAIN_FLUID_H

#include "graphics/textureHandle.h"
#include "math/mPoint.h"
#include "platform/types.h"
#include "core/stream.h"

class fluid {
public:
  // The fog amount (0..1) at a distance from the eye and a height of the surface relative to it.
  typedef F32 (*FogFn)(F32 distance, F32 deltaZ);

  // One vertex of the mesh, the layout of the vertex arrays (92 bytes).
  struct vertex {
    F32 x, y, z;                    // [0] water coordinates
    F32 surfaceS, surfaceT;         // [12]
    F32 shoreS, shoreT;             // [20]
    F32 red, green, blue, alpha;    // [28]
    F32 reflectS, reflectT;         // [44] environment map coordinates
    F32 fogR, fogG, fogB, fogA;     // [52] fog colour and amount
    F32 depthS, depthT;             // [68]
    F32 specR, specG, specB, specA; // [76]
  };

  // One block of the mesh: corners 0 to 3 are (x0, y0), (x1, y0), (x0, y1), (x1, y1).
  struct block {
    F32 x0, y0, x1, y1;
    F32 distance[4];
    F32 lod[4];
  };

  // A quad-tree node: level 0 to 5, its index (x, y) within the level, and the water-coordinate
  // offset of the terrain tile it is drawn in.
  struct node {
    S32 level;
    S32 x, y;
    F32 tileX, tileY;
  };

  enum : U32 {
    MaxLevel = 5,
    MaskBytes = 172,      // (1 + 4 + 16 + 64 + 256 + 1024) bits, rounded up to bytes
    MaxSquares = 256,
    PoolGrowth = 100,
    MaxVertices = 65536,  // reach of the 16-bit indices
  };
  static const U32 m_MaskOffset[MaxLevel + 1];

  fluid();
  ~fluid();
  fluid(const fluid&) = delete;
  fluid& operator=(const fluid&) = delete;

  // Stores the surface's settings, snaps the region to the square grid (x, y, width and height
  // come back snapped, in water coordinates) and rebuilds the masks. The caller has checked that
  // squareSize is at least 1 and that width and height are finite and not negative.
  void SetInfo(F32& x, F32& y, F32& width, F32& height, F32 surfaceZ, F32 waveAmplitude,
               F32& opacity, F32& envMapIntensity, S32 removeWetEdges, bool useDepthMap,
               F32 tessSurface, F32 tessShore, F32 surfaceParallax, F32 flowAngle, F32 flowRate,
               F32 distortGridScale, F32 distortMagnitude, F32 distortTime, ColorF specularColor,
               F32 specularPower, bool tiling, U32 terrainWidth, U32 squareSize);
  // The terrain's 256 x 256 heights (not owned; null for none); rebuilds the masks.
  void SetTerrainData(const U16* heights);
  void SetTextures(const TextureHandle& surface, const TextureHandle& envMapOver,
                   const TextureHandle& envMapUnder, const TextureHandle& shore,
                   const TextureHandle& shoreDepth, const TextureHandle& deepDepth,
                   const TextureHandle& specularMask);
  void SetLightMapTexture(const TextureHandle& lightMap) { m_LightMapTexture = lightMap; }
  // Six planes of four floats (normal, distance), inside on the positive side.
  void SetFrustrumPlanes(const F32* planes);
  void SetEyePosition(F32 x, F32 y, F32 z) { m_Eye.set(x, y, z); }
  void SetFogParameters(F32 red, F32 green, F32 blue, F32 visibleDistance);
  void SetFogFn(FogFn fn) { m_FogFn = fn; }
  void ToggleWireFrame() { m_ShowWire = !m_ShowWire; }
  bool IsWireFrame() const { return m_ShowWire != 0; }

  // Whether the block containing the water-coordinate point (x, y) holds liquid.
  bool IsFluidAtXY(F32 x, F32 y) const;

  // Builds and draws the surface; eyeSubmerged tells whether the eye is under it.
  void Render(bool& eyeSubmerged);
  // Builds the frame's mesh without drawing it (the first part of Render): the eye test, the
  // quad tree, the block meshes and the specular colours. `time` is in seconds.
  void BuildFrame(F32 time, bool& eyeSubmerged);

  // The region and masks, for the block and its tests.
  S32 getOriginX() const { return m_SquareX0; }
  S32 getOriginY() const { return m_SquareY0; }
  S32 getSizeX() const { return m_SquaresInX; }
  S32 getSizeY() const { return m_SquaresInY; }
  S32 getBlocksX() const { return m_BlocksInX; }
  S32 getBlocksY() const { return m_BlocksInY; }
  bool isHighRes() const { return m_HighRes; }
  // Wet-map corner (column, row), 0 .. size.
  bool isCornerWet(S32 column, S32 row) const;
  bool isRejected(U32 level, S32 x, S32 y) const { return getBit(m_RejectMask, level, x, y); }
  bool isAccepted(U32 level, S32 x, S32 y) const { return getBit(m_AcceptMask, level, x, y); }
  F32 getOpacity() const { return m_Opacity; }

  // The frame's mesh (valid until the next frame of any surface).
  static U32 getVertexCount() { return m_VUsed; }
  static U32 getIndexCount() { return m_IUsed; }
  static const vertex* getVertices() { return m_pVertex; }
  static const U16* getIndices() { return m_pIndex; }
  // Blocks left out of the last frame because the vertex limit was reached.
  static U32 getDroppedBlocks() { return m_Dropped; }

  // Mesh building (fluidMesh.cpp); public for the tests, which drive single blocks.
  void BeginMesh();
  void ProcessBlock(block& b);
  void ProcessBlockLODHigh(block& b);
  void ProcessBlockLODMorph(block& b);
  void ProcessBlockLODTrans(block& b);
  void ProcessBlockLODLow(block& b);
  static F32 ComputeLOD(F32 distance);
  F32 DISTANCE(F32 x, F32 y, F32 z) const;
  void SetupVert(F32 x, F32 y, F32 distance, vertex* v);
  void SetTime(F32 seconds) { m_Seconds = seconds; }
  F32 GetStep(U32 i) const { return m_Step[i]; }

  static U32 getPower(U32 n);

private:
  static bool getBit(const U8* mask, U32 level, S32 x, S32 y) {
    const U32 bit = U32(x) + (U32(y) << level);
    return (mask[m_MaskOffset[level] + (bit >> 3)] >> (bit & 7)) & 1;
  }
  static void setBit(U8* mask, U32 level, S32 x, S32 y, bool on) {
    const U32 bit = U32(x) + (U32(y) << level);
    U8& byte = mask[m_MaskOffset[level] + (bit >> 3)];
    byte = on ? U8(byte | (1u << (bit & 7))) : U8(byte & ~(1u << (bit & 7)));
  }

  // fluid.cpp: the wet map and masks.
  void RebuildMasks();
  void FloodFill(U8* map, S32 column, S32 row, S32 width, S32 height);
  void BuildLowerMasks();

  // fluidMesh.cpp: the frame.
  void RunQuadTree(bool& eyeSubmerged);
  void ProcessNode(const node& n);
  void WalkNode(const node& n);
  U32 ComputeClipBits(F32 x, F32 y, F32 z) const;
  F32 WaveHeight(F32 x, F32 y) const;
  void CalcVertSpecular();
  // Reserves `count` vertices; null when the frame cannot hold them (nothing reserved).
  vertex* AcquireVertices(U32 count);
  void AddTriangleIndices(U16 a, U16 b, U16 c);
  vertex* SetupGridBlock(block& b);
  void SetupFan(block& b, vertex* v);
  void AddGridTriangles();
  static void InterpolateVerts(vertex* v0, vertex* v1, vertex* v2, vertex* v3, vertex* v4,
                               F32 lod0, F32 lod4);
  static void InterpolateVert(const vertex* first, vertex* moved, const vertex* second, F32 f);

  // fluidRender.cpp: drawing the built mesh.
  void DrawFrame();

  // Region.
  S32 m_SquareX0 = 0, m_SquareY0 = 0;
  S32 m_SquaresInX = 4, m_SquaresInY = 4;
  S32 m_BlocksInX = 1, m_BlocksInY = 1;
  bool m_HighRes = true;
  F32 m_InvWidth = 1.0f, m_InvHeight = 1.0f;

  F32 m_Plane[6][4] = {};
  Point3F m_Eye = Point3F(0, 0, 0);
  F32 m_Seconds = 0.0f;
  F32 m_BaseSeconds = 0.0f;

  ColorF m_FogColor = {1, 1, 1, 1};
  F32 m_VisibleDistance = 1.0f;
  FogFn m_FogFn = nullptr;
  F32 m_FogHeight = 0.0f;  // surface height minus the eye's height, this frame
  F32 m_TileX = 0.0f, m_TileY = 0.0f;  // offset of the terrain tile being built

  F32 m_Opacity = 1.0f;
  F32 m_EnvMapIntensity = 1.0f;
  F32 m_SurfaceZ = 0.0f;
  F32 m_WaveAmplitude = 0.0f;
  F32 m_WaveFactor = 0.0f;  // a quarter of the amplitude
  S32 m_RemoveWetEdges = 0;
  bool m_UseDepthMap = true;

  F32 m_TessSurface = 50.0f;
  F32 m_TessShore = 60.0f;
  F32 m_SurfaceParallax = 0.5f;
  F32 m_FlowAngle = 0.0f;
  F32 m_FlowRate = 0.0f;
  Point2F m_FlowOffset = Point2F(0, 0);
  F32 m_DistortGridScale = 0.1f;
  F32 m_DistortMagnitude = 0.05f;
  F32 m_DistortTime = 0.5f;

  ColorF m_SpecColor = {1, 1, 1, 1};
  F32 m_SpecPower = 6.0f;

  U32 m_TerrainWidth = 2048;
  U32 m_SquareSize = 8;
  U32 m_ShiftPerSquare = 3;

  TextureHandle m_SurfaceTexture;
  TextureHandle m_EnvMapOverTexture;
  TextureHandle m_EnvMapUnderTexture;
  TextureHandle m_LightMapTexture;
  TextureHandle m_ShoreTexture;
  TextureHandle m_ShoreDepthTexture;
  TextureHandle m_DeepDepthTexture;
  TextureHandle m_SpecMaskTexture;

  F32 m_Step[5] = {0, 8, 16, 24, 32};
  const U16* m_pTerrain = nullptr;
  U8* m_WetMap = nullptr;  // (sizeX + 1) x (sizeY + 1), rows along y
  U8 m_RejectMask[MaskBytes];
  U8 m_AcceptMask[MaskBytes];
  S32 m_ShowWire = 0;
  bool m_EyeSubmerged = false;

  // Shared by all surfaces.
  static vertex* m_pVertex;
  static U32 m_VAllocated, m_VUsed;
  static U16* m_pIndex;
  static U32 m_IAllocated, m_IUsed;
  static U32 m_IOffset;
  static U32 m_Instances;
  static U32 m_Dropped;
};

static_assert(sizeof(fluid::vertex) == 92, "the vertex arrays use a 92-byte stride");

#endif
