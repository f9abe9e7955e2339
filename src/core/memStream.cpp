// MemStream: reads and writes within the caller's buffer.
#include "core/memStream.h"

#include <string.h>

MemStream::MemStream(U32 size, void* buf, bool allowRead, bool allowWrite)
    : bufferSize(size), buffer(buf), streamCaps(PositionCapability), currentPosition(0) {
  if (allowRead)
    streamCaps |= ReadCapability;
  if (allowWrite)
    streamCaps |= WriteCapability;
  m_streamStatus = Ok;
}

// The buffer is the caller's and is not freed here.
MemStream::~MemStream() {
  buffer = nullptr;
  currentPosition = 0;
  m_streamStatus = Closed;
}

bool MemStream::hasCapability(Capability capability) const {
  if (m_streamStatus == Closed)
    return false;
  return (streamCaps & capability) != 0 || capability == PositionCapability;
}

// The end itself is a valid position and reports EOS; a position past it leaves currentPosition
// where it was.
bool MemStream::setPosition(U32 position) {
  if (position > bufferSize) {
    m_streamStatus = UnknownError;
    return false;
  }
  currentPosition = position;
  m_streamStatus = position == bufferSize ? EOS : Ok;
  return true;
}

bool MemStream::_read(U32 size, void* out) {
  if (size == 0)
    return true;
  if (!(streamCaps & ReadCapability)) {
    m_streamStatus = IllegalCall;
    return false;
  }
  // Cannot wrap below 0: setPosition refuses positions past bufferSize, and reads and writes
  // advance by at most what is left.
  U32 left = bufferSize - currentPosition;
  bool fits = size <= left;
  U32 n = fits ? size : left;
  if (n)
    memcpy(out, static_cast<const U8*>(buffer) + currentPosition, n);
  currentPosition += n;
  // With 2 bytes left, a read of 4 copies 2, returns false and sets EOS; a read of exactly 2
  // leaves Ok.
  m_streamStatus = fits ? Ok : EOS;
  return fits;
}

bool MemStream::_write(U32 size, const void* in) {
  if (size == 0)
    return true;
  if (!(streamCaps & WriteCapability)) {
    m_streamStatus = IllegalCall;
    return false;
  }
  U32 left = bufferSize - currentPosition;
  bool fits = size <= left;
  U32 n = fits ? size : left;
  if (n)
    memcpy(static_cast<U8*>(buffer) + currentPosition, in, n);
  currentPosition += n;
  // Unlike _read, a write that exactly fills the buffer already sets EOS, though it returns true.
  m_streamStatus = currentPosition == bufferSize ? EOS : Ok;
  return fits;
}
