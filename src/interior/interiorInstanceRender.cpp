// The client-side drawing of an interior instance: the detail-level choice, the render image and
// the portal pass of prepRenderImage, the draw of renderObject from one display list per zone and
// level, the dynamic-light pass with its per-instance surface cache, and network scoping.
//
// Display lists record the static geometry of one zone with its light maps, skin and alarm
// state. They are recorded once and replayed until the alarm state, the small-texture mode, the
// level's material list or the skin changes, deleted with the instance, and deleted for every
// instance before the texture manager drops its device names (event 0), since they name
// textures. Animated lights change the light-map textures themselves and leave the lists alone.
#include <math.h>

#include <initializer_list>

#include "console/console.h"
#include "core/frameAllocator.h"
#include "graphics/dgl.h"
#include "graphics/materialList.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl.h"
#include "graphics/wiiglDevice.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLMManager.h"
#include "interior/interiorSubObject.h"
#include "interior/interiorVis.h"
#include "platform/platform.h"
#include "scene/lightInfo.h"
#include "scene/sceneGraph.h"
#include "scene/sceneHooks.h"
#include "scene/sceneState.h"
#include "scene/simPath.h"

namespace {

struct InteriorRenderImage : public SceneRenderImage {
  U32 detailLevel = 0;
  U32 baseZone = 0;  // interior zone the view starts in, 0 = outside
};

constexpr U32 kNone = 0xFFFFFFFFu;
constexpr U32 kMaxDynamicLights = 32;

// Client instances drawn since the last event 0: their zone lists are deleted and their light
// maps uploaded again when next drawn.
Vector<InteriorInstance*> sListHolders;
U32 sTextureCallbackKey = kNone;
bool sScopeBoolArray[InteriorInstance::kMaxScopeZones];
Vector<::LightInfo*> sLightList;

void textureEvent(U32 event, void*) {
  if (event != TextureEventZombify)
    return;
  // Lists are deleted from the back: each deletion removes its instance from the holders.
  while (sListHolders.size())
    sListHolders.last()->deleteZoneLists();
}

}  // namespace

U32 InteriorInstance::smNewListCount = 0;

void InteriorInstance::init() {
  if (sTextureCallbackKey == kNone)
    sTextureCallbackKey = TextureManager::registerEventCallback(textureEvent, nullptr);
}

void InteriorInstance::destroy() {
  if (sTextureCallbackKey != kNone)
    TextureManager::unregisterEventCallback(sTextureCallbackKey);
  sTextureCallbackKey = kNone;
}

void InteriorInstance::deleteZoneLists() {
  for (DetailInstance* d : mDetailInstances)
    for (U32& list : d->zoneLists) {
      if (list != 0)
        wiiglDeleteLists(list, 1);
      list = 0;
    }
  for (U32 i = 0; i < sListHolders.size(); i++)
    if (sListHolders[i] == this) {
      sListHolders.erase_fast(i);
      break;
    }
  mHoldsLists = false;
  mLightMapsUploaded = false;
}

// ---- Detail level ------------------------------------------------------------------------------

