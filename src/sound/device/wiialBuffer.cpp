// Buffers: creation, sample data and its conversions, deletion and disconnection.
//
// Stored layout by format (size = the bytes handed in):
//   MONO8/STEREO8     signed 8-bit (each byte plus 0x80), stereo as left half then right half
//   MONO16/STEREO16   16-bit as given (big-endian, the DSP's order), stereo split as above
//   0x1110/0x1111     DSP-ADPCM channel blocks copied; channel 1's block is the second half
// A channel block: 0 u32 sample count, 4 sixteen s16 coefficients, 36 gain, 38 predictor and
// scale, 40 and 42 the two history samples, then from 64 frames of 8 bytes (14 samples each),
// all big-endian.
#include <string.h>

#include "sdk/os/os.h"
#include "sound/device/wiial_local.h"

namespace {

constexpr U32 kAdpcmHeaderBytes = 64;
constexpr U32 kAdpcmFrameBytes = 8;
constexpr U32 kAdpcmFrameSamples = 14;

struct FormatInfo {
  ALenum format;
  S32 axFormat;
  S32 bits;
  S32 channels;
  U32 sampleBytes;  // bytes of one sample of one channel (0: ADPCM blocks)
};

constexpr FormatInfo kFormats[] = {
    {AL_FORMAT_MONO8, kAxPcm8, 8, 1, 1},          {AL_FORMAT_MONO16, kAxPcm16, 16, 1, 2},
    {AL_FORMAT_STEREO8, kAxPcm8, 8, 2, 1},        {AL_FORMAT_STEREO16, kAxPcm16, 16, 2, 2},
    {AL_FORMAT_MONO_DSPADPCM, kAxAdpcm, 4, 1, 0}, {AL_FORMAT_STEREO_DSPADPCM, kAxAdpcm, 4, 2, 0},
};

const FormatInfo* findFormat(ALenum format) {
  for (const FormatInfo& f : kFormats)
    if (f.format == format)
      return &f;
  return nullptr;
}

U32 be32(const U8* p) { return U32(p[0]) << 24 | U32(p[1]) << 16 | U32(p[2]) << 8 | U32(p[3]); }

// Whether `size` bytes are whole samples of every channel (for ADPCM: blocks that hold a sample).
bool sizeFits(const FormatInfo& f, const U8* data, U32 size) {
  if (size % U32(f.channels))
    return false;
  const U32 perChannel = size / U32(f.channels);
  if (f.sampleBytes)
    return perChannel % f.sampleBytes == 0;
  for (S32 c = 0; c < f.channels; c++)
    if (perChannel < kAdpcmHeaderBytes || wiialAdpcmSamples(data + c * perChannel, perChannel) == 0)
      return false;
  return true;
}

void freeData(TWiialBuffer* b) {
  if (!b->data[0])
    return;
  wiialFreeSampleMemory(b->data[0]);
  g_bufferMemUsed -= S32(b->allocatedSize);
  b->data[0] = b->data[1] = nullptr;
  b->allocatedSize = 0;
}

}  // namespace

U32 wiialAdpcmSamples(const U8* block, U32 bytes) {
  if (bytes < kAdpcmHeaderBytes)
    return 0;
  const U64 held = U64((bytes - kAdpcmHeaderBytes) / kAdpcmFrameBytes) * kAdpcmFrameSamples;
  const U32 n = be32(block);
  return U64(n) < held ? n : U32(held);
}

void bufferDelete(TWiialContext* context, TWiialBuffer* b) {
  if (b->prev)
    b->prev->next = b->next;
  else
    context->buffers = b->next;
  if (b->next)
    b->next->prev = b->prev;
  freeData(b);
  g_bufferCount--;
  delete b;
}

void alGenBuffers(ALsizei n, ALuint* names) {
  if (n < 0 || (n > 0 && !names))
    return wiialSetError(AL_INVALID_VALUE);
  if (!g_context)
    return wiialSetError(AL_INVALID_OPERATION);
  for (ALsizei i = 0; i < n; i++) {
    TWiialBuffer* b = new TWiialBuffer;
    b->name = g_alBufferName++;
    b->next = g_context->buffers;
    if (b->next)
      b->next->prev = b;
    g_context->buffers = b;
    g_bufferCount++;
    names[i] = b->name;
  }
}

