// Connections: string packing bits, the rate blocks, simulated loss and latency, time-outs, the
// local pair, and connections deleted while their receive path runs.
#include <gtest/gtest.h>

#include "netTestEnv.h"
#include "platform/platform.h"

namespace {

class Connection : public NetTest {};

std::string packed(NetConnection* c, const char* text) {
  U8 buffer[300] = {};
  BitStream s(buffer, sizeof(buffer));
  c->packString(&s, text);
  return bitText(buffer, U32(s.getBitPosition()));
}

}  // namespace

TEST_F(Connection, PackStringBits) {
  ProbeConnection* c = makePair();
  struct Case {
    const char* text;
    std::string bits;  // stream order, least significant bit of each field first
  } cases[] = {
      {"", "00"},
      {"12", "11" "0" "1" "0011000"},
      {"-40000", "11" "1" "0" "0" "0000001000111001000000000000000"},
      {"200", "11" "0" "0" "1" "000100110000000"},
      {"\x01" "7", "01" "11100"},
  };
  for (const Case& k : cases)
    EXPECT_EQ(packed(c, k.text), k.bits) << "packString of \"" << k.text << "\"";
  // Text that does not print back identically, and an integer needing 32 bits, go as text.
  for (const char* text : {"012", "-2147483648", "1e3"})
    EXPECT_EQ(packed(c, text).substr(0, 2), "10") << "\"" << text << "\" as a string";

  char out[NetConnection::StringBufferSize];
  for (const char* text : {"", "12", "-40000", "2147483647", "-2147483648", "012", "abc",
                           "\x01" "31"}) {
    U8 buffer[300] = {};
    BitStream s(buffer, sizeof(buffer));
    c->packString(&s, text);
    s.setBitPosition(0);
    c->unpackString(&s, out);
    EXPECT_STREQ(out, text) << "round trip";
  }
}

TEST_F(Connection, FirstPacketAnnouncesTheMaximumRate) {
  ProbeConnection* c = makePair();
  EXPECT_EQ(c->getMaxRate().updateDelay, 32u);
  EXPECT_EQ(c->getMaxRate().packetSize, 450u);
  c->checkPacketSend(true);
  // The shared packet stream still holds the packet: after the 25-bit header the current-rate
  // flag (clear) and the maximum-rate flag with 32 and 450.
  EXPECT_EQ(bitText(gPacketBuffer, 25 + 1 + 1 + 20).substr(25),
            "0" "1" "0000010000" "0100001110");
  ProbeConnection* s = serverOf(c);
  EXPECT_EQ(s->getCurrentRate().updateDelay, 32u);
  EXPECT_EQ(s->getCurrentRate().packetSize, 450u);
  EXPECT_TRUE(s->getCurrentRate().changed) << "the server announces the agreed rate back";
}

TEST_F(Connection, LostRateBlockIsRepeated) {
  ProbeConnection* c = makePair();
  c->setSimulatedNetParams(1.0f, 0);
  c->checkPacketSend(true);
  c->setSimulatedNetParams(0, 0);
  EXPECT_FALSE(c->getMaxRate().changed);
  c->checkPacketSend(true);            // arrives, so the gap before it shows
  serverOf(c)->checkPacketSend(true);  // reports the first packet lost
  EXPECT_EQ(c->dropped, 1u);
  EXPECT_TRUE(c->getMaxRate().changed) << "the next packet carries it again";
}

TEST_F(Connection, SimulatedLossAndLatency) {
  ProbeConnection* c = makePair();
  ProbeConnection* s = serverOf(c);
  c->setSimulatedNetParams(1.0f, 0);
  for (int i = 0; i < 10; i++)
    netStep(8);
  c->setSimulatedNetParams(0, 0);
  netStep(16);  // a packet that arrives shows the gap before it
  EXPECT_EQ(c->dropped, 10u) << "every packet written and reported lost";

  c->setSimulatedNetParams(0, 200);
  for (U32 i = 0; i < 5; i++)
    c->postNetEvent(new ProbeEvent(NetEvent::GuaranteedOrdered, i));
  netStep(8);
  netStep(184);
  EXPECT_TRUE(s->processed.empty()) << "nothing before 200 ms";
  netStep(16);
  ASSERT_FALSE(s->processed.empty());
  netStep(400);
  EXPECT_EQ(s->processed, (std::vector<std::string>{"0:0", "0:1", "0:2", "0:3", "0:4"}));
}

