// The disc stand-in against a disc folder made by the test: confinement, case-insensitive lookup,
// directory order, and the drive's reads, priorities and host controls.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <atomic>

#include "sdk/dvd/dvd.h"
#include "sdk/host/host.h"

namespace {

// Both paths are set once by SetUpTestSuite. The folders sit side by side under one temporary
// directory, so a path that climbs out of the disc has a real file to reach.
std::string gRoot;     // the test disc
std::string gOutside;  // a folder beside it

// The ASSERTs leave only this helper when they fail, not the test that called it. An existing file
// is truncated first, so its old content never shows behind shorter data.
void writeFile(const std::string& path, const std::string& data) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ((ssize_t)data.size(), write(fd, data.data(), data.size()));
  close(fd);
}

// Byte i is (i * 7 + 3) mod 256. As 7 is odd, the values repeat only every 256 bytes, so data
// taken from a nearby wrong offset does not match: offset 0 holds 3, offset 64 holds 451 - 256 =
// 195.
std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++)
    s[i] = (char)(i * 7 + 3);
  return s;
}

class DvdTest : public ::testing::Test {
 protected:
  // Runs once for the suite, so the tests share one disc folder. The tree is complete before the
  // settings point at it and hostDvdRescan is called.
  static void SetUpTestSuite() {
    // mkdtemp writes the generated name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/kalvo-dvd-XXXXXX";
    std::string base = mkdtemp(tmpl);
    gRoot = base + "/disc";
    gOutside = base + "/outside";
    mkdir(gRoot.c_str(), 0755);
    mkdir(gOutside.c_str(), 0755);
    mkdir((gRoot + "/Data").c_str(), 0755);
    mkdir((gRoot + "/Data/Sub").c_str(), 0755);
    writeFile(gRoot + "/Data/Readme.TXT", "hello disc");
    writeFile(gRoot + "/Data/b.bin", pattern(100));
    writeFile(gRoot + "/Data/a.bin", pattern(3000));
    writeFile(gRoot + "/Data/Sub/deep.txt", "deep");
    writeFile(gRoot + "/zeta.txt", "z");
    writeFile(gRoot + "/empty.bin", "");
    writeFile(gOutside + "/secret.txt", "secret");
    // Links: one staying inside the disc, two leaving it.
    symlink((gRoot + "/Data/b.bin").c_str(), (gRoot + "/inlink.bin").c_str());
    symlink((gOutside + "/secret.txt").c_str(), (gRoot + "/outlink.txt").c_str());
    symlink(gOutside.c_str(), (gRoot + "/outdir").c_str());
    symlink("../outside/secret.txt", (gRoot + "/Data/relout.txt").c_str());

    // Works on a copy of the current settings so that only the disc path changes.
    HostSettings s = *hostSettings();
    snprintf(s.disc, sizeof(s.disc), "%s", gRoot.c_str());
    hostSetSettings(&s);
    hostDvdRescan();
  }
  // Tests leave pacing, faults and scripted states behind; the reset on both sides keeps them from
  // being the next test's starting point.
  void SetUp() override { hostDvdReset(); }
  void TearDown() override { hostDvdReset(); }
};

// 8192 bytes cover the largest read made into it, 3008 bytes.
struct Aligned {
  alignas(32) unsigned char bytes[8192];
};

