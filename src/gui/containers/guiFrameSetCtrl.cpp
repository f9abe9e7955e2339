// The frame set: fields, the frame records, the layout (squeeze, balance, placement), divider
// hits and drags, drawing, the cursor and the script methods.
#include "gui/containers/guiFrameSetCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "graphics/dgl.h"
#include "gui/guiCanvas.h"
#include "gui/guiDefaultControlRender.h"
#include "platform/platform.h"

// Tiles child controls row by row into a grid with draggable dividers. Two vectors hold where each
// column and row starts; the divider before frame i fills the border width that ends at offset i,
// and offset 0 has none. mFrameDetails runs parallel to the child list, with a null record for a
// child that is no control. Code that changes an offset must have computeSizes run afterwards,
// since only that moves the children. A mouse press stores the divider it hit, each drag event
// clamps that divider's offset and lays out again, and the release clears the stored hit.
IMPLEMENT_CONOBJECT(GuiFrameSetCtrl);

namespace {

// borderStateOf walks this same array, so the script methods accept the same words as the enum
// fields.
const EnumTable::Enums kBorderStateEnums[] = {{GuiFrameSetCtrl::AlwaysOn, "alwaysOn"},
                                              {GuiFrameSetCtrl::AlwaysOff, "alwaysOff"},
                                              {GuiFrameSetCtrl::Dynamic, "dynamic"}};
const EnumTable gBorderStateTable(3, kBorderStateEnums);

GuiCursor* findCursor(const char* name) {
  GuiCursor* c = nullptr;
  Sim::findObject(name, c);
  return c;
}

// A float position truncated toward zero, saturated to the 32-bit range (a frame set narrower
// than its dividers makes the unsigned width huge).
S32 toOffset(F32 v) {
  // NaN is the one value unequal to itself; it fails both range tests below, and converting it to
  // an integer is undefined.
  if (!(v == v))
    return 0;
  // 2147483520 is the largest float below 2^31, so whatever passes both tests fits an S32.
  if (v >= 2147483520.0f)
    return 0x7FFFFFFF;
  if (v <= -2147483520.0f)
    return -0x7FFFFFFF;
  return S32(v);
}

// The balance of one axis: C frames of width A / C over the extent less the dividers. A frame
// set too small for its dividers has no room left (0), not the unsigned wrap of a negative one.
void balanceAxis(Vector<S32>& offsets, S32 extent, S32 border) {
  // The vector must not be empty, because the width divides by its size. Three frames over an
  // extent of 320 with a border of 10 leave 300, so each is 100 wide and the offsets become 0, 110
  // and 220.
  const U32 count = offsets.size();
  const S64 left = S64(extent) - S64(count - 1) * border;
  const U32 room = U32(getMin(getMax(left, S64(0)), S64(0xFFFFFFFF)));
  const F32 width = F32(room) / F32(count);
  for (U32 k = 0; k < count; k++)
    offsets[k] = toOffset(F32(k) * (width + F32(border)));
}

}  // namespace

GuiFrameSetCtrl::GuiFrameSetCtrl() { init(1, 1); }

GuiFrameSetCtrl::GuiFrameSetCtrl(U32 columns, U32 rows) { init(columns, rows); }

// The set owns its records. Null entries are fine here, since deleting null does nothing.
GuiFrameSetCtrl::~GuiFrameSetCtrl() {
  for (U32 i = 0; i < mFrameDetails.size(); i++)
    delete mFrameDetails[i];
  mFrameDetails.clear();
}

// A zero in either argument leaves both offset vectors as they were; otherwise all offsets start
// at 0 and get real values from a later layout or from the fields.
void GuiFrameSetCtrl::init(U32 columns, U32 rows) {
  if (columns >= 1 && rows >= 1) {
    mColumnOffsets.clear();
    mRowOffsets.clear();
    for (U32 i = 0; i < columns; i++)
      mColumnOffsets.push_back(0);
    for (U32 i = 0; i < rows; i++)
      mRowOffsets.push_back(0);
  }
  mMoveCursor = nullptr;
  mUpDownCursor = nullptr;
  mLeftRightCursor = nullptr;
  mDefaultCursor = nullptr;
  initCursors();
  mOwnDetail = FrameDetail();
  mAutoBalance = false;
  mFudgeFactor = 0;
  mHitRegion = OnNothing;
  mHitColumn = -1;
  mHitRow = -1;
}

