// Player animation: the action thread and its choice from the ground speed, the arm and head
// look threads, footsteps raised by the animation, the death animation's ground motion and fall
// onto the ground, recoil and standing up after unmounting (player.h).
//
// Thread positions run 0..1 over a sequence; time scales are multiples of the sequence's own
// speed; the action's groundSpeed is world units per second of the sequence.
#include <math.h>

#include "console/console.h"
#include "fx/particleEmitter.h"
#include "game/player/player.h"
#include "graphics/materialPropertyMap.h"
#include "interior/interiorInstance.h"
#include "math/mMathFn.h"
#include "scene/decalManager.h"
#include "scene/sceneContainer.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"
#include "terrain/terrainBlock.h"

namespace {

// Length of one fall step in fallToGround, in seconds. A negative dt there takes one whole step;
// otherwise dt scales it, so 0.5 gives 0.004.
constexpr F32 kAnimTickSec = 0.008f;
constexpr S32 kNewAnimationTickTime = 4;  // ticks before a new action may be picked
constexpr F32 kJumpTransitionTime = 0.15f;
constexpr bool kUseAnimationTransitions = true;
constexpr F32 kPickThreshold = 0.1f;  // least object-space speed along a direction that counts
constexpr U32 kFootRayMask = 0x4 | InteriorObjectType | VehicleObjectType;  // 0x1000c
constexpr U32 kDeathRayMask = StaticObjectType | 0x4 | InteriorObjectType | StaticShapeObjectType;
constexpr F32 kDeathMaxHeight = 2.2f;  // a corpse this high above the ground is drawn plainly
constexpr U32 kFootTerrainType = 0x4;
// Footstep sound kinds of the material property map; the vehicle's is fixed.
constexpr S32 kSoundKindVehicle = 2;

// Looks the map up by name at each call, so nothing is cached across a reload. Null when there is
// no such object; footstep tests for that before using it.
const MaterialPropertyMap* propertyMap() {
  MaterialPropertyMap* map = nullptr;
  Sim::findObject("MaterialPropertyMap", map);
  return map;
}

}  // namespace

bool Player::isSeatedPose(const char* name) {
  return name && (dStricmp(name, "Sitting") == 0 || dStricmp(name, "Scoutroot") == 0);
}

// Moves from toward to by at most rate and stops on the target instead of passing it: 0.9 toward
// 1.0 at rate 0.25 gives 1.0. The rate must not be negative, or the value would move away.
void Player::accel(F32& from, F32 to, F32 rate) {
  if (from < to)
    from = getMin(from + rate, to);
  else
    from = getMax(from - rate, to);
}

// ---- actions -----------------------------------------------------------------------------------

bool Player::setArmThread(U32 action) {
  if (!mDataBlock || action >= mDataBlock->actionCount || !mArmAnim.thread || !mShapeInstance)
    return false;
  const S32 seq = mDataBlock->actionList[action].sequence;
  // False here also means the sequence is already playing, so a repeated request neither restarts
  // the arm nor marks ActionMask again.
  if (seq == -1 || mShapeInstance->getSequence(mArmAnim.thread) == seq)
    return false;
  mShapeInstance->setSequence(mArmAnim.thread, seq, 0);
  mArmAnim.action = action;
  setMaskBits(ActionMask);
  return true;
}

namespace {
// The first action from index 1 on with that name (ignoring case), or NullAnimation.
U32 findAction(const PlayerData* data, const char* name) {
  if (!data || !name)
    return PlayerData::NullAnimation;
  // Entries without a name are skipped, and index 0 cannot be reached by name.
  for (U32 i = 1; i < data->actionCount; i++)
    if (data->actionList[i].name && dStricmp(data->actionList[i].name, name) == 0)
      return i;
  return PlayerData::NullAnimation;
}
}  // namespace

bool Player::setArmThread(const char* name) {
  const U32 action = findAction(mDataBlock, name);
  return action != PlayerData::NullAnimation && setArmThread(action);
}

