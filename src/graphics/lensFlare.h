// Lens flares: flare sprites placed along the line from a point in front of the camera towards
// a light, each drawn as a screen-aligned square of its size in pixels.
//
// The line: centre = camera position + the camera matrix's row 1 (elements 4, 5, 6; the view
// direction of the engine's camera matrices); direction = normalise(light - centre); a flare of
// offset t sits at centre - direction + 2 t direction (offset 0 behind the centre away from the
// light, 0.5 at the centre, 1 towards the light). A flare is drawn when its point, taken through
// the current model-view and projection, has a positive w and falls inside the viewport.
//
// Main thread only.
#ifndef KALVO_GRAPHICS_LENSFLARE_H
#define KALVO_GRAPHICS_LENSFLARE_H

#include "core/stream.h"
#include "core/tVector.h"
#include "graphics/textureHandle.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"

struct LFlare {
  ColorF color = {1, 1, 1, 1};
  TextureHandle texture;  // empty: the device's white texture
  F32 size = 0;           // side of the drawn square in pixels
  F32 offset = 0;         // place along the flare line
};

class LensFlare {
public:
  LensFlare() = default;
  ~LensFlare();
  LensFlare(const LensFlare&) = delete;
  LensFlare& operator=(const LensFlare&) = delete;

  // Appends a copy (the texture is shared by counting).
  void addFlare(const LFlare& flare);
  U32 getFlareCount() const { return mFlares.size(); }
  // Draws every flare whose point is visible.
  void render(const MatrixF& cameraMatrix, const Point3F& lightPosition) const;
  // The world position of flare i for this camera and light.
  Point3F flarePosition(U32 i, const MatrixF& cameraMatrix, const Point3F& lightPosition) const;

private:
  void renderFlare(const Point3F& point, const LFlare& flare) const;
  Vector<LFlare*> mFlares;
};

// The window position (bottom-left origin, pixels) of a world point through the current
// model-view, projection and viewport; false when it is behind the eye (w <= 0) or outside the
// viewport.
bool lensFlarePointToScreen(const Point3F& point, Point2F* screen);

#endif
