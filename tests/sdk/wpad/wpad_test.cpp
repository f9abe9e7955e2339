// The speaker of the remote library: requests completing at the next sample, the busy and absent
// cases, the stream packets and what a disconnection leaves.
#include <gtest/gtest.h>

#include <string.h>

#include <utility>
#include <vector>

#include "sdk/host/host.h"
#include "sdk/host/hostInput.h"
#include "sdk/os/os.h"
#include "sdk/wpad/wpad.h"

namespace {

const OSTime kSample = OS_TIMER_CLOCK / 240;
std::vector<std::pair<s32, s32>> gDone;  // (channel, result) of completed speaker requests

void done(s32 chan, s32 result) { gDone.push_back({chan, result}); }

TEST(WpadSpeaker, RequestsCompleteAtTheNextSample) {
  hostSetVirtualClock(TRUE);
  const char text[] = "0 1 connect\n3 1 disconnect\n";
  HostInputScript s;
  u32 line;
  char why[128];
  ASSERT_TRUE(hostInputParse(text, strlen(text), &s, &line, why, sizeof(why))) << why;
  hostSetInputBackEnd(hostInputRecorded(&s));
  hostWpadReset();
  WPADInit();
  hostAdvanceTicks(kSample);
  EXPECT_EQ(WPADControlSpeaker(1, WPAD_SPEAKER_ON, done), WPAD_ERR_NO_CONTROLLER) << "no remote";
  EXPECT_EQ(WPADControlSpeaker(0, 3, done), WPAD_ERR_NO_CONTROLLER) << "no such command";
  EXPECT_EQ(WPADControlSpeaker(0, WPAD_SPEAKER_ON, done), WPAD_ERR_NONE);
  EXPECT_EQ(WPADControlSpeaker(0, WPAD_SPEAKER_PLAY, done), WPAD_ERR_BUSY);
  EXPECT_TRUE(gDone.empty()) << "not before the next sample";
  EXPECT_EQ(hostWpadSpeakerState(0), u32(WPAD_SPEAKER_OFF));
  hostAdvanceTicks(kSample);
  EXPECT_EQ(gDone, (std::vector<std::pair<s32, s32>>{{0, WPAD_ERR_NONE}}));
  EXPECT_EQ(hostWpadSpeakerState(0), u32(WPAD_SPEAKER_ON));
  u8 packet[21] = {1, 2, 3};
  EXPECT_FALSE(WPADCanSendStreamData(0)) << "on, but not playing";
  EXPECT_EQ(WPADSendStreamData(0, packet, 20), WPAD_ERR_NO_CONTROLLER);
  EXPECT_EQ(WPADControlSpeaker(0, WPAD_SPEAKER_PLAY, nullptr), WPAD_ERR_NONE);
  hostAdvanceTicks(kSample);
  EXPECT_TRUE(WPADCanSendStreamData(0));
  EXPECT_EQ(WPADSendStreamData(0, packet, 3), WPAD_ERR_NONE);
  EXPECT_EQ(WPADSendStreamData(0, packet, 21), WPAD_ERR_NO_CONTROLLER) << "more than a packet";
  EXPECT_EQ(WPADSendStreamData(0, packet, 0), WPAD_ERR_NO_CONTROLLER);
  u8 kept[4][WPAD_STREAM_PACKET_SIZE];
  ASSERT_EQ(hostWpadStreamPackets(0, kept, 4), 1u);
  EXPECT_EQ(kept[0][2], 3);
  EXPECT_EQ(kept[0][3], 0) << "padded with zeros";
  // A request pending when the remote goes away completes with no controller; the speaker is off.
  gDone.clear();
  hostAdvanceTicks(kSample * 8);  // to sample 11; the remote goes at sample 12 (frame 3)
  EXPECT_EQ(WPADControlSpeaker(0, WPAD_SPEAKER_ON, done), WPAD_ERR_NONE);
  hostAdvanceTicks(kSample);
  EXPECT_EQ(gDone, (std::vector<std::pair<s32, s32>>{{0, WPAD_ERR_NO_CONTROLLER}}));
  EXPECT_EQ(hostWpadSpeakerState(0), u32(WPAD_SPEAKER_OFF));
  EXPECT_FALSE(WPADCanSendStreamData(0));
  EXPECT_EQ(hostWpadStreamPacketCount(0), 1u);
  EXPECT_EQ(WPADGetSpeakerVolume(), 88);
  hostSetInputBackEnd(nullptr);
}

}  // namespace
