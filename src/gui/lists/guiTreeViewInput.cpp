// The tree view's selection, pointer and keys, drag and drop and the keyboard moves, with the
// set updates that make bound objects follow the tree.
#include <string.h>

#include "console/console.h"
#include "gui/lists/guiTreeViewCtrl.h"
#include "platform/platform.h"

namespace {

// Return, the arrows and Delete are tested by these codes in onKeyDown; the arrow codes are also
// passed on to keyMove.
enum : U8 { KeyReturn = 3, KeyLeft = 15, KeyUp = 16, KeyRight = 17, KeyDown = 18, KeyDelete = 21 };
// Each mask spans two bits, so a test such as modifier & ModCtrl is true when either bit is set:
// 0x04 and 0x08 both count as Ctrl.
enum : U8 { ModShift = 0x03, ModCtrl = 0x0C, ModAlt = 0x30 };

// Formats an id as the string a script callback expects. The longest S32, -2147483648, takes 11
// characters plus the terminator, so 16 bytes are enough. The text lives in the struct, so the
// IdText must outlive the call it is passed to.
struct IdText {
  char text[16];
  explicit IdText(S32 id) { dSprintf(text, sizeof(text), "%d", id); }
};

}  // namespace

// ---- Selection -----------------------------------------------------------------------------------

GuiTreeViewCtrl::Item* GuiTreeViewCtrl::findItemForId(S32 id) const {
  // An item id wins over an object id: if 12 is both an item and the object of another item, the
  // item numbered 12 is returned.
  if (Item* item = getItem(id))
    return item;
  // Fallback for object ids. This is a linear scan of the item table, which can hold null slots.
  for (U32 i = 0; i < mItems.size(); i++) {
    Item* item = mItems[i];
    SimObject* obj = item ? item->boundObject() : nullptr;
    if (obj && S32(obj->getId()) == id)
      return item;
  }
  return nullptr;
}

// A remembered id may be an item's own id or the id of its bound object, so both are compared.
bool GuiTreeViewCtrl::rememberedNames(const Remembered& r, Item* item) const {
  if (r.id == item->mId)
    return true;
  SimObject* obj = item->boundObject();
  return obj && S32(obj->getId()) == r.id;
}

// Drops the entry equal to id and, when item is given, the entries that name it by its other id.
// Deselecting by object id therefore also forgets an entry made by item id. A null item limits the
// match to the plain id.
void GuiTreeViewCtrl::forgetRemembered(Item* item, S32 id) {
  // The index advances only when nothing was erased, because an erase moves the following entry
  // into slot i.
  for (U32 i = 0; i < mSelected.size();) {
    if (mSelected[i].id == id || (item && rememberedNames(mSelected[i], item)))
      mSelected.erase(i);
    else
      i++;
  }
}

// Newest ids go to the front. An id that is already held keeps both its place and its original
// isItem value, which deleteSelection relies on to tell item ids from object ids.
void GuiTreeViewCtrl::rememberFront(S32 id, bool isItem) {
  for (U32 i = 0; i < mSelected.size(); i++)
    if (mSelected[i].id == id)
      return;
  mSelected.push_front(Remembered{id, isItem});
}

// Accepts an item id, the id of an object bound to an item, or an id that matches nothing yet. The
// last kind is only remembered, and syncSelection selects a matching item once it has a visible
// row.
void GuiTreeViewCtrl::addSelection(S32 id) {
  Item* byId = getItem(id);
  Item* item = byId ? byId : findItemForId(id);
  if (item) {
    // An item that is already selected returns here, so its place in the list stays and no second
    // callback is sent.
    for (U32 i = 0; i < mSelectedItems.size(); i++)
      if (mSelectedItems[i] == item)
        return;
  }
  if (!item || byId) {
    if (!mMultipleSelections)
      clearSelection();
    // A repeated id keeps its place (no id is held twice).
    rememberFront(id, byId != nullptr);
    if (!item)
      return;
  }
  item->mState |= Item::Selected;
  // Scripts may run below (objects' removal callbacks during the rebuild, the callbacks here):
  // the item is checked by its id afterwards, never read through a pointer that may be stale.
  const S32 itemId = item->mId;
  // SimObjectPtr becomes null when the tree itself is deleted, which a script callback can do;
  // members may be touched afterwards only if it is still set.
  SimObjectPtr<GuiTreeViewCtrl> self(this);
  scrollVisible(item);
  if (self.isNull() || getItem(itemId) != item)
    return;
  // The newest selection sits at index 0, which Shift-click uses as its anchor. The Selected flag
  // was set before scrolling, so a syncSelection run in between skips this item and it enters the
  // list once.
  mSelectedItems.push_front(item);
  IdText t(item->mId);
  Con::executef(this, 2, "onAddSelection", t.text);
}

