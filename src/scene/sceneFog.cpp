// Fog and haze of a scene state, and the scene graph's fog texture (sceneState.h, sceneGraph.h).
//
// Haze rises with distance alone, from 0 at the fog distance to 1 at the visible distance:
// 1 - (scale (d - fog) - 1)^2 with scale = 1 / (visible - fog). Fog volumes are horizontal layers;
// each state turns them into bands looking up and bands looking down from the camera (clear air
// between layers included), and the fog along a line of sight is the share of its length inside
// each fog band times that band's factor (percentage / (factor of the visible distance x the
// volume's visible distance)).
//
// The fog texture (64 x 64 RGBA, unnamed, rewritten every frame): column 0 is the farthest
// distance, column 63 the nearest; row 0 is the terrain's lowest height, rows going up. Texels
// hold the fog colour with the fog amount as alpha; a point maps to u = distance scale x
// (visible distance x modifier - dist), v = height scale x (z - height offset).
#include <math.h>

#include "graphics/gBitmap.h"
#include "graphics/textureManager.h"
#include "math/mMathFn.h"
#include "platform/fileStream.h"
#include "scene/sceneGraph.h"
#include "scene/sceneHooks.h"
#include "scene/sceneState.h"

F32 SceneGraph::mHazeArray[SceneGraph::csmFogTextureSize];
U32 SceneGraph::mHazeArrayi[SceneGraph::csmFogTextureSize];
F32 SceneGraph::mDistArray[SceneGraph::csmFogTextureSize];
// The modifier the haze tables were built with (-1: never built).
F32 SceneGraph::smHazeArrayMod = -1.0f;
bool SceneGraph::smTakeFogShot = true;

namespace {

// The low byte of the integer part (truncated toward zero); 0 for a value with no integer part
// a 64-bit integer can hold (non-finite or huge).
U8 lowByte(F64 v) {
  if (!(v > -9.0e18 && v < 9.0e18))
    return 0;
  return U8(S64(v) & 0xFF);
}

// 255 x v as a byte, limited to 0..255.
U8 alphaByte(F32 v) {
  const F32 a = 255.0f * v;
  if (!(a > 0.0f))
    return 0;
  return a >= 255.0f ? 255 : U8(U32(a));
}

const Vector<SceneState::FogBand>& bandsFor(const SceneState& s, F32& deltaZ) {
  if (deltaZ < 0.0f) {
    deltaZ = -deltaZ;
    return s.getDownwardBands();
  }
  return s.getUpwardBands();
}

F32 hazeOf(F32 dist, F32 fogDistance, F32 fogScale) {
  const F32 t = fogScale * (dist - fogDistance) - 1.0f;
  return 1.0f - t * t;
}

}  // namespace

// ---- Bands -------------------------------------------------------------------------------------

void SceneState::setupFog() {
  if (mVisibleDistance == mFogDistance)
    mFogScale = 1000.0f;
  else
    mFogScale = F32(1.0 / (F64(mVisibleDistance) - F64(mFogDistance)));

  const F32 camZ = mCamPosition.z;
  mPosFogBands.clear();
  mNegFogBands.clear();
  const U32 count = mFogVolumes ? mNumFogVolumes : 0;
  auto factorOf = [this](const FogVolume& v) {
    return v.percentage / (mVisFactor * v.visibleDistance);
  };

  U32 first = 0;
  while (first < count && !(mFogVolumes[first].maxHeight > camZ))
    first++;
  F32 h = camZ;
  for (U32 i = first; i < count; i++) {
    const FogVolume& v = mFogVolumes[i];
    if (h < v.minHeight) {
      mPosFogBands.push_back(FogBand{false, v.minHeight - h, 0.0f, v.color});
      h = v.minHeight;
    }
    mPosFogBands.push_back(FogBand{true, v.maxHeight - h, factorOf(v), v.color});
    h = v.maxHeight;
  }

  S32 last = S32(count) - 1;
  while (last >= 0 && !(mFogVolumes[last].minHeight < camZ))
    last--;
  h = camZ;
  for (S32 i = last; i >= 0; i--) {
    const FogVolume& v = mFogVolumes[i];
    if (h > v.maxHeight) {
      mNegFogBands.push_back(FogBand{false, h - v.maxHeight, 0.0f, v.color});
      h = v.maxHeight;
    }
    mNegFogBands.push_back(FogBand{true, h - v.minHeight, factorOf(v), v.color});
    h = v.minHeight;
  }
}

F32 SceneState::getHaze(F32 dist) const {
  if (dist <= mFogDistance)
    return 0.0f;
  if (dist > mVisibleDistance)
    return 1.0f;
  return hazeOf(dist, mFogDistance, mFogScale);
}

