// Scene objects: placement, boxes, the neutral hooks and the "SceneObject" console class
// (sceneObject.h).
#include "scene/sceneObject.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "math/mQuat.h"
#include "math/mathTypes.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"
#include "scene/sceneGraph.h"
#include "scene/sceneState.h"

// A bare SceneObject is never ghosted: no net class group, class type -1.
IMPLEMENT_CONOBJECT(SceneObject);

// The matrices start as identity and the object box as a single point at the origin, so a subclass
// has to give mObjBox its real size before the derived boxes mean anything. The bin range starts
// at 0xFFFFFFFF, which stands for not computed yet.
SceneObject::SceneObject() : mObjToWorld(true), mWorldToObj(true), mRenderObjToWorld(true),
                             mRenderWorldToObj(true) {
  mTypeMask = 0;
  mObjScale.set(1, 1, 1);
  mObjBox = Box3F(0, 0, 0, 0, 0, 0);
  mScaledObjBox = mObjBox;
  mWorldBox = mObjBox;
  mWorldSphere = SphereF(Point3F(0, 0, 0), 0);
  mRenderWorldBox = mObjBox;
  mRenderWorldSphere = SphereF(Point3F(0, 0, 0), 0);
  for (U32& b : mBinMinMax)
    b = 0xFFFFFFFFu;
}

// The subclass destructors have already run here, so a virtual call made on the object during this
// cleanup reaches SceneObject's own version and no override.
SceneObject::~SceneObject() {
  // Deleted while still placed (no removeFromScene): taken out here, so that no zone list, bin or
  // zone manager entry is left pointing at freed memory.
  if (mSceneGraph)
    mSceneGraph->detachObject(this);
  if (isManagingZones()) {
    // Zones registered by an object that never joined the graph itself.
    SceneGraph* const graphs[2] = {gClientSceneGraph, gServerSceneGraph};
    for (SceneGraph* graph : graphs)
      if (graph && graph->alreadyManagingZones(this))
        graph->unregisterZones(this);
  }
  if (mContainer)
    mContainer->removeObject(this);
  unlink();
}

// Position and rotation share one matrix: the two field types each read and write their own part
// of mObjToWorld. A field written this way bypasses setTransform and setScale, so the inverse,
// boxes and render placement stay stale until onAdd or inspectPostApply rebuilds them.
void SceneObject::initPersistFields() {
  Parent::initPersistFields();
  addGroup("Transform");
  addField("position", TypeMatrixPosition, Offset(mObjToWorld, SceneObject));
  addField("rotation", TypeMatrixRotation, Offset(mObjToWorld, SceneObject));
  addField("scale", TypePoint3F, Offset(mObjScale, SceneObject));
  endGroup("Transform");
}

bool SceneObject::onAdd() {
  if (!Parent::onAdd())
    return false;
  // The fields may have set the matrix and scale directly, so everything derived from them is
  // built here, before a subclass goes on to call addToScene.
  mWorldToObj = mObjToWorld;
  mWorldToObj.affineInverse();
  resetWorldBox();
  setRenderTransform(mObjToWorld);
  return true;
}

void SceneObject::onRemove() { Parent::onRemove(); }

void SceneObject::inspectPostApply() {
  if (isGhost())
    return;
  // Passing the current values back through the virtual setters rebuilds the derived state after
  // an edit and lets overrides see the new values.
  const MatrixF mat = mObjToWorld;
  setTransform(mat);
  const Point3F scale = mObjScale;
  setScale(scale);
}

// ---- Placement ---------------------------------------------------------------------------------

void SceneObject::resetWorldBox() {
  // The matrix holds no scale, so the box is scaled first and then turned into the axis-aligned
  // world box around it. Example: a box of -1..1 on each axis with scale (2, 1, 1), turned 90
  // degrees about z, reaches 1 along x, 2 along y and 1 along z from its centre, and the sphere's
  // radius is sqrt(1 + 4 + 1), about 2.45.
  mWorldBox = Box3F(mObjBox.min * mObjScale, mObjBox.max * mObjScale, true);
  mObjToWorld.mul(mWorldBox);
  mWorldBox.getCenter(&mWorldSphere.center);
  mWorldSphere.radius = (mWorldBox.max - mWorldSphere.center).len();
  mScaledObjBox = Box3F(mObjBox.min * mObjScale, mObjBox.max * mObjScale, true);
  Container::refreshBinBoxes(this);
}

