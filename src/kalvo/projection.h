// Projection: the paint of one paint projector's client copy.
//
// A square coverage image of side W texels (W a positive multiple of 32; a fresh one is 128 x 128
// in the alpha format) holds one 8-bit paint value per texel: the alpha byte of an RGBA pixel, the
// only byte of an alpha or luminance pixel. Every value operation handles only those three
// formats; on another format (a mask image that was RGB, say) it changes nothing, measures 0 and
// counts nothing.
//
// Bit masks hold W x (W / 32) words, one bit per texel: texel (x, y) (column x, row y) is bit
// (y W + x) mod 32, from the least significant bit, of word (y W + x) / 32 - the layout BitRender
// and the shapes' shadow rasteriser write. The brush mask is the latest stroke (a brush shape or a
// line), the painted mask every texel painted since the last clear (all set by a fill), and the
// three pattern masks come from the red, green and blue channels of the pattern image (> 127).
//
// Texel space: the light frame's y axis is the light direction; x and z span the projection
// square. A world point p maps to s R (p - lightPos) + (W/2, 0, W/2) with s = W / (2 radius), so
// x is the texel column, z the texel row and the light position the image's centre. A radius of 0
// or less maps everything to the zero point (nothing divides by it).
//
// Textures: with the texture manager running, the coverage image is an unnamed kind-1 texture
// that keeps (and frees) its image and is uploaded again after every change; the snapshot image
// likewise. Without it (headless tools and tests) the projection owns its images itself and
// nothing is uploaded.
//
// The per-frame paint step and the drawing onto the surfaces live in projectorPaint.cpp (the
// "paint step" block below). Main thread only.
#ifndef KALVO_KALVO_PROJECTION_H
#define KALVO_KALVO_PROJECTION_H

#include "collision/clippedPolyList.h"
#include "core/tVector.h"
#include "graphics/gBitmap.h"
#include "graphics/textureHandle.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "platform/types.h"

class SceneObject;
class ShapeBase;

// How paint changes a texel; the projector names the type Projector::ProjectorMode.
enum ProjectorMode : U32 {
  Additive = 0,      // old + value, saturating at 255
  Substractive = 1,  // old - value, saturating at 0; a cleared projection is 255
  Fixed = 2,         // value
};

class Projection {
public:
  enum { FreshSize = 128 };
  // Per-texel operation: `bits` holds 8 mask bits (bit 0 first), `texel` points at the value
  // byte of the first of 8 consecutive texels, `stride` is the bytes per pixel.
  typedef void (*MaskOp)(U8 bits, U8* texel, U8 value, S32 stride);
  static void AddMaskToByte(U8 bits, U8* texel, U8 value, S32 stride);
  static void SubstractMaskFromByte(U8 bits, U8* texel, U8 value, S32 stride);
  static void SetByteFromMask(U8 bits, U8* texel, U8 value, S32 stride);
  // The mode's operation: Substractive, Fixed, else Additive.
  static MaskOp opFor(U32 mode);

  // Applies op under the mask to the value bytes of a width x width image; zero words, halves and
  // bytes are skipped. Nothing without an operation or for a format other than the three.
  static void applyBitMask(MaskOp op, const U32* mask, U8* bits, U8 value, S32 width,
                           GBitmap::BitmapFormat format);
  // One bit per texel (value above 127) from one channel: byte `channel` of an RGBA pixel (3 for
  // larger channels), the only byte of an alpha or luminance pixel. Nothing for other formats.
  static void extractBitMask(U32* mask, const U8* bits, S32 width, U8 channel,
                             GBitmap::BitmapFormat format);

  // Names may be null or empty. The texture is tiled over the paint; the mask image (when it loads,
  // is square and its side is a multiple of 32) is the initial coverage; the pattern (PNG of the
  // coverage's size) gives the pattern masks.
  Projection(const char* mask, const char* texture, const char* pattern, U32 mode);
  ~Projection();
  Projection(const Projection&) = delete;
  Projection& operator=(const Projection&) = delete;

  GBitmap* getShadowBitmap() const { return mCoverage; }
  TextureHandle getShadowTexture() const { return mCoverageTex; }
  S32 getWidth() const { return mWidth; }
  bool isFresh() const { return mFresh; }
  bool isBlendDisabled() const { return mBlendDisabled; }
  void DisableBlend(bool disable) { mBlendDisabled = disable; }
  void setColor(const Point4F& color) { mColor = color; }
  void setTiling(const Point2F& tiling, const Point2F& offset) {
    mTiling = tiling;
    mOffset = offset;
  }
  void setRadius(F32 radius) { mRadius = radius; }
  F32 getRadius() const { return mRadius; }
  // The length of the shape's half box extents times the scale.
  void setRadius(ShapeBase* shape, const Point3F& scale);
  void setMoving(bool moving) { mStatic = !moving; }
  bool isStatic() const { return mStatic; }
  // Empties the partition so that the next paint step rebuilds it.
  void Reset();

