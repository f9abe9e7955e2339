// The material blender and the square-texture cache on the real device and the GPU stand-in:
// blended images read back from the texture's tiles against the mix of the two source images
// (computed here from the sources' cells), the grid wrap, a square without material, the mip
// chain, and the cache's counters around a rebuilt neighbourhood.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <vector>

#include "../graphics/deviceStart.h"
#include "../graphics/goldenFrame.h"
#include "core/frameAllocator.h"
#include "graphics/dgl.h"
#include "graphics/gBitmap.h"
#include "graphics/textureManager.h"
#include "graphics/texelTiles.h"
#include "graphics/wiigl.h"
#include "graphics/wiigl_local.h"
#include "graphics/wiiglDevice.h"
#include "lighting/lightManager.h"
#include "scene/sceneGraph.h"
#include "scene/sceneHooks.h"
#include "scene/sceneState.h"
#include "terrain/blender.h"
#include "terrain/terrainRender.h"
#include "terrainTestEnv.h"

using namespace ttest;

namespace {
struct RGB {
  int r, g, b;
};

// Material m's colour in the cell (cx, cy) of its 8 x 8 cells (one cell per grid square).
RGB cellColour(int m, int cx, int cy) {
  return m == 0 ? RGB{40 + 24 * cx, 200 - 16 * cy, 90} : RGB{220 - 20 * cy, 60, 30 + 26 * cx};
}

// A 256 x 256 source of constant 32 x 32 cells: any sampling inside a cell gives its colour.
GBitmap* makeSource(int m) {
  GBitmap* bmp = new GBitmap(256, 256, false, GBitmap::RGB);
  for (U32 y = 0; y < 256; y++)
    for (U32 x = 0; x < 256; x++) {
      const RGB c = cellColour(m, int(x / 32), int(y / 32));
      U8* p = bmp->getAddress(x, y, 0);
      p[0] = U8(c.r);
      p[1] = U8(c.g);
      p[2] = U8(c.b);
    }
  bmp->extrudeMipLevels();
  return bmp;
}

// Texel (x, y) of a level of a device texture, from its big-endian 4 x 4 tiles.
RGB texel(const TWiiglTexture* t, U32 level, U32 x, U32 y) {
  const U32 w = texelLevelSide(t->width, level);
  const U8* base = t->data + wiiglGetOffsetToMip(t, level);
  const U32 tilesAcross = (w + 3) / 4;
  const U32 tile = (y / 4) * tilesAcross + x / 4;
  const U32 within = (y % 4) * 4 + x % 4;
  if (t->gxFormat == 6) {  // RGBA8: a, r pairs then g, b pairs
    const U8* p = base + tile * 64;
    return RGB{p[2 * within + 1], p[32 + 2 * within], p[32 + 2 * within + 1]};
  }
  const U8* p = base + tile * 32 + 2 * within;
  const U32 v = U32(p[0]) << 8 | p[1];
  auto expand5 = [](U32 c) { return int((c << 3) | (c >> 2)); };
  if (t->gxFormat == 4)  // RGB565
    return RGB{expand5(v >> 11), int(((v >> 5) & 63) << 2 | ((v >> 5) & 63) >> 4), expand5(v & 31)};
  if (v & 0x8000)  // RGB5A3, opaque
    return RGB{expand5((v >> 10) & 31), expand5((v >> 5) & 31), expand5(v & 31)};
  auto expand4 = [](U32 c) { return int(c * 17); };
  return RGB{expand4((v >> 8) & 15), expand4((v >> 4) & 15), expand4(v & 15)};
}

class TerrainBlendTest : public TerrainDeviceTest {};

// Two materials whose alpha maps are 128 and 127 everywhere, both present on every square but
// (5, 7): the image of a region is 128/255 of the first plus 127/255 of the second, cell by cell.
struct TwoMaterials {
  std::vector<U8> alpha0 = std::vector<U8>(65536, 128);
  std::vector<U8> alpha1 = std::vector<U8>(65536, 127);
  std::vector<GridSquare> flags = std::vector<GridSquare>(65536, GridSquare{0, 0, 0x18});
  GBitmap* sources[2] = {makeSource(0), makeSource(1)};
  Blender* blender;
  TwoMaterials() {
    flags[5 + 256 * 7].flags = 0;
    U8* maps[2] = {alpha0.data(), alpha1.data()};
    blender = new Blender(2, 5, maps, flags.data());
    for (int m = 0; m < 2; m++)
      blender->addSourceTexture(m, sources[m]);
  }
  ~TwoMaterials() {
    delete blender;
    delete sources[0];
    delete sources[1];
  }
};

// The square image a blend draws into. Like the renderer's blend bitmap, the picture stays the
// caller's (a texture of this kind does not take it): one, kept for the whole run.
TextureHandle makeTarget() {
  static const std::unique_ptr<GBitmap> bmp = [] {
    auto b = std::make_unique<GBitmap>(128, 128, true, GBitmap::RGB5551);
    b->numMipLevels = 5;
    return b;
  }();
  return TextureHandle(TextureManager::registerTexture(nullptr, bmp.get(), 5, true));
}
}  // namespace

