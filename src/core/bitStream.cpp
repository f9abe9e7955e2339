// BitStream, ResizeBitStream and InfiniteBitStream (see bitStream.h for the format and rules).
#include "core/bitStream.h"

#include <cmath>

#include "core/crc.h"
#include "core/huffmanProcessor.h"
#include "math/mQuat.h"
#include "platform/memory.h"

U8 gPacketBuffer[BitStream::PacketBufferSize];
// Constructed without a buffer; getPacketStream arms it. Nothing is allocated here.
BitStream gPacketStream(nullptr, 0);
const U32 gBitCounts[4] = {16, 18, 20, 32};

namespace {

BitStream::ClassIdSource gClassIdSource = {nullptr, nullptr};

constexpr F64 kPi = 3.14159265358979323846;

// 2^n - 1 for n in 1 .. 32 (0 otherwise): the largest n-bit quantised value.
inline U32 quantMax(S32 n) {
  if (n <= 0 || n > 32)
    return 0;
  return n == 32 ? 0xFFFFFFFFu : (1u << n) - 1u;
}

// Truncation toward zero without undefined behaviour: NaN gives 0 and values beyond 64 bits
// saturate. writeInt then keeps the low bits, so in-range values are plain truncations.
inline S32 truncToInt(F64 v) {
  if (!(v == v))
    return 0;
  if (v >= 9.2e18)
    return S32(U32(0xFFFFFFFFu));
  if (v <= -9.2e18)
    return 0;
  return S32(U32(U64(S64(v))));
}

// Bit limits of a byte count; counts past what 32-bit bit positions can address are cut.
inline S32 bytesToBits(S32 bytes) {
  const S64 bits = S64(bytes) << 3;
  return bits > S32_MAX ? S32_MAX : S32(bits);
}

} // namespace

// ---- Set-up ---------------------------------------------------------------------------------------

BitStream::BitStream(void* buf, S32 size, S32 maxWriteSize)
    : buffer(nullptr),
      bitPosition(0),
      bufferSize(0),
      errorFlag(false),
      readLimitBits(0),
      writeLimitBits(0),
      stringBuffer(nullptr),
      relativeCompression(false),
      compressionPoint(0.0f, 0.0f, 0.0f),
      growMargin(0) {
  setBuffer(buf, size, maxWriteSize);
}

BitStream::~BitStream() = default;

void BitStream::setBuffer(void* buf, S32 size, S32 maxWriteSize) {
  if (size < 0)
    size = 0;
  buffer = static_cast<U8*>(buf);
  bitPosition = 0;
  bufferSize = size;
  readLimitBits = bytesToBits(size);
  writeLimitBits = bytesToBits(maxWriteSize >= 0 ? maxWriteSize : size);
  errorFlag = false;
  relativeCompression = false;
}

void BitStream::clear() {
  if (buffer && bufferSize > 0)
    std::memset(buffer, 0, bufferSize);
}

void BitStream::setBit(S32 bitIndex, bool value) {
  if (!buffer || bitIndex < 0 || S64(bitIndex) >= S64(bufferSize) * 8)
    return;
  const U8 mask = U8(1u << (bitIndex & 7));
  if (value)
    buffer[bitIndex >> 3] |= mask;
  else
    buffer[bitIndex >> 3] &= U8(~mask);
}

bool BitStream::testBit(S32 bitIndex) const {
  if (!buffer || bitIndex < 0 || S64(bitIndex) >= S64(bufferSize) * 8)
    return false;
  return (buffer[bitIndex >> 3] >> (bitIndex & 7)) & 1;
}

bool BitStream::setPosition(U32 bytes) {
  const S64 bits = S64(bytes) << 3;
  bitPosition = bits > S32_MAX ? S32_MAX : S32(bits);
  return true;
}

// ---- Bit copies -----------------------------------------------------------------------------------

