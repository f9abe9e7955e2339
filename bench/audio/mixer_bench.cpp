// bench_mixer: the AX mixer on 64 looping voices (16 ADPCM at 32 kHz, 24 PCM16 at 22,050 Hz,
// 16 PCM16 at 44,100 Hz, 8 PCM8 at 11,025 Hz), 60 s of sound (20,000 frames), as its share of one
// core ("mix 64 voices: X % of one core", target <= 2 %); then the 24 PCM16 22,050 Hz voices alone
// against libsamplerate's linear converter doing the same work per frame (the voices converted
// to 32 kHz 96 samples at a time, scaled and summed into 32-bit buses): "ratio mix
// kalvo/libsamplerate: R", target <= 1.0. Best of three runs each.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <samplerate.h>

#include <chrono>
#include <vector>

#include "sdk/ax/ax.h"
#include "sdk/os/os.h"
#include "tests/sdk/gd/arenaAlloc.h"

namespace {

constexpr u32 kFrames = 20000;  // 60 s
constexpr double kSeconds = kFrames * 96 / 32000.0;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct VoiceData {
  u16 format;
  u32 rate;
  u32 start, end;
  AXPBADPCM adpcm;
  std::vector<s16> pcm;  // PCM16 source (for libsamplerate)
};

// One second of a voice's sound: a tone with a little noise.
std::vector<s16> tone(u32 rate, u32 n, double f) {
  std::vector<s16> s(n);
  u32 seed = u32(f * 1000);
  for (u32 i = 0; i < n; i++) {
    seed = seed * 1664525u + 1013904223u;
    s[i] = s16(9000.0 * sin(2 * M_PI * f * i / rate) + double(s32(seed >> 20) - 2048));
  }
  return s;
}

VoiceData pcm16Voice(u32 rate, double f) {
  VoiceData v = {};
  v.format = AX_PB_FORMAT_PCM16;
  v.rate = rate;
  v.pcm = tone(rate, rate, f);
  u8* p = static_cast<u8*>(testArenaAlloc(u32(v.pcm.size() * 2)));
  for (size_t i = 0; i < v.pcm.size(); i++) {
    p[2 * i] = u8(u16(v.pcm[i]) >> 8);
    p[2 * i + 1] = u8(v.pcm[i]);
  }
  v.start = OSCachedToPhysical(p) / 2;
  v.end = v.start + u32(v.pcm.size()) - 1;
  return v;
}

VoiceData pcm8Voice(u32 rate, double f) {
  VoiceData v = {};
  v.format = AX_PB_FORMAT_PCM8;
  v.rate = rate;
  const std::vector<s16> s = tone(rate, rate, f);
  u8* p = static_cast<u8*>(testArenaAlloc(u32(s.size())));
  for (size_t i = 0; i < s.size(); i++)
    p[i] = u8(s[i] >> 8);
  v.start = OSCachedToPhysical(p);
  v.end = v.start + u32(s.size()) - 1;
  return v;
}

// One second of ADPCM frames with stable predictors and varied nibbles.
VoiceData adpcmVoice(u32 seed) {
  VoiceData v = {};
  v.format = AX_PB_FORMAT_ADPCM;
  v.rate = 32000;
  const u32 frames = 32000 / 14 + 1;
  u8* p = static_cast<u8*>(testArenaAlloc(frames * 8));
  for (u32 f = 0; f < frames; f++) {
    p[8 * f] = u8(((f + seed) % 8) << 4 | 9);
    for (u32 b = 1; b < 8; b++) {
      seed = seed * 1664525u + 1013904223u;
      p[8 * f + b] = u8(seed >> 24);
    }
  }
  const s16 pairs[8][2] = {{0, 0}, {2048, 0}, {3600, -1650}, {3000, -1100},
                           {1800, -200}, {3900, -1900}, {1000, 400}, {2500, -700}};
  memcpy(v.adpcm.a, pairs, sizeof(pairs));
  v.adpcm.pred_scale = p[0];
  const u32 base = OSCachedToPhysical(p) * 2;
  v.start = base + 2;
  v.end = base + 16 * (frames - 1) + 15;
  return v;
}

void startVoices(const std::vector<VoiceData>& voices, std::vector<AXVPB*>* held) {
  for (const VoiceData& d : voices) {
    AXVPB* v = AXAcquireVoice(20, nullptr, nullptr);
    AXPBADDR a = {1, d.format, d.start, d.end, d.start};
    if (d.format == AX_PB_FORMAT_ADPCM) {
      AXSetVoiceAdpcm(v, &d.adpcm);
      const AXPBADPCMLOOP l = {d.adpcm.pred_scale, 0, 0};
      AXSetVoiceAdpcmLoop(v, &l);
    }
    AXSetVoiceAddr(v, &a);
    AXSetVoiceSrcType(v, AX_SRC_TYPE_LINEAR);
    AXSetVoiceSrcRatio(v, f32(d.rate / 32000.0));
    const AXPBMIX m = {0x0800, 0x0600};
    AXSetVoiceMix(v, AX_PB_MIXCTRL_L | AX_PB_MIXCTRL_R, &m);
    AXSetVoiceState(v, AX_PB_STATE_RUN);
    held->push_back(v);
  }
}

// Seconds to mix kFrames frames of `voices` (best of three).
double mixSeconds(const std::vector<VoiceData>& voices) {
  double best = 1e9;
  for (int run = 0; run < 3; run++) {
    std::vector<AXVPB*> held;
    startVoices(voices, &held);
    const double t0 = now();
    for (u32 f = 0; f < kFrames; f++)
      hostAxRunFrame();
    best = fmin(best, now() - t0);
    for (AXVPB* v : held)
      AXFreeVoice(v);
  }
  return best;
}

// The same per-frame work with libsamplerate's linear converter: each voice's looping PCM16 in
// float, converted 96 output samples at a time, scaled into two 32-bit buses.
double samplerateSeconds(const std::vector<VoiceData>& voices) {
  double best = 1e9;
  static s32 buses[2][96];
  for (int run = 0; run < 3; run++) {
    struct State {
      SRC_STATE* src;
      std::vector<float> in;
      size_t at;
    };
    std::vector<State> states;
    for (const VoiceData& d : voices) {
      int err = 0;
      State s{src_new(SRC_LINEAR, 1, &err), std::vector<float>(d.pcm.size()), 0};
      src_short_to_float_array(d.pcm.data(), s.in.data(), int(d.pcm.size()));
      states.push_back(std::move(s));
    }
    const double ratio = 32000.0 / 22050.0;
    float out[96];
    const double t0 = now();
    for (u32 f = 0; f < kFrames; f++) {
      memset(buses, 0, sizeof(buses));
      for (size_t k = 0; k < states.size(); k++) {
        State& s = states[k];
        long made = 0;
        while (made < 96) {
          SRC_DATA data = {};
          data.data_in = s.in.data() + s.at;
          data.input_frames = long(s.in.size() - s.at) < 128 ? long(s.in.size() - s.at) : 128;
          data.data_out = out + made;
          data.output_frames = 96 - made;
          data.src_ratio = ratio;
          src_process(s.src, &data);
          s.at += size_t(data.input_frames_used);
          if (s.at >= s.in.size())
            s.at = 0;  // the loop
          made += data.output_frames_gen;
        }
        for (u32 i = 0; i < 96; i++) {
          const s32 v = s32(lrintf(out[i] * 32767.0f));
          buses[0][i] += (v * 0x0800) >> 15;
          buses[1][i] += (v * 0x0600) >> 15;
        }
      }
    }
    best = fmin(best, now() - t0);
    for (State& s : states)
      src_delete(s.src);
  }
  return best;
}

}  // namespace