TEST_F(TerrainBlendTest, BlendedImagesMixTheSources) {
  TwoMaterials materials;
  struct Case {
    int x, y, level;
  } cases[] = {
      {0, 0, 7},    // one pixel a square over the whole field
      {4, 4, 2},    // 32 x 32 pixels a square, square (5, 7) without material
      {254, 3, 2},  // x + 4 passes 256: squares 254, 255, 0, 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y) + " level " +
                 std::to_string(c.level));
    TextureHandle target = makeTarget();
    materials.blender->blend(target, c.x, c.y, c.level, nullptr);
    const TWiiglTexture* t = wiiglTextureOf(target.getGLName());
    ASSERT_NE(t, nullptr);
    const int p = 128 >> c.level;
    int worst = 0;
    for (int py = 0; py < 128; py++)
      for (int px = 0; px < 128; px++) {
        const int sx = (c.x + px / p) & 255, sy = (c.y + py / p) & 255;
        RGB want{0, 0, 0};
        if (!(sx == 5 && sy == 7)) {
          const RGB a = cellColour(0, sx & 7, sy & 7), b = cellColour(1, sx & 7, sy & 7);
          want = RGB{(a.r * 128 + b.r * 127) / 255, (a.g * 128 + b.g * 127) / 255,
                     (a.b * 128 + b.b * 127) / 255};
        }
        const RGB got = texel(t, 0, U32(px), U32(py));
        // Compared in the image's 5-bit channels.
        worst = std::max({worst, abs((got.r >> 3) - (want.r >> 3)),
                          abs((got.g >> 3) - (want.g >> 3)), abs((got.b >> 3) - (want.b >> 3))});
        if (sx == 5 && sy == 7) {
          ASSERT_EQ(got.r + got.g + got.b, 0) << px << ", " << py;
        }
      }
    EXPECT_LE(worst, 1);
  }
}

TEST_F(TerrainBlendTest, MipLevelsAreHalfSizeRedraws) {
  TwoMaterials materials;
  TextureHandle target = makeTarget();
  materials.blender->blend(target, 0, 0, 6, nullptr);
  const TWiiglTexture* t = wiiglTextureOf(target.getGLName());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->maxLevel, 4u);  // the last level is 8 x 8
  EXPECT_EQ(texelLevelSide(t->width, 4), 8u);
  int worst = 0;
  for (U32 y = 0; y < 8; y++)
    for (U32 x = 0; x < 8; x++) {
      int sum[3] = {0, 0, 0};
      for (U32 k = 0; k < 4; k++) {
        const RGB c = texel(t, 3, 2 * x + (k & 1), 2 * y + (k >> 1));
        sum[0] += c.r;
        sum[1] += c.g;
        sum[2] += c.b;
      }
      const RGB got = texel(t, 4, x, y);
      ASSERT_GT(got.r + got.g + got.b, 0);
      worst = std::max({worst, abs((got.r >> 3) - (sum[0] / 4 >> 3)),
                        abs((got.g >> 3) - (sum[1] / 4 >> 3)), abs((got.b >> 3) - (sum[2] / 4 >> 3))});
    }
  EXPECT_LE(worst, 1);
}

