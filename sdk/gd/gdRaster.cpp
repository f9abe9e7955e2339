// Primitive assembly, culling, clipping and the rasterizer; pixel writes go to the pixel engine
// (gdPixel_local.h).
//
// Clip volume: -w <= z <= 0 (z = -w is the near plane, inclusive), plus a guard band in x and y
// (see compileState); vertices exactly on a plane stay. A primitive with a NaN or infinite clip
// coordinate is dropped whole. Screen: x = x/w * sx + ox, y = y/w * sy + oy (EFB pixels, y
// down, pixel centres at +0.5), depth = z/w * sz + oz clamped to 0..0xFFFFFF.
// Rasterizer: positions in 1/16 pixel (4 subpixel bits), integer edge functions sampled at pixel
// centres with the top-left fill rule; front faces are clockwise on screen. The fast path walks
// 8x8 tiles (rejected, fully covered or split into 2x2 quads); the reference path
// (gdSetReferencePaths) tests every pixel of the bounding box. Both take each pixel's attributes
// from the same per-triangle planes with the same expression, so their EFBs are bit-identical:
// colour perspective-correct (planes of c/w over the plane of 1/w, linear when every w is the
// same), depth linear in screen space. A draw whose stage program is more than one stage passing
// a channel through is shaded a 2x2 quad at a time (shadeQuad, gdTev.cpp): the fast path walks
// quads aligned to even coordinates, the reference shades each pixel as the one covered pixel of
// its quad, and both give the same bits because a quad's LOD comes from all four of its pixels.
#include <math.h>
#include "sdk/gd/gdRasterWalk_local.h"

