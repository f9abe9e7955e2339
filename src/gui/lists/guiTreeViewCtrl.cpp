// The tree view's items and model: the item record, the table and ids, links, insertion,
// editing, removal, moving, expanding, the visible rows, scrolling into view, fields, wake and
// sleep.
#include "gui/lists/guiTreeViewCtrl.h"

#include <string.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "graphics/gFont.h"
#include "gui/containers/guiScrollCtrl.h"
#include "platform/platform.h"

// Keeps a tree of linked items and flattens it into the rows that the grid base class shows.
// Insertions, edits, moves and removals change the links first and then call buildVisibleTree,
// which walks from mRoot through buildItem and buildOneRow to refill mVisibleItems and the cell
// size. The id table, the free list and the links are shared state, so an item has to leave all of
// them together, which destroyItem does. The build can itself remove items whose object is gone,
// so the walk reads its links ahead, and a flag stops a nested rebuild. Waking and sleeping can
// empty the tree, leaving script callbacks to fill it again.
IMPLEMENT_CONOBJECT(GuiTreeViewCtrl);

namespace {

// Gives the caller a string made with array new, which matches the delete[] in setText, setValue
// and the item's destructor. Null becomes an allocated empty string, so script items made by
// insertItem hold a text and a value that are not null.
char* copyText(const char* text) {
  if (!text)
    text = "";
  const U32 len = U32(strlen(text));
  char* copy = new char[len + 1];
  // The extra byte copies the terminator along with the text.
  dMemcpy(copy, text, len + 1);
  return copy;
}

U32 decimalLength(S32 value) {
  // The longest S32, -2147483648, takes 11 characters and a terminator, so 16 bytes hold any
  // value.
  char buf[16];
  return U32(dSprintf(buf, sizeof(buf), "%d", value));
}

}  // namespace

// ---- The item record -----------------------------------------------------------------------------

GuiTreeViewCtrl::Item::Item(GuiControlProfile* profile) : mProfile(profile) {}

GuiTreeViewCtrl::Item::~Item() {
  delete[] mText;
  delete[] mValue;
}

// Caches the width of the display text, so each change to the text, value or object has to come
// through here. Without a profile the old width stays; with a profile but no font it becomes 0.
void GuiTreeViewCtrl::Item::updateWidth() {
  GuiControlProfile* profile = mProfile;
  if (!profile)
    return;
  GFont* font = profile->mFont;
  mDisplayWidth = font ? getDisplayTextWidth(font) : 0;
}

void GuiTreeViewCtrl::Item::setText(char* text) {
  if (isInspectorData()) {
    Con::errorf("Tried to set text for item %d, which is InspectorData!", mId);
    // The caller has already handed the string over, so a refused one is freed here; otherwise it
    // would leak.
    delete[] text;
    return;
  }
  delete[] mText;
  mText = text;
  updateWidth();
}

void GuiTreeViewCtrl::Item::setValue(char* value) {
  if (isInspectorData()) {
    Con::errorf("Tried to set value for item %d, which is InspectorData!", mId);
    delete[] value;
    return;
  }
  delete[] mValue;
  mValue = value;
  updateWidth();
}

// Gives null for an object item and also for a script item that has no text yet, so callers must
// check before using the result.
const char* GuiTreeViewCtrl::Item::getText() {
  if (isInspectorData()) {
    Con::errorf("Tried to get the text for item %d, which is InspectorData!", mId);
    return nullptr;
  }
  return mText;
}

const char* GuiTreeViewCtrl::Item::getValue() {
  if (isInspectorData()) {
    Con::errorf("Tried to get the value for item %d, which is InspectorData!", mId);
    return nullptr;
  }
  return mValue;
}

void GuiTreeViewCtrl::Item::setNormalImage(S8 image) {
  if (isInspectorData()) {
    Con::errorf("Tried to set normal image %d for item %d, which is InspectorData!", image, mId);
    return;
  }
  mNormalImage = image;
}

void GuiTreeViewCtrl::Item::setExpandedImage(S8 image) {
  if (isInspectorData()) {
    Con::errorf("Tried to set expanded image %d for item %d, which is InspectorData!", image, mId);
    return;
  }
  mExpandedImage = image;
}

S8 GuiTreeViewCtrl::Item::getNormalImage() {
  if (isInspectorData()) {
    Con::errorf("Tried to get the normal image for item %d, which is InspectorData!", mId);
    return 0;
  }
  return mNormalImage;
}