namespace {
// One frame of the block as its two render images draw it: a 90 degree view from `camera`
// (world space) turned by `pitch` radians about its x axis, inside the block's object transform.
struct Frame {
  TerrainBlock* block;
  SceneState* state = nullptr;
  U32 slotTextures = 0;    // frame-list textures after the traversal
  U32 linkedTextures = 0;  // textures linked to them for repeated blocks
  void draw(const Point3F& camera, F32 pitch) {
    MatrixF cam(Point3F(pitch, 0, 0), camera);
    MatrixF view = cam;
    view.inverse();
    static FogVolume none[1] = {};
    delete state;
    state = new SceneState(nullptr, 1, -1, 1, -0.75, 0.75, 1, 2000, RectI(0, 0, 640, 480), camera,
                           view, 400, 500, ColorF{0.5f, 0.5f, 0.5f, 1}, 0, none, TextureHandle(),
                           1.0f);
    wiiglMatrixMode(GL_PROJECTION);
    wiiglLoadIdentity();
    dglSetFrustum(-1, 1, -0.75, 0.75, 1, 2000);
    wiiglMatrixMode(GL_MODELVIEW);
    view.mul(block->getRenderTransform());
    dglLoadMatrix(&view);
    TerrainRender::buildTextures(block, state);
    slotTextures = linkedTextures = 0;
    for (AllocatedTexture* t = TerrainRender::mTextureFrameListHead.next;
         t != &TerrainRender::mTextureFrameListTail; t = t->next) {
      slotTextures++;
      for (AllocatedTexture* l = t->nextLink; l; l = l->nextLink)
        linkedTextures++;
    }
    TerrainRender::renderBlock(block, state);
  }
  ~Frame() { delete state; }
};

U32 cachedSlots(const RectI* only = nullptr) {
  U32 n = 0;
  for (U32 level = 2; level <= 6; level++) {
    const S32 side = 256 >> level;
    for (S32 i = 0; i < side * side; i++) {
      if (!TerrainRender::mTextureGridPtr[level - 2][i])
        continue;
      const S32 x = (i % side) << level, y = (i / side) << level, size = 1 << level;
      if (!only || (x < only->point.x + only->extent.x && only->point.x < x + size &&
                    y < only->point.y + only->extent.y && only->point.y < y + size))
        n++;
    }
  }
  return n;
}

TerrainBlock* addRippleBlock(bool tile, S32 squareSize = 8) {
  writeDiscFile("terrain/ripple.ter", terWriter("ripple"));
  // The tests run in the source folder (as terWriter does).
  const std::string png = "import sys; sys.path.insert(0, 'tools'); import pngWriter; "
                          "pngWriter.write('" +
                          discPath("terrain/rock.png") +
                          "', 32, 32, lambda x, y: (200, 120, 40), alpha=False)";
  EXPECT_EQ(system((std::string(KALVO_TEST_PYTHON) + " -c \"" + png + "\"").c_str()), 0);
  rescanDisc();
  TerrainBlock* block = addBlock("terrain/ripple.ter", squareSize, tile);
  if (block)
    block->buildMaterialMap();  // the blender, now that textures exist
  return block;
}
}  // namespace