// A band of no height (a volume of zero thickness, or the camera exactly on a layer's top) is
// stepped over: it holds no length of the line of sight, and its share would be 0 / 0.
F32 SceneState::getFog(F32 dist, F32 deltaZ) const {
  const Vector<FogBand>& bands = bandsFor(*this, deltaZ);
  F32 fog = 0.0f;
  for (const FogBand& band : bands) {
    if (!(band.cap > 0.0f))
      continue;
    if (deltaZ < band.cap) {
      if (band.isFog)
        fog += dist * band.factor;
      break;
    }
    const F32 s = dist * band.cap / deltaZ;
    if (band.isFog)
      fog += s * band.factor;
    dist -= s;
    deltaZ -= band.cap;
  }
  return fog;
}

F32 SceneState::getFog(F32 dist, F32 deltaZ, S32 bandIndex) const {
  const Vector<FogBand>& bands = bandsFor(*this, deltaZ);
  if (bandIndex < 0 || U32(bandIndex) >= bands.size())
    return 0.0f;
  const FogBand& band = bands[U32(bandIndex)];
  if (!band.isFog || !(band.cap > 0.0f))
    return 0.0f;
  if (deltaZ < band.cap)
    return dist * band.factor;
  return (dist * band.cap / deltaZ) * band.factor;
}

void SceneState::getFogs(F32 dist, F32 deltaZ, ColorF* fogs, U32& numFogs, U32 maxFogs) const {
  numFogs = 0;
  const Vector<FogBand>& bands = bandsFor(*this, deltaZ);
  for (const FogBand& band : bands) {
    if (!(band.cap > 0.0f))
      continue;
    const bool inside = deltaZ < band.cap;
    const F32 s = inside ? dist : dist * band.cap / deltaZ;
    if (band.isFog && numFogs < maxFogs)
      fogs[numFogs++] = ColorF{band.color.red, band.color.green, band.color.blue, s * band.factor};
    if (inside)
      break;
    dist -= s;
    deltaZ -= band.cap;
  }
}

F32 SceneState::getHazeAndFog(F32 dist, F32 deltaZ) const {
  F32 sum = 0.0f;
  if (dist > mFogDistance) {
    if (dist > mVisibleDistance)
      return 1.0f;
    sum = hazeOf(dist, mFogDistance, mFogScale);
  }
  sum += getFog(dist, deltaZ);
  return sum > 1.0f ? 1.0f : sum;
}

namespace {

// low, high: the height differences from the camera to the box's near and far horizontal faces.
bool checkFogBandBoxVisible(F32 dist, F32 haze, F32 low, F32 high,
                            const Vector<SceneState::FogBand>& bands) {
  auto farTest = [&](const SceneState::FogBand& b) {
    return haze + b.factor * (b.cap / high) * mSqrt(dist * dist + high * high - low * low) < 1.0f;
  };
  if (bands.empty())
    return true;
  const SceneState::FogBand& b0 = bands[0];
  if (!b0.isFog && low < b0.cap)
    return true;
  if (b0.isFog) {
    if (low < b0.cap) {
      if (haze + dist * b0.factor < 1.0f)
        return true;
      if (high < b0.cap)
        return false;
      return farTest(b0);
    }
    return farTest(b0);
  }
  // Clear air first, and the box at or past its top: a fog band follows a clear band.
  if (bands.size() < 2)
    return true;
  const SceneState::FogBand& b1 = bands[1];
  const F32 s = b0.cap + b1.cap;
  if (low > s)
    return farTest(b1);
  if (haze + (low - b0.cap) * dist * b1.factor / low < 1.0f)
    return true;
  if (high < s)
    return false;
  return farTest(b1);
}

}  // namespace

bool SceneState::isBoxFogVisible(F32 dist, F32 top, F32 bottom) const {
  const F32 haze = dist <= mFogDistance ? 0.0f : hazeOf(dist, mFogDistance, mFogScale);
  const F32 camZ = mCamPosition.z;
  if (top < camZ)
    return checkFogBandBoxVisible(dist, haze, camZ - top, camZ - bottom, mNegFogBands);
  if (bottom > camZ)
    return checkFogBandBoxVisible(dist, haze, bottom - camZ, top - camZ, mPosFogBands);
  if (mPosFogBands.empty() || mNegFogBands.empty() || !mPosFogBands[0].isFog)
    return true;
  const FogBand& b = mPosFogBands[0];
  if (haze + dist * b.factor < 1.0f)
    return true;
  const F32 up = top - camZ;
  if (up > b.cap && haze + b.factor * (b.cap / up) * mSqrt(dist * dist + up * up) < 1.0f)
    return true;
  const FogBand& c = mNegFogBands[0];
  const F32 down = camZ - bottom;
  if (down < c.cap)
    return false;
  return haze + c.factor * (c.cap / down) * mSqrt(dist * dist + down * down) < 1.0f;
}

