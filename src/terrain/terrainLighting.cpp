// Terrain lighting: the frame's dynamic point lights for the renderer (buildLightArray,
// TestSquareLights) and the block's whole-field light map for one directional light with
// self-shadowing (TerrainBlock::relight).
//
// relight sweeps the field along the light's major horizontal axis, one row of lexels across
// that axis after another, from the side the light comes from. A buffer carries each lexel's
// shadow height to the next row: moved (d.minor / |d.major|) lexels along the row and lowered
// by (d.z / |d.major|) world units per lexel step. A lexel whose terrain rises to its shadow
// height is lit and starts a new shadow at its own height. Every lexel is touched once.
#include <math.h>

#include <vector>

#include "console/console.h"
#include "graphics/gBitmap.h"
#include "scene/sceneGraph.h"
#include "scene/sceneHooks.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainRender.h"

// ---- Dynamic lights ----------------------------------------------------------------------------

void TerrainRender::buildLightArray() {
  mDynamicLightCount = 0;
  if (!gClientSceneGraph || !mCurrentBlock)
    return;
  Vector<LightInfo*> lights;
  LightingHooks::getAllLights(gClientSceneGraph->getLightManager(), &lights);
  const MatrixF& worldToObj = mCurrentBlock->getWorldTransform();
  for (const LightInfo* light : lights) {
    if (mDynamicLightCount >= MaxTerrainLights)
      break;
    if (!light || light->mType != LightInfo::Point || !light->qvAllowDiffuseZoneLighting(0))
      continue;
    TerrLightInfo& record = mTerrainLights[mDynamicLightCount++];
    worldToObj.mulP(light->mPos, &record.pos);
    record.radius = light->mRadius;
    record.radiusSquared = light->mRadius * light->mRadius;
    record.color = ColorF{light->mColor.red, light->mColor.green, light->mColor.blue, 1.0f};
  }
}

U32 TerrainRender::TestSquareLights(const GridSquare* square, S32 level, const Point2I& pos,
                                    U32 mask) {
  const F32 side = F32(mSquareSize << level);
  const Point3F min(mBlockPos.x + F32(pos.x * mSquareSize), mBlockPos.y + F32(pos.y * mSquareSize),
                    F32(square->minHeight) / 32.0f);
  const Point3F max(min.x + side, min.y + side, F32(square->maxHeight) / 32.0f);
  U32 result = 0;
  for (U32 bits = mask; bits; bits &= bits - 1) {
    const S32 i = __builtin_ctz(bits);
    // A bit without a record this frame reaches nothing.
    if (i >= mDynamicLightCount)
      continue;
    const TerrLightInfo& light = mTerrainLights[i];
    auto gap = [](F32 p, F32 lo, F32 hi) { return p < lo ? lo - p : (p > hi ? p - hi : 0.0f); };
    const F32 gx = gap(light.pos.x, min.x, max.x);
    const F32 gy = gap(light.pos.y, min.y, max.y);
    const F32 gz = gap(light.pos.z, min.z, max.z);
    if (gx * gx + gy * gy + gz * gz < light.radiusSquared)
      result |= 1u << i;
  }
  return result;
}

// ---- Light map ---------------------------------------------------------------------------------

namespace {
constexpr S32 kGrid = S32(Terrain::BlockSize);  // grid points a side (the field wraps)
constexpr S32 kGridMask = S32(Terrain::BlockMask);
// 0..1; NaN counts as 0.
F32 clampUnit(F32 c) { return c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f; }
}  // namespace

U16 TerrainBlock::convertColor(const ColorF& color) {
  const U32 r = U32(31.0f * clampUnit(color.red));
  const U32 g = U32(31.0f * clampUnit(color.green));
  const U32 b = U32(31.0f * clampUnit(color.blue));
  return U16(1u | (r << 1) | (g << 6) | (b << 11));
}

