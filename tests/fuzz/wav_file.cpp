// Fuzz target: a WAVE file. The whole-file reader (readWAV) through a memory stream, the buffer
// played for a few frames; then the same file as a WAVE stream from the disc: its fixed header,
// its first fills and a few updates. Nothing may be allocated beyond what the file holds (the
// replay treats more than 1 GiB as a fault), and nothing read outside it.
#include "soundFileFuzz.h"
#include "sound/wavStreamSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::SoundInput::kMaxBytes)
    return 0;
  fuzz::SoundInput in("fuzz.wav", data, size);
  in.play(in.decodeMemory(data, size, &AudioBuffer::readWAV), 4);
  WavStreamSource stream("fuzz.wav");
  stream.source = in.source;
  stream.description.isLooping = size & 1;
  if (stream.initStream(false))
    for (int i = 0; i < 3; i++) {
      in.runFrames(40);
      stream.updateBuffers();
    }
  stream.freeStream();
  return 0;
}
