// The four HUD controls (guiHudControls.h).
#include "kalvo/gui/guiHudControls.h"

#include <math.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "console/simSet.h"
#include "game/gameConnection.h"
#include "game/objects/shapeBase.h"
#include "graphics/dgl.h"
#include "graphics/gFont.h"
#include "gui/guiTSControl.h"
#include "gui/guiTypes.h"
#include "math/mConstants.h"
#include "math/mathTypes.h"
#include "net/netStringTable.h"
#include "platform/platform.h"
#include "scene/sceneContainer.h"
#include "scene/sceneGraph.h"

// Draws a clock, a crosshair with a damage bar, a health or energy bar and floating shape names,
// reading the game's state afresh in onRender. The clock needs just an offset to the virtual
// clock; the other three start from the server connection's control object and stop early without
// it. The crosshair and the names cast rays through gClientContainer, so they switch off the
// collision of shapes that would block their own ray and must switch it on again before onRender
// ends. Colours pass through hudColour, and some alpha fields are rewritten while drawing, so an
// alpha set by script may not last.
IMPLEMENT_CONOBJECT(GuiClockHud);
IMPLEMENT_CONOBJECT(GuiCrossHairHud);
IMPLEMENT_CONOBJECT(GuiHealthBarHud);
IMPLEMENT_CONOBJECT(GuiShapeNameHud);

namespace {

// Interior, terrain and shape objects: what hides a name or stops the crosshair.
constexpr U32 kSightMask = InteriorObjectType | 0x4 | ShapeBaseObjectType;
// The same value as GuiCrossHairHud::kRayMask, so names are hidden by the same kinds of object
// that stop the crosshair's ray.
static_assert(kSightMask == 0x80C);

// A float pixel or millisecond count as an S32: truncated, held inside the S32 range (a script
// can set a point or a time far outside any screen or clock), NaN as 0.
S32 toS32(F64 v) {
  // NaN is the one value unequal to itself. It must go first: both range tests below are false for
  // it, and casting it to an integer is undefined in C++, as is casting a value outside the S32
  // range.
  if (!(v == v))
    return 0;
  if (v >= 2147483647.0)
    return S32_MAX;
  if (v <= -2147483648.0)
    return S32_MIN;
  return S32(v);
}

// Rounds to the nearest byte, then clamps: 0.5 gives 127.5 + 0.5 = 128, 1.2 gives 306 and is held
// at 255, and a negative channel ends at 0. Without the clamp, the cast to U8 would wrap 306 to
// 50.
U8 channel(F32 v) {
  const S32 c = toS32(F64(255.0f * v + 0.5f));
  return U8(c < 0 ? 0 : (c > 255 ? 255 : c));
}

// The control object of the connection to the server, or null.
ShapeBase* controlObject() {
  GameConnection* connection = GameConnection::getConnectionToServer();
  return connection ? connection->getControlObject() : nullptr;
}

// The shape's name text, or null when it has none.
const char* shapeName(const ShapeBase* shape) {
  const char* name =
      gNetStringTable ? gNetStringTable->lookupString(shape->getShapeNameHandle()) : nullptr;
  // An empty name counts as no name, so callers need a single null test to skip unnamed shapes.
  return name && name[0] ? name : nullptr;
}

// The profile's font, or null (no profile, or its font did not load).
GFont* profileFont(GuiControlProfile* profile) {
  if (!profile || profile->mFont.isNull())
    return nullptr;
  return profile->mFont;
}

// The modulation colour is drawing state that outlives the call, so it is cleared after the text;
// otherwise later bitmaps and text would take the tint.
void drawTextIn(GFont* font, const Point2I& at, const char* text, const ColorF& colour) {
  dglSetBitmapModulation(colour);
  dglDrawText(font, at, text);
  dglClearBitmapModulation();
}

}  // namespace

ColorI hudColour(const ColorF& c) {
  return ColorI{channel(c.red), channel(c.green), channel(c.blue), channel(c.alpha)};
}

// ---- Clock -----------------------------------------------------------------------------------

