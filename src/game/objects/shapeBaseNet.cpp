// ShapeBase: the ghost update, the control-object state, the update priority and camera scoping
// (shapeBase.h). Layout of the update after GameBase's part, in order: an opening flag (any shape
// bit); damage; threads; sounds; images; the "other" section (tint, cloak, name, shield,
// invincibility, skin); the mount part. F32 values are four little-endian bytes; datablock ids
// travel as id - 3 in 10 bits.
#include <math.h>

#include "console/console.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "core/crc.h"
#include "game/gameConnection.h"
#include "game/objects/shapeBase.h"
#include "math/mMathFn.h"
#include "net/netConnection.h"
#include "net/netStringTable.h"
#include "scene/sceneGraph.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"
#include "sound/audio.h"
#include "sound/audioDataBlock.h"

namespace {

constexpr S32 kDamageBits = 6;
constexpr S32 kNormalBits = 8;
constexpr S32 kEnergyBits = 5;
constexpr S32 kSequenceBits = 6;
constexpr S32 kMountNodeBits = 5;
constexpr U32 kChecksumBufferSize = 1500;
constexpr F32 kNoVisibleSky = 1000.0f;

F32 readF32(BitStream* stream) {
  F32 value = 0;
  stream->read(&value);
  return value;
}

// The connection packs net-string handles; the object holds raw ids of the net string table.
void packHandle(NetConnection* connection, BitStream* stream, U32 id) {
  StringHandle handle(id);
  connection->packStringHandleU(stream, handle);
}

// Replaces *held by the received handle's id (one reference taken, the old one released).
void takeHandle(U32* held, const StringHandle& received) {
  const U32 id = received.getIndex();
  if (id == *held || !gNetStringTable)
    return;
  if (id)
    gNetStringTable->incStringRef(id);
  if (*held)
    gNetStringTable->removeString(*held);
  *held = id;
}

}  // namespace

// ---- ghost update ------------------------------------------------------------------------------

void ShapeBase::prefetchNetState() const {
  __builtin_prefetch(&mShapeData);
  __builtin_prefetch(&mScriptThread[0]);
  __builtin_prefetch(&mShapeInstance);
  __builtin_prefetch(&mTintColor);
  __builtin_prefetch(&mDamageThread);
  __builtin_prefetch(&mLastRenderFrame);
  // The instance's lines and the threads straight from the handles held here, not through the
  // instance's thread list.
  if (const TSShapeInstance* instance = mShapeInstance)
    instance->prefetchAnimationState();
  for (const Thread& st : mScriptThread)
    if (st.thread)
      __builtin_prefetch(st.thread);
}

