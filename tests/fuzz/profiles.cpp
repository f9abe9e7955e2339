// The save profiles read from internal flash: the input is the bytes of "prof02.dat" (the other
// profiles and the banner are good files), checked by the save set-up and loaded by
// KalvoProfiles::LoadProfiles, with no dialogs defined (a damaged set is not used). Oracle: the
// second record holds the input's bytes 4 to 8,108 exactly when the input is a whole profile file
// of version 2, and is untouched otherwise.
#include <string.h>

#include <filesystem>
#include <fstream>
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

void startFlash() {
  if (!gHome.empty())
    return;
  HostSettings s = *hostSettings();
  snprintf(s.nand, sizeof(s.nand), "%s/nand", fuzz::discRoot().c_str());
  hostSetSettings(&s);
  hostNandReset();
  NANDInit();
  gHome = std::string(hostNandRoot()) + NAND_HOME_DIR;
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

  memset(KalvoProfiles::smRecords, 0xA5, sizeof(KalvoProfiles::smRecords));
  FlashStream::smSizeCheckState = 0;
  Vector<FlashStreamEntry> entries;
  for (const char* name : KalvoProfiles::FILENAMES)
    entries.push_back(FlashStreamEntry{name, KalvoProfiles::FileSize});
  FlashStream::init(entries);
  KalvoProfiles::LoadProfiles();

  const bool whole = size == KalvoProfiles::FileSize && data[0] == 2 && data[1] == 0 &&
                     data[2] == 0 && data[3] == 0;
  const U8* record = KalvoProfiles::smRecords[1];
  bool ok = true;
  if (whole)
    ok = memcmp(record, data + 4, KalvoProfiles::RecordSize) == 0;
  else
    for (U32 i = 0; i < KalvoProfiles::RecordSize && ok; i++)
      ok = record[i] == 0xA5;
  if (!ok) {
    fprintf(stderr, "fuzz: profiles: record 2 does not match a %s input of %zu bytes\n",
            whole ? "whole" : "refused", size);
    abort();
  }
  return 0;
}
