// The relight's interior proxy and the interior as a terrain shadow caster (relightProxies.h).
#include <math.h>
#include <string.h>

#include "console/console.h"
#include "graphics/gBitmap.h"
#include "graphics/textureHandle.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLMManager.h"
#include "interior/strukonSimpleMesh.h"
#include "lighting/lightingCaches.h"
#include "lighting/relightProxies.h"
#include "lighting/shadowObjects.h"
#include "math/mPlaneTransformer.h"
#include "scene/lightingModel.h"

namespace {

// Just below 1/255: a smaller local ambient share cannot change an 8-bit lexel.
const F32 kMinLocalAmbient = 0.0039215f;
// The largest normal . light direction of a surface that still faces a vector light, negated.
const F32 kFacingThreshold = -0.01f;

// Row-major transform of a point (with translation) or a vector, in double precision.
Point3D mulPoint(const MatrixF& m, const Point3D& p) {
  return Point3D(m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3),
                 m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3),
                 m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3));
}
Point3D mulVector(const MatrixF& m, const Point3D& v) {
  return Point3D(m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z,
                 m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,
                 m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z);
}

// Whether the file's light-map rectangle lies inside the sheet.
bool rectangleFits(U32 ox, U32 oy, U32 sx, U32 sy, const U32 sheet[2]) {
  // The sums are taken in 64 bits: an offset of 0xFFFFFFFF plus a size of 2 would wrap to 1 in 32
  // bits and seem to fit.
  return U64(ox) + sx <= sheet[0] && U64(oy) + sy <= sheet[1];
}

// Merges a surface's light map whose rectangle (border included) may reach past the sheet's
// edges: through a copy of the overlapped pixels, so that lexels off the sheet are dropped.
void mergeClipped(qvPlanarLightMap& map, GBitmap* sheet, S32 ox, S32 oy) {
  const U32 w = map.qvWidth, h = map.qvHeight;
  GBitmap patch(w, h, false, GBitmap::RGB);
  memset(patch.getWritableBits(0), 0, size_t(w) * h * 3);
  // Runs copy for each patch lexel that has a counterpart on the sheet. With ox = -1, column 0
  // falls on x = -1 and is skipped, while column 1 pairs with sheet column 0.
  auto overlap = [&](auto copy) {
    for (U32 r = 0; r < h; r++) {
      const S64 y = S64(oy) + r;
      if (y < 0 || y >= S64(sheet->getHeight()))
        continue;
      for (U32 c = 0; c < w; c++) {
        const S64 x = S64(ox) + c;
        if (x >= 0 && x < S64(sheet->getWidth()))
          copy(patch.getAddress(c, r), sheet->getAddress(U32(x), U32(y)));
      }
    }
  };
  // Sheet to patch, merge, then patch back to sheet: the merge needs the present colours as its
  // base. Three bytes move per lexel, so the sheet is taken to be RGB.
  overlap([](U8* p, const U8* s) { memcpy(p, s, 3); });
  map.qvMergeLighting(&patch, 0, 0);
  overlap([](const U8* p, U8* s) { memcpy(s, p, 3); });
}

Point3F scaled(const Point3F& p, const Point3F& scale) {
  return Point3F(p.x * scale.x, p.y * scale.y, p.z * scale.z);
}

// The sheet's size for a light map of a detail level (a missing bitmap or a zero side counts 1).
void sheetSize(const Interior* interior, U32 index, U32 out[2]) {
  // Instance handle 0 selects the base light maps, which exist before the instance has copies of
  // its own.
  const GBitmap* sheet = gInteriorLMManager.getBitmap(interior->getLMHandle(), 0, index);
  out[0] = sheet && sheet->getWidth() ? sheet->getWidth() : 1;
  out[1] = sheet && sheet->getHeight() ? sheet->getHeight() : 1;
}

// The tan(acos) lexel step along axis `along` of the plane normal with axis `drop` removed: the
// change of the normal axis per unit along it, signed by the renormalised normal's component.
F64 planeStep(const F64 normal[3], S32 along, S32 drop, S32 axisN) {
  // The plane is cut down to a line in the along/N plane. For the normal (0.6, 0, 0.8) with along
  // = x, drop = y and N = z, tan(acos(0.8)) is 0.75, negated because 0.6 is not negative: one unit
  // along x lowers z by 0.75, and 0.6 - 0.8 x 0.75 = 0 confirms that the step stays in the plane.
  F64 m[3] = {normal[0], normal[1], normal[2]};
  m[drop] = 0.0;
  const F64 len = sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
  if (len > 0.0)
    for (F64& c : m)
      c /= len;
  F64 c = m[axisN];
  // Rounding in the division can push the component just past 1, where acos returns NaN.
  if (c > 1.0)
    c = 1.0;
  if (c < -1.0)
    c = -1.0;
  F64 t = tan(acos(c));
  if (!(m[along] < 0.0))
    t = -t;
  return t;
}

}  // namespace

