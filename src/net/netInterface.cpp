// The net interface: packet dispatch, the connection handshake, the data-packet steps and the
// time-outs (netInterface.h).
#include "net/netInterface.h"

#include "console/console.h"
#include "core/bitStream.h"
#include "math/mRandom.h"
#include "net/netConnection.h"
#include "net/netObject.h"
#include "platform/gameInterface.h"
#include "platform/platform.h"

// Sorts each received packet by its first byte: game packets go to the connection at that address,
// info packets to handleInfoPacket and handshake packets to a handler here. A client's attempt
// waits in the pending list from startConnection until it is accepted, refused or given up, and
// checkTimeouts resends its last step. The server stores nothing about a client between challenge
// and request: it recomputes the digest from address, sequence and key, and builds a connection
// only on a match. The established, rejected, disconnect and time-out callbacks may delete their
// connection, so a LiveGuard taken beforehand tells whether it may still be used.
NetInterface* GNet = nullptr;

namespace {

// Connections of a walk, by id: whatever a send or a time-out runs may delete any connection, so
// each one is found again before it is touched. Reused, so a step allocates nothing once warm.
Vector<U32>& walkIds() {
  // sendStep and checkTimeouts share this one list, so neither may run inside the other's loop:
  // the inner walk would replace the ids the outer one is still reading.
  static Vector<U32> ids;
  return ids;
}

void collectConnections(Vector<U32>& ids) {
  ids.clear();
  for (NetConnection* c = NetConnection::getConnectionList(); c; c = c->getNext())
    ids.push_back(c->getId());
}

NetConnection* findEstablished(U32 id) {
  // The cast of a null result is null too, so an id whose object is gone, or is no connection,
  // ends as null just like a connection that is not established or already removed.
  NetConnection* c = dynamic_cast<NetConnection*>(Sim::findObject(id));
  return c && c->isEstablished() && !c->isRemoved() ? c : nullptr;
}

BitStream* startHandshakePacket(U8 type) {
  // The stream is shared, so a caller must finish its packet and send it before another one is
  // started.
  BitStream* stream = BitStream::getPacketStream();
  stream->write(type);
  return stream;
}

}  // namespace

NetInterface::NetInterface()
    : mLastTimeoutCheckTime(0), mRandomHashData(), mRandomDataInitialized(false),
      mAllowConnections(true) {
  GNet = this;
}

NetInterface::~NetInterface() {
  // A later interface may have taken over the global pointer; only the one it still points to
  // clears it.
  if (GNet == this)
    GNet = nullptr;
}

void NetInterface::processPacketReceiveEvent(PacketReceiveEvent* event) {
  // A record shorter than its header, empty, or longer than a datagram is no packet.
  if (event->size <= sizeof(Event) + sizeof(NetAddress))
    return;
  // The check above leaves at least one data byte, so this unsigned subtraction cannot wrap and
  // reading data[0] below is within the record.
  const U32 dataSize = event->size - U32(sizeof(Event) + sizeof(NetAddress));
  if (dataSize > MaxPacketDataSize)
    return;
  BitStream stream(event->data, S32(dataSize));
  const NetAddress* address = &event->sourceAddress;
  // Bit 0 is tested before a type is read, since a game packet has no type byte. One from an
  // address without a connection is dropped without a reply.
  if (event->data[0] & 1) {
    if (NetConnection* c = NetConnection::lookup(address))
      c->processRawPacket(&stream);
    return;
  }
  U8 type = 0;
  stream.read(&type);
  // Info types are split off first by range: 22 still goes to handleInfoPacket, while 24 reaches
  // the switch and is ignored there.
  if (type <= LastInfoPacketType) {
    handleInfoPacket(address, type, &stream);
    return;
  }
  switch (type) {
  case ConnectChallengeRequest: handleConnectChallengeRequest(address, &stream); break;
  case ConnectChallengeResponse: handleConnectChallengeResponse(address, &stream); break;
  case ConnectRequest: handleConnectRequest(address, &stream); break;
  case ConnectReject: handleConnectReject(address, &stream); break;
  case ConnectAccept: handleConnectAccept(address, &stream); break;
  case Disconnect: handleDisconnect(address, &stream); break;
  default: break;
  }
}

// ---- Pending connections ----------------------------------------------------------------------

