// The program with its console print output on standard output: the same game object and start-up
// as src/kalvo/entry/main.cpp, plus a print tap (which the shipped program never installs), so
// an end-to-end test can see what the disc's scripts printed.
#include <stdio.h>

#include "console/console.h"
#include "kalvo/entry/kalvoEntry.h"
#include "shell/demoGame.h"

static DemoGame sGame;

int main() {
  Con::setPrintTap([](ConsoleLogEntry::Level, const char* line) {
    printf("%s\n", line);
    fflush(stdout);
  });
  return wiiConsoleMain();
}
