// The state compiler and the transform stage: matrices, projection, two lighting channels.
//
// Transform of one vertex: eye = M[pnmtx] * pos (3x4 rows of matrix memory), n = N[pnmtx] * nrm
// (3x3 normal memory at 0x400 + 3 * pnmtx); clip = the six-term projection of eye:
//   perspective  (p0 x + p1 z, p2 y + p3 z, p4 z + p5, -z)
//   orthographic (p0 x + p1,   p2 y + p3,   p4 z + p5, 1)
// Lighting, per channel (colour: r g b; alpha: a), all in 0..1 before the 8-bit result:
//   disabled: material;  enabled: material * clamp(ambient + sum over lights of
//   attenuation * diffuse * light colour)
// with L = light position - eye, diffuse NONE 1, SIGN n.L, CLAMP max(n.L, 0), attenuation
// SPOT max(a0 + a1 c + a2 c^2, 0) / (k0 + k1 d + k2 d^2) (c = -L.dir, d = |L|), specular the
// same with c = n.dir (the half-angle) for both polynomials and 0 where n.L <= 0, NONE 1.
#include <emmintrin.h>
#include <math.h>
#include <stddef.h>
#include <string.h>

#include "sdk/gd/gd_local.h"

namespace gd {

namespace {

void unpackColor(u32 rgba, f32* out) {
  out[0] = (f32)(rgba >> 24) / 255.0f;
  out[1] = (f32)((rgba >> 16) & 0xFF) / 255.0f;
  out[2] = (f32)((rgba >> 8) & 0xFF) / 255.0f;
  out[3] = (f32)(rgba & 0xFF) / 255.0f;
}

inline f32 clamp01(f32 x) {
  if (!(x > 0.0f)) return 0.0f;  // NaN too
  return x > 1.0f ? 1.0f : x;
}

inline f32 quant8(f32 x) { return (f32)(int)(clamp01(x) * 255.0f + 0.5f); }

void compileChan(Gpu& g, DrawState::Chan& c, u32 ctrl, u32 amb, u32 mat) {
  c.matVtx = bits(ctrl, 0, 1);
  c.enable = bits(ctrl, 1, 1);
  c.lights = bits(ctrl, 2, 4) | (bits(ctrl, 11, 4) << 4);
  c.ambVtx = bits(ctrl, 6, 1);
  c.diffuse = bits(ctrl, 7, 2);
  c.attn = bits(ctrl, 9, 2);
  unpackColor(amb, c.amb);
  unpackColor(mat, c.mat);
}

}  // namespace

void compileState(Gpu& g) {
  DrawState& s = g.ds;
  const u32* xf = g.xf;
  for (int i = 0; i < 6; ++i) s.proj[i] = asFloat(xf[XF_PROJECTION + i]);
  s.ortho = xf[XF_PROJECTION + 6] == 1;
  for (int i = 0; i < 3; ++i) {
    s.vpScale[i] = asFloat(xf[XF_VIEWPORT + i]);
    s.vpOffset[i] = asFloat(xf[XF_VIEWPORT + 3 + i]);
  }
  // Guard band: screen coordinates stay within 4096 pixels of the viewport centre, so the
  // rasterizer's fixed-point products cannot overflow.
  s.guardX = fabsf(s.vpScale[0]) > 1.0f ? 4096.0f / fabsf(s.vpScale[0]) : 4096.0f;
  s.guardY = fabsf(s.vpScale[1]) > 1.0f ? 4096.0f / fabsf(s.vpScale[1]) : 4096.0f;

  s.numChans = bits(xf[XF_NUMCOLORS], 0, 2);
  for (int c = 0; c < 2; ++c) {
    compileChan(g, s.chan[c], xf[XF_COLORCTRL + c], xf[XF_AMBIENT + c], xf[XF_MATERIAL + c]);
    compileChan(g, s.chan[2 + c], xf[XF_ALPHACTRL + c], xf[XF_AMBIENT + c], xf[XF_MATERIAL + c]);
  }
  for (int l = 0; l < 8; ++l) {
    const u32* w = xf + 0x600 + 16 * l;
    DrawState::Light& L = s.light[l];
    unpackColor(w[3], L.color);
    for (int i = 0; i < 3; ++i) {
      L.a[i] = asFloat(w[4 + i]);
      L.k[i] = asFloat(w[7 + i]);
      L.pos[i] = asFloat(w[10 + i]);
      L.dir[i] = asFloat(w[13 + i]);
    }
  }

  const u32* bp = g.bp;
  s.rasChan = bits(bp[TREF], 7, 3);
  compileTev(g);
  s.cull = bits(bp[GENMODE], 14, 2);
  s.lineWidth = (f32)bits(bp[LINEPTWIDTH], 0, 8) / 6.0f;
  s.pointSize = (f32)bits(bp[LINEPTWIDTH], 8, 8) / 6.0f;
  s.scT = (s32)bits(bp[SCISSOR_TL], 0, 11);
  s.scL = (s32)bits(bp[SCISSOR_TL], 12, 11);
  s.scB = (s32)bits(bp[SCISSOR_BR], 0, 11);
  s.scR = (s32)bits(bp[SCISSOR_BR], 12, 11);
  s.offX = (s32)bits(bp[SCISSOR_OFFSET], 0, 10) * 2;
  s.offY = (s32)bits(bp[SCISSOR_OFFSET], 10, 10) * 2;
  compilePixelState(g, s);
  g.dirty &= GD_DIRTY_VTX;  // the vertex loaders keep their own bit (see vertexLoader)
}

bool boundedTransform(const Gpu& g, u32 mrow) {
  u32 worst = 0;
  for (u32 i = 0; i < 12; ++i) {
    u32 a = g.xf[mrow * 4 + i] & 0x7FFFFFFFu;
    worst = worst > a ? worst : a;
  }
  for (u32 i = 0; i < 6; ++i) {
    u32 a = g.xf[XF_PROJECTION + i] & 0x7FFFFFFFu;
    worst = worst > a ? worst : a;
  }
  return worst < 0x4E800000u;  // 2^30
}

namespace {

struct Eye {
  f32 p[3], n[3];
};

// The geometric part of each light of an enabled channel at the vertex, attenuation x diffuse
// (a light's term is this times its colour component); lights outside the mask are left unset.
void lightFactors(const DrawState& s, const DrawState::Chan& c, const Eye& e, f32 f[8]) {
  for (u32 m = c.lights, l = 0; m; m >>= 1, ++l) {
    if (!(m & 1)) continue;
    const DrawState::Light& L = s.light[l];
    f32 lx = L.pos[0] - e.p[0], ly = L.pos[1] - e.p[1], lz = L.pos[2] - e.p[2];
    f32 d2 = lx * lx + ly * ly + lz * lz;
    f32 d = sqrtf(d2);
    f32 inv = d > 0.0f ? 1.0f / d : 0.0f;
    lx *= inv; ly *= inv; lz *= inv;
    f32 ndotl = e.n[0] * lx + e.n[1] * ly + e.n[2] * lz;
    f32 diff = c.diffuse == 0 ? 1.0f : (c.diffuse == 1 ? ndotl : (ndotl > 0.0f ? ndotl : 0.0f));
    f32 att = 1.0f;
    if (c.attn == 1) {
      f32 cs = -(lx * L.dir[0] + ly * L.dir[1] + lz * L.dir[2]);
      f32 a = L.a[0] + L.a[1] * cs + L.a[2] * cs * cs;
      f32 k = L.k[0] + L.k[1] * d + L.k[2] * d2;
      att = (a > 0.0f ? a : 0.0f) / k;
    } else if (c.attn == 0) {
      if (ndotl > 0.0f) {
        f32 cs = e.n[0] * L.dir[0] + e.n[1] * L.dir[1] + e.n[2] * L.dir[2];
        cs = cs > 0.0f ? cs : 0.0f;
        f32 a = L.a[0] + L.a[1] * cs + L.a[2] * cs * cs;
        f32 k = L.k[0] + L.k[1] * cs + L.k[2] * cs * cs;
        att = (a > 0.0f ? a : 0.0f) / k;
      } else {
        att = 0.0f;
      }
    }
    f[l] = att * diff;
  }
}

// One component of a channel from its lights' factors.
f32 lightChannel(const DrawState& s, const DrawState::Chan& c, const f32* f, int comp, f32 mat, f32 amb) {
  if (!c.enable) return mat;
  f32 lit = amb;
  for (u32 m = c.lights, l = 0; m; m >>= 1, ++l) {
    if (!(m & 1)) continue;
    f32 term = f[l] * s.light[l].color[comp];
    if (term == term) lit += term;  // a NaN term (0/0 attenuation) adds nothing
  }
  return mat * clamp01(lit);
}

}  // namespace

namespace {

// One coordinate generator as the XF registers set it, read once per batch.
struct TexGen {
  bool mtx3x4;   // (s, t, q) from three matrix rows, else (s, t, 1) from two
  bool regular;  // a matrix generator (colour and emboss generators give zero here)
  u32 src;       // 0 position, 1 normal, 3 binormal, 4 tangent, 5 + n texture coordinate n
  u32 row;       // matrix row of its texture matrix (current-matrix index; a vertex's own
                 // index for the coordinate replaces it)
  bool normalize;
  u32 post;      // post-transform matrix row; 61 is the identity
};

u32 readTexGens(const u32* xf, TexGen* tg) {
  u32 n = bits(xf[XF_NUMTEXGENS], 0, 4);
  if (n > 8) n = 8;
  for (u32 i = 0; i < n; ++i) {
    u32 w = xf[XF_TEXGEN + i], p = xf[XF_POSTTEXGEN + i];
    tg[i].mtx3x4 = bits(w, 1, 1) != 0;
    tg[i].regular = bits(w, 4, 3) == 0;
    tg[i].src = bits(w, 7, 5);
    u32 mi = i < 4 ? xf[XF_MATINDEX_A] : xf[XF_MATINDEX_B];
    tg[i].row = i < 4 ? bits(mi, 6 * (i + 1), 6) : bits(mi, 6 * (i - 4), 6);
    tg[i].normalize = bits(p, 8, 1) != 0;
    tg[i].post = bits(p, 0, 6);
  }
  return n;
}

// Texture coordinates of one vertex: the source as (a, b, c, 1) through the texture matrix
// (a 2x4 matrix gives q = 1), optionally normalised, then the post-transform matrix.
void generate(const u32* xf, const TexGen* tg, u32 n, const RawVertex& v, f32 out[8][3]) {
  for (u32 i = 0; i < n; ++i) {
    const TexGen& t = tg[i];
    f32 in[4] = {0, 0, 1, 1};
    if (t.src == 0) memcpy(in, v.pos, 12);
    else if (t.src == 1) memcpy(in, v.nrm, 12);
    else if (t.src == 3 || t.src == 4) memcpy(in, v.nbt[t.src - 3], 12);  // binormal, tangent
    else if (t.src >= 5 && t.src <= 12) { in[0] = v.tex[t.src - 5][0]; in[1] = v.tex[t.src - 5][1]; }
    else in[0] = in[1] = in[2] = 0.0f;
    f32 r[3] = {0, 0, 1};
    if (t.regular) {
      // The vertex's own matrix index for this coordinate, when its format carries one.
      u32 row = (v.hasTexMtx & (1u << i)) ? v.texmtx[i] : t.row & 63;
      const u32* m = xf + row * 4;
      u32 rows = t.mtx3x4 ? 3 : 2;
      // Matrix memory holds 64 rows of 4 words; a matrix starting near its end wraps no further.
      if (row + rows > 64) rows = 0;
      for (u32 k = 0; k < rows; ++k)
        r[k] = asFloat(m[k * 4]) * in[0] + asFloat(m[k * 4 + 1]) * in[1] + asFloat(m[k * 4 + 2]) * in[2] +
               asFloat(m[k * 4 + 3]) * in[3];
    } else {
      r[0] = r[1] = 0.0f;
    }
    if (t.normalize) {
      f32 len = sqrtf(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
      if (len > 0.0f) for (f32& c : r) c /= len;
    }
    if (t.post != 61 && t.post + 3 <= 64) {
      const u32* m = xf + XF_POSTMATRIX + t.post * 4;
      f32 q[3];
      for (u32 k = 0; k < 3; ++k)
        q[k] = asFloat(m[k * 4]) * r[0] + asFloat(m[k * 4 + 1]) * r[1] + asFloat(m[k * 4 + 2]) * r[2] + asFloat(m[k * 4 + 3]);
      memcpy(r, q, sizeof r);
    }
    memcpy(out[i], r, sizeof r);
  }
  if (n < 8) memset(out[n], 0, sizeof(f32) * 3 * (8 - n));
}

}  // namespace

namespace {

// The eye-space position of a vertex and its clip coordinates.
inline void transformPosition(const DrawState& s, const u32* xf, const RawVertex& v, Eye& e, XVertex& o) {
  const u32* m = xf + (u32)v.pnmtx * 4;
  for (int r = 0; r < 3; ++r)
    e.p[r] = asFloat(m[r * 4]) * v.pos[0] + asFloat(m[r * 4 + 1]) * v.pos[1] + asFloat(m[r * 4 + 2]) * v.pos[2] +
             asFloat(m[r * 4 + 3]);
  if (s.ortho) {
    o.clip[0] = s.proj[0] * e.p[0] + s.proj[1];
    o.clip[1] = s.proj[2] * e.p[1] + s.proj[3];
    o.clip[2] = s.proj[4] * e.p[2] + s.proj[5];
    o.clip[3] = 1.0f;
  } else {
    o.clip[0] = s.proj[0] * e.p[0] + s.proj[1] * e.p[2];
    o.clip[1] = s.proj[2] * e.p[1] + s.proj[3] * e.p[2];
    o.clip[2] = s.proj[4] * e.p[2] + s.proj[5];
    o.clip[3] = -e.p[2];
  }
}

// What the batch's vertices need besides the position, read once per batch.
struct BatchTerms {
  TexGen tg[8];
  u32 numTex;
  bool needNormal;
};

void batchTerms(const DrawState& s, const u32* xf, BatchTerms& b) {
  b.numTex = readTexGens(xf, b.tg);
  b.needNormal = false;
  for (int c = 0; c < 4; ++c) b.needNormal |= s.chan[c].enable && (c % 2) < (int)s.numChans;
  for (u32 i = 0; i < b.numTex; ++i) b.needNormal |= b.tg[i].src == 1;
}

// Texture coordinates and lit colours of a vertex whose position is transformed (e, o.clip).
void transformAttributes(const DrawState& s, const u32* xf, const BatchTerms& b, const RawVertex& v, Eye& e,
                         XVertex& o) {
  const TexGen* tg = b.tg;
  const u32 numTex = b.numTex;
  const bool needNormal = b.needNormal;
  generate(xf, tg, numTex, v, o.tex);
  if (needNormal) {
    const u32* nm = xf + 0x400 + (u32)v.pnmtx * 3;
    for (int r = 0; r < 3; ++r)
      e.n[r] = asFloat(nm[r * 3]) * v.nrm[0] + asFloat(nm[r * 3 + 1]) * v.nrm[1] + asFloat(nm[r * 3 + 2]) * v.nrm[2];
  }
  for (u32 c = 0; c < 2; ++c) {
    if (c >= s.numChans) {
      o.clr[c][0] = o.clr[c][1] = o.clr[c][2] = o.clr[c][3] = 0.0f;
      continue;
    }
    // A vertex without the colour reads white where the channel takes the vertex colour.
    const DrawState::Chan& cc = s.chan[c];
    const DrawState::Chan& ca = s.chan[2 + c];
    f32 vc[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (cc.matVtx || cc.ambVtx || ca.matVtx || ca.ambVtx)
      for (int k = 0; k < 4; ++k) vc[k] = (v.hasClr & (1 << c)) ? (f32)v.clr[c][k] / 255.0f : 1.0f;
    // The alpha channel shares the colour channel's factors when its lights and functions are
    // the same (COLOR0A0 and the like).
    f32 fc[8], fa[8];
    const f32* af = fa;
    if (cc.enable) lightFactors(s, cc, e, fc);
    if (ca.enable) {
      if (cc.enable && ca.lights == cc.lights && ca.diffuse == cc.diffuse && ca.attn == cc.attn) af = fc;
      else lightFactors(s, ca, e, fa);
    }
    for (int k = 0; k < 3; ++k)
      o.clr[c][k] = quant8(lightChannel(s, cc, fc, k, cc.matVtx ? vc[k] : cc.mat[k], cc.ambVtx ? vc[k] : cc.amb[k]));
    o.clr[c][3] = quant8(lightChannel(s, ca, af, 3, ca.matVtx ? vc[3] : ca.mat[3], ca.ambVtx ? vc[3] : ca.amb[3]));
  }
}

}  // namespace

namespace {
void transformLanes(const DrawState& s, const u32* xf, const BatchTerms& b, const RawVertex* in, XVertex* out, u32 n);
}

void transformBatch(Gpu& g, const RawVertex* in, XVertex* out, u32 n) {
  const DrawState& s = g.ds;
  BatchTerms b;
  batchTerms(s, g.xf, b);
  u32 i = 0;
  if (!g.reference) {
    transformLanes(s, g.xf, b, in, out, n - n % 4);
    i = n - n % 4;
  }
  for (; i < n; ++i) {
    Eye e;
    transformPosition(s, g.xf, in[i], e, out[i]);
    transformAttributes(s, g.xf, b, in[i], e, out[i]);
  }
}

namespace {

// Four vertices at a time in SSE lanes (the triangle lists of the fast path): every lane does
// the scalar form's operations in the same order (no fused multiply-add, IEEE square root and
// division), so each result is the scalar path's bit for bit; selects stand for its branches.
using V = __m128;
inline V splat(f32 x) { return _mm_set1_ps(x); }
inline V sel(V m, V a, V b) { return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b)); }
// clamp01: NaN and values not above zero give +0, values above one give one.
inline V clamp01v(V x) { return _mm_min_ps(_mm_and_ps(_mm_cmpgt_ps(x, _mm_setzero_ps()), x), splat(1.0f)); }
inline V quant8v(V x) {
  return _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamp01v(x), splat(255.0f)), splat(0.5f))));
}
inline V lanes(f32 a, f32 b, f32 c, f32 d) { return _mm_setr_ps(a, b, c, d); }

