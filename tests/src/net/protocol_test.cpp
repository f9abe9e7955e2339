// The packet protocol on its own: two protocol objects wired back to back (each sendPacket hands
// a copy of the bytes to the peer unless the test holds it back).
#include <gtest/gtest.h>

#include <vector>

#include "netTestEnv.h"

namespace {

// Stands in for a real connection: the overrides record each callback so a test can assert on what
// the base class reported. Delivery is synchronous, so when sendData returns, the peer has already
// processed the packet and any answer has come back.
class WireProtocol : public ConnectionProtocol {
public:
  WireProtocol* peer = nullptr;
  bool hold = false;                     // keep packets instead of delivering them
  std::vector<std::vector<U8>> held;     // kept packets, oldest first
  std::vector<std::vector<U8>> sent;     // every packet sent
  std::vector<bool> notifies;
  U32 handled = 0, established = 0, keepAlives = 0;

  void sendPacket(BitStream* s) override {
    std::vector<U8> bytes(s->getBuffer(), s->getBuffer() + s->getPosition());
    sent.push_back(bytes);
    if (hold)
      held.push_back(bytes);
    else if (peer)
      deliver(bytes);
  }
  // Takes the bytes by value, since the stream needs writable memory and the caller's packet must
  // stay intact for a second delivery. It ignores hold and needs a non-null peer.
  void deliver(std::vector<U8> bytes) {
    BitStream in(bytes.data(), S32(bytes.size()));
    peer->processRawPacket(&in);
  }
  void handlePacket(BitStream*) override { handled++; }
  void handleNotify(bool r) override { notifies.push_back(r); }
  void handleConnectionEstablished() override { established++; }
  void keepAlive() override { keepAlives++; }
  void sendData() {
    U8 buffer[64];
    BitStream s(buffer, sizeof(buffer));
    buildSendPacketHeader(&s, DataPacket);
    sendPacket(&s);
  }
  // Forces the counters (a connection far into its life).
  void setCounters(U32 lastRecvd, U32 lastSent, U32 highestAcked) {
    // The ack mask and the ring are left as they are; a test must set matching values on the other
    // side, or the sequence falls outside its window.
    mLastSeqRecvd = lastRecvd;
    mLastSendSeq = lastSent;
    mHighestAckedSeq = highestAcked;
    mLastRecvAckAck = lastRecvd;
  }
};

struct Pair {
  WireProtocol a, b;
  Pair() {
    a.peer = &b;
    b.peer = &a;
  }
};

// A header from fields, as the protocol writes it.
std::vector<U8> header(U32 connectBit, U32 seq, U32 ack, U32 type, U32 count, U32 mask = 0) {
  std::vector<U8> bytes(16, 0);
  BitStream s(bytes.data(), 16);
  s.writeFlag(true);
  s.writeInt(S32(connectBit), 1);
  s.writeInt(S32(seq), 9);
  s.writeInt(S32(ack), 9);
  s.writeInt(S32(type), 2);
  s.writeInt(S32(count), 3);
  s.writeInt(S32(mask), S32(count * 8));
  // Trims to the bytes written: with no ack bytes 25 bits make 4 bytes, with one ack byte 33 bits
  // make 5.
  bytes.resize(s.getPosition());
  return bytes;
}

}  // namespace

TEST(Protocol, FirstDataPacketHeaderBits) {
  Pair p;
  p.a.hold = true;
  p.a.sendData();
  ASSERT_EQ(p.a.sent.size(), 1u);
  // flag 1, connect bit 0, sequence 1 (9 bits), received 0 (9 bits), type 0, 0 ack bytes.
  EXPECT_EQ(bitText(p.a.sent[0].data(), 25), "1" "0" "100000000" "000000000" "00" "000");
  EXPECT_EQ(p.a.sent[0].size(), 4u) << "25 bits";
  p.a.deliver(p.a.sent[0]);
  EXPECT_EQ(p.b.handled, 1u);
  EXPECT_EQ(p.b.getLastSeqRecvd(), 1u);
  // b's answer acknowledges 1 with one mask byte (bit 0 set).
  p.b.hold = true;
  p.b.sendData();
  // Each field travels least significant bit first, so sequence 1 reads 100000000, and the ack
  // byte count 1 reads 100.
  EXPECT_EQ(bitText(p.b.sent[0].data(), 33),
            "1" "0" "100000000" "100000000" "00" "100" "10000000");
}

