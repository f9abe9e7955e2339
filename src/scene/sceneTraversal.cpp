// The frame of a 3D view and the scene traversal (sceneGraph.h).
//
// `buildSceneTree` prepares one state: the camera's zone managers, walking outward, mark the
// zones the camera sees (each with a frustum and viewport) and record transform portals; the
// client container then lists the objects that lie in the view volume, nearer than the visible
// distance and not hidden by fog (the potential render list); every listed object is visited
// after the managers of its zones, outdoor objects hidden by the terrain are skipped, and the
// rest prepare their render images. Each transform portal then gets a sub-state, traversed in
// turn, down to csmMaxTraversalDepth (the root is depth 1).
#include "console/console.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "math/mMathFn.h"
#include "platform/platform.h"
#include "scene/qvUtil.h"
#include "scene/sceneGraph.h"
#include "scene/sceneHooks.h"
#include "scene/sceneState.h"

namespace {

// Bounds of the query box beyond the view's own box, on every axis.
constexpr F32 kQueryMargin = 5.0f;
// Terrain culling: objects wider than this are never tested; a box minimum x at or below the
// limit marks an object placed out of the world (never tested).
constexpr F32 kTerrainCheckMaxSize = 85.0f;
constexpr F32 kTerrainCheckBoxLimit = -100000.0f;

// The storage of the potential render list, kept from one traversal to the next (a list then
// grows into the last one's storage instead of from empty). A traversal that starts while
// another holds it (a sub-state's, or a view drawn from inside a frame) uses a list of its own.
struct ObjectListStorage {
  Vector<SceneObject*> objects;
  bool held = false;
};
ObjectListStorage gObjectListStorage;

class PotentialRenderList {
public:
  PotentialRenderList() {
    if (!gObjectListStorage.held) {
      objects.swap(gObjectListStorage.objects);
      gObjectListStorage.held = mHoldsStorage = true;
    }
  }
  ~PotentialRenderList() {
    if (mHoldsStorage) {
      objects.clear();
      objects.swap(gObjectListStorage.objects);
      gObjectListStorage.held = false;
    }
  }
  PotentialRenderList(const PotentialRenderList&) = delete;
  PotentialRenderList& operator=(const PotentialRenderList&) = delete;

  void setupClipPlanes(SceneState* state);
  void insertObject(SceneObject* obj);

  Point3F farCorners[4];  // left-top, left-bottom, right-top, right-bottom
  Point3F cameraPosition;
  F32 farDistanceSq = 0.0f;
  Box3F box;
  Vector<SceneObject*> objects;
  PlaneF clipPlanes[5];
  SceneState* state = nullptr;

private:
  bool mHoldsStorage = false;
};

void PotentialRenderList::setupClipPlanes(SceneState* s) {
  state = s;
  cameraPosition = s->getCameraPosition();
  const SceneState::ZoneState& base = s->getBaseZoneState();
  const F64 r = s->getFarPlane() / s->getNearPlane();
  const F32 f = F32(s->getFarPlane());
  farCorners[0].set(F32(base.frustum[0] * r), f, F32(base.frustum[3] * r));
  farCorners[1].set(F32(base.frustum[0] * r), f, F32(base.frustum[2] * r));
  farCorners[2].set(F32(base.frustum[1] * r), f, F32(base.frustum[3] * r));
  farCorners[3].set(F32(base.frustum[1] * r), f, F32(base.frustum[2] * r));
  MatrixF camToWorld = s->getModelview();
  camToWorld.inverse();
  box.min = box.max = cameraPosition;
  for (Point3F& corner : farCorners) {
    Point3F world;
    camToWorld.mulP(corner, &world);
    corner = world;
    box.min.setMin(world);
    box.max.setMax(world);
  }
  qvOrientClipPlanes(clipPlanes, cameraPosition, farCorners[0], farCorners[1], farCorners[2],
                     farCorners[3]);
}

// A listed object is marked Pending as it is listed (the same as marking the whole list before
// the visits start, without another pass over the objects).
void PotentialRenderList::insertObject(SceneObject* obj) {
  if (obj->isGlobalBounds()) {
    obj->setTraversalState(SceneObject::Pending);
    objects.push_back(obj);
    return;
  }
  const QVOrientedBox box =
      qvOrientedBox(obj->getObjBox(), obj->getScale(), obj->getRenderTransform());
  if (qvBoxOutsideClipPlanes(box, clipPlanes))
    return;
  obj->setTraversalState(SceneObject::Pending);
  objects.push_back(obj);
}

// Distance and fog rejection come before the oriented-box test: they are the cheap ones.
void prlInsertionCallback(SceneObject* obj, void* key) {
  PotentialRenderList* list = static_cast<PotentialRenderList*>(key);
  if (obj->isGlobalBounds()) {
    list->insertObject(obj);
    return;
  }
  const Box3F& wb = obj->getWorldBox();
  const Point3F& cam = list->cameraPosition;
  Point3F nearest;
  nearest.x = cam.x <= wb.min.x ? wb.min.x : (cam.x > wb.max.x ? wb.max.x : cam.x);
  nearest.y = cam.y <= wb.min.y ? wb.min.y : (cam.y > wb.max.y ? wb.max.y : cam.y);
  nearest.z = cam.z <= wb.min.z ? wb.min.z : (cam.z > wb.max.z ? wb.max.z : cam.z);
  const F32 d2 = (nearest - cam).lenSquared();
  if (d2 >= list->farDistanceSq)
    return;
  if (!list->state->isBoxFogVisible(mSqrt(d2), wb.max.z, wb.min.z))
    return;
  list->insertObject(obj);
}

const char* objectName(SceneObject* obj) {
  return obj->getName() ? obj->getName() : obj->getClassName();
}

}  // namespace

