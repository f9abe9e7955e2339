// The stack: a container that places its visible children one after another, top to bottom
// (or bottom to top) or left to right, each as wide (or as high) as the stack, and grows to fit
// them; a vertical stack also shrinks to them, never below "MinExtent". "Padding" follows every
// stacked child, the last one too. It draws nothing of its own.
//
// The layout runs on wake, after a child is added, removed or reordered, when a child resizes and
// at the end of every resize of the stack. Since it resizes the children and the stack, and each
// of those calls back into the stack, a re-entrance flag stops the inner runs.
//
// "Right to Left" places nothing; "Bottom to Top" stacks from the bottom edge up (the first child
// lowest) and leaves the stack's size alone; "Dynamic" stacks along the longer side and places
// nothing in a square stack.
//
// Main thread only.
#ifndef KALVO_GUI_CONTAINERS_GUISTACKCTRL_H
#define KALVO_GUI_CONTAINERS_GUISTACKCTRL_H

#include "gui/guiControl.h"

class GuiStackControl : public GuiControl {
  typedef GuiControl Parent;

public:
  enum StackingType { stackingTypeVert = 4, stackingTypeHoriz = 5, stackingTypeDyn = 6 };
  enum HorizStacking { horizStackLeft = 0, horizStackRight = 1 };
  enum VertStacking { vertStackTop = 2, vertStackBottom = 3 };

  GuiStackControl();
  ~GuiStackControl() override;
  DECLARE_CONOBJECT(GuiStackControl);
  static void initPersistFields();

  bool reOrder(SimObject* obj, SimObject* target = nullptr) override;
  void addObject(SimObject* object) override;
  void removeObject(SimObject* object) override;
  void resize(const Point2I& newPosition, const Point2I& newExtent) override;
  void childResized(GuiControl* child) override;
  bool onWake() override;
  void onSleep() override;

  void updatePanes();
  void stackFromTop();
  void stackFromBottom();
  void stackFromLeft();
  void stackFromRight();

protected:
  S32 mStackingType = stackingTypeVert;
  S32 mStackHorizSizing = horizStackLeft;
  S32 mStackVertSizing = vertStackTop;
  S32 mPadding = 0;
  bool mResizing = false;  // a layout is running
};

#endif
