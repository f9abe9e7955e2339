// Explosions: the datablock's checks and packet, and the client object's life on a connection
// to the server: delay and ending time, offset, camera shake, the burst, continuous emitters,
// sub-explosions, sound, light, size keys and the debris hook, through the real process list.
#include <cmath>
#include <string>
#include <vector>

#include "effectTestEnv.h"
#include "packetRoundTrip.h"
#include "console/console.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "fx/cameraFXMgr.h"
#include "fx/explosion.h"
#include "game/gameConnection.h"
#include "game/objects/staticShape.h"
#include "game/processList.h"
#include "math/mathUtils.h"
#include "scene/sceneGraph.h"
#include "sound/audio.h"

namespace {

// Checks the explosion datablock and runs client explosions on a GameConnection set as the
// connection to the server, without which an explosion refuses to register. Tests declare
// datablocks from script, build an object with explode() and let time pass with ticks(), which
// advances the client process list. Random generators, the camera effects, the sound tap and the
// debris hook are global, so the fixture resets the state it uses and removes its hooks
// afterwards. sPlayed gathers the sound profiles that the tap reports.
std::vector<const AudioProfile*> sPlayed;
void recordSound(const AudioProfile* profile, U32, bool play) {
  // Calls flagged as play and calls without a profile are ignored; the test for sounds counts what
  // remains.
  if (!play && profile)
    sPlayed.push_back(profile);
}

class ExplosionTest : public EffectTest {
protected:
  void SetUp() override {
    EffectTest::SetUp();
    // A fixed seed makes the drawn offsets and variances the same on each run.
    explosionRandom().setSeed(S32(0xDEADBEEFu));
    gCamFXMgr.clear();
    sPlayed.clear();
    alxSetCallTap(recordSound);
    mConnection = new GameConnection;
    ASSERT_TRUE(mConnection->registerObject());
    NetConnection::setConnectionToServer(mConnection);
    // Spark is declared first because Sparks refers to it by name. Its particles live 5000 ms,
    // longer than the explosions of about a second, so a burst can still be found while its
    // explosion lives.
    Con::evaluate("datablock ParticleData(Spark) { lifetimeMS = 5000; };"
                  "datablock ParticleEmitterData(Sparks) { particles = \"Spark\"; };");
  }
  void TearDown() override {
    alxSetCallTap(nullptr);
    ExplosionDebrisHooks::install(nullptr);
    // The connection must let go of the control object before it is deleted, or it would keep a
    // dangling pointer. The object was never registered, so a plain delete is enough.
    if (mControl) {
      mConnection->setControlObject(nullptr);
      delete mControl;
    }
    // The global pointer is cleared before the base class takes down what the connection lives in.
    NetConnection::setConnectionToServer(nullptr);
    gCamFXMgr.clear();
    EffectTest::TearDown();
  }

  ExplosionData* data(const char* name, const std::string& fields) {
    return datablock<ExplosionData>("ExplosionData", name, fields);
  }
  // A registered explosion at `at` facing up, or null when it refused.
  Explosion* explode(ExplosionData* d, const Point3F& at = Point3F(0, 0, 0),
                     const Point3F& normal = Point3F(0, 0, 1)) {
    Explosion* e = new Explosion;
    EXPECT_TRUE(e->onNewDataBlock(d));
    MatrixF m(true);
    m.setPosition(at);
    e->setTransform(m);
    e->setInitialState(at, normal, 1.0f);
    // An object that failed to register is still owned here and must be freed; after success the
    // sim knows it and its own life or deleteObject() ends it.
    if (!e->registerObject()) {
      delete e;
      return nullptr;
    }
    return e;
  }
  // One advance is 8 ms of an explosion's life, so 62 make 496 ms and 125 make 1000 ms.
  void ticks(U32 n) {
    for (U32 i = 0; i < n; i++)
      gClientProcessList.advanceObjects();
  }
  // Looks for an id instead of a pointer, because the explosion may have deleted itself during the
  // ticks.
  bool member(U32 id) {
    for (U32 i = 0; i < mConnection->size(); i++)
      if ((*mConnection)[i]->getId() == id)
        return true;
    return false;
  }
  // The emitters whose owner is `owner`: registered right after it (the sim hands out ids in
  // order; emitters belong to no group).
  static std::vector<ParticleEmitter*> emittersOf(U32 owner) {
    std::vector<ParticleEmitter*> found;
    // Ids are tried in rising order, so the result is in order of registration. The cast drops ids
    // that are free or belong to other classes, and the owner check drops emitters of another
    // explosion, such as a sub-explosion.
    for (U32 id = owner + 1; id < owner + 64; id++)
      if (ParticleEmitter* e = dynamic_cast<ParticleEmitter*>(Sim::findObject(id)))
        if (e->getOwnerId() == owner)
          found.push_back(e);
    return found;
  }
  bool warned(const std::string& text) {
    for (const std::string& line : tappedLines())
      if (line.find(text) != std::string::npos)
        return true;
    return false;
  }
  // A control object for the connection at `pos` (never registered: it only stands there).
  void controlAt(const Point3F& pos) {
    // mControl keeps the pointer for TearDown to delete and for tests that move the object later,
    // so a test may call this only once.
    mControl = new StaticShape;
    MatrixF m(true);
    m.setPosition(pos);
    mControl->setTransform(m);
    mConnection->setControlObject(mControl);
  }

