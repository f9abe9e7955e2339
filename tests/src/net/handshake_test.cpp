// The handshake and the net interface: two network connections in one process through the Net
// double (each datagram a side sends is posted back as coming from that side), the refusals,
// retries and time-outs on the virtual clock, packet dispatch, and the address digest.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <set>
#include <sstream>

#include "netTestEnv.h"
#include "platform/platform.h"

namespace {

const char* const kClient = "IP:10.0.0.1:28001";
const char* const kServer = "IP:10.0.0.2:28000";

typedef NetDouble::Datagram Datagram;

// Both ends share one net interface and one connection list. The two addresses are what tells the
// sides apart: a datagram sent to one is delivered as coming from the other.
class Handshake : public NetTest {
protected:
  void SetUp() override {
    NetTest::SetUp();
    NetDouble::install();
    NetDouble::parseAddress(kClient, &client);
    NetDouble::parseAddress(kServer, &server);
  }

  // Delivers what was sent, as from the other side, until nothing more is sent; returns the
  // first byte of every datagram delivered, in order (the handshake types).
  std::vector<U32> pump(bool (*filter)(Datagram&) = nullptr) {
    std::vector<U32> types;
    // Replies sent during a delivery are collected in the next round. The limit of 50 ends the
    // loop should two sides keep answering each other.
    for (int round = 0; round < 50; round++) {
      std::vector<Datagram> sent = NetDouble::takeDatagrams();
      if (sent.empty())
        break;
      for (Datagram& d : sent) {
        // A filter may change the datagram in place, or return false to lose it; lost datagrams do
        // not appear in the returned types.
        if (filter && !filter(d))
          continue;
        // 999 cannot be a byte value, so an empty datagram stays visible in the list.
        types.push_back(d.bytes.empty() ? 999 : d.bytes[0]);
        NetDouble::postPacket(d.to == kServer ? &client : &server, d.bytes.data(),
                              U32(d.bytes.size()));
      }
    }
    return types;
  }

  // connect() sends the first request at once, so it waits in the double until the test pumps it,
  // counts it or throws it away.
  ProbeConnection* startClient() {
    ProbeConnection* c = new ProbeConnection;
    c->registerObject();
    Sim::getRootGroup()->addObject(c);
    c->connect(&server);
    return c;
  }

  // Finds the accepting end in the shared list by its not being a connection to a server. Null
  // means that no request was accepted.
  static ProbeConnection* serverSide() {
    for (NetConnection* w = NetConnection::getConnectionList(); w; w = w->getNext())
      if (!w->isConnectionToServer())
        return dynamic_cast<ProbeConnection*>(w);
    return nullptr;
  }

  static U32 countConnections() {
    U32 n = 0;
    for (NetConnection* w = NetConnection::getConnectionList(); w; w = w->getNext())
      n++;
    return n;
  }

  NetAddress client, server;
};

}  // namespace

