// Fuzz target: the software GPU's command decoder. The input is a command stream run on one
// context twice: as a called list (a cut command is a fault) and as FIFO bytes (a cut command
// waits). The context is made once; its state carries over between inputs, as a real stream's
// would, and every input must leave it usable. A second context runs the same bytes in two
// pieces (a FIFO span that wraps the ring, cut where the input's hash says): it must decode them
// exactly as the first does the joined bytes, so both contexts' counters stay equal.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "sdk/gd/gpu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static GdGpu* gpu = gdCreate();
  static GdGpu* split = gdCreate();
  if (!gpu || !split || size > (1u << 20)) return 0;
  gdRun(gpu, data, (u32)size, FALSE);
  u32 used = gdRun(gpu, data, (u32)size, TRUE);
  if (used > size) __builtin_trap();
  (void)gdPeekColor(gpu, 0, 0);
  u32 hash = 2166136261u;  // FNV-1a of the input picks the cut: any byte may be a command's
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  const u32 cut = (u32)(hash % (size + 1));
  const u8* b = data + cut;
  u32 n = (u32)size - cut;
  if (gdRunSplit(split, data, cut, b, n, FALSE) != size) __builtin_trap();
  if (gdRunSplit(split, data, cut, b, n, TRUE) != used) __builtin_trap();
  if (memcmp(gdGetCounters(gpu), gdGetCounters(split), sizeof(GdCounters)) != 0) __builtin_trap();
  return 0;
}
