// Subtitle files read from a test disc with the data exit replaced by a counting hook: the
// accepted forms, every error with its message and line, frame conversion and the seek.
#include "kalvo/subtitles.h"

#include <string>

#include "tests/src/kalvo/kalvoXmlTestEnv.h"

namespace {

using SubtitlesTest = KalvoXmlTest;

// The entries' times, frames and lines as one text: "start-end[a/b] ...".
std::string describe(const Subtitles& subs, bool frames) {
  std::string out;
  // The walk follows the next pointers from head, so the text shows the entries in list order, and
  // an empty list gives an empty string.
  for (const Subtitle* e = subs.head; e; e = e->next) {
    out += std::to_string(frames ? e->startFrame : e->startMs) + "-" +
           std::to_string(frames ? e->endFrame : e->endMs) + "[";
    // The slash goes before each line but the first, so the lines "Two" and "lines" print as
    // [Two/lines], and an entry without lines prints as [].
    for (U32 i = 0; i < e->lineCount; ++i)
      out += (i ? "/" : "") + std::string(e->lines[i]);
    out += "] ";
  }
  return out;
}

}  // namespace

TEST_F(SubtitlesTest, AcceptedFormsReadAlike) {
  struct Case {
    std::string text;
    const char* entries;
  };
  // Times are in milliseconds: 01:15:00,000 is 75 x 60 x 1000 = 4500000. The digits after the
  // comma count as whole milliseconds, so "0:0:0,5" is 5 and not 500. The last text is given its
  // length, 33, because a string built from the bare literal would stop at the zero byte.
  const Case cases[] = {
      // LF, CR LF and CR line ends; a trailing space or tab after the index; empty lines between
      // entries and at the end; an entry without text; a zero byte ends the text.
      {"1\n00:00:01,000 --> 00:00:02,500\nHello\n\n2\n00:00:03,000 --> 00:00:04,000\nTwo\nlines\n",
       "1000-2500[Hello] 3000-4000[Two/lines] "},
      {"1\r\n00:00:01,000 --> 00:00:02,500\r\nHello\r\n\r\n2\r\n00:00:03,000 --> "
       "00:00:04,000\r\nTwo\r\nlines\r\n",
       "1000-2500[Hello] 3000-4000[Two/lines] "},
      {"1\r00:00:01,000 --> 00:00:02,500\rHello\r\r2\r00:00:03,000 --> 00:00:04,000\rTwo\rlines\r",
       "1000-2500[Hello] 3000-4000[Two/lines] "},
      {"  1 \t\n00:00:01,000 --> 00:00:02,500  \n\n\n\n2\n01:15:00,000 --> 01:15:00,001\nx\n\n\n",
       "1000-2500[] 4500000-4500001[x] "},
      {std::string("1\n0:0:0,5 --> 0:0:0,9\nA\0\n2\nbroken", 33), "5-9[A] "},
  };
  for (const Case& c : cases) {
    put("subs.srt", c.text);
    Subtitles subs;
    EXPECT_TRUE(subs.load("subs.srt")) << c.text;
    EXPECT_EQ(c.entries, describe(subs, false)) << c.text;
    EXPECT_TRUE(sExits.empty()) << c.text;
  }
  // The log is not cleared between the cases and they share one file name, so this asks only that
  // the line was logged during the loop.
  EXPECT_TRUE(logged("[Kalvo] Loaded 'subs.srt' subtitle"));
}