TEST_F(TerrainBlendTest, CacheRebuildsOnlyWhatWasDropped) {
  TerrainRender::init();
  TerrainBlock* block = addRippleBlock(true);
  ASSERT_NE(block, nullptr);
  ASSERT_NE(block->getBlender(), nullptr);
  Frame frame{block};
  // Over the middle of the block (world origin: square 128, 128).
  const Point3F camera(4, 4, 60);
  frame.draw(camera, -1.4f);
  const S32 built = TerrainRender::mDynamicTextureCount;
  EXPECT_GT(built, 0);
  EXPECT_EQ(U32(built), cachedSlots());
  frame.draw(camera, -1.4f);
  EXPECT_EQ(TerrainRender::mDynamicTextureCount, built);  // the same view builds nothing
  EXPECT_EQ(TerrainRender::mStaticTextureCount, 2 * built);  // drawn twice, kept twice

  // Square (128, 128) and its eight neighbours: the textures covering them are built again.
  const RectI grown(127, 127, 3, 3);
  const U32 dropped = cachedSlots(&grown);
  EXPECT_GT(dropped, 0u);
  TerrainRender::flushCacheRect(RectI(128, 128, 1, 1));
  EXPECT_EQ(cachedSlots(), U32(built) - dropped);
  frame.draw(camera, -1.4f);
  EXPECT_EQ(TerrainRender::mDynamicTextureCount, built + S32(dropped));

  // flushCache drops all of them.
  TerrainRender::flushCache();
  EXPECT_EQ(cachedSlots(), 0u);
  frame.draw(camera, -1.4f);
  EXPECT_EQ(TerrainRender::mDynamicTextureCount, 2 * built + S32(dropped));
  TerrainRender::shutdown();
}

TEST_F(TerrainBlendTest, RepeatedBlocksShareTheirSlotImages) {
  TerrainRender::init();
  // Blocks of 256 units: the view reaches over several repeats, which meet the same
  // block-local squares again.
  TerrainBlock* block = addRippleBlock(true, 1);
  ASSERT_NE(block, nullptr);
  Frame frame{block};
  frame.draw(Point3F(0, 0, 200), -1.5f);
  EXPECT_GT(frame.linkedTextures, 0u);
  // One image for every block-local slot, however many blocks drew it.
  EXPECT_EQ(U32(TerrainRender::mDynamicTextureCount), frame.slotTextures);
  EXPECT_EQ(U32(TerrainRender::mDynamicTextureCount), cachedSlots());
  TerrainRender::shutdown();
}

// A frame whose records would pass the end of the frame allocator stops emitting chunks with one
// warning, draws what it emitted and gives the memory back.
TEST_F(TerrainBlendTest, FullFrameAllocatorCutsTheFrameShort) {
  TerrainRender::init();
  TerrainBlock* block = addRippleBlock(true);
  ASSERT_NE(block, nullptr);
  Frame frame{block};
  const Point3F camera(4, 4, 150);
  frame.draw(camera, -1.4f);
  const U32 whole = TerrainRender::mChunkCount;
  const U32 size = FrameAllocator::getHighWaterMark();
  // Room for the batch buffers and a few dozen chunks.
  FrameAllocator::startUp(U32(sizeof(TerrainCacheVertex)) * TerrainRender::MaxBatchVertices +
                          2 * TerrainRender::MaxBatchIndices + 8 * 1024);
  tapOn();
  frame.draw(camera, -1.4f);
  frame.draw(camera, -1.4f);
  tapOff();
  const U32 cut = TerrainRender::mChunkCount;
  EXPECT_EQ(FrameAllocator::getWaterMark(), 0u);
  FrameAllocator::startUp(size);
  EXPECT_GT(cut, 0u);
  EXPECT_LT(cut, whole);
  EXPECT_EQ(countPrinted("TerrainRender: the frame allocator is full; the rest of this frame's "
                         "terrain is not drawn"),
            2u);  // once for each frame
  TerrainRender::shutdown();
}

