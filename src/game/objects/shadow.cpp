// Shape shadows (shadow.h): the detail tables and statics, preparing (size and fog fades, the
// light's skew, the partition over the receivers, the redraw rule), the bitmap render, drawing,
// "setShadowDetailLevel", and the object-shadow record's drawing installed into the lighting seam.
#include "game/objects/shadow.h"

#include <math.h>

#include "console/console.h"
#include "core/bitRender.h"
#include "game/objects/objectShadows.h"
#include "game/objects/shapeBase.h"
#include "graphics/dgl.h"
#include "graphics/gBitmap.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl.h"
#include "graphics/wiiglDevice.h"
#include "math/mathUtils.h"
#include "platform/consoleLink.h"
#include "platform/platform.h"
#include "scene/lightManager.h"
#include "scene/sceneContainer.h"
#include "scene/sceneObject.h"
#include "shapes/tsMesh.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"

// Casts a shape's silhouette along a light direction onto nearby receivers and darkens them with
// it. `prepare` decides visibility and detail, clips the receivers into `mPartition` and raises
// `mNeedBitmap` when the silhouette must be redrawn. The begin, render and end bitmap steps, in
// that order, fill the bitmap, and `render` draws it over the partition. The raster, receiver list
// and shadow box are shared by all shadows, so one shadow's bitmap steps must finish before
// another's begin.
Shadow::InteriorTest Shadow::smInteriorTest = nullptr;

// The starting values from here to the two skews equal what `setGlobalShadowDetailLevel(1)`
// computes; change them together.
F32 Shadow::smGlobalShadowDetail = 1.0f;
F32 Shadow::smShapeDetailScale = 1.0f;
S32 Shadow::smShapeDetailMin = 2;
F32 Shadow::smSmallestVisibleSize = 6.0f;
F32 Shadow::smLightDirSkew = 0.0f;
F32 Shadow::smLightLenSkew = 0.0f;
F32 Shadow::smGenericRadiusSkew = 0.4f;
bool Shadow::smAlwaysUseGenericBmp = false;
// Static, terrain, interior and static-shape objects.
U32 Shadow::smShadowMask = 0x200Du;
S32 Shadow::smGenericShadowDim = 32;
TextureHandle* Shadow::smGenericShadowTexture = nullptr;
S32 Shadow::smInstanceCount = 0;
DepthSortList Shadow::smDepthSortList;

// Rows must ascend in distance, because `findDistanceDetail` takes the first row that reaches the
// distance and blends it with the one before.
const Shadow::DistanceDetail Shadow::smDefaultDistanceDetails[DetailRows] = {
    {0, 0, 0}, {100, 0, 0}, {500, 1, 0.5f}, {1000, 1, 0.7f}};

namespace {

// Rows: pixel size, update interval (ms), bitmap size, filtered, generic.
constexpr Shadow::PixelSizeDetail G(F32 size) { return {size, 0, 0, 0, true}; }
// In each table pixel sizes must descend, since `findPixelSizeDetail` takes the first row not
// above the size; the closing zero row catches the rest.
const Shadow::PixelSizeDetail qvShadowDetailHighest[] = {
    {130, 5, 256, 1, false}, {25, 10, 128, 1, false}, {5, 20, 64, 1, false}, G(0)};
const Shadow::PixelSizeDetail qvShadowDetailHigh[] = {
    {130, 10, 256, 1, false}, {25, 20, 128, 1, false}, {7, 50, 64, 0, false}, G(0)};
const Shadow::PixelSizeDetail qvShadowDetailMedium[] = {
    {130, 10, 128, 1, false}, {25, 20, 128, 1, false}, {7, 50, 64, 0, false}, G(0)};
const Shadow::PixelSizeDetail qvShadowDetailLow[] = {
    {130, 20, 64, 1, false}, {25, 40, 64, 1, false}, {7, 100, 32, 1, false}, G(0)};
const Shadow::PixelSizeDetail qvShadowDetailLowest[] = {
    {130, 25, 64, 1, false}, {25, 50, 64, 1, false}, {10, 100, 32, 1, false}, G(0)};
// A size of 18 already gets the generic disc here, while the table above still gives it a 32-texel
// bitmap.
const Shadow::PixelSizeDetail qvShadowDetailDamnNearOff[] = {
    {130, 25, 64, 1, false}, {25, 75, 32, 1, false}, G(10), G(0)};
// One row would choose the same, but `setDefaultDetailTables` gives every table the length
// `DetailRows`.
const Shadow::PixelSizeDetail qvShadowDetailGeneric[] = {G(130), G(25), G(10), G(0)};

// The 1-bit raster of the bitmap being drawn, and the shadow box, sphere and square of the
// partition being built.
Vector<U32> gShadowBits;
// The box and sphere are in world space, the square in the light's space.
Box3F gShadowBox;
SphereF gShadowSphere;
Point3F gShadowPoly[4];

F32 largest(const Point3F& p) { return getMax(getMax(p.x, p.y), p.z); }

}  // namespace

