// Test support of the network layer (tests only; never in the program): an in-memory double of
// the platform's socket functions, the console class TestConnection, and the network step.
//
// Net double: addresses are "IP:a.b.c.d:port" and "IP:BROADCAST:port" (parsed, printed and
// compared; the bare "a.b.c.d:port" parses too); every datagram and socket send is captured as one line "<destination> <hex>\n"
// (destination the address or the socket tag, bytes in lower-case hex); socket tags count 1, 2,
// 3 ... from each install.
//
// Script functions:
//   netDouble(on)                      installs / removes the double
//   netDoublePost(2, address, hex)     a received datagram
//   netDoublePost(6, tag, text)        data on a connected socket (at most 1,500 bytes)
//   netDoublePost(6, tag, hex, "hex")  the same, the data given as hex
//   netDoublePost(7, listenTag, newTag, address)   an accepted connection
//   netDoublePost(8, tag, state)       a socket state change
//                                      each record dispatched as the game object does (its
//                                      handlers called directly when there is none)
//   netDoubleSent()                    what was sent since the last call (then cleared)
//   netStep(ms)                        the frame step's network order in 8 ms ticks
//   captureStart(), captured()         printed lines, one "\n"-ended line each
//   TCPObject.getState(), .getTag(), HTTPObject.getParseState()   read-outs
//
// TestConnection (parent NetConnection): remotely creatable; its established hook does what the
// game connection's does (client half: connection to the server; server half: joins
// "ClientGroup"; both send events and translate strings). setTestLink(seed, loss, duplicate,
// reorder) makes its sendPacket drop (probability loss), duplicate (probability duplicate) and
// delay (0 to reorder ticks of 8 ms) each copy on its way to the peer. Like the game connection,
// the server half sends ghosts and the client half receives them; activateGhosting,
// resetGhosting and setScopeObject(obj) are its console methods.
#ifndef KALVO_TESTS_NET_NETTESTSUPPORT_H
#define KALVO_TESTS_NET_NETTESTSUPPORT_H

#include <string>
#include <vector>

#include "platform/event.h"

#include "math/mRandom.h"
#include "net/netConnection.h"

class TestConnection : public NetConnection {
  typedef NetConnection Parent;

public:
  DECLARE_CONOBJECT(TestConnection);
  bool canRemoteCreate() override { return true; }
  void onConnectionEstablished(bool isInitiator) override;
  void sendPacket(BitStream* stream) override;
  void connectionError(const char* error) override;
  void onTimedOut() override;
  void onConnectTimedOut() override;
  void onConnectionRejected(const char* reason) override;
  void onDisconnect(const char* reason) override;

  void setTestLink(U32 seed, F32 loss, F32 duplicate, U32 reorderTicks);

  // The last connectionError text (tests).
  std::string lastError;
  // When set, every packet a TestConnection sends is appended (the bytes written).
  static std::vector<std::vector<U8>>* capture;

private:
  bool mLinkOn = false;
  MRandomLCG mLinkRandom{1};
  F32 mLinkLoss = 0;
  F32 mLinkDuplicate = 0;
  U32 mLinkReorder = 0;
};

// A ghostable (not ghost-always) object with a text `value` and two numbers `a` and `b`, each
// with its own dirty bit (setValue, setA, setB); its priority is setPriority's f + 0.1 x skips.
// `updates` counts unpackUpdate calls on a ghost.
class TestGhost : public NetObject {
  typedef NetObject Parent;

public:
  enum { ValueBit = 1, ABit = 2, BBit = 4 };
  TestGhost();
  DECLARE_CONOBJECT(TestGhost);
  static void initPersistFields();
  void setValue(const char* text);
  void setA(S32 v);
  void setB(S32 v);
  void setPriority(F32 f) { mPriority = f; }
  F32 getUpdatePriority(CameraScopeQuery* query, U32 mask, S32 skips) override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;

  StringTableEntry mValue;
  S32 mA = 0;
  S32 mB = 0;
  F32 mPriority = 0;
  U32 updates = 0;
};

namespace NetDouble {
void install();
void remove();
// Captured sends since the last call, then cleared.
std::string takeSent();
// The same, parsed: each datagram's destination text and bytes.
struct Datagram {
  std::string to;
  std::vector<U8> bytes;
};
std::vector<Datagram> takeDatagrams();
bool parseAddress(const char* text, NetAddress* address);
void printAddress(const NetAddress* address, char* text);
// Dispatches a record as the game object does (GNet for datagrams without a game object).
void dispatch(Event* event);
// Builds and dispatches a datagram from bytes.
void postPacket(const NetAddress* from, const U8* data, U32 size);
// Builds and dispatches a connected-receive record (at most MaxPacketDataSize bytes).
void postSocketData(U32 tag, const U8* data, U32 size);
}  // namespace NetDouble

// Registers an object and puts it in the root group, so the sim's shutdown deletes it.
void adopt(SimObject* object);

// One network tick sequence of the frame step for ms (in 8 ms ticks).
void netStep(U32 ms);

// Brings the layers up once per process as the program does (console, string tables, netInit).
void netTestStartOnce();

#endif
