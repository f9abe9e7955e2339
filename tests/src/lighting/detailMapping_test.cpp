// Detail maps on the real device and texture manager: the faded mip levels of a detail bitmap
// read from a disc, the default grey, the bound textures, stages and texture matrices of units 2
// and 3 read back from the device's record, and the conditions that leave everything off. Driven
// through the interiors' table, as the interior renderer calls it.
#include <gtest/gtest.h>

#include <memory>

#include "../core/zip/zipFixture.h"
#include "../graphics/deviceTestUtil.h"
#include "console/console.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "graphics/gBitmap.h"
#include "graphics/materialList.h"
#include "graphics/materialPropertyMap.h"
#include "graphics/textureHandle.h"
#include "graphics/textureManager.h"
#include "graphics/wiiglDevice.h"
#include "interior/interiorLightingHooks.h"
#include "lighting/detailMapping.h"
#include "lighting/lightingInstall.h"
#include "lightingTestEnv.h"
#include "platform/platform.h"

namespace {

// An 8 x 8 RGB picture, every byte `value`, as a PNG file.
std::string pngOf(U8 value) {
  GBitmap bmp(8, 8, false, GBitmap::RGB);
  dMemset(bmp.getWritableBits(), value, 8 * 8 * 3);
  std::string buf(64 * 1024, '\0');
  // The stream writes into a buffer of fixed size, so the string starts at 64 KiB and is then cut
  // to the position the writer reached. Otherwise the file would carry a tail of zero bytes.
  MemStream s(U32(buf.size()), buf.data(), false, true);
  EXPECT_TRUE(bmp.writePNG(s));
  buf.resize(s.getPosition());
  return buf;
}

// One disc serves the whole suite, while the device, the managers, the material map and the hook
// table are set up anew for each test. A test calls build() and then drives the mapping through
// the table, comparing what the mapping holds with what the device recorded.
class DetailMapsTest : public LightingTest {
protected:
  static void SetUpTestSuite() {
    ztest::startEngineBasics();  // the PNG writer works in the frame allocator
    sDisc = new ztest::TempDisc;
    sDisc->write("detail/grain.png", pngOf(200));
    sDisc->write("detail/broken.png", "not a picture");
  }
  static void TearDownTestSuite() {
    delete sDisc;
    sDisc = nullptr;
  }

  void SetUp() override {
    LightingTest::SetUp();
    // The host settings are copied before the disc is mounted, so that TearDown can put back the
    // state from before the mount.
    mSettings = *hostSettings();
    sDisc->mount();
    deviceReset();
    GL_Init();
    // Copied after GL_Init, so it holds the limits of the started device. A test that lowers the
    // texture unit count restores it from here.
    mGL = gGLState;
    ResManager::create();
    registerBitmapResourceConstructors();
    ResourceManager->searchPath("detail");
    TextureManager::create();
    materialPropertyMapCreate();
    // Three kinds of entry: a detail name with a readable picture, a detail name whose file is not
    // a picture, and an entry without any detail name.
    Con::evaluate("addMaterialMapping(\"grass\", \"detail: detail/grain\");"
                  "addMaterialMapping(\"rock\", \"detail: detail/broken\");"
                  "addMaterialMapping(\"plain\", \"sound: 2\");");
    LightManager::qvDetailMaps = true;
    lightingInstallInteriorHooks();
    // The position in this array is the material index used by the tests: 0 has a detail picture,
    // 1 has no detail name, 2 has a broken file and 3 has no entry in the map.
    const char* names[] = {"grass", "plain", "rock", "unmapped"};
    mList = std::make_unique<MaterialList>(4, names);
  }
  void TearDown() override {
    // The mapping goes first, while the hook table is still installed and the texture manager that
    // its textures belong to still exists. The pointer is null here when a test has already
    // destroyed its mapping.
    InteriorLightingHooks::destroyDetailMapping(mMapping);
    mMapping = nullptr;
    InteriorLightingHooks::install(nullptr);
    mList.reset();
    gGLState = mGL;
    TextureManager::preDestroy();
    TextureManager::destroy();
    ResManager::destroy();
    hostSetSettings(&mSettings);
    hostDvdRescan();
    LightingTest::TearDown();
  }

  // The table hands the mapping out as a plain pointer, which is kept for TearDown; the cast gives
  // the tests the class's own getters. A second call would overwrite the kept pointer, so the
  // earlier mapping has to be destroyed first.
  qvDetailMapping* build() {
    mMapping = InteriorLightingHooks::createDetailMapping();
    InteriorLightingHooks::initDetailMapping(mMapping, mList.get());
    return static_cast<qvDetailMapping*>(mMapping);
  }
  static TWiiglTexture* boundOn(U32 unit) { return g_pActiveTexture[unit]; }
  // Goes from the texture's GL name to the device's own object, so that it can be compared by
  // pointer with what boundOn() returns.
  static TWiiglTexture* deviceTexture(const TextureHandle* t) {
    return wiiglTextureOf(t->getGLName());
  }

