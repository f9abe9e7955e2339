// AI pacing on the virtual clock and the output path: periods at start + k x 182,250 ticks, each
// running the DMA callback chain and then handing the 384 bytes at the DMA address to the host's
// back ends (here the test capture).
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "sdk/ai/ai.h"
#include "sdk/ax/ax.h"
#include "sdk/host/host.h"
#include "tests/sdk/gd/arenaAlloc.h"

namespace {

std::vector<s16> gCaptured;
void capture(const s16* pairs, u32 count) { gCaptured.insert(gCaptured.end(), pairs, pairs + 2 * count); }

class Ai : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(hostClockIsVirtual());
    gCaptured.clear();
    hostAudioSetCapture(capture);
  }
  void TearDown() override {
    AXQuit();
    AIStopDMA();
    AIRegisterDMACallback(nullptr);
    hostAudioSetCapture(nullptr);
  }
};

TEST_F(Ai, PeriodsFollowTheConsoleClock) {
  EXPECT_EQ(AI_FRAME_TICKS, 182250);
  static u32 calls;
  calls = 0;
  AIInit(nullptr);
  EXPECT_EQ(AIRegisterDMACallback([] { calls++; }), nullptr);
  AIStartDMA();
  hostAdvanceTicks(AI_FRAME_TICKS - 1);
  EXPECT_EQ(calls, 0u) << "the first period ends one period after the start";
  hostAdvanceTicks(1);
  EXPECT_EQ(calls, 1u);
  const u64 before = hostAiPeriodCount();
  for (int s = 0; s < 3; s++) {
    const u32 n0 = calls;
    hostAdvanceMilliseconds(1000);
    EXPECT_TRUE(calls - n0 == 333 || calls - n0 == 334) << "second " << s << ": " << calls - n0;
  }
  EXPECT_EQ(hostAiPeriodCount() - before, 1000u) << "3 s are exactly 1,000 periods";
  EXPECT_EQ(gCaptured.size(), size_t(calls) * AI_FRAME_SAMPLES * 2);
  AIStopDMA();
  const u32 stopped = calls;
  hostAdvanceMilliseconds(100);
  EXPECT_EQ(calls, stopped) << "no period after the stop";
  AISetDSPSampleRate(0);
  EXPECT_EQ(AIGetDSPSampleRate(), u32(AI_SAMPLERATE_32KHZ));
}

// The bytes at the DMA address reach the back ends after the callback chain ran; a DMA address
// outside the console's memory plays silence.
TEST_F(Ai, TheDmaBufferGoesOutAfterTheCallbacks) {
  static s16* buf;
  buf = static_cast<s16*>(testArenaAlloc(AI_FRAME_BYTES));
  memset(buf, 0, AI_FRAME_BYTES);
  AIRegisterDMACallback([] {
    for (u32 i = 0; i < AI_FRAME_SAMPLES * 2; i++)
      buf[i] = s16(i * 3 - 100);
  });
  AIInitDMA(OSCachedToPhysical(buf), AI_FRAME_BYTES);
  AIStartDMA();
  hostAdvanceTicks(AI_FRAME_TICKS);
  ASSERT_EQ(gCaptured.size(), size_t(AI_FRAME_SAMPLES * 2));
  for (u32 i = 0; i < AI_FRAME_SAMPLES * 2; i++)
    ASSERT_EQ(gCaptured[i], s16(i * 3 - 100)) << i;
  AIInitDMA(0x0C000000, AI_FRAME_BYTES);
  gCaptured.clear();
  hostAdvanceTicks(AI_FRAME_TICKS);
  ASSERT_EQ(gCaptured.size(), size_t(AI_FRAME_SAMPLES * 2));
  for (s16 s : gCaptured)
    ASSERT_EQ(s, 0);
}

// AX started: every period is one AX frame whose output buffer is what the back ends get.
TEST_F(Ai, AxFramesAreThePeriodsOutput) {
  u8* data = static_cast<u8*>(testArenaAlloc(4000));
  for (u32 i = 0; i < 2000; i++) {
    data[2 * i] = u8((i * 37) >> 8);
    data[2 * i + 1] = u8(i * 37);
  }
  AXInit();
  AXVPB* v = AXAcquireVoice(9, nullptr, nullptr);
  const u32 a = OSCachedToPhysical(data) / 2;
  AXPBADDR addr = {0, AX_PB_FORMAT_PCM16, a, a + 1999, a};
  AXSetVoiceAddr(v, &addr);
  const AXPBMIX m = {0x8000, 0x8000};
  AXSetVoiceMix(v, AX_PB_MIXCTRL_L | AX_PB_MIXCTRL_R, &m);
  AXSetVoiceState(v, AX_PB_STATE_RUN);
  hostAdvanceTicks(AI_FRAME_TICKS * 3);
  ASSERT_EQ(gCaptured.size(), size_t(3 * AI_FRAME_SAMPLES * 2));
  for (u32 i = 0; i < 3 * AI_FRAME_SAMPLES; i++) {
    ASSERT_EQ(gCaptured[2 * i], s16(i * 37)) << i;
    ASSERT_EQ(gCaptured[2 * i + 1], s16(i * 37)) << i;
  }
}

}  // namespace
