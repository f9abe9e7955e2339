// The engine's drawing library over the GL-like device: the matrix, frustum and viewport set-up
// (dglMatrix.cpp) and the 2D drawing functions (dgl.cpp bitmaps, cursor, lines, rectangles,
// squares, billboards, boxes, clip rectangle, point projection, modulation; dglText.cpp text
// with colour codes; dglState.cpp canonical state and DGLStateSaver).
//
// Engine matrices (`MatrixF`) are row-major with the translation in elements 3, 7 and 11, and the
// world is z-up; the device takes OpenGL's column-major matrices and y-up eye space. The last
// frustum and viewport are remembered so that level-of-detail and picking code can ask how many
// pixels a world-space size covers (worldToScreenScale: pixels per world unit at distance 1).
// Main thread only.
#ifndef KALVO_GRAPHICS_DGL_H
#define KALVO_GRAPHICS_DGL_H

#include "platform/types.h"

class GFont;
class MatrixF;
class Point2F;
class Point2I;
class Point3F;
class RectI;
struct ColorF;
struct ColorI;
struct TextureObject;

// Into the current device matrix (load or multiply), transposed for the device; the caller's
// matrix is not changed.
void dglLoadMatrix(const MatrixF* m);
void dglMultMatrix(const MatrixF* m);
// The device's model-view and projection matrices as engine matrices.
void dglGetModelview(MatrixF* m);
void dglGetProjection(MatrixF* m);

// Stores the frustum, sets the device's orthographic or perspective projection and multiplies in
// the axis conversion (engine z up -> y, engine y forward -> -z). It neither selects the matrix
// mode nor loads the identity: callers select GL_PROJECTION and load the identity first.
// worldToScreenScale = viewport width / (right - left), times near for a perspective.
void dglSetFrustum(F64 left, F64 right, F64 bottom, F64 top, F64 nearPlane, F64 farPlane,
                   bool ortho = false);
void dglGetFrustum(F64* left, F64* right, F64* bottom, F64* top, F64* nearPlane, F64* farPlane);
bool dglIsOrtho();
// r in window pixels with a top-left origin; the device viewport is given bottom-up from the
// window height. pixelScale = width / 640; worldToScreenScale is recomputed in the perspective
// form from the stored frustum.
void dglSetViewport(const RectI& r);
void dglGetViewport(RectI* r);
F32 dglGetPixelScale();
F32 dglGetWorldToScreenScale();
// The size in pixels of `radius` seen at `distance`.
F32 dglProjectRadius(F32 distance, F32 radius);
bool dglDoesSupportTransposeMatrix();

// The device's primitive counters: primitives and vertices sent to the GPU (immediate mode,
// vertex arrays, display-list recording) since the last clear. A scene clears them at its start.
struct DGLPrimMetrics {
  U32 primitives;
  U32 vertices;
};
void dglClearPrimMetrics();
DGLPrimMetrics dglGetPrimMetrics();

// ---- 2D drawing ----
//
// Coordinates are those of the current projection; after dglSetClipRect they are window pixels
// with (0, 0) at the top-left and y growing downwards. Every bitmap and text is multiplied by the
// process-wide bitmap modulation (initially opaque white); text colour codes change it and the
// change stays after the call. The modulation, the text anchor colour, the one-entry text colour
// stack and the clip rectangle persist for the whole run. Each draw sets the device state it
// needs (lighting off, texturing, blending) and turns blending and texturing off again after
// bitmaps and text; lines and rectangles leave blending on.
//
// Bitmap flips: bit 0 mirrors left and right, bit 1 top and bottom (texture coordinates only).
enum : U32 { GFlip_None = 0, GFlip_X = BIT(0), GFlip_Y = BIT(1) };

// Each component clamped to 0..1, times 255 plus 0.5, truncated; sets the modulation and the
// text anchor colour.
void dglSetBitmapModulation(const ColorF& color);
void dglGetBitmapModulation(ColorF* color);  // bytes / 255
void dglGetBitmapModulation(ColorI* color);
// Modulation back to opaque white; the anchor stays.
void dglClearBitmapModulation();
// The colour that the text code 0x0F returns to, converted as dglSetBitmapModulation.
void dglSetTextAnchorColor(const ColorF& color);

