// The extended bitmap control: its fields, the colour fade, the quad's geometry, texture matrix
// and blending, and its script methods.
#include "gui/guiBitmapExCtrl.h"

#include <math.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "graphics/dgl.h"
#include "graphics/textureHandle.h"
#include "graphics/wiigl.h"
#include "math/mathTypes.h"
#include "platform/platform.h"

// Draws a control's picture as one quad whose colour, blending, shape and texture coordinates can
// be changed by scripts and fields. The setters store values in members, and most then call
// setUpdate; the values take effect in the paint pass, where onRender runs renderQuad, which asks
// chooseImage for the texture, quadRect for the rectangle and loadTextureMatrix for the coordinate
// transform. A fade is only armed by setFadetoColor: onPreRender advances it frame by frame and
// writes mColor, which renderQuad uses as the tint. The script functions at the end parse text
// arguments and pass them to the same setters.
IMPLEMENT_CONOBJECT(GuiBitmapExCtrl);

// The device's blend factor codes, by their script names.
static const EnumTable::Enums kBlendFunctionEnums[] = {
    {0x0BE2, "BLEND"},
    {0x0BE1, "BLEND SRC"},
    {0x0BE0, "BLEND DST"},
    {0, "ZERO"},
    {1, "ONE"},
    {0x0300, "SRC COLOR"},
    {0x0301, "ONE MINUS SRC COLOR"},
    {0x0302, "SRC ALPHA"},
    {0x0303, "ONE MINUS SRC ALPHA"},
    {0x0304, "DST ALPHA"},
    {0x0305, "ONE MINUS DST ALPHA"},
    {0x0306, "DST COLOR"},
    {0x0307, "ONE MINUS DST COLOR"},
    {0x0308, "SRC ALPHA SATURATE"},
};
// The count must equal the number of rows in the table above, so a new row needs a higher number
// here.
const EnumTable gBlendFunctionType(14, kBlendFunctionEnums);

