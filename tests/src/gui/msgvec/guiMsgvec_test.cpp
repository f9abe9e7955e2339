// Message vectors, the message view and the console controls over the real console, sim, font
// (Kalvo Mono 14: 8 px a character, lines 17 high) and device: the spectator messages and their
// order (nested changes included), the records pool and a rolling log through the view, the dump
// text on a memory stream, the layout steps as tables, colour codes in a rendered frame, the
// console view over the console's log, and the command line's completion and page keys.
#include <gtest/gtest.h>

#include <string.h>

#include <iterator>
#include <string>
#include <vector>

#include "../graphics/goldenFrame.h"
#include "../monoCanvasFixture.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/memStream.h"
#include "graphics/gFont.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/guiCanvas.h"
#include "gui/tools/guiConsole.h"
#include "gui/tools/guiMessageVectorCtrl.h"
#include "gui/tools/messageVector.h"
#include "platform/platform.h"
#include "sdk/gx/gx.h"

namespace {

typedef GuiMessageVectorCtrl MV;

// ---- Spectators ----------------------------------------------------------------------------------

std::string gLog;

struct Watcher {
  const char* name;
  MessageVector* vector = nullptr;
  // Optional reaction to an InsertedLine message.
  void (*onInsert)(Watcher* self, U32 position) = nullptr;
};

void watch(void* spectator, MessageVector::MessageCode code, U32 argument) {
  Watcher* w = static_cast<Watcher*>(spectator);
  static const char* kCodes[] = {"I", "D", "V"};
  gLog += std::string(w->name) + ":" + kCodes[code] + std::to_string(argument) + " ";
  if (code == MessageVector::InsertedLine && w->onInsert)
    w->onInsert(w, argument);
}

std::string take() {
  std::string s = gLog;
  gLog.clear();
  if (!s.empty())
    s.pop_back();
  return s;
}

std::vector<std::string> gErrors;
void tapErrors(ConsoleLogEntry::Level level, const char* line) {
  if (level == ConsoleLogEntry::Error)
    gErrors.push_back(line);
}

class MessageVectors : public guitest::MonoFontCanvas {
protected:
  static void SetUpTestSuite() { setUpDisc("pass\n"); }
  void SetUp() override {
    startCanvas("new GuiControlProfile(GuiDefaultProfile) { modal = true;"
                "  fontType = \"Kalvo Mono\"; fontSize = 14; fontColor = \"200 200 200 255\";"
                "  fontColorHL = \"250 250 0 255\"; fontColorNA = \"250 0 0 255\";"
                "  fontColors[4] = \"0 250 0 255\"; };"
                "new GuiControlProfile(PlainScroll) { modal = true; border = 0;"
                "  borderThickness = 0; opaque = true; fillColor = \"0 0 0 255\"; };");
    gLog.clear();
    gErrors.clear();
    Con::setPrintTap(tapErrors);
  }
  void TearDown() override {
    Con::setPrintTap(nullptr);
    guitest::MonoFontCanvas::TearDown();
  }
  static MessageVector* vector(const char* name, std::initializer_list<const char*> lines) {
    MessageVector* v = new MessageVector;
    EXPECT_TRUE(v->registerObject(name));
    for (const char* l : lines)
      v->pushBackLine(l, 0);
    return v;
  }
  // A 200 x 100 scroll control at (40, 40) with no border and no bars around `inside`.
  static void scrolled(const std::string& inside) {
    screen("new GuiScrollCtrl(Scroll) { profile = PlainScroll; position = \"40 40\";"
           " extent = \"200 100\"; hScrollBar = \"alwaysOff\"; vScrollBar = \"alwaysOff\"; " +
           inside + " };");
  }
  static GFont* monoFont() {
    GuiControlProfile* p = object<GuiControlProfile>("GuiDefaultProfile");
    p->incRefCount();  // loads the font; the canvas's controls hold it too
    GFont* f = p->mFont;
    p->decRefCount();
    return f;
  }
};

TEST_F(MessageVectors, SpectatorsHearEveryChangeInRegistrationOrder) {
  MessageVector* v = vector("V", {"a", "b", "c"});
  Watcher a{"A"}, b{"B"};
  v->registerSpectator(watch, &a);
  EXPECT_EQ(take(), "A:I0 A:I1 A:I2") << "a new spectator hears every line as inserted";
  v->registerSpectator(watch, &b);
  take();
  v->registerSpectator(watch, &a);
  EXPECT_EQ(take(), "") << "the same spectator twice: no second entry, no replay";
  EXPECT_EQ(v->getNumSpectators(), 2u);
  v->clear();
  EXPECT_EQ(take(), "A:D2 B:D2 A:D1 B:D1 A:D0 B:D0") << "clear: the last line first";

  v->pushBackLine("x", 1);
  v->pushFrontLine("y", 2);
  EXPECT_EQ(take(), "A:I0 B:I0 A:I0 B:I0");
  v->unregisterSpectator(&a);
  EXPECT_EQ(take(), "A:D1 A:D0") << "unregistering replays the lines as deleted, last first";
  v->unregisterSpectator(&a);
  ASSERT_EQ(gErrors.size(), 1u);
  EXPECT_EQ(gErrors[0], "MessageVector::unregisterSpectator: tried to unregister a spectator "
                        "that isn't subscribed!");
  v->registerSpectator(watch, &a);
  take();
  v->deleteObject();
  EXPECT_EQ(take(), "B:D1 A:D1 B:D0 A:D0 B:V0 A:V0")
      << "removal: every line as deleted for all spectators, then the vector";
}

// A spectator that changes the vector or the list while it is told of a change.
TEST_F(MessageVectors, NestedChangesSendTheirOwnMessages) {
  MessageVector* v = vector("V", {});
  Watcher a{"A", v}, b{"B", v}, c{"C", v};
  a.onInsert = [](Watcher* self, U32 position) {
    if (!dStrcmp(self->vector->getLine(position).text, "nest"))
      self->vector->pushBackLine("inner", 0);
  };
  v->registerSpectator(watch, &a);
  v->registerSpectator(watch, &b);
  v->pushBackLine("nest", 0);
  EXPECT_EQ(take(), "A:I0 A:I1 B:I1 B:I0") << "the nested insertion is told in full first";
  ASSERT_EQ(v->getNumLines(), 2u);

  // K unregisters B while told of a line: B hears its own unregistering and nothing after.
  static Watcher* sB;
  static bool sArmed;
  sB = &b;
  sArmed = false;
  Watcher k{"K", v};
  k.onInsert = [](Watcher* self, U32) {
    if (sArmed) self->vector->unregisterSpectator(sB);
  };
  a.onInsert = nullptr;
  v->unregisterSpectator(&a);
  v->unregisterSpectator(&b);
  v->registerSpectator(watch, &k);
  v->registerSpectator(watch, &b);
  v->registerSpectator(watch, &c);
  take();
  sArmed = true;
  v->pushBackLine("z", 0);
  EXPECT_EQ(take(), "K:I2 B:D2 B:D1 B:D0 C:I2") << "B unregistered during the message: no I2";
  EXPECT_EQ(v->getNumSpectators(), 2u);
  v->deleteObject();
  take();
}

// The records pool: a freed record is reused by the next one of its size class, records of
// other classes and oversized ones never overlap, and the chunks start afresh once none is live.
TEST(MessagePools, ReuseClassesAndOversizedRecords) {
  MessagePool pool;
  // 2,040 bytes is the largest pooled record (its 8-byte header makes 2 KiB); past it each
  // record is a heap block of its own.
  struct Case {
    size_t bytes;
    bool reusedBySameSize;
  };
  const Case cases[] = {{1, true}, {8, true}, {9, true}, {61, true}, {2040, true}, {2041, false},
                        {100000, false}};
  std::vector<void*> live;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    void* a = pool.alloc(c.bytes);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
    memset(a, int(c.bytes & 0xFF), c.bytes);
    live.push_back(a);
    void* b = pool.alloc(c.bytes);
    memset(b, 0x5A, c.bytes);
    pool.free(b);
    void* again = pool.alloc(c.bytes);
    if (c.reusedBySameSize) {
      EXPECT_EQ(again, b);
    }
    live.push_back(again);
  }
  EXPECT_EQ(pool.getNumLive(), live.size());
  // The first record of each case kept its bytes while the others were written and freed.
  for (size_t i = 0; i < std::size(cases); i++) {
    const unsigned char* a = static_cast<unsigned char*>(live[2 * i]);
    const size_t n = cases[i].bytes;
    EXPECT_TRUE(a[0] == (n & 0xFF) && a[n - 1] == (n & 0xFF)) << n;
  }
  for (void* p : live)
    pool.free(p);
  pool.free(nullptr);
  EXPECT_EQ(pool.getNumLive(), 0u);
  void* fresh = pool.alloc(61);
  memset(fresh, 1, 61);
  pool.free(fresh);
}