// Forgets the id even when no item answers to it, since an id can be remembered without an item.
// The callback reports the item's own id, whichever kind of id was passed in.
void GuiTreeViewCtrl::removeSelection(S32 id) {
  Item* item = findItemForId(id);
  forgetRemembered(item, id);
  if (!item)
    return;
  item->mState &= ~U32(Item::Selected);
  for (U32 i = 0; i < mSelectedItems.size(); i++)
    if (mSelectedItems[i] == item) {
      mSelectedItems.erase(i);
      break;
    }
  IdText t(item->mId);
  Con::executef(this, 2, "onRemoveSelection", t.text);
}

// Selects or deselects by item id or object id and returns whether an item was found. With no
// item, the remembered list is still updated and false is returned. It also returns true when a
// callback deleted the tree, so the result doesn't prove that the tree still exists.
bool GuiTreeViewCtrl::setItemSelected(S32 id, bool select) {
  Item* item = findItemForId(id);
  if (!select)
    forgetRemembered(item, id);
  else
    rememberFront(id, getItem(id) != nullptr);
  if (!item)
    return false;
  const S32 itemId = item->mId;
  SimObjectPtr<GuiTreeViewCtrl> self(this);
  if (select) {
    // Passing the item's own id makes addSelection take its item-id path, including the clearing
    // of other items when multiple selection is off.
    addSelection(itemId);
    if (self.isNull())
      return true;
    // The callbacks in addSelection may have removed the item, so it is looked up again before
    // onItemSelected reads it.
    if (getItem(itemId) == item)
      onItemSelected(item);
  } else {
    item->mState &= ~U32(Item::Selected);
    SimObject* obj = item->boundObject();
    // Scripts get the object's id for an object item and the item id for a plain one.
    IdText t(obj ? S32(obj->getId()) : itemId);
    Con::executef(this, 2, "onUnSelect", t.text);
    if (self.isNull())
      return true;
    // The callback may have removed the item, so from here on the pointer is only compared with
    // list entries and not read.
    for (U32 i = 0; i < mSelectedItems.size(); i++)
      if (mSelectedItems[i] == item) {
        mSelectedItems.erase(i);
        break;
      }
  }
  if (self.isNull())
    return true;
  setUpdate();
  return true;
}

// Reports the selection to script, then records it in mSelectedItem. Object items are reported by
// object id, plain items by item id, and items that are not parents also get onInspect. An object
// item whose object is gone sends no callback but is still recorded.
void GuiTreeViewCtrl::onItemSelected(Item* item) {
  const S32 itemId = item->mId;
  SimObjectPtr<GuiTreeViewCtrl> self(this);
  if (item->isInspectorData()) {
    SimObject* obj = item->boundObject();
    if (obj) {
      IdText t(S32(obj->getId()));
      // Read before the first callback, because the script may remove the item.
      const bool parent = item->isParent();
      Con::executef(this, 2, "onSelect", t.text);
      if (!self.isNull() && !parent)
        Con::executef(this, 2, "onInspect", t.text);
    }
  } else {
    IdText t(itemId);
    const bool parent = item->isParent();
    Con::executef(this, 2, "onSelect", t.text);
    if (!self.isNull() && !parent)
      Con::executef(this, 2, "onInspect", t.text);
  }
  if (!self.isNull())
    mSelectedItem = itemId;
}

void GuiTreeViewCtrl::clearSelectionSilently() {
  // Every deselected item reports "onUnSelect"; an entry that no longer answers is dropped.
  SimObjectPtr<GuiTreeViewCtrl> self(this);
  while (!mSelectedItems.empty()) {
    // The count shows whether setItemSelected really removed an entry. From three entries it
    // normally drops to two; if it stays at three, or no item answered, the last entry is popped
    // so the loop moves forward.
    const U32 before = mSelectedItems.size();
    const bool answered = setItemSelected(mSelectedItems.last()->mId, false);
    if (self.isNull())
      return;
    if (!answered || mSelectedItems.size() == before)
      mSelectedItems.pop_back();
  }
  mSelectedItems.clear();
  // Ids remembered without an item have no entry in mSelectedItems, so they have to be cleared
  // separately.
  mSelected.clear();
}

// Adds onClearSelection to the onUnSelect calls made for the individual items.
void GuiTreeViewCtrl::clearSelection() {
  clearSelectionSilently();
  Con::executef(this, 1, "onClearSelection");
}

