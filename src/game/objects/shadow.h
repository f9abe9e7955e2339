// Shape shadows: the bitmap shadow one shape casts from one light.
//
// Per frame the object shadows of the lighting system (one shadow per object and light) call,
// for one shadow: setGeneric, setMoving,
// setAnimating, setRadius, setShadowRange, prepare; when needBitmap is true beginRenderToBitmap,
// then per shape selectShapeDetail and renderToBitmap, then endRenderToBitmap; and render.
//
// Light space: x and z across the light, y along it (the light's travel, from the shadow origin).
// `prepare` cuts the shadow square (2 x radius wide, across the light at the origin) into pieces
// lying on the nearest receiving surfaces (client objects of `smShadowMask` with receiveShadows
// set and collision enabled), gives each piece's corners a colour that fades from range near to
// range far along the light, and decides whether the shape's bitmap must be redrawn. `render`
// multiplies the surfaces under the pieces by 1 - (bitmap luminance x vertex colour).
//
// Bitmaps: square, Luminance, one of the sizes of the pixel-size table chosen by the projected
// size; a bitmap handed to the texture manager belongs to its texture, so the shadow only holds
// the handle. Small or far shadows draw with the generic disc shared by all shadows (32 x 32),
// which exists from the first shadow's construction to the last one's destruction.
//
// The statics (depth-sort list, 1-bit raster, shadow box, sphere and square) are shared by every
// shadow: one shadow is prepared or drawn at a time, on the main thread.
//
// The interiors subsystem tells the shadow code (and the paint projector) which receivers are
// interiors through one installed test; unset, nothing is an interior. Only interiors have the
// polygons they add clipped to the shadow box.
#ifndef KALVO_GAME_OBJECTS_SHADOW_H
#define KALVO_GAME_OBJECTS_SHADOW_H

#include "collision/depthSortList.h"
#include "core/tVector.h"
#include "graphics/textureHandle.h"
#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "math/mSphere.h"

class SceneObject;
class GBitmap;
class TSShapeInstance;

class Shadow {
public:
  typedef bool (*InteriorTest)(const SceneObject* object);
  static void setInteriorTest(InteriorTest test) { smInteriorTest = test; }
  static bool isInterior(const SceneObject* object) {
    return smInteriorTest && object && smInteriorTest(object);
  }

  struct DistanceDetail {
    F32 distance;
    F32 lightDirSkew;
    F32 shadowLenSkew;
  };
  struct PixelSizeDetail {
    F32 pixelSize;        // the smallest projected size (pixels) for which the row applies
    U32 updateInterval;   // virtual milliseconds between redraws of an animating shape
    S32 bitmapSize;
    S32 filtered;         // 1: the raster is expanded through the 3 x 3 filter
    bool generic;
  };
  enum { DetailRows = 4 };

  Shadow();
  ~Shadow();
  Shadow(const Shadow&) = delete;
  Shadow& operator=(const Shadow&) = delete;

  // ---- the record's calls, in this order --------------------------------------------------
  void setGeneric(bool generic) { mGeneric = generic; }
  void setMoving(bool moving) { mNotMoving = !moving; }
  void setAnimating(bool animating) { mNotAnimating = !animating; }
  // Half the diagonal of the shape's bounds scaled by `scale`.
  void setRadius(TSShapeInstance* si, const Point3F& scale);
  void setRadius(F32 radius) { mRadius = radius; }
  void setShadowRange(F32 rangeNear, F32 rangeFar) {
    mRangeNear = rangeNear;
    mRangeFar = rangeFar;
  }
  // pos: the shadow origin (world); lightDir: the unit direction the light travels; shadowLen:
  // how far along it the shadow reaches; dist: from the camera; fogAmount 0 (clear) .. 1. False:
  // no shadow this frame.
  bool prepare(const Point3F& pos, Point3F lightDir, F32 shadowLen, const Point3F& scale,
               F32 dist, F32 fogAmount, TSShapeInstance* si);
  bool needBitmap() const { return mNeedBitmap; }
  void beginRenderToBitmap();
  // The detail of si used for the bitmap; dl < 0: smShapeDetailMin. -1 when none is visible.
  S32 selectShapeDetail(TSShapeInstance* si, F32 dist, F32 scale, S32 dl);
  void renderToBitmap(TSShapeInstance* si, const MatrixF& objTransform, const Point3F& pos,
                      Point3F scale);
  void endRenderToBitmap();
  void render();

