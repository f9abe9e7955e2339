// Cloud: one textured cloud layer of the sky, a 5 x 5 grid of points forming a shallow dome above
// the camera (heights are fractions of the shared radius), transparent towards its rim, whose
// texture scrolls with the wind.
//
// Grid: point (row i, column j) at (-R + jR/2, R - iR/2, R height), height the centre, inner
// (the eight round the centre) or edge height; the four corners are pulled in towards the
// middle of their neighbours. Rim alpha 1.3 - d/R (d the horizontal distance from the axis),
// 0 below 0.4 and 1 above 0.8.
//
// Scrolling: step = 1 on the first draw, then (time - last) / 32 with time in sim milliseconds;
// the offset moves by speed x step and keeps only its fraction, so it stays in (-1, 1). The
// texture repeats four times across the layer. lastTime is an F32, so after 2^24 ms of sim time
// steps are measured in coarser units.
//
// Storm fronts: all layers share one radius and one storm state (gStorm): a second alpha per
// point sweeps across the layers one after another, bringing them in (state 1, from layer 0 up)
// or taking them out (state 2, from the top layer down). Each cell is clipped against the sky's
// four planes on the stack; nothing is allocated while drawing. Main thread only.
#ifndef KALVO_TERRAIN_CLOUD_H
#define KALVO_TERRAIN_CLOUD_H

#include "graphics/textureHandle.h"
#include "math/mPlane.h"
#include "math/mPoint.h"

class Cloud {
public:
  enum : U32 { GridSize = 5, NumPoints = 25 };
  // Codes of the axis a storm front moves along.
  static constexpr F32 kAxisX = 120.0f;
  static constexpr F32 kAxisY = 121.0f;

  // The state all layers share.
  struct StormData {
    bool stormOn = false;
    bool fadeIn = false;
    bool fadeOut = false;
    S32 currentCloud = 3;
    F32 stormAxis = 0.0f;
    S32 numLayers = 0;
    F32 fadeSpeed = 0.0f;
    S32 state = 0;  // 1 front coming in, 2 front going out
  };
  static F32 mRadius;
  static StormData mGStormData;

  Cloud();

  void setHeights(F32 centre, F32 inner, F32 edge);
  void setSpeed(const Point2F& speed) { mSpeed = speed; }
  // Keeps the current texture when the handle is empty.
  void setTexture(const TextureHandle& texture);
  bool hasTexture() const { return mTexture.isValid(); }
  static void setRadius(F32 radius) { mRadius = radius; }
  void setTextPer(F32 p) { mTexScale.set(p / 4.0f, p / 4.0f); }
  // Builds the points and rim alphas from the shared radius and the heights.
  void setPoints();
  // Scrolls and draws the layer; `planes` are the sky's four clip planes. `time` in sim ms.
  void render(U32 time, U32 index, S32 numLayers, const PlaneF* planes);
  // The scroll of a draw alone (one step of the current speed).
  void updateCoord();
  // Prepares this layer for a storm front of speed `speed` and fade speed `fadeSpeed`.
  void calcStorm(F32 speed, F32 fadeSpeed);
  // The storm step of the current layer, and its alpha step alone.
  void updateStorm();
  void calcStormAlpha();

  const Point3F& getPoint(U32 i) const { return mPoints[i]; }
  F32 getAlpha(U32 i) const { return mAlpha[i]; }
  F32 getStormAlpha(U32 i) const { return mStormAlpha[i]; }
  const Point2F& getOffset() const { return mOffset; }
  const Point2F& getStormOffset() const { return mStormOffset; }
  const Point2F& getStormSpeed() const { return mStormSpeed; }
  const Point2F& getTexCoord(U32 i) const { return mTexCoords[i]; }
  F32 getStep() const { return mStep; }
  // Vertices drawn by the last render (a test's view of the clipping).
  U32 getLastDrawnVertices() const { return mLastDrawnVertices; }

  // One vertex of a clipped cell.
  struct Vertex {
    Point3F point;
    Point2F texCoord;
    F32 alpha;
    F32 stormAlpha;
  };
  // Clips the polygon `in` (count vertices) against the plane into `out` (room for count + 1);
  // in front means a signed distance of at least 0.005. Returns the new count (0: dropped).
  static U32 clipToPlane(const Vertex* in, U32 count, const PlaneF& plane, Vertex* out);

private:
  void calcTexCoords();

  Point3F mPoints[NumPoints];
  Point2F mSpeed = Point2F(1.0f, 1.0f);
  F32 mCenterHeight = 0.5f;
  F32 mInnerHeight = 0.45f;
  F32 mEdgeHeight = 0.4f;
  F32 mAlpha[NumPoints] = {};
  F32 mLastTime = 0.0f;
  F32 mStep = 0.0f;
  Point2F mOffset = Point2F(0.0f, 0.0f);
  Point2F mTexCoords[NumPoints];
  Point2F mTexScale = Point2F(1.0f, 1.0f);
  TextureHandle mTexture;
  Point2F mStormOffset = Point2F(0.0f, 0.0f);
  Point2F mStormSpeed = Point2F(0.0f, 0.0f);
  F32 mStormAlpha[NumPoints];
  F32 mStormAlphaMin[NumPoints] = {};
  U32 mLastDrawnVertices = 0;
};

#endif
