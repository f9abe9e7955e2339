// FileStream on the demo disc's test files (tools/make_stream_fixtures.py), in both modes, against
// the real disc stand-in with its scripted drive states and faults; the file queries; the verified
// whole reads.
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/stringTable.h"
#include "platform/dvdVerify.h"
#include "platform/fileStream.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "platform/wiiPlatform.h"
#include "sdk/dvd/dvd.h"
#include "shellDouble.h"

namespace {

// Builds the expected content of a fixture of n bytes. Byte i is i * 7 + (i >> 8) * 13 + 3, cut to
// eight bits. The first term alone would repeat every 256 bytes; the second shifts each page by
// 13, so data taken from a neighbouring page shows up. Byte 0 is 3, byte 28 is 199, and byte 256
// is 1808 mod 256 = 16.
std::vector<U8> pattern(U32 n) {
  std::vector<U8> p(n);
  for (U32 i = 0; i < n; i++)
    p[i] = U8(i * 7 + (i >> 8) * 13 + 3);
  return p;
}

std::string sizePath(U32 n) { return "tests/streams/size" + std::to_string(n) + ".bin"; }

class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _StringTable::create();
    hostDvdReset();
    gShell = ShellLog();
    g_shutdownState = WII_SHUTDOWN_NONE;
  }
  void TearDown() override {
    hostDvdReset();
    g_shutdownState = WII_SHUTDOWN_NONE;
  }
};

TEST_F(FileStreamTest, ReadsEveryFixtureSizeInBothModes) {
  // The sizes surround the 32-byte block: an empty file, one byte short of a block, exactly one,
  // one byte over, and two longer files with a partial last block (100 = 3 * 32 + 4, 100003 = 3125
  // * 32 + 3).
  const U32 sizes[] = {0, 1, 31, 32, 33, 100, 100003};
  // 7 and 45 do not divide the block size, so in block mode these reads start and end inside
  // blocks and must join carried bytes with new ones.
  const U32 chunks[] = {1, 7, 32, 45, 100003};
  for (bool preload : {true, false}) {
    for (U32 size : sizes) {
      for (U32 chunk : chunks) {
        if (chunk == 1 && size > 1000)
          continue;  // byte-by-byte over the large file only costs time
        SCOPED_TRACE((preload ? "preloaded " : "block mode ") + sizePath(size) + " in chunks of " +
                     std::to_string(chunk));
        FileStream s;
        ASSERT_TRUE(s.open(sizePath(size).c_str(), Stream::Read, preload));
        EXPECT_EQ(size, s.getStreamSize());
        std::vector<U8> got;
        std::vector<U8> buf(chunk);
        while (s.getStatus() == Stream::Ok) {
          // read() only tells success, not how much it delivered, so the count comes from how far
          // the position moved. With size 100 and chunk 45 the reads add 45, 45 and then 10 bytes,
          // the last one still returning true.
          U32 before = s.getPosition();
          bool ok = s.read(chunk, buf.data());
          // Leaving here is no verdict yet: the check for EOS after the loop tells an ordinary end
          // from a transfer error.
          if (!ok)
            break;
          got.insert(got.end(), buf.begin(), buf.begin() + (s.getPosition() - before));
        }
        EXPECT_EQ(Stream::EOS, s.getStatus());
        EXPECT_TRUE(pattern(size) == got) << "content differs; got " << got.size() << " bytes";
        EXPECT_FALSE(s.read(1, buf.data())) << "reads after the end fail";
      }
    }
  }
}