// Asking for the action already current returns early unless forceSet is given.
// pickActionAnimation relies on this: it may choose the same action tick after tick without
// restarting it from its first frame.
void Player::setActionThread(U32 action, bool forward, bool hold, bool wait, bool firstPerson,
                             bool forceSet) {
  if (!mDataBlock || (action == mActionAnim.action && !forceSet))
    return;
  if (action >= PlayerData::NumActionAnims) {
    Con::errorf("Player::setActionThread(%d): Player action out of range", S32(action));
    return;
  }
  // An index past the list (a received 9-bit value reaches 511) starts nothing.
  if (action >= mDataBlock->actionCount)
    return;
  const ActionAnimation& anim = mDataBlock->actionList[action];
  // An action without a sequence leaves the previous one running and its state untouched.
  if (anim.sequence == -1)
    return;
  // The state is recorded before the thread is checked, so it is kept even when there is no shape
  // or thread to play it on.
  mActionAnim.action = action;
  mActionAnim.forward = forward;
  mActionAnim.firstPerson = firstPerson;
  mActionAnim.holdAtEnd = hold;
  // Holding implies waiting: an action that stays on its last frame must first be allowed to get
  // there.
  mActionAnim.waitForEnd = hold ? true : wait;
  // Makes updateAnimation advance the thread on the server too, where it would otherwise stand
  // still.
  mActionAnim.animateOnServer = firstPerson;
  mActionAnim.delayTicks = kNewAnimationTickTime;
  mActionAnim.atEnd = false;
  if (!mShapeInstance || !mActionAnim.thread)
    return;
  // A backward action starts at the end of the sequence and runs toward 0.
  const F32 start = forward ? 0.0f : 1.0f;
  // Ghosts blend into the new sequence over a short time, while the server switches at once.
  if (isGhost()) {
    if (kUseAnimationTransitions) {
      mShapeInstance->setTimeScale(mActionAnim.thread, forward ? 1.0f : -1.0f);
      const F32 time = PlayerData::isJumpAction(action) ? kJumpTransitionTime
                                                        : sAnimationTransitionTime;
      mShapeInstance->transitionToSequence(mActionAnim.thread, anim.sequence, start, time, true);
    }
  } else {
    mShapeInstance->setSequence(mActionAnim.thread, anim.sequence, start);
  }
}

// Plays forward. True means the name was found, even if that action was already current and kept
// running.
bool Player::setActionThread(const char* name, bool hold, bool wait, bool firstPerson) {
  const U32 action = findAction(mDataBlock, name);
  if (action == PlayerData::NullAnimation)
    return false;
  setActionThread(action, true, hold, wait, firstPerson, false);
  setMaskBits(ActionMask);
  return true;
}

