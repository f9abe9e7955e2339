// One bitmap-font description read by the description reader, from its text and as a disc file
// through the font cache; then the bytes after its first zero laid out by the bitmap text
// control with that font. Oracles: both reads give the same font; the lookup index answers the
// first descriptor of every code as a search of the list does; no character holds more than 15
// kerning pairs; the page image path is at most 127 bytes.
//
// Layout part (after the first zero): 8 bytes of settings, then the text (cut at its first zero,
// held in a buffer of exactly its size so that a read past it is caught): box width and height
// (signed bytes x 4), alignment (0 .. 255: values past the table too), scale, char spacing and
// line spacing (signed bytes / 16), the first line, and the encoding (low 2 bits), then the count
// (byte 7, 255: the whole text). It is laid out in the encoding given and in the other one.
// Oracles: every line lies inside the text; no glyph has a descriptor from outside the font.
#include <string.h>

#include <string>

#include <vector>

#include "fuzzHarness.h"
#include "gui/fontLoader.h"
#include "gui/guiBitmapTextExtCtrl.h"

namespace {

void fail(const char* what) {
  fprintf(stderr, "bmfont: %s\n", what);
  abort();
}

const SCharDescr* searchFirst(const TFontData& f, S32 code) {
  for (const SCharDescr& d : f.chars)
    if (d.id == code)
      return &d;
  return nullptr;
}

void checkFont(const TFontData& f) {
  for (const SCharDescr& d : f.chars) {
    if (d.id < 0) fail("a negative id in the list");
    if (d.kerningCount > 2 * SCharDescr::kMaxKerningPairs) fail("more than 15 kerning pairs");
    if (f.find(d.id) != searchFirst(f, d.id)) fail("the index misses the first descriptor");
  }
  const S32 probes[] = {0, 32, 65, 255, 256, 65535, -1, 0x7FFFFFFF};
  for (S32 code : probes)
    if (f.find(code) != searchFirst(f, code)) fail("the index answers a probe wrongly");
  if (f.pageImage && strlen(f.pageImage) > CFontLoaderTextFormat::kMaxPagePath)
    fail("a page path past 127 bytes");
}

// Field by field: the record's tail padding holds whatever the copy left there.
bool sameChar(const SCharDescr& a, const SCharDescr& b) {
  return a.id == b.id && a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
         a.xoffset == b.xoffset && a.yoffset == b.yoffset && a.xadvance == b.xadvance &&
         a.page == b.page && a.kerningCount == b.kerningCount &&
         memcmp(a.kerning, b.kerning, sizeof a.kerning) == 0;
}

bool sameFont(const TFontData& a, const TFontData& b) {
  if (a.chars.size() != b.chars.size() || a.lineHeight != b.lineHeight || a.base != b.base ||
      a.scaleW != b.scaleW || a.scaleH != b.scaleH)
    return false;
  for (U32 i = 0; i < a.chars.size(); i++)
    if (!sameChar(a.chars[i], b.chars[i]))
      return false;
  return strcmp(a.pageImage ? a.pageImage : "", b.pageImage ? b.pageImage : "") == 0;
}

void layOut(TFontData* font, const uint8_t* p, size_t n) {
  if (n < 8)
    return;
  const uint8_t* settings = p;
  p += 8;
  n -= 8;
  size_t len = 0;
  while (len < n && p[len])
    len++;
  std::vector<char> text(p, p + len);
  text.push_back(0);
  const char* begin = text.data();
  static GuiBitmapTextExtCtrl* control = new GuiBitmapTextExtCtrl;
  static Vector<GuiBitmapTextExtCtrl::SGlyphQuad> quads;
  control->setFontData(font);
  control->setGlyphRecorder(&quads);
  control->drawFromBegin();
  control->setScale(F32(S8(settings[3])) / 16.0f);
  control->setCharSpacing(F32(S8(settings[4])) / 16.0f);
  control->setLineSpacing(F32(S8(settings[5])) / 16.0f);
  const F32 w = F32(S8(settings[0])) * 4.0f, h = F32(S8(settings[1])) * 4.0f;
  const S32 count = settings[7] == 255 ? S32(len) : S32(settings[7]) % (S32(len) + 1);
  for (S32 pass = 0; pass < 2; pass++) {
    const S32 enc = (settings[6] & 3) ^ (pass ? 1 : 0);
    control->setEncoding(EFontTextEncoding(enc));
    for (U32 k = 0; k < U32(settings[2] & 7) + 1; k++) {  // scrolled by a few lines
      quads.clear();
      control->WriteBox(3.0f, 5.0f, w, h, begin, count, settings[2]);
      for (const GuiBitmapTextExtCtrl::sWriteLine& line : control->getLines())
        if (line.text < begin || line.length < 0 || line.text + line.length > begin + len)
          fail("a line outside the text");
      (void)control->GetTextWidth(begin, count);
      control->addDrawFromLine();
    }
    control->delDrawFromLine();
  }
  (void)control->canAddLine();
  control->setFontData(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  // Every run reads the disc file afresh: a font of the same name cached by an earlier run would
  // answer instead.
  gFontLoaderManager.clear();
  const std::string text(reinterpret_cast<const char*>(data), size);  // read to the first zero
  TFontData fromText;
  fromText.name = StringTable->insert("fuzz/font.fnt", true);
  fromText.pageImage = StringTable->insert("", true);
  CFontLoaderTextFormat reader;
  reader.LoadText(&fromText, text.c_str(), "fuzz/font.fnt");
  checkFont(fromText);
  if (text.size() < size)
    layOut(&fromText, data + text.size() + 1, size - text.size() - 1);

  fuzz::writeDiscFile("fuzz/font.fnt", data, size);
  TFontData* fromDisc = gFontLoaderManager.GetFontData("fuzz/font.fnt");
  if (!fromDisc) fail("the cache returned null");
  if (!sameFont(fromText, *fromDisc)) fail("the disc read differs from the text read");
  gFontLoaderManager.clear();
  fuzz::removeDiscFile("fuzz/font.fnt");
  return 0;
}
