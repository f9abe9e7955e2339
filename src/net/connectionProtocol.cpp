// The packet protocol: sequence numbers, acknowledgements, notifies, pings (netConnection.h).
#include "console/console.h"
#include "net/netConnection.h"
#include "platform/platform.h"

// Adds delivery reports to packets that may be lost. Each header carries the sender's last data
// sequence, the newest sequence it has received and a mask of which recent ones arrived.
// processRawPacket widens the shortened numbers, drops packets that do not fit the current state,
// calls handleNotify once for each newly acknowledged sequence in order, and only then passes new
// data to handlePacket. Only data packets advance the send sequence; pings and acks repeat the
// last one. Handlers may delete the connection, so a shared token outlives it and is checked after
// them.
bool ConnectionProtocol::smLogging = false;

namespace {
const char* const kPacketTypeNames[] = {"DataPacket", "PingPacket", "AckPacket"};
}  // namespace

LiveGuard::~LiveGuard() {
  if (--mToken->holders == 0 && !mToken->alive)
    delete mToken;
}

ConnectionProtocol::ConnectionProtocol()
    : mLastSeqRecvd(0), mHighestAckedSeq(0), mLastSendSeq(0), mAckMask(0), mConnectSequence(0),
      mLastRecvAckAck(0), mConnectionEstablished(false) {
  for (U32& e : mLastSeqRecvdAtSend)
    e = 0;
  // The connection is the token's first holder, so guards going out of scope cannot free it while
  // the connection exists.
  mLiveToken = new LiveToken{1, true};
}

ConnectionProtocol::~ConnectionProtocol() {
  // Clearing the flag tells guards still on the stack that the object is gone; the last of them
  // then frees the token.
  mLiveToken->alive = false;
  if (--mLiveToken->holders == 0)
    delete mLiveToken;
}

void ConnectionProtocol::buildSendPacketHeader(BitStream* stream, S32 packetType) {
  // Covers the sequences received since the last acknowledgement the peer is known to have seen,
  // rounded up to whole bytes: a difference of 9 needs 2.
  S32 ackByteCount = S32((mLastSeqRecvd - mLastRecvAckAck + 7) >> 3);
  if (ackByteCount > MaxAckBytes)
    ackByteCount = MaxAckBytes;  // the receive path keeps the difference at 32 or less
  if (packetType == DataPacket)
    mLastSendSeq++;
  stream->writeFlag(true);
  stream->writeInt(S32(mConnectSequence & 1), 1);
  stream->writeInt(S32(mLastSendSeq), SequenceBits);
  stream->writeInt(S32(mLastSeqRecvd), SequenceBits);
  stream->writeInt(packetType, 2);
  stream->writeInt(ackByteCount, 3);
  stream->writeInt(S32(mAckMask), ackByteCount * 8);
  if (smLogging)
    Con::printf("build hdr %d %d", S32(mLastSendSeq), packetType);
  // Remembers what this packet acknowledges. Once the peer confirms the packet, that value becomes
  // mLastRecvAckAck and later masks can be shorter.
  if (packetType == DataPacket)
    mLastSeqRecvdAtSend[mLastSendSeq % RingSize] = mLastSeqRecvd;
}

void ConnectionProtocol::sendPingPacket() {
  U8 buffer[16];
  BitStream stream(buffer, sizeof(buffer));
  buildSendPacketHeader(&stream, PingPacket);
  if (smLogging)
    Con::printf("send ping %d", S32(mLastSendSeq));
  sendPacket(&stream);
}

void ConnectionProtocol::sendAckPacket() {
  U8 buffer[16];
  BitStream stream(buffer, sizeof(buffer));
  buildSendPacketHeader(&stream, AckPacket);
  if (smLogging)
    Con::printf("send ack %d", S32(mLastSendSeq));
  sendPacket(&stream);
}

