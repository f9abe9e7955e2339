// The AI client (aiClient.h): the steering tick, the mode machine and the script interface.
#include "game/ai/aiClient.h"

#include <math.h>

#include "console/console.h"
#include "console/simBase.h"
#include "game/ai/aiDrive.h"
#include "game/ai/aiSteer_local.h"
#include "game/player/player.h"
#include "math/mConstants.h"
#include "scene/sceneContainer.h"

// Steers an AI-controlled player by building one move per call of getMoveList: it turns to the aim
// location, walks towards the destination, then tests the line of sight and hands over the
// triggers. The mode is changed both by setMoveMode and by getMoveList, which finds arrival and
// being stuck by itself. Script callbacks run in the middle of these steps and may delete the
// client, so throwCallback tells whether it survived. The console methods at the end check the
// connection's type and pass the call on.
IMPLEMENT_CONOBJECT(AIClient);

AIClient::AIClient() = default;

AIClient::~AIClient() = default;

bool AIClient::throwCallback(const char* name) {
  // The SimObjectPtr becomes null if the script deletes this client. On false the caller must
  // return without touching a member.
  SimObjectPtr<AIClient> self(this);
  Con::executef(this, 1, name);
  return !self.isNull();
}

void AIClient::setMoveSpeed(F32 speed) { mMoveSpeed = AIDrive::clampSpeed(speed); }

void AIClient::setMoveMode(S32 mode) {
  if (mode < Stopped || mode > Stuck)
    mode = Stopped;
  // Asking for the current mode again raises no callback.
  if (mode == mMoveMode)
    return;
  const S32 old = mMoveMode;
  if (old == Stopped)
    mLastLocationSet = false;  // a new walk
  // Stored before the callback so that the script sees the new mode and may change it again; old
  // is kept to tell onUnStuck from onMove.
  mMoveMode = mode;
  if (mode == Stuck)
    throwCallback("onStuck");
  else if (mode == Moving)
    throwCallback(old == Stuck ? "onUnStuck" : "onMove");
  else
    throwCallback("onStop");
}

void AIClient::setMoveTolerance(F32 tolerance) {
  mMoveTolerance = AIDrive::clampTolerance(tolerance);
}

void AIClient::setMoveDestination(const Point3F& dest) {
  mMoveDestination = dest;
  // The aim follows the destination until setAimLocation ends that. Its z of 0 is what levels the
  // head in getMoveList.
  if (mAimToDestination)
    mAimLocation.set(dest.x, dest.y, 0);
}

void AIClient::setAimLocation(const Point3F& loc) {
  mAimLocation = loc;
  mAimToDestination = false;
}

void AIClient::clearAim() {
  mAimLocation.set(0, 0, 0);
  mAimToDestination = true;
}

void AIClient::setTargetObject(ShapeBase* target) {
  const ShapeBase* current = mTargetObject;
  // A different or null target clears the flag so that the enter callback can fire anew; setting
  // the same target again keeps it.
  if (!target || !current || target->getId() != current->getId())
    mTargetInLOS = false;
  mTargetObject = target;
}

S32 AIClient::getTargetObject() const {
  const ShapeBase* target = mTargetObject;
  return target ? S32(target->getId()) : -1;
}

