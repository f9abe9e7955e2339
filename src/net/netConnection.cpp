// The connection: packet frame, rates, notifies, time-outs, the local pair, string packing and
// the "NetConnection" console class (netConnection.h).
#include "net/netConnection.h"

#include <stdarg.h>
#include <stdio.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/resManager.h"
#include "net/netInterface.h"
#include "platform/platform.h"

// Carries a connection's data packets in both directions. checkPacketSend decides when one is due,
// queues a PacketNotify for it, writes rates, events and ghosts, and hands the stream to
// sendPacket, which passes it to the local peer or the network. Incoming data runs from
// processRawPacket through the base protocol to handlePacket and readPacket. The fate of a sent
// packet comes back through handleNotify, which takes the oldest record, so records must be queued
// in sending order. The connection list, address table and error text are static and shared by the
// connections. The handshake, the compact string formats and the console methods complete the
// class.
IMPLEMENT_CONOBJECT(NetConnection);

NetConnection* NetConnection::mConnectionList = nullptr;
NetConnection* NetConnection::mHashTable[NetConnection::HashTableSize] = {};
char NetConnection::mErrorBuffer[NetConnection::ErrorBufferSize] = {};
SimObjectPtr<NetConnection> NetConnection::mServerConnection;
SimObjectPtr<NetConnection> NetConnection::mLocalClientConnection;
NetConnection::TransmitPathsHook NetConnection::smTransmitPaths = nullptr;
U32 NetConnection::smDelayToServer = 32;

S32 gNetBitsSent = 0;
S32 gNetBitsReceived = 0;
S32 gNetGhostUpdates = 0;

namespace {

S32 gPacketRateToServer = 32;
S32 gPacketRateToClient = 32;
S32 gPacketSize = 450;

// The rate fields are 10 bits wide: a 1,024 ms delay (rate 1) is sent as 1023.
constexpr U32 kRateFieldMax = 1023;
U32 rateField(U32 v) { return v > kRateFieldMax ? kRateFieldMax : v; }

// Only the four netNum bytes enter the hash, so different addresses can share a bucket and lookup
// still has to compare in full. Bytes 0, 1, 0, 0 give v = 256 and bucket 256 % 127 = 2.
U32 hashAddress(const NetAddress* a) {
  const U32 v = U32(a->netNum[0]) | U32(a->netNum[1]) << 8 | U32(a->netNum[2]) << 16 |
                U32(a->netNum[3]) << 24;
  return v % NetConnection::HashTableSize;
}

// A data packet held back by the simulated latency.
class DelayedPacketEvent : public SimEvent {
public:
  DelayedPacketEvent(const U8* data, U32 size) : mSize(size) {
    // The packet stream is shared and will be overwritten before the event fires, so the event
    // owns a copy. At least one byte is requested because an allocation of zero bytes may return
    // null.
    mData = static_cast<U8*>(dMalloc(size ? size : 1));
    dMemcpy(mData, data, size);
  }
  ~DelayedPacketEvent() override { dFree(mData); }
  void process(SimObject* object) override {
    BitStream stream(mData, S32(mSize));
    // sendPacket takes the packet's length from the write position, so the position is moved to
    // the end, as if the data had just been written.
    stream.setBitPosition(S32(mSize * 8));
    static_cast<NetConnection*>(object)->sendPacket(&stream);
  }

private:
  U8* mData;
  U32 mSize;
};

}  // namespace

// The console writes straight into these globals. A changed rate or size preference has no effect
// until checkMaxRate runs, which clamps it and derives the delays.
void NetConnection::consoleInit() {
  Con::addVariable("pref::Net::PacketRateToServer", TypeS32, &gPacketRateToServer);
  Con::addVariable("pref::Net::PacketRateToClient", TypeS32, &gPacketRateToClient);
  Con::addVariable("pref::Net::PacketSize", TypeS32, &gPacketSize);
  Con::addVariable("Stats::netBitsSent", TypeS32, &gNetBitsSent);
  Con::addVariable("Stats::netBitsReceived", TypeS32, &gNetBitsReceived);
  Con::addVariable("Stats::netGhostUpdates", TypeS32, &gNetGhostUpdates);
}

