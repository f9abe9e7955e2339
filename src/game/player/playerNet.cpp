// Player network state: the ghost update every client in scope gets, with the client's warp
// planning, and the control-object state of the one client that controls the player (player.h).
//
// Ghost update after ShapeBase's part (a float of n bits carries v in [0, 1] as v x (2^n - 1)
// truncated; a signed one (v + 1) / 2; each block behind a flag that is always written):
//   flag impact (ImpactMask, not initial): mImpactSoundPending 3 bits
//   flag action (ActionMask, a non-table action): action 9 bits, flags hold, atEnd,
//     firstPerson; unless atEnd: flag (initial and thread position > 0) position 6-bit signed
//   flag arm (ActionMask, arm set, not initial or not the look action): arm action 9 bits
//   flag controlled by this connection (not initial): the update ends here
//   flag MoveMask: flag falling, state 3 bits, flag recover: ticks 7 bits, compressed point
//     (0.01), flag speed > 0.02: direction normal 10 bits and speed x 32 in 13 bits (at most
//     8191); heading / 2pi 7 bits, head pitch and turn / maxLookAngle 6-bit signed each, the
//     Move, flag warp allowed
//   energy / maxEnergy 5 bits
// Control-object state after ShapeBase's part (F32: 32 bits, least significant byte first):
//   state 3 bits, flag recover: ticks 7 bits, flag jump delay: 7 bits, flag not mounted:
//   position and velocity 6 F32 and jump contact 4 bits (at most 15); head pitch, head turn,
//   heading F32; flag control object: its ghost index 12 bits and its own state.
#include <math.h>

#include "core/bitStream.h"
#include "game/gameConnection.h"
#include "game/player/player.h"
#include "math/mConstants.h"
#include "math/mMathFn.h"
#include "net/netConnection.h"
#include "shapes/tsShapeInstance.h"

namespace {

constexpr S32 kActionBits = PlayerData::ActionAnimBits;  // 9
constexpr S32 kImpactBits = 3;
constexpr S32 kStateBits = 3;
constexpr S32 kTicksBits = 7;
constexpr S32 kGhostIndexBits = 12;
constexpr S32 kJumpContactBits = 4;
constexpr U32 kMaxJumpContact = (1u << kJumpContactBits) - 1;
constexpr S32 kSpeedBits = 13;
constexpr U32 kMaxSpeedCode = (1u << kSpeedBits) - 1;  // 8191 / 32 = 255.97 units per second
constexpr F32 kSpeedScale = 32.0f;
constexpr F32 kMinSentSpeed = 0.02f;
constexpr F32 kNetTickSec = 0.008f;

bool finite3(const Point3F& p) { return isfinite(p.x) && isfinite(p.y) && isfinite(p.z); }

// An angle difference taken the short way round, into [-pi, pi].
F32 shortWay(F32 d) {
  if (d < -M_PI_F)
    d += M_2PI_F;
  else if (d > M_PI_F)
    d -= M_2PI_F;
  return d;
}

}  // namespace

F32 Player::headTurnShare() const {
  const F32 look = mDataBlock ? mDataBlock->maxLookAngle : 0.0f;
  return look != 0.0f ? mClampF(mHeadRot.z / look, -1.0f, 1.0f) : 0.0f;
}

U32 Player::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  const bool initial = (mask & InitialUpdateMask) != 0;

  if (stream->writeFlag((mask & ImpactMask) && !initial))
    stream->writeInt(mImpactSoundPending, kImpactBits);

  const U32 action = mActionAnim.action;
  if (stream->writeFlag((mask & ActionMask) && action != PlayerData::NullAnimation &&
                        action >= PlayerData::NumTableActionAnims)) {
    stream->writeInt(S32(action), kActionBits);
    stream->writeFlag(mActionAnim.holdAtEnd);
    stream->writeFlag(mActionAnim.atEnd);
    stream->writeFlag(mActionAnim.firstPerson);
    if (!mActionAnim.atEnd) {
      const F32 pos = mShapeInstance && mActionAnim.thread
                          ? mShapeInstance->getPos(mActionAnim.thread)
                          : 0.0f;
      if (stream->writeFlag(initial && pos > 0))
        stream->writeSignedFloat(pos, 6);
    }
  }

  const U32 arm = mArmAnim.action;
  if (stream->writeFlag((mask & ActionMask) && arm != PlayerData::NullAnimation &&
                        (!initial || !mDataBlock || arm != mDataBlock->lookAction)))
    stream->writeInt(S32(arm), kActionBits);

  // The controlling client predicts: the control-object state brings it the rest.
  if (stream->writeFlag(connection && getControllingClient() == connection && !initial))
    return retMask;

  if (stream->writeFlag(mask & MoveMask)) {
    stream->writeFlag(mFalling);
    stream->writeInt(S32(mState), kStateBits);
    if (stream->writeFlag(mState == StateRecover))
      stream->writeInt(mRecoverTicks, kTicksBits);
    stream->writeCompressedPoint(getPosition());
    const F32 speed = mVelocity.len();
    if (stream->writeFlag(speed > kMinSentSpeed)) {
      stream->writeNormalVector(mVelocity / speed, 10);
      const F32 code = speed * kSpeedScale;
      stream->writeInt(code >= F32(kMaxSpeedCode) ? S32(kMaxSpeedCode) : S32(code), kSpeedBits);
    }
    stream->writeFloat(mClampF(mBodyRot.z / M_2PI_F, 0.0f, 1.0f), 7);
    const F32 look = mDataBlock ? mDataBlock->maxLookAngle : 0.0f;
    stream->writeSignedFloat(look != 0.0f ? mClampF(mHeadRot.x / look, -1.0f, 1.0f) : 0.0f, 6);
    stream->writeSignedFloat(headTurnShare(), 6);
    mLastMove.pack(stream);
    stream->writeFlag(!(mask & NoWarpMask));
  }
  stream->writeFloat(mClampF(getEnergyValue(), 0.0f, 1.0f), 5);
  return retMask;
}

