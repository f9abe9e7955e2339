// Vertex loaders: one per (vertex descriptor, vertex format), built at the first primitive that
// uses the pair and cached. A loader is a short list of steps, one per present attribute, each a
// function chosen for the attribute's component count and type, so the per-vertex loop makes
// one direct call per attribute and never looks at a register. Indexed attributes read their
// element through a pointer resolved once per primitive, after the primitive's index range was
// checked against the arenas. The reference path (gdSetReferencePaths; the default in a
// KALVO_REFERENCE_PATHS build) decodes every vertex with a plain switch over the descriptor
// instead; tests compare the two.
//
// Components: U8, S8, U16, S16 scaled by 2^-frac (the format's fraction bits; normals: 6 for
// 8-bit, 14 for 16-bit), or F32, all in host byte order. Colours: RGB565 and RGBA4 as one host
// u16; RGB8 as bytes R G B; RGBX8 as R G B X; RGBA8 as R G B A; RGBA6 as three bytes holding
// R6 G6 B6 A6 from the most significant bit of the first byte.
#include <stdlib.h>
#include <emmintrin.h>
#include <string.h>

#include "sdk/gd/gd_local.h"

namespace gd {

namespace {

struct Fetch {
  const u8* base;  // host pointer of element `lo` of the array (indexed attributes)
  u32 lo, stride;
};

using StepFn = void (*)(const u8* src, RawVertex& v, u32 slot, f32 scale);

struct Step {
  StepFn fn;
  u8 offset;   // of the value (direct) or the index (indexed) inside the vertex
  u8 kind;     // 0 direct, 2 index8, 3 index16
  u8 array;    // CP array for indexed
  u8 slot;     // texture set or colour channel
  u8 elemSize; // bytes of one element (indexed)
  f32 scale;
};

}  // namespace

// A whole-vertex loader for one common layout (the steps' result in one inlined body).
using WholeFn = void (*)(const u8* src, u32 count, u32 size, RawVertex* out, u8 defaultMtx);

struct VertexLoader {
  u32 key[5];
  u32 size;
  u32 nsteps;
  Step steps[24];
  bool pnmtx;
  WholeFn whole;  // null unless the layout is one of wholeLoader's
};

namespace {

template <typename T>
inline f32 comp(const u8* p, f32 scale) {
  T v;
  memcpy(&v, p, sizeof v);
  if constexpr (sizeof(T) == 4 && T(1) / 2 != 0) return (f32)v;  // f32
  else return (f32)v * scale;
}

template <typename T, int N>
void stepPos(const u8* s, RawVertex& v, u32, f32 scale) {
  v.pos[0] = comp<T>(s, scale);
  v.pos[1] = comp<T>(s + sizeof(T), scale);
  v.pos[2] = N == 3 ? comp<T>(s + 2 * sizeof(T), scale) : 0.0f;
}

// A normal, or with N = 9 the normal, binormal and tangent (in that order).
template <typename T, int N>
void stepNrm(const u8* s, RawVertex& v, u32, f32 scale) {
  v.nrm[0] = comp<T>(s, scale);
  v.nrm[1] = comp<T>(s + sizeof(T), scale);
  v.nrm[2] = comp<T>(s + 2 * sizeof(T), scale);
  if (N == 9)
    for (int k = 0; k < 6; ++k) v.nbt[k / 3][k % 3] = comp<T>(s + (3 + k) * sizeof(T), scale);
}

template <typename T, int N>
void stepTex(const u8* s, RawVertex& v, u32 slot, f32 scale) {
  v.tex[slot][0] = comp<T>(s, scale);
  v.tex[slot][1] = N == 2 ? comp<T>(s + sizeof(T), scale) : 0.0f;
}

inline u8 expand4(u32 x) { return (u8)((x << 4) | x); }
inline u8 expand5(u32 x) { return (u8)((x << 3) | (x >> 2)); }
inline u8 expand6(u32 x) { return (u8)((x << 2) | (x >> 4)); }

void decodeColor(u32 fmt, const u8* s, u8* c) {
  switch (fmt) {
    case 0: {  // RGB565
      u16 x; memcpy(&x, s, 2);
      c[0] = expand5(x >> 11); c[1] = expand6((x >> 5) & 63); c[2] = expand5(x & 31); c[3] = 255;
      break;
    }
    case 1: c[0] = s[0]; c[1] = s[1]; c[2] = s[2]; c[3] = 255; break;        // RGB8
    case 2: c[0] = s[0]; c[1] = s[1]; c[2] = s[2]; c[3] = 255; break;        // RGBX8
    case 3: {  // RGBA4
      u16 x; memcpy(&x, s, 2);
      c[0] = expand4(x >> 12); c[1] = expand4((x >> 8) & 15); c[2] = expand4((x >> 4) & 15); c[3] = expand4(x & 15);
      break;
    }
    case 4: {  // RGBA6
      u32 x = ((u32)s[0] << 16) | ((u32)s[1] << 8) | s[2];
      c[0] = expand6(x >> 18); c[1] = expand6((x >> 12) & 63); c[2] = expand6((x >> 6) & 63); c[3] = expand6(x & 63);
      break;
    }
    default: c[0] = s[0]; c[1] = s[1]; c[2] = s[2]; c[3] = s[3]; break;     // RGBA8
  }
}

template <u32 FMT>
void stepClr(const u8* s, RawVertex& v, u32 slot, f32) {
  decodeColor(FMT, s, v.clr[slot]);
  v.hasClr |= (u8)(1 << slot);
}

void stepPnmtx(const u8* s, RawVertex& v, u32, f32) { v.pnmtx = s[0] & 63; }
void stepTexMtx(const u8* s, RawVertex& v, u32 slot, f32) {
  v.texmtx[slot] = s[0] & 63;
  v.hasTexMtx |= (u8)(1u << slot);
}

const u8 kCompBytes[8] = {1, 1, 2, 2, 4, 4, 4, 4};  // U8 S8 U16 S16 F32 (5-7 read as F32)
const u8 kColorBytes[8] = {2, 3, 4, 2, 3, 4, 4, 4};

template <template <typename, int> class F, int N>
StepFn pick(u32 type) {
  switch (type) {
    case 0: return &F<u8, N>::run;
    case 1: return &F<s8, N>::run;
    case 2: return &F<u16, N>::run;
    case 3: return &F<s16, N>::run;
    default: return &F<f32, N>::run;
  }
}
template <typename T, int N> struct PosF { static void run(const u8* s, RawVertex& v, u32 k, f32 sc) { stepPos<T, N>(s, v, k, sc); } };
template <typename T, int N> struct NrmF { static void run(const u8* s, RawVertex& v, u32 k, f32 sc) { stepNrm<T, N>(s, v, k, sc); } };
template <typename T, int N> struct TexF { static void run(const u8* s, RawVertex& v, u32 k, f32 sc) { stepTex<T, N>(s, v, k, sc); } };

StepFn clrFn(u32 fmt) {
  switch (fmt) {
    case 0: return stepClr<0>;
    case 1: return stepClr<1>;
    case 2: return stepClr<2>;
    case 3: return stepClr<3>;
    case 4: return stepClr<4>;
    default: return stepClr<5>;
  }
}

// Attribute formats of a vertex format from the three VAT words.
struct AttrFmt {
  u32 cnt, type, frac;
};
AttrFmt texFmt(const u32* vat, u32 t) {
  u32 a = vat[0], b = vat[1], c = vat[2];
  switch (t) {
    case 0: return {bits(a, 21, 1), bits(a, 22, 3), bits(a, 25, 5)};
    case 1: return {bits(b, 0, 1), bits(b, 1, 3), bits(b, 4, 5)};
    case 2: return {bits(b, 9, 1), bits(b, 10, 3), bits(b, 13, 5)};
    case 3: return {bits(b, 18, 1), bits(b, 19, 3), bits(b, 22, 5)};
    case 4: return {bits(b, 27, 1), bits(b, 28, 3), bits(c, 0, 5)};
    case 5: return {bits(c, 5, 1), bits(c, 6, 3), bits(c, 9, 5)};
    case 6: return {bits(c, 14, 1), bits(c, 15, 3), bits(c, 18, 5)};
    default: return {bits(c, 23, 1), bits(c, 24, 3), bits(c, 27, 5)};
  }
}

f32 fracScale(u32 type, u32 frac) { return type >= 4 ? 1.0f : 1.0f / (f32)(1u << frac); }

// The layouts the graphics layer sends, all direct: position F32 xyz, then optionally normal
// F32 xyz, colour 0 RGBA8 and coordinate 0 F32 st, in the descriptor's order. The fields
// written are exactly those of the steps (pnmtx, hasClr, hasTexMtx, pos, nbt and the present
// attributes).
template <bool NRM, bool CLR, bool TEX>
void wholeVertices(const u8* src, u32 count, u32 size, RawVertex* out, u8 defaultMtx) {
  constexpr u32 kNrm = 12, kClr = kNrm + (NRM ? 12 : 0), kTex = kClr + (CLR ? 4 : 0);
  for (u32 k = 0; k < count; ++k, src += size) {
    RawVertex& v = out[k];
    v.pnmtx = defaultMtx;
    v.hasClr = CLR ? 1 : 0;
    v.hasTexMtx = 0;
    memset(v.nbt, 0, sizeof v.nbt);
    memcpy(v.pos, src, 12);
    if (NRM) memcpy(v.nrm, src + kNrm, 12);
    if (CLR) memcpy(v.clr[0], src + kClr, 4);
    if (TEX) memcpy(v.tex[0], src + kTex, 8);
  }
}

WholeFn wholeLoader(const VertexLoader& l) {
  u32 i = 0;
  auto is = [&](StepFn fn, u32 slot) {
    if (i < l.nsteps && l.steps[i].kind == 1 && l.steps[i].fn == fn && l.steps[i].slot == slot) return ++i, true;
    return false;
  };
  if (!is(&PosF<f32, 3>::run, 0)) return nullptr;
  bool nrm = is(&NrmF<f32, 3>::run, 0), clr = is(stepClr<5>, 0), tex = is(&TexF<f32, 2>::run, 0);
  if (i != l.nsteps) return nullptr;
  static const WholeFn kFns[8] = {wholeVertices<false, false, false>, wholeVertices<false, false, true>,
                                  wholeVertices<false, true, false>,  wholeVertices<false, true, true>,
                                  wholeVertices<true, false, false>,  wholeVertices<true, false, true>,
                                  wholeVertices<true, true, false>,   wholeVertices<true, true, true>};
  return kFns[(nrm ? 4 : 0) | (clr ? 2 : 0) | (tex ? 1 : 0)];
}

void build(VertexLoader& l) {
  u32 lo = l.key[0], hi = l.key[1];
  const u32* vat = l.key + 2;
  u32 off = 0;
  l.nsteps = 0;
  l.pnmtx = bits(lo, 0, 1) != 0;
  auto add = [&](u32 kind, StepFn fn, u32 directSize, u32 array, u32 slot, f32 scale) {
    Step& s = l.steps[l.nsteps++];
    s.fn = fn;
    s.offset = (u8)off;
    s.kind = (u8)kind;
    s.array = (u8)array;
    s.slot = (u8)slot;
    s.elemSize = (u8)directSize;
    s.scale = scale;
    off += kind == 1 ? directSize : (kind == 2 ? 1 : 2);
  };
  if (l.pnmtx) add(1, stepPnmtx, 1, 0, 0, 1.0f);
  for (u32 t = 0; t < 8; ++t)
    if (bits(lo, 1 + t, 1)) add(1, stepTexMtx, 1, 0, t, 1.0f);
  if (u32 k = bits(lo, 9, 2)) {
    u32 n = bits(vat[0], 0, 1) ? 3 : 2, type = bits(vat[0], 1, 3);
    StepFn fn = n == 3 ? pick<PosF, 3>(type) : pick<PosF, 2>(type);
    add(k, fn, n * kCompBytes[type], A_POS, 0, fracScale(type, bits(vat[0], 4, 5)));
  }
  if (u32 k = bits(lo, 11, 2)) {
    u32 type = bits(vat[0], 10, 3);
    f32 scale = (type == 0 || type == 1) ? 1.0f / 64 : (type == 2 || type == 3) ? 1.0f / 16384 : 1.0f;
    u32 n = bits(vat[0], 9, 1) ? 9 : 3;  // with binormal and tangent
    add(k, n == 9 ? pick<NrmF, 9>(type) : pick<NrmF, 3>(type), n * kCompBytes[type], A_NRM, 0, scale);
  }
  for (u32 c = 0; c < 2; ++c)
    if (u32 k = bits(lo, 13 + 2 * c, 2)) {
      u32 fmt = bits(vat[0], 14 + 4 * c, 3);
      add(k, clrFn(fmt), kColorBytes[fmt], A_CLR0 + c, c, 1.0f);
    }
  for (u32 t = 0; t < 8; ++t)
    if (u32 k = bits(hi, 2 * t, 2)) {
      AttrFmt f = texFmt(vat, t);
      u32 n = f.cnt ? 2 : 1;
      StepFn fn = n == 2 ? pick<TexF, 2>(f.type) : pick<TexF, 1>(f.type);
      add(k, fn, n * kCompBytes[f.type], A_TEX0 + t, t, fracScale(f.type, f.frac));
    }
  l.size = off;
  l.whole = wholeLoader(l);
}

inline u32 readIndex(const u8* p, u32 kind) {
  if (kind == 2) return p[0];
  u16 v;
  memcpy(&v, p, 2);
  return v;
}

// The plain loader: walks the descriptor for every vertex and decodes each component with a
// switch on its type.
f32 plainComp(const u8* p, u32 type, f32 scale) {
  switch (type) {
    case 0: return (f32)p[0] * scale;
    case 1: return (f32)(s8)p[0] * scale;
    case 2: { u16 v; memcpy(&v, p, 2); return (f32)v * scale; }
    case 3: { s16 v; memcpy(&v, p, 2); return (f32)v * scale; }
    default: { f32 v; memcpy(&v, p, 4); return v; }
  }
}

void plainVertex(const VertexLoader& l, const u8* src, const Fetch* fetch, RawVertex& v) {
  const u32* vat = l.key + 2;
  for (u32 i = 0; i < l.nsteps; ++i) {
    const Step& s = l.steps[i];
    const u8* p = src + s.offset;
    if (s.kind >= 2) {
      const Fetch& f = fetch[i];
      p = f.base + (u64)(readIndex(p, s.kind) - f.lo) * f.stride;
    }
    if (s.fn == stepPnmtx) { v.pnmtx = p[0] & 63; continue; }
    if (s.fn == stepTexMtx) {
      v.texmtx[s.slot] = p[0] & 63;
      v.hasTexMtx |= (u8)(1u << s.slot);
      continue;
    }
    if (s.array == A_POS) {
      u32 type = bits(vat[0], 1, 3), n = bits(vat[0], 0, 1) ? 3 : 2;
      for (u32 c = 0; c < 3; ++c) v.pos[c] = c < n ? plainComp(p + c * kCompBytes[type], type, s.scale) : 0.0f;
    } else if (s.array == A_NRM) {
      u32 type = bits(vat[0], 10, 3);
      for (u32 c = 0; c < 3; ++c) v.nrm[c] = plainComp(p + c * kCompBytes[type], type, s.scale);
      if (bits(vat[0], 9, 1))
        for (u32 c = 0; c < 6; ++c) v.nbt[c / 3][c % 3] = plainComp(p + (3 + c) * kCompBytes[type], type, s.scale);
    } else if (s.array == A_CLR0 || s.array == A_CLR1) {
      decodeColor(bits(vat[0], 14 + 4 * s.slot, 3), p, v.clr[s.slot]);
      v.hasClr |= (u8)(1 << s.slot);
    } else {
      AttrFmt f = texFmt(vat, s.slot);
      v.tex[s.slot][0] = plainComp(p, f.type, s.scale);
      v.tex[s.slot][1] = f.cnt ? plainComp(p + kCompBytes[f.type], f.type, s.scale) : 0.0f;
    }
  }
}

}  // namespace

u32 vertexSize(const VertexLoader& l) { return l.size; }
bool wholeVertexLayout(const VertexLoader& l) { return l.whole != nullptr; }

bool boundedPositions(const VertexLoader& l, const u8* src, u32 count) {
  if (!l.whole || count == 0) return false;
  // A whole-vertex layout starts with the position's three f32. Magnitudes compare as the bits
  // without the sign (as signed integers, then positive); NaN and infinities lie above every
  // finite bound. Every vertex but the last is followed by at least 4 more bytes of the
  // primitive, so its 16-byte load stays inside; lane 3 (the next bytes) is masked off.
  const __m128i mask = _mm_setr_epi32(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0);
  const __m128i bound = _mm_set1_epi32(0x4E7FFFFF);  // below 2^30
  __m128i over = _mm_setzero_si128();
  const u32 size = l.size;
  u32 k = 0;
  auto over4 = [&](const u8* q) {
    return _mm_cmpgt_epi32(_mm_and_si128(_mm_loadu_si128((const __m128i*)q), mask), bound);
  };
  for (; k + 4 < count; k += 4, src += 4 * size)
    over = _mm_or_si128(_mm_or_si128(over, _mm_or_si128(over4(src), over4(src + size))),
                        _mm_or_si128(over4(src + 2 * size), over4(src + 3 * size)));
  for (; k + 1 < count; ++k, src += size) {
    __m128i v = _mm_and_si128(_mm_loadu_si128((const __m128i*)src), mask);
    over = _mm_or_si128(over, _mm_cmpgt_epi32(v, bound));
  }
  u32 c[3];
  memcpy(c, src, sizeof c);
  __m128i v = _mm_and_si128(_mm_setr_epi32((s32)c[0], (s32)c[1], (s32)c[2], 0), mask);
  over = _mm_or_si128(over, _mm_cmpgt_epi32(v, bound));
  return _mm_movemask_epi8(over) == 0;
}

const VertexLoader* vertexLoader(Gpu& g, u32 fmt) {
  if (g.current[fmt]) return g.current[fmt];
  u32 key[5] = {g.cp[VCD_LO], g.cp[VCD_HI], g.cp[VAT_A + fmt], g.cp[VAT_B + fmt], g.cp[VAT_C + fmt]};
  for (u32 i = 0; i < g.loaders.size; ++i)
    if (!memcmp(g.loaders.data[i]->key, key, sizeof key)) return g.current[fmt] = g.loaders.data[i];
  VertexLoader* l = (VertexLoader*)calloc(1, sizeof(VertexLoader));
  if (!l) abort();
  memcpy(l->key, key, sizeof key);
  build(*l);
  g.loaders.push(l);
  return g.current[fmt] = l;
}

bool loadVertices(Gpu& g, const VertexLoader& l, const u8* src, u32 count, RawVertex* out) {
  // Resolve every indexed attribute's element range once for the primitive.
  Fetch fetch[24];
  for (u32 i = 0; i < l.nsteps; ++i) {
    const Step& s = l.steps[i];
    if (s.kind < 2) continue;
    u32 lo = 0xFFFFFFFFu, hi = 0;
    const u8* p = src + s.offset;
    for (u32 k = 0; k < count; ++k, p += l.size) {
      u32 x = readIndex(p, s.kind);
      lo = x < lo ? x : lo;
      hi = x > hi ? x : hi;
    }
    u32 stride = bits(g.cp[ARRAY_STRIDE + s.array], 0, 8);
    u64 first = (u32)(g.cp[ARRAY_BASE + s.array] + lo * stride);  // 32-bit addresses wrap
    u64 extent = (u64)(hi - lo) * stride + s.elemSize;
    const u8* base = physRead(g, first, extent);
    if (!base) {
      fault(g, F_ADDRESS, "vertex array element", (u32)first);
      return false;
    }
    fetch[i] = {base, lo, stride};
  }
  u32 defaultMtx = bits(g.xf[XF_MATINDEX_A], 0, 6);
  if (l.whole && !g.reference) {
    l.whole(src, count, l.size, out, (u8)defaultMtx);
    return true;
  }
  for (u32 k = 0; k < count; ++k, src += l.size) {
    RawVertex& v = out[k];
    v.pnmtx = (u8)defaultMtx;
    v.hasClr = 0;
    v.hasTexMtx = 0;
    v.pos[2] = 0.0f;
    memset(v.nbt, 0, sizeof v.nbt);
    if (g.reference) {
      plainVertex(l, src, fetch, v);
      continue;
    }
    for (u32 i = 0; i < l.nsteps; ++i) {
      const Step& s = l.steps[i];
      const u8* p = src + s.offset;
      if (s.kind >= 2) p = fetch[i].base + (u64)(readIndex(p, s.kind) - fetch[i].lo) * fetch[i].stride;
      s.fn(p, v, s.slot, s.scale);
    }
  }
  return true;
}

}  // namespace gd
