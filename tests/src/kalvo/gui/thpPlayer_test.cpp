// The movie player end to end on movies made by tools/thpWriter.py: the real reader and decoder
// threads on the disc stand-in, the retrace callback and the audio DMA periods stepped by the
// test on the virtual clock (each step waits until every console thread waits, so the threads'
// work for a step is done before it), pictures drawn by the GPU stand-in.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "kalvo/gui/thpPlayer.h"
#include "movieSteps.h"
#include "platform/memory.h"
#include "sdk/ai/ai.h"
#include "sdk/ax/ax.h"
#include "sdk/dvd/dvd.h"
#include "sdk/host/host.h"
#include "sdk/thp/thp.h"
#include "sdk/vi/vi.h"
#include "sound/audio.h"

namespace {

// An ASSERT in a helper returns from the helper alone: the failure is recorded, but the calling
// test runs on.
void retrace() { ASSERT_TRUE(movieSteps::retrace()) << "the player's threads did not come to wait"; }

// Left and right samples alternate, so the length is always even. Nothing here empties the list,
// so a test notes its length before playing and reads from there.
std::vector<s16> gOut;
void capture(const s16* pairs, u32 count) { gOut.insert(gOut.end(), pairs, pairs + 2 * count); }

void audioPeriod() { ASSERT_TRUE(movieSteps::audioPeriod()) << "the player's threads did not come to wait"; }

// Console time in steps: a retrace every 1/59.94 s, an audio period every 3 ms, in due order.
struct Clock {
  // Both hold the time of the last event of their kind. With 3 ms periods and retraces about 16.68
  // ms apart, the first five steps are audio periods (3 to 15 ms); the sixth would fall at 18 ms,
  // so the retrace goes first. A tie goes to the audio period.
  s64 retraceAt = 0, periodAt = 0;  // console ticks
  void step() {
    // The cast comes before the multiplication so that the product is formed in 64 bits; 59940 is
    // 59.94 Hz times 1,000.
    const s64 retraceTicks = (s64)OS_TIMER_CLOCK * 1000 / 59940;
    if (periodAt + AI_FRAME_TICKS <= retraceAt + retraceTicks) {
      periodAt += AI_FRAME_TICKS;
      audioPeriod();
    } else {
      retraceAt += retraceTicks;
      retrace();
      THPPlayerDrawDone();
    }
  }
};

// Works on a copy of the current settings, so the disc path chosen for the suite survives a change
// of TV format.
void setTv(HostTvFormat tv) {
  HostSettings s = *hostSettings();
  s.tv = tv;
  hostSetSettings(&s);
}

// The disc, graphics and audio are set up once for the suite, while each movie is opened by
// start() and released by TearDown(). Tests that play several movies call TearDown() themselves
// between them, so it has to work when called repeatedly and after a start() that failed halfway.
class ThpPlayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    HostSettings s = *hostSettings();
    snprintf(s.disc, sizeof s.disc, "%s", MOVIE_DISC);
    hostSetSettings(&s);
    hostDvdRescan();
    // Graphics and audio start once per process even if the suite is set up again, as when gtest
    // repeats its tests; the player's own init runs each time.
    static bool started = false;
    if (!started) {
      started = true;
      GXInit(wiiAllocDeviceMem2(256 * 1024), 256 * 1024);
      AIInit(nullptr);
      AXInit();
      hostAudioSetCapture(capture);
    }
    ASSERT_TRUE(THPPlayerInit(1));
  }
  void TearDown() override {
    // Stop goes first because a playing movie refuses to close. The memory is freed only after
    // both calls, since the player works in it until then.
    THPPlayerStop();
    THPPlayerClose();
    if (mem_)
      wiiFreeDeviceMem2(mem_);
    // Cleared so that a second TearDown() does not free the same block again.
    mem_ = nullptr;
    setTv(HOST_TV_EURGB60);
    hostDvdReset();
  }
  // Opens, lays out the memory and prepares; false at the first refusal.
  bool start(const char* path, s32 startFrame = 0, s32 flags = 0, s32 track = 0, s32 onMemory = 0) {
    // The order matters: the memory need is 0 until a movie is open, and preparing needs the
    // buffer. If a later stage refuses, the movie may stay open and mem_ stays allocated, so
    // TearDown() must come before the next start(), which would overwrite the pointer.
    if (!THPPlayerOpen(path, onMemory))
      return false;
    mem_ = wiiAllocDeviceMem2(THPPlayerCalcNeedMemory());
    return THPPlayerSetBuffer(mem_) && THPPlayerPrepare(startFrame, flags, track);
  }
  void* mem_ = nullptr;
};