// Zero colours and coordinates of a vertex (constant stores; clr and tex are whole f32 arrays).
inline void zeroTex(XVertex& o) {
  f32* t = &o.tex[0][0];
  for (int k = 0; k < 24; k += 4) _mm_storeu_ps(t + k, _mm_setzero_ps());
}
inline void zeroAttributes(XVertex& o) {
  _mm_storeu_ps(o.clr[0], _mm_setzero_ps());
  _mm_storeu_ps(o.clr[1], _mm_setzero_ps());
  zeroTex(o);
}

// Row r of the 3x4 matrix at m times (x, y, z, 1).
inline V row4(const u32* m, V x, V y, V z) {
  return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(splat(asFloat(m[0])), x), _mm_mul_ps(splat(asFloat(m[1])), y)),
                               _mm_mul_ps(splat(asFloat(m[2])), z)),
                    splat(asFloat(m[3])));
}

// transformPosition of in[0..3] (one position matrix row, mrow): eye positions into e, clip
// coordinates into out.
void positions4(const DrawState& s, const u32* xf, u32 mrow, const RawVertex* in, Eye* e, XVertex* out) {
  const u32* m = xf + mrow * 4;
  V px = lanes(in[0].pos[0], in[1].pos[0], in[2].pos[0], in[3].pos[0]);
  V py = lanes(in[0].pos[1], in[1].pos[1], in[2].pos[1], in[3].pos[1]);
  V pz = lanes(in[0].pos[2], in[1].pos[2], in[2].pos[2], in[3].pos[2]);
  V ex = row4(m, px, py, pz), ey = row4(m + 4, px, py, pz), ez = row4(m + 8, px, py, pz);
  V c0, c1, c2, c3;
  if (s.ortho) {
    c0 = _mm_add_ps(_mm_mul_ps(splat(s.proj[0]), ex), splat(s.proj[1]));
    c1 = _mm_add_ps(_mm_mul_ps(splat(s.proj[2]), ey), splat(s.proj[3]));
    c3 = splat(1.0f);
  } else {
    c0 = _mm_add_ps(_mm_mul_ps(splat(s.proj[0]), ex), _mm_mul_ps(splat(s.proj[1]), ez));
    c1 = _mm_add_ps(_mm_mul_ps(splat(s.proj[2]), ey), _mm_mul_ps(splat(s.proj[3]), ez));
    c3 = _mm_xor_ps(ez, splat(-0.0f));
  }
  c2 = _mm_add_ps(_mm_mul_ps(splat(s.proj[4]), ez), splat(s.proj[5]));
  _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
  _mm_storeu_ps(out[0].clip, c0);
  _mm_storeu_ps(out[1].clip, c1);
  _mm_storeu_ps(out[2].clip, c2);
  _mm_storeu_ps(out[3].clip, c3);
  V ew = _mm_setzero_ps();
  _MM_TRANSPOSE4_PS(ex, ey, ez, ew);
  // Eye starts with p[3]: each lane's x y z and a zero for n[0] (set where a normal is needed).
  static_assert(offsetof(Eye, p) == 0 && sizeof(Eye) >= 16, "Eye layout");
  memcpy(&e[0], &ex, 16);
  memcpy(&e[1], &ey, 16);
  memcpy(&e[2], &ez, 16);
  memcpy(&e[3], &ew, 16);
}

