/*
 * Builds one set of procedural textures and meshes and draws three frames from it, a 2D interface,
 * lit spheres and a multitextured floor with spheres, once through GX and once through
 * fixed-function OpenGL. makeFrameAssets generates the data on its first call; the GX side reads
 * the encoded tiles, while the GL side uploads the plain ARGB levels. Each GX frame starts the
 * library on first use and ends by copying to gXfb, whereas the GL frames need glFrameSetup first
 * and end by reading the pixels back. Graphics state persists between frames, so each multistage
 * frame finishes by restoring what the other two assume.
 */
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
// A linear congruential step whose low 8 bits are dropped, since the low bits of such a generator
// repeat quickly. Each call advances gSeed, so adding, removing or reordering calls changes all
// the noise generated after that point.
uint32_t rnd() { return (gSeed = gSeed * 1664525u + 1013904223u) >> 8; }

// Widens 5 bits to 8 by repeating the top bits at the bottom, so 31 gives 255 and 16 gives 132.
// The input must be at most 31; a larger one overflows the byte and argb would let it run into the
// neighbouring channel.
uint32_t expand5(uint32_t x) { return x << 3 | x >> 2; }
uint32_t expand6(uint32_t x) { return x << 2 | x >> 4; }
uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// 16-bit texel of a format from its expanded colour (the expansion is exact, so the bits come
// back).
uint16_t encode16(uint32_t fmt, uint32_t c) {
  uint32_t a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
  if (fmt == GX_TF_RGB565) return (uint16_t)((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
  // RGB5A3 picks its layout per texel by the top bit: set means 5 bits per colour and no alpha,
  // clear means 3 bits of alpha and 4 per colour. An alpha of 219 is stored as 219 >> 5 = 6 in
  // bits 12 to 14.
  if (a == 255) return (uint16_t)(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));  // RGB5A3 opaque
  return (uint16_t)((a >> 5) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
}

// The tiles of every level, in the decoders' layout (docs/gpu.md: tiles left to right, rows of
// tiles top to bottom; 16-bit texels big-endian; I4 high nibble first).
void makeTiles(FrameTexture& t, bool withTiles) {
  // Without tiles t.tiles stays null, which is enough for the GL side because glTexture reads only
  // the levels.
  if (!withTiles) return;
  uint32_t bytes = (uint32_t)gdTextureBytes(t.fmt, t.w, t.h, (uint32_t)t.levels.size());
  uint8_t* out = (uint8_t*)testArenaAlloc(bytes);
  // The I4 branch ORs two texels into each byte, so the buffer has to start at zero.
  memset(out, 0, bytes);
  t.tiles = out;
  // Both tile shapes fill 32 bytes: 8 x 8 texels at 4 bits or 4 x 4 at 16 bits. That is why the
  // tile loop can advance out by 32 whatever the format.
  uint32_t tw = t.fmt == GX_TF_I4 ? 8 : 4, th = t.fmt == GX_TF_I4 ? 8 : 4;
  uint32_t w = t.w, h = t.h;
  for (const std::vector<uint32_t>& l : t.levels) {
    // The tile counts round up, so a 2 x 2 or 1 x 1 level still takes a whole tile. out is not
    // reset between levels, which places them one after another, largest first.
    for (uint32_t ty = 0; ty < (h + th - 1) / th; ++ty)
      for (uint32_t tx = 0; tx < (w + tw - 1) / tw; ++tx, out += 32)
        for (uint32_t i = 0; i < tw * th; ++i) {
          uint32_t x = tx * tw + i % tw, y = ty * th + i / tw;
          // Texels of a tile that lie outside a small level are padded with zero instead of being
          // read past the end of l.
          uint32_t c = x < w && y < h ? l[y * w + x] : 0;
          if (t.fmt == GX_TF_I4) {
            // Dividing by 17 undoes the font's widening from 4 to 8 bits, so 85 becomes 5 again.
            // Even texels go to the high nibble and odd ones to the low.
            out[i / 2] |= (uint8_t)(((c & 255) / 17) << (i & 1 ? 0 : 4));
          } else {
            uint16_t v = encode16(t.fmt, c);
            out[2 * i] = (uint8_t)(v >> 8);
            out[2 * i + 1] = (uint8_t)v;
          }
        }
    // The same halving as in halve565, stopping at 1, so w and h match the size of the next stored
    // level.
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
}

// Level n + 1 from level n: the rounded mean of 2 x 2 texels, requantised to RGB565.
std::vector<uint32_t> halve565(const std::vector<uint32_t>& l, uint32_t w, uint32_t h) {
  // The source must be at least 2 texels each way, because the loop below reads columns 2x and 2x
  // + 1 and rows 2y and 2y + 1. The mip loops keep to this by stopping once the width reaches 1.
  uint32_t nw = w > 1 ? w / 2 : 1, nh = h > 1 ? h / 2 : 1;
  std::vector<uint32_t> o(nw * nh);
  for (uint32_t y = 0; y < nh; ++y)
    for (uint32_t x = 0; x < nw; ++x) {
      uint32_t s[3] = {0, 0, 0};
      for (uint32_t k = 0; k < 4; ++k) {
        // k walks the 2 x 2 block: its high bit selects the row and its low bit the column.
        uint32_t c = l[(2 * y + (k >> 1)) * w + 2 * x + (k & 1)];
        s[0] += (c >> 16) & 255; s[1] += (c >> 8) & 255; s[2] += c & 255;
      }
      // Adding 2 before dividing by 4 rounds to nearest. Reds of 255, 255, 0 and 0 sum to 510,
      // give 512 / 4 = 128, then 16 in 5 bits, and widen to 132. Requantising here keeps the GL
      // texels equal to what the RGB565 tiles can hold.
      o[y * nw + x] = argb(255, expand5((s[0] + 2) / 4 >> 3), expand6((s[1] + 2) / 4 >> 2), expand5((s[2] + 2) / 4 >> 3));
    }
  return o;
}

void quad(std::vector<GuiVertex>& v, float x, float y, float w, float h, float s0, float t0, float s1, float t1,
          const uint8_t c[4]) {
  // Corners run top left, top right, bottom right, bottom left, the order both GX_QUADS and
  // GL_QUADS join into an outline. The depth of -0.5 falls within the clip range of both the GX
  // and the GL orthographic projections.
  const float p[4][4] = {{x, y, s0, t0}, {x + w, y, s1, t0}, {x + w, y + h, s1, t1}, {x, y + h, s0, t1}};
  for (const auto& q : p) v.push_back({{q[0], q[1], -0.5f}, {c[0], c[1], c[2], c[3]}, {q[2], q[3]}});
}

// A unit sphere of 20 stacks x 40 slices as 1,600 triangles, wound clockwise as seen from
// outside (the GPU's front faces), s around twice, t pole to pole.
std::vector<LitVertex> sphereTriangles() {
  const int kStacks = 20, kSlices = 40;
  // Vertex at stack i and slice j. On a unit sphere the position is also the normal, which the GL
  // environment mapping relies on. Slice 40 lands on the same place as slice 0 but has s = 2
  // instead of 0, so the texture does not run backwards across the seam.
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
      // Two triangles per cell, a b c and a c d, give 20 x 40 x 6 = 4,800 vertices. In the first
      // stack a and d both sit on the pole, so a c d has no area there and draws nothing.
      for (const LitVertex* t : {&a, &b, &c, &a, &c, &d}) out.push_back(*t);
    }
  // Make each triangle clockwise from outside: (b - a) x (c - a) points inwards.
  for (size_t k = 0; k + 2 < out.size(); k += 3) {
    const float* a = out[k].pos; const float* b = out[k + 1].pos; const float* c = out[k + 2].pos;
    float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    // The sum of the corners points outwards from the centre of the sphere, and only the sign of
    // its dot product with the normal matters, so it is not divided by 3. A positive sign means
    // the triangle is anticlockwise from outside, and swapping two corners reverses it.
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
  // The first call decides withTiles for the whole run: later calls return the same set whatever
  // they pass. The GX frames need tiles, so where they are used the first call must ask for them.
  // The data is not touched again, so pointers into its vectors stay valid.
  if (gMade) return gAssets;
  gMade = true;
  FrameAssets& a = gAssets;
  // Background: a gradient with noise, RGB565.
  a.background = {GX_TF_RGB565, kFrameW, kFrameH, {}, nullptr};
  // The sums stay within their fields at 640 x 480: red reaches at most 30 + 1, green 62 and blue
  // 27 + 2, so the masks do not wrap the gradient.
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
    // 4-bit colour components for icon i: red climbs from 4 to 15, green falls from 15 to 4 and
    // blue steps by 5 modulo 16, so no two icons have the same colour.
    uint32_t r4 = 4 + i % 12, g4 = 15 - i, b4 = (i * 5) % 16;
    for (uint32_t y = 0; y < 64; ++y)
      for (uint32_t x = 0; x < 64; ++x) {
        float dx = (float)x - 31.5f, dy = (float)y - 31.5f, d = sqrtf(dx * dx + dy * dy);
        // Diagonal bands 8 texels wide that differ by one 5-bit step of red, visible only in the
        // opaque middle.
        uint32_t shade = (x + y) % 16 < 8 ? 0 : 1;
        if (d < 24.0f) {
          l[y * 64 + x] = argb(255, expand5((r4 * 2 + shade) & 31), expand5(g4 * 2), expand5(b4 * 2));
        } else if (d < 32.0f) {
          // Alpha falls from the inner radius 24 to nothing at 32 in 3-bit steps. At d = 28 it is
          // 0.5 x 7 = 3.5, cut to 3, which the next line widens to 96 + 12 + 1 = 109; encode16
          // gets the 3 back from 109 >> 5. The colours use 17 as factor because this layout stores
          // 4 bits per channel.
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
    // Two random words select the strokes of glyph g: four possible horizontal bars on rows 1, 4,
    // 7 and 10, and four vertical ones in columns 1, 3, 5 and 7.
    uint32_t bitsH = rnd(), bitsV = rnd();
    for (uint32_t y = 0; y < 12; ++y)
      for (uint32_t x = 0; x < 8; ++x) {
        bool on = ((bitsH >> (y / 3 * 2)) & 1 && y % 3 == 1 && x > 0 && x < 7) || ((bitsV >> (x / 2 * 3)) & 1 && x % 2 == 1 && y > 0 && y < 11);
        // Texels off the strokes are empty or, about one time in eight, a faint 5. rnd is not
        // called for stroke texels, so the strokes themselves influence the rest of the random
        // sequence.
        uint32_t v = on ? 15 : (rnd() % 8 == 0 ? 5 : 0);
        // Cells are 16 texels apart although only 8 x 12 are filled; glyph 35 starts at column 48,
        // row 32. The multiplication copies the widened value into all four bytes, so alpha equals
        // intensity.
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
        // The XOR of the two cell indexes is odd on alternate squares, giving an 8 x 8 board of
        // 32-texel checks.
        bool check = ((x / 32) ^ (y / 32)) & 1;
        uint32_t n = rnd() % 4;
        l[y * 256 + x] = check ? argb(255, expand5(28 - i * 4 + n), expand6(20 + i * 8), expand5(6 + i * 5))
                               : argb(255, expand5(4 + n), expand6(40 - i * 6), expand5(26 - i * 3));
      }
    t.levels.push_back(l);
    // Eight halvings, from 256 down to 2, add levels 128 to 1, so the chain has nine. Each level
    // is made from the one before it, not from the base.
    for (uint32_t w = 256; w > 1; w /= 2) t.levels.push_back(halve565(t.levels.back(), w, w));
    makeTiles(t, withTiles);
  }
  const uint8_t white[4] = {255, 255, 255, 255};
  quad(a.backgroundQuad, 0, 0, kFrameW, kFrameH, 0, 0, 1, 1, white);
  // Ten icons to a row, 64 pixels wide and 80 apart vertically, so none overlap. The vertex alpha
  // rises from 160 to 219, which makes even the opaque middles blend with the background.
  for (uint32_t i = 0; i < 60; ++i) {
    const uint8_t c[4] = {255, 255, 255, (uint8_t)(160 + i)};
    quad(a.iconQuads, (float)(i % 10) * 64, (float)(i / 10) * 80 + 8, 64, 64, 0, 0, 1, 1, c);
  }
  // Fifty rows of 40 glyphs. Rows are 9 pixels apart but glyphs are 12 high, so neighbouring rows
  // overlap by 3 pixels and the order of drawing affects the blended result.
  for (uint32_t row = 0; row < 50; ++row) {
    const uint8_t c[4] = {(uint8_t)(255 - row * 3), (uint8_t)(200 + row), (uint8_t)(120 + row * 2), 230};
    for (uint32_t k = 0; k < 40; ++k) {
      uint32_t g = rnd() % 256;
      // The corner of glyph g's cell in texture coordinates, following the same 16 x 16 layout as
      // the font loop: glyph 35 gives 48 / 256 and 32 / 256. The quad covers only the 8 x 12
      // stroke area, one texel per pixel.
      float s0 = (float)((g % 16) * 16) / 256, t0 = (float)((g / 16) * 16) / 256;
      quad(a.glyphQuads, (float)k * 16 + 4, (float)row * 9 + 10, 8, 12, s0, t0, s0 + 8.0f / 256, t0 + 12.0f / 256, c);
    }
  }
  // Multistage: the floor's flagstones (RGB565, the whole mip chain), its light map (pools of
  // coloured light over a dim ambient) and the spheres' environment map (a sky over a horizon).
  a.floorTex = {GX_TF_RGB565, 256, 256, {}, nullptr};
  std::vector<uint32_t> fl(256 * 256);
  for (uint32_t y = 0; y < 256; ++y)
    for (uint32_t x = 0; x < 256; ++x) {
      bool joint = x % 64 < 3 || y % 64 < 3;
      // stone varies the shade per 64-texel slab: the slab in column 1, row 2 gets (3 + 10) % 4 =
      // 1. The brightest sums, 29 for red, 48 for green and 22 for blue, still fit their fields.
      uint32_t n = rnd() % 6, stone = ((x / 64) * 3 + (y / 64) * 5) % 4;
      fl[y * 256 + x] = joint ? argb(255, expand5(6 + n), expand6(12 + n), expand5(6 + n))
                              : argb(255, expand5(18 + stone * 2 + n), expand6(34 + stone * 3 + n), expand5(14 + stone + n));
    }
  a.floorTex.levels.push_back(fl);
  for (uint32_t w = 256; w > 1; w /= 2) a.floorTex.levels.push_back(halve565(a.floorTex.levels.back(), w, w));
  makeTiles(a.floorTex, withTiles);
  a.lightMap = {GX_TF_RGB565, 64, 64, {}, nullptr};
  std::vector<uint32_t> lm(64 * 64);
  // Each pool is centre x, centre y, radius, red strength and blue strength; green has the same
  // 0.85 for all of them.
  const float pools[4][5] = {{22, 6, 7, 1.0f, 0.7f}, {42, 6, 7, 0.7f, 1.0f}, {12, 14, 9, 0.9f, 0.6f}, {52, 14, 9, 0.6f, 1.0f}};
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x) {
      float c[3] = {0.25f, 0.25f, 0.3f};
      for (const float* p : pools) {
        // The falloff is 1 at the centre and 0 at the radius, and is quadratic between: half way
        // out it is 1 - 0.25 = 0.75. Texels outside have k at or below zero and are skipped, as
        // they would otherwise darken the ambient.
        float dx = (float)x - p[0], dy = (float)y - p[1], k = 1.0f - (dx * dx + dy * dy) / (p[2] * p[2]);
        if (k <= 0) continue;
        c[0] += k * p[3];
        c[1] += k * 0.85f;
        c[2] += k * p[4];
      }
      uint32_t v[3];
      // Overlapping pools add up and can pass 1, as the red does at the first pool's centre with
      // 0.25 + 1.0, so each channel is clamped before it becomes a byte.
      for (int i = 0; i < 3; ++i) v[i] = (uint32_t)((c[i] > 1.0f ? 1.0f : c[i]) * 255.0f);
      lm[y * 64 + x] = argb(255, expand5(v[0] >> 3), expand6(v[1] >> 2), expand5(v[2] >> 3));
    }
  a.lightMap.levels.push_back(lm);
  makeTiles(a.lightMap, withTiles);
  a.envMap = {GX_TF_RGB565, 128, 128, {}, nullptr};
  std::vector<uint32_t> em(128 * 128);
  for (uint32_t y = 0; y < 128; ++y)
    for (uint32_t x = 0; x < 128; ++x) {
      // sun is positive inside a disc of radius about 17 texels around (80, 36), where it replaces
      // the sky. Rows 0 to 63 are the sky because both mappings send upward normals to small t.
      float dx = (float)x - 80.0f, dy = (float)y - 36.0f, sun = 1.0f - (dx * dx + dy * dy) / 300.0f;
      uint32_t r = y < 64 ? 8 + y / 8 : 10 + (y - 64) / 16, g = y < 64 ? 24 + y / 4 : 20, b = y < 64 ? 31 - y / 16 : 8;
      if (sun > 0) r = 31, g = 63, b = 28;
      em[y * 128 + x] = argb(255, expand5(r), expand6(g), expand5(b));
    }
  a.envMap.levels.push_back(em);
  makeTiles(a.envMap, withTiles);
  // The floor: y = -3, x -16..16, z -2..-42, a 16 x 16 grid of quads as two triangles each; the
  // texture repeats every 4 units, the light map spans the floor once.
  const int kCells = 16;
  // Position, colour and both coordinate pairs depend only on the grid corner, so cells that share
  // a corner agree on it and the floor shows no seams. Row 0 lies at z = -2 with light t = 0, row
  // 16 at z = -42 with t = 1.
  auto floorAt = [&](int i, int j) {
    float x = -16.0f + 32.0f * (float)i / kCells, z = -2.0f - 40.0f * (float)j / kCells;
    uint8_t k = (uint8_t)((i * 7 + j * 13) % 24);
    return FloorVertex{{x, -3.0f, z}, {(uint8_t)(255 - k), 240, (uint8_t)(216 + k), 255}, {x / 4.0f, -z / 4.0f},
                       {(x + 16.0f) / 32.0f, (-z - 2.0f) / 40.0f}};
  };
  for (int j = 0; j < kCells; ++j)
    for (int i = 0; i < kCells; ++i) {
      FloorVertex p = floorAt(i, j), q = floorAt(i + 1, j), r = floorAt(i + 1, j + 1), t = floorAt(i, j + 1);
      for (const FloorVertex* v : {&p, &q, &r, &p, &r, &t}) a.floor.push_back(*v);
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

// Null until the first GX frame has run gxStart, and gxFrameXfb returns it as it is.
void* gXfb = nullptr;

void gxStart() {
  // GX is initialised and its buffers allocated once. The state set below that frames do not set
  // themselves, such as the single texture stage and coordinate, is relied on by gxFrameGui and
  // gxFrame3d.
  static bool started = false;
  if (started) return;
  started = true;
  const u32 kFifo = 256u << 10;  // the graphics layer's FIFO size
  GXInit(testArenaAlloc(kFifo), kFifo);
  // Two bytes per pixel, the size of the external frame buffer's YUV format.
  gXfb = testArenaAlloc(kFrameW * kFrameH * 2);
  GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
  GXSetViewport(0, 0, kFrameW, kFrameH, 0, 1);
  GXSetScissor(0, 0, kFrameW, kFrameH);
  GXSetDispCopySrc(0, 0, kFrameW, kFrameH);
  GXSetDispCopyDst(kFrameW, kFrameH);
  GXSetDispCopyYScale(1.0f);
  // The clear happens as part of GXCopyDisp when its clear flag is set; no GX frame clears the
  // buffer in a separate step.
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

}  // namespace

const void* gxFrameXfb() { return gXfb; }

namespace {

GXTexObj texObj(const FrameTexture& t, bool linear, bool repeat) {
  GXTexObj o;
  GXTexWrapMode wrap = repeat ? GX_REPEAT : GX_CLAMP;
  // The object refers to the tile memory, so t.tiles must have been made. The last argument turns
  // on mipmapping when there is more than one level.
  GXInitTexObj(&o, t.tiles, (u16)t.w, (u16)t.h, (GXTexFmt)t.fmt, wrap, wrap, t.levels.size() > 1 ? GX_TRUE : GX_FALSE);
  // Only single-level textures take the linear choice; those with a mip chain keep the filtering
  // GXInitTexObj sets for mipmaps, so linear has no effect on them.
  if (t.levels.size() == 1) {
    GXTexFilter f = linear ? GX_LINEAR : GX_NEAR;
    GXInitTexObjLOD(&o, f, f, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  }
  return o;
}

// Format 0 as the graphics layer's blocks: position, then normal (lit) or colour, then s t.
void vertexFormat(bool lit) {
  // The descriptor fixes how the GPU parses the stream after GXBegin. gxDrawSpheres and
  // guiVertices must send exactly these attributes, or the following data is misread.
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(lit ? GX_VA_NRM : GX_VA_CLR0, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  if (lit) GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
  else GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
}

// The spheres' lighting: one white light over the ambient, material white.
void gxSphereLight() {
  // Colour is the ambient 64 / 255 plus the diffuse term, which GX_DF_CLAMP holds at zero on the
  // side facing away. Both sources are registers because lit vertices carry no colour. The light
  // position is in view space, which here equals world space as no camera matrix is applied.
  GXSetChanCtrl(GX_COLOR0A0, GX_TRUE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0, GX_DF_CLAMP, GX_AF_NONE);
  GXSetChanAmbColor(GX_COLOR0A0, kAmbient);
  GXSetChanMatColor(GX_COLOR0A0, {255, 255, 255, 255});
  GXLightObj light;
  GXInitLightPos(&light, kLightPos[0], kLightPos[1], kLightPos[2]);
  GXInitLightColor(&light, {255, 255, 255, 255});
  GXLoadLightObjImm(&light, GX_LIGHT0);
}

// The four spheres, each scaled 1.5 at its place with its own texture in map 0.
void gxDrawSpheres(const FrameAssets& a, const GXTexObj* tex) {
  const u32 n = (u32)a.sphere.size();
  for (u32 s = 0; s < 4; ++s) {
    // Only the position matrix changes per sphere. The normal matrix, which the caller must have
    // loaded, stays the identity, so the 1.5 scale never lengthens the normals or alters the
    // lighting.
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
}

// Draws with whatever texture is in map 0. n must be a multiple of four and fit 16 bits; the
// callers use 4 and 160.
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
  // These objects are built on the first call and kept, so they go on describing the assets passed
  // then.
  static GXTexObj bg = texObj(a.background, true, false), font = texObj(a.font, false, false);
  static GXTexObj icons[12];
  static bool made = false;
  if (!made) {
    made = true;
    for (int i = 0; i < 12; ++i) icons[i] = texObj(a.icons[i], true, false);
  }
  // Maps pixels to clip space with y downwards: y = 0 gives 1, the top, and y = 480 gives -1. z
  // passes through unchanged, and -0.5 lies in GX's depth range of -1 to 0.
  const f32 ortho[4][4] = {{2.0f / kFrameW, 0, 0, -1}, {0, -2.0f / kFrameH, 0, 1}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  GXSetProjection(ortho, GX_ORTHOGRAPHIC);
  const f32 id[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  GXLoadPosMtxImm(id, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
  GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
  GXSetCullMode(GX_CULL_NONE);
  vertexFormat(false);
  // Lighting is off and the material comes from the vertex, so the quad colours reach the texture
  // stage unchanged.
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
  // One batch per text row: 40 glyphs of 4 vertices make 160.
  for (u32 s = 0; s < 50; ++s) guiVertices(&a.glyphQuads[s * 160], 160);
  // The copy also clears the frame buffer for the next frame, and GXDrawDone then waits until the
  // GPU has finished.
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
  // GX clips depth to -1..0, not GL's -1..1, hence the third row. At the near plane z = -1 gives
  // 1/99 - 100/99 = -1 with w = 1; at the far plane z = -100 gives 100/99 - 100/99 = 0.
  const f32 persp[4][4] = {{kNear / kRight, 0, 0, 0},
                           {0, kNear / kTop, 0, 0},
                           {0, 0, -kNear / (kFar - kNear), -(kFar * kNear) / (kFar - kNear)},
                           {0, 0, -1, 0}};
  GXSetProjection(persp, GX_PERSPECTIVE);
  GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
  GXSetCullMode(GX_CULL_BACK);
  GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
  vertexFormat(true);
  gxSphereLight();
  const f32 nrm[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  GXLoadNrmMtxImm(nrm, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
  gxDrawSpheres(a, tex);
  GXCopyDisp(gXfb, GX_TRUE);
  GXDrawDone();
}

namespace {

// The multistage frame's fog (linear in eye distance from 10 to 40) and constants: K0 the
// spheres' environment share, K1 their tint.
constexpr float kFogStart = 10.0f, kFogEnd = 40.0f;
const GXColor kFogColor = {96, 112, 136, 255};
const GXColor kEnvShare = {72, 72, 72, 255}, kTint = {255, 236, 208, 255};

// Format 1: the floor's position, colour and two coordinate pairs.
void floorFormat() {
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX1, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_TEX1, GX_TEX_ST, GX_F32, 0);
}

}  // namespace

void gxFrameMultistage(const FrameAssets& a) {
  gxStart();
  static GXTexObj tex[4], floorTex, lightMap, envMap;
  static bool made = false;
  if (!made) {
    made = true;
    for (int i = 0; i < 4; ++i) tex[i] = texObj(a.sphereTex[i], true, true);
    floorTex = texObj(a.floorTex, true, true);
    lightMap = texObj(a.lightMap, true, false);
    envMap = texObj(a.envMap, true, false);
  }
  GXSetCopyClear(kFogColor, 0xFFFFFF);
  const f32 persp[4][4] = {{kNear / kRight, 0, 0, 0},
                           {0, kNear / kTop, 0, 0},
                           {0, 0, -kNear / (kFar - kNear), -(kFar * kNear) / (kFar - kNear)},
                           {0, 0, -1, 0}};
  GXSetProjection(persp, GX_PERSPECTIVE);
  GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
  GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
  // Fog is computed from the depth, so GX needs the projection's near and far planes to recover
  // the eye distance. At 25 units the mix is (25 - 10) / 30, or half fog.
  GXSetFog(GX_FOG_PERSP_LIN, kFogStart, kFogEnd, kNear, kFar, kFogColor);
  const f32 id[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  GXLoadPosMtxImm(id, GX_PNMTX0);
  GXLoadNrmMtxImm(id, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
  GXSetNumTexGens(2);

  // The floor: texel x vertex colour, then x the light map.
  GXSetCullMode(GX_CULL_NONE);
  floorFormat();
  GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  GXSetTexCoordGen(GX_TEXCOORD1, GX_TG_MTX2x4, GX_TG_TEX1, GX_IDENTITY);
  GXSetNumTevStages(2);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
  GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD1, GX_TEXMAP1, GX_COLOR_NULL);
  // A stage computes d + (1 - c) x a + c x b. With a and d zero this is the light map texel times
  // the previous colour; the alpha line puts everything but d at zero and so passes the previous
  // alpha on.
  GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_ZERO, GX_CC_TEXC, GX_CC_CPREV, GX_CC_ZERO);
  GXSetTevAlphaIn(GX_TEVSTAGE1, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
  GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
  GXSetTevAlphaOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
  GXLoadTexObj(&floorTex, GX_TEXMAP0);
  GXLoadTexObj(&lightMap, GX_TEXMAP1);
  GXBegin(GX_TRIANGLES, GX_VTXFMT1, (u16)a.floor.size());
  // Attributes must follow floorFormat's order, with the repeating coordinates first and the light
  // map's second.
  for (const FloorVertex& v : a.floor) {
    GXPosition3f32(v.pos[0], v.pos[1], v.pos[2]);
    GXColor4u8(v.color[0], v.color[1], v.color[2], v.color[3]);
    GXTexCoord2f32(v.tex[0], v.tex[1]);
    GXTexCoord2f32(v.light[0], v.light[1]);
  }
  GXEnd();

  // The spheres: texel x lit colour, the environment map (coordinates from the normals) blended
  // in by K0, then x K1.
  GXSetCullMode(GX_CULL_BACK);
  vertexFormat(true);
  gxSphereLight();
  // Turns a normal's -1..1 into texture coordinates, with t flipped: straight up, (0, 1, 0), lands
  // at (0.5, 0), in the top row of the sky. GX_TG_NRM takes the normals as sent, which suffices
  // because the spheres are never rotated.
  const f32 env[2][4] = {{0.5f, 0, 0, 0.5f}, {0, -0.5f, 0, 0.5f}};
  GXLoadTexMtxImm(env, GX_TEXMTX0, GX_MTX2x4);
  GXSetTexCoordGen(GX_TEXCOORD1, GX_TG_MTX2x4, GX_TG_NRM, GX_TEXMTX0);
  GXSetNumTevStages(3);
  GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD1, GX_TEXMAP1, GX_COLOR_NULL);
  // With the previous colour as a, the texel as b and the constant as c, this is a blend: 72 /
  // 255, about 28 per cent, environment and the rest lit texture. The stage's colour and alpha
  // operations and its alpha inputs remain from the floor.
  GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_CPREV, GX_CC_TEXC, GX_CC_KONST, GX_CC_ZERO);
  GXSetTevKColor(GX_KCOLOR0, kEnvShare);
  GXSetTevKColorSel(GX_TEVSTAGE1, GX_TEV_KCSEL_K0);
  GXSetTevOrder(GX_TEVSTAGE2, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
  GXSetTevColorIn(GX_TEVSTAGE2, GX_CC_ZERO, GX_CC_CPREV, GX_CC_KONST, GX_CC_ZERO);
  GXSetTevAlphaIn(GX_TEVSTAGE2, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
  GXSetTevColorOp(GX_TEVSTAGE2, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
  GXSetTevAlphaOp(GX_TEVSTAGE2, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
  GXSetTevKColor(GX_KCOLOR1, kTint);
  GXSetTevKColorSel(GX_TEVSTAGE2, GX_TEV_KCSEL_K1);
  // Stays in map 1 for all four spheres, since gxDrawSpheres replaces only map 0.
  GXLoadTexObj(&envMap, GX_TEXMAP1);
  gxDrawSpheres(a, tex);
  GXCopyDisp(gXfb, GX_TRUE);
  GXDrawDone();
  // The other frames' state: one stage, one coordinate, no fog, a black clear.
  GXSetFog(GX_FOG_NONE, 0, 0, 0, 0, kFogColor);
  GXSetNumTevStages(1);
  GXSetNumTexGens(1);
  GXSetTexCoordGen(GX_TEXCOORD1, GX_TG_MTX2x4, GX_TG_TEX1, GX_IDENTITY);
  GXSetCopyClear({0, 0, 0, 255}, 0xFFFFFF);
}

namespace {

GLuint gBgName, gFontName, gIconNames[12], gSphereNames[4], gFloorName, gLightName, gEnvName, gWhiteName;

// Uploads every level and leaves the texture bound to the active unit. The ARGB words are taken
// apart into R, G, B, A bytes, so the result does not depend on the machine's byte order.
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
  // GL expects a chain down to 1 x 1 unless told where it ends. Nine levels give a maximum of 8,
  // and a single-level texture gives 0.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, (GLint)t.levels.size() - 1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  return name;
}

// The spheres' light and material (one white diffuse light over the ambient, no specular) and
// their position and normal arrays; both 3D frames light them alike.
void glSphereLighting(const FrameAssets& a) {
  // The modelview matrix must be the identity here, because GL transforms the light position by it
  // at the moment of the call. Both callers load it first, and glDrawSpheres changes it only
  // afterwards.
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
  // GL keeps these pointers and reads through them at the draw, so a.sphere must not change in
  // between. Texture coordinates are left to the caller, who knows which client unit is selected.
  const LitVertex* v = a.sphere.data();
  glVertexPointer(3, GL_FLOAT, sizeof(LitVertex), v->pos);
  glNormalPointer(GL_FLOAT, sizeof(LitVertex), v->nrm);
}

// The four spheres, each scaled 1.5 at its place with its own texture on unit 0.
void glDrawSpheres(const FrameAssets& a) {
  for (int s = 0; s < 4; ++s) {
    // Starting from the identity keeps one sphere's placement out of the next. Unit 0 must be
    // active for the bind below, and the last sphere's matrix is left loaded.
    glLoadIdentity();
    glTranslatef(a.sphereAt[s][0], a.sphereAt[s][1], a.sphereAt[s][2]);
    glScalef(1.5f, 1.5f, 1.5f);
    glBindTexture(GL_TEXTURE_2D, gSphereNames[s]);
    glDrawArrays(GL_TRIANGLES, 0, (GLsizei)a.sphere.size());
  }
}

// The frame drawn, as RGBA rows from the viewport's origin.
void glReadFrame(std::vector<uint8_t>& pixels) {
  pixels.resize((size_t)kFrameW * kFrameH * 4);
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  // GL returns the bottom row first. Reading back also forces the drawing to complete, much as
  // GXDrawDone does for the GX frames.
  glReadPixels(vp[0], vp[1], kFrameW, kFrameH, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
}

void glGuiArrays(const GuiVertex* v) {
  glVertexPointer(3, GL_FLOAT, sizeof(GuiVertex), v->pos);
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(GuiVertex), v->color);
  glTexCoordPointer(2, GL_FLOAT, sizeof(GuiVertex), v->tex);
}

}  // namespace

// Needs a current GL context and must run before the GL frames, which use the texture names and
// the fixed state set here.
void glFrameSetup(const FrameAssets& a, int fbHeight) {
  gBgName = glTexture(a.background, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
  gFontName = glTexture(a.font, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE);
  for (int i = 0; i < 12; ++i) gIconNames[i] = glTexture(a.icons[i], GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
  for (int i = 0; i < 4; ++i) gSphereNames[i] = glTexture(a.sphereTex[i], GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT);
  gFloorName = glTexture(a.floorTex, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT);
  gLightName = glTexture(a.lightMap, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
  gEnvName = glTexture(a.envMap, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
  // A single white texel for unit 2 of the multistage frame: GL skips a unit's combiner unless a
  // complete texture is enabled on it, even if the combiner never samples it.
  FrameTexture white = {GX_TF_RGB565, 1, 1, {{0xFFFFFFFFu}}, nullptr};
  gWhiteName = glTexture(white, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE);
  glDisable(GL_DITHER);
  // The frame's 640 x 480 at the top of the frame buffer, as the EFB.
  glViewport(0, fbHeight - kFrameH, kFrameW, kFrameH);
  glEnable(GL_RESCALE_NORMAL);  // the spheres are scaled uniformly
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glEnable(GL_TEXTURE_2D);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // Matches the clockwise winding produced by sphereTriangles; with GL's default the spheres would
  // show their insides.
  glFrontFace(GL_CW);
  glCullFace(GL_BACK);
}

void glFrameGui(const FrameAssets& a, std::vector<uint8_t>& pixels) {
  // The clear colour may be left over from another frame, but the opaque background quad covers
  // the whole 640 x 480 area.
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
  // Built from the first call's assets, five icons or 20 vertices per texture. Changing the order
  // from that of gxFrameGui leaves the picture alone because the icons do not overlap.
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
  glReadFrame(pixels);
}

void glFrame3d(const FrameAssets& a, std::vector<uint8_t>& pixels) {
  // Set on each frame because glFrameMultistage leaves the fog colour as the clear colour.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The same view volume as the GX matrix; only the depth range GL maps it to differs.
  glFrustum(-kRight, kRight, -kTop, kTop, kNear, kFar);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glSphereLighting(a);
  const LitVertex* v = a.sphere.data();
  glTexCoordPointer(2, GL_FLOAT, sizeof(LitVertex), v->tex);
  glDrawSpheres(a);
  glReadFrame(pixels);
}

namespace {

// A unit's combiner: colour by `mode` of (src0, src1[, src2]), alpha the previous unit's.
void glCombine(GLenum mode, GLenum src0, GLenum src1, GLenum src2, const GXColor* konst) {
  // Acts on the active texture unit only. GL_MODULATE ignores src2, and a null konst leaves the
  // unit's constant as it was. Passing the previous alpha through corresponds to the GX_CA_APREV
  // inputs of the GX stages.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, mode);
  glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, src0);
  glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, src1);
  glTexEnvi(GL_TEXTURE_ENV, GL_SRC2_RGB, src2);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, GL_PREVIOUS);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
  if (konst) {
    const float k[4] = {konst->r / 255.0f, konst->g / 255.0f, konst->b / 255.0f, konst->a / 255.0f};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, k);
  }
}

}  // namespace

void glFrameMultistage(const FrameAssets& a, std::vector<uint8_t>& pixels) {
  glClearColor(kFogColor.r / 255.0f, kFogColor.g / 255.0f, kFogColor.b / 255.0f, 1);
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
  glEnable(GL_FOG);
  const float fog[4] = {kFogColor.r / 255.0f, kFogColor.g / 255.0f, kFogColor.b / 255.0f, 1};
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glFogf(GL_FOG_START, kFogStart);
  glFogf(GL_FOG_END, kFogEnd);
  glFogfv(GL_FOG_COLOR, fog);

  // The floor: unit 0 texel x vertex colour, unit 1 x the light map.
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glEnableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  const FloorVertex* f = a.floor.data();
  glVertexPointer(3, GL_FLOAT, sizeof(FloorVertex), f->pos);
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(FloorVertex), f->color);
  // glActiveTexture selects the unit for binds, enables and environment, glClientActiveTexture the
  // one for coordinate arrays, so both have to be switched together while the floor is set up.
  glActiveTexture(GL_TEXTURE0);
  glClientActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, gFloorName);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glTexCoordPointer(2, GL_FLOAT, sizeof(FloorVertex), f->tex);
  glActiveTexture(GL_TEXTURE1);
  glClientActiveTexture(GL_TEXTURE1);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, gLightName);
  // Has to be set every frame, as the sphere pass below leaves this unit in combine mode.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, sizeof(FloorVertex), f->light);
  glDrawArrays(GL_TRIANGLES, 0, (GLsizei)a.floor.size());
  // The array still points at the floor's 1,536 vertices while a sphere draws 4,800, so leaving it
  // enabled would let GL read past its end.
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);

  // The spheres: unit 0 texel x lit colour, unit 1 the environment map (object-linear
  // coordinates: the unit sphere's positions are its normals) interpolated in by K0, unit 2 x K1.
  glEnable(GL_CULL_FACE);
  glSphereLighting(a);
  const LitVertex* v = a.sphere.data();
  // Client unit 0 stays selected from here on, and the other frames' glTexCoordPointer calls
  // depend on it.
  glClientActiveTexture(GL_TEXTURE0);
  glTexCoordPointer(2, GL_FLOAT, sizeof(LitVertex), v->tex);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, gEnvName);
  // The same mapping as the GX env matrix. The planes apply to object coordinates, before the 1.5
  // scale and the translation, so the inputs stay within -1..1.
  const float planeS[4] = {0.5f, 0, 0, 0.5f}, planeT[4] = {0, -0.5f, 0, 0.5f};
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  glTexGenfv(GL_S, GL_OBJECT_PLANE, planeS);
  glTexGenfv(GL_T, GL_OBJECT_PLANE, planeT);
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_GEN_T);
  // Interpolation gives texture x k + previous x (1 - k), the same blend as GX stage 1 with k = 72
  // / 255.
  glCombine(GL_INTERPOLATE, GL_TEXTURE, GL_PREVIOUS, GL_CONSTANT, &kEnvShare);
  glActiveTexture(GL_TEXTURE2);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, gWhiteName);
  glCombine(GL_MODULATE, GL_PREVIOUS, GL_CONSTANT, GL_CONSTANT, &kTint);
  // glDrawSpheres binds each sphere's texture on the active unit, so without this it would replace
  // the white texel on unit 2.
  glActiveTexture(GL_TEXTURE0);
  glDrawSpheres(a);
  glReadFrame(pixels);
  // The other frames' state: unit 0 alone, no fog.
  glActiveTexture(GL_TEXTURE2);
  glDisable(GL_TEXTURE_2D);
  glActiveTexture(GL_TEXTURE1);
  // Left on, generation would override the light map coordinates when the next multistage frame
  // draws its floor.
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glDisable(GL_TEXTURE_2D);
  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_FOG);
}