void GuiFrameSetCtrl::initPersistFields() {
  Parent::initPersistFields();
  typedef GuiFrameSetCtrl C;
  addField("columns", TypeS32Vector, Offset(mColumnOffsets, C));
  addField("rows", TypeS32Vector, Offset(mRowOffsets, C));
  addField("borderWidth", TypeS32, Offset(mOwnDetail.borderWidth, C));
  addField("borderColor", TypeColorI, Offset(mOwnDetail.borderColor, C));
  addField("borderEnable", TypeEnum, Offset(mOwnDetail.borderEnable, C), 1, &gBorderStateTable);
  addField("borderMovable", TypeEnum, Offset(mOwnDetail.borderMovable, C), 1, &gBorderStateTable);
  addField("autoBalance", TypeBool, Offset(mAutoBalance, C));
  addField("fudgeFactor", TypeS32, Offset(mFudgeFactor, C));
}

// One missing cursor makes all four be looked up again, so cursors registered after this control
// was built are still found on a later call. True only when all four exist.
bool GuiFrameSetCtrl::initCursors() {
  if (!mMoveCursor || !mUpDownCursor || !mLeftRightCursor || !mDefaultCursor) {
    mMoveCursor = findCursor("MoveCursor");
    mUpDownCursor = findCursor("UpDownCursor");
    mLeftRightCursor = findCursor("LeftRightCursor");
    mDefaultCursor = findCursor("DefaultCursor");
  }
  return mMoveCursor && mUpDownCursor && mLeftRightCursor && mDefaultCursor;
}

bool GuiFrameSetCtrl::onAdd() { return Parent::onAdd(); }

bool GuiFrameSetCtrl::onWake() {
  if (!Parent::onWake())
    return false;
  // Unbalanced, so that offsets given through the fields survive waking, apart from what the
  // minimum sizes push.
  computeSizes(false);
  return true;
}

// ---- Children and their records ------------------------------------------------------------------

void GuiFrameSetCtrl::addObject(SimObject* object) {
  // Taken before the parent runs, because afterwards a child that was already here looks the same
  // as a new one, and adding it again must not create a second record.
  const bool mine = object && object->getGroup() == this;
  SimObjectPtr<SimObject> added(object);
  Parent::addObject(object);
  // Only a child that really joined (not refused, not deleted by a failed wake) gets a record.
  if (mine || added.isNull() || object->getGroup() != this || mFrameDetails.size() >= size())
    return;
  FrameDetail* detail = nullptr;
  if (GuiControl* ctrl = dynamic_cast<GuiControl*>(object)) {
    detail = new FrameDetail;
    // The minimum is copied once, on joining. After that the layout goes by the record, which
    // frameMinExtent can overwrite.
    detail->minExtent = ctrl->getMinExtent();
  }
  mFrameDetails.push_back(detail);
  // While asleep nothing is laid out; onWake does it for all children at once.
  if (mAwake)
    computeSizes(false);
}

void GuiFrameSetCtrl::removeObject(SimObject* object) {
  // An object that is no child erases no record.
  for (U32 i = 0; i < size(); i++) {
    if ((*this)[i] != object)
      continue;
    // The record is found by the child's position, so it has to go before the parent takes the
    // child out and the later positions shift.
    if (i < mFrameDetails.size()) {
      delete mFrameDetails[i];
      mFrameDetails.erase(i);
    }
    break;
  }
  Parent::removeObject(object);
}

// Finds the control and the record at a child index. Use the two outputs only on true: a bad index
// or a child that is no control leaves them unset, and a null record is written out with false.
bool GuiFrameSetCtrl::findFrameContents(S32 index, GuiControl** control, FrameDetail** detail) {
  if (index < 0 || index >= S32(size()) || U32(index) >= mFrameDetails.size())
    return false;
  GuiControl* ctrl = dynamic_cast<GuiControl*>((*this)[U32(index)]);
  if (!ctrl)
    return false;
  *control = ctrl;
  *detail = mFrameDetails[U32(index)];
  return *detail != nullptr;
}

