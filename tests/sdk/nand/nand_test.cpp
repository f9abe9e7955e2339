// The flash stand-in on a folder made by the test: confinement of every path, the file calls,
// the atomic replace of written files, listings, the space check, injected results and the banner
// record's byte layout.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/host/host.h"
#include "sdk/nand/nand.h"
#include "tests/sdk/nand/nandTestFolder.h"

namespace {

std::string gBase;  // holds "nand" (the flash folder) and "outside"
std::string gHome;  // the home directory's host path

// Lists the home directory in two calls: with a null buffer NANDReadDir only gives the count, with
// a buffer it fills in up to `n` names.
std::vector<std::string> listHome() {
  u32 n = 0;
  EXPECT_EQ(NAND_RESULT_OK, NANDReadDir(NAND_HOME_DIR, nullptr, &n));
  // Room for the longest name and its terminator per entry. The extra byte keeps the vector from
  // being empty when n is 0, since a null data() would ask for the count again.
  std::vector<char> names(n * (NAND_MAX_NAME + 1) + 1);
  EXPECT_EQ(NAND_RESULT_OK, NANDReadDir(NAND_HOME_DIR, names.data(), &n));
  std::vector<std::string> out;
  const char* p = names.data();
  // The names lie back to back, each ended by a zero byte, so the next one starts strlen + 1 bytes
  // further on.
  for (u32 i = 0; i < n; i++, p += strlen(p) + 1)
    out.push_back(p);
  return out;
}

// Writes `data` over the start of an existing file and commits it by closing. The file must have
// been created before. Opening does not cut it, so shorter data leaves the old tail in place.
s32 save(const char* name, const std::string& data) {
  NANDFileInfo f;
  s32 rc = NANDOpen(name, &f, NAND_ACCESS_RW);
  if (rc != NAND_RESULT_OK)
    return rc;
  rc = NANDWrite(&f, data.data(), (u32)data.size());
  s32 closed = NANDClose(&f);
  // A successful write gives a byte count, so only a negative value is an error to pass on. The
  // file is closed in both cases, and after a good write the result of the close, which does the
  // commit, is what counts.
  return rc < 0 ? rc : closed;
}

// The flash folder is made once for the suite, and each test starts with an empty home directory
// in it. What a test puts beside the flash folder, under gBase, stays until the suite ends.
class NandTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gHome = useNewNandFolder("kalvo-nand");
    // Goes through the flash folder and up again, so this path resolves only while that folder
    // exists. SetUp therefore clears the home directory and leaves the root alone.
    gBase = std::string(hostNandRoot()) + "/..";
    mkdir((gBase + "/outside").c_str(), 0700);
  }
  static void TearDownTestSuite() { removeNandFolder(); }
  void SetUp() override {
    hostNandReset();
    ASSERT_EQ(0, system(("rm -rf '" + gHome + "' && mkdir -p '" + gHome + "'").c_str()));
    ASSERT_EQ(NAND_RESULT_OK, NANDInit());
  }
};

