// The drawing steps the light flare (fxLightFlare.cpp) and the sun flare (fxSunLight.cpp) share:
// a camera-facing quad at a world point, blended by one of three modes and faded by a line of
// sight. Internal to src/fx.
//
// The quad lies in the x-z plane of camera space (x right, y into the view, z up), so after the
// model-view's rotation is replaced by the identity it faces the viewer; its half-size is in
// world units at the point's distance.
#ifndef KALVO_FX_FXFLARE_LOCAL_H
#define KALVO_FX_FXFLARE_LOCAL_H

#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "math/mRect.h"
#include "core/stream.h"
#include "graphics/textureHandle.h"

class BitStream;
class SceneObject;
class SceneState;
class Box3F;

namespace FxFlare {

// The terrain block's type bit, which the lines of sight stop at (src/terrain sets it; its name
// lives in a later layer).
constexpr U32 kTerrainObjectType = 0x4;

// The interned copy of a name (null counts as "").
const char* intern(const char* name);
// A flare texture (texture kind 0, clamped), or an empty handle for an empty name.
TextureHandle loadTexture(const char* name);

// Sets up drawing at `point` for one scope: pushes the projection (the state's base projection)
// and the model-view times `transform` with its translation replaced by `point`, then keeps only
// the translation (the rotation becomes the identity); blending and 2D texturing on; the depth
// test on only when `depthTest`; depth writes off when `noDepthWrites`. The destructor restores
// the texture environment (replace), depth test on, depth writes on (when they were turned off),
// texturing and blending off, both matrices and the viewport.
class Scope {
public:
  Scope(SceneState* state, const MatrixF& transform, const Point3F& point, bool depthTest,
        bool noDepthWrites = false);
  ~Scope();
  // Whether the point lies in front of the camera (camera space y above 0): a point behind the
  // camera has no place on the screen, and its flare no size.
  bool inFront() const { return mInFront; }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

private:
  RectI mViewport;
  bool mNoDepthWrites;
  bool mInFront;
};

// Blend function by mode: 0 (source alpha, one), 1 (source alpha, one minus source alpha),
// 2 (one, one); any other value prints `message` (Con::printf) and blends as 0.
void setBlend(S32 mode, const char* message);

// The fade after `dt` seconds toward 1 (visible) or 0 (hidden) at 1 / fadeTime per second,
// limited to 0..1. A fade time that is not above 0 switches at once.
F32 stepFade(F32 fade, bool visible, F32 dt, F32 fadeTime);

// 0.212671 red + 0.71516 green + 0.072169 blue.
F32 luminance(const ColorF& c);

// One quad of half-size `size` in the x-z plane, turned by `rotation` degrees about the y axis
// when that is not 0: texture (0, 0) at (-s, 0, s), (1, 0) at (s, 0, s), (1, 1) at (s, 0, -s),
// (0, 1) at (-s, 0, -s).
void drawQuad(F32 size, F32 rotation);

// The line of sight of a flare of `self` from the control camera of the connection to the server
// to `point` through the client container with `mask`: false without a connection, without a
// control object that is a camera, player or vehicle, or in third person without `flareTP`.
// The control object (in first person) and `ignore` (may be null) are left out of the ray, and
// `self` counts with the box -0.5..0.5 (`selfBox`, its object box) while the ray is cast.
bool sightOpen(SceneObject* self, Box3F& selfBox, const Point3F& point, bool flareTP, U32 mask,
               SceneObject* ignore);

// The codings both lights' streams share: a byte holding 0 or 1 (read back as true when not 0),
// and a string of at most 255 characters read back interned.
void writeByte(BitStream* stream, bool value);
bool readByte(BitStream* stream);
const char* readInterned(BitStream* stream);

}  // namespace FxFlare

#endif