TEST(Protocol, WindowFullAtThirtyUnacknowledged) {
  Pair p;
  p.a.hold = true;
  // Nothing is delivered, so b acknowledges nothing and the count outstanding equals the count
  // sent.
  for (int i = 0; i < 29; i++)
    p.a.sendData();
  EXPECT_FALSE(p.a.windowFull()) << "29 outstanding";
  p.a.sendData();
  EXPECT_TRUE(p.a.windowFull()) << "30 outstanding";
}

TEST(Protocol, SequenceWindowAndSkippedPacketsReportedLost) {
  Pair p;
  p.a.hold = true;
  // held[i] carries sequence i + 1. sendData does not ask windowFull, which lets the test send
  // past the limit of 30.
  for (int i = 0; i < 33; i++)
    p.a.sendData();
  // Sequence 33 is 33 ahead of b's 0: discarded, nothing changes.
  p.a.deliver(p.a.held[32]);
  EXPECT_EQ(p.b.handled, 0u);
  EXPECT_EQ(p.b.keepAlives, 0u) << "a discarded packet does not refresh the keep-alive";
  // 32 ahead: discarded too; 31 ahead: accepted.
  p.a.deliver(p.a.held[31]);
  EXPECT_EQ(p.b.handled, 0u);
  p.a.deliver(p.a.held[30]);
  EXPECT_EQ(p.b.handled, 1u);
  EXPECT_EQ(p.b.getAckMask(), 1u) << "the 30 skipped sequences stay clear";
  // b's next packet tells a: 1..30 lost, 31 received, all in order.
  p.b.sendData();
  // b does not hold its packets, so a has run all its notifications by the time b.sendData
  // returns.
  ASSERT_EQ(p.a.notifies.size(), 31u);
  for (int i = 0; i < 30; i++)
    EXPECT_FALSE(p.a.notifies[i]) << "sequence " << i + 1;
  EXPECT_TRUE(p.a.notifies[30]);
  EXPECT_EQ(p.a.established, 1u);
}

TEST(Protocol, SequenceCrossesTheNineBitBoundary) {
  Pair p;
  // Both sides must agree that 511 was the last sequence exchanged, because b rebuilds the full
  // number from nine bits: 0 is read as the next value after 511, which is 512.
  p.a.setCounters(0, 511, 511);
  p.b.setCounters(511, 0, 0);
  p.a.hold = true;
  p.a.sendData();  // sequence 512 travels as 0
  EXPECT_EQ(bitText(p.a.sent[0].data(), 11).substr(2), "000000000");
  p.a.deliver(p.a.held[0]);
  EXPECT_EQ(p.b.handled, 1u);
  EXPECT_EQ(p.b.getLastSeqRecvd(), 512u);
}

TEST(Protocol, RepeatOfTheNewestIsAcknowledgedNotHandled) {
  Pair p;
  p.a.hold = true;
  p.a.sendData();
  p.a.deliver(p.a.held[0]);
  p.a.deliver(p.a.held[0]);
  // The second copy carries sequence 1 again, equal to b's last received, so it refreshes the
  // keep-alive without reaching handlePacket twice.
  EXPECT_EQ(p.b.handled, 1u);
  EXPECT_EQ(p.b.keepAlives, 2u) << "the copy is accepted";
}