TEST_F(SubtitlesTest, ErrorsEndTheRunWithTheirMessage) {
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"1\n00:00:01,000 --> 00:00:02,000\nA\n\n3\n00:00:03,000 --> 00:00:04,000\nB\n",
       "Invalid syntax on line 5 in 'bad.srt'"},
      {"1a\n00:00:01,000 --> 00:00:02,000\nA\n", "Invalid syntax on line 1 in 'bad.srt'"},
      {"\n1\n00:00:01,000 --> 00:00:02,000\nA\n", "Invalid syntax on line 1 in 'bad.srt'"},
      {"\xEF\xBB\xBF" "1\n00:00:01,000 --> 00:00:02,000\nA\n",
       "Invalid syntax on line 1 in 'bad.srt'"},
      {"1\r\n00:00:01,000 --> 00:00:02,000 X1:100\r\nA\r\n",
       "Invalid syntax on line 2 in 'bad.srt'"},
      {"1\n00:00:01 --> 00:00:02,000\nA\n", "Invalid syntax on line 2 in 'bad.srt'"},
      {"1\n", "Unexpected end of file found in 'bad.srt'"},
      {std::string("\0abc", 4), "Invalid syntax on line 0 in 'bad.srt'"},
      {"", "Error reading 'bad.srt': the file is empty"},
  };
  for (const Case& c : cases) {
    put("bad.srt", c.text);
    // The log and the exit list belong to the fixture, so both are emptied to let the counts below
    // speak for this case alone.
    mLog->lines.clear();
    sExits.clear();
    Subtitles subs;
    EXPECT_FALSE(subs.load("bad.srt")) << c.text;
    EXPECT_EQ(std::vector<S32>{1}, sExits) << c.text;
    EXPECT_TRUE(logged(c.message)) << c.text;
    EXPECT_EQ(mLog->lines.size(), 1u) << c.text;
    EXPECT_FALSE(logged("[Kalvo] Loaded 'bad.srt' subtitle")) << c.text;
  }
  sExits.clear();
  Subtitles missing;
  EXPECT_FALSE(missing.load("nowhere.srt"));
  EXPECT_TRUE(logged("Error reading 'nowhere.srt'"));
  EXPECT_EQ(std::vector<S32>{1}, sExits);
}

TEST_F(SubtitlesTest, FramesFollowTheLatestRateAndTheSeekWalksFromItsCursor) {
  Subtitles subs;
  subs.setFramerate(25.0f);  // before any load: nothing
  EXPECT_FALSE(subs.loaded);
  Subtitle* found = nullptr;
  EXPECT_FALSE(subs.seekSubtitle(0, &found));
  EXPECT_EQ(nullptr, found);

  put("t.srt", "1\n00:00:01,000 --> 00:00:02,500\nA\n\n2\n00:00:02,800 --> 00:00:03,600\nB\n");
  ASSERT_TRUE(subs.load("t.srt"));
  EXPECT_EQ("0-0[A] 0-0[B] ", describe(subs, true));
  // Frames are milliseconds x rate / 1000: at 30 fps 2500 gives 75 and 2800 gives 84. At 25 fps
  // 2500 gives 62.5, which is cut to 62.
  subs.setFramerate(30.0f);
  EXPECT_EQ("30-75[A] 84-108[B] ", describe(subs, true));
  subs.setFramerate(25.0f);
  EXPECT_EQ("25-62[A] 70-90[B] ", describe(subs, true));

  struct Seek {
    U32 frame;
    bool inside;
    S32 entry;
  };
  // The order of the rows matters, as each seek starts where the last one stopped. At 25 fps the
  // entries cover 25-62 and 70-90. Frame 65 lies between them: reached from the first entry it
  // gives the second, reached from the second it gives the first. Frame 500 stays on the last
  // entry, and 90 and 62 show that end frames count as inside.
  const Seek seeks[] = {{10, false, 0}, {30, true, 0}, {65, false, 1},
                        {80, true, 1},  {65, false, 0}, {5, false, 0},
                        {90, true, 1},  {500, false, 1}, {62, true, 0}};
  for (const Seek& s : seeks) {
    EXPECT_EQ(s.inside, subs.seekSubtitle(s.frame, &found)) << s.frame;
    EXPECT_EQ(s.entry == 0 ? subs.head : subs.head->next, found) << s.frame;
  }

  // 30 fps: an entry from 1,000 to 2,000 ms covers the frames 30 to 60, both included.
  put("one.srt", "1\n00:00:01,000 --> 00:00:02,000\nA\n");
  Subtitles one;
  ASSERT_TRUE(one.load("one.srt"));
  one.setFramerate(30.0f);
  for (U32 frame : {29u, 30u, 60u, 61u})
    EXPECT_EQ(frame >= 30 && frame <= 60, one.seekSubtitle(frame, &found)) << frame;

  // Clearing drops the entries and the line number but leaves the loaded flag set, so the seek has
  // to answer false for a loaded object with an empty list.
  subs.clear();
  EXPECT_EQ(nullptr, subs.head);
  EXPECT_EQ(0, subs.lineNumber);
  EXPECT_TRUE(subs.loaded);
  EXPECT_FALSE(subs.seekSubtitle(3, &found));
}
