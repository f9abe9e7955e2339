// ShapeBase: objects mounted on nodes, the controlling object, eye, camera and field of view
// (shapeBase.h). Mounted objects form a list through their link field, newest first.
#include "game/objects/shapeBase.h"

#include "console/console.h"
#include "game/gameConnection.h"
#include "scene/sceneContainer.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"

// ---- mounting ----------------------------------------------------------------------------------

void ShapeBase::mountObject(ShapeBase* obj, U32 node) {
  if (!obj)
    return;
  // Leaving the old carrier first takes obj out of its list before the link is overwritten.
  // Mounting again on the same carrier also comes through here, so obj is never listed twice.
  if (obj->mMount.object)
    obj->unmount();
  // The mounted object's collision volumes are rebuilt by its carrier's transform.
  obj->mMount.object = this;
  // A node outside the mount points falls back to 0.
  obj->mMount.node = node < ShapeBaseData::NumMountPoints ? node : 0;
  obj->mMount.link = mMount.list;
  mMount.list = obj;
  // A controlled object is skipped because setControllingObject already orders this object after
  // it; the reverse order as well would make a cycle.
  if (obj != getControllingObject())
    obj->processAfter(this);
  obj->deleteNotify(this);
  obj->setMaskBits(MountedMask);
  // Called last, so a script started from here finds the mount complete.
  obj->onMount(this, S32(node));
}

void ShapeBase::unmountObject(ShapeBase* obj) {
  if (!obj || obj->mMount.object != this)
    return;
  // The walk holds the address of each link, so the head and later entries are removed alike: in
  // C, B, A, removing B writes A into C's link.
  for (ShapeBase** walk = &mMount.list; *walk; walk = &(*walk)->mMount.link)
    if (*walk == obj) {
      *walk = obj->mMount.link;
      break;
    }
  if (obj != getControllingObject())
    obj->clearProcessAfter();
  obj->clearNotify(this);
  obj->mMount.object = nullptr;
  obj->mMount.link = nullptr;
  obj->setMaskBits(MountedMask);
  // The node number outlives the mount, so it can still be reported here; only a null carrier
  // means "not mounted".
  obj->onUnmount(this, S32(obj->mMount.node));
}

void ShapeBase::unmount() {
  if (mMount.object)
    mMount.object->unmountObject(this);
}

namespace {

// The datablock's "onMount" or "onUnmount" with the mounted object, its carrier and the node;
// each id in its own buffer (getIdString hands out one shared buffer).
void mountCallback(ShapeBase* self, GameBaseData* data, const char* name, ShapeBase* carrier,
                   S32 node) {
  // Ghosts return here, so the script callbacks run only for server objects.
  if (self->isGhost() || !data)
    return;
  char selfId[16], carrierId[16], text[16];
  dSprintf(selfId, sizeof(selfId), "%u", self->getId());
  dSprintf(carrierId, sizeof(carrierId), "%u", carrier->getId());
  dSprintf(text, sizeof(text), "%d", node);
  // The 4 counts the callback name and its three arguments.
  Con::executef(data, 4, name, selfId, carrierId, text);
}

}  // namespace

void ShapeBase::onMount(ShapeBase* obj, S32 node) {
  mountCallback(this, mDataBlock, "onMount", obj, node);
}

void ShapeBase::onUnmount(ShapeBase* obj, S32 node) {
  mountCallback(this, mDataBlock, "onUnmount", obj, node);
}

S32 ShapeBase::getMountedObjectCount() const {
  S32 count = 0;
  for (const ShapeBase* walk = mMount.list; walk; walk = walk->mMount.link)
    count++;
  return count;
}

// Index 0 is the newest mount, and each new mount moves the others up by one, so an index must not
// be kept across mounts. Past the end the result is null.
ShapeBase* ShapeBase::getMountedObject(S32 idx) const {
  if (idx < 0)
    return nullptr;
  ShapeBase* walk = mMount.list;
  for (; walk && idx > 0; idx--)
    walk = walk->mMount.link;
  return walk;
}

// -1 means no such object, since 0 is a valid node.
S32 ShapeBase::getMountedObjectNode(S32 idx) const {
  const ShapeBase* obj = getMountedObject(idx);
  return obj ? S32(obj->mMount.node) : -1;
}

// Several objects can share a node; the most recently mounted one is returned.
ShapeBase* ShapeBase::getMountNodeObject(S32 node) const {
  for (ShapeBase* walk = mMount.list; walk; walk = walk->mMount.link)
    if (S32(walk->mMount.node) == node)
      return walk;
  return nullptr;
}

Point3F ShapeBase::getAIRepairPoint() {
  if (!mShapeData || mShapeData->mountPointNode[ShapeBaseData::AIRepairNode] < 0)
    return Point3F(0, 0, 0);
  MatrixF mat;
  getMountTransform(ShapeBaseData::AIRepairNode, &mat);
  return mat.getPosition();
}

// ---- controlling object ------------------------------------------------------------------------

void ShapeBase::setControllingObject(ShapeBase* obj) {
  if (obj) {
    setProcessTick(false);
    processAfter(obj);
  } else {
    setProcessTick(true);
    clearProcessAfter();
    // A controlled object that rides on this one gets back the order mountObject left out. This
    // needs the old pointer, so it comes before the assignment below, and after this object's own
    // order is cleared.
    if (mControllingObject && mControllingObject->mMount.object == this)
      mControllingObject->processAfter(this);
  }
  mControllingObject = obj;
}

