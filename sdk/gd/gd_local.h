// Internals of the software GPU, shared by its pipeline stages:
//   gdDecode.cpp   command decoder, register banks, dirty bits, trace text
//   gdVertex.cpp   vertex loaders (one per vertex descriptor and format, cached)
//   gdXform.cpp    state compiler, transform and lighting of a batch
//   gdRaster.cpp   primitive assembly, cull, clip, fixed-point rasterizer
//   gdTexture.cpp  texture decoding, palette memory, the decoded-texture cache, the sampler
//   gdTev.cpp      the texture-stage compiler and the per-quad shading (texture -> stages)
//   gdPixel.cpp    pixel engine (gdPixel_local.h: its inline per-pixel face to the rasterizer)
//   gdCopy.cpp     EFB copies into texture memory and their clears
// Invariant: nothing below the state compiler reads a register; a draw sees only DrawState,
// which is rebuilt from the banks at the first primitive after a write that feeds it.
#ifndef SDK_GD_LOCAL_H
#define SDK_GD_LOCAL_H

#include <stdlib.h>

#include "sdk/gd/gpu.h"

namespace gd {

enum Bank { CP = 0, XF = 1, BP = 2 };

enum Dirty : u32 {
  GD_DIRTY_NONE = 0,
  GD_DIRTY_VTX = 1u << 0,    // vertex descriptor or format: loader changes
  GD_DIRTY_LIGHT = 1u << 1,  // light parameters
  GD_DIRTY_CHAN = 1u << 2,   // lighting channels
  GD_DIRTY_VIEW = 1u << 3,   // viewport, projection
  GD_DIRTY_GEN = 1u << 4,    // generation mode: cull, channel count
  GD_DIRTY_PE = 1u << 5,     // depth, masks, pixel format, scissor, line and point sizes
  GD_DIRTY_TEV = 1u << 6,    // texture stages, orders, maps, coordinate scales, the texture cache
  GD_DIRTY_ALL = 0xFFFFFFFFu,
};

// Register names from the one register list.
enum Reg : u32 {
#define GD_REG(bank, addr, count, name, dirty, fields) name = addr,
#include "sdk/gd/gdRegisters.def"
#undef GD_REG
};

constexpr u32 kXfWords = 0x1058;

// Vertex attributes in CP array order (array base and stride registers use this index).
enum Attr { A_POS = 0, A_NRM = 1, A_CLR0 = 2, A_CLR1 = 3, A_TEX0 = 4, A_COUNT = 12 };

// A vertex as loaded, before transform.
struct RawVertex {
  f32 pos[3];
  f32 nrm[3];
  f32 nbt[2][3];  // binormal, tangent (zero unless the format carries them)
  u8 clr[2][4];
  f32 tex[8][2];
  u8 pnmtx;  // position matrix row (a multiple of 3 in practice), from the vertex or XF
  u8 hasClr; // bit 0/1: colour 0/1 came from the vertex
  u8 texmtx[8];  // texture matrix row per coordinate, from the vertex (bit n of hasTexMtx)
  u8 hasTexMtx;
};

// A vertex after transform and lighting: clip coordinates and lit colours.
// Texture coordinates are homogeneous (s, t, q); q is 1 for 2x4 generation.
struct XVertex {
  f32 clip[4];
  f32 clr[2][4];  // 0..255
  f32 tex[8][3];
};

struct VertexLoader;
struct Gpu;

// A vertex's screen position as the triangle set-up reads it (gdRaster.cpp's project): pixels,
// 1/16 pixel, 24-bit depth units and 1/w, with its colours and clip-space coordinates where the
// transformed vertex it came from keeps them (that vertex outlives it). ok: the position is
// finite and within 2^20 pixels; a triangle with a vertex that is not ok is dropped.
struct ScreenVertex {
  f32 fx, fy;
  s64 x, y;
  f64 z;
  f32 invw;
  const f32 (*col)[4];
  const f32 (*tex)[3];
  bool ok;
};

// A growable array on the host heap (sdk code never allocates from the arenas). Grows by
// doubling, never shrinks; elements are trivially copyable. Out of memory aborts: the GPU has
// no neutral value for a lost batch buffer.
template <typename T>
struct HostArray {
  T* data = nullptr;
  u32 size = 0, capacity = 0;
  ~HostArray() { free(data); }
  void reserve(u32 n) {
    if (n <= capacity) return;
    u32 c = capacity ? capacity : 64;
    while (c < n) c *= 2;
    T* p = static_cast<T*>(realloc(data, (size_t)c * sizeof(T)));
    if (!p) abort();
    data = p;
    capacity = c;
  }
  void push(const T& v) {
    reserve(size + 1);
    data[size++] = v;
  }
};

// Reads `count` vertices of the loader's layout from src (already bounds-checked) into out.
// Returns false when a referenced array element lies outside the arenas.
bool loadVertices(Gpu& g, const VertexLoader& l, const u8* src, u32 count, RawVertex* out);
const VertexLoader* vertexLoader(Gpu& g, u32 fmt);
u32 vertexSize(const VertexLoader& l);
// Whether the loader reads no array (whole-vertex layouts: loading cannot fail) and each of the
// count vertices at src has a position whose components are below 2^30 in magnitude (NaN and
// infinities are not).
bool boundedPositions(const VertexLoader& l, const u8* src, u32 count);
// Whether the loader is a whole-vertex layout (direct attributes only: loading reads no array).
bool wholeVertexLayout(const VertexLoader& l);
// Whether the position matrix at row mrow and the projection have every term below 2^30 in
// magnitude, so that positions bounded as above give finite clip coordinates (below 2^94).
bool boundedTransform(const Gpu& g, u32 mrow);

// Texture memory for palettes: 1 MiB, addressed in 512-byte units by palette loads and maps.
constexpr u32 kTmemBytes = 1u << 20;

// A decoded texture: levels of 0xAARRGGBB texels, rows of w. An invalid texture (refused
// address, no decoder) samples zero.
struct TexLevel {
  const u32* texels;
  u32 w, h;
  const u8* tiles;  // reference path: the level's tiles as copied into the cache entry
  f32 fw, fh;       // w and h as floats, h - 1, and the texels' offset from level 0's (the
  s32 hm, off;      // vector samplers' per-level terms)
};
// On the reference path the sampler decodes every texel it reads from the tiles (and palette)
// the entry copied when it was made; elsewhere it reads the decoded texels.
struct Texture {
  bool valid;
  u32 levels;
  TexLevel level[11];  // 1024 -> 1 is 11 levels
  bool fromTiles;
  // Every texel of the levels decoded is level 0's first (a one-colour map, such as the
  // graphics layer's default white texture): every sample, at any filter, wrap, coordinate and
  // LOD, is that texel (a lerp of equal values is the value). Decoded texels only.
  bool uniform;
  u32 fmt, pf;
  const u8* tlut;      // the palette copy (paletted formats on the reference path)
};
// One cache entry, keyed by address, format, size, levels and palette (TMEM offset, format).
struct TexEntry {
  u32 addr, fmt, w, h, levels, pmem, pf;
  u32 extent;  // bytes of the whole chain in memory (for invalidation by range)
  u32 bytes;   // decoded bytes
  u64 lastUse;
  u32* texels;
  Texture tex;
};

// A map's sampler terms: wrap 0 clamp, 1 repeat, 2 mirror; min filter as GX numbers it (0 near,
// 1 linear, 2 near-mip-near, 3 linear-mip-near, 4 near-mip-linear, 5 linear-mip-linear); LODs
// in levels.
struct Sampler {
  u8 wrapS, wrapT, min;
  bool magLinear, edgeLod;
  f32 bias, minLod, maxLod;
};

// Without mips the LOD only chooses between the filters: none to make when they are the same.
inline bool samplerReadsLod(const Sampler& sp) { return !(sp.min < 2 && sp.magLinear == (sp.min == 1)); }

// The compiled texture stages (built by compileTev, gdTev.cpp). A pixel's stage registers are
// slots of four s32 (r g b a) in one flat array; every input of a stage is an offset into it, so
// running a stage never switches on its selectors.
enum TevSlot { TS_PREV, TS_REG0, TS_REG1, TS_REG2, TS_TEX, TS_RAS, TS_KONST, TS_ONE, TS_HALF, TS_ZERO, TS_COUNT };
struct TevOp {
  s32 bias;    // 0, +128, -128
  s32 lo, hi;  // clamp range: 0..255, or -1024..1023 (11-bit signed registers)
  u8 sub;      // d - lerp
  u8 shl, shr; // scale x2 / x4 (shl 1 / 2), /2 (shr 1)
  u8 dest;     // slot written: TS_PREV .. TS_REG2
};
struct TevStage {
  u8 cin[4][3];  // colour inputs a b c d: flat offsets of r g b
  u8 ain[4];     // alpha inputs a b c d: flat offsets
  TevOp op[2];   // colour, alpha
  u8 map, coord; // texture map and coordinate (when texOn)
  bool texOn;
  u8 chan;       // rasterised colour: channel 0, 1, or 2 (zero)
  u8 rasSwap[4], texSwap[4];  // source component of r g b a
  s32 konst[4];  // the stage's constant: colour by its colour selector, alpha by its alpha one
  s8 sameSample; // an earlier stage reading the same map and coordinate (its sample is this
                 // stage's: same coordinates, same LOD), or -1
  bool readsLod; // the sample reads the quad's LOD (samplerReadsLod of its map)
  bool konstRead;  // some input reads TS_KONST
  bool rasRead;    // some input reads TS_RAS
  u8 pairKind;   // the stages' pair shader's sampling of the map: TevPairSample
};
// How the stages' pair shader (DrawState::shadePair of a program that is not `modulate`) takes a
// stage's sample of two quads, chosen per draw from the map's format, filters and wraps: inline
// trilinear or bilinear forms for decoded texels on clamped or power-of-two repeated axes, else
// the map's quad sampler for each quad.
enum TevPairSample : u8 {
  TP_QUADS = 0,
  TP_TRILINEAR = 1,  // 1 + (wrap kind s << 1 | t): trilinearPair8
  TP_BILINEAR = 5,   // 5 + (wrap kind s << 1 | t): level 0, linear, no LOD
};
struct TevProgram {
  u32 stages;    // 1..16
  TevStage st[16];
  s32 regs[4][4];  // PREV, REG0-2 at the start of every pixel (signed 11-bit)
  bool trivial;    // one stage passing channel `trivialChan`'s colour through: the plain raster
  u32 trivialChan;
  bool modulate;   // one stage, no swaps: each component the texel's x the rasterised colour's,
                   // or (texOnly, rasOnly) the texel's or the colour's alone
  u32 texOnly, rasOnly;  // those components as byte masks of 0xAARRGGBB (0, 0: all products)
  bool lodFree;    // no stage's sample reads the LOD (no mips, one filter): any four pixels
                   // may be shaded together, such as a row of a rectangle (shadeRow)
  u32 coords;      // coordinates that enabled textures read (bit mask)
  u32 chans;       // colour channels the stages read (bit 0, 1)
  u32 slotsRead;   // TevSlot bits of the slots some stage input reads
  // The constant slots some input reads (the start registers PREV, REG0-2, one, half, zero), as
  // flat offsets and values: set once per shaded quad (or pair) from this list, made per draw.
  u32 constCount;
  u8 constOff[TS_COUNT * 4];
  s32 constVal[TS_COUNT * 4];
  u32 samplesPerPixel;  // stages that take a sample of their own (not sameSample)
};

// Attribute planes of one triangle for the shading stages, over (px - x0, py - y0): numerators
// of colour and texture coordinates over the plane of 1/w (perspective-correct), or linear when
// every vertex has the same w. Coordinates not read by the program are left unset.
struct ShadePlanes {
  s32 x0, y0;
  bool perspective;
  f32 wA, wX, wY;
  f32 cA[2][4], cX[2][4], cY[2][4];
  bool cFlat[2];       // channel the same at every pixel (linear, no slopes): cFlatV, 0..255
  s32 cFlatV[2][4];
  u32 cFlatArgb[2];    // the same as 0xAARRGGBB
  f32 tA[8][3], tX[8][3], tY[8][3];
};

// The pixel engine's compiled state (compilePixelState, gdPixel.cpp). Colours are 0xAARRGGBB.
struct PixelBatch;
typedef u32 (*PixelFn)(Gpu& g, const PixelBatch& b);
struct PixelState {
  bool simple;      // only quantisation and write masks: the raster writes inline
  bool quadVector;  // only quantisation, masks, constant alpha and at most the source-alpha blend
                    // (over its inverse or additive): whole 2x2 quads are written four lanes at a
                    // time (pixelWriteQuad)
  PixelFn fn;       // otherwise the draw's kernel, for up to four pixels at a time
  bool alphaTest;   // some alpha value fails the comparators
  u32 alphaPass[8]; // bit a set: alpha a passes (both comparators and their op)
  bool lateZ;       // depth tested (and updated) after the alpha test
  bool lateZUpdate;
  u32 lateZFunc;
  u32 blend;        // 0 none, 1 blend, 2 logic op, 3 subtract (dst - src)
  bool additive;    // the blend is source alpha onto the destination (factors SRCALPHA, ONE)
  u32 src, dst;     // GX blend factors
  u32 logicOp;      // GX logic op
  u32 fog;          // 0 none; else the function: 2 linear, 4 exp, 5 exp2, 6 revexp, 7 revexp2
  bool fogOrtho;    // t = A z - C, else t = A / (B - z) - C, z the depth in 0..1
  f32 fogA, fogB, fogC;
  u32 fogColor;     // 0x00RRGGBB
  bool dither;      // only when the format drops bits
  u32 ditherAdd[16];  // added per channel at (y & 3) * 4 + (x & 3) before truncation
  bool dstAlpha;    // written alpha replaced by dstAlphaValue
  u32 dstAlphaValue;
  bool fmtRefill;   // the format drops low bits that quantisation refills (fmtFill5 | fmtFill6)
  bool fogVector;   // quadVector's writes but for linear fog, which the quad-pair walk applies to
                    // eight lanes (pixelFogLanes) before the vector writer
};

// Per-draw compiled state (built by compileState, read by every stage after it).
// Samples the four pixels of a 2x2 quad at normalised (s[k], t[k]) and the quad's one lod: lane k
// of the result (0xAARRGGBB) has the same bits as four sampleTexture calls. Picked per draw for the texture's wrap modes
// and sizes (quadSampler), so nothing per pixel switches on them.
typedef f32 GdF4 __attribute__((vector_size(16)));
typedef u32 GdU4 __attribute__((vector_size(16)));
typedef u16 GdH4 __attribute__((vector_size(16)));  // the 16-bit halves of four pixels
typedef u32 GdU8 __attribute__((vector_size(32)));  // eight pixels (the AVX2 kernels)
typedef u16 GdH8 __attribute__((vector_size(32)));

// Per-channel products of 0xAARRGGBB pixels in generic vectors, one code for both widths: P
// holds pixels (GdU4 for the SSE2 baseline, GdU8 inside AVX2 kernels) and H the same bits as
// 16-bit lanes; the even and the odd bytes of each pixel are multiplied in turn in those lanes.
// Vectors go by reference: a 32-byte vector by value would take the AVX calling convention.
// The blend by source alpha and its inverse: (s f + d (256 - f) + 128) >> 8 with
// f = sa + (sa >> 7), at most 255 * 256 + 128 in a lane, so no clamp and no carry.
template <typename P, typename H>
__attribute__((always_inline)) inline void blendSrcAlpha(P& s, const P& d) {
  const P m = (P){} + 0x00FF00FFu;
  P a = s >> 24, f = a + (a >> 7);
  H F = (H)(f | f << 16), G = 256 - F;
  H lo = ((H)(s & m) * F + (H)(d & m) * G + 128) >> 8;
  H hi = ((H)((s >> 8) & m) * F + (H)((d >> 8) & m) * G + 128) >> 8;
  s = (P)lo | (P)hi << 8;
}
// The additive blend by source alpha: (s f + 256 d + 128) >> 8 with f = sa + (sa >> 7), that is
// d + ((s f + 128) >> 8), clamped to 255 (a sum of at most 510 in a 16-bit lane).
template <typename P, typename H>
__attribute__((always_inline)) inline void blendSrcAlphaAdd(P& s, const P& d) {
  const P m = (P){} + 0x00FF00FFu;
  P a = s >> 24, f = a + (a >> 7);
  H F = (H)(f | f << 16);
  H lo = (((H)(s & m) * F + 128) >> 8) + (H)(d & m);
  H hi = (((H)((s >> 8) & m) * F + 128) >> 8) + (H)((d >> 8) & m);
  lo = lo > 255 ? 255 : lo;
  hi = hi > 255 ? 255 : hi;
  s = (P)lo | (P)hi << 8;
}
// The stage program texel x colour: (t c' + 255) >> 8 per channel with c' = c + (c >> 7) (at
// most 255 * 256 + 255 in a lane; the result stays within 0..255).
template <typename P, typename H>
__attribute__((always_inline)) inline void modulateChannels(P& t, const P& c) {
  const P m = (P){} + 0x00FF00FFu;
  H cl = (H)(c & m), ch = (H)((c >> 8) & m);
  cl += cl >> 7;
  ch += ch >> 7;
  H lo = ((H)(t & m) * cl + 255) >> 8, hi = ((H)((t >> 8) & m) * ch + 255) >> 8;
  t = (P)lo | (P)hi << 8;
}
// The product program (TevProgram::modulate) from texels t and colours c: modulateChannels,
// then the components that take the texel or the colour alone (replace, and the like) from t or
// c as they are (the stage formula of a = X, b = c = d = 0 gives X exactly).
template <typename P, typename H>
__attribute__((always_inline)) inline void productChannels(P& t, const P& c, u32 texOnly, u32 rasOnly) {
  if (!(texOnly | rasOnly)) {
    modulateChannels<P, H>(t, c);
    return;
  }
  const P keepT = (P){} + texOnly, keepC = (P){} + rasOnly;
  P m = t;
  modulateChannels<P, H>(m, c);
  t = (m & ~(keepT | keepC)) | (t & keepT) | (c & keepC);
}
typedef GdU4 (*QuadSampleFn)(const Texture& tex, const Sampler& sp, GdF4 s, GdF4 t, f32 lod);
QuadSampleFn quadSampler(const Texture& tex, const Sampler& sp, bool wide);  // wide: AVX2
// Samples level 0 at n normalised points (s[i], t[i]) for a sampler that never reads the LOD (no
// mips, one filter): out[i] has the bits of sampleTexture at any LOD. n is a multiple of 4.
typedef void (*RowSampleFn)(const Texture& tex, const Sampler& sp, const f32* s, const f32* t, u32 n, u32* out);
RowSampleFn rowSampler(const Texture& tex, const Sampler& sp, bool wide);  // wide: AVX2
// Samples two 2x2 quads at once (AVX2): lanes 0-3 of s, t (normalised, 8 each) the first quad with
// lod[0], 4-7 the second with lod[1]; out[k] has the bits of the quad sampler's lane. Null where
// the sampler has no such form (quadPairSampler: trilinear filtering of decoded texels, clamped
// or power-of-two repeated axes, with AVX2).
typedef void (*QuadPairSampleFn)(const Texture& tex, const Sampler& sp, const f32* s, const f32* t, const f32* lod,
                                 u32* out);
QuadPairSampleFn quadPairSampler(const Texture& tex, const Sampler& sp, bool wide);
// Shades two 2x2 quads at once (AVX2): quad i at (qx[i], qy[i]) into out[4 i + k], each the bits
// shadeQuad gives (compileTev sets DrawState::shadePair where the program has such a form).
typedef void (*QuadPairShadeFn)(const Gpu& g, const ShadePlanes& p, const s32* qx, const s32* qy, u32* out);

struct DrawState {
  // transform
  f32 proj[6];
  bool ortho;
  f32 vpScale[3], vpOffset[3];
  f32 guardX, guardY;  // clip-space guard band, as multiples of w
  // lighting
  u32 numChans;
  struct Chan {
    bool enable;
    bool matVtx, ambVtx;
    u32 lights;   // mask of lights 0..7
    u32 diffuse;  // 0 none, 1 sign, 2 clamp
    u32 attn;     // 0 specular, 1 spot, 2 none (enable bit off)
    f32 amb[4], mat[4];  // 0..1
  } chan[4];  // colour 0, colour 1, alpha 0, alpha 1
  struct Light {
    f32 color[4];  // 0..1
    f32 a[3], k[3];
    f32 pos[3], dir[3];
  } light[8];
  // setup and raster
  u32 rasChan;  // the colour channel stage 0 takes (0, 1; anything else is zero colour)
  u32 cull;  // 0 none, 1 front (clockwise on screen), 2 back, 3 all
  f32 lineWidth, pointSize;  // pixels
  s32 scL, scT, scR, scB;    // inclusive scissor rectangle in EFB pixels
  s32 offX, offY;            // scissor box offset
  // The depth test the raster loop runs before shading (early z; disabled here when the pixel
  // engine tests depth after the alpha test instead, see PixelState::lateZ).
  bool zEnable, zUpdate;
  u32 zFunc;
  u32 writeMask;             // colour bits written (0xAARRGGBB)
  u32 fmtKeep, fmtFill5, fmtFill6, fmtForce;  // pixel format quantisation (see gdPixel_local.h)
  bool z16;
  PixelState pe;
  // texture stages
  TevProgram tev;
  Texture tex[8];      // decoded maps the program reads (copies; the texels stay in the cache)
  Sampler samp[8];
  QuadSampleFn sampleQuad[8];  // the fast path's sampler of each map
  RowSampleFn sampleRow[8];    // and its sampler of a row (read only for lodFree programs)
  QuadPairSampleFn samplePair[8];  // and of two quads (or null)
  QuadPairShadeFn shadePair;   // the fast path's shading of two quads at once, or null
  u8 shadePairWraps;           // with the product shader: 1 (trilinear) or 5 (bilinear) + (wrap kind s << 1 | t), else 0
  f32 texInvW[8], texInvH[8];  // 1 / level-0 size of each map
  f32 coordScale[8][2];        // texel scale of each coordinate (the scale registers + 1)
  bool coordProj[8];           // (s, t, q) coordinates: divided by q per pixel
};

// Per-frame work counts (GdFrameStats); GD_FRAME_STAT compiles to nothing without them.
#ifndef KALVO_RELEASE
#define GD_FRAME_STATS 1
#define GD_FRAME_STAT(g, field, n) ((g).frame.field += (n))
#else
#define GD_FRAME_STAT(g, field, n) ((void)0)
#endif

// Whether this CPU runs AVX2 (the wide span kernels; SSE2 is the baseline).
inline bool cpuHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

struct Gpu {
  u32 cp[256];
  u32 bp[256];
  u32 xf[kXfWords];
  u32 dirty = GD_DIRTY_ALL;
  u32 bpMask = 0xFFFFFF;
  DrawState ds;

