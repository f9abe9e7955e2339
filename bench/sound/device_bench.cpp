// bench_sound_device: the sound device's audio-frame callback with 16 playing sources (8 mono
// PCM16 streams at 22,050 Hz of four queued buffers, 4 stereo PCM16 at 32 kHz, 2 looping mono
// PCM8 at 11,025 Hz, 2 looping ADPCM), 60 s of sound (20,000 frames) mixed by AX. Prints the
// callback's own time per frame and as a share of the 3 ms frame ("device callback, 16 sources:
// X us a frame, Y % of the frame", target <= 1 %), and the whole frame (callback and mix) as a
// share of one core. Best of three runs.
#include <math.h>
#include <stdio.h>

#include <chrono>
#include <vector>

#include "sdk/ai/ai.h"
#include "sdk/ax/ax.h"
#include "sound/device/wiial.h"
#include "sound/device/wiial_local.h"

namespace {

constexpr U32 kFrames = 20000;  // 60 s
constexpr double kFrameSeconds = 96 / 32000.0;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double gCallbackSeconds = 0;
void timedCallback() {
  const double t0 = now();
  wiialCallback();
  gCallbackSeconds += now() - t0;
}

std::vector<U8> pcm16(U32 n, double f, U32 rate, U32 channels) {
  std::vector<U8> out;
  for (U32 i = 0; i < n; i++)
    for (U32 c = 0; c < channels; c++) {
      const S16 s = S16(9000 * sin(2 * M_PI * f * (c + 1) * i / rate));
      out.push_back(U8(U16(s) >> 8));
      out.push_back(U8(s));
    }
  return out;
}

ALuint makeBuffer(ALenum format, const std::vector<U8>& data, ALsizei rate) {
  ALuint b = 0;
  alGenBuffers(1, &b);
  alBufferData(b, format, data.data(), ALsizei(data.size()), rate);
  return b;
}

// Starts the 16 sources; the streams are long enough for the whole run.
void startSources() {
  alDistanceModel(AL_INVERSE_DISTANCE);
  for (int i = 0; i < 8; i++) {
    ALuint s, b[4];
    alGenSources(1, &s);
    for (int k = 0; k < 4; k++)
      b[k] = makeBuffer(AL_FORMAT_MONO16, pcm16(22050 * 16, 200 + 50 * i, 22050, 1), 22050);
    alSource3f(s, AL_POSITION, F32(2 + i), 0, 0);
    alSourceQueueBuffers(s, 4, b);
  }
  for (int i = 0; i < 4; i++) {
    ALuint s;
    alGenSources(1, &s);
    alSourcei(s, AL_BUFFER,
              ALint(makeBuffer(AL_FORMAT_STEREO16, pcm16(32000, 300 + 70 * i, 32000, 2), 32000)));
    alSourcei(s, AL_LOOPING, 1);
    alSourcePlay(s);
  }
  for (int i = 0; i < 2; i++) {
    ALuint s;
    alGenSources(1, &s);
    std::vector<U8> d(11025);
    for (size_t k = 0; k < d.size(); k++)
      d[k] = U8(128 + 60 * sin(k * 0.05 * (i + 1)));
    alSourcei(s, AL_BUFFER, ALint(makeBuffer(AL_FORMAT_MONO8, d, 11025)));
    alSourcei(s, AL_LOOPING, 1);
    alSourcePlay(s);
  }
  for (int i = 0; i < 2; i++) {
    ALuint s;
    alGenSources(1, &s);
    std::vector<U8> block(64 + 8 * 2000, 0);
    const U32 n = 14 * 2000;
    block[0] = U8(n >> 24), block[1] = U8(n >> 16), block[2] = U8(n >> 8), block[3] = U8(n);
    for (size_t k = 64; k < block.size(); k++)
      block[k] = (k % 8 == 0) ? 0x03 : U8(k * 37);
    alSourcei(s, AL_BUFFER, ALint(makeBuffer(AL_FORMAT_MONO_DSPADPCM, block, 32000)));
    alSourcei(s, AL_LOOPING, 1);
    alSourcePlay(s);
  }
}

}  // namespace

int main() {
  AXInit();
  ALCdevice* device = alcOpenDevice(nullptr);
  double bestCallback = 1e9, bestFrame = 1e9;
  for (int run = 0; run < 3; run++) {
    ALCcontext* context = alcCreateContext(device, nullptr);
    alcMakeContextCurrent(context);
    startSources();
    AXRegisterCallback(timedCallback);
    gCallbackSeconds = 0;
    const double t0 = now();
    for (U32 f = 0; f < kFrames; f++)
      hostAxRunFrame();
    const double frame = now() - t0;
    S32 playing = 0;
    for (TWiialSource* s = context->sources; s; s = s->next)
      playing += s->state == AL_PLAYING;
    if (playing != 16)
      fprintf(stderr, "bench_sound_device: only %d sources still play\n", playing);
    bestCallback = std::min(bestCallback, gCallbackSeconds);
    bestFrame = std::min(bestFrame, frame);
    AXRegisterCallback(wiialCallback);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
  }
  const double perFrame = bestCallback / kFrames;
  printf("device callback, 16 sources: %.2f us a frame, %.3f %% of the frame (target <= 1 %%)\n",
         perFrame * 1e6, 100.0 * perFrame / kFrameSeconds);
  printf("frame with the mix, 16 sources (22 voices): %.2f %% of one core\n",
         100.0 * bestFrame / (kFrames * kFrameSeconds));
  alcCloseDevice(device);
  AXQuit();
  return 0;
}