TEST_F(Connection, LocalPairNeverTimesOut) {
  ProbeConnection* c = makePair();
  const U32 id = c->getId();
  const std::string before = NetDouble::takeSent();
  NetDouble::install();
  Platform::advanceTime(200000);
  mNet->checkTimeouts();
  EXPECT_TRUE(Sim::findObject(id) != nullptr);
  EXPECT_EQ(NetDouble::takeSent(), "") << "no pings";
  EXPECT_FALSE(c->checkTimeout(Platform::getVirtualMilliseconds() + 100000));
}

TEST_F(Connection, NetworkConnectionPingsThenTimesOut) {
  NetDouble::install();
  ProbeConnection* c = new ProbeConnection;
  c->registerObject();
  Sim::getRootGroup()->addObject(c);
  NetAddress peer;
  NetDouble::parseAddress("IP:10.0.0.9:28000", &peer);
  c->setNetAddress(&peer);
  c->setNetworkConnection(true);
  c->setEstablished();
  const U32 id = c->getId();
  U32 pings = 0;
  for (U32 t = 0; t < 300000 && Sim::findObject(id); t += 500) {
    Platform::advanceTime(500);
    mNet->checkTimeouts();
    const std::string sent = NetDouble::takeSent();
    if (!sent.empty())
      pings++;
    if (t == 20000) {
      // A packet from the peer resets the count.
      U8 bytes[8] = {};
      BitStream s(bytes, 8);
      s.writeFlag(true);
      s.writeInt(0, 1);
      s.writeInt(0, 9);
      s.writeInt(0, 9);
      s.writeInt(NetConnection::AckPacket, 2);
      s.writeInt(0, 3);
      NetDouble::postPacket(&peer, bytes, s.getPosition());
    }
  }
  EXPECT_EQ(Sim::findObject(id), nullptr) << "timed out";
  EXPECT_GT(pings, 15u) << "the reset gave it a new round of 15 pings";
}

TEST_F(Connection, ConnectLocalRefusedClassDeletesBoth) {
  NetConnection* plain = new NetConnection;
  plain->registerObject();
  const U32 id = plain->getId();
  const U32 next = Sim::gNextObjectId;
  EXPECT_STREQ(plain->connectLocal(), "Unknown Error");
  EXPECT_EQ(Sim::findObject(id), nullptr);
  EXPECT_EQ(Sim::findObject(next), nullptr);
  EXPECT_EQ(NetConnection::getConnectionList(), nullptr);
}

TEST_F(Connection, BothHalvesInTheConnectionList) {
  ProbeConnection* c = makePair();
  U32 n = 0;
  for (NetConnection* w = NetConnection::getConnectionList(); w; w = w->getNext())
    n++;
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(NetConnection::getConnectionToServer(), c);
  EXPECT_EQ(NetConnection::getLocalClientConnection(), serverOf(c));
  EXPECT_TRUE(serverOf(c)->isLocalClientConnection());
}

// A connection deleted by what its own receive path runs, or its partner deleted the same way,
// is not touched again (the sanitizer build sees any touch).
TEST_F(Connection, DeletedInsideTheReceivePath) {
  for (int who = 0; who < 2; who++) {
    ProbeConnection* c = makePair();
    ProbeConnection* s = serverOf(c);
    const U32 sid = s->getId(), cid = c->getId();
    for (U32 i = 0; i < 4; i++)
      c->postNetEvent(new ProbeEvent(i % 3, i));
    ProbeEvent::deleteOnProcess = who == 0 ? sid : cid;
    netStep(32);
    EXPECT_EQ(Sim::findObject(who == 0 ? sid : cid), nullptr);
    netStep(64);
    for (U32 id : {sid, cid})
      if (SimObject* o = Sim::findObject(id))
        o->deleteObject();
  }
  EXPECT_EQ(NetConnection::getConnectionList(), nullptr);
}
