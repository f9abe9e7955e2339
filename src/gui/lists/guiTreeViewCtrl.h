// The tree view: a tree of items shown as the rows of a one-column cell grid. Items are script
// items (a text, a value and two image numbers) or object items, bound to a sim object and
// showing its id, class and name; in object mode the tree mirrors a SimSet/SimGroup hierarchy
// and fills set items on demand from their members.
//
// Ids: an item's id is 1 or more and names entry id - 1 of `mItems`; a freed item keeps its id
// and goes to the free list, from which the next new item is taken, so ids are never renumbered
// and never exceed the table's size. Ids hold 16 bits: a table of kMaxItems slots is full, and a
// full table refuses new items (they are never given a wrapped id).
//
// Links: every live item is reachable from `mRoot` through `mChild` and `mNext`; siblings are
// doubly linked; at the top level `mRoot` plays the role of a parent's first-child link.
//
// Rows: `mVisibleItems` lists the rows top to bottom; it is rebuilt by the changes that ask for
// it, by scrollVisible, and every 31st pre-render while the tree holds items (which picks up
// changes in mirrored objects). The expanded state of an object item lives in its object.
//
// Files: guiTreeViewCtrl.cpp (items, the model, rows, wake and sleep), guiTreeViewRender.cpp
// (icons, hit tests, drawing), guiTreeViewInput.cpp (selection, pointer, keys, drag and drop),
// guiTreeViewObjects.cpp (object mode and the script methods).
//
// Main thread only.
#ifndef KALVO_GUI_LISTS_GUITREEVIEWCTRL_H
#define KALVO_GUI_LISTS_GUITREEVIEWCTRL_H

#include "console/simSet.h"
#include "graphics/textureHandle.h"
#include "gui/lists/guiArrayCtrl.h"

class GFont;

class GuiTreeViewCtrl : public GuiArrayCtrl {
  typedef GuiArrayCtrl Parent;

public:
  // The largest table: ids are signed 16-bit.
  static constexpr S32 kMaxItems = 32767;
  static constexpr U32 kIconCount = 32;

  struct Item {
    enum : U32 {
      Selected = 0x01,
      Expanded = 0x02,
      MouseOverImage = 0x08,
      MouseOverText = 0x10,
      InspectorData = 0x20,
      VirtualParent = 0x40,
    };
    struct InspectorTag {
      SimObjectPtr<SimObject> mObject;
    };

    explicit Item(GuiControlProfile* profile);
    ~Item();
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;

    // Script-item accessors (an object item logs and does nothing / gives 0). setText and
    // setValue take ownership of a string made with array new.
    void setText(char* text);
    void setValue(char* value);
    const char* getText();
    const char* getValue();
    void setNormalImage(S8 image);
    void setExpandedImage(S8 image);
    S8 getNormalImage();
    S8 getExpandedImage();
    // Object-item accessors (a script item logs).
    void setObject(SimObject* object);
    SimObject* getObject();

    // Length of a buffer that holds the display text with its terminator (0 when there is none).
    U32 getDisplayTextLength();
    // Writes the display text into buf (size bufLen); nothing for an object item whose object
    // is gone.
    void getDisplayText(U32 bufLen, char* buf);
    S32 getDisplayTextWidth(GFont* font);
    bool isParent();
    bool isExpanded();
    void setExpanded(bool expanded);
    void setVirtualParent(bool value);
    Item* findChildByValue(const SimObject* object);
    Item* findChildByValue(const char* value);
    bool isInspectorData() const { return (mState & InspectorData) != 0; }
    bool isSelected() const { return (mState & Selected) != 0; }
    bool isVirtualParent() const { return (mState & VirtualParent) != 0; }
    S32 getID() const { return mId; }
    // The bound object, without the kind check (none for a script item or a deleted object).
    SimObject* boundObject() const {
      return isInspectorData() ? static_cast<SimObject*>(mInspectorInfo.mObject) : nullptr;
    }
    void clearLinks() { mParent = mChild = mNext = mPrevious = nullptr; }

    U32 mState = 0;
    SimObjectPtr<GuiControlProfile> mProfile;
    S16 mId = -1;
    U16 mTabLevel = 0;
    Item* mParent = nullptr;
    Item* mChild = nullptr;
    Item* mNext = nullptr;
    Item* mPrevious = nullptr;
    S32 mIcon = 0;
    S32 mDisplayWidth = 0;
    S8 mNormalImage = 0;
    S8 mExpandedImage = 0;
    char* mText = nullptr;
    char* mValue = nullptr;
    InspectorTag mInspectorInfo;

