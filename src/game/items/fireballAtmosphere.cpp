// Fireball atmospheres (fireballAtmosphere.h): the datablock, the settings' ghost update, the
// client's drop timer and the launch of one fireball.
#include "game/items/fireballAtmosphere.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/dataBlockPtrType.h"
#include "core/bitStream.h"
#include "game/gameConnection.h"
#include "game/items/debris.h"
#include "math/mRandom.h"
#include "math/mathTypes.h"
#include "math/mathUtils.h"

// Carries a set of rain settings from the server to its ghosts, and on a client turns frame time
// into launched debris pieces. advanceTime hands the frame time to takeDrop; once an interval has
// passed, dropNewFireball reads the camera, asks dropFrom for a start point and velocity, and
// registers a Debris with the datablock's debris type. That debris type travels as an id and
// becomes a pointer in FireballAtmosphereData::onAdd, so a received datablock drops nothing until
// that has run. packUpdate and unpackUpdate must agree on field order, because the stream carries
// bare values.
IMPLEMENT_CO_DATABLOCK_V1(FireballAtmosphereData);
IMPLEMENT_CO_NETOBJECT_V1(FireballAtmosphere);

S32 TypeFireballAtmosphereDataPtr = -1;
static DataBlockPtrType<FireballAtmosphereData> sTypeFireballData(
    &TypeFireballAtmosphereDataPtr, "TypeFireballAtmosphereDataPtr", "FireballAtmosphereData");

namespace {
constexpr F32 kAtmosphereExtent = 1000000.0f;
}

// ---- datablock ---------------------------------------------------------------------------------

void FireballAtmosphereData::initPersistFields() {
  Parent::initPersistFields();
  addField("fireball", TypeDebrisDataPtr, Offset(fireball, FireballAtmosphereData));
}

bool FireballAtmosphereData::onAdd() {
  if (!Parent::onAdd())
    return false;
  // An id that does not resolve is logged but does not fail the add; the pointer stays null and
  // dropNewFireball then returns early.
  if (!fireball && fireballId != 0) {
    fireball = dynamic_cast<DebrisData*>(Sim::findObject(fireballId));
    if (!fireball)
      Con::errorf(ConsoleLogEntry::General,
                  "FireballAtmosphereData::preload: Invalid packet, bad datablockId(fireball): 0x%x",
                  fireballId);
  }
  return true;
}

void FireballAtmosphereData::packData(BitStream* stream) {
  Parent::packData(stream);
  // Falls back to the received id while the pointer is unresolved, so packing an unpacked
  // datablock again keeps its reference.
  PACK_DB_ID(stream, fireball ? fireball->getId() : fireballId);
}

void FireballAtmosphereData::unpackData(BitStream* stream) {
  Parent::unpackData(stream);
  // Cleared first, so a packet without a reference leaves 0, which onAdd reads as none.
  fireballId = 0;
  UNPACK_DB_ID(stream, fireballId);
}

// ---- the atmosphere ----------------------------------------------------------------------------

FireballAtmosphere::FireballAtmosphere() { mNetworkFlags |= GhostableFlag; }

void FireballAtmosphere::initPersistFields() {
  Parent::initPersistFields();
  typedef FireballAtmosphere F;
  addField("dropRadius", TypeF32, Offset(mDropRadius, F));
  addField("dropsPerMinute", TypeF32, Offset(mDropsPerMinute, F));
  addField("minDropAngle", TypeF32, Offset(mMinDropAngle, F));
  addField("maxDropAngle", TypeF32, Offset(mMaxDropAngle, F));
  addField("startVelocity", TypeF32, Offset(mStartVelocity, F));
  addField("dropHeight", TypeF32, Offset(mDropHeight, F));
  addField("dropDir", TypePoint3F, Offset(mDropDir, F));
}

bool FireballAtmosphere::onNewDataBlock(GameBaseData* data) {
  mFireData = dynamic_cast<FireballAtmosphereData*>(data);
  // A datablock of another class leaves mFireData null and is refused before the parent sees it.
  if (!mFireData || !Parent::onNewDataBlock(data))
    return false;
  if (isServerObject())
    scriptOnNewDataBlock();
  return true;
}

bool FireballAtmosphere::onAdd() {
  if (!Parent::onAdd())
    return false;
  if (!mFireData)
    mFireData = dynamic_cast<FireballAtmosphereData*>(mDataBlock);
  // The shared debris datablock: fireballs fly no faster than their launch speed.
  if (mFireData && mFireData->fireball)
    mFireData->fireball->terminalVelocity = mStartVelocity;
  mDropDir.normalizeSafe();
  // The box reaches a million units each way so that the object counts as present wherever the
  // viewer is. The world box must be recomputed from it before the object enters the scene.
  mObjBox = Box3F(Point3F(-kAtmosphereExtent, -kAtmosphereExtent, -kAtmosphereExtent),
                  Point3F(kAtmosphereExtent, kAtmosphereExtent, kAtmosphereExtent));
  resetWorldBox();
  addToScene();
  mInScene = true;
  return true;
}

