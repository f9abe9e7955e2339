// The host settings table: defaults, accepted values and the refusals that end start-up.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "sdk/host/host.h"

namespace {

using Env = std::map<std::string, std::string>;

// Feeds hostReadSettings from a map in place of the process environment and compares the filled
// HostSettings or the refusal text. lookup() is the callback: it returns null for an unset name
// and otherwise a pointer into the map, valid while the map is unchanged. read() wraps the call
// and turns the outcome into a string, empty on success, so a failed comparison prints the refusal
// itself. The last tests check the table of setting names, against chosen names and against the
// README.
const char* lookup(const char* name, void* context) {
  const Env& env = *static_cast<const Env*>(context);
  auto it = env.find(name);
  return it == env.end() ? nullptr : it->second.c_str();
}

// Reads the settings from `env` alone; the message is "" when they were accepted.
std::string read(const Env& env, HostSettings* out) {
  // Returned only on a refusal, and then copied into the std::string before this local buffer goes
  // away.
  char error[4096];
  // The context parameter is a plain void*, hence the const_cast; lookup() casts back to const, so
  // the map is never written.
  return hostReadSettings(lookup, const_cast<Env*>(&env), out, error, sizeof(error)) ? ""
                                                                                     : error;
}

// The disc folder is checked on every read, so the tests pass this real one whenever another
// variable is under test.
const std::string kDisc = std::string(KALVO_TEST_SOURCE_DIR) + "/disc";
const std::string kInput =
    std::string(KALVO_TEST_SOURCE_DIR) + "/tests/fuzz/corpus/input/connect.txt";

TEST(HostSettings, DefaultsAndAcceptedValues) {
  HostSettings s;
  // KALVO_DISC is the one variable set, so the other fields checked below hold their defaults.
  ASSERT_EQ(read({{"KALVO_DISC", kDisc}}, &s), "");
  EXPECT_STREQ(s.disc, kDisc.c_str());
  EXPECT_EQ(s.language, 1);
  EXPECT_EQ(s.tv, HOST_TV_EURGB60);
  EXPECT_FALSE(s.progressive);
  // -1 can come only from leaving KALVO_FRAMES unset, since the text "-1" is refused; 0 is a value
  // of its own.
  EXPECT_EQ(s.frames, -1);
  EXPECT_EQ(s.mem1Size, 24u << 20);
  EXPECT_EQ(s.mem2Size, 64u << 20);
  EXPECT_TRUE(s.prefault);
  EXPECT_FALSE(s.consoleToStderr) << "the console's print functions print nothing by default";
  EXPECT_EQ(s.guardSeconds, (u32)HOST_GUARD_DEFAULT_SECONDS);
  EXPECT_EQ(s.virtualClock, s.headless) << "the clock follows the video by default";
  EXPECT_STREQ(s.input, "");
  EXPECT_STREQ(s.screenshot, "");

  // Mixed case is accepted in the values. Several numbers sit on their limits: language 6, 12 and
  // 256 MB, 86400 seconds. Sizes are given in MB and stored in bytes, so 12 becomes 12 << 20 =
  // 12582912.
  ASSERT_EQ(read({{"KALVO_DISC", kDisc},
                  {"KALVO_LANGUAGE", "6"},
                  {"KALVO_TV", "PAL-Progressive"},
                  {"KALVO_VIDEO", "headless"},
                  {"KALVO_FRAMES", "0"},
                  {"KALVO_MEM1_MB", "12"},
                  {"KALVO_MEM2_MB", "256"},
                  {"KALVO_PREFAULT", "OFF"},
                  {"KALVO_CONSOLE", "StdErr"},
                  {"KALVO_GUARD_SECONDS", "86400"},
                  {"KALVO_NAND", "/tmp/flash"},
                  {"KALVO_INPUT", kInput},
                  {"KALVO_SCREENSHOT", "shot.png"}},
                 &s),
            "");
  EXPECT_EQ(s.language, 6);
  EXPECT_EQ(s.tv, HOST_TV_PAL);
  EXPECT_TRUE(s.progressive);
  EXPECT_TRUE(s.headless);
  EXPECT_TRUE(s.virtualClock);
  EXPECT_EQ(s.frames, 0);
  EXPECT_EQ(s.mem1Size, 12u << 20);
  EXPECT_EQ(s.mem2Size, 256u << 20);
  EXPECT_FALSE(s.prefault);
  EXPECT_TRUE(s.consoleToStderr);
  EXPECT_EQ(s.guardSeconds, 86400u);
  EXPECT_STREQ(s.nand, "/tmp/flash");
  EXPECT_EQ(s.input, kInput);
  EXPECT_STREQ(s.screenshot, "shot.png");

  // s still holds language 6 and progressive from the read before, so this also shows that a read
  // puts unset fields back to their defaults. A window with a virtual clock shows that KALVO_CLOCK
  // overrides the choice made from the video.
  ASSERT_EQ(read({{"KALVO_DISC", kDisc}, {"KALVO_VIDEO", "window"}, {"KALVO_CLOCK", "virtual"},
                  {"KALVO_TV", "ntsc"}, {"KALVO_LANGUAGE", ""}},
                 &s),
            "");
  EXPECT_FALSE(s.headless);
  EXPECT_TRUE(s.virtualClock);
  EXPECT_EQ(s.tv, HOST_TV_NTSC);
  EXPECT_FALSE(s.progressive);
  EXPECT_EQ(s.language, 1) << "an empty variable is unset";
}

TEST(HostSettings, RefusedValuesNameTheVariable) {
  const std::string longPath(1100, 'a');
  // The numbers lie just past the accepted ranges, such as 11 and 257 around 12 to 256. "2x" shows
  // that trailing characters count, and the number of twenty nines exceeds 64 bits, so it must be
  // refused and not wrapped.
  struct Case {
    const char* name;
    std::string value;
    const char* reason;
  } cases[] = {
      {"KALVO_LANGUAGE", "99", "not a whole number from 1 to 6"},
      {"KALVO_LANGUAGE", "0", "not a whole number from 1 to 6"},
      {"KALVO_LANGUAGE", "2x", "not a whole number"},
      {"KALVO_FRAMES", "-1", "not a whole number from 0"},
      {"KALVO_FRAMES", "99999999999999999999", "not a whole number"},
      // Below these sizes the start-up dies of an exhausted heap: refused, naming the least.
      {"KALVO_MEM1_MB", "257", "not a whole number from 12 to 256"},
      {"KALVO_MEM1_MB", "11", "not a whole number from 12 to 256"},
      {"KALVO_MEM2_MB", "9", "not a whole number from 10 to 256"},
      {"KALVO_MEM2_MB", "1", "not a whole number from 10 to 256"},
      {"KALVO_CONSOLE", "on", "not one of off,stderr"},
      {"KALVO_CONSOLE", "stdout", "not one of off,stderr"},
      {"KALVO_GUARD_SECONDS", "0", "not a whole number from 1 to 86400"},
      {"KALVO_GUARD_SECONDS", "2.5", "not a whole number from 1 to 86400"},
      {"KALVO_TV", "secam", "not one of ntsc,pal,eurgb60,mpal"},
      {"KALVO_TV", "pal-interlaced", "not one of"},
      {"KALVO_TV", "-progressive", "not one of"},
      {"KALVO_VIDEO", "tv", "not one of window,headless"},
      {"KALVO_PREFAULT", "1", "not one of on,off"},
      {"KALVO_CLOCK", "fast", "not one of real,virtual"},
      {"KALVO_DISC", "/nonexistent", "not a folder that can be read (No such file"},
      {"KALVO_DISC", kDisc + "/main.cs", "not a folder that can be read (Not a directory"},
      {"KALVO_NAND", longPath, "the path is too long"},
  };
  for (const Case& c : cases) {
    Env env = {{"KALVO_DISC", kDisc}};
    // Replaces the good disc when the case is about KALVO_DISC itself, and otherwise adds a second
    // variable beside it.
    env[c.name] = c.value;
    HostSettings s;
    const std::string error = read(env, &s);
    const std::string prefix = std::string(c.name) + "=\"" + c.value + "\": ";
    // rfind from position 0 can match only at the very start, so the message has to open with the
    // variable and its value, as in KALVO_LANGUAGE="99": and then the reason.
    EXPECT_EQ(error.rfind(prefix, 0), 0u) << "expected \"" << prefix << "...\", got \"" << error
                                          << "\"";
    EXPECT_NE(error.find(c.reason), std::string::npos)
        << c.name << "=" << c.value << ": expected \"" << c.reason << "\", got \"" << error << "\"";
  }
}

// The default disc is checked as a given one is.
TEST(HostSettings, AMissingDefaultDiscIsRefused) {
  // Set in the real environment because the default disc folder is derived from there, not from
  // the map given to read(). It stays set afterwards, so a later test relying on the default disc
  // must set it again.
  setenv("KALVO_SOURCE_DIR", "/nonexistent", 1);
  HostSettings s;
  const std::string error = read({}, &s);
  EXPECT_NE(error.find("KALVO_DISC (unset; default \"/nonexistent/disc\"): not a folder"),
            std::string::npos)
      << error;
}

// Only the KALVO_ family is judged: its settings and the scripts' own variables are known, a
// misspelt setting is not.
TEST(HostSettings, UnknownVariablesOfTheFamily) {
  // Names outside the family, such as HOME or KALVO without the underscore, count as known. Within
  // it the whole name must match, case included: KALVO_AUDIO_WA is refused although it begins a
  // known name.
  const struct {
    const char* name;
    bool known;
  } cases[] = {
      {"KALVO_LANGUAGE", true},   {"KALVO_AUDIO_WAV", true},    {"KALVO_SOURCE_DIR", true},
      {"KALVO_BUILD_DIR", true},  {"KALVO_TEST_VERBOSE", true}, {"KALVO_BENCH_FRAMES", true},
      {"HOME", true},             {"KALVO", true},              {"KALVO_LANGAUGE", false},
      {"KALVO_AUDIO_WA", false},  {"KALVO_", false},            {"KALVO_language", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hostSettingIsKnown(c.name) != 0, c.known) << c.name;
}

// The README's settings table lists every variable of the settings table.
TEST(HostSettings, TheReadmeListsEverySetting) {
  std::ifstream in(std::string(KALVO_TEST_SOURCE_DIR) + "/README.md");
  std::stringstream text;
  text << in.rdbuf();
  // Without this an empty table would pass, as the loop would check nothing. A README that cannot
  // be read leaves the text empty and fails at the first name.
  ASSERT_GT(hostSettingCount(), 0);
  // The search includes the closing backquote, so a name cannot be satisfied by a longer one that
  // starts with it. Only this direction is checked: a README row for a setting that does not exist
  // goes unnoticed.
  for (int i = 0; i < hostSettingCount(); i++)
    EXPECT_NE(text.str().find(std::string("| `") + hostSettingName(i) + "`"), std::string::npos)
        << hostSettingName(i);
}

}  // namespace
