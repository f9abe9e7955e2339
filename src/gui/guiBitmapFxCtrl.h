// `GuiBitmapFxCtrl`: an extended bitmap control whose angle, grey level, alpha, pivot and scale
// follow periodic waves of the platform's real clock, so that every such control on the screen
// runs in step with the others. The platform message boxes use one as the frame behind their
// text and resize it to follow the text; its children get its scale as their text scale.
//
// A wave runs from `base` (where the unit wave is 0) to `amplitude` (where it is 1) at
// `frequency` cycles per second from `phase` cycles: value = base + y x (amplitude - base), y by
// the function over the fractional phase p (Sin |sin 2 pi p|, Triangle -1 .. 1 .. -1, Square 1
// then -1, Sawtooth p, Inversesawtooth 1 - p). A wave with loop off follows its cycle while p
// grows and holds its last value from the moment p wraps (the one-shot memory, cleared by
// `reverseFX` and by sleep). A property whose wave is "None" keeps what scripts set; "None"
// evaluates to 0. In reverse every value is the wave's value minus 1.
//
// Main thread only.
#ifndef KALVO_GUI_GUIBITMAPFXCTRL_H
#define KALVO_GUI_GUIBITMAPFXCTRL_H

#include "gui/guiBitmapExCtrl.h"

class GuiBitmapFxCtrl : public GuiBitmapExCtrl {
  typedef GuiBitmapExCtrl Parent;

public:
  enum WaveFunction : S32 {
    WaveNone = 0,
    WaveSin = 1,
    WaveTriangle = 2,
    WaveSquare = 3,
    WaveSawtooth = 4,
    WaveInverseSawtooth = 5,
  };

  struct WaveForm {
    S32 function = WaveNone;
    F32 base = 0.0f;
    F32 amplitude = 0.0f;
    F32 frequency = 0.0f;  // cycles per second
    F32 phase = 0.0f;      // cycles
    bool loop = true;
    F32 lastPhase = 0.0f;
    F32 lastValue = 0.0f;

    // The five shape fields; loop and the one-shot memory stay.
    void set(S32 fn, F32 b, F32 a, F32 f, F32 p);
    void reset() { lastPhase = lastValue = 0.0f; }
    // The value at t seconds (see the header).
    F32 evaluate(F32 t);
    bool active() const { return function != WaveNone; }
  };

  // The animated properties, in field order.
  enum Wave { Angle = 0, Color, Alpha, PivotX, PivotY, ScaleX, ScaleY, WaveCount };

  GuiBitmapFxCtrl();
  ~GuiBitmapFxCtrl() override;
  DECLARE_CONOBJECT(GuiBitmapFxCtrl);
  static void initPersistFields();
  static void consoleInit();

  void onRender(Point2I offset, const RectI& updateRect) override;
  bool onWake() override;
  void onSleep() override;

  void setWave(Wave which, const WaveForm& wave);
  void setWave(Wave which, S32 function, F32 base, F32 amplitude, F32 frequency, F32 phase);
  const WaveForm& getWave(Wave which) const { return mWaves[which]; }
  void setWaveAlphaPhaseRand(F32 phase);

  void enableFX(bool enable) { mEnabled = enable; }
  void reverseFX(bool reverse);
  void loopFX(bool loop);
  void resetFX();
  bool isFX() const;
  bool isReversed() const { return mReverse; }

  // Applies the waves at t seconds (the animation step of a frame, without drawing).
  void animate(F32 t);

  static S32 StringToWaveFunction(const char* name);
  static const char* WaveFunctionToString(S32 function);

private:
  void setChildrenTextScale(F32 scale);

  bool mEnabled = true;
  bool mReverse = false;
  WaveForm mWaves[WaveCount];
};

#endif