// ---- The fog texture ---------------------------------------------------------------------------

GBitmap* SceneGraph::fogBitmap() {
  if (mFogTexture.isValid() && mFogTexture.getBitmap())
    return mFogTexture.getBitmap();
  return mOwnFogBitmap;
}

void SceneGraph::ensureFogTexture() {
  if (fogBitmap())
    return;
  GBitmap* bitmap = new GBitmap(csmFogTextureSize, csmFogTextureSize, false, GBitmap::RGBA);
  if (TextureManager::smTextureManagerActive) {
    // The record keeps the bitmap; the builders rewrite it and refresh the device texture.
    mFogTexture = TextureHandle(nullptr, static_cast<const GBitmap*>(bitmap), true);
    mFogTexture2 = mFogTexture;
    if (mFogTexture.getBitmap() == bitmap)
      return;
  }
  // No texture manager (a unit test): the graph keeps the bitmap itself.
  mOwnFogBitmap = bitmap;
}

void SceneGraph::refreshFogTexture() {
  if (mFogTexture.isValid())
    mFogTexture.refresh();
}

void SceneGraph::getFogCoordPair(F32 dist, F32 z, F32& u, F32& v) const {
  u = mFogTexDistScale * (mVisibleDistance * smVisibleDistanceMod - dist);
  v = mFogTexHeightScale * (z - mFogTexHeightOffset);
}

// The haze tables follow the fog and visible distances (the dirty flag) and the modifier: a
// changed "$pref::visibleDistanceMod" moves every column's distance.
bool SceneGraph::hazeTablesStale() const {
  return mFogDirty || smHazeArrayMod != smVisibleDistanceMod;
}

void SceneGraph::rebuildHazeTables(SceneState* state, F32 d0, F32 step, bool withBytes) {
  for (U32 i = 0; i < csmFogTextureSize; i++) {
    const F32 d = d0 - F32(i) * step;
    mHazeArray[i] = state->getHaze(d);
    mDistArray[i] = (d - step) / d;
    if (withBytes)
      mHazeArrayi[i] = U32(alphaByte(mHazeArray[i]));
  }
  smHazeArrayMod = smVisibleDistanceMod;
  mFogDirty = false;
}

bool SceneGraph::terrainHeightRange(F32& lowest, F32& highest) const {
  if (!mCurrTerrain || !TerrainHooks::present())
    return false;
  U16 lo = 0, hi = 0;
  TerrainHooks::getHeightRange(mCurrTerrain, &lo, &hi);
  lowest = F32(lo);
  highest = F32(hi);
  return true;
}

void SceneGraph::buildFogTexture(SceneState* state) {
  ensureFogTexture();
  GBitmap* bitmap = fogBitmap();
  const U32 w = csmFogTextureSize, hgt = csmFogTextureSize;
  F32 lowest = 0.0f, highest = 0.0f;
  if (!terrainHeightRange(lowest, highest)) {
    for (U32 y = 0; y < hgt; y++)
      for (U32 x = 0; x < w; x++) {
        U8* texel = bitmap->getAddress(x, y);
        texel[0] = texel[1] = texel[2] = 255;
        texel[3] = 0;
      }
    refreshFogTexture();
    return;
  }
  const F32 span = getMax(0.03125f * (highest - lowest), 5.0f);
  mFogTexHeightScale = 1.0f / span;
  mFogTexHeightOffset = 0.03125f * lowest;
  const F32 D = mVisibleDistance * smVisibleDistanceMod;
  mFogTexDistScale = 1.0f / D;
  const F32 rowStep = span / F32(hgt);
  const U8 rgb[3] = {lowByte(255.0 * mFogColor.red + 0.5), lowByte(255.0 * mFogColor.green + 0.5),
                     lowByte(255.0 * mFogColor.blue + 0.5)};
  const F32 step = D / F32(w);
  const F32 d0 = D - D / F32(2 * w);
  if (hazeTablesStale())
    rebuildHazeTables(state, d0, step, false);
  const F32 camZ = state->getCameraPosition().z;
  for (U32 y = 0; y < hgt; y++) {
    const F32 z = mFogTexHeightOffset + rowStep * (F32(y) + 0.5f) - camZ;
    F32 fog = state->getFog(d0, z);
    U8* texel = bitmap->getAddress(0, y);
    for (U32 x = 0; x < w; x++, texel += 4) {
      texel[0] = rgb[0];
      texel[1] = rgb[1];
      texel[2] = rgb[2];
      texel[3] = alphaByte(fog + mHazeArray[x]);
      fog *= mDistArray[x];
    }
  }
  refreshFogTexture();
}

