// A small radio-style tool button (48 x 48, at least 16 x 16): its lowered picture while pressed
// or on, its hover picture under the pointer, and its normal picture centred at its own size (or
// the button text without one). Buttons under one parent share radio group -1, so the chosen
// tool shows lowered. An inactive tool button draws nothing.
//
// Pictures are clamped kind 0 textures held only while awake; missing files load nothing.
// Main thread only.
#ifndef KALVO_GUI_GUITOOLBOXBUTTONCTRL_H
#define KALVO_GUI_GUITOOLBOXBUTTONCTRL_H

#include "graphics/textureHandle.h"
#include "gui/guiButtonCtrl.h"

class GuiToolboxButtonCtrl : public GuiButtonCtrl {
  typedef GuiButtonCtrl Parent;

public:
  GuiToolboxButtonCtrl();
  ~GuiToolboxButtonCtrl() override;
  DECLARE_CONOBJECT(GuiToolboxButtonCtrl);
  static void initPersistFields();

  void inspectPostApply() override;
  void onRender(Point2I offset, const RectI& updateRect) override;
  bool onWake() override;
  void onSleep() override;

  void setNormalBitmap(const char* name);
  void setLoweredBitmap(const char* name);
  void setHoverBitmap(const char* name);

private:
  void setPicture(StringTableEntry& name, TextureHandle& texture, const char* newName);

  StringTableEntry mNormalBitmapName;
  StringTableEntry mLoweredBitmapName;
  StringTableEntry mHoverBitmapName;
  TextureHandle mTextureNormal;
  TextureHandle mTextureLowered;
  TextureHandle mTextureHover;
};

#endif