U32 ShapeBase::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  prefetchNetState();
  U32 retMask = Parent::packUpdate(connection, mask, stream);

  if (mask & InitialUpdateMask) {
    // A new ghost needs no idle slots.
    for (U32 i = 0; i < MaxSoundThreads; i++)
      if (!mSoundThread[i].play)
        mask &= ~(SoundMaskN << i);
    for (U32 i = 0; i < MaxScriptThreads; i++)
      if (mScriptThread[i].sequence == -1)
        mask &= ~(ThreadMaskN << i);
    for (U32 i = 0; i < MaxMountedImages; i++)
      if (!mMountedImageList[i].dataBlock)
        mask &= ~(ImageMaskN << i);
  }

  if (!stream->writeFlag(mask & ShapeUpdateMask))
    return retMask;

  if (stream->writeFlag(mask & DamageMask)) {
    const F32 maxDamage = mShapeData && mShapeData->maxDamage > 0 ? mShapeData->maxDamage : 1.0f;
    stream->writeFloat(mClampF(mDamage / maxDamage, 0.0f, 1.0f), kDamageBits);
    stream->writeInt(S32(mDamageState), 2);
    stream->writeNormalVector(mDamageDir, kNormalBits);
  }

  if (stream->writeFlag(mask & ThreadMask)) {
    for (U32 i = 0; i < MaxScriptThreads; i++) {
      Thread& st = mScriptThread[i];
      // The mask first: an unmarked slot's record is not even read.
      if (!stream->writeFlag((mask & (ThreadMaskN << i)) && st.sequence != -1))
        continue;
      stream->writeInt(st.sequence, kSequenceBits);
      stream->writeInt(S32(st.state), 2);
      stream->writeFlag(st.forward);
      stream->writeFlag(st.atEnd);
      if (stream->writeFlag(st.pendingPos >= 0))
        stream->write(st.pendingPos);
      if (stream->writeFlag(st.startPos != 0))
        stream->write(st.startPos);
      if (stream->writeFlag(st.endPos != 1))
        stream->write(st.endPos);
      stream->write(st.speed);
      const F32 pos = st.thread ? st.thread->getPos() : 0.0f;
      if (stream->writeFlag(st.posChanged)) {
        stream->write(pos);
        st.posChanged = false;
      } else if (st.state == Thread::Pause) {
        stream->write(pos);
      }
    }
  }

  if (stream->writeFlag(mask & SoundMask)) {
    for (U32 i = 0; i < MaxSoundThreads; i++) {
      const Sound& s = mSoundThread[i];
      if (!stream->writeFlag(mask & (SoundMaskN << i)))
        continue;
      if (stream->writeFlag(s.play && s.profile))
        stream->writeInt(S32(s.profile->getId() - FirstDataBlockId), DataBlockIdBits);
    }
  }

  if (stream->writeFlag(mask & ImageMask)) {
    for (U32 i = 0; i < MaxMountedImages; i++)
      if (stream->writeFlag(mask & (ImageMaskN << i)))
        packImageRecord(connection, i, (mask & InitialUpdateMask) != 0, stream);
  }

  if (stream->writeFlag(mask & OtherMask)) {
    if (stream->writeFlag(mask & TintMask))
      stream->write(mTintColor);
    if (stream->writeFlag(mask & CloakMask)) {
      stream->writeFlag(mCloaked);
      stream->writeFlag(getControllingClient() != nullptr);
      if (stream->writeFlag(mFading && mFadeElapsedTime >= mFadeDelay)) {
        stream->writeFlag(mFadeOut);
        stream->write(mFadeTime);
      } else {
        stream->writeFlag(mFadeVal == 1.0f);
      }
    }
    if (stream->writeFlag(mask & NameMask))
      packHandle(connection, stream, mShapeNameHandle);
    if (stream->writeFlag(mask & ShieldMask)) {
      stream->writeNormalVector(mShieldNormal, kNormalBits);
      stream->writeFloat(mClampF(getEnergyValue(), 0.0f, 1.0f), kEnergyBits);
    }
    if (stream->writeFlag(mask & InvincibleMask)) {
      stream->write(mInvincibleTime);
      stream->write(mInvincibleSpeed);
    }
    if (stream->writeFlag(mask & SkinMask))
      packHandle(connection, stream, mSkinNameHandle);
  }

  if (mask & MountedMask) {
    if (mMount.object) {
      const S32 index = connection->getGhostIndex(mMount.object);
      if (stream->writeFlag(index != -1)) {
        stream->writeFlag(true);
        stream->writeInt(index, NetConnection::GhostIdBitSize);
        stream->writeInt(S32(mMount.node), kMountNodeBits);
      } else {
        retMask |= MountedMask;  // the carrier has no ghost yet: send the mount again later
      }
    } else if (stream->writeFlag(!(mask & InitialUpdateMask))) {
      stream->writeFlag(false);
    }
  } else {
    stream->writeFlag(false);
  }
  return retMask;
}

