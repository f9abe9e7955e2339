// Streams written the ways the engine writes them draw what GXBegin draws; the pipe's redirect
// rules; the trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gxTestUtil.h"

namespace {

// Reads back the whole 640 x 528 frame in row order, pixel (x, y) at y * 640 + x, so that two
// pictures compare with a plain == on the vectors.
std::vector<u32> efb() {
  std::vector<u32> out(640 * 528);
  for (u32 y = 0; y < 528; ++y)
    for (u32 x = 0; x < 640; ++x) GXPeekARGB((u16)x, (u16)y, &out[y * 640 + x]);
  return out;
}

// Alpha is fixed at 255. Sent through format 0 a vertex takes 16 bytes: 12 of position and 4 of
// colour.
MesaVertex V(float x, float y, float z, uint8_t r, uint8_t g, uint8_t b) { return {{x, y, z}, {r, g, b, 255}}; }

const MesaVertex kQuad[4] = {V(40, 40, -0.3f, 255, 0, 0), V(400, 60, -0.3f, 0, 255, 0),
                             V(380, 300, -0.3f, 0, 0, 255), V(60, 280, -0.3f, 255, 255, 0)};

// The reference picture: GX state and GXBegin straight into the FIFO.
std::vector<u32> drawnByGXBegin() {
  gxTestStart();
  gxTestClear(GXColor{0, 0, 0, 255}, 0xFFFFFF);
  MesaScene s = gxTestOrtho();
  s.zFunc = GX_LEQUAL;
  gxTestState(s);
  gxTestDraw(0x80, kQuad, 4);
  return efb();
}

// Each part clears the EFB first: the picture left by the part before would otherwise let one that
// draws nothing pass.
TEST(GxStream, DisplayListsDrawWhatGXBeginDraws) {
  std::vector<u32> want = drawnByGXBegin();

  // 1. GD state and the primitive recorded into a list, then called.
  gxTestStart();
  gxTestClear(GXColor{0, 0, 0, 255}, 0xFFFFFF);
  MesaScene s = gxTestOrtho();
  u8* list = (u8*)gxTestAlloc(4096);
  memset(list, 0, 4096);  // what the recording leaves unwritten is NOPs
  ASSERT_NE(GXRedirectWriteGatherPipe(list), nullptr);
  GXResetWriteGatherPipe();
  __writeSize = 0;
  // The same orthographic layout that gxTestState builds. With proj[0] = 2/640 and proj[1] = -1, x
  // = 0 lands on -1 and x = 640 on 1.
  f32 m[4][4] = {{s.proj[0], 0, 0, s.proj[1]}, {0, s.proj[2], 0, s.proj[3]}, {0, 0, s.proj[4], s.proj[5]}, {0, 0, 0, 1}};
  GDSetProjection(m, GX_ORTHOGRAPHIC);
  GDLoadPosMtxImm(s.mtx, GX_PNMTX0);
  GDSetCurrentMtx(GX_PNMTX0, GX_IDENTITY, GX_IDENTITY, GX_IDENTITY, GX_IDENTITY, GX_IDENTITY, GX_IDENTITY, GX_IDENTITY, GX_IDENTITY);
  GDSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
  GDSetCullMode(GX_CULL_NONE);
  // The GD calls above add to __writeSize, while GXBegin and the vertex writes go straight to the
  // pipe, so this value must still hold after the draw.
  u32 stateBytes = __writeSize;
  gxTestDraw(0x80, kQuad, 4);
  EXPECT_EQ(__writeSize, stateBytes) << "expected raw pipe writes not to count";
  // The redirect ends here so that the viewport and the call itself go to the FIFO and not into
  // the list.
  GXRestoreWriteGatherPipe();
  GXSetViewport(0, 0, 640, 528, 0, 1);
  // Only the first 2048 bytes are called, which must cover the recorded state and the quad's 67
  // bytes. The zeros after them decode as NOPs.
  GXCallDisplayList(list, 4096 / 2);
  EXPECT_EQ(efb(), want) << "GD list";

  // 2. A block like the graphics layer's immediate mode: a 3-byte header (primitive, host-order
  // count) and the vertices, padded to 32 bytes and called with a raw 0x40 command.
  gxTestStart();
  gxTestClear(GXColor{0, 0, 0, 255}, 0xFFFFFF);
  gxTestState(s);
  u8* block = (u8*)gxTestAlloc(256);
  GXRedirectWriteGatherPipe(block);
  gxTestDraw(0x80, kQuad, 4);
  GXRestoreWriteGatherPipe();
  // 3 + 64 = 67 bytes of draw, rounded up to 96. Ending the redirect has filled the bytes from 67
  // to 95 with zero NOPs.
  u32 size = (3 + 4 * 16 + 31) & ~31u;
  GXWGFifo.u8 = 0x40;
  GXWGFifo.u32 = OSCachedToPhysical(block);
  GXWGFifo.u32 = size;
  EXPECT_EQ(efb(), want) << "immediate-mode block";

  // 3. Indexed arrays whose bases are set before their data is written.
  gxTestStart();
  gxTestClear(GXColor{0, 0, 0, 255}, 0xFFFFFF);
  gxTestState(s);
  f32* pos = (f32*)gxTestAlloc(4 * 12);
  u8* clr = (u8*)gxTestAlloc(4 * 4);
  // These calls pass only base and stride. The vertex data is fetched through the indices later,
  // so it may be written afterwards, as long as that happens before the draw.
  GDSetArray(GX_VA_POS, pos, 12);
  GDSetArray(GX_VA_CLR0, clr, 4);
  for (int i = 0; i < 4; ++i) {
    memcpy(pos + 3 * i, kQuad[i].pos, 12);
    memcpy(clr + 4 * i, kQuad[i].color, 4);
  }
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
  GXSetVtxDesc(GX_VA_CLR0, GX_INDEX8);
  // Drops cached vertex data, so that the fetch sees what the loop has just written.
  GXInvalidateVtxCache();
  GXBegin(GX_QUADS, GX_VTXFMT0, 4);
  for (u16 i = 0; i < 4; ++i) {
    GXPosition1x16(i);
    GXColor1x8((u8)i);
  }
  GXEnd();
  EXPECT_EQ(efb(), want) << "indexed arrays";
}

TEST(GxStream, CommandAcrossTheFifoWrapDecodes) {
  gxTestStart();
  GXFlush();
  GXFifoObj* f = GXGetCPUFifo();
  ASSERT_NE(f, nullptr);
  // Walk the write position to 2 bytes before the ring's end with NOPs, then a 5-byte command.
  while (f->writeOffset != f->size - 2) GXWGFifo.u8 = 0;
  GXSetZMode(GX_TRUE, GX_GEQUAL, GX_FALSE);
  // Two of the five bytes fill the end of the ring and three go to its start, which puts the
  // offset at 3.
  EXPECT_LT(f->writeOffset, 8u) << "expected the write position to have wrapped";
  GXFlush();
  // Bit 0 is the enable, bits 1 to 3 the compare (GEQUAL is 6) and bit 4 the update, clear here:
  // 13 in all.
  EXPECT_EQ(gdReadBP(hostGxGpu(), 0x40), 1u | (6u << 1));
  void *rd, *wr;
  GXGetFifoPtrs(f, &rd, &wr);
  EXPECT_EQ(rd, wr);
  // Back to GX's start-up z mode: with updates off a later copy-clear would keep the old depth.
  GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
  GXFlush();
}

TEST(GxPipe, RedirectRules) {
  gxTestStart();
  u8* a = (u8*)gxTestAlloc(128);
  u8* b = (u8*)gxTestAlloc(128);
  memset(a, 0xAB, 128);
  memset(b, 0xAB, 128);
  // The fault count runs on across tests, so the checks below compare against this starting value.
  u64 faults = hostGxPipeFaults();
  ASSERT_NE(GXRedirectWriteGatherPipe(a), nullptr);
  // The refusal counts one fault and leaves the first redirect in force: the five bytes written
  // next land in a.
  EXPECT_EQ(GXRedirectWriteGatherPipe(b), nullptr) << "expected a redirect while redirected refused";
  GXWGFifo.u8 = 0x61;
  GXWGFifo.u32 = 0x42000001;
  GXRestoreWriteGatherPipe();
  EXPECT_EQ(hostGxPipeFaults(), faults + 1);
  EXPECT_EQ(b[0], 0xAB) << "expected the refused target untouched";
  EXPECT_EQ(a[0], 0x61);
  for (int i = 5; i < 32; ++i) EXPECT_EQ(a[i], 0) << "expected zero NOP padding at byte " << i;
  EXPECT_EQ(a[32], 0xAB) << "expected the padding to stop at 32 bytes";

  // A redirect near the end of an arena never writes past it.
  u8* hi = (u8*)OSGetMEM1ArenaHi();
  u8* last = hi - 8;
  u8 saved[8];
  memcpy(saved, last, 8);
  ASSERT_TRUE(OSIsArenaRange(last, 8) && !OSIsArenaRange(last, 9)) << "expected MEM1's arena to end at its high bound";
  {
    GXRedirectWriteGatherPipe(last);
    // 16 bytes are sent where 8 fit, so the writes after the second one must be refused and
    // counted.
    for (int i = 0; i < 4; ++i) GXWGFifo.u32 = 0;
    GXRestoreWriteGatherPipe();
    EXPECT_GE(hostGxPipeFaults(), faults + 2) << "expected writes past the arena refused";
  }
  memcpy(last, saved, 8);
}

std::vector<std::string> gTrace;
// The text is copied into a string, so the entries do not depend on the command after the callback
// returns.
void collect(const HostGxCommand* c, void*) { gTrace.push_back(c->text); }

TEST(GxTrace, NamesEveryCommandWithItsFields) {
  gxTestStart();
  // Decodes the set-up commands before the trace is on; otherwise they would take the first
  // entries of gTrace.
  GXFlush();
  gTrace.clear();
  hostGxSetTrace(collect, nullptr);
  GXSetZMode(GX_TRUE, GX_GEQUAL, GX_TRUE);
  GXSetCullMode(GX_CULL_FRONT);
  GXFlush();
  hostGxSetTrace(nullptr, nullptr);
  ASSERT_GE(gTrace.size(), 3u);
  EXPECT_EQ(gTrace[0], "ZMODE enable=1 func=GEQUAL update=1");
  // Setting the cull mode is two writes: a mask that opens bits 14 and 15, then GENMODE, of which
  // only those two bits change.
  EXPECT_EQ(gTrace[1], "BP_MASK mask=0xc000");
  EXPECT_EQ(gTrace[2].rfind("GENMODE ", 0), 0u) << gTrace[2];
  EXPECT_NE(gTrace[2].find("cull=FRONT"), std::string::npos) << gTrace[2];

  // Decoding a byte range (a list's contents) without drawing.
  u8* list = (u8*)gxTestAlloc(64);
  GXRedirectWriteGatherPipe(list);
  GDSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
  GXBegin(GX_TRIANGLES, GX_VTXFMT0, 0);
  GXRestoreWriteGatherPipe();
  gTrace.clear();
  // The list holds a 5-byte z mode and a 3-byte draw header without vertices, padded to the 32
  // bytes decoded here.
  hostGxDecode(list, 32, collect, nullptr);
  ASSERT_GE(gTrace.size(), 2u);
  EXPECT_EQ(gTrace[0], "ZMODE enable=0 func=ALWAYS update=0");
  EXPECT_EQ(gTrace[1], "DRAW TRIANGLES fmt=0 count=0");
}

}  // namespace

