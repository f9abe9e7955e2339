// Cloud layers: the grid, scrolling, clipping against the sky's planes, and storm fronts.
#include "terrain/cloud.h"

#include <math.h>

#include "graphics/wiigl.h"
#include "math/mMathFn.h"

// `setPoints` bakes the radius into the points, so a new radius needs another `setPoints`, and
// then `calcStorm`, on each layer.
F32 Cloud::mRadius = 1.0f;
Cloud::StormData Cloud::mGStormData;

namespace {

// Points within this distance of a plane count as lying on it: they are kept and cause no cut.
constexpr F32 kClipEpsilon = 0.005f;
// Four planes can each add one vertex to the quad of a cell.
constexpr U32 kMaxClipped = 4 + 4;

}  // namespace

Cloud::Cloud() {
  // Full storm alpha leaves the rim alpha alone in charge until a storm step changes it.
  for (F32& a : mStormAlpha)
    a = 1.0f;
  for (Point2F& t : mTexCoords)
    t.set(0.0f, 0.0f);
  for (Point3F& p : mPoints)
    p.set(0.0f, 0.0f, 0.0f);
}

// The heights take effect at the next `setPoints`.
void Cloud::setHeights(F32 centre, F32 inner, F32 edge) {
  mCenterHeight = centre;
  mInnerHeight = inner;
  mEdgeHeight = edge;
}

void Cloud::setTexture(const TextureHandle& texture) {
  if (texture.isValid())
    mTexture = texture;
}

void Cloud::setPoints() {
  const F32 r = mRadius;
  for (U32 i = 0; i < GridSize; i++)
    for (U32 j = 0; j < GridSize; j++) {
      F32 height = mEdgeHeight;
      if (i == 2 && j == 2)
        height = mCenterHeight;
      else if (i >= 1 && i <= 3 && j >= 1 && j <= 3)
        height = mInnerHeight;
      mPoints[i * GridSize + j].set(-r + F32(j) * r / 2.0f, r - F32(i) * r / 2.0f, r * height);
    }
  // The corners, pulled in: twice the way from the inner neighbour to the middle of the two
  // border neighbours.
  auto pull = [&](U32 corner, U32 inner, U32 a, U32 b) {
    // This amounts to a + b - inner. On this even grid x and y come out unchanged and only the
    // height moves, to twice the edge height less the inner one: 0.8 - 0.45 = 0.35 of the radius
    // with the default heights.
    const Point3F mid = (mPoints[a] + mPoints[b]) * 0.5f;
    mPoints[corner] = mPoints[inner] + (mid - mPoints[inner]) * 2.0f;
  };
  pull(0, 6, 1, 5);
  pull(4, 8, 3, 9);
  pull(20, 16, 15, 21);
  pull(24, 18, 19, 23);
  for (U32 i = 0; i < NumPoints; i++) {
    // This runs after the corners are final. The centre gives 1.3, so 1; a diagonal inner point (d
    // = 0.707 r) keeps about 0.59; border points, at d = r or more, give at most 0.3, so 0.
    const F32 d = mSqrt(mPoints[i].x * mPoints[i].x + mPoints[i].y * mPoints[i].y);
    F32 a = 1.3f - d / r;
    if (a < 0.4f)
      a = 0.0f;
    else if (a > 0.8f)
      a = 1.0f;
    mAlpha[i] = a;
  }
}

void Cloud::updateCoord() {
  mOffset += mSpeed * mStep;
  // Dropping whole repeats does not show in a repeating texture. Rounding goes towards zero for an
  // offset of the speed's sign: 1.25 becomes 0.25, and -1.25 becomes -0.25 when the speed is
  // negative.
  mOffset.x -= mSpeed.x < 0.0f ? mCeil(mOffset.x) : mFloor(mOffset.x);
  mOffset.y -= mSpeed.y < 0.0f ? mCeil(mOffset.y) : mFloor(mOffset.y);
}

void Cloud::calcTexCoords() {
  for (U32 r = 0; r < GridSize; r++)
    for (U32 c = 0; c < GridSize; c++)
      mTexCoords[r * GridSize + c].set(F32(c) * mTexScale.x + mOffset.x,
                                       F32(r) * mTexScale.y - mOffset.y);
}

