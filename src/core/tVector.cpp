// VectorResize: the one growth routine of every Vector.
#include "core/tVector.h"

#include "platform/platform.h"
#include "sdk/os/os.h"

bool VectorResize(U32* arraySize, U32* elementCount, void** array, U32 newCount, U32 elementSize) {
  if (newCount == 0) {
    if (*array)
      dFree(*array);
    *array = nullptr;
    *arraySize = 0;
    *elementCount = 0;
    return true;
  }
  // Rounded in 64 bits so that a count near 2^32 cannot wrap to a tiny capacity.
  U64 capacity = (U64(newCount) + 15) & ~U64(15);
  if (capacity > U32_MAX)
    OSPanic(__FILE__, __LINE__, "VectorResize: %u elements do not fit", newCount);
  dsize_t bytes = dsize_t(capacity) * elementSize;
  if (*array)
    *array = dRealloc_r(*array, bytes, "tVector", __LINE__);
  else
    *array = dMalloc_r(bytes, "tVector", __LINE__);
  *arraySize = U32(capacity);
  *elementCount = newCount;
  return true;
}
