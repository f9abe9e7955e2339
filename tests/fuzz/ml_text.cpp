// Rich text markup from arbitrary input, as a script may hand a player's text to the rich text
// control: byte 0 picks the control's width (0 to 765 pixels, by threes), the rest is the UTF-8
// text. The text is laid out over the disc's Kalvo Mono 16 (put on the fuzz disc once, with a
// small PNG that bitmap tags may name as "b"), drawn through the real device, hit-tested, and
// stripped of markup. Oracles: every atom lies inside the text and, for a width above 0, inside
// the control (a breaking space may hang past it); lines go down the control in text order; the
// stripped text is at most 63 bytes and holds no byte below 32.
#include <string.h>

#include <string>

#include "../src/graphics/deviceStart.h"
#include "console/console.h"
#include "fuzzHarness.h"
#include "graphics/dgl.h"
#include "graphics/gFont.h"
#include "graphics/textureManager.h"
#include "gui/guiMLTextCtrl.h"
#include "gui/guiTypes.h"

namespace {

void fail(const char* what) {
  fprintf(stderr, "ml_text: %s\n", what);
  abort();
}

// An 8 x 8 grey PNG (written by Python's zlib and struct), for the "b" bitmap tag.
const uint8_t kPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x08, 0x00, 0x00, 0x00, 0x00, 0xE1,
    0x64, 0xE1, 0x57, 0x00, 0x00, 0x00, 0x0E, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x68,
    0x80, 0x02, 0x06, 0xCA, 0x18, 0x00, 0x80, 0x84, 0x20, 0x01, 0x0D, 0x80, 0x24, 0x61, 0x00,
    0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

void startOnce() {
  static bool started = false;
  if (started) return;
  started = true;
  if (!fuzz::copyDemoDiscFile("disc/fonts/Kalvo Mono 16 (ansi).uft",
                              "fonts/Kalvo Mono 16 (ansi).uft"))
    fail("the demo disc's Kalvo Mono 16 does not read");
  fuzz::writeDiscFile("b.png", kPng, sizeof kPng);
  registerFontResourceConstructors();
  if (!TextureManager::smTextureManagerActive) TextureManager::create();
  deviceStart();
  Con::setVariable("$GUI::fontCacheDirectory", "fonts");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  startOnce();
  if (size < 1) return 0;
  const S32 width = S32(data[0]) * 3;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  Sim::init();
  Con::evaluate("new GuiControlProfile(MLFuzzProfile) { fontType = \"Kalvo Mono\"; fontSize = 16;"
                " fillColorHL = \"0 0 200 255\"; opaque = true; };");
  GuiMLTextCtrl* c = new GuiMLTextCtrl;
  c->setDataField(StringTable->insert("profile"), nullptr, "MLFuzzProfile");
  c->setDataField(StringTable->insert("extent"), nullptr, (std::to_string(width) + " 20").c_str());
  c->registerObject();
  c->setText(text.c_str(), U32(text.size()));
  c->reflow();

  const U32 length = c->getNumChars();
  S32 y = 0;
  U32 start = 0;
  for (const GuiMLTextCtrl::Line* l = c->getLines(); l; l = l->next) {
    if (l->y < y || l->textStart < start) {
      fprintf(stderr, "ml_text: line at y %d from %u after y %d from %u\n", l->y, l->textStart, y,
              start);
      fail("lines out of order");
    }
    y = l->y;
    start = l->textStart;
    for (const GuiMLTextCtrl::Atom* a = l->atomList; a; a = a->next) {
      if (a->textStart + a->len > length) fail("atom past the text");
      // A word break keeps the breaking space on its line even when the space itself does not
      // fit, so only atoms ending in another character must end inside the control.
      const bool spaceLast = a->len && c->getTextPtr()[a->textStart + a->len - 1] == ' ';
      if (width > 0 && (a->xStart < 0 || a->xStart > width ||
                        (!spaceLast && a->xStart + a->width > width))) {
        fprintf(stderr, "ml_text: atom %u+%u at x %d, %d wide, in a control %d wide\n",
                a->textStart, a->len, a->xStart, a->width, width);
        fail("atom outside the control");
      }
    }
  }
  c->getTextPosition(Point2I(width / 2, 25));
  c->findHitAtom(Point2I(width / 3, 10));
  dglSetClipRect(RectI(0, 0, 640, 480));
  c->onRender(Point2I(0, 0), RectI(0, 0, 640, 480));
  GXDrawDone();

  const char* stripped = GuiMLTextCtrl::stripControlChars(text.c_str());
  if (strlen(stripped) > 63) fail("stripped text over 63 bytes");
  for (const char* s = stripped; *s; s++)
    if (U8(*s) < 32) fail("control character left in the stripped text");

  c->deleteObject();
  Sim::shutdown();
  return 0;
}
