// 2D drawing over the GL-like device: the bitmap modulation, bitmaps (stretched, sub-rectangles,
// flipped, spun, rotated about a pivot), the pointer cursor, lines and rectangles, squares,
// billboards and boxes, the 2D clip rectangle and the projection of a world point to the window.
//
// Rotations follow the engine's Euler matrix applied to column vectors: about z by a, (x, y)
// becomes (x cos a + y sin a, -x sin a + y cos a); about y, (x, z) becomes (x cos a - z sin a,
// x sin a + z cos a). In window coordinates (y down) a positive angle turns clockwise.
#include "graphics/dgl.h"

#include "core/stream.h"
#include "graphics/dgl_local.h"
#include "graphics/textureHandle.h"
#include "graphics/wiigl.h"
#include "math/mConstants.h"
#include "math/mMathFn.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "math/mRect.h"
#include "platform/platformVideo.h"

ColorI gDglBitmapModulation = {255, 255, 255, 255};
ColorI gDglTextAnchorColor = {255, 255, 255, 255};
ColorI gDglStackColor = {255, 255, 255, 255};

namespace {

RectI sClipRect;

U8 colorByte(F32 c) {
  const F32 clamped = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
  return U8(clamped * 255.0f + 0.5f);
}

ColorI toColorI(const ColorF& c) {
  return ColorI{colorByte(c.red), colorByte(c.green), colorByte(c.blue), colorByte(c.alpha)};
}

// Texture coordinates of a source rectangle: [0] left, [1] right, [2] top, [3] bottom.
struct TexRect {
  F32 left, right, top, bottom;
};

TexRect texRectOf(const TextureObject* texture, const RectI& src, U32 flip) {
  const F32 w = F32(texture->textureWidth), h = F32(texture->textureHeight);
  TexRect t;
  t.left = F32(src.point.x) / w;
  t.right = F32(src.point.x + src.extent.x) / w;
  t.top = F32(src.point.y) / h;
  t.bottom = F32(src.point.y + src.extent.y) / h;
  if (flip & GFlip_X) {
    const F32 s = t.left;
    t.left = t.right;
    t.right = s;
  }
  if (flip & GFlip_Y) {
    const F32 s = t.top;
    t.top = t.bottom;
    t.bottom = s;
  }
  return t;
}

void setModulationColor() {
  const ColorI& m = gDglBitmapModulation;
  wiiglColor4ub(m.red, m.green, m.blue, m.alpha);
}

// The set-up of the general draw and the cursor: lighting off, the texture bound, the
// environment (modulate, or the modulation as environment colour), source-alpha blending.
void beginBitmap(const TextureObject* texture, bool useModulationColor) {
  wiiglDisable(GL_LIGHTING);
  wiiglEnable(GL_TEXTURE_2D);
  wiiglBindTexture(GL_TEXTURE_2D, texture->glName);
  if (useModulationColor) {
    // The device refuses GL_BLEND as a mode, so the unit keeps its mode; only the colour changes.
    wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
    const ColorI& m = gDglBitmapModulation;
    const GLfloat env[4] = {m.red / 255.0f, m.green / 255.0f, m.blue / 255.0f, m.alpha / 255.0f};
    wiiglTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, env);
  } else {
    wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
  wiiglEnable(GL_BLEND);
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void endBitmap(bool useModulationColor) {
  if (useModulationColor) {
    const GLfloat zero[4] = {0, 0, 0, 0};
    wiiglTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, zero);
  }
  wiiglDisable(GL_BLEND);
  wiiglDisable(GL_TEXTURE_2D);
}

struct Corner {
  F32 x, y, s, t;
};

void drawFan(const Corner (&c)[4]) {
  setModulationColor();
  wiiglBegin(GL_TRIANGLE_FAN);
  for (const Corner& v : c) {
    wiiglTexCoord2f(v.s, v.t);
    wiiglVertex2f(v.x, v.y);
  }
  wiiglEnd();
}

void beginFlat(const ColorI& color) {
  wiiglEnable(GL_BLEND);
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  wiiglDisable(GL_TEXTURE_2D);
  wiiglColor4ub(color.red, color.green, color.blue, color.alpha);
}

// Corners of the unit cube (x by bit 2, y by bit 1, z by bit 0) and the six faces.
const F32 kCubePoints[8][3] = {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, -1}, {-1, 1, 1},
                               {1, -1, -1},  {1, -1, 1},  {1, 1, -1},  {1, 1, 1}};
