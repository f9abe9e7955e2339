// Demo recording and playback of a connection (netConnection.h has the file layout).
//
// The start block is the connection's whole receiving state, in this order: the protocol's block,
// the round-trip time and packet loss (two F32), the path manager's table, the string table's
// block, the count of outstanding notify records (U32, at most the 30-packet window), the waiting
// events and the ghosts. Playback reads it into a fresh connection and feeds the blocks to it one
// at a time, as if the packets were arriving again; the connection sends nothing meanwhile.
//
// Reading trusts nothing in the file: S and every block size are checked against the bytes the
// stream has left before anything is read or allocated, and every count inside the start block
// against the bits its stream has left before anything is made. Main thread only.
#include "console/console.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "net/netConnection.h"
#include "platform/fileStream.h"
#include "platform/memory.h"

namespace {

const NetConnection::DemoPathHooks* gPathHooks = nullptr;

// Path table without the scene layer: a 32-bit path count, then per path a 32-bit total time,
// a 32-bit waypoint count n and n waypoints of 16 bytes (x, y, z, time to next).
constexpr U32 kPathHeadBits = 64;
constexpr U32 kWaypointBits = 128;

// Bits a stream over whole bytes has left to read.
U32 bitsLeft(BitStream* stream) {
  const S64 left = S64(stream->getReadByteSize()) * 8 + ((8 - (stream->getBitPosition() & 7)) & 7);
  return left > 0 ? U32(left) : 0;
}

bool skipPathTable(BitStream* stream) {
  U32 paths = 0;
  stream->read(&paths);
  if (stream->getError() || U64(paths) * kPathHeadBits > bitsLeft(stream))
    return false;
  for (U32 p = 0; p < paths; p++) {
    U32 totalTime = 0, waypoints = 0;
    stream->read(&totalTime);
    stream->read(&waypoints);
    if (stream->getError() || U64(waypoints) * kWaypointBits > bitsLeft(stream))
      return false;
    stream->setBitPosition(stream->getBitPosition() + S32(waypoints * kWaypointBits));
  }
  return !stream->getError();
}

// A protocol state a live connection can have: at most the window unacknowledged, nothing
// acknowledged that was not sent, and sequences far below 2^32 (they grow by one a packet from
// 0). The receive path relies on all three: its acknowledgement and mask shifts stay below 32.
bool protocolStateSound(const ConnectionProtocol& p) {
  constexpr U32 kSequenceLimit = 0x80000000u;
  return p.getHighestAckedSeq() <= p.getLastSendSeq() &&
         p.getLastSendSeq() - p.getHighestAckedSeq() <= U32(ConnectionProtocol::WindowSize) &&
         p.getLastSendSeq() < kSequenceLimit && p.getLastSeqRecvd() < kSequenceLimit;
}

// Bytes a stream has left to read.
U32 bytesLeft(Stream* stream) {
  const U32 size = stream->getStreamSize();
  const U32 position = stream->getPosition();
  return size > position ? size - position : 0;
}

}  // namespace

void NetConnection::setDemoPathHooks(const DemoPathHooks* hooks) { gPathHooks = hooks; }

U32 NetConnection::getNotifyCount() const {
  U32 n = 0;
  for (const PacketNotify* walk = mNotifyQueueHead; walk; walk = walk->nextPacket)
    n++;
  return n;
}

// ---- Start block ---------------------------------------------------------------------------------

void NetConnection::writeDemoStartBlock(ResizeBitStream* stream) {
  ConnectionProtocol::writeDemoStartBlock(stream);
  stream->write(mRoundTripTime);
  stream->write(mPacketLoss);
  if (gPathHooks && gPathHooks->dumpState)
    gPathHooks->dumpState(stream);
  else
    stream->write(U32(0));
  stream->validate();
  if (mStringTable) {
    mStringTable->writeDemoStartBlock(stream);
  } else {
    for (U32 i = 0; i < ConnectionStringTable::EntryCount; i++)
      stream->writeFlag(false);
  }
  stream->write(getNotifyCount());
  eventWriteStartBlock(stream);
  ghostWriteStartBlock(stream);
}

bool NetConnection::readDemoStartBlock(BitStream* stream) {
  mErrorBuffer[0] = 0;
  ConnectionProtocol::readDemoStartBlock(stream);
  if (stream->getError() || !protocolStateSound(*this))
    return false;
  stream->read(&mRoundTripTime);
  stream->read(&mPacketLoss);
  const bool pathsRead = gPathHooks && gPathHooks->readState ? gPathHooks->readState(stream)
                                                             : skipPathTable(stream);
  if (!pathsRead || stream->getError())
    return false;
  // A demo is of a client connection, which translates the strings its server tags.
  if (!mStringTable)
    mStringTable = new ConnectionStringTable(this);
  mStringTable->readDemoStartBlock(stream);

  U32 notifies = 0;
  stream->read(&notifies);
  if (stream->getError() || notifies > U32(WindowSize))
    return false;
  // Empty records, so the acknowledgements in the recorded packets find the ones they expect.
  for (U32 i = 0; i < notifies; i++)
    pushNotify(allocNotify());

  if (!eventReadStartBlock(stream))
    return false;
  ghostReadStartBlock(stream);
  return !stream->getError() && !mErrorBuffer[0];
}