U32 InteriorInstance::calcDetailLevel(SceneState* state, const Point3F& point) {
  smDetailModification = smDetailModification < 0.3f ? 0.3f
                         : smDetailModification > 1.0f ? 1.0f
                                                        : smDetailModification;
  const U32 levels = getNumDetailLevels();
  if (levels <= 1)
    return 0;
  if (mForcedDetailLevel >= 0 && U32(mForcedDetailLevel) < levels)
    return U32(mForcedDetailLevel);

  Point3F osPoint;
  mRenderWorldToObj.mulP(point, &osPoint);
  osPoint.convolveInverse(mObjScale);
  if (osPoint.x >= mObjBox.min.x && osPoint.x < mObjBox.max.x && osPoint.y >= mObjBox.min.y &&
      osPoint.y < mObjBox.max.y && osPoint.z >= mObjBox.min.z && osPoint.z < mObjBox.max.z)
    return 0;

  F64 left = 1e10, right = -1e10;
  RectI viewport;
  bool first = true;
  for (U32 i = 0; i < getNumCurrZones(); i++) {
    const U32 zone = getCurrZone(i);
    if (zone >= state->getNumZones() || !state->getZoneState(zone).render)
      continue;
    const SceneState::ZoneState& zs = state->getZoneState(zone);
    left = zs.frustum[0] < left ? zs.frustum[0] : left;
    right = zs.frustum[1] > right ? zs.frustum[1] : right;
    if (first) {
      viewport = zs.viewport;
      first = false;
    } else {
      viewport.unionRects(zs.viewport);
    }
  }
  // No rendered zone: the base view's frustum and viewport stand in.
  if (first) {
    const SceneState::ZoneState& base = state->getBaseZoneState();
    left = base.frustum[0];
    right = base.frustum[1];
    viewport = base.viewport;
  }
  const F64 pixelScale = right > left ? viewport.extent.x * state->getNearPlane() / (right - left)
                                      : 0.0;
  const Interior* last = getDetailLevel(levels - 1);
  const F32 dist = (last->boundingSphere.center - osPoint).len();
  const F32 maxScale = getMax(getMax(fabsf(mObjScale.x), fabsf(mObjScale.y)), fabsf(mObjScale.z));
  const F32 size = dist > 0 ? F32(pixelScale) * last->boundingSphere.radius / dist * maxScale *
                                  smDetailModification
                            : 1e30f;
  for (U32 i = 0; i + 1 < levels; i++)
    if (F32(getDetailLevel(i)->minPixels) < size)
      return i;
  return levels - 1;
}

// ---- Preparation -------------------------------------------------------------------------------

bool InteriorInstance::prepRenderImage(SceneState* state, U32 stateKey, U32 startZone,
                                       bool modifyBaseZoneState) {
  if (isLastState(state, stateKey) || getNumDetailLevels() == 0)
    return false;
  setLastState(state, stateKey);

  const bool startsInside = startZone != kNone;
  U32 localStart = 0;
  if (startsInside) {
    localStart = startZone - mZoneRangeStart + 1;
  } else {
    const U32 zone = getPointZone(state->getCameraPosition());
    localStart = zone != 0 ? zone - mZoneRangeStart + 1 : 0;
  }

  if (!modifyBaseZoneState && !state->isObjectRendered(this))
    return false;
  if (modifyBaseZoneState && mShowTerrainInside)
    state->enableTerrainOverride();

  const U32 detail = startsInside ? 0 : calcDetailLevel(state, state->getCameraPosition());

  if (!Interior::smUseVertexLighting) {
    const U32 now = Platform::getVirtualMilliseconds();
    const U32 elapsed = now - mLightUpdatedTime;
    if (S32(elapsed) > smLightUpdatePeriod) {
      mLightUpdatedTime = now;
      updateAllLights(elapsed);
    }
  }

  U32 outside = kNone;
  bool severalOutside = false;
  if (getNumCurrZones() == 1) {
    outside = getCurrZone(0);
  } else {
    for (U32 i = 0; i < getNumCurrZones(); i++) {
      const U32 zone = getCurrZone(i);
      if (zone >= state->getNumZones() || !state->getZoneState(zone).render)
        continue;
      if (outside == kNone)
        outside = zone;
      else
        severalOutside = true;
    }
  }
  // Without a rendered outside zone (a view from inside) the pass starts from the base view.
  if (outside >= state->getNumZones()) {
    outside = 0;
    severalOutside = true;
  }

  const bool result = getDetailLevel(0)->prepRender(
      state, S32(outside), S32(localStart), mZoneRangeStart, mRenderObjToWorld, mObjScale,
      modifyBaseZoneState, severalOutside, state->isFlipCull());

  InteriorRenderImage* image = new InteriorRenderImage;
  image->obj = this;
  image->textureSortKey = mInteriorFileHash;
  image->detailLevel = detail;
  image->baseZone = localStart;
  state->insertRenderImage(image);
  prepSubObjects(state, detail, modifyBaseZoneState);
  return result;
}