TEST_F(NandTest, InitMakesTheFolderAndHomeDirectory) {
  struct stat st;
  // Asks the host directly, so the check does not depend on the NAND calls under test.
  ASSERT_EQ(0, stat(gHome.c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  char home[NAND_MAX_PATH], cur[NAND_MAX_PATH];
  NANDGetHomeDir(home);
  NANDGetCurrentDir(cur);
  EXPECT_STREQ(NAND_HOME_DIR, home);
  EXPECT_STREQ(home, cur);
}

// A flash folder that cannot be written is said once on standard error, with the folder and the
// reason: the game itself shows only its "corrupted data" text.
TEST_F(NandTest, AnUnwritableFolderIsToldOnce) {
  const HostSettings saved = *hostSettings();
  // A plain file in the place of a parent directory makes the folder impossible to create for
  // every user, root included.
  const std::string file = gBase + "/plainFile";
  ASSERT_TRUE(writeHostFile(file, "x"));
  struct Case {
    std::string folder;
    s32 init;
    const char* reason;
  };
  std::vector<Case> cases = {{file + "/nand", NAND_RESULT_UNKNOWN, "Not a directory"}};
  const std::string readOnly = gBase + "/readOnly";
  if (geteuid() != 0) {  // the owner of every folder writes anywhere: no read-only case as root
    mkdir(readOnly.c_str(), 0700);
    cases.push_back({readOnly, NAND_RESULT_UNKNOWN, "Permission denied"});
    chmod(readOnly.c_str(), 0500);
  }
  for (const Case& c : cases) {
    HostSettings s = saved;
    snprintf(s.nand, sizeof(s.nand), "%s", c.folder.c_str());
    hostSetSettings(&s);
    hostNandReset();
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.init, NANDInit()) << c.folder;
    // The second call must fail in the same way but print nothing: the captured text is compared
    // as a whole, so a repeated message would break the match.
    EXPECT_EQ(c.init, NANDInit()) << c.folder;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "kalvo: the flash folder \"" + c.folder + "\" cannot be written: " +
                        c.reason + "\n");
  }
  chmod(readOnly.c_str(), 0700);
  // The saved settings go back before the reset and NANDInit, which must find the suite's own
  // folder again. Later tests use it too.
  hostSetSettings(&saved);
  hostNandReset();
  testing::internal::CaptureStderr();
  EXPECT_EQ(NAND_RESULT_OK, NANDInit());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a writable folder is not told";
}

TEST_F(NandTest, EveryPathStaysInsideTheFolder) {
  symlink((gBase + "/outside").c_str(), (gHome + "/link").c_str());
  // The target does not exist. A create that followed this link would make "x" in the outside
  // folder, which the check after the loop would find.
  symlink((gBase + "/outside/x").c_str(), (gHome + "/flink").c_str());
  const std::string longName = "abcdefghijklm";               // 13 bytes
  const std::string longPath = "/" + std::string(63, 'a');    // 64 bytes
  // Each path breaks one rule. The relative path of three 12-byte names is only 38 bytes long and
  // each name is allowed; it becomes too long once the home directory is put in front. The last
  // case is well formed and fails just because its parent does not exist.
  struct Case {
    const char* what;
    std::string path;
    s32 expected;
  } cases[] = {
      {"parent", "../escape", NAND_RESULT_INVALID},
      {"parent inside", "/title/../title/x", NAND_RESULT_INVALID},
      {"dot", "./x", NAND_RESULT_INVALID},
      {"empty component", "a//b", NAND_RESULT_INVALID},
      {"link to a directory outside", "link/x", NAND_RESULT_INVALID},
      {"link to a file outside", "flink", NAND_RESULT_INVALID},
      {"name of 13 bytes", longName, NAND_RESULT_INVALID},
      {"path of 64 bytes", longPath, NAND_RESULT_INVALID},
      {"relative path too long once absolute", "bbbbbbbbbbbb/cccccccccccc/dddddddddddd",
       NAND_RESULT_INVALID},
      {"through a missing directory", "nodir/x", NAND_RESULT_NOEXISTS},
  };
  for (const Case& c : cases) {
    // Creating must give the exact code. For NANDGetType it is enough that the path is refused.
    EXPECT_EQ(c.expected, NANDCreate(c.path.c_str(), 0x30, 0)) << c.what;
    u8 type;
    EXPECT_NE(NAND_RESULT_OK, NANDGetType(c.path.c_str(), &type)) << c.what;
  }
  EXPECT_EQ(NAND_RESULT_INVALID, NANDCreate(nullptr, 0x30, 0));
  // Nothing was made outside, and the absolute name of the outside folder is just a NAND name.
  EXPECT_EQ("<missing>", readHostFile(gBase + "/outside/x"));
  EXPECT_EQ(NAND_RESULT_OK, NANDCreate("abcdefghijkl", 0x30, 0));  // 12 bytes is allowed
}

