// A frame of the "hills" field drawn by the terrain renderer through the real device and GPU
// stand-in, against Mesa's llvmpipe (test-only, tests/sdk/gx/mesaRef.h's EGL context) drawing
// the very primitives the renderer handed the device: every wiiglDrawElements of the frame is
// recorded through the link's wrap (fans and lists, positions, s, t and fog pairs, with the
// square and fog textures bound at the time, read back from their tiles). Positions go through
// the device's own matrices and are snapped to the GPU's 1/16 pixel, so both rasterizers see the
// same edges: the pictures agree to a PSNR of at least 35 dB and cover the same pixels.
#include <math.h>
#include <stdlib.h>

#include <map>
#include <string>
#include <vector>

#include "../../sdk/gx/mesaRef.h"
#include "../graphics/deviceStart.h"
#include "../graphics/goldenFrame.h"
#include "../../oracle.h"
#include "graphics/dgl.h"
#include "graphics/textureManager.h"
#include "graphics/texelTiles.h"
#include "graphics/wiigl.h"
#include "graphics/wiigl_local.h"
#include "scene/sceneGraph.h"
#include "scene/sceneState.h"
#include "terrain/terrainRender.h"
#include "terrainMesaDraw.h"
#include "terrainTestEnv.h"

using namespace ttest;

namespace {
struct Recorded {
  bool fan;
  const TWiiglTexture* square;
  const TWiiglTexture* fog;  // null: unit 1 off
  std::vector<TerrainCacheVertex> v;
};
bool gRecording = false;
bool gRecordFault = false;
std::vector<Recorded> gRecorded;
}  // namespace

// The renderer's draws pass through here on their way to the device.
extern "C" void __real__Z17wiiglDrawElementsjijPKv(GLenum mode, GLsizei count, GLenum type,
                                                    const void* indices);
extern "C" void __wrap__Z17wiiglDrawElementsjijPKv(GLenum mode, GLsizei count, GLenum type,
                                                    const void* indices) {
  if (gRecording) {
    // The frame has no detail, bump or light passes: every draw is the base pass, unit 0 the
    // square texture replacing, unit 1 the fog texture as a decal.
    const bool unit1 = (g_state.texture2DMask & 2) != 0;
    if (type != GL_UNSIGNED_SHORT || !TerrainRender::mXFVertices || g_state.blendEnabled ||
        g_state.textureUnits[0].envMode != GL_REPLACE ||
        (unit1 && g_state.textureUnits[1].envMode != GL_DECAL) || (g_state.texture2DMask & ~3u))
      gRecordFault = true;
    Recorded r;
    r.fan = mode == GL_TRIANGLE_FAN;
    r.square = g_pActiveTexture[0];
    r.fog = unit1 ? g_pActiveTexture[1] : nullptr;
    const U16* idx = static_cast<const U16*>(indices);
    for (GLsizei i = 0; i < count; i++)
      r.v.push_back(TerrainRender::mXFVertices[idx[i]]);
    gRecorded.push_back(std::move(r));
  }
  __real__Z17wiiglDrawElementsjijPKv(mode, count, type, indices);
}