// The quality setting is the index into this list, so reordering it changes what a stored setting
// means.
const Shadow::PixelSizeDetail* const Shadow::qvShadowDetailList[] = {
    qvShadowDetailHighest, qvShadowDetailHigh,       qvShadowDetailMedium, qvShadowDetailLow,
    qvShadowDetailLowest,  qvShadowDetailDamnNearOff, qvShadowDetailGeneric};
const S32 Shadow::qvShadowDetailListCount =
    S32(sizeof(qvShadowDetailList) / sizeof(qvShadowDetailList[0]));

// ---- life --------------------------------------------------------------------------------------

Shadow::Shadow() {
  setDefaultDetailTables();
  // The disc texture is shared: the first live shadow makes it and the last one to go frees it.
  if (smInstanceCount == 0) {
    GBitmap* generic = generateGenericShadowBitmap(smGenericShadowDim);
    smGenericShadowTexture = new TextureHandle(nullptr, generic, false);
  }
  smInstanceCount++;
}

Shadow::~Shadow() {
  if (--smInstanceCount == 0) {
    // The last handle: the texture goes, and the generic bitmap with it.
    delete smGenericShadowTexture;
    smGenericShadowTexture = nullptr;
  }
  // Releasing the handle frees the shadow's own bitmap with its texture.
  mBitmap = nullptr;
}

GBitmap* Shadow::generateGenericShadowBitmap(S32 dim) {
  GBitmap* bitmap = new GBitmap(U32(dim), U32(dim), false, GBitmap::Luminance);
  U8* bits = bitmap->getWritableBits();
  const S32 r = dim / 2;
  const F32 r2 = F32(r * r);
  for (S32 i = 0; i < dim; i++)
    for (S32 j = 0; j < dim; j++) {
      // The disc fades with the squared distance from its centre. With `dim` 32, `r2` is 256, so a
      // texel 8 from the centre has `d` 0.25 and the value 135.
      const F32 d = F32((j - r) * (j - r) + (i - r) * (i - r)) / r2;
      // In the corners `d` reaches 2, where the formula would go negative and wrap round in a
      // byte; the cut-off writes 0 there.
      bits[i * dim + j] = d > 0.99f ? 0 : U8(S32(180.0f - 180.0f * d));
    }
  return bitmap;
}

// ---- detail ------------------------------------------------------------------------------------

void Shadow::setGlobalShadowDetailLevel(F32 level) {
  smGlobalShadowDetail = level;
  // Level 0.5, for example, gives a detail scale of 0.75, a lowest detail of 2, a smallest visible
  // size of 7 and skews of 0.425 and 0.25.
  smShapeDetailScale = 0.5f * level + 0.5f;
  smShapeDetailMin = level > 0.49f ? 2 : 3;
  smSmallestVisibleSize = level > 0.7f   ? 6.0f
                          : level > 0.4f ? 7.0f
                          : level > 0.3f ? 8.0f
                          : level > 0.2f ? 9.0f
                                         : 10.0f;
  smLightDirSkew = 0.85f * (1.0f - level);
  smLightLenSkew = 0.5f * (1.0f - level);
}

