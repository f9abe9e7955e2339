// `GuiScreenFaderCtrl`: covers its rectangle with a colour whose opacity runs over `fadeTime`
// milliseconds of the platform's real clock from the colour's alpha down to 0 (fade in: the
// screen behind appears) or from 0 up to the colour's alpha (fade out). The fade advances only
// while the control is rendered; it ends at the first rendered frame whose computed alpha reaches
// the end value, and a fade time of 0 ends it at once. Waking cancels a fade and keeps the alpha.
// Children are drawn again above the cover.
//
// Alpha at `elapsed` ms (unsigned, single precision, truncated toward zero), A the colour's
// alpha: in A - A x elapsed / fadeTime, out A x elapsed / fadeTime. The cover's alpha is the low
// 8 bits of the current alpha.
//
// Main thread only.
#ifndef KALVO_GUI_GUISCREENFADERCTRL_H
#define KALVO_GUI_GUISCREENFADERCTRL_H

#include "core/stream.h"
#include "gui/guiBitmapCtrl.h"

class GuiScreenFaderCtrl : public GuiBitmapCtrl {
  typedef GuiBitmapCtrl Parent;

public:
  GuiScreenFaderCtrl();
  ~GuiScreenFaderCtrl() override;
  DECLARE_CONOBJECT(GuiScreenFaderCtrl);
  static void initPersistFields();

  void onRender(Point2I offset, const RectI& updateRect) override;
  bool onWake() override;
  void onSleep() override;

  void setFadeColor(const ColorI& color) { mColor = color; }
  const ColorI& getFadeColor() const { return mColor; }
  void setFadeTime(U32 ms) { mFadeTime = S32(ms); }
  // Limited to the colour's alpha, compared unsigned (so -1 gives the colour's alpha).
  void setAlpha(U32 alpha);
  S32 getAlpha() const { return mAlpha; }
  void fadeIn();
  void fadeOut();
  bool isFading() const { return mFading; }
  // Sets the visible flag itself (no visibility change handling), as the script fadeOut does.
  void makeVisible() { mVisible = true; }

  // One frame's fade step at `now` real milliseconds: updates the alpha and ends the fade.
  void step(U32 now);

private:
  U32 mStartTime = 0;
  S32 mFadeTime = 1000;
  bool mFading = false;
  S32 mAlpha = 0;
  bool mFadingOut = false;
  ColorI mColor = {0, 0, 0, 255};
};

#endif
