// Lens flares: the flare line, the visibility test and the sprite squares.
#include "graphics/lensFlare.h"

#include "graphics/dgl.h"
#include "graphics/wiigl_local.h"
#include "math/mRect.h"
#include "platform/platformVideo.h"

// The list owns the LFlare objects that addFlare allocates, and deleting them also destroys their
// texture handles.
LensFlare::~LensFlare() {
  for (U32 i = 0; i < mFlares.size(); ++i) delete mFlares[i];
}

void LensFlare::addFlare(const LFlare& flare) { mFlares.push_back(new LFlare(flare)); }

// The camera position is the matrix's fourth column (elements 3, 7, 11). For a camera at the
// origin with row 1 (0, 1, 0) and a light at (0, 11, 0), the centre is (0, 1, 0) and dir is (0, 1,
// 0), so offset 0.75 gives y = 1 - 1 + 2 * 0.75 = 1.5.
Point3F LensFlare::flarePosition(U32 i, const MatrixF& cam, const Point3F& light) const {
  const Point3F position(cam.m[3], cam.m[7], cam.m[11]);
  const Point3F centre(position.x + cam.m[4], position.y + cam.m[5], position.z + cam.m[6]);
  Point3F dir(light.x - centre.x, light.y - centre.y, light.z - centre.z);
  dir.normalizeSafe();
  // An index past the list is treated as offset 0 instead of reading out of bounds.
  const F32 t = i < mFlares.size() ? mFlares[i]->offset : 0.0f;
  // start = centre - dir, then the doubled direction scaled by the offset.
  return Point3F(centre.x - dir.x + 2.0f * dir.x * t, centre.y - dir.y + 2.0f * dir.y * t,
                 centre.z - dir.z + 2.0f * dir.z * t);
}

void LensFlare::render(const MatrixF& cam, const Point3F& light) const {
  for (U32 i = 0; i < mFlares.size(); ++i) renderFlare(flarePosition(i, cam, light), *mFlares[i]);
}

bool lensFlarePointToScreen(const Point3F& p, Point2F* screen) {
  GLfloat mv[16], pr[16];
  wiiglGetFloatv(GL_TRANSPOSE_MODELVIEW_MATRIX_ARB, mv);  // row-major
  wiiglGetFloatv(GL_TRANSPOSE_PROJECTION_MATRIX_ARB, pr);
  F32 eye[4], clip[4];
  for (int r = 0; r < 4; ++r)
    eye[r] = mv[r * 4] * p.x + mv[r * 4 + 1] * p.y + mv[r * 4 + 2] * p.z + mv[r * 4 + 3];
  for (int r = 0; r < 4; ++r)
    clip[r] = pr[r * 4] * eye[0] + pr[r * 4 + 1] * eye[1] + pr[r * 4 + 2] * eye[2] +
              pr[r * 4 + 3] * eye[3];
  // Tested before the divisions below; the negated form also rejects a w that is NaN.
  if (!(clip[3] > 0.0f)) return false;
  const TWiiglViewport& vp = g_state.viewport;
  // Maps -1..1 onto the viewport: with x 0 and width 640, a ratio of 0.5 gives 1.5 * 0.5 * 640 =
  // 480.
  const F32 x = vp.x + (clip[0] / clip[3] + 1.0f) * 0.5f * vp.width;
  const F32 y = vp.y + (clip[1] / clip[3] + 1.0f) * 0.5f * vp.height;
  if (x < vp.x || x > vp.x + vp.width || y < vp.y || y > vp.y + vp.height) return false;
  screen->set(x, y);
  return true;
}

void LensFlare::renderFlare(const Point3F& point, const LFlare& flare) const {
  Point2F s;
  // The point is projected first, while the caller's matrices are still current.
  if (!lensFlarePointToScreen(point, &s)) return;
  // A square in window pixels (top-down) confined to the current viewport.
  const TWiiglViewport& vp = g_state.viewport;
  const S32 windowHeight = Platform::getWindowSize().y;
  // Both matrices are saved here and popped at the end, so the pushes and pops must stay paired;
  // the call leaves GL_MODELVIEW as the matrix mode.
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPushMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPushMatrix();
  // The viewport counts y from the bottom and the rectangle from the top: in a window 600 high, a
  // viewport at y 100 with height 200 starts at 600 - 300 = 300.
  dglSetClipRect(RectI(vp.x, windowHeight - (vp.y + vp.height), vp.width, vp.height));
  // Remembered so that the end of the method disables only what was off before the call.
  const GLboolean textured = wiiglIsEnabled(GL_TEXTURE_2D);
  const GLboolean blended = wiiglIsEnabled(GL_BLEND);
  wiiglEnable(GL_TEXTURE_2D);
  wiiglEnable(GL_BLEND);
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  wiiglBindTexture(GL_TEXTURE_2D, flare.texture.getGLName());
  // The flare's colour tints its texture (the device starts units in GL_REPLACE).
  GLint envMode = GL_MODULATE;
  wiiglGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  wiiglColor4f(flare.color.red, flare.color.green, flare.color.blue, flare.color.alpha);
  dglDraw2DSquare(Point2F(s.x, F32(windowHeight) - s.y), flare.size, 0.0f);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, envMode);
  if (!textured) wiiglDisable(GL_TEXTURE_2D);
  if (!blended) wiiglDisable(GL_BLEND);
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPopMatrix();
}