void Shadow::setDefaultDetailTables() {
  S32 quality = LightPrefs::qvDynamicShadowQuality;
  if (quality < 0)
    quality = 0;
  if (quality > qvShadowDetailListCount - 1)
    quality = qvShadowDetailListCount - 1;
  // The clamped value is written back because `detectShadowDetailSizeChange` compares it with
  // `mQuality`; an out-of-range setting would otherwise reload the tables on each `prepare`.
  LightPrefs::qvDynamicShadowQuality = quality;
  mQuality = quality;
  mDistanceDetails = smDefaultDistanceDetails;
  mNumDistanceDetails = DetailRows;
  mPixelSizeDetails = qvShadowDetailList[quality];
  mNumPixelSizeDetails = DetailRows;
}

void Shadow::detectShadowDetailSizeChange() {
  if (mQuality != LightPrefs::qvDynamicShadowQuality)
    setDefaultDetailTables();
}

void Shadow::findDistanceDetail(F32 dist, DistanceDetail* out) const {
  for (S32 i = 0; i < mNumDistanceDetails; i++) {
    const DistanceDetail& row = mDistanceDetails[i];
    if (row.distance < dist)
      continue;
    // Nothing precedes the first row to blend with. The distance 0 that `prepare` passes for a
    // non-moving shadow ends here.
    if (i == 0) {
      *out = row;
      return;
    }
    const DistanceDetail& prev = mDistanceDetails[i - 1];
    // `k` is the weight of the nearer row: distance 300 between the rows 100 and 500 gives 0.5, so
    // each skew lies halfway.
    const F32 k = (dist - row.distance) / (prev.distance - row.distance);
    out->distance = dist;
    out->lightDirSkew = (1.0f - k) * row.lightDirSkew + k * prev.lightDirSkew;
    out->shadowLenSkew = (1.0f - k) * row.shadowLenSkew + k * prev.shadowLenSkew;
    return;
  }
  *out = mDistanceDetails[mNumDistanceDetails - 1];
}

void Shadow::findPixelSizeDetail(F32 size, const PixelSizeDetail** out) const {
  // The result points into the table rather than being a copy. In the high table a size of 60
  // takes the 25 row.
  for (S32 i = 0; i < mNumPixelSizeDetails; i++)
    if (mPixelSizeDetails[i].pixelSize <= size) {
      *out = &mPixelSizeDetails[i];
      return;
    }
  *out = &mPixelSizeDetails[mNumPixelSizeDetails - 1];
}

void Shadow::setRadius(TSShapeInstance* si, const Point3F& scale) {
  const Box3F& b = si->getShape()->bounds;
  const Point3F diagonal(scale.x * (b.max.x - b.min.x), scale.y * (b.max.y - b.min.y),
                         scale.z * (b.max.z - b.min.z));
  // Half the scaled diagonal reaches every corner from the centre of the bounds, whichever way the
  // light points. `prepare` refuses a shadow whose radius is not positive.
  mRadius = diagonal.len() * 0.5f;
}

S32 Shadow::selectShapeDetail(TSShapeInstance* si, F32 dist, F32 scale, S32 dl) {
  if (dl < 0)
    dl = smShapeDetailMin;
  const TSShape* shape = si->getShape();
  const F32 size = dglProjectRadius(dist, scale * shape->radius * dglGetPixelScale() *
                                              TSShapeInstance::smDetailAdjust *
                                              smShapeDetailScale);
  si->selectCurrentDetail(size);
  const S32 current = si->getCurrentDetail();
  // A selected index below `dl` is raised to it, but not past the shape's smallest visible detail:
  // with `dl` 2, selected 0 and smallest visible 1, the result is 1. A negative selection stays,
  // and `renderToBitmap` then rasterises nothing.
  if (current >= 0 && current < dl)
    si->setCurrentDetail(getMin(dl, shape->smallestVisibleDetail), 1.0f);
  return si->getCurrentDetail();
}

