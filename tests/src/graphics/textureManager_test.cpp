// The texture manager on a disc of real pictures and the real device: the cache key, the file
// search, the kinds' upload rules, holds, device loss and the script functions.
#include <string.h>

#include "platform/platform.h"
#include "sdk/gx/gx.h"
#include "textureFixture.h"

namespace {

using namespace ttest;

// Three handles on one picture differ only in kind or clamp flag, and each must get its own record
// and device texture; the count of 3 shows that nothing was shared or made twice.
TEST_F(Textures, KindAndClampArePartOfTheKey) {
  TextureHandle a("tm/ui/logo", 4, false), b("tm/ui/logo", 0, false), c("tm/ui/logo", 0, true);
  ASSERT_TRUE(a.isValid() && b.isValid() && c.isValid());
  EXPECT_NE(a.getObject(), b.getObject());
  EXPECT_NE(b.getObject(), c.getObject());
  EXPECT_NE(a.getGLName(), b.getGLName());
  EXPECT_NE(b.getGLName(), c.getGLName());
  EXPECT_EQ(recordCount(), 3u);
  TextureHandle again("TM/UI/Logo", 0, true);  // names ignore letter case
  EXPECT_EQ(again.getObject(), c.getObject());
  // The two references are c and again: a cache hit adds a reference to the existing record and
  // makes no new one.
  EXPECT_EQ(c.getObject()->refCount, 2);
  EXPECT_EQ(dev(c.getGLName())->wrapS, U32(GX_CLAMP));
  EXPECT_EQ(dev(b.getGLName())->wrapS, U32(GX_REPEAT));
  // A changed clamp flag changes the wrap; lookups with the old flag no longer find the record.
  TextureHandle loose(nullptr, filled(4, 4, 1), 0, false);
  // This handle has no name, so the wrap change is checked here on a record that cannot be looked
  // up by name.
  loose.setClamp(true);
  EXPECT_EQ(dev(loose.getGLName())->wrapS, U32(GX_CLAMP));
  // From here b has the same name, kind and clamp flag as c. So the lookup below uses the old
  // flag, and must come back with some record other than b.
  b.setClamp(true);
  EXPECT_EQ(dev(b.getGLName())->wrapT, U32(GX_CLAMP));
  EXPECT_NE(TextureManager::loadTexture("tm/ui/logo", 0, false), b.getObject());
  b.setFilterNearest();
  EXPECT_EQ(dev(b.getGLName())->magFilter, U32(GX_NEAR));
  EXPECT_EQ(dev(b.getGLName())->minFilter, U32(GX_NEAR));
  TextureHandle self = a;
  TextureHandle& alias = self;
  // The assignment goes through a reference. Dropping the old reference before taking the new one
  // could lose the texture here. The count of 2 below stands for a and self, so the assignment
  // neither added nor lost one.
  self = alias;  // self-assignment keeps the texture
  EXPECT_TRUE(self.isValid());
  EXPECT_EQ(a.getObject()->refCount, 2);
}

TEST_F(Textures, ExtensionOrderAndTheAlphaCompanion) {
  struct Case {
    const char* name;
    U32 width, format;
  } cases[] = {
      {"tm/ui/logo.png", 4, GBitmap::RGB},  // a name with its extension: the first try
      {"tm/order", 16, GBitmap::RGB},       // ".jpg" before ".png"
      {"tm/both", 8, GBitmap::WiiTexture},  // ".tpl" before ".jpg"
      {"tm/x", 16, GBitmap::RGBA},          // merged with x.alpha.jpg
      {"tm/y", 16, GBitmap::RGB},           // y.alpha.jpg has another size
  };
  for (const Case& k : cases) {
    // Each call gives a bitmap that belongs to the caller, hence the delete at the end of the
    // loop.
    GBitmap* b = TextureManager::loadBitmapInstance(k.name, false);
    ASSERT_NE(b, nullptr) << k.name;
    EXPECT_EQ(b->getWidth(), k.width) << k.name;
    EXPECT_EQ(b->getFormat(), k.format) << k.name;
    if (k.format == GBitmap::RGBA) {
      ColorI px;
      // JPEG is lossy, so the channels are compared within 6 steps. The companion is 40% grey, and
      // 0.4 * 255 = 102 is the alpha expected.
      ASSERT_TRUE(b->getColor(5, 5, px));
      EXPECT_NEAR(px.red, 200, 6);
      EXPECT_NEAR(px.green, 100, 6);
      EXPECT_NEAR(px.alpha, 102, 6) << "the companion's grey is the alpha";
    }
    delete b;
  }
  // The merged alpha also has to reach the device: a plain RGB picture would be stored as RGB565.
  TextureHandle merged("tm/x", 0, false);
  EXPECT_EQ(dev(merged.getGLName())->gxFormat, U32(GX_TF_RGBA8));
  // Only the end of the name counts, in either letter case: "b.PNG" passes, while "b.png.txt"
  // fails although it contains a known extension.
  EXPECT_TRUE(TextureManager::isValidTextureExtension("a/b.PNG"));
  EXPECT_FALSE(TextureManager::isValidTextureExtension("a/b.png.txt"));
  EXPECT_FALSE(TextureManager::isValidTextureExtension("noext"));
}

// The file holds 8 x 4 texels of two bytes, 64 bytes in all, and its highest level is 0. Each
// texel is 0xF800 stored high byte first, so the first byte on the device is 0xF8.
TEST_F(Textures, ConsoleTextureFilesGoToTheDeviceWithTheirHighestLevel) {
  TextureHandle t("tm/both", 0, false);
  const TWiiglTexture* d = dev(t.getGLName());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->gxFormat, U32(GX_TF_RGB565));
  EXPECT_EQ(d->width, 8u);
  EXPECT_EQ(d->maxLevel, 0u) << "a one-level file is not read past its end";
  EXPECT_EQ(d->data[0], 0xF8);
}

