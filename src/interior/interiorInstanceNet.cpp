// InteriorInstance's ghost update (layout in interiorInstance.h).
#include <math.h>

#include "console/console.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "interior/interior.h"
#include "interior/interiorInstance.h"
#include "net/netConnection.h"
#include "sound/audioDataBlock.h"

namespace {

// Sends 19 raw values with no check of its own; finiteness is tested on the receiving side, and
// the order here must match readTransform's.
void writeTransform(BitStream* stream, const MatrixF& mat, const Point3F& scale) {
  for (U32 i = 0; i < 16; i++)
    stream->write(mat.m[i]);
  stream->write(scale.x);
  stream->write(scale.y);
  stream->write(scale.z);
}

// False when a value is not finite (the stream's values are read either way).
bool readTransform(BitStream* stream, MatrixF* mat, Point3F* scale) {
  // The flag only accumulates: each value is read before it is tested, so a NaN early on still
  // leaves the stream positioned after all 19 values.
  bool finite = true;
  for (U32 i = 0; i < 16; i++) {
    stream->read(&mat->m[i]);
    finite = finite && isfinite(mat->m[i]);
  }
  stream->read(&scale->x);
  stream->read(&scale->y);
  stream->read(&scale->z);
  return finite && isfinite(scale->x) && isfinite(scale->y) && isfinite(scale->z);
}

void writeDataBlock(BitStream* stream, SimObject* block) {
  // A null block gets id 0, which fails the range test below, so null and an id outside the
  // datablock range both go out as a single false flag. An id of 10 is sent as 10 - 3 = 7.
  const U32 id = block ? block->getId() : 0;
  if (stream->writeFlag(block && id >= FirstDataBlockId && id <= LastDataBlockId))
    stream->writeInt(S32(id - FirstDataBlockId), DataBlockObjectIdBitSize);
}

template <class T> T* readDataBlock(BitStream* stream) {
  if (!stream->readFlag())
    return nullptr;
  const U32 id = U32(stream->readInt(DataBlockObjectIdBitSize)) + FirstDataBlockId;
  // The cast yields null when no object has this id or when it is of another type, so callers must
  // accept null even after a true flag.
  return dynamic_cast<T*>(Sim::findObject(id));
}

}  // namespace

// Writes exactly the sequence unpackUpdate reads, so a field added, removed or moved here needs
// the same change there. The result is whatever mask the parent returned; this class adds no bits
// to it.
U32 InteriorInstance::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & InitMask)) {
    stream->write(mCRC);
    stream->writeString(mInteriorFileName ? mInteriorFileName : "");
    stream->writeFlag(mShowTerrainInside);
    writeTransform(stream, mObjToWorld, mObjScale);
    stream->writeFlag(mAlarmState);
    stream->writeString(mSkinBase);
    writeDataBlock(stream, mAudioProfile);
    writeDataBlock(stream, mAudioEnvironment);
    stream->writeFlag(mUseGLLighting);
    // Other mask bits set together with InitMask write nothing here, not even their flags, and the
    // reader returns at the same point.
    return retMask;
  }
  if (stream->writeFlag(mask & TransformMask))
    writeTransform(stream, mObjToWorld, mObjScale);
  // Sent in every later update, whether or not AlarmMask is set.
  stream->writeFlag(mAlarmState);
  if (mUpdateGrouper) {
    // Stopping at the first bit without keys loses none, because keys are dealt out round robin
    // from bit 3. With 10 keys, bits 3 and 4 hold two each (keys 0 and 8, 1 and 9) and bits 5 to
    // 10 one each.
    for (LightUpdateGrouper::BitIterator itr = mUpdateGrouper->begin();
         itr.valid() && itr.getNumKeys() != 0; ++itr) {
      if (!stream->writeFlag(mask & itr.getMask()))
        continue;
      // One changed light resends the state of its whole group. The keys themselves are not sent,
      // so both sides must hold the same keys in the same order.
      for (const U32* key = itr.begin(); key != itr.end(); key++) {
        const U32 d = detailFromUpdateKey(*key), i = indexFromUpdateKey(*key);
        stream->writeFlag(mLightInfo[d]->lights[i].active);
      }
    }
  }
  if (stream->writeFlag(mask & SkinBaseMask))
    stream->writeString(mSkinBase);
  if (stream->writeFlag(mask & AudioMask)) {
    writeDataBlock(stream, mAudioProfile);
    writeDataBlock(stream, mAudioEnvironment);
  }
  return retMask;
}

void InteriorInstance::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  MatrixF mat;
  Point3F scale;
  if (stream->readFlag()) {
    stream->read(&mCRC);
    mInteriorFileName = stream->readSTString(true);
    mShowTerrainInside = stream->readFlag();
    const bool finite = readTransform(stream, &mat, &scale);
    if (finite) {
      setScale(scale);  // refuses a zero component itself
      setTransform(mat);
    } else {
      Con::warnf("InteriorInstance: invalid transform or scale refused");
    }
    mAlarmState = stream->readFlag();
    mSkinBase = stream->readSTString(true);
    mAudioProfile = readDataBlock<AudioProfile>(stream);
    mAudioEnvironment = readDataBlock<AudioEnvironment>(stream);
    mUseGLLighting = mClientUseGLLighting = stream->readFlag();
    return;
  }
  if (stream->readFlag()) {
    if (readTransform(stream, &mat, &scale)) {
      setScale(scale);
      setTransform(mat);
    } else {
      Con::warnf("InteriorInstance: invalid transform or scale refused");
    }
  }
  const bool alarm = stream->readFlag();
  Interior* level0 = getDetailLevel(0);
  // The flag is already consumed by now; it is ignored when no level 0 is loaded or that level has
  // no alarm state.
  if (level0 && level0->hasAlarmState() && alarm != mAlarmState)
    mAlarmState = alarm;
  if (mUpdateGrouper) {
    for (LightUpdateGrouper::BitIterator itr = mUpdateGrouper->begin();
         itr.valid() && itr.getNumKeys() != 0; ++itr) {
      if (!stream->readFlag())
        continue;
      for (const U32* key = itr.begin(); key != itr.end(); key++) {
        const U32 d = detailFromUpdateKey(*key), i = indexFromUpdateKey(*key);
        if (stream->readFlag())
          activateLight(d, i);
        else
          deactivateLight(d, i);
      }
    }
  }
  if (stream->readFlag()) {
    mSkinBase = stream->readSTString(true);
    // Unlike the initial update, which only stores the skin, a later change must raise the skin
    // stamp that recorded zone lists are marked with.
    renewOverlays();
  }
  if (stream->readFlag()) {
    mAudioProfile = readDataBlock<AudioProfile>(stream);
    mAudioEnvironment = readDataBlock<AudioEnvironment>(stream);
  }
}