namespace {

TEST(GxStream, IndexedMatrixLoadsReadTheArrays) {
  gxTestStart();
  f32* mtx = (f32*)gxTestAlloc(2 * 48);
  for (int i = 0; i < 24; ++i) mtx[i] = (f32)(i + 1) * 0.5f;
  GXSetArray(GX_POS_MTX_ARRAY, mtx, 48);
  GXSetArray(GX_NRM_MTX_ARRAY, mtx, 36);
  // Index 1 at a stride of 48 bytes starts at float 12, so the values 6.5 to 12 are loaded. The
  // normal load below takes index 0, floats 0 to 8.
  GXLoadPosMtxIndx(1, GX_PNMTX3);
  GXLoadNrmMtxIndx3x3(0, GX_PNMTX3);
  GXFlush();
  for (u32 i = 0; i < 12; ++i) {
    // Position matrices take 4 words a row and normal matrices 3 words a row from 0x400. GX_PNMTX3
    // is row 9, so the loads start at words 36 and 0x41B.
    u32 w = gdReadXF(hostGxGpu(), GX_PNMTX3 * 4 + i);
    f32 f;
    memcpy(&f, &w, 4);
    EXPECT_EQ(f, mtx[12 + i]) << "position matrix word " << i;
  }
  for (u32 i = 0; i < 9; ++i) {
    u32 w = gdReadXF(hostGxGpu(), 0x400 + GX_PNMTX3 * 3 + i);
    f32 f;
    memcpy(&f, &w, 4);
    EXPECT_EQ(f, mtx[i]) << "normal matrix word " << i;
  }
}

}  // namespace

