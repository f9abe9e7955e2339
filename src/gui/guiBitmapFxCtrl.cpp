// The wave-animated bitmap control: the wave records and their evaluation, the per-frame
// animation on the real clock, the effect switches, the fields and the script methods.
#include "gui/guiBitmapFxCtrl.h"

#include <math.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "platform/platform.h"

// Evaluates up to seven periodic waves per control and writes the results into the angle, colour,
// pivot and scale of the underlying bitmap control. Scripts shape the waves through fields or the
// setWave methods. While the control is awake and effects are enabled, each onRender passes the
// clock in seconds to animate, which evaluates the active waves and stores their values before
// renderQuad draws. The waves carry state between frames, the phase and value last evaluated,
// which one-shot waves depend on and which reverseFX and onSleep clear.
IMPLEMENT_CONOBJECT(GuiBitmapFxCtrl);

// Rows must stay in enum order: the two name conversions below use the function number as the
// index into this table.
static const EnumTable::Enums kWaveFunctionEnums[] = {
    {GuiBitmapFxCtrl::WaveNone, "None"},
    {GuiBitmapFxCtrl::WaveSin, "Sin"},
    {GuiBitmapFxCtrl::WaveTriangle, "Triangle"},
    {GuiBitmapFxCtrl::WaveSquare, "Square"},
    {GuiBitmapFxCtrl::WaveSawtooth, "Sawtooth"},
    {GuiBitmapFxCtrl::WaveInverseSawtooth, "Inversesawtooth"},
};
const EnumTable gWaveFunctionType(6, kWaveFunctionEnums);

namespace {

// Indexed by Wave, so the order must match that enum; initPersistFields builds the field names
// from these prefixes.
const char* const kWavePrefix[GuiBitmapFxCtrl::WaveCount] = {"Angle",  "Color",  "Alpha", "PivotX",
                                                             "PivotY", "ScaleX", "ScaleY"};

}  // namespace

// ---- Waves ---------------------------------------------------------------------------------------

void GuiBitmapFxCtrl::WaveForm::set(S32 fn, F32 b, F32 a, F32 f, F32 p) {
  // Since loop and the last phase and value are not written here, a one-shot wave that is reshaped
  // midway still compares against its old phase.
  function = fn;
  base = b;
  amplitude = a;
  frequency = f;
  phase = p;
}

// Not a pure function: each call may move lastPhase and lastValue, so an extra call affects what a
// one-shot wave returns next.
F32 GuiBitmapFxCtrl::WaveForm::evaluate(F32 t) {
  F32 p = t * frequency + phase;
  // floorf rounds down, so negative phases wrap upward too: -0.25 becomes 0.75. A tiny negative
  // phase can round to exactly 1.0, which the check below also turns into 0.
  p = p - floorf(p);
  // A huge or non-finite phase leaves no fraction in 0 .. 1; it counts as the cycle's start.
  if (!(p >= 0.0f && p < 1.0f))
    p = 0.0f;
  // With loop off, frequency 1 and phase 0, t = 0.9 stores p = 0.9; at t = 1.1 p is about 0.1, so
  // the value from 0.9 is returned. After a reset lastPhase is 0, so the first call passes at
  // whatever point of the cycle the clock stands.
  if (!loop && p < lastPhase)
    return lastValue;
  lastPhase = p;
  F32 y;
  switch (function) {
    // animate evaluates active waves only, so this 0 does not reach a property.
    case WaveNone: return 0.0f;
    // The absolute value gives two humps per cycle, with peaks at p = 0.25 and p = 0.75.
    case WaveSin: y = F32(fabs(sin(6.283185307179586 * F64(p)))); break;
    // p = 0 gives -1, 0.25 gives 0, 0.5 gives 1 and 0.75 gives 0 again.
    case WaveTriangle: y = p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p; break;
    case WaveSquare: y = p < 0.5f ? 1.0f : -1.0f; break;
    case WaveInverseSawtooth: y = 1.0f - p; break;
    default: y = p; break;  // Sawtooth, and any value a field may hold
  }
  // A negative y goes past base on the far side: base 1 and amplitude 3 give 3 at y = 1, but -1 at
  // y = -1.
  lastValue = base + y * (amplitude - base);
  return lastValue;
}