// The block's two images through the scene state's own drawing: the traversal's image (sort type
// 0) draws before the drawing's (sort type 2), so the frame's textures are built and then drawn.
TEST_F(TerrainBlendTest, TraversalImageDrawsFirst) {
  TerrainRender::init();
  TerrainBlock* block = addRippleBlock(true);
  ASSERT_NE(block, nullptr);
  const Point3F camera(4, 4, 60);
  MatrixF view(Point3F(1.4f, 0, 0), camera);
  view.inverse();
  static FogVolume none[1] = {};
  SceneState state(nullptr, 1, -1, 1, -0.75, 0.75, 1, 2000, RectI(0, 0, 640, 480), camera, view,
                   400, 500, ColorF{0.5f, 0.5f, 0.5f, 1}, 0, none, TextureHandle(), 1.0f);
  state.getBaseZoneState().frustum[0] = -1;
  state.getBaseZoneState().frustum[1] = 1;
  state.getBaseZoneState().frustum[2] = -0.75;
  state.getBaseZoneState().frustum[3] = 0.75;
  state.getBaseZoneState().viewport = RectI(0, 0, 640, 480);
  state.enableTerrainOverride();
  wiiglMatrixMode(GL_MODELVIEW);
  dglLoadMatrix(&view);
  block->prepRenderImage(&state, 1, 0, false);
  ASSERT_EQ(state.getNumOpaqueImages(), 2u);
  state.sortRenderImages();
  state.renderCurrentImages();
  EXPECT_GT(TerrainRender::mDynamicTextureCount, 0);
  EXPECT_EQ(TerrainRender::mStaticTextureCount, TerrainRender::mDynamicTextureCount);
  EXPECT_EQ(TerrainRender::mTextureFrameListHead.next, &TerrainRender::mTextureFrameListTail);
  TerrainRender::shutdown();
}

// The light map texture of blended dynamic lighting holds what the console's device makes of
// the light map: each lexel (blue 15-11, green 10-6, red 5-1, 1 in bit 0, as the lighting
// stores it) rearranged to alpha 15, red 14-10, green 9-5, blue 4-0, the layout in which the
// console's device reads a 16-bit texel: read back from the texture's tiles, every texel has
// that colour.
TEST_F(TerrainBlendTest, LightMapTextureHoldsTheConsolesTexels) {
  TerrainBlock* block = addRippleBlock(true);
  ASSERT_NE(block, nullptr);
  if (!block->lightMap)
    block->lightMap = new GBitmap(TerrainBlock::LightMapSize, TerrainBlock::LightMapSize, false,
                                  GBitmap::RGB5551);
  U16* lexels = reinterpret_cast<U16*>(block->lightMap->getWritableBits(0));
  const U32 side = TerrainBlock::LightMapSize;
  auto lexel = [](U32 i) {
    const U32 red = i % 31, green = (i / 31) % 29, blue = (i * 7 + 3) % 32;
    return U16(blue << 11 | green << 6 | red << 1 | 1);
  };
  for (U32 i = 0; i < side * side; i++)
    lexels[i] = lexel(i);
  block->dropLightMapSource();
  block->makeLightMapSource();
  const TWiiglTexture* t = wiiglTextureOf(block->mLightMapTex.getGLName());
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->width, side);
  auto expand5 = [](U32 c) { return int((c << 3) | (c >> 2)); };
  U32 wrong = 0;
  for (U32 y = 0; y < side; y++)
    for (U32 x = 0; x < side; x++) {
      const U16 p = lexel(x + side * y);
      const U32 console = ((p >> 11) & 0x1F) | (((p >> 6) & 0x1F) << 5) |
                          (((p >> 1) & 0x1F) << 10) | ((p & 1) << 15);
      const RGB want{expand5((console >> 10) & 31), expand5((console >> 5) & 31),
                     expand5(console & 31)};
      const RGB got = texel(t, 0, x, y);
      if ((got.r != want.r || got.g != want.g || got.b != want.b) && wrong++ < 5)
        ADD_FAILURE() << "texel " << x << ", " << y << ": " << got.r << " " << got.g << " "
                      << got.b << ", the console's " << want.r << " " << want.g << " " << want.b;
    }
  EXPECT_EQ(wrong, 0u);
  block->dropLightMapSource();
}

