// The path camera and its datablock (pathCamera.h).
#include "game/pathCamera.h"

#include <stdio.h>

#include "console/console.h"
#include "platform/platform.h"
#include "core/bitStream.h"
#include "game/camera.h"
#include "game/gameConnection.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "net/netConnection.h"
#include "scene/sceneContainer.h"
#include "scene/simPath.h"

// Moves a camera along a sliding window of spline knots and keeps its ghosts in step. Scripts add
// knots and choose a direction or target; each tick advances mPosition and places the object
// there, and interpolateTick smooths the frames between ticks. Positions are absolute knot
// numbers, so mNodeBase is subtracted before the spline is asked and added back afterwards. The
// steering methods mark mask bits, from which packUpdate decides what to send, and unpackUpdate
// rebuilds the same state on the ghost, which then ticks on by itself.
IMPLEMENT_CO_DATABLOCK_V1(PathCameraData);
IMPLEMENT_CO_NETOBJECT_V1(PathCamera);

// ---- datablock ---------------------------------------------------------------------------------

PathCameraData::~PathCameraData() = default;

void PathCameraData::initPersistFields() { Parent::initPersistFields(); }

// The datablock adds nothing to its parent's stream. A field added here needs its counterpart in
// unpackData at the same place.
void PathCameraData::packData(BitStream* stream) { Parent::packData(stream); }

void PathCameraData::unpackData(BitStream* stream) { Parent::unpackData(stream); }

// ---- object ------------------------------------------------------------------------------------

namespace {
// The bit combinations an operation marks and an update tests: the scale and initial-update bits
// of the lower classes take part, so the groups have no bits of their own.
constexpr U32 kStateGroup = U32(PathCamera::PathMask) | U32(GameBase::InitialUpdateMask) |
                            U32(GameBase::ScaleMask);
// Every group holds PathMask, so marking any of them sends state, position, target and all knots
// together. The groups differ only when a lower class marks its bit alone: ScaleMask by itself
// sends state and position but no target or knots.
constexpr U32 kPositionGroup = U32(PathCamera::PathMask) | U32(GameBase::ScaleMask);
constexpr U32 kTargetGroup = U32(PathCamera::PathMask) | U32(GameBase::InitialUpdateMask);

F32 readF32(BitStream* stream) {
  F32 v = 0;
  stream->read(&v);
  return v;
}

S32 readS32(BitStream* stream) {
  S32 v = 0;
  stream->read(&v);
  return v;
}
}  // namespace

PathCamera::PathCamera() {
  mTypeMask |= CameraObjectType;
  MatrixF start(true);
  start.setPosition(Point3F(0, 0, 700));
  // The calls name SceneObject so that no override of a class in between runs during construction.
  SceneObject::setTransform(start);
  SceneObject::setRenderTransform(start);
}

PathCamera::~PathCamera() = default;

void PathCamera::initPersistFields() { Parent::initPersistFields(); }

bool PathCamera::onAdd() {
  if (!Parent::onAdd())
    return false;
  // A camera added without knots gets one at its present transform, so the spline has something to
  // evaluate. Knots that arrived before adding are kept.
  if (mNodeCount == 0) {
    const QuatF rot(getTransform());
    mSpline.removeAll();
    mSpline.push_back(new CameraSpline::Knot(getTransform().getPosition(), rot, 1, CameraSpline::Knot::NORMAL,
                                             CameraSpline::Knot::SPLINE));
    mNodeCount = 1;
  }
  mObjBox.max = mObjScale;
  mObjBox.min = -mObjScale;
  resetWorldBox();
  // Like the observer camera, it joins its side's container so spatial searches find it.
  (isClientObject() ? gClientContainer : gServerContainer).addObject(this);
  return true;
}

void PathCamera::onRemove() {
  // The container is left before the parent's removal, and the test allows for a camera that is in
  // none.
  if (getContainer())
    getContainer()->removeObject(this);
  Parent::onRemove();
}

bool PathCamera::onNewDataBlock(GameBaseData* data) {
  return newDataBlockStep(data, mDataBlock, [&] { return Parent::onNewDataBlock(data); });
}

// t counts from the first knot of the window, not in absolute numbers: position 7.5 with base 5 is
// asked for as 2.5. The rotation is written first and the position then put into the finished
// matrix.
void PathCamera::splineTransform(F32 t, MatrixF* mat) {
  CameraSpline::Knot knot;
  mSpline.value(t, &knot);
  knot.mRotation.setMatrix(mat);
  mat->setPosition(knot.mPosition);
}

