// The game connection's events (server to client only) and the datablock transmission.
//
// SimDataBlockEvent: flag "the client lacks this version"; when set: int(10) id - 3 | class id
//   (datablock type, the connection's class group) | int(10) index | int(11) total | packData
// Sim2DAudioEvent: int(10) profile id - 3
// Sim3DAudioEvent: int(10) profile id - 3 | flag oriented [x, y, z of the normalised rotation
//   each as a signed float(8) | flag w < 0] | position as a compressed point of accuracy 0.5
// SetMissionCRCEvent: u32 CRC
//
// The transmission keeps at most 16 datablock events in flight: each delivered one posts the
// one 16 places further on; the delivery of the last sends message 6. The client preloads what
// it receives in order (a null entry of its queue ends a transmission) and answers with
// message 7 once all of them have loaded.
#include <math.h>

#include "console/console.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "game/gameConnection.h"
#include "game/gameConnectionEvents.h"
#include "game/objects/shapeBase.h"
#include "math/mQuat.h"
#include "platform/platform.h"
#include "sound/audio.h"
#include "sound/audioDataBlock.h"

namespace {

constexpr U32 kSoundRotBits = 8;
constexpr F32 kSoundPosAccuracy = 0.5f;

SimDataBlock* findDataBlock(U32 id) { return dynamic_cast<SimDataBlock*>(Sim::findObject(id)); }

// The profile a received id names, or null when the object is no sound profile.
AudioProfile* readProfile(BitStream* stream) {
  const U32 id = U32(stream->readInt(DataBlockObjectIdBitSize)) + FirstDataBlockId;
  return dynamic_cast<AudioProfile*>(Sim::findObject(id));
}

void writeProfile(BitStream* stream, const AudioProfile* profile) {
  stream->writeInt(profile ? S32(profile->getId() - FirstDataBlockId) : 0,
                   DataBlockObjectIdBitSize);
}

}  // namespace

// ---- SimDataBlockEvent ----------------------------------------------------------------------


IMPLEMENT_CO_CLIENTEVENT_V1(SimDataBlockEvent);

namespace {

// The event's fields after its first flag; id is the datablock's (a received copy is not
// registered under it).
void writeBlock(NetConnection* connection, BitStream* stream, U32 id, SimDataBlock* block,
                U32 index, U32 total) {
  stream->writeInt(S32(id - FirstDataBlockId), DataBlockObjectIdBitSize);
  const U32 group = connection->getNetClassGroup();
  stream->writeClassId(U32(block->getClassRep()->getClassId(group)), NetClassTypeDataBlock,
                       group);
  stream->writeInt(S32(index), 10);
  stream->writeInt(S32(total), 11);
  block->packData(stream);
}

}  // namespace

void SimDataBlockEvent::pack(NetConnection* connection, BitStream* stream) {
  GameConnection* conn = static_cast<GameConnection*>(connection);
  SimDataBlock* block = findDataBlock(mObjId);
  // A datablock deleted since the event was posted has nothing to send: the client keeps what
  // it holds.
  if (!stream->writeFlag(block && S32(block->getModifiedKey()) > conn->getDataBlockModifiedKey()))
    return;
  if (S32(block->getModifiedKey()) > conn->getMaxDataBlockModifiedKey())
    conn->setMaxDataBlockModifiedKey(S32(block->getModifiedKey()));
  writeBlock(connection, stream, block->getId(), block, mIndex, mTotal);
}

void SimDataBlockEvent::write(NetConnection* connection, BitStream* stream) {
  if (stream->writeFlag(mProcess && mObj))
    writeBlock(connection, stream, mObjId, mObj, mIndex, mTotal);
}

