// The observer camera and its datablock (camera.h).
#include "game/camera.h"

#include <math.h>
#include <stdio.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "game/gameConnection.h"
#include "math/mMathFn.h"
#include "scene/sceneContainer.h"

// Moves a viewpoint that flies freely or circles a point or an object. processTick applies a move,
// and interpolateTick places the view between ticks from the values processTick or a network read
// left behind. In the orbit modes both first put the camera at the orbit centre and then let
// validateEyePoint pull it back along the view. The controlling client is kept up to date by
// writePacketData and readPacketData, other clients by packUpdate and unpackUpdate, and each
// reader must follow its writer field by field.
IMPLEMENT_CO_DATABLOCK_V1(CameraData);
IMPLEMENT_CO_NETOBJECT_V1(Camera);

// One speed for all cameras, in units per second, which scripts can change through the variable
// registered in consoleInit.
F32 Camera::smMovementSpeed = 40.0f;

namespace {
// Shared by writer and reader, which must agree. Twelve bits hold indices 0 to 4095.
constexpr U32 kGhostIndexBits = 12;
constexpr F32 kCompressScale = 0.01f;

F32 readF32(BitStream* stream) {
  F32 v = 0;
  stream->read(&v);
  return v;
}

Point3F boxCentre(const GameBase* obj) {
  Point3F c;
  obj->getWorldBox().getCenter(&c);
  return c;
}
}  // namespace

// ---- datablock ---------------------------------------------------------------------------------

CameraData::~CameraData() = default;

void CameraData::initPersistFields() { Parent::initPersistFields(); }

void CameraData::packData(BitStream* stream) { Parent::packData(stream); }

void CameraData::unpackData(BitStream* stream) { Parent::unpackData(stream); }

// ---- object ------------------------------------------------------------------------------------

Camera::Camera() {
  mTypeMask |= CameraObjectType;
  MatrixF start(true);
  start.setPosition(Point3F(0, 0, 100));
  SceneObject::setTransform(start);
  SceneObject::setRenderTransform(start);
}

Camera::~Camera() = default;

void Camera::initPersistFields() { Parent::initPersistFields(); }

void Camera::consoleInit() {
  Con::addVariable("Camera::movementSpeed", TypeF32, &smMovementSpeed);
}

bool Camera::onAdd() {
  if (!Parent::onAdd())
    return false;
  // The box reaches one scale to each side of the origin, so a scale of 1 gives a cube of side 2.
  // It has to be set before the world box is reset.
  mObjBox.max = mObjScale;
  mObjBox.min = -mObjScale;
  resetWorldBox();
  (isClientObject() ? gClientContainer : gServerContainer).addObject(this);
  return true;
}

void Camera::onRemove() {
  if (getContainer())
    getContainer()->removeObject(this);
  // Done before the parent's onRemove, so the tick order and the delete notification tied to the
  // orbited object are released while the camera is still registered.
  dropOrbitObject();
  Parent::onRemove();
}

void Camera::onDeleteNotify(SimObject* obj) {
  Parent::onDeleteNotify(obj);
  // The object is on its way out, so the pointer is just cleared. mPosition keeps the last orbit
  // centre, and the camera goes on circling that point.
  if (obj && obj == mOrbitObject) {
    mOrbitObject = nullptr;
    if (mMode == OrbitObjectMode)
      mMode = OrbitPointMode;
  }
}

// ---- position ----------------------------------------------------------------------------------

void Camera::setPosition(const Point3F& pos, const Point3F& rot, MatrixF* mat) {
  // Only pitch and yaw enter the matrix. Pitch is applied first and yaw about the world's z after
  // it, which keeps the horizon level; rot.y is stored in mRot but has no effect here.
  const MatrixF xRot(Point3F(rot.x, 0, 0));
  const MatrixF zRot(Point3F(0, 0, rot.z));
  mat->mul(zRot, xRot);
  mat->setColumn(3, pos);
  mRot = rot;
}

// The scene object's setTransform also sets the render transform (through the virtual
// setRenderTransform, which turns the matrix back into angles): the rotation is stored after it,
// so that it keeps exactly the given pitch and the unwrapped yaw.
void Camera::setPosition(const Point3F& pos, Point3F rot) {
  MatrixF mat;
  setPosition(pos, rot, &mat);
  SceneObject::setTransform(mat);
  mRot = rot;
  setMaskBits(MoveMask);
}

