// sdk/host internals shared by its back ends.
#ifndef SDK_HOST_HOST_LOCAL_H
#define SDK_HOST_HOST_LOCAL_H

#include <mutex>

// SDL's subsystem start and stop are not thread-safe, and the video back end (retrace thread) and
// the audio back end (the audio period's thread) start theirs independently: both take this.
inline std::mutex& hostSdlInitLock() {
  static std::mutex lock;
  return lock;
}

#endif