// Same steps as resetWorldBox but from the render matrix. The bins are not touched, so moving only
// the render placement leaves container membership alone.
void SceneObject::resetRenderWorldBox() {
  mRenderWorldBox = Box3F(mObjBox.min * mObjScale, mObjBox.max * mObjScale, true);
  mRenderObjToWorld.mul(mRenderWorldBox);
  mRenderWorldBox.getCenter(&mRenderWorldSphere.center);
  mRenderWorldSphere.radius = (mRenderWorldBox.max - mRenderWorldSphere.center).len();
}

void SceneObject::setTransform(const MatrixF& mat) {
  mObjToWorld = mat;
  mWorldToObj = mat;
  mWorldToObj.affineInverse();
  resetWorldBox();
  // Rezoning comes after resetWorldBox so that the graph works with the new bounds. An object that
  // is in no zone skips the whole block, including the bin check.
  if (mSceneGraph && mNumCurrZones != 0) {
    mSceneGraph->zoneRemove(this);
    mSceneGraph->zoneInsert(this);
    if (mContainer)
      mContainer->checkBins(this);
  }
  if (isGhost()) {
    // This only requests a sample. The ray is cast at the next getLightingAmbientColor, from the
    // centre of the render box, which setRenderTransform below has updated by then.
    mLightingInfo.mDirty = true;
    mLightMoveCounter++;
  }
  setRenderTransform(mat);
}

void SceneObject::setRenderTransform(const MatrixF& mat) {
  mRenderObjToWorld = mat;
  mRenderWorldToObj = mat;
  mRenderWorldToObj.affineInverse();
  resetRenderWorldBox();
}

void SceneObject::setScale(const Point3F& scale) {
  mObjScale = scale;
  const MatrixF mat = mObjToWorld;
  setTransform(mat);
  // The hook runs once the transform and world box reflect the new scale. The scaled box is
  // computed again after it, so an override that changes mObjBox still ends up with a matching
  // scaled box.
  onScaleChanged();
  mScaledObjBox = Box3F(mObjBox.min * mObjScale, mObjBox.max * mObjScale, true);
  setMaskBits(1);
}

void SceneObject::setPosition(const Point3F& pos) {
  MatrixF mat = mObjToWorld;
  mat.setPosition(pos);
  setTransform(mat);
}

Point3F SceneObject::getBoxCenter() const {
  Point3F c;
  mWorldBox.getCenter(&c);
  return c;
}

void SceneObject::setGlobalBounds() {
  // The bin references are dropped under the old bounds and made again under the new ones, so the
  // flag and box must change between the two calls.
  if (mContainer)
    mContainer->removeFromBins(this);
  mGlobalBounds = true;
  mObjBox = Box3F(-1e10f, -1e10f, -1e10f, 1e10f, 1e10f, 1e10f);
  if (mContainer)
    mContainer->insertIntoBins(this);
}

// The side is picked by isGhost, so the ghost flag must be settled before this call. The container
// is joined first; the scene graph is optional and skipped when null.
void SceneObject::addToScene() {
  if (isGhost()) {
    gClientContainer.addObject(this);
    if (gClientSceneGraph)
      gClientSceneGraph->addObjectToScene(this);
  } else {
    gServerContainer.addObject(this);
    if (gServerSceneGraph)
      gServerSceneGraph->addObjectToScene(this);
  }
}

// Leaves in the reverse order of addToScene, using the stored pointers and not the ghost flag, so
// an object that joined only one of the two is handled.
void SceneObject::removeFromScene() {
  if (mSceneGraph)
    mSceneGraph->removeObjectFromScene(this);
  if (mContainer)
    mContainer->removeObject(this);
}

bool SceneObject::objBoxContainsPoint(const Point3F& p) const {
  Point3F local;
  // The point keeps world units because the matrix has no scale, hence the scaled box. With a box
  // of -1..1, scale 2 and the object unrotated at x = 10, a point at x = 11.5 becomes 1.5 and lies
  // within -2..2.
  mWorldToObj.mulP(p, &local);
  return mScaledObjBox.isContained(local);
}

bool SceneObject::objBoxesOverlap(SceneObject* other) const {
  MatrixF xform;
  // Takes the other object's space straight into this one's, so this box can stay axis-aligned in
  // the test.
  xform.mul(mWorldToObj, other->getTransform());
  const Box3F& ob = other->getScaledObjBox();
  const Point3F extents(ob.len_x(), ob.len_y(), ob.len_z());
  return mScaledObjBox.collideOrientedBox(extents, xform);
}

// With two zones in the chain, i = 1 gives the second; i = 2 runs off the end and gives
// 0xFFFFFFFF.
U32 SceneObject::getCurrZone(U32 i) const {
  const SceneObjectRef* walk = mZoneRefHead;
  for (; walk && i; i--)
    walk = walk->nextInObj;
  return walk ? walk->zone : 0xFFFFFFFFu;
}

