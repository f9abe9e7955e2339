// Kalvo: the root object's registration, its empty tick hooks and its four script methods.
#include "kalvo/kalvo.h"

#include <stdlib.h>

#include "platform/consoleLink.h"
#include "platform/platform.h"

// Registers the class with the console and gives scripts its methods; those that have a member
// function forward to it, and the counts and argv[2] follow the console convention that the method
// name and the object come first.
IMPLEMENT_CONOBJECT(Kalvo);

Kalvo::Kalvo() : mInitialized(false) {}

Kalvo::~Kalvo() = default;

void Kalvo::interpolateTick(F32) {}

void Kalvo::processTick() {}

void Kalvo::advanceTime(F32) {}

void Kalvo::Trace(const char*) {}

void Kalvo::Init() {
  srand(Platform::getRealMilliseconds());
  mInitialized = true;
}

void Kalvo::Quit() {}

ConsoleMethod(Kalvo, Trace, void, 3, 3, "") { object->Trace(argv[2]); }

ConsoleMethod(Kalvo, Init, void, 2, 2, "") { object->Init(); }

ConsoleMethod(Kalvo, Quit, void, 2, 2, "") { object->Quit(); }

ConsoleMethod(Kalvo, WiiFlashInit, void, 2, 2, "") {}