// Retraces (counted from play, 0 first) at which a new frame is shown, over `retraces`.
std::vector<u32> newFrameRetraces(u32 retraces) {
  std::vector<u32> at;
  // Before the first retrace this is the start frame minus one, so the first picture shown counts
  // as a new frame too.
  s32 shown = THPPlayerGetCurrentFrame();
  for (u32 r = 0; r < retraces && THPPlayerGetState() == 2; ++r) {
    retrace();
    THPPlayerDrawDone();
    const s32 now = THPPlayerGetCurrentFrame();
    // State 2 is playing. Checking it again after the retrace keeps the one on which the movie
    // ends out of the list.
    if (now != shown && THPPlayerGetState() == 2)
      at.push_back(r);
    shown = now;
  }
  return at;
}

TEST_F(ThpPlayerTest, FramesFollowTheFrameRateOnTheRetraces) {
  // Frame n is expected at the first retrace not before n times the field rate over the frame
  // rate. For 25 frames on 59.94 fields the step is 2.3976: 2.4, 4.8, 7.2, 9.6, 11.99 and 14.4
  // round up to 3, 5, 8, 10, 12 and 15.
  struct Case {
    const char* movie;
    HostTvFormat tv;
    std::vector<u32> first;
  } cases[] = {
      {"/pace2997.thp", HOST_TV_EURGB60, {0, 2, 4, 6, 8, 10, 12}},
      {"/pace25.thp", HOST_TV_PAL, {0, 2, 4, 6, 8, 10, 12}},
      {"/pace25.thp", HOST_TV_EURGB60, {0, 3, 5, 8, 10, 12, 15}},
      {"/pace5994.thp", HOST_TV_NTSC, {0, 1, 2, 3, 4, 5, 6}},
      {"/pace2398.thp", HOST_TV_EURGB60, {0, 3, 5, 8, 10, 13}},
  };
  for (const Case& c : cases) {
    setTv(c.tv);
    ASSERT_TRUE(start(c.movie, 0, 1)) << c.movie;
    ASSERT_TRUE(THPPlayerPlay());
    // One more than the last expected index, because retraces count from 0.
    std::vector<u32> at = newFrameRetraces(c.first.back() + 1);
    EXPECT_EQ(at, c.first) << c.movie << " on TV format " << c.tv;
    TearDown();
  }
  // 30 frames a second on 59.94 fields: every second retrace, but a single retrace before 999,
  // 1,998 and 2,997.
  ASSERT_TRUE(start("/pace30.thp", 0, 1));
  ASSERT_TRUE(THPPlayerPlay());
  // A frame lasts 59.94 / 30 = 1.998 retraces. The missing 0.002 adds up to a whole retrace after
  // 500 frames: frame 499 is due at 997.002, so it shows at 998, and frame 500 at exactly 999.
  std::vector<u32> at = newFrameRetraces(3000);
  std::vector<u32> singles;
  for (size_t i = 1; i < at.size(); ++i) {
    ASSERT_LE(at[i] - at[i - 1], 2u) << "at retrace " << at[i];
    if (at[i] - at[i - 1] == 1)
      singles.push_back(at[i]);
  }
  EXPECT_EQ(singles, (std::vector<u32>{999, 1998, 2997}));
}