void SimDataBlockEvent::unpack(NetConnection* connection, BitStream* stream) {
  if (!stream->readFlag())
    return;
  mProcess = true;
  mObjId = U32(stream->readInt(DataBlockObjectIdBitSize)) + FirstDataBlockId;
  const U32 group = connection->getNetClassGroup();
  const S32 classId = stream->readClassId(NetClassTypeDataBlock, group);
  mIndex = U32(stream->readInt(10));
  mTotal = U32(stream->readInt(11));
  ConsoleObject* object =
      classId < 0 ? nullptr : ConsoleObject::create(group, NetClassTypeDataBlock, U32(classId));
  mObj = dynamic_cast<SimDataBlock*>(object);
  if (!mObj) {
    delete object;
    connection->setLastError("Invalid packet in SimDataBlockEvent::unpack()");
    return;
  }
  mObj->unpackData(stream);
}

void SimDataBlockEvent::process(NetConnection* connection) {
  if (!mProcess || !mObj)
    return;
  // A peer can send the game's events over any connection class it asked for.
  GameConnection* conn = dynamic_cast<GameConnection*>(connection);
  if (!conn) {
    connection->setLastError("Invalid packet.");
    return;
  }
  LiveGuard live(conn->getLiveToken());
  char index[16], total[16];
  dSprintf(index, sizeof(index), "%u", mIndex);
  dSprintf(total, sizeof(total), "%u", mTotal);
  Con::executef(3, "onDataBlockObjectReceived", index, total);
  if (!live.alive())
    return;

  // The id comes from the server or a demo file: an object there that is no datablock is
  // neither replaced nor used as one.
  SimObject* found = Sim::findObject(mObjId);
  SimDataBlock* existing = findDataBlock(mObjId);
  if (found && !existing) {
    NetConnection::setLastError("Invalid packet.");
    return;
  }
  if (existing && dStrcmp(existing->getClassName(), mObj->getClassName()) == 0) {
    SimDataBlock* block = existing;
    // Same class: the registered object stays and reads the new data. The stream grows with
    // what the datablock packs, so a large one is never written past its buffer.
    InfiniteBitStream scratch;
    mObj->packData(&scratch);
    scratch.setPosition(0);
    block->unpackData(&scratch);
    block->preload(false, GameConnection::getErrorBuffer(), NetConnection::ErrorBufferSize);
    return;
  }
  if (existing) {
    Con::warnf("A '%s' datablock with id: %d already existed. Clobbering it with new '%s' "
               "datablock from server.",
               existing->getClassName(), S32(mObjId), mObj->getClassName());
    conn->forgetPendingDataBlock(existing);
    existing->deleteObject();
  }
  SimDataBlock* block = mObj;
  mObj = nullptr;
  if (!block->registerObject(mObjId)) {
    delete block;
    NetConnection::setLastError("Invalid packet.");
    return;
  }
  conn->addObject(block);
  conn->preloadDataBlock(block);
}

void SimDataBlockEvent::notifyDelivered(NetConnection* connection, bool madeIt) {
  GameConnection* conn = static_cast<GameConnection*>(connection);
  if (!madeIt || conn->isRemoved() || mSequence != conn->getDataBlockSequence())
    return;
  SimGroup* group = Sim::getDataBlockGroup();
  if (!group)
    return;
  const U32 size = group->size();
  if (mIndex + 1 == size) {
    conn->setDataBlockModifiedKey(conn->getMaxDataBlockModifiedKey());
    conn->sendConnectionMessage(GameConnection::DataBlocksDoneMessage, mSequence);
  }
  const U32 next = mIndex + GameConnection::DataBlockWindow;
  if (next < size)
    conn->postNetEvent(new SimDataBlockEvent(static_cast<SimDataBlock*>((*group)[next]), next,
                                             size, mSequence));
}

// ---- Sounds -------------------------------------------------------------------------------


IMPLEMENT_CO_CLIENTEVENT_V1(Sim2DAudioEvent);