// ---- Records --------------------------------------------------------------------------------------

void SceneLighting::InteriorProxy::extractLightingInformation(
    qvSurfaceInfo& surface, const PlaneF& texGenX, const PlaneF& texGenY,
    const PlaneF& objectPlane, const Point2I& offset, const Point2I& size, U32 sheetWidth,
    U32 border, const MatrixF& transform, const Point3F& scale) {
  // Inverts the light map's tex-gen: finds the point on the surface plane that belongs to the
  // rectangle's first lexel, and the world-space steps to the next lexel in S and T. The border
  // widens the rectangle on all sides, so offset 5, size 10 and border 1 give offset 4 and size
  // 12; the offset may become negative.
  const S32 b = S32(border);
  surface.lightMapOffset[0] = offset.x - b;
  surface.lightMapOffset[1] = offset.y - b;
  surface.lightMapSize[0] = U32(size.x + 2 * b);
  surface.lightMapSize[1] = U32(size.y + 2 * b);

  // The tex-gens share a zero component: that axis is the normal axis N.
  S32 axisN, axisS, axisT;
  // The remaining two axes go to S and T by which one texGenX uses. With texGenX along y and
  // texGenY along z, N is x, S is y and T is z.
  if (texGenX.x == 0.0f && texGenY.x == 0.0f) {
    axisN = 0;
    axisS = texGenX.y == 0.0f ? 2 : 1;
    axisT = texGenX.y == 0.0f ? 1 : 2;
  } else if (texGenX.y == 0.0f && texGenY.y == 0.0f) {
    axisN = 1;
    axisS = texGenX.x == 0.0f ? 2 : 0;
    axisT = texGenX.x == 0.0f ? 0 : 2;
  } else if (texGenX.z == 0.0f && texGenY.z == 0.0f) {
    axisN = 2;
    axisS = texGenX.x == 0.0f ? 1 : 0;
    axisT = texGenX.x == 0.0f ? 0 : 1;
  } else {
    surface.lightMapSize[0] = surface.lightMapSize[1] = 0;  // no placement: the record is skipped
    return;
  }
  const F64 xs = texGenX[axisS], yt = texGenY[axisT], pn = objectPlane[axisN];
  // Each of these is a divisor below. A zero pn means that the plane runs parallel to the N axis,
  // so no N coordinate can be solved from it.
  if (xs == 0.0 || yt == 0.0 || pn == 0.0 || sheetWidth == 0) {
    surface.lightMapSize[0] = surface.lightMapSize[1] = 0;
    return;
  }
  // Object units per lexel: a 256-wide sheet with xs = 0.03125 gives 1 / 8 = 0.125. The same
  // spacing serves both S and T.
  const F64 lexel = 1.0 / (F64(sheetWidth) * xs);
  F64 q[3];
  // Solves texGen . p + d = offset / sheetWidth for p. With the numbers above, offset 16, no
  // border and d = 0, this is 0.0625 / 0.03125 = 2 units, which is 16 lexels of 0.125.
  q[axisS] = (F64(offset.x - b) * lexel * xs - F64(texGenX.d)) / xs;
  q[axisT] = (F64(offset.y - b) * lexel * yt - F64(texGenY.d)) / yt;
  // The plane equation n . p + d = 0 solved for the N component, once S and T are known.
  q[axisN] = (F64(objectPlane.d) + F64(objectPlane[axisS]) * q[axisS] +
              F64(objectPlane[axisT]) * q[axisT]) / -pn;
  surface.lexelOrigin =
      mulPoint(transform, Point3D(q[0] * scale.x, q[1] * scale.y, q[2] * scale.z));

  const F64 normal[3] = {objectPlane.x, objectPlane.y, objectPlane.z};
  F64 stepS[3], stepT[3];
  // One unit along S, none along T, and whatever N change keeps the point on the plane.
  // Multiplying by lexel turns it into a one-lexel step; being a difference between points, it is
  // transformed without the translation.
  stepS[axisS] = 1.0;
  stepS[axisT] = 0.0;
  stepS[axisN] = planeStep(normal, axisS, axisT, axisN);
  stepT[axisT] = 1.0;
  stepT[axisS] = 0.0;
  stepT[axisN] = planeStep(normal, axisT, axisS, axisN);
  const Point3D s = mulVector(transform, Point3D(stepS[0] * lexel, stepS[1] * lexel, stepS[2] * lexel));
  const Point3D t = mulVector(transform, Point3D(stepT[0] * lexel, stepT[1] * lexel, stepT[2] * lexel));
  surface.lexelStepS = Point3D(s.x * scale.x, s.y * scale.y, s.z * scale.z);
  surface.lexelStepT = Point3D(t.x * scale.x, t.y * scale.y, t.z * scale.z);
}