// ---- The frame ---------------------------------------------------------------------------------

void SceneGraph::renderScene(U32 objectMask) {
  if (smVisibleDistanceMod > 1.0f)
    smVisibleDistanceMod = 1.0f;
  if (!(smVisibleDistanceMod >= 0.5f))
    smVisibleDistanceMod = 0.5f;
  const F32 mod = smVisibleDistanceMod;

  dglClearPrimMetrics();

  MatrixF modelview;
  dglGetModelview(&modelview);
  MatrixF camToWorld = modelview;
  camToWorld.inverse();
  const Point3F camera = camToWorld.getPosition();
  setBaseCameraPosition(camera);

  F64 left, right, bottom, top, nearPlane, farPlane;
  dglGetFrustum(&left, &right, &bottom, &top, &nearPlane, &farPlane);
  RectI viewport;
  dglGetViewport(&viewport);

  TextureHandle environmentMap = SkyHooks::getEnvironmentMap(mCurrSky);

  SceneState* state = new SceneState(nullptr, mCurrZoneEnd, left, right, bottom, top, nearPlane,
                                     mVisibleDistance * mod, viewport, camera, modelview,
                                     mFogDistance * mod, mVisibleDistance * mod, mFogColor,
                                     mNumFogVolumes, mFogVolumes, environmentMap, mod);
  if (useSpecial)
    buildFogTextureSpecial(state);
  else
    buildFogTexture(state);

  SceneObject* owner = nullptr;
  U32 zone = 0;
  findZone(camera, owner, zone);

  ShapeHooks::beginDetailPass();
  if (owner)
    buildSceneTree(state, owner, zone, 1, objectMask);
  ShapeHooks::endDetailPass();

  LightingHooks::registerGlobalLights(mLightManager, false);
  traverseSceneTree(state);
  delete state;
}

// ---- Traversal ---------------------------------------------------------------------------------

