// AX voices and mixer on real frames: sample data in arena memory, frames run with
// hostAxRunFrame, the output read from the frame's buffer and the remote rings.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <random>
#include <vector>

#include "sdk/ai/ai.h"
#include "sdk/ax/ax.h"
#include "sdk/os/os.h"
#include "tests/sdk/gd/arenaAlloc.h"

namespace {

constexpr u32 kFrame = AX_FRAME_SAMPLES;

// One frame's output as (left, right) pairs.
struct Frame {
  s16 s[kFrame * 2];
  s16 l(u32 i) const { return s[2 * i]; }
  s16 r(u32 i) const { return s[2 * i + 1]; }
};
Frame runFrame() {
  Frame f;
  hostAxRunFrame();
  hostAxLastFrame(f.s);
  return f;
}
// `frames` frames' left channel, in order.
std::vector<s16> runLeft(u32 frames) {
  std::vector<s16> out;
  for (u32 i = 0; i < frames; i++) {
    const Frame f = runFrame();
    for (u32 k = 0; k < kFrame; k++)
      out.push_back(f.l(k));
  }
  return out;
}

// Big-endian PCM16 samples in arena memory; returns the first sample's address.
u32 pcm16(const std::vector<s16>& samples) {
  u8* p = static_cast<u8*>(testArenaAlloc(u32(samples.size() * 2 + 32)));
  for (size_t i = 0; i < samples.size(); i++) {
    p[2 * i] = u8(u16(samples[i]) >> 8);
    p[2 * i + 1] = u8(samples[i]);
  }
  return OSCachedToPhysical(p) / 2;
}

AXPBMIX unity() { return AXPBMIX{0x8000, 0x8000}; }

// A held voice playing from `start` to `end` (inclusive), both outputs at unity.
AXVPB* play(u16 format, u32 start, u32 end, bool loop, f32 ratio = 1.0f, u32 loopAddr = 0) {
  AXVPB* v = AXAcquireVoice(10, nullptr, nullptr);
  EXPECT_NE(v, nullptr);
  AXPBADDR a = {u16(loop), format, loop ? loopAddr : start, end, start};
  AXSetVoiceAddr(v, &a);
  AXSetVoiceSrcRatio(v, ratio);
  AXSetVoiceSrcType(v, AX_SRC_TYPE_LINEAR);
  const AXPBMIX m = unity();
  AXSetVoiceMix(v, AX_PB_MIXCTRL_L | AX_PB_MIXCTRL_R, &m);
  AXSetVoiceState(v, AX_PB_STATE_RUN);
  return v;
}

class Ax : public ::testing::Test {
protected:
  void SetUp() override {
    AXInit();  // the virtual clock stands still: frames run only by hand
    AXSetMasterVolume(0x8000);
    AXRegisterCallback(nullptr);
    hostAxUseReferenceMixer(FALSE);
    runFrame();
  }
  void TearDown() override {
    AXQuit();
    hostAxUseReferenceMixer(FALSE);
  }
};

TEST_F(Ax, Pcm16At32kHzComesOutSampleForSample) {
  std::vector<s16> data;
  for (int i = 0; i < 300; i++)
    data.push_back(s16(i * 211 - 30000));
  const u32 a = pcm16(data);
  play(AX_PB_FORMAT_PCM16, a, a + 299, false);
  std::vector<s16> out;
  for (int f = 0; f < 4; f++) {
    const Frame fr = runFrame();
    for (u32 i = 0; i < kFrame; i++) {
      EXPECT_EQ(fr.l(i), fr.r(i));
      out.push_back(fr.l(i));
    }
  }
  for (int i = 0; i < 300; i++)
    ASSERT_EQ(out[i], data[i]) << "sample " << i;
  for (size_t i = 300; i < out.size(); i++)
    ASSERT_EQ(out[i], 0) << "silence after the end, sample " << i;
}

// Frames of 14 nibbles with pair 0 (coefficients 0) and scale 4096: nibble n decodes to n x 4096.
u8* adpcmBlock(u32 frames, u8 ps, u8 nibble) {
  u8* p = static_cast<u8*>(testArenaAlloc(frames * 8 + 32));
  for (u32 f = 0; f < frames; f++) {
    p[8 * f] = ps;
    memset(p + 8 * f + 1, u8(nibble << 4 | nibble), 7);
  }
  return p;
}

TEST_F(Ax, AFifteenSampleAdpcmBlockPlaysFifteenSamplesThenStops) {
  u8* block = adpcmBlock(2, 0x0C, 1);
  const u32 base = OSCachedToPhysical(block) * 2;
  AXVPB* v = AXAcquireVoice(5, nullptr, nullptr);
  AXPBADPCM d = {};
  d.pred_scale = 0x0C;
  AXSetVoiceAdpcm(v, &d);
  AXPBADDR a = {0, AX_PB_FORMAT_ADPCM, base + 2, base + 18, base + 2};
  AXSetVoiceAddr(v, &a);
  const AXPBMIX m = unity();
  AXSetVoiceMix(v, AX_PB_MIXCTRL_L, &m);
  AXSetVoiceState(v, AX_PB_STATE_RUN);
  const Frame f = runFrame();
  for (u32 i = 0; i < kFrame; i++) {
    EXPECT_EQ(f.l(i), i < 15 ? 4096 : 0) << "sample " << i;
    EXPECT_EQ(f.r(i), 0) << "left only";
  }
  EXPECT_EQ(v->pb.state, AX_PB_STATE_STOP);
}

// A loop over one ADPCM frame whose coefficient pair 0 is (1.0, 0): each sample adds n x 16 to
// the previous. A normal voice reloads the loop context (history 0) at the loop, so every pass
// repeats; a streaming voice keeps its history, so the ramp goes on.
TEST_F(Ax, LoopReloadsTheContextForANormalVoiceAndKeepsItForAStream) {
  for (u16 type : {AX_PB_TYPE_NORMAL, AX_PB_TYPE_STREAM}) {
    u8* block = adpcmBlock(1, 0x04, 1);
    const u32 base = OSCachedToPhysical(block) * 2;
    AXVPB* v = AXAcquireVoice(5, nullptr, nullptr);
    AXPBADPCM d = {};
    d.a[0][0] = 2048;
    d.pred_scale = 0x04;
    AXSetVoiceAdpcm(v, &d);
    const AXPBADPCMLOOP loop = {0x04, 0, 0};
    AXSetVoiceAdpcmLoop(v, &loop);
    AXPBADDR a = {1, AX_PB_FORMAT_ADPCM, base + 2, base + 15, base + 2};
    AXSetVoiceAddr(v, &a);
    AXSetVoiceType(v, type);
    const AXPBMIX m = unity();
    AXSetVoiceMix(v, AX_PB_MIXCTRL_L, &m);
    AXSetVoiceState(v, AX_PB_STATE_RUN);
    const Frame f = runFrame();
    for (u32 i = 0; i < 42; i++) {
      const s32 expected = type == AX_PB_TYPE_NORMAL ? s32(i % 14 + 1) * 16 : s32(i + 1) * 16;
      ASSERT_EQ(f.l(i), expected) << "type " << type << " sample " << i;
    }
    EXPECT_EQ(v->pb.state, AX_PB_STATE_RUN) << "a loop never ends";
    AXFreeVoice(v);
  }
}

// 100 frames at a ratio that is no power of two: the output is one interpolation over the whole
// run (the 32-bit fraction carried from frame to frame), as computed here in one pass.
TEST_F(Ax, TheFractionIsCarriedAcrossFrames) {
  std::vector<s16> data;
  for (int i = 0; i < 4000; i++)
    data.push_back(s16(lround(20000.0 * sin(i * 0.0123) + 7 * (i % 13))));
  const u32 a = pcm16(data);
  const f32 ratio = 0.37f;
  play(AX_PB_FORMAT_PCM16, a, a + u32(data.size()) - 1, false, ratio);
  const std::vector<s16> out = runLeft(100);
  const u64 step = u64(llround(double(ratio) * 4294967296.0));
  for (u32 i = 0; i < out.size(); i++) {
    const u64 pos = step * i;
    const s32 s0 = data[pos >> 32], s1 = data[(pos >> 32) + 1];
    const s32 expected = s0 + s32((s64(s1 - s0) * s64(pos & 0xFFFFFFFFu)) >> 32);
    ASSERT_EQ(out[i], expected) << "output sample " << i;
  }
}

TEST_F(Ax, AcquireStealsTheLowestOldestVoiceAfterItsDropCallback) {
  static std::vector<AXVPB*> dropped;
  dropped.clear();
  AXVoiceCallback drop = [](AXVPB* v) { dropped.push_back(v); };
  std::vector<AXVPB*> held;
  for (u32 i = 0; i < AX_MAX_VOICES; i++) {
    AXVPB* v = AXAcquireVoice(i == 7 || i == 40 ? 3 : 20, drop, &held);
    ASSERT_NE(v, nullptr);
    held.push_back(v);
  }
  EXPECT_EQ(AXAcquireVoice(3, drop, nullptr), nullptr) << "nothing below priority 3";
  EXPECT_EQ(AXAcquireVoice(0, drop, nullptr), nullptr) << "priority 0 is no priority";
  EXPECT_TRUE(dropped.empty());
  AXVPB* a = AXAcquireVoice(4, nullptr, nullptr);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0], held[7]) << "the oldest of the two lowest";
  EXPECT_EQ(a, held[7]);
  EXPECT_EQ(a->priority, 4u);
  EXPECT_EQ(a->userContext, nullptr);
  AXVPB* b = AXAcquireVoice(31, nullptr, nullptr);
  EXPECT_EQ(b, held[40]);
  AXSetVoicePriority(b, 2);
  EXPECT_EQ(AXAcquireVoice(3, nullptr, nullptr), b) << "lowered for synthesis, then taken";
  AXFreeVoice(held[0]);
  EXPECT_EQ(AXAcquireVoice(1, nullptr, nullptr), held[0]) << "a free voice first";
}

