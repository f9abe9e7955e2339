// MIDI notes beside the sound device's own voices: with every AX voice held by a song's notes,
// a device source still gets a voice (the device asks at 31, notes hold 15), and the note whose
// voice it took ends.
#include <gtest/gtest.h>

#include "platform/memory.h"
#define MIDI_ARENA_ALLOC wiiAllocDeviceMem2
#include "tests/sdk/seq/midiFixture.h"
#include "tests/src/sound/device/wiialFixture.h"

namespace {

using namespace midi;

TEST_F(Wiial, ADeviceSourceGetsAVoiceWhenNotesHoldThemAll) {
  // 64 held notes: keys 0..63 on channel 0.
  Bytes e;
  for (u8 k = 0; k < 64; k++)
    event(e, 0, {0x90, k, 100});
  event(e, 4800, {0xB0, 123, 0});
  Table t = table();
  const Bytes song = file(0, 480, {track(e)});
  SEQSEQUENCE seq;
  ASSERT_TRUE(add(&seq, song, t));
  SEQSetState(&seq, SEQ_STATE_RUN);
  hostAxRunFrame();
  EXPECT_EQ(SYNGetActiveVoices(&seq.synth), 64u);
  EXPECT_EQ(AXAcquireVoice(15, nullptr, nullptr), nullptr) << "no voice is free below 15";

  std::vector<S16> samples(4000, 8000);
  const ALuint s = source();
  const ALuint b = buffer(AL_FORMAT_MONO16, be16(samples));
  alSourceQueueBuffers(s, 1, &b);
  EXPECT_EQ(state(s), AL_PLAYING);
  EXPECT_EQ(g_voiceCount.load(), 1) << "the source holds a voice";
  EXPECT_EQ(SYNGetActiveVoices(&seq.synth), 63u) << "one note gave its voice up";
  hostAxRunFrame();
  EXPECT_EQ(state(s), AL_PLAYING);
  SEQRemoveSequence(&seq);
  alDeleteSources(1, &s);
  alDeleteBuffers(1, &b);
}

}  // namespace
