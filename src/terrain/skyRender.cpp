// The sky's drawing: the box geometry, the fog line's heights and alphas, the fog fill, the sky
// box, the cloud layers and the horizon bans.
//
// The upper ban height is 60 or more, outside the unit sphere, so its ring has no real radius
// (the square root of a negative number): the strip between the rings and the cap above the
// upper ring are then not drawn, so no NaN vertex reaches the device. The lower ring, the box's
// clipping and the corner fans are drawn whatever the heights.
#include <math.h>

#include "console/console.h"
#include "graphics/dgl.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl.h"
#include "math/mMathFn.h"
#include "scene/sceneState.h"
#include "terrain/sky.h"

namespace {

const F32 kBoxK = F32(1.0 / sqrt(3.0));
constexpr F32 kUpperBanFloor = 60.0f;

void bindFace(const TextureHandle& texture) {
  wiiglBindTexture(GL_TEXTURE_2D, texture.getGLName());
}

}  // namespace

void Sky::calcPoints() {
  mSphereRadius = 0.95f * effectiveVisibleDistance();
  Cloud::setRadius(mSphereRadius);
  const F32 k = kBoxK;
  const Point3F ring[5] = {Point3F(-k, -k, k), Point3F(k, -k, k), Point3F(k, k, k),
                           Point3F(-k, k, k), Point3F(-k, -k, k)};
  for (U32 i = 0; i < 5; i++) {
    mBoxPoints[i] = ring[i];
    mBoxPoints[i + 5] = Point3F(ring[i].x, ring[i].y, -k);
  }
  mCornerPoint = mBoxPoints[1];
  mTopCenterPoint.set(0.0f, 0.0f, k);
  mSpherePoint.set(mCornerPoint.x, 0.0f, mCornerPoint.z);
  mSpherePoint.normalize();
  mFogVolumeTop = 0.0f;
  for (U32 i = 0; i < mNumFogVolumes; i++)
    mFogVolumeTop = getMax(mFogVolumeTop, mFogVolumes[i].maxHeight);
  const F32 s = mSkyBoxTextures[0].isValid() ? F32(mSkyBoxTextures[0].getWidth()) : 512.0f;
  const F32 a = 0.5f / s;
  const F32 b = (s - 0.5f) / s;
  mBoxTexCoords[0].set(a, a);
  mBoxTexCoords[1].set(b, a);
  mBoxTexCoords[2].set(a, b);
  mBoxTexCoords[3].set(b, b);
}

void Sky::calcAlphas_Heights(F32 cameraHeight, F32* heights, F32* alphas, F32 depth) const {
  const U32 n = mNumFogVolumes;
  const F32 v = mVisibleDistance;
  auto effective = [&](U32 i) {
    return v + (mFogVolumes[i].visibleDistance - v) * mFogVolumes[i].percentage;
  };
  const F32 last = n ? effective(n - 1) : v;
  F32 d = last;
  for (U32 i = 0; i + 1 < n; i++) {
    const F32 e = effective(i);
    if (e >= last)
      continue;
    const FogVolume& fv = mFogVolumes[i];
    const F32 thickness =
        cameraHeight < fv.minHeight ? fv.maxHeight - fv.minHeight : fv.maxHeight - cameraHeight;
    if (thickness > 0.0f)
      d -= thickness * last / e;
  }
  const F32 sz = mSpherePoint.z;
  F32 h = 0.0f;
  if (d > 0.0f)
    h = mCornerPoint.x * depth / (0.2f * d);
  heights[1] = getMin(sz, h);
  if (heights[1] < kUpperBanFloor)
    heights[1] = kUpperBanFloor;
  if (d > depth) {
    const F32 r = mSqrt(d * d - depth * depth);
    const F32 q = mCornerPoint.x * depth / r;
    heights[0] = getMin(sz, q);
    if (heights[0] == sz && heights[1] == sz) {
      const F32 t = (q - sz) * r / depth;
      alphas[1] = t <= mCornerPoint.x ? t / mCornerPoint.x : 1.0f;
      alphas[0] = 1.0f;
    } else {
      alphas[0] = heights[0] / sz;
      alphas[1] = 0.0f;
    }
  } else {
    alphas[0] = alphas[1] = 1.0f;
    heights[0] = heights[1] = sz;
  }
  const F32 pct = n ? mFogVolumes[0].percentage : 1.0f;
  heights[0] *= pct;
  heights[1] *= pct;
  if (heights[1] < kUpperBanFloor)
    heights[1] = kUpperBanFloor;
}

bool Sky::prepRenderImage(SceneState* state, U32 stateKey, U32, bool) {
  prepSingleRenderImage(state, stateKey, SceneRenderImage::Sky, false);
  return false;
}

