// GameBase, GameBaseData, the datablock pointer type and the datablock id format (gameBase.h).
#include "game/gameBase.h"

#include <string.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/dataBlockPtrType.h"
#include "core/bitStream.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "math/mMathFn.h"
#include "net/netConnection.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"

// Binds simulated objects to shared datablocks and carries scale and datablock references to their
// ghosts. A datablock links its script namespaces when it is added; an object is refused without a
// datablock and otherwise joins the client or server process list until it is removed. Changes
// raise mask bits, which packUpdate turns into flags that unpackUpdate must read in the same
// order. Ticks go through runTick, which postpones a deletion requested during processTick.
// getUpdatePriority scores an object against a viewer, and the console methods at the end expose
// the datablock to script.
IMPLEMENT_CO_DATABLOCK_V1(GameBaseData);
IMPLEMENT_CO_NETOBJECT_V1(GameBase);

bool GameBase::gShowBoundingBox = false;

// ---- TypeGameBaseDataPtr -----------------------------------------------------------------------

S32 TypeGameBaseDataPtr = -1;
static DataBlockPtrType<GameBaseData> sTypeGameBaseDataPtr(&TypeGameBaseDataPtr,
                                                         "TypeGameBaseDataPtr", "GameBaseData");

// ---- Datablock ids -----------------------------------------------------------------------------

bool PACK_DB_ID(BitStream* stream, U32 id) {
  // Only ids of the datablock range fit the 10 bits; anything else (0 among them) travels as a
  // null reference rather than wrapping onto another datablock.
  const bool valid = SimDataBlock::isDataBlockId(id);
  // The offset from the first datablock id is what travels: FirstDataBlockId + 5 goes out as 5,
  // and the reader adds the base back.
  if (stream->writeFlag(valid))
    stream->writeInt(S32(id - FirstDataBlockId), DataBlockIdBits);
  KALVO_ASSERT(id == 0 || valid, "PACK_DB_ID: id outside the datablock range");
  return valid;
}

// A null reference leaves id untouched, so the caller must have set it to a sensible default
// beforehand.
bool UNPACK_DB_ID(BitStream* stream, U32& id) {
  if (!stream->readFlag())
    return false;
  id = U32(stream->readInt(DataBlockIdBits)) + FirstDataBlockId;
  return true;
}

bool PRELOAD_DB(U32& id, SimDataBlock** block, bool server, const char* clientError,
                const char* serverError) {
  // The two sides resolve in opposite directions: the server turns a pointer into an id to send,
  // the client turns a received id into a pointer.
  if (server) {
    if (*block) {
      id = (*block)->getId();
      return true;
    }
    // The message doubles as a switch: without a serverError a missing block is optional and the
    // call succeeds.
    if (serverError) {
      Con::errorf(ConsoleLogEntry::General, "%s", serverError);
      return false;
    }
    return true;
  }
  // Id 0 means no reference and leaves *block alone. An unknown id or an object that is no
  // datablock sets *block to null, which counts as failure only when clientError is given.
  if (id != 0) {
    *block = dynamic_cast<SimDataBlock*>(Sim::findObject(id));
    if (!*block && clientError) {
      Con::errorf(ConsoleLogEntry::General, "%s", clientError);
      return false;
    }
  }
  return true;
}

// ---- GameBaseData ------------------------------------------------------------------------------

GameBaseData::GameBaseData() {
  category = StringTable->insert("", true);
  className = StringTable->insert("");
}

GameBaseData::~GameBaseData() = default;

void GameBaseData::initPersistFields() {
  Parent::initPersistFields();
  addField("category", TypeCaseString, Offset(category, GameBaseData));
  addField("className", TypeString, Offset(className, GameBaseData));
}

bool GameBaseData::onAdd() {
  if (!Parent::onAdd())
    return false;
  const char* native = getClassRep()->getClassName();
  const char* name = getName();
  if (name && name[0]) {
    bool linked;
    // Builds the chain native class, className, name. A datablock Blue with className Soldier
    // links native to Soldier, then Soldier to Blue. A className equal to the native name,
    // ignoring case, is left out so that no namespace is linked to itself.
    if (className && className[0] && dStricmp(className, native) != 0) {
      linked = Con::linkNamespaces(native, className);
      if (linked)
        linked = Con::linkNamespaces(className, name);
    } else {
      linked = Con::linkNamespaces(native, name);
    }
    // A failed link leaves the namespace as it was but does not stop the datablock from being
    // added.
    if (linked)
      setNamespace(Con::lookupNamespace(name));
  }
  if (!className || !className[0])
    className = StringTable->insert(native);
  return true;
}

