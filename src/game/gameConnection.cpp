// The game connection's handshake, connection life, control and camera objects, camera queries,
// black-out, lag detection and sounds (gameConnection.h). Moves, packets and events are in
// gameConnectionMoves.cpp, gameConnectionPackets.cpp and gameConnectionEvents.cpp.
#include "game/gameConnection.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "game/gameProcess.h"
#include "game/objects/shapeBase.h"
#include "gui/guiTSControl.h"
#include "net/serverQuery.h"
#include "math/mQuat.h"
#include "sound/audioDataBlock.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "scene/sceneGraph.h"

// Takes a connection from its connect request through to its removal, and decides which shapes its
// player drives and looks through. The accepting end checks game, versions, password and
// arguments, and script may still refuse; once established, the two ends take opposite ghosting
// roles. The control and camera slots both change through one helper that keeps each shape's
// controlling client in step with them. Camera queries start from the shape those slots select and
// follow the shapes it controls in turn. The chase view's delay queue is static, so it is shared
// by every connection. The script methods at the end mostly turn text arguments into calls on
// these members.
IMPLEMENT_CONOBJECT(GameConnection);

namespace {

// Compared byte for byte in readConnectRequest, so a change here makes builds with the old text
// and the new refuse each other with CHR_GAME.
const char kGameString[] = "Pelzor Game Engine Demo";

// Null becomes an empty string, so either way the caller owns a heap copy to release with dFree.
char* copyText(const char* text) { return dStrdup(text ? text : ""); }

}  // namespace

// Compared with the milliseconds since the last acknowledgement in detectLag; at 0 even one
// millisecond counts as lag.
S32 GameConnection::smLagThresholdMS = 0;
// The queue is a ring of camera transforms: the head is the slot written next, the tail the slot
// shown. Size 0 means no delay and no allocation.
S32 GameConnection::sChaseQueueSize = 0;
MatrixF* GameConnection::sChaseQueue = nullptr;
S32 GameConnection::sChaseQueueHead = 0;
S32 GameConnection::sChaseQueueTail = 0;

// The server query code gets the same version pair that the handshake sends and checks, so both
// judge compatibility by the same numbers.
void GameConnection::consoleInit() {
  Con::addVariable("Pref::Net::LagThreshold", TypeS32, &smLagThresholdMS);
  Con::addVariable("specialFog", TypeBool, &SceneGraph::useSpecial);
  setServerQueryProtocols(CurrentProtocolVersion, MinRequiredProtocolVersion);
}

GameConnection::GameConnection() = default;

// All three are private copies, made in setAuthInfo, in setConnectArgs or readConnectRequest, and
// in setJoinPassword.
GameConnection::~GameConnection() {
  delete mAuthInfo;
  freeConnectArgs();
  dFree(mJoinPassword);
}

// The cast yields null both when there is no connection and when it is of another class, so
// callers must test the result.
GameConnection* GameConnection::getConnectionToServer() {
  return dynamic_cast<GameConnection*>(NetConnection::getConnectionToServer());
}

namespace {

// Looks the connection up on every call, so nothing stale is kept across a disconnect. On false
// the transform has not been written.
bool viewControlCameraTransform(F32 dt, MatrixF* transform) {
  GameConnection* connection = GameConnection::getConnectionToServer();
  return connection && connection->getControlCameraTransform(dt, transform);
}

}  // namespace

// Copies the current set, replaces one entry and stores the whole set again, which keeps services
// installed by others.
void GameConnection::installViewServices() {
  GuiTSWorldServices services = GuiTSCtrl::worldServices();
  services.getControlCameraTransform = viewControlCameraTransform;
  GuiTSCtrl::setWorldServices(&services);
}

// A player riding a vehicle makes this true for both: the player as the control object, the
// vehicle as what it is mounted on.
bool GameConnection::isLocalControlOrCarrier(const ShapeBase* obj) {
  GameConnection* connection = getConnectionToServer();
  ShapeBase* control = connection ? connection->getControlObject() : nullptr;
  return obj && control && (control == obj || control->getObjectMount() == obj);
}

