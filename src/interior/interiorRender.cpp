// The draw code of one interior detail level on the GL-like device: the fixed multi-texture
// pipeline (unit 0 light map, unit 1 base texture doubled by the exposure stage, units 2 and 3
// the detail maps when the lighting system has them on, then the fog stage), the zone draws as
// indexed strips straight from the level's arrays, the additive pass of one dynamic light, and
// the static meshes' two passes.
//
// State handed on: after renderPrepList the active texture unit and client unit are 0;
// renderARB leaves unit 0 active; after renderPostList unit 0 is active, blending is off and
// units 0 and 1 still texture; renderLights and the static-mesh passes leave unit 0 active with
// texture mode replace. Main thread only (the fog unit is process-wide).
#include <math.h>

#include <initializer_list>

#include "graphics/dgl.h"
#include "graphics/materialList.h"
#include "graphics/textureHandle.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl.h"
#include "graphics/wiiglDevice.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLMManager.h"
#include "interior/interiorLightingHooks.h"
#include "interior/strukonSimpleMesh.h"
#include "scene/lightInfo.h"
#include "scene/sceneGraph.h"
#include "scene/sceneHooks.h"
#include "shapes/tsMaterialList.h"

namespace {

// Texture unit of the fog stage: unit 2 without the detail stages, 4 with them.
GLenum sFogTextureUnit = GL_TEXTURE0_ARB + 4;
Point3F qvOSCamPosition(0, 0, 0);

// OpenGL numbers these combiner tokens consecutively: GL_SOURCE0_RGB is 0x8580, so adding 1 and 2
// gives the second and third colour sources. The operand tokens follow the same scheme.
constexpr GLenum kSource1Rgb = GLenum(GL_SOURCE0_RGB + 1);
constexpr GLenum kSource2Rgb = GLenum(GL_SOURCE0_RGB + 2);
constexpr GLenum kOperand1Rgb = GLenum(GL_OPERAND0_RGB + 1);
constexpr GLenum kOperand2Rgb = GLenum(GL_OPERAND0_RGB + 2);
// Marks "nothing bound yet" in the bind caches below. It has to differ from 0, because 0 is a real
// answer for a missing material or light map, and a cache starting at 0 would skip that first bind
// and keep the previous texture.
constexpr U32 kNoName = 0xFFFFFFFFu;

// A null handle becomes texture name 0, so callers can pass the result of a failed lookup straight
// to the bind call.
U32 glNameOf(const TextureHandle* handle) { return handle ? handle->getGLName() : 0; }

// An index past the list gives 0 instead of reading out of bounds: with 3 materials, index 3
// already yields 0. A surface with a bad texture index is therefore still drawn, with texture 0
// bound.
U32 materialName(MaterialList* materials, U32 index) {
  if (!materials || index >= materials->size())
    return 0;
  return materials->getMaterial(index).getGLName();
}

bool multitexture() { return dglDoesSupportARBMultitexture() && dglGetMaxTextureUnits() > 1; }

}  // namespace

// Both fog calls do nothing, since fog is a texture stage here: renderPrepList sets up its
// combiner and coordinates, and renderARB binds its texture.
void Interior::setupFog(SceneState*) {}
void Interior::clearFog() {}
void Interior::setOSCamPosition(const Point3F& position) { qvOSCamPosition = position; }

