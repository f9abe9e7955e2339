// The recorded input script (parser, file errors, playback through the remote libraries with its
// console actions and connect callbacks) and the window's mouse-and-keys mapping on a filled
// input record.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "sdk/dvd/dvd.h"
#include "sdk/host/host.h"
#include "sdk/host/hostInput.h"
#include "sdk/kpad/kpad.h"
#include "sdk/os/os.h"
#include "sdk/wpad/wpad.h"

namespace {

// Tests the host's input sources at two levels. Script text goes through the parser alone, with
// line numbers and reasons checked, or through Playback, which installs it as the back end and
// moves the clock so that the remote libraries take samples from it. The window's mouse and keys
// are tested through those libraries and by calling the back end's sample function directly. A
// frame is four samples, and playback results depend on how far the clock is moved between reads.
bool parse(const std::string& text, HostInputScript* out, u32* line, std::string* reason) {
  char why[128];
  BOOL ok = hostInputParse(text.data(), text.size(), out, line, why, sizeof(why));
  *reason = why;
  return ok;
}

TEST(InputScript, ParsesEveryCommand) {
  const std::string text =
      "# a whole session\n"
      "0 1 connect\n"
      "0.3 2 connect   # comment after a command\n"
      "\n"
      "1 1 nunchuk on\n"
      "1 1 press A B HOME\n"
      "1.1 1 release B\n"
      "2 1 pointer 0.5 -0.5\n"
      "2 1 pointer off\n"
      "2.2 1 acc 0 0 1\n"
      "2.2 1 stick -1 1e-1\n"
      "3 1 dist 2.5\n"
      "3 console disc eject\n"
      "3 console reset\n"
      "4 console power\n"
      "4 4 disconnect";  // no newline at the end
  HostInputScript s;
  u32 line = 99;
  std::string reason;
  ASSERT_TRUE(parse(text, &s, &line, &reason)) << line << ": " << reason;
  // Comments and blank lines give no command, and the last line counts without its newline.
  ASSERT_EQ(s.count, 14u);
  // A command's time is held as frame * 4 + sample: 0.3 gives 3, and the 4 of the last line gives
  // 16.
  EXPECT_EQ(s.commands[1].sample, 3u);
  EXPECT_EQ(s.commands[3].mask, HOST_BUTTON_A | HOST_BUTTON_B | HOST_BUTTON_HOME);
  EXPECT_EQ(s.commands[5].v[1], -0.5f);
  EXPECT_EQ(s.commands[8].v[1], 0.1f);
  // Remotes are numbered from 1 in the text and from 0 in the command.
  EXPECT_EQ(s.commands[13].target, 3);
  EXPECT_EQ(s.commands[13].sample, 16u);
  hostInputFreeScript(&s);
}

TEST(InputScript, RefusesBadLinesWithTheirNumber) {
  struct Case {
    // A std::string with an explicit length, because one case has a zero byte among its 25
    // characters and a C string would end there.
    std::string text;
    u32 line;
    const char* reason;
  } cases[] = {
      {"0 1 connect\n1 1 jump\n", 2, "unknown remote command"},
      {"5 1 connect\n4 1 connect\n", 2, "frame goes back"},
      {"5.2 1 connect\n5.1 1 connect\n", 2, "frame goes back"},
      {"x 1 connect\n", 1, "bad frame"},
      {"-1 1 connect\n", 1, "bad frame"},
      {"1234567890 1 connect\n", 1, "bad frame"},
      {"1.4 1 connect\n", 1, "bad sample (0-3)"},
      {"1. 1 connect\n", 1, "bad sample (0-3)"},
      {"1 5 connect\n", 1, "bad target (1-4 or console)"},
      {"1 0 connect\n", 1, "bad target (1-4 or console)"},
      {"1 1\n", 1, "expected FRAME TARGET COMMAND"},
      {"1 1 press\n", 1, "missing argument"},
      {"1 1 press A Q\n", 1, "unknown button"},
      {"1 1 press a\n", 1, "unknown button"},
      {"1 1 pointer 0.5\n", 1, "missing argument"},
      {"1 1 pointer 0.5 0.5 0.5\n", 1, "extra argument"},
      {"1 1 pointer nan 0\n", 1, "bad number"},
      {"1 1 pointer 4.5 0\n", 1, "pointer outside -4..4"},
      {"1 1 pointer 0 -4.0001\n", 1, "pointer outside -4..4"},
      {"1 1 acc 1 2 3e40\n", 1, "bad number"},
      {"1 1 dist 1x\n", 1, "bad number"},
      {"1 1 nunchuk maybe\n", 1, "expected on or off"},
      {"1 1 connect now\n", 1, "extra argument"},
      {"1 console disc spin\n", 1, "unknown disc state"},
      {"1 console sleep\n", 1, "unknown console command"},
      {std::string("1 1 connect\n2 1 con\0nect\n", 25), 2, "NUL byte"},
      {"1 1 press A B 1 2 PLUS MINUS HOME LEFT RIGHT UP DOWN Z C A B 1 2 PLUS\n", 1,
       "too many words"},
  };
  for (const Case& c : cases) {
    HostInputScript s;
    u32 line = 0;
    std::string reason;
    EXPECT_FALSE(parse(c.text, &s, &line, &reason)) << c.text;
    EXPECT_EQ(line, c.line) << c.text;
    EXPECT_EQ(reason, c.reason) << c.text;
    // A refused script holds no commands, even when earlier lines were good, so there is nothing
    // to free here.
    EXPECT_EQ(s.count, 0u);
  }
  HostInputScript s;
  u32 line = 0;
  std::string reason;
  // Off the screen, as a real remote reports it, up to four screens either way.
  ASSERT_TRUE(parse("1 1 pointer -1 1\n1 1 pointer 1 -1\n1 1 pointer 2 -1.5\n1 1 pointer -4 4\n",
                    &s, &line, &reason))
      << reason;
  // The limits themselves are accepted: -4 and 4 parse, while the table above refuses 4.5 and
  // -4.0001.
  ASSERT_EQ(s.count, 4u);
  EXPECT_EQ(s.commands[2].v[0], 2.0f);
  EXPECT_EQ(s.commands[3].v[1], 4.0f);
  hostInputFreeScript(&s);
}

TEST(InputScript, FileErrorsNameTheFileAndLine) {
  HostInputScript s;
  char msg[512];
  EXPECT_FALSE(hostInputLoadFile("/nonexistent/input.txt", &s, msg, sizeof(msg)));
  EXPECT_STREQ(msg, "KALVO_INPUT: /nonexistent/input.txt:0: No such file or directory");
  // A writable array, since mkstemp replaces the X characters in place.
  char path[] = "/tmp/kalvo_input_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const char text[] = "0 1 connect\n\n0 1 wave\n";
  // The string's terminator is left out, as the parser would refuse it as a NUL byte.
  ASSERT_EQ(write(fd, text, sizeof(text) - 1), ssize_t(sizeof(text) - 1));
  close(fd);
  EXPECT_FALSE(hostInputLoadFile(path, &s, msg, sizeof(msg)));
  EXPECT_EQ(std::string(msg), std::string("KALVO_INPUT: ") + path + ":3: unknown remote command");
  // The settings read checks the script: the refusal is that message, whole.
  HostSettings settings;
  char error[1536];
  // Static so that the lambda below can reach it without a capture; a capturing lambda would not
  // convert to a function pointer.
  static std::string sPath;
  sPath = path;
  EXPECT_FALSE(hostReadSettings(
      [](const char* name, void*) -> const char* {
        return strcmp(name, "KALVO_INPUT") == 0 ? sPath.c_str() : getenv(name);
      },
      nullptr, &settings, error, sizeof(error)));
  // msg still holds the text of the direct load above. The file has to exist until here, because
  // reading the settings opens it again.
  EXPECT_EQ(std::string(error), std::string(msg));
  unlink(path);
}

// ---- Playback through the remote libraries -----------------------------------------------------

struct CallbackRecord {
  s32 chan, reason;
  OSTime at;
  std::thread::id thread;
  BOOL interruptsWereOn;
};
std::vector<CallbackRecord> gCallbacks;
int gPowers = 0, gResets = 0;

// OSDisableInterrupts returns the previous state, so disabling and restoring at once reads the
// level without changing it. FALSE means the caller already had interrupts off.
void recordCallback(s32 chan, s32 reason) {
  const BOOL level = OSDisableInterrupts();
  OSRestoreInterrupts(level);
  gCallbacks.push_back({chan, reason, OSGetTime(), std::this_thread::get_id(), level});
}

// One sample at 240 per second, which makes four per frame at 60 frames per second.
const OSTime kSample = OS_TIMER_CLOCK / 240;

// Gives each test a fresh playback. Sample n of the script falls at start + n * kSample, and the
// clock moves when the test calls hostAdvanceTicks.
class Playback : public ::testing::Test {
protected:
  OSTime start = 0;
  // Installs the script before resetting the libraries, so they start on the new input, and clears
  // the records so that a test can call it several times. The connect callbacks are set after
  // KPADInit. A failed parse returns from this helper alone, not from the test that called it.
  void play(const char* text) {
    HostInputScript s;
    u32 line;
    char why[128];
    ASSERT_TRUE(hostInputParse(text, strlen(text), &s, &line, why, sizeof(why))) << why;
    // s is a local of this function, so the back end must not go on using its address after play
    // returns.
    hostSetInputBackEnd(hostInputRecorded(&s));
    hostWpadReset();
    hostDvdReset();
    gCallbacks.clear();
    gPowers = gResets = 0;
    OSSetPowerCallback([] { gPowers++; });
    OSSetResetCallback([] { gResets++; });
    start = OSGetTime();
    KPADInit();
    for (s32 c = 0; c < WPAD_MAX_CONTROLLERS; c++)
      KPADSetConnectCallback(c, recordCallback);
  }
  // Takes the script out again so that later tests do not run on it.
  void TearDown() override { hostSetInputBackEnd(nullptr); }
};

TEST_F(Playback, CallbacksAndConsoleActionsRunAtTheirSample) {
  play("0.2 1 connect\n"
       "1 2 connect\n"
       "1.3 2 disconnect\n"
       "2 console disc eject\n"
       "3 console disc insert\n"
       "3.1 console reset\n"
       "4 console power\n");
  EXPECT_TRUE(gCallbacks.empty());
  // The clock moves one sample at a time: every callback comes on this thread, at its sample.
  std::vector<s32> drive;
  for (int i = 0; i < 20; i++) {
    // After this step the clock is at sample i + 1, so drive[7] below is the state at sample 8,
    // the start of frame 2.
    hostAdvanceTicks(kSample);
    drive.push_back(DVDGetDriveStatus());
  }
  ASSERT_EQ(gCallbacks.size(), 3u);
  // 0.2, 1 and 1.3 in the script are samples 2, 4 and 7. The console commands give no connect
  // callback.
  const OSTime samples[] = {2, 4, 7};
  const s32 chans[] = {0, 1, 1}, reasons[] = {0, 0, WPAD_ERR_NO_CONTROLLER};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(gCallbacks[i].chan, chans[i]);
    EXPECT_EQ(gCallbacks[i].reason, reasons[i]);
    EXPECT_EQ((gCallbacks[i].at - start) / kSample, samples[i]) << "callback " << i;
    EXPECT_EQ(gCallbacks[i].thread, std::this_thread::get_id());
    EXPECT_FALSE(gCallbacks[i].interruptsWereOn) << "runs holding the interrupt lock";
  }
  // The sticky drive state from frame 2 to frame 3.
  EXPECT_EQ(drive[6], DVD_STATE_END);
  EXPECT_EQ(drive[7], 4) << "sample 8: no disc";
  EXPECT_EQ(drive[10], 4);
  EXPECT_EQ(drive[11], DVD_STATE_END) << "sample 12: the drive's own state";
  EXPECT_EQ(gResets, 1);
  EXPECT_EQ(gPowers, 1);
  u32 type = 9;
  EXPECT_EQ(WPADProbe(0, &type), WPAD_ERR_NONE);
  EXPECT_EQ(type, u32(WPAD_DEV_CORE));
  EXPECT_EQ(WPADProbe(1, &type), WPAD_ERR_NO_CONTROLLER);
  EXPECT_EQ(WPADProbe(7, nullptr), WPAD_ERR_NO_CONTROLLER);
}

