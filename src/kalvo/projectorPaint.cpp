// The paint step: once per drawn frame the projector's client copy measures how its tool moved,
// paints the tool's shape seen from the light (brush) or a line along its path (pencil) into the
// projection, and draws the projection onto the surfaces under the light. The surfaces are
// gathered into one depth-sort list shared by every projection and cut to the projection's square
// prism along the light; that partition lasts while the light does not change.
#include <cmath>

#include "collision/depthSortList.h"
#include "game/objects/shadow.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "graphics/wiiglDevice.h"
#include "kalvo/projection.h"
#include "kalvo/projector.h"
#include "math/mSphere.h"
#include "math/mathUtils.h"
#include "scene/sceneContainer.h"
#include "scene/sceneState.h"
#include "shapes/tsShapeInstance.h"

// Connects drawing and painting. renderObject finds the tool and calls paintStep, which turns
// counted ticks into a paint amount, has prepare() supply a partition, and applies the brush or
// pencil; render() then draws the partition's polygons textured with the coverage. prepare() has
// to run before a brush stroke, because buildPartition sets the light matrices the stroke is
// placed with. The polygon list, gather volumes and corners are shared work state, overwritten by
// each build, while the finished polygons and coordinates stay in the projection.
const U32 Projection::smProjectionMask = 0x200c;
F32 Projection::smSmallestVisibleSize = 6.0f;
F32 Projection::smShapeDetailScale = 1.0f;

namespace {

// One tick is 8 ms, so 125 ticks make a second.
constexpr F32 kTickSeconds = 0.008f;

// Work state of buildPartition, shared by all projections (main thread, one build at a time).
DepthSortList& sharedList() {
  static DepthSortList list;
  return list;
}
Box3F sGatherBox;
SphereF sGatherSphere;
Point3F sCorners[4];

}  // namespace

// Takes half the diagonal of the scaled object box, which covers the shape however it is turned. A
// box of 2 x 4 x 4 at scale 1 has halves 1, 2, 2 and so radius 3. Without a shape the radius stays
// as it was.
void Projection::setRadius(ShapeBase* shape, const Point3F& scale) {
  if (!shape)
    return;
  const Box3F& box = shape->getObjBox();
  const Point3F half((box.max.x - box.min.x) * 0.5f * scale.x,
                     (box.max.y - box.min.y) * 0.5f * scale.y,
                     (box.max.z - box.min.z) * 0.5f * scale.z);
  mRadius = half.len();
}

// ---- the light and the partition -----------------------------------------------------------------

void Projection::setLightMatrices(const Point3F& dir, const Point3F& pos) {
  mLightToWorld = MathUtils::createLightFrame(dir, pos);
  mWorldToLight = mLightToWorld;
  mWorldToLight.inverse();
}

void Projection::collisionCallback(SceneObject* object, void*) {
  if (!object->receiveShadows || !object->getWorldBox().isOverlapped(sGatherBox))
    return;
  // Interiors keep their polygons whole; the list cuts everything else.
  ClippedPolyList::allowClipping = Shadow::isInterior(object);
  object->buildPolyList(&sharedList(), sGatherBox, sGatherSphere);
  // The flag is static and shared by the polygon lists, so it goes back to true before another
  // object is gathered.
  ClippedPolyList::allowClipping = true;
}

