// The particle pool, the particle and emitter datablocks (checks, packets) and the emitter's
// emission, ageing and deletion, through the console and the real client process list.
#include <string>
#include <vector>

#include "../graphics/deviceStart.h"
#include "effectTestEnv.h"
#include "packetRoundTrip.h"
#include "console/console.h"
#include "core/bitStream.h"
#include "fx/particleEmitter.h"
#include "fx/particleEmitterNode.h"
#include "game/objects/effectData.h"
#include "game/processList.h"
#include "graphics/wiigl.h"
#include "scene/sceneState.h"
#include "net/netConnection.h"

namespace {

// Drives the particle code from script declarations to the resulting particles, packets and blend
// calls. The fixture declares datablocks by script, registers emitters on them, feeds these
// through emitParticles and advanceTime, and reads the outcome from the emitter's particle list,
// the console lines or a bit stream. NodeTest adds a server node and client copies built from its
// update packet, which feed emitters of their own. Wind and the two random generators are shared
// by the whole process, so SetUp puts them back before a test runs. The last test records blend
// calls through a wrapped function, which needs a running device.
class ParticleTest : public EffectTest {
protected:
  void SetUp() override {
    EffectTest::SetUp();
    ParticleEngine::setWindVelocity(Point3F(0, 0, 0));
    // Both generators restart at 1, so the drawn directions, positions and lifetimes do not depend
    // on which tests ran earlier.
    particleRandom().setSeed(1);
    sourceRandom().setSeed(1);
  }
  void TearDown() override {
    EffectTest::TearDown();
  }

  // The given fields come after the default lifetimeMS, so a caller's own lifetimeMS is assigned
  // second and wins. The result is null when the datablock refuses its values, which the refusal
  // tests rely on.
  ParticleData* particle(const char* name, const std::string& fields) {
    // An empty body does not parse: every block gets at least its life.
    return declare<ParticleData>(name, "datablock ParticleData(" + std::string(name) +
                                           ") { lifetimeMS = 1000;" + fields + "};");
  }
  // Nothing is put into the body here, so a caller has to pass at least one field for the block to
  // parse.
  ParticleEmitterData* emitterData(const char* name, const std::string& fields) {
    return declare<ParticleEmitterData>(
        name, "datablock ParticleEmitterData(" + std::string(name) + ") {" + fields + "};");
  }
  // A registered emitter on `data`.
  ParticleEmitter* emitter(ParticleEmitterData* data) {
    // The datablock is set before registration, so the object already has its data when it is
    // added. The caller gets a registered object and ends it with deleteObject or leaves it to the
    // fixture's teardown.
    ParticleEmitter* e = new ParticleEmitter(0);
    EXPECT_TRUE(e->onNewDataBlock(data));
    EXPECT_TRUE(e->registerObject());
    return e;
  }
  // Matches a fragment anywhere in a tapped line, so prefixes added by the console do not matter.
  // It can find only what was printed while the tap was on, hence the tapOn calls before the
  // declarations under test.
  bool warned(const std::string& text) {
    for (const std::string& line : tappedLines())
      if (line.find(text) != std::string::npos)
        return true;
    return false;
  }
};

const Point3F kUp(0, 0, 1);
const Point3F kZero(0, 0, 0);

using fxtest::roundTrip;

TEST_F(ParticleTest, GeneratorsFollowTheMinimalStandardSequenceFromSeedOne) {
  // The sequence is x = 16807 * x mod (2^31 - 1). From 1 it gives 16807, then 16807 * 16807 =
  // 282475249, and the third product is the first to pass the modulus.
  const U32 expected[] = {16807u, 282475249u, 1622650073u, 984943658u, 1144108930u};
  for (MRandomLCG* rng : {&particleRandom(), &sourceRandom()}) {
    for (U32 want : expected)
      EXPECT_EQ(rng->randI(), want);
  }
  particleRandom().setSeed(1);
  // The float is the integer draw divided by 2^31, so the first draw from seed 1 is about
  // 0.0000078.
  EXPECT_FLOAT_EQ(particleRandom().randF(), F32(16807.0 / 2147483648.0));
}

TEST_F(ParticleTest, PoolGrowsByBlocksOf512AndReusesTheLastReleasedRecord) {
  PEngine* pool = ParticleEngine::pool();
  ASSERT_NE(pool, nullptr);
  // The pool starts without a block and makes the first one when a particle is asked for.
  EXPECT_EQ(pool->blockCount(), 0u);
  std::vector<Particle*> taken;
  for (U32 i = 0; i < 512; i++)
    taken.push_back(pool->allocateParticle(nullptr));
  EXPECT_EQ(pool->blockCount(), 1u);
  // Marks the record with values that must be gone when it is handed out again: reuse has to clear
  // it, as the size and age checks below show.
  taken[7]->size = 3.0f;
  taken[7]->currentAge = 99;
  taken.push_back(pool->allocateParticle(nullptr));
  EXPECT_EQ(pool->blockCount(), 2u) << "the 513th outstanding particle makes the second block";
  // Record 3 is released before record 7, so the free list hands out 7 first and then 3. With two
  // released and two taken again, 513 are outstanding as before and no third block is made.
  pool->releaseParticle(taken[3]);
  pool->releaseParticle(taken[7]);
  ParticleEmitter owner(0);
  Particle* again = pool->allocateParticle(&owner);
  EXPECT_EQ(again, taken[7]) << "last in, first out";
  EXPECT_EQ(again->size, 0.0f);
  EXPECT_EQ(again->currentAge, 0u);
  EXPECT_EQ(again->currentOwner, &owner);
  EXPECT_EQ(pool->allocateParticle(nullptr), taken[3]);
  EXPECT_EQ(pool->blockCount(), 2u);
}

TEST_F(ParticleTest, ParticleDataChecksCorrectOrRefuseInTheirOrder) {
  tapOn();
  // A variance equal to the life is cut to life - 1, here 500 to 499. The times are made
  // non-decreasing: times[2] = 0.25 is raised to the 0.5 before it. These faults are corrected
  // with a warning and the block is still accepted.
  ParticleData* p = particle("Var", "lifetimeMS = 500; lifetimeVarianceMS = 500; dragCoefficient = -1;"
                                    "times[1] = 0.5; times[2] = 0.25; times[3] = 1;");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->lifetimeVarianceMS, 499);
  EXPECT_EQ(p->dragCoefficient, 0.0f);
  EXPECT_EQ(p->times[2], 0.5f);
  EXPECT_TRUE(warned("ParticleData(Var) lifetimeVariance >= lifetime"));
  EXPECT_TRUE(warned("ParticleData(Var) drag coeff less than 0"));
  EXPECT_TRUE(warned("ParticleData(Var) times[2] < times[1]"));