void AIClient::getMoveList(Move** moves, U32* count) {
  // The caller gets a pointer to this member, which the next call overwrites. Without a player or
  // when stopped it still gets one move, the null one, and pending triggers are kept.
  mMove = NullMove;
  *moves = &mMove;
  *count = 1;
  mPlayer = dynamic_cast<Player*>(getControlObject());
  if (!mPlayer || mMoveMode == Stopped)
    return;
  SimObjectPtr<AIClient> self(this);
  // A callback may delete the player while the client lives on, so it needs a guard of its own.
  SimObjectPtr<Player> player(mPlayer);

  mLocation = mPlayer->getPosition();
  const F32 bodyYaw = mPlayer->getBodyRotation().z;
  const F32 headPitch = mPlayer->getHeadRotation().x;

  // Turn towards the aim location.
  F32 frameYaw = bodyYaw;
  F32 dx = mAimLocation.x - mLocation.x;
  F32 dy = mAimLocation.y - mLocation.y;
  // On top of the aim location there is no direction to turn to, so the yaw stays as it is.
  if (fabsf(dx) >= aiSteer::kEpsilon || fabsf(dy) >= aiSteer::kEpsilon)
    mMove.yaw = aiSteer::turnTowards(bodyYaw, dx, dy, &frameYaw);
  // The pitch takes the aim location's horizontal distance from the world origin, not from the
  // player: an aim at z 0 (as aiming at the destination makes) levels the head.
  const F32 h = sqrtf(mAimLocation.x * mAimLocation.x + mAimLocation.y * mAimLocation.y);
  // The pitch is a change relative to the head's present one. At z 0 atan2f gives pi/2 and the
  // move is -headPitch; at z = h the target is -pi/4.
  if (h >= aiSteer::kEpsilon)
    mMove.pitch = atan2f(h, mAimLocation.z) - M_PI_F / 2 - headPitch;

  dx = mMoveDestination.x - mLocation.x;
  dy = mMoveDestination.y - mLocation.y;
  // Tested per axis, so the goal is a square: with tolerance 0.25, offsets of 0.2 and 0.2 count as
  // arrived though the distance is 0.28. A speed near zero counts as arrival too.
  if ((fabsf(dx) <= mMoveTolerance && fabsf(dy) <= mMoveTolerance) ||
      fabsf(mMoveSpeed) < aiSteer::kEpsilon) {
    // Set directly, since setMoveMode would raise onStop as well.
    mMoveMode = Stopped;
    if (!throwCallback("onReachDestination"))
      return;
  } else {
    Point3F dir = aiSteer::walkDirection(dx, dy);
    dir *= mMoveSpeed;
    // Move's x and y are relative to the body, so the world direction is turned by frameYaw.
    const Point3F local = aiSteer::toBodyFrame(dir, frameYaw);
    mMove.x = local.x;
    mMove.y = local.y;

    if (AIDrive::unmoved(mLocation, &mLastLocation, &mLastLocationSet)) {
      // Only the change raises onStuck, not each tick spent stuck.
      if (mMoveMode != Stuck) {
        mMoveMode = Stuck;
        if (!throwCallback("onStuck"))
          return;
      }
    } else {
      const bool wasStuck = mMoveMode == Stuck;
      mMoveMode = Moving;
      if (wasStuck && !throwCallback("onUnStuck"))
        return;
    }
  }

  // Line of sight to the destination.
  if (!player.isNull()) {
    if (Container* container = player->getContainer()) {
      RayInfo info;
      const bool hit = container->castRay(mLocation, mMoveDestination, aiSteer::kSightMask, &info);
      // The flag remembers the last result, so a callback comes only when the line opens or
      // closes.
      if (!hit && !mTargetInLOS) {
        mTargetInLOS = true;
        if (!throwCallback("onTargetEnterLOS"))
          return;
      } else if (hit && mTargetInLOS) {
        mTargetInLOS = false;
        if (!throwCallback("onTargetExitLOS"))
          return;
      }
    }
  }

  for (U32 i = 0; i < Move::MaxTriggerKeys; i++) {
    mMove.trigger[i] = mTriggers[i];
    // A trigger lasts for one move and must be set again for the next.
    mTriggers[i] = false;
  }
}

void AIClient::onAdd(const char* scriptClass) {
  const char* current = getClassName();
  // The namespace is switched before onAdd is called, so that the script class's own onAdd can
  // answer.
  if (scriptClass && scriptClass[0] && dStricmp(scriptClass, current) != 0 &&
      Con::linkNamespaces(current, scriptClass))
    setNamespace(Con::lookupNamespace(scriptClass));
  Con::executef(this, 1, "onAdd");
}

AIClient* AIClient::addPlayer(const char* name, const char* scriptClass) {
  AIClient* client = new AIClient;
  if (!client->registerObject()) {
    delete client;
    return nullptr;
  }
  // No remote end exists, so ghosting and events are off.
  client->setGhostFrom(false);
  client->setGhostTo(false);
  client->setSendingEvents(false);
  client->setTranslatesStrings(true);
  client->setEstablished();
  if (Sim::gClientGroup)
    Sim::gClientGroup->addObject(client);
  // Both onConnect and onAdd run script that may delete the client; the guard turns the result
  // into null.
  SimObjectPtr<AIClient> alive(client);
  Con::executef(client, 2, "onConnect", name);
  if (alive.isNull())
    return nullptr;
  client->onAdd(scriptClass ? scriptClass : "AIClient");
  return alive;
}

