// Mounted images: the datablock packet read back by the test's own bit reader, name resolution,
// the state machine's edges (time-0 states, loops, readiness, spin), image placement, the image
// lights through the lighting seam and the emitter and casing hooks with doubles. The lamp and
// the crate come from the disc folder of shapeBase_test.cpp (searched under "base").
#include <math.h>

#include <string>
#include <vector>

#include "bitReader.h"
#include "console/console.h"
#include "core/bitStream.h"
#include "fx/particleEmitter.h"
#include "game/objects/shapeBase.h"
#include "game/objects/shapeImage.h"
#include "game/objects/staticShape.h"
#include "gameTestEnv.h"
#include "net/netConnection.h"
#include "../net/netTestSupport.h"
#include "math/mathUtils.h"
#include "scene/sceneHooks.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"

namespace {

// The console tap and the hook doubles are free functions, so what they record goes into vectors
// at namespace scope that all tests share. SetUp empties this one and gLights; a test that needs a
// clean list halfway clears it again itself.
std::vector<std::string> gErrors;
// Keeps error lines alone, so a test can check the exact number of errors without ordinary output
// or warnings counting.
void errorTap(ConsoleLogEntry::Level level, const char* line) {
  if (level == ConsoleLogEntry::Error)
    gErrors.push_back(line);
}

// Holds copies of the lights, so a test can read their values after registerImageLights has
// returned, whatever became of the light passed in.
std::vector<LightInfo> gLights;
void registerLight(LightManager*, LightInfo* light) { gLights.push_back(*light); }

// Fixture for all tests here: a console that records errors, a resource manager that finds the
// disc's shapes, and one ShapeBaseData for the carriers. Images are declared by script through
// image() and mounted on a shape from carrier().
class ImageTest : public GameTest {
protected:
  // The order counts: the resource manager must exist before the shape constructor and search path
  // are given to it, and both must be in place before the datablock that loads crate.dts. The
  // error list is emptied before the tap goes in, so an error logged while declaring the crate
  // would also show in a test's count. If the ASSERT fails, googletest skips the test body but
  // still runs TearDown.
  void SetUp() override {
    GameTest::SetUp();
    ResManager::create();
    registerShapeResourceConstructor();
    ResourceManager->searchPath("base");
    gErrors.clear();
    gLights.clear();
    savedTap = Con::getPrintTap();
    Con::setPrintTap(errorTap);
    Con::evaluate("datablock ShapeBaseData(ImageCrate) { shapeFile = \"base/world/crate.dts\"; "
                  "maxEnergy = 10; };");
    Sim::findObject("ImageCrate", crate);
    ASSERT_NE(crate, nullptr);
  }
  // Runs even after a failed ASSERT, so no hook table or tap reaches the next test; installing
  // null is done for tests that installed nothing too. ResManager is destroyed last, so it is
  // still there while GameTest::TearDown does its clean-up.
  void TearDown() override {
    Con::setPrintTap(savedTap);
    LightingHooks::install(nullptr);
    EffectHooks::install(nullptr);
    DebrisHooks::install(nullptr);
    GameTest::TearDown();
    ResManager::destroy();
  }
  // Declares the image from script, so name resolution and preload have run by the time it
  // returns. The fields may be empty or end in a semicolon, as the format adds one of its own.
  // Returns null if no such datablock can be found, which callers assert on before use.
  static ShapeBaseImageData* image(const char* name, const char* fields) {
    Con::evaluatef("datablock ShapeBaseImageData(%s) { shapeFile = \"base/world/lamp.dts\"; %s };",
                   name, fields);
    ShapeBaseImageData* db = nullptr;
    Sim::findObject(name, db);
    return db;
  }
  // A shape without the ghost flag, unlike the ClientShape classes further down. It is handed to
  // adopt(), so tests must not delete it.
  ShapeBase* carrier() {
    ShapeBase* obj = new ShapeBase;
    obj->setDataBlock(crate);
    adopt(obj);
    return obj;
  }
  ShapeBaseData* crate = nullptr;
  // The tap found at SetUp, put back by TearDown.
  Con::PrintTap savedTap = nullptr;
};

// ---- the datablock ------------------------------------------------------------------------------

TEST_F(ImageTest, PacketOfThirtyOneStatesMatchesTheLayout) {
  // Reads the packet with a separate bit reader, since a mistake made alike in packData and
  // unpackData would cancel out in a plain round trip. Only the first and last of the 31 states
  // are named, which covers both ends of the 5-bit transition field: it holds index + 1, so no
  // transition is 0 and state 30 is 31.
  ShapeBaseImageData* db = image("Packed",
                                 "stateName[0] = \"Start\"; stateTimeoutValue[0] = 0.5;"
                                 "stateTransitionOnTimeout[0] = \"Last\";"
                                 "stateName[30] = \"Last\"; stateTransitionOnTriggerDown[30] = "
                                 "\"start\"; stateFire[30] = true;");
  ASSERT_NE(db, nullptr);
  // Comes from stateFire[30] and is already known before anything is packed.
  EXPECT_EQ(db->fireState, 30);
  U8 buf[1024] = {};
  BitStream out(buf, sizeof(buf));
  db->packData(&out);
  // Kept for the last check on the packet: the reader must end on exactly this bit, so an extra or
  // missing field anywhere shows up.
  const U32 written = U32(out.getBitPosition());

  BitReader r{buf};
  EXPECT_EQ(r.bit(), 0u) << "no checksum";
  EXPECT_EQ(r.bit(), 0u) << "emap";
  // The shape file as the stream writes strings: read by the stream, then on by bits.
  BitStream in(buf, sizeof(buf));
  in.setBitPosition(S32(r.pos));
  char text[256];
  in.readString(text);
  EXPECT_STREQ(text, db->shapeName);
  // The two readers share the buffer but not a position. After each string the stream's position
  // has to be copied back, or r would read the string's bits as the next fields.
  r.pos = U32(in.getBitPosition());
  EXPECT_EQ(r.bits(32), 0u) << "mountPoint";
  EXPECT_EQ(r.bit(), 1u) << "identity mount offset: no matrix";
  EXPECT_EQ(r.bit(), 1u) << "identity eye offset: no matrix";
  EXPECT_EQ(r.bit(), 1u) << "correctMuzzleVector";
  EXPECT_EQ(r.bit(), 1u) << "firstPerson";
  EXPECT_EQ(r.f32(), 0.0f) << "mass";
  EXPECT_EQ(r.bit(), 0u) << "usesEnergy";
  EXPECT_EQ(r.f32(), 2.0f) << "minEnergy";
  EXPECT_EQ(r.bit(), 0u) << "has-flash";
  EXPECT_EQ(r.bit(), 0u) << "no projectile";
  EXPECT_EQ(r.bit(), 1u) << "cloakable";
  EXPECT_EQ(r.bits(2), 0u) << "NoLight: no radius, time or colour bits";
  // The default exit direction is (1, 0, 1) scaled to unit length, so x and z are each about
  // 0.7071.
  const F32 dir = 1.0f / sqrtf(2.0f);
  EXPECT_FLOAT_EQ(r.f32(), dir);
  EXPECT_FLOAT_EQ(r.f32(), 0.0f);
  EXPECT_FLOAT_EQ(r.f32(), dir);
  EXPECT_EQ(r.f32(), 20.0f) << "shellExitVariance";
  EXPECT_EQ(r.f32(), 1.0f) << "shellVelocity";
  EXPECT_EQ(r.bit(), 0u) << "no casing";

  // State 0: the name, transitions as index + 1 (timeout to 30 as 31), the time.
  EXPECT_EQ(r.bit(), 1u);
  in.setBitPosition(S32(r.pos));
  in.readString(text);
  EXPECT_STREQ(text, "Start");
  r.pos = U32(in.getBitPosition());
  // The first ten of the eleven transitions have no target; the timeout comes last and is read on
  // its own.
  for (U32 t = 0; t < 10; t++)
    EXPECT_EQ(r.bits(5), 0u) << "transition " << t;
  EXPECT_EQ(r.bits(5), 31u) << "timeout to state 30";
  // The time is preceded by a flag and only follows when it is set; state 30 below, with time 0,
  // sends the clear flag alone.
  EXPECT_EQ(r.bit(), 1u);
  EXPECT_EQ(r.f32(), 0.5f);
  // The first flag read is the lowest bit: 0x19 is 11001 in binary, so wait (1), scale (8) and
  // direction (16) are set while fire (2) and eject (4) are clear.
  EXPECT_EQ(r.bits(5), 0x19u) << "wait, no fire, no eject, scale, direction";
  EXPECT_EQ(r.bit(), 0u) << "no drain";
  // Three fields of 3 bits each.
  EXPECT_EQ(r.bits(9), 0u) << "loaded, spin, recoil";
  EXPECT_EQ(r.bits(4), 0u) << "no sequences, no flash, no ignore-loaded";
  EXPECT_EQ(r.bits(2), 0u) << "no emitter, no sound";
  // States 1 to 29 have no name: one clear flag each.
  for (U32 i = 1; i < 30; i++)
    EXPECT_EQ(r.bit(), 0u) << "state " << i;
  EXPECT_EQ(r.bit(), 1u) << "state 30";
  in.setBitPosition(S32(r.pos));
  in.readString(text);
  EXPECT_STREQ(text, "Last");
  r.pos = U32(in.getBitPosition());
  // Index 9 is the trigger-down transition and index 10 the timeout. The script wrote "start" in
  // lower case and still reached state 0, sent as 0 + 1 = 1.
  for (U32 t = 0; t < 11; t++)
    EXPECT_EQ(r.bits(5), t == 9 ? 1u : 0u) << "trigger down to state 0 as 1";
  EXPECT_EQ(r.bit(), 0u) << "time 0";
  EXPECT_EQ(r.bits(5), 0x19u | 0x2u) << "the fire flag";
  // The same 16 bits that followed the flags in state 0: drain, the three 3-bit fields, four
  // flags, then emitter and sound. Landing on the written position shows that nothing comes after
  // the last state.
  r.skip(1 + 9 + 4 + 2);
  EXPECT_EQ(r.pos, written);

  // Read into a fresh datablock: unnamed states keep the constructed defaults.
  ShapeBaseImageData copy;
  BitStream back(buf, sizeof(buf));
  copy.unpackData(&back);
  EXPECT_TRUE(copy.statesLoaded);
  EXPECT_EQ(copy.state[0].transition.timeout, 30);
  EXPECT_EQ(copy.state[30].transition.trigger[1], 0);
  EXPECT_TRUE(copy.state[30].fire);
  // State 5 was sent as a single clear flag, so whatever it holds comes from the constructor and
  // not from the packet.
  const ShapeBaseImageData::StateData& blank = copy.state[5];
  EXPECT_EQ(blank.name, nullptr);
  EXPECT_EQ(blank.transition.timeout, -1);
  EXPECT_TRUE(blank.waitForTimeout && blank.allowImageChange && blank.scaleAnimation &&
              blank.direction && !blank.ejectShell);
  EXPECT_EQ(blank.sequence, -1);
}

// A state record with an empty name is one the packer never writes (it skips unnamed states): it
// is read through and dropped, so the image packs again into what it holds.
TEST_F(ImageTest, AStateRecordWithAnEmptyNameIsReadThroughAndDropped) {
  ShapeBaseImageData* db = image("Unnamed", "");
  ASSERT_NE(db, nullptr);
  U8 buf[1024] = {};
  BitStream out(buf, sizeof(buf));
  db->packData(&out);
  // Over the last 31 bits (a clear flag per unnamed state): state 0 with an empty name, a
  // timeout transition to state 30 and a timeout of 2.5 s, then state 1 named "Next".
  out.setBitPosition(out.getBitPosition() - S32(ShapeBaseImageData::MaxStates));
  // Both records carry the same contents and differ only in the name. Every transition is written
  // as 31, meaning state 30, so state 1 proves that these values do load when there is a name.
  for (const char* name : {"", "Next"}) {
    out.writeFlag(true);
    out.writeString(name);
    for (U32 t = 0; t < 11; t++)
      out.writeInt(31, ShapeBaseImageData::NumStateBits);
    out.writeFlag(true);
    out.write(2.5f);
    for (U32 f = 0; f < 6; f++)  // waitForTimeout, fire, ejectShell, scale, direction, drain
      out.writeFlag(false);
    for (U32 f = 0; f < 3; f++)  // loaded, spin, recoil
      out.writeInt(0, 3);
    for (U32 f = 0; f < 6; f++)  // sequence, sequenceVis, flash, ignoreLoaded, emitter, sound
      out.writeFlag(false);
  }
  // The other 29 states get their clear flag, which brings the table back to 31 records.
  for (U32 i = 2; i < ShapeBaseImageData::MaxStates; i++)
    out.writeFlag(false);
  // Makes sure the hand-written packet fitted the buffer, so a read error below can only come from
  // the reading side.
  ASSERT_FALSE(out.getError());

  BitStream in(buf, sizeof(buf));
  ShapeBaseImageData got;
  got.unpackData(&in);
  EXPECT_FALSE(in.getError());
  EXPECT_EQ(got.state[0].transition.timeout, -1) << "the unnamed record is dropped";
  EXPECT_EQ(got.state[0].timeoutValue, 0.0f);
  EXPECT_STREQ(got.state[1].name, "Next") << "the records after it are read in step";
  EXPECT_EQ(got.state[1].transition.timeout, 30);
  EXPECT_EQ(got.state[1].timeoutValue, 2.5f);

  // The second round trip shows the drop is complete. Had state 0 kept its 30 and 2.5 without a
  // name, the packer would skip it and the copy would hold -1 and 0 instead.
  U8 again[1024] = {};
  BitStream repack(again, sizeof(again));
  got.packData(&repack);
  BitStream back(again, sizeof(again));
  ShapeBaseImageData copy;
  copy.unpackData(&back);
  for (U32 i : {0u, 1u}) {
    EXPECT_EQ(copy.state[i].transition.timeout, got.state[i].transition.timeout) << i;
    EXPECT_EQ(copy.state[i].timeoutValue, got.state[i].timeoutValue) << i;
  }
}

// A colour channel has 127 steps: 0.3 * 127 = 38.1 arrives as 38/127, about 0.2992, which is
// within one step but not equal. Blue at 1.0 is the top step and comes back exact. The case
// without a light is covered by the two light bits in the layout test above.
TEST_F(ImageTest, LightColourTravelsInSevenBitsOnlyWithALight) {
  ShapeBaseImageData* db = image("Lit", "lightType = \"PulsingLight\"; lightColor = \"0.3 0.6 1 1\";"
                                 "stateName[0] = \"A\";");
  ASSERT_NE(db, nullptr);
  U8 buf[1024] = {};
  BitStream out(buf, sizeof(buf));
  db->packData(&out);
  ShapeBaseImageData copy;
  BitStream back(buf, sizeof(buf));
  copy.unpackData(&back);
  EXPECT_EQ(copy.lightType, ShapeBaseImageData::PulsingLight);
  EXPECT_NEAR(copy.lightColor.red, 0.3f, 1.0f / 127);
  EXPECT_NE(copy.lightColor.red, 0.3f) << "7 bits, not the full float";
  EXPECT_FLOAT_EQ(copy.lightColor.blue, 1.0f);
}

// Three outcomes for a target name: "fire" matches "Fire" and gives 1, "Nowhere" logs an error and
// gives 0, and an empty name gives -1 silently. The error count of exactly one is what proves the
// silence.
TEST_F(ImageTest, NamesResolveWithoutCaseAndUnknownOnesLogAndGoToStateZero) {
  ShapeBaseImageData* db = image("Named", "stateName[0] = \"Ready\"; stateName[1] = \"Fire\";"
                                 "stateTransitionOnTriggerDown[0] = \"fire\";"
                                 "stateTransitionOnTimeout[1] = \"Nowhere\";"
                                 "stateTransitionOnTriggerUp[1] = \"\";");
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->state[0].transition.trigger[1], 1);
  EXPECT_EQ(db->state[1].transition.timeout, 0);
  EXPECT_EQ(db->state[1].transition.trigger[0], -1) << "empty: no transition";
  // Calling a state "Fire" does not make it the fire state; only stateFire does.
  EXPECT_EQ(db->fireState, -1);
  ASSERT_EQ(gErrors.size(), 1u);
  EXPECT_NE(gErrors[0].find("Could not resolve state \"Nowhere\" for image \"Named\""),
            std::string::npos)
      << gErrors[0];
  EXPECT_EQ(db->lookupState(nullptr), -1);
  EXPECT_EQ(db->lookupState("READY"), 0);
}

