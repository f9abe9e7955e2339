// Connections: the packet protocol (`ConnectionProtocol`), the connection (`NetConnection`) and
// the net events it carries (`NetEvent`).
//
// Protocol header of every game packet (bits written least significant first, in this order):
//   1 game-packet flag (1) | 1 connect-sequence bit | 9 last sequence sent | 9 last sequence
//   received | 2 type (0 data, 1 ping, 2 ack) | 3 ack byte count n (0..4) | 8n ack mask
// Sequence numbers grow without bound and travel as their low 9 bits; the receiver widens them
// against its newest one. At most 30 data packets are unacknowledged (`windowFull`), so the
// 32-entry received-at-send ring is never overwritten while an entry is still needed. Every data
// packet sent gets exactly one `handleNotify`, in sending order.
//
// Data packet after the header: the current-rate block and the maximum-rate block (a flag, then
// 10-bit update delay and 10-bit packet size when set), the subclass's data, the event section,
// the ghost section (netGhost.cpp).
//
// Event section: zero or more (1, class id, data) of unordered events, a 0, then zero or more
// (1, consecutive flag, 7-bit sequence when not consecutive, class id, data) of ordered events,
// a 0. At most 126 ordered events are in flight.
//
// Local pair: `connectLocal` makes the server half of a client connection in the same process;
// each half hands its packets straight to the other's `processRawPacket` inside `sendPacket`, so
// the receiver's whole receive path runs inside the sender's call and nothing it does may write a
// data packet into the shared packet stream (ping answers use their own buffer).
//
// Lifetime: a connection may be deleted by what its receive path runs (a script command, a
// protocol error, the other half going). Every receive and notify loop holds a `LiveToken` and
// stops touching the connection once the token says it is gone; the step and time-out walks go by
// object id. Main thread only.
//
// Demos (demoRecord.cpp): a recording of what a client connection received. File, all values
// least significant byte first: protocol version (4 bytes), S (4 bytes: the start block's length
// in bytes rounded up, plus 1), the start block (S bytes, `writeDemoStartBlock`), then blocks to
// the end of the file, each a 16-bit word type x 4096 + size (type 0..15, size 0..4095) and size
// bytes. Block types: 0 a received packet, 1 a send tick, 2..15 the game connection's.
#ifndef KALVO_NET_NETCONNECTION_H
#define KALVO_NET_NETCONNECTION_H

#include "console/simBase.h"
#include "core/bitStream.h"
#include "net/netObject.h"
#include "net/netStringTable.h"
#include "platform/platformNet.h"
#include "platform/types.h"

class NetConnection;
class Stream;
struct GhostUpdateNote;

// One ghosted object on a sending connection. Records live in the connection's array of 4,096
// (their position there is the ghost index the peer knows them by) and sit in the ordering array
// in one of three sections: pending (updates to send), idle (in use, nothing pending) and free.
struct GhostInfo {
  enum Flags : U32 {
    GhostInScope = 0x2,       // found in scope during this scoping pass
    GhostScopeAlways = 0x4,   // made for a ghost-always object: scoping never clears InScope
    GhostNotSent = 0x8,       // the peer has no ghost yet; the next update creates it
    GhostCreating = 0x10,     // the creating update is in flight
    GhostKillPending = 0x20,  // the ghost must be killed on the peer
    GhostKilling = 0x40,      // the kill is in flight
    GhostSentByEvent = 0x80,  // sent by the ghost-always path; cleared when the peer is ready
    GhostLocalAlways = 0x100, // set by objectLocalScopeAlways: scoping never clears InScope
  };
  NetObject* object;
  U32 pendingMask;
  S32 skipCount;
  U32 flags;
  F32 priority;
  GhostUpdateNote* sentUpdates;  // newest first
  GhostInfo* nextForObject;
  GhostInfo* prevForObject;  // null for the head, which the object holds
  NetConnection* connection;
  GhostInfo* nextInBucket;
  U32 ghostIndex;  // fixed: the record's position in the record array
  U32 arrayPos;    // its position in the ordering array
};

// A flag shared between a connection and the loops working on it: cleared when the connection is
// destroyed, freed when the last holder lets go.
struct LiveToken {
  U32 holders;
  bool alive;
};