TEST_F(DvdTest, PathsResolveCaseInsensitivelyAndNeverLeaveTheDisc) {
  // An empty path counts as the root, and doubled slashes and "." parts are skipped. A ".." part
  // is refused even where the result would still be on the disc, as in "/Data/../zeta.txt". The
  // last row passes a real host path, which must be looked up on the disc and not on the host.
  struct Case {
    const char* path;
    bool found;
  } cases[] = {
      {"/Data/Readme.TXT", true},   {"data/readme.txt", true},  {"DATA//README.txt", true},
      {"/./Data/./b.bin", true},    {"/", true},                {"", true},
      {"/inlink.bin", true},        {"/outlink.txt", false},    {"/outdir/secret.txt", false},
      {"/Data/relout.txt", false},  {"/Data/../zeta.txt", false}, {"../outside/secret.txt", false},
      {"/Data/b.bin/x", false},     {"/missing", false},        {gOutside.c_str(), false},
  };
  for (const Case& c : cases) {
    s32 e = DVDConvertPathToEntrynum(c.path);
    EXPECT_EQ(c.found, e >= 0) << "path \"" << c.path << "\": expected "
                               << (c.found ? "found" : "refused") << ", got " << e;
  }
  EXPECT_EQ(-1, DVDConvertPathToEntrynum(nullptr));
  EXPECT_TRUE(DVDEntrynumIsDir(DVDConvertPathToEntrynum("/data/SUB")));
  EXPECT_FALSE(DVDEntrynumIsDir(DVDConvertPathToEntrynum("/zeta.txt")));
  // The number is far above the few entries on this disc: an entry out of range answers false.
  EXPECT_FALSE(DVDEntrynumIsDir(100000));

  char path[64];
  // The path comes back in the spelling stored on the disc, not in the one used for the lookup.
  ASSERT_TRUE(DVDConvertEntrynumToPath(DVDConvertPathToEntrynum("data/sub/DEEP.TXT"), path, 64));
  EXPECT_STREQ("/Data/Sub/deep.txt", path);
  DVDFileInfo fi;
  EXPECT_FALSE(DVDOpen("/Data", &fi)) << "a directory is not a file";
  EXPECT_FALSE(DVDOpen("/outlink.txt", &fi));
}

TEST_F(DvdTest, DirectoriesListInStableSortedOrder) {
  // The lambda returns a value, so it can use EXPECT but not ASSERT, which needs a void function.
  // Directories get a trailing slash so that one comparison checks name, kind and order.
  auto list = [](const char* p) {
    std::vector<std::string> names;
    DVDDir dir;
    EXPECT_TRUE(DVDOpenDir(p, &dir)) << p;
    DVDDirEntry e;
    while (DVDReadDir(&dir, &e))
      names.push_back(std::string(e.name) + (e.isDir ? "/" : ""));
    DVDCloseDir(&dir);
    return names;
  };
  // outlink.txt and outdir are absent: links that leave the disc are not listed, while inlink.bin,
  // which stays inside, is.
  std::vector<std::string> root = {"Data/", "empty.bin", "inlink.bin", "zeta.txt"};
  EXPECT_EQ(root, list("/"));
  // The order ignores case. Plain byte order would put Readme.TXT and Sub ahead of a.bin.
  std::vector<std::string> data = {"a.bin", "b.bin", "Readme.TXT", "Sub/"};
  EXPECT_EQ(data, list("/data"));
  EXPECT_EQ(data, list("/data")) << "a second listing gives the same order";
  DVDDir dir;
  EXPECT_FALSE(DVDOpenDir("/zeta.txt", &dir));
  EXPECT_FALSE(DVDOpenDir("/nothing", &dir));
}

