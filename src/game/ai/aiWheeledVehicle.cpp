// The AI wheeled vehicle (aiWheeledVehicle.h): its move of each server tick, its steering and
// its script interface.
#include "game/ai/aiWheeledVehicle.h"

#include <math.h>

#include "console/console.h"
#include "game/ai/aiSteer_local.h"
#include "math/mConstants.h"
#include "math/mMathFn.h"

// Turns a destination into a steering change and a drive direction once per tick. getAIMove asks
// getSteeringAngle for the yaw first, because the drive direction is then rotated by an angle that
// includes it. getSteeringAngle remembers its last result and chooses by it, so an extra call
// within a tick can change the next answer. Arrival and stuck callbacks may delete the vehicle,
// and the tick ends at once when they do.
IMPLEMENT_CO_NETOBJECT_V1(AIWheeledVehicle);

AIWheeledVehicle::AIWheeledVehicle() = default;

AIWheeledVehicle::~AIWheeledVehicle() = default;

F32 AIWheeledVehicle::getSteeringAngle() {
  Point3F centre;
  getWorldBox().getCenter(&centre);
  const Box3F& box = getObjBox();
  const Point3F nose((box.min.x + box.max.x) * 0.5f, box.max.y,
                     (box.min.z + box.max.z) * 0.5f);
  const Point3F euler = getTransform().toEuler();
  Point3F noseOffset;
  MatrixF(euler).mulV(nose, &noseOffset);
  const Point3F front = centre + noseOffset;

  auto flat = [](const Point3F& p, const Point3F& q) {
    const F32 dx = p.x - q.x, dy = p.y - q.y;
    return sqrtf(dx * dx + dy * dy);
  };
  // The three sides of the triangle of nose, centre and destination, measured on the ground. With
  // a = 2, b = 10 and c squared = 104 the cosine is 0 and theta is pi/2. The angle has no sign;
  // the side is chosen separately below.
  const F32 a = flat(front, centre);
  const F32 b = flat(mMoveDestination, centre);
  const F32 c = flat(front, mMoveDestination);
  // A degenerate side (the destination at the centre, or a box without depth) has no angle:
  // no turn. Rounding can take the cosine just past +-1, where acos has none.
  F32 theta = 0.0f;
  if (a >= aiSteer::kEpsilon && b >= aiSteer::kEpsilon)
    theta = acosf(mClampF((a * a + b * b - c * c) / (2.0f * a * b), -1.0f, 1.0f));
  const F32 degrees = theta * 180.0f / M_PI_F;

  if (degrees < StraightAngle) {
    // The Recentre case sets mLastSteering to 0, so a nonzero value leads to one re-centring tick
    // and the next straight tick picks Straight.
    mSteerState = mLastSteering != 0.0f ? Recentre : Straight;
  } else {
    Point3F toNose;
    MatrixF(-euler).mulV(centre + nose - mMoveDestination, &toNose);
    mSteerState = toNose.x < 0 ? TurnPositive : TurnNegative;
  }

  const F32 current = mSteering.x;
  // Without a datablock the limit is 0, so a turn only asks for the wheels to go back to the
  // middle.
  const F32 limit = mDataBlock ? mDataBlock->maxSteeringAngle : 0.0f;
  // The result is a change, not an angle: with theta 1.2, limit 0.5 and a current angle of 0.2,
  // TurnPositive returns 0.3.
  const F32 wanted = theta < limit ? theta : limit;
  switch (mSteerState) {
    case TurnNegative:
      mLastSteering = -wanted - current;
      return mLastSteering;
    case TurnPositive:
      mLastSteering = wanted - current;
      return mLastSteering;
    case Recentre:
      mLastSteering = 0.0f;
      return -current;
    default:
      return 0.0f;
  }
}

bool AIWheeledVehicle::getAIMove(Move* move) {
  *move = NullMove;
  // While movement is disabled the drive state is left alone, so a drive under way goes on once it
  // is enabled again.
  if (mDisableMove) {
    mRigid.setAtRest();
    return true;
  }
  const Point3F location = getPosition();

  if (mMoveState == Moving) {
    // Evaluated before the arrival test, so the arriving tick still carries a steering change and
    // updates the steering state.
    move->yaw = getSteeringAngle();
    const F32 dx = mMoveDestination.x - location.x;
    const F32 dy = mMoveDestination.y - location.y;
    if (arrived(dx, dy)) {
      // Stopped is set before the call, so a destination set inside onReachDestination starts a
      // new drive that lasts.
      mMoveState = Stopped;
      if (!aiSteer::callDatablock(this, "onReachDestination"))
        return true;
    } else {
      // The drive direction turned by -(f + yaw), f the z of the forward axis.
      Point3F forward;
      getTransform().getColumn(1, &forward);
      const F32 f = forward.z;
      Point3F drive;
      MatrixF(Point3F(0, 0, -(f + move->yaw))).mulV(aiSteer::walkDirection(dx, dy), &drive);
      const F32 speed = speedAt(dx, dy);
      move->x = drive.x * speed;
      move->y = drive.y * speed;

      if (unmoved(location)) {
        if (!aiSteer::callDatablock(this, "onMoveStuck"))
          return true;
        // Set after the call, so a destination given inside onMoveStuck is stored but does not
        // keep the vehicle driving.
        mMoveState = Stopped;
      }
    }
  }

  // Reached only when no callback deleted the vehicle; the early returns leave NullMove's
  // triggers.
  aiSteer::imageTriggers(*this, move);
  return true;
}

// ---- Script interface ---------------------------------------------------------------------------

namespace {

// Destinations in and out of the script methods; missing components stay 0.
const char* const kAIWheeledPointFormat = "%f %f %f";

}  // namespace

ConsoleMethod(AIWheeledVehicle, stop, void, 2, 2, "") { object->stopMove(); }

ConsoleMethod(AIWheeledVehicle, setMoveSpeed, void, 3, 3, "") {
  object->setMoveSpeed(dAtof(argv[2]));
}

ConsoleMethod(AIWheeledVehicle, setMoveTolerance, void, 3, 3, "") {
  object->setMoveTolerance(dAtof(argv[2]));
}

ConsoleMethod(AIWheeledVehicle, setMoveDestination, void, 3, 4, "") {
  // Without the second argument the drive slows down near the destination.
  object->setMoveDestination(aiSteer::parsePoint(argv[2], kAIWheeledPointFormat),
                             argc > 3 ? dAtob(argv[3]) : true);
}

ConsoleMethod(AIWheeledVehicle, getMoveDestination, const char*, 2, 2, "") {
  return aiSteer::pointText(object->getMoveDestination(), kAIWheeledPointFormat);
}