bool SceneLighting::InteriorProxy::lightReaches(const qvSurfaceInfo& surface,
                                                const LightInfo* light) {
  // A vector light has no position to test, so only the surface's outside flag counts.
  if (light->mType == LightInfo::Vector)
    return surface.outsideVisible;
  // Double-sided ambient lights back faces too, which makes the side tests below irrelevant.
  if (light->mLocalAmbientAmount > kMinLocalAmbient && light->mDoubleSidedAmbient)
    return true;
  if (mDot(surface.plane, light->mPos) + surface.plane.d > 0.0f)
    return true;
  // Smoothed normals can lean towards a light that lies behind the plane. With the plane z = 0
  // facing up, a vertex normal (0.8, 0, 0.6) and a light at (2, 0, -1) from the vertex, the dot
  // product is 1.6 - 0.6 = 1, so the surface is still lit.
  for (const qvPlanarLightMap::qvSmoothingVert& v : surface.vertices)
    if (mDot(v.qvNormal, light->mPos - v.qvPosition) > 0.0f)
      return true;
  return false;
}

SceneLighting::InteriorProxy::InteriorProxy(SceneObject* obj) : ObjectProxy(obj, InteriorKind) {}

SceneLighting::InteriorProxy::~InteriorProxy() {
  clearSurfaces();
  delete shadowBSP;
  shadowBSP = nullptr;
}

// Owns and frees the records. The cursor goes back to 0 with them, so that light() never resumes
// in the middle of a new list.
void SceneLighting::InteriorProxy::clearSurfaces() {
  for (qvSurfaceInfo* s : surfaces)
    delete s;
  surfaces.clear();
  currentSurface = 0;
}

// Null when the object is not an InteriorInstance (or there is none), which is why the callers
// test the result.
InteriorInstance* SceneLighting::InteriorProxy::getInstance() const {
  return dynamic_cast<InteriorInstance*>(getObject());
}

// Asks for the base sheets through detail level 0's handle; fails while the interior's resource is
// not loaded or has no detail level.
bool SceneLighting::InteriorProxy::loadResources() {
  InteriorInstance* instance = getInstance();
  if (!instance || !instance->isResourceLoaded() || !instance->getNumDetailLevels())
    return false;
  return gInteriorLMManager.loadBaseLightmaps(instance->getDetailLevel(0)->getLMHandle(),
                                             instance->getLMHandle());
}

// Drops the instance's own light maps on every detail level; the handle pair limits this to this
// instance.
void SceneLighting::InteriorProxy::init() {
  InteriorInstance* instance = getInstance();
  if (!instance)
    return;
  for (U32 d = 0; d < instance->getNumDetailLevels(); d++)
    gInteriorLMManager.clearLightmaps(instance->getDetailLevel(d)->getLMHandle(),
                                      instance->getLMHandle());
}

// Returns true even when addLight leaves the light out; only lights that can reach the interior's
// world box end up in the list.
bool SceneLighting::InteriorProxy::preLight(LightInfo* light) {
  InteriorInstance* instance = getInstance();
  if (!instance)
    return false;
  addLight(light, instance);
  return true;
}

void SceneLighting::InteriorProxy::addLight(LightInfo* light, InteriorInstance* instance) {
  // Stored ahead of any early return: processSurface works on this pointer.
  mInstance = instance;
  qvLightingModel* model = qvLightingModelManager::qvGetLightingModel(light->mLightingModel);
  if (!model)
    return;
  // The model answers for the light set as its state, so the query has to sit between set and
  // reset.
  model->qvSetState(light);
  const bool reaches = model->qvCanIlluminate(instance->getWorldBox());
  model->qvResetState();
  if (!reaches)
    return;
  lights.push_back(light);
  // The surface records do not depend on the light, so they are built once, for the first light
  // that reaches the interior. Interiors no light reaches cost nothing.
  if (lights.size() == 1) {
    qvStatistics::qvInteriorObjectIncludedCount++;
    qvShadowObjects::qvGetObjects(instance);
    buildSurfaces(instance);
  }
  // Recomputed for each light added, so the final value uses the full light count. The division
  // rounds down: 10 surfaces and 3 lights give 3, and light() hands the remainder to the last
  // light.
  surfacesPerLight = surfaces.size() / lights.size();
}