// Mix fields written directly are heard from the frame after their sync bits are set.
TEST_F(Ax, DirectMixWritesWaitForTheirSyncBits) {
  const u32 a = pcm16(std::vector<s16>(2000, 1000));
  AXVPB* v = play(AX_PB_FORMAT_PCM16, a, a + 1999, true, 1.0f, a);
  EXPECT_EQ(runFrame().l(50), 1000);
  v->pb.mix.vL = 0x4000;
  v->pb.mixerCtrl = AX_PB_MIXCTRL_R;
  EXPECT_EQ(runFrame().l(50), 1000) << "not synced yet";
  v->sync |= AX_SYNC_USER_MIX;
  const Frame f = runFrame();
  EXPECT_EQ(f.l(50), 500) << "the new volume, the old control word";
  EXPECT_EQ(f.r(50), 1000);
  v->sync |= AX_SYNC_USER_MIXCTRL;
  const Frame g = runFrame();
  EXPECT_EQ(g.l(50), 0);
  EXPECT_EQ(g.r(50), 1000);
}

TEST_F(Ax, RemoteKIsHeardOnRingKOnly) {
  const u32 a = pcm16(std::vector<s16>(2000, 12000));
  for (s32 k = 0; k < 4; k++) {
    AXVPB* v = play(AX_PB_FORMAT_PCM16, a, a + 1999, true, 1.0f, a);
    const AXPBMIX off = {0, 0};
    AXSetVoiceMix(v, 0, &off);
    AXPBRMTMIX r = {};
    r.values[AX_RMT_MAIN_SLOT(k)] = 0x4000;
    r.values[AX_RMT_MAIN_SLOT(k) + 1] = 0x8000;  // an auxiliary slot: not mixed
    AXSetVoiceRmtMix(v, AX_PB_RMTCTRL_MAIN(k), &r);
    AXSetVoiceRmtOn(v, 1);
    hostAxResetRemotes();
    const Frame f = runFrame();
    EXPECT_EQ(f.l(10), 0) << "the television stays silent";
    for (s32 c = 0; c < 4; c++) {
      s16 ring[AX_RMT_RING_SAMPLES];
      ASSERT_EQ(AXRmtGetSamples(c, ring, AX_RMT_RING_SAMPLES), AX_RMT_SAMPLES_PER_FRAME);
      for (u32 i = 0; i < AX_RMT_SAMPLES_PER_FRAME; i++)
        ASSERT_EQ(ring[i], c == k ? 6000 : 0) << "remote " << k << " ring " << c << " sample " << i;
    }
    AXFreeVoice(v);
  }
}