bool ShapeBase::isFirstPerson() const {
  if (isServerObject())
    return true;
  // A client copy: first person while it is its connection's control object and that
  // connection's view blend is 0.
  GameConnection* client = getControllingClient();
  return client && client->getControlObject() == this && client->isFirstPerson();
}

bool ShapeBase::onlyFirstPerson() const { return mShapeData && mShapeData->firstPersonOnly; }
bool ShapeBase::useObjsEyePoint() const { return mShapeData && mShapeData->useEyePoint; }

// ---- eye and camera ----------------------------------------------------------------------------

namespace {

// The eye node's transform inside `base`, or `base` without an eye node.
void eyeTransform(const ShapeBaseData* data, TSShapeInstance* instance, const MatrixF& base,
                  MatrixF* mat) {
  // The index comes from the datablock but the transforms from the instance, so it is checked
  // against the instance's own array.
  if (data && instance && data->eyeNode != -1 &&
      U32(data->eyeNode) < instance->mNodeTransforms.size())
    mat->mul(base, instance->mNodeTransforms[U32(data->eyeNode)]);
  else
    *mat = base;
}

}  // namespace

void ShapeBase::getEyeTransform(MatrixF* mat) {
  eyeTransform(mShapeData, mShapeInstance, getTransform(), mat);
}

void ShapeBase::getRenderEyeTransform(MatrixF* mat) {
  eyeTransform(mShapeData, mShapeInstance, getRenderTransform(), mat);
}

void ShapeBase::getCameraParameters(F32* min, F32* max, Point3F* offset, MatrixF* rot) {
  *min = mShapeData ? mShapeData->cameraMinDist : 0.2f;
  *max = mShapeData ? mShapeData->cameraMaxDist : 0.0f;
  offset->set(0, 0, 0);
  rot->identity();
}

void ShapeBase::getCameraTransform(F32* pos, MatrixF* mat) {
  // The server draws nothing that would animate the shape, so the node transforms read below are
  // brought up to date here.
  if (isServerObject() && mShapeInstance)
    mShapeInstance->animate();
  if (*pos == 0) {
    getRenderEyeTransform(mat);
    return;
  }
  F32 min, max;
  Point3F offset;
  MatrixF rot;
  getCameraParameters(&min, &max, &offset, &rot);
  MatrixF eye;
  getRenderEyeTransform(&eye);
  mat->mul(eye, rot);

  Point3F vp, vec;
  // The camera backs away along the eye's negative y axis: with distances 0.2 and 3.2 and *pos at
  // 0.5, y is -1.5.
  vp.set(0, -(max - min) * *pos, 0);
  eye.mulV(vp, &vec);

  Point3F start;
  if (mShapeData && mShapeInstance && mShapeData->cameraNode != -1 &&
      U32(mShapeData->cameraNode) < mShapeInstance->mNodeTransforms.size()) {
    Point3F local = mShapeInstance->mNodeTransforms[U32(mShapeData->cameraNode)].getPosition();
    // Node positions are unscaled and the render transform carries no scale, so it is applied by
    // hand.
    local.convolve(getScale());
    getRenderTransform().mulP(local, &start);
  } else {
    start = getRenderPosition();
  }
  Point3F end = start + vec + offset;

  // The ray starts at the shape itself, so its own and its carrier's collision are off during the
  // cast. Both must be restored on every path.
  disableCollision();
  if (mMount.object)
    mMount.object->disableCollision();
  RayInfo collision;
  {
    if (sideContainer()->castRay(start, end, ~(U32(WaterObjectType) | U32(GameBaseObjectType)), &collision)) {
      const F32 veclen = vec.len();
      F32 t = collision.t;
      // Stops short of the surface by up to a tenth of the path, less at a slant: a head-on hit at
      // t 0.5 gives 0.4. The length test avoids dividing by zero.
      if (veclen > 0)
        t -= 0.1f * (-mDot(vec, collision.normal) / veclen);
      if (t < 0)
        t = 0;
      // A hit too close to leave room, such as 0.05 head-on, was clamped to exactly 0 and puts the
      // camera at the eye.
      if (t == 0)
        end = eye.getPosition();
      else
        end = start + offset + vec * t;
    }
  }
  if (mMount.object)
    mMount.object->enableCollision();
  enableCollision();
  // Only the position is replaced; the rotation from the eye and rot stays.
  mat->setColumn(3, end);
}

F32 ShapeBase::getDefaultCameraFov() const { return mShapeData ? mShapeData->cameraDefaultFov : 90.0f; }

void ShapeBase::setCameraFov(F32 fov) {
  if (mShapeData)
    mCameraFov = mClampF(fov, mShapeData->cameraMinFov, mShapeData->cameraMaxFov);
  else
    mCameraFov = fov;
}

// Both limits are inclusive. Without a datablock no value is valid, although setCameraFov then
// stores whatever it is given.
bool ShapeBase::isValidCameraFov(F32 fov) const {
  return mShapeData && fov >= mShapeData->cameraMinFov && fov <= mShapeData->cameraMaxFov;
}