// The search starts at Sin, so "None" and unknown names alike end at WaveNone, which switches the
// wave off.
S32 GuiBitmapFxCtrl::StringToWaveFunction(const char* name) {
  for (S32 f = WaveSin; f <= WaveInverseSawtooth; f++)
    if (dStricmp(name, kWaveFunctionEnums[f].label) == 0)
      return f;
  return WaveNone;
}

const char* GuiBitmapFxCtrl::WaveFunctionToString(S32 function) {
  // The range check protects the table index, because a function number may be set to a value
  // outside the enum.
  return function >= WaveSin && function <= WaveInverseSawtooth ? kWaveFunctionEnums[function].label
                                                                : "None";
}

// ---- The control ---------------------------------------------------------------------------------

GuiBitmapFxCtrl::GuiBitmapFxCtrl() = default;
GuiBitmapFxCtrl::~GuiBitmapFxCtrl() = default;

void GuiBitmapFxCtrl::initPersistFields() {
  Parent::initPersistFields();
  addGroup("FX");
  char name[32];
  for (S32 w = 0; w < WaveCount; w++) {
    // Offsets of the wave's members inside the control: the array's place plus the member's.
    const dsize_t at = Offset(mWaves, GuiBitmapFxCtrl) + dsize_t(w) * sizeof(WaveForm);
    // The longest names, such as "PivotXAmplitude", need 16 bytes with the terminator, well inside
    // the buffer.
    dSprintf(name, sizeof name, "%sFunction", kWavePrefix[w]);
    addField(name, TypeEnum, at + offsetof(WaveForm, function), 1, &gWaveFunctionType);
    dSprintf(name, sizeof name, "%sBase", kWavePrefix[w]);
    addField(name, TypeF32, at + offsetof(WaveForm, base));
    dSprintf(name, sizeof name, "%sAmplitude", kWavePrefix[w]);
    addField(name, TypeF32, at + offsetof(WaveForm, amplitude));
    dSprintf(name, sizeof name, "%sFrequency", kWavePrefix[w]);
    addField(name, TypeF32, at + offsetof(WaveForm, frequency));
    dSprintf(name, sizeof name, "%sPhase", kWavePrefix[w]);
    addField(name, TypeF32, at + offsetof(WaveForm, phase));
    dSprintf(name, sizeof name, "%sLoop", kWavePrefix[w]);
    addField(name, TypeBool, at + offsetof(WaveForm, loop));
  }
  endGroup("FX");
}

void GuiBitmapFxCtrl::setWave(Wave which, const WaveForm& wave) {
  // Copies the whole record, including loop and the one-shot memory, unlike the overload below.
  mWaves[which] = wave;
  setUpdate();
}

void GuiBitmapFxCtrl::setWave(Wave which, S32 function, F32 base, F32 amplitude, F32 frequency,
                              F32 phase) {
  mWaves[which].set(function, base, amplitude, frequency, phase);
  setUpdate();
}

void GuiBitmapFxCtrl::setWaveAlphaPhaseRand(F32 phase) {
  // The phase is used as given; no random number is drawn here.
  mWaves[Alpha].phase = phase;
  setUpdate();
}

// Clearing the memory lets one-shot waves run again in the new direction. mEnabled is left alone,
// so disabled effects stay disabled.
void GuiBitmapFxCtrl::reverseFX(bool reverse) {
  for (WaveForm& w : mWaves)
    w.reset();
  mReverse = reverse;
}

void GuiBitmapFxCtrl::loopFX(bool loop) {
  // Also switches the effects on, even when loop is false. The one-shot memory is not cleared.
  mEnabled = true;
  for (WaveForm& w : mWaves)
    w.loop = loop;
}

// Stops the animation but keeps the wave definitions, so enableFX(true) resumes them. Only angle
// and scale return to neutral; colour, alpha and pivot keep their last animated values.
void GuiBitmapFxCtrl::resetFX() {
  mEnabled = false;
  if (mWaves[Angle].active())
    setAngle(0.0f);
  // One active scale wave is enough to set both axes back to 1.
  if (mWaves[ScaleX].active() || mWaves[ScaleY].active()) {
    mScale.set(1.0f, 1.0f);
    setChildrenTextScale(1.0f);
  }
}

// Enabled alone is not enough: without an active wave the answer is false.
bool GuiBitmapFxCtrl::isFX() const {
  for (const WaveForm& w : mWaves)
    if (w.active())
      return mEnabled;
  return false;
}

