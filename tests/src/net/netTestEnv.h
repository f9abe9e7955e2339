// Shared set-up of the network tests: the console, the string tables and netInit once per
// binary; every test gets a fresh sim, a fresh net interface and no Net double. ProbeConnection
// is a TestConnection that counts its packets' fates; ProbeEvent is an event of any guarantee
// that records where it was processed and how its delivery was reported.
#ifndef KALVO_TESTS_NET_NETTESTENV_H
#define KALVO_TESTS_NET_NETTESTENV_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "sdk/host/host.h"
#include "net/netConnection.h"
#include "net/netInterface.h"
#include "netTestSupport.h"
#include "../console/printCapture.h"

class ProbeConnection : public TestConnection {
  typedef TestConnection Parent;

public:
  DECLARE_CONOBJECT(ProbeConnection);
  void packetReceived(PacketNotify* note) override {
    received++;
    Parent::packetReceived(note);
  }
  void packetDropped(PacketNotify* note) override {
    dropped++;
    Parent::packetDropped(note);
  }
  void checkPacketSendCounted() {}
  U32 received = 0;
  U32 dropped = 0;
  std::vector<std::string> processed;  // "<guarantee>:<n>" of every ProbeEvent run here
};

class ProbeEvent : public NetEvent {
  typedef NetEvent Parent;

public:
  ProbeEvent() = default;
  ProbeEvent(U32 guarantee, U32 number) : mNumber(number) { mGuaranteeType = guarantee; }
  DECLARE_CONOBJECT(ProbeEvent);
  void pack(NetConnection*, BitStream* stream) override {
    stream->writeInt(S32(mGuaranteeType), 2);
    stream->write(mNumber);
  }
  void unpack(NetConnection*, BitStream* stream) override {
    mGuaranteeType = U32(stream->readInt(2));
    stream->read(&mNumber);
  }
  void process(NetConnection* connection) override;
  void notifyDelivered(NetConnection*, bool madeIt) override;

  U32 mNumber = 0;
  // What the sending side heard, by number: "<guarantee>:<n>:<madeIt>".
  static std::vector<std::string> delivered;
  // Set to make process delete a connection (by id) while it runs.
  static U32 deleteOnProcess;
};

// Only server-to-client.
class ClientOnlyEvent : public NetEvent {
public:
  typedef NetEvent Parent;
  DECLARE_CONOBJECT(ClientOnlyEvent);
  void pack(NetConnection*, BitStream*) override {}
  void unpack(NetConnection*, BitStream*) override {}
  void process(NetConnection*) override { runs++; }
  static U32 runs;
};

class NetTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // A local pair of ProbeConnections: the client half (the server half is its remote).
  ProbeConnection* makePair();
  static ProbeConnection* serverOf(ProbeConnection* client) {
    return static_cast<ProbeConnection*>(client->getRemoteConnection());
  }

  DemoNetInterface* mNet = nullptr;
};

// A temporary disc folder with a "base" folder (holding present.txt), in place of the disc for
// its lifetime.
class TempDisc {
public:
  TempDisc();
  ~TempDisc();
  // The file appears on the disc and in the resource manager (under the search path "base").
  void add(const std::string& rel, const std::string& data) const;
  std::string root;
  HostSettings saved;
};

// A NetTest over a temporary disc with a fresh resource manager searching "base".
class NetDiscTest : public NetTest {
protected:
  void SetUp() override;
  void TearDown() override;
  TempDisc* disc = nullptr;
};

// Bits of a stream's first `bits` bits as "0"/"1" text, stream bit 0 first.
std::string bitText(const U8* data, U32 bits);

#endif