// Runs in a fixed order: note whether the action has ended, raise footsteps, count down the mount
// wait, pick a new action if allowed, then set the time scale for whatever action is now current.
void Player::updateActionThread() {
  if (mActionAnim.action != PlayerData::NullAnimation && mActionAnim.thread && mShapeInstance) {
    const F32 pos = mShapeInstance->getPos(mActionAnim.thread);
    // The comparison is exact: position 1 going forward or 0 going backward counts as the end,
    // nothing short of it.
    mActionAnim.atEnd = mActionAnim.forward ? pos == 1.0f : pos == 0.0f;
  }

  if (isGhost() && mShapeInstance) {
    // Trigger 1 is the left foot, 2 the right; both read and cleared, the left first.
    if (mShapeInstance->getTriggerState(1))
      footstep(true);
    if (mShapeInstance->getTriggerState(2))
      footstep(false);
  }

  // Being mounted ends the wait at once; otherwise it drops by one per call. While it lasts,
  // delayTicks below stands still, so the current action is not replaced.
  if (mMountWaitTicks != 0)
    mMountWaitTicks = mMount.object ? 0 : mMountWaitTicks - 1;

  bool pick = mActionAnim.action == PlayerData::NullAnimation;
  // A waiting action blocks picking until its end, and a held one blocks it until another
  // setActionThread call. For the rest delayTicks counts down: set to 4, it allows a pick on the
  // fourth counted call and on each one after that.
  if (!pick && !(mActionAnim.waitForEnd && !mActionAnim.atEnd) && !mActionAnim.holdAtEnd) {
    if (mMountWaitTicks == 0)
      mActionAnim.delayTicks--;
    pick = mActionAnim.delayTicks <= 0;
  }
  if (pick) {
    // Actions past the fixed table report their end to script before they are replaced.
    if (isServerObject() && mActionAnim.action >= PlayerData::NumTableActionAnims && mDataBlock)
      Con::executef(mDataBlock, 2, "animationDone", scriptThis());
    // The script callback may have deleted this player, so nothing more may be touched in that
    // case.
    if (isDeletedDuringTick())
      return;
    pickActionAnimation();
  }

  // The landing action keeps the time scale it already has. The index check also covers the case
  // where no valid action was picked.
  if (!mDataBlock || !mShapeInstance || !mActionAnim.thread ||
      mActionAnim.action == PlayerData::LandAnim ||
      mActionAnim.action >= mDataBlock->actionCount)
    return;
  const ActionAnimation& anim = mDataBlock->actionList[mActionAnim.action];
  F32 scale = 1.0f;
  // Matches the feet to the ground: moving at 4 along the action's direction with a groundSpeed of
  // 8 plays at 0.5. The result is capped at maxTimeScale, and a zero groundSpeed is left at 1 to
  // avoid dividing by it.
  if (anim.scalesWithVelocity && anim.groundSpeed != 0.0f) {
    Point3F vel;
    mWorldToObj.mulV(mVelocity, &vel);
    scale = getMin(mFabs(mDot(vel, anim.direction) / anim.groundSpeed), mDataBlock->maxTimeScale);
  }
  // The scale is a magnitude, so the playing direction is put back here as its sign.
  mShapeInstance->setTimeScale(mActionAnim.thread, mActionAnim.forward ? scale : -scale);
}

void Player::pickActionAnimation() {
  if (mState != StateMove || mDamageState != Enabled || !mDataBlock)
    return;
  const U32 current = mActionAnim.action;
  // On a mount, a leftover movement action is replaced by the root; other actions, such as a
  // seated pose, are left alone.
  if (mMount.object) {
    if (current >= PlayerData::RunForwardAnim && current < PlayerData::NumTableActionAnims)
      setActionThread(PlayerData::RootAnim, true, false, false, false, false);
    return;
  }

  U32 action = PlayerData::RootAnim;
  bool forward = true;
  // Falling comes before any movement. A player off the ground for 30 ticks or more who is not
  // falling gets the root action.
  if (mFalling) {
    action = PlayerData::FallAnim;
  } else if (mTicksOffGround < 30) {
    Point3F vel;
    mWorldToObj.mulV(mVelocity, &vel);
    // Starting at the threshold lets slow drift fall through to the root action. The comparisons
    // are strict, so on a tie the earlier direction wins.
    F32 best = kPickThreshold;
    for (U32 i = PlayerData::RunForwardAnim; i <= PlayerData::SideLeftAnim; i++) {
      const ActionAnimation& anim = mDataBlock->actionList[i];
      if (anim.sequence == -1 || anim.groundSpeed == 0.0f)
        continue;
      const F32 d = mDot(vel, anim.direction);
      if (d > best) {
        best = d;
        action = i;
        forward = true;
      }
      // The side action also serves the opposite direction, played backward. If its direction is
      // (-1, 0, 0) and the velocity (3, 0, 0), d is -3 and -d beats the threshold.
      if (i == PlayerData::SideLeftAnim && -d > best) {
        best = -d;
        action = i;
        forward = false;
      }
    }
  }
  setActionThread(action, forward, false, false, false, false);
}

// ---- look threads ------------------------------------------------------------------------------

