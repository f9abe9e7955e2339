// The collapsible pane: a caption bar across its top (the expand/collapse icon, the caption and a
// bar, from the profile's bitmap array: pieces 0 and 1 the collapsed and expanded icons, 2-4 the
// bar's left cap, stretched middle and right cap) over one content child. A click on the bar (a
// press and a release over it) collapses the pane to the bar's height and hides the child, or
// expands it to the size saved at collapse time (with any width set meanwhile) and shows it.
//
// The bar is as large as the bigger icon, at least as high as the font; 20 x 20 without pieces.
// The caption may come from the language tables through a console variable ("captionID").
// The pane draws no background of its own.
//
// Main thread only.
#ifndef KALVO_GUI_CONTAINERS_GUIPANECTRL_H
#define KALVO_GUI_CONTAINERS_GUIPANECTRL_H

#include "core/resManager.h"
#include "gui/guiControl.h"

class GFont;

class GuiPaneControl : public GuiControl {
  typedef GuiControl Parent;

public:
  GuiPaneControl();
  ~GuiPaneControl() override;
  DECLARE_CONOBJECT(GuiPaneControl);
  static void initPersistFields();

  void resize(const Point2I& newPosition, const Point2I& newExtent) override;
  void onRender(Point2I offset, const RectI& updateRect) override;
  bool onWake() override;
  void onSleep() override;
  void onMouseUp(const GuiEvent& event) override;
  void onMouseDown(const GuiEvent& event) override;
  void onMouseMove(const GuiEvent& event) override;
  void onMouseEnter(const GuiEvent& event) override;
  void onMouseLeave(const GuiEvent& event) override;

  // ---- New virtual operations, in slot order -------------------------------------------------
  // The language string `id`, when there is one, becomes the caption.
  virtual void setCaptionID(S32 id);
  // The id held in the console variable `variableName`; unset (-1) changes nothing.
  virtual void setCaptionID(const char* variableName);

  void setCollapsed(bool collapse);
  bool isCollapsed() const { return mCollapsed; }
  const Point2I& getBarSize() const { return mThumbSize; }
  const char* getCaption() const { return mCaption; }

protected:
  bool overBar(const GuiEvent& event) const;

  StringTableEntry mCaption;
  StringTableEntry mCaptionID;
  bool mCollapsable = true;
  bool mBarBehindText = true;
  bool mCollapsed = false;
  Point2I mOriginalExtents = Point2I(10, 10);
  Point2I mThumbSize = Point2I(20, 20);  // x: where the caption starts; y: the bar's height
  Resource<GFont> mFont;
  bool mMouseOver = false;
  bool mDepressed = false;
};

#endif
