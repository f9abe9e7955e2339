// Vehicle facing the network and the viewer: the ghost update, the control-object state,
// interpolation and warps, the chase camera, mounting and the debug drawing (vehicle.h).
#include <math.h>

#include "collision/clippedPolyList.h"
#include "core/bitStream.h"
#include "game/gameConnection.h"
#include "game/objects/shapeImage.h"
#include "game/vehicles/vehicle.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "math/mMathFn.h"
#include "scene/sceneContainer.h"
#include "shapes/tsShapeInstance.h"

// ---- steering ----------------------------------------------------------------------------------

F32 Vehicle::packSteering(F32 angle, F32 max) {
  // Maps -max..max onto 0..1 for the quantised stream: with max 0.5, an angle of 0.25 becomes
  // 0.75. A zero limit would divide by zero, so it yields the middle value.
  const F32 range = 2.0f * max;
  return range != 0.0f ? (angle + max) / range : 0.5f;
}

// Inverse of packSteering: 0.75 with max 0.5 gives 0.75 - 0.5 = 0.25. With a zero limit the result
// is 0 whatever was sent.
F32 Vehicle::unpackSteering(F32 unit, F32 max) { return unit * 2.0f * max - max; }

// ---- ghost update ------------------------------------------------------------------------------

U32 Vehicle::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  // Each write from here on has its read at the same place in unpackUpdate, so the two must change
  // together.
  const U32 retMask = Parent::packUpdate(connection, mask, stream);

  // Jetting goes ahead of the driver flag, so the driver's client receives it as well. The flag
  // stays clear on an initial update, which therefore carries the full state even to the driver.
  stream->writeFlag(mJetting);
  // The driver's own client predicts the rest from its control-object state.
  if (stream->writeFlag(getControllingClient() &&
                        static_cast<NetConnection*>(getControllingClient()) == connection &&
                        !(mask & InitialUpdateMask)))
    return retMask;

  // The receiver scales by its own datablock's limit, so the angle survives only if both ends hold
  // the same maxSteeringAngle.
  const F32 max = mDataBlock ? mDataBlock->maxSteeringAngle : 0.0f;
  stream->writeFloat(packSteering(mSteering.x, max), sSteeringBits);
  stream->writeFloat(packSteering(mSteering.y, max), sSteeringBits);
  mDelta.move.pack(stream);

  if (stream->writeFlag(mask & PositionMask))
    rigidSim::packBody(stream, mRigid);

  // The energy goes only to a passenger's client, never to the driver's.
  bool passenger = false;
  // The first mounted object whose client sits on this connection settles the question. A client
  // whose control object is this vehicle does not count as a passenger.
  if (mask & EnergyMask)
    for (S32 i = 0; i < getMountedObjectCount(); i++) {
      ShapeBase* obj = getMountedObject(i);
      GameConnection* client = obj ? obj->getControllingClient() : nullptr;
      if (client && static_cast<NetConnection*>(client) == connection) {
        passenger = client->getControlObject() != this;
        break;
      }
    }
  // The flag is written even when EnergyMask is clear, because the reader always expects it.
  if (stream->writeFlag(passenger))
    stream->writeFloat(mClampF(getEnergyValue(), 0.0f, 1.0f), 8);
  return retMask;
}

void Vehicle::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);

  mJetting = stream->readFlag();
  // Set for the driver's client: nothing more of this update follows in the stream.
  if (stream->readFlag())
    return;

  const F32 max = mDataBlock ? mDataBlock->maxSteeringAngle : 0.0f;
  mSteering.x = unpackSteering(stream->readFloat(sSteeringBits), max);
  mSteering.y = unpackSteering(stream->readFloat(sSteeringBits), max);
  mDelta.move.unpack(stream);

  if (stream->readFlag()) {
    // Taken before receiveBody gets the body to write to, so the warp starts from the orientation
    // held until now.
    mDelta.warpRot[0] = mRigid.orientation;
    const bool added = isProperlyAdded();
    rigidSim::receiveBody(stream, &mRigid, &mDelta, &mPredictionCount, added);
    // An object still being added has no earlier place to warp from, so it takes the received
    // transform at once.
    if (!added)
      setPosition(mRigid.position, mRigid.orientation);
  }

  if (stream->readFlag()) {
    // The stream holds a fraction of maxEnergy: 0.25 with a maximum of 60 gives 30.
    const F32 energy = stream->readFloat(8) * (mDataBlock ? mDataBlock->maxEnergy : 0.0f);
    setEnergyLevel(energy);
  }
}

