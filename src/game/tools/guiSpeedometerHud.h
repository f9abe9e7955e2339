// GuiSpeedometerHud: the dial of the vehicle the local player controls, its bitmap drawn as the
// bitmap control draws it, and over it a needle: a rectangle outline (length ahead of the pivot,
// tail behind it, width either side) turned about the pivot from the minimum angle at rest to the
// maximum angle at the maximum speed, degrees, clockwise on screen. Without a connection to the
// server, or when its control object is not a vehicle, nothing at all is drawn.
//
// A vehicle is any object carrying the vehicle type bit. A maximum speed of 0 or less shows the
// needle at the minimum angle. Main thread only.
#ifndef KALVO_GAME_TOOLS_GUISPEEDOMETERHUD_H
#define KALVO_GAME_TOOLS_GUISPEEDOMETERHUD_H

#include "gui/guiBitmapCtrl.h"

class SceneObject;

class GuiSpeedometerHud : public GuiBitmapCtrl {
  typedef GuiBitmapCtrl Parent;

public:
  GuiSpeedometerHud();
  ~GuiSpeedometerHud() override;
  DECLARE_CONOBJECT(GuiSpeedometerHud);
  static void initPersistFields();

  void onRender(Point2I offset, const RectI& updateRect) override;

  // The vehicle the dial follows: the control object of the connection to the server when it
  // carries the vehicle type bit, else null.
  static SceneObject* followedVehicle();
  // The needle's angle for a speed already clamped to the maximum, degrees.
  F32 needleAngle(F32 speed) const;
  // The pivot relative to the control's position: the centre field, or the middle of the
  // control (integer halves) when both its coordinates are 0.
  Point2F needlePivot() const;
  // The last speed drawn (after clamping).
  F32 getSpeed() const { return mSpeed; }

private:
  F32 mSpeed = 0.0f;
  F32 mMaxSpeed = 100.0f;
  F32 mMaxAngle = 0.0f;
  F32 mMinAngle = 200.0f;
  Point2F mCenter = Point2F(0.0f, 0.0f);
  ColorF mColor = ColorF{1.0f, 0.0f, 0.0f, 1.0f};
  F32 mNeedleLength = 10.0f;
  F32 mNeedleWidth = 3.0f;
  F32 mTailLength = 5.0f;
};

#endif