const U8 kCubeFaces[6][4] = {{0, 2, 6, 4}, {0, 2, 3, 1}, {0, 1, 5, 4},
                             {3, 2, 6, 7}, {7, 6, 4, 5}, {3, 7, 5, 1}};

void drawCubeFaces(GLenum mode, const Point3F& halfExtent, const Point3F& centre) {
  for (const U8(&face)[4] : kCubeFaces) {
    wiiglBegin(mode);
    for (U8 i : face)
      wiiglVertex3f(kCubePoints[i][0] * halfExtent.x + centre.x,
                    kCubePoints[i][1] * halfExtent.y + centre.y,
                    kCubePoints[i][2] * halfExtent.z + centre.z);
    wiiglEnd();
  }
}

}  // namespace

void dglRotateZ(F32 radians, F32& x, F32& y) {
  const F32 c = mCos(radians), s = mSin(radians);
  const F32 rx = x * c + y * s;
  y = -x * s + y * c;
  x = rx;
}

// ---- Modulation ----

void dglSetBitmapModulation(const ColorF& color) {
  gDglBitmapModulation = toColorI(color);
  gDglTextAnchorColor = gDglBitmapModulation;
}

void dglGetBitmapModulation(ColorF* color) {
  const ColorI& m = gDglBitmapModulation;
  *color = ColorF{m.red / 255.0f, m.green / 255.0f, m.blue / 255.0f, m.alpha / 255.0f};
}

void dglGetBitmapModulation(ColorI* color) { *color = gDglBitmapModulation; }

void dglClearBitmapModulation() { gDglBitmapModulation = ColorI{255, 255, 255, 255}; }

void dglSetTextAnchorColor(const ColorF& color) { gDglTextAnchorColor = toColorI(color); }

// ---- Bitmaps ----

void dglDrawBitmapStretchSR(TextureObject* texture, const RectI& dst, const RectI& src, U32 flip,
                            F32 spin, bool useModulationColor) {
  if (!texture || dst.extent.x <= 0 || dst.extent.y <= 0) return;
  beginBitmap(texture, useModulationColor);
  const TexRect t = texRectOf(texture, src, flip);
  Corner c[4];
  if (spin == 0.0f) {
    const F32 x0 = F32(dst.point.x), y0 = F32(dst.point.y);
    const F32 x1 = F32(dst.point.x + dst.extent.x), y1 = F32(dst.point.y + dst.extent.y);
    c[0] = {x0, y1, t.left, t.bottom};
    c[1] = {x1, y1, t.right, t.bottom};
    c[2] = {x1, y0, t.right, t.top};
    c[3] = {x0, y0, t.left, t.top};
  } else {
    const F32 hw = dst.extent.x * 0.5f, hh = dst.extent.y * 0.5f;
    const F32 cx = dst.point.x + hw, cy = dst.point.y + hh;
    F32 p[4][2] = {{-hw, hh}, {hw, hh}, {-hw, -hh}, {hw, -hh}};
    const F32 a = spin * (M_PI_F / 180.0f);
    for (F32(&v)[2] : p) {
      dglRotateZ(a, v[0], v[1]);
      v[0] += cx;
      v[1] += cy;
    }
    c[0] = {p[2][0], p[2][1], t.left, t.bottom};
    c[1] = {p[3][0], p[3][1], t.right, t.bottom};
    c[2] = {p[1][0], p[1][1], t.right, t.top};
    c[3] = {p[0][0], p[0][1], t.left, t.top};
  }
  drawFan(c);
  endBitmap(useModulationColor);
}