void BitStream::writeBits(S32 count, const void* source) {
  if (count <= 0)
    return;
  if (growMargin)
    growFor((count >> 3) + 1);
  if (bitPosition < 0 || S64(bitPosition) + count > writeLimitBits) {
    errorFlag = true;
    return;
  }
  const U8* s = static_cast<const U8*>(source);
  U8* d = buffer + (bitPosition >> 3);
  const S32 shift = bitPosition & 7;
  const S32 full = count >> 3;
  const S32 tail = count & 7;
  if (shift == 0) {
    std::memcpy(d, s, full);
    if (tail)
      d[full] = U8(s[full] & ((1u << tail) - 1));
  } else {
    // `pending` holds the bits not yet stored, lowest first: at the start the bits below the
    // position in the first byte, then the high bits of each source byte.
    U32 pending = d[0] & ((1u << shift) - 1);
    for (S32 i = 0; i < full; i++) {
      const U32 v = s[i];
      d[i] = U8(pending | (v << shift));
      pending = v >> (8 - shift);
    }
    if (tail)
      pending |= (s[full] & ((1u << tail) - 1)) << shift;
    // shift + tail bits remain; the bits above them in the last byte become 0.
    d[full] = U8(pending);
    if (shift + tail > 8)
      d[full + 1] = U8(pending >> 8);
  }
  bitPosition += count;
}

void BitStream::readBits(S32 count, void* destination) {
  if (count <= 0)
    return;
  if (bitPosition < 0 || S64(bitPosition) + count > readLimitBits) {
    errorFlag = true;
    return;
  }
  U8* d = static_cast<U8*>(destination);
  const U8* s = buffer + (bitPosition >> 3);
  const S32 shift = bitPosition & 7;
  const S32 bytes = (count + 7) >> 3;
  if (shift == 0) {
    std::memcpy(d, s, bytes);
  } else {
    for (S32 i = 0; i < bytes; i++) {
      U32 v = U32(s[i]) >> shift;
      // The next source byte holds bits of this destination byte only while they are wanted,
      // so no byte past the last bit is read.
      if (8 * i + (8 - shift) < count)
        v |= U32(s[i + 1]) << (8 - shift);
      d[i] = U8(v);
    }
  }
  if (count & 7)
    d[bytes - 1] &= U8((1u << (count & 7)) - 1);
  bitPosition += count;
}

bool BitStream::_read(U32 size, void* destination) {
  if (size > U32(S32_MAX >> 3))
    errorFlag = true;
  else
    readBits(S32(size << 3), destination);
  return true;
}

bool BitStream::_write(U32 size, const void* source) {
  if (size > U32(S32_MAX >> 3))
    errorFlag = true;
  else
    writeBits(S32(size << 3), source);
  return true;
}

void BitStream::growBuffer(S32 upcomingBytes) {
  // A refused position is left to the write's own check; nothing to grow for it.
  if (bitPosition < 0 || upcomingBytes < 0)
    return;
  const S64 wanted = ((S64(bitPosition) + 7) >> 3) + upcomingBytes + growMargin;
  if (wanted > (S32_MAX >> 3))
    return;
  buffer = static_cast<U8*>(dRealloc(buffer, dsize_t(wanted)));
  growZeroed(bufferSize, S32(wanted));
}

// A growing stream's bytes past what it held are zero, as in a cleared fixed buffer: a flag
// sets one bit of its byte, so the last byte's unwritten bits would otherwise be heap garbage in
// the bytes sent and in getCRC.
void BitStream::growZeroed(S32 from, S32 size) {
  if (from < 0)
    from = 0;
  if (size > from)
    std::memset(buffer + from, 0, size_t(size - from));
  bufferSize = size;
  readLimitBits = writeLimitBits = bufferSize << 3;
}

// ---- Integers -------------------------------------------------------------------------------------

void BitStream::writeCussedU32(U32 value) {
  if (value == 0) {
    writeFlag(true);
    return;
  }
  writeFlag(false);
  static const struct {
    U32 max;
    S32 bits;
  } widths[] = {{15, 4}, {255, 8}, {65535, 16}, {16777215, 24}};
  for (const auto& w : widths) {
    if (value <= w.max) {
      writeFlag(true);
      writeInt(S32(value), w.bits);
      return;
    }
    writeFlag(false);
  }
  writeInt(S32(value), 32);
}

U32 BitStream::readCussedU32() {
  if (readFlag())
    return 0;
  if (readFlag())
    return U32(readInt(4));
  if (readFlag())
    return U32(readInt(8));
  if (readFlag())
    return U32(readInt(16));
  if (readFlag())
    return U32(readInt(24));
  return U32(readInt(32));
}

void BitStream::setClassIdSource(const ClassIdSource& source) { gClassIdSource = source; }

void BitStream::writeClassId(U32 classId, U32 classType, U32 classGroup) {
  if (classGroup >= NetClassGroups || classType >= NetClassTypes) {
    errorFlag = true;
    return;
  }
  const U32 width = gClassIdSource.bitSize ? gClassIdSource.bitSize(classGroup, classType) : 0;
  writeInt(S32(classId), S32(width));
}