void Vehicle::interpolateTick(F32 dt) {
  Parent::interpolateTick(dt);
  Point3F pos;
  QuatF rot;
  // Only the render transform moves between ticks; the simulated body is not written here.
  rigidSim::interpolate(mDelta, dt, &pos, &rot);
  setRenderPosition(pos, rot);
}

// ---- control-object state ----------------------------------------------------------------------

void Vehicle::writePacketData(GameConnection* connection, BitStream* stream) {
  Parent::writePacketData(connection, stream);
  // Steering travels as full floats here, not in the reduced bits of packUpdate.
  stream->write(mSteering.x);
  stream->write(mSteering.y);
  rigidSim::writeState(stream, mRigid);
  // Only the absence of contacts is sent. The reader clears its count when the flag is set and
  // otherwise keeps the contacts it has.
  stream->writeFlag(mContacts.count == 0);
  stream->writeFlag(mDisableMove);
  // Both ends set the point from the same body position, the reader after readState, so that
  // points compressed against it later decode alike.
  stream->setCompressionPoint(mRigid.position);
}

void Vehicle::readPacketData(GameConnection* connection, BitStream* stream) {
  Parent::readPacketData(connection, stream);
  stream->read(&mSteering.x);
  stream->read(&mSteering.y);
  rigidSim::readState(stream, &mRigid);
  if (stream->readFlag())
    mContacts.count = 0;
  // The derived values are rebuilt only once the raw body state has been read.
  mRigid.updateInertialTensor();
  mRigid.updateVelocity();
  mRigid.updateCenterOfMass();
  mDisableMove = stream->readFlag();
  stream->setCompressionPoint(mRigid.position);
}

// ---- camera ------------------------------------------------------------------------------------

void Vehicle::getCameraParameters(F32* min, F32* max, Point3F* offset, MatrixF* rot) {
  *min = mDataBlock->cameraMinDist;
  *max = mDataBlock->cameraMaxDist;
  // The offset lies along z alone, and the identity below adds no rotation of its own.
  offset->set(0, 0, mDataBlock->cameraOffset);
  rot->identity();
}

void Vehicle::getCameraTransform(F32* pos, MatrixF* mat) {
  rigidSim::chaseCamera(*this, mDataBlock->cameraRoll, mCameraOffset, pos, mat);
}

// ---- mounting ----------------------------------------------------------------------------------

void Vehicle::mountObject(ShapeBase* obj, U32 node) {
  Parent::mountObject(obj, node);
  // A mounted object's convexes leave the hull's working list: the vehicle carries it.
  CollisionWorkingList& wl = mConvex.getWorkingList();
  // The list is circular with wl as its head, so reaching wl again ends the walk. The next link is
  // fetched first because free() takes the entry out of the list.
  for (CollisionWorkingList* itr = wl.wLink.mNext; itr != &wl;) {
    CollisionWorkingList* next = itr->wLink.mNext;
    if (itr->mConvex && itr->mConvex->getObject() == obj)
      itr->free();
    itr = next;
  }
}

// ---- debug drawing -----------------------------------------------------------------------------

void Vehicle::renderImage(SceneState* state, SceneRenderImage* image) {
  Parent::renderImage(state, image);
  if (!gShowBoundingBox || !mDataBlock)
    return;

  rigidSim::drawDebug(*this, mDataBlock->massCenter, mCollisionList);
}

void Vehicle::renderMountedImage(SceneState* state, SceneRenderImage* image) {
  Parent::renderMountedImage(state, image);
  // The cast is unchecked: callers must pass an image that really is a ShapeImageRenderImage.
  const ShapeImageRenderImage* mounted = static_cast<const ShapeImageRenderImage*>(image);
  // The index is tested against MaxMountedImages before it is used to look up the image.
  if (!gShowBoundingBox || mounted->index >= MaxMountedImages ||
      !getMountedImage(mounted->index))
    return;
  Point3F muzzle, dir;
  getMuzzlePoint(mounted->index, &muzzle);
  getMuzzleVector(mounted->index, &dir);
  // The line shows the aim: 250 units from the muzzle along its vector.
  const Point3F end = muzzle + dir * 250.0f;
  wiiglEnable(GL_BLEND);
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  wiiglLineWidth(1.0f);
  wiiglColor4ub(0, 255, 0, 255);
  wiiglBegin(GL_LINES);
  wiiglVertex3fv(&muzzle.x);
  wiiglVertex3fv(&end.x);
  wiiglEnd();
  wiiglDisable(GL_BLEND);
}