void Camera::setRenderPosition(const Point3F& pos, Point3F rot) {
  MatrixF mat;
  setPosition(pos, rot, &mat);
  SceneObject::setRenderTransform(mat);
  mRot = rot;
  setMaskBits(MoveMask);
}

namespace {
// Pitch and yaw of a transform's forward (second) column; roll is dropped.
Point3F anglesOf(const MatrixF& mat) {
  Point3F f;
  mat.getColumn(1, &f);
  // Looking straight up gives a pitch of -pi/2, and a forward axis of (1, 0, 0) gives a yaw of
  // pi/2.
  const F32 pitch = -F32(atan2(f.z, sqrt(f.x * f.x + f.y * f.y)));
  const F32 yaw = -F32(atan2(-f.x, f.y));
  return Point3F(pitch, 0, yaw);
}
}  // namespace

// The yaw recovered from a matrix lies within one turn, so turns accumulated in mRot are lost
// here, unlike in a direct setPosition.
void Camera::setTransform(const MatrixF& mat) { setPosition(mat.getPosition(), anglesOf(mat)); }

void Camera::setRenderTransform(const MatrixF& mat) {
  setRenderPosition(mat.getPosition(), anglesOf(mat));
}

// ---- modes -------------------------------------------------------------------------------------

void Camera::dropOrbitObject() {
  if (!mOrbitObject)
    return;
  // Both registrations are undone before the pointer is cleared, as clearNotify needs the object.
  clearProcessAfter();
  clearNotify(mOrbitObject);
  mOrbitObject = nullptr;
}

void Camera::takeOrbitObject(GameBase* obj) {
  // Does not release an object held before, so callers run dropOrbitObject first. Null is allowed
  // and leaves the camera without one.
  mOrbitObject = obj;
  if (obj) {
    // Ticking after the object lets the orbit read the place it has reached in this tick, not the
    // one before.
    processAfter(obj);
    deleteNotify(obj);
  }
}

void Camera::setFlyMode() {
  // The transform is left alone, so the camera flies on from where it is.
  mMode = FlyMode;
  dropOrbitObject();
}

void Camera::setOrbitMode(GameBase* obj, const Point3F& pos, const AngAxisF& rot, F32 minDistance,
                          F32 maxDistance, F32 distance, bool observing) {
  mObservingClientObject = observing;
  dropOrbitObject();
  takeOrbitObject(obj);
  if (obj) {
    // Only a starting centre: for a ShapeBase the next refreshOrbitPosition replaces it with the
    // eye position.
    mPosition = boxCentre(obj);
    mMode = OrbitObjectMode;
  } else {
    mPosition = pos;
    mMode = OrbitPointMode;
  }
  MatrixF rotation;
  rot.setMatrix(&rotation);
  Point3F c;
  rotation.getColumn(1, &c);
  setPosition(mPosition, c);
  mMinOrbitDist = minDistance;
  mMaxOrbitDist = maxDistance;
  mCurOrbitDist = distance;
}

void Camera::refreshOrbitPosition() {
  // In the other modes, or once the object is gone, mPosition stays as it was.
  if (mMode != OrbitObjectMode || !mOrbitObject)
    return;
  if (ShapeBase* shape = dynamic_cast<ShapeBase*>(mOrbitObject)) {
    // The render eye follows the pose as drawn, so the orbit centre moves smoothly between ticks.
    MatrixF eye;
    shape->getRenderEyeTransform(&eye);
    mPosition = eye.getPosition();
  } else {
    mPosition = boxCentre(mOrbitObject);
  }
}