TEST_F(Textures, ParentDirectorySearchRegistersUnderTheUpperName) {
  tapOn();
  // No picture exists in tm/a/b/c, so the search drops the "c" and finds tm/a/b/tex.png. The
  // record carries the name where the file was found, not the one asked for.
  TextureHandle t("tm/a/b/c/tex", 0, false);
  ASSERT_TRUE(t.isValid());
  EXPECT_STREQ(t.getName(), "tm/a/b/tex");
  EXPECT_EQ(t.getWidth(), 4u);
  EXPECT_EQ(recordCount(), 1u);
  TextureHandle again("tm/a/b/c/tex", 0, false);  // the search repeats and finds the cached one
  EXPECT_EQ(again.getObject(), t.getObject());
  EXPECT_EQ(recordCount(), 1u);
  EXPECT_TRUE(printed().empty());

  // Missing names warn once, for the name asked for; odd slashes still end the walk.
  for (const char* name : {"q/r/s/none", "q//none", "q/r/", "//", "/none"}) {
    // The log is emptied for each name, so that the count of one line below belongs to this name
    // alone.
    printed().clear();
    EXPECT_FALSE(TextureHandle(name, 0, false).isValid()) << name;
    EXPECT_EQ(printed().size(), 1u) << name;
    EXPECT_TRUE(printedLine(std::string("Could not locate texture: ") + name)) << name;
  }
  // A name that does not fit the search buffer is refused, never cut into another name.
  const std::string longName(700, 'z');
  // The parent of the long directory is tm/ui, which does hold a logo. A null result therefore
  // shows that the name is refused before the walk upwards could reach that picture. The full name
  // is 6 + 520 + 5 = 531 characters.
  printed().clear();
  EXPECT_EQ(TextureManager::loadTexture(("tm/ui/" + std::string(520, 'a') + "/logo").c_str(), 0,
                                        false),
            nullptr);
  EXPECT_EQ(TextureManager::loadBitmapInstance(longName.c_str(), true), nullptr);
  EXPECT_FALSE(printed().empty());
}