  // These values are refused instead of corrected. The third row has its minimum below its
  // maximum, so it passes the order check and reaches the range check; 10001 and 201 are rejected
  // as out of range too.
  struct Row {
    const char* fields;
    const char* message;
  } refused[] = {
      {"spinSpeed = 10001;", "spinSpeed invalid"},
      {"spinRandomMin = 20; spinRandomMax = 10;", "spinRandomMin greater than spinRandomMax"},
      {"spinRandomMax = -20000; spinRandomMin = -30000;", "spinRandomMin invalid"},
      {"framesPerSec = 201;", "framesPerSec invalid"},
  };
  for (const Row& row : refused) {
    tapOn();
    EXPECT_EQ(particle("Bad", row.fields), nullptr) << row.fields;
    EXPECT_TRUE(warned(std::string("ParticleData(Bad) ") + row.message)) << row.fields;
  }
  // Refusal stops the checks: the spin range leaves spinRandomMin at 0 (20 - 2 * 10).
  ParticleData probe;
  probe.spinRandomMin = 20;
  probe.spinRandomMax = 10;
  probe.lifetimeVarianceMS = 5000;
  // Called directly on an unregistered block, because a refused declaration returns null and
  // leaves nothing to inspect.
  EXPECT_FALSE(probe.loadParameters());
  EXPECT_EQ(probe.spinRandomMin, 0.0f);
}