  private:
    void updateWidth();
  };

  enum : U32 { RebuildVisible = 0x1, IsEditable = 0x4, ShowTreeLines = 0x8, BuildingVisible = 0x10 };
  enum : U32 { OnIndent = 0x1, OnImage = 0x2, OnText = 0x4, OnRow = 0x8 };
  enum : S32 { NoDragMidPoint = 0, AboveDragMidPoint = 1, BelowDragMidPoint = 2 };

  // A remembered selection entry. `isItem` records that the id named a live item when it was
  // remembered; only entries that did not are ever looked up as objects for deletion.
  struct Remembered {
    S32 id;
    bool isItem;
  };

  GuiTreeViewCtrl();
  ~GuiTreeViewCtrl() override;
  DECLARE_CONOBJECT(GuiTreeViewCtrl);
  static void initPersistFields();

  // ---- GuiControl / GuiArrayCtrl operations --------------------------------------------------
  void onRender(Point2I offset, const RectI& updateRect) override;
  bool onWake() override;
  void onSleep() override;
  void onPreRender() override;
  void onMouseUp(const GuiEvent& event) override;
  void onMouseDown(const GuiEvent& event) override;
  void onMouseMove(const GuiEvent& event) override;
  void onMouseDragged(const GuiEvent& event) override;
  void onMouseEnter(const GuiEvent& event) override;
  void onMouseLeave(const GuiEvent& event) override;
  void onRightMouseDown(const GuiEvent& event) override;
  void onMiddleMouseDown(const GuiEvent& event) override;
  bool onKeyDown(const GuiEvent& event) override;
  void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;

  // ---- New virtual operations, in slot order -------------------------------------------------
  virtual bool onVirtualParentBuild(Item* item, bool force = false);
  virtual bool onVirtualParentExpand(Item* item);
  virtual bool onVirtualParentCollapse(Item* item);
  virtual void onItemSelected(Item* item);

  // ---- Model ---------------------------------------------------------------------------------
  Item* getItem(S32 id) const {
    return id >= 1 && id <= S32(mItems.size()) ? mItems[U32(id - 1)] : nullptr;
  }
  // None when the table is full (logged).
  Item* createItem(S32 icon);
  void destroyItem(Item* item);
  void destroyChildren(Item* first, Item* stop);
  void destroyTree();
  void deleteItem(Item* item);
  S32 insertItem(S32 parentId, const char* text, const char* value, const char* iconName,
                 S16 normalImage = 0, S16 expandedImage = 0);
  bool editItem(S32 id, const char* text, const char* value);
  bool setItemValue(S32 id, const char* value);
  const char* getItemText(S32 id);
  const char* getItemValue(S32 id);
  bool removeItem(S32 id);
  void removeAllChildren(S32 id);
  void moveItemUp(S32 id);
  void moveItemDown(S32 id);
  bool setItemExpanded(S32 id, bool expand);
  S32 getFirstRootItem() const { return mRoot ? mRoot->mId : 0; }
  S32 getChildItem(S32 id);
  S32 getParentItem(S32 id);
  S32 getNextSiblingItem(S32 id);
  S32 getPrevSiblingItem(S32 id);
  S32 getItemCount() const { return mItemCount; }
  S32 findItemByName(const char* name);
  const char* getTextToRoot(S32 id, const char* delimiter);
  void buildVisibleTree(bool force = false);
  void buildItem(Item* item, U32 tabLevel, bool force);
  bool scrollVisible(S32 id);
  bool scrollVisible(Item* item);

  // ---- Icons, hits, drawing ------------------------------------------------------------------
  bool buildIconTable(const char* iconList);
  static S32 getIcon(const char* className);
  bool hitTest(const Point2I& point, Item*& item, U32& flags);
  // Width of bitmap-array rectangle n of the profile; 0 when there is no such rectangle.
  S32 rectWidth(S32 n) const;

