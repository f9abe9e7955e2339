// The stream base: typed values in the engine's little-endian encoding, strings and lines.
#include "core/stream.h"

#include <string.h>

#include "core/stringTable.h"

namespace {

// Values travel as explicit little-endian byte arrays, so the encoding holds on any host.
template <class T> void toLittle(T value, U8* out) {
  // The shifts below emit the low byte first, so the U16 0x1234 is stored as 34 12.
  U64 bits = 0;  // the value's bits as a number, whatever the host's byte order
  // The copy goes through an integer of the value's own width. Copying 2 or 4 bytes straight into
  // the 64-bit variable would put them at its high end on a big-endian host.
  if constexpr (sizeof(T) == 4) {
    U32 b;
    memcpy(&b, &value, 4);
    bits = b;
  } else if constexpr (sizeof(T) == 2) {
    U16 b;
    memcpy(&b, &value, 2);
    bits = b;
  } else {
    memcpy(&bits, &value, 8);
  }
  for (dsize_t i = 0; i < sizeof(T); i++)
    out[i] = U8(bits >> (8 * i));
}

// Inverse of toLittle: the bytes are gathered into a number first, then narrowed to the value's
// width and copied bit for bit, so floats are never converted numerically.
template <class T> T fromLittle(const U8* in) {
  U64 bits = 0;
  for (dsize_t i = 0; i < sizeof(T); i++)
    bits |= U64(in[i]) << (8 * i);
  T value;
  if constexpr (sizeof(T) == 4) {
    U32 b = U32(bits);
    memcpy(&value, &b, 4);
  } else if constexpr (sizeof(T) == 2) {
    U16 b = U16(bits);
    memcpy(&value, &b, 2);
  } else {
    memcpy(&value, &bits, 8);
  }
  return value;
}

// The bytes land in a local array and the value is assigned only once all of them have arrived,
// which is what keeps it unchanged after a short read.
template <class T> bool readLittle(Stream& s, T* value) {
  U8 bytes[sizeof(T)];
  if (!s.readFully(sizeof(T), bytes))
    return false;
  *value = fromLittle<T>(bytes);
  return true;
}

template <class T> bool writeLittle(Stream& s, T value) {
  U8 bytes[sizeof(T)];
  toLittle(value, bytes);
  return s._write(sizeof(T), bytes);
}

const F32 kInv255 = 1.0f / 255.0f;

}  // namespace

Stream::Stream() : m_streamStatus(Closed) {}

Stream::~Stream() {}

const char* Stream::getStatusString(Status status) {
  switch (status) {
    case Ok: return "StreamOk";
    case IOError: return "StreamIOError";
    case EOS: return "StreamEOS";
    case IllegalCall: return "StreamIllegalCall";
    case Closed: return "StreamClosed";
    case UnknownError: return "StreamUnknownError";
  }
  return "Invalid Stream::Status";
}

bool Stream::open(const char*, AccessMode) { return false; }

void Stream::close() {}

bool Stream::readFully(U32 size, void* buffer) {
  if (size == 0)
    return true;
  // The result of _read alone is not enough, so the advance is compared too. This relies on
  // getPosition counting the bytes really delivered.
  const U32 before = getPosition();
  return _read(size, buffer) && getPosition() - before == size;
}

bool Stream::read(bool* value) {
  U8 b;
  if (!readFully(1, &b))
    return false;
  *value = b != 0;
  return true;
}

bool Stream::read(U16* value) { return readLittle(*this, value); }
bool Stream::read(S16* value) { return readLittle(*this, value); }
bool Stream::read(U32* value) { return readLittle(*this, value); }
bool Stream::read(S32* value) { return readLittle(*this, value); }
bool Stream::read(F32* value) { return readLittle(*this, value); }
bool Stream::read(F64* value) { return readLittle(*this, value); }

bool Stream::write(bool value) {
  U8 b = value ? 1 : 0;
  return _write(1, &b);
}

bool Stream::write(U16 value) { return writeLittle(*this, value); }
bool Stream::write(S16 value) { return writeLittle(*this, value); }
bool Stream::write(U32 value) { return writeLittle(*this, value); }
bool Stream::write(S32 value) { return writeLittle(*this, value); }
bool Stream::write(F32 value) { return writeLittle(*this, value); }
bool Stream::write(F64 value) { return writeLittle(*this, value); }

bool Stream::read(ColorI* value) {
  bool ok = _read(1, &value->red);
  // The transfer stands to the left of && so that it runs even after an earlier failure; with the
  // operands swapped, the remaining channels would be skipped.
  ok = _read(1, &value->green) && ok;
  ok = _read(1, &value->blue) && ok;
  ok = _read(1, &value->alpha) && ok;
  return ok;
}

bool Stream::write(const ColorI& value) {
  bool ok = _write(1, &value.red);
  ok = _write(1, &value.green) && ok;
  ok = _write(1, &value.blue) && ok;
  ok = _write(1, &value.alpha) && ok;
  return ok;
}