TEST_F(ParticleTest, EmitterDataChecksAndTheParticleList) {
  particle("A", "");
  particle("B", "");
  tapOn();
  ParticleEmitterData* e = emitterData("E", "ejectionVelocity = -1; thetaMin = -5; thetaMax = 200;"
                                            "phiVariance = 400; lifetimeMS = 100;"
                                            "lifetimeVarianceMS = 200; particles = \"A  \tB\";");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->ejectionVelocity, 0.0f);
  // The declaration sets no velocityVariance; it ends at 0 together with the ejection velocity
  // that was corrected to 0.
  EXPECT_EQ(e->velocityVariance, 0.0f);
  EXPECT_EQ(e->thetaMin, 0.0f);
  EXPECT_EQ(e->thetaMax, 180.0f);
  EXPECT_EQ(e->phiVariance, 360.0f);
  // The variance is cut to the life itself, 200 to 100, unlike ParticleData, where it is cut to
  // one below the life.
  EXPECT_EQ(e->lifetimeVarianceMS, 100);
  ASSERT_EQ(e->dataBlocks.size(), 2u) << "two blanks and a tab separate the names";
  EXPECT_TRUE(warned("ParticleEmitterData(E) ejectionVelocity < 0.0f"));
  EXPECT_TRUE(warned("ParticleEmitterData(E) lifetimeVarianceMS >= lifetimeMS"));

  struct Row {
    const char* fields;
    const char* message;
  } refused[] = {
      {"particles = \"\";", "no particleString, invalid datablock"},
      {"ejectionPeriodMS = 1;", "no particleString, invalid datablock"},
      {"particles = \" \t \";", "invalid particles string.  No datablocks found"},
      {"particles = \"Nope\";", "unable to find any particle datablocks"},
      {"particles = \"A Nope\";", nullptr},  // accepted, the unknown name skipped
  };
  for (const Row& row : refused) {
    tapOn();
    ParticleEmitterData* got = emitterData("Bad", row.fields);
    // A null message marks the row that must be accepted. One unknown name is skipped with a
    // warning as long as another name resolves; a list in which none resolves is refused.
    if (!row.message) {
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(got->dataBlocks.size(), 1u);
      EXPECT_TRUE(warned("ParticleEmitterData(Bad) unable to find particle datablock: Nope"));
      got->deleteObject();
      continue;
    }
    EXPECT_EQ(got, nullptr) << row.fields;
    EXPECT_TRUE(warned(std::string("ParticleEmitterData(Bad) ") + row.message)) << row.fields;
  }
  tapOn();
  // 256 characters is one more than the limit, and the length is refused before the single long
  // name could be reported as unknown.
  EXPECT_EQ(emitterData("Long", "particles = \"" + std::string(256, 'A') + "\";"), nullptr);
  EXPECT_TRUE(warned("ParticleEmitterData(Long) particle string too long [> 255 chars]"));
}

TEST_F(ParticleTest, PacketsQuantiseAndRoundTripBitForBit) {
  ParticleData* p = particle("P", "lifetimeMS = 1000; lifetimeVarianceMS = 100;"
                                  "gravityCoefficient = 0.005; spinRandomMin = -1200;"
                                  "spinRandomMax = 1100; windCoefficient = 0.5;"
                                  "colors[1] = \"1 0 0 0.5\"; sizes[1] = 2; times[1] = 1;"
                                  "textureName = \"a\"; animTexName[2] = \"c\";");
  ASSERT_NE(p, nullptr);
  ParticleData copy;
  EXPECT_TRUE(roundTrip(p, &copy));
  // The life travels in units of 32 ms, rounded down: 1000 / 32 gives 31, and 31 * 32 = 992. The
  // variance goes the same way: 100 gives 3 units, so 96.
  EXPECT_EQ(copy.lifetimeMS, 992) << "multiples of 32 ms";
  EXPECT_EQ(copy.lifetimeVarianceMS, 96);
  EXPECT_EQ(copy.gravityCoefficient, 0.0f);
  EXPECT_EQ(copy.windCoefficient, 0.5f);
  EXPECT_EQ(copy.spinRandomMin, 848.0f) << "-1200 + 1000 wraps in 11 bits";
  EXPECT_EQ(copy.spinRandomMax, -948.0f) << "2100 wraps to 52 in 11 bits";
  EXPECT_NEAR(copy.sizes[1], 2.0f, 0.01f);
  EXPECT_EQ(copy.times[2], 2.0f) << "keys after the first at time 1 keep their defaults";
  EXPECT_STREQ(copy.animTexName[0], "a");
  EXPECT_EQ(copy.animTexName[2], nullptr) << "only the leading names travel";

  ParticleEmitterData* e = emitterData("E", "ejectionVelocity = 3.337; velocityVariance = 1;"
                                            "ejectionOffset = 0.5; phiVariance = 90;"
                                            "lifetimeMS = 1000; particles = \"P\";");
  ASSERT_NE(e, nullptr);
  ParticleEmitterData ecopy;
  EXPECT_TRUE(roundTrip(e, &ecopy));
  // Velocity travels in whole hundredths and is cut, not rounded: 3.337 becomes 333, read back as
  // 3.33.
  EXPECT_FLOAT_EQ(ecopy.ejectionVelocity, 3.33f);
  EXPECT_FLOAT_EQ(ecopy.ejectionOffset, 0.5f);
  EXPECT_EQ(ecopy.phiVariance, 90.0f);
  EXPECT_EQ(ecopy.lifetimeMS, 992);
  ASSERT_EQ(ecopy.dataBlockIds.size(), 1u);
  EXPECT_EQ(ecopy.dataBlockIds[0], p->getId());
  // The packet carries ids, so after unpacking dataBlockIds is filled and the pointers are not yet
  // usable. reload looks up the ids and fills dataBlocks, which works here because P is
  // registered.
  EXPECT_TRUE(ecopy.reload());
  ASSERT_EQ(ecopy.dataBlocks.size(), 1u);
  EXPECT_EQ(ecopy.dataBlocks[0], p);
}

