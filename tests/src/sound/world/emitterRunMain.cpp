// The program as shipped (the game object and start-up of src/kalvo/entry/main.cpp) with one more
// script function for the emitter run: audioSampleCount(), the number of sample frames the audio
// capture (and so the WAV recording) holds so far, so that a script can say where in the
// recording something happened.
#include <atomic>

#include "console/console.h"
#include "kalvo/entry/kalvoEntry.h"
#include "platform/consoleLink.h"
#include "sdk/host/host.h"
#include "shell/demoGame.h"

static DemoGame sGame;
static std::atomic<unsigned long long> sSamples{0};

ConsoleFunction(audioSampleCount, S32, 1, 1, "") { return S32(sSamples.load()); }

int main() {
  hostAudioSetCapture([](const s16*, u32 count) { sSamples += count; });
  return wiiConsoleMain();
}