// Walks the edges from a vertex strictly in front, keeping the winding. `in` and `out` must be
// different buffers, as input is still read while output is written.
U32 Cloud::clipToPlane(const Vertex* in, U32 count, const PlaneF& plane, Vertex* out) {
  auto side = [&](const Point3F& p) {
    const F32 dist = mDot(plane, p) + plane.d;
    return dist >= kClipEpsilon ? 1 : (dist <= -kClipEpsilon ? -1 : 0);
  };
  U32 start = count;
  for (U32 i = 0; i < count; i++)
    if (side(in[i].point) > 0) {
      start = i;
      break;
    }
  // A polygon that merely touches the plane is dropped too.
  if (start == count)
    return 0;
  U32 n = 0;
  for (U32 k = 0; k < count; k++) {
    const Vertex& a = in[(start + k) % count];
    const Vertex& b = in[(start + k + 1) % count];
    const S32 sa = side(a.point);
    const S32 sb = side(b.point);
    if (sa >= 0)
      out[n++] = a;
    if ((sa > 0 && sb < 0) || (sa < 0 && sb > 0)) {
      const F32 da = mDot(plane, a.point) + plane.d;
      const F32 db = mDot(plane, b.point) + plane.d;
      // The two distances have opposite signs and are each at least 0.005 in size, so the divisor
      // cannot be 0. Distances 3 and -1 give t = 0.75.
      const F32 t = da / (da - db);
      Vertex& v = out[n++];
      v.point = a.point + (b.point - a.point) * t;
      v.texCoord = a.texCoord + (b.texCoord - a.texCoord) * t;
      v.alpha = a.alpha + (b.alpha - a.alpha) * t;
      v.stormAlpha = a.stormAlpha + (b.stormAlpha - a.stormAlpha) * t;
    }
  }
  return n;
}

void Cloud::render(U32 time, U32 index, S32 numLayers, const PlaneF* planes) {
  mGStormData.numLayers = numLayers;
  // A last time of 0 marks the first draw. Later, 64 ms between draws gives a step of 2. The time
  // is noted even when the layer is then skipped, so it does not jump on its return.
  mStep = mLastTime == 0.0f ? 1.0f : (F32(time) - mLastTime) / 32.0f;
  mLastTime = F32(time);
  mLastDrawnVertices = 0;
  // During a storm the layers above the current one stay hidden, those below keep their last storm
  // alpha, and only the current one is stepped.
  if (!mTexture.isValid() || (mGStormData.stormOn && S32(index) > mGStormData.currentCloud))
    return;
  updateCoord();
  calcTexCoords();
  if (mGStormData.stormOn && S32(index) == mGStormData.currentCloud)
    updateStorm();

  // Texturing is not switched on here, so it must already be on.
  wiiglBindTexture(GL_TEXTURE_2D, mTexture.getGLName());
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  wiiglEnable(GL_BLEND);
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  for (U32 r = 0; r < 4; r++)
    for (U32 c = 0; c < 4; c++) {
      const U32 b = r * GridSize + c;
      // The corners go round the cell, as both the clipping and the triangle fan need.
      const U32 corners[4] = {b, b + 5, b + 6, b + 1};
      Vertex bufA[kMaxClipped];
      Vertex bufB[kMaxClipped];
      U32 count = 4;
      for (U32 k = 0; k < 4; k++) {
        const U32 p = corners[k];
        bufA[k] = {mPoints[p], mTexCoords[p], mAlpha[p], mStormAlpha[p]};
      }
      Vertex* cur = bufA;
      Vertex* next = bufB;
      for (U32 k = 0; k < 4 && count; k++) {
        // Each plane clips the previous plane's result, the two buffers swapping roles.
        count = clipToPlane(cur, count, planes[k], next);
        Vertex* t = cur;
        cur = next;
        next = t;
      }
      if (!count)
        continue;
      wiiglBegin(GL_TRIANGLE_FAN);
      for (U32 k = 0; k < count; k++) {
        wiiglColor4f(1.0f, 1.0f, 1.0f, cur[k].alpha * cur[k].stormAlpha);
        wiiglTexCoord2f(cur[k].texCoord.x, cur[k].texCoord.y);
        wiiglVertex3f(cur[k].point.x, cur[k].point.y, cur[k].point.z);
      }
      wiiglEnd();
      mLastDrawnVertices += count;
    }
  wiiglDisable(GL_BLEND);
}

// ---- Storm fronts ------------------------------------------------------------------------------