TEST_F(ParticleTest, AnIdCountThePacketCannotHoldIsAReadError) {
  particle("P", "");
  ParticleEmitterData* e = emitterData("E", "particles = \"P\";");
  ASSERT_NE(e, nullptr);
  U8 buf[64] = {};
  BitStream out(buf, sizeof(buf));
  e->packData(&out);
  // The count sits 32 bits before the one id at the end: make it huge.
  const S32 countAt = out.getBitPosition() - 64;
  // A second stream over the same buffer overwrites the 32 bits of the count in place and leaves
  // the rest of the packet as written.
  BitStream patch(buf, sizeof(buf));
  patch.setBitPosition(countAt);
  // 0x40000000 ids of 4 bytes come to 2^32 bytes, which wraps to 0 in 32-bit arithmetic, while the
  // buffer holds 64 bytes. The reader must report an error and leave the id list empty.
  patch.write(U32(0x40000000u));
  NetConnection::setLastError("%s", "");
  ParticleEmitterData copy;
  BitStream in(buf, sizeof(buf));
  copy.unpackData(&in);
  EXPECT_STRNE(NetConnection::getLastError(), "");
  EXPECT_TRUE(copy.dataBlockIds.empty());
  NetConnection::setLastError("%s", "");
}

struct Emission {
  Point3F pos;
  U32 age;
};
// Copies the list from its head, where the newest particle sits, so index 0 is the last born and
// back() the oldest.
std::vector<Emission> listOf(const ParticleEmitter* e) {
  std::vector<Emission> out;
  for (const Particle* p = e->getParticles(); p; p = p->next)
    out.push_back({p->pos, p->currentAge});
  return out;
}

TEST_F(ParticleTest, SegmentEmissionCarriesThePeriodAcrossSlicesAndAdvancesTheBorn) {
  particle("P", "lifetimeMS = 1000;");
  ParticleEmitterData* d = emitterData("E", "ejectionPeriodMS = 100; ejectionVelocity = 1;"
                                            "velocityVariance = 0; thetaMax = 0;"
                                            "particles = \"P\";");
  ParticleEmitter* e = emitter(d);
  EXPECT_FALSE(e->isInScene());
  // With a 100 ms period the births fall at 100 and 200 ms of the slice. At 1 unit per second
  // straight up, the first has 150 ms left and rises 0.15, the second has 50 ms left and rises
  // 0.05.
  e->emitParticles(kZero, kZero, kUp, kZero, 250, nullptr);
  std::vector<Emission> got = listOf(e);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NEAR(got[0].pos.z, 0.05f, 1e-5f) << "the newest, born at 200 ms";
  EXPECT_NEAR(got[1].pos.z, 0.15f, 1e-5f);
  EXPECT_EQ(got[0].age, 0u);
  // The next birth is due at 300 ms, 50 ms after this slice ends. The following slice of 30 ms
  // falls short of it, so nothing is born and 20 ms remain.
  EXPECT_EQ(e->getNextParticleTime(), 50u);
  EXPECT_TRUE(e->isInScene());
  e->emitParticles(kZero, kZero, kUp, kZero, 30, nullptr);
  EXPECT_EQ(e->getParticleCount(), 2u);
  EXPECT_EQ(e->getNextParticleTime(), 20u);
  EXPECT_EQ(e->getInternalClock(), 280u);
}

TEST_F(ParticleTest, ABornParticleOutlivedByItsSliceIsFreedAtOnce) {
  particle("P", "lifetimeMS = 100;");
  ParticleEmitterData* d = emitterData("E", "ejectionPeriodMS = 100; ejectionVelocity = 1;"
                                            "velocityVariance = 0; thetaMax = 0;"
                                            "particles = \"P\";");
  struct Row {
    U32 slice;
    U32 count;
    F32 oldestZ;
  } rows[] = {
      {250, 1, 0.05f},  // the first (150 ms left) dies at birth, the second stays
      {200, 2, 0.10f},  // 100 ms left equals the life: it stays, moved 100 ms, age 0
  };
  for (const Row& row : rows) {
    // A new emitter for each row, since the carried period and the surviving particles of the
    // previous slice would shift the births and the count.
    ParticleEmitter* e = emitter(d);
    e->emitParticles(kZero, kZero, kUp, kZero, row.slice, nullptr);
    std::vector<Emission> got = listOf(e);
    ASSERT_EQ(got.size(), row.count) << row.slice;
    EXPECT_NEAR(got.back().pos.z, row.oldestZ, 1e-5f) << row.slice;
    EXPECT_EQ(got.back().age, 0u);
    e->deleteObject();
  }
}

