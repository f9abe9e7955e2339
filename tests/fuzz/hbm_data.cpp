// Fuzz target: the home-button menu's data files (sdk/hbm). The first byte selects the file the
// rest of the input stands for (0 layout archive, 1 message table, 2 configuration, 3 speaker
// sounds, 4 menu sounds through HBMCreateSound); the other files are small valid ones. A created
// menu must give labels of 1-31 bytes and selections 1-99, and run a frame with a feed.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "fuzzVerdict.h"
#include "sdk/hbm/hbm.h"

namespace {

void check(bool ok) {
  if (!ok)
    abort();
}

const char kMessages[] = "#KHBM messages 1\nmenu,Menu,Menu,Menue,Menu,Menu,Menu,Menu\n"
                         "reset,Reset,Reset,Neustart,Redemarrer,Reiniciar,Riavvia,Opnieuw\n";
const char kConfig[] = "#KHBM config 1\ncursor=16\n";
// Two buttons: "Menu" (1) at (64, 200)-(288, 280), "Reset" (2) at (352, 200)-(576, 280).
const uint8_t kLayout[48] = {'K', 'H', 'B', 'L', 1, 0, 2, 0, 48, 0, 0, 0,
                             40, 110, 200, 230, 90, 170, 250, 240, 255, 255, 255, 255,
                             64, 0, 200, 0, 32, 1, 24, 1, 1, 0, 0, 0,
                             96, 1, 200, 0, 64, 2, 24, 1, 2, 0, 1, 0};
const uint8_t kSounds[16] = {'K', 'H', 'B', 'S', 1, 0, 0, 0, 12, 0, 0, 0};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20))
    return 0;
  static std::vector<uint8_t> work(128 * 1024);
  // The file's bytes in a buffer of exactly their length, so reads past it are seen.
  std::vector<uint8_t> file(data + 1, data + size);
  const uint8_t which = data[0] % 5;
  if (which == 4) {
    const BOOL ok = HBMCreateSound(file.data(), uint32_t(file.size()), work.data(), uint32_t(work.size()));
    check(ok || HBMGetLastError()[0]);
    HBMDeleteSound();
    return 0;
  }
  HBMDataInfo info = {};
  info.layoutBuf = which == 0 ? file.data() : kLayout;
  info.layoutSize = which == 0 ? uint32_t(file.size()) : sizeof kLayout;
  info.msgBuf = which == 1 ? file.data() : reinterpret_cast<const uint8_t*>(kMessages);
  info.msgSize = which == 1 ? uint32_t(file.size()) : sizeof kMessages - 1;
  info.configBuf = which == 2 ? file.data() : reinterpret_cast<const uint8_t*>(kConfig);
  info.configBufSize = which == 2 ? uint32_t(file.size()) : sizeof kConfig - 1;
  info.spkSeBuf = which == 3 ? file.data() : kSounds;
  info.spkSeSize = which == 3 ? uint32_t(file.size()) : 12;
  info.mem = work.data();
  info.memSize = uint32_t(work.size());
  info.region = size % 8;
  const bool created = HBMCreate(&info);
  fuzz::verdict(created);
  if (!created) {
    check(HBMGetLastError()[0] && !HBMGetButtonLabel(0) && HBMCalc(nullptr) == 0);
    return 0;
  }
  for (uint32_t i = 0; i < HBM_MAX_BUTTONS; i++) {
    const char* label = HBMGetButtonLabel(i);
    if (!label)
      break;
    const size_t n = strlen(label);
    const s32 selection = HBMGetButtonSelection(i);
    check(n >= 1 && n <= 31 && selection >= 1 && selection <= 99);
  }
  HBMInit();
  KPADStatus sample = {};
  sample.trig = 0x0800;
  sample.dpd_valid_fg = 2;
  HBMControllerData feed = {};
  feed.wiiCon[0] = {&sample, -0.45f, 0.0f, 0};
  const s32 selection = HBMCalc(&feed);
  check(selection == -1 || (selection >= 1 && selection <= 99));
  HBMDelete();
  return 0;
}