void dglDrawBitmapStretchSRBlended(TextureObject* texture, const RectI& dst, const RectI& src,
                                   U32 flip, F32 spin) {
  if (!texture || dst.extent.x <= 0 || dst.extent.y <= 0) return;
  wiiglDisable(GL_LIGHTING);
  wiiglEnable(GL_TEXTURE_2D);
  wiiglBindTexture(GL_TEXTURE_2D, texture->glName);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  wiiglEnable(GL_BLEND);
  const TexRect t = texRectOf(texture, src, flip);
  const F32 hw = dst.extent.x * 0.5f, hh = dst.extent.y * 0.5f;
  const F32 cx = dst.point.x + hw, cy = dst.point.y + hh;
  // Bottom-left, bottom-right, top-right, top-left: the fan of the unspun draw.
  F32 p[4][2] = {{-hw, hh}, {hw, hh}, {hw, -hh}, {-hw, -hh}};
  if (spin != 0.0f) {
    const F32 a = spin * (M_PI_F / 180.0f);
    for (F32(&v)[2] : p) dglRotateZ(a, v[0], v[1]);
  }
  const Corner c[4] = {{cx + p[0][0], cy + p[0][1], t.left, t.bottom},
                       {cx + p[1][0], cy + p[1][1], t.right, t.bottom},
                       {cx + p[2][0], cy + p[2][1], t.right, t.top},
                       {cx + p[3][0], cy + p[3][1], t.left, t.top}};
  drawFan(c);
  wiiglDisable(GL_BLEND);
  wiiglDisable(GL_TEXTURE_2D);
}

void dglDrawBitmap(TextureObject* texture, const Point2I& at, U32 flip) {
  if (!texture) return;
  const S32 w = S32(texture->bitmapWidth), h = S32(texture->bitmapHeight);
  dglDrawBitmapStretchSR(texture, RectI(at.x, at.y, w, h), RectI(0, 0, w, h), flip);
}

void dglDrawBitmapStretch(TextureObject* texture, const RectI& dst, U32 flip, F32 spin,
                          bool useModulationColor) {
  if (!texture) return;
  const RectI src(0, 0, S32(texture->bitmapWidth), S32(texture->bitmapHeight));
  dglDrawBitmapStretchSR(texture, dst, src, flip, spin, useModulationColor);
}

void dglDrawBitmapSR(TextureObject* texture, const Point2I& at, const RectI& src, U32 flip) {
  dglDrawBitmapStretchSR(texture, RectI(at, src.extent), src, flip);
}

void dglDrawBitmapRotated(TextureObject* texture, const RectI& dst, const RectI& src, U32 flip,
                          F32 angle, const Point2I& pivot) {
  if (!texture || dst.extent.x <= 0 || dst.extent.y <= 0) return;
  wiiglEnable(GL_TEXTURE_2D);
  wiiglBindTexture(GL_TEXTURE_2D, texture->glName);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  wiiglEnable(GL_BLEND);
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const TexRect t = texRectOf(texture, src, flip);
  const F32 px = F32(dst.point.x + pivot.x), py = F32(dst.point.y + pivot.y);
  const F32 hw = dst.extent.x * 0.5f, h = F32(dst.extent.y);
  F32 p[4][2] = {{-hw, -h}, {-hw, 0}, {hw, 0}, {hw, -h}};
  // The console converts this angle with 3.14, not pi; kept so rotated pictures land alike.
  const F32 a = angle * 3.14f / 180.0f;
  for (F32(&v)[2] : p) {
    dglRotateZ(a, v[0], v[1]);
    v[0] += px;
    v[1] += py;
  }
  const Corner c[4] = {{p[0][0], p[0][1], t.left, t.top},
                       {p[1][0], p[1][1], t.left, t.bottom},
                       {p[2][0], p[2][1], t.right, t.bottom},
                       {p[3][0], p[3][1], t.right, t.top}};
  drawFan(c);
  wiiglDisable(GL_BLEND);
  wiiglDisable(GL_TEXTURE_2D);
}

