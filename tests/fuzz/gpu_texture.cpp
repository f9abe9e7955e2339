// Fuzz target: texture decoding. Input: fmt:u8 (low 4 bits), w-1:u16 and h-1:u16 (low 10 bits,
// little-endian), maxlod:u8 (1/16 levels; mips when nonzero), palette format:u8, then the bytes
// that stand in memory for the image and, at the same address, the palette (16384 entries are
// loaded). Every level is decoded through the cache and read at its corners and centre; the
// image may be too short for its size, which must be refused, never read past.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "sdk/gd/gpu.h"
#include "sdk/os/os.h"
#include "tests/sdk/gd/arenaAlloc.h"

namespace {
void bp(GdGpu* g, u32 reg, u32 value) {
  u8 cmd[5] = {0x61};
  u32 word = reg << 24 | (value & 0xFFFFFF);
  memcpy(cmd + 1, &word, 4);
  gdRun(g, cmd, 5, FALSE);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static GdGpu* gpu = gdCreate();
  // Arena memory for the image; its end is the arena's end as far as the input is concerned
  // because the image is placed so that it finishes at the end of the buffer.
  static const u32 kBuf = 1u << 20;
  static u8* buf = (u8*)testArenaAlloc(kBuf);
  if (!gpu || size < 7 || size - 7 > kBuf) return 0;
  u32 fmt = data[0] & 15, w1 = (data[1] | data[2] << 8) & 1023, h1 = (data[3] | data[4] << 8) & 1023;
  u32 maxlod = data[5], pf = data[6] & 3;
  u32 n = (u32)size - 7;
  u8* img = buf + ((kBuf - n) & ~31u);
  memcpy(img, data + 7, n);
  u32 phys = OSCachedToPhysical(img);
  bp(gpu, 0x66, 0xFFFF);
  bp(gpu, 0x64, phys >> 5);
  bp(gpu, 0x65, 1024u << 10);
  bp(gpu, 0x80, (maxlod ? 2u : 0u) << 5);
  bp(gpu, 0x84, maxlod << 8);
  bp(gpu, 0x88, w1 | h1 << 10 | fmt << 20);
  bp(gpu, 0x94, phys >> 5);
  bp(gpu, 0x98, pf << 10);
  for (u32 l = 0, w = w1 + 1, h = h1 + 1; l < 11; ++l, w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) {
    (void)gdPeekTexel(gpu, 0, l, 0, 0);
    (void)gdPeekTexel(gpu, 0, l, w - 1, h - 1);
    (void)gdPeekTexel(gpu, 0, l, w / 2, h / 2);
  }
  return 0;
}