// generate() in lanes, for vertices without their own texture matrix indices.
void generate4(const u32* xf, const TexGen* tg, u32 n, const RawVertex* const v[4], XVertex* const o[4]) {
  const V zero = _mm_setzero_ps(), one = splat(1.0f);
  for (int k = 0; k < 4; ++k) zeroTex(*o[k]);  // the coordinates past n stay zero
  for (u32 i = 0; i < n; ++i) {
    const TexGen& t = tg[i];
    V in[4] = {zero, zero, one, one};
    auto from = [&](auto get) {
      for (int c = 0; c < 3; ++c) in[c] = lanes(get(*v[0])[c], get(*v[1])[c], get(*v[2])[c], get(*v[3])[c]);
    };
    if (t.src == 0) from([](const RawVertex& x) { return x.pos; });
    else if (t.src == 1) from([](const RawVertex& x) { return x.nrm; });
    else if (t.src == 3 || t.src == 4) from([&](const RawVertex& x) { return x.nbt[t.src - 3]; });
    else if (t.src >= 5 && t.src <= 12) {
      const u32 c = t.src - 5;
      in[0] = lanes(v[0]->tex[c][0], v[1]->tex[c][0], v[2]->tex[c][0], v[3]->tex[c][0]);
      in[1] = lanes(v[0]->tex[c][1], v[1]->tex[c][1], v[2]->tex[c][1], v[3]->tex[c][1]);
    } else {
      in[0] = in[1] = in[2] = zero;
    }
    V r[4] = {zero, zero, one, zero};
    if (t.regular) {
      u32 row = t.row & 63, rows = t.mtx3x4 ? 3 : 2;
      if (row + rows > 64) rows = 0;
      const u32* m = xf + row * 4;
      for (u32 k = 0; k < rows; ++k)
        r[k] = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(splat(asFloat(m[k * 4])), in[0]),
                                                _mm_mul_ps(splat(asFloat(m[k * 4 + 1])), in[1])),
                                     _mm_mul_ps(splat(asFloat(m[k * 4 + 2])), in[2])),
                          _mm_mul_ps(splat(asFloat(m[k * 4 + 3])), in[3]));
    }
    if (t.normalize) {
      V len = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(r[0], r[0]), _mm_mul_ps(r[1], r[1])), _mm_mul_ps(r[2], r[2])));
      V pos = _mm_cmpgt_ps(len, zero);
      for (int c = 0; c < 3; ++c) r[c] = sel(pos, _mm_div_ps(r[c], len), r[c]);
    }
    if (t.post != 61 && t.post + 3 <= 64) {
      const u32* m = xf + XF_POSTMATRIX + t.post * 4;
      V q[3];
      for (u32 k = 0; k < 3; ++k)
        q[k] = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(splat(asFloat(m[k * 4])), r[0]),
                                                _mm_mul_ps(splat(asFloat(m[k * 4 + 1])), r[1])),
                                     _mm_mul_ps(splat(asFloat(m[k * 4 + 2])), r[2])),
                          splat(asFloat(m[k * 4 + 3])));
      for (int c = 0; c < 3; ++c) r[c] = q[c];
    }
    r[3] = zero;
    _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
    for (int k = 0; k < 4; ++k) {
      alignas(16) f32 w[4];
      _mm_store_ps(w, r[k]);
      memcpy(o[k]->tex[i], w, sizeof o[k]->tex[i]);
    }
  }
}

