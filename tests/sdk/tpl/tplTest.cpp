// ".tpl" files written by tools/tplWriter.py bind and decode to the writer's texels through GX;
// corrupt copies of them are refused with a reason and stay unbound.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../gd/arenaAlloc.h"
#include "sdk/gd/gpu.h"
#include "sdk/gx/gx.h"
#include "sdk/tpl/tpl.h"

namespace {

// Runs the Python writer once to get a texture file and the texels it should decode to, then
// checks both directions: the good file binds and samples back to those texels, and copies with
// one edit are refused. Both tests start from written, place the bytes with inArena and call
// gxStart before using texture objects. The writer's output is cached per process, while the arena
// buffer is shared and overwritten by the next inArena call.
std::vector<u8> readFile(const std::string& path) {
  std::vector<u8> b;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return b;
  u8 buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
  fclose(f);
  return b;
}

// expect holds a texture count, then for each texture its width, height and row-major texels of 4
// bytes. Both vectors stay empty when the writer fails, which the tests assert against.
struct Written {
  std::vector<u8> tpl, expect;
};

// Runs the writer on the first call and returns the cached result afterwards. After a failed run
// tpl is still empty, so the next call tries again. The temporary files are removed whether or not
// the command succeeded.
const Written& written() {
  static Written w;
  if (w.tpl.empty()) {
    const char* src = getenv("KALVO_SOURCE_DIR");
    // One pair of files per process: ctest runs this file's cases in parallel processes, and a
    // shared name let one case read the files while another was rewriting them.
    std::string base = testing::TempDir() + "tpl_" + std::to_string(getpid());
    std::string cmd = std::string(KALVO_PYTHON3 " ") + (src ? src : ".") + "/tools/tplWriter.py " + base + ".tpl " + base + ".expect";
    if (system(cmd.c_str()) == 0) {
      w.tpl = readFile(base + ".tpl");
      w.expect = readFile(base + ".expect");
    }
    remove((base + ".tpl").c_str());
    remove((base + ".expect").c_str());
  }
  return w;
}

// The file in arena memory (the GPU reads its images there), 32-byte aligned.
TPLPalette* inArena(const std::vector<u8>& bytes) {
  // One 64 KiB buffer serves all calls, so bytes must not be larger than that, and a palette
  // pointer from an earlier call sees the new contents.
  static u8* buf = (u8*)testArenaAlloc(65536);
  memcpy(buf, bytes.data(), bytes.size());
  return reinterpret_cast<TPLPalette*>(buf);
}

// GXInit must run once per process, whichever test comes first, as both tests may run in the same
// one.
void gxStart() {
  static bool started = false;
  if (!started) {
    started = true;
    GXInit(testArenaAlloc(256 * 1024), 256 * 1024);
  }
}

TEST(Tpl, WrittenFileBindsAndDecodesToTheWritersTexels) {
  const Written& w = written();
  ASSERT_FALSE(w.tpl.empty()) << "expected tools/tplWriter.py to run";
  gxStart();
  TPLPalette* pal = inArena(w.tpl);
  std::vector<u8> before(w.tpl);
  ASSERT_TRUE(TPLBind(pal, (u32)w.tpl.size())) << TPLGetLastError();
  EXPECT_EQ(memcmp(pal, before.data(), before.size()), 0) << "expected the file left as it was";
  ASSERT_GE(w.expect.size(), 4u) << "expected the writer's texel file";
  // The texel file's numbers are copied in the host's byte order, unlike those of the texture
  // file, which get32 reads as big-endian.
  u32 count;
  memcpy(&count, w.expect.data(), 4);
  ASSERT_EQ(TPLGetCount(pal), count);
  size_t at = 4;
  for (u32 id = 0; id < count; ++id) {
    u32 wh[2];
    ASSERT_LE(at + 8, w.expect.size());
    memcpy(wh, &w.expect[at], 8);
    at += 8;
    // 4ull makes the product 64-bit, so large dimensions cannot wrap around and pass the check.
    ASSERT_LE(at + 4ull * wh[0] * wh[1], w.expect.size());
    TPLDescriptor* d = TPLGet(pal, id);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->textureHeader->width, wh[0]);
    EXPECT_EQ(d->textureHeader->height, wh[1]);
    // A colour-index texture needs its palette loaded before it is sampled, or the indices would
    // be looked up in whatever the palette memory held.
    if (d->CLUTHeader) {
      GXTlutObj tl;
      GXInitTlutObj(&tl, const_cast<u8*>(d->CLUTHeader->data), (GXTlutFmt)d->CLUTHeader->format, d->CLUTHeader->numEntries);
      GXLoadTlut(&tl, GX_TLUT0);
    }
    GXTexObj obj;
    TPLGetGXTexObjFromPalette(pal, &obj, id);
    GXLoadTexObj(&obj, GX_TEXMAP0);
    // Waits until the GPU has worked through the queued loads; the sampling below reads the GPU's
    // state directly and could otherwise see the previous texture.
    GXDrawDone();
    u32 bad = 0;
    // at moves on with each texel, so it ends at the next texture's width. In a texture 16 wide, i
    // = 17 is the texel (1, 1).
    for (u32 i = 0; i < wh[0] * wh[1]; ++i, at += 4) {
      u32 want;
      memcpy(&want, &w.expect[at], 4);
      u32 x = i % wh[0], y = i / wh[0];
      // Sampled at the texel's centre with the texture's own filters at LOD 0.
      u32 got = gdSampleTexture(hostGxGpu(), 0, (x + 0.5f) / wh[0], (y + 0.5f) / wh[1], -1.0f);
      // The first wrong texel is printed in full; later ones are just counted.
      if (got != want && bad++ == 0)
        ADD_FAILURE() << "texture " << id << " texel " << x << "," << y << ": expected " << std::hex << want << ", got " << got;
    }
    EXPECT_EQ(bad, 0u) << "texture " << id;
  }
  // The RGB565 texture carries its mips: level 4 of 16 x 8 is 1 x 1.
  GXTexObj mip;
  TPLGetGXTexObjFromPalette(pal, &mip, 0);
  GXLoadTexObj(&mip, GX_TEXMAP1);
  GXDrawDone();
  EXPECT_NE(gdPeekTexel(hostGxGpu(), 1, 4, 0, 0), 0u) << "expected level 4 decoded";
  TPLUnbind(pal);
  EXPECT_EQ(TPLGet(pal, 0), nullptr);
}