// The lamp has both "fire" and "fire_vis", but "spin" without a "spin_vis". State 1 therefore
// loses the flash its script asked for, while state 0 alone is enough to set hasFlash for the
// image.
TEST_F(ImageTest, PreloadFindsTheLampsNodesSequencesAndFlash) {
  ShapeBaseImageData* db = image("Flash", "stateName[0] = \"Fire\"; stateSequence[0] = \"fire\";"
                                 "stateSequenceRandomFlash[0] = true;"
                                 "stateName[1] = \"Spin\"; stateSequence[1] = \"spin\";"
                                 "stateSequenceRandomFlash[1] = true;");
  ASSERT_NE(db, nullptr);
  TSShape* s = db->shape;
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(db->muzzleNode, s->findNode("muzzlePoint"));
  EXPECT_EQ(db->ejectNode, s->findNode("ejectPoint"));
  EXPECT_EQ(db->retractNode, -1);
  EXPECT_EQ(db->state[0].sequenceVis, s->findSequence("fire_vis"));
  EXPECT_TRUE(db->state[0].flashSequence);
  EXPECT_EQ(db->state[1].sequenceVis, -1) << "no spin_vis: not a flash state";
  EXPECT_FALSE(db->state[1].flashSequence);
  EXPECT_TRUE(db->hasFlash && db->isAnimated);
  EXPECT_EQ(db->spinSequence, s->findSequence("spin"));
  EXPECT_EQ(db->ambientSequence, s->findSequence("ambient"));
  EXPECT_EQ(db->state[0].emitterNode, db->muzzleNode) << "emitters default to the muzzle";

  // A sequence name longer than the "_vis" name's bound is cut, never written past the buffer.
  const std::string longName(300, 'q');
  // The joined string is a temporary that lives until the end of this full expression, so the
  // pointer from c_str() stays valid for the whole call to image().
  ShapeBaseImageData* longer = image(
      "LongFlash", ("stateName[0] = \"A\"; stateSequenceRandomFlash[0] = true; stateSequence[0] = \"" +
                    longName + "\";").c_str());
  ASSERT_NE(longer, nullptr);
  EXPECT_EQ(longer->state[0].sequenceVis, -1);
}

