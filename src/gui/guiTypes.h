// Shared GUI types: the event record the canvas hands to controls, control profiles, cursors and
// the console type `TypeGuiProfile`.
//
// `GuiControlProfile` holds the look that many controls share. It is counted: the first reference
// (`incRefCount` from 0) loads the font ("fontType"/"fontSize", character set 0, from the cache
// folder "$GUI::fontCacheDirectory") and the bitmap (texture kind 1, which keeps the `GBitmap` the
// bitmap array is cut from); the last release drops both. The bitmap array, once built, stays for
// the profile's life. A new profile copies every field but "mouseOverSelected" from
// "GuiDefaultProfile" when that exists; the copy is made once, at construction.
//
// `GuiCursor` names a pointer image; its texture loads at the first draw and stays.
//
// `TypeGuiProfile` fields hold one profile pointer and one reference on it: setting the field to
// a name takes that profile (or "GuiDefaultProfile" when the name is no profile) and moves the
// reference; with neither profile the field is left empty and holds no reference.
//
// Main thread only.
#ifndef KALVO_GUI_GUITYPES_H
#define KALVO_GUI_GUITYPES_H

#include "console/simBase.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "core/tVector.h"
#include "graphics/textureHandle.h"
#include "math/mPoint.h"
#include "math/mRect.h"
#include "platform/types.h"

class GFont;
class AudioProfile;

// Filled by the canvas from the latest input; read by every control handler.
struct GuiEvent {
  U16 ascii = 0;
  U8 modifier = 0;
  U8 keyCode = 0;
  Point2I mousePoint = Point2I(0, 0);  // screen pixels
  U8 mouseClickCount = 0;
  U8 channel = 0;  // pointer channel 0-3
};

class GuiControlProfile : public SimObject {
  typedef SimObject Parent;

public:
  GuiControlProfile();
  ~GuiControlProfile() override;
  DECLARE_CONOBJECT(GuiControlProfile);
  static void initPersistFields();
  bool onAdd() override;
  // No control keeps the profile once it is removed (GuiControl::forgetProfile).
  void onRemove() override;

  void incRefCount();
  void decRefCount();
  S32 getRefCount() const { return mRefCount; }
  // The number of pieces, cutting the array from the kept bitmap first when it is empty; 0
  // without a bitmap or when the separator colour cannot be read.
  S32 constructBitmapArray();

  // Fields, in declaration order.
  bool mTabable = false;
  bool mCanKeyFocus = false;
  bool mMouseOverSelected = false;
  bool mModal = false;
  bool mOpaque = false;
  ColorI mFillColor = {0, 0, 0, 0};
  ColorI mFillColorHL = {0, 0, 0, 0};
  ColorI mFillColorNA = {0, 0, 0, 0};
  S32 mBorder = 0;
  S32 mBorderThickness = 1;
  ColorI mBorderColor = {0, 0, 0, 0};
  ColorI mBorderColorHL = {0, 0, 0, 0};
  ColorI mBorderColorNA = {0, 0, 0, 0};
  ColorI mBevelColorHL = {0, 0, 0, 0};
  ColorI mBevelColorLL = {0, 0, 0, 0};
  StringTableEntry mFontType = nullptr;
  S32 mFontSize = 0;
  S32 mFontCharset = 0;
  ColorI mFontColors[10] = {};
  S32 mAlignment = 0;  // 0 left, 1 right, 2 center
  Point2I mTextOffset = Point2I(0, 0);
  bool mAutoSizeWidth = false;
  bool mAutoSizeHeight = false;
  bool mReturnTab = false;
  bool mNumbersOnly = false;
  ColorI mCursorColor = {0, 0, 0, 0};
  StringTableEntry mBitmapName = nullptr;
  AudioProfile* mSoundButtonDown = nullptr;
  AudioProfile* mSoundButtonOver = nullptr;
  AudioProfile* mSoundEaseIn = nullptr;
  AudioProfile* mSoundEaseOut = nullptr;
  SimObjectPtr<GuiControlProfile> mProfileForChildren;

  // Present only while referenced.
  Resource<GFont> mFont;
  TextureHandle mTextureHandle;
  Vector<RectI> mBitmapArrayRects;

  static StringTableEntry sFontCacheDirectory;

private:
  S32 mRefCount = 0;
};

class GuiCursor : public SimObject {
  typedef SimObject Parent;

public:
  GuiCursor();
  ~GuiCursor() override;
  DECLARE_CONOBJECT(GuiCursor);
  static void initPersistFields();
  bool onAdd() override;
  void onRemove() override;

  // Draws the image for a pointer at `position` (screen pixels) turned by `angle` degrees; the
  // texture loads on the first call. Nothing without a bitmap.
  void render(const Point2I& position, F32 angle);
  const Point2I& getHotSpot() const { return mHotSpot; }
  const Point2I& getExtent() const { return mExtent; }

  Point2I mHotSpot = Point2I(0, 0);
  Point2F mRenderOffset = Point2F(0.0f, 0.0f);
  StringTableEntry mBitmapName = nullptr;

private:
  Point2I mExtent = Point2I(1, 1);
  TextureHandle mTextureHandle;
};

// Cuts a bitmap into its array of pieces (see GuiControlProfile::constructBitmapArray): pixel
// (0, 0) is the separator colour; a row of pieces starts at each row whose column-0 pixel is not
// the separator, pieces run left to right between separator pixels, each as tall as the run of
// non-separator pixels below its left column, and the next row is looked for below the first
// separator row met in column 0. Fills `rects` (emptied first) and returns their count; -1 when
// the separator colour cannot be read (rects left empty).
class GBitmap;
S32 guiCutBitmapArray(const GBitmap* bitmap, Vector<RectI>& rects);

extern S32 TypeGuiProfile;  // GuiControlProfile*, counted (see above)

// Reference-moving assignment of a profile pointer, as a `TypeGuiProfile` field does it: nothing
// when unchanged, otherwise the old loses and the new gains a reference.
void guiAssignProfile(GuiControlProfile** slot, GuiControlProfile* profile);

#endif