  u32* efbColor = nullptr;  // GD_EFB_MAX_WIDTH x GD_EFB_MAX_HEIGHT, 0xAARRGGBB
  u32* efbZ = nullptr;
  void* efbBlock = nullptr;  // both planes (allocEfb, gdDecode.cpp): mapped, or from the heap
  size_t efbBlockBytes = 0;
  bool efbMapped = false;

  GdCounters counters{};
#ifdef GD_FRAME_STATS
  GdFrameStats frame{}, lastFrame{};
#endif
  u32 reported = 0;  // fault kinds already reported
  GdTraceFn trace = nullptr;
  void* traceUser = nullptr;
  GdTriangleTapFn tap = nullptr;
  void* tapUser = nullptr;
  bool draw = true;
#ifdef KALVO_REFERENCE_PATHS
  bool reference = true;
#else
  bool reference = false;
#endif
  bool wide = cpuHasAvx2();  // the fast path's span kernels eight pixels at a time (gdSetWideVectors)
  int depth = 0;  // list nesting
  // Bytes the lists nested under the running top-level call may still run (see callList).
  u64 nestedBudget = 0;
  // Memory-read hook (the GX recorder): each range the stream reads from memory, with the
  // top-level command being run then (set only while the hook is installed).
  GdReadFn readHook = nullptr;
  void* readHookUser = nullptr;
  const u8* topCommand = nullptr;

