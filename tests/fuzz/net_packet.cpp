// Packets into the network layer: the first byte chooses the receiver (a connection of a fresh
// local pair, or the net interface from a known or an unknown address), the rest is the packet
// (tests/src/net/netFuzzDriver.h). Oracle: every input is ignored or ends in connectionError
// with one of the engine's texts, and leaves no pending connection behind.
#include <string>

#include "fuzzHarness.h"
#include "tests/src/net/netFuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  Sim::init();
  std::string why;
  const bool ok = NetFuzzDriver::feed(data, size, &why);
  Sim::shutdown();
  if (!ok) {
    fprintf(stderr, "fuzz: net_packet: %s\n", why.c_str());
    abort();
  }
  return 0;
}