// Makes one record per surface and per static mesh primitive, over all detail levels, with planes
// and vertices already in world space. The texture placement is worked out from the object-space
// plane, since the tex-gens are in object space.
void SceneLighting::InteriorProxy::buildSurfaces(InteriorInstance* instance) {
  clearSurfaces();
  const MatrixF& xf = instance->getTransform();
  const Point3F& scale = instance->getScale();
  for (U32 d = 0; d < instance->getNumDetailLevels(); d++) {
    Interior* interior = instance->getDetailLevel(d);
    const U32 border = interior->getLightMapBorderSize();
    for (U32 i = 0; i < interior->getSurfaceCount(); i++) {
      const Interior::Surface& s = interior->getSurface(i);
      qvSurfaceInfo* rec = new qvSurfaceInfo;
      rec->interior = interior;
      rec->surfaceIndex = S32(i);
      const PlaneF objectPlane = interior->getFlippedPlane(s.planeIndex);
      mTransformPlane(xf, scale, objectPlane, &rec->plane);
      rec->lightMapIndex = interior->getNormalLMapIndex(i);
      sheetSize(interior, rec->lightMapIndex, rec->sheetSize);
      const Interior::TexGenPlanes& tg = interior->getLMTexGenEQ(i);
      extractLightingInformation(*rec, tg.planeX, tg.planeY, objectPlane,
                                 Point2I(S32(s.mapOffsetX), S32(s.mapOffsetY)),
                                 Point2I(S32(s.mapSizeX), S32(s.mapSizeY)), rec->sheetSize[0],
                                 border, xf, scale);
      // Tests the file's rectangle without the border. A map at offset 0 with a border of 1 starts
      // at -1 and still fits; mergeClipped drops the overhang.
      rec->fitsSheet = rectangleFits(s.mapOffsetX, s.mapOffsetY, s.mapSizeX, s.mapSizeY,
                                     rec->sheetSize);
      rec->outsideVisible = (s.surfaceFlags & Interior::SurfaceOutsideVisible) != 0;
      for (U32 k = 0; k < s.windingCount; k++) {
        const U32 entry = s.windingStart + k;
        qvPlanarLightMap::qvSmoothingVert v;
        // Scale is applied in object space, before the rotation and translation.
        v.qvPosition = scaled(interior->getPoint(interior->getWinding(entry)), scale);
        xf.mulP(v.qvPosition);
        v.qvSecond = v.qvPosition;
        // Files from version 11 on store a normal per winding entry (through its tex matrix).
        Point3F n(objectPlane.x, objectPlane.y, objectPlane.z);
        // The chain is winding entry, tex matrix, normal, each index checked against its array. A
        // broken link leaves a zero normal, which can never pass the vertex test in lightReaches;
        // older files use the plane's normal.
        if (interior->fileVersion >= 11) {
          n.set(0, 0, 0);
          if (entry < interior->texMatIndices.size()) {
            const U32 m = interior->texMatIndices[entry];
            const S32 ni = m < interior->texMatrices.size() ? interior->texMatrices[m].N : -1;
            if (ni >= 0 && U32(ni) < interior->normals.size())
              n = interior->normals[U32(ni)];
          }
        }
        xf.mulV(n);
        v.qvNormal = n;
        rec->vertices.push_back(v);
      }
      surfaces.push_back(rec);
    }
    for (U32 m = 0; m < interior->getStaticMeshCount(); m++) {
      StrukonSimpleMesh* mesh = interior->getStaticMesh(m);
      if (!mesh)
        continue;
      for (const StrukonSimpleMesh::primitive& prim : mesh->primitives) {
        // Fewer than 3 vertices define no plane, and the range must lie in the vertex array: start
        // 10 with count 4 needs at least 14 vertices.
        if (prim.count < 3 || prim.start + prim.count > mesh->verts.size())
          continue;
        // The plane comes from the first three vertices, taken from mesh space to the interior's
        // object space.
        Point3F p[3];
        for (U32 k = 0; k < 3; k++) {
          p[k] = scaled(mesh->verts[prim.start + k], mesh->scale);
          mesh->transform.mulP(p[k]);
        }
        Point3F normal;
        // Corners (1, 0, 0), (0, 0, 0), (0, 1, 0) give the normal (0, 0, 1). Collinear or
        // coincident corners give a zero vector, which cannot be normalised, hence the fixed
        // upward normal.
        mCross(p[0] - p[1], p[2] - p[1], &normal);
        if (normal.isZero())
          normal.set(0, 0, 1);
        else
          normal.normalize();
        // With d = -(p[1] . normal) the middle corner satisfies the plane equation.
        const PlaneF objectPlane(normal.x, normal.y, normal.z, -mDot(p[1], normal));
        qvSurfaceInfo* rec = new qvSurfaceInfo;
        rec->interior = interior;
        // Not a surface index: -2 stands for a static mesh primitive, identified by staticMesh
        // instead.
        rec->surfaceIndex = -2;
        rec->staticMesh = mesh;
        // Mesh primitives carry no outside flag here, so vector lights are tried on all of them.
        rec->outsideVisible = true;
        mTransformPlane(xf, scale, objectPlane, &rec->plane);
        rec->lightMapIndex = prim.lightMapIndex;
        sheetSize(interior, rec->lightMapIndex, rec->sheetSize);
        extractLightingInformation(*rec, prim.lmTexGenX, prim.lmTexGenY, objectPlane,
                                   prim.lightMapOffset, prim.lightMapSize, rec->sheetSize[0],
                                   border, xf, scale);
        rec->fitsSheet = prim.lightMapOffset.x >= 0 && prim.lightMapOffset.y >= 0 &&
                         prim.lightMapSize.x >= 0 && prim.lightMapSize.y >= 0 &&
                         rectangleFits(U32(prim.lightMapOffset.x), U32(prim.lightMapOffset.y),
                                       U32(prim.lightMapSize.x), U32(prim.lightMapSize.y),
                                       rec->sheetSize);
        for (U32 k = 0; k < prim.count; k++) {
          const U32 e = prim.start + k;
          qvPlanarLightMap::qvSmoothingVert v;
          v.qvPosition = scaled(mesh->verts[e], mesh->scale);
          mesh->transform.mulP(v.qvPosition);
          // Two stages: the mesh's scale and transform lead to the interior's object space, then
          // the instance's scale and transform lead to the world. Swapping them would misplace
          // meshes that have an offset of their own.
          v.qvPosition = scaled(v.qvPosition, scale);
          xf.mulP(v.qvPosition);
          v.qvSecond = v.qvPosition;
          // A vertex beyond the normal array gets a zero normal, as with the surfaces above.
          Point3F n = e < mesh->norms.size() ? mesh->norms[e] : Point3F(0, 0, 0);
          mesh->transform.mulV(n);
          xf.mulV(n);
          v.qvNormal = n;
          rec->vertices.push_back(v);
        }
        surfaces.push_back(rec);
      }
    }
  }
}