// Holds a connection's token for the length of a scope.
class LiveGuard {
public:
  explicit LiveGuard(LiveToken* token) : mToken(token) { mToken->holders++; }
  ~LiveGuard();
  LiveGuard(const LiveGuard&) = delete;
  LiveGuard& operator=(const LiveGuard&) = delete;
  bool alive() const { return mToken->alive; }

private:
  LiveToken* mToken;
};

class ConnectionProtocol {
public:
  enum PacketType : U32 { DataPacket = 0, PingPacket = 1, AckPacket = 2, InvalidPacketType = 3 };
  enum { WindowSize = 30, RingSize = 32, SequenceBits = 9, MaxAckBytes = 4 };

  ConnectionProtocol();
  virtual ~ConnectionProtocol();

  virtual void writeDemoStartBlock(ResizeBitStream* stream);
  virtual bool readDemoStartBlock(BitStream* stream);
  virtual void processRawPacket(BitStream* stream);
  virtual void sendPacket(BitStream*) {}
  virtual void keepAlive() {}
  virtual void handleConnectionEstablished() {}
  virtual void handleNotify(bool) {}
  virtual void handlePacket(BitStream*) {}

  void buildSendPacketHeader(BitStream* stream, S32 packetType = DataPacket);
  void sendPingPacket();
  void sendAckPacket();
  bool windowFull() const { return mLastSendSeq - mHighestAckedSeq >= U32(WindowSize); }
  void setConnectSequence(U32 sequence) { mConnectSequence = sequence; }
  U32 getConnectSequence() const { return mConnectSequence; }
  bool isProtocolEstablished() const { return mConnectionEstablished; }
  LiveToken* getLiveToken() const { return mLiveToken; }

  // The protocol log switch ("DNetSetLogging"); off at start.
  static bool smLogging;

  // Read-only views for tests and the demo block.
  U32 getLastSeqRecvd() const { return mLastSeqRecvd; }
  U32 getHighestAckedSeq() const { return mHighestAckedSeq; }
  U32 getLastSendSeq() const { return mLastSendSeq; }
  U32 getAckMask() const { return mAckMask; }
  U32 getLastRecvAckAck() const { return mLastRecvAckAck; }
  U32 getRingEntry(U32 i) const { return mLastSeqRecvdAtSend[i % RingSize]; }

protected:
  U32 mLastSeqRecvdAtSend[RingSize];
  U32 mLastSeqRecvd;
  U32 mHighestAckedSeq;
  U32 mLastSendSeq;
  U32 mAckMask;
  U32 mConnectSequence;
  U32 mLastRecvAckAck;
  bool mConnectionEstablished;

private:
  LiveToken* mLiveToken;
};

// One queued or travelling event (free-list allocated, shared by all connections).
struct NetEventNote;

class NetEvent : public ConsoleObject {
public:
  enum GuaranteeType : U32 { GuaranteedOrdered = 0, Guaranteed = 1, Unguaranteed = 2 };

  NetEvent() = default;
  ~NetEvent() override = default;

  // Demo start block; the same as pack unless a class says otherwise.
  virtual void write(NetConnection* connection, BitStream* stream) { pack(connection, stream); }
  virtual void pack(NetConnection* connection, BitStream* stream) = 0;
  virtual void unpack(NetConnection* connection, BitStream* stream) = 0;
  virtual void process(NetConnection* connection) = 0;
  virtual void notifySent(NetConnection*) {}
  virtual void notifyDelivered(NetConnection*, bool) {}

  void incRef() { mRefCount++; }
  void decRef() {
    if (--mRefCount <= 0)
      delete this;
  }

  S32 mRefCount = 0;
  U32 mGuaranteeType = GuaranteedOrdered;
  U32 mSourceId = 0;
};

class NetConnection : public ConnectionProtocol, public SimGroup {
  typedef SimGroup Parent;

public:
  enum TypeFlags : U32 {
    ConnectionToServer = 1 << 0,
    LocalClientConnection = 1 << 2,
    NetworkConnection = 1 << 3,
  };
  enum ConnectionState : U32 { NotConnected = 0, AwaitingChallengeResponse = 1,
                               AwaitingConnectResponse = 3 };
  enum {
    HashTableSize = 127,
    ErrorBufferSize = 256,
    PingTimeout = 4500,
    DefaultPingRetryCount = 15,
    MaxOrderedInFlight = 126,
    MaxRemoteArgs = 20,
    StringBufferSize = 1024,
  };

