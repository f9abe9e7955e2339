// VorbisStreamSource: an ".ogg" file played as a stream of 16 device buffers of 32,768 bytes,
// decoded through vorbisfile to 16-bit big-endian PCM (mono, or two interleaved channels).
//
// The file is preloaded whole when the stream is set up, so decoding never waits for the disc.
// Decoding goes through three static 64 KiB buffers (set-up, feeding, seeking; 32,768 bytes of
// each are used) shared by every Vorbis stream: safe because streams are fed one after another on
// the main thread. The decoding position (getElapsedTime) runs ahead of what is heard by the
// queued data.
#ifndef KALVO_SOUND_VORBISSTREAMSOURCE_H
#define KALVO_SOUND_VORBISSTREAMSOURCE_H

#include <vorbis/vorbisfile.h>

#include "sound/audioStreamSource.h"
#include "sound/vorbisIo.h"

// `format` is 0x1101 mono or 0x1103 stereo; `totalBytes` counts the decoded PCM bytes and
// `endOfFile` is set once everything has been decoded.
class VorbisStreamSource : public AudioFileStreamSource {
public:
  bool vorbisOpen = false;  // implies `stream`
  S32 section = 0;  // the current logical bitstream
  OggVorbis_File vorbisFile;

  explicit VorbisStreamSource(const char* filename);
  ~VorbisStreamSource() override;

  bool initStream(bool preload) override;
  bool updateBuffers() override;
  void freeStream() override;  // and the Vorbis file
  F32 getElapsedTime() override;
  F32 getTotalTime() override;
  bool seekToTime(F32 seconds) override;

private:
  // Decodes the next piece (at most 32,768 bytes) into `scratch`; sets endOfFile for the last
  // piece, or when nothing was left (the result is then 0). Never -1.
  S32 nextPiece(U8* scratch) override;
  // Back to sample 0 for a looping description.
  void rewind() override;

  VorbisStreamIo io;
  VorbisDecodeState decodeState;
};

#endif