// ---- Hooks -------------------------------------------------------------------------------------

void SceneObject::disableCollision() { mCollisionCount++; }

// Calls nest: after two disableCollision calls, one call here leaves collision off. The check for
// zero keeps an extra call from wrapping the unsigned count.
void SceneObject::enableCollision() {
  if (mCollisionCount > 0)
    mCollisionCount--;
}

// Clips the segment against the box one axis at a time, keeping the latest entry and earliest exit
// as fractions of its length. From x = 5 to x = -5 against -1..1, entry is (5 - 1) / 10 = 0.4 and
// exit (5 + 1) / 10 = 0.6, through the +x face.
bool SceneObject::collideBox(const Point3F& start, const Point3F& end, RayInfo* info) {
  static const Point3F kFaceNormals[6] = {Point3F(1, 0, 0),  Point3F(-1, 0, 0), Point3F(0, 1, 0),
                                          Point3F(0, -1, 0), Point3F(0, 0, 1),  Point3F(0, 0, -1)};
  F32 tMin = -1.0f;
  F32 tMax = 1.0f;
  S32 face = -1;
  for (S32 i = 0; i < 3; i++) {
    const F32 s = start[i], e = end[i], lo = mObjBox.min[i], hi = mObjBox.max[i];
    F32 t0, t1;
    S32 candidate;
    if (s < e) {
      if (s > hi || e < lo)
        return false;
      const F32 d = e - s;
      t0 = s < lo ? (lo - s) / d : -1.0f;
      t1 = e > hi ? (hi - s) / d : 1.0f;
      candidate = 2 * i + 1;
    } else {
      // Also takes s == e. The division by a zero d is never reached then, because a coordinate
      // outside the box returns here and one inside uses the constants.
      if (s < lo || e > hi)
        return false;
      const F32 d = s - e;
      t0 = s > hi ? (s - hi) / d : -1.0f;
      t1 = e < lo ? (s - lo) / d : 1.0f;
      candidate = 2 * i;
    }
    // The strict comparison means that on a tie, such as an entry exactly through an edge, the
    // lower axis keeps the face.
    if (t0 > tMin) {
      tMin = t0;
      face = candidate;
    }
    if (t1 < tMax)
      tMax = t1;
    if (tMax < tMin)
      return false;
  }
  // tMin < 0: the segment starts inside the box (or face was never set): no hit.
  if (!(tMin >= 0.0f) || face < 0)
    return false;
  info->object = this;
  info->t = tMin;
  mObjToWorld.mulV(kFaceNormals[face], &info->normal);
  info->material = 0;
  return true;
}

// Where AssertFatal is compiled out, the caller gets an empty zone list.
bool SceneObject::getOverlappingZones(SceneObject*, U32*, U32* numZones) {
  AssertFatal(false, "Pure virtual (essentially) function called.  Should never execute this");
  *numZones = 0;
  return false;
}

namespace {
constexpr const char* kZoneHookAssert =
    "Error, (essentially) pure virtual function called.  Any object this is called on should "
    "override this function";
}

U32 SceneObject::getPointZone(const Point3F&) {
  AssertFatal(false, kZoneHookAssert);
  return 0;
}

void SceneObject::transformModelview(U32, const MatrixF&, MatrixF*) {
  AssertFatal(false, kZoneHookAssert);
}

void SceneObject::transformPosition(U32, Point3F&) { AssertFatal(false, kZoneHookAssert); }

bool SceneObject::computeNewFrustum(U32, const F64*, F64, F64, const RectI&, F64*, RectI&, bool) {
  AssertFatal(false, kZoneHookAssert);
  return false;
}

void SceneObject::openPortal(U32, SceneState*, SceneState*) { AssertFatal(false, kZoneHookAssert); }

void SceneObject::closePortal(U32, SceneState*, SceneState*) {
  AssertFatal(false, kZoneHookAssert);
}

void SceneObject::getWSPortalPlane(U32, PlaneF*) { AssertFatal(false, kZoneHookAssert); }

bool SceneObject::scopeObject(const Point3F&, F32, bool*) { return false; }

// The pointer stored here is what setTransform, removeFromScene and the destructor use to reach
// the graph.
bool SceneObject::onSceneAdd(SceneGraph* graph) {
  mSceneGraph = graph;
  graph->zoneInsert(this);
  return true;
}

void SceneObject::onSceneRemove() {
  // Needs a graph to be set; the zones must be released before the pointer is cleared.
  mSceneGraph->zoneRemove(this);
  mSceneGraph = nullptr;
}

