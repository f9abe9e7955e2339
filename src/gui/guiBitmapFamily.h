// The rest of the bitmap control family:
// - `GuiBackgroundCtrl`: a container that draws only its children (no fill, no border).
// - `GuiBitmapBorderCtrl`: a frame from the profile's bitmap array, pieces in the order
//   0 TL, 1 TR, 2 T, 3 L, 4 R, 5 BL, 6 B, 7 BR (not the order of the default border kinds). A
//   profile with fewer than 8 pieces leaves the control awake, drawing only its children. The
//   opaque fill is drawn after the children and so lies over them.
// - `GuiChunkedBitmapCtrl`: a picture of any size cut into 256 x 256 chunks, stretched over the
//   control or tiled at the picture's own size; without a picture it draws as a plain control.
// - `GuiFadeinBitmapCtrl`: a splash that fades its bitmap in from black, holds it and fades it
//   out, on the platform's real clock (milliseconds), restarting at every wake. Every pointer
//   or key press calls the script method "click"; "done" turns true once the sequence ended.
// - `GuiAviBitmapCtrl`: a movie control without playback whose "done" is true from the start.
//
// Pictures are released on sleep only when "$pref::GUI::unloadResourcesOnSleep" is true.
// Main thread only.
#ifndef KALVO_GUI_GUIBITMAPFAMILY_H
#define KALVO_GUI_GUIBITMAPFAMILY_H

#include "graphics/chunkedTexture.h"
#include "graphics/textureHandle.h"
#include "gui/guiBitmapCtrl.h"
#include "gui/guiControl.h"

class GuiBackgroundCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  DECLARE_CONOBJECT(GuiBackgroundCtrl);
  ~GuiBackgroundCtrl() override;
  void onRender(Point2I offset, const RectI& updateRect) override;
};

class GuiBitmapBorderCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  enum { PieceCount = 8 };
  DECLARE_CONOBJECT(GuiBitmapBorderCtrl);
  ~GuiBitmapBorderCtrl() override;
  void onRender(Point2I offset, const RectI& updateRect) override;
  bool onWake() override;
  void onSleep() override;
  // True while awake with a whole set of 8 pieces.
  bool hasFrame() const { return mBitmapBounds != nullptr && mTextureHandle.isValid(); }

private:
  TextureHandle mTextureHandle;
  // The profile's array (valid for the profile's life: a built array is never rebuilt).
  const RectI* mBitmapBounds = nullptr;
};

class GuiChunkedBitmapCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  GuiChunkedBitmapCtrl();
  ~GuiChunkedBitmapCtrl() override;
  DECLARE_CONOBJECT(GuiChunkedBitmapCtrl);
  static void initPersistFields();

  void onRender(Point2I offset, const RectI& updateRect) override;
  bool onWake() override;
  void onSleep() override;
  void setBitmap(const char* name);
  const ChunkedTextureHandle& getTexture() const { return mTexHandle; }

  // The destination of chunk (i, j) of a width x height picture with columns x rows chunks drawn
  // stretched into the region (at, size): the last column and row end on the region's edge.
  static RectI chunkRect(const Point2I& at, const Point2I& size, U32 width, U32 height,
                         U32 columns, U32 rows, U32 i, U32 j);

private:
  void renderRegion(const Point2I& at, const Point2I& size);

  StringTableEntry mBitmapName;
  bool mUseVariable = false;
  bool mTile = false;
  ChunkedTextureHandle mTexHandle;
};

class GuiFadeinBitmapCtrl : public GuiBitmapCtrl {
  typedef GuiBitmapCtrl Parent;

public:
  DECLARE_CONOBJECT(GuiFadeinBitmapCtrl);
  ~GuiFadeinBitmapCtrl() override;
  static void initPersistFields();

  void onRender(Point2I offset, const RectI& updateRect) override;
  bool onWake() override;
  void onPreRender() override;
  void onMouseDown(const GuiEvent& event) override;
  bool onKeyDown(const GuiEvent& event) override;
  bool isDone() const { return mDone; }

  // The black overlay's alpha `elapsed` ms after the wake; *done turns true after the sequence.
  static U8 overlayAlpha(U32 elapsed, S32 fadeinTime, S32 waitTime, S32 fadeoutTime, bool* done);

private:
  S32 mFadeinTime = 1000;
  S32 mWaitTime = 2000;
  S32 mFadeoutTime = 1000;
  bool mDone = false;
  U32 mWakeTime = 0;
};

class GuiAviBitmapCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  DECLARE_CONOBJECT(GuiAviBitmapCtrl);
  ~GuiAviBitmapCtrl() override;
  static void initPersistFields();

private:
  // Reached only through its field "done" (by offset), which the compiler does not see.
  [[maybe_unused]] bool mDone = true;
};

#endif
