// TSStatic and TSStaticConvex (tsStatic.h): adding and removing, the ghost update, the frame's
// preparation and drawing, ray casts, poly lists and convex hulls.
#include "game/objects/tsStatic.h"

#include <math.h>

#include "collision/abstractPolyList.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "game/gameBase.h"
#include "game/objects/shapeBase.h"
#include "game/objects/staticShape.h"
#include "graphics/dgl.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl.h"
#include "net/netConnection.h"
#include "platform/fileStream.h"
#include "scene/sceneContainer.h"
#include "scene/sceneGraph.h"
#include "scene/sceneState.h"
#include "shapes/detailManager.h"
#include "shapes/tsShapeInstance.h"

// Puts a loaded shape into the world as fixed scenery and serves it to the network, the renderer
// and the collision code. onAdd turns the shape name into a shape, an instance of it and two
// detail lists, and the drawing and collision methods work from these, so they have nothing to
// give before it succeeds or after onRemove. Drawing takes two steps: prepRenderImage picks a
// detail and queues images, then renderObject draws one queued image per call. buildConvex hands
// out small convex objects that keep only a position in the collision detail list and look up the
// hull through their owner each time they are asked.
IMPLEMENT_CO_NETOBJECT_V1(TSStatic);

namespace {

// The fog amount beyond which the object is not drawn.
constexpr F32 kFogCutoff = 0.99f;
// Small textures below this projected size (pixels) / 25.
constexpr F32 kSmallTextureSize = 0.0625f;
const ColorF kObjectBoxColour = {1, 0, 1, 1};
const ColorF kWorldBoxColour = {0, 1, 1, 1};

// Passes half the box's size and its centre: a box from (0,0,0) to (2,4,6) gives (1,2,3) for both.
void wireBox(const Box3F& box, const ColorF& colour) {
  Point3F centre;
  box.getCenter(&centre);
  ShapeBase::wireCube((box.max - box.min) * 0.5f, centre, &colour);
}

bool finite(F32 v) { return isfinite(v) != 0; }

}  // namespace

// ---- the convex --------------------------------------------------------------------------------

TSStaticConvex::TSStaticConvex() { mType = TSStaticConvexType; }

// hullId is a position in the collision detail list, not a detail number: with the list {3, 5},
// hullId 1 asks for the accelerator of detail 5. A missing shape or a position outside the list
// gives null.
const TSShape::ConvexHullAccelerator* TSStaticConvex::accelerator() const {
  TSShape* shape = pStatic->getShape();
  const Vector<S32>& details = pStatic->getCollisionDetails();
  if (!shape || hullId < 0 || U32(hullId) >= details.size())
    return nullptr;
  return shape->getAccelerator(details[U32(hullId)]);
}

// Clearing the pointer first means that each early return leaves the convex without a node, and
// getTransform then falls back to the object's own transform. The pointer leads into the shape
// instance's vector, so it must not be used once that instance is deleted.
void TSStaticConvex::findNodeTransform() {
  nodeTransform = nullptr;
  TSShapeInstance* si = pStatic->getShapeInstance();
  const TSShape* shape = pStatic->getShape();
  const Vector<S32>& details = pStatic->getCollisionDetails();
  if (!si || !shape || hullId < 0 || U32(hullId) >= details.size())
    return;
  const TSShape::Detail& detail = shape->details[U32(details[U32(hullId)])];
  if (detail.subShape < 0 || U32(detail.subShape) >= shape->subShapeFirstObject.size())
    return;
  const S32 first = shape->subShapeFirstObject[U32(detail.subShape)];
  const S32 end = first + shape->subShapeNumObjects[U32(detail.subShape)];
  for (S32 i = first; i < end; i++) {
    const TSShape::Object& obj = shape->objects[U32(i)];
    // An object has a mesh slot at a detail only if its mesh count exceeds the detail's index: at
    // object detail 2, an object with two meshes (0 and 1) is passed over and one with three
    // qualifies. The first that qualifies ends the search, even if its node index is unusable.
    if (obj.numMeshes > detail.objectDetail) {
      if (obj.nodeIndex >= 0 && U32(obj.nodeIndex) < si->mNodeTransforms.size())
        nodeTransform = &si->mNodeTransforms[U32(obj.nodeIndex)];
      return;
    }
  }
}

