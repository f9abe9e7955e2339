// Subtitle files: byte 0 gives k (0..15) operations of 5 bytes each that follow it (a kind byte and
// a 32-bit value: even kinds seek that frame, odd kinds set the value's bits as the frame rate),
// the rest is the file, loaded through the data exit's hook. Oracles: the sanitizers, a stop
// exactly when the load returned false, and that a seek reporting a hit found an entry holding
// the frame.
#include <string.h>

#include "fuzzHarness.h"
#include "kalvo/kalvoXml.h"
#include "kalvo/subtitles.h"

namespace {

U32 gExits;
void onExit(S32) { gExits++; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  kalvoSetDataExitHook(onExit);
  if (size == 0)
    return 0;
  size_t ops = data[0] % 16;
  if (size < 1 + ops * 5)
    ops = (size - 1) / 5;
  const uint8_t* op = data + 1;
  const size_t head = 1 + ops * 5;
  fuzz::writeDiscFile("fuzz/subs.srt", data + head, size - head);
  gExits = 0;
  Subtitles subs;
  const bool loaded = subs.load("fuzz/subs.srt");
  if (loaded == (gExits != 0))
    __builtin_trap();
  for (size_t i = 0; i < ops; i++, op += 5) {
    U32 value;
    memcpy(&value, op + 1, 4);
    if (op[0] & 1) {
      F32 fps;
      memcpy(&fps, &value, 4);
      subs.setFramerate(fps);
    } else {
      Subtitle* found = nullptr;
      const bool inside = subs.seekSubtitle(value, &found);
      if (inside && (!found || found->startFrame > value || found->endFrame < value))
        __builtin_trap();
      if (subs.head && !found)
        __builtin_trap();
    }
  }
  subs.clear();
  return 0;
}
