// Shape shadows: the generic disc, the global detail level and the quality tables, preparing over
// the demo ground (a client TSStatic receiving shadows) with the demo crate as caster, the
// partition of a square shadow, the redraw rule, and the drawing through the device read back
// from the frame buffer.
#include <math.h>

#include <vector>

#include "../../graphics/deviceStart.h"
#include "game/objects/objectShadows.h"
#include "game/objects/shadow.h"
#include "graphics/dgl.h"
#include "graphics/gBitmap.h"
#include "graphics/wiigl.h"
#include "platform/platform.h"
#include "scene/lightManager.h"
#include "sdk/gx/gx.h"
#include "shapes/tsMesh.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"
#include "staticTestWorld.h"

namespace {

const Point3F kDown(0, 0, -1);

class ShadowTest : public StaticWorld {
protected:
  void SetUp() override {
    StaticWorld::SetUp();
    ground = makeStatic("ground.dts", Point3F(0, 0, 0), true);
    ASSERT_NE(ground, nullptr);
    crate = makeStatic("crate.dts", Point3F(0, 0, 0), true, false);
    ASSERT_NE(crate, nullptr);
  }
  // The distance at which the crate's radius projects to `pixels`.
  F32 distanceFor(F32 pixels) const { return 320.0f * crate->getShape()->radius / pixels; }
  // prepare from over the crate, straight down, unit scale, no fog.
  bool prepare(Shadow& s, F32 dist, F32 fog = 0.0f) {
    return s.prepare(Point3F(0, 0, 1), kDown, 10.0f, Point3F(1, 1, 1), dist, fog,
                     crate->getShapeInstance());
  }

