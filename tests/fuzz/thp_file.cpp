// Fuzz target: a THP movie file. Opened from the disc, its working memory taken from the host
// heap at exactly the size the player asks (so a read past a buffer is an address error),
// prepared (looping when the input's size is odd) and played for 200 stepped retraces with the
// audio periods between them, then stopped and closed. Refused or played, never a crash; the
// memory asked for stays within what the file's frames can need (10 read buffers of at most the
// file's size, three texture sets of at most 1024 x 1024, six audio buffers of one second).
#include <stdlib.h>

#include "fuzzHarness.h"
#include "kalvo/gui/thpPlayer.h"
#include "sdk/ax/ax.h"
#include "sdk/gx/gx.h"
#include "tests/src/kalvo/gui/movieSteps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  static bool started = false;
  if (!started) {
    started = true;
    AIInit(nullptr);
    AXInit();
    if (!THPPlayerInit(1))
      abort();
  }
  if (size > (1u << 20))
    return 0;
  fuzz::writeDiscFile("fuzz.thp", data, size);
  const bool opened = THPPlayerOpen("/fuzz.thp", (S32)(size >> 1 & 1));
  fuzz::verdict(opened);
  if (!opened) {
    fuzz::removeDiscFile("fuzz.thp");
    return 0;
  }
  const U64 need = THPPlayerCalcNeedMemory();
  const U64 bound = 10ull * ((size + 31) & ~31ull) + 3ull * (1024 * 1024 * 3 / 2 + 96) +
                    6ull * (4 * 32000 + 32) + 4096 + 32;
  if (need > bound) {
    fprintf(stderr, "thp_file: %llu bytes asked for a %zu-byte file\n", (unsigned long long)need, size);
    abort();
  }
  void* memory = malloc(need);
  if (THPPlayerSetBuffer(memory) && THPPlayerPrepare(0, (S32)(size & 1), 0)) {
    THPPlayerPlay();
    for (int r = 0; r < 200 && THPPlayerGetState() == 2; ++r) {
      for (int p = 0; p < 5; ++p)
        movieSteps::audioPeriod();
      movieSteps::retrace();
      THPPlayerDrawDone();
    }
  }
  THPPlayerStop();
  THPPlayerClose();
  free(memory);
  fuzz::removeDiscFile("fuzz.thp");
  return 0;
}