// Indices received for a state's sequence, flash sequence and emitter node are the server's; the
// client's preload drops those its own shape does not have (-1, the emitter then on the muzzle),
// at both ends of the range, and keeps the rest. Only kept indices make the image animated.
TEST_F(ImageTest, ReceivedIndicesOutsideTheShapeAreDroppedAtPreload) {
  ShapeBaseImageData* db = image("Sent", "stateName[0] = \"A\"; stateName[1] = \"B\";"
                                 "stateName[2] = \"C\"; stateName[3] = \"D\"; stateName[4] = \"E\";");
  ASSERT_NE(db, nullptr);
  TSShape* s = db->shape;
  ASSERT_NE(s, nullptr);
  // The counts serve as the first index past the end, so count - 1 is the last one that must be
  // kept.
  const S32 seqs = S32(s->sequences.size()), nodes = S32(s->nodes.size());
  const S32 fire = s->findSequence("fire"), fireVis = s->findSequence("fire_vis");
  ASSERT_GE(fire, 0);
  ASSERT_GE(fireVis, 0);
  ASSERT_GE(db->ejectNode, 0);
  // If the two nodes were the same, a kept eject node could not be told from the fallback to the
  // muzzle.
  ASSERT_NE(db->ejectNode, db->muzzleNode);
  const S32 muzzle = db->muzzleNode;
  // The first three rows hold only bad indices: exactly the count, values below -1, and values far
  // past the end. The fourth is an ordinary valid row, and the fifth uses the last valid index of
  // each kind. Rows that must be dropped come first, so received(3) can send them without the good
  // ones.
  struct Row {
    S32 sequence, vis, node;              // sent
    S32 wantSequence, wantVis, wantNode;  // after the client's preload
  } rows[] = {
      {seqs, -1, nodes, -1, -1, muzzle},
      {-2, seqs, -5, -1, -1, muzzle},
      {30000, -7, 100000, -1, -1, muzzle},
      {fire, fireVis, db->ejectNode, fire, fireVis, db->ejectNode},
      {seqs - 1, seqs - 1, nodes - 1, seqs - 1, seqs - 1, nodes - 1},
  };
  // The client's copy of `db` with the first `count` rows sent in states 0 ..
  auto received = [&](U32 count) {
    // Rewrites all five states on each call, because db is shared between calls: the second call,
    // with 3 rows, must clear the valid indices the first left in states 3 and 4.
    for (U32 i = 0; i < 5; i++) {
      const bool sent = i < count;
      db->state[i].sequence = sent ? rows[i].sequence : -1;
      db->state[i].sequenceVis = sent ? rows[i].vis : -1;
      db->state[i].emitterNode = sent ? rows[i].node : -1;
      db->stateEmitterId[i] = crate->getId();  // no emitter: the node travels with an id only
    }
    U8 buf[4096] = {};
    BitStream out(buf, sizeof(buf));
    db->packData(&out);
    BitStream in(buf, sizeof(buf));
    // The caller owns the returned copy and deletes it.
    ShapeBaseImageData* copy = new ShapeBaseImageData;
    copy->unpackData(&in);
    // unpackData passes the indices on unchanged, so the tests further down measure what preload
    // does and not the reader.
    for (U32 i = 0; i < count; i++) {
      EXPECT_EQ(copy->state[i].sequence, rows[i].sequence) << "sent as is, state " << i;
      EXPECT_EQ(copy->state[i].emitterNode, rows[i].node) << "sent as is, state " << i;
    }
    char error[256] = "";
    EXPECT_TRUE(copy->preload(false, error, sizeof(error))) << error;
    return copy;
  };

  ShapeBaseImageData* copy = received(5);
  for (U32 i = 0; i < 5; i++) {
    const Row& r = rows[i];
    EXPECT_EQ(copy->state[i].sequence, r.wantSequence) << "state " << i;
    EXPECT_EQ(copy->state[i].sequenceVis, r.wantVis) << "state " << i;
    // The flash flag follows the index that survived, so a state whose flash sequence was dropped
    // stops being a flash state.
    EXPECT_EQ(copy->state[i].flashSequence, r.wantVis != -1) << "state " << i;
    EXPECT_EQ(copy->state[i].emitterNode, r.wantNode) << "state " << i;
  }
  EXPECT_TRUE(copy->isAnimated && copy->hasFlash);
  delete copy;

  // States 3 and 4 now carry -1, so if either flag came out true it could only be from an index
  // that should have been dropped.
  copy = received(3);  // the dropped rows alone
  EXPECT_FALSE(copy->isAnimated);
  EXPECT_FALSE(copy->hasFlash);
  delete copy;
}