namespace {

// No text means Dynamic. An unknown word returns false and leaves the value alone, so
// frameBorderEnable and frameBorderMovable, which ignore the result, keep the old state.
bool borderStateOf(const char* state, S32* value) {
  if (!state) {
    *value = GuiFrameSetCtrl::Dynamic;
    return true;
  }
  for (const EnumTable::Enums& e : kBorderStateEnums)
    if (!dStrcmp(state, e.label)) {
      *value = e.index;
      return true;
    }
  return false;
}

}  // namespace

void GuiFrameSetCtrl::frameBorderEnable(S32 index, const char* state) {
  GuiControl* ctrl;
  FrameDetail* detail;
  if (findFrameContents(index, &ctrl, &detail))
    borderStateOf(state, &detail->borderEnable);
}

void GuiFrameSetCtrl::frameBorderMovable(S32 index, const char* state) {
  GuiControl* ctrl;
  FrameDetail* detail;
  if (findFrameContents(index, &ctrl, &detail))
    borderStateOf(state, &detail->borderMovable);
}

void GuiFrameSetCtrl::frameMinExtent(S32 index, const Point2I& extent) {
  GuiControl* ctrl;
  FrameDetail* detail;
  if (findFrameContents(index, &ctrl, &detail))
    detail->minExtent = extent;
}

// ---- Layout --------------------------------------------------------------------------------------

void GuiFrameSetCtrl::computeSizes(bool balanceFrames) {
  // Passing true spreads the frames evenly and overwrites all offsets. Passing false keeps them,
  // but enforces the minimum sizes if there is exactly one record per cell. Either way the results
  // are stored in the offset vectors, so a squeezed divider does not move back when room returns.
  const S32 C = S32(mColumnOffsets.size()), R = S32(mRowOffsets.size());
  const S32 W = mBounds.extent.x, H = mBounds.extent.y, B = mOwnDetail.borderWidth;
  if (!balanceFrames && S64(C) * R == S64(mFrameDetails.size())) {
    // The squeeze: from the last column (row) back, each frame pushes its left (top) divider
    // until it has its minimum size; a missing record stops the walk of that axis.
    const auto width = [&](const Vector<S32>& o, S32 i, S32 extent) -> S64 {
      // Measured from offset to offset, so every frame but the last counts its divider as part of
      // its size.
      return i == S32(o.size()) - 1 ? S64(extent) - o[U32(i)] : S64(o[U32(i) + 1]) - o[U32(i)];
    };
    const auto squeeze = [&](Vector<S32>& o, S32 extent, S32 stride, bool xAxis) {
      for (S32 i = S32(o.size()) - 1; i >= 0; i--) {
        // The stride picks the records that speak for an axis: column i is judged by frame i of
        // the first row, row i by the first frame of that row, at i * C.
        FrameDetail* d = mFrameDetails[U32(i * stride)];
        if (!d)
          break;
        const S64 shortfall = S64(xAxis ? d->minExtent.x : d->minExtent.y) - width(o, i, extent);
        // The walk ends at the first frame that is big enough, since its own offset stays put and
        // nothing further left or up is disturbed. With offsets 0, 130, 180, an extent of 200 and
        // minimums of 50, the last frame lacks 30 and moves to 150, the middle one then lacks 30
        // and moves to 100, and the first has 100 and stops the walk.
        if (shortfall <= 0)
          break;
        o[U32(i)] = S32(getMax(S64(o[U32(i)]) - shortfall, S64(-0x7FFFFFFF)));
      }
    };
    if (C > 1)
      squeeze(mColumnOffsets, W, 1, true);
    if (R > 1)
      squeeze(mRowOffsets, H, C, false);
  }
  // Both axes need an entry, or neither is balanced; balanceAxis cannot take an empty vector.
  if (balanceFrames && C > 0 && R > 0) {
    balanceAxis(mColumnOffsets, W, B);
    balanceAxis(mRowOffsets, H, B);
  }

  // Placement, row-major; controls past the last row wait at (W, H).
  SimObjectPtr<GuiFrameSetCtrl> self(this);
  GuiChildSnapshot children(this);
  S32 c = 0, r = 0;
  for (U32 i = 0; i < children.size(); i++) {
    GuiControl* child = children.get(i);
    // A child that is no control takes no cell: c moves on only when a frame is placed.
    if (!child)
      continue;
    if (c >= C) {
      c = 0;
      r++;
    }
    // The test for zero columns is needed on its own, because r may still be below R then and the
    // column vector would be read while empty.
    if (r >= R || C == 0) {
      child->resize(Point2I(W, H), Point2I(64, 64));
    } else {
      const S64 x = mColumnOffsets[U32(c)], y = mRowOffsets[U32(r)];
      // All but the last frame give up the border width to the divider at their far edge. With
      // offsets 0 and 104, a border of 4 and W at 204, both frames come out 100 wide.
      const S64 w = c == C - 1 ? S64(W) - x : S64(mColumnOffsets[U32(c) + 1]) - x - B;
      const S64 h = r == R - 1 ? S64(H) - y : S64(mRowOffsets[U32(r) + 1]) - y - B;
      const auto clamp32 = [](S64 v) { return S32(getMax(getMin(v, S64(0x7FFFFFFF)), S64(-0x7FFFFFFF))); };
      child->resize(Point2I(S32(x), S32(y)), Point2I(clamp32(w), clamp32(h)));
      c++;
    }
    // A child's resize can end with this set deleted, and the next round would read its offsets.
    if (self.isNull())
      return;
  }
}

