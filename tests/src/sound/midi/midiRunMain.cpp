// The program as shipped (the game object and start-up of src/kalvo/entry/main.cpp) with one
// script function of the tests' own: "midiTestOpenDevice" opens the sound device and makes its
// context current, for discs that play music before the sound layer's own start-up
// ("OpenALInitDriver") is there to do it. The discs call the sound layer's when it exists.
#include "kalvo/entry/kalvoEntry.h"
#include "platform/consoleLink.h"
#include "shell/demoGame.h"
#include "sound/device/wiial.h"

static DemoGame sGame;

ConsoleFunction(midiTestOpenDevice, bool, 1, 1, "") {
  if (alcGetCurrentContext())
    return true;
  ALCdevice* device = alcOpenDevice(nullptr);
  if (!device)
    return false;
  alcMakeContextCurrent(alcCreateContext(device, nullptr));
  return true;
}

int main() { return wiiConsoleMain(); }