void alDeleteBuffers(ALsizei n, const ALuint* names) {
  if (n < 0 || (n > 0 && !names))
    return wiialSetError(AL_INVALID_VALUE);
  for (ALsizei i = 0; i < n; i++) {
    const TWiialBuffer* b = wiialFindBuffer(names[i]);
    if (!b)
      return wiialSetError(AL_INVALID_NAME);
    if (b->refCount)
      return wiialSetError(AL_INVALID_OPERATION);
  }
  for (ALsizei i = 0; i < n; i++)
    if (TWiialBuffer* b = wiialFindBuffer(names[i]))  // a name given twice is deleted once
      bufferDelete(g_context, b);
}

ALboolean alIsBuffer(ALuint name) { return wiialFindBuffer(name) ? AL_TRUE : AL_FALSE; }

void alBufferData(ALuint name, ALenum format, const ALvoid* data, ALsizei size, ALsizei frequency) {
  TWiialBuffer* b = wiialFindBuffer(name);
  if (!b)
    return wiialSetError(AL_INVALID_NAME);
  if (frequency <= 0 || b->refCount || size < 0)
    return wiialSetError(AL_INVALID_VALUE);
  if (size == 0)
    return;
  const FormatInfo* f = findFormat(format);
  if (!f || !data)  // unknown formats change nothing (and set no error, as callers expect)
    return;
  const U8* in = static_cast<const U8*>(data);
  const U32 bytes = U32(size);
  if (!sizeFits(*f, in, bytes))
    return wiialSetError(AL_INVALID_VALUE);

  if (!b->data[0] || b->allocatedSize != bytes) {
    // A size the memory cannot hold leaves the buffer as it was.
    U8* fresh = static_cast<U8*>(wiialTryAllocSampleMemory(bytes));
    if (!fresh)
      return wiialSetError(AL_OUT_OF_MEMORY);
    freeData(b);
    b->data[0] = fresh;
    b->allocatedSize = bytes;
    g_bufferMemUsed += S32(bytes);
  }
  b->data[1] = nullptr;
  b->frequency = U32(frequency);
  b->axFormat = f->axFormat;
  b->bits = f->bits;
  b->channels = f->channels;
  b->bytesPerChannel = bytes / U32(f->channels);
  U8* out0 = b->data[0];
  if (f->channels == 2)
    b->data[1] = out0 + b->bytesPerChannel;
  U8* out1 = b->data[1];
  const U32 half = b->bytesPerChannel;
  switch (format) {
    case AL_FORMAT_MONO8:
      for (U32 i = 0; i < bytes; i++)
        out0[i] = U8(in[i] + 0x80);
      break;
    case AL_FORMAT_STEREO8:
      for (U32 i = 0; i < half; i++) {
        out0[i] = U8(in[2 * i] + 0x80);
        out1[i] = U8(in[2 * i + 1] + 0x80);
      }
      break;
    case AL_FORMAT_STEREO16:
      for (U32 i = 0; i < half / 2; i++) {
        memcpy(out0 + 2 * i, in + 4 * i, 2);
        memcpy(out1 + 2 * i, in + 4 * i + 2, 2);
      }
      break;
    default:  // MONO16 and the ADPCM blocks are stored as given
      memcpy(out0, in, bytes);
      break;
  }
  DCFlushRange(out0, bytes);
}

void alGetBufferi(ALuint name, ALenum parameter, ALint* value) {
  const TWiialBuffer* b = wiialFindBuffer(name);
  if (!b)
    return wiialSetError(AL_INVALID_NAME);
  if (!value)
    return;
  switch (parameter) {
    case AL_FREQUENCY:
      *value = ALint(b->frequency);
      break;
    case AL_BITS:
      *value = b->bits;
      break;
    case AL_CHANNELS:
      *value = b->channels;
      break;
    case AL_SIZE:
      *value = ALint(b->bytesPerChannel);
      break;
    default:
      break;
  }
}

void alDisconnectBuffer(ALuint name) {
  WiialLock lock;
  TWiialBuffer* b = wiialFindBuffer(name);
  if (!b)
    return wiialSetError(AL_INVALID_NAME);
  for (TWiialSource* s = g_context->sources; s && b->refCount; s = s->next) {
    bool holds = false;
    for (const TWiialBufferEntry* e = s->queueHead; e && !holds; e = e->next)
      holds = e->buffer == b;
    if (!holds)
      continue;
    if (s->state == AL_PLAYING || s->state == AL_PAUSED)
      s->state = AL_STOPPED;
    sourceDeleteBufferQueue(s);
  }
}