// Selects visible items whose id or object id is remembered, for example after an object's item
// was created later than its id was selected. It sends no callbacks and does not scroll. An item
// whose flag is already set is not pushed again.
void GuiTreeViewCtrl::syncSelection() {
  for (U32 r = 0; r < mVisibleItems.size(); r++) {
    Item* item = mVisibleItems[r];
    for (U32 k = 0; k < mSelected.size(); k++) {
      if (!rememberedNames(mSelected[k], item))
        continue;
      if (!item->isSelected()) {
        item->mState |= Item::Selected;
        mSelectedItems.push_front(item);
      }
      break;
    }
  }
}

// Deletes the selected items, or, when no item is selected, the objects whose ids were remembered
// without one. onDeleteSelection runs first and may change the selection, so the choice between
// the two is made after it.
void GuiTreeViewCtrl::deleteSelection() {
  SimObjectPtr<GuiTreeViewCtrl> self(this);
  Con::executef(this, 1, "onDeleteSelection");
  if (self.isNull())
    return;
  if (mSelectedItems.empty()) {
    // Only entries that named no item when remembered are object ids: an item id never reaches
    // the object lookup, so it cannot delete an unrelated object that happens to share it.
    Vector<Remembered> remembered = mSelected;
    for (U32 i = 0; i < remembered.size(); i++) {
      if (remembered[i].isItem)
        continue;
      SimObject* obj = Sim::findObject(U32(remembered[i].id));
      // Objects for which holdsThisTree answers true are left alone, since deleting them would
      // take this control along in the middle of the loop.
      if (obj && !holdsThisTree(obj))
        obj->deleteObject();
      if (self.isNull())
        return;
    }
  } else {
    // Ids are collected because removing an item also removes its subtree. With parent 5 and its
    // child 9 both selected, removing 5 takes 9 with it, and the later lookup of 9 finds nothing
    // instead of following a stale pointer.
    Vector<S32> ids;
    for (U32 i = 0; i < mSelectedItems.size(); i++)
      ids.push_back(mSelectedItems[i]->mId);
    mSelectedItems.clear();
    for (U32 i = 0; i < ids.size(); i++) {
      Item* item = getItem(ids[i]);
      if (!item)  // gone with an earlier member's subtree
        continue;
      // Deselecting first sends onUnSelect and drops the remembered id while the item still
      // exists.
      setItemSelected(ids[i], false);
      if (self.isNull())
        return;
      // An item without a parent is deselected but stays in the tree.
      if (getItem(ids[i]) == item && item->mParent)
        removeItem(ids[i]);
      if (self.isNull())
        return;
    }
  }
  mSelected.clear();
  mSelectedItems.clear();
  Con::executef(this, 1, "onObjectDeleteCompleted");
}

void GuiTreeViewCtrl::setInstantGroup(SimObject* object) {
  // dynamic_cast yields null for a null object as well as for one that is not a group, so both are
  // ignored.
  SimGroup* group = dynamic_cast<SimGroup*>(object);
  if (!group)
    return;
  Con::setVariable("instantGroup", group->getIdString());
  Con::executef(this, 2, "onInstantGroupSelected", group->getIdString());
}

// ---- Pointer -------------------------------------------------------------------------------------

