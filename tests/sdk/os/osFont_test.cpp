// The ROM font: its layout in the caller's buffer, the glyph lookup of every byte (unsigned, so
// ISO 8859-1 letters find their own cells) and the sheet's ink.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include "sdk/os/osFont.h"

namespace {

// The I4 texel at (x, y) of a sheet `width` texels wide (8 x 8 tiles, high nibble first).
unsigned texel(const unsigned char* sheet, unsigned width, unsigned x, unsigned y) {
  unsigned tile = (y / 8) * (width / 8) + x / 8;
  unsigned char b = sheet[tile * 32 + (y % 8) * 4 + (x % 8) / 2];
  return x % 2 ? b & 15 : b >> 4;
}

unsigned inkOf(const OSFontHeader* f, const char* c) {
  void* image;
  s32 x, y, w;
  OSGetFontTexture(c, &image, &x, &y, &w);
  unsigned ink = 0;
  for (unsigned j = 0; j < f->cellHeight; j++)
    for (unsigned i = 0; i < f->cellWidth; i++)
      ink += texel(static_cast<unsigned char*>(image), f->sheetWidth, x + i, y + j) != 0;
  return ink;
}

TEST(OSFont, LaysTheAnsiFontOutAndFindsEveryByte) {
  EXPECT_EQ(OSGetFontEncode(), OS_FONT_ENCODE_ANSI);
  s32 width = 7;
  EXPECT_EQ(*OSGetFontWidth("A", &width), '\0');
  EXPECT_EQ(width, 0) << "no font before OSInitFont";

  void* buffer = aligned_alloc(32, OS_FONT_SIZE_ANSI);
  EXPECT_FALSE(OSInitFont(nullptr));
  EXPECT_FALSE(OSInitFont(reinterpret_cast<OSFontHeader*>(static_cast<char*>(buffer) + 4)));
  auto* font = static_cast<OSFontHeader*>(buffer);
  ASSERT_TRUE(OSInitFont(font));
  EXPECT_EQ(font->fontType, OS_FONT_ENCODE_ANSI);
  EXPECT_EQ(font->cellWidth, 8);
  EXPECT_EQ(font->cellHeight, 16);
  EXPECT_EQ(font->sheetWidth, 256);
  EXPECT_EQ(font->sheetHeight, 112);
  EXPECT_EQ(font->sheetFormat, 0) << "GX_TF_I4";
  EXPECT_EQ(font->sheetImage % 32, 0u);
  EXPECT_LE(font->sheetImage + font->sheetSize * font->sheetCount, OS_FONT_SIZE_ANSI);
  EXPECT_EQ(font->sheetSize, 256u * 112 / 2);

  struct Case {
    const char* text;
    s32 x, y;
  } cases[] = {
      {" ", 0, 0},
      {"A", (0x41 - 0x20) % 32 * 8, (0x41 - 0x20) / 32 * 16},
      {"\xfc", (0xFC - 0x20) % 32 * 8, (0xFC - 0x20) / 32 * 16},  // above 0x7F: its own cell
      {"\xff", 31 * 8, 6 * 16},
      {"\x10", (0x3F - 0x20) % 32 * 8, 0},  // below the first code: the invalid code's cell
  };
  for (const Case& c : cases) {
    void* image = nullptr;
    s32 x = -1, y = -1, w = -1;
    EXPECT_EQ(OSGetFontTexture(c.text, &image, &x, &y, &w), c.text + 1) << int(c.text[0] & 255);
    EXPECT_EQ(image, static_cast<char*>(buffer) + font->sheetImage);
    EXPECT_EQ(x, c.x) << int(c.text[0] & 255);
    EXPECT_EQ(y, c.y) << int(c.text[0] & 255);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(OSGetFontWidth(c.text, &width), c.text + 1);
    EXPECT_EQ(width, 8);
  }
  void* image = buffer;
  s32 x = 1, y = 1, w = 1;
  const char* end = "";
  EXPECT_EQ(OSGetFontTexture(end, &image, &x, &y, &w), end);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(w, 0);

  // Ink where letters are: none for the space, some for letters, accented ones differ from
  // their plain letters.
  EXPECT_EQ(inkOf(font, " "), 0u);
  EXPECT_GT(inkOf(font, "A"), 10u);
  EXPECT_GT(inkOf(font, "\xfc"), 10u);
  EXPECT_NE(inkOf(font, "\xfc"), inkOf(font, "u"));
  free(buffer);
}

}  // namespace