namespace {
constexpr U32 kWidth = 640, kHeight = 480;
constexpr uint32_t kBackground = 0xFFFF00FFu;  // magenta: what no terrain pixel is

// Level `level` of a device texture as 0xAARRGGBB rows, from its big-endian tiles.
bool readLevel(const TWiiglTexture* t, U32 level, std::vector<uint32_t>& out) {
  const U32 w = texelLevelSide(t->width, level), h = texelLevelSide(t->height, level);
  const U8* base = t->data + wiiglGetOffsetToMip(t, level);
  const U32 tilesAcross = (w + 3) / 4;
  out.assign(size_t(w) * h, 0);
  auto five = [](U32 c) { return (c << 3) | (c >> 2); };
  for (U32 y = 0; y < h; y++)
    for (U32 x = 0; x < w; x++) {
      const U32 tile = (y / 4) * tilesAcross + x / 4, within = (y % 4) * 4 + x % 4;
      U32 a, r, g, b;
      if (t->gxFormat == 6) {  // RGBA8: a, r pairs then g, b pairs
        const U8* p = base + tile * 64;
        a = p[2 * within], r = p[2 * within + 1], g = p[32 + 2 * within],
        b = p[32 + 2 * within + 1];
      } else if (t->gxFormat == 5 || t->gxFormat == 4) {
        const U8* p = base + tile * 32 + 2 * within;
        const U32 v = U32(p[0]) << 8 | p[1];
        if (t->gxFormat == 4) {
          a = 255, r = five(v >> 11), g = ((v >> 5) & 63) << 2 | ((v >> 5) & 63) >> 4,
          b = five(v & 31);
        } else if (v & 0x8000) {
          a = 255, r = five((v >> 10) & 31), g = five((v >> 5) & 31), b = five(v & 31);
        } else {
          const U32 a3 = (v >> 12) & 7;
          a = (a3 << 5) | (a3 << 2) | (a3 >> 1), r = ((v >> 8) & 15) * 17,
          g = ((v >> 4) & 15) * 17, b = (v & 15) * 17;
        }
      } else {
        return false;
      }
      out[size_t(y) * w + x] = a << 24 | r << 16 | g << 8 | b;
    }
  return true;
}

int glFilter(U32 gx) {
  static const int kFilters[6] = {0x2600, 0x2601, 0x2700, 0x2701, 0x2702, 0x2703};
  return gx < 6 ? kFilters[gx] : 0x2601;
}

// The device texture as Mesa's, uploaded once per frame.
unsigned mesaTextureOf(const TWiiglTexture* t, std::map<const TWiiglTexture*, unsigned>& made) {
  if (!t)
    return 0;
  auto found = made.find(t);
  if (found != made.end())
    return found->second;
  TerrainMesaTexture m;
  m.w = int(t->width);
  m.h = int(t->height);
  m.minFilter = glFilter(t->minFilter);
  m.magFilter = glFilter(t->magFilter);
  m.wrapS = t->wrapS ? 0x2901 : 0x812F;  // GL_REPEAT : GL_CLAMP_TO_EDGE
  m.wrapT = t->wrapT ? 0x2901 : 0x812F;
  const U32 levels = m.minFilter >= 0x2700 ? t->maxLevel + 1 : 1;
  for (U32 l = 0; l < levels; l++) {
    std::vector<uint32_t> level;
    EXPECT_TRUE(readLevel(t, l, level)) << "texture format " << t->gxFormat;
    m.levels.push_back(std::move(level));
  }
  return made[t] = terrainMesaTexture(m);
}

// The "hills" field with one material, "rock", on every square (alpha map 255): the file the
// writer tool makes with the material slot and its map filled in.
std::string texturedHills() {
  const std::string hills = terWriter("hills");
  const size_t names = 1 + 2 * 65536 + 65536;
  if (hills.size() < names)
    return "";
  std::string out = hills.substr(0, names);
  out += char(4);
  out += "rock";
  out += std::string(7, '\0');
  out += std::string(65536, char(255));
  out += std::string(8, '\0');  // no scripts
  return out;
}

class TerrainMesaTest : public TerrainDeviceTest {};
}  // namespace

