// The save files in internal flash through FlashStream on a flash folder made by the test, with
// results injected into the flash stand-in and scripted answers to the message boxes (every box's
// kind, title and text is recorded). Each test runs in its own process, so the static state of
// the checks starts at 0 every time.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/consoleLink.h"
#include "platform/wiiPlatform.h"
#include "sdk/host/host.h"
#include "sdk/nand/nand.h"
#include "sdk/os/os.h"
#include "shell/flashStream.h"
#include "shell/shellServices.h"
#include "tests/sdk/nand/nandTestFolder.h"

namespace {

struct Box {
  std::string kind, title, text;
  bool operator==(const Box& o) const {
    return kind == o.kind && title == o.title && text == o.text;
  }
};
std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << "{" << b.kind << ", \"" << b.title << "\", \"" << b.text << "\"}";
}

std::vector<Box> gBoxes;
std::deque<S32> gAnswers;  // for yes/no boxes, in order; an empty queue answers 0 (no box)
std::vector<std::string> gLog;
bool gEchoBoxes = false;  // death tests: print each box, since the records die with the child
bool gCanSaveCleared = false;

void record(const char* kind, const char* title, const char* text) {
  gBoxes.push_back({kind, title ? title : "", text ? text : ""});
  if (gEchoBoxes)
    fprintf(stderr, "box %s: %s\n", kind, text);
}

const ShellMessageBoxes kScripted = {
    [](const char* title, const char* text) -> S32 {
      record("ok", title, text);
      return 1;
    },
    [](const char* title, const char* text) -> S32 {
      record("yesno", title, text);
      if (gAnswers.empty())
        return 0;
      S32 a = gAnswers.front();
      gAnswers.pop_front();
      return a;
    },
    // A popup that never closes asks its text again and again; this one gives up after three.
    [](const char* title, const char* (*textFunction)()) {
      const char* text = textFunction();
      record("popup", title, text);
      for (int i = 0; i < 2 && text; i++)
        EXPECT_STREQ(text, textFunction());
    },
};

const char* const kProfiles[] = {"prof01.dat", "prof02.dat", "prof03.dat"};
const char kNoSpace[] =
    "There is not enough available space in the Wii System Memory.\nCreate 2 blocks of free "
    "space by either moving data to an SD Card or deleting data on the Data Management Screen.";
const char kNoEntries[] =
    "There is not enough available space in the Wii System Memory.\nEither move data to an SD "
    "Card or delete data on the Data Management Screen.";
const char kCorrupt[] = "The Gadro file cannot be used because the data is corrupted.";
const char kDamaged[] = "The Wii System Memory has been damaged. Please refer to the Wii "
                        "Operations Manual for details.";

std::string gHome;  // host path of the home directory

std::string hostFile(const std::string& name) { return readHostFile(gHome + "/" + name); }

void putHostFile(const std::string& name, const std::string& data) {
  ASSERT_TRUE(writeHostFile(gHome + "/" + name, data));
}

Vector<FlashStreamEntry> profiles() {
  Vector<FlashStreamEntry> v;
  for (const char* n : kProfiles)
    v.push_back(FlashStreamEntry{n, 32768});
  return v;
}

bool initProfiles() {
  Vector<FlashStreamEntry> v = profiles();
  return FlashStream::init(v);
}

// A complete, good set of save files made by a first run, then the checks back at "not run".
void makeGoodSet() {
  FlashStream::smSizeCheckState = 0;
  ASSERT_TRUE(initProfiles());
  FlashStream::smSizeCheckState = 0;
  gBoxes.clear();
}

void expectFreshSet() {
  for (const char* n : kProfiles)
    EXPECT_EQ(std::string(32768, '\0'), hostFile(n)) << n;
  EXPECT_EQ(std::string(61600, '\0'), hostFile("banner.bin"));
}

bool logged(const std::string& part) {
  for (const std::string& l : gLog)
    if (l.find(part) != std::string::npos)
      return true;
  return false;
}

class FlashStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Earlier tests in this process may have run the checks or left records behind.
    FlashStream::smSizeCheckState = 0;
    FlashStream::smEntryList.clear();
    gBoxes.clear();
    gAnswers.clear();
    gLog.clear();
    gCanSaveCleared = false;
    gHome = useNewNandFolder("kalvo-flash");
    shellSetMessageBoxes(&kScripted);
    static const FlashProfileHooks hooks = {kProfiles, 3, 32768, [] { gCanSaveCleared = true; },
                                            nullptr};
    flashSetProfileHooks(&hooks);
    Con::setPrintTap([](ConsoleLogEntry::Level, const char* line) { gLog.push_back(line); });
  }
  void TearDown() override {
    Con::setPrintTap(nullptr);
    shellSetMessageBoxes(nullptr);
    removeNandFolder();
    flashSetProfileHooks(nullptr);
    FlashStream::smSizeCheckState = 0;
    FlashStream::smEntryList.clear();
  }
};

TEST_F(FlashStreamTest, AFreshConsoleGetsFourZeroFilledFiles) {
  EXPECT_TRUE(initProfiles());
  EXPECT_EQ(1, FlashStream::smSizeCheckState);
  EXPECT_TRUE(gBoxes.empty());
  expectFreshSet();
  ASSERT_EQ(4u, FlashStream::smEntryList.size());
  EXPECT_STREQ("banner.bin", FlashStream::smEntryList[3].name);
  EXPECT_EQ(61600u, FlashStream::smEntryList[3].size);
  // A second set-up finds them good and shows nothing.
  FlashStream::smSizeCheckState = 0;
  EXPECT_TRUE(initProfiles());
  EXPECT_TRUE(gBoxes.empty());
}

TEST_F(FlashStreamTest, NoRoomOnAFreshConsoleOffersToContinueWithoutSaving) {
  // The four files need 10 blocks of 16,384 bytes and 4 entries: short in the title's share, or
  // on the host folder's file system (the whole flash).
  struct Case {
    const char* what;
    u32 blocks, inodes;
    s64 folderBytes, folderFiles;
    const char* text;
  } cases[] = {
      {"9 blocks free", 9, 100, -1, -1, kNoSpace},
      {"3 entries free", 100, 3, -1, -1, kNoEntries},
      {"a full host folder", 65536, 4096, 0, -1, kNoSpace},
      {"a host folder a byte short", 65536, 4096, 10 * 16384 - 1, 100, kNoSpace},
      {"a host folder with 3 entries free", 65536, 4096, 1 << 30, 3, kNoEntries},
  };
  for (const Case& c : cases) {
    FlashStream::smSizeCheckState = 0;
    gBoxes.clear();
    gCanSaveCleared = false;
    hostNandSetFreeSpace(c.blocks, c.inodes);
    hostNandSetFolderFreeSpace(c.folderBytes, c.folderFiles);
    // "Continue without saving": no, "Return to the Data Management Screen": no, then yes.
    gAnswers = {2, 2, 1};
    EXPECT_FALSE(initProfiles()) << c.what;
    EXPECT_EQ((std::vector<Box>{{"ok", "Gadro", c.text},
                                {"yesno", "Gadro", "Continue without saving"},
                                {"yesno", "Gadro", "Return to the Data Management Screen"},
                                {"yesno", "Gadro", "Continue without saving"}}),
              gBoxes)
        << c.what;
    EXPECT_TRUE(gCanSaveCleared) << c.what;
    EXPECT_EQ(2, FlashStream::smSizeCheckState) << c.what;
    EXPECT_EQ("<missing>", hostFile("prof01.dat")) << c.what;
  }
  // Flash is not used for the rest of the run: every open fails quietly, no dialog again.
  gBoxes.clear();
  gLog.clear();
  FlashStream s;
  EXPECT_FALSE(s.open("prof01.dat", Stream::Read));
  EXPECT_TRUE(logged("FlashStream::open - size check failed, can't access flash"));
  EXPECT_FALSE(initProfiles());
  EXPECT_TRUE(gBoxes.empty());
}