TEST_F(DvdTest, ReadsDeliverTheFileAndZeroTheLastBlocksTail) {
  DVDFileInfo fi;
  ASSERT_TRUE(DVDOpen("/data/b.bin", &fi));
  EXPECT_EQ(100u, fi.length);
  Aligned buf;
  // The filler is neither zero nor left to chance, so zeroed bytes can be told from untouched
  // ones.
  memset(buf.bytes, 0xEE, sizeof(buf.bytes));
  // 100 bytes round up to four 32-byte blocks, so 128 is the longest read from offset 0. The
  // result is the length asked for, not the 100 bytes the file holds.
  EXPECT_EQ(128, DVDRead(&fi, buf.bytes, 128, 0));
  std::string want = pattern(100);
  EXPECT_EQ(0, memcmp(buf.bytes, want.data(), 100));
  for (int i = 100; i < 128; i++)
    ASSERT_EQ(0, buf.bytes[i]) << "byte " << i;
  EXPECT_EQ(0xEE, buf.bytes[128]) << "nothing past the request";
  EXPECT_EQ(32, DVDRead(&fi, buf.bytes, 32, 64));
  EXPECT_EQ(0, memcmp(buf.bytes, want.data() + 64, 32));

  // In order: a length that is no multiple of 32, an offset of 2, a length past the rounded end
  // (160 > 128), a negative length and a null buffer.
  struct Bad {
    void* addr;
    s32 length, offset;
  } bad[] = {
      {buf.bytes, 33, 0}, {buf.bytes, 32, 2}, {buf.bytes, 160, 0},
      {buf.bytes, -32, 0},    {nullptr, 32, 0},
  };
  for (const Bad& b : bad)
    EXPECT_EQ(-1, DVDRead(&fi, b.addr, b.length, b.offset))
        << "length " << b.length << " offset " << b.offset;
  DVDClose(&fi);
  EXPECT_EQ(-1, DVDRead(&fi, buf.bytes, 32, 0)) << "a closed file reads nothing";

  ASSERT_TRUE(DVDOpen("/empty.bin", &fi));
  EXPECT_EQ(0u, fi.length);
  // Zero rounds up to zero blocks, so an empty file accepts a read of 0 bytes and refuses even one
  // block.
  EXPECT_EQ(0, DVDRead(&fi, buf.bytes, 0, 0));
  EXPECT_EQ(-1, DVDRead(&fi, buf.bytes, 32, 0));
  DVDClose(&fi);
}

// heldInterrupts starts true and is only ever cleared, so it means something only once ends shows
// that callbacks ran.
struct CallbackLog {
  std::vector<std::pair<int, s32>> ends;  // (which file, result)
  bool heldInterrupts = true;
};
CallbackLog gLog;
// These are global because logCallback finds a file's number by subtracting the array's address;
// it must not be given a DVDFileInfo from elsewhere.
DVDFileInfo gFiles[4];

void logCallback(s32 result, DVDFileInfo* fi) {
  // Under the interrupt lock, a nested disable reports that it was already held.
  BOOL was = OSDisableInterrupts();
  if (was)
    gLog.heldInterrupts = false;
  OSRestoreInterrupts(was);
  gLog.ends.push_back({(int)(fi - gFiles), result});
}

TEST_F(DvdTest, StepsByPollAndServesHigherPriorityFirst) {
  gLog = CallbackLog();
  hostDvdSetBytesPerPoll(32);
  static Aligned bufs[4];
  for (int i = 0; i < 4; i++)
    ASSERT_TRUE(DVDOpen("/data/a.bin", &gFiles[i]));
  // The two low-priority reads are queued first, so serving in order of arrival would give a
  // different result. Files 0 and 1 share a priority and show that equals keep their order.
  ASSERT_TRUE(DVDReadAsyncPrio(&gFiles[0], bufs[0].bytes, 64, 0, logCallback, DVD_PRIO_LOW));
  ASSERT_TRUE(DVDReadAsyncPrio(&gFiles[1], bufs[1].bytes, 64, 0, logCallback, DVD_PRIO_LOW));
  ASSERT_TRUE(DVDReadAsyncPrio(&gFiles[2], bufs[2].bytes, 64, 0, logCallback, DVD_PRIO_HIGH));
  ASSERT_TRUE(DVDReadAsyncPrio(&gFiles[3], bufs[3].bytes, 64, 0, logCallback, DVD_PRIO_NORMAL));
  EXPECT_FALSE(DVDReadAsyncPrio(&gFiles[3], bufs[3].bytes, 64, 0, logCallback, DVD_PRIO_NORMAL))
      << "a block still queued takes no second request";

  // Nothing moves until polled; then 32 bytes per poll, highest priority first.
  EXPECT_EQ(0u, gFiles[2].cb.transferredSize);
  // DVDGetTransferredSize polls the drive itself, which is why the check before it reads the field
  // directly. These two calls finish file 2.
  EXPECT_EQ(32u, DVDGetTransferredSize(&gFiles[2]));
  EXPECT_EQ(64u, DVDGetTransferredSize(&gFiles[2]));
  // The limit of 100 makes a stalled drive fail the test instead of hanging it.
  int polls = 0;
  while (gLog.ends.size() < 4 && polls < 100) {
    DVDGetDriveStatus();
    polls++;
  }
  ASSERT_EQ(4u, gLog.ends.size());
  EXPECT_EQ(6, polls) << "three more 64-byte reads at 32 bytes a poll";
  std::vector<std::pair<int, s32>> order = {{2, 64}, {3, 64}, {0, 64}, {1, 64}};
  EXPECT_EQ(order, gLog.ends);
  EXPECT_TRUE(gLog.heldInterrupts) << "callbacks run under the interrupt lock";
  EXPECT_EQ(DVD_STATE_END, DVDGetFileInfoStatus(&gFiles[1]));
  EXPECT_EQ(DVD_STATE_END, DVDGetDriveStatus());
  for (DVDFileInfo& f : gFiles)
    DVDClose(&f);
}