void NetInterface::addPendingConnection(NetConnection* connection) {
  Con::printf("Adding a pending connection");
  // The list holds plain pointers, so an entry has to leave it before its connection is deleted.
  mPendingConnections.push_back(connection);
}

void NetInterface::removePendingConnection(NetConnection* connection) {
  for (U32 i = 0; i < mPendingConnections.size(); i++)
    if (mPendingConnections[i] == connection) {
      mPendingConnections.erase(i);
      return;
    }
}

NetConnection* NetInterface::findPendingConnection(const NetAddress* address, U32 sequence) {
  // Address and sequence must both match, so a late reply to an earlier attempt at the same server
  // does not touch the current one.
  for (U32 i = 0; i < mPendingConnections.size(); i++)
    if (Net::compareAddresses(address, mPendingConnections[i]->getNetAddress()) &&
        sequence == mPendingConnections[i]->getSequence())
      return mPendingConnections[i];
  return nullptr;
}

// ---- Client side --------------------------------------------------------------------------------

void NetInterface::startConnection(NetConnection* connection) {
  // The connection has to be pending before the request goes out, because the reply is matched
  // against this list alone.
  addPendingConnection(connection);
  connection->setConnectionState(NetConnection::AwaitingChallengeResponse);
  connection->setIsConnectionToServer();
  // Until the accept sets it to the handshake's sequence, the protocol's number is the time.
  connection->setConnectSequence(Platform::getVirtualMilliseconds());
  sendConnectChallengeRequest(connection);
}

void NetInterface::sendConnectChallengeRequest(NetConnection* connection) {
  Con::printf("Sending Connect challenge Request");
  BitStream* stream = startHandshakePacket(ConnectChallengeRequest);
  stream->write(connection->getSequence());
  BitStream::sendPacketStream(connection->getNetAddress());
  // The count and the time of the last send are what checkTimeouts uses to decide between waiting,
  // resending and giving up.
  connection->setConnectSendCount(connection->getConnectSendCount() + 1);
  connection->setConnectLastSendTime(Platform::getVirtualMilliseconds());
}

void NetInterface::handleConnectChallengeResponse(const NetAddress* address, BitStream* stream) {
  Con::printf("Got Connect challenge Response");
  U32 sequence = 0;
  stream->read(&sequence);
  NetConnection* conn = findPendingConnection(address, sequence);
  // The first response moves the state on, so a duplicate of it stops here and sends no second
  // connect request from this handler.
  if (!conn || conn->getConnectionState() != NetConnection::AwaitingChallengeResponse)
    return;
  U32 digest[4];
  for (U32& d : digest)
    stream->read(&d);
  // A packet that ends early must not store a partly read digest; the attempt stays in its state
  // and checkTimeouts asks again.
  if (stream->getError())
    return;
  conn->setAddressDigest(digest);
  conn->setConnectionState(NetConnection::AwaitingConnectResponse);
  // The connect request gets its own full set of tries, whatever number the challenge used up.
  conn->setConnectSendCount(0);
  Con::printf("Sending Connect Request");
  sendConnectRequest(conn);
}

void NetInterface::sendConnectRequest(NetConnection* connection) {
  BitStream* stream = startHandshakePacket(ConnectRequest);
  stream->write(connection->getSequence());
  U32 digest[4];
  // The digest is sent back exactly as the server issued it. It is kept on the connection so that
  // a resend from checkTimeouts can repeat it without a new challenge.
  connection->getAddressDigest(digest);
  for (U32 d : digest)
    stream->write(d);
  stream->writeString(connection->getClassName(), BitStream::MaxStringLength);
  connection->writeConnectRequest(stream);
  BitStream::sendPacketStream(connection->getNetAddress());
  connection->setConnectSendCount(connection->getConnectSendCount() + 1);
  connection->setConnectLastSendTime(Platform::getVirtualMilliseconds());
}

void NetInterface::handleConnectAccept(const NetAddress* address, BitStream* stream) {
  U32 sequence = 0;
  stream->read(&sequence);
  NetConnection* conn = findPendingConnection(address, sequence);
  if (!conn || conn->getConnectionState() != NetConnection::AwaitingConnectResponse)
    return;
  const char* error = nullptr;
  // The connection reads its own part of the packet, from just after the sequence; a false result
  // ends the attempt, with an empty text if no error was given.
  if (!conn->readConnectAccept(stream, &error)) {
    conn->handleStartupError(error ? error : "");
    removePendingConnection(conn);
    conn->deleteObject();
    return;
  }
  // From here on the attempt is no longer subject to the handshake retries. It leaves the list
  // before the callback, which may delete the connection and would otherwise leave a dangling
  // entry.
  removePendingConnection(conn);
  conn->setNetworkConnection(true);
  LiveGuard live(conn->getLiveToken());
  conn->onConnectionEstablished(true);
  if (!live.alive())
    return;
  conn->setEstablished();
  conn->setConnectSequence(sequence);
}