// Scales the dividers by new extent over old, so it must run while mBounds still holds the old
// one. Going from 200 to 300 wide moves an offset of 104 to 156. Offset 0 is left alone, and an
// axis whose old extent is 0 is skipped to avoid dividing by it.
void GuiFrameSetCtrl::rebalance(const Point2I& newExtent) {
  if (mBounds.extent.x != 0) {
    const F32 fx = F32(newExtent.x) / F32(mBounds.extent.x);
    for (U32 i = 1; i < mColumnOffsets.size(); i++)
      mColumnOffsets[i] = toOffset(F32(mColumnOffsets[i]) * fx);
  }
  if (mBounds.extent.y != 0) {
    const F32 fy = F32(newExtent.y) / F32(mBounds.extent.y);
    for (U32 i = 1; i < mRowOffsets.size(); i++)
      mRowOffsets[i] = toOffset(F32(mRowOffsets[i]) * fy);
  }
}

void GuiFrameSetCtrl::resize(const Point2I& newPosition, const Point2I& newExtent) {
  // Scaled to the extent the control gets (a request below MinExtent is raised to it): the
  // requested one could be 0 or negative and flip or blow up the offsets.
  if (mAutoBalance)
    rebalance(Point2I(getMax(newExtent.x, mMinExtent.x), getMax(newExtent.y, mMinExtent.y)));
  SimObjectPtr<GuiFrameSetCtrl> self(this);
  Parent::resize(newPosition, newExtent);
  // With mAutoBalance the offsets were scaled above and only the minimum sizes are enforced.
  // Without it every resize spreads the frames evenly, which discards dragged positions.
  if (!self.isNull())
    computeSizes(!mAutoBalance);
}

// ---- Hits and drags ------------------------------------------------------------------------------

bool GuiFrameSetCtrl::hitVerticalDivider(S32 x, const Point2I& p) {
  // The range is half open, like the drawn bar: an offset of 104 with a border of 4 is hit from
  // 100 to 103. The 64-bit subtraction cannot overflow. The fudge factor plays no part, so the
  // ends that drawDividers leaves out still react.
  return S64(x) - mOwnDetail.borderWidth <= p.x && p.x < x && p.y >= 0 && p.y < mBounds.extent.y;
}

bool GuiFrameSetCtrl::hitHorizontalDivider(S32 y, const Point2I& p) {
  return p.x >= 0 && p.x < mBounds.extent.x && S64(y) - mOwnDetail.borderWidth <= p.y && p.y < y;
}

