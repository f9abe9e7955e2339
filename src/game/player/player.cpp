// Player: life cycle, the tick, interpolation and frames, the control object, the action states,
// damage and damage locations, placement and the script methods
// (player.h).
#include <math.h>
#include <stdio.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "fx/cameraFXMgr.h"
#include "game/gameConnection.h"
#include "game/player/player.h"
#include "math/mMathFn.h"
#include "net/netConnection.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"
#include "sound/audio.h"

IMPLEMENT_CO_NETOBJECT_V1(Player);

Player::Range Player::mArmRange(-1.3962634f, 1.3962634f);  // -80 to 80 degrees
Player::Range Player::mHeadVRange(-1.3962634f, 1.3962634f);
F32 Player::mGravity = -20.0f;
bool Player::sRenderMyPlayer = true;
bool Player::sRenderMyItems = true;
F32 Player::sMinWarpTicks = 0.5f;
S32 Player::sMaxWarpTicks = 3;
S32 Player::sMaxPredictionTicks = 30;

namespace {

constexpr F32 kTickSec = 0.008f;
// Serves both as a divisor for the length of the stand-up and as its playback speed, so the two
// must stay tied: a quarter of the speed takes four times the ticks.
constexpr F32 kLandReverseScale = 0.25f;
// This is 1.3 units per second squared, so it can be compared with lenSquared without a square
// root.
constexpr F32 kSlowStandThreshSquared = 1.69f;
// Both corners of the unset box are this one far-off point, so it has no volume and stands for a
// query that has not been made yet.
constexpr F32 kUnsetBox = -1.0e9f;

Box3F unsetBox() { return Box3F(kUnsetBox, kUnsetBox, kUnsetBox, kUnsetBox, kUnsetBox, kUnsetBox); }

MatrixF headingMatrix(F32 heading) { return MatrixF(Point3F(0, 0, heading)); }

}  // namespace

// The start height of 100 matches the default of PlayerInterp::pos, so the object and its
// interpolation begin at the same place.
Player::Player() {
  mTypeMask |= PlayerObjectType;
  MatrixF start(true);
  start.setColumn(3, Point3F(0, 0, 100));
  // The qualified call skips Player::setTransform, which would go through placement and raise the
  // move mask bits.
  SceneObject::setTransform(start);
  mLastMove = NullMove;
  mConvex.init(this);
  mWorkingQueryBox = unsetBox();
  // Takes the value a script may have set, in place of the struct's fixed default of 30.
  mInterp.predictionTicksLeft = sMaxPredictionTicks;
}

Player::~Player() = default;

void Player::consoleInit() {
  Con::addVariable("pref::Player::renderMyPlayer", TypeBool, &sRenderMyPlayer);
  Con::addVariable("pref::Player::renderMyItems", TypeBool, &sRenderMyItems);
  Con::addVariable("Player::minWarpTicks", TypeF32, &sMinWarpTicks);
  Con::addVariable("Player::maxWarpTicks", TypeS32, &sMaxWarpTicks);
  Con::addVariable("Player::maxPredictionTicks", TypeS32, &sMaxPredictionTicks);
}

// ---- life cycle --------------------------------------------------------------------------------