TEST_F(DvdTest, FaultControls) {
  Aligned buf;
  DVDFileInfo fi;
  ASSERT_TRUE(DVDOpen("/data/a.bin", &fi));

  hostDvdRefuseRequests(1);
  EXPECT_FALSE(DVDReadAsync(&fi, buf.bytes, 64, 0, nullptr));
  EXPECT_NE(nullptr, strstr(DVDHostGetLastError(), "refused"));
  EXPECT_EQ(64, DVDRead(&fi, buf.bytes, 64, 0)) << "only one request was refused";

  // Each row gives the injected result, the state the command ends in and the state the drive then
  // reports. Only the fatal error stays with the drive.
  struct Case {
    s32 result;
    s32 state;
    s32 driveAfter;
  } cases[] = {
      {DVD_RESULT_FATAL_ERROR, DVD_STATE_FATAL_ERROR, DVD_STATE_FATAL_ERROR},
      {DVD_RESULT_CANCELED, DVD_STATE_CANCELED, DVD_STATE_END},
      {-7, DVD_STATE_IGNORED, DVD_STATE_END},
  };
  for (const Case& c : cases) {
    // The fatal state of the first row would otherwise last into the next one.
    hostDvdReset();
    hostDvdSetBytesPerPoll(32);
    // At 32 bytes a poll, the failure comes after three polls, well inside the 256-byte request.
    hostDvdFailAfter(96, c.result);
    ASSERT_TRUE(DVDReadAsync(&fi, buf.bytes, 256, 0, nullptr));
    int polls = 0;
    for (s32 st = DVDGetFileInfoStatus(&fi);
         (st == DVD_STATE_BUSY || st == DVD_STATE_WAITING) && polls < 100;
         st = DVDGetFileInfoStatus(&fi))
      polls++;
    EXPECT_EQ(c.state, DVDGetFileInfoStatus(&fi)) << "result " << c.result;
    EXPECT_EQ(96u, DVDGetTransferredSize(&fi)) << "result " << c.result;
    EXPECT_EQ(c.driveAfter, DVDGetDriveStatus()) << "result " << c.result;
  }
  hostDvdReset();
  EXPECT_EQ(DVD_STATE_END, DVDGetDriveStatus()) << "reset clears the fatal state";

  s32 script[] = {DVD_STATE_NO_DISK, DVD_STATE_COVER_OPEN, DVD_STATE_RETRY};
  // Each DVDGetDriveStatus call uses up one scripted state; after the third the drive reports its
  // own state again.
  hostDvdScriptDriveStatus(script, 3);
  for (s32 s : script)
    EXPECT_EQ(s, DVDGetDriveStatus());
  EXPECT_EQ(DVD_STATE_END, DVDGetDriveStatus());
  DVDClose(&fi);
}