GuiClockHud::GuiClockHud() = default;
GuiClockHud::~GuiClockHud() = default;

void GuiClockHud::initPersistFields() {
  Parent::initPersistFields();
  addGroup("Misc");
  addField("showFill", TypeBool, Offset(mShowFill, GuiClockHud));
  addField("showFrame", TypeBool, Offset(mShowFrame, GuiClockHud));
  addField("fillColor", TypeColorF, Offset(mFillColor, GuiClockHud));
  addField("frameColor", TypeColorF, Offset(mFrameColor, GuiClockHud));
  addField("textColor", TypeColorF, Offset(mTextColor, GuiClockHud));
  endGroup("Misc");
}

// Stores the difference between the wanted time and the virtual clock, so nothing has to tick.
// setTime(90) at 5000 ms stores 85000; at 6000 ms getTime adds them to 91000 and returns 91.
void GuiClockHud::setTime(F32 seconds) {
  // Unsigned wrap-around, as getTime adds the offset back.
  mTimeOffset = S32(U32(toS32(F64(seconds * 1000.0f))) - Platform::getVirtualMilliseconds());
}

F32 GuiClockHud::getTime() const {
  return F32(U32(Platform::getVirtualMilliseconds() + U32(mTimeOffset))) / 1000.0f;
}

void GuiClockHud::onRender(Point2I offset, const RectI& updateRect) {
  if (mShowFill)
    dglDrawRectFill(updateRect, hudColour(mFillColor));
  // The sum is divided while still unsigned, so the seconds always fit an S32 and both remainders
  // below are never negative. 3725 seconds show as "02:05": 3725 % 3600 = 125, which is 2 minutes,
  // and 3725 % 60 = 5.
  const S32 t = S32(U32(Platform::getVirtualMilliseconds() + U32(mTimeOffset)) / 1000);
  char text[32];
  dSprintf(text, sizeof text, "%02d:%02d", (t % 3600) / 60, t % 60);
  if (GFont* font = profileFont(mProfile)) {
    // Signed: a text wider than the control starts left of it.
    const Point2I at(offset.x + (getExtent().x - S32(font->getStrWidth(text))) / 2,
                     offset.y + (getExtent().y - S32(font->getHeight())) / 2);
    drawTextIn(font, at, text, mTextColor);
  }
  if (mShowFrame)
    dglDrawRect(updateRect, hudColour(mFrameColor));
}

ConsoleMethod(GuiClockHud, setTime, void, 3, 3, "(seconds)") {
  object->setTime(F32(dAtof(argv[2])));
}

ConsoleMethod(GuiClockHud, getTime, F32, 2, 2, "()") { return object->getTime(); }

// ---- Crosshair -------------------------------------------------------------------------------

GuiCrossHairHud::GuiCrossHairHud() = default;
GuiCrossHairHud::~GuiCrossHairHud() = default;

void GuiCrossHairHud::initPersistFields() {
  Parent::initPersistFields();
  addGroup("Damage");
  addField("damageFillColor", TypeColorF, Offset(mDamageFillColor, GuiCrossHairHud));
  addField("damageFrameColor", TypeColorF, Offset(mDamageFrameColor, GuiCrossHairHud));
  addField("damageRect", TypePoint2I, Offset(mDamageRectSize, GuiCrossHairHud));
  addField("damageOffset", TypePoint2I, Offset(mDamageOffset, GuiCrossHairHud));
  endGroup("Damage");
}

