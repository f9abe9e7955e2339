// The sound script functions through the real interpreter: parameter names, argument counts,
// channels and every message they print.
#include <string.h>

#include "soundLayerFixture.h"

namespace slayer {
namespace {

// Script run at the head of both tests. It leaves $loop holding a loop that was made but not
// played, which gives the property functions a live handle to work on.
const char* kProfiles = R"CS(
datablock AudioDescription(LoopDesc) { volume = 1.0; isLooping = true; };
datablock AudioDescription(ShotDesc) { volume = 1.0; };
datablock AudioProfile(LoopSound) { filename = "long.wav"; description = LoopDesc; };
datablock AudioProfile(ShotSound) { filename = "long.wav"; description = ShotDesc; };
$loop = alxCreateSource(LoopSound);
)CS";

TEST_F(SoundLayer, ScriptMessagesAndNeutralResults) {
  // Run ahead of the table, whose cases clear the lines first, so nothing printed here is counted.
  ev(kProfiles);
  // The failures covered are a wrong argument count, a property name that the function does not
  // take, a channel outside the range and a profile that cannot be found. Each must give a neutral
  // result, such as 0, "0 0 0" or the empty text, and one message.
  const struct {
    const char* code;
    const char* result;
    const char* line;  // the one line printed
  } cases[] = {
      {"alxSource3f($loop, \"AL_POSITION\", 1, 2);", "", "cAudio_alxSource3f: wrong number of args"},
      {"alxSource3f($loop, \"AL_PITCH\", 1, 2, 3);", "",
       "cAudio_alxSource3f: invalid enum name 'AL_PITCH'"},
      {"alxSourcef($loop, \"AL_LOOPING\", 1);", "", "cAudio_alxSourcef: invalid enum name 'AL_LOOPING'"},
      {"alxSourcei($loop, \"AL_GAIN\", 1);", "", "cAudio_alxSourcei: invalid enum name 'AL_GAIN'"},
      {"alxGetSourcef($loop, \"AL_POSITION\");", "0",
       "cAudio_alxGetSourcef: invalid enum name 'AL_POSITION'"},
      {"alxGetSource3f($loop, \"AL_ORIENTATION\");", "0 0 0",
       "cAudio_alxGetSource3f: invalid enum name 'AL_ORIENTATION'"},
      {"alxGetSourcei($loop, \"AL_PITCH\");", "0", "cAudio_alxGetSourcei: invalid enum name 'AL_PITCH'"},
      {"alxListenerf(\"AL_PITCH\", 1);", "", "alxListenerf: invalid enum name 'AL_PITCH'"},
      {"alListener3f(\"AL_POSITION\", 1, 2);", "", "alListener3f: wrong number of arguments"},
      {"alListener3f(\"AL_DIRECTION\", \"1 2 3\");", "", "alListener3f: invalid enum name 'AL_DIRECTION'"},
      {"alxGetListenerf(\"AL_VENDOR\");", "0", "alxGetListenerf: invalid enum name 'AL_VENDOR'"},
      {"alGetListener3f(\"AL_DIRECTION\");", "0 0 0", "alGetListener3f: invalid enum name 'AL_DIRECTION'"},
      {"alGetListeneri(\"AL_GAIN\");", "0", "alGetListeneri: invalid enum name 'AL_GAIN'"},
      {"alGetString(\"AL_GAIN\");", "", "alGetString: invalid enum name 'AL_GAIN'"},
      {"alxGetChannelVolume(-1);", "0", "alxGetChannelVolume: invalid channel '-1'"},
      {"alxSetChannelVolume(32, 0.5);", "0", "alxSetChannelVolume: channel '32' out of range [0, 32]"},
      {"alxCreateSource(\"NoSuch\");", "0", "Unable to locate audio profile/description 'NoSuch'"},
      {"alxPlay(0);", "0", "Unable to locate audio profile '0'"},
      {"alxPlay(LoopDesc);", "0", "Unable to locate audio profile 'LoopDesc'"},
  };
  for (const auto& c : cases) {
    // The call gets "return " in front when a result is expected, as for alxGetSourcef with "0".
    // alGetString is named separately because its empty text is a real return value, which the
    // test on the expected result alone would take for a void call.
    lines().clear();
    // Void functions are called as statements (their result is the empty text).
    EXPECT_EQ(ev(std::string(c.result[0] || strstr(c.code, "alGetString") ? "return " : "") + c.code),
              c.result)
        << c.code;
    // Counting the lines as well as matching one catches a function that prints its message twice
    // or adds another.
    EXPECT_EQ(lines().size(), 1u) << c.code << ": " << (lines().empty() ? "" : lines().back());
    EXPECT_TRUE(logged(c.line)) << c.code << ": " << (lines().empty() ? "" : lines()[0]);
  }
}

TEST_F(SoundLayer, ScriptFunctionsReachTheLayer) {
  // Needed again because the sim is shut down after each test.
  ev(kProfiles);
  // The cases share one loop and one listener, so a case that sets a value reads it back within
  // the same script text. Numbers print with six significant digits, which turns 0.9140625 into
  // 0.914062. Positions may be given as one text or as three arguments. In the alxSetVolume case
  // the first 1 is its success and the second the volume, limited from 1.7.
  const struct {
    const char* code;
    const char* result;
  } cases[] = {
      // Names match without case; -6 is below the gain table, so 0.
      {"alxSourcef($loop, \"al_gain\", -6); return alxGetSourcef($loop, \"AL_GAIN_LINEAR\");", "0"},
      {"alxSourcef($loop, \"AL_GAIN\", 0.5); return alxGetSourcef($loop, \"AL_GAIN_LINEAR\");",
       "0.914062"},
      {"alxSource3f($loop, \"AL_POSITION\", \"1 2 3\"); return alxGetSource3f($loop, \"AL_POSITION\");",
       "  1.000   2.000   3.000"},
      {"alxSource3f($loop, \"AL_POSITION\", 4, 5, 6); return alxGetSource3f($loop, \"AL_POSITION\");",
       "  4.000   5.000   6.000"},
      {"return alxGetSourcei($loop, \"AL_LOOPING\");", "1"},
      {"return alxSetChannelVolume(31, 2.0) SPC alxGetChannelVolume(31);", "1 1"},
      {"return alxSetVolume($loop, 1.7) SPC alxGetVolume($loop);", "1 1"},
      {"alxListenerf(\"AL_GAIN_LINEAR\", 1.5); return alxGetListenerf(\"AL_GAIN_LINEAR\");", "1"},
      {"alListener3f(\"AL_POSITION\", 1, 2, 3); return alGetListener3f(\"AL_POSITION\");",
       "  1.000   2.000   3.000"},
      {"return alGetString(\"AL_VERSION\");", "1.1 (wiigl version 0.1)"},
      {"return alxGetStreamPosition(0) SPC alxGetStreamDuration($loop) SPC "
       "alxSeekToStreamPosition($loop, 1);",
       "-1 -1 0"},
      {"return alxIsPlaying(0) SPC alxIsPaused(0, 1, 2);", "0 0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ev(c.code), c.result) << c.code;

  // A handle played by number; a profile played by name, at the origin.
  gAlx.lastHandle = 16;
  // With the counter at 16 the next handle is 17. A one-shot's handle carries no flag bits, so
  // scripts see the plain number.
  EXPECT_EQ(ev("$h = alxCreateSource(ShotDesc, \"long.wav\", 1, 2, 3); return $h;"), "17");
  // Playing by number starts the sound already made and returns its own handle, using up no new
  // one; that is why the profile on the next line gets 18. No update may run before this call, as
  // it would free the unplayed sound.
  EXPECT_EQ(ev("return alxPlay(17);"), "17");
  EXPECT_EQ(ev("return alxPlay(ShotSound);"), "18");
  EXPECT_EQ(ev("return alxPlay(ShotSound, \"1 2 3\") != 0;"), "1");
  // $h is a global, so it still holds 17 from the earlier script text.
  EXPECT_EQ(ev("alxStop($h); return alxIsPlaying($h);"), "0");
  EXPECT_EQ(ev("alxStopAll(); return alxIsPlaying(18);"), "0");
}

}  // namespace
}  // namespace slayer