  TSStatic* ground = nullptr;
  TSStatic* crate = nullptr;
};

TEST_F(ShadowTest, GenericBitmapIsASoftDiscOf180) {
  GBitmap* bitmap = Shadow::generateGenericShadowBitmap(32);
  ASSERT_EQ(bitmap->getWidth(), 32u);
  ASSERT_EQ(bitmap->internalFormat, GBitmap::Luminance);
  const U8* bits = bitmap->getBits();
  EXPECT_EQ(bits[16 * 32 + 16], 180) << "the centre";
  EXPECT_EQ(bits[0], 0) << "a corner, outside the disc";
  EXPECT_EQ(bits[16 * 32 + 0], 0) << "d = 1 on the left edge";
  for (S32 j = 0; j < 32; j++) {
    const F32 d = F32((j - 16) * (j - 16) + 4 * 4) / 256.0f;  // row 20
    const S32 want = d > 0.99f ? 0 : S32(180.0f - 180.0f * d);
    EXPECT_EQ(bits[20 * 32 + j], want) << "row 20, column " << j;
  }
  delete bitmap;
}

TEST_F(ShadowTest, GlobalDetailLevelSetsTheStatics) {
  const struct {
    F32 level;
    S32 detailMin;
    F32 smallest;
  } cases[] = {{0.49f, 3, 7}, {0.5f, 2, 7}, {0.7f, 2, 7}, {0.71f, 2, 6}, {0.2f, 3, 10},
               {0.3f, 3, 9},  {0.4f, 3, 8}, {1.0f, 2, 6}};
  for (const auto& c : cases) {
    Shadow::setGlobalShadowDetailLevel(c.level);
    EXPECT_EQ(Shadow::smShapeDetailMin, c.detailMin) << "level " << c.level;
    EXPECT_EQ(Shadow::smSmallestVisibleSize, c.smallest) << "level " << c.level;
    EXPECT_FLOAT_EQ(Shadow::smShapeDetailScale, 0.5f * c.level + 0.5f) << "level " << c.level;
    EXPECT_FLOAT_EQ(Shadow::smLightDirSkew, 0.85f * (1 - c.level)) << "level " << c.level;
  }
}

TEST_F(ShadowTest, QualityIsClampedAndWrittenBack) {
  const struct {
    S32 set, want;
  } cases[] = {{9, 6}, {-1, 0}, {3, 3}, {6, 6}};
  for (const auto& c : cases) {
    LightPrefs::qvDynamicShadowQuality = c.set;
    Shadow s;
    EXPECT_EQ(s.getQuality(), c.want) << "quality " << c.set;
    EXPECT_EQ(LightPrefs::qvDynamicShadowQuality, c.want) << "written back for " << c.set;
    EXPECT_EQ(s.getPixelSizeDetails(), Shadow::qvShadowDetailList[c.want]) << c.set;
    // A later change of the setting is picked up.
    LightPrefs::qvDynamicShadowQuality = 2;
    s.detectShadowDetailSizeChange();
    EXPECT_EQ(s.getPixelSizeDetails(), Shadow::qvShadowDetailList[2]) << c.set;
  }
}

TEST_F(ShadowTest, TableRowsByProjectedSizeAndDistance) {
  Shadow s;  // quality 0: the Highest table
  const struct {
    F32 size;
    S32 bitmap;
    U32 interval;
    bool generic;
  } rows[] = {{25, 128, 10, false}, {24.9f, 64, 20, false}, {130, 256, 5, false},
              {4, 0, 0, true},      {0, 0, 0, true}};
  for (const auto& r : rows) {
    const Shadow::PixelSizeDetail* p = nullptr;
    s.findPixelSizeDetail(r.size, &p);
    EXPECT_EQ(p->bitmapSize, r.bitmap) << "size " << r.size;
    EXPECT_EQ(p->updateInterval, r.interval) << "size " << r.size;
    EXPECT_EQ(p->generic, r.generic) << "size " << r.size;
  }
  // Distances: the rows' own values at their distances, linear in between, the last beyond.
  const struct {
    F32 dist, dirSkew, lenSkew;
  } dists[] = {{0, 0, 0}, {100, 0, 0}, {300, 0.5f, 0.25f}, {750, 1, 0.6f}, {5000, 1, 0.7f}};
  for (const auto& d : dists) {
    Shadow::DistanceDetail out;
    s.findDistanceDetail(d.dist, &out);
    EXPECT_NEAR(out.lightDirSkew, d.dirSkew, 1e-6) << "distance " << d.dist;
    EXPECT_NEAR(out.shadowLenSkew, d.lenSkew, 1e-6) << "distance " << d.dist;
  }
}

// The ground is two triangles split along its diagonal x = y: a square off it is one piece; one
// round the origin has its corners on the diagonal (its clipped triangles repeat a corner) and is
// two pieces, not none.
TEST_F(ShadowTest, SquareShadowOverFlatGroundIsOnePolygonWithCornerCoordinates) {
  Shadow across;
  across.buildPartition(Point3F(0, 0, 1), kDown, 2.0f, 10.0f);
  ASSERT_EQ(across.getPartition().size(), 2u) << "the square across the diagonal";
  EXPECT_EQ(across.getPartition()[0].vertexCount + across.getPartition()[1].vertexCount, 6u);
  Shadow s;
  s.buildPartition(Point3F(8, -7, 1), kDown, 2.0f, 10.0f);
  ASSERT_EQ(s.getPartition().size(), 1u);
  const ClippedPolyList::Poly& poly = s.getPartition()[0];
  ASSERT_EQ(poly.vertexCount, 4u);
  for (U32 i = 0; i < 4; i++) {
    const Point3F& v = s.getPartitionVerts()[poly.vertexStart + i];
    const Point2F& uv = s.getTexCoords()[poly.vertexStart + i];
    EXPECT_NEAR(mFabs(v.x), 2.0f, 1e-4) << "corner " << i;
    EXPECT_NEAR(mFabs(v.z), 2.0f, 1e-4) << "corner " << i;
    EXPECT_NEAR(v.y, 1.0f, 1e-4) << "corner " << i << ": the ground one unit below the origin";
    EXPECT_FLOAT_EQ(uv.x, 0.5f + 0.5f * v.x / 2.0f) << "corner " << i;
    EXPECT_FLOAT_EQ(uv.y, 0.5f + 0.5f * v.z / 2.0f) << "corner " << i;
    EXPECT_TRUE(uv.x < 0.01f || uv.x > 0.99f) << "corner " << i;
    // Back in the world: on the ground, within the square round (8, -7).
    Point3F w;
    s.getLightToWorld().mulP(v, &w);
    EXPECT_NEAR(w.z, 0.0f, 1e-4) << "corner " << i;
    EXPECT_NEAR(mFabs(w.x - 8.0f), 2.0f, 1e-4) << "corner " << i;
    EXPECT_NEAR(mFabs(w.y + 7.0f), 2.0f, 1e-4) << "corner " << i;
  }
}

TEST_F(ShadowTest, ReceiversNeedReceiveShadowsAndCollision) {
  const struct {
    bool receive, collision;
    U32 polygons;
  } cases[] = {{true, true, 1}, {false, true, 0}, {true, false, 0}};
  for (const auto& c : cases) {
    ground->receiveShadows = c.receive;
    if (!c.collision)
      ground->disableCollision();
    Shadow s;
    s.buildPartition(Point3F(8, -7, 1), kDown, 2.0f, 10.0f);
    EXPECT_EQ(s.getPartition().size(), c.polygons)
        << "receiveShadows " << c.receive << ", collision " << c.collision;
    if (!c.collision)
      ground->enableCollision();
  }
  // The crate (no receiver) and the ground far below the reach of the shadow: nothing.
  ground->receiveShadows = true;
  Shadow s;
  s.buildPartition(Point3F(0, 0, 30), kDown, 2.0f, 10.0f);
  EXPECT_TRUE(s.getPartition().empty());
}

TEST_F(ShadowTest, VertexColoursFadeFromRangeNearToFar) {
  const struct {
    F32 rangeNear, rangeFar, fade, fog, want;
  } cases[] = {
      {0.3f, 0.3f, 1, 0, 0.5f},     // an empty range: t = 0, full strength
      {0, 2, 1, 0, 0.25f},          // the ground at depth 1: half way
      {0, 2, 0.5f, 0.5f, 0.0625f},  // the record's fade and the fog
      {2, 4, 1, 0, 0.5f},           // before the range: t clamped to 0
      {0, 0.5f, 1, 0, 0.0f},        // beyond it: t clamped to 1
  };
  for (const auto& c : cases) {
    Shadow s;
    s.setRadius(2.0f);
    s.setShadowRange(c.rangeNear, c.rangeFar);
    qvObjectShadows::qvCurrentFade = c.fade;
    ASSERT_TRUE(prepare(s, distanceFor(60), c.fog)) << c.rangeNear << " " << c.rangeFar;
    for (const Point4F& colour : s.getVertexColors()) {
      EXPECT_NEAR(colour.x, c.want, 1e-6) << c.rangeNear << " " << c.rangeFar;
      EXPECT_EQ(colour.w, colour.x);
    }
  }
}

TEST_F(ShadowTest, TooSmallOrFadedOrRadiusZeroDrawsNothing) {
  // The threshold is the 6 pixels of the global detail (the crate's own is smaller).
  Shadow s;
  s.setRadius(2.0f);
  s.setShadowRange(0.3f, 0.3f);  // t = 0: the colour is the fog factor alone
  EXPECT_FALSE(prepare(s, distanceFor(5.9f))) << "below the threshold";
  EXPECT_FALSE(prepare(s, distanceFor(6.02f))) << "a size fade of 0.993";
  ASSERT_TRUE(prepare(s, distanceFor(6.1f))) << "a size fade of 0.967";
  // The size fade stands in for a smaller fog amount: colour (1 - fade) x 0.5.
  const F32 fade = 2.0f * (6.0f / 6.1f - 0.5f);
  EXPECT_NEAR(s.getVertexColors()[0].x, (1.0f - fade) * 0.5f, 1e-3);

  // A shape with empty bounds: no shadow, no partition.
  Shadow none;
  none.setRadius(0.0f);
  EXPECT_FALSE(prepare(none, distanceFor(60)));
  EXPECT_EQ(none.getPartitionBuilds(), 0u);
  EXPECT_TRUE(none.getPartition().empty());
}

TEST_F(ShadowTest, StillShadowKeepsItsPartitionAndRedrawsOnlyOnSizeOrFilterChange) {
  LightPrefs::qvDynamicShadowQuality = 2;  // Medium: 64 plain from 7, 128 filtered from 25
  Shadow still;
  still.setRadius(2.0f);
  still.setMoving(false);
  still.setAnimating(false);
  ASSERT_TRUE(prepare(still, distanceFor(15)));
  EXPECT_TRUE(still.needBitmap()) << "the first bitmap";
  EXPECT_EQ(still.getBitmapSize(), 64);
  EXPECT_EQ(still.getFiltered(), 0);
  Platform::advanceTime(1000);
  ASSERT_TRUE(prepare(still, distanceFor(15)));
  EXPECT_FALSE(still.needBitmap()) << "not animating: no redraw when due";
  // Lowest: 64 filtered from 25 pixels: the same size, another filter.
  LightPrefs::qvDynamicShadowQuality = 4;
  ASSERT_TRUE(prepare(still, distanceFor(60)));
  EXPECT_TRUE(still.needBitmap()) << "the filter changed";
  EXPECT_EQ(still.getFiltered(), 1);
  ASSERT_TRUE(prepare(still, distanceFor(60)));
  EXPECT_FALSE(still.needBitmap());
  // High: 256 from 130 pixels.
  LightPrefs::qvDynamicShadowQuality = 1;
  ASSERT_TRUE(prepare(still, distanceFor(200)));
  EXPECT_TRUE(still.needBitmap()) << "the size changed";
  EXPECT_EQ(still.getBitmapSize(), 256);
  EXPECT_EQ(still.getPartitionBuilds(), 1u) << "a still shadow keeps its first partition";

  // An animating one redraws once its row's interval (20 ms at 60 pixels) has passed.
  Shadow moving;
  moving.setRadius(2.0f);
  ASSERT_TRUE(prepare(moving, distanceFor(60)));
  EXPECT_TRUE(moving.needBitmap());
  ASSERT_TRUE(prepare(moving, distanceFor(60)));
  EXPECT_FALSE(moving.needBitmap()) << "not due yet";
  Platform::advanceTime(21);
  ASSERT_TRUE(prepare(moving, distanceFor(60)));
  EXPECT_TRUE(moving.needBitmap()) << "due";
  EXPECT_EQ(moving.getPartitionBuilds(), 3u);
}

TEST_F(ShadowTest, TheBitmapHoldsTheCastersSilhouette) {
  Shadow s;
  s.setRadius(crate->getShapeInstance(), crate->getScale());
  EXPECT_NEAR(s.getRadius(), sqrtf(12.0f) / 2, 1e-5) << "half the diagonal of 2 x 2 x 2";
  ASSERT_TRUE(prepare(s, distanceFor(60)));
  ASSERT_TRUE(s.needBitmap());
  s.beginRenderToBitmap();
  s.selectShapeDetail(crate->getShapeInstance(), distanceFor(60), 1.0f, -1);
  s.renderToBitmap(crate->getShapeInstance(), crate->getRenderTransform(), Point3F(0, 0, 1),
                   Point3F(1, 1, 1));
  s.endRenderToBitmap();
  // Seen from above the crate is a 2 x 2 square in the 2 x radius = 3.46 wide bitmap: the middle
  // is covered, the corners are not.
  const GBitmap* bitmap = s.getTexture().getBitmap();
  ASSERT_NE(bitmap, nullptr);
  const U32 n = bitmap->getWidth();
  EXPECT_EQ(bitmap->getBits()[(n / 2) * n + n / 2], 255);
  EXPECT_EQ(bitmap->getBits()[2 * n + 2], 0);
}

// The shadow drawn over a white frame through the device: the frame is multiplied by
// 1 - (bitmap luminance x colour), the colour being the vertex colours, or the mesh override
// fade for every vertex while that is below 1.
TEST_F(ShadowTest, OverrideFadeBelowOneDrawsAConstantColour) {
  Shadow s;
  s.setRadius(2.0f);
  s.setShadowRange(0.0f, 2.0f);  // the ground at depth 1: vertex colour 0.25
  s.setGeneric(true);
  ASSERT_TRUE(prepare(s, distanceFor(60)));
  ASSERT_NEAR(s.getVertexColors()[0].x, 0.25f, 1e-6);
  const struct {
    F32 fade, colour;
  } cases[] = {{1.0f, 0.25f}, {0.5f, 0.5f}, {0.2f, 0.2f}};
  for (const auto& c : cases) {
    deviceClearFrame(GXColor{255, 255, 255, 255});
    wiiglMatrixMode(GL_PROJECTION);
    wiiglLoadIdentity();
    wiiglOrtho(-4, 4, -3, 3, -100, 100);  // looking down on x, y
    wiiglMatrixMode(GL_MODELVIEW);
    wiiglLoadIdentity();
    wiiglDepthFunc(GL_LEQUAL);  // as the scene draws
    TSMesh::setOverrideFade(c.fade);
    s.render();
    TSMesh::setOverrideFade(1.0f);
    GXFlush();
    GXDrawDone();
    u32 argb = 0;
    GXPeekARGB(320, 240, &argb);
    // The generic disc's middle texels are 178 to 180; the device's colours are 8-bit.
    const F32 want = 255.0f * (1.0f - 179.0f / 255.0f * c.colour);
    EXPECT_NEAR(F32((argb >> 8) & 0xFF), want, 5.0f) << "fade " << c.fade;
    GXPeekARGB(10, 10, &argb);
    EXPECT_EQ(argb & 0xFFFFFF, 0xFFFFFFu) << "outside the shadow, fade " << c.fade;
  }
}

}  // namespace
