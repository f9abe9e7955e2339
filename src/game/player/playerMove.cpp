// Player move handling: one tick's move into head and body rotation and a new velocity, the jump
// rule, and the dismount test (player.h). Speeds in world units per second, angles in radians;
// acc below is the change of velocity over one 8 ms tick.
#include <math.h>

#include "collision/earlyOutPolyList.h"
#include "console/console.h"
#include "game/gameConnection.h"
#include "game/player/player.h"
#include "math/mMathFn.h"
#include "scene/sceneContainer.h"
#include "sound/audio.h"

// Turns one tick of input into motion. updateMove first turns head and body, then builds the
// wanted run direction from the new heading, asks findContact what the player stands on, and adds
// up gravity, running, jumping and outside forces into the velocity, which speed limits, buoyancy
// and drag then trim. It changes the velocity but does not move the player. Script or contact
// handling may delete the player during the tick, so it returns at once when that happens. The
// dismount test stands apart and only queries the world.
const F32 Player::sFallingThreshold = -10.0f;

namespace {

constexpr F32 kMoveTickSec = 0.008f;
constexpr F32 kTwoPi = F32(2.0 * M_PI);
constexpr F32 kPi = F32(M_PI);
// Ticks off a jump surface before a jump is refused; a jump sets the count to it at once.
constexpr U32 kJumpContactTicks = 8;
constexpr F32 kStandJumpSpeed = 0.5f;  // below it a jump starts the standing jump animation

// Move angles above pi stand for the negative angle 2 pi less.
F32 moveAngle(F32 a) { return a > kPi ? a - kTwoPi : a; }

// Into [0, 2 pi); fmod so that a wild heading cannot loop for long.
F32 wrapHeading(F32 a) {
  // The usual case returns without the cost or rounding of fmodf.
  if (a >= 0.0f && a < kTwoPi)
    return a;
  // fmodf keeps the sign of its argument, so -1 stays -1 and needs the added turn to become about
  // 5.28.
  a = fmodf(a, kTwoPi);
  if (a < 0.0f)
    a += kTwoPi;
  // A tiny negative angle plus 2 pi can round to 2 pi itself, which lies outside the range and
  // becomes 0 here.
  return a >= kTwoPi ? a - kTwoPi : a;
}

bool finite(const Point3F& p) { return isfinite(p.x) && isfinite(p.y) && isfinite(p.z); }

}  // namespace

bool Player::canJump() {
  // The contact count allows a jump for a few ticks after leaving the surface. updateMove sets it
  // to the limit on a jump, so no second jump follows until a jump surface resets it to 0.
  return mState == StateMove && mDamageState == Enabled && !mMount.object && mJumpDelay == 0 &&
         getEnergyLevel() >= mDataBlock->minJumpEnergy &&
         mTicksSinceJumpContact < kJumpContactTicks;
}