// Starts a drag by storing the divider under the point. It only ever sets mHitColumn and mHitRow,
// so both must be -1 on entry, as init and endDrag leave them.
GuiFrameSetCtrl::Region GuiFrameSetCtrl::findHitRegion(const Point2I& p) {
  for (U32 i = 1; i < mColumnOffsets.size(); i++)
    if (hitVerticalDivider(mColumnOffsets[i], p)) {
      mHitColumn = S32(i);
      // The grab offset is negative, from minus the border width to -1. A press at 102 on the
      // divider at 104 stores -2, and dragging to 152 then gives 154, so the bar does not jump to
      // the pointer.
      mGrabOffset.x = p.x - mColumnOffsets[i];
      break;
    }
  for (U32 i = 1; i < mRowOffsets.size(); i++)
    if (hitHorizontalDivider(mRowOffsets[i], p)) {
      mHitRow = S32(i);
      mGrabOffset.y = p.y - mRowOffsets[i];
      break;
    }
  mHitRegion = mHitColumn != -1 && mHitRow != -1 ? OnBothDividers
               : mHitColumn != -1                ? OnColumnDivider
               : mHitRow != -1                   ? OnRowDivider
                                                 : OnNothing;
  return mHitRegion;
}

// The same test as findHitRegion without touching the drag state, so getCursor can ask at any
// time.
GuiFrameSetCtrl::Region GuiFrameSetCtrl::pointInAnyRegion(const Point2I& p) {
  bool column = false, row = false;
  for (U32 i = 1; i < mColumnOffsets.size() && !column; i++)
    column = hitVerticalDivider(mColumnOffsets[i], p);
  for (U32 i = 1; i < mRowOffsets.size() && !row; i++)
    row = hitHorizontalDivider(mRowOffsets[i], p);
  return column && row ? OnBothDividers : column ? OnColumnDivider : row ? OnRowDivider : OnNothing;
}

void GuiFrameSetCtrl::endDrag() {
  mHitRegion = OnNothing;
  mHitColumn = -1;
  mHitRow = -1;
  mouseUnlock();
  setUpdate();
}

// Fills indexes with the column or row numbers on both sides of the held divider (columns first,
// then rows, when both are held) and returns how many are valid. An immovable frame touching the
// divider pins it. Returns 0 when nothing can move, and the drag is then over.
S32 GuiFrameSetCtrl::findResizableFrames(S32 indexes[4]) {
  S32 count;
  switch (mHitRegion) {
    case OnColumnDivider:
      indexes[0] = mHitColumn - 1;
      indexes[1] = mHitColumn;
      count = 2;
      break;
    case OnRowDivider:
      indexes[0] = mHitRow - 1;
      indexes[1] = mHitRow;
      count = 2;
      break;
    case OnBothDividers:
      indexes[0] = mHitColumn - 1;
      indexes[1] = mHitColumn;
      indexes[2] = mHitRow - 1;
      indexes[3] = mHitRow;
      count = 4;
      break;
    default:
      return 0;
  }
  const S32 C = S32(mColumnOffsets.size()), R = S32(mRowOffsets.size());
  S32 c = 0, r = 0;
  for (U32 i = 0; i < size() && i < mFrameDetails.size() && count > 0; i++) {
    if (!dynamic_cast<GuiControl*>((*this)[i]))
      continue;
    if (c >= C) {
      c = 0;
      r++;
    }
    if (r >= R)
      break;
    FrameDetail* d = mFrameDetails[i];
    // Only AlwaysOff pins; the other two states act alike here. A pinned frame anywhere along the
    // two columns or rows counts, not just one near the pointer.
    if (d && d->borderMovable == AlwaysOff) {
      const bool inColumn = c == indexes[0] || c == indexes[1];
      if (mHitRegion == OnColumnDivider) {
        if (inColumn)
          count = 0;
      } else if (mHitRegion == OnRowDivider) {
        if (r == indexes[0] || r == indexes[1])
          count = 0;
      } else if (mHitRegion == OnBothDividers) {
        const bool inRow = r == indexes[2] || r == indexes[3];
        // With both dividers held, a pinned frame at the crossing blocks both. One that touches a
        // single divider only takes that divider out of the drag, for good, since the stored hit
        // changes. Later frames are then tested against the remaining divider and can still bring
        // the count to 0.
        if (inColumn && inRow) {
          count = 0;
        } else if (inColumn) {
          // The column cannot move: only the row divider does.
          mHitRegion = OnRowDivider;
          mHitColumn = -1;
          // With one divider left, its pair must sit in the first two slots, where the tests above
          // and computeMovableRange look for it.
          indexes[0] = indexes[2];
          indexes[1] = indexes[3];
          count = 2;
        } else if (inRow) {
          mHitRegion = OnColumnDivider;
          mHitRow = -1;
          count = 2;
        }
      }
    }
    c++;
  }
  if (count == 0)
    endDrag();
  return count;
}