void dglDrawCursor(TextureObject* texture, const Point2I& hotSpot, const RectI& dst,
                   const RectI& src, U32 flip, F32 angle, bool useModulationColor) {
  if (!texture) return;
  beginBitmap(texture, useModulationColor);
  const TexRect t = texRectOf(texture, src, flip);
  // The hot spot in the picture turned by 180 degrees.
  const F32 hx = F32(S32(texture->textureWidth) - hotSpot.x);
  const F32 hy = (flip & GFlip_Y) ? F32(S32(texture->textureHeight) - hotSpot.y) : F32(hotSpot.y);
  const F32 hw = dst.extent.x * 0.5f, hh = dst.extent.y * 0.5f;
  // Corners 0-3 about the centre, then the hot spot.
  F32 p[5][2] = {{-hw, hh}, {hw, hh}, {-hw, -hh}, {hw, -hh}, {hx - hw, hh - hy}};
  const F32 a = angle * (M_PI_F / 180.0f);
  for (F32(&v)[2] : p) dglRotateZ(a, v[0], v[1]);
  const F32 dx = dst.point.x - p[4][0], dy = dst.point.y - p[4][1];
  const Corner c[4] = {{p[2][0] + dx, p[2][1] + dy, t.right, t.bottom},
                       {p[3][0] + dx, p[3][1] + dy, t.left, t.bottom},
                       {p[1][0] + dx, p[1][1] + dy, t.left, t.top},
                       {p[0][0] + dx, p[0][1] + dy, t.right, t.top}};
  drawFan(c);
  endBitmap(useModulationColor);
}

// ---- Lines and rectangles ----

void dglDrawLine(S32 x1, S32 y1, S32 x2, S32 y2, const ColorI& color) {
  beginFlat(color);
  wiiglBegin(GL_LINES);
  wiiglVertex2f(x1 + 0.5f, y1 + 0.5f);
  wiiglVertex2f(x2 + 0.5f, y2 + 0.5f);
  wiiglEnd();
}

void dglDrawLine(const Point2I& start, const Point2I& end, const ColorI& color) {
  dglDrawLine(start.x, start.y, end.x, end.y, color);
}

// The outline of the pixels upperLeft to lowerRight, both corners included: a line loop through
// the corner pixels' centres. The GPU's lines are filled as quads whose far end is left out
// (the fill rule), so the loop sets every corner but the lower-right one, which ends both the
// right edge going down and the bottom edge going left: that pixel is filled on its own (for a
// one-pixel outline it is the only one; the loop has no length there).
void dglDrawRect(const Point2I& upperLeft, const Point2I& lowerRight, const ColorI& color) {
  beginFlat(color);
  const F32 x0 = upperLeft.x + 0.5f, y0 = upperLeft.y + 0.5f;
  const F32 x1 = lowerRight.x + 0.5f, y1 = lowerRight.y + 0.5f;
  wiiglBegin(GL_LINE_LOOP);
  wiiglVertex2f(x0, y0);
  wiiglVertex2f(x1, y0);
  wiiglVertex2f(x1, y1);
  wiiglVertex2f(x0, y1);
  wiiglEnd();
  wiiglRecti(lowerRight.x, lowerRight.y, lowerRight.x + 1, lowerRight.y + 1);
}

void dglDrawRect(const RectI& rect, const ColorI& color) {
  const Point2I lowerRight(rect.point.x + rect.extent.x - 1, rect.point.y + rect.extent.y - 1);
  dglDrawRect(rect.point, lowerRight, color);
}

