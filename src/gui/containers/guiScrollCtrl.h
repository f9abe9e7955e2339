// The scroll container, as far as the controls inside it need it: a control that brings a
// rectangle of its content into view. Only the operation exists so far; the container itself
// (bars, content offset, console registration) is not built, so here it does nothing.
#ifndef KALVO_GUI_CONTAINERS_GUISCROLLCTRL_H
#define KALVO_GUI_CONTAINERS_GUISCROLLCTRL_H

#include "gui/guiControl.h"

class GuiScrollCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  // Scrolls so that `rect` (content coordinates, pixels) is visible; an empty rectangle at 0, 0
  // is the top.
  virtual void scrollRectVisible(RectI rect) { (void)rect; }
};

#endif
