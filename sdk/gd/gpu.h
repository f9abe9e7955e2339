// The software GPU: one context object that executes the graphics command stream.
//
// A context holds the three register banks (command processor CP, transform unit XF, blitting
// processor BP), the embedded frame buffer (EFB, 640 x 528 at most: colour and 24-bit depth) and
// its caches. Nothing is global, so a test can run several contexts side by side. The GX library
// (sdk/gx) owns one context and feeds it at its drain points; tests may feed a context directly.
//
// Command stream (all multi-byte values in host byte order, like the vertex data):
//   0x00                      NOP
//   0x08 reg:u8 value:u32     CP register write
//   0x10 hdr:u32 value:u32*n  XF write of n = (hdr >> 16) + 1 words from address hdr & 0xFFFF
//   0x20/0x28/0x30/0x38 v:u32 indexed XF load from CP array 12..15: index v >> 16,
//                             n = ((v >> 12) & 0xF) + 1 words to XF address v & 0xFFF
//   0x40 addr:u32 size:u32    call the list at physical address addr, size bytes (nesting <= 4;
//                             the lists nested under one top-level call run 4 MiB at most)
//   0x48                      invalidate the vertex cache
//   0x61 v:u32                BP write: register v >> 24, value v & 0xFFFFFF (masked by BP 0xFE)
//   0x80..0xBF                primitive (opcode & 0xF8) with vertex format (opcode & 7), then
//                             count:u16 and count vertices in that format
// A bad input never crashes the context: an unknown opcode, a command cut by a list's end, or a
// primitive with vertices in a format of no attribute drops the rest of that list (in the FIFO, the rest of the bytes handed over); an address outside
// the arenas refuses its command or primitive. Each such fault is counted and reported once per
// context with OSReport.
//
// Memory: a context, its EFB and its buffers live on the host heap, never in the arenas.
// Threads: a context is used by one thread at a time; the GX library runs it on the issuing
// thread.
#ifndef SDK_GD_GPU_H
#define SDK_GD_GPU_H

#include "sdk/os/sdk_types.h"

enum { GD_EFB_MAX_WIDTH = 640, GD_EFB_MAX_HEIGHT = 528 };

typedef struct GdGpu GdGpu;

// Register banks as the trace names them.
enum GdBank { GD_BANK_CP = 0, GD_BANK_XF = 1, GD_BANK_BP = 2, GD_BANK_DRAW = 3, GD_BANK_CALL = 4,
              GD_BANK_OTHER = 5 };

// One executed command. For register writes, reg and value are the register address and the
// written word (BP: after the mask); text names the register and its fields, e.g.
// "ZMODE enable=1 func=GEQUAL update=1". Draws: reg = primitive opcode, value = vertex count.
// Calls: reg = physical address, value = size. The text lives until the callback returns.
typedef struct GdTraceRecord {
  u32 bank;
  u32 reg;
  u32 value;
  const char* text;
} GdTraceRecord;
typedef void (*GdTraceFn)(const GdTraceRecord* record, void* user);

// Fault and work counters of one context (cheap; always on).
typedef struct GdCounters {
  u64 commands;
  u64 primitives;
  u64 triangles;       // triangles that reached the rasterizer
  u64 pixels;          // pixels that passed the depth test and were written
  u64 badAddress;      // commands or primitives refused for an address outside the arenas
  u64 badOpcode;       // unknown opcodes
  u64 truncated;       // commands or primitives cut by a list's end
  u64 nestingLimit;    // list calls refused beyond the nesting depth or the nested bytes bound
  u64 badVertex;       // primitives dropped for a NaN or infinite position, or refused for a
                       // vertex format of no attribute
  u64 texDecodes;      // textures decoded into the texture cache (misses)
  u64 badFormat;       // texture copies refused for a format without an encoder
  u64 badStage;        // draws with a texture stage in a comparison mode (refused: passes d)
} GdCounters;

