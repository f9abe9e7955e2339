// Device textures: the upload table (internal formats, pixel types, packed texels, index
// choice), palettes, parameters, binding and deletion, GX-ready images, copies, and what a draw
// sends for the bound textures (command trace).
#include <vector>

#include "deviceTestUtil.h"
#include "sdk/gd/gpu.h"

namespace {

// Fixture for the texture tests. A test gets a new texture from make(), uploads to it through the
// GL calls and reads the resulting TWiiglTexture through bound(). TearDown goes back to unit 0, so
// a test that switched units does not change where the next one binds, and then purges, because
// deleted textures keep their memory until that call.
class DeviceTextures : public Device {
protected:
  GLuint make() {
    GLuint name = 0;
    wiiglGenTextures(1, &name);
    wiiglBindTexture(GL_TEXTURE_2D, name);
    return name;
  }
  // Follows the active unit: after wiiglActiveTextureARB it returns another unit's texture. Tests
  // that need one texture across later binds keep the pointer instead.
  TWiiglTexture* bound() { return g_pActiveTexture[g_activeTextureARB]; }
  void TearDown() override {
    wiiglActiveTextureARB(GL_TEXTURE0_ARB);
    wiiglPurgeTextures();
  }
};

// The first texel of an RGBA8 image as (r, g, b, a).
std::vector<int> firstRgba8(const TWiiglTexture* t) {
  // GX stores RGBA8 as 4 x 4 tiles of 64 bytes: 32 bytes of alpha and red pairs, then 32 bytes of
  // green and blue pairs. Texel 0 therefore has A and R at bytes 0 and 1, and G and B at bytes 32
  // and 33.
  const U8* d = t->data;
  return {d[1], d[32], d[33], d[0]};
}

// The pixels are the same zeros for every row, so a difference in format or flags can come only
// from the internal format.
TEST_F(DeviceTextures, InternalFormatsChooseTheGxFormat) {
  const U8 px[8 * 8 * 4] = {};
  const struct {
    S32 internal;
    U32 fmt, flags;  // flags: 1 colour, 2 alpha; 99 = refused (texture untouched)
  } table[] = {
      {1, GX_TF_I4, 2},         {GL_ALPHA, GX_TF_I4, 2},      {0x803D, GX_TF_I4, 2},
      {2, GX_TF_IA4, 3},        {0x8045, GX_TF_IA4, 3},       {3, GX_TF_RGB565, 1},
      {GL_R3_G3_B2, GX_TF_RGB565, 1}, {4, GX_TF_RGBA8, 3},    {0x8058, GX_TF_RGBA8, 3},
      {GL_LUMINANCE8, GX_TF_I4, 1}, {GL_INTENSITY16, GX_TF_I4, 3}, {0x1920, GX_TF_I4, 1},
      {0x1921, GX_TF_IA4, 3},   {0x1922, GX_TF_I8, 1},        {0x1923, GX_TF_IA8, 3},
      {0x1924, GX_TF_RGB565, 1}, {0x1925, GX_TF_RGB5A3, 3},   {0x1926, GX_TF_RGBA8, 3},
      {0x1927, GX_TF_CMPR, 3},  {GL_RGB2_EXT, 99, 99},        {0x1928, 99, 99},
  };
  for (const auto& e : table) {
    // A new texture for each row: an image left from the row before would make the refused rows
    // fail and could clash with the next format.
    make();
    wiiglTexImage2D(GL_TEXTURE_2D, 0, e.internal, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    TWiiglTexture* t = bound();
    if (e.fmt == 99) {
      EXPECT_FALSE(t->flags & WIIGL_TEX_HAS_IMAGE) << "internal format " << std::hex << e.internal;
      continue;
    }
    EXPECT_EQ(t->gxFormat, e.fmt) << "internal format 0x" << std::hex << e.internal;
    EXPECT_EQ(t->flags & 3, e.flags) << "internal format 0x" << std::hex << e.internal;
    // One level only, so the size is that of a single 8 x 8 image; in RGBA8 that is four tiles of
    // 64 bytes, 256 in all.
    EXPECT_EQ(t->dataSize, texelLevelSize(e.fmt, 8, 8));
  }
}

TEST_F(DeviceTextures, PixelTypesAndPackedTexels) {
  // The texel (r, g, b, a) each type gives, read back from RGBA8 tiles.
  const S8 sb[4] = {-128, 0, 127, -1};
  // Signed types keep their top byte, moved up by 128: 256 has top byte 1 and gives 129, and
  // -32768 has top byte -128 and gives 0.
  const S16 ss[4] = {-32768, 0, 32767, 256};
  // Unsigned types keep the top byte and drop the rest without rounding: 0x1234 gives 0x12 and
  // 0x80FF gives 0x80.
  const U16 us[4] = {0, 0x1234, 0xFFFF, 0x80FF};
  const S32 si[4] = {INT32_MIN, 0, INT32_MAX, -1};
  const U32 ui[4] = {0, 0x12345678, 0xFFFFFFFF, 0x80000000};
  // Floats are scaled by 255 and truncated, so 0.5 gives 127.5 and then 127. Values above 1 wrap
  // instead of being clamped.
  const F32 fl[4] = {0.0f, 0.5f, 1.0f, 2.0f};  // 2.0 -> 510 -> low byte 254
  const struct {
    const char* name;
    U32 format, type;
    const void* px;
    // Expected channels. Formats without alpha differ: luminance and GL_RGB fill in 255, while
    // GL_GREEN leaves alpha and the other colours at 0.
    int r, g, b, a;
  } table[] = {
      {"byte", GL_RGBA, GL_BYTE, sb, 0, 128, 255, 127},
      {"short", GL_RGBA, GL_SHORT, ss, 0, 128, 255, 129},
      {"ushort", GL_RGBA, GL_UNSIGNED_SHORT, us, 0, 0x12, 0xFF, 0x80},
      {"int", GL_RGBA, GL_INT, si, 0, 128, 255, 127},
      {"uint", GL_RGBA, GL_UNSIGNED_INT, ui, 0, 0x12, 0xFF, 0x80},
      {"float", GL_RGBA, GL_FLOAT, fl, 0, 127, 255, 254},
      {"luminance", GL_LUMINANCE, GL_UNSIGNED_BYTE, "\x40", 0x40, 0x40, 0x40, 255},
      {"luminance alpha", GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, "\x40\x20", 0x40, 0x40, 0x40, 0x20},
      {"rgb", GL_RGB, GL_UNSIGNED_BYTE, "\x01\x02\x03", 1, 2, 3, 255},
      {"green", GL_GREEN, GL_UNSIGNED_BYTE, "\x77", 0, 0x77, 0, 0},
      {"alpha", GL_ALPHA, GL_UNSIGNED_BYTE, "\x77", 0, 0, 0, 0x77},
  };
  for (const auto& e : table) {
    make();
    // Internal format 4 is stored as RGBA8, which keeps 8 bits per channel, so the readback shows
    // the conversion of the source type with no loss from the texture format.
    wiiglTexImage2D(GL_TEXTURE_2D, 0, 4, 1, 1, 0, e.format, e.type, e.px);
    // Must stop the test here: without an image there may be no data for firstRgba8 to read.
    ASSERT_TRUE(bound()->flags & WIIGL_TEX_HAS_IMAGE) << e.name;
    EXPECT_EQ(firstRgba8(bound()), (std::vector<int>{e.r, e.g, e.b, e.a})) << e.name;
  }
  // Packed 16-bit texels (host order), fields as GL defines them for the format.
  const struct {
    U32 format, type;
    // The _REV type puts the first component in the low bits and alpha in bit 15; 5_5_5_1 puts the
    // first component in the top bits and alpha in bit 0. So 0x7C00 in the _REV type fills the
    // third component, which is red for GL_BGRA_EXT and blue for GL_RGBA. A full field of 31
    // expands to 255.
    U16 v;
    int r, g, b, a;
  } packed[] = {
      {GL_BGRA_EXT, GL_UNSIGNED_SHORT_1_5_5_5_REV, 0xFFFF, 255, 255, 255, 255},
      {GL_BGRA_EXT, GL_UNSIGNED_SHORT_1_5_5_5_REV, 0x7C00, 255, 0, 0, 0},
      {GL_RGBA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 0x7C00, 0, 0, 255, 0},
      {GL_RGBA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 0x801F, 255, 0, 0, 255},
      {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 0xF801, 255, 0, 0, 255},
      {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 0x07C0, 0, 255, 0, 0},
      {GL_BGRA_EXT, GL_UNSIGNED_SHORT_5_5_5_1, 0xF800, 0, 0, 255, 0},
      {GL_BGRA_EXT, GL_UNSIGNED_SHORT_5_5_5_1, 0x003F, 255, 0, 0, 255},
  };
  for (const auto& e : packed) {
    make();
    wiiglTexImage2D(GL_TEXTURE_2D, 0, 4, 1, 1, 0, e.format, e.type, &e.v);
    EXPECT_EQ(firstRgba8(bound()), (std::vector<int>{e.r, e.g, e.b, e.a}))
        << "texel 0x" << std::hex << e.v << " type 0x" << e.type << " format 0x" << e.format;
  }
  // Refused: GL_BITMAP, a packed type with GL_RGB, depth components.
  const U16 v = 0;
  // The packed type has four fields and GL_RGB names only three components, so the pair has no
  // meaning.
  for (auto [format, type] : {std::pair<U32, U32>{GL_RGBA, GL_BITMAP},
                              {GL_RGB, GL_UNSIGNED_SHORT_5_5_5_1},
                              {GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE}}) {
    make();
    wiiglTexImage2D(GL_TEXTURE_2D, 0, 4, 1, 1, 0, format, type, &v);
    EXPECT_FALSE(bound()->flags & WIIGL_TEX_HAS_IMAGE) << "format 0x" << std::hex << format;
  }
}

TEST_F(DeviceTextures, SizesLevelsAndIndexFormats) {
  // Sized for the largest image passed below, 1025 x 8 with 4 bytes per texel; the smaller uploads
  // read just the start of it.
  std::vector<U8> px(1025 * 8 * 4, 0x80);
  // Small images are uploaded (the tiles pad); too large ones are refused with the message.
  make();
  wiiglTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  EXPECT_TRUE(bound()->flags & WIIGL_TEX_HAS_IMAGE) << "expected a 4 x 4 icon uploaded";
  EXPECT_EQ(bound()->width, 4u);
  make();
  wiiglTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 256, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  EXPECT_TRUE(bound()->flags & WIIGL_TEX_HAS_IMAGE) << "expected a 256 x 1 gradient uploaded";
  make();
  // One texel past 1024, the widest texture GX can address.
  wiiglTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1025, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  EXPECT_FALSE(bound()->flags & WIIGL_TEX_HAS_IMAGE);

  // Levels: each must have the level's size; level 0 again at another size is refused.
  make();
  TWiiglTexture* t = bound();
  wiiglTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 16, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  // Level 1 of a 16 x 8 texture is 8 x 4, so the height is wrong here.
  wiiglTexImage2D(GL_TEXTURE_2D, 1, GL_RGB, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  EXPECT_EQ(t->levelMask, 1u) << "a level 1 of 8 x 8 for 16 x 8 is refused";
  // Level 2 is accepted although level 1 is absent. The mask gets bits 0 and 2, which is 5, and
  // the data still covers the whole chain of three levels, with room for the missing one.
  wiiglTexImage2D(GL_TEXTURE_2D, 2, GL_RGB, 4, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  EXPECT_EQ(t->levelMask, 5u);
  EXPECT_EQ(t->maxLevel, 2u);
  EXPECT_EQ(t->dataSize, texelChainSize(GX_TF_RGB565, 16, 8, 3));
  wiiglTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  EXPECT_EQ(t->width, 16u) << "level 0 at another size is refused";
  // 2 x 1 is the right size for level 3, so only the format can be the reason: GL_RGBA asks for
  // RGBA8 and the chain is RGB565.
  wiiglTexImage2D(GL_TEXTURE_2D, 3, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  EXPECT_EQ(t->levelMask, 5u) << "a level in another GX format is refused";

  // Colour indices: C4 when all below 16, and a later C8 level is refused; C8 otherwise.
  std::vector<U8> idx(8 * 8, 15);
  make();
  t = bound();
  wiiglTexImage2D(GL_TEXTURE_2D, 0, GL_COLOR_INDEX8_EXT, 8, 8, 0, GL_COLOR_INDEX,
                  GL_UNSIGNED_BYTE, idx.data());
  EXPECT_EQ(t->gxFormat, (U32)GX_TF_C4);
  EXPECT_TRUE(t->flags & WIIGL_TEX_PALETTED);
  EXPECT_EQ(t->data[0], 0xFF) << "indices are the nibbles";
  // 4 x 4 is the right size for level 1 and the indices are still all 15, so neither the size nor
  // a large index explains the refusal expected here.
  wiiglTexImage2D(GL_TEXTURE_2D, 1, GL_COLOR_INDEX8_EXT, 4, 4, 0, GL_COLOR_INDEX,
                  GL_UNSIGNED_BYTE, idx.data());
  EXPECT_EQ(t->levelMask, 1u);
  // A single index of 16 or more is enough to turn the whole image into C8. C8 tiles are 8 texels
  // wide, so texel 5 of the first row is byte 5 of the data.
  idx[5] = 200;
  make();
  wiiglTexImage2D(GL_TEXTURE_2D, 0, GL_COLOR_INDEX8_EXT, 8, 8, 0, GL_COLOR_INDEX,
                  GL_UNSIGNED_BYTE, idx.data());
  EXPECT_EQ(bound()->gxFormat, (U32)GX_TF_C8);
  EXPECT_EQ(bound()->data[5], 200);
}

TEST_F(DeviceTextures, TranslucencyPalettesAndParameters) {
  std::vector<U8> px(8 * 8 * 4, 255);
  // Steps over two texels at a time, so alphas alternate between 0 and 255.
  for (size_t i = 3; i < px.size(); i += 8) px[i] = 0;
  make();
  wiiglTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  // Starts at a value that is neither expected answer, so a query that writes nothing fails.
  GLint tr = 7;
  wiiglGetTexParameteriv(GL_TEXTURE_2D, 0x1010, &tr);
  EXPECT_EQ(tr, 0) << "alphas of only 0 and 255";
  // The alpha of the second texel. One value between 0 and 255 is enough to change the answer to
  // 1.
  px[7] = 128;
  make();
  wiiglTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  wiiglGetTexParameteriv(GL_TEXTURE_2D, 0x1010, &tr);
  EXPECT_EQ(tr, 1);

  // Palette entries: alpha 0xE0 opaque, 0xDF with 3-bit alpha 6; GL_RGB entries RGB565.
  const U8 pal[8] = {10, 20, 30, 0xE0, 10, 20, 30, 0xDF};
  wiiglColorTableEXT(GL_TEXTURE_2D, GL_RGBA, 2, GL_RGBA, GL_UNSIGNED_BYTE, pal);
  TWiiglTexture* t = bound();
  EXPECT_EQ(t->tlutFormat, (U32)GX_TL_RGB5A3);
  // Entries are big-endian, as GX reads them; joining the bytes by hand gives the same result on
  // any host.
  EXPECT_EQ(t->tlutData[0] << 8 | t->tlutData[1], 0x8000 | 1 << 10 | 2 << 5 | 3);
  EXPECT_EQ(t->tlutData[2] << 8 | t->tlutData[3], 6 << 12 | 0 << 8 | 1 << 4 | 1);
  EXPECT_TRUE(t->flags & WIIGL_TEX_TRANSLUCENT);
  const U8 rgb[3] = {255, 0, 255};
  // The new palette replaces the old one together with its alpha flags, even though the RGBA8
  // image uploaded above has an alpha of 128.
  wiiglColorTableEXT(GL_TEXTURE_2D, GL_RGB, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  EXPECT_EQ(t->tlutFormat, (U32)GX_TL_RGB565);
  EXPECT_EQ(t->tlutData[0] << 8 | t->tlutData[1], 0xF81F);
  EXPECT_FALSE(t->flags & (WIIGL_TEX_TRANSLUCENT | WIIGL_TEX_HAS_ALPHA));

  // A 100 x 64 texture is not a power of two: repeat becomes clamp, the mip filters fall back.
  std::vector<U8> big(100 * 64 * 4, 0);
  make();
  t = bound();
  wiiglTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 100, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, big.data());
  EXPECT_FALSE(t->flags & WIIGL_TEX_POWER_OF_TWO);
  const struct {
    // U32field picks the member to compare: 0 wrapS, 1 wrapT, 2 minFilter, 3 magFilter. The wanted
    // values are GX ones: 0 is clamp or near, 1 linear, 5 linear between mip levels, which is
    // expected to stay as asked.
    U32 pname, value, U32field, want;
  } params[] = {
      {GL_TEXTURE_WRAP_S, GL_REPEAT, 0, 0},
      {GL_TEXTURE_WRAP_T, GL_CLAMP, 1, 0},
      {GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST, 2, 1},
      {GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_LINEAR, 2, 0},
      {GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR, 2, 5},
      {GL_TEXTURE_MAG_FILTER, GL_NEAREST, 3, 0},
  };
  // The rows run in order on one texture. The last leaves magFilter at 0, which the refused value
  // below must not change.
  for (const auto& p : params) {
    wiiglTexParameteri(GL_TEXTURE_2D, p.pname, (GLint)p.value);
    U32 got = p.U32field == 0 ? t->wrapS : p.U32field == 1 ? t->wrapT
              : p.U32field == 2 ? t->minFilter : t->magFilter;
    EXPECT_EQ(got, p.want) << "pname 0x" << std::hex << p.pname << " value 0x" << p.value;
  }
  // Drops the marks left by the calls above, so the checks see only what follows.
  g_dirty.clear();
  wiiglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, 0x1234);
  EXPECT_EQ(t->magFilter, 0u);
  EXPECT_FALSE(g_dirty.any()) << "a refused value marks nothing";
  const F32 border[4] = {1, 0, 0, 1};
  wiiglTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
  EXPECT_FALSE(g_dirty.any());
}

TEST_F(DeviceTextures, BindingDeletionAndThePurge) {
  wiiglBindTexture(GL_TEXTURE_2D, 0);
  TWiiglTexture* zero = bound();
  ASSERT_EQ(zero, g_pZeroTexture);
  EXPECT_EQ(zero->gxFormat, (U32)GX_TF_RGB565);
  EXPECT_EQ(zero->flags & 3, (U32)WIIGL_TEX_HAS_COLOR);
  EXPECT_EQ(zero->data[0], 0xFF) << "white";
  EXPECT_EQ(wiiglTextureOf(0x12345678), nullptr) << "a value that is not a texture";

  // Baselines are taken before make(), so textures that exist already do not matter.
  U32 before = g_textureCount, usage = g_textureMemoryUsage;
  GLuint name = make();
  // A texture's name is the physical address of its TWiiglTexture.
  EXPECT_EQ(OSPhysicalToCached(name), bound());
  std::vector<U8> px(8 * 8 * 4, 0);
  wiiglTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  EXPECT_EQ(g_textureMemoryUsage, usage + 256);
  EXPECT_EQ(g_texFormatMemoryUsage[GX_TF_RGBA8] >= 256, true);
  // Binds the same texture to a second unit, so that deletion has to clear it from units 0 and 3.
  wiiglActiveTextureARB(GL_TEXTURE0_ARB + 3);
  wiiglBindTexture(GL_TEXTURE_2D, name);
  wiiglActiveTextureARB(GL_TEXTURE0_ARB + 9);  // ignored
  EXPECT_EQ(g_activeTextureARB, 3u);
  g_dirty.clear();
  wiiglDeleteTextures(1, &name);
  EXPECT_EQ(g_pActiveTexture[0], g_pZeroTexture);
  EXPECT_EQ(g_pActiveTexture[3], g_pZeroTexture);
  // All eight units are marked, not just the two that held the texture.
  EXPECT_EQ(g_dirty.unit[WIIGL_UNIT_TEXTURE], 0xFF);
  EXPECT_EQ(g_textureCount, before);
  // The name stops resolving at once, while the memory goes only with the purge.
  EXPECT_EQ(wiiglTextureOf(name), nullptr);
  EXPECT_EQ(g_textureMemoryUsage, usage + 256) << "memory kept until the purge";
  wiiglPurgeTextures();
  EXPECT_EQ(g_textureMemoryUsage, usage);
  GLuint zeroName = 0;
  // Name 0 stands for the shared zero texture, which deletion must leave alone.
  wiiglDeleteTextures(1, &zeroName);
  EXPECT_EQ(g_textureCount, before);
}

TEST_F(DeviceTextures, GxReadyImagesAndCopies) {
  // A 16 x 16 RGB5A3 image with its 8 x 8 level, given as tiles.
  U32 size = texelChainSize(GX_TF_RGB5A3, 16, 16, 2);
  // One value throughout, so finding it in the last byte shows that the copy reached the end of
  // level 1.
  std::vector<U8> tiles(size, 0x42);
  GLuint name = make();
  // The fourth argument is the highest level, not a count: 1 gives levels 0 and 1, mask 3.
  wiiglTexImageWii2D(0x1925, 16, 16, 1, tiles.data());
  TWiiglTexture* t = bound();
  EXPECT_EQ(t->gxFormat, (U32)GX_TF_RGB5A3);
  EXPECT_EQ(t->levelMask, 3u);
  EXPECT_EQ(t->dataSize, size);
  EXPECT_EQ(t->data[size - 1], 0x42);
  EXPECT_EQ(t->flags & 3, 3u);
  EXPECT_TRUE(t->flags & WIIGL_TEX_POWER_OF_TWO);
  wiiglTexImageWii2D(0x192A, 16, 16, 0, tiles.data());
  EXPECT_EQ(t->gxFormat, (U32)GX_TF_RGB5A3) << "a code past C8 is refused";

  // A copy into a texture without an image, or past its chain, does nothing.
  make();
  TWiiglTexture* empty = bound();
  auto trace = traceOf([] { wiiglCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 8, 8); });
  EXPECT_EQ(countOf(trace, "COPY_EXECUTE"), 0) << "expected no copy into a texture without an image";
  EXPECT_EQ(empty->data, nullptr);
  wiiglBindTexture(GL_TEXTURE_2D, name);
  trace = traceOf([] { wiiglCopyTexSubImage2D(GL_TEXTURE_2D, 1, 0, 0, 0, 0, 16, 16); });
  EXPECT_EQ(countOf(trace, "COPY_EXECUTE"), 0) << "expected no copy of 16 x 16 into the 8 x 8 level";
  trace = traceOf([] { wiiglCopyTexSubImage2D(GL_TEXTURE_2D, 2, 0, 0, 0, 0, 2, 2); });
  EXPECT_EQ(countOf(trace, "COPY_EXECUTE"), 0) << "expected no copy into a level past the chain";
  // Offsets 5, 5 do not count in the size check: 5 + 7 would be past the 8 texels of the level,
  // yet one copy is expected.
  trace = traceOf([] { wiiglCopyTexSubImage2D(GL_TEXTURE_2D, 1, 5, 5, 0, 0, 7, 8); });
  EXPECT_EQ(countOf(trace, "COPY_EXECUTE"), 1) << "the 8 x 8 level takes 7 (rounded to 8) x 8";
}

TEST_F(DeviceTextures, DrawSendsBoundTexturesWithTheirTmemRegions) {
  // Unit 0: RGB565 with a mip level; unit 1: C4 with a palette; unit 2: RGBA8 with one level,
  // reading unit 0's coordinates.
  std::vector<U8> px(16 * 16 * 4, 3);
  GLuint names[3];
  wiiglGenTextures(3, names);
  wiiglBindTexture(GL_TEXTURE_2D, names[0]);
  wiiglTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  wiiglTexImage2D(GL_TEXTURE_2D, 1, GL_RGB, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  // Enabling applies to the active unit, so each unit is selected, filled and enabled before the
  // next.
  wiiglEnable(GL_TEXTURE_2D);
  wiiglActiveTextureARB(GL_TEXTURE0_ARB + 1);
  wiiglBindTexture(GL_TEXTURE_2D, names[1]);
  // The index vector is a temporary that dies at the end of this statement, so the upload must not
  // keep its pointer. All indices are 2, which selects C4.
  wiiglTexImage2D(GL_TEXTURE_2D, 0, GL_COLOR_INDEX8_EXT, 16, 16, 0, GL_COLOR_INDEX,
                  GL_UNSIGNED_BYTE, std::vector<U8>(256, 2).data());
  const U8 pal[3 * 20] = {};
  wiiglColorTableEXT(GL_TEXTURE_2D, GL_RGB, 20, GL_RGB, GL_UNSIGNED_BYTE, pal);
  wiiglEnable(GL_TEXTURE_2D);
  wiiglActiveTextureARB(GL_TEXTURE0_ARB + 2);
  wiiglBindTexture(GL_TEXTURE_2D, names[2]);
  wiiglTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  wiiglMapTextureCoordKESTRO(GL_TEXTURE0_ARB);
  wiiglEnable(GL_TEXTURE_2D);
  auto t = traceOf(drawTriangle);
  // Builds the address field as the trace prints it: from the name to the texture, then the
  // physical address of its data in units of 32 bytes.
  auto addr = [](GLuint n) {
    char b[32];
    snprintf(b, sizeof b, "addr32=0x%x", OSCachedToPhysical(((TWiiglTexture*)OSPhysicalToCached(n))->data) >> 5);
    return std::string(b);
  };
  EXPECT_EQ(lineOf(t, "TX_IMAGE3[0]"), "TX_IMAGE3[0] " + addr(names[0]));
  // Sizes are sent minus one, so 16 gives 15.
  EXPECT_EQ(lineOf(t, "TX_IMAGE0[0]"), "TX_IMAGE0[0] w1=15 h1=15 fmt=4");
  // LOD limits count in sixteenths of a level, so the highest level, 1, gives 16.
  EXPECT_EQ(lineOf(t, "TX_MODE1[0]"), "TX_MODE1[0] minlod=0 maxlod=16");
  EXPECT_EQ(lineOf(t, "TX_IMAGE1[0]"), "TX_IMAGE1[0] tmem32=0x0 cache=0");
  EXPECT_EQ(lineOf(t, "TX_IMAGE2[0]"), "TX_IMAGE2[0] tmem32=0x4000 cache=0") << "odd at 512 KiB";
  EXPECT_EQ(lineOf(t, "TX_IMAGE0[1]"), "TX_IMAGE0[1] w1=15 h1=15 fmt=8");
  EXPECT_EQ(lineOf(t, "TX_IMAGE1[1]"), "TX_IMAGE1[1] tmem32=0x800 cache=0") << "even at 64 KiB";
  // C4 with a single level needs no odd cache and takes no region there.
  EXPECT_EQ(lineOf(t, "TX_IMAGE2[1]"), "TX_IMAGE2[1] tmem32=0x0 cache=3");
  EXPECT_EQ(lineOf(t, "TLUT_LOAD"), "TLUT_LOAD tmem512=576 count16=1")
      << "20 entries of a C4 texture load 16, at 768 KiB + 32 KiB (the field counts from 512 KiB)";
  // Must match the offset of TLUT_LOAD, or the unit would look up its colours elsewhere in TMEM.
  EXPECT_EQ(lineOf(t, "TX_TLUT[1]"), "TX_TLUT[1] tmem512=576 fmt=1");
  EXPECT_EQ(lineOf(t, "TX_IMAGE0[2]"), "TX_IMAGE0[2] w1=15 h1=15 fmt=6");
  // RGBA8 keeps half of each texel in either cache, so it needs the odd one even with a single
  // level. 0x4800 is 512 + 64 KiB, the second odd region: unit 1 used none, so unit 2 comes right
  // after unit 0.
  EXPECT_EQ(lineOf(t, "TX_IMAGE2[2]"), "TX_IMAGE2[2] tmem32=0x4800 cache=0")
      << "RGBA8 takes an odd cache";
  // Coordinate n has its size at SU_SIZE[2n], so these three lines check coordinates 0, 1 and 2.
  EXPECT_EQ(countOf(t, "SU_SIZE[0]"), 1);
  EXPECT_EQ(countOf(t, "SU_SIZE[2]"), 1);
  EXPECT_EQ(countOf(t, "SU_SIZE[4]"), 0) << "unit 2 reads coordinate 0: two coordinates scaled";
  // Nothing changed: the next draw sends no texture.
  t = traceOf(drawTriangle);
  EXPECT_EQ(countOf(t, "TX_"), 0);
}

}  // namespace
