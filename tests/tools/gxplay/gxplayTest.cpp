// Command recordings end to end: this process draws through GX while KALVO_GX_RECORD names a
// file of its own, then the real tools/gxplay replays the file into PNGs in another process.
// - frames that read vertex arrays, a display list, an indexed matrix load and a paletted texture
//   (an array rewritten between two frames) replay to exactly the live frame buffers;
// - the benchmark's GUI and 3D frames, replayed, match Mesa drawing the same (progressive mode,
//   640 x 480: within 4 per channel on at least 99% of pixels);
// - a cut file ends the replay after its whole frames, a refused record stops it with status 1.
#include <gtest/gtest.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sdk/gd/gpu.h"
#include "sdk/gx/gx.h"
#include "sdk/host/host.h"
#include "tests/sdk/gd/arenaAlloc.h"
#ifdef KALVO_HAVE_FRAME_SCENES
#include "bench/gpu/frameScenes.h"
#include "tests/sdk/gx/mesaRef.h"
#endif

namespace {

// Each test process records into a file of its own (ctest runs every test in its own process).
std::string recordingPath() {
  return std::string(KALVO_GXPLAY_DIR) + "/rec-" + std::to_string(getpid()) + ".kgx";
}
// Names the file before the first GXInit, where the recorder opens it.
void useRecording() {
  HostSettings s = *hostSettings();
  snprintf(s.gxRecord, sizeof s.gxRecord, "%s", recordingPath().c_str());
  hostSetSettings(&s);
}

// The recording and the players' folders of this process go at its end.
struct Cleanup {
  ~Cleanup() {
    std::string cmd = "rm -rf '" + recordingPath() + "' '" + recordingPath() + ".cut' '" + KALVO_GXPLAY_DIR +
                      "/out-" + std::to_string(getpid()) + "-'*";
    if (system(cmd.c_str()) != 0) fprintf(stderr, "gxplay test: %s failed\n", cmd.c_str());
  }
} gCleanup;

u32 gFramesMade = 0;  // display copies with a picture made by this process, in order

struct Png {
  u32 w = 0, h = 0;
  std::vector<u8> rgb;
};

bool readPng(const std::string& path, Png& out) {
  png_image img;
  memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  img.format = PNG_FORMAT_RGB;
  out.w = img.width;
  out.h = img.height;
  out.rgb.resize(PNG_IMAGE_SIZE(img));
  return png_image_finish_read(&img, nullptr, out.rgb.data(), 0, nullptr) != 0;
}

struct Play {
  int status;
  std::string dir;
};

// Runs gxplay on `file` into a fresh folder.
Play play(const std::string& file, const std::string& tag) {
  std::string dir = std::string(KALVO_GXPLAY_DIR) + "/out-" + std::to_string(getpid()) + "-" + tag;
  std::string cmd = "rm -rf '" + dir + "' && '" KALVO_GXPLAY "' '" + file + "' '" + dir + "' 2>/dev/null";
  int rc = system(cmd.c_str());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, dir};
}

std::string framePath(const std::string& dir, u32 i) {
  char name[32];
  snprintf(name, sizeof name, "/frame%04u.png", i);
  return dir + name;
}

std::vector<u8> readFile(const std::string& path) {
  std::vector<u8> b;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    u8 buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
    fclose(f);
  }
  return b;
}

void writeFile(const std::string& path, const u8* p, size_t n) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  fwrite(p, 1, n, f);
  fclose(f);
}

// ---- Frames that read memory ----

constexpr u32 kW = 640, kH = 480;

struct MemoryScene {
  void* xfb;
  f32* pos;  // 4 vertices xyz
  u8* clr;   // 4 colours RGBA
  f32* mtx;  // one 3x4 position matrix
  u8* list;  // 32 bytes: an indexed quad
  u8* ci;    // 8 x 4 C8 texels (one tile)
  u16* lut;  // 256 RGB565 entries (big-endian)
};