S8 GuiTreeViewCtrl::Item::getExpandedImage() {
  if (isInspectorData()) {
    Con::errorf("Tried to get the expanded image for item %d, which is InspectorData!", mId);
    return 0;
  }
  return mExpandedImage;
}

void GuiTreeViewCtrl::Item::setObject(SimObject* object) {
  if (!isInspectorData()) {
    Con::errorf("Tried to set the object for item %d, which is not InspectorData!", mId);
    return;
  }
  // Held through a SimObjectPtr, which turns null when the object is deleted. The item then
  // outlives its object until a build finds and removes it.
  mInspectorInfo.mObject = object;
  updateWidth();
}

SimObject* GuiTreeViewCtrl::Item::getObject() {
  if (!isInspectorData()) {
    Con::errorf("Tried to get the object for item %d, which is not InspectorData!", mId);
    return nullptr;
  }
  return mInspectorInfo.mObject;
}

U32 GuiTreeViewCtrl::Item::getDisplayTextLength() {
  if (isInspectorData()) {
    SimObject* obj = mInspectorInfo.mObject;
    if (!obj)
      return 0;
    const char* name = obj->getName();
    const char* cls = obj->getClassName();
    // Upper bound rather than an exact length. For id 1234, class SimGroup and name Root it gives
    // 4 + 8 + 4 + 36 = 52, while "1234: SimGroup - Root" needs 21 characters and a terminator.
    return U32(name ? strlen(name) : 0) + U32(cls ? strlen(cls) : 0) + decimalLength(S32(obj->getId())) + 36;
  }
  // Empty text gives 1, for the terminator alone, while null text gives 0, which
  // getDisplayTextWidth takes as nothing to measure.
  return mText ? U32(strlen(mText)) + 1 : 0;
}

// An object item shows its id and class, followed by its name if it has one, else its internal
// name in brackets. Output is cut to bufLen.
void GuiTreeViewCtrl::Item::getDisplayText(U32 bufLen, char* buf) {
  if (bufLen == 0)
    return;
  if (!isInspectorData()) {
    dSprintf(buf, bufLen, "%s", mText ? mText : "");
    return;
  }
  SimObject* obj = mInspectorInfo.mObject;
  if (!obj)
    return;
  const char* cls = obj->getClassName();
  const char* name = obj->getName();
  const char* internal = obj->getInternalName();
  if (name && name[0])
    dSprintf(buf, bufLen, "%d: %s - %s", S32(obj->getId()), cls, name);
  else if (internal && internal[0])
    dSprintf(buf, bufLen, "%d: %s [%s]", S32(obj->getId()), cls, internal);
  else
    dSprintf(buf, bufLen, "%d: %s", S32(obj->getId()), cls);
}

// Measures by formatting into a frame buffer sized by getDisplayTextLength, so the two must agree
// on what the text contains. A missing font or no text gives 0.
S32 GuiTreeViewCtrl::Item::getDisplayTextWidth(GFont* font) {
  if (!font)
    return 0;
  const U32 len = getDisplayTextLength();
  if (len == 0)
    return 0;
  FrameTemp<char> buf(len);  // released on every path by the guard
  (~buf)[0] = 0;
  getDisplayText(len, ~buf);
  return S32(font->getStrWidth(~buf));
}

// Tells whether the item may have children, even ones not yet created. A script item marked as
// virtual parent counts at once; an object item counts when its set has members. Otherwise a
// linked child decides.
bool GuiTreeViewCtrl::Item::isParent() {
  if (mState & VirtualParent) {
    if (!isInspectorData())
      return true;
    SimSet* set = dynamic_cast<SimSet*>(static_cast<SimObject*>(mInspectorInfo.mObject));
    if (set && set->size() > 0)
      return true;
  }
  return mChild != nullptr;
}

// An object item takes its state from the object, so several items on the same object open and
// close together; with the object gone it reads as collapsed.
bool GuiTreeViewCtrl::Item::isExpanded() {
  if (isInspectorData()) {
    SimObject* obj = mInspectorInfo.mObject;
    return obj ? obj->isExpanded() : false;
  }
  return (mState & Expanded) != 0;
}

