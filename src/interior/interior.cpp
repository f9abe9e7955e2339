// Interior: construction, ownership, and the zone derivations that run after a block is read
// (zone planes, zone-tree shortcuts, surface zones). The render arrays are interiorGeometry.cpp's,
// the block layouts interiorIO.cpp's, the hull poly lists interiorHullLists.cpp's.
#include "interior/interior.h"

#include <string.h>

#include <initializer_list>

#include "graphics/gBitmap.h"
#include "graphics/materialList.h"
#include "graphics/textureHandle.h"
#include "interior/interiorLMManager.h"
#include "interior/interiorLightingHooks.h"
#include "interior/interiorSubObject.h"
#include "interior/interior_local.h"
#include "interior/strukonSimpleMesh.h"

Interior::Interior() {
  memset(coordBins, 0, sizeof(coordBins));
  boundingBox = Box3F(Point3F(0, 0, 0), Point3F(0, 0, 0));
  boundingSphere = SphereF(Point3F(0, 0, 0), 0);
  baseAmbientColor = ColorF{0, 0, 0, 0};
  alarmAmbientColor = ColorF{0, 0, 0, 0};
}

// The material list and the lighting textures go first, then the light-map registration (whose
// textures own the light maps of a prepared interior), then what the block read made.
Interior::~Interior() {
  delete materialList;
  materialList = nullptr;
  for (TextureHandle** t : {&whiteAlphaTexture, &whiteNoAlphaTexture, &lightFalloffTexture}) {
    delete *t;
    *t = nullptr;
  }
  if (lmHandle != InteriorLMManager::kNoHandle)
    gInteriorLMManager.removeInterior(lmHandle);
  itrio::destroyAll(lightMaps);
  itrio::destroyAll(environMaps);
  releaseBlockData();
  InteriorLightingHooks::destroyDetailMapping(detailMapping);
  detailMapping = nullptr;
}

// What a block read creates: the material list, the light-map images, the sub-objects and the
// static meshes.
void Interior::releaseBlockData() {
  delete materialList;
  materialList = nullptr;
  itrio::destroyAll(lightMaps);
  itrio::destroyAll(lightDirMaps);
  itrio::destroyAll(subObjects);
  itrio::destroyAll(staticMeshes);
}

const char* Interior::getLightTypeString(LightType type) {
  switch (type) {
    case TriggerableRamp: return "TriggerableRamp";
    case TriggerableLoop: return "TriggerableLoop";
    case AmbientLooping: return "AmbientLooping";
    case TriggerableFlicker: return "TriggerableFlicker";
    case AmbientFlicker: return "AmbientFlicker";
    default: return "<UNKNOWN>";
  }
}

void Interior::setupZonePlanes() {
  zonePlanes.clear();
  Vector<U8> marked;
  marked.setSize(planes.size());
  for (Zone& z : zones) {
    if (marked.size())
      memset(marked.address(), 0, marked.size());
    for (U32 k = 0; k < z.surfaceCount; k++)
      marked[getPlaneIndex(surfaces[zoneSurfaces[z.surfaceStart + k]].planeIndex)] = 1;
    z.planeStart = zonePlanes.size();
    for (U32 p = 0; p < marked.size(); p++)
      if (marked[p])
        zonePlanes.push_back(U16(p));
    z.planeCount = U16(zonePlanes.size() - z.planeStart);
  }
}

namespace {

constexpr S32 kMixed = -2;

// The one zone of every leaf below a child: -1 when all are solid, the zone when all are empty
// leaves of one zone, kMixed otherwise; remembered per node so that each node is looked at once.
// The BSP is a tree of bounded depth (read validates it), so the recursion ends.
S32 unifiedZone(const Interior& it, U32 child, Vector<S32>& memo) {
  if (it.isBSPLeafIndex(child))
    return it.isBSPSolidLeaf(child) ? -1 : S32(it.getBSPEmptyLeafZone(child));
  const Interior::IBSPNode& n = it.bspNodes[child];
  const S32 front = unifiedZone(it, n.frontIndex, memo);
  const S32 back = unifiedZone(it, n.backIndex, memo);
  memo[child] = front == back ? front : kMixed;
  return memo[child];
}

U16 terminalOf(S32 zone) { return zone == -1 ? U16(0xFFFF) : U16(0x8000 + zone); }

// A uniform node gets its shortcut; a mixed one hands on to its node children, front first.
void truncateZoneNode(Interior& it, U32 node, const Vector<S32>& memo) {
  if (memo[node] != kMixed) {
    it.bspNodes[node].terminalZone = terminalOf(memo[node]);
    return;
  }
  for (U32 child : {it.bspNodes[node].frontIndex, it.bspNodes[node].backIndex})
    if (!it.isBSPLeafIndex(child))
      truncateZoneNode(it, child, memo);
}

}  // namespace

void Interior::truncateZoneTree() {
  for (IBSPNode& n : bspNodes)
    n.terminalZone = 0;
  if (bspNodes.size() == 0)
    return;
  Vector<S32> memo;
  memo.setSize(bspNodes.size());
  unifiedZone(*this, 0, memo);
  truncateZoneNode(*this, 0, memo);
}

void Interior::buildSurfaceZones() {
  surfaceZone.setSize(surfaces.size());
  for (S32& z : surfaceZone)
    z = -1;
  for (U32 z = 0; z < zones.size(); z++)
    for (U32 k = 0; k < zones[z].surfaceCount; k++)
      surfaceZone[zoneSurfaces[zones[z].surfaceStart + k]] = S32(z) - 1;
}
