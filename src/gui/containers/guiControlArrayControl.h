// The control array: a container that lays its children out in a grid of "colCount" columns of
// the widths in "colSizes" (-1: the rest of the width; the scan stops there) and rows "rowSize"
// high, "colSpacing" and "rowSpacing" apart. Child k (every child counts, controls or not) goes
// to column k mod "colCount", row k div "colCount". The layout runs only on resize and on an
// inspector's apply; adding or removing children waits for the next resize. A column that
// "colSizes" gives no width (too few entries, or after a -1 column) is 0 wide at the x where the
// scan stopped. It draws nothing of its own.
//
// Main thread only.
#ifndef KALVO_GUI_CONTAINERS_GUICONTROLARRAYCONTROL_H
#define KALVO_GUI_CONTAINERS_GUICONTROLARRAYCONTROL_H

#include "core/tVector.h"
#include "gui/guiControl.h"

class GuiControlArrayControl : public GuiControl {
  typedef GuiControl Parent;

public:
  GuiControlArrayControl();
  ~GuiControlArrayControl() override;
  DECLARE_CONOBJECT(GuiControlArrayControl);
  static void initPersistFields();

  void inspectPostApply() override;
  void resize(const Point2I& newPosition, const Point2I& newExtent) override;
  bool onWake() override;
  void onSleep() override;

protected:
  S32 mCols = 0;
  Vector<S32> mColumnSizes;
  S32 mRowSize = 30;
  S32 mRowSpacing = 2;
  S32 mColSpacing = 0;
};

#endif