TEST_F(ParticleTest, AnEmitterPastItsLifeEmitsNoMoreButAgesWhatItHas) {
  particle("P", "lifetimeMS = 2000;");
  ParticleEmitterData* d = emitterData("E", "lifetimeMS = 500; particles = \"P\";");
  ParticleEmitter* e = emitter(d);
  e->emitParticles(kZero, kZero, kUp, kZero, 200, nullptr);
  EXPECT_EQ(e->getParticleCount(), 2u);
  // The particles live 2000 ms and survive this step, while the emitter's own 500 ms are over.
  // Both forms of emitParticles, the timed slice and the burst, must then add nothing.
  e->advanceTime(0.6f);
  e->emitParticles(kZero, kZero, kUp, kZero, 200, nullptr);
  e->emitParticles(kZero, kUp, 1.0f, kZero, 5);
  EXPECT_EQ(e->getParticleCount(), 2u);
  // The age is that of the one 600 ms step: calling emitParticles does not age particles that
  // already exist.
  EXPECT_EQ(e->getParticles()->currentAge, 600u);
}

TEST_F(ParticleTest, DeleteWhenEmptyDeletesAtTheNextTick) {
  particle("P", "lifetimeMS = 100;");
  ParticleEmitterData* d = emitterData("E", "particles = \"P\";");
  // Never held a particle: gone at the next tick all the same.
  ParticleEmitter* idle = emitter(d);
  // The id is kept because the pointer is no longer valid once the tick has deleted the object;
  // the lookup by id tells whether it is gone.
  const U32 idleId = idle->getId();
  idle->deleteWhenEmpty();
  gClientProcessList.advanceObjects();
  EXPECT_EQ(Sim::findObject(idleId), nullptr);

  ParticleEmitter* e = emitter(d);
  const U32 id = e->getId();
  e->emitParticles(kZero, kZero, kUp, kZero, 100, nullptr);
  e->deleteWhenEmpty();
  gClientProcessList.advanceObjects();
  EXPECT_NE(Sim::findObject(id), nullptr) << "a particle still lives";
  e->advanceTime(0.0f);
  gClientProcessList.advanceObjects();
  EXPECT_NE(Sim::findObject(id), nullptr) << "a step of 0 ages nothing";
  // The step brings the age to 100 ms, equal to the life, and that already frees the particle. The
  // emptied emitter marks itself for deletion, but the object goes away in the next
  // advanceObjects, not inside advanceTime.
  e->advanceTime(0.1f);
  EXPECT_TRUE(e->isDeleteOnTick());
  gClientProcessList.advanceObjects();
  EXPECT_EQ(Sim::findObject(id), nullptr);
}

TEST_F(ParticleTest, BurstAroundAZeroNormalUsesUp) {
  particle("P", "");
  ParticleEmitterData* d = emitterData("E", "ejectionVelocity = 0; particles = \"P\";");
  ParticleEmitter* e = emitter(d);
  const Point3F at(10, 0, 5);
  // The arguments are centre, normal, radius, velocity and count. The zero normal gives no
  // direction, so up takes its place and the points lie on the upper side of the centre, with z
  // from 5 to 7.
  e->emitParticles(at, kZero, 2.0f, kZero, 20);
  ASSERT_EQ(e->getParticleCount(), 20u);
  for (const Emission& p : listOf(e)) {
    EXPECT_GE(p.pos.z, at.z);
    EXPECT_LE(p.pos.z, at.z + 2.0f);
    EXPECT_LE(mFabs(p.pos.x - at.x), 2.0f);
  }
  EXPECT_TRUE(e->isInScene());
}

