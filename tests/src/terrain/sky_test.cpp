// The sky and its cloud layers: the fog line's heights and alphas against the formulas in
// double, storm fog on the server and on a client (a joining client catching up), real fog,
// the cloud grid, scrolling and storm fronts, and every block of the ghost update through a
// real bit stream.
#include <math.h>

#include <cmath>

#include <string>
#include <vector>

#include "console/console.h"
#include "core/bitStream.h"
#include "net/netConnection.h"
#include "terrain/sky.h"
#include "terrainTestEnv.h"

using namespace ttest;

namespace {

class SkyTest : public TerrainTest {};

class GhostSky : public Sky {
public:
  GhostSky() { mNetworkFlags |= GhostFlag; }
};

Sky* makeSky(const std::vector<std::pair<const char*, const char*>>& fields) {
  Sky* sky = new Sky;
  for (const auto& f : fields)
    sky->setDataField(StringTable->insert(f.first), nullptr, f.second);
  sky->inspectPostApply();  // counts the fog volumes
  sky->calcPoints();
  return sky;
}

// Packs `mask` from the server and unpacks it into the ghost; the bits written.
S32 send(Sky* server, Sky* ghost, U32 mask, std::vector<U8>* bytes = nullptr) {
  std::vector<U8> buffer(2048);
  BitStream out(buffer.data(), S32(buffer.size()));
  server->packUpdate(nullptr, mask, &out);
  const S32 bits = out.getBitPosition();
  BitStream in(buffer.data(), (bits + 7) / 8);
  ghost->unpackUpdate(nullptr, &in);
  EXPECT_EQ(in.getBitPosition(), bits);
  if (bytes)
    bytes->assign(buffer.begin(), buffer.begin() + (bits + 7) / 8);
  return bits;
}

const F64 kK = 1.0 / sqrt(3.0);
const F64 kSphereZ = kK / sqrt(2.0 * kK * kK);  // (k, 0, k) normalised: 0.7071

}  // namespace

TEST_F(SkyTest, FogLineHeightsAndAlphas) {
  // A camera deep inside one thick volume: D (its visible distance) is below the depth.
  Sky* inside = makeSky({{"fogVolume1", "20 0 500"}});
  ASSERT_EQ(inside->getNumFogVolumes(), 1u);
  F32 heights[2], alphas[2];
  inside->calcAlphas_Heights(10.0f, heights, alphas, 490.0f);
  EXPECT_NEAR(heights[0], kSphereZ, 1e-6);
  EXPECT_EQ(heights[1], 60.0f);  // raised to 60 after the percentage
  EXPECT_EQ(alphas[0], 1.0f);
  EXPECT_EQ(alphas[1], 1.0f);
  delete inside;

  // Two volumes, the lower one denser: D shrinks by the lower one's thickness, and the lower
  // height and alpha follow the formulas.
  Sky* partial = makeSky({{"visibleDistance", "300"}, {"fogVolume1", "50 0 10"},
                          {"fogVolume2", "200 10 30"}});
  ASSERT_EQ(partial->getNumFogVolumes(), 2u);
  partial->fogVolume(0).percentage = 0.5f;
  const F64 cam = 4.0, depth = 26.0;
  partial->calcAlphas_Heights(F32(cam), heights, alphas, F32(depth));
  const F64 e0 = 300.0 + (50.0 - 300.0) * 0.5, e1 = 200.0;
  const F64 d = e1 - (10.0 - cam) * e1 / e0;
  const F64 r = sqrt(d * d - depth * depth);
  const F64 q = kK * depth / r;
  ASSERT_LT(q, kSphereZ);
  EXPECT_NEAR(heights[0], q * 0.5, 1e-5);
  EXPECT_EQ(heights[1], 60.0f);
  EXPECT_NEAR(alphas[0], q / kSphereZ, 1e-5);
  EXPECT_EQ(alphas[1], 0.0f);
  delete partial;

  // Counting stops at a distance of 0 or -1.
  Sky* counted = makeSky({{"fogVolume1", "40 0 5"}, {"fogVolume2", "0 5 9"},
                          {"fogVolume3", "40 9 20"}});
  EXPECT_EQ(counted->getNumFogVolumes(), 1u);
  delete counted;
}