GameConnection* GameConnection::getLocalClientConnection() {
  return dynamic_cast<GameConnection*>(NetConnection::getLocalClientConnection());
}

// Stores a copy, so the caller keeps ownership of its own; null just clears the stored one.
void GameConnection::setAuthInfo(const AuthInfo* info) {
  delete mAuthInfo;
  mAuthInfo = info ? new AuthInfo(*info) : nullptr;
}

// ---- Handshake ---------------------------------------------------------------------------------

void GameConnection::freeConnectArgs() {
  for (U32 i = 0; i < mConnectArgc; i++) {
    dFree(mConnectArgv[i]);
    mConnectArgv[i] = nullptr;
  }
  mConnectArgc = 0;
}

void GameConnection::setConnectArgs(U32 argc, const char** argv) {
  freeConnectArgs();
  // Surplus arguments are dropped here because readConnectRequest refuses a request whose count is
  // above the same limit.
  if (argc > MaxConnectArgs)
    argc = MaxConnectArgs;
  for (U32 i = 0; i < argc; i++)
    mConnectArgv[i] = copyText(argv[i]);
  mConnectArgc = argc;
}

void GameConnection::setJoinPassword(const char* password) {
  dFree(mJoinPassword);
  mJoinPassword = copyText(password);
}

// The text waits in a fixed buffer until onRemove sends it and passes it to "onDrop". Going
// through "%s" keeps percent signs in the reason from being read as a format.
void GameConnection::setDisconnectReason(const char* reason) {
  dSprintf(mDisconnectReason, sizeof(mDisconnectReason), "%s", reason ? reason : "");
}

// The order and types written here are the wire format, and readConnectRequest must read them back
// identically: game text, current version, minimum version, password, argument count, arguments.
void GameConnection::writeConnectRequest(BitStream* stream) {
  Parent::writeConnectRequest(stream);
  stream->writeString(kGameString, BitStream::MaxStringLength);
  stream->write(U32(CurrentProtocolVersion));
  stream->write(U32(MinRequiredProtocolVersion));
  // An unset password still goes out as an empty string; leaving the field out would shift
  // everything after it.
  stream->writeString(mJoinPassword ? mJoinPassword : "", BitStream::MaxStringLength);
  stream->write(mConnectArgc);
  for (U32 i = 0; i < mConnectArgc; i++)
    stream->writeString(mConnectArgv[i], BitStream::MaxStringLength);
}

