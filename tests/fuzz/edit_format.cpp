// The slider edit's "format" from arbitrary input: the first 8 bytes are the value (a double,
// little-endian), the rest the format text. A format that the check accepts is printed into the
// slider's 20-byte buffer as the control does; it must stay terminated inside the buffer (the
// sanitizers catch a write or read beyond it, or a conversion that takes another argument).
#include <string.h>

#include <string>

#include "fuzzHarness.h"
#include "gui/guiTextEditSliderCtrl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  double value = 0.0;
  if (size >= sizeof(value)) {
    memcpy(&value, data, sizeof(value));
    data += sizeof(value);
    size -= sizeof(value);
  }
  const std::string format(reinterpret_cast<const char*>(data), size);
  if (!guiIsFloatFormat(format.c_str()))
    return 0;
  char out[GuiTextEditSliderCtrl::kValueBytes];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  dSprintf(out, sizeof(out), format.c_str(), value);
#pragma GCC diagnostic pop
  if (strnlen(out, sizeof(out)) >= sizeof(out)) {
    fprintf(stderr, "edit_format: the printed value is not terminated in its buffer\n");
    abort();
  }
  return 0;
}