S32 BitStream::readClassId(U32 classType, U32 classGroup) {
  if (classGroup >= NetClassGroups || classType >= NetClassTypes) {
    errorFlag = true;
    return -1;
  }
  const U32 width = gClassIdSource.bitSize ? gClassIdSource.bitSize(classGroup, classType) : 0;
  const U32 count = gClassIdSource.classCount ? gClassIdSource.classCount(classGroup, classType) : 0;
  const U32 id = U32(readInt(S32(width)));
  // An id equal to the count passes: the width holds count + 1 values.
  if (id > count)
    return -1;
  return S32(id);
}

// ---- Floats ---------------------------------------------------------------------------------------

void BitStream::writeFloat(F32 f, S32 bitCount) {
  const F32 product = f * F32(quantMax(bitCount));
  writeInt(truncToInt(product), bitCount);
}

F32 BitStream::readFloat(S32 bitCount) {
  const F32 max = F32(quantMax(bitCount));
  const F32 v = F32(U32(readInt(bitCount)));
  return max > 0.0f ? v / max : 0.0f;
}

void BitStream::writeSignedFloat(F32 f, S32 bitCount) {
  const F32 shifted = f + 1.0f;
  const F64 product = (F64(shifted) * 0.5) * F64(quantMax(bitCount));
  writeInt(truncToInt(product), bitCount);
}

F32 BitStream::readSignedFloat(S32 bitCount) {
  const F32 max = F32(quantMax(bitCount));
  const F32 v = F32(U32(readInt(bitCount)));
  return max > 0.0f ? (2.0f * v) / max - 1.0f : -1.0f;
}

// ---- Normals --------------------------------------------------------------------------------------

void BitStream::writeNormalVector(const Point3F& vec, S32 bitCount) {
  const F32 phi = F32(std::atan2(F64(vec.x), F64(vec.y)) / kPi);
  const F32 planar = std::sqrt(vec.x * vec.x + vec.y * vec.y);
  const F32 theta = F32(std::atan2(F64(vec.z), F64(planar)) / (kPi / 2.0));
  writeSignedFloat(phi, bitCount + 1);
  writeSignedFloat(theta, bitCount);
}

void BitStream::readNormalVector(Point3F* vec, S32 bitCount) {
  const F32 phi = F32(kPi) * readSignedFloat(bitCount + 1);
  const F32 theta = F32(kPi / 2.0) * readSignedFloat(bitCount);
  vec->x = std::sin(phi) * std::cos(theta);
  vec->y = std::cos(phi) * std::cos(theta);
  vec->z = std::sin(theta);
}

void BitStream::writeNormalVector(const Point3F& vec, S32 angleBitCount, S32 zBitCount) {
  writeSignedFloat(vec.z, zBitCount);
  // At the poles the angle means nothing; 0 keeps the bits deterministic.
  if (std::fabs(vec.z) != 1.0f)
    writeSignedFloat(F32(std::atan2(F64(vec.x), F64(vec.y)) / (2.0 * kPi)), angleBitCount);
  else
    writeSignedFloat(0.0f, angleBitCount);
}

void BitStream::readNormalVector(Point3F* vec, S32 angleBitCount, S32 zBitCount) {
  const F32 z = readSignedFloat(zBitCount);
  // The angle uses half of its range: the factor is 2 pi, as written.
  const F32 angle = F32(2.0 * kPi) * readSignedFloat(angleBitCount);
  const F32 m = std::sqrt(getMax(0.0f, 1.0f - z * z));
  vec->x = m * std::sin(angle);
  vec->y = m * std::cos(angle);
  vec->z = z;
}

Point3F BitStream::dumbDownNormal(const Point3F& vec, S32 bitCount) {
  U8 scratch[DumbDownBufferSize];
  BitStream temp(scratch, DumbDownBufferSize);
  temp.writeNormalVector(vec, bitCount);
  temp.setBitPosition(0);
  Point3F result(0.0f, 0.0f, 0.0f);
  temp.readNormalVector(&result, bitCount);
  return result;
}

// ---- Points and transforms ------------------------------------------------------------------------

namespace {

inline void writeRawFloat(BitStream* s, F32 f) { s->writeInt(std::bit_cast<S32>(f), 32); }
inline F32 readRawFloat(BitStream* s) { return std::bit_cast<F32>(s->readInt(32)); }

} // namespace

