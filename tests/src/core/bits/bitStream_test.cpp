// BitStream: the wire format byte for byte, limits and the sticky error flag, random mixes of
// every write operation read back, the precision of the quantised forms, the growing streams,
// and the bounds that keep bad positions and bad strings inside their buffers.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/bitStream.h"
#include "core/crc.h"
#include "core/huffmanProcessor.h"
#include "math/mQuat.h"

namespace {

// A buffer with guard bytes on both sides that no operation may touch.
struct Guarded {
  // The fill mixes set and clear bits, so stray zeros and stray ones both change it.
  enum { Guard = 32, Fill = 0xAB };
  std::vector<U8> store;
  S32 size;
  explicit Guarded(S32 n, U8 init = 0) : store(n + 2 * Guard, Fill), size(n) {
    std::memset(data(), init, n);
  }
  U8* data() { return store.data() + Guard; }
  // Looks at the guards alone; what happened to the bytes between them is for the test to check.
  bool clean() const {
    for (S32 i = 0; i < Guard; i++)
      if (store[i] != Fill || store[store.size() - 1 - i] != Fill)
        return false;
    return true;
  }
};

// Takes a plain function pointer, so the lambdas passed in cannot capture. The scratch buffer
// holds 512 bits, and the error check ensures that the returned position counts a write that
// really took place.
S32 bitsOf(void (*write)(BitStream&)) {
  U8 buf[64] = {};
  BitStream bs(buf, sizeof(buf));
  write(bs);
  EXPECT_FALSE(bs.getError());
  return bs.getBitPosition();
}

} // namespace

// ---- Byte-exact examples ------------------------------------------------------------------------

TEST(BitStream, BitOrderExamples) {
  U8 buf[4] = {};
  BitStream bs(buf, sizeof(buf));
  // 5 is binary 101 and fills bits 0 to 2. The low five ones of 0xFF fill bits 3 to 7, making
  // 0xFD, and the other three land in the next byte as 0x07. Eleven bits then count as two bytes,
  // because getPosition rounds up.
  bs.writeInt(5, 3);
  bs.writeInt(0xFF, 8);
  EXPECT_EQ(buf[0], 0xFD);
  EXPECT_EQ(buf[1], 0x07);
  EXPECT_EQ(bs.getBitPosition(), 11);
  EXPECT_EQ(bs.getPosition(), 2u);

  // -5 in 4 bits: the sign flag, then 5 in 3 bits.
  U8 s[2] = {};
  BitStream ss(s, sizeof(s));
  // The flag goes to bit 0 and the magnitude 5 to bits 1 to 3, which gives 1 + (5 << 1) = 0x0B.
  // With three magnitude bits the usable range is -7 to 7.
  ss.writeSignedInt(-5, 4);
  EXPECT_EQ(s[0], 0x0B);
  ss.setBitPosition(0);
  EXPECT_EQ(ss.readSignedInt(4), -5);
  // -8 needs 4 magnitude bits: it does not survive 4 bits.
  ss.setBitPosition(0);
  ss.writeSignedInt(-8, 4);
  ss.setBitPosition(0);
  EXPECT_NE(ss.readSignedInt(4), -8);

  // Floats: 1.0 in 8 bits is 255 and reads back exactly; 0 signed is 127.
  U8 f[4] = {};
  BitStream fs(f, sizeof(f));
  fs.writeFloat(1.0f, 8);
  // Signed values are moved from -1..1 to 0..1 before scaling, so 0 becomes 0.5 * 255 = 127.5 and
  // is cut to 127. It reads back slightly below zero, as the last check shows.
  fs.writeSignedFloat(0.0f, 8);
  EXPECT_EQ(f[0], 255);
  EXPECT_EQ(f[1], 127);
  fs.setBitPosition(0);
  EXPECT_EQ(fs.readFloat(8), 1.0f);
  EXPECT_EQ(fs.readSignedFloat(8), 2.0f * 127.0f / 255.0f - 1.0f);
}

TEST(BitStream, WritesChangeOnlyTheirBits) {
  struct Case {
    const char* what;
    S32 position;
    S32 count;
    U8 value;
    std::vector<U8> expected;
  };
  // Over 0xFF 0xFF 0xFF: written bits, the rest of the last byte touched cleared.
  const Case cases[] = {
      {"3 bits at 2", 2, 3, 0x00, {0x03, 0xFF, 0xFF}},
      {"8 bits at 4", 4, 8, 0x00, {0x0F, 0x00, 0xFF}},
      {"8 aligned bits", 8, 8, 0x5A, {0xFF, 0x5A, 0xFF}},
      {"5 bits at 8", 8, 5, 0x1F, {0xFF, 0x1F, 0xFF}},
  };
  for (const Case& c : cases) {
    U8 buf[3] = {0xFF, 0xFF, 0xFF};
    BitStream bs(buf, sizeof(buf));
    bs.setBitPosition(c.position);
    bs.writeBits(c.count, &c.value);
    for (S32 i = 0; i < 3; i++)
      EXPECT_EQ(buf[i], c.expected[i]) << c.what << " byte " << i;
  }
  U8 buf[2] = {0xFF, 0xFF};
  BitStream bs(buf, sizeof(buf));
  bs.setBitPosition(3);
  // Single-bit writes behave differently from writeBits: the bits after them in the same byte
  // survive. Clearing bit 3 of 0xFF leaves 0xF7.
  bs.writeFlag(false);
  // setBit addresses the bit by its absolute index, 9 being bit 1 of the second byte, and does not
  // move the position, which the last check finds still at 4.
  bs.setBit(9, false);
  EXPECT_EQ(buf[0], 0xF7);
  EXPECT_EQ(buf[1], 0xFD);
  EXPECT_FALSE(bs.testBit(9));
  EXPECT_TRUE(bs.testBit(10));
  EXPECT_EQ(bs.getBitPosition(), 4);
}

