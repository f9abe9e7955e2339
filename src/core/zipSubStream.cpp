// Raw deflate streams; see zipSubStream.h.
#include "core/zipSubStream.h"

#include <zlib.h>

#include "platform/platform.h"

// The zlib interface the engine was written against; zlib accepts any 1.x version text.
static const char* const kZlibVersion = "1.2.3";
static constexpr int kRawDeflateWindowBits = -15;

// ---- ZipSubRStream ---------------------------------------------------------------------------------

ZipSubRStream::ZipSubRStream()
    : source(nullptr), uncompressedSize(0), currentPosition(0), reachedEnd(false),
      zStream(nullptr), inputBuffer(nullptr), sourceStartPosition(0) {
  setStatus(Closed);
}

ZipSubRStream::~ZipSubRStream() { detachStream(); }

bool ZipSubRStream::hasCapability(Capability cap) const {
  return cap == ReadCapability || cap == PositionCapability;
}

// Reads the next piece of compressed input: the smaller of the buffer and what the source has
// left. False when the source has nothing left or the read fails.
bool ZipSubRStream::fillInput() {
  const U32 size = source->getStreamSize();
  const U32 pos = source->getPosition();
  const U32 left = pos < size ? size - pos : 0;
  const U32 n = getMin(left, InputBufferSize);
  zStream->next_in = inputBuffer;
  zStream->avail_in = 0;
  if (n == 0 || !source->read(n, inputBuffer)) return false;
  zStream->avail_in = n;
  return true;
}

bool ZipSubRStream::attachStream(Stream* src) {
  detachStream();
  if (src == nullptr) return false;
  source = src;
  sourceStartPosition = src->getPosition();
  uncompressedSize = 0;
  currentPosition = 0;
  reachedEnd = false;

  zStream = new z_stream;
  dMemset(zStream, 0, sizeof(z_stream));
  inputBuffer = new U8[InputBufferSize];
  fillInput();  // an empty source leaves the input empty; the first read then fails

  if (inflateInit2_(zStream, kRawDeflateWindowBits, kZlibVersion, int(sizeof(z_stream))) != Z_OK) {
    delete[] inputBuffer;
    inputBuffer = nullptr;
    delete zStream;
    zStream = nullptr;
    source = nullptr;
    setStatus(IOError);
    return false;
  }
  setStatus(Ok);
  return true;
}

void ZipSubRStream::detachStream() {
  if (zStream) {
    inflateEnd(zStream);
    delete zStream;
    zStream = nullptr;
  }
  delete[] inputBuffer;
  inputBuffer = nullptr;
  source = nullptr;
  uncompressedSize = 0;
  currentPosition = 0;
  reachedEnd = false;
  setStatus(Closed);
}

bool ZipSubRStream::_read(U32 size, void* out) {
  if (size == 0) return true;
  if (getStatus() != Ok || zStream == nullptr) return false;
  if (reachedEnd) {
    setStatus(EOS);
    return true;
  }

  zStream->next_out = static_cast<Bytef*>(out);
  zStream->avail_out = size;
  bool ok = true;
  bool ended = false;

  while (zStream->avail_out > 0) {
    if (zStream->avail_in == 0) {
      // Let the inflater hand out what it still holds before asking the source for more.
      const int flushed = inflate(zStream, Z_SYNC_FLUSH);
      if (flushed == Z_STREAM_END) {
        ended = true;
        break;
      }
      if (flushed != Z_OK && flushed != Z_BUF_ERROR) {
        ok = false;
        break;
      }
      if (zStream->avail_out == 0) break;
      if (!fillInput()) {
        // The source ran out before the end of the compressed data.
        ok = false;
        break;
      }
    }
    const int ret = inflate(zStream, Z_SYNC_FLUSH);
    if (ret == Z_STREAM_END) {
      ended = true;
      break;
    }
    // Z_BUF_ERROR with input left and room left cannot happen; with no input it means "more
    // input", which the next turn reads. Anything else (damaged data, a dictionary request) fails.
    if (ret != Z_OK && !(ret == Z_BUF_ERROR && zStream->avail_in == 0)) {
      ok = false;
      break;
    }
  }

  currentPosition += size - zStream->avail_out;
  if (!ok) {
    setStatus(IOError);
    return false;
  }
  if (ended && zStream->avail_out > 0) reachedEnd = true;
  setStatus(Ok);
  return true;
}