void GuiTreeViewCtrl::onMouseDown(const GuiEvent& event) {
  if (!mActive || !mAwake || !mVisible) {
    Parent::onMouseDown(event);
    return;
  }
  if (mProfile && mProfile->mCanKeyFocus)
    setFirstResponder();
  mLastDropRow = 0;
  mDragMidPoint = NoDragMidPoint;

  Item* item;
  U32 flags;
  if (!hitTest(event.mousePoint, item, flags))
    return;
  SimObjectPtr<GuiTreeViewCtrl> self(this);
  // Kept so that the item can be verified after callbacks: if getItem(id) no longer gives the same
  // pointer, the item must not be read.
  const S32 id = item->mId;

  if (event.modifier & ModCtrl) {
    SimObject* obj = item->boundObject();
    // Ctrl toggles the hit item and leaves the others selected, except that addSelection clears
    // them first when multiple selection is off.
    if (item->isSelected()) {
      removeSelection(id);
      if (obj) {
        IdText t(S32(obj->getId()));
        Con::executef(this, 2, "onRemoveSelection", t.text);
      }
    } else {
      addSelection(id);
      if (obj) {
        IdText t(S32(obj->getId()));
        Con::executef(this, 2, "onAddSelection", t.text);
      }
    }
  } else if ((event.modifier & ModShift) && !mSelectedItems.empty()) {
    // Index 0 is the most recently selected item, because new selections are pushed to the front.
    Item* anchor = mSelectedItems[0];
    // Stays at -1 when the anchor has no visible row, for instance inside a collapsed parent; then
    // no range is selected.
    S32 anchorRow = -1;
    for (U32 r = 0; r < mVisibleItems.size(); r++)
      if (mVisibleItems[r] == anchor) {
        anchorRow = S32(r);
        break;
      }
    bool valid;
    const S32 target = cellAt(event.mousePoint, &valid).y;
    if (anchorRow >= 0 && valid) {
      S32 from, to;
      // The range leaves out the anchor, which is selected already. With the anchor on row 5, a
      // click on row 2 gives 2 to 4, a click on row 8 gives 6 to 8, and a click on row 5 gives the
      // empty range 6 to 5.
      if (target < anchorRow) {
        from = target;
        to = anchorRow - 1;
      } else {
        from = anchorRow + 1;
        to = target;
      }
      // Ids first: adding scrolls and so rebuilds the rows.
      Vector<S32> ids;
      for (S32 r = from; r <= to && r < S32(mVisibleItems.size()); r++)
        if (r >= 0 && !mVisibleItems[U32(r)]->isSelected())
          ids.push_back(mVisibleItems[U32(r)]->mId);
      for (U32 i = 0; i < ids.size() && !self.isNull(); i++) {
        // An earlier addSelection may have run a script that removed this item, so it is looked up
        // again by id.
        Item* it = getItem(ids[i]);
        if (!it)
          continue;
        addSelection(ids[i]);
        if (SimObject* obj = it->boundObject()) {
          IdText t(S32(obj->getId()));
          Con::executef(this, 2, "onAddSelection", t.text);
        }
      }
    }
  } else if (event.modifier & ModAlt) {
    if (SimObject* obj = item->boundObject()) {
      if (dynamic_cast<SimGroup*>(obj)) {
        Con::setVariable("instantGroup", obj->getIdString());
        Con::executef(this, 2, "onInstantGroupSelected", obj->getIdString());
      }
      mInstantGroupItem = id;
    }
  } else if (!(flags & OnImage) && !item->isSelected()) {
    // A plain click replaces the selection only on an unselected row and outside the image.
    // Clicking a selected item keeps the whole selection, so a drag can carry several items, and
    // clicking the image can expand a parent without selecting it.
    clearSelectionSilently();
    Con::executef(this, 1, "onClearSelection");
    if (!self.isNull())
      setItemSelected(id, true);
  }
  // The branches above may have run scripts that deleted the tree or the item.
  if (self.isNull() || getItem(id) != item)
    return;

  if ((flags & OnText) && event.mouseClickCount > 1 && mAltConsoleCommand && mAltConsoleCommand[0]) {
    Con::evaluate(mAltConsoleCommand, false, nullptr);
    if (self.isNull() || getItem(id) != item)
      return;
  }
  // With full row select, a hit anywhere on a parent's row toggles it; otherwise only its image
  // does.
  if (item->isParent() && (mFullRowSelect || (flags & OnImage))) {
    item->setExpanded(!item->isExpanded());
    if (!item->isInspectorData() && item->isVirtualParent())
      onVirtualParentExpand(item);
    // Scrolling rebuilds the rows, so the new expanded state shows.
    scrollVisible(item);
  }
}

void GuiTreeViewCtrl::onMouseMove(const GuiEvent& event) {
  // The hover flags of the old row are cleared before the parent class handles the move, because
  // that call updates mMouseOverCell and the old row would be lost.
  const S32 row = mMouseOverCell.y;
  if (row >= 0 && row < S32(mVisibleItems.size()))
    mVisibleItems[U32(row)]->mState &= ~U32(Item::MouseOverImage | Item::MouseOverText);
  Parent::onMouseMove(event);
  const S32 now = mMouseOverCell.y;
  if (now < 0 || now >= S32(mVisibleItems.size()))
    return;
  Item* item;
  U32 flags;
  if (hitTest(event.mousePoint, item, flags) && item) {
    if (flags & OnImage)
      item->mState |= Item::MouseOverImage;
    if (flags & OnText)
      item->mState |= Item::MouseOverText;
    // Only the hovered cell is marked for redraw.
    setUpdateRegion(Point2I(mMouseOverCell.x * mCellSize.x, now * mCellSize.y), mCellSize);
  }
}

// The extra move gives the row under the pointer its hover flags at once, without waiting for the
// pointer to move.
void GuiTreeViewCtrl::onMouseEnter(const GuiEvent& event) {
  Parent::onMouseEnter(event);
  onMouseMove(event);
}

