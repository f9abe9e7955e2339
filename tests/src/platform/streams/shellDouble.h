// What the shell-seam double saw.
#ifndef TESTS_PLATFORM_STREAMS_SHELLDOUBLE_H
#define TESTS_PLATFORM_STREAMS_SHELLDOUBLE_H

#include <string>
#include <vector>

#include "platform/types.h"

struct ShellLog {
  std::vector<std::string> drawn;  // every wiiErrorMsg text
  int messageQueries = 0;
  int heartbeats = 0;
  int muteCalls = 0;
  bool muted = false;
  bool pressResetOnMessage = false;  // a drive message "presses" reset
  bool boxTakesEvents = false;       // a system message box is up
};
extern ShellLog gShell;

#endif