void InteriorInstance::prepSubObjects(SceneState* state, U32 detail, bool modifyBaseZoneState) {
  Point3F osPoint;
  mRenderWorldToObj.mulP(state->getCameraPosition(), &osPoint);
  osPoint.convolveInverse(mObjScale);
  // Level 0's sub-objects that draw alike at every level, then the chosen level's own.
  for (U32 pass = 0; pass < 2; pass++) {
    const U32 level = pass == 0 ? 0 : detail;
    const Vector<InteriorSubObject*>* subs = getSubObjects(level);
    if (!subs)
      continue;
    for (InteriorSubObject* sub : *subs) {
      if (sub->renderDetailDependant() != (pass == 1))
        continue;
      if (!(modifyBaseZoneState && sub->getZone() == 0)) {
        const U32 zone = sub->getZone() == 0 || !isManagingZones()
                             ? (getNumCurrZones() ? getCurrZone(0) : 0)
                             : mZoneRangeStart + sub->getZone() - 1;
        if (zone >= state->getNumZones() || !state->getZoneState(zone).render)
          continue;
      }
      if (SubObjectRenderImage* image = sub->getRenderImage(state, osPoint)) {
        image->detailLevel = level;
        state->insertRenderImage(image);
      }
    }
  }
}

// ---- Drawing -----------------------------------------------------------------------------------

