// Pathed interiors: the object, its datablock, the path time and the network update.
#include "interior/pathedInterior.h"

#include <math.h>

#include "collision/abstractPolyList.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "core/frameAllocator.h"
#include "core/stream.h"
#include "graphics/dgl.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl.h"
#include "interior/interior.h"
#include "math/mathTypes.h"
#include "platform/fileStream.h"
#include "scene/pathManager.h"
#include "scene/sceneGraph.h"
#include "scene/sceneHooks.h"
#include "scene/sceneState.h"
#include "scene/simPath.h"
#include "sound/audio.h"
#include "sound/audioDataBlock.h"

// Runs an interior whose state is a time along a path. The server finds the path key among the
// objects of its own group, moves the time towards a target or round a loop in processTick, and
// sends time and target in packUpdate. The client takes them in unpackUpdate and places the object
// at mOffset. Path lengths and bit widths come from the path table of the object's side, so little
// works until mPathKey is known. The datablock sends its sounds as ids and turns them back into
// profiles in preload.
IMPLEMENT_CO_DATABLOCK_V1(PathedInteriorData);
IMPLEMENT_CO_NETOBJECT_V1(PathedInterior);

// Head of a list linked through mNextClientPI. Only client objects enter it, at the end of a
// successful load in onAdd, and they leave it in onRemove.
PathedInterior* PathedInterior::mClientPathedInteriors = nullptr;

namespace {

constexpr U32 kInteriorObjectType = 0x8;

// The table of paths on the object's own side.
const PathManager* pathTableOf(bool server) {
  return server ? gServerPathManager : gClientPathManager;
}

}  // namespace

// ---- Datablock ---------------------------------------------------------------------------------

void PathedInteriorData::initPersistFields() {
  addField("StartSound", TypeAudioProfilePtr, Offset(sound[StartSound], PathedInteriorData));
  addField("SustainSound", TypeAudioProfilePtr, Offset(sound[SustainSound], PathedInteriorData));
  addField("StopSound", TypeAudioProfilePtr, Offset(sound[StopSound], PathedInteriorData));
  Parent::initPersistFields();
}

// The sound ids go before the parent's data; unpackData must read them in the same order.
void PathedInteriorData::packData(BitStream* stream) {
  // An unpacked datablock sends the ids it holds; otherwise the profiles' own ids.
  for (U32 i = 0; i < NumSounds; i++) {
    const U32 id = packed ? soundIds[i] : sound[i] ? sound[i]->getId() : 0;
    PACK_DB_ID(stream, id);
  }
  Parent::packData(stream);
}

void PathedInteriorData::unpackData(BitStream* stream) {
  for (U32 i = 0; i < NumSounds; i++) {
    U32 id = 0;
    soundIds[i] = UNPACK_DB_ID(stream, id) ? id : 0;
    // Only the id is known at this point; preload looks up the profile.
    sound[i] = nullptr;
  }
  Parent::unpackData(stream);  // marks the datablock as unpacked
}

bool PathedInteriorData::preload(bool server, char* errorBuffer, U32 errorSize) {
  // Read before the parent's preload runs, so that the test below does not depend on what the
  // parent does with the flag.
  const bool wasPacked = packed;
  if (!Parent::preload(server, errorBuffer, errorSize))
    return false;
  if (!server && wasPacked)
    for (U32 i = 0; i < NumSounds; i++) {
      sound[i] = nullptr;
      // A sound that cannot be found is left null and does not make the preload fail; users of the
      // sounds test for null.
      if (soundIds[i] != 0 && !Sim::findObject(soundIds[i], sound[i]))
        sound[i] = nullptr;
    }
  return true;
}

// ---- Object ------------------------------------------------------------------------------------

PathedInterior::PathedInterior() {
  mTypeMask = kInteriorObjectType;
  mNetworkFlags |= GhostableFlag;
  receiveShadows = true;  // a surface that receives object shadows and projections
}

PathedInterior::~PathedInterior() {
  // The resource stays held until destruction, not just until onRemove, since mInterior was
  // obtained from it.
  mInteriorRes.unlock();
}

void PathedInterior::initPersistFields() {
  Parent::initPersistFields();
  addField("interiorResource", TypeFilename, Offset(mInteriorResName, PathedInterior));
  addField("interiorIndex", TypeS32, Offset(mInteriorResIndex, PathedInterior));
  // This field and the next edit two parts of one matrix, the position and the rotation.
  addField("basePosition", TypeMatrixPosition, Offset(mBaseTransform, PathedInterior));
  addField("baseRotation", TypeMatrixRotation, Offset(mBaseTransform, PathedInterior));
  addField("baseScale", TypePoint3F, Offset(mBaseScale, PathedInterior));
}

