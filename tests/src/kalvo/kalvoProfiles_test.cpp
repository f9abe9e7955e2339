// The save profiles: the record's layout against the file format's offsets, the store's rules
// that the program's runs do not reach, loading and saving through the shell's save set-up on a
// flash folder made by the test (damaged records, failed writes and commits, the can-save flag),
// and which store the save set-up reaches.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kalvo/kalvoProfiles.h"
#include "kalvoTestEnv.h"
#include "platform/wiiPlatform.h"
#include "sdk/nand/nand.h"
#include "shell/flashStream.h"
#include "shell/shellServices.h"
#include "tests/sdk/nand/nandTestFolder.h"

namespace {

constexpr U32 kRecordAt = 4;  // the record's offset in its file

// A profile file: version word (little-endian), the record, zeros to 32,768 bytes.
std::string profileFile(U32 version, const U8* record) {
  std::string file(KalvoProfiles::FileSize, '\0');
  for (U32 i = 0; i < 4; i++)
    file[i] = char(version >> (8 * i));
  memcpy(file.data() + kRecordAt, record, SProfile::Size);
  return file;
}

class ProfilesTest : public KalvoTest {
protected:
  void SetUp() override {
    KalvoTest::SetUp();
    mHome = useNewNandFolder("kalvo-profiles");
    KalvoProfiles::installFlashHooks();
    FlashStream::smSizeCheckState = 0;
  }
  void TearDown() override {
    shellSetMessageBoxes(nullptr);
    removeNandFolder();
    FlashStream::smSizeCheckState = 0;
    FlashStream::smEntryList.clear();
    KalvoTest::TearDown();
  }
  // The save set-up a script's FlashStreamInit asks for, as the platform step runs it.
  static void setUpFlash() {
    g_needFlashInit = true;
    flashStreamDeferredInit();
  }
  std::string file(const char* name) const { return readHostFile(mHome + "/" + name); }
  bool putFile(const char* name, const std::string& data) const {
    return writeHostFile(mHome + "/" + name, data);
  }