// Sets the state shared by the zone draws of this level, so it comes before the renderARB calls,
// and renderPostList undoes it afterwards. It binds no textures and sets no index arrays;
// renderARB does both for each zone.
void Interior::renderPrepList() {
  wiiglEnable(GL_BLEND);
  wiiglDisable(GL_CULL_FACE);
  wiiglEnable(GL_TEXTURE_2D);

  // The choice made here is kept in sFogTextureUnit, which renderARB and renderPostList read
  // later. Preparing another level in between could move the fog unit, and the cleanup would then
  // switch off the wrong one.
  if (InteriorLightingHooks::detailMappingEnabled(detailMapping)) {
    InteriorLightingHooks::enableDetailMapping(detailMapping, texCoords.address(), 8);
    sFogTextureUnit = GL_TEXTURE0_ARB + 4;
  } else {
    sFogTextureUnit = GL_TEXTURE0_ARB + 2;
  }

  wiiglActiveTextureARB(GL_TEXTURE0_ARB);
  wiiglEnable(GL_TEXTURE_2D);
  // Replace mode passes the light map on without the vertex colour, and unit 1 then multiplies it
  // with the base texture: light 0.5 on base 0.8 gives 0.4 before exposure.
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

  wiiglActiveTextureARB(GL_TEXTURE0_ARB + 1);
  wiiglEnable(GL_TEXTURE_2D);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

  // Fog stage: colour = fog x fog alpha + previous x (1 - fog alpha), alpha = fog alpha.
  wiiglActiveTextureARB(sFogTextureUnit);
  wiiglEnable(GL_TEXTURE_2D);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  // Interpolate computes source 0 x source 2 + source 1 x (1 - source 2). With fog colour 0.8, fog
  // alpha 0.25 and an incoming 0.4, the result is 0.2 + 0.3 = 0.5.
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
  wiiglTexEnvi(GL_TEXTURE_ENV, kSource1Rgb, GL_PREVIOUS);
  wiiglTexEnvi(GL_TEXTURE_ENV, kOperand1Rgb, GL_SRC_COLOR);
  wiiglTexEnvi(GL_TEXTURE_ENV, kSource2Rgb, GL_TEXTURE);
  wiiglTexEnvi(GL_TEXTURE_ENV, kOperand2Rgb, GL_SRC_ALPHA);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
  wiiglEnable(GL_TEXTURE_GEN_S);
  wiiglEnable(GL_TEXTURE_GEN_T);
  // The fog coordinates are generated from the untransformed vertex position, so the stage needs
  // no coordinate array. The two planes must be in the level's object space and filled in before
  // this call.
  wiiglTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  wiiglTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  wiiglTexGenfv(GL_S, GL_OBJECT_PLANE, fogTexGenS);
  wiiglTexGenfv(GL_T, GL_OBJECT_PLANE, fogTexGenT);

  // The exposure setup works on the active unit, so unit 1 has to be selected first. The blend
  // factors one and zero write the colour unchanged although blending is enabled, so the fog alpha
  // left by the last stage doesn't make walls see-through.
  wiiglActiveTextureARB(GL_TEXTURE0_ARB + 1);
  wiiglBlendFunc(GL_ONE, GL_ZERO);
  LightingHooks::setupExposureRendering();

  wiiglActiveTextureARB(GL_TEXTURE0_ARB);
  wiiglEnableClientState(GL_VERTEX_ARRAY);
  // The stride is the size of the padded point, not of three floats; a tight stride would read the
  // padding as coordinates.
  wiiglVertexPointer(3, GL_FLOAT, sizeof(ItrPaddedPoint), points.address());
  // Unit 1 gets the base texture coordinates and unit 0 the light map ones. Unit 0 is set last so
  // that it stays the active client unit.
  wiiglClientActiveTextureARB(GL_TEXTURE0_ARB + 1);
  wiiglEnableClientState(GL_TEXTURE_COORD_ARRAY);
  wiiglTexCoordPointer(2, GL_FLOAT, sizeof(Point2F), texCoords.address());
  wiiglClientActiveTextureARB(GL_TEXTURE0_ARB);
  wiiglEnableClientState(GL_TEXTURE_COORD_ARRAY);
  wiiglTexCoordPointer(2, GL_FLOAT, sizeof(Point2F), lightMapTexCoords.address());
}

// The two unnamed colour vectors are ignored; the zone's lighting comes from its light maps alone.
void Interior::render(U32 zone, bool alarm, MaterialList* materials, U32 instanceLMHandle,
                      const Vector<ColorI>*, const Vector<ColorI>*) {
  renderARB(zone, alarm, materials, instanceLMHandle);
}