void GuiTreeViewCtrl::onMouseLeave(const GuiEvent& event) {
  const S32 row = mMouseOverCell.y;
  if (row >= 0 && row < S32(mVisibleItems.size()))
    mVisibleItems[U32(row)]->mState &= ~U32(Item::MouseOverImage | Item::MouseOverText);
  Parent::onMouseLeave(event);
}

// Leaves the selection as it is and only informs script. Object items add the object's id as a
// third argument, so a handler can tell them from plain items.
void GuiTreeViewCtrl::onRightMouseDown(const GuiEvent& event) {
  if (!mActive) {
    Parent::onRightMouseDown(event);
    return;
  }
  Item* item;
  U32 flags;
  if (!hitTest(event.mousePoint, item, flags) || !item)
    return;
  IdText t(item->mId);
  // Two S32 values of up to 11 characters, a space and the terminator need at most 24 bytes.
  char pos[32];
  dSprintf(pos, sizeof(pos), "%d %d", event.mousePoint.x, event.mousePoint.y);
  if (SimObject* obj = item->boundObject())
    Con::executef(this, 4, "onRightMouseDown", t.text, pos, obj->getIdString());
  else
    Con::executef(this, 3, "onRightMouseDown", t.text, pos);
}

// Middle presses stop here and are not handed to the parent class.
void GuiTreeViewCtrl::onMiddleMouseDown(const GuiEvent&) {}

// ---- Keys ----------------------------------------------------------------------------------------

bool GuiTreeViewCtrl::onKeyDown(const GuiEvent& event) {
  // Returns true, so the key counts as handled even though nothing is done with it.
  if (!mAwake || !mActive || !mVisible)
    return true;
  SimObjectPtr<GuiTreeViewCtrl> self(this);
  // The alternate command, deletion and the script callback respond only to keys without
  // modifiers. The arrow handling further down also accepts modified keys.
  if (event.modifier == 0) {
    if (event.keyCode == KeyReturn && mAltConsoleCommand && mAltConsoleCommand[0]) {
      Con::evaluate(mAltConsoleCommand, false, nullptr);
      return true;
    }
    if (event.keyCode == KeyDelete && mDeleteObjectAllowed) {
      // With no item selected, deleteSelection would go on to delete objects remembered by id
      // alone, so the Delete key stops here.
      if (mSelectedItems.empty())
        return true;
      deleteSelection();
      return true;
    }
    char code[16];
    dSprintf(code, sizeof(code), "%d", event.keyCode);
    // The first argument is the modifier, which is 0 in this branch, and the second is the key
    // code in decimal.
    Con::executef(this, 3, "onKeyDown", "0", code);
    if (self.isNull())
      return true;
  }
  // Arrow movement needs one unambiguous starting item. The count is read after the callback,
  // which may have changed the selection.
  if (mSelectedItems.size() != 1)
    return true;
  Item* item = mSelectedItems[0];
  // In an editable tree, Alt with an arrow moves the item itself; in other cases the arrows move
  // the selection.
  if ((mFlags & IsEditable) && (event.modifier & ModAlt) &&
      (event.keyCode == KeyUp || event.keyCode == KeyDown || event.keyCode == KeyLeft ||
       event.keyCode == KeyRight))
    return keyMove(item, event.keyCode);

  auto moveTo = [&](Item* other) {
    // Taken first because the deselection callback may remove the other item.
    const S32 otherId = other->mId;
    setItemSelected(item->mId, false);
    setItemSelected(otherId, true);
    scrollVisible(otherId);
    return true;
  };
  switch (event.keyCode) {
    case KeyUp:
      // Goes to the row above. That is the previous sibling or, if it is expanded, its deepest
      // last descendant: with A expanded over B and C, and D following A, Up from D lands on C.
      if (Item* prev = item->mPrevious) {
        while (prev->isParent() && prev->isExpanded() && prev->mChild) {
          prev = prev->mChild;
          while (prev->mNext)
            prev = prev->mNext;
        }
        return moveTo(prev);
      }
      // A first child has its parent on the row above.
      if (item->mParent)
        return moveTo(item->mParent);
      return false;
    case KeyDown:
      if (item->isParent() && item->isExpanded() && item->mChild)
        return moveTo(item->mChild);
      // Climbs to the nearest level that has a next sibling. With A over B and C, followed by D,
      // Down from C climbs to A and lands on D. On the last row nothing is found and false is
      // returned.
      for (Item* it = item; it; it = it->mParent)
        if (it->mNext)
          return moveTo(it->mNext);
      return false;
    case KeyLeft:
      // The first press collapses an expanded item; the next one moves to its parent.
      if (item->isExpanded()) {
        setItemExpanded(item->mId, false);
        scrollVisible(item);
        return true;
      }
      if (item->mParent)
        return moveTo(item->mParent);
      return false;
    case KeyRight:
      if (!item->isParent())
        return false;
      // The first press expands a parent; the next one enters its first child.
      if (!item->isExpanded()) {
        setItemExpanded(item->mId, true);
        scrollVisible(item);
        return true;
      }
      if (item->mChild)
        return moveTo(item->mChild);
      return true;
    default:
      return Parent::onKeyDown(event);
  }
}