void Camera::validateEyePoint(F32 scale, MatrixF* mat) {
  if (scale == 0)
    return;
  Point3F dir;
  mat->getColumn(1, &dir);
  const F32 distance = scale * (mMaxOrbitDist - mMinOrbitDist);
  // The pull-back starts at the render position, so the caller must have placed the camera at the
  // orbit centre beforehand. Only the position column of mat is replaced.
  const Point3F start = getRenderPosition();

  GameBase* orbit = mOrbitObject;
  // The ray starts at the orbit centre and would otherwise hit the object or the camera itself.
  // Both are enabled again at the end, so a return added in between would leave them without
  // collision.
  if (orbit)
    orbit->disableCollision();
  disableCollision();

  Container& container = isClientObject() ? gClientContainer : gServerContainer;
  RayInfo info;
  // The full distance stands when the ray hits nothing or meets a surface nearly edge-on.
  Point3F end = start - dir * distance;
  if (container.castRay(start, start - dir * (kRayReach * distance), kObstructionMask, &info)) {
    // dot is a divisor below, so values near 0 are kept out, as are surfaces that face away from
    // the orbit centre.
    const F32 dot = mDot(dir, info.normal);
    if (dot > 0.01f) {
      // Stops short of the surface by the camera radius measured along its normal. For a hit 5
      // units back, a wall faced squarely (dot 1) leaves 5 minus one radius, and a slanted one
      // (dot 0.5) leaves 5 minus two.
      F32 d = mDot(start - info.point, dir) - kCameraRadius / dot;
      // A surface closer than that gap would give a negative distance, so the camera then stays at
      // the centre; the upper bound keeps a far hit from pushing it beyond the wanted distance.
      d = mClampF(d, 0, distance);
      end = start - dir * d;
    }
  }
  mat->setColumn(3, end);

  enableCollision();
  if (orbit)
    orbit->enableCollision();
}

// ---- ticks -------------------------------------------------------------------------------------

void Camera::processTick(const Move* move) {
  Parent::processTick(move);
  // Without a move the camera's position and angles stay put, and only the parent's tick and the
  // container update run.
  if (move) {
    const Point3F prevRot = mRot;
    const Point3F prevPos = getPosition();
    mRotStep = mRot;
    mPosStep = prevPos;

    mRot.x = mClampF(mRot.x + move->pitch, -kPitchLimit, kPitchLimit);
    // The yaw is not wrapped, so the step that interpolation uses stays small: from 3.1 to 3.2 the
    // difference is 0.1, while a wrapped yaw would jump by about 6.18.
    mRot.z += move->yaw;

    Point3F newPos;
    if (isOrbiting()) {
      refreshOrbitPosition();
      // Saved because SceneObject::setTransform rebuilds mRot from the matrix; it is put back
      // after the second call.
      const Point3F rot = mRot;
      MatrixF mat;
      setPosition(mPosition, rot, &mat);
      // The first call puts the camera at the orbit centre, where validateEyePoint starts; the
      // second stores the place it found.
      SceneObject::setTransform(mat);
      setMaskBits(MoveMask);
      validateEyePoint(1, &mat);
      SceneObject::setTransform(mat);
      mRot = rot;
      newPos = mPosition;
    } else {
      // Either trigger doubles the speed, and both together do no more: the default of 40 becomes
      // 80.
      const F32 speed = smMovementSpeed * ((move->trigger[0] || move->trigger[1]) ? 2.0f : 1.0f);
      const F32 step = kTickSec * speed;
      // The columns of the transform from before this tick's rotation.
      const MatrixF& xf = getTransform();
      Point3F col;
      newPos = prevPos;
      xf.getColumn(0, &col);
      newPos += col * (move->x * step);
      xf.getColumn(1, &col);
      newPos += col * (move->y * step);
      xf.getColumn(2, &col);
      newPos += col * (move->z * step);
      // xf refers to the live transform, so this must come after the three column reads.
      setPosition(newPos, mRot);
    }

    if (isClientObject()) {
      mDeltaPos = newPos;
      mDeltaRot = mRot;
      // The steps run backwards, from the new state to the previous one. Going from x = 10 to 12
      // stores -2, and interpolateTick shows 12 at delta 0, 11 at 0.5 and 10 at 1.
      mPosStep = prevPos - newPos;
      mRotStep = prevRot - mRot;
    }
    setMaskBits(MoveMask);
  }
  if (getControllingClient() && getContainer())
    updateContainer();
}

void Camera::interpolateTick(F32 delta) {
  Parent::interpolateTick(delta);
  const Point3F rot = mDeltaRot + mRotStep * delta;
  if (isOrbiting()) {
    refreshOrbitPosition();
    // Puts the render position at the orbit centre, which validateEyePoint reads as its start.
    setRenderPosition(mPosition, rot);
    MatrixF mat = getTransform();
    validateEyePoint(1, &mat);
    SceneObject::setTransform(mat);
    // The setTransform call above replaced mRot with angles taken from the matrix, so the
    // interpolated ones are restored.
    mRot = rot;
  } else {
    setRenderPosition(mDeltaPos + mPosStep * delta, rot);
  }
}

// ---- view --------------------------------------------------------------------------------------

