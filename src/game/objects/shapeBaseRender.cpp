// ShapeBase in the client's frame (shapeBase.h): choosing the detail and queueing the render
// images, drawing the shape with its cloak, fade, tint, environment map and shadow, the debug
// wire boxes, and the 3D view's world services that let a view pick shape objects.
//
// Translucency rules: an object is "fully opaque" while its cloak level is 0, its fade value 1
// and its tint's alpha 1. A fully opaque object draws its solid meshes from the solid image and
// its translucent meshes from the translucent image; otherwise every mesh draws in each image's
// pass, blended by the mesh fade (tint alpha x fade value).
#include "game/gameConnection.h"
#include "game/objects/shapeBase.h"

#include "graphics/dgl.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl.h"
#include "gui/guiTSControl.h"
#include "scene/sceneContainer.h"
#include "scene/sceneGraph.h"
#include "scene/sceneHooks.h"
#include "scene/sceneState.h"
#include "shapes/detailManager.h"
#include "shapes/tsMesh.h"
#include "shapes/tsShapeInstance.h"

namespace {

// The screen error (pixels) with which the client's own object and its carrier take their detail.
constexpr F32 kControlScreenError = 0.001f;
// The fog amount beyond which an object is not drawn.
constexpr F32 kFogCutoff = 0.99f;
// Small textures below this projected radius (pixels) / 25.
constexpr F32 kSmallTextureSize = 0.0625f;

// Debug cube [-1, 1]^3: corners, faces as corner loops, one colour per corner.
const Point3F kCubePoints[8] = {Point3F(-1, -1, -1), Point3F(-1, -1, 1), Point3F(-1, 1, -1),
                                Point3F(-1, 1, 1),   Point3F(1, -1, -1), Point3F(1, -1, 1),
                                Point3F(1, 1, -1),   Point3F(1, 1, 1)};
const U32 kCubeFaces[6][4] = {{0, 2, 6, 4}, {0, 2, 3, 1}, {0, 1, 5, 4},
                              {3, 2, 6, 7}, {7, 6, 4, 5}, {3, 7, 5, 1}};
const ColorF kCubeColors[8] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1},
                               {1, 1, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}};

bool isFullyOpaque(F32 cloakLevel, F32 fade, const ColorF& tint) {
  return cloakLevel == 0.0f && fade == 1.0f && tint.alpha == 1.0f;
}

LightManager* lightManagerOf(const SceneObject* obj) {
  const SceneGraph* graph = obj->getSceneGraph();
  return graph ? graph->getLightManager() : nullptr;
}

// The point of a box nearest to p (p itself inside).
Point3F nearestBoxPoint(const Box3F& box, const Point3F& p) {
  return Point3F(mClampF(p.x, box.min.x, box.max.x), mClampF(p.y, box.min.y, box.max.y),
                 mClampF(p.z, box.min.z, box.max.z));
}

// A box as a wire cube, in the current model-view.
void wireBox(const Box3F& box) {
  Point3F centre, extent;
  box.getCenter(&centre);
  extent = (box.max - box.min) * 0.5f;
  ShapeBase::wireCube(extent, centre);
}

}  // namespace

bool ShapeBase::isClientControlOrCarrier() const {
  return GameConnection::isLocalControlOrCarrier(this);
}

// ---- queueing ----------------------------------------------------------------------------------

