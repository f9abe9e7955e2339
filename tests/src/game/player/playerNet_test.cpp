// The player's network state: the ghost update's bits read field by field, a walking ghost
// following the server, speed saturation, warp planning, the seated pose's mount wait, refused
// action indices, and the control-object state with and without a control object.
#include <stdio.h>
#include <string.h>

#include <string>

#include "../bitReader.h"
#include "../../net/netTestSupport.h"
#include "core/bitStream.h"
#include "game/gameConnection.h"
#include "net/netConnection.h"
#include "net/netInterface.h"
#include "playerTestWorld.h"
#include "shapes/tsShapeInstance.h"

namespace {

constexpr U32 kInitial = 0x2;

class PlayerNetTest : public PlayerTest {
protected:
  void SetUp() override {
    PlayerTest::SetUp();
    NetConnection::setLastError("%s", "");
    data = playerData("NetData", "player");
    ASSERT_NE(data, nullptr);
  }
  void TearDown() override {
    NetConnection::setLastError("%s", "");
    PlayerTest::TearDown();
  }
  // One update of `from` with `mask` into buf, read by `to` when given; returns the bit where
  // the player's own part starts.
  U32 pack(Player* from, U32 mask, Player* to = nullptr) {
    memset(buf, 0, sizeof(buf));
    BitStream parent(buf, sizeof(buf));
    from->ShapeBase::packUpdate(nullptr, mask, &parent);
    const U32 start = U32(parent.getBitPosition());
    memset(buf, 0, sizeof(buf));
    BitStream out(buf, sizeof(buf));
    from->packUpdate(nullptr, mask, &out);
    if (to) {
      BitStream in(buf, sizeof(buf));
      to->unpackUpdate(nullptr, &in);
    }
    return start;
  }
  U32 actionNamed(PlayerData* db, const char* name) {
    for (U32 i = 0; i < db->actionCount; i++)
      if (dStricmp(db->actionList[i].name, name) == 0)
        return i;
    return PlayerData::NullAnimation;
  }
  PlayerData* data = nullptr;
  U8 buf[1024];
};

TEST_F(PlayerNetTest, TheGhostUpdatesBitsFollowTheWireTables) {
  TestPlayer* p = player(data, Point3F(0, 0, 50));
  const U32 look = actionNamed(data, "look");
  p->setActionThread(look, true, false, true, true, false);
  p->getShapeInstance()->setPos(p->getActionAnim().thread, 0.5f);
  ASSERT_EQ(p->getArmAnim().action, data->lookAction);

  // Initial: the action with its position, no arm action (it is the look action), then moves.
  BitReader r{buf};
  r.pos = pack(p, kInitial | Player::ActionMask | Player::MoveMask);
  EXPECT_EQ(r.bit(), 0u) << "no impact on an initial update";
  ASSERT_EQ(r.bit(), 1u) << "a non-table action";
  EXPECT_EQ(r.bits(9), look);
  EXPECT_EQ(r.bit(), 0u) << "hold";
  EXPECT_EQ(r.bit(), 0u) << "at end";
  EXPECT_EQ(r.bit(), 1u) << "first person";
  ASSERT_EQ(r.bit(), 1u) << "the position of an initial update";
  EXPECT_EQ(r.bits(6), U32((0.5f + 1) / 2 * 63)) << "signed 6-bit float";
  EXPECT_EQ(r.bit(), 0u) << "the look action is left out initially";
  EXPECT_EQ(r.bit(), 0u) << "not the controlling connection";
  ASSERT_EQ(r.bit(), 1u) << "MoveMask";
  EXPECT_EQ(r.bit(), 0u) << "falling";
  EXPECT_EQ(r.bits(3), U32(Player::StateMove));
  EXPECT_EQ(r.bit(), 0u) << "not recovering";

  // Later: no position, the arm action, no move block, the energy last.
  r = BitReader{buf};
  r.pos = pack(p, Player::ActionMask);
  EXPECT_EQ(r.bit(), 0u);
  ASSERT_EQ(r.bit(), 1u);
  EXPECT_EQ(r.bits(9), look);
  r.skip(3);
  EXPECT_EQ(r.bit(), 0u) << "no position after the initial update";
  ASSERT_EQ(r.bit(), 1u) << "the arm action";
  EXPECT_EQ(r.bits(9), data->lookAction);
  EXPECT_EQ(r.bit(), 0u);
  EXPECT_EQ(r.bit(), 0u) << "no MoveMask";
  EXPECT_EQ(r.bits(5), 0u) << "energy 0";

  // A table action (run) is never sent.
  TestPlayer* runner = player(data, Point3F(5, 0, 50));
  runner->setActionThread(PlayerData::RunForwardAnim, true, false, false, false, false);
  r = BitReader{buf};
  r.pos = pack(runner, kInitial | Player::ActionMask);
  EXPECT_EQ(r.bit(), 0u);
  EXPECT_EQ(r.bit(), 0u) << "the client picks table actions itself";
  p->deleteObject();
  runner->deleteObject();
}

TEST_F(PlayerNetTest, AGhostFollowsTheServerAndSaturatesItsSpeed) {
  TestPlayer* server = player(data, Point3F(0, 0, 50));
  TestPlayer* ghost = player(data, Point3F(0, 0, 50), true);
  const struct {
    Point3F velocity;
    F32 received;
  } cases[] = {{{0, 0, 0}, 0}, {{0.015f, 0, 0}, 0}, {{3, 4, 0}, 5}, {{300, 0, 0}, 8191.0f / 32}};
  // The first update places the ghost (as an unregistered one would be).
  pack(server, U32(Player::MoveMask) | U32(ShapeBase::NoWarpMask), ghost);
  for (const auto& c : cases) {
    server->setVelocity(c.velocity);
    pack(server, Player::MoveMask, ghost);
    EXPECT_NEAR(ghost->getVelocity().len(), c.received, 0.05f) << c.velocity.x;
    EXPECT_EQ(ghost->getInterp().predictionTicksLeft, Player::sMaxPredictionTicks);
    // The server moves on; each update's correction is walked off by the ghost's warp ticks.
    for (U32 tick = 0; tick < 5; tick++) {
      server->processTick(nullptr);
      pack(server, Player::MoveMask, ghost);
      for (U32 warp = 0; warp < 8 && ghost->getInterp().warpTicks > 0; warp++)
        ghost->processTick(nullptr);
      EXPECT_LT((ghost->getPosition() - server->getPosition()).len(), 0.01f) << c.velocity.x;
    }
  }
  // A free-look turn past maxLookAngle (1.4) arrives as the limit, not wrapped round.
  for (const auto& c : {std::pair<F32, F32>{3.0f, 1.4f}, {-3.0f, -1.4f}, {0.7f, 0.7f}}) {
    server->setHeadRotation(Point3F(0, 0, c.first));
    pack(server, Player::MoveMask, ghost);
    EXPECT_NEAR(ghost->getHeadRotation().z, c.second, 0.05f) << c.first;
  }
  server->deleteObject();
  ghost->deleteObject();
}

TEST_F(PlayerNetTest, WarpsSpreadCorrectionsOverOneToThreeTicks) {
  TestPlayer* ghost = player(data, Point3F(0, 0, 50), true);
  // Speed 10 both before and after: 0.08 units a tick.
  const struct {
    F32 ticks;       // the correction in ticks of travel
    F32 speed;       // 0: both speeds zero
    S32 warpTicks;   // 0: blended within the tick
  } cases[] = {{0.5f, 10, 0}, {2.4f, 10, 2}, {10, 10, 3}, {1, 0, 3}};
  for (const auto& c : cases) {
    Player::PlayerInterp& in = ghost->interp();
    in = Player::PlayerInterp();
    in.pos.set(0, 0, 50);
    ghost->setVelocity(Point3F(c.speed, 0, 0));
    const Point3F target(c.ticks * (c.speed ? c.speed : 10) * 0.008f, 0, 50);
    ghost->planWarp(target, Point3F(0, 0, 0), c.speed);
    EXPECT_EQ(in.warpTicks, c.warpTicks) << c.ticks;
    if (c.warpTicks)
      EXPECT_NEAR(in.warpOffset.x * F32(c.warpTicks), target.x, 1e-5f) << c.ticks;
    else
      EXPECT_EQ(in.pos, target) << c.ticks;
  }
  // The heading goes the short way: 0.1 to 6.2 through -0.183.
  Player::PlayerInterp& in = ghost->interp();
  in = Player::PlayerInterp();
  in.pos.set(0, 0, 50);
  in.rot.set(0, 0, 0.1f);
  ghost->setVelocity(Point3F(10, 0, 0));
  ghost->planWarp(Point3F(0.8f, 0, 50), Point3F(0, 0, 6.2f), 10);
  ASSERT_EQ(in.warpTicks, 3);
  EXPECT_NEAR(in.warpRotOffset.z * 3, 6.2f - 0.1f - 2 * M_PI, 1e-4f);
  EXPECT_NEAR(in.warpRotOffset.z * 3, -0.183f, 1e-3f);
  ghost->deleteObject();
}

TEST_F(PlayerNetTest, NoWarpSnapsTheGhost) {
  TestPlayer* server = player(data, Point3F(0, 0, 50));
  TestPlayer* ghost = player(data, Point3F(0, 0, 50), true);
  MatrixF far(true);
  far.setColumn(3, Point3F(20, 0, 50));
  server->setTransform(far);
  pack(server, U32(Player::MoveMask) | U32(ShapeBase::NoWarpMask), ghost);
  EXPECT_EQ(ghost->getInterp().warpTicks, 0);
  EXPECT_LT((ghost->getPosition() - Point3F(20, 0, 50)).len(), 0.01f);
  // The same jump allowed to warp is spread over ticks.
  far.setColumn(3, Point3F(0, 0, 50));
  server->setTransform(far);
  pack(server, Player::MoveMask, ghost);
  EXPECT_EQ(ghost->getInterp().warpTicks, Player::sMaxWarpTicks);
  server->deleteObject();
  ghost->deleteObject();
}

TEST_F(PlayerNetTest, ReceivedActionsSetTheMountWaitOrAreRefused) {
  PlayerData* seated = playerData("SeatedData", "plSeated");
  ASSERT_NE(seated, nullptr);
  TestPlayer* server = player(seated, Point3F(0, 0, 50));
  TestPlayer* ghost = player(seated, Point3F(0, 0, 50), true);
  ASSERT_TRUE(server->setActionThread("scoutroot", false, false, false));
  pack(server, Player::ActionMask, ghost);
  EXPECT_EQ(ghost->getActionAnim().action, server->getActionAnim().action);
  EXPECT_EQ(ghost->mountWait(), Player::sMountPendingTickWait);

  // A 9-bit index past the list: the ghost keeps what it plays.
  const U32 before = ghost->getActionAnim().action;
  for (U32 bad : {seated->actionCount, 510u}) {
    memset(buf, 0, sizeof(buf));
    BitStream parent(buf, sizeof(buf));
    server->ShapeBase::packUpdate(nullptr, 0, &parent);
    parent.writeFlag(false);
    parent.writeFlag(true);
    parent.writeInt(S32(bad), 9);
    parent.writeFlag(false);
    parent.writeFlag(false);
    parent.writeFlag(false);
    parent.writeFlag(false);
    parent.writeFlag(false);  // arm
    parent.writeFlag(false);  // controlled
    parent.writeFlag(false);  // move
    parent.writeFloat(0, 5);
    BitStream in(buf, sizeof(buf));
    ghost->unpackUpdate(nullptr, &in);
    EXPECT_EQ(ghost->getActionAnim().action, before) << bad;
  }
  server->deleteObject();
  ghost->deleteObject();
}

TEST_F(PlayerNetTest, TheControlObjectStateEndsInOneFalseFlagWithoutAControlObject) {
  GameConnection* connection = new GameConnection;
  ASSERT_TRUE(connection->registerObject());
  TestPlayer* server = player(data, Point3F(1, 2, 50));
  server->setVelocity(Point3F(0, 3, 0));
  server->setHeadRotation(Point3F(0.2f, 0, 0.4f));

  memset(buf, 0, sizeof(buf));
  BitStream parent(buf, sizeof(buf));
  server->ShapeBase::writePacketData(connection, &parent);
  BitReader r{buf};
  r.pos = U32(parent.getBitPosition());
  memset(buf, 0, sizeof(buf));
  BitStream out(buf, sizeof(buf));
  server->writePacketData(connection, &out);
  const U32 end = U32(out.getBitPosition());
  EXPECT_EQ(r.bits(3), U32(Player::StateMove));
  EXPECT_EQ(r.bit(), 0u) << "recover";
  EXPECT_EQ(r.bit(), 0u) << "jump delay";
  ASSERT_EQ(r.bit(), 1u) << "not mounted";
  EXPECT_FLOAT_EQ(r.f32(), 1.0f);
  EXPECT_FLOAT_EQ(r.f32(), 2.0f);
  EXPECT_FLOAT_EQ(r.f32(), 50.0f);
  EXPECT_FLOAT_EQ(r.f32(), 0.0f);
  EXPECT_FLOAT_EQ(r.f32(), 3.0f);
  EXPECT_FLOAT_EQ(r.f32(), 0.0f);
  r.skip(4);
  EXPECT_FLOAT_EQ(r.f32(), 0.2f);
  EXPECT_FLOAT_EQ(r.f32(), 0.4f);
  r.skip(32);
  EXPECT_EQ(r.bit(), 0u) << "no control object";
  EXPECT_EQ(r.pos, end);

  // Read back by a client copy; then a ghost index that resolves to nothing is refused.
  TestPlayer* ghost = player(data, Point3F(0, 0, 0), true);
  BitStream in(buf, sizeof(buf));
  ghost->readPacketData(connection, &in);
  EXPECT_EQ(NetConnection::getLastError()[0], '\0');
  EXPECT_LT((ghost->getPosition() - Point3F(1, 2, 50)).len(), 1e-5f);
  EXPECT_EQ(ghost->getVelocity(), Point3F(0, 3, 0));
  buf[(end - 1) >> 3] |= U8(1u << ((end - 1) & 7));  // the flag now claims a control object
  BitStream bad(buf, sizeof(buf));
  ghost->readPacketData(connection, &bad);
  EXPECT_STREQ(NetConnection::getLastError(), "Invalid control object");
  server->deleteObject();
  ghost->deleteObject();
  connection->deleteObject();
}

}  // namespace

