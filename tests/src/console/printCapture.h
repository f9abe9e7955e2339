// Test helper shared by the console's test folders: collects every line handed to the console's
// print functions (through Con::setPrintTap) while an instance is alive. One at a time.
#ifndef KALVO_TESTS_CONSOLE_PRINTCAPTURE_H
#define KALVO_TESTS_CONSOLE_PRINTCAPTURE_H

#include <string>
#include <vector>

#include "console/console.h"

struct PrintCapture {
  PrintCapture() {
    current = this;
    Con::setPrintTap(tap);
  }
  ~PrintCapture() {
    Con::setPrintTap(nullptr);
    current = nullptr;
  }
  PrintCapture(const PrintCapture&) = delete;
  PrintCapture& operator=(const PrintCapture&) = delete;

  // True when a captured line contains part.
  bool contains(const std::string& part) const {
    for (const std::string& l : lines)
      if (l.find(part) != std::string::npos)
        return true;
    return false;
  }

  std::vector<std::string> lines;
  std::vector<ConsoleLogEntry::Level> levels;  // of each line
  static inline PrintCapture* current = nullptr;

private:
  static void tap(ConsoleLogEntry::Level level, const char* line) {
    if (current) {
      current->lines.push_back(line);
      current->levels.push_back(level);
    }
  }
};

#endif