  struct NetRate {
    U32 updateDelay;
    U32 packetSize;
    bool changed;
  };

  struct PacketNotify {
    bool rateChanged;
    bool maxRateChanged;
    U32 sendTime;
    NetEventNote* eventList;
    GhostUpdateNote* ghostList;
    void* subclassList;  // left for subclasses; not initialised here
    PacketNotify* nextPacket;
    PacketNotify();
    virtual ~PacketNotify() = default;
  };

  NetConnection();
  ~NetConnection() override;
  DECLARE_CONOBJECT(NetConnection);
  static void consoleInit();

  // ---- Protocol hooks ------------------------------------------------------------------------
  void processRawPacket(BitStream* stream) override;
  void sendPacket(BitStream* stream) override;
  void keepAlive() override;
  void handleNotify(bool received) override;
  void handlePacket(BitStream* stream) override;

  // ---- Connection virtual operations -------------------------------------------------------
  virtual bool canRemoteCreate() { return false; }
  virtual void onTimedOut() {}
  virtual void onConnectTimedOut() {}
  virtual void onDisconnect(const char*) {}
  virtual void onConnectionRejected(const char*) {}
  virtual void onConnectionEstablished(bool) {}
  virtual void handleStartupError(const char*) {}
  virtual void writeConnectRequest(BitStream* stream);
  virtual bool readConnectRequest(BitStream* stream, const char** errorString);
  virtual void writeConnectAccept(BitStream*) {}
  virtual bool readConnectAccept(BitStream*, const char**) { return true; }
  virtual void setEstablished();
  void onRemove() override;
  virtual PacketNotify* allocNotify() { return new PacketNotify; }
  virtual void readPacket(BitStream* stream);
  virtual void writePacket(BitStream* stream, PacketNotify* note);
  virtual void packetReceived(PacketNotify* note);
  virtual void packetDropped(PacketNotify* note);
  virtual void connectionError(const char*) {}
  virtual void doneScopingScene() {}
  virtual void handleConnectionMessage(U32 message, U32 sequence, U32 count);
  virtual void fileDownloadSegmentComplete();
  // Type 0 is read as a received packet, type 1 writes a data packet; others are ignored.
  virtual void handleRecordedBlock(U32 type, U32 size, void* data);
  virtual void demoPlaybackComplete() {}

  // ---- Demo recording and playback (demoRecord.cpp) ----------------------------------------
  enum DemoBlockType : U32 {
    DemoBlockPacket = 0,
    DemoBlockSendTick = 1,
    DemoBlockTypeCount = 16,  // 2..15 belong to the game connection
  };
  enum {
    DemoMaxBlockSize = 4095,
    DemoBlockBufferSize = 10000,
    DemoStartBlockMinFree = 1500,
    DemoStartBlockInitial = 3000,
  };
  // The path manager's part of the start block, installed by the scene layer; until then the
  // writer writes an empty table and the reader skips one. Each returns false on a bad stream.
  struct DemoPathHooks {
    bool (*dumpState)(BitStream* stream);
    bool (*readState)(BitStream* stream);
  };
  static void setDemoPathHooks(const DemoPathHooks* hooks);

  // False when the file cannot be opened for writing (always, on this console's disc).
  bool startDemoRecord(const char* fileName);
  void stopRecording();
  // Appends one block while recording; a type of 16 or more or a size over 4,095 is ignored.
  void recordBlock(U32 type, U32 size, void* data);
  // True when the file (a resource path) was opened and its start block read. A start block that
  // fails leaves the stream attached until the connection is deleted.
  bool replayDemoRecord(const char* fileName);
  // Handles the next block; false once playback has ended, and the connection is then deleted.
  bool processNextBlock();
  void stopDemoPlayback();
  bool isRecording() const { return mDemoWriteStream != nullptr; }
  bool isPlayingBack() const { return mDemoReadStream != nullptr; }
  void writeDemoStartBlock(ResizeBitStream* stream) override;
  bool readDemoStartBlock(BitStream* stream) override;
  U32 getProtocolVersion() const { return mProtocolVersion; }
  void setProtocolVersion(U32 version) { mProtocolVersion = version; }
  // Outstanding notify records (tests and the start block).
  U32 getNotifyCount() const;