bool ZipSubRStream::skip(U32 count) {
  U8 scratch[2048];
  while (count > 0) {
    const U32 piece = getMin<U32>(count, sizeof(scratch));
    const U32 before = currentPosition;
    if (!_read(piece, scratch) || currentPosition - before != piece) return false;
    count -= piece;
  }
  return true;
}

bool ZipSubRStream::setPosition(U32 position) {
  if (source == nullptr) return false;
  if (position > uncompressedSize) return false;
  if (position < currentPosition || position == 0) {
    Stream* src = source;
    const U32 size = uncompressedSize;
    const U32 start = sourceStartPosition;
    detachStream();
    src->setPosition(start);
    if (!attachStream(src)) return false;
    uncompressedSize = size;
  }
  return skip(position - currentPosition);
}

// ---- ZipSubWStream ---------------------------------------------------------------------------------

ZipSubWStream::ZipSubWStream()
    : destination(nullptr), zStream(nullptr), currentPosition(0), outputBuffer(nullptr) {
  setStatus(Closed);
}

ZipSubWStream::~ZipSubWStream() { detachStream(); }

bool ZipSubWStream::hasCapability(Capability cap) const { return cap == WriteCapability; }

U32 ZipSubWStream::getPosition() const { return zStream ? U32(zStream->total_out) : currentPosition; }

bool ZipSubWStream::attachStream(Stream* dest) {
  detachStream();
  if (dest == nullptr) return false;
  destination = dest;
  currentPosition = 0;
  outputBuffer = new U8[BufferSize];
  zStream = new z_stream;
  dMemset(zStream, 0, sizeof(z_stream));
  zStream->next_out = outputBuffer;
  zStream->avail_out = BufferSize;
  if (deflateInit2_(zStream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kRawDeflateWindowBits, 9,
                    Z_DEFAULT_STRATEGY, kZlibVersion, int(sizeof(z_stream))) != Z_OK) {
    delete zStream;
    zStream = nullptr;
    delete[] outputBuffer;
    outputBuffer = nullptr;
    destination = nullptr;
    setStatus(IOError);
    return false;
  }
  setStatus(Ok);
  return true;
}

bool ZipSubWStream::_read(U32, void*) {
  setStatus(IllegalCall);
  return false;
}

// Writes the first `bytes` of the output buffer to the destination and starts it over.
bool ZipSubWStream::flushOutput(U32 bytes) {
  bool ok = bytes == 0 || destination->write(bytes, outputBuffer);
  zStream->next_out = outputBuffer;
  zStream->avail_out = BufferSize;
  return ok;
}

bool ZipSubWStream::_write(U32 size, const void* in) {
  if (size == 0) return true;
  if (getStatus() == Closed || zStream == nullptr) return false;

  zStream->next_in = static_cast<Bytef*>(const_cast<void*>(in));
  zStream->avail_in = size;
  while (zStream->avail_in > 0) {
    if (zStream->avail_out == 0 && !flushOutput(BufferSize)) {
      setStatus(IOError);
      return false;
    }
    if (deflate(zStream, Z_NO_FLUSH) == Z_STREAM_ERROR) {
      setStatus(IOError);
      return false;
    }
  }
  currentPosition = U32(zStream->total_out);
  setStatus(Ok);
  return true;
}

void ZipSubWStream::detachStream() {
  if (zStream == nullptr) {
    destination = nullptr;
    setStatus(Closed);
    return;
  }
  bool ok = true;
  zStream->next_in = nullptr;
  zStream->avail_in = 0;
  for (;;) {
    const int ret = deflate(zStream, Z_FINISH);
    if (ret == Z_STREAM_END) break;
    if (ret != Z_OK && ret != Z_BUF_ERROR) {
      ok = false;
      break;
    }
    if (zStream->avail_out == 0) {
      if (!flushOutput(BufferSize)) {
        ok = false;
        break;
      }
    } else if (ret == Z_BUF_ERROR) {
      ok = false;  // no progress possible with room left: should not happen
      break;
    }
  }
  if (ok) ok = flushOutput(BufferSize - zStream->avail_out);
  currentPosition = U32(zStream->total_out);
  deflateEnd(zStream);
  delete zStream;
  zStream = nullptr;
  delete[] outputBuffer;
  outputBuffer = nullptr;
  destination = nullptr;
  setStatus(ok ? Closed : IOError);
}
