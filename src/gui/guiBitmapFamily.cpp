// The background, bitmap-border, chunked, fade-in and movie-stub controls.
#include "gui/guiBitmapFamily.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "graphics/dgl.h"
#include "platform/platform.h"

// Gives the smaller bitmap controls their drawing and their wake and sleep steps. The border and
// chunked controls take their texture in onWake, draw from it in onRender and let it go in onSleep
// only when the unload preference is set. The fade-in control adds a clock to its parent: onWake
// stamps the time, onPreRender keeps asking for redraws, and onRender turns the elapsed time into
// the opacity of a black cover, setting mDone at the end. Mouse and key presses on it are handed
// to the script.
IMPLEMENT_CONOBJECT(GuiBackgroundCtrl);
IMPLEMENT_CONOBJECT(GuiBitmapBorderCtrl);
IMPLEMENT_CONOBJECT(GuiChunkedBitmapCtrl);
IMPLEMENT_CONOBJECT(GuiFadeinBitmapCtrl);
IMPLEMENT_CONOBJECT(GuiAviBitmapCtrl);

namespace {
// Read at each sleep, so a changed preference counts from the next one; when unset, textures are
// kept.
bool unloadOnSleep() { return Con::getBoolVariable("$pref::GUI::unloadResourcesOnSleep", false); }
}  // namespace

// ---- Background ----------------------------------------------------------------------------------

GuiBackgroundCtrl::~GuiBackgroundCtrl() = default;

void GuiBackgroundCtrl::onRender(Point2I offset, const RectI& updateRect) {
  // The parent's drawing is not called, so what shows comes from the children.
  renderChildControls(offset, updateRect);
}

// ---- Bitmap border -------------------------------------------------------------------------------

GuiBitmapBorderCtrl::~GuiBitmapBorderCtrl() = default;

bool GuiBitmapBorderCtrl::onWake() {
  if (!Parent::onWake())
    return false;
  if (!mTextureHandle.isValid())
    mTextureHandle = mProfile->mTextureHandle;
  // onRender reads pieces 0 to 7, so a profile with fewer than PieceCount must not get as far as
  // setting mBitmapBounds.
  if (mProfile->constructBitmapArray() < PieceCount) {
    // Not a frame: stay awake and draw only the children; hold nothing of the profile's.
    mTextureHandle = TextureHandle();
    mBitmapBounds = nullptr;
    return true;
  }
  // Borrowed from the profile's array, not copied, so it is good only while that array stays as it
  // is. onSleep clears it whatever the preference says, and the next wake fetches it again.
  mBitmapBounds = mProfile->mBitmapArrayRects.address();
  return true;
}

void GuiBitmapBorderCtrl::onSleep() {
  if (unloadOnSleep())
    mTextureHandle = TextureHandle();
  mBitmapBounds = nullptr;
  Parent::onSleep();
}

void GuiBitmapBorderCtrl::onRender(Point2I offset, const RectI& updateRect) {
  renderChildControls(offset, updateRect);
  if (!hasFrame())
    return;
  // Drawing the children can leave another clip rectangle behind, so it is set again before the
  // frame.
  dglSetClipRect(updateRect);
  const RectI* b = mBitmapBounds;
  // The profile's picture must supply its pieces in this order: top left, top right, top, left,
  // right, bottom left, bottom, bottom right.
  const RectI &tl = b[0], &tr = b[1], &t = b[2], &l = b[3], &r = b[4], &bl = b[5], &bm = b[6],
              &br = b[7];
  const S32 x = offset.x, y = offset.y, w = mBounds.extent.x, h = mBounds.extent.y;
  if (mProfile->mOpaque)
    dglDrawRectFill(RectI(x + l.extent.x, y + t.extent.y, w - (l.extent.x + r.extent.x),
                          h - (t.extent.y + bm.extent.y)),
                    mProfile->mFillColor);
  TextureObject* tex = mTextureHandle.getObject();
  // Clears any tint left by earlier drawing, which would otherwise colour the frame.
  dglClearBitmapModulation();
  dglDrawBitmapSR(tex, Point2I(x, y), tl);
  dglDrawBitmapSR(tex, Point2I(x + w - tr.extent.x, y), tr);
  // The edge fills the gap between the corners: a control 200 wide with 8-pixel corners gets a
  // 184-pixel strip. The source leaves out one pixel at each end, so a 16-pixel piece is stretched
  // from its middle 14 and must be wider than 2 to have any source.
  dglDrawBitmapStretchSR(tex, RectI(x + tl.extent.x, y, w - tl.extent.x - tr.extent.x, t.extent.y),
                         RectI(t.point.x + 1, t.point.y, t.extent.x - 2, t.extent.y));
  dglDrawBitmapStretchSR(tex, RectI(x, y + tl.extent.y, l.extent.x, h - tl.extent.y - bl.extent.y),
                         RectI(l.point.x, l.point.y + 1, l.extent.x, l.extent.y - 2));
  dglDrawBitmapStretchSR(
      tex, RectI(x + w - r.extent.x, y + tr.extent.y, r.extent.x, h - tr.extent.y - br.extent.y),
      RectI(r.point.x, r.point.y + 1, r.extent.x, r.extent.y - 2));
  // Bottom pieces are placed by their own heights, so they may differ in size from the top ones.
  dglDrawBitmapSR(tex, Point2I(x, y + h - bl.extent.y), bl);
  dglDrawBitmapSR(tex, Point2I(x + w - br.extent.x, y + h - br.extent.y), br);
  dglDrawBitmapStretchSR(
      tex, RectI(x + bl.extent.x, y + h - bm.extent.y, w - bl.extent.x - br.extent.x, bm.extent.y),
      RectI(bm.point.x + 1, bm.point.y, bm.extent.x - 2, bm.extent.y));
}

