// Demo files into playback: the input is written as the disc file demo/fuzz.dem and played into
// a fresh connection (tests/src/net/demoTestSupport.h). Oracle: the file is refused, or its
// playback ends with the connection gone; no event note is left once the sim went. The path
// tables are up, so a start block's path table is read into the client table as in the program.
#include <string>

#include "fuzzHarness.h"
#include "net/netConnection.h"
#include "scene/pathManager.h"
#include "tests/src/net/demoTestSupport.h"
#include "tests/src/net/netFuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  NetFuzzDriver::start();
  Sim::init();
  PathManager::init();
  std::string why;
  const bool ok = DemoFuzzDriver::feed(data, size, &why);
  PathManager::destroy();
  Sim::shutdown();
  if (!ok) {
    fprintf(stderr, "fuzz: demo_file: %s\n", why.c_str());
    abort();
  }
  if (NetConnection::getEventNotesInUse() != 0) {
    fprintf(stderr, "fuzz: demo_file: event notes left after the sim went\n");
    abort();
  }
  return 0;
}