// Draws the visible surfaces of one zone, between renderPrepList and renderPostList. The zone
// number is not checked, so it must be a valid index into zones.
void Interior::renderARB(U32 zone, bool alarm, MaterialList* materials, U32 instanceLMHandle) {
  // With indexed arrays on, a draw range selects slots of the index tables, and positions, base
  // coordinates and light map coordinates each go through their own table. A corner can thus share
  // a point with its neighbours and still have different texture coordinates.
  wiiglEnableClientState(WIIGL_INDEXED_ARRAYS_KESTRO);
  wiiglActiveTextureARB(sFogTextureUnit);
  wiiglBindTexture(GL_TEXTURE_2D,
                   gClientSceneGraph ? gClientSceneGraph->getFogTexture().getGLName() : 0);

  wiiglActiveTextureARB(GL_TEXTURE0_ARB);
  wiiglVertexIndexPointerKESTRO(windings.address());
  // Units 1 to 3 share the base texture's indices, as the detail stages follow the same
  // coordinates. Unit 0 comes after the loop because it has its own light map indices and must end
  // up active.
  for (U32 unit : {3u, 2u, 1u}) {
    wiiglClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
    wiiglTextureIndexPointerKESTRO(texCoordIndices.address());
  }
  wiiglClientActiveTextureARB(GL_TEXTURE0_ARB);
  wiiglTextureIndexPointerKESTRO(lightMapTexCoordIndices.address());
  wiiglColor4f(1, 1, 1, 1);

  // The alarm light maps are used only if the level has some; otherwise an alarm shows the normal
  // ones.
  const Vector<U32>& lmaps = alarm && alarmLMapIndices.size() ? alarmLMapIndices
                                                              : normalLMapIndices;
  U32 lastBase = kNoName, lastLMap = kNoName;
  const Zone& z = zones[zone];
  // A zone owns a run of zoneSurfaces, whose entries are surface numbers: start 10 and count 3
  // cover slots 10, 11 and 12.
  for (U32 k = z.surfaceStart; k < z.surfaceStart + z.surfaceCount; k++) {
    const U32 m = zoneSurfaces[k];
    const Surface& s = surfaces[m];
    // InteriorResource::read sets this flag on surfaces of the placeholder material.
    if (s.surfaceFlags & SurfaceHidden)
      continue;
    const U32 base = materialName(materials, s.textureIndex);
    // Textures are rebound only on a change from the previous drawn surface, so bases 7, 7, 9 cost
    // two binds. Unit 0 is selected again at the end because the light map bind below relies on
    // it.
    if (base != lastBase) {
      wiiglActiveTextureARB(GL_TEXTURE0_ARB + 1);
      wiiglBindTexture(GL_TEXTURE_2D, base);
      InteriorLightingHooks::bindDetailMap(detailMapping, s.textureIndex);
      wiiglActiveTextureARB(GL_TEXTURE0_ARB);
      lastBase = base;
    }
    // The light map table is indexed by surface number, not by position in the zone. A surface
    // beyond its end falls back to light map 0.
    const U32 lmap = m < lmaps.size() ? lmaps[m] : 0;
    if (lmap != lastLMap) {
      wiiglBindTexture(GL_TEXTURE_2D,
                       glNameOf(gInteriorLMManager.getHandle(lmHandle, instanceLMHandle, lmap)));
      lastLMap = lmap;
    }
    wiiglDrawArrays(GL_TRIANGLE_STRIP, GLint(s.windingStart), GLsizei(s.windingCount));
  }
  // StrukonSimpleMesh::render draws from plain arrays with its own element indices, so the indexed
  // mode must not stay on after the zone.
  wiiglDisableClientState(WIIGL_INDEXED_ARRAYS_KESTRO);
}

// Undoes renderPrepList for the same level. The fog unit number must still be the one that call
// chose.
void Interior::renderPostList() {
  InteriorLightingHooks::disableDetailMapping(detailMapping);
  wiiglActiveTextureARB(sFogTextureUnit);
  wiiglDisable(GL_TEXTURE_2D);
  wiiglDisable(GL_TEXTURE_GEN_S);
  wiiglDisable(GL_TEXTURE_GEN_T);

  wiiglActiveTextureARB(GL_TEXTURE0_ARB);
  // Client unit 1 is switched off before unit 0, which leaves unit 0 as the active client unit.
  wiiglClientActiveTextureARB(GL_TEXTURE0_ARB + 1);
  wiiglDisableClientState(GL_TEXTURE_COORD_ARRAY);
  wiiglClientActiveTextureARB(GL_TEXTURE0_ARB);
  wiiglDisableClientState(GL_TEXTURE_COORD_ARRAY);
  wiiglDisableClientState(GL_VERTEX_ARRAY);

  // Exposure was set up with unit 1 active and is reset the same way.
  wiiglActiveTextureARB(GL_TEXTURE0_ARB + 1);
  LightingHooks::resetExposureRendering();
  wiiglActiveTextureARB(GL_TEXTURE0_ARB);
  wiiglDisable(GL_BLEND);
  wiiglBlendFunc(GL_ONE, GL_ZERO);
}