void Sky::renderObject(SceneState* state, SceneRenderImage*) {
  if (Con::getBoolVariable("$pref::OpenGL::force16BitTexture") != mLastForce16Bit ||
      Con::getBoolVariable("$pref::OpenGL::forcePalettedTexture") != mLastForcePaletted)
    setVisibility();
  RectI viewport;
  dglGetViewport(&viewport);
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPushMatrix();
  state->setupObjectProjection(this);
  wiiglPushMatrix();

  // The whole view in the fog colour.
  wiiglMatrixMode(GL_PROJECTION);
  wiiglLoadIdentity();
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglLoadIdentity();
  wiiglEnable(GL_BLEND);
  wiiglBlendFunc(GL_ONE, GL_ZERO);
  wiiglColor4ub(mFogColorBytes.red, mFogColorBytes.green, mFogColorBytes.blue, 255);
  wiiglBegin(GL_TRIANGLE_FAN);
  wiiglVertex3f(-1.0f, -1.0f, -1.0f);
  wiiglVertex3f(-1.0f, 1.0f, -1.0f);
  wiiglVertex3f(1.0f, 1.0f, -1.0f);
  wiiglVertex3f(1.0f, -1.0f, -1.0f);
  wiiglEnd();
  wiiglPopMatrix();

  // The sky round the camera: its rotation only.
  state->setupObjectProjection(this);
  wiiglPushMatrix();
  const Point3F& cam = state->getCameraPosition();
  wiiglTranslatef(cam.x, cam.y, cam.z);
  wiiglEnable(GL_TEXTURE_2D);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  wiiglDepthMask(0);
  render(state);

  wiiglDisable(GL_TEXTURE_2D);
  wiiglDisable(GL_BLEND);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  wiiglDepthMask(1);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  dglSetViewport(viewport);
}

void Sky::render(SceneState* state) {
  const F32 visible = effectiveVisibleDistance();
  if (visible != mLastVisibleDistance) {
    calcPoints();
    for (Cloud& c : mCloudLayer)
      c.setPoints();
    mLastVisibleDistance = visible;
  }
  const F32 camZ = state->getCameraPosition().z;
  const F32 depth = mNumFogVolumes ? mFogVolumeTop - camZ : 0.0f;
  F32 heights[2] = {0.0f, kUpperBanFloor};
  F32 alphas[2] = {0.0f, 0.0f};
  if (depth > 0.0f)
    calcAlphas_Heights(camZ, heights, alphas, depth);
  if (heights[0] >= mSpherePoint.z)
    heights[0] = heights[1] = mSpherePoint.z;

  if (alphas[1] < 1.0f || mNumFogVolumes == 0)
    renderSkyBox(heights[0], alphas[1]);

  mCloudLayersDrawn = 0;
  if (alphas[1] < 1.0f || depth < 0.0f) {
    if (smCloudsOn && mStormCloudsShow && smSkyOn) {
      const F32 theta = mAtan(heights[0], mCornerPoint.x);
      const F32 s = mSin(theta);
      const F32 c = mCos(theta);
      const PlaneF planes[4] = {PlaneF(s, 0.0f, c, 0.0f), PlaneF(-s, 0.0f, c, 0.0f),
                                PlaneF(0.0f, s, c, 0.0f), PlaneF(0.0f, -s, c, 0.0f)};
      const U32 n = U32(getMax(getMin(smNumCloudsOn, S32(mNumCloudLayers)), 0));
      for (U32 i = 0; i < n; i++)
        mCloudLayer[i].render(Sim::getCurrentTime(), i, S32(mNumCloudLayers), planes);
      mCloudLayersDrawn = n;
    }
    if (!mNoRenderBans) {
      calcBans(heights);
      wiiglDisable(GL_TEXTURE_2D);
      wiiglEnable(GL_BLEND);
      wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      renderBans(alphas, heights);
    }
    wiiglDisable(GL_BLEND);
    wiiglEnable(GL_TEXTURE_2D);
  }
  if (mFogVolumesDirty) {
    handToSceneGraph();
    mFogVolumesDirty = false;
  }
  if (mStormFogShow && mStormFogCurrent >= 0 && mStormFogCurrent < S32(MaxFogVolumes) &&
      mStormData[mStormFogCurrent].state != 0)
    updateFog();
  if (mStormFogShow && mRealFogOn)
    updateRealFog();
}

