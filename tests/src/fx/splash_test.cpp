// Splashes: the datablock's packet and its refused segment counts, the ghost update, and the
// client object's rings (rate, first frame, cap, colour and alpha, strips) and life on a
// connection to the server, through the real process list.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../lighting/lightingTestEnv.h"
#include "console/console.h"
#include "core/bitStream.h"
#include "fx/splash.h"
#include "game/gameConnection.h"
#include "game/processList.h"
#include "net/netConnection.h"

namespace {

// A splash that takes itself for a ghost of a server copy.
class GhostSplash : public Splash {
public:
  GhostSplash() { mNetworkFlags |= GhostFlag; }
};

class SplashTest : public LightingTest {
protected:
  void SetUp() override {
    LightingTest::SetUp();
    particleEmittersInstallHooks();
    ParticleEngine::init();
    splashRandom().setSeed(S32(0xDEADBEEFu));
    mConnection = new GameConnection;
    ASSERT_TRUE(mConnection->registerObject());
    NetConnection::setConnectionToServer(mConnection);
    Con::evaluate("datablock ParticleData(Drop) { lifetimeMS = 5000; };"
                  "datablock ParticleEmitterData(Drops) { particles = \"Drop\"; };");
  }
  void TearDown() override {
    NetConnection::setConnectionToServer(nullptr);
    LightingTest::TearDown();
    ParticleEngine::destroy();
    EffectHooks::install(nullptr);
    WindHooks::install(nullptr);
  }

  SplashData* data(const char* name, const std::string& fields) {
    Con::evaluate(("datablock SplashData(" + std::string(name) + ") { category = \"\";" +
                   fields + "};")
                      .c_str());
    SplashData* block = nullptr;
    Sim::findObject(name, block);
    return block;
  }
  // A registered splash at `at`, or null when it refused.
  Splash* splash(SplashData* d, const Point3F& at = Point3F(0, 0, 0), Splash* s = nullptr) {
    if (!s)
      s = new Splash;
    EXPECT_TRUE(s->onNewDataBlock(d));
    MatrixF m(true);
    m.setPosition(at);
    s->setTransform(m);
    s->setInitialState(at, Point3F(0, 0, 1));
    if (!s->registerObject()) {
      delete s;
      return nullptr;
    }
    return s;
  }
  void ticks(U32 n) {
    for (U32 i = 0; i < n; i++)
      gClientProcessList.advanceObjects();
  }

