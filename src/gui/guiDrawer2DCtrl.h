// `GuiDrawer2DCtrl`: one picture inside the control, either tiled over it from a scrolling
// offset (wrap) or drawn once at `PositionBitmap`, scaled by `ScaleBitmap` and turned by `spin`
// degrees about its bottom centre (spin mode).
//
// Wrap: the offset (each 0 .. 255) shifts the tiles left and up by offset mod the picture's
// size; columns and rows run while their index is below extent / size + 1 (in floating point),
// and the last ones are cut by the clip rectangle. A picture 0 wide or high tiles nothing.
// Spin: the scaled picture keeps its bottom-right corner at offset + position + (W, H).
// Without a picture (or with a profile border) the control's outline is drawn in the profile's
// border colour.
//
// The picture is loaded as texture kind 0, clamped, while the control is awake.
//
// Main thread only.
#ifndef KALVO_GUI_GUIDRAWER2DCTRL_H
#define KALVO_GUI_GUIDRAWER2DCTRL_H

#include "graphics/textureHandle.h"
#include "gui/guiControl.h"

class GuiDrawer2DCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  GuiDrawer2DCtrl();
  ~GuiDrawer2DCtrl() override;
  DECLARE_CONOBJECT(GuiDrawer2DCtrl);
  static void initPersistFields();

  void inspectPostApply() override;
  void onRender(Point2I offset, const RectI& updateRect) override;
  bool onWake() override;
  void onSleep() override;

  void setBitmap(const char* name, bool resize = false);
  void setBitmap(const TextureHandle& handle, bool resize = false);
  // The scroll offset: (x, y) moved by half the picture (when one is held), each into 0 .. 255.
  void setValue(S32 x, S32 y);
  const Point2I& getWrapOffset() const { return mWrapOffset; }
  const TextureHandle& getTexture() const { return mTextureHandle; }

  // The tiles of a w x h picture over `extent` (columns, rows); 0 and 0 when w or h is 0.
  static void tileCounts(const Point2I& extent, U32 w, U32 h, S32* columns, S32* rows);
  // The spin-mode rectangle of a w x h picture at `at` (offset + position), scaled by `scale`.
  static RectI spinRect(const Point2I& at, U32 w, U32 h, const Point2F& scale);

private:
  static bool setBitmapField(void* obj, const char* data);
  void resizeToPicture();

  StringTableEntry mBitmapName;
  TextureHandle mTextureHandle;
  Point2I mWrapOffset = Point2I(0, 0);
  Point2I mPositionBitmap = Point2I(0, 0);
  Point2F mScaleBitmap = Point2F(1.0f, 1.0f);
  bool mWrap = false;
  F32 mSpin = 0.0f;
};

#endif