void GameBaseData::unpackData(BitStream* stream) {
  Parent::unpackData(stream);
  packed = true;
}

bool GameBaseData::preload(bool server, char* errorBuffer, U32 errorSize) {
  if (!Parent::preload(server, errorBuffer, errorSize))
    return false;
  packed = false;
  return true;
}

// ---- GameBase ----------------------------------------------------------------------------------

GameBase::GameBase() : mProcessLink(this) {
  mTypeMask |= GameBaseObjectType;
  mNetworkFlags |= GhostableFlag;
  mNameTag = StringTable->insert("", true);
}

GameBase::~GameBase() {
  // Also done in onRemove, so unlinking has to tolerate an object that is already off its list.
  plUnlink();
  // processAfter registered the address of this member with the other object, which would
  // otherwise keep a pointer into freed memory.
  if (mAfterObject)
    mAfterObject->unregisterReference(&mAfterObject);
}

void GameBase::initPersistFields() {
  Parent::initPersistFields();
  addGroup("Misc");
  addField("nameTag", TypeCaseString, Offset(mNameTag, GameBase));
  addField("dataBlock", TypeGameBaseDataPtr, Offset(mDataBlock, GameBase));
  endGroup("Misc");
}

bool GameBase::onAdd() {
  if (!Parent::onAdd() || !mDataBlock)
    return false;
  if (isClientObject()) {
    gClientProcessList.addObject(this);
  } else {
    // Before registration setDataBlock only stores the pointer, so the server does the real setup
    // here. A ghost has had it already, because unpackUpdate reaches onNewDataBlock through
    // setDataBlock.
    if (!onNewDataBlock(mDataBlock))
      return false;
    gServerProcessList.addObject(this);
  }
  return true;
}

void GameBase::onRemove() {
  plUnlink();
  Parent::onRemove();
}

void GameBase::inspectPostApply() {
  Parent::inspectPostApply();
  setMaskBits(ExtendedInfoMask);
}

bool GameBase::onNewDataBlock(GameBaseData* data) {
  // Stored before the test, so passing null clears the current datablock as well as returning
  // false.
  mDataBlock = data;
  if (!mDataBlock)
    return false;
  setMaskBits(DataBlockMask);
  return true;
}

bool GameBase::setDataBlock(GameBaseData* data) {
  // Setting the datablock already in use succeeds without repeating the setup or marking it for
  // sending.
  if (isGhost() || isProperlyAdded()) {
    if (mDataBlock != data)
      return onNewDataBlock(data);
    return true;
  }
  mDataBlock = data;
  return true;
}

void GameBase::processTick(const Move*) { mLastDelta = 0; }

// Returns false once the object is deleted or due to be; the caller must not use it after that.
bool GameBase::runTick(const Move* move) {
  holdDelete();
  processTick(move);
  return releaseDelete();
}

void GameBase::holdDelete() {
  if (mTickDepth++ == 0)
    holdDeletion();
}

// Only the outermost release deletes. With runTick nested twice, the inner release takes the depth
// from 2 to 1 and merely reports a pending deletion; the outer one reaches 0 and carries it out.
bool GameBase::releaseDelete() {
  if (--mTickDepth != 0)
    return !isDeletionPending();
  if (!releaseDeletion())
    return true;
  deleteObject();
  // The object may no longer exist here, so no member can be read after deleteObject.
  return false;
}

void GameBase::interpolateTick(F32 delta) { mLastDelta = delta; }
void GameBase::advanceTime(F32) {}

void GameBase::setControllingClient(GameConnection* client) {
  // Handing over from one client to another calls setControl with 0 and then 1. Both run before
  // the member changes, so script still sees the old controller.
  if (isClientObject()) {
    if (mControllingClient)
      Con::executef(this, 2, "setControl", "0");
    if (client)
      Con::executef(this, 2, "setControl", "1");
  }
  mControllingClient = client;
  setMaskBits(ControlMask);
}

