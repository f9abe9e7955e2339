// The debug view overlay (debugView.h).
#include "game/tools/debugView.h"

#include "platform/platform.h"
#include "console/console.h"
#include "graphics/dgl.h"
#include "graphics/gFont.h"
#include "gui/guiTypes.h"

// Stores text lines and coloured segments for scripts and draws the text each time the control is
// rendered. The script methods at the end parse their arguments and call the class's methods only
// once the required ones are readable. A line counts as empty when its first byte is zero, and
// clearing and drawing both rest on that.
IMPLEMENT_CONOBJECT(DebugView);

namespace {
// One channel as 8 bits: trunc(channel x 255 + 0.5); out-of-range values keep their low 8 bits.
U8 to8Bits(F32 channel) { return U8(U32(S32(channel * 255.0f + 0.5f))); }

ColorF colourOf8Bits(const ColorI& c) {
  return ColorF{F32(c.red) / 255.0f, F32(c.green) / 255.0f, F32(c.blue) / 255.0f,
                F32(c.alpha) / 255.0f};
}
}  // namespace

DebugView::DebugLine::DebugLine(const Point3F& s, const Point3F& e, const ColorI& c)
    : start(s), end(e), colour(colourOf8Bits(c)) {}

DebugView::DebugView() {
  // The buffers have no initial value of their own, and onRender tests their first bytes.
  for (U32 i = 0; i < MaxTextLines; i++)
    mTextLines[i][0] = 0;
}

DebugView::~DebugView() = default;

void DebugView::addLine(const Point3F& start, const Point3F& end, const ColorF& colour) {
  // A channel of 0.5 becomes 128 and is stored as about 0.502; 1.2 becomes 306, of which the low 8
  // bits leave 50.
  const ColorI bits{to8Bits(colour.red), to8Bits(colour.green), to8Bits(colour.blue),
                    to8Bits(colour.alpha)};
  mLines.push_back(DebugLine(start, end, bits));
}

void DebugView::setTextLine(S32 line, const char* text, const ColorF* colour) {
  if (U32(line) >= MaxTextLines || !text)
    return;
  // dStrncpy writes no terminator when the text fills the count, so the last byte is set by hand.
  dStrncpy(mTextLines[line], text, TextLineSize - 1);
  mTextLines[line][TextLineSize - 1] = 0;
  // With neither a colour nor a profile, the line keeps the colour it had.
  if (colour) {
    mTextColours[line] = *colour;
  } else if (mProfile) {
    mTextColours[line] = colourOf8Bits(mProfile->mFontColors[0]);
  }
}

void DebugView::clearTextLine(S32 line) {
  if (line < 0) {
    for (U32 i = 0; i < MaxTextLines; i++)
      mTextLines[i][0] = 0;
  } else if (U32(line) < MaxTextLines) {
    mTextLines[line][0] = 0;
  }
}

void DebugView::onRender(Point2I offset, const RectI& updateRect) {
  GFont* font = mFont;
  Point2I at = offset;
  for (U32 i = 0; i < MaxTextLines; i++) {
    dglSetBitmapModulation(mTextColours[i]);
    if (mTextLines[i][0] && font)
      dglDrawText(font, at, mTextLines[i], nullptr, 9, 0.0f);
    at.y += font ? S32(font->getHeight()) : 0;
  }
  // Children come after the text and so cover it where they overlap.
  renderChildControls(offset, updateRect);
}

// ---- script methods ------------------------------------------------------------------------------

namespace {
bool readTriple(const char* text, F32* a, F32* b, F32* c) {
  // All three numbers must be read. A failed call may already have changed some outputs, so
  // callers must not use them.
  return dSscanf(text, "%g %g %g", a, b, c) == 3;
}
}  // namespace

ConsoleMethod(DebugView, addLine, void, 5, 5, "(start, end, color)") {
  Point3F start, end;
  // Scripts give three channels; alpha stays 1.
  ColorF colour{0, 0, 0, 1};
  if (!readTriple(argv[2], &start.x, &start.y, &start.z)) {
    Con::printf("%s() - invalid start point.", argv[0]);
    return;
  }
  if (!readTriple(argv[3], &end.x, &end.y, &end.z)) {
    Con::printf("%s() - invalid end point.", argv[0]);
    return;
  }
  if (!readTriple(argv[4], &colour.red, &colour.green, &colour.blue)) {
    Con::printf("%s() - invalid color.", argv[0]);
    return;
  }
  object->addLine(start, end, colour);
}

ConsoleMethod(DebugView, clearLines, void, 2, 2, "()") { object->clearLines(); }

ConsoleMethod(DebugView, setText, void, 4, 5, "(line, text, [color])") {
  ColorF colour{0, 0, 0, 1};
  // An unreadable colour counts as none given: the text is still set, and the null pointer selects
  // the profile's colour.
  const bool hasColour =
      argc > 4 && readTriple(argv[4], &colour.red, &colour.green, &colour.blue);
  object->setTextLine(dAtoi(argv[2]), argv[3], hasColour ? &colour : nullptr);
}

ConsoleMethod(DebugView, clearText, void, 2, 3, "([line])") {
  // Without an argument, -1 clears all lines.
  object->clearTextLine(argc > 2 ? dAtoi(argv[2]) : -1);
}