void Player::updateLookAnimation() {
  if (!mShapeInstance || !mDataBlock)
    return;
  // Clamped because the head may turn beyond the range the sequence covers; a missing thread is
  // skipped.
  auto place = [&](TSThread* thread, F32 target) {
    if (thread)
      mShapeInstance->setPos(thread, mClampF(target, 0.0f, 1.0f));
  };
  // Maps pitch onto the thread: with min -1 and delta 2, a pitch of 0 gives 0.5. While another
  // object is controlled the arm rests at the middle.
  place(mArmAnim.thread, mControlObject ? 0.5f : (mHeadRot.x - mArmRange.min) / mArmRange.delta);
  place(mHeadVThread, (mHeadRot.x - mHeadVRange.min) / mHeadVRange.delta);
  const F32 look = mDataBlock->maxLookAngle;
  // Maps -look..look to 0..1, so a turn of 0.5 with a limit of 1 gives 0.75. A zero limit would
  // divide by zero and gives the centre instead.
  place(mHeadHThread, look != 0.0f ? (mHeadRot.z + look) / (2.0f * look) : 0.5f);
}

// ---- death -------------------------------------------------------------------------------------

bool Player::inDeathAnim() const {
  return mActionAnim.thread && mDataBlock && mActionAnim.action < mDataBlock->actionCount &&
         mDataBlock->actionList[mActionAnim.action].isDeath;
}

bool Player::inSittingAnim() const {
  return mActionAnim.thread && mDataBlock && mActionAnim.action < mDataBlock->actionCount &&
         isSeatedPose(mDataBlock->actionList[mActionAnim.action].name);
}

// Puts into out the ground motion between the last recorded thread position and the current one,
// and returns the current one. It does not store that position; the caller must, or the same
// motion is counted again.
F32 Player::deathDelta(Point3F& out) {
  const F32 pos = mShapeInstance && mActionAnim.thread ? mShapeInstance->getPos(mActionAnim.thread)
                                                       : 0.0f;
  out.set(0, 0, 0);
  if (mShapeInstance && mActionAnim.thread) {
    MatrixF ground(true);
    mShapeInstance->deltaGround1(mActionAnim.thread, mDeath.lastThreadPos, pos, ground);
    ground.getColumn(3, &out);
  }
  return pos;
}

// Leaving the death action clears the state, so a later death does not start from old offsets.
void Player::updateDeathOffsets() {
  if (inDeathAnim())
    mDeath.lastThreadPos = deathDelta(mDeath.groundMotion);
  else
    mDeath.clear();
}