// A reduction of n leaves out the first n mip levels of the upload, while the record still reports
// the full size. A 256 x 256 bitmap has levels 0 to 8, so a reduction of 2 starts at 256 / 4 = 64
// and leaves seven levels.
TEST_F(Textures, MipReductionAndTheLowDetailTexture) {
  Con::evaluate("setOpenGLMipReduction(2);");
  EXPECT_EQ(TextureManager::getMipReduction(), 2);
  TextureHandle t("k4", filled(256, 256, 0x40), 4, false);
  TextureObject* o = t.getObject();
  EXPECT_EQ(o->uploadedWidth, 64u);
  EXPECT_EQ(o->bitmapWidth, 256u);
  EXPECT_EQ(t.getWidth(), 256u);
  const TWiiglTexture* d = dev(o->glName);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->width, 64u) << "level 2 first";
  EXPECT_EQ(d->maxLevel, 6u) << "levels 2 to 8";
  EXPECT_EQ(d->minFilter, U32(GX_LIN_MIP_NEAR));
  // The low detail texture starts at level 6, where 256 / 64 = 4, and has levels 6, 7 and 8, hence
  // a highest level of 2.
  const TWiiglTexture* low = dev(o->lowDetailGLName);
  ASSERT_NE(low, nullptr);
  EXPECT_EQ(low->width, 4u) << "level 6 first";
  EXPECT_EQ(low->maxLevel, 2u);
  EXPECT_EQ(t.getGLName(), o->glName);
  // The switch is global and changes which of the two device names a handle reports. It is turned
  // off again below because SetUp does not reset it.
  TextureManager::setSmallTexturesActive(true);
  EXPECT_EQ(t.getGLName(), o->lowDetailGLName);
  TextureManager::setSmallTexturesActive(false);

  // Script values are limited to the range 0 to 5: 9 and 77 become 5, -3 becomes 0, and 4 is kept.
  // The three settings are separate, and SetUp puts them back to 0 for the next test.
  struct Case {
    const char* script;
    S32 (*get)();
    S32 expected;
  } cases[] = {
      {"setOpenGLMipReduction(9);", TextureManager::getMipReduction, 5},
      {"setOpenGLMipReduction(-3);", TextureManager::getMipReduction, 0},
      {"setOpenGLSkyMipReduction(4);", TextureManager::getSkyMipReduction, 4},
      {"setOpenGLInteriorMipReduction(77);", TextureManager::getInteriorMipReduction, 5},
  };
  for (const Case& k : cases) {
    Con::evaluate(k.script);
    EXPECT_EQ(k.get(), k.expected) << k.script;
  }
  // Kinds 0 to 2 upload one level; kinds 8 to 10 skip the reduction.
  TextureHandle gui("g", filled(64, 64, 1), 0, false), terrain("t", filled(64, 64, 1), 10, false);
  EXPECT_EQ(dev(gui.getGLName())->maxLevel, 0u);
  EXPECT_EQ(dev(gui.getGLName())->minFilter, U32(GX_LINEAR));
  EXPECT_EQ(terrain.getObject()->uploadedWidth, 64u);
  // A 64 x 64 bitmap has seven levels, 64 down to 1, so the full chain ends at level 6.
  EXPECT_EQ(dev(terrain.getGLName())->maxLevel, 6u);
}