TEST_F(ParticleTest, KeysWindAndGravityInTheStep) {
  ParticleData* p = particle("P", "windCoefficient = 1; gravityCoefficient = 1;"
                                  "colors[0] = \"0 0 0 1\"; colors[1] = \"1 1 1 1\";"
                                  "colors[3] = \"0 1 0 1\"; sizes[3] = 7;"
                                  "times[1] = 0.5; times[2] = 0.5; times[3] = 0.75;");
  ParticleEmitterData* d = emitterData("E", "useEmitterColors = 1; particles = \"P\";");
  ParticleEmitter* e = emitter(d);
  ParticleEngine::setWindVelocity(Point3F(2, 0, 0));
  // A particle on the stack, outside pool and list, is enough for updateSingleParticle. Zeroing it
  // makes the velocities below the pure result of one step.
  Particle q = {};
  q.dataBlock = p;
  q.totalLifetime = 1000;
  PEngine::updateSingleParticle(&q, *e, 500);
  // Half a second of wind 2 at coefficient 1 gives 2 * 0.5 = 1, taken off a velocity of 0. Gravity
  // gives 9.81 * 0.5 = 4.905 downwards.
  EXPECT_NEAR(q.vel.x, -1.0f, 1e-5f) << "the wind is subtracted";
  EXPECT_NEAR(q.vel.z, -4.905f, 1e-4f);
  // With a life of 1000 ms the ages stand for the fractions 0, 0.5 and 0.9. The particle's own
  // first colour is black, so white in the first row shows that the emitter's keys were used.
  struct Row {
    U32 age;
    F32 red, green, size;
  } rows[] = {
      {0, 1, 1, 1},    // the emitter's own keys, white and size 1 before setColors
      {500, 1, 1, 1},  // times 0.5, 0.5 met exactly: the later key
      {900, 0, 1, 7},  // past times[3]: the particle's own last keys
  };
  for (const Row& row : rows) {
    q.currentAge = row.age;
    // A step of 0 works out colour and size for the age just set, without moving the particle on.
    PEngine::updateSingleParticle(&q, *e, 0);
    EXPECT_EQ(q.color.red, row.red) << row.age;
    EXPECT_EQ(q.color.green, row.green) << row.age;
    EXPECT_EQ(q.size, row.size) << row.age;
  }
}

TEST_F(ParticleTest, AnimationFramesAndSpin) {
  ParticleData d;
  d.animateTexture = true;
  d.framesPerSec = 10;
  d.numFrames = 4;
  // At 10 frames per second a frame lasts 100 ms: 350 ms is frame 3, and 400 ms is frame 4, which
  // wraps to 0 with four frames.
  struct Row {
    U32 age;
    S32 slot;
  } rows[] = {{0, 0}, {99, 0}, {350, 3}, {400, 0}};
  for (const Row& row : rows)
    EXPECT_EQ(particleTextureSlot(d, row.age), row.slot) << row.age;
  d.numFrames = 0;
  EXPECT_EQ(particleTextureSlot(d, 350), -1) << "no frame: no texture";
  d.animateTexture = false;
  // Without animation the slot is 0 even though numFrames is still 0; the frame count matters just
  // to animated textures.
  EXPECT_EQ(particleTextureSlot(d, 350), 0);
  EXPECT_FLOAT_EQ(particleSpinAngle(180.0f, 1000), F32(M_PI)) << "half a turn after 1 s";
}

TEST_F(ParticleTest, SourcesSpreadOverTheirShapes) {
  ParticleSource line;
  line.type = ParticleSource::Line;
  // param1 is half the length of the line: points lie from -2 to 2 along the local x axis, which
  // the rotation turns onto y. For the circle below it is the radius, so x * x + y * y stays
  // within 9.
  line.param1 = 2;
  line.transform.set(Point3F(0, 0, F32(M_PI) / 2));  // x turns onto y
  line.transform.setPosition(Point3F(100, 100, 100));  // the translation plays no part
  ParticleSource circle;
  circle.type = ParticleSource::Circle;
  circle.param1 = 3;
  ParticleSource other;
  // A type that names no known shape yields the origin.
  other.type = 9;
  for (int i = 0; i < 50; i++) {
    const Point3F a = line.Generate();
    EXPECT_NEAR(a.x, 0.0f, 1e-5f);
    EXPECT_LE(mFabs(a.y), 2.0f);
    EXPECT_NEAR(a.z, 0.0f, 1e-5f);
    const Point3F b = circle.Generate();
    EXPECT_LE(b.x * b.x + b.y * b.y, 9.0001f);
    EXPECT_EQ(b.z, 0.0f);
    const Point3F c = other.Generate();
    EXPECT_EQ(c.x + c.y + c.z, 0.0f);
  }
}

// A node as the ghost stream makes it: a client copy.
class GhostNode : public ParticleEmitterNode {
public:
  // The flag is set in the constructor because registration already depends on it: a client copy
  // resolves its emitter id and makes its emitter there.
  GhostNode() { mNetworkFlags = GhostFlag; }
};

// The bits of one update of `node` with `mask`, and how many.
S32 packNode(ParticleEmitterNode* node, U32 mask, U8 (&buf)[512]) {
  // Clearing the whole buffer lets callers compare complete buffers, since the bytes past the
  // packet are then equal. The array reference in the signature keeps sizeof at 512.
  memset(buf, 0, sizeof(buf));
  BitStream out(buf, sizeof(buf));
  node->packUpdate(nullptr, mask, &out);
  return out.getBitPosition();
}