  GameConnection* mConnection = nullptr;
};

TEST_F(SplashTest, RingsFollowTheRateAndTheFirstFrameMakesOne) {
  Splash* s = splash(data("Rate", "ejectionFreq = 5; ringLifetime = 2; numSegments = 10;"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->getRingCount(), 0u);
  // The first frame, however short, makes a ring.
  s->advanceTime(0.01f);
  EXPECT_EQ(s->getRingCount(), 1u);
  // 0.01 s left over and half a second more at 5 a second: two rings, 0.11 s carried.
  s->advanceTime(0.5f);
  EXPECT_EQ(s->getRingCount(), 3u);
  s->advanceTime(0.08f);
  EXPECT_EQ(s->getRingCount(), 3u);
  s->advanceTime(0.02f);
  EXPECT_EQ(s->getRingCount(), 4u);
  // A ring has numSegments + 1 points, and the strip to the next ring one pair more.
  const SplashRing* ring = s->getRing(0);
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->points.size(), 11u);
  EXPECT_EQ(Splash::segmentPairs(*ring, *s->getRing(1)), 12u);
  EXPECT_EQ(ring->lifetime, 2.0f);
  s->deleteObject();
}

TEST_F(SplashTest, NoRateNoRingsAndAHugeRateIsCapped) {
  Splash* none = splash(data("None", "ejectionFreq = 0;"));
  ASSERT_NE(none, nullptr);
  none->advanceTime(1.0f);
  EXPECT_EQ(none->getRingCount(), 0u);
  Splash* negative = splash(data("Negative", "ejectionFreq = -3;"));
  ASSERT_NE(negative, nullptr);
  negative->advanceTime(1.0f);
  EXPECT_EQ(negative->getRingCount(), 0u);
  Splash* huge = splash(data("Huge", "ejectionFreq = 1e9; numSegments = 1; ringLifetime = 5;"));
  ASSERT_NE(huge, nullptr);
  huge->advanceTime(1.0f);
  EXPECT_EQ(huge->getRingCount(), 1024u);
  // A segment count a script set outside 1..1000 makes no rings (and no huge allocation).
  Splash* zero = splash(data("Zero", "numSegments = 0;"));
  ASSERT_NE(zero, nullptr);
  zero->advanceTime(1.0f);
  EXPECT_EQ(zero->getRingCount(), 0u);
  none->deleteObject();
  negative->deleteObject();
  huge->deleteObject();
  zero->deleteObject();
}

TEST_F(SplashTest, RingAlphaRisesThenFallsAndColoursFollowTheKeys) {
  SplashRing ring;
  ring.lifetime = 2.0f;
  const struct {
    F32 elapsed, alpha;
  } rows[] = {{0.0f, 0.0f}, {0.5f, 0.5f}, {0.999f, 0.999f}, {1.0f, 0.5f}, {1.5f, 0.25f}};
  for (const auto& row : rows) {
    ring.elapsedTime = row.elapsed;
    EXPECT_NEAR(Splash::ringAlpha(ring), row.alpha, 1e-5f) << row.elapsed;
  }
  // An empty ring joins nothing.
  SplashRing empty;
  EXPECT_EQ(Splash::segmentPairs(empty, ring), 0u);

  Splash* s = splash(data("Keys", "ringLifetime = 1; ejectionFreq = 1;"
                                  "times[0] = 0; times[1] = 1; times[2] = 1; times[3] = 1;"
                                  "colors[0] = \"0 0 0 1\"; colors[1] = \"1 0.5 0 1\";"));
  ASSERT_NE(s, nullptr);
  s->advanceTime(0.001f);
  ASSERT_EQ(s->getRingCount(), 1u);
  // Colours are taken before the rings age: the frame after half a lifetime shows its keys.
  s->advanceTime(0.5f);
  EXPECT_EQ(s->getRing(0)->color.red, 0.0f);
  s->advanceTime(0.001f);
  ASSERT_EQ(s->getRingCount(), 1u);
  const ColorF& c = s->getRing(0)->color;
  EXPECT_NEAR(c.red, 0.5f, 1e-5f);
  EXPECT_NEAR(c.green, 0.25f, 1e-5f);
  EXPECT_NEAR(c.blue, 0.0f, 1e-6f);
  // A ring past its lifetime is gone.
  s->advanceTime(0.6f);
  for (U32 i = 0; i < s->getRingCount(); i++)
    EXPECT_LT(s->getRing(i)->elapsedTime, 1.0f);
  s->deleteObject();
}

TEST_F(SplashTest, AClientSplashGoesOnceItsLastRingsAreDone) {
  Splash* s = splash(data("Life", "lifetimeMS = 1000; ringLifetime = 1;"
                                  "emitter[0] = Drops; explosion = \"\";"));
  ASSERT_NE(s, nullptr);
  const U32 id = s->getId();
  EXPECT_EQ(s->getEndingMS(), 1000u);
  // Made on the client: no emitters.
  EXPECT_EQ(s->getEmitter(0), nullptr);
  ticks(1000 / TickMs - 1);
  EXPECT_FALSE(s->isEnded());
  ticks(1);
  EXPECT_TRUE(s->isEnded());
  // Ended, it makes no more rings.
  s->advanceTime(0.5f);
  EXPECT_EQ(s->getRingCount(), 0u);
  ticks(1000 / TickMs - 1);
  EXPECT_EQ(Sim::findObject(id), s);
  ticks(1);
  EXPECT_EQ(Sim::findObject(id), nullptr);

  // Without a connection to a server nothing is added.
  NetConnection::setConnectionToServer(nullptr);
  EXPECT_EQ(splash(data("Orphan", "")), nullptr);
}

TEST_F(SplashTest, AGhostStartsItsEmittersAndStaysUntilItsServerCopyGoes) {
  SplashData* d = data("Ghosted", "lifetimeMS = 100; ringLifetime = 0.1; emitter[1] = Drops;");
  Splash* s = splash(d, Point3F(1, 2, 3), new GhostSplash);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->getEmitter(0), nullptr);
  ASSERT_NE(s->getEmitter(1), nullptr);
  EXPECT_EQ(s->getEmitter(1)->getOwnerId(), s->getId());
  const U32 id = s->getId();
  ticks(1000 / TickMs);
  EXPECT_TRUE(s->isEnded());
  EXPECT_EQ(Sim::findObject(id), s);
  s->deleteObject();
}