// Works out how far the held divider may go. A lone divider uses range[0] and range[1] for either
// axis; with both held, the row limits go to range[2] and range[3]. The count and region must
// agree, or range is left untouched.
void GuiFrameSetCtrl::computeMovableRange(Region region, S32 column, S32 row, S32 count,
                                          S32 indexes[4], S32 range[4]) {
  const S32 C = S32(mColumnOffsets.size()), R = S32(mRowOffsets.size());
  const S32 W = mBounds.extent.x, H = mBounds.extent.y, B = mOwnDetail.borderWidth;
  S32 lo = 0, hi = 0, loRow = 0, hiRow = 0;
  const bool columns = (count == 2 && region == OnColumnDivider) || (count == 4 && region == OnBothDividers);
  const bool rows = (count == 2 && region == OnRowDivider) || (count == 4 && region == OnBothDividers);
  if (!columns && !rows)
    return;
  if (columns) {
    // These limits only keep the divider clear of its neighbours. With offsets 0, 100, 200 and a
    // border of 4, divider 1 may go from 4 to 196.
    lo = column <= 1 ? B : mColumnOffsets[U32(column - 1)] + B;
    hi = column >= C - 1 ? W : mColumnOffsets[U32(column + 1)] - B;
    range[0] = lo;
    range[1] = hi;
  }
  if (rows) {
    loRow = row <= 1 ? B : mRowOffsets[U32(row - 1)] + B;
    hiRow = row >= R - 1 ? H : mRowOffsets[U32(row + 1)] - B;
    S32* rr = region == OnRowDivider ? range : range + 2;
    rr[0] = loRow;
    rr[1] = hiRow;
  }
  const S32* ri = region == OnRowDivider ? indexes : indexes + 2;  // the row indices
  S32 c = 0, r = 0;
  for (U32 i = 0; i < size() && i < mFrameDetails.size(); i++) {
    if (!dynamic_cast<GuiControl*>((*this)[i]))
      continue;
    if (c >= C) {
      c = 0;
      r++;
    }
    if (r >= R)
      break;
    // Every frame in the two columns or rows tightens the limits, so the largest minimum wins. In
    // the example, minimums of 50 narrow 4 to 196 down to 54 to 146, and at either end the frame
    // squeezed there is exactly 50 wide.
    if (FrameDetail* d = mFrameDetails[i]) {
      if (columns) {
        if (c == indexes[0])
          range[0] = getMax(range[0], lo + d->minExtent.x);
        if (c == indexes[1])
          range[1] = getMin(range[1], hi - d->minExtent.x);
      }
      if (rows) {
        S32* rr = region == OnRowDivider ? range : range + 2;
        if (r == ri[0])
          rr[0] = getMax(rr[0], loRow + d->minExtent.y);
        if (r == ri[1])
          rr[1] = getMin(rr[1], hiRow - d->minExtent.y);
      }
    }
    c++;
  }
}

void GuiFrameSetCtrl::onMouseDown(const GuiEvent& event) {
  if (mOwnDetail.borderEnable == AlwaysOff || mOwnDetail.borderMovable == AlwaysOff)
    return;
  if (findHitRegion(globalToLocalCoord(event.mousePoint)) == OnNothing)
    return;
  // The lock keeps the drag coming here when the pointer leaves the set; endDrag releases it.
  mouseLock();
  setFirstResponder();
  setUpdate();
}

