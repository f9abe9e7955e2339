// The audio emitter: what its ghost update sends (against a stream written with the same
// BitStream calls in the documented row order), what a ghost accepts, which changes rebuild or
// only adjust the ghost's sound, and the counted loop's countdown.
#include <string.h>

#include "core/bitStream.h"
#include "sound/audio.h"
#include "sound/device/wiial.h"
#include "worldSoundFixture.h"

namespace wsound {
namespace {

using E = AudioEmitter;

// A rotation whose y axis is `y` (one of the unit axes), placed at `pos`.
MatrixF withYAxis(const Point3F& y, const Point3F& pos) {
  MatrixF m(true);
  const Point3F x = y.x != 0 ? Point3F(0, -1, 0) : Point3F(1, 0, 0);
  Point3F z;
  mCross(x, y, &z);
  m.setColumn(0, x);
  m.setColumn(1, y);
  m.setColumn(2, z);
  m.setPosition(pos);
  return m;
}

// The initial update of a default emitter with only a file name: the transform, the file name,
// the cone vector unless the y axis is (0, 0, 1), and the feedback byte; nothing else.
TEST_F(WorldSound, InitialUpdateOfAFileOnlyEmitterSendsOnlyWhatDiffersFromTheDefaults) {
  struct Case {
    Point3F yAxis;
    bool coneSent;
  } cases[] = {{Point3F(0, 1, 0), true}, {Point3F(0, 0, 1), false}};
  for (const Case& c : cases) {
    AudioEmitter* e = serverEmitter("Plain", "fileName = \"tone.wav\";");
    ASSERT_NE(e, nullptr);
    e->setTransform(withYAxis(c.yAxis, Point3F(1, 2, 3)));
    EXPECT_EQ(e->getPlaySettings().coneVector, c.yAxis) << "the y axis is the cone vector";
    const U32 bits = pack(e, E::InitialUpdateMask | E::TransformUpdateMask);

    U8 expected[1024] = {};
    BitStream x(expected, sizeof(expected));
    x.writeFlag(true);  // initial
    x.writeFlag(true);
    x.writeAffineTransform(e->getTransform());
    x.writeFlag(false);  // profile
    x.writeFlag(false);  // description
    x.writeFlag(true);
    x.writeString(e->getFileName(), 255);
    for (int i = 0; i < 10; i++)  // use-profile flag, volume .. outside cone volume
      x.writeFlag(false);
    if (x.writeFlag(c.coneSent)) {
      x.write(c.yAxis.x);
      x.write(c.yAxis.y);
      x.write(c.yAxis.z);
    }
    for (int i = 0; i < 5; i++)  // loop count, both gaps, type, outside ambient
      x.writeFlag(false);
    x.write(U8(1));
    EXPECT_EQ(bits, U32(x.getBitPosition())) << "y axis " << c.yAxis.z;
    EXPECT_EQ(memcmp(buf, expected, (bits + 7) / 8), 0) << "y axis " << c.yAxis.z;
    e->deleteObject();
  }
}

TEST_F(WorldSound, UseProfileDescriptionWithoutAProfileGoesOutAsFalse) {
  AudioEmitter* e = serverEmitter("NoProfile", "fileName = \"tone.wav\"; useProfileDescription = 1;");
  ASSERT_NE(e, nullptr);
  GhostEmitter ghost;
  pack(e, E::InitialUpdateMask, &ghost);
  EXPECT_FALSE(ghost.getUseProfileDescription());
  EXPECT_EQ(ghost.getDirtyMask(), U32(E::Transform | E::Filename | E::UseProfileDescription))
      << "the flag is sent (false), the embedded settings only where they differ (none here)";
  EXPECT_TRUE(e->getUseProfileDescription()) << "the server's field is left as set";
}

// Values a ghost accepts: gaps below 0 and types outside 0..31 become 0.
TEST_F(WorldSound, ReceivedGapsBelowZeroAndTypesOutsideTheChannelsBecomeZero) {
  struct Case {
    S32 minGap, maxGap, type;
    S32 wantMin, wantMax, wantType;
  } cases[] = {
      {-5, 0, 0, 0, 0, 0},   {0, -5, 0, 0, 0, 0},     {100, 250, 0, 100, 250, 0},
      {0, 0, 40, 0, 0, 0},   {0, 0, 32, 0, 0, 0},     {0, 0, -3, 0, 0, 0},
      {0, 0, 31, 0, 0, 31},
  };
  for (const Case& c : cases) {
    AudioEmitter server;  // never added: its fields go out as set
    server.mFileName = StringTable->insert("tone.wav");
    server.mDescription.minLoopGap = c.minGap;
    server.mDescription.maxLoopGap = c.maxGap;
    server.mDescription.type = c.type;
    GhostEmitter ghost;
    pack(&server, E::InitialUpdateMask, &ghost);
    const Audio::Description& d = ghost.getPlaySettings();
    EXPECT_EQ(d.minLoopGap, c.wantMin) << c.minGap << " " << c.maxGap << " " << c.type;
    EXPECT_EQ(d.maxLoopGap, c.wantMax) << c.minGap << " " << c.maxGap << " " << c.type;
    EXPECT_EQ(d.type, c.wantType) << c.minGap << " " << c.maxGap << " " << c.type;
  }
}

TEST_F(WorldSound, ServerCorrectsTheGapsAndTheVolume) {
  AudioEmitter* e =
      serverEmitter("Gaps", "fileName = \"tone.wav\"; minLoopGap = 300; maxLoopGap = 100; "
                            "volume = 2; loopCount = -7; type = 40;");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(ev("return Gaps.minLoopGap SPC Gaps.maxLoopGap SPC Gaps.volume SPC Gaps.loopCount;"),
            "300 300 1 -1");
  EXPECT_EQ(ev("return Gaps.type;"), "40") << "the type is left to the ghost";
}

// Which changes rebuild the ghost's sound and which only adjust it.
TEST_F(WorldSound, PriorityIsSentButNeitherRebuildsNorAdjustsAMoveAdjusts) {
  AudioEmitter* server = serverEmitter("Edited", "fileName = \"tone.wav\";");
  ASSERT_NE(server, nullptr);
  server->setTransform(MatrixF(true));  // the cone vector follows the y axis from here on
  AudioEmitter* ghost = ghostOf(server);
  ASSERT_NE(ghost, nullptr);
  const U32 first = ghost->getHandle();
  ASSERT_NE(first, 0u);
  alxSourcef(first, AL_GAIN_LINEAR, 0.3f);  // as the ambient manager would
  auto gain = [&] {
    F32 g = -1;
    alxGetSourcef(ghost->getHandle(), AL_GAIN_LINEAR, &g);
    return g;
  };

  server->inspectPreApply();
  server->mDescription.priority = 0.5f;
  server->inspectPostApply();
  EXPECT_EQ(server->getDirtyMask(), U32(E::Priority));
  pack(server, E::DirtyUpdateMask, ghost);
  EXPECT_EQ(ghost->getPlaySettings().priority, 0.5f) << "the priority is sent";
  GhostEmitter second;  // a second client's ghost: the same change reaches it
  pack(server, E::DirtyUpdateMask, &second);
  EXPECT_EQ(second.getPlaySettings().priority, 0.5f);
  EXPECT_EQ(second.getDirtyMask(), U32(E::Priority));
  EXPECT_EQ(ghost->getHandle(), first) << "no rebuild";
  EXPECT_EQ(gain(), 0.3f) << "no adjustment";

  server->inspectPreApply();
  server->mDescription.volume = 0.6f;
  server->inspectPostApply();
  pack(server, E::DirtyUpdateMask, ghost);
  EXPECT_EQ(ghost->getHandle(), first) << "a volume change adjusts";
  EXPECT_EQ(gain(), 0.6f);

  const MatrixF moved = withYAxis(Point3F(1, 0, 0), Point3F(5, 6, 7));
  server->setTransform(moved);
  EXPECT_EQ(server->getPlaySettings().coneVector, Point3F(1, 0, 0)) << "the cone re-aimed";
  pack(server, E::TransformUpdateMask, ghost);
  EXPECT_EQ(ghost->getHandle(), first) << "a move adjusts";
  F32 x = 0, y = 0, z = 0;
  alxGetSource3f(first, AL_POSITION, &x, &y, &z);
  EXPECT_EQ(Point3F(x, y, z), Point3F(5, 6, 7));
  alxGetSource3f(first, AL_DIRECTION, &x, &y, &z);
  EXPECT_NEAR(x, 1.0f, 1e-5f) << "the direction is the y axis (through the sent rotation)";
  EXPECT_NEAR(y, 0.0f, 1e-5f);
  EXPECT_NEAR(z, 0.0f, 1e-5f);

  server->inspectPreApply();
  server->mDescription.is3D = false;
  server->inspectPostApply();
  pack(server, E::DirtyUpdateMask, ghost);
  EXPECT_NE(ghost->getHandle(), first) << "is3D rebuilds";
  EXPECT_NE(ghost->getHandle(), 0u);
  EXPECT_FALSE(alxIsValidHandle(first)) << "the first sound was stopped";
}

// "loopCount" 2 with gaps 0: every loop event counts down first, also one that finds the play
// still running (and looks again 50 ms later); at 0 the replays end.
TEST_F(WorldSound, CountedLoopCountsDownOncePerEventRechecksIncluded) {
  struct Case {
    const char* name;
    const char* states;  // per event: 'p' the play still runs, 'e' it has ended
    S32 counters[3];
    U32 plays;
  } cases[] = {
      {"every play ended", "eee", {1, 0, 0}, 3},
      {"a re-check first", "pee", {1, 0, 0}, 2},
  };
  for (const Case& c : cases) {
    AudioEmitter* server =
        serverEmitter("Counted", "fileName = \"tone.wav\"; is3D = 0; loopCount = 2;");
    ASSERT_NE(server, nullptr);
    AudioEmitter* ghost = ghostOf(server);
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->getLoopCounter(), 2) << c.name;
    EXPECT_NE(ghost->getLoopEventId(), 0u) << c.name << ": the next play is scheduled";
    U32 plays = 1;
    U32 handle = ghost->getHandle();
    ASSERT_NE(handle, 0u);
    for (int i = 0; i < 3; i++) {
      if (c.states[i] == 'p') {
        alxUpdate();  // the update after the play starts the device source
        ALint state = 0;
        alGetSourcei(alxFindSource(handle), AL_SOURCE_STATE, &state);
        ASSERT_EQ(state, AL_PLAYING) << c.name;
      } else {
        alxStop(handle);
      }
      const U32 event = ghost->getLoopEventId();
      ghost->processLoopEvent();
      EXPECT_EQ(ghost->getLoopCounter(), c.counters[i]) << c.name << ", event " << i;
      if (c.states[i] == 'p') {
        EXPECT_NE(ghost->getLoopEventId(), event) << c.name << ": looked at again";
      }
      if (ghost->getHandle() != handle) {
        plays++;
        handle = ghost->getHandle();
      }
    }
    EXPECT_EQ(plays, c.plays) << c.name;
    server->deleteObject();
    ghost->deleteObject();
  }
}

// The gapped loop on the sim clock: each next play is due after the length, the shortest gap and
// a drawn gap; 300 and 300 give 1,100 ms from play to play (seen at the end of an 8 ms step).
TEST_F(WorldSound, GappedLoopReplaysAfterLengthAndBothGaps) {
  AudioEmitter* server =
      serverEmitter("Gapped", "fileName = \"tone.wav\"; is3D = 0; minLoopGap = 300; "
                              "maxLoopGap = 100;");
  ASSERT_NE(server, nullptr);
  AudioEmitter* ghost = ghostOf(server);
  ASSERT_NE(ghost, nullptr);
  std::vector<U32> starts = {Sim::getCurrentTime()};
  U32 handle = ghost->getHandle();
  for (U32 t = 0; t < 3400; t += 8) {
    advance(8);
    if (ghost->getHandle() != handle) {
      handle = ghost->getHandle();
      starts.push_back(Sim::getCurrentTime());
    }
  }
  ASSERT_GE(starts.size(), 3u);
  for (size_t i = 1; i < starts.size(); i++) {
    const U32 period = starts[i] - starts[i - 1];
    EXPECT_GE(period, 1100u - 8u) << "play " << i;
    EXPECT_LE(period, 1100u + 8u) << "play " << i;
  }
}

// A gapped loop whose play makes no sound (its channel muted: a one-shot there is not made) still
// succeeds: nothing is logged, and the next play is already due after the length and both gaps.
// Each due play tries again, so once the channel is back the loop is heard.
TEST_F(WorldSound, GappedLoopWithoutSoundSucceedsSilentlyWithTheNextPlayDue) {
  AudioEmitter* server =
      serverEmitter("Quiet", "fileName = \"tone.wav\"; is3D = 0; type = 3; "
                             "minLoopGap = 300; maxLoopGap = 300;");
  ASSERT_NE(server, nullptr);
  alxSetChannelVolumeOf(3, 0.0f);
  struct Unmute {
    ~Unmute() { alxSetChannelVolumeOf(3, 1.0f); }
  } unmute;  // also when a check below ends the test early
  clearLog();
  AudioEmitter* ghost = ghostOf(server);
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->getHandle(), 0u) << "no sound made";
  ASSERT_NE(ghost->getLoopEventId(), 0u);
  EXPECT_EQ(Sim::getEventTimeLeft(ghost->getLoopEventId()), 1100u) << "500 ms + 300 + 300";
  for (int play = 0; play < 2; play++) {
    const U32 event = ghost->getLoopEventId();
    advance(1104);
    EXPECT_EQ(ghost->getHandle(), 0u) << "play " << play;
    EXPECT_NE(ghost->getLoopEventId(), event) << "play " << play << ": the next one is due";
    EXPECT_GT(Sim::getEventTimeLeft(ghost->getLoopEventId()), 1000u) << "play " << play;
  }
  EXPECT_FALSE(logged("AudioEmitter::update: failed to create source!"));
  EXPECT_FALSE(logged("AudioEmitter::onAdd: client failed initial update!"));

