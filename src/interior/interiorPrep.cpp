// Interior: what turns a freshly read detail level into one the render path can draw
// (interior.h, "Render preparation"): the one-time preparation, the average texture-plane length,
// per-instance vertex colours sampled from the light maps, the per-frame fog texture planes and
// the collision-data purge.
#include <math.h>
#include <string.h>

#include "console/simBase.h"
#include "graphics/gBitmap.h"
#include "graphics/materialList.h"
#include "graphics/materialPropertyMap.h"
#include "graphics/textureHandle.h"
#include "graphics/wiiglDevice.h"
#include "interior/interior.h"
#include "interior/interiorLMManager.h"
#include "interior/interiorLightingHooks.h"
#include "interior/strukonSimpleMesh.h"
#include "platform/consoleLink.h"
#include "scene/sceneGraph.h"
#include "shapes/tsMaterialList.h"

bool Interior::smUseTexturedFog = false;

namespace {

// Texture kinds of the interior's textures (textureManager.h): its own materials, static-mesh
// materials with the environment maps and the white textures, and the one-level falloff.
constexpr TextureHandleType kMaterialKind = 7;
constexpr TextureHandleType kMeshKind = 4;
constexpr TextureHandleType kFalloffKind = 0;

// Materials that only flag surfaces for the map tools; they have no texture to look for.
bool isFlagMaterial(const char* name) {
  return name && (strcmp(name, "NULL") == 0 || strcmp(name, "ORIGIN") == 0 ||
                  strcmp(name, "TRIGGER") == 0 || strcmp(name, "FORCEFIELD") == 0);
}

// MaterialList::load(path) for a list whose flag materials are passed over: every other named
// material is loaded, and the result is false when one of them has no texture.
bool loadMaterials(MaterialList& list, const char* path) {
  for (U32 i = 0; i < list.size(); i++)
    if (!isFlagMaterial(list.getMaterialName(i)))
      list.load(i, path);
  for (U32 i = 0; i < list.size(); i++) {
    const char* name = list.getMaterialName(i);
    if (name && name[0] && !isFlagMaterial(name) && !list.getMaterial(i).isValid())
      return false;
  }
  return true;
}

TextureHandle* lockedTexture(const char* name, TextureHandleType kind, bool clamp) {
  return new TextureHandle(name, kind, clamp);
}

const ColorI kWhite = {255, 255, 255, 255};

// The texel of the light-map planes at p, in a bitmap of w x h: floor(u), floor(v), below 0
// (or not a number) taken as 0 and past the last column or row taken as the last.
U32 texelOf(F32 value, U32 side) {
  if (!(value > 0.0f))
    return 0;
  const F32 f = floorf(value);
  return f >= F32(side) ? side - 1 : U32(f);
}

F32 planeValue(const PlaneF& plane, const Point3F& p) {
  return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.d;
}

// One winding entry's colour from a bitmap, alpha 255; white without a bitmap.
ColorI sample(const GBitmap* bitmap, U32 x, U32 y) {
  if (!bitmap)
    return kWhite;
  ColorI c = kWhite;
  const U32 w = bitmap->getWidth() ? bitmap->getWidth() : 1;
  const U32 h = bitmap->getHeight() ? bitmap->getHeight() : 1;
  bitmap->getColor(x < w ? x : w - 1, y < h ? y : h - 1, c);
  c.alpha = 255;
  return c;
}

}  // namespace

bool Interior::prepForRendering(const char* path) {
  if (preppedForRender)
    return true;

  bool loaded = true;
  if (materialList) {
    materialList->setTextureType(kMaterialKind);
    materialList->setClamp(false);
    loaded = loadMaterials(*materialList, path);
  }
  for (StrukonSimpleMesh* mesh : staticMeshes)
    if (mesh->materialList) {
      mesh->materialList->setTextureType(kMeshKind);
      mesh->materialList->setClamp(false);
      mesh->materialList->load(path);  // a missing static-mesh texture is no failure
    }
  if (!loaded)
    return false;

  gInteriorLMManager.addInterior(lmHandle, lightMaps.size(), this);

  const U32 materials = materialList ? materialList->size() : 0;
  MaterialPropertyMap* map = nullptr;
  Sim::findObject("MaterialPropertyMap", map);
  if (!map && materials) {
    static bool warned = false;
    if (!warned)
      Con::warnf("Interior::prepForRendering: no MaterialPropertyMap object, so no environment "
                 "maps");
    warned = true;
  }
  environMaps.setSize(materials);
  environFactors.setSize(materials);
  validEnvironMaps = 0;
  for (U32 i = 0; i < materials; i++) {
    environMaps[i] = nullptr;
    environFactors[i] = 1.0f;
    const char* name = materialList->getMaterialName(i);
    const MaterialPropertyMap::MapEntry* entry =
        map && name ? map->getMapEntry(StringTable->insert(name)) : nullptr;
    if (!entry || !entry->environmentName)
      continue;
    // Counted even when no texture of that name exists: the handle then refers to nothing.
    environMaps[i] = lockedTexture(entry->environmentName, kMeshKind, false);
    environFactors[i] = entry->reflectance;
    validEnvironMaps++;
  }

  whiteAlphaTexture = lockedTexture("common/lighting/whiteAlpha255", kMeshKind, false);
  whiteNoAlphaTexture = lockedTexture("common/lighting/whiteNoAlpha", kMeshKind, false);
  lightFalloffTexture = lockedTexture("common/lighting/lightFalloffMono", kFalloffKind, true);
  preppedForRender = true;

  setupAveTexGenLength();

  detailMapping = InteriorLightingHooks::createDetailMapping();
  InteriorLightingHooks::initDetailMapping(detailMapping, materialList);
  return true;
}

