// BitStream: single-bit packing over a byte buffer, the carrier of every packet and chunk header.
//
// Wire format (the same for writer and reader on every platform):
//   - Stream bit k is bit (k mod 8) of byte k / 8, bit 0 the least significant bit of the byte.
//   - An n-bit value is stored least significant bit first, so values that fall on byte
//     boundaries are little-endian. A raw float is its IEEE single pattern as a 32-bit value.
//   - Writing n bits changes only stream bits p .. p + n - 1, except that the bits above the last
//     written bit within the last byte touched are cleared; no later byte is touched. Flags and
//     setBit change only their own bit.
//   - Strings are delta-coded against the previous string when a string buffer is installed, and
//     then carried in the Huffman coded form (core/huffmanProcessor.h).
//
// Limits and errors: an operation of n bits succeeds when 0 <= position and position + n does not
// pass its limit (reading or writing exactly up to the limit succeeds). Otherwise it sets the
// sticky error flag, transfers nothing and leaves the position alone; reads then yield 0 (false
// for flags). The error flag is cleared only by setBuffer (and getPacketStream); the owner tests
// it after a batch. The Stream status is never changed, and _read/_write always report success,
// so Stream-interface callers must test the error flag too. Positions set directly
// (setBitPosition) are not checked, but no operation ever touches memory outside [0, limit).
//
// Family: BitStream works on the caller's buffer; ResizeBitStream owns its buffer and grows it
// when its owner calls validate(); InfiniteBitStream grows before every write, so its writes never
// hit the limit. The growth is a member check inside the inline write paths rather than a
// virtual override, so packing makes no per-bit virtual calls.
//
// Main thread only. gPacketStream and its 10,000-byte gPacketBuffer are one shared instance.
#ifndef KALVO_CORE_BITSTREAM_H
#define KALVO_CORE_BITSTREAM_H

#include <bit>
#include <cstring>

#include "core/stream.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "platform/platformNet.h"
#include "platform/types.h"

class BitStream : public Stream {
public:
  enum {
    PacketBufferSize = 10000,  // bytes of gPacketBuffer
    StringBufferSize = 256,    // characters of a previous-string buffer (and of readString's)
    MaxStringLength = 255,     // the shared count and the coded length are 8-bit fields
    DumbDownBufferSize = 128,
  };

  // A negative maxWriteSize means `size`.
  BitStream(void* buffer, S32 size, S32 maxWriteSize = -1);
  ~BitStream() override;

  // buffer, position 0, size, read limit size * 8, write limit (maxWriteSize >= 0 ? maxWriteSize
  // : size) * 8, error flag and relative compression off. Keeps the string buffer and the point.
  void setBuffer(void* buffer, S32 size, S32 maxWriteSize = -1);
  U8* getBuffer() { return buffer; }
  U8* getBytePtr() { return buffer + getPosition(); }
  // Bytes left to read: readLimitBits / 8 - getPosition().
  S32 getReadByteSize() { return (readLimitBits >> 3) - S32(getPosition()); }

  S32 getBitPosition() const { return bitPosition; }
  // Unchecked; used to rewind to a remembered bit. Operations refuse positions outside the limits.
  void setBitPosition(S32 bit) { bitPosition = bit; }
  // Zeroes all bufferSize bytes; the position is unchanged.
  void clear();
  // One bit anywhere in [0, bufferSize * 8): no limit check, the position does not move. Indices
  // outside the buffer are ignored (testBit gives false).
  void setBit(S32 bitIndex, bool value);
  bool testBit(S32 bitIndex) const;

  bool getError() const { return errorFlag; }
  // For a writer that rewinds over a refused write (the ghost writer withdraws a record that
  // did not fit); everyone else leaves the flag to setBuffer.
  void clearError() { errorFlag = false; }

  // The previous-string buffer of delta string coding (256 characters, not owned), or none.
  void setStringBuffer(char* buffer) { stringBuffer = buffer; }
  void setCompressionPoint(const Point3F& p) {
    compressionPoint = p;
    relativeCompression = true;
  }
  void clearCompressionPoint() { relativeCompression = false; }

  // ---- Bits and integers ------------------------------------------------------------------------

  // Copies source bits 0 .. count - 1 in / out (source bit i is bit i mod 8 of byte i / 8). A
  // count of 0 or less does nothing. readBits fills ceil(count / 8) destination bytes; bits above
  // count in the last byte are zero.
  void writeBits(S32 count, const void* source);
  void readBits(S32 count, void* destination);