// Blended dynamic lighting's base pass on the device: the square texture times twice the light
// map's colour, read through the rearranged light-map texture. A one-colour light map of
// distinct channels (red 16, green 8, blue 24 of 31) over the rock of one colour: the centre of
// a view down is the rock times 2 x the lexel, channel by channel (red and blue exchanged in the
// light map would show). With the device's capabilities (multitexturing: the exposure combine).
TEST_F(TerrainBlendTest, BlendedBasePassTakesTheLightMap) {
  const GLState caps = gGLState;
  GL_Init();
  LightingHooks::Table table{};
  table.setupExposureRendering = LightManager::qvSetupExposureRendering;
  table.resetExposureRendering = LightManager::qvResetExposureRendering;
  table.allowBlendedTerrainDynamicLighting = [] { return true; };
  TerrainRender::init();
  TerrainBlock* block = addRippleBlock(true);
  ASSERT_NE(block, nullptr);
  if (!block->lightMap)
    block->lightMap = new GBitmap(TerrainBlock::LightMapSize, TerrainBlock::LightMapSize, false,
                                  GBitmap::RGB5551);
  const U32 red = 16, green = 8, blue = 24;
  U16* lexels = reinterpret_cast<U16*>(block->lightMap->getWritableBits(0));
  for (U32 i = 0; i < TerrainBlock::LightMapSize * TerrainBlock::LightMapSize; i++)
    lexels[i] = U16(blue << 11 | green << 6 | red << 1 | 1);

  auto centre = [&](bool blended) {
    LightingHooks::install(blended ? &table : nullptr);
    const Point3F camera(4, 4, 60);
    MatrixF view(Point3F(0.8f, 0, 0), camera);
    view.inverse();
    static FogVolume none[1] = {};
    SceneState state(nullptr, 1, -1, 1, -0.75, 0.75, 1, 2000, RectI(0, 0, 640, 480), camera,
                     view, 400, 500, ColorF{0.5f, 0.5f, 0.5f, 1}, 0, none, TextureHandle(), 1.0f);
    gClientSceneGraph->buildFogTexture(&state);  // clear: no fog here
    wiiglMatrixMode(GL_PROJECTION);
    wiiglLoadIdentity();
    dglSetViewport(RectI(0, 0, 640, 480));
    dglSetFrustum(-1, 1, -0.75, 0.75, 1, 2000, false);
    wiiglMatrixMode(GL_MODELVIEW);
    view.mul(block->getRenderTransform());
    dglLoadMatrix(&view);
    wiiglClearColor(1, 0, 1, 1);
    wiiglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    wiiglEnable(GL_DEPTH_TEST);
    wiiglDepthFunc(GL_LEQUAL);
    TerrainRender::buildTextures(block, &state);
    TerrainRender::renderBlock(block, &state);
    wiiglDisable(GL_DEPTH_TEST);
    GXFlush();
    GXDrawDone();
    const golden::Picture frame = golden::frame();
    const U8* p = frame.at(320, 240);
    LightingHooks::install(nullptr);
    return RGB{p[0], p[1], p[2]};
  };
  const RGB plain = centre(false);
  EXPECT_NEAR(plain.r, 200, 8);  // the rock
  EXPECT_NEAR(plain.g, 120, 8);
  EXPECT_NEAR(plain.b, 40, 8);
  // The first frame in the other mode drops the light-map texture the traversal made (the
  // permission changed); the next one draws with it.
  centre(true);
  const RGB lit = centre(true);
  auto expand5 = [](U32 c) { return F32((c << 3) | (c >> 2)) / 255.0f; };
  EXPECT_NEAR(lit.r, std::min(255.0f, F32(plain.r) * 2 * expand5(red)), 8);
  EXPECT_NEAR(lit.g, F32(plain.g) * 2 * expand5(green), 8);
  EXPECT_NEAR(lit.b, F32(plain.b) * 2 * expand5(blue), 8);
  TerrainRender::shutdown();
  gGLState = caps;
}