TEST_F(Playback, ReadsAreNewestFirstAndAtMostSixteen) {
  play("0 1 connect\n"
       "0 1 pointer 0.25 0.5\n"
       "0.1 1 press A\n"
       "0.2 1 release A\n"
       "0.2 1 nunchuk on\n"
       "0.2 1 stick 0 1\n"
       "0.3 1 acc 0 0 2\n");
  // Sample 0 counts as well, so moving three samples on gives four to read. k[0] is sample 3 and
  // k[3] is sample 0.
  hostAdvanceTicks(3 * kSample);
  KPADStatus k[KPAD_MAX_READ_BUFS];
  ASSERT_EQ(KPADRead(0, k, KPAD_MAX_READ_BUFS), 4);
  EXPECT_EQ(k[0].acc.z, 2.0f);
  // The length of the acceleration vector, here (0, 0, 2).
  EXPECT_EQ(k[0].acc_value, 2.0f);
  // A pressed and released inside one read: no edge anywhere, the buttons as before the read.
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(k[i].trig | k[i].release | k[i].hold, 0u) << "sample " << i;
  }
  // k[1] is sample 2, where the script plugs the Nunchuk in and pushes the stick.
  EXPECT_EQ(k[1].dev_type, WPAD_DEV_FREESTYLE);
  EXPECT_EQ(k[1].ex_status.fs.stick.y, 1.0f);
  EXPECT_EQ(k[3].pos.x, 0.25f);
  EXPECT_EQ(k[3].dpd_valid_fg, 2);
  EXPECT_EQ(k[3].dist, 1.0f);
  EXPECT_EQ(k[3].horizon.x, 1.0f);
  EXPECT_EQ(KPADRead(0, k, KPAD_MAX_READ_BUFS), 0) << "nothing new";

  // Five frames unread: the 16 newest remain.
  hostAdvanceTicks(20 * kSample);
  EXPECT_EQ(KPADRead(0, k, KPAD_MAX_READ_BUFS), 16);
  hostAdvanceTicks(3 * kSample);
  // Three samples are new, two are returned and the third is dropped, which the next read
  // confirms.
  EXPECT_EQ(KPADRead(0, k, 2), 2) << "the caller's length bounds the read";
  EXPECT_EQ(KPADRead(0, k, KPAD_MAX_READ_BUFS), 0) << "the rest of that read is gone";

  KPADDisableDPD(0);
  hostAdvanceTicks(kSample);
  ASSERT_EQ(KPADRead(0, k, KPAD_MAX_READ_BUFS), 1);
  EXPECT_EQ(k[0].dpd_valid_fg, 0) << "pointer sensor off";
  // The position stays at its last value; dpd_valid_fg is what tells that it is not current.
  EXPECT_EQ(k[0].pos.x, 0.25f);
  KPADEnableDPD(0);
  hostAdvanceTicks(kSample);
  // The reset discards the sample taken just before, so the read after it finds nothing.
  KPADReset();
  EXPECT_EQ(KPADRead(0, k, KPAD_MAX_READ_BUFS), 0);
  EXPECT_EQ(KPADRead(1, k, KPAD_MAX_READ_BUFS), 0) << "no remote";
  EXPECT_EQ(KPADRead(-1, k, KPAD_MAX_READ_BUFS), 0);
}