// ---- preparing ---------------------------------------------------------------------------------

bool Shadow::prepare(const Point3F& pos, Point3F lightDir, F32 shadowLen, const Point3F& scale,
                     F32 dist, F32 fogAmount, TSShapeInstance* si) {
  // Cleared first, so that no early return leaves an old redraw request standing.
  mNeedBitmap = false;
  detectShadowDetailSizeChange();
  // A shape with empty bounds casts nothing (its texture coordinates and raster scale divide by
  // the radius).
  const F32 maxScale = largest(scale);
  // The negated comparisons also refuse a NaN radius or scale.
  if (!(mRadius > 0.0f) || !(maxScale > 0.0f) || !si)
    return false;

  const TSShape* shape = si->getShape();
  // Dividing the distance by the largest scale lets the unscaled shape radius stand for the scaled
  // shape.
  const F32 projected = dglProjectRadius(dist / maxScale, shape->radius) * dglGetPixelScale() *
                        TSShapeInstance::smDetailAdjust;
  const F32 threshold = getMax(smSmallestVisibleSize, shape->smallestVisibleSize);
  const F32 scaled = projected * smShapeDetailScale;
  if (scaled < threshold)
    return false;
  // The shadow fades out as its size nears the threshold: with threshold 6, a scaled size of 12 or
  // more has no fade and 8 gives 0.5. Size fade and fog are not added; the stronger one counts.
  const F32 r = threshold / scaled;
  const F32 sizeFade = r > 0.5f ? 2.0f * (r - 0.5f) : 0.0f;
  if (sizeFade > fogAmount) {
    if (sizeFade >= 0.99f)
      return false;
    fogAmount = sizeFade;
  }

  // A kept partition must not depend on how far away the camera was when it was built, so the
  // first distance row applies.
  if (mNotMoving)
    dist = 0.0f;
  DistanceDetail d;
  findDistanceDetail(dist, &d);
  const PixelSizeDetail* p = nullptr;
  // The row is chosen by the unscaled size, so the global detail level does not shift the table's
  // thresholds.
  findPixelSizeDetail(projected, &p);
  const bool generic = p->generic || mGeneric || smAlwaysUseGenericBmp;

  // A non-moving shadow keeps a partition once it has one; an empty one is tried again on each
  // call.
  if (!(mNotMoving && !mPartition.empty())) {
    // `f` is the share of the light's slant that remains. With `f` 0.5, the direction (0.8, 0,
    // -0.6) gets z -0.8 and normalises to a 45 degree slope.
    const F32 f = (1.0f - d.lightDirSkew) * (1.0f - smLightDirSkew);
    if (f < 0.99f) {
      // Bent towards straight down.
      lightDir.z = lightDir.z * f - (1.0f - f);
      lightDir.normalize();
    }
    shadowLen *= (1.0f - d.shadowLenSkew) * (1.0f - smLightLenSkew);
    buildPartition(pos, lightDir, generic ? mRadius * smGenericRadiusSkew : mRadius, shadowLen);
  }

  // Runs even for a kept partition, since fog, size fade and `qvCurrentFade` can differ from call
  // to call. It needs the vertices `buildPartition` made.
  updatePartition(fogAmount);
  if (mPartition.empty())
    return false;

  if (generic) {
    // Drawn with the generic disc; a bitmap of its own lives on with the held texture.
    mBitmap = nullptr;
    return true;
  }

  const U32 now = Platform::getVirtualMilliseconds();
  // Unsigned subtraction keeps the elapsed time right when the millisecond counter wraps.
  const bool due = now - mLastBitmapTime > p->updateInterval;
  const bool remake = !mBitmap || mBitmapSize != p->bitmapSize || mFiltered != p->filtered;
  // A shadow that is not animating waits for a change of bitmap size or filter; the interval alone
  // does not redraw it.
  if ((due && !mNotAnimating) || remake) {
    mFiltered = p->filtered;
    mLastBitmapTime = now;
    mNeedBitmap = true;
    if (!mBitmap || mBitmapSize != p->bitmapSize) {
      mBitmapSize = p->bitmapSize;
      // The texture handle keeps this bitmap alive and frees it, so `mBitmap` is only a pointer
      // for writing and must not be deleted directly.
      mBitmap = new GBitmap(U32(mBitmapSize), U32(mBitmapSize), false, GBitmap::Luminance);
      TextureHandle texture(nullptr, mBitmap, false);
      if (texture.getObject() != mTexture.getObject())
        mTexture = texture;
    }
  }
  return true;
}