// One update of `from` with `mask` read by `to`; true when the reader took exactly its bits.
bool readNode(ParticleEmitterNode* from, ParticleEmitterNode* to, U32 mask) {
  U8 a[512];
  const S32 bits = packNode(from, mask, a);
  // The stream spans the full buffer, not just the written bits, so a reader that takes too many
  // shows up as a different end position.
  BitStream in(a, sizeof(a));
  to->unpackUpdate(nullptr, &in);
  return in.getBitPosition() == bits;
}

// Sets up a server node on datablock E, with F as a second one to swap to. The datablocks are
// declared before the node because its fields refer to them by name.
class NodeTest : public ParticleTest {
protected:
  void SetUp() override {
    ParticleTest::SetUp();
    particle("P", "lifetimeMS = 5000;");
    mData = emitterData("E", "ejectionPeriodMS = 1; particles = \"P\";");
    mOther = emitterData("F", "ejectionPeriodMS = 1; particles = \"P\";");
    mNodeData = declare<ParticleEmitterNodeData>(
        "Half", "datablock ParticleEmitterNodeData(Half) { timeMultiple = 0.5; };");
    Con::evaluate("new ParticleEmitterNode(Server) { dataBlock = Half; emitter = E;"
                  "sourceType = \"Line\"; sourceParam1 = 2; velocity = 3; position = \"1 2 3\"; };");
    // mServer stays null when the script made no node, so tests check it before use.
    Sim::findObject("Server", mServer);
  }
  // A registered client copy made from the server node's first update.
  GhostNode* ghost() {
    GhostNode* copy = new GhostNode;
    EXPECT_TRUE(readNode(mServer, copy, 0xFFFFFFFFu));
    // Registration fails when the emitter id does not resolve. The object was then never
    // registered, so it is freed with plain delete and the caller gets null.
    if (!copy->registerObject()) {
      delete copy;
      return nullptr;
    }
    // Once its id is resolved the copy writes the server's very bits.
    U8 a[512], b[512];
    EXPECT_EQ(packNode(mServer, 0xFFFFFFFFu, a), packNode(copy, 0xFFFFFFFFu, b));
    EXPECT_EQ(memcmp(a, b, sizeof(a)), 0);
    return copy;
  }
  ParticleEmitterData* mData = nullptr;
  ParticleEmitterData* mOther = nullptr;
  ParticleEmitterNodeData* mNodeData = nullptr;
  ParticleEmitterNode* mServer = nullptr;
};

TEST_F(NodeTest, TheUpdateCarriesStateAndEmitterAndTheCopyFeedsItsEmitter) {
  ASSERT_NE(mServer, nullptr);
  EXPECT_EQ(mServer->getEmitter(), nullptr) << "the server never emits";
  GhostNode* copy = ghost();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getEmitterDatablockId(), mData->getId());
  EXPECT_EQ(copy->getEmitterDataBlock(), mData);
  EXPECT_EQ(copy->mSourceType, S32(ParticleSource::Line));
  EXPECT_EQ(copy->getPosition(), Point3F(1, 2, 3));
  ParticleEmitter* e = copy->getEmitter();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->getOwnerId(), copy->getId());
  copy->advanceTime(0.032f);
  EXPECT_EQ(e->getParticleCount(), 16u) << "a 32 ms frame at timeMultiple 0.5 is 16 ms";
  for (const Particle* p = e->getParticles(); p; p = p->next) {
    // The line reaches 2 units either side of the node's x of 1; the extra 0.1 allows for the
    // drift within the 16 ms.
    EXPECT_LE(mFabs(p->pos.x - 1.0f), 2.0f + 0.1f);
  }

  // Only the state: no emitter block; a later id leaves the copy's emitter as it is.
  EXPECT_TRUE(readNode(mServer, copy, ParticleEmitterNode::StateMask));
  EXPECT_EQ(copy->getEmitter(), e);

  // The server object ignores setEmitterDataBlock; the copy swaps, the old one dies out.
  Con::evaluate("Server.setEmitterDataBlock(F);");
  EXPECT_EQ(mServer->getEmitterDataBlock(), mData);
  copy->setEmitterDataBlock(mOther);
  EXPECT_NE(copy->getEmitter(), e);
  EXPECT_EQ(copy->getEmitterDataBlock(), mOther);
  const U32 oldId = e->getId();
  // Six seconds outlast the particle life of 5000 ms, so the replaced emitter becomes empty and
  // the next tick deletes it.
  e->advanceTime(6.0f);
  gClientProcessList.advanceObjects();
  EXPECT_EQ(Sim::findObject(oldId), nullptr);
}