void NetInterface::handleConnectReject(const NetAddress* address, BitStream* stream) {
  U32 sequence = 0;
  stream->read(&sequence);
  NetConnection* conn = findPendingConnection(address, sequence);
  // A refusal can answer either step, so both waiting states accept it; in other states it is
  // ignored.
  if (!conn || (conn->getConnectionState() != NetConnection::AwaitingChallengeResponse &&
                conn->getConnectionState() != NetConnection::AwaitingConnectResponse))
    return;
  removePendingConnection(conn);
  char reason[BitStream::StringBufferSize];
  stream->readString(reason);
  LiveGuard live(conn->getLiveToken());
  conn->onConnectionRejected(reason);
  if (live.alive())
    conn->deleteObject();
}

// ---- Server side --------------------------------------------------------------------------------

void NetInterface::makeRandomKey() {
  // The seed goes through the journal, so a played-back journal makes the recorded key.
  U32 seed = Platform::getRealMilliseconds();
  if (Game && Game->isJournalReading())
    Game->journalRead(&seed);
  else if (Game && Game->isJournalWriting())
    Game->journalWrite(seed);
  MRandomR250 random{S32(seed)};
  // The same seed gives the same twelve words. They become words 4 to 15 of the block in
  // computeNetMD5.
  for (U32& word : mRandomHashData)
    word = random.randI();
  mRandomDataInitialized = true;
}

void NetInterface::handleConnectChallengeRequest(const NetAddress* address, BitStream* stream) {
  char text[256] = {};
  Net::addressToString(address, text);
  text[255] = 0;
  Con::printf("Got Connect challenge Request from %s", text);
  if (!mAllowConnections)
    return;
  U32 sequence = 0;
  stream->read(&sequence);
  if (stream->getError())
    return;
  // The key is made on the first challenge and then kept. After resetRandomKey the next challenge
  // makes a new one, and digests issued under the old key no longer match in handleConnectRequest.
  if (!mRandomDataInitialized)
    makeRandomKey();
  U32 digest[4];
  // The digest is sent and not stored; handleConnectRequest works it out again when the client
  // returns it.
  computeNetMD5(address, sequence, digest);
  BitStream* out = startHandshakePacket(ConnectChallengeResponse);
  out->write(sequence);
  for (U32 d : digest)
    out->write(d);
  BitStream::sendPacketStream(address);
}

void NetInterface::handleConnectRequest(const NetAddress* address, BitStream* stream) {
  if (!mAllowConnections)
    return;
  Con::printf("Got Connect Request");
  U32 sequence = 0;
  stream->read(&sequence);
  if (stream->getError())
    return;

  NetConnection* existing = NetConnection::lookup(address);
  // The same address and sequence mean a repeat of a request already accepted, so only the accept
  // is sent again and no second connection is built.
  if (existing && existing->getSequence() == sequence) {
    sendConnectAccept(existing);  // the accept was lost
    return;
  }
  U32 received[4], digest[4];
  for (U32& d : received)
    stream->read(&d);
  // Without a key there is nothing to compare with: no digest can have been issued under the
  // current one.
  if (stream->getError() || !mRandomDataInitialized)
    return;
  // The address is the one this packet came from, so a digest issued to another address, or for
  // another sequence, fails the comparison.
  computeNetMD5(address, sequence, digest);
  for (U32 i = 0; i < 4; i++)
    if (digest[i] != received[i])
      return;
  if (existing) {
    // With an existing sequence of 500, a request numbered 400 is dropped, while 600 replaces the
    // old connection. This comes after the digest check, so an unproven request cannot remove a
    // connection.
    if (existing->getSequence() > sequence)
      return;  // an older attempt
    existing->deleteObject();
  }

  char className[BitStream::StringBufferSize];
  stream->readString(className);
  if (stream->getError())
    return;
  // Only a remotely creatable connection class is built: any other named class is refused
  // before its constructor runs.
  AbstractClassRep* rep = AbstractClassRep::findClassRep(className);
  if (!rep || !rep->isClass(NetConnection::getStaticClassRep()))
    return;
  NetConnection* conn = dynamic_cast<NetConnection*>(ConsoleObject::create(className));
  if (!conn)
    return;
  // This is asked of the built object, so a connection class that refuses is constructed and then
  // freed. Plain delete is used up to and including a failed registerObject; after registration it
  // must be deleteObject.
  if (!conn->canRemoteCreate()) {
    delete conn;
    return;
  }
  if (!conn->registerObject()) {
    delete conn;
    return;
  }
  // Address and sequence are set before the request data is read, because sendConnectReject takes
  // both from the connection.
  conn->setNetAddress(address);
  conn->setNetworkConnection(true);
  conn->setSequence(sequence);
  const char* error = nullptr;
  if (!conn->readConnectRequest(stream, &error)) {
    // A refusal without an error text sends nothing, and the client goes on retrying until it
    // gives up.
    if (error)
      sendConnectReject(conn, error);
    conn->deleteObject();
    return;
  }
  LiveGuard live(conn->getLiveToken());
  conn->onConnectionEstablished(false);
  if (!live.alive())
    return;
  conn->setEstablished();
  conn->setConnectSequence(sequence);
  // The accept goes out only after the callback has left the connection alive and it is marked
  // established.
  sendConnectAccept(conn);
}