// Tilts and sinks a corpse gradually onto the ground below loc. A negative dt is a tick and stores
// the new normal and depth; any other dt computes a pose ahead of the stored state without
// changing it. Returns null when no pose applies. The result is a shared static matrix,
// overwritten by the next call, so copy it before then.
MatrixF* Player::Death::fallToGround(F32 dt, const Point3F& loc, F32 curZ, F32 boxRad) {
  static MatrixF sResult(true);
  const F32 step = dt < 0 ? kAnimTickSec : kAnimTickSec * dt;

  RayInfo ray;
  if (!gClientContainer.castRay(loc + Point3F(0, 0, 0.1f), loc - Point3F(0, 0, 4.0f),
                                kDeathRayMask, &ray))
    return nullptr;
  Point3F target = ray.normal;
  const F32 h = loc.z - ray.point.z;
  bool threeRays = false;
  // One ray that hits level ground says nothing about steps or edges under the rest of the box, so
  // three corners are probed as well. If one misses, the single normal stays.
  if (target.z > 0.995f) {
    const Point2F corners[3] = {{loc.x - boxRad, loc.y - boxRad},
                                {loc.x + boxRad, loc.y - boxRad},
                                {loc.x - boxRad, loc.y + boxRad}};
    Point3F hits[3];
    U32 found = 0;
    for (; found < 3; found++) {
      RayInfo corner;
      const Point2F& c = corners[found];
      if (!gClientContainer.castRay(Point3F(c.x, c.y, loc.z + 1.0f),
                                    Point3F(c.x, c.y, loc.z - 4.0f), kDeathRayMask, &corner))
        break;
      hits[found] = corner.point;
    }
    if (found == 3) {
      Point3F n;
      // This corner order makes the normal point up: on level ground with radius r, the edges (2r,
      // 0, 0) and (-2r, 2r, 0) give a z of 4r². The length test rejects a degenerate triangle
      // before normalizing.
      mCross(hits[1] - hits[0], hits[2] - hits[1], &n);
      if (n.lenSquared() > 0) {
        n.normalize();
        target = n;
        threeRays = true;
      }
    }
  }

  Point3F normal = groundNormal;
  // Each component moves by at most 0.002 per tick (0.25 * 0.008), so the body tips over slowly
  // rather than snapping to the slope.
  accel(normal.x, target.x, 0.25f * step);
  accel(normal.y, target.y, 0.25f * step);
  accel(normal.z, target.z, 0.25f * step);

  // No pose when the ground is too far off, when the normal is too short to give axes, or when the
  // surface is near vertical. The last test also protects the division by target.z below.
  if (mFabs(h) >= kDeathMaxHeight ||
      (normal.x * normal.x <= 0.0001f && normal.y * normal.y <= 0.0001f &&
       normal.z * normal.z <= 0.0001f) ||
      target.z <= 0.01f)
    return nullptr;

  // Keeps the heading while tilting: side is forward x normal, then forward is rebuilt as normal x
  // side. On level ground with heading 0 this gives back the plain x and y axes.
  Point3F forward;
  MatrixF(Point3F(0, 0, curZ)).getColumn(1, &forward);
  Point3F side;
  mCross(forward, normal, &side);
  side.normalize();
  mCross(normal, side, &forward);
  sResult.identity();
  sResult.setColumn(0, side);
  sResult.setColumn(1, forward);
  sResult.setColumn(2, normal);

  // Radius times the tangent of the slope: a 45 degree slope and a radius of 0.5 sink the body by
  // 0.5. The averaged three-corner plane takes half of that.
  F32 sinkTarget = boxRad * mSqrt(target.x * target.x + target.y * target.y) / target.z;
  if (threeRays)
    sinkTarget *= 0.5f;
  F32 sink = sinkDepth;
  accel(sink, sinkTarget, 0.15f * step);
  sResult.setColumn(3, Point3F(loc.x, loc.y, loc.z + 0.1f - sink));
  if (dt < 0) {
    groundNormal = normal;
    sinkDepth = sink;
  }
  return &sResult;
}

// ---- frame work --------------------------------------------------------------------------------

void Player::updateAnimationTree(bool firstPerson) {
  // In first person the spine is held unless the action was started with its firstPerson flag.
  setSpineNodeState(firstPerson && !mActionAnim.firstPerson ? kSpineHeld : kSpineAnimated);
}

void Player::updateAnimation(F32 dt) {
  if (isGhost() || mActionAnim.animateOnServer)
    advanceThreadBy(mActionAnim.thread, dt);
  advanceThreadBy(mRecoilThread, dt);
  // With a controlling client the nodes are posed right away. The spine state must be set before
  // animate(), which uses it.
  if (getControllingClient()) {
    updateAnimationTree(isFirstPerson());
    if (mShapeInstance)
      mShapeInstance->animate();
  } else {
    setSpineNodeState(kSpineAnimated);
  }
}

void Player::onImageRecoil(U32, S32) {
  if (mRecoilThread && mShapeInstance) {
    // Rewinds the recoil so that a new shot restarts it even while the last one is still playing.
    mShapeInstance->setPos(mRecoilThread, 0);
    mShapeInstance->setTimeScale(mRecoilThread, 1);
  }
}

void Player::onUnmount(ShapeBase* obj, S32 node) {
  setActionThread(PlayerData::RootAnim, true, false, false, false, false);
  Point3F f;
  getTransform().getColumn(1, &f);
  // The angle is measured from the y axis, so a forward of (1, 0, 0) gives a quarter turn. Pitch
  // and roll taken from the mount are dropped.
  const F32 heading = mAtan(f.x, f.y);
  mBodyRot.set(0, 0, heading);
  MatrixF mat(Point3F(0, 0, heading));
  // The mount is read here, ahead of the parent's handling of the unmount.
  if (mMount.object) {
    MatrixF mount;
    mMount.object->getMountTransform(mMount.node, &mount);
    // The rotation is copied because mul writes its result into mat while reading its operands.
    mat.mul(mount, MatrixF(mat));
  } else {
    mat.setColumn(3, getPosition());
  }
  SceneObject::setTransform(mat);
  Parent::onUnmount(obj, node);
}

