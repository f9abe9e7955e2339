// Fuzz tests of packet reading with fixed seeds: random packets, and packets captured from a
// working pair then mutated (bits flipped, bytes replaced, cut short, grown, spliced), into the
// receive path of an established connection of the local pair and into the net interface from
// a known and an unknown address. No crash or sanitizer report; each input is ignored or ends in
// connectionError with the engine's text; a fresh pair works afterwards.
#include <gtest/gtest.h>

#include "math/mRandom.h"
#include "netFuzzDriver.h"
#include "netTestEnv.h"

namespace {

class NetFuzz : public NetTest {};

// The sanitizer build spends about ten times as long on every input, so it feeds a quarter of
// them (the plain build feeds them all; the libFuzzer target of tests/fuzz explores further).
#if defined(__SANITIZE_ADDRESS__)
constexpr U32 kInputShare = 4;
#else
constexpr U32 kInputShare = 1;
#endif

std::vector<U8> mutate(MRandomLCG& r, const std::vector<std::vector<U8>>& seeds) {
  std::vector<U8> p = seeds[r.randI(0, S32(seeds.size()) - 1)];
  switch (r.randI(0, 4)) {
  case 0:  // flip bits
    for (S32 n = r.randI(1, 4); n > 0 && !p.empty(); n--)
      p[r.randI(0, S32(p.size()) - 1)] ^= U8(1 << r.randI(0, 7));
    break;
  case 1:  // replace bytes
    for (S32 n = r.randI(1, 3); n > 0 && !p.empty(); n--)
      p[r.randI(0, S32(p.size()) - 1)] = U8(r.randI(0, 255));
    break;
  case 2:  // cut short
    if (!p.empty())
      p.resize(r.randI(0, S32(p.size()) - 1));
    break;
  case 3:  // grow with noise
    for (S32 n = r.randI(1, 64); n > 0; n--)
      p.push_back(U8(r.randI(0, 255)));
    break;
  default: {  // splice two seeds
    const std::vector<U8>& q = seeds[r.randI(0, S32(seeds.size()) - 1)];
    if (!p.empty() && !q.empty()) {
      p.resize(r.randI(0, S32(p.size()) - 1));
      p.insert(p.end(), q.begin() + r.randI(0, S32(q.size()) - 1), q.end());
    }
    break;
  }
  }
  return p;
}

void run(U32 seed, U32 count, bool random, const std::vector<std::vector<U8>>& seeds) {
  MRandomLCG r{S32(seed)};
  for (U32 i = 0; i < count; i++) {
    std::vector<U8> p;
    if (random) {
      p.resize(r.randI(0, 80));
      for (U8& b : p)
        b = U8(r.randI(0, 255));
    } else {
      p = mutate(r, seeds);
    }
    std::vector<U8> input;
    input.push_back(U8(r.randI(0, 3)));
    if (input[0] >= 2 && r.randI(0, 1) && !p.empty())
      p[0] = U8(26 + 2 * r.randI(0, 6));  // a handshake type
    input.insert(input.end(), p.begin(), p.end());
    std::string why;
    ASSERT_TRUE(NetFuzzDriver::feed(input.data(), input.size(), &why))
        << "seed " << seed << ", input " << i << ": " << why;
  }
}

}  // namespace

TEST_F(NetFuzz, RandomPackets) { run(1, 20000 / kInputShare, true, {}); }

TEST_F(NetFuzz, MutatedCapturedPackets) {
  const std::vector<std::vector<U8>> seeds = NetFuzzDriver::capturePackets();
  ASSERT_GE(seeds.size(), 12u);
  const U32 errors = NetFuzzDriver::errorsSeen(), handled = NetFuzzDriver::handledSeen();
  run(2, 40000 / kInputShare, false, seeds);
  run(3, 40000 / kInputShare, false, seeds);
  EXPECT_GT(NetFuzzDriver::handledSeen() - handled, 5000u / kInputShare)
      << "inputs accepted past the header";
  EXPECT_GT(NetFuzzDriver::errorsSeen() - errors, 100u / kInputShare)
      << "inputs ending in a protocol error";
}

