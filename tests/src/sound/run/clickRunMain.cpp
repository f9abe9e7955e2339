// The program as shipped (the game object and start-up of src/kalvo/entry/main.cpp), which also
// counts the sound samples played and, at its exit, prints at which sample each profile sound was
// created: "sound created: NAME at sample N". The sound layer's test tap sees the creation; the
// audio capture counts the periods that the WAV recording holds.
#include <stdio.h>

#include <atomic>
#include <string>
#include <vector>

#include "kalvo/entry/kalvoEntry.h"
#include "sdk/host/host.h"
#include "shell/demoGame.h"
#include "sound/audio.h"

static DemoGame sGame;
static std::atomic<unsigned long long> sSamples{0};
static std::vector<std::string> sLines;

int main() {
  hostAudioSetCapture([](const s16*, u32 count) { sSamples += count; });
  alxSetCallTap([](const AudioProfile* profile, U32, bool play) {
    if (play || !profile)
      return;
    char line[160];
    snprintf(line, sizeof(line), "sound created: %s at sample %llu",
             profile->getName() ? profile->getName() : "?", sSamples.load());
    sLines.push_back(line);
  });
  hostAddExitHook([] {
    for (const std::string& line : sLines)
      printf("%s\n", line.c_str());
    fflush(stdout);
  });
  return wiiConsoleMain();
}