TEST_F(ImageTest, AnImageRecordNamingNoImageDatablockFailsTheRead) {
  class ClientShape : public ShapeBase {
  public:
    // The ghost flag makes the shape act as a client's copy, the side that reads updates.
    ClientShape() { mNetworkFlags = GhostFlag; }
  } ghost;
  ghost.setDataBlock(crate);
  // No scale, no datablock; the opening flag, no damage, threads or sounds; the image section
  // with slot 0 naming the crate's datablock (a shape datablock, no image).
  U8 buf[16] = {};
  BitStream out(buf, sizeof(buf));
  // In order: scale, datablock, the opening flag, damage, threads, sounds, the image section, slot
  // 0, and the flag that an image id follows. Each one steers what the reader expects next, so the
  // order must match it exactly.
  for (bool f : {false, false, true, false, false, false, true, true, true})
    out.writeFlag(f);
  // The id travels as an offset from FirstDataBlockId.
  out.writeInt(S32(crate->getId() - FirstDataBlockId), DataBlockIdBits);
  out.writeFlag(true);  // what a reader going on would take as a skin
  // Emptied first so that an older message cannot pass for this one, and again at the end so that
  // this one does not stay behind for later tests.
  NetConnection::setLastError("%s", "");
  BitStream in(buf, sizeof(buf));
  ghost.unpackUpdate(nullptr, &in);
  EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet (mounted images).");
  EXPECT_EQ(ghost.getMountedImage(0), nullptr);
  // The one bit left over is the flag written after the id. Going on after the bad id would have
  // consumed it.
  EXPECT_EQ(in.getBitPosition(), out.getBitPosition() - 1) << "nothing read after the id";
  NetConnection::setLastError("%s", "");
}