TEST_F(Textures, TerrainKindsTransformLevelZeroAndFilterTrilinear) {
  TextureHandle k9("k9", filled(8, 8, 0x10), 9, false);
  TextureHandle k8("k8", filled(8, 8, 0x10), 8, false);
  TextureHandle k10("k10", filled(8, 8, 0x10), 10, false);
  // Kind 9 inverts and halves each byte, kind 8 only halves it: 0x10 / 2 = 0x08. The expected
  // values are packed to RGB565 because that is how the device stores these bitmaps.
  const U32 inverted = texelRGB565(0x77, 0x77, 0x77), halved = texelRGB565(0x08, 0x08, 0x08);
  const TWiiglTexture* d9 = dev(k9.getGLName());
  const TWiiglTexture* d8 = dev(k8.getGLName());
  // Texels lie high byte first in device memory, so two bytes are joined by hand before the
  // comparison.
  EXPECT_EQ(U32(d9->data[0] << 8 | d9->data[1]), inverted) << "(0xFF - 0x10) / 2 = 0x77";
  EXPECT_EQ(U32(d8->data[0] << 8 | d8->data[1]), halved);
  EXPECT_EQ(d9->minFilter, U32(GX_LIN_MIP_LIN));
  EXPECT_EQ(d8->minFilter, U32(GX_LIN_MIP_LIN));
  EXPECT_EQ(dev(k10.getGLName())->minFilter, U32(GX_LIN_MIP_NEAR));
  // Kinds 8 and 9 filter trilinearly without this preference, kind 10 only with it. A new name is
  // used below so that a new texture is uploaded after the change; TearDown switches the
  // preference off again.
  Con::evaluate("$pref::OpenGL::textureTrilinear = true;");
  TextureHandle k10t("k10t", filled(8, 8, 0x10), 10, false);
  EXPECT_EQ(dev(k10t.getGLName())->minFilter, U32(GX_LIN_MIP_LIN));
}

// Each bitmap format maps to one device format. The three single channel formats share I4, and
// RGB5551 is widened to RGBA8.
TEST_F(Textures, FormatsAndTheirPreferences) {
  struct Case {
    GBitmap::BitmapFormat format;
    U32 gx;
  } cases[] = {
      {GBitmap::RGB, GX_TF_RGB565},     {GBitmap::RGBA, GX_TF_RGBA8},
      {GBitmap::Alpha, GX_TF_I4},       {GBitmap::Luminance, GX_TF_I4},
      {GBitmap::Intensity, GX_TF_I4},   {GBitmap::RGB5551, GX_TF_RGBA8},
      {GBitmap::Palettized, GX_TF_C8},
  };
  for (const Case& k : cases) {
    GBitmap* b = filled(8, 8, 0x33, k.format);
    if (k.format == GBitmap::Palettized)
      b->setPalette(new GPalette);
    // The bitmap is handed over to the handle's record, so the test does not delete it.
    TextureHandle t(nullptr, b, 0, false);
    const TWiiglTexture* d = dev(t.getGLName());
    ASSERT_NE(d, nullptr) << k.format;
    EXPECT_EQ(d->gxFormat, k.gx) << "bitmap format " << k.format;
  }
  // An RGB5551 texel (red bits 15-11, alpha bit 0) reaches the device with its colours.
  GBitmap* b = new GBitmap(4, 4, false, GBitmap::RGB5551);
  // 0xF801 has all five red bits and the alpha bit set, with green and blue 0.
  for (U32 i = 0; i < 16; i++)
    reinterpret_cast<U16*>(b->getWritableBits())[i] = U16(0xF801);  // opaque red
  TextureHandle red(nullptr, b, 0, false);
  const TWiiglTexture* d = dev(red.getGLName());
  // RGBA8 tiles: the AR block first (alpha, red per texel), then GB.
  EXPECT_EQ(d->data[0], 0xFF);
  // Five bits of red may be widened to 0xF8 or 0xFF, so only a lower bound is checked. Byte 32
  // below is the first green byte, after the 32 bytes of alpha and red.
  EXPECT_GE(d->data[1], 0xF0);
  EXPECT_EQ(d->data[32], 0x00);
}