void GuiBitmapFxCtrl::setChildrenTextScale(F32 scale) {
  // Children that are not GuiControls fail the cast and are skipped.
  for (U32 i = 0; i < size(); i++)
    if (GuiControl* child = dynamic_cast<GuiControl*>((*this)[i]))
      child->setTextScale(scale);
}

// Does not test mEnabled; onRender does. Each group starts from the current property, so a
// component without a wave keeps its value.
void GuiBitmapFxCtrl::animate(F32 t) {
  const F32 shift = mReverse ? 1.0f : 0.0f;
  // In reverse, a wave running from 1 to 2 yields 0 to 1.
  auto value = [&](Wave w) { return mWaves[w].evaluate(t) - shift; };
  if (mWaves[Angle].active())
    setAngle(value(Angle));
  if (mWaves[Color].active() || mWaves[Alpha].active()) {
    ColorF c = mColor;
    if (mWaves[Alpha].active())
      c.alpha = value(Alpha);
    if (mWaves[Color].active())
      c.red = c.green = c.blue = value(Color);
    setColor(c);
  }
  if (mWaves[PivotX].active() || mWaves[PivotY].active()) {
    Point2I p = mPivot;
    // Truncated toward zero; values past the integer range stop at its ends.
    auto whole = [](F32 v) {
      // 2147483520 is the largest float below 2 to the power 31; converting a float beyond the S32
      // range is undefined in C++.
      return v >= 2147483520.0f ? S32(2147483520) : v <= -2147483520.0f ? S32(-2147483520) : S32(v);
    };
    if (mWaves[PivotX].active())
      p.x = whole(value(PivotX));
    if (mWaves[PivotY].active())
      p.y = whole(value(PivotY));
    setPivot(p);
  }
  if (mWaves[ScaleX].active() || mWaves[ScaleY].active()) {
    Point2F s = mScale;
    if (mWaves[ScaleX].active())
      s.x = value(ScaleX);
    if (mWaves[ScaleY].active())
      s.y = value(ScaleY);
    setScale(s);
    // Text has a single scale, so it takes the mean of both axes: 2 and 1 give 1.5.
    setChildrenTextScale(0.5f * (s.x + s.y));
  }
}

void GuiBitmapFxCtrl::onRender(Point2I offset, const RectI& updateRect) {
  // Time is read from the clock rather than summed per frame, so skipped frames do not slow a
  // wave. With effects off, the quad is still drawn with the last values.
  if (mAwake && mEnabled)
    animate(F32(Platform::getRealMilliseconds()) * 0.001f);
  renderQuad(offset, updateRect);
}

bool GuiBitmapFxCtrl::onWake() {
  if (!Parent::onWake())
    return false;
  setActive(true);
  // A texture kept through the last sleep is reused instead of being set again.
  if (!mTextureNormal.isValid())
    setBitmap(mBitmapName, false);
  setUpdate();
  return true;
}

void GuiBitmapFxCtrl::onSleep() {
  // One-shot waves start afresh at the next wake, and reverse is dropped; mEnabled and the loop
  // flags survive.
  for (WaveForm& w : mWaves)
    w.reset();
  mReverse = false;
  if (Con::getBoolVariable("$pref::GUI::unloadResourcesOnSleep", false))
    mTextureNormal = TextureHandle();
  Parent::onSleep();
}

// ---- Script methods ------------------------------------------------------------------------------

ConsoleMethod(GuiBitmapFxCtrl, enableFX, void, 3, 3, "") { object->enableFX(dAtob(argv[2])); }
ConsoleMethod(GuiBitmapFxCtrl, reverseFX, void, 3, 3, "") { object->reverseFX(dAtob(argv[2])); }
ConsoleMethod(GuiBitmapFxCtrl, loopFX, void, 3, 3, "") { object->loopFX(dAtob(argv[2])); }
ConsoleMethod(GuiBitmapFxCtrl, resetFX, void, 2, 2, "") { object->resetFX(); }
ConsoleMethod(GuiBitmapFxCtrl, isFX, bool, 2, 2, "") { return object->isFX(); }