TEST_F(NetFuzz, FreshPairWorksAfterwards) {
  const std::vector<std::vector<U8>> seeds = NetFuzzDriver::capturePackets();
  run(4, 2000, false, seeds);
  ProbeConnection* c = makePair();
  for (U32 i = 0; i < 20; i++)
    c->postNetEvent(new ProbeEvent(NetEvent::GuaranteedOrdered, i));
  netStep(200);
  ASSERT_EQ(serverOf(c)->processed.size(), 20u);
  EXPECT_EQ(serverOf(c)->processed.back(), "0:19");
}

// Ghost sections built field by field into the client half of a ghosting pair: random width
// fields (also above 12), indices, kill flags (also of empty entries), class ids (small ones hit
// the registered classes), update bytes and truncations. Every section is read or refused with
// "Invalid packet.", and the table never holds a ghost that is not registered.
TEST_F(NetFuzz, GhostSections) {
  ProbeConnection* client = makePair();
  NetConnection* server = serverOf(client);
  TestGhost* scope = new TestGhost;
  scope->registerObject();
  Sim::getRootGroup()->addObject(scope);  // the base scope query walks the root group
  server->setScopeObject(scope);
  server->activateGhosting();
  netStep(64);
  ASSERT_NE(client->resolveGhost(0), nullptr);
  const U32 group = client->getNetClassGroup();
  MRandomLCG r{9};
  U32 refused = 0, made = 0;
  for (U32 i = 0; i < 30000; i++) {
    U8 buf[96];
    for (U8& b : buf)
      b = U8(r.randI(0, 255));
    BitStream s(buf, sizeof(buf));
    s.writeFlag(r.randI(0, 15) != 0);
    const S32 widthField = r.randI(0, 7) ? r.randI(0, 9) : r.randI(10, 15);
    const S32 width = widthField + 3 > 12 ? 12 : widthField + 3;
    s.writeInt(widthField, 4);
    for (S32 n = r.randI(0, 4); n > 0; n--) {
      s.writeFlag(true);
      s.writeInt(r.randI(0, 3) ? r.randI(0, 7) : r.randI(0, 4095), width);
      if (!s.writeFlag(r.randI(0, 5) == 0)) {
        s.writeInt(r.randI(0, 3) ? r.randI(0, 12) : r.randI(0, 1 << 20),
                   S32(AbstractClassRep::getNetClassBitSize(group, NetClassTypeObject)));
        s.writeInt(r.randI(0, 0x7FFFFFFF), r.randI(1, 31));
      }
    }
    s.writeFlag(false);
    const S32 size = r.randI(0, 2) ? S32(s.getPosition()) : r.randI(0, S32(s.getPosition()));
    NetConnection::setLastError("%s", "");
    BitStream in(buf, size);
    client->ghostReadPacket(&in);
    const std::string error = NetConnection::getLastError();
    ASSERT_TRUE(error.empty() || error == "Invalid packet.") << "input " << i << ": " << error;
    refused += !error.empty();
    for (S32 k = 0; k < 4096; k++)
      if (NetObject* g = client->resolveGhost(k)) {
        ASSERT_TRUE(g->isProperlyAdded()) << "input " << i << ": ghost " << k << " registered";
        made++;
      }
    if (i % 500 == 499)  // empty the table now and then, as a reset does
      client->handleConnectionMessage(NetConnection::GhostingStopped, 0, 0);
  }
  NetConnection::setLastError("%s", "");
  EXPECT_GT(refused, 1000u);
  EXPECT_GT(made, 100u) << "some sections make ghosts";
}

// Writes the fuzz target's seeds (tests/fuzz/corpus/net_packet): every captured packet once for
// each receiver. Run by hand: test_net --gtest_also_run_disabled_tests --gtest_filter=*Seeds*
TEST_F(NetFuzz, DISABLED_WriteSeeds) {
  const std::vector<std::vector<U8>> seeds = NetFuzzDriver::capturePackets();
  const std::string dir = "tests/fuzz/corpus/net_packet/";
  for (size_t i = 0; i < seeds.size(); i++)
    for (U8 mode = 0; mode < 4; mode++) {
      FILE* f = fopen((dir + "captured-" + std::to_string(i) + "-" + std::to_string(mode)).c_str(),
                      "wb");
      ASSERT_NE(f, nullptr);
      fputc(mode, f);
      fwrite(seeds[i].data(), 1, seeds[i].size(), f);
      fclose(f);
    }
}