// A kind 4 record gets a hold that keeps it in the cache after its last handle is gone, while a
// kind 0 record is freed with its last handle. Clearing the holds ends that.
TEST_F(Textures, HoldsKeepWorldTexturesUntilCleared) {
  TextureObject* world;
  {
    TextureHandle t("tm/ui/logo", 4, false);
    // The bare pointer adds no reference. It stays valid after the block only because the record
    // is held.
    world = t.getObject();
    TextureHandle gui("tm/ui/logo", 0, false);
  }
  EXPECT_EQ(recordCount(), 1u) << "the kind 0 record went with its handle";
  tapOn();
  textureManagerDump();
  EXPECT_TRUE(printedLine("Pelzor Texture Dump"));
  EXPECT_TRUE(printedLine("Texture: tm/ui/logo, size: (4, 2), format: Unknown"));
  TextureHandle user("tm/ui/logo", 4, false);
  EXPECT_EQ(user.getObject(), world);
  // The script function returns the number of records it freed. This one is still in use by the
  // handle, so the result is 0 although its hold is taken away.
  EXPECT_EQ(Con::evaluate("return clearTextureHolds();"), std::string("0"));
  EXPECT_FALSE(world->held) << "a referenced record loses its hold";
  user = TextureHandle();
  EXPECT_EQ(recordCount(), 0u) << "so its last handle frees it";

  { TextureHandle again("tm/ui/logo", 4, false); }
  EXPECT_EQ(recordCount(), 1u);
  // Now no handle refers to the record, so clearing the hold frees it at once and the result is 1.
  EXPECT_EQ(Con::evaluate("return clearTextureHolds();"), std::string("1"));
  EXPECT_EQ(recordCount(), 0u);

  // Names and formats of the dump.
  TextureHandle kept(nullptr, filled(2, 2, 0, GBitmap::Alpha), 1, false);
  printed().clear();
  textureManagerDump();
  EXPECT_TRUE(printedLine("Texture: <NULL>, size: (2, 2), format: Alpha"));
}

void recordEvent(U32 code, void* user) {
  static_cast<std::vector<std::string>*>(user)->push_back(std::to_string(code));
}
// The prefix tells the two callbacks apart in the shared list, so that the list also shows the
// order in which they were called.
void recordEventB(U32 code, void* user) {
  static_cast<std::vector<std::string>*>(user)->push_back("b" + std::to_string(code));
}

// Going zombie deletes the device textures but keeps the records, and resurrecting uploads them
// again. Callbacks get code 0 for the first step and code 1 for the second, in the order they were
// registered.
TEST_F(Textures, ZombifyAndResurrect) {
  std::vector<std::string> events;
  // The device may already own textures, so all counts are compared with this starting value.
  const U32 before = g_textureCount;
  const U32 k0 = TextureManager::registerEventCallback(recordEvent, &events);
  const U32 k1 = TextureManager::registerEventCallback(recordEventB, &events);
  EXPECT_EQ(k1, k0 + 1);
  TextureHandle gui("tm/ui/logo", 0, true), world("tm/order", 4, false);
  TextureHandle own(nullptr, filled(4, 4, 9), 1, false);  // unnamed, keeps its bitmap
  TextureHandle light("lm", filled(4, 4, 9), 2, false);   // kind 2: the manager leaves it
  const U32 deviceTextures = g_textureCount;
  EXPECT_EQ(deviceTextures, before + 4) << "logo, order and its low detail, the unnamed one";
  // The old name is saved because the handle reports 0 once the texture is deleted.
  const U32 oldGui = gui.getGLName();

  TextureManager::makeZombie();
  TextureManager::makeZombie();
  EXPECT_EQ((std::vector<std::string>{"0", "b0"}), events) << "one event for two calls";
  EXPECT_EQ(g_textureCount, before) << "deleted once";
  EXPECT_EQ(gui.getGLName(), 0u);
  EXPECT_EQ(dev(oldGui), nullptr);
  EXPECT_NE(own.getBitmap(), nullptr);

  TextureManager::resurrect();
  EXPECT_EQ((std::vector<std::string>{"0", "b0", "1", "b1"}), events);
  // The count must return to its earlier value, so each low detail texture is rebuilt too. Device
  // names are read again through the handles, as they may have changed.
  EXPECT_EQ(g_textureCount, deviceTextures);
  EXPECT_EQ(dev(gui.getGLName())->width, 4u);
  EXPECT_EQ(dev(gui.getGLName())->wrapS, U32(GX_CLAMP));
  EXPECT_NE(dev(world.getGLName()), nullptr);
  EXPECT_NE(dev(own.getGLName()), nullptr) << "rebuilt from its kept bitmap";
  EXPECT_TRUE(world.getObject()->held);
  TextureManager::resurrect();  // not a zombie: nothing
  EXPECT_EQ(events.size(), 4u);

  TextureManager::unregisterEventCallback(k0);
  // An unknown key is ignored: the second callback still gets both events below.
  TextureManager::unregisterEventCallback(999);
  // A flush is a makeZombie followed by a resurrect, so the remaining callback adds "b0" and then
  // "b1".
  TextureManager::flush();
  EXPECT_EQ((std::vector<std::string>{"0", "b0", "1", "b1", "b0", "b1"}), events);
  // The callback holds the address of the local event list, so it must be removed before this test
  // returns.
  TextureManager::unregisterEventCallback(k1);
}