void NetInterface::sendConnectAccept(NetConnection* connection) {
  BitStream* stream = startHandshakePacket(ConnectAccept);
  stream->write(connection->getSequence());
  connection->writeConnectAccept(stream);
  BitStream::sendPacketStream(connection->getNetAddress());
}

void NetInterface::sendConnectReject(NetConnection* connection, const char* reason) {
  if (!reason)
    return;
  BitStream* stream = startHandshakePacket(ConnectReject);
  stream->write(connection->getSequence());
  stream->writeString(reason, BitStream::MaxStringLength);
  BitStream::sendPacketStream(connection->getNetAddress());
}

// ---- Either side --------------------------------------------------------------------------------

void NetInterface::sendDisconnectPacket(NetConnection* connection, const char* reason) {
  Con::printf("Issuing Disconnect packet.");
  BitStream* stream = startHandshakePacket(Disconnect);
  stream->write(connection->getSequence());
  stream->writeString(reason ? reason : "", BitStream::MaxStringLength);
  BitStream::sendPacketStream(connection->getNetAddress());
}

void NetInterface::handleDisconnect(const NetAddress* address, BitStream* stream) {
  NetConnection* conn = NetConnection::lookup(address);
  if (!conn)
    return;
  U32 sequence = 0;
  char reason[BitStream::StringBufferSize];
  stream->read(&sequence);
  stream->readString(reason);
  // The sequence must be that of the present connection, so a late disconnect from an earlier one
  // at the same address does not close it.
  if (stream->getError() || sequence != conn->getSequence())
    return;
  LiveGuard live(conn->getLiveToken());
  conn->onDisconnect(reason);
  if (live.alive())
    conn->deleteObject();
}

// ---- Steps and time-outs ----------------------------------------------------------------------

void NetInterface::sendStep(bool toServer) {
  // Changed object state reaches the connections' ghost records once per pass.
  NetObject::collapseDirtyList();
  Vector<U32>& ids = walkIds();
  collectConnections(ids);
  for (U32 i = 0; i < ids.size(); i++) {
    // The list was filled before the first send, so a connection deleted by an earlier send yields
    // null here and is skipped.
    NetConnection* c = findEstablished(ids[i]);
    if (c && (c->isLocalConnection() || c->isNetworkConnection()) &&
        c->isConnectionToServer() == toServer)
      c->checkPacketSend(true);
  }
}

void NetInterface::processClient() {
  mClientSteps++;
  sendStep(true);
}

void NetInterface::processServer() {
  mServerSteps++;
  sendStep(false);
}