// The work of one frame, counted in debug builds (compiled out with KALVO_RELEASE, where the hot
// paths do not pay for it). A frame ends at each display copy. Triangles: lines and points count
// as their two triangles; a triangle is culled by the cull mode or for a zero area, and clipped
// when it lies wholly outside the clip volume or is cut by the clipper (it may still be drawn).
// Pixels shaded: covered and past the early depth test; written: past every later test too
// (alpha test, late depth), they reached the EFB. Texture look-ups:
// decodes into the cache (misses) and hits, one per map a draw reads. Drains: gdRun calls.
// Shading, per pixel shaded through the texture stages (not the plain pass-through colour): the
// stages run (the program's length for each), the texture samples taken (one per stage with a
// sample of its own), and the pixels a specialised kernel shaded (the fast path's texel x colour
// kernels and the stages' two-quad shader) rather than the per-quad loop over the stages.
typedef struct GdFrameStats {
  u64 trianglesIn;
  u64 trianglesCulled;
  u64 trianglesClipped;
  u64 pixelsShaded;
  u64 pixelsWritten;
  u64 texDecodes;
  u64 texCacheHits;
  u64 drains;
  u64 tevStages;
  u64 texSamples;
  u64 fastShaded;
} GdFrameStats;

// A vertex after transform, lighting and clipping, in EFB coordinates (x right, y down, in
// pixels; z in 24-bit depth units), colour channel 0 in 0..255. Given to the vertex tap for
// every triangle that reaches the rasterizer (lines and points as their two triangles).
// Texture coordinates are the generated homogeneous (s, t, q) of each coordinate register
// (zero beyond the generated count), interpolated in clip space where a triangle is clipped.
typedef struct GdTapVertex {
  f32 x, y, z;
  f32 color[4];
  f32 tex[8][3];
} GdTapVertex;
typedef void (*GdTriangleTapFn)(const GdTapVertex* v3, void* user);

// Called after every display copy that wrote its picture: the destination's physical address,
// the line width in pixels (a multiple of 16), the lines written and the bytes per line.
typedef void (*GdDisplayCopyFn)(u32 phys, u32 width, u32 lines, u32 stride, void* user);
// Called when the stream reaches a sync point: BP register 0x45 (draw done) or 0x48 (the
// draw-sync token that interrupts), with the written value.
typedef void (*GdSyncFn)(u32 reg, u32 value, void* user);