// Adds one light to the listed surfaces, redrawing each strip with a falloff texture placed around
// the light's foot point on the surface's plane. The list holds indices into surfaces, which are
// not range-checked.
void Interior::renderLights(LightInfo* light, const MatrixF& worldToObject, const Point3F& scale,
                            const Vector<U32>& surfaceList) {
  Point3F q = light->mPos;
  worldToObject.mulP(q);
  // The matrix undoes only rotation and translation, so the scale is divided out afterwards: with
  // a scale of 2, an offset of 10 becomes 5 in the level's own units. No scale component may be
  // zero.
  q.x /= scale.x;
  q.y /= scale.y;
  q.z /= scale.z;
  const U32 falloff = glNameOf(lightFalloffTexture);

  if (multitexture()) {
    wiiglActiveTextureARB(GL_TEXTURE0_ARB + 1);
    wiiglDisable(GL_TEXTURE_2D);
    wiiglActiveTextureARB(GL_TEXTURE0_ARB);
  }
  wiiglEnable(GL_TEXTURE_2D);
  wiiglBindTexture(GL_TEXTURE_2D, falloff);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

  wiiglActiveTextureARB(GL_TEXTURE0_ARB + 1);
  wiiglEnable(GL_TEXTURE_2D);
  LightingHooks::setupExposureRendering();
  wiiglBindTexture(GL_TEXTURE_2D, falloff);

  wiiglActiveTextureARB(GL_TEXTURE0_ARB);
  wiiglEnable(GL_BLEND);
  // Source alpha and one add the light to the picture already drawn, weighted by alpha, so several
  // lights accumulate.
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE);
  // The same strips are already in the depth buffer. The small negative offset pulls this pass
  // towards the viewer so that it passes the depth test, and depth writes stay off because the
  // surfaces have already stored their depth.
  wiiglEnable(GL_POLYGON_OFFSET_FILL);
  wiiglPolygonOffset(-0.075f, -0.075f);
  wiiglDepthMask(false);

  // Unit 1 stays active throughout the loop, so the base texture binds below land there and leave
  // the falloff texture on unit 0.
  wiiglActiveTextureARB(GL_TEXTURE0_ARB + 1);
  const F32 radius = light->mRadius;
  const F32 r2 = radius * radius;
  U32 lastBase = kNoName;
  for (U32 index : surfaceList) {
    const Surface& s = surfaces[index];
    if (s.surfaceFlags & SurfaceHidden)
      continue;
    const U32 base = materialName(materialList, s.textureIndex);
    if (base != lastBase) {
      wiiglBindTexture(GL_TEXTURE_2D, base);
      lastBase = base;
    }
    const TexGenPlanes& tg = texGenEQs[s.texGenIndex];
    const PlaneF& p = getPlane(s.planeIndex);
    const F32 d = p.distToPlane(q);
    // A flipped index means the surface faces the other way from its stored plane, so the sign
    // turns round: a light at d = -2 from a flipped plane stands 2 units in front of the face.
    const F32 facing = planeIsFlipped(s.planeIndex) ? -d : d;
    // A one-sided light (every light here: the record has no double-sided flag) lights only the
    // faces it stands in front of, the plane itself included.
    if (facing < 0)
      continue;
    // A sphere that doesn't reach the plane lights nothing. The equal case must leave too, since
    // the square root below would be zero and its inverse infinite.
    const F32 a = fabsf(d);
    if (a >= radius)
      continue;
    const Point3F normal(p.x, p.y, p.z);
    // Drops the light onto the plane. The signed distance works from both sides: with normal (0,
    // 0, 1) through the origin and the light at (1, 2, 3), c is (1, 2, 0).
    const Point3F c = q - normal * d;
    // The sphere cuts the plane in a circle of radius sqrt(r2 - a * a), and k is its inverse.
    // Radius 5 at distance 3 gives a circle of 4 and k = 0.25.
    const F32 k = 1.0f / sqrtf(r2 - a * a);
    // The cross product needs a reference that isn't parallel to the normal, so near-horizontal
    // faces, whose normal is close to the z axis, use y instead.
    const Point3F ref = fabsf(p.z) < 0.9f ? Point3F(0, 0, 1) : Point3F(0, 1, 0);
    Point3F u, v;
    mCross(normal, ref, &u);
    mCross(normal, u, &v);
    u.normalize();
    v.normalize();
    const F32 uc = mDot(u, c), vc = mDot(v, c);
    // Alpha fades the whole surface with the light's distance from the plane: radius 5 at distance
    // 3 gives 0.4.
    wiiglColor4f(light->mColor.red, light->mColor.green, light->mColor.blue, (radius - a) / radius);
    wiiglBegin(GL_TRIANGLE_STRIP);
    for (U32 w = s.windingStart; w < s.windingStart + s.windingCount; w++) {
      const Point3F& pt = points[windings[w]].point;
      // The circle maps to the range 0 to 1, with c at 0.5. With k = 0.25, a point 4 units from c
      // along u gets 0.5 * (1 + 1) = 1; points outside the circle fall outside the range.
      wiiglMultiTexCoord2fARB(GL_TEXTURE0_ARB, 0.5f * (1 + k * (mDot(u, pt) - uc)),
                              0.5f * (1 + k * (mDot(v, pt) - vc)));
      // Base coordinates come from the surface's texture planes instead of the coordinate arrays:
      // a plane (0.25, 0, 0) with d = 0.5 gives 1.0 at x = 2.
      wiiglMultiTexCoord2fARB(GL_TEXTURE0_ARB + 1, mDot(tg.planeX, pt) + tg.planeX.d,
                              mDot(tg.planeY, pt) + tg.planeY.d);
      wiiglVertex3f(pt.x, pt.y, pt.z);
    }
    wiiglEnd();
  }

  wiiglDisable(GL_POLYGON_OFFSET_FILL);
  wiiglDepthMask(true);
  wiiglActiveTextureARB(GL_TEXTURE0_ARB + 1);
  LightingHooks::resetExposureRendering();
  wiiglActiveTextureARB(GL_TEXTURE0_ARB);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  wiiglDisable(GL_BLEND);
  wiiglBlendFunc(GL_ONE, GL_ZERO);
}

