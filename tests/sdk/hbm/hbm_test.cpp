// The home-button menu of sdk/hbm on the demo disc's menu files (disc/HomeButton2, written by
// tools/makeHomeButtonFiles.py): its labels by language, every refusal of a damaged file, and the
// selection logic of HBMCalc.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "sdk/hbm/hbm.h"

namespace {

// Loads the demo disc's menu files into byte vectors, hands them to HBMCreate with a shared work
// buffer, and checks what the menu then answers. create() fills the HBMDataInfo and follows
// HBMCreate with HBMInit, so a test can go straight on to labels or to HBMCalc. Refusals are
// provoked by damaging a freshly read set of files in memory, selections by building a Feed of
// remote samples. The HBM calls take no menu handle: they share one current menu, so each create()
// changes what the later calls see.
std::vector<u8> readFile(const char* name) {
  std::string path = std::string("disc/HomeButton2/") + name;
  std::vector<u8> out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f)
    return out;
  u8 buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0)
    out.insert(out.end(), buf, buf + n);
  fclose(f);
  return out;
}

struct Files {
  std::vector<u8> layout = readFile("homeBtn.arc"), speaker = readFile("SpeakerSe.arc"),
                  messages = readFile("home.csv"), config = readFile("config.txt"),
                  sounds = readFile("HomeButtonSe.arc");
};

// Each create() hands over this same memory, so only the menu created last can be in use.
std::vector<u8> gWork(128 * 1024);

// info carries bare pointers into f, not copies, so the tests hold f in a local that outlasts
// their last use of the menu.
BOOL create(const Files& f, s32 region = 0) {
  HBMDataInfo info = {};
  info.layoutBuf = f.layout.data();
  info.layoutSize = u32(f.layout.size());
  info.spkSeBuf = f.speaker.data();
  info.spkSeSize = u32(f.speaker.size());
  info.msgBuf = f.messages.data();
  info.msgSize = u32(f.messages.size());
  info.configBuf = f.config.data();
  info.configBufSize = u32(f.config.size());
  info.mem = gWork.data();
  info.memSize = u32(gWork.size());
  info.region = region;
  const BOOL ok = HBMCreate(&info);
  // Runs after a refusal too, so the damaged files also exercise HBMInit and HBMCalc with no menu
  // created.
  HBMInit();
  return ok;
}