// ---- Moving items and their objects --------------------------------------------------------------

SimSet* GuiTreeViewCtrl::nearestObjectSet(Item* item) {
  // The search starts at the item itself and stops at the first object item. If that item's object
  // is gone or is not a set, the result is null rather than a set from further up.
  for (Item* p = item; p; p = p->mParent)
    if (p->isInspectorData())
      return dynamic_cast<SimSet*>(p->boundObject());
  return nullptr;
}

// Removes object and keeps the order of the other members. The last member is put back at the end
// in case the removal moved it into the gap: taking A out of A, B, C might leave C, B, which
// reOrder turns back into B, C.
void GuiTreeViewCtrl::moveObjectOut(SimSet* set, SimObject* object) {
  if (!set || !object)
    return;
  if (set->size() > 0) {
    SimObject* last = (*set)[set->size() - 1];
    set->removeObject(object);
    if (last != object && set->isMember(last))
      set->reOrder(last, nullptr);
  } else {
    set->removeObject(object);
  }
}

// Used when a plain item without an object moves: the object items below it have to change sets
// with it. Nothing happens if either set is null.
void GuiTreeViewCtrl::inspectorSearch(Item* item, Item* stop, SimSet* oldSet, SimSet* newSet) {
  if (!oldSet || !newSet || !item || !stop)
    return;
  // The walk stays inside stop's subtree: every step that climbs ends at stop.
  while (item && item != stop->mNext) {
    // The walk doesn't go down into an object item, because objects below it belong to that
    // object's own set and move along with it.
    if (item->isInspectorData()) {
      if (SimObject* obj = item->boundObject()) {
        moveObjectOut(oldSet, obj);
        newSet->addObject(obj);
      }
      if (item->mNext) {
        item = item->mNext;
      } else {
        Item* parent = item->mParent;
        if (!parent || parent == stop)
          return;
        item = parent->mNext;
      }
    } else if (item->mChild) {
      item = item->mChild;
    } else if (item->mNext) {
      item = item->mNext;
    } else {
      return;
    }
  }
}

// Tracks where a drop would land. It records the position in mDragMidPoint, and onMouseUp carries
// out the drop from it, so the tree's links stay unchanged during the drag.
void GuiTreeViewCtrl::onMouseDragged(const GuiEvent& event) {
  if (!mSupportMouseDragging || !mActive || !mAwake || !mVisible || mSelectedItems.empty())
    return;
  const Point2I local = globalToLocalCoord(event.mousePoint);
  GuiArrayCtrl::onMouseMove(event);
  mouseLock();
  mDragged = true;
  mCurrentDragCell = mMouseOverCell.y;
  // Distance from the row's centre, negative above it. With 20 pixel rows, row 3 has its centre at
  // 70: y 64 gives -6, beyond the limit of 4, and means above; y 72 gives 2 and means on the item.
  const S32 d = local.y - (mCurrentDragCell * mItemHeight + mItemHeight / 2);
  if (mPreviousDragCell >= 0 && mPreviousDragCell < S32(mVisibleItems.size()))
    mVisibleItems[U32(mPreviousDragCell)]->mState &= ~U32(Item::MouseOverImage | Item::MouseOverText);
  if ((d < 0 ? -d : d) > mItemHeight / 5) {
    mDragMidPoint = d < 0 ? AboveDragMidPoint : BelowDragMidPoint;
    return;
  }
  mDragMidPoint = NoDragMidPoint;
  mPreviousDragCell = mCurrentDragCell;
  if (mCurrentDragCell >= 0) {
    Item* item;
    U32 flags;
    if (hitTest(event.mousePoint, item, flags) && item) {
      if (flags & OnImage)
        item->mState |= Item::MouseOverImage;
      if (flags & OnText)
        item->mState |= Item::MouseOverText;
    }
    setUpdateRegion(Point2I(0, mCurrentDragCell * mCellSize.y), mCellSize);
  }
}