void ShapeBase::unpackUpdate(NetConnection* connection, BitStream* stream) {
  prefetchNetState();
  Parent::unpackUpdate(connection, stream);
  mLastRenderFrame = sLastRenderFrame;
  if (NetConnection::getLastError()[0] || !stream->readFlag())
    return;

  if (stream->readFlag()) {
    const F32 maxDamage = mShapeData ? mShapeData->maxDamage : 0.0f;
    const F32 fraction = stream->readFloat(kDamageBits);
    mDamage = mClampF(fraction * maxDamage, 0.0f, maxDamage > 0 ? maxDamage : 0.0f);
    const DamageState previous = mDamageState;
    const U32 state = U32(stream->readInt(2));
    // State 3 does not exist; it reads as Destroyed, the last valid one.
    mDamageState = state < NumDamageStates ? DamageState(state) : Destroyed;
    stream->readNormalVector(&mDamageDir, kNormalBits);
    if (previous != Destroyed && mDamageState == Destroyed && isProperlyAdded())
      blowUp();
    updateDamageLevel();
    updateDamageState();
  }

  if (stream->readFlag()) {
    for (U32 i = 0; i < MaxScriptThreads; i++) {
      if (!stream->readFlag())
        continue;
      Thread& st = mScriptThread[i];
      const S32 seq = stream->readInt(kSequenceBits);
      // A sequence the client's shape does not have means the two sides disagree about the
      // shape: the packet is refused rather than handing the index to the shape.
      if (TSShape* shape = getShape(); shape && U32(seq) >= shape->sequences.size()) {
        NetConnection::setLastError("Invalid packet.");
        return;
      }
      st.state = U32(stream->readInt(2));
      st.forward = stream->readFlag();
      st.atEnd = stream->readFlag();
      st.pendingPos = stream->readFlag() ? readF32(stream) : -1.0f;
      st.startPos = stream->readFlag() ? readF32(stream) : 0.0f;
      st.endPos = stream->readFlag() ? readF32(stream) : 1.0f;
      st.speed = readF32(stream);
      bool havePos = false;
      F32 pos = 0;
      if (stream->readFlag()) {
        havePos = true;
        pos = readF32(stream);
      } else if (st.state == Thread::Pause) {
        havePos = true;
        pos = readF32(stream);
      }
      // Thread positions run 0..1 (a pending one may be -1: none); anything else would reach the
      // thread's frame arithmetic, so the packet is refused.
      auto inRange = [](F32 v) { return v >= 0.0f && v <= 1.0f; };
      if ((st.pendingPos != -1.0f && !inRange(st.pendingPos)) || !inRange(st.startPos) ||
          !inRange(st.endPos) || (havePos && !inRange(pos)) || !isfinite(st.speed)) {
        NetConnection::setLastError("Invalid packet.");
        return;
      }
      if (st.sequence != seq) {
        setThreadSequence(i, seq, false);
      } else if (st.pendingPos >= 0) {
        st.sequence = -1;
        st.atEnd = false;
        setThreadSequence(i, seq, false);
      } else {
        updateThread(st);
      }
      if (havePos && st.thread && mShapeInstance)
        moveThreadTo(st.thread, pos);
      if (st.sequence != seq)
        setThreadSequence(i, seq, false);
      else
        updateThread(st);
    }
  }

  if (stream->readFlag()) {
    for (U32 i = 0; i < MaxSoundThreads; i++) {
      if (!stream->readFlag())
        continue;
      Sound& s = mSoundThread[i];
      s.play = stream->readFlag();
      if (s.play) {
        const U32 id = U32(stream->readInt(DataBlockIdBits)) + FirstDataBlockId;
        // A client copy holds the profile's id until the sound starts (updateAudioState).
        s.profile = reinterpret_cast<AudioProfile*>(uintptr_t(id));
      }
      if (isProperlyAdded())
        updateAudioState(s);
    }
  }

  if (stream->readFlag()) {
    for (U32 i = 0; i < MaxMountedImages; i++)
      if (stream->readFlag() && !unpackImageRecord(connection, i, stream))
        return;
  }

  if (stream->readFlag()) {
    if (stream->readFlag()) {
      ColorF tint;
      stream->read(&tint);
      mTintColor = tint;
    }
    if (stream->readFlag()) {
      const bool cloaked = stream->readFlag();
      if (cloaked != mCloaked) {
        mCloaked = cloaked;
        if (!isProperlyAdded())
          mCloakLevel = cloaked ? 1.0f : 0.0f;
      }
      mIsControlled = stream->readFlag();
      if (stream->readFlag()) {
        mFading = true;
        mFadeOut = stream->readFlag();
        mFadeVal = mFadeOut ? 1.0f : 0.0f;
        mFadeTime = readF32(stream);
        mFadeDelay = 0;
        mFadeElapsedTime = 0;
      } else {
        mFading = false;
        mFadeVal = stream->readFlag() ? 1.0f : 0.0f;
      }
    }
    if (stream->readFlag())
      takeHandle(&mShapeNameHandle, connection->unpackStringHandleU(stream));
    if (stream->readFlag()) {
      Point3F normal;
      stream->readNormalVector(&normal, kNormalBits);
      stream->readFloat(kEnergyBits);
    }
    if (stream->readFlag()) {
      const F32 time = readF32(stream);
      const F32 speed = readF32(stream);
      setupInvincibleEffect(time, speed);
    }
    if (stream->readFlag()) {
      const StringHandle skin = connection->unpackStringHandleU(stream);
      if (skin.getIndex() != mSkinNameHandle) {
        takeHandle(&mSkinNameHandle, skin);
        if (mShapeInstance) {
          mShapeInstance->reSkin(skin);
          const char* text = skin.getString();
          mSkinHash = _StringTable::hashString(text ? text : "");
        }
      }
    }
  }

  if (stream->readFlag()) {
    if (stream->readFlag()) {
      const S32 index = stream->readInt(NetConnection::GhostIdBitSize);
      const U32 node = U32(stream->readInt(kMountNodeBits));
      ShapeBase* carrier = dynamic_cast<ShapeBase*>(connection->resolveGhost(index));
      if (!carrier || carrier == this) {
        NetConnection::setLastError("Invalid packet from server.");
        return;
      }
      carrier->mountObject(this, node);
    } else if (mMount.object) {
      mMount.object->unmountObject(this);
    }
  }
}

