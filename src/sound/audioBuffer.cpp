// AudioBuffer: finding a sound file, the asynchronous read, and the three whole-file readers.
#include "sound/audioBuffer.h"

#include <string.h>

#include "core/frameAllocator.h"
#include "core/stream.h"
#include "platform/consoleLink.h"
#include "platform/fileStream.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"
#include "sound/device/wiial.h"
#include "sound/vorbisIo.h"

namespace {

// Together these give the smallest file readDsp accepts: 32 + 64 + 8 = 104 bytes for one channel,
// or 32 + 2 x (64 + 8) = 176 for two.
constexpr U32 kDspHeaderBytes = 32;
constexpr U32 kDspBlockHeaderBytes = 64;
constexpr U32 kDspFrameBytes = 8;
constexpr U32 kNameBytes = 1024;  // candidate names keep at most 1,023 characters
constexpr U32 kSkipPiece = 1024;

// Widening each byte to U32 before its shift keeps a top byte of 0x80 or more out of an int's sign
// bit.
U32 be32(const U8* p) { return U32(p[0]) << 24 | U32(p[1]) << 16 | U32(p[2]) << 8 | U32(p[3]); }
U16 be16(const U8* p) { return U16(p[0] << 8 | p[1]); }

// The fatal asserts of endAsyncLoad name the source file "audioBuffer".
void fatal(bool ok, U32 line, const char* message) {
  // When processAssert returns false, control goes back to the caller, so endAsyncLoad still tests
  // for a null stream after its assert.
  if (!ok && PlatformAssert::processAssert(PlatformAssert::FatalISV, "audioBuffer", line, message))
    Platform::debugBreak();
}

// Skips `count` bytes by reading them in pieces of at most 1,024 bytes; false when the stream
// ends first.
bool skipBytes(Stream& stream, U32 count) {
  // Reading instead of seeking makes a short stream show up as a failed read. A count of 2,500 is
  // read as 1,024, 1,024 and 452 bytes; a count of 0 succeeds without touching the stream.
  U8 scratch[kSkipPiece];
  while (count > 0) {
    const U32 n = count < kSkipPiece ? count : kSkipPiece;
    if (!stream.readFully(n, scratch))
      return false;
    count -= n;
  }
  return true;
}

// `extension` must be four characters with its dot, since exactly the last four of the name are
// compared. The length test keeps `name + len - 4` from pointing before the string.
bool hasExtension(const char* name, const char* extension) {
  const U32 len = U32(strlen(name));
  return len > 3 && dStricmp(name + len - 4, extension) == 0;
}

}  // namespace

// No file is opened and no device buffer is made here; that waits for beginAsyncLoad or
// getALBuffer.
AudioBuffer::AudioBuffer(StringTableEntry name) : filename(name) {}

// The buffer is disconnected first because OpenAL refuses to delete one that a source still uses.
// The alGetError calls clear the error state, so a later check elsewhere does not pick up an error
// raised here.
AudioBuffer::~AudioBuffer() {
  if (alBuffer) {
    alDisconnectBuffer(alBuffer);
    alGetError();
    alDeleteBuffers(1, &alBuffer);
    alGetError();
    alBuffer = 0;
  }
  // A stream is still held here only when a read was begun and endAsyncLoad never ran. It goes
  // back through the manager that opened it, if that still exists.
  if (stream && ResourceManager)
    ResourceManager->closeStream(stream);
  stream = nullptr;
}

// The manager cannot build an AudioBuffer from a stream by itself: find creates the object and
// adds it under its name, and the samples are decoded later.
ResourceInstance* AudioBuffer::construct(Stream&) { return nullptr; }

void AudioBuffer::registerExtensions() {
  ResourceManager->registerExtension(".wav", construct);
  ResourceManager->registerExtension(".ogg", construct);
  ResourceManager->registerExtension(".dsp", construct);
}