// lightFactors in lanes (attenuation spot or none: the specular form stays scalar).
void lightFactors4(const DrawState& s, const DrawState::Chan& c, const V ep[3], const V en[3], V f[8]) {
  for (u32 m = c.lights, l = 0; m; m >>= 1, ++l) {
    if (!(m & 1)) continue;
    const DrawState::Light& L = s.light[l];
    V lx = _mm_sub_ps(splat(L.pos[0]), ep[0]), ly = _mm_sub_ps(splat(L.pos[1]), ep[1]),
      lz = _mm_sub_ps(splat(L.pos[2]), ep[2]);
    V d2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(lx, lx), _mm_mul_ps(ly, ly)), _mm_mul_ps(lz, lz));
    V d = _mm_sqrt_ps(d2);
    V inv = _mm_and_ps(_mm_cmpgt_ps(d, _mm_setzero_ps()), _mm_div_ps(splat(1.0f), d));
    lx = _mm_mul_ps(lx, inv);
    ly = _mm_mul_ps(ly, inv);
    lz = _mm_mul_ps(lz, inv);
    V ndotl = _mm_add_ps(_mm_add_ps(_mm_mul_ps(en[0], lx), _mm_mul_ps(en[1], ly)), _mm_mul_ps(en[2], lz));
    V diff = c.diffuse == 0 ? splat(1.0f)
                            : (c.diffuse == 1 ? ndotl : _mm_and_ps(_mm_cmpgt_ps(ndotl, _mm_setzero_ps()), ndotl));
    V att = splat(1.0f);
    if (c.attn == 1) {
      V dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(lx, splat(L.dir[0])), _mm_mul_ps(ly, splat(L.dir[1]))),
                         _mm_mul_ps(lz, splat(L.dir[2])));
      V cs = _mm_xor_ps(dot, splat(-0.0f));
      V a = _mm_add_ps(_mm_add_ps(splat(L.a[0]), _mm_mul_ps(splat(L.a[1]), cs)), _mm_mul_ps(_mm_mul_ps(splat(L.a[2]), cs), cs));
      V k = _mm_add_ps(_mm_add_ps(splat(L.k[0]), _mm_mul_ps(splat(L.k[1]), d)), _mm_mul_ps(splat(L.k[2]), d2));
      att = _mm_div_ps(_mm_and_ps(_mm_cmpgt_ps(a, _mm_setzero_ps()), a), k);
    }
    f[l] = _mm_mul_ps(att, diff);
  }
}