// The general bitmap draw: src (texels of the bitmap) stretched into dst, flipped, spun by `spin`
// degrees about dst's centre. A dst of width or height 0 or less, or a null texture, draws nothing
// and changes no state. useModulationColor sets the texture environment colour to the modulation
// for the draw (the device keeps the unit's environment mode) and back to (0, 0, 0, 0) after.
// With a non-zero spin the picture turns about its centre from an upside-down start (the corner
// order of the console's draw).
void dglDrawBitmapStretchSR(TextureObject* texture, const RectI& dst, const RectI& src,
                            U32 flip = GFlip_None, F32 spin = 0.0f,
                            bool useModulationColor = false);
// The general draw for callers that choose their own blending (the extended bitmap controls):
// the same set-up (lighting off, texturing on, the texture bound, modulate mode) and texture
// coordinates as dglDrawBitmapStretchSR, blending switched on but the blend factors left as the
// caller set them, and the texture matrix left alone. A non-zero spin turns the picture as drawn
// at spin 0 about dst's centre (no upside-down start), so a picture whose angle runs through 0
// turns smoothly. Blending and texturing are off afterwards; empty dst or a null texture draws
// nothing and changes no state.
void dglDrawBitmapStretchSRBlended(TextureObject* texture, const RectI& dst, const RectI& src,
                                   U32 flip = GFlip_None, F32 spin = 0.0f);
// The whole bitmap at its own size with its top-left corner at `at`.
void dglDrawBitmap(TextureObject* texture, const Point2I& at, U32 flip = GFlip_None);
// The whole bitmap stretched into dst.
void dglDrawBitmapStretch(TextureObject* texture, const RectI& dst, U32 flip = GFlip_None,
                          F32 spin = 0.0f, bool useModulationColor = false);
// The sub-rectangle src at its own size at `at`.
void dglDrawBitmapSR(TextureObject* texture, const Point2I& at, const RectI& src,
                     U32 flip = GFlip_None);
// src drawn dst-sized, hanging above the pivot point dst.point + pivot (the pivot at the middle
// of its bottom edge), rotated by `angle` degrees about it (converted with 3.14 / 180, as the
// console does). Lighting is not touched. Empty dst draws nothing.
void dglDrawBitmapRotated(TextureObject* texture, const RectI& dst, const RectI& src, U32 flip,
                          F32 angle, const Point2I& pivot);
// The pointer image: turned by 180 degrees, then rotated by `angle` degrees about its hot spot
// (texel coordinates of the unturned picture), which lands on dst.point; dst.extent is its size.
void dglDrawCursor(TextureObject* texture, const Point2I& hotSpot, const RectI& dst,
                   const RectI& src, U32 flip, F32 angle, bool useModulationColor = false);

// Text at `at` (the top of the font's line) in the modulation colour, rotated by `rot` degrees
// about `at`. Stops at the terminator or after n characters; returns the pen advance in pixels.
// In-line codes: 0x01-0x07, 0x0B, 0x0C, 0x0E select colour-table entries 0-6, 7, 8, 9 (ignored
// without a table or above maxColorIndex); 0x09 a tab of three space advances; 0x0F the anchor
// colour; 0x10 pushes the modulation onto the one-entry stack, 0x11 pops it. Characters that the
// font cannot draw are skipped without advancing. Consecutive glyphs of one sheet go out in one
// array draw; text of any length is drawn (in batches when the frame allocator cannot hold it
// whole).
U32 dglDrawTextN(GFont* font, const Point2I& at, const U16* text, U32 n,
                 const ColorI* colorTable = nullptr, U32 maxColorIndex = 9, F32 rot = 0.0f);
U32 dglDrawTextN(GFont* font, const Point2I& at, const char* text, U32 n,
                 const ColorI* colorTable = nullptr, U32 maxColorIndex = 9, F32 rot = 0.0f);
