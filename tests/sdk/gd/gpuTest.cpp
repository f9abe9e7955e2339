// The GPU context fed raw command streams: decoding, faults in the stream, clipping edges.
#include <gtest/gtest.h>
#include <math.h>

#include <new>
#include <string>
#include <vector>

#include "arenaAlloc.h"
#include "gdStream.h"
#include "sdk/gd/gpu.h"
#include "sdk/os/os.h"

namespace {

struct Gpu {
  GdGpu* g = gdCreate();
  ~Gpu() { gdDestroy(g); }
  u32 run(const GdStream& s, BOOL partial = FALSE) { return gdRun(g, s.b.data(), (u32)s.b.size(), partial); }
  u32 color(u32 x, u32 y) const { return gdPeekColor(g, x, y); }
  const GdCounters& c() const { return *gdGetCounters(g); }
};

// Arena memory holding a copy of the stream (kept for the run); its physical address goes into
// commands.
struct ArenaList {
  u8* p;
  u32 size;
  explicit ArenaList(const GdStream& s) : size((u32)s.b.size()) {
    p = (u8*)testArenaAlloc(size + 32);
    memcpy(p, s.b.data(), size);
  }
  u32 phys() const { return OSCachedToPhysical(p); }
};

TEST(GdStream, RegistersAndDrawDecode) {
  Gpu g;
  GdStream s;
  s.basicState();
  s.bp(0x40, 1 | (3 << 1) | (1 << 4));
  s.triangle(10, 10, 100, 10, 10, 100, -0.5f, 0xFF8040FFu);
  EXPECT_EQ(g.run(s), s.b.size());
  EXPECT_EQ(gdReadBP(g.g, 0x40), 1u | (3u << 1) | (1u << 4));
  EXPECT_EQ(g.color(20, 20), 0xFFFF8040u) << "expected the triangle's colour inside it";
  EXPECT_EQ(g.color(90, 90), 0xFF000000u) << "expected the clear colour outside";
  EXPECT_EQ(gdPeekZ(g.g, 20, 20), 0x800000u) << "expected depth 0.5 of the range";
}

TEST(GdStream, BpMaskChangesOnlyMaskedBits) {
  Gpu g;
  GdStream s;
  s.bp(0x41, 0xFFFFFF);
  s.bp(0xFE, 1 << 3);
  s.bp(0x41, 0);
  s.bp(0x42, 0x123456);  // the mask applied once only
  g.run(s);
  EXPECT_EQ(gdReadBP(g.g, 0x41), 0xFFFFF7u);
  EXPECT_EQ(gdReadBP(g.g, 0x42), 0x123456u);
}

// Bad streams inside a called list: what runs before the fault stays; a bad opcode or a cut
// command drops the rest of the list, a refused address only its command; the caller's stream
// goes on, and the fault is counted.
TEST(GdStream, FaultsInListsDropTheRestAndAreCounted) {
  struct Case {
    const char* name;
    void (*build)(GdStream&);
    u64 GdCounters::*counter;
    bool restRuns;
  };
  const Case cases[] = {
      {"unknown opcode", [](GdStream& s) { s.u8v(0x77); s.bp(0x42, 0x222222); }, &GdCounters::badOpcode, false},
      {"command cut by the end", [](GdStream& s) { s.u8v(0x61); s.u8v(0x42); }, &GdCounters::truncated, false},
      {"primitive cut by the end", [](GdStream& s) { s.prim(0x90, 3); s.f32v(1); }, &GdCounters::truncated, false},
      {"XF load cut by the end", [](GdStream& s) { s.u8v(0x10); s.u32v(3u << 16); s.u32v(0); }, &GdCounters::truncated, false},
      {"list outside the arenas", [](GdStream& s) { s.call(0x0F000000u, 64); s.bp(0x42, 0x222222); }, &GdCounters::badAddress, true},
      {"list running past its arena", [](GdStream& s) { s.call(0x10000000u + 64 * 1024 * 1024 - 16, 64); s.bp(0x42, 0x222222); }, &GdCounters::badAddress, true},
      {"primitive whose vertex format has no attribute",
       [](GdStream& s) { s.cp(0x50, 0); s.cp(0x60, 0); s.prim(0xB8, 0xFFFF); s.bp(0x42, 0x222222); }, &GdCounters::badVertex, false},
  };
  for (const Case& c : cases) {
    Gpu g;
    GdStream list;
    list.bp(0x42, 0x111111);
    c.build(list);
    ArenaList mem(list);
    GdStream top;
    top.basicState();
    top.call(mem.phys(), mem.size);
    top.bp(0x43, 0x000001);
    g.run(top);
    EXPECT_EQ(gdReadBP(g.g, 0x42), c.restRuns ? 0x222222u : 0x111111u) << c.name << ": expected the list to stop at a stream fault only";
    EXPECT_EQ(gdReadBP(g.g, 0x43), 0x000001u) << c.name << ": expected the caller's stream to go on";
    EXPECT_EQ(g.c().*c.counter, 1u) << c.name;
  }
}

TEST(GdStream, ListsNestAtMostFourDeep) {
  // A list that calls itself: four levels run, the fifth call is refused.
  u8* p = (u8*)testArenaAlloc(64);
  GdStream self;
  self.u8v(0x00);
  self.call(OSCachedToPhysical(p), 10);
  memcpy(p, self.b.data(), self.b.size());
  Gpu g;
  GdStream top;
  top.call(OSCachedToPhysical(p), 10);
  g.run(top);
  EXPECT_EQ(g.c().nestingLimit, 1u);
}

// A vertex format of no attribute gives vertices of no bytes: three bytes would draw 65,535 of
// them. With vertices such a primitive is a stream fault (in the FIFO too: the rest of the bytes
// goes); with none it draws nothing and the stream goes on.
TEST(GdStream, APrimitiveOfVerticesWithoutBytesIsAStreamFault) {
  struct Case {
    const char* name;
    u16 count;
    bool restRuns;
  };
  const Case cases[] = {{"65,535 points", 0xFFFF, false}, {"one point", 1, false}, {"no vertex", 0, true}};
  for (const Case& c : cases)
    for (BOOL partial : {FALSE, TRUE}) {
      Gpu g;
      GdStream s;
      s.cp(0x50, 0);
      s.cp(0x60, 0);
      s.prim(0xB8, c.count);
      s.bp(0x42, 0x222222);
      EXPECT_EQ(g.run(s, partial), s.b.size()) << c.name;
      EXPECT_EQ(gdReadBP(g.g, 0x42), c.restRuns ? 0x222222u : 0u) << c.name << ": expected the rest to run only after an empty primitive";
      EXPECT_EQ(g.c().badVertex, c.restRuns ? 0u : 1u) << c.name;
      EXPECT_EQ(g.c().primitives, c.restRuns ? 1u : 0u) << c.name;
      EXPECT_EQ(g.c().commands, c.restRuns ? 4u : 2u) << c.name << ": expected the refused primitive not counted as a command";
    }
}

// The lists nested under one top-level call run 4 MiB in all: a list that calls itself
// hundreds of times, four deep, ends after about that many bytes, and the caller goes on. One
// nested list of the largest size the engine records still runs whole.
TEST(GdStream, NestedListsRunABoundedNumberOfBytes) {
  constexpr u32 kCalls = 300, kSize = 9 * kCalls;
  u8* p = (u8*)testArenaAlloc(kSize);
  GdStream self;
  for (u32 i = 0; i < kCalls; ++i) self.call(OSCachedToPhysical(p), kSize);
  memcpy(p, self.b.data(), kSize);
  Gpu g;
  GdStream top;
  top.call(OSCachedToPhysical(p), kSize);
  top.bp(0x43, 0x000001);
  g.run(top);
  EXPECT_EQ(gdReadBP(g.g, 0x43), 0x000001u) << "expected the caller's stream to go on";
  EXPECT_GT(g.c().nestingLimit, 0u);
  // Every command run is at least one byte of some list: the top-level list, 4 MiB nested, and
  // one list's worth of refused calls at each of the four levels.
  EXPECT_LE(g.c().commands, 2u + (kSize + (4u << 20) + 4 * kSize) / 9) << "expected the nested work bounded";

  // 4 MiB less 32 bytes of NOPs (the engine rounds a list to 32 bytes) and a BP write, called
  // from a small list.
  constexpr u32 kBig = (4u << 20) - 32;
  u8* big = (u8*)testArenaAlloc(kBig);
  memset(big, 0, kBig);
  const u32 bpWord = (0x44u << 24) | 0x000002u;
  big[kBig - 5] = 0x61;
  memcpy(big + kBig - 4, &bpWord, 4);
  u8* small = (u8*)testArenaAlloc(32);
  GdStream outer;
  outer.call(OSCachedToPhysical(big), kBig);
  memcpy(small, outer.b.data(), outer.b.size());
  Gpu h;
  GdStream top2;
  top2.call(OSCachedToPhysical(small), (u32)outer.b.size());
  h.run(top2);
  EXPECT_EQ(gdReadBP(h.g, 0x44), 0x000002u) << "expected the largest nested list to run whole";
  EXPECT_EQ(h.c().nestingLimit, 0u);
  EXPECT_EQ(h.c().commands, 2u + (kBig - 5) + 1) << "expected every NOP counted";
}

TEST(GdStream, FifoLeavesACutCommandForLater) {
  Gpu g;
  GdStream s;
  s.bp(0x42, 0x010203);
  s.u8v(0x61);
  s.u8v(0x00);
  EXPECT_EQ(g.run(s, TRUE), 5u) << "expected the cut BP write to wait for its bytes";
  EXPECT_EQ(g.c().truncated, 0u);
  GdStream u;
  u.u8v(0x77);
  u.bp(0x42, 0x050505);
  EXPECT_EQ(g.run(u, TRUE), u.b.size()) << "expected an unknown opcode to drop the rest of the bytes";
  EXPECT_EQ(gdReadBP(g.g, 0x42), 0x010203u);
}

TEST(GdStream, IndexedElementsOutsideTheArenasRefuseThePrimitive) {
  Gpu g;
  GdStream s;
  s.basicState();
  s.cp(0x50, (2u << 9) | (1u << 13));  // position index8, colour direct
  f32* pos = (f32*)testArenaAlloc(3 * 12);
  const f32 v[9] = {10, 10, -0.5f, 200, 10, -0.5f, 10, 200, -0.5f};
  memcpy(pos, v, sizeof v);
  s.cp(0xA0, OSCachedToPhysical(pos));
  s.cp(0xB0, 12);
  auto tri = [&](u8 i0, u8 i1, u8 i2) {
    s.prim(0x90, 3);
    for (u8 i : {i0, i1, i2}) { s.u8v(i); s.u32v(0xFFFFFFFFu); }
  };
  tri(0, 1, 2);
  s.cp(0xA0, 0x10000000u + 64 * 1024 * 1024 - 16);  // elements 1 and 2 lie past MEM2's end
  tri(0, 1, 2);
  s.bp(0x42, 0x333333);
  g.run(s);
  EXPECT_EQ(g.c().badAddress, 1u);
  EXPECT_EQ(g.c().primitives, 2u);
  EXPECT_EQ(gdReadBP(g.g, 0x42), 0x333333u) << "expected the stream to go on after the refused primitive";
  EXPECT_EQ(g.color(20, 20), 0xFFFFFFFFu) << "expected the first, valid primitive drawn";
}

TEST(GdClip, NearPlaneGuardBandAndNonFinitePositions) {
  struct Case {
    const char* name;
    f32 z;
    f32 far;  // x, y of the far corners
    bool drawn;
  };
  const Case cases[] = {
      {"exactly on the near plane", 0.0f, 200, true},   // pixel-space ortho: z 0 -> clip z = -w
      {"exactly on the far plane", -1.0f, 200, true},
      {"behind the near plane", 0.5f, 200, false},
      {"huge coordinates", -0.5f, 1e20f, true},
      {"infinite coordinates", -0.5f, INFINITY, false},
      {"NaN coordinates", -0.5f, NAN, false},
  };
  for (const Case& c : cases) {
    Gpu g;
    GdStream s;
    s.basicState();
    s.triangle(0, 0, c.far, 0, 0, c.far, c.z, 0x00FF00FFu);
    g.run(s);
    bool drawn = g.color(5, 5) == 0xFF00FF00u;
    EXPECT_EQ(drawn, c.drawn) << c.name;
    if (c.drawn) {
      EXPECT_EQ(g.color(150, 20), 0xFF00FF00u) << c.name;
    }
    if (!isfinite(c.far)) {
      EXPECT_EQ(g.c().badVertex, 1u) << c.name;
    }
  }
}

// A long culled list goes through the set-up a part at a time: one non-finite position, in its
// last triangle, still drops the whole list; a finite one of any size does not.
TEST(GdClip, ALongCulledListIsDroppedWholeForOneNonFinitePosition) {
  const struct { const char* name; f32 x; bool drawn; } cases[] = {
      {"ordinary", 300.0f, true}, {"finite, beyond 2^30", 5e9f, true}, {"huge", 1e20f, true},
      {"infinite", INFINITY, false}, {"NaN", NAN, false}};
  for (const auto& c : cases) {
    Gpu g;
    GdStream s;
    s.basicState();
    s.bp(0x00, (1u << 4) | (2u << 14));  // back faces culled
    const u32 kTris = 70;                // 210 vertices
    s.prim(0x90, kTris * 3);
    for (u32 t = 0; t < kTris; ++t) {
      f32 x = 8.0f * (f32)(t % 35), y = 8.0f * (f32)(t / 35);
      const f32 p[3][2] = {{x, y}, {x + 8, y}, {x, y + 8}};  // clockwise on screen
      for (u32 k = 0; k < 3; ++k) {
        s.f32v(t + 1 == kTris && k == 2 ? c.x : p[k][0]); s.f32v(p[k][1]); s.f32v(-0.5f);
        s.u8v(0x00); s.u8v(0xFF); s.u8v(0x00); s.u8v(0xFF);
      }
    }
    g.run(s);
    EXPECT_EQ(g.color(1, 1) == 0xFF00FF00u, c.drawn) << c.name << ": the first triangle";
    EXPECT_EQ(g.color(8 * 33 + 1, 9) == 0xFF00FF00u, c.drawn) << c.name << ": a triangle of the last part";
    EXPECT_EQ(g.c().badVertex, c.drawn ? 0u : 1u) << c.name;
  }
}

TEST(GdClip, FrontFacesAreClockwiseOnScreen) {
  const struct { u32 cull; bool cwDrawn, ccwDrawn; } cases[] = {{0, true, true}, {1, false, true}, {2, true, false}, {3, false, false}};
  for (const auto& c : cases) {
    Gpu g;
    GdStream s;
    s.basicState();
    s.bp(0x00, (1u << 4) | (c.cull << 14));
    s.triangle(10, 10, 100, 10, 10, 100, -0.5f, 0xFF0000FFu);    // clockwise (y down)
    s.triangle(200, 10, 200, 100, 300, 10, -0.5f, 0xFF0000FFu);  // counter-clockwise
    g.run(s);
    EXPECT_EQ(g.color(20, 20) == 0xFFFF0000u, c.cwDrawn) << "cull " << c.cull;
    EXPECT_EQ(g.color(210, 20) == 0xFFFF0000u, c.ccwDrawn) << "cull " << c.cull;
  }
}

TEST(GdRaster, TopLeftFillRuleSharesEdgesExactly) {
  // Two triangles sharing a diagonal that cover a pixel-aligned square: every pixel of the
  // square is written exactly once (the pixel counter counts writes).
  Gpu g;
  GdStream s;
  s.basicState();
  s.bp(0x40, 1 | (7 << 1));  // always, no depth update
  s.triangle(16, 16, 48, 16, 16, 48, -0.5f, 0x102030FFu);
  s.triangle(48, 16, 48, 48, 16, 48, -0.5f, 0x102030FFu);
  g.run(s);
  EXPECT_EQ(g.c().pixels, 32u * 32u);
  EXPECT_EQ(g.color(16, 16), 0xFF102030u);
  EXPECT_EQ(g.color(47, 47), 0xFF102030u);
  EXPECT_EQ(g.color(48, 20), 0xFF000000u) << "expected the right edge left out";
  EXPECT_EQ(g.color(20, 48), 0xFF000000u) << "expected the bottom edge left out";
}

}  // namespace