TEST_F(FileStreamTest, PreloadedPositionRules) {
  FileStream s;
  ASSERT_TRUE(s.open("tests/streams/size100.bin", Stream::Read, true));
  U8 buf[60];
  EXPECT_TRUE(s.read(60, buf));
  EXPECT_EQ(Stream::Ok, s.getStatus());
  // From position 60 only 40 of the 60 bytes exist. The read delivers those, moves to 100 and sets
  // EOS, which is why just 40 bytes are compared below; the last 20 in buf are not file data from
  // this read.
  EXPECT_TRUE(s.read(60, buf)) << "a shortened read still succeeds";
  EXPECT_EQ(Stream::EOS, s.getStatus());
  EXPECT_EQ(100u, s.getPosition());
  EXPECT_EQ(0, memcmp(buf, pattern(100).data() + 60, 40));
  EXPECT_FALSE(s.read(60, buf));

  // A seek to the size itself returns true but lands on the last byte, 99, and still reports EOS.
  // The status after a seek therefore does not follow from the resulting position alone; the seek
  // to 10 brings back Ok.
  EXPECT_TRUE(s.setPosition(100));
  EXPECT_EQ(99u, s.getPosition());
  EXPECT_EQ(Stream::EOS, s.getStatus());
  EXPECT_TRUE(s.setPosition(10));
  EXPECT_EQ(Stream::Ok, s.getStatus());
  EXPECT_TRUE(s.isLoaded());
  // The pointer is to the start of the loaded file, not to the current position: the stream stands
  // at 10 here, yet the comparison begins with byte 0.
  U8* whole = static_cast<U8*>(s.getFilePointer());
  ASSERT_NE(nullptr, whole);
  EXPECT_EQ(0, memcmp(whole, pattern(100).data(), 100));
  EXPECT_TRUE(s.hasCapability(Stream::ReadCapability));
  EXPECT_TRUE(s.hasCapability(Stream::PositionCapability));
  EXPECT_FALSE(s.hasCapability(Stream::WriteCapability));
  EXPECT_FALSE(s.write(1, buf));
  s.close();
  EXPECT_EQ(Stream::Closed, s.getStatus());
  // Capabilities depend on the stream being open, so the same query that was true before close()
  // is false now.
  EXPECT_FALSE(s.hasCapability(Stream::ReadCapability));
  EXPECT_FALSE(s.read(1, buf));

  FileStream empty;
  ASSERT_TRUE(empty.open("tests/streams/size0.bin", Stream::Read, true));
  EXPECT_TRUE(empty.setPosition(0));
  EXPECT_EQ(0u, empty.getPosition()) << "an empty file does not wrap to 0xFFFFFFFF";
  EXPECT_EQ(Stream::EOS, empty.getStatus());
}

// The disc stream reports a raw read cut short by the end as a success with fewer bytes; typed
// values and strings read across the end fail instead of handing out bytes never read.
TEST_F(FileStreamTest, TypedReadsCutShortByTheEndFail) {
  for (bool preload : {true, false}) {
    const char* mode = preload ? "preloaded" : "block mode";
    FileStream s;
    ASSERT_TRUE(s.open(sizePath(31).c_str(), Stream::Read, preload));
    // 31 - 29 leaves two bytes, half of what a U32 needs.
    ASSERT_TRUE(s.setPosition(29));
    // A recognisable start value, so that a partial write of the two remaining bytes would be
    // noticed.
    U32 value = 0xDEADBEEF;
    EXPECT_FALSE(s.read(&value)) << mode;
    EXPECT_EQ(0xDEADBEEFu, value) << mode << ": unchanged";
    s.close();

    ASSERT_TRUE(s.open(sizePath(31).c_str(), Stream::Read, preload));
    U8 all[31];
    ASSERT_TRUE(s.read(31, all));
    // Starts as true because a failed read that stored zero would turn it to false.
    bool flag = true;
    EXPECT_FALSE(s.read(&flag)) << mode << ": nothing left";
    EXPECT_TRUE(flag) << mode << ": unchanged";
    s.close();

    // Byte 28 is 199: a length byte promising 199 characters of which two remain.
    ASSERT_TRUE(s.open(sizePath(31).c_str(), Stream::Read, preload));
    ASSERT_TRUE(s.setPosition(28));
    char text[256];
    // Filled with characters that are not terminators, so the empty string below can only come
    // from readString() ending the text itself on failure.
    memset(text, 'x', sizeof(text));
    s.readString(text);
    EXPECT_STREQ("", text) << mode;
    s.close();
  }
}

