// The sound tests' WAV files, made in memory: mono 16-bit PCM at 32 kHz, `ms` long, every sample
// 8000 (a constant level, so that a device gain can be read off any output sample). Test only.
#ifndef KALVO_TESTS_SOUND_TESTWAV_H
#define KALVO_TESTS_SOUND_TESTWAV_H

#include <string>

#include "platform/types.h"

namespace soundtest {

inline std::string le32(U32 v) {
  return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
inline std::string le16(U16 v) { return std::string{char(v), char(v >> 8)}; }

inline std::string wavOf(U32 ms) {
  const U32 n = 32 * ms;
  std::string data;
  for (U32 i = 0; i < n; i++)
    data += le16(8000);
  std::string fmt = "fmt " + le32(16) + le16(1) + le16(1) + le32(32000) + le32(64000) + le16(2) +
                    le16(16);
  std::string body = "WAVE" + fmt + "data" + le32(U32(data.size())) + data;
  return "RIFF" + le32(U32(body.size())) + body;
}

}  // namespace soundtest

#endif