TEST_F(NandTest, FilesCreateOpenReadWriteSeekAndDelete) {
  EXPECT_EQ(NAND_RESULT_OK, NANDCreate("prof01.dat", 0x30, 0));
  EXPECT_EQ(NAND_RESULT_EXISTS, NANDCreate("prof01.dat", 0x30, 0));
  u8 type = 0;
  EXPECT_EQ(NAND_RESULT_OK, NANDGetType(NAND_HOME_DIR "/prof01.dat", &type));
  EXPECT_EQ(NAND_TYPE_FILE, type);
  EXPECT_EQ(NAND_RESULT_NOEXISTS, NANDGetType("PROF01.DAT", &type));  // byte-exact names
  NANDFileInfo f;
  ASSERT_EQ(NAND_RESULT_OK, NANDOpen("prof01.dat", &f, NAND_ACCESS_RW));
  EXPECT_EQ(10, NANDWrite(&f, "0123456789", 10));
  u32 len = 0;
  EXPECT_EQ(NAND_RESULT_OK, NANDGetLength(&f, &len));
  EXPECT_EQ(10u, len);
  // A seek returns the new position, so the read below starts at the fifth byte and finds 6 of the
  // 32 bytes it asks for.
  EXPECT_EQ(4, NANDSeek(&f, 4, NAND_SEEK_SET));
  char buf[32] = {};
  EXPECT_EQ(6, NANDRead(&f, buf, 32));  // short at the end
  EXPECT_STREQ("456789", buf);
  // Position 11 lies past the end of the 10-byte file and is refused; position 10, the end itself,
  // is reached by the next seek.
  EXPECT_EQ(NAND_RESULT_INVALID, NANDSeek(&f, 11, NAND_SEEK_SET));
  EXPECT_EQ(10, NANDSeek(&f, 0, NAND_SEEK_END));
  EXPECT_EQ(NAND_RESULT_OK, NANDClose(&f));
  // A closed file info no longer stands for an open file, so a second close is refused.
  EXPECT_EQ(NAND_RESULT_INVALID, NANDClose(&f));
  EXPECT_EQ("0123456789", readHostFile(gHome + "/prof01.dat"));

  ASSERT_EQ(NAND_RESULT_OK, NANDOpen("prof01.dat", &f, NAND_ACCESS_READ));
  // The access given at open decides which calls work: no write on a file opened for reading, and
  // below no read on one opened for writing.
  EXPECT_EQ(NAND_RESULT_ACCESS, NANDWrite(&f, "x", 1));
  EXPECT_EQ(NAND_RESULT_OK, NANDClose(&f));
  ASSERT_EQ(NAND_RESULT_OK, NANDOpen("prof01.dat", &f, NAND_ACCESS_WRITE));
  EXPECT_EQ(NAND_RESULT_ACCESS, NANDRead(&f, buf, 1));
  EXPECT_EQ(NAND_RESULT_OK, NANDClose(&f));
  EXPECT_EQ(NAND_RESULT_INVALID, NANDOpen("prof01.dat", &f, 0));
  EXPECT_EQ(NAND_RESULT_NOEXISTS, NANDOpen("missing", &f, NAND_ACCESS_READ));

  EXPECT_EQ(NAND_RESULT_OK, NANDCreateDir("sub", 0x30, 0));
  EXPECT_EQ(NAND_RESULT_INVALID, NANDOpen("sub", &f, NAND_ACCESS_READ));
  EXPECT_EQ(NAND_RESULT_OK, NANDCreate("sub/inner", 0x30, 0));
  EXPECT_EQ(NAND_RESULT_OK, NANDDelete("sub"));  // with what it holds
  EXPECT_EQ(NAND_RESULT_NOEXISTS, NANDDelete("sub"));
  EXPECT_EQ(NAND_RESULT_OK, NANDDelete("prof01.dat"));
  // The root itself cannot be deleted.
  EXPECT_EQ(NAND_RESULT_INVALID, NANDDelete("/"));
}