// lightChannel in lanes, then quant8.
V lightChannel4(const DrawState& s, const DrawState::Chan& c, const V* f, int comp, V mat, V amb) {
  if (!c.enable) return quant8v(mat);
  V lit = amb;
  for (u32 m = c.lights, l = 0; m; m >>= 1, ++l) {
    if (!(m & 1)) continue;
    V term = _mm_mul_ps(f[l], splat(s.light[l].color[comp]));
    lit = sel(_mm_cmpord_ps(term, term), _mm_add_ps(lit, term), lit);  // a NaN term adds nothing
  }
  return quant8v(_mm_mul_ps(mat, clamp01v(lit)));
}

// Whether lightFactors4 serves every enabled channel of the draw.
bool lanesLight(const DrawState& s) {
  for (u32 c = 0; c < 2 && c < s.numChans; ++c)
    if ((s.chan[c].enable && s.chan[c].attn == 0) || (s.chan[2 + c].enable && s.chan[2 + c].attn == 0)) return false;
  return true;
}

// transformAttributes of four vertices of one position matrix row (mrow); v, e, o per lane.
void attributes4(const DrawState& s, const u32* xf, const BatchTerms& b, u32 mrow, const RawVertex* const v[4],
                 const Eye* const e[4], XVertex* const o[4]) {
  if (v[0]->hasTexMtx | v[1]->hasTexMtx | v[2]->hasTexMtx | v[3]->hasTexMtx)
    for (int k = 0; k < 4; ++k) generate(xf, b.tg, b.numTex, *v[k], o[k]->tex);
  else
    generate4(xf, b.tg, b.numTex, v, o);
  V ep[3], en[3] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
  for (int r = 0; r < 3; ++r) ep[r] = lanes(e[0]->p[r], e[1]->p[r], e[2]->p[r], e[3]->p[r]);
  if (b.needNormal) {
    const u32* nm = xf + 0x400 + mrow * 3;
    V nx = lanes(v[0]->nrm[0], v[1]->nrm[0], v[2]->nrm[0], v[3]->nrm[0]);
    V ny = lanes(v[0]->nrm[1], v[1]->nrm[1], v[2]->nrm[1], v[3]->nrm[1]);
    V nz = lanes(v[0]->nrm[2], v[1]->nrm[2], v[2]->nrm[2], v[3]->nrm[2]);
    for (int r = 0; r < 3; ++r)
      en[r] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(splat(asFloat(nm[r * 3])), nx), _mm_mul_ps(splat(asFloat(nm[r * 3 + 1])), ny)),
                         _mm_mul_ps(splat(asFloat(nm[r * 3 + 2])), nz));
  }
  for (u32 c = 0; c < 2; ++c) {
    if (c >= s.numChans) {
      for (int k = 0; k < 4; ++k) memset(o[k]->clr[c], 0, sizeof o[k]->clr[c]);
      continue;
    }
    const DrawState::Chan& cc = s.chan[c];
    const DrawState::Chan& ca = s.chan[2 + c];
    V vc[4] = {splat(1.0f), splat(1.0f), splat(1.0f), splat(1.0f)};
    if (cc.matVtx || cc.ambVtx || ca.matVtx || ca.ambVtx) {
      // Lane j: the bytes R G B A of vertex j's colour c; component k is (f32)byte / 255.
      u32 w[4];
      for (int j = 0; j < 4; ++j) memcpy(&w[j], v[j]->clr[c], 4);
      const __m128i bytes = _mm_setr_epi32((s32)w[0], (s32)w[1], (s32)w[2], (s32)w[3]);
      const V has = _mm_castsi128_ps(_mm_setr_epi32(-(s32)((v[0]->hasClr >> c) & 1), -(s32)((v[1]->hasClr >> c) & 1),
                                                    -(s32)((v[2]->hasClr >> c) & 1), -(s32)((v[3]->hasClr >> c) & 1)));
      for (int k = 0; k < 4; ++k) {
        __m128i b8 = _mm_and_si128(_mm_srli_epi32(bytes, 8 * k), _mm_set1_epi32(255));
        vc[k] = sel(has, _mm_div_ps(_mm_cvtepi32_ps(b8), splat(255.0f)), splat(1.0f));
      }
    }
    V fc[8], fa[8];
    const V* af = fa;
    if (cc.enable) lightFactors4(s, cc, ep, en, fc);
    if (ca.enable) {
      if (cc.enable && ca.lights == cc.lights && ca.diffuse == cc.diffuse && ca.attn == cc.attn) af = fc;
      else lightFactors4(s, ca, ep, en, fa);
    }
    V q[4];
    for (int k = 0; k < 3; ++k)
      q[k] = lightChannel4(s, cc, fc, k, cc.matVtx ? vc[k] : splat(cc.mat[k]), cc.ambVtx ? vc[k] : splat(cc.amb[k]));
    q[3] = lightChannel4(s, ca, af, 3, ca.matVtx ? vc[3] : splat(ca.mat[3]), ca.ambVtx ? vc[3] : splat(ca.amb[3]));
    _MM_TRANSPOSE4_PS(q[0], q[1], q[2], q[3]);
    for (int k = 0; k < 4; ++k) _mm_storeu_ps(o[k]->clr[c], q[k]);
  }
}