TEST_F(FileStreamTest, BlockModeReadsWholeBlocksAndCarriesTheRest) {
  FileStream s;
  ASSERT_TRUE(s.open("tests/streams/size100.bin", Stream::Read, false));
  std::vector<U8> want = pattern(100);
  U8 buf[32];
  // Baseline for the disc read counter; the checks below compare against it to tell a read from
  // the disc from one served out of carried bytes.
  u64 reads = hostDvdGetReadCount();
  // Ten bytes cost one read of the block 0..31. The 22 bytes not asked for are carried, and the
  // next read of 22 uses them up without touching the disc.
  EXPECT_TRUE(s.read(10, buf));
  EXPECT_EQ(reads + 1, hostDvdGetReadCount());
  EXPECT_EQ(22u, s.getCarryCount());
  EXPECT_EQ(10u, s.getPosition());
  EXPECT_TRUE(s.read(22, buf));
  EXPECT_EQ(reads + 1, hostDvdGetReadCount()) << "served from the carried bytes";
  EXPECT_EQ(0, memcmp(buf, want.data() + 10, 22));
  EXPECT_EQ(0u, s.getCarryCount());

  // 96 = 3 * 32 is a block boundary, and the last block holds just four bytes. One further disc
  // read is enough, and taking all four sets EOS.
  EXPECT_TRUE(s.setPosition(96));
  EXPECT_TRUE(s.read(4, buf));
  EXPECT_EQ(reads + 2, hostDvdGetReadCount());
  EXPECT_EQ(Stream::EOS, s.getStatus());
  EXPECT_EQ(0, memcmp(buf, want.data() + 96, 4));

  // An unaligned start reads from the block boundary and skips the bytes before it.
  EXPECT_TRUE(s.setPosition(45));
  // Position 45 lies in the block 32..63. The read skips 13 bytes, delivers 45..49 and carries
  // 50..63, which makes 14.
  EXPECT_TRUE(s.read(5, buf));
  EXPECT_EQ(0, memcmp(buf, want.data() + 45, 5));
  EXPECT_EQ(14u, s.getCarryCount()) << "the rest of the block 32..63";
  EXPECT_TRUE(s.setPosition(3));
  EXPECT_EQ(0u, s.getCarryCount()) << "a seek drops carried bytes";
}

TEST_F(FileStreamTest, OpenFailures) {
  struct Case {
    const char* path;
    Stream::AccessMode mode;
  } cases[] = {
      {"tests/streams/size100.bin", Stream::Write},
      {"tests/streams/size100.bin", Stream::ReadWrite},
      {"tests/streams/missing.bin", Stream::Read},
      {"tests/streams", Stream::Read},
      {"../disc/tests/streams/size100.bin", Stream::Read},
      {"tests/../tests/streams/size100.bin", Stream::Read},
      {nullptr, Stream::Read},
  };
  // Each case must both return false and leave IOError in the status. The list covers write
  // access, a missing file, a directory, paths that go through "..", even one leading back into
  // the disc, and a null path.
  for (const Case& c : cases) {
    FileStream s;
    EXPECT_FALSE(s.open(c.path, c.mode, true)) << (c.path ? c.path : "null");
    EXPECT_EQ(Stream::IOError, s.getStatus()) << (c.path ? c.path : "null");
  }
  FileStream s;
  // Without the preload argument the call reaches the base class's open, which fails for a path
  // that opens fine with the argument. The next line also shows that a stream can be opened after
  // a failed attempt.
  EXPECT_FALSE(s.open("tests/streams/size100.bin", Stream::Read)) << "the base's open fails";
  EXPECT_TRUE(s.open("TESTS/Streams/SIZE100.BIN", Stream::Read, true)) << "case-insensitive";
}

// Messages start at the tenth consecutive poll that reports a problem, so a short hiccup draws
// nothing. With 12 polls the message is drawn at polls 10, 11 and 12, then a single space clears
// the screen: four draws.
TEST_F(FileStreamTest, DriveMessagesFromTheTenthPoll) {
  struct Case {
    U32 polls;  // consecutive polls reporting "no disc"
    size_t draws;
  } cases[] = {{5, 0}, {9, 0}, {10, 2}, {12, 4}};
  for (const Case& c : cases) {
    gShell = ShellLog();
    hostDvdReset();
    // A few bytes per poll keep the transfer pending, so that the read really waits and works
    // through the scripted states.
    hostDvdSetBytesPerPoll(4);
    std::vector<s32> script(c.polls, DVD_STATE_NO_DISK);
    hostDvdScriptDriveStatus(script.data(), c.polls);
    FileStream s;
    ASSERT_TRUE(s.open("tests/streams/size100.bin", Stream::Read, false));
    U8 buf[32];
    EXPECT_TRUE(s.read(32, buf)) << c.polls << " polls";
    EXPECT_EQ(0, memcmp(buf, pattern(100).data(), 32));
    ASSERT_EQ(c.draws, gShell.drawn.size()) << c.polls << " polls";
    if (c.draws) {
      EXPECT_EQ("drive message 4", gShell.drawn.front());
      EXPECT_EQ(" ", gShell.drawn.back()) << "the screen is cleared when it ends";
      EXPECT_FALSE(gShell.muted) << "sound restored";
    }
    // Sound is muted once per message drawn, but not for the final clearing draw: 10 polls give
    // two draws and one mute call, 12 polls give four and three.
    EXPECT_EQ(c.draws ? c.draws - 1 : 0, size_t(gShell.muteCalls));
    EXPECT_GT(gShell.heartbeats, 1) << "the heartbeat runs while waiting";
  }
}