namespace {

TEST(GdStream, TextureAndPaletteAddressesAreChecked) {
  u8* tex = (u8*)testArenaAlloc(64 * 64 * 2);
  const u32 mem2End = 0x10000000u + 64 * 1024 * 1024;
  const struct { const char* name; u32 reg, value; u32 addr; bool bad; } cases[] = {
      {"texture inside MEM2", 0x94, 0, OSCachedToPhysical(tex), false},
      {"texture outside the arenas", 0x94, 0, 0x0F000000u, true},
      {"texture running past MEM2", 0x95, 0, mem2End - 1024, true},   // 64 x 64 RGB565 = 8 KiB
      {"palette inside MEM2", 0x65, 16u << 10, OSCachedToPhysical(tex), false},
      {"palette running past MEM2", 0x65, 16u << 10, mem2End - 256, true},  // 256 entries = 512 bytes
  };
  for (const auto& c : cases) {
    Gpu g;
    GdStream s;
    s.bp(0x88, 63 | (63 << 10) | (4 << 20));  // map 0: 64 x 64 RGB565
    s.bp(0x89, 63 | (63 << 10) | (4 << 20));
    if (c.reg == 0x65) {
      s.bp(0x64, c.addr >> 5);
      s.bp(0x65, c.value);
    } else {
      s.bp(c.reg, c.addr >> 5);
    }
    s.bp(0x42, 0x444444);
    g.run(s);
    if (c.reg != 0x65) gdPeekTexel(g.g, c.reg - 0x94, 0, 0, 0);  // images are checked when used
    EXPECT_EQ(g.c().badAddress, c.bad ? 1u : 0u) << c.name;
    EXPECT_EQ(gdReadBP(g.g, 0x42), 0x444444u) << c.name << ": expected the stream to go on";
  }
}

TEST(GdPixel, FormatsAndWriteMasks) {
  const struct { const char* name; u32 pe, blend; u32 want; } cases[] = {
      {"RGB8: alpha reads 0xFF", 0, 3u << 3, 0xFF8D4E27u},
      {"RGBA6: 6 bits per channel, expanded", 1, 3u << 3, 0x558E4D24u},
      {"RGB565", 2, 3u << 3, 0xFF8C4D21u},
      {"colour writes off", 1, 1u << 4, 0x55000000u},
      {"alpha writes off", 1, 1u << 3, 0x008E4D24u},
  };
  for (const auto& c : cases) {
    Gpu g;
    GdStream s;
    s.basicState();
    s.bp(0x43, c.pe);
    s.bp(0x4F, 0);  // clear to zero colour, far depth
    s.bp(0x50, 0);
    s.bp(0x51, 0xFFFFFF);
    s.bp(0x49, 0);
    s.bp(0x4A, 639 | (527 << 10));
    s.bp(0x52, (1u << 11) | (1u << 14));  // a picture copy with clear
    s.bp(0x41, c.blend);
    s.triangle(0, 0, 100, 0, 0, 100, -0.5f, 0x8D4E2757u);
    g.run(s);
    EXPECT_EQ(g.color(10, 10), c.want) << c.name << ": expected 0x" << std::hex << c.want << ", got 0x" << g.color(10, 10);
  }
}

TEST(GdRaster, ScissorAndBoxOffset) {
  Gpu g;
  GdStream s;
  s.basicState();
  s.bp(0x20, 20 | (30 << 12));   // top 20, left 30
  s.bp(0x21, 60 | (90 << 12));   // bottom 60, right 90 (inclusive)
  s.bp(0x59, 5 | (2 << 10));     // EFB = screen - (10, 4)
  s.triangle(0, 0, 400, 0, 0, 400, -0.5f, 0xFFFFFFFFu);
  g.run(s);
  EXPECT_EQ(g.c().pixels, 61u * 41u);
  EXPECT_EQ(g.color(20, 16), 0xFFFFFFFFu) << "expected screen (30, 20) at EFB (20, 16)";
  EXPECT_EQ(g.color(80, 56), 0xFFFFFFFFu);
  EXPECT_EQ(g.color(81, 56), 0xFF000000u);
  EXPECT_EQ(g.color(19, 16), 0xFF000000u);
}

}  // namespace

