// fluid (fluid.h): settings, the region on the square grid, the wet map with its border flood fill,
// the quad-tree masks and the liquid-at-a-point query. The frame is in fluidMesh.cpp and
// fluidRender.cpp.
#include "terrain/fluid.h"

#include <math.h>
#include <string.h>

#include "console/simBase.h"
#include "core/tVector.h"
#include "platform/platform.h"

// Turns a water surface's settings and the terrain heights into masks telling which blocks hold
// liquid. SetInfo and SetTerrainData both end in RebuildMasks, so either may come first and the
// later call sees both inputs. RebuildMasks fills one wet byte per grid corner, optionally drains
// the areas touching the border, marks the level-5 blocks, and lets BuildLowerMasks derive the
// coarser levels. The frame's tree walk and IsFluidAtXY then read only the masks. The vertex and
// index pools are static, and the instance count decides when they are freed.
const U32 fluid::m_MaskOffset[MaxLevel + 1] = {0, 1, 2, 4, 12, 44};

fluid::vertex* fluid::m_pVertex = nullptr;
U32 fluid::m_VAllocated = 0;
U32 fluid::m_VUsed = 0;
U16* fluid::m_pIndex = nullptr;
U32 fluid::m_IAllocated = 0;
U32 fluid::m_IUsed = 0;
// First vertex of the block being built. AddTriangleIndices adds it to block-local indices, so it
// has to match the latest AcquireVertices call.
U32 fluid::m_IOffset = 0;
U32 fluid::m_Instances = 0;
U32 fluid::m_Dropped = 0;

// Every node starts rejected, so the surface holds no liquid until the first RebuildMasks.
fluid::fluid() {
  memset(m_RejectMask, 0xFF, sizeof(m_RejectMask));
  memset(m_AcceptMask, 0, sizeof(m_AcceptMask));
  m_BaseSeconds = F32(Sim::getCurrentTime()) / 1000.0f;
  m_Instances++;
}

fluid::~fluid() {
  dFree(m_WetMap);
  m_WetMap = nullptr;
  // The last surface frees the shared pools. The counts return to zero with the pointers, so a
  // later surface grows them again from nothing.
  if (--m_Instances == 0) {
    dFree(m_pVertex);
    dFree(m_pIndex);
    m_pVertex = nullptr;
    m_pIndex = nullptr;
    m_VAllocated = m_VUsed = 0;
    m_IAllocated = m_IUsed = 0;
    m_IOffset = 0;
  }
}

// Counts the bits up to the highest set one: 8 gives 4, 0 gives 0. For a power of two, the result
// minus one is its shift.
U32 fluid::getPower(U32 n) {
  U32 bits = 0;
  while (n) {
    bits++;
    n >>= 1;
  }
  return bits;
}

// ---- Settings and region -----------------------------------------------------------------------