// ---- control-object state ----------------------------------------------------------------------

void ShapeBase::writePacketData(GameConnection* connection, BitStream* stream) {
  Parent::writePacketData(connection, stream);
  stream->write(getEnergyLevel());
  stream->write(mRechargeRate);
}

void ShapeBase::readPacketData(GameConnection* connection, BitStream* stream) {
  Parent::readPacketData(connection, stream);
  const F32 energy = readF32(stream);
  mRechargeRate = readF32(stream);
  setEnergyLevel(energy);
}

U32 ShapeBase::getPacketDataChecksum(GameConnection* connection) {
  // The bit stream stops at its buffer's end, so a larger state is cut, never overrun.
  U8 buffer[kChecksumBufferSize];
  memset(buffer, 0, sizeof(buffer));
  BitStream stream(buffer, sizeof(buffer));
  writePacketData(connection, &stream);
  U32 bytes = stream.getPosition();
  if (bytes > sizeof(buffer))
    bytes = sizeof(buffer);
  const U32 crc = calculateCRC(buffer, S32(bytes), 0xFFFFFFFFu);
  memset(buffer, 0, sizeof(buffer));
  return crc;
}

// ---- priority and scoping ----------------------------------------------------------------------

F32 ShapeBase::getUpdatePriority(CameraScopeQuery* query, U32 mask, S32 skips) {
  // The connection asks for the priorities of a packet's records before it packs them: the
  // update's lines are asked for now and are at hand when packUpdate comes.
  prefetchNetState();
  if (query->viewer == this)
    return 10.0f;
  // Only a carrier can be the camera's mount, and a carrier has its mounted objects listed: the
  // cast is left to the few objects that carry anything.
  if (mMount.list)
    if (ShapeBase* camera = dynamic_cast<ShapeBase*>(query->viewer))
      if (camera->getObjectMount() == this)
        return 10.0f;
  return Parent::getUpdatePriority(query, mask, skips);
}

void ShapeBase::onCameraScopeQuery(NetConnection* connection, CameraScopeQuery* query) {
  query->viewer = this;
  F32 fov;
  if (GameConnection* game = dynamic_cast<GameConnection*>(connection);
      game && game->getControlCameraFov(&fov)) {
    query->halfFov = mDegToRad(fov) * 0.5f;
    query->sinHalfFov = mSin(query->halfFov);
    query->cosHalfFov = mCos(query->halfFov);
  }
  MatrixF eye;
  getEyeTransform(&eye);
  eye.getColumn(3, &query->position);
  eye.getColumn(1, &query->direction);
  SceneGraph* graph = gServerSceneGraph;
  query->visibleRange = graph && graph->getCurrentSky() ? graph->getVisibleDistance()
                                                        : kNoVisibleSky;
  connection->objectInScope(this);
  if (mMount.object)
    connection->objectInScope(mMount.object);
  if (!getSceneGraph())
    NetObject::onCameraScopeQuery(connection, query);
  else
    getSceneGraph()->scopeScene(query->position, query->visibleRange, connection);
}
