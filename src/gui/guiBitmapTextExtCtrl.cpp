#include "gui/guiBitmapTextExtCtrl.h"

#include <string.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/stream.h"
#include "graphics/dgl.h"
#include "graphics/gFont.h"
#include "platform/platform.h"

IMPLEMENT_CONOBJECT(GuiBitmapTextExtCtrl);

GuiBitmapTextExtCtrl::GuiBitmapTextExtCtrl() { mText = StringTable->insert(""); }

void GuiBitmapTextExtCtrl::initPersistFields() {
  Parent::initPersistFields();
  addField("text", TypeString, Offset(mText, GuiBitmapTextExtCtrl));
  addField("encoding", TypeS32, Offset(mEncoding, GuiBitmapTextExtCtrl));
}

bool GuiBitmapTextExtCtrl::onWake() {
  if (!Parent::onWake())
    return false;
  // The text may have come from a field while there was no font to measure it with.
  layout(true);
  return true;
}

void GuiBitmapTextExtCtrl::setEncoding(S32 encoding) {
  mEncoding = encoding == SingleByte ? SingleByte : UTF8;
}

void GuiBitmapTextExtCtrl::setText(const char* text) {
  // Kept as given: the message tables differ from other texts only in case at times.
  mText = StringTable->insert(text ? text : "", true);
  layout(true);
  setUpdate();
}

void GuiBitmapTextExtCtrl::resize(const Point2I& newPosition, const Point2I& newExtent) {
  const S32 oldWidth = mBounds.extent.x;
  Parent::resize(newPosition, newExtent);
  // A new width wraps the text again; the height stays what the caller gave.
  if (!mInLayout && mBounds.extent.x != oldWidth)
    layout(false);
}

void GuiBitmapTextExtCtrl::layout(bool fitHeight) {
  GFont* font = mProfile ? static_cast<GFont*>(mProfile->mFont) : nullptr;
  mLineStarts.clear();
  mLineLengths.clear();
  if (!font)
    return;
  if (mText[0])
    font->wrapString(mText, U32(mBounds.extent.x > 0 ? mBounds.extent.x : 0), mLineStarts,
                     mLineLengths);
  if (mText[0] && mLineStarts.empty()) {
    // Narrower than one glyph: the whole text stays on one (clipped) line.
    mLineStarts.push_back(0);
    mLineLengths.push_back(U32(strlen(mText)));
  }
  if (!fitHeight)
    return;
  const U32 lines = mLineStarts.empty() ? 1 : mLineStarts.size();
  mInLayout = true;
  resize(mBounds.point, Point2I(mBounds.extent.x, S32(lines * font->getHeight())));
  mInLayout = false;
}

namespace {

// Single-byte text goes to the font as character codes, widened a chunk at a time on the stack
// (no allocation); `use(codes, count)` sees each chunk in order.
template <typename Use>
void forEachWideChunk(const U8* bytes, U32 n, Use use) {
  U16 wide[128];
  for (U32 done = 0; done < n;) {
    const U32 take = n - done < 128 ? n - done : 128;
    for (U32 k = 0; k < take; k++)
      wide[k] = bytes[done + k];
    use(wide, take);
    done += take;
  }
}

}  // namespace

void GuiBitmapTextExtCtrl::onRender(Point2I offset, const RectI& updateRect) {
  GFont* font = mProfile ? static_cast<GFont*>(mProfile->mFont) : nullptr;
  if (font) {
    const ColorI& fc = mProfile->mFontColors[0];
    dglSetBitmapModulation(ColorF{fc.red / 255.0f, fc.green / 255.0f, fc.blue / 255.0f,
                                  fc.alpha / 255.0f});
    const U8* bytes = reinterpret_cast<const U8*>(mText);
    const bool single = mEncoding == SingleByte;
    for (U32 i = 0; i < mLineStarts.size(); i++) {
      const U8* line = bytes + mLineStarts[i];
      const U32 n = mLineLengths[i];
      const char* utf8 = reinterpret_cast<const char*>(line);
      U32 lineWidth = 0;
      if (mProfile->mAlignment == 1 || mProfile->mAlignment == 2) {
        if (single)
          forEachWideChunk(line, n, [&](const U16* w, U32 k) { lineWidth += font->getStrNWidth(w, k); });
        else
          lineWidth = font->getStrNWidth(utf8, n);
      }
      S32 x = 0;
      if (mProfile->mAlignment == 1)
        x = mBounds.extent.x - S32(lineWidth);
      else if (mProfile->mAlignment == 2)
        x = (mBounds.extent.x - S32(lineWidth)) / 2;
      Point2I at(offset.x + x, offset.y + S32(i * font->getHeight()));
      if (single)
        forEachWideChunk(line, n, [&](const U16* w, U32 k) {
          at.x += S32(dglDrawTextN(font, at, w, k, mProfile->mFontColors));
        });
      else
        dglDrawTextN(font, at, utf8, n, mProfile->mFontColors);
    }
  }
  renderChildControls(offset, updateRect);
}

ConsoleMethod(GuiBitmapTextExtCtrl, setText, void, 3, 3, "(string text)") {
  object->setText(argv[2]);
}

ConsoleMethod(GuiBitmapTextExtCtrl, getText, const char*, 2, 2, "") { return object->getText(); }

ConsoleMethod(GuiBitmapTextExtCtrl, setEncoding, void, 3, 3, "(int encoding) 0 UTF-8, 1 single byte") {
  object->setEncoding(dAtoi(argv[2]));
}