void Projection::buildPartition(const Point3F& lightPos, const Point3F& lightDir, F32 radius,
                                F32 projDist, ShapeBase* surface) {
  // The matrices come first: the list needs world-to-light, the gather box below needs
  // light-to-world.
  setLightMatrices(lightDir, lightPos);
  DepthSortList& list = sharedList();
  list.clear();
  list.set(mWorldToLight, Point3F(2.0f * radius, projDist, 2.0f * radius));
  list.setInterestNormal(lightDir);

  // The gather box keeps a depth of at least 1, so a tiny projDist does not flatten it.
  const F32 depth = projDist < 1.0f ? 1.0f : projDist;
  Point3F x, y, z;
  mLightToWorld.getColumn(0, &x);
  mLightToWorld.getColumn(1, &y);
  mLightToWorld.getColumn(2, &z);
  x *= radius;
  y *= depth;
  z *= radius;
  // Summing absolute components gives an axis-aligned box around the turned prism. With a frame
  // along the world axes, radius 1 and depth 10, h is (1, 10, 1) about a centre 5 ahead, so the
  // box runs from -5 to 15 around a prism from 0 to 10.
  const Point3F h(std::fabs(x.x) + std::fabs(y.x) + std::fabs(z.x),
                  std::fabs(x.y) + std::fabs(y.y) + std::fabs(z.y),
                  std::fabs(x.z) + std::fabs(y.z) + std::fabs(z.z));
  const Point3F centre = lightPos + y * 0.5f;
  sGatherBox = Box3F(centre - h, centre + h, true);
  sGatherSphere = SphereF(centre, h.len());

  // A named surface is used alone, and the type, shadow and overlap tests of the search do not
  // apply to it.
  if (surface) {
    surface->buildPolyList(&list, sGatherBox, sGatherSphere);
  } else {
    // The object list, as the container's searches see it: objects in a collision of their own
    // (collision count above 0) are left out.
    const Container::Link* end = gClientContainer.getEnd();
    for (Container::Link* walk = gClientContainer.getStart()->next; walk != end;) {
      SceneObject* object = static_cast<SceneObject*>(walk);
      // Steps on before the object is handled, so the walk does not depend on its link afterwards.
      walk = walk->next;
      if ((object->getTypeMask() & smProjectionMask) && object->isCollisionEnabled())
        collisionCallback(object, this);
    }
  }

  const F32 r = radius;
  // The prism's square in light space, at y 0, with its corners in order around the edge.
  sCorners[0].set(-r, 0, -r);
  sCorners[1].set(-r, 0, r);
  sCorners[2].set(r, 0, r);
  sCorners[3].set(r, 0, -r);
  mPolys.clear();
  mPoints.clear();
  list.depthPartition(sCorners, 4, mPolys, mPoints);

  // Maps -r..r to 0..1: with r 2, inv is 0.25, so x -2 gives 0 and x 2 gives 1. A radius of 0 puts
  // the coordinates at the middle instead of dividing by zero.
  const F32 inv = r != 0.0f ? 1.0f / (2.0f * r) : 0.0f;
  mCoverageCoords.setSize(mPoints.size());
  mProjCoords.setSize(mPoints.size());
  for (U32 i = 0; i < mPoints.size(); i++) {
    const Point3F& v = mPoints[i];
    mCoverageCoords[i].set(0.5f + v.x * inv, 0.5f + v.z * inv);
    // The image's second coordinate falls as z rises, opposite to the coverage. Tiling and offset
    // are baked in at this point, so a change to them needs a new partition.
    mProjCoords[i].set(mTiling.x * (0.5f + v.x * inv) + mOffset.x,
                       mTiling.y * (0.5f - v.z * inv) + mOffset.y);
  }
}

// Decides whether there is something to paint on and draw: false without a tool shape, when the
// tool looks too small on screen, or when no surface polygon is left.
bool Projection::prepare(const Point3F& lightPos, Point3F lightDir, F32 projDist,
                         const Point3F& scale, F32 cameraDistance, ShapeBase* tool,
                         ShapeBase* surface) {
  TSShapeInstance* instance = tool ? tool->getShapeInstance() : nullptr;
  const TSShape* shape = instance ? instance->getShape() : nullptr;
  if (!shape)
    return false;
  // A larger scale counts as a shorter distance: scale 2 seen from 40 is sized as if seen from 20.
  const F32 m = getMax(getMax(scale.x, scale.y), scale.z);
  const F32 size = dglProjectRadius(m != 0.0f ? cameraDistance / m : cameraDistance,
                                    shape->radius) *
                   dglGetPixelScale() * TSShapeInstance::smDetailAdjust * smShapeDetailScale;
  if (size < getMax(smSmallestVisibleSize, shape->smallestVisibleSize))
    return false;
  // A static projection keeps its polygons until they are emptied; an empty result is tried again
  // on the next call. lightDir is a copy, so normalising leaves the projector's field alone.
  if (!mStatic || mPolys.empty()) {
    lightDir.normalize();
    buildPartition(lightPos, lightDir, mRadius, projDist, surface);
  }
  return !mPolys.empty();
}

// ---- the brush -------------------------------------------------------------------------------------