// Each check that fails sets a reason code and stops, so script sees only requests that passed all
// the built-in checks.
bool GameConnection::readConnectRequest(BitStream* stream, const char** rejectReason) {
  if (!Parent::readConnectRequest(stream, rejectReason))
    return false;
  char text[BitStream::StringBufferSize];
  stream->readString(text);
  // A stream that ran out is reported as the wrong game too.
  if (stream->getError() || dStrcmp(text, kGameString) != 0) {
    *rejectReason = "CHR_GAME";
    return false;
  }
  U32 current = 0, minimum = 0;
  stream->read(&current);
  stream->read(&minimum);
  char password[BitStream::StringBufferSize];
  stream->readString(password);
  // The two version ranges must overlap. With a server at current 12 and minimum 10, a client
  // whose current is 9 is too old, and one whose minimum is 13 is too new.
  if (current < MinRequiredProtocolVersion) {
    *rejectReason = "CHR_PROTOCOL_LESS";
    return false;
  }
  if (minimum > CurrentProtocolVersion) {
    *rejectReason = "CHR_PROTOCOL_GREATER";
    return false;
  }
  // Settles on the lower current version: a client at 11 and a server at 12 speak 11.
  setProtocolVersion(current < CurrentProtocolVersion ? current : U32(CurrentProtocolVersion));

  const char* serverPassword = Con::getVariable("Pref::Server::Password");
  // An empty server password admits everyone; otherwise the match is exact, including case.
  if (serverPassword[0] && dStrcmp(serverPassword, password) != 0) {
    *rejectReason = "CHR_PASSWORD";
    return false;
  }

  // Frees any arguments already held, since the loop below overwrites their slots.
  freeConnectArgs();
  U32 argc = 0;
  stream->read(&argc);
  // The count comes from the network and must be bounded before it indexes mConnectArgv; the same
  // bound keeps callArgv large enough.
  if (argc > MaxConnectArgs || stream->getError()) {
    *rejectReason = "CR_INVALID_ARGS";
    return false;
  }
  for (U32 i = 0; i < argc; i++) {
    stream->readString(text);
    mConnectArgv[i] = copyText(text);
    // The count rises with each copy, so freeConnectArgs releases exactly the copies made so far.
    mConnectArgc = i + 1;
  }
  // One test after the loop covers all the strings; the copies from a broken stream are thrown
  // away.
  if (stream->getError()) {
    freeConnectArgs();
    *rejectReason = "CR_INVALID_ARGS";
    return false;
  }
  // The local pair has no network address; it reads "local", as getAddress shows it.
  char address[256] = "local";
  if (!isLocalConnection()) {
    // The zero fill and the forced last byte keep the text terminated when the address fills the
    // buffer.
    dMemset(address, 0, sizeof(address));
    Net::addressToString(getNetAddress(), address);
    address[sizeof(address) - 1] = 0;
  }
  // Three more slots than the arguments need: the callback's name, the object's id and the
  // address.
  const char* callArgv[MaxConnectArgs + 3];
  callArgv[0] = "onConnectRequest";
  callArgv[1] = "";  // the object's id
  callArgv[2] = address;
  for (U32 i = 0; i < mConnectArgc; i++)
    callArgv[3 + i] = mConnectArgv[i];
  // Script has the last word: an empty result admits the client, while any text refuses it and
  // becomes the reason sent back.
  const char* result = Con::execute(this, S32(3 + mConnectArgc), callArgv);
  if (result && result[0]) {
    // The result lives in the console's return buffer; keep a copy that outlives the next call.
    static char sReason[NetConnection::ErrorBufferSize];
    dSprintf(sReason, sizeof(sReason), "%s", result);
    *rejectReason = sReason;
    return false;
  }
  return true;
}

void GameConnection::writeConnectAccept(BitStream* stream) {
  Parent::writeConnectAccept(stream);
  stream->write(getProtocolVersion());
}

bool GameConnection::readConnectAccept(BitStream* stream, const char** rejectReason) {
  if (!Parent::readConnectAccept(stream, rejectReason))
    return false;
  U32 version = 0;
  stream->read(&version);
  // The server answers with the lower of the two current versions, so an older client within its
  // range finds its own number here, and a newer one is refused.
  if (stream->getError() || version != CurrentProtocolVersion) {
    *rejectReason = "CHR_PROTOCOL";
    return false;
  }
  setProtocolVersion(version);
  return true;
}

// ---- Connection life ---------------------------------------------------------------------------

bool GameConnection::onAdd() { return Parent::onAdd(); }

// Script's "onDrop" runs before the control object is released, so the callback can still ask what
// the client was controlling.
void GameConnection::onRemove() {
  if (isNetworkConnection())
    sendDisconnectPacket(mDisconnectReason);
  // Only a client's end that was established: a refused or never connected one had no
  // "onConnect" to pair an "onDrop" with.
  if (!isConnectionToServer() && isEstablished())
    Con::executef(this, 2, "onDrop", mDisconnectReason);
  // Read only after the callback, which may have changed the control object.
  if (ShapeBase* control = mControlObject)
    control->setControllingClient(nullptr);
  // Datablocks waiting for their preload are members of this group and go with it.
  mDataBlockLoadList.clear();
  Parent::onRemove();
}

