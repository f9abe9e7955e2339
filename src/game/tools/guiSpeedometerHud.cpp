// The speedometer HUD (guiSpeedometerHud.h).
#include "game/tools/guiSpeedometerHud.h"

#include "platform/platform.h"
#include "console/consoleTypes.h"
#include "game/gameBase.h"
#include "game/gameConnection.h"
#include "game/objects/shapeBase.h"
#include "graphics/wiigl.h"
#include "math/mathTypes.h"

// Draws the needle of a speedometer over the dial bitmap while the local player controls a
// vehicle. Each render looks the vehicle up again, lets the parent draw the bitmap, keeps the
// clamped speed in mSpeed, and turns a line loop about the pivot by the angle worked out from that
// speed. The persistent fields give scripts the range, pivot, size and colour of the needle.
IMPLEMENT_CONOBJECT(GuiSpeedometerHud);

GuiSpeedometerHud::GuiSpeedometerHud() = default;
GuiSpeedometerHud::~GuiSpeedometerHud() = default;

void GuiSpeedometerHud::initPersistFields() {
  Parent::initPersistFields();
  addGroup("Needle");
  addField("maxSpeed", TypeF32, Offset(mMaxSpeed, GuiSpeedometerHud));
  addField("minAngle", TypeF32, Offset(mMinAngle, GuiSpeedometerHud));
  addField("maxAngle", TypeF32, Offset(mMaxAngle, GuiSpeedometerHud));
  addField("color", TypeColorF, Offset(mColor, GuiSpeedometerHud));
  addField("center", TypePoint2F, Offset(mCenter, GuiSpeedometerHud));
  addField("length", TypeF32, Offset(mNeedleLength, GuiSpeedometerHud));
  addField("width", TypeF32, Offset(mNeedleWidth, GuiSpeedometerHud));
  addField("tail", TypeF32, Offset(mTailLength, GuiSpeedometerHud));
  endGroup("Needle");
}

SceneObject* GuiSpeedometerHud::followedVehicle() {
  GameConnection* connection = GameConnection::getConnectionToServer();
  ShapeBase* control = connection ? connection->getControlObject() : nullptr;
  return control && (control->getTypeMask() & VehicleObjectType) ? control : nullptr;
}

F32 GuiSpeedometerHud::needleAngle(F32 speed) const {
  // A dial without a range cannot move: the needle rests at the minimum angle.
  if (!(mMaxSpeed > 0.0f))
    return mMinAngle;
  // Linear between the two angles, which may run downwards: with 200, 0 and a maximum of 100,
  // speed 25 gives 200 - 200 * 25 / 100 = 150. Nothing is clamped here, so a speed above the
  // maximum would turn the needle past its end.
  return mMinAngle + (mMaxAngle - mMinAngle) * speed / mMaxSpeed;
}

Point2F GuiSpeedometerHud::needlePivot() const {
  // Exactly (0, 0) means "not set", so a pivot in the control's own corner cannot be asked for.
  if (mCenter.x == 0.0f && mCenter.y == 0.0f)
    return Point2F(F32(mBounds.extent.x / 2), F32(mBounds.extent.y / 2));
  return mCenter;
}

void GuiSpeedometerHud::onRender(Point2I offset, const RectI& updateRect) {
  SceneObject* vehicle = followedVehicle();
  if (!vehicle)
    return;
  Parent::onRender(offset, updateRect);
  mSpeed = vehicle->getVelocity().len();
  if (mSpeed > mMaxSpeed)
    mSpeed = mMaxSpeed;

  // The control's position within its parent, not the offset: the two agree for a HUD placed on
  // a parent at the screen's origin.
  const Point2F pivot = needlePivot();
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPushMatrix();
  // Translation comes before rotation, so the needle turns about the pivot and not about the
  // screen's origin.
  wiiglTranslatef(F32(mBounds.point.x) + pivot.x, F32(mBounds.point.y) + pivot.y, 0.0f);
  wiiglRotatef(needleAngle(mSpeed), 0.0f, 0.0f, -1.0f);
  wiiglEnable(GL_BLEND);
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  wiiglDisable(GL_TEXTURE_2D);
  wiiglColor4f(mColor.red, mColor.green, mColor.blue, mColor.alpha);
  wiiglBegin(GL_LINE_LOOP);
  wiiglVertex2f(mNeedleLength, -mNeedleWidth);
  wiiglVertex2f(mNeedleLength, mNeedleWidth);
  wiiglVertex2f(-mTailLength, mNeedleWidth);
  wiiglVertex2f(-mTailLength, -mNeedleWidth);
  wiiglEnd();
  wiiglPopMatrix();
}