NetConnection::PacketNotify::PacketNotify()
    : rateChanged(false), maxRateChanged(false), sendTime(0), eventList(nullptr),
      ghostList(nullptr), nextPacket(nullptr) {}

NetConnection::NetConnection() {
  // Both ends start from the same rate, 102 ms (1024 / 10) and 200 bytes. checkMaxRate below
  // therefore marks the maximum as changed, to be announced to the peer, only when the preferences
  // give something else.
  mCurrentRate = {102, 200, false};
  mMaxRate = {102, 200, false};
  // Silence is counted from this moment; with a start value of 0, checkTimeout could find the
  // connection overdue at once.
  mLastPingSendTime = Platform::getVirtualMilliseconds();
  checkMaxRate();
}

NetConnection::~NetConnection() {
  netAddressTableRemove();
  // Normally emptied by onRemove; a connection that was never registered still owns these.
  clearGhostInfo();
  while (mNotifyQueueHead) {
    PacketNotify* n = mNotifyQueueHead;
    mNotifyQueueHead = n->nextPacket;
    delete n;
  }
  delete mStringTable;
  for (U32 i = 0; i < mGhostAlwaysQueue.size(); i++)
    delete mGhostAlwaysQueue[i].object;
  mGhostAlwaysQueue.clear();
  dFree(mGhostOrder);
  dFree(mGhostRecords);
  dFree(mGhostLookup);
  dFree(mLocalGhostTable);
  downloadOnRemove();
  stopRecording();
  // The stream came from the resource manager and is returned through it. It is deleted directly
  // only when the manager no longer exists.
  if (mDemoReadStream) {
    if (ResourceManager)
      ResourceManager->closeStream(mDemoReadStream);
    else
      delete mDemoReadStream;
    mDemoReadStream = nullptr;
  }
}

void NetConnection::setAddressDigest(const U32 digest[4]) {
  for (U32 i = 0; i < 4; i++)
    mAddressDigest[i] = digest[i];
}

void NetConnection::getAddressDigest(U32 digest[4]) const {
  for (U32 i = 0; i < 4; i++)
    digest[i] = mAddressDigest[i];
}

// ---- Lists ----------------------------------------------------------------------------------

void NetConnection::setEstablished() {
  // A second call must not link the connection again, as that would make the list point back at
  // itself.
  if (mEstablished)
    return;
  mEstablished = true;
  mNextConnection = mConnectionList;
  mPrevConnection = nullptr;
  if (mConnectionList)
    mConnectionList->mPrevConnection = this;
  mConnectionList = this;
  // The network flag must be set before this call: only a connection that has it by now becomes
  // reachable through lookup.
  if (isNetworkConnection())
    netAddressTableInsert();
}

NetConnection* NetConnection::lookup(const NetAddress* address) {
  for (NetConnection* c = mHashTable[hashAddress(address)]; c; c = c->mNextTableHash)
    if (Net::compareAddresses(address, &c->mNetAddress))
      return c;
  return nullptr;
}

void NetConnection::netAddressTableInsert() {
  // Unlinking first makes a repeated insert harmless. Linking an entry that already heads its
  // bucket would make it its own successor, and lookup could loop forever.
  netAddressTableRemove();
  const U32 h = hashAddress(&mNetAddress);
  mNextTableHash = mHashTable[h];
  mHashTable[h] = this;
}

// The bucket is computed from the current mNetAddress, so the address must stay the same while the
// connection is linked. For a connection that is not in the table the walk finds nothing and
// changes nothing.
void NetConnection::netAddressTableRemove() {
  const U32 h = hashAddress(&mNetAddress);
  for (NetConnection** walk = &mHashTable[h]; *walk; walk = &(*walk)->mNextTableHash)
    if (*walk == this) {
      *walk = mNextTableHash;
      mNextTableHash = nullptr;
      return;
    }
}