void GuiTreeViewCtrl::onMouseUp(const GuiEvent& event) {
  if (!mActive || !mAwake || !mVisible)
    return;
  // Unlocked before the selection and edit checks, so the lock taken in onMouseDragged is released
  // even when no drop follows.
  mouseUnlock();
  if (mSelectedItems.empty()) {
    mDragMidPoint = NoDragMidPoint;
    return;
  }
  // A press and release without a drag must not move anything.
  if (!mDragged)
    return;
  mDragged = false;
  if (!(mFlags & IsEditable)) {
    mDragMidPoint = NoDragMidPoint;
    return;
  }
  dropSelection(event);
  mDragMidPoint = NoDragMidPoint;
}

void GuiTreeViewCtrl::dropSelection(const GuiEvent& event) {
  GuiArrayCtrl::onMouseMove(event);
  if (mMouseOverCell.y == mLastDropRow)
    return;
  mLastDropRow = mMouseOverCell.y;
  Item* hit;
  U32 flags;
  if (!hitTest(event.mousePoint, hit, flags) || !hit)
    return;
  hit->mState &= ~U32(Item::MouseOverImage | Item::MouseOverText);
  // Rejects the drop if the hit item or one of its ancestors is selected; linking an item below
  // itself would turn the tree into a cycle.
  for (U32 i = 0; i < mSelectedItems.size(); i++)
    for (Item* p = hit; p; p = p->mParent)
      if (p == mSelectedItems[i])
        return;  // onto its own subtree
  Item* target = hit;
  // A drop on the middle of an item that is not a parent goes into its parent instead, unless
  // dropping onto items is allowed. At the root there is no parent to use, so the drop is ignored.
  if (mDragMidPoint == NoDragMidPoint && !mDragToItemAllowed && !hit->isParent()) {
    if (!hit->mParent)
      return;
    target = hit->mParent;
  }

  Item* scrollTo = target;
  // A copy with matching ids, because moving one item can change the selection or remove other
  // items. An entry whose id no longer gives the same pointer is skipped.
  Vector<Item*> moving = mSelectedItems;
  Vector<S32> movingIds;
  for (U32 i = 0; i < moving.size(); i++)
    movingIds.push_back(moving[i]->mId);
  for (U32 i = 0; i < moving.size(); i++) {
    Item* d = moving[i];
    if (getItem(movingIds[i]) != d)
      continue;
    d->mState &= ~U32(Item::MouseOverImage | Item::MouseOverText);
    Item* oldParent = d->mParent;
    // The old set has to be found before relinking changes the item's parent.
    SimSet* oldSet = nearestObjectSet(oldParent);

    // Unlink.
    unlinkFromSiblings(d);
    // The parent's mChild and mRoot point at the first item of a chain, so both must step past the
    // item when it is that first one. They read its mNext, which is why the links are cleared only
    // afterwards.
    if (oldParent && oldParent->mChild == d)
      oldParent->mChild = d->mNext;
    if (mRoot == d)
      mRoot = d->mNext;
    d->mNext = d->mPrevious = nullptr;

    auto insertAfter = [&](Item* after) {
      d->mParent = after->mParent;
      d->mPrevious = after;
      d->mNext = after->mNext;
      if (after->mNext)
        after->mNext->mPrevious = d;
      after->mNext = d;
    };
    auto insertFirstChild = [&](Item* parent) {
      d->mParent = parent;
      d->mPrevious = nullptr;
      d->mNext = parent->mChild;
      if (parent->mChild)
        parent->mChild->mPrevious = d;
      parent->mChild = d;
    };
    if (mDragMidPoint == AboveDragMidPoint) {
      // Going through the previous sibling keeps the order of several items: a and b dropped above
      // T end up as a, b, T.
      if (Item* p = target->mPrevious) {
        insertAfter(p);
        scrollTo = p;
      } else {
        d->mParent = target->mParent;
        d->mPrevious = nullptr;
        d->mNext = target;
        target->mPrevious = d;
        if (target->mParent)
          target->mParent->mChild = d;
        else
          mRoot = d;
      }
    } else if (mDragMidPoint == BelowDragMidPoint) {
      // Below an expanded parent means the row directly under it, so the item becomes its first
      // child. Below the last child of a parent that itself has a parent, it moves out one level
      // and follows that parent. Otherwise it follows the target; a and b dropped there end up as
      // T, b, a.
      if (target->isParent() && target->isExpanded())
        insertFirstChild(target);
      else if (!target->mNext && target->mParent && target->mParent->mParent)
        insertAfter(target->mParent);
      else
        insertAfter(target);
    } else {
      insertFirstChild(target);
    }

    // A collapsed parent would hide the item that was just dropped into it.
    if (d->mParent && !(d->mParent->mState & Item::Expanded))
      setItemExpanded(d->mParent->mId, true);

    SimObject* obj = d->boundObject();
    SimSet* newSet = nearestObjectSet(d->mParent);
    // A move within the same parent only changes the order, so the object is not taken out of its
    // set and added again.
    const bool parentChanged = d->mParent != oldParent;
    if (obj && oldSet && parentChanged)
      moveObjectOut(oldSet, obj);
    if (obj && newSet) {
      if (parentChanged)
        newSet->addObject(obj);
      if (d->mNext) {
        SimObject* next = d->mNext->getObject();
        if (next && newSet->isMember(obj) && newSet->isMember(next))
          newSet->reOrder(obj, next);
      } else if (d->mPrevious) {
        SimObject* prev = d->mPrevious->boundObject();
        if (prev && newSet->isMember(obj) && newSet->isMember(prev))
          newSet->reOrder(obj, prev);
      }
    } else if (!obj && newSet && d->mChild) {
      // A plain item has no object to move, so the objects below it are transferred.
      inspectorSearch(d->mChild, d, oldSet, newSet);
    }
  }
  scrollVisible(scrollTo);
}