// The packet of `block` read into `copy`; true when the reader took exactly its bits and the
// copy packs back into the very same bits.
bool roundTrip(SplashData* block, SplashData* copy) {
  U8 a[2048] = {}, b[2048] = {};
  BitStream out(a, sizeof(a));
  block->packData(&out);
  BitStream in(a, sizeof(a));
  copy->unpackData(&in);
  BitStream again(b, sizeof(b));
  copy->packData(&again);
  return in.getBitPosition() == out.getBitPosition() &&
         again.getBitPosition() == out.getBitPosition() && memcmp(a, b, sizeof(a)) == 0;
}

TEST_F(SplashTest, PacketRoundTripsAndRefusesSegmentCountsOutOfRange) {
  SplashData* d = data("Sent", "scale = \"1 2 3\"; delayMS = 7; lifetimeMS = 900;"
                               "width = 2.5; numSegments = 24; velocity = 3; height = 1;"
                               "acceleration = -2; texWrap = 4; texFactor = 2; ejectionFreq = 9;"
                               "ejectionAngle = 30; ringLifetime = 0.75; startRadius = 0.25;"
                               "emitter[2] = Drops; times[1] = 0.5; colors[1] = \"1 0 0 0.5\";"
                               "texture[0] = \"water\";");
  ASSERT_NE(d, nullptr);
  SplashData copy;
  NetConnection::setLastError("%s", "");
  ASSERT_TRUE(roundTrip(d, &copy));
  EXPECT_STREQ(NetConnection::getLastError(), "");
  EXPECT_EQ(copy.numSegments, 24);
  EXPECT_EQ(copy.ringLifetime, 0.75f);
  EXPECT_EQ(copy.scale, Point3F(1, 2, 3));
  EXPECT_EQ(copy.emitterIDList[2], Sim::findObject("Drops")->getId());
  EXPECT_EQ(copy.emitterIDList[0], 0u);
  EXPECT_EQ(copy.explosionId, 0u);
  EXPECT_STREQ(copy.textureName[0], "water");
  EXPECT_EQ(copy.colors[1].red, 1.0f);

  for (S32 bad : {0, -1, 1001}) {
    d->numSegments = bad;
    SplashData refused;
    NetConnection::setLastError("%s", "");
    roundTrip(d, &refused);
    EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet (SplashData).") << bad;
    EXPECT_EQ(refused.numSegments, 10) << bad;
  }
  for (S32 good : {1, 1000}) {
    d->numSegments = good;
    SplashData taken;
    NetConnection::setLastError("%s", "");
    roundTrip(d, &taken);
    EXPECT_STREQ(NetConnection::getLastError(), "") << good;
    EXPECT_EQ(taken.numSegments, good);
  }
  NetConnection::setLastError("%s", "");
}