const MatrixF& TSStaticConvex::getTransform() const {
  if (!nodeTransform)
    return mObject->getTransform();
  // One matrix for every convex: each call overwrites it.
  static MatrixF sTransform;
  // The node transform applies first and the object transform second, taking node space through
  // object space to the world. A caller that needs the transforms of two convexes at once has to
  // copy the first result.
  sTransform.mul(mObject->getTransform(), *nodeTransform);
  return sTransform;
}

Box3F TSStaticConvex::getBoundingBox() const {
  return getBoundingBox(mObject->getTransform(), mObject->getScale());
}

// Works on a copy, so the stored box stays in unscaled object space. The scale must come before
// the matrix because it acts along the object's own axes: with scale (2,1,1), an x range of -1 to
// 1 becomes -2 to 2 and only then is turned and moved.
Box3F TSStaticConvex::getBoundingBox(const MatrixF& mat, const Point3F& scale) const {
  Box3F scaled = box;
  scaled.min.convolve(scale);
  scaled.max.convolve(scale);
  mat.mul(scaled);
  return scaled;
}

Point3F TSStaticConvex::support(const Point3F& v) const { return hullSupport(accelerator(), v); }

void TSStaticConvex::getFeatures(const MatrixF& mat, const Point3F& n, ConvexFeature* cf) {
  hullFeatures(accelerator(), mat, n, pStatic, cf);
}

// Polygons go out under the object transform, not the node transform that getTransform adds. The
// detail is animated before its polygons are built so that they follow its current node positions.
// An unusable hullId leaves the list with a transform and object set but no polygons.
void TSStaticConvex::getPolyList(AbstractPolyList* list) {
  list->setTransform(&mObject->getTransform(), mObject->getScale());
  list->setObject(pStatic);
  TSShapeInstance* si = pStatic->getShapeInstance();
  const Vector<S32>& details = pStatic->getCollisionDetails();
  if (!si || hullId < 0 || U32(hullId) >= details.size())
    return;
  const S32 dl = details[U32(hullId)];
  si->animate(dl);
  si->buildPolyList(list, dl);
}

// ---- the object --------------------------------------------------------------------------------

TSStatic::TSStatic() : mConvexList(new Convex), mShapeName(StringTable->insert("")) {
  mTypeMask |= StaticObjectType | StaticTSObjectType | StaticRenderedObjectType |
               ScopeAlwaysShape::StaticGeometryBit;
  mNetworkFlags |= GhostableFlag | ScopeAlwaysFlag;
}

// The list head made in the constructor lives until here, while onRemove only empties it, so an
// object can be removed without losing the head.
TSStatic::~TSStatic() {
  delete mConvexList;
  mConvexList = nullptr;
}

void TSStatic::initPersistFields() {
  Parent::initPersistFields();
  addGroup("Media");
  addField("shapeName", TypeFilename, Offset(mShapeName, TSStatic));
  endGroup("Media");
  addLightingFields();
}

// Each failure returns before the instance is made and the scene is joined. The methods that test
// mShapeInstance therefore treat a failed object as having nothing to draw or hit.
bool TSStatic::onAdd() {
  if (!Parent::onAdd())
    return false;
  if (!mShapeName || !mShapeName[0]) {
    Con::errorf("TSStatic::onAdd: no shape name!");
    return false;
  }
  // The name may come from a server: only paths inside the disc are looked up.
  Resource<TSShape> loaded;
  // A refused name leaves the resource empty and so ends in the same error as a file that cannot
  // be loaded.
  if (ResourceManager && Platform::isRelativeDiscPath(mShapeName))
    loaded = ResourceManager->load(mShapeName);
  mShape = loaded;
  if (!mShape) {
    Con::errorf("TSStatic::onAdd: unable to load shape: %s", mShapeName);
    return false;
  }
  // The order of the tests matters: the materials are preloaded on every client add, and only a
  // failure after files were downloaded rejects the object. Otherwise it is added even with
  // materials missing.
  if (isClientObject() && !mShape->preloadMaterialList() && NetConnection::filesWereDownloaded())
    return false;

  // The bounds must be in place before resetWorldBox, which works from them.
  mObjBox = mShape->bounds;
  resetWorldBox();
  setRenderTransform(mObjToWorld);

  mShapeInstance = new TSShapeInstance(mShape, isClientObject(), this);
  // The loop below drops its results: it asks for each accelerator now, so that the first request
  // does not fall into a collision query.
  findCollisionDetails(mShape, &mCollisionDetails, &mLOSDetails);
  for (U32 i = 0; i < mCollisionDetails.size(); i++)
    mShape->getAccelerator(mCollisionDetails[i]);

  addToScene();
  return true;
}

