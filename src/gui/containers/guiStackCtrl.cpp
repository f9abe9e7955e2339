// The stack: fields, the layout and its triggers.
#include "gui/containers/guiStackCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"

// Places the stack's visible children in a line and, for the top-down and left-to-right stackings,
// sizes the stack to match. Waking, changes to the child list, a child's resize and the stack's
// own resize all lead to updatePanes, which picks a placement method from the stacking fields and
// the current extent. Those methods resize the children and sometimes the stack, and such calls
// come back to updatePanes, where mResizing turns them away. Positions are summed in 64 bits
// before they are narrowed to 32.
IMPLEMENT_CONOBJECT(GuiStackControl);

namespace {

const EnumTable::Enums kStackTypeEnums[] = {{GuiStackControl::stackingTypeVert, "Vertical"},
                                            {GuiStackControl::stackingTypeHoriz, "Horizontal"},
                                            {GuiStackControl::stackingTypeDyn, "Dynamic"}};
// The row count is passed by hand, so a row added to the array needs the count raised too.
const EnumTable gStackTypeTable(3, kStackTypeEnums);
const EnumTable::Enums kStackHorizEnums[] = {{GuiStackControl::horizStackLeft, "Left to Right"},
                                             {GuiStackControl::horizStackRight, "Right to Left"}};
const EnumTable gStackHorizSizingTable(2, kStackHorizEnums);
const EnumTable::Enums kStackVertEnums[] = {{GuiStackControl::vertStackTop, "Top to Bottom"},
                                            {GuiStackControl::vertStackBottom, "Bottom to Top"}};
const EnumTable gStackVertSizingTable(2, kStackVertEnums);

// The visible control children, each once, in list order; the walk survives children that a
// resize's script hooks remove.
template <class Fn> void eachVisibleChild(GuiControl* stack, Fn fn) {
  GuiChildSnapshot children(stack);
  for (U32 i = 0; i < children.size(); i++)
    if (GuiControl* c = children.get(i))
      if (c->isVisible())
        fn(c);
}

}  // namespace

// This minimum is the floor both in resize and in stackFromTop's shrinking: a vertical stack with
// no visible child ends up 24 high unless the minimum is changed.
GuiStackControl::GuiStackControl() { mMinExtent.set(24, 24); }

GuiStackControl::~GuiStackControl() = default;

void GuiStackControl::initPersistFields() {
  // The stacking fields come first in the field list, before the control's own.
  typedef GuiStackControl C;
  addGroup("Stacking");
  addField("StackingType", TypeEnum, Offset(mStackingType, C), 1, &gStackTypeTable);
  addField("HorizStacking", TypeEnum, Offset(mStackHorizSizing, C), 1, &gStackHorizSizingTable);
  addField("VertStacking", TypeEnum, Offset(mStackVertSizing, C), 1, &gStackVertSizingTable);
  addField("Padding", TypeS32, Offset(mPadding, C));
  endGroup("Stacking");
  Parent::initPersistFields();
}

bool GuiStackControl::onWake() {
  if (!Parent::onWake())
    return false;
  updatePanes();
  return true;
}

void GuiStackControl::onSleep() { Parent::onSleep(); }

bool GuiStackControl::reOrder(SimObject* obj, SimObject* target) {
  if (!Parent::reOrder(obj, target))
    return false;
  updatePanes();
  return true;
}

void GuiStackControl::addObject(SimObject* object) {
  Parent::addObject(object);
  // Runs after the list has changed, so the new child is already counted.
  updatePanes();
}

void GuiStackControl::removeObject(SimObject* object) {
  Parent::removeObject(object);
  updatePanes();
}

void GuiStackControl::childResized(GuiControl*) { updatePanes(); }