void GuiCrossHairHud::onRender(Point2I offset, const RectI& updateRect) {
  GameConnection* connection = GameConnection::getConnectionToServer();
  ShapeBase* control = connection ? connection->getControlObject() : nullptr;
  // Either type bit is enough. Returning before the parent's onRender is what hides the crosshair
  // bitmap itself, not just the damage bar.
  if (!control || !(control->getTypeMask() & (PlayerObjectType | VehicleObjectType)) ||
      !connection->isFirstPerson())
    return;
  Parent::onRender(offset, updateRect);

  MatrixF camera(true);
  if (!connection->getControlCameraTransform(0.0f, &camera))
    return;
  const Point3F start = camera.getPosition();
  Point3F forward;
  // Column 1 of the camera matrix is its forward axis. The ray runs along it for the visible
  // distance, so a shape too far away to be drawn gets no bar.
  camera.getColumn(1, &forward);
  const F32 reach = gClientSceneGraph ? gClientSceneGraph->getVisibleDistance() : 0.0f;
  const Point3F end = start + forward * reach;

  // The ray starts at the control object's own camera and could hit that object first. Keep the
  // path from here to enableCollision free of returns, or the object would stay without collision.
  control->disableCollision();
  RayInfo info;
  if (gClientContainer.castRay(start, end, kRayMask, &info)) {
    // The ray reports the nearest hit, which may be terrain or an interior. The cast then yields
    // null and no bar is drawn, so a wall hides the shape behind it.
    ShapeBase* shape = dynamic_cast<ShapeBase*>(info.object);
    if (shape && shapeName(shape)) {
      const Point2I centre(updateRect.point.x + updateRect.extent.x / 2,
                           updateRect.point.y + updateRect.extent.y / 2);
      drawDamage(centre + mDamageOffset, shape->getDamageValue(), 1.0f);
    }
  }
  control->enableCollision();
}

void GuiCrossHairHud::drawDamage(Point2I pos, F32 damage, F32 opacity) {
  mDamageFillColor.alpha = mDamageFrameColor.alpha = opacity;
  // Damage runs from 0 (intact) to 1, and the bar shows what is left. With the default size of 50
  // x 4, damage 0.25 leaves 0.75, and 49 x 0.75 = 36.75 is cut to a fill 36 wide and 3 high. At
  // damage 1 the width is 0 and only the frame is seen.
  F32 fraction = 1.0f - damage;
  fraction = fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction);

  RectI rect(Point2I(pos.x - mDamageRectSize.x / 2, pos.y), mDamageRectSize);
  dglDrawRect(rect, hudColour(mDamageFrameColor));

  // The fill lies inside the frame; a single pixel would vanish against it, so it shows two.
  rect.point += Point2I(1, 1);
  rect.extent.x = S32(F32(mDamageRectSize.x - 1) * fraction);
  rect.extent.y = mDamageRectSize.y - 1;
  if (rect.extent.x == 1)
    rect.extent.x = 2;
  if (rect.extent.x > 0)
    dglDrawRectFill(rect, hudColour(mDamageFillColor));
}

// ---- Health bar ------------------------------------------------------------------------------

GuiHealthBarHud::GuiHealthBarHud() = default;
GuiHealthBarHud::~GuiHealthBarHud() = default;

void GuiHealthBarHud::initPersistFields() {
  Parent::initPersistFields();
  addGroup("Colors");
  addField("fillColor", TypeColorF, Offset(mFillColor, GuiHealthBarHud));
  addField("frameColor", TypeColorF, Offset(mFrameColor, GuiHealthBarHud));
  addField("damageFillColor", TypeColorF, Offset(mDamageFillColor, GuiHealthBarHud));
  endGroup("Colors");
  addGroup("Pulse");
  addField("pulseRate", TypeS32, Offset(mPulseRate, GuiHealthBarHud));
  addField("pulseThreshold", TypeF32, Offset(mPulseThreshold, GuiHealthBarHud));
  endGroup("Pulse");
  addGroup("Misc");
  addField("flipped", TypeBool, Offset(mFlipped, GuiHealthBarHud));
  addField("showFill", TypeBool, Offset(mShowFill, GuiHealthBarHud));
  addField("showFrame", TypeBool, Offset(mShowFrame, GuiHealthBarHud));
  addField("displayEnergy", TypeBool, Offset(mDisplayEnergy, GuiHealthBarHud));
  endGroup("Misc");
}