namespace gd {

namespace {

constexpr s32 kEfbW = GD_EFB_MAX_WIDTH, kEfbH = GD_EFB_MAX_HEIGHT;

struct CV {  // clip-space vertex with its colours (0..255) and texture coordinates
  f32 c[4];
  f32 col[2][4];
  f32 tex[8][3];
};

// A screen vertex (ScreenVertex: a degenerate viewport can put a position inside the guard band
// beyond 2^20 pixels, so not ok).
using SV = ScreenVertex;

// Snaps a pixel position to 1/16 pixel; false when it is outside the fixed-point range.
inline bool snap(f32 f, s64& out) {
  if (!(f > -1048576.0f && f < 1048576.0f)) {
    out = 0;
    return false;
  }
#ifdef __SSE2__
  out = (s64)_mm_cvtss_si64(_mm_set_ss(f * 16.0f));  // llrintf inline: the current rounding (to nearest)
#else
  out = (s64)llrintf(f * 16.0f);
#endif
  return true;
}

using namespace raster;

// The inner loop of a draw: the plain pass-through raster, or the shaded one with the stages.
// Depth off walks as "always, no update" (7).
RasterFn rasterFor(const DrawState& s, bool ref) {
  const bool tex = !s.tev.trivial, zu = s.zEnable && s.zUpdate;
  const u32 zf = s.zEnable ? s.zFunc : 7;
  if (ref) return pickRef(tex, zu, zf);
  return tex ? pickTex(zu, zf) : pickFlat(false, zu, zf);
}

// The fast path's walk of a whole rectangle (both triangles of a screen-aligned quad at once).
RasterFn rectFor(const DrawState& s) {
  const bool zu = s.zEnable && s.zUpdate;
  const u32 zf = s.zEnable ? s.zFunc : 7;
  return s.tev.trivial ? pickFlat(true, zu, zf) : pickTexRect(zu, zf);
}

struct Rasters {
  RasterFn tri, rect;  // rect: null on the reference path
};

// The screen position of clip coordinates c (fx, fy, x, y, ok); returns 1 / w.
inline f32 projectXY(const DrawState& s, const f32* c, SV& o) {
  f32 iw = 1.0f / c[3];
  o.fx = c[0] * iw * s.vpScale[0] + s.vpOffset[0];
  o.fy = c[1] * iw * s.vpScale[1] + s.vpOffset[1];
  o.ok = (int)snap(o.fx, o.x) & (int)snap(o.fy, o.y);  // both snaps run: each sets its coordinate
  return iw;
}

// The screen vertex of clip coordinates c with its colours and texture coordinates.
SV project(const DrawState& s, const f32* c, const f32 (*col)[4], const f32 (*tex)[3]) {
  SV o;
  f32 iw = projectXY(s, c, o);
  f64 z = (f64)(c[2] * iw) * s.vpScale[2] + s.vpOffset[2];
  o.z = z < 0.0 ? 0.0 : (z > 16777215.0 ? 16777215.0 : z);
  if (z != z) o.z = 0.0;
  o.invw = iw;
  o.col = col;
  o.tex = tex;
  return o;
}
SV project(const DrawState& s, const CV& v) { return project(s, v.c, v.col, v.tex); }

inline s64 ceilDiv(s64 n, s64 d) { return n >= 0 ? (n + d - 1) / d : -((-n) / d); }

enum class Setup { Culled, Empty, Ready };

// Sets up one screen triangle's edges, box and planes in t (and shows it to the tap). cullable:
// false for the triangles of lines and points. Culled: by the cull mode, or for a zero area;
// Empty: nothing of it is on screen.
// setupTriangle's first steps, on the positions only: Empty or Culled, else Ready with the
// doubled signed area in 1/256 pixel.
Setup cullTest(const DrawState& s, const SV& a, const SV& b0, const SV& c0, bool cullable, s64& area) {
  if (!(a.ok && b0.ok && c0.ok)) return Setup::Empty;
  area = (b0.x - a.x) * (c0.y - a.y) - (c0.x - a.x) * (b0.y - a.y);
  if (area == 0) return Setup::Culled;
  if (cullable) {
    if (s.cull == 3) return Setup::Culled;
    if (s.cull == 1 && area > 0) return Setup::Culled;
    if (s.cull == 2 && area < 0) return Setup::Culled;
  }
  return Setup::Ready;
}

Setup setupTriangle(Gpu& g, const SV& a, const SV& b0, const SV& c0, bool cullable, Tri& t) {
  const DrawState& s = g.ds;
  s64 area = 0;
  Setup early = cullTest(s, a, b0, c0, cullable, area);
  if (early != Setup::Ready) return early;
  const SV* v[3] = {&a, &b0, &c0};
  if (area < 0) {
    v[1] = &c0;
    v[2] = &b0;
    area = -area;
  }
  if (g.tap) {
    GdTapVertex tv[3];
    for (int i = 0; i < 3; ++i) {
      tv[i].x = v[i]->fx;
      tv[i].y = v[i]->fy;
      tv[i].z = (f32)v[i]->z;
      // The colour stage 0's order names (zero for no channel).
      if (s.rasChan < 2) memcpy(tv[i].color, v[i]->col[s.rasChan], sizeof tv[i].color);
      else memset(tv[i].color, 0, sizeof tv[i].color);
      memcpy(tv[i].tex, v[i]->tex, sizeof tv[i].tex);
    }
    g.tap(tv, g.tapUser);
  }
  s64 minx = v[0]->x, maxx = v[0]->x, miny = v[0]->y, maxy = v[0]->y;
  for (int i = 1; i < 3; ++i) {
    minx = v[i]->x < minx ? v[i]->x : minx;
    maxx = v[i]->x > maxx ? v[i]->x : maxx;
    miny = v[i]->y < miny ? v[i]->y : miny;
    maxy = v[i]->y > maxy ? v[i]->y : maxy;
  }
  // Pixels whose centre (16 p + 8) lies in the box.
  auto floorDiv = [](s64 n, s64 d) { return n >= 0 ? n / d : -((-n + d - 1) / d); };
  s64 x0 = ceilDiv(minx - 8, 16), x1 = floorDiv(maxx - 8, 16);
  s64 y0 = ceilDiv(miny - 8, 16), y1 = floorDiv(maxy - 8, 16);
  s64 lx = s.scL > s.offX ? s.scL : s.offX, ly = s.scT > s.offY ? s.scT : s.offY;
  s64 hx = s.scR < s.offX + kEfbW - 1 ? s.scR : s.offX + kEfbW - 1;
  s64 hy = s.scB < s.offY + kEfbH - 1 ? s.scB : s.offY + kEfbH - 1;
  x0 = x0 < lx ? lx : x0;
  y0 = y0 < ly ? ly : y0;
  x1 = x1 > hx ? hx : x1;
  y1 = y1 > hy ? hy : y1;
  if (x0 > x1 || y0 > y1) return Setup::Empty;
  t.x0 = (s32)x0; t.y0 = (s32)y0; t.x1 = (s32)x1; t.y1 = (s32)y1;
  for (int i = 0; i < 3; ++i) {
    const SV& p = *v[(i + 1) % 3];
    const SV& q = *v[(i + 2) % 3];
    s64 dx = q.x - p.x, dy = q.y - p.y;
    t.A[i] = -dy;
    t.B[i] = dx;
    t.C[i] = dy * p.x - dx * p.y;
    bool topLeft = (dy == 0 && dx > 0) || dy < 0;
    t.bias[i] = topLeft ? 0 : -1;
  }
  // Planes: an attribute sum_i e_i(p) a_i, with e_i stepping 16 A_i per pixel in x, 16 B_i in
  // y, and taken at the box origin's pixel centre.
  f64 e0[3], ex[3], ey[3];
  for (int i = 0; i < 3; ++i) {
    e0[i] = (f64)edgeAt(t, i, t.x0, t.y0);
    ex[i] = (f64)(t.A[i] * 16);
    ey[i] = (f64)(t.B[i] * 16);
  }
  auto plane = [&](const f64* a, f64 scale, f64& pa, f64& px, f64& py) {
    pa = (e0[0] * a[0] + e0[1] * a[1] + e0[2] * a[2]) * scale;
    px = (ex[0] * a[0] + ex[1] * a[1] + ex[2] * a[2]) * scale;
    py = (ey[0] * a[0] + ey[1] * a[1] + ey[2] * a[2]) * scale;
  };
  // plane() of four attributes at once (a[i][k]: vertex i's value of attribute k), rounded to
  // single: the same operations on each attribute, two lanes of doubles at a time.
  auto planes4 = [&](const f64 (*a)[4], f64 scale, f32* pa, f32* px, f32* py) {
#ifdef __SSE2__
    const __m128d sc = _mm_set1_pd(scale);
    const f64* rows[3] = {e0, ex, ey};
    f32* outs[3] = {pa, px, py};
    for (int r = 0; r < 3; ++r) {
      const __m128d c0 = _mm_set1_pd(rows[r][0]), c1 = _mm_set1_pd(rows[r][1]), c2 = _mm_set1_pd(rows[r][2]);
      for (int h = 0; h < 4; h += 2) {
        __m128d v = _mm_add_pd(_mm_add_pd(_mm_mul_pd(c0, _mm_loadu_pd(a[0] + h)), _mm_mul_pd(c1, _mm_loadu_pd(a[1] + h))),
                               _mm_mul_pd(c2, _mm_loadu_pd(a[2] + h)));
        _mm_storel_pi((__m64*)(outs[r] + h), _mm_cvtpd_ps(_mm_mul_pd(v, sc)));
      }
    }
#else
    for (int k = 0; k < 4; ++k) {
      const f64 t[3] = {a[0][k], a[1][k], a[2][k]};
      f64 x, y, z;
      plane(t, scale, x, y, z);
      pa[k] = (f32)x; px[k] = (f32)y; py[k] = (f32)z;
    }
#endif
  };
  f64 inv = 1.0 / (f64)area;
  f64 za[3] = {v[0]->z, v[1]->z, v[2]->z};
  plane(za, inv, t.zA, t.zX, t.zY);
  // Colour planes in single precision, normalised so that 1/w is about 1 at the box origin
  // (the scale cancels in the divide).
  t.perspective = !(v[0]->invw == v[1]->invw && v[1]->invw == v[2]->invw);
  f64 iw[3];
  for (int i = 0; i < 3; ++i) iw[i] = t.perspective ? (f64)v[i]->invw : 1.0;
  f64 wa, wx, wy;
  plane(iw, 1.0, wa, wx, wy);
  f64 norm = t.perspective ? (wa != 0.0 ? 1.0 / wa : 1.0) : inv;
  t.wA = (f32)(wa * norm); t.wX = (f32)(wx * norm); t.wY = (f32)(wy * norm);
  const TevProgram& tev = s.tev;
  if (tev.trivial) {
    u32 ch = s.rasChan;
    f64 ca[3][4] = {};
    if (ch < 2)
      for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k) ca[i][k] = v[i]->col[ch][k] * iw[i];
    alignas(16) f32 pa[4], px[4], py[4];
    planes4(ca, norm, pa, px, py);
    memcpy(&t.cA, pa, sizeof pa);
    memcpy(&t.cX, px, sizeof px);
    memcpy(&t.cY, py, sizeof py);
  } else {
    ShadePlanes& sp = t.sp;
    sp.x0 = t.x0;
    sp.y0 = t.y0;
    sp.perspective = t.perspective;
    sp.wA = t.wA; sp.wX = t.wX; sp.wY = t.wY;
    for (u32 ch = 0; ch < 2; ++ch) {
      if (!(tev.chans & (1u << ch))) continue;
      f64 ca[3][4];
      for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k) ca[i][k] = v[i]->col[ch][k] * iw[i];
      planes4(ca, norm, sp.cA[ch], sp.cX[ch], sp.cY[ch]);
      // Linear planes without slopes give every pixel cA (x 1, plus zeros) as it stands.
      bool flat = !t.perspective;
      for (int k = 0; k < 4; ++k)
        flat &= sp.cX[ch][k] == 0.0f && sp.cY[ch][k] == 0.0f && isfinite(sp.cA[ch][k]);
      sp.cFlat[ch] = flat;
      for (int k = 0; k < 4 && flat; ++k) {
        f32 c = sp.cA[ch][k] + 0.5f;
        c = c < 0.0f ? 0.0f : (c > 255.0f ? 255.0f : c);
        sp.cFlatV[ch][k] = (s32)c;
      }
      if (flat)
        sp.cFlatArgb[ch] = (u32)sp.cFlatV[ch][3] << 24 | (u32)sp.cFlatV[ch][0] << 16 | (u32)sp.cFlatV[ch][1] << 8 |
                           (u32)sp.cFlatV[ch][2];
    }
    for (u32 m = tev.coords, c = 0; m; m >>= 1, ++c) {
      if (!(m & 1)) continue;
      f64 ta[3][4];
      for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) ta[i][k] = v[i]->tex[c][k] * iw[i];
        ta[i][3] = 0.0;
      }
      f32 pa[4], px[4], py[4];
      planes4(ta, norm, pa, px, py);
      memcpy(sp.tA[c], pa, sizeof sp.tA[c]);
      memcpy(sp.tX[c], px, sizeof sp.tX[c]);
      memcpy(sp.tY[c], py, sizeof sp.tY[c]);
    }
  }
  return Setup::Ready;
}