TEST_F(NandTest, AWrittenFileChangesOnlyWhenClosed) {
  ASSERT_EQ(NAND_RESULT_OK, NANDCreate("save.dat", 0x30, 0));
  ASSERT_EQ(NAND_RESULT_OK, save("save.dat", "old bytes"));
  NANDFileInfo f;
  ASSERT_EQ(NAND_RESULT_OK, NANDOpen("save.dat", &f, NAND_ACCESS_RW));
  // Replaces the first three of nine bytes in the private copy; the other six, " bytes", come from
  // the stored file.
  EXPECT_EQ(3, NANDWrite(&f, "NEW", 3));
  char buf[16] = {};
  NANDSeek(&f, 0, NAND_SEEK_SET);
  EXPECT_EQ(9, NANDRead(&f, buf, sizeof(buf)));  // the open file sees its own writes
  EXPECT_STREQ("NEW bytes", buf);
  EXPECT_EQ("old bytes", readHostFile(gHome + "/save.dat"));  // the stored file does not yet
  EXPECT_EQ(std::vector<std::string>{"save.dat"}, listHome());  // the private copy is not listed
  EXPECT_EQ(NAND_RESULT_OK, NANDClose(&f));
  EXPECT_EQ("NEW bytes", readHostFile(gHome + "/save.dat"));
  EXPECT_EQ(std::vector<std::string>{"save.dat"}, listHome());

  // Two writers of one file: each close commits its own whole copy; the last one stays.
  NANDFileInfo a, b;
  ASSERT_EQ(NAND_RESULT_OK, NANDOpen("save.dat", &a, NAND_ACCESS_WRITE));
  ASSERT_EQ(NAND_RESULT_OK, NANDOpen("save.dat", &b, NAND_ACCESS_WRITE));
  EXPECT_EQ(1, NANDWrite(&a, "A", 1));
  EXPECT_EQ(1, NANDWrite(&b, "B", 1));
  // Both writers changed the first byte of "NEW bytes" before either closed. The first close
  // stores "AEW bytes", and the second replaces it with "BEW bytes": the commits are not merged.
  EXPECT_EQ(NAND_RESULT_OK, NANDClose(&a));
  EXPECT_EQ("AEW bytes", readHostFile(gHome + "/save.dat"));
  EXPECT_EQ(NAND_RESULT_OK, NANDClose(&b));
  EXPECT_EQ("BEW bytes", readHostFile(gHome + "/save.dat"));
  // Puts the content back directly on the host, because the part below expects "NEW bytes" to
  // survive.
  ASSERT_TRUE(writeHostFile(gHome + "/save.dat", "NEW bytes"));

  // A failed close keeps the old file and leaves no private copy.
  ASSERT_EQ(NAND_RESULT_OK, NANDOpen("save.dat", &f, NAND_ACCESS_RW));
  EXPECT_EQ(3, NANDWrite(&f, "bad", 3));
  // Arranged after the write, so that the close of this file is the call that fails.
  hostNandFailNext(NAND_HOST_OP_CLOSE, "save.dat", NAND_RESULT_CORRUPT);
  EXPECT_EQ(NAND_RESULT_CORRUPT, NANDClose(&f));
  EXPECT_EQ("NEW bytes", readHostFile(gHome + "/save.dat"));
  // Counts on the host with ls -A, which shows hidden names as well. NANDReadDir leaves private
  // copies out and could not reveal one left behind.
  EXPECT_EQ(0, system(("test $(ls -A '" + gHome + "' | wc -l) -eq 1").c_str()));
}