TEST_F(SkyTest, StormFogOnServerAndClient) {
  Sky* server = makeSky({{"fogVolume1", "40 0 5"}, {"fogVolume2", "80 5 9"},
                         {"fogStorm1", "1"}, {"fogStorm2", "1"}});
  GhostSky ghost;
  send(server, &ghost, Sky::InitMask);
  // Twice: the second starts from the first's target.
  server->stormFogOn(0.8f, 2.0f);
  EXPECT_EQ(server->getStormFogDirection(), 1);
  server->stormFogOn(0.3f, 2.0f);
  EXPECT_EQ(server->getStormFogDirection(), 2);
  EXPECT_FLOAT_EQ(server->getStormFogStart(), 0.8f);

  // A client that sees the storm fog block animates every volume towards 0.3, the last volume
  // first (falling), one volume after another.
  for (U32 i = 0; i < 2; i++)
    ghost.fogVolume(i).percentage = 0.8f;
  send(server, &ghost, Sky::StormFogMask);
  EXPECT_TRUE(ghost.isStormFogShowing());
  EXPECT_EQ(ghost.getStormFogCurrent(), 1);
  EXPECT_EQ(ghost.getStormVolume(1).state, 2);
  // 32 ms a step, 2 s over two volumes: 32 steps a volume.
  EXPECT_FLOAT_EQ(ghost.getStormVolume(1).speed, (0.3f - 0.8f) / 32.0f);
  tapOn();
  ghost.setStormFogLastUpdate(0);  // the first step is one step
  ghost.updateFog();
  ghost.updateFog();
  EXPECT_EQ(countPrinted("OFFSET: 1"), 1u);  // once per start, not every frame
  // The whole run in one go: 64 steps since the last update.
  ghost.setStormFogLastUpdate(Sim::getCurrentTime() - 64 * 32);
  ghost.updateFog();
  EXPECT_FLOAT_EQ(ghost.getFogVolume(1).percentage, 0.3f);
  EXPECT_FLOAT_EQ(ghost.getFogVolume(0).percentage, 0.3f);
  EXPECT_FALSE(ghost.isStormFogShowing());
  EXPECT_EQ(countPrinted("FOG IS DONE"), 1u);
  tapOff();
  delete server;
}

TEST_F(SkyTest, JoiningClientCatchesUpAndZeroTimeStartsNothing) {
  Sim::advanceTime(1000);  // sim time 0 would read as "no last update"
  Sky* server = makeSky({{"fogVolume1", "40 0 5"}, {"fogStorm1", "1"}});
  GhostSky early;
  send(server, &early, Sky::InitMask);
  server->stormFogOn(1.0f, 1.0f);
  send(server, &early, Sky::StormFogMask);  // the server's start time is now
  Sim::advanceTime(320);

  // A client joining 320 ms in: its first step covers the ten steps it missed.
  GhostSky late;
  tapOn();
  send(server, &late, Sky::AllMasks);
  EXPECT_EQ(countPrinted("WRITE OFFSET: 10"), 1u);
  send(server, &late, Sky::InitMask);
  EXPECT_EQ(countPrinted("WRITE OFFSET: 10"), 1u);  // once per storm fog start
  tapOff();
  EXPECT_TRUE(late.isStormFogShowing());
  EXPECT_FLOAT_EQ(late.getFogVolume(0).percentage, 0.0f);
  late.updateFog();
  EXPECT_FLOAT_EQ(late.getFogVolume(0).percentage, 10.0f / 32.0f);

  // No time, or no volume: nothing starts and nothing divides by zero.
  Sky* none = makeSky({});
  GhostSky ghost;
  send(none, &ghost, Sky::InitMask);
  none->stormFogOn(1.0f, 5.0f);
  send(none, &ghost, Sky::StormFogMask);
  EXPECT_EQ(ghost.getStormVolume(0).state, 0);
  EXPECT_TRUE(std::isfinite(ghost.getStormVolume(0).speed));
  delete none;
  delete server;
}

