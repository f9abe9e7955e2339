// One bitmap-font description read by the description reader, from its text and as a disc file
// through the font cache. Oracles: both reads give the same font; the lookup index answers the
// first descriptor of every code as a search of the list does; no character holds more than 15
// kerning pairs; the page image path is at most 127 bytes.
#include <string.h>

#include <string>

#include "fuzzHarness.h"
#include "gui/fontLoader.h"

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

bool sameFont(const TFontData& a, const TFontData& b) {
  if (a.chars.size() != b.chars.size() || a.lineHeight != b.lineHeight || a.base != b.base ||
      a.scaleW != b.scaleW || a.scaleH != b.scaleH)
    return false;
  for (U32 i = 0; i < a.chars.size(); i++)
    if (memcmp(&a.chars[i], &b.chars[i], sizeof(SCharDescr)) != 0)
      return false;
  return strcmp(a.pageImage ? a.pageImage : "", b.pageImage ? b.pageImage : "") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  const std::string text(reinterpret_cast<const char*>(data), size);  // read to the first zero
  TFontData fromText;
  fromText.name = StringTable->insert("fuzz/font.fnt", true);
  fromText.pageImage = StringTable->insert("", true);
  CFontLoaderTextFormat reader;
  reader.LoadText(&fromText, text.c_str(), "fuzz/font.fnt");
  checkFont(fromText);

  fuzz::writeDiscFile("fuzz/font.fnt", data, size);
  TFontData* fromDisc = gFontLoaderManager.GetFontData("fuzz/font.fnt");
  if (!fromDisc) fail("the cache returned null");
  if (!sameFont(fromText, *fromDisc)) fail("the disc read differs from the text read");
  gFontLoaderManager.clear();
  fuzz::removeDiscFile("fuzz/font.fnt");
  return 0;
}