  GameConnection* mConnection = nullptr;
  StaticShape* mControl = nullptr;
};

using fxtest::roundTrip;

TEST_F(ExplosionTest, ChecksClampInTheirOrderWithTheirWarnings) {
  // Each row breaks one rule and names the field that is corrected. Where a minimum exceeds its
  // maximum, the minimum gives way: 100 against 50 becomes 50, and the maximum stays.
  struct Row {
    const char* fields;
    const char* warning;
    F32 ExplosionData::*field;
    F32 want;
  } rows[] = {
      {"debrisThetaMin = -5;", "debrisThetaMin < 0.0", &ExplosionData::debrisThetaMin, 0},
      {"debrisThetaMax = 200;", "debrisThetaMax > 180.0", &ExplosionData::debrisThetaMax, 180},
      {"debrisThetaMin = 100; debrisThetaMax = 50;", "debrisThetaMin > debrisThetaMax",
       &ExplosionData::debrisThetaMin, 50},
      {"debrisPhiMin = -1;", "debrisPhiMin < 0.0", &ExplosionData::debrisPhiMin, 0},
      {"debrisPhiMax = 400;", "debrisPhiMax > 360.0", &ExplosionData::debrisPhiMax, 360},
      {"debrisPhiMin = 90; debrisPhiMax = 45;", "debrisPhiMin > debrisPhiMax",
       &ExplosionData::debrisPhiMin, 45},
      {"debrisVelocity = 0;", "debrisVelocity < 0.1", &ExplosionData::debrisVelocity, 0.1f},
      {"debrisVelocityVariance = 2000;", "debrisVelocityVariance > 1000",
       &ExplosionData::debrisVelocityVariance, 1000},
      {"playSpeed = 0.01;", "playSpeed < 0.05", &ExplosionData::playSpeed, 0.05f},
      {"offset = -1;", "offset < 0.0", &ExplosionData::offset, 0},
  };
  for (const Row& row : rows) {
    tapOn();
    ExplosionData* d = data("Clamped", row.fields);
    ASSERT_NE(d, nullptr) << row.fields << ": the checks never refuse";
    EXPECT_FLOAT_EQ(d->*row.field, row.want) << row.fields;
    EXPECT_TRUE(warned(std::string("ExplosionData(Clamped) ") + row.warning)) << row.fields;
    // Deleting the datablock frees the name Clamped for the next row.
    d->deleteObject();
  }
  // A second table is needed because a pointer to an S32 member has a different type from one to
  // an F32 member. A variance larger than its base is cut to the base: 200 on a lifetime of 100
  // becomes 100.
  struct IntRow {
    const char* fields;
    const char* warning;
    S32 ExplosionData::*field;
    S32 want;
  } ints[] = {
      {"debrisNum = 5000;", "debrisNum > 1000", &ExplosionData::debrisNum, 1000},
      {"debrisNumVariance = 5000;", "debrisNumVariance > 1000", &ExplosionData::debrisNumVariance,
       1000},
      {"lifetimeMS = 0;", "lifetimeMS < 1", &ExplosionData::lifetimeMS, 1},
      {"lifetimeMS = 100; lifetimeVariance = 200;", "lifetimeVariance > lifetimeMS",
       &ExplosionData::lifetimeVariance, 100},
      {"delayMS = -3;", "delayMS < 0", &ExplosionData::delayMS, 0},
      {"delayMS = 10; delayVariance = 20;", "delayVariance > delayMS",
       &ExplosionData::delayVariance, 10},
  };
  for (const IntRow& row : ints) {
    tapOn();
    ExplosionData* d = data("Clamped", row.fields);
    ASSERT_NE(d, nullptr) << row.fields;
    EXPECT_EQ(d->*row.field, row.want) << row.fields;
    EXPECT_TRUE(warned(std::string("ExplosionData(Clamped) ") + row.warning)) << row.fields;
    d->deleteObject();
  }
  tapOn();
  ExplosionData* d = data("Flat", "explosionScale = \"0 1 1\";");
  ASSERT_NE(d, nullptr);
  // Only the component below the limit is raised; the other two keep their values.
  EXPECT_EQ(d->explosionScale, Point3F(0.01f, 1, 1));
  EXPECT_TRUE(warned("ExplosionData(Flat)::onAdd: ExplosionScale components must be >= 0.01"));
}

TEST_F(ExplosionTest, UnresolvedIdsAreLoggedInHexAndLeftEmpty) {
  // This object is in the state a packet leaves behind: ids are filled in and the pointers are
  // still empty. Registering it makes the checks look the ids up, and none of these four exists.
  ExplosionData copy;
  copy.debrisID = 0x3ff;
  copy.emitterIDList[2] = 0x3fe;
  copy.explosionIDList[4] = 0x3fd;
  copy.particleEmitterId = 0x3fc;
  tapOn();
  ASSERT_TRUE(copy.registerObject()) << "the checks never refuse";
  EXPECT_TRUE(warned("ExplosionData::onAdd: Invalid packet, bad datablockId(debris): 0x3ff"));
  EXPECT_TRUE(
      warned("ExplosionData::onAdd: Invalid packet, bad datablockId(particle emitter): 0x3fe"));
  EXPECT_TRUE(warned("ExplosionData::onAdd: Invalid packet, bad datablockId(explosion): 0x3fd"));
  EXPECT_TRUE(warned("Error, unable to load particle emitter for explosion datablock"));
  EXPECT_EQ(copy.debrisList, nullptr);
  EXPECT_EQ(copy.emitterList[2], nullptr);
  // The object lives on the stack, so it must leave the sim before the function returns.
  copy.unregisterObject();
}

TEST_F(ExplosionTest, PacketQuantisesAndRoundTripsBitForBit) {
  ExplosionData* plain = data("Plain", "");
  ExplosionData* keyed = data("Keyed", "times[1] = 0.5; times[2] = 1; sizes[1] = \"2 2 2\";");
  ExplosionData* scaled = data("Scaled", "explosionScale = \"2 1 1\";");
  ExplosionData* timed =
      data("Timed", "lifetimeMS = 1000; delayMS = 20; playSpeed = 1; particleEmitter = Sparks;"
                    "lightStartRadius = 10; lightEndRadius = 3.3; subExplosion[3] = Plain;"
                    "lightStartColor = \"0.5 0.25 1 0.5\"; sizes[0] = \"0.53 1.07 2.29\";");
  ASSERT_TRUE(plain && keyed && scaled && timed);
  // Each variant differs from Plain in one feature, so the difference in packet length is the cost
  // of that feature alone.
  S32 plainBits = 0, keyedBits = 0, scaledBits = 0;
  ExplosionData a, b, c, d;
  EXPECT_TRUE(roundTrip(plain, &a, &plainBits));
  EXPECT_TRUE(roundTrip(keyed, &b, &keyedBits));
  EXPECT_TRUE(roundTrip(scaled, &c, &scaledBits));
  EXPECT_TRUE(roundTrip(timed, &d));
  // One more key costs 8 bits for its time and 14 for each of three size components, 50 bits
  // together.
  EXPECT_EQ(keyedBits - plainBits, 8 + 3 * 14) << "count 2 for the defaults, 3 for 0 0.5 1 1";
  EXPECT_EQ(scaledBits - plainBits, 3 * 16) << "explosionScale 1 1 1 is the flag alone";
  EXPECT_EQ(b.sizes[1], Point3F(2, 2, 2));
  // 1000 / 32 is 31.25, cut to 31 units, and 31 * 32 gives 992. The delay of 20 ms is less than
  // one unit and becomes 0.
  EXPECT_EQ(d.lifetimeMS, 992) << "31 units of 32 ms";
  EXPECT_EQ(d.delayMS, 0);
  EXPECT_EQ(d.playSpeed, 1.0f) << "20 / 20";
  // The receiver is not registered here, so references are compared as ids and not as pointers.
  EXPECT_EQ(d.particleEmitterId, timed->particleEmitter->getId());
  EXPECT_EQ(d.explosionIDList[3], plain->getId());
  EXPECT_EQ(d.explosionIDList[2], 0u);
  // The tolerance is one step of an 8-bit value spread over 0 to 20, about 0.08.
  EXPECT_NEAR(d.lightStartRadius, 10.0f, 20.0f / 255.0f);
  EXPECT_NEAR(d.lightEndRadius, 3.3f, 20.0f / 255.0f);
  EXPECT_NEAR(d.lightStartColor.green, 0.25f, 1.0f / 127.0f);
  // The sender's alpha was 0.5, so a 1 here is the receiver's own default.
  EXPECT_EQ(d.lightStartColor.alpha, 1.0f) << "alpha is not sent";
  EXPECT_FLOAT_EQ(d.sizes[0].x, 0.53f) << "a hundredth just below its step is not lost";
  EXPECT_FLOAT_EQ(d.sizes[0].z, 2.29f);

  // Keys beyond the count keep the receiver's defaults.
  ExplosionData* cut = data("Cut", "times[2] = 0.5; sizes[2] = \"3 3 3\";");
  ExplosionData e;
  EXPECT_TRUE(roundTrip(cut, &e));
  // The default times[1] of 1 already ends the list after two keys, so the third key's 0.5 and its
  // size are not sent.
  EXPECT_EQ(e.times[2], 1.0f);
  EXPECT_EQ(e.sizes[2], Point3F(1, 1, 1));
}

TEST_F(ExplosionTest, LifeDelayAndTheBurst) {
  struct Row {
    const char* what;
    const char* fields;
    U32 aliveAt;      // ticks after which it is still a member of the connection
    U32 goneAt;       // ticks after which it is gone
    bool explodes;    // whether its burst ever appears
  } rows[] = {
      {"a life of 1000 ms", "lifetimeMS = 1000; particleEmitter = Sparks;", 62, 125, true},
      {"a delay beyond the life", "lifetimeMS = 1000; delayMS = 2000; particleEmitter = Sparks;",
       124, 125, false},
      {"a delay within the life", "lifetimeMS = 1000; delayMS = 400; particleEmitter = Sparks;",
       100, 125, true},
  };
  for (const Row& row : rows) {
    Explosion* e = explode(data("Life", row.fields));
    ASSERT_NE(e, nullptr) << row.what;
    // The id is saved now because the pointer is no longer valid once the explosion has ended
    // itself.
    const U32 id = e->getId();
    ticks(row.aliveAt);
    EXPECT_TRUE(member(id)) << row.what;
    // At 8 ms a tick the third row is looked at after 800 ms, well past its delay of 400 ms. In
    // the second row the life of 1000 ms ends before the delay of 2000 ms, so no emitter may exist
    // even after 992 ms.
    EXPECT_EQ(!emittersOf(id).empty(), row.explodes) << row.what;
    // The remaining ticks bring each row to 125 in total, exactly 1000 ms, which must already be
    // enough to remove it.
    ticks(row.goneAt - row.aliveAt);
    EXPECT_EQ(Sim::findObject(id), nullptr) << row.what;
    // The next row declares its own Life, so this one has to go first.
    Sim::findObject("Life")->deleteObject();
  }
  // Without a connection to a server nothing is added.
  NetConnection::setConnectionToServer(nullptr);
  EXPECT_EQ(explode(data("Orphan", "")), nullptr);
}

TEST_F(ExplosionTest, OffsetShakeAndTheControlChain) {
  struct OffsetRow {
    F32 offset;
    F32 moved;
  } offsets[] = {{0.0005f, 0.0f}, {2.0f, 2.0f}};
  for (const OffsetRow& row : offsets) {
    // std::to_string writes six decimals, so the small offset reaches the script as 0.000500 and
    // is not rounded to 0. It must still leave the explosion where it is.
    Explosion* e = explode(data("Off", "offset = " + std::to_string(row.offset) + ";"),
                           Point3F(1, 2, 3), Point3F(1, 0, 0));
    ASSERT_NE(e, nullptr);
    const Point3F moved = e->getPosition() - Point3F(1, 2, 3);
    // The direction is random but the distance is not, so the length is checked against the offset
    // and the direction only against the side the normal faces.
    EXPECT_NEAR(moved.len(), row.moved, 1e-4f) << row.offset;
    EXPECT_GE(moved.x, 0.0f) << "y of the drawn vector lies along the normal";
    e->deleteObject();
    Sim::findObject("Off")->deleteObject();
  }

  controlAt(Point3F(5, 0, 0));
  ExplosionData* d = data("Shaky", "shakeCamera = 1; camShakeRadius = 10; camShakeAmp = \"3 6 9\";"
                                   "camShakeDuration = 2; camShakeFalloff = 4;");
  ASSERT_NE(explode(d), nullptr);
  ASSERT_EQ(gCamFXMgr.getCount(), 1u) << "5 units inside a radius of 10";
  const CameraShake* shake = dynamic_cast<const CameraShake*>(gCamFXMgr.getFX(0));
  ASSERT_NE(shake, nullptr);
  // With distance 5 and radius 10 the divisor is (1 + 10 * 5 / 10)^2 = 36, so amplitudes 3 and 9
  // start at about 0.083 and 0.25.
  EXPECT_NEAR(shake->getStartAmplitude().x, 3.0f / 36.0f, 1e-6f) << "amplitude / (1 + 10 d / R)^2";
  EXPECT_NEAR(shake->getStartAmplitude().z, 9.0f / 36.0f, 1e-6f);
  EXPECT_EQ(shake->getDuration(), 2.0f);
  EXPECT_EQ(shake->getFalloff(), 4.0f);
  MatrixF far(true);
  far.setPosition(Point3F(10, 0, 0));
  mControl->setTransform(far);
  ASSERT_NE(explode(d), nullptr);
  // The manager is never updated here, so the first shake is still in it; an unchanged count means
  // the second explosion added none.
  EXPECT_EQ(gCamFXMgr.getCount(), 1u) << "no shake at the radius";
}

struct Launch {
  DebrisData* data;
  Point3F start;
  Point3F velocity;
};
std::vector<Launch> sLaunched;
bool sLaunchFails = false;
bool recordLaunch(DebrisData* data, const MatrixF&, const Point3F& start, const Point3F& vel) {
  // The launch is recorded even when failure is to be reported, and the return value tells the
  // explosion whether the debris could be registered.
  sLaunched.push_back({data, start, vel});
  return !sLaunchFails;
}

TEST_F(ExplosionTest, DebrisGoesThroughTheHookAndItsDrawsHappenWithout) {
  Con::evaluate("datablock DebrisData(Chunk) { category = \"\"; };");
  ExplosionData* d = data("Rubble", "debris = Chunk; debrisNum = 3; debrisVelocity = 4;"
                                    "debrisVelocityVariance = 1; debrisThetaMax = 30;");
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->debrisList, nullptr);