bool PathedInterior::onAdd() {
  if (!Parent::onAdd())
    return false;

  // The name may come from a server: only paths inside the disc are opened.
  const char* name = mInteriorResName ? mInteriorResName : "";
  // Stays null without a resource manager, with an empty name or with a refused path, and the one
  // test below then covers all of these.
  ResourceObject* loaded = nullptr;
  if (ResourceManager && name[0] && Platform::isRelativeDiscPath(name))
    loaded = ResourceManager->load(name, false);
  mInteriorRes = loaded;
  if (!mInteriorRes)
    return false;
  // The negative test comes before the cast to unsigned, and the whole check before getSubObject
  // uses the index.
  if (mInteriorResIndex < 0 || U32(mInteriorResIndex) >= mInteriorRes->getNumSubObjects()) {
    Con::errorf("PathedInterior: bad interior index %d", mInteriorResIndex);
    return false;
  }
  mInterior = mInteriorRes->getSubObject(U32(mInteriorResIndex));
  if (!mInterior)
    return false;

  // The object box must be set first, because the world box is derived from it.
  mObjBox = mInterior->getBoundingBox();
  resetWorldBox();
  setScale(mBaseScale);
  setTransform(mBaseTransform);

  // Every failure has returned by now, so an object that did not load never enters the client list
  // or the scene.
  if (isClientObject()) {
    mNextClientPI = mClientPathedInteriors;
    mClientPathedInteriors = this;
    mInterior->prepForRendering(mInteriorRes.getFilePath());
    mOffset = mBaseTransform.getPosition();  // the path position is the origin
    MatrixF mat = getTransform();
    mat.setPosition(mOffset);
    setTransform(mat);
  }
  addToScene();
  return true;
}

void PathedInterior::unlinkClient() {
  // Walks the links themselves rather than the objects, so the head needs no special case. In A,
  // B, C, removing B writes C into A's link. An object that is not listed changes nothing.
  for (PathedInterior** walk = &mClientPathedInteriors; *walk; walk = &(*walk)->mNextClientPI)
    if (*walk == this) {
      *walk = mNextClientPI;
      break;
    }
  mNextClientPI = nullptr;
}

void PathedInterior::onRemove() {
  if (isClientObject()) {
    // Handle 0 means that no sustain sound was started.
    if (mSustainHandle != 0) {
      alxStop(mSustainHandle);
      mSustainHandle = 0;
    }
    unlinkClient();
  }
  removeFromScene();
  Parent::onRemove();
}

bool PathedInterior::onNewDataBlock(GameBaseData* data) {
  // A datablock of another type gives null here, so mPIData has to be tested before use.
  mPIData = dynamic_cast<PathedInteriorData*>(data);
  return Parent::onNewDataBlock(data);
}

// ---- Path time ---------------------------------------------------------------------------------

U32 PathedInterior::getPathKey() const {
  SimGroup* group = getGroup();
  if (!group)
    return NoPathKey;
  // The first Path in the object's own group decides, and its path index is the key. Without a
  // group or a Path there is no key.
  for (SimObject* obj : *group)
    if (const Path* path = dynamic_cast<const Path*>(obj))
      return path->getPathIndex();
  return NoPathKey;
}

void PathedInterior::resolvePathKey() {
  // Tried again at each use until it succeeds, so a Path added to the group later is still found.
  // Clients never search: their key arrives in the initial update.
  if (mPathKey != NoPathKey || !isServerObject())
    return;
  mPathKey = getPathKey();
  mOffset = mBaseTransform.getPosition();
}

U32 PathedInterior::pathTotalTime() const {
  const PathManager* table = pathTableOf(isServerObject());
  // Zero stands for a missing key or table as well as for an empty path, and callers take it as
  // nothing to move along.
  return mPathKey != NoPathKey && table ? table->getPathTotalTime(mPathKey) : 0;
}

void PathedInterior::setPathPosition(S32 position) {
  resolvePathKey();
  const U32 total = pathTotalTime();
  if (total == 0)
    return;  // no path to move along
  // Negative values go to 0 here and are not loop codes. With a total of 5000, -20 becomes 0 and
  // 7000 becomes 5000. The negative case is tested first so that the cast only sees values from 0
  // up.
  const S32 clamped = position < 0 ? 0 : U32(position) > total ? S32(total) : position;
  mCurrentPosition = clamped;
  // The target moves along with the position, which ends any motion or loop that was running.
  mTargetPosition = clamped;
  setMaskBits(PositionMask | TargetMask);
}