// `initiated` is true on the end that asked to connect. That end receives ghosts and the other
// sends them, so the two branches must stay mirror images.
void GameConnection::onConnectionEstablished(bool initiated) {
  if (initiated) {
    setGhostFrom(false);
    setGhostTo(true);
    setSendingEvents(true);
    setTranslatesStrings(true);
    setIsConnectionToServer();
    // Registered before the callback so that script finds this connection through
    // getServerConnection inside "onConnectionAccepted".
    NetConnection::setConnectionToServer(this);
    Con::printf("Connection established %d", S32(getId()));
    Con::executef(this, 1, "onConnectionAccepted");
  } else {
    setGhostFrom(true);
    setGhostTo(false);
    setSendingEvents(true);
    setTranslatesStrings(true);
    // Joins the client group before "onConnect", so a callback that walks the group already meets
    // the new client.
    if (Sim::gClientGroup)
      Sim::gClientGroup->addObject(this);
    const char* argv[MaxConnectArgs + 2];
    argv[0] = "onConnect";
    argv[1] = "";
    for (U32 i = 0; i < mConnectArgc; i++)
      argv[2 + i] = mConnectArgv[i];
    Con::execute(this, S32(2 + mConnectArgc), argv);
  }
}

// The client's end tells script at once. The server's end only stores the reason, which reaches
// script later through "onDrop" in onRemove.
void GameConnection::onTimedOut() {
  if (isConnectionToServer()) {
    Con::printf("Connection to server timed out");
    Con::executef(this, 1, "onConnectionTimedOut");
  } else {
    Con::printf("Client %d timed out.", S32(getId()));
    setDisconnectReason("TimedOut");
  }
}

void GameConnection::onConnectTimedOut() { Con::executef(this, 1, "onConnectRequestTimedOut"); }

void GameConnection::onDisconnect(const char* reason) {
  if (isConnectionToServer()) {
    Con::printf("Connection with server lost.");
    Con::executef(this, 2, "onConnectionDropped", reason ? reason : "");
  } else {
    Con::printf("Client %d disconnected.", S32(getId()));
    setDisconnectReason(reason);
  }
}

void GameConnection::onConnectionRejected(const char* reason) {
  Con::executef(this, 2, "onConnectRequestRejected", reason ? reason : "");
}

// Shares the callback of a rejected request, so script handles both failures in one place.
void GameConnection::handleStartupError(const char* reason) {
  Con::executef(this, 2, "onConnectRequestRejected", reason ? reason : "");
}

// Ends by deleting the connection, so callers must not rely on it afterwards. On the server's end
// script gets only the general reason; the detailed message goes to the log.
void GameConnection::connectionError(const char* message) {
  if (isConnectionToServer()) {
    Con::printf("Connection error: %s.", message);
    Con::executef(this, 2, "onConnectionError", message);
  } else {
    Con::printf("Client %d packet error: %s.", S32(getId()), message);
    setDisconnectReason("Packet Error.");
  }
  deleteObject();
}

// ---- Control and camera ------------------------------------------------------------------------

void GameConnection::setObjectSlot(SimObjectPtr<ShapeBase>& slot, SimObjectPtr<ShapeBase>& other,
                                   ShapeBase* obj) {
  if (slot.getObject() == obj)
    return;
  // A shape that also sits in the other slot keeps this connection as its controlling client.
  // Clearing the camera slot while the same shape is the control object therefore releases
  // nothing.
  if (ShapeBase* old = slot; old && old != other.getObject())
    old->setControllingClient(nullptr);
  if (obj) {
    // A shape driven by another shape is detached from it first, so that it does not have two
    // controllers.
    if (ShapeBase* controller = obj->getControllingObject())
      controller->setControlObject(nullptr);
    GameConnection* client = obj->getControllingClient();
    if (client && client != this) {
      // The other client gives the shape up through its own setter, which also updates its scope
      // object.
      if (client->getControlObject() == obj)
        client->setControlObject(nullptr);
      else
        client->setCameraObject(nullptr);
    }
    // Must follow the other client's release, because that release sets the shape's controlling
    // client to null.
    obj->setControllingClient(this);
  }
  slot = obj;
}