// A press and its release a frame later, at each sample of a frame, read once per frame after
// the frame's four samples: each is seen once, at the newest sample of the read that covers it.
TEST_F(Playback, APressAtAnySampleShowsOnceAtTheNewestSample) {
  // s moves the press and the releases through the four places in a frame. At s = 3 the press is
  // at sample 11, the last of the read that covers 8 to 11, and at s = 0 it is at sample 8, the
  // first.
  for (int s = 0; s < 4; s++) {
    const std::string text = "0 1 connect\n2." + std::to_string(s) + " 1 press A HOME\n" +
                             "4." + std::to_string(s) + " 1 release A\n5." +
                             std::to_string(s) + " 1 release HOME\n";
    play(text.c_str());
    KPADStatus k[KPAD_MAX_READ_BUFS];
    std::string seen;
    for (int frame = 0; frame < 7; frame++) {
      // Sample 0 is already there at the start, so the first frame needs three steps and the
      // others four. Read n then covers samples 4n to 4n + 3.
      hostAdvanceTicks(frame == 0 ? 3 * kSample : 4 * kSample);
      const s32 n = KPADRead(0, k, KPAD_MAX_READ_BUFS);
      ASSERT_EQ(n, 4) << "frame " << frame;
      for (s32 i = 1; i < n; i++) {
        EXPECT_EQ(k[i].trig | k[i].release, 0u) << "older sample " << i << " of frame " << frame;
        EXPECT_EQ(k[i].hold, k[n - 1].hold) << "older samples hold what was held before";
      }
      // Edges are appended as they are seen, so a repeated or missing one changes the string and
      // fails the comparison below.
      if (k[0].trig & HOST_BUTTON_A) seen += " A+" + std::to_string(frame);
      if (k[0].release & HOST_BUTTON_A) seen += " A-" + std::to_string(frame);
      if (k[0].trig & HOST_BUTTON_HOME) seen += " H+" + std::to_string(frame);
      if (k[0].release & HOST_BUTTON_HOME) seen += " H-" + std::to_string(frame);
    }
    EXPECT_EQ(seen, " A+2 H+2 A-4 H-5") << "pressed at sample " << s;
  }
  // A read that takes less than a frame sees the change at its own newest sample.
  play("0 1 connect\n1.2 1 press B\n");
  KPADStatus k[KPAD_MAX_READ_BUFS];
  // Samples 0 to 5 are read, and 5 is 1.1. The press at 1.2 is sample 6, which the next single
  // step reaches.
  hostAdvanceTicks(5 * kSample);
  ASSERT_EQ(KPADRead(0, k, KPAD_MAX_READ_BUFS), 6);
  EXPECT_EQ(k[0].trig, 0u) << "not yet: the newest sample is 1.1";
  hostAdvanceTicks(kSample);
  ASSERT_EQ(KPADRead(0, k, KPAD_MAX_READ_BUFS), 1);
  EXPECT_EQ(k[0].trig, u32(HOST_BUTTON_B));
  hostAdvanceTicks(kSample);
  ASSERT_EQ(KPADRead(0, k, KPAD_MAX_READ_BUFS), 1);
  EXPECT_EQ(k[0].trig, 0u) << "held";
  EXPECT_EQ(k[0].hold, u32(HOST_BUTTON_B));
  // Pressed while nobody read, and held past the read's samples: an old change is no edge.
  play("0 1 connect\n1 1 press B\n");
  // The press is at sample 4, while the 16 samples read are 25 to 40. No read came before this
  // one, so the button counts as held and not as newly pressed.
  hostAdvanceTicks(40 * kSample);
  ASSERT_EQ(KPADRead(0, k, KPAD_MAX_READ_BUFS), 16);
  EXPECT_EQ(k[0].trig, 0u);
  EXPECT_EQ(k[15].hold, u32(HOST_BUTTON_B));
  // After a read, a frame slower than the readable samples loses samples but not the press that
  // began among them, nor its release.
  play("0 1 connect\n2 1 press B\n12 1 release B\n");
  hostAdvanceTicks(3 * kSample);
  ASSERT_EQ(KPADRead(0, k, KPAD_MAX_READ_BUFS), 4);
  // The press is at sample 8 and the samples read are 24 to 39. An earlier read saw B up, so the
  // edge is still reported at the newest sample.
  hostAdvanceTicks(36 * kSample);
  ASSERT_EQ(KPADRead(0, k, KPAD_MAX_READ_BUFS), 16);
  EXPECT_EQ(k[0].trig, u32(HOST_BUTTON_B));
  hostAdvanceTicks(4 * kSample);
  ASSERT_EQ(KPADRead(0, k, KPAD_MAX_READ_BUFS), 4);
  EXPECT_EQ(k[0].trig, 0u) << "seen once";
  // The release at sample 48 has also left the readable samples, now 68 to 83, and is reported in
  // the same way.
  hostAdvanceTicks(40 * kSample);
  ASSERT_EQ(KPADRead(0, k, KPAD_MAX_READ_BUFS), 16);
  EXPECT_EQ(k[0].release, u32(HOST_BUTTON_B));
}