  // ---- Flags, lists and addresses ----------------------------------------------------------
  bool isConnectionToServer() const { return (mTypeFlags & ConnectionToServer) != 0; }
  void setIsConnectionToServer() { mTypeFlags |= ConnectionToServer; }
  bool isLocalConnection() const { return !mRemoteConnection.isNull(); }
  bool isLocalClientConnection() const { return (mTypeFlags & LocalClientConnection) != 0; }
  void setIsLocalClientConnection() { mTypeFlags |= LocalClientConnection; }
  bool isNetworkConnection() const { return (mTypeFlags & NetworkConnection) != 0; }
  void setNetworkConnection(bool on) {
    on ? mTypeFlags |= NetworkConnection : mTypeFlags &= ~U32(NetworkConnection);
  }
  bool isEstablished() const { return mEstablished; }
  U32 getConnectionState() const { return mConnectionState; }
  void setConnectionState(U32 state) { mConnectionState = state; }
  static NetConnection* getConnectionList() { return mConnectionList; }
  NetConnection* getNext() const { return mNextConnection; }
  void setRemoteConnectionObject(NetConnection* c) { mRemoteConnection = c; }
  NetConnection* getRemoteConnection() const { return mRemoteConnection; }
  static void setLocalClientConnection(NetConnection* c) { mLocalClientConnection = c; }
  static NetConnection* getLocalClientConnection() { return mLocalClientConnection; }
  static NetConnection* getConnectionToServer() { return mServerConnection; }
  static void setConnectionToServer(NetConnection* c) { mServerConnection = c; }
  void setSequence(U32 s) { mConnectSequenceNumber = s; }
  U32 getSequence() const { return mConnectSequenceNumber; }
  void setAddressDigest(const U32 digest[4]);
  void getAddressDigest(U32 digest[4]) const;
  void setNetAddress(const NetAddress* address) { mNetAddress = *address; }
  const NetAddress* getNetAddress() const { return &mNetAddress; }
  static NetConnection* lookup(const NetAddress* address);
  void netAddressTableInsert();
  void netAddressTableRemove();
  void setNetClassGroup(U32 group) { mNetClassGroup = group; }
  U32 getNetClassGroup() const { return mNetClassGroup; }
  void setMissionPathsSent(bool sent) { mMissionPathsSent = sent; }
  bool getMissionPathsSent() const { return mMissionPathsSent; }
  U32 getConnectSendCount() const { return mConnectSendCount; }
  void setConnectSendCount(U32 n) { mConnectSendCount = n; }
  U32 getConnectLastSendTime() const { return mConnectLastSendTime; }
  void setConnectLastSendTime(U32 t) { mConnectLastSendTime = t; }