namespace {

TEST(GdPixel, StageZeroTakesTheChannelItsOrderNames) {
  const struct { u32 chan; u32 want; } cases[] = {{0, 0xFF112233u}, {1, 0xFFAABBCCu}, {7, 0xFF000000u}};
  for (const auto& c : cases) {
    Gpu g;
    GdStream s;
    s.basicState();
    s.cp(0x50, (1u << 9) | (1u << 13) | (1u << 15));
    s.cp(0x70, 1u | (4u << 1) | (1u << 13) | (5u << 14) | (1u << 17) | (5u << 18));
    u32 two = 2, ctrl = 1;
    s.xf(0x1009, &two, 1);
    s.xf(0x100F, &ctrl, 1);
    s.xf(0x1011, &ctrl, 1);
    s.bp(0x28, c.chan << 7);
    s.prim(0x90, 3);
    const f32 p[3][2] = {{0, 0}, {100, 0}, {0, 100}};
    for (auto& v : p) {
      s.f32v(v[0]); s.f32v(v[1]); s.f32v(-0.5f);
      s.u32v(0xFF332211u);  // bytes 11 22 33 FF
      s.u32v(0xFFCCBBAAu);
    }
    g.run(s);
    EXPECT_EQ(g.color(10, 10), c.want) << "channel " << c.chan;
  }
}

}  // namespace