namespace {

// The whole part of 0.5 + value / s, kept inside what an S32 holds.
S32 roundSquares(F32 value, F32 s) {
  const F64 v = 0.5 + F64(value) / F64(s);
  // Written as a negated comparison so that NaN also lands here; converting NaN or an out-of-range
  // value to S32 would be undefined.
  if (!(v > -1.0e9))
    return -1000000000;
  if (v > 1.0e9)
    return 1000000000;
  return S32(v);
}

F32 clamp01(F32 v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

void fluid::SetInfo(F32& x, F32& y, F32& width, F32& height, F32 surfaceZ, F32 waveAmplitude,
                    F32& opacity, F32& envMapIntensity, S32 removeWetEdges, bool useDepthMap,
                    F32 tessSurface, F32 tessShore, F32 surfaceParallax, F32 flowAngle,
                    F32 flowRate, F32 distortGridScale, F32 distortMagnitude, F32 distortTime,
                    ColorF specularColor, F32 specularPower, bool, U32 terrainWidth,
                    U32 squareSize) {
  m_SquareSize = squareSize ? squareSize : 1;
  m_ShiftPerSquare = getPower(m_SquareSize) - 1;
  m_TerrainWidth = terrainWidth;
  const F32 s = F32(m_SquareSize);

  m_SquareX0 = roundSquares(x, s);
  m_SquareY0 = roundSquares(y, s);
  const S32 lastOrigin = S32(terrainWidth) - S32(m_SquareSize);
  m_SquareX0 = m_SquareX0 < 0 ? 0 : (m_SquareX0 > lastOrigin ? lastOrigin : m_SquareX0);
  m_SquareY0 = m_SquareY0 < 0 ? 0 : (m_SquareY0 > lastOrigin ? lastOrigin : m_SquareY0);

  S32 sizeX = roundSquares(width, s);
  S32 sizeY = roundSquares(height, s);
  // Chosen from the unfitted sizes: up to 128 squares each way, blocks of 4 squares stay within 32
  // per axis. Beyond that, blocks of 8 cover up to 256 squares.
  m_HighRes = sizeX <= 128 && sizeY <= 128;
  const S32 blockSquares = m_HighRes ? 4 : 8;
  // Rounds up to whole blocks, with at least one block and at most 256 squares. With 8-square
  // blocks, 130 becomes 136 and 300 becomes 256.
  auto fit = [blockSquares](S32 size) {
    if (size <= 0)
      return blockSquares;
    size = (size + blockSquares - 1) / blockSquares * blockSquares;
    return size > S32(MaxSquares) ? S32(MaxSquares) : size;
  };
  m_SquaresInX = fit(sizeX);
  m_SquaresInY = fit(sizeY);
  m_BlocksInX = m_SquaresInX / blockSquares;
  m_BlocksInY = m_SquaresInY / blockSquares;

  // Four steps span one block in either resolution: with 8-unit squares, m_Step[4] is 32 or 64.
  const F32 step = m_HighRes ? s : 2.0f * s;
  for (U32 i = 0; i < 5; i++)
    m_Step[i] = F32(i) * step;

  m_Opacity = opacity = clamp01(opacity);
  m_EnvMapIntensity = envMapIntensity = clamp01(envMapIntensity);
  m_SurfaceZ = surfaceZ;
  m_WaveAmplitude = waveAmplitude;
  // WaveHeight adds two sines scaled by this, so a crest rises at most half the amplitude. The wet
  // level and the frustum planes use that same half.
  m_WaveFactor = waveAmplitude * 0.25f;
  m_RemoveWetEdges = removeWetEdges;
  m_UseDepthMap = useDepthMap;
  m_TessSurface = tessSurface;
  m_TessShore = tessShore;
  m_SurfaceParallax = surfaceParallax;
  m_FlowAngle = flowAngle;
  m_FlowRate = flowRate;
  m_DistortGridScale = distortGridScale;
  m_DistortMagnitude = distortMagnitude;
  m_DistortTime = distortTime;
  m_SpecColor = specularColor;
  m_SpecPower = specularPower;

  x = F32(m_SquareX0) * s;
  y = F32(m_SquareY0) * s;
  width = F32(m_SquaresInX) * s;
  height = F32(m_SquaresInY) * s;
  // The fitted size is at least one block, so neither division meets zero.
  m_InvWidth = 1.0f / width;
  m_InvHeight = 1.0f / height;
  RebuildMasks();
}

// Only the pointer is kept, and a later SetInfo reads the heights again, so the array must outlive
// its use here.
void fluid::SetTerrainData(const U16* heights) {
  m_pTerrain = heights;
  RebuildMasks();
}

void fluid::SetTextures(const TextureHandle& surface, const TextureHandle& envMapOver,
                        const TextureHandle& envMapUnder, const TextureHandle& shore,
                        const TextureHandle& shoreDepth, const TextureHandle& deepDepth,
                        const TextureHandle& specularMask) {
  m_SurfaceTexture = surface;
  m_EnvMapOverTexture = envMapOver;
  m_EnvMapUnderTexture = envMapUnder;
  m_ShoreTexture = shore;
  m_ShoreDepthTexture = shoreDepth;
  m_DeepDepthTexture = deepDepth;
  m_SpecMaskTexture = specularMask;
}

// The amplitude is added into the stored distances, so planes set before SetInfo changes it keep
// the old margin. Only the first five planes are loosened.
void fluid::SetFrustrumPlanes(const F32* planes) {
  for (U32 i = 0; i < 6; i++)
    for (U32 j = 0; j < 4; j++)
      m_Plane[i][j] = planes[i * 4 + j];
  // The waves rise above the flat surface the nodes are tested at.
  for (U32 i = 0; i < 5; i++)
    m_Plane[i][3] += m_WaveAmplitude * 0.5f;
}

void fluid::SetFogParameters(F32 red, F32 green, F32 blue, F32 visibleDistance) {
  m_FogColor = ColorF{red, green, blue, 1.0f};
  m_VisibleDistance = visibleDistance;
}

// ---- The wet map and the masks -----------------------------------------------------------------

bool fluid::isCornerWet(S32 column, S32 row) const {
  // The upper bounds are inclusive because a row of n squares has n + 1 corners.
  if (!m_WetMap || column < 0 || row < 0 || column > m_SquaresInX || row > m_SquaresInY)
    return false;
  return m_WetMap[row * (m_SquaresInX + 1) + column] != 0;
}

void fluid::RebuildMasks() {
  const S32 width = m_SquaresInX + 1;
  const S32 height = m_SquaresInY + 1;
  dFree(m_WetMap);
  m_WetMap = static_cast<U8*>(dMalloc(U32(width * height)));
  // Without terrain this fill stands, and the whole region counts as wet.
  memset(m_WetMap, 1, size_t(width * height));

  if (m_pTerrain) {
    // For a surface at 10 with amplitude 1 the level is 32 * 10.5 = 336: a height of 335 is wet,
    // 336 is dry.
    const F64 level = floor(32.0 * (F64(m_SurfaceZ) + 0.5 * F64(m_WaveAmplitude)));
    for (S32 i = 0; i < height; i++) {
      const U32 ty = U32(m_SquareY0 + i) & 255u;
      for (S32 j = 0; j < width; j++) {
        // The mask wraps the lookup with the repeating terrain: corner 256 reads height column 0.
        const U32 tx = U32(m_SquareX0 + j) & 255u;
        m_WetMap[i * width + j] = F64(m_pTerrain[tx + (ty << 8)]) < level ? 1 : 0;
      }
    }
    // Seeding from all four borders leaves only pools enclosed by dry corners. Corners already
    // cleared return at once.
    if (m_RemoveWetEdges) {
      for (S32 j = 0; j < width; j++) {
        FloodFill(m_WetMap, j, 0, width, height);
        FloodFill(m_WetMap, j, height - 1, width, height);
      }
      for (S32 i = 0; i < height; i++) {
        FloodFill(m_WetMap, 0, i, width, height);
        FloodFill(m_WetMap, width - 1, i, width, height);
      }
    }
  }

  // Level 5 starts at byte 44 and fills the remaining 128 bytes, one bit for each of 1024 blocks.
  // Blocks outside the region are not visited below and stay rejected.
  memset(m_RejectMask + m_MaskOffset[MaxLevel], 0xFF, MaskBytes - m_MaskOffset[MaxLevel]);
  const S32 span = m_HighRes ? 4 : 8;
  for (S32 by = 0; by < m_BlocksInY; by++)
    for (S32 bx = 0; bx < m_BlocksInX; bx++) {
      bool wet = false;
      // Both ends are inclusive, so neighbouring blocks share edge corners. In high resolution, a
      // wet corner at column 4 opens blocks 0 and 1.
      for (S32 i = by * span; i <= (by + 1) * span && !wet; i++)
        for (S32 j = bx * span; j <= (bx + 1) * span && !wet; j++)
          wet = m_WetMap[i * width + j] != 0;
      if (wet)
        setBit(m_RejectMask, MaxLevel, bx, by, false);
    }
  BuildLowerMasks();
}

// Clears the 4-connected region of 1s holding (column, row): a scanline fill whose pending seeds
// live on a growing heap stack, so the depth of the work never depends on the map's size.
void fluid::FloodFill(U8* map, S32 column, S32 row, S32 width, S32 height) {
  if (!map[row * width + column])
    return;
  Vector<Point2I> stack;
  stack.reserve(50);
  stack.push_back(Point2I(column, row));
  while (!stack.empty()) {
    const Point2I seed = stack.last();
    stack.pop_back();
    U8* line = map + seed.y * width;
    // An earlier span may have cleared this seed while it waited on the stack.
    if (!line[seed.x])
      continue;
    S32 left = seed.x, right = seed.x;
    while (left > 0 && line[left - 1])
      left--;
    while (right < width - 1 && line[right + 1])
      right++;
    for (S32 x = left; x <= right; x++)
      line[x] = 0;
    // One seed per run of 1s above and below the cleared span.
    for (S32 dy = -1; dy <= 1; dy += 2) {
      const S32 y = seed.y + dy;
      if (y < 0 || y >= height)
        continue;
      const U8* other = map + y * width;
      bool inRun = false;
      for (S32 x = left; x <= right; x++) {
        // Above a cleared span, 1 1 0 1 pushes seeds at its first and fourth columns; each later
        // widens to its full run, even past this span.
        if (other[x] && !inRun)
          stack.push_back(Point2I(x, y));
        inRun = other[x] != 0;
      }
    }
  }
}

// Lower nodes start both rejected and accepted, and each block strikes out one claim in all its
// ancestors. A mixed node ends with neither bit, which makes WalkNode descend. Block (13, 6)
// belongs to level-2 node (1, 0), since the shift is 3.
void fluid::BuildLowerMasks() {
  const U32 lower = m_MaskOffset[MaxLevel];
  memset(m_RejectMask, 0xFF, lower);
  memset(m_AcceptMask, 0xFF, lower);
  for (S32 y = 0; y < 32; y++)
    for (S32 x = 0; x < 32; x++) {
      const bool rejected = getBit(m_RejectMask, MaxLevel, x, y);
      setBit(m_AcceptMask, MaxLevel, x, y, !rejected);
      for (U32 level = 0; level < MaxLevel; level++) {
        const U32 shift = MaxLevel - level;
        if (rejected)
          setBit(m_AcceptMask, level, x >> shift, y >> shift, false);
        else
          setBit(m_RejectMask, level, x >> shift, y >> shift, false);
      }
    }
}

bool fluid::IsFluidAtXY(F32 x, F32 y) const {
  // Positions are measured in eighths of a square. With 8-unit squares and origin square 2, x = 60
  // gives 60 - 16 = 44, and 44 >> 5 is block 1, which spans 48 to 80.
  const F64 k = 8.0 / F64(m_SquareSize);
  const F64 fx = floor(F64(x) * k), fy = floor(F64(y) * k);
  if (!(fx > -1.0e9 && fx < 1.0e9 && fy > -1.0e9 && fy < 1.0e9))
    return false;
  const S64 dx = S64(fx) - 8 * S64(m_SquareX0);
  const S64 dy = S64(fy) - 8 * S64(m_SquareY0);
  if (dx < 0 || dx > 2047 || dy < 0 || dy > 2047)
    return false;
  const S32 shift = m_HighRes ? 5 : 6;
  const S32 column = S32(dx >> shift), row = S32(dy >> shift);
  // In high resolution 2047 >> 5 is 63, beyond the mask's 32 columns, so the earlier range test is
  // not enough.
  if (column >= 32 || row >= 32)
    return false;
  return !getBit(m_RejectMask, MaxLevel, column, row);
}
