// Socket data into the script TCP and HTTP objects in every parse state, through the Net double
// (tests/src/net/tcpFuzzDriver.h has the input layout). Oracle: the held partial line stays
// within its cap and the object is deleted cleanly.
#include <string>

#include "fuzzHarness.h"
#include "tests/src/net/netFuzzDriver.h"
#include "tests/src/net/netTestSupport.h"
#include "tests/src/net/tcpFuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  NetFuzzDriver::start();
  Sim::init();
  NetDouble::install();
  std::string why;
  const bool ok = TcpFuzzDriver::feed(data, size, &why);
  NetDouble::remove();
  Sim::shutdown();
  if (!ok) {
    fprintf(stderr, "fuzz: tcp_http: %s\n", why.c_str());
    abort();
  }
  return 0;
}