void SceneGraph::buildFogTextureSpecial(SceneState* state) {
  ensureFogTexture();
  GBitmap* bitmap = fogBitmap();
  const U32 w = csmFogTextureSize, hgt = csmFogTextureSize;
  F32 lowest = 0.0f, highest = 0.0f;
  if (terrainHeightRange(lowest, highest)) {
    const F32 span = 0.03125f * (highest - lowest);
    mFogTexHeightScale = 1.0f / span;
    mFogTexHeightOffset = 0.03125f * lowest;
    const F32 D = mVisibleDistance * smVisibleDistanceMod;
    mFogTexDistScale = 1.0f / D;
    const F32 rowStep = span / F32(hgt);
    const F64 scene[3] = {mFogColor.red, mFogColor.green, mFogColor.blue};
    const U8 rgb[3] = {lowByte(255.0 * scene[0] + 0.5), lowByte(255.0 * scene[1] + 0.5),
                       lowByte(255.0 * scene[2] + 0.5)};
    const F32 step = D / F32(w);
    const F32 d0 = mVisibleDistance - D / F32(2 * w);
    if (hazeTablesStale())
      rebuildHazeTables(state, d0, step, true);
    const F32 camZ = state->getCameraPosition().z;
    for (U32 y = 0; y < hgt; y++) {
      const F32 z = mFogTexHeightOffset + rowStep * (F32(y) + 0.5f) - camZ;
      ColorF fogs[csmMaxFogVolumes];
      U32 n = 0;
      state->getFogs(d0, z, fogs, n, csmMaxFogVolumes);
      U8* texel = bitmap->getAddress(0, y);
      if (n == 0) {
        for (U32 x = 0; x < w; x++, texel += 4) {
          texel[0] = rgb[0];
          texel[1] = rgb[1];
          texel[2] = rgb[2];
          texel[3] = U8(mHazeArrayi[x]);
        }
      } else if (n == 1) {
        F32 a = fogs[0].alpha;
        const F64 c0[3] = {fogs[0].red, fogs[0].green, fogs[0].blue};
        for (U32 x = 0; x < w; x++, texel += 4) {
          const F32 a1 = getMin(a, 1.0f);
          F32 h = mHazeArray[x];
          if (h + a1 > 1.0f)
            h = 1.0f - a1;
          for (U32 c = 0; c < 3; c++)
            texel[c] = lowByte(F64(h) * 255.0 * scene[c] + F64(a1) * 255.0 * c0[c]);
          texel[3] = lowByte(255.0 * F64(h + a1));
          a *= mDistArray[x];
        }
      } else if (n == 2) {
        F32 a0 = fogs[0].alpha, a1 = fogs[1].alpha;
        const F64 c0[3] = {fogs[0].red, fogs[0].green, fogs[0].blue};
        const F64 c1[3] = {fogs[1].red, fogs[1].green, fogs[1].blue};
        for (U32 x = 0; x < w; x++, texel += 4) {
          const F32 b0 = getMin(a0, 1.0f);
          F32 b1 = a1;
          if (b0 + b1 > 1.0f)
            b1 = 1.0f - b0;
          F32 h = mHazeArray[x];
          if (h + b1 + b0 > 1.0f)
            h = 1.0f - b1 - b0;
          for (U32 c = 0; c < 3; c++)
            texel[c] = lowByte(F64(h) * 255.0 * scene[c] + F64(b0) * 255.0 * c0[c] +
                               F64(b1) * 255.0 * c1[c]);
          texel[3] = lowByte(255.0 * F64(h + b0 + b1));
          a0 *= mDistArray[x];
          a1 *= mDistArray[x];
        }
      }
      // Three or more fogs: the row keeps what it held.
    }
    refreshFogTexture();
  }
  if (smTakeFogShot)
    fogTextureShot();
}

// One snapshot a run at most. The disc is read-only, so the open fails and nothing is written;
// the flag is cleared either way.
void SceneGraph::fogTextureShot() {
  FileStream stream;
  GBitmap* bitmap = fogBitmap();
  if (bitmap && stream.open("fogTextureTest.png", Stream::Write, false)) {
    bitmap->writePNG(stream);
    stream.close();
  }
  smTakeFogShot = false;
}