bool Player::onAdd() {
  // onNewDataBlock, run by the parent's onAdd, resets the action record.
  const PlayerActionAnim saved = mActionAnim;
  // The rest of the method reads mDataBlock without testing it, so an object without one is
  // refused here.
  if (!Parent::onAdd() || !mDataBlock)
    return false;
  mWorkingQueryBox = unsetBox();
  addToScene();

  const ActionState state = mState;
  // setState returns at once when the state does not change, so the state is cleared first to make
  // the call below take effect.
  mState = StateNone;
  setState(state, 0);

  // Puts back the action held before the parent's onAdd wiped it, forced so that it starts
  // whatever else is playing.
  if (saved.action != PlayerData::NullAnimation) {
    setActionThread(saved.action, true, saved.holdAtEnd, true, false, true);
    // An action that had already finished is shown at its last frame with no blend, or the
    // character would act it out a second time. For a death the last thread position is moved to
    // the end too, so the ground motion of the fall is not counted again.
    if (saved.atEnd && mActionAnim.thread && mShapeInstance) {
      mShapeInstance->clearTransition(mActionAnim.thread);
      mShapeInstance->setPos(mActionAnim.thread, 1.0f);
      if (mActionAnim.action < mDataBlock->actionCount &&
          mDataBlock->actionList[mActionAnim.action].isDeath)
        mDeath.lastThreadPos = 1.0f;
    }
  }
  mMountWaitTicks = 0;
  // A ghost can arrive in a sitting pose before the object it sits on. It then keeps the pose for
  // up to 416 ticks, about 3.3 seconds, while it waits for the mount.
  if (isGhost() && mActionAnim.action < mDataBlock->actionCount &&
      isSeatedPose(mDataBlock->actionList[mActionAnim.action].name))
    mMountWaitTicks = sMountPendingTickWait;
  if (mArmAnim.action != PlayerData::NullAnimation)
    setArmThread(mArmAnim.action);

  if (isServerObject()) {
    scriptOnAdd();
  } else {
    for (U32 i = 0; i < PlayerData::NumSplashEmitters; i++) {
      mFrothEmitters[i] = nullptr;
      ParticleEmitterData* data = mDataBlock->splashEmitterList[i];
      if (!data || !EffectHooks::makesEmitters())
        continue;
      mFrothEmitters[i] = EffectHooks::createEmitter(this, data);
      if (!mFrothEmitters[i])
        Con::warnf("Could not register dust emitter for class: %s",
                   mDataBlock->getName() ? mDataBlock->getName() : "");
    }
    // Starts the froth distance from the present place; the field's default is the world origin.
    mLastFrothPos = getPosition();
  }
  return true;
}

void Player::onRemove() {
  // Goes through the setter so that the controlled object also loses its pointers back to this
  // player and its client.
  setControlObject(nullptr);
  if (isServerObject())
    scriptOnRemove();
  removeFromScene();
  if (mMovingBubblesHandle)
    alxStop(mMovingBubblesHandle);
  if (mWaterBreathHandle)
    alxStop(mWaterBreathHandle);
  mMovingBubblesHandle = mWaterBreathHandle = 0;
  for (void*& emitter : mFrothEmitters)
    if (emitter) {
      // The emitter is only told to go once its particles are gone, and the handle is dropped at
      // once because the player no longer owns it.
      EffectHooks::deleteWhenEmpty(emitter);
      emitter = nullptr;
    }
  mWorkingQueryBox = unsetBox();
  Parent::onRemove();
}

// Scales the object box axis by axis. A box 2.3 high under a z scale of 2 becomes 4.6 high, still
// standing on z = 0. onNewDataBlock calls this as well, since a new mObjBox needs a new scaled
// box.
void Player::onScaleChanged() {
  const Point3F& s = getScale();
  mScaledBox = mObjBox;
  mScaledBox.min.convolve(s);
  mScaledBox.max.convolve(s);
}