void ConnectionProtocol::processRawPacket(BitStream* stream) {
  gNetBitsReceived = S32(stream->getStreamSize());
  stream->readFlag();
  const U32 connectBit = U32(stream->readInt(1));
  U32 sequence = U32(stream->readInt(SequenceBits));
  U32 ackSequence = U32(stream->readInt(SequenceBits));
  const U32 type = U32(stream->readInt(2));
  const U32 ackByteCount = U32(stream->readInt(3));
  // These checks come before the mask is read because ackByteCount sets the size of that read.
  if (stream->getError() || connectBit != (mConnectSequence & 1) || ackByteCount > MaxAckBytes ||
      type == InvalidPacketType)
    return;
  const U32 peerAckMask = U32(stream->readInt(S32(8 * ackByteCount)));
  if (stream->getError())
    return;

  // Restores the high bits from the last known sequence. With N = 1 << SequenceBits, a last
  // sequence of N - 1 and an incoming 0 first give 0, which is lower, so N is added.
  sequence |= mLastSeqRecvd & ~U32((1 << SequenceBits) - 1);
  if (sequence < mLastSeqRecvd)
    sequence += 1 << SequenceBits;
  // Also keeps the mask shift below at 31 or less, within the width of a U32.
  if (sequence > mLastSeqRecvd + 31)
    return;
  ackSequence |= mHighestAckedSeq & ~U32((1 << SequenceBits) - 1);
  if (ackSequence < mHighestAckedSeq)
    ackSequence += 1 << SequenceBits;
  if (ackSequence > mLastSendSeq)
    return;

  if (smLogging) {
    for (U32 i = mLastSeqRecvd + 1; i < sequence; i++)
      Con::printf("Not recv %d", S32(i));
    Con::printf("Recv %d %s", S32(sequence), kPacketTypeNames[type]);
  }
  // Bit 0 stands for the newest sequence. Going from 10 to 12 shifts by 2: bit 1 stays clear for
  // the missing 11, and bit 0 is set only if 12 came as data.
  mAckMask <<= sequence - mLastSeqRecvd;
  if (type == DataPacket)
    mAckMask |= 1;

  // Notifies may run code that deletes this connection; stop touching it then.
  LiveGuard live(mLiveToken);
  // With 10 already acknowledged and 12 arriving, 11 is read from bit 1 and 12 from bit 0.
  for (U32 i = mHighestAckedSeq + 1; i <= ackSequence; i++) {
    const bool received = (peerAckMask & (1u << (ackSequence - i))) != 0;
    // Advance first, so a notify that re-enters sees a consistent state.
    mHighestAckedSeq = i;
    if (received)
      mLastRecvAckAck = mLastSeqRecvdAtSend[i % RingSize];
    handleNotify(received);
    if (!live.alive())
      return;
    if (smLogging)
      Con::printf("Ack %d %d", S32(i), S32(received));
    if (received && !mConnectionEstablished) {
      mConnectionEstablished = true;
      handleConnectionEstablished();
      if (!live.alive())
        return;
    }
  }
  // The mask has 32 bits, so anything older can no longer be reported and is given up.
  if (sequence - mLastRecvAckAck > 32)
    mLastRecvAckAck = sequence - 32;
  mHighestAckedSeq = ackSequence;

  if (type == PingPacket) {
    sendAckPacket();
    if (!live.alive())
      return;
  }
  keepAlive();
  // The newest sequence is recorded before the body runs: the body may delete the connection.
  const bool isNew = sequence != mLastSeqRecvd;
  // A repeated data packet still has its acknowledgements processed above, but its body does not
  // run twice.
  mLastSeqRecvd = sequence;
  if (type == DataPacket && isNew)
    handlePacket(stream);
}

void ConnectionProtocol::writeDemoStartBlock(ResizeBitStream* stream) {
  // readDemoStartBlock reads these fields back in this exact order and width, so the two must
  // change together.
  for (U32 e : mLastSeqRecvdAtSend)
    stream->write(e);
  stream->write(mLastSeqRecvd);
  stream->write(mHighestAckedSeq);
  stream->write(mLastSendSeq);
  stream->write(mAckMask);
  stream->write(mConnectSequence);
  stream->write(mLastRecvAckAck);
  stream->write(U8(mConnectionEstablished ? 1 : 0));
}

bool ConnectionProtocol::readDemoStartBlock(BitStream* stream) {
  for (U32& e : mLastSeqRecvdAtSend)
    stream->read(&e);
  stream->read(&mLastSeqRecvd);
  stream->read(&mHighestAckedSeq);
  stream->read(&mLastSendSeq);
  stream->read(&mAckMask);
  stream->read(&mConnectSequence);
  stream->read(&mLastRecvAckAck);
  U8 established = 0;
  stream->read(&established);
  mConnectionEstablished = established != 0;
  // Stream errors are not reflected in this result; NetConnection's reader checks the stream and
  // the restored sequences afterwards.
  return true;
}

// The count of 2 includes the function's own name, so argv[1] is the one argument. The flag is
// static and switches logging for all connections.
ConsoleFunction(DNetSetLogging, void, 2, 2, "") { ConnectionProtocol::smLogging = dAtob(argv[1]); }