// transformBatch's fast form over n vertices (a multiple of 4): groups of four that share a
// position matrix in lanes, the others scalar.
void transformLanes(const DrawState& s, const u32* xf, const BatchTerms& b, const RawVertex* in, XVertex* out, u32 n) {
  const bool lanesOk = lanesLight(s);
  for (u32 i = 0; i < n; i += 4) {
    const RawVertex* v = in + i;
    XVertex* o = out + i;
    u32 m = v[0].pnmtx;
    if (!lanesOk || v[1].pnmtx != m || v[2].pnmtx != m || v[3].pnmtx != m) {
      for (u32 k = 0; k < 4; ++k) {
        Eye e;
        transformPosition(s, xf, v[k], e, o[k]);
        transformAttributes(s, xf, b, v[k], e, o[k]);
      }
      continue;
    }
    Eye e[4];
    positions4(s, xf, m, v, e, o);
    const RawVertex* vv[4] = {&v[0], &v[1], &v[2], &v[3]};
    const Eye* ee[4] = {&e[0], &e[1], &e[2], &e[3]};
    XVertex* oo[4] = {&o[0], &o[1], &o[2], &o[3]};
    attributes4(s, xf, b, m, vv, ee, oo);
  }
}

// transformPosition of in[0..n): groups of four that share a position matrix in lanes.
void positionsOf(const DrawState& s, const u32* xf, const RawVertex* in, Eye* e, XVertex* out, u32 n) {
  u32 i = 0;
  for (; i + 4 <= n; i += 4) {
    u32 m = in[i].pnmtx;
    if (in[i + 1].pnmtx == m && in[i + 2].pnmtx == m && in[i + 3].pnmtx == m) positions4(s, xf, m, in + i, e + i, out + i);
    else
      for (u32 k = 0; k < 4; ++k) transformPosition(s, xf, in[i + k], e[i + k], out[i + k]);
  }
  for (; i < n; ++i) transformPosition(s, xf, in[i], e[i], out[i]);
}

