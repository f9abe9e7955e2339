// The remotes' speaker streams through the real alarm, AX remote outputs, WENC and WPAD: a test
// back end connects remotes, audio frames are run by hand and the virtual clock moves the alarm.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <vector>

#include "console/console.h"
#include "sdk/ai/ai.h"
#include "sdk/ax/ax.h"
#include "sdk/wenc/wenc.h"
#include "sdk/wpad/wpad.h"
#include "shell/wiiSpeaker.h"
#include "shellTestGame.h"

namespace {

// The remote outputs' test source: a different tone per channel, counted per channel.
u32 gSourceIndex[4];
s16 tone(s32 chan, u32 i) {
  return s16(8000.0 * sin(double(i) * (0.05 + 0.03 * chan)) + 1500.0 * sin(double(i) * 0.9));
}
void source(s32 chan, s16* out, u32 count) {
  for (u32 i = 0; i < count; i++)
    out[i] = tone(chan, gSourceIndex[chan]++);
}

class Speaker : public ::testing::Test {
protected:
  void SetUp() override {
    startShellOnce();
    resetRemotes();
    period(1);  // the alarm's first run (due at its start) is behind us
    hostAxSetRemoteSource(nullptr);
    hostAxResetRemotes();
    memset(gSourceIndex, 0, sizeof(gSourceIndex));
  }
  void TearDown() override { hostAxSetRemoteSource(nullptr); }