// A rolling log through the real view: lines of every length pushed at the back and dropped at
// the front, so freed records are reused; the view's copies and the vector's texts stay equal.
TEST_F(MessageVectors, RollingLogKeepsEveryText) {
  scrolled("new GuiMessageVectorCtrl(View) { position = \"0 0\"; extent = \"200 17\";"
           " allowedMatches[0] = \"http\"; };");
  MessageVector* v = vector("RollingLog", {});
  MV* view = object<MV>("View");
  ASSERT_TRUE(view->attach(v));
  std::string text;
  for (S32 i = 0; i < 3000; i++) {
    text.assign(size_t(i * 37 % 700), char('a' + i % 26));
    if (i % 7 == 0)
      text += " http://example.org/" + std::to_string(i);
    v->pushBackLine(text.c_str(), i);
    if (v->getNumLines() > 150)
      v->popFrontLine();
  }
  ASSERT_EQ(view->getNumMessages(), v->getNumLines());
  for (U32 i = 0; i < v->getNumLines(); i++) {
    ASSERT_STREQ(view->getElement(i).text, v->getLine(i).text) << i;
    ASSERT_EQ(v->getLine(i).tag, S32(3000 - v->getNumLines() + i));
  }
  v->clear();
  EXPECT_EQ(view->getNumMessages(), 0u);
  view->detach();
  v->deleteObject();
}

