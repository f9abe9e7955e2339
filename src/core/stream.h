// Stream: the abstract byte stream under every file, buffer and packet of the engine, and the one
// binary encoding of the engine's files.
//
// A derived stream supplies the raw transfer (_read, _write), its capabilities and positioning;
// everything else here is built on those. Encoding rules (the same on every host):
//   - multi-byte values are little-endian: U16/S16 2 bytes, U32/S32 4, F32 the IEEE single's
//     4 bytes, F64 the IEEE double's 8 bytes; bool is one byte written 0 or 1 and read as true for
//     any non-zero byte;
//   - ColorI is 4 bytes red, green, blue, alpha; ColorF is 4 bytes, each channel c stored as the low
//     8 bits of trunc(c * 255 + 0.5) computed in single precision (no clamping, so channels outside
//     0..1 wrap) and read back as byte * (1/255 in single precision);
//   - a short string is a length byte and that many characters (no terminator), at most 255;
//   - a long string is a U32 length and that many characters;
//   - a text line ends in CR LF when written; reading accepts LF, CR LF and stray CRs.
//
// Results: every typed transfer returns the result of the underlying transfer; the status records
// the last operation. A typed read (and a string's characters) cut short by the end of the stream
// fails, even on a stream that reports such a raw read as a success (readFully), and leaves the
// value unchanged. On a failed read the destination's content is not defined unless a
// function says otherwise. Streams are not shared between threads.
#ifndef KALVO_CORE_STREAM_H
#define KALVO_CORE_STREAM_H

#include "platform/types.h"

// Colours are the math library's types when it provides them; until then the minimal layout the
// stream encoding needs (four channels in the order red, green, blue, alpha).
#if __has_include("math/mColor.h")
#include "math/mColor.h"
#else
struct ColorI {
  U8 red, green, blue, alpha;
};
struct ColorF {
  F32 red, green, blue, alpha;
};
#endif

class Stream {
public:
  enum Status : S32 {
    Ok = 0,            // "StreamOk"
    IOError = 1,       // "StreamIOError"
    EOS = 2,           // "StreamEOS": the end was reached
    IllegalCall = 3,   // "StreamIllegalCall": the stream cannot do this
    Closed = 4,        // "StreamClosed"
    UnknownError = 5,  // "StreamUnknownError"
  };
  // Tested one at a time with hasCapability.
  enum Capability : U32 {
    WriteCapability = BIT(0),
    ReadCapability = BIT(1),
    PositionCapability = BIT(2),
  };
  // The mode of open. Only Read is possible on the disc; the others exist for the file streams'
  // callers, which expect them to fail.
  enum AccessMode : S32 { Read = 0, Write = 1, ReadWrite = 2, WriteAppend = 3 };

protected:
  Status m_streamStatus;

public:
  Stream();
  // The diagnostic name of a status; "Invalid Stream::Status" for any other value.
  static const char* getStatusString(Status status);
  Status getStatus() const { return m_streamStatus; }
  void setStatus(Status status) { m_streamStatus = status; }

  // Virtual slots, in this order.
  virtual ~Stream();
  virtual bool _read(U32 size, void* buffer) = 0;
  virtual bool _write(U32 size, const void* buffer) = 0;
  virtual bool hasCapability(Capability capability) const = 0;
  virtual U32 getPosition() const = 0;
  virtual bool setPosition(U32 position) = 0;
  virtual U32 getStreamSize() = 0;
  // Streams that can be opened by name override this; the base cannot.
  virtual bool open(const char* path, AccessMode mode);
  virtual void close();
  // Reads a short string into buffer, which must hold 256 bytes; always terminated (empty when
  // the length byte or any of the characters cannot be read).
  virtual void readString(char buffer[256]);
  // Writes text (null counts as "") cut to maxLength characters; callers pass 255.
  virtual void writeString(const char* text, S32 maxLength = 255);

  // Raw bytes.
  bool read(U32 size, void* buffer) { return _read(size, buffer); }
  // Raw bytes, all or nothing: true only when every one of the `size` bytes was delivered, judged
  // by the position's advance. Some streams (the disc file stream, the inflater) report a read cut
  // short at their end as a success that delivered fewer bytes; here that is the failure it is.
  bool readFully(U32 size, void* buffer);
  bool write(U32 size, const void* buffer) { return _write(size, buffer); }

  bool read(U8* value) { return _read(1, value); }
  bool read(S8* value) { return _read(1, value); }
  // Leaves *value unchanged when the byte cannot be read.
  bool read(bool* value);
  bool read(U16* value);
  bool read(S16* value);
  bool read(U32* value);
  bool read(S32* value);
  bool read(F32* value);
  bool read(F64* value);
  // Colours: all four bytes are transferred; true only when all four transfers succeeded.
  bool read(ColorI* value);
  bool read(ColorF* value);

  bool write(U8 value) { return _write(1, &value); }
  bool write(S8 value) { return _write(1, &value); }
  bool write(bool value);
  bool write(U16 value);
  bool write(S16 value);
  bool write(U32 value);
  bool write(S32 value);
  bool write(F32 value);
  bool write(F64 value);
  bool write(const ColorI& value);
  bool write(const ColorF& value);
  // The byte a ColorF channel is stored as (the encoding above): trunc(c * 255 + 0.5) in single
  // precision, low 8 bits. The float-to-integer conversion saturates to the 32-bit range (NaN
  // gives the low byte 0), as the console's conversion instruction does, instead of the host's
  // undefined behaviour for values out of range.
  static U8 colorChannelToByte(F32 channel) {
    const F32 v = channel * 255.0f + 0.5f;
    S64 i;
    if (v != v)
      i = S32_MIN;
    else if (v >= 2147483648.0f)
      i = S32_MAX;
    else if (v <= -2147483648.0f)
      i = S32_MIN;
    else
      i = S64(v);
    return U8(U64(i) & 0xFF);
  }

  // readString into a scratch buffer, then the interned copy (StringTable must exist).
  const char* readSTString(bool caseSensitive = false);
  // A U32 length cut to maxLength, then the characters. Null text counts as "".
  void writeLongString(U32 maxLength, const char* text);
  // Reads a U32 length; above maxLength the status becomes IOError and nothing more is read (the
  // buffer is untouched and the stream stays right after the length). Otherwise the characters
  // are read and terminated (empty when any of them cannot be read); buffer holds maxLength + 1
  // bytes.
  void readLongString(U32 maxLength, char* buffer);
  // The characters of text, then CR LF.
  void writeLine(const U8* text);
  // One line into buffer (terminated, at most bufferSize - 1 characters, CRs dropped, the LF
  // consumed and not stored). A longer line is cut: the rest stays in the stream for the next
  // call. When the buffer fills, one more byte is looked at: an LF there ends the line (consumed),
  // CRs are dropped, any other byte is given back with setPosition when the stream can position
  // (and is lost otherwise).
  void readLine(U8* buffer, U32 bufferSize);
};

// A stream that reads through another one.
class FilterStream : public Stream {
public:
  ~FilterStream() override;
  bool _write(U32 size, const void* buffer) override;
  bool hasCapability(Capability capability) const override;

  virtual bool attachStream(Stream* inner) = 0;
  virtual void detachStream() = 0;
  virtual Stream* getStream() const = 0;
};

#endif