  // ---- Selection -----------------------------------------------------------------------------
  void addSelection(S32 id);
  void removeSelection(S32 id);
  bool setItemSelected(S32 id, bool select);
  void clearSelection();
  void syncSelection();
  void deleteSelection();
  S32 getSelectedItem() const { return mSelectedItem; }
  S32 getSelectedItem(S32 index) const {
    return index >= 0 && index < S32(mSelectedItems.size()) ? mSelectedItems[U32(index)]->mId : -1;
  }
  S32 getSelectedItemsCount() const { return S32(mSelectedItems.size()); }
  void setInstantGroup(SimObject* object);

  // ---- Object mode ---------------------------------------------------------------------------
  void inspectObject(SimObject* object, bool okToEdit);
  // The new item's id, 0 when the table is full.
  S32 addInspectorDataItem(Item* parent, SimObject* object);
  bool childSearch(Item* item, SimObject* object, bool notFound);
  void unlinkItem(Item* item);
  S32 findItemByObjectId(S32 objectId);
  void lockSelection(bool lock);
  void hideSelection(bool hide);
  void inspectorSearch(Item* item, Item* stop, SimSet* oldSet, SimSet* newSet);

  // ---- Read access for tests and the script methods ------------------------------------------
  const Vector<Item*>& getVisibleItems() const { return mVisibleItems; }
  const Vector<Item*>& getItemTable() const { return mItems; }
  const Vector<Item*>& getSelectedItems() const { return mSelectedItems; }
  const Vector<Remembered>& getRemembered() const { return mSelected; }
  Item* getRootItem() const { return mRoot; }
  S32 getMaxWidth() const { return mMaxWidth; }
  U32 getFlags() const { return mFlags; }
  void setEditable(bool editable) { editable ? mFlags |= IsEditable : mFlags &= ~IsEditable; }
  S32 getDragMidPoint() const { return mDragMidPoint; }
  S32 getCurrentDragCell() const { return mCurrentDragCell; }
  TextureObject* getIconTexture(U32 slot) const {
    return slot < kIconCount ? mIconTable[slot].getObject() : nullptr;
  }
  S32 getItemHeight() const { return mItemHeight; }
  S32 getInstantGroupItem() const { return mInstantGroupItem; }

  // The nearest object set at or above `item` (none when there is no object item on the path,
  // or its object is gone or is no set).
  static SimSet* nearestObjectSet(Item* item);

private:
  friend struct GuiTreeViewAccess;
  Item* findItemForId(S32 id) const;
  // True when `object` is this control or a group above it.
  bool holdsThisTree(const SimObject* object) const;
  // One row of the build: false when the item adds no row or its children are not built.
  bool buildOneRow(Item* item, U32 tabLevel, bool force);
  bool rememberedNames(const Remembered& r, Item* item) const;
  void forgetRemembered(Item* item, S32 id);
  void rememberFront(S32 id, bool isItem);
  void clearSelectionSilently();
  bool keyMove(Item* item, U32 keyCode);
  void dropSelection(const GuiEvent& event);
  void moveObjectOut(SimSet* set, SimObject* object);
  void unlinkFromSiblings(Item* item);
  // Draws icon slot `slot` (nothing for slot 0 or an empty slot) after moving x on by its width;
  // `centre` lowers it by half the row height's excess over its own.
  void renderIcon(S32 slot, S32& x, S32 y, bool centre);

  Vector<Item*> mItems;
  Vector<Item*> mVisibleItems;
  Vector<Item*> mSelectedItems;
  Vector<Remembered> mSelected;
  S32 mSelectedItem = 0;
  S32 mInstantGroupItem = 0;
  S32 mItemCount = 0;
  Item* mItemFreeList = nullptr;
  Item* mRoot = nullptr;
  S32 mMaxWidth = 0;
  U32 mFlags = ShowTreeLines;
  TextureHandle mIconTable[kIconCount];
  S32 mCurrentDragCell = 0;
  S32 mPreviousDragCell = 0;
  S32 mDragMidPoint = NoDragMidPoint;
  S32 mLastDropRow = 0;
  bool mDragged = false;
  S32 mRebuildCounter = 0;
  S32 mRebuildInterval = 30;

  // Fields.
  S32 mTabSize = 16;
  S32 mTextOffset = 2;
  bool mFullRowSelect = false;
  S32 mItemHeight = 20;
  bool mDestroyOnSleep = true;
  bool mSupportMouseDragging = true;
  bool mMultipleSelections = true;
  bool mDeleteObjectAllowed = true;
  bool mDragToItemAllowed = true;
};

#endif