TEST_F(MessageVectors, DumpTextOnAStream) {
  MessageVector* v = vector("V", {});
  struct Case {
    std::vector<std::pair<const char*, S32>> lines;
    const char* header;
    std::string want;
  };
  const Case cases[] = {
      {{}, nullptr, "0\r\n"},
      {{}, "head", "head\r\n0\r\n"},
      {{{"", 7}}, nullptr, "1\r\n7 \r\n"},
      {{{"a\tb\"c'd\\e\n\r", 5}, {"\x01\x0e\x0f\x1f\x08", -3}},
       "h",
       "h\r\n2\r\n5 a\\tb\\\"c\\'d\\\\e\\n\\r\r\n-3 \\c0\\c9\\cr\\x1F\\x08\r\n"},
  };
  for (const Case& c : cases) {
    v->clear();
    for (auto& l : c.lines)
      v->pushBackLine(l.first, l.second);
    char buffer[256] = {};
    MemStream stream(sizeof(buffer), buffer);
    EXPECT_TRUE(v->writeDump(stream, c.header));
    EXPECT_EQ(std::string(buffer, stream.getPosition()), c.want) << c.want;
  }
  // A full stream refuses: false, not a torn success.
  v->pushBackLine("a long line that does not fit", 0);
  char tiny[8];
  MemStream small(sizeof(tiny), tiny);
  EXPECT_FALSE(v->writeDump(small, nullptr));
  EXPECT_FALSE(v->dump("dump.txt", nullptr)) << "the disc is read-only";
}

// ---- Layout steps --------------------------------------------------------------------------------

std::string ranges(const MV::TempLineBreak* r, S32 n) {
  std::string s;
  for (S32 i = 0; i < n; i++)
    s += (i ? " " : "") + std::to_string(r[i].start) + "-" + std::to_string(r[i].end);
  return s;
}