// The convexes go first because they point back at this object and into the instance's node
// transforms. The object then leaves the scene before the instance is deleted, and the null
// pointer makes later drawing and collision calls return early.
void TSStatic::onRemove() {
  mConvexList->nukeList();
  removeFromScene();
  delete mShapeInstance;
  mShapeInstance = nullptr;
  Parent::onRemove();
}

void TSStatic::inspectPostApply() {
  Parent::inspectPostApply();
  // An edit may have touched any field, so every bit is marked, lighting included. Only the server
  // side has ghosts to inform.
  if (isServerObject())
    setMaskBits(0xFFFFFFFFu);
}

// Scenery does not interpolate between ticks, so the render transform follows the object transform
// at once.
void TSStatic::setTransform(const MatrixF& mat) {
  Parent::setTransform(mat);
  setRenderTransform(mat);
}

// Placement, scale and name go into every update whatever the mask says; only the lighting block
// depends on a bit. unpackUpdate must read in exactly this order.
U32 TSStatic::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  for (U32 i = 0; i < 16; i++)
    stream->write(mObjToWorld.m[i]);
  stream->write(mObjScale.x);
  stream->write(mObjScale.y);
  stream->write(mObjScale.z);
  stream->writeString(mShapeName);
  if (stream->writeFlag(mask & LightingMask)) {
    packLightingBlock(connection, stream);
  }
  return retMask;
}

void TSStatic::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  if (NetConnection::getLastError()[0])
    return;
  MatrixF mat;
  bool valid = true;
  // All 19 floats, 16 for the matrix and 3 for the scale, are read before the verdict, and one bad
  // value keeps valid false. Nothing is applied to the object until all have passed.
  for (U32 i = 0; i < 16; i++) {
    stream->read(&mat.m[i]);
    valid = valid && finite(mat.m[i]);
  }
  Point3F scale;
  stream->read(&scale.x);
  stream->read(&scale.y);
  stream->read(&scale.z);
  valid = valid && finite(scale.x) && finite(scale.y) && finite(scale.z);
  if (!valid) {
    // A NaN or infinite placement would put a box of no meaning into the client's container.
    NetConnection::setLastError("Invalid packet.");
    return;
  }
  setScale(scale);
  setTransform(mat);
  // Only the name is stored here. The shape itself is loaded in onAdd, so a different name in a
  // later update does not change mShape.
  mShapeName = stream->readSTString();
  if (stream->readFlag()) {
    unpackLightingBlock(stream);
  }
}

// ---- the frame ---------------------------------------------------------------------------------

