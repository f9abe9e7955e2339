// The tree view's object mode (a tree that mirrors a SimSet/SimGroup hierarchy and fills set
// items on demand) and its script methods.
#include <stdlib.h>
#include <string.h>

#include "console/console.h"
#include "gui/lists/guiTreeViewCtrl.h"
#include "platform/platform.h"

// ---- Virtual parents -----------------------------------------------------------------------------

bool GuiTreeViewCtrl::onVirtualParentExpand(Item*) { return true; }
// Does no work of its own; the child items built earlier are not removed here.
bool GuiTreeViewCtrl::onVirtualParentCollapse(Item*) { return true; }

// Adds items for members of a set that have none in this subtree yet; items of former members are
// not removed here. It returns false only when the item itself was removed because its object is
// gone, and the caller must not use the item after that.
bool GuiTreeViewCtrl::onVirtualParentBuild(Item* item, bool force) {
  if (!item->isInspectorData())
    return true;
  SimObject* obj = item->boundObject();
  if (!obj) {
    removeItem(item->mId);
    return false;
  }
  // A closed set is not filled until it is expanded, unless force asks for it, so large
  // hierarchies cost little until they are opened.
  if (!item->isExpanded() && !force)
    return true;
  SimSet* set = dynamic_cast<SimSet*>(obj);
  if (!set)
    return true;
  // By position: adding an item can run script (none here), but the set may change under a
  // deletion, so its size is read afresh each step.
  for (U32 i = 0; i < set->size(); i++) {
    SimObject* member = (*set)[i];
    // The direct children are checked first, then the whole subtree, so a member whose item was
    // moved into a plain item further down doesn't get a second one.
    if (!item->findChildByValue(member) && childSearch(item, member, true))
      if (addInspectorDataItem(item, member) == 0)
        break;  // the table is full
  }
  return true;
}

// Returns false if the object has an item somewhere below item, and otherwise hands back notFound,
// so the caller chooses the answer for a miss.
bool GuiTreeViewCtrl::childSearch(Item* item, SimObject* object, bool notFound) {
  // Iterative walk of item's subtree (a deep tree must not exhaust the stack).
  Item* it = item->mChild;
  while (it) {
    if (it->isInspectorData() && it->mInspectorInfo.mObject.getObject() == object)
      return false;
    if (it->mChild) {
      it = it->mChild;
      continue;
    }
    // After a leaf, climb until a next sibling exists. With A over A1 and A2, followed by B, the
    // walk is A, A1, A2, then back up through A to B. Reaching item again ends it, so siblings of
    // item are never visited.
    while (it && it != item && !it->mNext)
      it = it->mParent;
    if (!it || it == item)
      break;
    it = it->mNext;
  }
  return notFound;
}

// Handles the sibling links only; a parent's mChild or mRoot that points at the item must be
// adjusted by the caller.
void GuiTreeViewCtrl::unlinkItem(Item* item) { unlinkFromSiblings(item); }

// Creates an item for object, which must not be null, and returns its id, or 0 if no item could be
// created. Without a parent it becomes the new first root; otherwise it goes after the last child,
// so items follow the order of the set.
S32 GuiTreeViewCtrl::addInspectorDataItem(Item* parent, SimObject* object) {
  Item* item = createItem(getIcon(object->getClassName()));
  if (!item)
    return 0;
  item->mState |= Item::InspectorData;
  // Sets are marked as virtual parents, so they can be expanded before any child item exists.
  if (dynamic_cast<SimSet*>(object))
    item->mState |= Item::VirtualParent;
  item->setObject(object);
  if (!parent) {
    item->mNext = mRoot;
    if (mRoot)
      mRoot->mPrevious = item;
    mRoot = item;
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
  }
  // Copied before the rebuild, so the result doesn't depend on the item still being there
  // afterwards.
  const S32 id = item->mId;
  // A child of a collapsed parent adds no row, so the rows are flagged for rebuilding only for a
  // root or an expanded parent.
  if (!parent || parent->isExpanded())
    mFlags |= RebuildVisible;
  buildVisibleTree(false);
  return id;
}

// Replaces the whole tree with one root item for object. The icons must be set up before that item
// is added, because addInspectorDataItem picks its icon from the class name. A null object leaves
// the tree empty.
void GuiTreeViewCtrl::inspectObject(SimObject* object, bool okToEdit) {
  destroyTree();
  setEditable(okToEdit);
  // The onDefineIcons script can delete the object or the tree, so both are guarded and checked
  // before the root is added.
  SimObjectPtr<SimObject> keep(object);
  SimObjectPtr<GuiTreeViewCtrl> self(this);
  // When the script has no icons of its own and returns false, the table is built with a null
  // argument instead.
  if (!dAtob(Con::executef(this, 1, "onDefineIcons")))
    buildIconTable(nullptr);
  if (self.isNull() || keep.isNull())
    return;
  addInspectorDataItem(nullptr, object);
}