int main() {
  AXInit();  // the virtual clock stands still: frames run by hand
  std::vector<VoiceData> all, pcm22;
  for (u32 i = 0; i < 16; i++)
    all.push_back(adpcmVoice(i * 7 + 1));
  for (u32 i = 0; i < 24; i++) {
    pcm22.push_back(pcm16Voice(22050, 200.0 + 37 * i));
    all.push_back(pcm22.back());
  }
  for (u32 i = 0; i < 16; i++)
    all.push_back(pcm16Voice(44100, 300.0 + 41 * i));
  for (u32 i = 0; i < 8; i++)
    all.push_back(pcm8Voice(11025, 150.0 + 23 * i));
  const double mix = mixSeconds(all);
  printf("mix 64 voices: %.2f %% of one core (%.1f ms for %.0f s of sound; target <= 2 %%)\n",
         100.0 * mix / kSeconds, mix * 1000, kSeconds);
  hostAxUseReferenceMixer(TRUE);
  const double ref = mixSeconds(all);
  hostAxUseReferenceMixer(FALSE);
  printf("mix 64 voices, reference path: %.2f %% of one core\n", 100.0 * ref / kSeconds);
  const double ours = mixSeconds(pcm22);
  const double theirs = samplerateSeconds(pcm22);
  printf("ratio mix kalvo/libsamplerate: %.2f (%.1f ms against %.1f ms, 24 PCM16 voices at "
         "22,050 Hz; target <= 1.0)\n", ours / theirs, ours * 1000, theirs * 1000);
  fflush(stdout);
  AXQuit();
  return 0;
}
