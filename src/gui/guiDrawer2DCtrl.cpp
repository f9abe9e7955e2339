// The 2D drawer: its picture, the scroll offset, the tiled and the spun draw, and the script
// methods.
#include "gui/guiDrawer2DCtrl.h"

#include "gui/guiBitmapCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "graphics/dgl.h"
#include "math/mathTypes.h"
#include "platform/platform.h"

// Draws one picture inside a control, repeated as scrolling tiles or placed once with scale and
// rotation; mWrap chooses between them on each render. The picture arrives by name or as a ready
// handle and is held in mTextureHandle, which onSleep releases and onWake loads again from the
// stored name. Scripts move the tiles through setValue, whose result onRender reduces to the size
// of the picture.
IMPLEMENT_CONOBJECT(GuiDrawer2DCtrl);

namespace {

const TextureHandleType kDrawerTextureKind = 0;

// Adding 256 while negative, then the remainder, in one step.
S32 wrap256(S32 v) { return S32(((v % 256) + 256) % 256); }

}  // namespace

GuiDrawer2DCtrl::GuiDrawer2DCtrl() { mBitmapName = StringTable->insert(""); }
GuiDrawer2DCtrl::~GuiDrawer2DCtrl() = default;

// Runs when a script assigns the field, so the texture follows the name at once instead of waiting
// for the next wake.
bool GuiDrawer2DCtrl::setBitmapField(void* obj, const char* data) {
  static_cast<GuiDrawer2DCtrl*>(obj)->setBitmap(data, false);
  return false;  // setBitmap stored the name
}

void GuiDrawer2DCtrl::initPersistFields() {
  Parent::initPersistFields();
  typedef GuiDrawer2DCtrl C;
  addGroup("Misc");
  addProtectedField("bitmap", TypeFilename, Offset(mBitmapName, C), &setBitmapField,
                    &defaultProtectedGetFn);
  addField("PositionBitmap", TypePoint2I, Offset(mPositionBitmap, C));
  addField("ScaleBitmap", TypePoint2F, Offset(mScaleBitmap, C));
  addField("wrap", TypeBool, Offset(mWrap, C));
  addField("spin", TypeF32, Offset(mSpin, C));
  endGroup("Misc");
}

void GuiDrawer2DCtrl::resizeToPicture() {
  if (!mTextureHandle.isValid())
    return;
  mBounds.extent.set(S32(mTextureHandle.getWidth()), S32(mTextureHandle.getHeight()));
  // The parent has not changed size, so its extent is passed as both the old and the new one.
  if (GuiControl* parent = getParent())
    parentResized(parent->getExtent(), parent->getExtent());
}

// A null name counts as empty, and an empty name drops the current texture.
void GuiDrawer2DCtrl::setBitmap(const char* name, bool resize) {
  mBitmapName = StringTable->insert(name ? name : "");
  if (mBitmapName[0]) {
    mTextureHandle.set(mBitmapName, kDrawerTextureKind, true);
    if (resize)
      resizeToPicture();
  } else {
    mTextureHandle = TextureHandle();
  }
  setUpdate();
}

// Leaves mBitmapName alone, so a picture given this way lasts until the control sleeps; onWake
// then goes by the name again.
void GuiDrawer2DCtrl::setBitmap(const TextureHandle& handle, bool resize) {
  mTextureHandle = handle;
  if (resize)
    resizeToPicture();
}

// With a 64 x 32 picture, (300, -50) becomes (332, -34) and is stored as (76, 222). onRender then
// shifts the tiles by 76 mod 64 = 12 and 222 mod 32 = 30.
void GuiDrawer2DCtrl::setValue(S32 x, S32 y) {
  if (mTextureHandle.isValid()) {
    x += S32(mTextureHandle.getWidth() / 2);
    y += S32(mTextureHandle.getHeight() / 2);
  }
  mWrapOffset.set(wrap256(x), wrap256(y));
}

bool GuiDrawer2DCtrl::onWake() {
  if (!Parent::onWake())
    return false;
  setActive(true);
  setBitmap(mBitmapName, false);
  return true;
}

void GuiDrawer2DCtrl::onSleep() {
  mTextureHandle = TextureHandle();
  Parent::onSleep();
}

void GuiDrawer2DCtrl::inspectPostApply() {
  Parent::inspectPostApply();
  // Only a control with both sides 0 takes the picture's size, so an extent that was set on
  // purpose is kept.
  if (!mWrap && mBounds.extent.x == 0 && mBounds.extent.y == 0 && mTextureHandle.isValid())
    mBounds.extent.set(S32(mTextureHandle.getWidth()), S32(mTextureHandle.getHeight()));
}

void GuiDrawer2DCtrl::tileCounts(const Point2I& extent, U32 w, U32 h, S32* columns, S32* rows) {
  // The bitmap control's tiling rule, which is this one.
  GuiBitmapCtrl::tileCounts(extent, w, h, columns, rows);
}

// For a 64 x 32 picture at (10, 10) with scale 2, the result is 128 x 64 at (-54, -22). Its right
// edge is at 74 = 10 + 64, where the unscaled picture would end too.
RectI GuiDrawer2DCtrl::spinRect(const Point2I& at, U32 w, U32 h, const Point2F& scale) {
  const F32 fw = F32(w), fh = F32(h);
  const F32 sw = scale.x * fw, sh = scale.y * fh;
  return RectI(S32(F32(at.x) - (sw - fw)), S32(F32(at.y) - (sh - fh)), S32(sw), S32(sh));
}

void GuiDrawer2DCtrl::onRender(Point2I offset, const RectI& updateRect) {
  TextureObject* texture = mTextureHandle.getObject();
  if (texture) {
    dglClearBitmapModulation();
    const U32 w = texture->bitmapWidth, h = texture->bitmapHeight;
    if (mWrap) {
      S32 columns, rows;
      tileCounts(mBounds.extent, w, h, &columns, &rows);
      // Also guards the remainders below: a picture with a zero side yields no tiles, so w and h
      // are not 0 there.
      if (columns > 0 && rows > 0) {
        const S32 sx = S32(U32(mWrapOffset.x) % w), sy = S32(U32(mWrapOffset.y) % h);
        const RectI src(0, 0, S32(w), S32(h));
        for (S32 r = 0; r < rows; r++)
          for (S32 c = 0; c < columns; c++)
            dglDrawBitmapStretchSR(texture,
                                   RectI(offset.x + S32(w) * c - sx, offset.y + S32(h) * r - sy,
                                         S32(w), S32(h)),
                                   src);
      }
    } else {
      const Point2I at(offset.x + mPositionBitmap.x, offset.y + mPositionBitmap.y);
      const RectI dst = spinRect(at, w, h, mScaleBitmap);
      // The pivot is given relative to the destination rectangle: half its width across and its
      // full height down.
      dglDrawBitmapRotated(texture, dst, RectI(0, 0, S32(w), S32(h)), GFlip_None, mSpin,
                           Point2I(dst.extent.x / 2, dst.extent.y));
    }
  }
  // The outline comes after the picture so that it lies over it, and the children follow on top of
  // both.
  if (!texture || (mProfile && mProfile->mBorder != 0))
    dglDrawRect(RectI(offset, mBounds.extent), mProfile ? mProfile->mBorderColor : ColorI{});
  renderChildControls(offset, updateRect);
}

ConsoleMethod(GuiDrawer2DCtrl, setValue, void, 4, 4, "") {
  object->setValue(dAtoi(argv[2]), dAtoi(argv[3]));
}

ConsoleMethod(GuiDrawer2DCtrl, setBitmap, void, 3, 3, "") { object->setBitmap(argv[2], false); }
