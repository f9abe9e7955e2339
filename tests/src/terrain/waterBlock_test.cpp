// The water block: liquid kinds, submersion at the surface, the object-space ray cast, snapping
// to the terrain's grid, the depth-map alphas, the ghost update and the hooks of the shape objects
// and the ambient sound manager.
#include <math.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "core/bitStream.h"
#include "core/frameAllocator.h"
#include "game/objects/effectData.h"
#include "game/objects/staticShape.h"
#include "net/netConnection.h"
#include "scene/sceneContainer.h"
#include "shapes/tsShape.h"
#include "sound/audioDataBlock.h"
#include "terrain/waterBlock.h"
#include "terrainTestEnv.h"

namespace {

using ttest::TerrainTest;

class WaterBlockTest : public TerrainTest {};

// Makes and registers a water block. The position is the block's low corner and the scale its size
// in world units, so "-1024 -1024 0" with "2048 2048 100" spans -1024 to 1024 with its surface at
// z = 100. Extra fields are applied last but still before registration. Null means the block
// refused to register and was deleted.
WaterBlock* addWater(const std::string& position, const std::string& scale,
                     const std::vector<std::pair<std::string, std::string>>& fields = {}) {
  WaterBlock* water = new WaterBlock;
  water->setDataField(StringTable->insert("position"), nullptr, position.c_str());
  water->setDataField(StringTable->insert("scale"), nullptr, scale.c_str());
  for (const auto& f : fields)
    water->setDataField(StringTable->insert(f.first.c_str()), nullptr, f.second.c_str());
  if (!water->registerObject()) {
    delete water;
    return nullptr;
  }
  return water;
}

// The rows sit on the edges of the ranges: 0 to 3 is water, 4 to 6 lava, 7 quicksand. 0xFFFFFFFF
// would be -1 in a signed compare and pass as "at most 3", so it must match no kind.
TEST(WaterKinds, ComparedUnsigned) {
  struct Case {
    U32 type;
    bool water, lava, quicksand;
  } cases[] = {{0, true, false, false},  {3, true, false, false},   {4, false, true, false},
               {6, false, true, false},  {7, false, false, true},   {8, false, false, false},
               {0xFFFFFFFFu, false, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(WaterBlock::isWater(c.type), c.water) << c.type;
    EXPECT_EQ(WaterBlock::isLava(c.type), c.lava) << c.type;
    EXPECT_EQ(WaterBlock::isQuicksand(c.type), c.quicksand) << c.type;
  }
}

TEST_F(WaterBlockTest, FieldsAndSubmersionAtTheSurface) {
  WaterBlock* water = addWater("-1024 -1024 0", "2048 2048 100", {{"liquidType", "Quicksand"}});
  ASSERT_NE(water, nullptr);
  EXPECT_EQ(water->getLiquidType(), 7u);
  // Neither this field nor the next was set above, so both read values the block supplies itself.
  EXPECT_STREQ(water->getDataField(StringTable->insert("viscosity"), nullptr), "15");
  EXPECT_STREQ(water->getDataField(StringTable->insert("specularColor"), nullptr), "1 1 1 1");
  EXPECT_EQ(water->getSurfaceHeight(), 100.0f);
  // No terrain: the whole block is wet, on a grid of 8 with gridHalf 1024.
  EXPECT_EQ(water->getGridHalf(), 1024u);
  // The surface itself counts as wet: z = 100 is submerged, 100.01 is not.
  EXPECT_TRUE(water->isPointSubmerged(Point3F(0, 0, 100)));
  EXPECT_FALSE(water->isPointSubmerged(Point3F(0, 0, 100.01f)));
  EXPECT_TRUE(water->isPointSubmerged(Point3F(-1000, 900, -50)));
  EXPECT_FALSE(water->isPointSubmerged(Point3F(1030, 0, 50))) << "past the block's far edge";
  EXPECT_TRUE(WaterBlock::objectPointSubmerged(water, Point3F(5, 5, 5)));
  EXPECT_FALSE(WaterBlock::objectPointSubmerged(nullptr, Point3F(5, 5, 5)));
}

// A bad scale is refused on both paths: a negative size stops the block from registering, and a
// NaN given to a live block leaves the old scale in place.
TEST_F(WaterBlockTest, RefusesABadScale) {
  EXPECT_EQ(addWater("0 0 0", "10 -1 10"), nullptr);
  WaterBlock* water = addWater("0 0 0", "64 64 10");
  ASSERT_NE(water, nullptr);
  water->setScale(Point3F(NAN, 1, 1));
  EXPECT_EQ(water->getScale().x, 64.0f);
}

TEST_F(WaterBlockTest, SnapsToTheTerrainGridAndCastsRays) {
  const std::string hills = ttest::terWriter("hills");
  ASSERT_FALSE(hills.empty());
  ttest::writeDiscFile("terrain/hills.ter", hills);
  // The terrain is added before the water, so that the block can find it and snap to its 8-unit
  // squares.
  ASSERT_NE(ttest::addBlock("terrain/hills.ter"), nullptr);
  WaterBlock* water = addWater("-1020 -1021 0", "2048 2048 100");
  ASSERT_NE(water, nullptr);
  ASSERT_NE(water->getTerrain(), nullptr);
  // Rounded to the nearest multiple of 8: -1020 / 8 = -127.5 goes up to -127, giving -1016, and
  // -1021 / 8 = -127.625 goes to -128, giving -1024. The scale is already a multiple of 8 and
  // stays.
  EXPECT_EQ(water->getPosition(), Point3F(-1016, -1024, 0));
  EXPECT_EQ(water->getScale(), Point3F(2048, 2048, 100));
  water->setTransform(MatrixF(true));
  EXPECT_EQ(water->getPosition(), Point3F(0, 0, 0));
  // Back to the low corner at -1024, since a block at the origin would cover 0 to 2048 and miss
  // both points used below.
  MatrixF m(true);
  m.setColumn(3, Point3F(-1024, -1024, 0));
  water->setTransform(m);

  RayInfo info;
  // Over a valley (square (0, 0) of the hills) the surface is hit; over the peak at (-512, -512)
  // the block holds no liquid.
  EXPECT_TRUE(gServerContainer.castRay(Point3F(-1020, -1020, 200), Point3F(-1020, -1020, -10),
                                       WaterBlock::WaterObjectTypeBit, &info));
  EXPECT_EQ(info.object, water);
  // The ray drops from z = 200 to -10 and must stop at the surface, z = 100, with the normal
  // straight up.
  EXPECT_NEAR((info.point - Point3F(-1020, -1020, 100)).len(), 0.0f, 1e-4f);
  EXPECT_EQ(info.normal, Point3F(0, 0, 1));
  EXPECT_FALSE(gServerContainer.castRay(Point3F(-512, -512, 200), Point3F(-512, -512, -10),
                                        WaterBlock::WaterObjectTypeBit, &info));
  // Both ends under the top: no crossing.
  EXPECT_FALSE(water->castRay(Point3F(0.1f, 0.1f, 0.5f), Point3F(0.1f, 0.1f, 0.2f), &info));
  // z = 50 is below the surface in both checks; only the terrain decides, being above the water at
  // the peak and below it in the valley.
  EXPECT_FALSE(water->isPointSubmerged(Point3F(-512, -512, 50)));
  EXPECT_TRUE(water->isPointSubmerged(Point3F(-1020, -1020, 50)));
}

TEST_F(WaterBlockTest, DepthAlphasFollowTheRamp) {
  WaterBlock* water = addWater("0 0 0", "64 64 100",
                               {{"MinAlpha", "0.1"}, {"MaxAlpha", "0.9"}, {"ShoreDepth", "20"},
                                {"DepthGradient", "2"}});
  ASSERT_NE(water, nullptr);
  // Widened from F32 on purpose, as the truncation shows the difference: 255 * (maxA - minA) is
  // just under 204 and gives 203, while plain doubles would land at about 204.
  const F64 minA = F64(0.1f), maxA = F64(0.9f);
  // The exponent is 1 / DepthGradient = 1 / 2. The shore map uses t = depth / ShoreDepth: 5 deep
  // gives 0.25, whose root is 0.5, so alpha is about 0.5 and 127.5 truncates to 127. The deep map
  // starts at the shore depth: 30 deep gives t = (30 - 20) / 20 = 0.5, and 100 deep is held at t =
  // 1, where the alpha reaches 0.
  auto ramp = [&](F64 t) { return minA + (maxA - minA) * pow(t, 0.5); };
  struct Case {
    bool hole;
    F32 terrain;
    bool deep;
    F64 expected;  // before truncation
  } cases[] = {
      {true, 0, false, 0},                        // an empty terrain square
      {false, 120, false, 255 * minA},            // terrain above the surface
      {false, 100, true, 255 * minA},             // at the surface
      {false, 95, false, 255 * ramp(0.25)},       // 5 deep
      {false, 81, true, 255 * ramp(19.0 / 20)},   // just inside the shore
      {false, 80, false, 255 * maxA},             // at the shore depth, shore map
      {false, 80, true, 255 * (maxA - ramp(0))},  // and deep map
      {false, 70, true, 255 * (maxA - ramp(0.5))},
      {false, 0, true, 255 * (maxA - ramp(1))},
  };
  for (const Case& c : cases)
    EXPECT_EQ(water->depthAlpha(c.hole, c.terrain, c.deep), U32(c.expected))
        << "terrain " << c.terrain << (c.deep ? " deep" : " shore") << (c.hole ? " hole" : "");
}

// Packs `block` into `bytes`; the number of bits written.
S32 pack(WaterBlock& block, std::vector<U8>& bytes) {
  // A fixed size filled with zeros lets whole buffers be compared, because the unused tail is
  // equal in every pack.
  bytes.assign(2048, 0);
  BitStream out(bytes.data(), S32(bytes.size()));
  block.packUpdate(nullptr, 0, &out);
  return out.getBitPosition();
}

TEST_F(WaterBlockTest, GhostUpdateRoundTripsBitForBit) {
  AudioEnvironment* env = new AudioEnvironment;
  // Registered before the water, which names it in a field, and before the ghost, which must
  // arrive at the same object.
  ASSERT_TRUE(env->registerObject("WaterEnv", 40));
  WaterBlock* water = addWater(
      "-64 -128 3", "640 320 12",
      {{"surfaceTexture", "water/surface"},
       {"liquidType", "HotLava"}, {"density", "2.5"}, {"removeWetEdges", "1"},
       {"UseDepthMask", "0"}, {"audioEnvironment", "WaterEnv"}, {"DistortTime", "0.25"},
       {"specularColor", "0.5 0.25 1 0.75"}, {"specularPower", "9"}, {"tile", "0"}});
  ASSERT_NE(water, nullptr);
  // Set separately because addWater's pairs carry no array index, and this goes to element 1.
  water->setDataField(StringTable->insert("submergeTexture"), "1", "water/under");
  std::vector<U8> first, again;
  const S32 bits = pack(*water, first);

  WaterBlock ghost;
  BitStream in(first.data(), S32(first.size()));
  ghost.unpackUpdate(nullptr, &in);
  // The reader must consume exactly the bits written; a field read with another width would shift
  // whatever follows it in the stream.
  EXPECT_EQ(in.getBitPosition(), bits);
  EXPECT_EQ(ghost.getLiquidType(), 5u);
  EXPECT_EQ(ghost.getDensity(), 2.5f);
  EXPECT_EQ(ghost.getAudioEnvironment(), env);
  EXPECT_EQ(ghost.getPosition(), water->getPosition());
  EXPECT_STREQ(ghost.getDataField(StringTable->insert("submergeTexture"), "1"), "water/under");
  // Packing the ghost again checks every packed value at once: one that was read but not stored
  // would change the bytes.
  ASSERT_EQ(pack(ghost, again), bits);
  EXPECT_EQ(first, again);

  // texturesChanged goes out once.
  water->inspectPostApply();
  std::vector<U8> changed, after;
  // The change mark does not alter the length, so both packs have the same bit count. The first
  // carries the mark and clears it; the second is again equal to the pack made before the change.
  ASSERT_EQ(pack(*water, changed), bits);
  ASSERT_EQ(pack(*water, after), bits);
  EXPECT_NE(changed, after);
  EXPECT_EQ(after, first);
}

TEST_F(WaterBlockTest, GhostUpdateRefusesABadScale) {
  WaterBlock* water = addWater("0 0 0", "64 64 10");
  ASSERT_NE(water, nullptr);
  std::vector<U8> bytes;
  pack(*water, bytes);
  // The scale follows the tile flag and the transform; overwrite it by packing by hand.
  for (F32 bad : {-1.0f, NAN, INFINITY}) {
    std::vector<U8> buffer(2048, 0);
    BitStream out(buffer.data(), S32(buffer.size()));
    // The same order as the reader expects: the tile flag, the transform, then the three scale
    // values, with the bad one in y.
    out.writeFlag(true);
    out.writeAffineTransform(MatrixF(true));
    out.write(F32(64));
    out.write(bad);
    out.write(F32(10));
    // Clears the global error text, so that an error left by the previous pass cannot satisfy the
    // check below.
    NetConnection::setLastError("%s", "");
    WaterBlock ghost;
    BitStream in(buffer.data(), S32(buffer.size()));
    ghost.unpackUpdate(nullptr, &in);
    EXPECT_NE(std::string(NetConnection::getLastError()), "") << bad;
    EXPECT_NE(ghost.getScale().y, bad) << bad;
  }
}

TEST_F(WaterBlockTest, ShapeObjectsAndTheAmbientManagerGetTheWaterAnswers) {
  WaterBlock* water = addWater("-100 -100 0", "200 200 20", {{"liquidType", "Lava"},
                                                              {"density", "3"},
                                                              {"viscosity", "40"}});
  ASSERT_NE(water, nullptr);
  // The hooks are global, so they are taken out again with install(nullptr) before the test ends;
  // later tests must not inherit them.
  WaterBlock::installShapeHooks();
  StaticShape shape;
  MatrixF m(true);
  m.setColumn(3, Point3F(5, 5, 4));
  shape.setTransform(m);
  ShapeWaterBlockInfo info;
  // The shape at z = 4 is under the surface at z = 20. Moved to z = 30 further down, it is above
  // the liquid and the same call answers false.
  ASSERT_TRUE(WaterHooks::waterBlock(water, &shape, &info));
  EXPECT_EQ(info.liquidType, 4);
  EXPECT_EQ(info.surfaceZ, 20.0f);
  EXPECT_EQ(info.density, 3.0f);
  EXPECT_EQ(info.viscosity, 40.0f);
  // This hook is given no block and has to find the pond from the point: 19 is below the surface,
  // 21 above it.
  EXPECT_TRUE(WaterHooks::pointInWater(&shape, Point3F(0, 0, 19)));
  EXPECT_FALSE(WaterHooks::pointInWater(&shape, Point3F(0, 0, 21)));
  m.setColumn(3, Point3F(5, 5, 30));
  shape.setTransform(m);
  EXPECT_FALSE(WaterHooks::waterBlock(water, &shape, &info));
  WaterHooks::install(nullptr);

  EXPECT_TRUE(WaterBlock::isWaterBlockObject(water));
  EXPECT_FALSE(WaterBlock::isWaterBlockObject(&shape));
  // Null because no audioEnvironment field was set on this block.
  EXPECT_EQ(WaterBlock::objectEnvironment(water), nullptr);
}

TEST_F(WaterBlockTest, AStaticShapeInThePondTakesItsLiquidOnContainerRefresh) {
  // The demo disc's crate (2 x 2 x 2, standing on its origin) at z = 19 in lava 20 deep: half
  // covered.
  if (FrameAllocator::getHighWaterMark() == 0)
    FrameAllocator::startUp(3 * 1024 * 1024);
  // Must come before the script below, whose datablock loads the .dts file through the resource
  // manager.
  registerShapeResourceConstructor();
  ttest::writeDiscFile("terrain/crate.dts",
                       ttest::readHostFile(KALVO_SOURCE_DIR "/disc/world/crate.dts"));
  WaterBlock* water = addWater("-100 -100 0", "200 200 20", {{"liquidType", "Lava"},
                                                              {"density", "3"}});
  ASSERT_NE(water, nullptr);
  Con::evaluate("datablock StaticShapeData(PondCrate) { shapeFile = \"terrain/crate.dts\"; };"
                "new StaticShape(Crate) { dataBlock = PondCrate; position = \"5 5 19\"; };");
  StaticShape* crate = nullptr;
  ASSERT_TRUE(Sim::findObject("Crate", crate));
  WaterBlock::installShapeHooks();
  // The crate was created before the hooks were installed, so the refresh is called by hand to
  // make it ask for its water.
  crate->updateContainer();
  EXPECT_EQ(crate->getLiquidType(), 4);
  // The crate reaches from z = 19 to 21 and the surface is at 20: (20 - 19) / 2 = 0.5.
  EXPECT_FLOAT_EQ(crate->getWaterCoverage(), 0.5f);
  // Out of the block: dry again.
  crate->setPosition(Point3F(500, 5, 19));
  // x = 500 is outside the pond's -100 to 100, so the refresh must reset the earlier coverage
  // rather than keep it.
  crate->updateContainer();
  EXPECT_EQ(crate->getWaterCoverage(), 0.0f);
  WaterHooks::install(nullptr);
}

}  // namespace