  static void connect(int chan) {
    gRemotes[chan].present = TRUE;
    gRemotes[chan].connects++;
    advanceSamples(4);  // the connection, the speaker's on request, then its play request
  }
  static void period(u32 n = 1) {
    for (u32 i = 0; i < n; i++)
      hostAdvanceTicks(kSpeakerPeriodTicks);
  }
  // Audio frames and alarm periods at their real rates: 20 frames (360 samples) per 9 periods.
  static void stream(u32 rounds) {
    for (u32 r = 0; r < rounds; r++) {
      for (int f = 0; f < 20; f++)
        hostAxRunFrame();
      period(9);
    }
  }
  static std::vector<std::vector<u8>> packets(int chan) {
    static u8 raw[1024][WPAD_STREAM_PACKET_SIZE];
    const u32 n = hostWpadStreamPackets(chan, raw, 1024);
    std::vector<std::vector<u8>> out;
    for (u32 i = 0; i < n; i++)
      out.emplace_back(raw[i], raw[i] + WPAD_STREAM_PACKET_SIZE);
    return out;
  }
};

TEST_F(Speaker, PacketsOfEachChannelFollowTheRemoteOutput) {
  connect(0);
  connect(2);
  for (int c : {0, 2}) {
    const SpeakerInfo i = wiiSpeakerInfo(c);
    EXPECT_EQ(i.active, 1) << "channel " << c << " plays after its connection";
    EXPECT_EQ(i.first, 1) << "channel " << c;
    EXPECT_EQ(hostWpadSpeakerState(c), u32(WPAD_SPEAKER_PLAY));
    hostWpadClearStream(c);
  }
  period(20);
  EXPECT_EQ(hostWpadStreamPacketCount(0), 0u) << "no remote samples, no packets";
  EXPECT_EQ(wiiSpeakerInfo(0).first, 1) << "the first packet still waits";

  hostAxSetRemoteSource(source);
  stream(10);  // 3,600 samples: 90 packets per channel
  for (int c : {0, 2}) {
    const auto sent = packets(c);
    ASSERT_EQ(sent.size(), 90u) << "channel " << c;
    // The same bytes as the encoder gives for the channel's samples, first packet first...
    WENCInfo enc = {}, dec = {};
    double errorSq = 0, signalSq = 0;
    for (size_t p = 0; p < sent.size(); p++) {
      s16 pcm[kSpeakerSamples];
      for (u32 i = 0; i < kSpeakerSamples; i++)
        pcm[i] = tone(c, u32(p) * kSpeakerSamples + i);
      const u32 flag = p == 0 ? WENC_FLAG_FIRST : WENC_FLAG_CONT;
      u8 expected[WPAD_STREAM_PACKET_SIZE];
      ASSERT_EQ(WENCGetEncodeData(&enc, flag, pcm, kSpeakerSamples, expected), 20);
      EXPECT_EQ(sent[p], std::vector<u8>(expected, expected + 20)) << "channel " << c << " packet "
                                                                   << p;
      // ...and decoding gives the remote output back within the ADPCM error.
      s16 back[kSpeakerSamples];
      hostWencDecode(&dec, flag, sent[p].data(), kSpeakerSamples, back);
      for (u32 i = 0; i < kSpeakerSamples; i++) {
        errorSq += double(back[i] - pcm[i]) * (back[i] - pcm[i]);
        signalSq += double(pcm[i]) * pcm[i];
      }
    }
    EXPECT_LT(sqrt(errorSq / signalSq), 0.1) << "channel " << c << ": error against the signal";
  }
  EXPECT_EQ(hostWpadStreamPacketCount(1), 0u) << "no remote on channel 1";

  // Stop: the last packet of each stream, then the speakers off and the counts answered.
  for (int f = 0; f < 3; f++)
    hostAxRunFrame();
  wiiStopSpeakerAlarm();
  for (int c : {0, 2}) {
    EXPECT_EQ(hostWpadStreamPacketCount(c), 91u) << "channel " << c << ": one last packet";
    EXPECT_EQ(wiiSpeakerInfo(c).active, 0);
    EXPECT_EQ(hostWpadSpeakerState(c), u32(WPAD_SPEAKER_OFF));
  }
  EXPECT_EQ(g_speakerControlCount, 2) << "both switched off";
  stream(2);
  EXPECT_EQ(hostWpadStreamPacketCount(0), 91u) << "nothing after the stop";
}

TEST_F(Speaker, RingsAdvanceWithoutRemotes) {
  s16 buf[AX_RMT_RING_SAMPLES];
  for (int f = 0; f < 3; f++)
    hostAxRunFrame();
  EXPECT_EQ(AXRmtGetSamples(3, buf, AX_RMT_RING_SAMPLES), 54);
  struct Step {
    u32 frames, periods;
    s32 left;
  } steps[] = {{0, 1, 14}, {0, 1, 14}, {2, 1, 10}, {30, 0, 480}};
  for (const Step& s : steps) {
    for (u32 f = 0; f < s.frames; f++)
      hostAxRunFrame();
    period(s.periods);
    for (int c = 0; c < 4; c++)
      EXPECT_EQ(AXRmtGetSamples(c, buf, AX_RMT_RING_SAMPLES), s.left)
          << "channel " << c << " after " << s.frames << " frames and " << s.periods << " periods";
  }
  EXPECT_EQ(AXRmtGetSamples(0, buf, -1), 0);
  EXPECT_EQ(AXRmtGetSamples(4, buf, 40), 0);
}

TEST_F(Speaker, DisconnectionStopsAtOnceAndStopGivesUp) {
  connect(1);
  ASSERT_EQ(wiiSpeakerInfo(1).active, 1);
  gRemotes[1].present = FALSE;
  advanceSamples(1);
  EXPECT_EQ(wiiSpeakerInfo(1).active, 0) << "idle at once, without a last packet";
  EXPECT_EQ(hostWpadStreamPacketCount(1), 0u);
  // A stream whose last packet can never go (no remote samples) is forced off after 1 s.
  gRemotes[1].present = TRUE;
  gRemotes[1].connects++;
  advanceSamples(4);
  ASSERT_EQ(wiiSpeakerInfo(1).active, 1);
  const OSTime start = OSGetTime();
  wiiStopSpeakerAlarm();
  const OSTime waited = OSGetTime() - start;
  EXPECT_GE(waited, OSTime(OS_TIMER_CLOCK));
  EXPECT_LT(waited, OSTime(OS_TIMER_CLOCK) * 3 / 2);
  EXPECT_EQ(wiiSpeakerInfo(1).active, 0);
}

// Started, the audio library runs its frames by itself on the console clock: the remote outputs
// fill, the stream flows, and a stop ends with the stream's last packet instead of waiting out
// its time limit.
TEST_F(Speaker, AudioFramesFeedTheStreamAndAStopEndsWhenItDrains) {
  static U32 sFrames;
  sFrames = 0;
  AXInit();
  AXRegisterCallback([] { sFrames++; });
  hostAxSetRemoteSource(source);
  connect(0);
  const U32 framesBefore = sFrames;
  hostAdvanceMilliseconds(200);
  EXPECT_TRUE(sFrames - framesBefore == 66 || sFrames - framesBefore == 67)
      << "one audio frame per 3 ms, got " << sFrames - framesBefore;
  const u64 sent = hostWpadStreamPacketCount(0);
  EXPECT_GE(sent, 28u) << "6,000 samples a second, 40 a packet, from the first full ring";
  EXPECT_LE(sent, 31u);
  const OSTime start = OSGetTime();
  wiiStopSpeakerAlarm();
  EXPECT_LT(OSGetTime() - start, OSTime(OSMillisecondsToTicks(20))) << "drained, not forced";
  EXPECT_EQ(hostWpadStreamPacketCount(0), sent + 1) << "the last packet, then nothing";
  EXPECT_EQ(wiiSpeakerInfo(0).active, 0);
  EXPECT_EQ(hostWpadSpeakerState(0), u32(WPAD_SPEAKER_OFF));

  AXQuit();
  EXPECT_FALSE(hostAiDmaRunning());
  hostAxResetRemotes();
  hostAdvanceMilliseconds(50);
  s16 buf[AX_RMT_RING_SAMPLES];
  EXPECT_EQ(AXRmtGetSamples(0, buf, AX_RMT_RING_SAMPLES), 0) << "no frames after the quit";
}

TEST_F(Speaker, RumbleFromScript) {
  struct Case {
    const char* script;
    int channel;
    u32 motor;
  } cases[] = {
      {"wiiMoteStartRumble();", 0, 1}, {"wiiMoteStartRumble(7);", 3, 1},
      {"wiiMoteStopRumble(3);", 3, 0}, {"wiiMoteStartRumble(-2);", 0, 1},
      {"wiiMoteStopRumble();", 0, 0},  {"wiiMoteStartRumble(2);", 2, 1},
  };
  for (const Case& c : cases) {
    Con::evaluate(c.script);
    EXPECT_EQ(hostWpadMotor(c.channel), c.motor) << c.script;
  }
  wiiStopSpeakerAlarm();
  EXPECT_EQ(hostWpadMotor(2), 0u) << "the stop routine stops rumble";
}

}  // namespace