// Spreads the work over the calls. The light passed in only decides how many surfaces this call
// takes; processSurface applies all the collected lights to each one. With 10 surfaces and 3
// lights the calls take 3, 3 and 4.
void SceneLighting::InteriorProxy::light(LightInfo* light) {
  qvStatistics::qvInteriorObjectIlluminationCount++;
  if (lights.empty() || !getInstance())
    return;
  // The last light ignores the quota and finishes the list. This also covers fewer surfaces than
  // lights, where the quota is 0.
  const bool last = light == lights.last();
  U32 done = 0;
  while (currentSurface < surfaces.size() && (last || done < surfacesPerLight)) {
    processSurface(*surfaces[currentSurface]);
    currentSurface++;
    done++;
  }
}

void SceneLighting::InteriorProxy::processSurface(qvSurfaceInfo& surface) {
  InteriorInstance* instance = mInstance;
  // Drops records without an area or without a placement; extractLightingInformation marks the
  // latter with a zero size.
  if (!instance || surface.vertices.size() < 3 || !surface.lightMapSize[0] ||
      !surface.lightMapSize[1])
    return;
  // The rectangle comes from the file: it must lie inside its sheet.
  if (!surface.fitsSheet) {
    // One warning per proxy, naming the first such surface, so that a bad file does not flood the
    // log.
    if (!mWarnedRectangle) {
      InteriorInstance* inst = getInstance();
      Con::warnf("SceneLighting:: %s: light map rectangle of surface %d outside its %ux%u "
                 "sheet; such surfaces are not lit",
                 inst && inst->getInteriorFileName() ? inst->getInteriorFileName() : "interior",
                 surface.surfaceIndex, surface.sheetSize[0], surface.sheetSize[1]);
      mWarnedRectangle = true;
    }
    return;
  }
  qvPlanarLightMap map(surface.lightMapSize[0], surface.lightMapSize[1], instance,
                       surface.interior, surface.surfaceIndex, surface.staticMesh, surface.plane,
                       surface.vertices);
  // The map is a grid of points, origin + column x stepS + row x stepT, and the placement is given
  // before the setup and the lights run.
  map.qvOrigin = surface.lexelOrigin;
  map.qvStepS = surface.lexelStepS;
  map.qvStepT = surface.lexelStepT;
  map.qvSetupLighting();
  for (LightInfo* l : lights)
    if (lightReaches(surface, l))
      map.qvCalculateLighting(l);
  // Nothing was added, so the instance needs no sheet of its own for this surface.
  if (!map.qvIsDirty())
    return;
  const U32 lmHandle = surface.interior->getLMHandle();
  // Must come before the fetch: the merge writes into the sheet, and it has to be the instance's
  // copy, not the base sheet shared through handle 0.
  gInteriorLMManager.duplicateBaseLightmap(lmHandle, instance->getLMHandle(),
                                           surface.lightMapIndex);
  GBitmap* sheet = gInteriorLMManager.getBitmap(lmHandle, instance->getLMHandle(),
                                                surface.lightMapIndex);
  if (sheet)
    mergeClipped(map, sheet, surface.lightMapOffset[0], surface.lightMapOffset[1]);
}