  // Writes one bit (1 for true) and returns the value written; false when refused.
  // Flags are the most frequent operation of every packet: one unsigned test covers both ends
  // (a negative position is a huge unsigned one; the limits are never negative), the bit is set
  // without a branch, and the position is kept in a local across the byte store.
  bool writeFlag(bool value) {
    if (growMargin)
      growFor(1);
    const S32 pos = bitPosition;
    if (U32(pos) >= U32(writeLimitBits)) {
      errorFlag = true;
      return false;
    }
    U8& byte = buffer[pos >> 3];
    const U32 shift = U32(pos) & 7;
    byte = U8((byte & ~(1u << shift)) | (U32(value) << shift));
    bitPosition = pos + 1;
    return value;
  }

  bool readFlag() {
    const S32 pos = bitPosition;
    if (U32(pos) >= U32(readLimitBits)) {
      errorFlag = true;
      return false;
    }
    bitPosition = pos + 1;
    return (buffer[pos >> 3] >> (pos & 7)) & 1;
  }

  // The low bitCount bits of value; bitCount 0 .. 32 (0 writes nothing, others are refused).
  void writeInt(S32 value, S32 bitCount) {
    if (bitCount <= 0 || bitCount > 32) {
      if (bitCount != 0)
        errorFlag = true;
      return;
    }
    if (growMargin)
      growFor((bitCount >> 3) + 1);
    if (bitPosition < 0 || S64(bitPosition) + bitCount > writeLimitBits) {
      errorFlag = true;
      return;
    }
    putBits(U32(value), bitCount);
  }

  // bitCount bits, never sign-extended; 0 bits (or a refused read) yields 0.
  S32 readInt(S32 bitCount) {
    if (bitCount <= 0 || bitCount > 32) {
      if (bitCount != 0)
        errorFlag = true;
      return 0;
    }
    if (bitPosition < 0 || S64(bitPosition) + bitCount > readLimitBits) {
      errorFlag = true;
      return 0;
    }
    return S32(getBits(bitCount));
  }

  // A sign flag, then the magnitude in bitCount - 1 bits. Zero has the flag clear.
  void writeSignedInt(S32 value, S32 bitCount) {
    const bool negative = value < 0;
    writeFlag(negative);
    writeInt(negative ? S32(0u - U32(value)) : value, bitCount - 1);
  }
  S32 readSignedInt(S32 bitCount) {
    if (readFlag())
      return S32(0u - U32(readInt(bitCount - 1)));
    return readInt(bitCount - 1);
  }

  // value - start in the bits needed for end - start + 1 values (0 bits when start == end).
  void writeRangedU32(U32 value, U32 start, U32 end) {
    writeInt(S32(value - start), rangeBits(start, end));
  }
  U32 readRangedU32(U32 start, U32 end) { return U32(readInt(rangeBits(start, end))) + start; }

  // Variable length: 1, 6, 11, 20, 29 or 37 bits for 0, <= 15, <= 255, <= 65,535,
  // <= 16,777,215 and the rest.
  void writeCussedU32(U32 value);
  U32 readCussedU32();

  // A network class id in the width the class registry holds for (group, type). readClassId
  // gives -1 when the value is above the registry's class count (or group/type are out of range).
  void writeClassId(U32 classId, U32 classType, U32 classGroup);
  S32 readClassId(U32 classType, U32 classGroup);

  // The class registry's widths and counts reach the stream through this hook, installed by the
  // registry when it initialises. Without it every width and count is 0.
  struct ClassIdSource {
    U32 (*bitSize)(U32 group, U32 type);
    U32 (*classCount)(U32 group, U32 type);
  };
  static void setClassIdSource(const ClassIdSource& source);
  enum { NetClassGroups = 4, NetClassTypes = 3 };

  // ---- Floats, vectors and transforms -------------------------------------------------------

  // [0, 1] as trunc(f * (2^n - 1)) in single precision. Out-of-range values are not clamped.
  void writeFloat(F32 f, S32 bitCount);
  F32 readFloat(S32 bitCount);
  // [-1, 1] as trunc(((f + 1) * 0.5) * (2^n - 1)), f + 1 in single, the products in double.
  void writeSignedFloat(F32 f, S32 bitCount);
  F32 readSignedFloat(S32 bitCount);

  // A unit vector as two angles: phi in bitCount + 1 bits, theta in bitCount bits.
  void writeNormalVector(const Point3F& vec, S32 bitCount);
  void readNormalVector(Point3F* vec, S32 bitCount);
  // A unit vector as z (zBitCount bits) and an angle (angleBitCount bits).
  void writeNormalVector(const Point3F& vec, S32 angleBitCount, S32 zBitCount);
  void readNormalVector(Point3F* vec, S32 angleBitCount, S32 zBitCount);
  // The vector exactly as the two-angle form would read it back.
  static Point3F dumbDownNormal(const Point3F& vec, S32 bitCount);