TEST_F(Ax, MasterVolumeScalesAndZeroIsSilent) {
  const u32 a = pcm16(std::vector<s16>(2000, -20000));
  play(AX_PB_FORMAT_PCM16, a, a + 1999, true, 1.0f, a);
  struct Case {
    u16 master;
    s16 expected;
  } cases[] = {{0x8000, -20000}, {0x4000, -10000}, {0, 0}, {0xFFFF, -32768}};
  for (const Case& c : cases) {
    AXSetMasterVolume(c.master);
    const Frame f = runFrame();
    for (u32 i = 0; i < kFrame; i++)
      ASSERT_EQ(f.l(i), c.expected) << "master " << c.master << " sample " << i;
  }
}

TEST_F(Ax, RegisterCallbackReturnsThePreviousAndRunsFirst) {
  static u32 calls;
  calls = 0;
  AXUserCallback first = [] { calls++; };
  AXUserCallback second = [] { calls += 100; };
  EXPECT_EQ(AXRegisterCallback(first), nullptr);
  EXPECT_EQ(AXRegisterCallback(second), first);
  runFrame();
  EXPECT_EQ(calls, 100u);
  EXPECT_EQ(AXRegisterCallback(nullptr), second);
}

// Addresses outside the console's memory, an end before the current address or a loop start past
// the end: the voice stops (one report), and nothing is read (ASan watches the host side).
TEST_F(Ax, BadAddressesStopTheVoice) {
  u8* mem = static_cast<u8*>(testArenaAlloc(64));
  const u32 ok = OSCachedToPhysical(mem) / 2;
  struct Case {
    const char* what;
    u16 format;
    u32 loop, end, current;
    u16 loopFlag;
  } cases[] = {
      {"outside the arenas", AX_PB_FORMAT_PCM16, 0x0A000000, 0x0A000100, 0x0A000000, 0},
      {"past the end of MEM2", AX_PB_FORMAT_PCM8, 0x1FFFFF00, 0xFFFFFFFF, 0x1FFFFF00, 0},
      {"end before start", AX_PB_FORMAT_PCM16, ok + 10, ok + 9, ok + 10, 0},
      {"loop start past the end", AX_PB_FORMAT_PCM16, ok + 20, ok + 10, ok, 1},
      {"ADPCM to the end of the address space", AX_PB_FORMAT_ADPCM, 2, 0xFFFFFF00, 2, 0},
      {"an unknown format", 3, ok, ok + 10, ok, 0},
  };
  for (const Case& c : cases) {
    AXVPB* v = AXAcquireVoice(5, nullptr, nullptr);
    AXPBADDR a = {c.loopFlag, c.format, c.loop, c.end, c.current};
    AXSetVoiceAddr(v, &a);
    const AXPBMIX m = unity();
    AXSetVoiceMix(v, AX_PB_MIXCTRL_L, &m);
    AXSetVoiceState(v, AX_PB_STATE_RUN);
    const Frame f = runFrame();
    EXPECT_EQ(v->pb.state, AX_PB_STATE_STOP) << c.what;
    EXPECT_EQ(f.l(0), 0) << c.what;
    AXFreeVoice(v);
  }
}