void NetConnection::onRemove() {
  if (mEstablished) {
    if (mPrevConnection)
      mPrevConnection->mNextConnection = mNextConnection;
    else if (mConnectionList == this)
      mConnectionList = mNextConnection;
    if (mNextConnection)
      mNextConnection->mPrevConnection = mPrevConnection;
    mNextConnection = mPrevConnection = nullptr;
  }
  netAddressTableRemove();
  if (GNet)
    GNet->removePendingConnection(this);
  // Every outstanding packet is reported as lost while the event and ghost state still exists,
  // because packetDropped works on that state. Each call takes one record off the queue, which
  // ends the loop.
  while (mNotifyQueueHead)
    handleNotify(false);
  eventOnRemove();
  ghostOnRemove();
  // Objects still waiting in this queue belong to the connection. The end marker has a null
  // object, and deleting null does nothing.
  for (U32 i = 0; i < mGhostAlwaysQueue.size(); i++)
    delete mGhostAlwaysQueue[i].object;
  mGhostAlwaysQueue.clear();
  Parent::onRemove();
}

// ---- Sending ------------------------------------------------------------------------------

void NetConnection::pushNotify(PacketNotify* note) {
  note->nextPacket = nullptr;
  if (mNotifyQueueTail)
    mNotifyQueueTail->nextPacket = note;
  else
    mNotifyQueueHead = note;
  mNotifyQueueTail = note;
}

void NetConnection::checkPacketSend(bool force) {
  const U32 now = Platform::getVirtualMilliseconds();
  // Towards a server the delay comes from the local preference alone; towards a client it is the
  // rate agreed in handlePacket.
  const U32 delay = isConnectionToServer() ? smDelayToServer : mCurrentRate.updateDelay;
  if (!force) {
    if (now < mLastUpdateTime + delay - mSendDelayCredit)
      return;
    // Lateness is credited to the next packet so that the average rate holds despite coarse
    // frames. With the last send at 1000, a delay of 32 and no credit, a packet is due at 1032;
    // sent at 1040 it earns a credit of 8, and the next is due at 1040 + 32 - 8 = 1064.
    mSendDelayCredit = now - (mLastUpdateTime + delay - mSendDelayCredit);
    // The cap limits the burst after a long stall, during which packets go out on every call until
    // the credit is used up.
    if (mSendDelayCredit > 1000)
      mSendDelayCredit = 1000;
  }
  // Forced sends (the frame's send step) are send ticks too: a playback sends where the recording
  // did, so the recorded packets' acknowledgements find the packets they acknowledge.
  recordBlock(DemoBlockSendTick, 0, nullptr);
  if (windowFull())
    return;

  BitStream* stream = BitStream::getPacketStream();
  buildSendPacketHeader(stream, DataPacket);
  mLastUpdateTime = now;

  // The record is queued as soon as the header is built, so the queue matches the sequence numbers
  // even if the packet is then dropped or delayed by the simulation.
  PacketNotify* note = allocNotify();
  pushNotify(note);
  note->sendTime = now;
  // These flags are copied before the code below clears them; handleNotify needs them to announce
  // the rates again if this packet is lost.
  note->rateChanged = mCurrentRate.changed;
  note->maxRateChanged = mMaxRate.changed;

  if (stream->writeFlag(mCurrentRate.changed)) {
    stream->writeInt(S32(rateField(mCurrentRate.updateDelay)), 10);
    stream->writeInt(S32(rateField(mCurrentRate.packetSize)), 10);
    mCurrentRate.changed = false;
  }
  if (stream->writeFlag(mMaxRate.changed)) {
    stream->writeInt(S32(rateField(mMaxRate.updateDelay)), 10);
    stream->writeInt(S32(rateField(mMaxRate.packetSize)), 10);
    mMaxRate.changed = false;
  }
  writePacket(stream, note);

  // The notify record stays queued, so the simulated loss is discovered through the peer's
  // acknowledgements just like a real one.
  if (mSimulatedPacketLoss != 0 && Platform::getRandom() < mSimulatedPacketLoss)
    return;
  if (mSimulatedLatency != 0) {
    U32 bytes = stream->getPosition();
    if (bytes > BitStream::PacketBufferSize)
      bytes = BitStream::PacketBufferSize;
    Sim::postEvent(this, new DelayedPacketEvent(stream->getBuffer(), bytes),
                   Sim::getCurrentTime() + mSimulatedLatency);
    return;
  }
  sendPacket(stream);
}