// ---- Chunked bitmap ------------------------------------------------------------------------------

GuiChunkedBitmapCtrl::GuiChunkedBitmapCtrl() { mBitmapName = StringTable->insert(""); }

GuiChunkedBitmapCtrl::~GuiChunkedBitmapCtrl() = default;

void GuiChunkedBitmapCtrl::initPersistFields() {
  Parent::initPersistFields();
  typedef GuiChunkedBitmapCtrl C;
  addGroup("Misc");
  addField("bitmap", TypeFilename, Offset(mBitmapName, C));
  addField("useVariable", TypeBool, Offset(mUseVariable, C));
  addField("tile", TypeBool, Offset(mTile, C));
  endGroup("Misc");
}

bool GuiChunkedBitmapCtrl::onWake() {
  if (!Parent::onWake())
    return false;
  if (!mTexHandle.isValid()) {
    // A variable is read only when a wake has to load; later changes to it are not followed while
    // a picture is held.
    const char* name = mUseVariable ? getVariable() : mBitmapName;
    mTexHandle = ChunkedTextureHandle(name);
  }
  return true;
}

void GuiChunkedBitmapCtrl::onSleep() {
  if (unloadOnSleep() && mTexHandle.isValid())
    mTexHandle = ChunkedTextureHandle();
  Parent::onSleep();
}

void GuiChunkedBitmapCtrl::setBitmap(const char* name) {
  // Remembered first because onSleep clears mAwake.
  const bool awake = mAwake;
  if (awake)
    onSleep();
  // Null counts as the empty name, and interning gives a pointer that outlives the caller's text.
  mBitmapName = StringTable->insert(name ? name : "");
  if (awake)
    onWake();
  setUpdate();
}

// Gives the screen rectangle of one chunk. An inner right edge uses the same sum as the next
// chunk's left edge, so neighbours meet without gaps. A 600-pixel image drawn 300 wide at x = 10
// gives chunks at 10, 138 and 266 with widths 128, 128 and 44. Width and height must not be 0,
// since both are divisors.
RectI GuiChunkedBitmapCtrl::chunkRect(const Point2I& at, const Point2I& size, U32 width,
                                      U32 height, U32 columns, U32 rows, U32 i, U32 j) {
  enum { Chunk = ChunkedTextureObject::PieceSize };
  const F32 sx = F32(size.x) / F32(width), sy = F32(size.y) / F32(height);
  const S32 left = S32(F32(at.x) + sx * F32(Chunk * i));
  const S32 top = S32(F32(at.y) + sy * F32(Chunk * j));
  // Chunks are 256 wide except the last column's remainder (likewise for rows).
  const U32 cw = i + 1 < columns ? U32(Chunk) : width - Chunk * i;
  const U32 chh = j + 1 < rows ? U32(Chunk) : height - Chunk * j;
  // The last column ends exactly at the region's right edge, so rounding leaves no uncovered
  // strip.
  const S32 w = i + 1 == columns ? at.x + size.x - left
                                 : S32(F32(at.x) + sx * F32(Chunk * i + cw)) - left;
  const S32 h = j + 1 == rows ? at.y + size.y - top
                              : S32(F32(at.y) + sy * F32(Chunk * j + chh)) - top;
  return RectI(left, top, w, h);
}

void GuiChunkedBitmapCtrl::renderRegion(const Point2I& at, const Point2I& size) {
  const U32 columns = mTexHandle.getTextureCountWidth(), rows = mTexHandle.getTextureCountHeight();
  const U32 width = mTexHandle.getWidth(), height = mTexHandle.getHeight();
  // Keeps chunkRect from dividing by 0.
  if (columns == 0 || rows == 0 || width == 0 || height == 0)
    return;
  dglSetBitmapModulation(ColorF{1.0f, 1.0f, 1.0f, 1.0f});
  for (U32 i = 0; i < columns; i++)
    for (U32 j = 0; j < rows; j++) {
      TextureHandle piece = mTexHandle.getSubTexture(i, j);
      // A chunk without a texture is skipped, and the others still draw in their own places.
      if (TextureObject* tex = piece.getObject())
        dglDrawBitmapStretch(tex, chunkRect(at, size, width, height, columns, rows, i, j),
                             GFlip_None, 0.0f);
    }
}