void GuiHealthBarHud::onRender(Point2I, const RectI& updateRect) {
  ShapeBase* control = controlObject();
  if (!control || !(control->getTypeMask() & PlayerObjectType))
    return;
  // Kept in a field so that getValue can report it between frames. When the control object is
  // missing or not a player, the return above leaves the previous value in place.
  mValue = mDisplayEnergy ? control->getEnergyValue() : 1.0f - control->getDamageValue();

  if (mShowFill)
    dglDrawRectFill(updateRect, hudColour(mFillColor));

  if (mPulseRate != 0) {
    if (mValue < mPulseThreshold) {
      // A triangle wave from 0 to 1 and back every pulseRate milliseconds.
      F32 a = F32(fmod(F64(Platform::getVirtualMilliseconds()), F64(mPulseRate))) /
              (F32(mPulseRate) * 0.5f);
      if (a > 1.0f)
        a = 2.0f - a;
      mDamageFillColor.alpha = a;
    } else {
      // Restores a full alpha once the value is back at the threshold; otherwise the bar would
      // stay at whatever strength the pulse last wrote.
      mDamageFillColor.alpha = 1.0f;
    }
  }

  RectI bar = updateRect;
  // A control wider than it is high gets a horizontal bar, any other, a square one included, a
  // vertical bar. Horizontal bars grow from the left, or from the right when flipped: 100 wide at
  // 0.25 is 25 wide, starting at 75 if flipped. Vertical bars grow from the bottom, or from the
  // top when flipped.
  if (updateRect.extent.x > updateRect.extent.y) {
    bar.extent.x = S32(F32(updateRect.extent.x) * mValue);
    if (mFlipped)
      bar.point.x = updateRect.point.x + updateRect.extent.x - bar.extent.x;
  } else {
    bar.extent.y = S32(F32(updateRect.extent.y) * mValue);
    if (!mFlipped)
      bar.point.y = updateRect.point.y + updateRect.extent.y - bar.extent.y;
  }
  dglDrawRectFill(bar, hudColour(mDamageFillColor));

  if (mShowFrame)
    dglDrawRect(updateRect, hudColour(mFrameColor));
}

// ---- Shape names -----------------------------------------------------------------------------

GuiShapeNameHud::GuiShapeNameHud() = default;
GuiShapeNameHud::~GuiShapeNameHud() = default;

void GuiShapeNameHud::initPersistFields() {
  Parent::initPersistFields();
  addGroup("Colors");
  addField("fillColor", TypeColorF, Offset(mFillColor, GuiShapeNameHud));
  addField("frameColor", TypeColorF, Offset(mFrameColor, GuiShapeNameHud));
  addField("textColor", TypeColorF, Offset(mTextColor, GuiShapeNameHud));
  endGroup("Colors");
  addGroup("Misc");
  addField("showFill", TypeBool, Offset(mShowFill, GuiShapeNameHud));
  addField("showFrame", TypeBool, Offset(mShowFrame, GuiShapeNameHud));
  addField("verticalOffset", TypeF32, Offset(mVerticalOffset, GuiShapeNameHud));
  addField("distanceFade", TypeF32, Offset(mDistanceFade, GuiShapeNameHud));
  endGroup("Misc");
}

namespace {

// What one frame of names needs of the camera.
struct NameView {
  GuiTSCtrl* parent;
  ShapeBase* control;
  Point3F cameraPos;
  Point3F forward;
  F32 camFov;  // half the field of view, radians
  F32 visible;
  F32 fade;
};

// Walks the set depth first. A nested set is entered but not itself passed to visit, and an object
// that belongs to several of the sets is visited once for each. The visitor must not add or remove
// members, as the loop is iterating over the live list.
template <class F> void forEachObject(SimSet* set, const F& visit) {
  for (SimObject* obj : *set) {
    if (SimSet* nested = dynamic_cast<SimSet*>(obj))
      forEachObject(nested, visit);
    else
      visit(obj);
  }
}

}  // namespace