void GuiTreeViewCtrl::Item::setExpanded(bool expanded) {
  SimObject* obj = boundObject();
  // Falls through to the item's own flag for script items, and for object items whose object is
  // gone, where isExpanded does not read that flag.
  if (obj) {
    obj->setExpanded(expanded);
    return;
  }
  expanded ? mState |= Expanded : mState &= ~U32(Expanded);
}

void GuiTreeViewCtrl::Item::setVirtualParent(bool value) {
  value ? mState |= VirtualParent : mState &= ~U32(VirtualParent);
}

// Looks at direct children only and compares object identity. A null argument would match a child
// whose object is gone.
GuiTreeViewCtrl::Item* GuiTreeViewCtrl::Item::findChildByValue(const SimObject* object) {
  for (Item* c = mChild; c; c = c->mNext)
    if (c->isInspectorData() && c->mInspectorInfo.mObject.getObject() == object)
      return c;
  return nullptr;
}

// Looks at direct children only, ignores case and skips object items; a null value matches
// nothing.
GuiTreeViewCtrl::Item* GuiTreeViewCtrl::Item::findChildByValue(const char* value) {
  for (Item* c = mChild; c; c = c->mNext)
    if (!c->isInspectorData() && c->mValue && value && !dStricmp(c->mValue, value))
      return c;
  return nullptr;
}

// ---- The control ---------------------------------------------------------------------------------

GuiTreeViewCtrl::GuiTreeViewCtrl() {
  mActive = true;
  // One column and no rows; buildVisibleTree sets the row count later.
  setSize(Point2I(1, 0));
}

GuiTreeViewCtrl::~GuiTreeViewCtrl() {
  destroyTree();
  for (U32 i = 0; i < kIconCount; i++)
    mIconTable[i] = TextureHandle();
}

void GuiTreeViewCtrl::initPersistFields() {
  Parent::initPersistFields();
  typedef GuiTreeViewCtrl C;
  addGroup("TreeView");
  addField("tabSize", TypeS32, Offset(mTabSize, C));
  addField("textOffset", TypeS32, Offset(mTextOffset, C));
  addField("fullRowSelect", TypeBool, Offset(mFullRowSelect, C));
  addField("itemHeight", TypeS32, Offset(mItemHeight, C));
  addField("destroyTreeOnSleep", TypeBool, Offset(mDestroyOnSleep, C));
  addField("MouseDragging", TypeBool, Offset(mSupportMouseDragging, C));
  addField("MultipleSelections", TypeBool, Offset(mMultipleSelections, C));
  addField("DeleteObjectAllowed", TypeBool, Offset(mDeleteObjectAllowed, C));
  addField("DragToItemAllowed", TypeBool, Offset(mDragToItemAllowed, C));
  endGroup("TreeView");
}

// Reuses a freed item before growing the table. The result is in the table but has no links, so
// the caller must attach it to a parent or to the top chain.
GuiTreeViewCtrl::Item* GuiTreeViewCtrl::createItem(S32 icon) {
  Item* item = mItemFreeList;
  if (item) {
    // While an item is free, mNext is its free-list link, so it is read here before clearLinks
    // wipes it.
    mItemFreeList = item->mNext;
    mItems[U32(item->mId - 1)] = item;
  } else {
    if (S32(mItems.size()) >= kMaxItems) {
      Con::errorf("GuiTreeViewCtrl::insertItem: item table full!");
      return nullptr;
    }
    item = new Item(mProfile);
    mItems.push_back(item);
    // The size is read after the push, so the first item gets id 1 for slot 0, matching getItem's
    // id - 1.
    item->mId = S16(mItems.size());
  }
  // renderIcon draws nothing for slot 0, so an item given icon 0 gets slot 29 instead.
  item->mIcon = icon ? icon : 29;
  item->mState = 0;
  item->mTabLevel = 0;
  item->clearLinks();
  mItemCount++;
  return item;
}

// Walks from this control up through its groups, the control itself included.
bool GuiTreeViewCtrl::holdsThisTree(const SimObject* object) const {
  for (const SimObject* o = this; o; o = o->getGroup())
    if (o == object)
      return true;
  return false;
}

// Mends the neighbours only. The item's own links stay as they were, because destroyItem still
// needs mNext to repair the parent's first child and the root.
void GuiTreeViewCtrl::unlinkFromSiblings(Item* item) {
  if (item->mPrevious)
    item->mPrevious->mNext = item->mNext;
  if (item->mNext)
    item->mNext->mPrevious = item->mPrevious;
}

