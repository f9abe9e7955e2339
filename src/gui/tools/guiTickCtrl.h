// Tick controls: GUI controls that also take part in the engine's fixed 8 ms ticks (a tickable
// object, core/iTickable.h, as a shared base so that subclasses hold one). The tick handlers do
// nothing here; a subclass overrides them. "setProcessTicks" switches ticking on (no argument
// or a true one) and off; a new control does not tick. Ticking does not depend on the control
// being awake or visible.
//
// GuiVectorFieldCtrl is the screen-transition control: it lays a faint additive green tint over
// its own rectangle, (0, 13, 0) added to what is already drawn, and draws no children.
//
// Main thread only.
#ifndef KALVO_GUI_TOOLS_GUITICKCTRL_H
#define KALVO_GUI_TOOLS_GUITICKCTRL_H

#include "core/iTickable.h"
#include "gui/guiControl.h"

class GuiTickCtrl : public GuiControl, public virtual ITickable {
  typedef GuiControl Parent;

public:
  GuiTickCtrl();
  ~GuiTickCtrl() override;
  DECLARE_CONOBJECT(GuiTickCtrl);

  void interpolateTick(F32 delta) override;
  void processTick() override;
  void advanceTime(F32 timeDelta) override;
};

class GuiVectorFieldCtrl : public GuiTickCtrl {
  typedef GuiTickCtrl Parent;

public:
  // The tint: colour (0, 128, 0) at alpha 26 with source-alpha / one blending adds
  // trunc(128 * 26 / 255 + 0.5) = 13 to green.
  enum : U8 { TintGreen = 128, TintAlpha = 26 };

  GuiVectorFieldCtrl();
  ~GuiVectorFieldCtrl() override;
  DECLARE_CONOBJECT(GuiVectorFieldCtrl);

  bool onAdd() override;
  void onRemove() override;
  void resize(const Point2I& newPosition, const Point2I& newExtent) override;
  void onRender(Point2I offset, const RectI& updateRect) override;

  void interpolateTick(F32 delta) override;
  void processTick() override;
  void advanceTime(F32 timeDelta) override;
};

#endif