void GuiShapeNameHud::onRender(Point2I, const RectI& updateRect) {
  if (mShowFill)
    dglDrawRectFill(updateRect, hudColour(mFillColor));

  GameConnection* connection = GameConnection::getConnectionToServer();
  NameView view{dynamic_cast<GuiTSCtrl*>(getParent()), nullptr, {}, {}, 0, 0, 0};
  view.control = connection ? connection->getControlObject() : nullptr;
  if (!view.parent || !view.control)
    return;

  MatrixF camera(true);
  connection->getControlCameraTransform(0.0f, &camera);
  view.cameraPos = camera.getPosition();
  camera.getColumn(1, &view.forward);
  F32 fov = 0.0f;
  connection->getControlCameraFov(&fov);
  // Halves the angle and turns degrees into radians: 90 becomes 0.785.
  view.camFov = F32(F64(fov) * 0.5 * M_PI_D / 180.0);
  view.visible = gClientSceneGraph ? gClientSceneGraph->getVisibleDistance() : 0.0f;
  view.fade = view.visible * mDistanceFade;

  // Each sight ray starts at the control object's camera, so its collision stays off for the whole
  // walk. The returns inside the lambda below only end one shape's turn, so the matching
  // enableCollision after the walk is still reached.
  view.control->disableCollision();
  forEachObject(connection, [&](SimObject* obj) {
    ShapeBase* shape = dynamic_cast<ShapeBase*>(obj);
    if (!shape || !(shape->getTypeMask() & ShapeBaseObjectType) || shape == view.control)
      return;
    const char* name = shapeName(shape);
    if (!name)
      return;
    Point3F pos;
    if (shape->getTypeMask() & PlayerObjectType) {
      MatrixF eye;
      shape->getRenderEyeTransform(&eye);
      pos = eye.getPosition();
    } else {
      pos = shape->getRenderTransform().getPosition();
    }
    Point3F toShape = pos - view.cameraPos;
    const F32 d2 = toShape.lenSquared();
    // Comparing squares spares the square root for shapes out of range. A distance of zero has to
    // be rejected here because the vector is divided by its length below.
    if (d2 == 0.0f || d2 > view.visible * view.visible)
      return;
    const F32 d = mSqrt(d2);
    toShape /= d;
    // The cosine of the angle is compared with the half field of view in radians, not with its
    // cosine. Kept as it is: the game's screens were laid out against the names this lets
    // through (a wider cone than the view itself).
    if (mDot(toShape, view.forward) < view.camFov)
      return;

    // The ray ends inside the shape, which may itself sit in or on another one. Both would block
    // the view of their own name, so both are switched off for this ray and switched on again
    // before the result is tested.
    ShapeBase* mount = shape->getObjectMount();
    shape->disableCollision();
    if (mount)
      mount->disableCollision();
    RayInfo info;
    const bool hidden = gClientContainer.castRay(view.cameraPos, pos, kSightMask, &info);
    if (mount)
      mount->enableCollision();
    shape->enableCollision();
    if (hidden)
      return;

    // Raised only after the sight test, so the ray aims at the eye or origin itself and the offset
    // just moves the text.
    pos.z += mVerticalOffset;
    Point3F screen;
    if (!view.parent->project(pos, &screen))
      return;
    // Full strength up to the fade distance, then a straight line down to 0 at the visible
    // distance. With 1000 visible and a fade factor of 0.1, fading starts at 100, and a shape at
    // 550 gets 1 - 450 / 900 = 0.5.
    const F32 opacity = d < view.fade ? 1.0f : 1.0f - (d - view.fade) / (view.visible - view.fade);
    drawName(Point2I(toS32(screen.x), toS32(screen.y)), name, opacity);
  });
  view.control->enableCollision();

  if (mShowFrame)
    dglDrawRect(updateRect, hudColour(mFrameColor));
}

void GuiShapeNameHud::drawName(Point2I pos, const char* name, F32 opacity) {
  GFont* font = profileFont(mProfile);
  mTextColor.alpha = opacity;
  if (!font)
    return;
  // pos marks the middle of the text's bottom edge: half the width is taken off x and the full
  // height off y.
  const Point2I at(pos.x - S32(font->getStrWidth(name)) / 2, pos.y - S32(font->getHeight()));
  drawTextIn(font, at, name, mTextColor);
}