TEST_F(FlashStreamTest, AHostFolderWithExactlyTheRoomNeededIsRoom) {
  hostNandSetFolderFreeSpace(10 * 16384, 4);
  EXPECT_TRUE(initProfiles());
  EXPECT_TRUE(gBoxes.empty());
  expectFreshSet();
}

TEST_F(FlashStreamTest, NoRoomCanLeaveForTheDataManagementScreen) {
  // A fork of a process whose sdk threads may hold the interrupt lock can hang: the child runs in
  // a fresh process instead.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  hostNandSetFreeSpace(9, 100);
  gAnswers = {2, 1};
  gEchoBoxes = true;
  EXPECT_EXIT(initProfiles(), ::testing::ExitedWithCode(OS_EXIT_STATUS_RETURN_TO_DATA_MANAGER),
              "box yesno: Return to the Data Management Screen");
}

TEST_F(FlashStreamTest, APartialOrWrongSizedSetIsCorrupt) {
  struct Case {
    const char* what;
    void (*damage)();
  } cases[] = {
      {"only prof02.dat missing", [] { unlink((gHome + "/prof02.dat").c_str()); }},
      {"a profile of 32,767 bytes", [] { putHostFile("prof02.dat", std::string(32767, 'x')); }},
      {"a failed open", [] { hostNandFailNext(NAND_HOST_OP_OPEN, "prof03.dat", -64); }},
  };
  for (const Case& c : cases) {
    makeGoodSet();
    c.damage();
    const std::string before = hostFile("prof02.dat");
    gAnswers = {1};  // "Continue without saving/loading"
    EXPECT_FALSE(initProfiles()) << c.what;
    EXPECT_EQ((std::vector<Box>{{"ok", "Gadro", kCorrupt},
                                {"yesno", "Gadro", "Continue without saving/loading"}}),
              gBoxes)
        << c.what;
    EXPECT_EQ(2, FlashStream::smSizeCheckState) << c.what;
    EXPECT_EQ(before, hostFile("prof02.dat")) << c.what;
    putHostFile("prof02.dat", std::string(32768, '\0'));
    hostNandReset();
  }
}

TEST_F(FlashStreamTest, DeletingACorruptSetMakesItAnewInTheHomeDirectoryOnly) {
  makeGoodSet();
  putHostFile("prof01.dat", std::string(32767, 'x'));
  putHostFile("extra.dat", "left by an older version");
  ASSERT_EQ(NAND_RESULT_OK, NANDCreate("/title/00010000/keep.dat", 0x30, 0));
  // Continue without saving: no; Delete file: no (the dialog starts again); then no, yes.
  gAnswers = {2, 2, 2, 1};
  EXPECT_TRUE(initProfiles());
  EXPECT_EQ(1, FlashStream::smSizeCheckState);
  EXPECT_EQ(6u, gBoxes.size());
  EXPECT_EQ((Box{"yesno", "Gadro", "Delete file"}), gBoxes.back());
  expectFreshSet();
  EXPECT_EQ("<missing>", hostFile("extra.dat"));
  u8 type;
  EXPECT_EQ(NAND_RESULT_OK, NANDGetType("/title/00010000/keep.dat", &type));
  EXPECT_TRUE(logged("Deleting extra.dat..."));
}

TEST_F(FlashStreamTest, ReCreationFailingShowsTheDamagedMemoryPopupWithTheButtonsOff) {
  makeGoodSet();
  putHostFile("prof03.dat", "short");
  hostNandFailNext(NAND_HOST_OP_CREATE, "prof02.dat", NAND_RESULT_MAXBLOCKS);
  gAnswers = {2, 1};
  OSSetPowerCallback(_powerButton);
  OSSetResetCallback(_resetButton);
  EXPECT_FALSE(initProfiles());
  ASSERT_EQ(4u, gBoxes.size());
  EXPECT_EQ((Box{"popup", "Gadro", kDamaged}), gBoxes.back());
  EXPECT_EQ(2, FlashStream::smSizeCheckState);
  // The buttons do nothing now.
  hostPressPower();
  hostPressReset();
  EXPECT_EQ(WII_SHUTDOWN_NONE, g_shutdownState);
  EXPECT_NE((OSPowerCallback)_powerButton, OSSetPowerCallback(nullptr));
}