ShapeBase* Camera::observedShape() const {
  // A missing orbit object casts to null too. A shape is returned only when its datablock has
  // observeThroughObject set, and the view and field-of-view methods below then answer for that
  // shape.
  ShapeBase* shape = dynamic_cast<ShapeBase*>(mOrbitObject);
  if (!shape)
    return nullptr;
  const ShapeBaseData* data = dynamic_cast<const ShapeBaseData*>(shape->getDataBlock());
  return data && data->observeThroughObject ? shape : nullptr;
}

void Camera::getCameraTransform(F32* pos, MatrixF* mat) {
  if (ShapeBase* shape = observedShape()) {
    shape->getCameraTransform(pos, mat);
    return;
  }
  getEyeTransform(mat);
}

F32 Camera::getCameraFov() const {
  if (ShapeBase* shape = observedShape())
    return shape->getCameraFov();
  return Parent::getCameraFov();
}

F32 Camera::getDefaultCameraFov() const {
  if (ShapeBase* shape = observedShape())
    return shape->getDefaultCameraFov();
  return Parent::getDefaultCameraFov();
}

bool Camera::isValidCameraFov(F32 fov) const {
  if (ShapeBase* shape = observedShape())
    return shape->isValidCameraFov(fov);
  return Parent::isValidCameraFov(fov);
}

void Camera::setCameraFov(F32 fov) {
  // While observing through a shape this changes the shape's own field of view. packUpdate reads
  // the value back through getCameraFov, so it sends the shape's value as well.
  if (ShapeBase* shape = observedShape())
    shape->setCameraFov(fov);
  else
    Parent::setCameraFov(fov);
  setMaskBits(FovMask);
}

F32 Camera::getDamageFlash() const {
  // Unlike the view methods this does not ask for observeThroughObject: on the server the flash of
  // any orbited shape counts.
  if (mMode == OrbitObjectMode && isServerObject())
    if (const ShapeBase* shape = dynamic_cast<const ShapeBase*>(mOrbitObject))
      return shape->getDamageFlash();
  return Parent::getDamageFlash();
}

F32 Camera::getWhiteOut() const {
  if (mMode == OrbitObjectMode && isServerObject())
    if (const ShapeBase* shape = dynamic_cast<const ShapeBase*>(mOrbitObject))
      return shape->getWhiteOut();
  return Parent::getWhiteOut();
}

void Camera::renderImage(SceneState*, SceneRenderImage*) {}

// ---- network -----------------------------------------------------------------------------------

void Camera::writePacketData(GameConnection* connection, BitStream* stream) {
  Parent::writePacketData(connection, stream);
  const Point3F pos = getPosition();
  stream->write(pos.x);
  stream->write(pos.y);
  stream->write(pos.z);
  // The compressed orbit point further down is coded relative to this position, so the reader must
  // set the same compression point before reading it.
  stream->setCompressionPoint(pos);
  // Only pitch and yaw are sent; the reader sets roll to 0.
  stream->write(mRot.x);
  stream->write(mRot.z);

  S32 mode = mMode;
  Point3F point = mPosition;
  S32 ghostIndex = -1;
  if (mode == OrbitObjectMode) {
    ghostIndex = mOrbitObject ? connection->getGhostIndex(mOrbitObject) : -1;
    // The receiving client may have no ghost of the object. It is then sent a point orbit round
    // the object's box centre, or round the last mPosition when there is no object. mMode is
    // unchanged, so object mode goes out as soon as a ghost index exists.
    if (ghostIndex < 0) {
      mode = OrbitPointMode;
      if (mOrbitObject)
        point = boxCentre(mOrbitObject);
    }
  }
  stream->writeInt(mode, 3);
  if (mode == OrbitObjectMode || mode == OrbitPointMode) {
    stream->write(mMinOrbitDist);
    stream->write(mMaxOrbitDist);
    stream->write(mCurOrbitDist);
  }
  if (mode == OrbitObjectMode) {
    stream->writeFlag(mObservingClientObject);
    stream->writeInt(ghostIndex, kGhostIndexBits);
  }
  if (mode == OrbitPointMode)
    stream->writeCompressedPoint(point, kCompressScale);
}