TEST_F(ThpPlayerTest, LoopingNumbersCountOnWhileTheFileIndexWraps) {
  ASSERT_TRUE(start("/loop100.thp", 0, 1));
  EXPECT_EQ(-1, THPPlayerDrawCurrentFrame(&GXNtsc480Int, 0, 0, 16, 16)) << "nothing shown yet";
  ASSERT_TRUE(THPPlayerPlay());
  EXPECT_EQ(-1, THPPlayerGetCurrentFrame());
  std::vector<std::pair<s32, s32>> seen;  // (current frame, drawn file index)
  // Three retraces past the 100 frames of the file: at retrace 102 the current frame is 102 while
  // the picture drawn is file index 2.
  for (int r = 0; r < 103; ++r) {
    retrace();
    seen.push_back({THPPlayerGetCurrentFrame(), THPPlayerDrawCurrentFrame(&GXNtsc480Int, 0, 0, 16, 16)});
    THPPlayerDrawDone();
  }
  for (int r = 0; r < 103; ++r) {
    EXPECT_EQ(seen[r].first, r) << "retrace " << r;
    EXPECT_EQ(seen[r].second, r % 100) << "retrace " << r;
  }
  EXPECT_EQ(2, THPPlayerGetState());
  // Neither refusal may disturb the movie that is playing, hence the state and frame count checks
  // around them.
  EXPECT_FALSE(THPPlayerClose()) << "closing while playing";
  EXPECT_EQ(2, THPPlayerGetState());
  EXPECT_FALSE(THPPlayerOpen("/pace25.thp", 0)) << "a second movie while one is open";
  EXPECT_EQ(100u, THPPlayerGetTotalFrame());
  THPPlayerStop();
  EXPECT_EQ(0, THPPlayerGetState());
  EXPECT_EQ(-1, THPPlayerDrawCurrentFrame(&GXNtsc480Int, 0, 0, 16, 16)) << "stopped";
  EXPECT_TRUE(THPPlayerClose());
}

TEST_F(ThpPlayerTest, OpenRefusesHeadersThatDoNotFitTheirFile) {
  const char* bad[] = {"/missing.thp",       "/bad_v10000.thp",    "/bad_noframes.thp",
                       "/bad_width20.thp",   "/bad_width2048.thp", "/bad_bigframe.thp",
                       "/bad_tinyframe.thp", "/bad_rate0.thp",     "/bad_rate121.thp",
                       "/bad_ratenan.thp",   "/bad_firstpast.thp", "/bad_comps17.thp",
                       "/bad_kind2.thp",     "/bad_pairs.thp"};
  for (const char* path : bad) {
    EXPECT_FALSE(THPPlayerOpen(path, 0)) << path;
    // A frame count of 0 and a volume of -1 are the answers with no movie open.
    EXPECT_EQ(0u, THPPlayerGetTotalFrame()) << path << " left the player open";
    EXPECT_EQ(-1, THPPlayerGetVolume()) << path;
  }
  // A good movie must still open after the whole row of refusals.
  ASSERT_TRUE(THPPlayerOpen("/pace2997.thp", 0));
  EXPECT_EQ(8u, THPPlayerGetTotalFrame());
}

TEST_F(ThpPlayerTest, WorkingMemorySumsItsAlignedRegions) {
  struct Case {
    const char* movie;
    // The movie without sound needs 38,400 bytes less, 2,041,856 in all.
    s32 onMemory;
    u32 need;
  } cases[] = {{"/big.thp", 0, 2080256}, {"/bignosound.thp", 0, 2080256 - 38400}};
  for (const Case& c : cases) {
    ASSERT_TRUE(THPPlayerOpen(c.movie, c.onMemory)) << c.movie;
    EXPECT_EQ(c.need, THPPlayerCalcNeedMemory()) << c.movie;
    EXPECT_TRUE(THPPlayerClose());
  }
  EXPECT_EQ(0u, THPPlayerCalcNeedMemory()) << "no movie open";
}

TEST_F(ThpPlayerTest, StartFrameNeedsTheOffsetTable) {
  EXPECT_FALSE(start("/nooffsets.thp", 5));
  EXPECT_EQ(0, THPPlayerGetState());
  TearDown();
  ASSERT_TRUE(start("/offsets.thp", 5));
  ASSERT_TRUE(THPPlayerPlay());
  // Play alone shows nothing: the current frame is one before the start frame until the first
  // retrace.
  EXPECT_EQ(4, THPPlayerGetCurrentFrame());
  retrace();
  EXPECT_EQ(5, THPPlayerGetCurrentFrame());
  EXPECT_EQ(5, THPPlayerDrawCurrentFrame(&GXNtsc480Int, 0, 0, 32, 32));
  TearDown();
  for (int onMemory = 0; onMemory < 2; ++onMemory) {
    ASSERT_TRUE(start("/nooffsets.thp", 0, 0, 0, onMemory));
    ASSERT_TRUE(THPPlayerPlay());
    // Forty retraces leave room for all 12 frames; the helper returns early once the movie leaves
    // state 2.
    std::vector<u32> at = newFrameRetraces(40);
    EXPECT_EQ(12u, at.size()) << "every frame once, onMemory " << onMemory;
    EXPECT_EQ(3, THPPlayerGetState()) << "a movie without sound ends after its last frame";
    // A movie that ended by itself still draws its last picture, whereas a stopped one answers -1.
    EXPECT_EQ(11, THPPlayerDrawCurrentFrame(&GXNtsc480Int, 0, 0, 32, 32)) << "the last stays";
    TearDown();
  }
  EXPECT_FALSE(start("/tracks.thp", 0, 0, 2)) << "no third track";
}