TEST_F(FlashStreamTest, AMissingDialogCountsAsContinueWithoutSaving) {
  makeGoodSet();
  putHostFile("prof02.dat", "short");
  // Boxes that cannot be shown answer 0, as the real ones do with no dialog defined (another
  // suite of this binary may have loaded the disc's dialogs, so the real ones are not used here).
  static const ShellMessageBoxes kNoDialogs = {[](const char*, const char*) { return S32(0); },
                                               [](const char*, const char*) { return S32(0); },
                                               [](const char*, const char* (*)()) {}};
  shellSetMessageBoxes(&kNoDialogs);
  EXPECT_FALSE(initProfiles());
  EXPECT_EQ(2, FlashStream::smSizeCheckState);
  EXPECT_TRUE(logged("FlashStream - no message box for \"Continue without saving/loading\""));
  EXPECT_EQ("short", hostFile("prof02.dat"));
}

TEST_F(FlashStreamTest, OpenFindsDeclaredNamesWithoutCaseAndStillOpensOthers) {
  EXPECT_FALSE(FlashStream().open("prof01.dat", Stream::Read));
  EXPECT_TRUE(logged("need to run FlashStream::init before accessing flash"));
  ASSERT_TRUE(initProfiles());
  gLog.clear();
  {
    FlashStream s;
    ASSERT_TRUE(s.open("PROF01.DAT", Stream::ReadWrite));
    EXPECT_FALSE(logged("was not specified"));
    EXPECT_EQ(32768u, s.getStreamSize());  // the declared file, not a new "PROF01.DAT"
    EXPECT_TRUE(s.hasCapability(Stream::ReadCapability));
    EXPECT_TRUE(s.hasCapability(Stream::WriteCapability));
  }
  {
    FlashStream s;
    ASSERT_TRUE(s.open("notes.dat", Stream::Write));
    EXPECT_TRUE(logged("FlashStream::open - notes.dat was not specified in FlashStream::init"));
    EXPECT_TRUE(logged("-> WARNING: file doesn't exist (check FlashStream::init)"));
    EXPECT_EQ(0u, s.getStreamSize());
    EXPECT_TRUE(s.write(5, "hello"));
  }
  EXPECT_EQ("hello", hostFile("notes.dat"));
  EXPECT_EQ("<missing>", hostFile("PROF01.DAT"));
  {
    FlashStream s;
    ASSERT_TRUE(s.open("sub/notes.dat", Stream::Write));  // its directory is made
    FlashStream t;
    ASSERT_TRUE(t.open("sub/more.dat", Stream::Write));   // the directory exists already
  }
  EXPECT_TRUE(gBoxes.empty());
}

