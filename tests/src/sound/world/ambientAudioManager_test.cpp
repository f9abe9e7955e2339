// The ambient audio manager against a test world: interiors are scene-object doubles in the real
// client container (the manager's ray goes through the container's real castRay), the camera and
// the interior and water answers come from the test's table. Sounds are the real sound layer's.
#include <string>
#include <vector>

#include "game/gameConnection.h"
#include "sound/audio.h"
#include "sound/device/wiial.h"
#include "sound/world/ambientAudioManager.h"
#include "worldSoundFixture.h"

namespace wsound {
namespace {

// An interior double: a box from (-50, -50, 0) to (50, 50, 10) about its position, with the
// answers the manager asks of an interior.
class FakeInterior : public SceneObject {
  // Lets onAdd and onRemove chain to SceneObject under one name.
  typedef SceneObject Parent;

public:
  // Sets the network flags, type bit, box and position before the object is registered. The
  // position is only stored here; onAdd applies it through setTransform.
  explicit FakeInterior(const Point3F& at) {
    mNetworkFlags = GhostFlag;
    mTypeMask |= 0x8;
    mObjBox = Box3F(Point3F(-50, -50, 0), Point3F(50, 50, 10));
    MatrixF m(true);
    m.setPosition(at);
    mObjToWorld = m;
  }
  // The parent must succeed first: on failure the double never enters the scene, so the
  // container's ray cannot meet it. onRemove undoes the steps in reverse, leaving the scene before
  // the parent's removal.
  bool onAdd() override {
    if (!Parent::onAdd())
      return false;
    setTransform(mObjToWorld);
    addToScene();
    return true;
  }
  void onRemove() override {
    removeFromScene();
    Parent::onRemove();
  }
  // collideBox decides the hit and fills info. The object and face are then written over its
  // answer, so that a test picks the reported face through `surface`; -1 stands for a hit that
  // names no surface.
  bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override {
    if (!collideBox(start, end, info))
      return false;
    info->object = this;
    info->face = surface;
    return true;
  }