bool Player::onNewDataBlock(GameBaseData* data) {
  PlayerData* previous = mDataBlock;
  // The cast gives null for a datablock of another type, and the change is then refused. The old
  // pointer is kept in previous because the arm pose is looked up by its name further down.
  mDataBlock = dynamic_cast<PlayerData*>(data);
  if (!mDataBlock || !Parent::onNewDataBlock(data))
    return false;

  // Every thread handle went with the old shape instance.
  const U32 previousArm = mArmAnim.action;
  mArmAnim.action = PlayerData::NullAnimation;
  mArmAnim.thread = nullptr;
  mHeadVThread = mHeadHThread = mRecoilThread = nullptr;
  mActionAnim.action = PlayerData::NullAnimation;
  mActionAnim.thread = nullptr;
  if (mShapeInstance) {
    TSShape* shape = mShapeInstance->getShape();
    // Index 0 is the root action, so a lookAction of 0 means that the shape has no look pose and
    // no arm thread is made.
    if (mDataBlock->lookAction) {
      mArmAnim.thread = mShapeInstance->addThread();
      // A time scale of 0 stops the clock from moving the thread; its position comes from the head
      // rotation in updateLookAnimation.
      mShapeInstance->setTimeScale(mArmAnim.thread, 0);
      // Action indices differ between datablocks, so a pose other than the old default is carried
      // over by name. The bound on previousArm also rules out NullAnimation (511), because a list
      // holds at most 511 entries.
      if (previous && previousArm != previous->lookAction &&
          previousArm < previous->actionCount) {
        const char* name = previous->actionList[previousArm].name;
        for (U32 i = 1; i < mDataBlock->actionCount; i++)
          if (name && mDataBlock->actionList[i].name &&
              dStricmp(mDataBlock->actionList[i].name, name) == 0) {
            setArmThread(i);
            break;
          }
      }
      // Reached with no action set when the old pose was the default, has no namesake here, or
      // could not be started by setArmThread.
      if (mArmAnim.action == PlayerData::NullAnimation) {
        mArmAnim.action = mDataBlock->lookAction;
        mShapeInstance->setSequence(mArmAnim.thread,
                                    mDataBlock->actionList[mArmAnim.action].sequence, 0);
      }
    }
    // Makes a thread that stands still on the named sequence, or gives null when the shape lacks
    // it, so users of these threads must test for null.
    auto still = [&](const char* name) -> TSThread* {
      const S32 seq = shape->findSequence(name);
      if (seq == -1)
        return nullptr;
      TSThread* thread = mShapeInstance->addThread();
      mShapeInstance->setSequence(thread, seq, 0);
      mShapeInstance->setTimeScale(thread, 0);
      return thread;
    };
    mHeadVThread = still("head");
    mHeadHThread = still("headside");
    if (isGhost())
      for (U32 i = 0; i < PlayerData::NumRecoilSequences; i++) {
        const S32 seq = mDataBlock->recoilSequence[i];
        if (seq == -1)
          continue;
        mRecoilThread = mShapeInstance->addThread();
        mShapeInstance->setSequence(mRecoilThread, seq, 0);
        mShapeInstance->setTimeScale(mRecoilThread, 0);
      }
    mActionAnim.thread = mShapeInstance->addThread();
  }
  // The server holds the spine nodes still unless the action is a first-person one; a ghost
  // animates them.
  setSpineNodeState(isServerObject() && !mActionAnim.firstPerson ? kSpineHeld : kSpineAnimated);

  const Point3F& b = mDataBlock->boundingBox;
  // The origin lies between the feet: centred in x and y, with z starting at 0. The default 1 x 1
  // x 2.3 box runs from (-0.5, -0.5, 0) to (0.5, 0.5, 2.3).
  mObjBox = Box3F(-b.x * 0.5f, -b.y * 0.5f, 0, b.x * 0.5f, b.y * 0.5f, b.z);
  resetWorldBox();
  mObjBox.getCenter(&mConvex.mCenter);
  // The convex takes half extents around its centre, so a height of 2.3 is stored as 1.15.
  mConvex.mSize.set(b.x * 0.5f, b.y * 0.5f, b.z * 0.5f);
  onScaleChanged();
  // The script callback runs last, when threads, boxes and convex already match the new datablock.
  scriptOnNewDataBlock();
  return true;
}

// The controlled object must follow the same client as its player, so a change of client is passed
// down.
void Player::setControllingClient(GameConnection* client) {
  Parent::setControllingClient(client);
  if (ShapeBase* obj = mControlObject)
    obj->setControllingClient(client);
}

// Keeps the link the same on both sides: an object has one controller, either a player or a
// client. The old object is released first, then the new one is taken from whoever holds it, and
// only then linked, so the releases cannot wipe the new link. Null, or the player itself, just
// ends control.
void Player::setControlObject(ShapeBase* obj) {
  if (ShapeBase* current = mControlObject) {
    current->setControllingObject(nullptr);
    current->setControllingClient(nullptr);
  }
  if (!obj || obj == this) {
    mControlObject = nullptr;
    return;
  }
  if (ShapeBase* owner = obj->getControllingObject())
    owner->setControlObject(nullptr);
  if (GameConnection* client = obj->getControllingClient())
    client->setControlObject(nullptr);
  mControlObject = obj;
  obj->setControllingObject(this);
  obj->setControllingClient(getControllingClient());
}