TEST_F(FileStreamTest, FailedTransfersFailTheStream) {
  struct Case {
    bool preload;
    s32 result;
  } cases[] = {{true, -1}, {true, -3}, {true, -2}, {false, -1}, {false, -3}, {false, -9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.preload ? "preloaded" : "block mode") + ", result " +
                 std::to_string(c.result));
    hostDvdReset();
    hostDvdSetBytesPerPoll(16);
    // The fault comes 48 bytes in, well inside the first 4096-byte read, so part of the data has
    // already arrived when the transfer fails.
    hostDvdFailAfter(48, c.result);
    FileStream s;
    // Opening succeeds even when preloading, because the load is still under way at that point.
    // Its failure only surfaces in the first read.
    ASSERT_TRUE(s.open("tests/streams/size100003.bin", Stream::Read, c.preload));
    std::vector<U8> buf(4096);
    EXPECT_FALSE(s.read(4096, buf.data()));
    EXPECT_EQ(Stream::UnknownError, s.getStatus());
    EXPECT_FALSE(s.read(1, buf.data())) << "later reads fail at once";
    // A seek normally sets the status anew, as in going from EOS back to Ok. A transfer error has
    // to survive it, or a caller could rewind and go on reading bad data.
    s.setPosition(0);
    EXPECT_EQ(Stream::UnknownError, s.getStatus()) << "a seek does not hide the failure";
    if (c.preload) {
      // A buffer that was only partly filled must not be handed out as the whole file.
      EXPECT_EQ(nullptr, s.getFilePointer());
    }
  }
}

TEST_F(FileStreamTest, RefusedRequestsAreFailures) {
  // Here the request is turned down at once instead of failing midway. Preloading issues it inside
  // open(), so open() itself fails; block mode issues none until the first read, so there open()
  // succeeds and read() fails with the position unchanged.
  hostDvdRefuseRequests(1);
  FileStream pre;
  EXPECT_FALSE(pre.open("tests/streams/size100.bin", Stream::Read, true));
  EXPECT_EQ(Stream::IOError, pre.getStatus());

  FileStream blk;
  ASSERT_TRUE(blk.open("tests/streams/size100.bin", Stream::Read, false));
  hostDvdRefuseRequests(1);
  U8 buf[8];
  memset(buf, 0x5A, sizeof(buf));
  EXPECT_FALSE(blk.read(8, buf));
  EXPECT_EQ(0u, blk.getPosition());

  hostDvdRefuseRequests(1);
  // Starts at a value other than zero to show that the function clears the size on failure.
  U32 size = 77;
  EXPECT_EQ(nullptr, ReadDvdFileVerifyStatus("tests/streams/size100.bin", &size));
  EXPECT_EQ(0u, size);
  DVDFileInfo fi;
  ASSERT_TRUE(DVDOpen("tests/streams/size100.bin", &fi));
  hostDvdRefuseRequests(1);
  // Disc transfers need a 32-byte aligned buffer and a length that is a multiple of 32, so the
  // 100-byte file is read as 128.
  alignas(32) U8 block[128];
  EXPECT_EQ(-1, dvdReadVerifyStatus(&fi, block, 128, 0));
  DVDClose(&fi);
}