TEST_F(ThpPlayerTest, BrokenFramesEndTheMovieInTheErrorState) {
  // The first picture is decoded while preparing, so this fault shows as a refused start in state
  // 0, with the movie still open to be closed. The faults below come up only during play and lead
  // to state 5.
  EXPECT_FALSE(start("/bad_picture0.thp")) << "the first picture does not decode";
  EXPECT_EQ(0, THPPlayerGetState());
  EXPECT_TRUE(THPPlayerClose());
  TearDown();
  for (const char* movie : {"/bad_picture2.thp", "/bad_nextsize.thp", "/bad_compsum.thp",
                            "/bad_audioblock.thp"}) {
    ASSERT_TRUE(start(movie)) << movie;
    ASSERT_TRUE(THPPlayerPlay());
    Clock clock;
    // The limit is about five seconds of console time, so a movie stuck in state 2 fails the check
    // below instead of hanging the test.
    for (int i = 0; i < 2000 && THPPlayerGetState() == 2; ++i)
      clock.step();
    EXPECT_EQ(5, THPPlayerGetState()) << movie;
    TearDown();
  }
}

TEST_F(ThpPlayerTest, SkipStepsOneFrameWhilePaused) {
  ASSERT_TRUE(start("/nooffsets.thp"));
  EXPECT_FALSE(THPPlayerSkip()) << "prepared, not paused";
  ASSERT_TRUE(THPPlayerPlay());
  retrace();
  ASSERT_TRUE(THPPlayerPause());
  EXPECT_EQ(4, THPPlayerGetState());
  EXPECT_EQ(0, THPPlayerDrawCurrentFrame(&GXNtsc480Int, 0, 0, 32, 32));
  // The single retrace showed frame 0, so eleven skips reach frame 11, the last. A refused skip
  // leaves that picture in place.
  for (s32 k = 1; k < 12; ++k) {
    ASSERT_TRUE(THPPlayerSkip()) << k;
    EXPECT_EQ(k, THPPlayerDrawCurrentFrame(&GXNtsc480Int, 0, 0, 32, 32));
  }
  EXPECT_FALSE(THPPlayerSkip()) << "the last frame of a movie that does not loop";
  EXPECT_EQ(11, THPPlayerDrawCurrentFrame(&GXNtsc480Int, 0, 0, 32, 32));
  ASSERT_TRUE(THPPlayerPlay());
  EXPECT_EQ(2, THPPlayerGetState());
}

// The mixer's output pairs that carry movie sound (the AX voices are silent).
std::vector<std::pair<s16, s16>> moviePairs(size_t from) {
  // A pair is dropped only if both sides are zero, so counts are exact only for a track without
  // silent pairs. The start index must be even, or left and right would swap.
  std::vector<std::pair<s16, s16>> out;
  for (size_t i = from; i + 1 < gOut.size(); i += 2)
    if (gOut[i] || gOut[i + 1])
      out.push_back({gOut[i], gOut[i + 1]});
  return out;
}