S32 GuiTreeViewCtrl::findItemByObjectId(S32 objectId) {
  for (U32 i = 0; i < mItems.size(); i++) {
    Item* item = mItems[i];
    if (!item)
      continue;
    SimObject* obj = item->getObject();  // a script item logs its message here
    if (obj && S32(obj->getId()) == objectId)
      return item->mId;
  }
  // No match gives -1, unlike addInspectorDataItem, which reports failure as 0.
  return -1;
}

// Selected items without a bound object are skipped; hideSelection does the same.
void GuiTreeViewCtrl::lockSelection(bool lock) {
  for (U32 i = 0; i < mSelectedItems.size(); i++)
    if (SimObject* obj = mSelectedItems[i]->boundObject())
      obj->setLocked(lock);
}

void GuiTreeViewCtrl::hideSelection(bool hide) {
  for (U32 i = 0; i < mSelectedItems.size(); i++)
    if (SimObject* obj = mSelectedItems[i]->boundObject())
      obj->setHidden(hide);
}

// ---- Script methods ------------------------------------------------------------------------------

ConsoleMethod(GuiTreeViewCtrl, findItemByName, S32, 3, 3, "") {
  return object->findItemByName(argv[2]);
}
// The counts include the method name and the object, so script arguments start at argv[2]: 4 to 8
// means two required and up to four optional ones. Omitted strings become empty and omitted icon
// numbers become 0.
ConsoleMethod(GuiTreeViewCtrl, insertItem, S32, 4, 8, "") {
  const char* value = argc > 4 ? argv[4] : "";
  const char* icon = argc > 5 ? argv[5] : "";
  const S16 normal = argc > 6 ? S16(dAtoi(argv[6])) : 0;
  const S16 expanded = argc > 7 ? S16(dAtoi(argv[7])) : 0;
  return object->insertItem(dAtoi(argv[2]), argv[3], value, icon, normal, expanded);
}
ConsoleMethod(GuiTreeViewCtrl, lockSelection, void, 2, 3, "") {
  // Without an argument the selection is locked; passing false unlocks it.
  object->lockSelection(argc == 2 ? true : dAtob(argv[2]));
}
ConsoleMethod(GuiTreeViewCtrl, clearSelection, void, 2, 2, "") { object->clearSelection(); }
ConsoleMethod(GuiTreeViewCtrl, deleteSelection, void, 2, 2, "") { object->deleteSelection(); }
ConsoleMethod(GuiTreeViewCtrl, addSelection, void, 3, 3, "") {
  object->addSelection(dAtoi(argv[2]));
}
// Selects the child of the given item that has this value. An unknown item or value does nothing.
ConsoleMethod(GuiTreeViewCtrl, addChildSelectionByValue, void, 4, 4, "") {
  GuiTreeViewCtrl::Item* parent = object->getItem(dAtoi(argv[2]));
  if (!parent)
    return;
  if (GuiTreeViewCtrl::Item* child = parent->findChildByValue(argv[3]))
    object->addSelection(child->getID());
}
ConsoleMethod(GuiTreeViewCtrl, removeSelection, void, 3, 3, "") {
  object->removeSelection(dAtoi(argv[2]));
}
ConsoleMethod(GuiTreeViewCtrl, removeChildSelectionByValue, void, 4, 4, "") {
  GuiTreeViewCtrl::Item* parent = object->getItem(dAtoi(argv[2]));
  if (!parent)
    return;
  if (GuiTreeViewCtrl::Item* child = parent->findChildByValue(argv[3]))
    object->removeSelection(child->getID());
}
// The flag defaults to selecting. The result is false when no item matches, but the id is still
// remembered in that case.
ConsoleMethod(GuiTreeViewCtrl, selectItem, bool, 3, 4, "") {
  return object->setItemSelected(dAtoi(argv[2]), argc == 3 ? true : dAtob(argv[3]));
}
ConsoleMethod(GuiTreeViewCtrl, expandItem, bool, 3, 4, "") {
  return object->setItemExpanded(dAtoi(argv[2]), argc == 3 ? true : dAtob(argv[3]));
}
ConsoleMethod(GuiTreeViewCtrl, scrollVisible, void, 3, 3, "") {
  if (GuiTreeViewCtrl::Item* item = object->getItem(dAtoi(argv[2])))
    object->scrollVisible(item);
}
ConsoleMethod(GuiTreeViewCtrl, buildIconTable, bool, 3, 3, "") {
  return object->buildIconTable(argv[2]);
}
// Shows the named set in the tree, editable unless the second argument says otherwise.
ConsoleMethod(GuiTreeViewCtrl, open, void, 3, 4, "") {
  SimSet* set = dynamic_cast<SimSet*>(Sim::findObject(argv[2]));
  // A name that finds nothing, or an object that is not a set, falls back to the root group.
  if (!set)
    set = Sim::getRootGroup();
  object->inspectObject(set, argc == 3 ? true : dAtob(argv[3]));
}
ConsoleMethod(GuiTreeViewCtrl, getItemText, const char*, 3, 3, "") {
  return object->getItemText(dAtoi(argv[2]));
}
ConsoleMethod(GuiTreeViewCtrl, getItemValue, const char*, 3, 3, "") {
  return object->getItemValue(dAtoi(argv[2]));
}
ConsoleMethod(GuiTreeViewCtrl, editItem, bool, 5, 5, "") {
  return object->editItem(dAtoi(argv[2]), argv[3], argv[4]);
}
ConsoleMethod(GuiTreeViewCtrl, removeItem, bool, 3, 3, "") {
  return object->removeItem(dAtoi(argv[2]));
}
ConsoleMethod(GuiTreeViewCtrl, removeAllChildren, void, 3, 3, "") {
  object->removeAllChildren(dAtoi(argv[2]));
}
ConsoleMethod(GuiTreeViewCtrl, clear, void, 2, 2, "") { object->destroyTree(); }
ConsoleMethod(GuiTreeViewCtrl, getFirstRootItem, S32, 2, 2, "") {
  return object->getFirstRootItem();
}
ConsoleMethod(GuiTreeViewCtrl, getChild, S32, 3, 3, "") {
  return object->getChildItem(dAtoi(argv[2]));
}
ConsoleMethod(GuiTreeViewCtrl, buildVisibleTree, void, 3, 3, "") {
  object->buildVisibleTree(dAtob(argv[2]));
}
ConsoleMethod(GuiTreeViewCtrl, getParent, S32, 3, 3, "") {
  return object->getParentItem(dAtoi(argv[2]));
}
ConsoleMethod(GuiTreeViewCtrl, getNextSibling, S32, 3, 3, "") {
  return object->getNextSiblingItem(dAtoi(argv[2]));
}
ConsoleMethod(GuiTreeViewCtrl, getPrevSibling, S32, 3, 3, "") {
  return object->getPrevSiblingItem(dAtoi(argv[2]));
}
ConsoleMethod(GuiTreeViewCtrl, getItemCount, S32, 2, 2, "") { return object->getItemCount(); }
ConsoleMethod(GuiTreeViewCtrl, getSelectedItem, S32, 2, 2, "") {
  return object->getSelectedItem();
}
ConsoleMethod(GuiTreeViewCtrl, getSelectedObject, S32, 2, 2, "") {
  GuiTreeViewCtrl::Item* item = object->getItem(object->getSelectedItem());
  SimObject* obj = item ? item->boundObject() : nullptr;
  // Returns -1 when nothing is selected, the item is gone or it has no object.
  return obj ? S32(obj->getId()) : -1;
}
ConsoleMethod(GuiTreeViewCtrl, moveItemUp, void, 3, 3, "") { object->moveItemUp(dAtoi(argv[2])); }
ConsoleMethod(GuiTreeViewCtrl, getSelectedItemsCount, S32, 2, 2, "") {
  return object->getSelectedItemsCount();
}
ConsoleMethod(GuiTreeViewCtrl, moveItemDown, void, 3, 3, "") {
  object->moveItemDown(dAtoi(argv[2]));
}
ConsoleMethod(GuiTreeViewCtrl, getTextToRoot, const char*, 4, 4, "") {
  return object->getTextToRoot(dAtoi(argv[2]), argv[3]);
}
// Returns the remembered ids, newest first, each followed by a space. These may be item ids or
// object ids, and may include ids that no item answers to yet.
ConsoleMethod(GuiTreeViewCtrl, getSelectedItemList, const char*, 2, 2, "") {
  const U32 size = 1024;
  char* buf = Con::getReturnBuffer(size);
  buf[0] = 0;
  U32 len = 0;
  const Vector<GuiTreeViewCtrl::Remembered>& ids = object->getRemembered();
  for (U32 i = 0; i < ids.size(); i++) {
    // At 1023 characters only the terminator still fits, so the list stops with an error and the
    // text gathered so far is returned.
    if (len >= size - 1) {
      Con::errorf("GuiTreeViewCtrl::getSelectedItemList - Not enough room to return our object list");
      return buf;
    }
    const S32 n = dSprintf(buf + len, size - len, "%d ", ids[i].id);
    // The clamp keeps len within the buffer when the printed length exceeds the room left. With
    // len 1020 and id 12345, n can be 6, and 1026 is cut to 1023. A negative result counts as 0.
    len = getMin(len + U32(n > 0 ? n : 0), size - 1);
  }
  return buf;
}
ConsoleMethod(GuiTreeViewCtrl, findItemByObjectId, S32, 3, 3, "") {
  return object->findItemByObjectId(dAtoi(argv[2]));
}
