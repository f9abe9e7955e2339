// VorbisStreamSource, and the Vorbis file layer's callbacks over the engine's streams.
#include "sound/vorbisStreamSource.h"

#include <errno.h>
#include <string.h>

#include "core/resManager.h"
#include "core/stream.h"
#include "sound/device/wiial.h"

// ---- The Vorbis file layer over a Stream ------------------------------------------------------

namespace {

// Plays a Vorbis file by decoding it piece by piece into device buffers, with vorbisfile reading
// the engine's stream through the io callbacks. initStream opens the file, derives format and byte
// totals, then queues the first pieces; updateBuffers keeps feeding after that. Both obtain PCM
// from vorbisDecode, which nextPiece wraps with the end-of-file accounting. remainingBytes,
// endOfFile and decodeState must agree with the decoder's position, so rewind and seekToTime reset
// them together.
size_t ioRead(void* out, size_t size, size_t count, void* source) {
  VorbisStreamIo* io = static_cast<VorbisStreamIo*>(source);
  if (size == 0 || count == 0)
    return 0;
  // Dividing first avoids overflow in the product; an oversized request saturates and is then cut
  // to the bytes left.
  const U64 want = count > U64(0xFFFFFFFF) / size ? U64(0xFFFFFFFF) : U64(size) * count;
  const U32 left = io->position < io->size ? io->size - io->position : 0;
  const U32 n = U32(want < left ? want : left);
  if (n == 0)
    return 0;
  Stream* s = io->stream;
  // The stream's own end state (its reads fail after its end) is left behind by a fresh position.
  if (s->getPosition() != io->position || s->getStatus() != Stream::Ok)
    s->setPosition(io->position);
  if (!s->readFully(n, out)) {
    // vorbisfile takes a zero return with errno set as a read error, and without it as the end of
    // the data.
    errno = EIO;
    return 0;
  }
  io->position += n;
  return n / size;
}

int ioSeek(void* source, ogg_int64_t offset, int whence) {
  VorbisStreamIo* io = static_cast<VorbisStreamIo*>(source);
  ogg_int64_t base = 0;
  if (whence == SEEK_CUR)
    base = io->position;
  else if (whence == SEEK_END)
    base = io->size;
  else if (whence != SEEK_SET)
    return -1;
  // A target equal to the size is valid: with 1,000 bytes, SEEK_END with offset 0 gives 1000,
  // while offset 1 fails. Only the adapter's position changes; the next ioRead moves the stream
  // itself.
  const ogg_int64_t target = base + offset;
  if (target < 0 || target > ogg_int64_t(io->size))
    return -1;
  io->position = U32(target);
  return 0;
}

long ioTell(void* source) { return long(static_cast<VorbisStreamIo*>(source)->position); }

// The null entry is the close callback, so ov_clear leaves the stream open for its owner.
const ov_callbacks kCallbacks = {ioRead, ioSeek, nullptr, ioTell};

}  // namespace

bool vorbisOpenStream(OggVorbis_File* vf, VorbisStreamIo* io, Stream* stream) {
  io->stream = stream;
  io->position = 0;
  io->size = stream->getStreamSize();
  // ov_open_callbacks clears vf itself when it fails.
  return ov_open_callbacks(io, vf, nullptr, 0, kCallbacks) == 0;
}

U32 vorbisDecode(VorbisDecodeState& state, U8* out, U32 bytes) {
  if (state.linkChanged)
    return 0;
  U32 n = 0;
  while (n < bytes) {
    const U32 want = bytes - n < 4096 ? bytes - n : 4096;
    // A local copy lets the new link's format be checked before the state accepts it.
    int section = state.section;
    const long got = ov_read(state.vf, reinterpret_cast<char*>(out + n), int(want), 1, 2, 1,
                             &section);
    if (got == OV_HOLE)
      continue;  // a gap in the pages: decoding goes on after it
    // Zero is the end and a negative value an error; either way the bytes already decoded are
    // still returned.
    if (got <= 0)
      break;
    if (section != state.section) {
      const vorbis_info* info = ov_info(state.vf, section);
      if (!info || info->channels != state.channels || info->rate != state.rate) {
        // The block just read is dropped, since n has not advanced. Later calls return 0 until a
        // rewind or seek clears the flag.
        state.linkChanged = true;
        break;
      }
      state.section = section;
    }
    n += U32(got);
  }
  // Whole frames of the device format (only a file of more than two channels needs the cut).
  return state.channels == 1 ? n & ~1u : n & ~3u;
}

// ---- VorbisStreamSource -----------------------------------------------------------------------

namespace {

// Set-up, feeding and seeking, shared by every Vorbis stream (main thread only).
U8 sSetupBuffer[65536];
U8 sFeedBuffer[65536];
U8 sSeekBuffer[65536];

}  // namespace

VorbisStreamSource::VorbisStreamSource(const char* name) {
  memset(&vorbisFile, 0, sizeof(vorbisFile));
  filename = StringTable->insert(name, false);
}