// While the player steers some other object, that object decides what is in scope. The player and
// its mount are added by hand, because the object's own query need not reach them.
void Player::onCameraScopeQuery(NetConnection* connection, CameraScopeQuery* query) {
  ShapeBase* control = mControlObject;
  if (!control || control == mMount.object) {
    Parent::onCameraScopeQuery(connection, query);
    return;
  }
  connection->objectInScope(this);
  if (mMount.object)
    connection->objectInScope(mMount.object);
  control->onCameraScopeQuery(connection, query);
}

// ---- tick, interpolation, frames ---------------------------------------------------------------

void Player::advanceThreadBy(TSThread* thread, F32 seconds) {
  if (thread && mShapeInstance)
    mShapeInstance->advanceTime(seconds, thread);
}

void Player::setSpineNodeState(U32 state) {
  if (!mShapeInstance || !mDataBlock)
    return;
  for (S32 node : mDataBlock->spineNode)
    if (node != -1)
      mShapeInstance->setNodeAnimationState(node, state);
}

// Runs one tick: split the move with the control object, let the parent tick, then either take one
// warp step or simulate. A missing move is filled in from the AI on the server, from the last move
// on a ghost, and otherwise by NullMove.
void Player::processTick(const Move* move) {
  Move aiMove;
  if (!move && isServerObject() && getAIMove(&aiMove))
    move = &aiMove;

  // The control object gets the move without the player's share: free look turns the head,
  // trigger 2 (jump, dismount) stays with a mounted player.
  Move ownMove;
  if (ShapeBase* control = mControlObject) {
    if (!move) {
      // The control object is still ticked without a move, so it can do its own prediction or
      // idling.
      control->processTick(nullptr);
    } else {
      Move controlMove = *move;
      ownMove = NullMove;
      if (mMount.object) {
        ownMove.trigger[2] = controlMove.trigger[2];
        controlMove.trigger[2] = false;
      }
      if (move->freeLook) {
        ownMove.yaw = move->yaw;
        ownMove.pitch = move->pitch;
        ownMove.roll = move->roll;
        ownMove.pyaw = move->pyaw;
        ownMove.ppitch = move->ppitch;
        ownMove.proll = move->proll;
        ownMove.freeLook = true;
        controlMove.freeLook = false;
        // With the turn taken out, the steered object keeps its course while the player looks
        // around.
        controlMove.yaw = controlMove.pitch = controlMove.roll = 0;
        controlMove.pyaw = controlMove.ppitch = controlMove.proll = 0;
      }
      // A player who is not Enabled still ticks the object, but with an empty move, so nobody
      // steers it.
      control->processTick(mDamageState == Enabled ? &controlMove : &NullMove);
      move = &ownMove;
    }
  }

  Parent::processTick(move);

  // A warp step replaces the simulated move for this tick: the position gains one warpOffset and
  // the method returns before updateMove and updatePos.
  if (mInterp.warpTicks > 0) {
    mInterp.warpTicks--;
    mInterp.pos = getPosition() + mInterp.warpOffset;
    mInterp.rot += mInterp.warpRotOffset;
    SceneObject::setTransform(placement(mInterp.pos, mInterp.rot.z, false));
    mBodyRot = mInterp.rot;
    setRenderPosition(mInterp.pos, mInterp.rot, -1);
    updateDeathOffsets();
    updateLookAnimation();
    // The vectors point back to where the tick began, as interpolateTick adds them times dt, which
    // falls from 1 to 0. A step from x = 5.0 to 5.3 stores -0.3 and so draws 5.0 at dt = 1, 5.15
    // at 0.5 and 5.3 at 0.
    mInterp.posVec = -mInterp.warpOffset;
    mInterp.rotVec = -mInterp.warpRotOffset;
    return;
  }

  if (!move) {
    if (isGhost()) {
      // Without news from the server a copy replays its last move for a while, then waits.
      if (mInterp.predictionTicksLeft <= 0)
        return;
      // The default budget of 30 ticks is 0.24 seconds of replay.
      mInterp.predictionTicksLeft--;
      move = &mLastMove;
    } else {
      move = &NullMove;
    }
  }

  // A client advances these threads by frame time in updateAnimation; the server has no frames and
  // does it by the tick.
  if (isServerObject()) {
    if (mActionAnim.animateOnServer)
      advanceThreadBy(mActionAnim.thread, kTickSec);
    advanceThreadBy(mRecoilThread, kTickSec);
  }

  // An unseen copy that nobody controls keeps only what the server sends.
  if (isGhost() && !getControllingClient() && !didRenderLastRender())
    return;

  // The order matters: updatePos sweeps through the list gathered here, along the velocity that
  // updateMove sets. Both can run script callbacks that delete the player, hence the test after
  // each.
  updateWorkingCollisionSet();
  updateState();
  updateMove(move);
  if (isDeletedDuringTick())
    return;
  updateLookAnimation();
  updateDeathOffsets();
  updatePos(kTickSec);
  if (isDeletedDuringTick())
    return;
  if (isServerObject()) {
    // On a client this runs from advanceTime instead. The spine state is set after it, because a
    // new action can change firstPerson.
    updateActionThread();
    setSpineNodeState(mActionAnim.firstPerson ? kSpineAnimated : kSpineHeld);
  }
}