TEST_F(Textures, KindOneIsReadAgainAtAFlush) {
  TextureHandle t("tm/k1", 1, false);
  ASSERT_NE(t.getBitmap(), nullptr);
  // The kept bitmap is spoiled on purpose. If the flush uploaded it again instead of reading the
  // file, 0xFF would show up below in place of the file's 10, 20, 30.
  memset(t.getBitmap()->getWritableBits(), 0xFF, 8 * 8 * 3);
  Con::evaluate("flushTextureCache();");
  ASSERT_NE(t.getBitmap(), nullptr);
  EXPECT_EQ(t.getBitmap()->getBits()[0], 10) << "the file's pixels";
  const TWiiglTexture* d = dev(t.getGLName());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(U32(d->data[0] << 8 | d->data[1]), texelRGB565(10, 20, 30));
}

TEST_F(Textures, RenderingOffMakesRecordsWithoutDeviceTextures) {
  // The flag affects loading only: the record and its kept bitmap are made, but the device name
  // stays 0.
  gDGLRender = false;
  const U32 before = g_textureCount;
  TextureHandle t("tm/ui/logo", 1, false);
  EXPECT_TRUE(t.isValid());
  EXPECT_EQ(t.getGLName(), 0u);
  EXPECT_NE(t.getBitmap(), nullptr) << "the kind's bitmap rule still applies";
  EXPECT_EQ(g_textureCount, before);
  // The flag is still off here, and the flush nevertheless gives the record its device texture.
  TextureManager::flush();  // a resurrect works with rendering off
  EXPECT_NE(t.getGLName(), 0u);
  gDGLRender = true;
}

TEST_F(Textures, PreferencesAndHints) {
  const char* const prefs[] = {
      "$pref::OpenGL::force16BitTexture", "$pref::OpenGL::forcePalettedTexture",
      "$pref::OpenGL::allowCompression", "$pref::OpenGL::textureTrilinear",
      "$pref::OpenGL::textureAnisotropy"};
  for (const char* p : prefs)
    EXPECT_STREQ(Con::getVariable(p), "0") << p << " is registered, off";
  Con::evaluate("$pref::OpenGL::forcePalettedTexture = true;");
  EXPECT_EQ(TextureHandle("tm/ui/logo", 0, false).getWidth(), 4u) << "the paletted search order";
  // TearDown does not reset this preference, so it is switched off here to keep it from changing
  // the searches of later tests.
  Con::evaluate("$pref::OpenGL::forcePalettedTexture = false;");
  // The value is limited to the device's maximum, so 0.5 is stored as 0.
  Con::evaluate("setOpenGLAnisotropy(0.5);");  // this device's maximum is 0
  EXPECT_EQ(Con::getFloatVariable("$pref::OpenGL::textureAnisotropy"), 0.0f);
  // Hint names ignore letter case, and an unknown name falls back to 0x1100.
  struct Case {
    const char* hint;
    U32 value;
  } hints[] = {{"GL_FASTEST", 0x1101}, {"gl_nicest", 0x1102}, {"other", 0x1100}};
  for (const Case& k : hints) {
    Con::evaluate(avar("setOpenGLTextureCompressionHint(\"%s\");", k.hint));
    EXPECT_EQ(TextureManager::getCompressionHint(), k.value) << k.hint;
  }
}

}  // namespace

