// The sound device's voices on real AX frames: rings and their refills, the end of the data,
// looping, volumes of the three ways, remote routing and ADPCM in place.
#include <math.h>
#include <string.h>

#include "sdk/wenc/wenc.h"
#include "wiialFixture.h"

namespace {

// Samples 1, 2, 3, ... (never 0, so that silence in a ring is seen).
std::vector<S16> ramp(U32 n, S16 first = 1) {
  std::vector<S16> out(n);
  for (U32 i = 0; i < n; i++)
    out[i] = S16(first + S16(i));
  return out;
}

// A ring half of a 16-bit voice as host samples.
std::vector<S16> half(const TWiialSource* s, S32 channel, U32 h) {
  std::vector<S16> out(kWiialHalfSamples);
  const U8* p = s->ringBuffer[channel] + h * kWiialHalfSamples * 2;
  for (U32 i = 0; i < kWiialHalfSamples; i++)
    out[i] = S16(p[2 * i] << 8 | p[2 * i + 1]);
  return out;
}

std::vector<S16> concat(std::vector<S16> a, const std::vector<S16>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Runs frames until the source's next ring half changes (a refill), at most `limit` frames.
bool untilFill(const TWiialSource* s, U32 limit = 20) {
  const U32 before = s->nextHalf;
  for (U32 i = 0; i < limit; i++) {
    hostAxRunFrame();
    if (s->nextHalf != before || s->state != AL_PLAYING)
      return true;
  }
  return false;
}

using WiialVoice = Wiial;

TEST_F(WiialVoice, AShortBufferFillsTheRingThenSilenceThenStops) {
  const std::vector<S16> data = ramp(1000);
  const ALuint b = buffer(AL_FORMAT_MONO16, be16(data), 22050);
  const ALuint name = source();
  alSourceQueueBuffers(name, 1, &b);
  const TWiialSource* s = wiialFindSource(name);
  ASSERT_NE(s->voice[0], nullptr);
  const AXPBADDR& a = s->voice[0]->pb.addr;
  EXPECT_EQ(a.endAddress - a.loopAddress + 1, kWiialRingSamples) << "1,536 bytes of 16-bit";
  EXPECT_EQ(a.loopFlag, 1);
  EXPECT_EQ(a.format, AX_PB_FORMAT_PCM16);
  EXPECT_EQ(s->startAddress, a.loopAddress);
  EXPECT_EQ(s->midAddress, a.loopAddress + kWiialHalfSamples);
  EXPECT_NEAR(double(s->voice[0]->pb.src.ratio) / 4294967296.0, 0.6890625, 1e-7);
  EXPECT_EQ(s->voice[0]->pb.srcSelect, AX_SRC_TYPE_LINEAR);
  EXPECT_EQ(s->voice[0]->pb.type, AX_PB_TYPE_STREAM);
  EXPECT_EQ(s->voice[0]->priority, 31u);
  EXPECT_EQ(s->voice[0]->callback, voiceDropCallback);
  EXPECT_EQ(s->voice[0]->userContext, s);
  EXPECT_EQ(alcOpenDevice(nullptr), nullptr) << "one device at a time";
  // Filled at start: samples 0-383 and 384-767.
  EXPECT_EQ(half(s, 0, 0), std::vector<S16>(data.begin(), data.begin() + 384));
  EXPECT_EQ(half(s, 0, 1), std::vector<S16>(data.begin() + 384, data.begin() + 768));

  // The third fill: the last 232 samples, then silence; the buffer is processed.
  ASSERT_TRUE(untilFill(s));
  EXPECT_EQ(s->nextHalf, 1u);
  EXPECT_EQ(half(s, 0, 0),
            concat(std::vector<S16>(data.begin() + 768, data.end()), std::vector<S16>(152, 0)));
  EXPECT_EQ(geti(name, AL_BUFFERS_PROCESSED), 1);
  EXPECT_EQ(geti(name, AL_BUFFER), 0) << "the queue is spent";
  // Silence: 304 + 768 bytes, still playing; then 1,840 >= 1,536: stopped at that fill.
  ASSERT_TRUE(untilFill(s));
  EXPECT_EQ(half(s, 0, 1), std::vector<S16>(384, 0));
  EXPECT_EQ(state(name), AL_PLAYING);
  ASSERT_TRUE(untilFill(s));
  EXPECT_EQ(state(name), AL_STOPPED) << "at the third fill after the data";
  EXPECT_EQ(g_voiceCount.load(), 1) << "released by the next frame";
  hostAxRunFrame();
  EXPECT_EQ(g_voiceCount.load(), 0);
  EXPECT_EQ(s->ringBuffer[0], nullptr);
}

TEST_F(WiialVoice, ALoopingSourceWrapsWithoutSilence) {
  // A static buffer and a streaming queue of two: both wrap from the last sample to the first.
  const std::vector<S16> data = ramp(500);
  const ALuint b = buffer(AL_FORMAT_MONO16, be16(data));
  const ALuint st = source();
  alSourcei(st, AL_BUFFER, ALint(b));
  alSourcei(st, AL_LOOPING, 1);
  alSourcePlay(st);
  const TWiialSource* s = wiialFindSource(st);
  EXPECT_EQ(half(s, 0, 1), concat(std::vector<S16>(data.begin() + 384, data.end()),
                                  std::vector<S16>(data.begin(), data.begin() + 268)));
  EXPECT_EQ(geti(st, AL_BUFFERS_PROCESSED), 0) << "reset at the wrap";
  for (int i = 0; i < 12; i++)
    ASSERT_TRUE(untilFill(s));
  EXPECT_EQ(state(st), AL_PLAYING);

  const std::vector<S16> a = ramp(300, 1000), c = ramp(200, 5000);
  const ALuint two[] = {buffer(AL_FORMAT_MONO16, be16(a)), buffer(AL_FORMAT_MONO16, be16(c))};
  const ALuint sq = source();
  alSourcei(sq, AL_LOOPING, 1);
  alSourceQueueBuffers(sq, 2, two);
  const TWiialSource* q = wiialFindSource(sq);
  EXPECT_EQ(half(q, 0, 0), concat(a, std::vector<S16>(c.begin(), c.begin() + 84)));
  EXPECT_EQ(half(q, 0, 1), concat(std::vector<S16>(c.begin() + 84, c.end()),
                                  std::vector<S16>(a.begin(), a.begin() + 268)));
  EXPECT_EQ(geti(sq, AL_BUFFERS_PROCESSED), 0);
  ASSERT_TRUE(untilFill(q));
  EXPECT_EQ(half(q, 0, 0), concat(concat(std::vector<S16>(a.begin() + 268, a.end()), c),
                                  std::vector<S16>(a.begin(), a.begin() + 152)));
  EXPECT_EQ(geti(sq, AL_BUFFERS_PROCESSED), 0) << "wrapped again";
  EXPECT_EQ(geti(sq, AL_BUFFER), ALint(two[0]));
}

TEST_F(WiialVoice, VolumesFollowGainAndDistance) {
  struct Case {
    const char* what;
    ALenum model;
    F32 distance;  // source at (distance, 0, 0), listener at the origin
    F32 gain, maxGain, reference, rolloff;
    U16 volume;
  };
  const Case cases[] = {
      {"distance 11", AL_INVERSE_DISTANCE, 11, 1, 1, 1, 1, 2978},
      {"distance 0.5: capped at 1", AL_INVERSE_DISTANCE, 0.5f, 1, 1, 1, 1, 32768},
      {"rolloff 0", AL_INVERSE_DISTANCE, 11, 1, 1, 1, 0, 32768},
      {"reference 0, rolloff 0: den 0", AL_INVERSE_DISTANCE, 11, 1, 1, 0, 0, 32768},
      {"gain 2, max 1", AL_INVERSE_DISTANCE, 0, 2, 1, 1, 1, 32768},
      {"gain 2, max 3: clamped", AL_INVERSE_DISTANCE, 0, 2, 3, 1, 1, 65535},
      {"gain 0.5 at distance 2", AL_INVERSE_DISTANCE, 2, 0.5f, 1, 1, 1, 8192},
      {"clamped model: no attenuation", AL_INVERSE_DISTANCE_CLAMPED, 11, 1, 1, 1, 1, 32768},
  };
  const ALuint b = buffer(AL_FORMAT_MONO16, be16(ramp(4000)));
  for (const Case& c : cases) {
    alDistanceModel(c.model);
    const ALuint name = source();
    alSource3f(name, AL_POSITION, c.distance, 0, 0);
    alSourcef(name, AL_GAIN, c.gain);
    alSourcef(name, AL_MAX_GAIN, c.maxGain);
    alSourcef(name, AL_REFERENCE_DISTANCE, c.reference);
    alSourcef(name, AL_ROLLOFF_FACTOR, c.rolloff);
    alSourcei(name, AL_BUFFER, ALint(b));
    alSourcePlay(name);
    const AXVPB* v = wiialFindSource(name)->voice[0];
    EXPECT_EQ(v->pb.mix.vL, c.volume) << c.what;
    EXPECT_EQ(v->pb.mix.vR, c.volume) << c.what;
    EXPECT_EQ(v->pb.mixerCtrl, AX_PB_MIXCTRL_L | AX_PB_MIXCTRL_R) << c.what;
    EXPECT_EQ(v->pb.remote, 0) << c.what;
    EXPECT_EQ(v->sync & AX_SYNC_USER_MIX, AX_SYNC_USER_MIX) << c.what;
    alDeleteSources(1, &name);
  }

  // A relative source is attenuated by its own position, wherever the listener is; a change is
  // written at the next frame.
  alDistanceModel(AL_INVERSE_DISTANCE);
  alListener3f(AL_POSITION, 100, 50, 7);
  const ALuint rel = source();
  alSourcei(rel, AL_SOURCE_RELATIVE, 1);
  alSource3f(rel, AL_POSITION, 3, 4, 0);
  alSourcei(rel, AL_BUFFER, ALint(b));
  alSourcePlay(rel);
  const AXVPB* v = wiialFindSource(rel)->voice[0];
  EXPECT_EQ(v->pb.mix.vL, 32768 / 5) << "as at distance 5";
  alSourcei(rel, AL_SOURCE_RELATIVE, 0);
  hostAxRunFrame();
  EXPECT_LT(v->pb.mix.vL, 32768 / 100) << "now from the listener";
  EXPECT_FALSE(wiialFindSource(rel)->dirty);
}

// A stereo source plays its left channel on the left only and its right on the right only, at
// its gain whatever its distance.
TEST_F(WiialVoice, StereoChannelsKeepTheirSides) {
  alDistanceModel(AL_INVERSE_DISTANCE);
  std::vector<S16> lr;
  for (int i = 0; i < 2000; i++) {
    lr.push_back(S16(1000 + i));
    lr.push_back(S16(-3000 - i));
  }
  const ALuint b = buffer(AL_FORMAT_STEREO16, be16(lr), 32000);
  const ALuint name = source();
  alSource3f(name, AL_POSITION, 50, 0, 0);
  alSourcef(name, AL_GAIN, 0.5f);
  alSourcei(name, AL_BUFFER, ALint(b));
  alSourcePlay(name);
  const TWiialSource* s = wiialFindSource(name);
  ASSERT_TRUE(s->voice[0] && s->voice[1]);
  EXPECT_EQ(s->voice[0]->pb.mix.vL, 16384);
  EXPECT_EQ(s->voice[0]->pb.mix.vR, 0);
  EXPECT_EQ(s->voice[0]->pb.mixerCtrl, AX_PB_MIXCTRL_L);
  EXPECT_EQ(s->voice[1]->pb.mix.vL, 0);
  EXPECT_EQ(s->voice[1]->pb.mix.vR, 16384);
  EXPECT_EQ(s->voice[1]->pb.mixerCtrl, AX_PB_MIXCTRL_R);
  EXPECT_EQ(half(s, 1, 0)[5], -3005);
  s16 out[AX_FRAME_SAMPLES * 2];
  for (int f = 0; f < 3; f++)
    hostAxRunFrame();
  hostAxLastFrame(out);
  for (U32 i = 0; i < AX_FRAME_SAMPLES; i++) {
    const S32 k = 2 * 96 + S32(i) - 1;  // the interpolator runs a sample behind
    ASSERT_NEAR(out[2 * i], (1000 + k) / 2, 1) << "left " << i;
    ASSERT_NEAR(out[2 * i + 1], (-3000 - k) / 2, 1) << "right " << i;
  }
}

// Remote 2: its speaker output carries the source at its clamped gain; the television is silent.
// The packets the speaker stream would send (WENC) decode to the signal.
TEST_F(WiialVoice, ARemoteSourcePlaysOnItsRemoteOnly) {
  alDistanceModel(AL_INVERSE_DISTANCE);
  std::vector<S16> tone(32000);
  for (size_t i = 0; i < tone.size(); i++)
    tone[i] = S16(12000 * sin(double(i) * 2 * M_PI * 300 / 32000));
  const ALuint b = buffer(AL_FORMAT_MONO16, be16(tone));
  const ALuint name = source();
  alSource3f(name, AL_POSITION, 30, 0, 0);
  alSourcef(name, AL_GAIN, 2.0f);  // clamped to the max gain 1
  alSourcei(name, AL_REMOTE_SPEAKER2, 1);
  alSourcei(name, AL_BUFFER, ALint(b));
  alSourcePlay(name);
  const AXVPB* v = wiialFindSource(name)->voice[0];
  EXPECT_EQ(v->pb.remote, 1);
  EXPECT_EQ(v->pb.rmtMixerCtrl, AX_PB_RMTCTRL_MAIN(2));
  EXPECT_EQ(v->pb.rmtMix.values[AX_RMT_MAIN_SLOT(2)], 32768);
  EXPECT_EQ(v->pb.mix.vL | v->pb.mix.vR | v->pb.mixerCtrl, 0);

  // 200 frames, the remote rings taken every 20 (360 of their 480 samples), as the speaker
  // stream takes them; the packets it would send are encoded and decoded.
  hostAxResetRemotes();
  s16 out[AX_FRAME_SAMPLES * 2];
  S32 tvPeak = 0;
  std::vector<s16> remote;
  s16 taken[AX_RMT_RING_SAMPLES];
  for (int f = 1; f <= 200; f++) {
    hostAxRunFrame();
    hostAxLastFrame(out);
    for (s16 x : out)
      tvPeak = std::max(tvPeak, abs(S32(x)));
    if (f % 20)
      continue;
    ASSERT_EQ(AXRmtGetSamples(0, taken, 360), 360);
    for (int i = 0; i < 360; i++)
      ASSERT_EQ(taken[i], 0) << "remote 0 silent";
    ASSERT_EQ(AXRmtGetSamples(2, taken, 360), 360);
    remote.insert(remote.end(), taken, taken + 360);
    AXRmtAdvancePtr(360);
  }
  EXPECT_EQ(tvPeak, 0) << "silent on the television";
  double err = 0, sig = 0, peak = 0;
  WENCInfo enc = {}, dec = {};
  for (size_t p = 0; p + 40 <= remote.size(); p += 40) {
    u8 packet[20];
    s16 back[40];
    const u32 flag = p == 0 ? WENC_FLAG_FIRST : WENC_FLAG_CONT;
    ASSERT_EQ(WENCGetEncodeData(&enc, flag, &remote[p], 40, packet), 20);
    hostWencDecode(&dec, flag, packet, 40, back);
    for (int i = 0; i < 40; i++) {
      err += double(back[i] - remote[p + i]) * (back[i] - remote[p + i]);
      sig += double(remote[p + i]) * remote[p + i];
      peak = std::max(peak, fabs(double(remote[p + i])));
    }
  }
  EXPECT_GT(peak, 11000) << "the tone at full gain, no distance attenuation";
  EXPECT_LT(sqrt(err / sig), 0.1) << "decoded packets against the remote output";
}

TEST_F(WiialVoice, AdpcmPlaysInPlaceAndStopsWithItsVoice) {
  std::vector<U8> block(64 + 16, 0);
  block[3] = 15;        // 15 samples: two frames
  block[4 + 1] = 0x08;  // first coefficient, arbitrary
  block[38 + 1] = 0x11;
  const ALuint b = buffer(AL_FORMAT_MONO_DSPADPCM, block, 32000);
  const ALuint name = source();
  alSourcei(name, AL_BUFFER, ALint(b));
  alSourcePlay(name);
  const TWiialSource* s = wiialFindSource(name);
  ASSERT_NE(s->voice[0], nullptr);
  EXPECT_EQ(s->ringBuffer[0], nullptr) << "no ring: played in place";
  const U32 base = (OSCachedToPhysical(wiialFindBuffer(b)->data[0]) + 64) * 2;
  const AXPBADDR& a = s->voice[0]->pb.addr;
  EXPECT_EQ(a.currentAddress, base + 2);
  EXPECT_EQ(a.loopAddress, base + 2);
  EXPECT_EQ(a.endAddress, base + 18);
  EXPECT_EQ(a.loopFlag, 0);
  EXPECT_EQ(a.format, AX_PB_FORMAT_ADPCM);
  EXPECT_EQ(s->voice[0]->pb.adpcm.a[0][0], 8);
  EXPECT_EQ(s->voice[0]->pb.adpcm.pred_scale, 0x11);
  EXPECT_EQ(s->voice[0]->pb.adpcmLoop.loop_pred_scale, 0x11);
  EXPECT_EQ(s->voice[0]->pb.type, AX_PB_TYPE_NORMAL);
  for (int f = 0; f < 3 && state(name) == AL_PLAYING; f++)
    hostAxRunFrame();
  EXPECT_EQ(state(name), AL_STOPPED) << "its voice reached the end";
  hostAxRunFrame();
  EXPECT_EQ(g_voiceCount.load(), 0);

  // Looping: the voice loops in the DSP and the source never ends by itself.
  alSourcei(name, AL_LOOPING, 1);
  alSourcePlay(name);
  EXPECT_EQ(s->voice[0]->pb.addr.loopFlag, 1);
  for (int f = 0; f < 10; f++)
    hostAxRunFrame();
  EXPECT_EQ(state(name), AL_PLAYING);
}

// A voice the DSP takes away stops its source; the other channel's voice goes at the next frame.
TEST_F(WiialVoice, ADroppedVoiceStopsItsSource) {
  const ALuint b = buffer(AL_FORMAT_STEREO8, std::vector<U8>(4000, 0x90), 32000);
  const ALuint two[] = {b, b};
  const ALuint name = source();
  alSourceQueueBuffers(name, 2, two);
  TWiialSource* s = wiialFindSource(name);
  AXVPB* right = s->voice[1];
  ASSERT_TRUE(s->voice[0] && right);
  {
    WiialLock lock;  // as AX runs a drop callback
    voiceDropCallback(right);
    AXFreeVoice(right);  // the voice belongs to the DSP library again
  }
  EXPECT_EQ(state(name), AL_STOPPED);
  EXPECT_EQ(geti(name, AL_BUFFERS_PROCESSED), 2) << "processed = queued";
  EXPECT_EQ(s->voice[1], nullptr);
  EXPECT_EQ(s->ringBuffer[1], nullptr);
  EXPECT_EQ(g_voiceCount.load(), 1);
  hostAxRunFrame();
  EXPECT_EQ(g_voiceCount.load(), 0) << "channel 0 released by the callback";
}

// A restart of a playing source moves its voice back to the start of its ring; the queue is
// rewound.
TEST_F(WiialVoice, PlayWhilePlayingRewinds) {
  const ALuint b = buffer(AL_FORMAT_MONO8, std::vector<U8>(5000, 0x90), 32000);
  const ALuint name = source();
  alSourcei(name, AL_BUFFER, ALint(b));
  alSourcePlay(name);
  const TWiialSource* s = wiialFindSource(name);
  for (int f = 0; f < 10; f++)
    hostAxRunFrame();
  EXPECT_NE(s->voice[0]->pb.addr.currentAddress, s->startAddress);
  alSourcePlay(name);
  EXPECT_EQ(s->voice[0]->pb.addr.currentAddress, s->startAddress);
  EXPECT_EQ(s->current, s->queueHead);
  EXPECT_EQ(s->queueHead->offset, 0u);
  EXPECT_EQ(s->voice[0]->pb.addr.endAddress - s->startAddress + 1, kWiialRingSamples)
      << "768 bytes of 8-bit";
}

// A mono buffer queued behind a stereo one plays silence on channel 1 rather than reading a
// channel it does not have.
TEST_F(WiialVoice, AMonoBufferOnAStereoSourcePlaysSilenceOnChannelOne) {
  const ALuint st = buffer(AL_FORMAT_STEREO16, std::vector<U8>(8, 0x11), 32000);
  const ALuint mono = buffer(AL_FORMAT_MONO16, be16(std::vector<S16>(1000, 77)), 32000);
  const ALuint name = source();
  const ALuint both[] = {st, mono};
  alSourceQueueBuffers(name, 2, both);
  const TWiialSource* s = wiialFindSource(name);
  EXPECT_EQ(half(s, 0, 0)[2], 77);
  EXPECT_EQ(half(s, 1, 0)[2], 0);
  EXPECT_EQ(half(s, 1, 0)[0], 0x1111);
}

}  // namespace