void Player::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  if (NetConnection::getLastError()[0])
    return;
  const bool added = isProperlyAdded();

  if (stream->readFlag())
    mImpactSoundPending = stream->readInt(kImpactBits);

  if (stream->readFlag()) {
    U32 action = U32(stream->readInt(kActionBits));
    const bool hold = stream->readFlag();
    const bool atEnd = stream->readFlag();
    const bool firstPerson = stream->readFlag();
    F32 pos = -1.0f;
    if (!atEnd && stream->readFlag())
      pos = stream->readSignedFloat(6);
    // The 9-bit field reaches past the list: such an action is no action.
    if (!mDataBlock || action >= mDataBlock->actionCount)
      action = PlayerData::NullAnimation;
    if (added) {
      if (action != PlayerData::NullAnimation) {
        setActionThread(action, true, hold, true, firstPerson, false);
        const bool death = inDeathAnim();
        if (mShapeInstance && mActionAnim.thread && mActionAnim.action == action) {
          if (atEnd) {
            mShapeInstance->clearTransition(mActionAnim.thread);
            mShapeInstance->setPos(mActionAnim.thread, mActionAnim.forward ? 1.0f : 0.0f);
            if (death)
              mDeath.lastThreadPos = 1.0f;
          } else if (pos > 0) {
            mShapeInstance->setPos(mActionAnim.thread, pos);
            if (death)
              mDeath.lastThreadPos = pos;
          }
        }
      }
      mMountWaitTicks = inSittingAnim() ? sMountPendingTickWait : 0;
    } else {
      mActionAnim.action = action;
      mActionAnim.holdAtEnd = hold;
      mActionAnim.atEnd = atEnd;
      mActionAnim.firstPerson = firstPerson;
    }
  }

  if (stream->readFlag()) {
    U32 arm = U32(stream->readInt(kActionBits));
    if (!mDataBlock || arm >= mDataBlock->actionCount)
      arm = PlayerData::NullAnimation;
    if (added)
      setArmThread(arm);
    else
      mArmAnim.action = arm;
  }

  if (stream->readFlag())
    return;

  if (stream->readFlag()) {
    mInterp.predictionTicksLeft = sMaxPredictionTicks;
    mFalling = stream->readFlag();
    const U32 state = U32(stream->readInt(kStateBits));
    const U32 ticks = stream->readFlag() ? U32(stream->readInt(kTicksBits)) : 0;
    if (state > StateRecover) {
      NetConnection::setLastError("%s", "Invalid packet (player state).");
      return;
    }
    setState(ActionState(state), ticks);

    Point3F pos;
    stream->readCompressedPoint(&pos);
    const F32 oldSpeed = mVelocity.len();
    if (stream->readFlag()) {
      Point3F dir;
      stream->readNormalVector(&dir, 10);
      mVelocity = dir * (F32(stream->readInt(kSpeedBits)) / kSpeedScale);
    } else {
      mVelocity.set(0, 0, 0);
    }
    const Point3F rot(0, 0, stream->readFloat(7) * M_2PI_F);
    const F32 look = mDataBlock ? mDataBlock->maxLookAngle : 0.0f;
    mHeadRot.x = stream->readSignedFloat(6) * look;
    mHeadRot.z = stream->readSignedFloat(6) * look;
    mLastMove.unpack(stream);
    mInterp.head = mHeadRot;
    mInterp.headVec.set(0, 0, 0);
    if (!finite3(pos)) {
      NetConnection::setLastError("%s", "Invalid packet (player position).");
      return;
    }

    if (stream->readFlag() && added) {
      planWarp(pos, rot, oldSpeed);
    } else {
      mInterp.pos = pos;
      mInterp.rot = rot;
      mInterp.posVec.set(0, 0, 0);
      mInterp.rotVec.set(0, 0, 0);
      mInterp.warpTicks = 0;
      mInterp.dt = 0;
      setPosition(pos, rot);
    }
  }
  setEnergyLevel(stream->readFloat(5) * (mDataBlock ? mDataBlock->maxEnergy : 0.0f));
}