void Player::updateMove(const Move* move) {
  // Kept because the ghost update sends the last move to other clients.
  mLastMove = *move;
  const PlayerData* db = mDataBlock;
  const bool enabled = mDamageState == Enabled;
  if (enabled) {
    setImageTriggerState(0, move->trigger[0]);
    setImageTriggerState(1, move->trigger[1]);
  }

  // Head and body rotation.
  if (enabled) {
    // Holds the old head rotation for now; the new one is subtracted below, leaving the way back
    // from new to old.
    mInterp.headVec = mHeadRot;
    const F32 previousHeading = mBodyRot.z;
    mHeadRot.x = mClampF(mHeadRot.x + moveAngle(move->pitch), db->minLookAngle, db->maxLookAngle);
    const F32 yaw = moveAngle(move->yaw);
    const GameConnection* client = getControllingClient();
    // Free look needs a mount at node 0 or a controlling client in third person.
    const bool freeLook = move->freeLook && ((mMount.object && mMount.node == 0) ||
                                             (client && !client->isFirstPerson()));
    if (freeLook) {
      mHeadRot.z = mClampF(mHeadRot.z + yaw, -db->maxFreelookAngle, db->maxFreelookAngle);
    } else {
      mBodyRot.z += yaw;
      // The head swings back towards straight ahead.
      mHeadRot.z *= 0.5f;
      if (mControlObject)
        mHeadRot.x *= 0.5f;
    }
    mBodyRot.z = wrapHeading(mBodyRot.z);
    mInterp.rot = mBodyRot;
    // Interpolation turns the short way back to the previous heading.
    F32 back = previousHeading - mBodyRot.z;
    // From 6.2 to 0.1 the raw difference is 6.1; less 2 pi it is about -0.18, the short way.
    if (back > kPi)
      back -= kTwoPi;
    else if (back < -kPi)
      back += kTwoPi;
    mInterp.rotVec.set(0, 0, back);
    mInterp.head = mHeadRot;
    mInterp.headVec -= mHeadRot;
  }

  // The wanted movement in world space and its top speed.
  Point3F moveVec(0, 0, 0);
  F32 topSpeed = 0;
  if (mState == StateMove && enabled) {
    const MatrixF turn(Point3F(0, 0, mBodyRot.z));
    Point3F xAxis, yAxis;
    turn.getColumn(0, &xAxis);
    turn.getColumn(1, &yAxis);
    moveVec = xAxis * move->x + yAxis * move->y;
    // Underwater speeds apply from nine tenths coverage on.
    const bool under = mWaterCoverage >= 0.9f;
    const F32 forward = under ? db->maxUnderwaterForwardSpeed : db->maxForwardSpeed;
    const F32 backward = under ? db->maxUnderwaterBackwardSpeed : db->maxBackwardSpeed;
    const F32 side = (under ? db->maxUnderwaterSideSpeed : db->maxSideSpeed) * mFabs(move->x);
    // The larger share wins; they are not added. With forward 10, side 8 and a move of (1, 0.5)
    // the top speed is max(5, 8) = 8.
    topSpeed = move->y > 0 ? getMax(forward * move->y, side)
                           : getMax(backward * mFabs(move->y), side);
    // Moving ends a landing or any later action so that a run animation is picked.
    if (moveVec.x + moveVec.y + moveVec.z != 0.0f &&
        mActionAnim.action > PlayerData::StandJumpAnim)
      mActionAnim.action = PlayerData::NullAnimation;
  }

  Point3F acc(0, 0, mGravity * mGravityMod * kMoveTickSec);

  bool runSurface = false, jumpSurface = false;
  Point3F contactNormal(0, 0, 0);
  if (!mMount.object) {
    findContact(&runSurface, &jumpSurface, &contactNormal);
    // The contact search can end in the player's deletion, after which no member may be touched.
    if (isDeletedDuringTick())
      return;
  }
  // Remembered because a jump is still allowed shortly after the surface is gone.
  if (jumpSurface)
    mJumpNormal = contactNormal;

  if (runSurface) {
    mTicksOffGround = 0;
    // Gravity into the surface is taken by the ground.
    const F32 pv = -mDot(acc, contactNormal);
    if (pv > 0) {
      // Cancels the part of gravity that points into the surface and leaves 0.002 outward.
      acc += contactNormal * (pv + 0.002f);
      if (acc.len() < 0.0001f)
        acc.set(0, 0, 0);
    }
    Point3F runVec(0, 0, 0);
    // Too little energy leaves runVec at zero, so the code below brakes the player instead of
    // driving it.
    if (getEnergyLevel() >= db->minRunEnergy) {
      if (topSpeed != 0)
        setEnergyLevel(getEnergyLevel() - db->runEnergyDrain);
      runVec = moveVec;
    }
    // Along the surface: the normal without its part across the run direction.
    F32 len = runVec.len();
    if (len != 0) {
      Point3F perp;
      mCross(runVec, Point3F(0, 0, 1), &perp);
      perp /= len;
      const Point3F along = contactNormal - perp * mDot(perp, contactNormal);
      // Running along y up a 30 degree slope with normal (0, -0.5, 0.87) turns (0, 1, 0) into (0,
      // 0.75, 0.43). Scaling to topSpeed afterwards makes the climb as fast as level running.
      runVec -= along * mDot(runVec, along);
      len = runVec.len();
      if (len != 0)
        runVec *= topSpeed / len;
    }
    Point3F change = runVec - (mVelocity + acc);
    // The force limits how much velocity can change in a tick: 900 / 9 x 0.008 = 0.8 units per
    // second. Braking is held to the same limit.
    F32 most = db->runForce / mMass * kMoveTickSec;
    if (mState == StateRecover)
      most *= db->recoverRunForceScale;
    const F32 changeLen = change.len();
    if (changeLen > most)
      change *= most / changeLen;
    acc += change;
    if (PlayerData::isJumpAction(mActionAnim.action))
      mActionAnim.action = PlayerData::NullAnimation;
  } else {
    mTicksOffGround++;
  }

  if (move->trigger[2] && !mMount.object && canJump()) {
    const F32 up = mVelocity.z;
    // A player already rising faster than this gets no jump, and the jump counters stay as they
    // are.
    if (up <= db->maxJumpSpeed) {
      // Full strength up to minJumpSpeed, then falling linearly to none at maxJumpSpeed: with
      // limits 10 and 20, rising at 15 gives half. PlayerData::preload keeps the divisor above
      // zero.
      const F32 share = up <= db->minJumpSpeed
                            ? 1.0f
                            : 1.0f - (up - db->minJumpSpeed) / (db->maxJumpSpeed - db->minJumpSpeed);
      Point3F dir = moveVec;
      const F32 dirLen = dir.len();
      if (dirLen != 0)
        dir /= dirLen;
      const F32 k = 0.25f * getScale().z + 0.75f;
      const F32 impulse = db->jumpForce / mMass;
      const F32 c = mDot(dir, mJumpNormal);
      acc.z += share * impulse * mJumpNormal.z * k;
      // Sideways push comes only from a surface that leans towards the wanted direction; on level
      // ground the product is 0.
      if (c > 0) {
        acc.x += c * dir.x * impulse;
        acc.y += c * dir.y * impulse;
      }
      mJumpDelay = db->jumpDelay;
      setEnergyLevel(getEnergyLevel() - db->jumpEnergyDrain);
      const U32 action = mVelocity.len() < kStandJumpSpeed ? PlayerData::StandJumpAnim
                                                           : PlayerData::JumpAnim;
      setActionThread(action, true, false, true, false, false);
      mTicksSinceJumpContact = kJumpContactTicks;
    }
  } else if (jumpSurface) {
    // The delay runs down only on ticks spent on a jump surface, not in the air.
    if (mJumpDelay > 0)
      mJumpDelay--;
    mTicksSinceJumpContact = 0;
  } else {
    mTicksSinceJumpContact++;
  }

  // The physical zones' push.
  acc += mAppliedForce / mMass * kMoveTickSec;
  mVelocity += acc;

  const F32 h = mSqrt(mVelocity.x * mVelocity.x + mVelocity.y * mVelocity.y);
  if (h > db->horizResistSpeed) {
    F32 s = getMin(h, db->horizMaxSpeed);
    // With maximum 80, resist speed 38 and factor 0.3, a speed of 100 is cut to 80 and then loses
    // 0.008 x 0.3 x 42 = 0.1. Scaling x and y alike keeps the direction.
    s -= kMoveTickSec * db->horizResistFactor * (s - db->horizResistSpeed);
    mVelocity.x *= s / h;
    mVelocity.y *= s / h;
  }
  // Limits rising only; falling speed is not capped here.
  if (mVelocity.z > db->upResistSpeed) {
    if (mVelocity.z > db->upMaxSpeed)
      mVelocity.z = db->upMaxSpeed;
    mVelocity.z -= kMoveTickSec * db->upResistFactor * (mVelocity.z - db->upResistSpeed);
  }
  if (mBuoyancy != 0) {
    // A player standing almost still on the ground is not lifted unless the buoyancy exceeds 1. At
    // exactly 1 the term below cancels gravity.
    const bool resting = mBuoyancy <= 1.0f && runSurface &&
                         mVelocity.x * mVelocity.x <= 0.0001f &&
                         mVelocity.y * mVelocity.y <= 0.0001f &&
                         mVelocity.z * mVelocity.z <= 0.0001f;
    if (!resting)
      mVelocity.z -= kMoveTickSec * mGravityMod * mBuoyancy * mGravity;
  }
  mVelocity -= mVelocity * mDrag * kMoveTickSec;

  // A NaN force (a zone's, a datablock's) would otherwise sweep a NaN box.
  if (!finite(mVelocity)) {
    // The flag keeps a persistent bad force from filling the log every tick.
    if (!mWarnedBadVelocity)
      Con::warnf("Player %d (%s): the velocity is not finite; it is set to zero", S32(getId()),
                 db->getName() ? db->getName() : "");
    mWarnedBadVelocity = true;
    mVelocity.set(0, 0, 0);
  }

  if (runSurface) {
    mFalling = false;
  } else {
    Point3F local;
    mWorldToObj.mulV(mVelocity, &local);
    mFalling = local.z < sFallingThreshold;
  }

  if (isServerObject()) {
    if (move->trigger[2] && mMount.object) {
      // The script may delete the player, hence the check before the liquid callbacks.
      Con::executef(mDataBlock, 2, "doDismount", scriptThis());
      if (isDeletedDuringTick())
        return;
    }
    liquidCallbacks(&mInLiquid);
  } else if (!mInLiquid && mWaterCoverage >= 1.0f) {
    // Entering takes full coverage and leaving takes less than 0.8, so bobbing between the two
    // does not toggle the state.
    mInLiquid = true;
  } else if (mInLiquid && mWaterCoverage < 0.8f) {
    mInLiquid = false;
    if (mVelocity.len() >= db->exitSplashSoundVelocity && !mMount.object &&
        db->sound[PlayerData::ExitWater])
      alxPlay(db->sound[PlayerData::ExitWater], &getTransform());
  }
}