void Interior::setupAveTexGenLength() {
  F32 sum = 0.0f;
  for (const Surface& s : surfaces) {
    const PlaneF& x = texGenEQs[s.texGenIndex].planeX;
    U32 width = 0;
    if (materialList && s.textureIndex < materialList->size())
      width = materialList->getMaterial(s.textureIndex).getWidth();
    sum += mSqrt(x.x * x.x + x.y * x.y + x.z * x.z) * F32(width);
  }
  aveTexGenLength = surfaces.size() ? sum / F32(surfaces.size()) : 0.0f;
}

void Interior::rebuildVertexColors(U32 instanceHandle, Vector<ColorI>& normalColors,
                                   Vector<ColorI>& alarmColors) const {
  normalColors.setSize(windings.size());
  if (mHasAlarmState)
    alarmColors.setSize(windings.size());
  else
    alarmColors.clear();
  const bool registered = lmHandle != InteriorLMManager::kNoHandle;

  for (U32 s = 0; s < surfaces.size(); s++) {
    const Surface& surface = surfaces[s];
    const GBitmap* normal =
        registered ? gInteriorLMManager.getBitmap(lmHandle, instanceHandle, normalLMapIndices[s])
                   : nullptr;
    const GBitmap* alarm =
        registered && mHasAlarmState
            ? gInteriorLMManager.getBitmap(lmHandle, instanceHandle, alarmLMapIndices[s])
            : nullptr;
    const U32 w = normal && normal->getWidth() ? normal->getWidth() : 1;
    const U32 h = normal && normal->getHeight() ? normal->getHeight() : 1;
    const TexGenPlanes& planes = lmTexGenEQs[s];
    for (U32 k = surface.windingStart; k < surface.windingStart + surface.windingCount; k++) {
      const Point3F& p = points[windings[k]].point;
      const U32 x = texelOf(planeValue(planes.planeX, p) * F32(w), w);
      const U32 y = texelOf(planeValue(planes.planeY, p) * F32(h), h);
      normalColors[k] = sample(normal, x, y);
      if (mHasAlarmState)
        alarmColors[k] = sample(alarm, x, y);
    }
  }
}

void Interior::setupActivePolyList(const Point3F& osPoint, const Point3F& osCamVector,
                                   const Point3F& osZVec, F32 worldZ, const Point3F& scale) {
  if (!gClientSceneGraph)
    return;
  const SceneGraph& graph = *gClientSceneGraph;
  const FogCoordData fog = {graph.getFogTexDistScale(), graph.getFogTexHeightOffset(),
                            graph.getFogTexHeightScale(),
                            graph.getVisibleDistance() * SceneGraph::smVisibleDistanceMod};
  setupFogPlanes(fog, osPoint, osCamVector, osZVec, worldZ, scale);
}

void Interior::setupFogPlanes(const FogCoordData& fog, const Point3F& osPoint,
                              const Point3F& osCamVector, const Point3F& osZVec, F32 worldZ,
                              const Point3F& scale) {
  // The planes are divided by the scale below; an unscaled axis has no plane to give.
  if (scale.x == 0.0f || scale.y == 0.0f || scale.z == 0.0f)
    return;
  const Point3F c(getMax(boundingBox.min.x, getMin(osPoint.x, boundingBox.max.x)),
                  getMax(boundingBox.min.y, getMin(osPoint.y, boundingBox.max.y)),
                  getMax(boundingBox.min.z, getMin(osPoint.z, boundingBox.max.z)));
  Point3F n((c.x - osPoint.x) * scale.x, (c.y - osPoint.y) * scale.y, (c.z - osPoint.z) * scale.z);
  const F32 dist = mSqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (dist != 0.0f) {
    n = Point3F(n.x / dist, n.y / dist, n.z / dist);
  } else {
    // Inside the box: the fog runs along the view.
    const F32 len = mSqrt(osCamVector.x * osCamVector.x + osCamVector.y * osCamVector.y +
                          osCamVector.z * osCamVector.z);
    n = len > 0.0f ? Point3F(osCamVector.x / len, osCamVector.y / len, osCamVector.z / len)
                   : Point3F(0, 0, 0);
  }
  const F32 e = -(n.x * c.x + n.y * c.y + n.z * c.z);
  n = Point3F(n.x / scale.x, n.y / scale.y, n.z / scale.z);

  const F32 inv = fog.invVisibleDistance;
  fogTexGenS[0] = -n.x * inv;
  fogTexGenS[1] = -n.y * inv;
  fogTexGenS[2] = -n.z * inv;
  fogTexGenS[3] = (fog.visibleDistance - dist - e) * inv;
  fogTexGenT[0] = osZVec.x * fog.invHeightRange;
  fogTexGenT[1] = osZVec.y * fog.invHeightRange;
  fogTexGenT[2] = osZVec.z * fog.invHeightRange;
  fogTexGenT[3] = (worldZ - fog.heightOffset) * fog.invHeightRange;
}

bool Interior::useFogCoord() {
  return dglDoesSupportFogCoord() && !gOpenGLDisableFC && !smUseTexturedFog;
}

void Interior::purgeLODData() {
  convexHulls.clear();
  convexHullEmitStrings.clear();
  hullIndices.clear();
  hullEmitStringIndices.clear();
  hullSurfaceIndices.clear();
  coordBinIndices.clear();
  for (CoordBin& bin : coordBins)
    bin = CoordBin{0, 0};
}
