// The shape material list: its stored form across versions, the refused forms, the list
// operations, and loading (single mip level; alpha test for translucent textures without partial
// alpha, as the device answers 0x1010).
#include <gtest/gtest.h>

#include "core/memStream.h"
#include "graphics/textureManager.h"
#include "shapeDisc.h"
#include "../graphics/deviceStart.h"

namespace stest {
namespace {

// The stored form of two materials at a version: "a" (translucent) and "fire.IFL".
std::string storedList(S32 version, U32 count = 2) {
  // Builds the stream field by field, so each field appears only from the version that stores it.
  // A count other than 2 changes just the count field; the two names and their arrays still
  // follow.
  std::vector<char> out;
  auto bytes = [&](const void* p, size_t n) {
    out.insert(out.end(), static_cast<const char*>(p), static_cast<const char*>(p) + n);
  };
  auto u32 = [&](U32 v) { bytes(&v, 4); };
  out.push_back(1);
  u32(count);
  // Names carry a length byte before their text. The literals are split because 'a' and 'f' are
  // hex digits and would otherwise be taken into the escape.
  bytes("\x01" "a", 2);
  bytes("\x08" "fire.IFL", 9);
  if (version >= 2) {
    u32(0x4);
    u32(0x1);
  }
  // Three arrays of two indices, one after the other: reflectance (1, -1), bump (-1, 0) and detail
  // (-1, -1), where -1 means no map.
  if (version >= 5)
    for (U32 v : {1u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0u, 0xFFFFFFFFu, 0xFFFFFFFFu})
      u32(v);
  // Blocks follow their order in the stream, not the order of versions, so this one must stay
  // ahead of the version 12 scales.
  if (version >= 25) {
    u32(0xFFFFFFFF);
    u32(1);
  }
  if (version >= 12) {
    const F32 s[2] = {2.0f, 0.5f};
    bytes(s, 8);
  }
  if (version >= 21) {
    const F32 s[2] = {0.25f, 1.0f};
    bytes(s, 8);
  }
  return std::string(out.begin(), out.end());
}

bool readList(TSMaterialList& list, const std::string& bytes, S32 version) {
  // The version reaches read through a static member, not an argument, so it is set first and the
  // tests put it back to -1.
  TSShape::smReadVersion = version;
  MemStream s(U32(bytes.size()), const_cast<char*>(bytes.data()), true, false);
  return list.read(s);
}

TEST(ShapeMaterialList, StoredFormAcrossVersions) {
  // Rows sit on both sides of a change. Versions 4 and 5 differ in the stored reflectance index:
  // without it material 0 answers its own index, 0. Versions 5 and 6 differ in whether the
  // "fire.IFL" name is kept, and 15 and 16 in the extra 0x40 flag.
  struct Case {
    S32 version;
    U32 flags0, flags1;
    U32 refl0;
    bool iflNamed;
    F32 scale0, amount0;
    U32 light1;
  } cases[] = {
      {1, 0x3, 0x3, 0, false, 1.0f, 1.0f, U32(-1)},
      {4, 0x4 | 0x40, 0x1, 0, false, 1.0f, 1.0f, U32(-1)},
      {5, 0x4 | 0x40, 0x1, 1, false, 1.0f, 1.0f, U32(-1)},
      {6, 0x4 | 0x40, 0x1, 1, true, 1.0f, 1.0f, U32(-1)},
      {15, 0x4 | 0x40, 0x1, 1, true, 2.0f, 1.0f, U32(-1)},
      {16, 0x4, 0x1, 1, true, 2.0f, 1.0f, U32(-1)},
      {25, 0x4, 0x1, 1, true, 2.0f, 0.25f, 1},
  };
  for (const Case& c : cases) {
    TSMaterialList list;
    ASSERT_TRUE(readList(list, storedList(c.version), c.version)) << c.version;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.getFlags(0), c.flags0) << c.version;
    EXPECT_EQ(list.getFlags(1), c.flags1) << c.version;
    EXPECT_EQ(list.getReflectanceMapIndex(0), c.refl0) << c.version;
    EXPECT_EQ(list.reflectionInAlpha(0), c.refl0 == 0) << c.version;
    EXPECT_EQ(list.getMaterialName(1) != nullptr, c.iflNamed) << c.version;
    EXPECT_EQ(list.getDetailMapScale(0), c.scale0) << c.version;
    EXPECT_EQ(list.getReflectionAmount(0), c.amount0) << c.version;
    EXPECT_EQ(list.getLightMapIndex(1), c.light1) << c.version;
    EXPECT_EQ(list.getDetailMap(0), nullptr) << "no detail map";
  }
  // A written list carries all seven arrays and reads back at version 25.
  TSMaterialList list;
  ASSERT_TRUE(readList(list, storedList(25), 25));
  std::vector<char> buf(256);
  MemStream out(U32(buf.size()), buf.data());
  ASSERT_TRUE(list.write(out));
  // The string is built with an explicit length because the bytes contain zeros and the buffer is
  // longer than the 72 bytes written.
  EXPECT_EQ(std::string(buf.data(), out.getPosition()), storedList(25));
  TSShape::smReadVersion = -1;
}

TEST(ShapeMaterialList, RefusedForms) {
  TSMaterialList list;
  EXPECT_FALSE(readList(list, storedList(25, 0x7FFFFFFF), 25)) << "a count beyond the bytes";
  std::string bad = storedList(25);
  // The sum skips the lead byte, count, two names, flags and reflectance indices, giving offset
  // 32. The four bytes then read as 5, while only 0 and 1 name a material.
  bad[1 + 4 + 2 + 9 + 8 + 8] = 5;  // the bump map of material 0 (was -1)
  bad[1 + 4 + 2 + 9 + 8 + 8 + 1] = 0;
  bad[1 + 4 + 2 + 9 + 8 + 8 + 2] = 0;
  bad[1 + 4 + 2 + 9 + 8 + 8 + 3] = 0;
  EXPECT_FALSE(readList(list, bad, 25)) << "a map index that names no material";
  // 30 bytes end inside material 1's reflectance index, which spans bytes 28 to 31.
  EXPECT_FALSE(readList(list, storedList(25).substr(0, 30), 25)) << "cut";
  TSShape::smReadVersion = -1;
}

TEST(ShapeMaterialList, ListOperations) {
  TSMaterialList list;
  EXPECT_FALSE(list.hasEnvironmentMaps());
  for (int i = 0; i < 3; i++)
    list.push_back("m", TSMaterialList::MaterialNoEnvironmentMap, 0);
  list.push_back("fourth", 0);
  EXPECT_EQ(list.getReflectanceMapIndex(3), 3u) << "-1 becomes its own index";
  EXPECT_EQ(list.getReflectanceMapIndex(1), 0u);
  EXPECT_TRUE(list.hasEnvironmentMaps());
  list.setFlags(3, TSMaterialList::MaterialIflPlaceholder);
  list.remap(3, 1);
  // Compares the pointers, not the text. The flags set before the remap must survive it, as the
  // copy shows below.
  EXPECT_EQ(list.getMaterialName(3), list.getMaterialName(1));
  TSMaterialList copy(&list);
  EXPECT_EQ(copy.size(), 4u);
  EXPECT_EQ(copy.getFlags(3), U32(TSMaterialList::MaterialIflPlaceholder));
}

class ShapeMaterialLoad : public Shapes {
protected:
  static void SetUpTestSuite() {
    deviceStart();
    // Pillow's pictures: partial alpha, binary alpha, no alpha.
    std::string program = KALVO_TEST_PYTHON;
    // The newlines are needed: Python does not accept a for statement after an import on the same
    // line.
    program += " -c \"from PIL import Image\nfor n, c in (('glass', (9, 9, 9, 128)), "
               "('leaf', (9, 9, 9, 0)), ('wood', (9, 9, 9, 255))):\n"
               "    Image.new('RGBA', (4, 4), c).save('";
    program += discPath("shapes/");
    program += "' + n + '.png')\"";
    ASSERT_EQ(run(program), 0);
    hostDvdRescan();
  }
  void SetUp() override {
    Shapes::SetUp();
    TextureManager::create();
  }
  void TearDown() override {
    TextureManager::destroy();
    Shapes::TearDown();
  }
};

TEST_F(ShapeMaterialLoad, TranslucentTexturesWithoutPartialAlphaAreAlphaTested) {
  TSMaterialList list;
  list.push_back("glass", TSMaterialList::MaterialTranslucent);
  list.push_back("leaf", TSMaterialList::MaterialTranslucent);
  list.push_back("wood", 0);
  list.push_back(nullptr, TSMaterialList::MaterialTranslucent | TSMaterialList::MaterialIflPlaceholder);
  // A nonzero type beforehand, so that the 0 read after load shows that load reset it.
  list.setTextureType(4);
  EXPECT_TRUE(list.load("shapes"));
  EXPECT_EQ(list.getTextureType(), 0);
  // Alpha 128 is partial, so glass stays translucent; leaf, with alpha 0 throughout, trades that
  // flag for the alpha test.
  EXPECT_EQ(list.getFlags(0),
            U32(TSMaterialList::MaterialTranslucent | TSMaterialList::MaterialSingleMipLevel));
  EXPECT_EQ(list.getFlags(1),
            U32(TSMaterialList::MaterialAlphaTest | TSMaterialList::MaterialSingleMipLevel));
  EXPECT_EQ(list.getFlags(2), U32(TSMaterialList::MaterialSingleMipLevel));
  EXPECT_TRUE(list.getFlags(3) & TSMaterialList::MaterialTranslucent) << "placeholders stay";
  EXPECT_TRUE(list.getMaterial(0).isValid());
}

}  // namespace
}  // namespace stest
