// The program as shipped (the same game object and start-up as src/kalvo/entry/main.cpp), which at
// its exit prints the console time it ran: "console time: T ticks" from the start of main, the
// last exit hook (after the sound recording is closed). checkAudioRun.py holds the recording
// against it.
#include <stdio.h>

#include "kalvo/entry/kalvoEntry.h"
#include "sdk/host/host.h"
#include "shell/demoGame.h"

static DemoGame sGame;
static OSTime sStart;

int main() {
  sStart = OSGetTime();
  hostAddExitHook([] {
    printf("console time: %lld ticks\n", (long long)(OSGetTime() - sStart));
    fflush(stdout);
  });
  return wiiConsoleMain();
}