void GameConnection::updateScopeObject() {
  if (ShapeBase* camera = mCameraObject)
    setScopeObject(camera);
  else
    setScopeObject(mControlObject.getObject());
}

void GameConnection::setControlObject(ShapeBase* obj) {
  if (mControlObject.getObject() == obj)
    return;
  setObjectSlot(mControlObject, mCameraObject, obj);
  // While a camera object is set it stays the scope object, so a change of control does not move
  // the scope.
  if (mCameraObject.isNull())
    setScopeObject(mControlObject.getObject());
}

void GameConnection::setCameraObject(ShapeBase* obj) {
  if (mCameraObject.getObject() == obj)
    return;
  setObjectSlot(mCameraObject, mControlObject, obj);
  updateScopeObject();
  // Only the client's end draws the view, so only there does the new camera shape's default field
  // of view take effect. Clearing the camera object leaves it alone.
  if (ShapeBase* camera = mCameraObject; camera && isConnectionToServer())
    GameSetCameraFov(camera->getDefaultCameraFov());
}

// The control object wins in first person or when no camera object is set. Without a control
// object the camera object is returned even in first person, and the result is null when both
// slots are empty.
ShapeBase* GameConnection::getCameraObject() {
  if (ShapeBase* control = mControlObject; control && (mCameraObject.isNull() || mFirstPerson))
    return control;
  return mCameraObject;
}

// For a player who controls a vehicle that controls nothing, this returns the vehicle. The field
// of view methods all work on this shape.
ShapeBase* GameConnection::getCameraChainEnd() {
  ShapeBase* obj = getCameraObject();
  if (!obj)
    return nullptr;
  // A chain of control objects ends at a shape that controls nothing; the count guards a
  // cycle, which no legal set-up makes.
  for (U32 guard = 0; guard < 64; guard++) {
    ShapeBase* next = obj->getControlObject();
    if (!next)
      break;
    obj = next;
  }
  return obj;
}

bool GameConnection::getControlCameraTransform(F32 dt, MatrixF* mat) {
  ShapeBase* obj = getCameraObject();
  if (!obj)
    return false;
  ShapeBase* cObj = obj;
  // Unlike getCameraChainEnd, this walks the whole chain but moves the view only to shapes that
  // ask for their own eye point. If a player controls a vehicle that controls a turret and only
  // the vehicle asks, the view is the vehicle's.
  for (U32 guard = 0; guard < 64; guard++) {
    ShapeBase* next = cObj->getControlObject();
    if (!next)
      break;
    cObj = next;
    if (cObj->useObjsEyePoint())
      obj = cObj;
  }

  // mCameraPos blends from 0 in first person to 1 in third person and is clamped at both ends.
  // With a speed of 10 and a dt of 0.032 each call adds 0.32, so the change takes four calls:
  // 0.32, 0.64, 0.96, 1. A dt of 0 skips this step.
  const bool firstPersonView = mFirstPerson || obj->onlyFirstPerson();
  if (dt != 0) {
    if (firstPersonView) {
      if (mCameraPos > 0) {
        mCameraPos -= mCameraSpeed * dt;
        if (mCameraPos < 0)
          mCameraPos = 0;
      }
    } else if (mCameraPos < 1) {
      mCameraPos += mCameraSpeed * dt;
      if (mCameraPos > 1)
        mCameraPos = 1;
    }
  }

  // First person bypasses the queue, since a delayed eye view would lag behind the player's own
  // aim.
  if (sChaseQueueSize == 0 || firstPersonView) {
    obj->getCameraTransform(&mCameraPos, mat);
    return true;
  }
  // The newest transform goes in at the head and the view takes the tail, the oldest one held.
  obj->getCameraTransform(&mCameraPos, &sChaseQueue[sChaseQueueHead]);
  *mat = sChaseQueue[sChaseQueueTail];
  if (dt != 0) {
    // When the head catches up with the tail, the tail moves on and the oldest entry is dropped.
    // With size 3, calls 1 to 3 show the transform of call 1, call 4 shows that of call 2 and call
    // 5 that of call 3: a steady delay of two. A dt of 0 moves neither index, so extra queries do
    // not shorten the delay.
    if (++sChaseQueueHead >= sChaseQueueSize)
      sChaseQueueHead = 0;
    if (sChaseQueueHead == sChaseQueueTail && ++sChaseQueueTail >= sChaseQueueSize)
      sChaseQueueTail = 0;
  }
  return true;
}

