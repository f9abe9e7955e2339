// Fuzz target: ".tpl" binding. The input is a whole file, placed 32-byte aligned in arena memory.
// A bound file's every texture and palette must lie inside the input; each texture is loaded
// through GX and its level 0 decoded at two corners.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "fuzzVerdict.h"
#include "sdk/gd/gpu.h"
#include "sdk/gx/gx.h"
#include "sdk/tpl/tpl.h"
#include "tests/sdk/gd/arenaAlloc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const u32 kBuf = 1u << 20;
  static u8* buf = (u8*)testArenaAlloc(kBuf);
  static bool started = false;
  if (!started) {
    started = true;
    GXInit(testArenaAlloc(64 * 1024), 64 * 1024);
  }
  if (size > kBuf) return 0;
  memcpy(buf, data, size);
  TPLPalette* pal = reinterpret_cast<TPLPalette*>(buf);
  const bool bound = TPLBind(pal, (u32)size);
  fuzz::verdict(bound);
  if (!bound) {
    if (TPLGet(pal, 0) || !TPLGetLastError()[0]) __builtin_trap();
    return 0;
  }
  u32 n = TPLGetCount(pal);
  for (u32 id = 0; id < n && id < 64; ++id) {
    TPLDescriptor* d = TPLGet(pal, id);
    const TPLHeader* h = d->textureHeader;
    u32 bytes = GXGetTexBufferSize(h->width, h->height, h->format, h->minFilter >= 2 ? GX_TRUE : GX_FALSE, h->maxLOD);
    if (h->data < buf || h->data + bytes > buf + size) __builtin_trap();
    if (d->CLUTHeader) {
      const TPLClutHeader* c = d->CLUTHeader;
      if (c->data < buf || c->data + 2u * c->numEntries > buf + size) __builtin_trap();
    }
    GXTexObj obj;
    TPLGetGXTexObjFromPalette(pal, &obj, id);
    GXLoadTexObj(&obj, GX_TEXMAP0);
    GXDrawDone();
    (void)gdPeekTexel(hostGxGpu(), 0, 0, 0, 0);
    (void)gdPeekTexel(hostGxGpu(), 0, 0, h->width - 1u, h->height - 1u);
  }
  TPLUnbind(pal);
  return 0;
}