void PathedInterior::setTargetPosition(S32 target) {
  resolvePathKey();
  const U32 total = pathTotalTime();
  if (total == 0)
    return;
  // Values below LoopBackward are no loop codes and become 0; other negative values pass
  // unchanged.
  if (target < LoopBackward)
    target = 0;
  else if (target > 0 && U32(target) > total)
    target = S32(total);
  // An unchanged target sets no mask bit, so repeating a call causes no network update.
  if (target == mTargetPosition)
    return;
  mTargetPosition = target;
  setMaskBits(TargetMask);
}

void PathedInterior::processTick(const Move*) {
  // Only the server ticks, and an object at its target rests. A loop code is negative while the
  // wrap below keeps the position at 0 or above, so a loop does not end here.
  if (isClientObject() || mCurrentPosition == F64(mTargetPosition))
    return;
  const U32 total = pathTotalTime();
  if (total == 0)
    return;  // the wrap below needs a positive length
  F64 step;
  if (mTargetPosition == LoopForward) {
    step = kTickStep;
  } else if (mTargetPosition == LoopBackward) {
    step = -kTickStep;
  } else {
    // The distance left, cut to whole units and limited to one tick either way. When less than a
    // tick is left, the step is that remainder: from 4990 to 5000 it is 10.
    step = trunc(F64(mTargetPosition) - mCurrentPosition);
    step = step > kTickStep ? kTickStep : step < -kTickStep ? -kTickStep : step;
  }
  mCurrentPosition += step;
  const F64 t = total;
  // With a total of 5000, 5020 becomes 20 and -20 becomes 4980. Exactly 5000 is kept, since it is
  // a legal target that would otherwise never be reached. The loops cover a path shorter than one
  // step.
  while (mCurrentPosition > t)
    mCurrentPosition -= t;
  while (mCurrentPosition < 0)
    mCurrentPosition += t;
}

// ---- Network -----------------------------------------------------------------------------------

U32 PathedInterior::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  // Done before anything is written, because the key is part of the initial block and decides
  // whether times are sent.
  resolvePathKey();
  // unpackUpdate reads these fields in the same order and with the same widths; change both
  // together.
  if (stream->writeFlag(mask & InitialUpdateMask)) {
    stream->writeString(mInteriorResName ? mInteriorResName : "", 255);
    stream->write(mInteriorResIndex);
    stream->writeAffineTransform(mBaseTransform);
    stream->write(mBaseScale.x);
    stream->write(mBaseScale.y);
    stream->write(mBaseScale.z);
    stream->write(mPathKey);
  }
  // A flag, then the time width with the values: a client whose path table does not hold the
  // path (yet) still reads the rest of the packet in step.
  const PathManager* table = pathTableOf(true);
  const bool sendTime = (mask & PositionMask) && mPathKey != NoPathKey;
  const bool sendTarget = (mask & TargetMask) && mPathKey != NoPathKey;
  if (stream->writeFlag(sendTime || sendTarget)) {
    // The width is sent less one, as a width of 0 is never needed: 13 bits travel as 12 and the
    // reader adds the one back.
    const U32 bits = table ? table->getPathTimeBits(mPathKey) : 1;
    stream->writeInt(S32(bits - 1), kTimeWidthBits);
    if (stream->writeFlag(sendTime))
      stream->writeInt(S32(mCurrentPosition), S32(bits));
    // Loop codes are negative and do not fit the time's bits, so a flag marks them and a second
    // one gives the direction.
    if (stream->writeFlag(sendTarget)) {
      if (stream->writeFlag(mTargetPosition < 0))
        stream->writeFlag(mTargetPosition == LoopForward);
      else
        stream->writeInt(mTargetPosition, S32(bits));
    }
  }
  return retMask;
}

