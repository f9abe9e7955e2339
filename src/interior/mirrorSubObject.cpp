// The mirror's record, its clone per instance, its console class, and the transform portal:
// the render image, the frustum through the mirror and the drawing around the reflected view.
#include "interior/mirrorSubObject.h"

#include "core/stream.h"
#include "graphics/dgl.h"
#include "graphics/materialList.h"
#include "graphics/textureHandle.h"
#include "graphics/wiigl.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLMManager.h"
#include "math/mPlaneTransformer.h"
#include "game/objects/shapeBase.h"
#include "scene/qvUtil.h"
#include "scene/sceneGraph.h"
#include "scene/sceneState.h"

// Draws a planar reflection by giving the scene graph a transform portal in place of ordinary
// geometry. mirrorInterior is the gate for it all: without a valid level and surface run, no image
// is queued, no frustum is found and both portal calls return before touching GL. The reflection
// matrix is cached behind the initialized flag, built on first use and dropped when the instance
// moves. A frame runs from getRenderImage through computeNewFrustum to openPortal, the reflected
// scene and closePortal. The last two share beginSurfaceDraw and drawSurface, and each must pop
// the matrix that beginSurfaceDraw pushes.
IMPLEMENT_CONOBJECT(MirrorSubObject);

U32 MirrorSubObject::smStencilClears = 0;
U32 MirrorSubObject::smStencilKey = 0xFFFFFFFFu;

namespace {

constexpr F32 kMirrorSideEpsilon = 0.005f;
constexpr F32 kStartOffset = 0.01f;  // the traversal starts this far in front of the centroid
// The far plane's end of the depth range: the device's depth is reversed (near at 1).
constexpr F64 kFarDepth = 0.0;

// The instance's placement: transform x scale.
MatrixF placementOf(const InteriorSubObject& sub) {
  MatrixF m = sub.getSOTransform();
  m.scale(sub.getSOScale());
  return m;
}

U32 mirrorGLName(const TextureHandle* handle) { return handle ? handle->getGLName() : 0; }

}  // namespace

// The matrix starts as identity with initialized false, so the first caller that needs the
// reflection builds it.
MirrorSubObject::MirrorSubObject() : reflectMatrix(true) { mTypeMask = StaticObjectType; }

void MirrorSubObject::initPersistFields() { Parent::initPersistFields(); }

// Eight fields of four bytes, the 32 of kRecordBytes, in the order _writeISO puts them. The chain
// stops at the first failed read, and the fields before it already hold their new values.
bool MirrorSubObject::_readISO(Stream& stream) {
  if (!Parent::_readISO(stream))
    return false;
  return stream.read(&detailLevel) && stream.read(&zone) && stream.read(&alphaLevel) &&
         stream.read(&surfaceCount) && stream.read(&surfaceStart) && stream.read(&centroid.x) &&
         stream.read(&centroid.y) && stream.read(&centroid.z);
}

bool MirrorSubObject::_writeISO(Stream& stream) const {
  if (!Parent::_writeISO(stream))
    return false;
  return stream.write(detailLevel) && stream.write(zone) && stream.write(alphaLevel) &&
         stream.write(surfaceCount) && stream.write(surfaceStart) && stream.write(centroid.x) &&
         stream.write(centroid.y) && stream.write(centroid.z);
}

// The reflection is not copied, because it depends on the instance's placement: the copy builds
// its own. The copy is a new heap object handed to the caller.
InteriorSubObject* MirrorSubObject::clone(SceneObject* instance) const {
  MirrorSubObject* copy = new MirrorSubObject;
  copy->detailLevel = detailLevel;
  copy->zone = zone;
  copy->alphaLevel = alphaLevel;
  copy->centroid = centroid;
  copy->surfaceCount = surfaceCount;
  copy->surfaceStart = surfaceStart;
  copy->mInteriorInstance = instance;
  return copy;
}

const Interior* MirrorSubObject::mirrorInterior() const {
  const InteriorInstance* inst = dynamic_cast<const InteriorInstance*>(getInstance());
  if (!inst || detailLevel >= inst->getNumDetailLevels())
    return nullptr;
  // The run is tested by subtraction, because surfaceStart + surfaceCount could wrap. With 10
  // surfaces and start 8, a count of 2 passes and 3 is refused. Testing surfaceStart against the
  // size first keeps the subtraction from going below zero.
  const Interior* it = inst->getDetailLevel(detailLevel);
  // The whole run must lie in the level: a record that names other surfaces shows nothing.
  if (!it || surfaceCount == 0 || surfaceStart >= it->surfaces.size() ||
      surfaceCount > it->surfaces.size() - surfaceStart)
    return nullptr;
  return it;
}