  // The sequences after an explosion are the same with and without a hook.
  explosionRandom().setSeed(99);
  // Two generators are involved, so both are seeded before each of the two explosions.
  MathUtils::qvRandom.setSeed(7);
  ASSERT_NE(explode(d, Point3F(0, 0, 10)), nullptr);
  // The seed left behind shows how far a generator has moved; equal seeds later mean that the same
  // draws were made with and without the hook.
  const S32 withoutHook = explosionRandom().getSeed();
  const S32 dirsWithout = MathUtils::qvRandom.getSeed();

  // The table is static because only its address is installed, and it has to stay valid until
  // TearDown removes it.
  static const ExplosionDebrisHooks::Table kHook = {recordLaunch};
  ExplosionDebrisHooks::install(&kHook);
  sLaunched.clear();
  explosionRandom().setSeed(99);
  MathUtils::qvRandom.setSeed(7);
  ASSERT_NE(explode(d, Point3F(0, 0, 10)), nullptr);
  EXPECT_EQ(explosionRandom().getSeed(), withoutHook);
  EXPECT_EQ(MathUtils::qvRandom.getSeed(), dirsWithout);
  // Without a count variance exactly debrisNum pieces fly. A velocity of 4 with variance 1 gives
  // speeds from 3 to 5.
  ASSERT_EQ(sLaunched.size(), 3u);
  for (const Launch& l : sLaunched) {
    EXPECT_EQ(l.data, d->debrisList);
    EXPECT_EQ(l.start, Point3F(0, 0, 10.5f)) << "raised by half a unit";
    EXPECT_GE(l.velocity.len(), 3.0f - 1e-4f);
    EXPECT_LE(l.velocity.len(), 5.0f + 1e-4f);
    // The cosine of 30 degrees is about 0.866, so a piece inside the cone has at least that share
    // of its speed along z.
    EXPECT_GT(l.velocity.z, l.velocity.len() * 0.86f) << "within 30 degrees of the normal";
  }

