// axplay IN OUT.wav [--volume N]: plays one sound file on one AX voice through the real AI
// periods and the WAV back end, on the virtual clock, and writes the mixed output to OUT.wav
// (32 kHz stereo 16-bit).
//
// IN is a RIFF WAVE file of 8-bit or 16-bit mono PCM, or a mono ".dsp" file (tools/make_dsp.py).
// The voice plays at the ratio rate / 32,000 with linear interpolation, both main volumes N
// (0..65535, default 32768 = unity), until it stops, then two more frames.
//
// Exit status: 0 when played; 1 for a file that cannot be read or is not one of the above (one
// line on standard error); 2 for a bad command line.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>


#include "sdk/ai/ai.h"
#include "sdk/ax/ax.h"
#include "sdk/host/host.h"
#include "sdk/os/os.h"

namespace {

u32 le32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }
u16 le16(const u8* p) { return u16(p[0] | p[1] << 8); }
u32 be32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | u32(p[3]); }
u16 be16(const u8* p) { return u16(p[0] << 8 | p[1]); }

// Sample memory: carved from the MEM2 arena above its low bound, before anything makes a heap
// over it (the file itself is read into host memory).
u8* arenaBytes(size_t n) {
  const uintptr_t lo = ((uintptr_t)OSGetMEM2ArenaLo() + 31) & ~uintptr_t(31);
  if (lo + n > (uintptr_t)OSGetMEM2ArenaHi())
    return nullptr;
  OSSetMEM2ArenaLo((void*)(lo + n));
  return reinterpret_cast<u8*>(lo);
}

// A whole file in host memory (malloc: the engine's operator new would make its heaps over the
// arenas on first use).
struct Bytes {
  u8* p = nullptr;
  size_t n = 0;
  ~Bytes() { free(p); }
  void append(const u8* src, size_t k) {
    u8* grown = static_cast<u8*>(realloc(p, n + k));
    if (!grown)
      abort();
    p = grown;
    memcpy(p + n, src, k);
    n += k;
  }
  size_t size() const { return n; }
  const u8* data() const { return p; }
  const u8& operator[](size_t i) const { return p[i]; }
};

struct Sound {
  u16 format = 0;
  u32 rate = 0;
  u32 start = 0, end = 0;  // sample addresses
  AXPBADPCM adpcm = {};
};

// One line on standard error and false.
bool refuse(const char* path, const char* why) {
  fprintf(stderr, "axplay: %s: %s\n", path, why);
  return false;
}

bool loadWav(const char* path, const Bytes& f, Sound* s) {
  if (f.size() < 12 || memcmp(f.data(), "RIFF", 4) || memcmp(f.data() + 8, "WAVE", 4))
    return refuse(path, "not a RIFF WAVE file");
  const u8* fmt = nullptr;
  const u8* data = nullptr;
  u32 dataSize = 0;
  for (size_t at = 12; at + 8 <= f.size();) {
    const u32 size = le32(&f[at + 4]);
    if (size > f.size() - at - 8)
      return refuse(path, "a chunk runs past the end of the file");
    if (!memcmp(&f[at], "fmt ", 4) && size >= 16)
      fmt = &f[at + 8];
    else if (!memcmp(&f[at], "data", 4)) {
      data = &f[at + 8];
      dataSize = size;
    }
    at += 8 + size + (size & 1);
  }
  if (!fmt || !data)
    return refuse(path, "no fmt or data chunk");
  const u16 bits = le16(fmt + 14);
  if (le16(fmt) != 1 || le16(fmt + 2) != 1 || (bits != 8 && bits != 16))
    return refuse(path, "not 8-bit or 16-bit mono PCM");
  s->rate = le32(fmt + 4);
  const u32 count = dataSize / (bits / 8);
  if (count == 0 || s->rate == 0)
    return refuse(path, "no samples");
  u8* mem = arenaBytes(dataSize);
  if (!mem)
    return refuse(path, "too large for the console's memory");
  if (bits == 16) {
    for (u32 i = 0; i < count; i++) {  // the DSP reads big-endian
      mem[2 * i] = data[2 * i + 1];
      mem[2 * i + 1] = data[2 * i];
    }
    s->format = AX_PB_FORMAT_PCM16;
    s->start = OSCachedToPhysical(mem) / 2;
  } else {
    for (u32 i = 0; i < count; i++)
      mem[i] = u8(data[i] ^ 0x80);  // unsigned to signed
    s->format = AX_PB_FORMAT_PCM8;
    s->start = OSCachedToPhysical(mem);
  }
  s->end = s->start + count - 1;
  return true;
}