// Draws the object between two ticks, with dt as the share of the tick still to go. The stored
// tick state in mInterp is only read, so any number of frames can be drawn from it; dt itself is
// kept for later use.
void Player::interpolateTick(F32 dt) {
  if (ShapeBase* control = mControlObject)
    control->interpolateTick(dt);
  Parent::interpolateTick(dt);
  if (dt == 0.0f) {
    mHeadRot = mInterp.head;
    setRenderPosition(mInterp.pos, mInterp.rot, 0);
  } else {
    const Point3F pos = mInterp.pos + mInterp.posVec * dt;
    const Point3F rot = mInterp.rot + mInterp.rotVec * dt;
    mHeadRot = mInterp.head + mInterp.headVec * dt;
    setRenderPosition(pos, rot, dt);
    // Seen from its own eyes, the body is shaken along with the camera, or it would slide about in
    // the view.
    if (viewedInFirstPerson()) {
      MatrixF shaken;
      shaken.mul(getRenderTransform(), gCamFXMgr.getTrans());
      setRenderTransform(shaken);
    }
  }
  updateLookAnimation();
  mInterp.dt = dt;
}

void Player::advanceTime(F32 dt) {
  Parent::advanceTime(dt);
  updateActionThread();
  if (isDeletedDuringTick())
    return;
  updateAnimation(dt);
  if (isGhost()) {
    updateSplash();
    updateFroth(dt);
    updateWaterSounds(dt);
  }
  // Moved on only after the splash, froth and water sound updates, which need the position of the
  // previous frame.
  mLastPos = getPosition();
  if (mImpactSoundPending)
    playImpactSound();
  if (isOwnControlObject()) {
    // A player who is no longer Enabled loses any camera shake still running.
    if (mDamageState != Enabled)
      gCamFXMgr.clear();
    gCamFXMgr.update(dt);
  }
}

// ---- states ------------------------------------------------------------------------------------

void Player::setState(ActionState state, U32 recoverTicks) {
  if (state == mState)
    return;
  if (state == StateRecover && isProperlyAdded()) {
    mRecoverTicks = S32(recoverTicks);
    mReverseTicks = U32(F32(recoverTicks) / kLandReverseScale);
    setActionThread(PlayerData::LandAnim, true, false, true, true, false);
  }
  mState = state;
}