// writeBits and readBits against a per-bit model at every offset and count.
TEST(BitStream, BitCopiesMatchPerBitModel) {
  std::mt19937 rng(11);
  for (S32 round = 0; round < 3000; round++) {
    U8 buf[24];
    for (U8& b : buf)
      b = U8(rng());
    U8 before[24];
    std::memcpy(before, buf, sizeof(buf));
    U8 src[12];
    for (U8& b : src)
      b = U8(rng());
    // The highest position is 63 and the longest count 96, so a copy ends by bit 159 of 192 and
    // the limits play no part in this test.
    const S32 pos = S32(rng() % 64);
    const S32 count = S32(rng() % 96) + 1;
    BitStream bs(buf, sizeof(buf));
    bs.setBitPosition(pos);
    bs.writeBits(count, src);
    ASSERT_EQ(bs.getBitPosition(), pos + count);
    const S32 lastByte = (pos + count - 1) / 8;
    for (S32 k = 0; k < 24 * 8; k++) {
      // Each bit falls into one of three zones: inside the write it comes from src, after the
      // write but in its last byte it is zero, and elsewhere it keeps its old value.
      bool expected = (before[k / 8] >> (k % 8)) & 1;
      if (k >= pos && k < pos + count)
        expected = (src[(k - pos) / 8] >> ((k - pos) % 8)) & 1;
      else if (k >= pos + count && k / 8 == lastByte)
        expected = false;
      ASSERT_EQ(((buf[k / 8] >> (k % 8)) & 1) != 0, expected)
          << "pos " << pos << " count " << count << " bit " << k;
    }
    // The longest read fills 12 bytes; the thirteenth exists so that the byte just past the count
    // can be checked in that case too.
    U8 out[13];
    std::memset(out, 0xEE, sizeof(out));
    bs.setBitPosition(pos);
    bs.readBits(count, out);
    for (S32 i = 0; i < count; i++)
      ASSERT_EQ((out[i / 8] >> (i % 8)) & 1, (src[i / 8] >> (i % 8)) & 1)
          << "read pos " << pos << " count " << count << " bit " << i;
    // readBits fills a partial last byte with zeros above the count, so callers may compare whole
    // bytes afterwards.
    if (count & 7) {
      ASSERT_EQ(out[count / 8] >> (count & 7), 0) << "bits above the count";
    }
    ASSERT_EQ(out[(count + 7) / 8], 0xEE) << "a byte past the count was written";
  }
}

// writeInt / readInt at every offset, near the buffer's end too (where integers take the byte
// path instead of the word path), against the same per-bit model.
TEST(BitStream, IntegersMatchPerBitModel) {
  std::mt19937 rng(12);
  for (S32 round = 0; round < 5000; round++) {
    U8 buf[12];
    for (U8& b : buf)
      b = U8(rng());
    U8 before[12];
    std::memcpy(before, buf, sizeof(buf));
    const S32 n = S32(rng() % 32) + 1;
    // The range includes positions where the integer ends exactly on the last bit of the buffer,
    // with no spare byte behind it.
    const S32 pos = S32(rng() % (96 - n + 1));
    const U32 value = rng();
    BitStream bs(buf, sizeof(buf));
    bs.setBitPosition(pos);
    bs.writeInt(S32(value), n);
    const S32 lastByte = (pos + n - 1) / 8;
    // The whole buffer is compared, so a path that stores more than the bytes it needs must put
    // the old contents back.
    for (S32 k = 0; k < 96; k++) {
      bool expected = (before[k / 8] >> (k % 8)) & 1;
      if (k >= pos && k < pos + n)
        expected = (value >> (k - pos)) & 1;
      else if (k >= pos + n && k / 8 == lastByte)
        expected = false;
      ASSERT_EQ(((buf[k / 8] >> (k % 8)) & 1) != 0, expected)
          << "pos " << pos << " bits " << n << " stream bit " << k;
    }
    bs.setBitPosition(pos);
    // The width 32 is handled apart because shifting a 32-bit value by 32 is undefined in C++.
    const U32 mask = n == 32 ? 0xFFFFFFFFu : (1u << n) - 1;
    ASSERT_EQ(U32(bs.readInt(n)), value & mask) << "pos " << pos << " bits " << n;
  }
}

TEST(BitStream, VariableAndRangedWidths) {
  struct Case {
    U32 value;
    S32 bits;
  };
  // The values sit on both sides of each step in width: 255 takes 11 bits and 256 takes 20, and
  // 65535 takes 20 while 65536 takes 29. The largest values cost 37 bits, more than a plain 32-bit
  // integer.
  const Case cussed[] = {{0, 1},      {15, 6},    {16, 11},       {255, 11},        {256, 20},
                         {65535, 20}, {65536, 29}, {16777215, 29}, {16777216, 37}, {0xFFFFFFFF, 37}};
  for (const Case& c : cussed) {
    U8 buf[8] = {};
    BitStream bs(buf, sizeof(buf));
    bs.writeCussedU32(c.value);
    EXPECT_EQ(bs.getBitPosition(), c.bits) << "cussed " << c.value;
    bs.setBitPosition(0);
    EXPECT_EQ(bs.readCussedU32(), c.value);
  }
  struct Range {
    U32 start, end;
    S32 bits;
  };
  // The width must hold end - start. One possible value needs no bits at all, 0..255 needs 8, and
  // 0..256 has one value more and needs 9. In the last range the number of values, 2^32, does not
  // itself fit in a U32.
  const Range ranges[] = {{5, 5, 0}, {0, 255, 8}, {0, 256, 9}, {10, 11, 1}, {0, 0xFFFFFFFF, 32}};
  for (const Range& r : ranges) {
    U8 buf[8] = {};
    BitStream bs(buf, sizeof(buf));
    // Writing the end of the range sends the largest offset, the one that a width one bit too
    // small would damage.
    bs.writeRangedU32(r.end, r.start, r.end);
    EXPECT_EQ(bs.getBitPosition(), r.bits) << r.start << ".." << r.end;
    bs.setBitPosition(0);
    EXPECT_EQ(bs.readRangedU32(r.start, r.end), r.end);
  }
  // Full-width reads are not masked; narrower ones never show bits above their width.
  U8 buf[8];
  std::memset(buf, 0xFF, sizeof(buf));
  BitStream bs(buf, sizeof(buf));
  EXPECT_EQ(bs.readInt(32), S32(0xFFFFFFFF));
  for (S32 n = 1; n < 32; n++) {
    // Starting at bit 3 makes most of these reads cross byte borders, and the ones all around them
    // would show up if the mask were too wide.
    bs.setBitPosition(3);
    EXPECT_EQ(U32(bs.readInt(n)), (1u << n) - 1) << n << " bits";
  }
  EXPECT_EQ(bs.readInt(0), 0);
}

