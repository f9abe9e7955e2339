// Gui3DProjectionCtrl: attaching, the per-frame positioning, projection and alignment, and the
// script methods (gui3DProjectionCtrl.h).
#include "kalvo/gui/gui3DProjectionCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "game/objects/shapeBase.h"
#include "gui/guiTSControl.h"
#include "math/mQuat.h"
#include "math/mathTypes.h"
#include "scene/sceneObject.h"

// Keeps a GUI control at the screen position of a world point, which can follow an attached scene
// object. Each resizeDuringRender call turns the object's transform into mPtWorld, projects that
// to mPtScreen and aligns the control around it as mPtPos. Projection needs the enclosing
// GuiTSCtrl, which is looked up on waking and dropped on sleeping. The attachment is watched for
// deletion, so the object pointers are cleared when the object goes, and the control can delete
// itself with it.
IMPLEMENT_CONOBJECT(Gui3DProjectionCtrl);

namespace {

// A projected coordinate rounded to a pixel: (v + 0.5) truncated. A script can set a world point
// that projects far outside any screen: the pixel is held within +-2^30, which leaves the
// alignment room inside the S32 range.
S32 toPixel(F32 v) {
  constexpr F32 kLimit = 1073741824.0f;
  const F32 r = v + 0.5f;
  // Only NaN differs from itself. It would slip through both limit comparisons below, and
  // converting it to an integer is undefined.
  if (!(r == r))
    return 0;
  return S32(r >= kLimit ? kLimit : (r <= -kLimit ? -kLimit : r));
}

}  // namespace

Gui3DProjectionCtrl::Gui3DProjectionCtrl() = default;
Gui3DProjectionCtrl::~Gui3DProjectionCtrl() = default;

void Gui3DProjectionCtrl::initPersistFields() {
  Parent::initPersistFields();
  addGroup("3DProjection");
  addField("pointWorld", TypePoint3F, Offset(mPtWorld, Gui3DProjectionCtrl));
  addField("offsetObject", TypePoint3F, Offset(mOffsetObject, Gui3DProjectionCtrl));
  addField("offsetWorld", TypePoint3F, Offset(mOffsetWorld, Gui3DProjectionCtrl));
  addField("offsetScreen", TypePoint2I, Offset(mOffsetScreen, Gui3DProjectionCtrl));
  addField("hAlign", TypeS32, Offset(mHAlign, Gui3DProjectionCtrl));
  addField("vAlign", TypeS32, Offset(mVAlign, Gui3DProjectionCtrl));
  addField("useEyePoint", TypePoint2I, Offset(mUseEyePoint, Gui3DProjectionCtrl));
  addField("autoDelete", TypeBool, Offset(mAutoDelete, Gui3DProjectionCtrl));
  endGroup("3DProjection");
}

// ---- attaching -------------------------------------------------------------------------------

void Gui3DProjectionCtrl::setAttachedTo(SceneObject* object) {
  // Attaching the same object again must not register a second delete notification.
  if (object == mAttachedTo)
    return;
  if (mAttachedTo)
    clearNotify(mAttachedTo);
  mAttachedTo = object;
  // Stays null for anything but a player, and doPositioning then uses the object's own position as
  // the eye point.
  mAttachedToPlayer = (object && (object->getTypeMask() & PlayerObjectType))
                          ? dynamic_cast<ShapeBase*>(object)
                          : nullptr;
  if (mAttachedTo)
    deleteNotify(mAttachedTo);
}

void Gui3DProjectionCtrl::onDeleteNotify(SimObject* object) {
  if (!object) {
    Con::warnf("Gui3DProjectionCtrl::onDeleteNotify - got NULL");
    return;
  }
  if (object != mAttachedTo) {
    if (mAttachedTo)
      Con::warnf("Gui3DProjectionCtrl::onDeleteNotify - got unexpected object: %d vs. %d",
                 S32(object->getId()), S32(mAttachedTo->getId()));
    return;
  }
  // The object is going: the watch is spent, and the control keeps its last "pointWorld".
  mAttachedTo = nullptr;
  // Both pointers are cleared before deleteObject(), which comes last so that no member is touched
  // after it.
  mAttachedToPlayer = nullptr;
  if (mAutoDelete)
    deleteObject();
}

// ---- waking ----------------------------------------------------------------------------------