TEST_F(SkyTest, RealFogSwingsBetweenItsBounds) {
  Sky* server = makeSky({{"fogVolume1", "40 0 5"}, {"fogVolume2", "80 5 9"}});
  GhostSky ghost;
  send(server, &ghost, Sky::InitMask);
  server->stormRealFog(1, 1.0f, 0.5f, 0.1f);
  send(server, &ghost, Sky::StormRealFogMask);
  // Volume i falls at speed (n - i)^2 x 0.1; volumes 0 and 1 exchange their speeds.
  EXPECT_FLOAT_EQ(ghost.getStormVolume(0).speed, -0.1f);
  EXPECT_FLOAT_EQ(ghost.getStormVolume(1).speed, -0.4f);
  ghost.updateRealFog();
  ghost.updateRealFog();
  // Volume 1 reached 0.5 on the second step: the ends swap and it rises.
  EXPECT_FLOAT_EQ(ghost.getFogVolume(1).percentage, 0.5f);
  EXPECT_FLOAT_EQ(ghost.getStormVolume(1).endPercentage, 1.0f);
  EXPECT_FLOAT_EQ(ghost.getStormVolume(1).bound, 0.5f);
  EXPECT_FLOAT_EQ(ghost.getStormVolume(1).speed, 0.4f);
  EXPECT_FLOAT_EQ(ghost.getFogVolume(0).percentage, 0.8f);
  delete server;
}

TEST_F(SkyTest, EveryBlockRoundTripsBitForBit) {
  Sky* server = makeSky({{"materialList", "sky/none.dml"}, {"fogColor", "0.5 0.25 0.75 1"},
                         {"fogVolume1", "40 0 5"}, {"fogVolume2", "80 5 9"},
                         {"fogVolumeColor2", "0.1 0.2 0.3 1"}, {"fogStorm2", "1"},
                         {"windVelocity", "2 -1 0.5"}, {"SkySolidColor", "0.1 0.2 0.3 1"},
                         {"useSkyTextures", "0"}, {"renderBottomTexture", "1"},
                         {"noRenderBans", "1"}, {"windEffectPrecipitation", "1"}});
  server->setDataField(StringTable->insert("cloudText"), "1", "cirrus");
  server->setDataField(StringTable->insert("cloudHeightPer"), "1", "0.3");
  server->stormCloudsOn(0, 0.0f);
  server->stormRealFog(0, 1.0f, 0.2f, 0.01f);
  server->stormFogOn(0.5f, 0.0f);
  // The first update carries every bit but the two later-only blocks; then the others. The
  // client keeps a storm fog block's target as its start, so that block is checked apart.
  for (const U32 mask :
       {U32(Sky::AllMasks), U32(Sky::AllMasks & ~(Sky::InitMask | Sky::StormFogMask))}) {
    SCOPED_TRACE(mask);
    GhostSky ghost;
    std::vector<U8> first, second;
    send(server, &ghost, mask, &first);
    GhostSky again;
    send(&ghost, &again, mask, &second);
    EXPECT_EQ(first, second);
  }
  GhostSky ghost;
  send(server, &ghost, Sky::AllMasks);
  EXPECT_EQ(ghost.getNumFogVolumes(), 2u);
  EXPECT_TRUE(ghost.getStormVolume(1).active);
  EXPECT_EQ(ghost.getWindVelocity(), Point3F(2, -1, 0.5f));
  EXPECT_STREQ(ghost.getDataField(StringTable->insert("cloudText"), "1"), "cirrus");
  EXPECT_STREQ(ghost.getDataField(StringTable->insert("useSkyTextures"), nullptr), "0");
  send(server, &ghost, Sky::StormFogMask);
  EXPECT_EQ(ghost.getStormFogStart(), 0.5f);
  delete server;
}

