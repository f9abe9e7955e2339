// AudioStreamSource: a sound that is played from a ring of device buffers refilled from its file
// as the device finishes them, rather than decoded whole (music, long ambiences).
//
// Life: made by AudioStreamSourceFactory (not ready, no source); set up by initStream once the
// sound layer gave it a device source (its first buffers queued, the source playing); fed by
// updateBuffers at every sound update; emptied by freeStream when culled (file closed, buffers
// deleted, `ready` kept) and set up again from the start when restarted; at last `finished`, set
// by its own update once all its data has been heard, or stopped by the layer, which then frees
// and deletes it.
//
// The end of a stream. The stream's device source never loops (AL_LOOPING 0): a looping
// description is served by seeking the file back to its start as soon as the last piece has been
// read, so such a stream never finishes. A stream that does not loop is finished once everything
// has been decoded and its source has stopped with every queued buffer processed: the device stops
// a source a ring of silence after its last sample, so the whole file is heard.
//
// Main thread only.
#ifndef KALVO_SOUND_AUDIOSTREAMSOURCE_H
#define KALVO_SOUND_AUDIOSTREAMSOURCE_H

#include "core/stringTable.h"
#include "math/mPoint.h"
#include "platform/types.h"
#include "sound/audioDescription.h"

class Stream;

class AudioStreamSource {
public:
  U32 handle = 0;  // the sound handle with its flag bits
  U32 source = 0;  // the device source of its slot; 0 without one
  Audio::Description description;
  AudioSampleEnvironment* environment = nullptr;  // kept, not used for sound
  Point3F position;
  Point3F direction;
  F32 pitch = 1.0f;
  F32 score = 0.0f;   // audibility
  U32 cullTime = 0;   // real-time milliseconds when it lost its slot
  bool finished = false;  // all data has been played
  bool ready = false;     // set up and able to be fed
  StringTableEntry filename = nullptr;  // the file (or the name) it was made for

  // Every stream's fields as the factory leaves them.
  AudioStreamSource();
  virtual ~AudioStreamSource();
  // Sets the stream up on `source` from the start of its file; false when it cannot play.
  virtual bool initStream(bool preload) = 0;
  // Refills the buffers the device has finished; false when the stream has finished (or a device
  // error ended this update early).
  virtual bool updateBuffers() = 0;
  // Closes the file and deletes the buffers; `source` and `ready` stay.
  virtual void freeStream() = 0;
  // Seconds; streams that cannot tell give -1.
  virtual F32 getElapsedTime() = 0;
  virtual F32 getTotalTime() = 0;
  virtual bool seekToTime(F32 seconds) = 0;
  virtual void pause() = 0;
  virtual void unpause() = 0;

protected:
  // Resets the base fields to the factory's values (handle and source 0, description zeroed).
  void clearBase();
  // Whether the device has played out everything queued on `source`: stopped, every queued
  // buffer processed.
  static bool sourcePlayedOut(U32 source);

  // The refill of a stream read piece by piece from a file, the body of its updateBuffers: each
  // buffer the device has processed is given the next piece (into `scratch`, then the device's
  // buffer in `format` at `frequency`) and queued again, until the last piece has been read; a
  // looping description seeks back to the start at once. A piece is read before its buffer is
  // unqueued, so an empty piece leaves the buffer where it is. False when the stream has
  // finished (all read and played out) or on a read or device error; a source that ran dry and
  // stopped with data left is started again.
  bool feedProcessed(bool& endOfFile, S32 format, S32 frequency, U8* scratch);
  // The first fill from the reading position: up to `count` of `buffers` each given the next
  // piece, then all of them queued at once; their number in `queued`. False on a read or device
  // error.
  bool queueFirstPieces(bool& endOfFile, S32 format, S32 frequency, U8* scratch,
                        const U32* buffers, U32 count, U32& queued);
  // For both: the next piece into `scratch`, its byte count (0 when nothing is left),
  // -1 on a read error; sets the stream's endOfFile at the last piece. And back to the start.
  virtual S32 nextPiece(U8* scratch);
  virtual void rewind() {}
};

// A stream read piece by piece from a file into a ring of 16 device buffers of 32,768 bytes: the
// WAVE and Vorbis streams. It holds the file, the buffers and the reading state they share, and
// the steps of setting up and freeing that are the same for both.
class AudioFileStreamSource : public AudioStreamSource {
public:
  static constexpr U32 BufferCount = 16;
  static constexpr U32 BufferBytes = 32768;

  U32 bufferList[BufferCount] = {};  // 0 while not made
  U32 queuedCount = 0;               // buffers of the list queued and not yet finished for good
  Stream* stream = nullptr;
  bool initialized = false;
  bool endOfFile = false;  // everything has been read
  S32 format = 0;          // the device format of the pieces
  S32 frequency = 0;
  U32 totalBytes = 0;      // sample bytes of the whole file
  U32 remainingBytes = 0;  // not yet read
  bool buffersMade = false;

  // Closes the file, stops and empties the source (a queued buffer cannot be deleted) and
  // deletes the buffers.
  void freeStream() override;
  void pause() override;
  void unpause() override;

protected:
  // The first step of initStream: whatever an earlier set-up left is freed, the source stopped
  // and emptied, and the file opened; false when it cannot be.
  bool openFile(bool preload);
  // The last step of initStream: the first pieces queued (see queueFirstPieces) and the stream
  // ready; false on a read or device error. The device source never loops: see the end of a
  // stream above.
  bool startFromFirstPieces(U8* scratch);
  // Fills up to 16 buffers from the reading position and queues them; false on an error.
  bool fillAndQueue(U8* scratch);
};

class AudioStreamSourceFactory {
public:
  // A new stream for the name, or null: "oggMixedStream" (any case) makes an OggMixedStreamSource;
  // a name of more than 3 characters ending in ".ogg" (any case) a VorbisStreamSource, in ".wav"
  // a WavStreamSource.
  static AudioStreamSource* getNewInstance(const char* name);
};

#endif