TEST_F(NandTest, ACrashAtEveryCommitStepLeavesTheOldOrTheNewFile) {
  ASSERT_EQ(NAND_RESULT_OK, NANDCreate("save.dat", 0x30, 0));
  ASSERT_EQ(NAND_RESULT_OK, save("save.dat", std::string(40000, 'o')));
  for (int step = NAND_HOST_STEP_COPY_WRITTEN; step < NAND_HOST_STEP_COUNT; step++) {
    // Read anew for each step, because the steps from the rename on leave the new content in the
    // file.
    const std::string before = readHostFile(gHome + "/save.dat");
    // Each step writes its own letter, 40000 times, so a file mixed from two contents would equal
    // neither string.
    const std::string next(40000, (char)('a' + step));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      hostNandCrashAtCommitStep((NANDHostCommitStep)step, 42);
      save("save.dat", next);
      // Reached only when the crash did not happen; the parent then sees 0 instead of 42. _exit
      // skips the exit handlers and the buffered output inherited from the test program.
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(42, WEXITSTATUS(status)) << "step " << step;
    const std::string after = readHostFile(gHome + "/save.dat");
    // The rename is the dividing line: a process ended before it leaves the old file, one ended at
    // or after it leaves the new one.
    EXPECT_TRUE(after == (step >= NAND_HOST_STEP_RENAMED ? next : before)) << "step " << step;
    // A later start removes the killed process's private copy.
    hostNandReset();
    NANDInit();
    EXPECT_EQ(0, system(("test $(ls -A '" + gHome + "' | wc -l) -eq 1").c_str())) << step;
  }
}

// Entries of the home directory on the host, private copies included.
int hostEntries() {
  int n = 0;
  if (DIR* d = opendir(gHome.c_str())) {
    // Counts every entry except the two that readdir gives for the directory itself and its
    // parent.
    while (dirent* de = readdir(d))
      n += strcmp(de->d_name, ".") != 0 && strcmp(de->d_name, "..") != 0;
    closedir(d);
  }
  return n;
}

TEST_F(NandTest, ACreatedFileIsMadeByItsFirstClose) {
  // Until then this process sees it as the empty file it is; the host folder holds no such file.
  ASSERT_EQ(NAND_RESULT_OK, NANDCreate("new.dat", 0x30, 0));
  // The name is taken as soon as NANDCreate returns, for files and directories alike, although the
  // host has no such file yet.
  EXPECT_EQ(NAND_RESULT_EXISTS, NANDCreate("new.dat", 0x30, 0));
  EXPECT_EQ(NAND_RESULT_EXISTS, NANDCreateDir("new.dat", 0x30, 0));
  u8 type = 0;
  EXPECT_EQ(NAND_RESULT_OK, NANDGetType("new.dat", &type));
  EXPECT_EQ(NAND_TYPE_FILE, type);
  EXPECT_EQ(std::vector<std::string>{"new.dat"}, listHome());
  EXPECT_EQ("<missing>", readHostFile(gHome + "/new.dat"));
  NANDFileInfo f;
  ASSERT_EQ(NAND_RESULT_OK, NANDOpen("new.dat", &f, NAND_ACCESS_RW));
  // Starts at 99 so that a length of 0 must have been written by the call.
  u32 len = 99;
  EXPECT_EQ(NAND_RESULT_OK, NANDGetLength(&f, &len));
  EXPECT_EQ(0u, len);
  EXPECT_EQ(4, NANDWrite(&f, "data", 4));
  EXPECT_EQ("<missing>", readHostFile(gHome + "/new.dat"));
  EXPECT_EQ(NAND_RESULT_OK, NANDClose(&f));
  EXPECT_EQ("data", readHostFile(gHome + "/new.dat"));
  EXPECT_EQ(1, hostEntries());  // no private copy left

  // Closed without a write: committed empty.
  ASSERT_EQ(NAND_RESULT_OK, NANDCreate("empty.dat", 0x30, 0));
  // Opened only for reading: the close still has to make the file.
  ASSERT_EQ(NAND_RESULT_OK, NANDOpen("empty.dat", &f, NAND_ACCESS_READ));
  EXPECT_EQ(NAND_RESULT_OK, NANDClose(&f));
  // An empty string means an empty file; readHostFile would return "<missing>" if there were none.
  EXPECT_EQ("", readHostFile(gHome + "/empty.dat"));
  // Deleted before any close, alone or with its directory; dropped by a reset.
  ASSERT_EQ(NAND_RESULT_OK, NANDCreate("gone.dat", 0x30, 0));
  EXPECT_EQ(NAND_RESULT_OK, NANDDelete("gone.dat"));
  EXPECT_EQ(NAND_RESULT_NOEXISTS, NANDGetType("gone.dat", &type));
  ASSERT_EQ(NAND_RESULT_OK, NANDCreateDir("sub", 0x30, 0));
  ASSERT_EQ(NAND_RESULT_OK, NANDCreate("sub/in.dat", 0x30, 0));
  EXPECT_EQ(NAND_RESULT_OK, NANDDelete("sub"));
  // A new directory of the same name must not bring back the file that was waiting in the deleted
  // one.
  EXPECT_EQ(NAND_RESULT_OK, NANDCreateDir("sub", 0x30, 0));
  EXPECT_EQ(NAND_RESULT_NOEXISTS, NANDGetType("sub/in.dat", &type));
  ASSERT_EQ(NAND_RESULT_OK, NANDCreate("dropped.dat", 0x30, 0));
  // Reset without a close: "dropped.dat" existed only in this process and is gone, while the
  // committed files stay.
  hostNandReset();
  EXPECT_EQ(NAND_RESULT_NOEXISTS, NANDGetType("dropped.dat", &type));
  EXPECT_EQ((std::vector<std::string>{"empty.dat", "new.dat", "sub"}), listHome());
  EXPECT_EQ(3, hostEntries());
}

