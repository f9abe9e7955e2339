// Raw deflate streams over another stream (zlib, no zlib or gzip header).
//
// `ZipSubRStream` inflates the member data that starts at its source's position when attached.
// It reads the source through a 4,096-byte input buffer, sequentially: seeking backwards restarts
// the inflater and decompresses forward to the target. The uncompressed size is set by the owner
// and only bounds `setPosition`. A read that reaches the end of the compressed data delivers what
// is left and succeeds; the next read succeeds with status EOS and nothing delivered; later reads
// fail. Damaged data, an inflater that cannot start, and a source that runs out before the end of
// the compressed data end the read with status IOError and false.
//
// `ZipSubWStream` deflates what is written into a 2 MiB output buffer and writes the destination
// only when that buffer is full and when the stream is detached (which finishes the data), so a
// destination sees few, large writes. Neither stream owns its inner stream.
#ifndef KALVO_CORE_ZIPSUBSTREAM_H
#define KALVO_CORE_ZIPSUBSTREAM_H

#include "core/stream.h"
#include "platform/types.h"

struct z_stream_s;

class ZipSubRStream : public FilterStream {
public:
  static constexpr U32 InputBufferSize = 4096;

  ZipSubRStream();
  ~ZipSubRStream() override;

  bool attachStream(Stream* source) override;
  void detachStream() override;
  Stream* getStream() const override { return source; }
  void setUncompressedSize(U32 size) { uncompressedSize = size; }

  bool hasCapability(Capability cap) const override;
  U32 getPosition() const override { return currentPosition; }
  bool setPosition(U32 position) override;
  U32 getStreamSize() override { return uncompressedSize; }

protected:
  bool _read(U32 size, void* out) override;

private:
  bool fillInput();
  bool skip(U32 count);

  Stream* source;
  U32 uncompressedSize;
  U32 currentPosition;
  bool reachedEnd;
  z_stream_s* zStream;
  U8* inputBuffer;
  U32 sourceStartPosition;
};

class ZipSubWStream : public FilterStream {
public:
  static constexpr U32 BufferSize = 2 * 1024 * 1024;

  ZipSubWStream();
  ~ZipSubWStream() override;

  bool attachStream(Stream* destination) override;
  // Finishes the compressed data and writes what is left of it to the destination.
  void detachStream() override;
  Stream* getStream() const override { return destination; }

  bool hasCapability(Capability cap) const override;
  // Compressed bytes produced so far.
  U32 getPosition() const override;
  bool setPosition(U32) override { return false; }
  U32 getStreamSize() override { return 0; }

protected:
  bool _read(U32 size, void* out) override;
  bool _write(U32 size, const void* in) override;

private:
  bool flushOutput(U32 bytes);

  Stream* destination;
  z_stream_s* zStream;
  U32 currentPosition;
  U8* outputBuffer;
};

#endif