// Sets up and rasterizes one screen triangle; true when it was culled.
bool rasterTriangle(Gpu& g, RasterFn fn, const SV& a, const SV& b0, const SV& c0, bool cullable) {
  Tri t;
  Setup r = setupTriangle(g, a, b0, c0, cullable, t);
  if (r == Setup::Ready) {
    ++g.counters.triangles;
    fn(g, t);
  }
  return r == Setup::Culled;
}

// Whether two set-up triangles give every pixel the same bits (the planes the draw reads hold the
// same words), so that one walk may shade the pixels of both.
bool samePlanes(const DrawState& s, const Tri& a, const Tri& b) {
  auto same = [](const void* p, const void* q, size_t n) { return memcmp(p, q, n) == 0; };
  if (a.x0 != b.x0 || a.y0 != b.y0 || a.perspective != b.perspective) return false;
  // Depth is read by the depth test and update, a late depth test and fog only.
  bool depthRead = (s.zEnable && (s.zFunc != 7 || s.zUpdate)) || s.pe.lateZ || s.pe.fog;
  if (depthRead && !(same(&a.zA, &b.zA, sizeof a.zA) && same(&a.zX, &b.zX, sizeof a.zX) && same(&a.zY, &b.zY, sizeof a.zY)))
    return false;
  if (a.perspective && !(same(&a.wA, &b.wA, sizeof a.wA) && same(&a.wX, &b.wX, sizeof a.wX) && same(&a.wY, &b.wY, sizeof a.wY)))
    return false;
  const TevProgram& tev = s.tev;
  if (tev.trivial) return same(&a.cA, &b.cA, sizeof a.cA) && same(&a.cX, &b.cX, sizeof a.cX) && same(&a.cY, &b.cY, sizeof a.cY);
  const ShadePlanes &p = a.sp, &q = b.sp;
  for (u32 ch = 0; ch < 2; ++ch)
    if ((tev.chans & (1u << ch)) && !(same(p.cA[ch], q.cA[ch], sizeof p.cA[ch]) && same(p.cX[ch], q.cX[ch], sizeof p.cX[ch]) &&
                                      same(p.cY[ch], q.cY[ch], sizeof p.cY[ch])))
      return false;
  for (u32 m = tev.coords, c = 0; m; m >>= 1, ++c)
    if ((m & 1) && !(same(p.tA[c], q.tA[c], sizeof p.tA[c]) && same(p.tX[c], q.tX[c], sizeof p.tX[c]) &&
                     same(p.tY[c], q.tY[c], sizeof p.tY[c])))
      return false;
  return true;
}