  // ---- the rest -----------------------------------------------------------------------------
  void setDefaultDetailTables();
  void detectShadowDetailSizeChange();
  void findDistanceDetail(F32 dist, DistanceDetail* out) const;
  void findPixelSizeDetail(F32 size, const PixelSizeDetail** out) const;
  void setLightMatrices(const Point3F& lightDir, const Point3F& pos);
  void buildPartition(const Point3F& pos, const Point3F& lightDir, F32 radius, F32 shadowLen);
  static void collisionCallback(SceneObject* obj, void* shadow);
  // The vertex colours of prepare, over the partition as it stands.
  void updatePartition(F32 fogAmount);

  static void setGlobalShadowDetailLevel(F32 level);
  static F32 getGlobalShadowDetailLevel() { return smGlobalShadowDetail; }
  // A new dim x dim Luminance bitmap without mips: a disc of 180 - 180 d, d the squared distance
  // from the centre over the squared half size; 0 where d > 0.99.
  static GBitmap* generateGenericShadowBitmap(S32 dim);

  // Read by tests and the record.
  F32 getRadius() const { return mRadius; }
  S32 getQuality() const { return mQuality; }
  S32 getBitmapSize() const { return mBitmapSize; }
  S32 getFiltered() const { return mFiltered; }
  bool hasBitmap() const { return mBitmap != nullptr; }
  const TextureHandle& getTexture() const { return mTexture; }
  const PixelSizeDetail* getPixelSizeDetails() const { return mPixelSizeDetails; }
  const MatrixF& getLightToWorld() const { return mLightToWorld; }
  const MatrixF& getWorldToLight() const { return mWorldToLight; }
  const Vector<ClippedPolyList::Poly>& getPartition() const { return mPartition; }
  const Vector<Point3F>& getPartitionVerts() const { return mPartitionVerts; }
  const Vector<Point2F>& getTexCoords() const { return mTexCoords; }
  const Vector<Point4F>& getVertexColors() const { return mVertexColors; }
  // The partition's builds so far (tests watch a still shadow keep its partition).
  U32 getPartitionBuilds() const { return mPartitionBuilds; }

  static F32 smGlobalShadowDetail;
  static F32 smShapeDetailScale;
  static S32 smShapeDetailMin;
  static F32 smSmallestVisibleSize;
  static F32 smLightDirSkew;
  static F32 smLightLenSkew;
  static F32 smGenericRadiusSkew;
  static bool smAlwaysUseGenericBmp;
  static U32 smShadowMask;
  static S32 smGenericShadowDim;
  static TextureHandle* smGenericShadowTexture;
  static S32 smInstanceCount;
  static DepthSortList smDepthSortList;
  static const DistanceDetail smDefaultDistanceDetails[DetailRows];
  // The seven pixel-size tables, Highest to Generic.
  static const PixelSizeDetail* const qvShadowDetailList[];
  static const S32 qvShadowDetailListCount;

private:
  GBitmap* mBitmap = nullptr;
  TextureHandle mTexture;
  F32 mRadius = 0.0f;
  MatrixF mLightToWorld = MatrixF(true);
  MatrixF mWorldToLight = MatrixF(true);
  F32 mRangeNear = 0.2f;
  F32 mRangeFar = 0.5f;
  Vector<ClippedPolyList::Poly> mPartition;
  Vector<Point3F> mPartitionVerts;
  Vector<Point2F> mTexCoords;
  Vector<Point4F> mVertexColors;
  bool mGeneric = false;
  bool mNotAnimating = false;
  bool mNotMoving = false;
  S32 mBitmapSize = 0;
  S32 mFiltered = 0;
  U32 mLastBitmapTime = 0;
  bool mNeedBitmap = false;
  S32 mQuality = 0;
  const DistanceDetail* mDistanceDetails = nullptr;
  S32 mNumDistanceDetails = 0;
  const PixelSizeDetail* mPixelSizeDetails = nullptr;
  S32 mNumPixelSizeDetails = 0;
  U32 mPartitionBuilds = 0;

  static InteriorTest smInteriorTest;
};

#endif
