// Shape objects on the wire: the ghost update's bit layout read back by a bit reader of the test's
// own, the client copy's reading of threads and damage states, the control-object checksum
// against zlib, and static shapes over the local pair (objects/shapeGhosts.cs, run by the real
// interpreter). The crate is the one the disc environment of shapeBase_test.cpp provides.
#include <zlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "console/console.h"
#include "core/bitStream.h"
#include "game/objects/shapeBase.h"
#include "game/objects/staticShape.h"
#include "bitReader.h"
#include "gameTestEnv.h"
#include "net/netInterface.h"
#include "../net/netTestSupport.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"
#include "sound/audio.h"
#include "sound/audioDataBlock.h"

namespace {

// A shape object made a client copy before it is added, which counts its explosions.
class ClientShape : public ShapeBase {
public:
  ClientShape() { mNetworkFlags = GhostFlag; }
  void blowUp() override { blowUps++; }
  U32 blowUps = 0;
};

class ShapeNetTest : public GameTest {
protected:
  void SetUp() override {
    GameTest::SetUp();
    netTestStartOnce();
    // The connection layer's last error is process-wide: a case that fails a read leaves it set.
    NetConnection::setLastError("%s", "");
    if (!GNet)
      new DemoNetInterface;
    ResManager::create();
    registerShapeResourceConstructor();
    ResourceManager->searchPath("base");
    Con::evaluate("datablock ShapeBaseData(NetCrateData) { shapeFile = \"base/world/crate.dts\"; "
                  "maxDamage = 10; };");
    Sim::findObject("NetCrateData", crate);
    ASSERT_NE(crate, nullptr);
  }
  void TearDown() override {
    alxSetCallTap(nullptr);
    GameTest::TearDown();
    ResManager::destroy();
  }
  ShapeBase* server() {
    ShapeBase* obj = new ShapeBase;
    obj->setDataBlock(crate);
    adopt(obj);
    return obj;
  }
  ClientShape* client() {
    ClientShape* obj = new ClientShape;
    obj->setDataBlock(crate);
    return obj;
  }
  // One update of `from` with `mask`, read by `to` (null: only written); the bytes stay in buf.
  U32 pack(ShapeBase* from, U32 mask, ShapeBase* to = nullptr) {
    memset(buf, 0, sizeof(buf));
    BitStream out(buf, sizeof(buf));
    const U32 left = from->packUpdate(nullptr, mask, &out);
    written = U32(out.getBitPosition());
    if (to) {
      BitStream in(buf, sizeof(buf));
      to->unpackUpdate(nullptr, &in);
    }
    return left;
  }
  ShapeBaseData* crate = nullptr;
  U8 buf[512];
  U32 written = 0;
};

TEST_F(ShapeNetTest, DamageOnlyUpdateWritesItsSectionAndClosingZeros) {
  ShapeBase* obj = server();
  obj->setDamageLevel(5);  // half of maxDamage
  pack(obj, ShapeBase::DamageMask);
  BitReader r{buf};
  EXPECT_EQ(r.bits(2), 0u) << "GameBase: no scale, no datablock";
  EXPECT_EQ(r.bit(), 1u) << "opening flag";
  EXPECT_EQ(r.bit(), 1u) << "damage flag";
  EXPECT_EQ(r.bits(6), 31u) << "0.5 of 63";
  EXPECT_EQ(r.bits(2), U32(ShapeBase::Enabled));
  r.skip(17);  // normal(8): 9 + 8 bits
  EXPECT_EQ(r.bits(5), 0u) << "threads, sounds, images, other, mount";
  EXPECT_EQ(r.pos, written);
}

TEST_F(ShapeNetTest, ThreadSlotsAndTheFirstUpdatesMountAndPrunedSlots) {
  ShapeBase* obj = server();
  ASSERT_TRUE(obj->playThread(0, "spin", 0, true));
  ASSERT_TRUE(obj->playThread(1, "open", 0, false));
  const S32 open = obj->getShape()->findSequence("open");
  pack(obj, ShapeBase::ThreadMaskN << 1);
  BitReader r{buf};
  r.bits(2);
  EXPECT_EQ(r.bit(), 1u);
  EXPECT_EQ(r.bit(), 0u) << "no damage";
  EXPECT_EQ(r.bit(), 1u) << "thread flag";
  EXPECT_EQ(r.bit(), 0u) << "slot 0 has a sequence but its bit is clear: one 0";
  EXPECT_EQ(r.bit(), 1u) << "slot 1";
  EXPECT_EQ(r.bits(6), U32(open));
  EXPECT_EQ(r.bits(2), 0u) << "playing";

  // A first update of an unmounted object: the mount part is a single 0, and idle sound and
  // thread slots are pruned (slots 2 and 3 hold no sequence, no sound plays).
  ShapeBase* plain = server();
  pack(plain, U32(ShapeBase::InitialUpdateMask) | ShapeBase::MountedMask | ShapeBase::SoundMask |
                  ShapeBase::ThreadMask);
  BitReader m{buf};
  EXPECT_EQ(m.bits(2), 0u);
  EXPECT_EQ(m.bit(), 1u) << "the mount bit opens the update";
  EXPECT_EQ(m.bits(5), 0u) << "damage, threads and sounds pruned, images, other";
  EXPECT_EQ(m.bit(), 0u) << "mount part: one 0";
  EXPECT_EQ(m.pos, written);

  // A later update of the unmounted object sends the unmount: 1 then 0.
  pack(plain, ShapeBase::MountedMask);
  BitReader u{buf};
  u.bits(8);
  EXPECT_EQ(u.bits(2), 1u);
  EXPECT_EQ(u.pos, written);
}

TEST_F(ShapeNetTest, PausedPositionAndPendingPositionRestart) {
  ShapeBase* obj = server();
  ClientShape* copy = client();
  ASSERT_TRUE(obj->playThread(0, "spin", 0, true));
  pack(obj, ShapeBase::ThreadMaskN, copy);
  const ShapeBase::Thread& ct = copy->getScriptThread(0);
  ASSERT_NE(ct.thread, nullptr);
  copy->getShapeInstance()->setPos(ct.thread, 0.3f);

  // The same sequence with a pending position 0.5 restarts there.
  ASSERT_TRUE(obj->playThread(0, "spin", 0.5f, true));
  pack(obj, ShapeBase::ThreadMaskN, copy);
  EXPECT_NEAR(copy->getShapeInstance()->getPos(ct.thread), 0.5f, 1e-5f);

  // A paused thread whose position did not change still sends it, without a flag.
  obj->getShapeInstance()->setPos(obj->getScriptThread(0).thread, 0.25f);
  ASSERT_TRUE(obj->pauseThread(0));
  pack(obj, ShapeBase::ThreadMaskN);
  BitReader r{buf};
  r.bits(5);
  EXPECT_EQ(r.bit(), 1u) << "slot 0";
  r.bits(6);
  EXPECT_EQ(r.bits(2), 2u) << "paused";
  r.bits(2);                       // forward, at end
  EXPECT_EQ(r.bit(), 1u);          // pending position
  r.f32();
  EXPECT_EQ(r.bits(2), 0u);        // start 0, stop 1
  EXPECT_FLOAT_EQ(r.f32(), 1.0f);  // speed
  EXPECT_EQ(r.bit(), 0u) << "position not changed";
  EXPECT_NEAR(r.f32(), 0.25f, 1e-5f) << "sent anyway";
  delete copy;
}

TEST_F(ShapeNetTest, ThreadSequenceTheClientShapeLacksFailsThePacket) {
  ShapeBase* obj = server();
  ClientShape* copy = client();
  ASSERT_TRUE(obj->playThread(0, "spin", 0, true));
  pack(obj, ShapeBase::ThreadMaskN);
  // Rewrite the 6-bit sequence (bits 6..11) to 62, beyond the crate's sequences.
  for (U32 i = 0; i < 6; i++) {
    const U32 bit = 6 + i;
    buf[bit >> 3] = U8((buf[bit >> 3] & ~(1u << (bit & 7))) | (((62u >> i) & 1u) << (bit & 7)));
  }
  NetConnection::setLastError("%s", "");
  BitStream in(buf, sizeof(buf));
  copy->unpackUpdate(nullptr, &in);
  EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet.");
  EXPECT_EQ(copy->getScriptThread(0).sequence, -1) << "nothing reached the shape";
  delete copy;
}

TEST_F(ShapeNetTest, DestroyedInTheFirstUpdateDoesNotBlowUpALaterChangeDoes) {
  ShapeBase* obj = server();
  ClientShape* copy = client();
  obj->setDamageState(ShapeBase::Destroyed);
  pack(obj, ShapeBase::DamageMask, copy);
  EXPECT_EQ(copy->getDamageState(), ShapeBase::Destroyed);
  EXPECT_EQ(copy->blowUps, 0u);
  ASSERT_TRUE(copy->registerObject());
  obj->setDamageState(ShapeBase::Enabled);
  pack(obj, ShapeBase::DamageMask, copy);
  EXPECT_EQ(copy->blowUps, 0u);
  obj->setDamageState(ShapeBase::Destroyed);
  pack(obj, ShapeBase::DamageMask, copy);
  EXPECT_EQ(copy->blowUps, 1u);
  pack(obj, ShapeBase::DamageMask, copy);
  EXPECT_EQ(copy->blowUps, 1u) << "Destroyed again is no change";
  copy->deleteObject();
}

TEST_F(ShapeNetTest, OneShotSoundIsNotSentToALateClient) {
  Con::evaluate("datablock AudioDescription(NetShot) { volume = 1; isLooping = false; };"
                "datablock AudioProfile(NetShotProfile) { description = NetShot; "
                "preload = false; };");
  AudioProfile* profile = nullptr;
  ASSERT_TRUE(Sim::findObject("NetShotProfile", profile));
  ShapeBase* obj = server();
  obj->playAudio(0, profile);
  pack(obj, U32(ShapeBase::InitialUpdateMask) | ShapeBase::SoundMask);
  BitReader early{buf};
  early.bits(2);
  EXPECT_EQ(early.bit(), 1u) << "a fresh one-shot sound is sent";
  gameStep(600);
  U32 plays = 0;
  static U32* sPlays;
  sPlays = &plays;
  alxSetCallTap([](const AudioProfile*, U32, bool play) { (void)play; *sPlays += 1; });
  ClientShape* late = client();
  pack(obj, U32(ShapeBase::InitialUpdateMask) | ShapeBase::SoundMask, late);
  BitReader r{buf};
  r.bits(2);
  EXPECT_EQ(r.bit(), 0u) << "600 ms later the sound is not sent to a new client";
  EXPECT_FALSE(late->getSoundSlot(0).play);
  EXPECT_EQ(plays, 0u);
  delete late;
}

TEST_F(ShapeNetTest, ChecksumIsZlibCrcOfTheControlStateWithoutFinalInversion) {
  ShapeBase* obj = server();
  obj->setRechargeRate(0.25f);
  U8 state[8];
  const F32 energy = obj->getEnergyLevel(), rate = 0.25f;
  memcpy(state, &energy, 4);
  memcpy(state + 4, &rate, 4);
  // zlib's crc32 starts from 0 and inverts at both ends; ours starts at 0xFFFFFFFF without the
  // final inversion, which is zlib's result inverted.
  const U32 expected = ~U32(crc32(0, state, sizeof(state)));
  EXPECT_EQ(obj->getPacketDataChecksum(nullptr), expected);

  // The state written back sets the energy (clamped by the datablock's maximum, 0 here).
  BitStream out(buf, sizeof(buf));
  obj->writePacketData(nullptr, &out);
  obj->setRechargeRate(0);
  BitStream in(buf, sizeof(buf));
  obj->readPacketData(nullptr, &in);
  EXPECT_FLOAT_EQ(obj->getRechargeRate(), 0.25f);
}

TEST_F(ShapeNetTest, StaticShapePartCarriesThePoweredFlagInEveryUpdate) {
  Con::evaluate("datablock StaticShapeData(NetStaticData) { shapeFile = \"base/world/crate.dts\"; };");
  StaticShapeData* data = nullptr;
  ASSERT_TRUE(Sim::findObject("NetStaticData", data));
  StaticShape* obj = new StaticShape;
  obj->setDataBlock(data);
  adopt(obj);
  obj->setPowered(true);
  const U32 left = pack(obj, 0);
  BitReader r{buf};
  EXPECT_EQ(r.bits(3), 0u) << "GameBase part, no shape part";
  EXPECT_EQ(r.bit(), 0u) << "no position";
  EXPECT_EQ(r.bit(), 1u) << "powered, though no bit was marked for it";
  EXPECT_EQ(r.bit(), 0u) << "no lighting";
  EXPECT_EQ(r.pos, written);
  EXPECT_EQ(left, 0u);

  // The position bit: affine transform (193 bits) and three F32 scale values.
  obj->setScale(Point3F(2, 3, 4));
  pack(obj, StaticShape::PositionMask);
  BitReader p{buf};
  p.bits(3);
  EXPECT_EQ(p.bit(), 1u);
  p.skip(193);
  EXPECT_FLOAT_EQ(p.f32(), 2.0f);
  EXPECT_FLOAT_EQ(p.f32(), 3.0f);
  EXPECT_FLOAT_EQ(p.f32(), 4.0f);
}

TEST_F(ShapeNetTest, StaticShapesOverTheLocalPair) {
  const char* path = KALVO_SOURCE_DIR "/tests/src/game/objects/shapeGhosts.cs";
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  ASSERT_FALSE(text.str().empty());
  Con::evaluate(text.str().c_str(), false, "shapeGhosts.cs");
  EXPECT_STREQ(Con::getVariable("$done"), "1");
  EXPECT_STREQ(Con::getVariable("$failed"), "");
}

}  // namespace