void PathedInterior::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  // The initial block fills in the fields that onAdd uses to load and place the interior.
  if (stream->readFlag()) {
    mInteriorResName = stream->readSTString();
    stream->read(&mInteriorResIndex);
    stream->readAffineTransform(&mBaseTransform);
    stream->read(&mBaseScale.x);
    stream->read(&mBaseScale.y);
    stream->read(&mBaseScale.z);
    stream->read(&mPathKey);
  }
  if (!stream->readFlag())
    return;
  const S32 bits = stream->readInt(kTimeWidthBits) + 1;
  if (stream->readFlag()) {
    mCurrentPosition = U32(stream->readInt(bits));
    // Before the object is registered there is nothing to move yet: onAdd will set the transform
    // itself. Afterwards the rotation is kept and only the position is replaced.
    if (isProperlyAdded()) {
      MatrixF mat = getTransform();
      mat.setPosition(mOffset);
      setTransform(mat);
    }
  }
  // Three flags deep: target present, target is a loop, loop runs forward. Only a target that is
  // not a loop is followed by a number.
  if (stream->readFlag()) {
    if (stream->readFlag())
      mTargetPosition = stream->readFlag() ? LoopForward : LoopBackward;
    else
      mTargetPosition = stream->readInt(bits);
  }
}

// ---- Queries and drawing -----------------------------------------------------------------------

bool PathedInterior::buildPolyList(AbstractPolyList* list, const Box3F& box, const SphereF&) {
  if (!mInteriorRes || !mInterior)
    return false;
  // The interior adds its polygons in its own space and the list carries them into the world. The
  // sphere is not used; the box alone limits the search.
  list->setTransform(&mObjToWorld, mObjScale);
  list->setObject(this);
  return mInterior->buildPolyList(list, box, mWorldToObj, mObjScale);
}

bool PathedInterior::prepRenderImage(SceneState* state, U32 stateKey, U32, bool) {
  // An object in several zones may be offered more than once for one state and key; only the first
  // offer counts.
  if (isLastState(state, stateKey))
    return false;
  setLastState(state, stateKey);
  if (mPathKey == NoPathKey)
    return false;  // never drawn without a path
  for (U32 i = 0; i < getNumCurrZones(); i++) {
    const U32 zone = getCurrZone(i);
    // The index is checked against the state's zones before it is used. One visible zone is
    // enough, and the break keeps the object from being queued twice.
    if (zone < state->getNumZones() && state->getZoneState(zone).render) {
      SceneRenderImage* image = new SceneRenderImage;
      image->obj = this;
      image->sortType = SceneRenderImage::Normal;
      state->insertRenderImage(image);
      break;
    }
  }
  return false;
}

void PathedInterior::renderObject(SceneState*, SceneRenderImage*) {
  // Whatever the drawing takes from the frame allocator is given back by restoring this mark.
  const U32 mark = FrameAllocator::getWaterMark();
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPushMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPushMatrix();
  const GLfloat white[4] = {1, 1, 1, 1};
  wiiglMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
  LightManager* lights = gClientSceneGraph ? gClientSceneGraph->getLightManager() : nullptr;
  // Set up before the object's matrix is multiplied in, because GL transforms a light's position
  // by the model-view current at the time of the call.
  LightingHooks::setupLights(lights, this);
  dglMultMatrix(&mRenderObjToWorld);
  wiiglScalef(mObjScale.x, mObjScale.y, mObjScale.z);
  wiiglEnable(GL_CULL_FACE);
  mInterior->renderAsShape();
  LightingHooks::resetLights(lights);
  wiiglDisable(GL_CULL_FACE);
  // Each matrix stack is selected before its pop, since a pop acts on the current mode only.
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPopMatrix();
  FrameAllocator::setWaterMark(mark);
  TextureManager::setSmallTexturesActive(false);
}

// ---- Client stepping (not called in this system) -----------------------------------------------