namespace {

// A script number truncated to an unsigned whole number, as a float: negative values give 0
// and values past the 32-bit range the largest one (no undefined conversion).
F32 wholeUnsigned(const char* text) {
  const F32 v = dAtof(text);
  // Written as a negated test so that a NaN, which fails every comparison, also gives 0.
  if (!(v > 0.0f))
    return 0.0f;
  // As a float this limit rounds up to 2^32. The largest float below it is 4294967040, so whatever
  // reaches the cast fits in 32 bits.
  if (v >= 4294967295.0f)
    return 4294967295.0f;
  return F32(U32(v));
}

F32 clamp01(F32 v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

GuiBitmapExCtrl::GuiBitmapExCtrl() = default;
GuiBitmapExCtrl::~GuiBitmapExCtrl() = default;

// Fields are registered by member offset, so a value set through one does not go through the
// setters: Angle is not wrapped as in setAngle, and Scale is not corrected as in setScale(x, y).
void GuiBitmapExCtrl::initPersistFields() {
  Parent::initPersistFields();
  typedef GuiBitmapExCtrl C;
  addGroup("Extended");
  addField("SrcBlend", TypeEnum, Offset(mSrcBlend, C), 1, &gBlendFunctionType);
  addField("DstBlend", TypeEnum, Offset(mDstBlend, C), 1, &gBlendFunctionType);
  addField("Angle", TypeF32, Offset(mAngle, C));
  addField("Flip", TypePoint2I, Offset(mFlip, C));
  addField("Pivot", TypePoint2I, Offset(mPivot, C));
  addField("Scale", TypePoint2F, Offset(mScale, C));
  addField("Color", TypeColorF, Offset(mColor, C));
  endGroup("Extended");
  addGroup("UV");
  addField("UVOffset", TypePoint2F, Offset(mUVOffset, C));
  addField("UVCenter", TypePoint2F, Offset(mUVCenter, C));
  addField("UVAngle", TypeF32, Offset(mUVAngle, C));
  addField("UVPivot", TypePoint2F, Offset(mUVPivot, C));
  addField("UVScale", TypePoint2F, Offset(mUVScale, C));
  endGroup("UV");
}

void GuiBitmapExCtrl::consoleInit() { registerScriptMethods(); }

// ---- Native operations ---------------------------------------------------------------------------

void GuiBitmapExCtrl::setAngle(F32 angle) {
  // fmodf keeps the sign and the fraction: 720 becomes 0 and -450 becomes -90.
  mAngle = fmodf(angle, 360.0f);
  setUpdate();
}

void GuiBitmapExCtrl::setFlip(S32 x, S32 y) {
  // Stored as 0 or 1 because getFlip packs x into bit 0 and y into bit 1; (5, -1) is kept as (1,
  // 1) and packs to 3.
  mFlip.set(x != 0, y != 0);
  setUpdate();
}

void GuiBitmapExCtrl::setPivot(S32 x, S32 y) {
  mPivot.set(x, y);
  setUpdate();
}

void GuiBitmapExCtrl::setScale(F32 x, F32 y) {
  // Each axis is corrected on its own: (0, 2.5) is stored as (1, 2.5).
  mScale.set(x > 0.0f ? x : 1.0f, y > 0.0f ? y : 1.0f);
  setUpdate();
}

void GuiBitmapExCtrl::setScale(const Point2F& scale) {
  mScale = scale;
  setUpdate();
}

void GuiBitmapExCtrl::setColor(const ColorF& color, bool markUpdate) {
  // A running fade is not stopped by this; its next step blends from the colour stored here.
  mColor = color;
  if (markUpdate)
    setUpdate();
}

void GuiBitmapExCtrl::addAlpha(F32 delta) {
  // The sum is clamped, not the change: 0.9 plus 0.25 gives 1. An alpha of 255 stored by the
  // script's setColor drops to 1 on the first call, even with a change of -1.
  mColor.alpha = clamp01(mColor.alpha + delta);
  setUpdate();
}

void GuiBitmapExCtrl::setFadetoColor(const ColorF& target, F32 speed) {
  // The fade starts from whatever mColor holds now, and a call during a fade restarts its progress
  // at 0. A speed of 0 stops a running fade and leaves the colour it had reached.
  mFadeTarget = target;
  mFadeSpeed = speed;
  mFadeProgress = 0.0f;
}

// ---- Life cycle and the fade ---------------------------------------------------------------------

bool GuiBitmapExCtrl::onWake() {
  // Reset before the parent's wake, so an old fade is gone even when waking fails. The colour it
  // had reached stays.
  mFadeSpeed = 0.0f;
  mFadeProgress = 0.0f;
  if (!Parent::onWake())
    return false;
  // Every wake makes the control active, including one that was made inactive before it slept.
  setActive(true);
  // Loads by name only when no normal image is held, so a texture that was kept through sleep or
  // set by handle is not replaced.
  if (!mTextureNormal.isValid())
    setBitmap(mBitmapName, false);
  return true;
}

void GuiBitmapExCtrl::onSleep() {
  if (Con::getBoolVariable("$pref::GUI::unloadResourcesOnSleep", false))
    mTextureNormal = TextureHandle();
  Parent::onSleep();
}

void GuiBitmapExCtrl::onPreRender() {
  // The guarded pointer becomes null when the object is deleted, which a plain `this` cannot show.
  // The test below must check it before reading mFadeSpeed, a member of the object that may be
  // gone.
  SimObjectPtr<GuiBitmapExCtrl> self(this);
  Parent::onPreRender();  // the script hook may delete the control
  if (self.isNull() || mFadeSpeed == 0.0f)
    return;
  const F32 t = clamp01(mFadeProgress + getDeltaTime() * mFadeSpeed);
  mFadeProgress = t;
  // Copying the target avoids rounding leftovers, and clearing the speed is what makes
  // isFadingtoColor turn false.
  if (t >= 1.0f) {
    mColor = mFadeTarget;
    mFadeSpeed = 0.0f;
    return;
  }
  // The blend starts from the colour of the previous frame, not from the one at the start, so it
  // closes in faster than a straight line. With progress growing by 0.25 a frame, a channel going
  // from 1 to 0 reads 0.75, 0.375, 0.09375 and then 0.
  const F32 s = 1.0f - t;
  mColor.red = mColor.red * s + mFadeTarget.red * t;
  mColor.green = mColor.green * s + mFadeTarget.green * t;
  mColor.blue = mColor.blue * s + mFadeTarget.blue * t;
  mColor.alpha = mColor.alpha * s + mFadeTarget.alpha * t;
}

// ---- Drawing -------------------------------------------------------------------------------------

RectI GuiBitmapExCtrl::quadRect(const Point2I& offset, const Point2I& extent, const Point2I& pivot,
                                const Point2F& scale) {
  const S32 hw = extent.x / 2, hh = extent.y / 2;  // toward zero: extents are not negative here
  const F32 ax = F32(offset.x + hw - pivot.x), ay = F32(offset.y + hh - pivot.y);
  // Both edges are scaled from the anchor and truncated separately; the width is their difference.
  // With offset 10, extent 100 and scale 2, pivot 0 gives an anchor of 60 and edges -40 and 160.
  // Pivot 50 moves the anchor to 10 and gives 10 and 210, so the left edge stays put.
  const S32 x0 = S32(ax + F32(pivot.x - hw) * scale.x);
  const S32 x1 = S32(ax + F32(pivot.x + hw) * scale.x);
  const S32 y0 = S32(ay + F32(pivot.y - hh) * scale.y);
  const S32 y1 = S32(ay + F32(pivot.y + hh) * scale.y);
  return RectI(x0, y0, x1 - x0, y1 - y0);
}

void GuiBitmapExCtrl::loadTextureMatrix() const {
  wiiglMatrixMode(GL_TEXTURE);
  wiiglLoadIdentity();
  // mUVCenter is not tested because its two translations cancel out when there is no turn or
  // scale.
  if (mUVAngle != 0.0f || mUVPivot.x != 0.0f || mUVPivot.y != 0.0f || mUVScale.x != 1.0f ||
      mUVScale.y != 1.0f) {
    // With right-hand multiplication the last call acts on a coordinate first. For centre 0.5,
    // scale 2 and no angle or pivot, u becomes (u + 0.5) x 2 - 0.5, so 0 maps to 0.5 and 1 to 2.5.
    wiiglTranslatef(-mUVCenter.x, -mUVCenter.y, 0.0f);
    wiiglScalef(mUVScale.x, mUVScale.y, 1.0f);
    wiiglRotatef(mUVAngle, 0.0f, 0.0f, 1.0f);
    wiiglTranslatef(mUVCenter.x, mUVCenter.y, 0.0f);
    wiiglTranslatef(-mUVPivot.x, mUVPivot.y, 0.0f);
  }
  wiiglMatrixMode(GL_MODELVIEW);
}

TextureObject* GuiBitmapExCtrl::chooseImage() {
  // Indexed by the state byte, so the order must follow the State values 0 to 3.
  TextureHandle* own[4] = {&mTextureNormal, &mTextureHilight, &mTextureOn, &mTextureInactive};
  TextureHandle* pick = &mTextureNormal;
  // setState accepts any byte, so the range test protects the array index; a state of 7 falls back
  // to the normal image.
  if (mState >= 1 && mState <= 3 && own[mState]->isValid())
    pick = own[mState];
  // Points at a handle member of this object, not at the texture, so the pointer stays good when
  // that handle is cleared or replaced.
  mCurrent = pick;
  return pick->isValid() ? pick->getObject() : nullptr;
}

void GuiBitmapExCtrl::renderQuad(Point2I offset, const RectI& updateRect) {
  if (TextureObject* texture = chooseImage()) {
    const RectI dst = quadRect(offset, mBounds.extent, mPivot, mScale);
    wiiglDisable(GL_LIGHTING);
    wiiglEnable(GL_TEXTURE_2D);
    wiiglBindTexture(GL_TEXTURE_2D, texture->glName);
    // Modulate multiplies the texture by the current colour, which is how mColor tints the
    // picture.
    wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    wiiglEnable(GL_BLEND);
    wiiglBlendFunc(GLenum(mSrcBlend), GLenum(mDstBlend));
    Point2I size(S32(texture->bitmapWidth), S32(texture->bitmapHeight));
    if (mWrap) {
      // The source rectangle takes the control's size, so the picture repeats instead of
      // stretching: a 64-pixel image in a 256-pixel control shows four times at scale 1. This
      // needs the repeat mode set below.
      size = mBounds.extent;
      wiiglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
      wiiglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    dglSetBitmapModulation(mColor);
    loadTextureMatrix();
    // The offset counts image pixels and loses its fraction: 10.9 starts at 10.
    const RectI src(S32(mUVOffset.x), S32(mUVOffset.y), size.x, size.y);
    dglDrawBitmapStretchSRBlended(texture, dst, src, getFlip(), mAngle);
    // No later draw inherits this control's texture transform.
    wiiglMatrixMode(GL_TEXTURE);
    wiiglLoadIdentity();
    wiiglMatrixMode(GL_MODELVIEW);
    if (mWrap) {
      // Wrap modes belong to the texture object, which other controls may share, so clamping is
      // put back. Binding again makes sure the calls reach this texture, whatever the draw left
      // bound.
      wiiglBindTexture(GL_TEXTURE_2D, texture->glName);
      wiiglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
      wiiglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    }
  }
  // The border follows the control's own rectangle, not the scaled or turned quad, and is drawn
  // even when there is no image.
  if (mProfile && mProfile->mBorder != 0)
    dglDrawRect(RectI(offset, mBounds.extent), mProfile->mBorderColor);
  renderChildControls(offset, updateRect);
}

void GuiBitmapExCtrl::onRender(Point2I offset, const RectI& updateRect) {
  renderQuad(offset, updateRect);
}

// ---- Script methods ------------------------------------------------------------------------------

namespace {

// The cast is unchecked and relies on these functions being registered only in this class's
// namespace.
GuiBitmapExCtrl* ex(SimObject* object) { return static_cast<GuiBitmapExCtrl*>(object); }

void exSetBitmap(SimObject* o, S32, const char** argv) { ex(o)->setBitmap(argv[2], false); }
void exSetValue(SimObject* o, S32, const char** argv) {
  ex(o)->setValue(dAtoi(argv[2]), dAtoi(argv[3]));
}
F32 exGetAngle(SimObject* o, S32, const char**) { return ex(o)->getAngle(); }
// Scripts get one packed number although setFlip takes two: setFlip(0, 1) reads back as 2.
S32 exGetFlip(SimObject* o, S32, const char**) { return S32(ex(o)->getFlip()); }
const char* exGetPivot(SimObject* o, S32, const char**) {
  // The console owns this buffer, so the text outlives the call. Two 32-bit numbers need at most
  // 24 bytes with the space and terminator.
  char* buffer = Con::getReturnBuffer(32);
  dSprintf(buffer, 32, "%d %d", ex(o)->getPivot().x, ex(o)->getPivot().y);
  return buffer;
}
const char* exGetScale(SimObject* o, S32, const char**) {
  char* buffer = Con::getReturnBuffer(32);
  dSprintf(buffer, 32, "%f %f", ex(o)->getScale().x, ex(o)->getScale().y);
  return buffer;
}
const char* exGetColor(SimObject* o, S32, const char**) {
  const ColorF& c = ex(o)->getColor();
  char* buffer = Con::getReturnBuffer(64);
  dSprintf(buffer, 64, "%f %f %f %f", c.red, c.green, c.blue, c.alpha);
  return buffer;
}
const char* exGetAlpha(SimObject* o, S32, const char**) {
  char* buffer = Con::getReturnBuffer(32);
  dSprintf(buffer, 32, "%f", ex(o)->getColor().alpha);
  return buffer;
}
void exSetAngle(SimObject* o, S32, const char** argv) { ex(o)->setAngle(dAtof(argv[2])); }
void exSetFlip(SimObject* o, S32, const char** argv) {
  ex(o)->setFlip(dAtoi(argv[2]), dAtoi(argv[3]));
}
void exSetPivot(SimObject* o, S32, const char** argv) {
  ex(o)->setPivot(dAtoi(argv[2]), dAtoi(argv[3]));
}
void exSetScale(SimObject* o, S32, const char** argv) {
  ex(o)->setScale(dAtof(argv[2]), dAtof(argv[3]));
}
// Each value becomes a whole number: 0.5 is 0, 255 stays 255 (clamped only when drawn).
void exSetColor(SimObject* o, S32, const char** argv) {
  const ColorF c = {wholeUnsigned(argv[2]), wholeUnsigned(argv[3]), wholeUnsigned(argv[4]),
                    wholeUnsigned(argv[5])};
  ex(o)->setColor(c, false);
}
void exAddAlpha(SimObject* o, S32, const char** argv) { ex(o)->addAlpha(dAtof(argv[2])); }

}  // namespace

void GuiBitmapExCtrl::registerScriptMethods() {
  // The first two under the lower-case name: namespaces are interned without regard to case.
  Con::addCommand("guiBitmapExCtrl", "setBitmap", exSetBitmap, "guiBitmapExCtrl.setBitmap(blah)",
                  3, 3);
  Con::addCommand("guiBitmapExCtrl", "setValue", exSetValue,
                  "guiBitmapExCtrl.setValue(xAxis, yAxis)", 4, 4);
  const char* ns = "GuiBitmapExCtrl";
  Con::addCommand(ns, "getAngle", exGetAngle, "guiBitmapExCtrl.getAngle()", 2, 2);
  Con::addCommand(ns, "getFlip", exGetFlip, "guiBitmapExCtrl.getFlip()", 2, 2);
  Con::addCommand(ns, "getPivot", exGetPivot, "guiBitmapExCtrl.getPivot()", 2, 2);
  Con::addCommand(ns, "getScale", exGetScale, "guiBitmapExCtrl.getScale()", 2, 2);
  Con::addCommand(ns, "getColor", exGetColor, "guiBitmapExCtrl.getColor()", 2, 2);
  Con::addCommand(ns, "getAlpha", exGetAlpha, "guiBitmapExCtrl.getAlpha()", 2, 2);
  Con::addCommand(ns, "setAngle", exSetAngle, "guiBitmapExCtrl.setAngle(angle)", 3, 3);
  Con::addCommand(ns, "setFlip", exSetFlip, "guiBitmapExCtrl.setFlip(xAxis, yAxis)", 4, 4);
  Con::addCommand(ns, "setPivot", exSetPivot, "guiBitmapExCtrl.setPivot(xAxis, yAxis)", 4, 4);
  Con::addCommand(ns, "setScale", exSetScale, "guiBitmapExCtrl.setScale(xAxis, yAxis)", 4, 4);
  Con::addCommand(ns, "setColor", exSetColor,
                  "guiBitmapExCtrl.setColor(red, green, blue, alpha)", 6, 6);
  Con::addCommand(ns, "addAlpha", exAddAlpha, "guiBitmapExCtrl.addAlpha(alpha)", 3, 3);
}

ConsoleMethod(GuiBitmapExCtrl, setFadetoColor, void, 7, 7, "") {
  // Parsed as plain floats, unlike the script's setColor, so a target of 0.5 stays 0.5.
  const ColorF target = {dAtof(argv[2]), dAtof(argv[3]), dAtof(argv[4]), dAtof(argv[5])};
  object->setFadetoColor(target, dAtof(argv[6]));
}

ConsoleMethod(GuiBitmapExCtrl, isFadingtoColor, bool, 2, 2, "") {
  return object->isFadingtoColor();
}
