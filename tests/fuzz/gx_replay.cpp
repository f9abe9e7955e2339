// Fuzz target: the command-recording player behind tools/gxplay. The input is a recording; it is
// replayed on a fresh GPU context (its memory records land in this process's arenas, which a
// fuzz build leaves to them: engine allocations go to the host heap) and every frame it marks is
// turned to RGB. Any input must end in one of the three results, without a fault.
#include <stddef.h>
#include <stdint.h>

#include "sdk/gx/gx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char message[128];
  u32 r = hostGxReplay(data, size, [](u32, const u8*, u32, u32, void*) {}, nullptr, message, sizeof message);
  if (r > HOST_GX_REPLAY_BAD || message[0] == 0) __builtin_trap();  // every result says why
  return 0;
}