namespace {

TEST(GxStream, PrimitiveLargerThanTheFifoDraws) {
  gxTestStart();
  gxTestClear(GXColor{0, 0, 0, 255}, 0xFFFFFF);
  MesaScene s = gxTestOrtho();
  s.zFunc = GX_ALWAYS;
  gxTestState(s);
  // Earlier commands are decoded before the counters are read, so the differences below belong to
  // this primitive.
  GXFlush();
  u64 faults = hostGxPipeFaults();
  u64 before = gdGetCounters(hostGxGpu())->triangles;
  // 21000 vertices of 16 bytes (336,000 bytes) through a 256 KiB ring: 7000 small triangles.
  const int n = 21000;
  GXBegin(GX_TRIANGLES, GX_VTXFMT0, n);
  for (int i = 0; i < n / 3; ++i) {
    // 100 triangles a row, 6 pixels apart, in 70 rows 7 pixels apart. Legs of 5 pixels keep them
    // from touching.
    f32 x = (f32)(i % 100) * 6, y = (f32)(i / 100) * 7;
    GXPosition3f32(x, y, -0.5f); GXColor4u8(255, 255, 255, 255);
    GXPosition3f32(x + 5, y, -0.5f); GXColor4u8(255, 255, 255, 255);
    GXPosition3f32(x, y + 5, -0.5f); GXColor4u8(255, 255, 255, 255);
  }
  GXEnd();
  GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);  // the stream goes on after it
  GXFlush();
  EXPECT_EQ(gdGetCounters(hostGxGpu())->triangles - before, (u64)n / 3);
  EXPECT_EQ(hostGxPipeFaults(), faults);
  // The z mode sent after the vertices arrived intact (enable, LEQUAL = 3, update), so the decoder
  // took exactly the primitive's bytes.
  EXPECT_EQ(gdReadBP(hostGxGpu(), 0x40), 1u | (3u << 1) | (1u << 4));
  u32 c;
  // Triangle 6999 has its corner at (594, 483); this reads one pixel inside it.
  GXPeekARGB(6 * 99 + 1, 7 * 69 + 1, &c);
  EXPECT_EQ(c, 0xFFFFFFFFu) << "expected the last triangle drawn";
}

}  // namespace