namespace {

GuiBitmapFxCtrl* fx(SimObject* object) { return static_cast<GuiBitmapFxCtrl*>(object); }

// The words come in the order the setters take their arguments: function, base, amplitude,
// frequency, phase. The loop flag is not included.
const char* describe(const GuiBitmapFxCtrl::WaveForm& w) {
  char* buffer = Con::getReturnBuffer(64);
  dSprintf(buffer, 64, "%s %f %f %f %f", GuiBitmapFxCtrl::WaveFunctionToString(w.function), w.base,
           w.amplitude, w.frequency, w.phase);
  return buffer;
}

// The wave is a template argument because the callback signature has no room for it; each property
// thus gets its own plain function.
template <GuiBitmapFxCtrl::Wave W> const char* waveGetter(SimObject* o, S32, const char**) {
  return describe(fx(o)->getWave(W));
}

// argv[2] to argv[6] hold the five shape values, hence the count of 7 at registration. An unknown
// function name turns the wave off.
template <GuiBitmapFxCtrl::Wave W> void waveSetter(SimObject* o, S32, const char** argv) {
  fx(o)->setWave(W, GuiBitmapFxCtrl::StringToWaveFunction(argv[2]), dAtof(argv[3]),
                 dAtof(argv[4]), dAtof(argv[5]), dAtof(argv[6]));
}

void setWaveAlphaPhase(SimObject* o, S32, const char** argv) {
  fx(o)->setWaveAlphaPhaseRand(dAtof(argv[2]));
}

}  // namespace

void GuiBitmapFxCtrl::consoleInit() {
  GuiBitmapExCtrl::registerScriptMethods();
  const char* ns = "GuiBitmapFxCtrl";
  Con::addCommand(ns, "getWaveAngle", waveGetter<Angle>, "GuiBitmapFxCtrl.getWaveAngle()", 2, 2);
  Con::addCommand(ns, "getWaveColor", waveGetter<Color>, "GuiBitmapFxCtrl.getWaveColor()", 2, 2);
  Con::addCommand(ns, "getWaveAlpha", waveGetter<Alpha>, "GuiBitmapFxCtrl.getWaveAlpha()", 2, 2);
  Con::addCommand(ns, "getWavePivotX", waveGetter<PivotX>, "GuiBitmapFxCtrl.getWavePivotX()", 2, 2);
  Con::addCommand(ns, "getWavePivotY", waveGetter<PivotY>, "GuiBitmapFxCtrl.getWavePivotY()", 2, 2);
  Con::addCommand(ns, "getWaveScaleX", waveGetter<ScaleX>, "GuiBitmapFxCtrl.getWaveScaleX()", 2, 2);
  Con::addCommand(ns, "getWaveScaleY", waveGetter<ScaleY>, "GuiBitmapFxCtrl.getWaveScaleY()", 2, 2);
  Con::addCommand(ns, "setWaveAngle", waveSetter<Angle>,
                  "GuiBitmapFxCtrl.setWaveAngle(function, base, amplitude, frequency, phase)", 7, 7);
  Con::addCommand(ns, "setWaveColor", waveSetter<Color>,
                  "GuiBitmapFxCtrl.setWaveColor(function, base, amplitude, frequency, phase)", 7, 7);
  Con::addCommand(ns, "setWaveAlpha", waveSetter<Alpha>,
                  "GuiBitmapFxCtrl.setWaveAlpha(function, base, amplitude, frequency, phase)", 7, 7);
  // Shifts the alpha wave alone without restating its other four values; its single value is
  // argv[2], hence the count of 3.
  Con::addCommand(ns, "setWaveAlphaPhase", setWaveAlphaPhase,
                  "GuiBitmapFxCtrl.setWaveAlphaPhaseRand()", 3, 3);
  Con::addCommand(ns, "setWavePivotX", waveSetter<PivotX>,
                  "GuiBitmapFxCtrl.setWavePivotX(function, base, amplitude, frequency, phase)", 7,
                  7);
  Con::addCommand(ns, "setWavePivotY", waveSetter<PivotY>,
                  "GuiBitmapFxCtrl.setWavePivotY(function, base, amplitude, frequency, phase)", 7,
                  7);
  Con::addCommand(ns, "setWaveScaleX", waveSetter<ScaleX>,
                  "GuiBitmapFxCtrl.setWaveScaleX(function, base, amplitude, frequency, phase)", 7,
                  7);
  Con::addCommand(ns, "setWaveScaleY", waveSetter<ScaleY>,
                  "GuiBitmapFxCtrl.setWaveScaleY(function, base, amplitude, frequency, phase)", 7,
                  7);
}