void Sim2DAudioEvent::pack(NetConnection*, BitStream* stream) { writeProfile(stream, mProfile); }
void Sim2DAudioEvent::write(NetConnection*, BitStream* stream) { writeProfile(stream, mProfile); }
void Sim2DAudioEvent::unpack(NetConnection*, BitStream* stream) { mProfile = readProfile(stream); }
void Sim2DAudioEvent::process(NetConnection*) {
  if (mProfile)
    alxPlay(mProfile, nullptr);
}


IMPLEMENT_CO_CLIENTEVENT_V1(Sim3DAudioEvent);

Sim3DAudioEvent::Sim3DAudioEvent(const AudioProfile* profile, const MatrixF* transform)
    : mProfile(profile) {
  if (transform)
    mTransform = *transform;
  else
    mTransform.identity();
}

void Sim3DAudioEvent::process(NetConnection*) {
  if (mProfile)
    alxPlay(mProfile, &mTransform);
}

namespace {

bool isOriented(const AudioProfile* profile) {
  const Audio::Description* d = profile ? profile->getDescription() : nullptr;
  return d && (d->coneInsideAngle != 0 || d->coneOutsideAngle != 0);
}

}  // namespace

void Sim3DAudioEvent::pack(NetConnection*, BitStream* stream) {
  writeProfile(stream, mProfile);
  if (stream->writeFlag(isOriented(mProfile))) {
    QuatF q(mTransform);
    q.normalize();
    // Signed: a negative component keeps its sign, which the unit packer alone would lose.
    stream->writeSignedFloat(q.x, kSoundRotBits);
    stream->writeSignedFloat(q.y, kSoundRotBits);
    stream->writeSignedFloat(q.z, kSoundRotBits);
    stream->writeFlag(q.w < 0);
  }
  stream->writeCompressedPoint(mTransform.getPosition(), kSoundPosAccuracy);
}

void Sim3DAudioEvent::unpack(NetConnection*, BitStream* stream) {
  mProfile = readProfile(stream);
  if (stream->readFlag()) {
    QuatF q;
    q.x = stream->readSignedFloat(kSoundRotBits);
    q.y = stream->readSignedFloat(kSoundRotBits);
    q.z = stream->readSignedFloat(kSoundRotBits);
    const F32 sum = q.x * q.x + q.y * q.y + q.z * q.z;
    q.w = sqrtf(1.0f - (sum < 1.0f ? sum : 1.0f));
    if (stream->readFlag())
      q.w = -q.w;
    q.setMatrix(&mTransform);
  } else {
    mTransform.identity();
  }
  Point3F pos;
  stream->readCompressedPoint(&pos, kSoundPosAccuracy);
  mTransform.setColumn(3, pos);
}

// ---- SetMissionCRCEvent -----------------------------------------------------------------------


IMPLEMENT_CO_CLIENTEVENT_V1(SetMissionCRCEvent);

void SetMissionCRCEvent::pack(NetConnection*, BitStream* stream) { stream->write(mCrc); }
void SetMissionCRCEvent::write(NetConnection*, BitStream* stream) { stream->write(mCrc); }
void SetMissionCRCEvent::unpack(NetConnection*, BitStream* stream) { stream->read(&mCrc); }
void SetMissionCRCEvent::process(NetConnection* connection) {
  if (GameConnection* conn = dynamic_cast<GameConnection*>(connection))
    conn->setMissionCRC(mCrc);
  else
    connection->setLastError("Invalid packet.");
}

// ---- The connection's side ----------------------------------------------------------------------

// Without a profile nothing is sent: the event has no way to say "none" (id 3 would travel).
void GameConnection::play2D(const AudioProfile* profile) {
  if (profile)
    postNetEvent(new Sim2DAudioEvent(profile));
}