TEST_F(NandTest, AProcessEndedWhileMakingAFileLeavesNoneOrAWholeOne) {
  // Ended before the close (step NONE), or at each commit step of the first close.
  const std::string data(40000, 'w');
  // Begins one case earlier than the commit steps: with NONE the child ends by itself after the
  // write, before any close.
  for (int step = NAND_HOST_STEP_NONE; step < NAND_HOST_STEP_COUNT; step++) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      hostNandCrashAtCommitStep((NANDHostCommitStep)step, 42);
      NANDFileInfo f;
      // A failed preparation ends with status 1, so it cannot be mistaken for the expected 42.
      if (NANDCreate("made.dat", 0x30, 0) != NAND_RESULT_OK ||
          NANDOpen("made.dat", &f, NAND_ACCESS_RW) != NAND_RESULT_OK ||
          NANDWrite(&f, data.data(), (u32)data.size()) != (s32)data.size())
        _exit(1);
      if (step == NAND_HOST_STEP_NONE)
        _exit(42);
      NANDClose(&f);
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(42, WEXITSTATUS(status)) << "step " << step;
    const bool renamed = step >= NAND_HOST_STEP_RENAMED;
    // There is no old file to fall back on here, so before the rename the name must not exist at
    // all, not even as an empty or partial file.
    EXPECT_EQ(renamed ? data : "<missing>", readHostFile(gHome + "/made.dat")) << "step " << step;
    // A later start removes what the ended process left behind.
    hostNandReset();
    NANDInit();
    EXPECT_EQ(renamed ? 1 : 0, hostEntries()) << "step " << step;
    // Clears the name so that NANDCreate in the next round does not answer EXISTS. The result is
    // ignored because the earlier steps leave no file to delete.
    NANDDelete("made.dat");
  }
}