TEST_F(Handshake, TwoNetworkConnectionsTalkAndDisconnect) {
  ProbeConnection* c = startClient();
  // The handshake in order: 26 asks for a challenge, 30 answers it, 32 requests the connection, 36
  // accepts.
  EXPECT_EQ(pump(), (std::vector<U32>{26, 30, 32, 36}));
  ASSERT_TRUE(c->isEstablished());
  ProbeConnection* s = serverSide();
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->isNetworkConnection());
  EXPECT_EQ(mNet->getPendingCount(), 0u);
  // Connections are found by the address of their peer, so the client's address leads to the
  // server side and the other way round.
  EXPECT_EQ(NetConnection::lookup(&client), s);
  EXPECT_EQ(NetConnection::lookup(&server), c);

  // 300 events, ordered and guaranteed ones, with 30 % of the data packets lost both ways.
  c->setSimulatedNetParams(0.3f, 0);
  s->setSimulatedNetParams(0.3f, 0);
  // Even numbers are posted as type 0, the ordered events, odd ones as type 1, guaranteed but free
  // to arrive in any order.
  for (U32 i = 0; i < 300; i++)
    c->postNetEvent(new ProbeEvent(i % 2, i));
  for (int step = 0; step < 1500; step++) {
    netStep(8);
    pump();
  }
  // With the loss switched off, the remaining steps let outstanding resends and acknowledgements
  // finish before the counts are checked.
  c->setSimulatedNetParams(0, 0);
  s->setSimulatedNetParams(0, 0);
  for (int step = 0; step < 100; step++) {
    netStep(8);
    pump();
  }
  ASSERT_EQ(s->processed.size(), 300u);
  std::vector<std::string> ordered;
  std::set<std::string> unique(s->processed.begin(), s->processed.end());
  for (const std::string& p : s->processed)
    if (p[0] == '0')
      ordered.push_back(p);
  ASSERT_EQ(ordered.size(), 150u);
  // The ordered events carry the even numbers, so the one at position 2 must be "0:4". A gap or a
  // swap breaks the sequence from that point on.
  for (U32 i = 0; i < 150; i++)
    EXPECT_EQ(ordered[i], "0:" + std::to_string(2 * i));
  EXPECT_EQ(unique.size(), 300u) << "each once";
  EXPECT_EQ(ProbeEvent::delivered.size(), 300u) << "one delivery report each";

  // The id is kept because the object behind s is deleted by the disconnect, and the pointer must
  // not be used after it.
  const U32 sid = s->getId();
  c->sendDisconnectPacket("bye");
  // A single datagram: the disconnect is not answered.
  EXPECT_EQ(pump(), (std::vector<U32>{38}));
  EXPECT_EQ(Sim::findObject(sid), nullptr) << "the server side went";
  EXPECT_EQ(NetConnection::lookup(&client), nullptr);
}

TEST_F(Handshake, RefusedRequestsBuildNothing) {
  // Each filter spoils the connect request (type 32) on its way. Byte 0 is the type, bytes 1 to 4
  // the sequence, and the digest follows, so flipping a bit of byte 6 damages the digest and
  // leaves the sequence intact.
  struct Case {
    const char* name;
    bool (*filter)(Datagram&);
    bool allow;
  } cases[] = {
      {"wrong digest",
       [](Datagram& d) {
         if (d.bytes[0] == 32)
           d.bytes[6] ^= 1;
         return true;
       },
       true},
      {"class that is no connection",
       [](Datagram& d) {
         if (d.bytes[0] == 32) {
           // Rebuild the request naming SimObject.
           U32 words[5];
           BitStream in(d.bytes.data(), S32(d.bytes.size()));
           in.setBitPosition(8);
           // The sequence and the four digest words are copied unchanged, so that the class name
           // is the one thing left to refuse.
           for (U32& w : words)
             in.read(&w);
           d.bytes.assign(200, 0);
           BitStream out(d.bytes.data(), 200);
           out.write(U8(32));
           for (U32 w : words)
             out.write(w);
           out.writeString("SimObject");
           // Cuts the 200-byte working buffer down to what was written.
           d.bytes.resize(out.getPosition());
         }
         return true;
       },
       true},
      {"connections not allowed", nullptr, false},
  };
  for (const Case& k : cases) {
    mNet->setAllowsConnections(k.allow);
    const U32 next = Sim::gNextObjectId;
    ProbeConnection* c = startClient();
    pump(k.filter);
    EXPECT_FALSE(c->isEstablished()) << k.name;
    EXPECT_EQ(serverSide(), nullptr) << k.name;
    // The client's own connection takes one id. A second one would mean that the server registered
    // an object for a request it refused.
    EXPECT_EQ(Sim::gNextObjectId, next + 1) << k.name << ": nothing else was registered";
    // Removes the client before the next case, which starts another connection to the same
    // address.
    c->deleteObject();
    mNet->setAllowsConnections(true);
  }
}