// ---- Script interface ---------------------------------------------------------------------------
//
// The methods live in AIConnection's namespace. On a plain AI connection they change nothing
// and answer the neutral value.

namespace {

// Points in and out of the script methods; missing components stay 0.
const char* const kPointFormat = "%f %f %f";

AIClient* asClient(AIConnection* conn, const char* method) {
  // A plain AIConnection gets a warning and null, so each caller must test the result.
  AIClient* client = dynamic_cast<AIClient*>(conn);
  if (!client)
    Con::warnf("AIConnection::%s: %d is not an AI client", method, S32(conn->getId()));
  return client;
}


}  // namespace

ConsoleFunction(aiAddPlayer, S32, 2, 3, "(name[, scriptClass])") {
  AIClient* client = AIClient::addPlayer(argv[1], argc > 2 ? argv[2] : nullptr);
  return client ? S32(client->getId()) : 0;
}

ConsoleMethod(AIConnection, setMoveSpeed, void, 3, 3, "(speed)") {
  if (AIClient* client = asClient(object, "setMoveSpeed"))
    client->setMoveSpeed(dAtof(argv[2]));
}

ConsoleMethod(AIConnection, stop, void, 2, 2, "()") {
  if (AIClient* client = asClient(object, "stop"))
    client->setMoveMode(AIClient::Stopped);
}

ConsoleMethod(AIConnection, move, void, 2, 2, "()") {
  if (AIClient* client = asClient(object, "move"))
    client->setMoveMode(AIClient::Moving);
}

ConsoleMethod(AIConnection, moveForward, void, 2, 2, "()") {
  AIClient* client = asClient(object, "moveForward");
  ShapeBase* control = client ? client->getControlObject() : nullptr;
  if (!control)
    return;
  Point3F dest = control->getPosition();
  // The goal lies 100 units along the world's y axis, whichever way the player faces.
  dest.y += 100.0f;
  client->setMoveDestination(dest);
}

ConsoleMethod(AIConnection, setMoveDestination, void, 3, 3, "(point)") {
  if (AIClient* client = asClient(object, "setMoveDestination")) {
    Point3F dest(0, 0, 0);
    // Only x and y are read; a missing one stays 0, as does z.
    dSscanf(argv[2], "%f %f", &dest.x, &dest.y);
    client->setMoveDestination(dest);
  }
}

ConsoleMethod(AIConnection, getMoveDestination, const char*, 2, 2, "()") {
  AIClient* client = asClient(object, "getMoveDestination");
  return client ? aiSteer::pointText(client->getMoveDestination(), kPointFormat) : "";
}

ConsoleMethod(AIConnection, setAimLocation, void, 3, 3, "(point)") {
  if (AIClient* client = asClient(object, "setAimLocation"))
    client->setAimLocation(aiSteer::parsePoint(argv[2], kPointFormat));
}

ConsoleMethod(AIConnection, getAimLocation, const char*, 2, 2, "()") {
  AIClient* client = asClient(object, "getAimLocation");
  return client ? aiSteer::pointText(client->getAimLocation(), kPointFormat) : "";
}

ConsoleMethod(AIConnection, getLocation, const char*, 2, 2, "()") {
  AIClient* client = asClient(object, "getLocation");
  return client ? aiSteer::pointText(client->getLocation(), kPointFormat) : "";
}

ConsoleMethod(AIConnection, setTargetObject, void, 3, 3, "(object)") {
  // An unknown object, or one that is no ShapeBase, becomes null and clears the target.
  if (AIClient* client = asClient(object, "setTargetObject"))
    client->setTargetObject(dynamic_cast<ShapeBase*>(Sim::findObject(argv[2])));
}

ConsoleMethod(AIConnection, getTargetObject, S32, 2, 2, "()") {
  AIClient* client = asClient(object, "getTargetObject");
  // 0 means not an AI client, while an AI client without a target answers -1.
  return client ? client->getTargetObject() : 0;
}

ConsoleMethod(AIConnection, missionCycleCleanup, void, 2, 2, "()") {
  if (AIClient* client = asClient(object, "missionCycleCleanup"))
    client->missionCycleCleanup();
}