TEST_F(MessageVectors, Matches) {
  const std::string longWord(600, 'q');
  const std::string longText = std::string(499, 'q') + "://z " + std::string(500, 'q') + "://y";
  struct Case {
    std::string text;
    std::vector<std::string> patterns;
    const char* want;
  } cases[] = {
      {"see link://a/b now", {"link"}, "4-13"},
      {"SEE LINK://A/B NOW", {"link"}, "4-13"},
      {"see LINK://a", {"LINK"}, ""},  // patterns are used as stored: capitals never match
      {"go http://x, ftp://y\tz", {"ftp", "http"}, "3-11 13-19"},
      {"link://a\nb link://c", {"link"}, "0-7 11-18"},
      {"link://", {"", "link"}, "0-6"},
      {"nothing here", {"link"}, ""},
      {"link://a", {}, ""},
      {"a ://b c", {" "}, "1-5"},  // a pattern opening with a separator keeps its first byte
      {longText, {longWord}, "0-502 505-1007"},  // a pattern counts its first 499 characters
  };
  for (const Case& c : cases) {
    StringTableEntry patterns[MV::kMaxMatches];
    for (U32 i = 0; i < MV::kMaxMatches; i++)
      patterns[i] = StringTable->insert(i < c.patterns.size() ? c.patterns[i].c_str() : "", true);
    MV::SpecialMarkers m;
    MV::createSpecialMarkers(m, c.text.c_str(), patterns);
    EXPECT_EQ(ranges(m.specials, m.numSpecials), c.want) << c.text.substr(0, 40);
    MV::freeSpecialMarkers(m);
  }
}

TEST_F(MessageVectors, Wrapping) {
  GFont* font = monoFont();
  ASSERT_TRUE(font);
  ASSERT_EQ(font->getStrWidth("a"), 8u);
  const std::string letters = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefgh";
  struct Case {
    std::string text;
    S32 width, indent;
    const char* want;
  } cases[] = {
      {"", 200, 10, "0--1"},
      {"a\n\nb", 200, 10, "0-0 2-1 3-3"},
      {"a\n", 200, 10, "0-0"},
      {"\n", 200, 10, "0--1"},
      {letters.substr(0, 40), 200, 10, "0-24 25-39"},
      {letters, 200, 10, "0-24 25-47 48-59"},
      {std::string(20, 'a') + " " + std::string(10, 'b'), 200, 10, "0-20 21-30"},
      {std::string(20, 'a') + "\t" + std::string(10, 'b'), 200, 10, "0-20 21-30"},
      {letters, 200, 300, "0-24 25-59"},  // later lines' width is negative: never broken
      {"abc", 0, 10, "0-0 1-2"},          // not even one character fits: it stays alone
      {std::string(30, 'x') + "\n" + std::string(30, 'y'), 200, 10, "0-24 25-29 31-53 54-60"},
  };
  for (const Case& c : cases) {
    MV::LineWrapping w;
    MV::createLineWrapping(w, c.text.c_str(), font, c.width, c.indent);
    EXPECT_EQ(ranges(w.startEndPairs, w.numLines), c.want)
        << "\"" << c.text << "\" at " << c.width << " indent " << c.indent;
    MV::freeLineWrapping(w);
  }
  // Two-byte characters: breaks fall between characters, never inside one.
  std::string accents;
  for (int i = 0; i < 30; i++)
    accents += "\xc3\xa9";
  MV::LineWrapping w;
  MV::createLineWrapping(w, accents.c_str(), font, 200, 10);
  for (S32 i = 0; i < w.numLines; i++)
    EXPECT_NE(U8(accents[w.startEndPairs[i].start]) & 0xC0, 0x80) << "line " << i;
  MV::freeLineWrapping(w);
}

