// The program's process entry. The game object is built before main runs, as on the console
// (its constructor makes it the global `Game`); main hands over to the console entry, which
// brings the console's services up and runs it.
#include "kalvo/entry/kalvoEntry.h"
#include "shell/demoGame.h"

static DemoGame sGame;

int main() { return wiiConsoleMain(); }