U32 dglDrawText(GFont* font, const Point2I& at, const U16* text,
                const ColorI* colorTable = nullptr, U32 maxColorIndex = 9, F32 rot = 0.0f);
U32 dglDrawText(GFont* font, const Point2I& at, const char* text,
                const ColorI* colorTable = nullptr, U32 maxColorIndex = 9, F32 rot = 0.0f);

// Lines and outlines through pixel centres (coordinates + 0.5); the RectI outline covers point ..
// point + extent - 1. Filled rectangles cover upperLeft .. lowerRight (the RectI form point ..
// point + extent). Blending (source alpha) stays on afterwards; texturing is off.
void dglDrawLine(S32 x1, S32 y1, S32 x2, S32 y2, const ColorI& color);
void dglDrawLine(const Point2I& start, const Point2I& end, const ColorI& color);
void dglDrawRect(const Point2I& upperLeft, const Point2I& lowerRight, const ColorI& color);
void dglDrawRect(const RectI& rect, const ColorI& color);
void dglDrawRectFill(const Point2I& upperLeft, const Point2I& lowerRight, const ColorI& color);
void dglDrawRectFill(const RectI& rect, const ColorI& color);

// A square of side `size` about `centre`, spun by `spin` radians, texture coordinates 0..1, with
// whatever texture state and colour are current.
void dglDraw2DSquare(const Point2F& centre, F32 size, F32 spin = 0.0f);
// A square of side `size` at `position` facing the camera of the current model-view (its x-z
// plane turned by the inverse view rotation), spun by `spin` radians about its normal.
void dglDrawBillboard(const Point3F& position, F32 size, F32 spin = 0.0f);
// The box centre +- halfExtent: its faces as line loops (culling turned off) or triangle fans,
// in the current colour.
void dglWireCube(const Point3F& halfExtent, const Point3F& centre);
void dglSolidCube(const Point3F& halfExtent, const Point3F& centre);

// Window-pixel drawing confined to r: projection and model-view set so that (0, 0) is the
// window's top-left pixel, y down; the viewport (and so the GPU scissor) is r.
void dglSetClipRect(const RectI& r);
const RectI& dglGetClipRect();
// A world point through the current model-view, projection and the viewport of dglSetViewport
// into window pixels (y down, z the depth 0..1). False, with `screen` unchanged, when the point
// cannot be projected (w of 0, singular matrices).
bool dglPointToScreen(const Point3F& world, Point3F& screen);

// The 2D baseline: blending, culling and lighting off, blend function GL_ONE/GL_ZERO; on every
// texture unit (unit 0 only without multitexturing or with $pref::OpenGL::disableARBMultitexture)
// texturing off, GL_REPLACE and no coordinate array; colour, vertex and normal arrays off. Unit 0
// is active afterwards.
void dglSetCanonicalState();
bool dglIsInCanonicalState();

// Saves the device switches, depth mask, blend factors, every unit's environment mode and both
// current colours around rendering that changes them. save() when something is saved already
// and restore() when nothing is do nothing; the destructor restores. Unit 0 and colour channel 0
// are active after either.
class DGLStateSaver {
public:
  enum { TextureUnits = 8 };
  DGLStateSaver() {}
  ~DGLStateSaver() { restore(); }
  DGLStateSaver(const DGLStateSaver&) = delete;
  DGLStateSaver& operator=(const DGLStateSaver&) = delete;
  void save();
  void restore();
  bool isSaved() const { return mSaved; }

private:
  bool mSaved = false;
  bool mLighting = false, mBlend = false, mVertexArray = false, mNormalArray = false;
  bool mColorArray[2] = {};
  bool mPolygonOffsetFill = false, mCull = false, mDepthTest = false, mAlphaTest = false;
  bool mTexCoordArray[TextureUnits] = {}, mTexture2D[TextureUnits] = {};
  bool mTexGenS[TextureUnits] = {}, mTexGenT[TextureUnits] = {};
  S32 mEnvMode[TextureUnits] = {};
  S32 mDepthMask = 1;
  S32 mBlendSrc = 1, mBlendDst = 0;
  F32 mCurrentColor[2][4] = {};
};

#endif