// True only when a new queue was allocated; an unchanged size and switching the queue off both
// answer false.
bool GameConnection::setChaseQueueSize(S32 size) {
  // A script argument: a huge one would ask for gigabytes the delay could never use.
  if (size > MaxChaseQueueSize)
    size = MaxChaseQueueSize;
  if (size == sChaseQueueSize)
    return false;
  delete[] sChaseQueue;
  sChaseQueue = nullptr;
  // Both indices restart at 0, as the old ones could lie beyond the end of a smaller queue.
  sChaseQueueHead = sChaseQueueTail = 0;
  // A negative size is no queue: the chase view is off.
  sChaseQueueSize = size > 0 ? size : 0;
  if (sChaseQueueSize == 0)
    return false;
  sChaseQueue = new MatrixF[U32(sChaseQueueSize)];
  for (S32 i = 0; i < sChaseQueueSize; i++)
    sChaseQueue[i].identity();
  return true;
}

// Leaves `fov` untouched when it answers false.
bool GameConnection::getControlCameraFov(F32* fov) {
  ShapeBase* obj = getCameraChainEnd();
  if (!obj)
    return false;
  *fov = obj->getCameraFov();
  return true;
}

bool GameConnection::isValidControlCameraFov(F32 fov) {
  ShapeBase* obj = getCameraChainEnd();
  return obj && obj->isValidCameraFov(fov);
}

bool GameConnection::setControlCameraFov(F32 fov) {
  ShapeBase* obj = getCameraChainEnd();
  if (!obj)
    return false;
  fov = mClampF(fov, 1.0f, 179.0f);
  obj->setCameraFov(fov);
  // Read back because the shape may apply a value other than the one requested.
  const F32 applied = obj->getCameraFov();
  // The update flag is raised only when the whole degree changes: 90.2 to 90.8 raises nothing,
  // 90.8 to 91.1 does.
  if (S32(applied) != S32(mCameraFov))
    mUpdateCameraFov = true;
  mCameraFov = applied;
  return true;
}

// Asks the selected camera shape itself, not the end of its control chain as the field of view
// methods do.
bool GameConnection::getControlCameraVelocity(Point3F* vel) {
  ShapeBase* obj = getCameraObject();
  if (!obj)
    return false;
  *vel = obj->getVelocity();
  return true;
}

// The view does not jump: getControlCameraTransform moves mCameraPos toward the new mode over the
// following calls.
void GameConnection::setFirstPerson(bool firstPerson) {
  mFirstPerson = firstPerson;
  mUpdateFirstPerson = true;
}

// ---- Black-out, lag, sounds ------------------------------------------------------------------

void GameConnection::setBlackOut(bool toBlack, S32 durationMs) {
  mFadeToBlack = toBlack;
  mBlackOutStartTimeMS = Sim::getCurrentTime();
  mBlackOutTimeMS = durationMs;
  // Without a duration the final value applies at once; getBlackOut arrives at the same value
  // through its last branch.
  if (durationMs <= 0)
    mBlackOut = toBlack ? 1.0f : 0.0f;
}

F32 GameConnection::getBlackOut() {
  const U32 now = Sim::getCurrentTime();
  // The sign is tested before the cast, as a negative duration would turn into a huge unsigned
  // one.
  if (mBlackOutTimeMS > 0 && now < mBlackOutStartTimeMS + U32(mBlackOutTimeMS)) {
    // A 2000 ms fade asked after 500 ms has t = 0.25, giving 0.25 when fading to black and 0.75
    // when fading back. Once the time is up the end value holds.
    const F32 t = F32(now - mBlackOutStartTimeMS) / F32(mBlackOutTimeMS);
    mBlackOut = mFadeToBlack ? t : 1.0f - t;
  } else {
    mBlackOut = mFadeToBlack ? 1.0f : 0.0f;
  }
  return mBlackOut;
}