void Shadow::updatePartition(F32 fogAmount) {
  // The 0.5 caps the darkening: a vertex at the near end without fog gets at most half strength.
  const F32 fogFactor = (1.0f - fogAmount) * 0.5f;
  const F32 span = mRangeFar - mRangeNear;
  // A zero span gives slope 0, so every vertex counts as near and nothing is divided by zero.
  const F32 slope = span != 0.0f ? 1.0f / span : 0.0f;
  mVertexColors.setSize(mPartitionVerts.size());
  for (U32 i = 0; i < mPartitionVerts.size(); i++) {
    // Strength falls along the light from the near to the far end of the range: near 0, far 10 and
    // y 5 give `t` 0.5 and, without fog and at full current fade, a colour of 0.25.
    F32 t = (mPartitionVerts[i].y - mRangeNear) * slope;
    t = t > 1.0f ? 1.0f : (t > 0.0f ? t : 0.0f);
    const F32 c = (1.0f - t) * fogFactor * qvObjectShadows::qvCurrentFade;
    mVertexColors[i].set(c, c, c, c);
  }
}

void Shadow::setLightMatrices(const Point3F& lightDir, const Point3F& pos) {
  // Only `buildPartition` sets these matrices, so a kept partition is rasterised and drawn in the
  // frame it was built in.
  mLightToWorld = MathUtils::createLightFrame(lightDir, pos);
  mWorldToLight = mLightToWorld;
  mWorldToLight.inverse();
}

void Shadow::buildPartition(const Point3F& pos, const Point3F& lightDir, F32 radius,
                            F32 shadowLen) {
  mPartitionBuilds++;
  setLightMatrices(lightDir, pos);
  smDepthSortList.clear();
  smDepthSortList.set(mWorldToLight, Point3F(2.0f * radius, shadowLen, 2.0f * radius));
  smDepthSortList.setInterestNormal(lightDir);

  // The minimum of 1 applies to the world box and sphere only; the list above already has the
  // requested length.
  shadowLen = getMax(shadowLen, 1.0f);
  Point3F X, Y, Z;
  mLightToWorld.getColumn(0, &X);
  mLightToWorld.getColumn(1, &Y);
  mLightToWorld.getColumn(2, &Z);
  X *= radius;
  Y *= shadowLen;
  Z *= radius;
  // Summing absolute components gives the world box round the turned axes. Y counts in full
  // although the centre lies halfway along it: straight down from z 0 with length 10, the box
  // spans z -15 to 5.
  const Point3F e(mFabs(X.x) + mFabs(Y.x) + mFabs(Z.x), mFabs(X.y) + mFabs(Y.y) + mFabs(Z.y),
                  mFabs(X.z) + mFabs(Y.z) + mFabs(Z.z));
  const Point3F c = pos + Y * 0.5f;
  gShadowBox = Box3F(c - e, c + e);
  gShadowSphere = SphereF(c, e.len());

  // Every object of the client container, not a box search: receivers are few and large.
  for (const Container::Link* walk = gClientContainer.getStart()->next;
       walk != gClientContainer.getEnd(); walk = walk->next) {
    SceneObject* obj = static_cast<SceneObject*>(const_cast<Container::Link*>(walk));
    if ((obj->getTypeMask() & smShadowMask) && obj->isCollisionEnabled())
      collisionCallback(obj, this);
  }

  // The shadow's cross-section at the light frame's origin, matching the list's width of twice the
  // radius.
  gShadowPoly[0].set(-radius, 0.0f, -radius);
  gShadowPoly[1].set(-radius, 0.0f, radius);
  gShadowPoly[2].set(radius, 0.0f, radius);
  gShadowPoly[3].set(radius, 0.0f, -radius);
  mPartition.clear();
  mPartitionVerts.clear();
  smDepthSortList.depthPartition(gShadowPoly, 4, mPartition, mPartitionVerts);

  // Only the size is set here; `updatePartition` fills in the colours.
  mVertexColors.setSize(mPartitionVerts.size());
  mTexCoords.setSize(mPartitionVerts.size());
  // Maps x and z from -radius..radius to 0..1. The bitmap's size plays no part, so remaking the
  // bitmap needs no new coordinates.
  const F32 inv = 0.5f / radius;
  for (U32 i = 0; i < mPartitionVerts.size(); i++)
    mTexCoords[i].set(0.5f + mPartitionVerts[i].x * inv, 0.5f + mPartitionVerts[i].z * inv);
}