bool Stream::read(ColorF* value) {
  // Zeroed because the channels are assigned even when a transfer fails; a byte that was not
  // filled then counts as 0.
  U8 b[4] = {0, 0, 0, 0};
  bool ok = true;
  for (U8& x : b)
    ok = _read(1, &x) && ok;
  value->red = F32(b[0]) * kInv255;
  value->green = F32(b[1]) * kInv255;
  value->blue = F32(b[2]) * kInv255;
  value->alpha = F32(b[3]) * kInv255;
  return ok;
}

bool Stream::write(const ColorF& value) {
  // For example 0.5 gives 128.0 and is stored as 128, while 2.0 gives 510.5, is truncated to 510
  // and wraps to 254.
  U8 b[4] = {colorChannelToByte(value.red), colorChannelToByte(value.green),
             colorChannelToByte(value.blue), colorChannelToByte(value.alpha)};
  bool ok = true;
  for (U8& x : b)
    ok = _write(1, &x) && ok;
  return ok;
}

void Stream::writeString(const char* text, S32 maxLength) {
  U32 len = text ? U32(strlen(text)) : 0;
  // A negative limit must become 0 before the cast below, where -1 would turn into 4294967295 and
  // limit nothing.
  if (maxLength < 0)
    maxLength = 0;
  if (len > U32(maxLength))
    len = U32(maxLength);
  if (len > 255)
    len = 255;  // the length is one byte
  // The U8 type selects the one-byte overload of write; passing len itself would write four bytes.
  U8 lenByte = U8(len);
  write(lenByte);
  if (len)
    _write(len, text);
}

void Stream::readString(char buffer[256]) {
  U8 len = 0;
  if (!read(&len)) {
    buffer[0] = 0;
    return;
  }
  if (!readFully(len, buffer)) {
    // A short read leaves bytes that were never delivered; deliver none of them.
    buffer[0] = 0;
    return;
  }
  // A length byte is at most 255, so the terminator always fits in the 256-byte buffer.
  buffer[len] = 0;
}

const char* Stream::readSTString(bool caseSensitive) {
  char buffer[256];
  readString(buffer);
  // A failed read arrives here as "", so the caller cannot tell it from a stored empty string by
  // the result.
  return StringTable->insert(buffer, caseSensitive);
}

void Stream::writeLongString(U32 maxLength, const char* text) {
  U32 len = text ? U32(strlen(text)) : 0;
  if (len > maxLength)
    len = maxLength;
  // The length written is the one after the cut, so it matches the characters that follow and a
  // reader stays in step.
  write(len);
  if (len)
    _write(len, text);
}

void Stream::readLongString(U32 maxLength, char* buffer) {
  U32 len = 0;
  if (!read(&len)) {
    buffer[0] = 0;
    return;
  }
  // Checked before any character is read; a length equal to maxLength is accepted, as the buffer
  // has one more byte for the terminator.
  if (len > maxLength) {
    m_streamStatus = IOError;
    return;
  }
  if (!readFully(len, buffer)) {
    buffer[0] = 0;
    return;
  }
  buffer[len] = 0;
}

void Stream::writeLine(const U8* text) {
  if (text) {
    U32 len = U32(strlen(reinterpret_cast<const char*>(text)));
    if (len)
      _write(len, text);
  }
  static const U8 crlf[2] = {'\r', '\n'};
  _write(2, crlf);
}

void Stream::readLine(U8* buffer, U32 bufferSize) {
  if (!buffer || bufferSize == 0)
    return;
  U32 stored = 0;
  U8 c;
  // Leading CRs are skipped; an LF (or the end) right after them is the empty line. Bytes are
  // read with readFully: a stream that reports a read cut short at its end as a success would
  // otherwise hand over a byte never read.
  do {
    if (!readFully(1, &c)) {
      buffer[0] = 0;
      return;
    }
  } while (c == '\r');
  while (c != '\n') {
    if (c != '\r') {
      // One byte is kept for the terminator. With bufferSize 4 and the line "abcd", a, b and c are
      // stored, d is read and given back, and the next call returns "d".
      if (stored == bufferSize - 1) {
        // Full: give the byte back so the rest of the line is read next time.
        if (hasCapability(PositionCapability) && getPosition() > 0) {
          // Repositioning may alter the status, so the one left by the last read is restored for
          // the caller.
          Status keep = m_streamStatus;
          setPosition(getPosition() - 1);
          m_streamStatus = keep;
        }
        break;
      }
      buffer[stored++] = c;
    }
    // The end of the stream closes the line just as an LF does, so a last line without one is
    // still returned.
    if (!readFully(1, &c))
      break;
  }
  buffer[stored] = 0;
}

FilterStream::~FilterStream() {}

bool FilterStream::_write(U32, const void*) { return false; }

bool FilterStream::hasCapability(Capability capability) const {
  Stream* inner = getStream();
  // The answer is the inner stream's, so readLine can give a byte back through a filter only when
  // the stream beneath can position; a detached filter has no capability.
  return inner && inner->hasCapability(capability);
}
