// The recorded input script: the parser over the input's bytes and, for a script it accepts, the
// playback of every command at its sample through the recorded back end. Accepted scripts must
// give finite remote states, the pointer within -1..1, only the remote's button bits and a drive
// state of the script's.
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include "sdk/host/hostInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void check(bool ok) {
  if (!ok)
    abort();
}

bool finite(f32 v) { return isfinite(v) != 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HostInputScript script;
  u32 line = 0;
  char reason[128];
  if (!hostInputParse(reinterpret_cast<const char*>(data), size, &script, &line, reason,
                      sizeof(reason))) {
    check(script.count == 0 && script.commands == nullptr && line >= 1 && reason[0]);
    return 0;
  }
  check(line == 0);
  // The samples at which something happens, and the one after the last.
  u64* samples = static_cast<u64*>(malloc((script.count + 1) * sizeof(u64)));
  for (size_t i = 0; i < script.count; i++) {
    check(i == 0 || script.commands[i].sample >= script.commands[i - 1].sample);
    samples[i] = script.commands[i].sample;
  }
  samples[script.count] = script.count ? samples[script.count - 1] + 1 : 0;
  const HostInputBackEnd* player = hostInputRecorded(&script);
  for (size_t i = 0; i <= script.count; i++) {
    HostRemoteState r[HOST_INPUT_REMOTES];
    u32 actions = 0;
    s32 drive = 0;
    player->sample(samples[i], r, &actions, &drive);
    check((actions & ~u32(HOST_ACTION_POWER | HOST_ACTION_RESET | HOST_ACTION_DRIVE)) == 0);
    check(drive == HOST_DRIVE_OWN || drive == 4 || drive == 6 || drive == 11 || drive == -1);
    for (const HostRemoteState& s : r) {
      check(finite(s.pointerX) && finite(s.pointerY) && finite(s.dist));
      check(fabsf(s.pointerX) <= 1.0f && fabsf(s.pointerY) <= 1.0f);  // the screen's -1..1
      check(finite(s.acc[0]) && finite(s.acc[1]) && finite(s.acc[2]));
      check(finite(s.stick[0]) && finite(s.stick[1]));
    }
  }
  free(samples);
  HostInputScript none = {};
  hostInputRecorded(&none);  // frees the script
  return 0;
}