void GuiFrameSetCtrl::onMouseDragged(const GuiEvent& event) {
  if (mHitRegion == OnNothing)
    return;
  S32 indexes[4] = {0, 0, 0, 0};
  // This may drop a pinned divider or end the drag, so the hit members must be read only after it.
  const S32 count = findResizableFrames(indexes);
  if (count == 0)
    return;
  S32 range[4] = {0, 0, 0, 0};
  computeMovableRange(mHitRegion, mHitColumn, mHitRow, count, indexes, range);
  const Point2I p = globalToLocalCoord(event.mousePoint);
  // The upper limit is applied last and wins if the minimum sizes leave the lower one above it.
  const auto bounded = [](S64 v, S32 lo, S32 hi) { return S32(getMin(getMax(v, S64(lo)), S64(hi))); };
  if (mHitRegion == OnColumnDivider || mHitRegion == OnBothDividers)
    mColumnOffsets[U32(mHitColumn)] = bounded(S64(p.x) - mGrabOffset.x, range[0], range[1]);
  if (mHitRegion == OnRowDivider)
    mRowOffsets[U32(mHitRow)] = bounded(S64(p.y) - mGrabOffset.y, range[0], range[1]);
  else if (mHitRegion == OnBothDividers)
    mRowOffsets[U32(mHitRow)] = bounded(S64(p.y) - mGrabOffset.y, range[2], range[3]);
  computeSizes(false);
}

void GuiFrameSetCtrl::onMouseUp(const GuiEvent&) {
  // The drag may have ended already in findResizableFrames; the lock must then not be released a
  // second time.
  if (mHitRegion != OnNothing)
    endDrag();
}

void GuiFrameSetCtrl::onMouseEnter(const GuiEvent& event) { onMouseMove(event); }
void GuiFrameSetCtrl::onMouseLeave(const GuiEvent& event) { onMouseMove(event); }

// ---- Drawing and cursor --------------------------------------------------------------------------

void GuiFrameSetCtrl::drawDividers(const Point2I& offset) {
  if (mOwnDetail.borderEnable == AlwaysOff)
    return;
  // F shortens each bar at both ends and leaves its thickness alone.
  const S32 B = mOwnDetail.borderWidth, F = mFudgeFactor;
  for (U32 i = 1; i < mColumnOffsets.size(); i++)
    dglDrawRectFill(RectI(offset.x + mColumnOffsets[i] - B, offset.y + F, B,
                          mBounds.extent.y - 2 * F),
                    mOwnDetail.borderColor);
  for (U32 i = 1; i < mRowOffsets.size(); i++)
    dglDrawRectFill(RectI(offset.x + F, offset.y + mRowOffsets[i] - B, mBounds.extent.x - 2 * F, B),
                    mOwnDetail.borderColor);
}

void GuiFrameSetCtrl::onRender(Point2I offset, const RectI& updateRect) {
  const RectI r(offset, mBounds.extent);
  if (mProfile->mOpaque)
    dglDrawRectFill(r, mProfile->mFillColor);
  // Dividers go over the fill but under the outline and the children, so a child that overlaps one
  // covers it.
  drawDividers(offset);
  if (mProfile->mBorder)
    dglDrawRect(r, mProfile->mBorderColor);
  renderChildControls(offset, updateRect);
}

void GuiFrameSetCtrl::getCursor(GuiCursor*& cursor, bool& showCursor, const GuiEvent& lastEvent) {
  showCursor = true;
  // Immovable or hidden dividers, like missing cursors below, leave the caller's cursor as it came
  // in; a point off the dividers sets it to null instead.
  if (mOwnDetail.borderEnable == AlwaysOff || mOwnDetail.borderMovable == AlwaysOff)
    return;
  if (!initCursors())
    return;
  switch (pointInAnyRegion(globalToLocalCoord(lastEvent.mousePoint))) {
    case OnColumnDivider: cursor = mLeftRightCursor; break;
    case OnRowDivider: cursor = mUpDownCursor; break;
    case OnBothDividers: cursor = mMoveCursor; break;
    default: cursor = nullptr; break;
  }
}

// ---- Script methods ------------------------------------------------------------------------------