bool TSStatic::prepRenderImage(SceneState* state, U32 stateKey, U32, bool) {
  // The object can be offered more than once in a frame, and a second pass would queue its images
  // twice. State and key are recorded before the visibility tests, so a rejected object is not
  // tested again under the same key either. The result is false on every path; what counts is the
  // images inserted.
  if (mLastRenderState == state && mLastRenderKey == stateKey)
    return false;
  mLastRenderState = state;
  mLastRenderKey = stateKey;
  if (!mShapeInstance || !state->isObjectRendered(this))
    return false;

  const Point3F renderPos = getRenderPosition();
  const Point3F& cameraPos = state->getCameraPosition();
  F32 dist = (renderPos - cameraPos).len();
  // A camera at the object's origin would otherwise hand a distance of zero to the fog and detail
  // selection.
  if (dist < 0.01f)
    dist = 0.01f;
  if (state->getHazeAndFog(dist, renderPos.z - cameraPos.z) > kFogCutoff)
    return false;
  // The detail choice gets the inverse of the largest scale: scale (1,4,2) gives 0.25, so a
  // stretched object keeps finer details for longer. An all-zero scale uses 1 to avoid a division
  // by zero.
  const F32 largest = getMax(getMax(mObjScale.x, mObjScale.y), mObjScale.z);
  DetailManager::smDetailManager->selectPotential(mShapeInstance, dist,
                                                  largest != 0.0f ? 1.0f / largest : 1.0f,
                                                  DetailManager::smDefaultProfile);
  if (mShapeInstance->getCurrentDetail() < 0)
    return false;

  // A shape with both solid and translucent parts is queued twice under one key, and renderObject
  // later draws just the matching half for each image.
  const U32 sortKey = mShapeInstance->getRenderSortKey();
  if (mShapeInstance->hasSolid())
    state->insertShapeImage(this, false, sortKey);
  if (mShapeInstance->hasTranslucency())
    state->insertShapeImage(this, true, sortKey);
  return false;
}

// Leaving here is free of cleanup because no matrix has been pushed yet. A new early return
// further down would have to undo the matrices, lighting and static flags set so far.
void TSStatic::renderObject(SceneState* state, SceneRenderImage* image) {
  if (!mShapeInstance || !DetailManager::smDetailManager->selectCurrent(mShapeInstance))
    return;
  // setupObjectProjection replaces the projection and may change the viewport, so both are saved
  // here and put back at the end.
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPushMatrix();
  RectI viewport;
  dglGetViewport(&viewport);
  mShapeInstance->setupStaticLighting(this, false);
  state->setupObjectProjection(this);

  // Far and small on screen: the textures' low-detail versions.
  const F32 size = (mObjBox.len_x() + mObjBox.len_y() + mObjBox.len_z()) / 3.0f;
  const Point3F& cameraPos = state->getCameraPosition();
  // The distance runs to the nearest point of the world box, so it is zero with the camera inside,
  // and the object then keeps its full textures. Otherwise the limit is a projected radius of 25 *
  // 0.0625 = 1.5625 pixels: 1.5 counts as small, 2 does not.
  const F32 boxDist = (mRenderWorldBox.getClosestPoint(cameraPos) - cameraPos).len();
  const bool small = boxDist != 0.0f && dglProjectRadius(boxDist, size) / 25.0f < kSmallTextureSize;
  image->useSmallTextures = small;
  if (small)
    TextureManager::setSmallTexturesActive(true);

  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPushMatrix();
  dglMultMatrix(&mObjToWorld);
  wiiglScalef(mObjScale.x, mObjScale.y, mObjScale.z);

  mShapeInstance->setEnvironmentMap(state->getEnvironmentMap());
  mShapeInstance->setEnvironmentMapOn(true, 1.0f);
  mShapeInstance->setAlphaAlways(1.0f);

  const Point3F pos = getPosition();
  const F32 fog = state->getHazeAndFog((pos - cameraPos).len(), pos.z - cameraPos.z);
  // These flags are static and so shared by all shape instances. One is set per image, and both
  // are cleared after the draw; left set, they would hide half of the next shape drawn.
  if (image->isTranslucent)
    TSShapeInstance::smNoRenderNonTranslucent = true;
  else
    TSShapeInstance::smNoRenderTranslucent = true;
  mShapeInstance->setupFog(fog, state->getFogColor());
  mShapeInstance->animate();
  mShapeInstance->render();

  TSShapeInstance::smNoRenderNonTranslucent = false;
  TSShapeInstance::smNoRenderTranslucent = false;
  TextureManager::setSmallTexturesActive(false);
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPopMatrix();
  mShapeInstance->resetStaticLighting();

  if (GameBase::gShowBoundingBox) {
    // Plain coloured lines: out of the shape render state (textures, lighting) first.
    TSShapeInstance::resetRenderState();
    // With the depth test off the boxes show through geometry. The object box is drawn under the
    // object's matrix and scale, the world box after the pop because its corners are already in
    // world space.
    wiiglDisable(GL_DEPTH_TEST);
    wiiglPushMatrix();
    dglMultMatrix(&mObjToWorld);
    wiiglScalef(mObjScale.x, mObjScale.y, mObjScale.z);
    wireBox(mObjBox, kObjectBoxColour);
    wiiglPopMatrix();
    wireBox(mWorldBox, kWorldBoxColour);
    wiiglEnable(GL_DEPTH_TEST);
  }

  // The projection is restored only now because the debug boxes need the object's projection too.
  // Modelview is left as the current matrix mode.
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  dglSetViewport(viewport);
}