namespace {

using namespace ttest;

// Past the first 1023 buckets the dictionary re-buckets; every record stays findable and
// removable.
TEST_F(Textures, TheDictionaryGrowsWithItsRecords) {
  gDGLRender = false;  // records only
  // The vector grows without a reserve, so its handles are also moved to new storage many times,
  // and their references must survive that.
  std::vector<TextureHandle> handles;
  for (U32 i = 0; i < 5000; i++)
    handles.emplace_back(avar("grow/tex%u", i), filled(1, 1, 0), 0, false);
  EXPECT_GT(TextureDictionary::smTableSize, 5000u);
  // The names are asked for in another letter case, so the re-bucketed records must still be found
  // regardless of case.
  for (U32 i = 0; i < 5000; i += 7)
    EXPECT_EQ(TextureManager::loadTexture(avar("GROW/tex%u", i), 0, false), handles[i].getObject());
  // Kind 0 records have no hold, so emptying every second handle removes 2500 records from the
  // middle of the grown table.
  for (U32 i = 0; i < 5000; i += 2)
    handles[i] = TextureHandle();
  EXPECT_EQ(recordCount(), 2500u);
  // The dictionary's own counter must agree with the count made by walking the list.
  EXPECT_EQ(TextureDictionary::smNamedCount, 2500u);
  for (U32 i = 1; i < 5000; i += 2)
    ASSERT_EQ(TextureManager::loadTexture(avar("grow/tex%u", i), 0, false), handles[i].getObject());
  // The handle of tex0 was emptied above, so nothing may be found under its name any more.
  EXPECT_EQ(TextureManager::loadTexture("grow/tex0", 0, false, true), nullptr);
  gDGLRender = true;
}

}  // namespace

namespace {

TEST(TextureBitmaps, PaddedAndMipCopies) {
  GBitmap square(8, 8, true, GBitmap::RGB);
  // The function returns its argument when no padding is needed and a new bitmap otherwise. A
  // caller must compare the pointers before deleting the result.
  EXPECT_EQ(TextureManager::createPaddedBitmap(&square), &square) << "powers of two: itself";
  GBitmap odd(5, 3, false, GBitmap::Palettized);
  GPalette* palette = new GPalette;
  palette->colors[7].red = 99;
  odd.setPalette(palette);
  // Each side is raised to the next power of two on its own, 5 to 8 and 3 to 4. The marked palette
  // entry shows that the colours come along too.
  GBitmap* padded = TextureManager::createPaddedBitmap(&odd);
  ASSERT_NE(padded, &odd);
  EXPECT_EQ(padded->getWidth(), 8u);
  EXPECT_EQ(padded->getHeight(), 4u);
  ASSERT_NE(padded->getPalette(), nullptr);
  EXPECT_EQ(padded->getPalette()->colors[7].red, 99);
  delete padded;

  // Every level gets its own value, 10 for level 0 up to 13 for level 3, so that the copy shows
  // which source level each of its levels came from.
  for (U32 i = 0; i < square.getNumMipLevels(); i++)
    memset(square.getWritableBits(i), int(10 + i), square.getWidth(i) * square.getHeight(i) * 3);
  // The copy leaves out level 0: its level i is the source's level i + 1, with the value 11 + i. A
  // bitmap with a single level has nothing left to copy, so the result is null.
  GBitmap* mip = TextureManager::createMipBitmap(&square);
  ASSERT_NE(mip, nullptr);
  EXPECT_EQ(mip->getWidth(), 4u);
  EXPECT_EQ(mip->getNumMipLevels(), square.getNumMipLevels() - 1);
  for (U32 i = 0; i < mip->getNumMipLevels(); i++)
    EXPECT_EQ(mip->getBits(i)[0], 11 + i) << "level " << i;
  delete mip;
  GBitmap single(4, 4, false, GBitmap::RGB);
  EXPECT_EQ(TextureManager::createMipBitmap(&single), nullptr);
}

}  // namespace
