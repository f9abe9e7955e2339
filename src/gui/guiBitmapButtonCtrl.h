// Push buttons drawn from one picture per state. `setBitmap(base)` loads the base name itself or
// else base "_n" as the normal picture, base "_h" as the highlight (else the normal one), base
// "_d" as the depressed (else the highlight one) and base "_i" as the inactive (else the normal
// one). Names with their suffix are built in a 1,024-byte buffer; a base that does not fit is
// refused and loads nothing. Without a picture for its state the control draws as the push
// button. `GuiBitmapButtonTextCtrl` draws the button text over the picture.
//
// Pictures are clamped kind 0 textures loaded while awake; they stay loaded on sleep unless
// "$pref::GUI::unloadResourcesOnSleep" is true. Main thread only.
#ifndef KALVO_GUI_GUIBITMAPBUTTONCTRL_H
#define KALVO_GUI_GUIBITMAPBUTTONCTRL_H

#include "graphics/textureHandle.h"
#include "gui/guiButtonCtrl.h"

// Empties `out`, then loads `name` into it as a clamped kind 0 texture (an empty or null name
// loads nothing); true when a picture is held.
bool guiLoadButtonTexture(TextureHandle& out, const char* name);
// Draws the button's text justified in its extent from offset plus the profile's "textOffset",
// moved by (1, 1) while pressed, modulated by the profile's "fontColor".
void guiRenderButtonText(GuiButtonBaseCtrl* button, Point2I offset);

class GuiBitmapButtonCtrl : public GuiButtonCtrl {
  typedef GuiButtonCtrl Parent;

public:
  enum State { Normal = 0, Highlight = 1, Depressed = 2, Inactive = 3 };
  enum : U32 { kMaxNameBytes = 1024 };  // a name with its suffix and terminator

  GuiBitmapButtonCtrl();
  ~GuiBitmapButtonCtrl() override;
  DECLARE_CONOBJECT(GuiBitmapButtonCtrl);
  static void initPersistFields();

  void inspectPostApply() override;
  void onRender(Point2I offset, const RectI& updateRect) override;
  bool onWake() override;
  void onSleep() override;

  void setBitmap(const char* name);
  State currentState() const;
  // The picture drawn in `state`, or null when the push button draws instead.
  TextureObject* stateTexture(State state) const;

protected:
  // Draws the state's picture stretched over the control; false (nothing drawn) without one.
  bool renderPicture(Point2I offset);

  StringTableEntry mBitmapName;
  TextureHandle mTextureNormal;
  TextureHandle mTextureHilight;
  TextureHandle mTextureDepressed;
  TextureHandle mTextureInactive;
};

class GuiBitmapButtonTextCtrl : public GuiBitmapButtonCtrl {
  typedef GuiBitmapButtonCtrl Parent;

public:
  DECLARE_CONOBJECT(GuiBitmapButtonTextCtrl);
  ~GuiBitmapButtonTextCtrl() override;
  void onRender(Point2I offset, const RectI& updateRect) override;
};

#endif