TEST(BitStream, CompressedPointClasses) {
  struct Case {
    const char* what;
    bool relative;
    F32 distance;
    U32 sizeClass;
    S32 bits;
  };
  // Each total is 2 class bits plus three axes of 16, 18, 20 or 32 bits: 50, 56, 62 and 98. With a
  // scale of 1 the smallest class ends just below 32768, and without a compression point even a
  // small value takes the full form.
  const Case cases[] = {
      {"just under 32768", true, 32767.9f, 0, 50}, {"exactly 32768", true, 32768.0f, 1, 56},
      {"class 2", true, 200000.0f, 2, 62},          {"far", true, 600000.0f, 3, 98},
      {"relative off", false, 1.0f, 3, 98},
  };
  const Point3F origin(100.0f, -50.0f, 7.0f);
  for (const Case& c : cases) {
    U8 buf[16] = {};
    BitStream bs(buf, sizeof(buf));
    if (c.relative)
      bs.setCompressionPoint(origin);
    const Point3F p = origin + Point3F(c.distance, 0.0f, 0.0f);
    bs.writeCompressedPoint(p, 1.0f);
    EXPECT_EQ(bs.getBitPosition(), c.bits) << c.what;
    // The class comes first in the stream, since the reader has to know it before it can tell how
    // wide the axes are.
    bs.setBitPosition(0);
    EXPECT_EQ(U32(bs.readInt(2)), c.sizeClass) << c.what;
    if (c.sizeClass == 3) {
      // The absolute point as raw floats, not the difference.
      EXPECT_EQ(std::bit_cast<F32>(bs.readInt(32)), p.x) << c.what;
    }
  }
}

TEST(BitStream, PoleNormalsWriteAZeroAngle) {
  for (F32 z : {1.0f, -1.0f}) {
    U8 buf[4] = {}, ref[4] = {};
    BitStream bs(buf, sizeof(buf)), rs(ref, sizeof(ref));
    // At a pole x and y are both zero and give no direction, so the angle is expected as a written
    // 0. The height goes first in 12 bits and the angle follows in 10, which makes 22.
    bs.writeNormalVector(Point3F(0.0f, 0.0f, z), 10, 12);
    rs.writeSignedFloat(z, 12);
    rs.writeSignedFloat(0.0f, 10);
    EXPECT_EQ(bs.getBitPosition(), 22);
    EXPECT_EQ(std::memcmp(buf, ref, sizeof(buf)), 0) << "z " << z;
  }
  // The form with one width spends n + 1 bits on one angle and n on the other, so 8 gives 17.
  EXPECT_EQ(bitsOf([](BitStream& s) { s.writeNormalVector(Point3F(0, 1, 0), 8); }), 17);
  EXPECT_EQ(bitsOf([](BitStream& s) {
              MatrixF m(true);
              s.writeAffineTransform(m);
            }),
            193);
}

// ---- Limits and the error flag -------------------------------------------------------------------

TEST(BitStream, LimitsAreExactAndTheErrorIsSticky) {
  U8 one = 0;
  BitStream bs(&one, 1);
  for (S32 i = 0; i < 8; i++)
    EXPECT_TRUE(bs.writeFlag(true)) << "flag " << i;
  EXPECT_FALSE(bs.getError());
  // A refused flag returns false even though true was passed in, so the return value alone cannot
  // tell a refusal from a written false. The position stays on the limit.
  EXPECT_FALSE(bs.writeFlag(true));
  EXPECT_TRUE(bs.getError());
  EXPECT_EQ(bs.getBitPosition(), 8);

  // Later operations that fit still work; the flag stays until setBuffer.
  bs.setBitPosition(0);
  bs.writeInt(0x2A, 8);
  EXPECT_EQ(one, 0x2A);
  EXPECT_TRUE(bs.getError());

  bs.setBuffer(&one, 1);
  EXPECT_FALSE(bs.getError());
  for (S32 i = 0; i < 8; i++)
    bs.readFlag();
  EXPECT_FALSE(bs.getError());
  EXPECT_FALSE(bs.readFlag());
  EXPECT_TRUE(bs.getError());
  EXPECT_EQ(bs.getBitPosition(), 8);

  // Refused reads yield the neutral values and do not move.
  U8 two[2] = {0xFF, 0xFF};
  BitStream rs(two, 2);
  // Position 10 of 16 leaves six bits, so each of the reads below asks for more than is there. The
  // refused integer counts as 0, which the signed form maps to 2 * 0 - 1 = -1.
  rs.setBitPosition(10);
  EXPECT_EQ(rs.readInt(8), 0);
  EXPECT_EQ(rs.readFloat(8), 0.0f);
  EXPECT_EQ(rs.readSignedFloat(7), -1.0f);
  EXPECT_EQ(rs.getBitPosition(), 10);
  EXPECT_TRUE(rs.getError());
  // A refused write leaves the buffer alone.
  BitStream ws(two, 2);
  ws.setBitPosition(10);
  // Seven bits do not fit in the remaining six, and the write is dropped whole instead of storing
  // the part that would fit.
  ws.writeInt(0, 7);
  EXPECT_EQ(two[1], 0xFF);
  EXPECT_TRUE(ws.getError());
  // The Stream interface reports success whatever happened.
  U8 big[8];
  // Because of this, code that writes through the Stream interface has to ask getError to learn
  // whether its data went in.
  EXPECT_TRUE(ws.write(4, big));
  EXPECT_TRUE(ws.read(4, big));
}