// The extension asked for does not decide which file is used: "boom.wav" is tried as "boom.dsp",
// "boom.ogg" and then "boom.wav". An object already loaded under any of the three names wins over
// a file that has none yet, even one earlier in the order.
Resource<AudioBuffer> AudioBuffer::find(const char* filename) {
  if (!filename || !*filename || !ResourceManager)
    return Resource<AudioBuffer>();
  static const char* const kExtensions[3] = {"dsp", "ogg", "wav"};
  char names[3][kNameBytes];
  // The cap makes the longest result fit exactly: 1,020 kept characters, 3 of extension and the
  // terminating zero fill 1,024 bytes. The test for an empty name above keeps `len - 1` from
  // wrapping.
  const U32 len = U32(strnlen(filename, kNameBytes - 1));
  // A name longer than 3 characters has its last three replaced; a shorter one its last one.
  const U32 keep = len > 3 ? len - 3 : len - 1;
  for (U32 i = 0; i < 3; i++) {
    memcpy(names[i], filename, keep);
    memcpy(names[i] + keep, kExtensions[i], 3);
    names[i][keep + 3] = 0;
  }
  for (U32 i = 0; i < 3; i++) {
    ResourceObject* obj = ResourceManager->load(names[i], false);
    if (obj && obj->isLoaded())
      return Resource<AudioBuffer>(obj);
    // The lock that load took must be given back before the next name is tried, as no Resource is
    // made to hold it.
    if (obj)
      ResourceManager->unlock(obj);
  }
  // The first candidate the manager knows a file for (files at the disc's root have no
  // directory part, so their record is asked for rather than their path).
  for (U32 i = 0; i < 3; i++) {
    if (!ResourceManager->find(names[i]))
      continue;
    const StringTableEntry name = StringTable->insert(names[i], false);
    AudioBuffer* buffer = new AudioBuffer(name);
    // Until add succeeds the buffer belongs to this function, so a failure deletes it. Afterwards
    // it is reached through the manager, and the load below gives the caller its reference.
    if (!ResourceManager->add(name, buffer, false)) {
      delete buffer;
      return Resource<AudioBuffer>();
    }
    return Resource<AudioBuffer>(ResourceManager->load(name, false));
  }
  return Resource<AudioBuffer>();
}

// True means either that a read has started or that a valid buffer already exists, in which case
// `loading` stays false and isAsyncLoadFinished answers true at once. False also covers a read
// already under way, so it does not by itself mean the file is bad.
bool AudioBuffer::beginAsyncLoad() {
  if (loading || stream || !alcGetCurrentContext())
    return false;
  if (alBuffer && alIsBuffer(alBuffer))
    return true;
  ResourceObject* obj = ResourceManager ? ResourceManager->find(filename) : nullptr;
  if (!obj)
    return false;
  Stream* s = ResourceManager->openStream(obj, true);
  if (!s)
    return false;
  // isAsyncLoadFinished polls isLoaded through a FileStream pointer, so another kind of stream is
  // closed again and refused.
  FileStream* fs = dynamic_cast<FileStream*>(s);
  if (!fs) {
    ResourceManager->closeStream(s);
    return false;
  }
  stream = fs;
  loading = true;
  return true;
}

// With no read pending this is true, whether or not a buffer exists; only getALBuffer tells
// whether there are samples to play.
bool AudioBuffer::isAsyncLoadFinished() { return loading ? stream && stream->isLoaded() : true; }

bool AudioBuffer::endAsyncLoad() {
  if (!loading)
    return true;
  // Cleared before anything can fail, so that every exit leaves the object idle and a later
  // beginAsyncLoad can try again.
  loading = false;
  fatal(stream != nullptr, __LINE__, "AudioBuffer::endAsyncLoad - no stream");
  fatal(alBuffer == 0, __LINE__, "AudioBuffer::endAsyncLoad - already has buffer");
  if (!stream)
    return false;
  // Drops any older error, so the check below speaks only of alGenBuffers.
  alGetError();
  alBuffer = 0;
  alGenBuffers(1, &alBuffer);
  if (alGetError() != AL_NO_ERROR || alBuffer == 0) {
    alBuffer = 0;
    ResourceManager->closeStream(stream);
    stream = nullptr;
    return false;
  }
  // The stream must stay open until decode returns, because readDsp may hand the file's own memory
  // to the device.
  const bool ok = decode(*stream);
  ResourceManager->closeStream(stream);
  stream = nullptr;
  // Deleting the buffer after a failed decode keeps a rule the rest relies on: a non-zero alBuffer
  // between calls is one whose samples were accepted.
  if (!ok) {
    alDeleteBuffers(1, &alBuffer);
    alBuffer = 0;
  }
  return ok;
}