void BitStream::writeCompressedPoint(const Point3F& p, F32 scale) {
  const F32 invScale = 1.0f / scale;
  U32 sizeClass = 3;
  Point3F d(0.0f, 0.0f, 0.0f);
  if (relativeCompression) {
    d = p - compressionPoint;
    const F32 dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) * invScale;
    if (dist < 32768.0f)
      sizeClass = 0;
    else if (dist < 131072.0f)
      sizeClass = 1;
    else if (dist < 524288.0f)
      sizeClass = 2;
  }
  writeInt(S32(sizeClass), 2);
  if (sizeClass == 3) {
    writeRawFloat(this, p.x);
    writeRawFloat(this, p.y);
    writeRawFloat(this, p.z);
    return;
  }
  const S32 bits = S32(gBitCounts[sizeClass]);
  // A component can round one unit past the class's magnitude when the distance rounds just
  // below the bound; the largest magnitude stands in for it instead of wrapping to a small value.
  const S32 limit = (1 << (bits - 1)) - 1;
  for (S32 i = 0; i < 3; i++) {
    S32 v = truncToInt(d[i] * invScale);
    v = v > limit ? limit : (v < -limit ? -limit : v);
    writeSignedInt(v, bits);
  }
}

void BitStream::readCompressedPoint(Point3F* p, F32 scale) {
  const U32 sizeClass = U32(readInt(2));
  if (sizeClass == 3) {
    p->x = readRawFloat(this);
    p->y = readRawFloat(this);
    p->z = readRawFloat(this);
    return;
  }
  const S32 bits = S32(gBitCounts[sizeClass]);
  for (S32 i = 0; i < 3; i++)
    (*p)[i] = F32(readSignedInt(bits)) * scale + compressionPoint[i];
}

void BitStream::writeAffineTransform(const MatrixF& matrix) {
  Point3F pos;
  matrix.getColumn(3, &pos);
  writeRawFloat(this, pos.x);
  writeRawFloat(this, pos.y);
  writeRawFloat(this, pos.z);
  QuatF q(matrix);
  q.normalize();
  writeRawFloat(this, q.x);
  writeRawFloat(this, q.y);
  writeRawFloat(this, q.z);
  writeFlag(q.w < 0.0f);
}

void BitStream::readAffineTransform(MatrixF* matrix) {
  Point3F pos;
  pos.x = readRawFloat(this);
  pos.y = readRawFloat(this);
  pos.z = readRawFloat(this);
  QuatF q;
  q.x = readRawFloat(this);
  q.y = readRawFloat(this);
  q.z = readRawFloat(this);
  const F32 sq = q.x * q.x + q.y * q.y + q.z * q.z;
  q.w = std::sqrt(1.0f - getMin(sq, 1.0f));
  if (readFlag())
    q.w = -q.w;
  q.setMatrix(matrix);
  matrix->setColumn(3, pos);
}

bool mathWrite(Stream& stream, const Point3F& p) {
  const bool x = stream.write(p.x);
  const bool y = stream.write(p.y);
  const bool z = stream.write(p.z);
  return x && y && z;
}

bool mathRead(Stream& stream, Point3F* p) {
  const bool x = stream.read(&p->x);
  const bool y = stream.read(&p->y);
  const bool z = stream.read(&p->z);
  return x && y && z;
}

// ---- Strings --------------------------------------------------------------------------------------

void BitStream::writeString(const char* string, S32 maxLen) {
  if (!string)
    string = "";
  // The shared count and the coded length are 8-bit fields, and the previous-string buffer holds
  // 256 characters: a longer limit could neither travel nor fit.
  if (maxLen > MaxStringLength)
    maxLen = MaxStringLength;
  if (maxLen < 0)
    maxLen = 0;
  HuffmanProcessor& huff = HuffmanProcessor::g_huffProcessor;
  if (!stringBuffer) {
    huff.writeHuffBuffer(this, string, maxLen);
    return;
  }

  S32 shared = 0;
  while (shared < maxLen && string[shared] && string[shared] == stringBuffer[shared])
    shared++;

  // The new previous string: at most maxLen characters, zero-filled, terminated at maxLen. The
  // characters still to be coded are kept aside first, since the text may alias the buffer.
  char rest[StringBufferSize];
  S32 len = 0;
  while (len < maxLen && string[len])
    len++;
  std::memcpy(rest, string, len);
  rest[len] = 0;
  std::memcpy(stringBuffer, rest, len);
  std::memset(stringBuffer + len, 0, maxLen - len);
  stringBuffer[maxLen] = 0;

  if (writeFlag(shared > 2)) {
    writeInt(shared, 8);
    huff.writeHuffBuffer(this, rest + shared, maxLen - shared);
  } else {
    huff.writeHuffBuffer(this, rest, maxLen);
  }
}