TEST(BitStream, BadPositionsNeverTouchMemoryOutsideTheBuffer) {
  Guarded g(8, 0x55);
  BitStream bs(g.data(), g.size);
  // The list has negative positions, the exact end of the 64 bits, and values near S32_MAX where
  // adding a width of 32 would overflow a signed 32-bit position.
  const S32 positions[] = {-1, -8, -100000, S32_MIN, 64, 65, S32_MAX - 3, S32_MAX};
  for (S32 pos : positions) {
    U8 src[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, dst[8];
    // Resets the error flag, so that each position has to raise it anew.
    bs.setBuffer(g.data(), g.size);
    bs.setBitPosition(pos);
    bs.writeFlag(true);
    bs.writeInt(-1, 32);
    bs.writeBits(64, src);
    bs.readFlag();
    bs.readInt(32);
    bs.readBits(64, dst);
    F32 f = 7.0f;
    ColorF c{0.5f, 0.5f, 0.5f, 0.5f};
    // Typed reads report failure and leave the target as it was, while readInt hands back a
    // neutral value. A caller that ignores the result keeps its old number.
    EXPECT_FALSE(bs.read(&f)) << "position " << pos;
    EXPECT_EQ(f, 7.0f) << "a failed read leaves the value";
    bs.read(&c);
    bs.write(2.5f);
    bs.write(c);
    char text[256];
    bs.readString(text);
    bs.writeString("outside");
    EXPECT_TRUE(bs.getError()) << "position " << pos;
    EXPECT_EQ(bs.getBitPosition(), pos) << "position " << pos;
    // setBit and testBit take an index of their own and need their own range check: outside the
    // buffer the first must do nothing and the second must answer false. The byte loop after the
    // positions confirms the former.
    bs.setBit(pos, true);
    EXPECT_FALSE(bs.testBit(pos));
  }
  EXPECT_TRUE(g.clean());
  for (S32 i = 0; i < 8; i++)
    EXPECT_EQ(g.data()[i], 0x55) << "byte " << i;
}

TEST(BitStream, PacketStreamLimits) {
  struct Case {
    U32 writeSize;
    S32 readBytes;
  };
  // The size given here limits reading. Zero means the whole 10000 bytes and larger values are cut
  // to that.
  const Case cases[] = {{0, 10000}, {100, 100}, {20000, 10000}, {10000, 10000}};
  for (const Case& c : cases) {
    BitStream* ps = BitStream::getPacketStream(c.writeSize);
    ASSERT_EQ(ps, &gPacketStream);
    EXPECT_EQ(ps->getBuffer(), gPacketBuffer);
    EXPECT_EQ(ps->getReadByteSize(), c.readBytes) << "writeSize " << c.writeSize;
    // Moves to the last readable bit, so the first flag must succeed and the second must fail.
    ps->setBitPosition(c.readBytes * 8 - 1);
    ps->readFlag();
    EXPECT_FALSE(ps->getError());
    ps->readFlag();
    EXPECT_TRUE(ps->getError()) << "writeSize " << c.writeSize;
    // Writing always reaches the whole buffer and no further.
    ps = BitStream::getPacketStream(c.writeSize);
    // Fetching the stream again above has cleared the error from the read half. The last bit of
    // the whole buffer is writable even when the read limit was set to 100 bytes.
    ps->setBitPosition(10000 * 8 - 1);
    EXPECT_TRUE(ps->writeFlag(true));
    EXPECT_FALSE(ps->getError());
    EXPECT_FALSE(ps->writeFlag(true));
    EXPECT_TRUE(ps->getError());
  }
  BitStream* ps = BitStream::getPacketStream(50);
  ps->writeInt(7, 16);
  EXPECT_EQ(BitStream::sendPacketStream(nullptr), Net::NoError);
}

// ---- Strings --------------------------------------------------------------------------------------

TEST(BitStream, DeltaStringExamples) {
  struct Case {
    const char* next;
    bool delta;
    S32 shared;
  };
  // Sharing three characters is enough for the delta form, but "abxyz" shares just two and goes
  // out whole. An identical string shares all six and leaves an empty tail.
  const Case cases[] = {{"abcxyz", true, 3}, {"abxyz", false, 0}, {"abcdef", true, 6}};
  for (const Case& c : cases) {
    // Writer and reader each keep their own copy of the previous string. The shared characters are
    // not sent, so the copies have to match before each string and are both updated by it.
    char writerPrev[256] = "abcdef", readerPrev[256] = "abcdef";
    U8 buf[64] = {};
    BitStream w(buf, sizeof(buf));
    w.setStringBuffer(writerPrev);
    w.writeString(c.next);
    EXPECT_STREQ(writerPrev, c.next);

    // The same bits, built by hand from the coded form.
    U8 ref[64] = {};
    BitStream r(ref, sizeof(ref));
    // The coded form is a flag, then for a delta the shared length in 8 bits, and then the
    // Huffman-coded tail. The tail's limit drops by the shared length, so that both parts together
    // stay within 255 characters.
    r.writeFlag(c.delta);
    if (c.delta)
      r.writeInt(c.shared, 8);
    HuffmanProcessor::g_huffProcessor.writeHuffBuffer(&r, c.next + c.shared, 255 - c.shared);
    EXPECT_EQ(w.getBitPosition(), r.getBitPosition()) << c.next;
    EXPECT_EQ(std::memcmp(buf, ref, sizeof(buf)), 0) << c.next;

    BitStream in(buf, sizeof(buf));
    in.setStringBuffer(readerPrev);
    char out[256];
    in.readString(out);
    EXPECT_STREQ(out, c.next);
    EXPECT_STREQ(readerPrev, c.next);
  }
}

TEST(BitStream, DeltaStringsStayInsideTheirBuffers) {
  // Reader side: a shared count of 250 with a 100-character tail names 350 characters.
  U8 buf[256] = {};
  BitStream w(buf, sizeof(buf));
  // These calls build by hand a stream that claims more text than a string buffer can hold. The
  // reader must keep the 250 shared characters and take just 5 of the 100 in the tail, for 255 and
  // the terminator.
  w.writeFlag(true);
  w.writeInt(250, 8);
  const std::string tail(100, 'q');
  HuffmanProcessor::g_huffProcessor.writeHuffBuffer(&w, tail.c_str(), 255);
  Guarded prev(256, 'p');
  // Puts a terminator in the last byte, so the previous string is 255 characters long and all 250
  // shared ones exist.
  prev.data()[255] = 0;
  BitStream r(buf, sizeof(buf));
  r.setStringBuffer(reinterpret_cast<char*>(prev.data()));
  Guarded out(256);
  r.readString(reinterpret_cast<char*>(out.data()));
  EXPECT_TRUE(prev.clean());
  EXPECT_TRUE(out.clean());
  const std::string got(reinterpret_cast<char*>(out.data()));
  EXPECT_EQ(got, std::string(250, 'p') + std::string(5, 'q'));

  // Writer side: a limit above 255 is cut, so the terminator stays inside the buffer.
  Guarded wprev(256, 0);
  U8 wbuf[512] = {};
  BitStream ws(wbuf, sizeof(wbuf));
  ws.setStringBuffer(reinterpret_cast<char*>(wprev.data()));
  const std::string longText(400, 'e');
  ws.writeString(longText.c_str(), 1000);
  EXPECT_TRUE(wprev.clean());
  EXPECT_EQ(std::strlen(reinterpret_cast<char*>(wprev.data())), 255u);
  // Reading the string back with an empty previous string shows that the cut text is also what
  // went into the stream, and not just what stayed in the writer's copy.
  char back[256];
  char rprev[256] = {};
  BitStream rs(wbuf, sizeof(wbuf));
  rs.setStringBuffer(rprev);
  rs.readString(back);
  EXPECT_EQ(std::string(back), longText.substr(0, 255));
}

// ---- Random mixes ---------------------------------------------------------------------------------

namespace {

enum Op {
  OpFlag,
  OpInt,
  OpSignedInt,
  OpRanged,
  OpCussed,
  OpBits,
  OpFloat,
  OpSignedFloat,
  OpNormal,
  OpNormalZ,
  OpPoint,
  OpAffine,
  OpString,
  OpClassId,
  OpCount
};

// One record serves all operations, and its fields change meaning with op: n is a bit width, m the
// second width of a normal, u the value, and start and end hold a range or the group and type of a
// class id. The nine raw bytes hold the longest bit copy, 72 bits.
struct Item {
  Op op;
  S32 n, m;
  U32 u, start, end;
  F32 f;
  Point3F p;
  MatrixF mat;
  std::string s;
  U8 raw[9];
};

constexpr F32 kPi = 3.14159265f;

U32 testClassBits(U32 group, U32 type) { return group + type + 1; }
// The count is the largest id accepted. With 3 bits it is 8 - 2 = 6, which leaves 7 as a code that
// fits the width but must be refused.
U32 testClassCount(U32 group, U32 type) { return (1u << (group + type + 1)) - 2; }

// Several words share a beginning and one is empty, so consecutive strings produce delta and whole
// forms in turn.
const char* kWords[] = {"player", "playerData", "playground", "x", "", "the quick brown fox",
                        "datablock/shapes/one.dts", "datablock/shapes/two.dts"};

Item randomItem(std::mt19937& rng) {
  Item it;
  it.n = it.m = 0;
  it.u = it.start = it.end = 0;
  it.f = 0.0f;
  it.p.set(0, 0, 0);
  it.mat.identity();
  std::memset(it.raw, 0, sizeof(it.raw));
  it.op = Op(rng() % OpCount);
  std::uniform_real_distribution<F32> unit(0.0f, 1.0f), sunit(-1.0f, 1.0f), wide(-5000.0f, 5000.0f);
  switch (it.op) {
  case OpFlag: it.u = rng() & 1; break;
  // The value keeps all 32 bits even for a narrow width, and the reader's side compares it after
  // masking.
  case OpInt: it.n = S32(rng() % 33); it.u = rng(); break;
  case OpSignedInt: {
    it.n = S32(rng() % 31) + 2;
    // The magnitude gets one bit less than the width because the sign takes the other. A width of
    // 4 allows up to 7, so these values survive the trip.
    const S32 mag = S32(rng() & ((1u << (it.n - 1)) - 1));
    it.u = U32((rng() & 1) ? -mag : mag);
    break;
  }
  case OpRanged:
    it.start = rng() % 1000;
    // About a third of the ranges hold a single value and take no bits, which checks that an empty
    // field does not shift what follows.
    it.end = it.start + (rng() % 3 == 0 ? 0 : rng() % 100000);
    it.u = it.start + (it.end > it.start ? rng() % (it.end - it.start + 1) : 0);
    break;
  // Shifting by a random amount makes small numbers as common as large ones, so the short forms
  // get used too.
  case OpCussed: it.u = rng() >> (rng() % 32); break;
  case OpBits:
    it.n = S32(rng() % 72) + 1;
    for (U8& b : it.raw)
      b = U8(rng());
    // Clears the bits above the count, because the check compares all nine bytes and a read leaves
    // those bits zero.
    if (it.n & 7)
      it.raw[it.n / 8] &= U8((1u << (it.n & 7)) - 1);
    for (S32 i = (it.n + 7) / 8; i < 9; i++)
      it.raw[i] = 0;
    break;
  case OpFloat: it.n = S32(rng() % 20) + 4; it.f = unit(rng); break;
  case OpSignedFloat: it.n = S32(rng() % 20) + 4; it.f = sunit(rng); break;
  case OpNormal:
  case OpNormalZ: {
    Point3F v(sunit(rng), sunit(rng), sunit(rng));
    const F32 len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A vector shorter than 0.001 is not normalised, since the division would magnify rounding; a
    // pole stands in for it.
    it.p = len > 1e-3f ? Point3F(v.x / len, v.y / len, v.z / len) : Point3F(0, 0, 1);
    it.n = S32(rng() % 10) + 6;
    it.m = S32(rng() % 10) + 6;
    break;
  }
  // The points lie less than 9000 units from the centre used in the test. At a scale of 0.5 that
  // is under 18000 steps and stays in the smallest class, while at 0.01 it reaches several hundred
  // thousand and the larger classes.
  case OpPoint: it.p.set(wide(rng), wide(rng), wide(rng)); it.f = (rng() & 1) ? 0.01f : 0.5f; break;
  case OpAffine: {
    Point3F axis(sunit(rng), sunit(rng), sunit(rng));
    const F32 len = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z) + 1e-6f;
    axis.set(axis.x / len, axis.y / len, axis.z / len);
    const F32 angle = sunit(rng) * 3.1f;
    QuatF q(AngAxisF(axis, angle));
    q.setMatrix(&it.mat);
    it.mat.setColumn(3, Point3F(wide(rng), wide(rng), wide(rng)));
    break;
  }
  case OpString: it.s = kWords[rng() % 8]; break;
  case OpClassId:
    it.start = rng() % 4;  // group
    it.end = rng() % 3;    // type
    // The count itself can be drawn, as the reader accepts an id equal to it.
    it.u = rng() % (testClassCount(it.start, it.end) + 1);
    break;
  case OpCount: break;
  }
  return it;
}

// Nothing in the stream says what comes next, so each case must use the same widths and ranges as
// its partner in readAndCheck. If one changes alone, the items after it are read from the wrong
// bit.
void writeItem(BitStream& bs, const Item& it) {
  switch (it.op) {
  case OpFlag: bs.writeFlag(it.u != 0); break;
  case OpInt: bs.writeInt(S32(it.u), it.n); break;
  case OpSignedInt: bs.writeSignedInt(S32(it.u), it.n); break;
  case OpRanged: bs.writeRangedU32(it.u, it.start, it.end); break;
  case OpCussed: bs.writeCussedU32(it.u); break;
  case OpBits: bs.writeBits(it.n, it.raw); break;
  case OpFloat: bs.writeFloat(it.f, it.n); break;
  case OpSignedFloat: bs.writeSignedFloat(it.f, it.n); break;
  case OpNormal: bs.writeNormalVector(it.p, it.n); break;
  case OpNormalZ: bs.writeNormalVector(it.p, it.n, it.m); break;
  case OpPoint: bs.writeCompressedPoint(it.p, it.f); break;
  case OpAffine: bs.writeAffineTransform(it.mat); break;
  case OpString: bs.writeString(it.s.c_str()); break;
  // The type is passed before the group, and the item keeps them in end and start.
  case OpClassId: bs.writeClassId(it.u, it.end, it.start); break;
  case OpCount: break;
  }
}

F32 dist(const Point3F& a, const Point3F& b) {
  const Point3F d = a - b;
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Reads one item back and checks it: exact for the exact forms, within the stated precision
// for the quantised ones.
::testing::AssertionResult readAndCheck(BitStream& bs, const Item& it) {
  // The number printed is the position in the Op enum.
  auto fail = [&](const char* what) { return ::testing::AssertionFailure() << what << " (op " << it.op << ")"; };
  switch (it.op) {
  case OpFlag:
    return bs.readFlag() == (it.u != 0) ? ::testing::AssertionSuccess() : fail("flag");
  case OpInt: {
    const U32 mask = it.n == 32 ? 0xFFFFFFFFu : (1u << it.n) - 1;
    return U32(bs.readInt(it.n)) == (it.u & mask) ? ::testing::AssertionSuccess() : fail("int");
  }
  case OpSignedInt:
    return bs.readSignedInt(it.n) == S32(it.u) ? ::testing::AssertionSuccess() : fail("signed int");
  case OpRanged:
    return bs.readRangedU32(it.start, it.end) == it.u ? ::testing::AssertionSuccess() : fail("ranged");
  case OpCussed:
    return bs.readCussedU32() == it.u ? ::testing::AssertionSuccess() : fail("cussed");
  case OpBits: {
    U8 out[9] = {};
    bs.readBits(it.n, out);
    return std::memcmp(out, it.raw, 9) == 0 ? ::testing::AssertionSuccess() : fail("bits");
  }
  case OpFloat: {
    const F32 r = bs.readFloat(it.n);
    // Values are cut down to the next step, so the result may lie below the original by up to one
    // step but not above it. With 8 bits a step is 1 / 255; the signed form covers twice the
    // range, and so its step is doubled.
    const F32 step = 1.0f / F32((1u << it.n) - 1);
    return (r <= it.f + 1e-6f && r >= it.f - step - 1e-6f) ? ::testing::AssertionSuccess()
                                                             : fail("float");
  }
  case OpSignedFloat: {
    const F32 r = bs.readSignedFloat(it.n);
    const F32 step = 2.0f / F32((1u << it.n) - 1);
    return (r <= it.f + 1e-6f && r >= it.f - step - 1e-6f) ? ::testing::AssertionSuccess()
                                                             : fail("signed float");
  }
  case OpNormal: {
    Point3F r;
    bs.readNormalVector(&r, it.n);
    // The bound adds one step of each angle: a full turn divided by 2^(n+1) - 1 and half a turn
    // divided by 2^n - 1. For n = 6 that is about 0.1.
    const F32 bound = F32(kPi) * (2.0f / F32((1u << (it.n + 1)) - 1) + 1.0f / F32((1u << it.n) - 1));
    if (dist(r, it.p) > bound + 1e-4f)
      return fail("normal");
    // dumbDownNormal must equal the value read to the last bit, so that a sender can work with the
    // same normal as its receiver.
    return dist(r, BitStream::dumbDownNormal(it.p, it.n)) == 0.0f ? ::testing::AssertionSuccess()
                                                                   : fail("dumbDownNormal");
  }
  case OpNormalZ: {
    Point3F r;
    bs.readNormalVector(&r, it.n, it.m);
    // An error in z also changes the horizontal radius, and most strongly at the poles: for z = 1
    // - dz the radius is already nearly sqrt(2 * dz). This is why that term joins the height step
    // and the angle term in the bound.
    const F32 dz = 2.0f / F32((1u << it.m) - 1);
    const F32 da = 4.0f * F32(kPi) / F32((1u << it.n) - 1);
    return dist(r, it.p) <= dz + std::sqrt(2.0f * dz) + da + 1e-4f ? ::testing::AssertionSuccess()
                                                                    : fail("normal z");
  }
  case OpPoint: {
    Point3F r;
    bs.readCompressedPoint(&r, it.f);
    // The second term allows for float rounding in large coordinates, which a tolerance of 0.01
    // alone would not leave room for.
    for (S32 i = 0; i < 3; i++)
      if (std::fabs(r[i] - it.p[i]) > it.f * 1.001f + std::fabs(it.p[i]) * 1e-6f)
        return fail("compressed point");
    return ::testing::AssertionSuccess();
  }
  case OpAffine: {
    MatrixF r;
    bs.readAffineTransform(&r);
    for (S32 i = 0; i < 16; i++) {
      // Elements 3, 7 and 11 are the translation column and must come back exactly. The rest has
      // been rebuilt from a compact rotation and gets a small tolerance.
      const bool translation = i == 3 || i == 7 || i == 11;
      if (translation ? r.m[i] != it.mat.m[i] : std::fabs(r.m[i] - it.mat.m[i]) > 2e-5f)
        return fail("affine");
    }
    return ::testing::AssertionSuccess();
  }
  case OpString: {
    char buf[256];
    bs.readString(buf);
    return it.s == buf ? ::testing::AssertionSuccess() : fail("string");
  }
  case OpClassId:
    return bs.readClassId(it.end, it.start) == S32(it.u) ? ::testing::AssertionSuccess()
                                                          : fail("class id");
  case OpCount: break;
  }
  return fail("unknown op");
}

} // namespace

TEST(BitStream, RandomMixesReadBackEqual) {
  // The source is shared by all bit streams, so the test takes it out again at the end to leave
  // the others without it.
  BitStream::setClassIdSource({testClassBits, testClassCount});
  const Point3F centre(12.5f, -3.0f, 400.0f);
  for (S32 seed = 1; seed <= 20; seed++) {
    std::mt19937 rng(seed);
    std::vector<Item> items;
    for (S32 i = 0; i < 400; i++)
      items.push_back(randomItem(rng));

    // Once into a fixed buffer and once into a growing one, with delta strings in both.
    std::vector<U8> fixed(64 * 1024, 0);
    char wPrev[256] = {}, rPrev[256] = {};
    BitStream w(fixed.data(), S32(fixed.size()));
    w.setStringBuffer(wPrev);
    w.setCompressionPoint(centre);
    InfiniteBitStream grow;
    char gPrev[256] = {};
    grow.setStringBuffer(gPrev);
    grow.setCompressionPoint(centre);
    for (const Item& it : items) {
      writeItem(w, it);
      writeItem(grow, it);
    }
    ASSERT_FALSE(w.getError()) << "seed " << seed;
    ASSERT_FALSE(grow.getError()) << "seed " << seed;
    // Growing must not alter the coding: both streams have to stop at the same bit and hold the
    // same bytes.
    ASSERT_EQ(grow.getBitPosition(), w.getBitPosition());
    ASSERT_EQ(std::memcmp(grow.getBuffer(), fixed.data(), w.getPosition()), 0) << "seed " << seed;

    // The reader is limited to the bytes written, so a read that takes too many bits near the end
    // sets the error instead of finding zeros.
    BitStream r(fixed.data(), S32(w.getPosition()));
    r.setStringBuffer(rPrev);
    r.setCompressionPoint(centre);
    for (size_t i = 0; i < items.size(); i++)
      ASSERT_TRUE(readAndCheck(r, items[i])) << "seed " << seed << " item " << i;
    EXPECT_FALSE(r.getError());
    // Equal final positions show that the reads together consumed as many bits as were written.
    EXPECT_EQ(r.getBitPosition(), w.getBitPosition());

    // A reader cut short: the error is set and stays, later reads yield their neutral values.
    BitStream cut(fixed.data(), S32(w.getPosition()) / 2);
    char cPrev[256] = {};
    cut.setStringBuffer(cPrev);
    for (const Item& it : items)
      (void)readAndCheck(cut, it);
    EXPECT_TRUE(cut.getError()) << "seed " << seed;
  }
  BitStream::setClassIdSource({nullptr, nullptr});
}

TEST(BitStream, ClassIds) {
  BitStream::setClassIdSource({testClassBits, testClassCount});
  U8 buf[8] = {};
  BitStream bs(buf, sizeof(buf));
  // Group 1, type 1: 3 bits, count 6. A value equal to the count passes; above it is refused.
  bs.writeInt(6, 3);
  bs.writeInt(7, 3);
  bs.setBitPosition(0);
  EXPECT_EQ(bs.readClassId(1, 1), 6);
  EXPECT_EQ(bs.readClassId(1, 1), -1);
  EXPECT_EQ(bs.readClassId(3, 0), -1);  // no such type
  BitStream::setClassIdSource({nullptr, nullptr});
  bs.setBuffer(buf, sizeof(buf));
  // With no source installed there is no width for the id, and nothing is written.
  bs.writeClassId(5, 0, 0);
  EXPECT_EQ(bs.getBitPosition(), 0);
}

// ---- Transforms and set-up ------------------------------------------------------------------------

TEST(BitStream, SetBufferKeepsStringBufferAndPoint) {
  U8 buf[32] = {};
  char prev[256] = "keep";
  BitStream bs(buf, sizeof(buf));
  bs.setStringBuffer(prev);
  bs.setCompressionPoint(Point3F(1, 2, 3));
  bs.writeFlag(true);
  // Bit 1000 lies past the 256 bits of the buffer, which sets the error that setBuffer is then
  // expected to clear.
  bs.setBitPosition(1000);
  bs.writeFlag(true);
  ASSERT_TRUE(bs.getError());
  // The two sizes are separate limits: 16 bytes may be read but only 4 written. The size reported
  // by the stream is the first one.
  bs.setBuffer(buf, 16, 4);
  EXPECT_FALSE(bs.getError());
  EXPECT_EQ(bs.getBitPosition(), 0);
  EXPECT_EQ(bs.getStreamSize(), 16u);
  EXPECT_EQ(bs.getReadByteSize(), 16);
  bs.writeInt(0, 32);  // the write limit is 4 bytes
  EXPECT_FALSE(bs.getError());
  EXPECT_FALSE(bs.writeFlag(true));
  EXPECT_TRUE(bs.getError());
  // Relative compression is off again: points travel absolute, in 98 bits.
  bs.setBuffer(buf, 32);
  bs.writeCompressedPoint(Point3F(1, 2, 3), 1.0f);
  EXPECT_EQ(bs.getBitPosition(), 98);
  // The string buffer stayed.
  bs.setBuffer(buf, 32);
  // The stored string changes from "keep" to "keeping", which can only happen if the stream still
  // points at prev.
  bs.writeString("keeping");
  EXPECT_STREQ(prev, "keeping");
  bs.clear();
  for (U8 b : buf)
    EXPECT_EQ(b, 0);
}

TEST(BitStream, StreamInterface) {
  U8 buf[32] = {};
  BitStream bs(buf, sizeof(buf));
  EXPECT_TRUE(bs.hasCapability(Stream::ReadCapability));
  EXPECT_TRUE(bs.hasCapability(Stream::WriteCapability));
  bs.writeInt(1, 11);
  // Byte positions round up, so 11 bits count as 2 bytes and the byte pointer skips the unused
  // part of the second. Setting a byte position always lands on a whole byte: 3 becomes bit 24.
  EXPECT_EQ(bs.getPosition(), 2u);
  EXPECT_EQ(bs.getBytePtr(), buf + 2);
  EXPECT_TRUE(bs.setPosition(3));
  EXPECT_EQ(bs.getBitPosition(), 24);
  const Point3F p(1.5f, -2.25f, 1e30f);
  EXPECT_TRUE(mathWrite(bs, p));
  EXPECT_EQ(bs.getBitPosition(), 24 + 96);
  U32 first;
  std::memcpy(&first, buf + 3, 4);
  EXPECT_EQ(first, std::bit_cast<U32>(1.5f));  // little-endian on the wire
  bs.setPosition(3);
  Point3F q;
  EXPECT_TRUE(mathRead(bs, &q));
  // Full floats travel unquantised, so even 1e30 compares equal.
  EXPECT_EQ(q, p);
  // Typed Stream values go through the same bits.
  bs.setPosition(0);
  bs.write(U32(0xA1B2C3D4));
  EXPECT_EQ(buf[0], 0xD4);
  EXPECT_EQ(buf[3], 0xA1);
}

// BitStream's own typed transfers against Stream's byte path (reached through a Stream&) at
// every bit offset, up to and past the write and read limits: the same bits, results, errors and
// values, a colour cut short by the limit included.
TEST(BitStream, TypedValuesMatchTheStreamPath) {
  // Negative zero and NaN are included because an ordinary comparison cannot check them: -0 equals
  // 0, and NaN differs from itself. The results are compared by their bits for this reason.
  const F32 floats[] = {0.0f, -0.0f, 1.5f, -3.25e-7f, 1e30f, std::nanf("")};
  const ColorF colors[] = {ColorF{0, 0.5f, 1, 1}, ColorF{-0.3f, 1.7f, 0.999f, 0.001f},
                           ColorF{1e10f, -1e10f, std::nanf(""), 0.25f}};
  std::mt19937 rng(21);
  // In the 6-byte buffer at position 0, the first word fits, the next two values are refused, and
  // the colour starts with 16 bits left. Stepping through each position moves that limit through
  // the values one bit at a time.
  for (S32 size = 6; size <= 12; size += 6)
    for (S32 pos = 0; pos <= size * 8; pos++) {
      U8 fast[12], byteWise[12];
      for (S32 i = 0; i < 12; i++)
        fast[i] = byteWise[i] = U8(rng());
      BitStream a(fast, size);
      BitStream b(byteWise, size);
      // Overloads are chosen by the static type, so the same object takes the other route when
      // called through this reference.
      Stream& bBase = b;
      const U32 word = rng();
      const F32 f = floats[U32(pos) % 6];
      const ColorF& c = colors[U32(pos) % 3];
      a.setBitPosition(pos);
      b.setBitPosition(pos);
      EXPECT_EQ(a.write(word), bBase.write(word));
      EXPECT_EQ(a.write(S32(word)), bBase.write(S32(word)));
      EXPECT_EQ(a.write(f), bBase.write(f));
      EXPECT_EQ(a.write(c), bBase.write(c));
      ASSERT_EQ(std::memcmp(fast, byteWise, 12), 0) << "size " << size << " pos " << pos;
      ASSERT_EQ(a.getBitPosition(), b.getBitPosition()) << "pos " << pos;
      ASSERT_EQ(a.getError(), b.getError()) << "pos " << pos;

      // Clears the errors raised by the writes, so the read half reports its own. Both buffers are
      // known to be equal at this point.
      a.setBuffer(fast, size);
      b.setBuffer(byteWise, size);
      a.setBitPosition(pos);
      b.setBitPosition(pos);
      // Both sides start from the same values, so a read that fails must leave or alter its target
      // in the same way on either path.
      U32 wa = 1, wb = 1;
      S32 sa = 2, sb = 2;
      F32 fa = 3, fb = 3;
      ColorF ca{0.1f, 0.2f, 0.3f, 0.4f}, cb = ca;
      EXPECT_EQ(a.read(&wa), bBase.read(&wb));
      EXPECT_EQ(a.read(&sa), bBase.read(&sb));
      EXPECT_EQ(a.read(&fa), bBase.read(&fb));
      EXPECT_EQ(a.read(&ca), bBase.read(&cb));
      EXPECT_EQ(wa, wb) << "pos " << pos;
      EXPECT_EQ(sa, sb) << "pos " << pos;
      EXPECT_EQ(std::bit_cast<U32>(fa), std::bit_cast<U32>(fb)) << "pos " << pos;
      EXPECT_EQ(std::memcmp(&ca, &cb, sizeof(ColorF)), 0) << "pos " << pos;
      ASSERT_EQ(a.getBitPosition(), b.getBitPosition()) << "read pos " << pos;
      ASSERT_EQ(a.getError(), b.getError()) << "read pos " << pos;
    }
  // A growing stream grows to the same size either way.
  InfiniteBitStream grownFast, grownByteWise;
  for (S32 i = 0; i < 2000; i++) {
    grownFast.write(colors[i % 3]);
    static_cast<Stream&>(grownByteWise).write(colors[i % 3]);
    // One flag after each colour shifts the next one by a bit, so growth is also met at unaligned
    // positions.
    grownFast.writeFlag(i & 1);
    grownByteWise.writeFlag(i & 1);
  }
  EXPECT_EQ(grownFast.getStreamSize(), grownByteWise.getStreamSize());
  EXPECT_EQ(std::memcmp(grownFast.getBuffer(), grownByteWise.getBuffer(), grownFast.getPosition()),
            0);
}

// ---- Growing streams ------------------------------------------------------------------------------

TEST(BitStream, InfiniteStreamGrowsByExactAmounts) {
  InfiniteBitStream s;
  EXPECT_EQ(s.getStreamSize(), 3000u);
  U32 expectedSize = 3000;
  for (S32 i = 0; i < 5000; i++) {
    const U32 pos = s.getPosition();
    s.writeInt(i, 8);
    // Before each byte the stream makes sure of that byte, one more and 1500 spare. Byte 1498
    // still needs just 3000, byte 1499 needs 3001, and from there the size rises by one with each
    // write.
    expectedSize = getMax(expectedSize, pos + 1 + 1 + 1500);
    ASSERT_EQ(s.getStreamSize(), expectedSize) << "after byte " << i;
  }
  for (S32 i = 0; i < 20000; i++)
    s.writeFlag(i & 1);
  EXPECT_FALSE(s.getError());
  const U32 size = s.getStreamSize();
  EXPECT_GE(size, s.getPosition() + 1500);
  for (S32 i = 0; i < 5000; i++)
    ASSERT_EQ(s.getBuffer()[i], U8(i)) << "byte " << i;

  // Reused after reset: the working size is kept and nothing grows.
  s.reset();
  EXPECT_EQ(s.getBitPosition(), 0);
  EXPECT_EQ(s.getStreamSize(), size);
  // An unchanged pointer after the second run shows that the buffer was not allocated again.
  U8* before = s.getBuffer();
  for (S32 i = 0; i < 5000; i++)
    s.writeInt(i, 8);
  EXPECT_EQ(s.getBuffer(), before);
  EXPECT_EQ(s.getStreamSize(), size);

  // The checksum covers the 5000 bytes written and not the spare room behind them.
  EXPECT_EQ(s.getCRC(), calculateCRC(s.getBuffer(), 5000, 0xFFFFFFFF));
  s.compact();
  // Compacting keeps the written bytes and leaves 3000 to spare, so the size goes to 8000 and the
  // contents must survive the move.
  EXPECT_EQ(s.getStreamSize(), 5000u + 3000u);
  for (S32 i = 0; i < 5000; i++)
    ASSERT_EQ(s.getBuffer()[i], U8(i)) << "compacted byte " << i;

  std::vector<U8> copy(6000, 0);
  BitStream dest(copy.data(), S32(copy.size()));
  // Sends just the bytes up to the current position, which is why the destination stops at 5000 of
  // its 6000.
  s.writeToStream(dest);
  EXPECT_EQ(dest.getPosition(), 5000u);
  EXPECT_EQ(std::memcmp(copy.data(), s.getBuffer(), 5000), 0);
}

TEST(BitStream, ResizeStreamGrowsWhenValidated) {
  ResizeBitStream s(100);
  EXPECT_EQ(s.getStreamSize(), 200u);
  for (S32 i = 0; i < 150; i++)
    s.writeInt(i, 8);
  // After 150 bytes, 50 of the 200 are free and the size goes to 350. The second call finds 200
  // free and changes nothing.
  s.validate();
  EXPECT_EQ(s.getStreamSize(), 350u);
  for (S32 i = 0; i < 150; i++)
    ASSERT_EQ(s.getBuffer()[i], U8(i));
  s.validate();
  EXPECT_EQ(s.getStreamSize(), 350u);
  // Without validate it stops at its limit like any bit stream.
  for (S32 i = 0; i < 250; i++)
    s.writeInt(i, 8);
  // 150 and 250 bytes would make 400, so the writes past 350 are refused and the position stays at
  // the limit. Callers have to validate between batches that could outrun the room.
  EXPECT_TRUE(s.getError());
  EXPECT_EQ(s.getPosition(), 350u);

  // The second argument sets the starting size directly; the default would double the first, as
  // 100 gave 200 above.
  ResizeBitStream sized(10, 64);
  EXPECT_EQ(sized.getStreamSize(), 64u);
}