void InteriorInstance::renderObject(SceneState* state, SceneRenderImage* sceneImage) {
  if (gEditingMission && isHidden())
    return;
  InteriorRenderImage* image = static_cast<InteriorRenderImage*>(sceneImage);
  if (image->detailLevel >= getNumDetailLevels())
    return;
  const U32 mark = FrameAllocator::getWaterMark();

  Point3F osPoint;
  mRenderWorldToObj.mulP(state->getCameraPosition(), &osPoint);
  osPoint.convolveInverse(mObjScale);
  MatrixF camera = state->getModelview();
  camera.inverse();
  Point3F forward;
  camera.getColumn(1, &forward);
  mRenderWorldToObj.mulV(forward);
  forward.convolve(mObjScale);
  forward.normalize();
  Point3F up(0, 0, 1);
  mRenderWorldToObj.mulV(up);
  up.convolve(mObjScale);

  const U32 baseZone = isManagingZones() ? mZoneRangeStart : 0;
  const U32 level = image->detailLevel;
  Interior* interior = getDetailLevel(level);
  U32 startZone = getNumCurrZones() ? getCurrZone(0) : 0;
  if (getNumCurrZones() > 1)
    for (U32 i = 0; i < getNumCurrZones(); i++)
      if (getCurrZone(i) < state->getNumZones() && state->getZoneState(getCurrZone(i)).render) {
        startZone = getCurrZone(i);
        break;
      }

  ZoneVisDeterminer visibility;
  if (level == 0) {
    visibility.runFromState(state, baseZone, startZone);
  } else {
    interior->prepTempRender(state, S32(startZone), 0, mRenderObjToWorld, mObjScale,
                             state->isFlipCull());
    visibility.runFromRects(state, baseZone, startZone);
  }
  interior->setupActivePolyList(osPoint, forward, up, getRenderPosition().z, mObjScale);

  // Light maps reach the device at the first draw (and again after a device reset) unless the
  // mission lighting has uploaded them already; only textures without a device name are sent.
  if (!mLightMapsUploaded) {
    for (U32 d = 0; d < getNumDetailLevels(); d++)
      gInteriorLMManager.downloadGLTextures(getDetailLevel(d)->getLMHandle());
    mLightMapsUploaded = true;
    if (!mHoldsLists) {
      sListHolders.push_back(this);
      mHoldsLists = true;
    }
  }

  LightInfo* lightInfo = getLightInfo(level);
  if (!Interior::smUseVertexLighting && lightInfo) {
    for (U32 s = 0; s < interior->getSurfaceCount(); s++)
      if (lightInfo->surfaceInvalid.test(s)) {
        updateLightMap(interior, *lightInfo, s);
        lightInfo->surfaceInvalid.clear(s);
      }
  }

  LightManager* manager = gClientSceneGraph ? gClientSceneGraph->getLightManager() : nullptr;
  if (mClientUseGLLighting)
    LightingHooks::setupLights(manager, this);

  RectI viewport;
  dglGetViewport(&viewport);
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPushMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPushMatrix();
  dglMultMatrix(&mRenderObjToWorld);
  wiiglScalef(mObjScale.x, mObjScale.y, mObjScale.z);

  // Small textures when the nearest point of the box is so far that a texel of the average
  // texture scale covers less than a sixteenth of a pixel.
  Point3F nearest = state->getCameraPosition();
  const Box3F& box = getRenderWorldBox();
  nearest.setMax(box.min);
  nearest.setMin(box.max);
  const F32 d = (nearest - state->getCameraPosition()).len();
  const bool small = d != 0 && interior->aveTexGenLength != 0 &&
                     dglProjectRadius(d, 1.0f / interior->aveTexGenLength) < 0.0625f;
  TextureManager::setSmallTexturesActive(small);

  interior->setupFog(state);
  interior->setOSCamPosition(osPoint);
  if (image->baseZone != 0)
    state->setupZoneProjection(image->baseZone + mZoneRangeStart - 1);
  else
    state->setupObjectProjection(this);

  if (mVertexColorsNormal.size() > level && mVertexColorsNormal[level]->empty())
    rebuildVertexColors();

  DetailInstance* di = mDetailInstances[level];
  MaterialList* materials = level < mMaterialMaps.size() ? mMaterialMaps[level] : nullptr;
  if (di->builtAlarmState != mAlarmState || di->builtSmallTextures != small ||
      di->builtMaterialList != materials || di->builtSkinStamp != mSkinStamp) {
    di->builtAlarmState = mAlarmState;
    di->builtSmallTextures = small;
    di->builtMaterialList = materials;
    di->builtSkinStamp = mSkinStamp;
    for (U32& list : di->zoneLists) {
      if (list != 0)
        wiiglDeleteLists(list, 1);
      list = 0;
    }
  }

  interior->renderPrepList();
  for (U32 z = 0; z < interior->getNumZones() && z < di->zoneLists.size(); z++) {
    if (!visibility.isZoneVisible(z))
      continue;
    if (di->zoneLists[z] == 0) {
      di->zoneLists[z] = wiiglGenLists(1);
      smNewListCount++;
      wiiglNewList(di->zoneLists[z], WIIGL_LIST_FLUSH_ONCE);
      interior->render(z, mAlarmState, materials, mLMHandle, mVertexColorsNormal[level],
                       mVertexColorsAlarm[level]);
      wiiglEndList();
    }
    wiiglCallList(di->zoneLists[z]);
  }
  interior->renderPostList();
  interior->clearFog();

  if (mClientUseGLLighting)
    LightingHooks::resetLights(manager);
  if (smRenderDynamicLights)
    renderDynamicLights(interior, manager);
  if (!mClientUseGLLighting && Interior::smRenderMode == 0)
    interior->renderStaticMeshes(this);

  wiiglDisable(GL_BLEND);
  if (dglDoesSupportARBMultitexture()) {
    for (GLenum unit : {GL_TEXTURE0_ARB + 1, GL_TEXTURE0_ARB + 0}) {
      wiiglActiveTextureARB(unit);
      wiiglDisable(GL_TEXTURE_2D);
      wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    }
  } else {
    wiiglDisable(GL_TEXTURE_2D);
    wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  }
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  dglSetViewport(viewport);
  wiiglPopMatrix();
  FrameAllocator::setWaterMark(mark);
  TextureManager::setSmallTexturesActive(false);
}

