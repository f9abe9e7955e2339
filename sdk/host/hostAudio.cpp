// Host audio back ends: the AI's periods (96 stereo samples at 32 kHz) go to each open sink.
//
// Sinks, chosen once at the first period from the settings: the SDL2 device (KALVO_AUDIO=device),
// a WAV file (KALVO_AUDIO_WAV, with or without the device), and the test capture (set by a test
// at any time). KALVO_AUDIO=none with no file opens nothing.
//
// Locks: play runs inside the AI period (holding the interrupt lock) and takes gAudioLock; the
// exit hook takes gAudioLock alone. Nothing here takes the engine's allocator lock (the sinks'
// records are on the host heap), so the interrupt lock never waits on it from here.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <mutex>

#include <SDL.h>

#include "sdk/host/host.h"
#include "sdk/host/hostAlloc.h"
#include "sdk/host/host_local.h"

namespace {

constexpr u32 kRate = 32000;
constexpr u32 kFrameBytes = 96 * 4;
constexpr u32 kQueueLow = 10, kQueueHigh = 20;  // device queue, in frames

class AudioSink {
public:
  virtual ~AudioSink() = default;
  virtual void play(const s16* pairs, u32 count) = 0;
  virtual void close() = 0;
};

// SDL2 audio: 32 kHz S16 stereo from a queue kept between 10 and 20 frames (30 to 60 ms).
// Starts with 10 frames of silence; an empty queue plays silence (the device's underrun); past
// 20 queued frames a frame is dropped and counted, so a frame never waits for the device.
class SdlAudio final : public AudioSink {
public:
  bool open(char* why, size_t size) {
    std::lock_guard<std::mutex> lk(hostSdlInitLock());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      snprintf(why, size, "%s", SDL_GetError());
      return false;
    }
    SDL_AudioSpec want = {}, have = {};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device_) {
      snprintf(why, size, "%s", SDL_GetError());
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    static const u8 silence[kFrameBytes * kQueueLow] = {};
    SDL_QueueAudio(device_, silence, sizeof(silence));
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }
  void play(const s16* pairs, u32 count) override {
    const u32 bytes = count * 4;
    if (SDL_GetQueuedAudioSize(device_) >= kQueueHigh * kFrameBytes) {
      gDropped++;
      return;
    }
    SDL_QueueAudio(device_, pairs, bytes);
  }
  void close() override {
    if (!device_)
      return;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    std::lock_guard<std::mutex> lk(hostSdlInitLock());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  static std::atomic<u64> gDropped;

private:
  SDL_AudioDeviceID device_ = 0;
};
std::atomic<u64> SdlAudio::gDropped{0};

void putLe32(u8* p, u32 v) {
  for (int i = 0; i < 4; i++)
    p[i] = u8(v >> (8 * i));
}

// A RIFF WAVE file, PCM, 2 channels of 16-bit little-endian samples at 32 kHz. The two size
// fields are written at the start, after every second of sound and when the file is closed
// (the exit hook), so a killed run leaves a readable file that lacks at most its last second.
class WavFile final : public AudioSink {
public:
  bool open(const char* path, char* why, size_t size) {
    file_ = fopen(path, "wb");
    if (!file_) {
      snprintf(why, size, "%s: %s", path, strerror(errno));
      return false;
    }
    writeHeader();
    return true;
  }
  void play(const s16* pairs, u32 count) override {
    u8 bytes[kFrameBytes];
    u32 n = 0;
    for (u32 i = 0; i < count * 2 && n + 2 <= sizeof(bytes); i++) {
      bytes[n++] = u8(u16(pairs[i]));
      bytes[n++] = u8(u16(pairs[i]) >> 8);
    }
    if (fwrite(bytes, 1, n, file_) != n)
      failed_ = true;
    dataBytes_ += n;
    sinceHeader_ += count;
    if (sinceHeader_ >= kRate) {
      sinceHeader_ = 0;
      writeHeader();
    }
  }
  void close() override {
    if (!file_)
      return;
    writeHeader();
    if (fclose(file_) != 0 || failed_)
      fprintf(stderr, "kalvo: the sound recording could not be written in full\n");
    file_ = nullptr;
  }

private:
  void writeHeader() {
    u8 h[44];
    memcpy(h, "RIFF", 4);
    putLe32(h + 4, 36 + dataBytes_);
    memcpy(h + 8, "WAVEfmt ", 8);
    putLe32(h + 16, 16);
    h[20] = 1, h[21] = 0;  // PCM
    h[22] = 2, h[23] = 0;  // channels
    putLe32(h + 24, kRate);
    putLe32(h + 28, kRate * 4);
    h[32] = 4, h[33] = 0;   // block align
    h[34] = 16, h[35] = 0;  // bits
    memcpy(h + 36, "data", 4);
    putLe32(h + 40, dataBytes_);
    const long at = ftell(file_);
    fseek(file_, 0, SEEK_SET);
    if (fwrite(h, 1, sizeof(h), file_) != sizeof(h))
      failed_ = true;
    fseek(file_, at > 44 ? at : 44, SEEK_SET);
    fflush(file_);
  }
  FILE* file_ = nullptr;
  u32 dataBytes_ = 0;
  u32 sinceHeader_ = 0;
  bool failed_ = false;
};

std::mutex gAudioLock;
bool gAudioChosen = false;
bool gClosed = false;
SdlAudio* gDevice = nullptr;
WavFile* gWav = nullptr;
std::atomic<HostAudioCapture> gCapture{nullptr};

void closeLocked() {
  for (AudioSink* s : {static_cast<AudioSink*>(gDevice), static_cast<AudioSink*>(gWav)})
    if (s)
      s->close();
  hostDelete(gDevice);
  hostDelete(gWav);
  gDevice = nullptr;
  gWav = nullptr;
  gClosed = true;
}

void exitHook() {
  std::lock_guard<std::mutex> lk(gAudioLock);
  closeLocked();
}

void chooseLocked() {
  gAudioChosen = true;
  const HostSettings* s = hostSettings();
  char why[1200];
  if (s->audioDevice) {
    SdlAudio* d = hostNew<SdlAudio>();
    if (d->open(why, sizeof(why)))
      gDevice = d;
    else {
      fprintf(stderr, "kalvo: no audio device (%s): sound off\n", why);
      hostDelete(d);
    }
  }
  if (s->audioWav[0]) {
    WavFile* w = hostNew<WavFile>();
    if (w->open(s->audioWav, why, sizeof(why)))
      gWav = w;
    else {
      fprintf(stderr, "kalvo: KALVO_AUDIO_WAV cannot be written (%s)\n", why);
      hostDelete(w);
      hostExit(HOST_EXIT_STATUS_BAD_SETTING);
    }
  }
  if (gDevice || gWav)
    hostAddExitHook(exitHook);
}

}  // namespace

extern "C" {

void hostAudioPlay(const s16* pairs, u32 count) {
  if (HostAudioCapture capture = gCapture.load())
    capture(pairs, count);
  std::lock_guard<std::mutex> lk(gAudioLock);
  if (!gAudioChosen)
    chooseLocked();
  if (gClosed)
    return;
  if (gDevice)
    gDevice->play(pairs, count);
  if (gWav)
    gWav->play(pairs, count);
}

const char* hostAudioBackEnd(void) {
  std::lock_guard<std::mutex> lk(gAudioLock);
  if (!gAudioChosen)
    chooseLocked();
  return gDevice ? "device" : "none";
}

void hostAudioSetCapture(HostAudioCapture capture) { gCapture = capture; }

u64 hostAudioDroppedFrames(void) { return SdlAudio::gDropped.load(); }

void hostAudioClose(void) {
  std::lock_guard<std::mutex> lk(gAudioLock);
  gAudioChosen = true;
  closeLocked();
}

}  // extern "C"