// ---- footsteps ---------------------------------------------------------------------------------

void Player::footstep(bool leftFoot) {
  if (!mDataBlock)
    return;
  const F32 offset = leftFoot ? -mDataBlock->decalOffset : mDataBlock->decalOffset;
  Point3F p;
  getRenderTransform().mulP(Point3F(offset, 0, 0), &p);
  RayInfo ray;
  S32 kind = 0;
  if (gClientContainer.castRay(p + Point3F(0, 0, 0.01f), p - Point3F(0, 0, 2.0f), kFootRayMask,
                               &ray)) {
    const U32 type = ray.object ? ray.object->getTypeMask() : 0;
    const MaterialPropertyMap* map = propertyMap();
    if (type & kFootTerrainType) {
      TerrainBlock* terrain = dynamic_cast<TerrainBlock*>(ray.object);
      const MaterialPropertyMap::MapEntry* entry =
          map && terrain ? map->getMapEntryFromIndex(terrain->getTerrainMapIndex(ray.point))
                         : nullptr;
      // Terrain without a map entry gives -1, unlike an interior without one, which gives 0.
      kind = entry ? entry->sound : -1;
      // ray.t is a fraction of the 2.01 unit ray, so 0.5 limits marks to ground within about one
      // unit of the foot. Any water coverage suppresses them.
      if (entry && ray.t <= 0.5f && mWaterCoverage == 0.0f) {
        footPuff(p, entry->colors);
        if (mDataBlock->decalData && gDecalManager) {
          Point3F forward;
          getTransform().getColumn(1, &forward);
          gDecalManager->addDecal(ray.point, forward, ray.normal, getScale(),
                                  mDataBlock->decalData);
        }
      }
    } else if (type & VehicleObjectType) {
      kind = kSoundKindVehicle;
    } else if (type & InteriorObjectType) {
      const MaterialPropertyMap::MapEntry* entry =
          map ? map->getMapEntryFromIndex(S32(ray.material)) : nullptr;
      kind = entry ? entry->sound : 0;
    }
  }
  playFootstepSound(leftFoot, kind);
}

void Player::footPuff(const Point3F& p, const ColorF colors[2]) {
  // mDataBlock is not tested here; the caller must have done so.
  if (!mDataBlock->footPuffEmitter)
    return;
  ParticleEmitter* puff = new ParticleEmitter;
  puff->setDataBlock(mDataBlock->footPuffEmitter);
  // The last two colours are fully transparent, so the puff fades out from the ground's own
  // colours.
  const ColorF puffColors[4] = {colors[0], colors[1], ColorF{1, 1, 1, 0}, ColorF{1, 1, 1, 0}};
  puff->setColors(puffColors);
  if (!puff->registerObject()) {
    Con::warnf("Could not register emitter for particle of class: %s",
               mDataBlock->getName() ? mDataBlock->getName() : "");
    // An unregistered emitter is still owned here and must be deleted by hand. Once registered, it
    // removes itself through deleteWhenEmpty after its particles are gone.
    delete puff;
    return;
  }
  puff->emitParticles(p, Point3F(0, 0, 1), mDataBlock->footPuffRadius, Point3F(0, 0, 0),
                      mDataBlock->footPuffNumParts);
  puff->deleteWhenEmpty();
}

// ---- script methods ----------------------------------------------------------------------------

ConsoleMethod(Player, setArmThread, bool, 3, 3, "(name)") { return object->setArmThread(argv[2]); }

// (name, hold = false, firstPerson = true): forward, waiting for its end.
ConsoleMethod(Player, setActionThread, bool, 3, 5, "(name, hold, firstPerson)") {
  // argv[2] is the name, so the optional arguments start at index 3.
  const bool hold = argc > 3 && dAtob(argv[3]);
  const bool firstPerson = argc > 4 ? dAtob(argv[4]) : true;
  return object->setActionThread(argv[2], hold, true, firstPerson);
}