void NetConnection::sendPacket(BitStream* stream) {
  if (mDemoReadStream)
    return;  // a played-back connection writes its packets but sends none
  gNetBitsSent = S32(stream->getStreamSize());
  if (NetConnection* remote = mRemoteConnection) {
    // Re-limit the stream to what was written and read it from the start; nothing is copied.
    const U32 bytes = stream->getPosition();
    stream->setBuffer(stream->getBuffer(), S32(bytes), BitStream::PacketBufferSize);
    // The peer's whole receive path runs inside this call and may delete this connection, so no
    // member is used afterwards.
    remote->processRawPacket(stream);
    return;
  }
  // A connection with neither a local peer nor the network flag discards the packet silently.
  if (isNetworkConnection())
    Net::sendto(&mNetAddress, stream->getBuffer(), S32(stream->getPosition()));
}

// Recording comes before handling, because handling the packet may delete this connection.
void NetConnection::processRawPacket(BitStream* stream) {
  // The whole packet as received, header included; one of 4,096 bytes or more is not recorded.
  if (mDemoWriteStream && stream->getStreamSize() <= U32(DemoMaxBlockSize))
    recordBlock(DemoBlockPacket, stream->getStreamSize(), stream->getBuffer());
  ConnectionProtocol::processRawPacket(stream);
}

void NetConnection::keepAlive() {
  mLastPingSendTime = Platform::getVirtualMilliseconds();
  mPingSendCount = 0;
}

void NetConnection::handlePacket(BitStream* stream) {
  // The buffer is shared by the connections, so an earlier error has to be cleared or it would be
  // blamed on this packet.
  mErrorBuffer[0] = 0;
  // The peer's current rate replaces this side's outright; the maximum-rate block that may follow
  // is negotiated instead.
  if (stream->readFlag()) {
    mCurrentRate.updateDelay = U32(stream->readInt(10));
    mCurrentRate.packetSize = U32(stream->readInt(10));
  }
  if (stream->readFlag()) {
    const U32 delay = U32(stream->readInt(10));
    const U32 size = U32(stream->readInt(10));
    // The slower delay and the smaller size win. If the peer allows 128 ms and 200 bytes and this
    // side 32 ms and 450 bytes, the result is 128 ms and 200 bytes, and the changed flag puts it
    // into the next packet.
    const U32 agreedDelay = delay > mMaxRate.updateDelay ? delay : mMaxRate.updateDelay;
    const U32 agreedSize = size < mMaxRate.packetSize ? size : mMaxRate.packetSize;
    if (agreedDelay != mCurrentRate.updateDelay || agreedSize != mCurrentRate.packetSize) {
      mCurrentRate.updateDelay = agreedDelay;
      mCurrentRate.packetSize = agreedSize;
      mCurrentRate.changed = true;
    }
  }
  // The guard has to be taken before reading. If the connection dies in readPacket, even the
  // virtual connectionError call would be invalid.
  LiveGuard live(getLiveToken());
  readPacket(stream);
  if (!live.alive())
    return;
  // A more specific message set while reading takes precedence over this general one.
  if (!mErrorBuffer[0] && stream->getError())
    setLastError("Invalid packet.");
  if (mErrorBuffer[0])
    connectionError(mErrorBuffer);
}

void NetConnection::handleNotify(bool received) {
  PacketNotify* note = mNotifyQueueHead;
  if (!note)
    return;  // an acknowledgement of a packet this side never recorded
  // The record is unlinked before the callbacks run, so a teardown triggered by them cannot settle
  // or free it a second time.
  mNotifyQueueHead = note->nextPacket;
  if (!mNotifyQueueHead)
    mNotifyQueueTail = nullptr;
  if (received) {
    // Each sample counts for half, so old values fade quickly. Starting from 0, samples of 100 ms
    // give 50, 75 and 87.5.
    mRoundTripTime = (mRoundTripTime + F32(Platform::getVirtualMilliseconds() - note->sendTime)) *
                     0.5f;
    packetReceived(note);
  } else {
    // Marking the rate as changed again resends whatever value is current by then, not necessarily
    // the one that was lost.
    if (note->rateChanged)
      mCurrentRate.changed = true;
    if (note->maxRateChanged)
      mMaxRate.changed = true;
    packetDropped(note);
  }
  delete note;
}