// transformAttributes of the vertices todo[0..n) of in (their eye terms in e): groups of four
// that share a position matrix in lanes where lanesOk.
void attributesOf(const DrawState& s, const u32* xf, const BatchTerms& b, bool lanesOk, const RawVertex* in, Eye* e,
                  XVertex* out, const u32* todo, u32 n) {
  u32 k = 0;
  if (lanesOk)
    for (; k + 4 <= n; k += 4) {
      const u32* id = todo + k;
      u32 m = in[id[0]].pnmtx;
      if (in[id[1]].pnmtx != m || in[id[2]].pnmtx != m || in[id[3]].pnmtx != m) {
        for (u32 j = 0; j < 4; ++j) transformAttributes(s, xf, b, in[id[j]], e[id[j]], out[id[j]]);
        continue;
      }
      const RawVertex* vv[4] = {&in[id[0]], &in[id[1]], &in[id[2]], &in[id[3]]};
      const Eye* ee[4] = {&e[id[0]], &e[id[1]], &e[id[2]], &e[id[3]]};
      XVertex* oo[4] = {&out[id[0]], &out[id[1]], &out[id[2]], &out[id[3]]};
      attributes4(s, xf, b, m, vv, ee, oo);
    }
  for (; k < n; ++k) transformAttributes(s, xf, b, in[todo[k]], e[todo[k]], out[todo[k]]);
}

}  // namespace