void GameConnection::play3D(const AudioProfile* profile, const MatrixF* transform) {
  if (!profile)
    return;
  if (!transform) {
    play2D(profile);
    return;
  }
  if (ShapeBase* control = mControlObject) {
    const Audio::Description* d = profile ? profile->getDescription() : nullptr;
    const F32 maxDistance = d ? d->maxDistance : 0.0f;
    const Point3F delta = transform->getPosition() - control->getPosition();
    if (!(delta.len() < maxDistance))
      return;
  }
  postNetEvent(new Sim3DAudioEvent(profile, transform));
}

void GameConnection::postMissionCRC(U32 crc) { postNetEvent(new SetMissionCRCEvent(crc)); }

void GameConnection::transmitDataBlocks(U32 sequence) {
  mDataBlockSequence = sequence;
  SimGroup* group = Sim::getDataBlockGroup();
  const U32 n = group ? group->size() : 0;
  U32 start = 0;
  while (start < n) {
    SimDataBlock* block = static_cast<SimDataBlock*>((*group)[start]);
    if (S32(block->getModifiedKey()) > mDataBlockModifiedKey)
      break;
    start++;
  }
  if (start == n) {
    sendConnectionMessage(DataBlocksDoneMessage, mDataBlockSequence);
    return;
  }
  mMaxDataBlockModifiedKey = mDataBlockModifiedKey;
  const U32 end = start + DataBlockWindow < n ? start + DataBlockWindow : n;
  for (U32 i = start; i < end; i++)
    postNetEvent(new SimDataBlockEvent(static_cast<SimDataBlock*>((*group)[i]), i, n,
                                       mDataBlockSequence));
}

void GameConnection::handleConnectionMessage(U32 message, U32 sequence, U32 count) {
  if (isConnectionToServer()) {
    if (message == DataBlocksDoneMessage) {
      mDataBlockLoadList.push_back(nullptr);
      mDataBlockSequence = sequence;
      if (mDataBlockLoadList.size() == 1)
        preloadNextDataBlock(true);
    }
  } else if (message == DataBlocksDownloadDoneMessage && sequence == mDataBlockSequence) {
    char text[16];
    dSprintf(text, sizeof(text), "%u", sequence);
    Con::executef(this, 2, "onDataBlocksDone", text);
  }
  if (!isRemoved())
    Parent::handleConnectionMessage(message, sequence, count);
}

void GameConnection::preloadDataBlock(SimDataBlock* block) {
  mDataBlockLoadList.push_back(block);
  if (mDataBlockLoadList.size() == 1)
    preloadNextDataBlock(true);
}

void GameConnection::forgetPendingDataBlock(SimDataBlock* block) {
  for (U32 i = mDataBlockLoadList.size(); i-- > 0;)
    if (mDataBlockLoadList[i] == block)
      mDataBlockLoadList.erase(i);
}

void GameConnection::fileDownloadSegmentComplete() {
  if (mDataBlockLoadList.size())
    preloadNextDataBlock(mDownloadedFileCount != 0);
  Parent::fileDownloadSegmentComplete();
}

void GameConnection::preloadNextDataBlock(bool mayDownload) {
  while (mDataBlockLoadList.size()) {
    if (mayDownload && ResourceManager) {
      ResourceManager->setMissingFileLogging(true);
      ResourceManager->clearMissingFileList();
    }
    SimDataBlock* block = mDataBlockLoadList[0];
    if (!block) {
      mDataBlockLoadList.pop_front();
      sendConnectionMessage(DataBlocksDownloadDoneMessage, mDataBlockSequence);
      if (ResourceManager)
        ResourceManager->setMissingFileLogging(false);
      return;
    }
    mFilesWereDownloaded = mayDownload;
    if (block->preload(false, mErrorBuffer, ErrorBufferSize)) {
      mFilesWereDownloaded = false;
      if (ResourceManager)
        ResourceManager->setMissingFileLogging(false);
      mDataBlockLoadList.pop_front();
      mayDownload = true;
      continue;
    }
    // It stays at the head: nothing after it loads until it does.
    loadFailed(mayDownload);
    return;
  }
}