// Completes a pending read, returns the buffer already there, or else opens and decodes the file
// within this call. The result is 0 on failure, and a later call tries again.
U32 AudioBuffer::getALBuffer() {
  if (loading && !endAsyncLoad())
    return 0;
  if (!alcGetCurrentContext())
    return 0;
  alGetError();
  // A name the device no longer knows is dropped and the file decoded anew.
  if (alBuffer && alIsBuffer(alBuffer))
    return alBuffer;
  alBuffer = 0;
  alGenBuffers(1, &alBuffer);
  if (alGetError() != AL_NO_ERROR || alBuffer == 0) {
    alBuffer = 0;
    return 0;
  }
  ResourceObject* obj = ResourceManager ? ResourceManager->find(filename) : nullptr;
  Stream* s = obj ? ResourceManager->openStream(obj, true) : nullptr;
  if (!s) {
    alDeleteBuffers(1, &alBuffer);
    alBuffer = 0;
    refuse("getALBuffer", "the file cannot be opened");
    return 0;
  }
  const bool ok = decode(*s);
  ResourceManager->closeStream(s);
  if (!ok) {
    alDeleteBuffers(1, &alBuffer);
    alBuffer = 0;
    return 0;
  }
  return alBuffer;
}

// The reader is chosen by the extension of `filename`, not by the file's contents. alBuffer must
// already be generated, as each reader fills it.
bool AudioBuffer::decode(Stream& s) {
  if (hasExtension(filename, ".dsp"))
    return readDsp(s);
  if (hasExtension(filename, ".wav"))
    return readWAV(s);
  if (hasExtension(filename, ".ogg"))
    return readOgg(s);
  return false;
}

// Only the first refusal of each object is printed, so repeated attempts at a bad file do not
// flood the console. The constant false lets a reader refuse and return in one statement.
bool AudioBuffer::refuse(const char* reader, const char* reason) {
  if (!mRefusalSaid) {
    mRefusalSaid = true;
    Con::warnf("AudioBuffer::%s: %s refused: %s", reader, filename, reason);
  }
  return false;
}

bool AudioBuffer::refuseDeviceData(const char* reader, S32 error) {
  return refuse(reader, error == AL_OUT_OF_MEMORY
                            ? "the sound does not fit in memory"
                            : "the device refused its samples");
}

// ---- ADPCM ------------------------------------------------------------------------------------

bool AudioBuffer::readDsp(Stream& s) {
  const U32 size = s.getStreamSize();
  // The file header and at least one channel block header with one frame.
  if (size < kDspHeaderBytes + kDspBlockHeaderBytes + kDspFrameBytes)
    return refuse("readDsp", "too short for its headers and one frame");
  // Restoring this mark at the end releases the scratch copy on every path below; the early return
  // above comes before anything is allocated.
  const U32 mark = FrameAllocator::getWaterMark();
  alGetError();
  const U8* bytes = nullptr;
  if (FileStream* fs = dynamic_cast<FileStream*>(&s)) {
    // Every stream this class opens is preloaded: the file's memory is used in place.
    bytes = static_cast<const U8*>(fs->getFilePointer());
  } else if (U64(mark) + size + 4 <= FrameAllocator::getHighWaterMark()) {
    U8* scratch = static_cast<U8*>(FrameAllocator::alloc(size));
    if (s.setPosition(0) && s.readFully(size, scratch))
      bytes = scratch;
  }
  bool ok = false;
  if (bytes) {
    const U32 frequency = be32(bytes + 8);
    const U32 channels = be16(bytes + 12);
    // The channel count is tested before `data % channels`, so a count of 0 never divides. A
    // stereo file of 176 bytes has 144 of data, 72 per channel, and passes; one of 177 leaves 145,
    // which is odd, and is refused. The rate limit keeps the cast to the signed ALsizei positive.
    const U32 data = size - kDspHeaderBytes;
    // One or two channel blocks of equal size, each a block header and at least one frame.
    const bool fits = (channels == 1 || channels == 2) && data % channels == 0 &&
                      data / channels >= kDspBlockHeaderBytes + kDspFrameBytes &&
                      frequency > 0 && frequency <= 0x7FFFFFFF;
    if (!fits) {
      refuse("readDsp", "bad channel count, block size or sample rate");
    } else {
      alBufferData(alBuffer, channels == 1 ? AL_FORMAT_MONO_DSPADPCM : AL_FORMAT_STEREO_DSPADPCM,
                   bytes + kDspHeaderBytes, ALsizei(data), ALsizei(frequency));
      const ALenum error = alGetError();
      ok = error == AL_NO_ERROR || refuseDeviceData("readDsp", error);
    }
  } else {
    refuse("readDsp", "the file cannot be read");
  }
  FrameAllocator::setWaterMark(mark);
  return ok;
}

// ---- WAVE -------------------------------------------------------------------------------------