bool ShapeBase::prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool) {
  if (mLastRenderKey == stateKey && mLastRenderZone == startZone)
    return false;
  mLastRenderKey = stateKey;
  mLastRenderZone = startZone;

  if (mDamageState == Destroyed && mShapeData && !mShapeData->renderWhenDestroyed)
    return false;

  // The screen error is the shapes' global setting: changed for this object's detail choice
  // only, and restored whether or not the object is drawn.
  const bool own = isClientControlOrCarrier();
  const auto chooseDetail = [&]() {
    if (!state->isObjectRendered(this))
      return false;
    mLastRenderFrame = sLastRenderFrame;
    const Point3F renderPos = getRenderPosition();
    const Point3F& cameraPos = state->getCameraPosition();
    F32 dist = (renderPos - cameraPos).len();
    if (dist < 0.01f)
      dist = 0.01f;
    const F32 fog = state->getHazeAndFog(dist, renderPos.z - cameraPos.z);
    mRenderDistance = dist;
    mRenderFogAmount = fog;
    const F32 largest = getMax(getMax(mObjScale.x, mObjScale.y), mObjScale.z);
    const F32 invScale = largest != 0.0f ? 1.0f / largest : 1.0f;
    if (mShapeInstance) {
      DetailManager::selectPotentialDetails(mShapeInstance, dist, invScale);
      mShapeInstance->animate();
    }
    if (fog > kFogCutoff && !own)
      return false;
    if (mShapeInstance)
      return mShapeInstance->getCurrentDetail() >= 0;
    return GameBase::gShowBoundingBox;
  };
  const F32 savedError = TSShapeInstance::smScreenError;
  if (own)
    TSShapeInstance::smScreenError = kControlScreenError;
  const bool drawn = chooseDetail();
  if (drawn)
    queueMountedImages(state);
  TSShapeInstance::smScreenError = savedError;
  if (!drawn)
    return false;

  const bool opaque = isFullyOpaque(mCloakLevel, mFadeVal, mTintColor);
  const bool solidMeshes = mShapeInstance && mShapeInstance->hasSolid();
  const bool translucentMeshes = mShapeInstance && mShapeInstance->hasTranslucency();
  const U32 sortKey = mShapeInstance ? mShapeInstance->getRenderSortKey() : 0;
  if (opaque && solidMeshes)
    state->insertShapeImage(this, false, sortKey);
  if (!(opaque && !translucentMeshes && mMount.object))
    state->insertShapeImage(this, true, sortKey);
  calcClassRenderData();
  return false;
}

// ---- drawing -----------------------------------------------------------------------------------

void ShapeBase::renderObject(SceneState* state, SceneRenderImage* image) {
  RectI viewport;
  dglGetViewport(&viewport);
  LightManager* lights = lightManagerOf(this);
  LightingHooks::setupLights(lights, this);
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPushMatrix();
  state->setupObjectProjection(this);

  // Far and small on screen: the textures' low-detail versions.
  const F32 radius = (mObjBox.len_x() + mObjBox.len_y() + mObjBox.len_z()) / 3.0f;
  const Point3F& cameraPos = state->getCameraPosition();
  const F32 boxDist = (nearestBoxPoint(mWorldBox, cameraPos) - cameraPos).len();
  const bool small =
      boxDist != 0.0f && dglProjectRadius(boxDist, radius) / 25.0f < kSmallTextureSize;
  image->useSmallTextures = small;
  if (small)
    TextureManager::setSmallTexturesActive(true);

  if (isFullyOpaque(mCloakLevel, mFadeVal, mTintColor)) {
    if (image->isTranslucent)
      TSShapeInstance::smNoRenderNonTranslucent = true;
    else
      TSShapeInstance::smNoRenderTranslucent = true;
  }
  TSMesh::setOverrideFade(mTintColor.alpha * mFadeVal);

  if (ShapeImageRenderImage* mounted = dynamic_cast<ShapeImageRenderImage*>(image))
    renderMountedImage(state, mounted);
  else
    renderImage(state, image);

  TSMesh::setOverrideFade(1.0f);
  TSShapeInstance::smNoRenderNonTranslucent = false;
  TSShapeInstance::smNoRenderTranslucent = false;
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  dglSetViewport(viewport);
  LightingHooks::resetLights(lights);

  if (!mShapeInstance || GameBase::gShowBoundingBox) {
    // Plain coloured lines: out of the shape render state (textures, lighting) first.
    TSShapeInstance::resetRenderState();
    wiiglMatrixMode(GL_MODELVIEW);
    wiiglPushMatrix();
    dglMultMatrix(&mRenderObjToWorld);
    wiiglScalef(mObjScale.x, mObjScale.y, mObjScale.z);
    wireBox(mObjBox);
    wiiglPopMatrix();
    wireBox(mWorldBox);
    for (U32 i = 0; i < MaxMountedImages; i++) {
      if (!mMountedImageList[i].dataBlock || !mMountedImageList[i].shapeInstance)
        continue;
      MatrixF mat;
      getRenderImageTransform(i, &mat);
      wiiglPushMatrix();
      dglMultMatrix(&mat);
      wireCube(Point3F(0.05f, 0.05f, 0.05f), Point3F(0, 0, 0));
      wiiglPopMatrix();
    }
  }
  TextureManager::setSmallTexturesActive(false);
}