namespace {

// One static mesh placed by the instance, lit by the scene's lights.
void drawStaticMesh(Interior* interior, InteriorInstance* instance, StrukonSimpleMesh* mesh,
                    bool translucent) {
  // The device lights of the instance: the light manager selects by the object, whose reach
  // holds every mesh's box.
  LightManager* manager = gClientSceneGraph ? gClientSceneGraph->getLightManager() : nullptr;
  // Lights are set up for each mesh draw and released by resetLights below, so the two calls must
  // stay paired.
  LightingHooks::setupLights(manager, instance);

  // A white material lets the device lights reach the combiner with their own colour.
  const F32 white[4] = {1, 1, 1, 1};
  wiiglMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
  wiiglPushMatrix();
  // Later matrices apply to the vertex first: mesh scale, mesh transform, instance scale, instance
  // transform. With mesh scale 2, a mesh shift of 10 and instance scale 3, x = 1 becomes 2, then
  // 12, then 36 before the instance transform.
  dglMultMatrix(&instance->getRenderTransform());
  const Point3F& s = instance->getScale();
  wiiglScalef(s.x, s.y, s.z);
  dglMultMatrix(&mesh->transform);
  wiiglScalef(mesh->scale.x, mesh->scale.y, mesh->scale.z);
  // The units are swapped here: the light map goes on unit 0, where it is added to the vertex
  // lighting, and the diffuse texture on unit 1 with the exposure stage.
  mesh->render(translucent, true, true, true, interior->getLMHandle(), instance->getLMHandle());
  wiiglPopMatrix();
  LightingHooks::resetLights(manager);
}

}  // namespace