void NetInterface::checkTimeouts() {
  const U32 time = Platform::getVirtualMilliseconds();
  // Calls may come as often as the caller likes; the work runs only once more than 1500 ms have
  // passed since the last check.
  if (time <= mLastTimeoutCheckTime + TimeoutCheckInterval)
    return;
  for (U32 i = 0; i < mPendingConnections.size();) {
    NetConnection* pending = mPendingConnections[i];
    const U32 state = pending->getConnectionState();
    if ((state == NetConnection::AwaitingChallengeResponse ||
         state == NetConnection::AwaitingConnectResponse) &&
        time > pending->getConnectLastSendTime() + ChallengeRetryTime) {
      // The first send counts as one, so a step is sent at most five times: counts 1 to 4 lead to
      // a resend, and at 5 the attempt is given up. Each wait lasts more than 2500 ms, and longer
      // when the next check comes later.
      if (pending->getConnectSendCount() > ConnectRetryCount) {
        removePendingConnection(pending);
        LiveGuard live(pending->getLiveToken());
        pending->onConnectTimedOut();
        if (live.alive())
          pending->deleteObject();
        continue;  // the entry at i is the next one now
      }
      if (state == NetConnection::AwaitingChallengeResponse)
        sendConnectChallengeRequest(pending);
      else
        sendConnectRequest(pending);
    }
    i++;
  }
  mLastTimeoutCheckTime = time;

  Vector<U32>& ids = walkIds();
  collectConnections(ids);
  for (U32 i = 0; i < ids.size(); i++) {
    NetConnection* c = findEstablished(ids[i]);
    // Pending attempts were dealt with above; this part concerns established connections, each
    // asked whether it has timed out at the same time value.
    if (c && c->checkTimeout(time)) {
      LiveGuard live(c->getLiveToken());
      c->onTimedOut();
      if (live.alive())
        c->deleteObject();
    }
  }
}

// ---- Address digest -----------------------------------------------------------------------------

void NetInterface::computeNetMD5(const NetAddress* address, U32 connectSequence, U32 digest[4]) {
  U32 block[16];
  // Four words of identity and twelve of key fill the 16-word block exactly, so one transform is
  // enough and no padding is added. Address bytes 1, 2, 3, 4 pack to 0x01020304, whatever the
  // machine's byte order.
  block[0] = U32(address->type);
  block[1] = U32(address->netNum[0]) << 24 | U32(address->netNum[1]) << 16 |
             U32(address->netNum[2]) << 8 | U32(address->netNum[3]);
  block[2] = address->port;
  block[3] = connectSequence;
  for (U32 i = 0; i < 12; i++)
    block[4 + i] = mRandomHashData[i];
  // These are MD5's standard starting values; the transform updates them in place into the digest.
  digest[0] = 0x67452301;
  digest[1] = 0xefcdab89;
  digest[2] = 0x98badcfe;
  digest[3] = 0x10325476;
  netMD5Transform(digest, block);
}

namespace {
// One row for each round of 16 steps. The amounts run from 4 to 23, so the right shift by 32 minus
// the amount stays between 9 and 28 and is well defined.
constexpr U32 kShifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                             5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                             4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                             6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
// floor(abs(sin(i + 1)) * 2^32)
constexpr U32 kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
    0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
    0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
    0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
    0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
    0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
    0xeb86d391};
}  // namespace

void netMD5Transform(U32 state[4], const U32 block[16]) {
  U32 a = state[0], b = state[1], c = state[2], d = state[3];
  for (U32 i = 0; i < 64; i++) {
    U32 f, g;
    if (i < 16) {
      // Bit by bit, b selects c where it is 1 and d where it is 0.
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      // Here d selects, taking b where it is 1 and c where it is 0.
      f = (d & b) | (~d & c);
      // The mask keeps the index within 16 words, and each round visits every word once. Step 16
      // gives 81 and so word 1; step 17 gives 86 and so word 6.
      g = (5 * i + 1) & 15;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) & 15;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) & 15;
    }
    // The four words move along one place per step. The old d is saved because it becomes a only
    // after the sum has used the old a.
    const U32 t = d;
    d = c;
    c = b;
    const U32 x = a + f + kSines[i] + block[g];
    // A left rotation: the bits pushed out at the top come back at the bottom. Unsigned overflow
    // in the sums is intended, as MD5 adds modulo 2^32.
    b = b + ((x << kShifts[i]) | (x >> (32 - kShifts[i])));
    a = t;
  }
  // The input state is added to the result, as MD5 requires; without it the digest would differ
  // from the standard function.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

ConsoleFunction(allowConnections, void, 2, 2, "") {
  // Turning this off leaves challenge and connect requests unanswered, including repeats after a
  // lost accept. Connections already established are not closed by it.
  if (GNet)
    GNet->setAllowsConnections(dAtob(argv[1]));
}