// ---- the state machine --------------------------------------------------------------------------

TEST_F(ImageTest, TimeZeroStatesPassThroughAndLoopsStopAtTheDepthGuard) {
  // In the first image, A has time 0 and passes to B, where 1 s of time holds it. In the second,
  // both states have time 0 and point at each other, so entering either would go round for ever
  // without the guard.
  ShapeBaseImageData* pass = image("Pass", "stateName[0] = \"A\"; stateTransitionOnTimeout[0] = \"B\";"
                                   "stateName[1] = \"B\"; stateTimeoutValue[1] = 1;");
  ShapeBaseImageData* loop = image("Loop", "stateName[0] = \"A\"; stateTransitionOnTimeout[0] = \"B\";"
                                   "stateName[1] = \"B\"; stateTransitionOnTimeout[1] = \"A\";");
  ASSERT_TRUE(pass && loop);
  ShapeBase* obj = carrier();
  obj->mountImage(pass, 0, true, StringHandle());
  EXPECT_STREQ(obj->getImageState(0), "B") << "a time-0 state with a timeout passes at once";
  // Drops anything logged so far, so the first entry is the one from mounting the loop.
  gErrors.clear();
  obj->mountImage(loop, 1, true, StringHandle());
  ASSERT_FALSE(gErrors.empty());
  EXPECT_NE(gErrors[0].find("ShapeBaseImageData: state loop in image Loop"), std::string::npos);
  EXPECT_NE(obj->getImageState(1), nullptr) << "the slot keeps a state";
}

// Readiness here means that the fire state can be reached from the current one within five
// transitions: S0 to S5 takes five and counts, S0 to S6 takes six and does not.
TEST_F(ImageTest, ReadinessStopsAtDepthFive) {
  // A chain of timeouts: the fire state is 5 steps away from state 0, then 6.
  std::string near, far;
  for (U32 i = 0; i < 7; i++) {
    char line[160];
    // For i = 4 this gives state 4 the name "S4" and a timeout to "S5". The time of 1 s matters:
    // with 0 the image would run down the chain as soon as it is mounted, and the distance to the
    // fire state would shrink.
    snprintf(line, sizeof(line), "stateName[%u] = \"S%u\"; stateTransitionOnTimeout[%u] = \"S%u\";"
             "stateTimeoutValue[%u] = 1;", i, i, i, i + 1, i);
    near += i < 5 ? line : "";
    far += i < 6 ? line : "";
  }
  near += "stateName[5] = \"S5\"; stateFire[5] = true;";
  far += "stateName[6] = \"S6\"; stateFire[6] = true;";
  ShapeBaseImageData* nearImage = image("Near", near.c_str());
  ShapeBaseImageData* farImage = image("Far", far.c_str());
  ASSERT_TRUE(nearImage && farImage);
  ShapeBase* obj = carrier();
  obj->mountImage(nearImage, 0, true, StringHandle());
  obj->mountImage(farImage, 1, true, StringHandle());
  EXPECT_TRUE(obj->isImageReady(0));
  EXPECT_FALSE(obj->isImageReady(1)) << "depth above 5";
  EXPECT_FALSE(obj->isImageReady(2)) << "empty slot";
}