namespace {

TEST(GdStream, AFormatChangeSurvivesAClearBeforeTheNextDraw) {
  // The clear compiles the draw state; the vertex loader must still see the new descriptor.
  Gpu g;
  GdStream s;
  s.basicState();
  s.triangle(0, 0, 50, 0, 0, 50, -0.5f, 0x102030FFu);  // loader for position + colour
  s.cp(0x50, 1u << 9);                                 // now position only
  s.bp(0x52, (1u << 11) | (1u << 14));                // a picture copy with clear
  s.prim(0x90, 3);
  const f32 p[3][2] = {{100, 100}, {200, 100}, {100, 200}};
  for (auto& v : p) { s.f32v(v[0]); s.f32v(v[1]); s.f32v(-0.5f); }
  s.bp(0x42, 0x555555);
  g.run(s);
  EXPECT_EQ(g.c().truncated + g.c().badOpcode, 0u) << "expected the 12-byte vertices decoded as such";
  EXPECT_EQ(gdReadBP(g.g, 0x42), 0x555555u);
  EXPECT_EQ(g.color(120, 120), 0xFFFFFFFFu) << "expected the position-only triangle in white";
}

}  // namespace

namespace {

TEST(GdClip, DegenerateViewportsDropTheirTriangles) {
  // Viewport terms that put every vertex past the fixed-point range, or make them NaN.
  const struct { const char* name; f32 vp[6]; } cases[] = {
      {"huge offset", {320, -264, 16777215.0f, 3e30f, 264, 16777215.0f}},
      {"huge scale", {3e30f, -3e30f, 16777215.0f, 320, 264, 16777215.0f}},
      {"NaN terms", {NAN, NAN, NAN, NAN, NAN, NAN}},
  };
  for (const auto& c : cases) {
    Gpu g;
    GdStream s;
    s.basicState();
    s.xff(0x101A, c.vp, 6);
    s.triangle(10, 10, 100, 10, 10, 100, -0.5f, 0xFFFFFFFFu);
    s.bp(0x22, 60 | (60 << 8));
    s.prim(0xB8, 1);
    s.f32v(50); s.f32v(50); s.f32v(-0.5f); s.u32v(0xFFFFFFFFu);
    s.bp(0x42, 0x666666);
    g.run(s);
    EXPECT_EQ(g.c().pixels, 0u) << c.name;
    EXPECT_EQ(gdReadBP(g.g, 0x42), 0x666666u) << c.name;
  }
}

}  // namespace