void Camera::readPacketData(GameConnection* connection, BitStream* stream) {
  Parent::readPacketData(connection, stream);
  Point3F pos, rot(0, 0, 0);
  pos.x = readF32(stream);
  pos.y = readF32(stream);
  pos.z = readF32(stream);
  stream->setCompressionPoint(pos);
  rot.x = readF32(stream);
  rot.z = readF32(stream);

  mMode = stream->readInt(3);
  // Sent only in object mode, so it is reset for the others.
  mObservingClientObject = false;
  GameBase* obj = nullptr;
  if (mMode == OrbitObjectMode || mMode == OrbitPointMode) {
    mMinOrbitDist = readF32(stream);
    mMaxOrbitDist = readF32(stream);
    mCurOrbitDist = readF32(stream);
  }
  if (mMode == OrbitObjectMode) {
    mObservingClientObject = stream->readFlag();
    obj = dynamic_cast<GameBase*>(connection->resolveGhost(stream->readInt(kGhostIndexBits)));
  }
  if (mMode == OrbitPointMode)
    stream->readCompressedPoint(&mPosition, kCompressScale);
  // The registrations are renewed only when the object changes. In the other modes obj is null, so
  // leaving object mode releases the old object here.
  if (obj != mOrbitObject) {
    dropOrbitObject();
    takeOrbitObject(obj);
  }

  setPosition(pos, rot);
  // With the steps at zero, interpolation in fly mode shows exactly the received position until
  // the next tick.
  mDeltaPos = pos;
  mDeltaRot = rot;
  mPosStep.set(0, 0, 0);
  mRotStep.set(0, 0, 0);
}

U32 Camera::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  Parent::packUpdate(connection, mask, stream);
  // The controlling client gets its state through writePacketData, so after its initial update it
  // receives just this flag.
  if (stream->writeFlag(getControllingClient() == connection && !(mask & InitialUpdateMask)))
    return 0;
  if (stream->writeFlag(mask & FovMask))
    stream->write(getCameraFov());
  if (stream->writeFlag(mask & MoveMask)) {
    const Point3F pos = getPosition();
    stream->write(pos.x);
    stream->write(pos.y);
    stream->write(pos.z);
    stream->write(mRot.x);
    stream->write(mRot.z);
  }
  return 0;
}

void Camera::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  // After a failed parent read the rest of the stream is left unread and the camera keeps its
  // state.
  if (NetConnection::getLastError()[0])
    return;
  // The flag is true for the controlling client, for which nothing further was written.
  if (stream->readFlag())
    return;
  if (stream->readFlag())
    setCameraFov(readF32(stream));
  if (stream->readFlag()) {
    Point3F pos, rot(0, 0, 0);
    pos.x = readF32(stream);
    pos.y = readF32(stream);
    pos.z = readF32(stream);
    rot.x = readF32(stream);
    rot.z = readF32(stream);
    setPosition(pos, rot);
    // Clears what is left of the previous motion, so that interpolation does not slide away from
    // the received position.
    mDeltaPos = pos;
    mDeltaRot = rot;
    mPosStep.set(0, 0, 0);
    mRotStep.set(0, 0, 0);
  }
}

// ---- script ------------------------------------------------------------------------------------

ConsoleMethod(Camera, getPosition, const char*, 2, 2, "") {
  // The buffer is shared by all calls, so the next one overwrites the returned text.
  static char buffer[100];
  const Point3F pos = object->getPosition();
  dSprintf(buffer, sizeof(buffer), "%g %g %g", pos.x, pos.y, pos.z);
  return buffer;
}

ConsoleMethod(Camera, setOrbitMode, void, 7, 8, "") {
  GameBase* orbit = nullptr;
  // An unknown object ends any earlier orbit and leaves the camera flying.
  if (!Sim::findObject(argv[2], orbit)) {
    Con::warnf("Cannot orbit non-existing object.");
    object->setFlyMode();
    return;
  }
  // Missing numbers keep these defaults: point 0 0 0, axis 0 0 1, angle 0.
  F32 v[7] = {0, 0, 0, 0, 0, 1, 0};
  dSscanf(argv[3], "%g %g %g %g %g %g %g", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
  const AngAxisF rot(Point3F(v[3], v[4], v[5]), v[6]);
  // The observing flag is optional and false when the eighth argument is absent.
  object->setOrbitMode(orbit, Point3F(v[0], v[1], v[2]), rot, F32(dAtof(argv[4])),
                       F32(dAtof(argv[5])), F32(dAtof(argv[6])), argc == 8 && dAtob(argv[7]));
}

ConsoleMethod(Camera, setFlyMode, void, 2, 2, "") { object->setFlyMode(); }