TEST_F(Handshake, RepeatedRequestGetsAnotherAccept) {
  std::vector<U8> request;
  startClient();
  pump([](Datagram& d) { return true; });
  ASSERT_EQ(countConnections(), 2u);
  // Re-send the same request: another accept, no second connection.
  // (the last request is rebuilt from the client's state)
  NetConnection* c = NetConnection::getConnectionToServer();
  (void)c;
  // The server side supplies the sequence, which must match for the request to count as a repeat.
  // No digest or class name is written after it, since the existing connection is enough for an
  // answer.
  ProbeConnection* s = serverSide();
  U8 bytes[64] = {};
  BitStream out(bytes, 64);
  out.write(U8(32));
  out.write(s->getSequence());
  NetDouble::postPacket(&client, bytes, out.getPosition());
  const std::vector<Datagram> answer = NetDouble::takeDatagrams();
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0].bytes[0], 36);
  EXPECT_EQ(countConnections(), 2u);
}

TEST_F(Handshake, SilentServerRetriesThenTimesOut) {
  ProbeConnection* c = startClient();
  const U32 id = c->getId();
  U32 requests = 0;
  // Advances 100 at a time, for 300 steps at the most. The test looks the object up by id because
  // the time-out deletes it and c is then no longer valid.
  for (U32 t = 0; t < 30000 && Sim::findObject(id); t += 100) {
    Platform::advanceTime(100);
    mNet->checkTimeouts();
    // Taking the datagrams without posting them is what makes the server silent.
    for (const Datagram& d : NetDouble::takeDatagrams())
      requests += d.bytes[0] == 26;
  }
  EXPECT_EQ(Sim::findObject(id), nullptr);
  EXPECT_EQ(requests, 5u) << "the first request and four retries";
  EXPECT_EQ(mNet->getPendingCount(), 0u);
}

TEST_F(Handshake, UnmatchedResponsesAndDisconnectsAreIgnored) {
  ProbeConnection* c = startClient();
  // Throws the first request away, so the client is left waiting for a challenge response.
  NetDouble::takeSent();
  // A challenge response with another sequence.
  U8 bytes[64] = {};
  BitStream out(bytes, 64);
  out.write(U8(30));
  out.write(U32(12345));
  for (int i = 0; i < 4; i++)
    out.write(U32(i));
  NetDouble::postPacket(&server, bytes, out.getPosition());
  EXPECT_EQ(c->getConnectionState(), U32(NetConnection::AwaitingChallengeResponse));
  EXPECT_EQ(NetDouble::takeSent(), "");
  // Enough time for the request to be repeated. The stray response must not have changed the
  // state, so the normal handshake can still complete.
  Platform::advanceTime(3000);
  mNet->checkTimeouts();  // the retry
  pump();
  ASSERT_TRUE(c->isEstablished());
  const U32 id = c->getId();
  U8 d[64] = {};
  BitStream dis(d, 64);
  dis.write(U8(38));
  // One more than the real sequence, so the address matches and the sequence alone makes the
  // packet foreign.
  dis.write(U32(c->getSequence() + 1));
  dis.writeString("nope");
  NetDouble::postPacket(&server, d, dis.getPosition());
  EXPECT_NE(Sim::findObject(id), nullptr) << "a disconnect with another sequence is ignored";
}

namespace {
class CountingInterface : public DemoNetInterface {
public:
  std::vector<U32> info;
  void handleInfoPacket(const NetAddress*, U8 type, BitStream*) override { info.push_back(type); }
};
}  // namespace

TEST_F(Handshake, DispatchByFirstByte) {
  // The fixture's interface is destroyed before its replacement is made, so the two never exist
  // together.
  delete mNet;
  CountingInterface* counting = new CountingInterface;
  mNet = counting;
  for (U32 type : {0u, 2u, 22u, 24u, 28u, 40u, 254u, 1u, 255u, 37u}) {
    U8 b[4] = {U8(type), 0, 0, 0};
    NetDouble::postPacket(&server, b, 4);
  }
  // 0, 2 and 22 reach the info handler; the other even types do not, and draw no reply either.
  EXPECT_EQ(counting->info, (std::vector<U32>{0, 2, 22}));
  EXPECT_EQ(NetDouble::takeSent(), "") << "odd first bytes are game packets of no connection";
  // Records with no data or more than a datagram's bytes are dropped.
  static PacketReceiveEvent big;
  big = PacketReceiveEvent();
  // The size counts the event header and the address as well. This record has exactly those and no
  // data, and the next has one byte more than a datagram may hold.
  big.size = U16(sizeof(Event) + sizeof(NetAddress));
  NetDouble::dispatch(&big);
  big.size = U16(sizeof(Event) + sizeof(NetAddress) + MaxPacketDataSize + 1);
  NetDouble::dispatch(&big);
  // Smaller than the header alone: subtracting the header from it would go below zero, so the size
  // must be checked first.
  big.size = 3;
  NetDouble::dispatch(&big);
  EXPECT_EQ(counting->info.size(), 3u);
}