TEST_F(FlashStreamTest, ReadsWritesAndPositions) {
  ASSERT_TRUE(initProfiles());
  FlashStream s;
  ASSERT_TRUE(s.open("prof01.dat", Stream::Write));
  EXPECT_FALSE(s.setPosition(s.getStreamSize()));
  EXPECT_EQ(Stream::UnknownError, s.getStatus());
  EXPECT_TRUE(s.setPosition(32767));
  char byte;
  EXPECT_FALSE(s.read(1, &byte));
  EXPECT_EQ(Stream::IllegalCall, s.getStatus());
  EXPECT_TRUE(s.write(U8(0x7f)));
  EXPECT_EQ(32768u, s.getPosition());
  s.close();
  EXPECT_EQ('\x7f', hostFile("prof01.dat")[32767]);

  ASSERT_TRUE(s.open("prof01.dat", Stream::Read));
  EXPECT_FALSE(s.write(1, "x"));
  EXPECT_EQ(Stream::IllegalCall, s.getStatus());
  // A read past the end: what the file holds, zeros after it, EOS and false.
  s.setStatus(Stream::Ok);
  ASSERT_TRUE(s.setPosition(32766));
  char buf[8];
  memset(buf, 'z', sizeof(buf));
  EXPECT_FALSE(s.read(sizeof(buf), buf));
  EXPECT_EQ(Stream::EOS, s.getStatus());
  EXPECT_EQ(0, memcmp(buf, "\0\x7f\0\0\0\0\0\0", 8));
  EXPECT_EQ(32768u, s.getPosition());
  s.close();

  // A write the flash refuses with a result that has no dialog reports the failure.
  ASSERT_TRUE(s.open("prof02.dat", Stream::ReadWrite));
  hostNandFailNext(NAND_HOST_OP_WRITE, "prof02.dat", NAND_RESULT_UNKNOWN);
  EXPECT_FALSE(s.write(4, "abcd"));
  EXPECT_EQ(Stream::UnknownError, s.getStatus());
  EXPECT_EQ(0u, s.getPosition());
  // Writing past the declared size warns when the file is closed.
  ASSERT_TRUE(s.setPosition(32767));
  EXPECT_TRUE(s.write(2, "ab"));
  gLog.clear();
  s.close();
  EXPECT_TRUE(logged("FlashStream - prof02.dat changed size from 32768 to 32769"));
  EXPECT_TRUE(gBoxes.empty());
}

TEST_F(FlashStreamTest, OpeningACorruptFileRunsTheCorruptionDialog) {
  ASSERT_TRUE(initProfiles());
  putHostFile("prof01.dat", std::string(32768, 'x'));
  hostNandFailNext(NAND_HOST_OP_OPEN, "prof01.dat", NAND_RESULT_AUTHENTICATION);
  gAnswers = {2, 1};  // delete the files and make them anew
  FlashStream s;
  EXPECT_TRUE(s.open("prof01.dat", Stream::Read));
  EXPECT_EQ(3u, gBoxes.size());
  expectFreshSet();
  s.close();
  hostNandFailNext(NAND_HOST_OP_OPEN, "prof01.dat", NAND_RESULT_ECC_CRIT);
  gAnswers = {1};  // continue without saving/loading
  EXPECT_FALSE(s.open("prof01.dat", Stream::Read));
  EXPECT_EQ(2, FlashStream::smSizeCheckState);
}

TEST_F(FlashStreamTest, FailedTransfersReachShowError) {
  struct Case {
    s32 result;
    const char* shown;
  } cases[] = {
      {NAND_RESULT_ECC_CRIT, "box ok: The Gadro file cannot be used"},
      {NAND_RESULT_AUTHENTICATION, "box ok: The Gadro file cannot be used"},
      {NAND_RESULT_CORRUPT, "box popup: The Wii System Memory has been damaged"},
      {NAND_RESULT_MAXBLOCKS, "box popup: The Wii System Memory has been damaged"},
      {NAND_RESULT_MAXFILES, "box popup: The Wii System Memory has been damaged"},
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // as above
  ASSERT_TRUE(initProfiles());
  gEchoBoxes = true;
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          FlashStream s;
          s.open("prof01.dat", Stream::Read);
          hostNandFailNext(NAND_HOST_OP_READ, "prof01.dat", c.result);
          char buf[4];
          s.read(4, buf);
        },
        ::testing::ExitedWithCode(OS_EXIT_STATUS_RETURN_TO_MENU), c.shown)
        << c.result;
  }
  // Any other result: no dialog, the status only.
  FlashStream s;
  ASSERT_TRUE(s.open("prof01.dat", Stream::Read));
  hostNandFailNext(NAND_HOST_OP_READ, "prof01.dat", NAND_RESULT_BUSY);
  char buf[4];
  EXPECT_FALSE(s.read(4, buf));
  EXPECT_EQ(Stream::UnknownError, s.getStatus());
  EXPECT_TRUE(gBoxes.empty());
}

}  // namespace