// Writes the plane only on success, so a caller can set a fallback beforehand, as getWSPortalPlane
// does.
bool MirrorSubObject::interiorPlane(PlaneF* plane) const {
  const Interior* it = mirrorInterior();
  if (!it)
    return false;
  *plane = it->getFlippedPlane(it->getSurface(surfaceStart).planeIndex);
  return true;
}

void MirrorSubObject::setupTransforms() {
  // Set before the plane is looked up, so a mirror without a valid surface keeps the identity and
  // is not tried again until the instance moves.
  initialized = true;
  reflectMatrix.identity();
  PlaneF plane;
  if (!interiorPlane(&plane))
    return;
  // One placement for everything: the plane carried by the instance transform x scale, as the
  // portal plane is, so that the normal stays a unit vector on a scaled instance.
  PlaneF world;
  mTransformPlane(getSOTransform(), getSOScale(), plane, &world);
  const Point3F n(world.x, world.y, world.z);
  // The plane equation is n.x + d = 0, so the plane's distance along n is -d.
  const F32 k = -world.d;
  // Rotation part I - 2nn^T, translation 2kn; the bottom row stays as identity left it. For the
  // plane z = 3, n is (0, 0, 1) and k is 3, so the third row is (0, 0, -1, 6) and a point at z = 5
  // lands at z = 1. This holds only for a unit normal.
  for (S32 r = 0; r < 3; r++) {
    for (S32 c = 0; c < 3; c++)
      reflectMatrix(r, c) = (r == c ? 1.0f : 0.0f) - 2.0f * n[r] * n[c];
    reflectMatrix(r, 3) = 2.0f * k * n[r];
  }
}

void MirrorSubObject::transformModelview(U32, const MatrixF& oldMV, MatrixF* newMV) {
  if (!initialized)
    setupTransforms();
  // The reflection stands on the right, so it acts on world points before the old view does. It
  // also reverses the handedness of the view, and with it the winding of the triangles.
  newMV->mul(oldMV, reflectMatrix);
}

void MirrorSubObject::transformPosition(U32, Point3F& point) {
  if (!initialized)
    setupTransforms();
  reflectMatrix.mulP(point);
}

void MirrorSubObject::getWSPortalPlane(U32, PlaneF* plane) {
  // Fallback for a mirror without a valid surface: the caller still gets a proper plane, the
  // interior's z = 0.
  PlaneF local(0, 0, 1, 0);
  interiorPlane(&local);
  mTransformPlane(getSOTransform(), getSOScale(), local, plane);
}

U32 MirrorSubObject::getSceneZone() const {
  const SceneObject* inst = getInstance();
  if (!inst)
    return 0;
  // Zone 0 has no place in the instance's range, hence the -1: with a range starting at 5, zone 1
  // is scene zone 5 and zone 3 is 7. An instance that is in no zone at all gives 0.
  if (zone == 0 || !inst->isManagingZones())
    return inst->getNumCurrZones() ? inst->getCurrZone(0) : 0;
  return inst->getZoneRangeStart() + zone - 1;
}

SubObjectRenderImage* MirrorSubObject::getRenderImage(SceneState* state, const Point3F& osPoint) {
  if (!initialized)
    setupTransforms();
  PlaneF plane;
  // The distance is signed, so a camera behind the mirror is refused by the same test as one too
  // close to it. Plane and camera are both in interior space here.
  if (!interiorPlane(&plane) || plane.distToPlane(osPoint) < kMirrorSideEpsilon)
    return nullptr;

  SubObjectRenderImage* image = new SubObjectRenderImage;
  image->obj = this;
  image->sortType = SceneRenderImage::Normal;
  image->isTranslucent = false;

  // Offset along the normal while still in interior space, then placed in the world: this keeps
  // the start on the viewer's side of the mirror.
  Point3F start = centroid + Point3F(plane.x, plane.y, plane.z) * kStartOffset;
  placementOf(*this).mulP(start);
  // A mirror has a single portal, index 0, which is why the portal methods ignore their index.
  state->insertTransformPortal(this, 0, getSceneZone(), start, true);
  return image;
}

