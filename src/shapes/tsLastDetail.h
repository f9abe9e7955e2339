// TSLastDetail: one billboard detail of a shape: pictures of the shape taken from a fixed set of
// directions, drawn as a camera-facing square textured with the picture of the nearest
// direction.
//
// Views, in storage order: for each equator step e (the camera turned e x 2pi/equator about the
// vertical axis), 2 x polar + 1 views of increasing x-rotation from polarAngle - pi/2 towards
// pi/2 - polarAngle; then, with poles, the views from above and from below. Pictures are RGBA with
// mip levels, of the detail `dl` at intra-detail 1, high quality. The square is the shape's
// radius each way in the view's x-z plane.
//
// Each picture is registered as an unnamed, clamped texture; the texture record keeps the picture
// and frees it with itself, so the destructor releases the handles (and frees the pictures that
// never got a texture). Main thread only.
#ifndef KALVO_SHAPES_TSLASTDETAIL_H
#define KALVO_SHAPES_TSLASTDETAIL_H

#include "core/tVector.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "platform/types.h"

class GBitmap;
class TextureHandle;
class TSShapeInstance;

class TSLastDetail {
public:
  TSLastDetail(TSShapeInstance* shape, U32 numEquatorSteps, U32 numPolarSteps, F32 polarAngle,
               bool includePoles, S32 dl, S32 dim);
  ~TSLastDetail();
  TSLastDetail(const TSLastDetail&) = delete;
  TSLastDetail& operator=(const TSLastDetail&) = delete;

  // Sets bitmapIndex and rotationAngle for a model-view matrix (the scale is not used).
  void chooseView(const MatrixF& modelview, const Point3F& scale);
  // Draws the billboard at the current model-view with alpha; fog uses the instance's last fog
  // set-up (none until it has one).
  void render(TSShapeInstance* shape, F32 alpha, bool fog);
  void renderNoFog(TSShapeInstance* shape, F32 alpha);
  void renderFog_MultiCombine(TSShapeInstance* shape, F32 alpha);
  void renderFog_Combine(TSShapeInstance* shape, F32 alpha);

  U32 getNumViews() const { return bitmaps.size(); }
  S32 getBitmapIndex() const { return bitmapIndex; }
  F32 getRotationAngle() const { return rotationAngle; }
  const GBitmap* getBitmap(U32 view) const { return view < bitmaps.size() ? bitmaps[view] : nullptr; }
  TextureHandle* getTexture(U32 view) const {
    return view < textures.size() ? textures[view] : nullptr;
  }

  // Total picture bytes one billboard detail may ask for (views x dim x dim x 4, mips aside); a
  // detail asking for more gets no views.
  static constexpr U64 kMaxPictureBytes = 64ull << 20;

  static const Point2F smTVerts[4];
  static const Point3F smNorms[4];
  // Set: drawing leaves its arrays and states enabled.
  static U8 smDirtyMode;

private:
  // The fog colour and amount to draw with: the instance's last set-up, amount 0 before any.
  static void fogOf(const TSShapeInstance* shape, F32 colour[4]);
  void bindView(const TSShapeInstance* shape) const;
  void beginArrays(F32 alpha) const;
  void endArrays() const;

  U32 numEquatorSteps;
  U32 numPolarSteps;
  F32 polarAngle;
  bool includePoles;
  Point3F center;
  S32 bitmapIndex = 0;
  F32 rotationAngle = 0;
  Vector<GBitmap*> bitmaps;
  Vector<TextureHandle*> textures;
  Point3F points[4];
};

#endif