// The lights of this frame on the surfaces they reach. A light's surface list is a function of
// its object-space box and zone restriction only, so the cache keys on exactly those (with the
// light record and its change count): an entry can never be stale, whatever became of the light
// it was made for. Entries of lights not drawn this frame are dropped, so the cache holds at most
// one frame's lights.
void InteriorInstance::renderDynamicLights(Interior* interior, LightManager* manager) {
  LightingHooks::getLightsForObj(manager, this, &sLightList);

  Vector<DynamicLightEntry>& next = mLightCacheScratch;
  Vector<U32>& nextSurfaces = mLightCacheSurfacesScratch;
  next.clear();
  nextSurfaces.clear();
  Vector<U32> drawList;
  for (U32 li = 0; li < sLightList.size() && li < kMaxDynamicLights; li++) {
    ::LightInfo* light = sLightList[li];
    if (light->mType != ::LightInfo::Point)
      continue;
    Point3F centre;
    mRenderWorldToObj.mulP(light->mPos, &centre);
    centre.convolveInverse(mObjScale);
    const Point3F half(light->mRadius, light->mRadius, light->mRadius);
    const Box3F lightBox(centre - half, centre + half);
    if (!lightBox.isOverlapped(mObjBox))
      continue;

    const DynamicLightEntry* cached = nullptr;
    if (light->mCacheable)
      for (const DynamicLightEntry& e : mLightCache)
        if (e.light == light && e.stamp == light->mChangeCount && e.box.min == lightBox.min &&
            e.box.max == lightBox.max && e.restrict == light->mDiffuseRestrictZone &&
            e.zones[0] == light->mZones[0] && e.zones[1] == light->mZones[1] &&
            e.detail == interior->getDetailLevel()) {
          cached = &e;
          break;
        }

    DynamicLightEntry entry = {light, light->mChangeCount, lightBox,
                               light->mDiffuseRestrictZone, {light->mZones[0], light->mZones[1]},
                               interior->getDetailLevel(), nextSurfaces.size(), 0};
    if (cached) {
      for (U32 i = 0; i < cached->count; i++)
        nextSurfaces.push_back(mLightCacheSurfaces[cached->start + i]);
    } else {
      FrameTemp<U32> list(interior->getSurfaceCount() ? interior->getSurfaceCount() : 1);
      U32 count = 0;
      if (!interior->buildLightPolyList(list, &count, lightBox, mRenderWorldToObj, mObjScale))
        continue;
      for (U32 i = 0; i < count; i++) {
        if (light->mDiffuseRestrictZone &&
            !light->qvIsInZone(S32(getSurfaceZone(list[i], interior))))
          continue;
        nextSurfaces.push_back(list[i]);
      }
    }
    entry.count = nextSurfaces.size() - entry.start;
    next.push_back(entry);
    if (entry.count == 0)
      continue;
    drawList.setSize(entry.count);
    for (U32 i = 0; i < entry.count; i++)
      drawList[i] = nextSurfaces[entry.start + i];
    interior->renderLights(light, mRenderWorldToObj, mObjScale, drawList);
  }
  // The frame's entries become the cache (the old storage is reused next frame).
  mLightCache.swap(next);
  mLightCacheSurfaces.swap(nextSurfaces);
}

// ---- Scoping -----------------------------------------------------------------------------------

bool InteriorInstance::scopeObject(const Point3F& rootPosition, F32, bool* zoneScopeState) {
  Interior* level0 = getDetailLevel(0);
  if (!level0)
    return false;
  const U32 zones = level0->getNumZones() < kMaxScopeZones ? level0->getNumZones()
                                                           : kMaxScopeZones;
  for (U32 i = 0; i < zones; i++)
    sScopeBoolArray[i] = false;
  Point3F osPoint;
  mWorldToObj.mulP(rootPosition, &osPoint);
  osPoint.convolveInverse(mObjScale);
  const U32 zone = getPointZone(rootPosition);
  const S32 start = zone != 0 ? S32(zone - mZoneRangeStart + 1) : 0;
  const bool result = level0->scopeZones(start, osPoint, sScopeBoolArray);
  if (isManagingZones())
    for (U32 i = 1; i < zones; i++)
      zoneScopeState[mZoneRangeStart + i - 1] = sScopeBoolArray[i];
  return result;
}
