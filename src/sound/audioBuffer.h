// AudioBuffer: the resource of one sound file, owning at most one device buffer with the whole
// decoded sound.
//
// Finding. `find` looks for the name with its extension replaced by ".dsp", ".ogg" and ".wav", in
// that order, so a ".dsp" file wins over an ".ogg" file of the same base name, and an ".ogg" file
// over a ".wav" file, whatever was asked for. The resource manager never builds an AudioBuffer from
// a stream (the extensions' loader `construct` gives null); `find` adds one for the first candidate
// the manager knows and returns it locked.
//
// Reading. The file's bytes stay on the disc: only the device buffer holds sound. A buffer is
// filled either at once (`getALBuffer`, which waits for the disc) or after an asynchronous read
// of the whole file (`beginAsyncLoad` starts it, `isAsyncLoadFinished` polls it, `endAsyncLoad`
// decodes it). The reader is chosen by the last four characters of the name, ignoring case:
//   ".dsp"  the console's ADPCM file: 32-byte header (rate at 8 as a big-endian U32, channels at
//           12 as a big-endian U16), then one channel block per channel, handed to the device in
//           place from the preloaded file memory;
//   ".wav"  RIFF WAVE with PCM samples (little-endian), 16-bit samples swapped to big-endian;
//   ".ogg"  Ogg Vorbis, decoded whole to 16-bit big-endian through vorbisfile.
// A bad file gives no device buffer and false (or 0), with one warning naming the file and the
// reason (once per buffer, however often it is tried again); nothing is allocated that the
// file's own bytes cannot fill. Decoded data that the console memory cannot hold is cut to what
// fits (Ogg) or refused (WAVE, and data the device cannot copy), with a warning.
//
// States: made by find (not loading, no stream, no buffer); reading (loading, stream held);
// ready (a device buffer); failed (none: a later getALBuffer or beginAsyncLoad tries again).
//
// Main thread only; the only background work is the disc transfer of the preloaded stream.
#ifndef KALVO_SOUND_AUDIOBUFFER_H
#define KALVO_SOUND_AUDIOBUFFER_H

#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/types.h"

class FileStream;
class Stream;

class AudioBuffer : public ResourceInstance {
public:
  StringTableEntry filename;  // the full name with its extension (interned, any case)
  U32 alBuffer = 0;           // the device buffer; 0 when there is none
  bool loading = false;       // an asynchronous read is under way
  FileStream* stream = nullptr;  // the stream of that read, held until it is finished

  explicit AudioBuffer(StringTableEntry filename);
  // Disconnects and deletes the device buffer (every source holding it stops), then closes a
  // pending read.
  ~AudioBuffer() override;

  // The loader registered for ".wav", ".ogg" and ".dsp": always null.
  static ResourceInstance* construct(Stream& stream);
  // Registers the three extensions with the resource manager.
  static void registerExtensions();

  // The buffer of the first of the three candidate files, locked; empty when none is known.
  static Resource<AudioBuffer> find(const char* filename);

  // Starts reading the whole file; true when the buffer is ready or being read. False while a
  // read is pending, without a current device context, or when the file cannot be opened.
  bool beginAsyncLoad();
  // While reading: whether every byte has arrived. Otherwise true.
  bool isAsyncLoadFinished();
  // Decodes a finished read into a new device buffer; true at once when not reading.
  bool endAsyncLoad();
  // The device buffer, made (the file read and decoded, waiting for the disc) when there is
  // none; 0 on failure.
  U32 getALBuffer();

  // Decode a whole file from the stream into alBuffer (which must be a device buffer).
  bool readDsp(Stream& stream);
  bool readWAV(Stream& stream);
  bool readOgg(Stream& stream);

  // The cap on decoded Ogg data (a longer file is cut there, with one line).
  static constexpr U32 MaxOggBytes = 64u << 20;

private:
  // The reader of the name's extension; false for an unknown extension.
  bool decode(Stream& stream);
  // Says once per buffer that the file is refused and why ("AudioBuffer::<reader>: <file>
  // refused: <reason>"); false.
  bool refuse(const char* reader, const char* reason);
  // refuse with the reason for alBufferData's error.
  bool refuseDeviceData(const char* reader, S32 error);

  bool mRefusalSaid = false;
};

#endif
