// VehicleBlocker: fields, the ghost update and the box convex (vehicleBlocker.h).
#include "game/vehicles/vehicleBlocker.h"

#include "collision/boxConvex.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "game/vehicles/vehicle.h"
#include "math/mathTypes.h"

// Derives an object box from three stored dimensions, sends the dimensions with transform and
// scale to ghosts, and offers the box to collision queries. The box itself is never sent: onAdd
// and unpackUpdate both rebuild it through setBoxFromDimensions. buildConvex then reads it
// whenever a query box overlaps the object's world box.
IMPLEMENT_CO_NETOBJECT_V1(VehicleBlocker);

VehicleBlocker::VehicleBlocker() : mConvexList(new Convex) {
  mTypeMask = VehicleBlockerObjectType;
  mNetworkFlags |= GhostableFlag | ScopeAlwaysFlag;
}

VehicleBlocker::~VehicleBlocker() {
  delete mConvexList;
  mConvexList = nullptr;
}

void VehicleBlocker::initPersistFields() {
  Parent::initPersistFields();
  addField("dimensions", TypePoint3F, Offset(mDimensions, VehicleBlocker));
}

void VehicleBlocker::setBoxFromDimensions() {
  mObjBox.min.set(-mDimensions.x, -mDimensions.y, 0);
  mObjBox.max.set(mDimensions.x, mDimensions.y, mDimensions.z);
}

bool VehicleBlocker::onAdd() {
  if (!Parent::onAdd())
    return false;
  setBoxFromDimensions();
  resetWorldBox();
  setRenderTransform(mObjToWorld);
  addToScene();
  return true;
}

void VehicleBlocker::onRemove() {
  mConvexList->nukeList();
  removeFromScene();
  Parent::onRemove();
}

// The mask is not consulted, so each call writes the full state, in the order unpackUpdate reads
// it.
U32 VehicleBlocker::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  for (U32 i = 0; i < 16; i++)
    stream->write(mObjToWorld.m[i]);
  stream->write(mObjScale.x);
  stream->write(mObjScale.y);
  stream->write(mObjScale.z);
  stream->write(mDimensions.x);
  stream->write(mDimensions.y);
  stream->write(mDimensions.z);
  return retMask;
}

void VehicleBlocker::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  MatrixF mat;
  for (U32 i = 0; i < 16; i++)
    stream->read(&mat.m[i]);
  Point3F scale;
  stream->read(&scale.x);
  stream->read(&scale.y);
  stream->read(&scale.z);
  stream->read(&mDimensions.x);
  stream->read(&mDimensions.y);
  stream->read(&mDimensions.z);
  // The box is rebuilt before scale and transform are applied, so anything those calls derive from
  // it uses the new extents.
  setBoxFromDimensions();
  setScale(scale);
  setTransform(mat);
}

void VehicleBlocker::buildConvex(const Box3F& box, Convex* convex) {
  mConvexList->collectGarbage();

  // Boxes that only touch still overlap.
  if (!getWorldBox().isOverlapped(box))
    return;

  // The list is circular with its head as end marker. A box convex of this object already in it
  // ends the call, which prevents duplicates.
  CollisionWorkingList& wl = convex->getWorkingList();
  for (CollisionWorkingList* itr = wl.wLink.mNext; itr != &wl; itr = itr->wLink.mNext)
    if (itr->mConvex->getType() == BoxConvexType && itr->mConvex->getObject() == this)
      return;

  BoxConvex* cp = new BoxConvex;
  mConvexList->registerObject(cp);
  convex->addToWorkingList(cp);
  cp->mObject = this;
  mObjBox.getCenter(&cp->mCenter);
  // Half extents: dimensions (2, 3, 4) give a box from (-2, -3, 0) to (2, 3, 4), centre (0, 0, 2)
  // and size (2, 3, 2).
  cp->mSize = (mObjBox.max - mObjBox.min) * 0.5f;
}