TEST_F(SkyTest, VisibleDistanceCapAndVolumeCountClamp) {
  Sky* server = makeSky({{"visibleDistance", "3000"}});
  GhostSky ghost;
  tapOn();
  send(server, &ghost, Sky::VisibilityMask);
  EXPECT_EQ(countPrinted("Error: visibleDistance is capped at 2000."), 1u);
  tapOff();
  EXPECT_EQ(printed().size(), 3u);
  EXPECT_EQ(server->getVisibleDistance(), 2000.0f);
  EXPECT_EQ(ghost.getVisibleDistance(), 2000.0f);

  // A forged initial block with five volumes: three are kept, all five read.
  std::vector<U8> buffer(2048);
  BitStream out(buffer.data(), S32(buffer.size()));
  out.writeFlag(true);
  out.writeString("");
  for (int i = 0; i < 3; i++)
    out.write(0.5f);
  out.write(U32(5));
  out.write(U8(1));
  out.write(U8(0));
  for (int i = 0; i < 3; i++)
    out.write(0.0f);
  out.write(U8(0));
  out.writeFlag(false);
  for (int v = 0; v < 5; v++) {
    out.write(F32(10 * (v + 1)));
    out.write(0.0f);
    out.write(1.0f);
    for (int i = 0; i < 3; i++)
      out.write(0.0f);
    out.write(U8(0));
  }
  for (int l = 0; l < 3; l++) {
    out.writeString("");
    out.write(0.0f);
    out.write(0.0f);
  }
  for (int i = 0; i < 3; i++)
    out.write(1.0f);
  out.write(U32(0xFFFFFFFF));
  for (int i = 0; i < 8; i++)
    out.writeFlag(false);
  const S32 bits = out.getBitPosition();
  GhostSky forged;
  BitStream in(buffer.data(), (bits + 7) / 8);
  forged.unpackUpdate(nullptr, &in);
  EXPECT_EQ(in.getBitPosition(), bits);
  EXPECT_EQ(forged.getNumFogVolumes(), 3u);
  EXPECT_EQ(forged.getFogVolume(2).visibleDistance, 30.0f);
  delete server;
}

TEST_F(SkyTest, WindMethods) {
  Sky* sky = makeSky({});
  ASSERT_TRUE(sky->registerObject());
  EXPECT_STREQ(sky->getName(), "Sky");
  auto call = [&](std::vector<const char*> argv) {
    return std::string(Con::execute(sky, S32(argv.size()), argv.data()));
  };
  EXPECT_EQ(call({"getWindVelocity", ""}), "1 0 0");
  call({"setWindVelocity", "", "2", "3", "0"});
  EXPECT_EQ(call({"getWindVelocity", ""}), "2 3 0");
  EXPECT_EQ(Sim::findObject("Sky"), sky);
  sky->deleteObject();
}

// ---- Cloud layers ------------------------------------------------------------------------------

