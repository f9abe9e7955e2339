// Slots, handles, scores, culling, loops, the update and pausing, driven through the layer's
// functions with the real device; time moves on the virtual clock.
#include <chrono>
#include <thread>

#include "soundLayerFixture.h"

#include "math/mMatrix.h"
#include "platform/platform.h"

namespace slayer {
namespace {

// What alxFindIndex returns for a handle that no slot holds: one past the last slot, as slots run
// from 0 to 15.
constexpr U32 kNoSlot = 16;

Audio::Description loopOf(F32 volume) {
  Audio::Description d = SoundLayer::oneShot(volume);
  d.isLooping = true;
  return d;
}

// An unrotated matrix with its position in column 3, where the layer reads a source's place.
MatrixF at(F32 x, F32 y, F32 z) {
  MatrixF m(true);
  m.setColumn(3, Point3F(x, y, z));
  return m;
}

// The results are whole steps of 1/128, which floats hold exactly, so they are compared for
// equality: 0.5 gives 117/128, while 0.3 and 0.2999 fall on neighbouring steps, 103/128 and
// 102/128. Input below the table gives 0 and input above it gives 1.
TEST(SoundGain, DBToLinearIsTheTableSearch) {
  const struct {
    F32 in, out;
  } cases[] = {{0.5f, 0.9140625f}, {0.3f, 0.8046875f}, {0.2999f, 0.796875f}, {0.05f, 0.2265625f},
               {0.99f, 0.9921875f}, {0.999f, 0.9921875f}, {1.0f, 1.0f},     {0.0005f, 0.0f},
               {-6.0f, 0.0f},       {7.0f, 1.0f}};
  for (const auto& c : cases)
    EXPECT_EQ(Audio::DBToLinear(c.in), c.out) << c.in;
  // The search relies on a strictly rising table; two equal neighbours would leave one step that
  // no input can reach.
  for (U32 i = 1; i < 128; i++)
    EXPECT_LT(Audio::logtab[i - 1], Audio::logtab[i]) << i;
}

TEST_F(SoundLayer, CreationRefusesQuietAndBadSoundsBeforeASlot) {
  Audio::Description d = oneShot(1.0f);
  d.is3D = true;
  // With the fixture's distances of 1 and 100, the first place lies exactly on the maximum and the
  // second inside the reference distance.
  const MatrixF atMax = at(100.0f, 0.0f, 0.0f), near = at(0.5f, 0.0f, 0.0f);
  EXPECT_EQ(alxCreateSource(&d, "long.wav", &atMax), 0u) << "3D one-shot at maxDistance";
  const U32 kept = alxCreateSource(&d, "long.wav", &near);
  ASSERT_NE(kept, 0u);
  EXPECT_EQ(gAlx.score[alxFindIndex(kept)], 1.0f) << "full volume below referenceDistance";

  // The quiet limit itself is refused: 0.05 makes nothing and 0.051 does. Channels run from 0 to
  // 31, so 32 and -1 are refused.
  const struct {
    F32 volume;
    S32 type;
    bool made;
  } cases[] = {{0.05f, 0, false}, {0.051f, 0, true}, {1.0f, 32, false}, {1.0f, -1, false},
               {1.0f, 31, true}};
  for (const auto& c : cases) {
    Audio::Description one = oneShot(c.volume);
    one.type = c.type;
    EXPECT_EQ(alxCreateSource(&one, "long.wav") != 0, c.made) << c.volume << " type " << c.type;
  }
  EXPECT_EQ(alxCreateSource(&d, "missing.wav"), 0u) << "no such file";

  // A muted channel refuses one-shots but not loops (which then score 0).
  alxSetChannelVolumeOf(5, 0.0f);
  Audio::Description muted = oneShot(1.0f);
  muted.type = 5;
  EXPECT_EQ(alxCreateSource(&muted, "long.wav"), 0u);
  muted.isLooping = true;
  // A loop is made even when silent, since it may become audible later; bit 31 of the handle marks
  // it as looping.
  const U32 loop = alxCreateSource(&muted, "long.wav");
  EXPECT_NE(loop & 0x80000000u, 0u);
  EXPECT_EQ(gAlx.score[alxFindIndex(loop)], 0.0f);
}

TEST_F(SoundLayer, HandlesWrapAndIgnoreTheLoopingBit) {
  // The largest value that leaves bits 28 and up clear. One more would run into the flag bits, and
  // 0 is the result for a refused sound, so the count restarts at 1.
  gAlx.lastHandle = 0x0FFFFFFF;
  const U32 h = playOneShot(1.0f);
  EXPECT_EQ(h, 1u) << "the counter wraps to 1, never 0";
  EXPECT_NE(alxFindIndex(h), kNoSlot);
  alxStop(h | 0x80000000u);
  EXPECT_EQ(alxFindIndex(h), kNoSlot) << "the looping bit names the same slot";
  const Audio::Description loop = loopOf(1.0f);
  const U32 l = alxCreateSource(&loop, "long.wav");
  EXPECT_EQ(l & 0x30000000u, 0u) << "handles given out have bits 29 and 28 clear";
  // The slot's copy of the handle carries bit 29 until the loop is played, so it differs from the
  // handle given out. Compare the two only with the flag bits masked, as alxFindIndex does.
  EXPECT_NE(gAlx.handle[alxFindIndex(l)] & 0x20000000u, 0u) << "the slot keeps it inactive";
}

TEST_F(SoundLayer, CullingTakesAStrictlyLowerScoreAndTheLowestIndex) {
  // Sixteen playing one-shots at 0.5: a new 0.5 finds no slot.
  U32 filler[16];
  for (U32 i = 0; i < 16; i++)
    filler[i] = playOneShot(0.5f);
  // An equal score does not cull: the sixteen hold 0.5 and so does the newcomer, which gets 0.
  EXPECT_EQ(playOneShot(0.5f), 0u);

  // Slots 3 and 7 at 0.4 (slot 3 a played loop): slot 3 is culled, its loop kept as culled.
  alxStop(filler[3]);
  alxStop(filler[7]);
  // New sounds take the lowest free slot, so the loop goes to 3 and the next one-shot to 7. With
  // both at 0.4 under a new 0.5, only the index can decide between them.
  const Audio::Description loop = loopOf(0.4f);
  const U32 l = alxPlay(alxCreateSource(&loop, "long.wav"));
  ASSERT_EQ(alxFindIndex(l), 3u);
  filler[7] = playOneShot(0.4f);
  ASSERT_EQ(alxFindIndex(filler[7]), 7u);
  alxUpdate();
  // The virtual clock stands still between calls, so the cull time can be compared exactly with
  // this reading.
  const U32 now = Platform::getRealMilliseconds();
  const U32 winner = playOneShot(0.5f);
  EXPECT_EQ(alxFindIndex(winner), 3u);
  ASSERT_EQ(gAlx.loopingCulled.size(), 1u);
  EXPECT_EQ(gAlx.loopingCulled[0]->cullTime, now);
  // A culled loop keeps a valid handle although it has no slot and is not playing; its owner can
  // go on using the handle.
  EXPECT_TRUE(alxIsValidHandle(l));
  EXPECT_FALSE(alxIsPlaying(l));
}

TEST_F(SoundLayer, CulledLoopsReturnAfterHalfASecondAboveScorePointOne) {
  // The wait includes its limit: 499 ms is too short and 500 ms is enough. The score does not: a
  // loop at exactly 0.1 stays culled even after 800 ms.
  const struct {
    F32 volume;
    U32 wait;
    bool back;
  } cases[] = {{0.4f, 499, false}, {0.4f, 500, true}, {0.1f, 800, false}};
  for (const auto& c : cases) {
    // Fifteen one-shots and the loop fill the sixteen slots with the loop scoring lowest, so the
    // next 0.5 must cull it. The one-shots last 2 s, longer than the longest wait, so the slot
    // freed below is the only one open to the loop.
    for (U32 i = 0; i < 15; i++)
      playOneShot(0.5f);
    const Audio::Description loop = loopOf(c.volume);
    const U32 l = alxPlay(alxCreateSource(&loop, "long.wav"));
    alxUpdate();
    const U32 louder = playOneShot(0.5f);  // culls the loop
    ASSERT_NE(louder, 0u);
    ASSERT_EQ(alxFindIndex(l), kNoSlot);
    alxStop(louder);  // a free slot for the loop
    advance(c.wait);
    alxUpdate();
    EXPECT_EQ(alxFindIndex(l) != kNoSlot, c.back) << c.volume << " after " << c.wait << " ms";
    if (c.back) {
      alxUpdate();
      EXPECT_TRUE(alxIsPlaying(l)) << "restarted and started by the next update";
    }
    // Empties the slots and the loop list, so that the next case counts its fifteen fillers from
    // nothing.
    alxStopAll();
    EXPECT_EQ(gAlx.looping.size(), 0u);
  }
}

// The stop goes straight to the device, so the layer finds out only at its next update, when it
// sees a played loop whose source no longer runs.
TEST_F(SoundLayer, ALoopStoppedFromOutsideComesBack) {
  advance(600);  // real time past the first 500 ms, so a cull time of 0 is old enough
  const Audio::Description loop = loopOf(1.0f);
  const U32 l = alxPlay(alxCreateSource(&loop, "long.wav"));
  alxUpdate();
  ASSERT_TRUE(alxIsPlaying(l));
  alSourceStop(alxFindSource(l));  // as when the device takes its voice away
  alxUpdate();  // frees the slot, culls the loop and restarts it at once
  EXPECT_NE(alxFindIndex(l), kNoSlot);
  EXPECT_EQ(gAlx.loopingCulled.size(), 0u);
  alxUpdate();
  EXPECT_EQ(alxSourceState(alxFindSource(l)), U32(AL_PLAYING));
}

TEST_F(SoundLayer, StoppedLoopsAreRecycledAndLoopsWithoutSlotsAreKept) {
  const Audio::Description loop = loopOf(1.0f);
  const U32 first = alxCreateSource(&loop, "long.wav");
  // The address is kept to show below that the second loop gets this same record from the free
  // list and not a new one.
  LoopingImage* record = gAlx.looping.findImage(first, 0x80000000u);
  ASSERT_NE(record, nullptr);
  alxStop(first);
  ASSERT_EQ(gAlx.loopingFree.size(), 1u);
  const U32 second = alxCreateSource(&loop, "long.wav");
  EXPECT_EQ(gAlx.looping.findImage(second, 0x80000000u), record) << "the record is reused";
  EXPECT_EQ(gAlx.loopingFree.size(), 0u);

  // Every slot outscores a quiet loop: it is kept without a slot.
  for (U32 i = 0; i < 16; i++)
    playOneShot(1.0f);
  // At 0.2 against sixteen slots at 1.0 there is nothing to cull. A one-shot would be refused with
  // 0 here, but a loop still gets a handle and a record.
  const Audio::Description quiet = loopOf(0.2f);
  const U32 kept = alxCreateSource(&quiet, "long.wav");
  ASSERT_NE(kept & 0x80000000u, 0u);
  EXPECT_EQ(alxFindIndex(kept), kNoSlot);
  EXPECT_TRUE(alxIsValidHandle(kept));
  EXPECT_FALSE(alxIsPlaying(kept));
  // Setting the volume reports failure without a slot, while the looping query below is still
  // answered, from the loop's record.
  EXPECT_FALSE(alxSetVolume(kept, 0.5f));
  S32 looping = 0;
  alxGetSourcei(kept, AL_LOOPING, &looping);
  EXPECT_EQ(looping, 1);
  EXPECT_EQ(alxPlay(kept), kept);
  // Playing moves the record from the inactive list to the culled one, from which an update can
  // give it a slot later.
  EXPECT_EQ(gAlx.loopingInactive.size(), 0u);
  EXPECT_EQ(gAlx.loopingCulled.size(), 1u) << "played without a slot: waits as culled";
}

TEST_F(SoundLayer, ASoundStartsAtTheUpdateAfterItsPlayAndEndsThere) {
  const U32 h = playOneShot(1.0f, "short.wav");
  // Playing here means asked to play: the layer says yes while the device source has not started.
  EXPECT_TRUE(alxIsPlaying(h)) << "its buffer is being read";
  EXPECT_NE(alxSourceState(alxFindSource(h)), U32(AL_PLAYING));
  EXPECT_EQ(alxPlay(h), h) << "an active handle is returned unchanged";
  alxUpdate();
  EXPECT_EQ(alxSourceState(alxFindSource(h)), U32(AL_PLAYING));
  advance(200);
  // The file lasts 100 ms, so 200 ms takes the sound past its end. The handle turns invalid at
  // once, yet the slot still names it, so finding an index does not prove that a sound is alive.
  EXPECT_FALSE(alxIsPlaying(h));
  EXPECT_FALSE(alxIsValidHandle(h));
  EXPECT_NE(alxFindIndex(h), kNoSlot) << "the slot is kept until the update";
  alxUpdate();
  EXPECT_EQ(alxFindIndex(h), kNoSlot);

  // Made and not played: freed by the next update.
  const Audio::Description d = oneShot(1.0f);
  const U32 idle = alxCreateSource(&d, "short.wav");
  EXPECT_TRUE(alxIsValidHandle(idle));
  alxUpdate();
  EXPECT_FALSE(alxIsValidHandle(idle));
}

TEST_F(SoundLayer, SoundsPlayedWhileTheirFileIsReadWaitForThatRead) {
  // The second play of a file whose read the first started joins that read; so does a play after
  // the first sound was stopped while its read was under way.
  Resource<AudioBuffer> unread = AudioBuffer::find("unread.wav");
  ASSERT_TRUE(bool(unread));
  Audio::releaseBuffer(unread);  // a file not read yet (the buffer may live on from a case before)
  const U32 stopped = playOneShot(1.0f, "unread.wav");
  ASSERT_TRUE(AudioBuffer::find("unread.wav")->loading);
  alxStop(stopped);
  const U32 first = playOneShot(1.0f, "unread.wav");
  const U32 second = playOneShot(1.0f, "unread.wav");
  EXPECT_TRUE(alxIsPlaying(first)) << "waits for the read";
  EXPECT_TRUE(alxIsPlaying(second)) << "waits for the read";
  // The disc transfer runs on the disc's own thread: it may take many updates on a loaded
  // machine (at most 10 s of real time here).
  for (U32 k = 0; k < 10000 && alxSourceState(alxFindSource(first)) != U32(AL_PLAYING); k++) {
    // Two clocks must move: the sleep gives the disc thread real time to finish, and the advance
    // moves the device's virtual time.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    advance(1);
    alxUpdate();
  }
  EXPECT_EQ(alxSourceState(alxFindSource(first)), U32(AL_PLAYING));
  // The loop stops at the update that started the first sound, so that same update must have
  // started the second one as well.
  EXPECT_EQ(alxSourceState(alxFindSource(second)), U32(AL_PLAYING));
}

TEST_F(SoundLayer, CullingClearsTheSlotsPendingReadAndEnvironment) {
  // Sixteen played sounds waiting for the update; a louder one culls slot 0.
  AudioSampleEnvironment environment;
  AudioSampleEnvironment* env = &environment;
  for (U32 i = 0; i < 16; i++) {
    const Audio::Description d = oneShot(0.3f);
    alxPlay(alxCreateSource(&d, "long.wav", nullptr, env));
  }
  // alxPlay sets this mark and the update acts on it, so it must not outlive the sound that it was
  // set for.
  ASSERT_TRUE(gAlx.asyncPending[0]);
  const Audio::Description d = oneShot(0.5f);
  const U32 h = alxCreateSource(&d, "long.wav");
  ASSERT_EQ(alxFindIndex(h), 0u);
  // Were the mark left behind, the next update would start the new sound although nobody played
  // it.
  EXPECT_FALSE(gAlx.asyncPending[0]);
  EXPECT_EQ(gAlx.sampleEnvironment[0], nullptr);
  alxUpdate();
  EXPECT_FALSE(alxIsPlaying(h)) << "not started without alxPlay";
  // The unplayed sound lost its slot in the update above; this one is played and must set the mark
  // anew.
  const U32 played = alxPlay(alxCreateSource(&d, "long.wav"));
  alxUpdate();
  EXPECT_EQ(alxSourceState(alxFindSource(played)), U32(AL_PLAYING)) << "its read is not skipped";
}

TEST_F(SoundLayer, SourcesBeyondTheirMaximumDistanceAreMutedAndReturn) {
  Audio::Description d = loopOf(1.0f);
  d.is3D = true;
  // 110 is past the maximum of 100, where a one-shot would be refused but a loop is kept.
  const MatrixF far = at(110.0f, 0.0f, 0.0f);
  const U32 h = alxPlay(alxCreateSource(&d, "long.wav", &far));
  ASSERT_NE(alxFindIndex(h), kNoSlot);
  alxUpdate();
  EXPECT_EQ(deviceGain(h), 0.0f);
  // Moving the listener to 20 brings the distance down to 90. The gain returns to the full 1.0
  // because this is the source's own gain, not one reduced by distance.
  alListener3f(AL_POSITION, 20.0f, 0.0f, 0.0f);
  alxUpdate();
  EXPECT_EQ(deviceGain(h), 1.0f);
}

TEST_F(SoundLayer, PauseAllAndUnpauseAll) {
  const U32 ended = playOneShot(1.0f, "short.wav");
  const U32 going = playOneShot(1.0f);
  alxUpdate();
  // No update may come between here and the unpause: it would free the ended sound's slot, and
  // there would be nothing left to play again.
  advance(200);
  ASSERT_FALSE(alxIsPlaying(ended));
  alxPauseAll();
  EXPECT_TRUE(alxIsPaused(going));
  EXPECT_FALSE(alxIsPaused(ended));
  alxUnpauseAll();
  EXPECT_FALSE(alxIsPaused(going));
  EXPECT_TRUE(alxIsPlaying(going));
  EXPECT_TRUE(alxIsPlaying(ended)) << "an ended one-shot in its slot plays again from its start";

  // Reads away any earlier error, since the device keeps one until it is asked.
  alGetError();
  alxPause(0);
  EXPECT_EQ(alGetError(), AL_NO_ERROR) << "alxPause(0) does nothing";
  alxPause(0x0ABCDEF);
  EXPECT_EQ(alGetError(), AL_INVALID_NAME);
}

TEST_F(SoundLayer, PropertiesReachTheDeviceAndTheStoredCopy) {
  const Audio::Description d = loopOf(1.0f);
  const U32 h = alxCreateSource(&d, "long.wav");
  // The layer keeps 2.0 as given, and only the device's copy is limited to 1.
  alxSourcef(h, AL_GAIN_LINEAR, 2.0f);
  EXPECT_EQ(alxGetVolume(h), 2.0f);
  EXPECT_EQ(deviceGain(h), 1.0f) << "the device gain is clamped";
  // AL_GAIN goes through the gain table, so 0.5 is stored as 0.9140625; AL_GAIN_LINEAR skips the
  // table.
  alxSourcef(h, AL_GAIN, 0.5f);
  F32 v = 0.0f;
  alxGetSourcef(h, AL_GAIN_LINEAR, &v);
  EXPECT_EQ(v, 0.9140625f);
  alxLoopGetSourcef(h, AL_GAIN_LINEAR, &v);
  EXPECT_EQ(v, 0.9140625f) << "the record follows";

  MatrixF m(true);
  // Column 1 is the direction and column 3 the position.
  m.setColumn(1, Point3F(0.0f, 1.0f, 0.0f));
  m.setColumn(3, Point3F(1.0f, 2.0f, 3.0f));
  alxSourceMatrixF(h, &m);
  F32 x = 0, y = 0, z = 0;
  F32 v3[3] = {0, 0, 0};
  alGetSourcefv(alxFindSource(h), AL_DIRECTION, v3);
  y = v3[1];
  EXPECT_EQ(y, -1.0f) << "the device gets column 1 negated";
  alxLoopGetSource3f(h, AL_DIRECTION, &x, &y, &z);
  EXPECT_EQ(y, 1.0f) << "the record keeps it as given";
  alxLoopGetSource3f(h, AL_POSITION, &x, &y, &z);
  EXPECT_EQ(Point3F(x, y, z), Point3F(1.0f, 2.0f, 3.0f));

  alxListenerf(AL_GAIN_LINEAR, 1.5f);
  F32 gain = 0.0f;
  alGetListenerf(AL_GAIN, &gain);
  EXPECT_EQ(gain, 1.0f);
  // Unlike a source's volume, the listener's gain reads back limited through the layer too.
  alxGetListenerf(AL_GAIN_LINEAR, &gain);
  EXPECT_EQ(gain, 1.0f);
}

TEST_F(SoundLayer, WaveLengths) {
  EXPECT_EQ(ev("return alxGetWaveLen(\"long.wav\");"), "2000");
  // The click: a console ADPCM file of 60 ms; its length counts 14 samples per 8-byte frame.
  Resource<AudioBuffer> click = AudioBuffer::find("click.dsp");
  ASSERT_TRUE(bool(click));
  const U32 buffer = click->getALBuffer();
  ALint size = 0, rate = 0;
  alGetBufferi(buffer, AL_SIZE, &size);
  alGetBufferi(buffer, AL_FREQUENCY, &rate);
  // Whole-number steps from left to right: a part frame is dropped first and the milliseconds are
  // rounded down last, so another order could give another length.
  EXPECT_EQ(alxGetWaveLen(buffer), U32((size - 64) / 8 * 14 * 1000 / rate));
  EXPECT_EQ(alxGetWaveLen(buffer), 60u);
  Audio::releaseBuffer(click);

  lines().clear();
  // This value gives 0 in silence, whereas a real buffer without data gives 0 and a message.
  EXPECT_EQ(alxGetWaveLen(0xFFFFFFFF), 0u);
  EXPECT_TRUE(lines().empty());
  ALuint empty = 0;
  alGenBuffers(1, &empty);
  EXPECT_EQ(alxGetWaveLen(empty), 0u);
  EXPECT_TRUE(logged("alxGetWaveLen: invalid buffer"));
  alDeleteBuffers(1, &empty);
}

TEST_F(SoundLayer, StartingTwiceAndADeviceShortOfSources) {
  const U32 h = playOneShot(1.0f);
  ASSERT_TRUE(alxIsValidHandle(h));
  EXPECT_EQ(ev("return OpenALInitDriver();"), "1");
  EXPECT_FALSE(alxIsValidHandle(h)) << "the second start stops the first's sounds";
  EXPECT_EQ(Audio::numSources(), 16u);

  ev("OpenALShutdownDriver();");
  g_sourceLimit = 14;  // refuses 16 and 15
  EXPECT_EQ(ev("return OpenALInitDriver();"), "1");
  // The start settles for fewer sources: 16 and 15 fail and 14 succeeds. The device's count below
  // shows that the failed tries left none behind.
  EXPECT_EQ(Audio::numSources(), 14u);
  EXPECT_EQ(g_sourceCount.load(), 14);
  ev("OpenALShutdownDriver();");
  const Audio::Description d = oneShot(1.0f);
  EXPECT_EQ(alxCreateSource(&d, "long.wav"), 0u) << "stopped: nothing is made";
}

}  // namespace
}  // namespace slayer