void Shadow::collisionCallback(SceneObject* obj, void*) {
  // Relies on `buildPartition` having set the box for this shadow before the walk.
  if (!obj->receiveShadows || !obj->getWorldBox().isOverlapped(gShadowBox))
    return;
  ClippedPolyList::allowClipping = isInterior(obj);
  obj->buildPolyList(&smDepthSortList, gShadowBox, gShadowSphere);
  // The switch is static and shared by all clipped lists, so it is put back to true after each
  // receiver.
  ClippedPolyList::allowClipping = true;
}

// ---- the bitmap --------------------------------------------------------------------------------

void Shadow::beginRenderToBitmap() {
  // One bit per texel, packed in 32-bit words: 64 texels need 64 rows of 2 words. Bitmap sizes
  // must therefore be multiples of 32.
  const U32 words = U32(mBitmapSize) * U32(mBitmapSize / 32);
  gShadowBits.setSize(words);
  dMemset(gShadowBits.address(), 0, words * sizeof(U32));
}

void Shadow::renderToBitmap(TSShapeInstance* si, const MatrixF& objTransform, const Point3F& pos,
                            Point3F scale) {
  if (!(mRadius > 0.0f) || mBitmapSize <= 0 || gShadowBits.size() == 0)
    return;
  // Texels per world unit: a 64-texel bitmap and radius 2 give 16, so the full width of 4 units
  // fills the bitmap.
  const F32 u = F32(mBitmapSize) / (2.0f * mRadius);
  MatrixF m;
  m.mul(mWorldToLight, objTransform);
  m.scale(scale * u);
  Point3F objPos, origin;
  mWorldToLight.mulP(objTransform.getPosition(), &objPos);
  mWorldToLight.mulP(pos, &origin);
  const F32 half = F32(mBitmapSize / 2);
  // Replaces the product's translation so that `pos` lands on the middle texel, where the texture
  // coordinates are 0.5. Changing one mapping without the other would shift the shadow off its
  // object.
  m.setPosition((objPos - origin) * u + Point3F(half, 0.0f, half));
  // Poses the shape before its silhouette is rasterised.
  si->animate();
  if (si->getCurrentDetail() >= 0)
    si->renderShadow(si->getCurrentDetail(), m, mBitmapSize, gShadowBits.address());
}