TEST_F(ImageTest, SpinUpAfterSpinDownScalesTheDelay) {
  // The spin-down must be left before its time is up, so state 0 does not wait for its timeout;
  // otherwise the trigger would have no effect with 0.75 s to go.
  ShapeBaseImageData* db = image("Spinner",
                                 "stateName[0] = \"Down\"; stateSpinThread[0] = \"SpinDown\";"
                                 "stateTimeoutValue[0] = 1; stateTransitionOnTriggerDown[0] = \"Up\";"
                                 "stateWaitForTimeout[0] = false;"
                                 "stateName[1] = \"Up\"; stateSpinThread[1] = \"SpinUp\";"
                                 "stateTimeoutValue[1] = 2;");
  ASSERT_NE(db, nullptr);
  // A client copy: only clients have a spin thread.
  class ClientShape : public ShapeBase {
  public:
    ClientShape() { mNetworkFlags = GhostFlag; }
  };
  // Not passed to adopt(), so the test deletes it.
  ClientShape* obj = new ClientShape;
  obj->setDataBlock(crate);
  obj->mountImage(db, 0, true, StringHandle());
  ASSERT_NE(obj->getImageStruct(0)->spinThread, nullptr);
  obj->updateImageState(0, 0.25f);  // 0.75 s of the spin-down left
  // A client's trigger comes from the ghost update; set it the way the reader does.
  obj->getImageStruct(0)->triggerDown = true;
  // A step of zero length lets the trigger take effect without using up any time, so the 0.75 s
  // left is what enters the calculation.
  obj->updateImageState(0, 0);
  EXPECT_STREQ(obj->getImageState(0), "Up");
  // The spin-down still to run shortens the spin-up: 0.75 s of 2 s is 0.375, leaving 2 * 0.625 =
  // 1.25 s.
  EXPECT_FLOAT_EQ(obj->getImageStruct(0)->delayTime, 2.0f * (1.0f - 0.75f / 2.0f));
  delete obj;
}

// ---- placement ----------------------------------------------------------------------------------

TEST_F(ImageTest, MountPointsOutsideTheShapePlaceTheImageAtTheCarrier) {
  // Neither mount point 32 nor 5 leads to a node on the crate. Both images must then sit at the
  // carrier's own position, (3, 4, 5), and not at a node picked from a bad index.
  ShapeBaseImageData* on = image("OnMount", "mountPoint = 0; stateName[0] = \"A\";");
  ShapeBaseImageData* beyond = image("Beyond", "mountPoint = 32; stateName[0] = \"A\";");
  ShapeBaseImageData* missing = image("Missing", "mountPoint = 5; stateName[0] = \"A\";");
  ASSERT_TRUE(on && beyond && missing);
  ShapeBase* obj = carrier();
  MatrixF at(true);
  at.setPosition(Point3F(3, 4, 5));
  obj->setTransform(at);
  // Poses the carrier's nodes before the mount transforms are read from them.
  obj->getShapeInstance()->animate();
  obj->mountImage(on, 0, true, StringHandle());
  obj->mountImage(beyond, 1, true, StringHandle());
  obj->mountImage(missing, 2, true, StringHandle());
  MatrixF mat;
  Point3F pos;
  obj->getImageTransform(0, &mat);
  mat.getColumn(3, &pos);
  EXPECT_NEAR((pos - Point3F(3, 4, 7)).len(), 0, 1e-5) << "the crate's mount0 is 2 up";
  for (U32 slot : {1u, 2u}) {
    obj->getImageTransform(slot, &mat);
    mat.getColumn(3, &pos);
    EXPECT_NEAR((pos - Point3F(3, 4, 5)).len(), 0, 1e-5) << "slot " << slot;
  }
  Point3F muzzle;
  obj->getMuzzlePoint(0, &muzzle);
  // The lamp's muzzle lies 0.3 further along y and 0.7 higher than its mount position at (3, 4,
  // 7).
  EXPECT_NEAR((muzzle - Point3F(3, 4.3f, 7.7f)).len(), 0, 1e-4);
}