// Recovery has two phases, told apart by mReverseTicks: not zero while the landing plays, zero
// during the stand-up. The counter is tested before it is lowered, so 30 ticks count down and the
// next call starts the stand-up.
void Player::updateState() {
  if (mState != StateRecover)
    return;
  const S32 was = mRecoverTicks--;
  if (was <= 0) {
    if (mReverseTicks != 0) {
      // The stand-up: the land animation played backward at a quarter of its speed.
      mRecoverTicks = S32(mReverseTicks);
      mActionAnim.forward = false;
      if (mShapeInstance && mActionAnim.thread && mDataBlock) {
        const S32 land = mDataBlock->actionList[PlayerData::LandAnim].sequence;
        // The negative scale plays the sequence backward, and the transition begins at the present
        // position so that the pose does not jump.
        mShapeInstance->setTimeScale(mActionAnim.thread, -kLandReverseScale);
        if (land != -1)
          mShapeInstance->transitionToSequence(mActionAnim.thread, land,
                                               mShapeInstance->getPos(mActionAnim.thread),
                                               sAnimationTransitionTime, true);
      }
      mReverseTicks = 0;
    } else {
      setState(StateMove);
    }
  } else if (mReverseTicks == 0 && mVelocity.lenSquared() > kSlowStandThreshSquared) {
    mActionAnim.waitForEnd = false;
    setState(StateMove);
  }
}

// Damage comes before mounting, and mounting before the action state, so a dead rider is reported
// as "Dead".
const char* Player::getStateName() const {
  if (mDamageState != Enabled)
    return "Dead";
  if (mMount.object)
    return "Mounted";
  return mState == StateRecover ? "Recover" : "Move";
}

// Works in object space with heights measured from the feet. With the default box the legs end at
// 0.55 x 2.3 = 1.265 and the head begins above 0.85 x 2.3 = 1.955, so a point at z = 1.5 is in the
// torso.
void Player::getDamageLocation(const Point3F& point, const char*& vertical,
                               const char*& quadrant) {
  static const char* const kHead[3][3] = {{"left_back", "middle_back", "right_back"},
                                          {"left_middle", "middle_middle", "right_middle"},
                                          {"left_front", "middle_front", "right_front"}};
  Point3F p;
  mWorldToObj.mulP(point, &p);
  const PlayerData* d = mDataBlock;
  const Point3F box = d ? d->boundingBox : Point3F(1, 1, 2.3f);
  const F32 torso = d ? d->boxTorsoPercentage : 0.55f;
  const F32 headShare = d ? d->boxHeadPercentage : 0.85f;
  if (p.z <= torso * box.z || p.z <= headShare * box.z) {
    vertical = p.z <= torso * box.z ? "legs" : "torso";
    if (p.y >= 0)
      quadrant = p.x <= 0 ? "front_left" : "front_right";
    else
      quadrant = p.x <= 0 ? "back_left" : "back_right";
    return;
  }
  vertical = "head";
  // The percentages are whole numbers; the x extent scales the front and back bounds, the y
  // extent the left and right ones.
  const F32 back = box.x * (F32(d ? d->boxHeadBackPercentage : 0) - 0.5f);
  const F32 front = box.x * (F32(d ? d->boxHeadFrontPercentage : 1) - 0.5f);
  const F32 left = box.y * (F32(d ? d->boxHeadLeftPercentage : 0) - 0.5f);
  const F32 right = box.y * (F32(d ? d->boxHeadRightPercentage : 1) - 0.5f);
  // With the default shares of 0 and 1 on a box 1 wide the bounds are -0.5 and 0.5, so a point
  // inside the box gets the middle cell.
  const S32 row = p.y < back ? 0 : p.y <= front ? 1 : 2;
  const S32 col = p.x < left ? 0 : p.x <= right ? 1 : 2;
  quadrant = kHead[row][col];
}

// ---- damage ------------------------------------------------------------------------------------

// The state follows the level only when the level changed: ShapeBase's setDamageState ends by
// calling this, and a scripted state must not be undone at once by the level it left alone.
void Player::updateDamageLevel() {
  if (isServerObject() && mDataBlock && mDamage != mStateDamage) {
    // Stored before setDamageState, which calls this method again; the nested call then finds the
    // level unchanged and does not recurse further.
    mStateDamage = mDamage;
    setDamageState(mDamage >= mDataBlock->maxDamage ? Disabled : Enabled);
  }
  // The test for a positive destroyedLevel also keeps the division away from zero.
  if (mDamageThread && mDataBlock && mDataBlock->destroyedLevel > 0)
    mDamageThread->setPos(mDamage / mDataBlock->destroyedLevel);
}