void SceneLighting::InteriorProxy::postLight(bool lit) {
  // The shadow volume is only needed while lighting. Vertex colours are rebuilt only when the
  // interior was actually lit.
  delete shadowBSP;
  shadowBSP = nullptr;
  InteriorInstance* instance = getInstance();
  if (instance && lit)
    instance->rebuildVertexColors();
}

U32 SceneLighting::InteriorProxy::getResourceCRC() {
  InteriorInstance* instance = getInstance();
  return instance ? instance->getCRC() : 0;
}

// ---- The cache chunk ------------------------------------------------------------------------------

bool SceneLighting::InteriorProxy::setPersistInfo(PersistInfo::PersistChunk* chunk) {
  // Restores a cached relight: vertex colours first, then the light maps unless vertex lighting is
  // in use. A mismatch with the loaded interior returns false; what was copied before the failing
  // check stays in place.
  if (!ObjectProxy::setPersistInfo(chunk))
    return false;
  InteriorInstance* instance = getInstance();
  if (chunk->chunkType != PersistInfo::InteriorChunkType || !instance)
    return false;
  PersistInfo::InteriorChunk* info = static_cast<PersistInfo::InteriorChunk*>(chunk);
  if (SceneLighting::smUseVertexLighting != Interior::smUseVertexLighting)
    return false;
  const U32 levels = instance->getNumDetailLevels();
  if (levels != info->detailVertexCounts.size())
    return false;
  // The reader bounded the counts by the colours it holds; the sums are checked again here.
  U64 total = 0;
  // Summed in 64 bits so that large counts cannot wrap below the array sizes they are compared
  // with.
  for (U32 n : info->detailVertexCounts)
    total += n;
  if (total > info->normalVertexColors.size() ||
      (info->hasAlarmState && total > info->alarmVertexColors.size()))
    return false;
  // The colours of all levels lie end to end. Counts of 100 and 40 put level 0 at 0 .. 99 and
  // level 1 at 100 .. 139; the offset moves on even when a level has no vector to fill.
  U32 offset = 0;
  for (U32 d = 0; d < levels; d++) {
    const U32 n = info->detailVertexCounts[d];
    if (Vector<ColorI>* normal = instance->getVertexColorsNormal(d)) {
      normal->setSize(n);
      if (n)
        memcpy(normal->address(), &info->normalVertexColors[offset], n * sizeof(ColorI));
    }
    if (info->hasAlarmState)
      if (Vector<ColorI>* alarm = instance->getVertexColorsAlarm(d)) {
        alarm->setSize(n);
        if (n)
          memcpy(alarm->address(), &info->alarmVertexColors[offset], n * sizeof(ColorI));
      }
    offset += n;
  }
  if (SceneLighting::smUseVertexLighting)
    return true;

  if (levels != info->detailLightMapCounts.size())
    return false;
  // Runs on across the levels, because indices and bitmaps are stored as one flat list, split only
  // by the per-level counts.
  U32 k = 0;
  for (U32 d = 0; d < levels; d++) {
    const U32 lmHandle = instance->getDetailLevel(d)->getLMHandle();
    Vector<TextureHandle*>& base = gInteriorLMManager.getHandles(lmHandle, 0);
    const U32 count = info->detailLightMapCounts[d];
    if (count > base.size())
      return false;
    for (U32 c = 0; c < count; c++, k++) {
      if (k >= info->detailLightMapIndices.size() || k >= info->lightMaps.size())
        return false;
      const U32 index = info->detailLightMapIndices[k];
      const GBitmap* src = info->lightMaps[k];
      if (index >= base.size() || !src || !base[index])
        return false;
      const GBitmap* baseBitmap = base[index]->getBitmap();
      // The rows are copied whole at 3 bytes per pixel, so size and format must agree exactly with
      // the base sheet; the copy is checked again below.
      if (!baseBitmap || src->getWidth() != baseBitmap->getWidth() ||
          src->getHeight() != baseBitmap->getHeight() || src->getBytesPerPixel() != 3)
        return false;
      gInteriorLMManager.duplicateBaseLightmap(lmHandle, instance->getLMHandle(), index);
      GBitmap* dst = gInteriorLMManager.getBitmap(lmHandle, instance->getLMHandle(), index);
      if (!dst || dst->getBytesPerPixel() != 3 || dst->getWidth() != src->getWidth() ||
          dst->getHeight() != src->getHeight())
        return false;
      const U32 row = src->getWidth() * 3;
      // Row by row through getAddress, so neither bitmap's row spacing matters.
      for (U32 y = 0; y < src->getHeight(); y++)
        memcpy(dst->getAddress(0, y), src->getAddress(0, y), row);
    }
  }
  return true;
}