// Takes one item out of the tree and puts it on the free list, deleting its bound object where
// that is allowed. It does not touch children, so they must be destroyed first or they would be
// left without a reachable parent.
void GuiTreeViewCtrl::destroyItem(Item* item) {
  if (!item->isInspectorData()) {
    item->setText(nullptr);
    item->setValue(nullptr);
  } else {
    SimObject* obj = item->mInspectorInfo.mObject;
    // The tree never deletes itself or a group that holds it (a tree opened on the root group
    // shows both): that would free the control in the middle of its own operation.
    if (obj && obj->isProperlyAdded() && !holdsThisTree(obj))
      obj->deleteObject();
    item->mInspectorInfo.mObject = nullptr;
  }
  unlinkFromSiblings(item);
  if (item->mParent && item->mParent->mChild == item)
    item->mParent->mChild = item->mNext;
  if (mRoot == item)  // a root removed from inside a build keeps the top chain whole
    mRoot = item->mNext;
  // From here getItem gives null for this id until createItem hands the item out again.
  mItems[U32(item->mId - 1)] = nullptr;
  // The selection lists never keep a freed item.
  for (U32 i = 0; i < mSelectedItems.size(); i++)
    if (mSelectedItems[i] == item) {
      mSelectedItems.erase(i);
      break;
    }
  for (U32 i = 0; i < mVisibleItems.size(); i++)
    if (mVisibleItems[i] == item) {
      mVisibleItems.erase(i);
      break;
    }
  // Has to come after the link repairs above, since it overwrites mNext with the free-list link.
  item->mNext = mItemFreeList;
  mItemFreeList = item;
  mItemCount--;
}

// Destroys first, its later siblings and everything below them, without recursion. It goes down
// and right to an item with neither child nor next sibling, destroys it and steps back to the
// previous sibling or the parent. For children A and B, where A has child C, the order is C, B, A.
// Reaching stop ends the walk.
void GuiTreeViewCtrl::destroyChildren(Item* first, Item* stop) {
  Item* item = first;
  while (item && item != stop) {
    if (item->mChild) {
      item = item->mChild;
    } else if (item->mNext) {
      item = item->mNext;
    } else {
      // Taken before destroyItem, which reuses the item's links.
      Item* back = item->mPrevious ? item->mPrevious : item->mParent;
      destroyItem(item);
      item = back;
    }
  }
}

// Frees the item records themselves, both live and free, and so restarts ids at 1. Unlike
// destroyItem, it leaves the bound objects alive.
void GuiTreeViewCtrl::destroyTree() {
  for (U32 i = 0; i < mItems.size(); i++)
    delete mItems[i];
  // Freed items have a null slot in mItems, so the loop above misses them; they are reachable only
  // through this list.
  for (Item* f = mItemFreeList; f;) {
    Item* next = f->mNext;
    delete f;
    f = next;
  }
  mItems.clear();
  mItemFreeList = nullptr;
  mVisibleItems.clear();
  mSelectedItems.clear();
  mRoot = nullptr;
  mItemCount = 0;
  mSelectedItem = 0;
}

void GuiTreeViewCtrl::deleteItem(Item* item) {
  if (item)
    removeItem(item->mId);
}

S32 GuiTreeViewCtrl::insertItem(S32 parentId, const char* text, const char* value,
                                const char* iconName, S16 normalImage, S16 expandedImage) {
  if (parentId < 0 || parentId > S32(mItems.size())) {
    Con::errorf("GuiTreeViewCtrl::insertItem: invalid parent id!");
    return 0;
  }
  Item* parent = nullptr;
  if (parentId > 0) {
    // An id within the table's range may still name a freed slot, which gives null here.
    parent = getItem(parentId);
    if (!parent) {
      Con::errorf("GuiTreeViewCtrl::insertItem: parent item invalid!");
      return 0;
    }
  }
  Item* item = createItem(getIcon(iconName));
  if (!item)
    return 0;
  item->setText(copyText(text));
  item->setValue(copyText(value));
  item->setNormalImage(S8(normalImage));
  item->setExpandedImage(S8(expandedImage));

  if (!parent) {
    if (!mRoot) {
      mRoot = item;
    } else {
      // New items go at the end of the chain, found by walking it, so each insertion costs time in
      // proportion to the number of siblings.
      Item* last = mRoot;
      while (last->mNext)
        last = last->mNext;
      last->mNext = item;
      item->mPrevious = last;
    }
    mFlags |= RebuildVisible;
  } else {
    item->mParent = parent;
    if (!parent->mChild) {
      parent->mChild = item;
    } else {
      Item* last = parent->mChild;
      while (last->mNext)
        last = last->mNext;
      last->mNext = item;
      item->mPrevious = last;
    }
    // A child of a collapsed parent adds no row, so it does not ask for a rebuild.
    if (parent->isExpanded())
      mFlags |= RebuildVisible;
  }
  // Read before the rebuild, because a build can remove items.
  const S32 id = item->mId;
  if (mFlags & RebuildVisible)
    buildVisibleTree(false);
  return id;
}

