// DebugView: a text control for diagnostic output over the screen. Scripts write up to 64 lines of
// coloured text ("setText", "clearText"), drawn from the control's top-left corner downwards one
// font height apart (an empty line keeps its place), and hand it 3D segments with colours
// ("addLine", "clearLines"). The segments are kept in the order of adding until cleared; nothing
// draws them.
//
// A line's text is at most 255 bytes (longer texts are cut); its colour is the one given, or the
// profile's font colour at the time of writing. Main thread only.
#ifndef KALVO_GAME_TOOLS_DEBUGVIEW_H
#define KALVO_GAME_TOOLS_DEBUGVIEW_H

#include "core/tVector.h"
#include "gui/guiTextCtrl.h"

class DebugView : public GuiTextCtrl {
  typedef GuiTextCtrl Parent;

public:
  enum : U32 { MaxTextLines = 64, TextLineSize = 256 };

  // A segment with its colour (each channel 0..1, after the 8-bit round trip of addLine).
  struct DebugLine {
    Point3F start;
    Point3F end;
    ColorF colour;
    DebugLine(const Point3F& s, const Point3F& e, const ColorI& c);
  };

  DebugView();
  ~DebugView() override;
  DECLARE_CONOBJECT(DebugView);

  void onRender(Point2I offset, const RectI& updateRect) override;

  // The colour goes to 8 bits per channel (channel x 255 + 0.5, truncated, low 8 bits kept) and
  // back before it is stored.
  void addLine(const Point3F& start, const Point3F& end, const ColorF& colour);
  void clearLines() { mLines.clear(); }
  // Lines above 63 (taken unsigned, so negative ones too) and a null text change nothing; a null
  // colour takes the profile's font colour.
  void setTextLine(S32 line, const char* text, const ColorF* colour);
  // A negative line empties every line, 0..63 that line, anything above nothing; colours stay.
  void clearTextLine(S32 line);

  const char* getTextLine(U32 line) const { return mTextLines[line]; }
  const ColorF& getTextColour(U32 line) const { return mTextColours[line]; }
  const Vector<DebugLine>& getLines() const { return mLines; }

private:
  char mTextLines[MaxTextLines][TextLineSize];
  ColorF mTextColours[MaxTextLines] = {};  // a line never written draws nothing
  Vector<DebugLine> mLines;
};

#endif