TEST_F(NandTest, TheSpaceCheckSeesTheHostFolder) {
  // The title's share out of the way, the answer is the host folder's file system's.
  hostNandSetFreeSpace(0xFFFFFFFFu, 0xFFFFFFFFu);
  struct statvfs vfs;
  ASSERT_EQ(0, statvfs(hostNandRoot(), &vfs));
  // f_bavail counts units of f_frsize bytes. With 1000 units of 4096 bytes, 4096000 / 16384 gives
  // 250 whole blocks. The cast comes first so that the product is computed in 64 bits.
  const u64 freeBlocks = (u64)vfs.f_bavail * vfs.f_frsize / NAND_BLOCK_SIZE;
  ASSERT_GT(freeBlocks, 2u) << "the test folder's file system is full";
  u32 answer = 99;
  // Halved and doubled: other processes write on the same file system meanwhile.
  EXPECT_EQ(NAND_RESULT_OK, NANDCheck((u32)std::min<u64>(freeBlocks / 2, 0xFFFFFFFFu), 1, &answer));
  EXPECT_EQ(0u, answer);
  EXPECT_EQ(NAND_RESULT_OK,
            NANDCheck((u32)std::min<u64>(freeBlocks * 2 + 2, 0xFFFFFFFFu), 1, &answer));
  EXPECT_EQ((u32)NAND_CHECK_SYS_NO_SPACE, answer);

  // The first pair is what the folder has free, the second what is asked for. With 10 * 16384 +
  // 16383 bytes free, one byte short of 11 blocks, only 10 count, so asking for 11 fails. An entry
  // count of -1 means no limit, and asking for nothing fits even when nothing is free.
  struct Case {
    s64 bytes, files;
    u32 blocks, inodes;
    u32 answer;
  } cases[] = {
      {10 * 16384, 4, 10, 4, 0},
      {10 * 16384, 4, 11, 4, NAND_CHECK_SYS_NO_SPACE},
      {10 * 16384 + 16383, 4, 11, 4, NAND_CHECK_SYS_NO_SPACE},  // whole blocks only
      {10 * 16384, 4, 10, 5, NAND_CHECK_SYS_NO_INODES},
      {0, -1, 1, 100000, NAND_CHECK_SYS_NO_SPACE},  // no limit on entries
      {0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    hostNandSetFolderFreeSpace(c.bytes, c.files);
    // Set to a value no case expects, so an answer left over from the previous case cannot pass.
    answer = 99;
    EXPECT_EQ(NAND_RESULT_OK, NANDCheck(c.blocks, c.inodes, &answer));
    EXPECT_EQ(c.answer, answer) << c.bytes << " bytes, " << c.files << " entries free; asked "
                                << c.blocks << " blocks, " << c.inodes << " entries";
  }
  // Both shares short: both kinds of bit.
  hostNandSetFreeSpace(9, 100);
  // The title's share has 9 blocks and the folder none, against 10 asked for. The entries suffice
  // in both, so just the two space bits are set.
  hostNandSetFolderFreeSpace(0, -1);
  EXPECT_EQ(NAND_RESULT_OK, NANDCheck(10, 4, &answer));
  EXPECT_EQ((u32)(NAND_CHECK_HOME_NO_SPACE | NAND_CHECK_SYS_NO_SPACE), answer);
}

TEST_F(NandTest, ListingsCountAndNameEntriesInOrder) {
  // Created out of order on purpose: the listing must come back sorted by name.
  for (const char* n : {"prof02.dat", "banner.bin", "prof01.dat"})
    ASSERT_EQ(NAND_RESULT_OK, NANDCreate(n, 0x30, 0));
  ASSERT_TRUE(writeHostFile(gHome + "/a-host-name-too-long", "x"));  // not a NAND name: never listed
  EXPECT_EQ((std::vector<std::string>{"banner.bin", "prof01.dat", "prof02.dat"}), listHome());
  char names[2 * 13];
  // On input the number of names the buffer may receive, on output the number written. With 1,
  // only the first of the three names is stored.
  u32 n = 1;
  EXPECT_EQ(NAND_RESULT_OK, NANDReadDir(NAND_HOME_DIR, names, &n));
  EXPECT_EQ(1u, n);
  EXPECT_STREQ("banner.bin", names);
  EXPECT_EQ(NAND_RESULT_OK, NANDChangeDir("/title"));
  // A dot is refused here as in any other path, even though it would name the current directory.
  // The plain name below is looked up from "/title".
  EXPECT_EQ(NAND_RESULT_INVALID, NANDReadDir(".", nullptr, &n));
  EXPECT_EQ(NAND_RESULT_OK, NANDReadDir("00010000", nullptr, &n));
  EXPECT_EQ(1u, n);
  EXPECT_EQ(NAND_RESULT_NOEXISTS, NANDChangeDir("nowhere"));
}

TEST_F(NandTest, TheSpaceCheckAndInjectedResults) {
  u32 answer = 99;
  EXPECT_EQ(NAND_RESULT_OK, NANDCheck(10, 4, &answer));
  EXPECT_EQ(0u, answer);
  // One block fewer than the 10 asked for, with just enough entries; the next pair has blocks to
  // spare and one entry too few.
  hostNandSetFreeSpace(9, 4);
  EXPECT_EQ(NAND_RESULT_OK, NANDCheck(10, 4, &answer));
  EXPECT_EQ((u32)NAND_CHECK_HOME_NO_SPACE, answer);
  hostNandSetFreeSpace(100, 3);
  EXPECT_EQ(NAND_RESULT_OK, NANDCheck(10, 4, &answer));
  EXPECT_EQ((u32)NAND_CHECK_HOME_NO_INODES, answer);

  ASSERT_EQ(NAND_RESULT_OK, NANDCreate("a.dat", 0x30, 0));
  ASSERT_EQ(NAND_RESULT_OK, NANDCreate("b.dat", 0x30, 0));
  // An injected result waits for a matching call: the same operation and, when one is given, the
  // same file name. The open of "a.dat" below therefore leaves this one in place for "b.dat".
  hostNandFailNext(NAND_HOST_OP_OPEN, "b.dat", NAND_RESULT_ECC_CRIT);
  hostNandFailNext(NAND_HOST_OP_WRITE, "", NAND_RESULT_MAXBLOCKS);
  NANDFileInfo f;
  ASSERT_EQ(NAND_RESULT_OK, NANDOpen("a.dat", &f, NAND_ACCESS_RW));  // other name: not taken
  EXPECT_EQ(NAND_RESULT_MAXBLOCKS, NANDWrite(&f, "x", 1));           // any name
  EXPECT_EQ(1, NANDWrite(&f, "x", 1));                               // used once
  NANDClose(&f);
  EXPECT_EQ(NAND_RESULT_ECC_CRIT, NANDOpen("b.dat", &f, NAND_ACCESS_READ));
  // The injected result was used up by the call before, so the same open now succeeds.
  EXPECT_EQ(NAND_RESULT_OK, NANDOpen("b.dat", &f, NAND_ACCESS_READ));
  NANDClose(&f);
  hostNandFailNext(NAND_HOST_OP_GET_TYPE, "a.dat", NAND_RESULT_AUTHENTICATION);
  u8 type;
  EXPECT_EQ(NAND_RESULT_AUTHENTICATION, NANDGetType("a.dat", &type));
  EXPECT_STREQ("NAND: injected result -15", NANDHostGetLastError());
}

TEST_F(NandTest, TheBannerRecordIsBigEndianBytes) {
  static_assert(sizeof(NANDBanner) == NAND_BANNER_SIZE, "banner record size");
  NANDBanner* b = (NANDBanner*)malloc(sizeof(NANDBanner));
  // Filled with a nonzero pattern, so any byte that NANDInitBanner leaves unset shows up in the
  // checks for zero.
  memset(b, 0xee, sizeof(*b));
  // Forty letters are more than the title field takes: 31 are kept and the last of its 32 units
  // stays 0.
  std::vector<u16> title(40, 'T');
  title.push_back(0);
  const u16 comment[] = {0x20AC, 'c', 0};
  NANDInitBanner(b, 0x10, title.data(), comment);
  const u8* raw = (const u8*)b;
  // The value 0x10 is stored in four bytes with the highest first: 00 00 00 10.
  EXPECT_EQ(0, memcmp(raw, "KBNR\0\0\0\x10", 8));
  for (int i = 0; i < 31; i++)
    EXPECT_EQ(0, memcmp(raw + 32 + 2 * i, "\0T", 2)) << i;
  EXPECT_EQ(0, memcmp(raw + 32 + 62, "\0\0", 2));  // unit 31 is always 0
  // The title takes 32 units of 2 bytes from offset 32, so the comment starts at 96. Its first
  // unit, 0x20AC, must appear as the bytes 20 AC whatever the host's byte order.
  EXPECT_EQ(0, memcmp(raw + 96, "\x20\xac\0c\0\0", 6));
  // The comment field ends at 96 + 64 = 160, and the rest of the record must be zero.
  for (size_t i = 160; i < sizeof(*b); i++)
    ASSERT_EQ(0, raw[i]) << i;
  free(b);
}

}  // namespace