// The callback is invoked on the datablock with the object as its argument, so objects sharing a
// datablock share the handler. Ghosts stay silent, which keeps these calls on the server.
void GameBase::scriptOnAdd() {
  if (!isGhost() && mDataBlock)
    Con::executef(mDataBlock, 2, "onAdd", scriptThis());
}

void GameBase::scriptOnNewDataBlock() {
  if (!isGhost() && mDataBlock)
    Con::executef(mDataBlock, 2, "onNewDataBlock", scriptThis());
}

void GameBase::scriptOnRemove() {
  if (!isGhost() && mDataBlock)
    Con::executef(mDataBlock, 2, "onRemove", scriptThis());
}

void GameBase::processAfter(GameBase* obj) {
  // Skipping an unchanged target keeps the same address from being registered twice.
  if (mAfterObject != obj) {
    if (mAfterObject)
      mAfterObject->unregisterReference(&mAfterObject);
    mAfterObject = obj;
    if (obj)
      obj->registerReference(&mAfterObject);
  }
  // Two objects cannot each wait for the other: if A runs after B and B is then told to run after
  // A, A's older request is dropped.
  if (obj && obj->mAfterObject == this)
    obj->clearProcessAfter();
  (isGhost() ? gClientProcessList : gServerProcessList).markDirty();
}

void GameBase::clearProcessAfter() {
  if (mAfterObject)
    mAfterObject->unregisterReference(&mAfterObject);
  mAfterObject = nullptr;
}

// ---- Update priority ---------------------------------------------------------------------------

namespace {
// Being in view counts as much as ten skipped updates, since each skip adds 0.5 * 0.2 = 0.1. The
// skip term has no cap, so a low-scoring object still rises in time.
const F32 sUpFov = 1.0f;
const F32 sUpDistance = 0.4f;
const F32 sUpVelocity = 0.4f;
const F32 sUpSkips = 0.2f;
const F32 sUpInterest = 0.2f;
[[maybe_unused]] const F32 sUpOwnership = 0.2f;  // defined with the others; not in the sum
}  // namespace

F32 GameBase::getUpdatePriority(CameraScopeQuery* query, U32, S32 skips) {
  Point3F pos;
  getWorldBox().getCenter(&pos);
  Point3F d = pos - query->position;
  F32 distance = d.len();
  // Keeps the normalisation below from dividing by zero when the viewer is at the box centre.
  if (distance == 0.0f)
    distance = 0.001f;
  d *= 1.0f / distance;

  // Falls linearly to 0 at the visible range: at 25 of 100 units it is 0.75, which adds 0.3 to the
  // sum.
  const F32 wDistance =
      distance < query->visibleRange ? 1.0f - distance / query->visibleRange : 0.0f;
  // For unit vectors a larger dot product means a smaller angle, so this tests the view cone
  // without an arc cosine.
  const bool inView = mDot(d, query->direction) > query->cosHalfFov;
  const F32 wFov = inView ? 1.0f : 0.0f;
  // The velocity (a virtual call) is asked for only by the two terms that use it.
  const U32 type = getTypeMask();
  const bool isProjectile = !(type & PlayerObjectType) && (type & ProjectileObjectType);
  const Point3F velocity = inView || isProjectile ? getVelocity() : Point3F(0, 0, 0);
  F32 wVelocity = 0.0f;
  if (inView) {
    Point3F cross;
    mCross(query->direction, velocity, &cross);
    // Motion across the view relative to the visible range: 50 units per second sideways at range
    // 200 gives 0.25, adding 0.1.
    wVelocity = (cross.len() * query->halfFov) / (query->halfFov * query->visibleRange);
    if (wVelocity > 1.0f)
      wVelocity = 1.0f;
  }
  F32 wInterest = 0.0f;
  if (type & PlayerObjectType) {
    wInterest = 0.75f;
  } else if (isProjectile) {
    wInterest = 0.3f;
    // d points from viewer to object, so the negated product is positive only for an approaching
    // projectile. Closing at 10 units per second raises the interest from 0.3 to 2.3.
    const F32 dot = -mDot(d, velocity);
    if (dot > 0.0f)
      wInterest += 0.2f * dot;
  } else if (type & ItemObjectType) {
    wInterest = 0.25f;
  }
  const F32 wSkips = F32(skips) * 0.5f;
  return wFov * sUpFov + wDistance * sUpDistance + wVelocity * sUpVelocity + wSkips * sUpSkips +
         wInterest * sUpInterest;
}