// Whether the quad a b c d (triangles a b c and a c d) is an axis-aligned rectangle in 1/16
// pixel with a and c opposite corners.
bool isRectangle(const SV& a, const SV& b, const SV& c, const SV& d) {
  if (a.x == c.x || a.y == c.y) return false;
  return (b.x == a.x && b.y == c.y && d.x == c.x && d.y == a.y) || (b.x == c.x && b.y == a.y && d.x == a.x && d.y == c.y);
}

// Clip planes as dot products with (x, y, z, w): near z + w, far -z, guard bands.
inline f32 planeDist(const DrawState& s, int p, const f32* c) {
  switch (p) {
    case 0: return c[2] + c[3];
    case 1: return -c[2];
    case 2: return s.guardX * c[3] - c[0];
    case 3: return s.guardX * c[3] + c[0];
    case 4: return s.guardY * c[3] - c[1];
    default: return s.guardY * c[3] + c[1];
  }
}

u32 outcode(const DrawState& s, const f32* c) {
#ifdef __SSE2__
  // planeDist of the six planes four lanes at a time (the same operations per lane): near, far,
  // guard x, guard x; guard y, guard y.
  const __m128 x = _mm_set1_ps(c[0]), y = _mm_set1_ps(c[1]), z = _mm_set1_ps(c[2]), w = _mm_set1_ps(c[3]);
  const __m128 gx = _mm_mul_ps(_mm_set1_ps(s.guardX), w), gy = _mm_mul_ps(_mm_set1_ps(s.guardY), w);
  const __m128 sign = _mm_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f);
  // Lanes: z + w, -z (the sign flipped), gx - x, gx + x (a - b is a + -b exactly).
  const __m128 a = _mm_unpacklo_ps(_mm_add_ps(z, w), _mm_xor_ps(z, _mm_set1_ps(-0.0f)));
  const __m128 b = _mm_add_ps(gx, _mm_xor_ps(x, sign));
  const __m128 d0 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 2, 1, 0));
  const __m128 d1 = _mm_add_ps(gy, _mm_xor_ps(y, sign));
  const __m128 zero = _mm_setzero_ps();
  return (u32)_mm_movemask_ps(_mm_cmplt_ps(d0, zero)) | ((u32)_mm_movemask_ps(_mm_cmplt_ps(d1, zero)) & 3u) << 4;
