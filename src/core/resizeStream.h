// ResizeFilterStream: a window [startOffset, startOffset + streamLength) of another stream,
// presented as a stream of its own (zip members stored without compression are read this way).
//
// The inner stream is not owned. Every read moves the inner stream to the window's position, reads,
// and puts the inner stream back where it was, so several windows and other users can share one
// inner stream. Positions inside the window run from 0 to streamLength - 1; the end itself is not
// an accepted target of setPosition. Read-only: writes fail as in FilterStream.
#ifndef KALVO_CORE_RESIZESTREAM_H
#define KALVO_CORE_RESIZESTREAM_H

#include "core/stream.h"

class ResizeFilterStream : public FilterStream {
protected:
  Stream* inner;
  U32 startOffset;
  U32 streamLength;
  U32 currentPosition;  // relative to startOffset

public:
  // No inner stream, every field 0, status Closed.
  ResizeFilterStream();
  // Detaches.
  ~ResizeFilterStream() override;

  // Remembers inner with the window over all of it, position 0, status EOS; true. Null detaches
  // and gives false.
  bool attachStream(Stream* inner) override;
  // Forgets the inner stream, zeroes the fields, status Closed.
  void detachStream() override;
  Stream* getStream() const override { return inner; }
  // Places the window: false without an inner stream, when offset is at or past the inner size,
  // or when offset + length passes it. Otherwise position 0, status Ok (EOS for length 0), true.
  bool setStreamOffset(U32 offset, U32 length);

  bool _read(U32 size, void* out) override;
  U32 getPosition() const override { return inner ? currentPosition : 0; }
  // Below streamLength: moves there, true. Otherwise position streamLength and false. False
  // without an inner stream.
  bool setPosition(U32 position) override;
  U32 getStreamSize() override { return streamLength; }
};

#endif
