// Motion history and gestures of the remotes.
//
// While a channel records (`wiiMoteHistoryActivate(channel, true)`), the input layer appends every
// sample it reads, oldest first; the last 200 are kept. A query (`wiiMoteAccion(channel)`) cuts the
// acceleration of each axis into monotonic strokes: a stroke rises or falls while the values keep
// going its way (within 1e-8 g) and ends at the first value that turns back, which belongs to no
// stroke. When all three axes have ended a stroke, the frame of three strokes is kept if one of
// them spans at least 1 g; then all three start again. Strokes still open stay for the next query.
// Each kept frame describes its strong strokes as " X_DOWN 0.42" (axis and direction, then the
// speed in g per sample), x before y before z, in one text of at most 511 characters; a query
// empties the history and the kept frames. Gestures are never posted as events. Main thread only.
#ifndef KALVO_SHELL_WIIMOTION_H
#define KALVO_SHELL_WIIMOTION_H

#include "core/tVector.h"
#include "platform/types.h"
#include "sdk/kpad/kpad.h"

// One stroke of one axis.
struct TMovimiento {
  S8 finished;
  S32 count;      // samples taken into the stroke
  F32 min, max;
  S32 direction;  // 0 undecided, +1 rising, -1 falling
  TMovimiento() { clear(); }
  void clear();
  // Adds a value; returns finished (nothing changes once finished).
  S8 insert(F32 v);
  F32 dist() const;  // amplitude, 0 while undecided
  F32 vel() const;   // amplitude per sample
};

struct TMovimientoFrame {
  TMovimiento x, y, z;
  void clear() {
    x.clear();
    y.clear();
    z.clear();
  }
};

struct TStatusHistory {
  bool recording = false;
  Vector<KPADStatus> samples;  // oldest first, at most kHistoryLimit
};

constexpr U32 kHistoryLimit = 200;
constexpr U32 kAccionSize = 512;

// The input layer's side: whether a channel records, and one sample appended (the oldest dropped
// beyond 200). Channels outside 0-3 never record.
bool wiiHistoryRecording(S32 channel);
void wiiHistoryAppend(S32 channel, const KPADStatus& sample);
// Starts or stops recording (stopping empties the history); false for a channel outside 0-3.
bool wiiHistoryActivate(S32 channel, bool on);
// Cuts the samples into the channel's stroke frames; channels from 4 up are ignored.
void HistoryUpdate(S32 channel, const Vector<KPADStatus>& samples);
// The gesture text of the channel (clamped to 0-3) into text (kAccionSize bytes); the history and
// the kept frames are emptied.
void HistoryGetAccion(S32 channel, char* text);
// The finished frames waiting for the next query, and the open strokes (tests).
U32 wiiHistoryFrameCount(S32 channel);
U32 wiiHistorySampleCount(S32 channel);

#endif