// Each tick advances the path by the fixed kTickMs, whatever the move holds.
void PathCamera::processTick(const Move* move) {
  Parent::processTick(move);
  advancePosition(kTickMs);
  MatrixF mat;
  splineTransform(mPosition - F32(mNodeBase), &mat);
  setTransform(mat);
}

// mRenderDelta points from the new position back to the old, so dt 1 gives the start of the tick
// and dt 0 its end. After a tick from 2.0 to 2.4 the delta is -0.4, and dt 0.25 gives 2.3. Calling
// GameBase directly skips ShapeBase's own interpolation.
void PathCamera::interpolateTick(F32 dt) {
  GameBase::interpolateTick(dt);
  MatrixF mat;
  splineTransform(mRenderPosition + mRenderDelta * dt - F32(mNodeBase), &mat);
  setRenderTransform(mat);
}

void PathCamera::getCameraTransform(F32*, MatrixF* mat) { getRenderEyeTransform(mat); }

void PathCamera::renderImage(SceneState*, SceneRenderImage*) {
  // The marker cube is drawn only while a mission is being edited.
  if (!gEditingMission)
    return;
  wiiglPushMatrix();
  dglMultMatrix(&getTransform());
  wiiglScalef(mObjScale.x, mObjScale.y, mObjScale.z);
  wireCube(Point3F(1, 1, 1), Point3F(0, 0, 0));
  wiiglPopMatrix();
}

// ---- moving ------------------------------------------------------------------------------------

void PathCamera::onNode(S32 node) {
  // Script callbacks belong to the server object; a ghost runs the same ticks but stays silent.
  if (isGhost() || !mDataBlock)
    return;
  char number[16];
  snprintf(number, sizeof(number), "%d", node);
  Con::executef(mDataBlock, 3, "onNode", scriptThis(), number);
}

void PathCamera::advancePosition(S32 ms) {
  const F32 old = mPosition;
  const F32 base = F32(mNodeBase);
  if (mState == Forward) {
    // At the last knot the camera waits but mState stays Forward, so it moves on by itself once
    // pushBack adds a knot.
    F32 t = mSpline.advanceTime(mPosition - base, ms);
    if (t > F32(mNodeCount - 1))
      t = F32(mNodeCount - 1);
    mPosition = t + base;
    // A tick can overshoot, so the position is set exactly to the target: reaching 3.07 with
    // target 3 ends at 3. A target beyond the last knot stays pending until the window reaches it.
    if (mTarget.set && mPosition >= mTarget.position) {
      mTarget.set = false;
      mPosition = mTarget.position;
      mState = Stop;
    }
  } else if (mState == Backward) {
    // Negative time runs the spline in reverse, with the first knot of the window as the limit.
    F32 t = mSpline.advanceTime(mPosition - base, -ms);
    if (t < 0)
      t = 0;
    mPosition = t + base;
    if (mTarget.set && mPosition <= mTarget.position) {
      mTarget.set = false;
      mPosition = mTarget.position;
      mState = Stop;
    }
  }
  // Compares whole parts: going from 2.98 to 3.01 reports 3, and going back reports 2. A tick that
  // crosses several knots makes one call, with the final number.
  if (S32(mPosition) != S32(old))
    onNode(S32(mPosition));
  // Taken after onNode because the script may have moved the camera from inside the callback.
  mRenderPosition = mPosition;
  mRenderDelta = old - mPosition;
}

void PathCamera::setPosition(F32 pos) {
  // Positions are held within the window: base 5 with 4 knots allows 5 to 8. The camera is moved
  // at once and onNode is not called.
  const F32 top = F32(mNodeBase + mNodeCount - 1);
  if (pos > top)
    pos = top;
  if (pos < F32(mNodeBase))
    pos = F32(mNodeBase);
  mPosition = pos;
  MatrixF mat;
  splineTransform(mPosition - F32(mNodeBase), &mat);
  setTransform(mat);
  setMaskBits(kPositionGroup);
}

// The direction follows from where the target lies: from 2.5, target 4 means forward and target 1
// backward. A target equal to the position stops the camera at once. The value is not clamped, so
// it may name a knot still to be pushed.
void PathCamera::setTarget(F32 pos) {
  mTarget.position = pos;
  mTarget.set = true;
  if (pos > mPosition) {
    mState = Forward;
  } else if (pos < mPosition) {
    mState = Backward;
  } else {
    mTarget.set = false;
    mState = Stop;
  }
  setMaskBits(kStateGroup);
}

