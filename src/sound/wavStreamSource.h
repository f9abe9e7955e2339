// WavStreamSource: a ".wav" file of PCM samples played as a stream of 16 device buffers of 32,768
// bytes, read from the disc piece by piece into a buffer on the stack (16-bit samples swapped to
// the device's big-endian order).
//
// Only the fixed 44-byte layout is streamed: "RIFF", size, "WAVE", a "fmt " chunk of exactly 16
// bytes with format tag 1 (PCM), and the "data" chunk right after it, its samples within the file.
// Any other layout (a longer "fmt " chunk, other chunks before "data") gives initStream false.
// Elapsed and total time and seeking are not available: they log a warning.
#ifndef KALVO_SOUND_WAVSTREAMSOURCE_H
#define KALVO_SOUND_WAVSTREAMSOURCE_H

#include "sound/audioStreamSource.h"

// `format` is 0x1100 to 0x1103; `totalBytes` counts whole frames.
class WavStreamSource : public AudioFileStreamSource {
public:
  static constexpr U32 HeaderBytes = 44;

  U32 dataStart = 0;  // the stream position of the first sample byte

  explicit WavStreamSource(const char* filename);
  ~WavStreamSource() override;

  bool initStream(bool preload) override;
  bool updateBuffers() override;
  F32 getElapsedTime() override;
  F32 getTotalTime() override;
  bool seekToTime(F32 seconds) override;

private:
  // Reads the next piece into `scratch` (BufferBytes), 16-bit samples swapped; sets endOfFile for
  // the last. -1 on a read error.
  S32 nextPiece(U8* scratch) override;
  void rewind() override;
};

#endif
