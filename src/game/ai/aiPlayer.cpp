// The AI player (aiPlayer.h): its move of each server tick and its script interface.
#include "game/ai/aiPlayer.h"

#include <math.h>

#include "console/console.h"
#include "game/ai/aiSteer_local.h"
#include "math/mConstants.h"
#include "scene/sceneContainer.h"

// Builds the player's move in three steps: turn towards the aim point, walk towards the
// destination, then test the line of sight to the aim object. The order matters, because the walk
// is expressed in the frame the body will have after the turn. Script callbacks run in between and
// may change the aim or the destination or delete the player, so each call is followed by a check
// that ends the tick at once. The console methods only set the state that the next tick reads.
IMPLEMENT_CO_NETOBJECT_V1(AIPlayer);

AIPlayer::AIPlayer() { mTypeMask |= AIPlayerObjectType; }

AIPlayer::~AIPlayer() = default;

void AIPlayer::setAimObject(GameBase* target, const Point3F& offset) {
  mAimObject = target;
  // Clearing the flag lets a new target that is already visible report onTargetEnterLOS at the
  // next sight test. No exit is reported for the old one.
  mTargetInLOS = false;
  mAimOffset = offset;
}

void AIPlayer::setAimLocation(const Point3F& loc) {
  // getAIMove prefers an aim object to a fixed location, so the object has to go for this point to
  // take effect.
  mAimObject = nullptr;
  mAimLocationSet = true;
  mAimLocation = loc;
  mAimOffset.set(0, 0, 0);
}

void AIPlayer::clearAim() {
  // With both aims gone a walking player faces its destination and a standing one levels its head.
  mAimObject = nullptr;
  mAimLocationSet = false;
  mAimOffset.set(0, 0, 0);
}

bool AIPlayer::getAIMove(Move* move) {
  *move = NullMove;
  MatrixF eye;
  getEyeTransform(&eye);
  const Point3F location = eye.getPosition();
  const F32 bodyYaw = mBodyRot.z;
  const F32 headPitch = mHeadRot.x;

  GameBase* aimObject = mAimObject;
  if (aimObject || mAimLocationSet || mMoveState == Moving) {
    if (aimObject)
      mAimLocation = aimObject->getPosition() + mAimOffset;
    else if (!mAimLocationSet)
      mAimLocation = mMoveDestination;
    const F32 dx = mAimLocation.x - location.x;
    const F32 dy = mAimLocation.y - location.y;
    // A point straight above or below the eye has no heading, so yaw and pitch stay at NullMove's
    // values.
    if (fabsf(dx) >= aiSteer::kEpsilon || fabsf(dy) >= aiSteer::kEpsilon) {
      move->yaw = aiSteer::turnTowards(bodyYaw, dx, dy);
      if (!aimObject && !mAimLocationSet) {
        move->pitch = -headPitch;  // facing the destination only: level the head
      } else {
        const F32 h = sqrtf(dx * dx + dy * dy);
        const F32 dz = mAimLocation.z - location.z;
        // atan2f(h, dz) is the angle from straight up, so level gives 0 and up is negative: a
        // point 10 away and 10 higher gives pi/4 - pi/2, about -0.785.
        const F32 pitch = atan2f(h, dz) - M_PI_F / 2;
        if (fabsf(pitch) > 0.01f)
          move->pitch = pitch - headPitch;
      }
    }
  } else {
    move->pitch = -headPitch;
  }

  if (mMoveState == Moving) {
    const F32 dx = mMoveDestination.x - location.x;
    const F32 dy = mMoveDestination.y - location.y;
    if (arrived(dx, dy)) {
      mMoveState = Stopped;
      // After a false result the player is gone, so no member may be touched.
      if (!aiSteer::callDatablock(this, "onReachDestination"))
        return true;
    } else {
      // Uses the heading after this tick's turn. With the body at yaw 0 and the destination due
      // +x, the turn is pi/2 and the local direction becomes (0, 1), straight ahead.
      Point3F local = aiSteer::toBodyFrame(aiSteer::walkDirection(dx, dy), bodyYaw + move->yaw);
      const F32 speed = speedAt(dx, dy);
      move->x = local.x * speed;
      move->y = local.y * speed;

      // The test comes after x and y are filled in, so the tick that reports being stuck still
      // carries its walking move.
      if (unmoved(location)) {
        if (!aiSteer::callDatablock(this, "onMoveStuck"))
          return true;
        mMoveState = Stopped;
      }
    }
  }

  // Read again, as the callbacks above may have changed or cleared the aim object.
  aimObject = mAimObject;
  if (aimObject && getContainer()) {
    getEyeTransform(&eye);
    Point3F target;
    aimObject->getWorldBox().getCenter(&target);
    RayInfo info;
    // A hit means something in the sight mask stands between the eye and the target. The flag is
    // changed before each callback, so a script that reads it there sees the new state.
    if (getContainer()->castRay(eye.getPosition(), target, aiSteer::kSightMask, &info)) {
      if (mTargetInLOS) {
        mTargetInLOS = false;
        if (!aiSteer::callDatablock(this, "onTargetExitLOS"))
          return true;
      }
    } else if (!mTargetInLOS) {
      mTargetInLOS = true;
      if (!aiSteer::callDatablock(this, "onTargetEnterLOS"))
        return true;
    }
  }

  aiSteer::imageTriggers(*this, move);
  return true;
}

// ---- Script interface ---------------------------------------------------------------------------

namespace {

// Points in and out of the script methods; missing components stay 0.
const char* const kAIPlayerPointFormat = "%g %g %g";

}  // namespace

ConsoleMethod(AIPlayer, stop, void, 2, 2, "()") { object->stopMove(); }

ConsoleMethod(AIPlayer, clearAim, void, 2, 2, "()") { object->clearAim(); }

ConsoleMethod(AIPlayer, setMoveSpeed, void, 3, 3, "(speed)") {
  object->setMoveSpeed(dAtof(argv[2]));
}

ConsoleMethod(AIPlayer, setMoveDestination, void, 3, 4, "(point[, slowdown])") {
  object->setMoveDestination(aiSteer::parsePoint(argv[2], kAIPlayerPointFormat),
                             argc > 3 ? dAtob(argv[3]) : true);
}

ConsoleMethod(AIPlayer, getMoveDestination, const char*, 2, 2, "()") {
  return aiSteer::pointText(object->getMoveDestination(), kAIPlayerPointFormat);
}

ConsoleMethod(AIPlayer, setAimLocation, void, 3, 3, "(point)") {
  object->setAimLocation(aiSteer::parsePoint(argv[2], kAIPlayerPointFormat));
}

ConsoleMethod(AIPlayer, getAimLocation, const char*, 2, 2, "()") {
  return aiSteer::pointText(object->getAimLocation(), kAIPlayerPointFormat);
}

ConsoleMethod(AIPlayer, setAimObject, void, 3, 4, "(object[, offset])") {
  // An object that is not a GameBase gives null, which clears the aim object and ignores the
  // offset.
  GameBase* target = dynamic_cast<GameBase*>(Sim::findObject(argv[2]));
  const Point3F offset =
      target && argc > 3 ? aiSteer::parsePoint(argv[3], kAIPlayerPointFormat) : Point3F(0, 0, 0);
  object->setAimObject(target, offset);
}

ConsoleMethod(AIPlayer, getAimObject, S32, 2, 2, "()") {
  GameBase* target = object->getAimObject();
  return target ? S32(target->getId()) : -1;
}
