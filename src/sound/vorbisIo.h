// The Vorbis file layer over the engine's streams: the callbacks vorbisfile reads, seeks and
// tells through, and the one decoding loop that both the whole-file reader (AudioBuffer::readOgg)
// and the Vorbis stream use.
//
// The adapter keeps its own position in 0..size: the engine's file stream clamps a seek to the
// end to size - 1 and fails every read after its end, while vorbisfile seeks to the end and asks
// for the position there to learn the file's length.
#ifndef KALVO_SOUND_VORBISIO_H
#define KALVO_SOUND_VORBISIO_H

#include <vorbis/vorbisfile.h>

#include "platform/types.h"

class Stream;

struct VorbisStreamIo {
  Stream* stream = nullptr;
  U32 position = 0;
  U32 size = 0;
};

// Opens vf on the stream from its start, with no initial bytes. io must outlive vf. False when
// the stream is not Vorbis (vf is then cleared already).
bool vorbisOpenStream(OggVorbis_File* vf, VorbisStreamIo* io, Stream* stream);

// The decoding position of one open file: the logical stream being read and the channel count
// and rate it was opened with. A chained file whose later link has other channels or another
// rate ends at that link (its samples would not fit the device buffers' format).
struct VorbisDecodeState {
  OggVorbis_File* vf = nullptr;
  int section = -1;
  int channels = 0;
  long rate = 0;
  bool linkChanged = false;  // the decoder stopped at such a link: nothing more to decode
};

// Decodes up to `bytes` of 16-bit signed big-endian PCM into out, reading at most 4,096 bytes a
// call and retrying holes; stops early at the end of the data or at an error. Returns the bytes
// decoded, whole sample frames of every channel (a multiple of 4 for more than one channel).
U32 vorbisDecode(VorbisDecodeState& state, U8* out, U32 bytes);

#endif
