// The head-up controls drawn over the game's 3D view:
//
//   GuiClockHud       a clock "mm:ss" on the virtual clock (whole hours are not shown), set with
//                     setTime(seconds) and counting up from there;
//   GuiCrossHairHud   the crosshair bitmap while the control object is a player or a vehicle in
//                     first person, with the damage bar of the named shape under its centre;
//   GuiHealthBarHud   a bar of the controlled player's health (1 - damage) or energy, pulsing
//                     while low, growing from either end;
//   GuiShapeNameHud   the shape names of the ghosted shape objects in view (inside the half
//                     field of view, within the visible distance, not hidden behind terrain,
//                     interiors or shapes), fading out over the last part of the distance.
//
// "The control object" is the control object of the connection to the server; a control that
// needs one draws nothing at all without it. Colour fields are ColorF and drawn as the bytes
// (S32)(255 x v + 0.5). The crosshair's damage colours, the health bar's bar colour and the names'
// text colour have their alpha written while drawing, and the fields keep it. Clocks and pulses
// use the virtual millisecond clock.
//
// Main thread only, inside the canvas's rendering.
#ifndef KALVO_KALVO_GUI_GUIHUDCONTROLS_H
#define KALVO_KALVO_GUI_GUIHUDCONTROLS_H

#include "core/stream.h"
#include "gui/guiBitmapCtrl.h"
#include "gui/guiControl.h"

// The byte colour a HUD draws for a colour field: (S32)(255 x v + 0.5) per channel.
ColorI hudColour(const ColorF& colour);

class GuiClockHud : public GuiControl {
  typedef GuiControl Parent;

public:
  GuiClockHud();
  ~GuiClockHud() override;
  DECLARE_CONOBJECT(GuiClockHud);
  static void initPersistFields();
  void onRender(Point2I offset, const RectI& updateRect) override;

  // The clock reads `seconds` now and counts up in virtual time.
  void setTime(F32 seconds);
  // Seconds on the clock now.
  F32 getTime() const;

private:
  bool mShowFill = true;
  bool mShowFrame = true;
  ColorF mFillColor = {0, 0, 0, 0.5f};
  ColorF mFrameColor = {0, 1, 0, 1};
  ColorF mTextColor = {0, 1, 0, 1};
  S32 mTimeOffset = 0;  // ms added to the virtual clock
};

class GuiCrossHairHud : public GuiBitmapCtrl {
  typedef GuiBitmapCtrl Parent;

public:
  GuiCrossHairHud();
  ~GuiCrossHairHud() override;
  DECLARE_CONOBJECT(GuiCrossHairHud);
  static void initPersistFields();
  void onRender(Point2I offset, const RectI& updateRect) override;

  // The bar's frame with its top centre at pos, and the remaining health (1 - damage) filled
  // inside it; both colours take `opacity` as their alpha.
  void drawDamage(Point2I pos, F32 damage, F32 opacity);

  // Interior, terrain and shape objects: what the crosshair's ray stops at.
  static constexpr U32 kRayMask = 0x80C;

private:
  ColorF mDamageFillColor = {0, 1, 0, 1};
  ColorF mDamageFrameColor = {1, 0.6f, 0, 1};
  Point2I mDamageRectSize = Point2I(50, 4);
  Point2I mDamageOffset = Point2I(0, 32);
};

class GuiHealthBarHud : public GuiControl {
  typedef GuiControl Parent;

public:
  GuiHealthBarHud();
  ~GuiHealthBarHud() override;
  DECLARE_CONOBJECT(GuiHealthBarHud);
  static void initPersistFields();
  void onRender(Point2I offset, const RectI& updateRect) override;

  F32 getValue() const { return mValue; }

private:
  ColorF mFillColor = {0, 0, 0, 0.5f};
  ColorF mFrameColor = {0, 1, 0, 1};
  ColorF mDamageFillColor = {0, 1, 0, 1};
  S32 mPulseRate = 0;  // ms; 0 leaves the bar's alpha alone
  F32 mPulseThreshold = 0.3f;
  bool mFlipped = false;
  bool mShowFill = true;
  bool mShowFrame = true;
  bool mDisplayEnergy = false;
  F32 mValue = 0.2f;  // the last bar value, 0..1
};

class GuiShapeNameHud : public GuiControl {
  typedef GuiControl Parent;

public:
  GuiShapeNameHud();
  ~GuiShapeNameHud() override;
  DECLARE_CONOBJECT(GuiShapeNameHud);
  static void initPersistFields();
  void onRender(Point2I offset, const RectI& updateRect) override;

  // The name centred just above pos, in the text colour with `opacity` as its alpha.
  void drawName(Point2I pos, const char* name, F32 opacity);

private:
  ColorF mFillColor = {0.25f, 0.25f, 0.25f, 0.25f};
  ColorF mFrameColor = {0, 1, 0, 1};
  ColorF mTextColor = {0, 1, 0, 1};
  bool mShowFill = true;
  bool mShowFrame = true;
  F32 mVerticalOffset = 0.5f;  // world units above the shape's position
  F32 mDistanceFade = 0.1f;    // fraction of the visible distance where fading starts
};

#endif
