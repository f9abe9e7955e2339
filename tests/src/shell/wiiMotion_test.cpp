// Motion history and gestures: strokes cut from acceleration samples, the gesture text and the
// script functions. Each test uses channels of its own: open strokes outlive a query.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "shell/wiiMotion.h"
#include "shellTestGame.h"

namespace {

// Checks how acceleration samples become gesture words. The first test feeds values straight into
// one stroke object; the others build whole series with ramp, wrap them as pad samples and append
// them to a channel or hand them to the cutter. Asking for the text consumes the channel's samples
// and frames. A series therefore has to end with a sample that turns all three axes, or its last
// strokes stay open and its gesture is missing from the text.
struct Acc {
  F32 x, y, z;
};

KPADStatus sample(const Acc& a) {
  KPADStatus k;
  memset(&k, 0, sizeof(k));
  k.acc = {a.x, a.y, a.z};
  return k;
}

// n samples going linearly from `from` to `to` (both included), each axis on its own.
void ramp(std::vector<Acc>& out, Acc from, Acc to, int n) {
  for (int i = 0; i < n; i++) {
    // n must be at least 2, since 1 would divide zero by zero. At i = n - 1 the quotient is
    // exactly 1, so the end value is reached.
    const F32 t = F32(i) / F32(n - 1);
    out.push_back({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t,
                   from.z + (to.z - from.z) * t});
  }
}

std::string query(S32 channel, const std::vector<Acc>& samples) {
  // The channel is left recording afterwards; nothing here switches it off again.
  wiiHistoryActivate(channel, true);
  for (const Acc& a : samples)
    wiiHistoryAppend(channel, sample(a));
  char text[kAccionSize];
  HistoryGetAccion(channel, text);
  return text;
}

std::vector<std::string> gErrors;

TEST(MotionHistory, StrokesRiseFallAndFinishOnTheFirstTurn) {
  TMovimiento m;
  EXPECT_EQ(m.dist(), 0.0f);
  EXPECT_EQ(m.vel(), 0.0f);
  for (int i = 0; i < 10; i++)
    EXPECT_EQ(m.insert(-0.5f + 2.0f * F32(i) / 9.0f), 0);
  EXPECT_EQ(m.direction, 1);
  // The stroke had risen to 1.5, so 1.0 is the turn. Speed is the span divided by the number of
  // samples taken: 2.0 / 10 = 0.2 per sample.
  EXPECT_EQ(m.insert(1.0f), 1);
  EXPECT_EQ(m.count, 10) << "the value that finishes a stroke is not part of it";
  EXPECT_EQ(m.dist(), 2.0f);
  EXPECT_FLOAT_EQ(m.vel(), 0.2f);
  EXPECT_EQ(m.insert(-5.0f), 1) << "a finished stroke takes nothing";
  EXPECT_EQ(m.min, -0.5f);
  TMovimiento f;
  f.insert(0.3f);
  f.insert(0.3f);
  EXPECT_EQ(f.direction, 1) << "a second equal value already rises";
  TMovimiento d;
  d.insert(0.3f);
  d.insert(0.1f);
  d.insert(0.05f);
  EXPECT_EQ(d.direction, -1);
  EXPECT_EQ(d.count, 3);
  EXPECT_EQ(d.insert(0.05f), 0) << "an equal value continues a falling stroke too";
  // The smallest rise ends a falling stroke; there is no tolerance for noise.
  EXPECT_EQ(d.insert(0.0500001f), 1);
}

TEST(MotionHistory, GestureTexts) {
  std::vector<Acc> swing;
  ramp(swing, {-0.5f, 0, 0}, {1.5f, 0, 0}, 10);
  swing.push_back({0.0f, -0.01f, -0.01f});  // x turns; y and z end their level strokes

  std::vector<Acc> twoAxes;  // x and y equally fast, z slower than half of them
  // x and y each span 3.0 over 5 samples, giving 0.60; z spans 1.2, giving 0.24, which is under
  // half of 0.60.
  ramp(twoAxes, {-1.5f, 1.5f, -0.6f}, {1.5f, -1.5f, 0.6f}, 5);
  twoAxes.push_back({0.0f, 0.0f, 0.0f});

  std::vector<Acc> zOnly;  // falling z first crosses below -0.1 from above 0
  // The z values are 0.5, 0.1, -0.3 and -0.7, so the span 1.2 over 4 samples gives 0.30.
  ramp(zOnly, {0.0f, 0.0f, 0.5f}, {0.0f, 0.0f, -0.7f}, 4);
  zOnly.push_back({-0.5f, -0.5f, 0.0f});

  std::vector<Acc> small;  // every stroke below 1 g: the frame is dropped
  ramp(small, {-0.4f, 0.2f, 0}, {0.5f, -0.2f, 0.3f}, 6);
  small.push_back({0.0f, 0.0f, 0.0f});

  std::vector<Acc> notCrossing;  // strong but never below 0: no word
  ramp(notCrossing, {0.2f, 0, 0}, {2.2f, 0, 0}, 5);
  notCrossing.push_back({1.0f, -1.0f, -1.0f});

  std::vector<Acc> both = swing;
  // The second frame still reads 0.60, that is 3.0 / 5, so the sample that turned the swing is not
  // counted into the strokes that follow it.
  both.insert(both.end(), twoAxes.begin(), twoAxes.end());

  struct Case {
    const char* name;
    S32 channel;
    const std::vector<Acc>* samples;
    const char* expected;
  } cases[] = {
      {"the 10-sample swing", 0, &swing, " X_DOWN 0.20"},
      {"x then y; slow z left out", 1, &twoAxes, " X_DOWN 0.60 Y_DOWN 0.60"},
      {"falling z", 2, &zOnly, " Z_DOWN 0.30"},
      {"small frames dropped", 3, &small, ""},
      {"no zero crossing", 0, &notCrossing, ""},
      {"frames in order", 1, &both, " X_DOWN 0.20 X_DOWN 0.60 Y_DOWN 0.60"},
      {"empty history", 2, nullptr, ""},
  };
  // Channels are reused between cases, which works because each non-empty series closes its
  // strokes on all three axes.
  for (const Case& c : cases) {
    EXPECT_EQ(query(c.channel, c.samples ? *c.samples : std::vector<Acc>{}), c.expected)
        << c.name;
    EXPECT_EQ(wiiHistorySampleCount(c.channel), 0u) << c.name << ": the query empties it";
    EXPECT_EQ(wiiHistoryFrameCount(c.channel), 0u) << c.name;
  }
  // The channel is clamped: 9 asks channel 3.
  char text[kAccionSize];
  HistoryGetAccion(9, text);
  EXPECT_STREQ(text, "");
}

TEST(MotionHistory, OnlyTheLatest200SamplesAreCut) {
  std::vector<Acc> samples;
  ramp(samples, {-1.5f, 0, 0}, {1.5f, 0, 0}, 5);
  samples.push_back({0.0f, -0.5f, -0.5f});  // a complete swing, pushed out by what follows
  // These 200 samples displace the 6 before them. Their strokes span only 0.1, so they add no
  // words; had the swing survived, the text would hold " X_DOWN 0.60".
  for (int i = 0; i < 200; i++)
    samples.push_back({i % 2 ? 0.1f : 0.0f, i % 2 ? 0.1f : 0.0f, i % 2 ? 0.1f : 0.0f});
  wiiHistoryActivate(3, true);
  for (const Acc& a : samples)
    wiiHistoryAppend(3, sample(a));
  EXPECT_EQ(wiiHistorySampleCount(3), 200u);
  char text[kAccionSize];
  HistoryGetAccion(3, text);
  EXPECT_STREQ(text, "");
}

TEST(MotionHistory, TheTextIsCutAt511Characters) {
  Vector<KPADStatus> samples;  // straight into the cutter: no 200-sample limit
  std::vector<Acc> one;
  ramp(one, {-1.5f, 1.5f, -1.5f}, {1.5f, -1.5f, 1.5f}, 5);
  one.push_back({0.0f, 0.0f, 0.0f});
  for (int f = 0; f < 40; f++)
    for (const Acc& a : one)
      samples.push_back(sample(a));
  // Frames are cut here already, so the query below only has to turn them into text.
  HistoryUpdate(1, samples);
  EXPECT_EQ(wiiHistoryFrameCount(1), 40u);
  char text[kAccionSize];
  HistoryGetAccion(1, text);
  // One frame gives 34 characters, so 40 would need 1,360. The cut falls after 15 whole frames
  // (510) and the leading space of the next, in the middle of an entry.
  EXPECT_EQ(strlen(text), 511u);
  std::string full;
  for (int f = 0; f < 40; f++)
    full += " X_DOWN 0.60 Y_DOWN 0.60 Z_UP 0.60";
  EXPECT_EQ(std::string(text), full.substr(0, 511));
}

TEST(MotionHistory, ScriptFunctions) {
  startShellOnce();
  gErrors.clear();
  // Installed after the shell has started, so start-up errors are not collected and the exact
  // comparison below holds.
  Con::setPrintTap([](ConsoleLogEntry::Level level, const char* line) {
    if (level == ConsoleLogEntry::Error)
      gErrors.push_back(line);
  });
  Con::evaluate("wiiMoteHistoryActivate(4, true); wiiMoteHistoryActivate(-1, true);");
  EXPECT_EQ(gErrors, (std::vector<std::string>{"wiiMoteHistoryActivate: channel 4 is not 0-3",
                                               "wiiMoteHistoryActivate: channel -1 is not 0-3"}));
  EXPECT_FALSE(wiiHistoryRecording(4));
  Con::evaluate("wiiMoteHistoryActivate(2, true);");
  EXPECT_TRUE(wiiHistoryRecording(2));
  // Gives the history something to lose, so that the zero count after switching off means
  // something.
  wiiHistoryAppend(2, sample({1, 2, 3}));
  Con::evaluate("wiiMoteHistoryActivate(2, false);");
  EXPECT_FALSE(wiiHistoryRecording(2));
  EXPECT_EQ(wiiHistorySampleCount(2), 0u) << "switching off empties the history";
  EXPECT_STREQ(Con::evaluate("return wiiMoteAccion(7);"), "");
  // The tap would otherwise stay installed and keep adding later tests' errors to gErrors.
  Con::setPrintTap(nullptr);
}

}  // namespace