bool GuiTreeViewCtrl::editItem(S32 id, const char* text, const char* value) {
  Item* item = getItem(id);
  if (!item) {
    Con::errorf("GuiTreeViewCtrl::editItem: invalid item id!");
    return false;
  }
  if (item->isInspectorData()) {
    Con::errorf("GuiTreeViewCtrl::editItem: item %d is inspector data and may not be modified!", id);
    return false;
  }
  item->setText(copyText(text));
  item->setValue(copyText(value));
  // The new text may change the widest row, so the rows are built again.
  buildVisibleTree(false);
  return true;
}

bool GuiTreeViewCtrl::setItemValue(S32 id, const char* value) {
  Item* item = getItem(id);
  if (!item) {
    Con::errorf("GuiTreeViewCtrl::setItemValue: invalid item id!");
    return false;
  }
  item->setValue(copyText(value));
  return true;
}

const char* GuiTreeViewCtrl::getItemText(S32 id) {
  Item* item = getItem(id);
  if (!item) {
    Con::errorf("GuiTreeViewCtrl::getItemText: invalid item id!");
    return "";
  }
  const char* text = item->getText();
  return text ? text : "";
}

// For an object item the value is the object's id as a string, or an empty string once the object
// is gone.
const char* GuiTreeViewCtrl::getItemValue(S32 id) {
  Item* item = getItem(id);
  if (!item) {
    Con::errorf("GuiTreeViewCtrl::getItemValue: invalid item id!");
    return "";
  }
  if (item->isInspectorData()) {
    SimObject* obj = item->mInspectorInfo.mObject;
    return obj ? obj->getIdString() : "";
  }
  return item->mValue ? item->mValue : "";
}

// Id 0 clears the whole tree and keeps bound objects, whereas any other valid id removes that item
// with its subtree and deletes bound objects through destroyItem.
bool GuiTreeViewCtrl::removeItem(S32 id) {
  if (id == 0) {
    destroyTree();
    return true;
  }
  Item* item = getItem(id);
  if (!item)
    return false;
  if (item == mRoot)
    mRoot = item->mNext;
  // Children go first, as destroyItem needs; passing the item as stop ends the walk when it climbs
  // back up to it.
  if (item->mChild)
    destroyChildren(item->mChild, item);
  destroyItem(item);
  buildVisibleTree(false);
  return true;
}

void GuiTreeViewCtrl::removeAllChildren(S32 id) {
  Item* item = getItem(id);
  if (item && item->mChild)
    destroyChildren(item->mChild, item);
}

void GuiTreeViewCtrl::moveItemUp(S32 id) {
  Item* item = getItem(id);
  if (!item) {
    Con::errorf("GuiTreeViewCtrl::moveItemUp: invalid item id!");
    return;
  }
  Item* prev = item->mPrevious;
  Item* parent = item->mParent;
  // Top-level items have no parent and are refused here, so the relinking below need not handle
  // mRoot.
  if (!prev || !parent) {
    Con::errorf("GuiTreeViewCtrl::moveItemUp: Unable to move item up, bad data!");
    return;
  }
  // prev, item -> item, prev.
  Item* before = prev->mPrevious;
  // With siblings A, B, C and B moving up, before is null and after is C: the parent's first child
  // becomes B, then B leads to A and A to C.
  Item* after = item->mNext;
  if (before)
    before->mNext = item;
  else
    parent->mChild = item;
  item->mPrevious = before;
  item->mNext = prev;
  prev->mPrevious = item;
  prev->mNext = after;
  if (after)
    after->mPrevious = prev;
  buildVisibleTree(false);
}

