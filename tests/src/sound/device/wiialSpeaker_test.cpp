// A source routed to remote 2 through the landed speaker path: the device's voice feeds AX's
// remote 2 output, the shell's speaker alarm encodes it (WENC) and sends it (WPAD); the packets
// decode to the source's sound within the encoder's error. Runs with the shell's test game (the
// remotes' test back end), AX frames and the alarm on the virtual clock.
#include <math.h>

#include <vector>

#include "sdk/wenc/wenc.h"
#include "sdk/wpad/wpad.h"
#include "shell/wiiSpeaker.h"
#include "tests/src/shell/shellTestGame.h"
#include "wiialFixture.h"

namespace {

TEST(WiialSpeaker, RemoteTwoPacketsDecodeToTheSource) {
  startShellOnce();
  resetRemotes();
  AXInit();
  hostAxSetRemoteSource(nullptr);
  hostAxResetRemotes();
  ALCdevice* device = alcOpenDevice(nullptr);
  ALCcontext* context = alcCreateContext(device, nullptr);
  alcMakeContextCurrent(context);

  hostWpadClearStream(2);
  gRemotes[2].present = TRUE;
  gRemotes[2].connects++;
  advanceSamples(4);  // connected, speaker on, play
  ASSERT_EQ(wiiSpeakerInfo(2).active, 1);

  // 2 s of a 440 Hz tone at 32 kHz, on remote 2 only.
  std::vector<S16> tone(64000);
  for (size_t i = 0; i < tone.size(); i++)
    tone[i] = S16(10000 * sin(2 * M_PI * 440 * double(i) / 32000));
  ALuint b = 0, s = 0;
  alGenBuffers(1, &b);
  const std::vector<U8> data = be16(tone);
  alBufferData(b, AL_FORMAT_MONO16, data.data(), ALsizei(data.size()), 32000);
  alGenSources(1, &s);
  alSourcei(s, AL_REMOTE_SPEAKER2, 1);
  alSourcei(s, AL_BUFFER, ALint(b));
  alSourcePlay(s);
  hostAdvanceMilliseconds(600);

  static u8 raw[1024][WPAD_STREAM_PACKET_SIZE];
  const u32 n = hostWpadStreamPackets(2, raw, 1024);
  EXPECT_GE(n, 80u) << "6,000 samples a second in packets of 40";
  EXPECT_EQ(hostWpadStreamPacketCount(0), 0u) << "nothing for remote 0";
  std::vector<S16> heard;
  WENCInfo dec = {};
  for (u32 p = 0; p < n; p++) {
    s16 back[kSpeakerSamples];
    hostWencDecode(&dec, p == 0 ? WENC_FLAG_FIRST : WENC_FLAG_CONT, raw[p], kSpeakerSamples, back);
    heard.insert(heard.end(), back, back + kSpeakerSamples);
  }
  // The tone as AX's remote output gives it: at 6,000 samples/s, each sample the mean of the
  // 32 kHz samples of its window [floor(16j / 3), floor(16(j + 1) / 3)).
  std::vector<double> expected;
  for (U32 j = 0; 16 * (j + 1) / 3 <= tone.size(); j++) {
    double sum = 0;
    const U32 a = 16 * j / 3, e = 16 * (j + 1) / 3;
    for (U32 k = a; k < e; k++)
      sum += tone[k];
    expected.push_back(sum / (e - a));
  }
  // The source starts at a frame boundary after some silent packets: the best alignment
  // (a whole frame, 18 samples, apart) over the heard sound from its first non-zero sample.
  size_t first = 0;
  while (first < heard.size() && abs(heard[first]) < 200)
    first++;
  ASSERT_LT(first + 2000, heard.size()) << "the tone reaches the packets";
  double best = 1e30, signal = 0;
  for (size_t shift = 0; shift < 40; shift++) {
    double err = 0;
    signal = 0;
    for (size_t i = 0; i < 2000; i++) {
      const double want = expected[i + shift];
      err += (heard[first + i] - want) * (heard[first + i] - want);
      signal += want * want;
    }
    best = std::min(best, err);
  }
  EXPECT_LT(sqrt(best / signal), 0.1) << "decoded packets against the source";

  alcCloseDevice(device);
  AXQuit();
}

}  // namespace