bool MirrorSubObject::computeNewFrustum(U32, const F64* oldFrustum, F64 nearPlane, F64 farPlane,
                                        const RectI& oldViewport, F64* newFrustum,
                                        RectI& newViewport, bool flippedMatrix) {
  const Interior* it = mirrorInterior();
  if (!it)
    return false;
  // Shared by all mirrors (main thread only): grown once, reused every frame.
  static Vector<QVWinding> windings;
  if (windings.size() < surfaceCount)
    windings.setSize(surfaceCount);
  // Counts the accepted windings only, so that they lie side by side at the front. Entries past it
  // may be left from another mirror and must not be passed on.
  U32 used = 0;
  for (U32 k = 0; k < surfaceCount; k++) {
    U32 fan[Interior::kMaxWindingPoints];
    U32 count = 0;
    it->collisionFanFromSurface(it->getSurface(surfaceStart + k), fan, &count);
    // Fewer than three points enclose no area, and more than MaxPoints would run past the
    // winding's array.
    if (count < 3 || count > QVWinding::MaxPoints)
      continue;
    QVWinding& w = windings[used++];
    w.numPoints = count;
    for (U32 i = 0; i < count; i++)
      w.points[i] = it->getPoint(fan[i]);
  }
  if (used == 0)
    return false;
  // The windings stay in interior space; this matrix takes them to eye space in one go, so the
  // current model-view must be the one the portal is seen with.
  MatrixF modelview;
  dglGetModelview(&modelview);
  MatrixF m;
  m.mul(modelview, getSOTransform());
  m.scale(getSOScale());
  return qvComputeNewFrustum(oldFrustum, nearPlane, farPlane, oldViewport, windings.address(),
                             used, m, newFrustum, newViewport, flippedMatrix);
}

void MirrorSubObject::beginSurfaceDraw(const Interior* it) const {
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPushMatrix();
  dglMultMatrix(&getSOTransform());
  const Point3F scale = getSOScale();
  wiiglScalef(scale.x, scale.y, scale.z);
  wiiglEnableClientState(GL_VERTEX_ARRAY);
  wiiglVertexPointer(3, GL_FLOAT, sizeof(ItrPaddedPoint), it->points.address());
}

// Needs the vertex array set by beginSurfaceDraw. A surface whose indices run past the level's
// winding list is skipped.
void MirrorSubObject::drawSurface(const Interior* it, U32 k) const {
  const Interior::Surface& s = it->getSurface(surfaceStart + k);
  if (s.windingCount == 0 || s.windingStart + s.windingCount > it->windings.size())
    return;
  wiiglDrawElements(GL_TRIANGLE_STRIP, GLsizei(s.windingCount), GL_UNSIGNED_INT,
                    &it->windings[s.windingStart]);
}

void MirrorSubObject::openPortal(U32, SceneState*, SceneState* outerState) {
  const Interior* it = mirrorInterior();
  if (!it)
    return;
  outerState->setupZoneProjection(getSceneZone());
  beginSurfaceDraw(it);

  // One stencil clear per scene-graph state key for all mirrors of the frame. The device has no
  // stencil buffer (nor its enumerants): the clear is only counted.
  if (SceneGraph::smStateKey != smStencilKey) {
    smStencilKey = SceneGraph::smStateKey;
    smStencilClears++;
  }

  // The mirror in the fog colour (the sky's fill behind the reflected scene).
  const ColorF fog = gClientSceneGraph ? gClientSceneGraph->getFogColor() : ColorF{0, 0, 0, 1};
  wiiglColor4f(fog.red, fog.green, fog.blue, 1.0f);
  for (U32 k = 0; k < surfaceCount; k++)
    drawSurface(it, k);

  // Its depth pushed to the far plane, colour untouched: the reflection draws over it.
  wiiglDepthRange(kFarDepth, kFarDepth);
  // The far depth would fail a less-or-equal test against the depth the first pass has just
  // written, so this pass must accept every pixel.
  wiiglDepthFunc(GL_ALWAYS);
  wiiglColorMask(0, 0, 0, 0);
  for (U32 k = 0; k < surfaceCount; k++)
    drawSurface(it, k);

  // The reflected scene is drawn next and needs its depth test, colour writes and full depth range
  // back.
  wiiglDepthFunc(GL_LEQUAL);
  wiiglColorMask(1, 1, 1, 1);
  wiiglDepthRange(0, 1);
  wiiglDisableClientState(GL_VERTEX_ARRAY);
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPopMatrix();
  dglSetCanonicalState();
}