void GuiChunkedBitmapCtrl::onRender(Point2I offset, const RectI& updateRect) {
  if (!mTexHandle.isValid()) {
    Parent::onRender(offset, updateRect);
    return;
  }
  if (!mTile) {
    renderRegion(offset, mBounds.extent);
  } else {
    const S32 w = S32(mTexHandle.getWidth()), h = S32(mTexHandle.getHeight());
    if (w > 0 && h > 0)  // a 0-sized picture would never advance
      for (S32 y = 0; y < mBounds.extent.y; y += h)
        for (S32 x = 0; x < mBounds.extent.x; x += w)
          renderRegion(Point2I(offset.x + x, offset.y + y), Point2I(w, h));
  }
  renderChildControls(offset, updateRect);
}

ConsoleMethod(GuiChunkedBitmapCtrl, setBitmap, void, 3, 3, "") { object->setBitmap(argv[2]); }

// ---- Fade-in bitmap ------------------------------------------------------------------------------

GuiFadeinBitmapCtrl::~GuiFadeinBitmapCtrl() = default;

void GuiFadeinBitmapCtrl::initPersistFields() {
  Parent::initPersistFields();
  typedef GuiFadeinBitmapCtrl C;
  addField("fadeinTime", TypeS32, Offset(mFadeinTime, C));
  addField("waitTime", TypeS32, Offset(mWaitTime, C));
  addField("fadeoutTime", TypeS32, Offset(mFadeoutTime, C));
  addField("done", TypeBool, Offset(mDone, C));
}

bool GuiFadeinBitmapCtrl::onWake() {
  if (!Parent::onWake())
    return false;
  // Stamped at every successful wake, so the whole sequence runs again each time the control is
  // shown.
  mWakeTime = Platform::getRealMilliseconds();
  mDone = false;
  return true;
}

void GuiFadeinBitmapCtrl::onPreRender() {
  Parent::onPreRender();
  // The cover depends on time alone, so without a redraw mark on every frame the fade would stand
  // still.
  setUpdate();
}

// Maps elapsed milliseconds to the black cover's opacity. With times 1000, 2000 and 1000, it gives
// 191 at 250, 0 at 1500, 127 at 3500, and 255 with `done` set from 4000 on. `done` is only ever
// set here; onWake clears it.
U8 GuiFadeinBitmapCtrl::overlayAlpha(U32 elapsed, S32 fadeinTime, S32 waitTime, S32 fadeoutTime,
                                     bool* done) {
  // Compared in 64 bits so that large or negative times never wrap.
  const S64 e = S64(elapsed), in = fadeinTime, wait = waitTime, out = fadeoutTime;
  // Since e is never negative, this branch implies that the fade-in time is above 0, so the
  // division is sound. The fade-out branch holds in the same way.
  if (e < in)
    return U8(S32(255.0f - 255.0f * F32(e) / F32(in)));
  if (e < in + wait)
    return 0;
  if (e < in + wait + out)
    return U8(S32(255.0f * F32(e - in - wait) / F32(out)));
  *done = true;
  // With no fade-out the picture stays uncovered at the end; otherwise it stays black.
  return fadeoutTime != 0 ? 255 : 0;
}

void GuiFadeinBitmapCtrl::onRender(Point2I offset, const RectI& updateRect) {
  // Drawn first so that the cover lies over the picture.
  Parent::onRender(offset, updateRect);
  const U32 elapsed = Platform::getRealMilliseconds() - mWakeTime;
  const U8 alpha = overlayAlpha(elapsed, mFadeinTime, mWaitTime, mFadeoutTime, &mDone);
  dglDrawRectFill(offset, offset + mBounds.extent, ColorI{0, 0, 0, alpha});
}

void GuiFadeinBitmapCtrl::onMouseDown(const GuiEvent&) { Con::executef(this, 1, "click"); }

bool GuiFadeinBitmapCtrl::onKeyDown(const GuiEvent&) {
  // The script may do anything to the control, so no member is touched after the call; true
  // reports the key as handled.
  Con::executef(this, 1, "click");
  return true;
}

// ---- Movie stub ----------------------------------------------------------------------------------

GuiAviBitmapCtrl::~GuiAviBitmapCtrl() = default;

void GuiAviBitmapCtrl::initPersistFields() {
  Parent::initPersistFields();
  addGroup("Misc");
  addField("done", TypeBool, Offset(mDone, GuiAviBitmapCtrl));
  endGroup("Misc");
}
