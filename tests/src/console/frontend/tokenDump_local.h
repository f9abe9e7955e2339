// Token dumps of the scanner tests: one word per token, e.g. "var:$a", "int:8", "flt:0.5",
// "str:a\n" (escapes expanded), "@32", "'.'", "t315=315" (token number = value).
#ifndef KALVO_TESTS_CONSOLE_FRONTEND_TOKENDUMP_H
#define KALVO_TESTS_CONSOLE_FRONTEND_TOKENDUMP_H

#include <stdio.h>

#include <string>

#include "console/compiler.h"

inline std::string dumpText(const char* prefix, const char* text) {
  std::string buf(strlen(text) * 4 + 1, '\0');
  expandEscape(buf.data(), text);
  return std::string(prefix) + buf.c_str();
}

inline std::string dumpNumber(const char* prefix, double v) {
  char buf[64];
  snprintf(buf, sizeof(buf), "%s%g", prefix, v);
  return buf;
}

inline std::string dumpInt(const char* prefix, long v) {
  char buf[64];
  snprintf(buf, sizeof(buf), "%s%ld", prefix, v);
  return buf;
}

#endif
