// The net interface: the one object that receives the platform's packets, routes game packets
// to their connection, runs the connection handshake, drives the data-packet steps and times out
// dead connections. `GNet` points to it (the constructor sets it); the program's instance is the
// shell's `DemoNetInterface`.
//
// Handshake packets start with an even type byte (a game packet has bit 0 of its first byte
// set); every value goes through the bit stream from the start of the shared packet stream: the
// type as 8 bits, 32-bit values as four bytes, least significant first, strings by the string
// writer (at most 255 characters).
//   26 challenge request   client  sequence
//   30 challenge response  server  sequence, digest (4 words)
//   32 connect request     client  sequence, digest, class name, the connection's request data
//   34 connect reject      server  sequence, reason
//   36 connect accept      server  sequence, the connection's accept data
//   38 disconnect          either  sequence, reason
// Types 0 to 22 are server-query packets for `handleInfoPacket`; other types are ignored. The
// digest is MD5's compression function over (address type, net number, port, sequence, the
// 12-word per-process key), so a server builds a connection only for an address that answered.
//
// Main thread only; packets arrive as events of the game's queue.
#ifndef KALVO_NET_NETINTERFACE_H
#define KALVO_NET_NETINTERFACE_H

#include "core/tVector.h"
#include "platform/event.h"
#include "platform/platformNet.h"
#include "platform/types.h"

class BitStream;
class NetConnection;

class NetInterface {
public:
  enum PacketTypes : U8 {
    MasterServerGameTypesRequest = 2,
    LastInfoPacketType = 22,
    ConnectChallengeRequest = 26,
    ConnectChallengeResponse = 30,
    ConnectRequest = 32,
    ConnectReject = 34,
    ConnectAccept = 36,
    Disconnect = 38,
  };
  enum {
    TimeoutCheckInterval = 1500,
    ChallengeRetryTime = 2500,
    ConnectRetryCount = 4,
  };

  NetInterface();
  virtual ~NetInterface();

  virtual void processPacketReceiveEvent(PacketReceiveEvent* event);
  virtual void handleInfoPacket(const NetAddress*, U8, BitStream*) {}

  void startConnection(NetConnection* connection);
  void sendDisconnectPacket(NetConnection* connection, const char* reason);
  void processClient();
  void processServer();
  void checkTimeouts();

  void addPendingConnection(NetConnection* connection);
  void removePendingConnection(NetConnection* connection);
  NetConnection* findPendingConnection(const NetAddress* address, U32 connectSequence);
  U32 getPendingCount() const { return mPendingConnections.size(); }

  // Steps run so far (diagnostics and tests).
  U32 getServerSteps() const { return mServerSteps; }
  U32 getClientSteps() const { return mClientSteps; }

  void setAllowsConnections(bool allow) { mAllowConnections = allow; }
  bool doesAllowConnections() const { return mAllowConnections; }

  void computeNetMD5(const NetAddress* address, U32 connectSequence, U32 digest[4]);
  // Starts a new key on the next challenge (tests).
  void resetRandomKey() { mRandomDataInitialized = false; }

protected:
  void sendConnectChallengeRequest(NetConnection* connection);
  void handleConnectChallengeRequest(const NetAddress* address, BitStream* stream);
  void handleConnectChallengeResponse(const NetAddress* address, BitStream* stream);
  void sendConnectRequest(NetConnection* connection);
  void handleConnectRequest(const NetAddress* address, BitStream* stream);
  void sendConnectAccept(NetConnection* connection);
  void handleConnectAccept(const NetAddress* address, BitStream* stream);
  void sendConnectReject(NetConnection* connection, const char* reason);
  void handleConnectReject(const NetAddress* address, BitStream* stream);
  void handleDisconnect(const NetAddress* address, BitStream* stream);
  // One data packet on every established local or network connection of that side.
  void sendStep(bool toServer);
  void makeRandomKey();

  Vector<NetConnection*> mPendingConnections;
  U32 mLastTimeoutCheckTime;
  U32 mRandomHashData[12];
  bool mRandomDataInitialized;
  bool mAllowConnections;
  U32 mServerSteps = 0;
  U32 mClientSteps = 0;
};

// The program's interface: server-query packets go to the server browser (serverQuery.h).
class DemoNetInterface : public NetInterface {
public:
  void handleInfoPacket(const NetAddress* address, U8 packetType, BitStream* stream) override;
};

extern NetInterface* GNet;

// MD5's compression function (RFC 1321) on one 16-word block: updates state[4] in place.
void netMD5Transform(U32 state[4], const U32 block[16]);

// Registers the networking variables of the game's set-up ("MasterServerAddress").
void netInit();

#endif