void NetConnection::writePacket(BitStream* stream, PacketNotify* note) {
  // Events come before ghosts, and readPacket has to follow the same order.
  eventWritePacket(stream, note);
  ghostWritePacket(stream, note);
}

void NetConnection::readPacket(BitStream* stream) {
  // The sections carry no length, so after an event error the start of the ghost data is unknown
  // and the rest of the packet is left unread.
  LiveGuard live(getLiveToken());
  eventReadPacket(stream);
  if (live.alive() && !mErrorBuffer[0])
    ghostReadPacket(stream);
}

// An event's delivery report may delete the connection: the packet's ghost notes are then only
// released, since the records went with it.
void NetConnection::packetReceived(PacketNotify* note) {
  LiveGuard live(getLiveToken());
  eventPacketReceived(note);
  if (live.alive())
    ghostPacketReceived(note);
  else
    releaseGhostNotes(note);
}

void NetConnection::packetDropped(PacketNotify* note) {
  LiveGuard live(getLiveToken());
  eventPacketDropped(note);
  if (live.alive())
    ghostPacketDropped(note);
  else
    releaseGhostNotes(note);
}

// Text beyond 255 characters is cut off. The message stays until the next setLastError call or the
// next handlePacket.
void NetConnection::setLastError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(mErrorBuffer, sizeof(mErrorBuffer), format, args);
  va_end(args);
}

// ---- Rates and time-outs ------------------------------------------------------------------

void NetConnection::checkMaxRate() {
  // Upper bound first, compared unsigned: a negative preference counts as very large.
  U32 toServer = U32(gPacketRateToServer);
  toServer = toServer > 32 ? 32 : toServer < 8 ? 8 : toServer;
  U32 toClient = U32(gPacketRateToClient);
  toClient = toClient > 32 ? 32 : toClient < 1 ? 1 : toClient;
  U32 size = U32(gPacketSize);
  size = size > 450 ? 450 : size < 100 ? 100 : size;
  // The clamped values are written back, so the console shows the settings really in force.
  gPacketRateToServer = S32(toServer);
  gPacketRateToClient = S32(toClient);
  gPacketSize = S32(size);
  // Packets per second become a delay in milliseconds: 32 gives 32, 10 gives 102 and 8 gives 128.
  // This delay is static and applies to all connections, whereas mMaxRate is updated only on the
  // one this is called for.
  smDelayToServer = 1024 / toServer;
  const U32 delay = 1024 / toClient;
  if (delay != mMaxRate.updateDelay || size != mMaxRate.packetSize) {
    mMaxRate.updateDelay = delay;
    mMaxRate.packetSize = size;
    mMaxRate.changed = true;
  }
}

// Returns true once the peer has stayed silent through all retries; keepAlive resets both the
// clock and the count. With a 4500 ms interval and 15 retries, the pings go out after about 4.5 to
// 67.5 seconds of silence, and the time-out follows at about 72. Connections without the network
// flag never time out.
bool NetConnection::checkTimeout(U32 time) {
  if (!isNetworkConnection())
    return false;
  if (time > mLastPingSendTime + PingTimeout) {
    if (mPingSendCount >= mPingRetryCount)
      return true;
    mLastPingSendTime = time;
    mPingSendCount++;
    sendPingPacket();
  }
  return false;
}

// ---- Handshake hooks -----------------------------------------------------------------------

void NetConnection::writeConnectRequest(BitStream* stream) {
  // Packets name classes by id, so both ends need matching class tables. The group and its CRC let
  // the other end refuse a mismatch before any such id is sent.
  stream->write(mNetClassGroup);
  stream->write(U32(AbstractClassRep::getClassCRC(mNetClassGroup)));
}