// Draws the meshes with device lights on top of their light maps. It expects the instance
// transform on the matrix stack, removes it, and pushes a matrix again at the end to keep the
// caller's count even.
void Interior::renderStaticMeshes(InteriorInstance* instance) {
  wiiglActiveTextureARB(GL_TEXTURE0_ARB + 1);
  wiiglEnable(GL_TEXTURE_2D);
  LightingHooks::setupExposureRendering();
  wiiglActiveTextureARB(GL_TEXTURE0_ARB);
  wiiglEnable(GL_TEXTURE_2D);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  // On unit 0 the previous colour is the lit vertex colour, so the sum joins dynamic light and
  // light map: 0.3 + 0.4 gives 0.7, and sums above 1 are clamped.
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_ADD);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
  wiiglTexEnvi(GL_TEXTURE_ENV, kSource1Rgb, GL_PREVIOUS);
  wiiglTexEnvi(GL_TEXTURE_ENV, kOperand1Rgb, GL_SRC_COLOR);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
  wiiglEnable(GL_BLEND);
  wiiglBlendFunc(GL_ONE, GL_ZERO);

  // Back to the view transform: the caller pushed the instance transform before the zones.
  wiiglPopMatrix();
  // The opaque parts of all meshes are drawn before translucent ones, so that blending finds a
  // finished background. A mesh holding both kinds is drawn once in each loop.
  for (StrukonSimpleMesh* mesh : staticMeshes)
    if (mesh->containsPrimitiveType(false))
      drawStaticMesh(this, instance, mesh, false);

  wiiglEnable(GL_POLYGON_OFFSET_FILL);
  wiiglPolygonOffset(-0.075f, -0.075f);
  wiiglDisable(GL_CULL_FACE);
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  for (StrukonSimpleMesh* mesh : staticMeshes)
    if (mesh->containsPrimitiveType(true))
      drawStaticMesh(this, instance, mesh, true);

  wiiglPushMatrix();  // the caller's final pop balances it
  wiiglActiveTextureARB(GL_TEXTURE0_ARB + 1);
  LightingHooks::resetExposureRendering();
  // Unit 1 stops texturing here, unlike after renderPostList, so zone draws need a new
  // renderPrepList.
  wiiglDisable(GL_TEXTURE_2D);
  wiiglActiveTextureARB(GL_TEXTURE0_ARB);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  wiiglDisable(GL_CULL_FACE);
  wiiglBlendFunc(GL_ONE, GL_ZERO);
  wiiglDisable(GL_BLEND);
  wiiglPolygonOffset(0, 0);
  wiiglDisable(GL_POLYGON_OFFSET_FILL);
}

// Draws the meshes without setting up lights. Only the mesh's own transform is multiplied in, so
// the instance transform must already be in the current matrix, unlike in renderStaticMeshes.
void Interior::renderStaticMeshesSimple(bool exposure, bool lightMaps, U32 instanceLMHandle) {
  wiiglActiveTextureARB(GL_TEXTURE0_ARB + 1);
  if (lightMaps) {
    wiiglEnable(GL_TEXTURE_2D);
    if (exposure)
      LightingHooks::setupExposureRendering();
    else
      wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  } else {
    wiiglDisable(GL_TEXTURE_2D);
  }
  wiiglActiveTextureARB(GL_TEXTURE0_ARB);
  wiiglEnable(GL_TEXTURE_2D);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  // These factors make the opaque pass come out the same whether or not the caller left blending
  // on.
  wiiglBlendFunc(GL_ONE, GL_ZERO);

  // Meshes are not filtered by kind here; StrukonSimpleMesh::render skips primitives of the other
  // pass, so a mesh without any simply draws nothing.
  auto pass = [&](bool translucent) {
    for (StrukonSimpleMesh* mesh : staticMeshes) {
      wiiglPushMatrix();
      dglMultMatrix(&mesh->transform);
      wiiglScalef(mesh->scale.x, mesh->scale.y, mesh->scale.z);
      // Units are not swapped in this path: diffuse on unit 0, light map on unit 1.
      mesh->render(translucent, true, lightMaps, false, lmHandle, instanceLMHandle);
      wiiglPopMatrix();
    }
  };
  pass(false);
  wiiglEnable(GL_BLEND);
  wiiglBlendFunc(GL_ONE, GL_ZERO);
  wiiglDisable(GL_CULL_FACE);
  wiiglEnable(GL_POLYGON_OFFSET_FILL);
  wiiglPolygonOffset(-1, -1);
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Translucent parts are still tested against depth but don't write it, so one pane can't hide
  // another drawn after it.
  wiiglDepthMask(false);
  pass(true);

  wiiglActiveTextureARB(GL_TEXTURE0_ARB + 1);
  LightingHooks::resetExposureRendering();
  wiiglDisable(GL_TEXTURE_2D);
  wiiglActiveTextureARB(GL_TEXTURE0_ARB);
  wiiglDepthMask(true);
  wiiglDisable(GL_POLYGON_OFFSET_FILL);
  wiiglDisable(GL_CULL_FACE);
  wiiglBlendFunc(GL_ONE, GL_ZERO);
  wiiglDisable(GL_BLEND);
}