  static ztest::TempDisc* sDisc;
  HostSettings mSettings;
  GLState mGL;
  std::unique_ptr<MaterialList> mList;
  void* mMapping = nullptr;
};
ztest::TempDisc* DetailMapsTest::sDisc = nullptr;

TEST_F(DetailMapsTest, MipLevelsFadeTowardGrey) {
  qvDetailMapping* dm = build();
  ASSERT_TRUE(dm->qvIsEnabled());
  ASSERT_EQ(dm->getDetailTextureCount(), 4u);
  ASSERT_NE(dm->getDetailTexture(0), nullptr);
  const GBitmap* bmp = dm->getDetailTexture(0)->getBitmap();
  ASSERT_NE(bmp, nullptr);
  // 8 x 8: four levels, factors 1, 0.5, 0, 0; (200 - 127) x 0.5 + 127 = 163.5 keeps 163.
  ASSERT_EQ(bmp->getNumMipLevels(), 4u);
  // The factors fit 1 - 2 x level / levels, held at zero or above. Level 3 of 4 would come to -0.5
  // and a byte of 90, but 127 is expected.
  const U8 expected[4] = {200, 163, 127, 127};
  for (U32 level = 0; level < 4; level++)
    for (U32 b = 0; b < bmp->getWidth(level) * bmp->getHeight(level) * 3; b++)
      ASSERT_EQ(bmp->getBits(level)[b], expected[level]) << "level " << level << " byte " << b;

  // No entry, no detail name, or a file that does not load: no texture of its own.
  EXPECT_EQ(dm->getDetailTexture(1), nullptr);
  // A slot without a picture stays null and does not hold the default texture; the grey is chosen
  // at bind time, as the bind test shows for index 1.
  EXPECT_EQ(dm->getDetailTexture(2), nullptr);
  EXPECT_EQ(dm->getDetailTexture(3), nullptr);
  // The default: 2 x 2 RGB, every byte 127, no mips.
  const GBitmap* grey = dm->getDefaultTexture()->getBitmap();
  ASSERT_NE(grey, nullptr);
  EXPECT_EQ(grey->getWidth(), 2u);
  EXPECT_EQ(grey->getNumMipLevels(), 1u);
  EXPECT_EQ(grey->getFormat(), U32(GBitmap::RGB));
  // 2 x 2 pixels of 3 bytes each make the 12 bytes.
  for (U32 b = 0; b < 12; b++)
    EXPECT_EQ(grey->getBits()[b], 127);

  // One level: factor 1 only; a luminance picture fades its one byte per pixel.
  GBitmap one(1, 1, false, GBitmap::RGB);
  dMemset(one.getWritableBits(), 10, 3);
  qvDetailMapping::fadeMipLevels(&one);
  EXPECT_EQ(one.getBits()[0], 10);
  // A 4 x 1 picture has the levels 4 x 1, 2 x 1 and 1 x 1. Each is filled with 255 separately, so
  // a changed byte comes from the fade and not from the making of the mip levels.
  GBitmap lum(4, 1, true, GBitmap::Luminance);
  ASSERT_EQ(lum.getNumMipLevels(), 3u);
  for (U32 level = 0; level < 3; level++)
    dMemset(lum.getWritableBits(level), 255, lum.getWidth(level));
  qvDetailMapping::fadeMipLevels(&lum);
  EXPECT_EQ(lum.getBits(0)[3], 255);
  EXPECT_EQ(lum.getBits(1)[1], 169) << "factor 1 - 2/3: (255 - 127) / 3 + 127 = 169.7";
  EXPECT_EQ(lum.getBits(2)[0], 127);
}

TEST_F(DetailMapsTest, BindEnableAndDisableSetUnitsTwoAndThree) {
  qvDetailMapping* dm = build();
  // Only the enabling of the coordinate arrays is checked, so zeros will do for the coordinates.
  float coords[8] = {};
  InteriorLightingHooks::enableDetailMapping(dm, coords, 8);
  for (U32 unit : {2u, 3u}) {
    EXPECT_TRUE(g_state.texture2DMask & (1u << unit)) << unit;
    EXPECT_TRUE(g_state.texCoordArrayMask & (1u << unit)) << unit;
    EXPECT_EQ(g_state.textureUnits[unit].rgbScale, 2.0f) << "the exposure stage on " << unit;
    // The expected matrix is diagonal with 4, 4, 4, 1 on unit 2 and 8, 8, 8, 1 on unit 3, so the
    // same detail picture repeats twice as often on unit 3.
    const F32 scale = unit == 2 ? 4.0f : 8.0f;
    const F32(*m)[4] = wiiglStackTop(WIIGL_STACK_TEXTURE0 + unit);
    for (U32 r = 0; r < 4; r++)
      for (U32 c = 0; c < 4; c++)
        EXPECT_EQ(m[r][c], r != c ? 0.0f : (r == 3 ? 1.0f : scale)) << unit << ": " << r << c;
  }
  // Both unit selectors have to be back on 0, or the caller's next texture and coordinate calls
  // would land on a detail unit.
  EXPECT_EQ(g_activeTextureARB, 0u);
  EXPECT_EQ(g_clientTextureARB, 0u);

  InteriorLightingHooks::bindDetailMap(dm, 0);
  TWiiglTexture* grain = deviceTexture(dm->getDetailTexture(0));
  ASSERT_NE(grain, nullptr);
  EXPECT_EQ(boundOn(2), grain);
  EXPECT_EQ(boundOn(3), grain);
  // Material 1 has no picture of its own, so the default grey has to replace the grain on both
  // units.
  InteriorLightingHooks::bindDetailMap(dm, 1);
  TWiiglTexture* grey = deviceTexture(dm->getDefaultTexture());
  EXPECT_EQ(boundOn(2), grey);
  EXPECT_EQ(boundOn(3), grey);
  // An index equal to the material count binds nothing.
  InteriorLightingHooks::bindDetailMap(dm, 0);
  // The grain was bound again just before this, so a fallback to the grey for the bad index would
  // show up in the next check.
  InteriorLightingHooks::bindDetailMap(dm, 4);
  EXPECT_EQ(boundOn(2), grain);

  InteriorLightingHooks::disableDetailMapping(dm);
  for (U32 unit : {2u, 3u}) {
    EXPECT_FALSE(g_state.texture2DMask & (1u << unit)) << unit;
    EXPECT_FALSE(g_state.texCoordArrayMask & (1u << unit)) << unit;
    EXPECT_EQ(g_state.textureUnits[unit].rgbScale, 1.0f) << unit;
    // Enabling pushed a scaled matrix on each unit; a 1 in the corner shows that the one below it
    // is on top again.
    EXPECT_EQ(wiiglStackTop(WIIGL_STACK_TEXTURE0 + unit)[0][0], 1.0f) << "popped on " << unit;
  }
  EXPECT_EQ(g_activeTextureARB, 0u);
}

TEST_F(DetailMapsTest, FewerThanFourUnitsOrThePreferenceOffDoNothing) {
  for (int off = 0; off < 2; off++) {
    // The first pass leaves units 0 to 2, so unit 3 is missing. The second has enough units but
    // the preference is off.
    if (off == 0)
      gGLState.maxTextureUnits = 3;
    else
      LightManager::qvDetailMaps = false;
    qvDetailMapping* dm = build();
    EXPECT_FALSE(dm->qvIsEnabled());
    EXPECT_EQ(dm->getDefaultTexture(), nullptr);
    EXPECT_EQ(dm->getDetailTextureCount(), 0u);
    // The texture on unit 2 is noted before the calls, since the proof that nothing was bound is
    // that it has not changed.
    TWiiglTexture* before = boundOn(2);
    InteriorLightingHooks::enableDetailMapping(dm, nullptr, 8);
    InteriorLightingHooks::bindDetailMap(dm, 0);
    EXPECT_FALSE(g_state.texture2DMask & (1u << 2));
    EXPECT_EQ(boundOn(2), before);
    // Destroyed inside the loop because the next build() overwrites the pointer, which is then set
    // to null so that TearDown does not destroy the same mapping again.
    InteriorLightingHooks::destroyDetailMapping(mMapping);
    mMapping = nullptr;
    gGLState = mGL;
    LightManager::qvDetailMaps = true;
  }
}

TEST_F(DetailMapsTest, ABuildWithDetailMapsOffIsRepeatedByTheNextBind) {
  qvDetailMapping* dm = build();
  ASSERT_TRUE(dm->qvIsEnabled());
  // Rebuilt while off: nothing held, the list remembered.
  LightManager::qvDetailMaps = false;
  // The same mapping is set up a second time, so the four slots of the first build have to be gone
  // and not merely left unused.
  InteriorLightingHooks::initDetailMapping(dm, mList.get());
  EXPECT_EQ(dm->getDetailTextureCount(), 0u);
  LightManager::qvDetailMaps = true;
  // The bind passes only an index and no material list. The mapping therefore has to rebuild from
  // the list of the last set-up before it can bind.
  InteriorLightingHooks::bindDetailMap(dm, 0);
  ASSERT_EQ(dm->getDetailTextureCount(), 4u);
  EXPECT_EQ(boundOn(2), deviceTexture(dm->getDetailTexture(0)));
  // Cleared with the interior: every texture released, the flag kept.
  dm->qvClearDetailMapping();
  EXPECT_EQ(dm->getDetailTextureCount(), 0u);
  EXPECT_EQ(dm->getDefaultTexture(), nullptr);
  // The enabled flag alone does not tell whether textures are held: here it is true with no slots
  // and no default texture.
  EXPECT_TRUE(dm->qvIsEnabled());
}

}  // namespace
