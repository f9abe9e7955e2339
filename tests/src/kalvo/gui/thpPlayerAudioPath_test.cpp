// The movie player's place in the audio path: with sound it chains in front of AX's DMA callback,
// so each period's AX output still reaches the back ends (one period later, through the player's
// own buffer); without sound it plays one silent frame.
#include <gtest/gtest.h>

#include <vector>

#include "kalvo/gui/thpPlayer.h"
#include "sdk/ai/ai.h"
#include "sdk/ax/ax.h"
#include "sdk/host/host.h"
#include "platform/memory.h"

namespace {

std::vector<s16> gOut;
void capture(const s16* pairs, u32 count) { gOut.insert(gOut.end(), pairs, pairs + 2 * count); }

TEST(ThpPlayer, AxOutputArrivesThroughTheChainedCallback) {
  hostAudioSetCapture(capture);
  AIInit(nullptr);
  AXInit();
  ASSERT_TRUE(THPPlayerInit(1));
  u8* data = static_cast<u8*>(wiiAllocDeviceMem2(2000));
  for (u32 i = 0; i < 1000; i++) {
    data[2 * i] = u8((i * 29 + 5) >> 8);
    data[2 * i + 1] = u8(i * 29 + 5);
  }
  AXVPB* v = AXAcquireVoice(9, nullptr, nullptr);
  const u32 a = OSCachedToPhysical(data) / 2;
  AXPBADDR addr = {0, AX_PB_FORMAT_PCM16, a, a + 999, a};
  AXSetVoiceAddr(v, &addr);
  const AXPBMIX m = {0x8000, 0x4000};
  AXSetVoiceMix(v, AX_PB_MIXCTRL_L | AX_PB_MIXCTRL_R, &m);
  AXSetVoiceState(v, AX_PB_STATE_RUN);
  // The console plays the player's buffer: AX's output of one period earlier plus the movie's
  // sound (none here), so the first period is silent.
  gOut.clear();
  hostAdvanceTicks(3 * AI_FRAME_TICKS);
  ASSERT_EQ(gOut.size(), size_t(3 * AI_FRAME_SAMPLES * 2));
  for (u32 i = 0; i < AI_FRAME_SAMPLES; i++)
    ASSERT_EQ(gOut[2 * i], 0) << i;
  for (u32 i = 0; i < 2 * AI_FRAME_SAMPLES; i++) {
    const s16 s = s16(i * 29 + 5);
    const size_t at = 2 * (i + AI_FRAME_SAMPLES);
    ASSERT_EQ(gOut[at], s) << i;
    ASSERT_EQ(gOut[at + 1], s16((s * 0x4000) >> 15)) << i;
  }
  AXQuit();
  // Without sound the player runs the DMA on its own silent frame.
  gOut.clear();
  ASSERT_TRUE(THPPlayerInit(0));
  EXPECT_EQ(AIGetDMALength(), u32(AI_FRAME_BYTES));
  hostAdvanceTicks(AI_FRAME_TICKS);
  ASSERT_EQ(gOut.size(), size_t(AI_FRAME_SAMPLES * 2));
  for (s16 s : gOut)
    ASSERT_EQ(s, 0);
  AIStopDMA();
  hostAudioSetCapture(nullptr);
}

}  // namespace
