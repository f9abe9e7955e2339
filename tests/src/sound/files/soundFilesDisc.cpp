// The sound-file tests' disc: WAVs from sox, Oggs from oggenc, .dsp files from tools/make_dsp.py
// (the demo disc's click), and the boom.* set whose three files hold different sounds. Made once
// per build folder and shared by the test processes (ctest runs each test in its own): a process
// that finds no finished disc makes one in a folder of its own and renames it into place, so
// processes running side by side never see a half-made disc.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "soundFilesFixture.h"

namespace sfiles {
namespace {

// Raised whenever the steps below change, so that an older disc is made again.
constexpr const char* kVersion = "sound files disc 2";

bool complete(const std::string& root) {
  std::ifstream in(root + "/.complete");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  return text == kVersion;
}

std::string make(const std::string& parent) {
  std::filesystem::create_directories(parent);
  std::string tmpl = parent + "/making.XXXXXX";
  if (!mkdtemp(tmpl.data()))
    return "";
  const std::string root = tmpl;
  const char* steps[] = {
      "sox -n -r 32000 -c 1 -b 16 tone.wav synth 0.4 sine 440 gain -3",
      "sox -n -r 22050 -c 2 -b 8 -e unsigned-integer st8.wav synth 0.2 sine 300 sine 500",
      "sox -n -r 32000 -c 1 -b 16 short.wav synth 0.25 sine 700 gain -3",
      "sox -n -r 32000 -c 1 -b 16 music.wav synth 2 sine 200-800 gain -6",
      "sox -n -r 32000 -c 2 -b 16 wide.wav synth 0.5 sine 300 sine 500 gain -6",
      "oggenc -Q -o short.ogg short.wav",
      "oggenc -Q -o music.ogg music.wav",
      "oggenc -Q -o wide.ogg wide.wav",
      "cp music.wav stream.wav",
      "sox -n -r 32000 -c 1 -b 16 long.wav synth 10 sine 100-3000 gain -6",
      "oggenc -Q -q 1 -o long.ogg long.wav && rm long.wav",
      "cp '" KALVO_SOURCE_DIR "/disc/sound/click.dsp' boom.dsp",
      "cp short.ogg boom.ogg && cp tone.wav boom.wav",
      "cp tone.wav wav && cp tone.wav adsp",
      "sox -n -r 32000 -c 1 -b 16 noise.wav synth 2 pinknoise gain -6",
      ("oggenc -Q -o noise.ogg noise.wav && head -c $(($(stat -c %s noise.ogg) / 2)) noise.ogg "
       "> cut.ogg && rm noise.ogg noise.wav"),
      "printf 'not a sound file at all, just text that is long enough to be read' > bad.ogg",
      "cp bad.ogg bad.wav && cp bad.ogg bad.dsp",
  };
  for (const char* step : steps) {
    const std::string cmd = "cd '" + root + "' && " + step + " >/dev/null 2>&1";
    EXPECT_EQ(system(cmd.c_str()), 0) << step;
  }
  // A stereo file from the demo disc's click: its channel block twice, behind a header that
  // says two channels.
  std::ifstream in(root + "/boom.dsp", std::ios::binary);
  std::string click((std::istreambuf_iterator<char>(in)), {});
  EXPECT_GT(click.size(), 96u);
  std::string stereo = click.substr(0, 32) + click.substr(32) + click.substr(32);
  stereo[12] = 0;
  stereo[13] = 2;
  std::ofstream(root + "/stereo.dsp", std::ios::binary) << stereo;
  std::ofstream(root + "/.complete") << kVersion;
  return root;
}

}  // namespace

const std::string& discRoot() {
  static const std::string root = [] {
    ztest::startEngineBasics();
    const std::string parent = KALVO_BINARY_DIR "/soundDisc";
    const std::string shared = parent + "/disc";
    if (!complete(shared)) {
      const std::string made = make(parent);
      std::error_code ec;
      if (complete(shared) || rename(made.c_str(), shared.c_str()) != 0) {
        // Another process was first (or left an unfinished disc behind, which is replaced).
        if (!complete(shared)) {
          std::filesystem::remove_all(shared, ec);
          if (rename(made.c_str(), shared.c_str()) == 0)
            return shared;
        }
        std::filesystem::remove_all(made, ec);
      }
    }
    return shared;
  }();
  return root;
}

void mountDisc() {
  HostSettings s = *hostSettings();
  snprintf(s.disc, sizeof(s.disc), "%s", discRoot().c_str());
  hostSetSettings(&s);
  hostDvdRescan();
}

std::string readDiscFile(const std::string& rel) {
  std::ifstream in(discRoot() + "/" + rel, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

}  // namespace sfiles