void GameConnection::detectLag() {
  // The signed cast makes an acknowledgement time later than now negative, which counts as no lag.
  const S32 sinceAck = S32(Sim::getCurrentTime() - mLastAckTime);
  if (sinceAck > smLagThresholdMS) {
    // Script is called only when the state changes, not on each check; mLagIconShown remembers
    // what it was last told.
    if (!mLagIconShown) {
      mLagIconShown = true;
      Con::executef(this, 2, "setLagIcon", "true");
    }
  } else if (mLagIconShown) {
    mLagIconShown = false;
    Con::executef(this, 2, "setLagIcon", "false");
  }
}

// ---- Script methods ------------------------------------------------------------------------------

namespace {

// Null when the object found is not a ShapeBase, so script callers cannot hand over an object of
// the wrong class.
ShapeBase* findShape(const char* name) {
  return dynamic_cast<ShapeBase*>(Sim::findObject(name));
}

AudioProfile* findProfile(const char* name) {
  return dynamic_cast<AudioProfile*>(Sim::findObject(name));
}

}  // namespace

ConsoleMethod(GameConnection, setJoinPassword, void, 3, 3, "") { object->setJoinPassword(argv[2]); }

// The first two entries are the method name and the object, so 3 to 17 entries carry 1 to 15
// connect arguments.
ConsoleMethod(GameConnection, setConnectArgs, void, 3, 17, "") {
  object->setConnectArgs(U32(argc - 2), argv + 2);
}

ConsoleMethod(GameConnection, transmitDataBlocks, void, 3, 3, "") {
  object->transmitDataBlocks(U32(dAtoi(argv[2])));
}

ConsoleMethod(GameConnection, activateGhosting, void, 2, 2, "") { object->activateGhosting(); }
ConsoleMethod(GameConnection, resetGhosting, void, 2, 2, "") { object->resetGhosting(); }

ConsoleMethod(GameConnection, setControlObject, bool, 3, 3, "") {
  ShapeBase* shape = findShape(argv[2]);
  // A name that finds no shape leaves the current control object in place, so script cannot
  // release control by passing 0.
  if (!shape)
    return false;
  object->setControlObject(shape);
  return true;
}

ConsoleMethod(GameConnection, getControlObject, S32, 2, 2, "") {
  ShapeBase* shape = object->getControlObject();
  return shape ? S32(shape->getId()) : 0;
}

ConsoleMethod(GameConnection, isAIControlled, bool, 2, 2, "") { return object->isAIControlled(); }

ConsoleMethod(GameConnection, play2D, bool, 3, 3, "") {
  AudioProfile* profile = findProfile(argv[2]);
  if (!profile)
    return false;
  object->play2D(profile);
  return true;
}

ConsoleMethod(GameConnection, play3D, bool, 4, 4, "") {
  AudioProfile* profile = findProfile(argv[2]);
  if (!profile)
    return false;
  // These defaults stand for whatever numbers the text leaves out: "10 20 5" plays at that point
  // without rotation.
  Point3F pos(0, 0, 0);
  AngAxisF aa(Point3F(0, 0, 1), 0);
  dSscanf(argv[3], "%g %g %g %g %g %g %g", &pos.x, &pos.y, &pos.z, &aa.axis.x, &aa.axis.y,
          &aa.axis.z, &aa.angle);
  MatrixF mat;
  aa.setMatrix(&mat);
  mat.setColumn(3, pos);
  object->play3D(profile, &mat);
  return true;
}

// Acts on the shared queue, so the connection it is called on makes no difference.
ConsoleMethod(GameConnection, chaseCam, bool, 3, 3, "") {
  return GameConnection::setChaseQueueSize(dAtoi(argv[2]));
}