// ---- collision ---------------------------------------------------------------------------------

bool TSStatic::castRay(const Point3F& start, const Point3F& end, RayInfo* info) {
  // Rays test the line-of-sight details while poly lists and convexes use the collision details,
  // so a shape can stop one and let the other through.
  return castRayOverDetails(mShapeInstance, mLOSDetails, start, end, info, this);
}

// The result tells whether the shape has collision details, not whether a polygon landed in the
// query box.
bool TSStatic::buildPolyList(AbstractPolyList* list, const Box3F&, const SphereF&) {
  if (!mShapeInstance)
    return false;
  list->setTransform(&mObjToWorld, mObjScale);
  list->setObject(this);
  // Every collision detail, whatever the query box: the list clips for itself.
  for (U32 i = 0; i < mCollisionDetails.size(); i++)
    mShapeInstance->buildPolyList(list, mCollisionDetails[i]);
  return !mCollisionDetails.empty();
}

void TSStatic::buildConvex(const Box3F& box, Convex* convex) {
  if (!mShapeInstance)
    return;

  // Undoes the object's placement in reverse order, first the transform and then the scale, so the
  // query can be compared with the unscaled bounds. At scale 2, a range of 4 to 6 along a local
  // axis becomes 2 to 3.
  Box3F local = box;
  mWorldToObj.mul(local);
  local.min.convolveInverse(mObjScale);
  local.max.convolveInverse(mObjScale);
  if (!local.isOverlapped(mObjBox))
    return;

  CollisionWorkingList& wl = convex->getWorkingList();
  bool collected = false;
  for (U32 i = 0; i < mCollisionDetails.size(); i++) {
    // Details without a hull are skipped, but hullId stays the position in the full list, so the
    // later hulls keep their numbers.
    const TSShape::ConvexHullAccelerator* acc = mShape->getAccelerator(mCollisionDetails[i]);
    if (!acc || acc->vertexCount <= 0)
      continue;
    bool found = false;
    // The working list is a ring with wl as its head, so coming back to wl ends the walk. A hull
    // counts as present only if type, object and hullId all match, which keeps repeated queries
    // from adding it twice.
    for (CollisionWorkingList* itr = wl.wLink.mNext; itr != &wl && !found;
         itr = itr->wLink.mNext) {
      const Convex* c = itr->mConvex;
      found = c->getType() == TSStaticConvexType &&
              static_cast<const TSStaticConvex*>(c)->pStatic == this &&
              static_cast<const TSStaticConvex*>(c)->hullId == S32(i);
    }
    if (found)
      continue;
    // Convexes no working list holds any more are freed before a new one is made: the list
    // stays as short as the working lists need, without a walk of it on every query.
    if (!collected) {
      mConvexList->collectGarbage();
      collected = true;
    }
    // mConvexList keeps track of the convex and the caller's working list refers to it.
    // findNodeTransform reads pStatic and hullId, so it has to follow their assignment.
    TSStaticConvex* cp = new TSStaticConvex;
    cp->mObject = this;
    cp->pStatic = this;
    cp->hullId = S32(i);
    cp->box = mObjBox;
    mConvexList->registerObject(cp);
    convex->addToWorkingList(cp);
    cp->findNodeTransform();
  }
}