TEST_F(Ax, RatiosAreClampedToZeroToFour) {
  AXVPB* v = AXAcquireVoice(5, nullptr, nullptr);
  struct Case {
    f32 ratio;
    u64 expected;
  } cases[] = {{NAN, 0}, {-1.0f, 0}, {0.5f, u64(1) << 31}, {4.0f, u64(4) << 32},
               {1e9f, u64(4) << 32}, {INFINITY, u64(4) << 32}};
  for (const Case& c : cases) {
    AXSetVoiceSrcRatio(v, c.ratio);
    EXPECT_EQ(v->pb.src.ratio, c.expected) << c.ratio;
  }
}

// A ps byte whose high nibble is 8..15 uses coefficient pair (ps >> 4) & 7.
TEST_F(Ax, APredictorAboveSevenIsMasked) {
  u8* block = adpcmBlock(1, 0xC4, 1);  // pair 12 -> 4, scale 16
  const u32 base = OSCachedToPhysical(block) * 2;
  AXVPB* v = AXAcquireVoice(5, nullptr, nullptr);
  AXPBADPCM d = {};
  d.a[4][0] = 2048;
  d.pred_scale = 0xC4;
  AXSetVoiceAdpcm(v, &d);
  AXPBADDR a = {0, AX_PB_FORMAT_ADPCM, base + 2, base + 15, base + 2};
  AXSetVoiceAddr(v, &a);
  const AXPBMIX m = unity();
  AXSetVoiceMix(v, AX_PB_MIXCTRL_L, &m);
  AXSetVoiceState(v, AX_PB_STATE_RUN);
  const Frame f = runFrame();
  for (u32 i = 0; i < 14; i++)
    EXPECT_EQ(f.l(i), s16((i + 1) * 16)) << i;
}