// ---- Static mesh draw --------------------------------------------------------------------------

void StrukonSimpleMesh::render(bool translucentPass, bool bindTextures, bool bindLightMaps,
                               bool swapUnits, U32 interiorLMHandle, U32 instanceLMHandle) {
  // Without materials nothing is drawn, and the early return comes before any state is changed.
  if (!materialList)
    return;
  // Chooses which unit takes the diffuse texture; the caller must have set the texture stages up
  // for the same order.
  const GLenum diffuseUnit = GL_TEXTURE0_ARB + (swapUnits ? 1 : 0);
  const GLenum lightUnit = GL_TEXTURE0_ARB + (swapUnits ? 0 : 1);
  wiiglEnableClientState(GL_VERTEX_ARRAY);
  wiiglVertexPointer(3, GL_FLOAT, sizeof(Point3F), verts.address());
  wiiglEnableClientState(GL_NORMAL_ARRAY);
  wiiglNormalPointer(GL_FLOAT, sizeof(Point3F), norms.address());
  wiiglClientActiveTextureARB(diffuseUnit);
  wiiglEnableClientState(GL_TEXTURE_COORD_ARRAY);
  wiiglTexCoordPointer(2, GL_FLOAT, sizeof(Point2F), diffuseUVs.address());
  wiiglClientActiveTextureARB(lightUnit);
  wiiglEnableClientState(GL_TEXTURE_COORD_ARRAY);
  wiiglTexCoordPointer(2, GL_FLOAT, sizeof(Point2F), lightmapUVs.address());

  // The caches last for one call only, since other code may bind textures between two meshes.
  U32 lastDiffuse = kNoName, lastLight = kNoName;
  for (const primitive& p : primitives) {
    if (p.alpha != translucentPass)
      continue;
    if (bindTextures) {
      const U32 name = materialName(materialList, p.diffuseIndex);
      if (name != lastDiffuse) {
        wiiglActiveTextureARB(diffuseUnit);
        wiiglBindTexture(GL_TEXTURE_2D, name);
        // Wrap modes belong to the bound texture object in GL, so they have to be set after the
        // bind.
        wiiglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(p.texS));
        wiiglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(p.texT));
        lastDiffuse = name;
      }
    }
    if (bindLightMaps) {
      const U32 name = glNameOf(
          gInteriorLMManager.getHandle(interiorLMHandle, instanceLMHandle, p.lightMapIndex));
      if (name != lastLight) {
        wiiglActiveTextureARB(lightUnit);
        wiiglBindTexture(GL_TEXTURE_2D, name);
        lastLight = name;
      }
    }
    // The start counts 16-bit indices, not bytes: a start of 6 begins 12 bytes into the table.
    wiiglDrawElements(GL_TRIANGLE_STRIP, GLsizei(p.count), GL_UNSIGNED_SHORT,
                      indices.address() + p.start);
  }

  // Both client units are cleared whichever order was used, ending on unit 0 as callers expect.
  wiiglClientActiveTextureARB(GL_TEXTURE0_ARB + 1);
  wiiglDisableClientState(GL_TEXTURE_COORD_ARRAY);
  wiiglClientActiveTextureARB(GL_TEXTURE0_ARB);
  wiiglDisableClientState(GL_TEXTURE_COORD_ARRAY);
  wiiglDisableClientState(GL_NORMAL_ARRAY);
  wiiglDisableClientState(GL_VERTEX_ARRAY);
  wiiglActiveTextureARB(GL_TEXTURE0_ARB);
}