  // Vertex loader cache and batch scratch (grown, never shrunk; no allocation per vertex).
  HostArray<VertexLoader*> loaders;
  const VertexLoader* current[8] = {};
  HostArray<RawVertex> raw;
  HostArray<XVertex> xv;
  HostArray<u8> fate;  // the batch's triangle fates (transformTriangleList)
  // The distinct vertices of an indexed triangle list (drawVertices): their bytes, each
  // vertex's distinct one, the table that finds them (keys stamped per primitive), and the
  // transform's per-vertex scratch (transformIndexedList).
  struct VertexSlot {
    u64 key;
    u32 stamp, id;
  };
  HostArray<u8> distinctBytes;
  HostArray<u32> distinctOf;
  HostArray<VertexSlot> distinctTable;
  u32 distinctStamp = 0;
  HostArray<u8> xfScratch;
  HostArray<ScreenVertex> screen;  // the distinct vertices' screen positions (transformIndexedList)
  HostArray<u8> stitch;  // a command that runs across two pieces of bytes, made whole (gdRunSplit)

  u8* tmem = nullptr;  // kTmemBytes
  HostArray<TexEntry> texCache;
  GdDisplayCopyFn copyHook = nullptr;
  GdSyncFn syncHook = nullptr;
  void* syncHookUser = nullptr;
  void* copyHookUser = nullptr;
  u64 texCacheBytes = 0, texClock = 0;
  u64 texPin = ~0ull;  // entries used at or after this clock are kept (the maps of one draw)
  // Stage registers as written (BP 0xE0-0xE7 hold either the register or, with the konst bit,
  // the constant colour of the same number): [register][r g b a], signed 11-bit.
  s32 tevReg[4][4] = {};
  s32 tevKonst[4][4] = {};
};

enum Fault { F_ADDRESS = 1, F_OPCODE = 2, F_TRUNCATED = 4, F_NESTING = 8, F_VERTEX = 16, F_FORMAT = 32,
            F_STAGE = 64 };
void fault(Gpu& g, Fault kind, const char* what, u32 value);

void compileState(Gpu& g);
void compilePixelState(Gpu& g, DrawState& s);
// Texture stages (gdTev.cpp): compiles DrawState::tev and resolves the maps it reads (called by
// compileState); stores a stage-register write.
void compileTev(Gpu& g);
void tevRegisterWrite(Gpu& g, u32 reg, u32 value);
// The colours of the pixels of mask (bit k = pixel (qx + (k & 1), qy + (k >> 1))) of one 2x2
// quad aligned to even coordinates, as 0xAARRGGBB after the last stage. Texture LOD comes from
// all four pixels of the quad (extrapolated from the planes where they lie outside), so a pixel's
// colour does not depend on which of its neighbours are covered. The fast path fills all four
// (the raster keeps those of mask); the reference path only those of mask.
void shadeQuad(Gpu& g, const ShadePlanes& p, s32 qx, s32 qy, u32 mask, u32 out[4]);
// The fast path's colours of the n pixels (px + k, py), k < n <= kSpanMax, for a program that
// is lodFree: the same bits as shadeQuad gives each of them. out has room for n rounded up to 8.
constexpr u32 kSpanMax = 64;
void shadeSpan(const Gpu& g, const ShadePlanes& p, s32 px, s32 py, u32 n, u32* out);
void transformBatch(Gpu& g, const RawVertex* in, XVertex* out, u32 n);
// What becomes of a triangle of a list, from its clip coordinates: TF_DRAW it may draw (or
// show itself to the tap) and crosses a clip plane; TF_INSIDE it may draw and is wholly inside
// every plane (no clipping); else it certainly draws nothing, being wholly outside one clip
// plane, dropped (wholly inside, but a w not above zero or a position beyond the fixed-point
// range) or culled by the set-up (cull mode or zero area).
enum TriFate : u8 { TF_DRAW, TF_OUTSIDE, TF_DROPPED, TF_CULLED, TF_INSIDE };
// The clip outcodes (bit p: outside plane p, as the clipper numbers them) of v[0..n).
void outcodes(const DrawState& s, const XVertex* v, u32 n, u8* out);
// oc: the three vertices' outcodes (outcodes()).
TriFate triangleFate(const Gpu& g, const XVertex& a, const XVertex& b, const XVertex& c, const u8* oc);
// The screen vertices of those of v[0..n) wholly inside (outcode 0): projected once for every
// triangle that names them; one whose w is not above 0 is not ok. The others' are left as they
// are (never read).
void projectInside(const DrawState& s, const XVertex* v, u32 n, const u8* oc, ScreenVertex* out);
// triangleFate of a triangle whose three vertices are wholly inside, from their screen vertices
// (projectInside): TF_INSIDE, TF_DROPPED or TF_CULLED.
TriFate insideFate(const DrawState& s, const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c);
// transformBatch for a triangle list (fast path, a cull mode set): the positions first, then the
// colours and coordinates only of the triangles to draw; the others' stay zero. fate[i]: triangle
// i's TriFate (room for n / 3).
void transformTriangleList(Gpu& g, const RawVertex* in, XVertex* out, u32 n, u8* fate);
// The same for the n vertices idx[0..n) naming the nv distinct vertices in[0..nv): each distinct
// vertex's position once, fate[t] for triangle t, then the attributes of the distinct vertices
// some triangle that may draw names (the others' are zero).
void transformIndexedList(Gpu& g, const RawVertex* in, XVertex* out, u32 nv, const u32* idx, u32 n, u8* fate);
// drawPrimitive of a triangle list whose n vertices idx[0..n) name v[0..nv); the triangles
// wholly inside take the screen vertices sv[0..nv) (projectInside) as they are.
void drawIndexedList(Gpu& g, const XVertex* v, const ScreenVertex* sv, u32 nv, const u32* idx, u32 n, const u8* fate);
// fate: for a triangle list, each triangle's TriFate as transformTriangleList found it (the
// triangles neither TF_DRAW nor TF_INSIDE are only counted), or null.
void drawPrimitive(Gpu& g, u32 prim, const XVertex* v, u32 n, const u8* fate = nullptr);
// Textures (gdTexture.cpp). textureFor decodes map 0..7 as the registers set it, through the
// cache; the result stays valid until the next textureFor, palette load or invalidation.
const Texture* textureFor(Gpu& g, u32 map);
void samplerFor(const Gpu& g, u32 map, Sampler& out);
// One sample at normalised (s, t) and level of detail lod (log2 of texels per pixel), before the
// bias and the min/max clamp. 8-bit channel lerps with 8 fraction bits, rounded.
u32 sampleTexture(const Texture& tex, const Sampler& sp, f32 s, f32 t, f32 lod);
void texInvalidateAll(Gpu& g);
void texInvalidateRange(Gpu& g, u32 addr, u32 size);
void tlutLoad(Gpu& g, u32 value);
u32 texLevelBytes(u32 fmt, u32 w, u32 h);
u64 texChainBytes(u32 fmt, u32 w, u32 h, u32 levels);
u32 texNaturalLevels(u32 w, u32 h);

void clearEfb(Gpu& g, u32 color, u32 z, u32 x, u32 y, u32 w, u32 h);
// Executes a copy (COPY_EXECUTE value v): texture copy or picture copy, then the clear (gdCopy.cpp).
void efbCopy(Gpu& g, u32 v);
void xfbToRgb(const u8* xfb, u32 stride, u32 w, u32 h, u8* rgb);

// Host pointer for the physical range [addr, addr + size) when it lies inside one arena.
const u8* physRange(u64 addr, u64 size);
// physRange for a range the stream reads (lists, arrays, matrices, palettes, textures): the read
// hook sees it. One branch when no hook is set; called per command or primitive, never per vertex.
inline const u8* physRead(Gpu& g, u64 addr, u64 size) {
  const u8* p = physRange(addr, size);
  if (g.readHook && p) g.readHook((u32)addr, p, (u32)size, g.topCommand, g.readHookUser);
  return p;
}

inline u32 bits(u32 v, u32 lo, u32 n) { return (v >> lo) & ((n >= 32) ? 0xFFFFFFFFu : ((1u << n) - 1)); }
inline f32 asFloat(u32 v) { f32 f; __builtin_memcpy(&f, &v, 4); return f; }

}  // namespace gd

struct GdGpu : gd::Gpu {};

#endif