  // ---- Packets -----------------------------------------------------------------------------
  void checkPacketSend(bool force);
  static void setLastError(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static const char* getLastError() { return mErrorBuffer; }
  void sendConnectionMessage(U32 message, U32 sequence = 0, U32 ghostCount = 0);

  // ---- Rates, testing, time-outs -----------------------------------------------------------
  void checkMaxRate();
  void setSimulatedNetParams(F32 packetLoss, U32 latency) {
    mSimulatedPacketLoss = packetLoss;
    mSimulatedLatency = latency;
  }
  F32 getRoundTripTime() const { return mRoundTripTime; }
  F32 getPacketLoss() const { return mPacketLoss; }
  const NetRate& getCurrentRate() const { return mCurrentRate; }
  const NetRate& getMaxRate() const { return mMaxRate; }
  bool checkTimeout(U32 time);
  void connect(const NetAddress* address);
  void sendDisconnectPacket(const char* reason);
  // Makes the local pair (this is the client half); "" on success, else the error text.
  const char* connectLocal();

  // ---- Strings -----------------------------------------------------------------------------
  void packString(BitStream* stream, const char* text);
  // buffer holds StringBufferSize characters.
  void unpackString(BitStream* stream, char* buffer);
  void packStringHandleU(BitStream* stream, StringHandle& handle);
  StringHandle unpackStringHandleU(BitStream* stream);
  void validateSendString(const char* text);
  U32 checkString(const StringHandle& handle, bool* peerHasIt = nullptr);
  U32 getNetSendId(const StringHandle& handle);
  void mapString(U32 index, const StringHandle& handle);
  void confirmStringReceived(const StringHandle& handle, U32 index);
  StringHandle translateRemoteStringId(U32 index);
  void setTranslatesStrings(bool on);
  ConnectionStringTable* getStringTable() const { return mStringTable; }

  // ---- Events (netEvent.cpp) ---------------------------------------------------------------
  bool postNetEvent(NetEvent* event);
  void setSendingEvents(bool on) { mSendingEvents = on; }
  bool isSendingEvents() const { return mSendingEvents; }
  void eventWritePacket(BitStream* stream, PacketNotify* note);
  void eventReadPacket(BitStream* stream);
  void eventPacketReceived(PacketNotify* note);
  void eventPacketDropped(PacketNotify* note);
  void eventOnRemove();
  void eventWriteStartBlock(ResizeBitStream* stream);
  // False on a class that is no event or a stream that ran off its end.
  bool eventReadStartBlock(BitStream* stream);
  // Received ordered events waiting for an earlier one (tests and the start block).
  U32 getWaitingEventCount() const;
  // Notes in use by all connections (tests).
  static U32 getEventNotesInUse();

  // ---- Ghosts (netGhost.cpp) -------------------------------------------------------------------
  enum {
    MaxGhostCount = 4096,
    GhostIdBitSize = 12,
    GhostLookupTableSize = 4096,
    MinGhostIndexBits = 3,
    MaxFileSize = 16 << 20,  // largest download a client accepts (bytes)
  };
  // Connection messages of ghosting and downloading (code 3 bits, sequence 32, count 13).
  enum GhostMessage : U32 {
    GhostAlwaysComplete = 0,
    ReadyForGhosts = 1,
    GhostingStopped = 2,
    GhostAlwaysBegin = 3,
    RequestNextDownload = 4,
    DownloadSize = 5,
  };
  struct GhostSave {
    NetObject* object;  // null: the end marker of a ghost-always transfer
    U32 ghostIndex;
  };

  void setGhostFrom(bool on);
  void setGhostTo(bool on);
  bool isGhostingFrom() const { return mGhostOrder != nullptr; }
  bool isGhostingTo() const { return mLocalGhostTable != nullptr; }
  bool isGhosting() const { return mGhostingOn; }
  bool isScoping() const { return mScopingOn; }
  S32 getGhostsActive() const { return mActiveGhostCount; }
  U32 getGhostingSeq() const { return mGhostingSeq; }
  void setScopeObject(NetObject* object);
  NetObject* getScopeObject() const { return mScopeObject; }
  void objectInScope(NetObject* object);
  void objectLocalScopeAlways(NetObject* object);
  void objectLocalClearAlways(NetObject* object);
  void detachObject(GhostInfo* info);
  void freeGhostInfo(GhostInfo* info);
  // The peer's index of an object: on a receiving connection the object's own net index; on a
  // sending one its record's, once the peer has the ghost and no kill is under way; else -1.
  S32 getGhostIndex(NetObject* object);
  // Null outside 0..4095 and on a connection without that table.
  NetObject* resolveGhost(S32 index);
  NetObject* resolveObjectFromGhostIndex(S32 index);
  void ghostOnRemove();
  void clearGhostInfo();
  bool validateGhostArray() { return true; }
  // The record of an object on this (sending) connection, or null.
  GhostInfo* findGhostInfo(NetObject* object) const;
  U32 getPendingCount() const { return mPendingCount; }
  U32 getInUseCount() const { return mInUseCount; }
  GhostInfo* getGhostOrder(U32 position) const {
    return mGhostOrder && position < MaxGhostCount ? mGhostOrder[position] : nullptr;
  }

  void ghostPushNonZero(GhostInfo* info);
  void ghostPushToZero(GhostInfo* info);
  void ghostPushZeroToFree(GhostInfo* info);
  void ghostPushFreeToZero(GhostInfo* info);

  void ghostWritePacket(BitStream* stream, PacketNotify* notify);
  void ghostReadPacket(BitStream* stream);
  void ghostPacketReceived(PacketNotify* notify);
  void ghostPacketDropped(PacketNotify* notify);
  void ghostWriteStartBlock(ResizeBitStream* stream);
  // A bad block leaves "Invalid packet." (or the ghost's own error) as the error text.
  void ghostReadStartBlock(BitStream* stream);

  void activateGhosting();
  void resetGhosting();
  void loadNextGhostAlwaysObject(bool hadNewFiles);
  void setGhostAlwaysObject(NetObject* object, U32 ghostIndex);
  static bool filesWereDownloaded() { return mFilesWereDownloaded; }
  // Gives an object made from a class id the flags and index of a ghost (GhostFlag alone).
  static void initGhost(NetObject* ghost, U32 ghostIndex);
  // A ghost of a network object class of the group, with initGhost done; null for any id that
  // names no NetObject class.
  static NetObject* createGhost(U32 group, S32 classId, U32 ghostIndex);
  // Update notes in use by all connections (tests).
  static U32 getGhostNotesInUse();
  // Frees a packet's ghost notes without settling them (the connection is gone).
  static void releaseGhostNotes(PacketNotify* notify);
  // A ghost leaving the sim: its table entry is emptied (never left dangling).
  void ghostRemoved(NetObject* ghost);

  // ---- File download (fileDownload.cpp) ----------------------------------------------------
  void sendNextFileDownloadRequest();
  bool startSendingFile(const char* fileName);
  void sendFileChunk();
  void chunkReceived(const U8* data, U32 length);
  // Message 5 on the receiving side.
  void downloadSizeReceived(U32 size);
  Vector<char*>& getMissingFiles() { return mMissingFiles; }
  void addMissingFile(const char* name);
  void clearMissingFiles();
  U32 getDownloadedFileCount() const { return mDownloadedFileCount; }
  void setDownloadedFileCount(U32 n) { mDownloadedFileCount = n; }
  // Closes the upload, frees the transfer buffer and the missing-file names.
  void downloadOnRemove();

  // The path manager's hook for "transmitPaths" (installed by the scene layer).
  typedef void (*TransmitPathsHook)(NetConnection* connection);
  static void setTransmitPathsHook(TransmitPathsHook hook) { smTransmitPaths = hook; }
  static TransmitPathsHook smTransmitPaths;

  // Delay to the server derived from "pref::Net::PacketRateToServer" (ms).
  static U32 smDelayToServer;

protected:
  void pushNotify(PacketNotify* note);
  // The writing half of startDemoRecord on an open stream, which the connection then owns
  // (deleted by stopRecording). A subclass may record into a stream of its own.
  bool beginDemoRecord(Stream* stream);
  // Reads the next block's word into type and size; false (nothing pending) at the end of the file.
  bool readNextBlockHeader();
  // demoPlaybackComplete, then the connection goes.
  void endDemoPlayback();
  // After an object received from the server failed to load (the error buffer holds why, or is
  // empty): without mayDownload the connection fails with the saved file error when there is
  // one; with it, the files the resource manager found missing are requested (the load resumes
  // in fileDownloadSegmentComplete), or, with none missing, the connection fails with the load's
  // own error ("Invalid packet." when it gave none). Missing-file logging ends either way.
  void loadFailed(bool mayDownload);

  Stream* mDemoWriteStream = nullptr;  // owned; deleted when recording stops
  Stream* mDemoReadStream = nullptr;   // from the resource manager, released through it
  U32 mDemoNextBlockType = 0;
  U32 mDemoNextBlockSize = 0;
  bool mDemoBlockPending = false;  // the next block's word was read

  NetConnection* mNextConnection = nullptr;
  NetConnection* mPrevConnection = nullptr;
  U32 mTypeFlags = 0;
  U32 mNetClassGroup = 0;
  U32 mLastUpdateTime = 0;
  F32 mRoundTripTime = 0;
  F32 mPacketLoss = 0;
  U32 mSimulatedLatency = 0;
  F32 mSimulatedPacketLoss = 0;
  U32 mProtocolVersion = 0;
  U32 mSendDelayCredit = 0;
  U32 mConnectSequenceNumber = 0;
  U32 mAddressDigest[4] = {};
  bool mEstablished = false;
  bool mMissionPathsSent = false;
  NetRate mCurrentRate;
  NetRate mMaxRate;
  SimObjectPtr<NetConnection> mRemoteConnection;
  NetAddress mNetAddress = {};
  U32 mPingSendCount = 0;
  U32 mPingRetryCount = DefaultPingRetryCount;
  U32 mLastPingSendTime;
  NetConnection* mNextTableHash = nullptr;
  U32 mConnectSendCount = 0;
  U32 mConnectLastSendTime = 0;
  U32 mConnectionState = NotConnected;
  PacketNotify* mNotifyQueueHead = nullptr;
  PacketNotify* mNotifyQueueTail = nullptr;

  NetEventNote* mSendEventQueueHead = nullptr;
  NetEventNote* mSendEventQueueTail = nullptr;
  NetEventNote* mUnorderedSendEventQueueHead = nullptr;
  NetEventNote* mUnorderedSendEventQueueTail = nullptr;
  NetEventNote* mWaitSeqEvents = nullptr;
  NetEventNote* mNotifyEventList = nullptr;
  bool mSendingEvents = true;
  S32 mNextSendEventSeq = 0;
  S32 mNextRecvEventSeq = 0;
  S32 mLastAckedEventSeq = -1;

  bool mTranslateStrings = false;
  ConnectionStringTable* mStringTable = nullptr;

  // Ghosting (netGhost.cpp). Sending side: the ordering array, its two section counts, the
  // records and the object lookup; receiving side: the table of local ghosts.
  GhostInfo** mGhostOrder = nullptr;
  U32 mPendingCount = 0;
  U32 mInUseCount = 0;
  S32 mActiveGhostCount = 0;
  bool mGhostingOn = false;
  bool mScopingOn = false;
  U32 mGhostingSeq = 0;
  NetObject** mLocalGhostTable = nullptr;
  GhostInfo* mGhostRecords = nullptr;
  GhostInfo** mGhostLookup = nullptr;
  SimObjectPtr<NetObject> mScopeObject;

  // File download (fileDownload.cpp).
  Vector<char*> mMissingFiles;
  Stream* mUploadStream = nullptr;
  U8* mTransferBuffer = nullptr;
  U32 mTransferSize = 0;
  U32 mTransferOffset = 0;
  U32 mDownloadedFileCount = 0;
  bool mDownloadAwaited = false;  // message 5 arrived and its file is not complete yet
  char mSavedFileError[ErrorBufferSize] = {};

  Vector<GhostSave> mGhostAlwaysQueue;
  static bool mFilesWereDownloaded;

  static NetConnection* mConnectionList;
  static NetConnection* mHashTable[HashTableSize];
  static char mErrorBuffer[ErrorBufferSize];
  static SimObjectPtr<NetConnection> mServerConnection;
  static SimObjectPtr<NetConnection> mLocalClientConnection;
};

// "Stats::netBitsSent" and "Stats::netBitsReceived": the size the last sent or received stream
// reports (bytes); "Stats::netGhostUpdates": ghost updates read.
extern S32 gNetBitsSent;
extern S32 gNetBitsReceived;
extern S32 gNetGhostUpdates;

// A guaranteed ordered message of the connection layer: a 32-bit sequence, a 3-bit message and a
// 13-bit ghost count; its process calls handleConnectionMessage on the receiving connection.
class ConnectionMessageEvent : public NetEvent {
  typedef NetEvent Parent;

public:
  ConnectionMessageEvent(U32 sequence = 0, U32 message = 0, U32 ghostCount = 0)
      : mSequence(sequence), mMessage(message), mGhostCount(ghostCount) {}
  DECLARE_CONOBJECT(ConnectionMessageEvent);
  void pack(NetConnection* connection, BitStream* stream) override;
  void unpack(NetConnection* connection, BitStream* stream) override;
  void process(NetConnection* connection) override;

  U32 mSequence;
  U32 mMessage;
  U32 mGhostCount;
};

#endif