void Shadow::endRenderToBitmap() {
  if (!mBitmap || gShadowBits.size() == 0)
    return;
  U8* bits = mBitmap->getWritableBits();
  if (mFiltered == 1)
    BitRender::bitTo8Bit_3(gShadowBits.address(), bits, mBitmapSize);
  else
    BitRender::bitTo8Bit(gShadowBits.address(), bits, mBitmapSize);
  // The texels were changed in place, so the texture has to be loaded from the bitmap again.
  mTexture.refresh();
}

// ---- drawing -----------------------------------------------------------------------------------

void Shadow::render() {
  if (mPartition.empty())
    return;
  DGLStateSaver saver;
  saver.save();

  // The other units are switched off so that only the shadow's texture counts. The loop leaves the
  // last unit active, hence the return to unit 0 below.
  for (U32 i = 1; i < dglGetMaxTextureUnits(); i++) {
    wiiglActiveTextureARB(GL_TEXTURE0_ARB + i);
    wiiglDisable(GL_TEXTURE_2D);
  }
  wiiglActiveColorKESTRO(GL_COLOR_CHANNEL0_KESTRO + 1);
  wiiglDisableClientState(GL_COLOR_ARRAY);
  wiiglActiveColorKESTRO(GL_COLOR_CHANNEL0_KESTRO);
  wiiglActiveTextureARB(GL_TEXTURE0_ARB);
  wiiglClientActiveTextureARB(GL_TEXTURE0_ARB);
  wiiglDisable(GL_LIGHTING);

  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPushMatrix();
  // The partition's vertices are in the light's space.
  dglMultMatrix(&mLightToWorld);

  wiiglEnable(GL_TEXTURE_2D);
  wiiglDisable(GL_TEXTURE_GEN_S);
  wiiglDisable(GL_TEXTURE_GEN_T);
  wiiglEnable(GL_BLEND);
  // Leaves one minus the source of what is already drawn: a disc texel of 180 with colour 0.5
  // gives about 0.35, so 65 percent remains. Black texels change nothing.
  wiiglBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
  // Depth is tested but not written, so the overlay does not affect the depth tests of later
  // drawing.
  wiiglDepthMask(0);
  wiiglEnable(GL_DEPTH_TEST);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

  // The handle answers with the small version while small textures are active.
  const TextureHandle* texture = mBitmap ? &mTexture : smGenericShadowTexture;
  wiiglBindTexture(GL_TEXTURE_2D, texture ? texture->getGLName() : 0);

  const F32 fade = TSMesh::overrideFadeVal;
  if (fade >= 1.0f) {
    wiiglEnableClientState(GL_COLOR_ARRAY);
    wiiglColorPointer(4, GL_FLOAT, 0, mVertexColors.address());
  } else {
    // An enabled colour array would override the single colour set next.
    wiiglDisableClientState(GL_COLOR_ARRAY);
    wiiglColor4f(fade, fade, fade, fade);
  }
  wiiglEnableClientState(GL_VERTEX_ARRAY);
  wiiglVertexPointer(3, GL_FLOAT, 0, mPartitionVerts.address());
  wiiglEnableClientState(GL_TEXTURE_COORD_ARRAY);
  wiiglTexCoordPointer(2, GL_FLOAT, 0, mTexCoords.address());
  wiiglDisableClientState(GL_NORMAL_ARRAY);
  ClippedPolyList::drawOffsetPolygons(mPartition, mPartitionVerts.size());
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPopMatrix();
}

// ---- the console -------------------------------------------------------------------------------

ConsoleFunction(setShadowDetailLevel, void, 2, 2, "(level)") {
  F32 level = dAtof(argv[1]);
  level = level < 0.0f ? 0.0f : (level > 1.0f ? 1.0f : level);
  // A level that is practically unchanged neither recomputes the settings nor writes the
  // preference.
  if (mFabs(level - Shadow::smGlobalShadowDetail) < 0.001f)
    return;
  Shadow::setGlobalShadowDetailLevel(level);
  // Stores the clamped level, so an argument of 1.5 is saved as 1.
  Con::setFloatVariable("$pref::Shadows", level);
}