#else
  u32 m = 0;
  for (int p = 0; p < 6; ++p)
    if (planeDist(s, p, c) < 0.0f) m |= 1u << p;
  return m;
#endif
}
u32 outcode(const DrawState& s, const CV& v) { return outcode(s, v.c); }

CV lerp(const CV& a, const CV& b, f32 t) {
  CV o;
  for (int i = 0; i < 4; ++i) {
    o.c[i] = a.c[i] + (b.c[i] - a.c[i]) * t;
    for (int ch = 0; ch < 2; ++ch) o.col[ch][i] = a.col[ch][i] + (b.col[ch][i] - a.col[ch][i]) * t;
  }
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 3; ++k) o.tex[i][k] = a.tex[i][k] + (b.tex[i][k] - a.tex[i][k]) * t;
  return o;
}

// Sutherland-Hodgman against the planes in `mask`; returns the vertex count (<= 9 + 3).
int clipPolygon(const DrawState& s, CV* poly, int n, u32 mask) {
  CV tmp[16];
  for (int p = 0; p < 6 && n > 0; ++p) {
    if (!(mask & (1u << p))) continue;
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const CV& a = poly[i];
      const CV& b = poly[(i + 1) % n];
      f32 da = planeDist(s, p, a.c), db = planeDist(s, p, b.c);
      if (da >= 0.0f) tmp[m++] = a;
      if ((da >= 0.0f) != (db >= 0.0f) && m < 16) tmp[m++] = lerp(a, b, da / (da - db));
    }
    n = m > 12 ? 12 : m;
    memcpy(poly, tmp, sizeof(CV) * n);
  }
  return n;
}

CV toCV(const XVertex& x) {
  CV c;
  memcpy(c.c, x.clip, sizeof c.c);
  memcpy(c.col, x.clr, sizeof c.col);
  memcpy(c.tex, x.tex, sizeof c.tex);
  return c;
}

// A triangle whose vertices' outcodes are o0, o1, o2.
void triangle(Gpu& g, RasterFn fn, const XVertex& a, const XVertex& b, const XVertex& c, u32 o0, u32 o1, u32 o2) {
  const DrawState& s = g.ds;
  GD_FRAME_STAT(g, trianglesIn, 1);
  if (o0 & o1 & o2) {
    GD_FRAME_STAT(g, trianglesClipped, 1);
    return;
  }
  int n = 3;
  SV sv[12];
  CV poly[12];  // the clipper's room (the screen vertices point into it)
  if (o0 | o1 | o2) {
    GD_FRAME_STAT(g, trianglesClipped, 1);
    poly[0] = toCV(a);
    poly[1] = toCV(b);
    poly[2] = toCV(c);
    n = clipPolygon(s, poly, 3, o0 | o1 | o2);
    if (n < 3) return;
    for (int i = 0; i < n; ++i) {
      if (!(poly[i].c[3] > 0.0f)) return;
      sv[i] = project(s, poly[i]);
    }
  } else {
    // Wholly inside: projected straight from the transformed vertices.
    const XVertex* v[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
      if (!(v[i]->clip[3] > 0.0f)) return;
      sv[i] = project(s, v[i]->clip, v[i]->clr, v[i]->tex);
    }
  }
  bool culled = true;
  for (int i = 1; i + 1 < n; ++i) culled &= rasterTriangle(g, fn, sv[0], sv[i], sv[i + 1], true);
  if (culled) GD_FRAME_STAT(g, trianglesCulled, 1);
}

void triangle(Gpu& g, RasterFn fn, const XVertex& a, const XVertex& b, const XVertex& c) {
  const DrawState& s = g.ds;
  triangle(g, fn, a, b, c, outcode(s, a.clip), outcode(s, b.clip), outcode(s, c.clip));
}

// A quad as its two triangles. On the fast path a screen-aligned rectangle whose two triangles
// have the same planes is walked once as a whole: the fill rule gives each pixel of the shared
// diagonal to exactly one of them, so the pixels and their bits are those of the two triangles,
// without the diagonal's 2x2 quads shaded twice or any edge tested.
void quad(Gpu& g, const Rasters& rs, const XVertex& a, const XVertex& b, const XVertex& c, const XVertex& d) {
  const DrawState& s = g.ds;
  if (rs.rect) {
    CV cv[4] = {toCV(a), toCV(b), toCV(c), toCV(d)};
    bool inside = true;
    for (int i = 0; i < 4; ++i) inside &= outcode(s, cv[i]) == 0 && cv[i].c[3] > 0.0f;
    SV sv[4];
    if (inside)
      for (int i = 0; i < 4; ++i) sv[i] = project(s, cv[i]);
    if (inside && isRectangle(sv[0], sv[1], sv[2], sv[3])) {
      GD_FRAME_STAT(g, trianglesIn, 2);
      Tri t[2];
      Setup r[2] = {setupTriangle(g, sv[0], sv[1], sv[2], true, t[0]), setupTriangle(g, sv[0], sv[2], sv[3], true, t[1])};
      GD_FRAME_STAT(g, trianglesCulled, (u32)(r[0] == Setup::Culled) + (u32)(r[1] == Setup::Culled));
      if (r[0] == Setup::Ready && r[1] == Setup::Ready && samePlanes(s, t[0], t[1])) {
        g.counters.triangles += 2;
        // The rectangle's pixels: centres in [min, max) on both axes, within the box.
        s64 maxx = sv[0].x > sv[2].x ? sv[0].x : sv[2].x, maxy = sv[0].y > sv[2].y ? sv[0].y : sv[2].y;
        s64 x1 = ceilDiv(maxx - 8, 16) - 1, y1 = ceilDiv(maxy - 8, 16) - 1;
        t[0].x1 = x1 < t[0].x1 ? (s32)x1 : t[0].x1;
        t[0].y1 = y1 < t[0].y1 ? (s32)y1 : t[0].y1;
        if (t[0].x0 <= t[0].x1 && t[0].y0 <= t[0].y1) rs.rect(g, t[0]);
        return;
      }
      for (int i = 0; i < 2; ++i)
        if (r[i] == Setup::Ready) {
          ++g.counters.triangles;
          rs.tri(g, t[i]);
        }
      return;
    }
  }
  triangle(g, rs.tri, a, b, c);
  triangle(g, rs.tri, a, c, d);
}