  // Size class (2 bits), then 16/18/20-bit signed components of (p - compressionPoint) / scale,
  // or the absolute point as three raw floats (class 3, and always without relative
  // compression). The reader always adds its compression point.
  void writeCompressedPoint(const Point3F& p, F32 scale = 0.01f);
  void readCompressedPoint(Point3F* p, F32 scale = 0.01f);

  // Translation as three raw floats, the normalised rotation quaternion's x, y, z as raw floats
  // and a flag for a negative w: 193 bits.
  void writeAffineTransform(const MatrixF& matrix);
  void readAffineTransform(MatrixF* matrix);

  // ---- Strings --------------------------------------------------------------------------------

  // Delta step against the string buffer, then the coded form; maxLen is cut to 0 .. 255. A null
  // string is written as the empty string.
  void writeString(const char* string, S32 maxLen = MaxStringLength) override;
  // `buffer` holds 256 characters. The result is always terminated within them.
  void readString(char buffer[StringBufferSize]) override;

  // ---- Stream interface ---------------------------------------------------------------------

  // readBits / writeBits of size * 8 bits; always true (test the error flag).
  bool _read(U32 size, void* destination) override;
  bool _write(U32 size, const void* source) override;

  // The typed transfers the ghost updates use most, straight on the bits: the same bits, results
  // and failures as Stream's byte path through _read/_write, without its virtual call and byte
  // loop. A colour that does not fit takes Stream's own path, byte by byte.
  using Stream::read;
  using Stream::write;
  bool read(U32* value) {
    if (bitPosition < 0 || S64(bitPosition) + 32 > readLimitBits) {
      errorFlag = true;
      return false;
    }
    *value = getBits(32);
    return true;
  }
  bool read(S32* value) { return read(reinterpret_cast<U32*>(value)); }
  bool read(F32* value) {
    U32 bits;
    if (!read(&bits))
      return false;
    *value = std::bit_cast<F32>(bits);
    return true;
  }
  bool write(U32 value) {
    writeInt(S32(value), 32);
    return true;
  }
  bool write(S32 value) { return write(U32(value)); }
  bool write(F32 value) { return write(std::bit_cast<U32>(value)); }
  bool read(ColorF* value) {
    if (bitPosition < 0 || S64(bitPosition) + 32 > readLimitBits)
      return Stream::read(value);
    const U32 bits = getBits(32);
    constexpr F32 inv255 = 1.0f / 255.0f;
    value->red = F32(bits & 0xFF) * inv255;
    value->green = F32((bits >> 8) & 0xFF) * inv255;
    value->blue = F32((bits >> 16) & 0xFF) * inv255;
    value->alpha = F32(bits >> 24) * inv255;
    return true;
  }
  bool write(const ColorF& value) {
    if (growMargin)
      growFor(5);
    if (bitPosition < 0 || S64(bitPosition) + 32 > writeLimitBits)
      return Stream::write(value);
    putBits(U32(colorChannelToByte(value.red)) | U32(colorChannelToByte(value.green)) << 8 |
                U32(colorChannelToByte(value.blue)) << 16 |
                U32(colorChannelToByte(value.alpha)) << 24,
            32);
    return true;
  }
  bool hasCapability(Capability) const override { return true; }
  U32 getPosition() const override { return U32((S64(bitPosition) + 7) >> 3); }
  // bitPosition = bytes * 8; true.
  bool setPosition(U32 bytes) override;
  U32 getStreamSize() override { return U32(bufferSize); }

  // ---- The shared packet stream ---------------------------------------------------------------

  // Re-arms gPacketStream over gPacketBuffer: writeSize 0 means 10,000; the read size is
  // writeSize cut to the buffer, the write limit always the whole 10,000 bytes.
  static BitStream* getPacketStream(U32 writeSize = 0);
  // Sends the first getPosition() bytes of gPacketBuffer; the result of Net::sendto.
  static Net::Error sendPacketStream(const NetAddress* address);

protected:
  // Grows an InfiniteBitStream so that upcomingBytes fit after the position plus the margin.
  void growFor(S32 upcomingBytes) {
    if (((S64(bitPosition) + 7) >> 3) + upcomingBytes + growMargin > bufferSize)
      growBuffer(upcomingBytes);
  }
  void growBuffer(S32 upcomingBytes);
  // After a resize to size bytes: zeroes bytes from .. size - 1 and sets the size and limits.
  void growZeroed(S32 from, S32 size);

  static S32 rangeBits(U32 start, U32 end) {
    const U32 values = end - start + 1;  // 0 means the whole 32-bit range
    if (values == 0)
      return 32;
    return values <= 1 ? 0 : 32 - std::countl_zero(values - 1);
  }