TEST_F(FileStreamTest, VerifiedWholeReads) {
  U32 size = 0;
  hostDvdSetBytesPerPoll(8);
  // Twelve retry polls draw the message at polls 10, 11 and 12 and then clear the screen, which
  // makes the four draws expected below.
  s32 script[12];
  for (s32& s : script)
    s = DVD_STATE_RETRY;
  hostDvdScriptDriveStatus(script, 12);
  U8* data = static_cast<U8*>(ReadDvdFileVerifyStatus("tests/streams/size33.bin", &size));
  ASSERT_NE(nullptr, data);
  EXPECT_EQ(33u, size);
  EXPECT_EQ(0, memcmp(data, pattern(33).data(), 33));
  // The buffer returned belongs to the caller and goes back through the platform's own allocator.
  _wiiFree(data, __FILE__, __LINE__);
  ASSERT_EQ(4u, gShell.drawn.size()) << "the home-menu check shows from the tenth poll too";
  EXPECT_EQ(" ", gShell.drawn.back());

  hostDvdReset();
  DVDFileInfo fi;
  ASSERT_TRUE(DVDOpen("tests/streams/size100.bin", &fi));
  alignas(32) U8 block[64];
  hostDvdFailAfter(32, DVD_RESULT_CANCELED);
  EXPECT_EQ(-1, dvdReadVerifyStatus(&fi, block, 64, 0)) << "a failed read is not reported read";
  // The same open file can be read again after the failure. On success the result is the byte
  // count, 64, here taken from offset 32.
  EXPECT_EQ(64, dvdReadVerifyStatus(&fi, block, 64, 32));
  EXPECT_EQ(0, memcmp(block, pattern(100).data() + 32, 64));
  DVDClose(&fi);
  EXPECT_EQ(nullptr, ReadDvdFileVerifyStatus("tests/nothing", &size));
}

TEST_F(FileStreamTest, FatalStateKeepsTheMessageAndIgnoresResetUntilTheTransferFails) {
  g_shutdownState = WII_SHUTDOWN_NONE;
  FileStream s;
  ASSERT_TRUE(s.open("tests/streams/size100003.bin", Stream::Read, false));
  hostDvdSetBytesPerPoll(16);
  // The fault at 200 bytes lies before the end of the 512-byte request, so this read cannot
  // complete normally.
  hostDvdFailAfter(200, DVD_RESULT_FATAL_ERROR);
  std::vector<s32> script(40, DVD_STATE_FATAL_ERROR);
  hostDvdScriptDriveStatus(script.data(), 40);
  // The double sets the reset state when it is asked for the message of a bad drive state. Acting
  // on it would end the process, so merely getting past the read shows that it was ignored.
  gShell.pressResetOnMessage = true;  // reset is pending from the first message on
  std::vector<U8> buf(512);
  EXPECT_FALSE(s.read(512, buf.data())) << "ended by the failed transfer, not by reset";
  EXPECT_EQ(Stream::UnknownError, s.getStatus());
  ASSERT_GE(gShell.drawn.size(), 2u);
  EXPECT_EQ("drive message -1", gShell.drawn.front());
  EXPECT_EQ(" ", gShell.drawn.back());
  g_shutdownState = WII_SHUTDOWN_NONE;
}

// A read whose wait sees the cover open while reset is pending; reset restarts the console.
void readWithResetPressedDuringTheWait() {
  FileStream s;
  if (!s.open("tests/streams/size100.bin", Stream::Read, false))
    _exit(1);
  hostDvdSetBytesPerPoll(4);
  // Three polls stay below the tenth, where drawing starts. The double raises the reset as soon as
  // the message text is queried, so the wait must act on it before anything is drawn.
  s32 script[3] = {DVD_STATE_COVER_OPEN, DVD_STATE_COVER_OPEN, DVD_STATE_COVER_OPEN};
  hostDvdScriptDriveStatus(script, 3);
  gShell.pressResetOnMessage = true;
  U8 buf[32];
  s.read(32, buf);
  _exit(1);  // not reached
}

TEST_F(FileStreamTest, ResetIsActedOnInsideAWait) {
  // The reset ends the process, so the read has to run in a child. In this style the child starts
  // the test program afresh instead of carrying on from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(readWithResetPressedDuringTheWait(),
              ::testing::ExitedWithCode(OS_EXIT_STATUS_RESTART), "");
}