bool AudioBuffer::readWAV(Stream& s) {
  ALenum format = AL_FORMAT_MONO16;
  U32 frequency = 22050;
  U8* data = nullptr;
  U32 dataSize = 0;
  bool fmtPcm = false;  // a "fmt " chunk with PCM samples came before
  bool fmtOther = false;  // a "fmt " chunk of another kind: the file gives no buffer
  U16 bits = 16;

  const U32 streamSize = s.getStreamSize();
  U8 riff[12];
  if (!s.readFully(12, riff))
    return refuse("readWAV", "too short for a RIFF header");
  const U32 riffSize = U32(riff[4]) | U32(riff[5]) << 8 | U32(riff[6]) << 16 | U32(riff[7]) << 24;
  // The size is rounded up to even in 64 bits, so 0xFFFFFFFF does not wrap to 0, and the 4 bytes
  // of form type already read are taken off. A RIFF size of 1,036 leaves 1,032: a 16-byte "fmt "
  // chunk uses 24, and a "data" chunk of 1,000 uses the other 1,008.
  U64 remaining = (U64(riffSize) + 1) & ~U64(1);
  remaining = remaining >= 4 ? remaining - 4 : 0;

  const char* failed = nullptr;  // why the file is refused
  U8 header[8];
  bool haveHeader = s.readFully(8, header);
  while (haveHeader && remaining != 0 && s.getStatus() == Stream::Ok) {
    const U32 size = U32(header[4]) | U32(header[5]) << 8 | U32(header[6]) << 16 |
                     U32(header[7]) << 24;
    const U64 chunkBytes = (U64(size) + 1) & ~U64(1);
    // A chunk that claims more than the stream holds is refused before anything is allocated.
    const U32 at = s.getPosition();
    // The first test keeps `streamSize - at` from wrapping below zero.
    if (at > streamSize || U64(size) > U64(streamSize - at)) {
      failed = "a chunk runs past the end of the file";
      break;
    }
    U64 read = 0;
    if (!memcmp(header, "fmt ", 4)) {
      U8 f[16];
      if (size < 16 || !s.readFully(16, f)) {
        failed = "a short \"fmt \" chunk";
        break;
      }
      const U16 tag = U16(f[0] | f[1] << 8);
      const U16 channels = U16(f[2] | f[3] << 8);
      const U32 rate = U32(f[4]) | U32(f[5]) << 8 | U32(f[6]) << 16 | U32(f[7]) << 24;
      bits = U16(f[14] | f[15] << 8);
      read = 16;
      if (tag == 1 && !fmtOther) {
        if (channels <= 1)
          format = bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
        else
          format = bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
        frequency = rate;
        fmtPcm = true;
      } else {
        fmtOther = true;
        fmtPcm = false;
      }
    } else if (!memcmp(header, "data", 4) && fmtPcm) {
      // A second "data" chunk replaces the first.
      dFree(data);
      data = nullptr;
      dataSize = 0;
      if (size > 0) {
        data = static_cast<U8*>(_wiiTryAlloc(size, __FILE__, __LINE__));
        if (!data) {
          failed = "the sound does not fit in memory";
          break;
        }
        if (!s.readFully(size, data)) {
          failed = "the \"data\" chunk cannot be read";
          break;
        }
      }
      dataSize = size;
      // WAVE stores 16-bit samples low byte first, while the console's processor is big-endian, so
      // each pair is swapped: 34 12 becomes 12 34. Samples of 8 bits have no byte order.
      if (bits != 8)
        for (U32 i = 0; i + 1 < size; i += 2) {
          const U8 t = data[i];
          data[i] = data[i + 1];
          data[i + 1] = t;
        }
      read = size;
    } else if (!memcmp(header, "smpl", 4) && size >= 60) {
      // Loop points are not used.
      if (!skipBytes(s, 60)) {
        failed = "the \"smpl\" chunk cannot be read";
        break;
      }
      read = 60;
    }
    // The rest of the chunk; the last chunk of a file may lack its pad byte.
    const U64 rest = chunkBytes - read;
    // A final chunk of 1,001 bytes without its pad has 1 byte of `rest` but 0 `left`, so nothing
    // is skipped and the file is still accepted.
    const U32 here = s.getPosition();
    const U64 left = here <= streamSize ? streamSize - here : 0;
    if (!skipBytes(s, U32(rest < left ? rest : left)))
      break;
    const U64 consumed = chunkBytes + 8;
    // Clamped at 0 because the subtraction is unsigned: a chunk larger than the RIFF size allows
    // ends the loop instead of wrapping.
    remaining = remaining > consumed ? remaining - consumed : 0;
    haveHeader = remaining != 0 && s.readFully(8, header);
  }

  if (!failed) {
    if (!data || dataSize == 0)
      failed = fmtOther ? "not PCM samples" : "no \"data\" chunk with samples";
    else if (frequency == 0 || frequency > 0x7FFFFFFF)
      failed = "a sample rate out of range";
  }
  bool ok = false;
  if (failed) {
    refuse("readWAV", failed);
  } else {
    alGetError();
    alBufferData(alBuffer, format, data, ALsizei(dataSize), ALsizei(frequency));
    const ALenum error = alGetError();
    ok = error == AL_NO_ERROR || refuseDeviceData("readWAV", error);
  }
  // Breaks out of the chunk loop also arrive here, so this one call frees the samples on success
  // and on failure. alBufferData has made its own copy by now.
  dFree(data);
  return ok;
}