TEST_F(ImageTest, CorrectedAimPointsSixUnitsAheadPastACloseObstacleElse500) {
  Con::evaluate("datablock StaticShapeData(AimCrate) { shapeFile = \"base/world/crate.dts\"; };");
  StaticShapeData* aimData = nullptr;
  Sim::findObject("AimCrate", aimData);
  ASSERT_NE(aimData, nullptr);
  ShapeBase* obj = carrier();
  obj->getShapeInstance()->animate();
  MatrixF eye;
  obj->getEyeTransform(&eye);
  Point3F eyePos, forward;
  eye.getColumn(3, &eyePos);
  eye.getColumn(1, &forward);
  // The muzzle sits 1 unit to the side of the eye, so its aim has to turn inwards to meet the
  // eye's line, and the size of that turn shows which distance was used.
  MatrixF muzzle(true);
  muzzle.setPosition(eyePos + Point3F(1, 0, 0));

  Point3F aim;
  ASSERT_TRUE(obj->getCorrectedAim(muzzle, &aim));
  // With the target at 500 the direction is about (-1, 500, 0), almost straight ahead.
  Point3F expected = eyePos + forward * 500.0f - (eyePos + Point3F(1, 0, 0));
  expected.normalize();
  EXPECT_NEAR((aim - expected).len(), 0, 1e-4) << "nothing within 500";

  // A crate whose near face is 2 units ahead of the eye.
  StaticShape* wall = new StaticShape;
  // The crate's centre goes 3 units ahead, which puts its near face at 2.
  wall->setDataBlock(aimData);
  MatrixF at(true);
  at.setPosition(Point3F(eyePos.x, eyePos.y + 3, 0));
  wall->setTransform(at);
  adopt(wall);
  ASSERT_TRUE(obj->getCorrectedAim(muzzle, &aim));
  // The aim meets the line of sight at 6 units and not at the face 2 units away. The direction is
  // (-1, 6, 0), a turn of about 9.5 degrees, where aiming at the face would turn it by more than
  // 26.
  expected = eyePos + forward * 6.0f - (eyePos + Point3F(1, 0, 0));
  expected.normalize();
  EXPECT_NEAR((aim - expected).len(), 0, 1e-4) << "6 units ahead";
}

// ---- lights -------------------------------------------------------------------------------------

TEST_F(ImageTest, PulsingAndWeaponFireLightsFollowTheirTime) {
  // Static, so the table outlives the test body: TearDown, which replaces it, runs after the body
  // has returned.
  static LightingHooks::Table hooks{};
  hooks.registerGlobalLight = registerLight;
  LightingHooks::install(&hooks);
  ShapeBaseImageData* pulse = image("Pulse", "lightType = \"PulsingLight\"; lightTime = 1000;"
                                    "lightColor = \"1 1 1 1\"; stateName[0] = \"A\";");
  ShapeBaseImageData* flash = image("FireLight", "lightType = \"WeaponFireLight\"; lightTime = 1000;"
                                    "lightColor = \"1 1 1 1\"; lightRadius = 4; stateName[0] = \"A\";");
  ASSERT_TRUE(pulse && flash);
  ShapeBase* obj = carrier();
  obj->mountImage(pulse, 0, true, StringHandle());
  obj->mountImage(flash, 1, true, StringHandle());
  const U32 now = Sim::getCurrentTime();  // start times before it wrap, as the sim's would
  // The pulse values fit a sine between 0.15 and 1 with its middle at 0.575: it peaks after half
  // of lightTime and is lowest after one and a half, so a full wave takes 2000 ms. The weapon
  // light fades in a straight line, 1 - 250/1000 = 0.75, and is gone once past its 1000 ms.
  struct Case {
    U32 slot;
    U32 elapsed;
    F32 intensity;  // < 0: nothing registered
  } cases[] = {{0, 0, 0.575f}, {0, 500, 1.0f}, {0, 1500, 0.15f}, {1, 250, 0.75f}, {1, 1001, -1}};
  for (const Case& c : cases) {
    gLights.clear();
    // Unsigned subtraction keeps the elapsed time right even before time 0: at now = 0 and 500
    // elapsed the start is 4294966796, and 0 minus that is 500 again.
    obj->registerImageLights(c.slot, nullptr, false, Point3F(1, 2, 3), now - c.elapsed);
    if (c.intensity < 0) {
      EXPECT_TRUE(gLights.empty()) << c.elapsed;
      continue;
    }
    ASSERT_EQ(gLights.size(), 1u) << c.elapsed;
    // The light colour is white, so the red channel is the intensity itself.
    EXPECT_NEAR(gLights[0].mColor.red, c.intensity, 1e-5) << c.elapsed;
    EXPECT_EQ(gLights[0].mType, LightInfo::Point);
  }
  gLights.clear();
  // The same slot and time registered a light in the first case, so only the flag can be what
  // keeps the list empty.
  obj->registerImageLights(0, nullptr, true, Point3F(0, 0, 0), now);
  EXPECT_TRUE(gLights.empty()) << "nothing while the lighting scene is built";
}

// ---- emitters and casings -----------------------------------------------------------------------

struct FakeEmitter {
  bool alive = true;
  // Set instead of freeing the object, so a test can still ask which emitter was told to finish.
  bool finishing = false;
};
// In order of creation, so an index names the emitter made by the nth successful start. The test
// that fills it also frees the objects.
std::vector<FakeEmitter*> gEmitters;
// The pointer returned is the handle that the image slot keeps and later passes back to the other
// two doubles.
void* createEmitter(ShapeBase*, ParticleEmitterData*) {
  gEmitters.push_back(new FakeEmitter);
  return gEmitters.back();
}
bool emitterAlive(void* e) { return static_cast<FakeEmitter*>(e)->alive; }
void finishEmitter(void* e) { static_cast<FakeEmitter*>(e)->finishing = true; }