void Player::planWarp(const Point3F& pos, const Point3F& rot, F32 oldSpeed) {
  const Point3F offset = pos - mInterp.pos;
  const F32 step = (oldSpeed + mVelocity.len()) * 0.5f * kNetTickSec;
  const F32 ticks = step > 0.00001f ? offset.len() / step : F32(sMaxWarpTicks);
  S32 warp = ticks <= sMinWarpTicks ? 0 : getMax(S32(mFloor(ticks + 0.5f)), 1);
  if (warp > 0) {
    warp = getMin(warp, getMax(sMaxWarpTicks, 1));
    mInterp.warpTicks = warp;
    mInterp.warpOffset = offset / F32(warp);
    Point3F turn = rot - mInterp.rot;
    turn.z = shortWay(turn.z);
    mInterp.warpRotOffset = turn / F32(warp);
    return;
  }
  // Too small to warp: the drawn place blends into the new one within this tick.
  const Point3F drawn = mInterp.pos + mInterp.posVec * mInterp.dt;
  if (mInterp.dt == 0.0f) {
    mInterp.posVec.set(0, 0, 0);
    mInterp.rotVec.set(0, 0, 0);
  } else {
    mInterp.posVec = (drawn - pos) / mInterp.dt;
    mInterp.rotVec.z = shortWay(mBodyRot.z - rot.z) / mInterp.dt;
  }
  mInterp.pos = pos;
  mInterp.rot = rot;
  setPosition(pos, rot);
}

void Player::writePacketData(GameConnection* connection, BitStream* stream) {
  Parent::writePacketData(connection, stream);
  stream->writeInt(S32(mState), kStateBits);
  if (stream->writeFlag(mState == StateRecover))
    stream->writeInt(mRecoverTicks, kTicksBits);
  if (stream->writeFlag(mJumpDelay != 0))
    stream->writeInt(mJumpDelay, kTicksBits);
  if (stream->writeFlag(!mMount.object)) {
    const Point3F pos = getPosition();
    stream->setCompressionPoint(pos);
    stream->write(pos.x);
    stream->write(pos.y);
    stream->write(pos.z);
    stream->write(mVelocity.x);
    stream->write(mVelocity.y);
    stream->write(mVelocity.z);
    stream->writeInt(S32(getMin(mTicksSinceJumpContact, kMaxJumpContact)), kJumpContactBits);
  }
  stream->write(mHeadRot.x);
  stream->write(mHeadRot.z);
  stream->write(mBodyRot.z);
  ShapeBase* control = mControlObject;
  const S32 index = control ? connection->getGhostIndex(control) : -1;
  if (stream->writeFlag(index != -1)) {
    stream->writeInt(index, kGhostIndexBits);
    control->writePacketData(connection, stream);
  }
}

void Player::readPacketData(GameConnection* connection, BitStream* stream) {
  Parent::readPacketData(connection, stream);
  if (NetConnection::getLastError()[0])
    return;
  const U32 state = U32(stream->readInt(kStateBits));
  if (state > StateRecover) {
    NetConnection::setLastError("%s", "Invalid packet (player state).");
    return;
  }
  mState = ActionState(state);
  if (stream->readFlag())
    mRecoverTicks = stream->readInt(kTicksBits);
  mJumpDelay = stream->readFlag() ? stream->readInt(kTicksBits) : 0;

  Point3F pos = mInterp.pos;
  if (stream->readFlag()) {
    Point3F vel;
    stream->read(&pos.x);
    stream->read(&pos.y);
    stream->read(&pos.z);
    stream->read(&vel.x);
    stream->read(&vel.y);
    stream->read(&vel.z);
    mTicksSinceJumpContact = U32(stream->readInt(kJumpContactBits));
    if (!finite3(pos) || !finite3(vel)) {
      NetConnection::setLastError("%s", "Invalid packet (player position).");
      return;
    }
    mVelocity = vel;
    stream->setCompressionPoint(pos);
    mInterp.pos = pos;
  }
  Point3F head(0, 0, 0);
  F32 heading = 0;
  stream->read(&head.x);
  stream->read(&head.z);
  stream->read(&heading);
  if (!isfinite(head.x) || !isfinite(head.z) || !isfinite(heading)) {
    NetConnection::setLastError("%s", "Invalid packet (player position).");
    return;
  }
  mHeadRot.x = head.x;
  mHeadRot.z = head.z;
  const Point3F rot(0, 0, heading);
  setPosition(pos, rot);
  mInterp.head = mHeadRot;
  mInterp.rot = rot;

  if (stream->readFlag()) {
    const S32 index = stream->readInt(kGhostIndexBits);
    ShapeBase* control = dynamic_cast<ShapeBase*>(connection->resolveGhost(index));
    // Nothing there, not a shape, or the player itself (whose state would nest without end).
    if (!control || control == this) {
      NetConnection::setLastError("%s", "Invalid control object");
      return;
    }
    setControlObject(control);
    control->readPacketData(connection, stream);
  } else {
    setControlObject(nullptr);
  }
}