// Clips a segment in clip space; false when nothing is left.
bool clipSegment(const DrawState& s, CV& a, CV& b) {
  f32 t0 = 0.0f, t1 = 1.0f;
  for (int p = 0; p < 6; ++p) {
    f32 da = planeDist(s, p, a.c), db = planeDist(s, p, b.c);
    if (da < 0.0f && db < 0.0f) return false;
    if (da < 0.0f) t0 = fmaxf(t0, da / (da - db));
    else if (db < 0.0f) t1 = fminf(t1, da / (da - db));
  }
  if (t0 > t1) return false;
  CV na = t0 > 0.0f ? lerp(a, b, t0) : a;
  CV nb = t1 < 1.0f ? lerp(a, b, t1) : b;
  a = na;
  b = nb;
  return a.c[3] > 0.0f && b.c[3] > 0.0f;
}

SV offset(const SV& v, f32 dx, f32 dy) {
  SV o = v;
  o.fx += dx;
  o.fy += dy;
  o.ok = (int)v.ok & (int)snap(o.fx, o.x) & (int)snap(o.fy, o.y);
  return o;
}

void line(Gpu& g, RasterFn fn, const XVertex& xa, const XVertex& xb) {
  const DrawState& s = g.ds;
  CV a = toCV(xa), b = toCV(xb);
  GD_FRAME_STAT(g, trianglesIn, 2);
  if (!clipSegment(s, a, b)) {
    GD_FRAME_STAT(g, trianglesClipped, 2);
    return;
  }
  SV p = project(s, a), q = project(s, b);
  f32 h = s.lineWidth * 0.5f;
  // Widened across the minor axis, as the hardware draws lines.
  bool xMajor = fabsf(q.fx - p.fx) >= fabsf(q.fy - p.fy);
  f32 dx = xMajor ? 0.0f : h, dy = xMajor ? h : 0.0f;
  SV p0 = offset(p, -dx, -dy), p1 = offset(p, dx, dy), q0 = offset(q, -dx, -dy), q1 = offset(q, dx, dy);
  u32 culled = (u32)rasterTriangle(g, fn, p0, q0, q1, false);
  culled += (u32)rasterTriangle(g, fn, p0, q1, p1, false);
  GD_FRAME_STAT(g, trianglesCulled, culled);
  (void)culled;
}

void point(Gpu& g, RasterFn fn, const XVertex& xa) {
  const DrawState& s = g.ds;
  CV a = toCV(xa);
  GD_FRAME_STAT(g, trianglesIn, 2);
  if (outcode(s, a) || !(a.c[3] > 0.0f)) {
    GD_FRAME_STAT(g, trianglesClipped, 2);
    return;
  }
  SV p = project(s, a);
  f32 h = s.pointSize * 0.5f;
  SV p00 = offset(p, -h, -h), p10 = offset(p, h, -h), p11 = offset(p, h, h), p01 = offset(p, -h, h);
  u32 culled = (u32)rasterTriangle(g, fn, p00, p10, p11, false);
  culled += (u32)rasterTriangle(g, fn, p00, p11, p01, false);
  GD_FRAME_STAT(g, trianglesCulled, culled);
  (void)culled;
}

}  // namespace