VorbisStreamSource::~VorbisStreamSource() {
  // Whatever a failed set-up left behind is released too.
  if (stream || buffersMade || vorbisOpen)
    freeStream();
}

bool VorbisStreamSource::initStream(bool) {
  if (!openFile(true))
    return false;
  if (!vorbisOpenStream(&vorbisFile, &io, stream))
    return false;
  vorbisOpen = true;
  const vorbis_info* info = ov_info(&vorbisFile, -1);
  const ogg_int64_t length = ov_pcm_total(&vorbisFile, -1);
  if (!info || info->channels < 1 || info->rate <= 0 || info->rate > 0x7FFFFFFF || length < 0)
    return false;
  frequency = S32(info->rate);
  const U64 unit = info->channels == 1 ? 2 : 4;
  format = info->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  // The 64-bit product cannot wrap before it is capped to 32 bits. One million stereo frames, for
  // example, give 4,000,000 bytes.
  const U64 bytes = U64(length) * unit;
  totalBytes = bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : U32(bytes);
  remainingBytes = totalBytes;
  decodeState = VorbisDecodeState();
  decodeState.vf = &vorbisFile;
  decodeState.channels = info->channels;
  decodeState.rate = info->rate;

  alGetError();
  // Set before the buffers are generated, so the destructor still calls freeStream if generation
  // fails.
  buffersMade = true;
  alGenBuffers(BufferCount, bufferList);
  if (alGetError() != AL_NO_ERROR)
    return false;
  return startFromFirstPieces(sSetupBuffer);
}

// The end is judged from the count before decoding. With 70,000 bytes in total, two full pieces
// leave 4,464, so the third call sets endOfFile while still returning data. A decoder that runs
// dry early sets it too.
S32 VorbisStreamSource::nextPiece(U8* scratch) {
  if (remainingBytes <= BufferBytes)
    endOfFile = true;  // the last piece
  const U32 n = vorbisDecode(decodeState, scratch, BufferBytes);
  if (n == 0)
    endOfFile = true;
  // Capped so that the unsigned count stops at zero instead of wrapping when more is decoded than
  // expected.
  remainingBytes -= n < remainingBytes ? n : remainingBytes;
  return S32(n);
}

void VorbisStreamSource::rewind() {
  ov_pcm_seek(&vorbisFile, 0);
  remainingBytes = totalBytes;
  endOfFile = false;
  // Without this, a file that stopped at a changed link would decode nothing on its next pass.
  decodeState.linkChanged = false;
}

bool VorbisStreamSource::updateBuffers() {
  if (!ready || !vorbisOpen)
    return false;
  return feedProcessed(endOfFile, format, frequency, sFeedBuffer);
}

void VorbisStreamSource::freeStream() {
  AudioFileStreamSource::freeStream();
  if (vorbisOpen) {
    // Frees the decoder's own state; vorbisOpen then keeps the time queries and updateBuffers away
    // from it.
    ov_clear(&vorbisFile);
    vorbisOpen = false;
  }
}

F32 VorbisStreamSource::getElapsedTime() {
  return vorbisOpen ? F32(ov_time_tell(&vorbisFile)) : 0.0f;
}

F32 VorbisStreamSource::getTotalTime() {
  return vorbisOpen ? F32(ov_time_total(&vorbisFile, -1)) : 0.0f;
}

// Works only on a playing or paused source. The queue is dropped, the decoder moved, the byte
// count rebuilt from where it landed, and the buffers refilled.
bool VorbisStreamSource::seekToTime(F32 seconds) {
  ALint state = 0;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  if (state != AL_PLAYING && state != AL_PAUSED)
    return false;
  if (!vorbisOpen || !ov_seekable(&vorbisFile))
    return false;
  endOfFile = false;
  alSourceStop(source);
  alSourcei(source, AL_BUFFER, 0);
  alSourcePlay(source);
  const double total = ov_time_total(&vorbisFile, -1);
  double t = seconds;
  // Keeps the target 1 ms inside the file: in a 10-second file, 12 becomes 9.999.
  if (t > total - 0.001)
    t = total - 0.001;
  // Catches negative times, files shorter than the margin, and NaN, the one value unequal to
  // itself.
  if (t < 0 || t != t)
    t = 0;
  ov_time_seek(&vorbisFile, t);
  // The position is read back in sample frames and turned into bytes: frame 48,000 in stereo means
  // 192,000 bytes done. A position at or past the total leaves zero.
  const ogg_int64_t at = ov_pcm_tell(&vorbisFile);
  const U64 done = at > 0 ? U64(at) * (format == AL_FORMAT_MONO16 ? 2 : 4) : 0;
  remainingBytes = done < totalBytes ? U32(totalBytes - done) : 0;
  decodeState.linkChanged = false;
  buffersMade = true;
  alGetError();
  if (!fillAndQueue(sSeekBuffer))
    return false;
  alSourcei(source, AL_LOOPING, 0);
  updateBuffers();
  // Puts a stream that was paused before the seek back into that state.
  if (state == AL_PAUSED)
    alSourcePause(source);
  return true;
}