// ---- Recording ----------------------------------------------------------------------------------

bool NetConnection::startDemoRecord(const char* fileName) {
  FileStream* file = new FileStream;
  if (!ResourceManager || !ResourceManager->openFileForWrite(*file, fileName)) {
    delete file;
    return false;
  }
  return beginDemoRecord(file);
}

bool NetConnection::beginDemoRecord(Stream* stream) {
  stopRecording();
  mDemoWriteStream = stream;
  stream->write(mProtocolVersion);
  ResizeBitStream block(DemoStartBlockMinFree, DemoStartBlockInitial);
  writeDemoStartBlock(&block);
  // S counts one byte past the block's last (zero here: it was never written).
  const U32 bytes = block.getPosition();
  stream->write(bytes + 1);
  stream->write(bytes, block.getBuffer());
  stream->write(U8(0));
  return true;
}

void NetConnection::stopRecording() {
  delete mDemoWriteStream;
  mDemoWriteStream = nullptr;
}

void NetConnection::recordBlock(U32 type, U32 size, void* data) {
  if (!mDemoWriteStream || type >= U32(DemoBlockTypeCount) || size > U32(DemoMaxBlockSize))
    return;
  mDemoWriteStream->write(U16(type << 12 | size));
  if (size)
    mDemoWriteStream->write(size, data);
}

// ---- Playback -----------------------------------------------------------------------------------

bool NetConnection::readNextBlockHeader() {
  U16 word = 0;
  mDemoBlockPending = mDemoReadStream && bytesLeft(mDemoReadStream) >= sizeof(word) &&
                      mDemoReadStream->read(&word);
  mDemoNextBlockType = mDemoBlockPending ? U32(word) >> 12 : 0;
  mDemoNextBlockSize = mDemoBlockPending ? U32(word) & 0xFFFu : 0;
  return mDemoBlockPending;
}

bool NetConnection::replayDemoRecord(const char* fileName) {
  if (!ResourceManager || mDemoReadStream)
    return false;
  Stream* stream = ResourceManager->openStream(fileName);
  if (!stream)
    return false;
  mDemoReadStream = stream;
  U32 blockSize = 0;
  if (bytesLeft(stream) < 8 || !stream->read(&mProtocolVersion) || !stream->read(&blockSize) ||
      blockSize == 0 || blockSize > bytesLeft(stream))
    return false;
  U8* buffer = static_cast<U8*>(dMalloc(blockSize));
  bool ok = stream->read(blockSize, buffer);
  if (ok) {
    BitStream block(buffer, S32(blockSize));
    ok = readDemoStartBlock(&block);
  }
  dFree(buffer);
  if (!ok)
    return false;
  // A file that ends here (or inside the first word) has no blocks: the first processNextBlock
  // completes the playback.
  readNextBlockHeader();
  return true;
}

bool NetConnection::processNextBlock() {
  if (!mDemoReadStream)
    return false;
  if (!mDemoBlockPending) {
    endDemoPlayback();
    return false;
  }
  U8 buffer[DemoBlockBufferSize];
  const U32 type = mDemoNextBlockType;
  const U32 size = mDemoNextBlockSize;
  // A block cut by the end of the file is not handled; the header read after it fails.
  // (Sizes are checked against what is left first: a disc stream reports the end of the file
  // already on a read that reaches it.)
  const bool whole = size <= bytesLeft(mDemoReadStream) &&
                     (size == 0 || mDemoReadStream->read(size, buffer));
  if (whole) {
    // What a block runs may end playback or delete the connection.
    LiveGuard live(getLiveToken());
    handleRecordedBlock(type, size, buffer);
    if (!live.alive())
      return false;
  }
  if (whole && readNextBlockHeader())
    return true;
  endDemoPlayback();
  return false;
}

void NetConnection::handleRecordedBlock(U32 type, U32 size, void* data) {
  if (type == DemoBlockPacket) {
    BitStream stream(data, S32(size));
    processRawPacket(&stream);
  } else if (type == DemoBlockSendTick) {
    checkPacketSend(true);
  }
}

void NetConnection::endDemoPlayback() {
  demoPlaybackComplete();
  deleteObject();
}

void NetConnection::stopDemoPlayback() {
  if (mDemoReadStream)
    endDemoPlayback();
}