  // Integers are read through one 64-bit word when eight bytes are left in the buffer and
  // written with at most two stores; the plain byte loops are the reference path
  // (KALVO_REFERENCE_PATHS), and the read loop serves the buffer's end.
#if defined(KALVO_REFERENCE_PATHS)
  static constexpr bool kWordPath = false;
#else
  static constexpr bool kWordPath = std::endian::native == std::endian::little;
#endif

  // Writes n (1 .. 32) bits at the position, already checked against the limit.
  void putBits(U32 value, S32 n) {
    const S32 byte = bitPosition >> 3;
    const S32 shift = bitPosition & 7;
    U8* p = buffer + byte;
    const U64 all = (U64(n == 32 ? value : value & ((1u << n) - 1)) << shift) |
                    (p[0] & ((1u << shift) - 1));
    const S32 touched = (shift + n + 7) >> 3;
    if (kWordPath) {
      // Exactly the touched bytes are stored, in at most two stores, and only the first byte is
      // read: a wider read-modify-write would read bytes the previous write has just stored
      // through a narrower or shifted store, which the processor cannot forward and must wait
      // for, on every field of a packet.
      if (touched >= 4) {
        const U32 low = U32(all);
        std::memcpy(p, &low, 4);
        if (touched == 5)
          p[4] = U8(all >> 32);
      } else if (touched >= 2) {
        const U16 low = U16(all);
        std::memcpy(p, &low, 2);
        if (touched == 3)
          p[2] = U8(all >> 16);
      } else {
        p[0] = U8(all);
      }
    } else {
      for (S32 i = 0; i < touched; i++)
        p[i] = U8(all >> (8 * i));
    }
    bitPosition += n;
  }

  // Reads n (1 .. 32) bits at the position, already checked against the limit.
  U32 getBits(S32 n) {
    const S32 byte = bitPosition >> 3;
    const S32 shift = bitPosition & 7;
    const U8* p = buffer + byte;
    U64 w = 0;
    if (kWordPath && byte + 8 <= bufferSize) {
      std::memcpy(&w, p, 8);
    } else {
      const S32 touched = (shift + n + 7) >> 3;
      for (S32 i = 0; i < touched; i++)
        w |= U64(p[i]) << (8 * i);
    }
    bitPosition += n;
    const U32 v = U32(w >> shift);
    return n == 32 ? v : v & ((1u << n) - 1);
  }

  U8* buffer;
  S32 bitPosition;
  S32 bufferSize;
  bool errorFlag;
  S32 readLimitBits;
  S32 writeLimitBits;
  char* stringBuffer;
  bool relativeCompression;
  Point3F compressionPoint;
  // Bytes kept free before every write; 0 for streams that never grow (see InfiniteBitStream).
  S32 growMargin;
};

// Owns its buffer (dMalloc) and grows it when its owner calls validate().
class ResizeBitStream : public BitStream {
public:
  // initialSize bytes, or 2 * minFreeBytes when initialSize is 0.
  explicit ResizeBitStream(U32 minFreeBytes = 1500, U32 initialSize = 0);
  ~ResizeBitStream() override;

  // When getPosition() + minFreeBytes > bufferSize: reallocates (contents kept) to
  // getPosition() + 2 * minFreeBytes bytes; both limits follow.
  void validate();

protected:
  U32 minFreeBytes;
};

// Grows before every write by exactly what the write needs plus the 1,500-byte margin, so writes
// never hit the limit and a reused (reset) stream stops reallocating at its working size.
class InfiniteBitStream : public ResizeBitStream {
public:
  enum { DefaultMinFree = 1500, DefaultInitialSize = 3000 };

  InfiniteBitStream();
  ~InfiniteBitStream() override;

  void reset() { setPosition(0); }
  // When getPosition() + upcomingBytes + minFreeBytes > bufferSize: reallocates to exactly that.
  void validate(U32 upcomingBytes);
  // Replaces the buffer by one of getPosition() + 2 * minFreeBytes bytes holding the data.
  void compact();
  // The first getPosition() bytes into another stream.
  void writeToStream(Stream& stream);
  // CRC-32 (start 0xFFFFFFFF, no final inversion) of the first getPosition() bytes.
  U32 getCRC();
};

// A Point3F as three raw floats x, y, z through the stream; all three are attempted, true only
// when all three transfers succeeded.
bool mathWrite(Stream& stream, const Point3F& p);
bool mathRead(Stream& stream, Point3F* p);

extern BitStream gPacketStream;
extern U8 gPacketBuffer[BitStream::PacketBufferSize];
// Component widths of compressed points, by size class.
extern const U32 gBitCounts[4];

#endif