bool loadDsp(const char* path, const Bytes& f, Sound* s) {
  if (f.size() < 32 + 64)
    return refuse(path, "too short for a .dsp file");
  const u32 n = be32(&f[0]), block = be32(&f[4]);
  s->rate = be32(&f[8]);
  const u16 channels = be16(&f[12]);
  const u64 frames = (u64(n) + 13) / 14;
  if (channels != 1)
    return refuse(path, "not a mono .dsp file (one voice plays one channel)");
  if (n == 0 || s->rate == 0 || u64(block) < 64 + 8 * frames || u64(block) > f.size() - 32)
    return refuse(path, "the header does not match the data");
  u8* mem = arenaBytes(block);
  if (!mem)
    return refuse(path, "too large for the console's memory");
  memcpy(mem, &f[32], block);
  for (int i = 0; i < 16; i++)
    s->adpcm.a[i / 2][i % 2] = s16(be16(mem + 4 + 2 * i));
  s->adpcm.gain = be16(mem + 36);
  s->adpcm.pred_scale = be16(mem + 38);
  s->adpcm.yn1 = s16(be16(mem + 40));
  s->adpcm.yn2 = s16(be16(mem + 42));
  const u32 base = (OSCachedToPhysical(mem) + 64) * 2;
  s->format = AX_PB_FORMAT_ADPCM;
  s->start = base + 2;
  s->end = base + 16 * ((n - 1) / 14) + (n - 1) % 14 + 2;
  return true;
}

bool load(const char* path, Sound* s) {
  FILE* file = fopen(path, "rb");
  if (!file)
    return refuse(path, strerror(errno));
  Bytes f;
  u8 chunk[65536];
  size_t got;
  while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0)
    f.append(chunk, got);
  const bool failed = ferror(file);
  fclose(file);
  if (failed)
    return refuse(path, "read error");
  const size_t len = strlen(path);
  if (len > 4 && !strcasecmp(path + len - 4, ".dsp"))
    return loadDsp(path, f, s);
  return loadWav(path, f, s);
}

}  // namespace

int main(int argc, char** argv) {
  const char* in = nullptr;
  const char* out = nullptr;
  long volume = 0x8000;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--volume") && i + 1 < argc) {
      char* end = nullptr;
      volume = strtol(argv[++i], &end, 10);
      if (!*argv[i] || *end || volume < 0 || volume > 0xFFFF) {
        fprintf(stderr, "axplay: --volume takes 0 to 65535\n");
        return 2;
      }
    } else if (!in) {
      in = argv[i];
    } else if (!out) {
      out = argv[i];
    } else {
      in = nullptr;
      break;
    }
  }
  if (!in || !out) {
    fprintf(stderr, "usage: axplay IN OUT.wav [--volume N]\n");
    return 2;
  }
  // The settings of a headless run on the virtual clock that records to OUT.
  HostSettings settings = *hostSettings();
  settings.headless = TRUE;
  settings.virtualClock = TRUE;
  settings.audioDevice = FALSE;
  snprintf(settings.audioWav, sizeof(settings.audioWav), "%s", out);
  hostSetSettings(&settings);
  hostSetVirtualClock(TRUE);

  Sound s;
  if (!load(in, &s))
    return 1;
  AIInit(nullptr);
  AXInit();
  AXVPB* v = AXAcquireVoice(AX_PRIORITY_NODROP, nullptr, nullptr);
  AXPBADDR addr = {0, s.format, s.start, s.end, s.start};
  if (s.format == AX_PB_FORMAT_ADPCM) {
    AXSetVoiceAdpcm(v, &s.adpcm);
    const AXPBADPCMLOOP loop = {s.adpcm.pred_scale, s.adpcm.yn1, s.adpcm.yn2};
    AXSetVoiceAdpcmLoop(v, &loop);
  }
  AXSetVoiceAddr(v, &addr);
  AXSetVoiceSrcType(v, AX_SRC_TYPE_LINEAR);
  AXSetVoiceSrcRatio(v, f32(double(s.rate) / 32000.0));
  const AXPBMIX mix = {u16(volume), u16(volume)};
  AXSetVoiceMix(v, AX_PB_MIXCTRL_L | AX_PB_MIXCTRL_R, &mix);
  AXSetVoiceState(v, AX_PB_STATE_RUN);
  while (v->pb.state == AX_PB_STATE_RUN)
    hostAdvanceTicks(AI_FRAME_TICKS);
  hostAdvanceTicks(2 * AI_FRAME_TICKS);
  AXQuit();
  hostAudioClose();
  return 0;
}