TEST_F(MessageVectors, Pieces) {
  GFont* font = monoFont();
  struct Case {
    const char* text;
    const char* want;  // lines separated by " | ", pieces "start-end" with ":match"
  } cases[] = {
      {"see link://a/b now", "0-3 4-13:0 14-17"},
      {"link://a/b", "0-9:0"},
      {"link://a/b now", "0-9:0 10-13"},
      {"see link://a/b", "0-3 4-13:0"},
      {"link://a link://b", "0-7:0 8-8 9-16:1"},
      {"link://abcdefghijklmnopqrstuvwxyzabcdefghijklmn", "0-24:0 | 25-46:0"},
      {"abcdefghijklmnopqrst link://abcdefgh", "0-20 | 21-35:0"},
      {"a\n\nlink://b", "0-0 | 2-1 | 3-10:0"},
  };
  StringTableEntry patterns[MV::kMaxMatches];
  for (U32 i = 0; i < MV::kMaxMatches; i++)
    patterns[i] = StringTable->insert(i == 0 ? "link" : "");
  for (const Case& c : cases) {
    MV::SpecialMarkers m;
    MV::LineWrapping w;
    MV::LineElement e;
    MV::createSpecialMarkers(m, c.text, patterns);
    MV::createLineWrapping(w, c.text, font, 200, 10);
    MV::createLineElement(e, w, m);
    std::string got;
    for (MV::LinePiece* line = e.firstPiece; line; line = line->nextLine) {
      if (line != e.firstPiece) got += " | ";
      for (MV::LinePiece* p = line; p; p = p->nextPiece) {
        if (p != line) got += " ";
        got += std::to_string(p->start) + "-" + std::to_string(p->end);
        if (p->matchIndex >= 0) got += ":" + std::to_string(p->matchIndex);
      }
    }
    EXPECT_EQ(got, c.want) << c.text;
    MV::freeLineElement(e);
    MV::freeLineWrapping(w);
    MV::freeSpecialMarkers(m);
  }
}

// ---- The view on the canvas ----------------------------------------------------------------------

TEST_F(MessageVectors, AttachRulesAndHitTests) {
  scrolled("new GuiMessageVectorCtrl(View) { extent = \"200 17\"; allowedMatches[0] = \"link\"; };");
  MV* view = object<MV>("View");
  MessageVector* v = vector("V", {"see link://a/b now",
                                  "abcdefghijklmnopqrstuvw link://cdefghij"});
  EXPECT_FALSE(view->attach(nullptr));
  Canvas->setContentControl(object<GuiControl>("Screen"));
  ASSERT_TRUE(view->attach(v));
  EXPECT_EQ(view->getExtent().y, 3 * 17);
  struct Case {
    S32 x, y, message, match;
  } cases[] = {
      {10, 5, 0, -1},    // "see "
      {40, 5, 0, 0},     // the match
      {120, 5, 0, -1},   // " now"
      {190, 5, -1, -1},  // beyond the last piece
      {5, 40, -1, -1},   // inside the continuation line's indentation
      {20, 20, 1, -1},   // message 1's first line: "abc..." up to the space
      {20, 40, 1, 0},    // message 1's continuation line: the match
      {-1, 5, -1, -1},
      {10, 51, -1, -1},  // below the extent
  };
  for (const Case& c : cases) {
    S32 message, match;
    view->findSpecialFromCoord(Point2I(c.x, c.y), &message, &match);
    EXPECT_EQ(message, c.message) << c.x << "," << c.y;
    EXPECT_EQ(match, c.match) << c.x << "," << c.y;
  }
  view->detach();
  EXPECT_EQ(view->getNumMessages(), 0u);
  EXPECT_EQ(view->getExtent().y, 17) << "detached: one line";
  ASSERT_TRUE(view->attach(v));
  GuiScrollCtrl* scroll = object<GuiScrollCtrl>("Scroll");
  scroll->resize(Point2I(40, 40), Point2I(200, 120));
  EXPECT_TRUE(view->isAttached()) << "a parent resize re-attaches";
  EXPECT_EQ(view->getNumMessages(), 2u);
  v->deleteObject();
  EXPECT_FALSE(view->isAttached()) << "the vector's removal detaches it";
  EXPECT_EQ(view->getExtent().y, 17);
  EXPECT_EQ(view->getNumMessages(), 0u);
}