void MirrorSubObject::closePortal(U32, SceneState*, SceneState*) {
  const Interior* it = mirrorInterior();
  if (!it)
    return;
  // The static cast holds because mirrorInterior returns a level only after its dynamic_cast to
  // this type has succeeded.
  const InteriorInstance* inst = static_cast<const InteriorInstance*>(getInstance());
  beginSurfaceDraw(it);

  wiiglEnable(GL_BLEND);
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  // Base texture and light map are both taken from the first surface and bound once for the whole
  // run. An index out of range gives texture name 0.
  const Interior::Surface& first = it->getSurface(surfaceStart);
  // The instance's own material list for this level goes before the interior's.
  const Vector<MaterialList*>& maps = inst->getMaterialMaps();
  MaterialList* materials = detailLevel < U32(maps.size()) && maps[detailLevel]
                                ? maps[detailLevel]
                                : it->getMaterialList();
  const U32 base = materials && first.textureIndex < materials->size()
                       ? materials->getMaterial(first.textureIndex).getGLName()
                       : 0;
  const U32 lmap = surfaceStart < U32(it->normalLMapIndices.size())
                       ? it->normalLMapIndices[surfaceStart]
                       : 0;
  const U32 lightMap =
      mirrorGLName(gInteriorLMManager.getHandle(it->getLMHandle(), inst->getLMHandle(), lmap));

  // No texture coordinates are sent: both units generate them from the vertex position in interior
  // space.
  for (U32 unit = 0; unit < 2; unit++) {
    wiiglActiveTextureARB(GL_TEXTURE0_ARB + unit);
    wiiglEnable(GL_TEXTURE_2D);
    wiiglEnable(GL_TEXTURE_GEN_S);
    wiiglEnable(GL_TEXTURE_GEN_T);
    wiiglTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    wiiglTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
  wiiglActiveTextureARB(GL_TEXTURE0_ARB);
  wiiglBindTexture(GL_TEXTURE_2D, base);
  if (first.texGenIndex < U32(it->texGenEQs.size())) {
    const Interior::TexGenPlanes& eq = it->texGenEQs[first.texGenIndex];
    wiiglTexGenfv(GL_S, GL_OBJECT_PLANE, &eq.planeX.x);
    wiiglTexGenfv(GL_T, GL_OBJECT_PLANE, &eq.planeY.x);
  }
  // Unit 1 must stay active from here through the loop, because the planes set for each surface
  // belong to the light map.
  wiiglActiveTextureARB(GL_TEXTURE0_ARB + 1);
  wiiglBindTexture(GL_TEXTURE_2D, lightMap);

  // Modulation carries this alpha into the blend: with opaque textures and alphaLevel 0.25, a
  // quarter of the surface covers three quarters of the reflection.
  wiiglColor4f(1, 1, 1, alphaLevel);
  for (U32 k = 0; k < surfaceCount; k++) {
    if (surfaceStart + k < U32(it->lmTexGenEQs.size())) {
      const Interior::TexGenPlanes& eq = it->lmTexGenEQs[surfaceStart + k];
      wiiglTexGenfv(GL_S, GL_OBJECT_PLANE, &eq.planeX.x);
      wiiglTexGenfv(GL_T, GL_OBJECT_PLANE, &eq.planeY.x);
    }
    drawSurface(it, k);
  }

  // Counts down, unit 1 and then 0, so that unit 0 is left active.
  for (U32 unit = 2; unit-- > 0;) {
    wiiglActiveTextureARB(GL_TEXTURE0_ARB + unit);
    wiiglDisable(GL_TEXTURE_GEN_S);
    wiiglDisable(GL_TEXTURE_GEN_T);
    wiiglDisable(GL_TEXTURE_2D);
  }
  wiiglDisableClientState(GL_VERTEX_ARRAY);
  wiiglDisable(GL_BLEND);
  wiiglDepthFunc(GL_LEQUAL);
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPopMatrix();
  dglSetCanonicalState();
}