// ---- The digest ---------------------------------------------------------------------------------

namespace {

// A whole MD5 on the compression function: padding and length as RFC 1321 gives them.
std::string md5(const std::string& data) {
  // Padding adds 0x80, zeros up to 56 mod 64 and eight length bytes. For "abc" that is 3 + 1 + 52
  // + 8 = 64, one block; 62 characters go up to 120 and, with the length, need two.
  U32 state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  std::string m = data;
  m += char(0x80);
  while (m.size() % 64 != 56)
    m += char(0);
  // Taken from the original data, since m already contains padding.
  const U64 bits = U64(data.size()) * 8;
  for (int i = 0; i < 8; i++)
    m += char(bits >> (8 * i));
  for (size_t off = 0; off < m.size(); off += 64) {
    // Words are put together byte by byte, lowest first, so the result does not depend on the
    // host's byte order. The U8 casts keep bytes from 0x80 up from being sign-extended.
    U32 block[16];
    for (int w = 0; w < 16; w++)
      block[w] = U32(U8(m[off + 4 * w])) | U32(U8(m[off + 4 * w + 1])) << 8 |
                 U32(U8(m[off + 4 * w + 2])) << 16 | U32(U8(m[off + 4 * w + 3])) << 24;
    netMD5Transform(state, block);
  }
  // 32 digits and the terminator; the last snprintf writes at positions 30 to 32.
  char hex[33];
  for (int i = 0; i < 16; i++)
    snprintf(hex + 2 * i, 3, "%02x", U8(state[i / 4] >> (8 * (i % 4))));
  return hex;
}

}  // namespace

// The 62- and 80-character texts take two blocks each, so the state carried from one block to the
// next is tested too.
TEST(NetMD5, RfcSuite) {
  const struct {
    const char* text;
    const char* digest;
  } suite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& k : suite)
    EXPECT_EQ(md5(k.text), k.digest) << "MD5 of \"" << k.text << "\"";
}

// Compares with the system's md5sum on 5,000 bytes, 79 blocks after padding, with many byte values
// that the text suite lacks.
TEST(NetMD5, MatchesMd5sum) {
  std::string data;
  for (int i = 0; i < 5000; i++)
    data += char((i * 7919) >> 3);
  const char* path = "/tmp/kalvo_net_md5_test.bin";
  {
    // The inner scope closes the file, so all bytes are written out before md5sum reads it.
    std::ofstream f(path, std::ios::binary);
    f << data;
  }
  std::string command = "md5sum ";
  command += path;
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[128] = {};
  ASSERT_NE(fgets(line, sizeof(line), p), nullptr);
  pclose(p);
  remove(path);
  // md5sum prints the 32 hex digits first, then the file name.
  EXPECT_EQ(md5(data), std::string(line).substr(0, 32));
}

TEST_F(Handshake, DigestDependsOnAddressAndSequence) {
  U32 a[4], b[4], c[4];
  mNet->computeNetMD5(&client, 1, a);
  mNet->computeNetMD5(&client, 2, b);
  mNet->computeNetMD5(&server, 1, c);
  EXPECT_NE(memcmp(a, b, 16), 0);
  EXPECT_NE(memcmp(a, c, 16), 0);
  // Equal input must give equal output, or a digest could not be checked by computing it again
  // when the request arrives.
  U32 again[4];
  mNet->computeNetMD5(&client, 1, again);
  EXPECT_EQ(memcmp(a, again, 16), 0);
}
