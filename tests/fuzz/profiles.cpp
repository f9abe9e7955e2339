// The save profiles read from internal flash: the input is the bytes of "prof02.dat" (the other
// profiles and the banner are good files), checked by the save set-up and loaded into a store by
// KalvoProfiles::LoadProfiles, with no dialogs defined (a damaged set is not used). Then every
// getter of the second profile is called at every index and one past each range, and the profile
// is saved again. Oracle: the second record holds the input's bytes 4 to 8,108 exactly when the
// input is a whole profile file of version 2 and holds the defaults otherwise; reading changes no
// byte of it; the save goes through exactly when the file had its size, and writes version 2,
// the record as held (padding included) and zeros.
#include <string.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzzHarness.h"
#include "kalvo/kalvoProfiles.h"
#include "sdk/nand/nand.h"
#include "shell/flashStream.h"

namespace {

std::string gHome;

void putFile(const char* name, const uint8_t* data, size_t size) {
  std::ofstream(gHome + "/" + name, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

std::string getFile(const char* name) {
  std::ifstream in(gHome + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void startFlash() {
  if (!gHome.empty())
    return;
  HostSettings s = *hostSettings();
  snprintf(s.nand, sizeof(s.nand), "%s/nand", fuzz::discRoot().c_str());
  hostSetSettings(&s);
  hostNandReset();
  NANDInit();
  gHome = std::string(hostNandRoot()) + NAND_HOME_DIR;
  KalvoProfiles::installFlashHooks();
}

[[noreturn]] void fail(const char* what, size_t size) {
  fprintf(stderr, "fuzz: profiles: %s (input of %zu bytes)\n", what, size);
  abort();
}

// Every getter over every index and one past each range (and the 8-bit wrap, 256 as 0); the sum
// keeps the calls from being dropped.
S64 readAll(const KalvoProfiles& p) {
  S64 sum = p.GetMusicVolume() + p.GetSoundVolume() + p.GetVoiceVolume() + p.GetLanguage() +
            p.IsCityTutorialDisabled() + p.IsOrderTutorialDisabled();
  char name[SProfile::NameSize];
  p.GetPlayerName(name);
  sum += S64(strlen(name));
  for (U32 c = 0; c <= SProfile::CityCount; c++) {
    sum += p.AreNewTrophiesAvailable(U8(c)) + p.IsIntroductionVideoDisabled(U8(c));
    for (U32 t = 0; t <= SProfile::TrophyCount; t++)
      sum += p.IsTrophyUnlocked(U8(c), U8(t));
    for (U32 o = 0; o <= SProfile::OrderCount; o++) {
      sum += p.IsOrderUnlocked(U8(c), U8(o)) + p.IsOrderVisited(U8(c), U8(o)) +
             p.IsOpeningVideoDisabled(U8(c), U8(o)) + p.IsEndingVideoDisabled(U8(c), U8(o)) +
             p.GetOrderRank(U8(c), U8(o));
      for (U32 t = 0; t <= SProfile::TaskCount; t++)
        sum += p.GetTaskScore(U8(c), U8(o), U8(t)) + p.GetTaskRank(U8(c), U8(o), U8(t));
    }
  }
  for (U32 g = 0; g <= SProfile::OddJobGroupCount; g++)
    for (U32 j = 0; j <= SProfile::OddJobCount; j++)
      sum += p.IsOddJobUnlocked(U8(g), U8(j)) + p.GetOddJobTime(U8(g), U8(j)) +
             p.GetOddJobRank(U8(g), U8(j));
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  startFlash();
  static uint8_t zeros[61600];
  putFile("prof01.dat", zeros, 32768);
  putFile("prof03.dat", zeros, 32768);
  putFile("banner.bin", zeros, sizeof(zeros));
  putFile("prof02.dat", data, size);

  KalvoProfiles* store = new KalvoProfiles;
  FlashStream::smSizeCheckState = 0;
  g_needFlashInit = true;
  flashStreamDeferredInit();

  const bool whole = size == KalvoProfiles::FileSize && data[0] == 2 && data[1] == 0 &&
                     data[2] == 0 && data[3] == 0;
  const SProfile& record = store->GetProfile(1);
  static const SProfile defaults;
  const U8* want = whole ? data + 4 : defaults.bytes();
  if (memcmp(record.bytes(), want, SProfile::Size) != 0)
    fail(whole ? "the second record is not the file's" : "a refused file changed the record", size);
  if (store->GetActiveProfile() != 0)
    fail("profile 0 is not active after the load", size);

  store->SetActiveProfile(1);
  volatile S64 sum = readAll(*store);
  (void)sum;
  if (memcmp(record.bytes(), want, SProfile::Size) != 0)
    fail("reading the fields changed the record", size);

  // The save set-up refuses a file of another size (damaged set, no dialogs): flash is not used.
  const bool usable = size == KalvoProfiles::FileSize;
  if (store->SaveActiveProfile() != usable)
    fail(usable ? "the save failed" : "a save went through with flash given up", size);
  if (usable) {
    const std::string saved = getFile("prof02.dat");
    std::string expected(KalvoProfiles::FileSize, '\0');
    expected[0] = 2;
    memcpy(expected.data() + 4, want, SProfile::Size);
    if (saved != expected)
      fail("the saved file is not version 2, the record and zeros", size);
  }
  delete store;
  return 0;
}