// ---- Console methods ---------------------------------------------------------------------------

namespace {

// Room for the longest text here: seven %g values of at most 12 characters, six spaces and the
// terminator make 91.
constexpr U32 kReturnSize = 256;

// %g keeps six significant digits, so 123456.789 reaches the script as 123457.
const char* formatPoint(const Point3F& p) {
  char* ret = Con::getReturnBuffer(kReturnSize);
  dSprintf(ret, kReturnSize, "%g %g %g", p.x, p.y, p.z);
  return ret;
}

const char* formatBox(const Box3F& b) {
  char* ret = Con::getReturnBuffer(kReturnSize);
  dSprintf(ret, kReturnSize, "%g %g %g %g %g %g", b.min.x, b.min.y, b.min.z, b.max.x, b.max.y,
           b.max.z);
  return ret;
}

}  // namespace

ConsoleMethod(SceneObject, getTransform, const char*, 2, 2, "()") {
  const MatrixF& mat = object->getTransform();
  const Point3F pos = mat.getPosition();
  const AngAxisF aa(mat);
  char* ret = Con::getReturnBuffer(kReturnSize);
  dSprintf(ret, kReturnSize, "%g %g %g %g %g %g %g", pos.x, pos.y, pos.z, aa.axis.x, aa.axis.y,
           aa.axis.z, aa.angle);
  return ret;
}

ConsoleMethod(SceneObject, getPosition, const char*, 2, 2, "()") {
  return formatPoint(object->getPosition());
}

ConsoleMethod(SceneObject, getForwardVector, const char*, 2, 2, "()") {
  Point3F y;
  // Column 1 is the object's y axis in world space.
  object->getTransform().getColumn(1, &y);
  return formatPoint(y);
}

ConsoleMethod(SceneObject, setTransform, void, 3, 3, "(\"x y z ax ay az angle\")") {
  // Values missing from the text keep the current translation and axis-angle (radians).
  Point3F pos = object->getPosition();
  AngAxisF aa(object->getTransform());
  dSscanf(argv[2], "%g %g %g %g %g %g %g", &pos.x, &pos.y, &pos.z, &aa.axis.x, &aa.axis.y,
          &aa.axis.z, &aa.angle);
  MatrixF mat;
  // The rotation is built first and the translation is then written into column 3.
  aa.setMatrix(&mat);
  mat.setColumn(3, pos);
  object->setTransform(mat);
}

ConsoleMethod(SceneObject, getScale, const char*, 2, 2, "()") {
  return formatPoint(object->getScale());
}

// Values missing from the text become 0, not the current scale: "2" gives 2 0 0.
ConsoleMethod(SceneObject, setScale, void, 3, 3, "(\"x y z\")") {
  Point3F scale(0, 0, 0);
  dSscanf(argv[2], "%g %g %g", &scale.x, &scale.y, &scale.z);
  object->setScale(scale);
}

ConsoleMethod(SceneObject, getWorldBox, const char*, 2, 2, "()") {
  return formatBox(object->getWorldBox());
}

ConsoleMethod(SceneObject, getWorldBoxCenter, const char*, 2, 2, "()") {
  return formatPoint(object->getBoxCenter());
}

ConsoleMethod(SceneObject, getObjectBox, const char*, 2, 2, "()") {
  return formatBox(object->getObjBox());
}

ConsoleMethod(SceneObject, objBoxContainsPoint, bool, 3, 3, "(\"x y z\")") {
  Point3F p(0, 0, 0);
  dSscanf(argv[2], "%f %f %f", &p.x, &p.y, &p.z);
  return object->objBoxContainsPoint(p);
}

ConsoleMethod(SceneObject, objBoxesOverlap, bool, 3, 3, "(object)") {
  // An object that exists but is not a SceneObject also ends in the error below.
  SceneObject* other = dynamic_cast<SceneObject*>(Sim::findObject(argv[2]));
  if (!other) {
    Con::errorf("%s - unable to find object %s", "objBoxesOverlap()", argv[2]);
    return false;
  }
  return object->objBoxesOverlap(other);
}

void SceneObject::prepSingleRenderImage(SceneState* state, U32 stateKey, U32 sortType,
                                        bool translucent) {
  if (isLastState(state, stateKey))
    return;
  // The state is marked before the visibility test, so a rejected object is not tested again for
  // the same state and key.
  setLastState(state, stateKey);
  if (!state->isObjectRendered(this))
    return;
  SceneRenderImage* image = new SceneRenderImage;
  image->obj = this;
  image->isTranslucent = translucent;
  image->sortType = sortType;
  state->insertRenderImage(image);
}
