// Fuzz target: the software GPU's command decoder. The input is a command stream run on one
// context twice: as a called list (a cut command is a fault) and as FIFO bytes (a cut command
// waits). The context is made once; its state carries over between inputs, as a real stream's
// would, and every input must leave it usable.
#include <stddef.h>
#include <stdint.h>

#include "sdk/gd/gpu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static GdGpu* gpu = gdCreate();
  if (!gpu || size > (1u << 20)) return 0;
  gdRun(gpu, data, (u32)size, FALSE);
  u32 used = gdRun(gpu, data, (u32)size, TRUE);
  if (used > size) __builtin_trap();
  (void)gdPeekColor(gpu, 0, 0);
  return 0;
}