TEST_F(FileStreamTest, FileQueriesAndListing) {
  EXPECT_TRUE(Platform::isFile("tests/streams/size1.bin"));
  EXPECT_FALSE(Platform::isFile("/"));
  EXPECT_FALSE(Platform::isFile(""));
  EXPECT_FALSE(Platform::isFile(nullptr));
  EXPECT_FALSE(Platform::isFile("tests"));
  EXPECT_TRUE(Platform::isDirectory("tests"));
  EXPECT_TRUE(Platform::isDirectory("/"));
  EXPECT_FALSE(Platform::isDirectory(""));
  EXPECT_FALSE(Platform::isDirectory("tests/streams/size1.bin"));
  EXPECT_EQ(100003, Platform::getFileSize("tests/streams/size100003.bin"));
  EXPECT_EQ(0, Platform::getFileSize("tests/streams/size0.bin"));
  // -1 stands for no such file, which keeps it apart from an empty file, whose size is 0.
  EXPECT_EQ(-1, Platform::getFileSize(""));
  EXPECT_EQ(-1, Platform::getFileSize(nullptr));
  EXPECT_EQ(-1, Platform::getFileSize("tests/nothing"));
  EXPECT_TRUE(Platform::isSubDirectory("tests", "streams"));
  EXPECT_TRUE(Platform::isSubDirectory("tests/streams", "size1.bin")) << "files count";
  EXPECT_FALSE(Platform::isSubDirectory("tests", "STREAMS")) << "exact case";
  EXPECT_STREQ("/", Platform::getWorkingDirectory());
  EXPECT_EQ(1, Platform::compareFileTimes(2, 1));
  EXPECT_EQ(-1, Platform::compareFileTimes(1, 2));
  EXPECT_EQ(0, Platform::compareFileTimes(3, 3));
  // The disc is read-only: creating, deleting, touching and copying all report false, and the file
  // is checked afterwards.
  EXPECT_FALSE(Platform::createPath("tests/new"));
  EXPECT_FALSE(dFileDelete("tests/streams/size1.bin"));
  EXPECT_FALSE(dFileTouch("tests/streams/size1.bin"));
  EXPECT_FALSE(dPathCopy("tests/streams/size1.bin", "tests/copy.bin"));
  EXPECT_TRUE(Platform::isFile("tests/streams/size1.bin")) << "nothing was deleted";

  Vector<Platform::FileInfo> list;
  // Depth -1 sets no limit. Each entry gives the directory without the file name, and the
  // comparison also fixes the order: directory by directory, names sorted as text, so size100003
  // comes before size31.
  ASSERT_TRUE(Platform::dumpPath("tests", list, -1));
  std::vector<std::string> got;
  for (U32 i = 0; i < list.size(); i++)
    got.push_back(std::string(list[i].pFullPath) + "|" + list[i].pFileName + "|" +
                  std::to_string(list[i].fileSize));
  std::vector<std::string> want = {
      "tests/journal|basic.jnl|58",          "tests/journal|big_size.jnl|4016",
      "tests/journal|one.jnl|8",             "tests/journal|small_size.jnl|20",
      "tests/journal|truncated.jnl|14",      "tests/journal|values.jnl|16",
      "tests/streams|lines.bin|7",           "tests/streams|size0.bin|0",
      "tests/streams|size1.bin|1",           "tests/streams|size100.bin|100",
      "tests/streams|size100003.bin|100003", "tests/streams|size31.bin|31",
      "tests/streams|size32.bin|32",         "tests/streams|size33.bin|33",
      "tests/streams|values.bin|335",
  };
  EXPECT_EQ(want, got);

  list.clear();
  Platform::addExcludedDirectory("journal");
  ASSERT_TRUE(Platform::dumpPath("tests", list, -1));
  // The exclusion list outlives the call and would affect later listings, so it is emptied at
  // once. Of the 15 files the six journals drop out, leaving nine.
  Platform::clearExcludedDirectories();
  EXPECT_EQ(9u, list.size()) << "the excluded directory is skipped";
  list.clear();
  ASSERT_TRUE(Platform::dumpPath("tests", list, 0));
  EXPECT_EQ(0u, list.size()) << "depth 0 enters no directory";
  list.clear();
  // The check below steps over one leading slash, so "/fonts" and "fonts" would both pass, while
  // "tests/journal" has an inner slash and would fail.
  ASSERT_TRUE(Platform::dumpPath("/", list, 1));
  // Depth 1 enters the root's directories (disc/fonts) but none below them (tests/journal).
  for (U32 i = 0; i < list.size(); i++)
    EXPECT_EQ(nullptr, strchr(list[i].pFullPath + (list[i].pFullPath[0] == '/'), '/'))
        << "one level at most: " << list[i].pFullPath << "/" << list[i].pFileName;
  EXPECT_FALSE(Platform::dumpPath("tests/nothing", list, -1));
}

}  // namespace