TEST_F(SkyTest, CloudGridScrollAndStorms) {
  Cloud::setRadius(100.0f);
  Cloud cloud;
  cloud.setHeights(0.5f, 0.45f, 0.05f);
  cloud.setPoints();
  // Corner 0: p6 + 2 (mid(p1, p5) - p6), with p6 = (-50, 50, 45), p1 = (-50, 100, 5),
  // p5 = (-100, 50, 5).
  EXPECT_EQ(cloud.getPoint(0), Point3F(-100.0f + 0.0f, 100.0f, -35.0f));
  EXPECT_EQ(cloud.getPoint(12), Point3F(0.0f, 0.0f, 50.0f));
  EXPECT_EQ(cloud.getAlpha(12), 1.0f);             // 1.3 above 0.8
  EXPECT_EQ(cloud.getAlpha(2), 0.0f);              // d = R: 0.3 below 0.4
  EXPECT_NEAR(cloud.getAlpha(7), 0.8f, 1e-6f);     // d = R/2: 0.8 stays
  EXPECT_EQ(cloud.getAlpha(0), 0.0f);

  // The first draw advances one step (no texture: the grid scrolls nothing and draws nothing).
  const PlaneF planes[4] = {PlaneF(0, 0, 1, 100), PlaneF(0, 0, 1, 100), PlaneF(0, 0, 1, 100),
                            PlaneF(0, 0, 1, 100)};
  cloud.render(5000, 0, 1, planes);
  EXPECT_EQ(cloud.getStep(), 1.0f);
  cloud.render(5064, 0, 1, planes);
  EXPECT_EQ(cloud.getStep(), 2.0f);

  // Scrolling keeps the offset in (-1, 1), following the sign of the speed.
  cloud.setSpeed(Point2F(-0.7f, 0.4f));
  cloud.updateCoord();  // step 2: (-1.4, 0.8)
  EXPECT_NEAR(cloud.getOffset().x, -0.4f, 1e-6f);
  EXPECT_NEAR(cloud.getOffset().y, 0.8f, 1e-6f);

  // A wind along y: the front moves along y only.
  Cloud::mGStormData = Cloud::StormData();
  Cloud::mGStormData.state = 1;
  cloud.setSpeed(Point2F(0.0f, 0.3f));
  cloud.calcStorm(2.0f, 0.1f);
  EXPECT_EQ(Cloud::mGStormData.stormAxis, Cloud::kAxisY);
  EXPECT_EQ(cloud.getStormOffset(), Point2F(0.0f, -200.0f));
  EXPECT_EQ(cloud.getStormSpeed().x, 0.0f);
  EXPECT_EQ(cloud.getStormSpeed().y, 2.0f);
  Cloud::mGStormData.stormOn = true;
  cloud.updateStorm();
  EXPECT_EQ(cloud.getStormOffset().x, 0.0f);

  // Clipping: a square half behind a plane keeps its front half with interpolated alphas.
  Cloud::Vertex quad[4] = {{Point3F(-1, -1, 0), Point2F(0, 0), 0.0f, 1.0f},
                           {Point3F(1, -1, 0), Point2F(1, 0), 1.0f, 1.0f},
                           {Point3F(1, 1, 0), Point2F(1, 1), 1.0f, 1.0f},
                           {Point3F(-1, 1, 0), Point2F(0, 1), 0.0f, 1.0f}};
  Cloud::Vertex out[5];
  ASSERT_EQ(Cloud::clipToPlane(quad, 4, PlaneF(1, 0, 0, 0), out), 4u);
  for (U32 i = 0; i < 4; i++) {
    EXPECT_GE(out[i].point.x, 0.0f);
    EXPECT_NEAR(out[i].alpha, out[i].point.x == 0.0f ? 0.5f : 1.0f, 1e-6f);
  }
  EXPECT_EQ(Cloud::clipToPlane(quad, 4, PlaneF(1, 0, 0, -5), out), 0u);
}

TEST_F(SkyTest, StormCloudsWithoutLayersKeepTheFadeSpeed) {
  Sky* server = makeSky({});
  GhostSky ghost;
  send(server, &ghost, Sky::InitMask);
  server->stormCloudsOn(1, 4.0f);
  Cloud::mGStormData = Cloud::StormData();
  send(server, &ghost, Sky::StormCloudMask);
  EXPECT_EQ(ghost.getNumCloudLayers(), 0u);
  EXPECT_EQ(ghost.getStormCloudFadeSpeed(), 0.0f);
  // A time of 0 starts nothing.
  Cloud::mGStormData = Cloud::StormData();
  server->stormCloudsOn(1, 0.0f);
  send(server, &ghost, Sky::StormCloudMask);
  EXPECT_FALSE(Cloud::mGStormData.stormOn);
  delete server;
}