void ShapeBase::renderImage(SceneState* state, SceneRenderImage* image) {
  if (!mShapeInstance || !DetailManager::selectCurrentDetail(mShapeInstance))
    return;
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPushMatrix();
  dglMultMatrix(&mRenderObjToWorld);
  wiiglScalef(mObjScale.x, mObjScale.y, mObjScale.z);

  const bool cloaked = mCloakLevel != 0.0f;
  F32 cloakFade = 1.0f;
  if (cloaked) {
    // The cloak texture drifts across the shape: one step per cloaked draw, over periods of
    // 128 and 127 draws so the pattern does not repeat along a diagonal.
    static U32 shiftX = 0, shiftY = 0;
    shiftX = (shiftX + 1) % 128;
    shiftY = (shiftY + 1) % 127;
    wiiglMatrixMode(GL_TEXTURE);
    wiiglPushMatrix();
    wiiglTranslatef(F32(shiftX) / 127.0f, F32(shiftY) / 126.0f, 0.0f);
    wiiglMatrixMode(GL_MODELVIEW);
    const F32 alpha = 0.125f + 0.875f * (1.0f - mCloakLevel);
    mShapeInstance->setAlphaAlways(alpha);
    mShapeInstance->setOverrideTexture(mCloakTexture);
    // The mesh set-up blends an opaque material only while the mesh fade is below 1 (its alpha
    // then comes from the fade alone): the cloak's alpha joins the fade for this draw, or an
    // opaque shape would stay opaque however far it is cloaked.
    cloakFade = TSMesh::overrideFadeVal;
    TSMesh::setOverrideFade(cloakFade * alpha);
  } else {
    mShapeInstance->setAlphaAlways(1.0f);
  }

  // The scene's environment map (its handle gives the small version while small textures are
  // active).
  if (!cloaked && mShapeData && mShapeData->emap && gRenderEnvMaps) {
    mShapeInstance->setEnvironmentMap(state->getEnvironmentMap());
    mShapeInstance->setEnvironmentMapOn(true, 1.0f);
  } else {
    mShapeInstance->setEnvironmentMapOn(false, 1.0f);
  }

  mShapeInstance->setupFog(mRenderFogAmount, state->getFogColor());
  mShapeInstance->setupTintColor(mTintColor);
  mShapeInstance->animate();
  mShapeInstance->render();
  mShapeInstance->setEnvironmentMapOn(false, 1.0f);

  if (cloaked) {
    wiiglMatrixMode(GL_TEXTURE);
    wiiglPopMatrix();
    wiiglMatrixMode(GL_MODELVIEW);
    mShapeInstance->clearOverrideTexture();
    TSMesh::setOverrideFade(cloakFade);
  }
  wiiglPopMatrix();

  if (!cloaked && !mMount.object && image->isTranslucent)
    renderShadow(mRenderDistance, mRenderFogAmount);
}

void ShapeBase::queueMountedImages(SceneState* state) {
  const Point3F& cameraPos = state->getCameraPosition();
  const F32 largest = getMax(getMax(mObjScale.x, mObjScale.y), mObjScale.z);
  const F32 invScale = largest != 0.0f ? 1.0f / largest : 1.0f;
  const bool opaque = isFullyOpaque(mCloakLevel, mFadeVal, mTintColor);
  for (U32 i = 0; i < MaxMountedImages; i++) {
    MountedImage& mi = mMountedImageList[i];
    if (!mi.dataBlock || !mi.shapeInstance)
      continue;
    MatrixF mat;
    getRenderImageTransform(i, &mat);
    Point3F pos;
    mat.getColumn(3, &pos);
    F32 dist = (pos - cameraPos).len();
    if (dist < 0.01f)
      dist = 0.01f;
    DetailManager::selectPotentialDetails(mi.shapeInstance, dist, invScale);
    const U32 sortKey = mi.shapeInstance->getRenderSortKey();
    if (opaque && mi.shapeInstance->hasSolid()) {
      ShapeImageRenderImage* image = new ShapeImageRenderImage;
      image->obj = this;
      image->shapeBase = this;
      image->index = i;
      image->isTranslucent = false;
      image->sortType = SceneRenderImage::Normal;
      image->textureSortKey = sortKey;
      state->insertRenderImage(image);
    }
    if (!(opaque && !mi.shapeInstance->hasTranslucency() && mMount.object)) {
      ShapeImageRenderImage* image = new ShapeImageRenderImage;
      image->obj = this;
      image->shapeBase = this;
      image->index = i;
      image->isTranslucent = true;
      image->sortType = SceneRenderImage::Point;
      image->textureSortKey = sortKey;
      state->setImageRefPoint(this, image);
      state->insertRenderImage(image);
    }
  }
}