void PathedInterior::computeNextPathStep(U32 timeDelta) {
  mStopped = false;
  if (mCurrentPosition == F64(mTargetPosition)) {
    // At rest the swept box is just the world box, and the zero velocity makes advance do nothing.
    mExtrudedBox = getWorldBox();
    mCurrentVelocity.set(0, 0, 0);
  } else {
    const F64 delta = timeDelta;
    if (mTargetPosition == LoopForward || mTargetPosition == LoopBackward) {
      mCurrentPosition += mTargetPosition == LoopForward ? delta : -delta;
      const U32 total = pathTotalTime();
      if (total != 0) {
        // Here a position equal to the total wraps to 0, unlike in processTick.
        while (mCurrentPosition >= F64(total))
          mCurrentPosition -= total;
        while (mCurrentPosition < 0)
          mCurrentPosition += total;
      }
    } else {
      F64 step = F64(mTargetPosition) - mCurrentPosition;
      // Limited to the time passed in either direction, so the last step lands exactly on the
      // target.
      step = step > delta ? delta : step < -delta ? -delta : step;
      mCurrentPosition += step;
    }
    const Point3F displacement = mOffset - getTransform().getPosition();
    mExtrudedBox = getWorldBox();
    // Stretches the box over the whole move, on the side it moves to. A box from 0 to 2 on an axis
    // becomes -3 to 2 for a displacement of -3, and 0 to 5 for 3.
    for (U32 a = 0; a < 3; a++) {
      if (displacement[a] < 0)
        mExtrudedBox.min[a] += displacement[a];
      else
        mExtrudedBox.max[a] += displacement[a];
    }
    // Units per second from a time in milliseconds: 0.5 in 250 ms gives 2. A zero time gives no
    // velocity instead of a division by zero.
    mCurrentVelocity = timeDelta ? displacement * (1000.0f / F32(timeDelta)) : Point3F(0, 0, 0);
  }
  // The handle stays set once the sound plays, so later steps do not start it again. It is placed
  // at the centre of the swept box.
  if (mSustainHandle == 0 && mPIData && mPIData->sound[PathedInteriorData::SustainSound]) {
    MatrixF mat = getTransform();
    Point3F centre;
    mExtrudedBox.getCenter(&centre);
    mat.setPosition(centre);
    mSustainHandle = alxPlay(mPIData->sound[PathedInteriorData::SustainSound], &mat);
  }
}

void PathedInterior::advance(F64 delta) {
  if (mStopped || mCurrentVelocity.isZero())
    return;
  MatrixF mat = getTransform();
  // Undoes the scaling of computeNextPathStep: a velocity of 2 over 250 ms moves 0.5, so calls
  // adding up to the full step cover the whole displacement.
  mat.setPosition(mat.getPosition() + mCurrentVelocity * F32(delta * 0.001));
  setTransform(mat);
  setRenderTransform(mat);
}

PathedInterior* PathedInterior::clone() const {
  // Copies what readPI loads, apart from the name list. The path key, base transform and scale
  // keep the constructor's values, and the caller receives a new, unregistered object.
  PathedInterior* copy = new PathedInterior;
  copy->mName = mName;
  copy->mInteriorResName = mInteriorResName;
  copy->mInteriorResIndex = mInteriorResIndex;
  copy->mPathIndex = mPathIndex;
  copy->mOffset = mOffset;
  return copy;
}

bool PathedInterior::readPI(Stream& stream) {
  // The field order is that of writePI. Single reads are not tested; the stream's status decides
  // at the end, and fields may have changed even when the result is false.
  mName = stream.readSTString();
  mInteriorResName = stream.readSTString();
  U32 index = 0;
  stream.read(&index);
  mInteriorResIndex = S32(index);
  stream.read(&mPathIndex);
  stream.read(&mOffset.x);
  stream.read(&mOffset.y);
  stream.read(&mOffset.z);
  U32 count = 0;
  stream.read(&count);
  // Emptied first, so that reading into a used object does not append to its old names.
  mNameList.clear();
  // Each name takes a byte at least: a count beyond the stream's bytes is a broken block.
  for (U32 i = 0; i < count && stream.getStatus() == Stream::Ok; i++)
    mNameList.push_back(stream.readSTString());
  return stream.getStatus() == Stream::Ok;
}

bool PathedInterior::writePI(Stream& stream) const {
  // A null name is written as an empty string, so that each field keeps its place in the block.
  stream.writeString(mName ? mName : "");
  stream.writeString(mInteriorResName ? mInteriorResName : "");
  stream.write(U32(mInteriorResIndex));
  stream.write(mPathIndex);
  stream.write(mOffset.x);
  stream.write(mOffset.y);
  stream.write(mOffset.z);
  stream.write(U32(mNameList.size()));
  for (StringTableEntry name : mNameList)
    stream.writeString(name ? name : "");
  return stream.getStatus() == Stream::Ok;
}

// ---- Console -----------------------------------------------------------------------------------

ConsoleMethod(PathedInterior, setPathPosition, void, 3, 3, "") {
  // The script's own argument is argv[2], after the method name and the object. Text that is not a
  // number reads as 0, the start of the path.
  object->setPathPosition(dAtoi(argv[2]));
}

ConsoleMethod(PathedInterior, setTargetPosition, void, 3, 3, "") {
  // Loop codes can be given from script as their negative numbers, because setTargetPosition lets
  // them through.
  object->setTargetPosition(dAtoi(argv[2]));
}