void put32(std::vector<u8>& b, size_t at, u32 v) {
  b[at] = (u8)(v >> 24); b[at + 1] = (u8)(v >> 16); b[at + 2] = (u8)(v >> 8); b[at + 3] = (u8)v;
}
u32 get32(const std::vector<u8>& b, size_t at) {
  // The casts to u32 come before the shifts because a byte of 0x80 or more shifted by 24 would not
  // fit in an int.
  return ((u32)b[at] << 24) | ((u32)b[at + 1] << 16) | ((u32)b[at + 2] << 8) | b[at + 3];
}

TEST(Tpl, CorruptFilesAreRefusedAndStayUnbound) {
  const Written& w = written();
  ASSERT_FALSE(w.tpl.empty());
  const std::vector<u8>& good = w.tpl;
  // The descriptor table is taken to start at byte 12, with 8 bytes per texture: header offset,
  // then palette header offset. Texture 2 is therefore at 12 + 16 = 28 and its palette offset at
  // 32.
  u32 tex0 = get32(good, 12), tex2 = get32(good, 12 + 16), pal2 = get32(good, 12 + 20);
  u32 image0 = get32(good, tex0 + 8);
  struct Case {
    const char* name;
    const char* reason;  // a word of the last error
    // Gets the copy to damage, then the offsets tex0, tex2, pal2 and image0 in that order. The
    // lambdas capture nothing, which lets them convert to this plain function pointer.
    void (*edit)(std::vector<u8>&, u32, u32, u32, u32);
  } cases[] = {
      {"short header", "short", [](std::vector<u8>& b, u32, u32, u32, u32) { b.resize(8); }},
      {"version", "version", [](std::vector<u8>& b, u32, u32, u32, u32) { put32(b, 0, 0x0020AF31); }},
      {"no textures", "no textures", [](std::vector<u8>& b, u32, u32, u32, u32) { put32(b, 4, 0); }},
      {"count past the table", "descriptor table", [](std::vector<u8>& b, u32, u32, u32, u32) { put32(b, 4, 0x10000000); }},
      {"table offset past the end", "descriptor table", [](std::vector<u8>& b, u32, u32, u32, u32) { put32(b, 8, 0xFFFFFFF0u); }},
      {"header offset past the end", "header offset", [](std::vector<u8>& b, u32, u32, u32, u32) { put32(b, 12, (u32)b.size() - 8); }},
      {"no header", "header offset", [](std::vector<u8>& b, u32, u32, u32, u32) { put32(b, 12, 0); }},
      {"image past the end", "past the end", [](std::vector<u8>& b, u32 t0, u32, u32, u32) { put32(b, t0 + 8, (u32)b.size() - 32); }},
      {"image offset misaligned", "aligned", [](std::vector<u8>& b, u32 t0, u32, u32, u32 i0) { put32(b, t0 + 8, i0 + 4); }},
      {"width 0", "size", [](std::vector<u8>& b, u32 t0, u32, u32, u32) { b[t0 + 2] = 0; b[t0 + 3] = 0; }},
      {"height 2048", "size", [](std::vector<u8>& b, u32 t0, u32, u32, u32) { b[t0] = 8; b[t0 + 1] = 0; }},
      {"format without tiles", "format", [](std::vector<u8>& b, u32 t0, u32, u32, u32) { put32(b, t0 + 4, 7); }},
      {"colour index without palette", "without a palette", [](std::vector<u8>& b, u32, u32, u32, u32) { put32(b, 12 + 20, 0); }},
      {"palette past the end", "palette", [](std::vector<u8>& b, u32, u32, u32 p2, u32) { b[p2] = 0x40; b[p2 + 1] = 0; }},
      {"truncated file", "outside the file", [](std::vector<u8>& b, u32, u32, u32, u32) { b.resize(b.size() - 64); }},
  };
  gxStart();
  for (const Case& c : cases) {
    // A fresh copy per case, so that one edit alone is the cause of the refusal.
    std::vector<u8> bad(good);
    c.edit(bad, tex0, tex2, pal2, image0);
    // Bytes of the previous case remain in the buffer after a shortened file, so just the size
    // passed to TPLBind marks its end.
    TPLPalette* pal = inArena(bad);
    EXPECT_FALSE(TPLBind(pal, (u32)bad.size())) << c.name << ": expected the file refused";
    EXPECT_NE(strstr(TPLGetLastError(), c.reason), nullptr) << c.name << ": expected \"" << c.reason << "\" in \""
                                                          << TPLGetLastError() << "\"";
    EXPECT_EQ(TPLGet(pal, 0), nullptr) << c.name << ": expected it unbound";
    GXTexObj obj;
    // Filled with a non-zero pattern so that a call that writes nothing is told apart from one
    // that zeroes the object.
    memset(&obj, 0x5A, sizeof obj);
    TPLGetGXTexObjFromPalette(pal, &obj, 0);
    GXTexObj zero;
    memset(&zero, 0, sizeof zero);
    EXPECT_EQ(memcmp(&obj, &zero, sizeof obj), 0) << c.name << ": expected a zeroed texture object";
  }
}

}  // namespace