void Sky::renderSkyBox(F32 height, F32 alpha) {
  const bool solid = !mSkyTexturesOn || !smSkyOn;
  if (solid) {
    wiiglDisable(GL_TEXTURE_2D);
    wiiglColor3ub(mSolidColorBytes[0], mSolidColorBytes[1], mSolidColorBytes[2]);
  }
  const bool topOnly = height == mSpherePoint.z;
  const U32 faces = mRenderBoxBottom ? 6 : 5;
  const F32 a = mBoxTexCoords[0].x;
  const F32 b = mBoxTexCoords[1].x;
  // The divisor of v: the whole-number part of |P0.z| + |P5.z| (1 for this cube).
  const F32 divisor = mFloor(mFabs(mBoxPoints[0].z) + mFabs(mBoxPoints[5].z));
  for (U32 f = 0; f < faces; f++) {
    if (topOnly && (f != 4 || alpha >= 1.0f))
      continue;
    if (!solid) {
      if (!mSkyBoxTextures[f].isValid())
        continue;
      bindFace(mSkyBoxTextures[f]);
    }
    if (f < 4) {
      Point3F p0 = mBoxPoints[f];
      Point3F p1 = mBoxPoints[f + 1];
      Point3F p2 = mBoxPoints[f + 6];
      Point3F p3 = mBoxPoints[f + 5];
      if (!mNoRenderBans) {
        // Keep what lies above z = height; the top edge is at k, the bottom at -k.
        if (p0.z <= height)
          continue;
        if (p3.z < height) {
          p2.z = height;
          p3.z = height;
        }
      }
      const F32 v = (p0.z - p3.z) / divisor;
      wiiglBegin(GL_TRIANGLE_FAN);
      wiiglTexCoord2f(a, a);
      wiiglVertex3f(p0.x, p0.y, p0.z);
      wiiglTexCoord2f(b, a);
      wiiglVertex3f(p1.x, p1.y, p1.z);
      wiiglTexCoord2f(b, v);
      wiiglVertex3f(p2.x, p2.y, p2.z);
      wiiglTexCoord2f(a, v);
      wiiglVertex3f(p3.x, p3.y, p3.z);
      wiiglEnd();
    } else {
      const U32 top[4] = {3, 2, 1, 0};
      const U32 bottom[4] = {5, 6, 7, 8};
      const U32* idx = f == 4 ? top : bottom;
      const U32 tc[4] = {0, 1, 3, 2};
      wiiglBegin(GL_TRIANGLE_FAN);
      for (U32 i = 0; i < 4; i++) {
        wiiglTexCoord2f(mBoxTexCoords[tc[i]].x, mBoxTexCoords[tc[i]].y);
        const Point3F& p = mBoxPoints[idx[i]];
        wiiglVertex3f(p.x, p.y, p.z);
      }
      wiiglEnd();
    }
  }
  if (solid)
    wiiglEnable(GL_TEXTURE_2D);
}

void Sky::calcBans(const F32* heights) {
  const F32 k = kBoxK;
  mUpperBanReal = true;
  for (U32 ring = 0; ring < 2; ring++) {
    const F32 h = heights[ring];
    const F32 inside = 1.0f - (h / k) * (h / k);
    // No real radius: the upper ring's strip and cap are not drawn (see the file's comment);
    // the lower ring (at the sphere point's height it is just outside too) keeps radius 0.
    if (inside < 0.0f && ring == 1)
      mUpperBanReal = false;
    const F32 radius = mCornerPoint.x * mSqrt(getMax(inside, 0.0f));
    for (U32 i = 0; i < 18; i++) {
      const F32 angle = F32(i) * F32(M_PI / 8.0);
      // (-radius, 0, 0) turned about the vertical.
      mBanPoints[ring][i].set(-radius * mCos(angle), -radius * mSin(angle), h);
    }
  }
  const F32 low = heights[0] - 1.0f;
  mCornerBanPoints[0].set(-k, k, low);
  mCornerBanPoints[1].set(-k, 0.0f, low);
  for (U32 i = 0; i < 5; i++)
    mCornerBanPoints[2 + i] = mBanPoints[0][i];
  mCornerBanPoints[7].set(0.0f, k, low);
}

void Sky::renderBans(const F32* alphas, const F32* heights) {
  const U8 r = mFogColorBytes.red;
  const U8 g = mFogColorBytes.green;
  const U8 b = mFogColorBytes.blue;
  const U8 lowerAlpha = U8(255.0f * mClampF(alphas[0], 0.0f, 1.0f));
  const U8 upperAlpha = U8(255.0f * mClampF(alphas[1], 0.0f, 1.0f));
  if (mUpperBanReal) {
    if (heights[0] < mSpherePoint.z) {
      wiiglBegin(GL_TRIANGLE_STRIP);
      for (U32 i = 0; i < 17; i++) {
        wiiglColor4ub(r, g, b, 255);
        wiiglVertex3f(mBanPoints[0][i].x, mBanPoints[0][i].y, mBanPoints[0][i].z);
        wiiglColor4ub(r, g, b, lowerAlpha);
        wiiglVertex3f(mBanPoints[1][i].x, mBanPoints[1][i].y, mBanPoints[1][i].z);
      }
      wiiglEnd();
    }
    wiiglBegin(GL_TRIANGLE_FAN);
    wiiglColor4ub(r, g, b, upperAlpha);
    wiiglVertex3f(mTopCenterPoint.x, mTopCenterPoint.y, mTopCenterPoint.z);
    for (U32 i = 0; i < 17; i++) {
      wiiglColor4ub(r, g, b, lowerAlpha);
      wiiglVertex3f(mBanPoints[1][i].x, mBanPoints[1][i].y, mBanPoints[1][i].z);
    }
    wiiglEnd();
  }
  wiiglPushMatrix();
  for (U32 turn = 0; turn < 4; turn++) {
    if (turn)
      wiiglRotatef(90.0f, 0.0f, 0.0f, 1.0f);
    wiiglBegin(GL_TRIANGLE_FAN);
    wiiglColor4ub(r, g, b, 255);
    for (const Point3F& p : mCornerBanPoints)
      wiiglVertex3f(p.x, p.y, p.z);
    wiiglEnd();
  }
  wiiglPopMatrix();
}