// Colour codes carry over pieces and lines of one message, never into the next.
TEST_F(MessageVectors, ColourCodesCarryWithinAMessage) {
  scrolled("new GuiMessageVectorCtrl(View) { extent = \"200 17\"; allowedMatches[0] = \"link\";"
           " matchColor = \"0 0 250 255\"; };");
  Canvas->setContentControl(object<GuiControl>("Screen"));
  // \x05 selects colour index 4 (green); the message has a second line after the match.
  MessageVector* v = vector("V", {"\x05gg link://x hhhh\nkkkk", "plain"});
  ASSERT_TRUE(object<MV>("View")->attach(v));
  Canvas->renderFrame(false, false);
  GXDrawDone();
  const golden::Picture shot = golden::frame();
  auto count = [&](S32 x0, S32 y0, S32 x1, S32 y1, U8 r, U8 g, U8 b) {
    int n = 0;
    for (S32 y = y0; y <= y1; y++)
      for (S32 x = x0; x <= x1; x++) {
        const U8* p = shot.at(U32(x), U32(y));
        if (abs(p[0] - r) <= 8 && abs(p[1] - g) <= 8 && abs(p[2] - b) <= 8) n++;
      }
    return n;
  };
  // Line 0: "gg " green, the match blue, then green again after it.
  EXPECT_GT(count(40, 40, 63, 56, 0, 250, 0), 0) << "the code's colour on the first piece";
  EXPECT_GT(count(64, 40, 119, 56, 0, 0, 250), 0) << "the match in matchColor";
  EXPECT_GT(count(128, 40, 239, 56, 0, 250, 0), 0) << "the colour carried past the match";
  EXPECT_EQ(count(128, 40, 239, 56, 200, 200, 200), 0);
  // Line 1 (the continuation, indented): still green.
  EXPECT_GT(count(50, 57, 239, 73, 0, 250, 0), 0) << "the colour carried to the next line";
  // Message 1 starts in fontColor again.
  EXPECT_GT(count(40, 74, 90, 90, 200, 200, 200), 0) << "the next message in fontColor";
  EXPECT_EQ(count(40, 74, 90, 90, 0, 250, 0), 0) << "no colour from the message before";
}

// ---- Console controls ----------------------------------------------------------------------------

TEST_F(MessageVectors, ConsoleViewFollowsTheLog) {
  Con::clearLog();
  scrolled("new GuiConsole(Log) { };");
  Canvas->setContentControl(object<GuiControl>("Screen"));
  GuiConsole* log = object<GuiConsole>("Log");
  GuiScrollCtrl* scroll = object<GuiScrollCtrl>("Scroll");
  // From the constructed 1 x 1 state one row counts as shown: line 0 is never measured.
  Con::addLogEntry(ConsoleLogEntry::Normal, ConsoleLogEntry::General,
                   "a very long first line that is not measured");
  Con::addLogEntry(ConsoleLogEntry::Warning, ConsoleLogEntry::General, "warn");
  Con::addLogEntry(ConsoleLogEntry::Error, ConsoleLogEntry::General, "error!");
  Canvas->renderFrame(false, false);
  GXDrawDone();
  EXPECT_EQ(log->getCellSize(), Point2I(6 * 8 + 6, 17));
  EXPECT_EQ(log->getExtent(), Point2I(54, 51));
  EXPECT_EQ(log->getGridSize(), Point2I(1, 3));
  // Colours by level: rows 0, 1 and 2 (drawn at x 43).
  const golden::Picture shot = golden::frame();
  auto rowHas = [&](S32 row, U8 r, U8 g, U8 b) {
    for (S32 y = 40 + row * 17; y < 57 + row * 17; y++)
      for (S32 x = 43; x < 90; x++) {
        const U8* p = shot.at(U32(x), U32(y));
        if (abs(p[0] - r) <= 8 && abs(p[1] - g) <= 8 && abs(p[2] - b) <= 8) return true;
      }
    return false;
  };
  EXPECT_TRUE(rowHas(0, 200, 200, 200)) << "normal: fontColor";
  EXPECT_TRUE(rowHas(1, 250, 250, 0)) << "warning: fontColorHL";
  EXPECT_TRUE(rowHas(2, 250, 0, 0)) << "error: fontColorNA";
  EXPECT_FALSE(rowHas(2, 200, 200, 200));

  // At the bottom the view follows; scrolled up it stays and only the control grows.
  for (int i = 0; i < 10; i++)
    Con::addLogEntry(ConsoleLogEntry::Normal, ConsoleLogEntry::General, "x");
  Canvas->renderFrame(false, false);
  EXPECT_EQ(log->getExtent().y, 13 * 17);
  EXPECT_EQ(scroll->getChildRelPos().y, 13 * 17 - 100);
  scroll->scrollTo(0, 0);
  Con::addLogEntry(ConsoleLogEntry::Normal, ConsoleLogEntry::General, "y");
  Canvas->renderFrame(false, false);
  EXPECT_EQ(log->getExtent().y, 14 * 17);
  EXPECT_EQ(scroll->getChildRelPos().y, 0);
  EXPECT_EQ(log->getCellSize().x, 54) << "narrow lines never shrink the cells";

  Con::clearLog();
  Canvas->renderFrame(false, false);
  EXPECT_EQ(log->getGridSize().y, 0) << "a cleared log: no rows";
  EXPECT_EQ(log->getCellSize().x, 54);
  EXPECT_EQ(log->getMaxWidth(0, 0), 0) << "a span outside the log";
  // The log was unlocked on every path: new lines still arrive.
  Con::addLogEntry(ConsoleLogEntry::Normal, ConsoleLogEntry::General, "after");
  ConsoleLogEntry* entries;
  U32 n;
  Con::getLockLog(entries, n);
  Con::unlockLog();
  EXPECT_EQ(n, 1u);
}