void SceneGraph::buildSceneTree(SceneState* state, SceneObject* baseObject, U32 baseZone,
                                U32 currDepth, U32 objectMask) {
  const U32 key = ++smStateKey;
  const SceneState::ZoneState savedBase = state->getBaseZoneState();

  // Outward through the traversal roots; each step leaves a zone for the zone its root sits in,
  // so the walk is bounded by the managers.
  SceneObject* outermost = baseObject;
  U32 zone = baseZone;
  for (U32 steps = 0; steps <= mZoneManagers.size(); steps++) {
    if (!outermost->prepRenderImage(state, key, zone, true))
      break;
    if (outermost->getNumCurrZones() != 1)
      Con::errorf("Error, must have one and only one zone to be a traversal root.  %s has %d",
                  objectName(outermost), S32(outermost->getNumCurrZones()));
    const SceneObjectRef* first = outermost->getZoneRefHead();
    SceneObject* next = first ? getZoneOwner(first->zone) : nullptr;
    if (!next)
      break;  // a root in no zone has nowhere to go on to
    zone = first->zone;
    outermost = next;
  }

  state->getBaseZoneState() = savedBase;

  PotentialRenderList list;
  list.setupClipPlanes(state);
  const F32 farDistance = mVisibleDistance * smVisibleDistanceMod;
  list.farDistanceSq = farDistance * farDistance;

  const Box3F& ob = outermost->getWorldBox();
  Box3F query;
  query.min.set(getMax(list.box.min.x, ob.min.x), getMax(list.box.min.y, ob.min.y),
                getMax(list.box.min.z, ob.min.z));
  query.max.set(getMin(list.box.max.x, ob.max.x), getMin(list.box.max.y, ob.max.y),
                getMin(list.box.max.z, ob.max.z));
  query.min -= Point3F(kQueryMargin, kQueryMargin, kQueryMargin);
  query.max += Point3F(kQueryMargin, kQueryMargin, kQueryMargin);

  list.objects.reserve(256);
  gClientContainer.findObjects(query, objectMask, prlInsertionCallback, &list);

  // The objects lie all over memory: the next ones are fetched while one is visited, and a
  // little later the first record of their zone chain (read from the object's line, which has
  // arrived by then).
  const U32 listed = list.objects.size();
  for (U32 i = 0; i < listed; i++) {
    if (i + 8 < listed)
      list.objects[i + 8]->prefetchTraversal();
    if (i + 4 < listed)
      list.objects[i + 4]->prefetchZoneRef();
    SceneObject* obj = list.objects[i];
    if (obj->getTraversalState() == SceneObject::Pending)
      treeTraverseVisit(obj, state, key);
  }

  if (currDepth >= csmMaxTraversalDepth)
    return;
  // Indexed: a portal's traversal of its sub-state never adds to this state's list, but the
  // vector is read by index all the same.
  for (U32 i = 0; i < state->getTransformPortals().size(); i++) {
    const SceneState::TransformPortal portal = state->getTransformPortals()[i];
    if (portal.globalZone >= state->getNumZones())
      continue;
    SceneState::ZoneState& zs = state->getZoneState(portal.globalZone);

    Point3F position = state->getCameraPosition();
    portal.owner->transformPosition(portal.portalIndex, position);
    MatrixF current, newModelview;
    dglGetModelview(&current);
    portal.owner->transformModelview(portal.portalIndex, current, &newModelview);
    F64 newFrustum[4];
    RectI newViewport;
    if (!portal.owner->computeNewFrustum(portal.portalIndex, zs.frustum, state->getNearPlane(),
                                         state->getFarPlane(), zs.viewport, newFrustum,
                                         newViewport, state->isFlipCull()))
      continue;

    // Sub-states see the raw distances: only the root view scales them.
    SceneState* sub = new SceneState(state, mCurrZoneEnd, newFrustum[0], newFrustum[1],
                                     newFrustum[2], newFrustum[3], state->getNearPlane(),
                                     state->getFarPlane(), newViewport, position, newModelview,
                                     mFogDistance, mVisibleDistance, mFogColor, mNumFogVolumes,
                                     mFogVolumes, state->getEnvironmentMap(),
                                     smVisibleDistanceMod);
    sub->setFlipCull(state->isFlipCull() != portal.flipCull);
    sub->setPortal(portal.owner, portal.portalIndex);

    wiiglMatrixMode(GL_MODELVIEW);
    wiiglPushMatrix();
    dglLoadMatrix(&newModelview);
    SceneObject* subOwner = nullptr;
    U32 subZone = 0;
    findZone(portal.traverseStart, subOwner, subZone);
    if (subOwner)
      buildSceneTree(sub, subOwner, subZone, currDepth + 1, objectMask);
    wiiglMatrixMode(GL_MODELVIEW);
    wiiglPopMatrix();
    state->addSubState(sub);
  }
}