void FireballAtmosphere::onRemove() {
  // The flag is set only once onAdd has reached addToScene, so an add that failed earlier removes
  // nothing here.
  if (mInScene)
    removeFromScene();
  mInScene = false;
  Parent::onRemove();
}

bool FireballAtmosphere::prepRenderImage(SceneState* state, U32 stateKey, U32, bool) {
  if (!isLastState(state, stateKey))
    setLastState(state, stateKey);
  return false;
}

U32 FireballAtmosphere::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  // The settings go out with the initial update alone; a field changed later is not sent to ghosts
  // that already exist.
  if (stream->writeFlag(mask & InitialUpdateMask)) {
    stream->write(mDropRadius);
    stream->write(mDropsPerMinute);
    stream->write(mMaxDropAngle);  // maximum before minimum
    stream->write(mMinDropAngle);
    stream->write(mStartVelocity);
    stream->write(mDropHeight);
    stream->write(mDropDir.x);
    stream->write(mDropDir.y);
    stream->write(mDropDir.z);
  }
  return retMask;
}

void FireballAtmosphere::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag()) {
    stream->read(&mDropRadius);
    stream->read(&mDropsPerMinute);
    stream->read(&mMaxDropAngle);
    stream->read(&mMinDropAngle);
    stream->read(&mStartVelocity);
    stream->read(&mDropHeight);
    stream->read(&mDropDir.x);
    stream->read(&mDropDir.y);
    stream->read(&mDropDir.z);
  }
}

bool FireballAtmosphere::takeDrop(F32 dt) {
  // No positive rate has no interval: nothing falls (and no backlog builds up).
  if (!(mDropsPerMinute > 0.0f))
    return false;
  // At 3 drops a minute the interval is 20 s: a timer of 20.5 s drops one and keeps 0.5 s. A
  // single frame of 50 s drops one and leaves 30 s, so the next frame drops another.
  mDropTimer += dt;
  const F32 interval = 60.0f / mDropsPerMinute;
  if (!(mDropTimer > interval))
    return false;
  mDropTimer -= interval;
  return true;
}

void FireballAtmosphere::advanceTime(F32 dt) {
  Parent::advanceTime(dt);
  if (takeDrop(dt))
    dropNewFireball();
}

bool FireballAtmosphere::dropFrom(const Point3F& camera, Point3F* start, Point3F* velocity) {
  Point3F axis = mDropDir;
  // The direction lies between the minimum and maximum angle from dropDir, at any turn around it.
  const Point3F d = MathUtils::randomDir(axis, mMinDropAngle, mMaxDropAngle, 0.0f, 360.0f);
  Point3F down(0, 0, -1);
  // 90 degrees from straight down is horizontal, so h is a random compass direction. With a radius
  // of 600 its length falls between 60 and 600.
  Point3F h = MathUtils::randomDir(down, 90.0f, 90.0f, 0.0f, 360.0f);
  h *= mDropRadius * (0.1f + 0.9f * gRandGen.randF());
  // A direction with no downward part never reaches the ground plane from above.
  if (!(d.z < 0.0f))
    return false;
  // d.z is negative, so dividing the height by it steps backwards along the flight line. With d =
  // (0.6, 0, -0.8) and a height of 400 the factor is -500, and the start lies at (-300, 0, 400)
  // from the ground point.
  const Point3F ground(camera.x + h.x, camera.y + h.y, 0.0f);
  *start = ground + d * (mDropHeight / d.z);
  *velocity = d * mStartVelocity;
  return true;
}

void FireballAtmosphere::dropNewFireball() {
  GameConnection* connection = GameConnection::getConnectionToServer();
  // The interval has already been taken off the timer, so a drop given up here is skipped and not
  // retried.
  if (!connection || !mFireData || !mFireData->fireball)
    return;
  MatrixF camera(true);
  connection->getControlCameraTransform(0.0f, &camera);
  Point3F start, velocity;
  if (!dropFrom(camera.getPosition(), &start, &velocity))
    return;
  Debris* fireball = new Debris;
  // The datablock goes in before registration; if either step fails, the piece still belongs to
  // this method and is deleted here.
  if (!fireball->onNewDataBlock(mFireData->fireball) || !fireball->registerObject()) {
    delete fireball;
    return;
  }
  fireball->init(start, velocity);
}
