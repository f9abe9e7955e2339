// The sequencer on real AX frames: the checks of SEQAddSequence, cut tracks, states, tempo and
// volume, and the voice priorities of its notes.
#include <gtest/gtest.h>

#include <functional>

#include "tests/sdk/seq/midiFixture.h"

using namespace midi;

namespace {

class Seq : public ::testing::Test {
protected:
  void SetUp() override { startLibraries(); }
  void TearDown() override {
    SEQRemoveSequence(&seq);
    stopLibraries();
  }
  // Frames until the sequence stops (at most `limit`).
  u32 framesToStop(u32 limit) {
    u32 n = 0;
    while (SEQGetState(&seq) != SEQ_STATE_STOP && n < limit) {
      runFrame();
      n++;
    }
    return n;
  }
  SEQSEQUENCE seq;
};

TEST_F(Seq, RefusedBlocksStayStoppedAndSilent) {
  struct Case {
    const char* what;
    std::function<void(Bytes& song, Table& t)> spoil;
  };
  const Case cases[] = {
      {"not a MIDI file", [](Bytes& s, Table&) { s[0] = 'X'; }},
      {"a truncated header chunk", [](Bytes& s, Table&) { s.resize(12); }},
      {"a truncated track chunk header", [](Bytes& s, Table&) { s.resize(14 + 5); }},
      {"format 2", [](Bytes& s, Table&) { s[9] = 2; }},
      {"SMPTE division", [](Bytes& s, Table&) { s[12] = 0xE7; }},
      {"65 tracks", [](Bytes& s, Table&) { s[10] = 0, s[11] = 65; }},
      {"a 5-byte delta",
       [](Bytes& s, Table&) {
         Bytes e = {0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 69, 100};
         s = file(0, 480, {track(e)});
       }},
      {"an offset past the sample set",
       [](Bytes&, Table& t) { set32(region(t) + 20, t.pcmSize); }},
      {"samples running past the sample set",
       [](Bytes&, Table& t) { set32(region(t) + 24, 65); }},
      {"a loop past the samples", [](Bytes&, Table& t) { set32(region(t) + 32, 64); }},
      {"a program entry past the regions",
       [](Bytes&, Table& t) { t.wt[SYN_WT_HEADER + 3] = 2; }},
      {"a wave table size field that lies", [](Bytes&, Table& t) { t.wt.push_back(0); }},
      {"a sample set size field that lies", [](Bytes&, Table& t) { t.pcm[7] ^= 1; }},
      {"an empty MIDI file", [](Bytes& s, Table&) { s.clear(); }},
      {"an empty wave table", [](Bytes&, Table& t) { t.wt.clear(); }},
      {"an empty sample set", [](Bytes&, Table& t) { t.pcmSize = 0; }},
  };
  for (const Case& c : cases) {
    Bytes song = notes(1);
    Table t = table();
    c.spoil(song, t);
    EXPECT_FALSE(add(&seq, song, t)) << c.what;
    EXPECT_NE(SEQGetLastError(), nullptr) << c.what << ": a reason to report";
    SEQSetState(&seq, SEQ_STATE_RUN);
    EXPECT_EQ(SEQGetState(&seq), u32(SEQ_STATE_STOP)) << c.what;
    s32 peak = 0;
    for (int f = 0; f < 10; f++)
      peak = std::max(peak, runFrame());
    EXPECT_EQ(peak, 0) << c.what;
    EXPECT_EQ(SYNGetActiveVoices(&seq.synth), 0u) << c.what;
  }
}

// Tracks that run past their end are cut there; what comes before the cut plays, nothing after
// it is read (the blocks are exact-size host allocations, so a sanitizer sees any read past).
TEST_F(Seq, TracksCutAtTheirEndPlayWhatComesBefore) {
  struct Case {
    const char* what;
    Bytes song;
  };
  Bytes metaPast, sysexPast, deltaCut, lengthPast;
  event(metaPast, 0, {0x90, 69, 100});
  event(metaPast, 480, {0xFF, 0x01, 0x7F, 'a'});  // a text of 127 bytes in a 2-byte rest
  event(sysexPast, 0, {0x90, 69, 100});
  event(sysexPast, 480, {0xF0, 0x81, 0x00, 1});
  event(deltaCut, 0, {0x90, 69, 100});
  event(deltaCut, 480, {0xB0, 7, 100});
  deltaCut.insert(deltaCut.end(), {0x81, 0x80});  // a delta whose last byte is missing
  event(lengthPast, 0, {0x90, 69, 100});
  event(lengthPast, 480, {0x80, 69, 0});
  Bytes longTrack = track(lengthPast, false);
  longTrack[7] += 100;  // the length says 100 bytes more than the file holds
  const Case cases[] = {
      {"meta length past the track", file(0, 480, {track(metaPast, false)})},
      {"sysex length past the track", file(0, 480, {track(sysexPast, false)})},
      {"delta cut at the track's end", file(0, 480, {track(deltaCut, false)})},
      {"track length past the file", file(0, 480, {longTrack})},
  };
  for (const Case& c : cases) {
    Table t = table();
    ASSERT_TRUE(add(&seq, c.song, t)) << c.what;
    EXPECT_STREQ(SEQGetLastError(), "a track is cut short: it plays up to the cut") << c.what;
    SEQSetState(&seq, SEQ_STATE_RUN);
    EXPECT_GT(runFrame(), 1000) << c.what << ": the note before the cut plays";
    EXPECT_LT(framesToStop(400), 400u) << c.what << ": the song ends at the cut";
    SEQRemoveSequence(&seq);
  }
  Table t = table();
  ASSERT_TRUE(add(&seq, notes(1), t));
  EXPECT_EQ(SEQGetLastError(), nullptr) << "a whole song";
  SEQRemoveSequence(&seq);
}

// Four notes one beat apart at 120 bpm: the last note-off is at 3.5 beats (1,750 ms, 584
// frames of 3 ms, the end of track with it); RUN then stops by itself, RUNLOOPED goes on.
TEST_F(Seq, RunStopsAtTheEndAndRunLoopedRewinds) {
  Table t = table();
  const Bytes song = notes(4);
  ASSERT_TRUE(add(&seq, song, t));
  EXPECT_EQ(SEQGetTempo(&seq, 0), 120.0f);
  SEQSetState(&seq, SEQ_STATE_RUN);
  EXPECT_NEAR(double(framesToStop(1000)), 584.0, 2.0);
  for (int f = 0; f < 3; f++)
    runFrame();
  EXPECT_EQ(runFrame(), 0) << "silent once stopped";

  SEQSetState(&seq, SEQ_STATE_RUNLOOPED);
  u32 onsets = 0;
  bool sounding = false;
  for (int f = 0; f < 1300; f++) {  // 3.9 s: two passes and the first note of a third
    const bool now = runFrame() > 1000;
    onsets += now && !sounding;
    sounding = now;
  }
  EXPECT_EQ(onsets, 9u);
  EXPECT_EQ(SEQGetState(&seq), u32(SEQ_STATE_RUNLOOPED));
}

TEST_F(Seq, TempoOfAllTracksAndIgnoredValues) {
  Table t = table();
  const Bytes song = notes(4);
  ASSERT_TRUE(add(&seq, song, t));
  for (f32 bad : {0.0f, -10.0f, NAN})
    SEQSetTempo(&seq, SEQ_ALL_TRACKS, bad);
  SEQSetTempo(&seq, 5, 60.0f);  // no track 5
  EXPECT_EQ(SEQGetTempo(&seq, 0), 120.0f);
  SEQSetTempo(&seq, SEQ_ALL_TRACKS, 240.0f);
  EXPECT_EQ(SEQGetTempo(&seq, 0), 240.0f);
  SEQSetState(&seq, SEQ_STATE_RUN);
  EXPECT_NEAR(double(framesToStop(1000)), 292.0, 2.0);
  EXPECT_EQ(SEQGetTempo(&seq, 0), 120.0f) << "a rewind goes back to the song's tempo";
}

// A tempo event in the song overrides what was set before it.
TEST_F(Seq, TheSongsTempoEventTakesOver) {
  Bytes e;
  event(e, 0, {0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90});  // 250,000 us a beat: 240 bpm
  event(e, 0, {0x90, 69, 100});
  event(e, 480, {0x80, 69, 0});
  Table t = table();
  const Bytes song = file(1, 480, {track(e)});
  ASSERT_TRUE(add(&seq, song, t));
  SEQSetState(&seq, SEQ_STATE_RUN);
  runFrame();
  EXPECT_EQ(SEQGetTempo(&seq, 0), 240.0f);
  EXPECT_NEAR(double(framesToStop(1000)), 83.0, 2.0);
}

TEST_F(Seq, VolumeIsTheMasterGainInDecibels) {
  Table t = table();
  const Bytes song = notes(1, 2000);
  ASSERT_TRUE(add(&seq, song, t));
  SEQSetState(&seq, SEQ_STATE_RUN);
  for (int f = 0; f < 3; f++)
    runFrame();
  const s32 full = runFrame();
  SEQSetVolume(&seq, -6);
  EXPECT_EQ(SEQGetVolume(&seq), -6);
  runFrame();  // the ramp to the new level
  EXPECT_NEAR(runFrame() / double(full), pow(10.0, -6.0 / 20.0), 0.01);
  SEQSetVolume(&seq, -200);
  EXPECT_EQ(SEQGetVolume(&seq), -90);
  SEQSetVolume(&seq, 20);
  EXPECT_EQ(SEQGetVolume(&seq), 6);
}

// Pause releases the notes and keeps the position: the song ends as many frames later as it was
// paused. A pause of a stopped song leaves it stopped.
TEST_F(Seq, PauseKeepsThePosition) {
  Table t = table();
  const Bytes song = notes(4);
  ASSERT_TRUE(add(&seq, song, t));
  SEQSetState(&seq, SEQ_STATE_PAUSE);
  EXPECT_EQ(SEQGetState(&seq), u32(SEQ_STATE_STOP));
  SEQSetState(&seq, SEQ_STATE_RUN);
  for (int f = 0; f < 200; f++)
    runFrame();
  SEQSetState(&seq, SEQ_STATE_PAUSE);
  runFrame();
  s32 peak = 0;
  for (int f = 0; f < 300; f++)
    peak = std::max(peak, runFrame());
  EXPECT_EQ(peak, 0) << "silent while paused";
  EXPECT_EQ(SEQGetState(&seq), u32(SEQ_STATE_PAUSE));
  SEQSetState(&seq, SEQ_STATE_RUN);
  EXPECT_NEAR(double(200 + framesToStop(1000)), 584.0, 2.0);
}

// A note's voice is acquired at 16, plays at 15 and drops to 1 once released; a note whose voice
// AX gives away ends there.
TEST_F(Seq, NoteVoicesTakeTheSequencesPriorities) {
  Table t = table();
  Bytes e;
  event(e, 0, {0x90, 69, 100});
  event(e, 480, {0x80, 69, 0});
  event(e, 480, {0x90, 70, 100});
  event(e, 480, {0x80, 70, 0});
  const Bytes song = file(0, 480, {track(e)});
  ASSERT_TRUE(add(&seq, song, t));
  SEQSetState(&seq, SEQ_STATE_RUN);
  runFrame();
  ASSERT_NE(seq.synth.voice[0].axvpb, nullptr);
  EXPECT_EQ(seq.synth.voice[0].axvpb->priority, 15u);
  SEQSetState(&seq, SEQ_STATE_PAUSE);
  // The release of this table is instant, so the voice is freed by the next frame; hold it by
  // reading the priority at once.
  EXPECT_EQ(seq.synth.voice[0].axvpb->priority, 1u);
  SEQSetState(&seq, SEQ_STATE_RUN);
  for (int f = 0; f < 400; f++)  // into the second note (frames 334 to 500)
    runFrame();
  AXVPB* playing = nullptr;
  for (SYNVOICE& v : seq.synth.voice)
    playing = v.axvpb ? v.axvpb : playing;
  ASSERT_NE(playing, nullptr);
  // Take every voice at a higher priority: the note's voice is dropped and the note ends.
  std::vector<AXVPB*> held;
  while (AXVPB* v = AXAcquireVoice(20, nullptr, nullptr))
    held.push_back(v);
  EXPECT_EQ(held.size(), size_t(AX_MAX_VOICES));
  EXPECT_EQ(SYNGetActiveVoices(&seq.synth), 0u);
  for (AXVPB* v : held)
    AXFreeVoice(v);
  runFrame();
}

}  // namespace

