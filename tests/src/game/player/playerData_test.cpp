// The player datablock: preload's clamps and messages, the action list built from the shape (the
// demo player and fixtures written by tools/shapeWriter.py), and the datablock packet against a
// bit fixture composed from the wire table.
#include <string.h>

#include <vector>

#include "core/bitStream.h"
#include "playerTestWorld.h"

namespace {

// Bits as the format defines them (bit i is bit i & 7 of byte i >> 3, integers lowest bit
// first), written without BitStream.
struct BitWriter {
  std::vector<U8> bytes = std::vector<U8>(2048, 0);
  U32 pos = 0;
  void bits(U32 v, U32 n) {
    for (U32 i = 0; i < n; i++, pos++)
      if (v >> i & 1)
        bytes[pos >> 3] |= U8(1u << (pos & 7));
  }
  void flag(bool b) { bits(b, 1); }
  void f32(F32 f) {
    U32 v;
    memcpy(&v, &f, 4);
    bits(v, 32);
  }
  void ref(U32 id) {
    flag(id != 0);
    if (id)
      bits(id - 3, 10);
  }
};

TEST_F(PlayerTest, PreloadClampsDelaysRadiusJumpSpeedsAndEnergy) {
  struct Case {
    const char* fields;
    S32 recoverDelay, jumpDelay;
    F32 pickupRadius, maxJumpSpeed, minJumpEnergy;
    U32 recoverMessages, jumpMessages;
  } cases[] = {
      // The recover delay is cut to its 7 bits with the message; 127 is kept silently.
      {"recoverDelay = 200; jumpDelay = 127; pickupRadius = 0;", 127, 127, 1.0f, 1000, 0, 1, 0},
      {"pickupRadius = 5; minJumpSpeed = 500; maxJumpSpeed = 400;", 30, 30, 2.0f, 500.1f, 0, 0, 0},
      {"pickupRadius = 1.5; jumpEnergyDrain = 10; minJumpEnergy = 5;", 30, 30, 1.5f, 1000, 10, 0, 0},
      // Negative delays would not survive 7 bits either: 0, with the range message.
      {"recoverDelay = -4; jumpDelay = -1;", 0, 0, 1.0f, 1000, 0, 1, 1},
      {"jumpDelay = 128; boundingBox = \"1.2 0.8 2.3\"; pickupRadius = 3;", 30, 127, 2.4f, 1000,
       0, 0, 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    sLines.clear();
    const std::string name = "ClampData" + std::to_string(n++);
    PlayerData* db = playerData(name.c_str(), "player", c.fields);
    ASSERT_NE(db, nullptr) << c.fields;
    EXPECT_EQ(db->recoverDelay, c.recoverDelay) << c.fields;
    EXPECT_EQ(db->jumpDelay, c.jumpDelay) << c.fields;
    EXPECT_FLOAT_EQ(db->pickupRadius, c.pickupRadius) << c.fields;
    EXPECT_FLOAT_EQ(db->maxJumpSpeed, c.maxJumpSpeed) << c.fields;
    EXPECT_FLOAT_EQ(db->minJumpEnergy, c.minJumpEnergy) << c.fields;
    EXPECT_EQ(printed("PlayerData:: Recover delay exceeds range (0-127)"), c.recoverMessages)
        << c.fields;
    EXPECT_EQ(printed("PlayerData:: Jump delay exceeds range (0-127)"), c.jumpMessages)
        << c.fields;
  }
}

TEST_F(PlayerTest, ActionListOfTheDemoShape) {
  PlayerData* db = playerData("DemoData");
  ASSERT_NE(db, nullptr);
  TSShape* shape = db->shape;
  // The 8 table actions, then look, head, headside and death1 in index order.
  ASSERT_EQ(db->actionCount, 12u);
  const char* names[] = {"root", "run",  "back", "side",     "fall",    "jump",
                         "standjump", "land", "look", "head", "headside", "death1"};
  for (U32 i = 0; i < 12; i++) {
    EXPECT_STRCASEEQ(db->actionList[i].name, names[i]) << i;
    EXPECT_EQ(db->actionList[i].sequence, shape->findSequence(names[i])) << names[i];
  }
  EXPECT_EQ(db->lookAction, 8u);
  struct Motion {
    U32 action;
    Point3F direction;
    F32 speed;
    bool scales, death;
  } motions[] = {
      // Ground frames of 4 units a second along +y and -y.
      {PlayerData::RunForwardAnim, Point3F(0, 1, 0), 4.0f, true, false},
      {PlayerData::BackBackwardAnim, Point3F(0, -1, 0), 4.0f, true, false},
      // No ground motion: the table direction at a nominal speed of 1, not scaled.
      {PlayerData::SideLeftAnim, Point3F(-1, 0, 0), 1.0f, false, false},
      {PlayerData::RootAnim, Point3F(0, 0, 0), 0.0f, true, false},
      {11, Point3F(0, 0, 0), 0.0f, false, true},
  };
  for (const Motion& m : motions) {
    const ActionAnimation& a = db->actionList[m.action];
    EXPECT_NEAR(a.direction.x, m.direction.x, 1e-5f) << a.name;
    EXPECT_NEAR(a.direction.y, m.direction.y, 1e-5f) << a.name;
    EXPECT_NEAR(a.direction.z, m.direction.z, 1e-5f) << a.name;
    EXPECT_NEAR(a.groundSpeed, m.speed, 1e-4f) << a.name;
    EXPECT_EQ(a.scalesWithVelocity, m.scales) << a.name;
    EXPECT_EQ(a.isDeath, m.death) << a.name;
  }
  for (U32 i = 0; i < PlayerData::NumSpineNodes; i++)
    EXPECT_EQ(db->spineNode[i], shape->findNode(PlayerData::sSpineNodeNames[i])) << i;
  EXPECT_NE(db->spineNode[0], -1);
  EXPECT_EQ(db->shadowNode, db->spineNode[0]);
  for (S32 seq : db->recoilSequence)
    EXPECT_EQ(seq, -1);
  EXPECT_FLOAT_EQ(db->runSurfaceCos, F32(cos(80.0 * M_PI / 180.0)));
}

TEST_F(PlayerTest, ActionListOfFixtures) {
  // "run", "look", "wave": the table with only "run" found, then the two others.
  PlayerData* rlw = playerData("RlwData", "plRunLookWave");
  ASSERT_NE(rlw, nullptr);
  ASSERT_EQ(rlw->actionCount, 10u);
  for (U32 i = 0; i < PlayerData::NumTableActionAnims; i++)
    EXPECT_EQ(rlw->actionList[i].sequence, i == PlayerData::RunForwardAnim ? 0 : -1) << i;
  EXPECT_STRCASEEQ(rlw->actionList[8].name, "look");
  EXPECT_STRCASEEQ(rlw->actionList[9].name, "wave");
  EXPECT_EQ(rlw->lookAction, 8u);
  const ActionAnimation& run = rlw->actionList[PlayerData::RunForwardAnim];
  EXPECT_EQ(run.direction, Point3F(0, 1, 0));
  EXPECT_FLOAT_EQ(run.groundSpeed, 1.0f);
  EXPECT_FALSE(run.scalesWithVelocity);

  // A death action is one whose name begins with "death" in any case; "deat" is not.
  PlayerData* death = playerData("DeathData", "plDeath");
  ASSERT_NE(death, nullptr);
  ASSERT_EQ(death->actionCount, 11u);
  EXPECT_FLOAT_EQ(death->actionList[PlayerData::RootAnim].groundSpeed, 0.0f);
  const struct {
    U32 index;
    const char* name;
    bool death;
  } rows[] = {{8, "Death1", true}, {9, "deat", false}, {10, "DEATHfall", true}};
  for (const auto& r : rows) {
    // Shape names are interned without case: the first spelling met is kept.
    EXPECT_STRCASEEQ(death->actionList[r.index].name, r.name);
    EXPECT_EQ(death->actionList[r.index].isDeath, r.death) << r.name;
  }
  EXPECT_EQ(death->lookAction, 0u);
}

TEST_F(PlayerTest, ActionListStopsBelowTheNoActionIndex) {
  // 510 sequences beyond the table: 503 fit, so that no index reaches 511, with one warning.
  PlayerData* db = playerData("ManyData", "plMany");
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->actionCount, 511u);
  EXPECT_EQ(db->actionCount, U32(PlayerData::NullAnimation));
  EXPECT_STREQ(db->actionList[510].name, "s502");
  EXPECT_EQ(printed("7 sequences beyond the 511 actions"), 1u);
  for (U32 i = db->actionCount; i < PlayerData::NumActionAnims; i++) {
    EXPECT_EQ(db->actionList[i].sequence, -1) << i;
    EXPECT_EQ(db->actionList[i].name, nullptr) << i;
  }
}

TEST_F(PlayerTest, PreloadWithoutAShapeFailsNamingIt) {
  PlayerData* db = new PlayerData;
  char error[256] = "";
  EXPECT_FALSE(db->preload(true, error, sizeof(error)));
  EXPECT_STREQ(error, "PlayerData: Couldn't load shape \"\"");
  delete db;
  EXPECT_EQ(playerData("MissingData", "nosuch"), nullptr);
}

TEST_F(PlayerTest, PacketMatchesTheWireTableAndRoundTrips) {
  PlayerData* db = new PlayerData;
  db->renderFirstPerson = false;
  db->minLookAngle = -1.1f;
  db->runSurfaceAngle = 70.0f;
  db->recoverDelay = 100;
  db->jumpForce = 80.0f;
  db->jumpDelay = 5;
  db->upResistFactor = 0.5f;
  db->footstepSplashHeight = 0.2f;
  db->minImpactSpeed = 30.0f;
  db->boundingBox.set(1.2f, 0.8f, 2.0f);
  db->footPuffNumParts = 9;
  db->decalOffset = 0.3f;
  db->groundImpactShakeFalloff = 4.0f;
  // A datablock that arrived and is not preloaded yet sends the ids it holds.
  db->packed = true;
  db->soundId[PlayerData::FootWading] = 77;
  db->footPuffID = 40;
  db->splashID = 1026;
  db->splashEmitterIDList[2] = 3;

  BitWriter w;
  {
    // The shape datablock's part, by its own writer.
    BitStream parent(w.bytes.data(), S32(w.bytes.size()));
    db->ShapeBaseData::packData(&parent);
    w.pos = U32(parent.getBitPosition());
  }
  const U32 parentBits = w.pos;
  w.flag(false);
  for (F32 v : {-1.1f, 1.4f, 3.0f, 1.5f, 1.0f, 360.0f, 0.0f, 0.0f, 10.0f, 10.0f, 10.0f, 10.0f,
                10.0f, 10.0f, 70.0f})
    w.f32(v);
  w.bits(100, 32);
  for (F32 v : {1.0f, 80.0f, 0.0f, 0.0f, 500.0f, 1000.0f, 78.0f})
    w.f32(v);
  w.bits(5, 7);
  for (F32 v : {80.0f, 38.0f, 1.0f, 80.0f, 38.0f, 0.5f})
    w.f32(v);
  for (F32 v : {1.0f, 45.0f, 300.0f, 0.25f, 0.4f, 2.0f, 3.0f, 2.0f, 0.2f})
    w.f32(v);
  w.f32(30.0f);
  for (U32 i = 0; i < PlayerData::MaxSounds; i++)
    w.ref(i == PlayerData::FootWading ? 77 : 0);
  for (F32 v : {1.2f, 0.8f, 2.0f})
    w.f32(v);
  w.ref(40);
  w.bits(9, 32);
  w.f32(0.25f);
  w.ref(0);
  w.f32(0.3f);
  w.ref(0);
  w.ref(1026);
  for (U32 id : {0u, 0u, 3u})
    w.ref(id);
  for (F32 v : {10.0f, 10.0f, 10.0f, 10.0f, 20.0f, 20.0f, 20.0f, 1.0f, 4.0f})
    w.f32(v);

  std::vector<U8> got(w.bytes.size(), 0);
  BitStream out(got.data(), S32(got.size()));
  db->packData(&out);
  ASSERT_EQ(U32(out.getBitPosition()), w.pos) << "the player's part after " << parentBits;
  EXPECT_EQ(memcmp(got.data(), w.bytes.data(), (w.pos + 7) / 8), 0);

  PlayerData* copy = new PlayerData;
  BitStream in(w.bytes.data(), S32(w.bytes.size()));
  copy->unpackData(&in);
  EXPECT_EQ(U32(in.getBitPosition()), w.pos);
  EXPECT_FALSE(copy->renderFirstPerson);
  EXPECT_EQ(copy->recoverDelay, 100);
  EXPECT_EQ(copy->jumpDelay, 5);
  EXPECT_FLOAT_EQ(copy->runSurfaceAngle, 70.0f);
  EXPECT_FLOAT_EQ(copy->upResistFactor, 0.5f);
  EXPECT_FLOAT_EQ(copy->minImpactSpeed, 30.0f);
  EXPECT_EQ(copy->boundingBox, Point3F(1.2f, 0.8f, 2.0f));
  EXPECT_EQ(copy->footPuffNumParts, 9);
  EXPECT_FLOAT_EQ(copy->groundImpactShakeFalloff, 4.0f);
  EXPECT_EQ(copy->soundId[PlayerData::FootWading], 77u);
  EXPECT_EQ(copy->sound[PlayerData::FootWading], nullptr);
  EXPECT_EQ(copy->footPuffID, 40u);
  EXPECT_EQ(copy->decalID, 0u);
  EXPECT_EQ(copy->splashID, 1026u);
  EXPECT_EQ(copy->splashEmitterIDList[2], 3u);
  // Not sent: the server's pickup radius and head bounds.
  EXPECT_FLOAT_EQ(copy->pickupRadius, 0.0f);

  // The copy packs into the same bits again.
  std::vector<U8> again(w.bytes.size(), 0);
  BitStream out2(again.data(), S32(again.size()));
  copy->packData(&out2);
  EXPECT_EQ(U32(out2.getBitPosition()), w.pos);
  EXPECT_EQ(memcmp(again.data(), w.bytes.data(), (w.pos + 7) / 8), 0);
  delete copy;
  delete db;
}

}  // namespace