void outcodes(const DrawState& s, const XVertex* v, u32 n, u8* out) {
  u32 i = 0;
#ifdef __SSE2__
  // outcode()'s plane distances (the same operations per lane) for four vertices at a time.
  const __m128 zero = _mm_setzero_ps(), gx = _mm_set1_ps(s.guardX), gy = _mm_set1_ps(s.guardY);
  for (; i + 4 <= n; i += 4) {
    __m128 x = _mm_loadu_ps(v[i].clip), y = _mm_loadu_ps(v[i + 1].clip), z = _mm_loadu_ps(v[i + 2].clip),
           w = _mm_loadu_ps(v[i + 3].clip);
    _MM_TRANSPOSE4_PS(x, y, z, w);
    const __m128 wx = _mm_mul_ps(gx, w), wy = _mm_mul_ps(gy, w);
    const __m128 d[6] = {_mm_add_ps(z, w), _mm_xor_ps(z, _mm_set1_ps(-0.0f)), _mm_sub_ps(wx, x),
                         _mm_add_ps(wx, x),  _mm_sub_ps(wy, y),                 _mm_add_ps(wy, y)};
    // Each lane's bits: plane p's all-ones compare masked to bit p, or-ed; then one byte a lane.
    __m128i m = _mm_setzero_si128();
    for (u32 p = 0; p < 6; ++p)
      m = _mm_or_si128(m, _mm_and_si128(_mm_castps_si128(_mm_cmplt_ps(d[p], zero)), _mm_set1_epi32(1 << p)));
    m = _mm_packs_epi32(m, m);
    const u32 bytes = (u32)_mm_cvtsi128_si32(_mm_packus_epi16(m, m));
    memcpy(out + i, &bytes, 4);
  }
#endif
  for (; i < n; ++i) out[i] = (u8)outcode(s, v[i].clip);
}

TriFate triangleFate(const Gpu& g, const XVertex& a, const XVertex& b, const XVertex& c, const u8* oc) {
  // triangle()'s steps up to the colours: the outcodes, then for a triangle wholly inside the
  // same w test, projection and setupTriangle's drop and cull.
  const DrawState& s = g.ds;
  const u32 o0 = oc[0], o1 = oc[1], o2 = oc[2];
  if (o0 & o1 & o2) return TF_OUTSIDE;
  if (o0 | o1 | o2) return TF_DRAW;  // clipped: the pieces decide
  SV sv[3];
#ifdef __SSE2__
  // projectXY and snap of the three vertices in lanes 0-2 at once (the same operations per
  // lane; lane 3 repeats vertex 0). Snapped values stay below 2^24, so the 32-bit conversion
  // is the 64-bit one.
  const __m128 x = _mm_setr_ps(a.clip[0], b.clip[0], c.clip[0], a.clip[0]);
  const __m128 y = _mm_setr_ps(a.clip[1], b.clip[1], c.clip[1], a.clip[1]);
  const __m128 w = _mm_setr_ps(a.clip[3], b.clip[3], c.clip[3], a.clip[3]);
  if (_mm_movemask_ps(_mm_cmpgt_ps(w, _mm_setzero_ps())) != 15) return TF_DROPPED;  // not above 0, or NaN
  const __m128 iw = _mm_div_ps(_mm_set1_ps(1.0f), w);
  const __m128 fx = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(x, iw), _mm_set1_ps(s.vpScale[0])), _mm_set1_ps(s.vpOffset[0]));
  const __m128 fy = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(y, iw), _mm_set1_ps(s.vpScale[1])), _mm_set1_ps(s.vpOffset[1]));
  const __m128 lo = _mm_set1_ps(-1048576.0f), hi = _mm_set1_ps(1048576.0f);
  const __m128 ok = _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(fx, lo), _mm_cmplt_ps(fx, hi)),
                               _mm_and_ps(_mm_cmpgt_ps(fy, lo), _mm_cmplt_ps(fy, hi)));
  if (_mm_movemask_ps(ok) != 15) return TF_DROPPED;  // beyond the fixed-point range (cullTest: Empty)
  alignas(16) s32 sx[4], sy[4];
  _mm_store_si128((__m128i*)sx, _mm_cvtps_epi32(_mm_mul_ps(fx, _mm_set1_ps(16.0f))));
  _mm_store_si128((__m128i*)sy, _mm_cvtps_epi32(_mm_mul_ps(fy, _mm_set1_ps(16.0f))));
  for (int i = 0; i < 3; ++i) {
    sv[i].x = sx[i];
    sv[i].y = sy[i];
    sv[i].ok = true;
  }
#else
  const XVertex* v[3] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) {
    if (!(v[i]->clip[3] > 0.0f)) return TF_DROPPED;
    projectXY(s, v[i]->clip, sv[i]);
  }
#endif
  s64 area = 0;
  Setup r = cullTest(s, sv[0], sv[1], sv[2], true, area);
  return r == Setup::Ready ? TF_INSIDE : (r == Setup::Culled ? TF_CULLED : TF_DROPPED);
}

void projectInside(const DrawState& s, const XVertex* v, u32 n, const u8* oc, ScreenVertex* out) {
  for (u32 k = 0; k < n; ++k) {
    if (oc[k]) continue;
    if (!(v[k].clip[3] > 0.0f)) {  // triangle()'s drop of a w not above 0 (or NaN)
      out[k].ok = false;
      continue;
    }
    out[k] = project(s, v[k].clip, v[k].clr, v[k].tex);
  }
}