void GuiTreeViewCtrl::moveItemDown(S32 id) {
  Item* item = getItem(id);
  if (!item) {
    Con::errorf("GuiTreeViewCtrl::moveItemDown: invalid item id!");
    return;
  }
  Item* next = item->mNext;
  if (!next) {
    Con::errorf("GuiTreeViewCtrl::moveItemDown: no next sibling?");
    return;
  }
  // item, next -> next, item.
  Item* before = item->mPrevious;
  Item* after = next->mNext;
  // Whatever pointed at the item must now point at next: the previous sibling, else the parent's
  // first child, else mRoot.
  if (before)
    before->mNext = next;
  else if (item->mParent)
    item->mParent->mChild = next;
  else if (mRoot == item)
    mRoot = next;
  next->mPrevious = before;
  next->mNext = item;
  item->mPrevious = next;
  item->mNext = after;
  if (after)
    after->mPrevious = item;

  // An object item's move is carried over to the set that holds its object, or the mirrored order
  // would differ from the set's. Script items in between are skipped when looking for both the set
  // and the neighbour.
  SimObject* obj = item->boundObject();
  if (obj) {
    Item* ancestor = item->mParent;
    while (ancestor && !ancestor->isInspectorData())
      ancestor = ancestor->mParent;
    SimSet* set = ancestor ? dynamic_cast<SimSet*>(ancestor->boundObject()) : nullptr;
    if (set) {
      Item* sibling = item->mPrevious;
      while (sibling && !sibling->isInspectorData())
        sibling = sibling->mPrevious;
      SimObject* siblingObj = sibling ? sibling->boundObject() : nullptr;
      if (siblingObj)
        set->reOrder(siblingObj, obj);
    }
  }
  buildVisibleTree(false);
}

bool GuiTreeViewCtrl::setItemExpanded(S32 id, bool expand) {
  Item* item = getItem(id);
  if (!item) {
    Con::errorf("GuiTreeViewCtrl::setItemExpanded: invalid item id!");
    return false;
  }
  // Already in the wanted state: no hooks run and the ancestors are left as they are.
  if (item->isExpanded() == expand)
    return true;
  if (!expand) {
    if (item->isVirtualParent())
      onVirtualParentCollapse(item);
    item->setExpanded(false);
    return true;
  }
  // Expanding also opens every ancestor, since a row shows only when all items above it are open.
  // Collapsing touches just this item. The rows change at the next build, not here.
  for (Item* it = item; it; it = it->mParent) {
    if (it->isVirtualParent())
      onVirtualParentExpand(it);
    it->setExpanded(true);
  }
  return true;
}

// Like the parent and sibling getters below, gives 0 both for an invalid id, which is logged, and
// for no such item. Real ids start at 1, so 0 is free to mean none.
S32 GuiTreeViewCtrl::getChildItem(S32 id) {
  Item* item = getItem(id);
  if (!item) {
    Con::errorf("GuiTreeViewCtrl::getChild: invalid item id!");
    return 0;
  }
  return item->mChild ? item->mChild->mId : 0;
}

S32 GuiTreeViewCtrl::getParentItem(S32 id) {
  Item* item = getItem(id);
  if (!item) {
    Con::errorf("GuiTreeViewCtrl::getParent: invalid item id!");
    return 0;
  }
  return item->mParent ? item->mParent->mId : 0;
}

S32 GuiTreeViewCtrl::getNextSiblingItem(S32 id) {
  Item* item = getItem(id);
  if (!item) {
    Con::errorf("GuiTreeViewCtrl::getNextSibling: invalid item id!");
    return 0;
  }
  return item->mNext ? item->mNext->mId : 0;
}

S32 GuiTreeViewCtrl::getPrevSiblingItem(S32 id) {
  Item* item = getItem(id);
  if (!item) {
    Con::errorf("GuiTreeViewCtrl::getPrevSibling: invalid item id!");
    return 0;
  }
  return item->mPrevious ? item->mPrevious->mId : 0;
}

// Searches in id order rather than tree order, so among equal texts the lowest id wins. The match
// is case-sensitive and skips object items.
S32 GuiTreeViewCtrl::findItemByName(const char* name) {
  if (!name)
    return 0;
  for (U32 i = 0; i < mItems.size(); i++) {
    Item* item = mItems[i];
    if (item && !item->isInspectorData() && item->mText && !strcmp(item->mText, name))
      return item->mId;
  }
  return 0;
}