// The fast mixer against the reference on the same voices: every format, looping and not, both
// voice types, ratios up to 4, envelopes with deltas, main and remote mixes, a voice stopping
// mid-frame. Equal samples on every output and ring. Each voice is mixed alone, with remote gains
// below 1: the outputs clamp, and a sum of voices driven into the clamp would hide a difference.
TEST_F(Ax, FastAndReferenceMixersAgree) {
  std::mt19937 rng(12345);
  auto rnd = [&](u32 n) { return u32(rng() % n); };
  const u32 bytes = 6000;
  u8* mem = static_cast<u8*>(testArenaAlloc(bytes));
  for (u32 i = 0; i < bytes; i++)
    mem[i] = u8(rng());
  for (u32 f = 0; f < bytes / 8; f++)
    mem[8 * f] = u8(rng() % 0x80 | (f % 5 == 0 ? 0x80 : 0));  // some ps above 7
  const u32 phys = OSCachedToPhysical(mem);
  struct Setup {
    u16 format, loopFlag, type, src;
    u32 loop, end, current;
    f32 ratio;
    AXPBVE ve;
    AXPBMIX mix;
    u16 ctrl, rmtCtrl;
    AXPBRMTMIX rmt;
    AXPBADPCM adpcm;
  };
  std::vector<Setup> setups;
  for (int i = 0; i < 40; i++) {
    Setup s = {};
    const u16 formats[] = {AX_PB_FORMAT_ADPCM, AX_PB_FORMAT_PCM16, AX_PB_FORMAT_PCM8};
    s.format = formats[rnd(3)];
    const u32 units = s.format == AX_PB_FORMAT_ADPCM ? bytes * 2 : s.format == AX_PB_FORMAT_PCM16 ? bytes / 2 : bytes;
    const u32 origin = s.format == AX_PB_FORMAT_ADPCM ? phys * 2 : s.format == AX_PB_FORMAT_PCM16 ? phys / 2 : phys;
    s.loopFlag = u16(rnd(2));
    s.type = u16(rnd(2));
    s.src = rnd(5) ? AX_SRC_TYPE_LINEAR : AX_SRC_TYPE_NONE;
    s.current = origin + 2 + rnd(units / 2);
    s.end = s.current + rnd(s.loopFlag ? units / 3 : 2000) + 1;
    if (s.end >= origin + units)
      s.end = origin + units - 1;
    s.loop = s.loopFlag ? origin + 2 + rnd(s.end - origin - 2) : s.current;
    s.ratio = rnd(4) ? f32(rnd(4000)) / 1000.0f : 4.0f;
    s.ve = AXPBVE{u16(rnd(0x10000)), s16(rnd(3) ? 0 : s32(rnd(200)) - 100)};
    s.mix = AXPBMIX{u16(rnd(0x10000)), u16(rnd(0x10000))};
    s.ctrl = u16(rnd(4));
    s.rmtCtrl = u16(rnd(0x10000));
    for (u16& x : s.rmt.values)
      x = u16(rnd(0x8000));  // one voice's remote sum stays within 16 bits (no master there)
    for (auto& pair : s.adpcm.a)
      for (s16& c : pair)
        c = s16(s32(rnd(8192)) - 4096);
    s.adpcm.pred_scale = u16(rnd(0x100));
    setups.push_back(s);
  }
  auto run = [&](bool reference, const Setup& s) {
    hostAxUseReferenceMixer(reference);
    std::vector<AXVPB*> voices;
    {
      AXVPB* v = AXAcquireVoice(10, nullptr, nullptr);
      AXPBADDR a = {s.loopFlag, s.format, s.loop, s.end, s.current};
      AXSetVoiceAddr(v, &a);
      AXSetVoiceType(v, s.type);
      AXSetVoiceSrcType(v, s.src);
      AXSetVoiceSrcRatio(v, s.ratio);
      AXSetVoiceVe(v, &s.ve);
      AXSetVoiceMix(v, s.ctrl, &s.mix);
      AXSetVoiceRmtMix(v, s.rmtCtrl, &s.rmt);
      AXSetVoiceRmtOn(v, 1);
      AXSetVoiceAdpcm(v, &s.adpcm);
      const AXPBADPCMLOOP l = {s.adpcm.pred_scale, 5, -7};
      AXSetVoiceAdpcmLoop(v, &l);
      AXSetVoiceState(v, AX_PB_STATE_RUN);
      voices.push_back(v);
    }
    AXSetMasterVolume(0x2000);
    hostAxResetRemotes();
    std::vector<s16> out;
    for (int f = 0; f < 25; f++) {
      const Frame fr = runFrame();
      out.insert(out.end(), fr.s, fr.s + kFrame * 2);
      for (s32 c = 0; c < 4; c++) {
        s16 ring[AX_RMT_SAMPLES_PER_FRAME];
        AXRmtGetSamples(c, ring, AX_RMT_SAMPLES_PER_FRAME);
        out.insert(out.end(), ring, ring + AX_RMT_SAMPLES_PER_FRAME);
      }
      AXRmtAdvancePtr(AX_RMT_SAMPLES_PER_FRAME);
      for (AXVPB* v : voices)
        out.push_back(s16(v->pb.state));
    }
    for (AXVPB* v : voices)
      AXFreeVoice(v);
    return out;
  };
  size_t values = 0, nonZero = 0;
  u32 stopped = 0;
  for (size_t v = 0; v < setups.size(); v++) {
    const std::vector<s16> fast = run(false, setups[v]);
    const std::vector<s16> reference = run(true, setups[v]);
    ASSERT_EQ(fast.size(), reference.size()) << "voice " << v;
    for (size_t i = 0; i < fast.size(); i++) {
      ASSERT_EQ(fast[i], reference[i]) << "voice " << v << ", value " << i;
      nonZero += fast[i] != 0;
    }
    values += fast.size();
    stopped += fast.back() == 0;  // its state after the last frame
  }
  EXPECT_GT(nonZero, values / 4) << "the voices were heard";
  EXPECT_GT(stopped, 0u) << "some voices ran out";
}

}  // namespace
