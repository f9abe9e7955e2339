// Shared start-up of the sound-file fuzz targets (wav_file, dsp_file, ogg_file): the harness's
// engine and disc, AX with its frames run by hand, one sound device, and per input a fresh
// context (deleted at the end with every buffer and source in it). The input is written to the
// disc under one name per target, known to the resource manager from the first input on.
#ifndef KALVO_TESTS_FUZZ_SOUNDFILEFUZZ_H
#define KALVO_TESTS_FUZZ_SOUNDFILEFUZZ_H

#include "core/memStream.h"
#include "fuzzHarness.h"
#include "sdk/ax/ax.h"
#include "sound/audioBuffer.h"
#include "sound/device/wiial.h"

namespace fuzz {

class SoundInput {
public:
  // Larger inputs are skipped: every reader's cost grows with the file, not its structure.
  static constexpr size_t kMaxBytes = 1u << 18;

  SoundInput(const char* discName, const uint8_t* data, size_t size) : name(discName) {
    start();
    static ALCdevice* device = [] {
      AXInit();
      AudioBuffer::registerExtensions();
      return alcOpenDevice(nullptr);
    }();
    static bool scanned = false;
    writeDiscFile(discName, data, size);
    if (!scanned) {
      ResourceManager->searchPath("/");
      scanned = true;
    }
    context = alcCreateContext(device, nullptr);
    alcMakeContextCurrent(context);
    alGenSources(1, &source);
  }
  ~SoundInput() {
    alcDestroyContext(context);
    alGetError();
  }
  static void runFrames(int n) {
    for (int i = 0; i < n; i++)
      hostAxRunFrame();
  }
  // Decodes the bytes with one reader through a memory stream, into a fresh device buffer;
  // returns the buffer (0 when refused).
  template <class Reader>
  U32 decodeMemory(const uint8_t* data, size_t size, Reader reader) {
    MemStream s(U32(size), const_cast<uint8_t*>(data), true, false);
    AudioBuffer b(StringTable->insert(name));
    alGenBuffers(1, &b.alBuffer);
    const bool ok = (b.*reader)(s);
    const U32 out = ok ? b.alBuffer : 0;
    if (!ok)
      alDeleteBuffers(1, &b.alBuffer);
    b.alBuffer = 0;
    return out;
  }
  // Plays a buffer on the source for a few frames.
  void play(U32 buffer, int frames) {
    if (!buffer)
      return;
    alSourcei(source, AL_BUFFER, ALint(buffer));
    alSourcePlay(source);
    runFrames(frames);
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
  }

  const char* name;
  ALCcontext* context = nullptr;
  ALuint source = 0;
};

}  // namespace fuzz

#endif