bool NetConnection::readConnectRequest(BitStream* stream, const char** errorString) {
  U32 group = 0, crc = 0;
  stream->read(&group);
  stream->read(&crc);
  // A request that is too short is refused like a mismatch, with the same error text.
  if (!stream->getError() && group == mNetClassGroup &&
      crc == AbstractClassRep::getClassCRC(mNetClassGroup))
    return true;
  *errorString = "CHR_INVALID";
  return false;
}

void NetConnection::connect(const NetAddress* address) {
  mNetAddress = *address;
  if (GNet)
    GNet->startConnection(this);
}

void NetConnection::sendDisconnectPacket(const char* reason) {
  if (GNet)
    GNet->sendDisconnectPacket(this, reason);
}

void NetConnection::sendConnectionMessage(U32 message, U32 sequence, U32 ghostCount) {
  // The event's constructor takes the sequence before the message, the reverse of this function's
  // order.
  postNetEvent(new ConnectionMessageEvent(sequence, message, ghostCount));
}

// ---- The local pair -------------------------------------------------------------------------

const char* NetConnection::connectLocal() {
  ConsoleObject* object = ConsoleObject::create(getClassName());
  NetConnection* server = dynamic_cast<NetConnection*>(object);
  const char* error = nullptr;
  // Both failure paths delete this connection as well, so after any result other than an empty
  // string the caller must not touch it.
  if (!server || !server->canRemoteCreate()) {
    delete object;
    deleteObject();
    return "Unknown Error";
  }
  server->registerObject();
  server->setIsLocalClientConnection();
  setConnectSequence(0);
  server->setConnectSequence(0);
  setRemoteConnectionObject(server);
  server->setRemoteConnectionObject(this);

  BitStream* stream = BitStream::getPacketStream();
  writeConnectRequest(stream);
  // The handshake is written to and read from the same shared stream, so it is rewound between the
  // halves. The request must be fully read before the accept reuses the stream.
  stream->setBitPosition(0);
  if (server->readConnectRequest(stream, &error)) {
    stream = BitStream::getPacketStream();
    server->writeConnectAccept(stream);
    stream->setBitPosition(0);
    if (readConnectAccept(stream, &error)) {
      // Both halves get their callback before either enters the connection list; the argument is
      // true for the side that initiated the connection.
      onConnectionEstablished(true);
      server->onConnectionEstablished(false);
      setEstablished();
      server->setEstablished();
      setConnectSequence(0);
      server->setConnectSequence(0);
      mLocalClientConnection = server;
      server->assignName("LocalClientConnection");
      return "";
    }
  }
  // Copy the reason out: deleting the connections may reuse the texts it points to.
  static char sReason[ErrorBufferSize];
  dSprintf(sReason, sizeof(sReason), "%s", error && error[0] ? error : "Unknown Error");
  server->deleteObject();
  deleteObject();
  return sReason;
}

// ---- Strings --------------------------------------------------------------------------------

namespace {

// True when text is an integer that "%d" prints back identically; *value gets it.
bool printsBackAsInt(const char* text, S32* value) {
  if (!(text[0] == '-' || (text[0] >= '0' && text[0] <= '9')))
    return false;
  // Numbers too large for strtoll saturate and fail the range check below. The comparison after it
  // rejects text that would change on the way: "007" prints back as "7" and "1.5" as "1", so both
  // travel as strings.
  const S64 v = strtoll(text, nullptr, 10);
  if (v < -0x7FFFFFFFLL - 1 || v > 0x7FFFFFFFLL)
    return false;
  char back[16];
  dSprintf(back, sizeof(back), "%d", S32(v));
  if (dStrcmp(back, text) != 0)
    return false;
  *value = S32(v);
  return true;
}

}  // namespace