TEST_F(ImageTest, EmittersExtendOnTheSameNodeAndReplaceTheShortestOfThree) {
  // Static for the same reason as the lighting table. The doubles sit by position, so their order
  // must follow the order of the table's members.
  static const EffectHooks::Table kEffects = {nullptr, createEmitter, emitterAlive, nullptr,
                                              finishEmitter, nullptr, nullptr};
  EffectHooks::install(&kEffects);
  Con::evaluate("datablock ParticleData(Puff) { lifetimeMS = 500; };"
                "datablock ParticleEmitterData(Smoke) { particles = \"Puff\"; };"
                "datablock ParticleEmitterData(Sparks) { particles = \"Puff\"; };");
  ParticleEmitterData *smoke = nullptr, *sparks = nullptr;
  Sim::findObject("Smoke", smoke);
  Sim::findObject("Sparks", sparks);
  ASSERT_TRUE(smoke && sparks);
  ShapeBaseImageData* db = image("Emits", "stateName[0] = \"A\";");
  ASSERT_NE(db, nullptr);
  ShapeBase* obj = carrier();
  obj->mountImage(db, 0, true, StringHandle());
  ShapeBase::MountedImage& mi = *obj->getImageStruct(0);
  ShapeBaseImageData::StateData st;
  // A state built by hand and passed straight to startImageEmitter, so node and time can be varied
  // without running the state machine.
  st.emitter = smoke;
  st.emitterNode = 1;
  st.emitterTime = 1;
  // Times 1, 3 and 2 for one emitter on one node: the first creates it, the second raises its time
  // to 3, and the third is shorter and changes nothing.
  obj->startImageEmitter(mi, st);
  st.emitterTime = 3;
  obj->startImageEmitter(mi, st);
  st.emitterTime = 2;
  obj->startImageEmitter(mi, st);
  ASSERT_EQ(gEmitters.size(), 1u) << "the same emitter on the same node is extended";
  // Finds the slot that holds the given emitter and returns its time, or -1 if no slot has it.
  const auto timeOf = [&](void* e) {
    for (auto& r : mi.emitter)
      if (r.emitter == e)
        return r.time;
    return -1.0f;
  };
  EXPECT_EQ(timeOf(gEmitters[0]), 3.0f) << "only ever longer";
  // A different emitter on node 1, then the same one on node 2: either difference is enough for a
  // slot of its own. The three slots now hold 3, 0.5 and 4 seconds.
  st.emitter = sparks;
  st.emitterTime = 0.5f;
  obj->startImageEmitter(mi, st);
  st.emitterNode = 2;
  st.emitterTime = 4;
  obj->startImageEmitter(mi, st);
  ASSERT_EQ(gEmitters.size(), 3u);
  // No slot is free for a fourth, so the one with 0.5 s gives way, although it is neither the
  // oldest nor the newest.
  st.emitterNode = 3;
  st.emitterTime = 1;
  obj->startImageEmitter(mi, st);
  ASSERT_EQ(gEmitters.size(), 4u);
  EXPECT_TRUE(gEmitters[1]->finishing) << "the 0.5 s emitter, the least time left, finishes";
  EXPECT_FALSE(gEmitters[0]->finishing || gEmitters[2]->finishing);
  EXPECT_EQ(timeOf(gEmitters[3]), 1.0f);
  // Unmounted while the doubles still exist, since the slots hold plain pointers to them and the
  // hooks read through those.
  obj->unmountImage(0);
  for (FakeEmitter* e : gEmitters)
    delete e;
  gEmitters.clear();
}

struct Casing {
  Point3F position, velocity;
};
std::vector<Casing> gCasings;
// Records only the starting point and the velocity, the two values the test checks.
bool ejectCasing(ShapeBase*, DebrisData*, const MatrixF&, const Point3F& p, const Point3F& v) {
  gCasings.push_back({p, v});
  return true;
}

TEST_F(ImageTest, CasingsLeaveAtShellVelocityWithinTheSpread) {
  static const DebrisHooks::Table kDebris = {nullptr, ejectCasing};
  DebrisHooks::install(&kDebris);
  gCasings.clear();
  Con::evaluate("datablock DebrisData(Shell) { category = \"\"; };");
  ShapeBaseImageData* none = image("NoCasing", "stateName[0] = \"A\";");
  ShapeBaseImageData* db = image("Casings", "casing = Shell; shellVelocity = 3;"
                                 "shellExitDir = \"0 1 0\"; shellExitVariance = 10;"
                                 "stateName[0] = \"A\";");
  ASSERT_TRUE(none && db);
  ShapeBase* obj = carrier();
  obj->getShapeInstance()->animate();
  // The image without a casing goes in a slot of its own, so the hook being silent can be checked
  // before the other image is mounted.
  obj->mountImage(none, 1, true, StringHandle());
  obj->ejectShellCasing(1);
  EXPECT_TRUE(gCasings.empty()) << "no casing datablock: nothing";
  obj->mountImage(db, 0, true, StringHandle());
  // The spread varies from shot to shot, so the limits are checked over 50 casings.
  for (U32 i = 0; i < 50; i++)
    obj->ejectShellCasing(0);
  ASSERT_EQ(gCasings.size(), 50u);
  Point3F eject;
  MatrixF mat;
  obj->getImageTransform(0, db->ejectNode, &mat);
  mat.getColumn(3, &eject);
  // The exit direction (0, 1, 0) in the eject node's frame: y of the orientation from it.
  MatrixF orient = MathUtils::createOrientFromDir(db->shellExitDir);
  Point3F axis;
  orient.getColumn(1, &axis);
  for (const Casing& c : gCasings) {
    // The spread may turn the velocity but must not change the speed.
    EXPECT_NEAR(c.velocity.len(), 3.0f, 1e-4);
    EXPECT_NEAR((c.position - eject).len(), 0, 1e-5);
    Point3F d = c.velocity;
    d.normalize();
    // Rounding can push the dot product of two unit vectors just past 1, where acosf returns NaN
    // and the comparison would fail; the clamp prevents that.
    const F32 angle = acosf(mClampF(mDot(d, axis), -1, 1)) * 180.0f / F32(M_PI);
    // Turns of up to 10 degrees about two axes add up to about 14.1 degrees at the corner, so the
    // limit is 15 and not 10.
    EXPECT_LE(angle, 10.0f * 1.5f) << "within the spread of both axes";
  }
}

}  // namespace