TEST(Hbm, LabelsInTheMenusLanguage) {
  const Files f;
  // readFile returns an empty vector for a file it cannot open, so a run from the wrong working
  // directory stops here and names that directory.
  ASSERT_FALSE(f.layout.empty()) << "disc/HomeButton2 not found from " << getenv("PWD");
  // Language 0 gives the same labels as 7 and -1, which lie just outside 0 to 6 and must fall back
  // instead of failing the creation.
  const struct {
    s32 region;
    const char *menu, *reset;
  } cases[] = {{0, "Menu", "Reset"}, {2, "Menue", "Neustart"}, {6, "Menu", "Opnieuw"},
               {7, "Menu", "Reset"}, {-1, "Menu", "Reset"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(create(f, c.region)) << HBMGetLastError();
    EXPECT_STREQ(c.menu, HBMGetButtonLabel(0)) << "language " << c.region;
    EXPECT_STREQ(c.reset, HBMGetButtonLabel(1)) << "language " << c.region;
    EXPECT_EQ(1, HBMGetButtonSelection(0));
    EXPECT_EQ(2, HBMGetButtonSelection(1));
    EXPECT_EQ(nullptr, HBMGetButtonLabel(2));
  }
}

// Writes the low byte first whatever the host's byte order: 641 is 0x0281 and is stored as 81 02.
void put16(std::vector<u8>& v, size_t at, u16 x) {
  v[at] = u8(x);
  v[at + 1] = u8(x >> 8);
}
void put32(std::vector<u8>& v, size_t at, u32 x) {
  for (int i = 0; i < 4; i++)
    v[at + i] = u8(x >> (8 * i));
}
// strlen leaves the closing zero out of the vector and would stop at an embedded one, so a zero
// byte has to be patched in afterwards.
std::vector<u8> text(const char* s) { return std::vector<u8>(s, s + strlen(s)); }

TEST(Hbm, DamagedFilesLeaveTheMenuUncreated) {
  struct Case {
    const char* what;
    void (*damage)(Files&);
  };
  // The numbers sit just outside a limit where they can: 641 is one past the 640-wide frame, and
  // 0xFFFF reads as -1 in a signed 16-bit field. The lambdas capture nothing, which lets them
  // convert to the plain function pointer in Case.
  const Case cases[] = {
      {"layout missing", [](Files& f) { f.layout.clear(); }},
      {"layout cut inside its head", [](Files& f) { f.layout.resize(20); }},
      {"layout of another kind", [](Files& f) { f.layout[0] = 'X'; }},
      {"layout version 2", [](Files& f) { put16(f.layout, 4, 2); }},
      {"layout without buttons", [](Files& f) { put16(f.layout, 6, 0); }},
      {"layout with 5 buttons", [](Files& f) { put16(f.layout, 6, 5); }},
      {"layout size past the buffer", [](Files& f) { put32(f.layout, 8, 49); }},
      {"layout size short of its buttons", [](Files& f) { put32(f.layout, 8, 40); }},
      {"button past the frame's right", [](Files& f) { put16(f.layout, 0x18 + 4, 641); }},
      {"button of no width", [](Files& f) { put16(f.layout, 0x18 + 4, 64); }},
      {"button at a negative top", [](Files& f) { put16(f.layout, 0x18 + 2, 0xFFFF); }},
      {"selection 0", [](Files& f) { put16(f.layout, 0x18 + 8, 0); }},
      {"message row past the table", [](Files& f) { put16(f.layout, 0x18 + 10, 2); }},
      {"message table without its first line",
       [](Files& f) { f.messages = text("menu,a,b,c,d,e,f,g\n"); }},
      {"message row of 7 fields", [](Files& f) { f.messages = text("#KHBM messages 1\nmenu,a,b,c,d,e,f\n"); }},
      {"message row of 9 fields",
       [](Files& f) { f.messages = text("#KHBM messages 1\nmenu,a,b,c,d,e,f,g,h\n"); }},
      {"empty message field", [](Files& f) { f.messages = text("#KHBM messages 1\nmenu,a,,c,d,e,f,g\n"); }},
      {"message of 32 bytes",
       [](Files& f) {
         // The 26 letters and 6 digits make 32 bytes. Both rows have a name and seven texts, so
         // the length alone is at fault.
         f.messages = text("#KHBM messages 1\nm,abcdefghijklmnopqrstuvwxyz012345,b,c,d,e,f,g\n"
                           "r,a,b,c,d,e,f,g\n");
       }},
      {"message holding a zero byte",
       [](Files& f) {
         f.messages = text("#KHBM messages 1\nmenu,a,b,c,d,e,f,g\nreset,a,b,c,d,e,f,g\n");
         // The first line takes bytes 0 to 16 and "menu,a," bytes 17 to 23, so byte 24 is the "b"
         // of the second text.
         f.messages[24] = 0;
       }},
      {"message holding a tab",
       [](Files& f) { f.messages = text("#KHBM messages 1\nmenu,a\tb,b,c,d,e,f,g\nreset,a,b,c,d,e,f,g\n"); }},
      {"configuration of another kind", [](Files& f) { f.config = text("cursor=16\n"); }},
      {"cursor 3", [](Files& f) { f.config = text("#KHBM config 1\ncursor=3\n"); }},
      {"cursor 65", [](Files& f) { f.config = text("#KHBM config 1\ncursor=65\n"); }},
      {"unknown key", [](Files& f) { f.config = text("#KHBM config 1\ncolour=3\n"); }},
      {"cursor without digits", [](Files& f) { f.config = text("#KHBM config 1\ncursor=\n"); }},
      {"speaker sounds of another kind", [](Files& f) { f.speaker[3] = 'X'; }},
      {"speaker sound past the file", [](Files& f) { put32(f.speaker, 0x10, 1u << 20); }},
      {"speaker sound overlapping the table", [](Files& f) { put32(f.speaker, 0x0C, 4); }},
      {"speaker sound of odd length", [](Files& f) { put32(f.speaker, 0x10, 3); }},
  };
  for (const Case& c : cases) {
    // Read anew for each case, so that one damage cannot hide behind the one before it.
    Files f;
    c.damage(f);
    EXPECT_FALSE(create(f)) << c.what;
    EXPECT_STRNE("", HBMGetLastError()) << c.what;
    EXPECT_EQ(nullptr, HBMGetButtonLabel(0)) << c.what;
    EXPECT_EQ(0, HBMCalc(nullptr)) << c.what << ": an uncreated menu is closed at once";
  }
  Files f;
  f.messages = text("#KHBM messages 1\r\nmenu,a,b,c,d,e,f,g\r\n\r\nreset,a,b,c,d,e,f,g");
  // 64 is the largest cursor accepted, as 65 is refused above.
  f.config = text("#KHBM config 1\r\n\r\ncursor=64");
  EXPECT_TRUE(create(f)) << "CR LF lines, a blank line and no last LF: " << HBMGetLastError();
}

TEST(Hbm, SoundArchiveChecks) {
  const Files f;
  std::vector<u8> work(64 * 1024);
  EXPECT_TRUE(HBMCreateSound(f.sounds.data(), u32(f.sounds.size()), work.data(), u32(work.size())));
  // One byte fewer than the file has is enough for a refusal, so the check is exact at the end of
  // the data.
  EXPECT_FALSE(HBMCreateSound(f.sounds.data(), u32(f.sounds.size()) - 1, work.data(), u32(work.size())))
      << "a sound past the bytes given";
  EXPECT_FALSE(HBMCreateSound(f.sounds.data(), u32(f.sounds.size()), work.data(), 1000));
  EXPECT_FALSE(HBMCreateSound(nullptr, 0, work.data(), u32(work.size())));
  HBMDeleteSound();
}

// One remote's feed: pointer at (x, y) of the 640 x 480 frame, buttons newly pressed. Copies
// keep their own samples: `data()` points the feed at this copy's.
struct Feed {
  KPADStatus status[4] = {};
  HBMControllerData feed = {};
  bool fed[4] = {};
  // Returns the feed itself so that several remotes can be chained in one expression; i counts
  // from 0, so remote(2, ...) is the third remote.
  Feed& remote(int i, f32 x, f32 y, u32 trig, bool pointerValid = true) {
    status[i].trig = trig;
    status[i].dpd_valid_fg = pointerValid ? 2 : 0;
    fed[i] = true;
    // Maps the frame to -1 to 1 with 0 at its centre: x = 176 gives 176 / 320 - 1 = -0.45, and y =
    // 240 gives 0.
    feed.wiiCon[i].pos_x = x / 320.0f - 1.0f;
    feed.wiiCon[i].pos_y = y / 240.0f - 1.0f;
    return *this;
  }
  const HBMControllerData* data() {
    // A remote that was never fed gets a null kpad. The pointers lead into this object, so they
    // hold only while it lives and is not moved.
    for (int i = 0; i < 4; i++)
      feed.wiiCon[i].kpad = fed[i] ? &status[i] : nullptr;
    return &feed;
  }
};

TEST(Hbm, SelectionByPointerAndA) {
  const Files f;
  ASSERT_TRUE(create(f)) << HBMGetLastError();
  constexpr u32 A = 0x0800, B = 0x0400, HOME = 0x8000, PLUS = 0x0010;
  struct Case {
    const char* what;
    Feed feed;
    s32 selection;
  };
  // A result of -1 means nothing is chosen yet, 0 that the menu was closed, 1 or 2 the chosen
  // button. Reset's left edge at x = 352 belongs to it, while x = 576 on its right is already
  // outside. B closes the menu even while the pointer rests on Menu.
  Case cases[] = {
      {"A on Menu", Feed().remote(0, 176, 240, A), 1},
      {"A on Reset's corner", Feed().remote(0, 352, 200, A), 2},
      {"A just past Reset", Feed().remote(0, 576, 240, A), -1},
      {"A between the buttons", Feed().remote(0, 320, 240, A), -1},
      {"A on Menu without a valid pointer", Feed().remote(0, 176, 240, A, false), -1},
      {"pointing at Menu without A", Feed().remote(0, 176, 240, PLUS), -1},
      {"B", Feed().remote(0, 176, 240, B), 0},
      {"HOME", Feed().remote(0, 320, 240, HOME), 0},
      {"remote 3 chooses Reset", Feed().remote(0, 20, 20, 0).remote(2, 400, 240, A), 2},
      {"nothing fed", Feed(), -1},
  };
  for (Case& c : cases) {
    // Clears the selection of the case before, which would otherwise stand and be returned again.
    HBMInit();
    EXPECT_EQ(c.selection, HBMCalc(c.feed.data())) << c.what;
    EXPECT_EQ(c.selection, HBMGetSelectBtnNum()) << c.what;
  }
  // Once finished, the selection stands.
  HBMInit();
  // The second feed presses A on Reset with no HBMInit in between, and the answer must remain 1.
  Feed menu, reset;
  EXPECT_EQ(1, HBMCalc(menu.remote(0, 176, 240, A).data()));
  EXPECT_EQ(1, HBMCalc(reset.remote(0, 400, 240, A).data()));
}

TEST(Hbm, BlackOutEndsWithTwoAfterFifteenFrames) {
  const Files f;
  ASSERT_TRUE(create(f)) << HBMGetLastError();
  HBMStartBlackOut();
  Feed choose;
  choose.remote(0, 176, 240, 0x0800);  // ignored during the black-out
  // The final frame is left out of the loop: with fifteen frames, calls 1 to 14 return -1 and the
  // 15th returns 2. A feed that was not ignored would give 1 at once.
  for (int frame = 1; frame < HBM_BLACKOUT_FRAMES; frame++)
    ASSERT_EQ(-1, HBMCalc(choose.data())) << "frame " << frame;
  EXPECT_EQ(2, HBMCalc(choose.data()));
  HBMDelete();
  EXPECT_EQ(nullptr, HBMGetButtonLabel(0));
}

}  // namespace