TriFate insideFate(const DrawState& s, const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
  s64 area = 0;
  const Setup r = cullTest(s, a, b, c, true, area);
  return r == Setup::Ready ? TF_INSIDE : (r == Setup::Culled ? TF_CULLED : TF_DROPPED);
}

namespace {

// Whether every clip coordinate of v[0..n) is finite.
bool finitePositions(const XVertex* v, u32 n) {
#ifdef __SSE2__
  // x * 0 is 0 (or -0) for a finite x and NaN for an infinite or NaN one, and a NaN stays in
  // the sum: the sum is 0 exactly when all are finite.
  __m128 sum = _mm_setzero_ps();
  const __m128 zero = _mm_setzero_ps();
  for (u32 i = 0; i < n; ++i) sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(v[i].clip), zero));
  return _mm_movemask_ps(_mm_cmpeq_ps(sum, zero)) == 15;
#else
  for (u32 i = 0; i < n; ++i)
    for (int k = 0; k < 4; ++k)
      if (!isfinite(v[i].clip[k])) return false;
  return true;
#endif
}

// The triangles of a list of n vertices, vertex k at v[at(k)], with their fates (or null); sv:
// the vertices' screen vertices where the wholly inside ones were projected (or null).
template <typename At>
void triangleList(Gpu& g, RasterFn fn, const XVertex* v, const SV* sv, u32 n, const u8* fate, At at) {
  for (u32 i = 0; i + 2 < n; i += 3) {
    const u8 f = fate ? fate[i / 3] : (u8)TF_DRAW;
    if (f == TF_INSIDE && sv) {  // triangle()'s steps for one wholly inside, its vertices projected
      GD_FRAME_STAT(g, trianglesIn, 1);
      if (rasterTriangle(g, fn, sv[at(i)], sv[at(i + 1)], sv[at(i + 2)], true)) GD_FRAME_STAT(g, trianglesCulled, 1);
      continue;
    }
    const XVertex &a = v[at(i)], &b = v[at(i + 1)], &c = v[at(i + 2)];
    if (f == TF_INSIDE) {  // no outcode set: straight to the projection
      triangle(g, fn, a, b, c, 0, 0, 0);
      continue;
    }
    if (f != TF_DRAW) {  // what triangle() would count for it
      GD_FRAME_STAT(g, trianglesIn, 1);
      GD_FRAME_STAT(g, trianglesClipped, (u32)(f == TF_OUTSIDE));
      GD_FRAME_STAT(g, trianglesCulled, (u32)(f == TF_CULLED));
      continue;
    }
    triangle(g, fn, a, b, c);
  }
}

}  // namespace

void drawIndexedList(Gpu& g, const XVertex* v, const ScreenVertex* sv, u32 nv, const u32* idx, u32 n, const u8* fate) {
  // Every distinct vertex is one of the list's: the check of all of them is the whole list's.
  if (!finitePositions(v, nv)) {
    fault(g, F_VERTEX, "primitive with a NaN or infinite position", 0x90);
    return;
  }
  triangleList(g, rasterFor(g.ds, g.reference), v, sv, n, fate, [idx](u32 k) { return idx[k]; });
}

void drawPrimitive(Gpu& g, u32 prim, const XVertex* v, u32 n, const u8* fate) {
  if (!finitePositions(v, n)) {
    fault(g, F_VERTEX, "primitive with a NaN or infinite position", prim);
    return;
  }
  RasterFn fn = rasterFor(g.ds, g.reference);
  switch (prim) {
    case 0x80: case 0x88: {  // quads
      const Rasters rs = {fn, g.reference ? nullptr : rectFor(g.ds)};
      for (u32 i = 0; i + 3 < n; i += 4) quad(g, rs, v[i], v[i + 1], v[i + 2], v[i + 3]);
      break;
    }
    case 0x90:
      triangleList(g, fn, v, nullptr, n, fate, [](u32 k) { return k; });
      break;
    case 0x98:
      for (u32 i = 0; i + 2 < n; ++i) {
        if (i & 1) triangle(g, fn, v[i + 1], v[i], v[i + 2]);
        else triangle(g, fn, v[i], v[i + 1], v[i + 2]);
      }
      break;
    case 0xA0:
      // A fan of four vertices splits as a quad does ((0, 1, 2), (0, 2, 3)): the 2D screens send
      // their rectangles so, and the fast path walks a screen-aligned one once as a whole.
      if (n == 4) {
        const Rasters rs = {fn, g.reference ? nullptr : rectFor(g.ds)};
        quad(g, rs, v[0], v[1], v[2], v[3]);
        break;
      }
      for (u32 i = 1; i + 1 < n; ++i) triangle(g, fn, v[0], v[i], v[i + 1]);
      break;
    case 0xA8:
      for (u32 i = 0; i + 1 < n; i += 2) line(g, fn, v[i], v[i + 1]);
      break;
    case 0xB0:
      for (u32 i = 0; i + 1 < n; ++i) line(g, fn, v[i], v[i + 1]);
      break;
    case 0xB8:
      for (u32 i = 0; i < n; ++i) point(g, fn, v[i]);
      break;
  }
}

}  // namespace gd