namespace {

TEST(GxDepth, ViewportRangeAndZScaleOffset) {
  const struct { f32 nearz, farz, scale, offset, z; } cases[] = {
      {0, 1, 1, 0, -0.5f},      {0.25f, 0.75f, 1, 0, -0.5f}, {0, 1, 1, 0.001f, -0.5f},
      {0, 1, 1, 0, -1.0f},      {0, 1, 1, -0.1f, -1.0f},     {0, 1, 0.5f, 0, -0.25f},
      {0, 1, 1, 0.2f, 0.0f},
  };
  for (const auto& c : cases) {
    gxTestStart();
    gxTestClear(GXColor{0, 0, 0, 255}, 0xFFFFFF);
    MesaScene s = gxTestOrtho();
    s.viewport[4] = c.nearz;
    s.viewport[5] = c.farz;
    s.zFunc = GX_ALWAYS;
    gxTestState(s);
    GXSetZScaleOffset(c.scale, c.offset);
    const MesaVertex v[3] = {V(0, 0, c.z, 255, 255, 255), V(100, 0, c.z, 255, 255, 255), V(0, 100, c.z, 255, 255, 255)};
    gxTestDraw(0x90, v, 3);
    u32 z;
    GXPeekZ(10, 10, &z);
    // Range 0.25 to 0.75 with z = -0.5 gives -0.25 + 0.75 = 0.5, half of the 24-bit range. Offset
    // -0.1 at z = -1 falls below 0 and offset 0.2 at z = 0 goes above the top, so both are
    // clamped.
    double want = ((double)c.z * (c.farz - c.nearz) + c.farz) * 16777215.0 * c.scale + c.offset * 16777215.0;
    want = want < 0 ? 0 : (want > 16777215.0 ? 16777215.0 : want);
    EXPECT_NEAR((double)z, want, 2.0) << "near " << c.nearz << " far " << c.farz << " scale " << c.scale
                                      << " offset " << c.offset << " z " << c.z;
    // gxTestStart does not set this scale and offset, so they are put back here for the draws that
    // follow.
    GXSetZScaleOffset(1, 0);
  }
}

}  // namespace