TEST_F(MessageVectors, CommandLineCompletesAndPagesTheScroller) {
  Con::evaluate("function zzAlpha() {} function zzBeta() {} function zzGamma() {}");
  screen("new GuiControl(Panel) { extent = \"640 480\";"
         "  new GuiScrollCtrl(Scroll) { profile = PlainScroll; extent = \"200 100\";"
         "    willFirstRespond = true;"
         "    new GuiControl(Tall) { extent = \"200 1000\"; }; };"
         "  new GuiConsoleEditCtrl(Edit) { position = \"0 200\"; extent = \"200 20\"; }; };"
         "new GuiControl(LonePanel) { position = \"0 300\"; extent = \"200 40\";"
         "  new GuiControl(Inner) { new GuiControl(); };"
         "  new GuiConsoleEditCtrl(Lone) { extent = \"200 20\"; }; };");
  GuiConsoleEditCtrl* edit = object<GuiConsoleEditCtrl>("Edit");
  GuiEvent tab;
  tab.keyCode = 2;
  GuiEvent shiftTab = tab;
  shiftTab.modifier = 1;

  edit->setText("");
  EXPECT_TRUE(edit->onKeyDown(tab));
  EXPECT_STREQ(edit->getEditText8(), "") << "Tab on an empty line";
  edit->setText("zz");
  edit->setCursorPos(2);
  edit->onKeyDown(tab);
  EXPECT_STREQ(edit->getEditText8(), "zzAlpha");
  EXPECT_EQ(edit->getCursorPos(), 7u);
  edit->onKeyDown(tab);
  EXPECT_STREQ(edit->getEditText8(), "zzBeta");
  edit->onKeyDown(shiftTab);
  EXPECT_STREQ(edit->getEditText8(), "zzAlpha") << "Shift+Tab steps back";
  // A text that does not fit the 1,024-byte buffer is left alone.
  const std::string longText = std::string(1100, 'x') + " zz";
  edit->setText(longText.c_str());
  edit->setCursorPos(S32(longText.size()));
  EXPECT_TRUE(edit->onKeyDown(tab));
  EXPECT_EQ(edit->getEditText().length(), U32(longText.size()));
  EXPECT_EQ(edit->getEditText().getChar(U32(longText.size()) - 1), U16('z'));
  EXPECT_EQ(edit->getCursorPos(), U32(longText.size()));

  GuiEvent pageDown;
  pageDown.keyCode = 11;
  GuiScrollCtrl* scroll = object<GuiScrollCtrl>("Scroll");
  EXPECT_TRUE(edit->onKeyDown(pageDown));
  EXPECT_GT(scroll->getChildRelPos().y, 0) << "Page Down reached the sibling scroll control";
  EXPECT_EQ(edit->getSiblingScroller(), scroll);

  GuiConsoleEditCtrl* lone = object<GuiConsoleEditCtrl>("Lone");
  lone->onKeyDown(pageDown);
  EXPECT_FALSE(lone->getUseSiblingScroller()) << "no scroll control beside it: cleared";
}

}  // namespace
