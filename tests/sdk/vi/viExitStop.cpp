// A plain return from main while the retrace thread runs: the video interface's exit hook stops
// the thread, so no retrace (and no call into the video back end) runs after the exit hooks,
// while static destruction takes the process's objects away. Ends with status 0 and "no retrace
// after the exit hooks", or with status 1 and "a retrace ran after the exit hooks".
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include "sdk/host/host.h"
#include "sdk/os/os.h"
#include "sdk/vi/vi.h"

namespace {

// Registered before the video interface's hooks, so it runs after them, as a static destructor
// of an object made before the interface started would.
void afterTheHooks() {
  const u32 seen = VIGetRetraceCount();
  struct timespec wait = {0, 200 * 1000000};  // a dozen retrace periods of the real clock
  nanosleep(&wait, nullptr);
  if (VIGetRetraceCount() != seen) {
    fprintf(stderr, "a retrace ran after the exit hooks\n");
    fflush(stderr);
    _exit(1);
  }
  fprintf(stderr, "no retrace after the exit hooks\n");
}

}  // namespace

int main() {
  atexit(afterTheHooks);
  VIInit();
  for (int i = 0; i < 3; i++)
    VIWaitForRetrace();
  return 0;
}