void Projection::renderToBitmap(ShapeBase* tool, const MatrixF& toolTransform,
                                const Point3F& lightPos, const Point3F& scale) {
  TSShapeInstance* instance = tool ? tool->getShapeInstance() : nullptr;
  // Written as a negated comparison so that a NaN radius is turned away along with zero and
  // negative ones.
  if (!instance || instance->getNumDetails() <= 0 || !(mRadius > 0.0f))
    return;
  MatrixF m;
  // Chains the tool's transform into light space, and toTexels then takes it on to the bitmap's
  // texels.
  m.mul(mWorldToLight, toolTransform);
  toTexels(lightPos, scale, &m);
  instance->animate();
  instance->renderShadow(instance->getNumDetails() - 1, m, mWidth, mBrush.address());
}

// Adds the last stamp to the painted bits and clears the brush, so the brush holds just the coming
// stamp. It must run before renderToBitmap. The loop stops at the shorter of the two arrays.
void Projection::beginRenderToBitmap() {
  for (U32 w = 0; w < mBrush.size() && w < mPainted.size(); w++) {
    mPainted[w] |= mBrush[w];
    mBrush[w] = 0;
  }
}

void Projection::endRenderToBitmap(F32 value, U32 mode) {
  if (mCoverage)
    applyBitMask(opFor(mode), mBrush.address(), mCoverage->getWritableBits(),
                 U8(S32(value) & 0xFF), mWidth, GBitmap::BitmapFormat(mCoverage->getFormat()));
  refresh();
}

// ---- drawing ---------------------------------------------------------------------------------------

void Projection::render() {
  if (!mCoverage || mPolys.empty())
    return;
  // Lighting is the one state remembered and put back; the others are left at fixed values at the
  // end.
  const bool lighting = wiiglIsEnabled(GL_LIGHTING);
  wiiglDisable(GL_LIGHTING);
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPushMatrix();
  // The partition's points are in light space, so the light frame brings them back to the world.
  dglMultMatrix(&mLightToWorld);

  const bool projected = mProjImage && mProjTex.isValid();
  wiiglActiveTextureARB(GL_TEXTURE0_ARB);
  wiiglEnable(GL_TEXTURE_2D);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  wiiglBindTexture(GL_TEXTURE_2D, mCoverageTex.getGLName());
  // The second texture unit is used just when there is a projected image with a valid texture.
  if (projected) {
    wiiglActiveTextureARB(GL_TEXTURE0_ARB + 1);
    wiiglEnable(GL_TEXTURE_2D);
    wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    wiiglBindTexture(GL_TEXTURE_2D, mProjTex.getGLName());
  }
  if (mBlendDisabled)
    wiiglDisable(GL_BLEND);
  else
    wiiglEnable(GL_BLEND);
  // The paint lies on the surfaces themselves, so it leaves their depth values alone.
  wiiglDepthMask(false);
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  wiiglColor4f(mColor.x, mColor.y, mColor.z, mColor.w);

  wiiglEnableClientState(GL_VERTEX_ARRAY);
  wiiglVertexPointer(3, GL_FLOAT, 0, mPoints.address());
  wiiglClientActiveTextureARB(GL_TEXTURE0_ARB);
  wiiglEnableClientState(GL_TEXTURE_COORD_ARRAY);
  wiiglTexCoordPointer(2, GL_FLOAT, 0, mCoverageCoords.address());
  if (projected) {
    wiiglClientActiveTextureARB(GL_TEXTURE0_ARB + 1);
    wiiglEnableClientState(GL_TEXTURE_COORD_ARRAY);
    wiiglTexCoordPointer(2, GL_FLOAT, 0, mProjCoords.address());
  }
  ClippedPolyList::drawOffsetPolygons(mPolys, mPoints.size());
  wiiglPopMatrix();
  wiiglDisable(GL_TEXTURE_2D);
  wiiglDisable(GL_BLEND);
  wiiglDisable(GL_POLYGON_OFFSET_FILL);
  wiiglDepthMask(true);
  wiiglDisableClientState(GL_VERTEX_ARRAY);
  wiiglDisableClientState(GL_COLOR_ARRAY);
  // Unit 1 first, then unit 0, which leaves unit 0 as the active client unit.
  wiiglClientActiveTextureARB(GL_TEXTURE0_ARB + 1);
  wiiglDisableClientState(GL_TEXTURE_COORD_ARRAY);
  wiiglClientActiveTextureARB(GL_TEXTURE0_ARB);
  wiiglDisableClientState(GL_TEXTURE_COORD_ARRAY);
  if (lighting)
    wiiglEnable(GL_LIGHTING);
}

// ---- the step --------------------------------------------------------------------------------------