// Fills the chunk in the layout that setPersistInfo reads: flat arrays over all levels, with one
// count per level for light maps and one for vertex colours.
bool SceneLighting::InteriorProxy::getPersistInfo(PersistInfo::PersistChunk* chunk) {
  if (!ObjectProxy::getPersistInfo(chunk))
    return false;
  InteriorInstance* instance = getInstance();
  if (chunk->chunkType != PersistInfo::InteriorChunkType || !instance)
    return false;
  PersistInfo::InteriorChunk* info = static_cast<PersistInfo::InteriorChunk*>(chunk);
  const U32 levels = instance->getNumDetailLevels();
  bool alarm = false;
  // One alarm state is enough to store alarm colours for all levels.
  for (U32 d = 0; d < levels; d++)
    alarm = alarm || instance->getDetailLevel(d)->hasAlarmState();
  info->hasAlarmState = alarm;
  for (U32 d = 0; d < levels; d++) {
    // The instance's own copies: the sheets the relight (or an earlier cache) gave it.
    const U32 lmHandle = instance->getDetailLevel(d)->getLMHandle();
    Vector<TextureHandle*>& own = gInteriorLMManager.getHandles(lmHandle, instance->getLMHandle());
    U32 count = 0;
    // Only slots with a sheet are stored, so the slot number goes along. Sheets in slots 1 and 3
    // give the indices 1, 3 and a count of 2.
    for (U32 i = 0; i < own.size(); i++) {
      const GBitmap* bitmap = own[i] ? own[i]->getBitmap() : nullptr;
      if (!bitmap || bitmap->getBytesPerPixel() != 3)
        continue;
      info->detailLightMapIndices.push_back(i);
      // A copy, so later changes to the instance's sheet do not reach the chunk.
      info->lightMaps.push_back(new GBitmap(*bitmap));
      count++;
    }
    info->detailLightMapCounts.push_back(count);

    const Vector<ColorI>* normal = instance->getVertexColorsNormal(d);
    const Vector<ColorI>* alarmColors = instance->getVertexColorsAlarm(d);
    const U32 n = normal ? normal->size() : 0;
    info->detailVertexCounts.push_back(n);
    for (U32 i = 0; i < n; i++)
      info->normalVertexColors.push_back((*normal)[i]);
    // Exactly n alarm colours per level, with the normal colour filling in where there is none:
    // both arrays then share one set of counts and offsets.
    if (alarm)
      for (U32 i = 0; i < n; i++)
        info->alarmVertexColors.push_back(alarmColors && i < alarmColors->size()
                                              ? (*alarmColors)[i]
                                              : (*normal)[i]);
  }
  return true;
}

// ---- The interior as a terrain shadow caster ------------------------------------------------------