// ---- Ghost update ------------------------------------------------------------------------------

namespace {

// Writes the bytes in a fixed order, so hosts of either endianness produce the same stream.
void writeFloatLE(BitStream* stream, F32 value) {
  U32 bits;
  memcpy(&bits, &value, 4);
  const U8 bytes[4] = {U8(bits), U8(bits >> 8), U8(bits >> 16), U8(bits >> 24)};
  stream->write(4, bytes);
}

F32 readFloatLE(BitStream* stream) {
  U8 bytes[4] = {0, 0, 0, 0};
  stream->read(4, bytes);
  // Widened to U32 before shifting, because a U8 promotes to int and a high byte shifted by 24
  // could overflow it.
  const U32 bits = U32(bytes[0]) | U32(bytes[1]) << 8 | U32(bytes[2]) << 16 | U32(bytes[3]) << 24;
  F32 value;
  memcpy(&value, &bits, 4);
  return value;
}

}  // namespace

U32 GameBase::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  Parent::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & ScaleMask)) {
    writeFloatLE(stream, mObjScale.x);
    writeFloatLE(stream, mObjScale.y);
    writeFloatLE(stream, mObjScale.z);
  }
  // The flag also covers a missing datablock, so the reader expects an id only when one was
  // written.
  if (stream->writeFlag((mask & DataBlockMask) && mDataBlock))
    stream->writeInt(S32(mDataBlock->getId() - FirstDataBlockId), DataBlockIdBits);
  return 0;
}

void GameBase::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag()) {
    Point3F scale;
    scale.x = readFloatLE(stream);
    scale.y = readFloatLE(stream);
    scale.z = readFloatLE(stream);
    setScale(scale);
  }
  if (stream->readFlag()) {
    const U32 id = U32(stream->readInt(DataBlockIdBits)) + FirstDataBlockId;
    GameBaseData* data = dynamic_cast<GameBaseData*>(Sim::findObject(id));
    // An unknown id, an object of another type and a refused datablock all end in the same
    // connection error.
    if (!data || !setDataBlock(data))
      NetConnection::setLastError("Invalid packet GameBase::unpackUpdate()");
  }
}

// ---- Debug drawing -----------------------------------------------------------------------------

void GameBase::drawBoundingBox(bool useRenderTransform) {
  // Without the depth test the boxes show through geometry in front of them.
  wiiglDisable(GL_DEPTH_TEST);
  const MatrixF& xform = useRenderTransform ? getRenderTransform() : getTransform();
  Point3F centre, half;
  wiiglPushMatrix();
  dglMultMatrix(&xform);
  mObjBox.getCenter(&centre);
  half = (mObjBox.max - mObjBox.min) * 0.5f;
  wiiglColor3f(1, 0, 1);
  dglWireCube(half, centre);
  wiiglPopMatrix();

  // The world box is already in world coordinates, so it is drawn after the object's matrix is
  // popped: cyan, against magenta for the object box.
  const Box3F& world = useRenderTransform ? getRenderWorldBox() : getWorldBox();
  world.getCenter(&centre);
  half = (world.max - world.min) * 0.5f;
  wiiglColor3f(0, 1, 1);
  dglWireCube(half, centre);
  wiiglEnable(GL_DEPTH_TEST);
}

// ---- Console methods ---------------------------------------------------------------------------

ConsoleMethod(GameBase, getDataBlock, S32, 2, 2, "()") {
  // Script gets 0 for no datablock, a value outside the datablock id range.
  return object->getDataBlock() ? S32(object->getDataBlock()->getId()) : 0;
}

// False means either a failed lookup, which is logged, or a datablock the object refused, which is
// not logged here.
ConsoleMethod(GameBase, setDataBlock, bool, 3, 3, "(datablock)") {
  GameBaseData* data;
  if (Sim::findObject(argv[2], data))
    return object->setDataBlock(data);
  Con::errorf("Could not find data block \"%s\"", argv[2]);
  return false;
}