bool Projector::paintStep(const Point3F& cameraPosition, ShapeBase* tool) {
  if (!mProjection)
    return false;
  ShapeBase* painter = tool ? tool : this;
  mProjection->setRadius(projRadius);
  mProjection->setColor(lightColor);
  const F32 cameraDistance = (getRenderPosition() - cameraPosition).len();
  ShapeBase* surface = findClientShape(surfaceId);
  const F32 elapsed = F32(mTickCount) * kTickSeconds;
  // Additive and Substractive paint by time: at projBitValue 1, two ticks are 0.016 s and give
  // 4.08, cut to 4 below. Otherwise the amount does not depend on time.
  F32 amount = projMode == Additive || projMode == Substractive
                   ? (255.0f * elapsed) * projBitValue
                   : 255.0f * projBitValue;
  amount = std::trunc(mClampF(amount, 0.0f, 255.0f));
  if (amount != amount)  // a NaN paint rate paints nothing
    amount = 0.0f;

  const Point3F toolPosition = painter->getTransform().getPosition();
  const Point3F p = mProjection->GetProjectedPoint(toolPosition, lightPos, mObjScale);
  // Painting has just been switched on, so the pencil starts at the tool's present texel and draws
  // no line from an older place.
  if (enabled && !mPaintingBefore)
    mPencil[1] = mPencil[2] = p;
  Point3F velocity(0, 0, 0), acceleration(0, 0, 0);
  // Several frames can fall within one tick; with no time elapsed both values are 0 rather than a
  // division by zero.
  if (elapsed != 0.0f) {
    velocity = (toolPosition - mLastToolPosition) / elapsed;
    acceleration = (velocity - mToolVelocity) / elapsed;
  }
  mToolVelocity = velocity;
  mToolAcceleration = acceleration;
  mLastToolPosition = toolPosition;
  const F32 speed = velocity.len();
  // The limits themselves still count as inside. Restarting the pencil here keeps a later line
  // from bridging the stretch moved at the wrong speed.
  if (speed < toolSpeedRange.x || speed > toolSpeedRange.y) {
    amount = 0.0f;
    mPencil[1] = mPencil[2] = p;
  }

  bool drawn = false;
  if (mProjection->prepare(lightPos, lightDir, projDist, mObjScale, cameraDistance, painter,
                           surface)) {
    // A zero amount skips the stroke in the timed modes, while Fixed goes ahead and applies 0 as
    // its value.
    if (enabled && (amount != 0.0f || projMode == Fixed)) {
      if (toolType == Brush) {
        mProjection->beginRenderToBitmap();
        mProjection->renderToBitmap(painter, painter->getRenderTransform(), lightPos, mObjScale);
        mProjection->endRenderToBitmap(amount, U32(projMode));
      } else if (toolType == Pencil && (p - mPencil[1]).len() > 1.0f) {
        mPencil[0] = mPencil[1];
        mPencil[1] = mPencil[2];
        mPencil[2] = p;
        mProjection->DrawLine(mPencil[0], mPencil[1], mPencil[2], pencilWidth,
                              U8(S32(amount) & 0xFF), U32(projMode));
      }
    }
    // Recorded only when prepare() succeeded, so after a switch-on the pencil keeps restarting
    // until a step can really paint.
    mPaintingBefore = enabled;
    drawn = true;
  }

  // Cleared even when nothing was painted, so time spent too small to see does not pile up into
  // one heavy stroke.
  mTickCount = 0;
  return drawn;
}

void Projector::renderObject(SceneState* state, SceneRenderImage* image) {
  ShapeBase* tool = findClientShape(toolId);
  // The projector's own shape is drawn only while no tool is found; with a tool, only the paint
  // appears.
  if (!tool)
    Parent::renderObject(state, image);
  // Painting belongs to the projector's translucent image. Running the step for its other images
  // as well would consume the ticks more than once a frame.
  if (!image->isTranslucent || dynamic_cast<ShapeImageRenderImage*>(image) || !mProjection)
    return;

  // Saved because the object's projection setup works on the viewport and projection matrix; both
  // are put back at the end.
  RectI viewport;
  dglGetViewport(&viewport);
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPushMatrix();
  state->setupObjectProjection(this);

  if (paintStep(state->getCameraPosition(), tool))
    mProjection->render();
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  dglSetViewport(viewport);
  dglSetCanonicalState();
}
