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
#include <math.h>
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

void transformBatch(Gpu& g, const RawVertex* in, XVertex* out, u32 n) {
  const DrawState& s = g.ds;
  BatchTerms b;
  batchTerms(s, g.xf, b);
  for (u32 i = 0; i < n; ++i) {
    Eye e;
    transformPosition(s, g.xf, in[i], e, out[i]);
    transformAttributes(s, g.xf, b, in[i], e, out[i]);
  }
}

void transformTriangleList(Gpu& g, const RawVertex* in, XVertex* out, u32 n, u8* fate) {
  const DrawState& s = g.ds;
  BatchTerms b;
  batchTerms(s, g.xf, b);
  Eye e[3];
  u32 i = 0;
  for (; i + 2 < n; i += 3) {
    for (u32 k = 0; k < 3; ++k) transformPosition(s, g.xf, in[i + k], e[k], out[i + k]);
    TriFate f = triangleFate(g, out[i], out[i + 1], out[i + 2]);
    fate[i / 3] = f;
    if (f == TF_DRAW) {
      for (u32 k = 0; k < 3; ++k) transformAttributes(s, g.xf, b, in[i + k], e[k], out[i + k]);
    } else {
      // Never read (the triangle ends before its colours and coordinates are), but defined.
      for (u32 k = 0; k < 3; ++k) {
        memset(out[i + k].clr, 0, sizeof out[i + k].clr);
        memset(out[i + k].tex, 0, sizeof out[i + k].tex);
      }
    }
  }
  for (; i < n; ++i) {  // vertices past the last whole triangle: not drawn
    Eye ev;
    transformPosition(s, g.xf, in[i], ev, out[i]);
    transformAttributes(s, g.xf, b, in[i], ev, out[i]);
  }
}

}  // namespace gd
