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

class Stream;

class VorbisStreamSource : public AudioStreamSource {
public:
  static constexpr U32 BufferCount = 16;
  static constexpr U32 BufferBytes = 32768;

  U32 bufferList[BufferCount];
  U32 queuedCount = 0;  // buffers of the list queued and not yet finished for good
  Stream* stream = nullptr;
  bool initialized = false;
  bool endOfFile = false;  // everything has been decoded
  S32 format = 0;          // 0x1101 mono or 0x1103 stereo
  S32 frequency = 0;
  U32 totalBytes = 0;      // PCM bytes of the whole file
  U32 remainingBytes = 0;  // not yet decoded
  bool buffersMade = false;
  bool vorbisOpen = false;
  S32 section = 0;  // the current logical bitstream
  OggVorbis_File vorbisFile;

  explicit VorbisStreamSource(const char* filename);
  ~VorbisStreamSource() override;

  bool initStream(bool preload) override;
  bool updateBuffers() override;
  void freeStream() override;
  F32 getElapsedTime() override;
  F32 getTotalTime() override;
  bool seekToTime(F32 seconds) override;
  void pause() override;
  void unpause() override;

private:
  void clear();
  // Decodes the next piece (at most 32,768 bytes) into `scratch`; sets endOfFile for the last
  // piece, or when nothing was left (the result is then 0). Never -1.
  S32 nextPiece(U8* scratch) override;
  // Back to sample 0 for a looping description.
  void rewind() override;
  // Fills up to 16 buffers from the decoding position and queues them; false on a device error.
  bool fillAndQueue(U8* scratch);

  VorbisStreamIo io;
  VorbisDecodeState decodeState;
};

#endif