const char* GuiTreeViewCtrl::getTextToRoot(S32 id, const char* delimiter) {
  Item* item = getItem(id);
  if (!item) {
    Con::errorf("GuiTreeViewCtrl::getTextToRoot: invalid start item id!");
    return "";
  }
  if (item->isInspectorData()) {
    Con::errorf("GuiTreeViewCtrl::getTextToRoot: cannot get text to root of inspector data items");
    return "";
  }
  if (!delimiter)
    delimiter = "";
  char result[1024];
  char temp[1024];
  dSprintf(result, sizeof(result), "%s", item->mText ? item->mText : "");
  // Each ancestor is put in front, so "c" under "b" under "a" with delimiter "/" becomes "b/c" and
  // then "a/b/c". An ancestor adds at most 127 characters. An object ancestor adds no text, but
  // its delimiter still goes in.
  for (Item* a = item->mParent; a; a = a->mParent) {
    const char* text = a->getText();
    char head[128];
    dSprintf(head, sizeof(head), "%s", text ? text : "");
    dSprintf(temp, sizeof(temp), "%s%s%s", head, delimiter, result);
    // Built in temp first, because result is also one of the inputs to the formatting.
    dMemcpy(result, temp, sizeof(result));
  }
  // The result buffer is local, so the string table's copy is returned; it stays valid after this
  // call.
  return StringTable->insert(result, true);
}

// ---- Rows ----------------------------------------------------------------------------------------

void GuiTreeViewCtrl::buildVisibleTree(bool force) {
  // Building a row can call removeItem, which asks for a rebuild; this stops that call from
  // clearing the list being filled.
  if (mFlags & BuildingVisible)
    return;
  mMaxWidth = 0;
  mFlags |= BuildingVisible;
  mFlags &= ~RebuildVisible;
  mVisibleItems.clear();
  for (Item* root = mRoot; root;) {
    // Read first, because building this root may remove it and reuse its mNext for the free list.
    Item* next = root->mNext;
    buildItem(root, 0, force);
    root = next;
  }
  // The size is set once the walk has found the widest row and the row count.
  mCellSize.set(mMaxWidth + 1, mItemHeight);
  setSize(Point2I(1, S32(mVisibleItems.size())));
  syncSelection();
  mFlags &= ~BuildingVisible;
}

bool GuiTreeViewCtrl::buildOneRow(Item* item, U32 tabLevel, bool force) {
  if (item->isInspectorData() && !item->mInspectorInfo.mObject) {
    // The object was deleted elsewhere, so its item goes too, with its subtree. The rebuild that
    // removeItem asks for returns at once while the building flag is set.
    removeItem(item->mId);
    return false;
  }
  // Runs before the row is added and before buildItem looks at mChild, so children the hook
  // creates are walked in the same build.
  if (item->isVirtualParent() && !onVirtualParentBuild(item, force))
    return false;
  // Depths stay below the table size (kMaxItems), so they fit 16 bits.
  item->mTabLevel = U16(tabLevel);
  mVisibleItems.push_back(item);
  // The profile may have gone with an object removed during this build.
  GFont* font = mProfile ? static_cast<GFont*>(mProfile->mFont) : nullptr;
  if (font) {
    // Example: at level 2, with tab size 16, item height 20 and text 50 wide, this gives 50 + 3 *
    // 16 + 3 * 20 = 158, before the first bitmap's width is added. The 64-bit sums keep large
    // field values from overflowing.
    S64 width = S64(item->getDisplayTextWidth(font)) + S64(tabLevel + 1) * mTabSize +
                S64(tabLevel + 1) * mItemHeight;
    if (!mProfile->mBitmapArrayRects.empty())
      width += mProfile->mBitmapArrayRects[0].extent.x;
    // The cap at 2^30 leaves room for the + 1 that buildVisibleTree adds.
    if (width > mMaxWidth)
      mMaxWidth = S32(getMin(width, S64(1 << 30)));
  }
  // Tells buildItem whether to go down; force walks collapsed items as well.
  return item->isExpanded() || force;
}