TEST_F(SplashTest, TheGhostUpdateCarriesTheInitialPosition) {
  SplashData* d = data("Moved", "");
  Splash* server = splash(d, Point3F(4, 5, 6));
  ASSERT_NE(server, nullptr);
  U8 buf[256] = {};
  BitStream out(buf, sizeof(buf));
  server->packUpdate(nullptr, GameBase::InitialUpdateMask, &out);
  Splash other;
  BitStream in(buf, sizeof(buf));
  other.unpackUpdate(nullptr, &in);
  EXPECT_EQ(in.getBitPosition(), out.getBitPosition());
  EXPECT_EQ(other.getInitialPosition(), Point3F(4, 5, 6));
  EXPECT_EQ(other.getPosition(), Point3F(4, 5, 6));
  // Without the initial bit only the flag is sent.
  U8 buf2[256] = {};
  BitStream none(buf2, sizeof(buf2));
  const S32 before = none.getBitPosition();
  server->packUpdate(nullptr, 0, &none);
  EXPECT_EQ(none.getBitPosition() - before, 3);  // scale, datablock and position flags
  server->deleteObject();
}

// The seeds of the datablock fuzz target (tests/fuzz/corpus/fx_explosion_datablocks): a class
// byte (even: explosion, odd: splash) and a packet of a block with most fields set, one with the
// defaults, and a splash whose segment count is refused. Written into $KALVO_WRITE_FUZZ_SEEDS when
// it is set (by hand, after a format change); each packet reads back in exactly its bits.
TEST_F(SplashTest, DatablockFuzzSeedsArePacketsThatReadBack) {
  Con::evaluate("datablock ExplosionData(SeedBurst) { category = \"\";"
                "particleEmitter = Drops; particleDensity = 40; explosionScale = \"2 2 2\";"
                "playSpeed = 1.5; debrisNum = 3; delayMS = 64; lifetimeMS = 1500; offset = 1;"
                "shakeCamera = true; emitter[0] = Drops; times[1] = 0.5; times[2] = 1;"
                "sizes[1] = \"2 2 2\"; lightStartRadius = 4; lightEndColor = \"1 0.5 0 1\"; };"
                "datablock ExplosionData(SeedPlain) { category = \"\"; };");
  ExplosionData* burst = nullptr;
  ExplosionData* plain = nullptr;
  ASSERT_TRUE(Sim::findObject("SeedBurst", burst));
  ASSERT_TRUE(Sim::findObject("SeedPlain", plain));
  burst->dtsFileName = StringTable->insert("boom.dts");  // a name only: no shape is loaded
  SplashData* full = data("SeedSplash", "numSegments = 16; ejectionFreq = 8; emitter[0] = Drops;"
                                        "explosion = SeedPlain; texture[0] = \"water\";"
                                        "colors[1] = \"0.5 0.5 1 0.5\"; times[1] = 0.5;");
  SplashData* refused = data("SeedRefused", "");
  ASSERT_NE(full, nullptr);
  ASSERT_NE(refused, nullptr);
  refused->numSegments = 1001;
  const struct {
    const char* name;
    SimDataBlock* block;
    U8 classByte;
  } seeds[] = {{"explosion-full", burst, 0},
               {"explosion-defaults", plain, 0},
               {"splash-full", full, 1},
               {"splash-segments-refused", refused, 1}};
  const char* dir = getenv("KALVO_WRITE_FUZZ_SEEDS");
  for (const auto& seed : seeds) {
    U8 buf[2048] = {};
    BitStream out(buf, sizeof(buf));
    seed.block->packData(&out);
    const U32 bytes = U32(out.getPosition());
    SimDataBlock* copy = seed.classByte ? static_cast<SimDataBlock*>(new SplashData)
                                        : static_cast<SimDataBlock*>(new ExplosionData);
    BitStream in(buf, S32(bytes));
    copy->unpackData(&in);
    EXPECT_EQ(in.getBitPosition(), out.getBitPosition()) << seed.name;
    delete copy;
    if (dir) {
      FILE* f = fopen((std::string(dir) + "/" + seed.name).c_str(), "wb");
      ASSERT_NE(f, nullptr);
      fputc(seed.classByte, f);
      fwrite(buf, 1, bytes, f);
      fclose(f);
    }
  }
  NetConnection::setLastError("%s", "");
}

}  // namespace