// The window's record is handed over once per catch-up, for every sample that catch-up takes: a
// click and a key held for a frame are seen once each, whichever sample they came at.
TEST_F(Playback, WindowClicksAndKeysShowOnceEach) {
  // An empty script is played for the resets and the KPAD setup; the window then takes over as the
  // back end.
  play("");
  hostInputWindowReset();
  hostSetInputBackEnd(hostInputWindow());
  HostWindowInput in = {TRUE, 0.0f, 0.0f, FALSE, FALSE, 0};
  hostSetWindowInput(&in);
  KPADStatus k[KPAD_MAX_READ_BUFS];
  hostAdvanceTicks(3 * kSample);
  // Three samples and not four, because the window took over after play had started the clock and
  // no remote was connected until then.
  ASSERT_EQ(KPADRead(0, k, KPAD_MAX_READ_BUFS), 3) << "connected from the first window sample";
  // Each row is one frame: what the window holds, and the edges its read must show at the newest
  // sample. The third row releases A and presses HOME in the same frame, so one read has to carry
  // both edges.
  const struct {
    BOOL left;
    u32 keys;
    u32 trig, release;
  } frames[] = {
      {TRUE, 0, HOST_BUTTON_A, 0},           {TRUE, 0, 0, 0},
      {FALSE, HOST_KEY_H, HOST_BUTTON_HOME, HOST_BUTTON_A},
      {FALSE, 0, 0, HOST_BUTTON_HOME},       {FALSE, HOST_KEY_H, HOST_BUTTON_HOME, 0},
      {FALSE, 0, 0, HOST_BUTTON_HOME},
  };
  int f = 0;
  for (const auto& fr : frames) {
    in.leftButton = fr.left;
    in.keys = fr.keys;
    hostSetWindowInput(&in);
    hostAdvanceTicks(4 * kSample);  // one catch-up: the frame's four samples at once
    ASSERT_EQ(KPADRead(0, k, KPAD_MAX_READ_BUFS), 4);
    EXPECT_EQ(k[0].trig, fr.trig) << "frame " << f;
    EXPECT_EQ(k[0].release, fr.release) << "frame " << f;
    for (int i = 1; i < 4; i++)
      EXPECT_EQ(k[i].trig | k[i].release, 0u) << "frame " << f << " sample " << i;
    f++;
  }
}