bool Gui3DProjectionCtrl::onWake() {
  mTSCtrl = nullptr;
  // The nearest GuiTSCtrl ancestor wins. Without one the control still wakes, but doProjection
  // does nothing.
  for (GuiControl* parent = getParent(); parent; parent = parent->getParent()) {
    if (GuiTSCtrl* view = dynamic_cast<GuiTSCtrl*>(parent)) {
      mTSCtrl = view;
      break;
    }
  }
  if (!mTSCtrl)
    Con::errorf("Gui3DProjectionCtrl::onWake() - no TSCtrl parent");
  return Parent::onWake();
}

void Gui3DProjectionCtrl::onSleep() {
  mTSCtrl = nullptr;
  Parent::onSleep();
}

// ---- every frame -----------------------------------------------------------------------------

void Gui3DProjectionCtrl::onRender(Point2I offset, const RectI& updateRect) {
  Parent::onRender(offset, updateRect);
}

// Each step uses the result of the one before; in another order the control would trail its object
// by a frame.
void Gui3DProjectionCtrl::resizeDuringRender() {
  doPositioning();
  doProjection();
  doAlignment();
}

// With nothing attached, mPtWorld stays as it is, so a "pointWorld" set by script is used
// directly.
void Gui3DProjectionCtrl::doPositioning() {
  if (!mAttachedTo)
    return;
  const MatrixF& render = mAttachedTo->getRenderTransform();
  const Point3F objectPoint = render.getPosition();
  Point3F eyePoint = objectPoint;
  if (mAttachedToPlayer) {
    MatrixF eye;
    mAttachedToPlayer->getRenderEyeTransform(&eye);
    eyePoint = eye.getPosition();
  }
  Point3F point = objectPoint;
  // The two components serve as switches: x takes both horizontal coordinates from the eye, y
  // takes the height. With (0, 1) the point keeps the object's x and y at eye height.
  if (mUseEyePoint.x) {
    point.x = eyePoint.x;
    point.y = eyePoint.y;
  }
  if (mUseEyePoint.y)
    point.z = eyePoint.z;
  const QuatF rotation(render);
  Point3F offset;
  // The object offset turns with the object, while mOffsetWorld is added unrotated. On an object
  // turned half way round z, an offset of (1, 0, 0) becomes (-1, 0, 0).
  rotation.mulP(mOffsetObject, &offset);
  mPtWorld = point + offset + mOffsetWorld;
}

void Gui3DProjectionCtrl::doProjection() {
  if (!mTSCtrl)
    return;
  Point3F screen;
  // When the projection fails, the previous mPtScreen is kept and the control stays where it was.
  if (mTSCtrl->project(mPtWorld, &screen))
    mPtScreen.set(toPixel(screen.x), toPixel(screen.y));
}

// Alignment 0 puts the control's left or top edge on the point, 2 the right or bottom edge, and
// any other value centres it. With a screen x of 300, a width of 100, mHAlign 1 and a screen
// offset of 5, the control lands at 255.
void Gui3DProjectionCtrl::doAlignment() {
  const Point2I& extent = getExtent();
  Point2I shift(0, 0);
  if (mHAlign == 2)
    shift.x = -extent.x;
  else if (mHAlign != 0)
    shift.x = -(extent.x / 2);
  if (mVAlign == 2)
    shift.y = -extent.y;
  else if (mVAlign != 0)
    shift.y = -(extent.y / 2);
  mPtPos = mPtScreen + shift + mOffsetScreen;
  setPositionDirect(mPtPos);
}

// ---- script methods --------------------------------------------------------------------------

// The argument is read as an id: a name reads as 0 and detaches.
ConsoleMethod(Gui3DProjectionCtrl, setAttachedTo, void, 3, 3, "(objectId)") {
  const U32 id = U32(dAtoi(argv[2]));
  // An unknown id, or one of an object that is not a SceneObject, gives null and so detaches as
  // well.
  SceneObject* target = id ? dynamic_cast<SceneObject*>(Sim::findObject(id)) : nullptr;
  object->setAttachedTo(target);
}

ConsoleMethod(Gui3DProjectionCtrl, getAttachedTo, S32, 2, 2, "()") {
  SceneObject* attached = object->getAttachedTo();
  // 0 stands for no attachment, and setAttachedTo accepts it back with the same meaning.
  return attached ? S32(attached->getId()) : 0;
}