// A 2-bit tag selects the form: 0 empty, 1 text, 2 the byte 1 followed by a number, 3 integer.
// unpackString must mirror every width used here.
void NetConnection::packString(BitStream* stream, const char* text) {
  if (!text || !text[0]) {
    stream->writeInt(0, 2);
    return;
  }
  // The number after the byte 1 is sent in EntryBitSize bits, so it has to fit that range.
  if (text[0] == 1) {
    stream->writeInt(2, 2);
    stream->writeInt(dAtoi(text + 1), ConnectionStringTable::EntryBitSize);
    return;
  }
  S32 value;
  if (printsBackAsInt(text, &value)) {
    // Negating as unsigned avoids the signed overflow that -2147483648 would cause.
    const U32 magnitude = value < 0 ? 0u - U32(value) : U32(value);
    // A magnitude needing 32 bits (only -2^31) does not fit the 31-bit field: it goes as text.
    if (magnitude < 0x80000000u) {
      stream->writeInt(3, 2);
      stream->writeFlag(value < 0);
      // Small numbers take the fewest bits. "-5" costs 2 + 1 + 1 + 7 = 11 bits, "300" costs 2 + 1
      // + 2 + 15 = 20 and "40000" costs 2 + 1 + 2 + 31 = 36.
      if (stream->writeFlag(magnitude < 128))
        stream->writeInt(S32(magnitude), 7);
      else if (stream->writeFlag(magnitude < 32768))
        stream->writeInt(S32(magnitude), 15);
      else
        stream->writeInt(S32(magnitude), 31);
      return;
    }
  }
  stream->writeInt(1, 2);
  stream->writeString(text, BitStream::MaxStringLength);
}

void NetConnection::unpackString(BitStream* stream, char* buffer) {
  switch (stream->readInt(2)) {
  case 0:
    buffer[0] = 0;
    break;
  case 1: {
    char text[BitStream::StringBufferSize];
    stream->readString(text);
    dSprintf(buffer, StringBufferSize, "%s", text);
    break;
  }
  case 2:
    // The byte 1 is put back in front, so the result has the same form packString was given.
    buffer[0] = 1;
    dSprintf(buffer + 1, StringBufferSize - 1, "%d",
             stream->readInt(ConnectionStringTable::EntryBitSize));
    break;
  default: {
    const bool negative = stream->readFlag();
    S32 magnitude;
    if (stream->readFlag())
      magnitude = stream->readInt(7);
    else if (stream->readFlag())
      magnitude = stream->readInt(15);
    else
      magnitude = stream->readInt(31);
    // At most 31 bits were read, so the negation cannot overflow.
    dSprintf(buffer, StringBufferSize, "%d", negative ? -magnitude : magnitude);
    break;
  }
  }
}

// An invalid handle costs a single 0 bit. Otherwise a second flag says whether a table index or
// the full text follows.
void NetConnection::packStringHandleU(BitStream* stream, StringHandle& handle) {
  if (!stream->writeFlag(handle.isValidString()))
    return;
  // The index is used only when the table reports that the peer has the string; until then the
  // text itself is sent, so the peer can always read it.
  bool peerHasIt = false;
  const U32 index = mStringTable ? mStringTable->checkString(handle, &peerHasIt) : 0;
  if (stream->writeFlag(mStringTable && peerHasIt))
    stream->writeInt(S32(index), ConnectionStringTable::EntryBitSize);
  else
    stream->writeString(handle.getString(), BitStream::MaxStringLength);
}

StringHandle NetConnection::unpackStringHandleU(BitStream* stream) {
  if (!stream->readFlag())
    return StringHandle();
  if (stream->readFlag())
    return translateRemoteStringId(U32(stream->readInt(ConnectionStringTable::EntryBitSize)));
  char text[BitStream::StringBufferSize];
  stream->readString(text);
  return StringHandle(text);
}

// Here the number after the byte 1 is a string handle's id. The result of checkString is dropped,
// as the call is made only for its effect on the table.
void NetConnection::validateSendString(const char* text) {
  if (text && text[0] == 1 && mStringTable) {
    StringHandle handle(U32(dAtoi(text + 1)));
    if (handle.isValidString())
      mStringTable->checkString(handle);
  }
}

U32 NetConnection::checkString(const StringHandle& handle, bool* peerHasIt) {
  if (!mStringTable) {
    // Without a table the returned 0 is no usable index; peerHasIt is what tells the caller so.
    if (peerHasIt)
      *peerHasIt = false;
    return 0;
  }
  return mStringTable->checkString(handle, peerHasIt);
}

