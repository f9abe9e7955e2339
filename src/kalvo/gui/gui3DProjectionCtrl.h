// Gui3DProjectionCtrl: a control that keeps itself at the screen position of a point of the 3D
// world (a label over a shape, a marker over a player). It lives inside a 3D view control, and
// every frame, just before the view draws it, it
//   1. positions: while an object is attached, "pointWorld" = the object's render position (x
//      and y, and z, taken from a player's render eye as "useEyePoint" asks), plus "offsetObject"
//      rotated by the object's render rotation, plus "offsetWorld";
//   2. projects "pointWorld" through the view's last frame; the screen point is (x + 0.5,
//      y + 0.5) truncated, and a point that cannot be projected (behind the camera, outside the
//      depth range) keeps the previous screen point;
//   3. aligns: "hAlign" 0 puts the left edge on the point, 2 the right edge, anything else
//      centres (half the width, divided toward zero); "vAlign" likewise with the top and bottom;
//      then "offsetScreen" is added and the result becomes the control's position.
// Its children are drawn there by the ordinary control rendering.
//
// A player is an attached shape object whose type mask holds PlayerObjectType (0x4000); its eye
// is its render eye transform. The attached object is watched: when it is deleted the control
// deletes itself ("autoDelete") or stays where it was, detached.
//
// Main thread only.
#ifndef KALVO_KALVO_GUI_GUI3DPROJECTIONCTRL_H
#define KALVO_KALVO_GUI_GUI3DPROJECTIONCTRL_H

#include "gui/guiControl.h"
#include "math/mPoint.h"

class GuiTSCtrl;
class SceneObject;
class ShapeBase;

class Gui3DProjectionCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  Gui3DProjectionCtrl();
  ~Gui3DProjectionCtrl() override;
  DECLARE_CONOBJECT(Gui3DProjectionCtrl);
  static void initPersistFields();

  void onDeleteNotify(SimObject* object) override;
  void onRender(Point2I offset, const RectI& updateRect) override;
  void resizeDuringRender() override;
  bool onWake() override;
  void onSleep() override;

  // Attaches `object` (null detaches), moving the delete watch to it.
  void setAttachedTo(SceneObject* object);
  SceneObject* getAttachedTo() const { return mAttachedTo; }

  void doPositioning();
  void doProjection();
  void doAlignment();

  const Point3F& getPointWorld() const { return mPtWorld; }
  const Point2I& getScreenPoint() const { return mPtScreen; }

private:
  // ---- fields ("3DProjection") ----
  Point3F mPtWorld = Point3F(0, 0, 0);
  Point3F mOffsetObject = Point3F(0, 0, 0);
  Point3F mOffsetWorld = Point3F(0, 0, 0);
  Point2I mOffsetScreen = Point2I(0, 0);
  S32 mHAlign = 1;
  S32 mVAlign = 1;
  Point2I mUseEyePoint = Point2I(0, 1);
  bool mAutoDelete = true;

  // The 3D view above this control while awake.
  GuiTSCtrl* mTSCtrl = nullptr;
  // Cleared by onDeleteNotify when the object goes (the delete watch keeps them valid).
  SceneObject* mAttachedTo = nullptr;
  ShapeBase* mAttachedToPlayer = nullptr;
  Point2I mPtScreen = Point2I(0, 0);
  Point2I mPtPos = Point2I(0, 0);
};

#endif