void dglDrawRectFill(const Point2I& upperLeft, const Point2I& lowerRight, const ColorI& color) {
  beginFlat(color);
  wiiglRecti(upperLeft.x, upperLeft.y, lowerRight.x, lowerRight.y);
}

void dglDrawRectFill(const RectI& rect, const ColorI& color) {
  const Point2I lowerRight(rect.point.x + rect.extent.x, rect.point.y + rect.extent.y);
  dglDrawRectFill(rect.point, lowerRight, color);
}

// ---- Squares, billboards, boxes ----

void dglDraw2DSquare(const Point2F& centre, F32 size, F32 spin) {
  const F32 h = size * 0.5f;
  F32 p[4][2] = {{-h, -h}, {-h, h}, {h, h}, {h, -h}};
  for (F32(&v)[2] : p) {
    if (spin != 0.0f) dglRotateZ(spin, v[0], v[1]);
    v[0] += centre.x;
    v[1] += centre.y;
  }
  static const F32 kTex[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  wiiglBegin(GL_TRIANGLE_FAN);
  for (int i = 0; i < 4; ++i) {
    wiiglTexCoord2f(kTex[i][0], kTex[i][1]);
    wiiglVertex2f(p[i][0], p[i][1]);
  }
  wiiglEnd();
}

void dglDrawBillboard(const Point3F& position, F32 size, F32 spin) {
  MatrixF view;
  dglGetModelview(&view);
  view.transpose();  // the inverse of the view's rotation
  const F32 h = size * 0.5f;
  static const F32 kCorner[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
  static const F32 kTex[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  const F32 c = mCos(spin), s = mSin(spin);
  wiiglBegin(GL_TRIANGLE_FAN);
  for (int i = 0; i < 4; ++i) {
    F32 x = kCorner[i][0] * h, z = kCorner[i][1] * h;
    if (spin != 0.0f) {
      const F32 rx = x * c - z * s;
      z = x * s + z * c;
      x = rx;
    }
    Point3F v(x, 0.0f, z);
    view.mulV(v);
    wiiglTexCoord2f(kTex[i][0], kTex[i][1]);
    wiiglVertex3f(v.x + position.x, v.y + position.y, v.z + position.z);
  }
  wiiglEnd();
}

void dglWireCube(const Point3F& halfExtent, const Point3F& centre) {
  wiiglDisable(GL_CULL_FACE);
  drawCubeFaces(GL_LINE_LOOP, halfExtent, centre);
}

void dglSolidCube(const Point3F& halfExtent, const Point3F& centre) {
  drawCubeFaces(GL_TRIANGLE_FAN, halfExtent, centre);
}

// ---- Clip rectangle and projection ----

void dglSetClipRect(const RectI& r) {
  wiiglMatrixMode(GL_PROJECTION);
  wiiglLoadIdentity();
  wiiglOrtho(r.point.x, r.point.x + r.extent.x, r.extent.y, 0, 0, 1);
  wiiglTranslatef(0, F32(-r.point.y), 0);
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglLoadIdentity();
  const S32 windowHeight = Platform::getWindowSize().y;
  wiiglViewport(r.point.x, windowHeight - (r.point.y + r.extent.y), r.extent.x, r.extent.y);
  sClipRect = r;
}

const RectI& dglGetClipRect() { return sClipRect; }

bool dglPointToScreen(const Point3F& world, Point3F& screen) {
  GLdouble model[16], proj[16];
  wiiglGetDoublev(GL_MODELVIEW_MATRIX, model);
  wiiglGetDoublev(GL_PROJECTION_MATRIX, proj);
  RectI vp;
  dglGetViewport(&vp);
  // Flipped so that window y grows downwards.
  const GLint viewport[4] = {vp.point.x, vp.point.y + vp.extent.y, vp.extent.x, -vp.extent.y};
  GLdouble x, y, z;
  if (!wiigluProject(world.x, world.y, world.z, model, proj, viewport, &x, &y, &z)) return false;
  screen.set(F32(x), F32(y), F32(z));
  return true;
}