// A pending target survives a change of state, so a camera stopped and sent on again still halts
// there.
void PathCamera::setState(State state) {
  mState = state;
  setMaskBits(kStateGroup);
}

void PathCamera::reset(F32 speed) {
  CameraSpline::Knot* knot = new CameraSpline::Knot;
  // The current point must be read before the knots are removed and the base is cleared. It
  // becomes the only knot, so the camera keeps its place while its numbering restarts at 0. A
  // speed of 0 keeps the speed the spline had there.
  mSpline.value(mPosition - F32(mNodeBase), knot);
  if (speed != 0)
    knot->mSpeed = speed;
  // A knot made here is normal and spline, like the one made on adding.
  knot->mType = CameraSpline::Knot::NORMAL;
  knot->mPath = CameraSpline::Knot::SPLINE;
  mSpline.removeAll();
  mSpline.push_back(knot);
  mNodeBase = 0;
  mNodeCount = 1;
  mPosition = 0;
  mTarget.set = false;
  mState = Forward;
  setMaskBits(kStateGroup);
}

// Takes over the knot, which is deleted once it drops out of the window. In a full window the
// front knot goes and the base rises by one, so the others keep their absolute numbers: after base
// 0 becomes 1, knot 1 is still knot 1.
void PathCamera::pushBack(CameraSpline::Knot* knot) {
  if (mNodeCount == kWindowSize) {
    delete mSpline.remove(mSpline.front());
    mNodeBase++;
  } else {
    mNodeCount++;
  }
  mSpline.push_back(knot);
  setMaskBits(PathMask);
  // The stretch the camera was on has been dropped, so it is moved up to the new first knot.
  if (mPosition < F32(mNodeBase)) {
    mPosition = F32(mNodeBase);
    setMaskBits(kPositionGroup);
  }
}

void PathCamera::pushFront(CameraSpline::Knot* knot) {
  if (mNodeCount == kWindowSize)
    delete mSpline.remove(mSpline.back());
  else
    mNodeCount++;
  // The base falls in both cases because the new knot comes before the old first one, which keeps
  // its number. It may go below zero.
  mNodeBase--;
  mSpline.push_front(knot);
  setMaskBits(PathMask);
  // With a new base of 4 a full window ends at knot 23, and a camera beyond that is drawn back to
  // it.
  if (mPosition > F32(mNodeBase + kWindowSize - 1)) {
    mPosition = F32(mNodeBase + kWindowSize - 1);
    setMaskBits(kPositionGroup);
  }
}

void PathCamera::popFront() {
  // One knot always remains: the spline needs a point to evaluate, and unpackUpdate rejects a
  // count below 1.
  if (mNodeCount < 2)
    return;
  mNodeCount--;
  delete mSpline.remove(mSpline.front());
}

// ---- network -----------------------------------------------------------------------------------

U32 PathCamera::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  Parent::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & (kStateGroup)))
    stream->writeInt(mState, 3);
  if (stream->writeFlag(mask & (kPositionGroup)))
    stream->write(mPosition);
  // The outer flag says that target news follows and the inner one whether a target is set, so
  // clearing a target reaches the ghost too.
  if (stream->writeFlag(mask & (kTargetGroup)))
    if (stream->writeFlag(mTarget.set))
      stream->write(mTarget.position);
  if (stream->writeFlag(mask & PathMask)) {
    stream->write(mNodeBase);
    stream->write(mNodeCount);
    CameraSpline::Knot* knot = mSpline.front();
    // Exactly mNodeCount knots are written by following next, so the count has to match the
    // spline's contents.
    for (S32 i = 0; i < mNodeCount; i++, knot = knot->next) {
      stream->write(knot->mPosition.x);
      stream->write(knot->mPosition.y);
      stream->write(knot->mPosition.z);
      stream->write(knot->mRotation.x);
      stream->write(knot->mRotation.y);
      stream->write(knot->mRotation.z);
      stream->write(knot->mRotation.w);
      stream->write(knot->mSpeed);
      stream->writeInt(knot->mType, 2);
      stream->writeInt(knot->mPath, 1);
    }
  }
  stream->writeFlag(getControllingClient() == connection && !(mask & InitialUpdateMask));
  return 0;
}