void BitStream::readString(char buf[StringBufferSize]) {
  HuffmanProcessor& huff = HuffmanProcessor::g_huffProcessor;
  if (!stringBuffer) {
    huff.readHuffBuffer(this, buf);
    return;
  }
  if (readFlag()) {
    const S32 shared = readInt(8);
    // Decoded aside, then joined within the 256-character buffer: a shared count plus a coded
    // length can name up to 510 characters, which must never be written past its end.
    char rest[StringBufferSize];
    huff.readHuffBuffer(this, rest);
    S32 restLen = S32(std::strlen(rest));
    if (shared + restLen > MaxStringLength)
      restLen = MaxStringLength - shared;
    std::memcpy(stringBuffer + shared, rest, restLen);
    stringBuffer[shared + restLen] = 0;
    std::memcpy(buf, stringBuffer, shared + restLen + 1);
    return;
  }
  huff.readHuffBuffer(this, buf);
  std::memcpy(stringBuffer, buf, std::strlen(buf) + 1);
}

// ---- The shared packet stream ---------------------------------------------------------------------

BitStream* BitStream::getPacketStream(U32 writeSize) {
  // The read size never reaches past the static buffer.
  if (writeSize == 0 || writeSize > PacketBufferSize)
    writeSize = PacketBufferSize;
  BitStream& s = gPacketStream;
  s.buffer = gPacketBuffer;
  s.bitPosition = 0;
  s.bufferSize = S32(writeSize);
  s.readLimitBits = S32(writeSize) << 3;
  s.writeLimitBits = PacketBufferSize << 3;
  s.errorFlag = false;
  s.relativeCompression = false;
  return &s;
}

Net::Error BitStream::sendPacketStream(const NetAddress* address) {
  U32 size = gPacketStream.getPosition();
  if (gPacketStream.bitPosition < 0)
    size = 0;
  if (size > PacketBufferSize)
    size = PacketBufferSize;
  return Net::sendto(address, gPacketBuffer, S32(size));
}

// ---- Growing streams ------------------------------------------------------------------------------

ResizeBitStream::ResizeBitStream(U32 minFree, U32 initialSize)
    : BitStream(nullptr, 0), minFreeBytes(minFree) {
  const U32 size = initialSize ? initialSize : 2 * minFree;
  setBuffer(dMalloc(size), S32(size), S32(size));
  std::memset(buffer, 0, size);
}

ResizeBitStream::~ResizeBitStream() { dFree(buffer); }

void ResizeBitStream::validate() {
  const U32 pos = bitPosition < 0 ? 0 : getPosition();
  if (S64(pos) + minFreeBytes <= bufferSize)
    return;
  const S64 size = S64(pos) + 2 * S64(minFreeBytes);
  if (size > (S32_MAX >> 3))
    return;
  buffer = static_cast<U8*>(dRealloc(buffer, dsize_t(size)));
  growZeroed(bufferSize, S32(size));
}

InfiniteBitStream::InfiniteBitStream() : ResizeBitStream(DefaultMinFree, DefaultInitialSize) {
  growMargin = S32(minFreeBytes);
}

InfiniteBitStream::~InfiniteBitStream() = default;

void InfiniteBitStream::validate(U32 upcomingBytes) {
  if (upcomingBytes <= U32(S32_MAX >> 3))
    growFor(S32(upcomingBytes));
}

void InfiniteBitStream::compact() {
  const U32 used = bitPosition < 0 ? 0 : getPosition();
  const S64 size = S64(used) + 2 * S64(minFreeBytes);
  if (size > (S32_MAX >> 3))
    return;
  U8* fresh = static_cast<U8*>(dMalloc(dsize_t(size)));
  const U32 kept = getMin<U32>(used, U32(bufferSize));
  std::memcpy(fresh, buffer, kept);
  dFree(buffer);
  buffer = fresh;
  growZeroed(S32(kept), S32(size));
}

void InfiniteBitStream::writeToStream(Stream& stream) {
  const U32 used = bitPosition < 0 ? 0 : getMin<U32>(getPosition(), U32(bufferSize));
  stream.write(used, buffer);
}

U32 InfiniteBitStream::getCRC() {
  const U32 used = bitPosition < 0 ? 0 : getMin<U32>(getPosition(), U32(bufferSize));
  return calculateCRC(buffer, S32(used), INITIAL_CRC_VALUE);
}
