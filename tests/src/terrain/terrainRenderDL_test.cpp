// The display-list terrain renderer on the device and the GPU stand-in, against the main
// renderer: the "hills" (no material: drawn untextured) from three poses whose views hold only
// terrain, over a magenta fill. Any magenta pixel in the display-list frame is a crack or a
// missing chunk. Lists are recorded once per level and fog use and replayed by later frames;
// the vertex caches restart before passing their end.
#include <algorithm>
#include <set>

#include "../graphics/deviceStart.h"
#include "../graphics/goldenFrame.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "scene/sceneGraph.h"
#include "scene/sceneState.h"
#include "terrain/terrainRender.h"
#include "terrainTestEnv.h"

using namespace ttest;

namespace {
class TerrainRenderDLTest : public TerrainDeviceTest {};

struct Pose {
  Point3F camera;
  F32 pitch;
  F32 visible;  // visible distance
};

// Draws one frame with either renderer; the number of magenta pixels left.
U32 drawFrame(TerrainBlock* block, const Pose& pose, bool displayLists) {
  MatrixF view(Point3F(pose.pitch, 0, 0), pose.camera);
  view.inverse();
  static FogVolume none[1] = {};
  SceneState state(nullptr, 1, -1, 1, -0.75, 0.75, 1, 2000, RectI(0, 0, 640, 480), pose.camera,
                   view, pose.visible - 100, pose.visible, ColorF{0.5f, 0.5f, 0.5f, 1}, 0, none, TextureHandle(), 1.0f);
  gClientSceneGraph->buildFogTexture(&state);
  wiiglMatrixMode(GL_PROJECTION);
  wiiglLoadIdentity();
  dglSetViewport(RectI(0, 0, 640, 480));
  dglSetFrustum(-1, 1, -0.75, 0.75, 1, 2000, false);
  wiiglMatrixMode(GL_MODELVIEW);
  view.mul(block->getRenderTransform());
  dglLoadMatrix(&view);
  // The copy's clear writes depth only while depth updates are on.
  wiiglEnable(GL_DEPTH_TEST);
  wiiglDepthMask(1);
  wiiglUpdateDepthTest();
  GXSetCopyClear(GXColor{255, 0, 255, 255}, g_state.clearDepth);
  GXSetDispCopySrc(0, 0, 640, 480);
  GXSetDispCopyDst(640, 480);
  static void* dest = wiiglGpuAlloc(640 * 480 * 2);
  GXCopyDisp(dest, GX_TRUE);
  wiiglEnable(GL_DEPTH_TEST);
  wiiglDepthFunc(GL_LEQUAL);
  if (displayLists) {
    TerrainRender::renderBlockWii(block, &state);
  } else {
    TerrainRender::buildTextures(block, &state);
    TerrainRender::renderBlock(block, &state);
  }
  wiiglDisable(GL_DEPTH_TEST);
  GXFlush();
  GXDrawDone();
  const golden::Picture frame = golden::frame();
  U32 magenta = 0;
  for (U32 y = 0; y < frame.height; y++)
    for (U32 x = 0; x < frame.width; x++) {
      const U8* p = frame.at(x, y);
      magenta += p[0] > 200 && p[1] < 60 && p[2] > 200;
    }
  return magenta;
}
}  // namespace

TEST_F(TerrainRenderDLTest, HillsWithoutCracksAndListsRecordedOnce) {
  TerrainRender::init();
  writeDiscFile("terrain/hillsDL.ter", terWriter("hills"));
  TerrainBlock* block = addBlock("terrain/hillsDL.ter", 8, true);
  ASSERT_NE(block, nullptr);
  TerrainRender::init(block);
  ASSERT_NE(TerrainRender::mTerrainVertex, nullptr);
  // Grid point (3, 5) and the repeated last column.
  const TerrainVertex& v = TerrainRender::mTerrainVertex[3 + 257 * 5];
  EXPECT_EQ(v.x, 24.0f);
  EXPECT_EQ(v.y, 40.0f);
  EXPECT_EQ(v.z, F32(*block->getHeightAddress(3, 5)) / 32.0f);
  EXPECT_EQ(TerrainRender::mTerrainVertex[256 + 257 * 5].z, F32(*block->getHeightAddress(0, 5)) / 32.0f);

  // World (0, 0) is the valley between the four hills (peaks 625 at +-512, +-512).
  const Pose poses[] = {
      {Point3F(0, 0, 400), 1.5f, 1000},         // down on the valley floor
      {Point3F(-512, -512, 700), 1.3f, 2000},   // down on a peak
      {Point3F(512, 100, 200), 0.9f, 1000},     // towards the hillside, close
  };
  for (const Pose& pose : poses) {
    SCOPED_TRACE(pose.camera.y);
    ASSERT_EQ(drawFrame(block, pose, false), 0u);  // the view holds only terrain
    // The first frames morph to their levels (a chunk is at most one level above its
    // neighbours' of the frame before, so coarse levels spread over frames); a settled frame
    // records nothing.
    for (S32 settle = 0; settle < TerrainRender::DLLevels; settle++)
      EXPECT_EQ(drawFrame(block, pose, true), 0u) << "frame " << settle;
    const U32 built = TerrainRender::mListsBuilt;
    const U32 calls = TerrainRender::mListCalls;
    EXPECT_EQ(drawFrame(block, pose, true), 0u);
    EXPECT_EQ(TerrainRender::mListsBuilt, built);  // replayed, not recorded again
    EXPECT_EQ(TerrainRender::mListCalls - calls, U32(TerrainRender::mRenderHeaderCount));
    EXPECT_GT(TerrainRender::mRenderHeaderCount, 0);
  }
  // A grazing view with the sky between the hills: the silhouettes agree but for the far cut,
  // made on chunks of 16 x 16 squares instead of 4 x 4.
  const Pose grazing{Point3F(512, 100, 200), 0.2f, 1000};
  const U32 sky = drawFrame(block, grazing, false);
  for (S32 frame = 0; frame <= TerrainRender::DLLevels; frame++) {
    const U32 skyLists = drawFrame(block, grazing, true);
    EXPECT_GT(skyLists, 10000u);
    EXPECT_NEAR(F64(skyLists), F64(sky), 640.0 * 480.0 / 100.0) << "frame " << frame;
  }
  drawFrame(block, poses[2], true);

  // The close view mixes levels, so chunk edges of different steps were drawn.
  std::set<S32> levels;
  for (S32 i = 0; i < TerrainRender::mRenderHeaderCount; i++)
    levels.insert(TerrainRender::mRenderHeader[i].level);
  EXPECT_GE(levels.size(), 2u);
  // At most one list per level and fog use.
  EXPECT_LE(TerrainRender::mListsBuilt, U32(2 * TerrainRender::DLLevels));
  EXPECT_GE(TerrainRender::mListsBuilt, 2u);
  TerrainRender::destroy();
  EXPECT_EQ(TerrainRender::mTerrainVertex, nullptr);
  TerrainRender::shutdown();
}

TEST_F(TerrainRenderDLTest, VertexCachesRestartBeforeTheirEnd) {
  struct Case {
    S32 index, count, first, after;
  } cases[] = {
      {0, 289, 0, 289},
      {9711, 289, 9711, 10000},  // exactly up to the end
      {9712, 289, 0, 289},       // would pass entry 10,000
      {10000, 1, 0, 1},
  };
  for (const Case& c : cases) {
    S32 index = c.index;
    EXPECT_EQ(TerrainRender::takeCacheEntries(&index, c.count), c.first) << c.index;
    EXPECT_EQ(index, c.after) << c.index;
  }
}