U32 NetConnection::getNetSendId(const StringHandle& handle) {
  return mStringTable ? mStringTable->getNetSendId(handle) : 0;
}

void NetConnection::mapString(U32 index, const StringHandle& handle) {
  if (mStringTable)
    mStringTable->mapString(index, handle);
}

void NetConnection::confirmStringReceived(const StringHandle& handle, U32 index) {
  if (mStringTable && !isRemoved())
    mStringTable->confirmStringReceived(handle, index);
}

StringHandle NetConnection::translateRemoteStringId(U32 index) {
  return mStringTable ? mStringTable->lookupString(index) : StringHandle();
}

void NetConnection::setTranslatesStrings(bool on) {
  mTranslateStrings = on;
  // Switching translation off keeps the table, so indices already in use stay valid if it is
  // switched on again. The destructor frees it.
  if (on && !mStringTable)
    mStringTable = new ConnectionStringTable(this);
}

// ---- Console methods ------------------------------------------------------------------------

ConsoleMethod(NetConnection, transmitPaths, void, 2, 2, "") {
  if (NetConnection::smTransmitPaths)
    NetConnection::smTransmitPaths(object);
  // The paths count as sent even when no hook is installed.
  object->setMissionPathsSent(true);
}

ConsoleMethod(NetConnection, clearPaths, void, 2, 2, "") { object->setMissionPathsSent(false); }

ConsoleMethod(NetConnection, getAddress, const char*, 2, 2, "") {
  if (object->isLocalConnection())
    return "local";
  char* buffer = Con::getReturnBuffer(256);
  dMemset(buffer, 0, 256);  // the platform may write nothing
  Net::addressToString(object->getNetAddress(), buffer);
  buffer[255] = 0;
  return buffer;
}

ConsoleMethod(NetConnection, setSimulatedNetParams, void, 4, 4, "") {
  // The script's own arguments start at argv[2]: first the loss, which checkPacketSend compares
  // with a random number, then the latency added to the simulation time of each send.
  object->setSimulatedNetParams(dAtof(argv[2]), U32(dAtoi(argv[3])));
}

ConsoleMethod(NetConnection, getPing, S32, 2, 2, "") { return S32(object->getRoundTripTime()); }

ConsoleMethod(NetConnection, getPacketLoss, S32, 2, 2, "") {
  return S32(100 * object->getPacketLoss());
}

ConsoleMethod(NetConnection, checkMaxRate, void, 2, 2, "") { object->checkMaxRate(); }

ConsoleMethod(NetConnection, resolveGhostID, S32, 3, 3, "") {
  SimObject* ghost = object->resolveGhost(dAtoi(argv[2]));
  // No object is reported as 0 here and in resolveObjectFromGhostIndex, whereas getGhostID uses
  // -1, since 0 is a valid ghost index.
  return ghost ? S32(ghost->getId()) : 0;
}

ConsoleMethod(NetConnection, resolveObjectFromGhostIndex, S32, 3, 3, "") {
  SimObject* obj = object->resolveObjectFromGhostIndex(dAtoi(argv[2]));
  return obj ? S32(obj->getId()) : 0;
}

ConsoleMethod(NetConnection, getGhostID, S32, 3, 3, "") {
  NetObject* target;
  if (!Sim::findObject(argv[2], target)) {
    Con::errorf("NetConnection::serverToGhostID - could not find specified object");
    return -1;
  }
  return object->getGhostIndex(target);
}

ConsoleMethod(NetConnection, getGhostsActive, S32, 2, 2, "") { return object->getGhostsActive(); }

ConsoleMethod(NetConnection, connect, void, 3, 3, "") {
  NetAddress address = {};
  if (!Net::stringToAddress(argv[2], &address)) {
    Con::errorf("NetConnection::connect: invalid address - %s", argv[2]);
    return;
  }
  object->connect(&address);
}

ConsoleMethod(NetConnection, connectLocal, const char*, 2, 2, "") {
  // On failure the object has already been deleted by the time this returns; the text survives
  // because it is in a static buffer.
  return object->connectLocal();
}
