// Script text in the second syntax, compiled and run on a fresh sim with the run budget.
#include "fuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::runScript(data, size, "fuzz.bas");
  return 0;
}