ConsoleMethod(GameConnection, setControlCameraFov, void, 3, 3, "") {
  // The text is read as a whole number, so "90.7" sets 90.
  object->setControlCameraFov(F32(dAtoi(argv[2])));
}

ConsoleMethod(GameConnection, getControlCameraFov, F32, 2, 2, "") {
  F32 fov = 0;
  return object->getControlCameraFov(&fov) ? fov : 0.0f;
}

ConsoleMethod(GameConnection, setBlackOut, void, 4, 4, "") {
  object->setBlackOut(dAtob(argv[2]), dAtoi(argv[3]));
}

// Ignored on the client's end of a connection.
ConsoleMethod(GameConnection, setMissionCRC, void, 3, 3, "") {
  if (!object->isConnectionToServer())
    object->postMissionCRC(U32(dAtoi(argv[2])));
}

ConsoleMethod(GameConnection, delete, void, 2, 3, "") {
  // The reason must be stored before the deletion, because onRemove sends it. Without an argument
  // the reason already stored is used.
  if (argc == 3)
    object->setDisconnectReason(argv[2]);
  object->deleteObject();
}

ConsoleMethod(GameConnection, startRecording, void, 3, 3, "") {
  char path[1024];
  Con::expandScriptFilename(path, sizeof(path), argv[2]);
  object->startDemoRecord(path);
}

ConsoleMethod(GameConnection, stopRecording, void, 2, 2, "") { object->stopRecording(); }

ConsoleMethod(GameConnection, playDemo, bool, 3, 3, "") { return object->playDemo(argv[2]); }

ConsoleMethod(GameConnection, isDemoPlaying, bool, 2, 2, "") { return object->isPlayingBack(); }
ConsoleMethod(GameConnection, isDemoRecording, bool, 2, 2, "") { return object->isRecording(); }

ConsoleMethod(GameConnection, listClassIDs, void, 2, 2, "") {
  Con::printf("--------------- Class ID Listing ----------------");
  Con::printf(" id    |   name");
  const U32 group = object->getNetClassGroup();
  // Only classes of the group are made (and destroyed at once): one that can be created is
  // listed, and nothing else of the program is constructed for the listing.
  for (AbstractClassRep* rep = AbstractClassRep::getClassList(); rep; rep = rep->getNextClass()) {
    const S32 id = rep->getClassId(group);
    // A negative id means the class has no place in this connection's group.
    if (id < 0)
      continue;
    ConsoleObject* instance = rep->create();
    if (instance)
      Con::printf("%7.7d| %s", id, rep->getClassName());
    delete instance;
  }
}

// Accepts a call without an object, since it looks the connection up itself. Failure is -1 here,
// whereas the object getters return 0.
ConsoleMethod(GameConnection, getServerConnection, S32, 1, 2, "") {
  if (GameConnection* conn = GameConnection::getConnectionToServer())
    return S32(conn->getId());
  Con::errorf("GameConnection::getServerConnection - no connection available.");
  return -1;
}

ConsoleMethod(GameConnection, setCameraObject, S32, 3, 3, "") {
  ShapeBase* shape = findShape(argv[2]);
  if (!shape)
    return 0;
  object->setCameraObject(shape);
  return 1;
}

// Returns the shape currently selected for the view, which in first person is the control object
// even when a camera object has been set.
ConsoleMethod(GameConnection, getCameraObject, S32, 2, 2, "") {
  ShapeBase* shape = object->getCameraObject();
  return shape ? S32(shape->getId()) : 0;
}

// View and scope fall back to the control object.
ConsoleMethod(GameConnection, clearCameraObject, void, 2, 2, "") {
  object->setCameraObject(nullptr);
}

ConsoleMethod(GameConnection, isFirstPerson, bool, 2, 2, "") { return object->isFirstPerson(); }

ConsoleMethod(GameConnection, setFirstPerson, void, 3, 3, "") {
  object->setFirstPerson(dAtob(argv[2]));
}
