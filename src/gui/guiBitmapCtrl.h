// A bitmap in a control, stretched over it or tiled from a start point ("wrap"), and a clickable
// image with states. A bitmap named without a file extension loads "<name>_n" as the normal
// image and "<name>_h" as the highlight and on image; the highlight shows while the pointer is
// over the control or while it is switched on, and every click flips switched-on and calls the
// script's "onClick". A control that already holds a normal image keeps it when given another
// name without an extension (only an empty name, a name with an extension or a texture handle
// replace it).
//
// State byte: 0 normal, 1 pointer over, 2 on or pressed, 3 not active; recomputed by every
// `setUpdate`. Drawing uses the state's own image when it holds one, else the current image
// (the normal image once one was set).
//
// Names with their suffix are built in a 1,024-byte buffer; a name that does not fit is refused
// and loads nothing. A texture of width or height 0 tiles nothing.
//
// Images are loaded as texture kind 0, clamped; they stay loaded while the control sleeps unless
// "$pref::GUI::unloadResourcesOnSleep" is true, and are released when it is destroyed.
//
// Main thread only.
#ifndef KALVO_GUI_GUIBITMAPCTRL_H
#define KALVO_GUI_GUIBITMAPCTRL_H

#include "graphics/textureHandle.h"
#include "gui/guiControl.h"

class GuiBitmapCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  enum State : U8 { StateNormal = 0, StateOver = 1, StateOn = 2, StateInactive = 3 };
  enum : U32 { kMaxNameBytes = 1024 };  // a name with its suffix and terminator

  GuiBitmapCtrl();
  ~GuiBitmapCtrl() override;
  DECLARE_CONOBJECT(GuiBitmapCtrl);
  static void initPersistFields();

  void inspectPostApply() override;
  void onRender(Point2I offset, const RectI& updateRect) override;
  void setUpdate() override;
  bool onWake() override;
  void onSleep() override;
  void onMouseUp(const GuiEvent& event) override;
  void onMouseDown(const GuiEvent& event) override;
  void onMouseEnter(const GuiEvent& event) override;
  void onMouseLeave(const GuiEvent& event) override;
  void acceleratorKeyPress(U32 index, const GuiEvent& event) override;
  void acceleratorKeyRelease(U32 index, const GuiEvent& event) override;
  bool onKeyDown(const GuiEvent& event) override;
  bool onKeyUp(const GuiEvent& event) override;
  void onAction() override;

  void setBitmap(const char* name, bool resize = false);
  void setBitmap(const TextureHandle& handle, bool resize = false);
  // The tiling start point: (x, y) moved by half the normal image, each brought into 0 .. 255.
  void setValue(S32 x, S32 y);
  U8 getState() const { return mState; }
  void setState(U8 state) { mState = state; }
  void setStateOn(bool on) { mSwitchedOn = on; }
  bool isStateOn() const { return mSwitchedOn; }
  const Point2I& getStartPoint() const { return mStartPoint; }
  // The texture onRender draws now (null for none).
  TextureObject* currentTexture() const;

  // The tiles of a wrapped image of w x h pixels over `extent`: columns i and rows j from 0 while
  // i < extent.x / w + 1 (and j likewise, in floating point); 0 and 0 when w or h is 0.
  static void tileCounts(const Point2I& extent, U32 w, U32 h, S32* columns, S32* rows);

protected:
  void resizeToImage();
  void releaseImages();

  StringTableEntry mBitmapName;
  bool mWrap = false;
  TextureHandle mTextureNormal;
  TextureHandle mTextureHilight;
  TextureHandle mTextureOn;
  TextureHandle mTextureInactive;
  TextureHandle* mCurrent = nullptr;
  U8 mState = StateNormal;
  bool mPressed = false;
  bool mMouseOver = false;
  bool mSwitchedOn = false;
  Point2I mStartPoint = Point2I(0, 0);

private:
  static bool setBitmapField(void* obj, const char* data);
};

#endif