namespace {

// Whether the build runs the plain reference paths by default.
bool referencePathsBuild() {
#ifdef KALVO_REFERENCE_PATHS
  return true;
#else
  return false;
#endif
}

// A display copy of the whole EFB without a destination (it only ends the frame).
void endFrame(GdStream& s) {
  s.bp(0x49, 0);
  s.bp(0x4A, 639 | (527 << 10));
  s.bp(0x52, 1u << 14);
}

void texturedQuad(GdStream& s, f32 x, f32 y) {
  s.prim(0x80, 4);
  const f32 p[4][2] = {{x, y}, {x + 32, y}, {x + 32, y + 32}, {x, y + 32}};
  for (const auto& v : p) {
    s.f32v(v[0]); s.f32v(v[1]); s.f32v(-0.5f);
    s.u32v(0xFFFFFFFFu);
    s.f32v((v[0] - x) / 32); s.f32v((v[1] - y) / 32);
  }
}

}  // namespace

TEST(GdFrameStats, CountOneFrameUpToEachDisplayCopy) {
  Gpu g;
  GdFrameStats last, now;
  if (!gdGetFrameStats(g.g, &last, &now)) {
    EXPECT_EQ(last.trianglesIn + now.drains, 0u) << "expected zeros in a build without the counts";
    return;
  }
  // Frame 1 in two drains: drawn, culled (counter-clockwise), wholly behind the far plane, cut by
  // the near plane and drawn, then one whose pixels all fail the alpha test.
  GdStream a, b;
  a.basicState();
  a.bp(0x00, (1u << 4) | (2u << 14));  // back faces culled
  a.bp(0x40, 1 | (3 << 1) | (1 << 4));
  a.triangle(10, 10, 100, 10, 10, 100, -0.5f, 0xFF0000FFu);
  a.triangle(200, 10, 200, 100, 300, 10, -0.5f, 0xFF0000FFu);
  a.triangle(10, 200, 100, 200, 10, 300, 0.5f, 0xFF0000FFu);
  g.run(a);
  b.prim(0x90, 3);
  const f32 cut[3][3] = {{300, 200, -0.5f}, {400, 200, -0.5f}, {300, 300, -3.0f}};
  for (const auto& v : cut) {
    b.f32v(v[0]); b.f32v(v[1]); b.f32v(v[2]);
    b.u32v(0xFFFFFFFFu);
  }
  b.bp(0xF3, 0);  // alpha never passes; depth late
  b.triangle(500, 10, 600, 10, 500, 100, -0.5f, 0xFF0000FFu);
  endFrame(b);
  u64 pixelsBefore = g.c().pixels;
  g.run(b);
  ASSERT_TRUE(gdGetFrameStats(g.g, &last, &now));
  EXPECT_EQ(last.trianglesIn, 5u);
  EXPECT_EQ(last.trianglesCulled, 1u);
  EXPECT_EQ(last.trianglesClipped, 2u);
  EXPECT_EQ(last.drains, 2u);
  EXPECT_EQ(last.pixelsWritten, g.c().pixels) << "expected every written pixel of the frame counted";
  EXPECT_GT(g.c().pixels, pixelsBefore) << "expected the cut triangle drawn";
  EXPECT_GT(last.pixelsShaded, last.pixelsWritten + 4000) << "expected the alpha-tested pixels shaded, not written";
  EXPECT_EQ(now.trianglesIn + now.pixelsShaded + now.drains, 0u) << "expected a fresh frame after the copy";

  // Frame 2: a textured draw decodes its map once; the draw after a texture register write finds
  // it in the cache. Shaded quads count the covered pixels.
  u8* tex = (u8*)testArenaAlloc(256);
  for (u32 i = 0; i < 256; ++i) tex[i] = (u8)(i * 29 + 3);
  GdStream c;
  c.bp(0xF3, 7u << 16 | 7u << 19);  // alpha always passes
  c.vertexTexCoord();
  c.bp(0x00, 1u | (1u << 4));
  c.bp(0x28, 1u << 6);
  c.bp(0x30, 7); c.bp(0x31, 7);
  c.bp(0x80, 0); c.bp(0x84, 0);
  c.bp(0x88, 7u | (7u << 10) | (6u << 20));
  c.bp(0x94, OSCachedToPhysical(tex) >> 5);
  c.bp(0xC0, 15u | (10u << 4) | (8u << 8) | (15u << 12) | (1u << 19));
  c.bp(0xD0, (7u << 4) | (5u << 7) | (4u << 10) | (7u << 13) | (1u << 19));
  texturedQuad(c, 40, 300);
  c.bp(0x94, OSCachedToPhysical(tex) >> 5);
  texturedQuad(c, 100, 300);
  endFrame(c);
  pixelsBefore = g.c().pixels;
  g.run(c);
  ASSERT_TRUE(gdGetFrameStats(g.g, &last, nullptr));
  EXPECT_EQ(last.trianglesIn, 4u);
  EXPECT_EQ(last.texDecodes, 1u);
  EXPECT_GE(last.texCacheHits, 1u);
  EXPECT_EQ(last.pixelsShaded, 2u * 32 * 32);
  EXPECT_EQ(last.pixelsWritten, g.c().pixels - pixelsBefore);
  EXPECT_EQ(last.drains, 1u);
  // One stage with one sample a pixel; the fast path's texel x colour rectangles.
  const bool fast = !referencePathsBuild();
  EXPECT_EQ(last.tevStages, 2u * 32 * 32);
  EXPECT_EQ(last.texSamples, 2u * 32 * 32);
  EXPECT_EQ(last.fastShaded, fast ? 2u * 32 * 32 : 0u);

  // Frame 3: a triangle through three stages (texel x colour; the same map and coordinate again,
  // one sample for both; x a constant): three stages and one sample per shaded pixel, all of them
  // on the stages' two-quad shader where the fast path has AVX2.
  const bool wide = gdSetWideVectors(g.g, TRUE) != FALSE;
  GdStream d;
  d.bp(0x00, 1u | (1u << 4) | (2u << 10));
  d.bp(0x28, (1u << 6) | ((1u << 6) | (7u << 7)) << 12);
  d.bp(0x29, 7u | (7u << 3) | (7u << 7));
  d.bp(0xC1, 15u | (0u << 4) | (8u << 8) | (15u << 12) | (1u << 19));   // lerp(0, texel, PREV)
  d.bp(0xD1, (0u << 4) | (7u << 7) | (7u << 10) | (7u << 13) | (1u << 19));
  d.bp(0xC2, 15u | (14u << 4) | (0u << 8) | (15u << 12) | (1u << 19));  // PREV x 7/8
  d.bp(0xD2, (0u << 4) | (7u << 7) | (7u << 10) | (7u << 13) | (1u << 19));
  d.bp(0xF7, 2u | (3u << 2) | (1u << 4));
  d.prim(0x90, 3);
  const f32 tri[3][2] = {{20, 20}, {220, 40}, {60, 200}};
  for (const auto& v : tri) {
    d.f32v(v[0]); d.f32v(v[1]); d.f32v(-0.5f);
    d.u32v(0xFF8040C0u);
    d.f32v(v[0] / 64); d.f32v(v[1] / 64);
  }
  endFrame(d);
  g.run(d);
  ASSERT_TRUE(gdGetFrameStats(g.g, &last, nullptr));
  EXPECT_GT(last.pixelsShaded, 10000u);
  EXPECT_EQ(last.tevStages, 3 * last.pixelsShaded);
  EXPECT_EQ(last.texSamples, last.pixelsShaded);
  EXPECT_EQ(last.fastShaded, fast && wide ? last.pixelsShaded : 0u);
}

