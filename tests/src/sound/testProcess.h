// The sound tests' process set-up, made once per test program: a disc in a fresh temporary folder
// (its files written by the caller), the string table, the frame allocator, the virtual clock, the
// console with every printed line kept (see lines) and the resource manager searching the disc.
// The resource manager is destroyed at the end of the run, giving back what its directory scans
// took, so leak checks stay quiet. Test only.
#ifndef KALVO_TESTS_SOUND_TESTPROCESS_H
#define KALVO_TESTS_SOUND_TESTPROCESS_H

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "sdk/dvd/dvd.h"
#include "sdk/host/host.h"

namespace soundtest {

// Every line the console printed since the last clear.
inline std::vector<std::string>& lines() {
  static std::vector<std::string> printed;
  return printed;
}
inline bool logged(const std::string& line) {
  for (const std::string& l : lines())
    if (l == line)
      return true;
  return false;
}

class ResourceEnvironment : public ::testing::Environment {
public:
  void TearDown() override {
    if (ResourceManager)
      ResManager::destroy();
  }
};
inline ::testing::Environment* const kResourceEnvironment =
    ::testing::AddGlobalTestEnvironment(new ResourceEnvironment);

// The first call sets the process up on a disc in a new folder "/tmp/<folder>_XXXXXX", into which
// `writeFiles` puts the test files before the disc is scanned; later calls do nothing.
inline void startOnce(const char* folder, void (*writeFiles)(const std::string& root)) {
  static bool started = false;
  if (started)
    return;
  started = true;
  if (!StringTable)
    _StringTable::create();
  if (FrameAllocator::getHighWaterMark() == 0)
    FrameAllocator::startUp(3 * 1024 * 1024);
  std::string tmpl = std::string("/tmp/") + folder + "_XXXXXX";
  const std::string root = mkdtemp(tmpl.data());
  writeFiles(root);
  HostSettings s = *hostSettings();
  snprintf(s.disc, sizeof(s.disc), "%s", root.c_str());
  hostSetSettings(&s);
  hostDvdRescan();
  hostSetVirtualClock(TRUE);
  Platform::getRealMilliseconds();  // its count starts at its first call: here, not in a test
  Con::init();
  Con::setPrintTap([](ConsoleLogEntry::Level, const char* line) { lines().push_back(line); });
  ResManager::create();
  ResourceManager->searchPath("/");
}

}  // namespace soundtest

#endif