TEST_F(ThpPlayerTest, MixerAppliesTheVolumeCurveAndTheSoundMode) {
  // Volume 64 fits the square of 64/127, about 0.254: 1000 becomes 253.95, cut to 253, and 2001
  // becomes 508.2, cut to 508. Mode 0 gives both sides the mean, 1500.5 taken as 1501. Volume 200
  // is held at 127.
  struct Case {
    s32 volume;
    u32 mode;
    s16 left, right;
  } cases[] = {{127, 1, 1000, 2001}, {64, 1, 253, 508}, {127, 0, 1501, 1501}, {200, 1, 1000, 2001}};
  for (const Case& c : cases) {
    ASSERT_TRUE(start("/values.thp"));
    ASSERT_TRUE(THPPlayerSetVolume(c.volume, 0));
    EXPECT_EQ(c.volume > 127 ? 127 : c.volume, THPPlayerGetVolume());
    THPPlayerSetSoundMode(c.mode);
    THPPlayerSetSoundMode(7);  // ignored
    EXPECT_EQ(c.mode, THPPlayerGetSoundMode());
    ASSERT_TRUE(THPPlayerPlay());
    const size_t from = gOut.size();
    Clock clock;
    for (int i = 0; i < 400; ++i)
      clock.step();
    auto pairs = moviePairs(from);
    // Without a minimum count, the loop below would pass on an empty list.
    ASSERT_GT(pairs.size(), 3000u) << "volume " << c.volume;
    for (auto& p : pairs)
      ASSERT_EQ(p, std::make_pair(c.left, c.right)) << "volume " << c.volume << " mode " << c.mode;
    // TearDown() does not reset the sound mode, so it is put back here for later movies.
    THPPlayerSetSoundMode(1);
    TearDown();
  }
}

// The movie's volume starts at 127 times the sound layer's channel 1, read when the movie opens.
TEST_F(ThpPlayerTest, OpenTakesItsVolumeFromSoundChannelOne) {
  alxSetChannelVolumeOf(1, 0.5f);
  const bool opened = start("/values.thp", 0, 1);
  // Put back before any assertion can leave the test, so a failure does not hand half volume to
  // later tests. The expected 63 is 127 * 0.5 = 63.5 cut down.
  alxSetChannelVolumeOf(1, 1.0f);
  ASSERT_TRUE(opened);
  EXPECT_EQ(63, THPPlayerGetVolume());
}

TEST_F(ThpPlayerTest, VolumeRampsOverItsTime) {
  // Looping is needed: the test runs about 750 periods of 3 ms, some 2.25 s, and the track's
  // 64,000 pairs last 2 s at 32 kHz.
  ASSERT_TRUE(start("/values.thp", 0, 1));
  ASSERT_TRUE(THPPlayerPlay());
  Clock clock;
  for (int i = 0; i < 100; ++i)
    clock.step();
  ASSERT_EQ(127, THPPlayerGetVolume());
  // 1,000 ms at 32 kHz: 32,000 pairs; each period mixes 96.
  ASSERT_TRUE(THPPlayerSetVolume(0, 1000));
  u32 periods = 0;
  while (periods < 167) {
    const s64 before = clock.periodAt;
    clock.step();
    // Only steps that moved the audio time count, because the ramp advances with mixed pairs and
    // not with retraces.
    periods += clock.periodAt != before;
  }
  // 167 periods mix 16,032 pairs, just over half the ramp, which leaves about 63.4.
  EXPECT_NEAR(127.0 - 127.0 * 167 * 96 / 32000, THPPlayerGetVolume(), 1.0);
  // 333 periods would mix 31,968 pairs and fall short of the ramp's 32,000; the 334th passes its
  // end.
  while (periods < 334) {
    const s64 before = clock.periodAt;
    clock.step();
    periods += clock.periodAt != before;
  }
  EXPECT_EQ(0, THPPlayerGetVolume()) << "after 32,064 pairs";
  // 90,000 ms is taken as 60,000: one second later the volume has moved by 127/60.
  ASSERT_TRUE(THPPlayerSetVolume(127, 0));
  ASSERT_TRUE(THPPlayerSetVolume(0, 90000));
  periods = 0;
  while (periods < 334) {
    const s64 before = clock.periodAt;
    clock.step();
    periods += clock.periodAt != before;
  }
  // 60,000 ms are 1,920,000 pairs, so 32,064 pairs lower the volume by 2.12 to 124.88, read as
  // 124. A ramp of the full 90,000 ms would still read 125.
  EXPECT_EQ(124, THPPlayerGetVolume());
}