TEST(Protocol, PingAnsweredWithAckThatIsNotHandled) {
  Pair p;
  p.a.sendData();
  p.b.sendData();
  const U32 handledA = p.a.handled, handledB = p.b.handled;
  const size_t sentByB = p.b.sent.size();
  // The ping, b's ack and a's reading of that ack all happen inside this call. The type field
  // starts at bit 20, after the flag, the connect bit and two 9-bit numbers.
  p.a.sendPingPacket();
  ASSERT_EQ(p.b.sent.size(), sentByB + 1) << "b answered";
  EXPECT_EQ(bitText(p.b.sent.back().data(), 22).substr(20, 2), "01") << "type ack (2)";
  EXPECT_EQ(p.b.getLastSendSeq(), 1u) << "the ack repeats the last sequence sent";
  EXPECT_EQ(p.a.handled, handledA);
  EXPECT_EQ(p.b.handled, handledB);
  EXPECT_EQ(p.a.getLastSendSeq(), 1u) << "a ping does not advance the counter";
}

TEST(Protocol, MalformedHeadersChangeNothing) {
  struct Case {
    const char* name;
    std::vector<U8> bytes;
  } cases[] = {
      {"wrong connect bit", header(1, 1, 0, 0, 0)},
      {"ack byte count 5", header(0, 1, 0, 0, 5)},
      {"ack byte count 7", header(0, 1, 0, 0, 7)},
      {"type 3", header(0, 1, 0, 3, 0)},
      {"acknowledges a sequence never sent", header(0, 1, 1, 0, 1, 1)},
      {"cut short", std::vector<U8>{0x05}},
  };
  // Each case gets a fresh pair, so state left by one header cannot hide a failure in the next.
  // The byte 0x05 holds a valid flag and connect bit but ends inside the sequence number.
  for (const Case& c : cases) {
    Pair p;
    p.a.peer = nullptr;
    p.b.peer = nullptr;
    std::vector<U8> bytes = c.bytes;
    BitStream in(bytes.data(), S32(bytes.size()));
    p.b.processRawPacket(&in);
    EXPECT_EQ(p.b.handled, 0u) << c.name;
    EXPECT_EQ(p.b.keepAlives, 0u) << c.name;
    EXPECT_EQ(p.b.getLastSeqRecvd(), 0u) << c.name;
    EXPECT_EQ(p.b.getAckMask(), 0u) << c.name;
  }
}

TEST(Protocol, DemoStartBlockReproducesTheState) {
  Pair p;
  p.a.setConnectSequence(6);
  p.b.setConnectSequence(6);
  // Forty rounds are more than the 32 ring entries compared at the end, so the block is taken from
  // a connection well past its first packets.
  for (int i = 0; i < 40; i++) {
    p.a.sendData();
    p.b.sendData();
  }
  ResizeBitStream block;
  p.a.writeDemoStartBlock(&block);
  EXPECT_EQ(block.getPosition(), 153u) << "1,224 bits";
  WireProtocol copy;
  // Writing left the position at the end of the block, so reading must start again from byte 0.
  block.setPosition(0);
  EXPECT_TRUE(copy.readDemoStartBlock(&block));
  EXPECT_EQ(copy.getLastSeqRecvd(), p.a.getLastSeqRecvd());
  EXPECT_EQ(copy.getHighestAckedSeq(), p.a.getHighestAckedSeq());
  EXPECT_EQ(copy.getLastSendSeq(), p.a.getLastSendSeq());
  EXPECT_EQ(copy.getAckMask(), p.a.getAckMask());
  EXPECT_EQ(copy.getConnectSequence(), 6u);
  EXPECT_EQ(copy.getLastRecvAckAck(), p.a.getLastRecvAckAck());
  EXPECT_TRUE(copy.isProtocolEstablished());
  for (U32 i = 0; i < 32; i++)
    EXPECT_EQ(copy.getRingEntry(i), p.a.getRingEntry(i)) << "ring entry " << i;
}
