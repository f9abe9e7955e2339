// The inflating and deflating streams: end-of-data statuses, seeking, damaged and short input,
// and a round trip through Python's zlib (raw deflate, window bits -15).
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "core/memStream.h"
#include "core/zipSubStream.h"
#include "zipFixture.h"

namespace {

// Raw deflate of `data` by zlib itself (the independent writer for the reader's tests).
std::string rawDeflate(const std::string& data) {
  z_stream zs;
  // Zeroed allocator fields make zlib use its own default allocation functions.
  memset(&zs, 0, sizeof(zs));
  // Negative window bits leave out the zlib header and checksum, which is the bare form that
  // members of a zip volume have.
  deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // The buffer takes the worst case plus a margin, so the single deflate call with Z_FINISH can
  // complete the stream.
  std::string out(compressBound(uLong(data.size())) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = uInt(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = uInt(out.size());
  deflate(&zs, Z_FINISH);
  // The length must be taken from zs before deflateEnd releases the stream.
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

class ZipSubStreamTest : public ::testing::Test {
protected:
  void SetUp() override { ztest::startEngineBasics(); }
};

TEST_F(ZipSubStreamTest, ShortReadThenEosThenFailure) {
  const std::string data = ztest::pattern(140, 3);
  // The extra text stands for whatever follows a member in its volume; the reader must stop at the
  // end of the deflated data and not run on into it.
  std::string packed = rawDeflate(data) + "trailing bytes of the volume";
  MemStream source(U32(packed.size()), packed.data(), true, false);
  ZipSubRStream z;
  ASSERT_TRUE(z.attachStream(&source));
  z.setUncompressedSize(U32(data.size()));
  EXPECT_EQ(z.getStreamSize(), 140u);

  char buf[100];
  ASSERT_TRUE(z.read(100, buf));
  EXPECT_EQ(std::string(buf, 100), data.substr(0, 100));
  EXPECT_EQ(z.getPosition(), 100u);
  // 40 bytes left: a read of 100 delivers 40 and succeeds.
  ASSERT_TRUE(z.read(100, buf));
  EXPECT_EQ(z.getPosition(), 140u);
  EXPECT_EQ(std::string(buf, 40), data.substr(100));
  EXPECT_EQ(z.getStatus(), Stream::Ok);
  // The end is reported one read late: the short read above left the status at Ok, this one has
  // nothing to deliver but still succeeds and sets EOS, and only the next one fails.
  EXPECT_TRUE(z.read(10, buf));
  EXPECT_EQ(z.getStatus(), Stream::EOS);
  EXPECT_FALSE(z.read(10, buf));
  EXPECT_TRUE(z.read(0, buf)) << "size 0 always succeeds";
}

TEST_F(ZipSubStreamTest, SetPositionRestartsAndSkips) {
  const std::string data = ztest::pattern(50000, 9);
  std::string packed = rawDeflate(data);
  MemStream source(U32(packed.size()), packed.data(), true, false);
  ZipSubRStream z;
  ASSERT_TRUE(z.attachStream(&source));
  z.setUncompressedSize(U32(data.size()));

  char buf[64];
  ASSERT_TRUE(z.read(64, buf));
  ASSERT_TRUE(z.setPosition(0));
  ASSERT_TRUE(z.read(64, buf));
  EXPECT_EQ(std::string(buf, 64), data.substr(0, 64)) << "restarted from the first byte";
  // From position 64 this skips forward, and the later move to 7 goes back from 30065, so both
  // directions are covered.
  ASSERT_TRUE(z.setPosition(30001));
  ASSERT_TRUE(z.read(64, buf));
  EXPECT_EQ(std::string(buf, 64), data.substr(30001, 64));
  ASSERT_TRUE(z.setPosition(7));  // backwards
  ASSERT_TRUE(z.read(64, buf));
  EXPECT_EQ(std::string(buf, 64), data.substr(7, 64));
  EXPECT_FALSE(z.setPosition(50001)) << "beyond the uncompressed size";
  EXPECT_EQ(z.getStreamSize(), 50000u) << "the size survives restarts";
}

TEST_F(ZipSubStreamTest, DamagedOrShortInputEndsTheReadWithAnError) {
  const std::string data = ztest::pattern(200000, 5);
  const std::string packed = rawDeflate(data);
  struct Case {
    const char* what;
    std::string input;
  } cases[] = {
      {"cut in half", packed.substr(0, packed.size() / 2)},
      {"empty source", std::string()},
      {"garbage", std::string(5000, '\xFF')},
      {"flipped bytes", [&] {
         std::string s = packed;
         // XOR with a nonzero value changes each byte it touches; the first ten bytes stay intact
         // so that decoding can get started.
         for (size_t i = 10; i < s.size(); i += 97) s[i] = char(s[i] ^ 0x5A);
         return s;
       }()},
  };
  for (Case& c : cases) {
    MemStream source(U32(c.input.size()), c.input.data(), true, false);
    ZipSubRStream z;
    z.attachStream(&source);
    // The reader is told the full size even though the input cannot deliver it, so the end must be
    // noticed from the data itself.
    z.setUncompressedSize(U32(data.size()));
    std::string out(data.size(), '\0');
    bool ok = true;
    int reads = 0;
    // Each read either fails or makes progress; the loop is bounded.
    while (ok && reads < 1000 && z.getStatus() == Stream::Ok) {
      // All pieces land at the start of out, as only the status matters here. Undamaged data would
      // need 49 reads of 4096 bytes, far below the limit of 1000, so reaching the limit means the
      // stream no longer advances.
      ok = z.read(4096, out.data());
      reads++;
    }
    EXPECT_LT(reads, 1000) << c.what;
    EXPECT_FALSE(ok) << c.what;
    if (std::string(c.what) == "flipped bytes")
      // Damage may also decode as a (wrong) early end; either way the read loop ends.
      EXPECT_TRUE(z.getStatus() == Stream::IOError || z.getStatus() == Stream::EOS) << c.what;
    else
      EXPECT_EQ(z.getStatus(), Stream::IOError) << c.what;
  }
}

TEST_F(ZipSubStreamTest, WrittenDataInflatesWithPythonAndWithTheReader) {
  ztest::TempDisc dir;
  const std::string data = ztest::pattern(5 * 1024 * 1024 + 123, 11);  // passes the 2 MiB buffer
  // The spare 64 KiB leaves room for data that deflate cannot shrink.
  std::string out(data.size() + 65536, '\0');
  MemStream dest(U32(out.size()), out.data(), false, true);
  {
    // The inner scope ends the writer while dest, which it writes to, still exists.
    ZipSubWStream w;
    ASSERT_TRUE(w.attachStream(&dest));
    EXPECT_FALSE(w.hasCapability(Stream::ReadCapability));
    EXPECT_FALSE(w.setPosition(0));
    char c;
    // The refused read leaves IllegalCall as the status, yet the writes that follow must still
    // succeed.
    EXPECT_FALSE(w.read(1, &c));
    EXPECT_EQ(w.getStatus(), Stream::IllegalCall);
    // Pieces of odd sizes, including 0 and one larger than the buffer.
    size_t pos = 0;
    const size_t pieces[] = {0, 1, 7, 4096, 3 * 1024 * 1024, 999};
    for (size_t p : pieces) {
      ASSERT_TRUE(w.write(U32(p), data.data() + pos));
      pos += p;
    }
    // The pieces add up to 3150831 bytes, so this last write carries the remaining 2092172 of
    // 5243003.
    ASSERT_TRUE(w.write(U32(data.size() - pos), data.data() + pos));
    // Detaching has to complete the deflated data, since dest's position is taken as its final
    // length right after and Python rejects a stream that is cut short.
    w.detachStream();
    EXPECT_EQ(w.getStatus(), Stream::Closed);
  }
  out.resize(dest.getPosition());
  dir.write("packed.raw", out);
  dir.write("expected.bin", data);
  EXPECT_EQ(dir.python("import zlib\n"
                       "d = zlib.decompress(open('packed.raw','rb').read(), -15)\n"
                       "assert d == open('expected.bin','rb').read()\n"),
            0)
      << "Python's raw inflate of the written stream";

  MemStream source(U32(out.size()), out.data(), true, false);
  ZipSubRStream r;
  ASSERT_TRUE(r.attachStream(&source));
  r.setUncompressedSize(U32(data.size()));
  EXPECT_EQ(ztest::readAll(r, U32(data.size()), 100000), data);
}

}  // namespace
