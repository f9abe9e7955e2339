// `GuiBitmapFxCtrl`: a control that draws one bitmap stretched over its rectangle (its "bitmap"
// field, a texture name; nothing is drawn without one, or while it cannot be loaded). The
// platform message boxes use it as the frame behind their text and resize it to follow the text.
//
// This is the narrowest form the message boxes need: no animation and no effects yet.
//
// Main thread only.
#ifndef KALVO_GUI_GUIBITMAPFXCTRL_H
#define KALVO_GUI_GUIBITMAPFXCTRL_H

#include "graphics/textureHandle.h"
#include "gui/guiControl.h"

class GuiBitmapFxCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  DECLARE_CONOBJECT(GuiBitmapFxCtrl);
  static void initPersistFields();

  bool onWake() override;
  void onSleep() override;
  void onRender(Point2I offset, const RectI& updateRect) override;

  // Takes the bitmap by texture name; the texture loads now when the control is awake, else when
  // it wakes. An empty name or null drops it.
  void setBitmap(const char* name);

private:
  StringTableEntry mBitmapName = nullptr;
  TextureHandle mTextureHandle;
};

#endif