void GuiStackControl::resize(const Point2I& newPosition, const Point2I& newExtent) {
  // Marked here with the old bounds and again below with the new ones, so both the area left and
  // the area taken are repainted.
  setUpdate();
  mBounds.point = newPosition;
  mBounds.extent.set(getMax(newExtent.x, mMinExtent.x), getMax(newExtent.y, mMinExtent.y));
  // The parent's reaction can run code that deletes this stack, so no member is touched after it
  // until the weak reference has been checked.
  SimObjectPtr<GuiControl> self(this);
  if (GuiControl* parent = getParent())
    parent->childResized(this);
  if (self.isNull())
    return;
  setUpdate();
  updatePanes();
}

void GuiStackControl::updatePanes() {
  // A call that arrives during a layout is dropped, not queued.
  if (mResizing)
    return;
  mResizing = true;
  SimObjectPtr<GuiControl> self(this);
  const S32 w = mBounds.extent.x, h = mBounds.extent.y;
  if ((mStackingType == stackingTypeDyn && w > h) || mStackingType == stackingTypeHoriz) {
    if (mStackHorizSizing == horizStackLeft)
      stackFromLeft();
    else
      stackFromRight();
  } else if ((mStackingType == stackingTypeDyn && h > w) || mStackingType == stackingTypeVert) {
    if (mStackVertSizing == vertStackTop)
      stackFromTop();
    else
      stackFromBottom();
  }
  // A flag left set would block every later layout, but it may be written only while the stack
  // still exists.
  if (!self.isNull())
    mResizing = false;
}

void GuiStackControl::stackFromTop() {
  S64 pen = 0;
  eachVisibleChild(this, [&](GuiControl* c) {
    const S32 ch = c->getExtent().y;
    c->resize(Point2I(0, S32(getMin(pen, S64(0x7FFFFFFF)))), Point2I(mBounds.extent.x, ch));
    // The height is read again because the child may settle on another one than it was given.
    // Heights 30 and 50 with padding 4 put the children at 0 and 34 and leave the pen at 88.
    pen += S64(c->getExtent().y) + mPadding;
  });
  // Negative padding can take the sum below zero, hence the lower clamp. With a total of 88, a
  // stack 60 high grows to 88 and one 200 high shrinks to 88.
  const S32 total = S32(getMax(getMin(pen, S64(0x7FFFFFFF)), S64(-0x7FFFFFFF)));
  if (total > mBounds.extent.y)
    resize(mBounds.point, Point2I(mBounds.extent.x, total));
  else if (total < mBounds.extent.y)
    resize(mBounds.point, Point2I(mBounds.extent.x, getMax(total, mMinExtent.y)));
}

void GuiStackControl::stackFromBottom() {
  // The first child lowest, each keeping its height; the stack keeps its size.
  S64 pen = mBounds.extent.y;
  eachVisibleChild(this, [&](GuiControl* c) {
    // The pen moves up by the height first, so it holds the child's top edge. In a stack 100 high
    // with padding 5, children 30 and 20 high go to y 70 and 45; those that no longer fit go on to
    // negative y.
    pen -= c->getExtent().y;
    c->resize(Point2I(0, S32(getMax(pen, S64(-0x7FFFFFFF)))),
              Point2I(mBounds.extent.x, c->getExtent().y));
    pen -= mPadding;
  });
}

void GuiStackControl::stackFromLeft() {
  S64 pen = 0;
  eachVisibleChild(this, [&](GuiControl* c) {
    const S32 cw = c->getExtent().x;
    c->resize(Point2I(S32(getMin(pen, S64(0x7FFFFFFF))), 0), Point2I(cw, mBounds.extent.y));
    pen += S64(c->getExtent().x) + mPadding;
  });
  const S32 total = S32(getMax(getMin(pen, S64(0x7FFFFFFF)), S64(-0x7FFFFFFF)));
  // Widths 40 and 60 with padding 2 total 104: a stack 90 wide grows to 104, while one 200 wide
  // keeps its width.
  if (total > mBounds.extent.x)
    resize(mBounds.point, Point2I(total, mBounds.extent.y));
}

void GuiStackControl::stackFromRight() {}

// The stack has no hook of its own for field writes, so a script that changes the padding or the
// stacking can call this to apply it.
ConsoleMethod(GuiStackControl, updateStack, void, 2, 2, "") { object->updatePanes(); }