TEST_F(NodeTest, ACopyWhoseEmitterIdDoesNotResolveIsRefused) {
  ASSERT_NE(mServer, nullptr);
  const U32 id = mData->getId();
  // Taking the block out of the registry makes its id unresolvable for the copy, while the object
  // itself stays alive because the server node still packs its id. It is no longer registered, so
  // the test deletes it by hand at the end.
  mData->unregisterObject();
  tapOn();
  GhostNode* copy = new GhostNode;
  readNode(mServer, copy, 0xFFFFFFFFu);
  EXPECT_FALSE(copy->registerObject());
  delete copy;
  EXPECT_TRUE(warned("ParticleEmitterNode::onAdd: Invalid packet, bad datablockId(mEmitterDatablock): " +
                     std::to_string(id)));
  delete mData;
}

TEST_F(NodeTest, TimeMultipleIsKeptBetweenAHundredthAndAHundred) {
  tapOn();
  ParticleEmitterNodeData* low = declare<ParticleEmitterNodeData>(
      "Low", "datablock ParticleEmitterNodeData(Low) { timeMultiple = 0.001; };");
  ParticleEmitterNodeData* high = declare<ParticleEmitterNodeData>(
      "High", "datablock ParticleEmitterNodeData(High) { timeMultiple = 1000; };");
  ASSERT_TRUE(low && high);
  EXPECT_FLOAT_EQ(low->timeMultiple, 0.01f);
  EXPECT_EQ(high->timeMultiple, 100.0f);
  EXPECT_TRUE(warned("ParticleEmitterNodeData::onAdd(Low): timeMultiple must be between 0.01 and 100"));
  ParticleEmitterNodeData copy;
  EXPECT_TRUE(roundTrip(low, &copy));
  // Exact equality: this multiple crosses the wire without being quantised.
  EXPECT_EQ(copy.timeMultiple, low->timeMultiple);
}

}  // namespace

namespace {
// The engine's own blend calls, recorded by the link's wrap of wiiglBlendFunc (the device folds
// repeated states, so its output would not show a redundant call).
std::vector<GLenum> gBlendDestinations;
}  // namespace

// The wrap names the function by its mangled name, wiiglBlendFunc(unsigned, unsigned).
extern "C" void __real__Z14wiiglBlendFuncjj(GLenum src, GLenum dst);
extern "C" void __wrap__Z14wiiglBlendFuncjj(GLenum src, GLenum dst) {
  // The destination is kept only for a GL_SRC_ALPHA source; a call with another source is stored
  // as 0 and so breaks the expected sequence. The call is then passed on, so drawing goes ahead as
  // usual.
  gBlendDestinations.push_back(src == GL_SRC_ALPHA ? dst : 0);
  __real__Z14wiiglBlendFuncjj(src, dst);
}

namespace {

// A mixed emitter draws additive first and switches only where useInvAlpha changes from one
// particle to the next.
TEST_F(ParticleTest, BlendSwitchesOnlyWhereInverseAlphaChanges) {
  // Static, so the device is started once per process even when this test is run repeatedly.
  static bool deviceUp = false;
  if (!deviceUp) {
    deviceStart();
    deviceUp = true;
  }
  ParticleData* add = particle("Add", "");
  ParticleData* inv = particle("Inv", "useInvAlpha = true;");
  ParticleEmitter* e = emitter(emitterData("E", "particles = \"Add Inv\";"));
  e->emitParticles(kZero, kUp, 1.0f, kZero, 6);  // a burst of six round the origin
  ASSERT_EQ(e->getParticleCount(), 6u);
  ParticleData* const pattern[] = {inv, inv, add, add, inv, add};
  // The emitter picked the datablocks at random, so they are replaced in list order by a fixed
  // pattern. The index stays within its six entries because the count was asserted above.
  U32 i = 0;
  for (Particle* p = e->getParticles(); p; p = p->next)
    p->dataBlock = pattern[i++];
  // The camera stands at y = -10, and the modelview carries the opposite offset of 10, which puts
  // the burst round the origin in front of it.
  MatrixF modelview(true);
  modelview.setPosition(Point3F(0, 10, 0));
  SceneState state(nullptr, 1, -1, 1, -0.75, 0.75, 1, 100, RectI(0, 0, 640, 480),
                   Point3F(0, -10, 0), modelview, 50, 100, ColorF{0.5f, 0.5f, 0.5f, 1}, 0,
                   nullptr, TextureHandle(), 1.0f);
  // Drops the calls recorded before this point, such as those from starting the device.
  gBlendDestinations.clear();
  e->renderObject(&state, nullptr);
  // The opening GL_ONE is set before the first particle, which then switches to inverse alpha. The
  // pattern inv inv add add inv add changes three more times, which makes five calls; equal
  // neighbours cause none.
  const std::vector<GLenum> want = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                    GL_ONE_MINUS_SRC_ALPHA, GL_ONE};
  EXPECT_EQ(gBlendDestinations, want);
}

}  // namespace