ShadowVolumeBSP::SVPoly* SceneLighting::buildInteriorPoly(ShadowVolumeBSP* shadowVolume,
                                                          InteriorProxy& proxy,
                                                          Interior* interior, U32 surfaceIndex,
                                                          LightInfo* light, bool) {
  // Builds the surface's world-space polygon and its shadow volume but does not insert it; that is
  // left to the caller. Null means that the surface casts no shadow.
  InteriorInstance* instance = proxy.getInstance();
  if (!instance || !shadowVolume || surfaceIndex >= interior->getSurfaceCount())
    return nullptr;
  const Interior::Surface& s = interior->getSurface(surfaceIndex);
  // The strip as an outline (0, the odd positions up, the even ones down to 2), masked by the
  // fan mask; only then is its length known.
  U32 outline[Interior::kMaxWindingPoints];
  U32 count = 0;
  interior->collisionFanFromSurface(s, outline, &count);
  // Checked before createPoly, so a rejected outline takes no polygon from the volume.
  if (!ShadowVolumeBSP::acceptPointCount(count) || count < 3)
    return nullptr;
  const MatrixF& xf = instance->getTransform();
  const Point3F& scale = instance->getScale();
  ShadowVolumeBSP::SVPoly* poly = shadowVolume->createPoly();
  poly->mWindingCount = count;
  for (U32 k = 0; k < count; k++) {
    Point3F p = scaled(interior->getPoint(outline[k]), scale);
    xf.mulP(p);
    poly->mWinding[k] = p;
  }
  // The shadow polygon's front is the side away from the light: the surface plane negated.
  PlaneF plane = interior->getFlippedPlane(s.planeIndex);
  plane.neg();
  mTransformPlane(xf, scale, plane, &poly->mPlane);
  // The winding and the plane must be complete by now, as the volume is built from the polygon.
  shadowVolume->buildPolyVolume(poly, light);
  return poly;
}

void SceneLighting::addInterior(ShadowVolumeBSP* shadowVolume, InteriorProxy& proxy,
                                LightInfo* light, S32) {
  InteriorInstance* instance = proxy.getInstance();
  if (!instance || !shadowVolume || !light || light->mType != LightInfo::Vector ||
      !instance->getNumDetailLevels())
    return;
  // Zone 0 is the outside. An interior that touches no outside zone cannot shadow the terrain.
  bool outside = false;
  for (U32 i = 0; i < instance->getNumCurrZones(); i++)
    outside = outside || instance->getCurrZone(i) == 0;
  if (!outside)
    return;
  // The last detail level stands in for the whole interior; its box and its surfaces must come
  // from the same level for the planes below to bound them.
  Interior* interior = instance->getDetailLevel(instance->getNumDetailLevels() - 1);
  const MatrixF& xf = instance->getTransform();
  const Point3F& scale = instance->getScale();

  // The square walk's planes: the shadow of the detail level's box bounds every surface's.
  proxy.terrainTestPlanes.clear();
  relightBoxShadowPlanes(interior->getBoundingBox(), xf, scale, light, proxy.terrainTestPlanes);
  // Keeps the first 8 planes at most.
  while (proxy.terrainTestPlanes.size() > 8)
    proxy.terrainTestPlanes.pop_back();

  // A surface can be listed by several zones; the flags let it into the volume once only.
  Vector<U8> seen;
  seen.setSize(interior->getSurfaceCount());
  if (seen.size())
    memset(seen.address(), 0, seen.size());
  for (U32 z = 0; z < interior->getNumZones(); z++) {
    const Interior::Zone& zone = interior->zones[z];
    for (U32 k = 0; k < zone.surfaceCount; k++) {
      const U32 si = interior->zoneSurfaces[zone.surfaceStart + k];
      // The zone table's indices are checked against the surface count before they are used.
      if (si >= seen.size() || seen[si])
        continue;
      seen[si] = 1;
      const Interior::Surface& s = interior->getSurface(si);
      if (!(s.surfaceFlags & Interior::SurfaceOutsideVisible))
        continue;
      PlaneF plane;
      mTransformPlane(xf, scale, interior->getFlippedPlane(s.planeIndex), &plane);
      // Only surfaces turned towards the light cast. For light going straight down, a floor facing
      // up gives -1 and is kept, a wall gives 0 and a ceiling facing down gives 1, both skipped.
      // The small margin also drops surfaces that are nearly edge-on.
      if (mDot(plane, light->mDirection) > kFacingThreshold)
        continue;
      if (ShadowVolumeBSP::SVPoly* poly =
              buildInteriorPoly(shadowVolume, proxy, interior, si, light, false))
        shadowVolume->insertPoly(&shadowVolume->root, poly);
    }
  }
}
