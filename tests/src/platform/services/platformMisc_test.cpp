// The Net stubs, the platform queries, the alert lines, the device helpers and the locked-cache
// copy.
#include <gtest/gtest.h>

#include <string>

#include "core/stringTable.h"
#include "platform/platform.h"
#include "platform/platformNet.h"
#include "sdk/os/os.h"

namespace {

TEST(PlatformNet, StubsNeverConnect) {
  NetAddress addr;
  // A recognisable fill, with a copy kept aside, lets the later memcmp notice a write to any byte
  // of the address.
  memset(&addr, 0xAB, sizeof(addr));
  const NetAddress untouched = addr;
  U8 buf[16] = {};
  S32 bytesRead = 1234;
  char text[32];
  memset(text, 'Z', sizeof(text));

  EXPECT_TRUE(Net::init());
  Net::process();
  EXPECT_FALSE(Net::openPort(28000));
  EXPECT_EQ(Net::openListenPort(23), 0);
  EXPECT_EQ(Net::openConnectTo("ip:127.0.0.1:28000"), 0);
  EXPECT_EQ(Net::openSocket(), 0);

  struct Case {
    const char* name;
    S32 got;
    S32 want;
  };
  // The calls run while this table is being built, in the order written, and the loop afterwards
  // only compares. sendtoSocket is the one with a non-zero answer, 5, which is checked against
  // Net::UnknownError below.
  const Case cases[] = {
      {"sendto", Net::sendto(&addr, buf, 4), 0},
      {"closeSocket", Net::closeSocket(3), 0},
      {"connect", Net::connect(3, &addr), 0},
      {"listen", Net::listen(3, 4), 0},
      {"accept", Net::accept(3, &addr), 0},
      {"bind", Net::bind(3, 80), 0},
      {"setBufferSize", Net::setBufferSize(3, 4096), 0},
      {"setBroadcast", Net::setBroadcast(3, true), 0},
      {"setBlocking", Net::setBlocking(3, false), 0},
      {"send", Net::send(3, buf, 4), 0},
      {"recv", Net::recv(3, buf, sizeof(buf), &bytesRead), 0},
      {"getLastError", Net::getLastError(), 0},
      {"sendtoSocket", Net::sendtoSocket(3, buf, 4), 5},
      {"compareAddresses", Net::compareAddresses(&addr, &addr), 0},
      {"stringToAddress", Net::stringToAddress("ip:1.2.3.4:5", &addr), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.got, c.want) << "Net::" << c.name;
  EXPECT_EQ(Net::sendtoSocket(3, buf, 4), Net::UnknownError);
  EXPECT_EQ(bytesRead, 1234) << "recv leaves bytesRead unwritten";
  EXPECT_EQ(memcmp(&addr, &untouched, sizeof(addr)), 0) << "stringToAddress leaves it unwritten";
  Net::addressToString(&addr, text);
  EXPECT_EQ(text[0], 'Z') << "addressToString writes nothing";
  // These return nothing to check; the test only needs them to come back.
  Net::closeConnectTo(3);
  Net::closePort();
  Net::shutdown();
}

TEST(PlatformMisc, QueriesAndProcessorRecord) {
  // The names checked below are interned, so the string table has to exist before they are asked
  // for.
  _StringTable::create();
  const char* name = Platform::getExecutableName();
  EXPECT_STREQ(name, "Pelzor Demo");
  EXPECT_EQ(Platform::getExecutableName(), name);
  // Comparing pointers rather than text proves the name is interned. The lookup uses capitals and
  // still finds the same entry, so it ignores case.
  EXPECT_EQ(StringTable->lookup("PELZOR DEMO"), name) << "an interned text";

  Processor::init();
  EXPECT_EQ(Platform::SystemInfo.processor.type, 20u);
  EXPECT_STREQ(Platform::SystemInfo.processor.name, "Wii Power PC");
  EXPECT_EQ(Platform::SystemInfo.processor.name, StringTable->lookup("Wii Power PC"));
  EXPECT_EQ(Platform::SystemInfo.processor.speed, 350u);
  EXPECT_EQ(Platform::SystemInfo.processor.properties, 1u);

  EXPECT_TRUE(Platform::excludeOtherInstances("Pelzor"));
  EXPECT_FALSE(Platform::openWebBrowser("http://localhost/"));
  Platform::enableKeyboardTranslation();
  Platform::disableKeyboardTranslation();
  Platform::setWindowLocked(true);
}

TEST(PlatformMisc, AlertsWriteOneLineAndGoOn) {
  testing::internal::CaptureStderr();
  Platform::AlertOK("T1", "M1");
  bool okCancel = Platform::AlertOKCancel("T2", "M2");
  bool retry = Platform::AlertRetry("T3", "M3");
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(okCancel);
  EXPECT_TRUE(retry);
  // The whole capture is compared, so an extra line, a missing newline or a changed order fails
  // too.
  EXPECT_EQ(out,
            "AlertOK - Title: T1, Message: M1\n"
            "AlertOKCanel - Title: T2, Message: M2\n"
            "AlertRetry - Title: T3, Message: M3\n");
}

TEST(PlatformMisc, DeviceHelpers) {
  struct Case {
    F32 in;
    S32 want;
  };
  // Components are scaled by 32767 and cut toward zero: 0.5 gives 16383.5 and becomes 16383, and
  // -0.5 becomes -16383. Rounding down would give -16384 instead.
  const Case cases[] = {{1.0f, 32767}, {0.5f, 16383}, {0.0f, 0}, {-0.5f, -16383}, {-1.0f, -32767}};
  for (const Case& c : cases) {
    Colorf32 col = {c.in, c.in, c.in, c.in};
    // Starting from 9 shows that the zero case is really written.
    S32 out[4] = {9, 9, 9, 9};
    colorf32Geti(&col, out);
    for (S32 v : out)
      EXPECT_EQ(v, c.want) << "colorf32Geti of " << c.in;
  }

  Vec v;
  vecSet(&v, 1, 2, 3);
  F32 x, y, z, three[3];
  vecGet(&v, &x, &y, &z);
  // The weights make the sum depend on the order: 1 + 20 + 300 is 321, while swapping two
  // components gives another number.
  EXPECT_EQ(x + 10 * y + 100 * z, 321.0f);
  const F32 in[4] = {4, 5, 6, 7};
  vecSetf(&v, in);
  // The target has room for three values only, so vecGetf must not write a fourth.
  vecGetf(&v, three);
  EXPECT_EQ(three[2], 6.0f);
  vecZero(&v);
  EXPECT_EQ(v.x + v.y + v.z, 0.0f);
  Vec4 v4;
  vec4Setf(&v4, in);
  EXPECT_EQ(v4.w, 7.0f);
  Colorf32 c = {0.1f, 0.2f, 0.3f, 0.4f};
  F32 four[4];
  colorf32Getf(&c, four);
  // This getter hands the components back as they are, without the scaling colorf32Geti applies.
  EXPECT_EQ(four[3], 0.4f);
}

TEST(PlatformMisc, FastMemCopyThroughTheLockedCache) {
  // The locked cache is enabled before the first copy, because the copy moves its data through it.
  LCEnable();
  alignas(32) static U8 src[12288];
  alignas(32) static U8 dst[12288];
  // The pattern repeats only every 256 bytes, so a block landing at an offset wrong by less than
  // that is noticed.
  for (U32 i = 0; i < sizeof(src); i++)
    src[i] = U8(i * 7 + 3);

  struct Case {
    U32 size;
    U64 blocks;   // blocks moved by the loads and stores together
    U32 copied;   // bytes copied (whole 32-byte blocks)
  };
  // Each 32-byte block counts twice, once loaded and once stored. A 4 KiB step is 128 blocks, so
  // 4160 bytes give 256 for the full step plus 4 for the last 64 bytes, 260 in all.
  const Case cases[] = {
      {8192, 2 * 2 * 128, 8192},           // two 4 KiB steps, no final step
      {4160, 2 * 128 + 2 * 2, 4160},       // one 4 KiB step and one 2-block step
      {4176, 2 * 128 + 2 * 2, 4160},       // the 16 bytes past the last whole block stay
      {64, 2 * 2, 64},
      {16, 0, 0},
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    memset(dst, 0, sizeof(dst));
    // The counter keeps running across copies, so only the difference belongs to this one.
    U64 before = LCGetTransferCount();
    wiiFastMemCopy(dst, src, c.size);
#if !KALVO_RELEASE  // the transfer counter is only kept with the internal checks
    EXPECT_EQ(LCGetTransferCount() - before, c.blocks) << "size " << c.size;
#else
    (void)before;
#endif
    EXPECT_EQ(memcmp(dst, src, c.copied), 0) << "size " << c.size;
    // This covers the uncopied tail and 32 bytes beyond the request: for 4176 it looks at bytes
    // 4160 to 4207. ASSERT stops at the first bad byte instead of reporting each one.
    for (U32 i = c.copied; i < c.size + 32 && i < sizeof(dst); i++)
      ASSERT_EQ(dst[i], 0) << "byte " << i << " of size " << c.size;
  }
}

}  // namespace