  alxSetChannelVolumeOf(3, 1.0f);
  EXPECT_EQ(ghost->getHandle(), 0u);
  advance(1104);
  EXPECT_NE(ghost->getHandle(), 0u) << "the next due play sounds";
  ghost->deleteObject();
  server->deleteObject();
}

TEST_F(WorldSound, GhostWithoutFileSaysSoAndIsStillAdded) {
  AudioEmitter* server = serverEmitter("Silent", "");
  ASSERT_NE(server, nullptr);
  AudioEmitter* ghost = ghostOf(server);
  ASSERT_NE(ghost, nullptr) << "the ghost is still added";
  EXPECT_EQ(ghost->getHandle(), 0u);
  EXPECT_TRUE(logged("AudioEmitter::update: invalid audio filename!"));
  EXPECT_TRUE(logged("AudioEmitter::onAdd: client failed initial update!"));
}

// Ids received for objects of another class, or no longer there, resolve to null: the ghost
// plays nothing and says so.
TEST_F(WorldSound, ProfileIdsOfAnotherClassOrOfNoObjectResolveToNull) {
  ev("datablock AudioDescription(OtherDesc) { volume = 1; };");
  ev("datablock AudioProfile(GoneProfile) { filename = \"tone.wav\"; };");
  const U32 other = Sim::findObject("OtherDesc")->getId();
  const U32 gone = Sim::findObject("GoneProfile")->getId();
  Sim::findObject("GoneProfile")->deleteObject();
  for (const U32 id : {other, gone}) {
    clearLog();
    // An initial update naming `id` as the profile, with useProfileDescription set.
    BitStream x(buf, sizeof(buf));
    x.writeFlag(true);
    x.writeFlag(true);
    x.writeAffineTransform(MatrixF(true));
    x.writeFlag(true);
    x.writeFlag(true);
    x.writeInt(S32(id - 3), 10);
    x.writeFlag(false);
    x.writeFlag(true);
    x.writeString("tone.wav", 255);
    x.writeFlag(true);
    x.writeFlag(true);
    for (int i = 0; i < 15; i++)
      x.writeFlag(false);
    x.write(U8(0));
    GhostEmitter* ghost = new GhostEmitter;
    BitStream in(buf, sizeof(buf));
    ghost->unpackUpdate(nullptr, &in);
    EXPECT_EQ(ghost->getProfileId(), id);
    ASSERT_TRUE(ghost->registerObject());
    EXPECT_EQ(ghost->getHandle(), 0u) << "id " << id << ": no profile to play";
    EXPECT_TRUE(logged("AudioEmitter::update: failed to create source!")) << "id " << id;
    ghost->deleteObject();
  }
}

}  // namespace
}  // namespace wsound

namespace wsound {
namespace {

// Received gaps whose sum with the play's length reaches 2^32 must not schedule the next play for
// "now" (which would replay without end inside one sim step): the wait is capped instead.
TEST_F(WorldSound, HugeReceivedGapsScheduleTheNextPlayAtTheCapNotNow) {
  AudioEmitter server;  // never added: its fields go out as set
  server.mFileName = StringTable->insert("tone.wav");
  server.mDescription.is3D = false;
  server.mDescription.minLoopGap = server.mDescription.maxLoopGap = 2147483398;  // 500 + 2x = 2^32
  GhostEmitter* ghost = new GhostEmitter;
  pack(&server, AudioEmitter::InitialUpdateMask, ghost);
  ASSERT_TRUE(ghost->registerObject());
  ASSERT_NE(ghost->getLoopEventId(), 0u);
  EXPECT_EQ(Sim::getEventTimeLeft(ghost->getLoopEventId()), 0x7FFFFFFFu);
  advance(16);
  ghost->deleteObject();
}

}  // namespace
}  // namespace wsound