MemoryScene makeMemoryScene() {
  MemoryScene s;
  s.xfb = testArenaAlloc(kW * kH * 2);
  s.pos = static_cast<f32*>(testArenaAlloc(64));
  s.clr = static_cast<u8*>(testArenaAlloc(32));
  s.mtx = static_cast<f32*>(testArenaAlloc(64));
  s.list = static_cast<u8*>(testArenaAlloc(32));
  s.ci = static_cast<u8*>(testArenaAlloc(32));
  s.lut = static_cast<u16*>(testArenaAlloc(512));
  const f32 p[12] = {40, 40, -0.5f, 300, 60, -0.5f, 280, 400, -0.5f, 60, 380, -0.5f};
  memcpy(s.pos, p, sizeof p);
  const u8 c[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255};
  memcpy(s.clr, c, sizeof c);
  const f32 m[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  memcpy(s.mtx, m, sizeof m);
  // Quads, format 1, 4 vertices: position index, colour index (8-bit each); then NOPs.
  memset(s.list, 0, 32);
  s.list[0] = 0x80 | 1;
  u16 count = 4;
  memcpy(s.list + 1, &count, 2);
  for (u8 i = 0; i < 4; ++i) s.list[3 + 2 * i] = s.list[4 + 2 * i] = i;
  for (u32 i = 0; i < 32; ++i) s.ci[i] = (u8)(i * 8);
  for (u32 i = 0; i < 256; ++i) {
    u16 v = (u16)((i >> 3) << 11 | (63 - (i >> 2)) << 5 | 16);
    s.lut[i] = (u16)(v >> 8 | v << 8);
  }
  return s;
}

// One stage reading (coord, map) with a preset operation on colour channel 0.
void stage(GXTexCoordID coord, GXTexMapID map, GXTevMode mode) {
  GXSetTevOrder(GX_TEVSTAGE0, coord, map, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, mode);
}

// Vertices of format fmt: an f32 xyz position and one more attribute, both sent as `type`.
void positionAnd(GXVtxFmt fmt, GXAttrType type, GXAttr attr, GXCompCnt cnt, GXCompType comp) {
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, type);
  GXSetVtxDesc(attr, type);
  GXSetVtxAttrFmt(fmt, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(fmt, attr, cnt, comp, 0);
}

void drawMemoryFrame(const MemoryScene& s, u32 frame) {
  GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
  GXSetViewport(0, 0, kW, kH, 0, 1);
  GXSetScissor(0, 0, kW, kH);
  const f32 ortho[4][4] = {{2.0f / kW, 0, 0, -1}, {0, -2.0f / kH, 0, 1}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  GXSetProjection(ortho, GX_ORTHOGRAPHIC);
  GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
  GXSetCullMode(GX_CULL_NONE);
  GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
  GXSetNumChans(1);
  GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
  GXSetArray(GX_POS_MTX_ARRAY, s.mtx, 48);
  GXLoadPosMtxIndx(0, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
  // An indexed quad from arrays, through a display list, passing the vertex colour.
  GXSetNumTexGens(0);
  GXSetNumTevStages(1);
  stage(GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_PASSCLR);
  positionAnd(GX_VTXFMT1, GX_INDEX8, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8);
  GXSetArray(GX_VA_POS, s.pos, 12);
  GXSetArray(GX_VA_CLR0, s.clr, 4);
  GXInvalidateVtxCache();
  GXCallDisplayList(s.list, 32);
  // A paletted texture on a direct quad.
  GXTlutObj tlut;
  GXInitTlutObj(&tlut, s.lut, GX_TL_RGB565, 256);
  GXLoadTlut(&tlut, GX_TLUT0);
  GXTexObj tex;
  GXInitTexObjCI(&tex, s.ci, 8, 4, GX_TF_C8_CI, GX_CLAMP, GX_CLAMP, GX_FALSE, GX_TLUT0);
  GXInitTexObjLOD(&tex, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXInvalidateTexAll();
  GXLoadTexObj(&tex, GX_TEXMAP0);
  GXSetNumTexGens(1);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  stage(GX_TEXCOORD0, GX_TEXMAP0, GX_REPLACE);
  positionAnd(GX_VTXFMT2, GX_DIRECT, GX_VA_TEX0, GX_TEX_ST, GX_F32);
  const f32 x0 = 360 + 10.0f * frame, y0 = 100, x1 = x0 + 240, y1 = 220;
  GXBegin(GX_QUADS, GX_VTXFMT2, 4);
  GXPosition3f32(x0, y0, -0.5f); GXTexCoord2f32(0, 0);
  GXPosition3f32(x1, y0, -0.5f); GXTexCoord2f32(1, 0);
  GXPosition3f32(x1, y1, -0.5f); GXTexCoord2f32(1, 1);
  GXPosition3f32(x0, y1, -0.5f); GXTexCoord2f32(0, 1);
  GXEnd();
  GXSetCopyClear(GXColor{20, 30, 40, 255}, 0xFFFFFF);
  GXSetDispCopySrc(0, 0, kW, kH);
  GXSetDispCopyDst(kW, kH);
  GXSetDispCopyYScale(1.0f);
  GXCopyDisp(s.xfb, GX_TRUE);
  GXDrawDone();
  ++gFramesMade;
}

void startGx() {
  useRecording();
  static bool started = false;
  if (started) return;
  started = true;
  GXInit(testArenaAlloc(256 * 1024), 256 * 1024);
}

TEST(GxRecording, ArraysListsMatricesAndPalettesReplayToTheLiveFrames) {
  startGx();
  ASSERT_STREQ(hostSettings()->gxRecord, recordingPath().c_str());
  MemoryScene s = makeMemoryScene();
  u32 first = gFramesMade;
  std::vector<std::vector<u8>> live;
  for (u32 f = 0; f < 3; ++f) {
    if (f == 1) s.pos[6] = 200;  // the arrays change between frames: read at use
    if (f == 2) s.lut[0] = 0xFFFF, s.mtx[3] = 30;  // a palette entry and the matrix's x move
    drawMemoryFrame(s, f);
    std::vector<u8> rgb(kW * kH * 3);
    gdXfbToRgb(static_cast<const u8*>(s.xfb), kW * 2, kW, kH, rgb.data());
    live.push_back(rgb);
  }
  EXPECT_NE(live[0], live[1]) << "expected the array change to show";
  EXPECT_NE(live[1], live[2]) << "expected the palette and matrix changes to show";
  hostGxRecordFlush();
  Play p = play(recordingPath(), "memory");
  ASSERT_EQ(p.status, 0) << "expected gxplay to replay " << recordingPath();
  for (u32 f = 0; f < 3; ++f) {
    Png png;
    ASSERT_TRUE(readPng(framePath(p.dir, first + f), png)) << "expected frame " << first + f;
    EXPECT_EQ(png.w, kW);
    EXPECT_EQ(png.h, kH);
    EXPECT_TRUE(png.rgb == live[f]) << "expected replayed frame " << f << " identical to the live one";
  }
}

// Cut files end cleanly after their whole frames; refused records stop the replay with 1.
TEST(GxRecording, CutAndCorruptFilesEndTheReplayCleanly) {
  startGx();
  MemoryScene s = makeMemoryScene();
  drawMemoryFrame(s, 0);
  drawMemoryFrame(s, 1);
  hostGxRecordFlush();
  std::vector<u8> whole = readFile(recordingPath());
  ASSERT_GT(whole.size(), 64u);
  Play full = play(recordingPath(), "whole");
  ASSERT_EQ(full.status, 0);
  // Where each record starts, and the frames complete before it.
  std::vector<std::pair<size_t, u32>> starts;
  u32 frames = 0;
  for (size_t at = 8; at + 8 <= whole.size();) {
    u32 type, len;
    memcpy(&type, &whole[at], 4);
    memcpy(&len, &whole[at + 4], 4);
    starts.push_back({at, frames});
    if (type == 3) ++frames;
    at += 8 + len;
  }
  ASSERT_EQ(frames, gFramesMade);
  std::string cut = recordingPath() + ".cut";
  // Cut inside the file header, inside a record header, inside a payload, at a record's end.
  struct Case {
    size_t size;
    u32 frames;
  };
  size_t mid = starts.size() / 2;
  const Case cases[] = {{4, 0},
                        {starts[mid].first + 3, starts[mid].second},
                        {starts[mid].first + 12, starts[mid].second},
                        {starts[mid].first, starts[mid].second},
                        {whole.size() - 1, starts.back().second}};
  for (const Case& c : cases) {
    writeFile(cut, whole.data(), c.size);
    Play p = play(cut, "cut");
    EXPECT_EQ(p.status, c.size < 8 ? 1 : 0) << "cut at " << c.size;
    for (u32 f = 0; f < c.frames; ++f)
      EXPECT_EQ(readFile(framePath(p.dir, f)), readFile(framePath(full.dir, f))) << "cut at " << c.size << " frame " << f;
    EXPECT_TRUE(readFile(framePath(p.dir, c.frames)).empty()) << "cut at " << c.size << ": no partial frame";
  }
  // Refused records: an unknown type, a memory record outside the arenas, a frame too large,
  // a length beyond any arena.
  auto corrupt = [&](size_t at, u32 word) {
    std::vector<u8> b = whole;
    memcpy(&b[at], &word, 4);
    writeFile(cut, b.data(), b.size());
    return play(cut, "bad").status;
  };
  size_t memAt = 0, frameAt = 0;
  for (auto& st : starts) {
    u32 type;
    memcpy(&type, &whole[st.first], 4);
    if (type == 2 && !memAt) memAt = st.first;
    if (type == 3 && !frameAt) frameAt = st.first;
  }
  ASSERT_TRUE(memAt && frameAt);
  EXPECT_EQ(corrupt(starts[0].first, 9), 1) << "unknown record type";
  EXPECT_EQ(corrupt(memAt + 8, 0x0FFFFF00u), 1) << "memory outside the arenas";
  EXPECT_EQ(corrupt(frameAt + 12, 5000), 1) << "frame wider than any copy";
  EXPECT_EQ(corrupt(starts[0].first + 4, 0xFFFFFFF0u), 1) << "record length beyond any arena";
  EXPECT_EQ(corrupt(0, 0x12345678u), 1) << "not a recording";
  unlink(cut.c_str());
}

// A recording file that cannot be made, or written (a full device): one line on standard
// error (the first line when the heaps print nothing), and the program goes on drawing (a
// fresh process each, so that this is its first GXInit).
TEST(GxRecording, AFileThatCannotBeMadeOrWrittenGivesOneLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* path;
    const char* line;
  } cases[] = {
      {"/nonexistent/dir/rec.kgx", "kalvo: GPU recording /nonexistent/dir/rec.kgx not written: the file cannot be created"},
      {"/dev/full", "kalvo: GPU recording /dev/full stopped: the file cannot be written"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          HostSettings st = *hostSettings();
          snprintf(st.gxRecord, sizeof st.gxRecord, "%s", c.path);
          hostSetSettings(&st);
          GXInit(testArenaAlloc(256 * 1024), 256 * 1024);
          MemoryScene s = makeMemoryScene();
          drawMemoryFrame(s, 0);
          drawMemoryFrame(s, 1);
          u8 rgb[6];  // the frame's first pixels: the clear colour of the first copy
          gdXfbToRgb(static_cast<const u8*>(s.xfb), kW * 2, 2, 1, rgb);
          fprintf(stderr, "drawn %u\n", rgb[0]);
          exit(0);
        },
        ::testing::ExitedWithCode(0), std::string("(^|\n)") + c.line + "\ndrawn 2[0-9]\n")
        << c.path;
  }
}

#ifdef KALVO_HAVE_FRAME_SCENES
// GL's RGBA rows (bottom row first) as the display shows them: through a video frame buffer
// (BT.601 limited range, 4:2:2, a pair's chroma the rounded mean of its pixels') and back, top
// row first. Both sides then carry the same chroma sharing, which the comparison is not about.
std::vector<u8> throughXfb(const std::vector<uint8_t>& gl) {
  std::vector<u8> xfb(kW * kH * 2), rgb(kW * kH * 3);
  for (u32 y = 0; y < kH; ++y)
    for (u32 x = 0; x < kW; x += 2) {
      const uint8_t* a = &gl[((kH - 1 - y) * kW + x) * 4];
      const uint8_t* b = a + 4;
      auto luma = [](const uint8_t* c) { return (u8)(16 + ((66 * c[0] + 129 * c[1] + 25 * c[2] + 128) >> 8)); };
      auto cb = [](const uint8_t* c) { return (-38 * c[0] - 74 * c[1] + 112 * c[2] + 128) >> 8; };
      auto cr = [](const uint8_t* c) { return (112 * c[0] - 94 * c[1] - 18 * c[2] + 128) >> 8; };
      u8* o = &xfb[(y * kW + x) * 2];
      o[0] = luma(a);
      o[1] = (u8)(128 + ((cb(a) + cb(b) + 1) >> 1));
      o[2] = luma(b);
      o[3] = (u8)(128 + ((cr(a) + cr(b) + 1) >> 1));
    }
  gdXfbToRgb(xfb.data(), kW * 2, kW, kH, rgb.data());
  return rgb;
}

// The fraction of pixels within `tolerance` per channel: replayed RGB against GL's RGBA rows
// (bottom row first).
double within(const Png& png, const std::vector<u8>& ref, int tolerance, int* worst) {
  u32 good = 0;
  *worst = 0;
  for (u32 y = 0; y < kH; ++y)
    for (u32 x = 0; x < kW; ++x) {
      const u8* a = &png.rgb[(y * kW + x) * 3];
      const u8* b = &ref[(y * kW + x) * 3];
      int d = 0;
      for (int c = 0; c < 3; ++c) d = std::max(d, abs((int)a[c] - (int)b[c]));
      *worst = std::max(*worst, d);
      if (d <= tolerance) ++good;
    }
  return (double)good / (kW * kH);
}

TEST(GxGoldenFrames, BenchmarkFramesReplayedMatchMesa) {
  useRecording();
  const FrameAssets& a = makeFrameAssets(true);
  u32 first = gFramesMade;
  gxFrameGui(a);
  gxFrame3d(a);
  gFramesMade += 2;
  hostGxRecordFlush();
  Play p = play(recordingPath(), "golden");
  ASSERT_EQ(p.status, 0);
  ASSERT_TRUE(mesaInit());
  glFrameSetup(a, 528);  // mesaRef's frame buffer is 640 x 528
  std::vector<uint8_t> gl[2];
  glFrameGui(a, gl[0]);
  glFrame3d(a, gl[1]);
  const char* names[2] = {"gui", "3d"};
  for (int i = 0; i < 2; ++i) {
    Png png;
    ASSERT_TRUE(readPng(framePath(p.dir, first + i), png)) << names[i];
    ASSERT_EQ(png.w, kW);
    ASSERT_EQ(png.h, kH);
    std::vector<u8> ref = throughXfb(gl[i]);
    if (const char* dump = getenv("KALVO_GOLDEN_DUMP"))  // for looking at a failure
      hostWritePngRgb((std::string(dump) + "/" + names[i] + "-mesa.png").c_str(), ref.data(), kW, kH);
    int worst;
    // Mesa is an independent oracle with its own rasterisation rules and rounding (edges, colour
    // interpolation, filtering), so the frames agree closely, not bit for bit.
    double f = within(png, ref, 4, &worst);
    printf("%s: %.3f%% of pixels within 4 of Mesa (worst %d)\n", names[i], f * 100, worst);
    EXPECT_GE(f, 0.99) << names[i] << ": expected >= 99% of pixels within 4, got " << f * 100
                       << "% (worst " << worst << ")";
  }
}
#endif

}  // namespace
