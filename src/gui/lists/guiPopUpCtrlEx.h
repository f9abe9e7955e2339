// The extended drop-down menu: built like GuiPopUpMenuCtrl (transient list, scroll control and
// background on canvas layer 99), adding category rows (id -1: they head groups, indent the other
// rows by 8 pixels and are never chosen by a release on them), colour boxes ("Name|r|g|b"), texts
// of two tab-separated columns, sorting by id, a hot-track callback, an optional bitmap with
// normal ("_n") and depressed ("_d") images stretched to "bitmapBounds", frames from the
// profile's bitmap array or from lines with an arrow, an optional reversed list above the
// control and the child profile for the list.
//
// Unlike the plain menu its callbacks run before the transient controls are deleted, and a press
// outside the list keeps the list's selection, so the current entry is chosen again.
//
// Main thread only.
#ifndef KALVO_GUI_LISTS_GUIPOPUPCTRLEX_H
#define KALVO_GUI_LISTS_GUIPOPUPCTRLEX_H

#include "graphics/textureHandle.h"
#include "gui/guiTextCtrl.h"
#include "gui/lists/guiPopUpCommon.h"
#include "gui/lists/guiTextListCtrl.h"

class GuiScrollCtrl;
class GuiPopUpMenuCtrlEx;

class GuiPopupTextListCtrlEx : public GuiTextListCtrl {
  typedef GuiTextListCtrl Parent;

public:
  GuiPopupTextListCtrlEx() = default;
  explicit GuiPopupTextListCtrlEx(GuiPopUpMenuCtrlEx* owner) : menu(owner) {}
  ~GuiPopupTextListCtrlEx() override = default;

  void onMouseUp(const GuiEvent& event) override;
  void onMouseMove(const GuiEvent& event) override;
  bool onKeyDown(const GuiEvent& event) override;
  void onCellSelected(Point2I cell) override;
  void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;

  GuiPopUpMenuCtrlEx* menu = nullptr;
};

class GuiPopUpBackgroundCtrlEx : public GuiControl {
  typedef GuiControl Parent;

public:
  GuiPopUpBackgroundCtrlEx(GuiPopUpMenuCtrlEx* owner, GuiPopupTextListCtrlEx* list)
      : menu(owner), textList(list) {}
  ~GuiPopUpBackgroundCtrlEx() override = default;
  void onMouseDown(const GuiEvent& event) override;

  GuiPopUpMenuCtrlEx* menu;
  GuiPopupTextListCtrlEx* textList;
};

class GuiPopUpMenuCtrlEx : public GuiTextCtrl {
  typedef GuiTextCtrl Parent;

public:
  typedef GuiPopUp::EntryEx Entry;
  typedef GuiPopUp::Scheme Scheme;
  enum : S32 { kDialogLayer = 99, kCategoryId = -1 };
  enum : U32 { kMaxNameBytes = 1024 };  // a bitmap name with its suffix and terminator

  GuiPopUpMenuCtrlEx();
  ~GuiPopUpMenuCtrlEx() override;
  DECLARE_CONOBJECT(GuiPopUpMenuCtrlEx);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void onRender(Point2I offset, const RectI& updateRect) override;
  bool onWake() override;
  void onSleep() override;
  const char* getScriptValue() override;
  // The text is that of the choice: the bound variable holds the chosen id, which the menu
  // does not follow as a plain text control does.
  void onPreRender() override { GuiControl::onPreRender(); }
  void onMouseUp(const GuiEvent&) override {}
  void onMouseDown(const GuiEvent& event) override;
  void onMouseEnter(const GuiEvent&) override { mMouseOver = true; }
  void onMouseLeave(const GuiEvent&) override { mMouseOver = false; }
  bool onKeyDown(const GuiEvent& event) override;
  void onAction() override;

  // ---- New virtual operations, in slot order -------------------------------------------------
  virtual void addChildren();
  virtual void repositionPopup() {}
  virtual void closePopUp();

  void addEntry(const char* text, S32 id, U32 scheme);
  void addScheme(U32 id, const ColorI& fontColor, const ColorI& fontColorHL,
                 const ColorI& fontColorSEL);
  void clear();
  void sort() { GuiPopUp::sortByText(mEntries); }
  void sortID() { GuiPopUp::sortById(mEntries); }
  S32 getSelected() const;
  const char* getTextById(S32 id) const { return GuiPopUp::textById(mEntries, id); }
  S32 findText(const char* text) const { return GuiPopUp::findText(mEntries, text); }
  void setSelected(S32 id);
  void setFirstSelected();
  void setNoneSelected();
  S32 getNumEntries() const { return S32(mEntries.size()); }
  void replaceText(S32 flag) { mReplaceText = flag != 0; }
  bool getFontColor(ColorI& color, S32 id, bool selected, bool mouseOver) const;
  bool getColoredBox(ColorI& color, S32 id) const;
  void setBitmap(const char* name);
  void reverseTextList();
  void setEnumContent(const char* className, const char* fieldName);

  bool isOpen() const { return mIsOpen; }
  bool backgroundCancel() const { return mBackgroundCancel; }
  void setBackgroundCancel() { mBackgroundCancel = true; }
  bool hasCategories() const;
  S32 getSelectedIndex() const { return mSelIndex; }
  const Entry& getEntry(U32 i) const { return mEntries[i]; }
  GuiPopupTextListCtrlEx* getTextList() const { return mTl; }
  GuiScrollCtrl* getScrollCtrl() const { return mSc; }
  GuiPopUpBackgroundCtrlEx* getBackground() const { return mBackground; }
  const TextureHandle& getNormalTexture() const { return mTextureNormal; }
  const TextureHandle& getDepressedTexture() const { return mTextureDepressed; }

protected:
  // True when the profile has a child profile and a bitmap array to draw the frame from.
  bool hasBitmapFrame() const;
  void runCallback(S32 index, const char* text, S32 id);

  Vector<Entry> mEntries;
  Vector<Scheme> mSchemes;
  S32 mSelIndex = -1;
  S32 mMaxPopupHeight = 200;
  bool mReplaceText = true;
  bool mIsOpen = false;
  S32 mRevNum = 0;
  GuiPopupTextListCtrlEx* mTl = nullptr;
  GuiScrollCtrl* mSc = nullptr;
  GuiPopUpBackgroundCtrlEx* mBackground = nullptr;
  bool mBackgroundCancel = false;
  bool mMouseOver = false;
  bool mSbUsesNAColor = false;
  bool mReverseTextList = false;
  bool mHotTrackCallback = false;
  StringTableEntry mBitmapName;
  Point2I mBitmapBounds = Point2I(16, 16);
  TextureHandle mTextureNormal;
  TextureHandle mTextureDepressed;
};

#endif