  sLaunchFails = true;
  tapOn();
  // A failed launch only logs a warning; the explosion itself must still register.
  ASSERT_NE(explode(d), nullptr);
  // The flag is at file scope and would otherwise make the launches further down fail too.
  sLaunchFails = false;
  EXPECT_TRUE(warned("Could not register debris for class: Rubble"));

  // A variance beyond the count: the drawn count is often below 1, and then nothing flies.
  ExplosionData* few = data("Few", "debris = Chunk; debrisNum = 1; debrisNumVariance = 6;");
  // A count of 1 with variance 6 ranges from -5 to 7, so no explosion may launch more than 7
  // pieces, and some of the 40 must launch none.
  U32 most = 0, none = 0;
  for (int i = 0; i < 40; i++) {
    sLaunched.clear();
    Explosion* e = explode(few);
    ASSERT_NE(e, nullptr);
    most = getMax(most, U32(sLaunched.size()));
    none += sLaunched.empty();
    e->deleteObject();
  }
  EXPECT_LE(most, 7u);
  EXPECT_GT(none, 0u);
}

TEST_F(ExplosionTest, ExplodeWithoutAShapeStillSoundsBurstsLightsAndSpawns) {
  Con::evaluate("datablock AudioDescription(BangDesc) { volume = 1; };"
                "datablock AudioProfile(Bang) { filename = \"bang.wav\"; description = BangDesc; };");
  ExplosionData* sub = data("Sub", "delayMS = 300;");
  ExplosionData* d = data("Full", "soundProfile = Bang; particleEmitter = Sparks;"
                                  "particleDensity = 7; emitter[1] = Sparks; subExplosion[0] = Sub;"
                                  "lightStartRadius = 2; lightEndRadius = 10;"
                                  "lightStartColor = \"1 0 0 1\"; lightEndColor = \"0 0 1 1\";");
  ASSERT_TRUE(sub && d);
  // Full has no delay, so the explosion takes place while it registers, and its sound, emitters,
  // light and sub-explosion can be checked without a tick.
  Explosion* e = explode(d);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->isActive());
  EXPECT_EQ(e->getShapeInstance(), nullptr) << "nothing to draw";
  ASSERT_EQ(sPlayed.size(), 1u);
  EXPECT_STREQ(sPlayed[0]->getName(), "Bang");
  const std::vector<ParticleEmitter*> owned = emittersOf(e->getId());
  ASSERT_EQ(owned.size(), 2u) << "the burst and one continuous emitter";
  // Slots keep their index: only emitter[1] was declared, so slot 0 stays empty. The burst is
  // registered before the continuous emitter and is therefore owned[0].
  EXPECT_EQ(e->getEmitter(0), nullptr);
  ASSERT_EQ(e->getEmitter(1), owned[1]);
  ParticleEmitter* burst = owned[0];
  // explode() passes a fade of 1, so the density of 7 gives exactly 7 particles.
  EXPECT_EQ(burst->getParticleCount(), 7u) << "particleDensity x fade";

  U32 subs = 0;
  // The connection holds both explosions; only one that uses Sub and is still inactive, waiting
  // for its 300 ms, is counted.
  for (U32 i = 0; i < mConnection->size(); i++)
    if (Explosion* s = dynamic_cast<Explosion*>((*mConnection)[i]))
      subs += s->getExplosionData() == sub && !s->isActive();
  EXPECT_EQ(subs, 1u) << "the sub-explosion waits for its own delay";

  // The light moves over the life: half-way after 500 of 1000 ms.
  bool inSet = false;
  for (U32 i = 0; i < Sim::gLightSet->size(); i++)
    inSet |= (*Sim::gLightSet)[i] == e;
  EXPECT_TRUE(inSet);
  ticks(62);  // 496 ms
  LightManager* lights = gClientSceneGraph->getLightManager();
  // The light's values are read after this call, which brings them up to the elapsed time. At 496
  // of 1000 ms the radius is 2 + 8 * 0.496 = 5.968, and blue has risen from 0 to 0.496.
  e->registerLights(lights, false);
  EXPECT_EQ(e->getLight().mType, S32(LightInfo::Point));
  EXPECT_NEAR(e->getLight().mRadius, 2.0f + 8.0f * 0.496f, 1e-4f);
  EXPECT_NEAR(e->getLight().mColor.blue, 0.496f, 1e-4f);
  EXPECT_TRUE(lights->qvIsGlobalLight(const_cast<LightInfo*>(&e->getLight())));

  // An ending time of 0 (life minus variance) must not hand NaN to the light manager.
  ExplosionData* instant = data("Instant", "lightStartRadius = 1; lightEndRadius = 2;");
  // The checks at registration raise a lifetime below 1 to 1, so 0 can only be set afterwards.
  // Dividing elapsed time by an ending time of 0 would be 0 / 0 in both the light and the size
  // keys.
  instant->lifetimeMS = 0;  // as a packet can leave it after the checks
  Explosion* z = explode(instant);
  ASSERT_NE(z, nullptr);
  ASSERT_EQ(z->getEndingMS(), 0u);
  z->registerLights(lights, false);
  EXPECT_FALSE(std::isnan(z->getLight().mRadius));
  EXPECT_FALSE(std::isnan(z->currentKeyScale().x));
  // The id is taken before the tick, as the object does not survive it.
  const U32 zid = z->getId();
  ticks(1);
  EXPECT_EQ(Sim::findObject(zid), nullptr) << "gone at the first tick";
}