TEST_F(TerrainMesaTest, HillsFrameMatchesMesa) {
  KALVO_NEED_ORACLE(mesaInit(), "no software GL");
  TerrainRender::init();
  writeDiscFile("terrain/hills.ter", texturedHills());
  // A rock of smooth colour waves, so that s and t show in the picture.
  const std::string png =
      "import sys, math; sys.path.insert(0, 'tools'); import pngWriter; "
      "pngWriter.write('" +
      discPath("terrain/rock.png") +
      "', 64, 64, lambda x, y: (int(128 + 100 * math.sin(x * math.pi / 16)), "
      "int(128 + 100 * math.cos(y * math.pi / 8)), (4 * (x + y)) % 256), alpha=False)";
  ASSERT_EQ(system((std::string(KALVO_TEST_PYTHON) + " -c \"" + png + "\"").c_str()), 0);
  rescanDisc();
  TerrainBlock* block = addBlock("terrain/hills.ter");
  ASSERT_NE(block, nullptr);
  block->buildMaterialMap();
  ASSERT_NE(block->getBlender(), nullptr);

  // A view from a hill's foot across the field (yaw -45 degrees, pitched 0.3 rad): slopes near
  // and far, cut at the far distance of 500, and the background above them.
  const Point3F camera(-784, -784, 160);
  MatrixF cam(Point3F(0.3f, 0, -0.785f), camera);
  MatrixF view = cam;
  view.inverse();
  static FogVolume none[1] = {};
  SceneState state(nullptr, 1, -0.5, 0.5, -0.375, 0.375, 0.5, 2000, RectI(0, 0, 640, 480),
                   camera, view, 300, 500, ColorF{0.6f, 0.7f, 0.8f, 1}, 0, none,
                   TextureHandle(), 1.0f);
  // The renderer's fog texture (clear here: the client scene graph has no terrain of its own to
  // take heights from), bound on unit 1 as a decal in both pictures.
  gClientSceneGraph->buildFogTexture(&state);
  ASSERT_TRUE(gClientSceneGraph->getFogTexture().isValid());

  deviceClearFrame(GXColor{255, 0, 255, 255});
  wiiglMatrixMode(GL_PROJECTION);
  wiiglLoadIdentity();
  dglSetViewport(RectI(0, 0, kWidth, kHeight));
  dglSetFrustum(-0.5, 0.5, -0.375, 0.375, 0.5, 2000, false);
  wiiglMatrixMode(GL_MODELVIEW);
  view.mul(block->getRenderTransform());
  dglLoadMatrix(&view);
  wiiglClear(GL_DEPTH_BUFFER_BIT);
  wiiglEnable(GL_DEPTH_TEST);
  wiiglDepthFunc(GL_LEQUAL);
  F32 projection[16];
  wiiglGetFloatv(GL_PROJECTION_MATRIX, projection);
  MatrixF modelview;
  dglGetModelview(&modelview);

  TerrainRender::buildTextures(block, &state);
  gRecorded.clear();
  gRecordFault = false;
  gRecording = true;
  TerrainRender::renderBlock(block, &state);
  gRecording = false;
  wiiglDisable(GL_DEPTH_TEST);
  GXFlush();
  GXDrawDone();
  const golden::Picture engine = golden::frame();
  EXPECT_FALSE(gRecordFault) << "a draw of the frame was not a plain base pass";
  size_t fans = 0, lists = 0;
  for (const Recorded& r : gRecorded)
    (r.fan ? fans : lists)++;
  EXPECT_GT(fans, 100u);

  // Mesa's frame from the recorded primitives, in clip space through the same matrices.
  terrainMesaBegin(kBackground, int(kWidth), int(kHeight));
  std::map<const TWiiglTexture*, unsigned> made;
  std::vector<TerrainMesaVertex> vertices;
  for (const Recorded& r : gRecorded) {
    vertices.clear();
    for (const TerrainCacheVertex& c : r.v) {
      Point3F eye;
      modelview.mulP(c.pos, &eye);
      const F32 in[4] = {eye.x, eye.y, eye.z, 1};
      TerrainMesaVertex m;
      for (U32 row = 0; row < 4; row++) {
        F32 sum = 0;
        for (U32 k = 0; k < 4; k++)
          sum += projection[k * 4 + row] * in[k];
        m.clip[row] = sum;
      }
      // The GPU's 1/16 pixel: where the vertex lies in front of the eye, its window x and y.
      const F32 w = m.clip[3];
      if (w > 0.5f) {
        const double x = (m.clip[0] / w * 0.5 + 0.5) * kWidth;
        const double y = (m.clip[1] / w * 0.5 + 0.5) * kHeight;
        if (fabs(x) < 4 * kWidth && fabs(y) < 4 * kHeight) {
          m.clip[0] = F32((floor(x * 16 + 0.5) / 16 / kWidth * 2 - 1) * w);
          m.clip[1] = F32((floor(y * 16 + 0.5) / 16 / kHeight * 2 - 1) * w);
        }
      }
      m.st[0] = c.s;
      m.st[1] = c.t;
      m.fog[0] = c.fogU;
      m.fog[1] = c.fogV;
      vertices.push_back(m);
    }
    terrainMesaDraw(r.fan, vertices.data(), int(vertices.size()), mesaTextureOf(r.square, made),
                    mesaTextureOf(r.fog, made));
  }
  std::vector<uint32_t> color, depth;
  mesaRead(color, depth);
  terrainMesaDeleteTextures();

  double sum = 0;
  U32 covered = 0, coverageDiffers = 0, compared = 0;
  for (U32 y = 0; y < kHeight; y++)
    for (U32 x = 0; x < kWidth; x++) {
      const U8* e = engine.at(x, y);
      const uint32_t m = color[size_t(y) * 640 + x];
      const bool engineCovered = !(e[0] == 255 && e[1] == 0 && e[2] == 255);
      const bool mesaCovered = (m & 0xFFFFFF) != (kBackground & 0xFFFFFF);
      coverageDiffers += engineCovered != mesaCovered;
      if (!engineCovered || !mesaCovered)
        continue;
      covered++;
      const S32 d[3] = {S32(e[0]) - S32((m >> 16) & 255), S32(e[1]) - S32((m >> 8) & 255),
                        S32(e[2]) - S32(m & 255)};
      sum += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      compared++;
    }
  EXPECT_GT(covered, kWidth * kHeight / 4) << "the terrain covers a good part of the frame";
  EXPECT_LT(covered, kWidth * kHeight) << "and leaves background above the hills";
  EXPECT_EQ(coverageDiffers, 0u) << "pixels covered by one picture only";
  const double mse = compared ? sum / (compared * 3.0) : 0;
  const double psnr = mse == 0 ? 99.0 : 10.0 * log10(255.0 * 255.0 / mse);
  RecordProperty("psnr_db", std::to_string(psnr));
  EXPECT_GE(psnr, 35.0) << "expected a PSNR of at least 35 dB against Mesa, got " << psnr;
  TerrainRender::shutdown();
}
