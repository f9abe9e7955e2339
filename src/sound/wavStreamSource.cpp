// WavStreamSource: the fixed-layout WAVE stream.
#include "sound/wavStreamSource.h"

#include <string.h>

#include "core/resManager.h"
#include "core/stream.h"
#include "platform/consoleLink.h"
#include "sound/device/wiial.h"

namespace {

// Plays a PCM file by checking its 44-byte header, working out the device format and the
// whole-frame length, and passing the samples on in pieces. initStream must succeed first: it sets
// the format, dataStart and byte counts that nextPiece and rewind rely on. nextPiece counts
// remainingBytes down and raises endOfFile, which updateBuffers hands to feedProcessed; rewind
// restores position, count and flag.
U32 le32(const U8* p) { return U32(p[0]) | U32(p[1]) << 8 | U32(p[2]) << 16 | U32(p[3]) << 24; }
U16 le16(const U8* p) { return U16(p[0] | p[1] << 8); }

}  // namespace

WavStreamSource::WavStreamSource(const char* name) {
  filename = StringTable->insert(name, false);
}

WavStreamSource::~WavStreamSource() {
  if (stream || buffersMade)
    freeStream();
}

bool WavStreamSource::initStream(bool preload) {
  if (!openFile(preload))
    return false;
  U8 h[HeaderBytes];
  if (!stream->readFully(HeaderBytes, h))
    return false;
  const U32 fmtSize = le32(h + 16);
  const U16 tag = le16(h + 20), channels = le16(h + 22), bits = le16(h + 34);
  const U32 rate = le32(h + 24), dataSize = le32(h + 40);
  const U32 fileSize = stream->getStreamSize();
  // memcmp gives nonzero on a mismatch, so each term is a reason to refuse. The size test keeps
  // later reads inside the file, and the rate limit keeps the S32 cast below positive.
  if (memcmp(h, "RIFF", 4) || memcmp(h + 8, "WAVE", 4) || memcmp(h + 12, "fmt ", 4) ||
      fmtSize != 16 || memcmp(h + 36, "data", 4) || tag != 1 || channels == 0 || rate == 0 ||
      rate > 0x7FFFFFFF || dataSize > fileSize - HeaderBytes)
    return false;
  const bool stereo = channels > 1, wide = bits != 8;
  format = stereo ? (wide ? AL_FORMAT_STEREO16 : AL_FORMAT_STEREO8)
                  : (wide ? AL_FORMAT_MONO16 : AL_FORMAT_MONO8);
  frequency = S32(rate);
  // Whole samples of the device format, so that no piece is refused.
  const U32 unit = (stereo ? 2 : 1) * (wide ? 2 : 1);
  // For 16-bit stereo the unit is 4, so 1,003 data bytes are cut to 1,000.
  totalBytes = remainingBytes = dataSize - dataSize % unit;
  dataStart = stream->getPosition();

  alGetError();
  alGenBuffers(BufferCount, bufferList);
  if (alGetError() != AL_NO_ERROR)
    return false;
  buffersMade = true;
  U8 data[BufferBytes];
  return startFromFirstPieces(data);
}

S32 WavStreamSource::nextPiece(U8* data) {
  const U32 n = remainingBytes < BufferBytes ? remainingBytes : BufferBytes;
  // 70,000 bytes go out as 32,768, 32,768 and 4,464; the third equals what remains and sets the
  // flag.
  if (n == remainingBytes)
    endOfFile = true;
  if (!stream->readFully(n, data))
    return -1;
  if (format == AL_FORMAT_MONO16 || format == AL_FORMAT_STEREO16)
    for (U32 i = 0; i + 1 < n; i += 2) {
      const U8 t = data[i];
      data[i] = data[i + 1];
      data[i + 1] = t;
    }
  remainingBytes -= n;
  return S32(n);
}

void WavStreamSource::rewind() {
  stream->setPosition(dataStart);
  remainingBytes = totalBytes;
  endOfFile = false;
}

bool WavStreamSource::updateBuffers() {
  if (!ready || !stream)
    return false;
  U8 data[BufferBytes];
  return feedProcessed(endOfFile, format, frequency, data);
}

F32 WavStreamSource::getElapsedTime() {
  Con::warnf("GetElapsedTime not implemented in WaveStreams yet");
  return -1.0f;
}

F32 WavStreamSource::getTotalTime() {
  Con::warnf("GetTotalTime not implemented in WaveStreams yet");
  return -1.0f;
}

bool WavStreamSource::seekToTime(F32) {
  Con::warnf("seekToTime not implemented in WaveStreams yet");
  return false;
}
