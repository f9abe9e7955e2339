// Motion history and gestures: strokes, frames, the gesture text and the script functions.
#include "shell/wiiMotion.h"

#include <math.h>

#include "console/console.h"
#include "platform/platform.h"

namespace {

// Compared in double precision: in single precision the tolerance is below a float's step for any
// acceleration a remote reports, and a value equal to the stroke's end must continue it.
constexpr F64 kTolerance = F64(1e-8f);
constexpr F32 kMinAmplitude = 1.0f;
constexpr F32 kStartSpeed = 0.02f;
constexpr F32 kRelativeSpeed = 0.5f;

TStatusHistory g_lStatusHistory[4];
TMovimientoFrame mov[4];
Vector<TMovimientoFrame> lMovimientos[4];

bool validChannel(S32 c) { return c >= 0 && c < 4; }
S32 clampChannel(S32 c) { return c < 0 ? 0 : c > 3 ? 3 : c; }

// The gesture word of a strong stroke, or null when it does not cross the level line the way a
// swing does (rising from at most 0 to above 0.1, falling from at least 0 to below -0.1).
const char* gestureWord(const TMovimiento& m, const char* rising, const char* falling) {
  if (m.direction > 0 && m.min <= 0.0f && m.max > 0.1f)
    return rising;
  if (m.direction < 0 && m.min < -0.1f && m.max >= 0.0f)
    return falling;
  return nullptr;
}

}  // namespace

void TMovimiento::clear() {
  finished = 0;
  count = 0;
  min = 3.4028235e38f;
  max = 1.1754944e-38f;
  direction = 0;
}

S8 TMovimiento::insert(F32 v) {
  if (finished)
    return finished;
  if (direction > 0) {
    if (F64(v) >= F64(max) - kTolerance)
      max = v;
    else
      finished = 1;
  } else if (direction < 0) {
    if (F64(v) < F64(min) + kTolerance)
      min = v;
    else
      finished = 1;
  } else if (count == 0) {
    min = max = v;
  } else if (F64(v) > F64(max) - kTolerance) {
    max = v;
    direction = 1;
  } else if (F64(v) < F64(min) + kTolerance) {
    min = v;
    direction = -1;
  }
  if (!finished)
    count++;
  return finished;
}

F32 TMovimiento::dist() const { return direction ? fabsf(max - min) : 0.0f; }
F32 TMovimiento::vel() const { return count >= 1 ? dist() / F32(count) : 0.0f; }

bool wiiHistoryRecording(S32 channel) {
  return validChannel(channel) && g_lStatusHistory[channel].recording;
}

void wiiHistoryAppend(S32 channel, const KPADStatus& sample) {
  if (!validChannel(channel))
    return;
  Vector<KPADStatus>& h = g_lStatusHistory[channel].samples;
  if (h.size() >= kHistoryLimit)
    h.pop_front();
  h.push_back(sample);
}

bool wiiHistoryActivate(S32 channel, bool on) {
  if (!validChannel(channel))
    return false;
  g_lStatusHistory[channel].recording = on;
  if (!on)
    g_lStatusHistory[channel].samples.clear();
  return true;
}

void HistoryUpdate(S32 channel, const Vector<KPADStatus>& samples) {
  if (!validChannel(channel))
    return;
  TMovimientoFrame& f = mov[channel];
  for (const KPADStatus& s : samples) {
    f.x.insert(s.acc.x);
    f.y.insert(s.acc.y);
    f.z.insert(s.acc.z);
    if (!(f.x.finished && f.y.finished && f.z.finished))
      continue;
    if (f.x.dist() >= kMinAmplitude || f.y.dist() >= kMinAmplitude ||
        f.z.dist() >= kMinAmplitude)
      lMovimientos[channel].push_back(f);
    f.clear();
  }
}

void HistoryGetAccion(S32 channel, char* text) {
  text[0] = 0;
  channel = clampChannel(channel);
  HistoryUpdate(channel, g_lStatusHistory[channel].samples);
  U32 len = 0;
  for (const TMovimientoFrame& f : lMovimientos[channel]) {
    const struct {
      const TMovimiento* m;
      const char* rising;
      const char* falling;
    } axes[] = {{&f.x, "X_DOWN", "X_UP"}, {&f.y, "Y_UP", "Y_DOWN"}, {&f.z, "Z_UP", "Z_DOWN"}};
    F32 reference = kStartSpeed;
    for (const auto& a : axes)
      if (a.m->dist() >= kMinAmplitude && a.m->vel() > reference)
        reference = a.m->vel();
    for (const auto& a : axes) {
      if (a.m->dist() < kMinAmplitude || !(a.m->vel() > kRelativeSpeed * reference))
        continue;
      const char* word = gestureWord(*a.m, a.rising, a.falling);
      if (!word)
        continue;
      // Each entry formatted apart and appended, cut at the text's end.
      char entry[64];
      dSprintf(entry, sizeof(entry), " %s %.2f", word, a.m->vel());
      for (const char* c = entry; *c && len + 1 < kAccionSize; c++)
        text[len++] = *c;
      text[len] = 0;
    }
  }
  lMovimientos[channel].clear();
  g_lStatusHistory[channel].samples.clear();
}

U32 wiiHistoryFrameCount(S32 channel) {
  return validChannel(channel) ? lMovimientos[channel].size() : 0;
}
U32 wiiHistorySampleCount(S32 channel) {
  return validChannel(channel) ? g_lStatusHistory[channel].samples.size() : 0;
}

ConsoleFunction(wiiMoteHistoryActivate, void, 3, 3, "(channel, bool)") {
  if (!wiiHistoryActivate(dAtoi(argv[1]), dAtob(argv[2])))
    Con::errorf("wiiMoteHistoryActivate: channel %s is not 0-3", argv[1]);
}

ConsoleFunction(wiiMoteAccion, const char*, 2, 2, "(channel)") {
  char* text = Con::getReturnBuffer(kAccionSize);
  HistoryGetAccion(dAtoi(argv[1]), text);
  return text;
}
