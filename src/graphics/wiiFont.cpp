// WiiFont: the console's platform font, a placeholder. It accepts every non-zero code point and
// answers with one shared empty 8 x 8 cell (advance 8, no pixels), so visible text comes only
// from glyphs stored in font cache files; the face fallbacks live here too.
#include <string.h>

#include "core/unicode.h"
#include "graphics/gFont.h"
#include "platform/consoleLink.h"
#include "platform/platform.h"

namespace {

class WiiFont final : public PlatformFont {
public:
  bool isValidChar(U16 codePoint) const override { return codePoint != 0; }
  bool isValidChar(const char* text) const override {
    return isValidChar(U16(text ? oneUTF8toUTF32(text) : 0));
  }
  U32 getFontHeight() const override { return 0; }
  U32 getFontBaseLine() const override { return 0; }
  CharInfo getCharInfo(U16) const override {
    static const CharInfo cell = {-1, 0, 0, 8, 8, 0, 0, 8, nullptr};
    return cell;
  }
  CharInfo getCharInfo(const char* text) const override {
    return getCharInfo(U16(text ? oneUTF8toUTF32(text) : 0));
  }
  bool create(const char*, U32, U32) override { return true; }
};

}  // namespace

PlatformFont* createPlatformFont(const char* face, U32 size, U32 charset) {
  PlatformFont* font = new WiiFont;
  if (!font->create(face, size, charset)) {
    delete font;
    return nullptr;
  }
  return font;
}

PlatformFont* createSafePlatformFont(const char* face, U32 size, U32 charset,
                                     PlatformFontCreateFn make) {
  // Each step replaces the face until "Helvetica" itself has failed: at most four tries.
  for (;;) {
    if (PlatformFont* font = make(face, size, charset)) return font;
    Con::errorf("Loading platform font failed, trying font fallbacks...");
    if (!face || !dStricmp(face, "Helvetica")) {
      Con::errorf("Font fallback utterly failed.");
      return nullptr;
    }
    if (!dStricmp(face, "arial"))
      face = "Helvetica";
    else if (!dStricmp(face, "lucida console"))
      face = "Monaco";
    else if (!dStricmp(face, "monaco"))
      face = "Courier";
    else
      face = "Helvetica";
  }
}

void createFontInit() {}
void createFontShutdown() {}
