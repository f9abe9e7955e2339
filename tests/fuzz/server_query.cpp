// Server-query packets into the server browser: the first byte chooses the query state the
// packet meets, the next whether it comes from the queried address with its key field, then
// the packet type and the packet (tests/src/net/serverQueryFuzzDriver.h). Oracle: no crash or
// sanitizer report, and the server list holds only whole records.
#include <string>

#include "fuzzHarness.h"
#include "tests/src/net/serverQueryFuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  Sim::init();
  std::string why;
  const bool ok = ServerQueryFuzzDriver::feed(data, size, &why);
  Sim::shutdown();
  if (!ok) {
    fprintf(stderr, "fuzz: server_query: %s\n", why.c_str());
    abort();
  }
  return 0;
}