// ---- Ogg Vorbis -------------------------------------------------------------------------------

bool AudioBuffer::readOgg(Stream& s) {
  OggVorbis_File vf;
  VorbisStreamIo io;
  if (!vorbisOpenStream(&vf, &io, &s))
    return refuse("readOgg", "not an Ogg Vorbis stream");
  vorbis_info* info = ov_info(&vf, -1);
  if (!info || info->channels < 1 || info->rate <= 0 || info->rate > 0x7FFFFFFF) {
    ov_clear(&vf);
    return refuse("readOgg", "bad channel count or sample rate");
  }
  VorbisDecodeState state;
  state.vf = &vf;
  state.channels = info->channels;
  state.rate = info->rate;
  const ALenum format = info->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  const U32 frameBytes = info->channels == 1 ? 2 : 4;

  // The buffer grows as data arrives: the total length in the file's last page is only a claim
  // (and negative for a stream that cannot seek). It grows while the memory has room: past that
  // the sound is cut where it stands.
  U32 capacity = 0, size = 0;
  U8* data = nullptr;
  bool cut = false, cutByMemory = false;
  for (;;) {
    if (size == capacity) {
      if (capacity == MaxOggBytes) {
        // Decoding one more piece tells a sound that ends exactly at MaxOggBytes from one that
        // goes on; only the second counts as cut.
        U8 probe[4];
        cut = vorbisDecode(state, probe, sizeof(probe)) > 0;
        break;
      }
      // Capacity runs 65,536, 131,072, 262,144 and so on, with the last step held to MaxOggBytes.
      const U32 grown = capacity ? (capacity * 2 < MaxOggBytes ? capacity * 2 : MaxOggBytes)
                                 : 65536;
      // The old block is kept until its contents are copied, so both must fit at once. If the new
      // one does not, what was decoded so far is still used.
      U8* bigger = static_cast<U8*>(_wiiTryAlloc(grown, __FILE__, __LINE__));
      if (!bigger) {
        cutByMemory = true;
        break;
      }
      if (size)
        memcpy(bigger, data, size);
      dFree(data);
      data = bigger;
      capacity = grown;
    }
    const U32 got = vorbisDecode(state, data + size, capacity - size);
    if (got == 0)
      break;
    size += got;
  }
  if (cutByMemory) {
    // Memory may have run out just as the sound ended, so a probe decides whether anything was
    // really lost. It must come before ov_clear ends the decoder.
    U8 probe[4];
    cutByMemory = vorbisDecode(state, probe, sizeof(probe)) > 0;
  }
  ov_clear(&vf);
  bool ok = false;
  ALenum error = AL_NO_ERROR;
  if (size == 0) {
    refuse("readOgg", cutByMemory ? "the sound does not fit in memory" : "no sound");
  } else {
    // The device copies the samples; while its copy does not fit, halve what is kept.
    for (;;) {
      alGetError();
      alBufferData(alBuffer, format, data, ALsizei(size), ALsizei(state.rate));
      error = alGetError();
      // Rounded down to whole frames, so a stereo pair is never split: 65,540 bytes halve to
      // 32,770 and are kept as 32,768. A result of 0 ends the retries.
      const U32 half = size / 2 / frameBytes * frameBytes;
      if (error != AL_OUT_OF_MEMORY || half == 0)
        break;
      size = half;
      cutByMemory = true;
    }
    ok = error == AL_NO_ERROR || refuseDeviceData("readOgg", error);
  }
  dFree(data);
  if (ok && cut)
    Con::warnf("AudioBuffer::readOgg: %s cut at %u bytes of sound", filename, MaxOggBytes);
  else if (ok && cutByMemory)
    Con::warnf("AudioBuffer::readOgg: %s cut at %u bytes of sound: no memory for more", filename,
               size);
  return ok;
}
