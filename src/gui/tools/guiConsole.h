// The script console on screen: GuiConsole shows the console's in-memory log as a one-column grid
// of text rows coloured by level (normal fontColor, warning fontColorHL, error fontColorNA);
// GuiConsoleEditCtrl is its command line, completing names on Tab (Shift+Tab the other way)
// and handing the page keys to a scroll control beside it; GuiConsoleTextCtrl shows the value of
// a script expression, evaluated every frame.
//
// GuiConsole measures only the lines that arrived since the last frame (its row count is its
// height over the cell height), so a frame costs the same for a log of any length; the cell width
// never shrinks, and the view follows the newest line only while its scroll control is at the
// bottom. The log is read between Con::getLockLog and Con::unlockLog, and every path that locks
// it unlocks it before returning (while locked, new lines do not reach the log).
//
// Main thread only.
#ifndef KALVO_GUI_TOOLS_GUICONSOLE_H
#define KALVO_GUI_TOOLS_GUICONSOLE_H

#include "console/simBase.h"
#include "core/resManager.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/guiTextEditCtrl.h"
#include "gui/lists/guiArrayCtrl.h"

class GFont;

class GuiConsole : public GuiArrayCtrl {
  typedef GuiArrayCtrl Parent;

public:
  GuiConsole();
  ~GuiConsole() override;
  DECLARE_CONOBJECT(GuiConsole);

  bool onWake() override;
  void onPreRender() override;
  void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;

  // The widest text of log entries start..end (inclusive) plus 6; 0 for a span outside the log.
  S32 getMaxWidth(S32 start, S32 end);
  const Point2I& getCellSize() const { return mCellSize; }

private:
  Resource<GFont> mLogFont;
};

class GuiConsoleEditCtrl : public GuiTextEditCtrl {
  typedef GuiTextEditCtrl Parent;

public:
  // The completion scratch: the edit text as UTF-8 and its terminator.
  enum : U32 { kCompletionBytes = 1024 };

  GuiConsoleEditCtrl();
  ~GuiConsoleEditCtrl() override;
  DECLARE_CONOBJECT(GuiConsoleEditCtrl);
  static void initPersistFields();

  bool onKeyDown(const GuiEvent& event) override;

  bool getUseSiblingScroller() const { return mUseSiblingScroller; }
  GuiScrollCtrl* getSiblingScroller() { return mSiblingScroller; }

private:
  void completeName(bool shift);

  bool mUseSiblingScroller = true;
  SimObjectPtr<GuiScrollCtrl> mSiblingScroller;
};

class GuiConsoleTextCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  GuiConsoleTextCtrl();
  ~GuiConsoleTextCtrl() override;
  DECLARE_CONOBJECT(GuiConsoleTextCtrl);
  static void initPersistFields();

  void onRender(Point2I offset, const RectI& updateRect) override;
  bool onWake() override;
  void onSleep() override;
  void onPreRender() override;
  const char* getScriptValue() override;
  void setScriptValue(const char* value) override;

  // ---- New virtual operations, in slot order -------------------------------------------------
  virtual void setText(const char* text);

  const char* getText() const { return mConsoleExpression; }
  // The text of the last evaluation, or null before the first.
  const char* getResultText() const { return mHasResult ? mResult.address() : nullptr; }
  // The auto-size step on the current result.
  void calcResize();

private:
  StringTableEntry mConsoleExpression = nullptr;
  Vector<char> mResult;  // the last evaluation's text and its terminator
  bool mHasResult = false;
  Resource<GFont> mFont;
};

#endif
