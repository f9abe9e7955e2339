// ResizeFilterStream: reads through a window of a shared inner stream.
#include "core/resizeStream.h"

ResizeFilterStream::ResizeFilterStream()
    : inner(nullptr), startOffset(0), streamLength(0), currentPosition(0) {
  m_streamStatus = Closed;
}

ResizeFilterStream::~ResizeFilterStream() { detachStream(); }

bool ResizeFilterStream::attachStream(Stream* s) {
  if (!s) {
    detachStream();
    return false;
  }
  inner = s;
  startOffset = 0;
  streamLength = s->getStreamSize();
  currentPosition = 0;
  // Reads already work in this state, because _read refuses only Closed; the EOS set here does not
  // block them.
  m_streamStatus = EOS;
  return true;
}

void ResizeFilterStream::detachStream() {
  inner = nullptr;
  startOffset = 0;
  streamLength = 0;
  currentPosition = 0;
  m_streamStatus = Closed;
}

bool ResizeFilterStream::setStreamOffset(U32 offset, U32 length) {
  if (!inner)
    return false;
  U32 innerSize = inner->getStreamSize();
  // The sum is made in 64 bits so that it cannot wrap: offset 16 with length 0xFFFFFFF8 would come
  // to 8 in 32 bits and pass the test.
  if (offset >= innerSize || U64(offset) + length > innerSize)
    return false;
  startOffset = offset;
  streamLength = length;
  currentPosition = 0;
  m_streamStatus = length == 0 ? EOS : Ok;
  return true;
}

bool ResizeFilterStream::setPosition(U32 position) {
  if (!inner)
    return false;
  if (position < streamLength) {
    currentPosition = position;
    return true;
  }
  currentPosition = streamLength;
  return false;
}

bool ResizeFilterStream::_read(U32 size, void* out) {
  if (size == 0)
    return true;
  if (m_streamStatus == Closed || !inner)
    return false;
  U32 saved = inner->getPosition();
  if (!inner->setPosition(startOffset + currentPosition))
    return false;
  U32 left = currentPosition < streamLength ? streamLength - currentPosition : 0;
  // A request past the window's end is cut, not refused: at position 90 of a 100-byte window, a
  // request for 20 reads 10 and returns the inner stream's result. Only the position's advance
  // tells the caller, which is what readFully checks.
  if (size > left)
    size = left;
  if (size == 0) {
    m_streamStatus = EOS;
    inner->setPosition(saved);
    return false;
  }
  bool ok = inner->read(size, out);
  currentPosition += size;
  // Taken before the inner stream is put back, since that call may change its status.
  m_streamStatus = inner->getStatus();
  inner->setPosition(saved);
  return ok;
}
