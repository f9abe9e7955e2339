#include "frameScenes.h"

#include <math.h>
#include <string.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include "../../tests/sdk/gd/arenaAlloc.h"
#include "sdk/gd/gpu.h"
#include "sdk/gx/gx.h"

namespace {

uint32_t gSeed = 12345;
uint32_t rnd() { return (gSeed = gSeed * 1664525u + 1013904223u) >> 8; }

uint32_t expand5(uint32_t x) { return x << 3 | x >> 2; }
uint32_t expand6(uint32_t x) { return x << 2 | x >> 4; }
uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// 16-bit texel of a format from its expanded colour (the expansion is exact, so the bits come
// back).
uint16_t encode16(uint32_t fmt, uint32_t c) {
  uint32_t a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
  if (fmt == GX_TF_RGB565) return (uint16_t)((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
  if (a == 255) return (uint16_t)(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));  // RGB5A3 opaque
  return (uint16_t)((a >> 5) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
}

// The tiles of every level, in the decoders' layout (docs/gpu.md: tiles left to right, rows of
// tiles top to bottom; 16-bit texels big-endian; I4 high nibble first).
void makeTiles(FrameTexture& t, bool withTiles) {
  if (!withTiles) return;
  uint32_t bytes = (uint32_t)gdTextureBytes(t.fmt, t.w, t.h, (uint32_t)t.levels.size());
  uint8_t* out = (uint8_t*)testArenaAlloc(bytes);
  memset(out, 0, bytes);
  t.tiles = out;
  uint32_t tw = t.fmt == GX_TF_I4 ? 8 : 4, th = t.fmt == GX_TF_I4 ? 8 : 4;
  uint32_t w = t.w, h = t.h;
  for (const std::vector<uint32_t>& l : t.levels) {
    for (uint32_t ty = 0; ty < (h + th - 1) / th; ++ty)
      for (uint32_t tx = 0; tx < (w + tw - 1) / tw; ++tx, out += 32)
        for (uint32_t i = 0; i < tw * th; ++i) {
          uint32_t x = tx * tw + i % tw, y = ty * th + i / tw;
          uint32_t c = x < w && y < h ? l[y * w + x] : 0;
          if (t.fmt == GX_TF_I4) {
            out[i / 2] |= (uint8_t)(((c & 255) / 17) << (i & 1 ? 0 : 4));
          } else {
            uint16_t v = encode16(t.fmt, c);
            out[2 * i] = (uint8_t)(v >> 8);
            out[2 * i + 1] = (uint8_t)v;
          }
        }
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
}

// Level n + 1 from level n: the rounded mean of 2 x 2 texels, requantised to RGB565.
std::vector<uint32_t> halve565(const std::vector<uint32_t>& l, uint32_t w, uint32_t h) {
  uint32_t nw = w > 1 ? w / 2 : 1, nh = h > 1 ? h / 2 : 1;
  std::vector<uint32_t> o(nw * nh);
  for (uint32_t y = 0; y < nh; ++y)
    for (uint32_t x = 0; x < nw; ++x) {
      uint32_t s[3] = {0, 0, 0};
      for (uint32_t k = 0; k < 4; ++k) {
        uint32_t c = l[(2 * y + (k >> 1)) * w + 2 * x + (k & 1)];
        s[0] += (c >> 16) & 255; s[1] += (c >> 8) & 255; s[2] += c & 255;
      }
      o[y * nw + x] = argb(255, expand5((s[0] + 2) / 4 >> 3), expand6((s[1] + 2) / 4 >> 2), expand5((s[2] + 2) / 4 >> 3));
    }
  return o;
}

void quad(std::vector<GuiVertex>& v, float x, float y, float w, float h, float s0, float t0, float s1, float t1,
          const uint8_t c[4]) {
  const float p[4][4] = {{x, y, s0, t0}, {x + w, y, s1, t0}, {x + w, y + h, s1, t1}, {x, y + h, s0, t1}};
  for (const auto& q : p) v.push_back({{q[0], q[1], -0.5f}, {c[0], c[1], c[2], c[3]}, {q[2], q[3]}});
}

// A unit sphere of 20 stacks x 40 slices as 1,600 triangles, wound clockwise as seen from
// outside (the GPU's front faces), s around twice, t pole to pole.
std::vector<LitVertex> sphereTriangles() {
  const int kStacks = 20, kSlices = 40;
  auto at = [&](int i, int j) {
    float th = (float)M_PI * (float)i / kStacks, ph = 2.0f * (float)M_PI * (float)j / kSlices;
    float n[3] = {sinf(th) * cosf(ph), cosf(th), -sinf(th) * sinf(ph)};
    LitVertex v = {{n[0], n[1], n[2]}, {n[0], n[1], n[2]}, {2.0f * (float)j / kSlices, (float)i / kStacks}};
    return v;
  };
  std::vector<LitVertex> out;
  for (int i = 0; i < kStacks; ++i)
    for (int j = 0; j < kSlices; ++j) {
      LitVertex a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
      for (const LitVertex* t : {&a, &b, &c, &a, &c, &d}) out.push_back(*t);
    }
  // Make each triangle clockwise from outside: (b - a) x (c - a) points inwards.
  for (size_t k = 0; k + 2 < out.size(); k += 3) {
    const float* a = out[k].pos; const float* b = out[k + 1].pos; const float* c = out[k + 2].pos;
    float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    float m[3] = {a[0] + b[0] + c[0], a[1] + b[1] + c[1], a[2] + b[2] + c[2]};
    if (n[0] * m[0] + n[1] * m[1] + n[2] * m[2] > 0) {
      LitVertex t = out[k + 1];
      out[k + 1] = out[k + 2];
      out[k + 2] = t;
    }
  }
  return out;
}

FrameAssets gAssets;
bool gMade = false;

}  // namespace

const FrameAssets& makeFrameAssets(bool withTiles) {
  if (gMade) return gAssets;
  gMade = true;
  FrameAssets& a = gAssets;
  // Background: a gradient with noise, RGB565.
  a.background = {GX_TF_RGB565, kFrameW, kFrameH, {}, nullptr};
  std::vector<uint32_t> bg(kFrameW * kFrameH);
  for (uint32_t y = 0; y < kFrameH; ++y)
    for (uint32_t x = 0; x < kFrameW; ++x)
      bg[y * kFrameW + x] = argb(255, expand5((x * 31 / kFrameW + rnd() % 2) & 31), expand6((y * 63 / kFrameH) & 63),
                                 expand5(((x + y) / 40 + rnd() % 3) & 31));
  a.background.levels.push_back(bg);
  makeTiles(a.background, withTiles);
  // Icons: discs of one colour with an alpha edge, RGB5A3.
  for (uint32_t i = 0; i < 12; ++i) {
    FrameTexture& t = a.icons[i];
    t = {GX_TF_RGB5A3, 64, 64, {}, nullptr};
    std::vector<uint32_t> l(64 * 64);
    uint32_t r4 = 4 + i % 12, g4 = 15 - i, b4 = (i * 5) % 16;
    for (uint32_t y = 0; y < 64; ++y)
      for (uint32_t x = 0; x < 64; ++x) {
        float dx = (float)x - 31.5f, dy = (float)y - 31.5f, d = sqrtf(dx * dx + dy * dy);
        uint32_t shade = (x + y) % 16 < 8 ? 0 : 1;
        if (d < 24.0f) {
          l[y * 64 + x] = argb(255, expand5((r4 * 2 + shade) & 31), expand5(g4 * 2), expand5(b4 * 2));
        } else if (d < 32.0f) {
          uint32_t a3 = (uint32_t)((32.0f - d) / 8.0f * 7.0f);
          l[y * 64 + x] = argb(a3 << 5 | a3 << 2 | a3 >> 1, r4 * 17, g4 * 17, b4 * 17);
        } else {
          l[y * 64 + x] = 0;
        }
      }
    t.levels.push_back(l);
    makeTiles(t, withTiles);
  }
  // Font: 256 x 256 I4, 16 x 16 cells of 8 x 12 strokes.
  a.font = {GX_TF_I4, 256, 256, {}, nullptr};
  std::vector<uint32_t> f(256 * 256, 0);
  for (uint32_t g = 0; g < 256; ++g) {
    uint32_t bitsH = rnd(), bitsV = rnd();
    for (uint32_t y = 0; y < 12; ++y)
      for (uint32_t x = 0; x < 8; ++x) {
        bool on = ((bitsH >> (y / 3 * 2)) & 1 && y % 3 == 1 && x > 0 && x < 7) || ((bitsV >> (x / 2 * 3)) & 1 && x % 2 == 1 && y > 0 && y < 11);
        uint32_t v = on ? 15 : (rnd() % 8 == 0 ? 5 : 0);
        f[((g / 16) * 16 + y) * 256 + (g % 16) * 16 + x] = v * 17 * 0x01010101u;
      }
  }
  a.font.levels.push_back(f);
  makeTiles(a.font, withTiles);
  // Sphere textures: checks of two colours, RGB565 with the whole mip chain.
  for (uint32_t i = 0; i < 4; ++i) {
    FrameTexture& t = a.sphereTex[i];
    t = {GX_TF_RGB565, 256, 256, {}, nullptr};
    std::vector<uint32_t> l(256 * 256);
    for (uint32_t y = 0; y < 256; ++y)
      for (uint32_t x = 0; x < 256; ++x) {
        bool check = ((x / 32) ^ (y / 32)) & 1;
        uint32_t n = rnd() % 4;
        l[y * 256 + x] = check ? argb(255, expand5(28 - i * 4 + n), expand6(20 + i * 8), expand5(6 + i * 5))
                               : argb(255, expand5(4 + n), expand6(40 - i * 6), expand5(26 - i * 3));
      }
    t.levels.push_back(l);
    for (uint32_t w = 256; w > 1; w /= 2) t.levels.push_back(halve565(t.levels.back(), w, w));
    makeTiles(t, withTiles);
  }
  const uint8_t white[4] = {255, 255, 255, 255};
  quad(a.backgroundQuad, 0, 0, kFrameW, kFrameH, 0, 0, 1, 1, white);
  for (uint32_t i = 0; i < 60; ++i) {
    const uint8_t c[4] = {255, 255, 255, (uint8_t)(160 + i)};
    quad(a.iconQuads, (float)(i % 10) * 64, (float)(i / 10) * 80 + 8, 64, 64, 0, 0, 1, 1, c);
  }
  for (uint32_t row = 0; row < 50; ++row) {
    const uint8_t c[4] = {(uint8_t)(255 - row * 3), (uint8_t)(200 + row), (uint8_t)(120 + row * 2), 230};
    for (uint32_t k = 0; k < 40; ++k) {
      uint32_t g = rnd() % 256;
      float s0 = (float)((g % 16) * 16) / 256, t0 = (float)((g / 16) * 16) / 256;
      quad(a.glyphQuads, (float)k * 16 + 4, (float)row * 9 + 10, 8, 12, s0, t0, s0 + 8.0f / 256, t0 + 12.0f / 256, c);
    }
  }
  a.sphere = sphereTriangles();
  const float at[4][3] = {{-1.9f, 1.3f, -6.0f}, {1.9f, 1.3f, -6.0f}, {-1.9f, -1.3f, -6.5f}, {1.9f, -1.3f, -6.5f}};
  memcpy(a.sphereAt, at, sizeof at);
  return a;
}

namespace {

// The camera: 60 degrees vertical, 4:3, near 1, far 100.
constexpr float kNear = 1.0f, kFar = 100.0f, kTop = 0.57735027f, kRight = kTop * 4.0f / 3.0f;
const GXColor kAmbient = {64, 64, 64, 255};
const float kLightPos[3] = {6.0f, 5.0f, 2.0f};

void* gXfb = nullptr;

void gxStart() {
  static bool started = false;
  if (started) return;
  started = true;
  const u32 kFifo = 256u << 10;  // the graphics layer's FIFO size
  GXInit(testArenaAlloc(kFifo), kFifo);
  gXfb = testArenaAlloc(kFrameW * kFrameH * 2);
  GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
  GXSetViewport(0, 0, kFrameW, kFrameH, 0, 1);
  GXSetScissor(0, 0, kFrameW, kFrameH);
  GXSetDispCopySrc(0, 0, kFrameW, kFrameH);
  GXSetDispCopyDst(kFrameW, kFrameH);
  GXSetDispCopyYScale(1.0f);
  GXSetCopyClear({0, 0, 0, 255}, 0xFFFFFF);
  GXSetColorUpdate(GX_TRUE);
  GXSetAlphaUpdate(GX_TRUE);
  GXSetNumTexGens(1);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  GXSetNumTevStages(1);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
  GXSetNumChans(1);
}

GXTexObj texObj(const FrameTexture& t, bool linear, bool repeat) {
  GXTexObj o;
  GXTexWrapMode wrap = repeat ? GX_REPEAT : GX_CLAMP;
  GXInitTexObj(&o, t.tiles, (u16)t.w, (u16)t.h, (GXTexFmt)t.fmt, wrap, wrap, t.levels.size() > 1 ? GX_TRUE : GX_FALSE);
  if (t.levels.size() == 1) {
    GXTexFilter f = linear ? GX_LINEAR : GX_NEAR;
    GXInitTexObjLOD(&o, f, f, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  }
  return o;
}

// Format 0 as the graphics layer's blocks: position, then normal (lit) or colour, then s t.
void vertexFormat(bool lit) {
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(lit ? GX_VA_NRM : GX_VA_CLR0, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  if (lit) GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
  else GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
}

void guiVertices(const GuiVertex* v, u32 n) {
  GXBegin(GX_QUADS, GX_VTXFMT0, (u16)n);
  for (u32 i = 0; i < n; ++i) {
    GXPosition3f32(v[i].pos[0], v[i].pos[1], v[i].pos[2]);
    GXColor4u8(v[i].color[0], v[i].color[1], v[i].color[2], v[i].color[3]);
    GXTexCoord2f32(v[i].tex[0], v[i].tex[1]);
  }
  GXEnd();
}

}  // namespace

void gxFrameGui(const FrameAssets& a) {
  gxStart();
  static GXTexObj bg = texObj(a.background, true, false), font = texObj(a.font, false, false);
  static GXTexObj icons[12];
  static bool made = false;
  if (!made) {
    made = true;
    for (int i = 0; i < 12; ++i) icons[i] = texObj(a.icons[i], true, false);
  }
  const f32 ortho[4][4] = {{2.0f / kFrameW, 0, 0, -1}, {0, -2.0f / kFrameH, 0, 1}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  GXSetProjection(ortho, GX_ORTHOGRAPHIC);
  const f32 id[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  GXLoadPosMtxImm(id, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
  GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
  GXSetCullMode(GX_CULL_NONE);
  vertexFormat(false);
  GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
  GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
  GXLoadTexObj(&bg, GX_TEXMAP0);
  guiVertices(a.backgroundQuad.data(), 4);
  GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
  for (u32 i = 0; i < 60; ++i) {
    GXLoadTexObj(&icons[i % 12], GX_TEXMAP0);
    guiVertices(&a.iconQuads[i * 4], 4);
  }
  GXLoadTexObj(&font, GX_TEXMAP0);
  for (u32 s = 0; s < 50; ++s) guiVertices(&a.glyphQuads[s * 160], 160);
  GXCopyDisp(gXfb, GX_TRUE);
  GXDrawDone();
}

void gxFrame3d(const FrameAssets& a) {
  gxStart();
  static GXTexObj tex[4];
  static bool made = false;
  if (!made) {
    made = true;
    for (int i = 0; i < 4; ++i) tex[i] = texObj(a.sphereTex[i], true, true);
  }
  const f32 persp[4][4] = {{kNear / kRight, 0, 0, 0},
                           {0, kNear / kTop, 0, 0},
                           {0, 0, -kNear / (kFar - kNear), -(kFar * kNear) / (kFar - kNear)},
                           {0, 0, -1, 0}};
  GXSetProjection(persp, GX_PERSPECTIVE);
  GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
  GXSetCullMode(GX_CULL_BACK);
  GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
  vertexFormat(true);
  GXSetChanCtrl(GX_COLOR0A0, GX_TRUE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0, GX_DF_CLAMP, GX_AF_NONE);
  GXSetChanAmbColor(GX_COLOR0A0, kAmbient);
  GXSetChanMatColor(GX_COLOR0A0, {255, 255, 255, 255});
  GXLightObj light;
  GXInitLightPos(&light, kLightPos[0], kLightPos[1], kLightPos[2]);
  GXInitLightColor(&light, {255, 255, 255, 255});
  GXLoadLightObjImm(&light, GX_LIGHT0);
  const f32 nrm[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  GXLoadNrmMtxImm(nrm, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
  const u32 n = (u32)a.sphere.size();
  for (u32 s = 0; s < 4; ++s) {
    const f32 m[3][4] = {{1.5f, 0, 0, a.sphereAt[s][0]}, {0, 1.5f, 0, a.sphereAt[s][1]}, {0, 0, 1.5f, a.sphereAt[s][2]}};
    GXLoadPosMtxImm(m, GX_PNMTX0);
    GXLoadTexObj(&tex[s], GX_TEXMAP0);
    // Blocks of at most 65,535 vertices (the count is 16 bits); a sphere is 4,800.
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, (u16)n);
    for (const LitVertex& v : a.sphere) {
      GXPosition3f32(v.pos[0], v.pos[1], v.pos[2]);
      GXNormal3f32(v.nrm[0], v.nrm[1], v.nrm[2]);
      GXTexCoord2f32(v.tex[0], v.tex[1]);
    }
    GXEnd();
  }
  GXCopyDisp(gXfb, GX_TRUE);
  GXDrawDone();
}

namespace {

GLuint gBgName, gFontName, gIconNames[12], gSphereNames[4];

GLuint glTexture(const FrameTexture& t, GLint minFilter, GLint magFilter, GLint wrap) {
  GLuint name;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  uint32_t w = t.w, h = t.h;
  for (size_t l = 0; l < t.levels.size(); ++l) {
    std::vector<uint8_t> rgba((size_t)w * h * 4);
    for (size_t i = 0; i < (size_t)w * h; ++i) {
      uint32_t c = t.levels[l][i];
      rgba[i * 4] = (uint8_t)(c >> 16); rgba[i * 4 + 1] = (uint8_t)(c >> 8);
      rgba[i * 4 + 2] = (uint8_t)c; rgba[i * 4 + 3] = (uint8_t)(c >> 24);
    }
    // I4 is an intensity: colour and alpha both the value, as the GPU's decoder gives it.
    GLint internal = t.fmt == GX_TF_I4 ? GL_INTENSITY8 : GL_RGBA8;
    glTexImage2D(GL_TEXTURE_2D, (GLint)l, internal, (GLsizei)w, (GLsizei)h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, (GLint)t.levels.size() - 1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  return name;
}

void glGuiArrays(const GuiVertex* v) {
  glVertexPointer(3, GL_FLOAT, sizeof(GuiVertex), v->pos);
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(GuiVertex), v->color);
  glTexCoordPointer(2, GL_FLOAT, sizeof(GuiVertex), v->tex);
}

}  // namespace

void glFrameSetup(const FrameAssets& a, int fbHeight) {
  gBgName = glTexture(a.background, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
  gFontName = glTexture(a.font, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE);
  for (int i = 0; i < 12; ++i) gIconNames[i] = glTexture(a.icons[i], GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
  for (int i = 0; i < 4; ++i) gSphereNames[i] = glTexture(a.sphereTex[i], GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT);
  glDisable(GL_DITHER);
  // The frame's 640 x 480 at the top of the frame buffer, as the EFB.
  glViewport(0, fbHeight - kFrameH, kFrameW, kFrameH);
  glEnable(GL_RESCALE_NORMAL);  // the spheres are scaled uniformly
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glEnable(GL_TEXTURE_2D);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glFrontFace(GL_CW);
  glCullFace(GL_BACK);
}

void glFrameGui(const FrameAssets& a, std::vector<uint8_t>& pixels) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kFrameW, kFrameH, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glEnableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisable(GL_BLEND);
  glBindTexture(GL_TEXTURE_2D, gBgName);
  glGuiArrays(a.backgroundQuad.data());
  glDrawArrays(GL_QUADS, 0, 4);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // One draw per texture: the icons of texture i are i, i + 12, ... (kept in arrays made once).
  static std::vector<GuiVertex> byTexture[12];
  if (byTexture[0].empty())
    for (u32 i = 0; i < 60; ++i)
      byTexture[i % 12].insert(byTexture[i % 12].end(), &a.iconQuads[i * 4], &a.iconQuads[i * 4 + 4]);
  for (int t = 0; t < 12; ++t) {
    glBindTexture(GL_TEXTURE_2D, gIconNames[t]);
    glGuiArrays(byTexture[t].data());
    glDrawArrays(GL_QUADS, 0, (GLsizei)byTexture[t].size());
  }
  glBindTexture(GL_TEXTURE_2D, gFontName);
  glGuiArrays(a.glyphQuads.data());
  glDrawArrays(GL_QUADS, 0, (GLsizei)a.glyphQuads.size());
  pixels.resize((size_t)kFrameW * kFrameH * 4);
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  glReadPixels(vp[0], vp[1], kFrameW, kFrameH, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
}

void glFrame3d(const FrameAssets& a, std::vector<uint8_t>& pixels) {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-kRight, kRight, -kTop, kTop, kNear, kFar);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  const float amb[4] = {kAmbient.r / 255.0f, kAmbient.g / 255.0f, kAmbient.b / 255.0f, 1};
  const float one[4] = {1, 1, 1, 1}, zero[4] = {0, 0, 0, 1};
  const float pos[4] = {kLightPos[0], kLightPos[1], kLightPos[2], 1};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, amb);
  glLightfv(GL_LIGHT0, GL_POSITION, pos);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, one);
  glLightfv(GL_LIGHT0, GL_AMBIENT, zero);
  glLightfv(GL_LIGHT0, GL_SPECULAR, zero);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, one);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, zero);
  glDisableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  const LitVertex* v = a.sphere.data();
  glVertexPointer(3, GL_FLOAT, sizeof(LitVertex), v->pos);
  glNormalPointer(GL_FLOAT, sizeof(LitVertex), v->nrm);
  glTexCoordPointer(2, GL_FLOAT, sizeof(LitVertex), v->tex);
  for (int s = 0; s < 4; ++s) {
    glLoadIdentity();
    glTranslatef(a.sphereAt[s][0], a.sphereAt[s][1], a.sphereAt[s][2]);
    glScalef(1.5f, 1.5f, 1.5f);
    glBindTexture(GL_TEXTURE_2D, gSphereNames[s]);
    glDrawArrays(GL_TRIANGLES, 0, (GLsizei)a.sphere.size());
  }
  pixels.resize((size_t)kFrameW * kFrameH * 4);
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  glReadPixels(vp[0], vp[1], kFrameW, kFrameH, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
}
