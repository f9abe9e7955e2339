// Fuzz target: an Ogg Vorbis file. readOgg (decoded whole through vorbisfile) through a memory
// stream, the buffer played for a few frames; then the same file as a Vorbis stream from the
// disc: its set-up fills, a few updates and a seek. The decoded data grows only as vorbisfile
// delivers samples, never from the length the file claims.
#include "soundFileFuzz.h"
#include "sound/vorbisStreamSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzz::SoundInput::kMaxBytes)
    return 0;
  fuzz::SoundInput in("fuzz.ogg", data, size);
  in.play(in.decodeMemory(data, size, &AudioBuffer::readOgg), 4);
  VorbisStreamSource stream("fuzz.ogg");
  stream.source = in.source;
  stream.description.isLooping = size & 1;
  if (stream.initStream(true)) {
    for (int i = 0; i < 3; i++) {
      in.runFrames(40);
      stream.updateBuffers();
    }
    stream.seekToTime(stream.getTotalTime() * 0.5f);
    in.runFrames(10);
    stream.updateBuffers();
  }
  stream.freeStream();
  return 0;
}