bool Player::checkDismountPosition(const MatrixF& oldMat, const MatrixF& mat) {
  ShapeBase* mount = mMount.object;
  // Both are taken out of the queries so that the rider and its mount do not block the test. Each
  // disable needs its enable below, so do not return in between.
  disableCollision();
  if (mount)
    mount->disableCollision();
  // A player outside any container is tested against the global one of its own side.
  Container* container = getContainer();
  if (!container)
    container = isServerObject() ? &gServerContainer : &gClientContainer;

  bool free = false;
  const Point3F from = oldMat.getPosition();
  const Point3F to = mat.getPosition();
  RayInfo ray;
  // The ray checks the way out, and the box then checks the room at the destination only. Rotation
  // is ignored, since the box stays axis-aligned.
  if (!container->castRay(from, to, sCollisionMoveMask, &ray)) {
    const Box3F box(mObjBox.min + to, mObjBox.max + to);
    EarlyOutPolyList list;
    setBoxPlanes(&list.mPlaneList, box);
    free = !container->buildPolyList(box, sCollisionMoveMask, &list, nullptr, nullptr);
  }

  enableCollision();
  if (mount)
    mount->enableCollision();
  return free;
}

// The coordinates start at zero, so any that cannot be parsed stay 0.
ConsoleMethod(Player, checkDismountPoint, bool, 4, 4, "(oldPos, pos)") {
  Point3F oldPos(0, 0, 0), pos(0, 0, 0);
  dSscanf(argv[2], "%g %g %g", &oldPos.x, &oldPos.y, &oldPos.z);
  dSscanf(argv[3], "%g %g %g", &pos.x, &pos.y, &pos.z);
  MatrixF oldMat(true), mat(true);
  oldMat.setColumn(3, oldPos);
  mat.setColumn(3, pos);
  return object->checkDismountPosition(oldMat, mat);
}
