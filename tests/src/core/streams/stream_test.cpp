// The stream encoding against fixtures written by an independent writer
// (tools/make_stream_fixtures.py, Python's struct), and the position rules of MemStream and
// ResizeFilterStream.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/memStream.h"
#include "core/resizeStream.h"
#include "core/stringTable.h"

namespace {

// The path is relative to the working directory. A file that cannot be opened records a failure
// and gives an empty vector, which callers can test for before going on.
std::vector<U8> loadFixture(const char* name) {
  std::string path = std::string("disc/tests/streams/") + name;
  std::vector<U8> bytes;
  FILE* f = fopen(path.c_str(), "rb");
  // An ASSERT macro cannot be used here, because it returns without a value and this function must
  // return a vector.
  EXPECT_NE(nullptr, f) << "fixture " << path << " (run tools/make_stream_fixtures.py)";
  if (!f)
    return bytes;
  // An int keeps EOF apart from the byte 0xFF.
  int c;
  while ((c = fgetc(f)) != EOF)
    bytes.push_back(U8(c));
  fclose(f);
  return bytes;
}

// Writes what tools/make_stream_fixtures.py writes into values.bin.
void writeValues(Stream& s) {
  // The casts choose the overload and so the number of bytes written. Changing a type, a value or
  // the order here shifts the bytes away from the fixture, and the reading test expects the same
  // sequence.
  s.write(U8(0xAB));
  s.write(S8(-2));
  s.write(true);
  s.write(U16(0x1234));
  s.write(S16(-2));
  s.write(U32(258));
  s.write(S32(-100000));
  s.write(F32(1.5f));
  s.write(F32(-0.1f));
  s.write(F64(3.141592653589793));
  s.write(ColorI{1, 2, 3, 4});
  s.write(ColorF{1.0f, 0.5f, 0.0f, 1.0f});
  s.write(ColorF{0.25f, 0.75f, 2.0f, -0.5f});
  s.writeString("hello");
  // Null is written as an empty string; the reading test gets "" back.
  s.writeString(nullptr);
  // Only 255 of the 300 characters are written.
  s.writeString(std::string(300, 'x').c_str(), 255);
  s.writeLongString(512, "a long string");
  s.writeLine(reinterpret_cast<const U8*>("first line"));
}

TEST(StreamEncoding, WritesMatchTheIndependentWriterByteForByte) {
  std::vector<U8> want = loadFixture("values.bin");
  ASSERT_FALSE(want.empty());
  // The 16 spare bytes leave room for a writer that produces too much, so the error shows as a
  // wrong position and not as a full stream.
  std::vector<U8> got(want.size() + 16, 0xEE);
  MemStream s(U32(got.size()), got.data());
  writeValues(s);
  ASSERT_EQ(want.size(), s.getPosition());
  for (size_t i = 0; i < want.size(); i++)
    ASSERT_EQ(want[i], got[i]) << "byte " << i << ": expected " << int(want[i]) << ", got "
                               << int(got[i]);
}

TEST(StreamEncoding, ReadsTheIndependentWritersValues) {
  // readSTString puts its result into the global string table, so the table must exist first.
  _StringTable::create();
  std::vector<U8> bytes = loadFixture("values.bin");
  ASSERT_FALSE(bytes.empty());
  MemStream s(U32(bytes.size()), bytes.data(), true, false);
  U8 u8; S8 s8; bool b = false; U16 u16; S16 s16; U32 u32; S32 s32; F32 f1, f2; F64 f64;
  ColorI ci; ColorF cf, cw;
  ASSERT_TRUE(s.read(&u8) && s.read(&s8) && s.read(&b) && s.read(&u16) && s.read(&s16) &&
              s.read(&u32) && s.read(&s32) && s.read(&f1) && s.read(&f2) && s.read(&f64) &&
              s.read(&ci) && s.read(&cf) && s.read(&cw));
  EXPECT_EQ(0xAB, u8);
  EXPECT_EQ(-2, s8);
  EXPECT_TRUE(b);
  EXPECT_EQ(0x1234, u16);
  EXPECT_EQ(-2, s16);
  EXPECT_EQ(258u, u32);
  EXPECT_EQ(-100000, s32);
  EXPECT_EQ(1.5f, f1);
  EXPECT_EQ(-0.1f, f2);
  EXPECT_EQ(3.141592653589793, f64);
  EXPECT_EQ(1, ci.red); EXPECT_EQ(2, ci.green); EXPECT_EQ(3, ci.blue); EXPECT_EQ(4, ci.alpha);
  const F32 k = 1.0f / 255.0f;
  EXPECT_EQ(1.0f, cf.red);
  // 0.5 * 255 is 127.5, stored as the byte 128, so the value read back is slightly above one half.
  EXPECT_EQ(128 * k, cf.green);
  EXPECT_NEAR(0.502f, cf.green, 0.001f);
  EXPECT_EQ(0.0f, cf.blue);
  EXPECT_EQ(1.0f, cf.alpha);
  // Channels are not clamped before they become bytes: 2.0 * 255 = 510, and 510 - 256 = 254.
  EXPECT_EQ(254 * k, cw.blue) << "2.0 wraps to 254";
  // -0.5 * 255 = -127.5 is rounded to -127, and -127 + 256 = 129.
  EXPECT_EQ(129 * k, cw.alpha) << "-0.5 wraps to 129";

  char buf[256];
  s.readString(buf);
  EXPECT_STREQ("hello", buf);
  s.readString(buf);
  EXPECT_STREQ("", buf);
  const char* interned = s.readSTString();
  EXPECT_EQ(std::string(255, 'x'), interned);
  // Inserting the upper-case spelling returns the very same pointer, which holds only if the
  // string read is the table's own entry.
  EXPECT_EQ(interned, StringTable->insert(std::string(255, 'X').c_str())) << "interned";
  char longBuf[513];
  s.readLongString(512, longBuf);
  EXPECT_STREQ("a long string", longBuf);
  U8 line[64];
  s.readLine(line, sizeof(line));
  EXPECT_STREQ("first line", reinterpret_cast<char*>(line));
  // Every byte is used up, so no read took too few or too many.
  EXPECT_EQ(bytes.size(), s.getPosition());
}

TEST(StreamEncoding, BoolReadsAnyNonZeroByteAsTrueAndKeepsTheValueOnFailure) {
  U8 bytes[] = {0, 1, 0x80};
  MemStream s(3, bytes);
  bool v = true;
  EXPECT_TRUE(s.read(&v)); EXPECT_FALSE(v);
  EXPECT_TRUE(s.read(&v)); EXPECT_TRUE(v);
  v = false;
  EXPECT_TRUE(s.read(&v)); EXPECT_TRUE(v);
  // v is set to false so that an unwanted store of true by the failing fourth read would show.
  v = false;
  EXPECT_FALSE(s.read(&v));
  EXPECT_FALSE(v) << "a failed read leaves the value";
}

TEST(StreamEncoding, ColourSucceedsOnlyWhenAllFourTransfersDo) {
  U8 bytes[3] = {9, 8, 7};
  MemStream in(3, bytes, true, false);
  ColorI c{};
  EXPECT_FALSE(in.read(&c)) << "three of four bytes is a failure";
  MemStream out(2, bytes);
  EXPECT_FALSE(out.write(ColorF{1, 1, 1, 1}));
  EXPECT_FALSE(out.write(ColorI{1, 2, 3, 4}));
}

TEST(StreamEncoding, LongStringOverTheLimitLeavesItsCharactersUnread) {
  std::vector<U8> bytes(4 + 600, 'q');
  // The length prefix is four bytes, lowest first: 600 = 2 * 256 + 88, so the bytes are 88, 2, 0,
  // 0.
  bytes[0] = 600 & 0xFF; bytes[1] = 600 >> 8; bytes[2] = 0; bytes[3] = 0;
  MemStream s(U32(bytes.size()), bytes.data(), true, false);
  char buf[513];
  memset(buf, 0x55, sizeof(buf));
  s.readLongString(512, buf);
  EXPECT_EQ(Stream::IOError, s.getStatus());
  EXPECT_EQ(0x55, U8(buf[0])) << "buffer untouched";
  // Only the prefix was consumed. A caller that wants to continue past this string must skip the
  // characters itself.
  EXPECT_EQ(4u, s.getPosition());
}

TEST(StreamEncoding, ReadLineHandlesCrLfStrayCrsAndLongLines) {
  std::vector<U8> bytes = loadFixture("lines.bin");  // CR CR a b CR LF c
  MemStream s(U32(bytes.size()), bytes.data(), true, false);
  U8 line[16];
  s.readLine(line, sizeof(line));
  // The two leading CRs are dropped, and the CR LF pair ends the line without leaving a trace in
  // the text.
  EXPECT_STREQ("ab", reinterpret_cast<char*>(line));
  s.readLine(line, sizeof(line));
  EXPECT_STREQ("c", reinterpret_cast<char*>(line));
  s.readLine(line, sizeof(line));
  EXPECT_STREQ("", reinterpret_cast<char*>(line)) << "at the end";

  // A line longer than the buffer is cut and continues on the next call without losing a byte;
  // a line that fills the buffer exactly still consumes its LF.
  struct Case {
    const char* text;
    // The size counts the terminator, so 4 leaves room for three characters: "abcdefg" comes out
    // as "abc", "def" and "g".
    U32 bufferSize;
    std::vector<std::string> lines;
  } cases[] = {
      {"abcdefg\nxy\n", 4, {"abc", "def", "g", "xy"}},
      {"abc\nxy\n", 4, {"abc", "xy"}},
      {"abc\r\nxy", 4, {"abc", "xy"}},
      {"\n\nz", 8, {"", "", "z"}},
  };
  for (const Case& c : cases) {
    MemStream t(U32(strlen(c.text)), const_cast<char*>(c.text), true, false);
    for (const std::string& want : c.lines) {
      U8 buf[16];
      t.readLine(buf, c.bufferSize);
      EXPECT_EQ(want, reinterpret_cast<char*>(buf)) << "input \"" << c.text << "\"";
    }
    // After the last expected line nothing is left over, so the final LF was consumed as well.
    EXPECT_EQ(strlen(c.text), t.getPosition()) << "input \"" << c.text << "\"";
  }
}

// Pins down when a stream reports EOS. A read does so only when it falls short, while a write or a
// seek does so as soon as it reaches the end.
TEST(MemStreamRules, PositionsReadsAndWrites) {
  U8 mem[8] = {};
  U8 out[9];
  MemStream s(8, mem);
  EXPECT_TRUE(s.read(8, out));
  EXPECT_EQ(Stream::Ok, s.getStatus()) << "a read ending at the end is Ok";
  EXPECT_FALSE(s.read(1, out));
  EXPECT_EQ(Stream::EOS, s.getStatus());
  ASSERT_TRUE(s.setPosition(0));
  EXPECT_TRUE(s.write(8, out));
  EXPECT_EQ(Stream::EOS, s.getStatus()) << "a write ending at the end is EOS";
  EXPECT_TRUE(s.setPosition(8));
  EXPECT_EQ(Stream::EOS, s.getStatus());
  EXPECT_FALSE(s.setPosition(9));
  EXPECT_EQ(Stream::UnknownError, s.getStatus());
  // The refused seek leaves the position where it was.
  EXPECT_EQ(8u, s.getPosition());

  s.setPosition(5);
  EXPECT_FALSE(s.read(5, out)) << "short read";
  EXPECT_EQ(8u, s.getPosition()) << "delivers the 3 bytes left";
  EXPECT_EQ(Stream::EOS, s.getStatus());
  // Asking for nothing succeeds even at the end of the stream.
  EXPECT_TRUE(s.read(0, out));

  MemStream ro(8, mem, true, false);
  EXPECT_FALSE(ro.write(1, out));
  EXPECT_EQ(Stream::IllegalCall, ro.getStatus());
  EXPECT_TRUE(ro.hasCapability(Stream::PositionCapability));
  EXPECT_TRUE(ro.hasCapability(Stream::ReadCapability));
  EXPECT_FALSE(ro.hasCapability(Stream::WriteCapability));
  MemStream wo(8, mem, false, true);
  EXPECT_FALSE(wo.read(1, out));
  EXPECT_EQ(Stream::IllegalCall, wo.getStatus());
  EXPECT_STREQ("StreamIllegalCall", Stream::getStatusString(wo.getStatus()));
  EXPECT_STREQ("Invalid Stream::Status", Stream::getStatusString(Stream::Status(9)));
}

// The window has its own position and borrows the inner stream for each read, putting the inner
// position back afterwards. That is what lets several windows share one stream.
TEST(ResizeFilterStreamRules, WindowOverASharedInnerStream) {
  U8 mem[200];
  for (int i = 0; i < 200; i++)
    mem[i] = U8(i);
  MemStream inner(200, mem, true, false);
  // An unusual starting position, so that the later checks can tell whether the window restores
  // it.
  inner.setPosition(50);
  ResizeFilterStream w;
  EXPECT_EQ(Stream::Closed, w.getStatus());
  ASSERT_TRUE(w.attachStream(&inner));
  // Attaching makes the window as large as the inner stream, but the status stays EOS until an
  // offset is set.
  EXPECT_EQ(Stream::EOS, w.getStatus());
  EXPECT_EQ(200u, w.getStreamSize());
  EXPECT_FALSE(w.setStreamOffset(200, 0)) << "the offset must lie inside";
  // 150 + 51 = 201 goes one byte past the inner stream.
  EXPECT_FALSE(w.setStreamOffset(150, 51));
  ASSERT_TRUE(w.setStreamOffset(100, 10));
  EXPECT_EQ(Stream::Ok, w.getStatus());

  EXPECT_FALSE(w.setPosition(10)) << "the end is not a target";
  // The refused seek still leaves the window at its end, unlike MemStream, which keeps its old
  // position.
  EXPECT_EQ(10u, w.getPosition());
  ASSERT_TRUE(w.setPosition(8));
  U8 out[4] = {};
  // Window position 8 is inner position 108, and only bytes 108 and 109 lie inside. The call
  // returns true although it delivered fewer bytes than asked for, so the result alone does not
  // tell a caller how much arrived.
  EXPECT_TRUE(w.read(4, out)) << "cut to 2 bytes; the inner result of that read";
  EXPECT_EQ(108, out[0]);
  EXPECT_EQ(109, out[1]);
  EXPECT_EQ(50u, inner.getPosition()) << "inner position restored";
  EXPECT_FALSE(w.read(1, out));
  EXPECT_EQ(Stream::EOS, w.getStatus());
  EXPECT_EQ(50u, inner.getPosition());

  // Two windows share the inner stream.
  ResizeFilterStream a, b;
  a.attachStream(&inner);
  b.attachStream(&inner);
  a.setStreamOffset(0, 10);
  b.setStreamOffset(190, 10);
  U8 x, y;
  EXPECT_TRUE(a.read(1, &x));
  EXPECT_TRUE(b.read(1, &y));
  // b has read in between, yet a continues with byte 1 from its own position.
  EXPECT_TRUE(a.read(1, &x));
  EXPECT_EQ(1, x);
  EXPECT_EQ(190, y);
  // The inner stream was opened without write access, and the window reports the same.
  EXPECT_FALSE(w.hasCapability(Stream::WriteCapability));
  EXPECT_FALSE(w.write(1, &x));

  w.detachStream();
  EXPECT_EQ(Stream::Closed, w.getStatus());
  // Once detached, the window refuses every call that would need the inner stream.
  EXPECT_FALSE(w.setPosition(0));
  EXPECT_FALSE(w.read(1, &x));
  EXPECT_FALSE(w.setStreamOffset(0, 1));
}

}  // namespace