// A ring buffer's span that wraps runs in two pieces: at every cut (inside headers, inside a
// vertex, at a part boundary of a long culled list, inside a layout that is not a whole-vertex
// one, at a trailing cut command, after an unknown opcode) it must decode exactly as the joined
// bytes: the same registers and draws in the same order, bytes used, counters and pixels.
TEST(GdStream, AStreamInTwoPiecesDecodesAsTheJoinedBytes) {
  GdStream s;
  std::vector<size_t> marks;  // command starts, where cuts matter most
  auto mark = [&] { marks.push_back(s.b.size()); };
  s.basicState();
  mark();
  s.bp(0x00, (1u << 4) | (2u << 14));  // back faces culled
  mark();
  const u32 kTris = 40;  // 120 vertices: two parts of the culled list
  s.prim(0x90, kTris * 3);
  const size_t listAt = s.b.size();
  for (u32 t = 0; t < kTris; ++t) {
    f32 x = 6.0f * (f32)(t % 10), y = 6.0f * (f32)(t / 10);
    const f32 p[3][2] = {{x, y}, {x + 6, y}, {x, y + 6}};
    for (u32 k = 0; k < 3; ++k) {
      s.f32v(p[k][0]); s.f32v(p[k][1]); s.f32v(-0.5f);
      s.u8v(t * 6); s.u8v(0xFF - t); s.u8v(k * 80); s.u8v(0xFF);
    }
  }
  mark();
  // Format 1: positions as s16 (not a whole-vertex layout), a strip.
  s.cp(0x71, 1u | (3u << 1) | (1u << 13) | (5u << 14));
  mark();
  s.prim(0x99, 5);
  const size_t stripAt = s.b.size();
  for (u32 k = 0; k < 5; ++k) {
    s.u16v((u16)(70 + 6 * (k / 2))); s.u16v((u16)(k % 2 ? 70 : 76)); s.u16v(0);
    s.u8v(0xFF); s.u8v(k * 50); s.u8v(0x40); s.u8v(0xFF);
  }
  mark();
  const f32 id[12] = {1, 0, 0, 2, 0, 1, 0, 3, 0, 0, 1, 0};
  s.xff(0, id, 12);
  mark();
  s.triangle(10, 70, 40, 70, 10, 100, -0.25f, 0xFF2040FFu);
  mark();
  s.prim(0x90, 3);  // cut: one vertex of three
  s.f32v(1); s.f32v(2); s.f32v(-0.5f); s.u32v(0xFFFFFFFFu);
  std::vector<size_t> cuts;
  for (size_t m : marks)
    for (size_t d = 0; d < 8; ++d) {
      if (m >= d) cuts.push_back(m - d);
      cuts.push_back(m + d);
    }
  for (size_t k = 0; k < 34; ++k) cuts.push_back(listAt + 16 * 48 - 9 + k);  // vertex 48 of 120, each byte
  for (size_t k = 0; k < 12; ++k) cuts.push_back(stripAt + 10 + k);
  for (size_t k = 0; k < s.b.size(); k += 97) cuts.push_back(k);

  GdStream bad = s;  // an unknown opcode for the matrix load: the rest of both pieces goes
  const size_t badAt = marks[4];
  bad.b[badAt] = 0x01;
  const std::vector<size_t> badCuts = {listAt + 100, stripAt + 3, badAt, badAt + 1, badAt + 7, s.b.size() - 3};

  struct Run {
    Gpu g;
    std::string trace;
    u32 used = 0;
    static void tap(const GdTraceRecord* r, void* u) {
      auto& t = *static_cast<std::string*>(u);
      t += std::to_string(r->bank) + " " + std::to_string(r->reg) + " " + std::to_string(r->value) + " " + r->text + "\n";
    }
    Run() { gdSetTrace(g.g, tap, &trace); }
  };
  // NOP runs, and a primitive of vertices without bytes (a stream fault): cut at every byte.
  GdStream empty;
  for (u32 k = 0; k < 21; ++k) empty.u8v(0x00);
  empty.bp(0x42, 0x000001);
  empty.cp(0x50, 0);
  empty.cp(0x60, 0);
  for (u32 k = 0; k < 13; ++k) empty.u8v(0x00);
  empty.prim(0xB8, 0xFFFF);
  empty.bp(0x42, 0x000002);
  std::vector<size_t> emptyCuts;
  for (size_t k = 0; k <= empty.b.size(); ++k) emptyCuts.push_back(k);
  const struct { const GdStream* s; const std::vector<size_t>* cuts; } streams[] = {
      {&s, &cuts}, {&bad, &badCuts}, {&empty, &emptyCuts}};
  for (const auto& st : streams)
    for (BOOL partial : {TRUE, FALSE}) {
      const std::vector<u8>& b = st.s->b;
      Run joined;
      joined.used = gdRun(joined.g.g, b.data(), (u32)b.size(), partial);
      for (size_t k : *st.cuts) {
        if (k > b.size()) continue;
        // Each piece on its own heap block, so that a read past either end is seen by the sanitizers.
        std::vector<u8> a(b.begin(), b.begin() + (long)k), c(b.begin() + (long)k, b.end());
        Run split;
        split.used = gdRunSplit(split.g.g, a.data(), (u32)a.size(), c.data(), (u32)c.size(), partial);
        SCOPED_TRACE(testing::Message() << (st.s == &s ? "stream" : st.s == &bad ? "bad stream" : "empty-vertex stream") << " partial " << partial << " cut at " << k);
        ASSERT_EQ(split.used, joined.used);
        ASSERT_EQ(split.trace, joined.trace);
        ASSERT_EQ(memcmp(&split.g.c(), &joined.g.c(), sizeof(GdCounters)), 0);
        for (u32 y = 0; y < 110; ++y)
          for (u32 x = 0; x < 110; ++x) ASSERT_EQ(split.g.color(x, y), joined.g.color(x, y)) << x << "," << y;
      }
    }
}