  std::string mHome;
};

// Every field's offset at a few indices, written from the file format's tables (not from the
// field table the code uses), and each field's size.
TEST(ProfileRecord, FieldsLieAtTheFileFormatsOffsets) {
  struct Case {
    SProfile::Field field;
    U32 a, b, c;
    U32 offset;
    U32 size;
  } cases[] = {
      {SProfile::PlayerName, 0, 0, 0, 0, 32},
      {SProfile::MusicVolume, 0, 0, 0, 32, 1},
      {SProfile::SoundVolume, 0, 0, 0, 33, 1},
      {SProfile::VoiceVolume, 0, 0, 0, 34, 1},
      {SProfile::Language, 0, 0, 0, 35, 1},
      {SProfile::OrderRank, 0, 0, 0, 36, 1},
      {SProfile::OrderRank, 2, 13, 0, 36 + 2 * 2368 + 13 * 168, 1},
      {SProfile::OrderUnlocked, 1, 0, 0, 2405, 1},
      {SProfile::OrderUnlocked, 2, 0, 0, 4773, 1},
      {SProfile::OrderVisited, 1, 5, 0, 36 + 2368 + 5 * 168 + 2, 1},
      {SProfile::OpeningVideoDisabled, 0, 1, 0, 36 + 168 + 3, 1},
      {SProfile::EndingVideoDisabled, 2, 2, 0, 36 + 2 * 2368 + 2 * 168 + 4, 1},
      {SProfile::TaskScore, 0, 0, 0, 44, 4},
      {SProfile::TaskScore, 2, 13, 19, 36 + 2 * 2368 + 13 * 168 + 8 + 19 * 8, 4},
      {SProfile::TaskRank, 1, 3, 7, 36 + 2368 + 3 * 168 + 8 + 7 * 8 + 4, 1},
      {SProfile::TrophyUnlocked, 0, 0, 0, 36 + 2352, 1},
      {SProfile::TrophyUnlocked, 2, 13, 0, 36 + 2 * 2368 + 2352 + 13, 1},
      {SProfile::NewTrophiesAvailable, 1, 0, 0, 36 + 2368 + 2366, 1},
      {SProfile::IntroductionVideoDisabled, 2, 0, 0, 36 + 2 * 2368 + 2367, 1},
      {SProfile::OddJobUnlocked, 0, 0, 0, 7140, 1},
      {SProfile::OddJobUnlocked, 1, 0, 0, 7380, 1},
      {SProfile::OddJobUnlocked, 3, 0, 0, 7860, 1},
      {SProfile::OddJobTime, 3, 19, 0, 7140 + 3 * 240 + 19 * 12 + 4, 4},
      {SProfile::OddJobRank, 2, 4, 0, 7140 + 2 * 240 + 4 * 12 + 8, 1},
      {SProfile::CityTutorialDisabled, 0, 0, 0, 8100, 1},
      {SProfile::OrderTutorialDisabled, 0, 0, 0, 8101, 1},
  };
  for (const Case& c : cases) {
    const char* name = SProfile::smFields[c.field].name;
    EXPECT_EQ(c.offset, SProfile::offsetOf(c.field, c.a, c.b, c.c))
        << name << " at " << c.a << " " << c.b << " " << c.c;
    EXPECT_EQ(c.size, SProfile::smFields[c.field].size) << name;
  }
  // The last entry of every dimension is in range, one past it is not.
  EXPECT_TRUE(SProfile::inRange(SProfile::TaskScore, 2, 13, 19));
  EXPECT_FALSE(SProfile::inRange(SProfile::TaskScore, 3, 0, 0));
  EXPECT_FALSE(SProfile::inRange(SProfile::TaskScore, 0, 14, 0));
  EXPECT_FALSE(SProfile::inRange(SProfile::TaskScore, 0, 0, 20));
  EXPECT_FALSE(SProfile::inRange(SProfile::TrophyUnlocked, 0, 14));
  EXPECT_FALSE(SProfile::inRange(SProfile::OddJobTime, 4, 0));
  EXPECT_FALSE(SProfile::inRange(SProfile::MusicVolume, 1));
  EXPECT_EQ(8104u, sizeof(SProfile));
}

// The defaults, byte for byte: zeros except the volumes, the language and the unlocked firsts.
TEST(ProfileRecord, DefaultsAreZerosWithTheFirstOrdersAndOddJobsUnlocked) {
  std::vector<U8> want(SProfile::Size, 0);
  want[32] = 6;
  want[33] = 10;
  want[34] = 10;
  want[35] = 255;
  for (U32 offset : {37u, 2405u, 4773u, 7380u, 7620u, 7860u})
    want[offset] = 1;
  SProfile profile;
  EXPECT_EQ(0, memcmp(want.data(), profile.bytes(), SProfile::Size));
  memset(profile.bytes(), 0x77, SProfile::Size);
  profile.Reset();
  EXPECT_EQ(0, memcmp(want.data(), profile.bytes(), SProfile::Size)) << "after Reset";
}

// Words are big-endian in the record; setting a field leaves its padding as it was.
TEST(ProfileRecord, WordsAreBigEndianAndPaddingIsKept) {
  SProfile profile;
  U8* bytes = profile.bytes();
  memset(bytes + 49, 0xAB, 3);  // the padding after task (0, 0, 0)'s rank
  profile.setWord(SProfile::TaskScore, 1000);
  profile.setByte(SProfile::TaskRank, 4);
  const U8 thousand[] = {0x00, 0x00, 0x03, 0xE8, 0x04, 0xAB, 0xAB, 0xAB};
  EXPECT_EQ(0, memcmp(thousand, bytes + 44, sizeof(thousand)));
  profile.setWord(SProfile::OddJobTime, -1, 3, 19);
  const U8 minusOne[] = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(0, memcmp(minusOne, bytes + 8092, 4));
  EXPECT_EQ(-1, profile.getWord(SProfile::OddJobTime, 3, 19));
  EXPECT_EQ(1000, profile.getWord(SProfile::TaskScore));
}

TEST_F(ProfilesTest, ActiveProfileAndTrophyRules) {
  KalvoProfiles store;
  EXPECT_EQ(&store, KalvoProfiles::Instance());
  EXPECT_TRUE(store.CanSave());
  store.SetActiveProfile(2);
  EXPECT_EQ(2, store.GetActiveProfile());
  for (S32 bad : {3, -1, 256})
    store.SetActiveProfile(bad);
  EXPECT_EQ(2, store.GetActiveProfile());

  // A new trophy raises the city's flag; the same trophy again does not, and locking never
  // clears it.
  store.SetTrophyUnlocked(0, 3, true);
  EXPECT_TRUE(store.AreNewTrophiesAvailable(0));
  store.SetNewTrophiesAvailable(0, false);
  store.SetTrophyUnlocked(0, 3, true);
  EXPECT_FALSE(store.AreNewTrophiesAvailable(0));
  store.SetTrophyUnlocked(1, 0, true);
  store.SetTrophyUnlocked(1, 0, false);
  EXPECT_FALSE(store.IsTrophyUnlocked(1, 0));
  EXPECT_TRUE(store.AreNewTrophiesAvailable(1));
  store.SetTrophyUnlocked(3, 0, true);  // no such city: nothing at all
  store.SetTrophyUnlocked(2, 14, true);
  EXPECT_FALSE(store.AreNewTrophiesAvailable(2));
  const U32 city2 = 36 + 2 * 2368;
  EXPECT_EQ(0, memcmp(SProfile().bytes() + city2, store.GetProfile(2).bytes() + city2, 2368))
      << "indices out of range changed city 2";
  store.SetActiveProfile(0);
  EXPECT_FALSE(store.IsTrophyUnlocked(0, 3)) << "profile 0 untouched";
  EXPECT_FALSE(store.AreNewTrophiesAvailable(1)) << "profile 0 untouched";
}

// UnlockAll sets the unlock, visit and rank fields and keeps the rest of the record.
TEST_F(ProfilesTest, UnlockAllKeepsScoresFlagsNameAndSettings) {
  KalvoProfiles store;
  store.SetActiveProfile(1);
  store.SetPlayerName("Ana");
  store.SetMusicVolume(3);
  store.SetLanguage(2);
  store.SetTaskScore(2, 13, 19, 777);
  store.SetTaskRank(0, 4, 2, 3);
  store.SetIntroductionVideoDisabled(1, true);
  store.SetOpeningVideoDisabled(0, 0, true);
  store.SetCityTutorialDisabled(true);
  std::vector<U8> before(store.GetProfile(1).bytes(), store.GetProfile(1).bytes() + SProfile::Size);
  store.UnlockAll();

  const SProfile& p = store.GetProfile(1);
  std::vector<U8> want = before;
  for (U32 city = 0; city < 3; city++) {
    for (U32 t = 0; t < 14; t++)
      want[SProfile::offsetOf(SProfile::TrophyUnlocked, city, t)] = 1;
    for (U32 o = 0; o < 14; o++) {
      want[SProfile::offsetOf(SProfile::OrderUnlocked, city, o)] = 1;
      want[SProfile::offsetOf(SProfile::OrderVisited, city, o)] = 1;
      want[SProfile::offsetOf(SProfile::OrderRank, city, o)] = 5;
    }
  }
  for (U32 g = 0; g < 4; g++)
    for (U32 j = 0; j < 20; j++) {
      want[SProfile::offsetOf(SProfile::OddJobUnlocked, g, j)] = 1;
      memset(&want[SProfile::offsetOf(SProfile::OddJobTime, g, j)], 0, 4);
      want[SProfile::offsetOf(SProfile::OddJobRank, g, j)] = 5;
    }
  EXPECT_EQ(0, memcmp(want.data(), p.bytes(), SProfile::Size));
  EXPECT_EQ(777, store.GetTaskScore(2, 13, 19));
  EXPECT_FALSE(store.AreNewTrophiesAvailable(0)) << "the new-trophies flags stay";
  EXPECT_EQ(0, memcmp(SProfile().bytes(), store.GetProfile(0).bytes(), SProfile::Size))
      << "only the active profile";
}

// Saves and loads through the save set-up: LoadProfiles fills each profile from its file and ends
// on profile 0; a file of another version, or one whose version is written big-endian, loads
// nothing.
TEST_F(ProfilesTest, LoadProfilesReadsEachFileAndEndsOnProfileZero) {
  KalvoProfiles store;
  setUpFlash();
  EXPECT_EQ(1, FlashStream::smSizeCheckState);
  EXPECT_EQ(0, memcmp(SProfile().bytes(), store.GetProfile(0).bytes(), SProfile::Size))
      << "fresh zero-filled files keep the defaults";

  std::vector<U8> record(SProfile::Size);
  for (U32 i = 0; i < SProfile::Size; i++)
    record[i] = U8(i * 7 + 3);
  ASSERT_TRUE(putFile("prof03.dat", profileFile(2, record.data())));
  ASSERT_TRUE(putFile("prof02.dat", profileFile(0x02000000, record.data())));  // 00 00 00 02
  ASSERT_TRUE(putFile("prof01.dat", profileFile(1, record.data())));
  store.SetActiveProfile(2);
  store.LoadProfiles();
  EXPECT_EQ(0, store.GetActiveProfile());
  EXPECT_EQ(0, memcmp(record.data(), store.GetProfile(2).bytes(), SProfile::Size));
  for (U32 i = 0; i < 2; i++)
    EXPECT_EQ(0, memcmp(SProfile().bytes(), store.GetProfile(i).bytes(), SProfile::Size))
        << "profile " << i << " kept its defaults";

  store.SetActiveProfile(0);
  EXPECT_FALSE(store.LoadActiveProfile());
  store.SetActiveProfile(2);
  EXPECT_TRUE(store.LoadActiveProfile());
}

// A record the game never writes: a name without its terminating zero and boolean bytes of 2.
// The getters read it safely (31 characters, true), and a save writes its bytes back unchanged.
TEST_F(ProfilesTest, DamagedRecordReadsSafelyAndSavesBackUnchanged) {
  KalvoProfiles store;
  setUpFlash();
  SProfile damaged;
  memset(damaged.bytes(), 'N', SProfile::NameSize);
  U8* bytes = damaged.bytes();
  bytes[SProfile::offsetOf(SProfile::OrderVisited, 1, 2)] = 2;
  bytes[SProfile::offsetOf(SProfile::TrophyUnlocked, 0, 5)] = 0x80;
  bytes[SProfile::offsetOf(SProfile::CityTutorialDisabled)] = 2;
  bytes[8102] = 0xEE;  // padding
  bytes[8103] = 0x11;
  const std::string image = profileFile(2, damaged.bytes());
  ASSERT_TRUE(putFile("prof01.dat", image));
  ASSERT_TRUE(store.LoadActiveProfile());

  char name[SProfile::NameSize];
  store.GetPlayerName(name);
  EXPECT_EQ(std::string(31, 'N'), name);
  EXPECT_TRUE(store.IsOrderVisited(1, 2));
  EXPECT_TRUE(store.IsTrophyUnlocked(0, 5));
  EXPECT_TRUE(store.IsCityTutorialDisabled());
  EXPECT_EQ(0, memcmp(damaged.bytes(), store.GetProfile(0).bytes(), SProfile::Size))
      << "reading changed the record";

  ASSERT_TRUE(putFile("prof01.dat", std::string(KalvoProfiles::FileSize, '\x5a')));
  EXPECT_TRUE(store.SaveActiveProfile());
  EXPECT_EQ(image, file("prof01.dat")) << "saved back byte for byte, zeros after the record";
}

// A save reports success only when the open, every write and the commit went through; with the
// can-save flag clear nothing is touched.
TEST_F(ProfilesTest, SaveReportsEveryFailureAndLeavesTheOldFile) {
  KalvoProfiles store;
  setUpFlash();
  store.SetTaskScore(0, 0, 0, 1000);
  ASSERT_TRUE(store.SaveActiveProfile());
  const std::string saved = file("prof01.dat");
  ASSERT_EQ(size_t(KalvoProfiles::FileSize), saved.size());
  store.SetTaskScore(0, 0, 0, 5);

  struct Case {
    NANDHostOp op;
    s32 result;
    const char* what;
  } cases[] = {
      {NAND_HOST_OP_OPEN, NAND_RESULT_UNKNOWN, "open"},
      {NAND_HOST_OP_WRITE, NAND_RESULT_UNKNOWN, "write"},
      {NAND_HOST_OP_CLOSE, NAND_RESULT_UNKNOWN, "commit"},
  };
  for (const Case& c : cases) {
    hostNandFailNext(c.op, "prof01.dat", c.result);
    EXPECT_FALSE(store.SaveActiveProfile()) << c.what;
    EXPECT_EQ(saved, file("prof01.dat")) << c.what;
  }
  store.SetCanSave(false);
  EXPECT_FALSE(store.SaveActiveProfile());
  EXPECT_FALSE(store.LoadActiveProfile());
  EXPECT_EQ(saved, file("prof01.dat"));
  EXPECT_EQ(5, store.GetTaskScore(0, 0, 0)) << "a refused load leaves the record";
  store.SetCanSave(true);
  EXPECT_TRUE(store.SaveActiveProfile());
  EXPECT_NE(saved, file("prof01.dat"));
}

// The save set-up reaches the newest store; destroying an older one leaves it reachable, and
// without any store the set-up loads nothing and clears nothing.
TEST_F(ProfilesTest, SaveSetUpReachesTheNewestStore) {
  KalvoProfiles* older = new KalvoProfiles;
  KalvoProfiles* newer = new KalvoProfiles;
  delete older;
  EXPECT_EQ(newer, KalvoProfiles::Instance());
  newer->SetActiveProfile(2);
  setUpFlash();
  EXPECT_EQ(0, newer->GetActiveProfile()) << "the set-up loaded the newer store";
  delete newer;
  EXPECT_EQ(nullptr, KalvoProfiles::Instance());
  FlashStream::smSizeCheckState = 0;
  setUpFlash();  // nothing to load into
  EXPECT_EQ(1, FlashStream::smSizeCheckState);
}

// Flash given up for the run, after the no-space dialog or after the damaged-data dialog (a
// profile cut short, no dialog defined): the store can no longer save and keeps its defaults.
TEST_F(ProfilesTest, ContinuingWithoutSavingClearsTheCanSaveFlag) {
  {
    KalvoProfiles store;
    hostNandSetFreeSpace(2, 100);
    static const ShellMessageBoxes yes = {[](const char*, const char*) -> S32 { return 1; },
                                          [](const char*, const char*) -> S32 { return 1; },
                                          nullptr};
    shellSetMessageBoxes(&yes);
    setUpFlash();
    shellSetMessageBoxes(nullptr);
    EXPECT_FALSE(store.CanSave()) << "no space";
    EXPECT_EQ(2, FlashStream::smSizeCheckState);
    EXPECT_EQ(0, memcmp(SProfile().bytes(), store.GetProfile(0).bytes(), SProfile::Size));
  }
  removeNandFolder();
  mHome = useNewNandFolder("kalvo-profiles");
  FlashStream::smSizeCheckState = 0;
  {
    KalvoProfiles first;
    setUpFlash();
    ASSERT_TRUE(first.CanSave());
  }
  ASSERT_TRUE(putFile("prof02.dat", std::string(32767, '\0')));
  FlashStream::smSizeCheckState = 0;
  run("new KalvoProfiles(Profiles);");
  ASSERT_EQ("1", run("return Profiles.GetCanSave();"));
  setUpFlash();
  EXPECT_EQ("0", run("return Profiles.GetCanSave();")) << "a profile cut short";
  EXPECT_EQ("0", run("return Profiles.SaveActiveProfile();"));
  EXPECT_EQ(2, FlashStream::smSizeCheckState);
}

}  // namespace
