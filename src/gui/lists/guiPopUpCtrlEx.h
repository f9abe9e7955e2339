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
#include "gui/lists/guiPopUpMenuBase.h"

class GuiPopUpMenuCtrlEx;

class GuiPopupTextListCtrlEx : public GuiPopUp::List<GuiPopUpMenuCtrlEx> {
  typedef GuiPopUp::List<GuiPopUpMenuCtrlEx> Parent;

public:
  using Parent::Parent;
  ~GuiPopupTextListCtrlEx() override = default;

  void onMouseUp(const GuiEvent& event) override;
  void onMouseMove(const GuiEvent& event) override;
  void onCellSelected(Point2I cell) override;
  void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;
};

class GuiPopUpBackgroundCtrlEx
    : public GuiPopUp::Background<GuiPopUpMenuCtrlEx, GuiPopupTextListCtrlEx> {
public:
  using Background::Background;
  ~GuiPopUpBackgroundCtrlEx() override = default;
  void onMouseDown(const GuiEvent& event) override;
};

class GuiPopUpMenuCtrlEx
    : public GuiPopUp::Menu<GuiPopUp::EntryEx, GuiPopupTextListCtrlEx, GuiPopUpBackgroundCtrlEx> {
  typedef GuiPopUp::Menu<GuiPopUp::EntryEx, GuiPopupTextListCtrlEx, GuiPopUpBackgroundCtrlEx>
      Parent;

public:
  enum : S32 { kCategoryId = -1 };
  enum : U32 { kMaxNameBytes = 1024 };  // a bitmap name with its suffix and terminator

  GuiPopUpMenuCtrlEx();
  ~GuiPopUpMenuCtrlEx() override;
  DECLARE_CONOBJECT(GuiPopUpMenuCtrlEx);
  static void initPersistFields();

  void onRender(Point2I offset, const RectI& updateRect) override;
  bool onWake() override;
  void onSleep() override;
  void onMouseEnter(const GuiEvent&) override { mMouseOver = true; }
  void onMouseLeave(const GuiEvent&) override { mMouseOver = false; }
  void onAction() override;
  void addChildren() override;
  void closePopUp() override;

  void sortID() { GuiPopUp::sortById(mEntries); }
  void setSelected(S32 id);
  void setFirstSelected();
  void setNoneSelected();
  bool getFontColor(ColorI& color, S32 id, bool selected, bool mouseOver) const;
  bool getColoredBox(ColorI& color, S32 id) const;
  void setBitmap(const char* name);

  bool backgroundCancel() const { return mBackgroundCancel; }
  void setBackgroundCancel() { mBackgroundCancel = true; }
  bool hasCategories() const;
  const TextureHandle& getNormalTexture() const { return mTextureNormal; }
  const TextureHandle& getDepressedTexture() const { return mTextureDepressed; }

protected:
  // True when the profile has a child profile and a bitmap array to draw the frame from.
  bool hasBitmapFrame() const;
  void runCallback(S32 index, const char* text, S32 id);
  // No entry chosen: the selection cleared (see setNoneSelected), then "onCancel" and, with
  // `runCommand`, the console command.
  void cancelSelection(bool runCommand);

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
