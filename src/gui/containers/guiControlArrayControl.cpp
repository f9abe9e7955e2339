// The control array: fields and the grid layout.
#include "gui/containers/guiControlArrayControl.h"

#include "console/console.h"
#include "console/consoleTypes.h"

// Lays the child controls out in a grid each time the control is resized. resize first turns the
// column widths into a left edge and a width per column, then gives each child its cell by its
// index. The fields take effect only there, so inspectPostApply calls resize with the unchanged
// bounds to make edited values show.
IMPLEMENT_CONOBJECT(GuiControlArrayControl);

GuiControlArrayControl::GuiControlArrayControl() = default;

GuiControlArrayControl::~GuiControlArrayControl() { mColumnSizes.resize(0); }

void GuiControlArrayControl::initPersistFields() {
  Parent::initPersistFields();
  typedef GuiControlArrayControl C;
  addField("colCount", TypeS32, Offset(mCols, C));
  addField("colSizes", TypeS32Vector, Offset(mColumnSizes, C));
  addField("rowSize", TypeS32, Offset(mRowSize, C));
  addField("rowSpacing", TypeS32, Offset(mRowSpacing, C));
  addField("colSpacing", TypeS32, Offset(mColSpacing, C));
}

bool GuiControlArrayControl::onWake() { return Parent::onWake(); }
void GuiControlArrayControl::onSleep() { Parent::onSleep(); }

void GuiControlArrayControl::inspectPostApply() {
  Parent::inspectPostApply();
  resize(mBounds.point, mBounds.extent);
}

void GuiControlArrayControl::resize(const Point2I& newPosition, const Point2I& newExtent) {
  SimObjectPtr<GuiControl> self(this);
  Parent::resize(newPosition, newExtent);
  if (self.isNull() || mCols < 1 || !size())
    return;
  // Column lefts and widths; columns after a -1 column, or beyond "colSizes", are 0 wide where
  // the scan stopped.
  Vector<S32> left, width;
  left.setSize(U32(mCols));
  width.setSize(U32(mCols));
  S64 x = 0;
  bool stopped = false;
  const auto cut = [](S64 v) { return S32(getMax(getMin(v, S64(0x7FFFFFFF)), S64(-0x7FFFFFFF))); };
  // With sizes 100 and -1, three columns, a spacing of 4 and an extent of 300, the lefts become 0,
  // 104, 104 and the widths 100, 196, 0.
  for (S32 i = 0; i < mCols; i++) {
    left[i] = cut(x);
    if (stopped || U32(i) >= mColumnSizes.size()) {
      width[i] = 0;
      stopped = true;
      continue;
    }
    const S32 w = mColumnSizes[i];
    if (w == -1) {
      width[i] = cut(S64(newExtent.x) - x);
      stopped = true;
      continue;
    }
    width[i] = w;
    x += S64(w) + mColSpacing;
  }
  const S64 rowStep = S64(mRowSize) + mRowSpacing;
  GuiChildSnapshot children(this);
  for (U32 k = 0; k < children.size(); k++) {
    GuiControl* c = children.get(k);
    // A null entry still uses up its k, so its cell stays empty and later children keep theirs.
    if (!c)
      continue;
    const S32 column = S32(k % U32(mCols)), row = S32(k / U32(mCols));
    c->resize(Point2I(left[column], cut(row * rowStep)), Point2I(width[column], mRowSize));
    // Resizing a child can end with this control deleted; mCols and mRowSize must not be read
    // after that.
    if (self.isNull())
      return;
  }
}