TEST_F(DvdTest, CloseStopsARunningTransferBeforeReturning) {
  static Aligned buf;
  DVDFileInfo fi;
  ASSERT_TRUE(DVDOpen("/data/a.bin", &fi));
  hostDvdSetBytesPerPoll(32);
  ASSERT_TRUE(DVDReadAsync(&fi, buf.bytes, 2048, 0, nullptr));
  // Called for its poll: it moves the first 32 bytes, so the close meets a transfer that is partly
  // done.
  DVDGetTransferredSize(&fi);
  EXPECT_TRUE(DVDClose(&fi));
  EXPECT_EQ(DVD_STATE_CANCELED, DVDGetFileInfoStatus(&fi));
  EXPECT_EQ(32u, fi.cb.transferredSize);
  EXPECT_EQ(DVD_STATE_END, DVDGetDriveStatus());
}

TEST_F(DvdTest, SlowModePacesTransfers) {
  static Aligned buf;
  DVDFileInfo fi;
  ASSERT_TRUE(DVDOpen("/data/a.bin", &fi));
  hostDvdSetSlowMode(64 * 1024);
  // 3008 is the file's 3000 bytes rounded up to 94 blocks of 32.
  ASSERT_TRUE(DVDReadAsync(&fi, buf.bytes, 3008, 0, nullptr));
  // 3008 bytes at 64 KiB/s take about 46 ms: the command is still running right after the start.
  EXPECT_NE(DVD_STATE_END, DVDGetFileInfoStatus(&fi));
  // Busy and waiting states are positive, so the loop ends on completion or on an error; the check
  // after it tells which.
  while (DVDGetFileInfoStatus(&fi) > 0) {
  }
  EXPECT_EQ(DVD_STATE_END, DVDGetFileInfoStatus(&fi));
  std::string want = pattern(3000);
  EXPECT_EQ(0, memcmp(buf.bytes, want.data(), 3000));
  DVDClose(&fi);
}

}  // namespace

// DVDCancel ends a read that a thread waits for in DVDReadPrio: the waiter returns -1 and the
// drive stops before the call returns.
TEST_F(DvdTest, CancelEndsABlockedSyncRead) {
  // These are static because the thread's function is a lambda without captures, as a plain
  // function pointer requires. result starts at 1, so a later -1 must come from the reader.
  static std::vector<unsigned char> big(1 << 20);
  static DVDFileInfo fi;
  static std::atomic<s32> result{1};
  // The suite's scan is already done, so the new file needs another one before it is opened.
  writeFile(gRoot + "/cancel.bin", pattern(1 << 20));
  hostDvdRescan();
  ASSERT_TRUE(DVDOpen("/cancel.bin", &fi));
  // 32 bytes a poll: the waiting reader's own polls take 32,768 round trips to the drive.
  hostDvdSetBytesPerPoll(32);
  OSThread t;
  OSCreateThread(&t, [](void*) -> void* {
    result = DVDReadPrio(&fi, big.data(), 1 << 20, 0, DVD_PRIO_NORMAL);
    return nullptr;
  }, nullptr, nullptr, 0, 16, 0);
  OSResumeThread(&t);
  // The cancel must find the read in flight. Called earlier, it would have nothing to end, and the
  // reader would then run to completion.
  while (DVDGetFileInfoStatus(&fi) != DVD_STATE_BUSY && DVDGetFileInfoStatus(&fi) != DVD_STATE_WAITING)
    OSYieldThread();
  EXPECT_EQ(0, DVDCancel(&fi.cb));
  // Joining first makes sure that the reader has stored its result.
  OSJoinThread(&t, nullptr);
  EXPECT_EQ(-1, result.load());
  EXPECT_EQ(DVD_STATE_CANCELED, DVDGetFileInfoStatus(&fi));
  EXPECT_EQ(0, DVDCancel(&fi.cb)) << "nothing in flight: nothing to do";
  hostDvdSetBytesPerPoll(0);
  // Cancelling ends the request, not the open file, so the same DVDFileInfo can be read again.
  EXPECT_EQ(64, DVDRead(&fi, big.data(), 64, 0)) << "the file reads on";
  DVDClose(&fi);
}