// The two type bits exclude each other, so a search by type finds the object either as a player or
// as a corpse. They are set before the parent runs, which then sees the new type.
void Player::updateDamageState() {
  if (mDamageState == Enabled) {
    mTypeMask |= PlayerObjectType;
    mTypeMask &= ~CorpseObjectType;
  } else {
    mTypeMask &= ~U32(PlayerObjectType);
    mTypeMask |= CorpseObjectType;
  }
  Parent::updateDamageState();
}

// ---- placement ---------------------------------------------------------------------------------

MatrixF Player::placement(const Point3F& pos, F32 heading, bool render) {
  MatrixF mat = headingMatrix(heading);
  if (!mMount.object) {
    mat.setColumn(3, pos);
    return mat;
  }
  MatrixF mount;
  if (render)
    mMount.object->getRenderMountTransform(mMount.node, &mount);
  else
    mMount.object->getMountTransform(mMount.node, &mount);
  // The product is written into mat, so its old value is passed as a copy.
  mat.mul(mount, MatrixF(mat));
  return mat;
}

void Player::setPosition(const Point3F& pos, const Point3F& rot) {
  SceneObject::setTransform(placement(pos, rot.z, false));
  mBodyRot = rot;
}

void Player::setRenderPosition(const Point3F& pos, const Point3F& rot, F32 dt) {
  MatrixF mat = placement(pos, rot.z, true);
  // Outside a death animation the ground normal and sink are reset on each call, so the next fall
  // starts upright. A mounted body stays on its node, and a null result keeps the plain placement.
  if (!inDeathAnim())
    mDeath.initFall();
  else if (!mMount.object)
    if (MatrixF* fall = mDeath.fallToGround(dt, pos, rot.z, 0.5f * mDataBlock->boundingBox.x))
      mat = *fall;
  setRenderTransform(mat);
}

void Player::setTransform(const MatrixF& mat) {
  Point3F forward;
  // Column 1 is the forward axis; only its x and y are used, so pitch and roll are lost.
  mat.getColumn(1, &forward);
  const F32 heading = -mAtan(-forward.x, forward.y);
  setPosition(mat.getPosition(), Point3F(0, 0, heading));
  setMaskBits(U32(MoveMask) | U32(NoWarpMask));
}

void Player::setVelocity(const Point3F& vel) {
  mVelocity = vel;
  setMaskBits(MoveMask);
}

// ---- script methods ----------------------------------------------------------------------------

ConsoleMethod(Player, getState, const char*, 2, 2, "()") { return object->getStateName(); }

ConsoleMethod(Player, getDamageLocation, const char*, 3, 3, "(point)") {
  Point3F point(0, 0, 0);
  dSscanf(argv[2], "%g %g %g", &point.x, &point.y, &point.z);
  const char* vertical = "";
  const char* quadrant = "";
  object->getDamageLocation(point, vertical, quadrant);
  // The result must outlive this call, so it is written to the console's return buffer, as in
  // "torso front_left".
  char* buffer = Con::getReturnBuffer(128);
  dSprintf(buffer, 128, "%s %s", vertical, quadrant);
  return buffer;
}

ConsoleMethod(Player, setControlObject, bool, 3, 3, "(object)") {
  ShapeBase* control = nullptr;
  if (Sim::findObject(argv[2], control)) {
    object->setControlObject(control);
    return true;
  }
  // An id or name that is not found also ends the present control, and the script gets false.
  object->setControlObject(nullptr);
  return false;
}

ConsoleMethod(Player, getControlObject, S32, 2, 2, "()") {
  ShapeBase* control = object->getControlObject();
  return control ? S32(control->getId()) : 0;
}

ConsoleMethod(Player, clearControlObject, void, 2, 2, "()") { object->setControlObject(nullptr); }

// The control player's view moves with the camera effects (shakes of explosions and landings).
void Player::getCameraTransform(F32* pos, MatrixF* mat) {
  Parent::getCameraTransform(pos, mat);
  // Multiplying on the right applies the shake in the camera's own axes; the copy is needed
  // because mat is also the target.
  if (isOwnControlObject())
    mat->mul(MatrixF(*mat), gCamFXMgr.getTrans());
}