TEST_F(ThpPlayerTest, MovieWithSoundEndsOnceItsLastBufferIsMixed) {
  ASSERT_TRUE(start("/values.thp"));
  ASSERT_TRUE(THPPlayerPlay());
  const size_t from = gOut.size();
  Clock clock;
  size_t atEnd = 0;
  for (int i = 0; i < 4000 && THPPlayerGetState() == 2; ++i) {
    clock.step();
    // Checked at every step, so a buffer mixed twice is caught when it happens and not only in the
    // final count.
    ASSERT_LE(moviePairs(from).size(), 64000u);
  }
  ASSERT_EQ(3, THPPlayerGetState());
  atEnd = moviePairs(from).size();
  EXPECT_EQ(64000u, atEnd) << "every pair of the track mixed, none twice";
}

// A drawn frame: within 3 of the JFIF equations on the decoded planes (chroma sampled nearest)
// and within 4 of libjpeg's own decoding without smoothing.
TEST_F(ThpPlayerTest, DrawnFrameIsTheJfifConversionOfItsPlanes) {
  const u32 W = 64, H = 48;
  FILE* f = fopen(MOVIE_DISC "/picture0.jpg", "rb");
  ASSERT_NE(nullptr, f);
  std::vector<u8> jpeg(1 << 16);
  jpeg.resize(fread(jpeg.data(), 1, jpeg.size(), f));
  fclose(f);
  std::vector<u8> y(W * H), u(W * H / 4), v(W * H / 4);
  ASSERT_EQ(THP_OK, THPVideoDecode(jpeg.data(), (u32)jpeg.size(), y.data(), u.data(), v.data(),
                                   nullptr, W, H));
  auto texel = [](const std::vector<u8>& plane, u32 w, u32 x, u32 yy) {
    // Planes are stored in tiles 8 wide and 4 high, 32 bytes each, row by row. In a plane 64 wide,
    // x = 9 and yy = 5 lie in tile 1 * 8 + 1 = 9, at byte 9 * 32 + 1 * 8 + 1 = 297.
    return plane[((yy / 4) * (w / 8) + x / 8) * 32 + (yy % 4) * 8 + x % 8];
  };
  f = fopen(MOVIE_DISC "/picture0.nosmooth.ppm", "rb");
  ASSERT_NE(nullptr, f);
  unsigned pw, ph, pmax;
  ASSERT_EQ(3, fscanf(f, "P6 %u %u %u", &pw, &ph, &pmax));
  // Takes the single white space that ends the PPM header; left in, it would shift every colour
  // sample by one byte.
  fgetc(f);
  std::vector<u8> ppm(pw * ph * 3);
  ASSERT_EQ(ppm.size(), fread(ppm.data(), 1, ppm.size(), f));
  fclose(f);

  ASSERT_TRUE(start("/picture.thp"));
  ASSERT_TRUE(THPPlayerPlay());
  retrace();
  const s32 x0 = 100, y0 = 60;
  ASSERT_EQ(0, THPPlayerDrawCurrentFrame(&GXNtsc480Int, x0, y0, W, H));
  // The pixels are read back below, so drawing must have finished first.
  GXDrawDone();
  int worstJfif = 0, worstDjpeg = 0;
  for (u32 yy = 0; yy < H; ++yy)
    for (u32 x = 0; x < W; ++x) {
      u32 argb;
      GXPeekARGB((u16)(x0 + x), (u16)(y0 + yy), &argb);
      const int got[3] = {(int)(argb >> 16 & 255), (int)(argb >> 8 & 255), (int)(argb & 255)};
      // Chroma planes have half the width and height, so each 2 x 2 block of pixels shares one
      // sample; 128 is their zero point.
      const double Y = texel(y, W, x, yy), Cb = texel(u, W / 2, x / 2, yy / 2) - 128.0,
                   Cr = texel(v, W / 2, x / 2, yy / 2) - 128.0;
      const double want[3] = {Y + 1.402 * Cr, Y - 0.344 * Cb - 0.714 * Cr, Y + 1.772 * Cb};
      for (int k = 0; k < 3; ++k) {
        // Clamped before rounding, as the sums can leave the byte range: Y = 250 with Cr = 20
        // gives a red of 278.04, which becomes 255.
        const int w = (int)lround(fmin(255.0, fmax(0.0, want[k])));
        worstJfif = std::max(worstJfif, abs(got[k] - w));
        worstDjpeg = std::max(worstDjpeg, abs(got[k] - ppm[(yy * W + x) * 3 + k]));
      }
    }
  EXPECT_LE(worstJfif, 3);
  EXPECT_LE(worstDjpeg, 4);
}

}  // namespace
