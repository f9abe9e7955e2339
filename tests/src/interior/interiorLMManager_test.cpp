// The light-map manager on the tool's interiors with the real texture manager and GL-like device:
// handles and their compaction, the base set and instance copies, uploads counted on the device,
// freed bitmaps, the texture events, the reread of base light maps from the file and the memory
// report.
#include <gtest/gtest.h>

#include <stdio.h>

#include "core/resManager.h"
#include "graphics/gBitmap.h"
#include "graphics/textureHandle.h"
#include "interior/interiorLMManager.h"
#include "interior/interiorLightingHooks.h"
#include "interior/interiorRes.h"
#include "interiorFixtures.h"
#include "../graphics/deviceStart.h"

namespace itest {
namespace {

// A stand-in for the instance class: the file it names and its loaded resource.
struct FakeInstance {
  // file goes to interiorReadLightmaps when the base light maps are read again; resource is handed
  // to the manager as it stands and may be null, which stands for an instance whose resource is
  // not loaded.
  const char* file;
  InteriorResource* resource;
};
// The result is only a disguised FakeInstance, so nothing may use it as a real InteriorInstance.
// The two functions of kFakeAccess cast it back before they touch it.
InteriorInstance* asInstance(FakeInstance* f) { return reinterpret_cast<InteriorInstance*>(f); }

// The manager's way from an instance to its resource and its file. Both functions look at the
// FakeInstance when they are called, so a test can change its fields after registering it and the
// next reread sees the change.
const InteriorLMManager::InstanceAccess kFakeAccess = {
    [](InteriorInstance* i) { return reinterpret_cast<FakeInstance*>(i)->resource; },
    [](InteriorInstance* i, Vector<GBitmap*>** levels, U32* count) {
      return interiorReadLightmaps(reinterpret_cast<FakeInstance*>(i)->file, levels, count);
    },
};

// Counts calls of the relight hook; SetUp puts it back to 0, so each test counts from its own
// start.
int gRelights = 0;
// Only the first hook is filled in, the one TextureEventsPurgeAndRelight counts; the other seven
// are null.
const InteriorLightingHooks::Table kCountingLighting = {
    [] { gRelights++; }, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Starts and stops the managers around each test and owns the resources made by registered().
// Tests that register an interior by another route must remove it themselves or put its resource
// into owned, as TearDown expects an empty manager.
class LightMaps : public InteriorTest {
protected:
  static void SetUpTestSuite() {
    // The device is started once per process: the static flag outlives the suite, so a repeated
    // run of the suite does not start it a second time.
    static bool started = false;
    if (!started)
      deviceStart();
    started = true;
  }
  void SetUp() override {
    InteriorTest::SetUp();
    startToolDisc();
    // Installed before a test can add an instance, because the manager reaches the fake instances
    // through this table.
    InteriorLMManager::setInstanceAccess(&kFakeAccess);
    gRelights = 0;
  }
  void TearDown() override {
    // Deleting the resources comes first: their interiors take themselves out of the manager while
    // it and the texture manager still exist. The count checked below would otherwise still
    // include them.
    for (InteriorResource* r : owned)
      delete r;
    owned.clear();
    EXPECT_EQ(gInteriorLMManager.getNumInteriors(), 0u) << "every interior unregistered itself";
    InteriorLightingHooks::install(nullptr);
    InteriorLMManager::setInstanceAccess(nullptr);
    InteriorLMManager::destroy();
    TextureManager::destroy();
    ResManager::destroy();
    gDGLRender = false;
    InteriorTest::TearDown();
  }
  // A resource read from the tool's bytes, its first level registered with the manager.
  Interior* registered(const char* preset) {
    // The stream reads from this string's memory, so the string has to live until the resource is
    // built. The const_cast does no harm, as the stream is opened for reading and not for writing.
    const std::string bytes = toolResource(preset);
    MemStream s(U32(bytes.size()), const_cast<char*>(bytes.data()), true, false);
    InteriorResource* r = static_cast<InteriorResource*>(constructInteriorDIF(s));
    EXPECT_NE(r, nullptr) << preset;
    owned.push_back(r);
    Interior* it = r->getDetailLevel(0);
    // The handle is passed by reference and filled in by the call. The number of light maps is
    // taken as an argument before the call empties lightMaps.
    gInteriorLMManager.addInterior(it->lmHandle, it->lightMaps.size(), it);
    return it;
  }
  // Deleted in TearDown and not in the tests, so a test that an ASSERT ends early still releases
  // its resources.
  std::vector<InteriorResource*> owned;
};

TEST_F(LightMaps, HandlesStayCompact) {
  Interior* a = registered("two-rooms");
  Interior* b = registered("box");
  EXPECT_EQ(a->lmHandle, 0u);
  EXPECT_EQ(b->lmHandle, 1u);
  EXPECT_EQ(a->lightMaps.size(), 0u) << "the textures took the bitmaps over";
  EXPECT_EQ(gInteriorLMManager.getNumLightmaps(a->lmHandle), 4u);

  // Two instances, each registering with both levels through one handle variable.
  FakeInstance f1{"two-rooms.dif", nullptr}, f2{"two-rooms.dif", nullptr};
  U32 h1 = 0, h2 = 0;
  // Both interiors get the instances in the same order, so one handle per instance fits both: f1
  // is entry 1 and f2 entry 2 in each.
  for (Interior* it : {a, b}) {
    gInteriorLMManager.addInstance(it->lmHandle, h1, asInstance(&f1));
    gInteriorLMManager.addInstance(it->lmHandle, h2, asInstance(&f2));
  }
  // Entry 0 is the base set, so the first instance gets 1.
  EXPECT_EQ(h1, 1u);
  EXPECT_EQ(h2, 2u);
  // Gives instance 2 a texture of its own in one interior. Its address is how the check after the
  // removal tells that the slots moved along with the handle.
  gInteriorLMManager.duplicateBaseLightmap(a->lmHandle, h2, 1);
  TextureHandle* copy = gInteriorLMManager.getHandle(a->lmHandle, h2, 1);
  for (Interior* it : {a, b})
    gInteriorLMManager.removeInstance(it->lmHandle, h1);
  // h2 was not passed to removeInstance, yet it changes from 2 to 1: the manager writes through
  // the variable it was given in addInstance. Such a variable must therefore stay in place as long
  // as its instance is registered.
  EXPECT_EQ(h2, 1u) << "the last instance moved into the gap in every detail level";
  // The base entry and the one remaining instance.
  EXPECT_EQ(gInteriorLMManager.getNumInstances(a->lmHandle), 2u);
  EXPECT_EQ(gInteriorLMManager.getNumInstances(b->lmHandle), 2u);
  EXPECT_EQ(gInteriorLMManager.getHandle(a->lmHandle, h2, 1), copy) << "its copy moved with it";
  for (Interior* it : {a, b})
    gInteriorLMManager.removeInstance(it->lmHandle, h2);

  // Removing the last interior leaves the others alone; removing the first moves the last.
  Interior* c = registered("hulls");
  EXPECT_EQ(c->lmHandle, 2u);
  gInteriorLMManager.removeInterior(c->lmHandle);
  EXPECT_EQ(c->lmHandle, InteriorLMManager::kNoHandle);
  EXPECT_EQ(a->lmHandle, 0u);
  EXPECT_EQ(b->lmHandle, 1u);
  // With a at 0 and b at 1, b fills the gap and its lmHandle is rewritten to 0. It stays
  // registered here and leaves when TearDown deletes its resource.
  gInteriorLMManager.removeInterior(a->lmHandle);
  EXPECT_EQ(a->lmHandle, InteriorLMManager::kNoHandle);
  EXPECT_EQ(b->lmHandle, 0u);
  EXPECT_EQ(gInteriorLMManager.getNumInteriors(), 1u);
}

TEST_F(LightMaps, InstancesFallBackToTheBaseSet) {
  Interior* a = registered("two-rooms");
  FakeInstance f{"two-rooms.dif", nullptr};
  U32 h = 0;
  gInteriorLMManager.addInstance(a->lmHandle, h, asInstance(&f));
  // Entry 0 asks for the base set itself; the other entries are compared with these handles.
  Vector<TextureHandle*>& base = gInteriorLMManager.getHandles(a->lmHandle, 0);
  ASSERT_EQ(base.size(), 4u);
  EXPECT_EQ(gInteriorLMManager.getHandle(a->lmHandle, h, 2), base[2]);
  char name[256];
  // The name is built from the interior's address, the entry number and the light map's index, so
  // the base map 2 has 0 in the middle and the instance's copy of map 1 below has 1.
  snprintf(name, sizeof(name), "%p_0_lm_2.png", static_cast<void*>(a));
  EXPECT_STREQ(base[2]->getName(), name);
  EXPECT_EQ(base[2]->getObject()->kind, 2);

  gInteriorLMManager.duplicateBaseLightmap(a->lmHandle, h, 1);
  TextureHandle* copy = gInteriorLMManager.getHandle(a->lmHandle, h, 1);
  ASSERT_NE(copy, base[1]);
  snprintf(name, sizeof(name), "%p_1_lm_1.png", static_cast<void*>(a));
  EXPECT_STREQ(copy->getName(), name);
  GBitmap* own = gInteriorLMManager.getBitmap(a->lmHandle, h, 1);
  ASSERT_NE(own, nullptr);
  // The copy has pixels of its own, so relighting one instance can't change the base map that
  // others draw.
  EXPECT_NE(own, base[1]->getBitmap());
  ColorI c = {};
  ASSERT_TRUE(own->getColor(3, 3, c));
  EXPECT_EQ(c.red, 192) << "a copy of room 2's warm light map";
  gInteriorLMManager.duplicateBaseLightmap(a->lmHandle, h, 1);
  EXPECT_EQ(gInteriorLMManager.getHandle(a->lmHandle, h, 1), copy) << "a copy is made once";

  // Clearing drops the instance's copies but leaves it registered, so the lookup falls back to the
  // base handle again.
  gInteriorLMManager.clearLightmaps(a->lmHandle, h);
  EXPECT_EQ(gInteriorLMManager.getHandle(a->lmHandle, h, 1), base[1]);
  gInteriorLMManager.removeInstance(a->lmHandle, h);
  gInteriorLMManager.removeInterior(a->lmHandle);
}

TEST_F(LightMaps, UploadsOnlyWhatIsDrawnAndKeepsFlaggedBitmaps) {
  Interior* a = registered("two-rooms");
  FakeInstance f{"two-rooms.dif", nullptr};
  U32 h1 = 0, h2 = 0;
  // This reference is kept while instances are added below, so the base entry has to stay valid as
  // the list of entries grows.
  Vector<TextureHandle*>& base = gInteriorLMManager.getHandles(a->lmHandle, 0);
  // Device textures may exist before the test, so the checks compare with this count and not with
  // zero.
  const U32 before = g_textureCount;
  gInteriorLMManager.downloadGLTextures();
  EXPECT_EQ(g_textureCount, before) << "no instance draws the base set yet";

  // Instance 1 copies light map 1, instance 2 maps 1 and 2: the base set is drawn for maps 0
  // and 3 (both) and map 2 (instance 1) only.
  gInteriorLMManager.addInstance(a->lmHandle, h1, asInstance(&f));
  gInteriorLMManager.addInstance(a->lmHandle, h2, asInstance(&f));
  gInteriorLMManager.duplicateBaseLightmap(a->lmHandle, h1, 1);
  gInteriorLMManager.duplicateBaseLightmap(a->lmHandle, h2, 1);
  gInteriorLMManager.duplicateBaseLightmap(a->lmHandle, h2, 2);
  gInteriorLMManager.downloadGLTextures();
  // Three base maps (0, 2 and 3) and three copies (map 1 twice, map 2 once) make six.
  EXPECT_EQ(g_textureCount, before + 6);
  EXPECT_NE(base[0]->getObject()->glName, 0u);
  EXPECT_EQ(base[1]->getObject()->glName, 0u) << "every instance has its own map 1";
  EXPECT_NE(base[2]->getObject()->glName, 0u);
  gInteriorLMManager.downloadGLTextures(a->lmHandle);
  EXPECT_EQ(g_textureCount, before + 6) << "names already made are kept";

  // Light map 0 is flagged keep by the tool; the others lose their bitmaps but not their names.
  ASSERT_TRUE(a->lightMapKeep[0] && !a->lightMapKeep[1] && !a->lightMapKeep[2] &&
              !a->lightMapKeep[3]);
  // Frees the pixels in memory only after the upload, which is why the device names and the
  // texture count below stay the same.
  gInteriorLMManager.destroyBitmaps();
  EXPECT_NE(base[0]->getBitmap(), nullptr);
  EXPECT_EQ(base[2]->getBitmap(), nullptr);
  EXPECT_EQ(gInteriorLMManager.getBitmap(a->lmHandle, h2, 1), nullptr);
  EXPECT_NE(base[2]->getObject()->glName, 0u);
  EXPECT_EQ(g_textureCount, before + 6);
  // What freed bitmaps measured still counts: 4 base maps and 3 copies of 64 x 64 RGB.
  EXPECT_EQ(gInteriorLMManager.getLightMapMemoryUsage(), 7u * 64 * 64 * 3);

  // The higher entry goes first, so no handle has to move. The three copies go from the device and
  // the three base textures stay until the interior is removed.
  gInteriorLMManager.removeInstance(a->lmHandle, h2);
  gInteriorLMManager.removeInstance(a->lmHandle, h1);
  EXPECT_EQ(g_textureCount, before + 3) << "the copies' device textures went with them";
  gInteriorLMManager.removeInterior(a->lmHandle);
  EXPECT_EQ(g_textureCount, before);
}

TEST_F(LightMaps, TextureEventsPurgeAndRelight) {
  // The hooks are in place before the manager registers its texture callback, so that the first
  // event can already be counted.
  InteriorLightingHooks::install(&kCountingLighting);
  InteriorLMManager::init();
  ASSERT_NE(InteriorLMManager::smTextureCallbackKey, InteriorLMManager::kNoHandle);
  TextureManager::flush();
  EXPECT_EQ(gRelights, 0) << "no interior registered: no relight";

  Interior* a = registered("two-rooms");
  FakeInstance f{"two-rooms.dif", nullptr};
  U32 h = 0;
  gInteriorLMManager.addInstance(a->lmHandle, h, asInstance(&f));
  // Fills the instance's own slots with handles to the base texture objects. Unlike the plain
  // fallback, the slots are occupied, but no pixels are copied.
  gInteriorLMManager.useBaseTextures(a->lmHandle, h);
  gInteriorLMManager.downloadGLTextures();
  Vector<TextureHandle*>& base = gInteriorLMManager.getHandles(a->lmHandle, 0);
  Vector<TextureHandle*>& own = gInteriorLMManager.getHandles(a->lmHandle, h);
  EXPECT_EQ(own[1]->getObject(), base[1]->getObject()) << "base textures shared";
  const U32 names = g_textureCount;

  TextureManager::makeZombie();
  // Base and own slots are eight handles on four texture objects, so both lists lose their device
  // names while the device count falls by four.
  for (Vector<TextureHandle*>* slots : {&base, &own})
    for (TextureHandle* t : *slots)
      EXPECT_EQ(t->getObject()->glName, 0u);
  EXPECT_EQ(g_textureCount, names - 4) << "the four shared maps, each once";
  TextureManager::resurrect();
  EXPECT_EQ(gRelights, 1);

  // This removes the callback but leaves the interiors registered: the instance and the interior
  // are still removed by handle afterwards. TearDown calls destroy again, so a second call must be
  // possible.
  InteriorLMManager::destroy();
  EXPECT_EQ(InteriorLMManager::smTextureCallbackKey, InteriorLMManager::kNoHandle);
  TextureManager::flush();
  EXPECT_EQ(gRelights, 1) << "the callback is gone";
  gInteriorLMManager.removeInstance(a->lmHandle, h);
  gInteriorLMManager.removeInterior(a->lmHandle);
}

TEST_F(LightMaps, BaseLightMapsAreReadAgainFromTheFile) {
  // Loaded through the resource manager, which shares ownership through res, so it is not put into
  // owned. The interior is removed by hand at the end, and res goes out of scope before TearDown
  // destroys the manager.
  Resource<InteriorResource> res = ResourceManager->load("two-rooms.dif");
  ASSERT_TRUE(bool(res));
  Interior* a = res->getDetailLevel(0);
  gInteriorLMManager.addInterior(a->lmHandle, a->lightMaps.size(), a);
  FakeInstance f{"two-rooms.dif", static_cast<InteriorResource*>(res)};
  U32 h = 0;
  gInteriorLMManager.addInstance(a->lmHandle, h, asInstance(&f));
  Vector<TextureHandle*>& base = gInteriorLMManager.getHandles(a->lmHandle, 0);

  // Entry 0 has no instance behind it, hence no file or resource to read from.
  EXPECT_FALSE(gInteriorLMManager.loadBaseLightmaps(a->lmHandle, 0)) << "the base entry";
  GBitmap* kept = base[0]->getBitmap();
  GBitmap* warm = base[1]->getBitmap();
  EXPECT_TRUE(gInteriorLMManager.loadBaseLightmaps(a->lmHandle, h));
  // Comparing the pointer and not the pixels shows that the bitmap was not replaced by an equal
  // one.
  EXPECT_EQ(base[1]->getBitmap(), warm) << "nothing reread while every bitmap is there";

  gInteriorLMManager.destroyBitmaps();
  ASSERT_EQ(base[1]->getBitmap(), nullptr);
  ASSERT_TRUE(gInteriorLMManager.loadBaseLightmaps(a->lmHandle, h));
  EXPECT_EQ(base[0]->getBitmap(), kept) << "a kept bitmap stays";
  ColorI c = {};
  ASSERT_NE(base[1]->getBitmap(), nullptr);
  ASSERT_TRUE(base[1]->getBitmap()->getColor(10, 10, c));
  EXPECT_EQ(c.red, 192);
  EXPECT_EQ(c.green, 160);
  ASSERT_NE(base[2]->getBitmap(), nullptr) << "the alarm map too";

  // A file that is gone: the reread says so and fails.
  gInteriorLMManager.destroyBitmaps();
  // The bitmaps were freed just before, because with all of them present the call returns true
  // without opening a file and the missing name would go unnoticed.
  f.file = "gone.dif";
  EXPECT_FALSE(gInteriorLMManager.loadBaseLightmaps(a->lmHandle, h));
  EXPECT_NE(printedText().find("Unable to load interior: gone.dif"), std::string::npos)
      << printedText();
  f.resource = nullptr;
  EXPECT_FALSE(gInteriorLMManager.loadBaseLightmaps(a->lmHandle, h)) << "resource not loaded";

  gInteriorLMManager.removeInstance(a->lmHandle, h);
  gInteriorLMManager.removeInterior(a->lmHandle);
}

TEST_F(LightMaps, MemoryIsTheRegisteredSlots) {
  // Built by hand instead of with registered(), because the bitmap sizes must be read before
  // addInterior takes the bitmaps out of lightMaps.
  const std::string bytes = toolResource("two-rooms");
  MemStream s(U32(bytes.size()), const_cast<char*>(bytes.data()), true, false);
  InteriorResource* r = static_cast<InteriorResource*>(constructInteriorDIF(s));
  ASSERT_NE(r, nullptr);
  owned.push_back(r);
  Interior* a = r->getDetailLevel(0);
  // Three bytes per pixel; four maps of 64 x 64 give 4 * 12288 = 49152.
  U32 expected = 0;
  for (GBitmap* b : a->lightMaps)
    expected += b->getWidth() * b->getHeight() * 3;
  // The resource is loaded but not registered, so its bitmaps do not count yet.
  EXPECT_EQ(gInteriorLMManager.getLightMapMemoryUsage(), 0u);
  gInteriorLMManager.addInterior(a->lmHandle, a->lightMaps.size(), a);
  EXPECT_EQ(gInteriorLMManager.getLightMapMemoryUsage(), expected);
  EXPECT_EQ(expected, 4u * 64 * 64 * 3);
  gInteriorLMManager.removeInterior(a->lmHandle);
}

}  // namespace
}  // namespace itest