  void Clear(U32 mode);
  void Fill(U32 mode);
  void Fill(U8 value);
  void FillPattern(U8 channel);
  U32 GetFillPercentage(U8 threshold) const;
  U32 TestPattern(U8 channel, U8 checkCoverage, bool brush) const;
  bool TestPattern(U8 channel, Point2I texel) const;
  bool SnapPointToPattern(U8 channel, const Point3F& in, Point3F& out, S32 range, F32 factor) const;
  Point3F GetProjectedPoint(const Point3F& world, const Point3F& lightPos,
                            const Point3F& scale) const;
  Point3F GetUnprojectedPoint(const Point3F& texel, const Point3F& lightPos,
                              const Point3F& scale) const;
  void DrawLine(const Point3F& a, const Point3F& b, F32 halfWidth, U8 value, U32 mode);
  void DrawLine(const Point3F& a, const Point3F& b, const Point3F& c, F32 halfWidth, U8 value,
                U32 mode);
  bool TakeSnapshot();
  bool RestoreSnapshot();
  // The coverage image as PNG to / from a file (the disc cannot be written: saving fails with its
  // message). Loading clears first and takes only a PNG of the coverage's size and format.
  bool Save(const char* fileName) const;
  bool Load(const char* fileName, U32 mode);

  const Vector<U32>& getBrushMask() const { return mBrush; }
  const Vector<U32>& getPaintedMask() const { return mPainted; }
  const Vector<U32>& getPatternMask(U32 channel) const { return mPattern[channel < 3 ? channel : 2]; }
  U32* getBrushBits() { return mBrush.address(); }

  // ---- paint step (projectorPaint.cpp) ----
  static const U32 smProjectionMask;  // terrain | interior | static shape
  static F32 smSmallestVisibleSize;   // pixels
  static F32 smShapeDetailScale;

  // The tool's visibility from the camera, and the partition rebuilt while it is empty or the
  // projection moves. True when the partition has polygons.
  bool prepare(const Point3F& lightPos, Point3F lightDir, F32 projDist, const Point3F& scale,
               F32 cameraDistance, ShapeBase* tool, ShapeBase* surface);
  // dir normalised by the caller.
  void setLightMatrices(const Point3F& dir, const Point3F& pos);
  void buildPartition(const Point3F& lightPos, const Point3F& lightDir, F32 radius, F32 projDist,
                      ShapeBase* surface);
  static void collisionCallback(SceneObject* object, void* projection);
  // The tool's coarsest detail, seen from the light, rasterised into the brush mask.
  void renderToBitmap(ShapeBase* tool, const MatrixF& toolTransform, const Point3F& lightPos,
                      const Point3F& scale);
  void beginRenderToBitmap();
  void endRenderToBitmap(F32 value, U32 mode);
  // Draws the partition with the coverage (and projected) texture; nothing without a coverage.
  void render();

  const MatrixF& getWorldToLight() const { return mWorldToLight; }
  const Vector<ClippedPolyList::Poly>& getPartition() const { return mPolys; }
  const Vector<Point3F>& getPartitionPoints() const { return mPoints; }

private:
  // The image behind one of the projection's textures (the coverage, the snapshot): registered
  // with the texture manager, or owned here when it does not run.
  void adopt(GBitmap* image, GBitmap*& slot, TextureHandle& texture, bool& owned);
  void release(GBitmap*& slot, TextureHandle& texture, bool& owned);
  void refresh();
  U8* valueBytes(S32* stride) const;
  U32 maskWords() const { return U32(mWidth) * U32(mWidth / 32); }
  // The light frame's world-to-texel matrix for the scale (false for a radius of 0 or less).
  bool texelMatrix(const Point3F& lightPos, const Point3F& scale, MatrixF* out) const;
  // m (world-to-light times an object's transform) on into texel space: scaled by scale x
  // W / (2 radius), its translation taken relative to the light and centred (radius > 0).
  void toTexels(const Point3F& lightPos, const Point3F& scale, MatrixF* m) const;
  // Every value to `value`, brush and painted masks to words of `maskWord`; refreshed.
  void setAllValues(U8 value, U32 maskWord);
  // Corners to texels, the two triangles into the cleared brush mask, then painted and applied.
  void drawQuad(const Point3F corners[4], U8 value, U32 mode);

  S32 mWidth = 0;
  bool mFresh = false;
  GBitmap* mCoverage = nullptr;
  GBitmap* mProjImage = nullptr;
  GBitmap* mSnapshot = nullptr;
  bool mOwnsCoverage = false;
  bool mOwnsProjImage = false;
  bool mOwnsSnapshot = false;
  Vector<U32> mBrush;
  Vector<U32> mPainted;
  Vector<U32> mSnapPainted;
  Vector<U32> mPattern[3];
  TextureHandle mCoverageTex;
  TextureHandle mProjTex;
  TextureHandle mMaskTex;
  TextureHandle mSnapTex;
  Point2F mTiling = Point2F(1, 1);
  Point2F mOffset = Point2F(0, 0);
  F32 mRadius = 0.0f;
  bool mBlendDisabled = false;
  MatrixF mLightToWorld = MatrixF(true);
  MatrixF mWorldToLight = MatrixF(true);
  Vector<ClippedPolyList::Poly> mPolys;
  Vector<Point3F> mPoints;
  Vector<Point2F> mCoverageCoords;
  Vector<Point2F> mProjCoords;
  Point4F mColor = Point4F(1, 0, 0, 1);
  bool mStatic = false;
};

#endif
