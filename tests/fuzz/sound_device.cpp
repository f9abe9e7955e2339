// Fuzz target: the sound device on untrusted sample data, as the sound layer hands file contents
// to alBufferData. The input is a control header and the data:
//   0     bits 0-2 format (mod 6: MONO8, MONO16, STEREO8, STEREO16, mono ADPCM, stereo ADPCM),
//         bit 3 looping, bit 4 static (AL_BUFFER) instead of queued, bit 5 remote 1
//   1..2  the rate in Hz (big-endian; 0 is refused by the device)
//   3     pieces the data is cut into (1 to 4)
//   4     frames to run (1 to 32)
//   5...  the data
// Each input gets a fresh context (deleted at the end with everything in it); the device stays
// open. A refused piece must change nothing, and playing must never read outside what it was
// given (AX stops a voice whose window leaves the arena; the device clamps ADPCM blocks).
#include <stddef.h>
#include <stdint.h>

#include "sdk/ai/ai.h"
#include "sdk/ax/ax.h"
#include "sound/device/wiial.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ALCdevice* device = [] {
    AXInit();
    return alcOpenDevice(nullptr);
  }();
  if (size < 5 || size > (1u << 16))
    return 0;
  static const ALenum formats[] = {AL_FORMAT_MONO8,         AL_FORMAT_MONO16,
                                   AL_FORMAT_STEREO8,       AL_FORMAT_STEREO16,
                                   AL_FORMAT_MONO_DSPADPCM, AL_FORMAT_STEREO_DSPADPCM};
  const ALenum format = formats[(data[0] & 7) % 6];
  const ALsizei rate = ALsizei(data[1] << 8 | data[2]);
  const ALsizei pieces = 1 + data[3] % 4;
  const int frames = 1 + data[4] % 32;
  const uint8_t* body = data + 5;
  const size_t bytes = size - 5;

  ALCcontext* context = alcCreateContext(device, nullptr);
  alcMakeContextCurrent(context);
  alDistanceModel(AL_INVERSE_DISTANCE);
  ALuint buffers[4];
  alGenBuffers(pieces, buffers);
  for (ALsizei i = 0, at = 0; i < pieces; i++) {
    const size_t n = i + 1 < pieces ? bytes / size_t(pieces) : bytes - size_t(at);
    alBufferData(buffers[i], format, body + at, ALsizei(n), rate);
    at += ALsizei(n);
  }
  ALuint source = 0;
  alGenSources(1, &source);
  alSourcei(source, AL_LOOPING, data[0] & 8 ? 1 : 0);
  alSourcei(source, AL_REMOTE_SPEAKER1, data[0] & 32 ? 1 : 0);
  alSource3f(source, AL_POSITION, 3, 0, 0);
  if (data[0] & 16) {
    alSourcei(source, AL_BUFFER, ALint(buffers[0]));
    alSourcePlay(source);
  } else {
    alSourceQueueBuffers(source, pieces, buffers);
  }
  for (int f = 0; f < frames; f++) {
    hostAxRunFrame();
    if (f == frames / 2) {
      ALuint done[4];
      ALint processed = 0;
      alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
      alSourceUnqueueBuffers(source, processed, done);
    }
  }
  alGetError();
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  return 0;
}