ConsoleMethod(GuiFrameSetCtrl, frameBorder, void, 3, 4, "") {
  // Leaving out the state passes null, which borderStateOf takes as Dynamic.
  object->frameBorderEnable(dAtoi(argv[2]), argc == 4 ? argv[3] : nullptr);
}
ConsoleMethod(GuiFrameSetCtrl, frameMovable, void, 3, 4, "") {
  object->frameBorderMovable(dAtoi(argv[2]), argc == 4 ? argv[3] : nullptr);
}
ConsoleMethod(GuiFrameSetCtrl, frameMinExtent, void, 5, 5, "") {
  // Negative sizes are raised to 0. Only the record changes here; the new minimum counts from the
  // next unbalanced layout.
  object->frameMinExtent(dAtoi(argv[2]), Point2I(getMax(0, dAtoi(argv[3])), getMax(0, dAtoi(argv[4]))));
}
ConsoleMethod(GuiFrameSetCtrl, addColumn, void, 2, 2, "") {
  // The 0 only makes room and is out of order until the balance overwrites it. A new column count
  // also moves children to other cells: with two columns the third child starts row 1, with three
  // it ends row 0.
  object->columnOffsets()->push_back(0);
  object->balanceFrames();
}
ConsoleMethod(GuiFrameSetCtrl, addRow, void, 2, 2, "") {
  object->rowOffsets()->push_back(0);
  object->balanceFrames();
}
// Drops the last column or row (`o` its offsets) and rebalances; with none left, logs `message`.
static void removeLastOffset(GuiFrameSetCtrl* object, Vector<S32>* o, const char* message) {
  if (o->empty()) {
    Con::errorf(ConsoleLogEntry::General, "%s", message);
    return;
  }
  // The last entry may go too. computeSizes then skips the balance and parks every child at the
  // bottom right corner.
  o->pop_back();
  object->balanceFrames();
}
ConsoleMethod(GuiFrameSetCtrl, removeColumn, void, 2, 2, "") {
  removeLastOffset(object, object->columnOffsets(), "No columns exist to remove");
}
ConsoleMethod(GuiFrameSetCtrl, removeRow, void, 2, 2, "") {
  removeLastOffset(object, object->rowOffsets(), "No rows exist to remove");
}
ConsoleMethod(GuiFrameSetCtrl, getColumnCount, S32, 2, 2, "") { return S32(object->columnOffsets()->size()); }
ConsoleMethod(GuiFrameSetCtrl, getRowCount, S32, 2, 2, "") { return S32(object->rowOffsets()->size()); }

namespace {

S32 getOffset(Vector<S32>* o, const char* text, const char* message) {
  const S32 index = dAtoi(text);
  if (index < 0 || index >= S32(o->size())) {
    Con::errorf(ConsoleLogEntry::General, "%s", message);
    // The 0 is also the usual offset of the first column or row, so a script can tell the failure
    // only by the log.
    return 0;
  }
  return (*o)[U32(index)];
}

void setOffset(GuiFrameSetCtrl* object, Vector<S32>* o, const char* indexText,
               const char* offsetText, const char* rangeMessage, const char* invalidMessage) {
  const S32 index = dAtoi(indexText), offset = dAtoi(offsetText);
  const S32 count = S32(o->size());
  if (index < 0 || index >= count) {
    Con::errorf(ConsoleLogEntry::General, "%s", rangeMessage);
    return;
  }
  // Offsets have to stay in ascending order, because a frame's size is the next offset less its
  // own. Between 0 and 200 the middle one may be anything from 0 to 200, both included. The first
  // and last are checked on one side only, and neither the extent nor the minimum sizes are looked
  // at here.
  if ((index > 0 && offset < (*o)[U32(index - 1)]) ||
      (index < count - 1 && offset > (*o)[U32(index + 1)])) {
    Con::errorf(ConsoleLogEntry::General, "%s", invalidMessage);
    return;
  }
  (*o)[U32(index)] = offset;
  object->updateSizes();
}

}  // namespace

ConsoleMethod(GuiFrameSetCtrl, getColumnOffset, S32, 3, 3, "") {
  return getOffset(object->columnOffsets(), argv[2], "Column index out of range");
}
ConsoleMethod(GuiFrameSetCtrl, getRowOffset, S32, 3, 3, "") {
  return getOffset(object->rowOffsets(), argv[2], "Row index out of range");
}
ConsoleMethod(GuiFrameSetCtrl, setColumnOffset, void, 4, 4, "") {
  setOffset(object, object->columnOffsets(), argv[2], argv[3], "Column index out of range",
            "Invalid column offset");
}
ConsoleMethod(GuiFrameSetCtrl, setRowOffset, void, 4, 4, "") {
  setOffset(object, object->rowOffsets(), argv[2], argv[3], "Row index out of range",
            "Invalid row offset");
}