// Called for every memory range the stream reads, when it is read: a called list (whole), the
// elements of a vertex array one primitive indexes (its index range), an indexed matrix load, a
// palette load, a texture's image with the levels it uses (when it enters the texture cache).
// `command` is the start of the top-level command being run (in the bytes given to gdRun; a
// called list's reads name its call). Writes (copies) are not reported.
typedef void (*GdReadFn)(u32 phys, const u8* bytes, u32 size, const u8* command, void* user);
#ifdef __cplusplus
extern "C" {
#endif

// A fresh context: every register zero except the defaults documented in docs/gpu.md; EFB
// cleared to black, depth 0xFFFFFF. Null when the host is out of memory.
GdGpu* gdCreate(void);
void gdDestroy(GdGpu* gpu);

// Executes the commands in [bytes, bytes + size) and returns how many bytes were used. With
// partial = TRUE (a FIFO stream that goes on) a command cut by the end is left unused and the
// result is its start; with FALSE it is a fault and the rest counts as used.
u32 gdRun(GdGpu* gpu, const u8* bytes, u32 size, BOOL partial);
// The same for the bytes [a, a + aSize) followed by [b, b + bSize) (a ring buffer's span that
// wraps), decoded exactly as the two pieces joined would be; the result counts bytes of both. A
// read hook's command pointer is a copy for a command that runs across the two pieces.
u32 gdRunSplit(GdGpu* gpu, const u8* a, u32 aSize, const u8* b, u32 bSize, BOOL partial);

// Bytes of the whole command that starts at bytes (in the vertex formats the context has
// now); 0 while the first `avail` bytes do not yet tell. An unknown opcode counts 1.
u32 gdCommandSize(GdGpu* gpu, const u8* bytes, u32 avail);

// Decodes without drawing: every command is traced, register writes land in the banks.
void gdSetTrace(GdGpu* gpu, GdTraceFn fn, void* user);
void gdSetTriangleTap(GdGpu* gpu, GdTriangleTapFn fn, void* user);
void gdSetDrawEnabled(GdGpu* gpu, BOOL enabled);
// Plain vertex loader and per-pixel rasterizer instead of the fast paths (default: on in a
// KALVO_REFERENCE_PATHS build). Both give bit-identical EFBs.
void gdSetReferencePaths(GdGpu* gpu, BOOL on);
// The fast path's span kernels with AVX2, eight pixels at a time (default: on where the CPU has
// it), or with the SSE2 baseline. Returns whether they are on. Both give bit-identical EFBs.
BOOL gdSetWideVectors(GdGpu* gpu, BOOL on);
// Copies the CP bank of src into dst (so dst decodes vertices in src's formats).
void gdCopyVertexState(GdGpu* dst, const GdGpu* src);

// EFB reads: colour as 0xAARRGGBB (expanded from the pixel format), depth 24-bit. Outside the
// EFB: 0.
u32 gdPeekColor(const GdGpu* gpu, u32 x, u32 y);
u32 gdPeekZ(const GdGpu* gpu, u32 x, u32 y);

// Raw register reads for tests and the GX library.
u32 gdReadCP(const GdGpu* gpu, u32 reg);
u32 gdReadBP(const GdGpu* gpu, u32 reg);
u32 gdReadXF(const GdGpu* gpu, u32 addr);

// Texel (x, y) of a mip level of texture map 0..7 as the registers set it now, as 0xAARRGGBB,
// decoded through the texture cache. A refused texture (its image with the mips it uses, or
// its palette, not wholly inside an arena), a format without a decoder, or a position outside
// the level read 0.
u32 gdPeekTexel(GdGpu* gpu, u32 map, u32 level, u32 x, u32 y);

// Bytes of a texture image in format fmt (GX numbers; 0 for a format without tiles), w x h,
// with `levels` levels (each half the last, at least 1 x 1), as the decoders read it.
u64 gdTextureBytes(u32 fmt, u32 w, u32 h, u32 levels);

// One sample of map 0..7 at normalised (s, t) and level of detail lod (before the map's bias
// and LOD clamp), with the map's wrap modes and filters; 0xAARRGGBB.
u32 gdSampleTexture(GdGpu* gpu, u32 map, f32 s, f32 t, f32 lod);

const GdCounters* gdGetCounters(const GdGpu* gpu);
// The counts of the last whole frame (up to the last display copy) and of the frame in progress
// (either may be null). FALSE, with zeros, in a build without them (KALVO_RELEASE).
BOOL gdGetFrameStats(const GdGpu* gpu, GdFrameStats* lastFrame, GdFrameStats* current);

void gdSetDisplayCopyHook(GdGpu* gpu, GdDisplayCopyFn fn, void* user);
void gdSetSyncHook(GdGpu* gpu, GdSyncFn fn, void* user);
void gdSetReadHook(GdGpu* gpu, GdReadFn fn, void* user);
// While a read hook is set and gdRun runs: the top-level command being run (null otherwise).
const u8* gdCurrentCommand(const GdGpu* gpu);

// A video frame buffer (YUV 4:2:2, pairs Y0 Cb Y1 Cr, BT.601 limited range) to 8-bit RGB, w x h
// pixels, `stride` bytes a line in, 3 w bytes a line out. Both pixels of a pair take its chroma.
void gdXfbToRgb(const u8* xfb, u32 stride, u32 w, u32 h, u8* rgb);

// Formats one register write as trace text into buf (cut to size). Used by hostGxDecode.
void gdFormatRegister(u32 bank, u32 reg, u32 value, char* buf, u32 size);

#ifdef __cplusplus
}
#endif

#endif