void ShapeBase::renderMountedImage(SceneState* state, SceneRenderImage* image) {
  ShapeImageRenderImage* mounted = static_cast<ShapeImageRenderImage*>(image);
  if (mounted->index >= MaxMountedImages)
    return;
  MountedImage& mi = mMountedImageList[mounted->index];
  if (!mi.dataBlock || !mi.shapeInstance ||
      !DetailManager::selectCurrentDetail(mi.shapeInstance))
    return;
  MatrixF mat;
  getRenderImageTransform(mounted->index, &mat);
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPushMatrix();
  dglMultMatrix(&mat);

  const bool cloaked = mi.dataBlock->cloakable && mCloakLevel != 0.0f;
  F32 cloakFade = 1.0f;
  if (cloaked) {
    const F32 alpha = 0.15f + 0.85f * (1.0f - mCloakLevel);
    mi.shapeInstance->setAlphaAlways(alpha);
    // As for the shape itself: the alpha joins the mesh fade so opaque materials blend.
    cloakFade = TSMesh::overrideFadeVal;
    TSMesh::setOverrideFade(cloakFade * alpha);
  } else {
    mi.shapeInstance->setAlphaAlways(1.0f);
  }
  if (mCloakLevel == 0.0f && mi.dataBlock->emap && gRenderEnvMaps) {
    mi.shapeInstance->setEnvironmentMap(state->getEnvironmentMap());
    mi.shapeInstance->setEnvironmentMapOn(true, 1.0f);
  } else {
    mi.shapeInstance->setEnvironmentMapOn(false, 1.0f);
  }
  mi.shapeInstance->setupFog(mRenderFogAmount, state->getFogColor());
  mi.shapeInstance->animate();
  mi.shapeInstance->render();
  mi.shapeInstance->setEnvironmentMapOn(false, 1.0f);
  if (cloaked)
    TSMesh::setOverrideFade(cloakFade);
  wiiglPopMatrix();
}

void ShapeBase::renderShadow(F32 distance, F32 fogAmount) {
  if (!mShapeData || !mShapeData->shadowEnable)
    return;
  mShadows.qvRender(this, mShapeInstance, distance, fogAmount, mShapeData->genericShadowLevel,
                    mShapeData->noShadowLevel, ShadowWholeShape, mShapeData->shadowCanMove,
                    mShapeData->shadowCanAnimate);
}

void ShapeBase::wireCube(const Point3F& extent, const Point3F& centre, const ColorF* colour) {
  const bool cull = wiiglIsEnabled(GL_CULL_FACE);
  wiiglDisable(GL_CULL_FACE);
  for (const U32* face : kCubeFaces) {
    wiiglBegin(GL_LINE_LOOP);
    for (U32 i = 0; i < 4; i++) {
      const Point3F& c = kCubePoints[face[i]];
      const ColorF& tone = colour ? *colour : kCubeColors[face[i]];
      wiiglColor4f(tone.red, tone.green, tone.blue, tone.alpha);
      wiiglVertex3f(centre.x + extent.x * c.x, centre.y + extent.y * c.y,
                    centre.z + extent.z * c.z);
    }
    wiiglEnd();
  }
  if (cull)
    wiiglEnable(GL_CULL_FACE);
}

// ---- the 3D view's world services --------------------------------------------------------------

namespace {

bool viewGetShape(SimObject* object, Box3F* worldBox, MatrixF* worldToObject, Point3F* scale) {
  ShapeBase* shape = dynamic_cast<ShapeBase*>(object);
  if (!shape)
    return false;
  *worldBox = shape->getWorldBox();
  *worldToObject = shape->getWorldTransform();
  *scale = shape->getScale();
  return true;
}

bool viewCastShapeRay(SimObject* object, const Point3F& start, const Point3F& end,
                      GuiTSRayHit* hit) {
  ShapeBase* shape = dynamic_cast<ShapeBase*>(object);
  RayInfo info;
  if (!shape || !shape->castRay(start, end, &info))
    return false;
  hit->objectId = shape->getId();
  hit->point = info.point;
  hit->normal = info.normal;
  return true;
}

}  // namespace

void shapeBaseInstallViewServices() {
  GuiTSWorldServices services = GuiTSCtrl::worldServices();
  services.getShape = viewGetShape;
  services.castShapeRay = viewCastShapeRay;
  GuiTSCtrl::setWorldServices(&services);
}