// Moves the item with Alt and an arrow. It returns true even when no move is possible, so the key
// goes no further.
bool GuiTreeViewCtrl::keyMove(Item* item, U32 keyCode) {
  switch (keyCode) {
    case KeyUp:
      if (item->mPrevious) {
        moveItemUp(item->mId);
        scrollVisible(item);
      }
      return true;
    case KeyDown:
      if (item->mNext) {
        // Moving the next sibling up has the same effect as moving this item down: A, B becomes B,
        // A either way.
        moveItemUp(item->mNext->mId);
        scrollVisible(item);
      }
      return true;
    case KeyLeft: {
      Item* parent = item->mParent;
      // An item directly below a root stays there, so this key never creates a new root.
      if (!parent || !parent->mParent)
        return true;
      unlinkFromSiblings(item);
      if (parent->mChild == item)
        parent->mChild = item->mNext;
      // The item becomes the sibling right after its former parent.
      item->mPrevious = parent;
      item->mNext = parent->mNext;
      if (parent->mNext)
        parent->mNext->mPrevious = item;
      parent->mNext = item;
      SimObject* obj = item->boundObject();
      SimSet* oldSet = nearestObjectSet(parent);
      if (obj && oldSet)
        moveObjectOut(oldSet, obj);
      item->mParent = parent->mParent;
      SimSet* newSet = nearestObjectSet(item->mParent);
      if (obj && newSet) {
        newSet->addObject(obj);
        // Adding puts the object at the end of the set. It is then placed before the nearest
        // following sibling that has an object, or stays last if there is none, so the set's order
        // matches the tree's.
        for (Item* s = item->mNext; s; s = s->mNext)
          if (SimObject* sObj = s->boundObject()) {
            if (newSet->isMember(sObj))
              newSet->reOrder(obj, sObj);
            break;
          }
      } else if (!obj && item->mChild) {
        inspectorSearch(item->mChild, item, oldSet, newSet);
      }
      buildVisibleTree(false);
      scrollVisible(item);
      return true;
    }
    case KeyRight: {
      // The previous sibling becomes the new parent, so a first child cannot be moved right.
      Item* prev = item->mPrevious;
      if (!prev)
        return true;
      SimSet* oldSet = nearestObjectSet(item->mParent);
      unlinkFromSiblings(item);
      if (item->mParent && item->mParent->mChild == item)
        item->mParent->mChild = item->mNext;
      if (mRoot == item)
        mRoot = item->mNext;
      item->mNext = nullptr;
      item->mParent = prev;
      // Appended as the last child, which matches addObject below putting the object at the end of
      // the set.
      if (!prev->mChild) {
        prev->mChild = item;
        item->mPrevious = nullptr;
      } else {
        Item* last = prev->mChild;
        while (last->mNext)
          last = last->mNext;
        last->mNext = item;
        item->mPrevious = last;
      }
      SimObject* obj = item->boundObject();
      if (obj && oldSet)
        moveObjectOut(oldSet, obj);
      // Expanded so that the moved item keeps a visible row.
      if (!(prev->mState & Item::Expanded))
        setItemExpanded(prev->mId, true);
      SimSet* newSet = nearestObjectSet(prev);
      if (obj && newSet)
        newSet->addObject(obj);
      else if (!obj && item->mChild && oldSet && newSet)
        inspectorSearch(item->mChild, item, oldSet, newSet);
      scrollVisible(item);
      return true;
    }
    default:
      return true;
  }
}