void Cloud::calcStorm(F32 speed, F32 fadeSpeed) {
  const F32 r = mRadius;
  const F32 vx = mSpeed.x;
  const F32 vy = mSpeed.y;
  const F32 m = vx != 0.0f ? vy / vx : 0.0f;
  // The front is timed along the stronger axis, where it moves at full speed. It starts two radii
  // out, where every storm alpha is 0: with vx = 3, radius 100 and speed 5, x starts at 200 and
  // moves by -5 a step.
  if (mFabs(vx) >= mFabs(vy)) {
    mStormOffset.x = vx < 0.0f ? -2.0f * r : 2.0f * r;
    mStormOffset.y = m * mStormOffset.x;
    mStormSpeed.x = mStormOffset.x > 0.0f ? -speed : speed;
    mStormSpeed.y = mStormOffset.y > 0.0f ? -speed * m : speed * m;
    mGStormData.stormAxis = kAxisX;
  } else {
    // vy is not 0 here: |vy| > |vx| >= 0.
    mStormOffset.y = vy < 0.0f ? 2.0f * r : -2.0f * r;
    mStormOffset.x = m * mStormOffset.y;
    mStormSpeed.y = mStormOffset.y > 0.0f ? -speed : speed;
    mStormSpeed.x = mStormOffset.x > 0.0f ? -speed * vx / vy : speed * vx / vy;
    mGStormData.stormAxis = kAxisY;
  }
  // Fade speed and axis are shared, so the last layer prepared sets them for all.
  mGStormData.fadeSpeed = fadeSpeed;
  // The points must be built by now. This is the sweep's alpha for a front at offset 0, so the
  // sweep takes over from a finished fade-out without a jump.
  for (U32 i = 0; i < NumPoints; i++)
    mStormAlphaMin[i] = mClampF(1.0f - mPoints[i].len() / r, 0.0f, 1.0f);
  // An outgoing front starts at the centre, so the state must be set before this call.
  if (mGStormData.state == 2)
    mStormOffset.set(0.0f, 0.0f);
}

void Cloud::updateStorm() {
  StormData& s = mGStormData;
  // The front stands still during a fade.
  if (!s.fadeIn && !s.fadeOut) {
    mStormOffset += mStormSpeed * mStep;
    const bool alongX = s.stormAxis == kAxisX;
    const F32 offset = alongX ? mStormOffset.x : mStormOffset.y;
    const F32 speed = alongX ? mStormSpeed.x : mStormSpeed.y;
    if (s.state == 1) {
      // Once the front has passed the centre, the fade lifts the layer to full alpha.
      if ((speed > 0.0f && offset > 0.0f) || (speed < 0.0f && offset < 0.0f))
        s.fadeIn = true;
    } else if (s.state == 2) {
      const F32 edge = 2.0f * mRadius;
      if ((speed > 0.0f && offset > edge) || (speed < 0.0f && offset < -edge)) {
        s.currentCloud -= 1;
        s.stormOn = s.currentCloud >= 0;
        if (s.stormOn) {
          s.fadeOut = true;
          // The fade just started belongs to the next layer down. Going on to `calcStormAlpha`
          // would apply it to this one and raise its alphas back to their minimum.
          return;
        }
      }
    }
  }
  calcStormAlpha();
}

void Cloud::calcStormAlpha() {
  StormData& s = mGStormData;
  if (s.fadeIn) {
    bool done = true;
    for (F32& a : mStormAlpha) {
      a = getMin(a + s.fadeSpeed * mStep, 1.0f);
      done = done && a >= 1.0f;
    }
    if (done) {
      // Hands the storm to the next layer up; with 3 layers, finishing layer 2 ends it.
      s.currentCloud += 1;
      s.fadeIn = false;
      s.stormOn = s.currentCloud < s.numLayers;
    }
  } else if (s.fadeOut) {
    bool done = true;
    for (U32 i = 0; i < NumPoints; i++) {
      mStormAlpha[i] = getMax(mStormAlpha[i] - s.fadeSpeed * mStep, mStormAlphaMin[i]);
      done = done && mStormAlpha[i] <= mStormAlphaMin[i];
    }
    if (done)
      s.fadeOut = false;
  } else {
    for (U32 i = 0; i < NumPoints; i++) {
      // Height counts in the distance, so the sweep alone cannot reach 1: a centre point at half
      // the radius peaks at 0.5.
      const Point3F d(mPoints[i].x - mStormOffset.x, mPoints[i].y - mStormOffset.y,
                      mPoints[i].z);
      mStormAlpha[i] = mClampF(1.0f - d.len() / mRadius, 0.0f, 1.0f);
    }
  }
}
