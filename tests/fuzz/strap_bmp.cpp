// Fuzz target: the wrist-strap reminder's picture check. The input is a whole file; an accepted
// one must have its 640 x 480 x 3 pixel bytes inside the input, and they are read through once.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "fuzzVerdict.h"
#include "shell/strapReminder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu)
    return 0;
  const U8* pixels = strapBitmapPixels(data, U32(size));
  fuzz::verdict(pixels != nullptr);
  if (!pixels)
    return 0;
  const size_t bytes = 640 * 480 * 3;
  if (pixels < data || size_t(pixels - data) + bytes > size)
    abort();
  volatile U32 sum = 0;
  for (size_t i = 0; i < bytes; i += 97)
    sum = sum + pixels[i];
  return 0;
}