void transformTriangleList(Gpu& g, const RawVertex* in, XVertex* out, u32 n, u8* fate) {
  const DrawState& s = g.ds;
  BatchTerms b;
  batchTerms(s, g.xf, b);
  const bool lanesOk = lanesLight(s);
  // Chunks of whole triangles: positions and fates first, then the attributes of the vertices
  // of the triangles that may draw, four at a time where they share a position matrix.
  constexpr u32 kChunk = 96;
  Eye e[kChunk];
  u32 todo[kChunk];
  u32 whole = n - n % 3;
  for (u32 c0 = 0; c0 < whole; c0 += kChunk) {
    u32 cn = whole - c0 < kChunk ? whole - c0 : kChunk;
    const RawVertex* ci = in + c0;
    XVertex* co = out + c0;
    positionsOf(s, g.xf, ci, e, co, cn);
    u8 oc[kChunk];
    outcodes(s, co, cn, oc);
    u32 nTodo = 0;
    for (u32 t = 0; t < cn; t += 3) {
      TriFate f = triangleFate(g, co[t], co[t + 1], co[t + 2], oc + t);
      fate[(c0 + t) / 3] = f;
      if (f == TF_DRAW || f == TF_INSIDE) {
        todo[nTodo++] = t;
        todo[nTodo++] = t + 1;
        todo[nTodo++] = t + 2;
      } else {
        // Never read (the triangle ends before its colours and coordinates are), but defined.
        for (u32 k = 0; k < 3; ++k) zeroAttributes(co[t + k]);
      }
    }
    attributesOf(s, g.xf, b, lanesOk, ci, e, co, todo, nTodo);
  }
  for (u32 i = whole; i < n; ++i) {  // vertices past the last whole triangle: not drawn
    Eye ev;
    transformPosition(s, g.xf, in[i], ev, out[i]);
    transformAttributes(s, g.xf, b, in[i], ev, out[i]);
  }
}

void transformIndexedList(Gpu& g, const RawVertex* in, XVertex* out, u32 nv, const u32* idx, u32 n, u8* fate) {
  const DrawState& s = g.ds;
  BatchTerms b;
  batchTerms(s, g.xf, b);
  const bool lanesOk = lanesLight(s);
  // Per distinct vertex: its eye-space terms, outcode, and (need) whether a triangle that may
  // draw names it; then the list of those, for the attributes.
  g.xfScratch.reserve(nv * (u32)(sizeof(Eye) + 1 + 1 + sizeof(u32)) + 64);
  Eye* e = (Eye*)g.xfScratch.data;
  u32* todo = (u32*)(e + nv);
  u8* oc = (u8*)(todo + nv);
  u8* need = oc + nv;
  positionsOf(s, g.xf, in, e, out, nv);
  outcodes(s, out, nv, oc);
  // A closed mesh names each vertex about six times: the triangles wholly inside take their
  // vertices' one projection.
  g.screen.reserve(nv);
  ScreenVertex* sv = g.screen.data;
  projectInside(s, out, nv, oc, sv);
  memset(need, 0, nv);
  const u32 whole = n - n % 3;
  for (u32 t = 0; t < whole; t += 3) {
    const u32 a = idx[t], bb = idx[t + 1], c = idx[t + 2];
    const u8 o[3] = {oc[a], oc[bb], oc[c]};
    TriFate f = (o[0] | o[1] | o[2]) ? triangleFate(g, out[a], out[bb], out[c], o) : insideFate(s, sv[a], sv[bb], sv[c]);
    fate[t / 3] = f;
    if (f == TF_DRAW || f == TF_INSIDE) need[a] = need[bb] = need[c] = 1;
  }
  u32 nTodo = 0;
  for (u32 k = 0; k < nv; ++k) {
    if (need[k]) todo[nTodo++] = k;
    else zeroAttributes(out[k]);  // never read (no triangle that draws names it), but defined
  }
  attributesOf(s, g.xf, b, lanesOk, in, e, out, todo, nTodo);
}

}  // namespace gd