// Zone managers first: an object's zones must be marked before it asks isObjectRendered. The
// recursion follows zone owners, so it is as deep as managers sit inside one another; a Working
// owner is not entered again.
void SceneGraph::treeTraverseVisit(SceneObject* obj, SceneState* state, U32 stateKey) {
  if (obj->getNumCurrZones() == 0) {
    obj->setTraversalState(SceneObject::Done);
    return;
  }
  obj->setTraversalState(SceneObject::Working);
  bool outdoorsOnly = true;
  for (const SceneObjectRef* ref = obj->getZoneRefHead(); ref; ref = ref->nextInObj) {
    if (ref->zone != 0)
      outdoorsOnly = false;
    SceneObject* owner = getZoneOwner(ref->zone);
    if (owner && owner->getTraversalState() == SceneObject::Pending)
      treeTraverseVisit(owner, state, stateKey);
  }
  obj->setTraversalState(SceneObject::Done);

  if (mCurrTerrain && obj->getWorldBox().min.x > kTerrainCheckBoxLimit &&
      !obj->isGlobalBounds() && outdoorsOnly &&
      terrCheck(mCurrTerrain, obj, state->getCameraPosition()))
    return;
  obj->prepRenderImage(state, stateKey, 0xFFFFFFFFu, false);
}

bool SceneGraph::terrCheck(SceneObject* terrain, SceneObject* obj, const Point3F& cameraPosition) {
  if (obj->isGlobalBounds() || !TerrainHooks::present())
    return false;
  const MatrixF& worldToTerrain = terrain->getWorldTransform();
  Point3F camera;
  worldToTerrain.mulP(cameraPosition, &camera);
  F32 height = 0.0f;
  TerrainHooks::getHeight(terrain, Point2F(camera.x, camera.y), &height);
  if (height > camera.z)
    return false;  // under the terrain: nothing is hidden by it

  const Box3F& ob = obj->getObjBox();
  if (getMax(ob.len_x(), ob.len_y()) > kTerrainCheckMaxSize)
    return false;

  const Box3F& wb = obj->getWorldBox();
  Point3F p[4];
  worldToTerrain.mulP(Point3F(wb.min.x, wb.min.y, wb.max.z), &p[0]);
  worldToTerrain.mulP(Point3F(wb.min.x, wb.max.y, wb.max.z), &p[1]);
  worldToTerrain.mulP(Point3F(wb.max.x, wb.min.y, wb.max.z), &p[2]);
  worldToTerrain.mulP(Point3F(wb.max.x, wb.max.y, wb.max.z), &p[3]);

  const F32 fractions[3] = {0.75f, 0.5f, 0.25f};
  for (F32 t : fractions) {
    RayInfo info;
    const Point3F a = camera + (p[0] - camera) * t;
    const Point3F b = camera + (p[3] - camera) * t;
    if (TerrainHooks::castRay(terrain, a, b, &info))
      continue;
    F32 h = 0.0f;
    TerrainHooks::getHeight(terrain, Point2F(a.x, a.y), &h);
    if (!(h > a.z))
      continue;  // A is on the camera's side of the surface
    const Point3F a2 = camera + (p[1] - camera) * t;
    const Point3F b2 = camera + (p[2] - camera) * t;
    if (TerrainHooks::castRay(terrain, a2, b2, &info))
      continue;
    const Point3F mid = (a2 + b2) * 0.5f;
    if (TerrainHooks::castRay(terrain, camera, mid, &info))
      return true;
  }
  return false;
}

// ---- The scene root ----------------------------------------------------------------------------

bool SceneRoot::prepRenderImage(SceneState* state, U32 stateKey, U32, bool) {
  setLastState(state, stateKey);
  SceneState::ZoneState& base = state->getBaseZoneState();
  if (state->getNumZones() > 0) {
    SceneState::ZoneState& zone0 = state->getZoneState(0);
    for (U32 i = 0; i < 4; i++)
      zone0.frustum[i] = base.frustum[i];
    zone0.viewport = base.viewport;
    zone0.render = true;
  }
  return false;
}
