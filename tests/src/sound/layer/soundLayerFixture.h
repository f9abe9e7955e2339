// What the sound-layer tests share: the real console, sim, resource manager and sound device on
// a small disc of WAV files written here (and the demo disc's click.dsp), AX frames run by the
// virtual clock, the layer started by the script function OpenALInitDriver, and the console's
// lines collected so that messages can be checked.
#ifndef KALVO_TESTS_SOUND_LAYER_SOUNDLAYERFIXTURE_H
#define KALVO_TESTS_SOUND_LAYER_SOUNDLAYERFIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "sound/audio_local.h"
#include "sound/device/wiial_local.h"

namespace slayer {

class SoundLayer : public ::testing::Test {
public:
  void SetUp() override;
  void TearDown() override;

  // Runs script text; its result.
  static std::string ev(const std::string& code);
  // Moves the virtual clock (AX frames run as it passes them).
  static void advance(U32 ms);
  // Whether a console line equal to `line` was printed since the test (or the last clear).
  static bool logged(const std::string& line);
  static std::vector<std::string>& lines();

  // A 2D one-shot of `volume` on `file` ("long.wav": 2 s; "short.wav": 0.1 s).
  static Audio::Description oneShot(F32 volume);
  static U32 playOneShot(F32 volume, const char* file = "long.wav");
  // The device's gain of the handle's slot source.
  static F32 deviceGain(U32 handle);
};

}  // namespace slayer

#endif