void GuiTreeViewCtrl::buildItem(Item* item, U32 tabLevel, bool force) {
  if (!item || !mActive || !isVisible() || !mProfile)
    return;
  // Depth first over item's subtree without recursion (a chain of items may be as deep as the
  // table is long). An item's next sibling and parent are taken before it is built: building
  // may remove it (its object is gone), and a removed item's links are those of the free list.
  Item* const top = item;
  Item* it = item;
  U32 level = tabLevel;
  for (;;) {
    Item* parent = it->mParent;
    Item* following = it == top ? nullptr : it->mNext;
    if (buildOneRow(it, level, force) && it->mChild) {
      it = it->mChild;
      level++;
      continue;
    }
    if (it == top)
      return;
    // Climbs until an ancestor has a next sibling, lowering the level at each step. If top A has
    // children B and D, and B has child C, then after C at level 2 the parent B supplies D at
    // level 1. Reaching top ends the walk, as top's own siblings belong to the caller.
    while (!following) {
      if (!parent || parent == top)
        return;
      following = parent->mNext;
      parent = parent->mParent;
      level--;
    }
    it = following;
  }
}

void GuiTreeViewCtrl::onPreRender() {
  Parent::onPreRender();
  if (mRoot && getItem(mRoot->mId) == mRoot) {
    // The counter is raised before the test, so with an interval of 30 it must reach 31 to
    // rebuild, and then starts again from 0.
    if (++mRebuildCounter > mRebuildInterval) {
      buildVisibleTree(false);
      mRebuildCounter = 0;
    }
  }
}

bool GuiTreeViewCtrl::scrollVisible(S32 id) {
  Item* item = getItem(id);
  return item ? scrollVisible(item) : false;
}

// Opens every ancestor, rebuilds the rows and scrolls to the item's row. The ancestors stay open
// even when it returns false because the parent is no scroll control.
bool GuiTreeViewCtrl::scrollVisible(Item* item) {
  if (!item)
    return false;
  if (!item->isInspectorData() && item->isVirtualParent())
    onVirtualParentExpand(item);
  for (Item* a = item->mParent; a; a = a->mParent) {
    a->setExpanded(true);
    if (!a->isInspectorData() && a->isVirtualParent())
      onVirtualParentExpand(a);
  }
  GuiScrollCtrl* scroll = dynamic_cast<GuiScrollCtrl*>(getParent());
  if (!scroll) {
    Con::warnf("GuiTreeViewCtrl::scrollVisible - parent control is not a GuiScrollCtrl!");
    return false;
  }
  // The item may have had no row until its ancestors were opened, so the rows must be rebuilt
  // before the search.
  buildVisibleTree(false);
  for (U32 r = 0; r < mVisibleItems.size(); r++) {
    if (mVisibleItems[r] == item) {
      // Row 12 with height 20 starts at y = 240; the product is taken in 64 bits before narrowing.
      scroll->scrollRectVisible(RectI(0, S32(S64(r) * mItemHeight), mMaxWidth, mItemHeight));
      return true;
    }
  }
  Con::errorf("GuiTreeViewCtrl::scrollVisible - was unable to find specified item in visible list!");
  return false;
}

// ---- Wake and sleep ------------------------------------------------------------------------------

bool GuiTreeViewCtrl::onWake() {
  if (!Parent::onWake() || mProfile->constructBitmapArray() < 1)
    return false;
  // Pairs with onSleep: a tree dropped on sleep starts empty on each wake, and the onWake script
  // callback gets the chance to fill it.
  if (mDestroyOnSleep) {
    destroyTree();
    // The onWake callback may delete this control; self then turns null, and the check after that
    // call leaves before members are used again.
    SimObjectPtr<GuiTreeViewCtrl> self(this);
    Con::executef(this, 1, "onWake");
    if (self.isNull())
      return false;
    if (!dAtob(Con::executef(this, 1, "onDefineIcons")))
      buildIconTable(nullptr);
    if (self.isNull())
      return false;
  }
  // Rows take the taller of font and first bitmap: a font of 14 and a bitmap of 18 give 18. This
  // replaces the itemHeight field's value.
  if (mProfile && mProfile->mAutoSizeHeight) {
    GFont* font = mProfile->mFont;
    S32 height = font ? S32(font->getHeight()) : 0;
    if (!mProfile->mBitmapArrayRects.empty())
      height = getMax(height, mProfile->mBitmapArrayRects[0].extent.y);
    mItemHeight = height;
  }
  return true;
}

void GuiTreeViewCtrl::onSleep() {
  Parent::onSleep();
  // Drops the items but not the objects they are bound to. With the field off, items and selection
  // last until the next wake.
  if (mDestroyOnSleep)
    destroyTree();
}