namespace {

// Left and right peaks of one frame.
std::pair<s32, s32> sides() {
  hostAxRunFrame();
  s16 out[AX_FRAME_SAMPLES * 2];
  hostAxLastFrame(out);
  s32 l = 0, r = 0;
  for (u32 i = 0; i < AX_FRAME_SAMPLES; i++) {
    l = std::max(l, s32(abs(out[2 * i])));
    r = std::max(r, s32(abs(out[2 * i + 1])));
  }
  return {l, r};
}

// CC 10 moves a note between the outputs with the centre at full level on both; the region's
// own pan adds to it.
TEST_F(Seq, PanKeepsTheCentreAtFullLevel) {
  struct Case {
    u8 cc10;
    s16 regionPan;
    double left, right;  // of the centre's level
  };
  const Case cases[] = {{64, 0, 1.0, 1.0}, {0, 0, 1.0, 0.0}, {127, 0, 0.0, 1.0},
                        {96, 0, 0.49, 1.0}, {64, -500, 1.0, 0.0}};
  s32 centre = 0;
  for (const Case& c : cases) {
    Table t = table();
    region(t)[8] = u8(u16(c.regionPan) >> 8), region(t)[9] = u8(c.regionPan);
    Bytes e;
    event(e, 0, {0xB0, 10, c.cc10});
    event(e, 0, {0x90, 69, 127});
    event(e, 4800, {0x80, 69, 0});
    const Bytes song = file(0, 480, {track(e)});
    ASSERT_TRUE(add(&seq, song, t));
    SEQSetState(&seq, SEQ_STATE_RUN);
    for (int f = 0; f < 3; f++)
      sides();
    const auto [l, r] = sides();
    if (!centre)
      centre = l;
    EXPECT_NEAR(l / double(centre), c.left, 0.02) << "cc10 " << int(c.cc10);
    EXPECT_NEAR(r / double(centre), c.right, 0.02) << "cc10 " << int(c.cc10);
    SEQRemoveSequence(&seq);
  }
}

}  // namespace
