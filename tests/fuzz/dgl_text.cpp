// Text drawn by the 2D text drawing from arbitrary input: byte 0 is the colour table's highest
// index, byte 1 the form (bit 0: UTF-16 units from the following bytes, else UTF-8; bit 1: a
// rotation; bit 2: a count n from byte 2, else the whole text), the rest the text. Every code
// point, colour code and undrawable character goes through the demo disc's Kalvo Sans 14 and the
// real device. The draw must give back its frame memory, leave the modulation white or a colour of
// the table, and advance the pen by no more than the widest advance per character.
#include <string.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "../src/graphics/deviceStart.h"
#include "core/memStream.h"
#include "core/stream.h"
#include "fuzzHarness.h"
#include "graphics/dgl.h"
#include "graphics/gFont.h"
#include "graphics/textureManager.h"
#include "math/mPoint.h"
#include "math/mRect.h"

namespace {

void fail(const char* what) {
  fprintf(stderr, "dgl_text: %s\n", what);
  abort();
}

GFont* font() {
  static GFont* f = nullptr;
  if (f) return f;
  std::ifstream file(fuzz::sourcePath("disc/fonts/Kalvo Sans 14 (ansi).uft"), std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  static std::string data = bytes.str();
  MemStream in(U32(data.size()), data.data(), true, false);
  f = new GFont;
  if (!f->read(in)) fail("the demo disc's Kalvo Sans 14 does not read");
  return f;
}

const ColorI kTable[10] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                           {255, 255, 0, 255}, {255, 0, 255, 255}, {0, 255, 255, 255},
                           {10, 20, 30, 255},  {40, 50, 60, 255},  {70, 80, 90, 255},
                           {100, 110, 120, 255}};

bool same(const ColorI& a, const ColorI& b) { return memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  static bool started = false;
  if (!started) {
    started = true;
    if (!TextureManager::smTextureManagerActive) TextureManager::create();
    deviceStart();
  }
  if (size < 3) return 0;
  GFont* f = font();
  const U32 maxColorIndex = data[0] % 12;
  const bool utf16 = data[1] & 1;
  const F32 rot = (data[1] & 2) ? 33.0f : 0.0f;
  const bool counted = data[1] & 4;
  const U32 n = data[2];
  data += 3;
  size -= 3;

  dglSetClipRect(RectI(0, 0, 640, 480));
  dglSetBitmapModulation(ColorF{1, 1, 1, 1});
  const U32 mark = FrameAllocator::getWaterMark();
  U32 pen = 0, chars = 0;
  if (utf16) {
    std::vector<U16> text(size / 2 + 1, 0);
    for (size_t i = 0; i + 1 < size; i += 2) text[i / 2] = U16(data[i] | data[i + 1] << 8);
    chars = U32(size / 2);
    pen = counted ? dglDrawTextN(f, Point2I(5, 200), text.data(), n, kTable, maxColorIndex, rot)
                  : dglDrawText(f, Point2I(5, 200), text.data(), kTable, maxColorIndex, rot);
  } else {
    std::string text(reinterpret_cast<const char*>(data), size);
    chars = U32(size);
    pen = counted ? dglDrawTextN(f, Point2I(5, 200), text.c_str(), n, kTable, maxColorIndex, rot)
                  : dglDrawText(f, Point2I(5, 200), text.c_str(), kTable, maxColorIndex, rot);
  }
  GXDrawDone();
  if (FrameAllocator::getWaterMark() != mark) fail("frame memory not given back");
  // Tabs advance by three spaces; nothing else by more than a glyph's advance (the font's are
  // below 64 pixels).
  if (pen > 3 * 64 * chars) fail("pen advanced too far");
  ColorI m;
  dglGetBitmapModulation(&m);
  bool known = same(m, ColorI{255, 255, 255, 255});
  // The one-entry stack lasts for the run, so a pop may bring back any entry an earlier input
  // selected.
  for (const ColorI& c : kTable) known |= same(m, c);
  if (!known) fail("modulation is no colour the text could select");
  return 0;
}