namespace {

// One seed file: the selector byte, then the bytes of the bits written.
void writeSeed(const std::string& path, U8 selector, const U8* bytes, U32 bits) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fputc(selector, f);
  fwrite(bytes, 1, (bits + 7) / 8, f);
  fclose(f);
}

// Writes the player's fuzz seeds (tests/fuzz/corpus): game_ghost/player* (class 19, the
// driver's player datablock id 18, after its precipitation datablock's 17; the fillers here make
// ours that id) and
// game_packet/server_player_* (selector 12: the server's packet to a client whose control object
// is a player). Run by hand from the checkout:
// test_game_objects --gtest_also_run_disabled_tests --gtest_filter=*PlayerNet*Seeds*
TEST_F(PlayerNetTest, DISABLED_WriteSeeds) {
  SimDataBlock* filler = nullptr;
  for (U32 i = 0; i < 32; i++) {
    const std::string name = "PlayerSeedFiller" + std::to_string(i);
    Con::evaluate(("datablock GameBaseData(" + name + ") { category = \"\"; };").c_str());
    Sim::findObject(name.c_str(), filler);
    ASSERT_NE(filler, nullptr);
    if (filler->getId() >= 17)
      break;
  }
  ASSERT_EQ(filler->getId(), 17u);
  PlayerData* seedData = playerData("PlayerSeedData", "player");
  ASSERT_NE(seedData, nullptr);
  ASSERT_EQ(seedData->getId(), 18u);
  const std::string corpus = "tests/fuzz/corpus/";

  // First updates: a player at rest, and one walking in the middle of a script action.
  TestPlayer* rest = player(seedData, Point3F(1, 2, 3));
  TestPlayer* busy = player(seedData, Point3F(-4, 5, 6));
  busy->setVelocity(Point3F(2, 3, -1));
  busy->setHeadRotation(Point3F(0.3f, 0, -0.5f));
  ASSERT_TRUE(busy->setActionThread("death1", false, true, true));
  busy->getShapeInstance()->setPos(busy->getActionAnim().thread, 0.4f);
  ASSERT_TRUE(busy->setArmThread("head"));
  for (const auto& c : {std::pair<const char*, TestPlayer*>{"player", rest}, {"player_busy", busy}}) {
    memset(buf, 0, sizeof(buf));
    BitStream out(buf, sizeof(buf));
    c.second->packUpdate(nullptr, ~0u, &out);
    writeSeed(corpus + "game_ghost/" + c.first, 19, buf, U32(out.getBitPosition()));
  }

  // The server's packet with the control player's state: ack, no damage flash, the control
  // object differs, its ghost index, its state; no camera, no first-person or fov change.
  rest->deleteObject();  // only the control player is ghosted, as in the fuzz target's pair
  DemoNetInterface* net = GNet ? nullptr : new DemoNetInterface;
  GameConnection* client = new GameConnection;
  ASSERT_TRUE(client->registerObject());
  ASSERT_STREQ(client->connectLocal(), "");
  GameConnection* server = GameConnection::getLocalClientConnection();
  server->setControlObject(busy);
  server->activateGhosting();
  netStep(64);
  const S32 index = server->getGhostIndex(busy);
  ASSERT_GE(index, 0) << NetConnection::getLastError() << " " << (GNet != nullptr);
  auto statePacket = [&](BitStream* out) {
    out->writeInt(0, 32);
    out->writeFlag(false);
    out->writeFlag(true);
    out->writeFlag(true);
    out->writeInt(index, NetConnection::GhostIdBitSize);
    busy->writePacketData(server, out);
  };
  memset(buf, 0, sizeof(buf));
  BitStream good(buf, sizeof(buf));
  statePacket(&good);
  good.writeFlag(false);
  good.writeFlag(false);
  good.writeFlag(false);
  writeSeed(corpus + "game_packet/server_player_state", 12, buf, U32(good.getBitPosition()) + 64);

  // The same with the last flag claiming a control object at a ghost index nobody has.
  U8 first[1024] = {};
  BitStream head(first, sizeof(first));
  statePacket(&head);
  const U32 end = U32(head.getBitPosition());
  memset(buf, 0, sizeof(buf));
  BitStream bad(buf, sizeof(buf));
  bad.writeBits(S32(end - 1), first);
  bad.writeFlag(true);
  bad.writeInt(4095, NetConnection::GhostIdBitSize);
  writeSeed(corpus + "game_packet/server_player_bad_control", 12, buf,
            U32(bad.getBitPosition()) + 64);
  client->deleteObject();
  busy->deleteObject();
  delete net;
}

}  // namespace