  // The answers below are plain fields read at the moment the manager asks, so a test may change
  // them on a registered interior and the next update sees the change.
  bool interior = true;
  S32 surface = 0;
  U32 surfaceFlags = 0;
  AudioProfile* profile = nullptr;
  bool alarm = false;
  AudioEnvironment* environment = nullptr;
  F32 insideScale = 1.0f;
};

// The lambdas in kTestWorld capture nothing, so what they answer has to live at namespace scope.
// These values outlast a test, which is why Ambient::SetUp resets them.
bool sHasCamera = true;
Point3F sCamera(0, 0, 0);
std::vector<SceneObject*> sWater;
bool sSubmerged = false;
AudioEnvironment* sWaterEnvironment = nullptr;

// Gives null for an object of another class. In the table below only the is-it-an-interior answer
// checks for that; the profile, alarm, environment, surface and scale answers dereference the
// result, so they need a FakeInterior.
FakeInterior* fake(SceneObject* obj) { return dynamic_cast<FakeInterior*>(obj); }

// The entries are matched by position, so their order must follow the members of
// AmbientAudioWorld. The ray entry is borrowed from the default world; the others answer from the
// variables above or from the FakeInterior passed in.
const AmbientAudioWorld kTestWorld = {
    [](F32 dt, MatrixF* m) {
      // The camera is asked for with a fixed time step, checked here on each call through this
      // table.
      EXPECT_FLOAT_EQ(dt, 0.032f);
      if (!sHasCamera)
        return false;
      m->identity();
      m->setPosition(sCamera);
      return true;
    },
    AmbientAudioManager::defaultWorld().castRay,
    [](SceneObject* o) { return fake(o) && fake(o)->interior; },
    [](SceneObject* o) { return fake(o)->profile; },
    [](SceneObject* o) { return fake(o)->alarm; },
    [](SceneObject* o) { return fake(o)->environment; },
    [](SceneObject* o, S32 surface) { return surface == fake(o)->surface ? fake(o)->surfaceFlags : 0u; },
    [](SceneObject* o, const Point3F&, F32* scale) {
      *scale = fake(o)->insideScale;
      return true;
    },
    [](Vector<SceneObject*>* list) {
      // Cleared first, so that a list the caller uses again does not gather the same water twice.
      list->clear();
      for (SceneObject* w : sWater)
        list->push_back(w);
    },
    [](SceneObject*) { return true; },
    [](SceneObject*, const Point3F&) { return sSubmerged; },
    [](SceneObject*) { return sWaterEnvironment; },
};

std::vector<std::string> sCreated;  // the profiles of the sounds made from profiles, in order

class Ambient : public WorldSound {
protected:
  // The base SetUp comes first because the datablocks below are made by script and need the
  // running console and sim. The world and the call tap set here are taken back by
  // WorldSound::TearDown.
  void SetUp() override {
    WorldSound::SetUp();
    sHasCamera = true;
    sCamera.set(0, 0, 0);
    sWater.clear();
    sSubmerged = false;
    sWaterEnvironment = nullptr;
    sCreated.clear();
    AmbientAudioManager::setWorld(&kTestWorld);
    // Only calls with `play` false are recorded, and a sound without a named profile shows as "?".
    // Tests compare sCreated to learn which sounds were made and in what order.
    alxSetCallTap([](const AudioProfile* p, U32, bool play) {
      if (!play)
        sCreated.push_back(p && p->getName() ? p->getName() : "?");
    });
    // HumA and HumB play the same file but differ in name, so sCreated can tell which interior a
    // sound came from. The alarm profiles are 3D, which gives their sounds a position to check.
    ev("datablock AudioDescription(LoopDesc) { volume = 1; isLooping = 1; };"
       "datablock AudioDescription(PowerDesc) { volume = 1; is3D = 1; maxDistance = 1000; };"
       "datablock AudioProfile(HumA) { filename = \"hum.wav\"; description = LoopDesc; };"
       "datablock AudioProfile(HumB) { filename = \"hum.wav\"; description = LoopDesc; };"
       "datablock AudioProfile(AlarmStart) { filename = \"tone.wav\"; description = PowerDesc; };"
       "datablock AudioProfile(AlarmEnd) { filename = \"tone.wav\"; description = PowerDesc; };"
       "datablock AudioEnvironment(Hall) { room = 5; };"
       "datablock AudioEnvironment(Underwater) { room = 22; };");
  }
  // The profile is looked up before registration, and a null name leaves the interior without an
  // ambient sound. The box reaches 50 to each side of `at`, so interiors more than 100 apart do
  // not overlap.
  FakeInterior* interior(const Point3F& at, const char* profile) {
    FakeInterior* i = new FakeInterior(at);
    if (profile)
      Sim::findObject(profile, i->profile);
    EXPECT_TRUE(i->registerObject());
    return i;
  }
  // The camera above `at` by `height`, and one update.
  static void updateAbove(const Point3F& at, F32 height) {
    // The height counts from the interior's base, not its top: 20 puts the camera 10 above the
    // roof.
    sCamera = at + Point3F(0, 0, height);
    gAmbientAudioManager.update();
  }
  // Returns -1 when the call writes nothing, which no expected gain equals.
  static F32 gainOf(U32 handle) {
    F32 g = -1;
    alxGetSourcef(handle, AL_GAIN_LINEAR, &g);
    return g;
  }
};

// The outside scale is one minus the interior's inside scale, here 1 - 0.75 = 0.25, and 1 when the
// ray finds no interior. The first two cases bracket the ray's reach of 2,000: 2010.5 - 10 =
// 2000.5 misses the top, 2009.5 - 10 = 1999.5 hits it. Flag 0x10 makes a hit count as outside;
// 0x2F has other bits set but not that one.
TEST_F(Ambient, OutsideScaleFromTheRayDown) {
  FakeInterior* a = interior(Point3F(0, 0, 0), "HumA");
  a->insideScale = 0.75f;
  struct Case {
    const char* name;
    F32 height;  // above the interior's base; its top is at 10
    U32 surfaceFlags;
    F32 scale;
    bool inside;
  } cases[] = {
      {"2,000.5 above the top", 2010.5f, 0, 1.0f, false},
      {"1,999.5 above the top", 2009.5f, 0, 0.25f, true},
      {"just above the top", 11.0f, 0, 0.25f, true},
      {"over a surface open to the sky", 11.0f, 0x10, 1.0f, false},
      {"over other surface flags", 11.0f, 0x2F, 0.25f, true},
  };
  for (const Case& c : cases) {
    a->surfaceFlags = c.surfaceFlags;
    sCamera.set(0, 0, c.height);
    F32 scale = -1;
    SceneObject* found = nullptr;
    ASSERT_TRUE(gAmbientAudioManager.getOutsideScale(&scale, &found)) << c.name;
    EXPECT_FLOAT_EQ(scale, c.scale) << c.name;
    EXPECT_EQ(found, c.inside ? a : nullptr) << c.name;
  }
  // A hit that names no surface: the previous answer stands.
  updateAbove(Point3F(0, 0, 0), 11.0f);
  // The update above leaves 0.25 and `a` as the previous answer. Recomputing from the new inside
  // scale would give 1 - 0.1 = 0.9, so reading 0.25 shows that the old answer was kept.
  a->surface = -1;
  a->insideScale = 0.1f;
  F32 scale = -1;
  SceneObject* found = nullptr;
  ASSERT_TRUE(gAmbientAudioManager.getOutsideScale(&scale, &found));
  EXPECT_FLOAT_EQ(scale, 0.25f);
  EXPECT_EQ(found, a);
}

// The boxes cover x from -50 to 50 and from 250 to 350, so the last position, x = 150, lies
// between them and counts as outside.
TEST_F(Ambient, InteriorToInteriorStopsTheFirstAndStartsTheSecondInOneUpdate) {
  interior(Point3F(0, 0, 0), "HumA");
  FakeInterior* b = interior(Point3F(300, 0, 0), "HumB");
  updateAbove(Point3F(0, 0, 0), 20);
  const U32 first = gAmbientAudioManager.getInteriorHandle();
  ASSERT_NE(first, 0u);
  EXPECT_FLOAT_EQ(gainOf(first), 1.0f) << "deep inside: gain 1 - 0";
  updateAbove(Point3F(300, 0, 0), 20);
  EXPECT_FALSE(alxIsValidHandle(first)) << "the first interior's sound stopped";
  EXPECT_EQ(gAmbientAudioManager.getInterior(), b);
  EXPECT_NE(gAmbientAudioManager.getInteriorHandle(), 0u);
  // Exactly one sound per interior: the change made the second without starting the first again.
  EXPECT_EQ(sCreated, (std::vector<std::string>{"HumA", "HumB"}));
  updateAbove(Point3F(150, 0, 0), 20);
  EXPECT_EQ(gAmbientAudioManager.getInteriorHandle(), 0u) << "outside: nothing of the manager's";
  EXPECT_EQ(gAmbientAudioManager.getInterior(), nullptr);
}

TEST_F(Ambient, AlarmSwitchesThePowerSoundsAndTheAmbientReturnsAfterTheEndSound) {
  // LoopDesc exists but is a description, and NoSuchProfile names nothing; both end as null. The
  // script function takes the end profile first and the start profile second.
  ev("setPowerAudioProfiles(LoopDesc, NoSuchProfile);");  // not profiles: null, nothing played
  EXPECT_EQ(gAmbientAudioManager.getAlarmEndProfile(), nullptr);
  EXPECT_EQ(gAmbientAudioManager.getAlarmStartProfile(), nullptr);
  ev("setPowerAudioProfiles(AlarmEnd, AlarmStart);");
  ASSERT_NE(gAmbientAudioManager.getAlarmStartProfile(), nullptr);
  EXPECT_EQ(gAmbientAudioManager.getAlarmEndProfile(), Sim::findObject("AlarmEnd"));
  // Away from zero, so that a position left at its default would fail the check below. The camera
  // hangs 20 higher, so a sound placed at the listener would fail too.
  const Point3F origin(3, 4, 0);
  FakeInterior* a = interior(origin, "HumA");
  updateAbove(origin, 20);
  const U32 ambient = gAmbientAudioManager.getInteriorHandle();
  ASSERT_NE(ambient, 0u);

  a->alarm = true;
  updateAbove(origin, 20);
  EXPECT_FALSE(alxIsValidHandle(ambient)) << "the alarm stops the ambient sound";
  EXPECT_EQ(gAmbientAudioManager.getInteriorHandle(), 0u);
  const U32 start = gAmbientAudioManager.getPowerHandle();
  ASSERT_NE(start, 0u);
  F32 x = 0, y = 0, z = 0;
  alxGetSource3f(start, AL_POSITION, &x, &y, &z);
  EXPECT_EQ(Point3F(x, y, z), origin) << "at the interior's origin";
  EXPECT_EQ(sCreated.back(), "AlarmStart");

  // The falling alarm is a change of its own: it replaces the start sound's handle with that of a
  // new end sound.
  a->alarm = false;
  updateAbove(origin, 20);
  const U32 end = gAmbientAudioManager.getPowerHandle();
  ASSERT_NE(end, 0u);
  EXPECT_NE(end, start);
  EXPECT_EQ(sCreated.back(), "AlarmEnd");
  EXPECT_EQ(gAmbientAudioManager.getInteriorHandle(), 0u) << "not while the end sound plays";

  // A hundred steps of 8 ms, well past the end of the 500 ms file.
  advance(800);  // the 0.5 s end sound starts and ends
  updateAbove(origin, 20);
  EXPECT_EQ(gAmbientAudioManager.getPowerHandle(), 0u) << "the first update after it clears it";
  EXPECT_EQ(gAmbientAudioManager.getInteriorHandle(), 0u);
  updateAbove(origin, 20);
  EXPECT_NE(gAmbientAudioManager.getInteriorHandle(), 0u) << "the second starts the ambient";
  EXPECT_EQ(sCreated.back(), "HumA");
}

TEST_F(Ambient, OutsideAmbienceEmittersFollowTheOutsideScaleOthersAreUntouched) {
  AudioEmitter* outsideServer =
      serverEmitter("OutsideHum", "fileName = \"hum.wav\"; is3D = 0; volume = 0.8;");
  AudioEmitter* insideServer = serverEmitter(
      "InsideHum", "fileName = \"hum.wav\"; is3D = 0; volume = 0.8; outsideAmbient = 0;");
  AudioEmitter* outside = ghostOf(outsideServer);
  AudioEmitter* inside = ghostOf(insideServer);
  ASSERT_TRUE(outside && inside);
  EXPECT_EQ(gAmbientAudioManager.getEmitterCount(), 2u);
  FakeInterior* a = interior(Point3F(0, 0, 0), nullptr);
  a->insideScale = 0.5f;

  updateAbove(Point3F(0, 0, 0), 20);
  EXPECT_FLOAT_EQ(gAmbientAudioManager.getOutsideScaleValue(), 0.5f);
  EXPECT_FLOAT_EQ(gainOf(outside->getHandle()), 0.4f);
  EXPECT_FLOAT_EQ(gainOf(inside->getHandle()), 0.8f);
  AudioEmitter* late = ghostOf(outsideServer);
  ASSERT_NE(late, nullptr);
  EXPECT_FLOAT_EQ(gainOf(late->getHandle()), 0.4f) << "an emitter added inside starts at the scale";
  late->deleteObject();

  // Beyond the box edge at x = 50, so the scale returns to 1 and the followed gain to the full
  // 0.8.
  updateAbove(Point3F(200, 0, 0), 20);
  EXPECT_FLOAT_EQ(gAmbientAudioManager.getOutsideScaleValue(), 1.0f);
  EXPECT_FLOAT_EQ(gainOf(outside->getHandle()), 0.8f);
  EXPECT_FLOAT_EQ(gainOf(inside->getHandle()), 0.8f);
}

// Failures: a deleted interior, a camera that goes away, a hit on something that is not an
// interior: the interior's sounds stop; without an answer the outside scale stays.
TEST_F(Ambient, DeletedInteriorLostCameraAndNonInteriorHitsStopTheSounds) {
  struct Case {
    const char* name;
    int fault;  // 0 interior deleted, 1 no camera, 2 hit on a non-interior
    // Once the interior is deleted the ray meets nothing, which is a real answer: outside, 1.0.
    // The other two faults give no answer, so 1 - 0.5 = 0.5 stays from the update before.
    F32 scaleAfter;
    bool logsError;
  } cases[] = {
      {"interior deleted", 0, 1.0f, false},
      {"camera gone", 1, 0.5f, false},
      {"not an interior", 2, 0.5f, true},
  };
  for (const Case& c : cases) {
    // The log is emptied per case, so an error line from one case cannot satisfy or spoil the
    // check of the next.
    clearLog();
    sHasCamera = true;
    FakeInterior* a = interior(Point3F(0, 0, 0), "HumA");
    a->insideScale = 0.5f;
    updateAbove(Point3F(0, 0, 0), 20);
    const U32 handle = gAmbientAudioManager.getInteriorHandle();
    ASSERT_NE(handle, 0u) << c.name;
    if (c.fault == 0)
      a->deleteObject();
    if (c.fault == 1)
      sHasCamera = false;
    if (c.fault == 2)
      a->interior = false;
    // Called directly, since the camera is to stay where it was and only the fault differs from
    // the update before.
    gAmbientAudioManager.update();
    EXPECT_FALSE(alxIsValidHandle(handle)) << c.name;
    EXPECT_EQ(gAmbientAudioManager.getInterior(), nullptr) << c.name;
    EXPECT_FLOAT_EQ(gAmbientAudioManager.getOutsideScaleValue(), c.scaleAfter) << c.name;
    EXPECT_EQ(logged("AmbientAudioManager::getOutsideScale: invalid interior on collision"),
              c.logsError)
        << c.name;
    if (c.fault != 0)
      a->deleteObject();
    // The camera has to be back before this update; without one the scale would stay at 0.5 and
    // not return to 1.
    sHasCamera = true;
    updateAbove(Point3F(500, 0, 0), 20);  // outside again for the next case
  }
}

// For an interior the level is one minus the outside scale held from before the update. The first
// update still sees 1.0 and gives 0; it leaves 1 - 0.75 = 0.25, so the second gives 0.75.
TEST_F(Ambient, EnvironmentOfTheInteriorOrOfTheWaterTheListenerIsIn) {
  FakeInterior* a = interior(Point3F(0, 0, 0), nullptr);
  Sim::findObject("Hall", a->environment);
  a->insideScale = 0.75f;
  updateAbove(Point3F(0, 0, 0), 20);
  EXPECT_EQ(gAmbientAudioManager.getEnvironment(), a->environment);
  EXPECT_FLOAT_EQ(gAmbientAudioManager.getEnvironmentLevel(), 0.0f)
      << "the level of the outside scale before this update's change (1.0)";
  updateAbove(Point3F(0, 0, 0), 20);
  EXPECT_FLOAT_EQ(gAmbientAudioManager.getEnvironmentLevel(), 0.75f);

  FakeInterior water(Point3F(900, 0, 0));  // never added: only handed out by the test world
  sWater.push_back(&water);
  Sim::findObject("Underwater", sWaterEnvironment);
  updateAbove(Point3F(500, 0, 0), 20);
  EXPECT_EQ(gAmbientAudioManager.getEnvironment(), nullptr) << "not submerged";
  sSubmerged = true;
  updateAbove(Point3F(500, 0, 0), 20);
  EXPECT_EQ(gAmbientAudioManager.getEnvironment(), sWaterEnvironment);
  // Water gives the full level whatever the outside scale: at scale 1 the interior's rule would
  // have given 0.
  EXPECT_FLOAT_EQ(gAmbientAudioManager.getEnvironmentLevel(), 1.0f);
  // The double lives on this test's stack, so the list must drop its pointer before the test
  // returns.
  sWater.clear();
}

// The engine's own camera answer: no server connection, or one that is not a game connection, or
// a game connection without control or camera object, is no camera.
TEST_F(Ambient, EngineCameraWithoutAGameConnectionOrObjectIsNoCamera) {
  // Asks the default table directly, not the test table that SetUp installed.
  const AmbientAudioWorld& w = AmbientAudioManager::defaultWorld();
  MatrixF m(true);
  NetConnection::setConnectionToServer(nullptr);
  EXPECT_FALSE(w.cameraTransform(0.032f, &m)) << "no connection";
  NetConnection* plain = new NetConnection;
  ASSERT_TRUE(plain->registerObject());
  NetConnection::setConnectionToServer(plain);
  EXPECT_FALSE(w.cameraTransform(0.032f, &m)) << "not a game connection";
  GameConnection* game = new GameConnection;
  ASSERT_TRUE(game->registerObject());
  NetConnection::setConnectionToServer(game);
  EXPECT_FALSE(w.cameraTransform(0.032f, &m)) << "no control or camera object";
  // Cleared before the deletes, so that the global server connection does not point at a deleted
  // object.
  NetConnection::setConnectionToServer(nullptr);
  plain->deleteObject();
  game->deleteObject();
}

}  // namespace
}  // namespace wsound