void PathCamera::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  if (NetConnection::getLastError()[0])
    return;
  // Three bits can carry values up to 7; one above 2 matches neither direction in advancePosition,
  // and the camera stands still.
  if (stream->readFlag())
    mState = stream->readInt(3);
  if (stream->readFlag()) {
    mPosition = readF32(stream);
    // Clearing the delta makes the ghost jump to the received position instead of sliding from its
    // old one.
    mRenderPosition = mPosition;
    mRenderDelta = 0;
  }
  if (stream->readFlag()) {
    mTarget.set = stream->readFlag();
    if (mTarget.set)
      mTarget.position = readF32(stream);
  }
  if (stream->readFlag()) {
    // Base and count go into locals first, so a rejected update leaves the present window
    // untouched.
    const S32 base = readS32(stream);
    const S32 count = readS32(stream);
    // The window never holds more than kWindowSize knots nor none: anything else is a damaged
    // or hostile update, refused before a knot is made.
    if (count < 1 || count > kWindowSize) {
      NetConnection::setLastError("Invalid packet.");
      return;
    }
    mSpline.removeAll();
    mNodeBase = base;
    mNodeCount = count;
    for (S32 i = 0; i < count; i++) {
      Point3F pos;
      QuatF rot;
      pos.x = readF32(stream);
      pos.y = readF32(stream);
      pos.z = readF32(stream);
      rot.x = readF32(stream);
      rot.y = readF32(stream);
      rot.z = readF32(stream);
      rot.w = readF32(stream);
      const F32 speed = readF32(stream);
      const S32 type = stream->readInt(2);
      const S32 path = stream->readInt(1);
      mSpline.push_back(new CameraSpline::Knot(pos, rot, speed, CameraSpline::Knot::Type(type),
                                               CameraSpline::Knot::Path(path)));
    }
  }
  stream->readFlag();  // controlling client: nothing follows
}

// ---- script ------------------------------------------------------------------------------------

namespace {
CameraSpline::Knot* scriptKnot(const char* transform, const char* speed, const char* type,
                               const char* path) {
  // The text holds a position, a rotation axis and an angle. Numbers missing at the end stay 0, so
  // "1 2 3" sets only the position.
  F32 v[7] = {0, 0, 0, 0, 0, 0, 0};
  dSscanf(transform, "%g %g %g %g %g %g %g", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
  const QuatF rot(AngAxisF(Point3F(v[3], v[4], v[5]), v[6]));
  // The names are compared without regard to case, and an unknown one falls back to a normal knot
  // or a spline path without an error.
  CameraSpline::Knot::Type t = CameraSpline::Knot::NORMAL;
  if (!dStricmp(type, "Position Only"))
    t = CameraSpline::Knot::POSITION_ONLY;
  else if (!dStricmp(type, "Kink"))
    t = CameraSpline::Knot::KINK;
  const CameraSpline::Knot::Path p =
      !dStricmp(path, "Linear") ? CameraSpline::Knot::LINEAR : CameraSpline::Knot::SPLINE;
  // The caller owns the new knot and passes it on to pushBack or pushFront.
  return new CameraSpline::Knot(Point3F(v[0], v[1], v[2]), rot, F32(dAtof(speed)), t, p);
}
}  // namespace

ConsoleMethod(PathCamera, setPosition, void, 3, 3, "(position)") {
  object->setPosition(F32(dAtof(argv[2])));
}

ConsoleMethod(PathCamera, setTarget, void, 3, 3, "(position)") {
  object->setTarget(F32(dAtof(argv[2])));
}

// Any word other than forward or backward stops the camera, a misspelt one included.
ConsoleMethod(PathCamera, setState, void, 3, 3, "(forward|backward|stop)") {
  if (!dStricmp(argv[2], "forward"))
    object->setState(PathCamera::Forward);
  else if (!dStricmp(argv[2], "backward"))
    object->setState(PathCamera::Backward);
  else
    object->setState(PathCamera::Stop);
}

ConsoleMethod(PathCamera, reset, void, 2, 3, "([speed])") {
  // Leaving the speed out means 1, whereas an explicit 0 keeps the speed at the current point.
  object->reset(argc >= 3 ? F32(dAtof(argv[2])) : 1.0f);
}

ConsoleMethod(PathCamera, pushBack, void, 6, 6, "(transform, speed, type, path)") {
  object->pushBack(scriptKnot(argv[2], argv[3], argv[4], argv[5]));
}

ConsoleMethod(PathCamera, pushFront, void, 6, 6, "(transform, speed, type, path)") {
  object->pushFront(scriptKnot(argv[2], argv[3], argv[4], argv[5]));
}

ConsoleMethod(PathCamera, popFront, void, 2, 2, "()") { object->popFront(); }