TEST_F(Playback, ADisconnectedRemoteComesBackOnlyWithANewConnection) {
  play("0 1 connect\n2 1 connect\n");
  hostAdvanceTicks(kSample);
  WPADDisconnect(0);
  EXPECT_EQ(WPADProbe(0, nullptr), WPAD_ERR_NO_CONTROLLER);
  // Moves to sample 5. The script has not disconnected the remote, but its old connection must not
  // bring it back.
  hostAdvanceTicks(4 * kSample);
  EXPECT_EQ(WPADProbe(0, nullptr), WPAD_ERR_NO_CONTROLLER);
  // The connect at sample 0 is not recorded either, so the count starts from zero.
  ASSERT_EQ(gCallbacks.size(), 0u) << "the disconnection asked for is not reported";
  // Sample 9 is past the second connect command at sample 8, which counts as a new connection
  // though the script never disconnected.
  hostAdvanceTicks(4 * kSample);
  EXPECT_EQ(WPADProbe(0, nullptr), WPAD_ERR_NONE);
  ASSERT_EQ(gCallbacks.size(), 1u);
  EXPECT_EQ(gCallbacks[0].reason, 0);
}

// ---- The window's mapping ------------------------------------------------------------------------

TEST(WindowInput, MouseAndKeysStandForRemoteOne) {
  hostInputWindowReset();
  const HostInputBackEnd* w = hostInputWindow();
  struct Case {
    const char* name;
    HostWindowInput in;
    u16 buttons;
    BOOL pointerOn, nunchuk;
    u32 actions;
  } cases[] = {
      {"nothing held", {TRUE, 0.5f, -0.25f, FALSE, FALSE, 0}, 0, TRUE, FALSE, 0},
      {"mouse buttons", {TRUE, 0.5f, -0.25f, TRUE, TRUE, 0}, HOST_BUTTON_A | HOST_BUTTON_B, TRUE,
       FALSE, 0},
      {"arrows and digits",
       {FALSE, 0, 0, FALSE, FALSE, HOST_KEY_LEFT | HOST_KEY_UP | HOST_KEY_1 | HOST_KEY_2},
       HOST_BUTTON_LEFT | HOST_BUTTON_UP | HOST_BUTTON_1 | HOST_BUTTON_2, FALSE, FALSE, 0},
      {"plus minus home z c",
       {FALSE, 0, 0, FALSE, FALSE,
        HOST_KEY_PLUS | HOST_KEY_MINUS | HOST_KEY_H | HOST_KEY_Z | HOST_KEY_C | HOST_KEY_RIGHT |
            HOST_KEY_DOWN},
       HOST_BUTTON_PLUS | HOST_BUTTON_MINUS | HOST_BUTTON_HOME | HOST_BUTTON_Z | HOST_BUTTON_C |
           HOST_BUTTON_RIGHT | HOST_BUTTON_DOWN,
       FALSE, FALSE, 0},
      {"N plugs the Nunchuk in", {FALSE, 0, 0, FALSE, FALSE, HOST_KEY_N}, 0, FALSE, TRUE, 0},
      {"held N does not toggle again", {FALSE, 0, 0, FALSE, FALSE, HOST_KEY_N}, 0, FALSE, TRUE, 0},
      {"F5 presses reset", {FALSE, 0, 0, FALSE, FALSE, HOST_KEY_F5}, 0, FALSE, TRUE,
       HOST_ACTION_RESET},
      {"held F5 presses once", {FALSE, 0, 0, FALSE, FALSE, HOST_KEY_F5}, 0, FALSE, TRUE, 0},
      {"N again takes it out", {FALSE, 0, 0, FALSE, FALSE, HOST_KEY_N}, 0, FALSE, FALSE, 0},
  };
  for (const Case& c : cases) {
    hostSetWindowInput(&c.in);
    HostRemoteState r[HOST_INPUT_REMOTES];
    // Starts at a value no row expects, so sample has to write it even when there is no action.
    u32 actions = 99;
    s32 drive = 0;
    // Called directly, without the clock or the remote libraries, so one call stands for one
    // sample.
    w->sample(0, r, &actions, &drive);
    EXPECT_TRUE(r[0].present) << c.name;
    EXPECT_FALSE(r[1].present || r[2].present || r[3].present) << c.name;
    EXPECT_EQ(r[0].buttons, c.buttons) << c.name;
    EXPECT_EQ(r[0].pointerOn, c.pointerOn) << c.name;
    EXPECT_EQ(r[0].nunchuk, c.nunchuk) << c.name;
    EXPECT_EQ(actions, c.actions) << c.name;
    EXPECT_EQ(drive, HOST_DRIVE_OWN);
    // Outside the window the pointer is off at its last position.
    EXPECT_EQ(r[0].pointerX, 0.5f) << c.name;
    EXPECT_EQ(r[0].pointerY, -0.25f) << c.name;
  }
}

}  // namespace
