// MemStream: a stream over memory that the caller owns.
//
// The stream never allocates or frees: the owner keeps the buffer alive while the stream is used.
// Position rules: a position may be anywhere from 0 to the buffer's size inclusive; being at the
// size is the end (status EOS). A read that ends exactly at the end is still Ok; a read that wants
// more than remains delivers what remains, sets EOS and fails. A write that leaves the position
// at the end sets EOS even when it fitted.
#ifndef KALVO_CORE_MEMSTREAM_H
#define KALVO_CORE_MEMSTREAM_H

#include "core/stream.h"

class MemStream : public Stream {
protected:
  U32 bufferSize;
  void* buffer;  // not owned
  U32 streamCaps;
  U32 currentPosition;

public:
  // Capabilities: ReadCapability when allowRead, WriteCapability when allowWrite, and always
  // PositionCapability. Position 0, status Ok.
  MemStream(U32 size, void* buffer, bool allowRead = true, bool allowWrite = true);
  // Forgets the buffer; position 0, status Closed. Never frees the memory.
  ~MemStream() override;

  bool _read(U32 size, void* out) override;
  bool _write(U32 size, const void* in) override;
  // False while Closed; otherwise whether the capability is among the stream's.
  bool hasCapability(Capability capability) const override;
  U32 getPosition() const override { return currentPosition; }
  // Refuses a position past the buffer's size (UnknownError, false, position kept). Otherwise
  // moves there: EOS at the size, else Ok.
  bool setPosition(U32 position) override;
  U32 getStreamSize() override { return bufferSize; }
};

#endif