void TerrainBlock::relight(const ColorF& color, const ColorF& ambient, const Point3F& direction,
                           U8* litOut) {
  const Point3F d = direction;
  if (!isfinite(d.x) || !isfinite(d.y) || !isfinite(d.z))
    return;
  if (d.x == 0.0f && d.y == 0.0f)
    return;
  if (!lightMap || !mHeightMap || mSquareSize < 1)
    return;
  U16* pixels = reinterpret_cast<U16*>(lightMap->getWritableBits(0));

  S32 level = Con::getIntVariable("$pref::sceneLighting::terrainGenerateLevel", 0);
  level = level < 0 ? 0 : (level > 4 ? 4 : level);
  const S32 perSquare = 2 << level;                 // lexels a square side
  const S32 side = S32(LightMapSize) << level;      // lexels a field side
  const S32 rowsPerPixel = 1 << level;
  const F32 lexel = F32(mSquareSize) / F32(perSquare);  // world units

  const bool majorX = fabsf(d.x) >= fabsf(d.y);
  const F32 major = majorX ? d.x : d.y;
  const F32 minor = majorX ? d.y : d.x;
  const F32 shift = minor / fabsf(major);
  const F32 drop = d.z / fabsf(major) * lexel;
  const Point3F towards = d * (1.0f / d.len());  // unit: the shading ignores the length

  // Unit normals at the grid points (getNormal at a corner answers the square above and to the
  // right of it) and the four corner weights of every lexel position in a square.
  std::vector<Point3F> corner(size_t(kGrid) * kGrid);
  for (S32 y = 0; y < kGrid; y++)
    for (S32 x = 0; x < kGrid; x++) {
      Point3F n(0, 0, 1);
      sampleSquare(Point2F(F32(x * mSquareSize), F32(y * mSquareSize)), &n, nullptr, true, true);
      corner[size_t(x + y * kGrid)] = n;
    }
  std::vector<F32> weight(size_t(perSquare) * perSquare * 4);
  for (S32 ky = 0; ky < perSquare; ky++)
    for (S32 kx = 0; kx < perSquare; kx++) {
      const F32 fx = (F32(kx) + 0.5f) / F32(perSquare), fy = (F32(ky) + 0.5f) / F32(perSquare);
      const F32 dx[4] = {fx, 1.0f - fx, fx, 1.0f - fx};
      const F32 dy[4] = {fy, fy, 1.0f - fy, 1.0f - fy};
      for (S32 c = 0; c < 4; c++) {
        const F32 dist = sqrtf(dx[c] * dx[c] + dy[c] * dy[c]);
        weight[size_t((kx + ky * perSquare) * 4 + c)] = 1.0f - (dist < 1.0f ? dist : 1.0f);
      }
    }

  // No shadow reaches the lexel: far below any terrain, yet finite, so that interpolating
  // towards it stays a number.
  const F32 none = -1.0e30f;
  std::vector<F32> previous(size_t(side), none);
  std::vector<F32> current(size_t(side), none);
  std::vector<ColorF> sum(LightMapSize);
  const S32 first = major > 0.0f ? 0 : side - 1;
  const S32 step = major > 0.0f ? 1 : -1;
  for (S32 n = 0; n < side; n++) {
    const S32 row = first + n * step;
    if (n % rowsPerPixel == 0)
      for (ColorF& c : sum)
        c = ColorF{0, 0, 0, 1};
    for (S32 j = 0; j < side; j++) {
      const S32 lx = majorX ? row : j, ly = majorX ? j : row;
      const S32 sx = lx / perSquare, sy = ly / perSquare;
      const S32 kx = lx - sx * perSquare, ky = ly - sy * perSquare;
      F32 height = 0.0f;
      sampleSquare(Point2F((F32(lx) + 0.5f) * lexel, (F32(ly) + 0.5f) * lexel), nullptr, &height,
                   false, true);

      // The previous row's shadow where the light came from; none from outside the field.
      const F32 q = F32(j) - shift;
      const F32 q0 = floorf(q);
      const F32 f = q - q0;
      const S32 i0 = S32(q0);
      F32 shadow = none;
      if (i0 >= 0 && i0 < side) {
        if (f == 0.0f)
          shadow = previous[size_t(i0)];
        else if (i0 + 1 < side)
          shadow = previous[size_t(i0)] + f * (previous[size_t(i0) + 1] - previous[size_t(i0)]);
      }
      shadow += drop;
      const bool lit = height >= shadow;
      current[size_t(j)] = lit ? height : shadow;
      if (litOut)
        litOut[size_t(lx) + size_t(ly) * size_t(side)] = lit ? 1 : 0;

      ColorF& c = sum[size_t(j >> level)];
      c.red += ambient.red;
      c.green += ambient.green;
      c.blue += ambient.blue;
      if (lit) {
        const F32* w = &weight[size_t((kx + ky * perSquare) * 4)];
        const S32 x1 = (sx + 1) & kGridMask, y1 = (sy + 1) & kGridMask;
        const Point3F normal =
            corner[size_t(sx + sy * kGrid)] * w[0] + corner[size_t(x1 + sy * kGrid)] * w[1] +
            corner[size_t(sx + y1 * kGrid)] * w[2] + corner[size_t(x1 + y1 * kGrid)] * w[3];
        const F32 len = normal.len();
        const F32 facing = len > 0.0f ? -mDot(normal, towards) / len : 0.0f;
        if (facing > 0.0f) {
          c.red += color.red * facing;
          c.green += color.green * facing;
          c.blue += color.blue * facing;
        }
      }
    }
    previous.swap(current);

    // A pixel row is complete after 2^L lexel rows (the sweep may run either way).
    if (n % rowsPerPixel == rowsPerPixel - 1) {
      const S32 p = (row >> level) & S32(LightMapSize - 1);
      for (S32 k = 0; k < S32(LightMapSize); k++) {
        const S32 x = majorX ? p : k, y = majorX ? k : p;
        pixels[(x & S32(LightMapSize - 1)) + (y & S32(LightMapSize - 1)) * S32(LightMapSize)] =
            convertColor(sum[size_t(k)]);
      }
    }
  }
}
