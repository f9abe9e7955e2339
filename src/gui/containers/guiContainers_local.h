// What the container controls share inside this folder.
#ifndef KALVO_GUI_CONTAINERS_GUICONTAINERS_LOCAL_H
#define KALVO_GUI_CONTAINERS_GUICONTAINERS_LOCAL_H

#include "gui/guiControl.h"

namespace GuiContainers {

enum : U8 { kKeyTab = 2, kCtrlModifiers = 0x0C };

// Ctrl+Tab among the siblings of `self` of the same kind W (a tab page or a window, each with
// getTabIndex and selectWindow): selects the first sibling numbered one above its own, or else the one
// numbered 0 unless that is `self`. True when a sibling was selected; false for any other key or
// when there is none to go to, so the caller passes the key on.
template <class W> bool cycleSiblings(W* self, const GuiEvent& event) {
  GuiControl* parent = self->getParent();
  if (!parent || event.keyCode != kKeyTab || !(event.modifier & kCtrlModifiers))
    return false;
  W* next = nullptr;
  W* first = nullptr;
  for (U32 i = 0; i < parent->size(); i++) {
    W* sibling = dynamic_cast<W*>((*parent)[i]);
    if (!sibling)
      continue;
    if (!next && sibling->getTabIndex() == self->getTabIndex() + 1)
      next = sibling;
    if (sibling->getTabIndex() == 0)
      first = sibling;
  }
  if (!next && first != self)
    next = first;
  if (!next)
    return false;
  next->selectWindow();
  return true;
}

}  // namespace GuiContainers

#endif