TEST_F(ExplosionTest, SizeKeysInterpolateAndEqualKeysTakeTheLaterOne) {
  ExplosionData* d = data("Keys", "lifetimeMS = 800; times[0] = 0; times[1] = 0.5; times[2] = 0.5;"
                                  "times[3] = 1; sizes[0] = \"0 0 0\"; sizes[1] = \"2 2 2\";"
                                  "sizes[2] = \"4 4 4\"; sizes[3] = \"8 8 8\";");
  Explosion* e = explode(d);
  ASSERT_NE(e, nullptr);
  struct Row {
    U32 ticks;  // 8 ms each, from the last row
    F32 size;
  } rows[] = {{25, 1.0f}, {25, 2.0f}, {25, 6.0f}};  // at 0.25, 0.5 (the first key reaching it), 0.75
  // With a life of 800 ms, 25 ticks are a quarter of it. At 0.25 the size is half-way from 0 to 2,
  // at 0.5 it is the 2 of the first key there, and at 0.75 it is half-way from 4 to 8, which
  // starts at the later key of the equal pair.
  for (const Row& row : rows) {
    ticks(row.ticks);
    EXPECT_NEAR(e->currentKeyScale().x, row.size, 1e-5f) << e->getElapsedMS();
  }
  // Two keys at 0 met exactly at the start: 0 / 0 is not taken, the later key is.
  ExplosionData* equal = data("Equal", "times[0] = 0; times[1] = 0; sizes[0] = \"1 1 1\";"
                                       "sizes[1] = \"3 3 3\";");
  Explosion* start = explode(equal);
  ASSERT_NE(start, nullptr);
  // No tick has passed, so the elapsed time is 0 and both keys at 0 match; the size must come from
  // the second.
  EXPECT_EQ(start->currentKeyScale(), Point3F(3, 3, 3));
}

}  // namespace
